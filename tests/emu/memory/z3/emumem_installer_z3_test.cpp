/*
 * Proves with Z3 that the installer's mirror arithmetic is right for every 32-bit request, then
 * ties the proof to the real code. Each test writes the arithmetic as bit-vector formulas, asks
 * the solver for an accepted request that breaks the wanted property, and passes that half when
 * there is none. It then runs concrete requests through the space's check functions on a 12-bit
 * space and compares the results with the same formulas evaluated on the same numbers. Both halves
 * are needed, since the proof alone says nothing about the C++ code.
 */
#include "emu/memory/emumem_installer.h"

#include "tests/emu/memory/memfixture.h"

#include <gtest/gtest.h>
#include <z3++.h>

#include <random>

namespace
{

// The folding of an accepted mirror request, as formulas over 32-bit vectors.
struct mirror_formulas
{
    // fold_mirror fills these by position, and all five share one C++ type, so a swapped pair
    // would still compile.
    z3::expr accepted, nstart, nend, nmask, nmirror;
};

// Sets every bit below the highest set bit by doubling the shift, so 0x14 becomes 0x1e, then 0x1f.
// Zero stays zero.
z3::expr smear(z3::expr c)
{
    for (unsigned s : {1u, 2u, 4u, 8u, 16u})
        c = c | z3::lshr(c, s);
    return c;
}

mirror_formulas fold_mirror(z3::context &ctx, z3::expr start, z3::expr end, z3::expr mirror)
{
    z3::expr const zero = ctx.bv_val(0, 32);
    z3::expr changing = smear(start ^ end);
    // Taken before the loop widens changing. Assigning to a z3::expr rebinds the handle and leaves
    // the old term alone, so mask keeps the size of the original block and offsets still wrap
    // there after folding.
    z3::expr const mask = changing;
    z3::expr accepted = z3::ule(start, end) && (mirror & changing) == zero && (mirror & (start | end)) == zero;
    // Folding starts only if the range is a whole aligned power-of-two block, with start all zeros
    // and end all ones in the changing bits.
    z3::expr active = mirror != zero && (start & changing) == zero && (~end & changing) == zero;
    z3::expr nend = end;
    z3::expr nmirror = mirror;
    // Absorbs mirror bits that sit directly above the block, stopping for good at the first gap.
    // With 0-0x3ff and mirror 0xc00, bit 0x400 makes the end 0x7ff, bit 0x800 makes it 0xfff, and
    // the mirror is then empty. At most 32 bits can fold, and once changing is all ones, bit wraps
    // to zero and ends the folding.
    for (int i = 0; i < 33; i++)
    {
        z3::expr const bit = changing + 1;
        active = active && (nmirror & bit) != zero;
        nmirror = z3::ite(active, nmirror & ~bit, nmirror);
        nend = z3::ite(active, nend | bit, nend);
        changing = z3::ite(active, changing | bit, changing);
    }
    return {accepted, start, nend, mask, nmirror};
}

class InstallCheckProofTest : public zelk::test::memory_fixture
{
};

TEST_F(InstallCheckProofTest, FoldedMirrorsCoverExactlyTheRequest)
{
    z3::context ctx;
    z3::expr const start = ctx.bv_const("start", 32), end = ctx.bv_const("end", 32),
                   mirror = ctx.bv_const("mirror", 32), a = ctx.bv_const("a", 32);
    mirror_formulas const f = fold_mirror(ctx, start, end, mirror);

    // With 0-0x3ff and mirror 0xc00, address 0x5aa has base 0x1aa, while nbase stays 0x5aa because
    // the mirror was folded away. Both are in range, and both give offset 0x1aa under the mask
    // 0x3ff.
    z3::expr const base = a & ~mirror;
    z3::expr const nbase = a & ~f.nmirror;
    z3::expr const requested = z3::ule(start, base) && z3::ule(base, end);
    z3::expr const covered = z3::ule(f.nstart, nbase) && z3::ule(nbase, f.nend);
    z3::expr const same_offset = (base & f.nmask) == (nbase & f.nmask);

    z3::solver solver(ctx);
    // The claim is added negated, so unsat means that it holds for all values of the four
    // constants. Offsets need to agree only where an address was requested.
    solver.add(f.accepted && !(requested == covered && z3::implies(requested, same_offset)));
    EXPECT_EQ(z3::unsat, solver.check()) << (solver.check() == z3::sat ? solver.get_model().to_string() : "");

    // the formulas are the code: random accepted requests of a 12-bit space agree
    auto space = make_space(8, 0, endianness_t::little, 12);
    std::mt19937 random(3);
    int compared = 0;
    for (int i = 0; i < 2000; i++)
    {
        // Mirror bits already set in s or e are removed, so a refusal over the mirror can come
        // only from a bit inside the changing part of the range.
        offs_t const s = random() & 0xfff, e = std::min<offs_t>(0xfff, s + (random() & 0x3ff)),
                     m = random() & 0xfff & ~(s | e);
        offs_t ns, ne, nm, nmi;
        try
        {
            space->check_optimize_mirror("f", s, e, m, ns, ne, nm, nmi);
        }
        catch (emu_fatalerror const &)
        {
            continue;
        }
        z3::expr_vector from(ctx), to(ctx);
        from.push_back(start);
        from.push_back(end);
        from.push_back(mirror);
        to.push_back(ctx.bv_val(s, 32));
        to.push_back(ctx.bv_val(e, 32));
        to.push_back(ctx.bv_val(m, 32));
        // Replaces the symbolic constants pairwise, so from and to must list them in the same
        // order. Simplifying then leaves a plain number to read.
        auto value = [&](z3::expr x) { return offs_t(x.substitute(from, to).simplify().get_numeral_uint()); };
        ASSERT_EQ(ne, value(f.nend)) << std::hex << s << "-" << e << " mirror " << m;
        ASSERT_EQ(nmi, value(f.nmirror)) << std::hex << s << "-" << e << " mirror " << m;
        ASSERT_EQ(nm, value(f.nmask));
        compared++;
    }
    // Refused requests are skipped, so without this count a check that refused everything would
    // pass.
    EXPECT_GT(compared, 100);
}

TEST_F(InstallCheckProofTest, InWordMirrorLanesOnBothByteOrders)
{
    // Every narrower handler on every byte-addressed bus, any 32-bit range, any mirror with bits
    // inside the bus word.
    for (int databits : {16, 32, 64})
        for (int width = 8; width < databits; width <<= 1)
            for (endianness_t endian : {endianness_t::little, endianness_t::big})
            {
                bool const big = endian == endianness_t::big;
                SCOPED_TRACE(testing::Message()
                             << databits << "-bit bus, " << width << "-bit handler, " << (big ? "big" : "little"));
                z3::context ctx;
                z3::expr const start = ctx.bv_const("start", 32), end = ctx.bv_const("end", 32),
                               mirror = ctx.bv_const("mirror", 32);
                z3::expr const zero = ctx.bv_val(0, 32);
                unsigned const lowbits = unsigned(databits / 8 - 1);
                z3::expr const low = ctx.bv_val(lowbits, 32);
                z3::expr const align = ctx.bv_val(unsigned(width / 8 - 1), 32);
                z3::expr const changing = smear(start ^ end);
                // A mirror bit inside the word must lie above all changing bits, which keeps the
                // whole range within one bus word. It must also be clear in end, so end + 1 below
                // cannot wrap.
                z3::expr const accepted = z3::ule(start, end) && (start & align) == zero && (~end & align) == zero &&
                                          (mirror & changing) == zero && (mirror & (start | end)) == zero &&
                                          (mirror & low) != zero;

                // the lanes the checks compute
                z3::expr const nstart = start & ~low;
                z3::expr const s = z3::shl(z3::zext(start - nstart, 32), 3);
                z3::expr const e = z3::shl(z3::zext(end + 1 - nstart, 32), 3);
                z3::expr const ones = ctx.bv_val(~u64(0), 64);
                auto low_bits = [&](z3::expr n)
                { return z3::ite(z3::uge(n, 64), ones, z3::shl(ctx.bv_val(1, 64), n) - 1); };
                z3::expr const dbits = ctx.bv_val(databits, 64);
                z3::expr unitmask = low_bits(dbits);
                // Byte 0x11 on a 32-bit bus has s = 8 and e = 16, giving 0xff00 on little endian
                // and 0xff0000 on big endian, where lanes count down from the top.
                unitmask = big ? (unitmask & low_bits(dbits - s) & ~low_bits(dbits - e))
                               : (unitmask & ~low_bits(s) & low_bits(e));
                // Each in-word mirror bit doubles the lanes gathered so far. Mirror 2 shifts by
                // 16, turning 0xff00 into 0xff00ff00 on little endian and 0xff0000 into 0xff00ff
                // on big endian.
                for (unsigned b = 0; (1u << b) <= lowbits; b++)
                {
                    z3::expr const has = (mirror & ctx.bv_val(1u << b, 32)) != zero;
                    unsigned const d = 8u << b;
                    unitmask = z3::ite(
                        has, big ? (unitmask | z3::lshr(unitmask, d)) : (unitmask | z3::shl(unitmask, d)), unitmask);
                }

                // the lanes of the requested addresses and their in-word copies
                z3::expr lanes = ctx.bv_val(0, 64);
                // Finds the lanes independently, byte by byte: strip the mirror from each address
                // of the word and see whether it falls in the range. For byte 0x11 with mirror 2,
                // k = 1 and k = 3 both hit.
                for (unsigned k = 0; k <= lowbits; k++)
                {
                    z3::expr const base = (nstart | ctx.bv_val(k, 32)) & ~mirror;
                    z3::expr const hit = z3::ule(start, base) && z3::ule(base, end);
                    unsigned const pos = big ? lowbits - k : k;
                    lanes = lanes | z3::ite(hit, ctx.bv_val(u64(0xff) << (8 * pos), 64), ctx.bv_val(0, 64));
                }
                z3::solver solver(ctx);
                solver.add(accepted && unitmask != lanes);
                EXPECT_EQ(z3::unsat, solver.check())
                    << (solver.check() == z3::sat ? solver.get_model().to_string() : "");

                // and the formulas are the code, on every accepted request of the first words
                auto space = make_space(databits, 0, endian, 12);
                // Starts and ends move in handler-sized steps, which keeps each request aligned as
                // the formula for accepted demands.
                offs_t const step = offs_t(width / 8);
                int compared = 0;
                for (offs_t st = 0; st < 0x40; st += step)
                    for (offs_t en = st + step - 1; en < 0x40; en += step)
                        for (offs_t m = 1; m <= lowbits; m++)
                        {
                            offs_t ns, ne, nm, nmi;
                            u64 um;
                            int cs;
                            try
                            {
                                space->check_optimize_all("f", width, st, en, 0, m, 0, 0, 0, ns, ne, nm, nmi, um, cs);
                            }
                            catch (emu_fatalerror const &)
                            {
                                continue;
                            }
                            z3::expr_vector from(ctx), to(ctx);
                            from.push_back(start);
                            from.push_back(end);
                            from.push_back(mirror);
                            to.push_back(ctx.bv_val(st, 32));
                            to.push_back(ctx.bv_val(en, 32));
                            to.push_back(ctx.bv_val(m, 32));
                            ASSERT_EQ(um, unitmask.substitute(from, to).simplify().get_numeral_uint64())
                                << std::hex << st << "-" << en << " mirror " << m;
                            compared++;
                        }
                EXPECT_GT(compared, 0);
            }
}

} // namespace
