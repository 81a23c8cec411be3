// The emulator's option set: the core table every host builds on.
#ifndef ZELK_EMU_EMUOPTS_H
#define ZELK_EMU_EMUOPTS_H

#include "options.h"

class emu_options : public core_options
{
public:
    // How much of a selected system the set follows: the program's main set follows everything,
    // the early pass that only finds the system and its hash path stops at the system, and the
    // writer of the main INI file needs neither.
    enum option_support : int
    {
        SUPPORT_FULL = 0,
        SUPPORT_SYSTEM = 1,
        SUPPORT_GENERAL = 2
    };

    explicit emu_options(option_support support = SUPPORT_FULL);
    ~emu_options() override;

    option_support support() const noexcept { return m_support; }

    // The core table: the two plain-word slots, then every core option under its header.
    static options_entry const s_option_entries[];

private:
    option_support m_support;
};

#endif
