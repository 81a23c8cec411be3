// Configurable inputs and outputs of devices.
//
// A device holds a devcb_read for each value it samples from outside and a devcb_write for
// each value or line it drives. The machine configuration binds each to targets through
// builders; a builder becomes a pending creator at the end of its configuration statement,
// and the owner's start resolves every creator into a ready function. From then on a call
// costs only its targets' own work: lookups and the XOR-and-mask precomputation are done.
#ifndef ZELK_EMU_DEVCB_H
#define ZELK_EMU_DEVCB_H

#include "lib/util/coretypes.h"
#include "devdelegate.h"
#include "device.h"
#include "emucore.h"
#include "ioport.h"
#include "lib/osdcore/osdoutput.h"
#include "output.h"

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

class device_execute_interface;
class memory_bank;
class validity_checker;

namespace emu::detail
{

template <typename T>
inline constexpr bool devcb_valid_type_v = std::is_same_v<T, u8> || std::is_same_v<T, u16> || std::is_same_v<T, u32> ||
                                           std::is_same_v<T, u64> || std::is_same_v<T, int>;

// Lines default to one bit, data to all of their bits.
template <typename T>
inline constexpr std::make_unsigned_t<T>
    devcb_default_mask_v = std::is_same_v<T, int> ? std::make_unsigned_t<T>(1)
                                                  : std::make_unsigned_t<T>(~std::make_unsigned_t<T>(0));

// The unsigned type of the wider of two data types; int counts as 32 bits.
template <typename A, typename B>
using devcb_wider_t = std::conditional_t<(sizeof(A) >= sizeof(B)), std::make_unsigned_t<A>, std::make_unsigned_t<B>>;

template <typename Signature> struct devcb_read_signature : std::false_type
{
};
template <typename R> struct devcb_read_signature<R(offs_t, R)> : std::bool_constant<!std::is_same_v<R, int>>
{
};
template <typename R> struct devcb_read_signature<R(offs_t)> : std::bool_constant<!std::is_same_v<R, int>>
{
};
template <typename R> struct devcb_read_signature<R()> : std::true_type
{
};

template <typename Signature> struct devcb_write_signature : std::false_type
{
};
template <typename D> struct devcb_write_signature<void(offs_t, D, D)> : std::bool_constant<!std::is_same_v<D, int>>
{
};
template <typename D> struct devcb_write_signature<void(offs_t, D)> : std::bool_constant<!std::is_same_v<D, int>>
{
};
template <typename D> struct devcb_write_signature<void(D)> : std::true_type
{
};

// Only the widths a callback can carry.
template <typename Signature, typename = void> struct devcb_delegate_width_ok : std::false_type
{
};
template <typename R, typename... P> struct devcb_delegate_width_ok<R(P...), void>
{
    template <typename X>
    static constexpr bool ok = std::is_void_v<X> || std::is_same_v<X, offs_t> || devcb_valid_type_v<X>;
    static constexpr bool value = ok<R> && (ok<P> && ...);
};

template <typename F> struct devcb_member_signature;
template <class D, typename R, typename... P> struct devcb_member_signature<R (D::*)(P...)>
{
    using type = R(P...);
};
template <class D, typename R, typename... P> struct devcb_member_signature<R (D::*)(P...) const>
{
    using type = R(P...);
};

// The device a binding's tag is taken relative to: the one being configured, or the owner
// when no configuration runs.
device_t &devcb_configuring_device(device_t &owner) noexcept;

// Lookups and messages shared by every parameter set.
ioport_port &devcb_find_ioport(device_t &base, std::string const &tag, bool write);
memory_bank &devcb_find_membank(device_t &base, std::string const &tag);
void devcb_set_bank_entry(memory_bank &bank, int entry);
void devcb_check_delegate_tag(device_t &base, char const *tag, char const *name, bool write);
[[noreturn]] void devcb_empty_delegate(device_t &owner, bool write);
void devcb_log(device_t &device, std::string const &message);
output_manager::output_item &devcb_find_output(device_t &device, std::string const &name);

// The executing interface of an input-line binding: the given one, else the device the tag
// names. The validity forms print what the others throw; they return null when not found.
device_execute_interface &devcb_find_execute(device_t &base, char const *tag, device_execute_interface *exec, int line);
void devcb_check_execute(device_t &base, char const *tag, device_execute_interface *exec, int line);
void devcb_set_input_line(device_execute_interface &exec, int line, int state);

// A direct way into the one function object a callback holds: a plain function pointer
// taking the object's address and the arguments in registers, where the function wrapper
// would take them by reference and dispatch through its own invoker.
template <typename Signature> struct devcb_direct_call;
template <typename R, typename... A> struct devcb_direct_call<R(A...)>
{
    R (*m_call)(void *, A...) = nullptr;
    void *m_object = nullptr;

    template <class F> static R invoke(void *object, A... args) { return (*static_cast<F *>(object))(args...); }

    // Null unless the wrapper holds an F; the address stays valid while the wrapper stays put.
    template <class F> static devcb_direct_call of(std::function<R(A...)> &function) noexcept
    {
        F *const object = function.template target<F>();
        if (!object)
            return devcb_direct_call{};
        if constexpr (requires {
                          {
                              object->direct()
                              } -> std::same_as<devcb_direct_call>;
                      })
            return object->direct();
        else
            return devcb_direct_call{&invoke<F>, object};
    }
};

} // namespace emu::detail

// The part every callback shares: its owner, and the validity check the owner runs.
class devcb_base
{
public:
    devcb_base(devcb_base const &) = delete;
    devcb_base &operator=(devcb_base const &) = delete;

    device_t &owner() const noexcept { return m_owner; }

