// EPIC12: the CV1000's blitter. The processor builds command lists in its main RAM and starts
// them through 32-bit registers; the blitter uploads pixels into, and draws sprites within, a
// private 8192 x 4096 frame buffer, of which the screen shows a scrolled window.
//
// Starting a list (emulation thread) waits for the previous one, walks the new list once,
// copying every word the list needs into a snapshot and estimating its duration, arms the busy
// period in emulated time and queues the list on the device's work queue. A worker runs the list
// from the snapshot. The wait for the pending item is the only synchronisation: the emulation
// thread touches the snapshot, the shadow copies, the clip rectangle and the frame buffer only
// after it. Saves, loads, resets and stops wait too.
//
// Command words come from the game program: every field is masked before use, uploads past the
// buffer's end are not stored, draw windows are intersected with the buffer before any draw, and
// a list's work is bounded, so no list writes outside the buffers or hangs the emulation thread.
#ifndef ZELK_DEVICES_VIDEO_EPIC12_EPIC12_H
#define ZELK_DEVICES_VIDEO_EPIC12_EPIC12_H

#include "emu/devcb.h"
#include "emu/devcpu.h"
#include "emu/devfind.h"
#include "emu/device.h"
#include "emu/divideo.h"
#include "emu/memory/emumem.h"
#include "emu/save.h"
#include "emu/schedule.h"

#include "lib/util/bitmap.h"
#include "lib/osdcore/osdcore.h"
#include "lib/osdcore/osdsync.h"

#include <array>
#include <bit>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Every member of the draw family, as M(F, T, R, S, D): flip x, tint, transparent, source mode,
// destination mode. Destination-major within one F, T, R, the order of the dispatch tables.
// clang-format off
#define EPIC12_DRAW_S(M, F, T, R, D)                                                                                   \
    M(F, T, R, 0, D) M(F, T, R, 1, D) M(F, T, R, 2, D) M(F, T, R, 3, D)                                                \
    M(F, T, R, 4, D) M(F, T, R, 5, D) M(F, T, R, 6, D) M(F, T, R, 7, D)
#define EPIC12_DRAW_TABLE(M, F, T, R)                                                                                  \
    EPIC12_DRAW_S(M, F, T, R, 0) EPIC12_DRAW_S(M, F, T, R, 1) EPIC12_DRAW_S(M, F, T, R, 2)                             \
    EPIC12_DRAW_S(M, F, T, R, 3) EPIC12_DRAW_S(M, F, T, R, 4) EPIC12_DRAW_S(M, F, T, R, 5)                             \
    EPIC12_DRAW_S(M, F, T, R, 6) EPIC12_DRAW_S(M, F, T, R, 7)
#define EPIC12_DRAW_ALL(M)                                                                                             \
    EPIC12_DRAW_TABLE(M, 0, 0, 0) EPIC12_DRAW_TABLE(M, 0, 0, 1) EPIC12_DRAW_TABLE(M, 1, 0, 0)                          \
    EPIC12_DRAW_TABLE(M, 1, 0, 1) EPIC12_DRAW_TABLE(M, 0, 1, 0) EPIC12_DRAW_TABLE(M, 0, 1, 1)                          \
    EPIC12_DRAW_TABLE(M, 1, 1, 0) EPIC12_DRAW_TABLE(M, 1, 1, 1)
// clang-format on

// The parameters every draw member takes, in order.
#define EPIC12_DRAW_PARAMS                                                                                             \
    bitmap_rgb32 *bitmap, rectangle const *clip, u32 *src_pixels, int src_x, int src_y, int dst_x, int dst_y,          \
        int dimx, int dimy, bool flipy, u8 s_alpha, u8 d_alpha, epic12_device::clr_t const *tint

namespace epic12_detail
{
// The colour tables: min(x * y / 31, 31), min((31 - x) * y / 31, 31) and min(x + y, 31).
using table_32x64 = std::array<std::array<u8, 64>, 32>;
using table_32x32 = std::array<std::array<u8, 32>, 32>;
constexpr table_32x64 make_colrtable(bool reverse) noexcept
{
    table_32x64 table{};
    for (int x = 0; x < 32; x++)
        for (int y = 0; y < 64; y++)
        {
            int const v = ((reverse ? 31 - x : x) * y) / 31;
            table[x][y] = u8(v > 31 ? 31 : v);
        }
    return table;
}
constexpr table_32x32 make_colrtable_add() noexcept
{
    table_32x32 table{};
    for (int x = 0; x < 32; x++)
        for (int y = 0; y < 32; y++)
            table[x][y] = u8(x + y > 31 ? 31 : x + y);
    return table;
}
} // namespace epic12_detail

class epic12_device : public device_t, public device_video_interface
{
public:
    // A draw's tint: b, g and r hold 6-bit values (32 leaves a channel unchanged); t is unused.
    struct clr_t
    {
        u8 b, g, r, t;
    };

