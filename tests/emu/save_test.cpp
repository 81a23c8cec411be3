/*
 * Exercises the save state registry: which entries it accepts, how it names, sorts and lays them
 * out, and how states are written to buffers, streams and files, checked and loaded back. The
 * usual path registers variables, closes registration, writes a state, overwrites the variables,
 * loads, and compares memory with what it held before. state_fixture supplies the variables and
 * counts postload calls, so a refused load can be shown to have touched nothing. Layout tests
 * build a registry of their own, while the body and file tests add to the machine's. File tests
 * also pass the state, a JSON list of entries and a raw memory image to a Python script that
 * verifies the file or crafts altered ones.
 */
#include "emu/save.h"

#include "lib/util/corefile.h"
#include "emu/emucore.h"
#include "emu/emuopts.h"
#include "emu/fileio.h"
#include "emu/machine.h"
#include "emu/schedule.h"

#include "tests/support/outputcapture.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/resource.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

namespace
{

using zelk::test::test_machine;

// A small machine state of every registered shape: scalars, an array, an emulated time, one
// member of an array of records, and an entry of no blocks.
struct state_fixture
{
    // Only dword is registered, so a load has to step over word and pad. With dword at offset 4 of
    // an 8-byte record, the four saved values lie 8 bytes apart in memory but follow each other
    // directly in the state.
    struct record
    {
        u16 word;
        u8 pad[2];
        u32 dword;
    };

    u8 byte = 0x5a;
    u16 words[3] = {0x1234, 0xbeef, 0x0001};
    u32 dword = 0xdeadbeef;
    u64 qword = 0x0102030405060708ULL;
    attotime time = attotime(7, 123456789012345678LL);
    record records[4] = {{0x1111, {9, 9}, 0xa0a0a0a0},
                         {0x2222, {9, 9}, 0xb0b0b0b0},
                         {0x3333, {9, 9}, 0xc0c0c0c0},
                         {0x4444, {9, 9}, 0xd0d0d0d0}};
    u32 nothing = 0x77;
    // Not registered itself, so a load cannot overwrite the count it is being checked by.
    int postloads = 0;

    // Call this once per registry and after any other registration, since it ends by closing the
    // registry. The entries keep the addresses of these members and the postload callback captures
    // this, so the fixture must stay where it is while states are saved or loaded.
    void register_all(save_manager &save)
    {
        save.save_item(nullptr, "test", "dev", 0, byte, "byte");
        save.save_item(nullptr, "test", "dev", 0, words, "words");
        save.save_item(nullptr, "test", "dev", 0, dword, "dword");
        save.save_item(nullptr, "test", nullptr, 0, qword, "qword");
        save.save_item(nullptr, "test", "dev", 1, time, "time");
        save.save_item(nullptr, "test", "dev", 0, records, &record::dword, "records");
        // The last three numbers are one element, zero blocks and a stride of 4: the entry has a
        // name and a shape but no data.
        save.save_memory(nullptr, "test", "dev", 0, "nothing", &nothing, 4, 1, 0, 4);
        save.register_postload(save_prepost_delegate([this]() { ++postloads; }, "state_fixture::postload"));
        save.allow_registration(false);
    }

    // Changes registered values only. The word and pad fields are left alone because no load could
    // bring them back, and snapshot() compares them too.
    void scramble()
    {
        byte = 0;
        std::memset(words, 0xff, sizeof(words));
        dword = 1;
        qword = 2;
        time = attotime(3, 4);
        for (record &r : records)
            r.dword = 5;
    }