    virtual void validity_check(validity_checker &valid) const = 0;

protected:
    // Registers with the owner, whose validity check then runs this one's.
    explicit devcb_base(device_t &owner);
    // Callbacks are members of their device, never deleted through this base.
    ~devcb_base() = default;

    device_t &m_owner;
};

class devcb_read_base : public devcb_base
{
protected:
    using devcb_base::devcb_base;
    ~devcb_read_base() = default;
};

class devcb_write_base : public devcb_base
{
protected:
    using devcb_base::devcb_base;
    ~devcb_write_base() = default;
};

//**************************************************************************
// Read callbacks
//**************************************************************************

template <typename T, std::make_unsigned_t<T> DefaultMask = emu::detail::devcb_default_mask_v<T>>
class devcb_read final : public devcb_read_base
{
    static_assert(emu::detail::devcb_valid_type_v<T>, "callbacks carry u8, u16, u32, u64 or int");
    static_assert(DefaultMask == emu::detail::devcb_default_mask_v<T>, "the default mask is fixed per data type");

public:
    using mask_t = std::make_unsigned_t<T>;
    using func_t = std::function<T(offs_t, mask_t)>;
    using direct_t = emu::detail::devcb_direct_call<T(offs_t, mask_t)>;
    static constexpr mask_t DEFAULT_MASK = DefaultMask;

    // One bound target, not yet resolved.
    class creator
    {
    public:
        explicit creator(mask_t mask) noexcept : m_mask(mask) {}
        creator(creator const &) = delete;
        creator &operator=(creator const &) = delete;
        virtual ~creator() = default;

        virtual void validity_check(validity_checker &valid) const = 0;
        virtual func_t create() = 0;
        // Called on what create() returned, to let a lone function be called directly.
        virtual direct_t direct(func_t &) noexcept { return {}; }

        // The bits this target supplies, for the overlap check.
        mask_t mask() const noexcept { return m_mask; }

    private:
        mask_t m_mask;
    };

    template <class Builder> class creator_impl : public creator
    {
    public:
        explicit creator_impl(Builder &&builder) : creator(mask_t(builder.m_mask)), m_builder(std::move(builder)) {}

        void validity_check(validity_checker &valid) const override { m_builder.validity_check(valid); }
        func_t create() override { return m_builder.build(); }
        direct_t direct(func_t &function) noexcept override
        {
            return direct_t::template of<decltype(std::declval<Builder &>().build())>(function);
        }

    private:
        Builder m_builder;
    };

    // Logs each time it is read and supplies nothing.
    class log_creator : public creator
    {
    public:
        log_creator(device_t &device, std::string &&message)
            : creator(0), m_device(device), m_message(std::move(message))
        {
        }

        void validity_check(validity_checker &) const override {}
        func_t create() override
        {
            return [device = &m_device, message = std::move(m_message)](offs_t, mask_t) -> T
            {
                emu::detail::devcb_log(*device, message);
                return T(0);
            };
        }

    private:
        device_t &m_device;
        std::string m_message;
    };

    class builder_base
    {
    public:
        builder_base(builder_base const &) = delete;
        builder_base &operator=(builder_base const &) = delete;
        builder_base &operator=(builder_base &&) = delete;

        bool is_consumed() const noexcept { return m_consumed; }
        bool is_built() const noexcept { return m_built; }

        devcb_read &m_target;
        bool m_append;
        bool m_consumed = false;
        bool m_built = false;
        bool m_inherited_mask = true;

    protected:
        builder_base(devcb_read &target, bool append) noexcept : m_target(target), m_append(append) {}
        // Only the last holder of a builder registers it.
        builder_base(builder_base &&that) noexcept
            : m_target(that.m_target), m_append(that.m_append), m_consumed(that.m_consumed), m_built(that.m_built),
              m_inherited_mask(that.m_inherited_mask)
        {
            that.consume();
            that.built();
        }
        ~builder_base() = default;

        void consume() noexcept { m_consumed = true; }
        void built() noexcept { m_built = true; }

        // Runs from a destructor: running out of memory here ends the program.
        template <class Builder> static void register_creator(Builder &builder)
        {
            if (!builder.m_append)
                builder.m_target.m_creators.clear();
            builder.consume();
            builder.m_target.m_creators.emplace_back(std::make_unique<creator_impl<Builder>>(std::move(builder)));
        }
    };

    // A builder: the shared part, the transform, then what its target needs.
    template <class Target> class target_builder : public builder_base
    {
    public:
        using transform_t = typename Target::transform_t;

        // The target alone, without the transform; it never registers.
        class wrapped_builder : public builder_base
        {
        public:
            explicit wrapped_builder(target_builder &&that)
                : builder_base(std::move(that)), m_dest(std::move(that.m_dest))
            {
            }
            wrapped_builder(wrapped_builder &&that) : builder_base(std::move(that)), m_dest(std::move(that.m_dest)) {}

            void validity_check(validity_checker &valid) const { m_dest.validity_check(valid); }
            auto build()
            {
                this->built();
                return m_dest.find();
            }

            Target m_dest;
        };

        template <typename... Args>
        target_builder(devcb_read &target, bool append, Args &&...args)
            : builder_base(target, append), m_mask(Target::default_mask), m_dest(std::forward<Args>(args)...)
        {
        }
        target_builder(target_builder &&that) noexcept
            : builder_base(std::move(that)), m_exor(that.m_exor), m_mask(that.m_mask), m_dest(std::move(that.m_dest))
        {
        }
        ~target_builder()
        {
            if (!this->m_consumed)
                builder_base::register_creator(*this);
        }

        target_builder &exor(transform_t value) &
        {
            m_exor = value;
            return *this;
        }
        target_builder &&exor(transform_t value) && { return std::move(exor(value)); }
        target_builder &mask(transform_t value) &
        {
            m_mask = value;
            this->m_inherited_mask = false;
            return *this;
        }
        target_builder &&mask(transform_t value) && { return std::move(mask(value)); }

        void validity_check(validity_checker &valid) const { m_dest.validity_check(valid); }
        auto build()
        {
            this->built();
            return m_dest.make(transform_t(m_exor & m_mask), m_mask);
        }

        transform_t m_exor = 0;
        transform_t m_mask;
        Target m_dest;
    };

