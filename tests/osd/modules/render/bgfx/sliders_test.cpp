// Chain sliders and the small pass objects: step conversions, texts, imports, the texture
// selection of an input, frame, time and window parameters, suppressors, and what the slider
// and parameter readers build.
#include "bgfxrig.h"

#include "osd/modules/render/bgfx/chain.h"
#include "osd/modules/render/bgfx/chainentry.h"
#include "osd/modules/render/bgfx/clear.h"
#include "osd/modules/render/bgfx/entryuniform.h"
#include "osd/modules/render/bgfx/inputpair.h"
#include "osd/modules/render/bgfx/parameter.h"
#include "osd/modules/render/bgfx/passreaders.h"
#include "osd/modules/render/bgfx/slider.h"
#include "osd/modules/render/bgfx/sliderreader.h"
#include "osd/modules/render/bgfx/suppressor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace zelk::test;

namespace
{

// Fixes the name, screen type and description, so a test varies only type, range, format and
// strings. The type comes first here but after the step in the constructor, and min, def, max,
// step keep that order; all four are floats, so swapping two of them would still compile.
std::unique_ptr<bgfx_slider> make_slider(bgfx_rig &rig, bgfx_slider::slider_type type, float min, float def, float max,
                                         float step, char const *format, std::vector<std::string> const &strings = {})
{
    return std::make_unique<bgfx_slider>(rig.machine(), "s0", min, def, max, step, type,
                                         bgfx_slider::SLIDER_SCREEN_TYPE_ANY, format, "Window 0, Screen 0, S", strings);
}

TEST(BgfxSliders, StepsTextsAndImports)
{
    bgfx_rig rig;
    auto const floats = make_slider(rig, bgfx_slider::SLIDER_FLOAT, 0.0f, 1.0f, 2.0f, 0.125f, "%1.3f");
    // The core slider counts in whole steps from the minimum, not in the slider's own units: with
    // a step of 0.125, the default 1.0 becomes 8 and the maximum 2.0 becomes 16.
    slider_state const &core = *floats->core_slider();
    EXPECT_EQ(core.min_value, 0);
    EXPECT_EQ(core.default_value, 8);
    EXPECT_EQ(core.max_value, 16);
    EXPECT_EQ(core.step, 1);
    EXPECT_EQ(core.description, "Window 0, Screen 0, S");

    // A default that falls between two steps is rounded: 0.625 / 0.25 is 2.5, which has to come
    // out as position 3. Passing slider_no_change reads the position without moving it, and a null
    // text pointer is accepted when no text is wanted.
    auto const quarter = make_slider(rig, bgfx_slider::SLIDER_FLOAT, 0.0f, 0.625f, 2.0f, 0.25f, "%1.2f");
    EXPECT_EQ(quarter->update(nullptr, slider_no_change), 3);
    std::string text;
    // Going through the core slider has to reach the same object: position 7 times 0.25 gives
    // 1.75, seen both in value() and in the formatted text.
    EXPECT_EQ(quarter->core_slider()->update(&text, 7), 7);
    EXPECT_EQ(quarter->value(), 1.75f);
    EXPECT_EQ(text, "1.75");
    // Unlike update, import takes a value in the slider's own units and snaps it to a step: 0.6 /
    // 0.25 is 2.4, so the position is 2 and the value becomes 0.5 rather than 0.6.
    EXPECT_EQ(quarter->import(0.6f), 2);
    EXPECT_EQ(quarter->value(), 0.5f);

    auto const onoff = make_slider(rig, bgfx_slider::SLIDER_INT_ENUM, 0.0f, 1.0f, 1.0f, 1.0f, "%s", {"Off", "On"});
    onoff->update(&text, slider_no_change);
    EXPECT_EQ(text, "On");
    // Position 5 lies beyond the two strings. The text must be cleared, since it still holds "On"
    // from the call before and a stale name would otherwise be shown.
    onoff->update(&text, 5);
    EXPECT_EQ(text, "");
    auto const ints = make_slider(rig, bgfx_slider::SLIDER_INT, 0.0f, 0.0f, 9.0f, 1.0f, "%d px");
    EXPECT_EQ(ints->update(&text, 5), 5);
    EXPECT_EQ(text, "5 px");

    // Sizes are in bytes, one float of four bytes per component: three for a color, two for a
    // vec2. A type value outside the enum gives 0.
    EXPECT_EQ(bgfx_slider::get_size_for_type(bgfx_slider::SLIDER_COLOR), 12u);
    EXPECT_EQ(bgfx_slider::get_size_for_type(bgfx_slider::SLIDER_VEC2), 8u);
    EXPECT_EQ(bgfx_slider::get_size_for_type(bgfx_slider::slider_type(9)), 0u);
}

TEST(BgfxSliders, ReaderMakesOneSliderPerComponent)
{
    bgfx_rig rig;
    // The expected lists run parallel, one entry per component. Names get the component's index as
    // a suffix, while descriptions get a color or axis word only for the multi-component types.
    // The text is joined to that word as it stands, which is why "At " carries its own trailing
    // space.
    struct
    {
        char const *element;
        std::vector<std::string> names;
        std::vector<std::string> descriptions;
        std::vector<float> defaults;
    } const rows[] = {
        {R"({"name": "gain", "type": "float", "screen": "raster", "min": 0, "default": 0.5, "max": 1, "step": 0.1,
            "format": "%f", "text": "Gain"})",
         {"gain0"},
         {"Window 0, Screen 1, Gain"},
         {0.5f}},
        {R"({"name": "tint", "type": "color", "screen": "any", "min": [0, 0, 0], "default": [1, 0.5, 0.25],
            "max": [1, 1, 1], "step": 0.25, "format": "%f", "text": "Tint"})",
         {"tint0", "tint1", "tint2"},
         {"Window 0, Screen 1, TintRed", "Window 0, Screen 1, TintGreen", "Window 0, Screen 1, TintBlue"},
         {1.0f, 0.5f, 0.25f}},
        {R"({"name": "at", "type": "vec2", "screen": "any", "min": [0, 0], "default": [2, 3], "max": [9, 9],
            "step": 1, "format": "%f", "text": "At "})",
         {"at0", "at1"},
         {"Window 0, Screen 1, At X", "Window 0, Screen 1, At Y"},
         {2.0f, 3.0f}},
        // Another letter case names no type: an int-enum slider.
        {R"({"name": "c", "type": "Color", "screen": "any", "min": 0, "default": 0, "max": 1, "step": 1,
            "format": "%s", "text": "C", "strings": ["a", "b"]})",
         {"c0"},
         {"Window 0, Screen 1, C"},
         {0.0f}},
    };
    for (auto const &row : rows)
    {
        // The last argument is the screen index, which shows up as "Screen 1" in the expected
        // descriptions.
        std::vector<bgfx_slider *> const sliders =
            slider_reader::read_from_value(parse_json(row.element), "p: ", rig.chains(), 1);
        ASSERT_EQ(sliders.size(), row.names.size()) << row.element;
        for (std::size_t i = 0; i < sliders.size(); ++i)
        {
            // The reader hands back raw pointers, so the test takes ownership here to have them
            // deleted.
            std::unique_ptr<bgfx_slider> const slider(sliders[i]);
            EXPECT_EQ(slider->name(), row.names[i]);
            EXPECT_EQ(slider->core_slider()->description, row.descriptions[i]);
            EXPECT_EQ(slider->value(), row.defaults[i]);
        }
    }
}