    // Every registered byte, records padding included, for comparing before and after a load.
    std::string snapshot() const
    {
        std::string bytes;
        auto const add = [&bytes](auto const &value)
        { bytes.append(reinterpret_cast<char const *>(&value), sizeof(value)); };
        add(byte);
        add(words);
        add(dword);
        add(qword);
        // The two parts of the time are added one by one, so that padding inside attotime, whose
        // content is not fixed, cannot make equal states compare unequal.
        add(time.m_attoseconds);
        add(time.m_seconds);
        // Takes the records whole, so a load that wrote to the unregistered word or pad fields
        // would show up as a difference.
        add(records);
        add(nothing);
        return bytes;
    }
};

// A registry of its own over a test machine: the machine's registry already holds what the
// machine itself saves (its scheduler's base time, for one), which would blur exact layouts.
class SaveRegistry : public ::testing::Test
{
protected:
    // Must be declared before m_save, which is constructed from this machine and has to be
    // destroyed before it.
    test_machine m_rig{driver_rigplain};
    save_manager m_save{m_rig.machine()};
    save_manager &save() { return m_save; }
};

// Three entries share the name m/t/0/x, which makes two extra copies and so two reports; the
// fourth differs by its index. Nothing is rejected while registering: duplicates come to light
// when registration is closed.
TEST_F(SaveRegistry, DuplicatesAreReportedOncePerExtraCopyThenFatal)
{
    u8 a = 0, b = 0, c = 0, d = 0;
    save().save_item(nullptr, "m", "t", 0, a, "x");
    save().save_item(nullptr, "m", "t", 0, b, "x");
    save().save_item(nullptr, "m", "t", 0, c, "x");
    save().save_item(nullptr, "m", "t", 1, d, "x");
    // Starts after the registrations, so the text compared below is only what closing the registry
    // prints.
    zelk::test::output_capture output;
    try
    {
        save().allow_registration(false);
        FAIL() << "duplicates accepted";
    }
    catch (emu_fatalerror const &err)
    {
        EXPECT_STREQ(err.what(), "2 duplicate save state entries found.\n");
    }
    EXPECT_EQ(output.errors(),
              "Duplicate save state registration entry (m/t/0/x)\nDuplicate save state registration entry (m/t/0/x)\n");
}

// A name is module, tag, index and item joined by slashes. A null or empty tag drops out together
// with its slash, and the index is in upper-case hexadecimal: 10 gives mod/A/z and 0x1f gives
// mod/tag/1F/a. Sorting by byte value puts digits before capitals and capitals before small
// letters, hence Ab, a, ab.
TEST_F(SaveRegistry, NamesSortByteWiseWithTagAndIndexForms)
{
    u8 v[6] = {};
    save().save_item(nullptr, "mod", "tag", 0, v[0], "ab");
    save().save_item(nullptr, "mod", "tag", 0, v[1], "Ab");
    save().save_item(nullptr, "mod", "tag", 0, v[2], "a");
    save().save_item(nullptr, "mod", "tag", 0x1f, v[3], "a");
    save().save_item(nullptr, "mod", nullptr, 10, v[4], "z");
    save().save_item(nullptr, "mod", "", 2, v[5], "e");
    save().allow_registration(false);

    std::vector<std::string> names;
    void *base;
    u32 size, count, blocks, stride;
    // indexed_item() fills the shape through its reference arguments and returns null past the
    // last entry, which is what ends the loop.
    for (int i = 0; char const *name = save().indexed_item(i, base, size, count, blocks, stride); ++i)
        names.emplace_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"mod/2/e", "mod/A/z", "mod/tag/0/Ab", "mod/tag/0/a", "mod/tag/0/ab",
                                               "mod/tag/1F/a"}));
    // Six entries have the indices 0 to 5, so these two calls lie just outside either end.
    EXPECT_EQ(save().indexed_item(-1, base, size, count, blocks, stride), nullptr);
    EXPECT_EQ(save().indexed_item(6, base, size, count, blocks, stride), nullptr);
}

// The table is in sorted order, not in the order register_all() uses. The seven calls there give
// eight entries, because a time is stored as two: its attoseconds and its seconds.
TEST_F(SaveRegistry, ShapesOfTheItemForms)
{
    state_fixture state;
    state.register_all(save());
    struct expected
    {
        char const *name;
        void const *base;
        u32 size, count, blocks, stride;
    } const table[] = {
        {"test/0/qword", &state.qword, 8, 1, 1, 0},
        {"test/dev/0/byte", &state.byte, 1, 1, 1, 0},
        {"test/dev/0/dword", &state.dword, 4, 1, 1, 0},
        {"test/dev/0/nothing", &state.nothing, 4, 1, 0, 4},
        {"test/dev/0/records", &state.records[0].dword, 4, 1, 4, sizeof(state_fixture::record)},
        {"test/dev/0/words", state.words, 2, 3, 1, 0},
        {"test/dev/1/time.attoseconds", &state.time.m_attoseconds, 8, 1, 1, sizeof(attotime)},
        {"test/dev/1/time.seconds", &state.time.m_seconds, 4, 1, 1, sizeof(attotime)},
    };
    ASSERT_EQ(save().registration_count(), int(std::size(table)));
    for (int i = 0; i < int(std::size(table)); ++i)
    {
        void *base;
        u32 size, count, blocks, stride;
        SCOPED_TRACE(table[i].name);
        EXPECT_STREQ(save().indexed_item(i, base, size, count, blocks, stride), table[i].name);
        EXPECT_EQ(base, table[i].base);
        EXPECT_EQ(size, table[i].size);
        EXPECT_EQ(count, table[i].count);
        EXPECT_EQ(blocks, table[i].blocks);
        EXPECT_EQ(stride, table[i].stride);
    }
}

