// The native back end: its frame and tables, the cases where it has rulings of its own, the
// System V conventions at host calls, and the shapes of its code read by objdump.
#include "drc/drcbex64.h"

#include "drcfixture.h"
#include "tests/support/drcrig.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <xmmintrin.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace uml;
using namespace zelk::test;

// Canary shim: calls fn(arg) with rbx, rbp and r12-r15 holding canaries; returns a bit per
// register that changed. Probe: stores rsp at entry through its argument.
extern "C" unsigned zelk_canary_call(void (*fn)(void *), void *arg);
extern "C" void zelk_rsp_probe(void *slot);
// Clobbers RSI, RDI and R8-R10, as any host function may.
extern "C" void zelk_clobber_caller_saved(void *);
// Clobbers every XMM register, as any host function may.
extern "C" void zelk_clobber_xmm(void *);

// Both routines are leaves that touch no stack. The first fills just the five registers where I5
// to I9 live; the second sets XMM0 to all ones with PCMPEQD and copies it to the other fifteen, so
// a value not saved around the call comes back as a NaN pattern.
asm(R"(
    .text
    .globl zelk_clobber_caller_saved
    .type zelk_clobber_caller_saved, @function
zelk_clobber_caller_saved:
    mov $-1, %rsi
    mov $-1, %rdi
    mov $-1, %r8
    mov $-1, %r9
    mov $-1, %r10
    ret
    .size zelk_clobber_caller_saved, .-zelk_clobber_caller_saved

    .globl zelk_clobber_xmm
    .type zelk_clobber_xmm, @function
zelk_clobber_xmm:
    pcmpeqd %xmm0, %xmm0
    movaps %xmm0, %xmm1
    movaps %xmm0, %xmm2
    movaps %xmm0, %xmm3
    movaps %xmm0, %xmm4
    movaps %xmm0, %xmm5
    movaps %xmm0, %xmm6
    movaps %xmm0, %xmm7
    movaps %xmm0, %xmm8
    movaps %xmm0, %xmm9
    movaps %xmm0, %xmm10
    movaps %xmm0, %xmm11
    movaps %xmm0, %xmm12
    movaps %xmm0, %xmm13
    movaps %xmm0, %xmm14
    movaps %xmm0, %xmm15
    ret
    .size zelk_clobber_xmm, .-zelk_clobber_xmm
)");

// At entry RSP is 8 off a multiple of 16; six pushes and the SUB of 8 take off 56 more, so the
// CALL is made with an aligned stack as the ABI demands. The canaries are compared through RCX
// because CMP has no 64-bit immediate, and each SETNE result is shifted to its bit: rbx is bit 0,
// rbp bit 1, r12 to r15 bits 2 to 5. The real register values are popped afterwards, so the C++
// caller keeps its own even when fn changed some.
asm(R"(
    .text
    .globl zelk_canary_call
    .type zelk_canary_call, @function
zelk_canary_call:
    push %rbx
    push %rbp
    push %r12
    push %r13
    push %r14
    push %r15
    sub $8, %rsp
    movabs $0x1111111111111111, %rbx
    movabs $0x2222222222222222, %rbp
    movabs $0x3333333333333333, %r12
    movabs $0x4444444444444444, %r13
    movabs $0x5555555555555555, %r14
    movabs $0x6666666666666666, %r15
    mov %rdi, %rax
    mov %rsi, %rdi
    call *%rax
    xor %eax, %eax
    movabs $0x1111111111111111, %rcx
    cmp %rcx, %rbx
    setne %dl
    or %dl, %al
    movabs $0x2222222222222222, %rcx
    cmp %rcx, %rbp
    setne %dl
    shl $1, %dl
    or %dl, %al
    movabs $0x3333333333333333, %rcx
    cmp %rcx, %r12
    setne %dl
    shl $2, %dl
    or %dl, %al
    movabs $0x4444444444444444, %rcx
    cmp %rcx, %r13
    setne %dl
    shl $3, %dl
    or %dl, %al
    movabs $0x5555555555555555, %rcx
    cmp %rcx, %r14
    setne %dl
    shl $4, %dl
    or %dl, %al
    movabs $0x6666666666666666, %rcx
    cmp %rcx, %r15
    setne %dl
    shl $5, %dl
    or %dl, %al
    add $8, %rsp
    pop %r15
    pop %r14
    pop %r13
    pop %r12
    pop %rbp
    pop %rbx
    ret
    .size zelk_canary_call, .-zelk_canary_call

    .globl zelk_rsp_probe
    .type zelk_rsp_probe, @function
zelk_rsp_probe:
    mov %rsp, (%rdi)
    ret
    .size zelk_rsp_probe, .-zelk_rsp_probe
)");

namespace
{

class DrcX64 : public ::testing::Test
{
protected:
    // These arguments must give a state whose back end is the native one: backend() casts to a
    // reference, so another back end would throw std::bad_cast instead of being tested.
    DrcX64() : m_f({}, drc_state_fixture::CACHE_BYTES, false, true) {}

    drc::drcbe_x64 &backend() { return dynamic_cast<drc::drcbe_x64 &>(m_f.drcuml().backend()); }

    // Values go to I0, I1 and on, and to F0, F1 and on, in list order; registers not listed start
    // at zero. Float values are raw bit patterns, hence the bits() helpers. The lists may not be
    // longer than the state's register arrays, as the loops do not check.
    drcbe_machine_state run(std::function<void(drcuml_block &)> const &body, std::initializer_list<u64> regs = {},
                            std::initializer_list<u64> fregs = {})
    {
        drcbe_machine_state in{};
        int n = 0;
        for (u64 value : regs)
            in.r[n++] = value;
        n = 0;
        for (u64 value : fregs)
            in.f[n++] = value;
        return m_f.run_one(in, body);
    }

    // Generates the instructions as given after HANDLE entry, outside the state's pool.
    void generate(std::vector<instruction> insts)
    {
        // The HANDLE in front gives m_f.entry() a code address, which is how m_f.run() and the
        // objdump listing find the code afterwards.
        instruction handle;
        handle.configure(OP_HANDLE, 4, m_f.entry());
        insts.insert(insts.begin(), handle);
        drcuml_block block(m_f.drcuml(), u32(insts.size()));
        block.begin();
        m_f.cache().codegen_init();
        m_f.drcuml().backend().generate(block, insts.data(), u32(insts.size()));
    }

