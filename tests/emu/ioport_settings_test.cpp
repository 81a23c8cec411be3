// Input settings in the configuration files: what the "input" node loads into the type table
// and the fields' live state, what is written back, judged by xmllint, and bad input.
#include "emu/ioport.h"

#include "emu/config.h"
#include "emu/emuopts.h"
#include "emu/input.h"
#include "emu/inputdev.h"
#include "tests/support/inputtestmodule.h"
#include "ioportports.h"
#include "emu/machine.h"
#include "memrig.h"
#include "tests/support/memtestdevice.h"
#include "emu/natkeyboard.h"
#include "tests/support/outputcapture.h"
#include "tests/support/slotdevices.h"
#include "tests/support/testsupport.h"

#include "lib/util/corefile.h"
#include "lib/util/xmlfile.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using zelk::test::memory_test_device;

using zelk::test::key;

// "IN0": a button, a toggle button, a 2-bit DIP switch at 12, two DIP switches sharing type and
// mask told apart by their defaults; "ANA": a paddle and a dial.
void settings_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    // The files name a field by its mask in decimal: 12 is "Lives", 48 both "Mode" switches, 255
    // the paddle and 65280 the dial. The "Mode" switches overlap on 0x30, and their conditions
    // exclude each other: A holds while the BUTTON1 bit is clear, B while it is set. Their
    // defaults, 0x00 and 0x10, are what an element's defvalue tells apart. The numbers given to
    // the paddle and dial reappear as expected values in the tests, so a change here has to be
    // carried there.
    ioport_configurer(owner, portlist, errorbuf)
        .port_alloc("IN0")
        .field_alloc(IPT_BUTTON1, 0x00, 0x01)
        .field_add_code(SEQ_TYPE_STANDARD, key(ITEM_ID_A))
        .field_alloc(IPT_BUTTON2, 0x00, 0x02)
        .field_add_code(SEQ_TYPE_STANDARD, key(ITEM_ID_B))
        .field_alloc(IPT_DIPSWITCH, 0x00, 0x0c, "Lives")
        .setting_alloc(0x00, "1")
        .setting_alloc(0x04, "2")
        .setting_alloc(0x08, "3")
        .setting_alloc(0x0c, "4")
        .field_alloc(IPT_DIPSWITCH, 0x00, 0x30, "Mode A")
        .set_condition(ioport_condition::EQUALS, "IN0", 0x01, 0x00)
        .setting_alloc(0x00, "Off")
        .setting_alloc(0x30, "On")
        .field_alloc(IPT_DIPSWITCH, 0x10, 0x30, "Mode B")
        .set_condition(ioport_condition::EQUALS, "IN0", 0x01, 0x01)
        .setting_alloc(0x10, "Off")
        .setting_alloc(0x20, "On")
        .port_alloc("ANA")
        .field_alloc(IPT_PADDLE, 0x80, 0x00ff)
        .field_set_min_max(0, 0xff)
        .field_set_sensitivity(50)
        .field_set_delta(10)
        .field_set_centerdelta(5)
        .field_alloc(IPT_DIAL, 0x00, 0xff00)
        .field_set_sensitivity(25)
        .field_set_delta(4);
}

// One key of type IPT_KEYBOARD is enough for the tests to treat the device as a full keyboard. The
// same function serves two devices, so that enabling one can be seen to disable the other.
void keyboard_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer(owner, portlist, errorbuf)
        .port_alloc("k")
        .field_alloc(IPT_KEYBOARD, 0, 0x01, "Q")
        .field_add_char({'q'});
}

// The type IPT_KEYPAD sets this device apart from the two keyboards: enabling one of those leaves
// it as it was.
void keypad_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer(owner, portlist, errorbuf)
        .port_alloc("p")
        .field_alloc(IPT_KEYPAD, 0, 0x01, "7")
        .field_add_char({'7'});
}

// The test system: the settings ports on ":dev", full keyboards ":kbda" and ":kbdb", a keypad
// ":pad", and an empty slot ":slot" offering "card".
class settings_rig
{
public:
    // The steps build on each other. The devices get their port functions before they are bound,
    // the input devices exist before the ports are initialised, and the natural keyboard is
    // rebuilt last because it works from the fields that initialize() has made.
    explicit settings_rig(std::string const &cfgdir = {})
    {
        m_machine.add<memory_test_device>(zelk::test::MEMORY_TEST_DEVICE, "dev").m_ports = settings_ports;
        m_machine.add<memory_test_device>(zelk::test::MEMORY_TEST_DEVICE, "kbda").m_ports = keyboard_ports;
        m_machine.add<memory_test_device>(zelk::test::MEMORY_TEST_DEVICE, "kbdb").m_ports = keyboard_ports;
        m_machine.add<memory_test_device>(zelk::test::MEMORY_TEST_DEVICE, "pad").m_ports = keypad_ports;
        {
            // The token lives only to the end of this block, so the configuration step is closed
            // again before bind_devices() runs.
            auto const token = m_machine.config().begin_configuration(m_machine.config().root_device());
            zelk::test::test_slot_device::add(m_machine.config(), "slot", nullptr).config_complete();
        }
        m_machine.bind_devices();
        m_keyboard = &m_module.add_device(machine().input(), DEVICE_CLASS_KEYBOARD, "Keys");
        m_module.add_standard_items(*m_keyboard);
        // JOY-A is added before JOY-B, so JOY-B starts out as the second joystick. The controller
        // test needs that order to show that a mapping moves it to the front. There is no third
        // joystick, which the JOYCODE_3 case relies on.
        for (char const *id : {"JOY-A", "JOY-B"})
            m_module.add_standard_items(m_module.add_device(machine().input(), DEVICE_CLASS_JOYSTICK, id, id));
        // An empty name leaves the option alone. The test that saves through the configuration
        // manager passes a folder of its own, so its files land there.
        if (!cfgdir.empty())
            machine().options().set_value("cfg_directory", cfgdir.c_str(), OPTION_PRIORITY_CMDLINE);
        ioport().initialize();
        m_machine.test().rebuild_natkeyboard();
    }

