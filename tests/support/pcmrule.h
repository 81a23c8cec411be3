// The rule by which decoded 16-bit PCM is judged against a reference decoder's floats r: every
// sample equals the decoder's conversion of r (x 32768, clamped, rounded to the nearest, a half
// to even), except at a rounding boundary (where the conversions of r - eps and r + eps differ),
// where either is taken.
#ifndef ZELK_TESTS_SUPPORT_PCMRULE_H
#define ZELK_TESTS_SUPPORT_PCMRULE_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace zelk::test
{

inline int pcm_conv(double r)
{
    double const v = r * 32768.0;
    return int(std::nearbyint(v < -32768.0 ? -32768.0 : v > 32767.0 ? 32767.0 : v));
}

// The first `count` samples of both meet the rule (eps: 4e-6 of full scale by default).
template <typename Samples>
::testing::AssertionResult meets_pcm_rule(Samples const &ours, std::vector<float> const &ref, std::size_t count,
                                          double eps = 4e-6)
{
    if (ours.size() < count || ref.size() < count)
        return ::testing::AssertionFailure()
               << "only " << ours.size() << " and " << ref.size() << " of " << count << " samples";
    std::size_t bad = 0, first = 0;
    for (std::size_t i = 0; i < count; i++)
    {
        int const value = int(ours[i]);
        if (value == pcm_conv(ref[i]))
            continue;
        int const lo = pcm_conv(ref[i] - eps), hi = pcm_conv(ref[i] + eps);
        if (lo != hi && (value == lo || value == hi))
            continue;
        if (!bad++)
            first = i;
    }
    if (bad)
        return ::testing::AssertionFailure() << bad << " samples break the rule, the first at " << first << ": "
                                             << int(ours[first]) << " for " << ref[first];
    return ::testing::AssertionSuccess();
}

// All samples meet the rule, and the counts are equal.
template <typename Samples>
::testing::AssertionResult meets_pcm_rule(Samples const &ours, std::vector<float> const &ref, double eps = 4e-6)
{
    if (ours.size() != ref.size())
        return ::testing::AssertionFailure() << ours.size() << " samples against the reference's " << ref.size();
    return meets_pcm_rule(ours, ref, ours.size(), eps);
}

} // namespace zelk::test

#endif