    // An I/O port's value.
    struct ioport_target
    {
        using transform_t = emu::detail::devcb_wider_t<mask_t, u32>;
        static constexpr transform_t default_mask = DefaultMask;

        ioport_target(device_t &base, std::string &&tag) : m_base(&base), m_tag(std::move(tag)) {}

        void validity_check(validity_checker &) const {}
        ioport_port *find() const { return &emu::detail::devcb_find_ioport(*m_base, m_tag, false); }
        struct function
        {
            ioport_port *m_port;
            transform_t m_exor;
            transform_t m_mask;

            T operator()(offs_t, mask_t) const { return T((transform_t(m_port->read()) ^ m_exor) & m_mask); }
            // Without XOR, and with every bit of T kept, the port's value passes as it is.
            static T plain(void *object, offs_t, mask_t) { return T(static_cast<function *>(object)->m_port->read()); }
            direct_t direct() noexcept
            {
                if (!m_exor && mask_t(m_mask) == mask_t(~mask_t(0)))
                    return direct_t{&plain, this};
                return direct_t{&direct_t::template invoke<function>, this};
            }
        };

        function make(transform_t x, transform_t mask) const { return function{find(), x, mask}; }

        device_t *m_base;
        std::string m_tag;
    };

    // A fixed value.
    struct constant_target
    {
        using transform_t = mask_t;
        static constexpr transform_t default_mask = DefaultMask;

        explicit constant_target(T value) noexcept : m_value(value) {}

        void validity_check(validity_checker &) const {}
        T find() const noexcept { return m_value; }
        auto make(transform_t x, transform_t mask) const
        {
            return [value = T((transform_t(m_value) ^ x) & mask)](offs_t, mask_t) -> T { return value; };
        }

        T m_value;
    };

    // A member function of some device.
    template <class Delegate> struct delegate_target;
    template <typename R, typename... P> struct delegate_target<emu::device_delegate<R(P...)>>
    {
        static_assert(emu::detail::devcb_read_signature<R(P...)>::value &&
                          emu::detail::devcb_delegate_width_ok<R(P...)>::value,
                      "not a read delegate signature");

        using delegate_t = emu::device_delegate<R(P...)>;
        using transform_t = emu::detail::devcb_wider_t<mask_t, R>;
        static constexpr transform_t default_mask = DefaultMask;

        struct adapter
        {
            delegate_t m_delegate;
            transform_t m_exor;
            transform_t m_mask;

            T operator()(offs_t offset, mask_t mem_mask) const
            {
                using result_t = std::make_unsigned_t<R>;
                transform_t result;
                if constexpr (sizeof...(P) == 2)
                    result = transform_t(result_t(m_delegate(offset, R(transform_t(mem_mask) & m_mask))));
                else if constexpr (sizeof...(P) == 1)
                    result = transform_t(result_t(m_delegate(offset)));
                else
                    result = transform_t(result_t(m_delegate()));
                return T((result ^ m_exor) & m_mask);
            }
        };

        explicit delegate_target(delegate_t &&delegate) : m_delegate(std::move(delegate)) {}

        void validity_check(validity_checker &) const
        {
            auto const [base, tag] = m_delegate.finder_target();
            emu::detail::devcb_check_delegate_tag(base, tag, m_delegate.name(), false);
        }
        delegate_t find()
        {
            m_delegate.resolve();
            return m_delegate;
        }
        adapter make(transform_t x, transform_t mask)
        {
            m_delegate.resolve();
            return adapter{m_delegate, x, mask};
        }

        delegate_t m_delegate;
    };

    using ioport_builder = target_builder<ioport_target>;
    using constant_builder = target_builder<constant_target>;
    template <class Delegate> using delegate_builder = target_builder<delegate_target<Delegate>>;

    class binder
    {
    public:
        explicit binder(devcb_read &target) noexcept : m_target(target) {}
        binder(binder &&that) noexcept : m_target(that.m_target), m_append(that.m_append), m_used(that.m_used)
        {
            that.m_used = true;
        }
        binder(binder const &) = delete;
        binder &operator=(binder const &) = delete;
        binder &operator=(binder &&) = delete;

        void set_used() noexcept { m_used = true; }
        bool used() const noexcept { return m_used; }

        constant_builder set_constant(T value) { return constant(false, value); }
        constant_builder append_constant(T value) { return constant(true, value); }

        ioport_builder set_ioport(std::string tag) { return ioport(false, std::move(tag)); }
        ioport_builder append_ioport(std::string tag) { return ioport(true, std::move(tag)); }

        void set_log(std::string message) { log(false, std::move(message)); }
        void append_log(std::string message) { log(true, std::move(message)); }

        // A delegate as it stands.
        template <typename Signature>
        delegate_builder<emu::device_delegate<Signature>> set(emu::device_delegate<Signature> delegate)
        {
            return bind_delegate(false, std::move(delegate));
        }
        template <typename Signature>
        delegate_builder<emu::device_delegate<Signature>> append(emu::device_delegate<Signature> delegate)
        {
            return bind_delegate(true, std::move(delegate));
        }

