/*
 * Draws the interface laid over a running machine and looks after the messages, text metrics and
 * settings files behind it. init() has to run before the first update_and_render(), because it
 * installs the first handler, and initialize() then adds what depends on the machine's managers.
 * After that, update_and_render() builds the overlay frame by frame around the installed handler,
 * with pop-ups and the temporary speed display expiring by comparing stored end ticks with the
 * video clock. Text drawing comes down to a text_layout, usually sized by get_line_height().
 * exit() releases the render resources and the session data, and hands an unexpired pop-up to the
 * next instance through a static.
 */
#include "zelkui.h"

#include "cheat.h"
#include "frontend/ui/filemngr.h"
#include "frontend/ui/menu.h"
#include "frontend/ui/mousebitmap.h"
#include "frontend/ui/systemlist.h"
#include "zelkmgr.h"

#include "emu/config.h"
#include "emu/emuinfo.h"
#include "emu/emuopts.h"
#include "emu/fileio.h"
#include "emu/input.h"
#include "emu/ioport.h"
#include "emu/machine.h"
#include "emu/natkeyboard.h"
#include "emu/render/render.h"
#include "emu/render/rendfont.h"
#include "emu/sound.h"
#include "emu/uiinput.h"
#include "emu/video.h"

#include "lib/util/language.h"
#include "lib/osdcore/osdlib.h"
#include "lib/osdcore/osdoutput.h"
#include "osd/sdl/winopts.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <system_error>

using util::lang_translate;

// These statics outlive a single manager, so text set under one machine stays until something
// overwrites it.
std::string zelk_ui_manager::messagebox_text;
std::string zelk_ui_manager::messagebox_poptext;
std::vector<ui::menu_item> zelk_ui_manager::slider_list;

namespace
{

// Posted once per press to the natural keyboard, as 0x100002 plus the item id.
constexpr input_item_id NON_CHAR_KEYS[] = {
    ITEM_ID_ESC,   ITEM_ID_F1,    ITEM_ID_F2,    ITEM_ID_F3,      ITEM_ID_F4,       ITEM_ID_F5,        ITEM_ID_F6,
    ITEM_ID_F7,    ITEM_ID_F8,    ITEM_ID_F9,    ITEM_ID_F10,     ITEM_ID_F11,      ITEM_ID_F12,       ITEM_ID_NUMLOCK,
    ITEM_ID_0_PAD, ITEM_ID_1_PAD, ITEM_ID_2_PAD, ITEM_ID_3_PAD,   ITEM_ID_4_PAD,    ITEM_ID_5_PAD,     ITEM_ID_6_PAD,
    ITEM_ID_7_PAD, ITEM_ID_8_PAD, ITEM_ID_9_PAD, ITEM_ID_DEL_PAD, ITEM_ID_PLUS_PAD, ITEM_ID_MINUS_PAD, ITEM_ID_INSERT,
    ITEM_ID_DEL,   ITEM_ID_HOME,  ITEM_ID_END,   ITEM_ID_PGUP,    ITEM_ID_PGDN,     ITEM_ID_UP,        ITEM_ID_DOWN,
    ITEM_ID_LEFT,  ITEM_ID_RIGHT, ITEM_ID_PAUSE, ITEM_ID_CANCEL};
// The list length also sizes the pressed-key bit array made in init(), and a key's position in the
// list is its bit number there.
static_assert(std::size(NON_CHAR_KEYS) == 39);

constexpr float UI_LINE_WIDTH = 0.002f;
constexpr u32 ALPHA_BLEND = PRIMFLAG_BLENDMODE(BLENDMODE_ALPHA);

// Ticks after now, saturated; a span that is not positive and finite gives none.
osd_ticks_t ticks_after(osd_ticks_t now, double seconds, osd_ticks_t per_second) noexcept
{
    // The negated comparison also catches NaN, which a plain test for seconds <= 0 would let
    // through to the integer cast.
    if (!(seconds > 0.0) || !std::isfinite(seconds))
        return now;
    double const span = seconds * double(per_second);
    // The limit is tested in floating point before the cast, because converting a double too large
    // for the tick type is undefined. With 1,000,000 ticks per second, 2.5 seconds adds 2,500,000
    // ticks; a span that would pass the maximum gives the maximum itself.
    double const room = double(std::numeric_limits<osd_ticks_t>::max() - now);
    return (span >= room) ? std::numeric_limits<osd_ticks_t>::max() : now + osd_ticks_t(span);
}

// Writes the text whole and commits it; on failure the file is discarded.
std::error_condition write_and_commit(atomic_output_file &file, std::string_view text)
{
    std::size_t actual = 0;
    std::error_condition err = file.file().write(text.data(), text.size(), actual);
    // A write may report no error and still store fewer bytes than asked. That counts as an I/O
    // error, so a truncated text is never committed.
    if (!err && actual != text.size())
        err = std::errc::io_error;
    if (err)
    {
        file.discard();
        return err;
    }
    return file.commit();
}

// Opens the file and writes the text whole; what went wrong, if anything.
std::error_condition save_whole(atomic_output_file &file, std::string_view name, std::string_view text)
{
    // When opening fails the error goes straight back, with no text written and nothing to commit.
    if (std::error_condition const err = file.open(name))
        return err;
    return write_and_commit(file, text);
}

} // namespace

