// The front end's user interface of one running machine.
//
// Exactly one UI handler is installed at any moment: the start-up text, a start-up message box,
// the in-game handler (which tests the UI keys), the graphics viewer or the menu stack.
// Every frame update_and_render frames the handler's drawing with the pause dimming, the
// sound-overdrive border and the cheat text before it, and the pop-up and the UI's own mouse
// arrow after it; a handler that returns HANDLER_CANCEL puts the in-game handler back on the same
// frame. The manager also owns the UI font, the options of ui.ini and their cached colours, the
// machine information, the sliders, the memory of acknowledged start-up warnings (the
// "ui_warnings" node of the system's cfg file) and a per-type store of session data that lives
// until the machine exits (the menu stack is kept there). Host time is read from the video
// manager's clock, so tests drive it. Everything runs on the emulation thread.
#ifndef ZELK_FRONTEND_ZELKUI_H
#define ZELK_FRONTEND_ZELKUI_H

#include "emu/uimain.h"

#include "frontend/ui/machinfo.h"
#include "frontend/ui/textlayout.h"
#include "frontend/ui/uiopts.h"
#include "frontend/ui/widgets.h"

#include "lib/util/bitmap.h"
#include "lib/util/delegate.h"
#include "emu/emucore.h"
#include "lib/osdcore/inputcode.h"
#include "lib/osdcore/menuitem.h"
#include "lib/osdcore/osdcore.h"
#include "lib/osdcore/sliderstate.h"
#include "lib/util/strformat.h"

#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

class atomic_output_file;
class ioport_field;
class render_container;
class render_font;
class render_texture;
class screen_device;
class zelk_ui_manager;
enum ioport_type : u32;
enum class config_level : int;
enum class config_type : int;

namespace util::xml
{
class data_node;
}

// Writes the text whole into the opened file and commits it; any failure discards it, leaving
// the target as it was.
bool write_whole(atomic_output_file &file, std::string_view text);

enum class ui_callback_type : int
{
    normal = 0,
    message = 1,
    menu = 2,
    viewer = 3
};

class zelk_ui_manager : public ui_manager
{
public:
    using handler_callback_func = delegate<u32(render_container &)>;
    using text_justify = ui::text_layout::text_justify;
    using word_wrapping = ui::text_layout::word_wrapping;

    static constexpr u32 HANDLER_CANCEL = 0xffffffff;

    enum class draw_mode : int
    {
        measure = 0,
        plain = 1,
        opaque = 2
    };

    // The clock of the warning memory: nanoseconds since the epoch. Tests replace it; null puts
    // the system clock back.
    using wall_clock_func = s64 (*)();
    static void set_wall_clock(wall_clock_func clock) noexcept;
    static s64 wall_clock_nanoseconds();

    explicit zelk_ui_manager(running_machine &machine);
    ~zelk_ui_manager() override;

    // At creation, while the machine initialises: options, colours, start-up text handler,
    // notifiers, the cfg node and the mouse arrow.
    void init();
    // Once the machine's managers exist: information record, sliders, throttle.
    void initialize(running_machine &machine);
    // The machine's exit notifier.
    void exit();

    ui_options &options() noexcept { return m_ui_options; }
    ui_options const &options() const noexcept { return m_ui_options; }
    ui_colors const &colors() const noexcept { return m_ui_colors; }
    // Reads the cached colours again after the colour options changed.
    void refresh_colors() { m_ui_colors.refresh(m_ui_options); }
    ui::machine_info &machine_info() const noexcept { return *m_machine_info; }
    bool has_machine_info() const noexcept { return bool(m_machine_info); }
    float target_font_height() const noexcept { return m_target_font_height; }
    bool single_step() const noexcept { return m_single_step; }
    void set_single_step(bool single_step) noexcept { m_single_step = single_step; }
    bool image_display_enabled() const noexcept { return m_image_display_enabled; }
    void set_image_display_enabled(bool enabled) noexcept { m_image_display_enabled = enabled; }
    bool has_warnings() const noexcept { return m_has_warnings; }

