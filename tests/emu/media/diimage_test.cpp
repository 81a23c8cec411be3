// The image interface: names, formats, errors, the open plan, loads and creates, hashes,
// battery files and software-list mounts, on the rig's test image device.
#include "emu/diimage.h"

#include "mediafixtures.h"
#include "mediasystems.h"

#include "emu/emuopts.h"
#include "emu/emucore.h"
#include "emu/mconfig.h"
#include "emu/softlist_dev.h"

#include "tests/support/imagedevices.h"
#include "tests/support/outputcapture.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace
{

using zelk::test::ImageTest;
using zelk::test::media_configuration;
using zelk::test::output_capture;
using zelk::test::read_file;
using zelk::test::run_command;
using zelk::test::shell_quote;
using zelk::test::SoftwareMount;
using zelk::test::test_image_device;
using zelk::test::test_machine;
using zelk::test::write_file;

// Names are numbered per device in configuration order. A device is counted with those before it
// that share its type name or its brief name, so "x" becomes other3 and cart3 after two
// cartridges. A device that shares neither name gets no number in its instance and brief names,
// yet its canonical name still carries one: "f" stays floppydisk but is canonically floppydisk1.
TEST_F(ImageTest, InstanceNamesCountSharedTypeNames)
{
    auto m = make_machine({{"c1"}, {"c2"}, {"f", "floppydisk", "flop"}, {"x", "other", "cart"}});
    struct names
    {
        char const *tag, *instance, *brief, *canonical;
    };
    // "x" shares only the brief name with the cartridges, and counts with them.
    static names const expected[] = {
        {"c1", "cartridge1", "cart1", "cartridge1"},
        {"c2", "cartridge2", "cart2", "cartridge2"},
        {"f", "floppydisk", "flop", "floppydisk1"},
        {"x", "other3", "cart3", "other3"},
    };
    for (names const &e : expected)
    {
        auto &dev = m->device<test_image_device>(e.tag);
        EXPECT_EQ(dev.instance_name(), e.instance) << e.tag;
        EXPECT_EQ(dev.brief_instance_name(), e.brief) << e.tag;
        EXPECT_EQ(dev.canonical_instance_name(), e.canonical) << e.tag;
    }
}

TEST_F(ImageTest, FileNamesFormatsAndErrors)
{
    auto m = make_machine({{"c"}});
    auto &dev = m->device<test_image_device>("c");
    // The three separators test different rules. The base name starts after the last of slash,
    // backslash or colon, giving d.tar.gz, while the working directory is cut at the forward slash
    // alone and so stays "a/". The extension is what follows the last dot, which leaves d.tar as
    // the name without it.
    dev.set_image_filename("a/b\\c:d.tar.gz");
    EXPECT_STREQ(dev.basename(), "d.tar.gz");
    EXPECT_STREQ(dev.basename_noext(), "d.tar");
    EXPECT_EQ(dev.filetype(), "gz");
    EXPECT_TRUE(dev.is_filetype("gz"));
    EXPECT_EQ(dev.working_directory(), "a/");
    // A name ending in a separator has no base name, and the answer is null instead of an empty
    // string, so callers must check before using it. exists() is true here although no file was
    // opened: having a name is enough.
    dev.set_image_filename("folder/");
    EXPECT_EQ(dev.basename(), nullptr);
    EXPECT_TRUE(dev.exists());

    struct format_case
    {
        char const *extensions;
        std::vector<std::string> split;
    };
    // Empty pieces at the start or in the middle are kept, but a trailing comma adds none: "a,,b,"
    // gives three entries, not four. The empty text still yields one empty entry and not an empty
    // list.
    format_case const cases[] = {
        {"a,,b,", {"a", "", "b"}},
        {"", {""}},
        {"bin", {"bin"}},
        {",x", {"", "x"}},
    };
    for (format_case const &c : cases)
        EXPECT_EQ(image_device_format("n", "d", c.extensions, "").extensions(), c.split) << c.extensions;
    // The look-up goes by the format's name, the first argument. "Second" is the description of
    // the second format, and it must not match.
    dev.add_format("first", "First", "a", "");
    dev.add_format("second", "Second", "b", "");
    EXPECT_EQ(dev.device_get_named_creatable_format("second"), dev.formatlist()[1].get());
    EXPECT_EQ(dev.device_get_named_creatable_format("Second"), nullptr);

    EXPECT_STREQ(image_category().name(), "image");
    struct error_case
    {
        int code;
        char const *text;
    };
    // The codes 0 to 5 have their own texts. The values 6 and -1 lie just outside on either side
    // and must give the fallback text.
    static error_case const errors[] = {{0, "No error"},      {1, "Internal error"},    {2, "Unsupported operation"},
                                        {3, "Invalid image"}, {4, "File already open"}, {5, "Unspecified error"},
                                        {6, "Unknown error"}, {-1, "Unknown error"}};
    for (error_case const &e : errors)
        EXPECT_EQ(image_category().message(e.code), e.text);
    // A null text makes error() fall back to the category's message for the code, and a given text
    // replaces that message. After clear_error() the result is empty, not "No error".
    dev.seterror(image_error::INVALID_IMAGE, nullptr);
    EXPECT_EQ(dev.error(), "Invalid image");
    dev.seterror(image_error::INVALID_IMAGE, "bad header");
    EXPECT_EQ(dev.error(), "bad header");
    dev.clear_error();
    EXPECT_EQ(dev.error(), "");
}

// As root the open runs in a child that has given up its privileges, so that the file's
// mode is what refuses the write.
TEST_F(ImageTest, WriteProtectedFileMountsReadOnly)
{
    std::string const path = tmp("ro.bin");
    write_file(path, "0123456789");
    // Mode 0444 takes write permission from the owner too, so a test run without root is refused
    // in the same way as the child that dropped its privileges. The folder is opened with 0755
    // because the child's new user must still be able to reach the file through it.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(m_tmp.str().c_str(), 0755), 0);
    auto m = make_machine({{"c"}});
    auto &dev = m->device<test_image_device>("c");

    // The child's results travel back as text through this pipe, since a failed expectation inside
    // the child would be recorded in its own copy of the test state and lost.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t const child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::close(fds[0]);
        // The order matters: the supplementary groups and the group ids go first, because once the
        // user id has changed the process may no longer change them. Exit status 3 marks a failure
        // to drop privileges, and the parent's status check then stops the test.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) || ::setresgid(65534, 65534, 65534) || ::setresuid(65534, 65534, 65534)))
            ::_exit(3);
        output_capture capture;
        image_init_result const result = dev.load(path);
        // The outcome, the read-only state and the verbose log go into one string, so that a
        // single comparison in the parent covers all three.
        std::string report = std::string(result == image_init_result::PASS ? "PASS" : "FAIL") +
                             (dev.is_readonly() ? " ro\n" : " rw\n") + capture.verbose();
        // The child leaves through _exit, which skips destructors and exit handlers. It shares the
        // fixture's temporary folder with the parent, and a normal exit could run clean-up that
        // belongs to the parent.
        [[maybe_unused]] auto const written = ::write(fds[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent has just closed its own copy of the write end. While that stayed open, the read
    // loop would never see the end of the data and would hang.
    std::string report;
    char buffer[512];
    ssize_t got;
    // The pipe is drained before the wait. Waiting first could block both sides if the report ever
    // outgrew the pipe's buffer.
    while ((got = ::read(fds[0], buffer, sizeof(buffer))) > 0)
        report.append(buffer, std::size_t(got));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // This shows the plan at work: the first attempt uses flags 3, read and write, and is refused
    // with error 13. The second uses flags 1, read alone, and succeeds, so the load passes and the
    // device reports itself read-only.
    EXPECT_EQ(report, "PASS ro\n"
                      ":c: error opening image file " +
                          path +
                          " with flags=00000003 (generic:13 Permission denied)\n"
                          ":c: opened image file " +
                          path + " with flags=00000001\n");
}

TEST_F(ImageTest, OpenPlanFailures)
{
    // The three arguments are readable, writeable and creatable, in that order. "c" can be loaded
    // but not created, while "w" allows no access at all and leaves the plan without a single
    // attempt.
    auto m = make_machine({{"c", "cartridge", "cart", [](test_image_device &d) { d.set_access(true, true, false); }},
                           {"w", "wonly", "w", [](test_image_device &d) { d.set_access(false, false, false); }}});
    auto &dev = m->device<test_image_device>("c");
    // In the running phase a failed load or create reports through a popup, which the checks below
    // read back.
    m->set_phase(machine_phase::RUNNING);

    // Not creatable: nothing to try, and the exhausted plan reads as a missing file.
    EXPECT_EQ(dev.create(tmp("new.bin")), image_init_result::FAIL);
    EXPECT_EQ(dev.error_condition(), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(std::filesystem::exists(tmp("new.bin")));
    EXPECT_EQ(m->popup_text(), "Error: Unable to create image '" + tmp("new.bin") + "': No such file or directory");
    EXPECT_FALSE(dev.exists());

    // Neither readable nor writeable: even an existing file is not opened.
    write_file(tmp("there.bin"), "x");
    auto &none = m->device<test_image_device>("w");
    // The text is the same as for a missing file, although there.bin was written a moment ago. The
    // message comes from a plan with no attempts left, not from looking at the disk.
    EXPECT_EQ(none.load(tmp("there.bin")), image_init_result::FAIL);
    EXPECT_EQ(none.error(), "No such file or directory");

    // Outside the running phase the text goes to the error channel.
    m->set_phase(machine_phase::EXIT);
    output_capture capture;
    EXPECT_EQ(dev.load(tmp("gone.bin")), image_init_result::FAIL);
    // The wording matches the popup's, but on the error channel it ends with a newline.
    EXPECT_EQ(capture.errors(), "Error: Unable to load image '" + tmp("gone.bin") + "': No such file or directory\n");
}

TEST_F(ImageTest, LoadCreateAndCompletion)
{
    // The header length is set although this image is writeable, so the zero crc() further down
    // comes from the access mode and not from a missing header setting.
    auto m = make_machine({{"c", "cartridge", "cart", [](test_image_device &d) { d.set_header_length(4); }}});
    auto &dev = m->device<test_image_device>("c");
    std::string const path = tmp("img.bin");
    write_file(path, "HEADpayload");

    // While the machine initialises, the load only opens; completion calls the device.
    EXPECT_EQ(dev.load(path), image_init_result::PASS);
    // Between the two steps the file is open and the device's own load hook has not run, hence a
    // load count of 0 here and 1 after finish_load().
    EXPECT_TRUE(dev.is_loading());
    EXPECT_EQ(dev.m_loads, 0);
    EXPECT_EQ(dev.finish_load(), image_init_result::PASS);
    EXPECT_EQ(dev.m_loads, 1);
    EXPECT_FALSE(dev.is_readonly());
    EXPECT_EQ(dev.crc(), 0u); // writeable images are not hashed
    EXPECT_STREQ(dev.filename(), path.c_str());

    // A rejected load keeps the device's own text; a bare failure reads "Internal error".
    m->set_phase(machine_phase::RUNNING);
    // From here the machine is running, so a single load() both opens the file and calls this
    // hook. Its failure therefore comes back from load() itself, with no finish_load() needed.
    dev.m_on_load = [](test_image_device &d)
    {
        d.seterror(image_error::INVALID_IMAGE, "wrong header");
        return image_init_result::FAIL;
    };
    EXPECT_EQ(dev.load(path), image_init_result::FAIL);
    EXPECT_EQ(dev.m_unloads, 1); // the mounted image went first
    EXPECT_EQ(dev.error(), "wrong header");
    EXPECT_EQ(m->popup_text(), "Error: Unable to load image '" + path + "': wrong header");
    // This hook fails without setting a text. The "wrong header" left by the previous attempt must
    // not show through, so the error has to be reset for each load.
    dev.m_on_load = [](test_image_device &) { return image_init_result::FAIL; };
    EXPECT_EQ(dev.load(path), image_init_result::FAIL);
    EXPECT_EQ(dev.error(), "Internal error");
    EXPECT_FALSE(dev.exists());
    dev.m_on_load = nullptr;

    // A create makes the file and calls call_create; reopen_for_write keeps it writable.
    EXPECT_EQ(dev.create(tmp("made.bin")), image_init_result::PASS);
    EXPECT_EQ(dev.m_creates, 1);
    EXPECT_TRUE(std::filesystem::exists(tmp("made.bin")));
    EXPECT_TRUE(dev.is_created());
    // The return value is an error condition, so false means success. The device now goes by the
    // new name, again.bin.
    EXPECT_FALSE(dev.reopen_for_write(tmp("again.bin")));
    EXPECT_TRUE(std::filesystem::exists(tmp("again.bin")));
    EXPECT_STREQ(dev.basename(), "again.bin");
    dev.unload();
    // The count is 2 and not more: one for the image replaced by the first rejected load, one for
    // this unload. The second rejected load had nothing mounted to remove, a rejected image gets
    // no unload call, and reopen_for_write() does not make one either.
    EXPECT_EQ(dev.m_unloads, 2);
    EXPECT_FALSE(dev.exists());
    EXPECT_EQ(dev.working_directory(), m_tmp.str() + "/"); // outlives the unload
}

// crc() of a read-only image: the CRC-32 of what follows the unhashed header, as crc32 judges.
TEST_F(ImageTest, ReadOnlyImageCrcSkipsHeader)
{
    ZELK_REQUIRE_TOOL("crc32");
    // Hashing needs a read-only image, so write access is switched off in the configuration; no
    // file permissions are involved.
    auto m = make_machine({{"c", "cartridge", "cart",
                            [](test_image_device &d)
                            {
                                d.set_access(true, false, false);
                                d.set_header_length(4);
                            }}});
    auto &dev = m->device<test_image_device>("c");
    // The image is the payload file with four bytes in front, the same four that the header length
    // excludes. Both checksums must therefore cover identical bytes.
    write_file(tmp("img.bin"), "HEADpayload bytes");
    write_file(tmp("payload.bin"), "payload bytes");
    m->set_phase(machine_phase::RUNNING);
    ASSERT_EQ(dev.load(tmp("img.bin")), image_init_result::PASS);
    EXPECT_TRUE(dev.is_readonly());
    auto const judged = run_command("crc32 " + shell_quote(tmp("payload.bin")));
    // The tool prints eight hexadecimal digits and a newline, so the device's value is formatted
    // the same way, with leading zeros.
    EXPECT_EQ(util::string_format("%08x\n", dev.crc()), judged.out);

    // A header longer than the file hashes nothing rather than failing.
    auto m2 = make_machine({{"c", "cartridge", "cart",
                             [](test_image_device &d)
                             {
                                 d.set_access(true, false, false);
                                 // The image has 17 bytes, so a header of 1000 reaches far past
                                 // its end and leaves nothing to hash.
                                 d.set_header_length(1000);
                             }}});
    auto &dev2 = m2->device<test_image_device>("c");
    m2->set_phase(machine_phase::RUNNING);
    ASSERT_EQ(dev2.load(tmp("img.bin")), image_init_result::PASS);
    EXPECT_EQ(dev2.crc(), 0u); // the CRC-32 of no bytes
}

TEST_F(ImageTest, BatteryFiles)
{
    auto m = make_machine({{"c"}});
    auto &dev = m->device<test_image_device>("c");
    write_file(tmp("game.bin"), "x");
    ASSERT_EQ(dev.load(tmp("game.bin")), image_init_result::PASS);
    // The battery path is built from the system's name and the image's base name without its
    // extension: game.bin on medsys gives medsys/game.nv below the nvram folder. An image must be
    // loaded first to supply that name.
    std::string const battery = tmp("nvram/medsys/game.nv");

    u8 buffer[16];
    // No battery file exists yet, so both forms of battery_load() fall back: one fills the buffer
    // with a single byte value, the other copies the default block.
    dev.battery_load(buffer, 16, 0xff);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), 16), std::string(16, '\xff'));
    u8 const defaults[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    dev.battery_load(buffer, 16, defaults);
    EXPECT_EQ(std::memcmp(buffer, defaults, 16), 0);

    std::filesystem::create_directories(tmp("nvram/medsys"));
    write_file(battery, "0123456789");
    // The file holds 10 bytes and the buffer 16. With a fill value the missing 6 bytes are set to
    // it, so no old content survives.
    dev.battery_load(buffer, 16, 0xff);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), 16), "0123456789" + std::string(6, '\xff'));
    // 0xee occurs neither in the defaults nor in the file, so the last 6 bytes show that nothing
    // wrote them. In this form the defaults serve a missing file and do not complete a short one.
    std::memset(buffer, 0xee, sizeof(buffer));
    dev.battery_load(buffer, 16, defaults); // a short read keeps the rest as it was
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), 16), "0123456789" + std::string(6, '\xee'));

    // Saving creates the system's folder, replaces the file whole, and nothing when disabled.
    std::filesystem::remove_all(tmp("nvram"));
    dev.battery_save("ABCDEFGHIJKLMNOP", 16);
    EXPECT_EQ(read_file(battery), "ABCDEFGHIJKLMNOP");
    m->options().set_value("nvram_save", 0, 151);
    dev.battery_save("zzzz", 4);
    EXPECT_EQ(read_file(battery), "ABCDEFGHIJKLMNOP");
    // Saving is switched back on. Otherwise the child below would write nothing and the old file
    // would survive for the wrong reason.
    m->options().set_value("nvram_save", 1, 151);
    // A write cut short by the file-size limit keeps the old file whole.
    pid_t const child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::signal(SIGXFSZ, SIG_IGN);
        // The limit of 4 bytes lies below the 16 to be saved. With SIGXFSZ ignored, the write
        // fails with an error instead of killing the process. It is set in a child because a
        // lowered hard limit cannot be raised again without privileges and would hamper later
        // tests.
        rlimit const limit{4, 4};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        dev.battery_save("abcdefghijklmnop", 16);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_file(battery), "ABCDEFGHIJKLMNOP");
    // Any name other than game.nv would be a partly written file left by the failed save. There
    // must be none.
    std::size_t leftovers = 0;
    for (auto const &entry : std::filesystem::directory_iterator(tmp("nvram/medsys")))
        leftovers += entry.path().filename() != "game.nv";
    EXPECT_EQ(leftovers, 0u);
    // A file that cannot be written (its folder is a file) is skipped without a message.
    std::filesystem::remove_all(tmp("nvram"));
    write_file(tmp("nvram"), "not a folder");
    output_capture capture;
    dev.battery_save("zzzz", 4);
    EXPECT_EQ(capture.errors(), "");
    EXPECT_EQ(read_file(tmp("nvram")), "not a folder");

    // A null buffer and a length of zero are treated as errors in the caller and throw, unlike
    // file problems, which stay silent.
    EXPECT_THROW(dev.battery_load(nullptr, 4, 0), emu_fatalerror);
    EXPECT_THROW(dev.battery_save(buffer, 0), emu_fatalerror);
}