    running_machine &machine() { return m_machine.machine(); }
    ioport_manager &ioport() { return machine().ioport(); }
    natural_keyboard &natkbd() { return machine().natkeyboard(); }
    // Returns the first field with exactly this mask, so 0x30 gives "Mode A" and never "Mode B",
    // which follows it in the same port. Throws when the port has no such field.
    ioport_field &field(char const *port, ioport_value mask)
    {
        for (ioport_field *f = ioport().port(port)->first_field(); f; f = f->next())
            if (f->mask() == mask)
                return *f;
        throw std::runtime_error("no such field");
    }
    // Players count from 0 here but from 1 in the files: row(IPT_BUTTON1) is the row written as
    // "P1_BUTTON1".
    input_type_entry const &row(ioport_type type, int player = 0)
    {
        for (input_type_entry const &entry : ioport().types())
            if (entry.type() == type && entry.player() == player)
                return entry;
        throw std::runtime_error("no such row");
    }

    // An "input" node's text applied at a pass.
    void load(config_type type, std::string const &input, config_level level = config_level::DEFAULT)
    {
        util::xml::file::ptr const doc = util::xml::file::string_read(input.c_str(), nullptr);
        // ASSERT returns from this helper only. After a parse failure the calling test goes on
        // with nothing loaded.
        ASSERT_TRUE(doc) << input;
        ioport().load_config(type, level, doc->get_child("input"));
    }
    // The node a save at a pass writes, as the XML writer writes it.
    std::string save(config_type type)
    {
        // The document must outlive the node, so the text is taken before the function returns. A
        // save that writes no elements gives an empty string, which the tests use to say that
        // nothing counts as changed.
        util::xml::file::ptr const doc = util::xml::file::create();
        ioport().save_config(type, doc->add_child("input", nullptr));
        return node_text(*doc->get_child("input"));
    }
    // Goes two levels deep: the children of the "input" node, and under each its sequences as
    // "[standard:KEYCODE_Z]". Attributes come out in stored order, so a test that compares this
    // text also fixes the order in which they are written.
    static std::string node_text(util::xml::data_node const &node)
    {
        // One line per element: its name, attributes in order, and text.
        std::ostringstream out;
        for (util::xml::data_node const *child = node.get_first_child(); child; child = child->get_next())
        {
            out << child->get_name();
            for (auto const &attribute : child->attributes())
                out << ' ' << attribute.name << "=\"" << attribute.value << '"';
            // An element without text has a null value, which must not be streamed as a C string,
            // so it is shown as nothing after the colon.
            for (util::xml::data_node const *seq = child->get_first_child(); seq; seq = seq->get_next())
                out << " [" << seq->get_attribute_string("type", "") << ':'
                    << (seq->get_value() ? seq->get_value() : "") << ']';
            out << '\n';
        }
        return out.str();
    }

    // Every row's sequences and texts, and every field's live settings.
    std::string state_dump()
    {
        // Two machines with equal dumps have the same settings as far as this test file cares. The
        // round-trip tests compare a dump taken after the changes with one from a fresh machine
        // that has loaded the file, so a setting that is to survive a reload has to be printed
        // here to be covered.
        std::ostringstream out;
        input_manager &input = machine().input();
        // The type check sits in the loop condition, so a row that is not saved prints nothing.
        // Such a row could not come back from a file, and printing it would make the dumps differ
        // after a correct reload: AllRowsRoundTrip changes 753 rows but finds 751 in its file.
        for (input_type_entry const &entry : ioport().types())
            for (int s = 0; s < SEQ_TYPE_TOTAL && ioport_manager::save_this_input_field_type(entry.type()); ++s)
                out << entry.type() << '/' << int(entry.player()) << '/' << s << ' '
                    << input.seq_to_tokens(entry.seq(input_seq_type(s))) << '|'
                    << input.seq_to_tokens(entry.defseq(input_seq_type(s))) << '|' << entry.cfg(input_seq_type(s))
                    << '\n';
        for (auto const &port : ioport().ports())
            for (ioport_field *f = port.second->first_field(); f; f = f->next())
            {
                ioport_field_live const &live = f->live();
                out << port.first << ' ' << f->mask() << " value=" << live.value << " toggle=" << live.toggle;
                // Both the sequence and its configuration text are printed, because they can part
                // ways: a text naming an absent joystick is kept while the sequence stays at its
                // default.
                for (int s = 0; s < SEQ_TYPE_TOTAL; ++s)
                    out << " [" << input.seq_to_tokens(f->seq(input_seq_type(s))) << '|' << live.cfg[s] << ']';
                // Digital fields and switches have no analog state, so the pointer has to be
                // tested first.
                if (live.analog)
                    out << " delta=" << live.analog->delta() << " center=" << live.analog->centerdelta()
                        << " sens=" << live.analog->sensitivity() << " rev=" << live.analog->reverse();
                out << '\n';
            }
        // The index order is ":kbda", ":kbdb", ":pad", the same that KeyboardEnables uses for 0, 1
        // and 2.
        for (std::size_t i = 0; i < natkbd().keyboard_count(); ++i)
            out << natkbd().keyboard_device(i)->tag() << ' ' << natkbd().keyboard_enabled(i) << '\n';
        return out.str();
    }