// Both registries hold the same 4-byte value and differ only in the empty entry. A state from one
// therefore has the right size for the other but not the right signature.
TEST_F(SaveRegistry, AZeroBlockEntryTakesNoBytesButEntersTheSignature)
{
    save_manager other(m_rig.machine());
    u32 value = 0, empty = 0;
    save().save_item(nullptr, "m", nullptr, 0, value, "v");
    save().allow_registration(false);
    other.save_item(nullptr, "m", nullptr, 0, value, "v");
    other.save_memory(nullptr, "m", nullptr, 0, "w", &empty, 4, 1, 0, 4);
    other.allow_registration(false);

    EXPECT_EQ(save().body_size(), other.body_size());
    EXPECT_NE(save().signature(), other.signature());
    // 32 bytes of header and 4 for the value, with nothing added for the empty entry.
    std::vector<u8> buffer(32 + 4);
    EXPECT_EQ(other.write_buffer(buffer.data(), buffer.size()), STATERR_NONE);
}

// With no entries the state is the 32-byte header alone. A signature of zero on the registry's
// side means there is nothing to compare, so whatever the header stores is let through.
TEST_F(SaveRegistry, AnEmptyRegistryHasSignatureZeroAndAcceptsAnyStoredOne)
{
    save().allow_registration(false);
    EXPECT_EQ(save().signature(), 0u);
    std::vector<u8> buffer(32);
    ASSERT_EQ(save().write_buffer(buffer.data(), buffer.size()), STATERR_NONE);
    // The 19 bytes are 8 of magic, the version 2, a flags byte of 0, the 8 letters of the name and
    // the zero after them.
    EXPECT_EQ(std::memcmp(buffer.data(), "ZELKSAVE\x02\x00rigplain\0", 19), 0);
    // Bytes 28 to 31 hold the signature, lowest byte first, so with the next change the stored
    // value becomes 0x9a000012.
    buffer[28] = 0x12;
    buffer[31] = 0x9a;
    EXPECT_EQ(save().read_buffer(buffer.data(), buffer.size()), STATERR_NONE);
    // The state needs exactly 32 bytes. A stated size of 33 is an error rather than a buffer
    // filled in part.
    EXPECT_EQ(save().write_buffer(buffer.data(), 33), STATERR_WRITE_ERROR);
}

// What happens to a late entry depends on the driver. For rigsave it is a fatal error; for
// rigplain the entry is logged and dropped, and from then on writing and reading both fail with
// STATERR_ILLEGAL_REGISTRATIONS.
TEST(SaveRegistryLate, RegistrationAfterCloseDependsOnDeclaredSupport)
{
    for (bool const supports : {false, true})
    {
        SCOPED_TRACE(supports ? "rigsave" : "rigplain");
        test_machine rig(supports ? driver_rigsave : driver_rigplain);
        save_manager &save = rig.machine().save();
        // The machine has entries of its own by now, so later counts are taken relative to this
        // one.
        int const own = save.registration_count();
        u8 early = 1, late = 2;
        save.save_item(nullptr, "m", "t", 0, early, "early");
        save.allow_registration(false);
        std::string const expected =
            "Attempt to register save state entry after state registration is closed!\nModule m tag t name late\n";
        if (supports)
        {
            try
            {
                save.save_item(nullptr, "m", "t", 0, late, "late");
                ADD_FAILURE() << "late registration accepted";
            }
            catch (emu_fatalerror const &err)
            {
                EXPECT_EQ(std::string(err.what()), expected);
            }
        }
        else
        {
            save.save_item(nullptr, "m", "t", 0, late, "late");
            // Only the early entry was added; the late one left the count as it was.
            EXPECT_EQ(save.registration_count(), own + 1);
            std::vector<u8> buffer(33);
            EXPECT_EQ(save.write_buffer(buffer.data(), buffer.size()), STATERR_ILLEGAL_REGISTRATIONS);
            EXPECT_EQ(save.read_buffer(buffer.data(), buffer.size()), STATERR_ILLEGAL_REGISTRATIONS);
            std::stringstream stream;
            EXPECT_EQ(save.write_stream(stream), STATERR_ILLEGAL_REGISTRATIONS);
        }
        // Holds for both drivers: the message goes to the log whether or not it is also thrown.
        ASSERT_FALSE(rig.log().empty());
        EXPECT_EQ(rig.log().back(), expected);
    }
}

// The bodies are empty because these callbacks are only registered, never run by a load. What
// counts is which function and which object a delegate refers to.
struct callback_owner
{
    void one() {}
    void two() {}
    std::string check(save_manager::incoming_state const &) { return std::string(); }
};