TEST_F(SoftwareMount, FindSoftwareItem)
{
    // The value 1 is a marker that is never dereferenced. It is neither null nor a real list, so
    // it shows whether the call wrote to the pointer.
    software_list_device *list = reinterpret_cast<software_list_device *>(1);
    struct find_case
    {
        char const *identifier;
        char const *part;
    };
    // An identifier may be item, item:part, list:item or list:item:part. With two pieces the first
    // can be either a list or an item, so "game:flop2" and "mylist:game" must both resolve.
    // Without a part name the result is flop1. A wrong list name fails even though the item and
    // part exist elsewhere.
    static find_case const cases[] = {
        {"game", "flop1"},        {"game:flop2", "flop2"},       {"mylist:game:flop2", "flop2"},
        {"mylist:game", "flop1"}, {"other:game:flop1", nullptr}, {"nosuch", nullptr},
        {"game:flop9", nullptr},
    };
    for (find_case const &c : cases)
    {
        software_part const *const part = flop("f1").find_software_item(c.identifier, true, &list);
        if (c.part)
        {
            ASSERT_NE(part, nullptr) << c.identifier;
            EXPECT_EQ(part->name(), c.part) << c.identifier;
            // The list is known by its name, mylist, in identifiers, but by the tag "list" in the
            // machine configuration.
            EXPECT_EQ(list, m->config().device("list"));
        }
        else
        {
            EXPECT_EQ(part, nullptr) << c.identifier;
            // An identifier that is well formed but finds nothing sets the pointer to null, so a
            // list from an earlier call cannot be mistaken for a match.
            EXPECT_EQ(list, nullptr) << c.identifier;
        }
    }
    // A text that is no identifier leaves the list pointer alone.
    list = reinterpret_cast<software_list_device *>(1);
    EXPECT_EQ(flop("f1").find_software_item("a/b", true, &list), nullptr);
    EXPECT_EQ(list, reinterpret_cast<software_list_device *>(1));
}

