// Delegates: a function bound to an object, called later like a plain function.
//
// All the work happens at bind time: a member-function pointer is resolved, for the bound
// object, into a plain code address and an adjusted object pointer, so a call is one indirect
// call with the object as its first argument. A delegate may also be bound late: it names a
// member function of some class and receives its object afterwards, as a reference to the
// late-bind base class, whose dynamic type is checked at that moment.
#ifndef ZELK_LIB_UTIL_DELEGATE_H
#define ZELK_LIB_UTIL_DELEGATE_H

#include <any>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

// Calling a member function through a plain function pointer relies on the Itanium C++ ABI:
// the object pointer travels as the first argument (after a hidden result pointer, exactly as
// for a free function), and member pointers hold a code address or a virtual-table offset.
#if !defined(__x86_64__) || !defined(__GNUC__)
#error "delegates need the Itanium C++ ABI on x86-64"
#endif

// Root of every class whose objects a delegate can be bound to late.
class delegate_late_bind
{
public:
    virtual ~delegate_late_bind() = default;
};

// Thrown when a late bind meets an object that is not of the function's class.
class binding_type_exception : public std::bad_cast
{
public:
    binding_type_exception(const std::type_info &target_type, const std::type_info &actual_type);

    const char *what() const noexcept override { return m_message.c_str(); }

    const std::type_info &target_type() const noexcept { return *m_target_type; }
    const std::type_info &actual_type() const noexcept { return *m_actual_type; }

private:
    std::string m_message;
    const std::type_info *m_target_type;
    const std::type_info *m_actual_type;
};

namespace util::detail
{

// Never defined: a bound object is only ever handed back to the code that knows its type.
class delegate_generic_class;

template <typename ReturnType, typename... Params>
using delegate_generic_function = ReturnType (*)(delegate_generic_class *, Params...);

// Turns a reference to the late-bind base into the object pointer a function of one class
// expects, or throws binding_type_exception.
template <class LateBindBase> class delegate_late_bind_helper
{
public:
    constexpr delegate_late_bind_helper() noexcept = default;

    template <class FunctionClass> static delegate_late_bind_helper make() noexcept
    {
        delegate_late_bind_helper result;
        result.m_latebinder = &late_bind_helper<std::remove_cv_t<FunctionClass>>;
        return result;
    }

    delegate_generic_class *operator()(LateBindBase &object) const { return m_latebinder(object); }
    explicit operator bool() const noexcept { return m_latebinder != nullptr; }
    bool operator==(const delegate_late_bind_helper &) const noexcept = default;

private:
    using late_bind_func = delegate_generic_class *(*)(LateBindBase &object);

    template <class FunctionClass> static delegate_generic_class *late_bind_helper(LateBindBase &object)
    {
        FunctionClass *const result = dynamic_cast<FunctionClass *>(&object);
        if (!result)
            throw binding_type_exception(typeid(FunctionClass), typeid(object));
        return reinterpret_cast<delegate_generic_class *>(result);
    }

    late_bind_func m_latebinder = nullptr;
};

// A member-function pointer as the Itanium ABI lays it out on x86-64.
class delegate_mfp_itanium
{
public:
    constexpr delegate_mfp_itanium() noexcept = default;

    template <typename MemberFunctionType> explicit delegate_mfp_itanium(MemberFunctionType mfp) noexcept
    {
        static_assert(std::is_member_function_pointer_v<MemberFunctionType>);
        static_assert(sizeof(mfp) == sizeof(m_function) + sizeof(m_this_delta), "unexpected member pointer layout");
        // Copied word by word: reading the member pointer through another type breaks under
        // optimisation.
        unsigned char raw[sizeof(mfp)];
        std::memcpy(raw, &mfp, sizeof(mfp));
        std::memcpy(&m_function, raw, sizeof(m_function));
        std::memcpy(&m_this_delta, raw + sizeof(m_function), sizeof(m_this_delta));
    }

    bool isnull() const noexcept { return m_function == 0; }
    bool operator==(const delegate_mfp_itanium &) const noexcept = default;

    // Adjusts the object (which must be of the member pointer's class) in place and returns
    // the code to call with it.
    template <typename FunctionType> FunctionType convert_to_generic(delegate_generic_class *&object) const noexcept
    {
        return reinterpret_cast<FunctionType>(resolve(object));
    }

private:
    // Out of line: binding is rare, and inlined into a caller whose object is small the
    // virtual-table read (dead for a non-virtual member) draws bounds warnings.
    std::uintptr_t resolve(delegate_generic_class *&object) const noexcept;

