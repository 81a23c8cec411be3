/*
 * Builds a translation catalogue in memory and loads it with ever more allocations allowed, from
 * none up to the first load that succeeds. Before that, each round must report the failure and
 * leave the earlier catalogue answering lookups; the successful round must replace it. The limit
 * covers the load alone, so opening the file and checking the results cannot run out of memory by
 * it.
 */
#include "lib/util/language.h"

#include "lib/util/corefile.h"
#include "failing_new.h"
#include "tests/support/outputcapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using zelk::test::allocation_limit;

namespace
{

// A little-endian catalogue: header entry, then each pair.
std::string catalogue(std::vector<std::pair<std::string, std::string>> entries)
{
    entries.insert(entries.begin(), {"", "Content-Type: text/plain; charset=UTF-8\n"});
    // Writes the low byte first: 28 becomes 1C 00 00 00.
    auto const word = [](std::string &out, std::uint32_t value)
    {
        for (int b = 0; b < 4; ++b)
            out += char(value >> (8 * b));
    };
    auto const count = std::uint32_t(entries.size());
    // Seven header words take 28 bytes, and each table holds 8 bytes per entry. With one pair plus
    // the header entry the tables start at 28 and 44, and the strings at 60.
    std::uint32_t const originals = 28, translated = originals + 8 * count, base = translated + 8 * count;
    std::string tables[2], strings;
    for (auto const &entry : entries)
        for (int t = 0; t < 2; ++t)
        {
            std::string const &text = t ? entry.second : entry.first;
            // The length leaves out the terminating zero that is stored after the text; the offset
            // counts from the start of the file.
            word(tables[t], std::uint32_t(text.size()));
            word(tables[t], base + std::uint32_t(strings.size()));
            strings += text + '\0';
        }
    std::string mo;
    for (std::uint32_t const w : {0x950412deu, 0u, count, originals, translated, 0u, 0u})
        word(mo, w);
    return mo + tables[0] + tables[1] + strings;
}

void load(std::string const &bytes)
{
    util::core_file::ptr file;
    ASSERT_FALSE(util::core_file::open_ram(bytes.data(), bytes.size(), OPEN_FLAG_READ, file));
    util::load_translation(*file);
}

} // anonymous namespace

// A load that runs out of memory reports it and keeps the catalogue loaded before.
TEST(TranslationOutOfMemory, KeepsThePreviousCatalogue)
{
    load(catalogue({{"old", "OLD"}}));
    ASSERT_STREQ(util::lang_translate("old"), "OLD");

    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < 50; ++i)
        entries.emplace_back("text " + std::to_string(i), "translation " + std::to_string(i));
    std::string const bytes = catalogue(entries);

    bool completed = false;
    for (long limit = 0; !completed; ++limit)
    {
        SCOPED_TRACE(limit);
        // Made anew for each round, so errors of earlier rounds do not count against this one.
        zelk::test::unlimited_capture capture;
        util::core_file::ptr file;
        ASSERT_FALSE(util::core_file::open_ram(bytes.data(), bytes.size(), OPEN_FLAG_READ, file));
        {
            allocation_limit const scope(limit);
            util::load_translation(*file);
        }
        completed = capture.errors().empty();
        if (completed)
        {
            EXPECT_EQ(capture.errors(), "");
            EXPECT_STREQ(util::lang_translate("text 49"), "translation 49");
            // A text without a translation comes back unchanged, which shows that the old
            // catalogue is gone.
            EXPECT_STREQ(util::lang_translate("old"), "old");
        }
        else
        {
            EXPECT_EQ(capture.errors(),
                      "Failed to allocate " + std::to_string(bytes.size()) + " bytes to load translation data file\n");
            EXPECT_STREQ(util::lang_translate("old"), "OLD");
            EXPECT_STREQ(util::lang_translate("text 49"), "text 49");
        }
        // Ends the test if the load never succeeds, since the loop has no other bound.
        ASSERT_LT(limit, 1000);
    }
    // The catalogue is global to the program and would otherwise still be loaded for later tests.
    util::unload_translation();
}
