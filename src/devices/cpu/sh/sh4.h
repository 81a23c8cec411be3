// The SH-3 and SH-4 processor devices, each little- or big-endian: address spaces and internal
// maps, start and reset, debugger state, the interpreter loop, the 74-source interrupt controller
// and exception entry, the register banks, the system and floating-point instructions.
//
// Where the processor would raise an illegal-instruction exception (0x180/0x1A0) for a reserved
// encoding or a branch in a delay slot, these devices run the encoding as a one-cycle no-op and
// execute the slot branch. SH-3 input line 4 maps to source 43, whose level no priority register
// sets on the SH-3, so it is never taken.
#ifndef ZELK_DEVICES_CPU_SH_SH4_H
#define ZELK_DEVICES_CPU_SH_SH4_H

#include "sh.h"

#include "drc/drcuml.h"
#include "emu/memory/emumem.h"
#include "sh_fe.h"
#include "emu/memory/emumem_cache.h"
#include "emu/save.h"

#include <array>
#include <cstring>
#include <bit>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

// The pair layout (a PR = 1 pair read as one native double) and the big-endian opcode pointer
// rely on a little-endian host.
static_assert(std::endian::native == std::endian::little, "the SH core needs a little-endian host");

// Exception and interrupt sources.
enum
{
    EXC_POWER_ON_RESET = 0,
    EXC_MANUAL_RESET,
    EXC_HUDI_RESET,
    EXC_ITLB_MULTIPLE_HIT,
    EXC_DTLB_MULTIPLE_HIT,
    EXC_USER_BREAK_BEFORE,
    EXC_INSTRUCTION_ADDRESS_ERROR,
    EXC_ITLB_MISS,
    EXC_ITLB_PROTECTION,
    EXC_GENERAL_ILLEGAL,
    EXC_SLOT_ILLEGAL,
    EXC_GENERAL_FPU_DISABLE,
    EXC_SLOT_FPU_DISABLE,
    EXC_DATA_ADDRESS_ERROR_READ,
    EXC_DATA_ADDRESS_ERROR_WRITE,
    EXC_DTLB_MISS_READ,
    EXC_DTLB_MISS_WRITE,
    EXC_DTLB_PROTECTION_READ,
    EXC_DTLB_PROTECTION_WRITE,
    EXC_FPU,
    EXC_INITIAL_PAGE_WRITE,
    EXC_TRAP,
    EXC_USER_BREAK_AFTER,
    EXC_NMI,
    EXC_IRL_LEVEL_0,
    EXC_IRL_LEVEL_14 = EXC_IRL_LEVEL_0 + 14,
    EXC_IRL_PIN_0,
    EXC_IRL_PIN_1,
    EXC_IRL_PIN_2,
    EXC_IRL_PIN_3,
    EXC_HUDI,
    EXC_GPIO,
    EXC_DMTE0,
    EXC_DMTE1,
    EXC_DMTE2,
    EXC_DMTE3,
    EXC_DMTE4,
    EXC_DMTE5,
    EXC_DMTE6,
    EXC_DMTE7,
    EXC_DMAE,
    EXC_ONCHIP_B00,
    EXC_ONCHIP_B80,
    EXC_TMU0_UNDERFLOW,
    EXC_TMU1_UNDERFLOW,
    EXC_TMU2_UNDERFLOW,
    EXC_TMU2_INPUT_CAPTURE,
    EXC_RTC_ALARM,
    EXC_RTC_PERIODIC,
    EXC_RTC_CARRY,
    EXC_SCI_ERROR,
    EXC_SCI_RECEIVE,
    EXC_SCI_TRANSMIT,
    EXC_SCI_TRANSMIT_END,
    EXC_SCIF_ERROR,
    EXC_SCIF_RECEIVE,
    EXC_SCIF_BREAK,
    EXC_SCIF_TRANSMIT,
    EXC_WDT_INTERVAL,
    EXC_REFRESH_COMPARE,
    EXC_REFRESH_OVERFLOW,
    EXC_COUNT // 74
};

constexpr int CPU_TYPE_SH3 = 2;
constexpr int CPU_TYPE_SH4 = 3;

// Codes written to EXPEVT/INTEVT, SH-3 INTEVT2 codes (-1: none) and the default priority words
// of sources 0 to 23.
extern u32 const exception_codes[EXC_COUNT];
extern s32 const sh3_intevt2_exception_codes[EXC_COUNT];
extern u32 const exception_priority_default[24];

// Index of the SH-4 on-chip register at an address in m_m.
constexpr u32 sh4_register_index(u32 address) noexcept
{
    return ((address & 0x1fe0000) >> 11) | ((address & 0xfc) >> 2);
}

// A device's side of an external-request DMA exchange. Callers guarantee the buffer holds
// `length` units of the channel's size.
struct sh4_device_dma
{
    u32 length;
    void *buffer;
    s32 channel;
};

// An on-demand transfer record. mode < 0: a direct move of `length` units of `size` (4 or 32)
// between memory and the buffer (which the caller sizes for it); otherwise bit flags that take
// or give the channel's SAR (bits 0, 1) and DAR (bits 2, 3), with bits 5-4 the address mode.
struct sh4_ddt_dma
{
    u32 source;
    u32 length;
    u32 size;
    u32 destination;
    void *buffer;
    s32 direction;
    s32 channel;
    s32 mode;
};