TEST_F(SoftwareMount, MountsVerifiesAndReads)
{
    output_capture capture;
    auto &dev = flop("f1");
    ASSERT_EQ(dev.load_software("game"), image_init_result::PASS);
    EXPECT_EQ(dev.finish_load(), image_init_result::PASS);
    EXPECT_TRUE(dev.loaded_through_softlist());
    // For a software item the file name is the item's short name and not a path. The file type
    // still comes from the image file inside the item.
    EXPECT_STREQ(dev.filename(), "game");
    EXPECT_STREQ(dev.basename_noext(), "game");
    EXPECT_EQ(dev.filetype(), "img");
    EXPECT_STREQ(dev.software_list_name(), "mylist");
    EXPECT_EQ(dev.software_entry()->short_name(), "game");
    // The seventh byte stays zero and ends the string for the comparison after six bytes are read.
    char data[7] = {};
    EXPECT_EQ(dev.fread(data, 6), 6u);
    EXPECT_STREQ(data, "abcdef");
    // The list's filter is NTSC and the item names none: no warning.
    EXPECT_EQ(capture.warnings(), "");

    // Two bytes short: the length line and the closing warning, and it still mounts.
    capture.clear();
    ASSERT_EQ(dev.load_software("game:flop2"), image_init_result::PASS);
    EXPECT_EQ(capture.errors(), "game2.img WRONG LENGTH (expected: 8 found: 6)\n"
                                "WARNING: the software item might not run correctly.\n");
    EXPECT_TRUE(dev.exists());
}