    using blitfunction = void (*)(EPIC12_DRAW_PARAMS);

    epic12_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);
    ~epic12_device() override;

    // configuration
    // A tag (relative to the device being configured) or another finder.
    template <typename T> void set_cpu(T &&tag) noexcept { m_cpu.set_tag(std::forward<T>(tag)); }
    void set_ram_size(u64 size) noexcept
    {
        m_ram_size = size;
        m_ram_mask = size - 1;
    }
    u64 ram_size() const noexcept { return m_ram_size; }
    auto port_r_callback() { return m_port_r.bind(); }

    // run time
    void set_ram_base(u16 *base) noexcept { m_main_ram = base; }
    void install_handlers(int start, int end);

    // handlers
    u32 blitter_r(offs_t offset, u32 mem_mask = ~u32(0));
    void blitter_w(address_space &space, offs_t offset, u32 data, u32 mem_mask = ~u32(0));
    u32 gfx_ready_r();
    void gfx_exec_w(address_space &space, offs_t offset, u32 data, u32 mem_mask = ~u32(0));
    u64 fpga_r();
    void fpga_w(offs_t offset, u64 data, u64 mem_mask = ~u64(0));
    void draw_screen(bitmap_rgb32 &bitmap, rectangle const &cliprect);

    // callbacks
    static void *blit_request_callback(void *param, int threadid);
    void blitter_delay_callback(s32 param);

    // Register byte offsets.
    static constexpr offs_t REG_EXEC = 0x04;
    static constexpr offs_t REG_GFX_ADDR = 0x08;
    static constexpr offs_t REG_STATUS = 0x10;
    static constexpr offs_t REG_SCROLL_0_X = 0x14;
    static constexpr offs_t REG_SCROLL_0_Y = 0x18;
    static constexpr offs_t REG_ONES_A = 0x24;
    static constexpr offs_t REG_ONES_B = 0x28;
    static constexpr offs_t REG_SCROLL_1_X = 0x40;
    static constexpr offs_t REG_SCROLL_1_Y = 0x44;
    static constexpr offs_t REG_PORT = 0x50;

    // The frame buffer.
    static constexpr int FB_WIDTH = 8192;
    static constexpr int FB_HEIGHT = 4096;
    // Firmware bits the FPGA port records, and the bytes they fill.
    static constexpr int FIRMWARE_BITS = 2323240;
    static constexpr int FIRMWARE_BYTES = FIRMWARE_BITS / 8;
    // Work units (command words plus drawn pixels) after which a list is cut.
    static constexpr u64 LIST_WORK_LIMIT = 2 * u64(FB_WIDTH) * FB_HEIGHT;

    // The 16-bit colour word of an upload as a frame-buffer pixel.
    static constexpr u32 pixel_from_colour(u16 c) noexcept
    {
        return (u32(c & 0x7c00) << 9) | (u32(c & 0x03e0) << 6) | (u32(c & 0x001f) << 3) | (u32(c & 0x8000) << 14);
    }

    // The colour tables (epic12_draw.cpp's members read them).
    static constexpr epic12_detail::table_32x64 colrtable = epic12_detail::make_colrtable(false);
    static constexpr epic12_detail::table_32x64 colrtable_rev = epic12_detail::make_colrtable(true);
    static constexpr epic12_detail::table_32x32 colrtable_add = epic12_detail::make_colrtable_add();

    // The draw members (epic12_draw.cpp): 512 blending members, four plain and four simple ones.
#define EPIC12_DECLARE_BLEND(F, T, R, S, D)                                                                            \
    static void draw_sprite_f##F##_ti##T##_tr##R##_s##S##_d##D(EPIC12_DRAW_PARAMS);
    EPIC12_DRAW_ALL(EPIC12_DECLARE_BLEND)