class sh34_base_device : public sh_common_execution
{
public:
    // Configuration, before start.
    void set_mode_pins(std::array<int, 9> pins) noexcept { m_mode_pins = pins; }
    void set_clock_setting(int hz) noexcept { m_clock_setting = hz; }
    std::array<int, 9> const &mode_pins() const noexcept { return m_mode_pins; }
    int clock_setting() const noexcept { return m_clock_setting; }
    void set_mmu_remap_mode(int mode) noexcept { m_mmu_remap_mode = mode; }

    int bus_clock_hz() const noexcept { return m_bus_clock_hz; }
    int peripheral_clock_hz() const noexcept { return m_peripheral_clock_hz; }
    bool big_endian() const noexcept { return m_big_endian; }
    int cpu_type() const noexcept { return m_cpu_type; }

    // Interrupt controller.
    void sh4_default_exception_priorities();
    void sh4_exception_recompute();
    void sh4_exception_request(int exception);
    void sh4_exception_unrequest(int exception);
    void sh4_exception_checkunrequest(int exception);
    void sh4_exception(char const *message, int exception);
    void sh4_enter_exception_state();
    void sh4_exception_process(int exception, u32 vector);
    void sh4_set_irln_input(int value);
    void sh4_dmac_nmi();
    void sh4_handler_ipra_w(u32 data, u32 mem_mask);
    void sh4_parse_configuration();
    void set_frt_input(int state) override;
    // The pending check: the best requesting source, handed to sh4_exception.
    void check_pending_exception(char const *message);

    // Register banks and the FPU layout.
    void sh4_change_register_bank(int to);
    void sh4_syncronize_register_bank(int to);
    void sh4_swap_fp_registers();
    void sh4_swap_fp_couples();

    // Timer unit: data and mask aligned to the register; every write stores first.
    void sh4_handle_tstr_addr_w(u32 data, u32 mem_mask);
    void sh4_handle_tcr0_addr_w(u32 data, u32 mem_mask);
    void sh4_handle_tcr1_addr_w(u32 data, u32 mem_mask);
    void sh4_handle_tcr2_addr_w(u32 data, u32 mem_mask);
    void sh4_handle_tcor0_addr_w(u32 data, u32 mem_mask);
    void sh4_handle_tcor1_addr_w(u32 data, u32 mem_mask);
    void sh4_handle_tcor2_addr_w(u32 data, u32 mem_mask);
    void sh4_handle_tcnt0_addr_w(u32 data, u32 mem_mask);
    void sh4_handle_tcnt1_addr_w(u32 data, u32 mem_mask);
    void sh4_handle_tcnt2_addr_w(u32 data, u32 mem_mask);
    void sh4_handle_tocr_addr_w(u32 data, u32 mem_mask);
    void sh4_handle_tcpr2_addr_w(u32 data, u32 mem_mask);
    u32 sh4_handle_tcnt0_addr_r(u32 mem_mask);
    u32 sh4_handle_tcnt1_addr_r(u32 mem_mask);
    u32 sh4_handle_tcnt2_addr_r(u32 mem_mask);
    u32 sh4_handle_tcor0_addr_r(u32 mem_mask);
    u32 sh4_handle_tcor1_addr_r(u32 mem_mask);
    u32 sh4_handle_tcor2_addr_r(u32 mem_mask);
    u32 sh4_handle_tcr0_addr_r(u32 mem_mask);
    u32 sh4_handle_tcr1_addr_r(u32 mem_mask);
    u32 sh4_handle_tcr2_addr_r(u32 mem_mask);
    u32 sh4_handle_tocr_addr_r(u32 mem_mask);
    u32 sh4_handle_tcpr2_addr_r(u32 mem_mask);
    u32 sh4_handle_tstr_addr_r(u32 mem_mask);
    void sh4_timer_recompute(s32 which);