// A callback is identified by its function and object, not by its name: registering the same pair
// as "again" is still a duplicate, and the message gives the first name and then the new one.
// Presave and postload keep separate lists, which is why callback_owner::one on the same object
// may appear in both.
TEST_F(SaveRegistry, CallbackRules)
{
    callback_owner a, b;
    save().register_postload(save_prepost_delegate(&callback_owner::one, "callback_owner::one", &a));
    // Another function, or the same function on another object, is a different callback.
    save().register_postload(save_prepost_delegate(&callback_owner::two, "callback_owner::two", &a));
    save().register_postload(save_prepost_delegate(&callback_owner::one, "callback_owner::one", &b));
    save().register_presave(save_prepost_delegate(&callback_owner::one, "callback_owner::one", &a));
    save().register_load_check(save_manager::load_check_delegate(&callback_owner::check, "callback_owner::check", &a));

    // Turns a fatal error into its text, so each rule can be checked in one comparison. A call
    // that wrongly succeeds gives "(accepted)", which matches none of the expected messages.
    auto const message_of = [](auto &&call) -> std::string
    {
        try
        {
            call();
        }
        catch (emu_fatalerror const &err)
        {
            return err.what();
        }
        return "(accepted)";
    };
    EXPECT_EQ(message_of([&] { save().register_postload(save_prepost_delegate(&callback_owner::one, "again", &a)); }),
              "Duplicate save state function (callback_owner::one/again)\n");
    EXPECT_EQ(message_of([&] { save().register_presave(save_prepost_delegate(&callback_owner::one, "again", &a)); }),
              "Duplicate save state function (callback_owner::one/again)\n");
    EXPECT_EQ(
        message_of(
            [&]
            { save().register_load_check(save_manager::load_check_delegate(&callback_owner::check, "again", &a)); }),
        "Duplicate save state function (callback_owner::check/again)\n");
    // From here on a new callback is fatal even for rigplain, where a late entry is merely logged
    // and dropped.
    save().allow_registration(false);
    EXPECT_EQ(message_of([&] { save().register_presave(save_prepost_delegate(&callback_owner::two, "late", &b)); }),
              "Attempt to register callback function after state registration is closed!\n");
    EXPECT_EQ(message_of([&] { save().register_postload(save_prepost_delegate(&callback_owner::two, "late", &b)); }),
              "Attempt to register callback function after state registration is closed!\n");
}

// The machine's own registry: the fixture's entries beside what the machine saves itself.
class SaveBody : public ::testing::Test
{
protected:
    test_machine m_rig{driver_rigplain};
    state_fixture m_state;
    std::size_t m_own_bytes = 0;
    save_manager &save() { return m_rig.machine().save(); }
    void SetUp() override
    {
        // Has to be read before register_all(), which would add the fixture's 47 bytes to the
        // figure.
        m_own_bytes = save().body_size();
        m_state.register_all(save());
    }

    std::vector<u8> buffer()
    {
        std::vector<u8> result(STATE_HEADER_SIZE + save().body_size());
        // A non-fatal check, because the ASSERT macros return without a value and cannot be used
        // in a function that returns one.
        EXPECT_EQ(save().write_buffer(result.data(), result.size()), STATERR_NONE);
        return result;
    }
};

// The postload callback runs once for each successful load and not for a save, so the count goes
// to 1 after the buffer and to 2 after the stream.
TEST_F(SaveBody, BufferAndStreamRoundTrips)
{
    std::string const original = m_state.snapshot();
    std::vector<u8> const state = buffer();
    // 1 + 6 + 4 + 8 + 8 + 4 + 16 bytes; the empty entry takes none.
    EXPECT_EQ(state.size(), 32u + m_own_bytes + 47u);

    m_state.scramble();
    ASSERT_EQ(save().read_buffer(state.data(), state.size()), STATERR_NONE);
    EXPECT_EQ(m_state.snapshot(), original);
    EXPECT_EQ(m_state.postloads, 1);

    std::stringstream stream;
    ASSERT_EQ(save().write_stream(stream), STATERR_NONE);
    // Buffer and stream must give the same bytes. str() copies the content without moving the read
    // position, so read_stream() below still starts at the header.
    EXPECT_EQ(stream.str(), std::string(state.begin(), state.end()));
    m_state.scramble();
    ASSERT_EQ(save().read_stream(stream), STATERR_NONE);
    EXPECT_EQ(m_state.snapshot(), original);
    EXPECT_EQ(m_state.postloads, 2);
}

