// The 520 draw members against the formula model: every member by name, every table entry,
// seeded random draws over a random frame buffer evolving side by side, and the edge table.
#include "devices/video/epic12/epic12.h"

#include "epic12_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

namespace model = zelk::test::epic12_model;
using blitfunction = epic12_device::blitfunction;

// One row per draw function: the pointer to call and the settings the model needs to imitate it.
// For the copy kinds s and d are only 0 as filler, so they say nothing about a mode.
struct member
{
    char const *name;
    blitfunction fn;
    model::kind k;
    bool f, t, r;
    int s, d;
};

// The names, written out by this list's own macros: a missing or misnamed member fails to compile.
#define M_BLEND(F, T, R, S, D)                                                                                         \
    {"draw_sprite_f" #F "_ti" #T "_tr" #R "_s" #S "_d" #D,                                                             \
     &epic12_device::draw_sprite_f##F##_ti##T##_tr##R##_s##S##_d##D,                                                   \
     model::kind::BLEND,                                                                                               \
     F != 0,                                                                                                           \
     T != 0,                                                                                                           \
     R != 0,                                                                                                           \
     S,                                                                                                                \
     D},
// Fans one source mode out to the eight destination modes. M_S does the same over the source
// modes, so one M_S line yields 64 rows and the eight flag combinations yield 512.
#define M_D(F, T, R, S)                                                                                                \
    M_BLEND(F, T, R, S, 0)                                                                                             \
    M_BLEND(F, T, R, S, 1)                                                                                             \
    M_BLEND(F, T, R, S, 2)                                                                                             \
    M_BLEND(F, T, R, S, 3) M_BLEND(F, T, R, S, 4) M_BLEND(F, T, R, S, 5) M_BLEND(F, T, R, S, 6) M_BLEND(F, T, R, S, 7)
#define M_S(F, T, R)                                                                                                   \
    M_D(F, T, R, 0)                                                                                                    \
    M_D(F, T, R, 1) M_D(F, T, R, 2) M_D(F, T, R, 3) M_D(F, T, R, 4) M_D(F, T, R, 5) M_D(F, T, R, 6) M_D(F, T, R, 7)
// SUFFIX completes the member's name and KIND picks the model's enumerator. They are separate
// because the one is pasted in lower case and the other in upper case.
#define M_COPY(F, T, R, SUFFIX, KIND)                                                                                  \
    {"draw_sprite_f" #F "_ti" #T "_tr" #R "_" #SUFFIX,                                                                 \
     &epic12_device::draw_sprite_f##F##_ti##T##_tr##R##_##SUFFIX,                                                      \
     model::kind::KIND,                                                                                                \
     F != 0,                                                                                                           \
     T != 0,                                                                                                           \
     R != 0,                                                                                                           \
     0,                                                                                                                \
     0},

// The list is built on the first call and is const from then on, so the references and pointers
// into it that find() hands out stay valid for the whole run.
std::vector<member> const &members()
{
    static std::vector<member> const list = {
        M_S(0, 0, 0) M_S(0, 0, 1) M_S(0, 1, 0) M_S(0, 1, 1) M_S(1, 0, 0) M_S(1, 0, 1) M_S(1, 1, 0) M_S(1, 1, 1)
            M_COPY(0, 1, 0, plain, PLAIN) M_COPY(0, 1, 1, plain, PLAIN) M_COPY(1, 1, 0, plain, PLAIN)
                M_COPY(1, 1, 1, plain, PLAIN) M_COPY(0, 0, 0, simple, SIMPLE) M_COPY(0, 0, 1, simple, SIMPLE)
                    M_COPY(1, 0, 0, simple, SIMPLE) M_COPY(1, 0, 1, simple, SIMPLE)};
    return list;
}

// Gives the first entry of the 64-entry table for one flag combination. The bools index the array
// as 0 or 1, in the order f, t, r; within a table the entry for modes s and d is at d * 8 + s.
blitfunction const *table_of(bool f, bool t, bool r)
{
    blitfunction const *const tables[2][2][2] = {
        {{epic12_device::f0_ti0_tr0_blit_funcs, epic12_device::f0_ti0_tr1_blit_funcs},
         {epic12_device::f0_ti1_tr0_blit_funcs, epic12_device::f0_ti1_tr1_blit_funcs}},
        {{epic12_device::f1_ti0_tr0_blit_funcs, epic12_device::f1_ti0_tr1_blit_funcs},
         {epic12_device::f1_ti1_tr0_blit_funcs, epic12_device::f1_ti1_tr1_blit_funcs}}};
    return tables[f][t][r];
}