    // DMA controller. A DMATCR of 0 means 16 M units, copied inside the register write.
    void sh4_handle_sar0_addr_w(u32 data, u32 mem_mask);
    void sh4_handle_sar1_addr_w(u32 data, u32 mem_mask);
    void sh4_handle_sar2_addr_w(u32 data, u32 mem_mask);
    void sh4_handle_sar3_addr_w(u32 data, u32 mem_mask);
    void sh4_handle_dar0_addr_w(u32 data, u32 mem_mask);
    void sh4_handle_dar1_addr_w(u32 data, u32 mem_mask);
    void sh4_handle_dar2_addr_w(u32 data, u32 mem_mask);
    void sh4_handle_dar3_addr_w(u32 data, u32 mem_mask);
    void sh4_handle_dmatcr0_addr_w(u32 data, u32 mem_mask);
    void sh4_handle_dmatcr1_addr_w(u32 data, u32 mem_mask);
    void sh4_handle_dmatcr2_addr_w(u32 data, u32 mem_mask);
    void sh4_handle_dmatcr3_addr_w(u32 data, u32 mem_mask);
    void sh4_handle_chcr0_addr_w(u32 data, u32 mem_mask);
    void sh4_handle_chcr1_addr_w(u32 data, u32 mem_mask);
    void sh4_handle_chcr2_addr_w(u32 data, u32 mem_mask);
    void sh4_handle_chcr3_addr_w(u32 data, u32 mem_mask);
    void sh4_handle_dmaor_addr_w(u32 data, u32 mem_mask);
    void sh4_dmac_check(s32 channel);
    int sh4_dma_transfer(s32 channel, s32 timermode, u32 chcr, u32 *sar, u32 *dar, u32 *dmatcr);
    int sh4_dma_transfer_device(s32 channel, u32 chcr, u32 *sar, u32 *dar, u32 *dmatcr);
    int sh4_dma_data(sh4_device_dma *s);
    void sh4_dma_ddt(sh4_ddt_dma *s);
    // Channel n's registers: 0 SAR, 1 DAR, 2 DMATCR, 3 CHCR; 4 DMAOR (n ignored).
    u32 dma_register(int n, int which) noexcept { return which == 4 ? m_SH4_DMAOR : dma_reg(n, which); }
    int dma_active(int n) const noexcept { return m_dma_timer_active[n]; }

    // Refresh counter and real-time clock (SH-4 words of m_m).
    u32 compute_ticks_refresh_timer(emu_timer *timer, int hertz, int base, int divisor);
    void sh4_refresh_timer_recompute();
    void increment_rtc_time(int mode);
    // The side effects of a stored write to a refresh or RTC word (old: the word before it);
    // false for any other address.
    bool sh4_refresh_rtc_w(u32 address, u32 old);
    u32 sh4_rtcnt_r();

    // Timer callbacks.
    void sh4_timer_callback(s32 param);
    void sh4_dmac_callback(s32 param);
    void sh4_refresh_timer_callback(s32 param);
    void sh4_rtc_timer_callback(s32 param);

    // Physical to virtual page (address remap) and virtual to physical (store queues) through the
    // TLB; the SH-3 has neither and returns the address.
    virtual u32 get_remap(u32 address);
    virtual u32 sh4_getsqremap(u32 address);

    u32 exception_priority(int i) const noexcept { return m_exception_priority[i]; }
    void set_exception_priority(int i, u32 value) noexcept { m_exception_priority[i] = value; }
    u32 exception_requesting(int i) const noexcept { return m_exception_requesting[i]; }
    std::array<u32, 0x4000> &onchip() noexcept { return m_m; }
    std::array<u32, 3072> &sh3_upper() noexcept { return m_sh3internal_upper; }
    std::array<u32, 4096> &sh3_lower() noexcept { return m_sh3internal_lower; }
    u32 timer_register(int which) const noexcept; // TCNT0-2 (0-2), TCOR0-2 (3-5)
    u8 mmu_enabled() const noexcept { return m_sh4_mmu_enabled; }
    void set_mmu_enabled(u8 on) noexcept { m_sh4_mmu_enabled = on; }
    emu_timer *rtc_timer() const noexcept { return m_rtc_timer; }
    bool use_drc() const noexcept { return m_use_drc; }

    // Entries that code without a translation needs before it is translated: until then it is
    // interpreted. 1 translates at once (tests set it); from the next entry on.
    static constexpr u32 DRC_HOT_THRESHOLD = 4;
    void set_drc_hot_threshold(u32 entries) noexcept { m_drc_hot_threshold = std::max<u32>(entries, 1); }
    // The hash's level-2 tables in use.
    std::size_t drc_hash_tables() const noexcept { return m_drcuml ? m_drcuml->backend().hash_tables() : 0; }

    // Recompiler counters since start.
    u64 drc_blocks_translated() const noexcept { return m_drc_blocks; }
    u64 drc_cache_flushes() const noexcept { return m_drc_flushes; }
    u64 drc_retranslations() const noexcept { return m_drc_retranslations; }
    // Translates the block at pc now (for the translation benchmark): the instructions it
    // described, 0 with "drc" off.
    u32 drc_translate(u32 pc);
    // Empties the translation cache before the next slice.
    void drc_invalidate() noexcept { m_drc_cache_dirty = true; }
    // Whether the accessors also take fast ranges from the program space's map (on by default;
    // tests and benchmarks turn it off to measure the path through the space). From the next
    // flush on.
    void set_drc_derived_fastram(bool on) noexcept
    {
        m_drc_derive_fastram = on;
        m_drc_cache_dirty = true;
    }
    // The fast ranges the accessors were last built with: the board's, then the map's.
    std::vector<fast_ram_info> const &drc_fast_ranges() const noexcept { return m_drc_fast_ranges; }

    // Callbacks of translated code (the parameter is the device).
    static void cfunc_interpret(void *param);
    static void cfunc_write_fpscr(void *param);
    template <bool Long> static void cfunc_mac(void *param);
    // The data accesses of translated code, through the recompiler's own access caches.
    template <int Size, bool Write, endianness_t Endian> static void cfunc_access(void *param);

protected:
    sh34_base_device(machine_config const &mconfig, device_type type, char const *tag, device_t *owner, u32 clock,
                     endianness_t endianness, address_map_constructor internal);