    drc_state_fixture m_f;
};

u64 bits(double value)
{
    return std::bit_cast<u64>(value);
}

u64 bits(float value)
{
    // The pattern is zero-extended, so it fills the low word of an F register and leaves the high
    // word zero.
    return std::bit_cast<u32>(value);
}

TEST_F(DrcX64, FrameAndTables)
{
    drcbe_info info{9, 9};
    backend().get_info(info);
    EXPECT_EQ(info.direct_iregs, 10);
    EXPECT_EQ(info.direct_fregs, 10);

    // rbp is the near area's start + 0x80
    auto const rbp = reinterpret_cast<uintptr_t>(m_f.cache().near()) + 0x80;
    // The offset must fit a signed 32-bit displacement, from -0x80000000 to 0x7FFFFFFF; one byte
    // further, 0x80000000, is fatal. With the base 0x80 into the near area, the one-byte
    // displacements -0x80 to 0x7F cover its first 256 bytes.
    EXPECT_EQ(backend().offset_from_rbp(reinterpret_cast<void const *>(rbp + 0x7FFFFFFF)), 0x7FFFFFFF);
    EXPECT_EQ(backend().offset_from_rbp(reinterpret_cast<void const *>(rbp - 0x80000000)), INT32_MIN);
    EXPECT_EQ(fatal_text([&] { backend().offset_from_rbp(reinterpret_cast<void const *>(rbp + 0x80000000)); }),
              "drcbe_x64::offset_from_rbp: delta out of range");

    // In the x86 flags word CF is 0x001, PF 0x004, ZF 0x040, SF 0x080 and OF 0x800. 0x8C1 is OF,
    // SF, ZF and CF together and decodes to the four low UML bits, PF alone becomes 0x10, and all
    // five encode to 0x8C5.
    EXPECT_EQ(drc::drcbe_x64::decode_flags(0x8C1), 0x0F);
    EXPECT_EQ(drc::drcbe_x64::decode_flags(0x004), 0x10);
    EXPECT_EQ(drc::drcbe_x64::encode_flags(0x1F), 0x8C5u);

    for (u32 pc : {0u, 0x1234u, 0xFFFFFFFEu})
        EXPECT_FALSE(backend().hash_exists(0, pc));
}

TEST_F(DrcX64, FatalTexts)
{
    struct row
    {
        char const *what;
        std::vector<instruction> insts;
        char const *text;
    };
    instruction mapvar_operand, readm, writem, jump, exit, nospace;
    mapvar_operand.configure(OP_ADD, 4, I0, M0, 1);
    readm.configure(OP_READM, 4, I0, 0x100, 0xFF, parameter(SIZE_BYTE, SPACE_PROGRAM));
    writem.configure(OP_WRITEM, 4, 0x100, 1, 0xFF, parameter(SIZE_BYTE, SPACE_PROGRAM));
    jump.configure(OP_JMP, 4, code_label(0x42));
    nospace.configure(OP_READ, 4, I0, 0x100, parameter(SIZE_DWORD, SPACE_DATA));
    exit.configure(OP_EXIT, 4, 0);
    row const rows[] = {
        {"map variable", {mapvar_operand}, "Unexpected parameter type\n"},
        {"byte READM", {readm}, "drcbe_x64::op_readm: byte access has no masked form"},
        {"byte WRITEM", {writem}, "drcbe_x64::op_writem: byte access has no masked form"},
        {"unbound label", {jump, exit}, "Label 00000042 never defined!\n"},
        {"a space the device lacks", {nospace}, "drcbe_x64: no address space 1\n"},
    };
    for (row const &r : rows)
    {
        // The row before stopped in the middle of generating, so the cache and the state start
        // afresh before the next one.
        m_f.drcuml().reset();
        EXPECT_EQ(fatal_text([&] { generate(r.insts); }), r.text) << r.what;
    }
    // binding a label twice is asmjit's error
    instruction label;
    label.configure(OP_LABEL, 4, code_label(1));
    m_f.drcuml().reset();
    // rfind with position 0 tests for a prefix; the rest of the message is asmjit's own wording
    // and is left unchecked.
    EXPECT_EQ(fatal_text([&] { generate({label, label, exit}); }).rfind("asmjit error ", 0), 0u);
}

TEST_F(DrcX64, AFullCacheAbortsTheBlockUntilReset)
{
    drc_cache &cache = m_f.cache();
    std::size_t const room = std::size_t(cache.limit() - cache.top());
    // Taking all but 256 bytes of the free space leaves room for the block to start but not to
    // finish.
    ASSERT_NE(cache.alloc_temporary(room - 256), nullptr);
    code_handle &late = *m_f.drcuml().handle_alloc("late");
    drcuml_block &block = m_f.drcuml().begin_block(64);
    block.append().configure(OP_HANDLE, 4, late);
    // With even a single 8-byte constant apiece, 40 of these need 320 bytes, more than the 256
    // left.
    for (int n = 0; n < 40; ++n)
        block.append().configure(OP_ROLINS, 8, I0, 0x1111111111111111, 0x2222222222222222, 0x3333333333333333);
    block.append().configure(OP_EXIT, 4, 0);
    // Running out of space is reported by this exception, not by a fatal error, so the caller can
    // reset the cache and compile again. Until then the state refuses to run, as the check on
    // execute shows, and late keeps a null code pointer.
    EXPECT_THROW(block.end(), drcuml_block::abort_compilation);
    EXPECT_FALSE(block.inuse());
    EXPECT_EQ(late.codeptr(), nullptr) << "nothing of the block can be entered";
    EXPECT_LE(cache.top(), cache.limit());
    EXPECT_EQ(fatal_text([&] { m_f.run(); }), "drcuml_state::execute: code cache not reset after an aborted block\n");
    m_f.drcuml().reset();
    m_f.compile([](drcuml_block &b) { b.append().configure(OP_EXIT, 4, 3); });
    EXPECT_EQ(m_f.run(), 3);
}

TEST_F(DrcX64, ControlFlow)
{
    drcuml_state &drcuml = m_f.drcuml();
    code_handle &sub = *drcuml.handle_alloc("sub");
    static u32 calls;
    calls = 0;
    c_function const count = [](void *) { ++calls; };

    // a false conditional CALLH runs neither the call nor the handle's lea; a conditional EXIT 0
    drcuml.reset();
    {
        drcuml_block &block = drcuml.begin_block(8);
        block.append().configure(OP_HANDLE, 4, sub);
        block.append().configure(OP_CALLC, 4, parameter::make_cfunc(count), parameter::make_memory(&calls));
        block.append().configure(OP_RET, 4);
        block.end();
    }
    m_f.compile(
        [&](drcuml_block &block)
        {
            // a host call leaves the flags undefined: each condition gets its own compare
            block.append().configure(OP_CMP, 4, I0, 1);
            block.append().configure(OP_CALLH, 4, sub, COND_Z);
            block.append().configure(OP_CMP, 4, I0, 1);
            block.append().configure(OP_CALLH, 4, sub, COND_NZ);
            block.append().configure(OP_CMP, 4, I0, 1);
            block.append().configure(OP_EXIT, 4, 0, COND_NZ);
            block.append().configure(OP_EXIT, 4, 7);
        });
    // 2 against 1 is not equal: the CALLH on Z is skipped, the one on NZ counts once, and the EXIT
    // on NZ returns 0. With 1 the Z call runs, the NZ call does not and control falls through to
    // EXIT 7, so calls reaches 2.
    m_f.state().r[0] = 2;
    EXPECT_EQ(m_f.run(), 0);
    EXPECT_EQ(calls, 1u);
    m_f.state().r[0] = 1;
    EXPECT_EQ(m_f.run(), 7);
    EXPECT_EQ(calls, 2u);

    // HASHJMP from a subroutine reaches hashed code at the dispatch level
    drcuml.reset();
    code_handle &jumper = *drcuml.handle_alloc("jumper");
    {
        drcuml_block &block = drcuml.begin_block(8);
        block.append().configure(OP_HANDLE, 4, jumper);
        // This runs one CALLH deep, with a return address on the stack. The jump has to put RSP
        // back to the dispatch level first, or the target would run with that address left over.
        // sub is the handle for a miss and is not reached here.
        block.append().configure(OP_HASHJMP, 4, 0, 0x2000, sub);
        block.end();
        drcuml_block &target = drcuml.begin_block(8);
        target.append().configure(OP_HASH, 4, 0, 0x2000);
        target.append().configure(OP_ADD, 4, I0, I0, 1);
        target.append().configure(OP_EXIT, 4, I0);
        target.end();
    }
    m_f.compile([&](drcuml_block &block) { block.append().configure(OP_CALLH, 4, jumper); });
    m_f.state().r[0] = 40;
    EXPECT_EQ(m_f.run(), 41);
    EXPECT_TRUE(backend().hash_exists(0, 0x2000));
}

// A conditional jump before an unconditional one is emitted turned around (the second path one
// jump): each condition after a compare of each pair still picks the first jump's label exactly
// when it holds.
TEST_F(DrcX64, ConditionalJumpBeforeAJumpReachesTheSameLabels)
{
    struct condition_row
    {
        condition_t cond;
        bool (*holds)(u32 a, u32 b);
    };
    // Each condition is restated as plain arithmetic on the operands. V compares the 64-bit
    // difference with the 32-bit one: 0x80000000 - 1 is -2147483649, which wraps to 2147483647, so
    // it holds. U is the parity of the low byte: 3 - 0 leaves two bits set, an even number, so it
    // holds there, and for 2 - 1 it does not.
    static condition_row const rows[] = {
        {COND_Z, [](u32 a, u32 b) { return a == b; }},
        {COND_NZ, [](u32 a, u32 b) { return a != b; }},
        {COND_S, [](u32 a, u32 b) { return s32(a - b) < 0; }},
        {COND_NS, [](u32 a, u32 b) { return s32(a - b) >= 0; }},
        {COND_C, [](u32 a, u32 b) { return a < b; }},
        {COND_NC, [](u32 a, u32 b) { return a >= b; }},
        {COND_V, [](u32 a, u32 b) { return s64(s32(a)) - s64(s32(b)) != s64(s32(a - b)); }},
        {COND_NV, [](u32 a, u32 b) { return s64(s32(a)) - s64(s32(b)) == s64(s32(a - b)); }},
        {COND_U, [](u32 a, u32 b) { return std::popcount(u8(a - b)) % 2 == 0; }},
        {COND_NU, [](u32 a, u32 b) { return std::popcount(u8(a - b)) % 2 != 0; }},
        {COND_A, [](u32 a, u32 b) { return a > b; }},
        {COND_BE, [](u32 a, u32 b) { return a <= b; }},
        {COND_G, [](u32 a, u32 b) { return s32(a) > s32(b); }},
        {COND_LE, [](u32 a, u32 b) { return s32(a) <= s32(b); }},
        {COND_L, [](u32 a, u32 b) { return s32(a) < s32(b); }},
        {COND_GE, [](u32 a, u32 b) { return s32(a) >= s32(b); }},
    };
    // The pairs cover equality, less and greater, signed overflow in both directions and a borrow,
    // so that signed and unsigned conditions part ways: 0x80000000 is above 1 unsigned but below
    // it signed.
    static constexpr std::pair<u32, u32> pairs[] = {
        {1, 1}, {1, 2}, {2, 1}, {0x80000000, 1}, {0x7fffffff, 0xffffffff}, {0, 0x80000000}, {3, 0}};
    for (condition_row const &row : rows)
    {
        m_f.drcuml().reset();
        m_f.compile(
            [&](drcuml_block &block)
            {
                // The two jumps have to stay next to each other, since that pair is the shape
                // under test. Label 1 comes right after them, so a turned-around jump can fall
                // through to it; exit code 1 or 2 tells which label was reached.
                block.append().configure(OP_CMP, 4, I0, I1);
                block.append().configure(OP_JMP, 4, code_label(1), row.cond);
                block.append().configure(OP_JMP, 4, code_label(2));
                block.append().configure(OP_LABEL, 4, code_label(1));
                block.append().configure(OP_EXIT, 4, 1);
                block.append().configure(OP_LABEL, 4, code_label(2));
                block.append().configure(OP_EXIT, 4, 2);
            });
        // One compiled block serves the seven pairs; just I0 and I1 change between runs.
        for (auto const &[a, b] : pairs)
        {
            m_f.state().r[0] = a;
            m_f.state().r[1] = b;
            EXPECT_EQ(m_f.run(), row.holds(a, b) ? 1 : 2)
                << "condition " << std::hex << int(row.cond) << " after comparing " << a << " with " << b;
        }
    }
}

// More labels than the label table starts with, jumped to backwards from the end and each one
// on to the next after counting: every jump lands on its own label.
TEST_F(DrcX64, BlocksWithThousandsOfLabels)
{
    constexpr u32 LABELS = 3000;
    // The number is spread over both halves of the label, so label(2) is 0x80020002. Since n stays
    // below 0x8000, the product does not reach bit 31 and no two labels coincide.
    auto label = [](u32 n) { return code_label(0x80000000u | (n * 0x10001u)); };
    m_f.drcuml().reset();
    m_f.compile(
        [&](drcuml_block &block)
        {
            block.append().configure(OP_JMP, 4, label(LABELS - 1));
            for (u32 n = 0; n < LABELS; ++n)
            {
                block.append().configure(OP_LABEL, 4, label(n));
                // Each label adds its own number plus one, so the sum shows which labels were
                // visited, and a jump to a wrong one changes it.
                block.append().configure(OP_ADD, 4, I0, I0, n + 1);
                block.append().configure(OP_CMP, 4, I1, n);
                block.append().configure(OP_EXIT, 4, I0, COND_E);
                block.append().configure(OP_JMP, 4, label(n + 1 < LABELS ? n + 1 : 0));
            }
        },
        8 + 5 * LABELS);
    // from the last label round to the first, then on to the one I1 names
    m_f.state().r[0] = 0;
    m_f.state().r[1] = 41;
    // Label 2999 adds 3000, the jump wraps to label 0, and labels 0 to 41 add 1 to 42, which is
    // 903. The exit at label 41 returns 3903.
    EXPECT_EQ(m_f.run(), int(LABELS + 42 * 43 / 2));
}

// A HASHJMP to a known PC jumps straight to the code its entry holds once there is some, and
// follows the entry when a later block takes it over; before that it looks the entry up.
TEST_F(DrcX64, KnownHashJumpsAreLinkedToTheirEntrysCode)
{
    drcuml_state &drcuml = m_f.drcuml();
    drcuml.reset();
    code_handle &miss = *drcuml.handle_alloc("miss");
    {
        drcuml_block &block = drcuml.begin_block(4);
        block.append().configure(OP_HANDLE, 4, miss);
        block.append().configure(OP_EXIT, 4, 99);
        block.end();
    }
    // The jumper is compiled while PC 0x3000 has no code and is not compiled again, so what
    // changes later is the link in its existing bytes.
    m_f.compile([&](drcuml_block &block) { block.append().configure(OP_HASHJMP, 4, 0, 0x3000, miss); });
    u8 const *const jumper = static_cast<u8 const *>(m_f.entry().codeptr());
    u8 const *const jumper_end = m_f.cache().top();
    // the link: the rel32 JMP right after the HASHJMP's MOV RSP,[RBP+disp32]; its target
    u8 const *link = nullptr;
    // 48 8B A5 opens MOV RSP,[RBP+disp32], which is 7 bytes long with its displacement, and E9 is
    // the 5-byte JMP that must follow. That is why the loop wants 12 bytes left before it looks.
    for (u8 const *at = jumper; !link && at + 12 <= jumper_end; ++at)
        if (at[0] == 0x48 && at[1] == 0x8B && at[2] == 0xA5 && at[7] == 0xE9)
            link = at + 7;
    ASSERT_NE(link, nullptr);
    auto link_target = [link]
    {
        // A rel32 counts from the end of the jump, 5 bytes past its start, so a displacement of 0
        // means the next instruction.
        s32 rel;
        std::memcpy(&rel, link + 1, sizeof(rel));
        return link + 5 + rel;
    };
    EXPECT_EQ(m_f.run(), 99) << "no code yet";
    EXPECT_EQ(link_target(), link + 5) << "on to the lookup";
    // The second round registers the same mode and PC again. The entry now belongs to the newer
    // block, and the jumper's link has to move from the first block's code to the second's;
    // checking the target range shows that it is a direct jump and not a lookup that happened to
    // give the right exit code.
    for (int exit = 1; exit <= 2; ++exit)
    {
        u8 const *const start = m_f.cache().top();
        drcuml_block &target = drcuml.begin_block(4);
        target.append().configure(OP_HASH, 4, 0, 0x3000);
        target.append().configure(OP_EXIT, 4, exit);
        target.end();
        u8 const *const end = m_f.cache().top();
        EXPECT_EQ(m_f.run(), exit) << "the block that took the entry over runs";
        EXPECT_TRUE(link_target() >= start && link_target() < end) << "linked to block " << exit;
    }
}

TEST_F(DrcX64, FlagsAndState)
{
    drcbe_machine_state saved{};
    drcbe_machine_state const out = run(
        [&](drcuml_block &block)
        {
            block.append().configure(OP_SETFMOD, 4, 6);
            // 0x80000000 added to itself is 0x100000000: the low 32 bits are zero (Z), a bit is
            // carried out (C), and two negative numbers gave a non-negative one (V). Each GETFLGS
            // must leave the flags as they are, since the next one and SAVE still read them.
            block.append().configure(OP_ADD, 4, I0, I0, I0);
            block.append().configure(OP_GETFLGS, 4, I1, 3);
            block.append().configure(OP_GETFLGS, 4, I2, FLAG_Z);
            block.append().configure(OP_GETFMOD, 4, I3);
            block.append().configure(OP_SAVE, 4, parameter::make_memory(&saved));
        },
        {0x80000000, 0, 0, 0, 0, 0, 0, 0x1234});
    EXPECT_EQ(out.r[1], 3u) << "C and V after an add that set both";
    EXPECT_EQ(out.r[2], FLAG_Z);
    EXPECT_EQ(out.r[3], 6u);
    EXPECT_EQ(saved.r[7], 0x1234u);
    EXPECT_EQ(saved.fmod, 6);
    EXPECT_EQ(saved.flags & 0x0F, FLAG_C | FLAG_V | FLAG_Z);
}

TEST_F(DrcX64, MxcsrOfTheModesAndOfTheCaller)
{
    static u32 seen;
    c_function const read_mxcsr = [](void *) { seen = _mm_getcsr(); };
    u32 const caller = _mm_getcsr();
    // Bits 13 and 14 of MXCSR select the rounding. Starting from a mode that is not the usual
    // round-to-nearest makes it visible whether the caller's setting is used and put back.
    _mm_setcsr((caller & ~0x6000u) | 0x6000u); // round toward zero
    u32 const before = _mm_getcsr();
    drcbe_machine_state const out = run(
        [&](drcuml_block &block)
        {
            // 2.5 tells the modes apart: truncation gives 2, ceil gives 3 and ties-to-even gives
            // 2. The conversion with a mode of its own comes between two host calls, so seen ends
            // up with the value after it, the second call having replaced the first's.
            block.append().configure(OP_FTOINT, 8, I0, F0, SIZE_DWORD, ROUND_DEFAULT);
            block.append().configure(OP_SETFMOD, 4, 6);
            block.append().configure(OP_CALLC, 4, parameter::make_cfunc(read_mxcsr), parameter::make_memory(&seen));
            block.append().configure(OP_FTOINT, 8, I1, F0, SIZE_DWORD, ROUND_DEFAULT);
            block.append().configure(OP_FTOINT, 8, I2, F0, SIZE_DWORD, ROUND_ROUND);
            block.append().configure(OP_CALLC, 4, parameter::make_cfunc(read_mxcsr), parameter::make_memory(&seen));
        },
        {}, {bits(2.5)});
    u32 const after = _mm_getcsr();
    // Restored before the checks, so that the rest of the test program does not go on under
    // truncation.
    _mm_setcsr(caller);
    // 0xDF80 is flush-to-zero (0x8000), round up (0x4000) and the six exception masks (0x1F80).
    // The mask 0xFFC0 leaves out the six sticky exception flags, which the conversions may have
    // set.
    EXPECT_EQ(seen & 0xFFC0, 0xDF80u) << "SETFMOD 6 loads ceil, and FTOINT restores it after itself";
    EXPECT_EQ(after, before) << "the caller's MXCSR is back after EXIT";
    EXPECT_EQ(out.r[0], 2u) << "default under the caller's truncation";
    EXPECT_EQ(out.r[1], 3u) << "default after SETFMOD ceil";
    EXPECT_EQ(out.r[2], 2u) << "round: ties to even";
}

TEST_F(DrcX64, Memory)
{
    alignas(8) u8 buffer[64];
    for (int i = 0; i < 64; ++i)
        buffer[i] = u8(i);
    u8 *const mid = buffer + 32;
    alignas(8) u64 qwords[2] = {};
    drcbe_machine_state const out = run(
        [&](drcuml_block &block)
        {
            // 3 at scale 4 is 12 bytes past mid, buffer[44]. The second load takes its index from
            // the low half of I0, 0xFFFFFFFF, sign-extended to -1 and scaled to -4, so it reads
            // buffer[28]; the 0x12345678 above must play no part.
            block.append().configure(OP_LOAD, 4, I1, parameter::make_memory(mid), 3, parameter(SIZE_BYTE, SCALE_x4));
            block.append().configure(OP_LOAD, 4, I2, parameter::make_memory(mid), I0, parameter(SIZE_BYTE, SCALE_x4));
            block.append().configure(OP_STORE, 8, parameter::make_memory(qwords), 1, 0x123456789ABCDEF0,
                                     parameter(SIZE_QWORD, SCALE_x8));
            block.append().configure(OP_WRITE, 4, 0x200, 0x89ABCDEF, parameter(SIZE_DWORD, SPACE_PROGRAM));
            // I5 starts with all bits set, so an upper half that the read failed to clear would
            // show.
            block.append().configure(OP_READ, 8, I5, 0x200, parameter(SIZE_DWORD, SPACE_PROGRAM));
        },
        {0x12345678FFFFFFFF, 0, 0, 0, 0, ~u64(0)});
    EXPECT_EQ(out.r[1], 44u) << "base + 12";
    EXPECT_EQ(out.r[2], 28u) << "index -1 at x4 reads base - 4";
    EXPECT_EQ(out.r[0], 0x12345678FFFFFFFFu) << "the index register is unchanged";
    buffer[0] = 0x00;
    buffer[1] = 0x80;
    drcbe_machine_state const loads = run(
        [&](drcuml_block &block)
        {
            // The bytes 00 80 form the little-endian word 0x8000, whose top bit is copied upwards:
            // to bit 31 at size 4, where the upper half of I3 is zero, and to bit 63 at size 8.
            block.append().configure(OP_LOADS, 4, I3, parameter::make_memory(buffer), 0,
                                     parameter(SIZE_WORD, SCALE_x1));
            block.append().configure(OP_LOADS, 8, I4, parameter::make_memory(buffer), 0,
                                     parameter(SIZE_WORD, SCALE_x1));
        });
    EXPECT_EQ(loads.r[3], 0xFFFF8000u);
    EXPECT_EQ(loads.r[4], 0xFFFFFFFFFFFF8000u);
    EXPECT_EQ(qwords[1], 0x123456789ABCDEF0u);
    EXPECT_EQ(out.r[5], 0x89ABCDEFu) << "a dword read into an 8-byte destination is zero-extended";

    // immediates stored to memory: a dword leaves the upper half, a qword is extended by its value
    alignas(8) u64 moved[5] = {0x1234567800000000, 0, 0, 0, 0};
    run(
        [&](drcuml_block &block)
        {
            block.append().configure(OP_MOV, 4, parameter::make_memory(&moved[0]), 0xFFFFFFFF);
            block.append().configure(OP_MOV, 8, parameter::make_memory(&moved[1]), ~u64(0));
            // An x86 MOV of an immediate to a qword in memory holds 32 bits and sign-extends them.
            // ~0 and 0xFFFFFFFF80000000 survive that, but 0xFFFFFFFF and 0x80000000 would gain a
            // set upper half, so they need a different sequence.
            block.append().configure(OP_MOV, 8, parameter::make_memory(&moved[2]), 0xFFFFFFFF);
            block.append().configure(OP_MOV, 8, parameter::make_memory(&moved[3]), 0x80000000);
            block.append().configure(OP_MOV, 8, parameter::make_memory(&moved[4]), 0xFFFFFFFF80000000);
        });
    EXPECT_EQ(moved[0], 0x12345678FFFFFFFFu);
    EXPECT_EQ(moved[1], ~u64(0));
    EXPECT_EQ(moved[2], 0xFFFFFFFFu);
    EXPECT_EQ(moved[3], 0x80000000u);
    EXPECT_EQ(moved[4], 0xFFFFFFFF80000000u);

    // FLOAD: an immediate index and a register index zero-extended
    alignas(8) u64 doubles[4] = {0, 0, 0, bits(1.5)};
    auto *const far_base = reinterpret_cast<u8 *>(reinterpret_cast<uintptr_t>(doubles) - 0x400000000ULL);
    drcbe_machine_state const fl = run(
        [&](drcuml_block &block)
        {
            // The index is scaled by 8, so 3 is doubles[3]. 0x80000000 times 8 is 0x400000000,
            // exactly what far_base lies below the array, so F2 gets doubles[0]; a sign-extended
            // index would land 0x800000000 bytes lower.
            block.append().configure(OP_FLOAD, 8, F1, parameter::make_memory(doubles), 3);
            block.append().configure(OP_FLOAD, 8, F2, parameter::make_memory(far_base), I0);
        },
        {0x80000000});
    EXPECT_EQ(fl.f[1], bits(1.5));
    EXPECT_EQ(fl.f[2], 0u);
}

// A register index is sign-extended unless the block has just cleared its top bit (a 32-bit AND
// with a small mask, or a 32-bit write of a value a compare bounded, kept by OR or XOR with small
// constants); a label forgets that, as another path may reach it with any value. An index the
// front end knows below 2^31 (small) goes whole where a 32-bit write cleared its top half; an
// 8-byte write or a label leaves the top to be extended.
TEST_F(DrcX64, RegisterIndexKeepsItsSignUnlessKnownClear)
{
    alignas(8) u8 buffer[64];
    for (int i = 0; i < 64; ++i)
        buffer[i] = u8(i);
    // Each byte of buffer holds its own position, so the loaded value is 32 plus the index
    // actually used: 35 means 3 and 30 means -2.
    parameter const mid = parameter::make_memory(buffer + 32);
    parameter const byte = parameter(SIZE_BYTE, SCALE_x1);
    struct row
    {
        char const *what;
        std::function<void(drcuml_block &)> index; // leaves the index in I1
        u64 expected;
        bool small = false;
    };
    std::vector<row> const rows = {
        {"AND with a small mask (the upper half of I0 is garbage)",
         [](drcuml_block &block) { block.append().configure(OP_AND, 4, I1, I0, 7); }, 35},
        {"then XOR with a small constant",
         [](drcuml_block &block)
         {
             block.append().configure(OP_AND, 4, I1, I0, 7);
             block.append().configure(OP_XOR, 4, I1, I1, 4);
         },
         39},
        {"then XOR setting bit 31",
         [](drcuml_block &block)
         {
             block.append().configure(OP_AND, 4, I1, I0, 7);
             // 3 XOR 0xFFFFFFFC is 0xFFFFFFFF. The constant has bit 31 set, so what the AND proved
             // no longer holds and the index is extended to -1, reading buffer[31].
             block.append().configure(OP_XOR, 4, I1, I1, 0xFFFFFFFC);
         },
         31},
        {"bounded by a compare and a jump away when above, then a 32-bit XOR (the upper half is garbage)",
         [](drcuml_block &block)
         {
             block.append().configure(OP_MOV, 8, I1, 0x1234567800000003);
             block.append().configure(OP_CMP, 4, I1, 7);
             // Falling through this jump means that I1's low half is at most 7. That says nothing
             // about the upper half, still 0x12345678; the 32-bit XOR after it clears that and
             // gives 7.
             block.append().configure(OP_JMP, 4, code_label(9), COND_A);
             block.append().configure(OP_XOR, 4, I1, I1, 4);
         },
         39},
        {"a compare against a bound with bit 31 bounds nothing",
         [](drcuml_block &block)
         {
             block.append().configure(OP_MOV, 4, I1, 0xFFFFFFFE);
             block.append().configure(OP_CMP, 4, I1, 0xFFFFFFFF);
             // 0xFFFFFFFE is not above 0xFFFFFFFF, so control falls through, but that bound still
             // allows bit 31. The XOR with 0 keeps the low half, and the index has to be extended
             // to -2.
             block.append().configure(OP_JMP, 4, code_label(9), COND_A);
             block.append().configure(OP_XOR, 4, I1, I1, 0);
         },
         30},
        {"a label reached with a negative index",
         [](drcuml_block &block)
         {
             block.append().configure(OP_MOV, 4, I1, 0xFFFFFFFE);
             block.append().configure(OP_CMP, 4, I0, I0);
             // I0 compared with itself sets Z, so the jump is taken and the AND is skipped. I1
             // arrives at the label as -2; relying on the AND, which stands just before the label,
             // would use 0xFFFFFFFE as a positive offset.
             block.append().configure(OP_JMP, 4, code_label(1), COND_Z);
             block.append().configure(OP_AND, 4, I1, I0, 7);
             block.append().configure(OP_LABEL, 4, code_label(1));
         },
         30},
        {"small, after a 32-bit XOR",
         [](drcuml_block &block)
         {
             block.append().configure(OP_MOV, 8, I1, 0x1234567800000003);
             block.append().configure(OP_XOR, 4, I1, I1, 4);
         },
         39, true},
        {"small, after an 8-byte MOV",
         [](drcuml_block &block) { block.append().configure(OP_MOV, 8, I1, 0x1234567800000005); }, 37, true},
        {"small, after an 8-byte XOR that follows a 32-bit one",
         [](drcuml_block &block)
         {
             block.append().configure(OP_MOV, 8, I1, 0x1234567800000003);
             block.append().configure(OP_XOR, 4, I1, I1, 4);
             // The 64-bit XOR sets bit 32 on purpose: the low half is still 7, but the register as
             // a whole is 0x100000007, so it has to be extended from its low half before use.
             block.append().configure(OP_XOR, 8, I1, I1, 0x100000000);
         },
         39, true},
        {"small, at a label another path reaches with the top set",
         [](drcuml_block &block)
         {
             block.append().configure(OP_MOV, 8, I1, 0x1234567800000005);
             block.append().configure(OP_CMP, 4, I0, I0);
             // The taken jump brings 0x1234567800000005 to the label, while the path that falls
             // through would clear the upper half. The back end must go by the worse of the two;
             // index 5 gives 37.
             block.append().configure(OP_JMP, 4, code_label(1), COND_Z);
             block.append().configure(OP_XOR, 4, I1, I1, 4);
             block.append().configure(OP_LABEL, 4, code_label(1));
         },
         37, true},
    };
    for (row const &r : rows)
    {
        drcbe_machine_state const out = run(
            [&](drcuml_block &block)
            {
                r.index(block);
                block.append().configure(OP_LOAD, 4, I2, mid, I1,
                                         r.small ? parameter::small_index(SIZE_BYTE, SCALE_x1) : byte);
                // The JMPs on COND_A lead here, past the load, so a wrong turn would leave I2 at
                // zero and not at the expected byte. Rows that do not name the label just run
                // through it.
                block.append().configure(OP_LABEL, 4, code_label(9));
            },
            {0x1234567880000003});
        EXPECT_EQ(out.r[2], r.expected) << r.what;
    }
}

// I5 and I6 live in RSI and RDI: they are the operands of space accesses, whose arguments go in
// the same registers; I5-I9 (RSI, RDI, R8-R10) survive every host call. I7-I9 also serve the
// operations whose forms use scratch registers of their own: ROLINS, a rotate's and a product's
// flags, a float operation's far operand.
TEST_F(DrcX64, CallerSavedRegistersHoldI5ToI9AcrossHostCalls)
{
    drcbe_machine_state const out = run(
        [&](drcuml_block &block)
        {
            // The address is in I5 and the value in I6 here, and after the host call the other way
            // round. As both sit in argument registers, one order of loading the arguments would
            // overwrite an operand before it is read, so the two directions are both tried.
            block.append().configure(OP_WRITE, 4, I5, I6, parameter(SIZE_DWORD, SPACE_PROGRAM));
            block.append().configure(OP_READ, 4, I0, I5, parameter(SIZE_DWORD, SPACE_PROGRAM));
            block.append().configure(OP_CALLC, 4, parameter::make_cfunc(zelk_clobber_caller_saved), 0);
            block.append().configure(OP_WRITE, 4, I6, I5, parameter(SIZE_WORD, SPACE_PROGRAM));
            block.append().configure(OP_READ, 4, I6, I6, parameter(SIZE_WORD, SPACE_PROGRAM));
            block.append().configure(OP_ADD, 4, I1, I5, I6);
            block.append().configure(OP_ADD, 4, I2, I7, I8);
            block.append().configure(OP_ADD, 4, I3, I9, 0);
        },
        {0, 0, 0, 0, 0, 0x340, 0x344, 7, 8, 9});
    EXPECT_EQ(out.r[0], 0x344u) << "I6 written at I5";
    EXPECT_EQ(out.r[5], 0x340u) << "kept across the host call";
    EXPECT_EQ(out.r[6], 0x340u) << "I5 written at I6, read back at I6";
    EXPECT_EQ(out.r[1], 0x680u);
    EXPECT_EQ(out.r[2], 15u) << "I7 and I8 kept across the host call";
    EXPECT_EQ(out.r[3], 9u) << "I9 kept";

    // In the ROLINS, 0xAA rotated left by 8 is 0xAA00, which replaces bits 8 to 15 of 0x11223344.
    // It comes first because the product overwrites I9.
    drcbe_machine_state const ops = run(
        [&](drcuml_block &block)
        {
            // ROLINS into I7 keeps I8 and I9; a rotate of I8 with flags; a product with flags into
            // I9 and I6; the flags into I5
            block.append().configure(OP_ROLINS, 4, I7, I9, 8, 0xff00);
            instruction &rotate = block.append();
            rotate.configure(OP_ROL, 4, I8, I8, 4);
            rotate.set_flags(FLAG_C | FLAG_Z | FLAG_S);
            instruction &product = block.append();
            // 0x10000 times 0x10000 is 0x100000000: the low half 0 goes to I9 and the high half 1
            // to I6, which is also a factor. V is set as the product does not fit 32 bits; Z looks
            // at both halves, so it stays clear although the low one is 0.
            product.configure(OP_MULS, 4, I9, I6, I5, I6);
            product.set_flags(FLAG_V | FLAG_Z | FLAG_S);
            block.append().configure(OP_GETFLGS, 4, I5, FLAG_V | FLAG_Z | FLAG_S);
        },
        {0, 0, 0, 0, 0, 0x10000, 0x10000, 0x11223344, 0xf0000000, 0x000000aa});
    EXPECT_EQ(ops.r[7], 0x1122aa44u) << "ROLINS into I7";
    EXPECT_EQ(ops.r[8], 0x0000000fu) << "the rotate of I8";
    EXPECT_EQ(ops.r[9], 0u) << "the product's low half";
    EXPECT_EQ(ops.r[6], 1u) << "the product's high half";
    EXPECT_EQ(ops.r[5], u64(FLAG_V)) << "V of the product, which is not zero";
}

// F0-F9 live in XMM registers, which no host call keeps: once code names one, they are saved
// around every call (C functions and space accesses); a single-precision result leaves the
// register's high word as it does in memory.
TEST_F(DrcX64, XmmRegistersHoldF0ToF9AcrossHostCalls)
{
    // a block that names no float register but restores and saves the state (as the fixture's
    // do): the saved state counts as naming them, so the host call keeps them
    drcbe_machine_state const untouched = run(
        [&](drcuml_block &block) { block.append().configure(OP_CALLC, 4, parameter::make_cfunc(zelk_clobber_xmm), 0); },
        {}, {bits(1.5), bits(2.5)});
    EXPECT_EQ(untouched.f[0], bits(1.5));
    EXPECT_EQ(untouched.f[1], bits(2.5));

    u64 const high = 0xaaaaaaaa00000000ull;
    drcbe_machine_state const out = run(
        [&](drcuml_block &block)
        {
            block.append().configure(OP_CALLC, 4, parameter::make_cfunc(zelk_clobber_xmm), 0);
            // 1.5 + 2.0 = 3.5 goes to F0's low word. The write to 0x340 and the read into F2 are
            // host calls too, and a second clobber follows, so the values have to survive both
            // kinds.
            block.append().configure(OP_FADD, 4, F0, F0, F1);
            block.append().configure(OP_FWRITE, 4, I1, F0, parameter(SIZE_DWORD, SPACE_PROGRAM));
            block.append().configure(OP_FREAD, 4, F2, I1, parameter(SIZE_DWORD, SPACE_PROGRAM));
            block.append().configure(OP_CALLC, 4, parameter::make_cfunc(zelk_clobber_xmm), 0);
            // This reads F8 as 0.5 for 3.0 * 0.5 = 1.5, so it has to stand before the FSUB that
            // replaces F8's low word with 2.0 - 3.5 = -1.5.
            block.append().configure(OP_FMUL, 8, F3, F7, F8);
            block.append().configure(OP_FMOV, 4, F4, F5);
            block.append().configure(OP_ICOPYF, 8, I2, F6);
            block.append().configure(OP_FCOPYI, 4, F6, I3);
            block.append().configure(OP_FSUB, 4, F8, F1, F0);
            block.append().configure(OP_FCOPYI, 8, F9, I2);
            block.append().configure(OP_ICOPYF, 4, I4, F0);
            // F7's halves turned around through I5 (in place), and I5 turned around too
            block.append().configure(OP_ICOPYF, 8, I5, F7);
            block.append().configure(OP_ROL, 8, I5, I5, 32);
            block.append().configure(OP_FCOPYI, 8, F7, I5);
        },
        {0, 0x340, 0, 0x40400000},
        {high | bits(1.5f), bits(2.0f), 0, 0, high | bits(7.0f), high | bits(-1.0f), 0x1234567887654321ull, bits(3.0),
         bits(0.5)});
    EXPECT_EQ(out.f[0], high | bits(3.5f)) << "the sum in place, high word kept";
    EXPECT_EQ(out.f[1], bits(2.0f)) << "F1 kept across the call";
    EXPECT_EQ(out.f[2], bits(3.5f)) << "F0 written, read back into F2";
    EXPECT_EQ(out.f[3], bits(1.5));
    EXPECT_EQ(out.f[4], high | bits(-1.0f)) << "a word moved, the high word kept";
    EXPECT_EQ(out.r[2], 0x1234567887654321ull);
    EXPECT_EQ(out.f[6], 0x1234567840400000ull) << "a word copied in, the high word kept";
    EXPECT_EQ(out.f[8], (bits(0.5) & ~0xffffffffull) | bits(-1.5f)) << "F8 from F1 and F0";
    EXPECT_EQ(out.f[9], 0x1234567887654321ull) << "straight from I2";
    EXPECT_EQ(out.r[4], bits(3.5f)) << "straight into I4, the low word";
    u64 const turned = (bits(3.0) << 32) | (bits(3.0) >> 32);
    EXPECT_EQ(out.f[7], turned);
    EXPECT_EQ(out.r[5], turned);
}

TEST_F(DrcX64, IntegerAndShiftRulings)
{
    struct row
    {
        char const *what;
        opcode_t op;
        u8 size;
        u64 a, b;
        u8 flags_in;
        u64 result;
        u8 flags_mask;
        u8 flags_out;
    };
    // x86 masks a 32-bit shift count with 31, so 33 acts as 1 and 0x40000001 becomes 0x80000002
    // with nothing carried out. The native rotates do not set the sign and zero flags, so the back
    // end has to derive S and Z from the result. ROLC by 1 moves the incoming C into bit 0 and the
    // old top bit, 0, into C.
    row const rows[] = {
        {"tzcnt clears S", OP_TZCNT, 4, 0x80000000, 0, 0, 31, FLAG_S | FLAG_Z, 0},
        {"tzcnt of 0 sets Z", OP_TZCNT, 8, 0, 0, 0, 64, FLAG_S | FLAG_Z, FLAG_Z},
        {"shl by 33 in a register", OP_SHL, 4, 0x40000001, 33, 0, 0x80000002, FLAG_S | FLAG_C, FLAG_S},
        {"rol S of the result", OP_ROL, 4, 0x40000000, 1, 0, 0x80000000, FLAG_S | FLAG_Z | FLAG_C, FLAG_S},
        {"rol Z of the result", OP_ROL, 8, 0, 5, 0, 0, FLAG_S | FLAG_Z | FLAG_C, FLAG_Z},
        {"ror C and S", OP_ROR, 4, 1, 1, 0, 0x80000000, FLAG_S | FLAG_Z | FLAG_C, FLAG_S | FLAG_C},
        {"rolc keeps C in", OP_ROLC, 4, 0, 1, FLAG_C, 1, FLAG_C | FLAG_Z, 0},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.what);
        bool const unary = r.op == OP_TZCNT;
        drcbe_machine_state in{};
        in.r[0] = r.a;
        in.r[1] = r.b;
        in.flags = r.flags_in;
        drcbe_machine_state const out = m_f.run_one(in,
                                                    [&](drcuml_block &block)
                                                    {
                                                        if (unary)
                                                            block.append().configure(r.op, r.size, I2, I0);
                                                        else
                                                            block.append().configure(r.op, r.size, I2, I0, I1);
                                                    });
        EXPECT_EQ(out.r[2], r.result);
        EXPECT_EQ(out.flags & r.flags_mask, r.flags_out);
    }

