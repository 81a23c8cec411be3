// EPIC12: registers, busy status and its timer, the work queue and its waits, the FPGA port,
// the screen output, start, reset, stop and saved state.
#include "epic12.h"

#include "emu/drawgfx.h"
#include "emu/emucore.h"
#include "emu/machine.h"

#include "lib/util/strformat.h"

#include <climits>
#include <cstring>
#include <numeric>

// Connects the processor to the blitter: register writes are latched, and a worker thread carries
// out command lists while the program polls a status. Two kinds of time are kept apart: m_busy
// follows emulated time, set by start_busy_period and cleared by the timer, while m_pending_item
// follows the worker in host time. After start, code here that touches the frame buffer or the
// snapshot calls wait_for_pending first. device_start must come before device_reset, which points
// the list RAM at the snapshot and makes the queue.
DEFINE_DEVICE_TYPE(EPIC12, epic12_device, "epic12", "EPIC12 Blitter")

namespace
{
constexpr int PROGRAM_SPACE = 0;
constexpr u32 STATUS_IDLE = 0x10;
// Host ticks per wait for the pending list; the wait repeats until the list is done.
constexpr osd_ticks_t WAIT_TICKS = 1000;
} // namespace

epic12_device::epic12_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, EPIC12, tag, owner, clock), device_video_interface(mconfig, *this),
      m_cpu(*this, finder_base::DUMMY_TAG), m_port_r(*this)
{
}

// The worker uses the frame buffer and the snapshot, so it must be finished before the members go.
// After device_stop this finds no item and no queue and does nothing.
epic12_device::~epic12_device()
{
    free_queue();
}

void epic12_device::install_handlers(int start, int end)
{
    address_space *const space = m_cpu->space_ptr(PROGRAM_SPACE);
    if (!space)
        throw emu_fatalerror("EPIC12 '%s': the processor '%s' has no program space\n", tag(), m_cpu->tag());
    space->install_read_handler(offs_t(start), offs_t(end), 0, 0, 0,
                                read32om_delegate(
                                    *this, [this](offs_t offset, u32 mem_mask) { return blitter_r(offset, mem_mask); },
                                    "epic12_device::blitter_r"));
    space->install_write_handler(offs_t(start), offs_t(end), 0, 0, 0,
                                 write32som_delegate(
                                     *this,
                                     [this](address_space &s, offs_t offset, u32 data, u32 mem_mask)
                                     { blitter_w(s, offset, data, mem_mask); },
                                     "epic12_device::blitter_w"));
}

// The offset counts 32-bit words from the installed start, so 4 becomes byte offset 0x10, the
// status register.
u32 epic12_device::blitter_r(offs_t offset, u32 mem_mask)
{
    // The status is polled while a list runs: its read stays free of the others' frame.
    offs_t const reg = offset * 4;
    if (reg == REG_STATUS)
        return gfx_ready_r();
    return other_r(reg, mem_mask);
}

u32 epic12_device::other_r(offs_t reg, u32 mem_mask)
{
    switch (reg)
    {
    case REG_ONES_A:
    case REG_ONES_B:
        return 0xffffffff;
    case REG_PORT:
        return m_port_r();
    default:
        logerror("unknownblitter_r %08x %08x\n", reg, mem_mask);
        return 0;
    }
}

void epic12_device::blitter_w(address_space &space, offs_t offset, u32 data, u32 mem_mask)
{
    // Changes only the bits set in mem_mask: 0x11112222 written with 0x0000abcd under mask
    // 0x0000ffff becomes 0x1111abcd.
    auto merge = [data, mem_mask](u32 &reg) { reg = (data & mem_mask) | (reg & ~mem_mask); };
    switch (offset * 4)
    {
    case REG_EXEC:
        gfx_exec_w(space, offset, data, mem_mask);
        break;
    case REG_GFX_ADDR:
        merge(m_gfx_addr);
        break;
    case REG_SCROLL_0_X:
        merge(m_gfx_scroll_0_x);
        break;
    case REG_SCROLL_0_Y:
        merge(m_gfx_scroll_0_y);
        break;
    case REG_SCROLL_1_X:
        merge(m_gfx_scroll_1_x);
        break;
    case REG_SCROLL_1_Y:
        merge(m_gfx_scroll_1_y);
        break;
    default:
        break;
    }
}

// Follows emulated time only. The worker may have finished long before the idle bit returns, or
// still be drawing after it, so what the program reads does not depend on host speed.
u32 epic12_device::gfx_ready_r()
{
    return m_busy ? 0 : STATUS_IDLE;
}

u64 epic12_device::fpga_r()
{
    return 0xff;
}