    // Handler.
    void set_handler(ui_callback_type type, handler_callback_func &&callback);
    ui_callback_type handler_type() const noexcept { return m_handler_callback_type; }
    u32 handler_result() const noexcept { return m_handler_param; }
    u32 update_and_render(render_container &container);
    bool is_menu_active() override;
    void show_menu();
    void menu_reset() override;
    void show_mouse(bool status) noexcept { m_mouse_show = status; }

    // Messages.
    void set_startup_text(char const *text, bool force) override;
    void popup_time_string(int seconds, std::string message) override;
    template <typename Format, typename... Params> void popup_time(int seconds, Format &&fmt, Params &&...args)
    {
        popup_time_string(seconds, util::string_format(std::forward<Format>(fmt), std::forward<Params>(args)...));
    }
    void draw_message_window(render_container &container, std::string_view text);

    // Counters and flags.
    bool show_fps() const noexcept { return m_showfps || m_showfps_end != 0; }
    void set_show_fps(bool show) noexcept;
    void show_fps_temp(double seconds);
    bool show_fps_counter();
    bool show_profiler() const noexcept { return m_show_profiler; }
    void set_show_profiler(bool show) noexcept { m_show_profiler = show; }
    void draw_fps_counter(render_container &container);
    void draw_profiler(render_container &container);
    void increase_frameskip();
    void decrease_frameskip();

    // Fonts and metrics.
    render_font &get_font();
    float update_target_font_height();
    float get_line_height(float scale = 1.0f);
    float get_char_width(char32_t ch);
    float get_string_width(std::string_view s);
    float get_string_width(std::string_view s, float text_size);
    ui::text_layout create_layout(render_container &container, float width = 1.0f,
                                  text_justify justify = text_justify::LEFT, word_wrapping wrap = word_wrapping::WORD);

    // Drawing.
    void draw_outlined_box(render_container &container, float x0, float y0, float x1, float y1, rgb_t backcolor);
    void draw_outlined_box(render_container &container, float x0, float y0, float x1, float y1, rgb_t fgcolor,
                           rgb_t bgcolor);
    void draw_textured_box(render_container &container, float x0, float y0, float x1, float y1, rgb_t backcolor,
                           rgb_t linecolor, render_texture *texture, u32 flags);
    void draw_text(render_container &container, std::string_view buf, float x, float y);
    void draw_text_full(render_container &container, std::string_view origs, float x, float y, float origwrapwidth,
                        text_justify justify, word_wrapping wrap, draw_mode draw, rgb_t fgcolor, rgb_t bgcolor,
                        float *totalwidth = nullptr, float *totalheight = nullptr);
    void draw_text_full(render_container &container, std::string_view origs, float x, float y, float origwrapwidth,
                        text_justify justify, word_wrapping wrap, draw_mode draw, rgb_t fgcolor, rgb_t bgcolor,
                        float *totalwidth, float *totalheight, float text_size);
    void draw_text_box(render_container &container, ui::text_layout &layout, float xpos, float ypos, rgb_t bgcolor);
    void draw_text_box(render_container &container, std::string_view text, text_justify justify, float xpos, float ypos,
                       rgb_t bgcolor);

    // Data an owner type keeps for the machine's run, made from the arguments on first use. An
    // owner type always stores one data type; asking for another is a fatal error.
    template <class Owner, class Data, typename... Params> Data &get_session_data(Params &&...args)
    {
        auto found = m_session_data.find(std::type_index(typeid(Owner)));
        if (found == m_session_data.end())
        {
            auto data = std::make_shared<Data>(std::forward<Params>(args)...);
            Data &result = *data;
            m_session_data.emplace(std::type_index(typeid(Owner)), std::any(std::move(data)));
            return result;
        }
        if (auto *const held = std::any_cast<std::shared_ptr<Data>>(&found->second))
            return **held;
        throw emu_fatalerror("UI session data for %s holds another type\n", demangled_type_name(typeid(Owner)));
    }

    bool can_paste();
    void process_natural_keyboard();

    // Settings files.
    void load_ui_options();
    void save_ui_options();
    void save_main_option();

    // The in-game handler and the operations of its keys.
    u32 handler_ingame(render_container &container);
    void image_handler_ingame();
    void request_quit();
    void start_save_state();
    void start_load_state();
    std::string get_general_input_setting(ioport_type type, int player, input_seq_type seqtype);

