// The user interface's hot paths, each beside a reference doing the core of its work:
// - a 10 KiB paragraph laid out in word mode at width 0.5 and measured, against the font
//   measuring the same text at the same height (the layout also places and wraps);
// - the frame-rate counter drawn into an emptied container, against 40 characters added at
//   positions worked out beforehand;
// - a switch poller's poll with nothing pressed over a keyboard of 256 switches and a joystick of
//   8 axes, against reading the same 264 codes;
// - the graphics viewer's set picture of 1,024 8 x 8 elements, against the elements drawn
//   opaque into a bitmap of the same size (both decode, look pens up and store);
// - one frame of a 500-row menu with sub-texts, against measuring the same 1,000 texts;
// - appending 10,000 rows before the back row, against emplacing them into a vector;
// - rebuilding 1,000 rows with the selection restored by reference, against building them anew;
// - one frame of a text view over 20,000 laid-out lines, against emitting its window of lines;
// - the slot devices menu's rows over a system with slots and a card carrying a slot of its own,
//   against building the same machine configuration from the system and options.
#include "bench/support/benchsupport.h"
#include "uibenchrig.h"

#include "frontend/ui/inputpoll.h"
#include "frontend/luaengine.h"
#include "frontend/luatype.h"
#include "frontend/ui/menu.h"
#include "frontend/ui/pluginmenu.h"
#include "frontend/ui/slotopt.h"
#include "frontend/ui/textbox.h"
#include "frontend/zelkmgr.h"
#include "frontend/ui/viewgfx.h"
#include "frontend/zelkui.h"

#include "emu/drawgfx.h"
#include "emu/emuopts.h"
#include "emu/input.h"
#include "emu/mconfig.h"
#include "emu/render/render.h"
#include "emu/render/rendfont.h"
#include "emu/video.h"

#include "tests/support/inputtestmodule.h"
#include "tests/support/periphdevices.h"
#include "tests/support/slotdevices.h"
#include "tests/support/testosd.h"
#include "tests/support/uirig.h"

#include "devices/imagedev/cassette.h"
#include "emu/softlist_dev.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{

using zelk::test::ui_machine;

ui_machine &machine()
{
    return zelk::bench::ui_rig();
}

std::string paragraph()
{
    static char const *const words[] = {"emulation", "of",      "the",  "board", "and",    "its",   "blitter",
                                        "draws",     "sprites", "into", "a",     "bitmap", "every", "frame"};
    std::string text;
    for (std::size_t i = 0; text.size() < 10 * 1024; ++i)
    {
        text += words[(i * 7) % std::size(words)];
        text += ' ';
    }
    return text;
}

void BM_layout_paragraph(benchmark::State &state)
{
    zelk_ui_manager &ui = machine().ui();
    render_container &container = machine().container();
    std::string const text = paragraph();
    ui::text_layout::char_style const style{rgb_t::white(), rgb_t(0), 1.0f};
    for (auto _ : state)
    {
        ui::text_layout layout = ui.create_layout(container, 0.5f);
        layout.add_text(text, style);
        benchmark::DoNotOptimize(layout.actual_width());
    }
}
BENCHMARK(BM_layout_paragraph);

void BM_font_width_paragraph(benchmark::State &state)
{
    zelk_ui_manager &ui = machine().ui();
    std::string const text = paragraph();
    float const height = ui.get_line_height();
    float const aspect = machine().machine().render().ui_aspect(&machine().container());
    for (auto _ : state)
        benchmark::DoNotOptimize(ui.get_font().utf8string_width(height, aspect, text));
}
BENCHMARK(BM_font_width_paragraph);

ZELK_BENCH_RATIO("BM_layout_paragraph", "BM_font_width_paragraph", 2.0);

void BM_fps_counter(benchmark::State &state)
{
    zelk_ui_manager &ui = machine().ui();
    render_container &container = machine().container();
    for (auto _ : state)
    {
        container.empty();
        ui.draw_fps_counter(container);
    }
    state.counters["characters"] = double(machine().machine().video().speed_text().size());
}
BENCHMARK(BM_fps_counter);

