// What address spaces and view slots share: their bus description, their masks and the checks
// that turn an install request into the form the dispatch tree takes.
#ifndef ZELK_EMU_MEMORY_EMUMEM_INSTALLER_H
#define ZELK_EMU_MEMORY_EMUMEM_INSTALLER_H

#include "lib/util/coretypes.h"
#include "memdelegate.h"

#include <functional>
#include <string>

// Defines the abstract base through which handlers, taps, ports, banks, RAM and views are placed
// on an address range, plus the macros that declare and forward the overrides in derived classes.
// A request enters by one of the virtual installers; the check functions test it and hand the
// prepared values back through reference outputs. The delegate installers differ only in their
// delegate types, so the forwarding macros send them to three templates of the derived class. Map
// entries reach the same installers one side at a time, by way of populate_map_entry. The base
// itself holds only the bus description, the manager and the masks.
class address_map_entry;
class address_space_config;
class device_t;
class memory_bank;
class memory_manager;
class memory_passthrough_handler;
class memory_view;

// Which sides an install touches; a bit set.
enum class read_or_write
{
    // READ | WRITE equals READWRITE (1 | 2 = 3), so one side can be tested by masking. Because
    // this is an enum class, such a test needs a cast or an overloaded operator. A further
    // enumerator would have to take its own bit, such as 4.
    READ = 1,
    WRITE = 2,
    READWRITE = 3
};

// A tap sees, and may change, the data of each access.
template <typename T> using memory_tap = std::function<void(offs_t offset, T &data, T mem_mask)>;

// Abstract: a derived class must implement each pure virtual below before it can be created. Code
// that holds a reference to this type can install ranges without knowing whether a space or a view
// slot is behind it.
class address_space_installer
{
public:
    // Virtual, so that destroying a derived installer through a base pointer runs the derived
    // destructor.
    virtual ~address_space_installer() = default;

    // Deleting the copies also suppresses the implicit moves, so an installer stays at one address
    // for its whole life and references to it hold until it is destroyed.
    address_space_installer(address_space_installer const &) = delete;
    address_space_installer &operator=(address_space_installer const &) = delete;

    // The config and the manager are held by reference and not owned here, so both must outlive
    // the installer and any reference obtained from these accessors.
    address_space_config const &space_config() const noexcept { return m_config; }
    memory_manager &manager() const noexcept { return m_manager; }
    offs_t addrmask() const noexcept { return m_addrmask; }
    offs_t logaddrmask() const noexcept { return m_logaddrmask; }
    u8 addrchars() const noexcept { return m_addrchars; }
    u8 logaddrchars() const noexcept { return m_logaddrchars; }

    // Each throws emu_fatalerror naming the caller; nothing is repaired, and the outputs mean
    // nothing after a failure.
    void check_address(char const *function, offs_t addrstart, offs_t addrend) const;
    // The prepared range goes out through the n-parameters, and the caller continues with those
    // instead of its own arguments. Nearly all parameters are offs_t, so swapped arguments compile
    // without complaint: the mirror comes fourth here among the addresses, directly after the end
    // and with no mask before it.
    void check_optimize_mirror(char const *function, offs_t addrstart, offs_t addrend, offs_t addrmirror,
                               offs_t &nstart, offs_t &nend, offs_t &nmask, offs_t &nmirror) const;
    // Takes a full handler request, where addrmask stands between the end and the mirror. The unit
    // mask and cswidth have prepared counterparts among the outputs, but addrselect has none, so a
    // caller that needs the select bits afterwards must keep its own argument. The method is
    // const, so a check that throws leaves the installer's fields as they were.
    void check_optimize_all(char const *function, int width, offs_t addrstart, offs_t addrend, offs_t addrmask,
                            offs_t addrmirror, offs_t addrselect, u64 unitmask, int cswidth, offs_t &nstart,
                            offs_t &nend, offs_t &nmask, offs_t &nmirror, u64 &nunitmask, int &ncswidth) const;

    // Turns one side (READ or WRITE) of a prepared map entry into install calls.
    void populate_map_entry(address_map_entry const &entry, read_or_write readorwrite);

