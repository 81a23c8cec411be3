/*
 * Defines three CV1000 systems that run the homebrew test program, and a table that lets host code
 * find the guest's mailbox words by name. The systems share the driver's state class and input
 * ports, and differ in machine configuration, ROM table and initialisation. Each record refers to
 * a device type defined above it, and its short name is written in both places, so the two must be
 * changed together.
 */
#include "cv1ktest_sets.h"

#include "drivers/cv1k/cv1k_ioport.h"
#include "cv1ktest_values.h"
#include "tests/drivers/cv1k/guest/mailbox.h"

namespace cv1ktest
{

// Expands the list in mailbox.h that also produces the guest's MB_ constants, so names and offsets
// can't drift apart between host and guest.
mailbox_entry const mailbox_entries[] = {
#define MAILBOX_ROW(name, offset) {#name, offset},
    MAILBOX_ENTRIES(MAILBOX_ROW)
#undef MAILBOX_ROW
};
unsigned const mailbox_entry_count = sizeof(mailbox_entries) / sizeof(mailbox_entries[0]);
unsigned const mailbox_base = MAILBOX_BASE;

} // namespace cv1ktest

namespace
{

// Apart from the 29 sets' "src/zelk/cv1k", so same-source rules never mix them.
constexpr char CV1KTEST_SOURCE[] = "src/zelk/cv1ktest";

emu::detail::device_type_impl_base const CV1KTEST_TYPE(emu::detail::device_type_impl_base::driver_tag(),
                                                       std::type_identity<cv1k_state>(), "cv1ktest",
                                                       "CV1000 homebrew test program", CV1KTEST_SOURCE);
emu::detail::device_type_impl_base const CV1KTEST_NOSPD_TYPE(emu::detail::device_type_impl_base::driver_tag(),
                                                             std::type_identity<cv1k_state>(), "cv1ktest_nospd",
                                                             "CV1000 homebrew test program (no speed-up)",
                                                             CV1KTEST_SOURCE);
emu::detail::device_type_impl_base const CV1KTEST_D_TYPE(emu::detail::device_type_impl_base::driver_tag(),
                                                         std::type_identity<cv1k_state>(), "cv1ktest_d",
                                                         "CV1000 homebrew test program (16 MB board)", CV1KTEST_SOURCE);

} // anonymous namespace

// The idle offset and address are template arguments taken from generated values, so a rebuilt
// guest program needs this file compiled again. A parent of "0" means the record has none.
game_driver const driver_cv1ktest{
    CV1KTEST_TYPE,
    "0",
    "2024",
    "ZELK",
    &emu::detail::driver_machine_creator<cv1k_state, &cv1k_state::cv1k>,
    construct_ioport_cv1k,
    &emu::detail::driver_init_function<cv1k_state,
                                       &cv1k_state::init_speedups<cv1ktest::IDLE_RAM_OFFSET, cv1ktest::IDLE_PC, false>>,
    cv1ktest::rom_cv1ktest,
    nullptr,
    nullptr,
    machine_flags::ROT0 | machine_flags::TYPE_ARCADE,
    "cv1ktest"};

// Uses the same ROM table and machine as its parent, but the empty initialisation installs no
// speed-up, so any difference between the two comes from the idle-loop handling.
game_driver const driver_cv1ktest_nospd{CV1KTEST_NOSPD_TYPE,
                                        "cv1ktest",
                                        "2024",
                                        "ZELK",
                                        &emu::detail::driver_machine_creator<cv1k_state, &cv1k_state::cv1k>,
                                        construct_ioport_cv1k,
                                        &emu::detail::driver_init_function<driver_device, &driver_device::empty_init>,
                                        cv1ktest::rom_cv1ktest,
                                        nullptr,
                                        nullptr,
                                        machine_flags::ROT0 | machine_flags::TYPE_ARCADE,
                                        "cv1ktest_nospd"};

// The machine configuration and the final template argument must agree: cv1k_d goes with true, the
// 16 MB choice. It has a ROM table of its own.
game_driver const driver_cv1ktest_d{
    CV1KTEST_D_TYPE,
    "cv1ktest",
    "2024",
    "ZELK",
    &emu::detail::driver_machine_creator<cv1k_state, &cv1k_state::cv1k_d>,
    construct_ioport_cv1k,
    &emu::detail::driver_init_function<cv1k_state,
                                       &cv1k_state::init_speedups<cv1ktest::IDLE_RAM_OFFSET, cv1ktest::IDLE_PC, true>>,
    cv1ktest::rom_cv1ktest_d,
    nullptr,
    nullptr,
    machine_flags::ROT0 | machine_flags::TYPE_ARCADE,
    "cv1ktest_d"};