    void device_start() override;
    void device_reset() override;

    // An on-chip register access the model does not support: the processor's own stops the
    // machine; one made with side effects disabled (a debugger's peek or poke) is logged and
    // the handler goes on.
    void refuse_access(std::string const &message) const;

    // The data accesses (data_access). Final, so that the interpreter's loop calls them directly.
    u8 RB(offs_t a) final { return u8(data_access<1, false>(a)); }
    u16 RW(offs_t a) final { return u16(data_access<2, false>(a)); }
    u32 RL(offs_t a) final { return data_access<4, false>(a); }
    void WB(offs_t a, u8 d) final { data_access<1, true>(a, d); }
    void WW(offs_t a, u16 d) final { data_access<2, true>(a, d); }
    void WL(offs_t a, u32 d) final { data_access<4, true>(a, d); }

    // One data access of the interpreter and of translated code's callbacks: an aligned access
    // inside the side's last plain-RAM range (m_ram_views) is the host word's lane, as the space's
    // cache would find it; anything else goes through the data cache, which finds the range
    // again. A read returns the item; a write returns its data.
    template <int Size, bool Write> u32 data_access(offs_t raw, u32 data = 0)
    {
        if (m_big_endian)
            return data_in_view<Size, Write, endianness_t::big>(raw, data)
                       ? data
                       : data_through_cache<Size, Write, endianness_t::big>(raw, data);
        return data_in_view<Size, Write, endianness_t::little>(raw, data)
                   ? data
                   : data_through_cache<Size, Write, endianness_t::little>(raw, data);
    }
    // The view's part: true when it served the access (a read's item in data).
    template <int Size, bool Write, endianness_t Endian> bool data_in_view(offs_t raw, u32 &data)
    {
        if (m_sh4_mmu_enabled || (raw & (Size - 1)))
            return false;
        ram_view const &view = m_ram_views[Write ? VIEW_WRITE : VIEW_READ];
        offs_t offset = data_address(raw) - view.start;
        if (offset > view.span || !view.block)
            return false;
        if constexpr (Endian == endianness_t::big)
            offset ^= 8 - Size;
        using uS = std::conditional_t<Size == 1, u8, std::conditional_t<Size == 2, u16, u32>>;
        if constexpr (Write)
        {
            uS const value = uS(data);
            std::memcpy(view.block + offset, &value, Size);
        }
        else
        {
            uS value;
            std::memcpy(&value, view.block + offset, Size);
            data = value;
        }
        return true;
    }
    template <int Size, bool Write, endianness_t Endian> [[gnu::noinline]] u32 data_through_cache(offs_t raw, u32 data)
    {
        auto &cache = data_cache<Endian>();
        offs_t const a = data_address(raw);
        // A polled register inside the handler stretch the view remembers looks no further.
        if (!m_sh4_mmu_enabled)
        {
            ram_view const &view = m_ram_views[Write ? VIEW_WRITE : VIEW_READ];
            if (a < view.other_start || a > view.other_end)
                ram_view_refill(Write ? VIEW_WRITE : VIEW_READ, a);
        }
        if constexpr (Write)
        {
            if constexpr (Size == 1)
                cache.write_byte(a, u8(data));
            else if constexpr (Size == 2)
                cache.write_word(a, u16(data));
            else
                cache.write_dword(a, data);
            return data;
        }
        else if constexpr (Size == 1)
            return cache.read_byte(a);
        else if constexpr (Size == 2)
            return cache.read_word(a);
        else
            return cache.read_dword(a);
    }
    void execute_one_0000(u16 opcode) override;
    void execute_one_4000(u16 opcode) override;
    void execute_one_f000(u16 opcode) override;
    // The first two's bodies, in line in the interpreter's forms (sh4forms.ipp holds both).
    [[gnu::always_inline]] void decode_0000(u16 opcode);
    [[gnu::always_inline]] void decode_4000(u16 opcode);
    void RTE() override;
    void LDCSR(u16 opcode) override;
    void LDCMSR(u16 opcode) override;
    void TRAPA(u32 imm) override;
    // an undefined opcode runs as a one-cycle no-op; in line, so blank memory runs as fast as NOPs
    void ILLEGAL() final {}

    virtual void LDTLB(u16 opcode);

    u32 execute_min_cycles() const noexcept override { return 1; }
    u32 execute_max_cycles() const noexcept override { return 4; }
    u32 execute_input_lines() const noexcept override { return 5; }
    bool execute_input_edge_triggered(int line) const noexcept override { return line == INPUT_LINE_NMI; }
    void execute_run() override;
    void execute_set_input(int line, int state) override;

    space_config_vector memory_space_config() const override;

    void state_import(device_state_entry const &entry) override;
    void state_export(device_state_entry const &entry) override;
    void state_string_export(device_state_entry const &entry, std::string &str) const override;

    std::unique_ptr<util::disasm_interface> create_disassembler() override;

