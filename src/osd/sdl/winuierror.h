// Error text in message boxes, for a program started without a console to read it on.
#ifndef ZELK_OSD_SDL_WINUIERROR_H
#define ZELK_OSD_SDL_WINUIERROR_H

#include "lib/osdcore/osdoutput.h"

#include <functional>
#include <string>

// Error-channel text goes to a message box on a thread of its own, so no caller ever waits for
// the user; text arriving while a box is open gathers for the next one. Every other channel
// passes to the listener below. The program's entry waits for the last box to close before it
// returns; a shutdown closes the boxes instead (win_message_box_close_all).
class winui_output_error : public osd_output
{
public:
    // Shows one box and returns once it is closed.
    using message_box_function = std::function<void(std::string const &text, char const *caption)>;

    ~winui_output_error() override = default;

    void output_callback(osd_output_channel channel,
                         util::detail::format_argument_pack<std::ostream> const &args) override;

    // The default shows a real box (win_message_box_utf8). Tests record boxes instead;
    // an empty function restores the default.
    static void set_message_box_function(message_box_function function);

    // Blocks until no box is open and no text waits, and joins the last box thread.
    static void wait_until_idle();
};

#endif