TEST_F(SoftwareMount, LaterMissingRegionKeepsTheEarlierFile)
{
    output_capture capture;
    auto &dev = flop("f1");
    // The item's first file loads and a later one, absent.img, is missing. The load still passes
    // and the log names the places searched. The read below proves that the device kept the first
    // file.
    ASSERT_EQ(dev.load_software("two"), image_init_result::PASS);
    EXPECT_EQ(capture.errors(), ":f1: error opening image file absent.img: No such file or directory (generic:2)"
                                " (tried in mylist/two two medsys)\n");
    char data[5] = {};
    EXPECT_EQ(dev.fread(data, 4), 4u);
    EXPECT_STREQ(data, "wxyz");
    dev.unload();
    EXPECT_FALSE(dev.is_open());
}

TEST_F(SoftwareMount, ItemWithoutYearFailsTheMountOnly)
{
    output_capture capture;
    auto &dev = flop("f1");
    // The faulty entry makes this one load return FAIL instead of throwing. Its text, newline
    // included, goes both to the error channel and into error(), and no half-finished load
    // remains.
    EXPECT_EQ(dev.load_software("noyear"), image_init_result::FAIL);
    char const *const text =
        "Each entry in an XML list must have all of the following fields: description, publisher, year!\n";
    EXPECT_EQ(capture.errors(), text);
    EXPECT_EQ(dev.error(), text);
    EXPECT_FALSE(dev.exists());
    EXPECT_FALSE(dev.is_loading());
}

