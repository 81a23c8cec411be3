// The GDB remote stub: serves one GDB client over TCP on the loopback host, for the machine's
// first processor, when that processor's type has a register map.
#include "debug_gdbstub.h"
#include "debug_module.h"
#include "gdbregmaps.h"
#include "osd/modules/moduledefs.h"

#include "lib/osdcore/osdcore.h"
#include "lib/osdcore/osdfile.h"
#include "osd/modules/osdopts.h"
#include "lib/osdcore/osdoutput.h"
#include "lib/osdcore/winsocket.h"

#include "emu/debug/debugcmd.h"
#include "emu/debug/debugcon.h"
#include "emu/debug/debugcpu.h"
#include "emu/debug/debugger.h"
#include "emu/devcpu.h"
#include "emu/device.h"
#include "emu/distate.h"
#include "emu/emucore.h"
#include "emu/memory/emumem.h"
#include "emu/machine.h"
#include "emu/debug/points.h"
#include "emu/debug/textbuf.h"

#include "lib/util/corestr.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{

// "m" and "M" longer than this would not fit the announced packet size as hexadecimal text.
constexpr u64 MAX_MEMORY_LENGTH = 8192;
// Longest packet body accepted, and the size announced to the client in hexadecimal: 16384 goes
// out as PacketSize=4000. A memory reply of 8192 bytes fills it exactly, at two digits a byte.
constexpr std::size_t MAX_PACKET = 16384;
// How long a reply may wait for a client that reads nothing.
constexpr osd_ticks_t WRITE_PATIENCE_SECONDS = 5;

using util::hex_digit_value;

// Reads a hexadecimal number of at most `max_digits` digits from the front of `text` and
// removes it. False with no digit, or with more digits than fit.
bool take_hex(std::string_view &text, u64 &value, std::size_t max_digits)
{
    std::size_t n = 0;
    value = 0;
    while (n < text.size() && hex_digit_value(text[n]) >= 0)
    {
        // The limit is tested before the digit is added, so a number that is too long fails as a
        // whole instead of being cut: with a limit of 8, nine digits return false and text keeps
        // them all. Leading zeros count too.
        if (n == max_digits)
            return false;
        value = (value << 4) | u64(hex_digit_value(text[n]));
        ++n;
    }
    text.remove_prefix(n);
    return n > 0;
}

// At most `max_digits` digits, stopping there (sscanf with a field width).
bool take_hex_field(std::string_view &text, u64 &value, std::size_t max_digits)
{
    std::size_t n = 0;
    value = 0;
    // Unlike in take_hex, a digit beyond the width ends the number and stays in text: width 2 on
    // "12ab" gives 0x12 and leaves "ab".
    while (n < text.size() && n < max_digits && hex_digit_value(text[n]) >= 0)
    {
        value = (value << 4) | u64(hex_digit_value(text[n]));
        ++n;
    }
    text.remove_prefix(n);
    return n > 0;
}

// Consumes c when it is at the front and otherwise leaves text alone. The packet parsers chain it
// with || so that the first mismatch ends the parse.
bool take_char(std::string_view &text, char c)
{
    if (text.empty() || text.front() != c)
        return false;
    text.remove_prefix(1);
    return true;
}

// A decimal int, possibly negative.
bool take_int(std::string_view &text, int &value)
{
    // from_chars stays within the view and needs no terminator. It takes a minus sign but no plus
    // sign or leading space, and a number outside int's range is an error that leaves text as it
    // was.
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc())
        return false;
    text.remove_prefix(std::size_t(end - text.data()));
    return true;
}

// Converts between a register value and the byte order of a little-endian target's hexadecimal
// text: 0x1234 at width 16 becomes 0x3412. The casts drop bits above the width; other widths, such
// as 8, come back unchanged.
u64 swap_bytes(u64 value, int width)
{
    switch (width)
    {
    case 64:
        return __builtin_bswap64(value);
    case 32:
        return __builtin_bswap32(u32(value));
    case 16:
        return __builtin_bswap16(u16(value));
    default:
        return value;
    }
}

// Two digits per byte of a register. Widths other than 64, 32 and 16 count as one byte.
int hex_width(int bits)
{
    switch (bits)
    {
    case 64:
        return 16;
    case 32:
        return 8;
    case 16:
        return 4;
    default:
        return 2;
    }
}

constexpr char hex_digits[] = "0123456789abcdef";

void append_hex_byte(std::string &out, u8 byte)
{
    out.push_back(hex_digits[byte >> 4]);
    out.push_back(hex_digits[byte & 15]);
}

// Both digits of every byte, for bulk replies.
constexpr std::array<std::array<char, 2>, 256> hex_pairs = []
{
    std::array<std::array<char, 2>, 256> pairs{};
    // The counter is wider than a byte because a u8 would wrap from 255 to 0 and never end the
    // loop.
    for (unsigned byte = 0; byte < 256; ++byte)
        pairs[byte] = {hex_digits[byte >> 4], hex_digits[byte & 15]};
    return pairs;
}();

// Writes two digits per byte from the front of out.
inline char *put_hex_byte(char *out, u8 byte)
{
    // The caller must have left two characters of room at out; no terminator is written. The
    // returned pointer is where the next byte's digits go.
    std::memcpy(out, hex_pairs[byte].data(), 2);
    return out + 2;
}

// The bytes of a bus word in address order, from eight bytes read in host order, each group of
// flip + 1 bytes reversed (flip is 0, 1, 3 or 7).
u64 flip_lanes(u64 word, unsigned flip)
{
    switch (flip)
    {
    case 1:
        return ((word & 0x00ff00ff00ff00ffULL) << 8) | ((word >> 8) & 0x00ff00ff00ff00ffULL);
    case 3:
        // Bytes are swapped within each half first, then the halves within each 32-bit group:
        // 0x11223344 becomes 0x22114433, then 0x44332211.
        word = ((word & 0x00ff00ff00ff00ffULL) << 8) | ((word >> 8) & 0x00ff00ff00ff00ffULL);
        return ((word & 0x0000ffff0000ffffULL) << 16) | ((word >> 16) & 0x0000ffff0000ffffULL);
    case 7:
        return __builtin_bswap64(word);
    default:
        return word;
    }
}