    // SHR by an immediate 64 changes nothing; SHL I0, I1, I0; ROLC by an immediate 0 keeps C
    drcbe_machine_state const out = run(
        [](drcuml_block &block)
        {
            block.append().configure(OP_SHR, 8, I2, I2, 64);
            // I0 is both the count and the destination: 3 << 4 = 48 comes out right if the count 4
            // is taken before I0 is written.
            block.append().configure(OP_SHL, 4, I0, I1, I0);
            block.append().configure(OP_CMP, 4, I6, 1); // 0 - 1 sets C
            block.append().configure(OP_ROLC, 4, I3, I3, 0);
            block.append().configure(OP_SET, 4, I4, COND_C);
            // 3 rotated left by 8 is 0x300. The mask 0xFF00 sits in I5, the register being
            // written, so both the bits kept and the bits inserted have to be worked out before it
            // changes.
            block.append().configure(OP_ROLINS, 4, I5, I1, 8, I5);
            block.append().configure(OP_ROLINS, 4, I7, I8, 8, 0xFF00);
        },
        {4, 3, 0xABCDEF, 0x55, 0, 0x0000FF00, 0, 0x11223344, 0xAB});
    EXPECT_EQ(out.r[2], 0xABCDEFu);
    EXPECT_EQ(out.r[0], 48u);
    EXPECT_EQ(out.r[3], 0x55u);
    EXPECT_EQ(out.r[4], 1u) << "C is kept";
    EXPECT_EQ(out.r[5], 0x300u) << "the mask is also the destination";
    EXPECT_EQ(out.r[7], 0x1122AB44u) << "mask 0xFF00 replaces bits 8-15";
}