        // A member function of the device being configured.
        template <typename F>
        requires std::is_member_function_pointer_v<F>
        auto set(F func, char const *name) { return set(member(nullptr, func, name)); }
        template <typename F>
        requires std::is_member_function_pointer_v<F>
        auto append(F func, char const *name) { return append(member(nullptr, func, name)); }

        // A member function of the device the tag names, relative to the device being configured.
        template <typename F>
        requires std::is_member_function_pointer_v<F>
        auto set(char const *tag, F func, char const *name) { return set(member(tag, func, name)); }
        template <typename F>
        requires std::is_member_function_pointer_v<F>
        auto append(char const *tag, F func, char const *name) { return append(member(tag, func, name)); }

        // A member function of the given device.
        template <typename F>
        requires std::is_member_function_pointer_v<F>
        auto set(device_t &device, F func, char const *name)
        {
            return set(emu::device_delegate<typename emu::detail::devcb_member_signature<F>::type>(device, nullptr,
                                                                                                   func, name));
        }
        template <typename F>
        requires std::is_member_function_pointer_v<F>
        auto append(device_t &device, F func, char const *name)
        {
            return append(emu::device_delegate<typename emu::detail::devcb_member_signature<F>::type>(device, nullptr,
                                                                                                      func, name));
        }

    private:
        device_t &base() const noexcept { return emu::detail::devcb_configuring_device(m_target.m_owner); }

        void use(bool append) noexcept
        {
            m_used = true;
            if (append)
                m_append = true;
        }

        constant_builder constant(bool append, T value)
        {
            use(append);
            return constant_builder(m_target, append, value);
        }
        ioport_builder ioport(bool append, std::string &&tag)
        {
            use(append);
            return ioport_builder(m_target, append, base(), std::move(tag));
        }
        void log(bool append, std::string &&message)
        {
            use(append);
            if (!append)
                m_target.m_creators.clear();
            m_target.m_creators.emplace_back(std::make_unique<log_creator>(m_target.m_owner, std::move(message)));
        }
        template <typename F> auto member(char const *tag, F func, char const *name) const
        {
            return emu::device_delegate<typename emu::detail::devcb_member_signature<F>::type>(base(), tag, func, name);
        }
        template <typename Signature>
        delegate_builder<emu::device_delegate<Signature>> bind_delegate(bool append,
                                                                        emu::device_delegate<Signature> &&delegate)
        {
            if (delegate.isnull())
                emu::detail::devcb_empty_delegate(m_target.m_owner, false);
            use(append);
            return delegate_builder<emu::device_delegate<Signature>>(m_target, append, std::move(delegate));
        }

        devcb_read &m_target;
        bool m_append = false;
        bool m_used = false;
    };

    explicit devcb_read(device_t &owner) : devcb_read_base(owner) {}

    binder bind() { return binder(*this); }

    // Discards the pending bindings; resolved functions stay.
    void reset() { m_creators.clear(); }

    // Turns the pending bindings into functions, appended in bind order. When a target
    // cannot be found the error passes out, the functions made so far stay and every binding
    // stays pending.
    void resolve()
    {
        if (m_creators.empty())
            return;
        // A lone function is called directly; its address is kept only once the list stands,
        // and a failed resolution leaves the general path in charge.
        m_direct = direct_t{};
        m_functions.reserve(m_functions.size() + m_creators.size());
        direct_t direct;
        for (auto &creator : m_creators)
        {
            m_functions.emplace_back(creator->create());
            if (m_functions.size() == 1)
                direct = creator->direct(m_functions.back());
        }
        m_creators.clear();
        if (m_functions.size() == 1)
            m_direct = direct;
    }

    // As resolve, and an unbound callback then reads the default.
    void resolve_safe(T dflt)
    {
        resolve();
        if (m_functions.empty())
        {
            m_functions.emplace_back(default_function{dflt});
            m_direct = direct_t::template of<default_function>(m_functions.back());
        }
    }

    bool isnull() const noexcept { return m_functions.empty() && m_creators.empty(); }
    explicit operator bool() const noexcept { return !m_functions.empty(); }

    std::size_t creator_count() const noexcept { return m_creators.size(); }
    std::size_t function_count() const noexcept { return m_functions.size(); }
    // The bits each pending binding supplies, in bind order.
    std::vector<mask_t> creator_masks() const
    {
        std::vector<mask_t> result;
        for (auto const &creator : m_creators)
            result.push_back(creator->mask());
        return result;
    }

    // The OR of every target's value; an unbound callback reads 0.
    T operator()(offs_t offset, mask_t mem_mask)
    {
        if (m_direct.m_call)
            return m_direct.m_call(m_direct.m_object, offset, mem_mask);
        auto it = m_functions.begin();
        auto const end = m_functions.end();
        if (it == end)
            return T(0);
        T result = (*it)(offset, mem_mask);
        while (++it != end)
            result |= (*it)(offset, mem_mask);
        return result;
    }
    T operator()() { return (*this)(0, DefaultMask); }

    void validity_check(validity_checker &valid) const override;

private:
    struct default_function
    {
        T m_value;
        T operator()(offs_t, mask_t) const noexcept { return m_value; }
    };

    std::vector<func_t> m_functions;
    std::vector<std::unique_ptr<creator>> m_creators;
    // The lone function of m_functions, when there is exactly one and its kind is known.
    direct_t m_direct;
};

template <typename T, std::make_unsigned_t<T> DefaultMask>
void devcb_read<T, DefaultMask>::validity_check(validity_checker &valid) const
{
    for (std::size_t i = 0; i < m_creators.size(); ++i)
    {
        m_creators[i]->validity_check(valid);
        mask_t const mask = m_creators[i]->mask();
        for (std::size_t j = i + 1; j < m_creators.size(); ++j)
        {
            mask_t const other = m_creators[j]->mask();
            if (mask & other)
                osd_printf_error("Read callback masks %lX and %lX overlap\n", u64(mask), u64(other));
        }
    }
}