#undef EPIC12_DECLARE_BLEND
    static void draw_sprite_f0_ti1_tr0_plain(EPIC12_DRAW_PARAMS);
    static void draw_sprite_f0_ti1_tr1_plain(EPIC12_DRAW_PARAMS);
    static void draw_sprite_f1_ti1_tr0_plain(EPIC12_DRAW_PARAMS);
    static void draw_sprite_f1_ti1_tr1_plain(EPIC12_DRAW_PARAMS);
    static void draw_sprite_f0_ti0_tr0_simple(EPIC12_DRAW_PARAMS);
    static void draw_sprite_f0_ti0_tr1_simple(EPIC12_DRAW_PARAMS);
    static void draw_sprite_f1_ti0_tr0_simple(EPIC12_DRAW_PARAMS);
    static void draw_sprite_f1_ti0_tr1_simple(EPIC12_DRAW_PARAMS);

    // The dispatch tables, entry d * 8 + s.
    static blitfunction const f0_ti0_tr0_blit_funcs[64];
    static blitfunction const f0_ti0_tr1_blit_funcs[64];
    static blitfunction const f1_ti0_tr0_blit_funcs[64];
    static blitfunction const f1_ti0_tr1_blit_funcs[64];
    static blitfunction const f0_ti1_tr0_blit_funcs[64];
    static blitfunction const f0_ti1_tr1_blit_funcs[64];
    static blitfunction const f1_ti1_tr0_blit_funcs[64];
    static blitfunction const f1_ti1_tr1_blit_funcs[64];

    // The member a draw command's first words select (gfx_draw's choice).
    static blitfunction select_draw(u16 word0, u8 s_alpha, u8 d_alpha, clr_t const &tint) noexcept;

    // Read-only views for the board and its tests.
    bitmap_rgb32 &frame_buffer() noexcept
    {
        return *m_bitmaps;
    }
    u16 const *list_snapshot() const noexcept
    {
        return m_ram16_copy.get();
    }
    bool busy() const noexcept
    {
        return m_busy != 0;
    }
    u64 blit_delay_ns() const noexcept
    {
        return m_blit_delay_ns;
    }
    u16 blit_idle_op_bytes() const noexcept
    {
        return m_blit_idle_op_bytes;
    }
    int firmware_version() const noexcept
    {
        return m_firmware_version;
    }
    s32 firmware_pos() const noexcept
    {
        return m_firmware_pos;
    }
    emu_timer *delay_timer() const noexcept
    {
        return m_delay_timer;
    }
    // The member the last draw of the worker called, for the tests of the choice.
    blitfunction last_draw() const noexcept
    {
        return m_last_draw;
    }
    // Host ticks (osd_ticks) draw_screen has spent waiting for the worker's list since the
    // device was made: host time, never saved.
    osd_ticks_t draw_wait_ticks() const noexcept
    {
        return m_draw_wait_ticks;
    }

protected:
    void device_start() override;
    void device_stop() override;
    void device_reset() override;
    void device_pre_save() override;
    void device_post_load() override;

private:
    static_assert(std::endian::native == std::endian::little, "the RAM word order below assumes a little-endian host");

    // epic12.cpp
    // The registers other than the status, by byte offset.
    [[gnu::noinline]] u32 other_r(offs_t reg, u32 mem_mask);
    void wait_for_pending() noexcept;
    void free_queue() noexcept;
    void start_busy_period();
    std::string check_load(save_manager::incoming_state const &state);
    rectangle draw_window(u32 x, u32 y) const noexcept;

    // epic12_list.cpp
    std::size_t ram_index(u32 address) const noexcept
    {
        return std::size_t(((address & m_ram_mask) >> 1) ^ 3);
    }
    u16 copy_word(u32 address) noexcept;
    void copy_words(u32 address, u64 count) noexcept;
    void idle_bytes(unsigned count) noexcept;
    void prepass();
    void gfx_exec();
    void gfx_draw(u32 *addr);
    void gfx_upload(u32 *addr);

    u16 *m_main_ram = nullptr;
    u32 m_gfx_addr = 0;
    u32 m_gfx_scroll_0_x = 0, m_gfx_scroll_0_y = 0;
    u32 m_gfx_scroll_1_x = 0, m_gfx_scroll_1_y = 0;
    std::unique_ptr<bitmap_rgb32> m_bitmaps;
    rectangle m_clip_rect{0, 0, 0, 0};
    u16 *m_list_ram = nullptr;
    u64 m_ram_size = 0;
    u64 m_ram_mask = 0;
    u32 m_gfx_addr_shadowcopy = 0;
    u32 m_gfx_scroll_0_x_shadowcopy = 0, m_gfx_scroll_0_y_shadowcopy = 0;
    u32 m_gfx_scroll_1_x_shadowcopy = 0, m_gfx_scroll_1_y_shadowcopy = 0;
    std::unique_ptr<u16[]> m_ram16_copy;
    osd_work_queue_ptr m_queue;
    osd_work_item *m_pending_item = nullptr;
    emu_timer *m_delay_timer = nullptr;
    s32 m_busy = 0;
    u16 m_blit_idle_op_bytes = 0;
    std::vector<u8> m_firmware;
    s32 m_firmware_pos = 0;
    u8 m_firmware_port = 0;
    s32 m_firmware_version = -1;
    required_device<cpu_device> m_cpu;
    devcb_read32 m_port_r;

    // The timing accumulator: one per device (see the save items).
    u64 m_blit_delay_ns = 0;
    // Commands the last pre-pass accepted; the worker runs exactly these.
    u64 m_list_command_count = 0;
    blitfunction m_last_draw = nullptr;
    osd_ticks_t m_draw_wait_ticks = 0;
};

DECLARE_DEVICE_TYPE(EPIC12, epic12_device)

#endif
