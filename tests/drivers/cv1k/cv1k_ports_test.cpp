// The CV1000 port sets on a test root device with a real RTC9701 "eeprom": their fields, their
// idle values, the two sets' modifications, and "EEPROMOUT" driving the RTC's lines in bit order.
#include "drivers/cv1k/cv1k_ioport.h"

#include "devices/machine/rtc9701/rtc9701.h"

#include "emu/driver.h"
#include "emu/emucore.h"
#include "emu/mconfig.h"
#include "emu/romentry.h"
#include "emu/save.h"

#include "tests/support/rtcbang.h"
#include "tests/support/testmachine.h"
#include "tests/support/testrig.h"
#include "tests/support/testsupport.h"
#include "tests/support/testsystems.h"

#include "lib/util/delegate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace
{

// The list holds just its end marker, so both systems ask for no ROM files.
tiny_rom_entry const no_roms[] = {rom_end()};
// Both records share this creator and the init function below. The devices come from the
// configuration each ports_system sets up, so one pair of functions serves every case.
constexpr auto cv1k_creator =
    &emu::detail::driver_machine_creator<zelk::test::rig_state, &zelk::test::rig_state::rig_config>;
constexpr auto cv1k_init = &emu::detail::driver_init_function<zelk::test::rig_state, &zelk::test::rig_state::rig_init>;

} // namespace

DEFINE_DRIVER_TYPE(CV1KPORTS_TYPE, zelk::test::rig_state, "cv1kports", "CV1000 Ports");
DEFINE_DRIVER_TYPE(CV1KSPORTS_TYPE, zelk::test::rig_state, "cv1ksports", "CV1000 Ports, Service Switch");

// Test systems whose records name the two port sets, in the test's driver list.
extern game_driver const driver_cv1kports;
// A const object at namespace scope has internal linkage unless it was first declared extern.
// These declarations let code outside this translation unit name the two records.
extern game_driver const driver_cv1ksports;
game_driver const driver_cv1kports{CV1KPORTS_TYPE,
                                   "0",
                                   "2024",
                                   "Rig",
                                   cv1k_creator,
                                   construct_ioport_cv1k,
                                   cv1k_init,
                                   no_roms,
                                   nullptr,
                                   nullptr,
                                   machine_flags::TYPE_OTHER,
                                   "cv1kports"};
// Differs from the record above in its type, port constructor and name alone, so a difference
// between the two systems' ports comes from construct_ioport_cv1ks.
game_driver const driver_cv1ksports{CV1KSPORTS_TYPE,           "0",         "2024",  "Rig",   cv1k_creator,
                                    construct_ioport_cv1ks,    cv1k_init,   no_roms, nullptr, nullptr,
                                    machine_flags::TYPE_OTHER, "cv1ksports"};

using namespace zelk::test;

namespace
{

// What sits at ":eeprom" when the ports bind: the class they expect, a device of another class, or
// no device at all.
enum class eeprom_kind
{
    RTC,
    OTHER,
    NONE
};

// The system's ports over an ":eeprom" of the kind asked for, built and bound as the machine's
// start does, and readable.
class ports_system
{
public:
    // Starts the devices but leaves the ports unbuilt, so a test can catch what build() throws or
    // append the port list itself first.
    explicit ports_system(game_driver const &system, eeprom_kind kind = eeprom_kind::RTC)
        : m_utc("UTC"), m_base(1772600767), // 2026-03-04 05:06:07
          m_rig(
              [kind](machine_config &config, rig_state &)
              {
                  // NONE matches neither branch and adds no device, which leaves the tag
                  // unresolved for build() to run into.
                  if (kind == eeprom_kind::RTC)
                      config.device_add("eeprom", RTC9701, 32768);
                  else if (kind == eeprom_kind::OTHER)
                      config.device_add("eeprom", RIG_TRACE, 1'000'000);
              }),
          m_machine(system)
    {
        m_machine.start_all_devices();
    }

    // Builds and binds the ports; throws as the machine's start would.
    void build()
    {
        m_machine.machine().ioport().initialize();
        // The final configuration pass gets a null node, so no stored settings take part and the
        // fields keep their defaults.
        m_machine.machine().ioport().load_config(config_type::FINAL, config_level::DEFAULT, nullptr);
    }

