// The chain manager and chains without GL: option syntax, chain discovery, what a chain file
// builds, the screens' textures and inserted passes, the slider menu, and the configuration.
#include "bgfxrig.h"

#include "osd/modules/render/bgfx/chain.h"
#include "osd/modules/render/bgfx/chainentry.h"
#include "osd/modules/render/bgfx/clear.h"
#include "osd/modules/render/bgfx/entryuniform.h"
#include "osd/modules/render/bgfx/inputpair.h"
#include "osd/modules/render/bgfx/slider.h"
#include "osd/modules/render/bgfx/suppressor.h"
#include "osd/modules/render/bgfx/target.h"
#include "osd/modules/render/bgfx/texture.h"

#include "osd/modules/render/bgfxgl/bgfx.h"
#include "osd/modules/render/bgfxgl/bgfxgl.h"

#include "emu/render/renderprim.h"
#include "lib/osdcore/osdcore.h"
#include "lib/util/xmlfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

using namespace zelk::test;

namespace
{

// Lists the found chains as name@path, in the manager's own order. The path is empty for files
// directly in the chains folder, so "default@" lies at the top and "foo@/pack" one folder down.
std::vector<std::string> names(chain_manager const &chains)
{
    std::vector<std::string> result;
    for (chain_desc const &desc : chains.available_chains())
        result.push_back(desc.m_name + "@" + desc.m_path);
    return result;
}

// Colons part the windows, and commas the screens within one. With "a,b:c" window 0 gets a and b,
// window 1 gets c, and window 2, past the last part, gets nothing. Empty parts still count: "a,,b"
// keeps an empty middle name, and "" gives window 0 one empty name.
TEST(BgfxChainManager, OptionsSplitByWindow)
{
    struct
    {
        char const *option;
        std::uint32_t window;
        std::vector<std::string> names;
    } const rows[] = {
        {"a,b:c", 0, {"a", "b"}}, {"a,b:c", 1, {"c"}}, {"a,b:c", 2, {}},   {"a,,b", 0, {"a", "", "b"}}, {"", 0, {""}},
        {"a:b:c", 2, {"c"}},      {":x", 0, {""}},     {"default", 1, {}},
    };
    for (auto const &row : rows)
    {
        bgfx_rig rig;
        counting_notifier notifier;
        // Built directly because the rig's own chain manager is made for window 0.
        chain_manager chains(rig.machine(), rig.options(), rig.textures(), rig.targets(), rig.effects(), row.window,
                             notifier);
        EXPECT_EQ(chains.split_option_string(row.option), row.names) << row.option << " " << row.window;
    }
}

TEST(BgfxChainManager, SelectionsAndDiscovery)
{
    // One real chain, the explicit "none" and a name that no file has: the three kinds of
    // selection that are told apart below.
    bgfx_rig rig([](emu_options &options)
                 { options.set_value("bgfx_screen_chains", "unfiltered,none,nosuch", OPTION_PRIORITY_CMDLINE); });
    rig.write("chains/pack/foo.json", R"({"name": "foo", "author": "a", "passes": []})");
    rig.write("chains/pack/deeper/bar.json", R"({"name": "bar", "author": "a", "passes": []})");
    // Three files that must stay out of the list: one with nothing before its ending, one whose
    // ending is in capitals, and one that is not JSON.
    rig.write("chains/.json", "{}");
    rig.write("chains/upper.JSON", "{}");
    rig.write("chains/notes.txt", "");
    std::vector<std::string> found = names(rig.chains());
    ASSERT_FALSE(found.empty());
    // "none" has no file and must stay at index 0, which is also where an unknown name ends up.
    EXPECT_EQ(found[0], "none@");
    // A folder's files come in no fixed order, so what follows "none" is sorted before the
    // comparison.
    std::sort(found.begin() + 1, found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"none@", "bar@/pack/deeper", "default@", "foo@/pack", "scanlines@",
                                               "unfiltered@"}));
    std::vector<std::int32_t> const current = rig.chains().current_chain();
    ASSERT_EQ(current.size(), 3u);
    // The current chains are indices into available_chains(), so the name is looked up there; the
    // number itself depends on the order of discovery.
    EXPECT_EQ(rig.chains().available_chains()[std::size_t(current[0])].m_name, "unfiltered");
    EXPECT_EQ(current[1], 0);
    EXPECT_EQ(current[2], 0);

    // A chain below a folder is read from there.
    std::unique_ptr<bgfx_chain> const foo(rig.chains().load_chain("/pack/foo", 0));
    ASSERT_NE(foo, nullptr);
    EXPECT_EQ(foo->name(), "foo");
    // Screens beyond the option's names start with none.
    rig.chains().update_screen_count(4);
    EXPECT_EQ(rig.chains().current_chain().size(), 4u);
    EXPECT_EQ(rig.chains().current_chain()[3], 0);
    EXPECT_TRUE(rig.chains().has_applicable_chain(0));
    EXPECT_FALSE(rig.chains().has_applicable_chain(1));
    // There is no screen 9: this question is answered with false, while screen_chain() answers as
    // it does for the last screen, here 3.
    EXPECT_FALSE(rig.chains().has_applicable_chain(9));
    EXPECT_EQ(rig.chains().screen_chain(9), rig.chains().screen_chain(3));
}

