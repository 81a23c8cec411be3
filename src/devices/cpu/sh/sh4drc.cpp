// The SH-3/SH-4 recompiler. Translated code keeps a block's most used guest registers in host
// registers and the rest in the state record. The common integer instructions, the non-delayed
// conditional branches and the delayed branches with a plain slot are translated to UML; every
// other instruction runs the interpreter's own body through cfunc_interpret, as one interpreter
// step, so it computes exactly what the interpreter computes. Sequences charge their cycles at
// their ends; a slice ends at the first end that finds the counter at or below zero. Control
// leaves a sequence wherever the PC after an interpreted instruction is not the next
// instruction's. Memory accesses reach the fast ranges (the board's, and the plain memory of the
// program space's map) in line and call into the space elsewhere. Code is translated once its
// entry has proven hot; a sequence in RAM whose words changed is translated again by itself.
#include "sh4.h"
#include "sh_ops.ipp"

#include "emu/emuopts.h"
#include "emu/machine.h"
#include "sh_dasm.h"
#include "lib/util/strformat.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>
#include <algorithm>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

using namespace uml;

// The operands of one access: its address; a read's destination (I0: the item zero-extended,
// anything else: sign-extended) or a write's data; the register the range tests work in; where
// the address is kept when `work` is the address's own register.
struct sh_access_operands
{
    uml::parameter address, value, work, saved;
};

struct sh34_base_device::compiler_state
{
    u32 pc = 0;       // the block's first instruction
    u32 cycles = 0;   // the sequence's cycles up to the current instruction
    u32 labelnum = 1; // the next free label
    // FPSCR.PR and SZ where the code at hand runs under one known mode (a run of FPU
    // instructions translated once per mode), else -1
    int fpu_pr = -1;
    int fpu_sz = -1;
    u32 passed = 0; // the block's instructions translated so far (a run's copies count once)
    // For the LDS Rm,FPSCR at hand, FPU pairs as bits 8 * bank + index / 2 (bank 1 the XF bank):
    // the pairs it leaves in their old order for the next LDS Rm,FPSCR of the sequence, as nothing
    // before that one touches or can see them (fpu_defer); or the pairs an earlier LDS left so, in
    // the order whose PR that one saved in cfunc_arg0 (fpu_pending), which this one puts in the
    // order of its own PR.
    u32 fpu_defer = 0;
    u32 fpu_pending = 0;
    std::vector<u32> heads; // the block's sequence starts, reached by their labels pc | 0x80000000
    // The UML register (I2-I9) holding each guest register (16: SR) and the cycle count (17)
    // through the whole block, or -1: loaded where the block is entered and after interpreted
    // instructions, stored wherever control leaves it or calls the interpreter; the count also
    // around every access call (a handler may read or change it).
    std::array<int, 18> host = make_uncached();
    // The UML float register (F0 on) holding each FR word of the record (m_fr[n], bit n of the
    // masks below) as host[] holds its register: a word alone, as a single-precision value, or
    // with the other word of its pair (bit n / 2 of fpairs), the pair's 64 bits as they lie in
    // memory. Inline FPU forms reach a word or pair held in its form there; anything that reaches
    // it otherwise (the other form, an index by the run-time PR, a callback) stores it before and
    // loads it after. A pair swap turns a held pair around in its register.
    std::array<int, 16> fhost = make_uncached<16>();
    u32 fpairs = 0;
    // After an interpreted instruction the record is current and the host registers are not
    // yet loaded again: a run of interpreted instructions loads them once, where it ends.
    bool host_stale = false;
    // The instruction being translated writes a T that the sequence overwrites before anything
    // reads it or can see the state: its T is not stored.
    bool t_dead = false;
    // The instruction just translated left its T in the host flags, as condition t_cond, for the
    // BT or BF right after it: that one branches on the flags and stores T on each path.
    bool t_pending = false;
    condition_t t_cond = COND_ALWAYS;
    // Exits taken rarely, placed after the block's code (the jump to them falls through when
    // not taken): their label, the record's pc and the exit code. Shared by the copies.
    struct exit_stub
    {
        code_label label;
        u32 pc;
        int code;
        // A failed validation: the copy of the sequence at pc whose id is `copy` leaves to be
        // translated again only while it is the copy the hash holds (*current); any older copy,
        // entered from inside its block, goes through the hash instead.
        u32 const *current = nullptr;
        u32 copy = 0;
    };
    std::vector<exit_stub> *stubs = nullptr;
    // Accesses that miss the fast ranges, placed after the block's code: the accessor's call
    // from `slow`, then back to `done`.
    struct access_call
    {
        code_label slow, done;
        int size;
        bool iswrite;
        code_handle *accessor;
        sh_access_operands op;
        bool keep; // the address was kept aside
        // before the call: the accessor's operands; after it: a read's item where it goes
        void emit_operands(drcuml_block &block) const;
        void emit_result(drcuml_block &block) const;
    };
    std::vector<access_call> *calls = nullptr;
    // the sequence at hand in writable memory: its copy's id and its PC's record of the current one
    u32 const *copy_current = nullptr;
    u32 copy = 0;
    // I0 holds MACL: set by MUL.L for the instruction right after it (an STS MACL reads it there).
    bool macl_in_i0 = false;
    bool macl_ready = false;
    // The sequence's PC-relative loads read at translation time (their pc, the value): their
    // words in memory are checked with the opcodes where the sequence is entered.
    std::vector<std::pair<u32, u32>> folded;
    bool host_registers = false; // the back end has host registers from I0 on
    // With cached registers, the block's exits share tails that store them: the slice's end,
    // the flush after a failed validation and the dispatch to the record's pc.
    bool tails = false;
    code_label exit_slice{0}, exit_flush{0}, dispatch{0};
    // ... and one tail for each known target pc, which looks its hash entry up directly.
    std::vector<std::pair<u32, code_label>> *jumps = nullptr;
    // The sequence at hand when nothing in it touches memory or runs the interpreter: a branch
    // back to its start cannot find other code there and skips the checks on entry.
    u32 pure_pc = 0xffffffff;
    code_label pure_body{0};
    // After an interpreted instruction that did not continue in line: the charge (I0 cycles)
    // and the dispatch to the record's pc, shared by the block.
    // (Copies of the state share the flag that the tail is needed.)
    code_label leave{0};
    std::shared_ptr<bool> leave_used = std::make_shared<bool>(false);
    // Rare paths placed after the block's sequences: the interpreter's step for the instruction,
    // entered with the cycles up to it, then back.
    struct cold_fallback
    {
        opcode_desc const *desc;
        u32 cycles;
        code_label entry, back;
    };
    std::vector<cold_fallback> cold;
    // The block's BSRs: each one's target and return address; PR when the block was translated.
    std::vector<std::pair<u32, u32>> calls_into;
    u32 entry_pr = 0;
    template <std::size_t N = 18> static constexpr std::array<int, N> make_uncached()
    {
        std::array<int, N> none{};
        none.fill(-1);
        return none;
    }
    // the held words among `words`: alone, in whole pairs (both words of each pair it touches)
    u32 fr_words(u32 words) const noexcept
    {
        u32 held = 0;
        for (u32 r = 0; r < 16; ++r)
            if (fhost[r] >= 0 && !(fpairs & (1u << (r >> 1))))
                held |= 1u << r;
        return held & words;
    }
    u32 fr_pairs(u32 words) const noexcept
    {
        u32 held = 0;
        for (u32 k = 0; k < 8; ++k)
            if ((fpairs & (1u << k)) && (words & (3u << (2 * k))))
                held |= 3u << (2 * k);
        return held;
    }
    u32 fr_held(u32 words) const noexcept { return fr_words(words) | fr_pairs(words); }
};

namespace
{

// exit codes of translated code
constexpr int EXIT_SLICE = 0; // the slice is used up, or the loop must look at the state
constexpr int EXIT_NOCODE = 1;
constexpr int EXIT_UNMAPPED = 2; // an instruction fetched from unmapped memory: a fatal error
constexpr int EXIT_FLUSH = 3;
// The most failed validations at one PC before it is translated again: the count doubles
// after each translation there, so code rewritten over and over is interpreted.
constexpr u32 MAX_CHANGES_NEEDED = 1024;
// Fast ranges taken from the program space's map, beside the board's (the largest first).
constexpr std::size_t MAX_DERIVED_FASTRAM = 8;

// The record's word a cached register stands for: R0-R15, SR (16), the cycle count (17).
void *cached_word(sh_state_record &s, int r) noexcept
{
    return r < 16 ? static_cast<void *>(&s.r[r]) : r == 16 ? static_cast<void *>(&s.sr) : &s.icount;
}
// Translated code charges what the interpreter charges: one cycle an instruction and the extras
// the translators add. The descriptions' issue cycles are not charged, so a machine keeps the same
// time whichever engine runs it.
constexpr u32 CHARGE_PER_INSTRUCTION = 1;

template <typename... P> void emit(drcuml_block &block, opcode_t op, P &&...p)
{
    block.append().configure(op, 4, uml::parameter(std::forward<P>(p))...);
}

template <typename... P> void emit_if(drcuml_block &block, condition_t cond, opcode_t op, P &&...p)
{
    block.append().configure(op, 4, uml::parameter(std::forward<P>(p))..., cond);
}

template <typename... P> void emit(drcuml_block *block, opcode_t op, P &&...p)
{
    emit(*block, op, std::forward<P>(p)...);
}

template <typename... P> void emit_if(drcuml_block *block, condition_t cond, opcode_t op, P &&...p)
{
    emit_if(*block, cond, op, std::forward<P>(p)...);
}

uml::parameter mem(void const *p)
{
    return uml::parameter::make_memory(p);
}

// The highest address a fast range covers: the accessors fold P0-P4 to 29 bits.
constexpr offs_t FAST_RAM_TOP = 0x1fffffff;

code_label new_label(u32 &labelnum)
{
    return code_label(labelnum++);
}

// The count of addresses from a fast range's start at which an access of `size` bytes lies
// wholly in it.
constexpr u32 drc_fast_fit(sh_common_execution::fast_ram_info const &range, int size) noexcept
{
    u32 const bytes = range.end - range.start + 1;
    return bytes < u32(size) ? 0 : bytes - u32(size - 1);
}

// Whether the offset in a range is rotated right by log2(size) before its compare: then the
// misaligned offsets land above every extent and one compare tests alignment and extent at once.
// A range starting off the access's alignment keeps a separate alignment test.
constexpr bool drc_fast_rotated(sh_common_execution::fast_ram_info const &range, int size) noexcept
{
    return size > 1 && (range.start & u32(size - 1)) == 0;
}

// A range's extent word for accesses of `size` bytes: the count of offsets an access fits at, or
// with a rotated offset the count of aligned ones.
constexpr u32 drc_fast_extent(sh_common_execution::fast_ram_info const &range, int size) noexcept
{
    u32 const fit = drc_fast_fit(range, size);
    return drc_fast_rotated(range, size) ? fit / u32(size) + (fit % u32(size) ? 1 : 0) : fit;
}

// The row of the fast ranges' extent words for accesses of `size` bytes
constexpr std::size_t drc_fast_size_row(int size) noexcept
{
    return size == 1 ? 0 : size == 2 ? 1 : 2;
}

// The fast-RAM test of an access: the on-chip area and unaligned addresses jump to `slow` (the
// space's own rules); so does an address that no range holds. In a range, the access goes to
// host memory through `work` and `hit` ends that path; the last range's path falls through past
// the test. Where `work` is the address's register, the address is gone after the test: `saved`
// holds it for the slow path.
// Addresses from the word at `limit` up are slow too: it holds 0xE0000000, or 0 once the ranges
// may be stale.
//
// `work` takes the physical address (29 bits), which each range compares with its first and
// last address; the host address is the range's base less its start plus that address, so the
// masked access waits only on the mask (and on a big-endian device's lane XOR: its memory is 64-bit
// host words, whose lanes run backwards) while the compares resolve beside it. With `raw` (code
// in P0, whose data most often is too) the ranges are tried on the address as it is, which then
// waits on no mask: their mirrors are the slow path's (its accessor tries the ranges masked).
// Their ends lie below the on-chip area. There the address less the range's start (wrapping
// below it) is its offset in the range, which one unsigned compare with the range's word at
// `extents` (the count of addresses an access of this size fits at; 0 while the ranges are
// stale) tests from both sides: no limit test is needed there. Rotated right by log2(size), the
// offset counts accesses and a misaligned one lands in the top bits, above every word: the same
// compare tests the alignment too. The access then indexes the range's base less its start by
// the address itself, so that its host address waits on the address, not on the compare's chain.
template <typename Hit>
void generate_fast_ram_test(drcuml_block &block, u32 &labelnum,
                            std::vector<sh_common_execution::fast_ram_info> const &ranges, u32 const *limit,
                            u32 const *extents, bool big_endian, int size, bool iswrite, sh_access_operands const &op,
                            code_label slow, bool raw, Hit &&hit)
{
    operand_size const opsize = size == 1 ? SIZE_BYTE : size == 2 ? SIZE_WORD : SIZE_DWORD;
    uml::parameter const work = op.work;
    if (!raw)
    {
        emit(block, OP_CMP, op.address, mem(limit));
        emit_if(block, COND_AE, OP_JMP, slow);
    }
    // A big-endian range must start on a host word for its lanes to be the address's.
    auto const usable = [iswrite, big_endian, size](sh_common_execution::fast_ram_info const &range)
    {
        return range.base && !(iswrite && range.readonly) && !(big_endian && (range.start & 7)) &&
               drc_fast_fit(range, size) != 0;
    };
    auto const last = std::find_if(ranges.rbegin(), ranges.rend(), usable);
    if (last == ranges.rend())
    {
        emit(block, OP_JMP, slow);
        return;
    }
    // raw, the ranges starting aligned test alignment in their compare
    bool const aligned_starts = std::all_of(ranges.begin(), ranges.end(),
                                            [&](sh_common_execution::fast_ram_info const &range)
                                            { return !usable(range) || drc_fast_rotated(range, size); });
    if (size > 1 && !(raw && aligned_starts))
    {
        emit(block, OP_TEST, op.address, u32(size - 1));
        emit_if(block, COND_NZ, OP_JMP, slow);
    }
    u32 const shift = size == 1 ? 0 : size == 2 ? 1 : 2;
    // Past a range's test the index is an address in the range (its lane turned around) or an
    // offset in it: below 2^31 where the range ends there.
    auto const sized = [opsize](sh_common_execution::fast_ram_info const &range, memory_scale scale)
    { return range.end < 0x80000000u ? uml::parameter::small_index(opsize, scale) : uml::parameter(opsize, scale); };
    // the access at the physical address in `from` where it lies in the range, else on to `next`
    auto const in_range =
        [&](sh_common_execution::fast_ram_info const &range, uml::parameter from, bool masked, code_label next)
    {
        if (!masked)
        {
            // the offset in the range (rotated: in units of the access), against its word
            bool const rotated = drc_fast_rotated(range, size);
            u32 const unit = rotated ? shift : 0;
            u32 const lane = big_endian ? 7u & ~u32(size - 1) : 0;
            emit(block, OP_ADD, work, from, u32(0) - range.start);
            if (rotated)
                emit(block, OP_ROR, work, work, unit);
            emit(block, OP_CMP, work, mem(&extents[&range - ranges.data()]));
            emit_if(block, COND_AE, OP_JMP, next);
            // Where the address is still there, the host address is the range's base less its
            // start plus the address (its lane turned around), which waits on the address alone;
            // else the offset (rotated: scaled back) indexes the base.
            uml::parameter index = work;
            void const *origin = range.base;
            memory_scale scale = SCALE_x1;
            if (!(from == work))
            {
                origin =
                    reinterpret_cast<void const *>(reinterpret_cast<uintptr_t>(range.base) - uintptr_t(range.start));
                if (lane != 0)
                    emit(block, OP_XOR, work, from, lane);
                else if (from.is_int_register())
                    index = from;
                else
                    emit(block, OP_MOV, work, from);
            }
            else
            {
                if (lane != 0)
                    emit(block, OP_XOR, work, work, lane >> unit);
                scale = memory_scale(unit);
            }
            if (iswrite)
                block.append().configure(OP_STORE, 4, mem(origin), index, op.value, sized(range, scale));
            else
                block.append().configure(op.value == I0 || size == 4 ? OP_LOAD : OP_LOADS, 4, op.value, mem(origin),
                                         index, sized(range, scale));
            return;
        }
        // the last address an access of this size fits at
        u32 const top = range.start + drc_fast_fit(range, size) - 1;
        if (range.start != 0)
        {
            emit(block, OP_CMP, from, range.start);
            emit_if(block, COND_B, OP_JMP, next);
        }
        if (top < FAST_RAM_TOP)
        {
            emit(block, OP_CMP, from, top);
            emit_if(block, COND_A, OP_JMP, next);
        }
        if (big_endian)
            emit(block, OP_XOR, work, from, 7u & ~u32(size - 1));
        else if (!(from == work))
            emit(block, OP_MOV, work, from);
        void const *const origin =
            reinterpret_cast<void const *>(reinterpret_cast<uintptr_t>(range.base) - uintptr_t(range.start));
        if (iswrite)
            block.append().configure(OP_STORE, 4, mem(origin), work, op.value, sized(range, SCALE_x1));
        else
            block.append().configure(op.value == I0 || size == 4 ? OP_LOAD : OP_LOADS, 4, op.value, mem(origin), work,
                                     sized(range, SCALE_x1));
    };
    if (!raw)
        emit(block, OP_AND, work, op.address, FAST_RAM_TOP);
    // a raw test works in `work`: where that holds the address, the later ranges take it from
    // where it was kept
    bool first = true;
    for (sh_common_execution::fast_ram_info const &range : ranges)
    {
        if (!usable(range))
            continue;
        bool const final = &range == &*last;
        code_label const next = final ? slow : new_label(labelnum);
        in_range(range, !raw ? work : (first || !(work == op.address)) ? op.address : op.saved, !raw, next);
        first = false;
        if (final)
            return;
        hit();
        emit(block, OP_LABEL, next);
    }
}

constexpr u32 sext8(u32 v) noexcept
{
    return u32(s32(s8(u8(v))));
}

// What an integer instruction's native form does with T: writes it without reading it, leaves
// it alone (and cannot show the state to anything), or anything else (reads T, leaves the
// sequence, calls out). Only the first two let an earlier T write go unstored.
enum t_effect
{
    T_WRITE,
    T_NONE,
    T_OTHER
};

t_effect t_effect_of(u16 op) noexcept
{
    u32 const low = op & 0xff;
    switch (op >> 12)
    {
    case 0x0: // as the translator decodes it, by the low six bits (the device's keys are not native)
        switch (low & 0x3f)
        {
        case 0x08:
        case 0x18:
            return T_WRITE; // CLRT, SETT
        case 0x09:
        case 0x28:
        case 0x12:
        case 0x22:
        case 0x0a:
        case 0x1a:
        case 0x2a:
            return T_NONE;
        default:
            if ((low & 0xf) >= 4 && (low & 0xf) <= 7)
                return T_NONE; // stores @(R0,Rn), MUL.L
            if ((low & 0xf) >= 0xc && (low & 0xf) <= 0xe)
                return T_NONE; // loads @(R0,Rm)
            return T_OTHER;
        }
    case 0x1:
    case 0x5:
    case 0x7:
    case 0x9:
    case 0xd:
    case 0xe:
        return T_NONE;
    case 0x2:
        switch (op & 15)
        {
        case 0x8:
            return T_WRITE; // TST
        case 0x3:
        case 0x7:
        case 0xc:
            return T_OTHER;
        default:
            return T_NONE;
        }
    case 0x3:
        switch (op & 15)
        {
        case 0x0:
        case 0x2:
        case 0x3:
        case 0x6:
        case 0x7:
            return T_WRITE; // CMP/xx
        case 0x5:
        case 0x8:
        case 0xc:
        case 0xd:
            return T_NONE;
        default:
            return T_OTHER;
        }
    case 0x4:
        if ((low & 0xe) == 0xc)
            return T_NONE; // SHAD, SHLD
        switch (low)
        {
        case 0x00:
        case 0x20:
        case 0x01:
        case 0x21:
        case 0x04:
        case 0x05:
        case 0x10:
        case 0x11:
        case 0x15:
            return T_WRITE; // shifts into T, DT, CMP/PZ, CMP/PL
        case 0x08:
        case 0x18:
        case 0x28:
        case 0x09:
        case 0x19:
        case 0x29:
        case 0x0a:
        case 0x1a:
        case 0x2a:
        case 0x1e:
        case 0x2e:
        case 0x02:
        case 0x12:
        case 0x22:
        case 0x06:
        case 0x16:
        case 0x26:
            return T_NONE;
        default:
            return T_OTHER;
        }
    case 0x6:
        return (op & 15) == 0xa ? T_OTHER : T_NONE;
    case 0x8:
        switch ((op >> 8) & 15)
        {
        case 0x0:
        case 0x1:
        case 0x4:
        case 0x5:
            return T_NONE;
        case 0x8:
            return T_WRITE; // CMP/EQ #imm
        default:
            return T_OTHER;
        }
    case 0xc:
        switch ((op >> 8) & 15)
        {
        case 0x0:
        case 0x1:
        case 0x2:
        case 0x4:
        case 0x5:
        case 0x6:
        case 0x7:
        case 0x9:
        case 0xa:
        case 0xb:
            return T_NONE;
        case 0x8:
            return T_WRITE; // TST #imm
        default:
            return T_OTHER;
        }
    default:
        return T_OTHER;
    }
}

// FPSCR as the interpreter writes it
constexpr u32 FPSCR_WRITE_MASK = 0x003fffff;
constexpr u32 FPSCR_FR_BIT = 1u << 21;
constexpr u32 FPSCR_SZ_BIT = 1u << 20;
constexpr u32 FPSCR_PR_BIT = 1u << 19;

} // anonymous namespace

