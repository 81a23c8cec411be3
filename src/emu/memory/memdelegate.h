// The delegate types of memory handlers: four widths, six argument forms, two directions, and
// the map-building delegate of address maps.
#ifndef ZELK_EMU_MEMORY_MEMDELEGATE_H
#define ZELK_EMU_MEMORY_MEMDELEGATE_H

#include "lib/util/coretypes.h"
#include "emu/devdelegate.h"

// Builds handler delegate types from a data width and an argument form, and takes such types apart
// again at compile time. handler_data_type turns a bit count into an unsigned type and
// handler_signatures turns that type and a form into a read and a write signature, which the
// aliases wrap in a device delegate. In the other direction, handler_delegate_traits compares the
// signature of a given delegate with those same forms and yields its width, form and direction.
// The two concepts at the end rest on these traits, so a new form or width must be added on both
// sides.
class address_map;
class address_space;

// A member function and its name, as map entries and callbacks take them.
#ifndef FUNC
#define FUNC(x) &x, #x
#endif

// Builds the map of one address space or one submap.
using address_map_constructor = emu::named_delegate<void(address_map &)>;

// The argument forms of handler delegates, in the order of their map-handler kinds: space,
// offset and mem_mask; space and offset; offset and mem_mask; offset; space; nothing.
enum class map_delegate_form : int
{
    // The values count: read_form() and write_form() return the plain numbers 0 to 5, and the
    // traits cast them back to this enum.
    SOM = 0,
    SO,
    OM,
    O,
    S,
    PLAIN
};

// Has to follow the enum: PLAIN is 5, so there are six forms.
constexpr int MAP_DELEGATE_FORMS = 6;

namespace emu::detail
{

// Left undefined, so a form without a specialisation stops the build instead of giving a wrong
// signature.
template <typename T, map_delegate_form Form> struct handler_signatures;

// A write takes the data before the mask. Both have type T, so a handler that swaps them still
// compiles.
template <typename T> struct handler_signatures<T, map_delegate_form::SOM>
{
    using read = T(address_space &, offs_t, T);
    using write = void(address_space &, offs_t, T, T);
};
template <typename T> struct handler_signatures<T, map_delegate_form::SO>
{
    using read = T(address_space &, offs_t);
    using write = void(address_space &, offs_t, T);
};
template <typename T> struct handler_signatures<T, map_delegate_form::OM>
{
    using read = T(offs_t, T);
    using write = void(offs_t, T, T);
};
template <typename T> struct handler_signatures<T, map_delegate_form::O>
{
    using read = T(offs_t);
    using write = void(offs_t, T);
};
template <typename T> struct handler_signatures<T, map_delegate_form::S>
{
    using read = T(address_space &);
    using write = void(address_space &, T);
};
template <typename T> struct handler_signatures<T, map_delegate_form::PLAIN>
{
    using read = T();
    using write = void(T);
};

// Only the four widths below exist; a delegate of 24 bits, say, does not compile.
template <int Bits> struct handler_data_type;
template <> struct handler_data_type<8>
{
    using type = u8;
};
template <> struct handler_data_type<16>
{
    using type = u16;
};
template <> struct handler_data_type<32>
{
    using type = u32;
};
template <> struct handler_data_type<64>
{
    using type = u64;
};

} // namespace emu::detail

// The read and write delegate of one width and form.
template <int Bits, map_delegate_form Form>
using read_handler_delegate = emu::device_delegate<
    typename emu::detail::handler_signatures<typename emu::detail::handler_data_type<Bits>::type, Form>::read>;
// A write returns void, so its width shows only in the type of the data parameter.
template <int Bits, map_delegate_form Form>
using write_handler_delegate = emu::device_delegate<
    typename emu::detail::handler_signatures<typename emu::detail::handler_data_type<Bits>::type, Form>::write>;

// Pasting the bit count gives twelve names a width: 16 makes read16som_delegate through
// write16plain_delegate.
#define ZELK_MEMDELEGATE_NAMES(bits)                                                                                   \
    using read##bits##som_delegate = read_handler_delegate<bits, map_delegate_form::SOM>;                              \
    using read##bits##so_delegate = read_handler_delegate<bits, map_delegate_form::SO>;                                \
    using read##bits##om_delegate = read_handler_delegate<bits, map_delegate_form::OM>;                                \
    using read##bits##o_delegate = read_handler_delegate<bits, map_delegate_form::O>;                                  \
    using read##bits##s_delegate = read_handler_delegate<bits, map_delegate_form::S>;                                  \
    using read##bits##plain_delegate = read_handler_delegate<bits, map_delegate_form::PLAIN>;                          \
    using write##bits##som_delegate = write_handler_delegate<bits, map_delegate_form::SOM>;                            \
    using write##bits##so_delegate = write_handler_delegate<bits, map_delegate_form::SO>;                              \
    using write##bits##om_delegate = write_handler_delegate<bits, map_delegate_form::OM>;                              \
    using write##bits##o_delegate = write_handler_delegate<bits, map_delegate_form::O>;                                \
    using write##bits##s_delegate = write_handler_delegate<bits, map_delegate_form::S>;                                \
    using write##bits##plain_delegate = write_handler_delegate<bits, map_delegate_form::PLAIN>;