void BM_forty_characters(benchmark::State &state)
{
    zelk_ui_manager &ui = machine().ui();
    render_container &container = machine().container();
    render_font &font = ui.get_font();
    float const height = ui.get_line_height();
    float const aspect = machine().machine().render().ui_aspect(&container);
    std::string const text(40, '9');
    std::vector<float> positions;
    float x = 0.5f;
    for (char ch : text)
    {
        positions.push_back(x);
        x += font.char_width(height, aspect, char32_t(ch));
    }
    for (auto _ : state)
    {
        container.empty();
        for (std::size_t i = 0; i < positions.size(); ++i)
            container.add_char(positions[i], 0.0f, height, aspect, rgb_t::white(), font, char32_t(text[i]));
    }
}
BENCHMARK(BM_forty_characters);

ZELK_BENCH_RATIO("BM_fps_counter", "BM_forty_characters", 2.0);

// A keyboard of 256 switches and a joystick of 8 axes, on a machine of their own.
struct poll_rig
{
    zelk::test::run_scenario_scope scenario{zelk::test::run_scenario{attotime::never, {}, {}}};
    zelk::test::test_machine machine{driver_uiplain};
    zelk::test::input_test_module module;
    std::vector<input_code> codes;

    poll_rig()
    {
        // Switches only: the ids of the standard switches (the axes' ids between them are left
        // out), then free ids asked for as further switches.
        auto &keys = module.add_device(machine.machine().input(), DEVICE_CLASS_KEYBOARD, "Keys");
        int switches = 0;
        for (u32 id = ITEM_ID_A; id <= ITEM_ID_ADD_SWITCH16 && switches < 256; ++id)
            if (id < ITEM_ID_XAXIS || id >= ITEM_ID_BUTTON1)
                module.add_item(keys, "key" + std::to_string(switches++), input_item_id(id));
        while (switches < 256)
            module.add_item(keys, "key" + std::to_string(switches++), ITEM_ID_OTHER_SWITCH);
        auto &stick = module.add_device(machine.machine().input(), DEVICE_CLASS_JOYSTICK, "Stick");
        for (u32 id = ITEM_ID_XAXIS; id <= ITEM_ID_SLIDER2; ++id)
            module.add_item(stick, "axis" + std::to_string(id), input_item_id(id));
        for (input_device_class devclass : {DEVICE_CLASS_KEYBOARD, DEVICE_CLASS_JOYSTICK})
        {
            input_device &device = *machine.machine().input().device_class(devclass).device(0);
            for (u32 id = ITEM_ID_FIRST_VALID; id <= device.highest_item(); ++id)
                if (input_device_item *item = device.item(input_item_id(id)))
                    codes.push_back(item->code());
        }
    }
};

poll_rig &pollers()
{
    static poll_rig rig;
    return rig;
}

void BM_switch_poller_idle(benchmark::State &state)
{
    switch_code_poller poller(pollers().machine.machine().input());
    poller.reset();
    for (auto _ : state)
        benchmark::DoNotOptimize(poller.poll());
    state.counters["codes"] = double(pollers().codes.size());
}
BENCHMARK(BM_switch_poller_idle);

void BM_code_values(benchmark::State &state)
{
    input_manager &input = pollers().machine.machine().input();
    for (auto _ : state)
        for (input_code const &code : pollers().codes)
            benchmark::DoNotOptimize(input.code_value(code));
}
BENCHMARK(BM_code_values);

ZELK_BENCH_RATIO("BM_switch_poller_idle", "BM_code_values", 1.3);

// 1,024 elements of 8 x 8 raw pixels with 16 colours, over the bench's palette, in 32 columns.
constexpr gfx_layout tiles8x8{8, 8, 1024, 8, {RAW_LAYOUT_MARK}, {0}, {8 * 8}, 8 * 8 * 8};

struct gfx_rig
{
    std::vector<u8> source = std::vector<u8>(1024 * 64);
    device_palette_interface &palette;
    std::unique_ptr<gfx_element> gfx;
    bitmap_rgb32 bitmap{32 * 9, 32 * 9};