//-------------------------------------------------
//  start and the run loop
//-------------------------------------------------

void sh34_base_device::drc_start()
{
    save_item(m_pcfsel, "m_pcfsel");
    save_pointer(m_pcflushes.data(), "m_pcflushes", MAX_PCFLUSHES);
    machine().save().register_load_check(save_manager::load_check_delegate(
        [this](save_manager::incoming_state const &incoming) -> std::string
        {
            void const *const data = incoming.incoming(&m_pcfsel);
            if (!data)
                return std::string();
            s32 value;
            std::memcpy(&value, data, sizeof(value));
            if (value < 0 || value > MAX_PCFLUSHES)
                return util::string_format("%s: m_pcfsel %d is outside 0-%d", tag(), value, MAX_PCFLUSHES);
            return std::string();
        },
        "sh34_base_device::check_pcfsel"));

    // Remap mode 2 translates addresses the recompiled accessors do not: it interprets.
    m_use_drc = allow_drc() && m_mmu_remap_mode != 2;
    if (!m_use_drc)
        return;

    m_drcuml = std::make_unique<drcuml_state>(*this, m_cache, 0, 1, 32, 1);
    sh_state_record &s = *m_sh2_state;
    m_drcuml->symbol_add(&s.pc, sizeof(s.pc), "pc");
    m_drcuml->symbol_add(&s.icount, sizeof(s.icount), "icount");
    static char const *const rnames[16] = {"r0", "r1", "r2",  "r3",  "r4",  "r5",  "r6",  "r7",
                                           "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15"};
    for (int i = 0; i < 16; ++i)
        m_drcuml->symbol_add(&s.r[i], sizeof(s.r[i]), rnames[i]);
    m_drcuml->symbol_add(&s.pr, sizeof(s.pr), "pr");
    m_drcuml->symbol_add(&s.sr, sizeof(s.sr), "sr");
    m_drcuml->symbol_add(&s.gbr, sizeof(s.gbr), "gbr");
    m_drcuml->symbol_add(&s.vbr, sizeof(s.vbr), "vbr");
    m_drcuml->symbol_add(&s.macl, sizeof(s.macl), "macl");
    m_drcuml->symbol_add(&s.mach, sizeof(s.mach), "mach");

    auto fetch = [this](u32 a) { return m_fetch16(a); };
    if (m_big_endian)
        m_frontend = std::make_unique<sh4be_frontend>(*this, fetch, 64, 256, 64);
    else
        m_frontend = std::make_unique<sh4_frontend>(*this, fetch, 64, 256, 64);

    machine().save().register_postload(
        save_prepost_delegate([this]() { m_drc_cache_dirty = true; }, "sh34_base_device::drc_post_load"));
    m_drc_cache_dirty = true;
}

void sh34_base_device::execute_run_drc()
{
    sh_state_record &s = *m_sh2_state;
    bool const debugging = (machine().debug_flags & DEBUG_FLAG_ENABLED) != 0;
    if (debugging != m_drc_debug)
    {
        m_drc_debug = debugging;
        m_drc_cache_dirty = true;
    }
    // Ranges added since the accessors were made need new accessors.
    if (m_drc_cache_dirty || m_drc_fastram_built != m_fastram_count)
        code_flush_cache();
    // Under the debugger every instruction is hooked, charged and tested for interrupts as it
    // runs, which is the interpreter's own step: the slice runs there.
    if (debugging)
    {
        run_interpreter_slice();
        return;
    }

    while (s.icount > 0)
    {
        // With the MMU on, the little-endian devices fetch through it and fast-RAM ranges would
        // pass by its translation: interpret.
        if (m_sh4_mmu_enabled && (!m_big_endian || !m_drc_fast_ranges.empty()))
        {
            run_interpreter_slice();
            return;
        }
        // Odd PCs and a pending delayed branch (a state saved by the interpreter) are stepped, as
        // cold code: up to the first jump.
        if ((s.pc & 1) || s.m_delay)
        {
            if (m_big_endian)
                run_interpreter<endianness_t::big, false>(INTERPRET_COLD);
            else
                run_interpreter<endianness_t::little, false>(INTERPRET_COLD);
            continue;
        }
        if (s.m_test_irq)
            check_pending_exception("zelk_sh4_execute");
        int const result = m_drcuml->execute(*m_entry);
        if (*m_drc_faulted)
        {
            *m_drc_faulted = 0;
            std::rethrow_exception(std::exchange(m_drc_fault, nullptr));
        }
        if (result == EXIT_UNMAPPED)
            throw emu_fatalerror("Attempted to execute unmapped code at PC=%08X\n", s.pc);
        if (result == EXIT_NOCODE)
            drc_no_code(s.pc);
        else if (result == EXIT_FLUSH)
            code_retranslate(s.pc);
    }
}

u32 sh34_base_device::drc_translate(u32 pc)
{
    if (!m_use_drc)
        return 0;
    if (m_drc_cache_dirty || m_drc_fastram_built != m_fastram_count)
        code_flush_cache();
    code_compile_block(pc);
    return m_drc_described;
}

//-------------------------------------------------
//  fixed code
//-------------------------------------------------

void sh34_base_device::drc_no_code(u32 pc)
{
    // Code is translated once it has proven hot, its entry reached m_drc_hot_threshold times;
    // until then it runs in the interpreter, up to its first jump. Where the last such run
    // stopped at its length in straight code, going on there is no entry.
    bool const onward = pc == std::exchange(m_drc_cold_onward, 1);
    if (m_drc_hot_threshold <= 1 || (!onward && ++m_drc_entries[pc] >= m_drc_hot_threshold))
        code_compile_block(pc);
    else
        drc_interpret_cold();
}

void sh34_base_device::drc_interpret_cold()
{
    sh_state_record &s = *m_sh2_state;
    int const before = s.icount;
    if (m_big_endian)
        run_interpreter<endianness_t::big, false>(INTERPRET_COLD);
    else
        run_interpreter<endianness_t::little, false>(INTERPRET_COLD);
    if (before - s.icount >= COLD_STEPS && !s.m_delay)
        m_drc_cold_onward = s.pc;
}

void sh34_base_device::code_retranslate(u32 pc)
{
    // The copy of a sequence that the hash holds failed its validation. Its PC is translated
    // again once the failures there reach the count it needs (which doubles each time, so a
    // routine rewritten before every call is interpreted), and the new block takes over the
    // hash entries of its sequences; older copies entered from inside their blocks then go
    // through the hash. Until then the code is interpreted. Nothing else is flushed.
    drc_pc_record &record = m_drc_pcs[pc];
    u32 const needed = std::max(record.needed, m_drc_hot_threshold);
    if (++record.failures < needed)
    {
        drc_interpret_cold();
        return;
    }
    record.failures = 0;
    record.needed = std::min(needed * 2, MAX_CHANGES_NEEDED);
    ++m_drc_retranslations;
    code_compile_block(pc, true);
}

void sh34_base_device::probe_nan_order()
{
    // FADD and FMUL FRm,FR0 (DRm,DR0) on two NaNs of different payloads, through the
    // interpreter's own body: which one comes out tells its compiled operand order.
    sh_state_record &s = *m_sh2_state;
    std::array<u32, 4> const saved_fr = {s.m_fr[0], s.m_fr[1], s.m_fr[2], s.m_fr[3]};
    s32 const saved_pr = s.m_fpu_pr;
    m_drc_nan_m_first = 0;
    for (u32 mul = 0; mul < 2; ++mul)
        for (u32 pr = 0; pr < 2; ++pr)
        {
            s.m_fpu_pr = s32(pr);
            if (pr)
            {
                // DR0 and DR2 as host-order pairs
                s.m_fr[0] = 1, s.m_fr[1] = 0x7ff80000, s.m_fr[2] = 2, s.m_fr[3] = 0x7ff80000;
                sh34_base_device::execute_one_f000(mul ? 0xf022 : 0xf020);
                if (s.m_fr[0] == 2)
                    m_drc_nan_m_first |= 1u << (mul * 2 + pr);
            }
            else
            {
                s.m_fr[0] = 0x7fc00001, s.m_fr[1] = 0x7fc00002;
                sh34_base_device::execute_one_f000(mul ? 0xf012 : 0xf010);
                if (s.m_fr[0] == 0x7fc00002)
                    m_drc_nan_m_first |= 1u << (mul * 2 + pr);
            }
        }
    for (u32 i = 0; i < 4; ++i)
        s.m_fr[i] = saved_fr[i];
    s.m_fpu_pr = saved_pr;
    m_drc_native = machine().options().int_value(emu_options::OPTION_DRC_USE_C) == 0;
}

void sh34_base_device::code_flush_cache()
{
    m_drcuml->reset();
    probe_nan_order();
    ++m_drc_flushes;
    m_drc_entries.clear();
    m_drc_cold_onward = 1;
    m_drc_pcs.clear();
    drc_build_fast_ranges();
    try
    {
        static_generate_entry_point();
        static_generate_nocode_handler();
        static_generate_memory_accessor(1, false, "read8", m_read8);
        static_generate_memory_accessor(1, true, "write8", m_write8);
        static_generate_memory_accessor(2, false, "read16", m_read16);
        static_generate_memory_accessor(2, true, "write16", m_write16);
        static_generate_memory_accessor(4, false, "read32", m_read32);
        static_generate_memory_accessor(4, true, "write32", m_write32);
    }
    catch (drcuml_block::abort_compilation const &)
    {
        throw emu_fatalerror("Unable to generate SH2 static code\n");
    }
    m_drc_cache_dirty = false;
    m_drc_fastram_built = m_fastram_count;
}

void sh34_base_device::drc_build_fast_ranges()
{
    // The board's ranges first, then the map's plain memory below the on-chip area that no
    // board range already serves, the largest first. None while the debugger or a tap must see
    // every access.
    m_drc_fast_ranges.clear();
    *m_drc_fast_limit = 0xe0000000;
    std::fill_n(m_drc_fast_extents, 3 * MAX_DRC_FAST_RANGES, 0u);
    if ((machine().debug_flags & DEBUG_FLAG_ENABLED) || m_access_space->has_taps())
        return;
    for (u32 i = 0; i < std::min<u32>(m_fastram_count, MAX_FASTRAM); ++i)
        if (m_fastram[i].base)
            m_drc_fast_ranges.push_back(m_fastram[i]);
    if (m_drc_derive_fastram && (m_access_space->addrmask() & FAST_RAM_TOP) == FAST_RAM_TOP)
        drc_derive_fast_ranges();
    static_assert(MAX_DRC_FAST_RANGES >= MAX_FASTRAM + MAX_DERIVED_FASTRAM);
    for (std::size_t i = 0; i < m_drc_fast_ranges.size(); ++i)
        for (int size : {1, 2, 4})
            m_drc_fast_extents[drc_fast_size_row(size) * MAX_DRC_FAST_RANGES + i] =
                drc_fast_extent(m_drc_fast_ranges[i], size);
}

void sh34_base_device::drc_derive_fast_ranges()
{
    std::vector<fast_ram_info> derived;
    for (memory_plain_range const &range : m_access_space->plain_memory_ranges())
    {
        if (range.start > FAST_RAM_TOP)
            continue;
        offs_t const end = std::min(range.end, FAST_RAM_TOP);
        bool const served = std::any_of(m_drc_fast_ranges.begin(), m_drc_fast_ranges.end(),
                                        [&](fast_ram_info const &board) {
                                            return board.start <= range.start && board.end >= end &&
                                                   (!board.readonly || !range.writable);
                                        });
        if (!served)
            derived.push_back(fast_ram_info{range.start, end, !range.writable, range.base});
    }
    std::stable_sort(derived.begin(), derived.end(),
                     [](fast_ram_info const &a, fast_ram_info const &b) { return a.end - a.start > b.end - b.start; });
    if (derived.size() > MAX_DERIVED_FASTRAM)
        derived.resize(MAX_DERIVED_FASTRAM);
    m_drc_fast_ranges.insert(m_drc_fast_ranges.end(), derived.begin(), derived.end());
}

void sh34_base_device::drc_fast_ranges_stale() noexcept
{
    *m_drc_fast_limit = 0;
    std::fill_n(m_drc_fast_extents, 3 * MAX_DRC_FAST_RANGES, 0u);
}

void sh34_base_device::static_generate_entry_point()
{
    sh_state_record &s = *m_sh2_state;
    if (!m_entry)
        m_entry = m_drcuml->handle_alloc("entry");
    if (!m_nocode)
        m_nocode = m_drcuml->handle_alloc("nocode");
    drcuml_block &block = m_drcuml->begin_block(10);
    emit(block, OP_HANDLE, *m_entry);
    emit(block, OP_HASHJMP, 0, mem(&s.pc), *m_nocode);
    block.end();
}