// ROLINS with a known rotation and mask and CARRY of a known bit take forms of their own: on a
// host register, in place and in memory, they compute what the forms with register operands do.
TEST_F(DrcX64, KnownRotationsMasksAndCarryBitsMatchTheRegisterForms)
{
    struct rolins_row
    {
        u8 size;
        u32 shift;
        u64 mask;
    };
    rolins_row const rolins[] = {{4, 8, 0xFF00},
                                 {4, 0, 0xFFFF0000},
                                 {4, 31, 0x80000000},
                                 {8, 24, 0xFF},
                                 {8, 4, 0xFFFFFFFFFFFF0000},
                                 {8, 40, 0x00FFFF0000000000},
                                 {8, 0, 0xFFFFFFFF00000000}};
    static u64 cell;
    u64 const source = 0x0123456789ABCDEF, old = 0xFEDCBA9876543210, old_cell = 0x5555AAAA3333CCCC;
    for (rolins_row const &r : rolins)
        for (int where = 0; where < 3; ++where) // another register, the source itself, memory
            for (bool known : {true, false})
            {
                SCOPED_TRACE(testing::Message() << "ROLINS size " << int(r.size) << " by " << r.shift << " mask "
                                                << std::hex << r.mask << " into " << where << (known ? " known" : ""));
                // At size 4 the comparison is cut to the low 32 bits. For the first row,
                // 0x89ABCDEF rotated by 8 is 0xABCDEF89, the mask 0xFF00 picks 0xEF00, and I1's
                // 0x76543210 becomes 0x7654EF10.
                u64 const keep = r.size == 4 ? 0xFFFFFFFF : ~u64(0);
                u64 const s = source & keep;
                u64 const rotated = r.size == 4 ? std::rotl(u32(s), int(r.shift)) : std::rotl(s, int(r.shift));
                // The bits outside the mask come from whatever the destination held: the old value
                // of I1, the source itself when I0 is both, or the memory cell.
                u64 const before = where == 0 ? old : where == 1 ? source : old_cell;
                u64 const expected = ((before & ~r.mask) | (rotated & r.mask)) & keep;
                cell = old_cell;
                parameter const dst = where == 0 ? I1 : where == 1 ? I0 : parameter::make_memory(&cell);
                drcbe_machine_state in{};
                in.r[0] = source;
                in.r[1] = old;
                in.r[2] = r.shift;
                in.r[3] = r.mask;
                drcbe_machine_state const out =
                    m_f.run_one(in,
                                [&](drcuml_block &block)
                                {
                                    if (known)
                                        block.append().configure(OP_ROLINS, r.size, dst, I0, r.shift, r.mask);
                                    else
                                        block.append().configure(OP_ROLINS, r.size, dst, I0, I2, I3);
                                });
                u64 const got = where == 0 ? out.r[1] : where == 1 ? out.r[0] : cell;
                EXPECT_EQ(got & keep, expected);
                if (where == 2)
                {
                    EXPECT_EQ(cell & ~keep, old_cell & ~keep) << "a dword store leaves the upper half";
                }
            }

    // CARRY of bit 0, 5, 31, 37 (bit 5 at size 4) and 63, from a host register and from memory
    for (u8 size : {4, 8})
        for (u32 bit : {0u, 5u, 31u, 37u, 63u})
            for (bool in_memory : {false, true})
                for (u64 value : {u64(0xA5A5A5A5A5A5A5A5), u64(0x5A5A5A5A5A5A5A5A)})
                {
                    SCOPED_TRACE(testing::Message() << "CARRY size " << int(size) << " bit " << bit << " of "
                                                    << std::hex << value << (in_memory ? " in memory" : ""));
                    cell = value;
                    drcbe_machine_state in{};
                    in.r[0] = value;
                    drcbe_machine_state const out =
                        m_f.run_one(in,
                                    [&](drcuml_block &block)
                                    {
                                        block.append().configure(OP_CARRY, size,
                                                                 in_memory ? parameter::make_memory(&cell) : I0, bit);
                                        block.append().configure(OP_SET, 4, I4, COND_C);
                                    });
                    // The bit number wraps at the operand size, so 37 at size 4 is bit 5 and 63 is
                    // bit 31. The two patterns are complements of each other, so each position is
                    // seen once as 0 and once as 1.
                    EXPECT_EQ(out.r[4], (value >> (bit & (size * 8 - 1))) & 1);
                }
}

