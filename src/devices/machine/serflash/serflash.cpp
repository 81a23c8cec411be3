/*
 * Emulates a paged flash chip over a memory region: commands, addresses and data arrive byte by
 * byte, and whole pages move between the region and a single page buffer. The flash_ methods
 * follow a protocol of command and confirming byte behind an enable gate; the n3d_ methods act on
 * single command bytes and ignore the gate. Both share the page buffer, the position in it and the
 * address byte counter. Erase and program change the region at once and flag the page in
 * m_flashwritemap. nvram_write stores the flagged pages, and nvram_read puts them back and flags
 * them again.
 */
#include "serflash.h"

#include "emu/devfind.h"
#include "emu/emucore.h"
#include "emu/memory/emumem.h"
#include "emu/machine.h"
#include "emu/save.h"

#include "lib/util/ioprocs.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

emu::detail::device_type_impl<serflash_device> const SERFLASH_device_type_record("serflash", "Serial Flash",
                                                                                 "src/devices/machine/serflash");
emu::detail::device_type_impl_base const &SERFLASH = SERFLASH_device_type_record;

namespace
{

constexpr u16 PAGE_SIZE = 0x840;
// Wider than a byte, so no command, not even 0xff, can be mistaken for it.
constexpr u32 NO_COMMAND = 0xffffffff;
constexpr u8 ID_BYTES[4] = {0xec, 0xf1, 0x00, 0x15};
constexpr u8 STATUS_READY = 0xe0;
// NVRAM records move through buffers of this size, not one call per record.
constexpr std::size_t STREAM_CHUNK = std::size_t(1) << 20;

// Fixes the byte order of the NVRAM file on any host: 0x123 becomes 23 01 00 00.
void put_le32(u8 *bytes, u32 value) noexcept
{
    bytes[0] = u8(value);
    bytes[1] = u8(value >> 8);
    bytes[2] = u8(value >> 16);
    bytes[3] = u8(value >> 24);
}

u32 get_le32(u8 const *bytes) noexcept
{
    return u32(bytes[0]) | (u32(bytes[1]) << 8) | (u32(bytes[2]) << 16) | (u32(bytes[3]) << 24);
}

// A large block written once: transparent huge pages spare most of its page faults, which
// otherwise cost more than the copies (a hint the host may ignore).
void advise_huge_pages(void *block, std::size_t length) noexcept
{
    constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t(1) << 21;
    std::uintptr_t const first = reinterpret_cast<std::uintptr_t>(block);
    // The start is rounded up and the end down, so the hint covers only whole 2 MiB pages inside
    // the block: 0x500000 bytes at 0x100000 give 0x200000 to 0x600000. A block that holds no whole
    // page is left alone.
    std::uintptr_t const start = (first + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    std::uintptr_t const end = (first + length) & ~(HUGE_PAGE - 1);
    if (end > start)
        ::madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
}

// Takes bytes from a stream a chunk at a time. A failed read, or the end of the stream before
// the bytes asked for, is failure.
class chunk_reader
{
public:
    explicit chunk_reader(util::read_stream &file) : m_file(file), m_buffer(STREAM_CHUNK) {}

    // On failure part of dest may already be written, so callers must not use it then.
    bool take(u8 *dest, std::size_t length)
    {
        while (length)
        {
            // Refilled only once the buffer is used up, so a record may lie across two reads.
            if (m_pos == m_len && !refill())
                return false;
            std::size_t const count = std::min(length, m_len - m_pos);
            std::memcpy(dest, m_buffer.data() + m_pos, count);
            m_pos += count;
            dest += count;
            length -= count;
        }
        return true;
    }

    // Whether another byte follows; a failed read counts as one (the file is not what it seems).
    bool more()
    {
        if (m_pos < m_len)
            return true;
        // The byte probed for is not kept for take, so this must come after the last take.
        m_pos = m_len = 0;
        std::size_t actual = 0;
        return m_file.read(m_buffer.data(), 1, actual) || actual != 0;
    }

private:
    bool refill()
    {
        m_pos = m_len = 0;
        std::size_t actual = 0;
        // A short read is accepted and the next refill goes on from there; no bytes at all means
        // the end.
        if (m_file.read(m_buffer.data(), m_buffer.size(), actual) || !actual)
            return false;
        m_len = actual;
        return true;
    }

    util::read_stream &m_file;
    std::vector<u8> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_len = 0;
};

// Gives bytes to a stream a chunk at a time; any failed or short write is failure.
class chunk_writer
{
public:
    explicit chunk_writer(util::write_stream &file) : m_file(file) { m_buffer.reserve(STREAM_CHUNK); }

    bool put(u8 const *bytes, std::size_t length)
    {
        // Written out before the buffer would pass its reserve: 495 records of 4 + 2,112 bytes
        // make 1,047,420, and the page of the next one forces a write first.
        if (m_buffer.size() + length > STREAM_CHUNK && !flush())
            return false;
        m_buffer.insert(m_buffer.end(), bytes, bytes + length);
        return true;
    }

    // The caller must finish with this, as nothing else writes the tail. The buffer is emptied
    // even on failure, so failed bytes are not tried again.
    bool flush()
    {
        std::size_t actual = 0;
        bool const ok =
            m_buffer.empty() || (!m_file.write(m_buffer.data(), m_buffer.size(), actual) && actual == m_buffer.size());
        m_buffer.clear();
        return ok;
    }

private:
    util::write_stream &m_file;
    std::vector<u8> m_buffer;
};

} // namespace

serflash_device::serflash_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, SERFLASH, tag, owner, clock), device_nvram_interface(mconfig, *this, true),
      m_page_size(PAGE_SIZE)
{
}