// The good state is taken before scrambling, so it differs from memory and even a partly applied
// load would change the snapshot.
TEST_F(SaveBody, FailedLoadsChangeNothingAndRunNoPostload)
{
    std::vector<u8> const good = buffer();
    m_state.scramble();
    std::string const before = m_state.snapshot();

    // One byte short of the full size, with the header intact, so the failure comes from the
    // length alone.
    std::vector<u8> shorter(good.begin(), good.end() - 1);
    EXPECT_EQ(save().read_buffer(shorter.data(), shorter.size()), STATERR_READ_ERROR);
    std::stringstream cut(std::string(shorter.begin(), shorter.end()));
    EXPECT_EQ(save().read_stream(cut), STATERR_READ_ERROR);

    // Each value is XORed into the byte at its offset, so any non-zero value is sure to alter it:
    // the version 2 becomes 2 ^ 3 = 1, and the first letter of the name changes case.
    struct header_case
    {
        char const *what;
        std::size_t offset;
        u8 value;
    } const headers[] = {{"magic", 0, 'z'}, {"version", 8, 3}, {"name", 10, 'R'}, {"signature", 30, 0xee}};
    for (auto const &c : headers)
    {
        SCOPED_TRACE(c.what);
        std::vector<u8> bad = good;
        bad[c.offset] ^= c.value;
        EXPECT_EQ(save().read_buffer(bad.data(), bad.size()), STATERR_INVALID_HEADER);
    }
    EXPECT_EQ(m_state.snapshot(), before);
    EXPECT_EQ(m_state.postloads, 0);
}

// The check runs before memory is written. It returns an empty string to accept the state or a
// reason to refuse it, and a refusal leaves the variables alone, skips the postload and is
// reported as STATERR_INVALID_HEADER.
TEST(SaveLoadCheck, SeesTheIncomingStateInHostOrderAndCanRefuse)
{
    // A registry of its own, so that the two entries are the whole body.
    test_machine rig(driver_rigplain);
    save_manager save(rig.machine());
    u16 bank = 2;
    u32 other = 0x11223344;
    int postloads = 0;
    u16 seen = 0;
    bool seen_unknown = true;
    save.save_item(nullptr, "bank", nullptr, 0, bank, "entry");
    save.save_item(nullptr, "z", nullptr, 0, other, "other");
    save.register_postload(save_prepost_delegate([&postloads]() { ++postloads; }, "postload"));
    save.register_load_check(save_manager::load_check_delegate(
        [&](save_manager::incoming_state const &state)
        {
            // incoming() takes the address of a registered variable and gives its bytes in the
            // state being loaded, while bank itself still has its old value.
            std::memcpy(&seen, state.incoming(&bank), sizeof(seen));
            // An address that was never registered gives null; postloads serves as one.
            seen_unknown = state.incoming(&postloads) != nullptr;
            return seen < 4 ? std::string() : std::string("entry too large");
        },
        "bank::check"));
    save.allow_registration(false);

    // 32 bytes of header, then 2 for bank and 4 for other, in the order of their names.
    std::vector<u8> state(32 + 6);
    for (u16 const incoming : {u16(3), u16(9)})
    {
        bank = incoming;
        other = 0xcafe;
        ASSERT_EQ(save.write_buffer(state.data(), state.size()), STATERR_NONE);
        // The byte-swapped form goes through a copy; the check must still see host order.
        std::vector<u8> swapped = state;
        // Marks the body as being in the opposite byte order. Each value is then reversed as a
        // unit, bank at 32 to 33 and other at 34 to 37; the header's own fields stay as they are.
        swapped[9] = STATE_FLAG_SWAPPED;
        std::swap(swapped[32], swapped[33]);
        std::reverse(swapped.begin() + 34, swapped.end());
        for (auto const *form : {&state, &swapped})
        {
            // Neither value occurs in the state, so it is plain afterwards whether the load wrote
            // to memory.
            bank = 1;
            other = 0;
            // Without this the log would still hold the refusal of the previous form, and the
            // comparison with a single line would fail.
            rig.clear_log();
            save_error const result = save.read_buffer(form->data(), form->size());
            EXPECT_EQ(seen, incoming);
            EXPECT_FALSE(seen_unknown);
            if (incoming < 4)
            {
                EXPECT_EQ(result, STATERR_NONE);
                EXPECT_EQ(bank, incoming);
                EXPECT_EQ(other, 0xcafeu);
            }
            else
            {
                EXPECT_EQ(result, STATERR_INVALID_HEADER);
                EXPECT_EQ(bank, 1);
                EXPECT_EQ(other, 0u);
                EXPECT_EQ(rig.log(), std::vector<std::string>{"State load refused: entry too large\n"});
            }
        }
    }
    // Only the state with 3 loads, once in each byte order; the one with 9 is refused both times.
    EXPECT_EQ(postloads, 2);
}