    // The interpreter loop over the cache of one byte order; the MMU fetch applies to the
    // little-endian devices only. The mode: to the slice's end, or up to the first jump taken
    // (cold code, at most COLD_STEPS instructions; a pending delayed branch ends there too).
    static constexpr int INTERPRET_ALL = 0;
    static constexpr int INTERPRET_COLD = 1;
    // Instructions one cold interpretation runs at most before it looks for translated code.
    static constexpr int COLD_STEPS = 4096;
    template <endianness_t Endian, bool MmuFetch> void run_interpreter(int mode = INTERPRET_ALL);
    // The slice in the loop that fits the byte order and the MMU.
    void run_interpreter_slice();
    // The loop itself, for both modes: the mode is tested only at jumps and at the slice's end.
    template <endianness_t Endian, bool MmuFetch> void run_loop(bool cold);
    // The interpreter's dispatch goes straight from each opcode to the body of its form
    // (sh4forms.ipp); each loop is compiled in a file of its own (sh4interp_*.cpp).
    // every opcode's form, 64 Ki entries
    static u16 const *form_table() noexcept;
    template <int Form> [[gnu::always_inline]] void execute_form(u16 opcode);
    // the fetch's rare paths, out of the loop's many copies of the fetch
    template <endianness_t Endian> [[gnu::noinline]] u16 fetch_refill(offs_t address);
    [[gnu::noinline]] u16 fetch_through_mmu();

    // The recompiler (sh4drc.cpp): translated code keeps a block's most used registers in host
    // registers (where the back end has them), every other one in the state record, and runs the
    // instructions it has no native form for through the interpreter's bodies, one interpreter
    // step each.
    struct compiler_state;
    void drc_start();
    void execute_run_drc();
    void code_flush_cache();
    void drc_build_fast_ranges();
    void drc_derive_fast_ranges(); // the map's plain memory that no board range serves
    // With rehash every sequence of the block takes its hash entry, over any earlier block's.
    void code_compile_block(u32 pc, bool rehash = false);
    void code_retranslate(u32 pc);
    void drc_no_code(u32 pc);
    void drc_interpret_cold();
    void generate_access_call(drcuml_block &block, int size, bool iswrite, bool store_address);
    void static_generate_entry_point();
    void static_generate_nocode_handler();
    void static_generate_memory_accessor(int size, bool iswrite, char const *name, uml::code_handle *&handleptr);
    void probe_nan_order();
    void generate_sequence_instruction(drcuml_block &block, compiler_state &compiler, opcode_desc const *desc);
    void generate_sequence_body(drcuml_block &block, compiler_state &compiler, opcode_desc const *first,
                                opcode_desc const *last);
    // reload false: the host registers are loaded again by the next instruction that is not interpreted
    void generate_fallback(drcuml_block &block, compiler_state &compiler, opcode_desc const *desc, bool reload = true);
    void generate_charge_and_jump(drcuml_block &block, compiler_state &compiler, u32 pc);
    void generate_exit(drcuml_block &block, compiler_state &compiler, u32 pc, int code);
    void generate_hashjmp(drcuml_block &block, compiler_state &compiler, u32 pc);
    void generate_exit_if(drcuml_block &block, compiler_state &compiler, uml::condition_t cond, u32 pc, int code);
    void generate_charge_and_dispatch(drcuml_block &block, compiler_state &compiler, bool store_cached = true);
    void generate_dispatch(drcuml_block &block);
    static constexpr u32 NO_RETURN = 0xffffffff;
    static u32 predicted_return(compiler_state const &compiler, u32 pc);
    bool sequence_is_pure(compiler_state &compiler, opcode_desc const *seqhead, opcode_desc const *seqlast);
    void choose_cached_registers(compiler_state &compiler, opcode_desc const *desclist) const;
    bool t_overwritten(compiler_state &compiler, opcode_desc const *desc);
    bool t_feeds_branch(compiler_state &compiler, opcode_desc const *desc);
    bool slot_translates(compiler_state &compiler, opcode_desc const *branch);
    bool pc_stored_at(u32 pc) const noexcept;
    bool generate_t_jump(drcuml_block &block, compiler_state &compiler, uml::parameter sr, bool on_true,
                         uml::code_label not_taken);
    static void generate_t_store(drcuml_block &block, uml::parameter sr, bool fused, bool t);
    void generate_folded_literals(drcuml_block &block, compiler_state &compiler, opcode_desc const *seqhead,
                                  opcode_desc const *seqlast);
    void generate_cache_store(drcuml_block &block, compiler_state const &compiler);
    void generate_cache_refresh(drcuml_block &block, compiler_state &compiler);
    uml::parameter icount(compiler_state const &compiler) const;
    void generate_icount_store(drcuml_block &block, compiler_state const &compiler);
    void generate_icount_load(drcuml_block &block, compiler_state const &compiler);
    void generate_cache_load(drcuml_block &block, compiler_state const &compiler);
    // The FR words of `words` (bit n: m_fr[n]) held in float registers, to and from the record.
    void generate_fr_store(drcuml_block &block, compiler_state const &compiler, u32 words);
    void generate_fr_load(drcuml_block &block, compiler_state const &compiler, u32 words);
    void generate_access(drcuml_block &block, compiler_state &compiler, int size, bool iswrite,
                         uml::parameter address = uml::I0, uml::parameter value = uml::parameter());
    void ram_view_refill(int view, offs_t address);
    void ram_views_forget() noexcept { m_ram_views.fill(ram_view{}); }
    bool generate_branch(drcuml_block &block, compiler_state &compiler, opcode_desc const *desc);
    bool generate_opcode(drcuml_block *block, compiler_state &compiler, opcode_desc const *desc, bool in_slot);
    // The UML log: the description lists, comments in the blocks.
    static std::string log_desc_flags_to_string(u32 flags);
    std::string disassemble(u32 pc, u16 opcode) const;
    void log_opcode_desc(opcode_desc const *desclist, int indent);
    void log_register_list(char const *name, u32 const *regs, u32 const *nostar_regs);
    void log_comment(drcuml_block &block, std::string const &text);
    // One interpreter step of the opcode in cfunc_arg0 at the address in cfunc_arg1.
    void interpret_one();

