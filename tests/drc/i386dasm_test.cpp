// The x86 disassembler: its deliberate rows and limits, and objdump's judgement of its output over
// code asmjit writes, the C library's code and random bytes.
#include "drc/i386dasm.h"
#include "x86judge.h"

#include "tests/support/testsupport.h"

#include <asmjit/x86.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>

using namespace zelk::test;
using namespace zelk::test::x86;

namespace
{

// Checks the x86 disassembler in two ways. The plain tests walk its opcode tables and compare
// exact text, lengths and flags for chosen byte strings. The fixture's judge takes the instruction
// starts that objdump reports, decodes the same offsets with our disassembler and collects the
// disagreements; it is fed assembled forms, the C library's code and random bytes. Since many
// lines are filtered out before the comparison, the fixture counts those really compared, and each
// of its tests demands a minimum.
std::string bytes_of(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list)
        s += char(b);
    return s;
}

} // namespace

TEST(I386Disasm, EveryTableRowHasAName)
{
    for (auto const *table : {i386_disassembler::i386_opcode_table1, i386_disassembler::i386_opcode_table2,
                              i386_disassembler::i386_opcode_table0F38, i386_disassembler::i386_opcode_table0F3A})
        for (int n = 0; n < 256; ++n)
            EXPECT_NE(table[n].mnemonic, nullptr) << n;
    for (auto const &group : i386_disassembler::group_op_table)
    {
        // In these two groups only the first four rows must have names; the other groups need all
        // eight.
        int const rows =
            std::strcmp(group.mnemonic, "group0F12") == 0 || std::strcmp(group.mnemonic, "group0F16") == 0 ? 4 : 8;
        for (int n = 0; n < rows; ++n)
            EXPECT_NE(group.opcode[n].mnemonic, nullptr) << group.mnemonic << " " << n;
    }
}

// Rows that choose among names hold as many: three by operand size (0x100), four by SSE prefix
// (0x200).
TEST(I386Disasm, RowsHoldTheNamesTheirModifiersChooseFrom)
{
    // An unnamed row is passed over here, since the test above already reports it. A failed
    // ASSERT_NE leaves only the lambda, so the remaining rows are still checked.
    auto check = [](i386_disassembler::I386_OPCODE const &row, char const *where)
    {
        if (!row.mnemonic)
            return;
        int const wanted = (row.flags & 0x100) ? 3 : (row.flags & 0x200) ? 4 : 1;
        char const *name = row.mnemonic;
        for (int n = 1; n < wanted; ++n)
        {
            // The names lie back to back, each ended by a zero byte, so the length plus one leads
            // to the next: after a three-letter name the step is 4. An empty string at that place
            // means the row holds too few names.
            name += std::strlen(name) + 1;
            ASSERT_NE(*name, '\0') << where << " " << row.mnemonic << " lacks name " << n;
        }
    };
    for (auto const *table : {i386_disassembler::i386_opcode_table1, i386_disassembler::i386_opcode_table2,
                              i386_disassembler::i386_opcode_table0F38, i386_disassembler::i386_opcode_table0F3A})
        for (int n = 0; n < 256; ++n)
            check(table[n], "table");
    for (auto const &group : i386_disassembler::group_op_table)
    {
        int const rows =
            std::strcmp(group.mnemonic, "group0F12") == 0 || std::strcmp(group.mnemonic, "group0F16") == 0 ? 4 : 8;
        for (int n = 0; n < rows; ++n)
            check(group.opcode[n], group.mnemonic);
    }
    check(i386_disassembler::x64_opcode_alt[0], "x64_opcode_alt");
}