    zelk::test::input_test_module &module() { return m_module; }

private:
    // Members are destroyed in reverse, so the input module goes before the machine whose input
    // manager it registered devices with.
    zelk::test::mem_rig m_machine;
    zelk::test::input_test_module m_module;
    zelk::test::input_test_module::device_state *m_keyboard = nullptr;
};

// Gives the text the "input" root that load() looks up. The name notwithstanding, the tests use it
// for the default and controller passes too.
std::string system_node(std::string const &body)
{
    return "<input>" + body + "</input>";
}

// Each row shows one way an element can be taken, kept or skipped, and the save at the end shows
// which of them count as the user's. Player 0's BUTTON1 to BUTTON4 are used so that the cases do
// not touch each other.
TEST(IoportSettings, DefaultFileRows)
{
    settings_rig rig;
    // Taken before the load, as the value that a text which cannot be resolved must leave in
    // place.
    osd::input_seq const joystick_default = rig.row(IPT_BUTTON2).seq();
    rig.load(config_type::DEFAULT,
             system_node("<port type=\"P1_BUTTON1\"><newseq type=\"STANDARD\">NONE</newseq></port>"
                         "<port type=\"P1_BUTTON2\"><newseq type=\"standard\">JOYCODE_3_BUTTON1</newseq></port>"
                         "<port type=\"P1_BUTTON3\"><newseq type=\"standard\">KEYCODE_Q</newseq>"
                         "<newseq type=\"standard\">KEYCODE_W</newseq><newseq type=\"bogus\">KEYCODE_E</newseq>"
                         "<newseq type=\"increment\"></newseq></port>"
                         "<port type=\"p1_button4\"><newseq type=\"standard\">KEYCODE_R</newseq></port>"));
    // "NONE" empties the row and keeps the text.
    EXPECT_TRUE(rig.row(IPT_BUTTON1).seq().empty());
    EXPECT_EQ("NONE", rig.row(IPT_BUTTON1).cfg());
    // An absent joystick: the sequence stays, the text is kept word for word.
    EXPECT_EQ(joystick_default, rig.row(IPT_BUTTON2).seq());
    EXPECT_EQ("JOYCODE_3_BUTTON1", rig.row(IPT_BUTTON2).cfg());
    // A later child of one kind replaces an earlier one; unknown kinds and empty texts are skipped.
    EXPECT_EQ(osd::input_seq(key(ITEM_ID_W)), rig.row(IPT_BUTTON3).seq());
    EXPECT_EQ("", rig.row(IPT_BUTTON3).cfg(SEQ_TYPE_INCREMENT));
    // Tokens count letter case.
    EXPECT_EQ("", rig.row(IPT_BUTTON4).cfg());

    // What is saved is the kept text, so "NONE" and the absent joystick's code survive being
    // loaded and written back. The kind given as "STANDARD" comes out in lower case, so kinds are
    // matched without regard to case, unlike the type "p1_button4", which matched nothing and is
    // missing here.
    EXPECT_EQ("port type=\"P1_BUTTON1\" [standard:NONE]\n"
              "port type=\"P1_BUTTON2\" [standard:JOYCODE_3_BUTTON1]\n"
              "port type=\"P1_BUTTON3\" [standard:KEYCODE_W]\n",
              rig.save(config_type::DEFAULT));
}

