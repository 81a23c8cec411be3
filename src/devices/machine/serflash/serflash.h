// Serial NAND flash: a byte-wide chip over the memory region of its own tag, reached through
// command, address and data bytes. A page read fills the page buffer, a program writes the
// buffer over a page, an erase fills a page with 0xFF. Every page changed that way is flagged
// in the write map; the flagged pages make up the NVRAM file, so the ROM image in the region
// stays what the loader made it and only the changes persist.
//
// NVRAM file: records of a u32 little-endian page number and the page's bytes, in ascending
// page order, closed by a lone page number equal to the page count. A file is loaded whole or
// not at all.
#ifndef ZELK_DEVICES_MACHINE_SERFLASH_SERFLASH_H
#define ZELK_DEVICES_MACHINE_SERFLASH_SERFLASH_H

#include "emu/device.h"
#include "emu/dinvram.h"

#include <string>
#include <vector>

DECLARE_DEVICE_TYPE(SERFLASH, serflash_device)

class serflash_device : public device_t, public device_nvram_interface
{
public:
    enum flash_state_t : u8
    {
        STATE_IDLE = 0,
        STATE_READ = 1,
        STATE_READ_ID = 2,
        STATE_READ_STATUS = 3,
        STATE_ERASE = 4,
        STATE_PAGE_PROGRAM = 5
    };

    serflash_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    // Enable-gated wiring: everything but the ready line waits for a non-zero enable.
    void flash_enab_w(u8 data);
    void flash_cmd_w(u8 data);
    void flash_addr_w(u8 data);
    void flash_data_w(u8 data);
    u8 flash_io_r();
    u8 flash_ready_r() const { return 1; }
    // The reset state, keeping the enable line and the second wiring's command and page.
    void flash_hard_reset();
    void flash_change_state(flash_state_t state);

    // Second wiring: no enable line; the offset only shows in the log.
    void n3d_flash_cmd_w(offs_t offset, u8 data);
    void n3d_flash_addr_w(offs_t offset, u8 data);
    u8 n3d_flash_r(offs_t offset);

    // For tests and the debugger.
    u32 page_count() const noexcept { return m_page_count; }
    u16 page_size() const noexcept { return m_page_size; }
    flash_state_t state() const noexcept { return m_flash_state; }
    bool page_flagged(u32 page) const noexcept { return page < m_flashwritemap.size() && m_flashwritemap[page]; }
    std::vector<u8> const &page_data() const noexcept { return m_flash_page_data; }

protected:
    void device_start() override;
    void device_reset() override;
    void device_post_load() override;

    void nvram_default() override;
    bool nvram_read(util::read_stream &file) override;
    bool nvram_write(util::write_stream &file) override;

private:
    void reset_common();
    // Whether the address just ended at this position, by the page count.
    bool address_complete(unsigned position) const noexcept;
    u8 *page_base(u32 page) const noexcept { return m_region_base + u64(page) * m_page_size; }
    // The page-buffer byte at the read position, kept within the buffer; the position moves on
    // unless side effects are disabled (a debugger's peek leaves the stream where it is).
    u8 next_page_byte() noexcept;

    u64 m_region_length = 0;
    u8 *m_region_base = nullptr; // the memory system's
    u32 m_page_count = 0;
    u16 m_page_size;
    flash_state_t m_flash_state = STATE_IDLE;
    u8 m_flash_enab = 0;
    u8 m_flash_cmd_seq = 0;
    u32 m_flash_cmd_prev = 0;
    u8 m_flash_addr_seq = 0;
    u8 m_flash_read_seq = 0;
    u32 m_flash_row = 0;
    u16 m_flash_col = 0;
    s32 m_flash_page_addr = 0;
    u32 m_flash_page_index = 0;
    std::vector<u8> m_flashwritemap; // sized at start, never resized: saved in place
    u8 m_last_flash_cmd = 0;
    u32 m_flash_addr = 0;
    std::vector<u8> m_flash_page_data; // likewise

    // A state load only ever adds flags: the map held before it, until the postload.
    std::vector<u8> m_map_before_load;
    bool m_map_kept = false;
};

#endif
