// The port definition builder: fields, settings, switch locations, characters, overrides and
// the resolution of overlapping definitions.
#include "emu/ioport.h"

#include "emu/emucore.h"
#include "emu/machine.h"
#include "memrig.h"
#include "tests/support/memtestdevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace
{

using zelk::test::memory_test_device;

// The same tag text at another address: conditions compare texts.
char const other_dsw[] = "dsw";

// Turns a small number into the kind of pointer that stands for a built-in string. The result
// points at no text, so it must pass through string_from_token before anything reads it: token(1)
// comes out as "Off", token(5) as "Lives".
char const *token(std::uintptr_t id)
{
    return reinterpret_cast<char const *>(id);
}

// GoogleTest constructs a new fixture for each test, so ports and messages from one test never
// reach the next. Definitions go in through build(), and the results are read back through port(),
// masks() and m_errors.
class IoportBuilderTest : public ::testing::Test
{
protected:
    // The device is created inside m_machine, which owns the reference kept here. This works only
    // because m_machine is declared, and so constructed, before m_device.
    IoportBuilderTest() : m_device(m_machine.add<memory_test_device>(zelk::test::MEMORY_TEST_DEVICE, "dev"))
    {
        m_machine.bind_devices();
    }

    // Runs one definition through append, as the manager does.
    void build(ioport_constructor constructor)
    {
        // This m_ports belongs to the device and holds the definition to run, while the fixture's
        // own m_ports is the list that receives the ports. append() gets only the device, so the
        // definition has to be stored there first.
        m_device.m_ports = constructor;
        // Only the messages are reset. The port list keeps its contents, so a second build() in
        // one test would work on top of the ports of the first.
        m_errors.clear();
        m_ports.append(m_device, m_errors);
    }

    // Definitions use the relative tag "p"; in the list it stands under the full path of the
    // device named "dev", hence ":dev:p".
    ioport_port &port(char const *tag = ":dev:p") { return *m_ports.at(tag); }

    // Collects the masks in list order, so a comparison checks the order of the fields as well as
    // which of them survived.
    std::vector<ioport_value> masks(char const *tag = ":dev:p")
    {
        std::vector<ioport_value> result;
        for (ioport_field *field = port(tag).first_field(); field; field = field->next())
            result.push_back(field->mask());
        return result;
    }

    // The order of these members matters: m_device is bound from m_machine during construction,
    // and on destruction the port list goes first, while the machine and its device still exist.
    zelk::test::mem_rig m_machine;
    memory_test_device &m_device;
    ioport_list m_ports;
    std::string m_errors;
};

// Numbers and real strings share one pointer parameter, so the function has to tell them apart.
// Null gives null, and a genuine string must come back as the same address, which is why the last
// check compares pointers and not text.
TEST(IoportBuilderTokenTest, BuiltInStrings)
{
    EXPECT_STREQ("Off", ioport_configurer::string_from_token(token(1)));
    EXPECT_STREQ("Service Mode", ioport_configurer::string_from_token(token(53)));
    EXPECT_STREQ("None", ioport_configurer::string_from_token(token(121)));
    EXPECT_EQ(nullptr, ioport_configurer::string_from_token(nullptr));
    static char const real[] = "Real";
    EXPECT_EQ(real, ioport_configurer::string_from_token(real)) << "a real string is its own pointer";
}

TEST_F(IoportBuilderTest, OverlapsInOneDefinitionAreReported)
{
    // Masks 0x01 and 0x03 share bit 0. The later field wins whole and the earlier one is removed,
    // leaving one field with mask 0x03.
    build(
        [](device_t &owner, ioport_list &portlist, std::string &errorbuf)
        {
            ioport_configurer(owner, portlist, errorbuf)
                .port_alloc("p")
                .field_alloc(IPT_BUTTON1, 0, 0x01)
                .field_alloc(IPT_BUTTON2, 0, 0x03);
        });
    // The mask in the message is that of the later field, the one that stays, and the port is
    // named by its full tag.
    EXPECT_EQ("INPUT_TOKEN_FIELD specifies duplicate port bits (port=:dev:p mask=3)\n", m_errors);
    EXPECT_EQ((std::vector<ioport_value>{0x03}), masks());
    EXPECT_EQ(IPT_BUTTON2, port().first_field()->type());
    EXPECT_EQ(1, port().field_count());

    // Collapsing again changes nothing and says nothing.
    std::string again;
    // append() has already resolved the overlaps, so this second pass finds none and must leave
    // both the list and the text alone.
    port().collapse_fields(again);
    EXPECT_EQ("", again);
    EXPECT_EQ((std::vector<ioport_value>{0x03}), masks());
}

TEST_F(IoportBuilderTest, ModificationsOverrideSilently)
{
    build(
        [](device_t &owner, ioport_list &portlist, std::string &errorbuf)
        {
            ioport_configurer(owner, portlist, errorbuf).port_alloc("p").field_alloc(IPT_BUTTON1, 0, 0x01);
            // A new configurer starts without a current port; port_modify finds the one made above
            // and raises its modification count to 1. The masks overlap just as in the previous
            // test, but a field from an earlier definition is replaced without a message.
            ioport_configurer(owner, portlist, errorbuf)
                .port_modify("p")
                .field_alloc(IPT_BUTTON2, 0, 0x03)
                .field_alloc(IPT_BUTTON3, 0, 0x10);
        });
    EXPECT_EQ("", m_errors);
    EXPECT_EQ(1, port().modcount());
    EXPECT_EQ((std::vector<ioport_value>{0x03, 0x10}), masks());
    EXPECT_EQ(IPT_BUTTON2, port().first_field()->type());
    // 0x01 | 0x03 | 0x10 gives 0x13.
    EXPECT_EQ(0x13u, port().active()) << "the active mask only grows";
}

TEST_F(IoportBuilderTest, ConditionsKeepAlternatives)
{
    // Both ports hold two fields on the same bit. In "p" the conditions differ in the compared
    // value, 0 against 1, so only one can hold at a time. In "q" they are equal in content, though
    // the second takes its tag from another array, so comparing tag pointers would wrongly keep
    // both fields.
    build(
        [](device_t &owner, ioport_list &portlist, std::string &errorbuf)
        {
            ioport_configurer(owner, portlist, errorbuf)
                .port_alloc("p")
                .field_alloc(IPT_BUTTON1, 0, 0x01)
                .set_condition(ioport_condition::EQUALS, "dsw", 0x01, 0)
                .field_alloc(IPT_BUTTON2, 0, 0x01)
                .set_condition(ioport_condition::EQUALS, "dsw", 0x01, 1)
                .port_alloc("q")
                .field_alloc(IPT_BUTTON1, 0, 0x01)
                .set_condition(ioport_condition::EQUALS, "dsw", 0x01, 1)
                .field_alloc(IPT_BUTTON2, 0, 0x01)
                .set_condition(ioport_condition::EQUALS, other_dsw, 0x01, 1);
        });
    EXPECT_EQ("", m_errors) << "conditional fields do not count as duplicates";
    EXPECT_EQ((std::vector<ioport_value>{0x01, 0x01}), masks()) << "different conditions coexist";
    EXPECT_EQ((std::vector<ioport_value>{0x01}), masks(":dev:q")) << "equal conditions replace";
    EXPECT_EQ(IPT_BUTTON2, port(":dev:q").first_field()->type());
}

TEST_F(IoportBuilderTest, FieldsAreOrderedByLowestBit)
{
    // The fields are allocated out of order, with lowest bits 4, 0, 1 and 31. The top bit is
    // included because a signed comparison would make 0x80000000 negative and put it first.
    build(
        [](device_t &owner, ioport_list &portlist, std::string &errorbuf)
        {
            ioport_configurer(owner, portlist, errorbuf)
                .port_alloc("p")
                .field_alloc(IPT_BUTTON1, 0, 0x10)
                .field_alloc(IPT_BUTTON2, 0, 0x01)
                .field_alloc(IPT_BUTTON3, 0, 0x06)
                .field_alloc(IPT_BUTTON4, 0, 0x80000000u);
        });
    EXPECT_EQ("", m_errors);
    EXPECT_EQ((std::vector<ioport_value>{0x01, 0x06, 0x10, 0x80000000u}), masks());
}

TEST_F(IoportBuilderTest, OnOffSwitch)
{
    build(
        [](device_t &owner, ioport_list &portlist, std::string &errorbuf)
        {
            // One onoff_alloc call makes the field, its two settings and its switch location. The
            // condition is set afterwards, when settings already exist, so it could land on the
            // wrong object; the last two checks guard against that.
            ioport_configurer(owner, portlist, errorbuf)
                .port_alloc("p")
                .onoff_alloc(token(52), 0x04, 0x04, "S2:3")
                .set_condition(ioport_condition::NOTEQUALS, "x", 1, 1);
        });
    EXPECT_EQ("", m_errors);
    ioport_field &field = *port().first_field();
    EXPECT_EQ(IPT_DIPSWITCH, field.type());
    EXPECT_STREQ("Flip Screen", field.specific_name());
    EXPECT_EQ(0x04u, field.defvalue());
    EXPECT_TRUE(field.toggle());
    ASSERT_EQ(2u, field.settings().size());
    EXPECT_STREQ("Off", field.settings()[0].name());
    // Off carries the default value 0x04 and On carries 0x00, so a set bit means off for this
    // switch.
    EXPECT_EQ(0x04u, field.settings()[0].value());
    EXPECT_STREQ("On", field.settings()[1].name());
    EXPECT_EQ(0x00u, field.settings()[1].value());
    ASSERT_EQ(1u, field.diplocations().size());
    EXPECT_EQ("S2", field.diplocations()[0].name());
    EXPECT_EQ(3, field.diplocations()[0].number());
    EXPECT_FALSE(field.diplocations()[0].inverted());
    EXPECT_EQ(ioport_condition::NOTEQUALS, field.condition().condition()) << "the field's, not a setting's";
    EXPECT_TRUE(field.settings()[1].condition().none());
}

TEST_F(IoportBuilderTest, SwitchLocations)
{
    // One location text with the mask of its field and the entries expected from it. The three
    // vectors run in parallel, one element for each entry, and an empty errors string means that
    // no message may appear.
    struct location_case
    {
        char const *text;
        // The number of set bits is the number of entries the text should have: 0x07 calls for
        // three, 0x03 for two.
        ioport_value mask;
        std::vector<std::string> names;
        std::vector<u8> numbers;
        std::vector<bool> inverted;
        std::string errors;
    };
    // A name holds for the entries after it until another one appears, so "S2:1,2,!3" gives S2
    // three times, and "!" marks only its own entry. Malformed entries are kept, not dropped: a
    // number that is missing, unreadable or too large becomes 255, and a missing name becomes UNK,
    // while a bare ":" counts as an empty name. The bit count message appears for too many entries
    // as well as for too few.
    location_case const cases[] = {
        {"S2:1,2,!3", 0x07, {"S2", "S2", "S2"}, {1, 2, 3}, {false, false, true}, ""},
        {"S2:1,2,!3",
         0x03,
         {"S2", "S2", "S2"},
         {1, 2, 3},
         {false, false, true},
         "Switch location 'S2:1,2,!3' does not describe enough bits for mask 3\n"},
        {"S2:1", 0x03, {"S2"}, {1}, {false}, "Switch location 'S2:1' does not describe enough bits for mask 3\n"},
        {"1,2", 0x03, {"UNK", "UNK"}, {1, 2}, {false, false}, "Switch location '1,2' missing switch name!\n"},
        {"S2:x", 0x01, {"S2"}, {255}, {false}, "Switch location 'S2:x' has invalid format!\n"},
        {"S2:", 0x01, {"S2"}, {255}, {false}, "Switch location 'S2:' has invalid format!\n"},
        {":", 0x01, {""}, {255}, {false}, "Switch location ':' has invalid format!\n"},
        {"S2:!", 0x01, {"S2"}, {255}, {true}, "Switch location 'S2:!' has invalid format!\n"},
        {"!3", 0x01, {"UNK"}, {3}, {true}, "Switch location '!3' missing switch name!\n"},
        {"S2:99999999999", 0x01, {"S2"}, {255}, {false}, "Switch location 'S2:99999999999' has invalid format!\n"},
        {"SW1:8,SW2:1", 0x03, {"SW1", "SW2"}, {8, 1}, {false, false}, ""},
        {"", 0x00, {}, {}, {}, ""},
    };
    for (location_case const &c : cases)
    {
        SCOPED_TRACE(c.text);
        // The field is built by hand and never goes through append(), so the messages come from
        // expand_diplocation alone. A new port and field for each case keep its entries apart from
        // the others.
        ioport_port port(m_device, ":dev:loc");
        ioport_field field(port, IPT_DIPSWITCH, 0, c.mask);
        std::string errors;
        field.expand_diplocation(c.text, errors);
        EXPECT_EQ(c.errors, errors);
        // This one is an ASSERT because the loop below indexes by the expected count; with fewer
        // entries it would read past the end. A failure here ends the whole test, including the
        // remaining cases.
        ASSERT_EQ(c.names.size(), field.diplocations().size());
        for (std::size_t i = 0; i < c.names.size(); ++i)
        {
            EXPECT_EQ(c.names[i], field.diplocations()[i].name());
            EXPECT_EQ(c.numbers[i], field.diplocations()[i].number());
            EXPECT_EQ(c.inverted[i], field.diplocations()[i].inverted());
        }
    }

    // A long run of separators ends in messages, not a crash.
    ioport_port port(m_device, ":dev:loc");
    ioport_field field(port, IPT_DIPSWITCH, 0, 0x01);
    std::string errors;
    std::string const commas(10240, ',');
    field.expand_diplocation(commas.c_str(), errors);
    // Each comma closes one entry, and the empty rest after the last comma adds none, so 10240
    // commas give 10240 entries.
    EXPECT_EQ(10240u, field.diplocations().size());
    // Only the presence of this message is checked, since the nameless and numberless entries
    // produce messages of their own.
    EXPECT_NE(std::string::npos, errors.find("does not describe enough bits for mask 1\n"));
}

TEST_F(IoportBuilderTest, DeviceOverridesReplaceDipDefaults)
{
    // The record with a null tag ends the table. A record applies when its tag leads to the port,
    // relative or absolute, and its mask equals the mask of the field: 0x04 lies inside 0x0c but
    // does not match it. The 0x30 record fits the button's mask and is still ignored because of
    // the field's type.
    static port_default_override const overrides[] = {
        {"p", 0x03, 0x01},      {"p", 0x04, 0x04}, // another mask than the second field's
        {":dev:p", 0x03, 0x02},                    // absolute, later: wins
        {"p", 0x30, 0xff},      {nullptr, 0, 0},
    };
    // The overrides have to be in place before build(), because the defaults are replaced while
    // the definition is being processed.
    m_device.set_port_default_overrides(overrides);
    build(
        [](device_t &owner, ioport_list &portlist, std::string &errorbuf)
        {
            ioport_configurer(owner, portlist, errorbuf)
                .port_alloc("p")
                .field_alloc(IPT_DIPSWITCH, 0x00, 0x03)
                .field_alloc(IPT_CONFIG, 0x08, 0x0c)
                .field_alloc(IPT_BUTTON1, 0x00, 0x30);
        });
    std::vector<ioport_value> defaults;
    for (ioport_field *field = port().first_field(); field; field = field->next())
        defaults.push_back(field->defvalue());
    // The first field goes from 0x00 to 0x01 by the first record and ends at 0x02 by the absolute
    // one; the other two keep the values from their definition.
    EXPECT_EQ((std::vector<ioport_value>{0x02, 0x08, 0x00}), defaults)
        << "the later record wins; another mask keeps the default; only DIP and configuration fields";
}

TEST_F(IoportBuilderTest, KeyboardCharacters)
{
    build(
        [](device_t &owner, ioport_list &portlist, std::string &errorbuf)
        {
            ioport_configurer config(owner, portlist, errorbuf);
            // Each call fills the next free shift state, with at most two characters in it. This
            // first call takes state 0 and keeps 'a' and 'A'.
            config.port_alloc("p").field_alloc(IPT_KEYBOARD, 0, 0x01).field_add_char({'a', 'A', 'x'});
            // The empty list uses up no state, so these calls fill states 1, 2 and 3 and leave
            // none free.
            config.field_add_char({}).field_add_char({'1'}).field_add_char({'2', '@'}).field_add_char({'3'});
            try
            {
                // All four states are taken, so this call must throw. The message lists the
                // characters in decimal, all three of them: 0x100000 is 1048576, '!' is 33 and 'b'
                // is 98.
                config.field_add_char({0x100000, '!', 'b'});
                FAIL() << "a fifth shift state";
            }
            catch (emu_fatalerror const &err)
            {
                // The lambda captures nothing, so the message leaves it through errorbuf, which is
                // the fixture's m_errors. Catching the error here also lets append() finish, so
                // that the field can be examined afterwards.
                errorbuf = err.what();
            }
        });
    EXPECT_EQ("PORT_CHAR(1048576,33,98) could not be added - maximum amount exceeded\n", m_errors);
    ioport_field &keys = *port().first_field();
    EXPECT_EQ((std::vector<char32_t>{'a', 'A'}), keys.keyboard_codes(0)) << "the third character is ignored";
    EXPECT_EQ((std::vector<char32_t>{'1'}), keys.keyboard_codes(1)) << "an empty list leaves its state free";
    EXPECT_EQ((std::vector<char32_t>{'2', '@'}), keys.keyboard_codes(2));
    EXPECT_EQ((std::vector<char32_t>{'3'}), keys.keyboard_codes(3));
}

TEST_F(IoportBuilderTest, AppendWithoutDefinitionsKeepsTheText)
{
    std::string errors = "earlier";
    // build() is not used here, so the device has no definition to run. append() must then add no
    // port and must not clear text that the caller has already collected.
    m_ports.append(m_device, errors);
    EXPECT_EQ("earlier", errors);
    EXPECT_TRUE(m_ports.empty());
}

TEST_F(IoportBuilderTest, FatalTexts)
{
    // A misuse of the configurer and the exact text it must throw, including whether the text ends
    // in a line break.
    struct fatal_case
    {
        char const *expected;
        std::function<void(ioport_configurer &)> run;
    };
    // Masks and values are printed in upper case hexadecimal without a prefix, as in F0 and 2A.
    // onoff_alloc fails with the alloc_field text because it creates its field the same way, and
    // token(5) is already turned into "Lives" in the setting message. Two cases allocate a port
    // first, to show that an active port does not stand in for an active field.
    fatal_case const cases[] = {
        {"alloc_field called with no active port (mask=F0 defval=1)\n",
         [](ioport_configurer &c) { c.field_alloc(IPT_BUTTON1, 1, 0xf0); }},
        {"alloc_field called with no active port (mask=4 defval=4)\n",
         [](ioport_configurer &c) { c.onoff_alloc("x", 4, 4, nullptr); }},
        {"Requested to modify nonexistent port ':dev:none'", [](ioport_configurer &c) { c.port_modify("none"); }},
        {"alloc_setting called with no active field (value=2A name=Lives)\n",
         [](ioport_configurer &c) { c.port_alloc("a").setting_alloc(0x2a, token(5)); }},
        {"field_add_code called with no active field\n",
         [](ioport_configurer &c) { c.port_alloc("b").field_add_code(SEQ_TYPE_STANDARD, input_code()); }},
        {"field_add_char called with no active field\n", [](ioport_configurer &c) { c.field_add_char({'a'}); }},
        {"set_condition called with no active field\n",
         [](ioport_configurer &c) { c.set_condition(ioport_condition::EQUALS, "x", 1, 1); }},
        {"field_set_name called with no active field\n", [](ioport_configurer &c) { c.field_set_name("n"); }},
        {"field_set_player called with no active field\n", [](ioport_configurer &c) { c.field_set_player(1); }},
        {"field_set_flags called with no active field\n", [](ioport_configurer &c) { c.field_set_flags(1); }},
        {"field_set_impulse called with no active field\n", [](ioport_configurer &c) { c.field_set_impulse(1); }},
        {"field_set_way called with no active field\n", [](ioport_configurer &c) { c.field_set_way(4); }},
        {"field_set_min_max called with no active field\n", [](ioport_configurer &c) { c.field_set_min_max(0, 1); }},
        {"field_set_sensitivity called with no active field\n",
         [](ioport_configurer &c) { c.field_set_sensitivity(1); }},
        {"field_set_delta called with no active field\n", [](ioport_configurer &c) { c.field_set_delta(1); }},
        {"field_set_centerdelta called with no active field\n",
         [](ioport_configurer &c) { c.field_set_centerdelta(1); }},
        {"field_set_crosshair called with no active field\n",
         [](ioport_configurer &c) { c.field_set_crosshair(CROSSHAIR_AXIS_X, 0, 1, 0); }},
        {"field_set_full_turn_count called with no active field\n",
         [](ioport_configurer &c) { c.field_set_full_turn_count(1); }},
        {"field_set_remap_table called with no active field\n",
         [](ioport_configurer &c) { c.field_set_remap_table(nullptr); }},
        {"field_set_diplocation called with no active field\n",
         [](ioport_configurer &c) { c.field_set_diplocation("S1:1"); }},
        {"field_set_dynamic_write called with no active field\n",
         [](ioport_configurer &c) { c.field_set_dynamic_write(ioport_field_write_delegate(c.owner())); }},
        {"field_set_dynamic_read called with no active field\n",
         [](ioport_configurer &c) { c.field_set_dynamic_read(ioport_field_read_delegate(c.owner())); }},
        {"field_set_crossmapper called with no active field\n",
         [](ioport_configurer &c) { c.field_set_crossmapper(ioport_field_crossmap_delegate(c.owner())); }},
    };
    for (fatal_case const &c : cases)
    {
        SCOPED_TRACE(c.expected);
        // Every case gets an empty list and a new configurer. A port or field left active by an
        // earlier case would let the call succeed instead of throwing.
        ioport_list ports;
        std::string errors;
        ioport_configurer config(m_device, ports, errors);
        try
        {
            c.run(config);
            // ADD_FAILURE records the failure without leaving the test, so the remaining cases
            // still run.
            ADD_FAILURE() << "no error";
        }
        catch (emu_fatalerror const &err)
        {
            EXPECT_STREQ(c.expected, err.what());
        }
    }
}

TEST_F(IoportBuilderTest, NewFieldDefaultsAndSetters)
{
    // Static storage lets the lambda use the table without a capture, and keeps it alive for the
    // pointer comparison further down.
    static ioport_value const remap[] = {0, 1};
    build(
        [](device_t &owner, ioport_list &portlist, std::string &errorbuf)
        {
            // The button uses no setters and shows the starting values; the paddle goes through
            // the setters, each of which acts on the field allocated last.
            ioport_configurer(owner, portlist, errorbuf)
                .port_alloc("p")
                .field_alloc(IPT_BUTTON1, 0xff, 0x0c)
                .field_alloc(IPT_PADDLE, 0x80, 0xff00, "Paddle")
                .field_set_name(token(7))
                .field_set_player(1)
                .field_set_flags(ioport_field::ANALOG_FLAG_REVERSE)
                .field_set_flags(ioport_field::FIELD_FLAG_COCKTAIL)
                .field_set_impulse(3)
                .field_set_way(8)
                .field_set_min_max(0x10, 0xf0)
                .field_set_sensitivity(50)
                .field_set_delta(10)
                .field_set_centerdelta(5)
                .field_set_crosshair(CROSSHAIR_AXIS_Y, 0.5f, -1.0f, 0.25f)
                .field_set_full_turn_count(360)
                .field_set_remap_table(remap)
                .field_add_code(SEQ_TYPE_INCREMENT,
                                input_code(DEVICE_CLASS_KEYBOARD, 0, ITEM_CLASS_SWITCH, ITEM_MODIFIER_NONE, ITEM_ID_A))
                .field_add_code(SEQ_TYPE_INCREMENT,
                                input_code(DEVICE_CLASS_KEYBOARD, 0, ITEM_CLASS_SWITCH, ITEM_MODIFIER_NONE, ITEM_ID_B));
        });
    ioport_field &button = *port().first_field();
    // The default 0xff is cut to the mask 0x0c here as well.
    EXPECT_EQ(0x0cu, button.defvalue());
    EXPECT_EQ(0x0cu, button.maxval()) << "the maximum starts as the mask";
    EXPECT_EQ(0u, button.minval());
    EXPECT_EQ(1.0f, button.crosshair_scale());
    EXPECT_EQ(0u, button.flags());
    EXPECT_TRUE(button.condition().none());
    for (int t = 0; t < SEQ_TYPE_TOTAL; ++t)
        EXPECT_TRUE(button.defseq_unresolved(input_seq_type(t)).is_default());

    // The paddle follows the button because its lowest bit is 8 and the button's is 2.
    ioport_field &paddle = *button.next();
    // 0x80 & 0xff00 is 0, since the given default lies wholly outside the mask.
    EXPECT_EQ(0x0000u, paddle.defvalue()) << "the default is cut to the mask";
    // The name from field_set_name replaces "Paddle" given at allocation, and it may be a token
    // too.
    EXPECT_STREQ("Difficulty", paddle.specific_name());
    EXPECT_EQ(1, paddle.player());
    // The two field_set_flags calls add up: the reverse flag survives the later cocktail flag, and
    // the wrap flag, which nobody set, stays clear.
    EXPECT_TRUE(paddle.analog_reverse());
    EXPECT_TRUE(paddle.cocktail());
    EXPECT_FALSE(paddle.analog_wraps());
    EXPECT_EQ(3, paddle.impulse());
    EXPECT_EQ(8, paddle.way());
    EXPECT_EQ(0x10u, paddle.minval());
    EXPECT_EQ(0xf0u, paddle.maxval());
    EXPECT_EQ(50, paddle.sensitivity());
    EXPECT_EQ(10, paddle.delta());
    EXPECT_EQ(5, paddle.centerdelta());
    EXPECT_EQ(CROSSHAIR_AXIS_Y, paddle.crosshair_axis());
    // The arguments of field_set_crosshair arrive in the order axis, alternate axis, scale,
    // offset; three different numbers would reveal a swap.
    EXPECT_EQ(0.5f, paddle.crosshair_altaxis());
    EXPECT_EQ(-1.0f, paddle.crosshair_scale());
    EXPECT_EQ(0.25f, paddle.crosshair_offset());
    EXPECT_EQ(360, paddle.full_turn_count());
    EXPECT_EQ(remap, paddle.remap_table());
    EXPECT_TRUE(paddle.is_analog());
    // Both codes were added to the same sequence type, so they are alternatives: A, the or marker,
    // then B. The sequences of other types keep their default marker.
    osd::input_seq const &inc = paddle.defseq_unresolved(SEQ_TYPE_INCREMENT);
    EXPECT_EQ(ITEM_ID_A, inc[0].item_id()) << "the first code replaces the default marker";
    EXPECT_EQ(osd::input_seq::or_code, inc[1]);
    EXPECT_EQ(ITEM_ID_B, inc[2].item_id());
    EXPECT_TRUE(paddle.defseq_unresolved(SEQ_TYPE_STANDARD).is_default());
}

} // namespace