void sh34_base_device::static_generate_nocode_handler()
{
    drcuml_block &block = m_drcuml->begin_block(10);
    emit(block, OP_HANDLE, *m_nocode);
    emit(block, OP_EXIT, EXIT_NOCODE);
    block.end();
}

void sh34_base_device::static_generate_memory_accessor(int size, bool iswrite, char const *name,
                                                       code_handle *&handleptr)
{
    // I0 holds the address, I1 the data of a write; a read leaves its value in I0. Nothing else is
    // touched: translated code keeps guest registers in I2-I9 across the call. The access is the
    // interpreter's own (its address rule included), called from the code.
    sh_state_record &s = *m_sh2_state;
    if (!handleptr)
        handleptr = m_drcuml->handle_alloc(name);
    drcuml_block &block = m_drcuml->begin_block(1024);
    emit(block, OP_HANDLE, *handleptr);
    // the slow path takes the address from the record
    emit(block, OP_MOV, mem(&s.cfunc_arg0), I0);

    // The fast ranges are read and written in host memory. The on-chip area never is.
    bool const fast = !m_drc_fast_ranges.empty();
    m_drc_fast_access = fast;
    if (fast)
    {
        u32 labelnum = 1;
        code_label const slow = new_label(labelnum);
        generate_fast_ram_test(block, labelnum, m_drc_fast_ranges, m_drc_fast_limit,
                               m_drc_fast_extents + drc_fast_size_row(size) * MAX_DRC_FAST_RANGES, m_big_endian, size,
                               iswrite, sh_access_operands{I0, iswrite ? I1 : I0, I0, mem(&s.cfunc_arg0)}, slow, false,
                               [&block] { emit(block, OP_RET); });
        emit(block, OP_RET);
        emit(block, OP_LABEL, slow);
    }
    generate_access_call(block, size, iswrite, false);
    emit(block, OP_RET);
    block.end();
}

void sh34_base_device::generate_access_call(drcuml_block &block, int size, bool iswrite, bool store_address)
{
    // the address in the record (unless there already), a write's data too; a read's value to I0
    sh_state_record &s = *m_sh2_state;
    using E = endianness_t;
    static constexpr c_function readers[2][3] = {
        {&cfunc_access<1, false, E::little>, &cfunc_access<2, false, E::little>, &cfunc_access<4, false, E::little>},
        {&cfunc_access<1, false, E::big>, &cfunc_access<2, false, E::big>, &cfunc_access<4, false, E::big>}};
    static constexpr c_function writers[2][3] = {
        {&cfunc_access<1, true, E::little>, &cfunc_access<2, true, E::little>, &cfunc_access<4, true, E::little>},
        {&cfunc_access<1, true, E::big>, &cfunc_access<2, true, E::big>, &cfunc_access<4, true, E::big>}};
    int const index = size == 1 ? 0 : size == 2 ? 1 : 2;
    c_function const access = (iswrite ? writers : readers)[m_big_endian ? 1 : 0][index];
    if (store_address)
        emit(block, OP_MOV, mem(&s.cfunc_arg0), I0);
    if (iswrite)
        emit(block, OP_MOV, mem(&s.cfunc_arg1), I1);
    emit(block, OP_CALLC, uml::parameter::make_cfunc(access), mem(this));
    emit(block, OP_CMP, mem(m_drc_faulted), 0);
    emit_if(block, COND_NE, OP_EXIT, EXIT_SLICE);
    if (!iswrite)
        emit(block, OP_MOV, I0, mem(&s.cfunc_arg1));
}

template <typename F> void sh34_base_device::drc_guard(F &&body) noexcept
{
    try
    {
        body();
    }
    catch (...)
    {
        m_drc_fault = std::current_exception();
        *m_drc_faulted = 1;
    }
}

template <int Size, bool Write, endianness_t Endian> void sh34_base_device::cfunc_access(void *param)
{
    // The interpreter's own access (data_access): a fault is kept for the run loop.
    auto &cpu = *static_cast<sh34_base_device *>(param);
    sh_state_record &s = *cpu.m_sh2_state;
    if (cpu.data_in_view<Size, Write, Endian>(s.cfunc_arg0, s.cfunc_arg1)) [[likely]]
        return;
    cpu.drc_guard([&cpu, &s]
                  { s.cfunc_arg1 = cpu.data_through_cache<Size, Write, Endian>(s.cfunc_arg0, s.cfunc_arg1); });
}

void sh34_base_device::ram_view_refill(int which, offs_t address)
{
    // The stretch of plain memory serving the address, as the space finds it, is recorded;
    // another handler's stretch is remembered so that its accesses do not look again.
    ram_view &view = m_ram_views[which];
    if ((address - view.start <= view.span && view.block) ||
        (address >= view.other_start && address <= view.other_end) || m_access_space->addrmask() != 0xffffffff)
        return;
    memory_plain_range const range =
        m_access_space->plain_memory_at(which == VIEW_WRITE ? read_or_write::WRITE : read_or_write::READ, address);
    if (!range.base)
    {
        view.other_start = range.start;
        view.other_end = range.end;
        return;
    }
    view.start = range.start;
    view.span = range.end - range.start;
    view.block = range.base;
}

//-------------------------------------------------
//  logs
//-------------------------------------------------

std::string sh34_base_device::log_desc_flags_to_string(u32 flags)
{
    std::string text(9, '.');
    if (flags & DESC_BRANCH_ALWAYS)
        text[0] = 'U';
    else if (flags & DESC_BRANCH_COND)
        text[0] = 'C';
    if (flags & DESC_BRANCH_IN_WINDOW)
        text[1] = 'i';
    if (flags & DESC_BRANCH_TARGET)
        text[2] = 'B';
    if (flags & DESC_IN_DELAY_SLOT)
        text[3] = 'D';
    if (flags & DESC_RAISES)
        text[4] = 'E';
    else if (flags & DESC_MAY_RAISE)
        text[4] = 'e';
    if (flags & DESC_READS_MEMORY)
        text[5] = 'R';
    else if (flags & DESC_WRITES_MEMORY)
        text[5] = 'W';
    if (flags & DESC_CHECK_MAPPING)
        text[6] = 'V';
    if (flags & DESC_REMAPS)
        text[7] = 'T';
    if (flags & DESC_REDISPATCH)
        text[8] = 'R';
    return text;
}

std::string sh34_base_device::disassemble(u32 pc, u16 opcode) const
{
    // the device's own disassembler (create_disassembler): FPU and system words by name
    std::ostringstream text;
    sh_disassembler(true).dasm_one(text, pc, opcode);
    return text.str();
}

void sh34_base_device::log_register_list(char const *name, u32 const *regs, u32 const *nostar_regs)
{
    // "[name:r4,sr*] ": R0-R15, then PR, SR, MACL, MACH, GBR and VBR (word 1's bits 0, 5, 1, 2,
    // 3, 4), each starred where nostar_regs lacks it
    if (!regs[0] && !regs[1] && !regs[2])
        return;
    m_drcuml->log_printf("[%s:", name);
    int count = 0;
    auto item = [&](u32 word, u32 bit, char const *text)
    {
        if (!(regs[word] & bit))
            return;
        m_drcuml->log_printf("%s%s%s", count++ ? "," : "", text, nostar_regs && !(nostar_regs[word] & bit) ? "*" : "");
    };
    static char const *const rnames[16] = {"r0", "r1", "r2",  "r3",  "r4",  "r5",  "r6",  "r7",
                                           "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15"};
    for (u32 r = 0; r < 16; ++r)
        item(0, 1u << r, rnames[r]);
    static constexpr std::pair<u32, char const *> word1[] = {{0x01, "pr"},   {0x20, "sr"},  {0x02, "macl"},
                                                             {0x04, "mach"}, {0x08, "gbr"}, {0x10, "vbr"}};
    for (auto const &[bit, text] : word1)
        item(1, bit, text);
    m_drcuml->log_printf("] ");
}

void sh34_base_device::log_opcode_desc(opcode_desc const *desclist, int indent)
{
    if (indent == 0)
        m_drcuml->log_printf("\nDescriptor list @ %08X\n", desclist->pc);
    for (opcode_desc const *desc = desclist; desc; desc = desc->next)
    {
        std::string const text =
            (desc->flags & DESC_VIRTUAL_NOP) ? std::string("<virtual nop>") : disassemble(desc->pc, u16(desc->opcode));
        m_drcuml->log_printf("%08X [%08X] t:%08X f:%s: %-30s", desc->pc, desc->phys_pc, desc->target_pc,
                             log_desc_flags_to_string(desc->flags).c_str(), text.c_str());
        log_register_list("use", desc->regs_in, nullptr);
        log_register_list("mod", desc->regs_out, desc->regs_required);
        m_drcuml->log_printf("\n");
        if (desc->delay.first())
            log_opcode_desc(desc->delay.first(), indent + 1);
        if (desc->flags & DESC_END_SEQUENCE)
            m_drcuml->log_printf("-----\n");
    }
}

void sh34_base_device::log_comment(drcuml_block &block, std::string const &text)
{
    // the text lives in the cache's temporary memory until the block is generated; none left, none
    void *const memory = m_cache.alloc_temporary(text.size() + 1);
    if (!memory)
        return;
    std::memcpy(memory, text.c_str(), text.size() + 1);
    emit(block, OP_COMMENT, uml::parameter::make_string(static_cast<char const *>(memory)));
}

//-------------------------------------------------
//  blocks
//-------------------------------------------------

void sh34_base_device::code_compile_block(u32 pc, bool rehash)
{
    sh_state_record &s = *m_sh2_state;
    compiler_state compiler;
    compiler.pc = pc;
    opcode_desc const *const desclist = m_frontend->describe_code(pc);
    choose_cached_registers(compiler, desclist);
    m_drc_described = 0;
    for (opcode_desc const *desc = desclist; desc; desc = desc->next)
        for (opcode_desc const *d = desc; d; d = d->delay.first())
            ++m_drc_described;
    bool const logging = m_drcuml->logging();
    if (logging && desclist)
        log_opcode_desc(desclist, 0);

    for (;;)
    {
        try
        {
            drcuml_block &block = m_drcuml->begin_block(4096);
            std::vector<compiler_state::exit_stub> stubs;
            compiler.stubs = &stubs;
            std::vector<compiler_state::access_call> calls;
            compiler.calls = &calls;
            std::vector<std::pair<u32, code_label>> jumps;
            compiler.jumps = &jumps;
            std::vector<u32> entries;
            std::vector<std::pair<drc_pc_record *, u32>> registered;
            compiler.labelnum = 1;
            compiler.t_pending = false;
            compiler.tails = std::any_of(compiler.host.begin(), compiler.host.end(), [](int r) { return r >= 0; }) ||
                             compiler.fr_held(0xffff) != 0;
            compiler.exit_slice = new_label(compiler.labelnum);
            compiler.exit_flush = new_label(compiler.labelnum);
            compiler.dispatch = new_label(compiler.labelnum);
            compiler.leave = new_label(compiler.labelnum);
            *compiler.leave_used = false;
            compiler.heads.clear();
            compiler.calls_into.clear();
            compiler.entry_pr = s.pr;
            for (opcode_desc const *desc = desclist; desc; desc = desc->next)
                if ((desc->opcode & 0xf000) == 0xb000 && desc->target_pc != 0xffffffff)
                    compiler.calls_into.emplace_back(desc->target_pc, desc->pc + 4);
            compiler.cold.clear();
            compiler.passed = 0;
            for (opcode_desc const *desc = desclist; desc;)
            {
                compiler.heads.push_back(desc->pc);
                while (!(desc->flags & DESC_END_SEQUENCE) && desc->next)
                    desc = desc->next;
                desc = desc->next;
            }
            for (opcode_desc const *seqhead = desclist; seqhead;)
            {
                opcode_desc const *seqlast = seqhead;
                while (!(seqlast->flags & DESC_END_SEQUENCE) && seqlast->next)
                    seqlast = seqlast->next;

                if (logging)
                    log_comment(block, "-------------------------");
                // each copy of a sequence has an id; the PC's record names the one the hash holds
                drc_pc_record &record = m_drc_pcs[seqhead->pc];
                compiler.copy = ++m_drc_copy_id;
                compiler.copy_current = &record.current;
                if (seqhead->pc == pc || rehash || !m_drcuml->backend().hash_exists(0, seqhead->pc))
                {
                    registered.emplace_back(&record, compiler.copy);
                    // Entered from outside, the cached registers come from the record: past the
                    // block's code (the sequence before falls through), or in place for the
                    // first sequence and where no register is cached.
                    if (seqhead == desclist || !compiler.tails)
                    {
                        emit(block, OP_HASH, 0, seqhead->pc);
                        generate_cache_load(block, compiler);
                    }
                    else
                        entries.push_back(seqhead->pc);
                }
                emit(block, OP_LABEL, code_label(seqhead->pc | 0x80000000));
                compiler.cycles = 0;
                compiler.macl_in_i0 = false;

                // Code in memory is checked against the words it was translated from.
                bool const all = (m_drc_options & SH2DRC_VERIFY_ALL) != 0;
                if (logging)
                    log_comment(block, util::string_format("[Validation for %08X]", seqhead->pc));
                for (opcode_desc const *desc = seqhead; desc; desc = desc->next)
                {
                    for (opcode_desc const *d = desc; d; d = d->delay.first())
                    {
                        u32 const phys = d->pc >= 0xe0000000 ? d->pc : (d->pc & 0x1fffffff);
                        if (void const *const ptr = m_fetch_ptr(phys))
                        {
                            block.append().configure(OP_LOAD, 4, I0, mem(ptr), 0, uml::parameter(SIZE_WORD, SCALE_x1));
                            emit(block, OP_CMP, I0, u32(d->opcode));
                            generate_exit_if(block, compiler, COND_NE, seqhead->pc, EXIT_FLUSH);
                        }
                        if (!all)
                            break;
                    }
                    if (!all || desc == seqlast)
                        break;
                }
                generate_folded_literals(block, compiler, seqhead, seqlast);
                compiler.pure_pc = 0xffffffff;
                if (sequence_is_pure(compiler, seqhead, seqlast))
                {
                    compiler.pure_pc = seqhead->pc;
                    compiler.pure_body = new_label(compiler.labelnum);
                    emit(block, OP_LABEL, compiler.pure_body);
                }

                generate_sequence_body(block, compiler, seqhead, seqlast);
                generate_cache_refresh(block, compiler);

                // Falling out of the sequence: on to the instruction after it (past any slot).
                u32 const nextpc =
                    (seqlast->flags & DESC_RETURN_TO_START) ? pc : seqlast->pc + 2 * (1 + seqlast->skip_slots);
                // the record's pc is written only when the slice ends here
                emit(block, OP_SUB, icount(compiler), icount(compiler), compiler.cycles);
                generate_exit_if(block, compiler, COND_LE, nextpc, EXIT_SLICE);
                if (!seqlast->next || seqlast->next->pc != nextpc)
                {
                    if (std::find(compiler.heads.begin(), compiler.heads.end(), nextpc) != compiler.heads.end())
                        emit(block, OP_JMP, code_label(nextpc | 0x80000000));
                    else
                        generate_hashjmp(block, compiler, nextpc);
                }
                seqhead = seqlast->next;
            }
            for (std::size_t i = 0; i < compiler.cold.size(); ++i)
            {
                compiler_state::cold_fallback const cold = compiler.cold[i];
                compiler_state copy = compiler;
                copy.cycles = cold.cycles;
                emit(block, OP_LABEL, cold.entry);
                generate_fallback(block, copy, cold.desc);
                emit(block, OP_JMP, cold.back);
                compiler.labelnum = copy.labelnum;
            }
            compiler.cold.clear();
            for (compiler_state::access_call const &call : calls)
            {
                emit(block, OP_LABEL, call.slow);
                call.emit_operands(block);
                generate_icount_store(block, compiler);
                emit(block, OP_CALLH, *call.accessor);
                generate_icount_load(block, compiler);
                call.emit_result(block);
                emit(block, OP_JMP, call.done);
            }
            for (compiler_state::exit_stub const &stub : stubs)
            {
                emit(block, OP_LABEL, stub.label);
                if (stub.current)
                {
                    code_label const own = new_label(compiler.labelnum);
                    emit(block, OP_CMP, mem(stub.current), stub.copy);
                    emit_if(block, COND_E, OP_JMP, own);
                    generate_hashjmp(block, compiler, stub.pc);
                    emit(block, OP_LABEL, own);
                }
                generate_exit(block, compiler, stub.pc, stub.code);
            }
            for (u32 const entry : entries)
            {
                emit(block, OP_HASH, 0, entry);
                generate_cache_load(block, compiler);
                emit(block, OP_JMP, code_label(entry | 0x80000000));
            }
            if (*compiler.leave_used)
            {
                emit(block, OP_LABEL, compiler.leave);
                emit(block, OP_SUB, mem(&s.icount), mem(&s.icount), I0);
                generate_dispatch(block);
            }
            if (compiler.tails)
            {
                emit(block, OP_LABEL, compiler.exit_slice);
                generate_cache_store(block, compiler);
                emit(block, OP_EXIT, EXIT_SLICE);
                emit(block, OP_LABEL, compiler.exit_flush);
                generate_cache_store(block, compiler);
                emit(block, OP_EXIT, EXIT_FLUSH);
                emit(block, OP_LABEL, compiler.dispatch);
                generate_cache_store(block, compiler);
                emit(block, OP_HASHJMP, 0, mem(&s.pc), *m_nocode);
                for (auto const &[target, label] : jumps)
                {
                    emit(block, OP_LABEL, label);
                    generate_cache_store(block, compiler);
                    emit(block, OP_HASHJMP, 0, target, *m_nocode);
                }
            }
            block.end();
            for (auto const &[copy_record, copy] : registered)
                copy_record->current = copy;
            ++m_drc_blocks;
            return;
        }
        catch (drcuml_block::abort_compilation const &)
        {
            code_flush_cache();
        }
    }
}

