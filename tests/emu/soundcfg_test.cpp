// The "mixer" node of a system's configuration file: what is written, what xmllint reads back,
// and what a hand-edited node can and cannot do.
#include "emu/config.h"
#include "emu/emuopts.h"
#include "emu/machine.h"
#include "emu/disound.h"
#include "emu/sound.h"
#include "emu/speaker.h"

#include "lib/util/corefile.h"
#include "lib/util/xmlfile.h"

#include "tests/support/sounddevices.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace zelk::test;

namespace
{

// Two sources into ":mono": mixer inputs 0 and 1.
rig_state::configure_function two_inputs()
{
    return [](machine_config &config, rig_state &)
    {
        // A route names its target by tag, so both sources can be set up before the speaker itself
        // is added below.
        dynamic_cast<test_sound_source &>(*config.device_add("a", TEST_SOUND_SOURCE, 0)).add_route(0, "mono", 1.0);
        dynamic_cast<test_sound_source &>(*config.device_add("b", TEST_SOUND_SOURCE, 0)).add_route(0, "mono", 1.0);
        config.device_add("mono", SPEAKER, 0);
    };
}

// Reads back the gain that a channel element with the same index sets. Valid inputs in this rig
// are 0 for "a" and 1 for "b".
float user_gain(test_machine &machine, int input)
{
    return machine.device<speaker_device>("mono").mixer_stream()->input(u32(input)).user_gain();
}

// The fixture supplies tmp(), since these tests pass the settings through real files. The
// hand-edited cases parse strings in memory and do without it.
class MixerConfig : public TempDirTest
{
};

TEST_F(MixerConfig, OnlyTheSystemPassActsAndXmllintReadsTheNode)
{
    if (!require_tool("xmllint"))
        return;
    // The first machine, its document and the open file all end with this block, so what follows
    // can learn the settings from the written file alone.
    std::string const name = tmp("mixer.xml");
    {
        rig_configuration const rig(two_inputs());
        test_machine machine(driver_rigplain);
        machine.start_all_devices();
        sound_manager &sound = machine.machine().sound();
        sound.set_attenuation(-12.0f);
        // Input 0 stays at its default of 1.0, which is why the file is expected to hold a single
        // channel element, the one with index 1.
        machine.device<speaker_device>("mono").mixer_stream()->input(1).set_user_gain(0.75f);

        util::xml::file::ptr const document = util::xml::file::create();
        util::xml::data_node *const other = document->add_child("mixer", nullptr);
        // The four passes share one element, so a child added by any of them would show up in the
        // check after the loop.
        for (config_type type : {config_type::INIT, config_type::CONTROLLER, config_type::DEFAULT, config_type::FINAL})
            sound.config_save(type, other);
        EXPECT_EQ(other->get_first_child(), nullptr) << "only the system's own file gets the node";
        // The empty element has to go before the document is written, or the file would hold two
        // top-level mixer nodes and the xmllint paths would no longer pick out a single one.
        other->delete_node();

        util::xml::data_node *const node = document->add_child("mixer", nullptr);
        sound.config_save(config_type::SYSTEM, node);
        util::core_file::ptr file;
        // Both calls return an error condition that is true on failure, so ASSERT_FALSE here means
        // that the step succeeded.
        ASSERT_FALSE(util::core_file::open(name, OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, file));
        ASSERT_FALSE(document->write(*file));
    }

    EXPECT_EQ(run_command("xmllint --noout " + shell_quote(name)).status, 0);
    EXPECT_EQ(run_command("xmllint --xpath 'string(/mixer/attenuation/@value)' " + shell_quote(name)).out, "-12\n");
    EXPECT_EQ(run_command("xmllint --xpath 'count(/mixer/channel)' " + shell_quote(name)).out, "1\n");
    EXPECT_EQ(run_command("xmllint --xpath 'string(/mixer/channel/@index)' " + shell_quote(name)).out, "1\n");
    // Parsing the text keeps the check independent of how many digits were written. 0.75 has an
    // exact binary form, so plain equality holds after the round trip.
    EXPECT_EQ(std::stof(run_command("xmllint --xpath 'string(/mixer/channel/@newvol)' " + shell_quote(name)).out),
              0.75f);

    // A fresh machine takes the settings back on the system pass only.
    rig_configuration const rig(two_inputs());
    test_machine machine(driver_rigplain);
    machine.start_all_devices();
    util::xml::file::ptr const document = util::xml::file::string_read(read_file(name).c_str(), nullptr);
    ASSERT_TRUE(document);
    util::xml::data_node const *const node = document->get_child("mixer");
    ASSERT_NE(node, nullptr);
    sound_manager &sound = machine.machine().sound();
    // The default pass has to come first: after the system pass the values would already differ
    // from 1.0 and 0, and a wrongly applied node would go unnoticed.
    sound.config_load(config_type::DEFAULT, config_level::DEFAULT, node);
    EXPECT_EQ(user_gain(machine, 1), 1.0f);
    EXPECT_EQ(sound.attenuation(), 0);
    sound.config_load(config_type::SYSTEM, config_level::SYSTEM, node);
    // The file has no channel for input 0, so loading leaves its gain alone.
    EXPECT_EQ(user_gain(machine, 0), 1.0f);
    EXPECT_EQ(user_gain(machine, 1), 0.75f);
    EXPECT_EQ(sound.attenuation(), -12);
}

// Each row is loaded into a fresh machine whose gains are 1.0 and whose attenuation is 0, so a row
// expecting 1.0, 1.0, 0 means that the node had no effect.
TEST(MixerConfigInput, HandEditedValuesAreClampedOrIgnored)
{
    struct
    {
        char const *xml;
        // The resulting gain is newvol divided by defvol: 0.5 / 2.0 gives 0.25. A zero, negative
        // or NaN divisor leaves the gain at 1.0, and so does 1e30 / 1e-30, whose quotient does not
        // fit a float. A newvol of 0 is a valid setting and silences the input.
        float gain0, gain1;
        // Values below the range stop at -32, as -1000 shows. The large number is 2 to the 40th
        // and must end at 0. In the same way index 4294967297 is 2 to the 32nd plus 1 and must not
        // wrap round to input 1.
        int attenuation;
    } const cases[] = {
        {"<mixer><channel index=\"0\" newvol=\"0.5\" defvol=\"2.0\"/></mixer>", 0.25f, 1.0f, 0},
        {"<mixer><channel newvol=\"0.5\"/></mixer>", 1.0f, 1.0f, 0},
        {"<mixer><channel index=\"2\" newvol=\"0.5\"/><channel index=\"-1\" newvol=\"0.5\"/></mixer>", 1.0f, 1.0f, 0},
        {"<mixer><channel index=\"4294967297\" newvol=\"0.5\"/></mixer>", 1.0f, 1.0f, 0},
        {"<mixer><channel index=\"0\" newvol=\"0.5\" defvol=\"0\"/></mixer>", 1.0f, 1.0f, 0},
        {"<mixer><channel index=\"0\" newvol=\"0.5\" defvol=\"-1\"/></mixer>", 1.0f, 1.0f, 0},
        {"<mixer><channel index=\"0\" newvol=\"0.5\" defvol=\"nan\"/></mixer>", 1.0f, 1.0f, 0},
        {"<mixer><channel index=\"1\" newvol=\"nan\"/></mixer>", 1.0f, 1.0f, 0},
        {"<mixer><channel index=\"1\" newvol=\"1e30\" defvol=\"1e-30\"/></mixer>", 1.0f, 1.0f, 0},
        {"<mixer><channel index=\"1\"/></mixer>", 1.0f, 1.0f, 0},
        {"<mixer><attenuation value=\"-1000\"/></mixer>", 1.0f, 1.0f, -32},
        {"<mixer><attenuation value=\"1099511627776\"/></mixer>", 1.0f, 1.0f, 0},
        {"<mixer><attenuation value=\"-5\"/><channel index=\"1\" newvol=\"0\"/></mixer>", 1.0f, 0.0f, -5},
    };
    for (auto const &c : cases)
    {
        // Building everything anew for each row keeps a gain set by one row from leaking into the
        // next.
        rig_configuration const rig(two_inputs());
        test_machine machine(driver_rigplain);
        machine.start_all_devices();
        util::xml::file::ptr const document = util::xml::file::string_read(c.xml, nullptr);
        ASSERT_TRUE(document) << c.xml;
        machine.machine().sound().config_load(config_type::SYSTEM, config_level::SYSTEM, document->get_child("mixer"));
        EXPECT_EQ(user_gain(machine, 0), c.gain0) << c.xml;
        EXPECT_EQ(user_gain(machine, 1), c.gain1) << c.xml;
        EXPECT_TRUE(std::isfinite(user_gain(machine, 0)) && std::isfinite(user_gain(machine, 1))) << c.xml;
        EXPECT_EQ(machine.machine().sound().attenuation(), c.attenuation) << c.xml;
    }
}

// The node through the configuration manager's own passes: the save at exit writes it into the
// system's file under "cfg_directory", and the next machine's load applies it.
TEST_F(MixerConfig, TheManagersPassesWriteAndApplyTheNode)
{
    if (!require_tool("xmllint"))
        return;
    // Both machines get the same directory through this function, which is how the second one
    // finds the file that the first one saved.
    auto const options = [this](emu_options &opts)
    { opts.set_value("cfg_directory", tmp("cfg"), OPTION_PRIORITY_CMDLINE); };
    {
        rig_configuration const rig(two_inputs());
        test_machine machine(driver_rigplain, options);
        machine.start_all_devices();
        machine.machine().sound().set_attenuation(-7.0f);
        machine.device<speaker_device>("mono").mixer_stream()->input(0).set_user_gain(0.5f);
        // Saving is called directly while the machine still exists, so the test does not depend on
        // a full run and exit.
        machine.machine().configuration().save_settings();
    }
    std::string const file = tmp("cfg/rigplain.cfg");
    ASSERT_EQ(run_command("xmllint --noout " + shell_quote(file)).status, 0) << read_file(file);
    EXPECT_EQ(run_command("xmllint --xpath 'string(//system[@name=\"rigplain\"]/mixer/attenuation/@value)' " +
                          shell_quote(file))
                  .out,
              "-7\n");
    // Only the first three characters are compared, which accepts both "0.5" and "0.500000". The
    // exact value is checked after the reload below.
    EXPECT_EQ(run_command("xmllint --xpath 'string(//system/mixer/channel[@index=\"0\"]/@newvol)' " + shell_quote(file))
                  .out.substr(0, 3),
              "0.5");

    rig_configuration const rig(two_inputs());
    test_machine machine(driver_rigplain, options);
    machine.start_all_devices();
    EXPECT_TRUE(machine.machine().configuration().load_settings());
    EXPECT_EQ(user_gain(machine, 0), 0.5f);
    // Input 1 was never changed before the save, so it must come back at the default.
    EXPECT_EQ(user_gain(machine, 1), 1.0f);
    EXPECT_EQ(machine.machine().sound().attenuation(), -7);
}

} // namespace
