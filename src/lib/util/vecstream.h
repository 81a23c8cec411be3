// Standard streams over a growable std::vector: build text or bytes in memory and take the
// vector at the end, or read from a vector someone else filled.
#ifndef ZELK_LIB_UTIL_VECSTREAM_H
#define ZELK_LIB_UTIL_VECSTREAM_H

#include <algorithm>
#include <climits>
#include <cstddef>
#include <ios>
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

namespace util
{

// The put area always spans the whole allocation (the spare room zero-filled), so characters
// go straight into the vector and overflow() runs only when it is full. The data end records
// the furthest point ever written; vec() trims the vector back to it.
template <typename CharT, typename Traits = std::char_traits<CharT>, typename Allocator = std::allocator<CharT>>
class basic_vectorbuf : public std::basic_streambuf<CharT, Traits>
{
public:
    using char_type = CharT;
    using traits_type = Traits;
    using int_type = typename Traits::int_type;
    using pos_type = typename Traits::pos_type;
    using off_type = typename Traits::off_type;
    using allocator_type = Allocator;
    using vector_type = std::vector<CharT, Allocator>;
    using size_type = typename vector_type::size_type;

    // No setup() here: the pointers and the data end start out null, so the first character
    // written lands in overflow(), which makes the first allocation.
    explicit basic_vectorbuf(std::ios_base::openmode mode = std::ios_base::in | std::ios_base::out) : m_mode(mode) {}

    explicit basic_vectorbuf(vector_type const &content,
                             std::ios_base::openmode mode = std::ios_base::in | std::ios_base::out)
        : m_mode(mode), m_storage(content)
    {
        setup();
    }

    explicit basic_vectorbuf(vector_type &&content,
                             std::ios_base::openmode mode = std::ios_base::in | std::ios_base::out)
        : m_mode(mode), m_storage(std::move(content))
    {
        // Leaves the caller's vector empty, however the move was carried out.
        content.clear();
        setup();
    }

    // A copied buffer's stream pointers would still point into the source's vector, so copying is
    // deleted; swap() exchanges state instead.
    basic_vectorbuf(basic_vectorbuf const &) = delete;
    basic_vectorbuf &operator=(basic_vectorbuf const &) = delete;

    // Everything up to the furthest point ever written (or the initial content's end).
    vector_type const &vec() const
    {
        // Without out the vector was never padded, so it can be returned as it is.
        if (m_mode & std::ios_base::out)
        {
            // Trimming moves the end of the put area, which is not mutable, hence the cast. The
            // caller gets a reference to the live vector: the next write that overflows pads it
            // with zeros again, so use or copy the result before writing more.
            auto *const self = const_cast<basic_vectorbuf *>(this);
            self->raise_data_end();
            size_type const end = data_end_offset();
            // With 5 characters written into an allocation of 8, the vector has size 8 and end is
            // 5. It shrinks to 5 and the put area shrinks with it, so a write at offset 5 goes
            // through overflow(), which opens up the remaining room again.
            if (m_storage.size() > end)
            {
                off_type const put = self->pptr() - self->pbase();
                m_storage.resize(end); // shrinking keeps the allocation, so no pointer moves
                self->set_put_area(put);
            }
        }
        return m_storage;
    }

    void vec(vector_type const &content)
    {
        // Passing back the reference that vec() returned changes nothing, not even the positions.
        if (&content == &m_storage)
            return;
        m_storage = content;
        setup();
    }

    void vec(vector_type &&content)
    {
        if (&content == &m_storage)
            return;
        // Holds the old allocation until return, by which time setup() has pointed the stream away
        // from it.
        vector_type old(std::move(m_storage));
        m_storage = std::move(content);
        content.clear();
        setup();
    }

    // Grows the allocation without changing data or positions.
    void reserve(size_type size)
    {
        // A buffer without out is left alone, since padding it would make vec() return the spare
        // zeros as data.
        if (!(m_mode & std::ios_base::out) || m_storage.capacity() >= size)
            return;
        // Reallocation invalidates the pointers, so positions are carried across as offsets.
        off_type const get = this->gptr() - this->eback();
        off_type const put = this->pptr() - this->pbase();
        off_type const end = data_end_offset();
        m_storage.reserve(size);
        // setup() rewinds both positions and takes the already padded size for the data length.
        // With 5 characters in a vector padded to 8 it would put the data end at 8, so the lines
        // below restore the put position, the data end and the get area from the saved offsets.
        setup();
        set_put_area(put);
        m_data_end = m_storage.data() + end;
        if (m_mode & std::ios_base::in)
            this->setg(m_storage.data(), m_storage.data() + get, m_data_end);
    }

