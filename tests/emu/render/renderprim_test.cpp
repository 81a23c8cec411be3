// Primitive lists: FIFO pools, references, the two splices of release_all, and the flag and
// orientation tables host renderers rely on.
#include "emu/render/renderprim.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{

// Takes a record from the pool and hands it straight back through append_or_return. An unclipped
// record joins the list, a clipped one goes back to the pool, so after a clipped call the returned
// pointer serves to identify the record, not to use it.
render_primitive *append(render_primitive_list &list, render_primitive::primitive_type type, bool clipped = false)
{
    render_primitive *const prim = list.alloc(type);
    list.append_or_return(prim, clipped);
    return prim;
}

TEST(RenderPrimitiveList, EdgeCases)
{
    struct
    {
        // The lambdas capture nothing, so they convert to plain function pointers, and each
        // failure is traced by name.
        char const *name;
        void (*run)(render_primitive_list &);
    } const cases[] = {
        {"a clipped append grows only the pool",
         [](render_primitive_list &list)
         {
             append(list, render_primitive::QUAD);
             // The pool is empty here, so alloc has to make a second record. Being clipped, it
             // lands in the pool: one record listed, one pooled.
             append(list, render_primitive::QUAD, true);
             EXPECT_EQ(list.count(), 1);
             EXPECT_EQ(list.primitive_pool_count(), 1);
         }},
        {"a repeated reference adds nothing",
         [](render_primitive_list &list)
         {
             int a = 0, b = 0;
             list.add_reference(&a);
             list.add_reference(&b);
             // The repeat comes after b, so a check against the most recent reference alone would
             // miss it.
             list.add_reference(&a);
             EXPECT_EQ(list.reference_count(), 2);
             EXPECT_TRUE(list.has_reference(&a));
             EXPECT_FALSE(list.has_reference(nullptr));
         }},
        {"release_all on an empty list",
         [](render_primitive_list &list)
         {
             list.release_all();
             EXPECT_EQ(list.count(), 0);
             EXPECT_EQ(list.primitive_pool_count(), 0);
             EXPECT_EQ(list.reference_pool_count(), 0);
             EXPECT_EQ(list.first(), nullptr);
         }},
        {"nothing is referenced after release_all",
         [](render_primitive_list &list)
         {
             // Two references and two primitives give each splice a first and a last record that
             // differ, so losing part of a chain shows up in the pool counts.
             int a = 0, b = 0;
             list.add_reference(&a);
             list.add_reference(&b);
             append(list, render_primitive::LINE);
             append(list, render_primitive::LINE);
             list.release_all();
             EXPECT_FALSE(list.has_reference(&a));
             EXPECT_FALSE(list.has_reference(&b));
             EXPECT_EQ(list.reference_count(), 0);
             EXPECT_EQ(list.reference_pool_count(), 2);
             EXPECT_EQ(list.primitive_pool_count(), 2);
             EXPECT_EQ(list.first(), nullptr);
             // The pooled records come back; no new ones are made.
             list.add_reference(&a);
             EXPECT_EQ(list.reference_pool_count(), 1);
         }},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh list per case lets the expected counts start from zero.
        render_primitive_list list;
        c.run(list);
    }
}

TEST(RenderPrimitive, ResetKeepsContainerAndLink)
{
    render_primitive prim;
    // The container pointer is compared and not dereferenced, so the address of any live object
    // will do.
    auto *const container = reinterpret_cast<render_container *>(&prim);
    render_primitive next;
    prim.type = render_primitive::QUAD;
    prim.bounds = {1, 2, 3, 4};
    prim.full_bounds = {5, 6, 7, 8};
    prim.color = {1, 1, 1, 1};
    prim.flags = 0xffffffff;
    prim.width = 3.0f;
    prim.texture.base = &prim;
    prim.texture.seqid = 9;
    prim.texture.palette_length = 4;
    prim.texcoords.br = {1, 1};
    prim.container = container;
    prim.m_next = &next;
    prim.reset();
    EXPECT_EQ(prim.type, render_primitive::INVALID);
    EXPECT_EQ(prim.bounds.x1, 0.0f);
    EXPECT_EQ(prim.full_bounds.y0, 0.0f);
    EXPECT_EQ(prim.color.a, 0.0f);
    EXPECT_EQ(prim.flags, 0u);
    EXPECT_EQ(prim.width, 0.0f);
    EXPECT_EQ(prim.texture.base, nullptr);
    EXPECT_EQ(prim.texture.seqid, 0u);
    EXPECT_EQ(prim.texture.unique_id, 0u);
    EXPECT_EQ(prim.texture.palette_length, 0u);
    EXPECT_EQ(prim.texcoords.br.u, 0.0f);
    // reset clears the drawing state and leaves these two alone. m_next is what chains the record
    // to its neighbours, so clearing it would cut off the records behind.
    EXPECT_EQ(prim.container, container);
    EXPECT_EQ(prim.m_next, &next);
}