// Binds the device to its region and sizes the page flags and buffer from it. A missing region is
// fatal, since every page access goes straight to it.
void serflash_device::device_start()
{
    memory_region *const region = memregion(DEVICE_SELF);
    if (!region)
        throw emu_fatalerror("Serial flash %s: no memory region to back it\n", tag());
    m_region_length = region->bytes();
    m_region_base = region->base();
    // Only whole pages count. Bytes left over cannot be reached by any command and make both NVRAM
    // methods refuse.
    m_page_count = u32(m_region_length / m_page_size);
    m_flashwritemap.assign(m_page_count, 0);
    m_flash_page_data.assign(m_page_size, 0);

    save_item(m_flash_state, "m_flash_state");
    save_item(m_flash_enab, "m_flash_enab");
    save_item(m_flash_cmd_seq, "m_flash_cmd_seq");
    save_item(m_flash_cmd_prev, "m_flash_cmd_prev");
    save_item(m_flash_addr_seq, "m_flash_addr_seq");
    save_item(m_flash_read_seq, "m_flash_read_seq");
    save_item(m_flash_row, "m_flash_row");
    save_item(m_flash_col, "m_flash_col");
    save_item(m_flash_page_addr, "m_flash_page_addr");
    save_item(m_flash_page_index, "m_flash_page_index");
    save_item(m_flashwritemap, "m_flashwritemap");
    save_item(m_last_flash_cmd, "m_last_flash_cmd");
    save_item(m_flash_addr, "m_flash_addr");
    save_item(m_flash_page_data, "m_flash_page_data");

    // The region is not in the state: a flag the state lacks still marks a changed page.
    machine().save().register_load_check(save_manager::load_check_delegate(
        [this](save_manager::incoming_state const &)
        {
            // Copied while the flags are still those from before the load; device_post_load merges
            // them back.
            m_map_before_load = m_flashwritemap;
            m_map_kept = true;
            return std::string();
        },
        "serflash_device::keep_write_map"));
}

// A flag stays set if it was set before the load or in the state. If page 7 was changed earlier
// and the state has 0 for it, the result is 1, and page 7 still goes into the next NVRAM file.
void serflash_device::device_post_load()
{
    if (!m_map_kept)
        return;
    for (std::size_t page = 0; page < m_flashwritemap.size(); ++page)
        m_flashwritemap[page] |= m_map_before_load[page];
    // The copy serves one load only; a stale one must not be merged into a later load.
    m_map_before_load.clear();
    m_map_kept = false;
}