    gfx_rig() : palette(dynamic_cast<device_palette_interface &>(*machine().rig().root().subdevice("palette")))
    {
        for (std::size_t i = 0; i < source.size(); ++i)
            source[i] = u8((i * 5 + i / 64) & 15);
        for (u32 pen = 0; pen < palette.entries(); ++pen)
            palette.set_pen_color(pen, rgb_t(u8(pen), u8(pen * 3), u8(pen * 7)));
        gfx = std::make_unique<gfx_element>(&palette, tiles8x8, source.data(), 0, 16, 0);
    }
};

gfx_rig &gfx()
{
    static gfx_rig rig;
    return rig;
}

void BM_viewer_set_redraw(benchmark::State &state)
{
    gfx_rig &rig = gfx();
    for (auto _ : state)
        ui_gfx_draw_set(rig.bitmap, *rig.gfx, &rig.palette, 3, 0, 32, 32, 0);
}
BENCHMARK(BM_viewer_set_redraw);

void BM_opaque_elements(benchmark::State &state)
{
    gfx_rig &rig = gfx();
    for (auto _ : state)
    {
        rig.bitmap.fill(0);
        for (u32 code = 0; code < 1024; ++code)
            rig.gfx->opaque(rig.bitmap, rig.bitmap.cliprect(), code, 3, 0, 0, s32(code % 32) * 9, s32(code / 32) * 9);
    }
}
BENCHMARK(BM_opaque_elements);

ZELK_BENCH_RATIO("BM_viewer_set_redraw", "BM_opaque_elements", 1.2);

// A menu of numbered rows with sub-texts.
class bench_menu : public ui::menu
{
public:
    explicit bench_menu(int rows) : ui::menu(::machine().ui(), ::machine().container()), m_rows(rows) {}

    // The rows built again as a frame builds them: the back row, then populate.
    void rebuild()
    {
        item_append(std::string("Return to Previous Menu"), std::string(), 0, nullptr);
        populate();
    }
    using ui::menu::reset;

protected:
    void populate() override
    {
        for (int i = 0; i < m_rows; ++i)
            item_append("Row " + std::to_string(i), "Value " + std::to_string(i * 7), 0,
                        reinterpret_cast<void *>(std::uintptr_t(i + 1)));
    }
    void handle(event const *ev) override { (void)ev; }

private:
    int m_rows;
};

void BM_menu_frame_500(benchmark::State &state)
{
    bench_menu menu(500);
    render_container &container = machine().container();
    menu.do_handle();
    for (auto _ : state)
    {
        container.empty();
        menu.do_handle();
    }
    container.empty();
}
BENCHMARK(BM_menu_frame_500);

