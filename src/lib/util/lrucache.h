// A bounded map that forgets the entry used least recently when it is full.
#ifndef ZELK_LIB_UTIL_LRUCACHE_H
#define ZELK_LIB_UTIL_LRUCACHE_H

#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <utility>

namespace util
{

template <typename Key, typename Value, typename Compare = std::less<Key>>
class lru_cache_map
{
public:
    explicit lru_cache_map(std::size_t capacity) : m_capacity(capacity) {}

    lru_cache_map(lru_cache_map const &) = delete;
    lru_cache_map &operator=(lru_cache_map const &) = delete;

    std::size_t capacity() const noexcept { return m_capacity; }
    std::size_t size() const noexcept { return m_entries.size(); }
    bool empty() const noexcept { return m_entries.empty(); }

    // The value of the key, made the most recently used; a new key gets an empty value, first
    // making room by destroying the values used least recently.
    Value &operator[](Key const &key)
    {
        auto const found = m_index.find(key);
        if (found != m_index.end())
        {
            m_entries.splice(m_entries.end(), m_entries, found->second);
            return found->second->second;
        }
        while (!m_entries.empty() && m_entries.size() >= m_capacity)
        {
            m_index.erase(m_entries.front().first);
            m_entries.pop_front();
        }
        m_entries.emplace_back(key, Value());
        auto const last = std::prev(m_entries.end());
        m_index.emplace(key, last);
        return last->second;
    }

    // Whether the key is held, without counting as a use.
    bool contains(Key const &key) const { return m_index.count(key) != 0; }

    void clear() noexcept
    {
        m_index.clear();
        m_entries.clear();
    }

private:
    using entry_list = std::list<std::pair<Key, Value>>;

    std::size_t m_capacity;
    entry_list m_entries; // least recently used first
    std::map<Key, typename entry_list::iterator, Compare> m_index;
};

} // namespace util

#endif
