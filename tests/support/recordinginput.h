// A window input module for tests: it records every window event it is handed, with a copy of
// its arguments, and consumes the kinds it is told to. Its devices count their polls and
// resets, and its clock is the test's.
#ifndef ZELK_TESTS_SUPPORT_RECORDINGINPUT_H
#define ZELK_TESTS_SUPPORT_RECORDINGINPUT_H

#include "osd/modules/input_common.h"

#include <set>
#include <vector>

namespace zelk::test
{

class recording_wininput_module : public wininput_module
{
public:
    struct record
    {
        input_event event;
        key_message_args key;     // for the key events
        mouse_button_args button; // for the button events
        bool had_data;
    };

    struct counting_device : device_info
    {
        using device_info::device_info;
        void poll() override { ++polls; }
        void reset() override { ++resets; }
        int polls = 0;
        int resets = 0;
    };

    explicit recording_wininput_module(char const *kind = "keyboardprovider", char const *name = "recording")
        : wininput_module(kind, name)
    {
    }

    void input_init(osd::input_manager &manager) override { set_manager(manager); }
    bool handle_input_event(input_event event, void *data) override;

    counting_device &add_counting_device();
    void set_global_inputs(bool enabled) noexcept { m_global_inputs_enabled = enabled; }

    std::vector<record> events;
    std::set<input_event> consume;
    // Non-zero fails init with it.
    int init_result = 0;
    clock::time_point time{};
    int before_polls = 0;

protected:
    int init_internal() override { return init_result; }
    clock::time_point now() const override { return time; }
    void before_poll(running_machine &machine) override
    {
        ++before_polls;
        wininput_module::before_poll(machine);
    }
};

} // namespace zelk::test

#endif