// Looks up a blending member by its settings and returns null if there is none. The test of the
// kind is needed because a copy row also carries s = 0 and d = 0: without it the flags 0, 0, 0
// would fit both the s0_d0 member and the simple copy.
member const *find(bool f, bool t, bool r, int s, int d)
{
    for (member const &m : members())
        if (m.k == model::kind::BLEND && m.f == f && m.t == t && m.r == r && m.s == s && m.d == d)
            return &m;
    return nullptr;
}

// A random valid pixel: channels and flag random, other bits 0.
u32 random_pixel(std::mt19937 &rng)
{
    // The mask keeps bit 29, the flag, and the upper five bits of each of the three colour bytes.
    return rng() & 0x20f8f8f8;
}

// The device's frame buffer and the model's, evolving side by side.
class Epic12Draw : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, so the draws of one test are still in both
    // buffers when the next begins. What matters is that the two start equal and receive the same
    // draws.
    static void SetUpTestSuite()
    {
        s_device = std::make_unique<bitmap_rgb32>(model::WIDTH, model::HEIGHT);
        s_model = std::make_unique<std::vector<u32>>(model::PIXELS);
        // A fixed seed gives the same starting picture on each run, so a failure can be repeated.
        std::mt19937 rng(12345);
        // The fill, and the comparisons further down, treat the bitmap as one unbroken run of
        // pixels. That holds only while its row pitch equals model::WIDTH.
        u32 *const p = s_device->pix(0);
        for (std::size_t i = 0; i < model::PIXELS; i++)
            p[i] = (*s_model)[i] = random_pixel(rng);
    }
    static void TearDownTestSuite()
    {
        s_device.reset();
        s_model.reset();
    }

    static u32 *dev() { return s_device->pix(0); }
    static u32 *mod() { return s_model->data(); }

    // Runs one draw on both; the rows it may touch, with a margin of one, must then be equal.
    static void both(member const &m, model::draw_args a)
    {
        // The case arrives by value and without a mode; the member's own settings are filled in
        // here, so the model computes what the member's row claims and the caller's case is
        // unchanged.
        a.k = m.k;
        a.f = m.f;
        a.t = m.t;
        a.r = m.r;
        a.s = m.s;
        a.d = m.d;
        // The device buffer is both destination and source, as it is for the model, so overlapping
        // draws read pixels that the same draw may already have written.
        m.fn(s_device.get(), &a.clip, dev(), a.src_x, a.src_y, a.dst_x, a.dst_y, a.dimx, a.dimy, a.flipy, a.sa, a.da,
             &a.tint);
        model::draw(mod(), a);
        // The rows are those shared by clip and sprite, widened by one and held inside the buffer.
        // A clip of rows 100 to 399 with dst_y 90 and dimy 24 gives top 99 and bottom 114.
        int const top = std::max(0, std::max(a.clip.min_y, a.dst_y) - 1);
        int const bottom = std::min(model::HEIGHT - 1, std::min(a.clip.max_y, a.dst_y + a.dimy - 1) + 1);
        // A sprite wholly above or below the clip can leave top greater than bottom. The row count
        // would then be zero or negative, and a negative one would turn into a huge size_t.
        if (top <= bottom)
        {
            std::size_t const from = std::size_t(top) * model::WIDTH;
            std::size_t const count = std::size_t(bottom - top + 1) * model::WIDTH;
            // Whole rows are compared, so a write left or right of the clip is caught as well. The
            // assertion leaves only this function, so callers have to look at HasFatalFailure()
            // themselves.
            ASSERT_EQ(0, std::memcmp(dev() + from, mod() + from, count * 4))
                << m.name << " src " << a.src_x << "," << a.src_y << " dst " << a.dst_x << "," << a.dst_y << " dim "
                << a.dimx << "x" << a.dimy << " clip " << a.clip.min_x << "-" << a.clip.max_x << "," << a.clip.min_y
                << "-" << a.clip.max_y << " flipy " << a.flipy;
        }
    }

    static inline std::unique_ptr<bitmap_rgb32> s_device;
    static inline std::unique_ptr<std::vector<u32>> s_model;
};

