// The memory system's state in a real .sta file, judged by CPython: shares, anonymous RAM and
// banks as the file holds them, and a hostile bank entry refused with the machine untouched.
#include "emu/memory/emumem.h"

#include "emu/memory/addrmap.h"
#include "lib/util/corefile.h"
#include "emu/save.h"

#include "tests/emu/memrig.h"
#include "tests/support/memorydevice.h"
#include "tests/support/recordingspace.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace
{

using zelk::test::recording_space;
using zelk::test::test_memory_device;

// One machine with a single device whose two spaces give the save manager three kinds of memory
// entry: a named share, RAM without a name and a bank's current entry. The constructor leaves the
// bank and share pointers ready, and the helpers write the state, describe its layout for the
// Python checker and load it back.
class MemoryStateFile : public zelk::test::TempDirTest
{
protected:
    MemoryStateFile()
    {
        recording_space::install_everywhere();
        device_t *const device = [&]
        {
            auto const token = m_rig.config().begin_configuration(m_rig.config().root_device());
            return m_rig.config().device_add("dev", zelk::test::TEST_MEMORY_DEVICE, 0);
        }();
        m_dev = &dynamic_cast<test_memory_device &>(*device);
        m_dev->set_spaces(
            {{0, "program", endianness_t::little, 16, 16, 0}, {1, "data", endianness_t::little, 8, 16, 0}});
        m_dev->m_internal = [](address_map &map, int spacenum)
        {
            if (spacenum == 0)
            {
                // The share is named relative to the device and is looked up later as
                // ":dev:share", while ":bank1" starts with a colon and keeps that full name.
                map(0x0000, 0x0fff).ram().share("share");
                map(0x8000, 0x80ff).bank_rw(":bank1");
            }
            else
                map(0x0000, 0x7fff).ram();
        };
        m_dev->config_complete();
        m_rig.bind_devices();
        m_rig.machine().add_logerror_callback([this](char const *text) { m_log += text; });
        // The maps above take effect here, so the bank and the share can be looked up only
        // afterwards.
        memory().initialize();

        m_bank = memory().bank_find(":bank1");
        m_share = memory().share_find(":dev:share");
        // Three entries of 0x100 bytes fill m_bank_memory exactly: entry k starts at k * 0x100,
        // and the valid numbers are 0 to 2.
        m_bank->configure_entries(0, 3, m_bank_memory, 0x100);
        save().register_postload(save_prepost_delegate([this] { ++m_postloads; }, "postload"));
    }

    memory_manager &memory() { return m_rig.machine().memory(); }
    save_manager &save() { return m_rig.machine().save(); }

    // Word k becomes first + k * step cut to 16 bits, so 0x1234 with step 0x0101 puts 0x1739 in
    // word 5.
    void fill_share(u16 first, u16 step)
    {
        u16 *const words = static_cast<u16 *>(m_share->ptr());
        for (size_t k = 0; k < m_share->bytes() / 2; k++)
            words[k] = u16(first + k * step);
    }

    // Every registered byte of the machine, in body order.
    std::string snapshot()
    {
        std::string bytes;
        void *base;
        u32 size, count, blocks, stride;
        // The loop ends when indexed_item returns null past the last entry. A block holds size *
        // count bytes and the next one starts stride bytes further on, so gaps between blocks are
        // left out.
        for (int i = 0; save().indexed_item(i, base, size, count, blocks, stride); ++i)
            for (u32 b = 0; b < blocks; ++b)
                bytes.append(static_cast<char const *>(base) + size_t(b) * stride, size_t(size) * count);
        return bytes;
    }

    void write_state(std::string const &path)
    {
        util::core_file::ptr file;
        // A failed ASSERT returns from this helper only; the calling test goes on to its own
        // checks.
        ASSERT_FALSE(util::core_file::open(path, OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, file));
        ASSERT_EQ(STATERR_NONE, save().write_file(*file));
    }

    // Writes the entry layout as JSON in the save manager's index order, with the signature, so
    // that the checker can find an entry's bytes by name.
    void write_registry(std::string const &path)
    {
        std::ofstream out(path);
        out << "{\"system\": \"memrig\", \"signature\": " << save().signature() << ", \"entries\": [";
        void *base;
        u32 size, count, blocks, stride;
        for (int i = 0; char const *name = save().indexed_item(i, base, size, count, blocks, stride); ++i)
            out << (i ? ", " : "") << "{\"name\": \"" << name << "\", \"typesize\": " << size
                << ", \"typecount\": " << count << ", \"blockcount\": " << blocks << ", \"stride\": " << stride << "}";
        out << "]}\n";
    }

    save_error load(std::string const &path)
    {
        util::core_file::ptr file;
        // ASSERT cannot be used in a function that returns a value, so a null file is turned into
        // STATERR_NOT_FOUND and fails the caller's status check as well.
        EXPECT_FALSE(util::core_file::open(path, OPEN_FLAG_READ, file)) << path;
        return file ? save().read_file(*file) : STATERR_NOT_FOUND;
    }

    // Standard error is folded into the output, so a script's complaint shows up in the returned
    // text and in the failure message.
    std::string python(std::string const &args)
    {
        auto const result = zelk::test::run_command(
            std::string(ZELK_PYTHON3) + " " +
            zelk::test::shell_quote(std::string(ZELK_SOURCE_DIR) + "/tests/tools/sta_check.py") + " " + args + " 2>&1");
        EXPECT_EQ(0, result.status) << result.out;
        return result.out;
    }

    zelk::test::mem_rig m_rig;
    test_memory_device *m_dev = nullptr;
    memory_bank *m_bank = nullptr;
    memory_share *m_share = nullptr;
    u8 m_bank_memory[0x300] = {};
    std::string m_log;
    int m_postloads = 0;
};

TEST_F(MemoryStateFile, PythonFindsTheShareAnonymousRamAndBankEntry)
{
    if (!zelk::test::have_tool(ZELK_PYTHON3) && !zelk::test::require_tool("python3"))
        return;
    fill_share(0x1234, 0x0101);
    m_bank->set_entry(2);
    write_state(tmp("state.sta"));
    write_registry(tmp("registry.json"));
    EXPECT_EQ("ok: memory/:bank1/0/m_curentry memory/:dev/0/:dev:share memory/:dev/1/0-7fff\n",
              python("check " + tmp("state.sta") + " " + tmp("registry.json")));

    // the file restores what it holds
    fill_share(0, 0);
    m_bank->set_entry(0);
    ASSERT_EQ(STATERR_NONE, load(tmp("state.sta")));
    EXPECT_EQ(2, m_bank->entry());
    // Only the entry number is in the file; the base pointer has to be worked out from it again,
    // here 2 * 0x100.
    EXPECT_EQ(m_bank_memory + 0x200, m_bank->base());
    EXPECT_EQ(0x1234 + 5 * 0x0101, static_cast<u16 const *>(m_share->ptr())[5]);
    EXPECT_EQ(1, m_postloads);
}

TEST_F(MemoryStateFile, AHostileBankEntryIsRefusedAndTheMachineKeepsItsState)
{
    if (!zelk::test::have_tool(ZELK_PYTHON3) && !zelk::test::require_tool("python3"))
        return;
    fill_share(0x1234, 0x0101);
    m_bank->set_entry(2);
    write_state(tmp("state.sta"));
    write_registry(tmp("registry.json"));
    python("craft " + tmp("state.sta") + " " + tmp("registry.json") + " memory/:bank1/0/m_curentry 1000 " +
           tmp("hostile.sta"));
    python("craft " + tmp("state.sta") + " " + tmp("registry.json") + " memory/:bank1/0/m_curentry -1 " +
           tmp("negative.sta"));

    // a state of its own, different from the file's in every memory entry
    fill_share(0xbeef, 3);
    static_cast<u8 *>(memory().share_find(":dev:share")->ptr())[0] = 0x55;
    m_bank->set_entry(1);
    struct hostile
    {
        char const *file;
        char const *line;
    } const cases[] = {
        {"hostile.sta",
         "State load refused: memory_bank::set_entry called for bank ':bank1' with out-of-range entry 1000\n"},
        {"negative.sta",
         "State load refused: memory_bank::set_entry called for bank ':bank1' with out-of-range entry -1\n"},
    };
    for (hostile const &c : cases)
    {
        SCOPED_TRACE(c.file);
        // The callback appends to m_log, so without this the second case would also see the first
        // refusal.
        m_log.clear();
        std::string const before = snapshot();
        EXPECT_EQ(STATERR_INVALID_HEADER, load(tmp(c.file)));
        EXPECT_EQ(c.line, m_log);
        // Compared as a bool so that a mismatch does not print both snapshots, which hold more
        // than 0x9000 bytes each.
        EXPECT_TRUE(before == snapshot()) << "a refused load restores nothing";
        EXPECT_EQ(1, m_bank->entry());
        EXPECT_EQ(m_bank_memory + 0x100, m_bank->base());
        EXPECT_EQ(0, m_postloads);
    }

    // the machine goes on as it was: the honest file still loads
    ASSERT_EQ(STATERR_NONE, load(tmp("state.sta")));
    EXPECT_EQ(2, m_bank->entry());
}

} // namespace