    // Each side has its own tag, so there is no read_or_write argument. The strings come by value,
    // which lets an implementation move them instead of copying.
    virtual void install_readwrite_port(offs_t addrstart, offs_t addrend, offs_t addrmirror, u16 flags,
                                        std::string rtag, std::string wtag) = 0;
    // Default arguments are bound by the static type of the call, not by the override that runs.
    // The defaults here are therefore repeated with the same values in ZELK_INSTALLER_OVERRIDES;
    // changing them in one place only would make a call through the base differ from one through
    // the derived class.
    virtual void install_device_delegate(offs_t addrstart, offs_t addrend, device_t &device,
                                         address_map_constructor &map, u64 unitmask = 0, int cswidth = 0,
                                         u16 flags = 0) = 0;

    // Spaces and view slots override the taps of their own data width; the others fail.
#define ZELK_INSTALLER_TAPS(T)                                                                                         \
    virtual memory_passthrough_handler install_read_tap(offs_t addrstart, offs_t addrend, offs_t addrmirror,           \
                                                        std::string name, memory_tap<T> tap,                           \
                                                        memory_passthrough_handler *mph = nullptr);                    \
    virtual memory_passthrough_handler install_write_tap(offs_t addrstart, offs_t addrend, offs_t addrmirror,          \
                                                         std::string name, memory_tap<T> tap,                          \
                                                         memory_passthrough_handler *mph = nullptr);                   \
    virtual memory_passthrough_handler install_readwrite_tap(offs_t addrstart, offs_t addrend, offs_t addrmirror,      \
                                                             std::string name, memory_tap<T> tapr, memory_tap<T> tapw, \
                                                             memory_passthrough_handler *mph = nullptr);
    // The data type of the callable picks the overload: a lambda taking u16 &data converts only to
    // memory_tap<u16>, because a u8, u32 or u64 cannot bind to that reference, while a lambda with
    // auto &data would be ambiguous. These are not pure, so a class may override a single width.
    // Doing so hides the other three overloads from name lookup, which is why
    // ZELK_INSTALLER_OVERRIDES brings them back with using declarations.
    ZELK_INSTALLER_TAPS(u8)
    ZELK_INSTALLER_TAPS(u16)
    ZELK_INSTALLER_TAPS(u32)
    ZELK_INSTALLER_TAPS(u64)
#undef ZELK_INSTALLER_TAPS

    virtual void install_view(offs_t addrstart, offs_t addrend, offs_t addrmirror, memory_view &view) = 0;

// Pastes the delegate type names from its arguments: form som with bits 16 gives
// read16som_delegate and write16som_delegate. The overloads are told apart by those types alone,
// as the other parameters are identical. The combined installer uses one form and one width for
// both sides, so a read and a write delegate of different shapes need two separate calls.
#define ZELK_INSTALLER_HANDLERS(form, bits)                                                                            \
    virtual void install_read_handler(offs_t addrstart, offs_t addrend, offs_t addrmask, offs_t addrmirror,            \
                                      offs_t addrselect, read##bits##form##_delegate rhandler, u64 unitmask = 0,       \
                                      int cswidth = 0, u16 flags = 0) = 0;                                             \
    virtual void install_write_handler(offs_t addrstart, offs_t addrend, offs_t addrmask, offs_t addrmirror,           \
                                       offs_t addrselect, write##bits##form##_delegate whandler, u64 unitmask = 0,     \
                                       int cswidth = 0, u16 flags = 0) = 0;                                            \
    virtual void install_readwrite_handler(offs_t addrstart, offs_t addrend, offs_t addrmask, offs_t addrmirror,       \
                                           offs_t addrselect, read##bits##form##_delegate rhandler,                    \
                                           write##bits##form##_delegate whandler, u64 unitmask = 0, int cswidth = 0,   \
                                           u16 flags = 0) = 0;
// One form yields twelve pure virtuals: three installers for each of four data widths.
#define ZELK_INSTALLER_FORM(form)                                                                                      \
    ZELK_INSTALLER_HANDLERS(form, 8)                                                                                   \
    ZELK_INSTALLER_HANDLERS(form, 16)                                                                                  \
    ZELK_INSTALLER_HANDLERS(form, 32)                                                                                  \
    ZELK_INSTALLER_HANDLERS(form, 64)
    // Six forms make 72 pure virtuals in all. The list must match ZELK_INSTALLER_FORWARD_ALL: a
    // form added only here leaves the derived classes abstract, and one added only there fails to
    // compile, since its override keyword finds nothing to override.
    ZELK_INSTALLER_FORM(som)
    ZELK_INSTALLER_FORM(so)
    ZELK_INSTALLER_FORM(om)
    ZELK_INSTALLER_FORM(o)
    ZELK_INSTALLER_FORM(s)
    ZELK_INSTALLER_FORM(plain)
#undef ZELK_INSTALLER_FORM
#undef ZELK_INSTALLER_HANDLERS

