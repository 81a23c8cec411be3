// Passthrough handlers and taps: handlers that sit in front of whatever serves a slot, see
// every access on its way and pass it on. Taps are placed and removed in groups.
#ifndef ZELK_EMU_MEMORY_EMUMEM_TAP_H
#define ZELK_EMU_MEMORY_EMUMEM_TAP_H

#include "emumem_handler.h"
#include "emu/emucore.h"
#include "emumem_installer.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>

namespace emu::detail
{

// One group of taps, owned by its space for the space's whole life; it knows every placed tap
// made for it that is still alive.
class memory_passthrough_handler_impl
{
public:
    explicit memory_passthrough_handler_impl(address_space &space) : m_space(space)
    {
        m_handlers.max_load_factor(1.0f);
    }

    memory_passthrough_handler_impl(memory_passthrough_handler_impl const &) = delete;
    memory_passthrough_handler_impl &operator=(memory_passthrough_handler_impl const &) = delete;

    address_space &space() const noexcept { return m_space; }
    std::unordered_set<handler_entry *> const &handlers() const noexcept { return m_handlers; }

    void add_handler(handler_entry *handler) { m_handlers.insert(handler); }
    // Widens the addresses the group's taps were placed on to take in [start, end].
    void cover(offs_t start, offs_t end) noexcept
    {
        m_start = std::min(m_start, start);
        m_end = std::max(m_end, end);
    }
    void remove_handler(handler_entry *handler) noexcept { m_handlers.erase(handler); }
    // Takes every placed tap of the group out of the space's trees.
    void remove();

private:
    address_space &m_space;
    std::unordered_set<handler_entry *> m_handlers;
    // Empty while start > end.
    offs_t m_start = ~offs_t(0);
    offs_t m_end = 0;
};

} // namespace emu::detail

// What tap installers hand back: a weak handle on the group, valid while its space lives.
class memory_passthrough_handler
{
public:
    memory_passthrough_handler() noexcept = default;
    explicit memory_passthrough_handler(std::shared_ptr<emu::detail::memory_passthrough_handler_impl> const &impl)
        : m_impl(impl)
    {
    }

    // Nothing happens on a default handle, and repeating it finds nothing left.
    void remove();

    std::weak_ptr<emu::detail::memory_passthrough_handler_impl> m_impl;
};

namespace emu::detail
{

// Unlinks from a passthrough's chain the taps of the set that follow it. One group may have
// several taps stacked there, and a tap in front of a view has the view's own taps behind it:
// every one of them must go.
template <typename Passthrough, typename Base>
void detach_stacked(Base *&next, std::unordered_set<handler_entry *> const &handlers, offs_t start, offs_t end)
{
    for (;;)
    {
        if (next->is_view())
        {
            next->detach(handlers, start, end);
            return;
        }
        if (!next->is_passthrough())
            return;
        auto *const tap = static_cast<Passthrough *>(next);
        if (!handlers.contains(tap))
        {
            tap->detach(handlers, start, end);
            return;
        }
        Base *const after = tap->get_subhandler();
        after->ref();
        next = after;
        tap->unref();
    }
}

} // namespace emu::detail

