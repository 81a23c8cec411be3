// What the validity checker's tests share: crafted copies of fixture records, one run of the
// checker over records, and the report block that a system's findings make.
#ifndef ZELK_TESTS_EMU_VALIDITY_VALIDITYRUN_H
#define ZELK_TESTS_EMU_VALIDITY_VALIDITYRUN_H

#include "emu/validity.h"

#include "emu/gamedrv.h"

#include "tests/support/outputcapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::test
{

// A copy of a fixture record under another name, in zeroed storage: a name of 17 characters
// fills the field and has no terminator of its own, but code that reads it as a string still
// stops right behind it.
class crafted
{
public:
    crafted(game_driver const &from, std::string_view name)
    {
        std::memset(m_storage, 0, sizeof(m_storage));
        m_driver = new (m_storage) game_driver(from);
        std::memset(m_driver->name, 0, sizeof(m_driver->name));
        std::memcpy(m_driver->name, name.data(), std::min(name.size(), sizeof(m_driver->name)));
    }
    ~crafted() { m_driver->~game_driver(); }
    crafted(crafted const &) = delete;
    crafted &operator=(crafted const &) = delete;

    game_driver &operator*() const noexcept { return *m_driver; }
    game_driver *operator->() const noexcept { return m_driver; }

private:
    alignas(game_driver) unsigned char m_storage[sizeof(game_driver) + 8];
    game_driver *m_driver;
};

// What one run over the records printed.
inline std::string validate(std::vector<game_driver const *> const &records)
{
    output_capture below;
    validity_checker checker;
    EXPECT_TRUE(checker.validate_begin());
    for (game_driver const *driver : records)
        checker.validate_one(*driver);
    checker.validate_end();
    return below.errors();
}

inline std::string validate(game_driver const &driver)
{
    return validate(std::vector<game_driver const *>{&driver});
}

// The block a system with these findings prints; nothing without any.
inline std::string report(std::string_view name, std::vector<std::string> const &errors,
                          std::vector<std::string> const &warnings = {}, std::string_view file = "vfsystems.cpp")
{
    if (errors.empty() && warnings.empty())
        return "";
    std::string result = std::string("Driver ") + std::string(name) + " (file " + std::string(file) +
                         "): " + std::to_string(errors.size()) + " errors, " + std::to_string(warnings.size()) +
                         " warnings\n";
    auto const block = [&result](char const *header, std::vector<std::string> const &lines)
    {
        if (lines.empty())
            return;
        result += std::string(header) + ":\n";
        for (std::string const &line : lines)
            result += "   " + line + "\n";
    };
    block("Errors", errors);
    block("Warnings", warnings);
    return result + "\n";
}

} // namespace zelk::test

#endif
