// EPIC12 command lists: the start on the emulation thread (the pre-pass that copies and times
// a list), and the run on the worker.
//
// Every command word is the game program's: each field is masked as the command format gives
// it and used only within those bounds. Uploads store nothing past the frame buffer's end, draw
// windows are intersected with the buffer before a member is called, and the pre-pass cuts a
// list whose work (command words plus drawn pixels) passes LIST_WORK_LIMIT, so a list without
// an end word cannot hang the emulation thread. The worker runs exactly the commands the
// pre-pass accepted, from the words it copied.
#include "epic12.h"

#include "emu/machine.h"

#include <algorithm>

namespace
{

constexpr u32 LIST_ADDRESS_MASK = 0x1fffffff;
constexpr u64 FB_PIXELS = u64(epic12_device::FB_WIDTH) * epic12_device::FB_HEIGHT;
constexpr rectangle FB_RECT(0, epic12_device::FB_WIDTH - 1, 0, epic12_device::FB_HEIGHT - 1);

enum : unsigned
{
    OP_END = 0x0,
    OP_DRAW = 0x1,
    OP_UPLOAD = 0x2,
    OP_CLIP = 0xc,
    OP_END_F = 0xf
};

// 32-pixel tiles a span touches, from its start o and its length n.
constexpr u32 tiles(u32 o, u32 n) noexcept
{
    o &= 31;
    if (o == 0)
        return (n + 31) / 32;
    u32 const r = n % 32;
    return 2 * (n / 32) + (r == 0 ? 0 : (o + r > 32 ? 2 : 1));
}

// The draw's cost in nanoseconds, from its source and destination words (unsigned 16-bit).
constexpr u32 draw_cost(u32 sx, u32 sy, u32 dx, u32 dy, u32 w, u32 h) noexcept
{
    u32 const s = (tiles(sx, w) * tiles(sy, h)) & 0xffff;
    u32 const t = (tiles(dx, w) * tiles(dy, h)) & 0xffff;
    u32 const aligned = (((dx + w + 3) & ~3u) - (dx & ~3u)) & 0xffff;
    return 13u * (w * h / 4 + aligned * h / 2 + 6 * s + 31 * t + 12);
}

} // namespace

u16 epic12_device::copy_word(u32 address) noexcept
{
    std::size_t const index = ram_index(address);
    return m_ram16_copy[index] = m_main_ram[index];
}

// count words from address on, wrapping within the RAM; a count of the whole RAM or more copies
// all of it once. A run of whole 64-bit units keeps its indices (only their order within the
// unit is reversed), so those are copied as blocks.
void epic12_device::copy_words(u32 address, u64 count) noexcept
{
    u64 const ram_words = m_ram_size / 2;
    if (count >= ram_words)
    {
        std::copy_n(m_main_ram, ram_words, m_ram16_copy.get());
        return;
    }
    for (; count != 0 && ((address >> 1) & 3) != 0; count--, address += 2)
        copy_word(address);
    while (count >= 4)
    {
        u64 const first = (address & m_ram_mask) >> 1;
        u64 const run = std::min<u64>(count & ~u64(3), ram_words - first);
        std::copy_n(m_main_ram + first, run, m_ram16_copy.get() + first);
        address += u32(run * 2);
        count -= run;
    }
    for (; count != 0; count--, address += 2)
        copy_word(address);
}

// The idle-byte rule: every 64 idle bytes cost 700 ns.
void epic12_device::idle_bytes(unsigned count) noexcept
{
    unsigned const sum = m_blit_idle_op_bytes + count;
    if (sum > 63)
    {
        m_blit_delay_ns += 700;
        m_blit_idle_op_bytes = u16(sum - 64);
    }
    else
        m_blit_idle_op_bytes = u16(sum);
}

void epic12_device::gfx_exec_w(address_space &, offs_t, u32 data, u32 mem_mask)
{
    if (!(mem_mask & 0xff) || !(data & 1))
        return;

    wait_for_pending();
    m_blit_delay_ns = 0;
    m_clip_rect = draw_window(m_gfx_scroll_1_x, m_gfx_scroll_1_y);
    m_gfx_scroll_0_x_shadowcopy = m_gfx_scroll_0_x;
    m_gfx_scroll_0_y_shadowcopy = m_gfx_scroll_0_y;
    m_gfx_scroll_1_x_shadowcopy = m_gfx_scroll_1_x;
    m_gfx_scroll_1_y_shadowcopy = m_gfx_scroll_1_y;
    prepass();
    start_busy_period();
    m_gfx_addr_shadowcopy = m_gfx_addr;

    if (!m_list_ram)
        m_list_ram = m_ram16_copy.get();
    if (m_queue)
        m_pending_item = osd_work_item_queue(m_queue.get(), blit_request_callback, this, 0);
    // Without a queue (no reset yet) the list runs here.
    if (!m_pending_item)
        gfx_exec();
}