    // System and FPU bodies.
    void SHAD(u16 opcode);
    void SHLD(u16 opcode);
    void LDSMFPSCR(u16 opcode);
    void write_fpscr(u32 value);
    void op1111_0x13(u16 opcode);
    void FMOVMRFR(u16 opcode);
    void FMOVMRIFR(u16 opcode);
    void FMOVS0FR(u16 opcode);
    void FMOVFRMR(u16 opcode);
    void FMOVFRMDR(u16 opcode);
    void FMOVFRS0(u16 opcode);
    void FMOVFR(u16 opcode);
    void FSSCA(u16 opcode);
    void FTRV(u16 opcode);
    void FRCHG();
    void FSCHG();
    void PREFM(u16 opcode);

    u32 &sh4_reg(u32 address) noexcept { return m_m[sh4_register_index(address)]; }
    // Event registers of the processor type.
    void write_tra(u32 value);
    void write_expevt(u32 value);
    // The debugger's hooks: an exception or interrupt taken with its event code, before the
    // PC moves to the vector; a change of SR.MD from the old SR.
    void debugger_exception(u32 code);
    void debugger_privilege(u32 oldsr);

    address_space_config m_program_config;
    address_space_config m_io_config;

    bool m_use_drc = false;
    bool m_drc_cache_dirty = false;
    bool m_drc_debug = false;    // the debugger was on when the cache was last flushed
    u32 m_drc_fastram_built = 0; // the fast-RAM ranges the accessors know
    u64 m_drc_blocks = 0;
    u64 m_drc_flushes = 0;
    u64 m_drc_retranslations = 0;
    // Since the last flush: entries into code without a translation by PC (it is translated at
    // m_drc_hot_threshold), and for every translated sequence start the id of its copy that
    // the hash holds, with its failed validations and how many it needs to be translated again.
    struct drc_pc_record
    {
        u32 current = 0;
        u32 failures = 0;
        u32 needed = 0;
    };
    std::unordered_map<u32, u32> m_drc_entries;
    std::unordered_map<u32, drc_pc_record> m_drc_pcs; // its nodes stay put: translated code reads `current`
    u32 m_drc_copy_id = 0;
    u32 m_drc_cold_onward = 1; // where the last cold run stopped in straight code (odd: nowhere)
    u32 m_drc_hot_threshold = DRC_HOT_THRESHOLD;
    u32 m_drc_described = 0; // the instructions of the last block translated
    // the interpreter's operand order for two NaNs (bit 2 * FMUL + PR set: FRm's comes out)
    u32 m_drc_nan_m_first = 0;
    // the native back end: operations are host instructions (a sum keeps its first operand's
    // NaN); under the C back end each is a dispatch
    bool m_drc_native = false;
    u32 m_drc_scratch = 0;          // a word translated code keeps across a few instructions
    bool m_drc_fast_access = false; // the accessors built with fast-RAM paths
    bool m_drc_derive_fastram = true;
    std::vector<fast_ram_info> m_drc_fast_ranges;
    // Near: addresses from here up take the space's path. 0xE0000000 (the on-chip area) while the
    // fast ranges hold; 0 from a change of the space's handlers until the next flush, so code
    // still running sends every access through the space.
    u32 *m_drc_fast_limit = nullptr;
    // Near, a row of one word per fast range for each access size (1, 2, 4): the count of
    // addresses from its start an access fits at (of aligned ones, where the range starts
    // aligned) while the ranges hold, else 0. Code in P0 compares the address's offset in the
    // range (rotated, in units of the access) with it, in place of the limit.
    u32 *m_drc_fast_extents = nullptr;
    static constexpr std::size_t MAX_DRC_FAST_RANGES = MAX_FASTRAM + 8;
    // From a change of the space's handlers to the next flush, no access of running code is fast.
    void drc_fast_ranges_stale() noexcept;
    std::unique_ptr<drcuml_state> m_drcuml;
    std::unique_ptr<sh_frontend> m_frontend;
    uml::code_handle *m_entry = nullptr;
    uml::code_handle *m_nocode = nullptr;
    uml::code_handle *m_read8 = nullptr;
    uml::code_handle *m_write8 = nullptr;
    uml::code_handle *m_read16 = nullptr;
    uml::code_handle *m_write16 = nullptr;
    uml::code_handle *m_read32 = nullptr;
    uml::code_handle *m_write32 = nullptr;
    util::notifier_subscription m_space_change;
    // The last plain-RAM range found through the space by the recompiler's data callbacks (read
    // and write side) and by the interpreter's fetch: the range's first address and length - 1,
    // its host block (null: none), and the last range that held no plain RAM, so that its
    // accesses do not look again. Emptied by every change of the space's handlers.
    struct ram_view
    {
        offs_t start = 0xffffffff; // empty: matches no address below 0xFFFFFFFF
        offs_t span = 0;
        u8 *block = nullptr;
        offs_t other_start = 1;
        offs_t other_end = 0;
    };
    static constexpr int VIEW_READ = 0, VIEW_WRITE = 1, VIEW_FETCH = 2;
    std::array<ram_view, 3> m_ram_views{};
    // An exception thrown under translated code, which cannot unwind through it: the callback
    // keeps it, the code leaves, and the run loop throws it again.
    std::exception_ptr m_drc_fault;
    u32 *m_drc_faulted = nullptr; // set when a callback caught an exception (near memory)
    template <typename F> void drc_guard(F &&body) noexcept;
    bool m_big_endian;
    u64 m_debugger_temp = 0;
    address_space *m_access_space = nullptr;
    address_space *m_io = nullptr;
    std::unique_ptr<emu::detail::memory_access_cache<3, 0, endianness_t::little>> m_cache_le;
    std::unique_ptr<emu::detail::memory_access_cache<3, 0, endianness_t::big>> m_cache_be;
    // The data accesses, interpreted and recompiled, apart from the fetch's so that code and
    // data keep their ranges.
    std::unique_ptr<emu::detail::memory_access_cache<3, 0, endianness_t::little>> m_data_cache_le;
    std::unique_ptr<emu::detail::memory_access_cache<3, 0, endianness_t::big>> m_data_cache_be;
    template <endianness_t Endian> auto &data_cache() noexcept
    {
        if constexpr (Endian == endianness_t::big)
            return *m_data_cache_be;
        else
            return *m_data_cache_le;
    }
    // The space address of a data access: the on-chip area as it is, P1-P4 and everything with
    // the MMU off folded to 29 bits, the rest through the TLB.
    offs_t data_address(offs_t a)
    {
        if (a >= 0xe0000000)
            return a;
        if (a >= 0x80000000 || !m_sh4_mmu_enabled)
            return a & 0x1fffffff;
        return get_remap(a & 0x1fffffff);
    }
    std::function<u16(u32)> m_fetch16;
    std::function<void const *(u32)> m_fetch_ptr;