// Sixteen digits for the eight bytes of word, its lowest byte first.
inline char *put_hex_word(char *out, u64 word)
{
#if defined(__SSE2__)
    // The low half of the vector now holds the word with its lowest byte first, the order in which
    // the digits are wanted.
    __m128i const bytes = _mm_cvtsi64_si128(static_cast<long long>(word));
    __m128i const low_nibbles = _mm_set1_epi8(0x0f);
    // The shift works on 16-bit lanes, so bits of the neighbouring byte slide in; the mask removes
    // them and leaves each byte's high nibble.
    __m128i const high = _mm_and_si128(_mm_srli_epi16(bytes, 4), low_nibbles);
    __m128i const low = _mm_and_si128(bytes, low_nibbles);
    // Interleaving puts each byte's high digit before its low one: 0xab gives 0x0a, then 0x0b.
    __m128i const nibbles = _mm_unpacklo_epi8(high, low);
    // '0' + n, and 'a' - '0' - 10 more for n above 9.
    __m128i const letters = _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8('a' - '0' - 10));
    // For nibble 12 the sum is 48 + 12 + 39 = 99, the letter c. For nibble 7 the letter mask is 0,
    // and 48 + 7 = 55 is the digit 7.
    __m128i const text = _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), letters);
    // The unaligned store is needed because out can point anywhere inside a string.
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), text);
    return out + 16;
#else
    for (int i = 0; i < 8; ++i, word >>= 8)
        out = put_hex_byte(out, u8(word));
    return out;
#endif
}

// The low byte of the sum of the text's bytes, eight at a time: bytes are summed into 16-bit
// lanes, which hold up to 128 steps of two bytes each without carrying over.
u8 packet_checksum(std::string_view text)
{
    constexpr u64 lanes = 0x00ff00ff00ff00ffULL;
    char const *data = text.data();
    std::size_t left = text.size();
    unsigned sum = 0;
    while (left >= 8)
    {
        u64 acc = 0;
        // A block is at most 128 words, or 1024 bytes: a lane then holds no more than 128 * 2 *
        // 255 = 65280. A 129th word could bring it to 65790, which would spill into the next lane.
        std::size_t const words = std::min<std::size_t>(left / 8, 128);
        for (std::size_t i = 0; i < words; ++i, data += 8)
        {
            u64 word;
            // Copied rather than read through a cast pointer, since data need not be aligned. The
            // host's byte order makes no difference to a sum.
            std::memcpy(&word, data, 8);
            acc += (word & lanes) + ((word >> 8) & lanes);
        }
        left -= words * 8;
        // Folds the four lanes into the total. Should sum wrap, its low byte, which is all that is
        // returned, stays right.
        for (int lane = 0; lane < 4; ++lane)
            sum += unsigned(acc >> (16 * lane)) & 0xffff;
    }
    // At most seven bytes are left. The cast keeps a char above 0x7f from being added as a
    // negative number.
    while (left--)
        sum += u8(*data++);
    return u8(sum);
}

// Serves one client at a time, across machines: init_debugger points it at a new machine, and
// set_up binds it to the processor at the first stop. Bytes go from fill_input through parse_byte
// to handle_packet, and replies gather in m_output until flush_output sends them.
// wait_for_debugger and debugger_update both drive this path, the former only while the processor
// is stopped.
class debug_gdbstub : public osd_module, public debug_module
{
public:
    debug_gdbstub() : osd_module("debugger", "gdbstub") {}

    // Only the port is noted here. The socket is opened by set_up at the first stop, so a machine
    // that never stops opens none.
    int init(osd_options const &options) override
    {
        m_port = options.int_value("debugger_port");
        return 0;
    }
    void exit() override {}

    void init_debugger(running_machine &machine) override;
    // The connection already has its client, so m_accepted is set at once: an empty read then
    // means the end of the stream, not an accept. Unless listen ran earlier, m_bound_port is 0 and
    // disconnect opens no port afterwards.
    void use_connection(osd_file::ptr connection)
    {
        m_connection = std::move(connection);
        m_accepted = true;
        m_detached = false;
    }
    void wait_for_debugger(device_t &device, bool new_stop) override;
    void debugger_update() override;

private:
    // One register as the client sees it. The number is also its index in m_registers.
    struct exposed_register
    {
        std::string remote_name;
        int number;
        int type;
        int bit_width;
        int state_index;
        device_state_entry const *entry; // the processor's, kept while this machine runs
    };

    // Where parse_byte stands within "$body#hh". It is kept between calls, so a packet may arrive
    // in pieces.
    enum class packet_state
    {
        idle = 0,
        body = 1,
        checksum_high = 2,
        checksum_low = 3
    };

    // What a handler leaves for handle_packet to do. With reply_sent nothing more goes out now,
    // either because the handler queued its reply or because the reply comes later, as for "c".
    // The others become "OK", "E01" and the empty reply, which in this protocol marks an
    // unsupported packet.
    enum reply_kind
    {
        reply_sent = 0,
        reply_ok = 1,
        reply_error = 2,
        reply_unsupported = 3
    };

    // A read that would block and the arrival of a client both count as nothing. After closed,
    // m_connection is either empty or a new listening socket.
    enum class read_result
    {
        data,
        nothing,
        closed
    };

    void set_up();
    // Also true for a listening socket that has no client yet; m_accepted tells the two apart.
    bool connected() const noexcept { return bool(m_connection); }
    read_result fill_input();
    void disconnect();
    // Opens the listening socket; false when it cannot.
    bool listen(int port);
    void parse_byte(u8 byte);
    // Appends without packet framing, for the one-character acknowledgements.
    void write_raw(std::string_view text) { m_output.append(text); }
    void flush_output();
    void send_reply(std::string_view text);
    void handle_packet();
    reply_kind handle_m(std::string_view args);
    // Appends the bytes from address that lie in one stretch of plain memory, at most length;
    // returns how many (0 when the address is not served by plain memory).
    u64 append_plain_memory(std::string &reply, offs_t address, u64 length);
    reply_kind handle_M(std::string_view args);
    reply_kind handle_q(std::string_view args);
    reply_kind handle_g(std::string_view args);
    reply_kind handle_G(std::string_view args);
    reply_kind handle_p(std::string_view args);
    reply_kind handle_P(std::string_view args);
    reply_kind handle_z(std::string_view args, bool set);
    reply_kind serve_description(u32 offset, u32 length);
    void send_stop_packet();
    std::string get_register_string(int number);
    bool parse_register_string(u64 &value, std::string_view &text, int number);
    bool translate(u64 client_address, offs_t &address);
    device_debug *visible_debug() const;
    bool stopped() const { return m_debug_cpu && m_debug_cpu->is_stopped(); }