TEST(IoportSettings, SystemFileFields)
{
    settings_rig rig;
    // Numbers are plain decimals: mask 48 with defvalue 16 is 0x30 with 0x10, which is "Mode B",
    // and value 32 is 0x20, its "On". The second element has mask 0 and matches no field, so it
    // must not disturb the 8 set by the first.
    rig.load(config_type::SYSTEM,
             system_node("<port tag=\":dev:IN0\" type=\"DIPSWITCH\" mask=\"12\" defvalue=\"0\" value=\"8\"/>"
                         "<port tag=\":dev:IN0\" type=\"DIPSWITCH\" mask=\"0\" defvalue=\"0\" value=\"8\"/>"
                         "<port tag=\":dev:IN0\" type=\"DIPSWITCH\" mask=\"48\" defvalue=\"16\" value=\"32\"/>"
                         "<port tag=\":dev:IN0\" type=\"P1_BUTTON2\" mask=\"2\" defvalue=\"0\" toggle=\"yes\">"
                         "<newseq type=\"standard\">KEYCODE_Z</newseq></port>"
                         "<port tag=\":dev:ANA\" type=\"P1_PADDLE\" mask=\"255\" defvalue=\"128\" sensitivity=\"70\""
                         " reverse=\"yes\"/>"));
    EXPECT_EQ(8u, rig.field(":dev:IN0", 0x0c).live().value);
    // The mask alone cannot tell the two "Mode" switches apart, so the walk also asks for the
    // default 0x00.
    ioport_field *mode_a = rig.ioport().port(":dev:IN0")->first_field();
    while (mode_a && !(mode_a->mask() == 0x30 && mode_a->defvalue() == 0x00))
        mode_a = mode_a->next();
    // Must be fatal, as the next lines dereference the pointer.
    ASSERT_NE(nullptr, mode_a);
    EXPECT_EQ(0x00u, mode_a->live().value) << "defvalue 16 chose the other field";
    ioport_field const *mode_b = mode_a->next();
    ASSERT_EQ(0x10u, mode_b->defvalue());
    EXPECT_EQ(0x20u, mode_b->live().value);
    // The save expected below has two more rules in it. Keyboards are listed even though the
    // loaded text names none, with only the first full one enabled, and the ports come in tag
    // order, ":dev:ANA" ahead of ":dev:IN0", although IN0 is allocated first.
    EXPECT_TRUE(rig.field(":dev:IN0", 0x02).live().toggle);
    EXPECT_EQ(osd::input_seq(key(ITEM_ID_Z)), rig.field(":dev:IN0", 0x02).live().seq[SEQ_TYPE_STANDARD]);
    EXPECT_EQ("KEYCODE_Z", rig.field(":dev:IN0", 0x02).live().cfg[SEQ_TYPE_STANDARD]);
    analog_field const &paddle = *rig.field(":dev:ANA", 0x00ff).live().analog;
    EXPECT_EQ(70, paddle.sensitivity());
    EXPECT_TRUE(paddle.reverse());
    EXPECT_EQ(10, paddle.delta()) << "absent: the definition's";

    // Only what differs is written, attributes in order.
    EXPECT_EQ(
        "keyboard tag=\":kbda\" enabled=\"1\"\n"
        "keyboard tag=\":kbdb\" enabled=\"0\"\n"
        "keyboard tag=\":pad\" enabled=\"1\"\n"
        "port tag=\":dev:ANA\" type=\"P1_PADDLE\" mask=\"255\" defvalue=\"128\" sensitivity=\"70\" reverse=\"yes\"\n"
        "port tag=\":dev:IN0\" type=\"P1_BUTTON2\" mask=\"2\" defvalue=\"0\" toggle=\"yes\" [standard:KEYCODE_Z]\n"
        "port tag=\":dev:IN0\" type=\"DIPSWITCH\" mask=\"12\" defvalue=\"0\" value=\"8\"\n"
        "port tag=\":dev:IN0\" type=\"DIPSWITCH\" mask=\"48\" defvalue=\"16\" value=\"32\"\n",
        rig.save(config_type::SYSTEM));
}

TEST(IoportSettings, SensitivityAloneWritesFiveAttributes)
{
    settings_rig rig;
    ioport_field &dial = rig.field(":dev:ANA", 0xff00);
    ioport_field::user_settings settings;
    // The structure is filled from the field first, so that handing it back changes the
    // sensitivity and nothing else.
    dial.get_user_settings(settings);
    // Differs from the 25 in the definition; a value equal to it would not be written.
    settings.sensitivity = 30;
    dial.set_user_settings(settings);
    std::string const saved = rig.save(config_type::SYSTEM);
    // The five are tag, type, mask, defvalue and sensitivity. The line end in the searched text
    // proves that no keydelta, centerdelta or reverse follows. A search is used because the save
    // also holds the keyboard lines.
    EXPECT_NE(std::string::npos,
              saved.find("port tag=\":dev:ANA\" type=\"P1_DIAL\" mask=\"65280\" defvalue=\"0\" sensitivity=\"30\"\n"))
        << saved;
}