    virtual void unmap_generic(offs_t addrstart, offs_t addrend, offs_t addrmirror, u16 flags,
                               read_or_write readorwrite, bool quiet) = 0;
    // One base pointer serves whichever sides readorwrite selects. It is a raw pointer without a
    // length, so the size of the memory behind it cannot be checked from these arguments against
    // the range.
    virtual void install_ram_generic(offs_t addrstart, offs_t addrend, offs_t addrmirror, u16 flags,
                                     read_or_write readorwrite, void *baseptr) = 0;
    // The two bank pointers name the sides separately, so reads and writes of one range can go to
    // different banks; that is also why readorwrite is absent.
    virtual void install_bank_generic(offs_t addrstart, offs_t addrend, offs_t addrmirror, u16 flags,
                                      memory_bank *rbank, memory_bank *wbank) = 0;

protected:
    // The masks cover the address widths: all 32 bits from a width of 32 on.
    address_space_installer(address_space_config const &config, memory_manager &manager) noexcept;

    // Address steps per bus word, less one.
    offs_t low_bits_mask() const noexcept;

    // Members are initialised in the order of declaration, whatever order an initialiser list
    // uses. Keeping the config ahead of the masks lets their initialisers read m_config; moving it
    // below them would make that a read of an unbound reference.
    address_space_config const &m_config;
    memory_manager &m_manager;
    // A 16-bit address width gives the mask 0xffff. A width of 32 needs a case of its own, because
    // shifting a 32-bit value by 32 is undefined in C++ and cannot be relied on to yield all ones.
    offs_t m_addrmask;
    offs_t m_logaddrmask;
    u8 m_addrchars;
    u8 m_logaddrchars;
};