    running_machine *m_machine = nullptr;
    device_t *m_cpu = nullptr;
    device_state_interface *m_cpu_state = nullptr;
    device_memory_interface *m_cpu_memory = nullptr;
    address_space *m_program_space = nullptr;
    debugger_cpu *m_debug_cpu = nullptr;
    debugger_console *m_console = nullptr;
    int m_port = 23946;
    int m_bound_port = 0; // where the stub listened first (the system's pick for port 0)
    // Set by "k", so that disconnect does not listen again for a machine that is about to exit.
    bool m_killed = false;
    osd_file::ptr m_connection;
    bool m_accepted = false; // the listening socket has taken its client
    bool m_big_endian = false;
    // True once set_up has run to its end for the current machine.
    bool m_started = false;
    // While set, wait_for_debugger resumes each stop at once instead of serving it.
    bool m_detached = false;
    // The client has resumed the processor and is still owed the stop reply.
    bool m_stop_pending = false;
    // The client has read at least part of the description. Until then the register packets are
    // refused, because their layout comes from it.
    bool m_description_sent = false;
    std::vector<exposed_register> m_registers;
    // Numbers of the registers added to stop replies; the set keeps them ascending.
    std::set<int> m_expedited;
    std::string m_arch_name;
    std::string m_feature_name;
    // Maps the translated address of a watchpoint to the address the client gave, which is the one
    // the stop reply must name.
    std::map<u32, u64> m_watch_addresses;
    std::optional<std::pair<read_or_write, u32>> m_last_watchpoint;
    // Built on demand and stored already escaped; empty means it has to be built.
    std::string m_description;
    std::string m_output; // what goes out after the packet in hand
    // Bytes from m_inbuf_pos up to m_inbuf_len have been read but not parsed. When the two are
    // equal, the next step is another read.
    std::array<u8, 512> m_inbuf{};
    u32 m_inbuf_len = 0;
    u32 m_inbuf_pos = 0;
    packet_state m_parse_state = packet_state::idle;
    // One longer than the longest body, for the terminator that parse_byte adds.
    std::array<char, MAX_PACKET + 1> m_packet{};
    int m_packet_len = 0;
    u8 m_packet_sum = 0;
    u8 m_received_sum = 0;
};

void debug_gdbstub::init_debugger(running_machine &machine)
{
    // A new machine: what was bound to the old one is rebuilt at its first stop; an open
    // connection (and what the client has read) is kept.
    m_machine = &machine;
    // These lead into the old machine and must not outlive it. While m_debug_cpu is null,
    // stopped() is false and an interrupt byte has no effect.
    m_cpu = nullptr;
    m_cpu_state = nullptr;
    m_cpu_memory = nullptr;
    m_program_space = nullptr;
    m_debug_cpu = nullptr;
    m_console = nullptr;
    m_registers.clear();
    m_expedited.clear();
    m_description.clear();
    m_watch_addresses.clear();
    m_last_watchpoint.reset();
    m_started = false;
    m_stop_pending = false;
    m_killed = false;
    // With a client attached, m_detached and m_description_sent carry over: one that left with "D"
    // still gets no stops, and one that knows the registers need not read them again.
    if (!m_connection || !m_accepted)
    {
        // Without a client the new machine waits for one at its first stop.
        m_detached = false;
        m_description_sent = false;
    }
}

// Binds the stub to the first processor the enumeration yields. Each failure throws before
// m_started is set, so a broken set-up is not taken for a finished one.
void debug_gdbstub::set_up()
{
    for (device_t &device : device_enumerator(m_machine->root_device(), 255))
        if (dynamic_cast<cpu_device *>(&device))
        {
            m_cpu = &device;
            break;
        }
    if (!m_cpu)
        throw emu_fatalerror("gdbstub: cannot find any CPUs\n");

    gdb_register_map const *const map = gdb_find_register_map(m_cpu->shortname());
    if (!map)
        throw emu_fatalerror("gdbstub: cpuname %s not found in gdb stub descriptions\n", m_cpu->shortname());

    m_cpu_state = dynamic_cast<device_state_interface *>(m_cpu);
    m_cpu_memory = dynamic_cast<device_memory_interface *>(m_cpu);
    // Space 0 is the one that the memory packets and watchpoints work on.
    m_program_space = m_cpu_memory ? m_cpu_memory->space_ptr(0) : nullptr;
    if (!m_cpu_state || !m_program_space)
        throw emu_fatalerror("gdbstub: cpuname %s not found in gdb stub descriptions\n", m_cpu->shortname());
    m_debug_cpu = &m_machine->debugger().cpu();
    m_console = &m_machine->debugger().console();
    m_big_endian = m_program_space->endianness() == endianness_t::big;
    m_arch_name = map->architecture;
    m_feature_name = map->feature;

    // The map's order fixes the client's numbering, since registers are numbered in the order they
    // are stored here.
    for (auto const &description : map->registers)
    {
        device_state_entry const *found = nullptr;
        for (auto const &entry : m_cpu_state->state_entries())
            if (description.state_symbol == entry->symbol())
            {
                found = entry.get();
                break;
            }
        if (!found)
        {
            osd_printf_info("gdbstub: could not find register [%s]\n", description.remote_name);
            // A register that is not found takes no number: with the second of three missing, the
            // third becomes number 1.
            continue;
        }
        int const number = int(m_registers.size());
        // An override of -1 means none; the width then follows from the state entry, so 4 bytes
        // give 32 bits.
        int const width = description.width_override != -1 ? description.width_override : found->datasize() * 8;
        m_registers.push_back({description.remote_name, number, description.type, width, found->index(), found});
        if (description.in_stop_reply)
            m_expedited.insert(number);
    }

    // A connection handed in earlier, or kept from the previous machine, is used as it is.
    if (!m_connection && !listen(m_port))
        throw emu_fatalerror("gdbstub: failed to start listening on port %d\n", m_port);
    m_started = true;
}

bool debug_gdbstub::listen(int port)
{
    std::string const path = "socket.127.0.0.1:" + std::to_string(port);
    std::uint64_t size = 0;
    // open returns an error condition, so a true value here is the failure.
    if (osd_file::open(path, OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, m_connection, size))
        return false;
    // The new socket has no client; fill_input sets this again when one arrives.
    m_accepted = false;
    int const bound = win_socket_local_port(*m_connection);
    // disconnect listens on this port again, so a port the system picked for 0 stays the same for
    // the next client. A negative result falls back to the port asked for.
    m_bound_port = bound >= 0 ? bound : port;
    osd_printf_info("gdbstub: listening on port %d\n", m_bound_port);
    // A client reads the port from here while the machine waits for it.
    std::fflush(stdout);
    return true;
}

// Debug state of the processor the console shows. It is null without a machine, a visible
// processor or a debug object, so callers test it at each use.
device_debug *debug_gdbstub::visible_debug() const
{
    device_t *const visible = m_machine ? m_machine->debugger().console().get_visible_cpu() : nullptr;
    return visible ? visible->debug() : nullptr;
}