TEST_F(Epic12Draw, FamilyCountsAndTables)
{
    // 512 blending members, 8 copies; forwarders are the members with a mode 7.
    int blends = 0, forwarders = 0, copies = 0;
    for (member const &m : members())
    {
        if (m.k != model::kind::BLEND)
            copies++;
        else if (m.s == 7 || m.d == 7)
            forwarders++;
        else
            blends++;
    }
    // Eight flag combinations times 7 x 7 modes without a 7 make 392; the other 64 - 49 = 15 mode
    // pairs, times eight, make 120.
    EXPECT_EQ(392, blends);
    EXPECT_EQ(120, forwarders);
    EXPECT_EQ(8, copies);

    for (int f = 0; f < 2; f++)
        for (int t = 0; t < 2; t++)
            for (int r = 0; r < 2; r++)
                for (int d = 0; d < 8; d++)
                    for (int s = 0; s < 8; s++)
                    {
                        blitfunction const entry = table_of(f, t, r)[d * 8 + s];
                        member const *named = find(f, t, r, s, d);
                        // A table may hold either the mode 7 member itself or the mode 3 member it
                        // stands for. For s = 7 and d = 2, both s7_d2 and s3_d2 are accepted;
                        // entries without a 7 must match exactly.
                        member const *mode3 = find(f, t, r, s == 7 ? 3 : s, d == 7 ? 3 : d);
                        // Both lookups must succeed before the next line reads through the
                        // pointers.
                        ASSERT_TRUE(named && mode3);
                        EXPECT_TRUE(entry == named->fn || ((s == 7 || d == 7) && entry == mode3->fn)) << named->name;
                    }
}

TEST_F(Epic12Draw, ColourTableSamples)
{
    // The samples fit x * y / 31, rounded down and capped at 31. The entry [10][63] tells the
    // divisor: 630 / 31 gives 20, where a division by 32 would give 19. In [31][32] the quotient
    // is 32 and the cap makes it 31.
    EXPECT_EQ(31, epic12_device::colrtable[31][32]);
    EXPECT_EQ(30, epic12_device::colrtable[30][32]);
    EXPECT_EQ(6, epic12_device::colrtable[10][20]);
    EXPECT_EQ(31, epic12_device::colrtable[16][63]);
    EXPECT_EQ(20, epic12_device::colrtable[10][63]);
    // The reversed table uses 31 - x in place of x: 21 * 20 / 31 is 13. With x = 31 the factor is
    // 0, whatever y is.
    EXPECT_EQ(13, epic12_device::colrtable_rev[10][20]);
    for (int y = 0; y < 64; y++)
        EXPECT_EQ(0, epic12_device::colrtable_rev[31][y]);
    // The sum 40 is held at 31.
    EXPECT_EQ(31, epic12_device::colrtable_add[20][20]);
}