void BM_string_widths_1000(benchmark::State &state)
{
    zelk_ui_manager &ui = machine().ui();
    std::vector<std::string> texts;
    for (int i = 0; i < 500; ++i)
    {
        texts.push_back("Row " + std::to_string(i));
        texts.push_back("Value " + std::to_string(i * 7));
    }
    float const height = ui.get_line_height(1.0f);
    for (auto _ : state)
    {
        float total = 0.0f;
        for (std::string const &text : texts)
            total += ui.get_string_width(text, height);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_string_widths_1000);

ZELK_BENCH_RATIO("BM_menu_frame_500", "BM_string_widths_1000", 2.0);

void BM_item_append_10000(benchmark::State &state)
{
    for (auto _ : state)
    {
        bench_menu menu(10000);
        menu.rebuild();
        benchmark::DoNotOptimize(menu.items().data());
    }
}
BENCHMARK(BM_item_append_10000);

void BM_vector_emplace_10000(benchmark::State &state)
{
    for (auto _ : state)
    {
        bench_menu menu(0); // the same menu object made and freed
        std::vector<ui::menu_item> rows;
        for (int i = 0; i < 10000; ++i)
            rows.emplace_back("Row " + std::to_string(i), "Value " + std::to_string(i * 7), 0,
                              reinterpret_cast<void *>(std::uintptr_t(i + 1)), ui::menu_item_type::plain);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_vector_emplace_10000);

ZELK_BENCH_RATIO("BM_item_append_10000", "BM_vector_emplace_10000", 1.5);

void BM_reset_keep_ref_1000(benchmark::State &state)
{
    bench_menu menu(1000);
    menu.rebuild();
    for (auto _ : state)
    {
        menu.reset(ui::menu::reset_options::keep_ref);
        menu.rebuild();
        benchmark::DoNotOptimize(menu.items().data());
    }
}
BENCHMARK(BM_reset_keep_ref_1000);

void BM_fresh_populate_1000(benchmark::State &state)
{
    for (auto _ : state)
    {
        bench_menu menu(1000);
        menu.rebuild();
        benchmark::DoNotOptimize(menu.items().data());
    }
}
BENCHMARK(BM_fresh_populate_1000);

ZELK_BENCH_RATIO("BM_reset_keep_ref_1000", "BM_fresh_populate_1000", 1.2);

// A plug-in menu of 1,000 rows whose populate function builds fresh row tables each call.
lua_engine &plugin_engine()
{
    static emu_options options;
    static zelk::test::test_osd_interface osd;
    static lua_engine &engine = []() -> lua_engine &
    {
        lua_engine &result = zelk_machine_manager::instance(options, osd)->lua();
        result.run_string(R"(
            function cb(index, event) return false end
            function pop()
                local rows = {}
                for i = 1, 1000 do
                    rows[i] = {"Row " .. i, "Value " .. i * 7, (i % 3 == 0) and "lr" or "off"}
                end
                return rows, 1, "lralways"
            end)",
                          "=bench");
        lua_State *const L = result.state();
        lua_getglobal(L, "cb");
        lua_getglobal(L, "pop");
        result.register_menu(-2, -1, "bench");
        lua_pop(L, 2);
        return result;
    }();
    return engine;
}

class bench_plugin_menu : public ui::menu_plugin_opt
{
public:
    bench_plugin_menu() : ui::menu_plugin_opt(::machine().ui(), ::machine().container(), "bench") {}
    void rebuild()
    {
        reset(reset_options::first_item);
        populate();
    }
};

void BM_plugin_menu_populate_1000(benchmark::State &state)
{
    plugin_engine();
    bench_plugin_menu menu;
    for (auto _ : state)
    {
        menu.rebuild();
        benchmark::DoNotOptimize(menu.items().data());
    }
    if (menu.items().size() < 1000)
        state.SkipWithError("the plug-in menu lost its rows");
}
BENCHMARK(BM_plugin_menu_populate_1000);

void BM_lua_populate_call_1000(benchmark::State &state)
{
    lua_State *const L = plugin_engine().state();
    int const top = lua_gettop(L);
    for (auto _ : state)
    {
        lua_getglobal(L, "pop");
        lua::protected_result const result = lua::pcall(L, 0);
        benchmark::DoNotOptimize(result.count);
        lua_settop(L, top);
    }
}
BENCHMARK(BM_lua_populate_call_1000);

ZELK_BENCH_RATIO("BM_plugin_menu_populate_1000", "BM_lua_populate_call_1000", 2.0);

} // namespace

// A text view of 20,000 numbered lines scrolled to the middle, with its own copy of the layout
// for the reference: one frame of the view's drawing (box, arrows, separator, return row and the
// window's lines) against emitting the same window of lines into an emptied container.
class bench_text_view : public ui::menu_textbox
{
public:
    bench_text_view() : ui::menu_textbox(::machine().ui(), ::machine().container()) { set_proc_flags(PF_CUSTOMNAV); }

    std::optional<ui::text_layout> reference;
    float left = 0.0f, top = 0.0f;

