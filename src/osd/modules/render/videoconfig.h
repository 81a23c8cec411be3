// The host's video configuration: one process-wide record read by the windows and renderers,
// and one window record per screen, both filled from the options at each machine start.
#ifndef ZELK_OSD_MODULES_RENDER_VIDEOCONFIG_H
#define ZELK_OSD_MODULES_RENDER_VIDEOCONFIG_H

#include <array>
#include <string>

// The video modes; the renderer factory takes one.
enum video_mode
{
    VMODE_NONE = 0, // windows exist but are never shown
    VMODE_GDI = 1,
    VMODE_BGFX = 2,
    VMODE_OPENGL = 3,
    VMODE_SDL2_ACCEL = 4, // not available on this host
    VMODE_DIRECT3D = 5,
    VMODE_SOFT = 6 // not available on this host
};

constexpr int GLSL_SHADER_MAX = 10;

struct video_config
{
    int is_windowed = 0;
    int prescale_level = 0;
    int screen_count = 0;
    int render_mode = VMODE_NONE; // the mode asked for; the window layer stores the one reached
    int wait_vsync = 0;
    int sync_refresh = 0;
    int switch_res = 0;
    int bilinear_filter = 0;
    int use_glsl = 0;
    int glsl_filter_mode = 0;
    // The named shaders from entry 0 on, without holes; the rest are empty.
    std::array<std::string, GLSL_SHADER_MAX> glsl_bitmap_shaders;
    int glsl_bitmap_shader_count = 0;
    std::array<std::string, GLSL_SHADER_MAX> glsl_screen_shaders;
    int glsl_screen_shader_count = 0;
    int use_pbo = 0;
    int use_vbo = 0;
    int allow_texture_rect = 0;
    int force_pow2_texture = 0;
    int triple_buffer = 0;
};

// A screen's requested window; 0 means unspecified.
struct osd_window_config
{
    float aspect = 0.0f;
    int width = 0;
    int height = 0;
    int depth = 0;
    int refresh = 0;
};

constexpr int MAX_WINDOWS = 4;

// Never destroyed: a machine that ends after static destruction began still reads it.
extern struct video_config &video_config;
// Window i is created with entry i.
extern std::array<osd_window_config, MAX_WINDOWS> window_configs;

#endif