// Stretches of like entries (one size, one block each) are restored together; each value must
// still land at its own address, and the stretches around a strided entry stay in step.
TEST(SaveLayout, StretchesOfLikeEntriesRestoreEachAtItsOwnAddress)
{
    // The names sort in the order of registration (a0 to a4, b0 to b2 and so on), so the state
    // holds runs of 4-byte, 2-byte, 3-byte and 8-byte entries, then the strided one, then single
    // bytes.
    test_machine rig(driver_rigplain);
    save_manager save(rig.machine());
    struct values
    {
        u32 a[5];
        u16 b[3];
        u8 c[2][3];
        u64 d[2];
        struct
        {
            u16 field;
            u16 other;
        } e[3];
        u8 f[2];
    } v{};
    // Gives every element a different value, so one restored to a neighbour's address cannot go
    // unnoticed.
    auto const fill = [&v]
    {
        for (int i = 0; i < 5; ++i)
            v.a[i] = 0x11110000u + i;
        for (int i = 0; i < 3; ++i)
            v.b[i] = u16(0x2200 + i);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 3; ++j)
                v.c[i][j] = u8(0x30 + i * 3 + j);
        for (int i = 0; i < 2; ++i)
            v.d[i] = 0x4444444400000000ULL + i;
        for (int i = 0; i < 3; ++i)
            v.e[i] = {u16(0x5500 + i), u16(0x6600 + i)};
        v.f[0] = 0x77;
        v.f[1] = 0x78;
    };
    // Each registered name gets a row of its own, which stays valid to the end of the test.
    // Fourteen of the sixteen rows are used, so more entries may call for a larger array.
    char names[16][16];
    int n = 0;
    auto const name = [&](char prefix, int i)
    {
        std::snprintf(names[n], sizeof(names[n]), "%c%d", prefix, i);
        return names[n++];
    };
    for (int i = 0; i < 5; ++i)
        save.save_item(nullptr, "m", nullptr, 0, v.a[i], name('a', i));
    for (int i = 0; i < 3; ++i)
        save.save_item(nullptr, "m", nullptr, 0, v.b[i], name('b', i));
    for (int i = 0; i < 2; ++i)
        save.save_item(nullptr, "m", nullptr, 0, v.c[i], name('c', i));
    for (int i = 0; i < 2; ++i)
        save.save_item(nullptr, "m", nullptr, 0, v.d[i], name('d', i));
    // Three blocks of one 2-byte element, one struct apart: only field is saved, and other is
    // stepped over.
    save.save_memory(nullptr, "m", nullptr, 0, "e", &v.e[0].field, 2, 1, 3, sizeof(v.e[0]));
    for (int i = 0; i < 2; ++i)
        save.save_item(nullptr, "m", nullptr, 0, v.f[i], name('f', i));
    save.allow_registration(false);

    fill();
    values const original = v;
    std::vector<u8> state(STATE_HEADER_SIZE + save.body_size());
    ASSERT_EQ(save.write_buffer(state.data(), state.size()), STATERR_NONE);
    // After the header come five u32, three u16, two rows of three bytes, two u64, three strided
    // u16 and two single bytes.
    ASSERT_EQ(state.size(), 32u + 20 + 6 + 6 + 16 + 6 + 2);
    // Everything is cleared, then other is put back by hand. It is not part of the state, so
    // otherwise the comparison of the whole struct could not succeed.
    std::memset(&v, 0, sizeof(v));
    for (auto &record : v.e)
        record.other = original.e[&record - v.e].other;
    ASSERT_EQ(save.read_buffer(state.data(), state.size()), STATERR_NONE);
    EXPECT_EQ(std::memcmp(&v, &original, sizeof(v)), 0);
    // The second load starts with other at zero, to show that the loader leaves it alone instead
    // of writing a value that happens to match.
    std::memset(v.e, 0, sizeof(v.e));
    ASSERT_EQ(save.read_buffer(state.data(), state.size()), STATERR_NONE);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(v.e[i].field, original.e[i].field);
        EXPECT_EQ(v.e[i].other, 0) << "a strided entry writes only its own field";
    }
}

// The files are judged and crafted by CPython, for a system of the longest short name a system
// can have (16 letters; the header's name field of 18 bytes keeps two zero bytes after it).
constexpr char const *LONG_NAME = "rigsixteenletter";

class SaveFile : public zelk::test::TempDirTest
{
protected:
    test_machine m_rig{driver_rigsixteenletter};
    state_fixture m_state;
    int m_own_entries = 0;
    save_manager &save() { return m_rig.machine().save(); }

    // The machine's own registry, so the file is the machine's whole state.
    void SetUp() override
    {
        // Counted before the fixture registers, so that a test can work out the total the Python
        // script should report.
        m_own_entries = save().registration_count();
        m_state.register_all(save());
    }

    // Runs the script and fails the test if it exits with anything but 0, showing its output; 2>&1
    // brings error text into that output. Only the script path is quoted here, so args must
    // already be in the form the shell should see.
    std::string python(std::string const &args)
    {
        auto const result = zelk::test::run_command(
            std::string(ZELK_PYTHON3) + " " +
            zelk::test::shell_quote(std::string(ZELK_SOURCE_DIR) + "/tests/tools/check_sta.py") + " " + args + " 2>&1");
        EXPECT_EQ(result.status, 0) << result.out;
        return result.out;
    }

