// The input-port checks, on ports of a device below the scenario system's root.
#include "emu/validity.h"

#include "tests/emu/validity/fixtures/validityfixtures.h"

#include "emu/ioport.h"
#include "emu/mconfig.h"

#include "tests/support/runsystems.h"
#include "validityrun.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

// Shared strings are passed as small numbers disguised as pointers. Such a pointer must never be
// dereferenced or streamed here; the port code turns it into its text, which is how number 8
// appears as "Demo Sounds" in the messages.
char const *builtin(std::uintptr_t index)
{
    return reinterpret_cast<char const *>(index);
}

// These numbers have to match the program's own list of shared strings. A shift there would make
// the cases below test other texts.
char const *const OFF = builtin(1), *const ON = builtin(2), *const NO = builtin(3), *const YES = builtin(4);
char const *const DEMO_SOUNDS = builtin(8), *const COIN_A = builtin(10), *const FLIP_SCREEN = builtin(52);
// The lower number belongs to the coinage that has to come first: 22, two coins for one credit,
// before 29, one coin for one credit.
char const *const TWO_COINS_ONE_CREDIT = builtin(22), *const ONE_COIN_ONE_CREDIT = builtin(29);
// The text of a built-in string held elsewhere: an equal text is not the shared string.
char const copied_on[] = "On";

// Starts the call chain of every port constructor below. Each call in a chain applies to what was
// allocated last, so a setting belongs to the field before it, and a condition to the setting or
// field before it. Construction errors are gathered in the string passed by reference.
ioport_configurer ports(device_t &owner, ioport_list &list, std::string &errors)
{
    return ioport_configurer(owner, list, errors);
}

// The scenario: the device "dev" with the given ports, and "later" after it with a port "in".
run_scenario with_ports(ioport_constructor constructor)
{
    run_scenario scenario;
    // The constructor is captured by value because the scenario runs it later, when this function
    // has long returned.
    scenario.configure = [constructor](machine_config &config, device_t &)
    {
        // "dev" is added before "later", and the cases on conditions and on clashing port tags
        // depend on that order.
        vf_message_device::add(config, "dev").set_ports(constructor);
        vf_message_device::add(config, "later")
            .set_ports([](device_t &owner, ioport_list &list, std::string &errors)
                       { ports(owner, list, errors).port_alloc("in").field_alloc(IPT_BUTTON1, 0, 0x01); });
    };
    return scenario;
}

// Fits messages about port "in" of "dev" and no other port, so a field case that expects errors
// has to put them on that port.
std::string const PREFIX = "VF Message device 'dev': ioport ':dev:in': ";