TEST(BgfxChainManager, AMissingChainsFolderLeavesOnlyNone)
{
    bgfx_rig rig;
    // Has to happen before chains() is first called, which makes the manager over whatever files
    // are there.
    std::filesystem::remove_all(rig.bgfx_path() + "/chains");
    EXPECT_EQ(names(rig.chains()), (std::vector<std::string>{"none@"}));
    EXPECT_FALSE(rig.chains().needs_sliders());
}

TEST(BgfxChains, WhatAChainFileBuilds)
{
    bgfx_rig rig;
    rig.write_png("masks/a.png", 2, 2);
    rig.write_png("masks/b.png", 2, 2);
    // This file and the next must not be offered by the selection on "masks/b.png": one has its
    // ending in capitals, the other lies a folder deeper.
    rig.write_png("masks/c.PNG", 2, 2);
    rig.write_png("masks/sub/d.png", 2, 2);
    rig.write_png("lut-default.png", 4, 1);
    // Several keys here compete or go past a limit: the first input has both a texture and a
    // target, the third both a texture and an option, the second uniform has six values, and two
    // sliders share the name "tint". The checks below settle which one counts.
    rig.write("chains/full.json", R"({"name": "Full", "author": "me", "transform": true,
        "parameters": [{"name": "frames", "type": "frame", "period": 3}],
        "passes": [
          {"effect": "bilinear", "name": "first", "output": "work",
           "input": [{"sampler": "s_tex", "texture": "screen", "target": "ignored"},
                     {"sampler": "s_mask", "texture": "masks/b.png", "selection": "Mask", "bilinear": false,
                      "clamp": true},
                     {"sampler": "s_lut", "texture": "ignored.png", "option": "bgfx_lut"}],
           "uniforms": [{"uniform": "u_tex_size0", "slider": "tint", "value": [9]},
                        {"uniform": "u_screen_dims", "value": [1, 2, 3, 4, 5, 6]},
                        {"uniform": "s_tex", "parameter": "frames"}],
           "disablewhen": [{"type": "x", "name": "tint", "value": [0, 0, 0], "combine": "and"}],
           "clear": {"clearcolor": [1.0, 0.5, -1, 2], "cleardepth": 0.25, "clearstencil": 300}},
          {"effect": "bilinear", "name": "second", "output": "output", "applytint": true,
           "input": [{"sampler": "s_tex", "target": "work"}]}],
        "sliders": [{"name": "tint", "type": "color", "screen": "any", "min": [0, 0, 0], "default": [1, 1, 1],
                     "max": [1, 1, 1], "step": 1, "format": "%f", "text": "Tint"},
                    {"name": "tint", "type": "color", "screen": "any", "min": [0, 0, 0], "default": [0, 0, 0],
                     "max": [1, 1, 1], "step": 1, "format": "%f", "text": "Tint again"}],
        "targets": [{"name": "work", "mode": "guest", "scale": 1.5}]})");
    std::unique_ptr<bgfx_chain> const chain(rig.chains().load_chain("full", 0));
    ASSERT_NE(chain, nullptr) << rig.output().errors();
    EXPECT_EQ(chain->author(), "me");
    EXPECT_TRUE(chain->transform());
    // Each color slider becomes three, one per component, so two of them make six. Indices 0 to 2
    // belong to the first "tint" and 3 to 5 to the second.
    EXPECT_EQ(chain->sliders().size(), 6u);
    EXPECT_EQ(chain->target_names(), (std::vector<std::string>{"work"}));
    // The file asks for 1.5, but the scale is held as a whole number.
    EXPECT_EQ(chain->target_list()[0]->scale(), 2);
    // The file says nothing of buffering or filtering, so these two are what a target gets by
    // default.
    EXPECT_TRUE(chain->target_list()[0]->double_buffered());
    EXPECT_TRUE(chain->target_list()[0]->filter());
    ASSERT_EQ(chain->entries().size(), 2u);

    bgfx_chain_entry const &first = *chain->entries()[0];
    ASSERT_EQ(first.inputs().size(), 3u);
    // The "texture" key wins over a "target" key in the same input.
    EXPECT_EQ(first.inputs()[0]->texture(), "screen");
    // This name comes from the bgfx_lut option, which the rig leaves at its default, and not from
    // the "texture" key beside it.
    EXPECT_EQ(first.inputs()[2]->texture(), "lut-default.png");
    // The selection lists the folder's PNGs, first met first, the named one loaded as well.
    std::vector<std::string> listed = first.inputs()[1]->available_textures();
    // Only the copy is sorted, as the folder's order is not fixed. The current index is checked
    // against the unsorted list, since that is the one it points into.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"masks/a.png", "masks/b.png"}));
    EXPECT_EQ(first.inputs()[1]->current_texture(),
              std::find(first.inputs()[1]->available_textures().begin(), first.inputs()[1]->available_textures().end(),
                        "masks/b.png") -
                  first.inputs()[1]->available_textures().begin());
    // Textures are registered under their name followed by the screen's index, here 0. The name
    // "work1" further down follows the same rule for screen 1.
    bgfx_texture_handle_provider *const mask = rig.textures().provider("masks/b.png0");
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(std::uint32_t(bgfxgl::texture_info(mask->texture()).width), 2u);
    // The later slider of a name is the one the binding and the suppressor see.
    ASSERT_EQ(first.uniforms().size(), 3u);
    // This uniform names both a slider and a value; the slider decides its type, and the 9 has no
    // part in it.
    auto const *const binding = dynamic_cast<bgfx_slider_uniform const *>(first.uniforms()[0].get());
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->sliders().size(), 3u);
    EXPECT_EQ(binding->sliders()[0], chain->sliders()[3].get());
    auto const *const values = dynamic_cast<bgfx_value_uniform const *>(first.uniforms()[1].get());
    ASSERT_NE(values, nullptr);
    // Six numbers are given and the first four are kept.
    EXPECT_EQ(values->count(), 4);
    EXPECT_EQ(values->values(), (std::array<float, 4>{1, 2, 3, 4}));
    EXPECT_NE(dynamic_cast<bgfx_param_uniform const *>(first.uniforms()[2].get()), nullptr);
    ASSERT_EQ(first.suppressors().size(), 1u);
    EXPECT_EQ(first.suppressors()[0]->combine(), bgfx_suppressor::COMBINE_AND);
    ASSERT_NE(first.clear(), nullptr);
    // Color, depth and stencil are the bits 1, 2 and 4, so 7 clears all three.
    EXPECT_EQ(first.clear()->flags(), 7u);
    // The first component is the top byte. Each one is limited to the range 0 to 1 and scaled by
    // 255 with the fraction dropped: 1.0 gives ff, 0.5 gives 127.5 and so 7f, -1 gives 00, and 2
    // gives ff.
    EXPECT_EQ(first.clear()->color(), 0xff7f00ffu);
    EXPECT_EQ(first.clear()->depth(), 0.25f);
    // The stencil value keeps its low eight bits: 300 - 256 = 44.
    EXPECT_EQ(first.clear()->stencil(), 44);

    bgfx_chain_entry const &second = *chain->entries()[1];
    EXPECT_TRUE(second.apply_tint());
    EXPECT_EQ(second.inputs()[0]->texture(), "work");
    // This pass has no "clear" key. Color and depth are cleared all the same, depth to 1.0, and
    // the stencil is left alone.
    EXPECT_EQ(second.clear()->flags(), 3u);
    EXPECT_EQ(second.clear()->depth(), 1.0f);
    // Suppressed while the later tint reads (0, 0, 0).
    EXPECT_EQ(chain->applicable_passes(), 1u);

    // Its targets go with it.
    bgfx_target *const work = rig.targets().target(0, "work");
    ASSERT_NE(work, nullptr);
    // Loaded for screen 1, this chain has targets of its own. Destroying it must not touch screen
    // 0's "work", which belongs to the chain above.
    std::unique_ptr<bgfx_chain> gone(rig.chains().load_chain("full", 1));
    gone.reset();
    EXPECT_EQ(rig.textures().provider("work1"), nullptr);
    EXPECT_EQ(rig.targets().target(0, "work"), work);
    bgfx::frame();
}

