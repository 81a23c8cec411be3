/*
 * Keeps window events with copies of their arguments, so that a test can inspect them after the
 * sender's data is gone, and hands out devices that count.
 */
#include "recordinginput.h"

namespace zelk::test
{

bool recording_wininput_module::handle_input_event(input_event event, void *data)
{
    record r{event, {}, {}, data != nullptr};
    // The pointer is untyped, so the event kind picks the cast.
    if (data && (event == IEV_KEY_DOWN || event == IEV_KEY_UP))
        r.key = *static_cast<key_message_args const *>(data);
    if (data && event == IEV_MOUSE_BUTTON)
        r.button = *static_cast<mouse_button_args const *>(data);
    events.push_back(r);
    return consume.count(event) != 0;
}

recording_wininput_module::counting_device &recording_wininput_module::add_counting_device()
{
    return static_cast<counting_device &>(
        add_device(std::make_unique<counting_device>(*this, DEVICE_CLASS_KEYBOARD, "Counting", "counting")));
}

} // namespace zelk::test
