// The save-state registry: names and shapes of every form of registration.
#include "save.h"

#include "device.h"
#include "emuopts.h"
#include "machine.h"

#include "testosd.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace
{

struct record
{
    u32 value;
    u8 flag;
    u16 pair[2];
};

enum class mode : u16
{
    OFF,
    ON
};

TEST(SaveManager, EveryFormEndsInOneShapedEntry)
{
    emu_options options;
    zelk::test::test_osd_interface osd;
    running_machine machine(options, osd);
    save_manager &save = machine.save();

    u8 byte = 0;
    double real = 0;
    mode state = mode::OFF;
    u32 words[3][4] = {};
    std::vector<u8> bytes(10);
    s16 samples[5] = {};
    record records[6] = {};
    attotime time;

    save.save_item(nullptr, "Module", ":dev", 0, byte, "byte");
    save.save_item(nullptr, "Module", ":dev", 2, real, "real");
    save.save_item(nullptr, "Module", ":dev", 0, state, "state");
    save.save_item(nullptr, "Module", ":dev", 0, words, "words");
    save.save_item(nullptr, "Module", ":dev", 0, bytes, "bytes");
    save.save_pointer(nullptr, "Module", ":dev", 0, samples, "samples", 5);
    save.save_item(nullptr, "Module", ":dev", 0, records, &record::flag, "flags");
    save.save_item(nullptr, "Module", ":dev", 0, records, &record::pair, "pairs");
    save.save_item(nullptr, "global", nullptr, 26, time, "m_basetime");

    struct
    {
        char const *name;
        void const *data;
        u8 size;
        u32 count, blocks, stride;
    } const expected[] = {
        {"Module/:dev/0/byte", &byte, 1, 1, 1, 0},
        {"Module/:dev/2/real", &real, 8, 1, 1, 0},
        {"Module/:dev/0/state", &state, 2, 1, 1, 0},
        {"Module/:dev/0/words", &words, 4, 12, 1, 0},
        {"Module/:dev/0/bytes", bytes.data(), 1, 10, 1, 0},
        {"Module/:dev/0/samples", samples, 2, 5, 1, 0},
        {"Module/:dev/0/flags", &records[0].flag, 1, 1, 6, sizeof(record)},
        {"Module/:dev/0/pairs", &records[0].pair, 2, 2, 6, sizeof(record)},
        {"global/1A/m_basetime.attoseconds", &time.m_attoseconds, 8, 1, 1, 16},
        {"global/1A/m_basetime.seconds", &time.m_seconds, 4, 1, 1, 16},
    };
    ASSERT_EQ(save.registration_count(), int(std::size(expected)));
    for (std::size_t i = 0; i < std::size(expected); ++i)
    {
        auto const &entry = *save.entries()[i];
        auto const &e = expected[i];
        EXPECT_EQ(entry.name(), e.name);
        EXPECT_EQ(entry.data(), e.data) << e.name;
        EXPECT_EQ(entry.typesize(), e.size) << e.name;
        EXPECT_EQ(entry.typecount(), e.count) << e.name;
        EXPECT_EQ(entry.blockcount(), e.blocks) << e.name;
        EXPECT_EQ(entry.stride(), e.stride) << e.name;
    }
    EXPECT_EQ(save.entries()[8]->tag(), "");
    EXPECT_EQ(save.entries()[8]->module(), "global");
    EXPECT_EQ(save.entries()[8]->index(), 26);
}

} // namespace