// An input that says how it is filtered or wrapped is sampled so, screen and targets too; one that
// says neither keeps its texture's own sampling.
TEST(BgfxChains, AnInputsFilterKeysSetHowItsPassSamplesIt)
{
    bgfx_rig rig;
    struct row
    {
        char const *input;
        // The filter and wrap parts add up: 0x540 for "bilinear": false and 0x2a for "clamp": true
        // give 0x56a together. All bits set stands for the texture's own sampling. Naming either
        // key replaces that whole value, so "clamp" alone gives 0x2a, with the same filter bits as
        // "bilinear": true.
        std::uint32_t flags;
    };
    for (row const &r :
         {row{R"("texture": "screen")", 0xffffffffu}, row{R"("texture": "screen", "bilinear": true)", 0u},
          row{R"("target": "work", "bilinear": false)", 0x540u}, row{R"("texture": "screen", "clamp": true)", 0x2au},
          row{R"("texture": "palette", "bilinear": false, "clamp": true)", 0x56au}})
    {
        // The same file is rewritten for each row. load_chain() reads it from disk anew, so one
        // manager serves them all.
        rig.write("chains/f.json",
                  std::string(R"({"name": "F", "author": "me", "targets": [{"name": "work", "mode": "guest"}],
            "passes": [{"effect": "bilinear", "name": "p", "output": "output", "input": [{"sampler": "s_tex", )") +
                      r.input + "}]}]}");
        std::unique_ptr<bgfx_chain> const chain(rig.chains().load_chain("f", 0));
        ASSERT_NE(chain, nullptr) << r.input << rig.output().errors();
        EXPECT_EQ(chain->entries()[0]->inputs()[0]->sampler_flags(), r.flags) << r.input;
    }
    bgfx::frame();
}

TEST(BgfxChains, TransformOnlyForLiteralTrueAndAFailedPassDestroysTheRest)
{
    bgfx_rig rig;
    // The JSON value true switches the flag on. The number 1, the string "true" and null are
    // neither converted nor reported, as the empty error text after the loop shows.
    for (char const *value : {"false", "1", "\"true\"", "null"})
    {
        rig.write("chains/t.json",
                  std::string(R"({"name": "n", "author": "a", "passes": [], "transform": )") + value + "}");
        std::unique_ptr<bgfx_chain> const chain(rig.chains().load_chain("t", 0));
        ASSERT_NE(chain, nullptr);
        EXPECT_FALSE(chain->transform()) << value;
    }
    EXPECT_EQ(rig.output().errors(), "");
    // The second pass names no effect: nothing made for the chain survives but its targets.
    rig.write("chains/t.json", R"({"name": "n", "author": "a",
        "sliders": [{"name": "s", "type": "float", "screen": "any", "min": 0, "default": 0, "max": 1, "step": 1,
                     "format": "%f", "text": "t"}],
        "targets": [{"name": "kept", "mode": "custom", "width": 2, "height": 2}],
        "passes": [{"effect": "bilinear", "name": "x", "output": "output"},
                   {"effect": "nosuch", "name": "y", "output": "output"}]})");
    // The first pass is valid, but one effect that cannot be found makes the whole load give null.
    EXPECT_EQ(rig.chains().load_chain("t", 0), nullptr);
    EXPECT_NE(rig.targets().target(0, "kept"), nullptr);
}

TEST(BgfxChains, RotationTypesTintsAndInsertedPasses)
{
    struct
    {
        // The values are sets of bits. 5, 3 and 6, with two bits set, have types of their own, 7
        // shares the type of 5, and a single bit such as 1 or 4 counts as no rotation.
        int orientation;
        std::uint32_t type;
    } const rows[] = {{5, 1}, {3, 2}, {6, 3}, {0, 0}, {7, 1}, {1, 0}, {4, 0}};
    for (auto const &row : rows)
        EXPECT_EQ(bgfx_chain::rotation_type(row.orientation), row.type) << row.orientation;
    EXPECT_EQ(bgfx_chain_entry::tint_color(1, 1, 1, 1), 0xffffffffu);
    // The first argument ends in the top byte and the second in the lowest: 0.5 gives 80 and 1
    // gives ff. A chain file's clear color is packed differently, with 0.5 giving 7f, so the two
    // conversions cannot stand in for each other.
    EXPECT_EQ(bgfx_chain_entry::tint_color(0.5f, 1, 0, 0), 0x800000ffu);

    bgfx_rig rig;
    rig.write("chains/three.json", R"({"name": "n", "author": "a", "passes": [
        {"effect": "nearest", "name": "a", "output": "output"},
        {"effect": "nearest", "name": "b", "output": "output"},
        {"effect": "nearest", "name": "c", "output": "output"}]})");
    std::unique_ptr<bgfx_chain> const chain(rig.chains().load_chain("three", 0));
    ASSERT_NE(chain, nullptr);
    bgfx_effect *const effect = rig.effects().get_or_load_effect(rig.options(), "support/texconv_rgb32");
    ASSERT_NE(effect, nullptr);
    // Sets the size that guest-style targets take, which is why the inserted passes' "screen"
    // target is 40 wide below.
    rig.targets().update_target_sizes(0, 40, 30, target_manager::STYLE_GUEST);
    chain->insert_effect(0, effect, "front", "source", rig.chains());
    // The first insertion made the chain four entries long, so 4 is the place after the last one.
    chain->insert_effect(4, effect, "back", "source", rig.chains());
    std::vector<std::string> order;
    for (auto const &entry : chain->entries())
        order.push_back(entry->name());
    EXPECT_EQ(order, (std::vector<std::string>{"front", "a", "b", "c", "back"}));
    bgfx_chain_entry const &front = *chain->entries()[0];
    // An inserted pass reads the named source and writes to "screen", the name under which chain
    // files ask for the picture.
    EXPECT_EQ(front.output(), "screen");
    EXPECT_EQ(front.clear()->flags(), 7u);
    ASSERT_EQ(front.inputs().size(), 2u);
    EXPECT_EQ(front.inputs()[0]->sampler(), "s_tex");
    EXPECT_EQ(front.inputs()[0]->texture(), "source");
    // The palette is bound as a second input although the call names only the source.
    EXPECT_EQ(front.inputs()[1]->texture(), "palette");
    EXPECT_EQ(front.uniforms().size(), 6u);
    bgfx_target *const screen = rig.targets().target(0, "screen");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->width(), 40);
    EXPECT_TRUE(screen->double_buffered());
    // Unlike the "work" target of a chain file above, an inserted pass's target is not filtered.
    EXPECT_FALSE(screen->filter());
    bgfx::frame();
}