void epic12_device::prepass()
{
    m_list_command_count = 0;
    if (!m_main_ram)
        return;

    u32 const start = m_gfx_addr & LIST_ADDRESS_MASK;
    u32 addr = start;
    u64 work = 0;
    u64 commands = 0;
    for (;;)
    {
        if (work > LIST_WORK_LIMIT)
        {
            logerror("GFX list at %08X cut after %u commands: work limit reached\n", start, unsigned(commands));
            break;
        }
        u16 const op = copy_word(addr);
        unsigned const kind = op >> 12;
        if (kind == OP_END || kind == OP_END_F)
            break;
        if (kind == OP_CLIP)
        {
            m_clip_rect =
                copy_word(addr + 2) ? draw_window(m_gfx_scroll_1_x_shadowcopy, m_gfx_scroll_1_y_shadowcopy) : FB_RECT;
            idle_bytes(2);
            addr += 4;
            work += 2;
        }
        else if (kind == OP_DRAW)
        {
            u16 words[10];
            words[0] = op;
            for (int i = 1; i < 10; i++)
                words[i] = copy_word(addr + 2 * i);
            addr += 20;
            u32 const sx = words[2] & 0x1fff, sy = words[3] & 0xfff;
            u32 const dx = words[4], dy = words[5];
            u32 const w = (words[6] & 0x1fffu) + 1, h = (words[7] & 0xfffu) + 1;
            bool const culled = s32(dx) > m_clip_rect.max_x || s32((dx + w - 1) & 0xffff) < m_clip_rect.min_x ||
                                s32(dy) > m_clip_rect.max_y || s32((dy + h - 1) & 0xffff) < m_clip_rect.min_y;
            if (culled)
                idle_bytes(20);
            else
            {
                m_blit_idle_op_bytes = 0;
                m_blit_delay_ns += draw_cost(sx, sy, dx, dy, w, h);
            }
            // The worker's destination is signed; its pixels inside the bounded window bound its work.
            s32 const left = s16(words[4]), top = s16(words[5]);
            rectangle const drawn = rectangle(left, left + s32(w) - 1, top, top + s32(h) - 1) & (m_clip_rect & FB_RECT);
            work += 10 + (drawn.empty() ? 0 : u64(drawn.width()) * u64(drawn.height()));
        }
        else if (kind == OP_UPLOAD)
        {
            u16 words[8];
            words[0] = op;
            for (int i = 1; i < 8; i++)
                words[i] = copy_word(addr + 2 * i);
            u32 const x0 = words[4] & 0x1fff, y0 = words[5] & 0xfff;
            u32 const w = (words[6] & 0x1fffu) + 1, h = (words[7] & 0xfffu) + 1;
            u64 const pixels = u64(w) * h;
            copy_words(addr + 16, pixels);
            logerror("GFX COPY: DST %02X,%02X,%03X DIM %02X,%03X\n", 0, x0, y0, w, h);
            m_blit_idle_op_bytes = 0;
            m_blit_delay_ns += 20 * ((16 + 2 * pixels) / 4);
            addr += u32(16 + 2 * pixels);
            work += 8 + pixels;
        }
        else
        {
            machine().popmessage("GFX op = %04X", op);
            break;
        }
        commands++;
    }
    m_list_command_count = commands;
}

void epic12_device::gfx_exec()
{
    m_clip_rect = draw_window(m_gfx_scroll_1_x_shadowcopy, m_gfx_scroll_1_y_shadowcopy);
    u32 addr = m_gfx_addr_shadowcopy & LIST_ADDRESS_MASK;
    for (u64 n = 0; n < m_list_command_count; n++)
    {
        u16 const op = m_list_ram[ram_index(addr)];
        switch (op >> 12)
        {
        case OP_CLIP:
            m_clip_rect = m_list_ram[ram_index(addr + 2)]
                              ? draw_window(m_gfx_scroll_1_x_shadowcopy, m_gfx_scroll_1_y_shadowcopy)
                              : FB_RECT;
            addr += 4;
            break;
        case OP_DRAW:
            gfx_draw(&addr);
            break;
        case OP_UPLOAD:
            gfx_upload(&addr);
            break;
        default:
            return;
        }
    }
}

void epic12_device::gfx_draw(u32 *addr)
{
    u16 words[10];
    for (int i = 0; i < 10; i++)
        words[i] = m_list_ram[ram_index(*addr + 2 * i)];
    *addr += 20;

    u8 const s_alpha = (words[1] >> 11) & 0x1f;
    u8 const d_alpha = (words[1] >> 3) & 0x1f;
    clr_t const tint{u8((words[9] >> 2) & 0x3f), u8((words[9] >> 10) & 0x3f), u8((words[8] >> 2) & 0x3f), 0};
    rectangle const clip = m_clip_rect & FB_RECT;
    if (clip.empty())
        return;
    blitfunction const draw = select_draw(words[0], s_alpha, d_alpha, tint);
    m_last_draw = draw;
    draw(m_bitmaps.get(), &clip, m_bitmaps->pix(0), words[2] & 0x1fff, words[3] & 0xfff, s16(words[4]), s16(words[5]),
         (words[6] & 0x1fff) + 1, (words[7] & 0xfff) + 1, (words[0] & 0x0400) != 0, s_alpha, d_alpha, &tint);
}

// Rows run on past column 8191 into the next row; pixels past the buffer's end are not stored.
void epic12_device::gfx_upload(u32 *addr)
{
    u16 const x0 = m_list_ram[ram_index(*addr + 8)] & 0x1fff;
    u16 const y0 = m_list_ram[ram_index(*addr + 10)] & 0xfff;
    u32 const w = (m_list_ram[ram_index(*addr + 12)] & 0x1fffu) + 1;
    u32 const h = (m_list_ram[ram_index(*addr + 14)] & 0xfffu) + 1;
    u32 *const pixels = m_bitmaps->pix(0);
    u32 src = *addr + 16;
    *addr += u32(16 + 2 * u64(w) * h);

    u64 pos = u64(y0) * FB_WIDTH + x0;
    for (u32 r = 0; r < h && pos < FB_PIXELS; r++, pos += FB_WIDTH)
    {
        u64 const count = std::min<u64>(w, FB_PIXELS - pos);
        u32 a = src + 2 * r * w;
        for (u64 c = 0; c < count; c++, a += 2)
            pixels[pos + c] = pixel_from_colour(m_list_ram[ram_index(a)]);
    }
}
