/*
 * Checks how a machine's state is named, written to disk and read back. The fixture gives each of
 * its tests a temporary state folder and a started machine with one registered value. A request is
 * either scheduled and then carried out by handle_saveload(), or done at once by the immediate
 * calls, and its result shows in the popup text, the value and the folder. Further tests cover the
 * output file that replaces its target on commit, and a round trip with outputs and timers.
 */
#include "emu/machine.h"

#include "emu/emuopts.h"
#include "emu/fileio.h"
#include "emu/output.h"
#include "emu/save.h"
#include "emu/schedule.h"

#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using zelk::test::test_machine;

TEST(MachineSaveStatename, TemplatesExpand)
{
    running_machine::image_basename_list const mounted = {{"cart", "sonic"}, {"flop", nullptr}, {"dots", ".."}};
    // A %d_ name that finds no usable medium makes the whole template fall back to the system
    // name. The result also ends at the first dot: states.old/%g gives states, and the %g after it
    // is lost. A hyphen ends a device name, so %d_cart-%g gives sonic-abc.
    struct statename_case
    {
        char const *option;
        char const *expected;
    } const cases[] = {
        {nullptr, "abc"},
        {"", "abc"},
        {"%g/%d_cart", "abc/sonic"},
        {"%d_cart_%d_flop", "abc"},
        {"%d_flop", "abc"}, // nothing mounted
        {"%d_dots", "abc"}, // never a folder that leaves the state folder
        {"%d_disk", "abc"}, // no such device
        {"states.old/%g", "states"},
        {"x/%g.y/%g", "x/abc"},
        {"%d_cart-%g", "sonic-abc"},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.option ? c.option : "(null)");
        EXPECT_EQ(running_machine::expand_statename(c.option, "abc", mounted), c.expected);
    }
}

class MachineSaveload : public zelk::test::TempDirTest
{
protected:
    std::unique_ptr<test_machine> m_rig;
    u32 m_value = 0x1234;
    int m_postloads = 0;

    void SetUp() override
    {
        std::string const folder = m_tmp.str();
        m_rig = std::make_unique<test_machine>(driver_rigplain, [folder](emu_options &options)
                                               { options.set_value("state_directory", folder, 151); });
        save_manager &save = m_rig->machine().save();
        save.save_item(nullptr, "m", nullptr, 0, m_value, "value");
        save.register_postload(save_prepost_delegate([this]() { ++m_postloads; }, "postload"));
        // The value and the postload callback are registered first, and registration closes last,
        // once the machine has been started and reset. From then on the set of saved items is
        // fixed.
        m_rig->start_and_reset();
        save.allow_registration(false);
    }
    running_machine &machine() { return m_rig->machine(); }
};

TEST_F(MachineSaveload, FileNames)
{
    char const *searchpath = "unset";
    // A relative name goes below the system's folder, gains .sta and is searched for in the state
    // folder. An absolute name is used as it stands, with no extension added and a null search
    // path.
    EXPECT_EQ(machine().compose_saveload_filename("1", &searchpath), "rigplain/1.sta");
    EXPECT_STREQ(searchpath, m_tmp.str().c_str());
    EXPECT_EQ(machine().compose_saveload_filename("/abs/name", &searchpath), "/abs/name");
    EXPECT_EQ(searchpath, nullptr);
}

TEST_F(MachineSaveload, RemoteSlotsAreBareNames)
{
    // A remote slot has to be one plain name, since the text becomes part of a path: ../x would
    // climb out of the system's folder, and a/b would reach into another one.
    for (char const *slot : {"../x", "a/b", "", ".."})
    {
        SCOPED_TRACE(slot);
        m_rig->clear_log();
        EXPECT_FALSE(machine().schedule_remote_save(slot));
        EXPECT_FALSE(machine().schedule_remote_load(slot));
        EXPECT_FALSE(machine().saveload_pending());
        ASSERT_EQ(m_rig->log().size(), 2u);
        EXPECT_EQ(m_rig->log()[0],
                  std::string("Refused save of state '") + slot + "' from a network client: not a slot name\n");
        EXPECT_EQ(m_rig->log()[1],
                  std::string("Refused load of state '") + slot + "' from a network client: not a slot name\n");
    }
    EXPECT_TRUE(machine().schedule_remote_save("slot1"));
    EXPECT_TRUE(machine().saveload_pending());
}