    // The leading colon makes the tag absolute, as the ports belong to the root device. The result
    // is dereferenced directly, so build() must have run and the tag must exist.
    ioport_port &port(char const *tag) { return *m_machine.machine().ioport().port(std::string(":") + tag); }
    rtc9701_device &rtc() { return m_machine.device<rtc9701_device>("eeprom"); }
    running_machine &machine() { return m_machine.machine(); }
    // Returns a reference to the device's own saved item, not a copy. Tests use it both to inspect
    // the RTC's state and to plant values in it. It needs the RTC kind of system.
    template <typename T> T &item(char const *name) { return saved<T>(machine(), rtc(), name); }

private:
    // Ties the process-wide base time to an object's lifetime, so a test that ends early or throws
    // still removes the override.
    struct base_time_scope
    {
        explicit base_time_scope(std::time_t base) { running_machine::set_base_time_override(base); }
        ~base_time_scope() { running_machine::set_base_time_override(std::nullopt); }
    };

    // Declaration order matters here: the time zone, the base time and the rig configuration must
    // be in place before the machine is constructed. Destruction runs in reverse, so the machine
    // goes first and the overrides after it.
    pinned_timezone m_utc;
    base_time_scope m_base;
    rig_configuration m_rig;
    test_machine m_machine;
};

// One expected field. A null name or diplocation means expect_fields leaves that property
// unchecked.
struct field_row
{
    char const *port;
    ioport_value mask;
    ioport_type type;
    u8 player;
    char const *name;
    // For the active-low inputs this equals the mask, so a released input reads as 1.
    ioport_value defvalue;
    char const *diplocation; // "S2:1", or null
};

// The base set in list order, the first field of each port first.
std::vector<field_row> base_rows()
{
    // The masks of each input port add up to 0xff, as in PORT_F with 0x02 and 0xfd, which gives
    // the idle value 0xff. FieldsOfBothSets replaces rows 0 and 1 by index, so the first two DSW
    // rows must stay in front.
    std::vector<field_row> rows = {
        {"DSW", 0x01, IPT_DIPSWITCH, 0, "Unused", 0, "S2:1"},
        {"DSW", 0x02, IPT_DIPSWITCH, 0, "Unused", 0, "S2:2"},
        {"DSW", 0x04, IPT_DIPSWITCH, 0, "Unused", 0, "S2:3"},
        {"DSW", 0x08, IPT_DIPSWITCH, 0, "Unused", 0, "S2:4"},
        {"DSW", 0xfffffff0, IPT_UNKNOWN, 0, nullptr, 0, nullptr},
        {"PORT_C", 0x01, IPT_SERVICE1, 0, "Service 1", 0x01, nullptr},
        {"PORT_C", 0x02, IPT_SERVICE2, 0, "Service 2", 0x02, nullptr},
        {"PORT_C", 0x04, IPT_COIN1, 0, "Coin 1", 0x04, nullptr},
        {"PORT_C", 0x08, IPT_COIN2, 0, "Coin 2", 0x08, nullptr},
        {"PORT_C", 0x10, IPT_START1, 0, "1 Player Start", 0x10, nullptr},
        {"PORT_C", 0x20, IPT_START2, 0, "2 Players Start", 0x20, nullptr},
        {"PORT_C", 0xc0, IPT_UNKNOWN, 0, nullptr, 0xc0, nullptr},
        {"PORT_F", 0x02, IPT_SERVICE3, 0, "Service 3", 0x02, nullptr},
        {"PORT_F", 0xfd, IPT_UNKNOWN, 0, nullptr, 0xfd, nullptr},
        {"EEPROMOUT", 0x01, IPT_OUTPUT, 0, nullptr, 0x00, nullptr},
        {"EEPROMOUT", 0x02, IPT_OUTPUT, 0, nullptr, 0x00, nullptr},
        {"EEPROMOUT", 0x04, IPT_OUTPUT, 0, nullptr, 0x04, nullptr},
    };
    static char const *const controls[] = {"Up",       "Down",     "Left",     "Right",
                                           "Button 1", "Button 2", "Button 3", "Button 4"};
    // Runs parallel to controls: index i gives the label, the type and the bit of one input.
    static ioport_type const types[] = {IPT_JOYSTICK_UP, IPT_JOYSTICK_DOWN, IPT_JOYSTICK_LEFT, IPT_JOYSTICK_RIGHT,
                                        IPT_BUTTON1,     IPT_BUTTON2,       IPT_BUTTON3,       IPT_BUTTON4};
    // The rows keep pointers into these strings, so the strings must outlive the call; locals
    // would leave the pointers dangling.
    static std::string names[2][8];
    for (u8 player = 0; player < 2; ++player)
        for (int i = 0; i < 8; ++i)
        {
            names[player][i] = "P" + std::to_string(player + 1) + " " + controls[i];
            // For player 1 and i 7 this gives PORT_L, mask 0x80, "P2 Button 4". Player 0 gets the
            // same layout on PORT_D.
            rows.push_back({player ? "PORT_L" : "PORT_D", ioport_value(1) << i, types[i], player,
                            names[player][i].c_str(), ioport_value(1) << i, nullptr});
        }
    return rows;
}

// Checks in both directions: a field whose mask has no row stops the function, and the count at
// the end catches a row that no field matched.
void expect_fields(ports_system &system, std::vector<field_row> const &rows)
{
    for (char const *tag : {"DSW", "PORT_C", "PORT_D", "PORT_F", "PORT_L", "EEPROMOUT"})
    {
        SCOPED_TRACE(tag);
        std::vector<field_row const *> expected;
        for (field_row const &row : rows)
            if (std::string(row.port) == tag)
                expected.push_back(&row);
        // The list order is the port system's; each field is found by its mask.
        std::size_t at = 0;
        for (ioport_field *field = system.port(tag).first_field(); field; field = field->next(), ++at)
        {
            auto const found = std::find_if(expected.begin(), expected.end(),
                                            [field](field_row const *row) { return row->mask == field->mask(); });
            // Has to be an ASSERT, since the next line dereferences the iterator.
            ASSERT_NE(expected.end(), found) << field->mask();
            field_row const &row = **found;
            SCOPED_TRACE(row.mask);
            EXPECT_EQ(row.mask, field->mask());
            EXPECT_EQ(row.type, field->type());
            EXPECT_EQ(row.player, field->player());
            EXPECT_EQ(row.defvalue, field->defvalue());
            if (row.name)
            {
                EXPECT_EQ(row.name, field->name());
            }
            if (row.diplocation)
            {
                // The size is asserted before element 0 is read. Name "S2" and number 1 are joined
                // to "S2:1" for the comparison.
                ASSERT_EQ(1u, field->diplocations().size());
                EXPECT_EQ(row.diplocation,
                          field->diplocations()[0].name() + ":" + std::to_string(field->diplocations()[0].number()));
            }
            if (row.type == IPT_DIPSWITCH)
            {
                // Each switch offers Off with value 0, then On with its own mask as the value, so
                // S2:3 contributes 0x04 when on.
                ASSERT_EQ(2u, field->settings().size());
                EXPECT_STREQ("Off", field->settings()[0].name());
                EXPECT_EQ(0u, field->settings()[0].value());
                EXPECT_STREQ("On", field->settings()[1].name());
                EXPECT_EQ(row.mask, field->settings()[1].value());
            }
        }
        EXPECT_EQ(expected.size(), at);
    }
}

TEST(Cv1kPorts, FieldsOfBothSets)
{
    // cv1k: "Service Mode" takes PORT_F bit 1; cv1ks: the first two switches of DSW.
    std::vector<field_row> cv1k_rows = base_rows();
    // Finds the row by port and mask, so this replacement does not depend on the row's position.
    for (field_row &row : cv1k_rows)
        if (std::string(row.port) == "PORT_F" && row.mask == 0x02)
            row = {"PORT_F", 0x02, IPT_SERVICE, 0, "Service Mode", 0x02, nullptr};
    std::vector<field_row> cv1ks_rows = base_rows();
    cv1ks_rows[0] = {"DSW", 0x01, IPT_DIPSWITCH, 0, "Service Mode", 0, "S2:1"};
    cv1ks_rows[1] = {"DSW", 0x02, IPT_DIPSWITCH, 0, "Special Mode", 0, "S2:2"};

    for (auto const &[record, rows] :
         {std::pair{&driver_cv1kports, &cv1k_rows}, std::pair{&driver_cv1ksports, &cv1ks_rows}})
    {
        SCOPED_TRACE(record->name);
        ports_system system(*record);
        // Starts out non-empty so that the check below also proves append() clears the string,
        // rather than passing on an untouched one.
        std::string errors = "left from before";
        ioport_list list;
        // Builds a separate list from the same root device ahead of build(), because this call
        // reports errors as text that the test can compare.
        list.append(system.machine().root_device(), errors);
        EXPECT_EQ("", errors) << "no duplicate port bits";
        system.build();
        expect_fields(system, *rows);
    }
}

TEST(Cv1kPorts, IdleValuesAndInputs)
{
    for (game_driver const *system_record : {&driver_cv1kports, &driver_cv1ksports})
    {
        SCOPED_TRACE(system_record->name);
        ports_system system(*system_record);
        system.build();
        running_machine &machine = system.machine();
        // The test runs a frame update after each change to a field and before it reads the port
        // again.
        machine.ioport().frame_update();
        for (char const *tag : {"PORT_C", "PORT_D", "PORT_F", "PORT_L"})
            EXPECT_EQ(0xffu, system.port(tag).read()) << tag;
        EXPECT_EQ(0u, system.port("DSW").read());

        // Setting an active-low field to 1 means pressed and clears its bit: 0xff without 0x80 is
        // 0x7f, and PORT_C without 0x04 is 0xfb.
        system.port("PORT_L").field(0x80)->set_value(1);
        system.port("PORT_C").field(0x04)->set_value(1);
        machine.ioport().frame_update();
        EXPECT_EQ(0x7fu, system.port("PORT_L").read()) << "player 2's button 4";
        EXPECT_EQ(0xffu, system.port("PORT_D").read());
        EXPECT_EQ(0xfbu, system.port("PORT_C").read()) << "coin 1";

        // The same bit behaves alike in both sets and differs only in its name, so the value check
        // is shared and the name check is split.
        ioport_field &bit1 = *system.port("PORT_F").field(0x02);
        bit1.set_value(1);
        machine.ioport().frame_update();
        EXPECT_EQ(0xfdu, system.port("PORT_F").read());
        if (system_record == &driver_cv1kports)
        {
            EXPECT_EQ("Service Mode", bit1.name());
        }
        else
        {
            EXPECT_EQ("Service 3", bit1.name());
            ioport_field &special = *system.port("DSW").field(0x02);
            EXPECT_EQ("Special Mode", special.name());
            // The switches are active high, unlike the buttons: one step from Off to On sets 0x02,
            // and the second switch then adds 0x01 to make 0x03.
            special.select_next_setting();
            machine.ioport().frame_update();
            EXPECT_EQ(0x02u, system.port("DSW").read()) << "Special Mode On";
            system.port("DSW").field(0x01)->select_next_setting();
            machine.ioport().frame_update();
            EXPECT_EQ(0x03u, system.port("DSW").read()) << "Service Mode On";
        }
    }
}

TEST(Cv1kPorts, EepromOutDrivesTheLinesInBitOrder)
{
    ports_system system(driver_cv1kports);
    system.build();
    ioport_port &out = system.port("EEPROMOUT");

    out.write(0x04, 0xff);
    EXPECT_EQ(0, system.item<s32>("m_reset_line"));
    // Plants nonzero values so that a reset of the serial interface becomes visible as zeros.
    system.item<s32>("cmd_stream_pos") = 2;
    system.item<s32>("current_cmd") = 1;
    system.item<s32>("m_latch") = 1;
    // Only bit 2 differs from the previous write. The planted latch stays 1 although bit 0 is
    // written as 0, which shows that an unchanged bit does not call its line.
    out.write(0x00, 0xff);
    EXPECT_EQ(1, system.item<s32>("m_reset_line")) << "chip select inverted";
    EXPECT_EQ(1, system.item<s32>("m_latch")) << "the data line was not called";
    EXPECT_EQ(0, system.item<s32>("cmd_stream_pos")) << "the serial interface was reset";
    EXPECT_EQ(0, system.item<s32>("current_cmd"));

    out.write(0x04, 0xff);
    // Clears the latch so that the next write has to set it again.
    system.item<s32>("m_latch") = 0;
    // Raises data and clock in a single write. Bit 0 must be delivered before bit 1: were the
    // clock first, it would sample the old 0 and current_cmd would stay 0.
    out.write(0x07, 0xff);
    EXPECT_EQ(1, system.item<s32>("m_latch"));
    EXPECT_EQ(1, system.item<s32>("current_cmd")) << "the edge sampled the new data bit";
    EXPECT_EQ(1, system.item<s32>("cmd_stream_pos"));
    EXPECT_EQ(0, system.item<s32>("m_reset_line"));

    // Bits 3 to 7 reach nothing.
    std::vector<std::vector<u8>> before;
    // Copies the bytes of every save entry the RTC owns, so the first snapshot is unaffected by
    // later writes.
    auto snapshot = [&system]
    {
        std::vector<std::vector<u8>> bytes;
        for (auto const &entry : system.machine().save().entries())
            if (entry->device() == &system.rtc())
            {
                u8 const *data = static_cast<u8 const *>(entry->data());
                bytes.emplace_back(data, data + entry->statesize());
            }
        return bytes;
    };
    before = snapshot();
    // The low three bits stay at 0x07, so their lines see no change. Each high bit is tried alone
    // and then all five together as 0xf8.
    for (ioport_value high : {0x08, 0x10, 0x20, 0x40, 0x80, 0xf8})
        out.write(0x07 | high, 0xff);
    EXPECT_EQ(before, snapshot());
}

TEST(Cv1kPorts, ClockReadThroughThePort)
{
    ports_system system(driver_cv1kports);
    system.build();
    ioport_port &out = system.port("EEPROMOUT");
    ioport_value lines = 0;
    // A write covers all the bits, so the current levels are kept in lines and one bit is changed
    // at a time. With lines at 0x04, raising bit 0x01 writes 0x05 and leaves the chip select bit
    // alone.
    auto set = [&](ioport_value bit, int level)
    {
        lines = level ? (lines | bit) : (lines & ~bit);
        out.write(lines, 0xff);
    };
    // The select callback passes the opposite level because the port inverts bit 2 itself. Reading
    // goes straight to the device, since EEPROMOUT has output fields only.
    rtc_bitbang bang({[&](int level) { set(0x01, level); }, [&](int level) { set(0x02, level); },
                      [&](int level) { set(0x04, !level); }, [&] { return system.rtc().read_bit(); }});
    EXPECT_EQ(0x07, bang.clock_read(0)) << "the seconds of the base time";
    EXPECT_EQ(0x06, bang.clock_read(1));
    // A word written and read back through the same lines covers the EEPROM side of the chip as
    // well as the clock.
    bang.eeprom_write(3, 0x1234);
    EXPECT_EQ(0x1234, bang.eeprom_read(3));
}

TEST(Cv1kPorts, TheEepromMustBeAnRtc9701)
{
    {
        ports_system system(driver_cv1kports, eeprom_kind::OTHER);
        // ADD_FAILURE is reached only if build() returns normally. An exception of another class
        // is not caught here and fails the test as well.
        try
        {
            system.build();
            ADD_FAILURE() << "bound to another class";
        }
        catch (binding_type_exception const &error)
        {
            // A result of 0 from find means the message begins with this text; what follows the
            // prefix is not compared.
            EXPECT_EQ(0, std::string(error.what()).find("Error performing late bind of function expecting type "))
                << error.what();
        }
    }
    {
        // Uses the other port set, so the binding is exercised for both. The enclosing braces have
        // already destroyed the first machine by now.
        ports_system system(driver_cv1ksports, eeprom_kind::NONE);
        try
        {
            system.build();
            ADD_FAILURE() << "bound to nothing";
        }
        catch (emu_fatalerror const &error)
        {
            // Compares the whole message, including the newline at its end.
            EXPECT_STREQ("Unable to locate device 'eeprom' relative to ':'\n", error.what());
        }
    }
}

} // namespace