// The core calls this repeatedly while the processor is stopped, so each call serves what is
// waiting and returns. The first stop only sets things up, later new stops record their cause and
// send the stop reply that is owed, and then input is served.
void debug_gdbstub::wait_for_debugger(device_t &, bool new_stop)
{
    if (m_detached)
    {
        // Nobody serves this stop: resume as the module without an interface does.
        if (device_debug *const debug = visible_debug())
            debug->go();
        return;
    }
    if (!m_started)
    {
        set_up();
    }
    else if (new_stop)
    {
        if (device_debug *const debug = visible_debug())
        {
            // Looked up at each new stop, so that an earlier watchpoint hit is not reported for a
            // stop it did not cause.
            debug_watchpoint const *const watch = debug->take_triggered_watchpoint();
            if (watch)
                m_last_watchpoint.emplace(watch->type(), u32(watch->address()));
            else
                m_last_watchpoint.reset();
            // The result is dropped: a stop at a breakpoint is reported without naming it.
            debug->take_triggered_breakpoint();
        }
        // Only a client that sent "c" or "s" is waiting for this reply. Other stops are not
        // announced; the client can ask with "?".
        if (m_stop_pending)
        {
            m_stop_pending = false;
            send_stop_packet();
            // This reply is not made inside parse_byte, whose flush would send it, so it is
            // flushed here.
            flush_output();
        }
    }

    // Serve until a packet resumes execution, or until the input runs dry: the core calls again
    // while stopped, and takes exit requests in between.
    while (stopped() && connected() && !m_detached)
    {
        // Bytes from an earlier read come first. A packet that resumes the processor ends the
        // loop, and whatever followed it in the buffer stays there for the next call.
        if (m_inbuf_pos == m_inbuf_len)
        {
            read_result const got = fill_input();
            if (got == read_result::closed)
            {
                // The client is gone and cannot resume the processor any more, so that is done
                // here.
                if (device_debug *const debug = visible_debug())
                    debug->go();
                return;
            }
            if (got == read_result::nothing)
            {
                // A pause of one millisecond keeps the core's repeated calls from using a whole
                // host processor while the client is silent.
                osd_sleep(osd_ticks_per_second() / 1000);
                return;
            }
        }
        parse_byte(m_inbuf[m_inbuf_pos++]);
    }
    // The loop does not wait when there is no connection, so the same pause is made here.
    if (!connected())
        osd_sleep(osd_ticks_per_second() / 1000);
}

// Serves the client outside stops. This is how the interrupt byte reaches a running machine and
// how a new client is taken after one has left.
void debug_gdbstub::debugger_update()
{
    // A read that leaves room in the buffer took all that was waiting: what arrives later is
    // served by the next update, without a read that would find nothing on every one.
    bool drained = false;
    while (connected())
    {
        if (m_inbuf_pos == m_inbuf_len)
        {
            if (drained || fill_input() != read_result::data)
                return;
            // A full read of 512 bytes may have left more in the socket, so only then is another
            // one made.
            drained = m_inbuf_len < m_inbuf.size();
        }
        parse_byte(m_inbuf[m_inbuf_pos++]);
    }
}

// Refills the input buffer with a single read. Both marks are reset first, so the buffer counts as
// empty after nothing or closed. Callers must have used it up, since unparsed bytes would be lost.
debug_gdbstub::read_result debug_gdbstub::fill_input()
{
    m_inbuf_pos = 0;
    m_inbuf_len = 0;
    std::uint32_t actual = 0;
    std::error_condition const error = m_connection->read(m_inbuf.data(), 0, u32(m_inbuf.size()), actual);
    if (error == std::errc::operation_would_block)
        return read_result::nothing;
    if (error)
    {
        disconnect();
        return read_result::closed;
    }
    if (actual == 0)
    {
        // The first empty success is the listener taking its client; a later one is the end
        // of the client's stream.
        if (!m_accepted)
        {
            m_accepted = true;
            if (m_detached)
            {
                // A client after one that left: the machine stops for it, and it reads the
                // description afresh.
                m_detached = false;
                m_description_sent = false;
                // A stop reply owed to the former client must not reach this one unasked.
                m_stop_pending = false;
                m_last_watchpoint.reset();
                if (m_debug_cpu)
                    m_debug_cpu->set_execution_stopped();
            }
            return read_result::nothing;
        }
        disconnect();
        return read_result::closed;
    }
    m_inbuf_len = actual;
    return read_result::data;
}

// Drops the client together with its half-read packet and, where possible, listens for the next
// one. Afterwards m_connection may be a new listening socket, so a caller must not go on using it
// as the old client.
void debug_gdbstub::disconnect()
{
    osd_printf_info("gdbstub: client disconnected\n");
    std::fflush(stdout);
    m_connection.reset();
    m_inbuf_len = m_inbuf_pos = 0;
    m_parse_state = packet_state::idle;
    // The machine runs on as after "D", and the next client is taken on the port the stub
    // listened on (none when it was handed its connection).
    m_detached = true;
    // Listening again needs a machine that was set up and is not being killed, and a port on which
    // listen once succeeded.
    if (m_started && !m_killed && m_bound_port && !listen(m_bound_port))
        osd_printf_info("gdbstub: failed to start listening on port %d\n", m_bound_port);
}