    std::array<int, 9> m_mode_pins{};
    int m_clock_setting = 0;
    int m_mmu_remap_mode = 1;
    int m_bus_clock_hz = 0;
    int m_peripheral_clock_hz = 0;

    std::array<u32, 128> m_exception_priority{};
    std::array<u32, 128> m_exception_requesting{};
    std::array<s8, 17> m_irq_line_state{};
    std::array<u32, 0x4000> m_m{};
    std::array<u32, 3072> m_sh3internal_upper{};
    std::array<u32, 4096> m_sh3internal_lower{};

    u32 m_SH4_TSTR = 0, m_SH4_TCNT0 = 0, m_SH4_TCNT1 = 0, m_SH4_TCNT2 = 0;
    u32 m_SH4_TCR0 = 0, m_SH4_TCR1 = 0, m_SH4_TCR2 = 0;
    u32 m_SH4_TCOR0 = 0, m_SH4_TCOR1 = 0, m_SH4_TCOR2 = 0;
    u32 m_SH4_TOCR = 0, m_SH4_TCPR2 = 0;
    u32 m_SH4_IPRA = 0, m_SH4_IPRC = 0;
    u32 m_SH4_SAR0 = 0, m_SH4_SAR1 = 0, m_SH4_SAR2 = 0, m_SH4_SAR3 = 0;
    u32 m_SH4_DAR0 = 0, m_SH4_DAR1 = 0, m_SH4_DAR2 = 0, m_SH4_DAR3 = 0;
    u32 m_SH4_CHCR0 = 0, m_SH4_CHCR1 = 0, m_SH4_CHCR2 = 0, m_SH4_CHCR3 = 0;
    u32 m_SH4_DMATCR0 = 0, m_SH4_DMATCR1 = 0, m_SH4_DMATCR2 = 0, m_SH4_DMATCR3 = 0;
    u32 m_SH4_DMAOR = 0;
    s8 m_nmi_line_state = 0;
    int m_irln = 15;
    int m_internal_irq_level = -1;
    int m_internal_irq_vector = 0;
    u32 m_refresh_timer_base = 0;
    std::array<int, 4> m_dma_timer_active{};
    std::array<u32, 4> m_dma_source{};
    std::array<u32, 4> m_dma_destination{};
    std::array<u32, 4> m_dma_count{};
    std::array<int, 4> m_dma_wordsize{};
    std::array<int, 4> m_dma_source_increment{};
    std::array<int, 4> m_dma_destination_increment{};
    std::array<int, 4> m_dma_mode{};
    int m_ioport16_pullup = 0, m_ioport16_direction = 0, m_ioport4_pullup = 0, m_ioport4_direction = 0;
    u8 m_sh4_mmu_enabled = 0;