    void swap(basic_vectorbuf &other)
    {
        std::basic_streambuf<CharT, Traits>::swap(other);
        std::swap(m_mode, other.m_mode);
        m_storage.swap(other.m_storage); // the elements stay where they are, so every pointer stays valid
        std::swap(m_data_end, other.m_data_end);
    }

protected:
    // Moves one position, or both together, and returns the new offset from the start. Every check
    // comes before the pointers are moved, so a refused seek returns -1 and leaves both positions
    // where they were.
    pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                     std::ios_base::openmode which = std::ios_base::in | std::ios_base::out) override
    {
        pos_type const refused(off_type(-1));
        bool const want_in = which & std::ios_base::in;
        bool const want_out = which & std::ios_base::out;
        bool const have_in = m_mode & std::ios_base::in;
        bool const have_out = m_mode & std::ios_base::out;
        if (!want_in && !want_out)
            return refused;
        if (want_in && want_out)
        {
            // The get and put positions can differ, so "current" is ambiguous for both at once; a
            // joint seek works from the beginning or the end, and needs both modes open.
            if (dir == std::ios_base::cur || !have_in || !have_out)
                return refused;
        }
        else if ((want_in && !have_in) || (want_out && !have_out))
        {
            return refused;
        }

        off_type end;
        if (have_out)
        {
            // Must come before the put position moves: after writing 5 characters, seeking back to
            // 2 would otherwise lose track of the 3 beyond it. The vector's size cannot serve as
            // the end here because it includes the padding.
            raise_data_end();
            raise_get_end();
            end = data_end_offset();
        }
        else
        {
            end = off_type(m_storage.size());
        }

        off_type target;
        if (dir == std::ios_base::beg)
            target = off;
        else if (dir == std::ios_base::end)
        {
            // An offset near the limit of off_type is refused rather than wrapped round to a
            // plausible position.
            if (__builtin_add_overflow(end, off, &target))
                return refused;
        }
        else if (dir == std::ios_base::cur)
        {
            off_type const here =
                want_in ? off_type(this->gptr() - this->eback()) : off_type(this->pptr() - this->pbase());
            if (__builtin_add_overflow(here, off, &target))
                return refused;
        }
        else
            return refused;

        if (target < 0)
            return refused;
        // In append mode the put position stays at the data end. A seek to exactly there still
        // succeeds, which is what lets tellp() work.
        if ((m_mode & std::ios_base::app) && want_out && target != end)
            return refused;

        if (want_out)
        {
            // The limit is the end of the put area, not of the data. With 5 characters in a put
            // area of 8, seeking to 7 is accepted and 9 is refused.
            if (target > off_type(this->epptr() - this->pbase()))
                return refused;
            set_put_area(target);
            // The target counts as reached even if nothing is written there: in the example above
            // the data now has 7 characters, the last two being zeros from the padding.
            raise_data_end();
            if (have_in)
            {
                // The data end was raised just above, so the get position cannot pass it.
                if (want_in)
                    this->setg(this->eback(), this->eback() + target, m_data_end);
                else
                    raise_get_end();
            }
        }
        else
        {
            // Reading stops at the data end; the padding beyond it is out of reach.
            if (target > end)
                return refused;
            this->setg(this->eback(), this->eback() + target, this->egptr());
        }
        return pos_type(target);
    }

    pos_type seekpos(pos_type pos, std::ios_base::openmode which = std::ios_base::in | std::ios_base::out) override
    {
        // An invalid position of -1 becomes a negative target, which seekoff() refuses.
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }

    // Runs when the get area is used up. Writes move the put pointer without touching the get
    // area, so newly written characters become readable here. The get pointer stays put, as the
    // streambuf protocol asks.
    int_type underflow() override
    {
        if (!this->gptr())
            return Traits::eof();
        if (m_mode & std::ios_base::out)
        {
            raise_data_end();
            raise_get_end();
        }
        if (this->gptr() < this->egptr())
            return Traits::to_int_type(*this->gptr());
        return Traits::eof();
    }

