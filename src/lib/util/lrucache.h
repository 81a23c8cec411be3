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

template <typename Key, typename Value, typename Compare = std::less<Key>> class lru_cache_map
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
        make_room();
        m_entries.emplace_back(key, Value());
        auto const last = std::prev(m_entries.end());
        m_index.emplace(key, last);
        return last->second;
    }

    using value_type = std::pair<Key, Value>;
    using iterator = typename std::list<value_type>::iterator;
    using const_iterator = typename std::list<value_type>::const_iterator;

    // The entry of the key made the most recently used, or end() when it is absent.
    iterator find(Key const &key)
    {
        auto const found = m_index.find(key);
        if (found == m_index.end())
            return m_entries.end();
        m_entries.splice(m_entries.end(), m_entries, found->second);
        return found->second;
    }

    // Adds the entry unless its key is held; a held entry is made the most recently used and keeps
    // its value (the offered one is left untouched).
    std::pair<iterator, bool> insert(value_type &&entry)
    {
        auto const found = m_index.find(entry.first);
        if (found != m_index.end())
        {
            m_entries.splice(m_entries.end(), m_entries, found->second);
            return {found->second, false};
        }
        make_room();
        m_entries.push_back(std::move(entry));
        auto const last = std::prev(m_entries.end());
        m_index.emplace(last->first, last);
        return {last, true};
    }

    // Walks the entries, least recently used first, without counting as uses.
    iterator begin() noexcept { return m_entries.begin(); }
    iterator end() noexcept { return m_entries.end(); }
    const_iterator begin() const noexcept { return m_entries.begin(); }
    const_iterator end() const noexcept { return m_entries.end(); }

    // Whether the key is held, without counting as a use.
    bool contains(Key const &key) const { return m_index.count(key) != 0; }

    void clear() noexcept
    {
        m_index.clear();
        m_entries.clear();
    }

private:
    using entry_list = std::list<value_type>;

    // Destroys the least recently used entries, one at a time, until one more fits.
    void make_room()
    {
        while (!m_entries.empty() && m_entries.size() >= m_capacity)
        {
            m_index.erase(m_entries.front().first);
            m_entries.pop_front();
        }
    }

    std::size_t m_capacity;
    entry_list m_entries; // least recently used first
    std::map<Key, typename entry_list::iterator, Compare> m_index;
};

} // namespace util

#endif
