// The memory bindings: address spaces read and written through their handlers, after address
// translation or straight in the host memory behind them, and ranges read into strings.
#include "luaconv.h"
#include "luaview.h"

#include "emu/memory/addrmap.h"
#include "emu/device.h"
#include "emu/dimemory.h"
#include "emu/memory/emumem.h"
#include "emu/machine.h"
#include "emu/schedule.h"

#include "lib/util/strformat.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace
{

// The intentions of a logical read and write, for memory_translate.
constexpr int translate_read_logical = 8;
constexpr int translate_write_logical = 9;

// The caller's location in front of a message, as luaL_error puts it.
lua::error located(lua_State *L, char const *message)
{
    // Level 1 is the function that called into C, giving a prefix such as "script:12: ". The text
    // is copied before the pop, after which Lua may collect the string.
    luaL_where(L, 1);
    std::string text = lua_tostring(L, -1);
    lua_pop(L, 1);
    return lua::error(text + message);
}

// Taps changed while a Lua tap callback of their space runs: the entry being run would be taken
// out of the tree under it, so the change waits for the scheduler's next synchronisation, when
// the access has returned. A machine that ends first drops the change with its timers.
struct tap_runs
{
    // How many Lua tap callbacks are running now, by space. Entries stay in the map at zero, so
    // busy() tests the count and not just the key.
    std::unordered_map<address_space const *, int> depth;

    bool busy(address_space const &space) const
    {
        auto const found = depth.find(&space);
        return found != depth.end() && found->second > 0;
    }
    void defer(address_space &space, std::function<void()> action)
    {
        // Copies of the timer's callback share this one action and its state. What is deferred
        // must own what it touches, because the caller may have returned and dropped its
        // tap_helper by then.
        auto held = std::make_shared<std::function<void()>>(std::move(action));
        space.device().machine().scheduler().synchronize(timer_expired_delegate(
            [held](s32)
            {
                try
                {
                    (*held)();
                }
                catch (...)
                {
                    // a refused reinstall has nobody left to tell
                }
            },
            "lua_tap"));
    }
};

tap_runs &runs()
{
    static tap_runs r;
    return r;
}

} // namespace

// A Lua callback installed as a read or write tap over m_start to m_end of one space. Dropping the
// last shared pointer takes the tap out; remove() also takes it out but leaves the object able to
// reinstall(). All three put the change off while a callback of the same space runs. The object
// must be owned by a shared_ptr, since deferral uses shared_from_this and install() uses
// weak_from_this.
class lua_engine::tap_helper : public std::enable_shared_from_this<tap_helper>
{
public:
    tap_helper(lua_State *main, int callback, address_space &space, offs_t start, offs_t end, std::string name,
               read_or_write mode)
        : m_callback(main, callback), m_space(space), m_name(std::move(name)), m_start(start), m_end(end), m_mode(mode)
    {
    }
    ~tap_helper()
    {
        // The object is already being destroyed, so shared_from_this cannot be used; the deferred
        // action carries a copy of the handle instead.
        if (runs().busy(m_space))
        {
            // The handle is weak: once the space has gone it removes nothing.
            runs().defer(m_space, [handle = m_handle]() mutable { handle.remove(); });
            return;
        }
        // If the removal leads back to reinstall(), install() now stops at its guard and puts no
        // new tap in for a dying object.
        ++m_installing;
        m_handle.remove();
    }
    tap_helper(tap_helper const &) = delete;
    tap_helper &operator=(tap_helper const &) = delete;