// A screen primitive over texels of a format, with a palette of the given length.
struct screen_texture
{
    // The primitive holds plain pointers into the two vectors below, so this object has to outlive
    // each use of prim, and a copy of it would still point into the first one's memory. A palette
    // length of 0 leaves the palette pointer null. The texels are 32 bits wide whatever the
    // format, which is more than the 16-bit ones need.
    screen_texture(std::uint32_t format, int width, int height, std::uint32_t palette_length)
        : texels(std::size_t(width) * height, 0x01020304), palette(palette_length, rgb_t(0xff406080))
    {
        prim.type = render_primitive::QUAD;
        // The fractions make rounding visible: the quad is 330.4 - 10 = 320.4 wide and 260.6 - 20
        // = 240.6 high, and the full bounds are 640.5 wide.
        prim.bounds = {10.0f, 20.0f, 330.4f, 260.6f};
        prim.full_bounds = {0.0f, 0.0f, 640.5f, 480.0f};
        prim.flags = PRIMFLAG_SCREENTEX | PRIMFLAG_TEXFORMAT(format);
        prim.texture.base = texels.data();
        // A row is as long as the picture is wide, so the rows follow one another without padding.
        prim.texture.width = prim.texture.rowpixels = std::uint32_t(width);
        prim.texture.height = std::uint32_t(height);
        prim.texture.palette = palette_length ? palette.data() : nullptr;
        prim.texture.palette_length = palette_length;
    }
    std::vector<std::uint32_t> texels;
    std::vector<rgb_t> palette;
    render_primitive prim;
};