// Firmware bits come in on rising edges of bit 4 while bit 3 is set, with the data in bit 5.
void epic12_device::fpga_w(offs_t, u64 data, u64 mem_mask)
{
    if (!(mem_mask & 0xff))
        return;
    u8 const v = u8(data);
    // The edge is found against the last byte written, which is why the port is stored after this
    // test. Writing 0x28 and then 0x38 records a single 1 bit; writing 0x38 again records nothing.
    if ((v & 0x08) && (v & 0x10) && !(m_firmware_port & 0x10))
    {
        // Bits fill each byte from the lowest up: position 10 is bit 2 of byte 1. Positions past
        // the end are counted but not stored.
        if (m_firmware_pos >= 0 && m_firmware_pos < FIRMWARE_BITS && (v & 0x20))
            m_firmware[std::size_t(m_firmware_pos) >> 3] |= u8(1 << (m_firmware_pos & 7));
        // The count stops at the top of its range, as one more increment would overflow a signed
        // int.
        if (m_firmware_pos < INT_MAX)
            m_firmware_pos++;
    }
    m_firmware_port = v;

    if (m_firmware_pos == FIRMWARE_BITS)
    {
        // The byte sum modulo 256 identifies the firmware. Versions 0 to 3 are logged as A to D,
        // and other sums give -1.
        u8 const sum =
            std::accumulate(m_firmware.begin(), m_firmware.end(), u8(0), [](u8 a, u8 b) { return u8(a + b); });
        switch (sum)
        {
        case 3:
            m_firmware_version = 0;
            break;
        case 62:
            m_firmware_version = 1;
            break;
        case 249:
            m_firmware_version = 2;
            break;
        case 225:
            m_firmware_version = 3;
            break;
        default:
            m_firmware_version = -1;
            break;
        }
        if (m_firmware_version >= 0)
            logerror("Detected firmware version %c\n", char('A' + m_firmware_version));
        else
            logerror("Unrecognized firmware version\n");
    }
}

void epic12_device::draw_screen(bitmap_rgb32 &bitmap, rectangle const &cliprect)
{
    // The worker may still be drawing into the frame buffer, so the copy has to wait. Host time is
    // added to the total only when an item was pending.
    if (m_pending_item)
    {
        osd_ticks_t const begin = osd_ticks();
        wait_for_pending();
        m_draw_wait_ticks += osd_ticks() - begin;
    }
    // Negated in unsigned arithmetic, where no value overflows. A scroll of 16 gives -16, which
    // puts frame-buffer column 16 at the left edge of the bitmap.
    s32 const rowscroll = s32(0u - m_gfx_scroll_0_x);
    s32 const colscroll = s32(0u - m_gfx_scroll_0_y);
    copyscrollbitmap(bitmap, *m_bitmaps, 1, &rowscroll, 1, &colscroll, cliprect);
}

// Runs on the worker thread. The queue takes a plain function pointer, so the device travels in
// param.
void *epic12_device::blit_request_callback(void *param, int)
{
    static_cast<epic12_device *>(param)->gfx_exec();
    return nullptr;
}

void epic12_device::blitter_delay_callback(s32)
{
    m_busy = 0;
}

void epic12_device::wait_for_pending() noexcept
{
    if (!m_pending_item)
        return;
    // A wait can time out, so it is repeated until the item is done. Releasing earlier would free
    // an item still in use; clearing the pointer makes further calls return at once.
    while (!osd_work_item_wait(m_pending_item, WAIT_TICKS))
    {
    }
    osd_work_item_release(m_pending_item);
    m_pending_item = nullptr;
}

void epic12_device::free_queue() noexcept
{
    // The queue may go only after its item has finished and been released.
    wait_for_pending();
    m_queue.reset();
}

// The periodic overhead, then the busy period. A later arming replaces an earlier expiry.
void epic12_device::start_busy_period()
{
    u64 const d = m_blit_delay_ns;
    // Each whole 63600 ns adds 2160 ns and a part period adds nothing: 200000 holds three, giving
    // 206480. The sum is written back, so a second call for the same list would add overhead
    // again.
    m_blit_delay_ns = u64(double(d) + double(d / 63600) * 2160.0);
    m_busy = 1;
    // Split into whole seconds and a remainder so that the attosecond part stays below one second;
    // a nanosecond is 10^9 attoseconds.
    u64 const total = m_blit_delay_ns;
    m_delay_timer->adjust(
        attotime(seconds_t(total / 1000000000), attoseconds_t(total % 1000000000) * ATTOSECONDS_PER_SECOND_SQRT));
}

// The 320 x 240 draw window at a 32-bit origin, in wrapping arithmetic: a window whose end wraps
// past INT32_MAX is empty.
rectangle epic12_device::draw_window(u32 x, u32 y) const noexcept
{
    // The sums are made unsigned and then read as signed: x = 0xfffffff0 gives columns -16 to 303,
    // a window partly left of the buffer. The result is not clipped here.
    return rectangle(s32(x), s32(x + 319), s32(y), s32(y + 239));
}