// Returns the protocol to its start and clears the page buffer. The region and the write flags
// stay, as they hold the chip's lasting contents.
void serflash_device::reset_common()
{
    m_flash_state = STATE_READ;
    m_flash_cmd_prev = NO_COMMAND;
    m_flash_cmd_seq = 0;
    m_flash_addr_seq = 0;
    m_flash_read_seq = 0;
    m_flash_row = 0;
    m_flash_col = 0;
    m_flash_page_addr = 0;
    m_flash_page_index = 0;
    std::fill(m_flash_page_data.begin(), m_flash_page_data.end(), u8(0));
}

void serflash_device::device_reset()
{
    reset_common();
    m_flash_enab = 0;
    m_last_flash_cmd = 0;
    m_flash_addr = 0;
}

// Unlike device_reset, this keeps the enable gate and the command and page address of the n3d_
// methods.
void serflash_device::flash_hard_reset()
{
    reset_common();
}

// Ends the pending command, so the next command byte is taken as a first byte. Row, column, page
// buffer and position stay as they are for the reads that follow.
void serflash_device::flash_change_state(flash_state_t state)
{
    m_flash_state = state;
    m_flash_cmd_prev = NO_COMMAND;
    m_flash_cmd_seq = 0;
    m_flash_addr_seq = 0;
    m_flash_read_seq = 0;
}

void serflash_device::flash_enab_w(u8 data)
{
    m_flash_enab = data;
}

// The first byte of a command is remembered, address bytes may follow, and the confirming byte
// does the work on the row collected by then. Any other second byte is ignored and the command
// stays pending.
void serflash_device::flash_cmd_w(u8 data)
{
    if (!m_flash_enab)
        return;

    if (m_flash_cmd_prev == NO_COMMAND)
    {
        m_flash_cmd_prev = data;
        switch (data)
        {
        case 0x00: // read
            m_flash_addr_seq = 0;
            break;
        case 0x60: // erase: row bytes only
            // With no column bytes to come, counting starts where flash_addr_w expects the lowest
            // row byte.
            m_flash_addr_seq = 2;
            break;
        case 0x70:
            // This command needs no confirming byte: changing the state at once also forgets it as
            // pending.
            flash_change_state(STATE_READ_STATUS);
            break;
        case 0x80: // program
            m_flash_addr_seq = 0;
            m_flash_page_addr = 0;
            break;
        case 0x90:
            flash_change_state(STATE_READ_ID);
            break;
        case 0xff:
            flash_change_state(STATE_IDLE);
            break;
        default: // no byte confirms it: the decoder waits for a reset
            break;
        }
        return;
    }

    // The row is built from raw bytes and may lie past the last page. The command then still
    // completes, but no page is touched.
    bool const in_range = m_flash_row < m_page_count;
    switch (m_flash_cmd_prev)
    {
    case 0x00:
        if (data == 0x30)
        {
            if (in_range)
            {
                // Reads are served from this copy, so later changes to the page do not show until
                // it is read again. They start at the column given.
                std::memcpy(m_flash_page_data.data(), page_base(m_flash_row), m_page_size);
                m_flash_page_index = m_flash_row;
                m_flash_page_addr = m_flash_col;
            }
            flash_change_state(STATE_READ);
        }
        break;
    case 0x60:
        if (data == 0xd0)
        {
            flash_change_state(STATE_ERASE);
            if (in_range)
            {
                // Flagged without a comparison, even if the page was already all 0xff.
                m_flashwritemap[m_flash_row] = 1;
                std::memset(page_base(m_flash_row), 0xff, m_page_size);
            }
        }
        break;
    case 0x80:
        if (data == 0x10)
        {
            flash_change_state(STATE_PAGE_PROGRAM);
            if (in_range)
            {
                u8 *const page = page_base(m_flash_row);
                // Must be compared before the copy below makes both equal. Programming a page with
                // what it already holds sets no flag and so adds nothing to the NVRAM file.
                if (std::memcmp(page, m_flash_page_data.data(), m_page_size) != 0)
                    m_flashwritemap[m_flash_row] = 1;
                std::memcpy(page, m_flash_page_data.data(), m_page_size);
            }
        }
        break;
    default:
        break;
    }
}

