// Pollers that turn what the user does on the host's devices into input codes and sequences,
// for the screens that assign controls and for scripts.
//
// A code poller reports the next newly pressed switch (once per press: it must be seen released
// before it counts again) or axis moved away from where it was at the last reset. It walks the
// keyboard, mouse, light gun and joystick classes in that order, enabled classes only (the
// keyboard poller walks the keyboards whatever their state). A sequence poller builds a whole
// sequence from successive controls, with not, or and the axis modifiers cycled by repeating a
// control, and reports it complete one second after its last change. Pollers hold item pointers
// and codes only: they must not outlive a change of the device list (or the machine).
#ifndef ZELK_FRONTEND_UI_INPUTPOLL_H
#define ZELK_FRONTEND_UI_INPUTPOLL_H

#include "lib/util/coretypes.h"
#include "lib/osdcore/inputcode.h"

#include "lib/osdcore/osdcore.h"

#include <utility>
#include <vector>

class input_device_item;
class input_manager;

class input_code_poller
{
public:
    virtual ~input_code_poller();

    // Forgets every press and records every axis's current value.
    virtual void reset();
    // The next new control, or the invalid code.
    virtual input_code poll() = 0;

protected:
    struct walk_item
    {
        input_device_item *item;
        input_code code; // its class is the item's, kept here for the walk
    };

    // The items to walk are listed once: the device list is fixed after the machine's start.
    input_code_poller(input_manager &manager, bool keyboard_only);

    // Whether the code is newly pressed: true once per press, and only when moved is set.
    bool code_pressed_once(input_code code, bool moved);
    // The same once the code's value is read, for a switch memory that holds codes.
    bool remembered_pressed_once(input_code code, s32 value, bool moved);

    input_manager &m_manager;
    std::vector<walk_item> m_items;                                 // in walking order
    std::vector<std::pair<input_device_item *, s32>> m_axis_memory; // sorted by item, then value
    std::vector<input_code> m_switch_memory;                        // sorted
};

class axis_code_poller : public input_code_poller
{
public:
    explicit axis_code_poller(input_manager &manager);
    void reset() override;
    input_code poll() override;

private:
    std::vector<bool> m_axis_active;
};

class switch_code_poller : public input_code_poller
{
public:
    explicit switch_code_poller(input_manager &manager);
    input_code poll() override;
};

class keyboard_code_poller : public input_code_poller
{
public:
    explicit keyboard_code_poller(input_manager &manager);
    input_code poll() override;
};

class input_sequence_poller
{
public:
    virtual ~input_sequence_poller();

    // Begins an empty sequence.
    void start();
    // Begins from a copy of the sequence; when it is not empty the next control starts an
    // alternative.
    void start(osd::input_seq const &sequence);
    // Takes in at most one control; true once the sequence is complete.
    bool poll();

    osd::input_seq const &sequence() const noexcept { return m_sequence; }
    bool valid() const noexcept { return m_sequence.is_valid(); }
    bool modified() const noexcept { return m_modified; }

protected:
    explicit input_sequence_poller(input_manager &manager) noexcept;

    virtual void do_start() = 0;
    virtual input_code do_poll() = 0;

    // Resets the code poller and takes every control already held or deflected.
    static void absorb(input_code_poller &poller);
    // The same switch again: the last code goes, with a not before it, else a not is added.
    void toggle_not();

    input_manager &m_manager;
    osd::input_seq m_sequence;
    osd_ticks_t m_last_ticks = 0;
    bool m_changed = false; // a change is recorded at m_last_ticks
    bool m_modified = false;
};

class axis_sequence_poller : public input_sequence_poller
{
public:
    explicit axis_sequence_poller(input_manager &manager);

private:
    void do_start() override;
    input_code do_poll() override;

    axis_code_poller m_code_poller;
};

class switch_sequence_poller : public input_sequence_poller
{
public:
    explicit switch_sequence_poller(input_manager &manager);

private:
    void do_start() override;
    input_code do_poll() override;

    switch_code_poller m_code_poller;
};

#endif