// Records come back in the order they were returned: the pools are taken at the head and
// refilled at the tail.
TEST(RenderPrimitiveList, PoolsAreFirstInFirstOut)
{
    render_primitive_list list;
    std::vector<render_primitive *> made;
    for (int i = 0; i < 4; ++i)
        made.push_back(append(list, render_primitive::QUAD));
    // Walked in append order.
    int index = 0;
    for (render_primitive *prim = list.first(); prim; prim = prim->next())
        EXPECT_EQ(prim, made[index++]);
    EXPECT_EQ(index, 4);

    // Moves the four records to the pool in list order, which puts made[0] at its head.
    list.release_all();
    render_primitive *const clipped = list.alloc(render_primitive::LINE);
    EXPECT_EQ(clipped, made[0]);
    list.append_or_return(clipped, true); // now behind made[3]
    std::vector<render_primitive *> const expected{made[1], made[2], made[3], made[0]};
    std::vector<render_primitive *> taken;
    for (render_primitive *want : expected)
    {
        // The records are held in taken until the loop ends. Returning each at once would put it
        // at the tail again and the pool would not drain to zero.
        render_primitive *const got = taken.emplace_back(list.alloc(render_primitive::LINE));
        EXPECT_EQ(got, want);
        EXPECT_EQ(got->type, render_primitive::LINE);
    }
    EXPECT_EQ(list.primitive_pool_count(), 0);
    for (render_primitive *prim : taken) // back to the list, which owns them
        list.append_or_return(prim, false);
}

TEST(RenderPrimitiveList, LockIsRecursive)
{
    render_primitive_list list;
    list.acquire_lock();
    // The same thread takes the lock again while holding it, which a plain mutex does not allow.
    // Each acquire has its own release.
    list.acquire_lock();
    list.release_lock();
    list.release_lock();
}

TEST(RenderPrimitive, FlagBitsAndOrientedCoordinates)
{
    // The expected values are written out as numbers, so a bit that moves in the flag macros fails
    // here even if the macros still agree with each other.
    EXPECT_EQ(PRIMFLAG_BLENDMODE(BLENDMODE_NONE) | PRIMFLAG_SCREENTEX, 0x2000u);
    EXPECT_EQ(PRIMFLAG_BLENDMODE(BLENDMODE_ALPHA) | PRIMFLAG_VECTORBUF, 0x40100u);
    EXPECT_EQ(PRIMFLAG_BLENDMODE(BLENDMODE_ADD) | PRIMFLAG_ANTIALIAS | PRIMFLAG_VECTOR, 0x21300u);
    EXPECT_EQ(PRIMFLAG_BLENDMODE(BLENDMODE_ALPHA) | PRIMFLAG_PACKABLE, 0x200100u);
    EXPECT_EQ(PRIMFLAG_TEXFORMAT(TEXFORMAT_YUY16) | PRIMFLAG_TEXORIENT(7) | PRIMFLAG_TEXWRAP | PRIMFLAG_TEXSHADE |
                  PRIMFLAG_TYPE_QUAD,
              0x0008c047u);
    EXPECT_EQ(PRIMFLAG_GET_BLENDMODE(0x21300u), BLENDMODE_ADD);

    // Each row is the unit square's corners (tl, tr, bl, br) taken through the flips of its
    // index and then, for indexes 4 to 7, the swap.
    for (int o = 0; o < 8; ++o)
    {
        // The flips come before the swap, and the order matters. For index 5, corner (0, 0) flips
        // to (1, 0) and swaps to (0, 1); swapping first would end at (1, 0).
        auto const map = [o](float u, float v)
        {
            if (o & 1)
                u = 1.0f - u;
            if (o & 2)
                v = 1.0f - v;
            if (o & 4)
                std::swap(u, v);
            return render_texuv{u, v};
        };
        render_quad_texuv const &row = oriented_texcoords[o];
        render_texuv const want[4] = {map(0, 0), map(1, 0), map(0, 1), map(1, 1)};
        render_texuv const got[4] = {row.tl, row.tr, row.bl, row.br};
        for (int c = 0; c < 4; ++c)
        {
            // Exact comparison is fine because each coordinate is 0 or 1.
            EXPECT_EQ(got[c].u, want[c].u) << o << " corner " << c;
            EXPECT_EQ(got[c].v, want[c].v) << o << " corner " << c;
        }
    }
}

TEST(RenderColor, FromRgbUsesTheSinglePrecisionStep)
{
    // The arguments run alpha, red, green, blue. Green is 1, so it shows the bare step, and exact
    // equality catches a division by 255 that rounds differently in the last bit.
    render_color const c = render_color::from_rgb(rgb_t(0x80, 0xff, 0x01, 0x00));
    EXPECT_EQ(c.a, float(0x80) * 0.003921569f);
    EXPECT_EQ(c.r, 255.0f * 0.003921569f);
    EXPECT_EQ(c.g, 0.003921569f);
    EXPECT_EQ(c.b, 0.0f);
}

} // namespace