// Two controller loads run on one rig, the second on top of the first. After each, a save of the
// default pass has to come out empty, since these files move the defaults themselves and leave the
// user with no difference to store.
TEST(IoportSettings, ControllerFile)
{
    settings_rig rig;
    // Remaps go into every row's current and default sequences; texts stay empty.
    rig.load(config_type::CONTROLLER,
             system_node("<remap origcode=\"KEYCODE_5\" newcode=\"KEYCODE_X\"/>"
                         "<remap origcode=\"KEYCODE_NOSUCH\" newcode=\"KEYCODE_Y\"/>"
                         "<mapdevice device=\"JOY-B\" controller=\"JOYCODE_1\"/>"
                         "<mapdevice device=\"JOY-B\" controller=\"JOYCODE_2\"/>"
                         "<mapdevice controller=\"JOYCODE_2\"/>"),
             config_level::DEFAULT);
    input_type_entry const &coin1 = rig.row(IPT_COIN1);
    input_manager &input = rig.machine().input();
    // Only the first nine characters, the length of "KEYCODE_X", are compared, so whatever follows
    // the first code in the default sequence does not matter.
    EXPECT_EQ("KEYCODE_X", input.seq_to_tokens(coin1.seq()).substr(0, 9));
    // The remap has to reach both sequences. If only the current one changed, the row would look
    // like a user's change and be saved.
    EXPECT_EQ(coin1.seq(), coin1.defseq());
    EXPECT_EQ("", coin1.cfg());
    // JOYCODE_1 is index 0. JOY-B was added second, so finding it here means the first mapping
    // took effect; the later one to JOYCODE_2 did not move it back, and the element without a
    // device was skipped.
    EXPECT_EQ("JOY-B", rig.machine().input().device_class(DEVICE_CLASS_JOYSTICK).device(0)->id())
        << "the first element for a device wins";
    EXPECT_EQ("", rig.save(config_type::DEFAULT));

    // A field element: sequences become the field's defaults; toggle only on digital fields.
    rig.load(config_type::CONTROLLER,
             system_node("<port tag=\":dev:IN0\" type=\"P1_BUTTON1\" mask=\"1\" defvalue=\"0\" toggle=\"yes\">"
                         "<newseq type=\"standard\">KEYCODE_M</newseq></port>"
                         "<port tag=\":dev:ANA\" type=\"P1_PADDLE\" mask=\"255\" defvalue=\"128\" toggle=\"yes\"/>"
                         "<port type=\"P1_BUTTON5\"><newseq type=\"standard\">KEYCODE_N</newseq></port>"),
             config_level::SYSTEM);
    ioport_field &button = rig.field(":dev:IN0", 0x01);
    // The definition and the live state are checked apart, because the controller file must change
    // both.
    EXPECT_TRUE(button.toggle());
    EXPECT_TRUE(button.live().toggle);
    EXPECT_EQ(osd::input_seq(key(ITEM_ID_M)), button.defseq_unresolved());
    EXPECT_EQ("", button.live().cfg[SEQ_TYPE_STANDARD]) << "controller files set no texts";
    // The same attribute on the paddle is ignored, as the field is analog.
    EXPECT_FALSE(rig.field(":dev:ANA", 0x00ff).toggle());
    // This element has no tag, so it addresses the type's row instead of a single field, and again
    // sets the default and the current sequence together.
    EXPECT_EQ(osd::input_seq(key(ITEM_ID_N)), rig.row(IPT_BUTTON5).defseq());
    EXPECT_EQ(osd::input_seq(key(ITEM_ID_N)), rig.row(IPT_BUTTON5).seq());
    EXPECT_EQ("", rig.save(config_type::DEFAULT)) << "what a controller file sets is not the user's";
}

// An element for a card that could be plugged into the empty slot has to survive a save, or the
// user would lose its settings by running once without the card. The elements that must vanish
// each fail in their own way: a card the slot does not offer, a missing port on a device that is
// present, a tag without a leading colon, a tag of one part only, and a device that does not
// exist.
TEST(IoportSettings, CardElementsAreKeptAndOthersDropped)
{
    settings_rig rig;
    rig.load(config_type::SYSTEM,
             system_node("<port tag=\":slot:card:IN\" type=\"P1_BUTTON1\" mask=\"1\" defvalue=\"0\" value=\"1\"/>"
                         "<port tag=\":slot:nosuch:IN\" type=\"P1_BUTTON1\" mask=\"1\" defvalue=\"0\" value=\"1\"/>"
                         "<port tag=\":dev:MISSING\" type=\"P1_BUTTON1\" mask=\"1\" defvalue=\"0\" value=\"1\"/>"
                         "<port tag=\"nocolon\" type=\"P1_BUTTON1\" mask=\"1\" value=\"1\"/>"
                         "<port tag=\":first\" type=\"P1_BUTTON1\" mask=\"1\" value=\"1\"/>"
                         "<port tag=\":ghost:x:y\" type=\"P1_BUTTON1\" mask=\"1\" value=\"1\"/>"));
    std::string const saved = rig.save(config_type::SYSTEM);
    // The kept element comes back with the attributes it was loaded with, although there is no
    // field to check them against.
    EXPECT_EQ("keyboard tag=\":kbda\" enabled=\"1\"\n"
              "keyboard tag=\":kbdb\" enabled=\"0\"\n"
              "keyboard tag=\":pad\" enabled=\"1\"\n"
              "port tag=\":slot:card:IN\" type=\"P1_BUTTON1\" mask=\"1\" defvalue=\"0\" value=\"1\"\n",
              saved);
}