// Overrides of every delegate installer, forwarding to the class's install_read_impl,
// install_write_impl and install_readwrite_impl templates (spaces and view slots).
#define ZELK_INSTALLER_FORWARD_HANDLERS(form, bits)                                                                    \
    void install_read_handler(offs_t addrstart, offs_t addrend, offs_t addrmask, offs_t addrmirror, offs_t addrselect, \
                              read##bits##form##_delegate rhandler, u64 unitmask = 0, int cswidth = 0, u16 flags = 0)  \
        override                                                                                                       \
    {                                                                                                                  \
        install_read_impl(addrstart, addrend, addrmask, addrmirror, addrselect, std::move(rhandler), unitmask,         \
                          cswidth, flags);                                                                             \
    }                                                                                                                  \
    void install_write_handler(offs_t addrstart, offs_t addrend, offs_t addrmask, offs_t addrmirror,                   \
                               offs_t addrselect, write##bits##form##_delegate whandler, u64 unitmask = 0,             \
                               int cswidth = 0, u16 flags = 0) override                                                \
    {                                                                                                                  \
        install_write_impl(addrstart, addrend, addrmask, addrmirror, addrselect, std::move(whandler), unitmask,        \
                           cswidth, flags);                                                                            \
    }                                                                                                                  \
    void install_readwrite_handler(offs_t addrstart, offs_t addrend, offs_t addrmask, offs_t addrmirror,               \
                                   offs_t addrselect, read##bits##form##_delegate rhandler,                            \
                                   write##bits##form##_delegate whandler, u64 unitmask = 0, int cswidth = 0,           \
                                   u16 flags = 0) override                                                             \
    {                                                                                                                  \
        install_readwrite_impl(addrstart, addrend, addrmask, addrmirror, addrselect, std::move(rhandler),              \
                               std::move(whandler), unitmask, cswidth, flags);                                         \
    }
// Each forward passes its arguments on in the same order and moves the delegate, so the template's
// by-value parameter is filled without a copy. The template deduces the delegate type from the
// argument, and the combined one deduces two types; anything that depends on width or form must
// therefore be settled inside the templates.
#define ZELK_INSTALLER_FORWARD_FORM(form)                                                                              \
    ZELK_INSTALLER_FORWARD_HANDLERS(form, 8)                                                                           \
    ZELK_INSTALLER_FORWARD_HANDLERS(form, 16)                                                                          \
    ZELK_INSTALLER_FORWARD_HANDLERS(form, 32)                                                                          \
    ZELK_INSTALLER_FORWARD_HANDLERS(form, 64)
// Meant for expansion inside a class body, which must also declare the three templates through
// ZELK_INSTALLER_DELEGATE_IMPLS. Their position does not matter, since member function bodies are
// compiled as if they followed the complete class. The type uX is different:
// ZELK_INSTALLER_OVERRIDES uses it in parameter lists, so it must be visible before that
// expansion. These macros are left defined at the end of the header because derived classes expand
// them elsewhere.
#define ZELK_INSTALLER_FORWARD_ALL                                                                                     \
    ZELK_INSTALLER_FORWARD_FORM(som)                                                                                   \
    ZELK_INSTALLER_FORWARD_FORM(so)                                                                                    \
    ZELK_INSTALLER_FORWARD_FORM(om)                                                                                    \
    ZELK_INSTALLER_FORWARD_FORM(o)                                                                                     \
    ZELK_INSTALLER_FORWARD_FORM(s)                                                                                     \
    ZELK_INSTALLER_FORWARD_FORM(plain)

// The templates the delegate forwards above call, declared where the class keeps its own.
#define ZELK_INSTALLER_DELEGATE_IMPLS                                                                                  \
    template <typename Delegate>                                                                                       \
    void install_read_impl(offs_t addrstart, offs_t addrend, offs_t addrmask, offs_t addrmirror, offs_t addrselect,    \
                           Delegate handler, u64 unitmask, int cswidth, u16 flags);                                    \
    template <typename Delegate>                                                                                       \
    void install_write_impl(offs_t addrstart, offs_t addrend, offs_t addrmask, offs_t addrmirror, offs_t addrselect,   \
                            Delegate handler, u64 unitmask, int cswidth, u16 flags);                                   \
    template <typename ReadDelegate, typename WriteDelegate>                                                           \
    void install_readwrite_impl(offs_t addrstart, offs_t addrend, offs_t addrmask, offs_t addrmirror,                  \
                                offs_t addrselect, ReadDelegate rhandler, WriteDelegate whandler, u64 unitmask,        \
                                int cswidth, u16 flags);

// The installers every space and view slot overrides, with the delegate forms above; base is the
// class whose tap overloads of the other widths stay visible, with the installer's refusals.
#define ZELK_INSTALLER_OVERRIDES(base)                                                                                 \
    void install_readwrite_port(offs_t addrstart, offs_t addrend, offs_t addrmirror, u16 flags, std::string rtag,      \
                                std::string wtag) override;                                                            \
    void install_device_delegate(offs_t addrstart, offs_t addrend, device_t &device, address_map_constructor &map,     \
                                 u64 unitmask = 0, int cswidth = 0, u16 flags = 0) override;                           \
    void install_view(offs_t addrstart, offs_t addrend, offs_t addrmirror, memory_view &view) override;                \
    memory_passthrough_handler install_read_tap(offs_t addrstart, offs_t addrend, offs_t addrmirror, std::string name, \
                                                memory_tap<uX> tap, memory_passthrough_handler *mph = nullptr)         \
        override;                                                                                                      \
    memory_passthrough_handler install_write_tap(offs_t addrstart, offs_t addrend, offs_t addrmirror,                  \
                                                 std::string name, memory_tap<uX> tap,                                 \
                                                 memory_passthrough_handler *mph = nullptr) override;                  \
    memory_passthrough_handler install_readwrite_tap(offs_t addrstart, offs_t addrend, offs_t addrmirror,              \
                                                     std::string name, memory_tap<uX> tapr, memory_tap<uX> tapw,       \
                                                     memory_passthrough_handler *mph = nullptr) override;              \
    using base::install_read_tap;                                                                                      \
    using base::install_readwrite_tap;                                                                                 \
    using base::install_write_tap;                                                                                     \
    ZELK_INSTALLER_FORWARD_ALL                                                                                         \
    void unmap_generic(offs_t addrstart, offs_t addrend, offs_t addrmirror, u16 flags, read_or_write readorwrite,      \
                       bool quiet) override;                                                                           \
    void install_ram_generic(offs_t addrstart, offs_t addrend, offs_t addrmirror, u16 flags,                           \
                             read_or_write readorwrite, void *baseptr) override;                                       \
    void install_bank_generic(offs_t addrstart, offs_t addrend, offs_t addrmirror, u16 flags, memory_bank *rbank,      \
                              memory_bank *wbank) override;

#endif