void sh34_base_device::generate_charge_and_dispatch(drcuml_block &block, compiler_state &compiler, bool store_cached)
{
    // pc is in the record; an odd pc, a pending delay or a possible interrupt go back to the loop.
    // After an interpreted instruction the record is current and the host registers stale.
    // A count held in a host register is charged there before it is stored (the stores keep
    // the flags for the dispatch's test).
    sh_state_record &s = *m_sh2_state;
    bool const in_register = store_cached && compiler.host[17] >= 0;
    if (in_register)
        emit(block, OP_SUB, icount(compiler), icount(compiler), compiler.cycles);
    if (store_cached)
        generate_cache_store(block, compiler);
    if (!in_register)
        emit(block, OP_SUB, mem(&s.icount), mem(&s.icount), compiler.cycles);
    generate_dispatch(block);
}

bool sh34_base_device::sequence_is_pure(compiler_state &compiler, opcode_desc const *seqhead,
                                        opcode_desc const *seqlast)
{
    // every instruction (and slot) translated natively, and none reading or writing memory
    for (opcode_desc const *desc = seqhead; desc; desc = desc->next)
    {
        for (opcode_desc const *d = desc; d; d = d->delay.first())
            if ((d->flags & (DESC_READS_MEMORY | DESC_WRITES_MEMORY)) ||
                !generate_opcode(nullptr, compiler, d, d != desc))
                return false;
        if (desc == seqlast)
            break;
    }
    return true;
}

void sh34_base_device::generate_dispatch(drcuml_block &block)
{
    // after the charge: the slice's end, an odd pc, a pending delay or a possible interrupt
    // go back to the loop, anything else on to the record's pc
    sh_state_record &s = *m_sh2_state;
    emit_if(block, COND_LE, OP_EXIT, EXIT_SLICE);
    emit(block, OP_TEST, mem(&s.pc), 1);
    emit_if(block, COND_NZ, OP_EXIT, EXIT_SLICE);
    emit(block, OP_CMP, mem(&s.m_delay), 0);
    emit_if(block, COND_NE, OP_EXIT, EXIT_SLICE);
    emit(block, OP_CMP, mem(&s.m_test_irq), 0);
    emit_if(block, COND_NE, OP_EXIT, EXIT_SLICE);
    emit(block, OP_HASHJMP, 0, mem(&s.pc), *m_nocode);
}

void sh34_base_device::generate_charge_and_jump(drcuml_block &block, compiler_state &compiler, u32 pc)
{
    // The record's pc is written only where the code leaves or may miss in the hash.
    emit(block, OP_SUB, icount(compiler), icount(compiler), compiler.cycles);
    generate_exit_if(block, compiler, COND_LE, pc, EXIT_SLICE);
    // a sequence of this block is reached directly
    if (pc == compiler.pure_pc)
        emit(block, OP_JMP, compiler.pure_body);
    else if (std::find(compiler.heads.begin(), compiler.heads.end(), pc) != compiler.heads.end())
        emit(block, OP_JMP, code_label(pc | 0x80000000));
    else
        generate_hashjmp(block, compiler, pc);
}

void sh34_base_device::generate_exit(drcuml_block &block, compiler_state &compiler, u32 pc, int code)
{
    sh_state_record &s = *m_sh2_state;
    emit(block, OP_MOV, mem(&s.pc), pc);
    if (compiler.tails)
        emit(block, OP_JMP, code == EXIT_FLUSH ? compiler.exit_flush : compiler.exit_slice);
    else
        emit(block, OP_EXIT, code);
}

void sh34_base_device::generate_exit_if(drcuml_block &block, compiler_state &compiler, condition_t cond, u32 pc,
                                        int code)
{
    code_label const label = new_label(compiler.labelnum);
    emit_if(block, cond, OP_JMP, label);
    compiler.stubs->push_back({label, pc, code, code == EXIT_FLUSH ? compiler.copy_current : nullptr,
                               code == EXIT_FLUSH ? compiler.copy : 0});
}

void sh34_base_device::generate_hashjmp(drcuml_block &block, compiler_state &compiler, u32 pc)
{
    sh_state_record &s = *m_sh2_state;
    emit(block, OP_MOV, mem(&s.pc), pc);
    if (compiler.tails)
    {
        auto found = std::find_if(compiler.jumps->begin(), compiler.jumps->end(),
                                  [pc](auto const &jump) { return jump.first == pc; });
        if (found == compiler.jumps->end())
            found = compiler.jumps->insert(found, {pc, new_label(compiler.labelnum)});
        emit(block, OP_JMP, found->second);
    }
    else
        emit(block, OP_HASHJMP, 0, pc, *m_nocode);
}

void sh34_base_device::generate_sequence_instruction(drcuml_block &block, compiler_state &compiler,
                                                     opcode_desc const *desc)
{
    sh_state_record &s = *m_sh2_state;
    if (m_drcuml->logging() && !(desc->flags & DESC_VIRTUAL_NOP))
        log_comment(block, util::string_format("%08X: %s", desc->pc, disassemble(desc->pc, u16(desc->opcode))));
    compiler.cycles += CHARGE_PER_INSTRUCTION;
    compiler.macl_ready = std::exchange(compiler.macl_in_i0, false);

    // Where a board reads the PC (an idle loop's test), the record holds this instruction's address.
    if (pc_stored_at(desc->pc))
    {
        emit(block, OP_MOV, mem(&s.pc), desc->pc);
        emit(block, OP_MOV, mem(&s.m_insn_pc), desc->pc & 0x1fffffff);
    }

    // (no front end of this core marks code unmapped: its fetch reads whatever the space answers)
    // the host registers are loaded again before anything but an interpreted instruction
    if ((desc->flags & DESC_UNMAPPED) || (desc->delay_slots && !(desc->flags & DESC_BAD_OPCODE)))
        generate_cache_refresh(block, compiler);
    if (desc->flags & DESC_UNMAPPED)
    {
        generate_cache_store(block, compiler);
        emit(block, OP_MOV, mem(&s.pc), desc->pc);
        emit(block, OP_EXIT, EXIT_UNMAPPED);
    }
    if (desc->flags & DESC_BAD_OPCODE)
        generate_fallback(block, compiler, desc, false);
    else if (desc->delay_slots)
    {
        compiler.macl_ready = false;
        if (!generate_branch(block, compiler, desc))
        {
            generate_fallback(block, compiler, desc, false);
            if (opcode_desc const *const slot = desc->delay.first())
            {
                compiler.cycles += CHARGE_PER_INSTRUCTION;
                generate_fallback(block, compiler, slot, false);
            }
        }
        compiler.macl_in_i0 = false;
    }
    else
    {
        compiler.t_dead = t_overwritten(compiler, desc);
        bool native = false;
        if (generate_opcode(nullptr, compiler, desc, false))
        {
            generate_cache_refresh(block, compiler);
            native = generate_opcode(&block, compiler, desc, false);
        }
        compiler.t_dead = false;
        if (!native)
            generate_fallback(block, compiler, desc, false);
    }
}

void sh34_base_device::generate_folded_literals(drcuml_block &block, compiler_state &compiler,
                                                opcode_desc const *seqhead, opcode_desc const *seqlast)
{
    // A PC-relative load reads memory that no instruction of the sequence before it can have
    // written: where that memory is plain host memory (no read there has an effect) and no tap
    // must see the read, its value is taken now and its words are checked on entry with the
    // opcodes, so a changed literal translates the block again. P0 data goes through the TLB
    // with the MMU on: such a sequence also leaves to be translated again while the MMU is on.
    compiler.folded.clear();
    if ((m_drc_options & SH2DRC_PCREL_AT_RUNTIME) || m_access_space->has_taps())
        return;
    bool written = false, translated_p0 = false;
    for (opcode_desc const *desc = seqhead;; desc = desc->next)
    {
        u16 const op = u16(desc->opcode);
        u32 const group = op >> 12;
        if (!written && (group == 0x9 || group == 0xd) && !(desc->flags & DESC_BAD_OPCODE))
        {
            u32 const address =
                group == 0x9 ? desc->pc + 4 + (op & 0xff) * 2 : ((desc->pc + 4) & ~3u) + (op & 0xff) * 4;
            int const words = group == 0x9 ? 1 : 2;
            std::array<void const *, 2> ptrs{};
            bool mapped = address < 0xe0000000;
            for (int w = 0; mapped && w < words; ++w)
                mapped = (ptrs[w] = m_fetch_ptr((address & 0x1fffffff) + 2 * w)) != nullptr;
            if (mapped)
            {
                std::array<u16, 2> value{};
                for (int w = 0; w < words; ++w)
                {
                    std::memcpy(&value[w], ptrs[w], 2);
                    block.append().configure(OP_LOAD, 4, I0, mem(ptrs[w]), 0, uml::parameter(SIZE_WORD, SCALE_x1));
                    emit(block, OP_CMP, I0, u32(value[w]));
                    generate_exit_if(block, compiler, COND_NE, seqhead->pc, EXIT_FLUSH);
                }
                u32 const folded = group == 0x9   ? u32(s32(s16(value[0])))
                                   : m_big_endian ? (u32(value[0]) << 16) | value[1]
                                                  : value[0] | (u32(value[1]) << 16);
                compiler.folded.emplace_back(desc->pc, folded);
                translated_p0 |= address < 0x80000000;
            }
        }
        // anything that may write memory, the interpreter's bodies included, ends the folding
        for (opcode_desc const *d = desc; d; d = d->delay.first())
            if ((d->flags & (DESC_WRITES_MEMORY | DESC_BAD_OPCODE)) ||
                !generate_opcode(nullptr, compiler, d, d != desc))
                written = true;
        if (written || desc == seqlast)
            break;
    }
    if (translated_p0)
    {
        block.append().configure(OP_LOAD, 4, I0, mem(&m_sh4_mmu_enabled), 0, uml::parameter(SIZE_BYTE, SCALE_x1));
        emit(block, OP_CMP, I0, 0);
        generate_exit_if(block, compiler, COND_NE, seqhead->pc, EXIT_FLUSH);
    }
}

bool sh34_base_device::t_feeds_branch(compiler_state &compiler, opcode_desc const *desc)
{
    // A BT, BF, BT/S or BF/S right after the instruction, in its sequence, translated in line with
    // nothing emitted before it
    opcode_desc const *const next = desc->next;
    if (!next || (desc->flags & DESC_END_SEQUENCE) || (next->flags & (DESC_BRANCH_TARGET | DESC_BAD_OPCODE)) ||
        (u16(next->opcode) & 0xf900) != 0x8900 || pc_stored_at(next->pc) ||
        (next->delay_slots && !slot_translates(compiler, next)))
        return false;
    return true;
}

bool sh34_base_device::pc_stored_at(u32 pc) const noexcept
{
    // SH2DRC_FLUSH_PC_ALWAYS, or one of the board's PC-flush addresses
    if (m_drc_options & SH2DRC_FLUSH_PC_ALWAYS)
        return true;
    for (int i = 0; i < m_pcfsel && i < MAX_PCFLUSHES; ++i)
        if (m_pcflushes[i] == pc)
            return true;
    return false;
}

bool sh34_base_device::generate_t_jump(drcuml_block &block, compiler_state &compiler, uml::parameter sr, bool on_true,
                                       code_label not_taken)
{
    // A conditional branch's test: to not_taken unless T is on_true. With T left in the host
    // flags it jumps on them and returns true: each path then stores its own T.
    bool const fused = std::exchange(compiler.t_pending, false);
    if (fused)
        emit_if(block, on_true ? condition_t(compiler.t_cond ^ 1) : compiler.t_cond, OP_JMP, not_taken);
    else
    {
        emit(block, OP_TEST, sr, sh_sr::T);
        emit_if(block, on_true ? COND_Z : COND_NZ, OP_JMP, not_taken);
    }
    return fused;
}

void sh34_base_device::generate_t_store(drcuml_block &block, uml::parameter sr, bool fused, bool t)
{
    if (fused)
        emit(block, t ? OP_OR : OP_AND, sr, sr, t ? sh_sr::T : ~sh_sr::T);
}

bool sh34_base_device::slot_translates(compiler_state &compiler, opcode_desc const *branch)
{
    // the delay slot of a branch translated in line: one native instruction
    opcode_desc const *const slot = branch->delay.first();
    return slot && !(slot->flags & DESC_BAD_OPCODE) && !slot->delay_slots &&
           generate_opcode(nullptr, compiler, slot, true);
}

bool sh34_base_device::t_overwritten(compiler_state &compiler, opcode_desc const *desc)
{
    // Natively translated instructions up to the sequence's end, none reading T or letting
    // anything see the state, before one that writes T.
    for (opcode_desc const *d = desc; !(d->flags & DESC_END_SEQUENCE) && d->next;)
    {
        d = d->next;
        if ((d->flags & DESC_BAD_OPCODE) || d->delay_slots)
            return false;
        t_effect const effect = t_effect_of(u16(d->opcode));
        if (effect == T_OTHER || !generate_opcode(nullptr, compiler, d, false))
            return false;
        if (effect == T_WRITE)
            return true;
    }
    return false;
}

namespace
{

// The FPSCR bits the inline FPU forms of an opcode test: PR (1), SZ (2).
u32 fpu_mode_use(u16 opcode) noexcept
{
    if ((opcode >> 12) != 0xf)
        return 0;
    switch (opcode & 15)
    {
    case 0x0:
    case 0x1:
    case 0x2:
    case 0x3:
        return 1;
    case 0x6:
    case 0x7:
    case 0x8:
    case 0x9:
    case 0xa:
    case 0xb:
    case 0xc:
        return 3;
    case 0xd:
        return (((opcode >> 4) & 15) == 0x8 || ((opcode >> 4) & 15) == 0x9) ? 1 : 0;
    default:
        return 0;
    }
}

bool is_lds_fpscr(opcode_desc const *desc) noexcept
{
    return (u16(desc->opcode) & 0xf0ff) == 0x406a && !desc->delay_slots && !(desc->flags & DESC_BAD_OPCODE);
}

// The FPU pairs (bits as compiler_state::fpu_defer) an instruction may touch, where its
// inline form neither leaves the block nor calls out; else ~0.
u32 fpu_pairs_touched(opcode_desc const *desc) noexcept
{
    u16 const opcode = u16(desc->opcode);
    if ((opcode >> 12) != 0xf || desc->delay_slots || (desc->flags & DESC_BAD_OPCODE))
        return ~0u;
    switch (opcode & 15)
    {
    case 0x0:
    case 0x1:
    case 0x2:
    case 0x3: // FADD, FSUB, FMUL, FDIV: FR words or pairs
        return (1u << ((opcode >> 9) & 7)) | (1u << ((opcode >> 5) & 7));
    case 0xc: // FMOV FRm,FRn: an FR word, or with SZ = 1 a DR or (odd field) XD pair
    {
        auto field = [](u32 r) { return (1u << (r >> 1)) | ((r & 1) ? 0x100u << (r >> 1) : 0); };
        return field((opcode >> 8) & 15) | field((opcode >> 4) & 15);
    }
    default:
        return ~0u;
    }
}

// An instruction after which PR or SZ may differ (or with a slot of its own): a run ends before it.
bool fpu_mode_barrier(opcode_desc const *desc) noexcept
{
    u16 const opcode = u16(desc->opcode);
    if (desc->delay_slots || (desc->flags & DESC_BAD_OPCODE))
        return true;
    // LDS Rm,FPSCR and LDS.L @Rm+,FPSCR
    return (opcode & 0xf0ff) == 0x406a || (opcode & 0xf0ff) == 0x4066;
}

constexpr u32 MAX_FPU_RUN = 16;      // instructions in one run of FPU code
constexpr u32 FPU_RUN_RESERVE = 256; // UML instructions a block keeps free past its estimate
constexpr u32 FPU_RUN_RATE = 24;     // UML instructions per instruction assumed at least

} // anonymous namespace

