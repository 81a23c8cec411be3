#include "submenu.h"

#include <iterator>

namespace ui
{

namespace
{

using k = submenu;

struct row
{
    submenu::row_kind kind;
    char const *label;
    char const *option_name;
};

template <std::size_t N> std::vector<submenu::option> rows(row const (&table)[N])
{
    std::vector<submenu::option> result;
    result.reserve(N);
    for (row const &r : table)
        result.push_back(submenu::option{r.kind, r.label, r.option_name, {}, nullptr, {}});
    return result;
}

} // namespace

std::vector<submenu::option> submenu::video_options()
{
    static constexpr row table[] = {
        {k::ROW_HEADING, "Video Options", nullptr},
        {k::ROW_HOST, "Video Mode", "video"},
        {k::ROW_HOST, "Number Of Screens", "numscreens"},
        {k::ROW_HOST, "Triple Buffering", "triplebuffer"},
        {k::ROW_HOST, "HLSL", "hlsl_enable"},
        {k::ROW_HOST, "GLSL", "gl_glsl"},
        {k::ROW_HOST, "Bilinear Filtering", "filter"},
        {k::ROW_HOST, "Bitmap Prescaling", "prescale"},
        {k::ROW_HOST, "Window Mode", "window"},
        {k::ROW_EMU, "Enforce Aspect Ratio", "keepaspect"},
        {k::ROW_HOST, "Start Out Maximized", "maximize"},
        {k::ROW_HOST, "Synchronized Refresh", "syncrefresh"},
        {k::ROW_HOST, "Wait Vertical Sync", "waitvsync"},
    };
    return rows(table);
}

std::vector<submenu::option> submenu::control_options()
{
    static constexpr row table[] = {
        {k::ROW_HEADING, "Input Device Options", nullptr},
        {k::ROW_EMU, "Lightgun Device Assignment", "lightgun_device"},
        {k::ROW_EMU, "Trackball Device Assignment", "trackball_device"},
        {k::ROW_EMU, "Pedal Device Assignment", "pedal_device"},
        {k::ROW_EMU, "AD Stick Device Assignment", "adstick_device"},
        {k::ROW_EMU, "Paddle Device Assignment", "paddle_device"},
        {k::ROW_EMU, "Dial Device Assignment", "dial_device"},
        {k::ROW_EMU, "Positional Device Assignment", "positional_device"},
        {k::ROW_EMU, "Mouse Device Assignment", "mouse_device"},
        {k::ROW_SEPARATOR, nullptr, nullptr},
        {k::ROW_HOST, "Keyboard Input Provider", "keyboardprovider"},
        {k::ROW_HOST, "Mouse Input Provider", "mouseprovider"},
        {k::ROW_HOST, "Lightgun Input Provider", "lightgunprovider"},
        {k::ROW_HOST, "Joystick Input Provider", "joystickprovider"},
    };
    return rows(table);
}

std::vector<submenu::option> submenu::advanced_options()
{
    static constexpr row table[] = {
        {k::ROW_HEADING, "Advanced Options", nullptr},
        {k::ROW_HEADING, "Performance Options", nullptr},
        {k::ROW_EMU, "Auto frame skip", "autoframeskip"},
        {k::ROW_EMU, "Frame skip", "frameskip"},
        {k::ROW_EMU, "Throttle", "throttle"},
        {k::ROW_UI, "Mute when unthrottled", "unthrottle_mute"},
        {k::ROW_EMU, "Sleep", "sleep"},
        {k::ROW_EMU, "Speed", "speed"},
        {k::ROW_EMU, "Adjust speed to match refresh rate", "refreshspeed"},
        {k::ROW_EMU, "Low latency", "lowlatency"},
        {k::ROW_HEADING, "Rotation Options", nullptr},
        {k::ROW_EMU, "Rotate", "rotate"},
        {k::ROW_EMU, "Rotate right", "ror"},
        {k::ROW_EMU, "Rotate left", "rol"},
        {k::ROW_EMU, "Auto rotate right", "autoror"},
        {k::ROW_EMU, "Auto rotate left", "autorol"},
        {k::ROW_EMU, "Flip X", "flipx"},
        {k::ROW_EMU, "Flip Y", "flipy"},
        {k::ROW_HEADING, "Artwork Options", nullptr},
        {k::ROW_EMU, "Zoom to screen area", "artwork_crop"},
        {k::ROW_HEADING, "State/Playback Options", nullptr},
        {k::ROW_EMU, "Automatic save/restore", "autosave"},
        {k::ROW_EMU, "Allow rewind", "rewind"},
        {k::ROW_EMU, "Rewind capacity", "rewind_capacity"},
        {k::ROW_EMU, "Bilinear filtering for snapshots", "snapbilinear"},
        {k::ROW_EMU, "Burn-in", "burnin"},
        {k::ROW_HEADING, "Input Options", nullptr},
        {k::ROW_EMU, "Coin lockout", "coin_lockout"},
        {k::ROW_EMU, "Mouse", "mouse"},
        {k::ROW_EMU, "Joystick", "joystick"},
        {k::ROW_EMU, "Lightgun", "lightgun"},
        {k::ROW_EMU, "Multi-keyboard", "multikeyboard"},
        {k::ROW_EMU, "Multi-mouse", "multimouse"},
        {k::ROW_EMU, "Steadykey", "steadykey"},
        {k::ROW_EMU, "UI active", "ui_active"},
        {k::ROW_EMU, "Off-screen reload", "offscreen_reload"},
        {k::ROW_EMU, "Joystick deadzone", "joystick_deadzone"},
        {k::ROW_EMU, "Joystick saturation", "joystick_saturation"},
        {k::ROW_EMU, "Natural keyboard", "natural"},
        {k::ROW_EMU, "Allow contradictory joystick inputs", "joystick_contradictory"},
        {k::ROW_EMU, "Coin impulse", "coin_impulse"},
    };
    return rows(table);
}

} // namespace ui
