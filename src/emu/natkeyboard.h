// Natural keyboard input: host text typed into emulated keyboards.
//
// The key fields of the emulated keyboards say which key, with which shift keys, gives each
// character. Posted text goes into a queue that a timer types one key step at a time in
// emulated time; a keyboard device that takes characters directly can register callbacks that
// the queue hands characters to instead.
#ifndef ZELK_EMU_NATKEYBOARD_H
#define ZELK_EMU_NATKEYBOARD_H

#include "attotime.h"
#include "lib/util/delegate.h"
#include "ioport.h"

#include <array>
#include <bitset>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class device_t;
class emu_timer;
class running_machine;

class natural_keyboard
{
public:
    // Characters, count; how many were taken.
    using ioport_queue_chars_delegate = delegate<int(char32_t const *, std::size_t)>;
    using ioport_accept_char_delegate = delegate<bool(char32_t)>;
    using ioport_charqueue_empty_delegate = delegate<bool()>;

    explicit natural_keyboard(running_machine &machine);
    ~natural_keyboard();
    natural_keyboard(natural_keyboard const &) = delete;
    natural_keyboard &operator=(natural_keyboard const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }

    // Direct posting: a keyboard device calls this during its start.
    void configure(ioport_queue_chars_delegate queue_chars, ioport_accept_char_delegate accept_char,
                   ioport_charqueue_empty_delegate charqueue_empty);

    bool in_use() const noexcept { return m_in_use; }
    void set_in_use(bool usage);

    // The keyboards in device tag order; out-of-range indexes answer null and false.
    std::size_t keyboard_count() const noexcept { return m_keyboards.size(); }
    device_t *keyboard_device(std::size_t n) const noexcept;
    bool keyboard_has_keyboard_fields(std::size_t n) const noexcept;
    bool keyboard_has_keypad_fields(std::size_t n) const noexcept;
    bool keyboard_enabled(std::size_t n) const noexcept;
    // True for a keyboard without keyboard keys (keypad keys only).
    bool keyboard_is_keypad(std::size_t n) const noexcept
    {
        return n < m_keyboards.size() && !m_keyboards[n].has_keyboard_fields;
    }
    void set_keyboard_enabled(std::size_t n, bool enable);

    bool can_post() const noexcept { return m_has_mapped_chars || !m_post_chars_callback.isnull(); }
    bool is_posting() const;
    bool empty() const noexcept { return m_queue_head == m_queue_tail; }
    bool full() const noexcept;
    bool can_post_directly(char32_t ch) const;
    bool can_post_alternate(char32_t ch) const;

    // A count or length of 0 runs to the first 0.
    void post(char32_t const *text, std::size_t length = 0, attotime const &rate = attotime::zero);
    void post_utf8(char const *text, std::size_t length = 0, attotime const &rate = attotime::zero);
    void post_utf8(std::string_view text, attotime const &rate = attotime::zero);
    void post_coded(char const *text, std::size_t length = 0, attotime const &rate = attotime::zero);
    void post_coded(std::string_view text, attotime const &rate = attotime::zero);
    void paste();
    // One character, as the user interface types each key; with normalise_line_ends a lone line
    // feed becomes a carriage return.
    void post_char(char32_t ch, bool normalise_line_ends);

    std::string unicode_to_string(char32_t ch) const;
    void dump(std::ostream &str) const;
    std::string dump() const;

    // The queue's capacity, for tests of its growth.
    std::size_t queue_capacity() const noexcept { return m_queue.size(); }

private:
    static constexpr u32 QUEUE_STEP = 4096;

    struct keycode_map_entry
    {
        std::array<ioport_field *, 3> press_fields{};
        int shift_state = 0;
        ioport_condition condition;
    };
    using keycode_map_list = std::vector<keycode_map_entry>;

    struct kbd_dev_info
    {
        explicit kbd_dev_info(device_t &dev) noexcept : device(dev) {}

        std::reference_wrapper<device_t> device;
        std::vector<std::reference_wrapper<ioport_field>> key_fields;
        std::unordered_map<char32_t, keycode_map_list> char_map;
        std::array<keycode_map_list const *, 128> ascii{}; // char_map's lists of ASCII, at hand
        bool has_keyboard_fields = false;
        bool has_keypad_fields = false;
        bool enabled = false;
    };

    void build_codes();
    bool can_post_now(char32_t ch) const;
    void internal_post(char32_t ch);
    void make_room(std::size_t count);
    void grow_queue(std::size_t slots);
    void post_utf8_text(char const *text, std::size_t length);
    std::size_t post_ascii_run(char const *text, std::size_t length);
    void timer(s32 param);
    keycode_map_entry const *find_code(char32_t ch) const;
    void cache_ascii_codes() const;
    attotime choose_delay(char32_t ch) const;
    u32 next_slot(u32 slot) const noexcept { return (slot + 1 == m_queue.size()) ? 0 : slot + 1; }

    running_machine &m_machine;
    std::vector<kbd_dev_info> m_keyboards;
    bool m_has_mapped_chars = false;
    bool m_in_use = false;
    std::vector<char32_t> m_queue;
    u32 m_queue_head = 0;
    u32 m_queue_tail = 0;
    keycode_map_entry const *m_current_entry = nullptr;
    // find_code's answers for ASCII, kept while the enables stay; a character whose answer
    // depends on a condition is looked up each time.
    mutable std::array<keycode_map_entry const *, 128> m_ascii_codes{};
    mutable std::bitset<128> m_ascii_conditional;
    mutable bool m_ascii_codes_valid = false;
    u32 m_field_step = 0;
    bool m_key_down = false;
    bool m_last_was_cr = false;
    emu_timer *m_timer = nullptr;
    attotime m_post_rate;

    ioport_queue_chars_delegate m_post_chars_callback;
    ioport_accept_char_delegate m_accept_char_callback;
    ioport_charqueue_empty_delegate m_queue_empty_callback;
};

#endif