void sh34_base_device::generate_sequence_body(drcuml_block &block, compiler_state &compiler, opcode_desc const *first,
                                              opcode_desc const *last)
{
    // Where an FPU instruction tests the mode, the run from it to the last such instruction
    // before anything that may change the mode is translated once per mode it tests, behind one
    // test; the copies meet after the run. The mode is still read at run time, never here.
    compiler.fpu_pr = compiler.fpu_sz = -1;
    // An LDS Rm,FPSCR whose PR change leaves pairs to the next one (the pairs, and that one).
    opcode_desc const *resolver = nullptr;
    u32 deferred = 0;
    for (opcode_desc const *desc = first;; desc = desc->next)
    {
        u32 const use = fpu_mode_use(u16(desc->opcode));
        auto plain = [&]
        {
            if (desc == resolver)
            {
                compiler.fpu_pending = deferred;
                resolver = nullptr;
            }
            else if (m_drc_native && is_lds_fpscr(desc))
            {
                // Up to the next LDS Rm,FPSCR only inline FPU forms on known pairs: the others
                // wait for it, which turns them to its PR (most often back where they were).
                u32 touched = 0;
                for (opcode_desc const *d = desc; d != last && touched != ~0u; d = d->next)
                {
                    if (is_lds_fpscr(d->next))
                    {
                        deferred = 0xffffu & ~touched;
                        if (deferred)
                        {
                            compiler.fpu_defer = deferred;
                            resolver = d->next;
                        }
                        break;
                    }
                    touched |= fpu_pairs_touched(d->next);
                }
            }
            generate_sequence_instruction(block, compiler, desc);
            compiler.fpu_defer = compiler.fpu_pending = 0;
            compiler.passed += 1 + (desc->delay.first() ? 1 : 0);
        };
        if (!use || (desc->flags & DESC_BAD_OPCODE))
        {
            plain();
            if (desc == last)
                return;
            continue;
        }
        opcode_desc const *end = desc;
        u32 mode = use;
        u32 length = 1, run = 1;
        for (opcode_desc const *d = desc; d != last && length < MAX_FPU_RUN && !fpu_mode_barrier(d->next);
             d = d->next, ++length)
            if (u32 const u = fpu_mode_use(u16(d->next->opcode)))
            {
                mode |= u;
                end = d->next;
                run = length + 1;
            }
        // the copies: index bit 0 PR, bit 1 SZ, over the bits the run tests
        u32 const variants = mode == 3 ? 4 : 2;
        // Room by the block's rate so far: the copies and the rest of the block, with a margin.
        u32 const rate = std::max<u32>(FPU_RUN_RATE, block.inst_count() / std::max<u32>(compiler.passed, 1));
        u32 const rest = (m_drc_described > compiler.passed + run ? m_drc_described - compiler.passed - run : 0);
        u64 const need =
            u64(block.inst_count()) + u64(variants) * run * rate * 3 / 2 + u64(rest) * rate * 3 / 2 + FPU_RUN_RESERVE;
        if (need > block.max_instructions())
        {
            plain();
            if (desc == last)
                return;
            continue;
        }
        compiler.passed += run;
        sh_state_record &s = *m_sh2_state;
        std::array<code_label, 4> labels{};
        for (u32 v = 0; v < variants; ++v)
            labels[v] = new_label(compiler.labelnum);
        code_label const join = new_label(compiler.labelnum);
        auto pick = [&](u32 v) { return mode == 3 ? v : (mode == 1 ? (v & 1) : ((v & 1) << 1)); };
        // The copies in the order 0, 1 (2, 3), each reached by falling out of its tests.
        code_label const pr1 = new_label(compiler.labelnum);
        if (mode == 3)
        {
            emit(block, OP_CMP, mem(&s.m_fpu_pr), 0);
            emit_if(block, COND_NE, OP_JMP, pr1);
            emit(block, OP_CMP, mem(&s.m_fpu_sz), 0);
            emit_if(block, COND_NE, OP_JMP, labels[2]);
        }
        else
        {
            emit(block, OP_CMP, mem(mode == 1 ? &s.m_fpu_pr : &s.m_fpu_sz), 0);
            emit_if(block, COND_NE, OP_JMP, labels[1]);
        }
        compiler_state const base = compiler;
        std::vector<compiler_state::cold_fallback> cold = base.cold;
        u32 labelnum = compiler.labelnum;
        u32 first_size = 0;
        for (u32 v = 0; v < variants; ++v)
        {
            if (v == 1 && mode == 3)
            {
                emit(block, OP_LABEL, pr1);
                emit(block, OP_CMP, mem(&s.m_fpu_sz), 0);
                emit_if(block, COND_NE, OP_JMP, labels[3]);
            }
            u32 const start = block.inst_count();
            compiler_state copy = base;
            copy.labelnum = labelnum;
            // Out of room for another copy: the rest share one with the mode tested per instruction.
            bool const generic =
                v > 0 && start + first_size * 2 + u64(rest) * rate * 3 / 2 + FPU_RUN_RESERVE > block.max_instructions();
            if (generic)
                for (u32 w = v; w < variants; ++w)
                    emit(block, OP_LABEL, labels[w]);
            else
            {
                emit(block, OP_LABEL, labels[v]);
                u32 const bits = pick(v);
                copy.fpu_pr = (mode & 1) ? int(bits & 1) : -1;
                copy.fpu_sz = (mode & 2) ? int((bits >> 1) & 1) : -1;
            }
            for (opcode_desc const *d = desc;; d = d->next)
            {
                generate_sequence_instruction(block, copy, d);
                if (d == end)
                    break;
            }
            if (v + 1 < variants && !generic)
                emit(block, OP_JMP, join);
            labelnum = copy.labelnum;
            if (v == 0)
                first_size = block.inst_count() - start;
            cold.insert(cold.end(), copy.cold.begin() + std::ptrdiff_t(base.cold.size()), copy.cold.end());
            compiler = copy;
            if (generic)
                break;
        }
        compiler.labelnum = labelnum;
        compiler.cold = std::move(cold);
        compiler.fpu_pr = compiler.fpu_sz = -1;
        emit(block, OP_LABEL, join);
        if (end == last)
            return;
        desc = end;
    }
}

void sh34_base_device::generate_fallback(drcuml_block &block, compiler_state &compiler, opcode_desc const *desc,
                                         bool reload)
{
    sh_state_record &s = *m_sh2_state;
    if (!compiler.host_stale)
        generate_cache_store(block, compiler);
    emit(block, OP_MOV, mem(&s.cfunc_arg0), u32(desc->opcode));
    emit(block, OP_MOV, mem(&s.cfunc_arg1), desc->pc);
    emit(block, OP_CALLC, uml::parameter::make_cfunc(&sh34_base_device::cfunc_interpret), mem(this));
    // Anything but the next instruction (a branch, an exception, a pending delay) leaves.
    // The record is current then: the block's shared tail charges and dispatches.
    code_label const onward = new_label(compiler.labelnum);
    emit(block, OP_CMP, mem(&s.pc), desc->pc + 2);
    emit_if(block, COND_E, OP_JMP, onward);
    emit(block, OP_MOV, I0, compiler.cycles);
    emit(block, OP_JMP, compiler.leave);
    *compiler.leave_used = true;
    emit(block, OP_LABEL, onward);
    compiler.host_stale = true;
    if (reload)
        generate_cache_refresh(block, compiler);
}

void sh34_base_device::generate_access(drcuml_block &block, compiler_state &compiler, int size, bool iswrite,
                                       uml::parameter address, uml::parameter value)
{
    // The accessor's call, or with fast RAM its compare chain inline and the call, after the
    // block, where it misses. `address` holds the address; a read's item goes to `value` (I0:
    // zero-extended, anything else: sign-extended), a write's data comes from it. The accessors
    // take the address in I0 and a write's data in I1, and leave a read's item in I0.
    code_handle *const readers[3] = {m_read8, m_read16, m_read32};
    code_handle *const writers[3] = {m_write8, m_write16, m_write32};
    code_handle &accessor = *(iswrite ? writers : readers)[size == 1 ? 0 : size == 2 ? 1 : 2];
    sh_state_record &s = *m_sh2_state;
    if (value.type() == uml::parameter::PTYPE_NONE)
        value = iswrite ? I1 : I0;
    // the test works in I1 unless a write's data is there; then in I0, the address kept aside
    // when it is there
    sh_access_operands op{address, value, I1, mem(&s.cfunc_arg0)};
    if (iswrite && value == I1)
        op.work = I0;
    bool const keep = op.work == address;
    if (!m_drc_fast_access)
    {
        // no range to test: the callback straight from the code
        compiler_state::access_call const call{{}, {}, size, iswrite, &accessor, op, false};
        call.emit_operands(block);
        generate_icount_store(block, compiler);
        generate_access_call(block, size, iswrite, true);
        generate_icount_load(block, compiler);
        call.emit_result(block);
        return;
    }
    code_label const slow = new_label(compiler.labelnum);
    code_label const done = new_label(compiler.labelnum);
    bool const raw = (compiler.pc & 0xe0000000) == 0 && address.is_int_register();
    if (keep)
        emit(block, OP_MOV, op.saved, address);
    generate_fast_ram_test(block, compiler.labelnum, m_drc_fast_ranges, m_drc_fast_limit,
                           m_drc_fast_extents + drc_fast_size_row(size) * MAX_DRC_FAST_RANGES, m_big_endian, size,
                           iswrite, op, slow, raw, [&block, done] { emit(block, OP_JMP, done); });
    emit(block, OP_LABEL, done);
    // the call, after the block's code
    compiler.calls->push_back({slow, done, size, iswrite, &accessor, op, keep});
}

void sh34_base_device::compiler_state::access_call::emit_operands(drcuml_block &block) const
{
    // the address to I0 (from where it was kept, if the test used its register), the data to I1
    if (keep)
        emit(block, OP_MOV, I0, op.saved);
    else if (!(op.address == I0))
        emit(block, OP_MOV, I0, op.address);
    if (iswrite && !(op.value == I1))
        emit(block, OP_MOV, I1, op.value);
}

void sh34_base_device::compiler_state::access_call::emit_result(drcuml_block &block) const
{
    // a read's item from I0 to its destination
    if (iswrite || op.value == I0)
        return;
    if (size == 4)
        emit(block, OP_MOV, op.value, I0);
    else
        emit(block, OP_SEXT, op.value, I0, size == 1 ? SIZE_BYTE : SIZE_WORD);
}

void sh34_base_device::choose_cached_registers(compiler_state &compiler, opcode_desc const *desclist) const
{
    // Back ends with host registers from I2 on hold as many guest registers as they have, those
    // the block's descriptions name most often; I0 and I1 stay the scratch registers of the
    // translations and the accessors.
    compiler.host.fill(-1);
    compiler.fhost.fill(-1);
    compiler.fpairs = 0;
    drcbe_info info{};
    m_drcuml->backend().get_info(info);
    compiler.host_registers = info.direct_iregs >= 5;
    if (!compiler.host_registers)
        return;
    // Instructions inside a loop of the block (a branch back to an earlier address of it)
    // count eight times for each loop around them.
    std::vector<std::pair<u32, u32>> loops;
    for (opcode_desc const *desc = desclist; desc; desc = desc->next)
        if ((desc->flags & (DESC_BRANCH_COND | DESC_BRANCH_ALWAYS)) && desc->target_pc != 0xffffffff &&
            desc->target_pc >= desclist->pc && desc->target_pc <= desc->pc)
            loops.emplace_back(desc->target_pc, desc->pc);
    // Each description's register words count: a read once and a write once (a register written
    // in memory is a store the next use waits for); SR is bit 5 of word 1.
    // The cycle count is charged where a sequence ends and at each branch.
    std::array<u32, 18> uses{};
    u32 weight = 1;
    // FR words (word 3 of the register words) count where the instruction reaches them as single
    // words, under the mode it most likely runs in: the one at translation, each LDS to FPSCR
    // taken to toggle PR and SZ (code that mixes precisions switches back and forth); pairs
    // count where it reaches them whole. A use in one form counts against the other form (held
    // so, the word or pair is stored and loaded around it). The guess only steers the choice:
    // the code is right under every mode.
    std::array<s64, 16> fuses{};
    std::array<s64, 8> puses{};
    u32 pr = m_sh2_state->m_fpu_pr & 1, sz = m_sh2_state->m_fpu_sz & 1;
    auto count_fr = [&](opcode_desc const *desc)
    {
        u16 const opcode = u16(desc->opcode);
        if (desc->flags & DESC_BAD_OPCODE)
            return;
        if ((opcode & 0xf0ff) == 0x406a || (opcode & 0xf0ff) == 0x4066) // LDS, LDS.L to FPSCR
            pr ^= 1, sz ^= 1;
        if (opcode == 0xf3fd) // FSCHG
            sz ^= 1;
        u32 const mode = fpu_mode_use(opcode);
        if (!mode)
            return;
        // FLDI and the FMOV memory forms reach words in every mode, the others pairs under PR
        // (arithmetic) or SZ (FMOV FRm,FRn)
        bool const words = mode == 3 ? (opcode & 15) != 0xc || !sz : (opcode & 15) == 0xd || !pr;
        for (u32 r = 0; r < 16; ++r)
        {
            s64 const n = ((desc->regs_in[3] >> r) & 1) + ((desc->regs_out[3] >> r) & 1);
            bool const pair = mode == 3 ? sz != 0 : !words;
            if (!n || (pair && (r & 1))) // an odd pair field names the XF bank
                continue;
            s64 const w = s64(weight);
            if (!words)
                fuses[r] -= 2 * w, fuses[r | 1] -= 2 * w, puses[r >> 1] += n * w;
            else if (pair)
                fuses[r ^ pr] += w, fuses[(r | 1) ^ pr] += w, puses[r >> 1] -= 2 * w;
            else
                fuses[r ^ pr] += n * w, puses[r >> 1] -= 2 * w;
        }
    };
    auto count = [&uses, &weight, &count_fr](opcode_desc const *desc)
    {
        for (u32 const word : {desc->regs_in[0], desc->regs_out[0]})
            for (u32 bits = word & 0xffff; bits; bits &= bits - 1)
                uses[std::countr_zero(bits)] += weight;
        constexpr u32 SR_BIT = 0x20;
        uses[16] += weight * (((desc->regs_in[1] & SR_BIT) ? 1 : 0) + ((desc->regs_out[1] & SR_BIT) ? 1 : 0));
        if (desc->flags & (DESC_END_SEQUENCE | DESC_BRANCH_COND | DESC_BRANCH_ALWAYS))
            uses[17] += 2 * weight;
        count_fr(desc);
    };
    for (opcode_desc const *desc = desclist; desc; desc = desc->next)
    {
        weight = 1;
        for (auto const &[start, end] : loops)
            if (desc->pc >= start && desc->pc <= end && weight < (1u << 24))
                weight *= 8;
        for (opcode_desc const *d = desc; d; d = d->delay.first())
            count(d);
    }
    // The cycle count competes with the guest's registers by its uses: held in memory, each
    // charge is a read, change and write that the next charge waits for. A held register costs a
    // load on the way in and a store on each way out (code that every one of them carries), so
    // one named fewer than MIN_HELD_USES times stays in memory.
    constexpr u32 MIN_HELD_USES = 4;
    int const slots = std::min<int>(info.direct_iregs, REG_COUNT) - 2;
    for (int slot = 0; slot < slots; ++slot)
    {
        int best = -1;
        for (int r = 0; r < 18; ++r)
            if (compiler.host[r] < 0 && uses[r] >= MIN_HELD_USES && (best < 0 || uses[r] > uses[best]))
                best = r;
        if (best < 0)
            break;
        compiler.host[best] = 2 + slot;
        uses[best] = 0;
    }
    // The FR words in the back end's float registers, only where the inline FPU forms are native.
    if (!m_drc_native)
        return;
    // (candidates 0-15 the words, 16-23 the pairs; a word and its pair exclude each other)
    int const fslots = std::min<int>(info.direct_fregs, REG_COUNT);
    for (int f = 0; f < fslots; ++f)
    {
        int best = -1;
        s64 best_uses = 1;
        for (int c = 0; c < 24; ++c)
        {
            u32 const words = c < 16 ? 1u << c : 3u << (2 * (c - 16));
            s64 const u = c < 16 ? fuses[c] : puses[c - 16];
            bool const taken = compiler.fr_held(words) != 0;
            if (!taken && u > best_uses)
                best = c, best_uses = u;
        }
        if (best < 0)
            break;
        if (best < 16)
            compiler.fhost[best] = f;
        else
        {
            compiler.fhost[2 * (best - 16)] = compiler.fhost[2 * (best - 16) + 1] = f;
            compiler.fpairs |= 1u << (best - 16);
        }
    }
}

void sh34_base_device::generate_cache_store(drcuml_block &block, compiler_state const &compiler)
{
    sh_state_record &s = *m_sh2_state;
    for (int r = 0; r < 18; ++r)
        if (compiler.host[r] >= 0)
            emit(block, OP_MOV, mem(cached_word(s, r)), uml::parameter::make_ireg(compiler.host[r]));
    generate_fr_store(block, compiler, 0xffff);
}

void sh34_base_device::generate_cache_load(drcuml_block &block, compiler_state const &compiler)
{
    sh_state_record &s = *m_sh2_state;
    for (int r = 0; r < 18; ++r)
        if (compiler.host[r] >= 0)
            emit(block, OP_MOV, uml::parameter::make_ireg(compiler.host[r]), mem(cached_word(s, r)));
    generate_fr_load(block, compiler, 0xffff);
}

