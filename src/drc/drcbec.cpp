/*
 * Runs UML code without native code: drcbe_c translates each block into a stream of records in the
 * code cache, and execute interprets that stream. A record is an 8-byte header followed by a fixed
 * number of 8-byte slots, which mostly hold pointers to operands in m_state, in host memory or
 * among the block's inline values. generate sizes the records, writes them and binds handles,
 * hashes and labels to their addresses; execute jumps from record to record through a table of
 * handler addresses, which its first run fills in. Both sides rely on the same slot counts and on
 * the same key for a form, so a new form needs changes in stream_opcode, operand_slots and the big
 * switch together. reset forgets the mappings and links that refer to earlier streams.
 */
#include "drcbec.h"

#include "drccache.h"

#include "emu/debug/debugcpu.h"
#include "emu/device.h"
#include "emu/memory/emumem.h"
#include "emu/machine.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

using namespace uml;

namespace
{

//-------------------------------------------------
//  stream layout
//-------------------------------------------------

// Stream opcodes beyond the UML ones.
constexpr u32 SOP_LOAD = 79;
// The load and store families take 16 opcodes apiece, base + 4 x item size + scale. A
// sign-extending word load with its index scaled by 4 is 95 + 4 x 1 + 2 = 101.
constexpr u32 SOP_LOADS = 95;
constexpr u32 SOP_STORE = 111;
// The four space access families and SEXT are base + item size, so READ of a dword is 127 + 2 =
// 129. Their bases stand 4 apart to leave room for the four sizes.
constexpr u32 SOP_READ = 127;
constexpr u32 SOP_READM = 131;
constexpr u32 SOP_WRITE = 135;
constexpr u32 SOP_WRITEM = 139;
constexpr u32 SOP_SEXT = 143;
// The base lies below SEXT's because the switch in execute has dword and qword results only: the
// first code in use is 137 + 5 x 2 + 0 = 147, just past SEXT's 143 to 146, and the last is 137 +
// 15 + 4 = 156.
constexpr u32 SOP_FTOINT = 137; // + 5 x size + rounding
// Also used with dword and qword only, which gives 157 and 158; FFRFLT below then takes 159 and
// 160, and the known HASHJMP follows at 161.
constexpr u32 SOP_FFRINT = 155; // + size
constexpr u32 SOP_FFRFLT = 157; // + size
// A HASHJMP to a known mode and PC: the code its entry holds (kept up to date as blocks take the
// entry over), the PC, the no-code handle.
constexpr u32 SOP_HASHJMP_KNOWN = 161;

// Operand slots of a stream opcode's records: one for each of its instruction's operands (inline
// values sit after the block's records), so that every record of a form has the same size.
constexpr u32 operand_slots(u32 op) noexcept
{
    // The tests run from the highest range down, since each one checks only a lower bound. Moving
    // one out of order would give a whole family the wrong record size.
    if (op >= SOP_LOAD)
    {
        if (op >= SOP_FFRINT + SIZE_DWORD) // and the known HASHJMP: code, PC, no-code handle
            return 3;
        // From 147 to 156: destination, source, size and rounding. The last two are already part
        // of the opcode, yet they keep their slots.
        if (op >= SOP_FTOINT + 5 * SIZE_DWORD)
            return 4;
        if (op >= SOP_SEXT)
            return 3;
        if (op >= SOP_WRITEM)
            return 4;
        if (op >= SOP_WRITE)
            return 3;
        if (op >= SOP_READM)
            return 4;
        if (op >= SOP_READ)
            return 3;
        // What is left is 79 to 126: destination, base, index and size-scale for loads; base,
        // index, source and size-scale for stores.
        return 4; // loads and stores
    }
    // Plain UML opcodes. Those that stream_opcode maps to a stream opcode are listed too, because
    // generate's sizing pass asks with the untranslated opcode. The two answers must agree, as
    // they do for READ: 3 here and 3 for SOP_READ and its sizes.
    switch (op)
    {
    case OP_DEBUG:
    case OP_EXIT:
    case OP_JMP:
    case OP_CALLH:
    case OP_SETFMOD:
    case OP_GETFMOD:
    case OP_GETEXP:
    case OP_SAVE:
    case OP_RESTORE:
    case OP_SET:
        return 1;
    case OP_EXH:
    case OP_CALLC:
    case OP_RECOVER:
    case OP_GETFLGS:
    case OP_CARRY:
    case OP_MOV:
    case OP_CMP:
    case OP_TEST:
    case OP_LZCNT:
    case OP_TZCNT:
    case OP_BSWAP:
    case OP_FMOV:
    case OP_FRNDS:
    case OP_FCMP:
    case OP_FNEG:
    case OP_FABS:
    case OP_FSQRT:
    case OP_FRECIP:
    case OP_FRSQRT:
    case OP_FCOPYI:
    case OP_ICOPYF:
        return 2;
    case OP_HASHJMP:
    case OP_SEXT:
    case OP_ADD:
    case OP_ADDC:
    case OP_SUB:
    case OP_SUBB:
    case OP_AND:
    case OP_OR:
    case OP_XOR:
    case OP_SHL:
    case OP_SHR:
    case OP_SAR:
    case OP_ROL:
    case OP_ROLC:
    case OP_ROR:
    case OP_RORC:
    case OP_READ:
    case OP_WRITE:
    case OP_FLOAD:
    case OP_FSTORE:
    case OP_FREAD:
    case OP_FWRITE:
    case OP_FFRINT:
    case OP_FFRFLT:
    case OP_FADD:
    case OP_FSUB:
    case OP_FMUL:
    case OP_FDIV:
        return 3;
    case OP_LOAD:
    case OP_LOADS:
    case OP_STORE:
    case OP_READM:
    case OP_WRITEM:
    case OP_ROLAND:
    case OP_ROLINS:
    case OP_MULU:
    case OP_MULS:
    case OP_DIVU:
    case OP_DIVS:
    case OP_FTOINT:
        return 4;
    default:
        return 0; // RET, and what never becomes a record
    }
}
// The counts worked out at compile time for opcodes 0 to 161, so that generate does a table lookup
// for each instruction instead of walking the tests above.
constexpr auto RECORD_SLOTS = []
{
    std::array<u8, SOP_HASHJMP_KNOWN + 1> slots{};
    for (u32 op = 0; op < slots.size(); ++op)
        slots[op] = u8(operand_slots(op));
    return slots;
}();
// Opcodes past the table's end count as having no slots, which keeps the lookup within bounds for
// whatever opcode is passed.
constexpr u32 record_slots(u32 op) noexcept
{
    return (op < RECORD_SLOTS.size()) ? RECORD_SLOTS[op] : 0;
}
// The count as a constant expression: in execute the address of the following record is then p
// plus a constant, with no load from the record.
template <u32 OP> constexpr u32 SLOTS = record_slots(OP);

// Dispatch key of a form: stream opcode, size 4 or 8, condition-or-flags bit.
constexpr u32 K(u32 op, int size, int bit1) noexcept
{
    // A dword READ into an 8-byte operand gives (129 << 2) | 1 = 517. The highest stream opcode,
    // 161, gives at most 647, well inside the 12 bits a header keeps for the key.
    return (op << 2) | ((size == 8) ? 1 : 0) | (bit1 ? 2 : 0);
}

// A record's header: the word (condition bits, key in bits 0-11) and, for the dispatch, the key
// again in bytes 6-7.
constexpr u64 header(u32 word) noexcept
{
    // The mask drops the condition bits, which occupy bits 12 to 27, so the upper copy is a bare
    // index into the handler table. Reading it back as a u16 at byte 6 relies on a little-endian
    // host.
    return u64(word) | (u64(word & 0xFFF) << 48);
}

// Copying through memcpy avoids both alignment and aliasing trouble: the same helper reads header
// words, slots, registers viewed as integers or floats, and host memory at arbitrary addresses.
template <typename T> T rd(void const *p) noexcept
{
    T value;
    std::memcpy(&value, p, sizeof(value));
    return value;
}

template <typename T> void wr(void *p, T value) noexcept
{
    std::memcpy(p, &value, sizeof(value));
}

// The sign bit of an unsigned type, 0x80000000 for u32. The flag formulas below work on unsigned
// values and test this bit instead of comparing signed ones.
template <typename T> constexpr T TOPBIT = T(1) << (sizeof(T) * 8 - 1);
template <typename T> constexpr int BITS = int(sizeof(T) * 8);

// Builds a fresh flag byte with C, V and U clear; callers add C or V to it. Assigning the result
// therefore replaces all the old flags instead of merging with them.
template <typename T> u8 flags_sz(T r) noexcept
{
    return ((r & TOPBIT<T>) ? FLAG_S : 0) | ((r == 0) ? FLAG_Z : 0);
}

template <typename T> using signed_t = std::make_signed_t<T>;

// The mask makes any count usable, since std::rotl takes an int and the operand may hold more than
// the width. For u32 a count of 33 rotates by 1.
template <typename T> T rotl(T value, int count) noexcept
{
    return std::rotl(value, count & (BITS<T> - 1));
}

// Evaluates the sixteen conditions for one combination of flags and packs the answers into bits 12
// to 27, the same place where condition_bits puts an instruction's condition. Testing a condition
// is then a single AND.
u32 make_condition_entry(u8 flags) noexcept
{
    bool const c = flags & FLAG_C;
    bool const v = flags & FLAG_V;
    bool const z = flags & FLAG_Z;
    bool const s = flags & FLAG_S;
    bool const u = flags & FLAG_U;
    // The position in this array is the condition's number in its low four bits, so the order must
    // match the COND_ values. With C alone set, entries 1, 3, 4, 7, 9, 11, 12 and 15 hold, which
    // sets bits 13, 15, 16, 19, 21, 23, 24 and 27.
    bool const holds[16] = {z,  !z,       s,      !s,           c,           !c,     v,     !v, u,
                            !u, !c && !z, c || z, !z && s == v, z || s != v, s != v, s == v};
    u32 entry = 0;
    for (int n = 0; n < 16; ++n)
        if (holds[n])
            entry |= 1U << (12 + n);
    return entry;
}

//-------------------------------------------------
//  routines: p holds the operand pointers
//-------------------------------------------------

using operands = void *const *;

// Follows the slot's pointer and reads a value of the type asked for. A type narrower than the
// operand yields its low bytes on a little-endian host, which SEXT and the narrow writes depend
// on.
template <typename T> T in(operands p, int n) noexcept
{
    return rd<T>(p[n]);
}
// Writes exactly sizeof(T) bytes, so a 4-byte result leaves the upper half of an 8-byte register
// as it was.
template <typename T> void out(operands p, int n, T value) noexcept
{
    wr<T>(p[n], value);
}

// The sources are read before the destination is written, because all three slots may point at the
// same register. An unsigned sum smaller than a term has wrapped, which is C; V means that both
// terms had one sign and the result has the other. 0x7FFFFFFF + 1 gives 0x80000000 with S and V.
template <typename T, bool F> void op_add(operands p, u8 &flags) noexcept
{
    T const a = in<T>(p, 1), b = in<T>(p, 2), r = T(a + b);
    out<T>(p, 0, r);
    if (F)
        flags = flags_sz(r) | ((r < a) ? FLAG_C : 0) | ((~(a ^ b) & (a ^ r) & TOPBIT<T>) ? FLAG_V : 0);
}

// Adds the incoming C as a number, which is right only with FLAG_C being bit 0. The old flags are
// read even in the form that does not set new ones.
template <typename T, bool F> void op_addc(operands p, u8 &flags) noexcept
{
    T const a = in<T>(p, 1), b = in<T>(p, 2);
    T const c = flags & FLAG_C;
    T const r = T(a + b + c);
    out<T>(p, 0, r);
    if (F)
    {
        // With a carry in, r == a also means a wrap: for b = 0xFFFFFFFF and c = 1 the amount added
        // is exactly 2^32, which brings the result back to a. Without the carry in, r == a just
        // means that b was 0.
        bool const carry = (r < a) || (c && r == a);
        flags = flags_sz(r) | (carry ? FLAG_C : 0) | (((a ^ r) & (b ^ r) & TOPBIT<T>) ? FLAG_V : 0);
    }
}

// Shared by SUB, SUBB and CMP, whose borrow tests differ, so the caller passes the borrow in. V
// needs operands of different signs and a result whose sign differs from a's: 0x80000000 - 1 gives
// 0x7FFFFFFF with V.
template <typename T> u8 sub_flags(T a, T b, T r, bool borrow) noexcept
{
    return flags_sz(r) | (borrow ? FLAG_C : 0) | (((a ^ b) & (a ^ r) & TOPBIT<T>) ? FLAG_V : 0);
}

template <typename T, bool F> void op_sub(operands p, u8 &flags) noexcept
{
    T const a = in<T>(p, 1), b = in<T>(p, 2), r = T(a - b);
    out<T>(p, 0, r);
    if (F)
        flags = sub_flags(a, b, r, a < b);
}

// Here C is a borrow. With one coming in, equal operands borrow as well: 5 - 5 - 1 wraps to
// 0xFFFFFFFF, hence <= in place of < below.
template <typename T, bool F> void op_subb(operands p, u8 &flags) noexcept
{
    T const a = in<T>(p, 1), b = in<T>(p, 2);
    bool const c = flags & FLAG_C;
    T const r = T(a - b - T(c));
    out<T>(p, 0, r);
    if (F)
        flags = sub_flags(a, b, r, c ? (a <= b) : (a < b));
}

// A subtraction whose result is thrown away; its operands start at slot 0 because there is no
// destination. There is no variant without flags, as emits_record drops such an instruction.
template <typename T> void op_cmp(operands p, u8 &flags) noexcept
{
    T const a = in<T>(p, 0), b = in<T>(p, 1);
    flags = sub_flags(a, b, T(a - b), a < b);
}

// Like the other bitwise operations below, it leaves C and V clear when it sets flags, whatever
// they were before.
template <typename T, bool F> void op_and(operands p, u8 &flags) noexcept
{
    T const r = in<T>(p, 1) & in<T>(p, 2);
    out<T>(p, 0, r);
    if (F)
        flags = flags_sz(r);
}

template <typename T, bool F> void op_or(operands p, u8 &flags) noexcept
{
    T const r = in<T>(p, 1) | in<T>(p, 2);
    out<T>(p, 0, r);
    if (F)
        flags = flags_sz(r);
}

template <typename T, bool F> void op_xor(operands p, u8 &flags) noexcept
{
    T const r = in<T>(p, 1) ^ in<T>(p, 2);
    out<T>(p, 0, r);
    if (F)
        flags = flags_sz(r);
}

template <typename T> void op_test(operands p, u8 &flags) noexcept
{
    flags = flags_sz(T(in<T>(p, 0) & in<T>(p, 1)));
}

// A zero source gives the full width, 32 or 64. Z follows the result, so it means that the top bit
// of the source was set; S is not computed, since the count is at most 64.
template <typename T, bool F> void op_lzcnt(operands p, u8 &flags) noexcept
{
    T const r = T(std::countl_zero(in<T>(p, 1)));
    out<T>(p, 0, r);
    if (F)
        flags = (r == 0) ? FLAG_Z : 0;
}

// Unlike LZCNT, Z here tells of a zero source, not of a zero count: source 1 gives count 0 with Z
// clear, source 0 gives 32 or 64 with Z set.
template <typename T, bool F> void op_tzcnt(operands p, u8 &flags) noexcept
{
    T const a = in<T>(p, 1);
    T const r = (sizeof(T) == 4) ? T(drcbe_c::tzcount32(u32(a))) : T(drcbe_c::tzcount64(a));
    out<T>(p, 0, r);
    if (F)
        flags = (a == 0) ? FLAG_Z : 0;
}

template <typename T, bool F> void op_bswap(operands p, u8 &flags) noexcept
{
    T const a = in<T>(p, 1);
    T r;
    if constexpr (sizeof(T) == 4)
        r = __builtin_bswap32(a);
    else
        r = __builtin_bswap64(a);
    out<T>(p, 0, r);
    if (F)
        flags = flags_sz(r);
}

// Widens in signed types and converts back to unsigned at the end: the byte 0x80 becomes -128 and
// then 0xFFFFFF80. For a 4-byte source in an 8-byte form, 0x80000000 becomes 0xFFFFFFFF80000000.
template <typename T, typename S, bool F> void op_sext(operands p, u8 &flags) noexcept
{
    T const r = T(signed_t<T>(std::make_signed_t<S>(in<S>(p, 1))));
    out<T>(p, 0, r);
    if (F)
        flags = flags_sz(r);
}

// Rotates left first and masks afterwards, so the mask applies to bit positions in the result.
// 0x12345678 rotated by 8 with mask 0xFF gives 0x12.
template <typename T, bool F> void op_roland(operands p, u8 &flags) noexcept
{
    T const r = rotl(in<T>(p, 1), int(in<T>(p, 2))) & in<T>(p, 3);
    out<T>(p, 0, r);
    if (F)
        flags = flags_sz(r);
}

// The destination is an input too: bits outside the mask keep their old value. Rotating 0x12 by 8
// under mask 0xFF00 replaces the second byte of the destination with 0x12 and leaves the rest. The
// flags describe the merged value, not just the inserted field.
template <typename T, bool F> void op_rolins(operands p, u8 &flags) noexcept
{
    T const mask = in<T>(p, 3);
    T const r = (in<T>(p, 0) & ~mask) | (rotl(in<T>(p, 1), int(in<T>(p, 2))) & mask);
    out<T>(p, 0, r);
    if (F)
        flags = flags_sz(r);
}

// Copies one bit of the first operand into C and keeps the other flags, unlike the arithmetic
// above. The bit number wraps at the width, so bit 35 of a 4-byte operand means bit 3.
template <typename T> void op_carry(operands p, u8 &flags) noexcept
{
    int const bit = int(in<T>(p, 1) & T(BITS<T> - 1));
    flags = (flags & ~FLAG_C) | (((in<T>(p, 0) >> bit) & 1) ? FLAG_C : 0);
}

// Shifts and rotates: the result, and C for a non-zero count.
enum class shift_kind
{
    SHL,
    SHR,
    SAR,
    ROL,
    ROR,
    ROLC,
    RORC
};

// One body for all seven kinds; Kind and F are template arguments, so the tests on them are
// decided at compile time. The count is taken modulo the width, so a shift by 32 of a 4-byte value
// counts as zero and returns the value unchanged.
template <typename T, shift_kind Kind, bool F> void op_shift(operands p, u8 &flags) noexcept
{
    constexpr int N = BITS<T>;
    T const a = in<T>(p, 1);
    int const n = int(in<T>(p, 2) & T(N - 1));
    T const c = flags & FLAG_C;
    T r = a;
    bool carry = false;
    // Guarding against zero keeps the shifts by n - 1 below from becoming shifts by -1, which C++
    // leaves undefined.
    if (n != 0)
    {
        // The last bit to leave the value becomes C: bit N - n going left, bit n - 1 going right.
        // For SHL of 0x80000001 by 1 this is the old top bit, so C is set and the result is 2.
        bool const left = Kind == shift_kind::SHL || Kind == shift_kind::ROL || Kind == shift_kind::ROLC;
        if (left)
            carry = (T(a << (n - 1)) & TOPBIT<T>) != 0;
        else
            carry = ((a >> (n - 1)) & 1) != 0;
        switch (Kind)
        {
        case shift_kind::SHL:
            r = T(a << n);
            break;
        case shift_kind::SHR:
            r = a >> n;
            break;
        case shift_kind::SAR:
            r = T(signed_t<T>(a) >> n);
            break;
        case shift_kind::ROL:
            r = std::rotl(a, n);
            break;
        case shift_kind::ROR:
            r = std::rotr(a, n);
            break;
        case shift_kind::ROLC:
            // A rotation through N + 1 bits, C being the extra one. For a u32 and n = 4 the low
            // four bits of the result are C in bit 3 and the top three source bits in bits 2 to 0:
            // 0xF0000000 with C clear gives 7 and sets C. n = 1 is handled apart because the
            // second term would shift by the full width, which is undefined.
            r = (n == 1) ? T(T(a << 1) | c) : T(T(a << n) | (a >> (N + 1 - n)) | T(c << (n - 1)));
            break;
        case shift_kind::RORC:
            // The mirror image: C lands at bit N - n and the low n - 1 source bits go above it.
            // Again n = 1 would need a shift by N, so it has its own expression.
            r = (n == 1) ? T((a >> 1) | T(c << (N - 1))) : T((a >> n) | T(a << (N + 1 - n)) | T(c << (N - n)));
            break;
        }
    }
    out<T>(p, 0, r);
    if (F)
    {
        // A zero count leaves the flags alone in the 4-byte SHL, SHR, SAR and ROL. The 4-byte ROR,
        // ROLC and RORC and all the 8-byte kinds still set S and Z from the unchanged value and
        // clear C.
        bool const keep =
            n == 0 && sizeof(T) == 4 &&
            (Kind == shift_kind::SHL || Kind == shift_kind::SHR || Kind == shift_kind::SAR || Kind == shift_kind::ROL);
        if (!keep)
            flags = flags_sz(r) | (carry ? FLAG_C : 0);
    }
}

// 4-byte multiplies; S and Z describe the whole product unless both halves go to one operand.
template <bool Signed, bool F> void op_mul32(operands p, u8 &flags) noexcept
{
    // Both factors are read before either half is written, so a destination may also be a source.
    u32 const a = in<u32>(p, 2), b = in<u32>(p, 3);
    u64 const product = Signed ? u64(s64(s32(a)) * s64(s32(b))) : u64(a) * u64(b);
    // The high half goes out first: when both destination slots name one operand, the low half
    // written next is what remains there.
    out<u32>(p, 1, u32(product >> 32));
    out<u32>(p, 0, u32(product));
    if (F)
    {
        // V means that the low half alone does not represent the product. 0x10000 x 0x8000 =
        // 0x80000000 fits unsigned, so MULU leaves V clear; read as signed the low half would be
        // negative, so MULS sets it.
        bool const overflow = Signed ? (s64(product) != s64(s32(u32(product)))) : (product >> 32) != 0;
        u8 const sz = (p[0] == p[1]) ? flags_sz(u32(product)) : flags_sz(product);
        flags = sz | (overflow ? FLAG_V : 0);
    }
}

template <bool Signed, bool F> void op_mul64(operands p, u8 &flags) noexcept
{
    u64 const a = in<u64>(p, 2), b = in<u64>(p, 3);
    // With one destination and no flags the high half would be lost anyway, and the low 64 bits
    // are the same for signed and unsigned factors, so a plain wrapping multiply is enough.
    if (!F && p[0] == p[1])
    {
        out<u64>(p, 0, a * b);
        return;
    }
    // The helpers write to locals, and these go out high half first, for the same reason as in the
    // 4-byte case.
    u64 lo = 0, hi = 0;
    u8 const result = Signed ? drcbe_c::dmuls(lo, hi, s64(a), s64(b), F) : drcbe_c::dmulu(lo, hi, a, b, F);
    out<u64>(p, 1, hi);
    out<u64>(p, 0, lo);
    // The helper's S and Z describe the 128-bit product. When only the low half is kept they are
    // computed again from that half, while V still tells whether the product outgrew it.
    if (F)
        flags = (p[0] == p[1]) ? u8((result & FLAG_V) | flags_sz(lo)) : result;
}

// Dividing by zero writes neither destination and raises no host fault; V reports it if flags are
// wanted. Otherwise the remainder goes out before the quotient, so the quotient stays when both
// slots name the same operand.
template <typename T, bool F> void op_divu(operands p, u8 &flags) noexcept
{
    T const a = in<T>(p, 2), b = in<T>(p, 3);
    if (b == 0)
    {
        if (F)
            flags = FLAG_V;
        return;
    }
    T const q = a / b;
    out<T>(p, 1, T(a % b));
    out<T>(p, 0, q);
    if (F)
        flags = flags_sz(q);
}

template <typename T, bool F> void op_divs(operands p, u8 &flags) noexcept
{
    using S = signed_t<T>;
    // The conversion to signed makes / truncate toward zero and gives the remainder the sign of
    // the dividend: -7 by 2 yields -3 and -1.
    S const a = S(in<T>(p, 2)), b = S(in<T>(p, 3));
    if (b == 0)
    {
        if (F)
            flags = FLAG_V;
        return;
    }
    // This division overflows, which C++ leaves undefined and x86 answers with a fault, so it must
    // be caught before the operators below.
    if (a == std::numeric_limits<S>::min() && b == -1)
    {
        // the quotient does not fit: the most negative value, remainder 0
        out<T>(p, 1, T(0));
        out<T>(p, 0, T(a));
        if (F)
            flags = FLAG_S | FLAG_V;
        return;
    }
    T const q = T(a / b);
    out<T>(p, 1, T(a % b));
    out<T>(p, 0, q);
    if (F)
        flags = flags_sz(q);
}

// Host memory.
template <typename T, typename Item, int Scale, bool Signed> void op_load(operands p) noexcept
{
    // The base may be a host block less its guest start, below zero: added as integers.
    auto const *const address =
        reinterpret_cast<u8 const *>(reinterpret_cast<std::uintptr_t>(p[1]) + (std::uintptr_t(in<u32>(p, 2)) << Scale));
    // The scale is separate from the item size: a byte load with scale 2 and index 3 reads at base
    // + 12. The index is an unsigned 32-bit number, so it cannot step backwards from the base.
    // Narrow items then widen with their sign or with zeros according to Signed.
    Item const item = rd<Item>(address);
    if constexpr (Signed)
        out<T>(p, 0, T(signed_t<T>(std::make_signed_t<Item>(item))));
    else
        out<T>(p, 0, T(item));
}

// The base comes from slot 0 and the index from slot 1, as a store has no register destination.
// The value is cut to the item's size, and the address is formed in integers just as in op_load.
template <typename T, typename Item, int Scale> void op_store(operands p) noexcept
{
    auto *const address =
        reinterpret_cast<u8 *>(reinterpret_cast<std::uintptr_t>(p[0]) + (std::uintptr_t(in<u32>(p, 1)) << Scale));
    wr<Item>(address, Item(in<T>(p, 2)));
}

// Float helpers.
template <typename T> using float_t_of = std::conditional_t<sizeof(T) == 4, float, double>;

// Converts by rounding to a whole double first and checking the range afterwards, so that a value
// which rounds into range is accepted. Float sources arrive widened to double, which is exact.
template <typename I> I ftoint(double value, int mode) noexcept
{
    double rounded;
    switch (mode)
    {
    case ROUND_ROUND:
        // std::round takes halves away from zero, whatever the host's rounding mode: 2.5 becomes 3
        // and -2.5 becomes -3.
        rounded = std::round(value);
        break;
    case ROUND_CEIL:
        rounded = std::ceil(value);
        break;
    case ROUND_FLOOR:
        rounded = std::floor(value);
        break;
    // Any other mode truncates toward zero.
    default:
        rounded = std::trunc(value);
        break;
    }
    // The limits are powers of two and so exact in a double, while the largest s64 is not; that is
    // why the upper test is a strict < against 2^63. Written as a negated condition it also
    // catches NaN, for which both comparisons are false. All such inputs yield the most negative
    // integer, 0x80000000 for a 4-byte result.
    constexpr double low = -double(u64(1) << (BITS<I> - 1));
    if (!(rounded >= low && rounded < -low))
        return std::numeric_limits<signed_t<I>>::min();
    return I(signed_t<I>(rounded));
}

} // anonymous namespace