    void reinstall()
    {
        if (runs().busy(m_space))
        {
            // The captured pointer keeps the object alive until the timer fires. The whole method
            // runs again then, so it is deferred once more if a callback is still running.
            runs().defer(m_space, [self = shared_from_this()] { self->reinstall(); });
            return;
        }
        // The tap's data type has to match the bus width, which is known only at run time, hence
        // one instantiation of install() for each width.
        switch (m_space.data_width())
        {
        case 8:
            install<u8>();
            break;
        case 16:
            install<u16>();
            break;
        case 32:
            install<u32>();
            break;
        case 64:
            install<u64>();
            break;
        }
    }
    void remove()
    {
        if (runs().busy(m_space))
        {
            runs().defer(m_space, [self = shared_from_this()] { self->remove(); });
            return;
        }
        // Counted rather than set, so that a remove() made from within install() goes back to 1,
        // not 0, and leaves that guard up. The count has to come down on a throw as well, or later
        // reinstalls would silently do nothing.
        ++m_installing;
        try
        {
            m_handle.remove();
        }
        catch (...)
        {
            --m_installing;
            throw;
        }
        --m_installing;
    }
    offs_t start() const noexcept { return m_start; }
    offs_t end() const noexcept { return m_end; }
    std::string const &name() const noexcept { return m_name; }
    address_space &space() const noexcept { return m_space; }

private:
    template <typename T> void install()
    {
        // If changing the tap leads back here, for instance through a change notifier that calls
        // reinstall(), the nested call returns at once and the outer one completes.
        if (m_installing)
            return;
        m_installing = 1;
        try
        {
            m_handle.remove();
            // The tap lives in the space, so a strong pointer in it would keep the object alive
            // and dropping the Lua handle would no longer remove the tap. lock() also holds the
            // object during the call, in case the callback drops the last other pointer to it.
            std::weak_ptr<tap_helper> weak = weak_from_this();
            memory_tap<T> tap = [weak](offs_t offset, T &data, T mask)
            {
                if (std::shared_ptr<tap_helper> const self = weak.lock())
                    self->call(offset, data, mask);
            };
            if (m_mode == read_or_write::READ)
                m_handle = m_space.install_read_tap(m_start, m_end, 0, m_name, std::move(tap), &m_handle);
            else if (m_mode == read_or_write::WRITE)
                m_handle = m_space.install_write_tap(m_start, m_end, 0, m_name, std::move(tap), &m_handle);
        }
        catch (...)
        {
            m_installing = 0;
            throw;
        }
        m_installing = 0;
    }

    // A number result replaces the data; anything else, an error included, leaves it.
    template <typename T> void call(offs_t offset, T &data, T mask)
    {
        lua_State *const L = m_callback.state();
        int const top = lua_gettop(L);
        // Raised while the callback runs, so that a tap change it makes finds the space busy. If
        // the callback reads the same space and sets off another tap, the count goes 1, 2, 1, 0
        // and the space stays busy until the outer callback is back.
        int &depth = runs().depth[&m_space];
        ++depth;
        m_callback.push();
        lua_pushinteger(L, lua_Integer(offset));
        lua::push(L, data);
        lua::push(L, mask);
        lua::protected_result const r = lua::pcall(L, 3);
        // The number is taken as 64 bits and then cut to the bus width: on an 8-bit bus a result
        // of 0x1FF stores 0xFF.
        if (r.valid() && r.count > 0 && lua_type(L, r.base + 1) == LUA_TNUMBER)
            data = T(lua::integer_arg<std::int64_t>(L, r.base + 1));
        // Drops the results or the error message, so that repeated accesses do not pile values up
        // on the main state.
        lua_settop(L, top);
        --runs().depth[&m_space];
    }

    lua::reference m_callback;
    address_space &m_space;
    memory_passthrough_handler m_handle;
    std::string m_name;
    offs_t m_start;
    offs_t m_end;
    read_or_write m_mode;
    int m_installing = 0;
};

// The low address bits choose between the plain and the unaligned accessor: a 32-bit read at 6 has
// 6 & 3 = 2 and goes unaligned, one at 8 has 0 and does not. The final cast gives signed types
// their sign, so a byte of 0xFF reads as -1 through int8_t.
template <typename T> T lua_engine::addr_space::mem_read(offs_t address)
{
    if constexpr (sizeof(T) == 1)
        return T(space.read_byte(address));
    else if constexpr (sizeof(T) == 2)
        return T((address & 1) ? space.read_word_unaligned(address) : space.read_word(address));
    else if constexpr (sizeof(T) == 4)
        return T((address & 3) ? space.read_dword_unaligned(address) : space.read_dword(address));
    else
        return T((address & 7) ? space.read_qword_unaligned(address) : space.read_qword(address));
}

template <typename T> void lua_engine::addr_space::mem_write(offs_t address, T data)
{
    using U = std::make_unsigned_t<T>;
    // The unsigned type keeps sign bits out of any widening in the call: an int8_t of -1 is passed
    // as 0xFF.
    U const value = U(data);
    if constexpr (sizeof(T) == 1)
        space.write_byte(address, value);
    else if constexpr (sizeof(T) == 2)
        (address & 1) ? space.write_word_unaligned(address, value) : space.write_word(address, value);
    else if constexpr (sizeof(T) == 4)
        (address & 3) ? space.write_dword_unaligned(address, value) : space.write_dword(address, value);
    else
        (address & 7) ? space.write_qword_unaligned(address, value) : space.write_qword(address, value);
}

template <typename T> T lua_engine::addr_space::log_mem_read(offs_t address)
{
    // The translation changes this variable in place, and is made for the first byte; the others
    // follow it in the translated space. A refused translation gives 0 without any access, so the
    // script cannot tell it from a stored 0.
    offs_t translated = address;
    if (!dev.memory_translate(space.spacenum(), translate_read_logical, translated))
        return 0;
    return mem_read<T>(translated);
}

