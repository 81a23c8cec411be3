// The message of the fatal error a call throws.
#ifndef ZELK_TESTS_SUPPORT_FATALTEXT_H
#define ZELK_TESTS_SUPPORT_FATALTEXT_H

#include "emu/emucore.h"

#include <functional>
#include <string>

namespace zelk::test
{

// The message of the emu_fatalerror a call throws; empty when it throws nothing.
inline std::string fatal_text(std::function<void()> const &call)
{
    try
    {
        call();
    }
    catch (emu_fatalerror const &err)
    {
        return err.what();
    }
    return std::string();
}

} // namespace zelk::test

#endif