template <int Width, int AddrShift> class handler_entry_read_passthrough : public handler_entry_read<Width, AddrShift>
{
public:
    using base = handler_entry_read<Width, AddrShift>;
    using uX = typename base::uX;

    // A pattern: never placed, not in the group.
    handler_entry_read_passthrough(address_space *space, emu::detail::memory_passthrough_handler_impl &mph) noexcept
        : base(space, handler_entry::HANDLER_FLAG_PASSTHROUGH), m_mph(mph), m_next(nullptr)
    {
    }
    // Placed in front of next, on which it holds a reference while it lives.
    handler_entry_read_passthrough(address_space *space, emu::detail::memory_passthrough_handler_impl &mph, base *next)
        : base(space, handler_entry::HANDLER_FLAG_PASSTHROUGH), m_mph(mph), m_next(next)
    {
        mph.add_handler(this);
        next->ref();
    }
    ~handler_entry_read_passthrough() override
    {
        if (m_next)
        {
            m_mph.remove_handler(this);
            m_next->unref();
        }
    }

    // A copy of this passthrough placed in front of next, with one reference.
    virtual handler_entry_read_passthrough *instantiate(base *next) const = 0;
    // A placed passthrough holds its next handler.
    void enumerate_references(handler_entry::reflist &refs) const override
    {
        if (m_next)
            refs.add(m_next);
    }
    base *get_subhandler() const noexcept { return m_next; }
    emu::detail::memory_passthrough_handler_impl &mph() const noexcept { return m_mph; }

    void detach(std::unordered_set<handler_entry *> const &handlers, offs_t start, offs_t end) override
    {
        emu::detail::detach_stacked<handler_entry_read_passthrough>(m_next, handlers, start, end);
    }

protected:
    emu::detail::memory_passthrough_handler_impl &m_mph;
    base *m_next;
};

template <int Width, int AddrShift> class handler_entry_write_passthrough : public handler_entry_write<Width, AddrShift>
{
public:
    using base = handler_entry_write<Width, AddrShift>;
    using uX = typename base::uX;

    handler_entry_write_passthrough(address_space *space, emu::detail::memory_passthrough_handler_impl &mph) noexcept
        : base(space, handler_entry::HANDLER_FLAG_PASSTHROUGH), m_mph(mph), m_next(nullptr)
    {
    }
    handler_entry_write_passthrough(address_space *space, emu::detail::memory_passthrough_handler_impl &mph, base *next)
        : base(space, handler_entry::HANDLER_FLAG_PASSTHROUGH), m_mph(mph), m_next(next)
    {
        mph.add_handler(this);
        next->ref();
    }
    ~handler_entry_write_passthrough() override
    {
        if (m_next)
        {
            m_mph.remove_handler(this);
            m_next->unref();
        }
    }

    virtual handler_entry_write_passthrough *instantiate(base *next) const = 0;
    // A placed passthrough holds its next handler.
    void enumerate_references(handler_entry::reflist &refs) const override
    {
        if (m_next)
            refs.add(m_next);
    }
    base *get_subhandler() const noexcept { return m_next; }
    emu::detail::memory_passthrough_handler_impl &mph() const noexcept { return m_mph; }

    void detach(std::unordered_set<handler_entry *> const &handlers, offs_t start, offs_t end) override
    {
        emu::detail::detach_stacked<handler_entry_write_passthrough>(m_next, handlers, start, end);
    }

protected:
    emu::detail::memory_passthrough_handler_impl &m_mph;
    base *m_next;
};

// For the access paths of taps: g++ guesses that the next handler of a tap is another tap and
// unrolls tap after tap, with a test for each, into every tap's access path.
#if defined(__GNUC__) && !defined(__clang__)
#define ZELK_TAP_ACCESS [[gnu::optimize("no-devirtualize-speculatively")]]
#else
#define ZELK_TAP_ACCESS
#endif

namespace emu::detail
{
// Keeps a handler alive over one access, however the access ends: a callback that removes its
// own group, or one that throws, still leaves the counts exact.
class handler_access_hold
{
public:
    explicit handler_access_hold(handler_entry const &handler) noexcept : m_handler(handler) { m_handler.ref(); }
    ~handler_access_hold() { m_handler.unref(); }
    handler_access_hold(handler_access_hold const &) = delete;
    handler_access_hold &operator=(handler_access_hold const &) = delete;

private:
    handler_entry const &m_handler;
};
} // namespace emu::detail

template <int Width, int AddrShift>
class handler_entry_read_tap : public handler_entry_read_passthrough<Width, AddrShift>
{
public:
    using pbase = handler_entry_read_passthrough<Width, AddrShift>;
    using base = typename pbase::base;
    using uX = typename base::uX;

