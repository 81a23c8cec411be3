// The image manager: option images mounted at start, the refusal that stops it, completion,
// write-back into the options, the INI file and the working directories.
#include "emu/image.h"

#include "mediafixtures.h"

#include "emu/config.h"
#include "emu/emucore.h"
#include "lib/util/xmlfile.h"

#include "tests/support/outputcapture.h"

#include <gtest/gtest.h>

namespace
{

using zelk::test::ImageTest;
using zelk::test::output_capture;
using zelk::test::read_file;
using zelk::test::SoftwareMount;
using zelk::test::test_image_device;
using zelk::test::write_file;

// The option's image is mounted while the machine starts, so make_machine itself throws. If it
// does not, FAIL reports that and leaves the test.
TEST_F(ImageTest, MissingOptionImageStopsTheStartWithCodeFour)
{
    std::string const missing = tmp("missing.bin");
    try
    {
        auto m = make_machine({{"c"}}, {},
                              [missing](emu_options &o)
                              {
                                  // The system is named before an image option is looked up, as in
                                  // the other tests here that give an image at the start.
                                  o.set_system_name("medsys");
                                  o.image_option("cartridge").specify(missing);
                              });
        FAIL() << "the machine started";
    }
    catch (emu_fatalerror const &err)
    {
        EXPECT_EQ(err.exit_code(), EMU_ERR_DEVICE);
        // The message names the option and the path it was given, then the reason in the system's
        // own words.
        EXPECT_EQ(std::string(err.what()),
                  "Device Test Image Device load (-cartridge " + missing + ") failed: No such file or directory");
    }
}

// A device that may create its images makes a missing one instead of failing.
TEST_F(ImageTest, CommandLineCreationAndCompletion)
{
    std::string const path = tmp("new.img");
    // The type name is also the name of the option. With a single cassette device it has no number
    // after it.
    auto m =
        make_machine({{"c", "cassette", "cass", [](test_image_device &d) { d.set_command_line_creation(true); }}}, {},
                     [path](emu_options &o)
                     {
                         o.set_system_name("medsys");
                         o.image_option("cassette").specify(path);
                     });
    auto &dev = m->device<test_image_device>("c");
    // The mount is still pending here: the image counts as loading until postdevice_init, which
    // the test calls itself.
    EXPECT_TRUE(dev.is_loading());
    EXPECT_EQ(dev.m_creates, 0); // completed only after every device started
    m->machine().image().postdevice_init();
    EXPECT_EQ(dev.m_creates, 1);
    EXPECT_TRUE(std::filesystem::exists(path));

    // At exit the images go back into the options, then unload.
    m->options().image_option("cassette").specify(std::string("other"));
    // The option has just been set to "other", so finding the path in it again shows that
    // unload_all wrote it from the mounted image. Writing has to come first, as an unloaded device
    // no longer has an image to name.
    m->machine().image().unload_all();
    EXPECT_EQ(m->options().image_option("cassette").value(), path);
    EXPECT_EQ(dev.m_unloads, 1);
    EXPECT_FALSE(dev.exists());
}

TEST_F(ImageTest, RejectedImageStopsCompletion)
{
    // The file exists, so opening it at the start succeeds, and the refusal comes from the
    // device's own load step.
    write_file(tmp("a.bin"), "a");
    std::string const path = tmp("a.bin");
    auto m = make_machine({{"c"}}, {},
                          [path](emu_options &o)
                          {
                              o.set_system_name("medsys");
                              o.image_option("cartridge").specify(path);
                          });
    auto &dev = m->device<test_image_device>("c");
    // Set after the start but still in time, because the load step runs in postdevice_init.
    dev.m_on_load = [](test_image_device &d)
    {
        d.seterror(image_error::INVALID_IMAGE, "bad size");
        return image_init_result::FAIL;
    };
    try
    {
        m->machine().image().postdevice_init();
        FAIL() << "completed";
    }
    catch (emu_fatalerror const &err)
    {
        EXPECT_EQ(err.exit_code(), EMU_ERR_DEVICE);
        // The device's own error text ends the message. Unlike the refusal at the start, this one
        // carries no option name or path.
        EXPECT_STREQ(err.what(), "Device Test Image Device load failed: bad size");
    }
    EXPECT_FALSE(dev.exists());
}

TEST_F(SoftwareMount, OptionsExtractWritesSoftwareIdentifiers)
{
    auto &f1 = flop("f1");
    // f1 is given the list, the item and the part, f2 just the item, for which flop1 is chosen.
    // Both must come out in the full three-part form, which names the mounted part without any
    // search.
    ASSERT_EQ(f1.load_software("mylist:game:flop2"), image_init_result::PASS);
    ASSERT_EQ(flop("f2").load_software("game"), image_init_result::PASS);
    emu_options &options = m->options();
    m->machine().image().options_extract();
    EXPECT_EQ(options.image_option("floppydisk1").value(), "mylist:game:flop2");
    EXPECT_EQ(options.image_option("floppydisk2").value(), "mylist:game:flop1");
}

TEST_F(SoftwareMount, DefaultSlotFromTheOptionsSoftware)
{
    auto &f1 = flop("f1");
    // Without an image the result is empty, even though a default is passed in.
    EXPECT_EQ(f1.software_get_default_slot("std"), ""); // no image named
    m->options().image_option("floppydisk1").specify(std::string("game"));
    // The bare item name means its part flop1, whose slot feature is "ramcard". The part flop2 has
    // no such feature, so for it the default passed in comes back.
    EXPECT_EQ(f1.software_get_default_slot("std"), "ramcard");
    m->options().image_option("floppydisk1").specify(std::string("game:flop2"));
    EXPECT_EQ(f1.software_get_default_slot("std"), "std");
}

TEST_F(SoftwareMount, OptionIdentifierMountsSoftware)
{
    // This machine has one floppy drive, so its option is "floppydisk" without a number. It uses
    // the files SetUp wrote, while the fixture's own machine with two drives stays alive beside
    // it.
    auto machine = make_machine(
        {{"f1", "floppydisk", "flop", setup_flop}},
        [](machine_config &config)
        { dynamic_cast<software_list_device &>(*config.device_add("list", SOFTWARE_LIST, 0)).set_original("mylist"); },
        [](emu_options &o)
        {
            o.set_system_name("medsys");
            o.image_option("floppydisk").specify(std::string("game:flop2"));
        });
    auto &dev = machine->device<test_image_device>("f1");
    EXPECT_TRUE(dev.loaded_through_softlist());
    EXPECT_EQ(dev.part_entry()->name(), "flop2");
    machine->machine().image().postdevice_init();
    // The software was already mounted at the start, yet the device's load step must have run
    // once, not twice, after completion.
    EXPECT_EQ(dev.m_loads, 1);
}

TEST_F(ImageTest, WriteConfigReplacesTheIniFile)
{
    auto m = make_machine({{"c"}}, {}, [this](emu_options &o) { o.set_value("inipath", tmp("ini"), 151); });
    image_manager &images = m->machine().image();
    // Without a file name the file is called after the system; with one, as in the second call,
    // the system may be null. The result 0 means success, and the test has not made the ini folder
    // itself.
    EXPECT_EQ(images.write_config(m->options(), nullptr, &driver_medsys), 0);
    std::string const ini = read_file(tmp("ini/medsys.ini"));
    EXPECT_NE(ini.find("nvram_directory"), std::string::npos);
    EXPECT_NE(ini.find(tmp("nvram")), std::string::npos);
    EXPECT_EQ(images.write_config(m->options(), "named.ini", nullptr), 0);
    EXPECT_TRUE(std::filesystem::exists(tmp("ini/named.ini")));

    // A folder that cannot be made: 1, and the old file stays.
    m->options().set_value("inipath", tmp("ini/medsys.ini"), 151);
    // The path for INI files now names a file, so no folder can be made there. The same file is
    // then read back to show that it kept its contents.
    EXPECT_EQ(images.write_config(m->options(), nullptr, &driver_medsys), 1);
    EXPECT_EQ(read_file(tmp("ini/medsys.ini")), ini);
}

TEST_F(ImageTest, WorkingDirectoriesInTheConfiguration)
{
    // Two devices of one type get numbered instance names, cartridge1 and cartridge2, which the
    // saved and loaded nodes use to tell them apart.
    auto m = make_machine({{"c1"}, {"c2"}});
    image_manager &images = m->machine().image();
    auto &c1 = m->device<test_image_device>("c1");
    c1.set_working_directory("/media/one");

    auto doc = util::xml::file::create();
    util::xml::data_node *const node = doc->add_child("image_directories", nullptr);
    images.config_save(config_type::SYSTEM, node);
    std::vector<std::pair<std::string, std::string>> saved;
    // The "?" stands for a missing attribute, so an empty directory in the result shows that the
    // attribute was written and is empty.
    for (auto const *dev = node->get_child("device"); dev; dev = dev->get_next_sibling("device"))
        saved.emplace_back(dev->get_attribute_string("instance", "?"), dev->get_attribute_string("directory", "?"));
    // Written also when empty, one per instance.
    EXPECT_EQ(saved,
              (std::vector<std::pair<std::string, std::string>>{{"cartridge1", "/media/one"}, {"cartridge2", ""}}));

    // Only the system pass reads; nodes without an instance, or with an unknown one, are skipped.
    auto in = util::xml::file::create();
    // Three nodes: one without an instance, one for cartridge2 and one whose instance no device
    // has. The second must still be read although its neighbours are skipped.
    util::xml::data_node *const src = in->add_child("image_directories", nullptr);
    src->add_child("device", nullptr)->set_attribute("directory", "/nowhere");
    auto *named = src->add_child("device", nullptr);
    named->set_attribute("instance", "cartridge2");
    named->set_attribute("directory", "/media/two");
    auto *unknown = src->add_child("device", nullptr);
    unknown->set_attribute("instance", "floppy");
    unknown->set_attribute("directory", "/media/x");
    // The wrong pass comes first, while c2 is still empty, so the value seen after the system pass
    // can be traced to that pass.
    images.config_load(config_type::DEFAULT, config_level::DEFAULT, src);
    EXPECT_EQ(m->device<test_image_device>("c2").working_directory(), "");
    images.config_load(config_type::SYSTEM, config_level::DEFAULT, src);
    EXPECT_EQ(m->device<test_image_device>("c2").working_directory(), "/media/two");
    // No node names cartridge1, so its directory must survive the load.
    EXPECT_EQ(c1.working_directory(), "/media/one");
    // A null node must be accepted. There is no value to check, just that the call returns.
    images.config_load(config_type::SYSTEM, config_level::DEFAULT, nullptr);
}

TEST_F(ImageTest, SetupWorkingDirectoryWalksCompatibleSystems)
{
    // Two candidate folders exist, so the result also shows which of them the walk prefers.
    std::filesystem::create_directories(tmp("sw/HSCOMPAT2"));
    std::filesystem::create_directories(tmp("sw/hsparent"));
    // The scope must be in place while both machines below are built. Its empty function adds no
    // devices, as this test needs none.
    zelk::test::media_configuration scope([](machine_config &, device_t &) {});
    zelk::test::test_machine m(driver_hsclone,
                               [this](emu_options &o) { o.set_value("swpath", tmp("sw") + ";" + tmp("other"), 151); });
    image_manager &images = m.machine().image();
    // The entry as listed, not as asked: host names are case-sensitive.
    EXPECT_EQ(images.setup_working_directory(), tmp("sw") + "/HSCOMPAT2");

    // A failed try must leave dir as it was, so a caller can go on with other names from the same
    // folder. The plain file below shows that an existing entry is not enough: it has to be a
    // folder.
    std::string dir = tmp("sw");
    EXPECT_FALSE(images.try_change_working_directory(dir, "nothing"));
    EXPECT_EQ(dir, tmp("sw"));
    write_file(tmp("sw/file"), "");
    EXPECT_FALSE(images.try_change_working_directory(dir, "file"));

    // A loop of compatible systems ends.
    zelk::test::test_machine loop(driver_hsloopa, [this](emu_options &o) { o.set_value("swpath", tmp("sw"), 151); });
    // With no matching folder found along the loop, the result is the software path itself.
    EXPECT_EQ(loop.machine().image().setup_working_directory(), tmp("sw"));
}

} // namespace