bool write_whole(atomic_output_file &file, std::string_view text)
{
    // An error_condition converts to true when it holds an error, so the negation makes true mean
    // that the text was committed.
    return !write_and_commit(file, text);
}

void zelk_ui_manager::set_wall_clock(wall_clock_func clock) noexcept
{
    s_wall_clock = clock;
}

s64 zelk_ui_manager::wall_clock_nanoseconds()
{
    // The replacement is consulted on each call, so set_wall_clock() takes effect at once, even
    // between two readings.
    if (s_wall_clock)
        return s_wall_clock();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

zelk_ui_manager::zelk_ui_manager(running_machine &machine)
    : ui_manager(machine), m_mouse_bitmap(ui::MOUSE_BITMAP_SIZE, ui::MOUSE_BITMAP_SIZE)
{
}

zelk_ui_manager::~zelk_ui_manager()
{
    // The rows point into the records destroyed here.
    slider_list.clear();
    m_sliders.clear();
    // exit() has normally emptied the store already, in which case this finds nothing to do. It
    // covers a manager destroyed without its exit notifier having run.
    clear_session_data();
}

osd_ticks_t zelk_ui_manager::ticks_now() const
{
    return machine().video().clock().ticks();
}

osd_ticks_t zelk_ui_manager::ticks_per_second() const
{
    return machine().video().clock().ticks_per_second();
}

void zelk_ui_manager::init()
{
    // The options come first because the system list, the colours and the font height below are
    // all worked out from them.
    load_ui_options();
    ui::system_list::instance().cache_data(options());
    m_ui_colors.refresh(options());
    update_target_font_height();

    // The lambda reads messagebox_text afresh on each frame, so set_startup_text() only has to
    // change the string. Returning 0 rather than HANDLER_CANCEL keeps this handler installed until
    // set_handler() replaces it.
    set_handler(ui_callback_type::normal, handler_callback_func(
                                              [this](render_container &container) -> u32
                                              {
                                                  draw_text_box(container, messagebox_text, text_justify::LEFT, 0.5f,
                                                                0.5f, colors().background_color());
                                                  return 0;
                                              }));

    // One bit per key, rounded up to whole bytes: (39 + 7) / 8 gives 5. make_unique zeroes the
    // array, so every key starts as released. process_natural_keyboard() uses it without a null
    // check and so relies on init().
    m_non_char_keys_down = std::make_unique<u8[]>((std::size(NON_CHAR_KEYS) + 7) / 8);
    // Clickable artwork needs a pointer during play, so for such systems the arrow is shown even
    // with no menu open.
    m_mouse_show = (machine().system().flags & machine_flags::CLICKABLE_ARTWORK) != 0;

    machine().add_notifier(MACHINE_NOTIFY_EXIT, machine_notify_delegate(&zelk_ui_manager::exit, this));
    machine().configuration().config_register(
        "ui_warnings", configuration_manager::load_delegate(&zelk_ui_manager::config_load, this),
        configuration_manager::save_delegate(&zelk_ui_manager::config_save, this));

    // Copied row by row through pix(y), so the code does not depend on the bitmap's rows lying
    // back to back in memory.
    for (int y = 0; y < ui::MOUSE_BITMAP_SIZE; ++y)
        std::copy_n(&ui::mouse_bitmap[y * ui::MOUSE_BITMAP_SIZE], ui::MOUSE_BITMAP_SIZE, m_mouse_bitmap.pix(y));
    m_mouse_arrow_texture = machine().render().texture_alloc();
    m_mouse_arrow_texture->set_bitmap(m_mouse_bitmap, m_mouse_bitmap.cliprect(), TEXFORMAT_ARGB32);

    // Whatever the previous machine left of its pop-up is turned into an end tick on this
    // machine's clock, and the carried span is cleared so that it is used once. With nothing
    // carried, the end is simply now and no pop-up shows.
    m_popup_end = ticks_after(ticks_now(), s_popup_carried_seconds, ticks_per_second());
    s_popup_carried_seconds = 0.0;
}

void zelk_ui_manager::initialize(running_machine &machine)
{
    // machine_info() dereferences this pointer, so it may be called only from here on;
    // has_machine_info() tells whether that point has been reached. The DIP switch test below
    // needs the record as well.
    m_machine_info = std::make_unique<ui::machine_info>(options(), machine);
    slider_list = slider_init(machine);

    // If the machine reports DIP switches but no test switch, the service input's standard
    // sequence becomes the default of the DIP switches carrying the service mode name, so the
    // usual service key works them. Fields without a specific name are passed over before strcmp,
    // which must not be given null.
    if (!m_machine_info->has_test_switch() && m_machine_info->has_dips())
    {
        // The built-in setting string "Service Mode".
        char const *const service_mode = ioport_configurer::string_from_token(reinterpret_cast<char const *>(53));
        osd::input_seq const &service = machine.ioport().type_seq(IPT_SERVICE, 0, SEQ_TYPE_STANDARD);
        for (auto const &port : machine.ioport().ports())
            for (ioport_field *field = port.second->first_field(); field; field = field->next())
                if (field->type() == IPT_DIPSWITCH && field->specific_name() &&
                    !std::strcmp(field->specific_name(), service_mode))
                    field->set_defseq(service);
    }

    machine.video().set_throttled(machine.options().int_value(emu_options::OPTION_THROTTLE) != 0);
    m_unthrottle_mute = options().int_value("unthrottle_mute") != 0;
    // Starting unthrottled with unthrottle_mute on silences the sound at once. The mute is filed
    // under the UI's own reason, which keeps it apart from mutes requested for other reasons.
    if (!machine.options().int_value(emu_options::OPTION_THROTTLE) && m_unthrottle_mute)
        machine.sound().mute(true, sound_manager::MUTE_REASON_UI);
}

void zelk_ui_manager::exit()
{
    // The pointer is nulled after the texture is freed, and update_and_render() tests it, so a
    // frame drawn during shutdown leaves the arrow out instead of using a freed texture.
    machine().render().texture_free(m_mouse_arrow_texture);
    m_mouse_arrow_texture = nullptr;
    m_font.reset();
    // The menus may still raise a pop-up as they go (a failed save).
    clear_session_data();

    // A hard reset makes the next machine's interface: it shows what is left of the pop-up.
    s_popup_carried_seconds = 0.0;
    // The clock is read after the menus have gone, so a pop-up they raised on the way out is
    // counted. The rest is stored in seconds rather than ticks, since the next machine has its own
    // clock: 1,500,000 ticks left at 1,000,000 per second carries 1.5 seconds. Without a pending
    // hard reset nothing is carried.
    osd_ticks_t const now = ticks_now();
    if (machine().hard_reset_pending() && m_popup_end > now)
        s_popup_carried_seconds = double(m_popup_end - now) / double(ticks_per_second());
}

void zelk_ui_manager::clear_session_data()
{
    // The menus go first, while the rest of the session data they may read still exists.
    auto const menus = m_session_data.find(std::type_index(typeid(ui::menu)));
    if (menus != m_session_data.end())
    {
        // The menu state is moved out and its entry erased before it is destroyed. Menu
        // destructors that look into the store therefore find a consistent map, without an entry
        // that is half gone, and anything they add is removed by the final clear().
        std::any held = std::move(menus->second);
        m_session_data.erase(menus);
        held.reset();
    }
    m_session_data.clear();
}

// Callback and type are replaced together because is_menu_active() judges by the type alone; a
// mismatched pair would show or hide the mouse arrow wrongly.
void zelk_ui_manager::set_handler(ui_callback_type type, handler_callback_func &&callback)
{
    m_handler_callback = std::move(callback);
    m_handler_callback_type = type;
}

u32 zelk_ui_manager::update_and_render(render_container &container)
{
    // The container is rebuilt from nothing on each call. Later additions lie over earlier ones,
    // so the order of the blocks below is the stacking order.
    container.empty();

    machine_phase const phase = machine().phase();
    if (phase >= machine_phase::RESET && (m_single_step || phase != machine_phase::RUNNING || machine().paused()))
    {
        // The dimming is black with an opacity of one minus the brightness: 0.65 gives 0.35 * 255,
        // cut to 89. A brightness well above 1 makes alpha negative and draws no quad.
        int const alpha = int((1.0f - machine().options().float_value(emu_options::OPTION_PAUSE_BRIGHTNESS)) * 255.0f);
        // Alpha above 255, from a negative brightness, is treated as solid black, since shifting
        // it by 24 would push its top bits out of the colour word: 256 would come out as fully
        // transparent. Special main menus also get solid black, as there is no running machine to
        // show behind them.
        if (stack_has_special_main_menu() || alpha > 255)
            container.add_quad(0.0f, 0.0f, 1.0f, 1.0f, rgb_t(0xff000000), nullptr, ALPHA_BLEND);
        else if (alpha >= 0)
            container.add_quad(0.0f, 0.0f, 1.0f, 1.0f, rgb_t(u32(alpha) << 24), nullptr, ALPHA_BLEND);
    }

    if (machine().options().int_value(emu_options::OPTION_SPEAKER_REPORT) != 0 && phase == machine_phase::RUNNING)
    {
        float const scale = machine().sound().compressor_scale();
        if (scale < 1.0f)
        {
            // The border grows as the compressor turns the sound down further. A scale of 0.9
            // gives 0.04 + 0.05 = 0.09 of the container; from 0.625 downwards the width stays at
            // 0.2, which the growing part reaches without a jump.
            float width = (1.0f - scale) * 0.4f;
            width = (width < 0.15f) ? (width + 0.05f) : 0.2f;
            rgb_t const red(0xc0, 0xff, 0x00, 0x00);
            container.add_quad(0.0f, 0.0f, 1.0f, width, red, nullptr, ALPHA_BLEND);
            container.add_quad(0.0f, 1.0f - width, 1.0f, 1.0f, red, nullptr, ALPHA_BLEND);
            // The side strips start and end where the top and bottom ones do, so the translucent
            // corners are not blended twice and do not look darker.
            container.add_quad(0.0f, width, width, 1.0f - width, red, nullptr, ALPHA_BLEND);
            container.add_quad(1.0f - width, width, 1.0f, 1.0f - width, red, nullptr, ALPHA_BLEND);
        }
    }

    if (phase >= machine_phase::RESET)
    {
        // The cast gives null for a manager of another class, and the cheat engine may be absent
        // too; either case leaves the cheat text out.
        zelk_machine_manager *const manager = dynamic_cast<zelk_machine_manager *>(machine().manager());
        if (manager && manager->cheat())
            manager->cheat()->render_text(*this, container);
    }

    // The result is kept in a member, where handler_result() can read it, and is acted on only at
    // the end, after the pop-up and the arrow have been added.
    m_handler_param = m_handler_callback(container);

    // An end tick of 0 stands for no pop-up. Expiry resets only the tick; the text stays in
    // messagebox_poptext until the next message replaces it.
    if (ticks_now() < m_popup_end)
        draw_text_box(container, messagebox_poptext, text_justify::CENTER, 0.5f, 0.9f, colors().background_color());
    else
        m_popup_end = 0;

    if (m_mouse_arrow_texture && (m_mouse_show || (is_menu_active() && machine().options().int_value("ui_mouse") != 0)))
    {
        s32 mouse_x = -1;
        s32 mouse_y = -1;
        if (render_target *const target = machine().ui_input().find_mouse(&mouse_x, &mouse_y, nullptr))
        {
            float x = -1.0f;
            float y = -1.0f;
            // The arrow is drawn only when the mouse position maps into this container; otherwise
            // nothing is added.
            if (target->map_point_container(mouse_x, mouse_y, container, x, y))
            {
                // The arrow is 0.6 of a text line high, and its width is corrected by the aspect
                // so that it keeps its shape on targets that are not square.
                float const size = float(0.6 * double(get_line_height(1.0f)));
                float const aspect = machine().render().ui_aspect(&container);
                container.add_quad(x, y, x + size * aspect, y + size, colors().text_color(), m_mouse_arrow_texture,
                                   PRIMFLAG_ANTIALIAS | ALPHA_BLEND);
            }
        }
    }

    // The in-game handler is installed here but first called on the next frame. This runs after
    // the handler, so one that installs its own successor must not also return HANDLER_CANCEL, or
    // the successor would be replaced at once.
    if (m_handler_param == HANDLER_CANCEL)
        set_handler(ui_callback_type::normal, handler_callback_func(&zelk_ui_manager::handler_ingame, this));

    return 0;
}

bool zelk_ui_manager::is_menu_active()
{
    // Start-up text and message boxes do not count as menus, so the ui_mouse option does not bring
    // up the arrow over them.
    return m_handler_callback_type == ui_callback_type::menu || m_handler_callback_type == ui_callback_type::viewer;
}

bool zelk_ui_manager::stack_has_special_main_menu() const
{
    // The store is searched directly because get_session_data() would create the menu state when
    // it is missing, and a mere question asked on a dimmed frame should not do that.
    auto const found = m_session_data.find(std::type_index(typeid(ui::menu)));
    if (found == m_session_data.end())
        return false;
    // The pointer form of any_cast returns null on a type mismatch instead of throwing. The type
    // named here must match the shared_ptr that get_session_data() stores for ui::menu, or the
    // answer would silently be false.
    auto const *const held = std::any_cast<std::shared_ptr<ui::menu::global_state_wrapper>>(&found->second);
    return held && (*held)->stack_has_special_main_menu();
}

void zelk_ui_manager::show_menu()
{
    set_handler(ui_callback_type::menu, ui::menu::get_ui_handler(*this));
}

void zelk_ui_manager::menu_reset()
{
    // Without a menu state there is nothing to reset, and asking for the global state is avoided
    // in that case.
    if (m_session_data.count(std::type_index(typeid(ui::menu))))
        ui::menu::get_global_state(*this).stack_reset();
}

void zelk_ui_manager::force_file_manager(std::string const &message)
{
    ui::menu_file_manager::force_file_manager(*this, machine().render().ui_container(), message.c_str());
}

void zelk_ui_manager::set_startup_text(char const *text, bool force)
{
    osd_ticks_t const now = ticks_now();
    messagebox_text = text ? text : "";
    // Redrawing for every progress message would slow the start-up, so frames are at least a
    // quarter of a second apart unless forced: 250,000 ticks at 1,000,000 per second. A skipped
    // message is still stored and appears with the next frame drawn, if no newer text has replaced
    // it.
    if (!force && now - s_last_startup_update <= ticks_per_second() / 4)
        return;
    s_last_startup_update = now;
    machine().video().frame_update(false);
}

void zelk_ui_manager::popup_time_string(int seconds, std::string message)
{
    messagebox_poptext = std::move(message);
    // There is one pop-up at a time: a new message replaces both the text and the end time of the
    // old one. Zero or negative seconds end it at the current tick, so it is not shown.
    m_popup_end = ticks_after(ticks_now(), double(std::max(seconds, 0)), ticks_per_second());
}

void zelk_ui_manager::draw_message_window(render_container &container, std::string_view text)
{
    draw_text_box(container, text, text_justify::LEFT, 0.5f, 0.5f, colors().background_color());
}

void zelk_ui_manager::set_show_fps(bool show) noexcept
{
    // Switching the display off also cancels a temporary showing; otherwise the counter would stay
    // up until that ran out.
    m_showfps = show;
    if (!show)
        m_showfps_end = 0;
}

void zelk_ui_manager::show_fps_temp(double seconds)
{
    // A permanent display needs no timer. While only a temporary one is running, a new call sets a
    // new end, which may be earlier than the old one.
    if (m_showfps || !(seconds > 0.0) || !std::isfinite(seconds))
        return;
    m_showfps_end = ticks_after(ticks_now(), seconds, ticks_per_second());
}

bool zelk_ui_manager::show_fps_counter()
{
    if (m_showfps)
        return true;
    if (ticks_now() < m_showfps_end)
        return true;
    // The end is zeroed once it has passed because show_fps() only tests it for being nonzero. It
    // would otherwise go on reporting a display that has expired.
    m_showfps_end = 0;
    return false;
}

void zelk_ui_manager::draw_fps_counter(render_container &container)
{
    ui::text_layout layout = create_layout(container, 1.0f, text_justify::RIGHT, word_wrapping::WORD);
    layout.add_text(machine().video().speed_text(), ui::text_layout::char_style{rgb_t::white(), rgb_t::black(), 1.0f});
    layout.emit(container, 0.0f, 0.0f);
}

void zelk_ui_manager::draw_profiler(render_container &container)
{
    // No profiler text exists in this system.
    ui::text_layout layout = create_layout(container, 1.0f, text_justify::LEFT, word_wrapping::WORD);
    layout.add_text(std::string_view(), ui::text_layout::char_style{rgb_t::white(), rgb_t::black(), 1.0f});
    layout.emit(container, 0.0f, 0.0f);
}

void zelk_ui_manager::increase_frameskip()
{
    int const current = machine().video().frameskip();
    // The setting moves round a ring: a negative value goes to 0, then up one by one to
    // MAX_FRAMESKIP, then back to -1. The speed display is shown for two seconds so the change can
    // be seen.
    int const next = (current < 0) ? 0 : (current < video_manager::MAX_FRAMESKIP) ? (current + 1) : -1;
    machine().video().set_frameskip(next);
    show_fps_temp(2.0);
}

void zelk_ui_manager::decrease_frameskip()
{
    int const current = machine().video().frameskip();
    // This is the same ring walked backwards: -1 goes to MAX_FRAMESKIP, and 0 goes to -1.
    int const next = (current < 0) ? video_manager::MAX_FRAMESKIP : (current - 1);
    machine().video().set_frameskip(next);
    show_fps_temp(2.0);
}

render_font &zelk_ui_manager::get_font()
{
    // The font is allocated on first use and then kept, so a changed font option does not reach a
    // font already loaded. exit() releases it.
    if (!m_font)
        m_font = machine().render().font_alloc(machine().options().value(emu_options::OPTION_UIFONT));
    return *m_font;
}

float zelk_ui_manager::update_target_font_height()
{
    int const rows = options().int_value(ui_options::OPTION_FONT_ROWS);
    // The height is a fraction of the screen: 25 rows give 0.04. The floor of one row prevents a
    // division by zero. The result is cached, so this must be called again after the row option
    // changes.
    m_target_font_height = 1.0f / float(std::max(rows, 1));
    return m_target_font_height;
}

// Works out how far the font must be magnified to reach the wanted height, then adjusts that
// factor so the glyphs suit the target's pixel grid. The result is a fraction of the target height
// and can differ from target_font_height().
float zelk_ui_manager::get_line_height(float scale)
{
    int const raw_font_pixel_height = get_font().pixel_height();
    render_target *const target = machine().render().ui_target();
    s32 const target_pixel_height = target ? target->height() : 0;
    // Nothing to snap to: the nominal height.
    if (raw_font_pixel_height <= 0 || target_pixel_height <= 0)
        return m_target_font_height * scale;

    float const one_to_one_line_height = float(raw_font_pixel_height) / float(target_pixel_height);
    float scale_factor = m_target_font_height * scale / one_to_one_line_height;
    // Fonts of 24 pixels or more scale well, so the line height is only cut to whole pixels. With
    // 25 rows on a 1080-pixel target, the wanted 43.2 pixels become 43.
    if (raw_font_pixel_height >= 24)
    {
        float const height = scale_factor * one_to_one_line_height * float(target_pixel_height);
        scale_factor = float(int(height)) / (one_to_one_line_height * float(target_pixel_height));
    }
    else if (scale_factor <= 1.0f)
    {
        // Shrinking a small font makes it hard to read, so it stays at native size when a line
        // takes under a fifteenth of the target or the font is under 12 pixels. A 16-pixel font on
        // 300 lines wants 12 pixels but keeps 16; on 200 lines it takes 0.08 of the height and is
        // halved to 8.
        if (one_to_one_line_height < 1.0f / 15.0f || raw_font_pixel_height < 12)
            scale_factor = 1.0f;
    }
    else
    {
        // Small fonts are enlarged only by whole factors, which keeps their pixels even. A
        // 16-pixel font on 1080 lines with 25 rows wants a factor of 2.7 and gets 2, giving
        // 32-pixel lines.
        scale_factor = std::floor(scale_factor);
    }
    return scale_factor * one_to_one_line_height;
}

float zelk_ui_manager::get_char_width(char32_t ch)
{
    return get_font().char_width(get_line_height(1.0f), machine().render().ui_aspect(), ch);
}

float zelk_ui_manager::get_string_width(std::string_view s)
{
    return get_font().utf8string_width(get_line_height(1.0f), machine().render().ui_aspect(), s);
}

float zelk_ui_manager::get_string_width(std::string_view s, float text_size)
{
    // Here text_size is the line height itself and is used as given, without the snapping of
    // get_line_height(). It should match the size passed when the text is drawn, or the measured
    // width will not fit.
    return get_font().utf8string_width(text_size, machine().render().ui_aspect(), s);
}

ui::text_layout zelk_ui_manager::create_layout(render_container &container, float width, text_justify justify,
                                               word_wrapping wrap)
{
    float const height = get_line_height(1.0f);
    // The horizontal scale is the line height times the container's aspect, so glyphs keep their
    // proportions whatever the shape of the target.
    return ui::text_layout(get_font(), machine().render().ui_aspect(&container) * height, height, width, justify, wrap);
}

void zelk_ui_manager::draw_outlined_box(render_container &container, float x0, float y0, float x1, float y1,
                                        rgb_t backcolor)
{
    draw_outlined_box(container, x0, y0, x1, y1, colors().border_color(), backcolor);
}

void zelk_ui_manager::draw_outlined_box(render_container &container, float x0, float y0, float x1, float y1,
                                        rgb_t fgcolor, rgb_t bgcolor)
{
    // The fill goes in before the four edges, so a translucent or solid background does not cover
    // the border.
    container.add_quad(x0, y0, x1, y1, bgcolor, nullptr, ALPHA_BLEND);
    container.add_line(x0, y0, x1, y0, UI_LINE_WIDTH, fgcolor, ALPHA_BLEND);
    container.add_line(x1, y0, x1, y1, UI_LINE_WIDTH, fgcolor, ALPHA_BLEND);
    container.add_line(x1, y1, x0, y1, UI_LINE_WIDTH, fgcolor, ALPHA_BLEND);
    container.add_line(x0, y1, x0, y0, UI_LINE_WIDTH, fgcolor, ALPHA_BLEND);
}

void zelk_ui_manager::draw_textured_box(render_container &container, float x0, float y0, float x1, float y1,
                                        rgb_t backcolor, rgb_t linecolor, render_texture *texture, u32 flags)
{
    // The caller's flags apply to the textured quad alone; the border lines are alpha blended
    // whatever the flags say.
    container.add_quad(x0, y0, x1, y1, backcolor, texture, flags);
    container.add_line(x0, y0, x1, y0, UI_LINE_WIDTH, linecolor, ALPHA_BLEND);
    container.add_line(x1, y0, x1, y1, UI_LINE_WIDTH, linecolor, ALPHA_BLEND);
    container.add_line(x1, y1, x0, y1, UI_LINE_WIDTH, linecolor, ALPHA_BLEND);
    container.add_line(x0, y1, x0, y0, UI_LINE_WIDTH, linecolor, ALPHA_BLEND);
}

void zelk_ui_manager::draw_text(render_container &container, std::string_view buf, float x, float y)
{
    // The wrap width is what remains to the right of x, so text starting at 0.3 wraps within 0.7
    // and stays inside the container.
    draw_text_full(container, buf, x, y, 1.0f - x, text_justify::LEFT, word_wrapping::WORD, draw_mode::plain,
                   colors().text_color(), colors().text_bg_color());
}

namespace
{

// The text in the layout, drawn unless measuring, and the layout's size reported.
void fill_text(render_container &container, ui::text_layout &layout, std::string_view text, float x, float y,
               ui::text_layout::text_justify justify, zelk_ui_manager::draw_mode draw, rgb_t fgcolor, rgb_t bgcolor,
               float *totalwidth, float *totalheight)
{
    // Only the opaque mode uses the caller's background; the other modes pass a colour of zero,
    // whose alpha makes it invisible.
    rgb_t const background = (draw == zelk_ui_manager::draw_mode::opaque) ? bgcolor : rgb_t(0);
    layout.add_text(text, justify, ui::text_layout::char_style{fgcolor, background, 1.0f});
    // Measuring goes through the same layout as drawing and merely skips the output, so the sizes
    // reported match what a later draw with the same arguments takes up.
    if (draw != zelk_ui_manager::draw_mode::measure)
        layout.emit(container, x, y);
    if (totalwidth)
        *totalwidth = layout.actual_width();
    if (totalheight)
        *totalheight = layout.actual_height();
}

} // namespace

void zelk_ui_manager::draw_text_full(render_container &container, std::string_view origs, float x, float y,
                                     float origwrapwidth, text_justify justify, word_wrapping wrap, draw_mode draw,
                                     rgb_t fgcolor, rgb_t bgcolor, float *totalwidth, float *totalheight)
{
    ui::text_layout layout = create_layout(container, origwrapwidth, justify, wrap);
    fill_text(container, layout, origs, x, y, justify, draw, fgcolor, bgcolor, totalwidth, totalheight);
}

void zelk_ui_manager::draw_text_full(render_container &container, std::string_view origs, float x, float y,
                                     float origwrapwidth, text_justify justify, word_wrapping wrap, draw_mode draw,
                                     rgb_t fgcolor, rgb_t bgcolor, float *totalwidth, float *totalheight,
                                     float text_size)
{
    // Unlike the overload above, this builds the layout from the caller's own line height,
    // bypassing create_layout() and its pixel snapping.
    ui::text_layout layout(get_font(), machine().render().ui_aspect(&container) * text_size, text_size, origwrapwidth,
                           justify, wrap);
    fill_text(container, layout, origs, x, y, justify, draw, fgcolor, bgcolor, totalwidth, totalheight);
}

void zelk_ui_manager::draw_text_box(render_container &container, ui::text_layout &layout, float xpos, float ypos,
                                    rgb_t bgcolor)
{
    float const hborder = 0.25f * m_target_font_height * machine().render().ui_aspect(&container);
    float const vborder = 0.25f * m_target_font_height;

    float const left = layout.actual_left();
    float const width = layout.actual_width();
    float const height = layout.actual_height();

    float x = xpos - width * 0.5f;
    // The box is centred on the given point and then pushed back inside the container. With a
    // border of 0.01, a text 0.4 wide centred at 0.9 would start at 0.7; it is moved to 0.59, so
    // the outer edge lands exactly on 1.0.
    x = (x < hborder) ? hborder : std::min(x, 1.0f - width - hborder);
    float y = ypos - height * 0.5f;
    y = (y < vborder) ? vborder : std::min(y, 1.0f - height - vborder);

    draw_outlined_box(container, x - hborder, y - vborder, x + width + hborder, y + height + vborder,
                      colors().border_color(), bgcolor);
    // Justified text may begin some way into its layout, so that offset is taken off again. Text
    // 0.4 wide centred in a layout 1.0 wide begins at 0.3, and the layout is therefore placed 0.3
    // to the left of x.
    layout.emit(container, x - left, y);
}

void zelk_ui_manager::draw_text_box(render_container &container, std::string_view text, text_justify justify,
                                    float xpos, float ypos, rgb_t bgcolor)
{
    float const hborder = 0.25f * m_target_font_height * machine().render().ui_aspect(&container);
    // Leaving room for both side borders caps the text width, so the clamping in the other
    // overload can keep the whole box within the container horizontally.
    ui::text_layout layout = create_layout(container, 1.0f - 2.0f * hborder, justify, word_wrapping::WORD);
    layout.add_text(text, justify, ui::text_layout::char_style{rgb_t::white(), rgb_t(0), 1.0f});
    draw_text_box(container, layout, xpos, ypos, bgcolor);
}

bool zelk_ui_manager::can_paste()
{
    return !osd_get_clipboard_text().empty();
}

void zelk_ui_manager::process_natural_keyboard()
{
    ui_event event;
    // The loop empties the whole UI event queue; events other than typed characters are dropped
    // here and reach no later reader.
    while (machine().ui_input().pop_event(&event))
        if (event.event_type == ui_event::type::IME_CHAR)
            machine().natkeyboard().post_char(event.ch, false);

    input_manager &input = machine().input();
    for (std::size_t i = 0; i < std::size(NON_CHAR_KEYS); ++i)
    {
        input_code const code = input.code_from_itemid(NON_CHAR_KEYS[i]);
        bool const pressed = input.code_value(code) != 0;
        // Key i lives in byte i / 8 at bit i % 8, so key 10 is bit 2 of byte 1. The stored bit is
        // compared with the present state to find the moment of pressing, and a held key is not
        // posted again until it has been released.
        u8 &byte = m_non_char_keys_down[i / 8];
        u8 const bit = u8(1u << (i % 8));
        if (pressed && !(byte & bit))
        {
            byte |= bit;
            // Only the low twelve bits of the code, its item id, are added to the base, so the
            // device parts of the code do not alter the posted character.
            machine().natkeyboard().post_char(char32_t(UCHAR_ZELKKEY_BEGIN) + char32_t(code.word() & 0xfff), false);
        }
        else if (!pressed && (byte & bit))
        {
            byte &= u8(~bit);
        }
    }
}

void zelk_ui_manager::load_ui_options()
{
    emu_file file(machine().options().value(emu_options::OPTION_INIPATH), OPEN_FLAG_READ | OPEN_FLAG_REGULAR_ONLY);
    std::ostringstream skipped;
    bool const found = zelk_options::open_ini_file(file, "ui.ini", &skipped);
    // The notes gathered while looking for the file are printed before the result is checked, so
    // they appear even when no usable file turns up.
    if (!skipped.str().empty())
        osd_printf_error("%s", skipped.str());
    // Having no ui.ini is not an error; the options keep the values they already have.
    if (!found)
        return;
    try
    {
        options().parse_ini_file(file, OPTION_PRIORITY_MAIN_INI, true, true);
    }
    catch (options_exception const &)
    {
        osd_printf_error("**Error loading ui.ini**\n");
    }
}

void zelk_ui_manager::save_ui_options()
{
    atomic_output_file file(machine().options().value(emu_options::OPTION_INIPATH));
    // Failure is reported both in the log and on screen, while success stays silent here, unlike
    // in save_main_option().
    if (std::error_condition const err = save_whole(file, "ui.ini", options().output_ini()))
    {
        osd_printf_error("**Error saving ui.ini** (%s)\n", err.message());
        machine().popup_message(lang_translate("**Error saving ui.ini**"));
    }
}

void zelk_ui_manager::save_main_option()
{
    // The file is written from a separate option set, so merging in the old file's contents does
    // not disturb the options of the running machine.
    emu_options options(emu_options::SUPPORT_GENERAL);
    osd_setup_osd_specific_emu_options(options);
    options.copy_from(machine().options());

    std::string const name = std::string(emulator_info::get_configname()) + ".ini";
    {
        // The enclosing block closes the file being read before the same name is opened for
        // writing further down.
        emu_file file(machine().options().value(emu_options::OPTION_INIPATH), OPEN_FLAG_READ | OPEN_FLAG_REGULAR_ONLY);
        std::ostringstream skipped;
        bool const found = zelk_options::open_ini_file(file, name, &skipped);
        if (!skipped.str().empty())
            osd_printf_error("%s", skipped.str());
        if (found)
        {
            try
            {
                options.parse_ini_file(file, OPTION_PRIORITY_MAIN_INI, true, true);
            }
            catch (options_error_exception const &)
            {
                osd_printf_error("**Error loading %s.ini**\n", emulator_info::get_configname());
                // Giving up here leaves the existing file alone. Going on would replace it with a
                // set that lacks whatever could not be read from it.
                return;
            }
            catch (options_exception const &)
            {
                // Warnings: the values that parsed stay.
            }
        }
    }

    for (core_options::entry::shared_ptr const &entry : machine().options().entries())
    {
        // Entries without a name or a value have nothing that could be written as a setting.
        if (entry->names().empty())
            continue;
        char const *const value = entry->value();
        if (!value)
            continue;
        core_options::entry::shared_ptr const target = options.get_entry(entry->name());
        // Options the new set does not know are left out, and values that already agree are not
        // set again.
        if (!target || (target->value() && !std::strcmp(target->value(), value)))
            continue;
        try
        {
            // Command-line priority ranks above the main ini priority used for the file, so the
            // value in use now wins over the one read from disk.
            options.set_value(entry->name(), value, OPTION_PRIORITY_CMDLINE);
        }
        catch (options_exception const &)
        {
            // A value the new set refuses stays as the file has it.
        }
    }

    atomic_output_file file(machine().options().value(emu_options::OPTION_INIPATH));
    if (std::error_condition const err = save_whole(file, name, options.output_ini()))
    {
        char const *const configname = emulator_info::get_configname();
        osd_printf_error("**Error saving %s.ini** (%s)\n", configname, err.message());
        machine().popup_message(util::string_format(lang_translate("**Error saving %s.ini**"), configname));
        return;
    }
    // This is reached only after the commit has succeeded, so the message never announces settings
    // that were not stored.
    popup_time(3, "%s", lang_translate("\n    Settings saved    \n\n"));
}