//**************************************************************************
// Write callbacks
//**************************************************************************

template <typename T, std::make_unsigned_t<T> DefaultMask = emu::detail::devcb_default_mask_v<T>>
class devcb_write final : public devcb_write_base
{
    static_assert(emu::detail::devcb_valid_type_v<T>, "callbacks carry u8, u16, u32, u64 or int");
    static_assert(DefaultMask == emu::detail::devcb_default_mask_v<T>, "the default mask is fixed per data type");

public:
    using mask_t = std::make_unsigned_t<T>;
    using func_t = std::function<void(offs_t, T, mask_t)>;
    using direct_t = emu::detail::devcb_direct_call<void(offs_t, T, mask_t)>;
    static constexpr mask_t DEFAULT_MASK = DefaultMask;

    class creator
    {
    public:
        creator() noexcept = default;
        creator(creator const &) = delete;
        creator &operator=(creator const &) = delete;
        virtual ~creator() = default;

        virtual void validity_check(validity_checker &valid) const = 0;
        virtual func_t create() = 0;
        // Called on what create() returned, to let a lone function be called directly.
        virtual direct_t direct(func_t &) noexcept { return {}; }
    };

    template <class Builder> class creator_impl : public creator
    {
    public:
        explicit creator_impl(Builder &&builder) : m_builder(std::move(builder)) {}

        void validity_check(validity_checker &valid) const override { m_builder.validity_check(valid); }
        func_t create() override { return m_builder.build(); }
        direct_t direct(func_t &function) noexcept override
        {
            return direct_t::template of<decltype(std::declval<Builder &>().build())>(function);
        }

    private:
        Builder m_builder;
    };

    // Takes every write and does nothing with it.
    class nop_creator : public creator
    {
    public:
        void validity_check(validity_checker &) const override {}
        func_t create() override
        {
            return [](offs_t, T, mask_t) {};
        }
    };

    class builder_base
    {
    public:
        builder_base(builder_base const &) = delete;
        builder_base &operator=(builder_base const &) = delete;
        builder_base &operator=(builder_base &&) = delete;

        bool is_consumed() const noexcept { return m_consumed; }
        bool is_built() const noexcept { return m_built; }

        devcb_write &m_target;
        bool m_append;
        bool m_consumed = false;
        bool m_built = false;
        bool m_inherited_mask = true;

    protected:
        builder_base(devcb_write &target, bool append) noexcept : m_target(target), m_append(append) {}
        builder_base(builder_base &&that) noexcept
            : m_target(that.m_target), m_append(that.m_append), m_consumed(that.m_consumed), m_built(that.m_built),
              m_inherited_mask(that.m_inherited_mask)
        {
            that.consume();
            that.built();
        }
        ~builder_base() = default;

        void consume() noexcept { m_consumed = true; }
        void built() noexcept { m_built = true; }

        template <class Builder> static void register_creator(Builder &builder)
        {
            if (!builder.m_append)
                builder.m_target.m_creators.clear();
            builder.consume();
            builder.m_target.m_creators.emplace_back(std::make_unique<creator_impl<Builder>>(std::move(builder)));
        }
    };

    template <class Target> class target_builder : public builder_base
    {
    public:
        using transform_t = typename Target::transform_t;

        class wrapped_builder : public builder_base
        {
        public:
            explicit wrapped_builder(target_builder &&that)
                : builder_base(std::move(that)), m_dest(std::move(that.m_dest))
            {
            }
            wrapped_builder(wrapped_builder &&that) : builder_base(std::move(that)), m_dest(std::move(that.m_dest)) {}

            void validity_check(validity_checker &valid) const { m_dest.validity_check(valid); }
            auto build()
            {
                this->built();
                return m_dest.find();
            }

            Target m_dest;
        };

        template <typename... Args>
        target_builder(devcb_write &target, bool append, Args &&...args)
            : builder_base(target, append), m_mask(Target::default_mask), m_dest(std::forward<Args>(args)...)
        {
        }
        target_builder(target_builder &&that) noexcept
            : builder_base(std::move(that)), m_exor(that.m_exor), m_mask(that.m_mask), m_dest(std::move(that.m_dest))
        {
        }
        ~target_builder()
        {
            if (!this->m_consumed)
                builder_base::register_creator(*this);
        }

        target_builder &exor(transform_t value) &
        {
            m_exor = value;
            return *this;
        }
        target_builder &&exor(transform_t value) && { return std::move(exor(value)); }
        target_builder &mask(transform_t value) &
        {
            m_mask = value;
            this->m_inherited_mask = false;
            return *this;
        }
        target_builder &&mask(transform_t value) && { return std::move(mask(value)); }

        void validity_check(validity_checker &valid) const { m_dest.validity_check(valid); }
        auto build()
        {
            this->built();
            return m_dest.make(transform_t(m_exor & m_mask), m_mask);
        }

        transform_t m_exor = 0;
        transform_t m_mask;
        Target m_dest;
    };

    // (data XOR x) AND mask, with the data widened to the transform type first.
    template <typename W> static W transformed(T data, W x, W mask) noexcept { return W((W(data) ^ x) & mask); }

    struct ioport_target
    {
        using transform_t = emu::detail::devcb_wider_t<mask_t, u32>;
        static constexpr transform_t default_mask = DefaultMask;

        ioport_target(device_t &base, std::string &&tag) : m_base(&base), m_tag(std::move(tag)) {}