TEST(ValidityInputs, FieldChecks)
{
    struct port_case
    {
        char const *what;
        // Builds the ports of "dev" for this case; "later" always gets the same single port.
        ioport_constructor constructor;
        std::vector<std::string> errors; // after the prefix of ":dev:in"
        std::string note = "";           // printed before the block
    };
    // The arguments of field_alloc are type, default value, mask and an optional name. Unless a
    // case is about something else, its values are chosen to satisfy the other checks, so that
    // just the messages listed appear.
    port_case const cases[] = {
        {"a copied built-in string",
         [](device_t &o, ioport_list &l, std::string &e)
         {
             // OFF is the shared string, but the second text is an array of this file that merely
             // reads the same, and so has to be written as DEF_STR( On ).
             ports(o, l, e)
                 .port_alloc("in")
                 .field_alloc(IPT_DIPSWITCH, 0, 1, "Mode")
                 .setting_alloc(0, OFF)
                 .setting_alloc(1, copied_on);
         },
         {"Must use DEF_STR( On )"}},
        {"demo sounds with No and Yes",
         [](device_t &o, ioport_list &l, std::string &e)
         {
             // Each wrong setting is reported by itself. The default of 0 selects No, yet no
             // message about the default follows.
             ports(o, l, e)
                 .port_alloc("in")
                 .field_alloc(IPT_DIPSWITCH, 0, 1, DEMO_SOUNDS)
                 .setting_alloc(0, NO)
                 .setting_alloc(1, YES);
         },
         {"Demo Sounds option must be Off/On, not No", "Demo Sounds option must be Off/On, not Yes"}},
        {"demo sounds off by default",
         [](device_t &o, ioport_list &l, std::string &e)
         {
             // The default value 0 selects the setting with value 0, here Off.
             ports(o, l, e)
                 .port_alloc("in")
                 .field_alloc(IPT_DIPSWITCH, 0, 1, DEMO_SOUNDS)
                 .setting_alloc(0, OFF)
                 .setting_alloc(1, ON);
         },
         {"Demo Sounds must default to On"}},
        {"demo sounds on by default",
         [](device_t &o, ioport_list &l, std::string &e)
         {
             // The values are swapped rather than the listing: Off still comes first, as the order
             // check wants, but the default 0 now selects On.
             ports(o, l, e)
                 .port_alloc("in")
                 .field_alloc(IPT_DIPSWITCH, 0, 1, DEMO_SOUNDS)
                 .setting_alloc(1, OFF)
                 .setting_alloc(0, ON);
         },
         {}},
        {"flip screen with Yes",
         [](device_t &o, ioport_list &l, std::string &e)
         {
             // Off as the default is fine here, unlike for demo sounds; the choice of texts is
             // what gets reported.
             ports(o, l, e)
                 .port_alloc("in")
                 .field_alloc(IPT_DIPSWITCH, 0, 1, FLIP_SCREEN)
                 .setting_alloc(0, OFF)
                 .setting_alloc(1, YES);
         },
         {"Flip Screen option must be Off/On, not Yes"}},
        {"On before Off",
         [](device_t &o, ioport_list &l, std::string &e)
         {
             // Order means the order of listing, not the values: On has value 0 here and is still
             // reported for coming first.
             ports(o, l, e)
                 .port_alloc("in")
                 .field_alloc(IPT_DIPSWITCH, 0, 1, "Mode")
                 .setting_alloc(0, ON)
                 .setting_alloc(1, OFF);
         },
         {"Mode option must have Off/On options in the order: Off, On"}},
        {"Yes before No",
         [](device_t &o, ioport_list &l, std::string &e)
         {
             ports(o, l, e)
                 .port_alloc("in")
                 .field_alloc(IPT_DIPSWITCH, 0, 1, "Mode")
                 .setting_alloc(0, YES)
                 .setting_alloc(1, NO);
         },
         {"Mode option must have Yes/No options in the order: No, Yes"}},
        {"unsorted coinage",
         [](device_t &o, ioport_list &l, std::string &e)
         {
             // Number 29 is listed before 22. Besides the error in the block, the checker prints
             // the proper order straight away, so that note comes ahead of the block.
             ports(o, l, e)
                 .port_alloc("in")
                 .field_alloc(IPT_DIPSWITCH, 0, 3, COIN_A)
                 .setting_alloc(0, ONE_COIN_ONE_CREDIT)
                 .setting_alloc(1, TWO_COINS_ONE_CREDIT);
         },
         {"Coin A option has unsorted coinage 1 Coin/1 Credit > 2 Coins/1 Credit"},
         "   Note proper coin sort order should be:\n      2 Coins/1 Credit\n      1 Coin/1 Credit\n"},
        {"coinage under two conditions",
         [](device_t &o, ioport_list &l, std::string &e)
         {
             // The same wrong order as in the case before, but the conditions ask for bit 4 of the
             // port to be 0 and to be 4. The two settings can never be offered together, so their
             // order is not compared.
             ports(o, l, e)
                 .port_alloc("in")
                 .field_alloc(IPT_DIPSWITCH, 0, 3, COIN_A)
                 .setting_alloc(0, ONE_COIN_ONE_CREDIT)
                 .set_condition(ioport_condition::EQUALS, "in", 4, 0)
                 .setting_alloc(1, TWO_COINS_ONE_CREDIT)
                 .set_condition(ioport_condition::EQUALS, "in", 4, 4);
         },
         {}},
        {"DIP and configuration switches without names",
         [](device_t &o, ioport_list &l, std::string &e)
         {
             // The masks 1, 2, 4 and 8 are kept apart because fields sharing a bit would already
             // fail during construction and hide the messages wanted here.
             ports(o, l, e)
                 .port_alloc("in")
                 .field_alloc(IPT_DIPSWITCH, 0, 1)
                 .setting_alloc(0, OFF)
                 .field_alloc(IPT_CONFIG, 0, 2)
                 .field_alloc(IPT_SPECIAL, 0, 4)
                 .field_alloc(IPT_INVALID, 0, 8);
         },
         {"DIP switch has no specific name", "Config switch has no specific name",
          "Field has an invalid type IPT_SPECIAL", "Field has an invalid type (0); use IPT_OTHER instead"}},
        {"field names",
         [](device_t &o, ioport_list &l, std::string &e)
         {
             // The byte 0xff never occurs in valid UTF-8. The space after it also ends the hex
             // escape, and the message must repeat the byte unchanged.
             ports(o, l, e)
                 .port_alloc("in")
                 .field_alloc(IPT_BUTTON1, 0, 1, " ")
                 .field_alloc(IPT_BUTTON2, 0, 2, "")
                 .field_alloc(IPT_BUTTON3, 0, 4, "bad \xff name");
         },
         {"Field ' ' has trailing spaces", "Field name is an empty string",
          "Field 'bad \xff name' has invalid characters"}},
        {"a wrapping absolute range",
         [](device_t &o, ioport_list &l, std::string &e)
         {
             // A minimum above the maximum is accepted for this axis. Both defaults, 0x00 and
             // 0x7f, are at or below the maximum. The second field sits in a port of its own since
             // the first already uses all eight bits.
             ports(o, l, e)
                 .port_alloc("in")
                 .field_alloc(IPT_AD_STICK_X, 0x00, 0xff)
                 .field_set_min_max(0x80, 0x7f)
                 .field_set_sensitivity(50)
                 .port_alloc("in2")
                 .field_alloc(IPT_AD_STICK_X, 0x7f, 0xff)
                 .field_set_min_max(0x80, 0x7f)
                 .field_set_sensitivity(50);
         },
         {}},
        {"a range outside the mask",
         [](device_t &o, ioport_list &l, std::string &e)
         {
             // A mask of 0x0f holds values up to 0x0f, and the maximum 0x1f needs one bit more.
             // The message prints its numbers in hex without a prefix.
             ports(o, l, e)
                 .port_alloc("in")
                 .field_alloc(IPT_PEDAL, 0x00, 0x0f)
                 .field_set_min_max(0x00, 0x1f)
                 .field_set_sensitivity(50);
         },
         {"Analog port with a PORT_MINMAX (0-1F) value out of the bitmask range (F)"}},
        {"outside a wrapping absolute range",
         [](device_t &o, ioport_list &l, std::string &e)
         {
             ports(o, l, e)
                 .port_alloc("in")
                 .field_alloc(IPT_AD_STICK_X, 0x90, 0xff)
                 .field_set_min_max(0x80, 0x7f)
                 .field_set_sensitivity(50);
         },
         {"Analog port with a default value (90) out of PORT_MINMAX range (80-7F)"}},
        {"an absolute axis resetting and wrapping, without sensitivity",
         [](device_t &o, ioport_list &l, std::string &e)
         {
             // The sensitivity is left unset on purpose, which gives the first message. The
             // default 0x40 lies within 0 to 0xff, so the range adds none.
             ports(o, l, e)
                 .port_alloc("in")
                 .field_alloc(IPT_PADDLE, 0x40, 0xff)
                 .field_set_min_max(0, 0xff)
                 .field_set_flags(ioport_field::ANALOG_FLAG_RESET | ioport_field::ANALOG_FLAG_WRAPS);
         },
         {"Analog port with zero sensitivity", "Absolute analog port using PORT_RESET",
          "Absolute analog port using PORT_WRAPS"}},
        {"positional sizes",
         [](device_t &o, ioport_list &l, std::string &e)
         {
             // For positional controls the maximum is a number of positions. Four mask bits hold
             // 16 of them, wherever they sit in the port, so 16 passes for 0x0f and 17 fails for
             // 0xf0.
             ports(o, l, e)
                 .port_alloc("in")
                 .field_alloc(IPT_POSITIONAL, 0, 0x0f)
                 .field_set_min_max(0, 16)
                 .field_set_sensitivity(50)
                 .field_alloc(IPT_POSITIONAL_V, 0, 0xf0)
                 .field_set_min_max(0, 17)
                 .field_set_sensitivity(50);
         },
         {"Analog port with a positional port size bigger then the mask size"}},
        {"a relative axis with a range, a default and wraps",
         [](device_t &o, ioport_list &l, std::string &e)
         {
             // Minimum 1, default 1 and the wrap flag give one message each; the sensitivity is
             // set so that it gives none.
             ports(o, l, e)
                 .port_alloc("in")
                 .field_alloc(IPT_DIAL, 1, 0xff)
                 .field_set_min_max(1, 0xff)
                 .field_set_sensitivity(50)
                 .field_set_flags(ioport_field::ANALOG_FLAG_WRAPS);
         },
         {"Relative port using PORT_MINMAX", "Relative port using non-0 default value",
          "Relative port using PORT_WRAPS"}},
        {"a non-character in two slots",
         [](device_t &o, ioport_list &l, std::string &e)
         {
             // 0xd800 is a surrogate, not a character, and prints as 55296 in decimal. It is
             // reported once for each slot that holds it, while the 'a' between them passes.
             ports(o, l, e)
                 .port_alloc("in")
                 .field_alloc(IPT_KEYBOARD, 0, 1, "Key")
                 .field_add_char({0xd800})
                 .field_add_char({U'a'})
                 .field_add_char({0xd800});
         },
         {"Field 'Key' has non-character U+D800 in PORT_CHAR(55296)",
          "Field 'Key' has non-character U+D800 in PORT_CHAR(55296)"}},
        {"conditions on a port of this device and of a later one",
         [](device_t &o, ioport_list &l, std::string &e)
         {
             // "in" is looked up from the device itself and is found. "^later:in" names a port of
             // a device added after this one, which does not count as existing at this point.
             ports(o, l, e)
                 .port_alloc("in")
                 .field_alloc(IPT_BUTTON1, 0, 1)
                 .set_condition(ioport_condition::EQUALS, "in", 2, 0)
                 .field_alloc(IPT_BUTTON2, 0, 2)
                 .set_condition(ioport_condition::EQUALS, "^later:in", 1, 0);
         },
         {"Condition referencing non-existent ioport tag '^later:in'"}},
    };
    for (port_case const &c : cases)
    {
        // Each case gets its own scope, so validate builds a machine with just the ports of this
        // case.
        run_scenario_scope const scene(with_ports(c.constructor));
        std::vector<std::string> errors;
        for (std::string const &error : c.errors)
            errors.push_back(PREFIX + error);
        // The note comes first because it is printed while the checks still run, ahead of the
        // collected block.
        EXPECT_EQ(validate(driver_vfscene), c.note + report("vfscene", errors)) << c.what;
    }
}