TEST(BgfxParameters, FrameTimeAndWindow)
{
    // The counter starts at 0 and wraps on reaching the period, so a period of 3 runs 0, 1, 2, 0.
    // It advances once per tick whatever time is passed, hence the 0.0 below.
    bgfx_frame_parameter three("f", bgfx_parameter::PARAM_FRAME, 3);
    std::vector<float> seen{three.value()};
    for (int i = 0; i < 5; ++i)
    {
        three.tick(0.0);
        seen.push_back(three.value());
    }
    EXPECT_EQ(seen, (std::vector<float>{0, 1, 2, 0, 1, 2}));
    // A period of zero must neither divide by zero nor count up: the value stays 0.
    bgfx_frame_parameter zero("f", bgfx_parameter::PARAM_FRAME, 0);
    zero.tick(1.0);
    zero.tick(1.0);
    EXPECT_EQ(zero.value(), 0.0f);

    // The excess over the limit is carried on instead of dropped: 2.0 + 1.0 = 3.0 wraps to 0.5.
    // Reaching the limit exactly also wraps, so 1.5 + 1.0 gives 0.0. These numbers are exact in
    // binary, which allows the comparison with ==.
    bgfx_time_parameter clock("t", bgfx_parameter::PARAM_TIME, 2.5);
    std::vector<double> times;
    for (int i = 0; i < 5; ++i)
    {
        clock.tick(1.0);
        times.push_back(clock.current_time());
    }
    EXPECT_EQ(times, (std::vector<double>{1.0, 2.0, 0.5, 1.5, 0.0}));
    // A limit of zero means no wrapping, so the time just accumulates. value() is scaled by a
    // million against the time ticked in: 0.001 comes out as 1000.
    bgfx_time_parameter millis("t", bgfx_parameter::PARAM_TIME, 0.0);
    millis.tick(0.001);
    EXPECT_FLOAT_EQ(millis.value(), 1000.0f);
    millis.tick(1e12);
    EXPECT_GT(millis.current_time(), 1e11);
    // The tick is vastly larger than the limit. Subtracting 1e-9 from 1e9 leaves a double
    // unchanged, so repeated subtraction could never bring the time below the limit.
    bgfx_time_parameter huge("t", bgfx_parameter::PARAM_TIME, 1e-9);
    huge.tick(1e9);
    EXPECT_LT(huge.current_time(), 1e-9);

    EXPECT_EQ(bgfx_window_parameter("w", bgfx_parameter::PARAM_WINDOW, 3).value(), 3.0f);

    // What the reader makes of periods and limits.
    bgfx_rig rig;
    // A fractional period is truncated (2.9 gives 2), a missing or negative one becomes 1, and the
    // unknown type "ticks" is read as a frame parameter. The time limit passes through a float, so
    // 0.1 must be compared with double(0.1f), which is not the double 0.1.
    struct
    {
        char const *element;
        bgfx_parameter::parameter_type type;
        double value; // period or limit
    } const rows[] = {
        {R"({"name": "a", "type": "frame", "period": 2.9})", bgfx_parameter::PARAM_FRAME, 2},
        {R"({"name": "a", "type": "frame"})", bgfx_parameter::PARAM_FRAME, 1},
        {R"({"name": "a", "type": "frame", "period": -5})", bgfx_parameter::PARAM_FRAME, 1},
        {R"({"name": "a", "type": "ticks", "period": 4})", bgfx_parameter::PARAM_FRAME, 4},
        {R"({"name": "a", "type": "time"})", bgfx_parameter::PARAM_TIME, 0.0},
        {R"({"name": "a", "type": "time", "limit": 0.1})", bgfx_parameter::PARAM_TIME, double(0.1f)},
        {R"({"name": "a", "type": "window"})", bgfx_parameter::PARAM_WINDOW, 0},
    };
    for (auto const &row : rows)
    {
        std::unique_ptr<bgfx_parameter> const param(
            parameter_reader::read_from_value(parse_json(row.element), "", rig.chains()));
        ASSERT_NE(param, nullptr) << row.element;
        EXPECT_EQ(param->type(), row.type) << row.element;
        // The casts choose which getter the value column is checked against; the window row
        // matches neither and is checked by type alone.
        if (auto const *frame = dynamic_cast<bgfx_frame_parameter const *>(param.get()))
        {
            EXPECT_EQ(frame->period(), std::uint32_t(row.value)) << row.element;
        }
        if (auto const *time = dynamic_cast<bgfx_time_parameter const *>(param.get()))
        {
            EXPECT_EQ(time->limit(), row.value) << row.element;
        }
    }
}

