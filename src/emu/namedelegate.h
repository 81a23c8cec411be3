// A delegate that carries the name of its function, for messages. Apart from the device
// delegates so that the save registry, which every device includes, can use it.
#ifndef ZELK_EMU_NAMEDELEGATE_H
#define ZELK_EMU_NAMEDELEGATE_H

#include "lib/util/delegate.h"

#include <cstddef>
#include <type_traits>
#include <utility>

namespace emu
{

template <typename Signature> class named_delegate;

// A delegate with the name of its function, for messages.
template <typename ReturnType, typename... Params>
class named_delegate<ReturnType(Params...)> : public delegate<ReturnType(Params...), delegate_late_bind>
{
    using basetype = delegate<ReturnType(Params...), delegate_late_bind>;

    template <typename T>
    static constexpr bool is_functoid_v =
        std::conjunction_v<std::negation<std::is_base_of<basetype, std::remove_cvref_t<T>>>,
                           std::is_constructible<basetype, T &&>>;

public:
    named_delegate() noexcept = default;
    named_delegate(named_delegate const &) = default;
    named_delegate(named_delegate &&) noexcept = default;
    named_delegate &operator=(named_delegate const &) = default;
    named_delegate &operator=(named_delegate &&) noexcept = default;

    // Copies, then binds the copy to another object.
    named_delegate(named_delegate const &src, delegate_late_bind &object) : basetype(src, object), m_name(src.m_name) {}

    // A member function; the object may be null, to be supplied by a late bind.
    template <class FunctionClass>
    named_delegate(ReturnType (FunctionClass::*funcptr)(Params...), char const *name,
                   std::type_identity_t<FunctionClass> *object) noexcept
        : basetype(funcptr, object), m_name(name)
    {
    }

    template <class FunctionClass>
    named_delegate(ReturnType (FunctionClass::*funcptr)(Params...) const, char const *name,
                   std::type_identity_t<FunctionClass> const *object) noexcept
        : basetype(funcptr, object), m_name(name)
    {
    }

    // A static function that takes the object as its first parameter.
    template <class FunctionClass>
    named_delegate(ReturnType (*funcptr)(FunctionClass &, Params...), char const *name,
                   std::type_identity_t<FunctionClass> *object) noexcept
        : basetype(funcptr, object), m_name(name)
    {
    }

    // A function object, owned by the delegate.
    template <typename T>
    requires is_functoid_v<T> named_delegate(T &&functoid, char const *name)
        : basetype(std::forward<T>(functoid)), m_name(name)
    {
    }

    named_delegate &operator=(std::nullptr_t) noexcept
    {
        reset();
        return *this;
    }

    char const *name() const noexcept { return m_name; }

    void reset() noexcept
    {
        basetype::reset();
        m_name = nullptr;
    }

private:
    char const *m_name = nullptr;
};

} // namespace emu

#endif