// A chain file of the given number of nearest passes, each drawing the screen into "output".
std::string chain_of(std::size_t passes)
{
    std::string text = R"({"name": "Big", "author": "me", "passes": [)";
    // A comma goes before each pass but the first, since JSON allows none after the last; a count
    // of 0 gives an empty list.
    for (std::size_t i = 0; i < passes; ++i)
        text += std::string(i ? "," : "") + R"({"effect": "nearest", "name": "p", "output": "output",)" +
                R"( "input": [{"sampler": "s_tex", "texture": "screen"}]})";
    return text + "]}";
}

// Each pass takes a view id of the frame: past 256 passes a chain loads with a warning, and one
// with more passes than the 16-bit ids a frame has left (after the window's user-interface and
// recording views and its inserted passes) is refused before its passes are read.
TEST(BgfxChains, PassCountsAFrameCannotRunAreRefused)
{
    struct
    {
        // 16-bit ids make 65536 views, and the 65532 in the messages means that four are held
        // back. 65533 is therefore the first count refused, while 256 is the last that loads
        // without a warning.
        std::size_t passes;
        bool loads;
        char const *message;
    } const rows[] = {
        {256, true, ""},
        {257, true, "big.json: Chain has 257 passes: past 256 each frame may take long to draw\n"},
        {65533, false, "Error: big.json: Chain has 65533 passes, more than the 65532 views a frame has left\n"},
        {70000, false, "Error: big.json: Chain has 70000 passes, more than the 65532 views a frame has left\n"},
    };
    for (auto const &row : rows)
    {
        // Each row gets its own rig, so that a message captured for an earlier row cannot be taken
        // for this one's.
        bgfx_rig rig;
        rig.write("chains/big.json", chain_of(row.passes));
        std::unique_ptr<bgfx_chain> const chain(rig.chains().load_chain("big", 0));
        EXPECT_EQ(chain != nullptr, row.loads) << row.passes;
        if (chain)
        {
            EXPECT_EQ(chain->entries().size(), row.passes);
            // Warnings have to match in full, whereas a refusal's message is looked for within the
            // errors, which may hold more text.
            EXPECT_EQ(rig.output().warnings(), row.message);
            EXPECT_EQ(rig.output().errors(), "");
        }
        else
            EXPECT_NE(rig.output().errors().find(row.message), std::string::npos) << rig.output().errors();
        bgfx::frame();
    }
}