    void draw_frame() { draw(0); }
    void scroll(int lines) { custom_mouse_scroll(lines); }

protected:
    void populate() override {}
    void handle(event const *ev) override { (void)ev; }
    void populate_text(std::optional<ui::text_layout> &layout, float &width, int &lines) override
    {
        std::string text;
        for (int i = 0; i < 20'000; ++i)
            text += "Line " + std::to_string(i) + " of the long text view\n";
        auto const source = [&text] { return text; };
        fill_layout(layout, width, lines, source);
        float copy_width = width;
        int copy_lines = lines;
        fill_layout(reference, copy_width, copy_lines, source);
        lines = INT_MAX;
    }
};

bench_text_view &text_view()
{
    static std::unique_ptr<bench_text_view> view = []
    {
        auto made = std::make_unique<bench_text_view>();
        made->do_handle();
        made->scroll(10'000);
        machine().container().empty();
        made->draw_frame();
        machine().container().empty();
        return made;
    }();
    return *view;
}

void BM_textbox_frame_20000(benchmark::State &state)
{
    bench_text_view &view = text_view();
    render_container &container = machine().container();
    for (auto _ : state)
    {
        container.empty();
        view.draw_frame();
    }
    container.empty();
}
BENCHMARK(BM_textbox_frame_20000);

void BM_emit_window_20000(benchmark::State &state)
{
    bench_text_view &view = text_view();
    render_container &container = machine().container();
    // The lines the view draws between its two arrows.
    std::size_t const first = std::size_t(view.first_line() + 1);
    std::size_t const lines = std::size_t(std::max(view.visible_lines() - 2, 0));
    float const line_height = view.line_height();
    for (auto _ : state)
    {
        container.empty();
        view.reference->emit(container, first, lines, 0.1f, 0.1f + line_height);
    }
    container.empty();
}
BENCHMARK(BM_emit_window_20000);

ZELK_BENCH_RATIO("BM_textbox_frame_20000", "BM_emit_window_20000", 1.3);

namespace
{

class bench_slot_menu : public ui::menu_slot_devices
{
public:
    bench_slot_menu() : ui::menu_slot_devices(::machine().ui(), ::machine().container()) {}

    void rebuild()
    {
        reset(reset_options::keep_position);
        populate();
    }
};

void BM_slot_menu_populate(benchmark::State &state)
{
    bench_slot_menu menu;
    for (auto _ : state)
    {
        menu.rebuild();
        benchmark::DoNotOptimize(menu.items().data());
    }
}
BENCHMARK(BM_slot_menu_populate);

void BM_slot_machine_config(benchmark::State &state)
{
    running_machine &m = machine().machine();
    for (auto _ : state)
    {
        machine_config config(m.system(), m.options());
        benchmark::DoNotOptimize(&config.root_device());
    }
}
BENCHMARK(BM_slot_machine_config);

} // namespace

ZELK_BENCH_RATIO("BM_slot_menu_populate", "BM_slot_machine_config", 1.2);

namespace zelk::bench
{

using zelk::test::ui_machine;

ui_machine &ui_rig()
{
    static std::unique_ptr<ui_machine> rig = []
    {
        ui_machine::settings how;
        // The slot options exist once the options name the system.
        how.options = [](emu_options &options)
        {
            options.set_system_name("uiplain");
            options.set_value("hashpath", media_bench_folder().str(), OPTION_PRIORITY_CMDLINE);
        };
        how.configure = [](machine_config &config, device_t &owner)
        {
            dynamic_cast<zelk::test::test_palette_device &>(
                config.add_device(zelk::test::TEST_PALETTE.create(config, "palette", &owner, 0), &owner))
                .set_entries(256);
            auto const token = config.begin_configuration(owner);
            zelk::test::test_slot_device::add(config, "slot", "bus");
            zelk::test::test_slot_device::add(config, "slot2", "card");
            zelk::test::test_slot_device::add(config, "empty", nullptr);
            // The media menus' cases: a tape deck and a software list of 5,000 items.
            config.device_add("cass", CASSETTE, 0);
            dynamic_cast<software_list_device &>(*config.device_add("benchlist", SOFTWARE_LIST, 0))
                .set_original("benchlist");
        };
        return std::make_unique<ui_machine>(how);
    }();
    return *rig;
}

} // namespace zelk::bench