// A shared operand for zero immediates and for slots without a value. It is eight bytes wide, so
// forms of either size may read it.
u64 const drcbe_c::s_immediate_zero = 0;

// Indexed by the low five flag bits. CONDITION_FAILS ANDs an entry with the record's first word,
// where condition_bits has set one bit.
u32 const drcbe_c::s_condition_map[32] = {
#define E(f) make_condition_entry(f)
    E(0),  E(1),  E(2),  E(3),  E(4),  E(5),  E(6),  E(7),  E(8),  E(9),  E(10),
    E(11), E(12), E(13), E(14), E(15), E(16), E(17), E(18), E(19), E(20), E(21),
    E(22), E(23), E(24), E(25), E(26), E(27), E(28), E(29), E(30), E(31)
#undef E
};

//-------------------------------------------------
//  construction and bookkeeping
//-------------------------------------------------

drcbe_c::drcbe_c(drcuml_state &drcuml, device_t &device, drc_cache &cache, u32 flags, int modes, int addrbits,
                 int ignorebits)
    : drcbe_interface(drcuml, cache, device), m_hash(cache, u32(modes), u8(addrbits), u8(ignorebits)),
      m_map(cache, 0xAAAAAAAA55555555ULL), m_labels(cache), m_fixup_delegate(&drcbe_c::fixup_label, this)
{
    (void)flags;
}