TEST_F(MachineSaveload, SaveThenLoadThroughTheStateFolder)
{
    machine().schedule_load("missing");
    m_rig->handle_saveload();
    EXPECT_EQ(m_rig->popup_text(), "Error: No savestate file to load.");
    EXPECT_FALSE(machine().saveload_pending());
    EXPECT_EQ(m_value, 0x1234u);

    machine().pause();
    machine().schedule_save("1");
    EXPECT_FALSE(machine().paused()); // scheduling resumes
    m_rig->handle_saveload();
    EXPECT_EQ(m_rig->popup_text(),
              "State successfully saved.\nWarning: Save states are not officially supported for this machine.");
    // The text has 93 characters, so 93 / 40 = 2 and the popup stays for 2 + 2 = 4 seconds.
    EXPECT_EQ(m_rig->popup_seconds(), int(m_rig->popup_text().size() / 40) + 2);
    EXPECT_TRUE(std::filesystem::exists(tmp("rigplain/1.sta")));
    // Nothing but the state itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp("rigplain")), {}), 1);

    // The value is changed first, so that 0x1234 afterwards can only come from the file. The
    // postload callback has run once by then: the failed load of "missing" did not call it.
    m_value = 99;
    machine().immediate_load("1");
    EXPECT_EQ(m_rig->popup_text(),
              "State successfully loaded.\nWarning: Save states are not officially supported for this machine.");
    EXPECT_EQ(m_value, 0x1234u);
    EXPECT_EQ(m_postloads, 1);

    zelk::test::write_file(tmp("rigplain/bad.sta"), "ZELKSAVE\x03");
    machine().immediate_load("bad");
    EXPECT_EQ(m_rig->popup_text(), "Error: Unable to load state due to a read error (file is likely corrupt).");
}

TEST_F(MachineSaveload, PendingAnonymousTimerDelaysThenAbandonsTheSave)
{
    // A periodic timer keeps the slices short, as running devices would.
    emu_timer *const ticks = machine().scheduler().timer_alloc(timer_expired_delegate([](s32) {}, "ticks"));
    ticks->adjust(attotime::from_msec(100), 0, attotime::from_msec(100));
    // An anonymous timer cannot be stored in a state, so the save waits for it to expire. At five
    // seconds it outlasts the one second that a save may wait.
    machine().scheduler().timer_set(attotime::from_seconds(5), timer_expired_delegate([](s32) {}, "anonymous"));
    machine().schedule_save("late");
    attotime const requested = machine().scheduler().time();
    int slices = 0;
    // Each turn runs one slice and then tries the save again. A request still pending may be at
    // most a second old; the first try beyond that gives up and clears it.
    while (machine().saveload_pending())
    {
        ++slices;
        machine().scheduler().timeslice();
        m_rig->handle_saveload();
        if (machine().saveload_pending())
        {
            EXPECT_LE(machine().scheduler().time() - requested, attotime::from_seconds(1));
        }
    }
    EXPECT_GT(machine().scheduler().time() - requested, attotime::from_seconds(1));
    // With a timer due every 100 ms a slice covers at most 100 ms, so passing one second takes at
    // least ten of them.
    EXPECT_GE(slices, 10);
    EXPECT_EQ(m_rig->popup_text(), "Unable to save due to pending anonymous timers. See error.log for details.");
    EXPECT_FALSE(std::filesystem::exists(tmp("rigplain/late.sta")));
}