template <typename T> void lua_engine::addr_space::log_mem_write(offs_t address, T data)
{
    offs_t translated = address;
    if (!dev.memory_translate(space.spacenum(), translate_write_logical, translated))
        return;
    mem_write<T>(translated, data);
}

// Bus words sit in host (little-endian) order: in a big-endian space byte a of a word is at
// offset W - 1 - (a AND W - 1).
template <typename T> T lua_engine::addr_space::direct_mem_read(offs_t address)
{
    offs_t const lowmask = space.data_width() / 8 - 1;
    bool const big = space.endianness() == endianness_t::big;
    // Bytes are gathered most significant first. On a big-endian 32-bit bus a 16-bit read at 2
    // takes host byte 3 - 2 = 1, then host byte 0. The pointer is looked up again for each byte,
    // since a value may cross into a word mapped elsewhere.
    std::uint64_t result = 0;
    for (offs_t i = 0; i < sizeof(T); ++i)
    {
        offs_t const a = big ? address + i : address + sizeof(T) - 1 - i;
        auto const *const base = static_cast<std::uint8_t const *>(space.get_read_ptr(a & ~lowmask));
        // A byte without host memory is left out without a shift, so those that exist close up
        // towards the low end; with none at all the result is 0.
        if (!base)
            continue;
        result = (result << 8) | base[big ? (lowmask - (a & lowmask)) : (a & lowmask)];
    }
    return T(result);
}

template <typename T> void lua_engine::addr_space::direct_mem_write(offs_t address, T data)
{
    offs_t const lowmask = space.data_width() / 8 - 1;
    bool const big = space.endianness() == endianness_t::big;
    std::uint64_t value = std::make_unsigned_t<T>(data);
    // Goes from the least significant byte up, the reverse of the read. A byte without host memory
    // leaves the value unshifted for the next mapped one, which matches how direct_mem_read closes
    // gaps.
    for (offs_t i = 0; i < sizeof(T); ++i)
    {
        offs_t const a = big ? address + sizeof(T) - 1 - i : address + i;
        // Writes go wherever the read side maps host memory, so ROM is patched like RAM.
        auto *const base = static_cast<std::uint8_t *>(space.get_read_ptr(a & ~lowmask));
        if (!base)
            continue;
        base[big ? (lowmask - (a & lowmask)) : (a & lowmask)] = std::uint8_t(value);
        value >>= 8;
    }
}

offs_t lua_engine::addr_space::address_mask() const
{
    // Shifting a 32-bit offs_t by 32 is undefined, so full width is handled apart; a 16-bit space
    // gives 0x10000 - 1 = 0xFFFF. A non-zero global mask of the map replaces this value and is not
    // combined with it.
    offs_t mask = (space.addr_width() >= 32) ? ~offs_t(0) : ((offs_t(1) << space.addr_width()) - 1);
    if (space.map() && space.map()->m_global_mask)
        mask = space.map()->m_global_mask;
    return mask;
}