// The view ids are shared by every screen and window: with 40,000 passes on screen 0, a chain of
// 30,000 is refused for screen 1 and for another window, and loads in place of screen 0's own.
TEST(BgfxChains, TheScreensAndWindowsShareTheFramesViews)
{
    bgfx_rig rig([](emu_options &options) { options.set_value("bgfx_screen_chains", "big", OPTION_PRIORITY_CMDLINE); });
    rig.write("chains/big.json", chain_of(40000));
    rig.write("chains/next.json", chain_of(30000));
    screen_texture screen(TEXFORMAT_ARGB32, 32, 24, 0);
    // Loads the chain that the option names for screen 0; from here on its 40000 views are taken.
    rig.chains().update_screen_textures(0, &screen.prim, rig.window());
    ASSERT_NE(rig.chains().screen_chain(0), nullptr) << rig.output().errors();
    ASSERT_EQ(rig.chains().screen_chain(0)->entries().size(), 40000u);

    // 65532 - 40000 = 25532 views are left, too few for 30000. The temporary pointer owns whatever
    // load_chain() returns, so a chain made against expectation would not leak.
    EXPECT_EQ(std::unique_ptr<bgfx_chain>(rig.chains().load_chain("next", 1)), nullptr);
    EXPECT_NE(rig.output().errors().find("Chain has 30000 passes, more than the 25532 views a frame has left"),
              std::string::npos)
        << rig.output().errors();
    // A manager for window 1 that shares the rig's targets and textures. The second window costs
    // two views more, so 65532 - 40000 - 2 = 25530 are left.
    chain_manager other(rig.machine(), rig.options(), rig.textures(), rig.targets(), rig.effects(), 1, rig.notifier());
    EXPECT_EQ(std::unique_ptr<bgfx_chain>(other.load_chain("next", 0)), nullptr);
    EXPECT_NE(rig.output().errors().find("Chain has 30000 passes, more than the 25530 views a frame has left"),
              std::string::npos)
        << rig.output().errors();
    // The 40000 views of screen 0 are not counted against the chain that would replace them, so
    // 30000 fit here.
    EXPECT_NE(std::unique_ptr<bgfx_chain>(rig.chains().load_chain("next", 0)), nullptr);
    bgfx::frame();
}

// An exit asked for stops a chain between its passes; the request is left for the main loop.
TEST(BgfxChains, AnExitAskedForStopsAChainBetweenPasses)
{
    bgfx_rig rig([](emu_options &options)
                 { options.set_value("bgfx_screen_chains", "five", OPTION_PRIORITY_CMDLINE); });
    rig.write("chains/five.json", chain_of(5));
    screen_texture screen(TEXFORMAT_ARGB32, 32, 24, 0);
    // Runs one whole frame and counts its views. bgfx::frame() has to come before last_frame() is
    // read, as that tells of the frame just ended.
    auto const views_drawn = [&]
    {
        rig.chains().update_screen_textures(0, &screen.prim, rig.window());
        rig.chains().process_screen_chains(0, rig.window());
        bgfx::frame();
        return bgfxgl::last_frame().views.size();
    };
    // The last pass draws in the window's view, which the renderer would add.
    EXPECT_EQ(views_drawn(), 4u);
    osd_request_exit();
    // The request is noticed before the first pass as well, so nothing is drawn. It stays pending
    // until osd_take_exit_request() takes it, after which the full count is back.
    EXPECT_EQ(views_drawn(), 0u);
    EXPECT_TRUE(osd_take_exit_request());
    EXPECT_EQ(views_drawn(), 4u);
}

TEST(BgfxChainManager, ScreenTexturesAndTheirPasses)
{
    struct
    {
        // In these rows, formats other than ARGB32 get XXconvert, and a palette on RGB32 or ARGB32
        // adds XXadjust after it. PALETTE16 has a palette and yet no XXadjust. ARGB32 without a
        // palette needs no inserted pass, so its texels go straight into "screen0" and not into
        // "source0". The chain's own pass comes last.
        std::uint32_t format;
        std::uint32_t palette;
        char const *texture;
        std::vector<std::string> passes;
        // Palettes are stored 256 colors to a row, with the number of rows rounded up: 300 colors
        // take 2 rows, and 0x400, or 1024, take 4. A width of 0 means that no palette texture is
        // expected.
        std::uint16_t palette_width, palette_rows;
    } const rows[] = {
        {TEXFORMAT_PALETTE16, 300, "source0", {"XXconvert", "Bilinear"}, 256, 2},
        {TEXFORMAT_RGB32, 0x400, "source0", {"XXconvert", "XXadjust", "Bilinear"}, 256, 4},
        {TEXFORMAT_RGB32, 0, "source0", {"XXconvert", "Bilinear"}, 0, 0},
        {TEXFORMAT_ARGB32, 0, "screen0", {"Bilinear"}, 0, 0},
        {TEXFORMAT_ARGB32, 0x400, "source0", {"XXadjust", "Bilinear"}, 256, 4},
        {TEXFORMAT_YUY16, 0, "source0", {"XXconvert", "Bilinear"}, 0, 0},
    };
    for (auto const &row : rows)
    {
        bgfx_rig rig;
        screen_texture screen(row.format, 320, 240, row.palette);
        EXPECT_EQ(rig.chains().update_screen_textures(0, &screen.prim, rig.window()), 1u);
        ASSERT_EQ(rig.chains().screen_prims().size(), 1u);
        chain_manager::screen_prim const &prim = rig.chains().screen_prims()[0];
        // Sizes are rounded to the nearest whole number: 640.5 to 641, 320.4 to 320 and 240.6 to
        // 241.
        EXPECT_EQ(prim.m_screen_width, 641);
        EXPECT_EQ(prim.m_screen_height, 480);
        EXPECT_EQ(prim.m_quad_width, 320);
        EXPECT_EQ(prim.m_quad_height, 241);
        EXPECT_NE(rig.textures().provider(row.texture), nullptr) << row.format;
        bgfx_chain *const chain = rig.chains().screen_chain(0);
        ASSERT_NE(chain, nullptr);
        std::vector<std::string> passes;
        for (auto const &entry : chain->entries())
            passes.push_back(entry->name());
        EXPECT_EQ(passes, row.passes) << row.format;
        bgfx_texture_handle_provider *const palette = rig.textures().provider("palette0");
        if (row.palette_width)
        {
            ASSERT_NE(palette, nullptr);
            EXPECT_EQ(palette->width(), row.palette_width);
            EXPECT_EQ(palette->height(), row.palette_rows);
        }
        else
            EXPECT_EQ(palette, nullptr);
        // A second frame inserts nothing again and uploads the same texture.
        bgfx::TextureHandle const handle = rig.textures().handle(row.texture);
        std::uint32_t const uploads = bgfxgl::texture_uploads(handle);
        rig.chains().update_screen_textures(0, &screen.prim, rig.window());
        EXPECT_EQ(chain->entries().size(), row.passes.size());
        EXPECT_EQ(rig.textures().handle(row.texture).idx, handle.idx);
        EXPECT_EQ(bgfxgl::texture_uploads(handle), uploads + 1);
        bgfx::frame();
    }
}