    void write_state(std::string const &path)
    {
        util::core_file::ptr file;
        ASSERT_FALSE(util::core_file::open(path, OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, file));
        ASSERT_EQ(save().write_file(*file), STATERR_NONE);
    }

    // Describes the entries as JSON in the order of indexed_item(), the same order write_memory()
    // follows. Names go in without escaping, so they must not contain quotes or backslashes.
    void write_registry(std::string const &path)
    {
        std::ofstream out(path);
        out << "{\"system\": \"" << LONG_NAME << "\", \"signature\": " << save().signature() << ", \"entries\": [";
        void *base;
        u32 size, count, blocks, stride;
        for (int i = 0; char const *name = save().indexed_item(i, base, size, count, blocks, stride); ++i)
            out << (i ? ", " : "") << "{\"name\": \"" << name << "\", \"typesize\": " << size
                << ", \"typecount\": " << count << ", \"blockcount\": " << blocks << ", \"stride\": " << stride << "}";
        out << "]}\n";
    }

    // Copies the registered variables straight from memory, without the registry's own writer, so
    // the file it wrote can be judged against an independent image. Each block is size * count
    // bytes: records gives four blocks of 4 bytes taken 8 apart, and an entry of no blocks gives
    // nothing.
    void write_memory(std::string const &path)
    {
        std::ofstream out(path, std::ios::binary);
        void *base;
        u32 size, count, blocks, stride;
        for (int i = 0; save().indexed_item(i, base, size, count, blocks, stride); ++i)
            for (u32 b = 0; b < blocks; ++b)
                out.write(static_cast<char const *>(base) + std::size_t(b) * stride, std::streamsize(size * count));
    }

    // Every call opens the file afresh, so reading starts at the header. If it cannot be opened
    // the test is marked as failed and STATERR_NOT_FOUND is returned, which keeps the null pointer
    // from being used.
    save_error load(std::string const &path)
    {
        util::core_file::ptr file;
        EXPECT_FALSE(util::core_file::open(path, OPEN_FLAG_READ, file)) << path;
        return file ? save().read_file(*file) : STATERR_NOT_FOUND;
    }
};

TEST_F(SaveFile, PythonReadsWhatWasWritten)
{
    if (!zelk::test::have_tool(ZELK_PYTHON3) && !zelk::test::require_tool("python3"))
        return;
    // The three files must describe the same moment, so no registered value may change between
    // these calls.
    write_state(tmp("state.sta"));
    write_registry(tmp("registry.json"));
    write_memory(tmp("memory.bin"));
    // Ties the test to the driver's name field: if that field grew, this name would no longer be
    // the longest possible and the check would fail.
    ASSERT_EQ(std::strlen(LONG_NAME), sizeof(game_driver::name) - 1);
    // The 8 stands for the fixture's entries, with the time counted as two. It must change along
    // with register_all().
    std::string const expected = "ok: " + std::to_string(m_own_entries + 8) + " entries";
    EXPECT_NE(python(tmp("state.sta") + " " + tmp("registry.json") + " " + tmp("memory.bin")).find(expected),
              std::string::npos);
}

// Global because the message callback is a plain function with no argument for a context. A test
// clears it before use, or it would find messages left by an earlier one.
std::vector<std::string> g_messages;
// Formats the message at once, since the arguments are only valid during the call. Text beyond 511
// characters is cut off.
void collect_message(char const *fmt, ...)
{
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    g_messages.emplace_back(text);
}