// Each member, then each table entry, through the same seeded cases.
TEST_F(Epic12Draw, EveryMemberMatchesTheModel)
{
    // One generator feeds the whole test, so each case depends on the draws before it. Adding,
    // removing or reordering a rnd() call changes the cases that follow.
    std::mt19937 rng(2024);
    // Both ends are included. hi must not be less than lo: hi = lo - 1 would take a remainder by
    // zero.
    auto rnd = [&rng](int lo, int hi) { return lo + int(rng() % u32(hi - lo + 1)); };
    rectangle const full(0, model::WIDTH - 1, 0, model::HEIGHT - 1);

    // Builds case n. The remainders of n choose the shape of the case and the generator fills in
    // the numbers, so the awkward shapes turn up on schedule and not by luck.
    auto make_case = [&](int n)
    {
        model::draw_args a;
        // Clips: one pixel, within the buffer, the whole buffer.
        switch (n % 3)
        {
        case 0:
        {
            int const x = rnd(0, model::WIDTH - 1), y = rnd(0, model::HEIGHT - 1);
            a.clip = rectangle(x, x, y, y);
            break;
        }
        case 1:
        {
            // The start leaves room for the largest extent: WIDTH - 400 plus 399 is the last
            // column, and HEIGHT - 300 plus 299 the last row.
            int const x = rnd(0, model::WIDTH - 400), y = rnd(0, model::HEIGHT - 300);
            a.clip = rectangle(x, x + rnd(0, 399), y, y + rnd(0, 299));
            break;
        }
        default:
            a.clip = full;
            break;
        }
        // Sizes from 1 x 1 to full width (a full-width draw keeps to few rows).
        if (n % 11 == 5)
        {
            a.dimx = model::WIDTH;
            a.dimy = rnd(1, 3);
        }
        else
        {
            a.dimx = rnd(1, 48);
            a.dimy = rnd(1, 24);
        }
        // Where n % 7 is 3, the source window ends within two columns of the buffer's right edge.
        // With dimx 48, src_x runs from WIDTH - 50 to WIDTH - 46, and the last two of these reach
        // past the edge.
        a.src_x = n % 7 == 3 ? std::max(0, model::WIDTH - a.dimx + rnd(-2, 2)) : rnd(0, model::WIDTH - a.dimx);
        // A narrow sprite could start outside the buffer: dimx 1 with an offset of 2 gives WIDTH +
        // 1, which becomes WIDTH - 1.
        a.src_x = std::min(a.src_x, model::WIDTH - 1);
        // Starting in the last four rows makes taller sprites wrap around to row 0.
        a.src_y = n % 5 == 2 ? rnd(model::HEIGHT - 4, model::HEIGHT - 1) : rnd(0, model::HEIGHT - 1);
        // Destinations left of, above, beyond and inside the clip.
        switch (n % 4)
        {
        case 0:
            // At the largest offset, dimx, the sprite ends just before the clip's first column and
            // nothing may be drawn. The next case does the same with the rows.
            a.dst_x = a.clip.min_x - rnd(0, a.dimx);
            a.dst_y = a.clip.min_y + rnd(-2, 2);
            break;
        case 1:
            a.dst_x = a.clip.min_x + rnd(-2, 2);
            a.dst_y = a.clip.min_y - rnd(0, a.dimy);
            break;
        case 2:
            // An offset of -1 starts the sprite one column past the clip's last, again an empty
            // draw; 0 leaves a single column inside.
            a.dst_x = a.clip.max_x - rnd(-1, a.dimx);
            a.dst_y = a.clip.max_y - rnd(-1, a.dimy);
            break;
        default:
            a.dst_x = rnd(a.clip.min_x, a.clip.max_x);
            a.dst_y = rnd(a.clip.min_y, a.clip.max_y);
            break;
        }
        // Overlaps: source one pixel left or right, or one row up or down, of the destination.
        if (n % 6 == 1 && a.dimx < model::WIDTH)
        {
            // These branches replace the source chosen above and work from the destination, so
            // they must follow the switch. A full-width sprite is left out because it has no room
            // to shift. At the buffer's edge the clamp may cancel the shift.
            a.src_x = std::clamp(a.dst_x + (rng() & 1 ? 1 : -1), 0, model::WIDTH - a.dimx);
            a.src_y = std::clamp(a.dst_y, 0, model::HEIGHT - 1);
        }
        else if (n % 6 == 4 && a.dimx < model::WIDTH)
        {
            a.src_x = std::clamp(a.dst_x, 0, model::WIDTH - a.dimx);
            a.src_y = std::clamp(a.dst_y + (rng() & 1 ? 1 : -1), 0, model::HEIGHT - 1);
        }
        a.dst_x = std::clamp(a.dst_x, -32768, 32767);
        a.dst_y = std::clamp(a.dst_y, -32768, 32767);
        a.flipy = rng() & 1;
        // Alpha covers 0 to 31 and tint 0 to 63, both ends included, so the first and last table
        // columns are used too.
        a.sa = u8(rnd(0, 31));
        a.da = u8(rnd(0, 31));
        a.tint = {u8(rnd(0, 63)), u8(rnd(0, 63)), u8(rnd(0, 63)), 0};
        return a;
    };

    // 24 is a multiple of 3 and 4, so each of the twelve pairings of clip and destination comes up
    // twice. The full-width sprite appears at n = 5 and n = 16.
    constexpr int CASES = 24;
    auto run_member = [&](member const &m)
    {
        for (int n = 0; n < CASES; n++)
        {
            both(m, make_case(n));
            // Once the buffers differ they stay different, so later cases would only repeat the
            // first failure.
            if (::testing::Test::HasFatalFailure())
                return;
        }
        // Compares everything once per member, which catches writes far from the rows that both()
        // looks at.
        ASSERT_EQ(0, std::memcmp(dev(), mod(), model::PIXELS * 4)) << m.name;
    };
    for (member const &m : members())
    {
        run_member(m);
        if (HasFatalFailure())
            return;
    }
    // Table entries through the same check, as the member they hold.
    for (int f = 0; f < 2; f++)
        for (int t = 0; t < 2; t++)
            for (int r = 0; r < 2; r++)
                for (int i = 0; i < 64; i++)
                {
                    // A copy, so the list keeps its own pointer and name. The lookup cannot fail,
                    // since all 64 mode pairs exist for each flag combination. Index 23 means s =
                    // 7 and d = 2, and the model is given those modes even if the table holds the
                    // mode 3 member.
                    member m = *find(f, t, r, i % 8, i / 8);
                    m.fn = table_of(f, t, r)[i];
                    m.name = "table entry";
                    // Steps of 3 keep the clip kind fixed at i % 3 while the four cases pass
                    // through all four destination placements.
                    for (int n = 0; n < 4; n++)
                        both(m, make_case(n * 3 + i));
                    if (HasFatalFailure())
                        return;
                }
    ASSERT_EQ(0, std::memcmp(dev(), mod(), model::PIXELS * 4));
}