ZELK_MEMDELEGATE_NAMES(8)
ZELK_MEMDELEGATE_NAMES(16)
ZELK_MEMDELEGATE_NAMES(32)
ZELK_MEMDELEGATE_NAMES(64)
#undef ZELK_MEMDELEGATE_NAMES

namespace emu::detail
{

// Which width, form and direction a handler delegate type has.
template <typename D> struct handler_delegate_traits
{
    // is_read and is_write are absent here, so for a type that is no device delegate the concepts
    // below fail by substitution and yield false.
    static constexpr bool is_handler = false;
};

template <typename T, typename... Params> struct handler_delegate_traits<emu::device_delegate<T(Params...)>>
{
private:
    // Reached only after read_form() has let T through as one of the four unsigned types.
    template <map_delegate_form F> static constexpr bool is_read_form()
    {
        if constexpr (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8)
            return std::is_same_v<T(Params...), typename handler_signatures<T, F>::read>;
        else
            return false;
    }
    // T is void for a write, so the data type U has to be tried from outside.
    template <typename U, map_delegate_form F> static constexpr bool is_write_form()
    {
        return std::is_same_v<T(Params...), typename handler_signatures<U, F>::write>;
    }
    // Gives the form number if the signature is a write of U, else -1. For void(offs_t, u16, u16),
    // U = u16 gives 2 (OM) and U = u8 gives -1. The number of parameters and whether the first is
    // a space tell the forms apart, so at most one test matches.
    template <typename U> static constexpr int write_form()
    {
        if constexpr (is_write_form<U, map_delegate_form::SOM>())
            return 0;
        else if constexpr (is_write_form<U, map_delegate_form::SO>())
            return 1;
        else if constexpr (is_write_form<U, map_delegate_form::OM>())
            return 2;
        else if constexpr (is_write_form<U, map_delegate_form::O>())
            return 3;
        else if constexpr (is_write_form<U, map_delegate_form::S>())
            return 4;
        else if constexpr (is_write_form<U, map_delegate_form::PLAIN>())
            return 5;
        else
            return -1;
    }
    // Compares types and not sizes, so a delegate that returns bool or a signed integer is no read
    // handler. A void return also leaves here, before sizeof could be applied to it.
    static constexpr int read_form()
    {
        if constexpr (!std::is_same_v<T, u8> && !std::is_same_v<T, u16> && !std::is_same_v<T, u32> &&
                      !std::is_same_v<T, u64>)
            return -1;
        else if constexpr (is_read_form<map_delegate_form::SOM>())
            return 0;
        else if constexpr (is_read_form<map_delegate_form::SO>())
            return 1;
        else if constexpr (is_read_form<map_delegate_form::OM>())
            return 2;
        else if constexpr (is_read_form<map_delegate_form::O>())
            return 3;
        else if constexpr (is_read_form<map_delegate_form::S>())
            return 4;
        else if constexpr (is_read_form<map_delegate_form::PLAIN>())
            return 5;
        else
            return -1;
    }
    // Form number and width of a write, or {-1, 0}. void(u32) fails for u8 and u16, then matches
    // PLAIN for u32 and gives {5, 32}.
    static constexpr std::pair<int, int> write_shape()
    {
        if constexpr (!std::is_void_v<T>)
            return {-1, 0};
        else if constexpr (write_form<u8>() >= 0)
            return {write_form<u8>(), 8};
        else if constexpr (write_form<u16>() >= 0)
            return {write_form<u16>(), 16};
        else if constexpr (write_form<u32>() >= 0)
            return {write_form<u32>(), 32};
        else if constexpr (write_form<u64>() >= 0)
            return {write_form<u64>(), 64};
        else
            return {-1, 0};
    }

public:
    static constexpr bool is_read = read_form() >= 0;
    static constexpr bool is_write = write_shape().first >= 0;
    static constexpr bool is_handler = is_read || is_write;
    // The initialiser of bits names this function for writes too, so it has to compile when T is
    // void.
    static constexpr int read_bits()
    {
        if constexpr (std::is_void_v<T>)
            return 0;
        else
            return int(sizeof(T) * 8);
    }

public:
    // Zero for a delegate that is no handler.
    static constexpr int bits = is_read ? read_bits() : write_shape().second;
    // For a delegate that is no handler this is the cast of -1, which is none of the enumerators;
    // test is_handler first.
    static constexpr map_delegate_form form = map_delegate_form(is_read ? read_form() : write_shape().first);
};

} // namespace emu::detail

// At most one of the two concepts holds for a type, since a read returns an unsigned integer and a
// write returns void.
template <typename D>
concept read_handler_delegate_type = emu::detail::handler_delegate_traits<D>::is_read;
template <typename D>
concept write_handler_delegate_type = emu::detail::handler_delegate_traits<D>::is_write;

#endif