    std::uintptr_t m_function = 0;  // code address, or 1 + byte offset into the virtual table
    std::intptr_t m_this_delta = 0; // added to the object pointer before the call
};

// State shared by every delegate: the function a call invokes and the object it gets, plus
// what was bound, so that the delegate can be bound again to another object.
template <class LateBindBase, typename ReturnType, typename... Params> class delegate_base
{
    static_assert(std::is_polymorphic_v<LateBindBase>, "late binding needs a polymorphic base");

public:
    using generic_static_func = delegate_generic_function<ReturnType, Params...>;
    using late_bind_helper_type = delegate_late_bind_helper<LateBindBase>;

    template <class FunctionClass> using member_func_type = ReturnType (FunctionClass::*)(Params...);
    template <class FunctionClass> using const_member_func_type = ReturnType (FunctionClass::*)(Params...) const;
    template <class FunctionClass> using static_ref_func_type = ReturnType (*)(FunctionClass &, Params...);

    constexpr delegate_base() noexcept = default;
    delegate_base(const delegate_base &src) noexcept = default;
    delegate_base &operator=(const delegate_base &src) noexcept = default;

    // Copies, then binds the copy to another object.
    delegate_base(const delegate_base &src, LateBindBase &object) : delegate_base(src) { late_bind(object); }

    // A member function; the object may be null, to be supplied by late_bind.
    template <class FunctionClass>
    delegate_base(member_func_type<FunctionClass> funcptr, std::type_identity_t<FunctionClass> *object) noexcept
        : m_latebinder(make_latebinder<FunctionClass>()), m_raw_mfp(funcptr)
    {
        bind(reinterpret_cast<delegate_generic_class *>(object));
    }

    template <class FunctionClass>
    delegate_base(const_member_func_type<FunctionClass> funcptr,
                  const std::type_identity_t<FunctionClass> *object) noexcept
        : m_latebinder(make_latebinder<FunctionClass>()), m_raw_mfp(funcptr)
    {
        bind(reinterpret_cast<delegate_generic_class *>(const_cast<FunctionClass *>(object)));
    }

    // A static function that takes the object as its first parameter.
    template <class FunctionClass>
    delegate_base(static_ref_func_type<FunctionClass> funcptr, std::type_identity_t<FunctionClass> *object) noexcept
        : m_function(reinterpret_cast<generic_static_func>(reinterpret_cast<void (*)()>(funcptr))),
          m_latebinder(make_latebinder<FunctionClass>()), m_raw_function(m_function)
    {
        bind(reinterpret_cast<delegate_generic_class *>(const_cast<std::remove_cv_t<FunctionClass> *>(object)));
    }

    bool operator==(const delegate_base &rhs) const noexcept
    {
        return m_raw_function == rhs.m_raw_function && m_raw_mfp == rhs.m_raw_mfp && m_object == rhs.m_object;
    }

    // Only on a bound delegate.
    ReturnType operator()(Params... args) const
    {
        assert(m_function);
        return (*m_function)(m_object, std::forward<Params>(args)...);
    }

    bool has_object() const noexcept { return m_object != nullptr; }
    bool isnull() const noexcept { return !m_raw_function && m_raw_mfp.isnull(); }
    bool is_mfp() const noexcept { return !m_raw_mfp.isnull(); }

    // Binds to the given object, cast to the function's class; does nothing when the
    // delegate has no function that a late bind applies to.
    void late_bind(LateBindBase &object)
    {
        if (m_latebinder)
            bind(m_latebinder(object));
    }

protected:
    delegate_generic_class *object() const noexcept { return m_object; }

    // Binds a function that expects exactly this object, with no late binding (function objects).
    void bind_static(generic_static_func function, delegate_generic_class *object) noexcept
    {
        m_function = function;
        m_object = object;
        m_latebinder = late_bind_helper_type();
        m_raw_function = function;
        m_raw_mfp = delegate_mfp_itanium();
    }

private:
    template <class FunctionClass> static late_bind_helper_type make_latebinder() noexcept
    {
        if constexpr (std::is_class_v<FunctionClass>)
            return late_bind_helper_type::template make<FunctionClass>();
        else
            return late_bind_helper_type();
    }

    void bind(delegate_generic_class *object) noexcept
    {
        m_object = object;
        if (is_mfp())
            m_function = object ? m_raw_mfp.convert_to_generic<generic_static_func>(m_object) : nullptr;
    }

    generic_static_func m_function = nullptr;     // what a call invokes, with m_object first
    delegate_generic_class *m_object = nullptr;   // null while unbound
    late_bind_helper_type m_latebinder;           // for the bound function's class
    generic_static_func m_raw_function = nullptr; // static function taking the object first
    delegate_mfp_itanium m_raw_mfp;               // member function as supplied
};

} // namespace util::detail

template <typename Signature, class LateBindBase = delegate_late_bind> class delegate;