// Feeds one byte to the packet reader. For "$g#67" the body g sums to 0x67 and the digits give 6 *
// 16 + 7 = 0x67, so the packet is acknowledged and handled. After bad framing the reader returns
// to idle and waits for the next "$".
void debug_gdbstub::parse_byte(u8 byte)
{
    switch (m_parse_state)
    {
    case packet_state::idle:
        if (byte == '$')
        {
            m_packet_len = 0;
            m_packet_sum = 0;
            m_parse_state = packet_state::body;
        }
        else if (byte == 0x03)
        {
            // 0x03 outside a packet is the client's interrupt; it has no framing and gets no
            // acknowledgement. Other bytes seen while idle, such as the client's own "+", are
            // skipped.
            if (m_debug_cpu)
                m_debug_cpu->set_execution_stopped();
        }
        break;
    case packet_state::body:
        if (byte == '#')
            m_parse_state = packet_state::checksum_high;
        else if (std::size_t(m_packet_len) < MAX_PACKET)
        {
            // Only body bytes enter the sum; the "$" and "#" around them do not.
            m_packet[std::size_t(m_packet_len++)] = char(byte);
            m_packet_sum = u8(m_packet_sum + byte);
        }
        else
        {
            // No acknowledgement is sent. The rest of the overlong packet is skipped as idle bytes
            // up to the next "$".
            osd_printf_info("gdbstub: packet buffer overflow!\n");
            m_parse_state = packet_state::idle;
        }
        break;
    case packet_state::checksum_high:
        if (hex_digit_value(char(byte)) >= 0)
        {
            m_received_sum = u8(hex_digit_value(char(byte)));
            m_parse_state = packet_state::checksum_low;
        }
        else
        {
            osd_printf_info("gdbstub: invalid checksum!\n");
            m_parse_state = packet_state::idle;
        }
        break;
    case packet_state::checksum_low:
        // Set first, so that each way out of this state leaves the reader ready for a new packet.
        m_parse_state = packet_state::idle;
        if (hex_digit_value(char(byte)) < 0)
        {
            osd_printf_info("gdbstub: invalid checksum!\n");
            break;
        }
        m_received_sum = u8(m_received_sum * 16 + hex_digit_value(char(byte)));
        if (m_received_sum == m_packet_sum)
        {
            m_packet[std::size_t(m_packet_len)] = '\0';
            // Queued before the handler runs, so that it precedes whatever the handler queues.
            write_raw("+");
            handle_packet();
        }
        else
        {
            osd_printf_info("gdbstub: bad checksum!\n");
            // Asks the client to send the packet again.
            write_raw("-");
        }
        // The acknowledgement and the reply leave together, in that order.
        flush_output();
        break;
    }
}

// Writes m_output in as many partial writes as it takes. The buffer is empty afterwards in each
// case: what could not be sent is dropped.
void debug_gdbstub::flush_output()
{
    std::string_view const text = m_output;
    std::size_t done = 0;
    // A client that stops reading while its replies pile up is dropped rather than let it hold
    // the emulation thread.
    osd_ticks_t const patience = osd_ticks_per_second() * WRITE_PATIENCE_SECONDS;
    osd_ticks_t waiting_since = 0;
    while (m_connection && done < text.size())
    {
        std::uint32_t actual = 0;
        std::error_condition const error =
            win_socket_write_some(*m_connection, text.data() + done, u32(text.size() - done), actual);
        if (error == std::errc::operation_would_block)
        {
            osd_ticks_t const now = osd_ticks();
            if (!waiting_since)
                waiting_since = now;
            else if (now - waiting_since > patience)
            {
                disconnect();
                // Needed although the loop tests m_connection: disconnect may have put a new
                // listening socket there, and the rest of the old reply must not go to it.
                break;
            }
            osd_sleep(osd_ticks_per_second() / 1000);
            continue;
        }
        if (error)
            break; // the next read reports the lost client
        // Progress ends the wait, so the five seconds apply to each stall and not to the reply as
        // a whole. Zero stands for not waiting.
        waiting_since = 0;
        done += actual;
    }
    m_output.clear();
}

// Queues the text framed as "$text#hh": "OK" becomes "$OK#9a", since 0x4f + 0x4b = 0x9a, and an
// empty text becomes "$#00". Nothing is escaped here, so the text must not contain "$" or "#".
void debug_gdbstub::send_reply(std::string_view text)
{
    m_output.push_back('$');
    m_output.append(text);
    m_output.push_back('#');
    append_hex_byte(m_output, packet_checksum(text));
}

// The first character selects the packet type and the rest goes to its handler. A handler either
// queues its own reply or returns a kind that the second switch turns into one.
void debug_gdbstub::handle_packet()
{
    // A view into m_packet, which holds until the next packet is read over it.
    std::string_view const body(m_packet.data(), std::size_t(m_packet_len));
    if (body.empty())
    {
        send_reply("");
        return;
    }
    char const command = body.front();
    std::string_view const args = body.substr(1);
    reply_kind result = reply_unsupported;
    switch (command)
    {
    case '!':
        result = reply_ok;
        break;
    case '?':
        send_stop_packet();
        result = reply_sent;
        break;
    case 'c':
    case 's':
        // These packets may carry an address to resume at; that form is answered as unsupported.
        if (!args.empty())
            break;
        if (device_debug *const debug = visible_debug())
        {
            if (command == 'c')
                debug->go();
            else
                debug->single_step(1);
        }
        // Nothing is sent now. The protocol answers a resume with the stop reply, which
        // wait_for_debugger sends at the next new stop.
        m_stop_pending = true;
        result = reply_sent;
        break;
    case 'D':
        if (!args.empty())
            break;
        if (device_debug *const debug = visible_debug())
            debug->go();
        // The connection stays open, so that "OK" can still go out; it is dropped when the client
        // closes its end.
        m_detached = true;
        result = reply_ok;
        break;
    case 'k':
        // Must precede flush_output, which can end in disconnect, where this flag prevents a new
        // listening socket.
        m_killed = true;
        m_machine->schedule_exit();
        if (device_debug *const debug = visible_debug())
            debug->go();
        m_detached = true;
        // Sends the queued "+" while there is still a connection; "k" itself has no reply.
        flush_output();
        m_connection.reset();
        return;
    case 'g':
        result = handle_g(args);
        break;
    case 'G':
        result = handle_G(args);
        break;
    case 'p':
        result = handle_p(args);
        break;
    case 'P':
        result = handle_P(args);
        break;
    case 'm':
        result = handle_m(args);
        break;
    case 'M':
        result = handle_M(args);
        break;
    case 'H':
        // The processor appears as a single thread numbered 1. In the protocol 0 means any thread
        // and -1 all threads, so these three values select it.
        if (args.size() >= 2 && (args[0] == 'c' || args[0] == 'g'))
        {
            std::string_view const thread = args.substr(1);
            if (thread == "0" || thread == "1" || thread == "-1")
                result = reply_ok;
        }
        break;
    case 'T':
        result = (args == "0" || args == "1" || args == "-1") ? reply_ok : reply_error;
        break;
    case 'q':
        result = handle_q(args);
        break;
    case 'Z':
        result = handle_z(args, true);
        break;
    case 'z':
        result = handle_z(args, false);
        break;
    default:
        break;
    }
    switch (result)
    {
    case reply_sent:
        break;
    case reply_ok:
        send_reply("OK");
        break;
    case reply_error:
        send_reply("E01");
        break;
    case reply_unsupported:
        send_reply("");
        break;
    }
}