drcbe_c::~drcbe_c() = default;

// Run this before generating into an emptied cache: the recorded links point into the old stream,
// and a later block that wrote through them would overwrite whatever took its place. If the hash
// table cannot be set up again, compilation is aborted by the exception.
void drcbe_c::reset()
{
    m_map.reset();
    m_links.clear();
    if (!m_hash.reset())
        throw drcuml_block::abort_compilation();
    // A null default makes a mode and PC without code come back as null, which is what the HASHJMP
    // handlers test for before turning to the no-code handle.
    m_hash.set_default_codeptr(nullptr);
}

// Called for a label whose address was not yet known when its JMP was written. The parameter is
// the address of that JMP's slot, so the target can be stored there directly.
void drcbe_c::fixup_label(void *parameter, drccodeptr labelcodeptr)
{
    wr<drccodeptr>(parameter, labelcodeptr);
}

// Builds the 128-bit product from four 32 x 32 multiplies, none of which can overflow 64 bits. The
// flags come back whether or not they are asked for. A product is zero only if a factor is, so the
// early exit is the only source of Z.
u8 drcbe_c::dmulu(u64 &dstlo, u64 &dsthi, u64 src1, u64 src2, bool flags) noexcept
{
    (void)flags;
    if (src1 == 0 || src2 == 0)
    {
        dsthi = 0;
        dstlo = 0;
        return FLAG_Z;
    }
    u64 const a_lo = u32(src1), a_hi = src1 >> 32;
    u64 const b_lo = u32(src2), b_hi = src2 >> 32;
    u64 const ll = a_lo * b_lo;
    u64 const lh = a_lo * b_hi;
    u64 const hl = a_hi * b_lo;
    u64 const hh = a_hi * b_hi;
    // Collects what belongs in bits 32 to 63. The sum of three values below 2^32 fits easily in 64
    // bits, and its upper part is the carry that is added to hi.
    u64 const middle = (ll >> 32) + u32(lh) + u32(hl);
    u64 const lo = u32(ll) | (middle << 32);
    u64 const hi = hh + (lh >> 32) + (hl >> 32) + (middle >> 32);
    dsthi = hi;
    dstlo = lo;
    // S is bit 127 of the product and V says that the high half is in use. 2^32 x 2^32 gives hi =
    // 1 and lo = 0, and so V alone.
    return ((hi & TOPBIT<u64>) ? FLAG_S : 0) | ((hi != 0) ? FLAG_V : 0);
}

// Multiplies the magnitudes with dmulu and then puts the sign back, so just one long
// multiplication has to be right. Of dmulu's flags only Z is used; S and V are worked out again
// for the signed product.
u8 drcbe_c::dmuls(u64 &dstlo, u64 &dsthi, s64 src1, s64 src2, bool flags) noexcept
{
    // magnitudes taken unsigned, so the most negative value has one
    u64 const a = (src1 < 0) ? (0 - u64(src1)) : u64(src1);
    u64 const b = (src2 < 0) ? (0 - u64(src2)) : u64(src2);
    u64 lo = 0, hi = 0;
    if (dmulu(lo, hi, a, b, flags) & FLAG_Z)
    {
        dsthi = 0;
        dstlo = 0;
        return FLAG_Z;
    }
    // Negates the 128-bit value as complement plus one. The one reaches the high half only if the
    // low half is zero, so hi must be computed before lo changes. For -1 x 1, hi:lo of 0:1 becomes
    // all ones in both halves.
    if ((src1 < 0) != (src2 < 0))
    {
        hi = ~hi + ((lo == 0) ? 1 : 0);
        lo = 0 - lo;
    }
    dsthi = hi;
    dstlo = lo;
    // The product fits 64 signed bits exactly when the high half repeats the low half's sign bit.
    // For -1 x 1 both are all ones and V stays clear.
    u64 const extension = (lo & TOPBIT<u64>) ? ~u64(0) : 0;
    return ((hi & TOPBIT<u64>) ? FLAG_S : 0) | ((hi != extension) ? FLAG_V : 0);
}

// Zero gives 32 here, and 64 in the 8-byte version, instead of an undefined result.
u32 drcbe_c::tzcount32(u32 value) noexcept
{
    return u32(std::countr_zero(value));
}

u64 drcbe_c::tzcount64(u64 value) noexcept
{
    return u64(std::countr_zero(value));
}

//-------------------------------------------------
//  translation
//-------------------------------------------------

void drcbe_c::output_parameter(u8 **slotptr, u8 **immedptr, int size, parameter const &param)
{
    // Operands that set neither a pointer nor an inline value keep this one, so no slot is left
    // unwritten, and zero immediates take no space after the records.
    void const *pointer = &s_immediate_zero;
    u64 inline_value = 0;
    bool has_inline = false;
    switch (param.type())
    {
    case parameter::PTYPE_IMMEDIATE:
        if (param.value() != 0)
        {
            has_inline = true;
            inline_value = param.value();
        }
        break;
    // The slot holds the address of the register inside this object, so the stream is tied to this
    // drcbe_c and handlers reach registers without any indexing. The modulo keeps the number
    // within the array.
    case parameter::PTYPE_INT_REGISTER:
        pointer = &m_state.r[param.ireg() % REG_COUNT];
        break;
    case parameter::PTYPE_FLOAT_REGISTER:
        pointer = &m_state.f[param.freg() % REG_COUNT];
        break;
    // Stored as a number for RECOVER, which adds MAPVAR_M0 to it when it looks the variable up.
    case parameter::PTYPE_MAPVAR:
        if (param.mapvar() != 0)
        {
            has_inline = true;
            inline_value = u64(param.mapvar());
        }
        break;
    // The value is itself the address and goes into the slot unchanged: memory is read through it,
    // while handles and functions are used by the handlers as pointers.
    case parameter::PTYPE_MEMORY:
    case parameter::PTYPE_CODE_HANDLE:
    case parameter::PTYPE_C_FUNCTION:
        pointer = reinterpret_cast<void const *>(uintptr_t(param.value()));
        break;
    // Nothing to pass on at run time: where a handler depends on a size, scale or rounding,
    // stream_opcode has made it part of the opcode.
    case parameter::PTYPE_SIZE:
    case parameter::PTYPE_SIZE_SCALE:
    case parameter::PTYPE_ROUNDING:
    case parameter::PTYPE_STRING:
        break;
    // Size and space share one value. The low four bits went into the opcode, and the space number
    // above them becomes an inline operand: 0x12 means size 2 in space 1.
    case parameter::PTYPE_SIZE_SPACE:
        if (u32(param.value() >> 4) != 0)
        {
            has_inline = true;
            inline_value = u32(param.value() >> 4);
        }
        break;
    default:
        throw emu_fatalerror("Unexpected param->type\n");
    }

    // Places the value after the block's records and points the slot at it, so handlers read
    // immediates in the same way as registers. The caller must have checked that there is room,
    // and psize must match the width the handler reads.
    if (has_inline)
    {
        pointer = *immedptr;
        if (size == 4)
            wr<u32>(*immedptr, u32(inline_value));
        else
            wr<u64>(*immedptr, inline_value);
        *immedptr += size;
    }
    // A slot is eight bytes and receives a pointer, so the layout assumes a 64-bit host. Both
    // cursors are advanced for the caller.
    wr<void const *>(*slotptr, pointer);
    *slotptr += 8;
}