TEST_F(SoftwareMount, MutualRequirementsMountBoth)
{
    auto &a = flop("f1");
    auto &b = flop("f2");
    // Loading one item mounts the item it requires on the other drive. Since each requires the
    // other, following requirements without noticing what is already being mounted would never
    // end.
    ASSERT_EQ(a.load_software("reqa"), image_init_result::PASS);
    EXPECT_EQ(a.full_software_name(), "reqa");
    EXPECT_EQ(b.full_software_name(), "reqb");
}

TEST_F(SoftwareMount, UnknownItemAndFilterWarnings)
{
    output_capture capture;
    auto &dev = flop("f1");
    ASSERT_EQ(dev.load_software("game"), image_init_result::PASS);
    // The old image is removed before the new item is looked up, so a mistyped name leaves the
    // drive empty instead of keeping the previous disk.
    EXPECT_EQ(dev.load_software("gamx"), image_init_result::FAIL);
    EXPECT_FALSE(dev.exists()); // the earlier image went
    EXPECT_NE(capture.errors().find("\"gamx\" approximately matches the following\n"), std::string::npos);
    EXPECT_NE(capture.errors().find("game              Game\n"), std::string::npos);

    capture.clear();
    m->set_phase(machine_phase::RUNNING);
    // An unmet filter is a warning and not a failure: the load passes. In the running phase the
    // same text, with its newline, also appears as a popup.
    ASSERT_EQ(dev.load_software("pal"), image_init_result::PASS);
    EXPECT_EQ(capture.warnings(),
              "WARNING! the set pal might not work on this system due to missing filter(s) 'NTSC'\n");
    EXPECT_EQ(m->popup_text(), "WARNING! the set pal might not work on this system due to missing filter(s) 'NTSC'\n");
}

} // namespace
