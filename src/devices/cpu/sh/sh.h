// The SH processor core that every SH device shares: the CPU state record, the interpreter of the
// common instruction set (decoder, delay slots, cycle accounting) and the hooks through which the
// concrete devices supply memory access, the system instructions, floating point and the
// recompiler.
//
// One interpreter step: m_insn_pc is written, the debugger's instruction hook runs when the
// machine asks for it, the opcode at pc is fetched, pc moves to the pending delayed-branch target
// (or on by 2), the opcode executes, and a pending exception is looked at only outside a delay
// slot. Every instruction costs one cycle; instructions charge their extra cycles at once, so a
// slice can end below zero.
#ifndef ZELK_DEVICES_CPU_SH_SH_H
#define ZELK_DEVICES_CPU_SH_SH_H

#include "emu/devcpu.h"
#include "drc/drccache.h"

#include <array>
#include <cstddef>

// The CPU state record. Recompiled code addresses its fields by offset from one base, so it is
// one plain block of 32-bit words (sleep_mode is a byte padded to its word).
struct sh_state_record
{
    u32 pc; // while an instruction executes: its address + 2
    u32 pr;
    u32 sr;
    u32 mach;
    u32 macl;
    u32 r[16];
    u32 ea; // effective address of the last memory operand or branch target
    u32 pending_irq;
    u32 pending_nmi;
    s32 irqline;
    u32 evec;
    u32 irqsr;
    u32 target;
    s32 internal_irq_level;
    int icount;    // the execute interface's cycle counter
    u8 sleep_mode; // 0 running, 1 sleeping, 2 woken during sleep
    u8 sleep_pad[3];
    u32 cfunc_arg0;
    u32 cfunc_arg1;
    u32 gbr;
    u32 vbr;
    u32 m_delay; // pending delayed-branch target; 0 none
    u32 m_insn_pc;
    u32 m_spc;
    u32 m_ssr;
    u32 m_rbnk[2][8]; // the bank SR.RB does not select (the selected one is R0-R7)
    u32 m_sgr;
    u32 m_fr[16]; // the FPSCR.FR bank; FRn at index n ^ m_fpu_pr
    u32 m_xf[16];
    u32 m_cpu_off;
    u32 m_pending_irq;
    u32 m_test_irq;
    u32 m_fpscr;
    u32 m_fpul;
    u32 m_dbr;
    s32 m_frt_input;
    s32 m_fpu_sz; // FPSCR bit 20
    s32 m_fpu_pr; // FPSCR bit 19
};

static_assert(sizeof(sh_state_record) == 388, "the state record is 97 words");
static_assert(std::is_standard_layout_v<sh_state_record>);
static_assert(offsetof(sh_state_record, pc) == 0);
static_assert(offsetof(sh_state_record, icount) == 29 * 4);
static_assert(offsetof(sh_state_record, m_fr) == 56 * 4);
static_assert(offsetof(sh_state_record, m_fpu_pr) == 96 * 4);

// SR bits.
namespace sh_sr
{
constexpr u32 T = 0x00000001;
constexpr u32 S = 0x00000002;
constexpr u32 IMASK = 0x000000f0;
constexpr u32 Q = 0x00000100;
constexpr u32 M = 0x00000200;
constexpr u32 FD = 0x00008000;
constexpr u32 BL = 0x10000000;
constexpr u32 RB = 0x20000000;
constexpr u32 MD = 0x40000000;
} // namespace sh_sr

class sh_common_execution : public cpu_device
{
public:
    // Defined in sh_ops.cpp, so that every compiler makes the class's virtual table there (the
    // first virtual members are defined inline).
    ~sh_common_execution() override;

    // The code cache holds 32 MiB of code and the state record in its near area.
    static constexpr std::size_t CACHE_SIZE = 32 * 1024 * 1024 + sizeof(sh_state_record);

    sh_state_record *state() const noexcept { return m_sh2_state; }
    drc_cache &cache() noexcept { return m_cache; }

    // Decodes and executes one opcode; pc has already been advanced. In line wherever it is
    // called (sh_ops.ipp).
    [[gnu::always_inline]] void execute_one(u16 opcode);
    // One group of the top four bits (Group), in line wherever it is called.
    template <int Group> [[gnu::always_inline]] void execute_group(u16 opcode);