    handler_entry_read_tap(address_space *space, emu::detail::memory_passthrough_handler_impl &mph, std::string name,
                           memory_tap<uX> tap)
        : pbase(space, mph), m_name(std::move(name)), m_tap(std::move(tap))
    {
    }
    handler_entry_read_tap(address_space *space, emu::detail::memory_passthrough_handler_impl &mph, base *next,
                           std::string name, memory_tap<uX> tap)
        : pbase(space, mph, next), m_name(std::move(name)), m_tap(std::move(tap))
    {
    }

    std::string name() const override
    {
        return "(" + m_name + ") " + (this->m_next ? this->m_next->name() : std::string());
    }

    ZELK_TAP_ACCESS uX read(offs_t offset, uX mem_mask) const override
    {
        emu::detail::handler_access_hold const hold(*this);
        uX data = this->m_next->read(offset, mem_mask);
        m_tap(offset, data, mem_mask);
        return data;
    }
    ZELK_TAP_ACCESS std::pair<uX, u16> read_flags(offs_t offset, uX mem_mask) const override
    {
        emu::detail::handler_access_hold const hold(*this);
        auto result = this->m_next->read_flags(offset, mem_mask);
        m_tap(offset, result.first, mem_mask);
        return result;
    }
    u16 lookup_flags(offs_t offset, uX mem_mask) const override { return this->m_next->lookup_flags(offset, mem_mask); }

    pbase *instantiate(base *next) const override
    {
        return new handler_entry_read_tap(this->m_space, this->m_mph, next, m_name, m_tap);
    }

private:
    std::string m_name;
    memory_tap<uX> m_tap;
};

template <int Width, int AddrShift>
class handler_entry_write_tap : public handler_entry_write_passthrough<Width, AddrShift>
{
public:
    using pbase = handler_entry_write_passthrough<Width, AddrShift>;
    using base = typename pbase::base;
    using uX = typename base::uX;

    handler_entry_write_tap(address_space *space, emu::detail::memory_passthrough_handler_impl &mph, std::string name,
                            memory_tap<uX> tap)
        : pbase(space, mph), m_name(std::move(name)), m_tap(std::move(tap))
    {
    }
    handler_entry_write_tap(address_space *space, emu::detail::memory_passthrough_handler_impl &mph, base *next,
                            std::string name, memory_tap<uX> tap)
        : pbase(space, mph, next), m_name(std::move(name)), m_tap(std::move(tap))
    {
    }

    std::string name() const override
    {
        return "(" + m_name + ") " + (this->m_next ? this->m_next->name() : std::string());
    }

    ZELK_TAP_ACCESS void write(offs_t offset, uX data, uX mem_mask) const override
    {
        emu::detail::handler_access_hold const hold(*this);
        m_tap(offset, data, mem_mask);
        this->m_next->write(offset, data, mem_mask);
    }
    ZELK_TAP_ACCESS u16 write_flags(offs_t offset, uX data, uX mem_mask) const override
    {
        emu::detail::handler_access_hold const hold(*this);
        m_tap(offset, data, mem_mask);
        return this->m_next->write_flags(offset, data, mem_mask);
    }
    u16 lookup_flags(offs_t offset, uX mem_mask) const override { return this->m_next->lookup_flags(offset, mem_mask); }

    pbase *instantiate(base *next) const override
    {
        return new handler_entry_write_tap(this->m_space, this->m_mph, next, m_name, m_tap);
    }

private:
    std::string m_name;
    memory_tap<uX> m_tap;
};

namespace emu::detail
{
// Refused at install: an empty callback could only fail at the first access.
template <typename T>
void refuse_empty_tap(memory_tap<T> const &tap, char const *function, char const *side, offs_t addrstart,
                      offs_t addrend, offs_t addrmirror)
{
    if (!tap)
        throw emu_fatalerror("%s: In range %x-%x mirror %x, the %s tap callback is empty.\n", function, addrstart,
                             addrend, addrmirror, side);
}
} // namespace emu::detail

#endif
