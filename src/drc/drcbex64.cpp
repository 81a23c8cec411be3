/*
 * Translates UML blocks to x86-64 machine code with asmjit and runs them. A reset emits the fixed
 * entry, exit and call stubs; execute enters through them, and generate assembles a block for the
 * cache's next aligned address, copies it there and then publishes its handles, hash entries, map
 * variables and links. UML registers live in host registers while generated code runs, and the UML
 * flags live in the host's flags, so many emitters use only instructions that leave the flags
 * alone. Near state is addressed off RBP, and RAX, RCX, RDX, R11, XMM0 and XMM1 are free between
 * instructions.
 */
#include "drcbex64.h"

#include "drccache.h"

#include "emu/debug/debugcpu.h"
#include "emu/device.h"
#include "emu/memory/emumem.h"
#include "emu/emuopts.h"
#include "emu/machine.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>

using namespace uml;
using namespace asmjit;
using namespace asmjit::x86;

namespace drc
{

// I0-I4 in callee-saved registers; I5-I9 in RSI, RDI and R8-R10, saved around every host call.
// RAX, RCX, RDX and R11 are the scratch registers.
Gp const int_register_map[REG_COUNT] = {rbx, r12, r13, r14, r15, rsi, rdi, r8, r9, r10};
// push_caller_saved pushes in this order and pop_caller_saved walks it backwards, so both follow
// any change here. The five pushes also count in the stack alignment worked out there.
Gp const caller_saved_direct[] = {rsi, rdi, r8, r9, r10};
// F0-F9 in xmm6-xmm15; xmm0 and xmm1 are the scratch registers.
Xmm const float_register_map[DIRECT_FREGS] = {xmm6, xmm7, xmm8, xmm9, xmm10, xmm11, xmm12, xmm13, xmm14, xmm15};

// Indexed by the low four bits of a UML condition. Neighbours are opposites, which lets generate
// turn a condition round by flipping bit 0. U stands in the host's parity flag, as COMISD reports
// unordered there.
CondCode const condition_map[16] = {
    CondCode::kZ, CondCode::kNZ, CondCode::kS, CondCode::kNS, CondCode::kC, CondCode::kNC, CondCode::kO, CondCode::kNO,
    CondCode::kP, CondCode::kNP, CondCode::kA, CondCode::kBE, CondCode::kG, CondCode::kLE, CondCode::kL, CondCode::kGE,
};

// Throwing makes any failed emit unwind out of generation at once, so the emitters need not test
// asmjit's return values.
void ThrowableErrorHandler::handleError(Error err, char const *message, BaseEmitter *origin)
{
    (void)origin;
    throw emu_fatalerror("asmjit error %d: %s", int(err), message);
}

namespace
{

// Machine-state offsets used by SAVE and RESTORE.
constexpr int STATE_EXP = offsetof(drcbe_machine_state, exp);
constexpr int STATE_FMOD = offsetof(drcbe_machine_state, fmod);
constexpr int STATE_FLAGS = offsetof(drcbe_machine_state, flags);
// op_state writes the registers at 8 * n and 80 + 8 * n as plain numbers: ten integer registers,
// ten float ones, then exp at 160. A change of layout has to reach those numbers too.
static_assert(STATE_EXP == 160 && STATE_FMOD == 164 && STATE_FLAGS == 165);

Gp sized(Gp reg, u32 size)
{
    if (size == 8)
        return reg.r64();
    return reg.r32();
}

bool fits_s32(s64 value)
{
    return value >= INT32_MIN && value <= INT32_MAX;
}

// A plain function, so that generated code can call it with the device in RDI and the PC in ESI.
void debug_instruction_hook(device_debug *debug, u32 pc)
{
    debug->instruction_hook(pc);
}

u32 recover_value(drc_map_variables *map, drccodeptr returnaddress, u32 mapvar)
{
    // the return address is past the call; values set there belong to later code
    return drc_map_variables::static_get_value(*map, returnaddress - 1, mapvar);
}

CondCode host_condition(condition_t cond)
{
    return condition_map[cond & 15];
}

} // anonymous namespace

// Places C, U, Z, S and V in the host's CF, PF, ZF, SF and OF, bits 0, 2, 6, 7 and 11. C with Z
// gives 0x041. decode_flags is the inverse and ignores the other host bits.
u64 drcbe_x64::encode_flags(u8 flags) noexcept
{
    return ((flags & FLAG_C) ? 0x001 : 0) | ((flags & FLAG_U) ? 0x004 : 0) | ((flags & FLAG_Z) ? 0x040 : 0) |
           ((flags & FLAG_S) ? 0x080 : 0) | ((flags & FLAG_V) ? 0x800 : 0);
}

u8 drcbe_x64::decode_flags(u32 eflags) noexcept
{
    return ((eflags & 0x001) ? FLAG_C : 0) | ((eflags & 0x004) ? FLAG_U : 0) | ((eflags & 0x040) ? FLAG_Z : 0) |
           ((eflags & 0x080) ? FLAG_S : 0) | ((eflags & 0x800) ? FLAG_V : 0);
}

//-------------------------------------------------
//  construction
//-------------------------------------------------

namespace
{

// Memory within RBP's reach, cleared to zero. Running out throws from the constructor instead of
// returning null.
template <typename T> T *near_alloc(drc_cache &cache, std::size_t bytes)
{
    void *const memory = cache.alloc_near(bytes);
    if (!memory)
        throw std::bad_alloc();
    std::memset(memory, 0, bytes);
    return static_cast<T *>(memory);
}

} // anonymous namespace

// RBP points 0x80 bytes into the near area, so that one-byte displacements, -128 to 127, cover its
// first 256 bytes.
drcbe_x64::drcbe_x64(drcuml_state &drcuml, device_t &device, drc_cache &cache, u32 flags, int modes, int addrbits,
                     int ignorebits)
    : drcbe_interface(drcuml, cache, device), m_hash(cache, u32(modes), u8(addrbits), u8(ignorebits)),
      m_map(cache, 0xAAAAAAAA55555555ULL), m_rbpvalue(cache.near() + 0x80),
      m_near(near_alloc<near_state>(cache, sizeof(near_state))), m_masks(near_alloc<u32>(cache, 64)),
      m_modes(u32(modes))
{
    (void)flags;
    // Four 16-byte masks, picked in op_float by 8 for negation plus 4 for doubles: words 0 to 3
    // clear the sign of singles, 4 to 7 of doubles, 8 to 11 flip it for singles, 12 to 15 for
    // doubles. A double's sign is in its upper word, hence the alternating values.
    for (int n = 0; n < 4; ++n)
    {
        m_masks[n] = 0x7FFFFFFF;
        m_masks[8 + n] = 0x80000000;
    }
    m_masks[4] = m_masks[6] = 0xFFFFFFFF;
    m_masks[5] = m_masks[7] = 0x7FFFFFFF;
    m_masks[12] = m_masks[14] = 0;
    m_masks[13] = m_masks[15] = 0x80000000;

    // Indexed by the low two bits of a rounding mode, by SETFMOD at run time and by FTOINT when
    // the code is generated.
    static constexpr u32 mxcsr[4] = {0xFF80, 0x9F80, 0xDF80, 0xBF80};
    std::memcpy(m_near->mxcsr_table, mxcsr, sizeof(mxcsr));
    m_near->single1 = 1.0f;
    m_near->double1 = 1.0;
    // Stays 0 until generate sees a block that uses float registers. While it is 0, the stubs and
    // the host calls skip saving the XMM registers.
    m_near->floats_live = 0;
    for (u32 n = 0; n < 4096; ++n)
        m_near->flag_decode[n] = decode_flags(n);
    for (u8 n = 0; n < 32; ++n)
        m_near->flag_encode[n] = encode_flags(n);
    // For the second byte of the flag word alone. OF is bit 11 of the word and so bit 3 of that
    // byte: 0x08 looks up 0x800 and gives V.
    for (u32 n = 0; n < 256; ++n)
        m_near->flag_decode_high[n] = decode_flags(n << 8);
    // A table of mask & n, because an AND instruction in GETFLGS would destroy the very flags that
    // later instructions may still test.
    for (u32 mask = 0; mask < 32; ++mask)
        for (u32 n = 0; n < 32; ++n)
            m_near->flag_mask[mask][n] = u8(mask & n);

    if (device.machine().options().int_value("drc_log_native") != 0)
    {
        m_log = x86log_create_context((std::string("drcbex64_") + device.shortname() + ".asm").c_str());
        std::string const name = std::string("drcbex64_asmjit_") + device.shortname() + ".asm";
        m_log_asmjit.reset(std::fopen(name.c_str(), "w"));
        m_logger.setFile(m_log_asmjit.get());
        m_logger.setFlags(FormatFlags::kMachineCode | FormatFlags::kHexImms | FormatFlags::kHexOffsets);
        m_logger.setIndentation(FormatIndentationGroup::kCode, 4);
    }
}

// Has to run after the holder is initialised and before the first instruction, so that an early
// error already reaches the throwing handler.
void drcbe_x64::begin_code(CodeHolder &code, Assembler &a)
{
    (void)a;
    code.setErrorHandler(&m_errors);
    if (m_log_asmjit)
    {
        code.setLogger(&m_logger);
        // ill-formed instructions end in asmjit's error while logging
        a.addDiagnosticOptions(DiagnosticOptions::kValidateAssembler);
    }
}

drcbe_x64::~drcbe_x64()
{
    x86log_free_context(std::move(m_log));
}

// For state that must be near: an address beyond a signed 32-bit displacement is an error here,
// while mem_of falls back to an absolute address.
s32 drcbe_x64::offset_from_rbp(void const *ptr) const
{
    s64 const delta = s64(reinterpret_cast<uintptr_t>(ptr)) - s64(reinterpret_cast<uintptr_t>(m_rbpvalue));
    if (!fits_s32(delta))
        throw emu_fatalerror("drcbe_x64::offset_from_rbp: delta out of range");
    return s32(delta);
}

//-------------------------------------------------
//  placing code
//-------------------------------------------------

u8 *drcbe_x64::place(CodeHolder &code, drcuml_block *block)
{
    // Flattening lays the sections out one after the other, and resolving then settles links
    // between them; the size is final only after both.
    code.flatten();
    code.resolveUnresolvedLinks();
    std::size_t const size = code.codeSize();
    // A block that produced no bytes cannot be placed. The stubs come without a block, so for them
    // the exception is thrown directly.
    if (size == 0)
    {
        if (block)
            block->abort();
        throw drcuml_block::abort_compilation();
    }
    // The code was assembled for a fixed base. If the reservation fails or the cache top is no
    // longer that base, the displacements already encoded would point elsewhere, so the block is
    // given up before anything is copied.
    u8 **const cachetop = m_cache.begin_codegen(size + 64);
    u8 *const base = reinterpret_cast<u8 *>(uintptr_t(code.baseAddress()));
    if (!cachetop || *cachetop != base)
    {
        if (block)
            block->abort();
        throw drcuml_block::abort_compilation();
    }
    Error err = code.relocateToBase(uintptr_t(base));
    if (err == kErrorOk)
        err = code.copyFlattenedData(base, size, CopySectionFlags::kPadTargetBuffer);
    if (err != kErrorOk)
        throw emu_fatalerror("asmjit::CodeHolder::copyFlattenedData() error %d", int(err));
    *cachetop = base + size;
    m_cache.end_codegen();
    if (m_log_asmjit)
        std::fflush(m_log_asmjit.get());
    return base;
}

Mem drcbe_x64::near_mem(void const *ptr, u32 size) const
{
    return x86::ptr(rbp, offset_from_rbp(ptr), size);
}

// May emit a MOV into the scratch register, so that register must hold nothing still needed and
// must survive until the operand is used. The flags are not touched.
Mem drcbe_x64::mem_of(Assembler &a, void const *ptr, Gp scratch, u32 size) const
{
    s64 const delta = s64(reinterpret_cast<uintptr_t>(ptr)) - s64(reinterpret_cast<uintptr_t>(m_rbpvalue));
    if (fits_s32(delta))
        return x86::ptr(rbp, s32(delta), size);
    // memory outside rbp's reach goes through an absolute address
    a.mov(scratch.r64(), Imm(u64(reinterpret_cast<uintptr_t>(ptr))));
    return x86::ptr(scratch.r64(), 0, size);
}

// Gives the operand's place in memory. For a register kept in a host register this is its slot in
// the machine state, which is stale while generated code runs, so callers handle direct registers
// first.
Mem drcbe_x64::param_mem(Assembler &a, parameter const &p, Gp scratch, u32 size) const
{
    switch (p.type())
    {
    case parameter::PTYPE_INT_REGISTER:
        return mem_of(a, &m_state.r[p.ireg() % REG_COUNT], scratch, size);
    case parameter::PTYPE_FLOAT_REGISTER:
        return mem_of(a, &m_state.f[p.freg() % REG_COUNT], scratch, size);
    case parameter::PTYPE_MEMORY:
        return mem_of(a, p.memory(), scratch, size);
    default:
        throw emu_fatalerror("Unexpected parameter type\n");
    }
}

// Emits nothing but moves, so a carry on its way to ADC or SBB survives; a zero is not made with
// XOR for the same reason. For a far operand the destination doubles as the address scratch.
void drcbe_x64::load_int(Assembler &a, Gp dst, parameter const &p, u32 size) const
{
    if (p.is_immediate())
    {
        u64 const value = (size == 8) ? p.immediate() : u32(p.immediate());
        // The shortest form that gives the value: up to 0xFFFFFFFF a 32-bit move, which clears the
        // upper half; 0xFFFFFFFF80000000 a sign-extended 32-bit immediate; 0x100000000 all 64
        // bits.
        if (value <= 0xFFFFFFFFu)
            a.mov(dst.r32(), Imm(u32(value)));
        else if (fits_s32(s64(value)))
            a.mov(dst.r64(), Imm(s64(value)));
        else
            a.mov(dst.r64(), Imm(value));
        return;
    }
    if (p.is_int_register() && p.ireg() < DIRECT_IREGS)
    {
        Gp const src = int_register_map[p.ireg()];
        // A 4-byte move of a register to itself is still emitted, because it clears the upper
        // half; an 8-byte one would do nothing.
        if (src.id() != dst.id() || size == 4)
            a.mov(sized(dst, size), sized(src, size));
        return;
    }
    a.mov(sized(dst, size), param_mem(a, p, dst, size));
}

// R11 may be taken for a far destination's address, so the source must not be R11. As in load_int,
// the flags stay as they are and a 4-byte store to a host register clears its upper half.
void drcbe_x64::store_int(Assembler &a, parameter const &p, Gp src, u32 size) const
{
    if (p.is_int_register() && p.ireg() < DIRECT_IREGS)
    {
        Gp const dst = int_register_map[p.ireg()];
        if (src.id() != dst.id() || size == 4)
            a.mov(sized(dst, size), sized(src, size));
        return;
    }
    a.mov(param_mem(a, p, r11, size), sized(src, size));
}

namespace
{

bool is_direct_freg(parameter const &p) noexcept
{
    return p.is_float_register() && p.freg() < DIRECT_FREGS;
}

} // anonymous namespace

// The pair can be turned wherever the first jump's label lies: "JMP A if Z; JMP B" and "JMP B if
// NZ; JMP A" reach the same places in each case.
bool drcbe_x64::jumps_around(instruction const &first, instruction const &second) noexcept
{
    return first.opcode() == OP_JMP && first.condition() != COND_ALWAYS && second.opcode() == OP_JMP &&
           second.condition() == COND_ALWAYS;
}

// Looks at three neighbours, of which generate replaces just the third. The copy out and the
// rotation are still emitted, so the integer register ends with the value the UML code gives it.
bool drcbe_x64::swaps_halves(instruction const *insts) noexcept
{
    // ICOPYF Ix,Fy; ROL Ix,Ix,32 without flags; FCOPYI Fy,Ix, all of 8 bytes, unconditional
    instruction const &copy = insts[0], &rotate = insts[1], &back = insts[2];
    auto const plain = [](instruction const &inst) { return inst.size() == 8 && inst.condition() == COND_ALWAYS; };
    return plain(copy) && plain(rotate) && plain(back) && copy.opcode() == OP_ICOPYF && rotate.opcode() == OP_ROL &&
           back.opcode() == OP_FCOPYI && is_direct_freg(copy.param(1)) && copy.param(0).is_int_register() &&
           rotate.param(0) == copy.param(0) && rotate.param(1) == copy.param(0) && rotate.param(2).is_immediate() &&
           (rotate.param(2).immediate() & 63) == 32 && rotate.flags() == 0 && back.param(0) == copy.param(1) &&
           back.param(1) == copy.param(0);
}

// An XMM register or a memory operand, either of which can be the second operand of a scalar SSE
// instruction. The scratch register may receive a far address.
Operand drcbe_x64::float_operand(Assembler &a, parameter const &p, Gp scratch, u32 size) const
{
    if (is_direct_freg(p))
        return float_register_map[p.freg()];
    return param_mem(a, p, scratch, size);
}

void drcbe_x64::load_float_bits(Assembler &a, Gp dst, parameter const &p, u32 size) const
{
    if (!is_direct_freg(p))
        a.mov(sized(dst, size), param_mem(a, p, dst, size));
    else if (size == 8)
        a.movq(dst.r64(), float_register_map[p.freg()]);
    else
        a.movd(dst.r32(), float_register_map[p.freg()]);
}

// MOVD straight into the register would clear everything above the low 32 bits, whereas MOVSS
// between registers replaces those bits alone. XMM0 is overwritten on that path.
void drcbe_x64::store_float_bits(Assembler &a, parameter const &p, Gp src, u32 size) const
{
    if (!is_direct_freg(p))
        a.mov(param_mem(a, p, r11, size), sized(src, size));
    else if (size == 8)
        a.movq(float_register_map[p.freg()], src.r64());
    else
    {
        // the register's high word stays, as it does in memory
        a.movd(xmm0, src.r32());
        a.movss(float_register_map[p.freg()], xmm0);
    }
}

// A near CALL is five bytes and counts its displacement from the next instruction, hence here + 5.
// The 64 KiB margin on both sides keeps the target in reach if the call ends up somewhat away from
// the estimate.
void drcbe_x64::call_host(Assembler &a, void const *target) const
{
    u64 const address = u64(reinterpret_cast<uintptr_t>(target));
    u64 const here = code_base_plus(a);
    s64 const delta = s64(address) - s64(here + 5);
    if (fits_s32(delta) && fits_s32(delta + 0x10000) && fits_s32(delta - 0x10000))
    {
        a.call(Imm(address));
        return;
    }
    if (address <= 0xFFFFFFFFu)
        a.mov(eax, Imm(u32(address)));
    else
        a.mov(rax, Imm(address));
    a.call(rax);
}

// The whole 64-bit register is the index into a table of 8-byte words, so its upper half must be
// zero and the value below 32. EAX and R11 are used up.
void drcbe_x64::set_flags_from(Assembler &a, Gp umlflags) const
{
    a.mov(r11, x86::qword_ptr(rbp, umlflags.r64(), 3, offset_from_rbp(m_near->flag_encode)));
    load_host_flags(a, r11);
}

// With V, Z and S given as 1, 1 and 0, the first register is doubled to 2 and the sum is 2 + 4 =
// 6; with C, Z and S as 1, 0 and 1 it is 1 + 8 = 9. SETcc writes only a byte, so each register is
// widened before it is added. All three registers must be distinct and none may be R11 when the
// table is read.
void drcbe_x64::set_flags_from_bytes(Assembler &a, Gp first, bool first_is_v, Gp z, Gp sign) const
{
    // the low bytes of three registers, each 0 or 1: C (or V), Z and S, into one flag word
    a.movzx(first.r32(), first.r8());
    a.movzx(z.r32(), z.r8());
    a.movzx(sign.r32(), sign.r8());
    if (first_is_v)
        a.add(first.r32(), first.r32());
    a.lea(first.r32(), x86::ptr(first.r64(), z.r64(), 2));
    a.lea(first.r32(), x86::ptr(first.r64(), sign.r64(), 3));
    set_flags_from(a, first);
}

// Takes 40 bytes of pushes, 80 for the XMM registers and a pad of 8, 128 in all. The space is
// taken even when the XMM registers are not saved, so the frame has one shape. The comparison
// changes the host flags.
void drcbe_x64::push_caller_saved(Assembler &a, bool pad) const
{
    // five registers, the XMM ones and a pad keep the stack as 16-aligned as it was
    for (Gp const &reg : caller_saved_direct)
        a.push(reg);
    a.lea(rsp, x86::ptr(rsp, (pad ? -8 : 0) - 8 * DIRECT_FREGS));
    Label const skip = a.newLabel();
    // Tested when the code runs, not when it is generated, since a block made before the first
    // float block may run after it.
    a.cmp(near_mem(&m_near->floats_live, 4), 0);
    a.je(skip);
    for (int n = 0; n < DIRECT_FREGS; ++n)
        a.movsd(x86::qword_ptr(rsp, 8 * n), float_register_map[n]);
    a.bind(skip);
}

// Undoes push_caller_saved with the same pad. RAX is not touched, so a host function's result
// survives until the caller stores it, which has to happen after this call or the pops would
// overwrite a direct register.
void drcbe_x64::pop_caller_saved(Assembler &a, bool pad) const
{
    Label const skip = a.newLabel();
    a.cmp(near_mem(&m_near->floats_live, 4), 0);
    a.je(skip);
    for (int n = 0; n < DIRECT_FREGS; ++n)
        a.movsd(float_register_map[n], x86::qword_ptr(rsp, 8 * n));
    a.bind(skip);
    a.lea(rsp, x86::ptr(rsp, (pad ? 8 : 0) + 8 * DIRECT_FREGS));
    for (int n = int(std::size(caller_saved_direct)) - 1; n >= 0; --n)
        a.pop(caller_saved_direct[n]);
}

void drcbe_x64::read_host_flags(Assembler &a) const
{
    // the UML flags into eax through tables, changing no flag: the low byte of the flag word
    // holds C, U, Z and S, the next one V
    a.pushfq();
    // MOVZX and LEA leave the flags alone, and so does taking the word off the stack with LEA
    // instead of an ADD or POPFQ. ECX is lost. The bytes 0x41 and 0x08 decode to C with Z and to
    // V.
    a.movzx(eax, x86::byte_ptr(rsp));
    a.movzx(ecx, x86::byte_ptr(rsp, 1));
    a.lea(rsp, x86::ptr(rsp, 8));
    a.movzx(eax, x86::byte_ptr(rbp, rax, 0, offset_from_rbp(m_near->flag_decode)));
    a.movzx(ecx, x86::byte_ptr(rbp, rcx, 0, offset_from_rbp(m_near->flag_decode_high)));
    // Adding works as OR here because the two tables give different flags: an index below 256
    // never gives V in the first, and the second gives nothing but V.
    a.lea(eax, x86::ptr(rax, rcx));
}

void drcbe_x64::load_host_flags(Assembler &a, Gp eflags) const
{
    // SAHF for SF, ZF, PF and CF, and an add that overflows exactly for OF: popfq is slow. The
    // flag word's register is used up.
    a.mov(eax, eflags.r32());
    // The low byte of the flag word moves into AH, where SAHF reads it.
    a.shl(eax, 8);
    a.shr(eflags.r32(), 11);
    a.and_(eflags.r32(), 1);
    // With the OF bit set this is 1 + 0x7F = 0x80, which overflows a signed byte; otherwise 0x7F,
    // which does not. SAHF comes after the ADD because the ADD writes all the arithmetic flags,
    // and SAHF then replaces all but OF.
    a.add(eflags.r8(), 0x7F);
    a.sahf();
}

// Returns an invalid label for an unconditional instruction, which bind_skip ignores, so callers
// can pair the two without a test. The guarded code, operand loads included, runs only when the
// condition holds.
Label drcbe_x64::skip_unless(Assembler &a, instruction const &inst)
{
    if (inst.condition() == COND_ALWAYS)
        return Label();
    Label const skip = a.newLabel();
    a.j(negateCond(host_condition(inst.condition())), skip);
    return skip;
}

void drcbe_x64::bind_skip(Assembler &a, Label const &skip)
{
    if (skip.isValid())
        a.bind(skip);
}

// A slot counts as used only while its generation is the current one, so raising the number
// empties the table without touching the slots.
void drcbe_x64::label_table::clear() noexcept
{
    m_count = 0;
    if (++m_generation == 0)
    {
        // the count wrapped: no slot may look current
        for (slot &s : m_slots)
            s.generation = 0;
        m_generation = 1;
    }
}

// Finds a label's entry or makes an unbound one, probing linearly from a multiplied hash. The
// reference holds only until the next new label, which may move the slots.
drcbe_x64::label_entry &drcbe_x64::label_table::operator[](u32 label)
{
    // At least half of the slots stay free, so each probe ends. With 8 slots and 4 labels present,
    // 2 * 5 exceeds 8 and the table doubles. The mask below needs a size that is a power of two.
    if (2 * (m_count + 1) > m_slots.size())
        grow();
    std::size_t const mask = m_slots.size() - 1;
    for (std::size_t i = (label * 0x9E3779B1u) & mask;; i = (i + 1) & mask)
    {
        slot &s = m_slots[i];
        if (s.generation != m_generation)
        {
            s = {label, m_generation, {}};
            ++m_count;
            return s.entry;
        }
        if (s.label == label)
            return s.entry;
    }
}

// The generation is read before clear() raises it, to tell the live old slots from dead ones. The
// fresh slots are not current, and at twice the size the re-insertions cannot trigger another
// growth.
void drcbe_x64::label_table::grow()
{
    std::vector<slot> old(m_slots.size() * 2);
    old.swap(m_slots);
    u32 const generation = m_generation;
    clear();
    for (slot const &s : old)
        if (s.generation == generation)
            (*this)[s.label] = s.entry;
}

// All slots are scanned, since hashing leaves them in no useful order. Looking a label up for a
// jump creates it unbound; emitting OP_LABEL marks it bound.
std::optional<u32> drcbe_x64::label_table::lowest_unbound() const noexcept
{
    std::optional<u32> lowest;
    for (slot const &s : m_slots)
        if (s.generation == m_generation && !s.entry.bound && (!lowest || s.label < *lowest))
            lowest = s.label;
    return lowest;
}

// Whichever comes first, a jump or the label itself, creates the asmjit label; asmjit then settles
// forward jumps when it is bound.
Label drcbe_x64::label_of(Assembler &a, code_label label)
{
    label_entry &entry = m_labels[u32(label)];
    if (!entry.label.isValid())
    {
        // named only for asmjit's own log: a name costs a format and a lookup in the holder
        if (m_log_asmjit)
        {
            char name[16];
            std::snprintf(name, sizeof(name), "PC$%x", u32(label));
            entry.label = a.newNamedLabel(name);
        }
        else
            entry.label = a.newLabel();
    }
    return entry.label;
}

// The space number lies above the low four bits of the operand: 0x13 names space 1. This check is
// also what lets op_space index m_space directly.
data_accessors const &drcbe_x64::accessors_of(parameter const &spacesize) const
{
    u32 const spacenum = u32(spacesize.value() >> 4);
    if (spacenum >= m_space.size() || !m_space[spacenum])
        throw emu_fatalerror("drcbe_x64: no address space %u\n", spacenum);
    return m_accessors[spacenum];
}

//-------------------------------------------------
//  fixed code
//-------------------------------------------------

void drcbe_x64::reset()
{
    if (m_log_asmjit)
    {
        std::fputs("\n\n===========\nCACHE RESET\n===========\n\n", m_log_asmjit.get());
        std::fflush(m_log_asmjit.get());
    }
    if (m_log)
        x86log_disasm_code_range(*m_log, "\n===========\nCACHE RESET\n===========\n", nullptr, nullptr);
    // Tables and link sites refer to code that is being dropped. Keeping them would give wrong
    // variable values and let patch_link write into whatever is placed there next.
    m_map.reset();
    m_links.clear();
    if (!m_hash.reset())
        throw drcuml_block::abort_compilation();
    // The stubs are the first code after a flush. The hash gets its default pointer afterwards,
    // because m_nocode changes with them.
    emit_stubs();
    m_hash.set_default_codeptr(m_nocode);
}

// Assembles the stubs as one piece for the current cache top. Stack arithmetic ties them together:
// exit depends on where the entry's call left its return address, and generated code on
// dispatch_sp.
void drcbe_x64::emit_stubs()
{
    CodeHolder code;
    u8 *const base = m_cache.top();
    code.init(Environment::host(), uintptr_t(base));
    Assembler a(&code);
    begin_code(code, a);

    Label const entry = a.newNamedLabel("entry_point");
    Label const exit = a.newNamedLabel("exit_point");
    Label const nocode = a.newNamedLabel("nocode_point");

    // entry: rdi = rbp value, rsi = code address
    a.bind(entry);
    // The six registers the System V ABI wants preserved. They are popped in reverse order at the
    // end.
    for (Gp const &reg : {rbp, rbx, r12, r13, r14, r15})
        a.push(reg);
    a.mov(rbp, rdi);
    a.mov(near_mem(&m_near->entry_sp, 8), rsp);
    // the handle's call and lea leave top-level code 16-aligned at the dispatch level
    a.sub(rsp, 8);
    // The host's call and six pushes leave RSP 8 off a multiple of 16, and the SUB corrects that.
    // The CALL below takes 8 bytes and a handle's LEA 40 more, so top-level code runs 48 lower,
    // aligned again.
    a.lea(rax, x86::ptr(rsp, -48));
    a.mov(near_mem(&m_near->dispatch_sp, 8), rax);
    a.stmxcsr(near_mem(&m_near->saved_mxcsr, 4));
    // The code address leaves RSI before the loop fills that register with I5.
    a.mov(r11, rsi);
    for (int n = 0; n < DIRECT_IREGS; ++n)
        a.mov(int_register_map[n], near_mem(&m_state.r[n], 8));
    for (int n = 0; n < DIRECT_FREGS; ++n)
        a.movsd(float_register_map[n], near_mem(&m_state.f[n], 8));
    // flags 0 (a test of 1 clears C, V, Z, S and P) and the direction flag clear, without the
    // slow popfq: every slice enters here
    a.mov(eax, 1);
    a.test(eax, eax);
    a.cld();
    a.call(r11);
    // Back from the call: the exit, or a RET with nothing to return to.
    Label const leave = a.newLabel();
    // Exit and a RET from the top level both arrive here; the flag that exit sets tells them
    // apart. Without it, ret_fault is set for execute to report and the result is 0.
    a.cmp(near_mem(&m_near->exiting, 4), 0);
    a.jne(leave);
    a.mov(near_mem(&m_near->ret_fault, 4), 1);
    a.xor_(eax, eax);
    a.jmp(leave);

    // exit: eax = result. It returns through the entry's call, whose return address is still
    // on the stack, so that the host's return predictions stay paired with their calls.
    a.bind(exit);
    // The entry's call pushed its address 16 below entry_sp: 8 for the SUB and 8 for the push.
    // Pointing RSP there lets the exit leave from any depth of handle calls. EAX keeps the result
    // through to the final RET.
    a.mov(rsp, near_mem(&m_near->entry_sp, 8));
    a.lea(rsp, x86::ptr(rsp, -16));
    a.mov(near_mem(&m_near->exiting, 4), 1);
    a.ret();
    a.bind(leave);
    a.mov(near_mem(&m_near->exiting, 4), 0);
    // Reloaded so that the pops find the saved registers whichever way the code came back.
    a.mov(rsp, near_mem(&m_near->entry_sp, 8));
    for (int n = 0; n < DIRECT_IREGS; ++n)
        a.mov(near_mem(&m_state.r[n], 8), int_register_map[n]);
    Label const floats_kept = a.newLabel();
    a.cmp(near_mem(&m_near->floats_live, 4), 0);
    a.je(floats_kept);
    for (int n = 0; n < DIRECT_FREGS; ++n)
        a.movsd(near_mem(&m_state.f[n], 8), float_register_map[n]);
    a.bind(floats_kept);
    // SETFMOD changes MXCSR for generated code; the host's own rounding and exception settings
    // come back before its code runs again.
    a.ldmxcsr(near_mem(&m_near->saved_mxcsr, 4));
    for (Gp const &reg : {r15, r14, r13, r12, rbx, rbp})
        a.pop(reg);
    a.ret();

    a.bind(nocode);
    a.ret();

    // CALLC's call, shared: the direct registers the call may change, the XMM ones included,
    // kept around it (the return address to the block stands for the pad)
    Label const callc = a.newNamedLabel("callc_point");
    a.bind(callc);
    push_caller_saved(a, false);
    // RDI holds I6 until the pushes have saved it, which is why the argument arrives in R11. The
    // function's address arrives in RAX.
    a.mov(rdi, r11);
    a.call(rax);
    pop_caller_saved(a, false);
    a.ret();

    u8 *const placed = place(code, nullptr);
    m_entry = placed + code.labelOffsetFromBase(entry);
    m_exit = placed + code.labelOffsetFromBase(exit);
    m_nocode = placed + code.labelOffsetFromBase(nocode);
    m_callc = placed + code.labelOffsetFromBase(callc);
    if (m_log)
    {
        x86log_disasm_code_range(*m_log, "entry_point", m_entry, m_exit);
        x86log_disasm_code_range(*m_log, "exit_point", m_exit, m_nocode);
        x86log_disasm_code_range(*m_log, "nocode_point", m_nocode, m_callc);
        x86log_disasm_code_range(*m_log, "callc_point", m_callc, m_cache.top());
    }
}

int drcbe_x64::execute(code_handle &entry)
{
    // Called before each run, so that the code written so far can be executed.
    m_cache.codegen_complete();
    // A run that ended in the error below leaves this set, so each run starts by clearing it.
    m_near->ret_fault = 0;
    m_near->exiting = 0;
    auto const stub = reinterpret_cast<int (*)(u8 *, void *)>(m_entry);
    int const result = stub(m_rbpvalue, entry.codeptr());
    // Thrown only after the stub has given back the host's registers, stack and MXCSR, so the
    // exception does not pass through generated frames.
    if (m_near->ret_fault)
        throw emu_fatalerror("drcbe_x64: RET with an empty call stack\n");
    return result;
}

//-------------------------------------------------
//  generation
//-------------------------------------------------

void drcbe_x64::generate(drcuml_block &block, instruction const *instlist, u32 numinst)
{
    // Comes first because it gives known jump targets a private hash table; HASHJMP bakes the
    // address of the table entry into the code further down.
    m_hash.block_begin(block, instlist, numinst);
    m_map.block_begin(block);
    m_labels.clear();
    m_bindings.clear();
    // Read once per block, so that all OP_DEBUG instructions in it agree. A block generated
    // without a debugger carries no hook at all.
    m_debug_at_generation = m_device.machine().debug_enabled() && m_device.debug();
    m_fp_held = parameter();
    m_jump_targets.clear();
    m_index = {};
    m_jump_around = parameter();
    for (u32 inum = 0; inum < numinst; ++inum)
    {
        instruction const &inst = instlist[inum];
        if (inst.opcode() == OP_JMP)
            m_jump_targets.push_back(u32(inst.param(0).label()));
        // SAVE and RESTORE move all the float registers without naming one, so they count as float
        // use as well.
        bool floats = inst.opcode() == OP_SAVE || inst.opcode() == OP_RESTORE;
        for (int n = 0; n < inst.numparams(); ++n)
            floats = floats || inst.param(n).is_float_register();
        if (floats)
            m_near->floats_live = 1;
    }
    // Sorted for the binary search in emit_instruction, which asks whether a label can be reached
    // by a jump.
    std::sort(m_jump_targets.begin(), m_jump_targets.end());

    // Rounded up to the next multiple of 64: a top ending in 0x1234 gives 0x1240. Nothing is
    // reserved yet, so code must not be added to the cache until place has run.
    u8 *const base = reinterpret_cast<u8 *>((reinterpret_cast<uintptr_t>(m_cache.top()) + 63) & ~uintptr_t(63));
    CodeHolder code;
    code.init(Environment::host(), uintptr_t(base));
    Assembler a(&code);
    begin_code(code, a);
    // Lets call_host work out addresses during assembly. It points at a local object, so both ways
    // out of the try block clear it.
    m_codeholder = &code;

    try
    {
        m_log_comments.clear();
        if (m_log_asmjit || m_log)
        {
            // the block's name: its first hash entry, else its first handle
            std::string name = "Unknown block";
            for (u32 inum = 0; inum < numinst; ++inum)
            {
                instruction const &inst = instlist[inum];
                if (inst.opcode() == OP_HASH)
                {
                    char text[48];
                    std::snprintf(text, sizeof(text), "Code: mode=%d PC=%08X", int(inst.param(0).value()),
                                  u32(inst.param(1).value()));
                    name = text;
                    break;
                }
                if (inst.opcode() == OP_HANDLE && name == "Unknown block")
                    name = inst.param(0).handle().string();
            }
            a.commentf("; %s", name.c_str());
            m_log_block_name = name;
        }
        for (u32 inum = 0; inum < numinst; ++inum)
        {
            if (m_log_asmjit)
                a.commentf("; %s", instlist[inum].disasm(&m_drcuml).c_str());
            if (m_log)
                m_log_comments.emplace_back(a.offset(), instlist[inum].disasm(&m_drcuml));
            if (inum + 1 < numinst && jumps_around(instlist[inum], instlist[inum + 1]))
            {
                // a conditional jump over an unconditional one: the condition turned around
                // jumps where the second went and the second goes where the first did, so
                // the path the second took runs one jump
                instruction turned;
                // Flipping bit 0 gives the opposite condition. "JMP A if Z; JMP B" starts as "JMP
                // B if NZ", and the next round of the loop emits "JMP A".
                turned.configure(OP_JMP, 4, instlist[inum + 1].param(0), condition_t(instlist[inum].condition() ^ 1));
                emit_instruction(a, turned);
                m_jump_around = instlist[inum].param(0);
            }
            else if (m_jump_around.type() == parameter::PTYPE_CODE_LABEL)
            {
                // Second half of a turned pair. This instruction is an unconditional jump, so it
                // cannot itself begin another pair, and its own target has already been used.
                instruction away;
                away.configure(OP_JMP, 4, m_jump_around);
                emit_instruction(a, away);
                m_jump_around = parameter();
            }
            else if (inum >= 2 && swaps_halves(instlist + inum - 2))
            {
                // the copy back of a float register's two halves turned around by way of an
                // integer one: turned around in place (the integer register has them too)
                Xmm const f = float_register_map[instlist[inum].param(0).freg()];
                // The order 0xe1 takes words 1, 0, 2, 3, so the low two change places and the
                // upper half stays. emit_instruction is bypassed, which is harmless for m_fp_held
                // because the ICOPYF two steps earlier cleared it.
                a.pshufd(f, f, Imm(0xe1));
            }
            else
                emit_instruction(a, instlist[inum]);
            // Updated after the emit, since op_memory needs the facts that held before its
            // instruction. It follows the UML instruction, not a replacement emitted for it.
            m_index = index_facts_after(instlist[inum], m_index);
        }
        // the lowest label used and never bound
        std::optional<u32> const undefined = m_labels.lowest_unbound();
        // Checked before placing, so a jump to a label without a position never gets into the
        // cache.
        if (undefined)
            throw emu_fatalerror("Label %08X never defined!\n", *undefined);
    }
    catch (...)
    {
        m_codeholder = nullptr;
        throw;
    }
    m_codeholder = nullptr;

    // pad up to the aligned start
    if (m_cache.top() < base)
    {
        // At most 63 bytes of padding are needed, so 64 are enough. This has to come before place,
        // which demands that the cache top equals the base. The filler byte is the INT3 opcode.
        u8 **const top = m_cache.begin_codegen(64);
        if (!top)
            block.abort();
        while (*top < base)
            *(*top)++ = 0xCC;
        m_cache.end_codegen();
    }
    u8 *const placed = place(code, &block);
    if (m_log)
    {
        for (auto const &[offset, text] : m_log_comments)
            x86log_add_comment(*m_log, placed + offset, "%s", text.c_str());
        x86log_disasm_code_range(*m_log, m_log_block_name.c_str(), placed, m_cache.top());
    }
    // hash entries first: a table without room aborts the block before any handle points at it
    for (binding const &b : m_bindings)
        if (b.kind == binding::HASH && !m_hash.set_codeptr(b.a, b.b, placed + code.labelOffsetFromBase(b.label)))
            block.abort();
    // Goes in instruction order, which gives m_map the rising addresses it needs. Links are looked
    // up after all hash entries are set, so a jump to an entry in this same block is found too.
    for (binding const &b : m_bindings)
    {
        u8 *const at = placed + code.labelOffsetFromBase(b.label);
        if (b.kind == binding::HANDLE)
            b.handle->set_codeptr(at);
        else if (b.kind == binding::MAPVAR)
            m_map.set_value(at, b.a, b.b);
        else if (b.kind == binding::LINK)
        {
            // The site is remembered even when its target has code already, since the target may
            // be generated anew and all sites must then follow it.
            m_links[u64(b.a) << 32 | b.b].push_back(at);
            patch_link(at, m_hash.get_codeptr(b.a, b.b));
        }
    }
    // the links to this block's entries, older ones included, jump straight to them
    for (binding const &b : m_bindings)
        if (b.kind == binding::HASH)
            link_to(b.a, b.b, placed + code.labelOffsetFromBase(b.label));
    m_hash.block_end(block);
    // Writes the variables' table at the cache top, directly behind the code, and takes its start
    // as the end of the block's range; so nothing may be placed between the code and this call.
    m_map.block_end(block);
}

void drcbe_x64::patch_link(u8 *site, drccodeptr code) const noexcept
{
    // the jump is E9 rel32; without code it goes on to the lookup right after it
    u8 *const next = site + 5;
    // Counted from the end of the 5-byte jump: a site at 0x1000 and code at 0x2000 give 0xFFB. A
    // displacement of 0 falls into the lookup. Site and target must lie within 2 GiB of each
    // other.
    s32 const rel = code && code != m_nocode ? s32(code - next) : 0;
    std::memcpy(site + 1, &rel, sizeof(rel));
}

// Redirects each recorded jump to this mode and PC. The sites stay on the list until a reset
// clears it, so the next generation of the same entry can move them again.
void drcbe_x64::link_to(u32 mode, u32 pc, drccodeptr code) const noexcept
{
    auto const found = m_links.find(u64(mode) << 32 | pc);
    if (found == m_links.end())
        return;
    for (u8 *const site : found->second)
        patch_link(site, code);
}

// The address the next instruction will have, or 0 when no block is being assembled.
u64 drcbe_x64::code_base_plus(Assembler &a) const
{
    return m_codeholder ? m_codeholder->baseAddress() + a.offset() : 0;
}

// Tracks which host registers op_memory may use as an index without sign extension. "clear" means
// the whole register is below 2^31, "low" that only the low half is known to be, and "top_clear"
// that the upper half is zero. After "CMP I3, 0x7FFF" and a jump away when above, I3 is low; a
// 4-byte MOV of I3 to I4 then makes I4 clear.
drcbe_x64::index_facts drcbe_x64::index_facts_after(instruction const &inst, index_facts known) noexcept
{
    // A 32-bit AND with a mask below bit 31 clears the top; a 32-bit MOV, AND, OR or XOR of a
    // value whose low half is below 2^31 (with such a constant) writes the upper half as zero
    // and keeps bit 31 clear; a compare with an immediate below 2^31 and a jump away when above
    // bound the low half of the path that falls through. Compares, tests and jumps that fall
    // through change no register; anything else forgets.
    auto const direct = [](parameter const &p) { return p.is_int_register() && p.ireg() < DIRECT_IREGS; };
    auto const small = [](parameter const &p) { return p.is_immediate() && u32(p.immediate()) < 0x80000000u; };
    auto const bit = [](parameter const &p) { return 1u << p.ireg(); };
    auto const below = [&](parameter const &p) { return direct(p) && ((known.clear | known.low) & bit(p)); };
    index_facts next = known;
    // A comparison stops counting after the next instruction unless that is a comment, a NOP or a
    // conditional jump, which put it back.
    next.compared = -1;
    switch (inst.opcode())
    {
    case OP_COMMENT:
    case OP_NOP:
        next.compared = known.compared;
        return next;
    case OP_STORE:
    case OP_TEST:
        return next;
    case OP_CMP:
        // The comparison must be 4 bytes wide, since the bound speaks of the low half alone.
        if (inst.size() == 4 && direct(inst.param(0)) && inst.param(1).is_immediate())
        {
            next.compared = int(inst.param(0).ireg());
            next.bound = u32(inst.param(1).immediate());
        }
        return next;
    case OP_JMP:
        // Code behind an unconditional jump is reached from elsewhere, so nothing may be assumed
        // there.
        if (inst.condition() == COND_ALWAYS)
            return {};
        next.compared = known.compared;
        // Falling through "above" leaves a value of at most the bound, so the bound itself must be
        // below 2^31. Falling through "above or equal" leaves a value less than the bound, so 2^31
        // is allowed as well.
        if (known.compared >= 0 && ((inst.condition() == COND_A && known.bound < 0x80000000u) ||
                                    (inst.condition() == COND_AE && known.bound <= 0x80000000u)))
            next.low |= 1u << known.compared;
        return next;
    case OP_MOV:
    case OP_AND:
    case OP_OR:
    case OP_XOR:
    {
        parameter const &d = inst.param(0);
        if (!direct(d))
            return next;
        bool clear = false;
        if (inst.size() == 4 && inst.condition() == COND_ALWAYS)
        {
            parameter const &s1 = inst.param(1);
            if (inst.opcode() == OP_MOV)
                clear = small(s1) || below(s1);
            else
            {
                parameter const &s2 = inst.param(2);
                // One operand below 2^31 is enough for AND, which can only remove bits. OR and XOR
                // can bring bit 31 in from either side, so both operands have to be below it.
                if (inst.opcode() == OP_AND)
                    clear = small(s1) || small(s2) || below(s1) || below(s2);
                else
                    clear = (below(s1) && (small(s2) || below(s2))) || (below(s2) && small(s1));
            }
        }
        // The old facts about the destination go. The "low" bit is not needed for a register
        // proved clear, because the test for a small value looks at both sets.
        next.low &= ~bit(d);
        next.clear = clear ? next.clear | bit(d) : next.clear & ~bit(d);
        bool const whole = inst.size() == 4 && inst.condition() == COND_ALWAYS;
        // A 4-byte write to a host register clears its upper half. A conditional or 8-byte one
        // gives no such promise here.
        next.top_clear = whole ? next.top_clear | bit(d) : next.top_clear & ~bit(d);
        return next;
    }
    case OP_LOAD:
    case OP_LOADS:
        if (direct(inst.param(0)))
        {
            next.clear &= ~bit(inst.param(0));
            next.low &= ~bit(inst.param(0));
            next.top_clear &= ~bit(inst.param(0));
        }
        return next;
    default:
        // Covers labels, where other paths with other values may join, and calls, RESTORE and the
        // remaining operations that can write registers.
        return {};
    }
}

void drcbe_x64::emit_instruction(Assembler &a, instruction const &inst)
{
    parameter const &p0 = inst.param(0);
    u32 const size = inst.size();
    // xmm0 or xmm1 keeps the result an arithmetic FP operation stored while only compares,
    // branches away and labels no jump names follow: the next such operation reads it there.
    switch (inst.opcode())
    {
    // These leave a held result standing: the integer ones do not touch XMM0 or XMM1, and the
    // float arithmetic updates the record itself in op_float. FCMP is not among them, since it may
    // load its operand into XMM0.
    case OP_FADD:
    case OP_FSUB:
    case OP_FMUL:
    case OP_FDIV:
    case OP_TEST:
    case OP_CMP:
    case OP_COMMENT:
    case OP_NOP:
        break;
    case OP_LABEL:
        // A label that no jump in the block names is reached just by falling in from above, so the
        // register still holds what it did.
        if (!std::binary_search(m_jump_targets.begin(), m_jump_targets.end(), u32(p0.label())))
            break;
        m_fp_held = parameter();
        break;
    case OP_JMP:
        // Falling through a conditional jump changes no register. After an unconditional one the
        // next instruction is reached some other way, with unknown contents.
        if (inst.condition() != COND_ALWAYS)
            break;
        [[fallthrough]];
    default:
        m_fp_held = parameter();
        break;
    }
    switch (inst.opcode())
    {
    case OP_HANDLE:
    {
        Label const over = a.newLabel();
        Label const at = a.newLabel();
        a.short_().jmp(over);
        a.bind(at);
        // A call to the handle pushes 8 bytes, and these 40 make 48, which keeps each level
        // aligned to 16. Code that runs into the handle from above already has its frame and jumps
        // over this. RET takes the 40 off again.
        a.lea(rsp, x86::ptr(rsp, -40));
        a.bind(over);
        m_bindings.push_back({binding::HANDLE, at, &p0.handle(), 0, 0});
        return;
    }
    case OP_HASH:
    {
        // No code is emitted: control comes here by jumps that have already set RSP to the
        // dispatch level. The address is known only after placing, so a label stands for it until
        // then.
        Label const at = a.newLabel();
        a.bind(at);
        m_bindings.push_back({binding::HASH, at, nullptr, u32(p0.value()), u32(inst.param(1).value())});
        return;
    }
    case OP_LABEL:
        a.bind(label_of(a, p0.label()));
        m_labels[u32(p0.label())].bound = true;
        return;
    case OP_MAPVAR:
    {
        // The variable takes effect from this position on. Its address reaches m_map once the
        // block is placed.
        Label const at = a.newLabel();
        a.bind(at);
        m_bindings.push_back({binding::MAPVAR, at, nullptr, u32(p0.value()), u32(inst.param(1).value())});
        return;
    }
    case OP_COMMENT:
    case OP_NOP:
        return;

    case OP_DEBUG:
        if (m_debug_at_generation)
        {
            Label const skip = a.newLabel();
            // The hook flag is tested each time the instruction runs, so hooking can be switched
            // on and off without generating the block again. The test destroys the host flags.
            a.mov(rax, Imm(u64(reinterpret_cast<uintptr_t>(&m_device.machine().debug_flags))));
            a.test(x86::dword_ptr(rax), Imm(DEBUG_FLAG_CALL_HOOK));
            a.jz(skip);
            push_caller_saved(a);
            // The PC is loaded before RDI is overwritten, because the operand may be I6, which
            // lives in RDI.
            load_int(a, esi, p0, 4);
            a.mov(rdi, Imm(u64(reinterpret_cast<uintptr_t>(m_device.debug()))));
            call_host(a, reinterpret_cast<void const *>(&debug_instruction_hook));
            pop_caller_saved(a);
            a.bind(skip);
        }
        return;

    case OP_EXIT:
        // The result is loaded before the condition is tested, which is fine because MOV keeps the
        // flags; if the exit is not taken, only the scratch register has changed.
        load_int(a, eax, p0, 4);
        if (inst.condition() != COND_ALWAYS)
            a.j(host_condition(inst.condition()), Imm(u64(reinterpret_cast<uintptr_t>(m_exit))));
        else
            a.jmp(Imm(u64(reinterpret_cast<uintptr_t>(m_exit))));
        return;

    case OP_HASHJMP:
    {
        Label const miss = a.newLabel();
        // a known target: its entry's place is fixed (block_begin gave it a table of its own)
        // until the next reset, which drops this code with it
        drccodeptr const *const entry = p0.is_immediate() && inst.param(1).is_immediate()
                                            ? m_hash.entry(u32(p0.value()), u32(inst.param(1).value()))
                                            : nullptr;
        if (entry)
        {
            // a jump linked to the entry's code once there is some (patched as the entry
            // changes), else on to the lookup
            u32 const pc = u32(inst.param(1).value());
            // Drops the frames of any handle calls in progress, so the target starts at the
            // dispatch level as if freshly entered.
            a.mov(rsp, near_mem(&m_near->dispatch_sp, 8));
            Label const link = a.newLabel();
            Label const lookup = a.newLabel();
            a.bind(link);
            // The long form is required: patch_link overwrites a four-byte displacement one byte
            // past the label. Until it is patched the jump goes to the lookup directly behind it.
            a.long_().jmp(lookup);
            a.bind(lookup);
            m_bindings.push_back({binding::LINK, link, nullptr, u32(p0.value()), pc});
            a.mov(rax, Imm(u64(reinterpret_cast<uintptr_t>(entry))));
            a.mov(rax, x86::qword_ptr(rax));
            a.test(rax, rax); // an empty entry is null
            a.jz(miss);
            a.jmp(rax);
            a.bind(miss);
            // On a miss, exp carries the PC to the handler. The call goes through the handle's
            // pointer in memory, so it follows a handle that is generated later or again, and its
            // return address lands just below dispatch_sp, where RECOVER looks.
            a.mov(near_mem(&m_state.exp, 4), Imm(pc));
            a.call(near_mem(inst.param(2).handle().codeptr_addr(), 8));
            return;
        }
        load_int(a, edx, inst.param(1), 4);
        a.mov(rsp, near_mem(&m_near->dispatch_sp, 8));
        // With a constant mode in range, the bound check and one table load fall away.
        if (p0.is_immediate() && p0.value() < m_modes)
        {
            // each mode's level-1 table stays where it is for the hash table's life
            a.mov(rax, Imm(u64(reinterpret_cast<uintptr_t>(m_hash.base()[p0.value()]))));
        }
        else
        {
            load_int(a, ecx, p0, 4);
            // An unsigned comparison, so a mode that would be negative also goes to the miss path
            // before the table is read.
            a.cmp(ecx, Imm(m_modes));
            a.jae(miss);
            a.mov(rax, Imm(u64(reinterpret_cast<uintptr_t>(m_hash.base()))));
            a.mov(rax, x86::qword_ptr(rax, rcx, 3));
        }
        // The same steps as raw_codeptr. No null test is needed between the two loads, because a
        // level-1 slot without code points at the shared empty table.
        a.mov(ecx, edx);
        if (m_hash.l1shift())
            a.shr(ecx, Imm(m_hash.l1shift()));
        a.and_(ecx, Imm((1U << m_hash.l1bits()) - 1));
        a.mov(rax, x86::qword_ptr(rax, rcx, 3));
        a.mov(ecx, edx);
        if (m_hash.l2shift())
            a.shr(ecx, Imm(m_hash.l2shift()));
        a.and_(ecx, Imm((1U << m_hash.l2bits()) - 1));
        a.mov(rax, x86::qword_ptr(rax, rcx, 3));
        a.test(rax, rax); // an empty entry is null
        a.jz(miss);
        a.jmp(rax);
        a.bind(miss);
        // EDX still has the PC, as the lookup worked on copies in ECX.
        a.mov(near_mem(&m_state.exp, 4), edx);
        a.call(near_mem(inst.param(2).handle().codeptr_addr(), 8));
        return;
    }

    case OP_JMP:
        if (inst.condition() != COND_ALWAYS)
            a.j(host_condition(inst.condition()), label_of(a, p0.label()));
        else
            a.jmp(label_of(a, p0.label()));
        return;

    case OP_EXH:
    {
        Label const skip = skip_unless(a, inst);
        // Sits behind the skip, so exp is changed only when the exception is really taken.
        load_int(a, eax, inst.param(1), 4);
        a.mov(near_mem(&m_state.exp, 4), eax);
        a.call(near_mem(p0.handle().codeptr_addr(), 8));
        bind_skip(a, skip);
        return;
    }
    case OP_CALLH:
    {
        Label const skip = skip_unless(a, inst);
        a.call(near_mem(p0.handle().codeptr_addr(), 8));
        bind_skip(a, skip);
        return;
    }
    case OP_RET:
    {
        Label const skip = skip_unless(a, inst);
        // Undoes the LEA at the start of the handle, leaving the return address on top. LEA keeps
        // the flags, so a subroutine can hand them back to its caller.
        a.lea(rsp, x86::ptr(rsp, 40));
        a.ret();
        bind_skip(a, skip);
        return;
    }
    case OP_CALLC:
    {
        // through the shared call: three instructions in the block
        Label const skip = skip_unless(a, inst);
        // The argument cannot go into RDI yet: that register holds I6 until the shared stub has
        // saved it.
        a.mov(r11, Imm(inst.param(1).value()));
        u64 const function = u64(reinterpret_cast<uintptr_t>(p0.cfunc()));
        if (function <= 0xFFFFFFFFu)
            a.mov(eax, Imm(u32(function)));
        else
            a.mov(rax, Imm(function));
        call_host(a, m_callc);
        bind_skip(a, skip);
        return;
    }
    case OP_RECOVER:
        push_caller_saved(a);
        a.mov(rsi, near_mem(&m_near->dispatch_sp, 8));
        // Just below the dispatch level lies the return address of the call that top-level code
        // made, however deep the handlers have gone since. recover_value looks the variable up at
        // that place.
        a.mov(rsi, x86::qword_ptr(rsi, -8));
        a.mov(rdi, Imm(u64(reinterpret_cast<uintptr_t>(&m_map))));
        a.mov(edx, Imm(u32(inst.param(1).value())));
        call_host(a, reinterpret_cast<void const *>(&recover_value));
        pop_caller_saved(a);
        // Stored after the pops, which would otherwise put the old value back into a direct
        // register.
        store_int(a, p0, rax, size);
        return;

    case OP_SETFMOD:
    case OP_GETFMOD:
    case OP_GETEXP:
    case OP_GETFLGS:
    case OP_SAVE:
    case OP_RESTORE:
        op_state(a, inst);
        return;

    case OP_LOAD:
    case OP_LOADS:
    case OP_STORE:
    case OP_FLOAD:
    case OP_FSTORE:
        op_memory(a, inst);
        return;

    case OP_READ:
    case OP_READM:
    case OP_WRITE:
    case OP_WRITEM:
    case OP_FREAD:
    case OP_FWRITE:
        op_space(a, inst);
        return;

    case OP_CARRY:
        if (inst.param(1).is_immediate())
        {
            // a known bit: BT on the value where it is
            Imm const bit(u32(inst.param(1).immediate()) & (size * 8 - 1));
            if (p0.is_int_register() && p0.ireg() < DIRECT_IREGS)
                a.bt(sized(int_register_map[p0.ireg()], size), bit);
            else
            {
                load_int(a, rax, p0, size);
                a.bt(sized(rax, size), bit);
            }
            return;
        }
        load_int(a, rax, p0, size);
        load_int(a, rcx, inst.param(1), size);
        a.bt(sized(rax, size), sized(rcx, size));
        return;

    case OP_SET:
        // The byte is widened with MOVZX afterwards, as clearing the register first with XOR would
        // destroy the flags being read.
        a.set(host_condition(inst.condition()), al);
        if (p0.is_int_register() && p0.ireg() < DIRECT_IREGS)
        {
            a.movzx(int_register_map[p0.ireg()].r32(), al);
            return;
        }
        a.movzx(eax, al);
        store_int(a, p0, rax, size);
        return;

    case OP_MOV:
    {
        parameter const &src = inst.param(1);
        // CMOV has no immediate form, so constants take the branch further down. The source is
        // loaded with moves only, which leaves the condition intact.
        if (inst.condition() != COND_ALWAYS && p0.is_int_register() && p0.ireg() < DIRECT_IREGS && !src.is_immediate())
        {
            // CMOVcc: a 4-byte one clears the upper half even when false
            Operand const from = alu_source(a, src, rcx, size);
            Gp const d = sized(int_register_map[p0.ireg()], size);
            if (from.isMem())
                a.cmov(host_condition(inst.condition()), d, from.as<Mem>());
            else
                a.cmov(host_condition(inst.condition()), d, from.as<Gp>());
            return;
        }
        if (inst.condition() == COND_ALWAYS)
        {
            // one instruction wherever one side is a host register or the value an immediate
            if (p0.is_int_register() && p0.ireg() < DIRECT_IREGS)
            {
                load_int(a, int_register_map[p0.ireg()], src, size);
                return;
            }
            if (src.is_int_register() && src.ireg() < DIRECT_IREGS)
            {
                store_int(a, p0, int_register_map[src.ireg()], size);
                return;
            }
            if (src.is_immediate() && (size == 4 || fits_s32(s64(src.immediate()))))
            {
                // an immediate straight to memory (sign-extended from 32 bits for a qword)
                s64 const value = size == 4 ? s64(s32(u32(src.immediate()))) : s64(src.immediate());
                a.mov(param_mem(a, p0, r11, size), Imm(value));
                return;
            }
        }
        Label skip;
        if (inst.condition() != COND_ALWAYS)
        {
            skip = a.newLabel();
            // A short jump reaches 127 bytes, which covers one load and one store even when both
            // use absolute addresses.
            a.short_().j(negateCond(host_condition(inst.condition())), skip);
        }
        load_int(a, rax, src, size);
        store_int(a, p0, rax, size);
        bind_skip(a, skip);
        return;
    }

    case OP_SEXT:
    {
        operand_size const from = inst.param(2).size();
        parameter const &src = inst.param(1);
        // straight between host registers where they are
        Gp const target = (p0.is_int_register() && p0.ireg() < DIRECT_IREGS) ? int_register_map[p0.ireg()] : rax;
        if (from == SIZE_QWORD)
            load_int(a, target, src, 8);
        else
        {
            // A byte or word source in memory is read as four bytes; the extension then uses the
            // low part, which comes first in little-endian memory.
            Gp source = rcx;
            if (src.is_int_register() && src.ireg() < DIRECT_IREGS)
                source = int_register_map[src.ireg()];
            else
                load_int(a, rcx, src, 4);
            switch (from)
            {
            case SIZE_BYTE:
                a.movsx(sized(target, size), source.r8());
                break;
            case SIZE_WORD:
                a.movsx(sized(target, size), source.r16());
                break;
            default:
                if (size == 8)
                    a.movsxd(target.r64(), source.r32());
                else
                    a.mov(target.r32(), source.r32());
                break;
            }
        }
        if (target.id() == rax.id())
            store_int(a, p0, rax, size);
        // The sign-extending moves set no flags, so S and Z come from a test of the result, which
        // also clears C and V.
        if (inst.flags())
            a.test(sized(target, size), sized(target, size));
        return;
    }

    case OP_ROLAND:
    {
        // Rotates, then masks: 0x12345678 rotated left by 8 is 0x34567812, and the mask 0xFF
        // leaves 0x12. The flags are those of the AND, which is why it comes last before the
        // store.
        load_int(a, rax, inst.param(1), size);
        if (inst.param(2).is_immediate())
            a.rol(sized(rax, size), Imm(u32(inst.param(2).immediate()) & (size * 8 - 1)));
        else
        {
            load_int(a, rcx, inst.param(2), size);
            a.rol(sized(rax, size), cl);
        }
        a.emit(Inst::kIdAnd, sized(rax, size), alu_source(a, inst.param(3), rdx, size));
        store_int(a, p0, rax, size);
        return;
    }

    case OP_ROLINS:
        if (inst.param(2).is_immediate() && inst.param(3).is_immediate() &&
            (size == 4 || (fits_s32(s64(inst.param(3).immediate())) && fits_s32(s64(~inst.param(3).immediate())))))
        {
            // a known rotation and mask: immediates, the mask's complement for the destination
            u64 const mask = inst.param(3).immediate();
            u32 const shift = u32(inst.param(2).immediate()) & (size * 8 - 1);
            // Computes (rotated & mask) | (old & ~mask). Source 0x12 with shift 8 and mask 0xFF00,
            // inserted into 0xAAAAAAAA, gives 0xAAAA12AA. The old destination is read before the
            // store, and the final OR sets the flags.
            load_int(a, rax, inst.param(1), size);
            if (shift)
                a.rol(sized(rax, size), Imm(shift));
            a.emit(Inst::kIdAnd, sized(rax, size), alu_source(a, parameter(mask), rdx, size));
            load_int(a, r11, p0, size);
            a.emit(Inst::kIdAnd, sized(r11, size), alu_source(a, parameter(~mask), rdx, size));
            a.or_(sized(rax, size), sized(r11, size));
            store_int(a, p0, rax, size);
            return;
        }
        // rotate first: the destination may also be a source
        load_int(a, rax, inst.param(1), size);
        load_int(a, rcx, inst.param(2), size);
        load_int(a, rdx, inst.param(3), size);
        load_int(a, r11, p0, size);
        a.rol(sized(rax, size), cl);
        a.and_(sized(rax, size), sized(rdx, size));
        a.not_(sized(rdx, size));
        a.and_(sized(r11, size), sized(rdx, size));
        a.or_(sized(rax, size), sized(r11, size));
        store_int(a, p0, rax, size);
        return;

    case OP_ADD:
    case OP_ADDC:
    case OP_SUB:
    case OP_SUBB:
    case OP_CMP:
    case OP_AND:
    case OP_TEST:
    case OP_OR:
    case OP_XOR:
        op_alu(a, inst);
        return;

    case OP_MULU:
    case OP_MULS:
        op_mul(a, inst);
        return;
    case OP_DIVU:
    case OP_DIVS:
        op_div(a, inst);
        return;

    case OP_LZCNT:
        load_int(a, rcx, inst.param(1), size);
        // BSR sets ZF for a zero source, and the CMOV then takes -1 as the bit index. The count is
        // size * 8 - 1 minus the index: 0x00010000 has index 16 and gives 31 - 16 = 15, while zero
        // gives 31 + 1 = 32. The ADD sets Z and S from the count.
        a.mov(rdx, Imm(-1));
        a.bsr(sized(rax, size), sized(rcx, size));
        a.cmovz(sized(rax, size), sized(rdx, size));
        a.neg(sized(rax, size));
        a.add(sized(rax, size), Imm(size * 8 - 1));
        store_int(a, p0, rax, size);
        return;

    case OP_TZCNT:
        load_int(a, rcx, inst.param(1), size);
        // The operand width is the answer for a zero source, chosen by the ZF that BSF sets. A
        // source of 8 gives 3.
        a.mov(edx, Imm(size * 8));
        a.bsf(sized(rax, size), sized(rcx, size));
        a.cmovz(sized(rax, size), sized(rdx, size));
        store_int(a, p0, rax, size);
        if (inst.flags())
        {
            // Z for a zero source, S clear
            a.mov(edx, eax);
            // The XOR with the width is zero exactly when the count is the width, that is for a
            // zero source. A count of 3 gives 35, and Z stays clear.
            a.xor_(edx, Imm(size * 8));
        }
        return;

    case OP_BSWAP:
        load_int(a, rax, inst.param(1), size);
        a.bswap(sized(rax, size));
        store_int(a, p0, rax, size);
        if (inst.flags())
            a.test(sized(rax, size), sized(rax, size));
        return;

    case OP_SHL:
    case OP_SHR:
    case OP_SAR:
    case OP_ROL:
    case OP_ROLC:
    case OP_ROR:
    case OP_RORC:
        op_shift(a, inst);
        return;

    default:
        op_float(a, inst);
        return;
    }
}

//-------------------------------------------------
//  integer emitters
//-------------------------------------------------

// A source operand as it can stand in an ALU instruction: a host register, an immediate that
// fits 32 bits, a near memory operand, or else the value loaded into the scratch register.
Operand drcbe_x64::alu_source(Assembler &a, parameter const &p, Gp scratch, u32 size) const
{
    // Whatever is emitted here is a move, so the flags survive until the instruction that uses the
    // operand, as ADC and SBB need.
    if (p.is_int_register() && p.ireg() < DIRECT_IREGS)
        return sized(int_register_map[p.ireg()], size);
    if (p.is_immediate())
    {
        u64 const value = (size == 8) ? p.immediate() : u32(p.immediate());
        // An 8-byte instruction sign-extends its 32-bit immediate, so 0xFFFFFFFF does not fit and
        // goes through the scratch register. In a 4-byte instruction each 32-bit value fits.
        if (size == 8 && fits_s32(s64(value)))
            return Imm(s64(value));
        if (size == 4)
            return Imm(s32(u32(value)));
    }
    else if (p.is_int_register() || p.is_memory())
    {
        void const *const ptr = p.is_memory() ? p.memory() : &m_state.r[p.ireg() % REG_COUNT];
        s64 const delta = s64(reinterpret_cast<uintptr_t>(ptr)) - s64(reinterpret_cast<uintptr_t>(m_rbpvalue));
        if (fits_s32(delta))
            return x86::ptr(rbp, s32(delta), size);
    }
    load_int(a, scratch, p, size);
    return sized(scratch, size);
}

void drcbe_x64::op_alu(Assembler &a, instruction const &inst)
{
    // Tries the forms from cheap to general: LEA or MOVZX without flags, an operation on memory in
    // place, one in the destination's host register, and at last one through RAX. Comparisons have
    // no destination, so their sources start at operand 0.
    u32 const size = inst.size();
    bool const compare = inst.opcode() == OP_CMP || inst.opcode() == OP_TEST;
    int const first = compare ? 0 : 1;
    parameter const &dst = inst.param(0);
    parameter const &src1 = inst.param(first);
    parameter const &src2 = inst.param(first + 1);
    InstId id = Inst::kIdNone;
    switch (inst.opcode())
    {
    case OP_ADD:
        id = Inst::kIdAdd;
        break;
    case OP_ADDC:
        id = Inst::kIdAdc;
        break;
    case OP_SUB:
        id = Inst::kIdSub;
        break;
    case OP_CMP:
        id = Inst::kIdCmp;
        break;
    case OP_SUBB:
        id = Inst::kIdSbb;
        break;
    case OP_AND:
        id = Inst::kIdAnd;
        break;
    case OP_TEST:
        id = Inst::kIdTest;
        break;
    case OP_OR:
        id = Inst::kIdOr;
        break;
    default:
        id = Inst::kIdXor;
        break;
    }
    bool const host_dst = !compare && dst.is_int_register() && dst.ireg() < DIRECT_IREGS;
    bool const host_src1 = src1.is_int_register() && src1.ireg() < DIRECT_IREGS;
    // LEA and MOVZX set no flags, so these forms are open only to instructions that ask for none.
    if (host_dst && host_src1 && !(src1 == dst) && inst.flags() == 0)
    {
        Gp const d = sized(int_register_map[dst.ireg()], size);
        Gp const s1 = int_register_map[src1.ireg()];
        if (id == Inst::kIdAdd && src2.is_immediate() &&
            fits_s32((size == 8) ? s64(src2.immediate()) : s64(s32(u32(src2.immediate())))))
        {
            // LEA without flags; 32-bit addressing gives the 4-byte sum
            s32 const disp = (size == 8) ? s32(s64(src2.immediate())) : s32(u32(src2.immediate()));
            a.lea(d, x86::ptr(sized(s1, size), disp));
            return;
        }
        if (id == Inst::kIdAdd && src2.is_int_register() && src2.ireg() < DIRECT_IREGS)
        {
            a.lea(d, x86::ptr(sized(s1, size), sized(int_register_map[src2.ireg()], size)));
            return;
        }
        // Writing the 32-bit register clears the upper half, so the result is right for 8-byte
        // operands too.
        if (id == Inst::kIdAnd && (src2.is_immediate_value(0xFF) || src2.is_immediate_value(0xFFFF)))
        {
            // MOVZX for the low byte or word
            if (src2.is_immediate_value(0xFF))
                a.movzx(d.r32(), s1.r8());
            else
                a.movzx(d.r32(), s1.r16());
            return;
        }
    }
    if (!compare && !host_dst && src1 == dst && (dst.is_memory() || dst.is_int_register()))
    {
        // read-modify-write on the operand in memory, the same flags as in a register
        Operand right = alu_source(a, src2, rcx, size);
        // An x86 instruction takes one memory operand at most, so the right side moves to RCX. R11
        // stays free for the destination's address.
        if (right.isMem())
        {
            a.mov(sized(rcx, size), right.as<Mem>());
            right = sized(rcx, size);
        }
        a.emit(id, param_mem(a, dst, r11, size), right);
        return;
    }
    // When the destination is also the second source but not the first, as in I1 = I2 - I1,
    // loading the first source would destroy the second. That case goes through RAX below.
    if (host_dst && !(src2 == dst && !(src1 == dst)))
    {
        // straight into the destination's host register
        Gp const d = sized(int_register_map[dst.ireg()], size);
        Operand const right = alu_source(a, src2, rcx, size);
        if (!(src1 == dst))
            load_int(a, d, src1, size);
        a.emit(id, d, right);
        return;
    }
    Operand left;
    if (compare && src1.is_int_register() && src1.ireg() < DIRECT_IREGS)
        left = sized(int_register_map[src1.ireg()], size);
    else if (compare && src1.is_memory() && src2.is_immediate() && alu_source(a, src2, rcx, size).isImm())
    {
        // memory against an immediate, in place
        a.emit(id, param_mem(a, src1, r11, size), alu_source(a, src2, rcx, size));
        return;
    }
    else
    {
        load_int(a, rax, src1, size);
        left = sized(rax, size);
    }
    Operand right = alu_source(a, src2, rcx, size);
    // Swapping does no harm, since TEST is an AND that keeps just the flags.
    if (right.isMem() && id == Inst::kIdTest)
        std::swap(left, right); // test takes its memory operand first
    a.emit(id, left, right);
    if (!compare)
        store_int(a, dst, rax, size);
}

void drcbe_x64::op_shift(Assembler &a, instruction const &inst)
{
    u32 const size = inst.size();
    Gp const r = sized(rax, size);
    parameter const &count = inst.param(2);
    InstId id = Inst::kIdNone;
    switch (inst.opcode())
    {
    case OP_SHL:
        id = Inst::kIdShl;
        break;
    case OP_SHR:
        id = Inst::kIdShr;
        break;
    case OP_SAR:
        id = Inst::kIdSar;
        break;
    case OP_ROL:
        id = Inst::kIdRol;
        break;
    case OP_ROLC:
        id = Inst::kIdRcl;
        break;
    case OP_ROR:
        id = Inst::kIdRor;
        break;
    default:
        id = Inst::kIdRcr;
        break;
    }
    // x86 rotates do not write SF or ZF, so a rotate that has to deliver S or Z cannot take the
    // short paths and ends in the flag code at the bottom.
    bool const rotate = id == Inst::kIdRol || id == Inst::kIdRor || id == Inst::kIdRcl || id == Inst::kIdRcr;
    parameter const &dst = inst.param(0);
    if (dst == inst.param(1) && (dst.is_int_register() || dst.is_memory()) &&
        !(rotate && (inst.flags() & (FLAG_S | FLAG_Z))))
    {
        // in place, in the host register or in memory
        Operand target;
        bool const in_register = dst.is_int_register() && dst.ireg() < DIRECT_IREGS;
        if (in_register)
            target = sized(int_register_map[dst.ireg()], size);
        else
            target = param_mem(a, dst, r11, size);
        // a shift by 0 leaves a register whole: its upper half is cleared first, as the
        // 4-byte result clears it
        if (in_register && size == 4 && !(count.is_immediate() && (u32(count.immediate()) & 31) != 0))
            a.mov(target.as<Gp>(), target.as<Gp>());
        if (count.is_immediate())
        {
            // The count wraps at the operand size, as the processor does with CL: a 4-byte shift
            // by 33 shifts by 1.
            u32 const n = u32(count.immediate()) & (size * 8 - 1);
            if (n == 0 && inst.flags() == 0 && id != Inst::kIdRcl && id != Inst::kIdRcr)
                return;
            a.emit(id, target, Imm(n));
        }
        else
        {
            // A variable count has to be in CL. It is copied before the shift, so the destination
            // itself may be the count.
            load_int(a, rcx, count, size);
            a.emit(id, target, cl);
        }
        return;
    }
    // Limited to constant counts, because loading the first operand would overwrite a count held
    // in the destination register.
    if (dst.is_int_register() && dst.ireg() < DIRECT_IREGS && !(rotate && (inst.flags() & (FLAG_S | FLAG_Z))) &&
        count.is_immediate())
    {
        // by a constant, into the destination's host register
        Gp const d = sized(int_register_map[dst.ireg()], size);
        load_int(a, d, inst.param(1), size);
        u32 const n = u32(count.immediate()) & (size * 8 - 1);
        if (n != 0 || id == Inst::kIdRcl || id == Inst::kIdRcr || inst.flags() != 0)
            a.emit(id, d, Imm(n));
        return;
    }
    load_int(a, rax, inst.param(1), size);
    if (count.is_immediate())
    {
        u32 const n = u32(count.immediate()) & (size * 8 - 1);
        if (n != 0 || id == Inst::kIdRcl || id == Inst::kIdRcr)
            a.emit(id, r, Imm(n));
        else if (n == 0 && inst.flags() == 0)
        {
            store_int(a, inst.param(0), rax, size);
            return;
        }
        else
            a.emit(id, r, Imm(0));
    }
    else
    {
        // The value waits in RAX while RCX takes the count, so neither load disturbs the other,
        // whichever registers the operands share.
        load_int(a, rcx, count, size);
        a.emit(id, r, cl);
    }
    store_int(a, inst.param(0), rax, size);
    if (rotate && (inst.flags() & (FLAG_S | FLAG_Z)))
    {
        // a rotate sets C alone: S and Z of the result join it
        a.setc(dl);
        a.test(r, r);
        a.sets(cl);
        a.setz(r11b);
        set_flags_from_bytes(a, rdx, false, r11, rcx);
    }
}

void drcbe_x64::op_mul(Assembler &a, instruction const &inst)
{
    u32 const size = inst.size();
    bool const is_signed = inst.opcode() == OP_MULS;
    parameter const &lo = inst.param(0);
    parameter const &hi = inst.param(1);
    if (lo == hi && !inst.flags())
    {
        // the low half only, the same signed or not: formed in its own host register unless
        // that holds the second factor
        parameter const &factor = inst.param(3);
        // The product register is filled with the first factor before the second is read, so it
        // must not be the second factor's register.
        bool const in_place = lo.is_int_register() && lo.ireg() < DIRECT_IREGS &&
                              !(factor.is_int_register() && factor.ireg() == lo.ireg());
        Gp const product = in_place ? int_register_map[lo.ireg()] : rax;
        Operand const left = alu_source(a, inst.param(2), rcx, size);
        // IMUL has a form with a separate destination and a 32-bit immediate, which saves the
        // copy. An immediate first factor still has to be loaded.
        if (factor.is_immediate() &&
            fits_s32((size == 8) ? s64(factor.immediate()) : s64(s32(u32(factor.immediate())))))
        {
            Imm const imm((size == 8) ? s64(factor.immediate()) : s64(s32(u32(factor.immediate()))));
            if (left.isMem())
                a.imul(sized(product, size), left.as<Mem>(), imm);
            else if (left.isReg())
                a.imul(sized(product, size), left.as<Gp>(), imm);
            else
            {
                load_int(a, product, inst.param(2), size);
                a.imul(sized(product, size), sized(product, size), imm);
            }
        }
        else
        {
            if (left.isImm())
                load_int(a, product, inst.param(2), size);
            else if (left.isMem())
                a.mov(sized(product, size), left.as<Mem>());
            else if (left.as<Gp>().id() != product.id())
                a.mov(sized(product, size), left.as<Gp>());
            Operand const right = alu_source(a, factor, rdx, size);
            a.emit(Inst::kIdImul, sized(product, size), right);
        }
        if (!in_place)
            store_int(a, lo, rax, size);
        return;
    }
    // The one-operand forms multiply by RAX and leave the double-width product in RDX:RAX.
    load_int(a, rax, inst.param(2), size);
    load_int(a, rcx, inst.param(3), size);
    if (is_signed)
        a.imul(sized(rcx, size));
    else
        a.mul(sized(rcx, size));
    // The high half is stored first, so the low half wins when both results name the same place.
    // The moves leave RAX and RDX ready for the flag code.
    store_int(a, hi, rdx, size);
    store_int(a, lo, rax, size);
    if (!inst.flags())
        return;
    // V: the product does not fit its low half. V, Z and S go to CL, DL and AL, then one flag
    // word: V << 1 | Z << 2 | S << 3.
    if (size == 4)
    {
        // The two halves are joined in R11. Unsigned, 0xFFFFFFFF * 2 is 0x1FFFFFFFE: its upper
        // half is 1, so V is set. Signed, the product fits if its low half, sign-extended, equals
        // the whole: for -1 * 1 both are all ones and V is clear.
        a.mov(r11d, eax);
        a.shl(rdx, 32);
        a.or_(r11, rdx); // the whole product
        if (is_signed)
        {
            a.movsxd(rcx, eax);
            a.cmp(rcx, r11);
        }
        else
        {
            a.mov(rcx, r11);
            a.shr(rcx, 32);
        }
        a.setnz(cl);
        // When only the low half is kept, Z and S describe that half rather than the whole
        // product.
        if (lo == hi)
            a.test(eax, eax);
        else
            a.test(r11, r11);
        a.setz(dl);
        a.sets(al);
    }
    else
    {
        if (is_signed)
        {
            // Repeats the low half's sign bit across a register; the product fits in 64 bits if
            // the high half is the same.
            a.mov(rcx, rax);
            a.sar(rcx, 63);
            a.cmp(rcx, rdx);
        }
        else
            a.test(rdx, rdx);
        a.setnz(cl);
        if (lo == hi)
        {
            a.test(rax, rax);
            a.setz(dl);
            a.sets(al);
        }
        else
        {
            // Z of all 128 bits, S of the high half
            a.mov(r11, rax);
            a.or_(r11, rdx);
            // Z waits in R11B because DL is part of RDX, which is still to be tested. It moves to
            // DL last, and MOV keeps that order free of side effects.
            a.setz(r11b);
            a.test(rdx, rdx);
            a.sets(al);
            a.mov(dl, r11b);
        }
    }
    set_flags_from_bytes(a, rcx, true, rdx, rax);
}

void drcbe_x64::op_div(Assembler &a, instruction const &inst)
{
    u32 const size = inst.size();
    bool const is_signed = inst.opcode() == OP_DIVS;
    Gp const ra = sized(rax, size), rc = sized(rcx, size);
    Label const zero = a.newLabel(), done = a.newLabel(), minus1 = a.newLabel();
    // Both operands are in RAX and RCX before any result is written, so results may share
    // registers with sources.
    load_int(a, rax, inst.param(2), size);
    load_int(a, rcx, inst.param(3), size);
    // The zero test below looks at all 64 bits of RCX, so the upper half has to be clear for a
    // 4-byte divisor.
    if (size == 4)
        a.mov(ecx, ecx);
    a.jecxz(rcx, zero);
    if (is_signed)
    {
        // The most negative dividend divided by -1 does not fit the quotient, and IDIV would
        // fault: 0x80000000 / -1 is 2^31. The divisor -1 is therefore handled by negation.
        a.cmp(rc, Imm(-1));
        a.je(minus1);
        // IDIV takes a double-width dividend, so the sign is spread through RDX; the unsigned form
        // below clears RDX instead.
        if (size == 4)
            a.cdq();
        else
            a.cqo();
        a.idiv(rc);
    }
    else
    {
        a.xor_(edx, edx);
        a.div(rc);
    }
    // The remainder goes first, so that the quotient wins when both results name one place.
    store_int(a, inst.param(1), rdx, size);
    store_int(a, inst.param(0), rax, size);
    if (inst.flags())
        a.test(ra, ra);
    a.jmp(done);
    // the short guard's target stays near
    a.bind(zero);
    if (inst.flags())
    {
        // Sets V without touching the results, which keep their old values on a division by zero.
        // 0xA0000000 doubled is 0x140000000: the sum carries out and changes sign, so C and V are
        // set, Z and S clear.
        a.mov(eax, Imm(0xA0000000));
        a.add(eax, eax);
    }
    if (is_signed)
    {
        a.jmp(done);
        // quotient -dividend, remainder 0, V exactly for the most negative dividend
        a.bind(minus1);
        a.neg(ra);
        // Zeroed with MOV, because XOR would clear the overflow that NEG has just set. The stores
        // keep it too.
        a.mov(edx, Imm(0));
        store_int(a, inst.param(1), rdx, size);
        store_int(a, inst.param(0), rax, size);
    }
    a.bind(done);
}

//-------------------------------------------------
//  memory
//-------------------------------------------------

void drcbe_x64::op_memory(Assembler &a, instruction const &inst)
{
    // Address and value travel by moves alone, so the host flags pass through loads and stores
    // unchanged. RDX takes the base, RCX the index and RAX the value.
    u32 const size = inst.size();
    bool const store = inst.opcode() == OP_STORE || inst.opcode() == OP_FSTORE;
    bool const is_float = inst.opcode() == OP_FLOAD || inst.opcode() == OP_FSTORE;
    parameter const &basep = store ? inst.param(0) : inst.param(1);
    parameter const &index = store ? inst.param(1) : inst.param(2);
    parameter const &value = store ? inst.param(2) : inst.param(0);
    operand_size item = is_float ? operand_size((size == 8) ? SIZE_QWORD : SIZE_DWORD) : inst.param(3).size();
    // The scale is bits 4 and 5 of the operand, above the item size: 0x22 is a 4-byte item with
    // the index times 4. Float accesses have no such operand and scale by their own size.
    u32 const scale = is_float ? ((size == 8) ? 3 : 2) : u32((inst.param(3).value() >> 4) & 3);
    u32 const bytes = 1U << (item & 3);

    u64 const base = basep.value();
    Mem m;
    if (index.is_immediate())
    {
        // folded into the address
        s64 const offset =
            is_float ? s64(u64(u32(index.immediate())) << scale) : s64(u64(s64(s32(u32(index.immediate())))) << scale);
        a.mov(rdx, Imm(base + u64(offset)));
        m = x86::ptr(rdx, 0, bytes);
    }
    else
    {
        a.mov(rdx, Imm(base));
        bool const direct = !is_float && index.is_int_register() && index.ireg() < DIRECT_IREGS;
        // A register known to be below 2^31 is its own sign extension and serves as the index
        // directly. With index_small() set on the scale operand, a clear upper half is accepted as
        // well.
        u32 const whole = inst.param(3).index_small() ? m_index.clear | m_index.top_clear : m_index.clear;
        if (direct && (whole & (1u << index.ireg())))
            m = x86::ptr(rdx, int_register_map[index.ireg()], scale, 0, bytes); // no sign to extend
        else
        {
            if (direct)
                a.movsxd(rcx, int_register_map[index.ireg()].r32());
            else
            {
                // The 4-byte load already clears the upper half, which is all an unsigned float
                // index needs.
                load_int(a, rcx, index, 4);
                if (!is_float)
                    a.movsxd(rcx, ecx);
            }
            m = x86::ptr(rdx, rcx, scale, 0, bytes);
        }
    }

    if (is_float)
    {
        if (store)
        {
            load_float_bits(a, rax, value, bytes);
            a.mov(m, sized(rax, bytes));
        }
        else
        {
            a.mov(sized(rax, bytes), m);
            store_float_bits(a, value, rax, bytes);
        }
        return;
    }
    bool const host_value = value.is_int_register() && value.ireg() < DIRECT_IREGS;
    if (store)
    {
        Gp const v = host_value ? int_register_map[value.ireg()] : rax;
        if (!host_value)
            load_int(a, rax, value, size);
        switch (item & 3)
        {
        case SIZE_BYTE:
            a.mov(m, v.r8());
            break;
        case SIZE_WORD:
            a.mov(m, v.r16());
            break;
        case SIZE_DWORD:
            a.mov(m, v.r32());
            break;
        default:
            a.mov(m, v.r64());
            break;
        }
        return;
    }
    bool const is_signed = inst.opcode() == OP_LOADS;
    Gp const d = host_value ? int_register_map[value.ireg()] : rax;
    switch (item & 3)
    {
    case SIZE_BYTE:
    case SIZE_WORD:
        if (is_signed)
            a.movsx(sized(d, size), m);
        else
            a.movzx(d.r32(), m);
        break;
    case SIZE_DWORD:
        if (is_signed && size == 8)
            a.movsxd(d.r64(), m);
        else
            a.mov(d.r32(), m);
        break;
    default:
        a.mov(d.r64(), m);
        break;
    }
    if (!host_value)
        store_int(a, value, rax, size);
}

void drcbe_x64::op_space(Assembler &a, instruction const &inst)
{
    // Calls the space's accessor with the space in RDI, the address in ESI, then the data or mask
    // in RDX and a write's mask in RCX. The calls and the pushes around them destroy the host
    // flags.
    u32 const size = inst.size();
    opcode_t const op = inst.opcode();
    bool const masked = op == OP_READM || op == OP_WRITEM;
    bool const read = op == OP_READ || op == OP_READM || op == OP_FREAD;
    parameter const &spacesize = inst.param(masked ? 3 : 2);
    operand_size const item =
        (op == OP_FREAD || op == OP_FWRITE) ? operand_size((size == 8) ? SIZE_QWORD : SIZE_DWORD) : spacesize.size();
    // Refused while generating, as there are no masked byte accessors to choose from.
    if (masked && item == SIZE_BYTE)
        throw emu_fatalerror(read ? "drcbe_x64::op_readm: byte access has no masked form"
                                  : "drcbe_x64::op_writem: byte access has no masked form");
    data_accessors const &acc = accessors_of(spacesize);
    address_space *const space = m_space[u32(spacesize.value() >> 4)];
    void const *target = nullptr;
    switch (item & 3)
    {
    case SIZE_BYTE:
        target = read ? (void const *)acc.read_byte : (void const *)acc.write_byte;
        break;
    case SIZE_WORD:
        target = read ? (masked ? (void const *)acc.read_word_masked : (void const *)acc.read_word)
                      : (masked ? (void const *)acc.write_word_masked : (void const *)acc.write_word);
        break;
    case SIZE_DWORD:
        target = read ? (masked ? (void const *)acc.read_dword_masked : (void const *)acc.read_dword)
                      : (masked ? (void const *)acc.write_dword_masked : (void const *)acc.write_dword);
        break;
    default:
        target = read ? (masked ? (void const *)acc.read_qword_masked : (void const *)acc.read_qword)
                      : (masked ? (void const *)acc.write_qword_masked : (void const *)acc.write_qword);
        break;
    }
    u32 const valuesize = (item == SIZE_QWORD) ? 8 : 4;
    // the operands are read before RSI and RDI (I5, I6) take the arguments
    push_caller_saved(a);
    if (read)
    {
        // The address waits in RAX rather than going to ESI at once, since RSI is I5 and a later
        // operand may still read it. The pushes have moved only the stack pointer, so the direct
        // registers can be read here.
        load_int(a, eax, inst.param(1), 4);
        if (masked)
            load_int(a, rdx, inst.param(2), valuesize);
    }
    else
    {
        load_int(a, eax, inst.param(0), 4);
        if (op == OP_FWRITE)
            load_float_bits(a, rdx, inst.param(1), valuesize);
        else
            load_int(a, rdx, inst.param(1), valuesize);
        if (masked)
            load_int(a, rcx, inst.param(2), valuesize);
    }
    a.mov(esi, eax);
    a.mov(rdi, Imm(u64(reinterpret_cast<uintptr_t>(space))));
    call_host(a, target);
    pop_caller_saved(a);
    if (!read)
        return;
    // The ABI does not define the upper bits of a narrow return value, so they are cleared before
    // the value becomes a register's contents. RAX came through the pops untouched.
    switch (item & 3)
    {
    case SIZE_BYTE:
        a.movzx(eax, al);
        break;
    case SIZE_WORD:
        a.movzx(eax, ax);
        break;
    case SIZE_DWORD:
        a.mov(eax, eax);
        break;
    default:
        break;
    }
    if (op == OP_FREAD)
        store_float_bits(a, inst.param(0), rax, valuesize);
    else
        store_int(a, inst.param(0), rax, size);
}

//-------------------------------------------------
//  state
//-------------------------------------------------

void drcbe_x64::op_state(Assembler &a, instruction const &inst)
{
    parameter const &p0 = inst.param(0);
    switch (inst.opcode())
    {
    case OP_SETFMOD:
        load_int(a, eax, p0, 4);
        // The mode is kept as given for GETFMOD and SAVE; only its low two bits choose the MXCSR
        // value.
        a.mov(near_mem(&m_state.fmod, 1), al);
        a.and_(eax, 3);
        a.ldmxcsr(x86::dword_ptr(rbp, rax, 2, offset_from_rbp(m_near->mxcsr_table)));
        return;
    case OP_GETFMOD:
        a.movzx(eax, near_mem(&m_state.fmod, 1));
        store_int(a, p0, rax, 4);
        return;
    case OP_GETEXP:
        a.mov(eax, near_mem(&m_state.exp, 4));
        store_int(a, p0, rax, 4);
        return;
    case OP_GETFLGS:
    {
        read_host_flags(a);
        u32 const mask = u32(inst.param(1).value()) & FLAGS_ALL;
        // Reading a row of the table filters the flags without an AND, so the host flags still
        // hold after GETFLGS. The full mask needs no filter.
        if (mask != FLAGS_ALL)
            a.movzx(eax, x86::byte_ptr(rbp, rax, 0, offset_from_rbp(&m_near->flag_mask[mask][0])));
        store_int(a, p0, rax, 4);
        return;
    }
    case OP_SAVE:
    {
        // Flags go first, because this uses RCX. AL must then keep them until the last store, so
        // the copies below pass through RCX with RDX as the base.
        read_host_flags(a);
        Mem const dst = param_mem(a, p0, rdx, 8);
        a.lea(rdx, dst);
        for (int n = 0; n < REG_COUNT; ++n)
        {
            if (n < DIRECT_IREGS)
                a.mov(x86::qword_ptr(rdx, 8 * n), int_register_map[n]);
            else
            {
                a.mov(rcx, near_mem(&m_state.r[n], 8));
                // Registers that do not live in the host are copied from the machine state, so the
                // saved record has the same layout whatever the number of direct ones.
                a.mov(x86::qword_ptr(rdx, 8 * n), rcx);
            }
        }
        for (int n = 0; n < REG_COUNT; ++n)
        {
            if (n < DIRECT_FREGS)
                a.movsd(x86::qword_ptr(rdx, 80 + 8 * n), float_register_map[n]);
            else
            {
                a.mov(rcx, near_mem(&m_state.f[n], 8));
                a.mov(x86::qword_ptr(rdx, 80 + 8 * n), rcx);
            }
        }
        a.mov(ecx, near_mem(&m_state.exp, 4));
        a.mov(x86::dword_ptr(rdx, STATE_EXP), ecx);
        a.mov(cl, near_mem(&m_state.fmod, 1));
        a.mov(x86::byte_ptr(rdx, STATE_FMOD), cl);
        a.mov(x86::byte_ptr(rdx, STATE_FLAGS), al);
        return;
    }
    default:
    {
        Mem const src = param_mem(a, p0, rdx, 8);
        a.lea(rdx, src);
        for (int n = 0; n < REG_COUNT; ++n)
        {
            if (n < DIRECT_IREGS)
                a.mov(int_register_map[n], x86::qword_ptr(rdx, 8 * n));
            else
            {
                // RCX carries the copies, because RDX is the base of the record until the flags
                // have been read from it.
                a.mov(rcx, x86::qword_ptr(rdx, 8 * n));
                a.mov(near_mem(&m_state.r[n], 8), rcx);
            }
        }
        for (int n = 0; n < REG_COUNT; ++n)
        {
            if (n < DIRECT_FREGS)
                a.movsd(float_register_map[n], x86::qword_ptr(rdx, 80 + 8 * n));
            else
            {
                a.mov(rcx, x86::qword_ptr(rdx, 80 + 8 * n));
                a.mov(near_mem(&m_state.f[n], 8), rcx);
            }
        }
        a.mov(ecx, x86::dword_ptr(rdx, STATE_EXP));
        a.mov(near_mem(&m_state.exp, 4), ecx);
        a.mov(cl, x86::byte_ptr(rdx, STATE_FMOD));
        a.mov(near_mem(&m_state.fmod, 1), cl);
        // the flags last
        a.movzx(eax, x86::byte_ptr(rdx, STATE_FLAGS));
        // Keeps the index within the 32 entries of flag_encode, whatever byte the record holds.
        // This comes after the last copy because it uses RAX and R11 and leaves the result in the
        // host flags.
        a.and_(eax, 31);
        set_flags_from(a, rax);
        return;
    }
    }
}

//-------------------------------------------------
//  floating point
//-------------------------------------------------

void drcbe_x64::op_float(Assembler &a, instruction const &inst)
{
    u32 const size = inst.size();
    bool const dbl = size == 8;
    parameter const &p0 = inst.param(0);
    auto src = [&](parameter const &p, Gp scratch, u32 bytes) { return float_operand(a, p, scratch, bytes); };
    auto load = [&](Xmm x, parameter const &p)
    {
        // MOVAPS copies the whole register, which avoids waiting on the old contents of the
        // target; the scalar loads from memory clear the rest.
        if (is_direct_freg(p))
            a.movaps(x, float_register_map[p.freg()]);
        else if (dbl)
            a.movsd(x, param_mem(a, p, rdx, 8));
        else
            a.movss(x, param_mem(a, p, rdx, 4));
    };
    // (into an XMM register the value's bits alone: the rest stays, as in memory)
    auto store = [&](parameter const &p, Xmm x)
    {
        Operand const d = src(p, r11, size);
        a.emit(dbl ? Inst::kIdMovsd : Inst::kIdMovss, d, x);
    };
    // the value's bits as they are, through a general register or an XMM one
    auto copy = [&](parameter const &dst, parameter const &from)
    {
        if (!is_direct_freg(dst) && !is_direct_freg(from))
        {
            // Two places in memory go through RAX, so no float conversion can alter the bits and a
            // held XMM result is not involved.
            a.mov(sized(rax, size), param_mem(a, from, rdx, size));
            a.mov(param_mem(a, dst, r11, size), sized(rax, size));
        }
        else if (is_direct_freg(dst) && !is_direct_freg(from))
        {
            load(xmm0, from);
            store(dst, xmm0);
        }
        else
            store(dst, float_register_map[from.freg()]);
    };
    switch (inst.opcode())
    {
    case OP_FMOV:
    {
        Label const skip = skip_unless(a, inst);
        copy(p0, inst.param(1));
        bind_skip(a, skip);
        return;
    }
    case OP_FTOINT:
    {
        u32 const isize = (inst.param(2).size() == SIZE_QWORD) ? 8 : 4;
        float_rounding_mode const mode = inst.param(3).rounding();
        Operand const from = src(inst.param(1), rdx, size);
        Gp const r = sized(rax, isize);
        // Truncation has its own instruction that ignores MXCSR, and the default mode uses MXCSR
        // as it stands. Other modes switch it for one conversion and restore it. A NaN or a value
        // out of range gives the processor's fixed result, the most negative integer.
        if (mode == ROUND_TRUNC)
            a.emit(dbl ? Inst::kIdCvttsd2si : Inst::kIdCvttss2si, r, from);
        else
        {
            if (mode != ROUND_DEFAULT)
            {
                a.stmxcsr(near_mem(&m_near->scratch_mxcsr, 4));
                a.ldmxcsr(near_mem(&m_near->mxcsr_table[mode & 3], 4));
            }
            a.emit(dbl ? Inst::kIdCvtsd2si : Inst::kIdCvtss2si, r, from);
            if (mode != ROUND_DEFAULT)
                a.ldmxcsr(near_mem(&m_near->scratch_mxcsr, 4));
        }
        store_int(a, p0, rax, isize);
        return;
    }
    case OP_FFRINT:
    {
        u32 const isize = (inst.param(2).size() == SIZE_QWORD) ? 8 : 4;
        // The source is taken as a signed integer of its own width, which need not be the width of
        // the float result.
        load_int(a, rax, inst.param(1), isize);
        if (dbl)
            a.cvtsi2sd(xmm0, sized(rax, isize));
        else
            a.cvtsi2ss(xmm0, sized(rax, isize));
        store(p0, xmm0);
        return;
    }
    case OP_FFRFLT:
    {
        u32 const fsize = (inst.param(2).size() == SIZE_QWORD) ? 8 : 4;
        // Equal sizes copy the bits with no conversion; otherwise the source is read at its own
        // size, not at the instruction's.
        if (fsize == size)
            copy(p0, inst.param(1));
        else
        {
            a.emit(dbl ? Inst::kIdCvtss2sd : Inst::kIdCvtsd2ss, xmm0, src(inst.param(1), rdx, fsize));
            store(p0, xmm0);
        }
        return;
    }
    case OP_FRNDS:
        // Going to single and back drops the precision a single cannot hold, by the current
        // rounding mode, and leaves the result in double format.
        a.emit(Inst::kIdCvtsd2ss, xmm0, src(inst.param(1), rdx, 8));
        a.cvtss2sd(xmm0, xmm0);
        store(p0, xmm0);
        return;
    case OP_FADD:
    case OP_FSUB:
    case OP_FMUL:
    case OP_FDIV:
    {
        InstId id = Inst::kIdNone;
        switch (inst.opcode())
        {
        case OP_FADD:
            id = dbl ? Inst::kIdAddsd : Inst::kIdAddss;
            break;
        case OP_FSUB:
            id = dbl ? Inst::kIdSubsd : Inst::kIdSubss;
            break;
        case OP_FMUL:
            id = dbl ? Inst::kIdMulsd : Inst::kIdMulss;
            break;
        default:
            id = dbl ? Inst::kIdDivsd : Inst::kIdDivss;
            break;
        }
        // the operands keep their order: of two NaNs the host returns the first
        if (is_direct_freg(p0) && p0 == inst.param(1))
        {
            // in place (a scalar operation leaves the rest of the register)
            a.emit(id, float_register_map[p0.freg()], src(inst.param(2), rdx, size));
            m_fp_held = parameter();
            return;
        }
        // the first operand where a result left it, else loaded; the second where a result
        // left it, else straight from its register or memory
        bool const held = m_fp_held_size == size && m_fp_held.type() != parameter::PTYPE_NONE;
        Xmm dst = xmm0;
        if (held && m_fp_held == inst.param(1))
        {
            // The operation overwrites the held register, which is fine because its value is also
            // in memory and the new result takes its place in the record.
            dst = m_fp_held_reg;
            a.emit(id, dst, src(inst.param(2), rdx, size));
        }
        else if (held && m_fp_held == inst.param(2))
        {
            // The first operand is loaded into the other scratch register, so that the held second
            // one is still there for the operation.
            dst = m_fp_held_reg == xmm0 ? xmm1 : xmm0;
            load(dst, inst.param(1));
            a.emit(id, dst, m_fp_held_reg);
        }
        else
        {
            load(dst, inst.param(1));
            a.emit(id, dst, src(inst.param(2), rdx, size));
        }
        store(p0, dst);
        // a result in its own register is read there
        if (is_direct_freg(p0))
            m_fp_held = parameter();
        else
        {
            // After an addition into memory, a multiplication whose first operand is that same
            // place works on XMM0 without a reload. The store has been made all the same, so
            // dropping the record costs a load and nothing else.
            m_fp_held = p0;
            m_fp_held_reg = dst;
            m_fp_held_size = size;
        }
        return;
    }
    case OP_FCMP:
    {
        Xmm left = xmm0;
        if (is_direct_freg(p0))
            left = float_register_map[p0.freg()];
        else
            load(xmm0, p0);
        a.emit(dbl ? Inst::kIdComisd : Inst::kIdComiss, left, src(inst.param(1), rdx, size));
        if (inst.flags() & (FLAG_C | FLAG_Z))
        {
            // unordered is U alone
            Label const ordered = a.newLabel();
            // On unordered operands COMISD sets ZF, PF and CF together. The fix keeps PF alone, so
            // tests of C and Z come out false. It is emitted only if the instruction asks for C or
            // Z.
            a.jnp(ordered);
            a.mov(r11, near_mem(&m_near->flag_encode[FLAG_U], 8));
            load_host_flags(a, r11);
            a.bind(ordered);
        }
        return;
    }
    case OP_FNEG:
    case OP_FABS:
    {
        load(xmm0, inst.param(1));
        bool const neg = inst.opcode() == OP_FNEG;
        // A double negation uses words 12 to 15, a single absolute value words 0 to 3. XORPS and
        // ANDPS read 16 bytes and need them aligned to 16. Only the sign bit changes, so zeros and
        // NaNs are treated like any other value.
        Mem const mask = near_mem(&m_masks[(neg ? 8 : 0) + (dbl ? 4 : 0)], 16);
        if (neg)
            a.xorps(xmm0, mask);
        else
            a.andps(xmm0, mask);
        store(p0, xmm0);
        return;
    }
    case OP_FSQRT:
    case OP_FRSQRT:
        a.emit(dbl ? Inst::kIdSqrtsd : Inst::kIdSqrtss, xmm0, src(inst.param(1), rdx, size));
        // The reciprocal root is a full square root followed by a full division, with two
        // roundings; the processor's approximate instruction is not used.
        if (inst.opcode() == OP_FRSQRT)
        {
            if (dbl)
            {
                a.movsd(xmm1, near_mem(&m_near->double1, 8));
                a.divsd(xmm1, xmm0);
            }
            else
            {
                a.movss(xmm1, near_mem(&m_near->single1, 4));
                a.divss(xmm1, xmm0);
            }
            store(p0, xmm1);
        }
        else
            store(p0, xmm0);
        return;
    case OP_FRECIP:
        if (dbl)
            a.movsd(xmm1, near_mem(&m_near->double1, 8));
        else
            a.movss(xmm1, near_mem(&m_near->single1, 4));
        // The constant goes into XMM1 and the operand is read in place, so the source is not
        // changed unless it is the destination too.
        a.emit(dbl ? Inst::kIdDivsd : Inst::kIdDivss, xmm1, src(inst.param(1), rdx, size));
        store(p0, xmm1);
        return;
    case OP_FCOPYI:
    {
        // straight from a direct register
        parameter const &from = inst.param(1);
        Gp const bits = from.is_int_register() && from.ireg() < DIRECT_IREGS ? int_register_map[from.ireg()] : rax;
        // A value outside the host registers goes through RAX. A 4-byte copy into a direct float
        // register leaves that register's upper bits alone.
        if (bits.id() == rax.id())
            load_int(a, rax, from, size);
        store_float_bits(a, p0, bits, size);
        return;
    }
    case OP_ICOPYF:
    {
        // straight into a direct register
        Gp const bits = p0.is_int_register() && p0.ireg() < DIRECT_IREGS ? int_register_map[p0.ireg()] : rax;
        // A 4-byte copy into a direct integer register clears its upper half, as the other 4-byte
        // results do.
        load_float_bits(a, bits, inst.param(1), size);
        if (bits.id() == rax.id())
            store_int(a, p0, rax, size);
        return;
    }
    default:
        // emit_instruction sends each opcode it does not know here, so this is where an
        // unsupported one ends, while generating and not when the code runs.
        throw emu_fatalerror("drcbe_x64: unexpected opcode %d\n", int(inst.opcode()));
    }
}

} // namespace drc