namespace
{

// The stream opcode and each operand's inline size.
u32 stream_opcode(instruction const &inst, int (&psize)[4]) noexcept
{
    // The instruction's size is the default for inline operands; the cases below correct those
    // whose handlers read another width. A wrong size would let a handler read into the
    // neighbouring value.
    for (int &size : psize)
        size = inst.size();
    parameter const *const p = &inst.param(0);
    // The low four bits of a size-scale or size-space operand hold the item size.
    auto low4 = [&](int n) { return u32(p[n].value() & 15); };
    switch (inst.opcode())
    {
    // The index is 4 bytes even in an 8-byte load. The scale sits in bits 4 and 5 of the last
    // operand: a word with scale 1 is 0x11, which gives 79 + 4 x 1 + 1 = 84.
    case OP_LOAD:
        psize[2] = 4;
        return SOP_LOAD + 4 * low4(3) + u32((p[3].value() >> 4) & 3);
    case OP_LOADS:
        psize[2] = 4;
        return SOP_LOADS + 4 * low4(3) + u32((p[3].value() >> 4) & 3);
    case OP_STORE:
        psize[1] = 4;
        return SOP_STORE + 4 * low4(3) + u32((p[3].value() >> 4) & 3);
    // Keeps its UML opcode, since the item size equals the instruction size and the key's size bit
    // already tells the two forms apart. The same goes for FSTORE, FREAD and FWRITE.
    case OP_FLOAD:
        psize[2] = 4;
        return OP_FLOAD;
    case OP_FSTORE:
        psize[1] = 4;
        return OP_FSTORE;
    // Address and space number are both read as 4 bytes by the handler; only the result follows
    // the instruction's size.
    case OP_READ:
        psize[1] = psize[2] = 4;
        return SOP_READ + (low4(2) & 3);
    case OP_FREAD:
        psize[1] = psize[2] = 4;
        return OP_FREAD;
    // The mask in operand 2 keeps the instruction's size, while address and space number are 4
    // bytes.
    case OP_READM:
        psize[1] = psize[3] = 4;
        return SOP_READM + (low4(3) & 3);
    // A write has its address in operand 0 and its value in operand 1, so the 4-byte sizes sit at
    // other positions than in a read.
    case OP_WRITE:
        psize[0] = psize[2] = 4;
        return SOP_WRITE + (low4(2) & 3);
    case OP_FWRITE:
        psize[0] = psize[2] = 4;
        return OP_FWRITE;
    case OP_WRITEM:
        psize[0] = psize[3] = 4;
        return SOP_WRITEM + (low4(3) & 3);
    // The handlers read at most four bytes of a narrower source, so a 4-byte inline value is
    // enough for them.
    case OP_SEXT:
        if (low4(2) != SIZE_QWORD)
            psize[1] = 4;
        return SOP_SEXT + (low4(2) & 3);
    // The rounding is capped at 4 so that it cannot run into the next size's codes. A qword result
    // with rounding 2 is 137 + 15 + 2 = 154.
    case OP_FTOINT:
        psize[0] = 1 << (low4(2) & 3);
        return SOP_FTOINT + 5 * (low4(2) & 3) + std::min<u32>(u32(p[3].value()), 4);
    // The source size decides the opcode and the inline width, and the instruction size is that of
    // the floating-point result.
    case OP_FFRINT:
        psize[1] = 1 << (low4(2) & 3);
        return SOP_FFRINT + (low4(2) & 3);
    case OP_FFRFLT:
        psize[1] = 1 << (low4(2) & 3);
        return SOP_FFRFLT + (low4(2) & 3);
    default:
        return inst.opcode();
    }
}

// Whether an instruction becomes a record: bindings and notes do not, nor comparisons whose flags
// go unused (the stream has no form that skips them).
bool emits_record(instruction const &inst) noexcept
{
    // Both passes of generate ask this question, so that the bytes set aside and the records
    // written stay in step.
    switch (inst.opcode())
    {
    case OP_HANDLE:
    case OP_HASH:
    case OP_LABEL:
    case OP_MAPVAR:
    case OP_COMMENT:
    case OP_NOP:
        return false;
    case OP_CMP:
    case OP_TEST:
    case OP_FCMP:
    case OP_CARRY:
        return inst.flags() != 0;
    default:
        return true;
    }
}

// Zero for an unconditional instruction, otherwise a single bit at 12 plus the condition's low
// four bits, as in the entries of s_condition_map. Condition number 4 gives 1 << 16.
u32 condition_bits(instruction const &inst) noexcept
{
    return (inst.condition() == COND_ALWAYS) ? 0 : (1U << (12 + (inst.condition() & 15)));
}

} // anonymous namespace

// Writes one block in two passes: the first measures the records, the second writes them and their
// inline values, with bindings taking the address of whatever record comes next. Aborting leaves
// by way of block.abort(), so nothing that outlives the block, such as m_links, is touched until
// the writing is done.
void drcbe_c::generate(drcuml_block &block, instruction const *instlist, u32 numinst)
{
    m_hash.block_begin(block, instlist, numinst);
    m_labels.block_begin(block);
    m_map.block_begin(block);

    // 32 bytes an instruction is an estimate: a record with four slots takes 40 bytes even without
    // inline values. That is why the actual needs are checked against the cache's limit further
    // down.
    drccodeptr *const cachetop = m_cache.begin_codegen(std::size_t(numinst) * 32);
    if (!cachetop)
        block.abort();

    u8 *dst = *cachetop;
    // Rounds up to a multiple of 8, so headers and slots are aligned. An address ending in 5
    // advances by 3; the outer mask turns the 8 of an aligned address into 0.
    dst += (8 - (reinterpret_cast<uintptr_t>(dst) & 7)) & 7;
    // Cleared at the start and not at the end, because a block that aborted halfway leaves its
    // entries behind.
    m_block_links.clear();
    m_block_hashes.clear();

    // the records first, then their inline values; the cache's top stays past what is written
    std::size_t record_bytes = 0;
    // A header plus the slots: a MOV takes 8 x 3 = 24 bytes, a JMP 16 and a RET 8. This uses the
    // UML opcode, while the writing pass uses the stream opcode, so operand_slots must give the
    // same count for both.
    for (u32 inum = 0; inum < numinst; ++inum)
        if (emits_record(instlist[inum]))
            record_bytes += 8 * (1 + std::size_t(record_slots(instlist[inum].opcode())));
    if (record_bytes > std::size_t(m_cache.limit() - dst))
        block.abort();
    // Fixes the border between the two areas: dst runs up to it while immed grows from it. Records
    // thus lie back to back, which lets a handler find its successor by adding a constant.
    u8 *const records_end = dst + record_bytes;
    u8 *immed = records_end;
    *cachetop = immed;

    for (u32 inum = 0; inum < numinst; ++inum)
    {
        instruction const &inst = instlist[inum];
        switch (inst.opcode())
        {
        // A binding writes nothing; it takes dst, the address the next record will get. Several
        // bindings in a row therefore share one address.
        case OP_HANDLE:
            inst.param(0).handle().set_codeptr(dst);
            continue;
        case OP_HASH:
            if (!m_hash.set_codeptr(u32(inst.param(0).value()), u32(inst.param(1).value()), dst))
                block.abort();
            // Remembered under mode in the upper and PC in the lower half, the key m_links uses:
            // mode 1 and PC 0x1000 give 0x100001000. Links are redirected only after the loop,
            // when the code behind dst is complete.
            m_block_hashes.emplace_back(u64(u32(inst.param(0).value())) << 32 | u32(inst.param(1).value()), dst);
            continue;
        case OP_LABEL:
            m_labels.set_codeptr(inst.param(0).label(), dst);
            continue;
        // Notes that the variable has this value from dst onward, for RECOVER to look up later by
        // stream position.
        case OP_MAPVAR:
            m_map.set_value(dst, u32(inst.param(0).value()), u32(inst.param(1).value()));
            continue;
        default:
            break;
        }
        if (!emits_record(inst))
            continue;

        // One key bit serves both meanings, so a form with it set either tests a condition or sets
        // flags, depending on its opcode.
        u32 const bit1 = (inst.condition() != COND_ALWAYS || inst.flags() != 0) ? 2 : 0;
        u32 const sizebit = (inst.size() == 8) ? 1 : 0;

        // The two special records below advance dst by fixed amounts, 16 and 32 bytes; these have
        // to equal the sizes that the first pass counted.
        static_assert(record_slots(OP_JMP) == 1 && record_slots(SOP_HASHJMP_KNOWN) == 3);
        if (inst.opcode() == OP_JMP)
        {
            wr<u64>(dst, header(condition_bits(inst) | (OP_JMP << 2) | bit1 | sizebit));
            u8 *const slot = dst + 8;
            // The slot holds the target itself, not a pointer to an operand. For a label further
            // on in the block, fixup_label fills it in once the label's address is known.
            wr<drccodeptr>(slot, m_labels.get_codeptr(inst.param(0).label(), m_fixup_delegate, slot));
            dst += 16;
            continue;
        }

        // The code a known target's entry holds sits in the stream, re-pointed whenever a later
        // block takes the entry over, until the next reset drops this code with it.
        if (inst.opcode() == OP_HASHJMP && inst.param(0).is_immediate() && inst.param(1).is_immediate() &&
            inst.param(2).type() == parameter::PTYPE_CODE_HANDLE)
        {
            u32 const mode = u32(inst.param(0).value());
            u32 const pc = u32(inst.param(1).value());
            // Without a table entry for this mode and PC the instruction falls through to the
            // general form, which looks the target up each time it runs.
            if (m_hash.entry(mode, pc))
            {
                // The key has neither the size nor the condition bit, matching the one case this
                // opcode has in execute.
                wr<u64>(dst, header(SOP_HASHJMP_KNOWN << 2));
                // May be null if nothing has been generated for the target yet; the handler then
                // uses the no-code handle until the slot is filled.
                wr<drccodeptr>(dst + 8, m_hash.raw_codeptr(mode, pc));
                // The PC sits in the slot as a plain number, unlike an ordinary operand, and the
                // handler reads it directly.
                wr<u64>(dst + 16, pc);
                wr<void const *>(dst + 24, reinterpret_cast<void const *>(uintptr_t(inst.param(2).value())));
                // Kept aside until the block is complete. Joining m_links now would leave a
                // pointer into an unfinished stream if a later instruction aborted.
                m_block_links.emplace_back(u64(mode) << 32 | pc, dst + 8);
                dst += 32;
                continue;
            }
        }

        int psize[4];
        u32 const opcode = stream_opcode(inst, psize);
        u32 const slots = record_slots(opcode);
        std::size_t const bytes = 8 * (1 + std::size_t(slots));
        // Catches an instruction with more operands than its form has slots, and a mismatch
        // between the two passes that would push a record into the inline values.
        if (inst.numparams() > slots || bytes > std::size_t(records_end - dst))
            throw emu_fatalerror("drcbe_c: %s has no form of its operands\n", inst.disasm().c_str());
        // room for the most inline values a record takes, each at most 8 bytes
        if (8 * 4 > std::size_t(m_cache.limit() - immed))
            block.abort();

        wr<u64>(dst, header(condition_bits(inst) | (opcode << 2) | bit1 | sizebit));
        u8 *slot = dst + 8;
        for (int p = 0; p < inst.numparams(); ++p)
            output_parameter(&slot, &immed, psize[p], inst.param(p));
        // Slots without an operand get a readable zero, so the record has its full fixed size and
        // no stale bytes are taken for pointers.
        for (int p = inst.numparams(); p < int(slots); ++p, slot += 8)
            wr<void const *>(slot, &s_immediate_zero);
        dst += bytes;
        // the values take whole slots, zero past the last one (a 4-byte one, but for odd sizes)
        if ((reinterpret_cast<uintptr_t>(immed) & 7) == 4)
        {
            // Keeps the next value aligned to eight bytes; a 4-byte immediate of 5 thus takes a
            // slot holding 5 and then 0.
            wr<u32>(immed, 0);
            immed += 4;
        }
        for (; (reinterpret_cast<uintptr_t>(immed) & 7) != 0; ++immed)
            *immed = 0;
        *cachetop = immed;
    }

    // the block can no longer abort: its links join the others, and every link to its entries,
    // older ones included, goes straight to them
    for (auto const &[key, slot] : m_block_links)
        m_links[key].push_back(slot);
    // Because this block's own links have joined already, a loop back to its own start is linked
    // too. Slots in older blocks that held null, or code since replaced, now lead here without a
    // table lookup.
    for (auto const &[key, code] : m_block_hashes)
        if (auto const found = m_links.find(key); found != m_links.end())
            for (u8 *const slot : found->second)
                wr<drccodeptr>(slot, code);

    m_cache.end_codegen();
    m_hash.block_end(block);
    m_labels.block_end(block);
    m_map.block_end(block);
}

