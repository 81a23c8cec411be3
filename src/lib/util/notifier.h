// Notifiers: a list of delegates all called when something changes, and the subscriptions
// that keep them there.
#ifndef ZELK_LIB_UTIL_NOTIFIER_H
#define ZELK_LIB_UTIL_NOTIFIER_H

#include "delegate.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace util
{

// A subscriber's hold on its slot: resetting or destroying it unsubscribes. It stays safe to
// use after the notifier is gone, and then does nothing.
class notifier_subscription
{
public:
    notifier_subscription() noexcept = default;
    notifier_subscription(const notifier_subscription &) = delete;
    notifier_subscription &operator=(const notifier_subscription &) = delete;

    notifier_subscription(notifier_subscription &&src) noexcept
        : m_token(std::move(src.m_token)), m_live(std::exchange(src.m_live, nullptr)), m_index(src.m_index)
    {
    }

    notifier_subscription &operator=(notifier_subscription &&src) noexcept
    {
        if (&src != this)
        {
            reset();
            m_token = std::move(src.m_token);
            m_live = std::exchange(src.m_live, nullptr);
            m_index = src.m_index;
        }
        return *this;
    }

    ~notifier_subscription() { unsubscribe(); }

    void reset() noexcept
    {
        unsubscribe();
        m_token.reset();
        m_live = nullptr;
        m_index = 0;
    }

    // True while subscribed to a notifier that still exists.
    explicit operator bool() const noexcept { return m_live && !m_token.expired(); }

private:
    template <typename... Args> friend class notifier;

    notifier_subscription(std::weak_ptr<void> token, std::vector<bool> &live, std::size_t index) noexcept
        : m_token(std::move(token)), m_live(&live), m_index(index)
    {
    }

    void unsubscribe() noexcept
    {
        if (m_live && !m_token.expired())
            (*m_live)[m_index] = false;
    }

    std::weak_ptr<void> m_token;         // expires with the notifier
    std::vector<bool> *m_live = nullptr; // the notifier's live flags; null when empty
    std::size_t m_index = 0;
};

template <typename... Args> class notifier
{
public:
    using delegate_type = delegate<void(Args...)>;

    notifier() = default;
    notifier(const notifier &) = delete;
    notifier &operator=(const notifier &) = delete;

    // Subscriptions left behind must see the notifier gone before its slots go.
    ~notifier() { m_token.reset(); }

    // Reuses the first free slot, except while a notification runs: the free slot may belong
    // to the very delegate that is running, so then the new one always goes at the end.
    [[nodiscard]] notifier_subscription subscribe(delegate_type callback)
    {
        if (!m_notifying)
        {
            for (std::size_t slot = 0; slot < m_live.size(); ++slot)
            {
                if (!m_live[slot])
                {
                    m_delegates[slot] = std::move(callback);
                    m_live[slot] = true;
                    return notifier_subscription(m_token, m_live, slot);
                }
            }
        }

        m_live.push_back(true);
        try
        {
            // A deque never moves its elements when it grows, so a running delegate stays put.
            m_delegates.push_back(std::move(callback));
        }
        catch (...)
        {
            m_live.pop_back();
            throw;
        }
        return notifier_subscription(m_token, m_live, m_live.size() - 1);
    }

    // True until the first subscription: a notification would call nothing.
    bool empty() const noexcept { return m_delegates.empty(); }

    // Calls every live delegate in slot order, including those subscribed meanwhile.
    void operator()(Args... args)
    {
        notification_scope const scope(m_notifying);
        for (std::size_t slot = 0; slot < m_live.size(); ++slot)
        {
            if (m_live[slot])
                m_delegates[slot](args...);
        }
    }

private:
    class notification_scope
    {
    public:
        explicit notification_scope(unsigned &depth) noexcept : m_depth(depth) { ++m_depth; }
        ~notification_scope() { --m_depth; }
        notification_scope(const notification_scope &) = delete;
        notification_scope &operator=(const notification_scope &) = delete;

    private:
        unsigned &m_depth;
    };

    std::shared_ptr<void> m_token = std::make_shared<char>(0); // expires when the notifier goes
    std::vector<bool> m_live;                                  // one per slot
    std::deque<delegate_type> m_delegates;                     // one per slot
    unsigned m_notifying = 0;                                  // depth of running notifications
};

} // namespace util

#endif
