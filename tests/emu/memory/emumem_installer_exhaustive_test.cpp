// Whole small spaces, against the meaning of the normalised outputs rather than their values.
#include "emu/memory/emumem_installer.h"

#include "memfixture.h"

#include <gtest/gtest.h>

#include <random>

namespace
{

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class InstallCheckExhaustiveTest : public zelk::test::memory_fixture
{
};

// Turns a refusal into false, so the loops can try every combination and skip those the installer
// rejects. Only emu_fatalerror counts as a refusal; another exception passes through and fails the
// test.
bool accepted(std::function<void()> const &call)
{
    try
    {
        call();
        return true;
    }
    catch (emu_fatalerror const &)
    {
        return false;
    }
}

// The folded range and mirror cover exactly the requested addresses, and every address gives the
// handler the offset it would have had unfolded.
void expect_same_coverage(int bits, offs_t start, offs_t end, offs_t mirror, offs_t nstart, offs_t nend, offs_t nmask,
                          offs_t nmirror, offs_t changing)
{
    // Removing the mirror bits from an address leads back to the range it was mirrored from. For
    // 0-3 with mirror 4 folded into 0-7, address 5 has base 1 before and 5 after. Both are inside
    // their ranges, and under mask 3 both give offset 1.
    for (offs_t a = 0; a < (offs_t(1) << bits); a++)
    {
        offs_t const base = a & ~mirror;
        offs_t const nbase = a & ~nmirror;
        bool const requested = base >= start && base <= end;
        bool const covered = nbase >= nstart && nbase <= nend;
        ASSERT_EQ(requested, covered) << std::hex << start << "-" << end << " mirror " << mirror << " address " << a;
        if (requested)
        {
            ASSERT_EQ(base & changing, nbase & nmask)
                << std::hex << start << "-" << end << " mirror " << mirror << " address " << a;
        }
    }
}

// The first part tries every range and mirror of a 64-byte space; the second samples a larger one,
// where trying all would take too long.
TEST_F(InstallCheckExhaustiveTest, MirrorFoldingKeepsCoverage)
{
    auto space = make_space(8, 0, endianness_t::little, 6);
    int checked = 0;
    for (offs_t start = 0; start < 64; start++)
        for (offs_t end = start; end < 64; end++)
            for (offs_t mirror = 0; mirror < 64; mirror++)
            {
                offs_t ns, ne, nm, nmi;
                if (!accepted([&] { space->check_optimize_mirror("f", start, end, mirror, ns, ne, nm, nmi); }))
                    continue;
                checked++;
                // Spreads the highest differing bit down over all lower ones, since an address
                // counting from start to end can change each of them. For 4-9 the difference is
                // 0xd and the result 0xf.
                offs_t changing = start ^ end;
                for (int s = 1; s < 32; s <<= 1)
                    changing |= changing >> s;
                ASSERT_EQ(changing, nm);
                expect_same_coverage(6, start, end, mirror, ns, ne, nm, nmi, changing);
            }
    // Makes sure the loop did check something; if every request were refused, the assertions
    // inside would never run.
    EXPECT_GT(checked, 2000);

    // random triples of a 12-bit space
    auto wide = make_space(8, 0, endianness_t::little, 12);
    // The seed is fixed, so each run tries the same triples and a failure can be repeated.
    std::mt19937 random(12);
    int folded = 0;
    for (int i = 0; i < 3000; i++)
    {
        offs_t const size_bits = random() % 12;
        // The start is aligned to a random power of two, and the end lies less than twice that
        // size above it. The mirror avoids the set bits of both, which leaves more requests that
        // are accepted.
        offs_t const start = (random() & 0xfff) & ~((offs_t(1) << size_bits) - 1);
        offs_t const end = std::min<offs_t>(0xfff, start + (random() % (offs_t(2) << size_bits)));
        offs_t const mirror = random() & 0xfff & ~(start | end);
        offs_t ns, ne, nm, nmi;
        if (!accepted([&] { wide->check_optimize_mirror("f", start, end, mirror, ns, ne, nm, nmi); }))
            continue;
        // Counts the cases where mirror bits went into the range; the check at the end makes sure
        // that folding really took place.
        folded += nmi != mirror;
        // The returned mask stands in for the changing bits here, so this compares offsets under
        // that mask. Its value was checked in the first part.
        expect_same_coverage(12, start, end, mirror, ns, ne, nm, nmi, nm);
    }
    EXPECT_GT(folded, 50);
}

// A mirror bit below the word size cannot be expressed as an address mirror, because the bus does
// not decode it. It has to turn into extra lanes in the unit mask.
TEST_F(InstallCheckExhaustiveTest, InWordMirrorsServeTheLanesOfTheRequestedAddresses)
{
    for (int databits : {16, 32, 64})
        for (endianness_t endian : {endianness_t::little, endianness_t::big})
        {
            auto space = make_space(databits, 0, endian, 12);
            offs_t const lowbits = offs_t(databits / 8 - 1);
            for (int width = 8; width < databits; width <<= 1)
                for (offs_t start = 0; start < 0x20; start += width / 8)
                    for (offs_t end = start + width / 8 - 1; end < 0x20; end += width / 8)
                        for (offs_t mirror = 0; mirror <= lowbits; mirror++)
                        {
                            offs_t ns, ne, nm, nmi;
                            u64 unitmask;
                            int cswidth;
                            if (!accepted(
                                    [&] {
                                        space->check_optimize_all("f", width, start, end, 0, mirror, 0, 0, 0, ns, ne,
                                                                  nm, nmi, unitmask, cswidth);
                                    }) ||
                                !mirror)
                                continue;
                            // the lanes of every requested byte, mirrored copies included
                            u64 lanes = 0;
                            // Rebuilds the lanes byte by byte: an address counts if it falls into
                            // the request once the mirror bits are removed. Address 1 with mirror
                            // 2 on a 32-bit bus takes bytes 1 and 3, which is 0xff00ff00 in
                            // little-endian order and 0x00ff00ff in big-endian order.
                            for (offs_t a = ns; a <= ne; a++)
                                if ((a & ~mirror) >= start && (a & ~mirror) <= end)
                                {
                                    int const lane = int(a & lowbits);
                                    int const pos = endian == endianness_t::little ? lane : int(lowbits) - lane;
                                    lanes |= u64(0xff) << (8 * pos);
                                }
                            ASSERT_EQ(lanes, unitmask)
                                << databits << (endian == endianness_t::big ? " big " : " little ") << width << std::hex
                                << " " << start << "-" << end << " mirror " << mirror;
                            // Bits that became lanes must not remain in the mirror as well.
                            ASSERT_EQ(0u, nmi & lowbits);
                        }
        }
}

} // namespace