// The rules work on the file as a whole: when it enables some keyboard, the full ones end up with
// one enabled, and when it does not, they stay as they were. The keypad follows only its own
// element.
TEST(IoportSettings, KeyboardEnables)
{
    // The flags are the expected states of ":kbda", ":kbdb" and ":pad" in that order. A rig that
    // has loaded nothing stands at true, false, true, so the rows with that result show either a
    // repair or no change. The value 1099511627776 is 2 to the power 40, too large for 32 bits.
    struct
    {
        char const *elements;
        bool a, b, pad;
    } const cases[] = {
        // A saved choice comes back.
        {"<keyboard tag=\":kbda\" enabled=\"0\"/><keyboard tag=\":kbdb\" enabled=\"1\"/>", false, true, true},
        // A vanished enabled keyboard: the first full keyboard is enabled whatever the file says.
        {"<keyboard tag=\":gone\" enabled=\"1\"/><keyboard tag=\":kbda\" enabled=\"0\"/>", true, false, true},
        // An unmentioned full keyboard is disabled once another is enabled.
        {"<keyboard tag=\":kbda\" enabled=\"1\"/>", true, false, true},
        // Nothing matched: nothing changes; bad values are skipped.
        {"<keyboard tag=\":gone\" enabled=\"0\"/><keyboard enabled=\"1\"/>"
         "<keyboard tag=\":kbda\" enabled=\"-1\"/><keyboard tag=\":kbda\" enabled=\"1099511627776\"/>",
         true, false, true},
        // Keypads keep what the file gives.
        {"<keyboard tag=\":pad\" enabled=\"0\"/>", true, false, false},
    };
    for (auto const &c : cases)
    {
        // Each case needs its own rig, since enables left by one case would be the starting point
        // of the next.
        settings_rig rig;
        rig.load(config_type::SYSTEM, system_node(c.elements));
        EXPECT_EQ(c.a, rig.natkbd().keyboard_enabled(0)) << c.elements;
        EXPECT_EQ(c.b, rig.natkbd().keyboard_enabled(1)) << c.elements;
        EXPECT_EQ(c.pad, rig.natkbd().keyboard_enabled(2)) << c.elements;
    }
}

// Two treatments are told apart: a number that can be read but is too small is clamped, and text
// that is no 32-bit number gives way to the default.
TEST(IoportSettings, BadValuesTakeTheirDefaultsOrClamps)
{
    settings_rig rig;
    // The reference is held over the loads below and has to show the new figures each time.
    analog_field const &paddle = *rig.field(":dev:ANA", 0x00ff).live().analog;
    // A sensitivity of 0 or less becomes 1, even at the lowest 32-bit value. 2147483648 is one
    // past the highest and counts as unreadable, so the definition's 50 returns. The deltas have
    // no such floor and take both extremes. "0x10" is read as hexadecimal 16, while "abc" falls
    // back to 10.
    struct
    {
        char const *attributes;
        s32 sensitivity, delta, centerdelta;
    } const cases[] = {
        {"sensitivity=\"0\"", 1, 10, 5},
        {"sensitivity=\"-5\"", 1, 10, 5},
        {"sensitivity=\"-2147483648\"", 1, 10, 5},
        {"sensitivity=\"2147483648\" keydelta=\"99999999999\"", 50, 10, 5},
        {"keydelta=\"2147483647\" centerdelta=\"-2147483648\"", 50, INT_MAX, INT_MIN},
        {"keydelta=\"abc\" centerdelta=\"0x10\"", 50, 10, 16},
    };
    for (auto const &c : cases)
    {
        // One rig serves all cases, so each load must start again from the definition: the fourth
        // case expects 50 after three that left 1, and the last expects a delta of 10 after
        // INT_MAX.
        rig.load(config_type::SYSTEM, system_node(std::string("<port tag=\":dev:ANA\" type=\"P1_PADDLE\" mask=\"255\" "
                                                              "defvalue=\"128\" ") +
                                                  c.attributes + "/>"));
        EXPECT_EQ(c.sensitivity, paddle.sensitivity()) << c.attributes;
        EXPECT_EQ(c.delta, paddle.delta()) << c.attributes;
        EXPECT_EQ(c.centerdelta, paddle.centerdelta()) << c.attributes;
        // The analog field runs a frame on what was loaded.
        rig.load(config_type::FINAL, "<input/>");
    }
    // A mask outside 32 bits is malformed: 0, so the element is ignored; a value outside takes
    // the default; bits outside the mask are masked when the defaults are rebuilt.
    rig.load(config_type::SYSTEM,
             system_node("<port tag=\":dev:IN0\" type=\"DIPSWITCH\" mask=\"4294967308\" defvalue=\"0\" value=\"8\"/>"));
    // 4294967308 is 2 to the power 32 plus 12. Cut to 32 bits it would be 12 and set "Lives" to 8,
    // so the 0 shows that the mask is not wrapped.
    EXPECT_EQ(0u, rig.field(":dev:IN0", 0x0c).live().value);
    rig.load(
        config_type::SYSTEM,
        system_node("<port tag=\":dev:IN0\" type=\"DIPSWITCH\" mask=\"12\" defvalue=\"0\" value=\"4294967296\"/>"));
    EXPECT_EQ(0u, rig.field(":dev:IN0", 0x0c).live().value);
    rig.load(config_type::SYSTEM,
             system_node("<port tag=\":dev:IN0\" type=\"DIPSWITCH\" mask=\"12\" defvalue=\"0\" value=\"255\"/>"));
    rig.ioport().frame_update();
    // 255 within mask 0x0c leaves 0x0c. The 0xfc drops the two button bits but keeps the "Mode"
    // bits, so the result also shows that the value did not spill into 0x30 and that "Mode B",
    // whose condition fails while BUTTON1 is up, does not add its default 0x10.
    EXPECT_EQ(0x0cu, rig.ioport().port(":dev:IN0")->read() & 0xfcu);
    // Type texts that match nothing, and a flood of elements.
    std::string many;
    // The first number does not fit 32 bits and the player is negative, so the text must match no
    // row, however often it is repeated.
    for (int i = 0; i < 10000; ++i)
        many += "<port type=\"TYPE_OTHER(99999999999,-3)\"><newseq type=\"standard\">KEYCODE_A</newseq></port>";
    rig.load(config_type::DEFAULT, system_node(many + "<port type=\"NOSUCH\"/><port/>"));
    // Nothing was matched, so no row has become a change to save.
    EXPECT_EQ("", rig.save(config_type::DEFAULT));
}

