/*
 * Finds the desktop pointer, through Xlib when the window layer's first window is on X11 and
 * otherwise through SDL, and gives a pointer device its two axes and two buttons.
 */
#include "input_pointer.h"

#include "osd/modules/input_common.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace osd
{

void pointer_position(int &x, int &y)
{
    input_window_hooks const &layer = input_window_layer();
    if (SDL_Window *const window = layer.first_window ? layer.first_window() : nullptr)
    {
        SDL_SysWMinfo info;
        // SDL_GetWindowWMInfo needs the version filled in beforehand.
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display)
        {
            Display *const display = info.info.x11.display;
            Window root, child;
            int window_x = 0, window_y = 0;
            unsigned int mask = 0;
            // A zero result means the pointer is on another screen; SDL then answers below.
            if (XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &window_x, &window_y, &mask))
                return;
        }
    }
    SDL_GetGlobalMouseState(&x, &y);
}

void add_pointer_items(input_device &device, int *x, int *y, unsigned char *buttons)
{
    // Each getter's type argument must match the pointer's type.
    device.add_item("X", ITEM_ID_XAXIS, &generic_axis_get_state<int>, x);
    device.add_item("Y", ITEM_ID_YAXIS, &generic_axis_get_state<int>, y);
    device.add_item("Button 1", ITEM_ID_BUTTON1, &generic_button_get_state<unsigned char>, &buttons[0]);
    device.add_item("Button 2", ITEM_ID_BUTTON2, &generic_button_get_state<unsigned char>, &buttons[1]);
}

} // namespace osd