TEST(I386Disasm, ExactLines)
{
    struct row
    {
        int mode;
        std::string bytes;
        char const *text;
        u32 result; // length and flags
    };
    // Code is decoded at address 0 and branch targets count from there: 74 02 is two bytes long
    // and jumps 2 further, giving 4h, and e3 05 gives 2 + 5 = 7h. Mnemonics are padded to eight
    // columns, so the trailing spaces of those without operands belong to the expected text. The
    // lock row supplies three bytes but has length 1, because the prefix is listed by itself.
    row const rows[] = {
        {64, bytes_of({0x48, 0x89, 0xe5}), "mov     rbp,rsp", 0x80000003},
        {64, bytes_of({0x89, 0xe5}), "mov     ebp,esp", 0x80000002},
        {64, bytes_of({0x66, 0x90}), "nop     ", 0x80000002},
        {64, bytes_of({0xf3, 0x90}), "pause   ", 0x80000002},
        {64, bytes_of({0xf3, 0xa4}), "rep     movsb   ", 0xa0000002},
        {64, bytes_of({0x63, 0xc1}), "movsxd  rax,ecx", 0x80000002},
        {64, bytes_of({0x8b, 0x05, 0x10, 0, 0, 0}), "mov     eax,[rip+10h]", 0x80000006},
        {64, bytes_of({0x8b, 0x05, 0xf0, 0xff, 0xff, 0xff}), "mov     eax,[rip-10h]", 0x80000006},
        {32, bytes_of({0xb0, 0xff}), "mov     al,0FFh", 0x80000002},
        {32, bytes_of({0xb0, 0x12}), "mov     al,12h", 0x80000002},
        {64, bytes_of({0xff, 0x15, 0, 0, 0, 0}), "call    qword ptr [rip+0h]", 0xa0000006},
        {64, bytes_of({0xc3}), "ret     ", 0xc0000001},
        {64, bytes_of({0x74, 0x02}), "je      4h", 0x90000002},
        {32, bytes_of({0xce}), "into    ", 0xb0000001},
        {32, bytes_of({0xcc}), "int 3   ", 0xa0000001},
        {32, bytes_of({0xd6}), "salc    ", 0x80000001},
        {32, bytes_of({0xf0, 0x01, 0xc0}), "lock    ", 0x80000001},
        {32, bytes_of({0xf1}), "???     ", 0x80000001},
        {32, bytes_of({0x60}), "pushad  ", 0x80000001},
        {16, bytes_of({0x60}), "pusha   ", 0x80000001},
        {32, bytes_of({0x6d}), "insd    ", 0x80000001},
        {32, bytes_of({0xcf}), "iret    ", 0xc0000001},
        {32, bytes_of({0x40}), "inc     eax", 0x80000001},
        {32, bytes_of({0x0f, 0x1f, 0x00}), "nop_hint [eax]", 0x80000003},
        {32, bytes_of({0xff, 0x18}), "call    far ptr  [eax]", 0xa0000002},
        {64, bytes_of({0x41, 0x88, 0xc0}), "mov     r8l,al", 0x80000003},
        {64, bytes_of({0x66, 0x48, 0x0f, 0x6e, 0xc0}), "movq    xmm0,rax", 0x80000005},
        {64, bytes_of({0xe3, 0x05}), "jrcxz   7h", 0x90000002},
        {64, bytes_of({0xde, 0xf1}), "fdivrp  st(1), st(0)", 0x80000002},
        {16, bytes_of({0x8b, 0x46, 0xfe}), "mov     ax,[bp-2h]", 0x80000003},
        {32, bytes_of({0x8b, 0x04, 0x8d, 0x00, 0x10, 0, 0}), "mov     eax,[1000h+ecx*4]", 0x80000007},
    };
    for (row const &r : rows)
    {
        // The disassembler is given the address of this object, so it is declared first and
        // outlives it. A new pair for each row keeps one row's mode from reaching the next.
        fixed_mode mode(r.mode);
        i386_disassembler dasm(&mode);
        u32 flags = 0;
        line const l = ours(dasm, r.bytes, 0, &flags);
        EXPECT_EQ(l.text, r.text) << r.text;
        // In the expected values the length sits in the low bits and the flags in the high ones: 3
        // | 0x80000000 is 0x80000003. Across the table 0x40000000 goes with the returns,
        // 0x20000000 with calls, interrupts and rep movsb, and 0x10000000 with the conditional
        // forms je, jrcxz and into.
        EXPECT_EQ(l.length | flags, r.result) << r.text;
    }
}

