// The cassette deck: the tape's position and state and the transport commands, read from the
// device and rebuilt every frame.
#ifndef ZELK_FRONTEND_UI_TAPECTRL_H
#define ZELK_FRONTEND_UI_TAPECTRL_H

#include "devctrl.h"

#include "devices/imagedev/cassette.h"

#include <string>

namespace ui
{

class menu_tape_control : public menu_device_control<cassette_image_device>
{
public:
    menu_tape_control(zelk_ui_manager &ui, render_container &container, cassette_image_device *device);
    ~menu_tape_control() override;

    // "position/length" in whole seconds, 0000/0000 for an empty tape.
    static void get_time_string(std::string &text, cassette_image_device *cassette, int *position, int *length);

protected:
    void populate() override;
    void handle(event const *ev) override;
};

} // namespace ui

#endif
