#include "emumem_installer.h"

#include "memfixture.h"

#include <gtest/gtest.h>
#include <z3++.h>

#include <random>

namespace
{

// The folding of an accepted mirror request, as formulas over 32-bit vectors.
struct mirror_formulas
{
    z3::expr accepted, nstart, nend, nmask, nmirror;
};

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
    z3::expr const mask = changing;
    z3::expr accepted = z3::ule(start, end) && (mirror & changing) == zero && (mirror & (start | end)) == zero;
    z3::expr active = mirror != zero && (start & changing) == zero && (~end & changing) == zero;
    z3::expr nend = end;
    z3::expr nmirror = mirror;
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
    z3::expr const start = ctx.bv_const("start", 32), end = ctx.bv_const("end", 32), mirror = ctx.bv_const("mirror", 32),
               a = ctx.bv_const("a", 32);
    mirror_formulas const f = fold_mirror(ctx, start, end, mirror);

    z3::expr const base = a & ~mirror;
    z3::expr const nbase = a & ~f.nmirror;
    z3::expr const requested = z3::ule(start, base) && z3::ule(base, end);
    z3::expr const covered = z3::ule(f.nstart, nbase) && z3::ule(nbase, f.nend);
    z3::expr const same_offset = (base & f.nmask) == (nbase & f.nmask);

    z3::solver solver(ctx);
    solver.add(f.accepted && !(requested == covered && z3::implies(requested, same_offset)));
    EXPECT_EQ(z3::unsat, solver.check()) << (solver.check() == z3::sat ? solver.get_model().to_string() : "");

    // the formulas are the code: random accepted requests of a 12-bit space agree
    auto space = make_space(8, 0, endianness_t::little, 12);
    std::mt19937 random(3);
    int compared = 0;
    for (int i = 0; i < 2000; i++)
    {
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
        auto value = [&](z3::expr x) { return offs_t(x.substitute(from, to).simplify().get_numeral_uint()); };
        ASSERT_EQ(ne, value(f.nend)) << std::hex << s << "-" << e << " mirror " << m;
        ASSERT_EQ(nmi, value(f.nmirror)) << std::hex << s << "-" << e << " mirror " << m;
        ASSERT_EQ(nm, value(f.nmask));
        compared++;
    }
    EXPECT_GT(compared, 100);
}

TEST_F(InstallCheckProofTest, InWordMirrorLanesOnBothByteOrders)
{
    // an 8-bit handler on a 32-bit byte-addressed bus, one byte with an in-word mirror
    for (endianness_t endian : {endianness_t::little, endianness_t::big})
    {
        bool const big = endian == endianness_t::big;
        z3::context ctx;
        z3::expr const start = ctx.bv_const("start", 32), mirror = ctx.bv_const("mirror", 32);
        z3::expr const zero = ctx.bv_val(0, 32);
        z3::expr const low = ctx.bv_val(3, 32);
        z3::expr const end = start;
        // accepted with no changing bits: the mirror only has to avoid the set bits
        z3::expr const accepted = (mirror & start) == zero && (mirror & low) != zero;
        z3::expr const nstart = start & ~low;
        z3::expr const lane = z3::zext(start - nstart, 32);
        z3::expr const s = z3::shl(lane, 3), e = z3::shl(lane + 1, 3);
        z3::expr const ones = ctx.bv_val(~u64(0), 64);
        auto low_bits = [&](z3::expr n) { return z3::ite(z3::uge(n, 64), ones, z3::shl(ctx.bv_val(1, 64), n) - 1); };
        z3::expr const width = ctx.bv_val(32, 64);
        z3::expr unitmask = ctx.bv_val(0xffffffffu, 64);
        unitmask = big ? (unitmask & low_bits(width - s) & ~low_bits(width - e)) : (unitmask & ~low_bits(s) & low_bits(e));
        for (unsigned b = 0; b < 2; b++)
        {
            z3::expr const has = (mirror & ctx.bv_val(1u << b, 32)) != zero;
            unsigned const d = 8u << b;
            unitmask = z3::ite(has, big ? (unitmask | z3::lshr(unitmask, d)) : (unitmask | z3::shl(unitmask, d)), unitmask);
        }
        // the lanes of the requested byte and its in-word copies
        z3::expr lanes = ctx.bv_val(0, 64);
        for (unsigned k = 0; k < 4; k++)
        {
            z3::expr const addr = nstart | ctx.bv_val(k, 32);
            z3::expr const hit = (addr & ~mirror) == start;
            unsigned const pos = big ? 3 - k : k;
            lanes = lanes | z3::ite(hit, ctx.bv_val(u64(0xff) << (8 * pos), 64), ctx.bv_val(0, 64));
        }
        z3::solver solver(ctx);
        solver.add(accepted && unitmask != lanes);
        EXPECT_EQ(z3::unsat, solver.check()) << (big ? "big" : "little");

        // and the formulas are the code
        auto space = make_space(32, 0, endian, 12);
        for (offs_t st = 0; st < 0x40; st++)
            for (offs_t m = 1; m < 4; m++)
            {
                offs_t ns, ne, nm, nmi;
                u64 um;
                int cs;
                try
                {
                    space->check_optimize_all("f", 8, st, st, 0, m, 0, 0, 0, ns, ne, nm, nmi, um, cs);
                }
                catch (emu_fatalerror const &)
                {
                    continue;
                }
                z3::expr_vector from(ctx), to(ctx);
                from.push_back(start);
                from.push_back(mirror);
                to.push_back(ctx.bv_val(st, 32));
                to.push_back(ctx.bv_val(m, 32));
                ASSERT_EQ(um, unitmask.substitute(from, to).simplify().get_numeral_uint64())
                    << (big ? "big " : "little ") << std::hex << st << " mirror " << m;
            }
    }
}

} // namespace