// The edge table, on small areas of a cleared corner of the buffer.
class Epic12DrawEdges : public ::testing::Test
{
protected:
    // Each test gets a new bitmap. The checks that a pixel is still 0 rely on it starting cleared.
    void SetUp() override { m_bitmap = std::make_unique<bitmap_rgb32>(model::WIDTH, model::HEIGHT); }
    u32 &px(int x, int y) { return m_bitmap->pix(y)[x]; }
    // Source and destination are the same bitmap. The default tint of 32 leaves a channel as it
    // is: 30 * 32 / 31 is 30, and 31 gives 32, which is capped at 31.
    void call(blitfunction fn, rectangle const &clip, int sx, int sy, int dx, int dy, int w, int h, bool flipy = false,
              u8 sa = 0, u8 da = 0, epic12_device::clr_t tint = {32, 32, 32, 0})
    {
        fn(m_bitmap.get(), &clip, m_bitmap->pix(0), sx, sy, dx, dy, w, h, flipy, sa, da, &tint);
    }
    // Channels are 5-bit values; anything above 31 would spill into the neighbouring bits. rgb(10,
    // 16, 31) is 0x205080f8.
    static u32 rgb(unsigned r, unsigned g, unsigned b, bool flag = true)
    {
        return (r << 19) | (g << 11) | (b << 3) | (flag ? 0x20000000u : 0);
    }
    std::unique_ptr<bitmap_rgb32> m_bitmap;
    rectangle const m_full{0, model::WIDTH - 1, 0, model::HEIGHT - 1};
};