    int_type pbackfail(int_type c = Traits::eof()) override
    {
        // Also true when there is no get area, as both pointers are then null.
        if (this->gptr() == this->eback())
            return Traits::eof();
        // End-of-file as the argument means "step back, change nothing"; not_eof() turns it into a
        // value the caller won't mistake for failure.
        if (Traits::eq_int_type(c, Traits::eof()))
        {
            this->gbump(-1);
            return Traits::not_eof(c);
        }
        if (Traits::eq(Traits::to_char_type(c), this->gptr()[-1]))
        {
            this->gbump(-1);
            return c;
        }
        // Putting back a different character overwrites stored data, which needs out.
        if (!(m_mode & std::ios_base::out))
            return Traits::eof();
        this->gbump(-1);
        *this->gptr() = Traits::to_char_type(c);
        return c;
    }

    int_type overflow(int_type c = Traits::eof()) override
    {
        if (!(m_mode & std::ios_base::out))
            return Traits::eof();
        // There is no character to store and nothing to flush, so this reports success.
        if (Traits::eq_int_type(c, Traits::eof()))
            return Traits::not_eof(c);
        if (this->pptr() < this->epptr())
        {
            // only reached when called directly: there is still room
            *this->pptr() = Traits::to_char_type(c);
            this->pbump(1);
            raise_data_end();
            return c;
        }
        // The offsets are taken before push_back(), which may move the elements.
        off_type const put = off_type(this->pptr() - this->pbase()) + 1;
        off_type const end = std::max(off_type(data_end_offset()), put);
        off_type const get = this->gptr() - this->eback();
        // The put area ends at the vector's size, so a full one means the put position equals that
        // size and push_back() stores the character exactly there. If allocation fails it throws
        // with the vector and the pointers unchanged.
        m_storage.push_back(Traits::to_char_type(c));
        // Opens the rest of the allocation to direct writes. After vec() trimmed to 5 in an
        // allocation of 8, one more character gives a data end of 6 and a put area of 8.
        m_storage.resize(m_storage.capacity());
        set_put_area(put);
        m_data_end = m_storage.data() + end;
        if (m_mode & std::ios_base::in)
            this->setg(m_storage.data(), m_storage.data() + get, m_data_end);
        return c;
    }

private:
    size_type data_end_offset() const { return m_data_end ? size_type(m_data_end - m_storage.data()) : 0; }

    // Ordinary writes advance the put pointer without calling into this class, so the data end
    // lags until this runs. Call it before relying on the data end or moving the put position
    // back.
    void raise_data_end() const
    {
        if (this->pptr() > m_data_end)
            m_data_end = this->pptr();
    }

    // Relies on an up-to-date data end, so call raise_data_end() first. The get position is kept.
    void raise_get_end()
    {
        if ((m_mode & std::ios_base::in) && this->egptr() < m_data_end)
            this->setg(this->eback(), this->gptr(), m_data_end);
    }

    // Put area over the whole storage with the put position at the given offset; pbump() takes an int.
    void set_put_area(off_type put)
    {
        CharT *const base = m_storage.data();
        this->setp(base, base + m_storage.size());
        // With a 32-bit int, an offset of 3,000,000,000 takes one step of 2,147,483,647 and a last
        // one of 852,516,353.
        while (put > INT_MAX)
        {
            this->pbump(INT_MAX);
            put -= INT_MAX;
        }
        this->pbump(int(put));
    }

