/*
 * Reads the host's option values into one video configuration and a resolution record per window.
 * extract_video_config drives the work: it has get_resolution parse each window's text, with the
 * shared resolution as its default, and collects shader names only when GLSL is on. Unusable
 * values do not stop it; they are reported and replaced by a fallback or left partly read. The
 * functions keep no state between calls, and results go only to the caller's structures.
 */
#include "winvideo.h"

#include "osd/modules/osdopts.h"
#include "osd/modules/textscan.h"

#include "emu/emuinfo.h"
#include "emu/emuopts.h"
#include "lib/util/options.h"
#include "lib/osdcore/osdoutput.h"

#include <cstring>
#include <string>

namespace
{

// A null value matches nothing, so callers can pass an option's value without testing it first.
bool is(char const *value, char const *text)
{
    return value && std::strcmp(value, text) == 0;
}

int flag(core_options const &options, char const *name)
{
    return options.int_value(name) != 0 ? 1 : 0;
}

// "glsl_shader_<kind>0" to "...9": the set names, packed from entry 0, owned.
int read_shaders(core_options const &options, char const *prefix, std::array<std::string, GLSL_SHADER_MAX> &names)
{
    // Empty, missing and "none" entries leave no gap: "a", "none", "b" become names[0] = "a" and
    // names[1] = "b", with a count of 2.
    int count = 0;
    for (int i = 0; i < GLSL_SHADER_MAX; ++i)
    {
        char const *const name = options.value(prefix + std::to_string(i));
        if (name && *name && std::strcmp(name, "none") != 0)
            names[count++] = name;
    }
    return count;
}

} // namespace

void get_resolution(char const *default_data, char const *data, osd_window_config &config)
{
    config.width = config.height = config.depth = config.refresh = 0;
    if (!data || is(data, "auto"))
    {
        if (!default_data || is(default_data, "auto"))
            return;
        data = default_data;
    }

    // "%dx%dx%d": each number after the first needs its 'x'.
    int *const fields[] = {&config.width, &config.height, &config.depth};
    // Counts the numbers read. "640x480x32@60" gives all three, "640x480@60" stops at the '@' with
    // two, which is enough, and "640" gives one and is reported, though the width stays 640.
    int read = 0;
    char const *p = data;
    for (int *const field : fields)
    {
        if (read > 0)
        {
            if (*p != 'x')
                break;
            ++p;
        }
        if (!osd::scan_decimal(p, *field))
            break;
        ++read;
    }
    if (read < 2)
        osd_printf_error("Illegal resolution value = %s\n", data);

    // The search starts from the beginning of the text, so a refresh rate is still read when the
    // size before it was malformed.
    if (char const *at = std::strchr(data, '@'))
    {
        ++at;
        if (!osd::scan_decimal(at, config.refresh))
            osd_printf_error("Illegal refresh rate in resolution value = %s\n", data);
    }
}

void extract_video_config(core_options const &options, bool host_debugger, struct video_config &config,
                          std::array<osd_window_config, MAX_WINDOWS> &windows)
{
    config.is_windowed = flag(options, "window");
    config.prescale_level = options.int_value("prescale");
    config.bilinear_filter = flag(options, osd_options::OPTION_FILTER);
    config.screen_count = options.int_value("numscreens");
    // Comes after the window option is read, so that the debugger overrides it.
    if (host_debugger)
        config.is_windowed = 1;

    char const *const default_resolution = options.value("resolution");
    for (int i = 0; i < MAX_WINDOWS; ++i)
        get_resolution(default_resolution, options.value("resolution" + std::to_string(i)), windows[i]);

    char const *const video = options.value(osd_options::OPTION_VIDEO);
    if (is(video, "d3d") || is(video, "auto"))
        config.render_mode = VMODE_DIRECT3D;
    else if (is(video, "gdi"))
        config.render_mode = VMODE_GDI;
    else if (is(video, "bgfx"))
        config.render_mode = VMODE_BGFX;
    else if (is(video, "none"))
    {
        config.render_mode = VMODE_NONE;
        // The warning is for a run with no picture and no time limit; a standalone program is
        // exempt.
        if (!emulator_info::standalone() && options.int_value(emu_options::OPTION_SECONDS_TO_RUN) == 0)
            osd_printf_warning("Warning: -video none doesn't make much sense without -seconds_to_run\n");
    }
    else if (is(video, "opengl"))
        config.render_mode = VMODE_OPENGL;
    else
    {
        // A null value matches no mode and ends up here; the empty string keeps a null pointer
        // from reaching %s.
        osd_printf_warning("Invalid video value %s; reverting to gdi\n", video ? video : "");
        config.render_mode = VMODE_GDI;
    }

    config.wait_vsync = flag(options, "waitvsync");
    config.sync_refresh = flag(options, "syncrefresh");
    config.triple_buffer = flag(options, "triplebuffer");
    config.switch_res = flag(options, "switchres");

    if (config.prescale_level < 1 || config.prescale_level > 8)
    {
        osd_printf_warning("Invalid prescale option, reverting to '1'\n");
        config.prescale_level = 1;
    }

    config.force_pow2_texture = flag(options, "gl_forcepow2texture");
    // The option is negative and the field positive, so the flag is inverted.
    config.allow_texture_rect = flag(options, "gl_notexturerect") ? 0 : 1;
    config.use_vbo = flag(options, "gl_vbo");
    config.use_pbo = flag(options, "gl_pbo");
    config.use_glsl = flag(options, "gl_glsl");

    // Cleared even with GLSL off, so a configuration that is filled again keeps no names or counts
    // from before.
    config.glsl_bitmap_shaders = {};
    config.glsl_screen_shaders = {};
    config.glsl_filter_mode = 0;
    config.glsl_bitmap_shader_count = 0;
    config.glsl_screen_shader_count = 0;
    if (config.use_glsl)
    {
        config.glsl_filter_mode = options.int_value("gl_glsl_filter");
        config.glsl_bitmap_shader_count = read_shaders(options, "glsl_shader_zelk", config.glsl_bitmap_shaders);
        config.glsl_screen_shader_count = read_shaders(options, "glsl_shader_screen", config.glsl_screen_shaders);
    }
}