void sh34_base_device::generate_fr_store(drcuml_block &block, compiler_state const &compiler, u32 words)
{
    u32 const held = compiler.fr_held(words), pairs = compiler.fr_pairs(words);
    for (u32 r = 0; r < 16; r += (pairs & (1u << r)) ? 2 : 1)
        if (held & (1u << r))
            block.append().configure(OP_FMOV, (pairs & (1u << r)) ? 8 : 4, mem(&m_sh2_state->m_fr[r]),
                                     uml::parameter::make_freg(compiler.fhost[r]));
}

void sh34_base_device::generate_fr_load(drcuml_block &block, compiler_state const &compiler, u32 words)
{
    u32 const held = compiler.fr_held(words), pairs = compiler.fr_pairs(words);
    for (u32 r = 0; r < 16; r += (pairs & (1u << r)) ? 2 : 1)
        if (held & (1u << r))
            block.append().configure(OP_FMOV, (pairs & (1u << r)) ? 8 : 4, uml::parameter::make_freg(compiler.fhost[r]),
                                     mem(&m_sh2_state->m_fr[r]));
}

void sh34_base_device::generate_cache_refresh(drcuml_block &block, compiler_state &compiler)
{
    if (std::exchange(compiler.host_stale, false))
        generate_cache_load(block, compiler);
}

uml::parameter sh34_base_device::icount(compiler_state const &compiler) const
{
    return compiler.host[17] >= 0 ? uml::parameter::make_ireg(compiler.host[17]) : mem(&m_sh2_state->icount);
}

void sh34_base_device::generate_icount_store(drcuml_block &block, compiler_state const &compiler)
{
    if (compiler.host[17] >= 0)
        emit(block, OP_MOV, mem(&m_sh2_state->icount), uml::parameter::make_ireg(compiler.host[17]));
}

void sh34_base_device::generate_icount_load(drcuml_block &block, compiler_state const &compiler)
{
    if (compiler.host[17] >= 0)
        emit(block, OP_MOV, uml::parameter::make_ireg(compiler.host[17]), mem(&m_sh2_state->icount));
}

void sh34_base_device::cfunc_interpret(void *param)
{
    auto &cpu = *static_cast<sh34_base_device *>(param);
    cpu.drc_guard([&cpu] { cpu.interpret_one(); });
    // A fault leaves through the PC check after the call: an odd PC ends the code.
    if (*cpu.m_drc_faulted)
        cpu.m_sh2_state->pc |= 1;
}

template <bool Long> void sh34_base_device::cfunc_mac(void *param)
{
    // the operands, loaded by the code, in the two argument words
    auto &cpu = *static_cast<sh34_base_device *>(param);
    sh_state_record const &s = *cpu.m_sh2_state;
    if constexpr (Long)
        cpu.mac_l_accumulate(s.cfunc_arg0, s.cfunc_arg1);
    else
        cpu.mac_w_accumulate(u16(s.cfunc_arg0), u16(s.cfunc_arg1));
}

void sh34_base_device::cfunc_write_fpscr(void *param)
{
    auto &cpu = *static_cast<sh34_base_device *>(param);
    cpu.write_fpscr(cpu.m_sh2_state->cfunc_arg0);
}

void sh34_base_device::interpret_one()
{
    // One interpreter step: the record holds the instruction's address.
    sh_state_record &s = *m_sh2_state;
    u32 const pc = s.cfunc_arg1;
    s.m_insn_pc = pc & 0x1fffffff;
    u16 const opcode = m_big_endian ? m_cache_be->read_word(pc & 0x1fffffff) : m_cache_le->read_word(pc & 0x1fffffff);
    if (s.m_delay)
    {
        s.pc = s.m_delay;
        s.m_delay = 0;
    }
    else
        s.pc = pc + 2;
    switch (opcode >> 12)
    {
    case 0x0:
        sh34_base_device::execute_one_0000(opcode);
        break;
    case 0x4:
        sh34_base_device::execute_one_4000(opcode);
        break;
    case 0xf:
        sh34_base_device::execute_one_f000(opcode);
        break;
    default:
        execute_one(opcode);
        break;
    }
    if (s.m_test_irq && !s.m_delay)
        check_pending_exception("zelk_sh4_execute");
}

//-------------------------------------------------
//  delayed branches
//-------------------------------------------------

bool sh34_base_device::generate_branch(drcuml_block &block, compiler_state &compiler, opcode_desc const *desc)
{
    sh_state_record &s = *m_sh2_state;
    opcode_desc const *const slot = desc->delay.first();
    if (!slot_translates(compiler, desc))
        return false;

    u16 const opcode = u16(desc->opcode);
    u32 const n = (opcode >> 8) & 15;
    uml::parameter const Rn = compiler.host[n] >= 0 ? uml::parameter::make_ireg(compiler.host[n]) : mem(&s.r[n]);
    enum
    {
        STATIC,
        DYNAMIC,
        CONDITIONAL
    } kind;
    u32 extra = 1;
    bool link = false;
    switch (opcode >> 12)
    {
    case 0xa:
        kind = STATIC;
        break;
    case 0xb:
        kind = STATIC;
        link = true;
        break;
    case 0x8:
        kind = CONDITIONAL;
        break;
    case 0x0:
        kind = DYNAMIC;
        if ((opcode & 0xff) == 0x03) // BSRF
        {
            link = true;
            emit(block, OP_ADD, mem(&s.target), Rn, desc->pc + 4);
        }
        else if ((opcode & 0xff) == 0x23) // BRAF
            emit(block, OP_ADD, mem(&s.target), Rn, desc->pc + 4);
        else if ((opcode & 0x3f) == 0x0b) // RTS
            emit(block, OP_MOV, mem(&s.target), mem(&s.pr));
        else
            return false;
        break;
    case 0x4:
        kind = DYNAMIC;
        if ((opcode & 0x3f) == 0x0b) // JSR
            link = true;
        else if ((opcode & 0x3f) == 0x2b) // JMP
            extra = 0;
        else
            return false;
        emit(block, OP_MOV, mem(&s.target), Rn);
        break;
    default:
        return false;
    }
    if (link)
        emit(block, OP_MOV, mem(&s.pr), desc->pc + 4);

    if (kind == CONDITIONAL)
    {
        // BT/S (D) or BF/S (F): the slot runs on both paths.
        bool const on_true = ((opcode >> 8) & 0xf) == 0xd;
        code_label const not_taken = new_label(compiler.labelnum);
        uml::parameter const SR = compiler.host[16] >= 0 ? uml::parameter::make_ireg(compiler.host[16]) : mem(&s.sr);
        // With T in the flags (a compare just before), each path stores T before its slot,
        // unless the slot writes T without reading it.
        bool const fused =
            generate_t_jump(block, compiler, SR, on_true, not_taken) && t_effect_of(u16(slot->opcode)) != T_WRITE;
        compiler_state taken = compiler;
        generate_t_store(block, SR, fused, on_true);
        taken.cycles += CHARGE_PER_INSTRUCTION + 1;
        generate_opcode(&block, taken, slot, true);
        generate_charge_and_jump(block, taken, desc->target_pc);
        compiler.labelnum = taken.labelnum;
        emit(block, OP_LABEL, not_taken);
        generate_t_store(block, SR, fused, !on_true);
        compiler.cycles += CHARGE_PER_INSTRUCTION;
        generate_opcode(&block, compiler, slot, true);
        return true;
    }

    compiler.cycles += CHARGE_PER_INSTRUCTION + extra;
    generate_opcode(&block, compiler, slot, true);
    if (kind == STATIC)
        generate_charge_and_jump(block, compiler, desc->target_pc);
    else
    {
        // An RTS back to the caller of this block's BSR, else to where PR pointed when the
        // block was translated (a routine most often returns to one caller): that target goes
        // on as a known branch while nothing asks the loop to look (a pending delay or
        // interrupt); any other target takes the dispatch.
        u32 const predicted = (opcode & 0xf0ff) == 0x000b ? predicted_return(compiler, desc->pc) : NO_RETURN;
        if (predicted != NO_RETURN)
        {
            code_label const other = new_label(compiler.labelnum);
            emit(block, OP_CMP, mem(&s.target), predicted);
            emit_if(block, COND_NE, OP_JMP, other);
            emit(block, OP_CMP, mem(&s.m_delay), 0);
            emit_if(block, COND_NE, OP_JMP, other);
            emit(block, OP_CMP, mem(&s.m_test_irq), 0);
            emit_if(block, COND_NE, OP_JMP, other);
            generate_charge_and_jump(block, compiler, predicted);
            emit(block, OP_LABEL, other);
        }
        emit(block, OP_MOV, mem(&s.pc), mem(&s.target));
        generate_charge_and_dispatch(block, compiler);
    }
    return true;
}

u32 sh34_base_device::predicted_return(compiler_state const &compiler, u32 pc)
{
    // the return address of the BSR whose target is the nearest at or before pc, else PR at
    // translation where it is a plausible (even, non-zero) address
    u32 best = NO_RETURN, link = NO_RETURN;
    for (auto const &[target, address] : compiler.calls_into)
        if (target <= pc && (best == NO_RETURN || target > best))
            best = target, link = address;
    if (link == NO_RETURN && compiler.entry_pr != 0 && !(compiler.entry_pr & 1))
        link = compiler.entry_pr;
    return link;
}

//-------------------------------------------------
//  native translations
//-------------------------------------------------