// A real write failure: the file size limit, with its signal ignored, makes writes fail.
TEST_F(MachineSaveload, AFailedWriteKeepsThePreviousState)
{
    machine().immediate_save("keep");
    std::string const previous = zelk::test::read_file(tmp("rigplain/keep.sta"));
    ASSERT_FALSE(previous.empty());

    // The state must outgrow the limit: a registry of a larger system in a child process.
    pid_t const child = fork();
    ASSERT_GE(child, 0);
    // The file size limit belongs to the whole process, and an ordinary process cannot raise a
    // lowered hard limit again. Setting it in a child leaves the parent free to write.
    if (child == 0)
    {
        // By default SIGXFSZ kills the process at the limit. Ignored, it lets the write return an
        // error that the save can report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit const limit{40, 40};
        setrlimit(RLIMIT_FSIZE, &limit);
        m_value = 0x5678;
        machine().immediate_save("keep");
        bool const ok = m_rig->popup_text() ==
                        "Error: Unable to save state due to a write error. Verify there is enough disk space.";
        // _exit() skips destructors and exit handlers, so the child neither removes the temporary
        // folder that the parent still reads nor goes on with other tests. Its exit code carries
        // the result to the parent.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save did not report the write error";
    EXPECT_EQ(zelk::test::read_file(tmp("rigplain/keep.sta")), previous);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp("rigplain")), {}), 1);
}

TEST(AtomicOutputFile, ReplacesOnlyOnCommit)
{
    zelk::test::temp_folder folder;
    std::filesystem::create_directory(folder / "sub");
    zelk::test::write_file(folder / "sub/target", "old");
    {
        atomic_output_file file(folder.str());
        // Here open(), write() and commit() return an error, so false means success.
        ASSERT_FALSE(file.open("sub/target"));
        std::size_t actual;
        ASSERT_FALSE(file.file().write("new", 3, actual));
        // The new bytes go to another file in the meantime, so readers still find "old". Leaving
        // the block without commit() throws that file away, and the folder again holds one entry.
        EXPECT_EQ(zelk::test::read_file(folder / "sub/target"), "old");
    }
    EXPECT_EQ(zelk::test::read_file(folder / "sub/target"), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "sub"), {}), 1);

    atomic_output_file file(folder.str());
    ASSERT_FALSE(file.open("new/folder/target"));
    std::size_t actual;
    ASSERT_FALSE(file.file().write("made", 4, actual));
    ASSERT_FALSE(file.commit());
    EXPECT_EQ(zelk::test::read_file(folder / "new/folder/target"), "made");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "new/folder"), {}), 1);
}

TEST(AtomicOutputFile, KeepsTheReplacedFilesPermissionsAndGivesANewOneTheUsualOnes)
{
    zelk::test::temp_folder folder;
    ::mode_t const old_mask = ::umask(027);
    auto const write = [&folder](char const *name)
    {
        atomic_output_file file(folder.str());
        ASSERT_FALSE(file.open(name));
        std::size_t actual;
        ASSERT_FALSE(file.file().write("x", 1, actual));
        ASSERT_FALSE(file.commit());
    };
    auto const mode = [&folder](char const *name)
    {
        struct stat info;
        EXPECT_EQ(::stat((folder / name).c_str(), &info), 0) << name;
        return info.st_mode & 07777;
    };
    write("new.ini");
    zelk::test::write_file(folder / "shared.ini", "old");
    ::chmod((folder / "shared.ini").c_str(), 0664);
    // With umask 027 in force a fresh file could not have the group's write bit: 0666 becomes
    // 0640. Finding 0664 afterwards shows that the mode was taken from the replaced file.
    write("shared.ini");
    ::umask(old_mask);
    EXPECT_EQ(mode("new.ini"), 0640u) << "0666 less the umask, not mkstemp's 0600";
    EXPECT_EQ(mode("shared.ini"), 0664u);
    EXPECT_EQ(zelk::test::read_file(folder / "shared.ini"), "x");
}