namespace
{

using aspace = lua_engine::addr_space;

// Registers six methods for one element type; the suffix "u8" gives read_u8, write_u8, readv_u8,
// writev_u8, read_direct_u8 and write_direct_u8. The readv and writev forms translate the address
// first, and the direct ones go round the handlers. Writing 300 (0x12C) through write_u8 stores
// 0x2C, which is 44.
template <typename T> void bind_width(lua::usertype<aspace> &t, char const *suffix)
{
    std::string const s = suffix;
    auto name = [&s](char const *prefix) { return std::string(prefix) + s; };
    // Data arguments: a 64-bit integer truncated to the element width.
    t.method(name("read_").c_str(), [](aspace &sp, offs_t a) { return sp.mem_read<T>(a); });
    t.method(name("write_").c_str(), [](aspace &sp, offs_t a, std::int64_t v) { sp.mem_write<T>(a, T(v)); });
    t.method(name("readv_").c_str(), [](aspace &sp, offs_t a) { return sp.log_mem_read<T>(a); });
    t.method(name("writev_").c_str(), [](aspace &sp, offs_t a, std::int64_t v) { sp.log_mem_write<T>(a, T(v)); });
    t.method(name("read_direct_").c_str(), [](aspace &sp, offs_t a) { return sp.direct_mem_read<T>(a); });
    t.method(name("write_direct_").c_str(),
             [](aspace &sp, offs_t a, std::int64_t v) { sp.direct_mem_write<T>(a, T(v)); });
}

// Ranges are assembled in a buffer kept from call to call and copied once into the Lua string;
// a range read from a tap's callback inside another gets a buffer of its own.
struct range_buffer
{
    std::string data;
    bool busy = false;
};

// m_reused fixes at construction which buffer this scope uses, and both buffer() and the
// destructor go by it. A nested scope finds the shared buffer busy, works in m_own, and must not
// clear the outer scope's mark when it ends.
class range_scope
{
public:
    explicit range_scope(std::size_t bytes) : m_reused(!s_shared.busy)
    {
        // The kept memory is released when it is over 16 MiB and more than twice the request: with
        // 64 MiB kept, a request for 8 MiB frees it first, while one for 40 MiB reuses it.
        if (m_reused)
        {
            s_shared.busy = true;
            // A big range's memory is not kept for the small ones after it.
            if (s_shared.data.capacity() > (std::size_t(16) << 20) && bytes < s_shared.data.capacity() / 2)
                std::string().swap(s_shared.data);
        }
        buffer().resize(bytes);
    }
    ~range_scope()
    {
        if (m_reused)
            s_shared.busy = false;
    }
    range_scope(range_scope const &) = delete;
    range_scope &operator=(range_scope const &) = delete;
    std::string &buffer() { return m_reused ? s_shared.data : m_own; }

private:
    static thread_local range_buffer s_shared;
    bool const m_reused;
    std::string m_own;
};
thread_local range_buffer range_scope::s_shared;

// count bytes from first, of a space addressed by bytes: stretches that plain memory serves
// (no tap, view or handler in between) are copied from it, the rest read a byte at a time.
void read_plain_bytes(address_space &space, offs_t first, std::uint64_t count, char *out)
{
    // XOR with this value turns a byte's offset into its host position: on a big-endian 32-bit bus
    // it is 3, and offset 5 becomes 6. The offset is taken from r.start, so this counts on a
    // stretch beginning at a word boundary.
    offs_t const flip = space.endianness() == endianness_t::big ? offs_t(space.data_width() / 8 - 1) : 0;
    offs_t a = first;
    for (std::uint64_t i = 0; i < count;)
    {
        // One lookup serves a whole stretch. Reading 0x80 bytes from 0x100 with r.end at 0x13F
        // takes 0x40 bytes, then looks again at 0x140. The + 1 is done in 64 bits, because the
        // length of a full 32-bit space would otherwise wrap to 0.
        memory_plain_range const r = space.plain_memory_at(read_or_write::READ, a);
        std::uint64_t n = count - i;
        if (r.start <= a && a <= r.end)
            n = std::min<std::uint64_t>(n, std::uint64_t(r.end - a) + 1);
        else
            n = 1;
        // When the range found does not contain the address, n is 1, so one byte goes through its
        // handler and the next address is looked up afresh. A range without a base sends its n
        // bytes through the handlers with no further lookups.
        if (r.base && r.start <= a && a <= r.end)
        {
            if (!flip)
                std::memcpy(out + i, r.base + (a - r.start), std::size_t(n));
            else
                for (std::uint64_t k = 0; k < n; ++k)
                    out[i + k] = char(r.base[((a - r.start) + offs_t(k)) ^ flip]);
        }
        else
            for (std::uint64_t k = 0; k < n; ++k)
                out[i + k] = char(space.read_byte(a + offs_t(k)));
        i += n;
        a += offs_t(n);
    }
}

// The elements from first to last, every step, least significant byte first, pushed as one
// string while its buffer lives.
lua::multi read_range(lua_State *L, aspace &sp, std::uint64_t first, std::uint64_t last, int width,
                      lua::object step_arg)
{
    // An omitted step arrives as an object that holds no number; it counts as 1 and skips the
    // check below. A single address can therefore be read without a step, while an explicit 1 is
    // refused there, being more than last - first = 0.
    std::uint64_t step = 1;
    if (step_arg.type() == LUA_TNUMBER)
    {
        step = lua::integer_arg<std::uint64_t>(L, step_arg.index);
        // A Lua integer is taken as its raw 64 bits, so a negative step becomes a huge number and
        // fails the checks below.
        if (lua_isinteger(L, step_arg.index))
            step = std::uint64_t(lua_tointeger(L, step_arg.index));
        if (step == 0 || step > last - first)
            throw located(L, "Invalid step");
    }
    // When first is above last, the subtraction in the step check has wrapped to a large number,
    // so this test is what refuses such a call. From here on last - first cannot wrap and step is
    // not 0, as the division below needs.
    if (last > sp.address_mask() || first > last)
        throw located(L, "Invalid offset");
    int const size = width / 8;
    if (width != 8 && width != 16 && width != 32 && width != 64)
        throw located(L, "Invalid width. Must be 8/16/32/64");
    // The step counts addresses, not elements: 0 to 9 by 4 gives 9 / 4 + 1 = 3 elements, at 0, 4
    // and 8, and with width 16 a string of 6 bytes. The end limits where an element starts, so the
    // last one may reach past it.
    std::uint64_t const count = (last - first) / step + 1;
    std::uint64_t const bytes = count * std::uint64_t(size);
    // Ranges of a wide space could ask for gigabytes the kernel would kill the process for.
    if (count > (std::uint64_t(1) << 30) || bytes > (std::uint64_t(1) << 30))
        throw lua::error("not enough memory");
    range_scope scope{std::size_t(bytes)};
    char *const out = scope.buffer().data();
    // read_plain_bytes counts addresses as bytes, so the fast path needs a space whose address
    // shift is 0.
    if (size == 1 && step == 1 && sp.space.addr_shift() == 0)
    {
        read_plain_bytes(sp.space, offs_t(first), count, out);
        lua_pushlstring(L, out, std::size_t(bytes));
        return lua::multi{1};
    }
    if (size == 1)
    {
        // Bytes need no packing: one handler read each, straight into place.
        offs_t a = offs_t(first);
        for (std::uint64_t i = 0; i < count; ++i, a += offs_t(step))
            out[i] = char(sp.space.read_byte(a));
        lua_pushlstring(L, out, std::size_t(bytes));
        return lua::multi{1};
    }
    std::size_t pos = 0;
    for (std::uint64_t i = 0; i < count; ++i)
    {
        offs_t const a = offs_t(first + i * step);
        std::uint64_t v = 0;
        switch (size)
        {
        case 1:
            v = sp.mem_read<std::uint8_t>(a);
            break;
        case 2:
            v = sp.mem_read<std::uint16_t>(a);
            break;
        case 4:
            v = sp.mem_read<std::uint32_t>(a);
            break;
        default:
            v = sp.mem_read<std::uint64_t>(a);
            break;
        }
        // The value is already assembled, so the order here does not depend on the space's
        // endianness: 0x1234 becomes 0x34, 0x12.
        for (int b = 0; b < size; ++b, v >>= 8)
            out[pos++] = char(std::uint8_t(v));
    }
    lua_pushlstring(L, out, std::size_t(bytes));
    return lua::multi{1};
}

} // namespace