// Emits the UML of one instruction and returns true, or returns false at once, having emitted
// nothing, when the instruction has no native form here. A null block asks only that. In a
// delay slot nothing that depends on the PC is translated.
bool sh34_base_device::generate_opcode(drcuml_block *block, compiler_state &compiler, opcode_desc const *desc,
                                       bool in_slot)
{
    sh_state_record &s = *m_sh2_state;
    u16 const opcode = u16(desc->opcode);
    u32 const n = (opcode >> 8) & 15;
    u32 const m = (opcode >> 4) & 15;
    auto reg = [&](u32 r)
    { return compiler.host[r] >= 0 ? uml::parameter::make_ireg(compiler.host[r]) : mem(&s.r[r]); };
    uml::parameter const Rn = reg(n);
    uml::parameter const Rm = reg(m);
    uml::parameter const R0 = reg(0);
    uml::parameter const SR = compiler.host[16] >= 0 ? uml::parameter::make_ireg(compiler.host[16]) : mem(&s.sr);
    drcuml_block *const b = block;

#define NATIVE                                                                                                         \
    if (!block)                                                                                                        \
    return true
    // T from I0, which holds 0 or 1 (T is bit 0): two plain operations where they are host
    // instructions, one insert where each operation is a dispatch.
    static_assert(sh_sr::T == 1);
    auto set_t_from_i0 = [&]()
    {
        if (compiler.t_dead)
            return;
        if (compiler.host_registers && compiler.host[16] >= 0)
        {
            emit(b, OP_AND, SR, SR, ~sh_sr::T);
            emit(b, OP_OR, SR, SR, I0);
        }
        else if (compiler.host_registers)
        {
            // SR in memory: one load and one store
            emit(b, OP_AND, I1, SR, ~sh_sr::T);
            emit(b, OP_OR, SR, I1, I0);
        }
        else
            emit(b, OP_ROLINS, SR, I0, 0, sh_sr::T);
    };
    // T from the condition of the instruction just emitted (set reads the flags first), or left
    // in the flags for a BT or BF right after it.
    auto set_t = [&](condition_t cond)
    {
        if (compiler.t_dead)
            return;
        if (!in_slot && t_feeds_branch(compiler, desc))
        {
            compiler.t_pending = true;
            compiler.t_cond = cond;
            return;
        }
        emit_if(b, cond, OP_SET, I0);
        set_t_from_i0();
    };
    // Loads take their address in I0 or a register; bytes and words are sign-extended.
    auto load = [&](uml::parameter dst, int size, uml::parameter address = I0)
    { generate_access(*b, compiler, size, false, address, dst); };
    // Stores take their address in I0 or a register, the data from I1 or any operand.
    auto store = [&](int size, uml::parameter data = I1, uml::parameter address = I0)
    { generate_access(*b, compiler, size, true, address, data); };
    // MAC.L and MAC.W: @Rn+ then @Rm+ loaded here, the sum the interpreter's own
    auto mac = [&](int size)
    {
        emit(b, OP_MOV, I0, Rn);
        generate_access(*b, compiler, size, false);
        emit(b, OP_MOV, mem(&m_drc_scratch), I0);
        emit(b, OP_ADD, Rn, Rn, size);
        emit(b, OP_MOV, I0, Rm);
        generate_access(*b, compiler, size, false);
        emit(b, OP_MOV, mem(&s.cfunc_arg1), I0);
        emit(b, OP_ADD, Rm, Rm, size);
        emit(b, OP_MOV, mem(&s.cfunc_arg0), mem(&m_drc_scratch));
        if (compiler.host[16] >= 0) // the sum reads S
            emit(b, OP_MOV, mem(&s.sr), SR);
        emit(b, OP_CALLC, uml::parameter::make_cfunc(size == 4 ? &cfunc_mac<true> : &cfunc_mac<false>), mem(this));
        compiler.cycles += 2;
    };
    static constexpr int sizes[3] = {1, 2, 4};

    switch (opcode >> 12)
    {
    case 0x0:
    {
        u32 const low = opcode & 0xff;
        // The device's own encodings of the group stay with its decoder; every other low byte
        // decodes by its low six bits, as the common decoder takes it.
        static constexpr u8 device_keys[] = {0x32, 0x42, 0x3a, 0xba, 0x7a, 0xfa, 0x5a, 0xda, 0x6a, 0xea,
                                             0x38, 0xb8, 0x48, 0xc8, 0x58, 0xd8, 0x83, 0x93, 0xa3, 0xb3,
                                             0xc3, 0x43, 0x4a, 0x52, 0x62, 0x63, 0x68, 0xca, 0xe3, 0xe8};
        if ((low & 0x7f) == 0x5a) // STS FPUL,Rn
        {
            NATIVE;
            emit(b, OP_MOV, Rn, mem(&s.m_fpul));
            return true;
        }
        if ((low & 0x7f) == 0x6a) // STS FPSCR,Rn
        {
            NATIVE;
            emit(b, OP_AND, Rn, mem(&s.m_fpscr), 0x003fffffu);
            return true;
        }
        if ((low & 0x8f) == 0x82 ||
            std::find(std::begin(device_keys), std::end(device_keys), low) != std::end(device_keys))
            return false;
        switch (low & 0x3f)
        {
        case 0x02:
            NATIVE;
            emit(b, OP_MOV, Rn, SR);
            return true;
        case 0x12:
            NATIVE;
            emit(b, OP_MOV, Rn, mem(&s.gbr));
            return true;
        case 0x22:
            NATIVE;
            emit(b, OP_MOV, Rn, mem(&s.vbr));
            return true;
        case 0x04:
        case 0x14:
        case 0x24:
        case 0x34:
        case 0x05:
        case 0x15:
        case 0x25:
        case 0x35:
        case 0x06:
        case 0x16:
        case 0x26:
        case 0x36:
            NATIVE;
            emit(b, OP_ADD, I0, R0, Rn);
            store(sizes[(low & 0xf) - 4], Rm);
            return true;
        case 0x07:
        case 0x17:
        case 0x27:
        case 0x37: // MUL.L
            NATIVE;
            emit(b, OP_MULU, I0, I0, Rn, Rm); // the low half alone
            emit(b, OP_MOV, mem(&s.macl), I0);
            compiler.macl_in_i0 = true;
            compiler.cycles += 1;
            return true;
        case 0x0f:
        case 0x1f:
        case 0x2f:
        case 0x3f: // MAC.L
            NATIVE;
            mac(4);
            return true;
        case 0x08:
            NATIVE;
            emit(b, OP_AND, SR, SR, ~sh_sr::T);
            return true;
        case 0x18:
            NATIVE;
            emit(b, OP_OR, SR, SR, sh_sr::T);
            return true;
        case 0x28:
            NATIVE;
            emit(b, OP_MOV, mem(&s.mach), 0);
            emit(b, OP_MOV, mem(&s.macl), 0);
            return true;
        case 0x09:
            NATIVE;
            return true;
        case 0x19:
            NATIVE;
            emit(b, OP_AND, SR, SR, ~(sh_sr::M | sh_sr::Q | sh_sr::T));
            return true;
        case 0x29:
            NATIVE;
            emit(b, OP_AND, Rn, SR, sh_sr::T);
            return true;
        case 0x0a:
            NATIVE;
            emit(b, OP_MOV, Rn, mem(&s.mach));
            return true;
        case 0x1a:
            NATIVE;
            emit(b, OP_MOV, Rn, compiler.macl_ready ? I0 : mem(&s.macl));
            return true;
        case 0x2a:
            NATIVE;
            emit(b, OP_MOV, Rn, mem(&s.pr));
            return true;
        case 0x0c:
        case 0x1c:
        case 0x2c:
        case 0x3c:
        case 0x0d:
        case 0x1d:
        case 0x2d:
        case 0x3d:
        case 0x0e:
        case 0x1e:
        case 0x2e:
        case 0x3e:
            NATIVE;
            emit(b, OP_ADD, I0, R0, Rm);
            load(Rn, sizes[(low & 0xf) - 0xc]);
            return true;
        default:
            return false;
        }
    }
    case 0x1: // MOV.L Rm,@(disp,Rn)
        NATIVE;
        emit(b, OP_ADD, I0, Rn, (opcode & 15) * 4);
        store(4, Rm);
        return true;
    case 0x2:
        switch (opcode & 15)
        {
        case 0x0:
        case 0x1:
        case 0x2:
            NATIVE;
            store(sizes[opcode & 15], Rm, Rn);
            return true;
        case 0x4:
        case 0x5:
        case 0x6: // the value is read before the decrement
        {
            NATIVE;
            int const size = sizes[(opcode & 15) - 4];
            emit(b, OP_MOV, I1, Rm);
            emit(b, OP_SUB, Rn, Rn, size);
            store(size, I1, Rn);
            return true;
        }
        case 0x8:
            NATIVE;
            emit(b, OP_TEST, Rn, Rm);
            set_t(COND_Z);
            return true;
        case 0x9:
            NATIVE;
            emit(b, OP_AND, Rn, Rn, Rm);
            return true;
        case 0xa:
            NATIVE;
            emit(b, OP_XOR, Rn, Rn, Rm);
            return true;
        case 0xb:
            NATIVE;
            emit(b, OP_OR, Rn, Rn, Rm);
            return true;
        case 0xd: // XTRCT
            NATIVE;
            emit(b, OP_SHL, I0, Rm, 16);
            emit(b, OP_SHR, I1, Rn, 16);
            emit(b, OP_OR, Rn, I0, I1);
            return true;
        case 0xe: // MULU.W
            NATIVE;
            emit(b, OP_AND, I0, Rn, 0xffff);
            emit(b, OP_AND, I1, Rm, 0xffff);
            emit(b, OP_MULU, mem(&s.macl), mem(&s.macl), I0, I1);
            return true;
        case 0xf: // MULS.W
            NATIVE;
            emit(b, OP_SEXT, I0, Rn, SIZE_WORD);
            emit(b, OP_SEXT, I1, Rm, SIZE_WORD);
            emit(b, OP_MULS, mem(&s.macl), mem(&s.macl), I0, I1);
            return true;
        default:
            return false;
        }
    case 0x3:
        switch (opcode & 15)
        {
        case 0x0:
            NATIVE;
            emit(b, OP_CMP, Rn, Rm);
            set_t(COND_E);
            return true;
        case 0x2:
            NATIVE;
            emit(b, OP_CMP, Rn, Rm);
            set_t(COND_AE);
            return true;
        case 0x3:
            NATIVE;
            emit(b, OP_CMP, Rn, Rm);
            set_t(COND_GE);
            return true;
        case 0x6:
            NATIVE;
            emit(b, OP_CMP, Rn, Rm);
            set_t(COND_A);
            return true;
        case 0x7:
            NATIVE;
            emit(b, OP_CMP, Rn, Rm);
            set_t(COND_G);
            return true;
        case 0x5:
        case 0xd: // DMULU.L, DMULS.L
            NATIVE;
            emit(b, (opcode & 15) == 0x5 ? OP_MULU : OP_MULS, I0, I1, Rn, Rm);
            emit(b, OP_MOV, mem(&s.macl), I0);
            emit(b, OP_MOV, mem(&s.mach), I1);
            compiler.cycles += 1;
            return true;
        case 0x8:
            NATIVE;
            emit(b, OP_SUB, Rn, Rn, Rm);
            return true;
        case 0xc:
            NATIVE;
            emit(b, OP_ADD, Rn, Rn, Rm);
            return true;
        case 0x4: // DIV1: Rn shifted through T, then Rm subtracted (Q = M) or added
        {
            NATIVE;
            static_assert(sh_sr::Q == 0x100 && sh_sr::M == 0x200);
            code_label const add = new_label(compiler.labelnum);
            code_label const join = new_label(compiler.labelnum);
            uml::parameter const q1 = mem(&m_drc_scratch);
            emit(b, OP_SHR, q1, Rn, 31);
            emit(b, OP_SHL, I1, Rn, 1);
            emit(b, OP_AND, I0, SR, sh_sr::T);
            emit(b, OP_OR, Rn, I1, I0);
            emit(b, OP_MOV, I1, Rn); // Rm is read after the store: DIV1 Rn,Rn divides by the shifted value
            emit(b, OP_SHR, I0, SR, 1);
            emit(b, OP_XOR, I0, I0, SR);
            emit(b, OP_TEST, I0, sh_sr::Q);
            emit_if(b, COND_NZ, OP_JMP, add);
            emit(b, OP_SUB, Rn, I1, Rm);
            emit_if(b, COND_C, OP_SET, I0);
            emit(b, OP_JMP, join);
            emit(b, OP_LABEL, add);
            emit(b, OP_ADD, Rn, I1, Rm);
            emit_if(b, COND_C, OP_SET, I0);
            emit(b, OP_LABEL, join);
            // d = carry ^ q1: Q = d ^ M, T = !d
            emit(b, OP_XOR, I0, I0, q1);
            emit(b, OP_SHR, I1, SR, 9);
            emit(b, OP_AND, I1, I1, 1);
            emit(b, OP_XOR, I1, I1, I0);
            emit(b, OP_SHL, I1, I1, 8);
            emit(b, OP_XOR, I0, I0, 1);
            emit(b, OP_OR, I0, I0, I1);
            emit(b, OP_AND, SR, SR, ~(sh_sr::Q | sh_sr::T));
            emit(b, OP_OR, SR, SR, I0);
            return true;
        }
        case 0xe: // ADDC: T in and out as the carry
            NATIVE;
            emit(b, OP_CARRY, SR, 0);
            emit(b, OP_ADDC, Rn, Rn, Rm);
            set_t(COND_C);
            return true;
        case 0xa: // SUBC: T in and out as the borrow
            NATIVE;
            emit(b, OP_CARRY, SR, 0);
            emit(b, OP_SUBB, Rn, Rn, Rm);
            set_t(COND_C);
            return true;
        default:
            return false;
        }
    case 0x4:
    {
        u32 const low = opcode & 0xff;
        if (low == 0x5a) // LDS Rm,FPUL
        {
            NATIVE;
            emit(b, OP_MOV, mem(&s.m_fpul), Rn);
            return true;
        }
        if (low == 0x6a) // LDS Rm,FPSCR: the interpreter's write, banks swapped as it swaps them
        {
            NATIVE;
            if (!m_drc_native)
            {
                // one call where every UML operation is a dispatch
                emit(b, OP_MOV, mem(&s.cfunc_arg0), Rn);
                generate_fr_store(*b, compiler, 0xffff);
                emit(b, OP_CALLC, uml::parameter::make_cfunc(&sh34_base_device::cfunc_write_fpscr), mem(this));
                generate_fr_load(*b, compiler, 0xffff);
                compiler.fpu_pr = compiler.fpu_sz = -1;
                return true;
            }
            // A change of FR (both banks exchanged) takes the interpreter's write; a change of
            // PR turns every pair around in place, as sh4_swap_fp_couples does.
            // Pairs another LDS of the sequence settles (compiler_state::fpu_defer, fpu_pending)
            // keep their order in between; the PR they are in waits in cfunc_arg0.
            u32 const defer = compiler.fpu_defer, pending = compiler.fpu_pending;
            uml::parameter const saved_pr = mem(&s.cfunc_arg0);
            auto swap = [&](u32 pairs)
            {
                for (u32 k = 0; k < 16; k += 2)
                    for (int xf = 0; xf < 2; ++xf)
                    {
                        u32 const bit = 1u << (xf * 8 + k / 2);
                        if (!(pairs & bit))
                            continue;
                        // word loads (each served by the store before it, whole pair or word)
                        // and one pair store (which serves a double read next)
                        // (a held pair in its register, held words stored before and loaded after)
                        u32 *const pair = (xf ? s.m_xf : s.m_fr) + k;
                        u32 const words = xf ? 0 : 3u << k;
                        if (compiler.fr_pairs(words))
                        {
                            uml::parameter const f = uml::parameter::make_freg(compiler.fhost[k]);
                            b->append().configure(OP_ICOPYF, 8, I0, f);
                            b->append().configure(OP_ROL, 8, I0, I0, 32);
                            b->append().configure(OP_FCOPYI, 8, f, I0);
                            continue;
                        }
                        generate_fr_store(*b, compiler, words);
                        emit(b, OP_MOV, I0, mem(&pair[0]));
                        emit(b, OP_MOV, I1, mem(&pair[1]));
                        b->append().configure(OP_SHL, 8, I0, I0, 32);
                        b->append().configure(OP_OR, 8, I0, I0, I1);
                        b->append().configure(OP_MOV, 8, mem(pair), I0);
                        generate_fr_load(*b, compiler, words);
                    }
            };
            code_label const bank = new_label(compiler.labelnum);
            code_label const same = new_label(compiler.labelnum);
            code_label const done = new_label(compiler.labelnum);
            emit(b, OP_AND, I0, Rn, FPSCR_WRITE_MASK);
            emit(b, OP_XOR, I1, I0, mem(&s.m_fpscr));
            emit(b, OP_TEST, I1, FPSCR_FR_BIT);
            emit_if(b, COND_NZ, OP_JMP, bank);
            emit(b, OP_MOV, mem(&s.m_fpscr), I0);
            if (defer)
                emit(b, OP_MOV, saved_pr, mem(&s.m_fpu_pr));
            emit(b, OP_ROLAND, mem(&s.m_fpu_sz), I0, 32 - 20, 1);
            emit(b, OP_ROLAND, mem(&s.m_fpu_pr), I0, 32 - 19, 1);
            emit(b, OP_TEST, I1, FPSCR_PR_BIT);
            emit_if(b, COND_Z, OP_JMP, same);
            swap(0xffffu & ~defer & ~pending);
            emit(b, OP_LABEL, same);
            if (pending)
            {
                emit(b, OP_MOV, I1, mem(&s.m_fpu_pr));
                emit(b, OP_CMP, I1, saved_pr);
                emit_if(b, COND_E, OP_JMP, done);
                swap(pending);
            }
            emit(b, OP_JMP, done);
            emit(b, OP_LABEL, bank);
            if (pending)
            {
                // the interpreter's write finds every pair in the order of the PR it replaces
                code_label const settled = new_label(compiler.labelnum);
                emit(b, OP_MOV, I1, saved_pr);
                emit(b, OP_CMP, I1, mem(&s.m_fpu_pr));
                emit_if(b, COND_E, OP_JMP, settled);
                swap(pending);
                emit(b, OP_LABEL, settled);
            }
            emit(b, OP_MOV, mem(&s.cfunc_arg0), Rn);
            generate_fr_store(*b, compiler, 0xffff);
            emit(b, OP_CALLC, uml::parameter::make_cfunc(&sh34_base_device::cfunc_write_fpscr), mem(this));
            generate_fr_load(*b, compiler, 0xffff);
            if (defer)
                emit(b, OP_MOV, saved_pr, mem(&s.m_fpu_pr));
            emit(b, OP_LABEL, done);
            compiler.fpu_pr = compiler.fpu_sz = -1;
            return true;
        }
        if ((low & 0xe) == 0xc) // SHAD, SHLD: left by the count's low five bits, or right by 32 less them
        {
            NATIVE;
            code_label const right = new_label(compiler.labelnum);
            code_label const done = new_label(compiler.labelnum);
            emit(b, OP_TEST, Rm, 0x80000000u);
            emit_if(b, COND_NZ, OP_JMP, right);
            emit(b, OP_SHL, Rn, Rn, Rm); // the host takes the count's low five bits
            emit(b, OP_JMP, done);
            emit(b, OP_LABEL, right);
            // right by 1 + (~count & 31): 32 for a count of -32, which leaves the sign (or 0)
            emit(b, OP_XOR, I0, Rm, 31);
            opcode_t const shift = (low & 1) ? OP_SHR : OP_SAR;
            emit(b, shift, Rn, Rn, 1);
            emit(b, shift, Rn, Rn, I0);
            emit(b, OP_LABEL, done);
            return true;
        }
        if (low >= 0x40 || low == 0x32 || low == 0x33 || low == 0x37 || low == 0x3e)
            return false;
        switch (low)
        {
        case 0x00:
        case 0x20: // SHLL, SHAL
            NATIVE;
            if (!compiler.t_dead)
                emit(b, OP_SHR, I0, Rn, 31);
            emit(b, OP_SHL, Rn, Rn, 1);
            set_t_from_i0();
            return true;
        case 0x01:
        case 0x21: // SHLR, SHAR
            NATIVE;
            if (!compiler.t_dead)
                emit(b, OP_AND, I0, Rn, 1);
            emit(b, low == 0x01 ? OP_SHR : OP_SAR, Rn, Rn, 1);
            set_t_from_i0();
            return true;
        case 0x10:
            NATIVE;
            emit(b, OP_SUB, Rn, Rn, 1);
            set_t(COND_Z);
            return true; // DT
        case 0x11:
            NATIVE;
            emit(b, OP_CMP, Rn, 0);
            set_t(COND_GE);
            return true; // CMP/PZ
        case 0x15:
            NATIVE;
            emit(b, OP_CMP, Rn, 0);
            set_t(COND_G);
            return true; // CMP/PL
        case 0x04:       // ROTL
            NATIVE;
            emit(b, OP_ROL, Rn, Rn, 1);
            if (!compiler.t_dead)
                emit(b, OP_AND, I0, Rn, 1);
            set_t_from_i0();
            return true;
        case 0x05: // ROTR
            NATIVE;
            if (!compiler.t_dead)
                emit(b, OP_AND, I0, Rn, 1);
            emit(b, OP_ROR, Rn, Rn, 1);
            set_t_from_i0();
            return true;
        case 0x24:
        case 0x25: // ROTCL, ROTCR: T in and out through the carry
            NATIVE;
            emit(b, OP_CARRY, SR, 0);
            emit(b, low == 0x24 ? OP_ROLC : OP_RORC, Rn, Rn, 1);
            set_t(COND_C);
            return true;
        case 0x02:
        case 0x12:
        case 0x22: // STS.L MACH/MACL/PR,@-Rn
        {
            NATIVE;
            void const *const reg = low == 0x02 ? &s.mach : low == 0x12 ? &s.macl : &s.pr;
            emit(b, OP_SUB, Rn, Rn, 4);
            store(4, mem(reg), Rn);
            return true;
        }
        case 0x06:
        case 0x16:
        case 0x26: // LDS.L @Rm+,MACH/MACL/PR
        {
            NATIVE;
            void const *const reg = low == 0x06 ? &s.mach : low == 0x16 ? &s.macl : &s.pr;
            load(mem(reg), 4, Rn);
            emit(b, OP_ADD, Rn, Rn, 4);
            return true;
        }
        case 0x0f:
        case 0x1f:
        case 0x2f:
        case 0x3f: // MAC.W
            NATIVE;
            mac(2);
            return true;
        case 0x08:
            NATIVE;
            emit(b, OP_SHL, Rn, Rn, 2);
            return true;
        case 0x18:
            NATIVE;
            emit(b, OP_SHL, Rn, Rn, 8);
            return true;
        case 0x28:
            NATIVE;
            emit(b, OP_SHL, Rn, Rn, 16);
            return true;
        case 0x09:
            NATIVE;
            emit(b, OP_SHR, Rn, Rn, 2);
            return true;
        case 0x19:
            NATIVE;
            emit(b, OP_SHR, Rn, Rn, 8);
            return true;
        case 0x29:
            NATIVE;
            emit(b, OP_SHR, Rn, Rn, 16);
            return true;
        case 0x0a:
            NATIVE;
            emit(b, OP_MOV, mem(&s.mach), Rn);
            return true;
        case 0x1a:
            NATIVE;
            emit(b, OP_MOV, mem(&s.macl), Rn);
            return true;
        case 0x2a:
            NATIVE;
            emit(b, OP_MOV, mem(&s.pr), Rn);
            return true;
        case 0x1e:
            NATIVE;
            emit(b, OP_MOV, mem(&s.gbr), Rn);
            return true;
        case 0x2e:
            NATIVE;
            emit(b, OP_MOV, mem(&s.vbr), Rn);
            return true;
        default:
            return false;
        }
    }
    case 0x5: // MOV.L @(disp,Rm),Rn
        NATIVE;
        emit(b, OP_ADD, I0, Rm, (opcode & 15) * 4);
        load(Rn, 4);
        return true;
    case 0x6:
        switch (opcode & 15)
        {
        case 0x0:
        case 0x1:
        case 0x2:
            NATIVE;
            load(Rn, sizes[opcode & 15], Rm);
            return true;
        case 0x3:
            NATIVE;
            emit(b, OP_MOV, Rn, Rm);
            return true;
        case 0x4:
        case 0x5:
        case 0x6: // no increment when m = n
        {
            NATIVE;
            int const size = sizes[(opcode & 15) - 4];
            load(Rn, size, Rm);
            if (n != m)
                emit(b, OP_ADD, Rm, Rm, size);
            return true;
        }
        case 0x7:
            NATIVE;
            emit(b, OP_XOR, Rn, Rm, 0xffffffffu);
            return true;
        case 0x8: // SWAP.B: the low two bytes exchanged
            NATIVE;
            emit(b, OP_ROLAND, I0, Rm, 8, 0x0000ff00u);
            emit(b, OP_ROLAND, I1, Rm, 24, 0x000000ffu);
            emit(b, OP_OR, I0, I0, I1);
            emit(b, OP_AND, I1, Rm, 0xffff0000u);
            emit(b, OP_OR, Rn, I0, I1);
            return true;
        case 0x9:
            NATIVE;
            emit(b, OP_ROL, Rn, Rm, 16);
            return true;
        case 0xa: // NEGC: 0 - Rm - T, T the borrow
            NATIVE;
            emit(b, OP_CARRY, SR, 0);
            emit(b, OP_SUBB, Rn, 0, Rm);
            set_t(COND_C);
            return true;
        case 0xb:
            NATIVE;
            emit(b, OP_SUB, Rn, 0, Rm);
            return true;
        case 0xc:
            NATIVE;
            emit(b, OP_AND, Rn, Rm, 0xff);
            return true;
        case 0xd:
            NATIVE;
            emit(b, OP_AND, Rn, Rm, 0xffff);
            return true;
        case 0xe:
            NATIVE;
            emit(b, OP_SEXT, Rn, Rm, SIZE_BYTE);
            return true;
        case 0xf:
            NATIVE;
            emit(b, OP_SEXT, Rn, Rm, SIZE_WORD);
            return true;
        default:
            return false;
        }
    case 0x7:
        NATIVE;
        emit(b, OP_ADD, Rn, Rn, sext8(opcode));
        return true;
    case 0x8:
        switch ((opcode >> 8) & 15)
        {
        case 0x0:
        case 0x1:
        {
            NATIVE;
            int const size = sizes[(opcode >> 8) & 1];
            emit(b, OP_ADD, I0, Rm, (opcode & 15) * size);
            store(size, R0);
            return true;
        }
        case 0x4:
        case 0x5:
        {
            NATIVE;
            int const size = sizes[(opcode >> 8) & 1];
            emit(b, OP_ADD, I0, Rm, (opcode & 15) * size);
            load(R0, size);
            return true;
        }
        case 0x8:
            NATIVE;
            emit(b, OP_CMP, R0, sext8(opcode));
            set_t(COND_E);
            return true;
        case 0x9:
        case 0xb: // BT, BF
        {
            if (in_slot)
                return false;
            NATIVE;
            bool const on_true = ((opcode >> 8) & 15) == 0x9;
            code_label const not_taken = new_label(compiler.labelnum);
            bool const fused = generate_t_jump(*b, compiler, SR, on_true, not_taken);
            generate_t_store(*b, SR, fused, on_true);
            compiler_state taken = compiler;
            taken.cycles += 2;
            generate_charge_and_jump(*b, taken, desc->target_pc);
            compiler.labelnum = taken.labelnum;
            emit(b, OP_LABEL, not_taken);
            generate_t_store(*b, SR, fused, !on_true);
            return true;
        }
        default:
            return false;
        }
    case 0x9: // MOV.W @(disp,PC),Rn
        if (in_slot)
            return false;
        NATIVE;
        if (auto const f = std::find_if(compiler.folded.begin(), compiler.folded.end(),
                                        [desc](auto const &e) { return e.first == desc->pc; });
            f != compiler.folded.end())
            emit(b, OP_MOV, Rn, f->second);
        else
        {
            emit(b, OP_MOV, I0, desc->pc + 4 + (opcode & 0xff) * 2);
            load(Rn, 2);
        }
        return true;
    case 0xc:
    {
        u32 const i = opcode & 0xff;
        uml::parameter const GBR = mem(&s.gbr);
        switch ((opcode >> 8) & 15)
        {
        case 0x0:
        case 0x1:
        case 0x2:
        {
            NATIVE;
            int const size = sizes[(opcode >> 8) & 3];
            emit(b, OP_ADD, I0, GBR, i * size);
            store(size, R0);
            return true;
        }
        case 0x4:
        case 0x5:
        case 0x6:
        {
            NATIVE;
            int const size = sizes[((opcode >> 8) & 15) - 4];
            emit(b, OP_ADD, I0, GBR, i * size);
            load(R0, size);
            return true;
        }
        case 0x7: // MOVA
            if (in_slot)
                return false;
            NATIVE;
            emit(b, OP_MOV, R0, ((desc->pc + 4) & ~3u) + i * 4);
            return true;
        case 0x8:
            NATIVE;
            emit(b, OP_TEST, R0, i);
            set_t(COND_Z);
            return true;
        case 0x9:
            NATIVE;
            emit(b, OP_AND, R0, R0, i);
            return true;
        case 0xa:
            NATIVE;
            emit(b, OP_XOR, R0, R0, i);
            return true;
        case 0xb:
            NATIVE;
            emit(b, OP_OR, R0, R0, i);
            compiler.cycles += 2;
            return true;
        default:
            return false;
        }
    }
    case 0xd: // MOV.L @(disp,PC),Rn
        if (in_slot)
            return false;
        NATIVE;
        if (auto const f = std::find_if(compiler.folded.begin(), compiler.folded.end(),
                                        [desc](auto const &e) { return e.first == desc->pc; });
            f != compiler.folded.end())
            emit(b, OP_MOV, Rn, f->second);
        else
        {
            emit(b, OP_MOV, I0, ((desc->pc + 4) & ~3u) + (opcode & 0xff) * 4);
            load(Rn, 4);
        }
        return true;
    case 0xe:
        NATIVE;
        emit(b, OP_MOV, Rn, sext8(opcode));
        return true;
    case 0xf:
    {
        // FPSCR.PR and SZ never decide the code at translation time (the choice of held FR words
        // only guesses by them), so a block stays valid across mode changes. Inside a run of FPU
        // instructions translated once per mode (generate_fpu_run) the mode is known; elsewhere
        // it is tested here. The operations are the host's, as the interpreter's are: single
        // precision on FRn, double on the host-order pair at n & 14.
        uml::parameter const PR = mem(&s.m_fpu_pr);
        uml::parameter const SZ = mem(&s.m_fpu_sz);
        // a word as a single-precision operand, a pair (r even) as a double: its float register
        // where it is held in that form
        auto held = [&](u32 r) { return compiler.fr_words(1u << r) != 0; };
        auto fr = [&](u32 r) { return held(r) ? uml::parameter::make_freg(compiler.fhost[r]) : mem(&s.m_fr[r]); };
        auto dr = [&](u32 r)
        { return compiler.fr_pairs(1u << r) ? uml::parameter::make_freg(compiler.fhost[r]) : mem(&s.m_fr[r]); };
        // `words` reached in memory: whatever holds them stored before, loaded after
        auto in_memory = [&](u32 words, auto &&body)
        {
            generate_fr_store(*b, compiler, words);
            body();
            generate_fr_load(*b, compiler, words);
        };
        auto pair_words = [](u32 r) { return 3u << (r & 14); };
        // body(bit) under the mode bit's known value (-1: unknown), or both bodies behind a test
        auto by_mode = [&](int known, uml::parameter flag, auto &&body)
        {
            if (known >= 0)
            {
                body(known);
                return;
            }
            code_label const one = new_label(compiler.labelnum);
            code_label const done = new_label(compiler.labelnum);
            emit(b, OP_CMP, flag, 0);
            emit_if(b, COND_NE, OP_JMP, one);
            body(0);
            emit(b, OP_JMP, done);
            emit(b, OP_LABEL, one);
            body(1);
            emit(b, OP_LABEL, done);
        };
        auto by_pr = [&](auto &&body) { by_mode(compiler.fpu_pr, PR, body); };
        auto by_sz = [&](auto &&body) { by_mode(compiler.fpu_sz, SZ, body); };
        switch (opcode & 15)
        {
        case 0x0:
        case 0x1:
        case 0x2:
        case 0x3: // FADD, FSUB, FMUL, FDIV
        {
            NATIVE;
            static constexpr opcode_t ops[4] = {OP_FADD, OP_FSUB, OP_FMUL, OP_FDIV};
            opcode_t const op = ops[opcode & 3];
            // Of two NaN operands the host keeps the first, and the compiler may have swapped a
            // sum's or product's operands in the interpreter. The native back end keeps its first
            // operand's, so there the operands go in the interpreter's order (found by running
            // its body once); the C back end's order is its compiler's, so a NaN operand is left
            // to the interpreter's body. Without one the order does not matter (an invalid
            // operation gives the host's default NaN either way).
            bool const sum_or_product = op == OP_FADD || op == OP_FMUL;
            bool const commutes = sum_or_product && !m_drc_native;
            code_label const nan = new_label(compiler.labelnum);
            code_label const done = new_label(compiler.labelnum);
            by_pr(
                [&](int pr)
                {
                    u8 const size = pr ? 8 : 4;
                    u32 const dn = pr ? (n & 14) : n, dm = pr ? (m & 14) : m;
                    // Words held in the other form (a word of a held pair, a held word of a pair)
                    // are stored first, the result's loaded after; a zero divisor jumps past with
                    // the record and the registers equal.
                    auto const operand = [&](u32 r) { return pr ? dr(r) : fr(r); };
                    u32 const words = pr ? pair_words(dn) | pair_words(dm) : (1u << dn) | (1u << dm);
                    u32 const other = pr ? compiler.fr_words(words) : compiler.fr_pairs(words);
                    generate_fr_store(*b, compiler, other);
                    if (op == OP_FDIV)
                    {
                        // a divisor equal to zero (+0 or -0: no bit but the sign) leaves the
                        // destination; a NaN or denormal one divides
                        u64 const magnitude = pr ? 0x7fffffffffffffffull : 0x7fffffffu;
                        if (operand(dm).is_float_register())
                        {
                            b->append().configure(OP_ICOPYF, size, I0, operand(dm));
                            b->append().configure(OP_TEST, size, I0, magnitude);
                        }
                        else
                            b->append().configure(OP_TEST, size, operand(dm), magnitude);
                        emit_if(b, COND_Z, OP_JMP, done);
                    }
                    if (commutes)
                    {
                        b->append().configure(OP_FCMP, size, operand(dn), operand(dm));
                        emit_if(b, COND_U, OP_JMP, nan);
                    }
                    if (sum_or_product && !commutes && (m_drc_nan_m_first & (1u << ((op == OP_FMUL ? 2 : 0) + pr))))
                        b->append().configure(op, size, operand(dn), operand(dm), operand(dn));
                    else
                        b->append().configure(op, size, operand(dn), operand(dn), operand(dm));
                    generate_fr_load(*b, compiler, other & (pr ? pair_words(dn) : 1u << dn));
                });
            if (commutes && in_slot)
            {
                emit(b, OP_JMP, done);
                emit(b, OP_LABEL, nan);
                generate_fallback(*b, compiler, desc);
            }
            else if (commutes)
                compiler.cold.push_back({desc, compiler.cycles, nan, done});
            emit(b, OP_LABEL, done);
            return true;
        }
        case 0xc: // FMOV FRm,FRn: a word, or with SZ = 1 a DR/XD pair
        {
            NATIVE;
            by_sz(
                [&](int sz)
                {
                    if (sz)
                    {
                        // an XD pair in memory, a DR pair where it is held
                        uml::parameter const src = (m & 1) ? mem(s.m_xf + (m & 14)) : dr(m);
                        uml::parameter const dst = (n & 1) ? mem(s.m_xf + (n & 14)) : dr(n);
                        generate_fr_store(*b, compiler, (m & 1) ? 0 : compiler.fr_words(pair_words(m)));
                        if (src.is_float_register() || dst.is_float_register())
                            b->append().configure(OP_FMOV, 8, dst, src);
                        else
                            b->append().configure(OP_MOV, 8, dst, src);
                        generate_fr_load(*b, compiler, (n & 1) ? 0 : compiler.fr_words(pair_words(n)));
                    }
                    else
                    {
                        by_pr(
                            [&](int pr)
                            {
                                u32 const pairs = compiler.fr_pairs((1u << (n ^ pr)) | (1u << (m ^ pr)));
                                generate_fr_store(*b, compiler, pairs);
                                if (held(n ^ pr) || held(m ^ pr))
                                    emit(b, OP_FMOV, fr(n ^ pr), fr(m ^ pr));
                                else
                                    emit(b, OP_MOV, fr(n ^ pr), fr(m ^ pr));
                                generate_fr_load(*b, compiler, pairs & (1u << (n ^ pr)));
                            });
                    }
                });
            return true;
        }
        case 0x6:
        case 0x7:
        case 0x8:
        case 0x9:
        case 0xa:
        case 0xb: // FMOV to and from memory: a word, or with SZ = 1 a DR/XD pair, word order by PR
        {
            NATIVE;
            u32 const low = opcode & 15;
            bool const iswrite = low == 0x7 || low == 0xa || low == 0xb;
            u32 const r = iswrite ? m : n;
            // one word between the bank and the address in I0: the word's index in its bank is
            // the field, or with SZ = 1 its even half, XOR PR
            auto word = [&](u32 const *bank, u32 field)
            {
                // a word of m_fr indexed at run time: both of its pair in memory
                u32 const around = (bank == s.m_fr && compiler.fpu_pr < 0) ? pair_words(field) : 0;
                u32 const known = compiler.fpu_pr >= 0 ? field ^ u32(compiler.fpu_pr) : 0;
                bool const in_register = bank == s.m_fr && compiler.fpu_pr >= 0 && held(known);
                // a word of a held pair: the pair stored first (and after a load, loaded)
                u32 const pair = (bank == s.m_fr && compiler.fpu_pr >= 0) ? compiler.fr_pairs(1u << known) : 0;
                if (iswrite)
                {
                    if (in_register)
                        emit(b, OP_ICOPYF, I1, fr(known));
                    else if (compiler.fpu_pr >= 0)
                    {
                        generate_fr_store(*b, compiler, pair);
                        emit(b, OP_MOV, I1, mem(bank + known));
                    }
                    else
                    {
                        generate_fr_store(*b, compiler, around);
                        emit(b, OP_AND, I1, PR, 1);
                        emit(b, OP_XOR, I1, I1, field);
                        b->append().configure(OP_LOAD, 4, I1, mem(bank), I1, uml::parameter(SIZE_DWORD, SCALE_x4));
                    }
                    store(4);
                }
                else
                {
                    generate_access(*b, compiler, 4, false);
                    if (in_register)
                        emit(b, OP_FCOPYI, fr(known), I0);
                    else if (compiler.fpu_pr >= 0)
                        in_memory(pair, [&] { emit(b, OP_MOV, mem(bank + known), I0); });
                    else
                    {
                        in_memory(around,
                                  [&]
                                  {
                                      emit(b, OP_AND, I1, PR, 1);
                                      emit(b, OP_XOR, I1, I1, field);
                                      b->append().configure(OP_STORE, 4, mem(bank), I1, I0,
                                                            uml::parameter(SIZE_DWORD, SCALE_x4));
                                  });
                    }
                }
            };
            auto address = [&](u32 step)
            {
                switch (low)
                {
                case 0x6:
                    emit(b, OP_ADD, I0, R0, Rm);
                    break;
                case 0x7:
                    emit(b, OP_ADD, I0, R0, Rn);
                    break;
                case 0x8:
                case 0x9:
                    emit(b, OP_MOV, I0, Rm);
                    break;
                case 0xa:
                    emit(b, OP_MOV, I0, Rn);
                    break;
                default:
                    emit(b, OP_SUB, Rn, Rn, step);
                    emit(b, OP_MOV, I0, Rn);
                    break;
                }
            };
            by_sz(
                [&](int sz)
                {
                    if (!sz)
                    {
                        address(4);
                        word(s.m_fr, r);
                        if (low == 0x9)
                            emit(b, OP_ADD, Rm, Rm, 4);
                        return;
                    }
                    u32 const *const bank = (r & 1) ? s.m_xf : s.m_fr;
                    u32 const field = r & 14;
                    address(8);
                    emit(b, OP_MOV, mem(&s.ea), I0);
                    word(bank, field);
                    if (low == 0x9)
                        emit(b, OP_ADD, Rm, Rm, 4);
                    emit(b, OP_ADD, I0, mem(&s.ea), 4);
                    word(bank, field | 1);
                    if (low == 0x9)
                        emit(b, OP_ADD, Rm, Rm, 4);
                });
            return true;
        }
        case 0xd: // FLDI0, FLDI1: FRn, which for PR = 1 is the other word of the host-order pair
        {
            u32 const key = (opcode >> 4) & 15;
            if (opcode == 0xf3fd) // FSCHG
            {
                NATIVE;
                emit(b, OP_XOR, mem(&s.m_fpscr), mem(&s.m_fpscr), FPSCR_SZ_BIT);
                emit(b, OP_ROLAND, SZ, mem(&s.m_fpscr), 32 - 20, 1);
                if (compiler.fpu_sz >= 0)
                    compiler.fpu_sz ^= 1;
                return true;
            }
            if (key != 0x8 && key != 0x9)
                return false;
            NATIVE;
            u32 const value = key == 0x8 ? 0 : 0x3f800000;
            by_pr(
                [&](int pr)
                {
                    if (held(n ^ pr))
                    {
                        emit(b, OP_MOV, I0, value);
                        emit(b, OP_FCOPYI, fr(n ^ pr), I0);
                    }
                    else
                        in_memory(compiler.fr_pairs(1u << (n ^ pr)), [&] { emit(b, OP_MOV, fr(n ^ pr), value); });
                });
            return true;
        }
        default:
            return false;
        }
    }
    default:
        return false;
    }
#undef NATIVE
}