// Gives a register as hexadecimal text in the target's byte order. A 16-bit register holding 0x12
// gives "0012" on a big-endian target; on a little-endian one it is swapped to 0x1200 and gives
// "1200".
std::string debug_gdbstub::get_register_string(int number)
{
    exposed_register const &reg = m_registers[std::size_t(number)];
    device_state_entry const *const entry = reg.entry;
    u64 value = entry ? entry->value() : 0;
    // The test avoids a shift by 64, which is undefined; at that width there is nothing to mask.
    if (reg.bit_width < 64)
        value &= (u64(1) << reg.bit_width) - 1;
    if (!m_big_endian)
        value = swap_bytes(value, reg.bit_width);
    // At least the width's digits, more when the value has them.
    int digits = 1;
    while (digits < 16 && (value >> (4 * digits)))
        ++digits;
    digits = std::max(digits, hex_width(reg.bit_width));
    std::string text(std::size_t(digits), '0');
    // Fills from the right and stops when the value is used up; the zeros already in the string
    // pad the left.
    for (int i = digits - 1; i >= 0 && value; --i, value >>= 4)
        text[std::size_t(i)] = hex_digits[value & 15];
    return text;
}

// Undoes get_register_string. At most the width's digits are taken from text; fewer are accepted,
// but none at all is a failure.
bool debug_gdbstub::parse_register_string(u64 &value, std::string_view &text, int number)
{
    exposed_register const &reg = m_registers[std::size_t(number)];
    if (!take_hex_field(text, value, std::size_t(hex_width(reg.bit_width))))
        return false;
    if (!m_big_endian)
        value = swap_bytes(value, reg.bit_width);
    return true;
}

// Sends the registers back to back in number order, without separators. The client cuts them apart
// by the widths in the description, which is why it must have read that first.
debug_gdbstub::reply_kind debug_gdbstub::handle_g(std::string_view args)
{
    if (!m_description_sent)
        return reply_error;
    if (!args.empty())
        return reply_unsupported;
    std::string reply;
    reply.reserve(m_registers.size() * 8);
    for (std::size_t i = 0; i < m_registers.size(); ++i)
        reply += get_register_string(int(i));
    send_reply(reply);
    return reply_sent;
}

// Takes the same layout that handle_g sends. Registers of 16 and 32 bits use digits 0 to 3 and 4
// to 11, so the text must be exactly 12 digits long.
debug_gdbstub::reply_kind debug_gdbstub::handle_G(std::string_view args)
{
    if (!m_description_sent)
        return reply_error;
    std::size_t position = 0;
    for (std::size_t i = 0; i < m_registers.size(); ++i)
    {
        std::size_t const field = std::size_t(m_registers[i].bit_width / 8) * 2;
        if (position + field > args.size())
            return reply_error;
        // The field itself: parsing never reaches into the next register's digits.
        std::string_view text = args.substr(position, field);
        u64 value = 0;
        if (!parse_register_string(value, text, int(i)))
            return reply_error;
        if (device_state_entry const *const entry = m_registers[i].entry)
            entry->set_value(value);
        position += field;
    }
    return position == args.size() ? reply_ok : reply_error;
}

// The number is hexadecimal, so "p10" asks for register 16. It is compared with the register count
// as a 64-bit value, before the cast to int.
debug_gdbstub::reply_kind debug_gdbstub::handle_p(std::string_view args)
{
    if (!m_description_sent)
        return reply_error;
    u64 number = 0;
    if (!take_hex(args, number, 8) || number >= m_registers.size())
        return reply_error;
    send_reply(get_register_string(int(number)));
    return reply_sent;
}

// On a little-endian target "P2=78563412" sets register 2, if it has 32 bits, to 0x12345678.
debug_gdbstub::reply_kind debug_gdbstub::handle_P(std::string_view args)
{
    if (!m_description_sent)
        return reply_error;
    u64 number = 0;
    if (!take_hex(args, number, 8) || !take_char(args, '=') || number >= m_registers.size())
        return reply_error;
    u64 value = 0;
    if (!parse_register_string(value, args, int(number)))
        return reply_error;
    if (device_state_entry const *const entry = m_registers[std::size_t(number)].entry)
        entry->set_value(value);
    return reply_ok;
}

// Turns a client address, cut to 32 bits, into one of the program space. The parameter is both
// input and output of the translation, so it must be used only when the result is true.
bool debug_gdbstub::translate(u64 client_address, offs_t &address)
{
    address = offs_t(u32(client_address));
    return m_cpu_memory->memory_translate(0, debugger_commands::TRANSLATE_READ_DEBUG, address);
}

// "m1000,10" reads 16 bytes from 0x1000 and is answered with 32 digits. Only the start is
// translated; the following bytes are taken from consecutive addresses.
debug_gdbstub::reply_kind debug_gdbstub::handle_m(std::string_view args)
{
    u64 client_address = 0;
    u64 length = 0;
    if (!m_program_space || !take_hex(args, client_address, 16) || !take_char(args, ',') ||
        !take_hex(args, length, 16) || length > MAX_MEMORY_LENGTH)
        return reply_error;
    offs_t address = 0;
    if (!translate(client_address, address))
        return reply_error;
    std::string reply;
    reply.reserve(std::size_t(length) * 2);
    {
        running_machine::side_effects_disabler const quiet(m_machine, true);
        for (u64 i = 0; i < length;)
        {
            // The sum is cut to 32 bits, so the byte after 0xffffffff is read from 0.
            offs_t const at = offs_t(u32(address + u32(i)));
            u64 const plain = append_plain_memory(reply, at, length - i);
            if (plain)
                i += plain;
            else
            {
                // After this single byte the bulk path is tried again, so a read that passes from
                // a device into plain memory speeds up at the border.
                append_hex_byte(reply, m_program_space->read_byte(at));
                ++i;
            }
        }
    }
    send_reply(reply);
    return reply_sent;
}