namespace
{

void *block_base(memory_region &r)
{
    return r.base();
}
void *block_base(memory_share &s)
{
    return s.ptr();
}

// Callbacks run on the main state whichever thread registered them: the function is pushed there.
lua_State *callback_on_main(lua_State *L, lua::object callback)
{
    if (!lua::is_callable(L, callback.index))
        throw lua::error(lua::no_match);
    // The callback is left on top of the main state's stack for the caller to take off. When L is
    // the main state itself, lua_xmove does nothing and the pushed value is already in place. A
    // coroutine would not do for later calls, since Lua may collect it once the script drops it.
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    lua_State *const main = lua_tothread(L, -1);
    lua_pop(L, 1);
    lua_pushvalue(L, callback.index);
    lua_xmove(L, main, 1);
    return main;
}

// Regions and shares: byte offsets in the object's own byte order over words held in host order;
// bytes at or past the end are skipped, taking no place in the value.
template <typename T, typename Object> T block_read(Object &obj, std::uint64_t offset, std::uint64_t size)
{
    std::uint64_t const lowmask = obj.bytewidth() - 1;
    bool const big = obj.endianness() == endianness_t::big;
    auto const *const data = static_cast<std::uint8_t const *>(block_base(obj));
    std::uint64_t result = 0;
    // The test keeps the copy inside the block: with a size of 16, a 32-bit read at 12 passes, as
    // 16 - 12 = 4, and one at 13 goes to the byte loop.
    if (!big && offset < size && size - offset >= sizeof(T))
    {
        // Little-endian and wholly inside: the bytes in order.
        if constexpr (std::endian::native == std::endian::little)
        {
            std::make_unsigned_t<T> value;
            std::memcpy(&value, data + offset, sizeof(T));
            return T(value);
        }
        for (std::uint64_t i = sizeof(T); i-- > 0;)
            result = (result << 8) | data[offset + i];
        return T(result);
    }
    // Goes from the most significant byte down. In a big-endian block of 2-byte words a 16-bit
    // read at 0 takes data[1], then data[0].
    for (std::uint64_t i = 0; i < sizeof(T); ++i)
    {
        std::uint64_t const a = big ? offset + i : offset + sizeof(T) - 1 - i;
        std::uint64_t const pos = big ? ((a & ~lowmask) | (lowmask - (a & lowmask))) : a;
        // Both tests are needed, because a is the script's offset and pos its mirrored place in
        // the host word. In a big-endian block of size 5 with 4-byte words, offset 4 is inside but
        // mirrors to 7, and is skipped.
        if (a < size && pos < size)
            result = (result << 8) | data[pos];
    }
    return T(result);
}

template <typename T, typename Object> void block_write(Object &obj, std::uint64_t offset, std::uint64_t size, T value)
{
    std::uint64_t const lowmask = obj.bytewidth() - 1;
    bool const big = obj.endianness() == endianness_t::big;
    auto *const data = static_cast<std::uint8_t *>(block_base(obj));
    std::uint64_t v = std::make_unsigned_t<T>(value);
    // The value is shifted only when a byte is stored. A 16-bit write at the last offset of a
    // big-endian block skips the offset past the end first, then stores the low byte at the last
    // one, where block_read finds it again.
    for (std::uint64_t i = 0; i < sizeof(T); ++i)
    {
        std::uint64_t const a = big ? offset + sizeof(T) - 1 - i : offset + i;
        std::uint64_t const pos = big ? ((a & ~lowmask) | (lowmask - (a & lowmask))) : a;
        if (a < size && pos < size)
        {
            data[pos] = std::uint8_t(v);
            v >>= 8;
        }
    }
}

// A share's offset counts as signed 32-bit, so offsets from 2^31 up lie past the end.
std::uint64_t share_offset(offs_t offset, std::uint64_t size)
{
    // Returning the size puts the whole value past the end, so a read gives 0 and a write changes
    // nothing. Regions use their offset as it comes.
    return (std::int32_t(offset) < 0) ? size : offset;
}

template <typename T>
void bind_block_width(lua::usertype<memory_region> &r, lua::usertype<memory_share> &s, char const *suffix)
{
    std::string const read = std::string("read_") + suffix, write = std::string("write_") + suffix;
    r.method(read.c_str(), [](memory_region &m, offs_t offset) { return block_read<T>(m, offset, m.bytes()); });
    r.method(write.c_str(),
             [](memory_region &m, offs_t offset, std::int64_t v) { block_write<T>(m, offset, m.bytes(), T(v)); });
    s.method(read.c_str(), [](memory_share &m, offs_t offset)
             { return block_read<T>(m, share_offset(offset, m.bytes()), m.bytes()); });
    s.method(write.c_str(), [](memory_share &m, offs_t offset, std::int64_t v)
             { block_write<T>(m, share_offset(offset, m.bytes()), m.bytes(), T(v)); });
}

template <typename Object> void bind_block_properties(lua::usertype<Object> &t)
{
    t.property("tag", [](Object &m) { return m.name(); });
    t.property("size", [](Object &m) { return m.bytes(); });
    // Size counts bytes and length counts words: 8192 bytes in 2-byte words have a length of 4096.
    t.property("length", [](Object &m) { return m.bytes() / m.bytewidth(); });
    t.property("endianness", [](Object &m) { return m.endianness(); });
    t.property("bitwidth", [](Object &m) { return int(m.bitwidth()); });
    t.property("bytewidth", [](Object &m) { return int(m.bytewidth()); });
}

// A map's entries in map order.
using map_entries = lua::simple_list_wrapper<simple_list<address_map_entry>>;

// The pointer is borrowed, as the map keeps ownership; a missing tag gives null rather than an
// error.
template <typename Map> auto *find_tagged(Map const &map, std::string const &tag)
{
    auto const found = map.find(tag);
    return (found == map.end()) ? nullptr : found->second.get();
}

} // namespace