        void validity_check(validity_checker &) const {}
        ioport_port *find() const { return &emu::detail::devcb_find_ioport(*m_base, m_tag, true); }
        auto make(transform_t x, transform_t mask) const
        {
            // A port is 32 bits wide: a 64-bit value passes its low half.
            return [port = find(), x, mask](offs_t, T data, mask_t)
            { port->write(ioport_value(transformed(data, x, mask)), 0xffffffff); };
        }

        device_t *m_base;
        std::string m_tag;
    };

    struct membank_target
    {
        using transform_t = emu::detail::devcb_wider_t<mask_t, u32>;
        static constexpr transform_t default_mask = DefaultMask;

        membank_target(device_t &base, std::string &&tag) : m_base(&base), m_tag(std::move(tag)) {}

        void validity_check(validity_checker &) const {}
        memory_bank *find() const { return &emu::detail::devcb_find_membank(*m_base, m_tag); }
        auto make(transform_t x, transform_t mask) const
        {
            return [bank = find(), x, mask](offs_t, T data, mask_t)
            { emu::detail::devcb_set_bank_entry(*bank, int(transformed(data, x, mask))); };
        }

        device_t *m_base;
        std::string m_tag;
    };

    struct output_target
    {
        using transform_t = emu::detail::devcb_wider_t<mask_t, u32>;
        static constexpr transform_t default_mask = DefaultMask;

        output_target(device_t &device, std::string &&name) : m_device(&device), m_name(std::move(name)) {}

        void validity_check(validity_checker &) const {}
        output_manager::output_item *find() const { return &emu::detail::devcb_find_output(*m_device, m_name); }
        auto make(transform_t x, transform_t mask) const
        {
            return [item = find(), x, mask](offs_t, T data, mask_t)
            {
                s32 const value = s32(transformed(data, x, mask));
                if (value != item->get())
                    item->notify(value);
            };
        }

        device_t *m_device;
        std::string m_name;
    };

    struct log_target
    {
        using transform_t = mask_t;
        static constexpr transform_t default_mask = DefaultMask;

        log_target(device_t &device, std::string &&message) : m_device(&device), m_message(std::move(message)) {}

        void validity_check(validity_checker &) const {}
        std::pair<device_t *, std::string> find() { return {m_device, std::move(m_message)}; }
        auto make(transform_t x, transform_t mask)
        {
            return [device = m_device, message = std::move(m_message), x, mask](offs_t, T data, mask_t)
            {
                if (transformed(data, x, mask))
                    emu::detail::devcb_log(*device, message);
            };
        }

        device_t *m_device;
        std::string m_message;
    };

    // An input line of an executing device, taking the transformed data as its state.
    struct inputline_target
    {
        using transform_t = emu::detail::devcb_wider_t<mask_t, u32>;
        static constexpr transform_t default_mask = 1;

        inputline_target(device_t &base, char const *tag, device_execute_interface *exec, int line) noexcept
            : m_base(&base), m_tag(tag), m_exec(exec), m_line(line)
        {
        }

        void validity_check(validity_checker &) const
        {
            emu::detail::devcb_check_execute(*m_base, m_tag, m_exec, m_line);
        }
        // Keeps what it found, so that a later build looks nothing up.
        std::pair<device_execute_interface *, int> find()
        {
            m_exec = &emu::detail::devcb_find_execute(*m_base, m_tag, m_exec, m_line);
            return {m_exec, m_line};
        }
        auto make(transform_t x, transform_t mask)
        {
            find();
            return [exec = m_exec, line = m_line, x, mask](offs_t, T data, mask_t)
            { emu::detail::devcb_set_input_line(*exec, line, int(transformed(data, x, mask))); };
        }

        device_t *m_base;
        char const *m_tag;
        device_execute_interface *m_exec;
        int m_line;
    };

    // An input line set to a fixed state by every write that is not 0 once transformed.
    struct latched_inputline_target
    {
        using transform_t = mask_t;
        static constexpr transform_t default_mask = DefaultMask;

        latched_inputline_target(device_t &base, char const *tag, device_execute_interface *exec, int line,
                                 int value) noexcept
            : m_base(&base), m_tag(tag), m_exec(exec), m_line(line), m_value(value)
        {
        }

        void validity_check(validity_checker &) const
        {
            emu::detail::devcb_check_execute(*m_base, m_tag, m_exec, m_line);
        }
        struct bare_target
        {
            device_execute_interface *exec;
            int line;
            int value;
        };
        bare_target find()
        {
            m_exec = &emu::detail::devcb_find_execute(*m_base, m_tag, m_exec, m_line);
            return {m_exec, m_line, m_value};
        }
        auto make(transform_t x, transform_t mask)
        {
            find();
            return [exec = m_exec, line = m_line, value = m_value, x, mask](offs_t, T data, mask_t)
            {
                if (transformed(data, x, mask))
                    emu::detail::devcb_set_input_line(*exec, line, value);
            };
        }

        device_t *m_base;
        char const *m_tag;
        device_execute_interface *m_exec;
        int m_line;
        int m_value;
    };