// The port tag differs from case to case here, so the expected texts are written out in full
// instead of using PREFIX.
TEST(ValidityInputs, PortTagsAndConstruction)
{
    struct port_case
    {
        char const *what;
        ioport_constructor constructor;
        std::vector<std::string> errors;
    };
    // Port tags may hold capitals, which validate_tag reports in other tags. "^later:in" resolves
    // to ':later:in', so the clash appears at "later", whose own port comes second. The
    // construction error is one message of three lines; its empty last entry stands for the line
    // end that closes the collected text.
    port_case const cases[] = {
        {"a space in a tag",
         [](device_t &o, ioport_list &l, std::string &e)
         { ports(o, l, e).port_alloc("in put").field_alloc(IPT_BUTTON1, 0, 1); },
         {"VF Message device 'dev': ioport ':dev:in put': Tag ':dev:in put' contains spaces"}},
        {"a character outside the alphabet, upper case allowed",
         [](device_t &o, ioport_list &l, std::string &e)
         { ports(o, l, e).port_alloc("IN/x").field_alloc(IPT_BUTTON1, 0, 1); },
         {"VF Message device 'dev': ioport ':dev:IN/x': Tag ':dev:IN/x' contains invalid character '/'"}},
        {"a port tag of another device",
         [](device_t &o, ioport_list &l, std::string &e)
         { ports(o, l, e).port_alloc("^later:in").field_alloc(IPT_BUTTON1, 0, 1); },
         {"VF Message device 'later': Multiple I/O ports with the same tag ':later:in' defined"}},
        {"two fields on one bit",
         [](device_t &o, ioport_list &l, std::string &e)
         { ports(o, l, e).port_alloc("in").field_alloc(IPT_BUTTON1, 0, 1).field_alloc(IPT_BUTTON2, 0, 1); },
         {"VF Message device 'dev': I/O port error during construction:",
          "INPUT_TOKEN_FIELD specifies duplicate port bits (port=:dev:in mask=1)", ""}},
    };
    for (port_case const &c : cases)
    {
        run_scenario_scope const scene(with_ports(c.constructor));
        // The report counts list entries, so the construction case first reads "3 errors", eight
        // characters that are then replaced. The size of 3 is what marks that case: a new row with
        // three separate errors would be rewritten as well.
        std::string expected = report("vfscene", c.errors);
        // One message of several lines counts once.
        if (c.errors.size() == 3)
            expected.replace(expected.find("3 errors"), 8, "1 errors");
        EXPECT_EQ(validate(driver_vfscene), expected) << c.what;
    }
}

} // namespace
