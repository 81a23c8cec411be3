// The host input manager: the machine's single entry point to host input. It owns the four
// device classes, which the host input modules fill while the machine initialises, and answers
// every question about codes and sequences: a code's value now, whether a sequence holds, the
// axis value of a sequence, display names, and the configuration text of codes and sequences.
// Nothing is pushed: items are read through the modules' state callbacks when a code is asked;
// only the switch presses the modules see in their events are kept, for the user interface.
#ifndef ZELK_EMU_INPUT_H
#define ZELK_EMU_INPUT_H

#include "lib/util/coretypes.h"
#include "lib/osdcore/inputcode.h"
#include "inputdev.h"
#include "lib/osdcore/inputintf.h"

#include <array>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class running_machine;

class input_manager : public osd::input_manager
{
public:
    explicit input_manager(running_machine &machine);
    ~input_manager() override;
    input_manager(input_manager const &) = delete;
    input_manager &operator=(input_manager const &) = delete;

    osd::input_device &add_device(input_device_class devclass, std::string_view name, std::string_view id,
                                  void *host_data) override;
    bool class_enabled(input_device_class devclass) const override;

    running_machine &machine() const noexcept { return m_machine; }
    input_class &device_class(input_device_class devclass) const noexcept { return *m_class[devclass]; }

    // Reads.
    s32 code_value(input_code code);
    bool code_pressed(input_code code) { return code_value(code) != 0; }
    // True only on the first call after the code became pressed.
    bool code_pressed_once(input_code code);
    void reset_memory() noexcept;

    input_device *device_from_code(input_code code) const noexcept;
    input_device_item *item_from_code(input_code code) const noexcept;
    input_code code_from_itemid(input_item_id itemid) const noexcept;
    static char const *standard_token(input_item_id itemid) noexcept;

    // Codes as text.
    std::string code_name(input_code code) const;
    std::string code_to_token(input_code code) const;
    input_code code_from_token(std::string_view token) const;

    // Sequences.
    bool seq_pressed(osd::input_seq const &seq);
    // The same with the codes given counting as pressed too, except under a not.
    bool seq_pressed(osd::input_seq const &seq, std::span<input_code const> also_pressed);
    s32 seq_axis_value(osd::input_seq const &seq, input_item_class &itemclass);
    osd::input_seq seq_clean(osd::input_seq const &seq) const;
    std::string seq_name(osd::input_seq const &seq) const;
    std::string seq_to_tokens(osd::input_seq const &seq) const;
    void seq_from_tokens(osd::input_seq &seq, std::string_view text) const;

    // Moves the first device whose id matches each key to the controller number given; false at
    // the first entry that does not parse, with the entries before it applied.
    bool map_device_to_controller(std::map<std::string, std::string> const &table);

    // Switch presses seen in the host's events, kept until the user interface's input takes
    // them (once a frame), so that a press shorter than the time between two reads still counts
    // there. The ports never look at them. Each code is kept once, at most 64.
    void record_switch_press(input_code code);
    // Hands the kept presses over (the vector's old contents go) and forgets them.
    void take_switch_presses(std::vector<input_code> &presses);

private:
    static constexpr int SWITCH_MEMORY_SIZE = 64;
    static constexpr std::size_t SWITCH_PRESSES_KEPT = 64;

    running_machine &m_machine;
    std::array<input_code, SWITCH_MEMORY_SIZE> m_switch_memory{};
    std::vector<input_code> m_switch_presses;
    std::array<std::unique_ptr<input_class>, DEVICE_CLASS_MAXIMUM> m_class;
};

#endif
