// Delegates that carry the name of their function and find their device by tag.
//
// A device delegate is made while the machine is configured, before its target device
// exists: it names a function, a base device and a tag relative to that base. resolve(), once
// the tree is complete, finds the device and binds the delegate to it.
#ifndef ZELK_EMU_DEVDELEGATE_H
#define ZELK_EMU_DEVDELEGATE_H

#include "lib/util/delegate.h"
#include "device.h"
#include "namedelegate.h"

#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

namespace emu
{

namespace detail
{

// Where a device delegate's target is: a tag relative to a base device.
class device_delegate_helper
{
public:
    // The target's tag relative to the base; null when the target is the base itself.
    char const *finder_tag() const noexcept { return m_tag; }
    std::pair<device_t &, char const *> finder_target() const noexcept { return {m_base.get(), m_tag}; }

    // The device itself is the target.
    void set_tag(device_t &object) noexcept
    {
        m_base = object;
        m_tag = nullptr;
    }

    void set_tag(device_t &base, char const *tag) noexcept
    {
        m_base = base;
        m_tag = tag;
    }

    // A tag given while a device is being configured is relative to that device.
    void set_tag(char const *tag) noexcept;

    // The target device; emu_fatalerror when the tag names none.
    device_t &bound_object() const;

protected:
    device_delegate_helper(device_t &base, char const *tag) noexcept : m_base(base), m_tag(tag) {}

private:
    std::reference_wrapper<device_t> m_base;
    char const *m_tag;
};

} // namespace detail

template <typename Signature> class device_delegate;

template <typename ReturnType, typename... Params>
class device_delegate<ReturnType(Params...)> : public named_delegate<ReturnType(Params...)>,
                                               public detail::device_delegate_helper
{
    using basetype = named_delegate<ReturnType(Params...)>;

    template <typename T>
    static constexpr bool is_functoid_v =
        std::conjunction_v<std::negation<std::is_base_of<basetype, std::remove_cvref_t<T>>>,
                           std::is_constructible<basetype, T &&, char const *>>;

public:
    // Nothing bound yet; a tag given later is relative to the base.
    explicit device_delegate(device_t &base) noexcept : device_delegate_helper(base, nullptr) {}

    device_delegate(device_delegate const &) = default;
    device_delegate(device_delegate &&) noexcept = default;
    device_delegate &operator=(device_delegate const &) = default;
    device_delegate &operator=(device_delegate &&) noexcept = default;

    // A member function of the device that the tag names relative to the base (null or
    // empty: the base itself).
    template <class D>
    device_delegate(device_t &base, char const *tag, ReturnType (D::*funcptr)(Params...), char const *name) noexcept
        : basetype(funcptr, name, static_cast<D *>(nullptr)), device_delegate_helper(base, tag)
    {
    }

    template <class D>
    device_delegate(device_t &base, char const *tag, ReturnType (D::*funcptr)(Params...) const,
                    char const *name) noexcept
        : basetype(funcptr, name, static_cast<D const *>(nullptr)), device_delegate_helper(base, tag)
    {
    }

    // A static function that takes the device as its first parameter.
    template <class D>
    device_delegate(device_t &base, char const *tag, ReturnType (*funcptr)(D &, Params...), char const *name) noexcept
        : basetype(funcptr, name, static_cast<D *>(nullptr)), device_delegate_helper(base, tag)
    {
    }

    // A function object needs no device; the base only anchors later tags.
    template <typename T>
    requires is_functoid_v<T> device_delegate(device_t &base, T &&functoid, char const *name)
        : basetype(std::forward<T>(functoid), name), device_delegate_helper(base, nullptr)
    {
    }

    device_delegate &operator=(std::nullptr_t) noexcept
    {
        basetype::operator=(nullptr);
        return *this;
    }

    // Binds to the target device. An empty delegate, one already bound to an object and one
    // holding a function object are left as they are, without any lookup. The device is
    // looked up before the late bind, so a bad tag fails even with nothing to bind.
    void resolve()
    {
        if (!this->isnull() && !this->has_object())
            this->late_bind(bound_object());
    }
};

} // namespace emu

#endif