// Tells whether the byte at this position is the last one the chip needs: two column bytes, then
// one row byte for up to 0x100 pages, two for up to 0x10000, else three.
bool serflash_device::address_complete(unsigned position) const noexcept
{
    switch (position)
    {
    case 0:
    case 1:
        return false;
    case 2:
        return m_page_count <= 0x100;
    case 3:
        return m_page_count <= 0x10000;
    default:
        return true;
    }
}

// Collects column and row, lowest byte first. On a chip of 0x800 pages the bytes 10 00 34 02 give
// column 0x10 and row 0x234, and the fourth completes the address.
void serflash_device::flash_addr_w(u8 data)
{
    if (!m_flash_enab)
        return;

    unsigned const position = m_flash_addr_seq++;
    switch (position)
    {
    case 0:
        m_flash_col = u16((m_flash_col & 0xff00) | data);
        break;
    case 1:
        m_flash_col = u16((m_flash_col & 0x00ff) | (data << 8));
        break;
    case 2:
        m_flash_row = (m_flash_row & 0x00ffff00) | data;
        break;
    case 3:
        m_flash_row = (m_flash_row & 0x00ff00ff) | (u32(data) << 8);
        break;
    default: // 4, or a position that only a state file holds
        m_flash_row = (m_flash_row & 0x0000ffff) | (u32(data) << 16);
        break;
    }
    // The next address then starts again at the column, even without a new command.
    if (address_complete(position))
        m_flash_addr_seq = 0;
}

void serflash_device::flash_data_w(u8 data)
{
    if (!m_flash_enab)
        return;

    // Past the end the position stays put; a position from a state file outside the buffer
    // is past the end.
    if (m_flash_page_addr < 0 || m_flash_page_addr >= s32(m_page_size))
    {
        // Extra bytes are dropped rather than wrapped to the start, where they would overwrite
        // data already sent.
        m_flash_page_addr = m_page_size;
        return;
    }
    m_flash_page_data[m_flash_page_addr++] = data;
}

// Gives the byte at the position and steps on. At the end the position becomes the page size,
// which counts as outside, so the last byte repeats on further reads.
u8 serflash_device::next_page_byte() noexcept
{
    bool const outside = m_flash_page_addr < 0 || m_flash_page_addr >= s32(m_page_size);
    u32 const position = outside ? m_page_size - 1 : u32(m_flash_page_addr);
    // A debugger looking at this address must not use up a byte that the program has yet to read.
    if (!machine().side_effects_disabled())
        m_flash_page_addr = s32(position + 1);
    return m_flash_page_data[position];
}

// What a read gives depends on the last completed command; while the gate is closed it is 0xff and
// nothing advances.
u8 serflash_device::flash_io_r()
{
    if (!m_flash_enab)
        return 0xff;

    switch (m_flash_state)
    {
    case STATE_READ:
        return next_page_byte();
    case STATE_READ_ID:
    {
        // The mask keeps the index inside the table, also for a value from a state file; after the
        // fourth byte the first comes again.
        u8 const value = ID_BYTES[m_flash_read_seq & 3];
        if (!machine().side_effects_disabled())
            m_flash_read_seq = u8((m_flash_read_seq + 1) & 3);
        return value;
    }
    case STATE_READ_STATUS:
        return STATUS_READY;
    default:
        return 0x00;
    }
}

void serflash_device::n3d_flash_cmd_w(offs_t offset, u8 data)
{
    logerror("n3d_flash_cmd_w %02x %02x\n", offset, data);
    m_last_flash_cmd = data;
    // Copies the page addressed at this moment, without waiting for a confirming byte, so the
    // address must be complete before the command. The read position is not moved here; completing
    // an address sets it to 0.
    if (data == 0x00 && m_flash_addr < m_page_count)
        std::memcpy(m_flash_page_data.data(), page_base(m_flash_addr), m_page_size);
}