    template <class Delegate> struct delegate_target;
    template <typename... P> struct delegate_target<emu::device_delegate<void(P...)>>
    {
        static_assert(emu::detail::devcb_write_signature<void(P...)>::value &&
                          emu::detail::devcb_delegate_width_ok<void(P...)>::value,
                      "not a write delegate signature");

        using delegate_t = emu::device_delegate<void(P...)>;
        // The delegate's data type: the last parameter but the mask.
        using data_t = std::tuple_element_t<(sizeof...(P) == 3 ? 1 : sizeof...(P) - 1), std::tuple<P...>>;
        using transform_t = emu::detail::devcb_wider_t<mask_t, data_t>;
        static constexpr transform_t default_mask = DefaultMask;

        struct adapter
        {
            delegate_t m_delegate;
            transform_t m_exor;
            transform_t m_mask;

            void operator()(offs_t offset, T data, mask_t mem_mask) const
            {
                // Cut to the callback's width, then widened as the callback's type widens.
                data_t const value = data_t(T(transformed(data, m_exor, m_mask)));
                if constexpr (sizeof...(P) == 3)
                    m_delegate(offset, value, data_t(mask_t(transform_t(mem_mask) & m_mask)));
                else if constexpr (sizeof...(P) == 2)
                    m_delegate(offset, value);
                else
                    m_delegate(value);
            }
        };

        explicit delegate_target(delegate_t &&delegate) : m_delegate(std::move(delegate)) {}

        void validity_check(validity_checker &) const
        {
            auto const [base, tag] = m_delegate.finder_target();
            emu::detail::devcb_check_delegate_tag(base, tag, m_delegate.name(), true);
        }
        delegate_t find()
        {
            m_delegate.resolve();
            return m_delegate;
        }
        adapter make(transform_t x, transform_t mask)
        {
            m_delegate.resolve();
            return adapter{m_delegate, x, mask};
        }

        delegate_t m_delegate;
    };

    using ioport_builder = target_builder<ioport_target>;
    using membank_builder = target_builder<membank_target>;
    using output_builder = target_builder<output_target>;
    using log_builder = target_builder<log_target>;
    using inputline_builder = target_builder<inputline_target>;
    using latched_inputline_builder = target_builder<latched_inputline_target>;
    template <class Delegate> using delegate_builder = target_builder<delegate_target<Delegate>>;

    class binder
    {
    public:
        explicit binder(devcb_write &target) noexcept : m_target(target) {}
        binder(binder &&that) noexcept : m_target(that.m_target), m_append(that.m_append), m_used(that.m_used)
        {
            that.m_used = true;
        }
        binder(binder const &) = delete;
        binder &operator=(binder const &) = delete;
        binder &operator=(binder &&) = delete;

        void set_used() noexcept { m_used = true; }
        bool used() const noexcept { return m_used; }

        // By tag, relative to the device being configured.
        inputline_builder set_inputline(char const *tag, int line) { return inputline(false, tag, line); }
        inputline_builder append_inputline(char const *tag, int line) { return inputline(true, tag, line); }
        latched_inputline_builder set_inputline(char const *tag, int line, int value)
        {
            return latched(false, tag, line, value);
        }
        latched_inputline_builder append_inputline(char const *tag, int line, int value)
        {
            return latched(true, tag, line, value);
        }
        // Directly on an interface, which is then never looked up.
        inputline_builder set_inputline(device_execute_interface &exec, int line)
        {
            return inputline(false, exec, line);
        }
        inputline_builder append_inputline(device_execute_interface &exec, int line)
        {
            return inputline(true, exec, line);
        }
        latched_inputline_builder set_inputline(device_execute_interface &exec, int line, int value)
        {
            return latched(false, exec, line, value);
        }
        latched_inputline_builder append_inputline(device_execute_interface &exec, int line, int value)
        {
            return latched(true, exec, line, value);
        }

        ioport_builder set_ioport(std::string tag) { return ioport(false, std::move(tag)); }
        ioport_builder append_ioport(std::string tag) { return ioport(true, std::move(tag)); }
        membank_builder set_membank(std::string tag) { return membank(false, std::move(tag)); }
        membank_builder append_membank(std::string tag) { return membank(true, std::move(tag)); }
        output_builder set_output(std::string name) { return output(false, std::move(name)); }
        output_builder append_output(std::string name) { return output(true, std::move(name)); }
        log_builder set_log(std::string message) { return log(false, std::move(message)); }
        log_builder append_log(std::string message) { return log(true, std::move(message)); }

        // Always replaces every pending binding.
        void set_nop()
        {
            use(false);
            m_target.m_creators.clear();
            m_target.m_creators.emplace_back(std::make_unique<nop_creator>());
        }

        template <typename Signature>
        delegate_builder<emu::device_delegate<Signature>> set(emu::device_delegate<Signature> delegate)
        {
            return bind_delegate(false, std::move(delegate));
        }
        template <typename Signature>
        delegate_builder<emu::device_delegate<Signature>> append(emu::device_delegate<Signature> delegate)
        {
            return bind_delegate(true, std::move(delegate));
        }

        template <typename F>
        requires std::is_member_function_pointer_v<F>
        auto set(F func, char const *name) { return set(member(nullptr, func, name)); }
        template <typename F>
        requires std::is_member_function_pointer_v<F>
        auto append(F func, char const *name) { return append(member(nullptr, func, name)); }

        template <typename F>
        requires std::is_member_function_pointer_v<F>
        auto set(char const *tag, F func, char const *name) { return set(member(tag, func, name)); }
        template <typename F>
        requires std::is_member_function_pointer_v<F>
        auto append(char const *tag, F func, char const *name) { return append(member(tag, func, name)); }

        template <typename F>
        requires std::is_member_function_pointer_v<F>
        auto set(device_t &device, F func, char const *name)
        {
            return set(emu::device_delegate<typename emu::detail::devcb_member_signature<F>::type>(device, nullptr,
                                                                                                   func, name));
        }
        template <typename F>
        requires std::is_member_function_pointer_v<F>
        auto append(device_t &device, F func, char const *name)
        {
            return append(emu::device_delegate<typename emu::detail::devcb_member_signature<F>::type>(device, nullptr,
                                                                                                      func, name));
        }