TEST_F(DrcX64, ShortFormsWithoutFlags)
{
    struct row
    {
        char const *what;
        opcode_t op;
        u8 size;
        parameter src2;
        u64 result;
    };
    // I0 = 0xFFFFFFFF80001234, I1 = 0x100000005
    row const rows[] = {
        {"lea of an immediate at size 4", OP_ADD, 4, parameter(0x10), 0x80001244},
        {"lea of an immediate at size 8", OP_ADD, 8, parameter(u64(-0x1234)), 0xFFFFFFFF80000000},
        {"lea of a register at size 4", OP_ADD, 4, I1, 0x80001239},
        {"lea of a register at size 8", OP_ADD, 8, I1, 0x80001239},
        {"movzx of the byte", OP_AND, 8, parameter(0xFF), 0x34},
        {"movzx of the word", OP_AND, 4, parameter(0xFFFF), 0x1234},
        {"imul by an immediate", OP_MULU, 4, parameter(3), 0x8000369C},
        {"imul by a register", OP_MULS, 8, I1, 0xFFFFFFFF80001234 * 0x100000005},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.what);
        drcbe_machine_state const out = run(
            [&](drcuml_block &block)
            {
                // Naming I2 for both halves asks for the low half alone, which is what allows the
                // short IMUL. 0x80001234 * 3 is 0x18000369C, cut to 0x8000369C at size 4.
                if (r.op == OP_MULU || r.op == OP_MULS)
                    block.append().configure(r.op, r.size, I2, I2, I0, r.src2);
                else
                    block.append().configure(r.op, r.size, I2, I0, r.src2);
                // the flags are overwritten, so the instruction above is generated without them
                block.append().configure(OP_CMP, 4, I4, I4);
            },
            {0xFFFFFFFF80001234, 0x100000005, 0x7777777777777777});
        // I2 starts as 0x7777777777777777, so a 32-bit result is also checked for its zero upper
        // half. 0xFFFFFFFF80001234 + 0x100000005 at size 8 wraps past 2^64 to 0x80001239, the same
        // as at size 4.
        EXPECT_EQ(out.r[2], r.result);
        EXPECT_EQ(out.r[0], 0xFFFFFFFF80001234u);
    }
}