    // Rebuilds all pointers from the vector, taking its whole size as data. Positions are reset,
    // so a caller that wants them kept must restore them.
    void setup()
    {
        size_type const size = m_storage.size();
        if (m_mode & std::ios_base::out)
        {
            // The size was saved above because this pads the vector to its capacity: content of 5
            // in an allocation of 8 gives a put area of 8 and a data end of 5.
            m_storage.resize(m_storage.capacity());
            if (m_storage.empty())
            {
                this->setg(nullptr, nullptr, nullptr);
                this->setp(nullptr, nullptr);
                m_data_end = nullptr;
                return;
            }
            // Without app or ate, writing starts at offset 0 and overwrites the initial content.
            set_put_area((m_mode & (std::ios_base::app | std::ios_base::ate)) ? off_type(size) : 0);
            m_data_end = m_storage.data() + size;
            if (m_mode & std::ios_base::in)
                this->setg(m_storage.data(), m_storage.data(), m_data_end);
            else
                this->setg(nullptr, nullptr, nullptr);
        }
        else
        {
            this->setp(nullptr, nullptr);
            if (m_storage.empty() || !(m_mode & std::ios_base::in))
            {
                this->setg(nullptr, nullptr, nullptr);
                m_data_end = m_storage.empty() ? nullptr : m_storage.data() + size;
            }
            else
            {
                this->setg(m_storage.data(), m_storage.data(), m_storage.data() + size);
                m_data_end = m_storage.data() + size;
            }
        }
    }

    std::ios_base::openmode m_mode;
    // With out, its size includes the zero padding and matches the end of the put area. Mutable
    // because vec() trims it while const.
    mutable vector_type m_storage;
    // Null while nothing is allocated; may trail the put pointer until raise_data_end().
    mutable CharT *m_data_end = nullptr;
};

// Input stream that owns its buffer. The mode is passed on as given, with no in added, so a mode
// without in makes every read report end of file.
template <typename CharT, typename Traits = std::char_traits<CharT>, typename Allocator = std::allocator<CharT>>
class basic_ivectorstream : public std::basic_istream<CharT, Traits>
{
public:
    using vector_type = typename basic_vectorbuf<CharT, Traits, Allocator>::vector_type;

    explicit basic_ivectorstream(std::ios_base::openmode mode = std::ios_base::in)
        : std::basic_istream<CharT, Traits>(&m_rdbuf), m_rdbuf(mode)
    {
    }
    explicit basic_ivectorstream(vector_type const &content, std::ios_base::openmode mode = std::ios_base::in)
        : std::basic_istream<CharT, Traits>(&m_rdbuf), m_rdbuf(content, mode)
    {
    }
    explicit basic_ivectorstream(vector_type &&content, std::ios_base::openmode mode = std::ios_base::in)
        : std::basic_istream<CharT, Traits>(&m_rdbuf), m_rdbuf(std::move(content), mode)
    {
    }

    basic_vectorbuf<CharT, Traits, Allocator> *rdbuf() const
    {
        // Returns the stream's own buffer, even if the base class was given another one to use.
        return const_cast<basic_vectorbuf<CharT, Traits, Allocator> *>(&m_rdbuf);
    }
    vector_type const &vec() const { return m_rdbuf.vec(); }
    // Replaces the data and rewinds, but leaves the stream's state flags alone; after reading to
    // the end, call clear() before reading the new content.
    void vec(vector_type const &content) { m_rdbuf.vec(content); }
    void vec(vector_type &&content) { m_rdbuf.vec(std::move(content)); }

    void swap(basic_ivectorstream &other)
    {
        // The base swap exchanges format and error state but not the buffer pointers, so each
        // stream keeps pointing at its own m_rdbuf and the contents are swapped separately.
        std::basic_istream<CharT, Traits>::swap(other);
        m_rdbuf.swap(other.m_rdbuf);
    }

private:
    basic_vectorbuf<CharT, Traits, Allocator> m_rdbuf;
};

// Output stream that owns its buffer. Given initial content, it overwrites from the start unless
// the mode has app or ate; without out in the mode, writes fail.
template <typename CharT, typename Traits = std::char_traits<CharT>, typename Allocator = std::allocator<CharT>>
class basic_ovectorstream : public std::basic_ostream<CharT, Traits>
{
public:
    using vector_type = typename basic_vectorbuf<CharT, Traits, Allocator>::vector_type;
    using size_type = typename vector_type::size_type;