TEST_F(SaveFile, CraftedFilesLoadOrFailWithTheRightError)
{
    if (!zelk::test::have_tool(ZELK_PYTHON3) && !zelk::test::require_tool("python3"))
        return;
    std::string const original = m_state.snapshot();
    write_state(tmp("state.sta"));
    write_registry(tmp("registry.json"));
    // Writes a set of altered copies of the state into the temporary directory, one per case
    // below, named after the case with .sta added.
    python("craft " + tmp("state.sta") + " " + tmp("registry.json") + " " + m_tmp.str());

    // Each file is judged twice, by a full load and by check_file(), which looks at the header
    // only. The two may disagree: truncated, corrupt and short fail to load with a read error
    // although their headers are accepted.
    struct file_case
    {
        char const *name;
        save_error result;
        char const *check_message; // what check_file reports, or null when it accepts the header
    } const cases[] = {
        {"otherflags", STATERR_NONE, nullptr},
        {"trailing", STATERR_NONE, nullptr},
        {"longer", STATERR_NONE, nullptr},
        {"version3", STATERR_INVALID_HEADER, "Wrong version in save file (version 3, expected 2)"},
        {"badmagic", STATERR_INVALID_HEADER, "This is not a ZELK save file"},
        {"othername", STATERR_INVALID_HEADER, "'File is not a valid savestate file for game 'rigsixteenletter'."},
        {"othersig", STATERR_INVALID_HEADER, "Incompatible save file (signature %08x, expected %08x)"},
        {"truncated", STATERR_READ_ERROR, nullptr},
        {"corrupt", STATERR_READ_ERROR, nullptr},
        {"short", STATERR_READ_ERROR, nullptr},
        {"headeronly", STATERR_READ_ERROR, "Could not read ZELK save file header"},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.name);
        m_state.scramble();
        m_state.postloads = 0;
        // Taken after scrambling, so it is what memory must still hold if the load fails. A
        // successful load must bring back the original instead.
        std::string const before = m_state.snapshot();
        EXPECT_EQ(load(tmp(std::string(c.name) + ".sta")), c.result);
        EXPECT_EQ(m_state.snapshot(), c.result == STATERR_NONE ? original : before);
        EXPECT_EQ(m_state.postloads, c.result == STATERR_NONE ? 1 : 0);

        util::core_file::ptr file;
        ASSERT_FALSE(util::core_file::open(tmp(std::string(c.name) + ".sta"), OPEN_FLAG_READ, file));
        g_messages.clear();
        save_error const checked = save_manager::check_file(m_rig.machine(), *file, LONG_NAME, collect_message);
        if (!c.check_message)
        {
            EXPECT_EQ(checked, STATERR_NONE);
            EXPECT_TRUE(g_messages.empty());
            continue;
        }
        ASSERT_EQ(g_messages.size(), 1u);
        // The othersig message is a format string still to be filled in. Its file stores the
        // signature with the top and bottom bits flipped, so 0x12345678 would be reported as
        // 92345679.
        std::string expected = c.check_message;
        if (std::string_view(c.name) == "othersig")
            expected = util::string_format(c.check_message, save().signature() ^ 0x80000001, save().signature());
        EXPECT_EQ(g_messages[0], expected);
        // A header that cannot be read in full is a read error; one that was read but does not fit
        // is an invalid header.
        EXPECT_EQ(checked, std::string_view(c.name) == "headeronly" ? STATERR_READ_ERROR : STATERR_INVALID_HEADER);
    }
}

TEST_F(SaveFile, ASwappedFileTurnsEveryWideElementRound)
{
    if (!zelk::test::have_tool(ZELK_PYTHON3) && !zelk::test::require_tool("python3"))
        return;
    write_state(tmp("state.sta"));
    write_registry(tmp("registry.json"));
    python("craft " + tmp("state.sta") + " " + tmp("registry.json") + " " + m_tmp.str());
    m_state.scramble();
    ASSERT_EQ(load(tmp("swapped.sta")), STATERR_NONE);
    // Python swapped the elements in the file; the loader swaps them back.
    state_fixture const fresh;
    // A new fixture holds the same initial values that were written before scrambling, so it can
    // stand for the original state.
    EXPECT_EQ(m_state.snapshot(), fresh.snapshot());
}

// The header's name field is 18 bytes and may be full, with no zero at the end. A 19-letter name
// matches because its last letter is not compared, while a 17-letter one fails where its
// terminator meets the r.
TEST(SaveValidateHeader, NamesAreComparedOverTheFieldOnly)
{
    u8 header[STATE_HEADER_SIZE] = {'Z', 'E', 'L', 'K', 'S', 'A', 'V', 'E', 2, 0};
    std::memcpy(header + 10, "abcdefghijklmnopqr", 18); // 18 characters, no terminator
    // Stored lowest byte first, so the signature reads as 0x00000078. The calls below that pass 0
    // as the expected signature skip this comparison.
    header[28] = 0x78;
    EXPECT_EQ(save_manager::validate_header(header, "abcdefghijklmnopqr", 0, nullptr, ""), STATERR_NONE);
    EXPECT_EQ(save_manager::validate_header(header, "abcdefghijklmnopqrs", 0, nullptr, ""), STATERR_NONE);
    EXPECT_EQ(save_manager::validate_header(header, "abcdefghijklmnopq", 0, nullptr, ""), STATERR_INVALID_HEADER);
    // A null name leaves out the name comparison, so only the signature decides here and in the
    // failing call below.
    EXPECT_EQ(save_manager::validate_header(header, nullptr, 0x78, nullptr, ""), STATERR_NONE);
    g_messages.clear();
    EXPECT_EQ(save_manager::validate_header(header, nullptr, 0x79, collect_message, "pre: "), STATERR_INVALID_HEADER);
    ASSERT_EQ(g_messages.size(), 1u);
    // The last argument of validate_header() is put in front of the message, and both signatures
    // are printed as eight hexadecimal digits.
    EXPECT_EQ(g_messages[0], "pre: Incompatible save file (signature 00000078, expected 00000079)");
}

} // anonymous namespace