// The low half of a product formed in its destination's host register: the destination as
// either factor, as both or as neither, at both sizes.
TEST_F(DrcX64, LowProductsWhereverTheDestinationIs)
{
    struct row
    {
        char const *what;
        parameter lo, left, right;
    };
    row const rows[] = {
        {"neither factor", I2, I0, I1}, {"the first factor", I0, I0, I1},     {"the second factor", I1, I0, I1},
        {"both factors", I1, I1, I1},   {"the first, by itself", I0, I0, I0},
    };
    for (u8 size : {u8(4), u8(8)})
        for (row const &r : rows)
        {
            SCOPED_TRACE(std::string(r.what) + (size == 4 ? ", size 4" : ", size 8"));
            u64 const a = 0xFFFFFFFF80001234, b = 0x100000005;
            u64 const values[] = {a, b};
            // The factors are looked up by register number among the two starting values, so the
            // expected product is not affected by a destination that overwrites one of them. Rows
            // may therefore use just I0 and I1 as factors.
            auto const value = [&](parameter const &p) { return values[p.ireg()]; };
            u64 const product = value(r.left) * value(r.right);
            drcbe_machine_state const out = run(
                [&](drcuml_block &block)
                {
                    block.append().configure(OP_MULU, size, r.lo, r.lo, r.left, r.right);
                    block.append().configure(OP_CMP, 4, I4, I4);
                },
                {a, b, 0x7777777777777777});
            // For I1 times itself, 0x100000005 squared is 2^64 + 0xA00000019: size 8 keeps
            // 0xA00000019 and size 4 keeps 0x19 with the upper half cleared.
            EXPECT_EQ(out.r[r.lo.ireg()], size == 4 ? u64(u32(product)) : product);
        }
}