TEST(I386Disasm, MaximumLengthAndModes)
{
    // prefixes beyond the maximum length read as 0xFF and consume nothing
    for (int m : {1, 2, 16, 32, 64})
    {
        fixed_mode mode(m);
        i386_disassembler dasm(&mode);
        u32 const limit = m == 1 ? 8 : m == 2 ? 10 : 15;
        line const l = ours(dasm, std::string(40, char(0x66)), 0);
        // Forty prefixes never reach an opcode, so the exact length is left open. It must not be
        // 0, or a caller stepping through code would stall, and it must not pass the limit.
        EXPECT_GE(l.length, 1u);
        EXPECT_LE(l.length, limit) << m;
        // a SIB byte cut off by the limit reads as base 7, index 7, scale 3
        std::string cut(limit - 2, char(0x2e));
        // The limit - 2 prefixes and these two bytes fill the limit exactly: with 15, thirteen
        // times 0x2e and then 8b 04. The 0x12 appended below is byte 16 and stays unread; the 0xFF
        // in its place splits into 11 111 111, which gives the [edi+edi*8] expected in mode 32.
        cut += bytes_of({0x8b, 0x04});
        line const c = ours(dasm, cut + "\x12", 0);
        EXPECT_EQ(c.length, limit) << m;
        // The text is compared in 32-bit mode only: with 16-bit addressing the ModRM byte 04 means
        // [si] and takes no SIB byte, and 64-bit mode names rdi instead of edi.
        if (m == 32)
        {
            EXPECT_NE(c.text.find("[edi+edi*8]"), std::string::npos) << c.text;
        }
    }
    // an unknown mode keeps the previous settings
    fixed_mode mode(64);
    i386_disassembler dasm(&mode);
    std::string const code = bytes_of({0x48, 0x89, 0xe5});
    // This first decoding puts the 64-bit settings in place for the unknown mode 7 to inherit. The
    // text below proves that they were kept, because in 32-bit mode 0x48 is a one-byte dec eax and
    // not a REX prefix.
    ours(dasm, code, 0);
    mode.m_mode = 7;
    EXPECT_EQ(ours(dasm, code, 0).text, "mov     rbp,rsp");
    EXPECT_EQ(dasm.opcode_alignment(), 1u);
}

class I386DisasmObjdump : public ::testing::Test
{
protected:
    temp_folder m_tmp;
    // Counts the lines that reached compare. judge adds to it and does not reset it, so a test
    // that calls judge more than once has to clear it in between.
    std::size_t m_compared = 0;

    // Every instruction objdump lists, decoded by us at the same start; returns the disagreements.
    std::vector<std::string> judge(std::string const &bytes, int mode, char const *machine, bool skip_vex = false)
    {
        std::vector<std::string> faults;
        fixed_mode config(mode);
        i386_disassembler dasm(&config);
        // Decoding starts at objdump's addresses and not where our last instruction ended, so one
        // wrong length does not throw the following lines out of step.
        for (line const &theirs : objdump_lines(bytes, machine, m_tmp.str()))
        {
            // The filters mostly test how objdump's text begins; rfind with position 0 matches
            // only at the start. They are coarse: whatever begins with v or k is dropped, so no
            // instruction with such a name is judged.
            std::string const t = theirs.text;
            // invalid either side, prefixes objdump lists alone, and the nop hints (length only)
            if (t.find("(bad)") != std::string::npos || t.rfind("rex", 0) == 0 || t.rfind("data16", 0) == 0 ||
                t.rfind("data32", 0) == 0 || t.rfind("addr", 0) == 0 || t.rfind("lock", 0) == 0 ||
                t.rfind("bnd", 0) == 0 || t.rfind("notrack", 0) == 0 || t.rfind(".byte", 0) == 0 ||
                t.find("ds ") == 0 || t.find("cs ") == 0 || t.find("es ") == 0 || t.find("ss ") == 0 ||
                t.find("fs ") == 0 || t.find("gs ") == 0 || t.rfind("xacquire", 0) == 0 || t.rfind("xrelease", 0) == 0)
                continue;
            // AVX, masks and TSX are outside this disassembler; so are the base-less "eiz" forms and
            // prefixes objdump prints in front of instructions they do not change
            if (t[0] == 'v' || t[0] == 'k' || t.rfind("xabort", 0) == 0 || t.rfind("xbegin", 0) == 0 ||
                t.find("[eiz") != std::string::npos || t.find("[riz") != std::string::npos)
                continue;
            // A repeat prefix is judged only in front of a string operation: rep stos stays, while
            // repz ret is dropped. Only the start of the name is compared, so size suffixes pass.
            if (t.rfind("repz ", 0) == 0 || t.rfind("repnz ", 0) == 0 || t.rfind("rep ", 0) == 0)
            {
                std::string const next = t.substr(t.find(' ') + 1);
                bool string_op = false;
                for (char const *s : {"movs", "cmps", "scas", "lods", "stos", "ins", "outs"})
                    string_op |= next.rfind(s, 0) == 0;
                if (!string_op)
                    continue;
            }
            // Only the C library run asks for this filter. It has to stay off for the assembled
            // forms, because asmjit_forms writes tzcnt and lzcnt, which are to be judged there.
            if (skip_vex && (t[0] == 'v' || t.find('{') != std::string::npos || t.rfind("kmov", 0) == 0 ||
                             t.rfind("andn", 0) == 0 || t.rfind("bzhi", 0) == 0 || t.rfind("shlx", 0) == 0 ||
                             t.rfind("shrx", 0) == 0 || t.rfind("sarx", 0) == 0 || t.rfind("rorx", 0) == 0 ||
                             t.rfind("tzcnt", 0) == 0 || t.rfind("lzcnt", 0) == 0 || t.rfind("blsr", 0) == 0 ||
                             t.rfind("pdep", 0) == 0 || t.rfind("pext", 0) == 0 || t.rfind("blsmsk", 0) == 0 ||
                             t.rfind("blsi", 0) == 0 || t.rfind("xtest", 0) == 0 || t.rfind("xbegin", 0) == 0 ||
                             t.rfind("xend", 0) == 0 || t.rfind("xabort", 0) == 0))
                continue;
            line const mine = ours(dasm, bytes, theirs.address);
            // ours lists lock and wait as instructions of their own
            if (mine.text.find("???") != std::string::npos || mine.text.find("lock") != std::string::npos ||
                (mine.text.rfind("wait", 0) == 0 && theirs.length > 1))
                continue;
            // The spelling of a nop may differ between the two, but a wrong length would misplace
            // whatever a reader decodes next, so the length alone is checked. These lines do not
            // count as compared.
            if (mine.text.rfind("nop_hint", 0) == 0 || mine.text.rfind("nop ", 0) == 0)
            {
                if (mine.length != theirs.length)
                    faults.push_back("length: " + t + " / " + mine.text);
                continue;
            }
            ++m_compared;
            std::string const fault = compare(theirs, mine);
            if (!fault.empty())
                faults.push_back(fault);
        }
        return faults;
    }