u64 debug_gdbstub::append_plain_memory(std::string &reply, offs_t address, u64 length)
{
    // Byte addresses over plain host memory only: anything else (taps, devices, banks, word
    // addresses) is read byte by byte through the space.
    address_space &space = *m_program_space;
    if (space.addr_shift() != 0)
        return 0;
    memory_plain_range const range = space.plain_memory_at(read_or_write::READ, address);
    unsigned const unit = space.data_width() / 8;
    // The stretch must start on a bus word boundary, because the lane flip works on offsets from
    // its start. For a 32-bit bus, unit is 4 and the low two bits of the start must be 0.
    if (!range.base || address < range.start || address > range.end || unit == 0 || (range.start & (unit - 1)))
        return 0;
    // Bus words are stored in host order: a byte's lane flips when the orders differ.
    bool const host_big = std::endian::native == std::endian::big;
    // A mask XORed into the byte offset. On a little-endian host a big-endian 16-bit bus gives 1,
    // which exchanges offsets 0 and 1; a 32-bit bus gives 3, which turns 0, 1, 2, 3 into 3, 2, 1,
    // 0. An 8-bit bus gives 0.
    unsigned const flip = (space.endianness() == endianness_t::big) != host_big ? unit - 1 : 0;
    // The end is inclusive. Widening before the 1 is added keeps a stretch from 0 to 0xffffffff
    // from getting a length of 0.
    u64 const count = std::min<u64>(length, u64(range.end - address) + 1);
    offs_t const first = address - range.start;
    std::size_t const at = reply.size();
    // Resized once, before out is taken: growing the string later could move its storage and leave
    // out dangling.
    reply.resize(at + std::size_t(count) * 2);
    char *out = reply.data() + at;
    u8 const *const base = range.base;
    // With first at 6 and a count of 20, two bytes go singly, two words cover offsets 8 to 23, and
    // the last two bytes go singly again.
    u64 i = 0;
    // Byte by byte up to a host word boundary, then eight bytes at a time (whole bus words,
    // since the stretch starts on one), then the rest.
    for (; i < count && ((first + offs_t(i)) & 7); ++i)
        out = put_hex_byte(out, base[(first + offs_t(i)) ^ flip]);
    for (; i + 8 <= count; i += 8)
    {
        u64 word;
        std::memcpy(&word, base + first + offs_t(i), 8);
        // put_hex_word sends the lowest byte first, so on a big-endian host the word is reversed
        // to bring the byte at the lowest address there.
        if constexpr (std::endian::native == std::endian::big)
            word = __builtin_bswap64(word);
        out = put_hex_word(out, flip_lanes(word, flip));
    }
    for (; i < count; ++i)
        out = put_hex_byte(out, base[(first + offs_t(i)) ^ flip]);
    return count;
}

// "M1000,2:abcd" writes 0xab to 0x1000 and 0xcd to 0x1001. The digits are all decoded before the
// first write, so a malformed packet changes no memory.
debug_gdbstub::reply_kind debug_gdbstub::handle_M(std::string_view args)
{
    u64 client_address = 0;
    u64 length = 0;
    if (!m_program_space || !take_hex(args, client_address, 16) || !take_char(args, ',') ||
        !take_hex(args, length, 16) || !take_char(args, ':') || length > MAX_MEMORY_LENGTH)
        return reply_error;
    offs_t address = 0;
    if (!translate(client_address, address))
        return reply_error;
    // The length is at most 8192 by now, so doubling it cannot overflow.
    if (args.size() != length * 2)
        return reply_error;
    std::vector<u8> data;
    data.reserve(std::size_t(length));
    for (u64 i = 0; i < length; ++i)
    {
        std::string_view field = args.substr(std::size_t(i * 2), 2);
        u64 byte = 0;
        // A leftover character means that the second of the pair was no hexadecimal digit, as in
        // "1x".
        if (!take_hex_field(field, byte, 2) || !field.empty())
            return reply_error;
        data.push_back(u8(byte));
    }
    for (std::size_t i = 0; i < data.size(); ++i)
        m_program_space->write_byte(offs_t(u32(address + u32(i))), data[i]);
    return reply_ok;
}

// The first two queries are matched on their opening text, the others on the name before the first
// colon: "Xfer:features:read:target.xml:0,1000" has the name Xfer and leaves the remainder in
// rest.
debug_gdbstub::reply_kind debug_gdbstub::handle_q(std::string_view args)
{
    if (!args.empty() && args.front() == 'C')
    {
        send_reply("QC1");
        return reply_sent;
    }
    if (args.substr(0, 5) == "Rcmd,")
    {
        std::string_view hex = args.substr(5);
        if (hex.size() % 2)
            return reply_error;
        // The command arrives as two digits per character: "Rcmd,68656c70" carries help.
        std::string command;
        while (!hex.empty())
        {
            std::string_view field = hex.substr(0, 2);
            u64 byte = 0;
            if (!take_hex_field(field, byte, 2) || !field.empty())
                return reply_error;
            command.push_back(char(byte));
            hex.remove_prefix(2);
        }
        if (!m_console)
            return reply_error;
        text_buffer *const text = m_console->console_textbuf();
        // Emptied first, so that the lines found after the command do not include older output.
        if (text)
            text_buffer_clear(*text);
        {
            // The client is a network peer: its commands run under the remote scope.
            debugger_console::remote_scope const scope(*m_console);
            m_console->execute_command(command, false);
        }
        if (!text)
            return reply_ok;
        u32 const lines = text_buffer_num_lines(*text);
        if (lines == 0)
            return reply_ok;
        std::string reply;
        for (u32 i = 0; i < lines; ++i)
        {
            // Output goes back as hexadecimal pairs, which also keeps "$" and "#" out of the
            // reply.
            if (char const *const line = text_buffer_get_seqnum_line(*text, text_buffer_line_index_to_seqnum(*text, i)))
                for (char const *c = line; *c; ++c)
                    append_hex_byte(reply, u8(*c));
            // The newline that ends each line, in the same hexadecimal form.
            reply += "0A";
        }
        send_reply(reply);
        return reply_sent;
    }
    std::string_view name = args;
    std::string_view rest;
    if (auto const colon = args.find(':'); colon != std::string_view::npos)
    {
        name = args.substr(0, colon);
        rest = args.substr(colon + 1);
    }
    if (name == "Supported")
    {
        char text[64];
        std::snprintf(text, sizeof(text), "PacketSize=%x;qXfer:features:read+", unsigned(MAX_PACKET));
        send_reply(text);
        return reply_sent;
    }
    if (name == "Xfer")
    {
        constexpr std::string_view prefix = "features:read:target.xml:";
        if (rest.substr(0, prefix.size()) != prefix)
            return reply_unsupported;
        rest.remove_prefix(prefix.size());
        u64 offset = 0;
        u64 length = 0;
        // Kept because the parsing below eats from rest, and the check after a failure has to
        // start from the beginning.
        std::string_view const fields = rest;
        if (!take_hex(rest, offset, 8) || !take_char(rest, ',') || !take_hex(rest, length, 8))
        {
            // A number too long for 32 bits is refused; anything else is not this query.
            std::string_view numbers = fields;
            u64 ignored = 0;
            // "100000000,10" has nine digits and gets "E01", while "x,10" is no number and gets
            // the empty reply. The values are thrown away, so it does not matter that they may
            // overflow.
            bool const overlong =
                (take_hex(numbers, ignored, 64) && take_char(numbers, ',') && take_hex(numbers, ignored, 64));
            return overlong ? reply_error : reply_unsupported;
        }
        return serve_description(u32(offset), u32(length));
    }
    if (name == "fThreadInfo")
    {
        // The list holds the one thread; the follow-up query is answered with "l", which ends it.
        send_reply("m1");
        return reply_sent;
    }
    if (name == "sThreadInfo")
    {
        send_reply("l");
        return reply_sent;
    }
    return reply_unsupported;
}