TEST_F(DrcX64, FloatingPointRulings)
{
    struct ftoint_row
    {
        double value;
        float_rounding_mode mode;
        u32 result;
    };
    // 2.5 and 3.5 show ties going to the even neighbour, 2 and 4. 1e10 does not fit a signed
    // dword, and x86 answers with 0x80000000, which is passed on as the result.
    ftoint_row const rows[] = {
        {2.5, ROUND_ROUND, 2},           {3.5, ROUND_ROUND, 4}, {-2.5, ROUND_ROUND, u32(-2)},
        {-2.7, ROUND_TRUNC, u32(-2)},    {2.1, ROUND_CEIL, 3},  {-2.1, ROUND_FLOOR, u32(-3)},
        {1e10, ROUND_ROUND, 0x80000000},
    };
    u32 const before = _mm_getcsr();
    for (ftoint_row const &r : rows)
    {
        drcbe_machine_state const out =
            run([&](drcuml_block &block) { block.append().configure(OP_FTOINT, 8, I0, F0, SIZE_DWORD, r.mode); }, {},
                {bits(r.value)});
        EXPECT_EQ(u32(out.r[0]), r.result) << r.value << " mode " << int(r.mode);
    }
    EXPECT_EQ(_mm_getcsr(), before);

    double const nan_payload = std::bit_cast<double>(u64(0x7FF8000000001234));
    float const denorm = std::numeric_limits<float>::denorm_min();
    drcbe_machine_state const out = run(
        [](drcuml_block &block)
        {
            // The same register read as a dword is -1 and as a qword is 4294967295, so the size
            // parameter decides which bits count and where the sign is.
            block.append().configure(OP_FFRINT, 8, F1, I0, SIZE_DWORD);
            block.append().configure(OP_FFRINT, 8, F2, I0, SIZE_QWORD);
            block.append().configure(OP_FRECIP, 8, F3, F9);
            block.append().configure(OP_FRSQRT, 8, F4, F0);
            block.append().configure(OP_FRNDS, 8, F5, F5);
            // Negation flips the sign bit and does no arithmetic. 0 - 0 would give +0.0, and a
            // flip also leaves a NaN's payload and a denormal's low bits as they are.
            block.append().configure(OP_FNEG, 8, F6, F6);
            block.append().configure(OP_FNEG, 8, F7, F7);
            block.append().configure(OP_FNEG, 4, F8, F8);
            // With a NaN the x86 compares set ZF, PF and CF together, so Z and C would both read
            // as true if the flags were taken over as they come. FCMP has to clear those two and
            // leave U.
            block.append().configure(OP_FCMP, 8, F7, F0);
            block.append().configure(OP_SET, 4, I1, COND_Z);
            block.append().configure(OP_SET, 4, I2, COND_C);
            block.append().configure(OP_SET, 4, I3, COND_U);
        },
        {0xFFFFFFFF}, {bits(4.0), 0, 0, 0, 0, bits(1.0000000001), bits(0.0), bits(nan_payload), bits(denorm), 0});
    EXPECT_EQ(out.f[1], bits(-1.0));
    EXPECT_EQ(out.f[2], bits(4294967295.0));
    EXPECT_EQ(out.f[3], bits(std::numeric_limits<double>::infinity()));
    EXPECT_EQ(out.f[4], bits(0.5));
    EXPECT_EQ(out.f[5], bits(1.0));
    EXPECT_EQ(out.f[6], bits(-0.0)) << "FNEG of +0.0";
    EXPECT_EQ(out.f[7], 0xFFF8000000001234u) << "a NaN keeps its payload";
    EXPECT_EQ(u32(out.f[8]), bits(-denorm));
    EXPECT_EQ(out.r[1], 0u) << "z is false for NaN";
    EXPECT_EQ(out.r[2], 0u) << "c is false for NaN";
    EXPECT_EQ(out.r[3], 1u) << "u is true for NaN";
}

// An FP result left in an XMM register serves the next operation on it only where nothing in
// between can change it: a label a jump names (another path arrives there) and any other
// instruction (here an FMOV into it) take the load again.
TEST_F(DrcX64, FpResultsServeTheNextOperationOnlyOnOnePath)
{
    auto op = [](opcode_t opcode, parameter a, parameter b, parameter c)
    {
        instruction i;
        i.configure(opcode, 8, a, b, c);
        return i;
    };
    instruction test, branch, label, fmov;
    test.configure(OP_TEST, 4, I0, 1);
    branch.configure(OP_JMP, 4, code_label(1), COND_NZ);
    label.configure(OP_LABEL, 4, code_label(1));
    fmov.configure(OP_FMOV, 8, F0, F6);
    struct row
    {
        char const *what;
        u64 i0;
        std::vector<instruction> insts;
        double expected;
    };
    double const nan1 = std::bit_cast<double>(u64(0x7FF8000000000001));
    double const nan2 = std::bit_cast<double>(u64(0x7FF8000000000002));
    // F0 starts as 10, F1 as 1, F2 as 2, F3 as 4 and F6 as 100. In the second row the jump skips
    // the FADD into F0, so the product is 40; using the sum still held from the path that falls
    // through would give 12. In the NaN rows x86 returns the first operand's NaN, so swapping the
    // operands of the FADD to use a held second one would turn nan2 into nan1.
    row const rows[] = {
        {"past a compare and a branch not taken",
         0,
         {op(OP_FADD, F0, F1, F2), test, branch, op(OP_FMUL, F0, F0, F3), label},
         (1.0 + 2.0) * 4.0},
        {"at a label reached from elsewhere",
         1,
         {op(OP_FADD, F5, F1, F1), test, branch, op(OP_FADD, F0, F1, F2), label, op(OP_FMUL, F0, F0, F3)},
         10.0 * 4.0},
        {"after an FMOV into it", 0, {op(OP_FADD, F0, F1, F2), fmov, op(OP_FMUL, F0, F0, F3)}, 100.0 * 4.0},
        {"as the second operand, past a label no jump names",
         0,
         {op(OP_FADD, F5, F1, F2), label, op(OP_FMUL, F0, F3, F5)},
         4.0 * (1.0 + 2.0)},
        // of two NaNs the first operand's comes out, held or not
        {"a held NaN as the second operand", 0, {op(OP_FADD, F5, F7, F1), op(OP_FADD, F0, F8, F5)}, nan2},
        {"a held NaN as the first operand", 0, {op(OP_FADD, F5, F7, F1), op(OP_FADD, F0, F5, F8)}, nan1},
    };
    for (row const &r : rows)
    {
        drcbe_machine_state const out = run(
            [&r](drcuml_block &block)
            {
                for (instruction const &inst : r.insts)
                    block.append() = inst;
            },
            {r.i0}, {bits(10.0), bits(1.0), bits(2.0), bits(4.0), 0, 0, bits(100.0), bits(nan1), bits(nan2)});
        // Compared as bits, since a NaN equals nothing, itself included.
        EXPECT_EQ(out.f[0], bits(r.expected)) << r.what;
    }
}