    // Prints at most 40 faults, to keep a broad failure readable; the callers print the full
    // number beside them.
    static std::string report(std::vector<std::string> const &faults)
    {
        std::string text;
        for (std::size_t n = 0; n < faults.size() && n < 40; ++n)
            text += faults[n] + "\n";
        return text;
    }
};

namespace
{

// The instruction forms the native back end writes, and the common general-purpose and SSE2
// forms around them, over low, high and REX registers and every addressing shape.
std::string asmjit_forms()
{
    using namespace asmjit;
    using namespace asmjit::x86;
    CodeHolder code;
    code.init(Environment::host(), 0x10000);
    Assembler a(&code);
    Gp const q[] = {rax, rcx, rsp, rbp, rsi, r8, r12, r13, r15};
    Gp const d[] = {eax, edx, esp, ebp, edi, r9d, r12d, r13d, r15d};
    Gp const w[] = {ax, bx, si, r10w};
    // spl and sil need a REX prefix: without one the same register numbers mean ah and dh.
    Gp const b[] = {al, cl, bl, spl, sil, r8b, r15b};
    // The bases cover the special cases of ModRM. rsp and r12 share the low bits 100 and need a
    // SIB byte; rbp and r13 share 101, which without a displacement would mean something else, so
    // even a plain ptr(r13) carries a zero byte. 0x7f and -0x80 are the ends of the 8-bit
    // displacement, 0x1234 needs 32 bits, and the ebx row needs an address-size prefix.
    Mem const mems[] = {ptr(rax),           ptr(rbp, 0x7f), ptr(rbp, -0x80),         ptr(rsp, 0x1234),
                        ptr(r12),           ptr(r13),       ptr(rax, rcx, 2, 8),     ptr(rbx, r9, 3, -0x100000),
                        ptr(r13, r14, 0),   ptr(rip, 0x10), ptr(0x12345678, rcx, 1), ptr(rdx, 0x7fffffff),
                        ptr(ebx, esi, 1, 4)};
    Xmm const x[] = {xmm0, xmm1, xmm7, xmm8, xmm15};
    Label near = a.newLabel();
    a.bind(near);
    // Nine destinations by four sources with 19 instructions each make 684. The sources mix low
    // and high registers, so the REX bits that extend the two operands occur singly, together and
    // not at all.
    for (Gp const &r : q)
        for (Gp const &s : {rax, rbx, r11, r14})
        {
            a.mov(r, s), a.add(r, s), a.sub(r, s), a.adc(r, s), a.sbb(r, s), a.and_(r, s), a.or_(r, s);
            a.xor_(r, s), a.cmp(r, s), a.test(r, s), a.imul(r, s), a.xchg(r, s), a.cmovne(r, s), a.cmovb(r, s);
            a.cmovge(r, s), a.bsf(r, s), a.bsr(r, s), a.bt(r, s), a.bts(r, s);
        }
    for (Gp const &r : d)
    {
        // The immediates fall on both sides of an encoding boundary: 5 and -8 fit a sign-extended
        // byte, while 0x1000 needs 32 bits. Shifts by 1, by a constant and by cl have an opcode
        // each.
        a.mov(r, ebx), a.mov(r, 0), a.mov(r, 0x12345678), a.mov(r, -1), a.add(r, 5), a.add(r, 0x1000), a.sub(r, -8);
        a.and_(r, 0xff), a.or_(r, 0x80000000), a.xor_(r, r), a.cmp(r, 0), a.test(r, 0x10), a.test(r, r12d);
        a.imul(r, r14d, 7), a.imul(r, r14d, 0x12345), a.shl(r, 3), a.shr(r, 1), a.sar(r, cl), a.rol(r, 31);
        a.ror(r, cl), a.rcl(r, 1), a.rcr(r, 5), a.neg(r), a.not_(r), a.inc(r), a.dec(r), a.mul(r), a.div(r);
        a.idiv(r), a.bswap(r), a.movzx(r, bl), a.movzx(r, r8b), a.movzx(r, si), a.movsx(r, al), a.movsx(r, r10w);
        a.lea(r, ptr(r12d, 5)), a.lea(r, ptr(rax, rbx, 2)), a.bt(r, 7), a.btr(r, 31), a.shld(r, eax, 4);
        a.shrd(r, eax, cl), a.cmove(r, eax), a.cmovs(r, r15d);
    }
    for (Gp const &r : q)
    {
        // 0x123456789 takes 33 bits, so this move needs a full 64-bit immediate, while -16 fits in
        // 32 bits with sign extension.
        a.mov(r, 0x123456789ll), a.mov(r, -16), a.movsxd(r, ecx), a.movsxd(r, r13d), a.push(r), a.pop(r);
        a.call(r), a.jmp(r), a.lea(r, ptr(rbp, -40)), a.bswap(r), a.imul(r, r, -3), a.shl(r, cl), a.sar(r, 63);
        a.cmp(r, -1), a.and_(r, -256), a.add(r, 0x7fffffff), a.neg(r), a.not_(r), a.mul(r), a.idiv(r);
    }
    for (Gp const &r : w)
        a.mov(r, 0x1234), a.add(r, w[0]), a.cmp(r, 5), a.movzx(eax, r), a.inc(r), a.rol(r, 8);
    for (Gp const &r : b)
    {
        a.mov(r, 0xff), a.mov(r, al), a.add(r, 1), a.test(r, r), a.sete(r), a.setb(r), a.setg(r), a.setnp(r);
        a.cmp(r, 0x12), a.shl(r, 1), a.not_(r), a.neg(r), a.xchg(r, bl);
    }
    // Taken by value, because setSize changes the operand. The size settles the width where no
    // register does: after setSize(2), mov(m, 0x1234) stores two bytes.
    for (Mem m : mems)
    {
        m.setSize(8);
        a.mov(rax, m), a.mov(m, r9), a.add(m, 1), a.add(m, 0x100), a.cmp(m, rbx), a.lea(rcx, m), a.inc(m);
        a.push(m), a.pop(m), a.call(m), a.jmp(m), a.test(m, rax), a.movsxd(rax, m), a.shl(m, 1), a.rcr(m, cl);
        m.setSize(4);
        a.mov(m, 0xffffffff), a.mov(eax, m), a.mov(m, r12d), a.sub(m, edx), a.and_(m, 0x7f), a.xor_(m, -1);
        a.neg(m), a.not_(m), a.movss(xmm1, m), a.movss(m, xmm9), a.ldmxcsr(m), a.stmxcsr(m), a.cvtsi2sd(xmm3, m);
        a.imul(edx, m), a.imul(edx, m, 100), a.bt(m, 3), a.cmovne(eax, m), a.sar(m, 3);
        m.setSize(2);
        a.mov(m, 0x1234), a.mov(m, dx), a.movzx(eax, m), a.movsx(rax, m), a.inc(m);
        m.setSize(1);
        a.mov(m, 0x80), a.mov(m, r8b), a.movzx(ebx, m), a.movsx(eax, m), a.sete(m), a.cmp(m, 3), a.dec(m);
        m.setSize(8);
        a.movsd(xmm2, m), a.movsd(m, xmm14), a.movq(xmm0, m), a.movq(m, xmm1), a.addsd(xmm1, m), a.mulss(xmm8, m);
        a.cvttsd2si(rax, m), a.comisd(xmm0, m), a.ucomiss(xmm3, m), a.fld(m), a.fstp(m), a.fild(m), a.fistp(m);
        m.setSize(16);
        a.movaps(xmm4, m), a.movups(m, xmm5), a.xorps(xmm0, m), a.andpd(xmm15, m), a.movdqa(xmm2, m);
        a.movdqu(m, xmm3), a.paddd(xmm1, m), a.pxor(xmm8, m), a.pshufd(xmm0, m, 0x1b);
    }
    for (Xmm const &r : x)
        for (Xmm const &s : {xmm0, xmm9})
        {
            a.movss(r, s), a.movsd(r, s), a.movaps(r, s), a.movapd(r, s), a.addss(r, s), a.addsd(r, s);
            a.subss(r, s), a.subsd(r, s), a.mulss(r, s), a.mulsd(r, s), a.divss(r, s), a.divsd(r, s);
            a.sqrtss(r, s), a.sqrtsd(r, s), a.minsd(r, s), a.maxss(r, s), a.cvtss2sd(r, s), a.cvtsd2ss(r, s);
            a.comiss(r, s), a.comisd(r, s), a.ucomisd(r, s), a.xorps(r, s), a.xorpd(r, s), a.andps(r, s);
            a.andnpd(r, s), a.orps(r, s), a.unpcklps(r, s), a.shufps(r, s, 0x44), a.rcpss(r, s), a.rsqrtss(r, s);
            a.cvtdq2pd(r, s), a.cvttps2dq(r, s), a.punpcklqdq(r, s), a.pcmpeqd(r, s), a.psubq(r, s);
            a.roundsd(r, s, 3), a.roundss(r, s, 1), a.pshufb(r, s), a.ptest(r, s), a.pmovzxbw(r, s);
        }
    for (Xmm const &r : x)
    {
        a.movd(r, eax), a.movd(r12d, r), a.movq(r, rax), a.movq(r13, r), a.cvtsi2ss(r, eax), a.cvtsi2sd(r, r14);
        a.cvttss2si(eax, r), a.cvtsd2si(r9, r), a.cvttsd2si(ecx, r), a.movmskps(eax, r), a.psrlq(r, 4);
        a.pslldq(r, 8), a.pextrw(eax, r, 1), a.pinsrw(r, ecx, 2), a.pextrd(eax, r, 3), a.pinsrd(r, edx, 1);
    }
    a.pushfq(), a.popfq(), a.cdq(), a.cqo(), a.cdqe(), a.cwde(), a.lahf(), a.sahf(), a.stc(), a.clc(), a.cmc();
    a.cld(), a.ret(), a.ret(8), a.nop(), a.int3(), a.hlt(), a.ud2(), a.rdtsc(), a.cpuid(), a.leave(), a.pause();
    a.lfence(), a.mfence(), a.sfence(), a.emms(), a.movq(mm1, mm2), a.paddb(mm0, mm7), a.movd(mm3, eax);
    a.fadd(st0, st3), a.fadd(st2, st0), a.faddp(st1), a.fxch(st4), a.fchs(), a.fsqrt(), a.fld1(), a.fldz();
    a.fcomip(st1), a.fucomi(st2), a.fnstsw(ax), a.fninit();
    Label far_away = a.newLabel();
    a.jecxz(rcx, near), a.jmp(near), a.short_().je(near), a.jne(far_away), a.jmp(far_away), a.call(far_away);
    a.loop(near), a.short_().jmp(near), a.ja(near), a.jl(near);
    // These 300 bytes put far_away beyond the 127 that a signed 8-bit displacement can span, so
    // the forward references to it need the 32-bit form. Each byte is an int3 of its own, which
    // keeps a straight run through the code in step up to the label.
    a.embed(std::string(300, '\xcc').data(), 300);
    a.bind(far_away);
    a.xchg(eax, ecx), a.xchg(rax, r8), a.rep().movsb(), a.rep().stosq(), a.repne().scasb(), a.cmpxchg(ptr(rax), ecx);
    // judge drops the lock line by its prefix. In tzcnt and lzcnt an F3 prefix is part of the
    // instruction: without it the same opcodes are bsf and bsr.
    a.lock().add(ptr(rax), ecx), a.xadd(ptr(rbx), rax), a.popcnt(eax, ecx), a.tzcnt(rax, rdx), a.lzcnt(ecx, ebx);
    a.crc32(eax, cl), a.crc32(rax, rcx), a.movbe(eax, ptr(rcx)), a.prefetcht0(ptr(rax)), a.movnti(ptr(rax), ecx);
    // flatten fixes the section offsets, so it comes before codeSize, which sizes the buffer for
    // the copy.
    code.flatten();
    std::string bytes(code.codeSize(), '\0');
    code.copyFlattenedData(bytes.data(), bytes.size());
    return bytes;
}

} // namespace