void serflash_device::n3d_flash_addr_w(offs_t offset, u8 data)
{
    (void)offset;
    // Counted before use, so the first row byte is number 3 here, where flash_addr_w calls it
    // position 2. The completion limits are the same.
    ++m_flash_addr_seq;
    bool complete = false;
    switch (m_flash_addr_seq)
    {
    case 0: // only after a position from a state file
    case 1:
    case 2: // the column bytes
        break;
    case 3:
        m_flash_addr = (m_flash_addr & 0x00ffff00) | data;
        complete = m_page_count <= 0x100;
        break;
    case 4:
        m_flash_addr = (m_flash_addr & 0x00ff00ff) | (u32(data) << 8);
        complete = m_page_count <= 0x10000;
        break;
    default:
        m_flash_addr = (m_flash_addr & 0x0000ffff) | (u32(data) << 16);
        complete = true;
        break;
    }
    if (complete)
    {
        m_flash_addr_seq = 0;
        m_flash_page_addr = 0;
        logerror("set flash block to %08x\n", m_flash_addr);
    }
}

// Only the last command byte matters here; the state set by flash_cmd_w is not consulted.
u8 serflash_device::n3d_flash_r(offs_t offset)
{
    switch (m_last_flash_cmd)
    {
    case 0x70:
        return STATUS_READY;
    case 0x00:
        return next_page_byte();
    default:
        logerror("n3d_flash_r %02x\n", offset);
        return 0x00;
    }
}

void serflash_device::nvram_default()
{
    // Without a file the region keeps the ROM image.
}

// Writes a record for each flagged page, its number and then its bytes, and ends with the page
// count as a number. No page has that number, so a reader can tell the end from a record.
bool serflash_device::nvram_write(util::write_stream &file)
{
    if (m_region_length % m_page_size)
        return false;

    chunk_writer writer(file);
    u8 number[4];
    for (u32 page = 0; page < m_page_count; ++page)
    {
        if (!m_flashwritemap[page])
            continue;
        put_le32(number, page);
        if (!writer.put(number, sizeof(number)) || !writer.put(page_base(page), m_page_size))
            return false;
    }
    put_le32(number, m_page_count);
    // Without the flush the last buffered part, with the end record in it, would not reach the
    // file.
    return writer.put(number, sizeof(number)) && writer.flush();
}

bool serflash_device::nvram_read(util::read_stream &file)
{
    if (m_region_length % m_page_size)
        return false;

    // Staged whole, at most one copy per page (the last record of a page wins), so a damaged
    // file changes nothing. Page numbers index nothing before they are checked against the count.
    constexpr u32 NOT_STAGED = 0xffffffff;
    std::vector<u32> slot;
    std::unique_ptr<u8[]> staged; // one page per slot, never more than the region
    u32 slots = 0;

    chunk_reader reader(file);
    u8 number[4];
    for (;;)
    {
        if (!reader.take(number, sizeof(number)))
            return false;
        u32 const page = get_le32(number);
        // Any number outside the chip ends the list, not just the exact count that nvram_write
        // puts there.
        if (page >= m_page_count)
            break; // the end record
        if (!staged)
        {
            slot.assign(m_page_count, NOT_STAGED);
            // The memory is left unset to save a pass over it; only slots filled from the file are
            // read later.
            staged = std::make_unique_for_overwrite<u8[]>(m_region_length);
            advise_huge_pages(staged.get(), m_region_length);
        }
        // A page seen again reuses its slot. Slots thus never outnumber pages, and the block, as
        // large as the region, cannot overflow.
        if (slot[page] == NOT_STAGED)
            slot[page] = slots++;
        if (!reader.take(staged.get() + u64(slot[page]) * m_page_size, m_page_size))
            return false;
    }
    // Whatever follows the end record would be lost at the next save.
    if (reader.more())
        return false;

    // Reached only when the whole file was accepted. A file with just an end record staged
    // nothing, and slot is then empty, so the loop must not start.
    for (u32 page = 0; staged && page < m_page_count; ++page)
    {
        if (slot[page] == NOT_STAGED)
            continue;
        std::memcpy(page_base(page), staged.get() + u64(slot[page]) * m_page_size, m_page_size);
        // Flagged so that the next save writes the page again; the new file would otherwise lose
        // it.
        m_flashwritemap[page] = 1;
    }
    return true;
}