// Registers the types on m_lua in turn: address spaces, taps, maps with their entries and handler
// data, regions and shares, banks and the memory manager. The machine and device types then get
// the properties and methods that lead a script to them.
void lua_engine::initialize_memory(int emu)
{
    (void)emu;
    lua_State *const L = m_lua;
    lua::usertype<addr_space> t(L, "addr_space");
    t.machine_owned();
    t.meta("__tostring",
           [](addr_space &sp) {
               return util::string_format("%s(%s):%s", sp.space.device().shortname(), sp.space.device().tag(),
                                          sp.space.name());
           });
    bind_width<std::int8_t>(t, "i8");
    bind_width<std::uint8_t>(t, "u8");
    bind_width<std::int16_t>(t, "i16");
    bind_width<std::uint16_t>(t, "u16");
    bind_width<std::int32_t>(t, "i32");
    bind_width<std::uint32_t>(t, "u32");
    bind_width<std::int64_t>(t, "i64");
    bind_width<std::uint64_t>(t, "u64");
    t.method("read_range",
             lua::overload([](lua_State *L, addr_space &sp, std::uint64_t first, std::uint64_t last, int width)
                           { return read_range(L, sp, first, last, width, lua::object{}); },
                           [](lua_State *L, addr_space &sp, std::uint64_t first, std::uint64_t last, int width,
                              lua::object step) { return read_range(L, sp, first, last, width, step); }));
    // The callback hears "r", "w", "rw" or "" on the main state; its errors are dropped.
    t.method("add_change_notifier",
             [](lua_State *L, addr_space &sp, lua::object callback)
             {
                 // The reference sits in a shared pointer so that copies of the notifier function
                 // share one object.
                 auto function = std::make_shared<lua::reference>(callback_on_main(L, callback));
                 return sp.space.add_change_notifier(
                     [function](read_or_write side)
                     {
                         lua_State *const L = function->state();
                         int const top = lua_gettop(L);
                         function->push();
                         lua_pushstring(L, (side == read_or_write::READ)        ? "r"
                                           : (side == read_or_write::WRITE)     ? "w"
                                           : (side == read_or_write::READWRITE) ? "rw"
                                                                                : "");
                         lua::pcall(L, 1);
                         lua_settop(L, top);
                     });
             });
    auto install_tap = [](read_or_write mode)
    {
        return [mode](lua_State *L, addr_space &sp, offs_t start, offs_t end, std::string name, lua::object callback)
        {
            // The callback is now on top of the main state, so lua_gettop(main) is its index. It
            // is popped once the tap_helper has been built from it.
            lua_State *const main = callback_on_main(L, callback);
            auto tap =
                std::make_shared<tap_helper>(main, lua_gettop(main), sp.space, start, end, std::move(name), mode);
            lua_pop(main, 1);
            // Installing waits until make_shared has returned, because weak_from_this is empty
            // inside a constructor and the tap would then call nothing. When a tap callback of the
            // same space makes this call, the tap is returned before it is in place and goes in at
            // the deferred run.
            tap->reinstall();
            return tap;
        };
    };
    t.method("install_read_tap", install_tap(read_or_write::READ));
    t.method("install_write_tap", install_tap(read_or_write::WRITE));
    t.property("name", [](addr_space &sp) { return sp.space.name(); });
    t.property("shift", [](addr_space &sp) { return int(sp.space.addr_shift()); });
    t.property("index", [](addr_space &sp) { return sp.space.spacenum(); });
    t.property("address_mask", [](addr_space &sp) { return sp.address_mask(); });
    t.property("data_width", [](addr_space &sp) { return int(sp.space.data_width()); });
    t.property("endianness", [](addr_space &sp) { return sp.space.endianness(); });
    t.property("map", [](addr_space &sp) { return sp.space.map(); });

    lua::usertype<tap_helper> tap(L, "mempassthrough");
    tap.machine_owned();
    tap.method("reinstall", [](tap_helper &h) { h.reinstall(); });
    tap.method("remove", [](tap_helper &h) { h.remove(); });
    tap.property("addrstart", [](tap_helper &h) { return h.start(); });
    tap.property("addrend", [](tap_helper &h) { return h.end(); });
    tap.property("name", [](tap_helper &h) { return h.name(); });

    lua::view_type<map_entries>::bind(L, "mapentry_view");
    lua::usertype<map_entries>(L).machine_owned();
    lua::usertype<address_map> map(L, "addrmap");
    map.machine_owned();
    map.readonly_field("spacenum", &address_map::m_spacenum);
    map.readonly_field("device", &address_map::m_device);
    map.readonly_field("unmap_value", &address_map::m_unmap_value);
    map.readonly_field("global_mask", &address_map::m_global_mask);
    // The view points at the map's own list rather than at copies of the entries, so it depends on
    // that map staying alive.
    map.property("entries", [](address_map &m) { return lua::copy<map_entries>{{&m.m_entry_list}}; });

    lua::usertype<address_map_entry> entry(L, "mapentry");
    entry.machine_owned();
    entry.readonly_field("address_start", &address_map_entry::m_address_start);
    entry.readonly_field("address_end", &address_map_entry::m_address_end);
    entry.readonly_field("address_mirror", &address_map_entry::m_address_mirror);
    entry.readonly_value("address_mask",
                         [](address_map_entry &e)
                         {
                             // The entry's mask is narrowed by the map's global mask: 0xFFFF under
                             // 0x7FFF reads as 0x7FFF. Zero stands for no global mask and is
                             // tested for, since ANDing with it would wipe the entry's mask.
                             offs_t const global = e.m_map ? e.m_map->m_global_mask : 0;
                             return global ? (e.m_address_mask & global) : e.m_address_mask;
                         });
    entry.readonly_field("mask", &address_map_entry::m_unit_mask);
    entry.readonly_field("cswidth", &address_map_entry::m_cswidth);
    entry.readonly_field("read", &address_map_entry::m_read);
    entry.readonly_field("write", &address_map_entry::m_write);
    entry.readonly_field("share", &address_map_entry::m_share);
    entry.readonly_field("region", &address_map_entry::m_region);
    entry.readonly_field("region_offset", &address_map_entry::m_region_offset);

    lua::usertype<map_handler_data> handler(L, "handlerdata");
    handler.machine_owned();
    handler.property("handlertype", [](map_handler_data &h) { return h.m_type; });
    handler.readonly_field("bits", &map_handler_data::m_bits);
    handler.readonly_field("name", &map_handler_data::m_name);
    handler.readonly_field("tag", &map_handler_data::m_target_tag);

    lua::usertype<memory_region> region(L, "region");
    region.machine_owned();
    lua::usertype<memory_share> share(L, "share");
    share.machine_owned();
    bind_block_width<std::int8_t>(region, share, "i8");
    bind_block_width<std::uint8_t>(region, share, "u8");
    bind_block_width<std::int16_t>(region, share, "i16");
    bind_block_width<std::uint16_t>(region, share, "u16");
    bind_block_width<std::int32_t>(region, share, "i32");
    bind_block_width<std::uint32_t>(region, share, "u32");
    bind_block_width<std::int64_t>(region, share, "i64");
    bind_block_width<std::uint64_t>(region, share, "u64");
    bind_block_properties(region);
    bind_block_properties(share);

    lua::usertype<memory_bank> bank(L, "membank");
    bank.machine_owned();
    bank.property("tag", [](memory_bank &b) { return b.tag(); });
    // A refused entry keeps the old one.
    bank.property(
        "entry", [](memory_bank &b) { return b.entry(); }, [](memory_bank &b, int entry) { b.set_entry(entry); });

    lua::view_type<lua::tagged_view<memory_bank>>::bind(L, "membank_view");
    lua::view_type<lua::tagged_view<memory_region>>::bind(L, "region_view");
    lua::view_type<lua::tagged_view<memory_share>>::bind(L, "share_view");
    lua::usertype<lua::tagged_view<memory_bank>>(L).machine_owned();
    lua::usertype<lua::tagged_view<memory_region>>(L).machine_owned();
    lua::usertype<lua::tagged_view<memory_share>>(L).machine_owned();
    lua::usertype<memory_manager> memory(L, "memory");
    memory.machine_owned();
    memory.property("banks", [](memory_manager &m) { return lua::copy<lua::tagged_view<memory_bank>>{{&m.banks()}}; });
    memory.property("regions",
                    [](memory_manager &m) { return lua::copy<lua::tagged_view<memory_region>>{{&m.regions()}}; });
    memory.property("shares",
                    [](memory_manager &m) { return lua::copy<lua::tagged_view<memory_share>>{{&m.shares()}}; });
    lua::usertype<running_machine>(L).property("memory",
                                               [](running_machine &m) -> memory_manager & { return m.memory(); });

    // A device's spaces by name, a new object for each; a later space of the same name wins.
    lua::usertype<device_t> device(L);
    device.property("spaces",
                    [](lua_State *L, device_t &d)
                    {
                        // The table is built anew at each read of the property, so a script's
                        // changes to it do not reach the device. A device without a memory
                        // interface gives an empty table, and space numbers with no space behind
                        // them are skipped.
                        lua_newtable(L);
                        if (device_memory_interface *const memory = d.interfaces().memory())
                            for (int i = 0; i < memory->max_space_count(); ++i)
                                if (address_space *const space = memory->space_ptr(i))
                                {
                                    lua::push(L, lua::copy<addr_space>{addr_space{*space, *memory}});
                                    lua_setfield(L, -2, space->name());
                                }
                        return lua::multi{1};
                    });
    // Tags relative to the device; nil when there is none.
    device.method("memregion", [](device_t &d, std::string tag)
                  { return find_tagged(d.machine().memory().regions(), d.subtag(tag)); });
    device.method("membank", [](device_t &d, std::string tag)
                  { return find_tagged(d.machine().memory().banks(), d.subtag(tag)); });
    device.method("memshare", [](device_t &d, std::string tag)
                  { return find_tagged(d.machine().memory().shares(), d.subtag(tag)); });
}
