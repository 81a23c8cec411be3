// What the debugger reads code through: a disassembly buffer per device, over data buffers that
// feed the device's disassembler.
//
// A data buffer keeps one window of consecutive addresses in a byte cache. The window grows on
// demand by the smaller gap, only the newly covered addresses are fetched (translated for a
// debugger fetch, without side effects) and none twice; a growth that would cover more than
// 65,536 address units starts a fresh window instead. Everything that depends on the space and
// the disassembler (shift, byte order, paging, nonsequential PCs, decryption, radix) is decided
// once when the source is set and kept in function objects, which point at their buffer: the
// buffers are never copied or moved.
#ifndef ZELK_EMU_DEBUG_DEBUGBUF_H
#define ZELK_EMU_DEBUG_DEBUGBUF_H

#include "lib/util/coretypes.h"

#include "lib/util/disasmintf.h"

#include <functional>
#include <string>
#include <vector>

class address_space;
class device_memory_interface;
class device_t;

class debug_disasm_buffer
{
public:
    class debug_data_buffer : public util::disasm_interface::data_buffer
    {
    public:
        explicit debug_data_buffer(util::disasm_interface const &intf);
        ~debug_data_buffer() override;
        debug_data_buffer(debug_data_buffer const &) = delete;
        debug_data_buffer(debug_data_buffer &&) = delete;
        debug_data_buffer &operator=(debug_data_buffer const &) = delete;
        debug_data_buffer &operator=(debug_data_buffer &&) = delete;

        u8 r8(offs_t pc) const override { return m_read8_fn(pc & m_logical_pc_mask); }
        u16 r16(offs_t pc) const override { return m_read16_fn(pc & m_logical_pc_mask); }
        u32 r32(offs_t pc) const override { return m_read32_fn(pc & m_logical_pc_mask); }
        u64 r64(offs_t pc) const override { return m_read64_fn(pc & m_logical_pc_mask); }

        // Once, before the first read. A configuration the buffer cannot serve throws
        // emu_fatalerror.
        void set_source(address_space &space);
        void set_source(debug_data_buffer &back, bool opcode);

        bool active() const noexcept { return m_own_space || m_source_buffer; }
        address_space *get_underlying_space() const noexcept { return m_own_space; }
        std::string data_to_string(offs_t pc, offs_t size) const { return m_data_text_fn(pc, size); }
        // Appends; the caller clears.
        void data_get(offs_t pc, offs_t size, std::vector<u8> &data) const { m_data_bytes_fn(pc, size, data); }
        // Makes the window cover size address units from pc (a linear PC with nonsequential PCs).
        void fill(offs_t pc, offs_t size) const;

        // The window, for tests and views.
        offs_t window_start() const noexcept { return m_window_start; }
        offs_t window_end() const noexcept { return m_window_end; }
        bool window_wraps() const noexcept { return m_window_wraps; }
        std::size_t cache_bytes() const noexcept { return m_cache.size(); }

    private:
        void setup_methods();
        template <int Shift> void setup_for_shift(u32 alignment, bool big, bool octal);
        template <typename Unit, int Shift> void fetch_own(offs_t start, offs_t end) const;
        template <typename Word, typename Unit, int Shift> void fetch_decrypted(offs_t start, offs_t end) const;
        template <int Shift> std::size_t cache_offset(offs_t address) const noexcept;
        template <typename Unit, int Shift> Unit cache_unit(offs_t address) const noexcept;
        template <typename Unit, int Shift> void set_cache_unit(offs_t address, Unit value) const noexcept;
        std::size_t bytes_of(u64 units) const noexcept;
        template <typename Result, typename Unit, int Shift, bool Big, bool Stepping> Result read(offs_t pc) const;
        offs_t in_page_successor(offs_t pc) const noexcept { return pc ^ ((pc ^ (pc + 1)) & m_page_offset_mask); }
        void grow_front(offs_t pc) const;
        void grow_back(offs_t end, u64 newlength) const;

        util::disasm_interface const &m_disasm;
        std::function<offs_t(offs_t)> m_units_to_bytes_fn;
        std::function<void(offs_t, offs_t)> m_fetch_fn;
        std::function<u8(offs_t)> m_read8_fn;
        std::function<u16(offs_t)> m_read16_fn;
        std::function<u32(offs_t)> m_read32_fn;
        std::function<u64(offs_t)> m_read64_fn;
        std::function<std::string(offs_t, offs_t)> m_data_text_fn;
        std::function<void(offs_t, offs_t, std::vector<u8> &)> m_data_bytes_fn;
        std::function<offs_t(offs_t, offs_t)> m_next_pc_wrap_fn;
        address_space *m_own_space = nullptr;
        debug_data_buffer *m_source_buffer = nullptr;
        bool m_decrypt_as_opcode = true;
        offs_t m_page_offset_mask = 0;
        offs_t m_logical_pc_mask = 0;
        s8 m_shift = 0;
        u32 m_step = 1; // the fetch step in address units, to which windows are widened
        mutable offs_t m_window_start = 0;
        mutable offs_t m_window_end = 0;
        mutable bool m_window_wraps = false;
        mutable std::vector<u8> m_cache;
    };

    // Only for a device that can disassemble and has a program space (can_disassemble).
    explicit debug_disasm_buffer(device_t &device);
    debug_disasm_buffer(debug_disasm_buffer const &) = delete;
    debug_disasm_buffer(debug_disasm_buffer &&) = delete;
    debug_disasm_buffer &operator=(debug_disasm_buffer const &) = delete;
    debug_disasm_buffer &operator=(debug_disasm_buffer &&) = delete;

    // A disassembler, a memory interface and a program space.
    static bool can_disassemble(device_t &device);

    void disassemble(offs_t pc, std::string &instruction, offs_t &next_pc, offs_t &size, u32 &info) const;
    u32 disassemble_info(offs_t pc) const;
    std::string pc_to_string(offs_t pc) const { return m_pc_to_string_fn(pc); }
    std::string data_to_string(offs_t pc, offs_t size, bool opcode) const;
    void data_get(offs_t pc, offs_t size, bool opcode, std::vector<u8> &data) const;
    offs_t next_pc(offs_t pc, offs_t step) const { return m_next_pc_fn(pc, step); }
    offs_t next_pc_wrap(offs_t pc, offs_t step) const { return m_next_pc_wrap_fn(pc, step); }

private:
    util::disasm_interface &m_disasm;
    device_memory_interface *m_memory_intf;
    std::function<offs_t(offs_t, offs_t)> m_next_pc_fn;
    std::function<offs_t(offs_t, offs_t)> m_next_pc_wrap_fn;
    std::function<std::string(offs_t)> m_pc_to_string_fn;
    debug_data_buffer m_raw_buffer;
    debug_data_buffer m_opcode_buffer;
    debug_data_buffer m_param_buffer;
    u32 m_interface_flags;
    offs_t m_page_offset_mask;
    offs_t m_logical_pc_mask;
};

#endif