TEST(BgfxChainManager, SelectionSliderReloadsAndKeepsTheOtherScreens)
{
    bgfx_rig rig([](emu_options &options)
                 { options.set_value("bgfx_screen_chains", "scanlines,scanlines", OPTION_PRIORITY_CMDLINE); });
    chain_manager &chains = rig.chains();
    // Gives both screens their chains, without which there would be no sliders to set.
    chains.update_screen_count(2);
    ASSERT_NE(chains.screen_chain(1), nullptr);
    // The two values differ, so a mix-up of the screens would show when screen 1's value is read
    // again after screen 0 has changed its chain.
    chains.screen_chain(1)->sliders()[0]->import(0.25f);
    chains.screen_chain(0)->sliders()[0]->import(0.75f);
    std::vector<ui::menu_item> const items = chains.get_slider_list();
    // Per screen: its selection, its chain's slider, a separator.
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0].text(), "Window 0, Screen 0 Effect");
    EXPECT_EQ(items[1].text(), "Window 0, Screen 0, Scanline strength");
    EXPECT_EQ(items[2].type(), ui::menu_item_type::separator);
    EXPECT_EQ(items[2].text(), "---");
    EXPECT_EQ(items[3].text(), "Window 0, Screen 1 Effect");
    // The item's ref points to the slider behind it. This reference is used for three updates, so
    // the selection slider has to stay in place while the chain it picks is replaced.
    auto &selection = *static_cast<slider_state *>(items[0].ref());
    // The slider's value is an index into available_chains(), with 0 for "none", so the largest
    // one is the size less one.
    EXPECT_EQ(selection.max_value, std::int32_t(chains.available_chains().size()) - 1);
    int const dirty = rig.notifier().count;
    std::string text;
    // Looked up, because the places after "none" depend on the order in which the files were
    // found.
    std::int32_t const unfiltered =
        std::int32_t(std::find_if(chains.available_chains().begin(), chains.available_chains().end(),
                                  [](chain_desc const &desc) { return desc.m_name == "unfiltered"; }) -
                     chains.available_chains().begin());
    EXPECT_EQ(selection.update(&text, unfiltered), unfiltered);
    EXPECT_EQ(text, "unfiltered");
    // A new chain brings other sliders into the menu, so its owner has to be told, and one change
    // tells it once.
    EXPECT_EQ(rig.notifier().count, dirty + 1);
    // The list holds the file's name and the chain the "name" written inside the file, hence the
    // capital letter.
    EXPECT_EQ(chains.screen_chain(0)->name(), "Unfiltered");
    EXPECT_EQ(chains.screen_chain(1)->sliders()[0]->value(), 0.25f);
    // Out of range: clamped, never an index past the list.
    EXPECT_EQ(selection.update(&text, 1000), std::int32_t(chains.available_chains().size()) - 1);
    EXPECT_EQ(selection.update(&text, -4), 0);
    EXPECT_EQ(text, "none");
    EXPECT_FALSE(chains.has_applicable_chain(0));
}