TEST_F(I386DisasmObjdump, TheFormsTheBackEndWritesAgreeWithObjdump)
{
    ZELK_REQUIRE_TOOL("objdump");
    std::string const bytes = asmjit_forms();
    std::vector<std::string> const faults = judge(bytes, 64, "i386:x86-64");
    // Without this floor, a run in which the filters dropped every line would pass with no faults.
    EXPECT_GT(m_compared, 1500u);
    EXPECT_TRUE(faults.empty()) << faults.size() << " disagreements\n" << report(faults);
}

TEST_F(I386DisasmObjdump, TheCLibraryAgreesWithObjdump)
{
    ZELK_REQUIRE_TOOL("objdump");
    ZELK_REQUIRE_TOOL("objcopy");
    // ldd prints the name, an arrow and the path, so the third field is the library that /bin/true
    // loads on this machine. No match leaves an empty path, which the assertion below catches.
    command_result const lib = run_command("ldd /bin/true | awk '/libc\\.so/ {print $3}'");
    std::string path = lib.out.substr(0, lib.out.find('\n'));
    ASSERT_FALSE(path.empty());
    std::string const out = m_tmp.str() + "/text.bin";
    // The raw dump holds the section's bytes without ELF headers, so both decoders start directly
    // in code.
    ASSERT_EQ(
        run_command("objcopy -O binary --only-section=.text " + shell_quote(path) + " " + shell_quote(out)).status, 0);
    std::string const bytes = read_file(out);
    ASSERT_GT(bytes.size(), 100000u);
    std::vector<std::string> const faults = judge(bytes, 64, "i386:x86-64", true);
    // the judgement covers most of the library's instructions
    EXPECT_GT(m_compared, bytes.size() / 8);
    EXPECT_TRUE(faults.empty()) << faults.size() << " disagreements\n" << report(faults);
}

TEST_F(I386DisasmObjdump, RandomBytesIn32And16BitModesAgreeWithObjdump)
{
    ZELK_REQUIRE_TOOL("objdump");
    struct row
    {
        int mode;
        char const *machine;
    };
    for (row const &r : {row{32, "i386"}, row{16, "i8086"}})
    {
        // The seed depends only on the mode, 1266 for 32 and 1250 for 16, and the C++ standard
        // fixes the sequence of mt19937, so a failure comes back with the same bytes.
        std::mt19937 random(1234 + r.mode);
        std::string bytes(1 << 16, '\0');
        for (char &c : bytes)
            c = char(random());
        // Both modes run in one fixture object. Without this reset the 32-bit count would help the
        // 16-bit run over its floor of 65536 / 8 = 8192.
        m_compared = 0;
        std::vector<std::string> const faults = judge(bytes, r.mode, r.machine);
        EXPECT_GT(m_compared, bytes.size() / 8) << r.machine;
        std::printf("%s: %zu instructions compared\n", r.machine, m_compared);
        EXPECT_TRUE(faults.empty()) << r.machine << ": " << faults.size() << " disagreements\n" << report(faults);
    }
}