TEST(DrcX64Log, AsmjitListingWithBlockNamesAndBanners)
{
    // The log is written to the working folder. The folder object comes before the fixture so that
    // it is destroyed after it, once the log is no longer in use.
    scoped_working_folder folder;
    drc_state_fixture f([](emu_options &options) { options.set_value("drc_log_native", "1", 100); },
                        drc_state_fixture::CACHE_BYTES, false, true);
    EXPECT_TRUE(f.drcuml().backend().logging());
    code_handle &sub = *f.drcuml().handle_alloc("sub_handle");
    f.drcuml().reset();
    f.compile(
        [](drcuml_block &block)
        {
            block.append().configure(OP_HASH, 4, 0, 0x1234);
            block.append().configure(OP_ADD, 4, I0, I1, 1);
            block.append().configure(OP_EXIT, 4, I0);
        });
    drcuml_block &named = f.drcuml().begin_block(4);
    named.append().configure(OP_HANDLE, 4, sub);
    named.append().configure(OP_RET, 4);
    named.end();
    // Neither a HANDLE nor a HASH opens this block, so the log has no name to give it.
    drcuml_block &unnamed = f.drcuml().begin_block(4);
    unnamed.append().configure(OP_EXIT, 4, 2);
    unnamed.end();
    f.state().r[1] = 4;
    EXPECT_EQ(f.run(), 5);

    // The file is read while the fixture is still alive, so the listing has to be on disk by now
    // and not just when the log closes.
    std::string const text = read_file((folder.path() / "drcbex64_asmjit_test_memory_device.asm").string());
    std::string const banner = "\n\n===========\nCACHE RESET\n===========\n\n";
    std::size_t const first = text.find(banner);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find(banner, first + banner.size()), std::string::npos) << "a banner after every reset";
    for (char const *line : {"; Code: mode=0 PC=00001234", "; sub_handle", "; Unknown block", "; add     i0,i1,$1",
                             "entry_point:", "exit_point:", "nocode_point:", "lea rsp, [rsp-0x28]"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

//-------------------------------------------------
//  conventions at host calls
//-------------------------------------------------

TEST_F(DrcX64, HostCallsSeeAnAlignedStackAndKeepCalleeSavedRegisters)
{
    drcuml_state &drcuml = m_f.drcuml();
    code_handle &sub = *drcuml.handle_alloc("sub");
    code_handle &miss = *drcuml.handle_alloc("miss");
    code_handle &exh = *drcuml.handle_alloc("exh");
    // the probe is the CALLC target itself: rsp at its entry is the CALLC's minus the return address
    static u64 slots[4];
    c_function const direct = reinterpret_cast<c_function>(&zelk_rsp_probe);
    drcuml.reset();
    // Builds a handle that reports RSP into its slot and then either returns to its caller or ends
    // the run with exit code 9. sub and exh return, so that the main block goes on to its next
    // instruction; miss ends the run.
    auto handle_block = [&](code_handle &h, int slot, bool ret)
    {
        drcuml_block &block = drcuml.begin_block(8);
        block.append().configure(OP_HANDLE, 4, h);
        block.append().configure(OP_CALLC, 4, parameter::make_cfunc(direct), parameter::make_memory(&slots[slot]));
        if (ret)
            block.append().configure(OP_RET, 4);
        else
            block.append().configure(OP_EXIT, 4, 9);
        block.end();
    };
    handle_block(sub, 1, true);
    handle_block(exh, 2, true);
    handle_block(miss, 3, false);
    static u32 data_word;
    m_f.compile(
        [&](drcuml_block &block)
        {
            block.append().configure(OP_CALLC, 4, parameter::make_cfunc(direct), parameter::make_memory(&slots[0]));
            block.append().configure(OP_CALLH, 4, sub);
            block.append().configure(OP_EXH, 4, exh, 5);
            block.append().configure(OP_WRITE, 4, 0x300, 0x1234, parameter(SIZE_DWORD, SPACE_PROGRAM));
            block.append().configure(OP_READ, 4, I0, 0x300, parameter(SIZE_DWORD, SPACE_PROGRAM));
            block.append().configure(OP_FREAD, 4, F0, 0x300, parameter(SIZE_DWORD, SPACE_PROGRAM));
            block.append().configure(OP_STORE, 4, parameter::make_memory(&data_word), 0, I0,
                                     parameter(SIZE_DWORD, SCALE_x1));
            block.append().configure(OP_HASHJMP, 4, 0, 0x7000, miss);
        });
    // zelk_canary_call takes a plain function pointer, so the lambda cannot capture and gets the
    // fixture and the place for the result through its argument.
    struct context
    {
        drc_state_fixture *f;
        int result;
    } ctx{&m_f, 0};
    unsigned const changed = zelk_canary_call(
        [](void *p)
        {
            auto *const c = static_cast<context *>(p);
            c->result = c->f->run();
        },
        &ctx);
    EXPECT_EQ(changed, 0u) << "rbx, rbp, r12-r15 bit mask";
    EXPECT_EQ(ctx.result, 9);
    EXPECT_EQ(data_word, 0x1234u);
    char const *const where[] = {"top-level code", "a CALLH subroutine", "an EXH handle", "a HASHJMP miss handle"};
    // RSP must be a multiple of 16 at the CALL, and the return address then takes 8, so the probe
    // sees a remainder of 8.
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(slots[n] % 16, 8u) << where[n];
}

//-------------------------------------------------
//  shapes, read by objdump
//-------------------------------------------------

class DrcX64Objdump : public DrcX64
{
protected:
    temp_folder m_tmp;

    // objdump's Intel listing of the block's code.
    std::string listing(std::vector<instruction> const &insts)
    {
        // The reset empties the cache first; the bytes from the entry to the cache's top are then
        // this block alone, with the map-variable table that may follow its code.
        m_f.drcuml().reset();
        generate(insts);
        auto const *const start = static_cast<u8 const *>(m_f.entry().codeptr());
        std::string const bytes(reinterpret_cast<char const *>(start), std::size_t(m_f.cache().top() - start));
        std::string const path = m_tmp / "block.bin";
        write_file(path, bytes);
        // -D is needed because a raw binary has no section marked as code, and the machine type
        // because it has no header to name one.
        command_result const r = run_command("objdump -D -b binary -m i386:x86-64 -M intel " + shell_quote(path));
        EXPECT_EQ(r.status, 0);
        return r.out;
    }
};

TEST_F(DrcX64Objdump, GeneratedCodeShapes)
{
    ZELK_REQUIRE_TOOL("objdump");
    auto inst = [](opcode_t op, u8 size, std::initializer_list<parameter> params, u8 flags = 0)
    {
        instruction i;
        parameter p[4];
        int n = 0;
        for (parameter const &param : params)
            p[n++] = param;
        switch (n)
        {
        case 2:
            i.configure(op, size, p[0], p[1]);
            break;
        case 3:
            i.configure(op, size, p[0], p[1], p[2]);
            break;
        default:
            i.configure(op, size, p[0], p[1], p[2], p[3]);
            break;
        }
        // Zero flags is the usual case here and is what lets the LEA, MOVZX and IMUL forms be
        // chosen, as those do not set the flags UML would need.
        i.set_flags(flags);
        return i;
    };
    struct row
    {
        char const *what;
        instruction insts;
        char const *expected;
    };
    // The strings follow objdump's layout, with the mnemonic padded to six columns. They also pin
    // where registers live: I0 is rbx, I1 r12, I2 r13, I7 r8 and I9 r10. JRCXZ tests RCX without
    // touching the flags, and DIVS compares with -1 because the lowest number divided by -1 makes
    // x86's IDIV fault.
    row const rows[] = {
        {"the divide-by-zero guard", inst(OP_DIVU, 4, {I0, I1, I2, I3}), "jrcxz"},
        {"the -1 guard of DIVS", inst(OP_DIVS, 8, {I0, I1, I2, I3}), "cmp    rcx,0xffffffffffffffff"},
        {"FNEG by the sign mask", inst(OP_FNEG, 8, {F0, F1}), "xorps  xmm0,XMMWORD PTR [rbp"},
        {"FABS by the absolute mask", inst(OP_FABS, 4, {F0, F1}), "andps  xmm0,XMMWORD PTR [rbp"},
        {"a 4-byte 0xFFFFFFFF to memory as one dword store",
         inst(OP_MOV, 4, {parameter::make_memory(&backend().machine_state().exp), 0xFFFFFFFF}),
         "DWORD PTR [rbp+0x20],0xffffffff"},
        {"I7 and I9 in r8 and r10", inst(OP_SUB, 4, {I7, I7, I9}), "sub    r8d,r10d"},
        {"FCMP's unordered path", inst(OP_FCMP, 8, {F0, F1}, FLAG_Z), "sahf"},
        {"SHL by a register count in cl", inst(OP_SHL, 4, {I0, I1, I2}), "shl    eax,cl"},
        {"one LEA for ADD without flags", inst(OP_ADD, 4, {I0, I1, 5}), "lea    ebx,[r12d+0x5]"},
        {"MOVZX for AND 0xFF", inst(OP_AND, 4, {I0, I1, 0xFF}), "movzx  ebx,r12b"},
        {"the three-operand IMUL", inst(OP_MULU, 4, {I0, I0, I1, 7}), "imul   ebx,r12d,0x7"},
        {"a low product in its own register", inst(OP_MULU, 4, {I0, I0, I1, I2}), "imul   ebx,r13d"},
    };
    instruction exit, cmov, jump;
    exit.configure(OP_EXIT, 4, 0);
    cmov.configure(OP_MOV, 4, I0, I1, COND_NZ);
    // CMOV has no immediate form, so this becomes a branch around a MOV. It is taken on the
    // opposite condition, JE for NZ, and 74 is the opcode byte of the short JE.
    jump.configure(OP_MOV, 4, I0, 0x55, COND_NZ);
    struct conditional_row
    {
        char const *what;
        instruction inst;
        char const *expected;
    };
    conditional_row const conditional[] = {
        {"one CMOVNE for a register source", cmov, "cmovne ebx,r12d"},
        {"a short JE over the MOV of an immediate", jump, "74 "},
    };
    for (conditional_row const &r : conditional)
    {
        std::string const text = listing({r.inst, exit});
        EXPECT_NE(text.find(r.expected), std::string::npos) << r.what << "\n" << text;
    }
    for (row const &r : rows)
    {
        std::string const text = listing({r.insts, exit});
        EXPECT_NE(text.find(r.expected), std::string::npos) << r.what << "\n" << text;
        // the block's map-variable table follows its last jump
        std::size_t const end = text.rfind("\tjmp ");
        ASSERT_NE(end, std::string::npos) << r.what;
        // The table is data, and decoded as instructions it may well give (bad), so just the text
        // before the last jump is searched.
        EXPECT_EQ(text.substr(0, end).find("(bad)"), std::string::npos) << r.what << "\n" << text;
    }
}

TEST_F(DrcX64Objdump, HostCallsBelow4GiBTakeThe32BitMov)
{
    ZELK_REQUIRE_TOOL("objdump");
    // a page of code low in the address space, far from the cache: a bare RET
    void *const page = mmap(reinterpret_cast<void *>(0x40000000), 4096, PROT_READ | PROT_WRITE | PROT_EXEC,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    // MAP_FIXED_NOREPLACE fails rather than replace an existing mapping, so a process that already
    // uses this address skips the test.
    if (page == MAP_FAILED)
        GTEST_SKIP() << "no page at 0x40000000";
    *static_cast<u8 *>(page) = 0xC3;
    // A rel32 call spans 2 GiB either way. The page must be farther from the cache than that, or a
    // direct call would do and the MOV under test would not be needed.
    ASSERT_GT(reinterpret_cast<uintptr_t>(m_f.cache().base()) - reinterpret_cast<uintptr_t>(page), 0x80000000u);
    instruction callc, exit;
    callc.configure(OP_CALLC, 4, parameter::make_cfunc(reinterpret_cast<c_function>(page)),
                    parameter::make_memory(page));
    exit.configure(OP_EXIT, 4, 6);
    // A MOV to EAX clears the upper half of RAX, so an address below 4 GiB fits the 5-byte form
    // with a 32-bit immediate.
    std::string const text = listing({callc, exit});
    // the function's address for the shared call, which the block reaches directly
    EXPECT_NE(text.find("mov    eax,0x40000000"), std::string::npos) << text;
    EXPECT_NE(text.find("call   0x"), std::string::npos) << text;
    // listing leaves the block in the cache with the entry handle on it, so it can be run; the
    // page has to stay mapped until then, as the CALLC lands in it.
    EXPECT_EQ(m_f.run(), 6);
    munmap(page, 4096);
}

} // namespace
