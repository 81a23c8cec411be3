// The debugger's stop points: breakpoints (an instruction's address), registerpoints (a
// condition before every instruction), exceptionpoints (an exception number) and watchpoints
// (reads or writes of a range of one address space).
//
// Every point has an index that is never reused, an enabled flag, a condition parsed over its
// device's symbols ("1" when none is given; an empty text always holds) and an action, a console
// line run when it hits. A watchpoint works by taps on at most three pieces of its range aligned
// to the bus; the taps and its change-notifier callback hold the watchpoint's address, so it
// never moves.
#ifndef ZELK_EMU_DEBUG_POINTS_H
#define ZELK_EMU_DEBUG_POINTS_H

#include "emu/memory/emumem_tap.h"
#include "express.h"

#include "lib/util/notifier.h"

#include <string>
#include <string_view>

class address_space;
class device_debug;

class debug_breakpoint
{
    friend class device_debug;

public:
    // Throws expression_error when the condition does not parse.
    debug_breakpoint(device_debug *debug_interface, symbol_table &symbols, int index, offs_t address,
                     char const *condition = nullptr, std::string_view action = {});
    debug_breakpoint(debug_breakpoint const &) = delete;
    debug_breakpoint &operator=(debug_breakpoint const &) = delete;

    device_debug *debug_interface() const noexcept { return m_debug_interface; }
    int index() const noexcept { return m_index; }
    bool enabled() const noexcept { return m_enabled; }
    offs_t address() const noexcept { return m_address; }
    char const *condition() const noexcept { return m_condition.original_string(); }
    std::string const &action() const noexcept { return m_action; }

    void setEnabled(bool value) noexcept { m_enabled = value; }

private:
    bool hit(offs_t pc);

    device_debug *m_debug_interface;
    int m_index;
    bool m_enabled = true;
    offs_t m_address;
    parsed_expression m_condition;
    std::string m_action;
};

class debug_registerpoint
{
    friend class device_debug;

public:
    debug_registerpoint(symbol_table &symbols, int index, char const *condition, std::string_view action = {});
    debug_registerpoint(debug_registerpoint const &) = delete;
    debug_registerpoint &operator=(debug_registerpoint const &) = delete;

    int index() const noexcept { return m_index; }
    bool enabled() const noexcept { return m_enabled; }
    char const *condition() const noexcept { return m_condition.original_string(); }
    std::string const &action() const noexcept { return m_action; }

    void setEnabled(bool value) noexcept { m_enabled = value; }

private:
    bool hit();

    int m_index;
    bool m_enabled = true;
    parsed_expression m_condition;
    std::string m_action;
};

class debug_exceptionpoint
{
    friend class device_debug;

public:
    debug_exceptionpoint(device_debug *debug_interface, symbol_table &symbols, int index, int type,
                         char const *condition = nullptr, std::string_view action = {});
    debug_exceptionpoint(debug_exceptionpoint const &) = delete;
    debug_exceptionpoint &operator=(debug_exceptionpoint const &) = delete;

    device_debug *debug_interface() const noexcept { return m_debug_interface; }
    int index() const noexcept { return m_index; }
    bool enabled() const noexcept { return m_enabled; }
    int type() const noexcept { return m_type; }
    char const *condition() const noexcept { return m_condition.original_string(); }
    std::string const &action() const noexcept { return m_action; }

    void setEnabled(bool value) noexcept { m_enabled = value; }

private:
    bool hit(int exception);

    device_debug *m_debug_interface;
    int m_index;
    bool m_enabled = true;
    int m_type;
    parsed_expression m_condition;
    std::string m_action;
};

class debug_watchpoint
{
    friend class device_debug;

public:
    debug_watchpoint(device_debug *debug_interface, symbol_table &symbols, int index, address_space &space,
                     read_or_write type, offs_t address, offs_t length, char const *condition = nullptr,
                     std::string_view action = {});
    ~debug_watchpoint();
    debug_watchpoint(debug_watchpoint const &) = delete;
    debug_watchpoint &operator=(debug_watchpoint const &) = delete;

    device_debug *debug_interface() const noexcept { return m_debug_interface; }
    address_space &space() const noexcept { return m_space; }
    int index() const noexcept { return m_index; }
    read_or_write type() const noexcept { return m_type; }
    bool enabled() const noexcept { return m_enabled; }
    offs_t address() const noexcept { return m_address; }
    offs_t length() const noexcept { return m_length; }
    char const *condition() const noexcept { return m_condition.original_string(); }
    std::string const &action() const noexcept { return m_action; }

    void setEnabled(bool value);

    // The pieces the range was cut into: first and last address and the mask within a bus
    // word; 0, 0, 0 for a piece not in use.
    offs_t piece_start(int piece) const noexcept { return m_start_address[piece]; }
    offs_t piece_end(int piece) const noexcept { return m_end_address[piece]; }
    u64 piece_mask(int piece) const noexcept { return m_masks[piece]; }

private:
    void install(read_or_write mode);
    template <typename T> void install_pieces(read_or_write mode, std::string const &name);
    void triggered(read_or_write type, offs_t address, u64 data, u64 mem_mask);

    device_debug *m_debug_interface;
    memory_passthrough_handler m_phr;
    memory_passthrough_handler m_phw;
    address_space &m_space;
    int m_index;
    bool m_enabled = true;
    read_or_write m_type;
    offs_t m_address;
    offs_t m_length;
    parsed_expression m_condition;
    std::string m_action;
    util::notifier_subscription m_notifier;
    offs_t m_start_address[3] = {0, 0, 0};
    offs_t m_end_address[3] = {0, 0, 0};
    u64 m_masks[3] = {0, 0, 0};
    bool m_installing = false;
};

#endif