TEST(BgfxSuppressors, ConditionsAndCombines)
{
    bgfx_rig rig;
    auto const level = make_slider(rig, bgfx_slider::SLIDER_INT, 0.0f, 0.0f, 9.0f, 1.0f, "%d");
    int const zero = 0, one = 1;
    bgfx_suppressor const at_zero({level.get()}, bgfx_suppressor::CONDITION_EQUAL, bgfx_suppressor::COMBINE_OR, &zero);
    bgfx_suppressor const not_one({level.get()}, bgfx_suppressor::CONDITION_NOTEQUAL, bgfx_suppressor::COMBINE_OR,
                                  &one);
    // Condition 7 is neither equal nor notequal. It never suppresses, even though the slider holds
    // the very value it is compared with.
    bgfx_suppressor const other({level.get()}, 7, bgfx_suppressor::COMBINE_OR, &zero);
    EXPECT_TRUE(at_zero.suppress());
    EXPECT_TRUE(not_one.suppress());
    EXPECT_FALSE(other.suppress());
    // Suppressors look at the slider when suppress() is called, so moving it changes the answer of
    // objects built earlier.
    level->update(nullptr, 1);
    EXPECT_FALSE(at_zero.suppress());
    EXPECT_FALSE(not_one.suppress());
    level->update(nullptr, 4);
    EXPECT_TRUE(not_one.suppress());

    std::vector<std::unique_ptr<bgfx_slider>> tint;
    for (float value : {1.0f, 0.0f, 0.0f})
        tint.push_back(make_slider(rig, bgfx_slider::SLIDER_COLOR, 0.0f, value, 1.0f, 1.0f, "%f"));
    // One expected value per slider, in the same order. All three have to match: raising the third
    // to 1 makes the color 1, 0, 1 and the suppressor stops holding.
    int const red[3] = {1, 0, 0};
    bgfx_suppressor const is_red({tint[0].get(), tint[1].get(), tint[2].get()}, bgfx_suppressor::CONDITION_EQUAL,
                                 bgfx_suppressor::COMBINE_AND, red);
    EXPECT_TRUE(is_red.suppress());
    tint[2]->update(nullptr, 1);
    EXPECT_FALSE(is_red.suppress());

    // A pass: any "or" that holds, or every "and" when it has some.
    auto const pass_skips = [&](std::vector<std::pair<bool, bgfx_suppressor::combine_mode>> const &parts)
    {
        // The wanted outcome is turned into a condition against zero: notequal holds and equal
        // fails, provided that level is not 0 when the lambda runs.
        std::vector<std::unique_ptr<bgfx_suppressor>> list;
        for (auto const &[holds, mode] : parts)
            list.push_back(std::make_unique<bgfx_suppressor>(
                std::vector<bgfx_slider *>{level.get()},
                holds ? bgfx_suppressor::CONDITION_NOTEQUAL : bgfx_suppressor::CONDITION_EQUAL, mode, &zero));
        bgfx_chain_entry entry("p", nullptr, std::make_unique<clear_state>(3, 0, 1.0f, 0), std::move(list), {}, {},
                               rig.targets(), "output", false);
        return entry.skip();
    };
    level->update(nullptr, 4);
    EXPECT_FALSE(pass_skips({}));
    // A holding "or" skips the pass by itself, whatever the failing "and" beside it says.
    EXPECT_TRUE(pass_skips({{true, bgfx_suppressor::COMBINE_OR}, {false, bgfx_suppressor::COMBINE_AND}}));
    EXPECT_FALSE(pass_skips({{true, bgfx_suppressor::COMBINE_AND}, {false, bgfx_suppressor::COMBINE_AND}}));
    EXPECT_TRUE(pass_skips({{true, bgfx_suppressor::COMBINE_AND}, {true, bgfx_suppressor::COMBINE_AND}}));
    // A combine mode outside the enum counts as neither "or" nor "and", so its holding condition
    // does not skip the pass.
    EXPECT_FALSE(pass_skips({{true, bgfx_suppressor::combine_mode(5)}}));

    // What the reader makes of values and the two name tables' defaults.
    bgfx_slider_map sliders{{"v0", tint[0].get()}, {"v1", tint[1].get()}, {"n0", level.get()}};
    tint[0]->update(nullptr, 0);
    // Elements say "n" while the map key is "n0", the suffixed form that slider names take. The
    // value 2.5 is rounded to 3, not truncated. A missing condition gives 0, and so does
    // "NotEqual", since the match is case-sensitive; the number 3 for combine reads as "and".
    struct
    {
        char const *element;
        std::vector<std::int32_t> values;
        std::uint32_t condition;
        bgfx_suppressor::combine_mode combine;
    } const rows[] = {
        {R"({"type": "x", "name": "n", "value": 2.5})", {3}, 0, bgfx_suppressor::COMBINE_OR},
        {R"({"type": "x", "name": "n", "value": 1, "condition": "notequal", "combine": "and"})",
         {1},
         1,
         bgfx_suppressor::COMBINE_AND},
        {R"({"type": "x", "name": "n", "value": 1, "condition": "NotEqual", "combine": 3})",
         {1},
         0,
         bgfx_suppressor::COMBINE_AND},
    };
    for (auto const &row : rows)
    {
        std::unique_ptr<bgfx_suppressor> const read(
            suppressor_reader::read_from_value(parse_json(row.element), "", sliders));
        ASSERT_NE(read, nullptr) << row.element;
        EXPECT_EQ(read->values(), row.values) << row.element;
        EXPECT_EQ(read->condition(), row.condition) << row.element;
        EXPECT_EQ(read->combine(), row.combine) << row.element;
    }
}