TEST(BgfxChainManager, ConfigurationSavedAndRestored)
{
    bgfx_rig rig([](emu_options &options) { options.set_value("bgfx_screen_chains", "scanlines,default", 1); });
    chain_manager &chains = rig.chains();
    chains.update_screen_count(2);
    util::xml::file::ptr const file = util::xml::file::create();
    util::xml::data_node &root = *file->add_child("bgfx", nullptr);
    chains.save_config(root);
    util::xml::data_node const *window = root.get_child("window");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->get_attribute_int("index", -1), 0);
    util::xml::data_node const *screen = window->get_child("screen");
    ASSERT_NE(screen, nullptr);
    EXPECT_STREQ(screen->get_attribute_string("chain", ""), "scanlines");
    // A slider still at its default is not saved, so the configuration holds only what was
    // changed.
    EXPECT_EQ(screen->get_child("slider"), nullptr);
    EXPECT_STREQ(screen->get_next_sibling("screen")->get_attribute_string("chain", ""), "default");

    chains.screen_chain(0)->sliders()[0]->import(0.3f);
    // A new file, because in the old one get_child() would find the nodes of the first save.
    util::xml::file::ptr const changed = util::xml::file::create();
    util::xml::data_node &again = *changed->add_child("bgfx", nullptr);
    chains.save_config(again);
    util::xml::data_node const *slider = again.get_child("window")->get_child("screen")->get_child("slider");
    ASSERT_NE(slider, nullptr);
    EXPECT_STREQ(slider->get_attribute_string("name", ""), "strength0");
    EXPECT_FLOAT_EQ(slider->get_attribute_float("value", 0), 0.3f);

    // Loaded into a new manager: the value, a clamped one, unknown names and screens skipped.
    auto load = [&](char const *text)
    {
        // Both screens start on "default", so one that the text fails to change reads "Default".
        // The priority is 1 and not OPTION_PRIORITY_CMDLINE, because load_config() does not
        // replace a chain chosen on the command line.
        bgfx_rig other([](emu_options &options) { options.set_value("bgfx_screen_chains", "default,default", 1); });
        other.chains().update_screen_count(2);
        util::xml::file::ptr const parsed = util::xml::file::string_read(text, nullptr);
        EXPECT_NE(parsed, nullptr);
        other.chains().load_config(*parsed->get_child("window"));
        std::vector<std::string> result;
        for (std::uint32_t i = 0; i < 2; ++i)
        {
            bgfx_chain *const chain = other.chains().screen_chain(i);
            // One text per screen: the chain's name, followed by its first slider's value if it
            // has one, or "-" without a chain.
            std::string entry = chain ? chain->name() : "-";
            if (chain && !chain->sliders().empty())
                entry += " " + std::to_string(chain->sliders()[0]->value());
            result.push_back(entry);
        }
        return result;
    };
    // The saved value comes back, and screen 7 is passed over since the manager has two screens.
    EXPECT_EQ(load(R"(<window index="0"><screen index="0" chain="scanlines"><slider name="strength0" value="0.3"/>
        </screen><screen index="1" chain="unfiltered"/><screen index="7" chain="default"/></window>)"),
              (std::vector<std::string>{"Scanlines " + std::to_string(0.3f), "Unfiltered"}));
    // 9 is past the slider's maximum and becomes 1.0. The unknown slider and the unknown chain
    // change nothing, so screen 1 stays on "Default".
    EXPECT_EQ(load(R"(<window index="0"><screen index="0" chain="scanlines"><slider name="strength0" value="9"/>
        <slider name="nosuch" value="1"/></screen><screen index="1" chain="nosuch"/></window>)"),
              (std::vector<std::string>{"Scanlines " + std::to_string(1.0f), "Default"}));
    // A value that is not a number leaves the slider at 0.5, and a screen whose index is not a
    // number does not change screen 1.
    EXPECT_EQ(load(R"(<window index="0"><screen index="0" chain="scanlines"><slider name="strength0" value="x"/>
        </screen><screen index="x" chain="scanlines"/></window>)"),
              (std::vector<std::string>{"Scanlines " + std::to_string(0.5f), "Default"}));
}

TEST(BgfxChainManager, TheCommandLineWinsOverTheConfiguration)
{
    bgfx_rig rig([](emu_options &options)
                 { options.set_value("bgfx_screen_chains", "default", OPTION_PRIORITY_CMDLINE); });
    rig.chains().update_screen_count(1);
    util::xml::file::ptr const parsed =
        util::xml::file::string_read(R"(<window index="0"><screen index="0" chain="unfiltered"/></window>)", nullptr);
    ASSERT_NE(parsed, nullptr);
    rig.chains().load_config(*parsed->get_child("window"));
    // The configuration asks for "unfiltered", yet the chain set at command-line priority stays.
    EXPECT_EQ(rig.chains().screen_chain(0)->name(), "Default");
}

TEST(BgfxChainManager, NothingSavedWithoutChainsToChoose)
{
    bgfx_rig rig;
    // Done before the manager is made, so that "none" is its only entry.
    std::filesystem::remove_all(rig.bgfx_path() + "/chains");
    rig.chains().update_screen_count(1);
    util::xml::file::ptr const file = util::xml::file::create();
    util::xml::data_node &root = *file->add_child("bgfx", nullptr);
    rig.chains().save_config(root);
    // Not even an empty window node is added.
    EXPECT_EQ(root.get_first_child(), nullptr);
}

} // namespace