    explicit basic_ovectorstream(std::ios_base::openmode mode = std::ios_base::out)
        : std::basic_ostream<CharT, Traits>(&m_rdbuf), m_rdbuf(mode)
    {
    }
    explicit basic_ovectorstream(vector_type const &content, std::ios_base::openmode mode = std::ios_base::out)
        : std::basic_ostream<CharT, Traits>(&m_rdbuf), m_rdbuf(content, mode)
    {
    }
    explicit basic_ovectorstream(vector_type &&content, std::ios_base::openmode mode = std::ios_base::out)
        : std::basic_ostream<CharT, Traits>(&m_rdbuf), m_rdbuf(std::move(content), mode)
    {
    }

    basic_vectorbuf<CharT, Traits, Allocator> *rdbuf() const
    {
        return const_cast<basic_vectorbuf<CharT, Traits, Allocator> *>(&m_rdbuf);
    }
    vector_type const &vec() const { return m_rdbuf.vec(); }
    void vec(vector_type const &content) { m_rdbuf.vec(content); }
    void vec(vector_type &&content) { m_rdbuf.vec(std::move(content)); }
    void reserve(size_type size) { m_rdbuf.reserve(size); }

    void swap(basic_ovectorstream &other)
    {
        std::basic_ostream<CharT, Traits>::swap(other);
        m_rdbuf.swap(other.m_rdbuf);
    }

private:
    basic_vectorbuf<CharT, Traits, Allocator> m_rdbuf;
};

// Reads and writes one shared vector through separate get and put positions, so text just written
// can be read back from the start without seeking.
template <typename CharT, typename Traits = std::char_traits<CharT>, typename Allocator = std::allocator<CharT>>
class basic_vectorstream : public std::basic_iostream<CharT, Traits>
{
public:
    using vector_type = typename basic_vectorbuf<CharT, Traits, Allocator>::vector_type;
    using size_type = typename vector_type::size_type;

    explicit basic_vectorstream(std::ios_base::openmode mode = std::ios_base::in | std::ios_base::out)
        : std::basic_iostream<CharT, Traits>(&m_rdbuf), m_rdbuf(mode)
    {
    }
    explicit basic_vectorstream(vector_type const &content,
                                std::ios_base::openmode mode = std::ios_base::in | std::ios_base::out)
        : std::basic_iostream<CharT, Traits>(&m_rdbuf), m_rdbuf(content, mode)
    {
    }
    explicit basic_vectorstream(vector_type &&content,
                                std::ios_base::openmode mode = std::ios_base::in | std::ios_base::out)
        : std::basic_iostream<CharT, Traits>(&m_rdbuf), m_rdbuf(std::move(content), mode)
    {
    }

    basic_vectorbuf<CharT, Traits, Allocator> *rdbuf() const
    {
        return const_cast<basic_vectorbuf<CharT, Traits, Allocator> *>(&m_rdbuf);
    }
    vector_type const &vec() const { return m_rdbuf.vec(); }
    void vec(vector_type const &content) { m_rdbuf.vec(content); }
    void vec(vector_type &&content) { m_rdbuf.vec(std::move(content)); }
    void reserve(size_type size) { m_rdbuf.reserve(size); }

    void swap(basic_vectorstream &other)
    {
        std::basic_iostream<CharT, Traits>::swap(other);
        m_rdbuf.swap(other.m_rdbuf);
    }

private:
    basic_vectorbuf<CharT, Traits, Allocator> m_rdbuf;
};

using vectorbuf = basic_vectorbuf<char>;
using ivectorstream = basic_ivectorstream<char>;
using ovectorstream = basic_ovectorstream<char>;
using vectorstream = basic_vectorstream<char>;

using wvectorbuf = basic_vectorbuf<wchar_t>;
using wivectorstream = basic_ivectorstream<wchar_t>;
using wovectorstream = basic_ovectorstream<wchar_t>;
using wvectorstream = basic_vectorstream<wchar_t>;

// Keeps including files from instantiating these members themselves; vecstream.cpp holds the
// matching definitions, so the two lists must change together. Other character types, traits or
// allocators are instantiated where they are used.
extern template class basic_vectorbuf<char>;
extern template class basic_ivectorstream<char>;
extern template class basic_ovectorstream<char>;
extern template class basic_vectorstream<char>;
extern template class basic_vectorbuf<wchar_t>;
extern template class basic_ivectorstream<wchar_t>;
extern template class basic_ovectorstream<wchar_t>;
extern template class basic_vectorstream<wchar_t>;

} // namespace util

#endif
