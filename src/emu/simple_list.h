// An intrusive singly linked list with head, tail and count, threaded through each item's
// m_next. It owns its items: remove() and reset() delete them. Records move between lists by
// detaching or splicing, never by copying.
#ifndef ZELK_EMU_SIMPLE_LIST_H
#define ZELK_EMU_SIMPLE_LIST_H

template <class T> class simple_list
{
public:
    simple_list() noexcept = default;
    ~simple_list() { reset(); }
    simple_list(simple_list const &) = delete;
    simple_list &operator=(simple_list const &) = delete;

    T *first() const noexcept { return m_head; }
    T *last() const noexcept { return m_tail; }
    int count() const noexcept { return m_count; }
    bool empty() const noexcept { return m_count == 0; }

    T &append(T &object) noexcept
    {
        object.m_next = nullptr;
        if (m_tail)
            m_tail->m_next = &object;
        else
            m_head = &object;
        m_tail = &object;
        ++m_count;
        return object;
    }

    // After prev, or at the head when prev is null.
    T &insert_after(T &object, T *prev) noexcept
    {
        if (!prev)
        {
            object.m_next = m_head;
            m_head = &object;
        }
        else
        {
            object.m_next = prev->m_next;
            prev->m_next = &object;
        }
        if (m_tail == prev)
            m_tail = &object;
        ++m_count;
        return object;
    }

    // Unlinks the item that follows prev (the head when prev is null), without a search.
    T *detach_after(T *prev) noexcept
    {
        T *const object = prev ? prev->m_next : m_head;
        if (!object)
            return nullptr;
        (prev ? prev->m_next : m_head) = object->m_next;
        if (m_tail == object)
            m_tail = prev;
        object->m_next = nullptr;
        --m_count;
        return object;
    }

    T *detach_head() noexcept { return detach_after(nullptr); }

    // Moves every item of other to the tail of this list in constant time, keeping their order.
    void splice_all(simple_list &other) noexcept
    {
        if (!other.m_head)
            return;
        if (m_tail)
            m_tail->m_next = other.m_head;
        else
            m_head = other.m_head;
        m_tail = other.m_tail;
        m_count += other.m_count;
        other.m_head = other.m_tail = nullptr;
        other.m_count = 0;
    }

    // Searches from the head; false when the item is not in the list.
    bool remove(T &object) noexcept
    {
        T *prev = nullptr;
        for (T *cur = m_head; cur; prev = cur, cur = cur->m_next)
            if (cur == &object)
            {
                delete detach_after(prev);
                return true;
            }
        return false;
    }

    void reset() noexcept
    {
        while (T *object = detach_head())
            delete object;
    }

private:
    T *m_head = nullptr;
    T *m_tail = nullptr;
    int m_count = 0;
};

#endif