// A whole state through the machine's own save and load: registered items, the outputs (only the changed ones are
// announced, in name order) and the timers.
TEST(MachineSaveRoundTrip, RestoresItemsOutputsAndTimers)
{
    zelk::test::temp_folder folder;
    std::string const path = folder.str();
    test_machine rig(driver_rigplain,
                     [&path](emu_options &options) { options.set_value("state_directory", path, 151); });
    running_machine &machine = rig.machine();
    device_scheduler &scheduler = machine.scheduler();
    save_manager &save = machine.save();

    u8 byte = 0x11;
    u32 words[2] = {0x22334455, 0x66778899};
    attotime when(3, 5);
    save.save_item(nullptr, "m", nullptr, 0, byte, "byte");
    save.save_item(nullptr, "m", nullptr, 0, words, "words");
    save.save_item(nullptr, "m", nullptr, 0, when, "when");
    machine.output().set_value("lamp", 1);
    machine.output().set_value("digit", 5);
    machine.output().set_value("same", 9);
    machine.output().register_save();
    std::vector<std::string> fired;
    auto const logging = [&](char const *name)
    {
        return scheduler.timer_alloc(timer_expired_delegate(
            [&fired, &scheduler, name](s32 param)
            { fired.push_back(std::string(name) + ":" + std::to_string(param) + "@" + scheduler.time().as_string(3)); },
            name));
    };
    emu_timer *const periodic = logging("periodic");
    emu_timer *const oneshot = logging("oneshot");
    rig.run_until(attotime::zero); // its own timer is registered before registration closes
    rig.start_and_reset();
    save.allow_registration(false);

    periodic->adjust(attotime::from_msec(10), 3, attotime::from_msec(10));
    oneshot->adjust(attotime::from_msec(25), 4);
    // The state is saved at 15 ms, between two firings: periodic has fired at 10 ms and is due at
    // 20, and oneshot is due at 25.
    rig.run_until(attotime::from_msec(15));
    ASSERT_EQ(fired, std::vector<std::string>{"periodic:3@0.010"});
    machine.immediate_save("rt");
    ASSERT_EQ(rig.popup_text().rfind("State successfully saved.", 0), 0u) << rig.popup_text();

    // The saved values are now disturbed, apart from words[0] and the output "same". The latter
    // keeps its 9 to show that a load does not announce an output it leaves unchanged.
    byte = 0;
    words[1] = 0;
    when = attotime::never;
    machine.output().set_value("lamp", 7);
    machine.output().set_value("digit", 6);
    periodic->adjust(attotime::from_msec(100), 9, attotime::from_msec(50));
    oneshot->enable(false);
    rig.run_until(attotime::from_msec(40));
    fired.clear();
    std::vector<std::string> heard;
    machine.output().set_global_notifier(
        [](char const *name, s32 value, void *param)
        { static_cast<std::vector<std::string> *>(param)->push_back(name + std::string("=") + std::to_string(value)); },
        &heard);

    machine.immediate_load("rt");
    ASSERT_EQ(rig.popup_text().rfind("State successfully loaded.", 0), 0u) << rig.popup_text();
    EXPECT_EQ(byte, 0x11);
    EXPECT_EQ(words[0], 0x22334455u);
    EXPECT_EQ(words[1], 0x66778899u);
    EXPECT_EQ(when, attotime(3, 5));
    EXPECT_EQ(heard, (std::vector<std::string>{"digit=5", "lamp=1"}));
    EXPECT_EQ(machine.output().get_value("same"), 9);
    // Time itself goes back, from 40 ms to the 15 ms of the save, and the timers are due at 20 and
    // 25 ms again. Running on to 30 then gives the firings at 20, 25 and 30.
    EXPECT_EQ(machine.time(), attotime::from_msec(15));
    EXPECT_EQ(periodic->param(), 3);
    EXPECT_EQ(periodic->period(), attotime::from_msec(10));
    EXPECT_EQ(periodic->expire(), attotime::from_msec(20));
    EXPECT_TRUE(oneshot->enabled());
    EXPECT_EQ(oneshot->expire(), attotime::from_msec(25));
    rig.run_until(attotime::from_msec(30));
    EXPECT_EQ(fired, (std::vector<std::string>{"periodic:3@0.020", "oneshot:4@0.025", "periodic:3@0.030"}));
}

} // anonymous namespace