TEST_F(Epic12DrawEdges, ChannelArithmetic)
{
    struct row
    {
        char const *what;
        blitfunction fn;
        u32 src, dst;
        u8 sa, da;
        epic12_device::clr_t tint;
        u32 expected;
    };
    // The results can be worked by hand, each product divided by 31 and rounded down. Tint 63: 10
    // * 63 gives 20, and 16 * 63 gives 32, capped at 31. Destination alpha 16 under mode 4 weighs
    // by 31 - 16: 15 * 10 gives 4. Both together: 16 * 20 gives 10, plus 4 is 14. Mode 7 with tint
    // 40: 5 * 40 gives 6, plus 3 is 9. Destination mode 2 multiplies the channel by itself: 16 *
    // 16 gives 8, plus the source's 2 is 10.
    row const rows[] = {
        {"tint 63: 10 -> 20, 16 -> 31",
         &epic12_device::draw_sprite_f0_ti1_tr0_plain,
         rgb(10, 16, 31),
         0,
         0,
         0,
         {63, 63, 63, 0},
         rgb(20, 31, 31)},
        {"tint 0 gives 0",
         &epic12_device::draw_sprite_f0_ti1_tr0_plain,
         rgb(10, 16, 31),
         0,
         0,
         0,
         {0, 0, 0, 0},
         rgb(0, 0, 0)},
        {"neutral tint keeps 31",
         &epic12_device::draw_sprite_f0_ti1_tr0_plain,
         rgb(31, 1, 17),
         0,
         0,
         0,
         {32, 32, 32, 0},
         rgb(31, 1, 17)},
        {"source alpha 16 on 20",
         &epic12_device::draw_sprite_f0_ti0_tr0_s0_d3,
         rgb(20, 20, 20),
         0,
         16,
         0,
         {32, 32, 32, 0},
         rgb(10, 10, 10)},
        {"destination alpha 16 on 10",
         &epic12_device::draw_sprite_f0_ti0_tr0_s3_d4,
         0x20000000,
         rgb(10, 10, 10),
         0,
         16,
         {32, 32, 32, 0},
         rgb(4, 4, 4)},
        {"both together",
         &epic12_device::draw_sprite_f0_ti0_tr0_s0_d4,
         rgb(20, 20, 20),
         rgb(10, 10, 10),
         16,
         16,
         {32, 32, 32, 0},
         rgb(14, 14, 14)},
        {"3 + 3 saturates",
         &epic12_device::draw_sprite_f0_ti0_tr0_s3_d3,
         rgb(20, 20, 20),
         rgb(20, 20, 20),
         0,
         0,
         {32, 32, 32, 0},
         rgb(31, 31, 31)},
        {"s0/31 with d4/31 is a copy",
         &epic12_device::draw_sprite_f0_ti0_tr0_s0_d4,
         rgb(7, 19, 30, false),
         rgb(31, 31, 31),
         31,
         31,
         {32, 32, 32, 0},
         rgb(7, 19, 30, false)},
        {"mode 7 equals mode 3",
         &epic12_device::draw_sprite_f0_ti1_tr0_s7_d7,
         rgb(20, 5, 9),
         rgb(20, 3, 1),
         0,
         0,
         {40, 40, 40, 0},
         rgb(31, 9, 12)},
        {"destination mode 2 per channel",
         &epic12_device::draw_sprite_f0_ti0_tr0_s3_d2,
         rgb(1, 2, 3),
         rgb(31, 16, 8),
         0,
         0,
         {32, 32, 32, 0},
         rgb(31, 10, 5)},
    };
    for (row const &r : rows)
    {
        // Both pixels are set again for each row, because the previous draw left its result in the
        // destination. The comparison covers the flag as well as the channels.
        px(0, 0) = r.src;
        px(1, 0) = r.dst;
        call(r.fn, m_full, 0, 0, 1, 0, 1, 1, false, r.sa, r.da, r.tint);
        EXPECT_EQ(r.expected, px(1, 0)) << r.what;
    }
}