namespace
{

// The real program's run: the option image that cannot be mounted ends it with code 4 and
// exactly one line.
TEST_F(ImageTest, RealRunWithMissingImageExitsWithCodeFour)
{
    std::string const missing = tmp("nothere.bin");
    // The paths are quoted because the command goes through a shell, which also sends the error
    // output to a file. The nvram and configuration folders are given so that they lie in the
    // temporary folder.
    auto const run = zelk::test::run_command(
        std::string(ZELK_MEDIA_PROBE) + " -video gdi -cartridge " + zelk::test::shell_quote(missing) +
        " -nvram_directory " + zelk::test::shell_quote(tmp("nv")) + " -cfg_directory " +
        zelk::test::shell_quote(tmp("cfg")) + " 2>" + zelk::test::shell_quote(tmp("err")));
    EXPECT_EQ(run.status, 4);
    // Comparing the whole output catches any second line. After the prefix, the text is the one
    // MissingOptionImageStopsTheStartWithCodeFour expects from the exception.
    EXPECT_EQ(read_file(tmp("err")), "Fatal error: Device Test Image Device load (-cartridge " + missing +
                                         ") failed: No such file or directory\n");
}

// A name far longer than any list holds is an unknown item, not a crash.
TEST_F(ImageTest, RealRunWithAHugeSoftwareNameExitsAsUnknownSoftware)
{
    auto const run =
        zelk::test::run_command(std::string(ZELK_MEDIA_PROBE) + " -video gdi -cartridge " + std::string(60000, 'a') +
                                " -nvram_directory " + zelk::test::shell_quote(tmp("nv")) + " -cfg_directory " +
                                zelk::test::shell_quote(tmp("cfg")) + " 2>" + zelk::test::shell_quote(tmp("err")));
    EXPECT_EQ(run.status, 4);
    std::string const err = read_file(tmp("err"));
    // This search and the next must find nothing, as their texts would belong to a crash report.
    // The cut at 400 characters keeps a failure readable even if the output repeats the
    // 60,000-letter name.
    EXPECT_EQ(err.find("Exception at"), std::string::npos) << err.substr(0, 400);
    EXPECT_EQ(err.find("-----"), std::string::npos) << err.substr(0, 400);
    EXPECT_NE(err.find("Fatal error"), std::string::npos) << err.substr(0, 400);
}

} // namespace