// Gives each row of the type table its own sequence, writes the file by hand through the XML
// classes and loads it into a second machine. Because no two rows share a sequence, one loaded
// into the wrong row shows up in the dump.
TEST(IoportSettings, AllRowsRoundTrip)
{
    zelk::test::temp_folder folder;
    std::string saved;
    std::string dump;
    {
        settings_rig rig;
        // A distinct sequence for every row.
        int n = 0;
        for (input_type_entry const &entry : rig.ioport().types())
        {
            // The row number is split into two digits of base 100, which makes the pair unique for
            // up to 10000 rows: row 205 gets the items at offsets 5 and 2 from ITEM_ID_A.
            osd::input_seq seq(key(input_item_id(ITEM_ID_A + n % 100)), key(input_item_id(ITEM_ID_A + n / 100)));
            rig.ioport().set_type_seq(entry.type(), entry.player(), SEQ_TYPE_STANDARD, seq);
            ++n;
        }
        // The size of the whole type table. Adding or removing a type changes this figure and, if
        // its rows are saved, the 751 below.
        EXPECT_EQ(753, n);
        util::xml::file::ptr const doc = util::xml::file::create();
        // Built here without the configuration manager, so the element names must match the path
        // that the xmllint query and the reload use.
        util::xml::data_node *const system = doc->add_child("zelkconfig", nullptr)->add_child("system", nullptr);
        system->set_attribute("name", "default");
        rig.ioport().save_config(config_type::DEFAULT, system->add_child("input", nullptr));
        util::core_file::ptr file;
        // The call returns an error condition, which is false on success; the write below is
        // checked the same way.
        ASSERT_FALSE(util::core_file::open(folder / "default.cfg", OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, file));
        ASSERT_FALSE(doc->write(*file));
        // Closes the file, so that its whole content is there for xmllint and for the reload.
        file.reset();
        dump = rig.state_dump();
    }
    if (zelk::test::require_tool("xmllint"))
    {
        zelk::test::command_result const count =
            zelk::test::run_command("xmllint --xpath 'count(//system[@name=\"default\"]/input/port)' " +
                                    zelk::test::shell_quote(folder / "default.cfg"));
        // Two rows fewer than the table has, as not every type is saved. The tool ends its answer
        // with a line end, which is cut off before comparing.
        EXPECT_EQ("751", count.out.substr(0, count.out.find_first_of("\r\n")));
    }
    // This machine starts from the built-in defaults, so any changed sequence in its dump can only
    // have come from the file.
    settings_rig fresh;
    std::string const text = zelk::test::read_file(folder / "default.cfg");
    util::xml::file::ptr const doc = util::xml::file::string_read(text.c_str(), nullptr);
    ASSERT_TRUE(doc);
    fresh.ioport().load_config(config_type::DEFAULT, config_level::DEFAULT,
                               doc->get_child("zelkconfig")->get_child("system")->get_child("input"));
    // Comparing inside EXPECT_TRUE keeps a failure from printing both dumps, which run to hundreds
    // of lines.
    EXPECT_TRUE(dump == fresh.state_dump()) << "the reload differs";
}

} // namespace

