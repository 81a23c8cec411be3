// The machine-information listing builds every system's ports on worker threads: eight threads
// building eight systems' port lists at once must give what one thread gives, and under
// ThreadSanitizer (the tsan preset runs this suite) share nothing mutable.
#include "emu/ioport.h"

#include "emu/emuopts.h"
#include "emu/mconfig.h"

#include "memrig.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Each system's definition differs in its values; odd ones also carry a definition error.
template <int N> void thread_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer cfg(owner, portlist, errorbuf);
    cfg.port_alloc("DSW")
        .field_alloc(IPT_DIPSWITCH, N & 3, 0x03, "Lives")
        .field_set_diplocation("SW1:1,2")
        .setting_alloc(0, "1")
        .setting_alloc(1, "2")
        .setting_alloc(2, "3")
        .set_condition(ioport_condition::EQUALS, "IN", 0x80, 0x80)
        .setting_alloc(3, "5")
        .onoff_alloc("Flip Screen", 0x04, 0x04, N % 2 ? "SW1:3" : "SW1:!3")
        .port_alloc("IN")
        .field_alloc(IPT_BUTTON1, 0x01, 0x01)
        .field_set_player(u8(N % 4))
        .field_alloc(IPT_KEYBOARD, 0, 0x02)
        .field_add_char({char32_t('a' + N), char32_t('A' + N)})
        .field_alloc(IPT_COIN1, 0, 0x04)
        .field_set_impulse(u8(N))
        .field_alloc(IPT_UNKNOWN, 0, 0x80);
    if (N % 2)
        cfg.field_alloc(IPT_BUTTON2, 0, 0x03); // overlaps two fields
    cfg.port_alloc("AN")
        .field_alloc(IPT_PADDLE, 0x80, 0xff, "Paddle")
        .field_set_min_max(0, 0xff)
        .field_set_sensitivity(25 * (N + 1))
        .field_set_delta(N)
        .port_modify("IN")
        .field_alloc(IPT_START1, 0x01, 0x01);
}

template <int N>
game_driver const thread_system{
    zelk::test::MEM_RIG_DRIVER, "0",     "2024", "ZELK", nullptr, thread_ports<N>, nullptr, nullptr, nullptr, nullptr,
    machine_flags::ROT0,        "thrsys"};

std::array<game_driver const *, 8> const systems = {&thread_system<0>, &thread_system<1>, &thread_system<2>,
                                                    &thread_system<3>, &thread_system<4>, &thread_system<5>,
                                                    &thread_system<6>, &thread_system<7>};

// Tags, masks, defaults, names, settings, locations and the error text.
std::string dump_ports(game_driver const &system)
{
    emu_options options;
    machine_config config(system, options);
    ioport_list portlist;
    std::string result;
    for (device_t &device : device_enumerator(config.root_device()))
    {
        std::string errors;
        portlist.append(device, errors);
        result += "errors: " + errors + "\n";
    }
    for (auto const &[tag, port] : portlist)
    {
        result += "port " + tag + "\n";
        for (ioport_field const *field = port->first_field(); field; field = field->next())
        {
            result +=
                util::string_format("  field %u %08X %08X p%u i%u s%d \"%s\"\n", unsigned(field->type()), field->mask(),
                                    field->defvalue(), unsigned(field->player()), unsigned(field->impulse()),
                                    field->sensitivity(), field->specific_name() ? field->specific_name() : "");
            for (ioport_setting const &setting : field->settings())
                result += util::string_format("    setting %X \"%s\" cond %d\n", setting.value(), setting.name(),
                                              int(setting.condition().condition()));
            for (ioport_diplocation const &location : field->diplocations())
                result += util::string_format("    location %s %u %d\n", location.name(), unsigned(location.number()),
                                              int(location.inverted()));
            for (int which = 0; which < 4; ++which)
                for (char32_t ch : field->keyboard_codes(which))
                    result += util::string_format("    char %d %X\n", which, unsigned(ch));
        }
    }
    return result;
}

TEST(IoportThread, EightSystemsBuildAtOnceAsTheyDoInTurn)
{
    std::array<std::string, 8> serial;
    for (std::size_t i = 0; i < systems.size(); ++i)
        serial[i] = dump_ports(*systems[i]);
    for (std::size_t i = 1; i < systems.size(); ++i)
        ASSERT_NE(serial[0], serial[i]) << "the systems differ";
    EXPECT_NE(std::string::npos, serial[1].find("INPUT_TOKEN_FIELD specifies duplicate port bits"));

    constexpr int rounds = 20;
    std::array<std::vector<std::string>, 8> parallel;
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < systems.size(); ++i)
        threads.emplace_back(
            [&, i]
            {
                for (int round = 0; round < rounds; ++round)
                    parallel[i].push_back(dump_ports(*systems[i]));
            });
    for (std::thread &thread : threads)
        thread.join();
    for (std::size_t i = 0; i < systems.size(); ++i)
    {
        ASSERT_EQ(std::size_t(rounds), parallel[i].size());
        for (std::string const &dump : parallel[i])
            EXPECT_EQ(serial[i], dump) << "system " << i;
    }
}

} // namespace