// Serves one part of the target description, building the whole at first use. The client asks with
// growing offsets until a reply starts with "l" for the last part instead of "m".
debug_gdbstub::reply_kind debug_gdbstub::serve_description(u32 offset, u32 length)
{
    if (m_description.empty())
    {
        std::string document = "<?xml version=\"1.0\"?>\n"
                               "<!DOCTYPE target SYSTEM \"gdb-target.dtd\">\n"
                               "<target version=\"1.0\">\n";
        document += "<architecture>" + m_arch_name + "</architecture>\n";
        document += "  <feature name=\"" + m_feature_name + "\">\n";
        // No numbers are written: the client counts the registers in the order listed, which is
        // that of m_registers.
        for (exposed_register const &reg : m_registers)
            document += "    <reg name=\"" + reg.remote_name + "\" bitsize=\"" + std::to_string(reg.bit_width) +
                        "\" type=\"" + gdb_register_type_str[reg.type] + "\"/>\n";
        document += "  </feature>\n</target>\n";
        // Characters with a meaning in packets are sent as "}" followed by the character XOR 0x20,
        // so "#" (0x23) becomes "}" and 0x03. send_reply relies on this being done here.
        for (char const c : document)
        {
            if (c == '#' || c == '$' || c == '}')
            {
                m_description.push_back('}');
                m_description.push_back(char(c ^ 0x20));
            }
            else
                m_description.push_back(c);
        }
    }
    std::size_t const size = m_description.size();
    // Tested before the unsigned subtraction below. An offset equal to the size passes and gives
    // "l" with no text.
    if (offset > size)
        return reply_error;
    // With 1000 characters and a length of 400, offset 0 gives "m" and 400 characters, while
    // offset 800 gives "l" and the last 200.
    std::size_t const count = std::min<std::size_t>(length, size - offset);
    std::string reply(offset + count < size ? "m" : "l");
    reply.append(m_description, offset, count);
    send_reply(reply);
    m_description_sent = true;
    return reply_sent;
}

// Sets or removes a breakpoint or watchpoint: "Z2,1000,4" watches writes to the four bytes at
// 0x1000. The type is decimal, the address and kind are hexadecimal, and text after the kind is
// refused.
debug_gdbstub::reply_kind debug_gdbstub::handle_z(std::string_view args, bool set)
{
    int type = 0;
    u64 client_address = 0;
    u64 kind = 0;
    if (!take_int(args, type) || !take_char(args, ',') || !take_hex(args, client_address, 16) ||
        !take_char(args, ',') || !take_hex(args, kind, 8) || !args.empty())
        return reply_error;
    device_debug *const debug = visible_debug();
    if (!debug)
        return reply_error;
    // The protocol's software and hardware breakpoints are treated alike, and the kind is not used
    // for them.
    if (type == 0 || type == 1)
    {
        offs_t const address = offs_t(u32(client_address));
        if (set)
        {
            debug->breakpoint_set(address, nullptr, {});
            return reply_ok;
        }
        // The client names a breakpoint by its address, while breakpoint_clear takes an index.
        debug_breakpoint const *const found = debug->breakpoint_find(address);
        if (!found)
            return reply_error;
        return debug->breakpoint_clear(found->index()) ? reply_ok : reply_error;
    }
    read_or_write mode;
    switch (type)
    {
    case 2:
        mode = read_or_write::WRITE;
        break;
    case 3:
        mode = read_or_write::READ;
        break;
    case 4:
        mode = read_or_write::READWRITE;
        break;
    default:
        return reply_unsupported;
    }
    offs_t address = 0;
    if (!m_program_space || !translate(client_address, address))
        return reply_error;
    if (set)
    {
        debug->watchpoint_set(*m_program_space, mode, address, offs_t(kind), nullptr, {});
        // A hit is recorded with the translated address, and send_stop_packet uses this entry to
        // get back to the client's own.
        m_watch_addresses[u32(address)] = client_address;
        return reply_ok;
    }
    m_watch_addresses.erase(u32(address));
    auto const &lists = debug->watchpoint_vector();
    // The lists are indexed by space number, so it is checked against their count first.
    int const spacenum = m_program_space->spacenum();
    if (spacenum < 0 || std::size_t(spacenum) >= lists.size())
        return reply_error;
    // Type, address and length must all match, since watchpoints of different types or lengths can
    // share an address.
    for (auto const &watch : lists[std::size_t(spacenum)])
        if (watch->type() == mode && watch->address() == address && watch->length() == offs_t(kind))
            return debug->watchpoint_clear(watch->index()) ? reply_ok : reply_error;
    return reply_error;
}

// Builds the stop reply, for "?" as well as for a new stop. 05 is the number of SIGTRAP. A write
// hit at 0x1000 gives "T05watch:1000;", followed by entries such as "0f:", the digits of register
// 15 and ";".
void debug_gdbstub::send_stop_packet()
{
    std::string reply = "T05";
    if (m_last_watchpoint)
    {
        switch (m_last_watchpoint->first)
        {
        case read_or_write::WRITE:
            reply += "watch";
            break;
        case read_or_write::READ:
            reply += "rwatch";
            break;
        case read_or_write::READWRITE:
            reply += "awatch";
            break;
        }
        char text[24];
        // A colon, up to 16 digits, a semicolon and the terminator need 19 characters.
        std::snprintf(text, sizeof(text), ":%llx;",
                      static_cast<unsigned long long>(m_watch_addresses[m_last_watchpoint->second]));
        reply += text;
    }
    // Register numbers mean nothing to a client that has not read the description, so they are
    // left out until then.
    if (m_description_sent)
        for (int const number : m_expedited)
        {
            char text[8];
            std::snprintf(text, sizeof(text), "%02x:", number);
            reply += text;
            reply += get_register_string(number);
            reply += ';';
        }
    send_reply(reply);
}

} // namespace

// Gives the stub a connection whose client is already present. To take the place of listening it
// must come before the first stop, when set_up opens a port if there is no connection. When the
// module is not this stub the result is false and the connection is not passed on.
bool gdbstub_use_connection(osd_module &stub, osd_file::ptr connection)
{
    auto *const gdbstub = dynamic_cast<debug_gdbstub *>(&stub);
    if (!gdbstub)
        return false;
    gdbstub->use_connection(std::move(connection));
    return true;
}

module_type const DEBUG_GDBSTUB = &module_creator<debug_gdbstub>;