    // Start-up screens and the warning memory.
    void display_startup_screens(bool first_time);
    void config_load(config_type cfg_type, config_level cfg_level, util::xml::data_node const *parentnode);
    void config_save(config_type cfg_type, util::xml::data_node *parentnode);
    using feature_set = std::set<std::pair<std::string, std::string>>;
    feature_set const &unemulated_features() const noexcept { return m_unemulated_features; }
    feature_set const &imperfect_features() const noexcept { return m_imperfect_features; }
    s64 last_launch_time() const noexcept { return m_last_launch_time; }
    s64 last_warning_time() const noexcept { return m_last_warning_time; }

    // Sliders.
    std::vector<ui::menu_item> slider_init(running_machine &machine);
    static std::unique_ptr<slider_state> slider_alloc(std::string &&title, s32 minval, s32 defval, s32 maxval,
                                                      s32 incval, std::function<s32(std::string *, s32)> update);
    static std::vector<ui::menu_item> &get_slider_list() noexcept { return slider_list; }

    // Shared by every UI manager of the program run (one exists at a time).
    static std::string messagebox_text;
    static std::string messagebox_poptext;
    static std::vector<ui::menu_item> slider_list;

private:
    // Host time, through the video manager's clock.
    osd_ticks_t ticks_now() const;
    osd_ticks_t ticks_per_second() const;

    void clear_session_data();
    // Whether the menu stack, if one exists yet, holds a menu shown instead of a running machine.
    bool stack_has_special_main_menu() const;
    void force_file_manager(std::string const &message);

    // Sliders: each applies the value unless it is slider_no_change, and reports the current one.
    s32 slider_volume(std::string *str, s32 newval);
    s32 slider_mixervol(int item, std::string *str, s32 newval);
    s32 slider_adjuster(ioport_field &field, std::string *str, s32 newval);
    s32 slider_overclock(device_t &device, std::string *str, s32 newval);
    s32 slider_refresh(screen_device &screen, std::string *str, s32 newval);
    enum class screen_setting
    {
        brightness,
        contrast,
        gamma,
        xscale,
        xoffset,
        yscale,
        yoffset
    };
    s32 slider_screen_setting(screen_device &screen, screen_setting setting, std::string *str, s32 newval);
    s32 slider_flicker(std::string *str, s32 newval);
    s32 slider_beam_width_min(std::string *str, s32 newval);
    s32 slider_beam_width_max(std::string *str, s32 newval);
    s32 slider_beam_dot_size(std::string *str, s32 newval);
    s32 slider_beam_intensity_weight(std::string *str, s32 newval);

    std::unique_ptr<render_font> m_font;
    handler_callback_func m_handler_callback;
    ui_callback_type m_handler_callback_type = ui_callback_type::normal;
    u32 m_handler_param = 0;
    bool m_single_step = false;
    bool m_showfps = false;
    osd_ticks_t m_showfps_end = 0;
    bool m_show_profiler = false;
    osd_ticks_t m_popup_end = 0;
    std::unique_ptr<u8[]> m_non_char_keys_down;
    bitmap_argb32 m_mouse_bitmap;
    render_texture *m_mouse_arrow_texture = nullptr;
    bool m_mouse_show = false;
    ui_options m_ui_options;
    ui_colors m_ui_colors;
    float m_target_font_height = 0.0f;
    bool m_has_warnings = false;
    bool m_unthrottle_mute = false;
    bool m_image_display_enabled = true;
    std::unique_ptr<ui::machine_info> m_machine_info;
    feature_set m_unemulated_features;
    feature_set m_imperfect_features;
    s64 m_last_launch_time = -1;
    s64 m_last_warning_time = -1;
    std::unordered_map<std::type_index, std::any> m_session_data;
    std::vector<std::unique_ptr<slider_state>> m_sliders;

    static inline osd_ticks_t s_last_startup_update = 0;
    // What was left of the pop-up when the last interface ended for a hard reset.
    static inline double s_popup_carried_seconds = 0.0;
    static inline wall_clock_func s_wall_clock = nullptr;
};

#endif