namespace
{

// Error output is merged into the result, so with --noout an empty string means that the file
// parsed without complaint.
std::string xmllint(std::string const &arguments)
{
    // The values of an attribute list one per line: joined, the last line end dropped.
    std::string out = zelk::test::run_command("xmllint " + arguments + " 2>&1").out;
    // Only the line end is erased and the space after it stays: " tag=..." and " enabled=..." on
    // two lines become one line with a single space between them. The leading space of the first
    // attribute remains, and the expected texts include it.
    for (std::size_t pos; (pos = out.find("\n ")) != std::string::npos;)
        out.erase(pos, 1);
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// The full path through the configuration manager: change, save, inspect with an outside tool,
// load into a fresh machine and save again. The expected counts and the golden file follow from
// the changes made in the first block, so a new change there has to be reflected in both.
TEST(IoportSettingsFiles, SavedFilesAreJudgedByXmllintAndReloaded)
{
    zelk::test::temp_folder folder;
    std::string const cfgdir = folder / "cfg";
    std::string changed;
    {
        settings_rig rig(cfgdir);
        // Must report false, since the folder holds no settings yet; the fresh machine further
        // down gets true from the same call.
        ASSERT_FALSE(rig.machine().configuration().load_settings());
        // The changes the menus make, through the same calls.
        rig.ioport().set_type_seq(IPT_BUTTON3, 0, SEQ_TYPE_STANDARD, osd::input_seq(key(ITEM_ID_Q)));
        // An empty sequence is a change of its own and has to be stored, which makes START1 the
        // second of the two rows expected in default.cfg.
        rig.ioport().set_type_seq(IPT_START1, 0, SEQ_TYPE_STANDARD, osd::input_seq());
        ioport_field &dial = rig.field(":dev:ANA", 0xff00);
        ioport_field::user_settings settings;
        dial.get_user_settings(settings);
        // The figures differ from the definition's sensitivity 25 and delta 4, so both are
        // written, the delta as "keydelta".
        settings.sensitivity = 40;
        settings.delta = 7;
        settings.reverse = true;
        settings.seq[SEQ_TYPE_INCREMENT] = osd::input_seq(key(ITEM_ID_RIGHT), key(ITEM_ID_LSHIFT));
        // The text has to be set along with the sequence, as the two are separate parts of the
        // settings.
        settings.cfg[SEQ_TYPE_INCREMENT] = rig.machine().input().seq_to_tokens(settings.seq[SEQ_TYPE_INCREMENT]);
        dial.set_user_settings(settings);
        // Steps "Lives" from its default 0x00 to the next setting, 0x04, which is the 4 that the
        // query looks for.
        rig.field(":dev:IN0", 0x0c).select_next_setting();
        ioport_field &button = rig.field(":dev:IN0", 0x02);
        // The structure still holds the dial's settings, so it is refilled from the button before
        // the toggle is changed.
        button.get_user_settings(settings);
        settings.toggle = true;
        button.set_user_settings(settings);
        // Swaps the two full keyboards, the opposite of the starting state, so that both enables
        // have to come from the file after the reload.
        rig.natkbd().set_keyboard_enabled(0, false);
        rig.natkbd().set_keyboard_enabled(1, true);
        rig.machine().configuration().save_settings();
        // Taken while the first machine still exists, as the state that the reload has to match.
        changed = rig.state_dump();
    }
    // Fields and keyboards go to the system's own file, and the type rows to default.cfg, which is
    // shared between systems.
    std::string const system = cfgdir + "/memrig.cfg";
    std::string const defaults = cfgdir + "/default.cfg";
    ASSERT_TRUE(std::filesystem::exists(system));
    ASSERT_TRUE(std::filesystem::exists(defaults));
    if (zelk::test::require_tool("xmllint"))
    {
        std::string const sys = zelk::test::shell_quote(system);
        EXPECT_EQ("", xmllint("--noout " + sys));
        EXPECT_EQ("", xmllint("--noout " + zelk::test::shell_quote(defaults)));
        // The three are the dial, "Lives" and the toggled button.
        EXPECT_EQ("3", xmllint("--xpath 'count(//system/input/port)' " + sys));
        EXPECT_EQ("4", xmllint("--xpath \"string(//port[@tag=':dev:IN0'][@mask='12']/@value)\" " + sys));
        // The dial's increment sequence is a child element, so it does not appear among the
        // attributes. The centre delta was not changed and is absent.
        EXPECT_EQ(" tag=\":dev:ANA\" type=\"P1_DIAL\" mask=\"65280\" defvalue=\"0\" keydelta=\"7\" sensitivity=\"40\""
                  " reverse=\"yes\"",
                  xmllint("--xpath \"//port[@tag=':dev:ANA']/@*\" " + sys));
        EXPECT_EQ(" tag=\":kbda\" enabled=\"0\" tag=\":kbdb\" enabled=\"1\" tag=\":pad\" enabled=\"1\"",
                  xmllint("--xpath '//keyboard/@*' " + sys));
        EXPECT_EQ("2", xmllint("--xpath 'count(//system[@name=\"default\"]/input/port)' " +
                               zelk::test::shell_quote(defaults)));
    }
    // The writer's form byte for byte: the byte-order mark, CR LF, the attribute order.
    EXPECT_EQ(zelk::test::read_file(std::string(ZELK_SOURCE_DIR) + "/tests/emu/golden/settings_system.cfg"),
              zelk::test::read_file(system));

    // A fresh machine reproduces every setting, and writes the same files back.
    std::string const first_system = zelk::test::read_file(system);
    std::string const first_defaults = zelk::test::read_file(defaults);
    {
        settings_rig fresh(cfgdir);
        EXPECT_TRUE(fresh.machine().configuration().load_settings());
        EXPECT_TRUE(changed == fresh.state_dump()) << "the reload differs";
        // The first files are moved aside only after they have been loaded. The save then has to
        // create new ones, and both generations can be compared.
        std::filesystem::rename(system, folder / "first.cfg");
        std::filesystem::rename(defaults, folder / "firstdefault.cfg");
        fresh.machine().configuration().save_settings();
    }
    if (zelk::test::have_tool("xmllint"))
    {
        // The canonical form is compared, so this checks the XML content; the exact bytes of the
        // first system file were checked against the golden file above.
        EXPECT_EQ(xmllint("--c14n " + zelk::test::shell_quote(folder / "first.cfg")),
                  xmllint("--c14n " + zelk::test::shell_quote(system)));
        EXPECT_EQ(xmllint("--c14n " + zelk::test::shell_quote(folder / "firstdefault.cfg")),
                  xmllint("--c14n " + zelk::test::shell_quote(defaults)));
    }
}

} // namespace