// A delegate that can also own a function object (a lambda, say): it is then bound to its own
// copy of that object, which every copy or move of the delegate clones.
template <class LateBindBase, typename ReturnType, typename... Params>
class delegate<ReturnType(Params...), LateBindBase>
    : public util::detail::delegate_base<LateBindBase, ReturnType, Params...>
{
    using basetype = util::detail::delegate_base<LateBindBase, ReturnType, Params...>;
    using functoid_setter = void (*)(delegate &);

    // A conjunction, so that a delegate type is never asked whether it is copyable while its
    // own constructors are being chosen (clang rejects that recursion).
    template <typename T>
    static constexpr bool is_functoid_v =
        std::conjunction_v<std::negation<std::is_base_of<basetype, std::remove_cvref_t<T>>>,
                           std::negation<std::is_null_pointer<std::remove_cvref_t<T>>>,
                           std::is_copy_constructible<std::decay_t<T>>,
                           std::is_invocable_r<ReturnType, std::decay_t<T> &, Params...>>;

public:
    delegate() noexcept = default;

    delegate(const delegate &src)
        : basetype(src.m_functoid.has_value() ? basetype() : basetype(src)), m_functoid(src.m_functoid),
          m_set_functoid(src.m_set_functoid)
    {
        if (m_functoid.has_value())
            m_set_functoid(*this);
    }

    // Leaves the source empty.
    delegate(delegate &&src) noexcept
        : basetype(src.m_functoid.has_value() ? basetype() : basetype(src)), m_functoid(std::move(src.m_functoid)),
          m_set_functoid(src.m_set_functoid)
    {
        if (m_functoid.has_value())
            m_set_functoid(*this);
        src.reset();
    }

    // Copies, then binds the copy to another object.
    delegate(const delegate &src, LateBindBase &object) : delegate(src) { this->late_bind(object); }

    // A member function; the object may be null, to be supplied by late_bind.
    template <class FunctionClass>
    delegate(ReturnType (FunctionClass::*funcptr)(Params...), std::type_identity_t<FunctionClass> *object) noexcept
        : basetype(funcptr, object)
    {
    }

    template <class FunctionClass>
    delegate(ReturnType (FunctionClass::*funcptr)(Params...) const,
             const std::type_identity_t<FunctionClass> *object) noexcept
        : basetype(funcptr, object)
    {
    }

    // A static function that takes the object as its first parameter.
    template <class FunctionClass>
    delegate(ReturnType (*funcptr)(FunctionClass &, Params...), std::type_identity_t<FunctionClass> *object) noexcept
        : basetype(funcptr, object)
    {
    }

    // A function that takes the object as its first parameter, given as anything convertible to
    // one (a lambda without captures, a generic one included); the object's type decides which.
    template <typename T, class FunctionClass>
    requires(!std::is_pointer_v<std::decay_t<T>> &&
             std::is_convertible_v<T, ReturnType (*)(FunctionClass &, Params...)>)
        delegate(T &&function, FunctionClass *object)
        : basetype(static_cast<ReturnType (*)(FunctionClass &, Params...)>(function), object)
    {
    }

    // A function object, plain function pointers included.
    template <typename T>
    requires is_functoid_v<T> delegate(T &&functoid)
        : m_functoid(std::in_place_type<std::decay_t<T>>, std::forward<T>(functoid)),
          m_set_functoid(&set_functoid<std::decay_t<T>>)
    {
        m_set_functoid(*this);
    }

    delegate &operator=(const delegate &src)
    {
        if (&src != this)
            *this = delegate(src);
        return *this;
    }

    delegate &operator=(delegate &&src) noexcept
    {
        if (&src != this)
        {
            m_functoid = std::move(src.m_functoid);
            m_set_functoid = src.m_set_functoid;
            if (m_functoid.has_value())
                m_set_functoid(*this);
            else
                basetype::operator=(src);
            src.reset();
        }
        return *this;
    }

    delegate &operator=(std::nullptr_t) noexcept
    {
        reset();
        return *this;
    }

    bool isnull() const noexcept { return basetype::isnull() && !m_functoid.has_value(); }

    void reset() noexcept
    {
        basetype::operator=(basetype());
        m_functoid.reset();
        m_set_functoid = nullptr;
    }

private:
    template <typename T> static ReturnType functoid_call(util::detail::delegate_generic_class *object, Params... args)
    {
        T &functoid = *reinterpret_cast<T *>(object);
        if constexpr (std::is_void_v<ReturnType>)
            std::invoke(functoid, std::forward<Params>(args)...);
        else
            return std::invoke(functoid, std::forward<Params>(args)...);
    }

    template <typename T> static void set_functoid(delegate &target) noexcept
    {
        T *const functoid = std::any_cast<T>(&target.m_functoid);
        target.bind_static(&functoid_call<T>, reinterpret_cast<util::detail::delegate_generic_class *>(functoid));
    }

    std::any m_functoid;                      // owned function object, if bound to one
    functoid_setter m_set_functoid = nullptr; // binds a delegate to the function object it holds
};

#endif