    // Recompiler configuration from board drivers; stored here, used by the recompiler.
    // One range of host memory that translated accessors may reach directly.
    struct fast_ram_info
    {
        offs_t start = 0;
        offs_t end = 0;
        bool readonly = false;
        void *base = nullptr;
    };
    static constexpr int MAX_PCFLUSHES = 16;
    static constexpr int MAX_FASTRAM = 4;

    // Option bits: check every opcode of a translated sequence against memory on entry (not only
    // the first); store the PC before every instruction; read PC-relative literals when the
    // instruction runs (translated code always does). Ignored unless the recompiler is allowed.
    static constexpr u32 SH2DRC_VERIFY_ALL = 0x0001;
    static constexpr u32 SH2DRC_FLUSH_PC_ALWAYS = 0x0002;
    static constexpr u32 SH2DRC_PCREL_AT_RUNTIME = 0x0004;
    void sh2drc_set_options(u32 options);
    // An address before whose instruction translated code stores the PC; at most 16, and ignored
    // unless the recompiler is allowed.
    void sh2drc_add_pcflush(offs_t address);
    // At most 4 ranges, kept whether or not the recompiler is in use; base is the host memory of
    // start.
    void sh2drc_add_fastram(offs_t start, offs_t end, u8 readonly, void *base);

    u32 drc_options() const noexcept { return m_drc_options; }
    int pcflush_count() const noexcept { return m_pcfsel; }
    s32 const &pcflush_count_ref() const noexcept { return m_pcfsel; }
    std::array<u32, MAX_PCFLUSHES> const &pcflushes() const noexcept { return m_pcflushes; }
    u32 fastram_count() const noexcept { return m_fastram_count; }
    std::array<fast_ram_info, MAX_FASTRAM> const &fastram() const noexcept { return m_fastram; }

protected:
    sh_common_execution(machine_config const &mconfig, device_type type, char const *tag, device_t *owner, u32 clock);

    // The common start: the state record, save items, clears, state entries, cycle counter.
    void common_start();

    // --- the hooks, in this order ---
    virtual u8 RB(offs_t a) = 0;
    virtual u16 RW(offs_t a) = 0;
    virtual u32 RL(offs_t a) = 0;
    virtual void WB(offs_t a, u8 d) = 0;
    virtual void WW(offs_t a, u16 d) = 0;
    virtual void WL(offs_t a, u32 d) = 0;
    virtual void set_frt_input(int state) = 0;
    virtual void execute_one_0000(u16 opcode);
    virtual void execute_one_4000(u16 opcode);
    virtual void execute_one_f000(u16 opcode) = 0;
    virtual void RTE() = 0;
    virtual void LDCSR(u16 opcode) = 0;
    virtual void LDCMSR(u16 opcode) = 0;
    virtual void TRAPA(u32 imm) = 0;
    virtual void ILLEGAL() = 0;
    virtual void sh2_exception(char const *message, int irqline);

    // The interpreter's group decoders, and the common groups 0000 and 0100, in line wherever
    // they are called (sh_ops.ipp holds them).
    [[gnu::always_inline]] void op0010(u16 opcode);
    [[gnu::always_inline]] void op0011(u16 opcode);
    [[gnu::always_inline]] void op0110(u16 opcode);
    [[gnu::always_inline]] void op1000(u16 opcode);
    [[gnu::always_inline]] void op1100(u16 opcode);
    [[gnu::always_inline]] void common_0000(u16 opcode);
    [[gnu::always_inline]] void common_4000(u16 opcode);

    // Instructions whose bodies are more than a line.
    void DIV1(u32 m, u32 n);
    void MAC_L(u32 m, u32 n);
    void MAC_W(u32 m, u32 n);
    // MACH:MACL plus the product of two loaded operands, saturating with S set.
    void mac_l_accumulate(u32 a, u32 b);
    void mac_w_accumulate(u16 a, u16 b);
    void SLEEP();

    sh_state_record *m_sh2_state = nullptr;
    drc_cache m_cache;
    int m_cpu_type = 0;
    u32 m_address_mask = 0;

    u32 m_drc_options = 0;
    s32 m_pcfsel = 0;
    std::array<u32, MAX_PCFLUSHES> m_pcflushes{};
    u32 m_fastram_count = 0;
    std::array<fast_ram_info, MAX_FASTRAM> m_fastram{};
};

#endif