    std::array<emu_timer *, 3> m_tmu_timer{};
    std::array<emu_timer *, 4> m_dma_timer{};
    emu_timer *m_refresh_timer = nullptr;
    emu_timer *m_rtc_timer = nullptr;

private:
    void arm_timers_never();
    // The timer unit's channel n: its counter, control and constant members.
    u32 &tmu_tcnt(int n) noexcept { return n == 0 ? m_SH4_TCNT0 : n == 1 ? m_SH4_TCNT1 : m_SH4_TCNT2; }
    u32 &tmu_tcr(int n) noexcept { return n == 0 ? m_SH4_TCR0 : n == 1 ? m_SH4_TCR1 : m_SH4_TCR2; }
    u32 &tmu_tcor(int n) noexcept { return n == 0 ? m_SH4_TCOR0 : n == 1 ? m_SH4_TCOR1 : m_SH4_TCOR2; }
    attotime tmu_time_to_underflow(u32 count, u32 tcr) const noexcept;
    u32 tmu_counter_from_timer(int n, u32 tcr) const;
    void tmu_tcr_w(int n, u32 data, u32 mem_mask);
    void tmu_tcnt_w(int n, u32 data, u32 mem_mask);
    u32 tmu_tcnt_r(int n) const;
    u32 &dma_reg(int n, int which) noexcept;
    attotime refresh_ticks(u32 ticks) noexcept;
    void refresh_freeze(u32 cks);
    int dma_unit_size(u32 chcr) const noexcept;
    void dma_move_unit(u32 s, u32 d, int size);
    std::string check_fpu_copies(save_manager::incoming_state const &incoming);
};

class sh3_base_device : public sh34_base_device
{
public:
    void sh3_internal_map(address_map &map);

    // The lower (0x04000000) and upper (0xFFFFD000) register windows; offsets are word indices,
    // lanes big-endian. Unused lanes of shared words are refused (refuse_access) after the valid
    // lanes.
    u32 sh3_internal_r(offs_t offset, u32 mem_mask);
    void sh3_internal_w(offs_t offset, u32 data, u32 mem_mask);
    u32 sh3_internal_high_r(offs_t offset, u32 mem_mask);
    void sh3_internal_high_w(offs_t offset, u32 data, u32 mem_mask);

protected:
    sh3_base_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock, device_type type,
                    endianness_t endianness);
    void device_reset() override;

private:
    u32 log_pc() const noexcept { return m_sh2_state->pc & 0x1fffffff; }
    void sh3_port_w(u32 address, u32 data, u32 mem_mask);
    u32 sh3_port_r(u32 address, u32 mem_mask);
};

// One entry of the SH-4's unified TLB.
struct sh4_utlb
{
    u8 ASID;
    u32 VPN;
    u8 V;
    u32 PPN;
    u8 PSZ;
    u8 SH;
    u8 C;
    u8 PPR;
    u8 D;
    u8 WT;
    u8 SA;
    u8 TC;
};

class sh4_base_device : public sh34_base_device
{
public:
    void sh4_internal_map(address_map &map);

    u32 sh4_internal_r(offs_t offset, u32 mem_mask);
    void sh4_internal_w(offs_t offset, u32 data, u32 mem_mask);

    u64 sh4_utlb_address_array_r(offs_t offset);
    void sh4_utlb_address_array_w(offs_t offset, u64 data);
    u64 sh4_utlb_data_array1_r(offs_t offset);
    void sh4_utlb_data_array1_w(offs_t offset, u64 data);
    u64 sh4_utlb_data_array2_r(offs_t offset);
    void sh4_utlb_data_array2_w(offs_t offset, u64 data);

    sh4_utlb const &utlb(int i) const noexcept { return m_utlb[i]; }
    u32 get_remap(u32 address) override;
    u32 sh4_getsqremap(u32 address) override;

protected:
    sh4_base_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock, device_type type,
                    endianness_t endianness);
    void device_start() override;
    void device_reset() override;
    void LDTLB(u16 opcode) override;

    sh4_utlb m_utlb[64]{};

private:
    void port_output(u32 pctr, u32 pdtr, int direction, offs_t io_address);
    u32 port_input(u32 pdtr, int direction, offs_t io_address);
};

class sh3_device final : public sh3_base_device
{
public:
    sh3_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);
};

class sh3be_device final : public sh3_base_device
{
public:
    sh3be_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);
};

class sh4_device final : public sh4_base_device
{
public:
    sh4_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);
};

class sh4be_device final : public sh4_base_device
{
public:
    sh4be_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);
};

DECLARE_DEVICE_TYPE(SH3LE, sh3_device)
DECLARE_DEVICE_TYPE(SH3BE, sh3be_device)
DECLARE_DEVICE_TYPE(SH4LE, sh4_device)
DECLARE_DEVICE_TYPE(SH4BE, sh4be_device)

#endif