TEST_F(Epic12DrawEdges, WindowAndWalk)
{
    // src_x 8190 with dimx 3 draws nothing; 8189 draws three columns.
    for (int x = 8189; x < 8192; x++)
        px(x, 0) = rgb(x - 8180, 1, 1);
    // 8190 + 3 passes the width of 8192, and the whole draw is dropped instead of being cut to two
    // columns. This call has to come first, while row 10 is still 0.
    call(&epic12_device::draw_sprite_f0_ti0_tr0_simple, m_full, 8190, 0, 0, 10, 3, 1);
    EXPECT_EQ(0u, px(0, 10) | px(1, 10) | px(2, 10));
    call(&epic12_device::draw_sprite_f0_ti0_tr0_simple, m_full, 8189, 0, 0, 10, 3, 1);
    EXPECT_EQ(rgb(9, 1, 1), px(0, 10));
    EXPECT_EQ(rgb(11, 1, 1), px(2, 10));

    // Source rows wrap: 4094, 4095, 0, 1, and flipped 1, 0, 4095, 4094.
    int const rows[] = {4094, 4095, 0, 1};
    // Red holds the place in the walk, so the order of the rows can be read from the result.
    for (int i = 0; i < 4; i++)
        px(100, rows[i]) = rgb(u32(i + 1), 0, 0);
    call(&epic12_device::draw_sprite_f0_ti0_tr0_simple, m_full, 100, 4094, 200, 100, 1, 4);
    // The flipped draw is given the same src_y and walks the same four rows from the last one
    // back, so red runs 4, 3, 2, 1.
    call(&epic12_device::draw_sprite_f0_ti0_tr0_simple, m_full, 100, 4094, 201, 100, 1, 4, true);
    for (int i = 0; i < 4; i++)
    {
        EXPECT_EQ(rgb(u32(i + 1), 0, 0), px(200, 100 + i));
        EXPECT_EQ(rgb(u32(4 - i), 0, 0), px(201, 100 + i));
    }

    // F = 1, destination two columns left of the clip: the first written column takes src_x + dimx - 3.
    for (int x = 0; x < 8; x++)
        px(300 + x, 200) = rgb(u32(x + 1), 2, 2);
    rectangle const clip(402, 500, 0, 300);
    // Mirrored, column 400 would take source 307 and column 401 source 306, but the clip cuts
    // both. Column 402 therefore takes 305, and the last column, 407, takes 300.
    call(&epic12_device::draw_sprite_f1_ti0_tr0_simple, clip, 300, 200, 400, 210, 8, 1);
    EXPECT_EQ(0u, px(401, 210));
    EXPECT_EQ(px(300 + 8 - 3, 200), px(402, 210));
    EXPECT_EQ(px(300, 200), px(407, 210));

    // A one-pixel clip within the sprite writes exactly that pixel.
    call(&epic12_device::draw_sprite_f0_ti0_tr0_simple, rectangle(602, 602, 221, 221), 300, 200, 600, 220, 8, 8);
    EXPECT_EQ(px(302, 201), px(602, 221));
    EXPECT_EQ(0u, px(601, 221) | px(603, 221) | px(602, 220) | px(602, 222));
}

TEST_F(Epic12DrawEdges, TransparencyAndOverlap)
{
    px(10, 0) = rgb(5, 5, 5, false);
    px(20, 0) = rgb(9, 9, 9);
    call(&epic12_device::draw_sprite_f0_ti0_tr1_s3_d3, m_full, 10, 0, 20, 0, 1, 1);
    EXPECT_EQ(rgb(9, 9, 9), px(20, 0)) << "R = 1 leaves the destination of a flag-0 pixel";
    // With da = 31, mode 4 weighs the destination by 0, so the source's 5 arrives unchanged and
    // the 9 vanishes.
    call(&epic12_device::draw_sprite_f0_ti0_tr0_s3_d4, m_full, 10, 0, 20, 0, 1, 1, false, 0, 31);
    EXPECT_EQ(rgb(5, 5, 5, false), px(20, 0)) << "R = 0 writes it with flag 0";

    // One pixel right repeats the first pixel; one pixel left shifts the row.
    for (blitfunction fn :
         {&epic12_device::draw_sprite_f0_ti0_tr0_simple, &epic12_device::draw_sprite_f0_ti0_tr0_s3_d0})
    {
        // Both rows are filled anew for each function, since the draws overwrite them in place.
        // The s3_d0 member acts as a copy here because da is 0.
        for (int x = 0; x < 16; x++)
            px(x, 50) = px(x, 51) = rgb(u32(x + 1), 3, 3);
        // Pixels are written from left to right and each is read only after its left neighbour was
        // written, so the first value travels along the row. Reading the whole row ahead, or
        // copying as memmove does, would give a shifted row instead.
        call(fn, m_full, 0, 50, 1, 50, 15, 1);
        // Here the source lies ahead of the destination, so each pixel is read before it is
        // overwritten. Column 15 is not written, which is why the check stops at 14.
        call(fn, m_full, 1, 51, 0, 51, 15, 1);
        for (int x = 1; x < 16; x++)
            EXPECT_EQ(rgb(1, 3, 3), px(x, 50)) << x;
        for (int x = 0; x < 15; x++)
            EXPECT_EQ(rgb(u32(x + 2), 3, 3), px(x, 51)) << x;
    }
}

} // namespace