void epic12_device::device_start()
{
    // The mask size - 1 wraps addresses correctly only for a power of two. ram_index also flips
    // the low two bits of a word index, which stays inside the RAM only if it holds whole groups
    // of four words, or 8 bytes.
    if (m_ram_size < 8 || !std::has_single_bit(m_ram_size))
        throw emu_fatalerror("EPIC12 '%s': RAM size 0x%X is not a power of two of at least 8 bytes", tag(), m_ram_size);

    // A port callback that was not bound then reads as 0.
    m_port_r.resolve_safe(0);

    m_bitmaps = std::make_unique<bitmap_rgb32>(FB_WIDTH, FB_HEIGHT);
    if (!m_bitmaps->valid())
        throw emu_fatalerror("EPIC12 '%s': no memory for the %dx%d frame buffer\n", tag(), FB_WIDTH, FB_HEIGHT);
    m_clip_rect = rectangle(0, FB_WIDTH - 1, 0, FB_HEIGHT - 1);

    // Holds one word for each word of main RAM, so the same index can serve both.
    m_ram16_copy = std::make_unique<u16[]>(std::size_t(m_ram_size / 2));

    m_delay_timer =
        machine().scheduler().timer_alloc(timer_expired_delegate(FUNC(epic12_device::blitter_delay_callback), this));

    // fpga_w only ever sets bits, so the buffer has to start cleared.
    m_firmware.assign(FIRMWARE_BYTES, 0);
    m_firmware_pos = 0;
    m_firmware_port = 0;
    m_firmware_version = -1;

    // Live registers and shadow copies are both saved, as they can differ once the program writes
    // new values after starting a list.
    save_item(m_gfx_addr, "m_gfx_addr");
    save_item(m_gfx_scroll_0_x, "m_gfx_scroll_0_x");
    save_item(m_gfx_scroll_0_y, "m_gfx_scroll_0_y");
    save_item(m_gfx_scroll_1_x, "m_gfx_scroll_1_x");
    save_item(m_gfx_scroll_1_y, "m_gfx_scroll_1_y");
    save_item(m_gfx_addr_shadowcopy, "m_gfx_addr_shadowcopy");
    save_item(m_gfx_scroll_0_x_shadowcopy, "m_gfx_scroll_0_x_shadowcopy");
    save_item(m_gfx_scroll_0_y_shadowcopy, "m_gfx_scroll_0_y_shadowcopy");
    save_item(m_gfx_scroll_1_x_shadowcopy, "m_gfx_scroll_1_x_shadowcopy");
    save_item(m_gfx_scroll_1_y_shadowcopy, "m_gfx_scroll_1_y_shadowcopy");
    save_pointer(m_ram16_copy.get(), "m_ram16_copy", u32(m_ram_size / 2));
    // Saved as one run from the first pixel, which relies on the bitmap keeping its rows end to
    // end with a stride of FB_WIDTH.
    save_pointer(m_bitmaps->pix(0), "*m_bitmaps", u32(FB_WIDTH) * FB_HEIGHT);
    save_item(m_firmware_pos, "m_firmware_pos");
    save_item(m_firmware_port, "m_firmware_port");
    save_item(m_firmware, "m_firmware");
    save_item(m_firmware_version, "m_firmware_version");
    save_item(m_blit_delay_ns, "m_blit_delay_ns");
    save_item(m_blit_idle_op_bytes, "m_blit_idle_op_bytes");
    save_item(m_busy, "m_busy");

    save_manager &save = machine().save();
    if (save.registration_allowed())
        save.register_load_check(save_manager::load_check_delegate([this](save_manager::incoming_state const &state)
                                                                   { return check_load(state); },
                                                                   "epic12_device::check_load"));
}

void epic12_device::device_stop()
{
    free_queue();
}

void epic12_device::device_reset()
{
    // The worker must be idle before its list pointer is set. The queue is made at the first reset
    // and kept for later ones; registers, firmware and frame buffer stay as they were.
    wait_for_pending();
    m_list_ram = m_ram16_copy.get();
    if (!m_queue)
        m_queue.reset(osd_work_queue_alloc(WORK_QUEUE_HIGH_FREQUENCY));
    // The timer is not cancelled: a late expiry only clears the flag again, and a new list arms
    // the same timer anew.
    m_busy = 0;
}

// The frame buffer and the snapshot are complete when they are written.
void epic12_device::device_pre_save()
{
    wait_for_pending();
}

// Busy only while the restored timer is still to fire.
void epic12_device::device_post_load()
{
    // Without a timer still to fire, the flag would stay set and a program polling the status
    // would not see the blitter become idle.
    m_busy = (m_busy != 0 && m_delay_timer->enabled()) ? 1 : 0;
}

// The worker must not write while a load restores, and a negative count would index the
// firmware buffer below its start.
std::string epic12_device::check_load(save_manager::incoming_state const &state)
{
    wait_for_pending();
    // Looks at the value about to be loaded, not at the member. If there is none, pos stays 0 and
    // passes. Positions past FIRMWARE_BITS are accepted, since fpga_w stores nothing there.
    void const *const incoming = state.incoming(&m_firmware_pos);
    s32 pos = 0;
    if (incoming)
        std::memcpy(&pos, incoming, sizeof(pos));
    if (pos < 0)
        return util::string_format("EPIC12 '%s': firmware position %d is negative", tag(), pos);
    return std::string();
}