TEST(BgfxInputs, SelectionAmongTextures)
{
    bgfx_rig rig;
    chain_manager &chains = rig.chains();
    chains.update_screen_count(1);
    // Setting up may already have raised the count, so only the difference from here is checked.
    int const dirty = rig.notifier().count;
    bgfx_input_pair input(0, "s_mask", "b.png", {"a.png", "b.png"}, "Mask", chains, 0);
    EXPECT_EQ(input.current_texture(), 1);
    slider_state &slider = *input.selection_slider();
    EXPECT_EQ(slider.description, "Window 0, Screen 0 Mask");
    EXPECT_EQ(slider.default_value, 1);
    EXPECT_EQ(slider.max_value, 1);
    std::string text;
    // Choosing a position switches the texture, reports its name without the extension and
    // notifies exactly once.
    EXPECT_EQ(slider.update(&text, 0), 0);
    EXPECT_EQ(input.texture(), "a.png");
    EXPECT_EQ(text, "a");
    EXPECT_EQ(rig.notifier().count, dirty + 1);
    // Out of the list's range: nothing is indexed.
    EXPECT_EQ(slider.update(&text, 5), 0);
    EXPECT_EQ(input.texture(), "a.png");
    ASSERT_EQ(input.get_slider_list().size(), 1u);
    EXPECT_EQ(input.get_slider_list()[0].ref(), &slider);

    // With a single texture there is nothing to choose, so no slider is listed, though the
    // selection slider object still exists. The text drops both the directory and the extension.
    bgfx_input_pair mask(0, "s_mask", "artwork/slot-mask.png", {"artwork/slot-mask.png"}, "Mask", chains, 0);
    mask.texture_changed(0, &text, slider_no_change);
    EXPECT_EQ(text, "slot-mask");
    EXPECT_FALSE(mask.needs_sliders());
    EXPECT_TRUE(mask.get_slider_list().empty());
    EXPECT_NE(mask.selection_slider(), nullptr);
    // A name without a dot gives an empty text, replacing the "slot-mask" left from the call
    // above.
    bgfx_input_pair plain(0, "s_mask", "noext", {"noext", "other"}, "Mask", chains, 0);
    plain.texture_changed(0, &text, slider_no_change);
    EXPECT_EQ(text, "");
    // A texture missing from the list gets the index one past its end, here 2 for two entries, and
    // the slider's default follows it.
    bgfx_input_pair absent(0, "s", "c.png", {"a.png", "b.png"}, "S", chains, 0);
    EXPECT_EQ(absent.current_texture(), 2);
    EXPECT_EQ(absent.selection_slider()->default_value, 2);
}

} // namespace