    private:
        device_t &base() const noexcept { return emu::detail::devcb_configuring_device(m_target.m_owner); }

        void use(bool append) noexcept
        {
            m_used = true;
            if (append)
                m_append = true;
        }

        inputline_builder inputline(bool append, char const *tag, int line)
        {
            use(append);
            return inputline_builder(m_target, append, base(), tag, nullptr, line);
        }
        inputline_builder inputline(bool append, device_execute_interface &exec, int line);
        latched_inputline_builder latched(bool append, char const *tag, int line, int value)
        {
            use(append);
            return latched_inputline_builder(m_target, append, base(), tag, nullptr, line, value);
        }
        latched_inputline_builder latched(bool append, device_execute_interface &exec, int line, int value);
        ioport_builder ioport(bool append, std::string &&tag)
        {
            use(append);
            return ioport_builder(m_target, append, base(), std::move(tag));
        }
        membank_builder membank(bool append, std::string &&tag)
        {
            use(append);
            return membank_builder(m_target, append, base(), std::move(tag));
        }
        // Outputs and log lines belong to the callback's owner.
        output_builder output(bool append, std::string &&name)
        {
            use(append);
            return output_builder(m_target, append, m_target.m_owner, std::move(name));
        }
        log_builder log(bool append, std::string &&message)
        {
            use(append);
            return log_builder(m_target, append, m_target.m_owner, std::move(message));
        }
        template <typename F> auto member(char const *tag, F func, char const *name) const
        {
            return emu::device_delegate<typename emu::detail::devcb_member_signature<F>::type>(base(), tag, func, name);
        }
        template <typename Signature>
        delegate_builder<emu::device_delegate<Signature>> bind_delegate(bool append,
                                                                        emu::device_delegate<Signature> &&delegate)
        {
            if (delegate.isnull())
                emu::detail::devcb_empty_delegate(m_target.m_owner, true);
            use(append);
            return delegate_builder<emu::device_delegate<Signature>>(m_target, append, std::move(delegate));
        }

        devcb_write &m_target;
        bool m_append = false;
        bool m_used = false;
    };

    explicit devcb_write(device_t &owner) : devcb_write_base(owner) {}

    binder bind() { return binder(*this); }

    void reset() { m_creators.clear(); }

    void resolve()
    {
        if (m_creators.empty())
            return;
        // A lone function is called directly; its address is kept only once the list stands,
        // and a failed resolution leaves the general path in charge.
        m_direct = direct_t{};
        m_functions.reserve(m_functions.size() + m_creators.size());
        direct_t direct;
        for (auto &creator : m_creators)
        {
            m_functions.emplace_back(creator->create());
            if (m_functions.size() == 1)
                direct = creator->direct(m_functions.back());
        }
        m_creators.clear();
        if (m_functions.size() == 1)
            m_direct = direct;
    }

    // As resolve, and an unbound callback then ignores its writes.
    void resolve_safe()
    {
        resolve();
        if (m_functions.empty())
        {
            m_functions.emplace_back(default_function{});
            m_direct = direct_t::template of<default_function>(m_functions.back());
        }
    }

    bool isnull() const noexcept { return m_functions.empty() && m_creators.empty(); }
    explicit operator bool() const noexcept { return !m_functions.empty(); }

    std::size_t creator_count() const noexcept { return m_creators.size(); }
    std::size_t function_count() const noexcept { return m_functions.size(); }

    // Every target gets the same arguments, in bind order.
    void operator()(offs_t offset, T data, mask_t mem_mask = DefaultMask)
    {
        if (m_direct.m_call)
            return m_direct.m_call(m_direct.m_object, offset, data, mem_mask);
        for (func_t const &func : m_functions)
            func(offset, data, mem_mask);
    }
    void operator()(T data) { (*this)(0, data, DefaultMask); }

    void validity_check(validity_checker &valid) const override
    {
        for (auto const &creator : m_creators)
            creator->validity_check(valid);
    }

private:
    struct default_function
    {
        void operator()(offs_t, T, mask_t) const noexcept {}
    };

    std::vector<func_t> m_functions;
    std::vector<std::unique_ptr<creator>> m_creators;
    // The lone function of m_functions, when there is exactly one and its kind is known.
    direct_t m_direct;
};

// The interface forms record the interface's own device and tag.
namespace emu::detail
{
device_t &devcb_execute_device(device_execute_interface &exec) noexcept;
} // namespace emu::detail

template <typename T, std::make_unsigned_t<T> DefaultMask>
auto devcb_write<T, DefaultMask>::binder::inputline(bool append, device_execute_interface &exec, int line)
    -> inputline_builder
{
    use(append);
    device_t &device = emu::detail::devcb_execute_device(exec);
    return inputline_builder(m_target, append, device, device.tag(), &exec, line);
}

template <typename T, std::make_unsigned_t<T> DefaultMask>
auto devcb_write<T, DefaultMask>::binder::latched(bool append, device_execute_interface &exec, int line, int value)
    -> latched_inputline_builder
{
    use(append);
    device_t &device = emu::detail::devcb_execute_device(exec);
    return latched_inputline_builder(m_target, append, device, device.tag(), &exec, line, value);
}

using devcb_read8 = devcb_read<u8>;
using devcb_read16 = devcb_read<u16>;
using devcb_read32 = devcb_read<u32>;
using devcb_read64 = devcb_read<u64>;
using devcb_read_line = devcb_read<int, 1u>;

using devcb_write8 = devcb_write<u8>;
using devcb_write16 = devcb_write<u16>;
using devcb_write32 = devcb_write<u32>;
using devcb_write64 = devcb_write<u64>;
using devcb_write_line = devcb_write<int, 1u>;

#endif