//-------------------------------------------------
//  execution
//-------------------------------------------------

namespace
{

// The stream stores the handle and not its code, so a handle bound after the calling block was
// generated, or bound anew, works without patching. One that has no code stops the run with an
// error that names it.
u8 const *handle_code(void *handle)
{
    auto const &h = *static_cast<code_handle const *>(handle);
    if (!h.codeptr())
        throw emu_fatalerror("drcuml_state::execute: handle %s has no code\n", h.string());
    return static_cast<u8 const *>(h.codeptr());
}

} // anonymous namespace

// Interprets records from the entry's code until an EXIT returns its operand. Registers live in
// m_state and survive between calls, while flags and the call stack are local and start afresh.
// The entry must already have code.
int drcbe_c::execute(code_handle &entry)
{
    m_cache.codegen_complete();

    drcbe_machine_state &state = m_state;
    u8 const *inst = static_cast<u8 const *>(entry.codeptr());
    u8 flags = 0;
    // Positions in the stream to which RET goes back. Element 0 doubles as the place RECOVER looks
    // up, so a failed HASHJMP stores there directly.
    u8 const *callstack[32] = {};
    unsigned depth = 0;

    // Refuses the 33rd entry with an error, so nested calls cannot write past the array.
    auto push = [&](u8 const *position)
    {
        if (depth >= std::size(callstack))
            throw emu_fatalerror("drcbe_c: call stack overflow\n");
        callstack[depth++] = position;
    };
    // The space number is an operand read at run time, so it is checked at each access: it must be
    // within the array and the space must exist. The index is returned to serve both m_space and
    // m_accessors.
    auto check_space = [&](operands p, int n) -> u32
    {
        u32 const spacenum = in<u32>(p, n);
        if (spacenum >= m_space.size() || !m_space[spacenum])
            throw emu_fatalerror("drcbe_c: no address space %u\n", spacenum);
        return spacenum;
    };
    auto space_of = [&](operands p, int n) -> address_space & { return *m_space[check_space(p, n)]; };
    auto acc = [&](operands p, int n) -> data_accessors const & { return m_accessors[check_space(p, n)]; };

// The case macros generate the switch's handlers for one routine, one for each combination of size
// and flag bit that exists. They may use FORM_ENTRY before its definition, because a macro is
// expanded where it is used.
#define FORMS4(op, fn)                                                                                                 \
    case K(op, 4, 0):                                                                                                  \
        FORM_ENTRY(op);                                                                                                \
        fn<u32, false>(p, flags);                                                                                      \
        break;                                                                                                         \
    case K(op, 4, 1):                                                                                                  \
        FORM_ENTRY(op);                                                                                                \
        fn<u32, true>(p, flags);                                                                                       \
        break;
// Adds the two 8-byte forms to the 4-byte ones. The routine must be a template over type and flag
// use, so each form gets a body without run-time tests of either.
#define FORMS(op, fn)                                                                                                  \
    FORMS4(op, fn)                                                                                                     \
    case K(op, 8, 0):                                                                                                  \
        FORM_ENTRY(op);                                                                                                \
        fn<u64, false>(p, flags);                                                                                      \
        break;                                                                                                         \
    case K(op, 8, 1):                                                                                                  \
        FORM_ENTRY(op);                                                                                                \
        fn<u64, true>(p, flags);                                                                                       \
        break;
// The four forms of a shift, spelled out because op_shift takes the kind as an extra template
// argument.
#define SHIFT_FORMS(op, kind)                                                                                          \
    case K(op, 4, 0):                                                                                                  \
        FORM_ENTRY(op);                                                                                                \
        op_shift<u32, shift_kind::kind, false>(p, flags);                                                              \
        break;                                                                                                         \
    case K(op, 4, 1):                                                                                                  \
        FORM_ENTRY(op);                                                                                                \
        op_shift<u32, shift_kind::kind, true>(p, flags);                                                               \
        break;                                                                                                         \
    case K(op, 8, 0):                                                                                                  \
        FORM_ENTRY(op);                                                                                                \
        op_shift<u64, shift_kind::kind, false>(p, flags);                                                              \
        break;                                                                                                         \
    case K(op, 8, 1):                                                                                                  \
        FORM_ENTRY(op);                                                                                                \
        op_shift<u64, shift_kind::kind, true>(p, flags);                                                               \
        break;
// One handler for each of the four scales, so the shift is a constant in each. The 4-byte forms
// come first, and the macro then expands the 8-byte ones.
#define LOAD_FORMS(base, size, Item, Signed)                                                                           \
    case K(base + 4 * size + 0, 4, 0):                                                                                 \
        FORM_ENTRY(base + 4 * size + 0);                                                                               \
        op_load<u32, Item, 0, Signed>(p);                                                                              \
        break;                                                                                                         \
    case K(base + 4 * size + 1, 4, 0):                                                                                 \
        FORM_ENTRY(base + 4 * size + 1);                                                                               \
        op_load<u32, Item, 1, Signed>(p);                                                                              \
        break;                                                                                                         \
    case K(base + 4 * size + 2, 4, 0):                                                                                 \
        FORM_ENTRY(base + 4 * size + 2);                                                                               \
        op_load<u32, Item, 2, Signed>(p);                                                                              \
        break;                                                                                                         \
    case K(base + 4 * size + 3, 4, 0):                                                                                 \
        FORM_ENTRY(base + 4 * size + 3);                                                                               \
        op_load<u32, Item, 3, Signed>(p);                                                                              \
        break;                                                                                                         \
        LOAD_FORMS8(base, size, Item, Signed)
// Used alone for qword items, which have no 4-byte form.
#define LOAD_FORMS8(base, size, Item, Signed)                                                                          \
    case K(base + 4 * size + 0, 8, 0):                                                                                 \
        FORM_ENTRY(base + 4 * size + 0);                                                                               \
        op_load<u64, Item, 0, Signed>(p);                                                                              \
        break;                                                                                                         \
    case K(base + 4 * size + 1, 8, 0):                                                                                 \
        FORM_ENTRY(base + 4 * size + 1);                                                                               \
        op_load<u64, Item, 1, Signed>(p);                                                                              \
        break;                                                                                                         \
    case K(base + 4 * size + 2, 8, 0):                                                                                 \
        FORM_ENTRY(base + 4 * size + 2);                                                                               \
        op_load<u64, Item, 2, Signed>(p);                                                                              \
        break;                                                                                                         \
    case K(base + 4 * size + 3, 8, 0):                                                                                 \
        FORM_ENTRY(base + 4 * size + 3);                                                                               \
        op_load<u64, Item, 3, Signed>(p);                                                                              \
        break;
// As with loads, qword items use just this macro.
#define STORE_FORMS8(size, Item)                                                                                       \
    case K(SOP_STORE + 4 * size + 0, 8, 0):                                                                            \
        FORM_ENTRY(SOP_STORE + 4 * size + 0);                                                                          \
        op_store<u64, Item, 0>(p);                                                                                     \
        break;                                                                                                         \
    case K(SOP_STORE + 4 * size + 1, 8, 0):                                                                            \
        FORM_ENTRY(SOP_STORE + 4 * size + 1);                                                                          \
        op_store<u64, Item, 1>(p);                                                                                     \
        break;                                                                                                         \
    case K(SOP_STORE + 4 * size + 2, 8, 0):                                                                            \
        FORM_ENTRY(SOP_STORE + 4 * size + 2);                                                                          \
        op_store<u64, Item, 2>(p);                                                                                     \
        break;                                                                                                         \
    case K(SOP_STORE + 4 * size + 3, 8, 0):                                                                            \
        FORM_ENTRY(SOP_STORE + 4 * size + 3);                                                                          \
        op_store<u64, Item, 3>(p);                                                                                     \
        break;
#define STORE_FORMS(size, Item)                                                                                        \
    case K(SOP_STORE + 4 * size + 0, 4, 0):                                                                            \
        FORM_ENTRY(SOP_STORE + 4 * size + 0);                                                                          \
        op_store<u32, Item, 0>(p);                                                                                     \
        break;                                                                                                         \
    case K(SOP_STORE + 4 * size + 1, 4, 0):                                                                            \
        FORM_ENTRY(SOP_STORE + 4 * size + 1);                                                                          \
        op_store<u32, Item, 1>(p);                                                                                     \
        break;                                                                                                         \
    case K(SOP_STORE + 4 * size + 2, 4, 0):                                                                            \
        FORM_ENTRY(SOP_STORE + 4 * size + 2);                                                                          \
        op_store<u32, Item, 2>(p);                                                                                     \
        break;                                                                                                         \
    case K(SOP_STORE + 4 * size + 3, 4, 0):                                                                            \
        FORM_ENTRY(SOP_STORE + 4 * size + 3);                                                                          \
        op_store<u32, Item, 3>(p);                                                                                     \
        break;                                                                                                         \
        STORE_FORMS8(size, Item)
// Reads the current record's word through inst, which stays on it until the handler is done. The
// key in bits 0 to 11 cannot disturb the test, since the map's entries have nothing below bit 12.
#define CONDITION_FAILS ((rd<u32>(inst) & s_condition_map[flags & 31]) == 0)

// Each handler ends in a dispatch of its own, so the host predicts every form's successor apart.
// The first run passes every key through the switch to find where its handler starts.
// A record's size is fixed by its form, so the next record's place is known without reading
// this one. p is opaque to each handler: otherwise g++ computes the operand and next-record
// addresses that several handlers share in every dispatch, before the jump.
#define FORM_ENTRY_AT(n, op)                                                                                           \
    if (filling)                                                                                                       \
    {                                                                                                                  \
        forms[key] = &&form_##n;                                                                                       \
        goto filled;                                                                                                   \
    }                                                                                                                  \
    form_##n : asm("" : "+r"(p));                                                                                      \
    next = reinterpret_cast<u8 const *>(p + SLOTS<(op)>);
// The extra level lets __COUNTER__ turn into a number before ## pastes it into the label's name.
#define FORM_ENTRY_N(n, op) FORM_ENTRY_AT(n, op)
// The counter gives every expansion a label of its own, which is needed because an opcode appears
// in several cases.
#define FORM_ENTRY(op) FORM_ENTRY_N(__COUNTER__, op)

    u32 key = 0;
    operands p = nullptr;
    u8 const *next = nullptr;
    // An empty table marks the first run on this object; later runs find it filled and go straight
    // to the dispatch.
    bool filling = m_forms.empty();
    // 0x1000 entries cover every value of a 12-bit key, so a header masked to 0xFFF cannot index
    // past the end.
    if (filling)
        m_forms.resize(0x1000);
    void **const forms = m_forms.data();
    if (filling)
        goto select;

// Expects inst at a header. p is set to the first slot, and the key's second copy picks the
// handler without any masking.
dispatch:
    p = reinterpret_cast<void *const *>(inst + 8);
    goto *forms[rd<u16>(inst + 6)];

// Reached only while the table is being filled: with key set, the switch goes to the case, whose
// FORM_ENTRY records its label and leaves before any of the handler's work is done.
select:
    switch (key)
    {
    // control and state
    case K(OP_HANDLE, 4, 0):
        // These opcodes never become records, so arriving here means a damaged stream. While
        // filling, each case still records its own entry; falling through happens only in a real
        // run.
        FORM_ENTRY(OP_HANDLE);
        [[fallthrough]];
    case K(OP_HASH, 4, 0):
        FORM_ENTRY(OP_HASH);
        [[fallthrough]];
    case K(OP_LABEL, 4, 0):
        FORM_ENTRY(OP_LABEL);
        [[fallthrough]];
    case K(OP_COMMENT, 4, 0):
        FORM_ENTRY(OP_COMMENT);
        [[fallthrough]];
    case K(OP_MAPVAR, 4, 0):
        FORM_ENTRY(OP_MAPVAR);
        throw emu_fatalerror("Unexpected opcode\n");

    case K(OP_DEBUG, 4, 0):
        FORM_ENTRY(OP_DEBUG);
        // The hook is called only while the machine asks for it and the device has a debugger
        // interface, so the record costs little otherwise.
        if ((m_device.machine().debug_flags & DEBUG_FLAG_CALL_HOOK) && m_device.debug())
            m_device.debug()->instruction_hook(in<u32>(p, 0));
        break;

    // The conditional form tests and then falls into the unconditional one. Passing a second
    // FORM_ENTRY is harmless: filling is over by then, and next gets the same value again.
    case K(OP_EXIT, 4, 1):
        FORM_ENTRY(OP_EXIT);
        if (CONDITION_FAILS)
            break;
        [[fallthrough]];
    case K(OP_EXIT, 4, 0):
        FORM_ENTRY(OP_EXIT);
        return int(in<u32>(p, 0));

    case K(OP_HASHJMP, 4, 0):
        FORM_ENTRY(OP_HASHJMP);
        {
            // The operands are read at run time, so a computed PC works; the price is a lookup in
            // m_hash at each jump.
            u32 const pc = in<u32>(p, 1);
            u8 const *const code = m_hash.get_codeptr(in<u32>(p, 0), pc);
            if (code)
            {
                // A jump to other code abandons the calls in progress, so the stack is emptied
                // instead of growing with every jump.
                depth = 0;
                next = code;
            }
            else
            {
                // Makes this jump the outermost position, so the no-code handler can RECOVER the
                // map variables in force here. p lies inside the record: past its start, where a
                // change made just before it is bound, and short of the next record.
                callstack[0] = reinterpret_cast<u8 const *>(p);
                depth = 1;
                // The missing PC is passed on in exp, from where the handler's code can fetch it
                // with GETEXP.
                state.exp = pc;
                next = handle_code(p[2]);
            }
            break;
        }

    case K(SOP_HASHJMP_KNOWN, 4, 0):
        FORM_ENTRY(SOP_HASHJMP_KNOWN);
        // The slot is read afresh each time, so it sees the address generate writes there when the
        // target's code appears or is replaced. Null means there is none yet, and the rest is as
        // in the general form.
        if (u8 const *const code = static_cast<u8 const *>(p[0]))
        {
            depth = 0;
            next = code;
        }
        else
        {
            callstack[0] = reinterpret_cast<u8 const *>(p);
            depth = 1;
            // Takes the number from the slot itself; going through in would treat the PC as an
            // address.
            state.exp = u32(rd<u64>(&p[1]));
            next = handle_code(p[2]);
        }
        break;

    case K(OP_JMP, 4, 1):
        FORM_ENTRY(OP_JMP);
        if (CONDITION_FAILS)
            break;
        [[fallthrough]];
    case K(OP_JMP, 4, 0):
        FORM_ENTRY(OP_JMP);
        // The slot is the target address, already resolved to a record in the same block, and the
        // call stack stays as it is.
        next = static_cast<u8 const *>(p[0]);
        break;

    case K(OP_EXH, 4, 1):
        FORM_ENTRY(OP_EXH);
        if (CONDITION_FAILS)
            break;
        [[fallthrough]];
    case K(OP_EXH, 4, 0):
        FORM_ENTRY(OP_EXH);
        // Raises an exception: the parameter goes into exp, and the position pushed is inside this
        // record, so that RECOVER sees the map variables as they stood here when this is the
        // outermost entry.
        state.exp = in<u32>(p, 1);
        push(reinterpret_cast<u8 const *>(p));
        next = handle_code(p[0]);
        break;

    case K(OP_CALLH, 4, 1):
        FORM_ENTRY(OP_CALLH);
        if (CONDITION_FAILS)
            break;
        [[fallthrough]];
    case K(OP_CALLH, 4, 0):
        FORM_ENTRY(OP_CALLH);
        // The return position is the record after this one, which FORM_ENTRY has already put in
        // next.
        push(next);
        next = handle_code(p[0]);
        break;

    case K(OP_RET, 4, 1):
        FORM_ENTRY(OP_RET);
        if (CONDITION_FAILS)
            break;
        [[fallthrough]];
    case K(OP_RET, 4, 0):
        FORM_ENTRY(OP_RET);
        // A return without a call would read below the array, so it is an error instead.
        if (depth == 0)
            throw emu_fatalerror("drcbe_c: RET with an empty call stack\n");
        next = callstack[--depth];
        break;

    case K(OP_CALLC, 4, 1):
        FORM_ENTRY(OP_CALLC);
        if (CONDITION_FAILS)
            break;
        [[fallthrough]];
    case K(OP_CALLC, 4, 0):
        FORM_ENTRY(OP_CALLC);
        // The function gets its single argument straight from the slot. Anything it exchanges with
        // the generated code must go through memory.
        reinterpret_cast<c_function>(p[0])(p[1]);
        break;

    case K(OP_RECOVER, 4, 0):
        FORM_ENTRY(OP_RECOVER);
        // Uses the outermost position, not the latest: a handler may have called further
        // subroutines, but the variables wanted are those at the point where the main code was
        // left.
        out<u32>(p, 0, m_map.get_value(const_cast<drccodeptr>(callstack[0]), MAPVAR_M0 + in<u32>(p, 1)));
        break;

    case K(OP_SETFMOD, 4, 0):
        FORM_ENTRY(OP_SETFMOD);
        // Only stored: it can be read back with GETFMOD and travels with SAVE and RESTORE.
        state.fmod = u8(in<u32>(p, 0));
        break;
    case K(OP_GETFMOD, 4, 0):
        FORM_ENTRY(OP_GETFMOD);
        out<u32>(p, 0, state.fmod);
        break;
    case K(OP_GETEXP, 4, 0):
        FORM_ENTRY(OP_GETEXP);
        out<u32>(p, 0, state.exp);
        break;
    case K(OP_GETFLGS, 4, 0):
        FORM_ENTRY(OP_GETFLGS);
        // Returns just the flags named in the mask, at their own bit positions.
        out<u32>(p, 0, flags & in<u32>(p, 1));
        break;

    case K(OP_SAVE, 4, 0):
        FORM_ENTRY(OP_SAVE);
        // Copies the whole state and then sets the copy's flags, because the live flags are in a
        // local variable and the field in m_state may be out of date.
        std::memcpy(p[0], &state, sizeof(state));
        static_cast<drcbe_machine_state *>(p[0])->flags = flags;
        break;
    case K(OP_RESTORE, 4, 0):
        FORM_ENTRY(OP_RESTORE);
        [[fallthrough]];
    // Registered with and without the flag bit, since restoring replaces the flags and an
    // instruction may be marked as setting them. The local copy must be refreshed from the state
    // after the copy.
    case K(OP_RESTORE, 4, 1):
        FORM_ENTRY(OP_RESTORE);
        std::memcpy(&state, p[0], sizeof(state));
        flags = state.flags;
        break;

        // host memory
        LOAD_FORMS(SOP_LOAD, SIZE_BYTE, u8, false)
        LOAD_FORMS(SOP_LOAD, SIZE_WORD, u16, false)
        LOAD_FORMS(SOP_LOAD, SIZE_DWORD, u32, false)
        LOAD_FORMS8(SOP_LOAD, SIZE_QWORD, u64, false)
        LOAD_FORMS(SOP_LOADS, SIZE_BYTE, u8, true)
        LOAD_FORMS(SOP_LOADS, SIZE_WORD, u16, true)
        LOAD_FORMS(SOP_LOADS, SIZE_DWORD, u32, true)
        LOAD_FORMS8(SOP_LOADS, SIZE_QWORD, u64, true)
        STORE_FORMS(SIZE_BYTE, u8)
        STORE_FORMS(SIZE_WORD, u16)
        STORE_FORMS(SIZE_DWORD, u32)
        STORE_FORMS8(SIZE_QWORD, u64)

    // address spaces
    case K(SOP_READ + SIZE_BYTE, 4, 0):
        // Addresses are 32-bit, and the value read is zero-extended to the result's size, which is
        // all that separates the 4-byte form from the 8-byte one. A qword read has only the 8-byte
        // form.
        FORM_ENTRY(SOP_READ + SIZE_BYTE);
        out<u32>(p, 0, acc(p, 2).read_byte(space_of(p, 2), in<u32>(p, 1)));
        break;
    case K(SOP_READ + SIZE_BYTE, 8, 0):
        FORM_ENTRY(SOP_READ + SIZE_BYTE);
        out<u64>(p, 0, acc(p, 2).read_byte(space_of(p, 2), in<u32>(p, 1)));
        break;
    case K(SOP_READ + SIZE_WORD, 4, 0):
        FORM_ENTRY(SOP_READ + SIZE_WORD);
        out<u32>(p, 0, acc(p, 2).read_word(space_of(p, 2), in<u32>(p, 1)));
        break;
    case K(SOP_READ + SIZE_WORD, 8, 0):
        FORM_ENTRY(SOP_READ + SIZE_WORD);
        out<u64>(p, 0, acc(p, 2).read_word(space_of(p, 2), in<u32>(p, 1)));
        break;
    case K(SOP_READ + SIZE_DWORD, 4, 0):
        FORM_ENTRY(SOP_READ + SIZE_DWORD);
        out<u32>(p, 0, acc(p, 2).read_dword(space_of(p, 2), in<u32>(p, 1)));
        break;
    case K(SOP_READ + SIZE_DWORD, 8, 0):
        FORM_ENTRY(SOP_READ + SIZE_DWORD);
        out<u64>(p, 0, acc(p, 2).read_dword(space_of(p, 2), in<u32>(p, 1)));
        break;
    case K(SOP_READ + SIZE_QWORD, 8, 0):
        FORM_ENTRY(SOP_READ + SIZE_QWORD);
        out<u64>(p, 0, acc(p, 2).read_qword(space_of(p, 2), in<u32>(p, 1)));
        break;

    case K(SOP_READM + SIZE_WORD, 4, 0):
        // Only as much of the mask as the item is wide is read, so a word access uses the low two
        // bytes of a 4- or 8-byte mask.
        FORM_ENTRY(SOP_READM + SIZE_WORD);
        out<u32>(p, 0, acc(p, 3).read_word_masked(space_of(p, 3), in<u32>(p, 1), in<u16>(p, 2)));
        break;
    case K(SOP_READM + SIZE_WORD, 8, 0):
        FORM_ENTRY(SOP_READM + SIZE_WORD);
        out<u64>(p, 0, acc(p, 3).read_word_masked(space_of(p, 3), in<u32>(p, 1), in<u16>(p, 2)));
        break;
    case K(SOP_READM + SIZE_DWORD, 4, 0):
        FORM_ENTRY(SOP_READM + SIZE_DWORD);
        out<u32>(p, 0, acc(p, 3).read_dword_masked(space_of(p, 3), in<u32>(p, 1), in<u32>(p, 2)));
        break;
    case K(SOP_READM + SIZE_DWORD, 8, 0):
        FORM_ENTRY(SOP_READM + SIZE_DWORD);
        out<u64>(p, 0, acc(p, 3).read_dword_masked(space_of(p, 3), in<u32>(p, 1), in<u32>(p, 2)));
        break;
    case K(SOP_READM + SIZE_QWORD, 8, 0):
        FORM_ENTRY(SOP_READM + SIZE_QWORD);
        out<u64>(p, 0, acc(p, 3).read_qword_masked(space_of(p, 3), in<u32>(p, 1), in<u64>(p, 2)));
        break;

    case K(SOP_WRITE + SIZE_BYTE, 4, 0):
        // Both sizes share one body, because just the item's own bytes are taken from the source
        // operand.
        FORM_ENTRY(SOP_WRITE + SIZE_BYTE);
        [[fallthrough]];
    case K(SOP_WRITE + SIZE_BYTE, 8, 0):
        FORM_ENTRY(SOP_WRITE + SIZE_BYTE);
        acc(p, 2).write_byte(space_of(p, 2), in<u32>(p, 0), in<u8>(p, 1));
        break;
    case K(SOP_WRITE + SIZE_WORD, 4, 0):
        FORM_ENTRY(SOP_WRITE + SIZE_WORD);
        [[fallthrough]];
    case K(SOP_WRITE + SIZE_WORD, 8, 0):
        FORM_ENTRY(SOP_WRITE + SIZE_WORD);
        acc(p, 2).write_word(space_of(p, 2), in<u32>(p, 0), in<u16>(p, 1));
        break;
    case K(SOP_WRITE + SIZE_DWORD, 4, 0):
        FORM_ENTRY(SOP_WRITE + SIZE_DWORD);
        [[fallthrough]];
    case K(SOP_WRITE + SIZE_DWORD, 8, 0):
        FORM_ENTRY(SOP_WRITE + SIZE_DWORD);
        acc(p, 2).write_dword(space_of(p, 2), in<u32>(p, 0), in<u32>(p, 1));
        break;
    case K(SOP_WRITE + SIZE_QWORD, 8, 0):
        FORM_ENTRY(SOP_WRITE + SIZE_QWORD);
        acc(p, 2).write_qword(space_of(p, 2), in<u32>(p, 0), in<u64>(p, 1));
        break;

    case K(SOP_WRITEM + SIZE_WORD, 4, 0):
        FORM_ENTRY(SOP_WRITEM + SIZE_WORD);
        [[fallthrough]];
    case K(SOP_WRITEM + SIZE_WORD, 8, 0):
        FORM_ENTRY(SOP_WRITEM + SIZE_WORD);
        acc(p, 3).write_word_masked(space_of(p, 3), in<u32>(p, 0), in<u16>(p, 1), in<u16>(p, 2));
        break;
    case K(SOP_WRITEM + SIZE_DWORD, 4, 0):
        FORM_ENTRY(SOP_WRITEM + SIZE_DWORD);
        [[fallthrough]];
    case K(SOP_WRITEM + SIZE_DWORD, 8, 0):
        FORM_ENTRY(SOP_WRITEM + SIZE_DWORD);
        acc(p, 3).write_dword_masked(space_of(p, 3), in<u32>(p, 0), in<u32>(p, 1), in<u32>(p, 2));
        break;
    case K(SOP_WRITEM + SIZE_QWORD, 8, 0):
        FORM_ENTRY(SOP_WRITEM + SIZE_QWORD);
        acc(p, 3).write_qword_masked(space_of(p, 3), in<u32>(p, 0), in<u64>(p, 1), in<u64>(p, 2));
        break;

    // moves and bits
    case K(OP_CARRY, 4, 1):
        // Only the forms with the flag bit exist for CARRY, CMP, TEST and FCMP, because
        // emits_record leaves the others out of the stream.
        FORM_ENTRY(OP_CARRY);
        op_carry<u32>(p, flags);
        break;
    case K(OP_CARRY, 8, 1):
        FORM_ENTRY(OP_CARRY);
        op_carry<u64>(p, flags);
        break;
    case K(OP_SET, 4, 1):
        FORM_ENTRY(OP_SET);
        // The condition is the input here and not a guard: the destination is written either way,
        // with 0 or 1 at full width.
        out<u32>(p, 0, CONDITION_FAILS ? 0 : 1);
        break;
    case K(OP_SET, 8, 1):
        FORM_ENTRY(OP_SET);
        out<u64>(p, 0, CONDITION_FAILS ? 0 : 1);
        break;
    case K(OP_MOV, 4, 1):
        // A failed condition leaves the destination untouched; next already points past the
        // record, so breaking out is all that is needed.
        FORM_ENTRY(OP_MOV);
        if (CONDITION_FAILS)
            break;
        [[fallthrough]];
    case K(OP_MOV, 4, 0):
        FORM_ENTRY(OP_MOV);
        out<u32>(p, 0, in<u32>(p, 1));
        break;
    case K(OP_MOV, 8, 1):
        FORM_ENTRY(OP_MOV);
        if (CONDITION_FAILS)
            break;
        [[fallthrough]];
    case K(OP_MOV, 8, 0):
        FORM_ENTRY(OP_MOV);
        out<u64>(p, 0, in<u64>(p, 1));
        break;

    case K(SOP_SEXT + SIZE_BYTE, 4, 0):
        FORM_ENTRY(SOP_SEXT + SIZE_BYTE);
        op_sext<u32, u8, false>(p, flags);
        break;
    case K(SOP_SEXT + SIZE_BYTE, 4, 1):
        FORM_ENTRY(SOP_SEXT + SIZE_BYTE);
        op_sext<u32, u8, true>(p, flags);
        break;
    case K(SOP_SEXT + SIZE_BYTE, 8, 0):
        FORM_ENTRY(SOP_SEXT + SIZE_BYTE);
        op_sext<u64, u8, false>(p, flags);
        break;
    case K(SOP_SEXT + SIZE_BYTE, 8, 1):
        FORM_ENTRY(SOP_SEXT + SIZE_BYTE);
        op_sext<u64, u8, true>(p, flags);
        break;
    case K(SOP_SEXT + SIZE_WORD, 4, 0):
        FORM_ENTRY(SOP_SEXT + SIZE_WORD);
        op_sext<u32, u16, false>(p, flags);
        break;
    case K(SOP_SEXT + SIZE_WORD, 4, 1):
        FORM_ENTRY(SOP_SEXT + SIZE_WORD);
        op_sext<u32, u16, true>(p, flags);
        break;
    case K(SOP_SEXT + SIZE_WORD, 8, 0):
        FORM_ENTRY(SOP_SEXT + SIZE_WORD);
        op_sext<u64, u16, false>(p, flags);
        break;
    case K(SOP_SEXT + SIZE_WORD, 8, 1):
        FORM_ENTRY(SOP_SEXT + SIZE_WORD);
        op_sext<u64, u16, true>(p, flags);
        break;
    case K(SOP_SEXT + SIZE_DWORD, 8, 0):
        // A dword source has 8-byte forms only, as there would be nothing to extend in a 4-byte
        // one.
        FORM_ENTRY(SOP_SEXT + SIZE_DWORD);
        op_sext<u64, u32, false>(p, flags);
        break;
    case K(SOP_SEXT + SIZE_DWORD, 8, 1):
        FORM_ENTRY(SOP_SEXT + SIZE_DWORD);
        op_sext<u64, u32, true>(p, flags);
        break;

        // These routines take their flags from the template argument, so the second key bit means
        // flags here and no condition is tested.
        FORMS(OP_ROLAND, op_roland)
        FORMS(OP_ROLINS, op_rolins)
        FORMS(OP_ADD, op_add)
        FORMS(OP_ADDC, op_addc)
        FORMS(OP_SUB, op_sub)
        FORMS(OP_SUBB, op_subb)
    case K(OP_CMP, 4, 1):
        FORM_ENTRY(OP_CMP);
        op_cmp<u32>(p, flags);
        break;
    case K(OP_CMP, 8, 1):
        FORM_ENTRY(OP_CMP);
        op_cmp<u64>(p, flags);
        break;

    case K(OP_MULU, 4, 0):
        FORM_ENTRY(OP_MULU);
        op_mul32<false, false>(p, flags);
        break;
    case K(OP_MULU, 4, 1):
        FORM_ENTRY(OP_MULU);
        op_mul32<false, true>(p, flags);
        break;
    case K(OP_MULU, 8, 0):
        FORM_ENTRY(OP_MULU);
        op_mul64<false, false>(p, flags);
        break;
    case K(OP_MULU, 8, 1):
        FORM_ENTRY(OP_MULU);
        op_mul64<false, true>(p, flags);
        break;
    case K(OP_MULS, 4, 0):
        FORM_ENTRY(OP_MULS);
        op_mul32<true, false>(p, flags);
        break;
    case K(OP_MULS, 4, 1):
        FORM_ENTRY(OP_MULS);
        op_mul32<true, true>(p, flags);
        break;
    case K(OP_MULS, 8, 0):
        FORM_ENTRY(OP_MULS);
        op_mul64<true, false>(p, flags);
        break;
    case K(OP_MULS, 8, 1):
        FORM_ENTRY(OP_MULS);
        op_mul64<true, true>(p, flags);
        break;
        FORMS(OP_DIVU, op_divu)
        FORMS(OP_DIVS, op_divs)

        FORMS(OP_AND, op_and)
    case K(OP_TEST, 4, 1):
        FORM_ENTRY(OP_TEST);
        op_test<u32>(p, flags);
        break;
    case K(OP_TEST, 8, 1):
        FORM_ENTRY(OP_TEST);
        op_test<u64>(p, flags);
        break;
        FORMS(OP_OR, op_or)
        FORMS(OP_XOR, op_xor)
        FORMS(OP_LZCNT, op_lzcnt)
        FORMS(OP_TZCNT, op_tzcnt)
        FORMS(OP_BSWAP, op_bswap)

        SHIFT_FORMS(OP_SHL, SHL)
        SHIFT_FORMS(OP_SHR, SHR)
        SHIFT_FORMS(OP_SAR, SAR)
        SHIFT_FORMS(OP_ROL, ROL)
        SHIFT_FORMS(OP_ROLC, ROLC)
        SHIFT_FORMS(OP_ROR, ROR)
        SHIFT_FORMS(OP_RORC, RORC)

    // floating point
    case K(OP_FLOAD, 4, 0):
        // Moves bits as integers, so NaN payloads and signed zeros arrive unchanged. The index
        // always steps in whole items, 4 or 8 bytes, unlike the integer loads with their separate
        // scale.
        FORM_ENTRY(OP_FLOAD);
        out<u32>(p, 0, rd<u32>(static_cast<u8 const *>(p[1]) + 4 * std::size_t(in<u32>(p, 2))));
        break;
    case K(OP_FLOAD, 8, 0):
        FORM_ENTRY(OP_FLOAD);
        out<u64>(p, 0, rd<u64>(static_cast<u8 const *>(p[1]) + 8 * std::size_t(in<u32>(p, 2))));
        break;
    case K(OP_FSTORE, 4, 0):
        FORM_ENTRY(OP_FSTORE);
        wr<u32>(static_cast<u8 *>(p[0]) + 4 * std::size_t(in<u32>(p, 1)), in<u32>(p, 2));
        break;
    case K(OP_FSTORE, 8, 0):
        FORM_ENTRY(OP_FSTORE);
        wr<u64>(static_cast<u8 *>(p[0]) + 8 * std::size_t(in<u32>(p, 1)), in<u64>(p, 2));
        break;
    case K(OP_FREAD, 4, 0):
        // The access is an ordinary dword or qword read whose bits land in the register without
        // conversion.
        FORM_ENTRY(OP_FREAD);
        out<u32>(p, 0, acc(p, 2).read_dword(space_of(p, 2), in<u32>(p, 1)));
        break;
    case K(OP_FREAD, 8, 0):
        FORM_ENTRY(OP_FREAD);
        out<u64>(p, 0, acc(p, 2).read_qword(space_of(p, 2), in<u32>(p, 1)));
        break;
    case K(OP_FWRITE, 4, 0):
        FORM_ENTRY(OP_FWRITE);
        acc(p, 2).write_dword(space_of(p, 2), in<u32>(p, 0), in<u32>(p, 1));
        break;
    case K(OP_FWRITE, 8, 0):
        FORM_ENTRY(OP_FWRITE);
        acc(p, 2).write_qword(space_of(p, 2), in<u32>(p, 0), in<u64>(p, 1));
        break;

    case K(OP_FMOV, 4, 1):
        FORM_ENTRY(OP_FMOV);
        if (CONDITION_FAILS)
            break;
        [[fallthrough]];
    case K(OP_FMOV, 4, 0):
        FORM_ENTRY(OP_FMOV);
        out<u32>(p, 0, in<u32>(p, 1));
        break;
    case K(OP_FMOV, 8, 1):
        FORM_ENTRY(OP_FMOV);
        if (CONDITION_FAILS)
            break;
        [[fallthrough]];
    case K(OP_FMOV, 8, 0):
        FORM_ENTRY(OP_FMOV);
        out<u64>(p, 0, in<u64>(p, 1));
        break;

// Ten forms for one result size: five roundings from a float and the same five from a double. The
// key's size bit stands for the source format, and the result size is part of the opcode. The
// rounding is a constant in each, so the compiler can drop ftoint's switch.
#define FTOINT_FORMS(dsize, I)                                                                                         \
    case K(SOP_FTOINT + 5 * dsize + 0, 4, 0):                                                                          \
        FORM_ENTRY(SOP_FTOINT + 5 * dsize + 0);                                                                        \
        out<I>(p, 0, ftoint<I>(in<float>(p, 1), 0));                                                                   \
        break;                                                                                                         \
    case K(SOP_FTOINT + 5 * dsize + 1, 4, 0):                                                                          \
        FORM_ENTRY(SOP_FTOINT + 5 * dsize + 1);                                                                        \
        out<I>(p, 0, ftoint<I>(in<float>(p, 1), 1));                                                                   \
        break;                                                                                                         \
    case K(SOP_FTOINT + 5 * dsize + 2, 4, 0):                                                                          \
        FORM_ENTRY(SOP_FTOINT + 5 * dsize + 2);                                                                        \
        out<I>(p, 0, ftoint<I>(in<float>(p, 1), 2));                                                                   \
        break;                                                                                                         \
    case K(SOP_FTOINT + 5 * dsize + 3, 4, 0):                                                                          \
        FORM_ENTRY(SOP_FTOINT + 5 * dsize + 3);                                                                        \
        out<I>(p, 0, ftoint<I>(in<float>(p, 1), 3));                                                                   \
        break;                                                                                                         \
    case K(SOP_FTOINT + 5 * dsize + 4, 4, 0):                                                                          \
        FORM_ENTRY(SOP_FTOINT + 5 * dsize + 4);                                                                        \
        out<I>(p, 0, ftoint<I>(in<float>(p, 1), 4));                                                                   \
        break;                                                                                                         \
    case K(SOP_FTOINT + 5 * dsize + 0, 8, 0):                                                                          \
        FORM_ENTRY(SOP_FTOINT + 5 * dsize + 0);                                                                        \
        out<I>(p, 0, ftoint<I>(in<double>(p, 1), 0));                                                                  \
        break;                                                                                                         \
    case K(SOP_FTOINT + 5 * dsize + 1, 8, 0):                                                                          \
        FORM_ENTRY(SOP_FTOINT + 5 * dsize + 1);                                                                        \
        out<I>(p, 0, ftoint<I>(in<double>(p, 1), 1));                                                                  \
        break;                                                                                                         \
    case K(SOP_FTOINT + 5 * dsize + 2, 8, 0):                                                                          \
        FORM_ENTRY(SOP_FTOINT + 5 * dsize + 2);                                                                        \
        out<I>(p, 0, ftoint<I>(in<double>(p, 1), 2));                                                                  \
        break;                                                                                                         \
    case K(SOP_FTOINT + 5 * dsize + 3, 8, 0):                                                                          \
        FORM_ENTRY(SOP_FTOINT + 5 * dsize + 3);                                                                        \
        out<I>(p, 0, ftoint<I>(in<double>(p, 1), 3));                                                                  \
        break;                                                                                                         \
    case K(SOP_FTOINT + 5 * dsize + 4, 8, 0):                                                                          \
        FORM_ENTRY(SOP_FTOINT + 5 * dsize + 4);                                                                        \
        out<I>(p, 0, ftoint<I>(in<double>(p, 1), 4));                                                                  \
        break;
        // Only these two result sizes are expanded, which is what allows SOP_FTOINT's base to
        // overlap lower opcodes.
        FTOINT_FORMS(SIZE_DWORD, u32)
        FTOINT_FORMS(SIZE_QWORD, u64)
#undef FTOINT_FORMS

    case K(SOP_FFRINT + SIZE_DWORD, 4, 0):
        // The integer is taken as signed, so 0xFFFFFFFF becomes -1.0. A float result has 24
        // significant bits, so larger integers may be rounded: 16777217 becomes 16777216.
        FORM_ENTRY(SOP_FFRINT + SIZE_DWORD);
        out<float>(p, 0, float(s32(in<u32>(p, 1))));
        break;
    case K(SOP_FFRINT + SIZE_QWORD, 4, 0):
        FORM_ENTRY(SOP_FFRINT + SIZE_QWORD);
        out<float>(p, 0, float(s64(in<u64>(p, 1))));
        break;
    case K(SOP_FFRINT + SIZE_DWORD, 8, 0):
        FORM_ENTRY(SOP_FFRINT + SIZE_DWORD);
        out<double>(p, 0, double(s32(in<u32>(p, 1))));
        break;
    case K(SOP_FFRINT + SIZE_QWORD, 8, 0):
        FORM_ENTRY(SOP_FFRINT + SIZE_QWORD);
        out<double>(p, 0, double(s64(in<u64>(p, 1))));
        break;
    case K(SOP_FFRFLT + SIZE_DWORD, 8, 0):
        // Just the two conversions that change the format exist: float to double, which is exact,
        // and double to float, which rounds.
        FORM_ENTRY(SOP_FFRFLT + SIZE_DWORD);
        out<double>(p, 0, double(in<float>(p, 1)));
        break;
    case K(SOP_FFRFLT + SIZE_QWORD, 4, 0):
        FORM_ENTRY(SOP_FFRFLT + SIZE_QWORD);
        out<float>(p, 0, float(in<double>(p, 1)));
        break;
    case K(OP_FRNDS, 8, 0):
        FORM_ENTRY(OP_FRNDS);
        // Rounds to float precision but keeps the value in double format, so the result can be
        // used by later 8-byte operations.
        out<double>(p, 0, double(float(in<double>(p, 1))));
        break;

    case K(OP_FADD, 4, 0):
        FORM_ENTRY(OP_FADD);
        out<float>(p, 0, in<float>(p, 1) + in<float>(p, 2));
        break;
    case K(OP_FADD, 8, 0):
        FORM_ENTRY(OP_FADD);
        out<double>(p, 0, in<double>(p, 1) + in<double>(p, 2));
        break;
    case K(OP_FSUB, 4, 0):
        FORM_ENTRY(OP_FSUB);
        out<float>(p, 0, in<float>(p, 1) - in<float>(p, 2));
        break;
    case K(OP_FSUB, 8, 0):
        FORM_ENTRY(OP_FSUB);
        out<double>(p, 0, in<double>(p, 1) - in<double>(p, 2));
        break;
    case K(OP_FMUL, 4, 0):
        FORM_ENTRY(OP_FMUL);
        out<float>(p, 0, in<float>(p, 1) * in<float>(p, 2));
        break;
    case K(OP_FMUL, 8, 0):
        FORM_ENTRY(OP_FMUL);
        out<double>(p, 0, in<double>(p, 1) * in<double>(p, 2));
        break;
    case K(OP_FDIV, 4, 0):
        FORM_ENTRY(OP_FDIV);
        out<float>(p, 0, in<float>(p, 1) / in<float>(p, 2));
        break;
    case K(OP_FDIV, 8, 0):
        FORM_ENTRY(OP_FDIV);
        out<double>(p, 0, in<double>(p, 1) / in<double>(p, 2));
        break;

    case K(OP_FCMP, 4, 1):
        // Both sizes run one body, which tells them apart by bit 0 of the header word. Widening a
        // float to double is exact, so the comparison comes out the same.
        FORM_ENTRY(OP_FCMP);
        [[fallthrough]];
    case K(OP_FCMP, 8, 1):
        FORM_ENTRY(OP_FCMP);
        {
            bool const dbl = rd<u32>(inst) & 1;
            double const a = dbl ? in<double>(p, 0) : double(in<float>(p, 0));
            double const b = dbl ? in<double>(p, 1) : double(in<float>(p, 1));
            // An unordered comparison sets U alone, so conditions on C or Z do not mistake NaN for
            // less or equal. Otherwise C means less and Z equal: 1.0 against 2.0 gives C, and 2.0
            // against 1.0 gives no flags at all.
            if (std::isnan(a) || std::isnan(b))
                flags = FLAG_U;
            else
                flags = ((a < b) ? FLAG_C : 0) | ((a == b) ? FLAG_Z : 0);
            break;
        }

    case K(OP_FNEG, 4, 0):
        FORM_ENTRY(OP_FNEG);
        // Flips the sign bit directly, which also works for zeros and NaNs; subtracting from zero
        // would turn 0.0 into 0.0 and not into -0.0.
        out<u32>(p, 0, in<u32>(p, 1) ^ 0x80000000U);
        break;
    case K(OP_FNEG, 8, 0):
        FORM_ENTRY(OP_FNEG);
        out<u64>(p, 0, in<u64>(p, 1) ^ 0x8000000000000000ULL);
        break;
    case K(OP_FABS, 4, 0):
        FORM_ENTRY(OP_FABS);
        // Clears the sign bit in the integer view, so no floating-point operation takes place and
        // a NaN keeps its payload.
        out<u32>(p, 0, in<u32>(p, 1) & 0x7FFFFFFFU);
        break;
    case K(OP_FABS, 8, 0):
        FORM_ENTRY(OP_FABS);
        out<u64>(p, 0, in<u64>(p, 1) & 0x7FFFFFFFFFFFFFFFULL);
        break;
    case K(OP_FSQRT, 4, 0):
        FORM_ENTRY(OP_FSQRT);
        // The root is taken in double and then rounded once more to float; a double has enough
        // extra digits for this to give the correctly rounded float root.
        out<float>(p, 0, float(std::sqrt(double(in<float>(p, 1)))));
        break;
    case K(OP_FSQRT, 8, 0):
        FORM_ENTRY(OP_FSQRT);
        out<double>(p, 0, std::sqrt(in<double>(p, 1)));
        break;
    case K(OP_FRECIP, 4, 0):
        FORM_ENTRY(OP_FRECIP);
        out<float>(p, 0, 1.0f / in<float>(p, 1));
        break;
    case K(OP_FRECIP, 8, 0):
        FORM_ENTRY(OP_FRECIP);
        out<double>(p, 0, 1.0 / in<double>(p, 1));
        break;
    case K(OP_FRSQRT, 4, 0):
        FORM_ENTRY(OP_FRSQRT);
        // Two rounded steps, first the root and then the division, so the last bit may differ from
        // a reciprocal root that is rounded once.
        out<float>(p, 0, 1.0f / std::sqrt(in<float>(p, 1)));
        break;
    case K(OP_FRSQRT, 8, 0):
        FORM_ENTRY(OP_FRSQRT);
        out<double>(p, 0, 1.0 / std::sqrt(in<double>(p, 1)));
        break;
    case K(OP_FCOPYI, 4, 0):
        // Copying between register files is the same work in both directions, since the slots
        // already point at the right one; the bits are not converted.
        FORM_ENTRY(OP_FCOPYI);
        [[fallthrough]];
    case K(OP_ICOPYF, 4, 0):
        FORM_ENTRY(OP_ICOPYF);
        out<u32>(p, 0, in<u32>(p, 1));
        break;
    case K(OP_FCOPYI, 8, 0):
        FORM_ENTRY(OP_FCOPYI);
        [[fallthrough]];
    case K(OP_ICOPYF, 8, 0):
        FORM_ENTRY(OP_ICOPYF);
        out<u64>(p, 0, in<u64>(p, 1));
        break;

    default:
        // While the table is filled, every key without a case records this one label, so an
        // unknown key in a header ends in an error and not in a jump through an empty entry.
        FORM_ENTRY(OP_INVALID);
        throw emu_fatalerror("Unexpected opcode!\n");
    }
    // inst moves on only now, because handlers read the condition and size from the current
    // record. Handlers that jump have simply replaced next.
    inst = next;
    goto dispatch;

filled:
    // Goes through the remaining keys one by one. inst still holds the entry's code, so after the
    // last key the first dispatch starts the run as if the table had always been there.
    if (++key < m_forms.size())
        goto select;
    filling = false;
    goto dispatch;

#undef FORMS4
#undef FORMS
#undef SHIFT_FORMS
#undef LOAD_FORMS
#undef LOAD_FORMS8
#undef STORE_FORMS
#undef STORE_FORMS8
#undef FORM_ENTRY
#undef FORM_ENTRY_N
#undef FORM_ENTRY_AT
#undef CONDITION_FAILS
}
