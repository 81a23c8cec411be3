// The 29 CV1000 game sets: their ROM tables, device-type records and system records, in the
// order of definition. The zelk executable's driver list names them.
#include "cv1k.h"

#include "cv1k_ioport.h"

#include "emu/romentry.h"

namespace
{

// Every set's source text: the driver's place in the system list, not this file's path.
constexpr char CV1K_SOURCE[] = "src/zelk/cv1k";

// Entries are read in order: a region entry opens a region, and the files after it go there until
// rom_end stops the walk. The reload entry must stay right behind the program file, because it
// loads that same file once more. Without rom_end a reader would run past the array.
tiny_rom_entry const rom_mushisam[] = {
    cv1k_state::program_region(),
    cv1k_state::program_rom("mushisam_u4", 0x200000, "R15321b30Sd2cd714ff2299eeab6f9a7c219dfb559c8f98b45"),
    cv1k_state::program_reload(),
    cv1k_state::flash_region(),
    cv1k_state::flash_image("mushisam_u2", "R4f0a842aS33f3550ec676a7088b6348cd72c16cc6594afb84"),
    cv1k_state::sound_region(),
    cv1k_state::sound_low("R138e2050S9e86489a4e65af5efb5495adf6d4b3e01d5b2816"),
    cv1k_state::sound_high("Re3d05c9fS130c3d62317da1729c85bd178bd51500edd73ada"),
    rom_end()};

// The program file belongs to this set alone. The flash and sound entries repeat those of
// rom_mushisam exactly, names and hash texts included, so one copy of those three files serves
// both sets.
tiny_rom_entry const rom_mushisama[] = {
    cv1k_state::program_region(),
    cv1k_state::program_rom("mushisama_u4", 0x200000, "R0b5b30b2"),
    cv1k_state::program_reload(),
    cv1k_state::flash_region(),
    cv1k_state::flash_image("mushisam_u2", "R4f0a842aS33f3550ec676a7088b6348cd72c16cc6594afb84"),
    cv1k_state::sound_region(),
    cv1k_state::sound_low("R138e2050S9e86489a4e65af5efb5495adf6d4b3e01d5b2816"),
    cv1k_state::sound_high("Re3d05c9fS130c3d62317da1729c85bd178bd51500edd73ada"),
    rom_end()};

// Differs from rom_mushisama in the program entry alone. A change to the flash or sound entries
// has to be made in all three mushisam tables, or the sets stop agreeing on the files they share.
tiny_rom_entry const rom_mushisamb[] = {
    cv1k_state::program_region(),
    cv1k_state::program_rom("mushisamb_u4", 0x200000, "R9f1c7f51"),
    cv1k_state::program_reload(),
    cv1k_state::flash_region(),
    cv1k_state::flash_image("mushisam_u2", "R4f0a842aS33f3550ec676a7088b6348cd72c16cc6594afb84"),
    cv1k_state::sound_region(),
    cv1k_state::sound_low("R138e2050S9e86489a4e65af5efb5495adf6d4b3e01d5b2816"),
    cv1k_state::sound_high("Re3d05c9fS130c3d62317da1729c85bd178bd51500edd73ada"),
    rom_end()};

// The flash file is just called u2, a name that rom_espgal2, rom_mmpork and others use for
// different contents. The hash text tells them apart, so an entry copied from another table needs
// its own hash as well as the right name.
tiny_rom_entry const rom_ibara[] = {cv1k_state::program_region(),
                                    cv1k_state::program_rom("ibara_u4", 0x200000, "Rd5fb6657"),
                                    cv1k_state::program_reload(),
                                    cv1k_state::flash_region(),
                                    cv1k_state::flash_image("u2", "R55840976"),
                                    cv1k_state::sound_region(),
                                    cv1k_state::sound_low("Ree5e585d"),
                                    cv1k_state::sound_high("Rf0aa3cb6"),
                                    rom_end()};

// Takes its flash and sound from the same files as rom_ibara, and differs in the program entry
// alone. That is why its driver record can name ibara as the parent.
tiny_rom_entry const rom_ibarao[] = {cv1k_state::program_region(),
                                     cv1k_state::program_rom("ibarao_u4", 0x200000, "R8e6c155d"),
                                     cv1k_state::program_reload(),
                                     cv1k_state::flash_region(),
                                     cv1k_state::flash_image("u2", "R55840976"),
                                     cv1k_state::sound_region(),
                                     cv1k_state::sound_low("Ree5e585d"),
                                     cv1k_state::sound_high("Rf0aa3cb6"),
                                     rom_end()};

// Shares no file with rom_ibara: program, flash and both sound entries differ. Its driver record
// accordingly stands as a parent of its own, not as a clone of ibara.
tiny_rom_entry const rom_ibarablk[] = {cv1k_state::program_region(),
                                       cv1k_state::program_rom("ibarablk_u4", 0x200000, "Ree1f1f77"),
                                       cv1k_state::program_reload(),
                                       cv1k_state::flash_region(),
                                       cv1k_state::flash_image("ibarablk_u2", "R5e46be44"),
                                       cv1k_state::sound_region(),
                                       cv1k_state::sound_low("Ra436bb22"),
                                       cv1k_state::sound_high("Rd11ab6b6"),
                                       rom_end()};

// Here the flash differs from rom_ibarablk as well as the program, so only the two sound files are
// common. Pairing this program with the other table's flash would mix two versions.
tiny_rom_entry const rom_ibarablka[] = {cv1k_state::program_region(),
                                        cv1k_state::program_rom("ibarablka_u4", 0x200000, "Ra9d43839"),
                                        cv1k_state::program_reload(),
                                        cv1k_state::flash_region(),
                                        cv1k_state::flash_image("ibarablka_u2", "R33400d96"),
                                        cv1k_state::sound_region(),
                                        cv1k_state::sound_low("Ra436bb22"),
                                        cv1k_state::sound_high("Rd11ab6b6"),
                                        rom_end()};

// The flash called u2 has the hash text R222f58c7 here, against R55840976 in rom_ibara. The three
// espgal2 tables agree on it and on both sound files.
tiny_rom_entry const rom_espgal2[] = {cv1k_state::program_region(),
                                      cv1k_state::program_rom("espgal2_u4", 0x200000, "R2cb37c03"),
                                      cv1k_state::program_reload(),
                                      cv1k_state::flash_region(),
                                      cv1k_state::flash_image("u2", "R222f58c7"),
                                      cv1k_state::sound_region(),
                                      cv1k_state::sound_low("Rb9a10c22"),
                                      cv1k_state::sound_high("Rc76b1ec4"),
                                      rom_end()};

// Only the program entry sets this table apart from rom_espgal2, both in file name and in hash
// text.
tiny_rom_entry const rom_espgal2a[] = {cv1k_state::program_region(),
                                       cv1k_state::program_rom("espgal2a_u4", 0x200000, "R843608b8"),
                                       cv1k_state::program_reload(),
                                       cv1k_state::flash_region(),
                                       cv1k_state::flash_image("u2", "R222f58c7"),
                                       cv1k_state::sound_region(),
                                       cv1k_state::sound_low("Rb9a10c22"),
                                       cv1k_state::sound_high("Rc76b1ec4"),
                                       rom_end()};

// The third program for the same flash and sound files. The names espgal2_u4, espgal2a_u4 and
// espgal2b_u4 keep the three programs distinct even when one folder holds the files of the whole
// family.
tiny_rom_entry const rom_espgal2b[] = {cv1k_state::program_region(),
                                       cv1k_state::program_rom("espgal2b_u4", 0x200000, "R09c908bb"),
                                       cv1k_state::program_reload(),
                                       cv1k_state::flash_region(),
                                       cv1k_state::flash_image("u2", "R222f58c7"),
                                       cv1k_state::sound_region(),
                                       cv1k_state::sound_low("Rb9a10c22"),
                                       cv1k_state::sound_high("Rc76b1ec4"),
                                       rom_end()};

// The flash carries the game's name, mushitam_u2, rather than the bare u2. Despite the similar
// short names, no file is shared with the mushisam tables, so entries must not be copied between
// the two families.
tiny_rom_entry const rom_mushitam[] = {cv1k_state::program_region(),
                                       cv1k_state::program_rom("mushitam_u4", 0x200000, "Rc49eb6b1"),
                                       cv1k_state::program_reload(),
                                       cv1k_state::flash_region(),
                                       cv1k_state::flash_image("mushitam_u2", "R8ba498ab"),
                                       cv1k_state::sound_region(),
                                       cv1k_state::sound_low("R701a912a"),
                                       cv1k_state::sound_high("R6feeb9a1"),
                                       rom_end()};

// The program entry is new and the other three files are those of rom_mushitam. The flash
// therefore keeps the parent's file name, without the trailing a of this set.
tiny_rom_entry const rom_mushitama[] = {cv1k_state::program_region(),
                                        cv1k_state::program_rom("mushitama_u4", 0x200000, "R4a23e6c8"),
                                        cv1k_state::program_reload(),
                                        cv1k_state::flash_region(),
                                        cv1k_state::flash_image("mushitam_u2", "R8ba498ab"),
                                        cv1k_state::sound_region(),
                                        cv1k_state::sound_low("R701a912a"),
                                        cv1k_state::sound_high("R6feeb9a1"),
                                        rom_end()};

// Both sound files are common to the five pinkswts tables. Program files differ in each of the
// five, while the flash is shared by just two of them, so it has to be checked table by table.
tiny_rom_entry const rom_pinkswts[] = {cv1k_state::program_region(),
                                       cv1k_state::program_rom("pinkswts_u4", 0x200000, "R5d812c9e"),
                                       cv1k_state::program_reload(),
                                       cv1k_state::flash_region(),
                                       cv1k_state::flash_image("pinkswts_u2", "Ra2fa5363"),
                                       cv1k_state::sound_region(),
                                       cv1k_state::sound_low("R4b82d250"),
                                       cv1k_state::sound_high("Re93f0627"),
                                       rom_end()};

// The file names start with pnkswtsa, not with the set name pinkswtsa. They have to match the
// files as they are named, so they should not be adjusted to fit the table's name.
tiny_rom_entry const rom_pinkswtsa[] = {cv1k_state::program_region(),
                                        cv1k_state::program_rom("pnkswtsa_u4", 0x200000, "Ree3339b2"),
                                        cv1k_state::program_reload(),
                                        cv1k_state::flash_region(),
                                        cv1k_state::flash_image("pnkswtsa_u2", "R829a862e"),
                                        cv1k_state::sound_region(),
                                        cv1k_state::sound_low("R4b82d250"),
                                        cv1k_state::sound_high("Re93f0627"),
                                        rom_end()};

// The flash is pnkswtsx_u2, the file that rom_pinkswtsx uses, although the program is named for
// this set. The x is not a slip to be changed to b: the hash text R91e4deb2 is the same in both
// tables.
tiny_rom_entry const rom_pinkswtsb[] = {cv1k_state::program_region(),
                                        cv1k_state::program_rom("pnkswtsb_u4", 0x200000, "R68bcc009"),
                                        cv1k_state::program_reload(),
                                        cv1k_state::flash_region(),
                                        cv1k_state::flash_image("pnkswtsx_u2", "R91e4deb2"),
                                        cv1k_state::sound_region(),
                                        cv1k_state::sound_low("R4b82d250"),
                                        cv1k_state::sound_high("Re93f0627"),
                                        rom_end()};

// Shares flash and sound with rom_pinkswtsb, which leaves the program entry as the one difference
// between the two.
tiny_rom_entry const rom_pinkswtsx[] = {cv1k_state::program_region(),
                                        cv1k_state::program_rom("pnkswtsx_u4", 0x200000, "R8fe05bf0"),
                                        cv1k_state::program_reload(),
                                        cv1k_state::flash_region(),
                                        cv1k_state::flash_image("pnkswtsx_u2", "R91e4deb2"),
                                        cv1k_state::sound_region(),
                                        cv1k_state::sound_low("R4b82d250"),
                                        cv1k_state::sound_high("Re93f0627"),
                                        rom_end()};

// Program and flash are files of its own, named with a dot, suicideclub.u4 and suicideclub.u2,
// where its relatives use an underscore. The sound entries are still those of rom_pinkswts, which
// ties this set to that parent.
tiny_rom_entry const rom_pinkswtssc[] = {cv1k_state::program_region(),
                                         cv1k_state::program_rom("suicideclub.u4", 0x200000, "R5e03662f"),
                                         cv1k_state::program_reload(),
                                         cv1k_state::flash_region(),
                                         cv1k_state::flash_image("suicideclub.u2", "R32324608"),
                                         cv1k_state::sound_region(),
                                         cv1k_state::sound_low("R4b82d250"),
                                         cv1k_state::sound_high("Re93f0627"),
                                         rom_end()};

// The two sound entries here recur in all five futari tables, the black label ones included. The
// flash is narrower in use: futari15_u2 serves this table and rom_futari15a.
tiny_rom_entry const rom_futari15[] = {cv1k_state::program_region(),
                                       cv1k_state::program_rom("futari15_u4", 0x200000, "Re8c5f128"),
                                       cv1k_state::program_reload(),
                                       cv1k_state::flash_region(),
                                       cv1k_state::flash_image("futari15_u2", "Rb9eae1fc"),
                                       cv1k_state::sound_region(),
                                       cv1k_state::sound_low("R39f1e1f4"),
                                       cv1k_state::sound_high("Rc631a766"),
                                       rom_end()};

// A second program for the flash and sound of rom_futari15; nothing else in the table changes.
tiny_rom_entry const rom_futari15a[] = {cv1k_state::program_region(),
                                        cv1k_state::program_rom("futari15a_u4", 0x200000, "Ra609cf89"),
                                        cv1k_state::program_reload(),
                                        cv1k_state::flash_region(),
                                        cv1k_state::flash_image("futari15_u2", "Rb9eae1fc"),
                                        cv1k_state::sound_region(),
                                        cv1k_state::sound_low("R39f1e1f4"),
                                        cv1k_state::sound_high("Rc631a766"),
                                        rom_end()};

// Unlike rom_futari15a, this clone brings its own flash, futari10_u2, along with its own program.
// Only the sound files come from the parent's list.
tiny_rom_entry const rom_futari10[] = {cv1k_state::program_region(),
                                       cv1k_state::program_rom("futari10_u4", 0x200000, "Rb127dca7"),
                                       cv1k_state::program_reload(),
                                       cv1k_state::flash_region(),
                                       cv1k_state::flash_image("futari10_u2", "R78ffcd0c"),
                                       cv1k_state::sound_region(),
                                       cv1k_state::sound_low("R39f1e1f4"),
                                       cv1k_state::sound_high("Rc631a766"),
                                       rom_end()};

// The program file is futaribli_u4, with a final i that the set name lacks. The flash is named
// futariblk_u2 and is shared with rom_futariblj.
tiny_rom_entry const rom_futaribl[] = {cv1k_state::program_region(),
                                       cv1k_state::program_rom("futaribli_u4", 0x200000, "R1971dd16"),
                                       cv1k_state::program_reload(),
                                       cv1k_state::flash_region(),
                                       cv1k_state::flash_image("futariblk_u2", "R08c6fd62"),
                                       cv1k_state::sound_region(),
                                       cv1k_state::sound_low("R39f1e1f4"),
                                       cv1k_state::sound_high("Rc631a766"),
                                       rom_end()};

// The program file is futariblk_u4, so the file whose name is closest to the flash's belongs to
// this set and not to rom_futaribl. Take care not to swap the two program entries: their hash
// texts, Rb9467b6d and R1971dd16, tell which is which.
tiny_rom_entry const rom_futariblj[] = {cv1k_state::program_region(),
                                        cv1k_state::program_rom("futariblk_u4", 0x200000, "Rb9467b6d"),
                                        cv1k_state::program_reload(),
                                        cv1k_state::flash_region(),
                                        cv1k_state::flash_image("futariblk_u2", "R08c6fd62"),
                                        cv1k_state::sound_region(),
                                        cv1k_state::sound_low("R39f1e1f4"),
                                        cv1k_state::sound_high("Rc631a766"),
                                        rom_end()};

// Both chips go by their bare names, u4 and u2. Other tables below use the same names for other
// contents, so these files are told apart by hash text and by the set they are kept with.
tiny_rom_entry const rom_mmpork[] = {cv1k_state::program_region(),
                                     cv1k_state::program_rom("u4", 0x200000, "Rd06cfa42"),
                                     cv1k_state::program_reload(),
                                     cv1k_state::flash_region(),
                                     cv1k_state::flash_image("u2", "R1ee961b8"),
                                     cv1k_state::sound_region(),
                                     cv1k_state::sound_low("R4a4b36df"),
                                     cv1k_state::sound_high("Rce83d07b"),
                                     rom_end()};

// Uses the same bare names as rom_mmpork, yet none of the four hash texts agree. The program is
// still the 0x200000 size and so keeps its reload entry.
tiny_rom_entry const rom_deathsml[] = {cv1k_state::program_region(),
                                       cv1k_state::program_rom("u4", 0x200000, "R1a7b98bf"),
                                       cv1k_state::program_reload(),
                                       cv1k_state::flash_region(),
                                       cv1k_state::flash_image("u2", "R59ef5d78"),
                                       cv1k_state::sound_region(),
                                       cv1k_state::sound_low("Raab718c8"),
                                       cv1k_state::sound_high("R83881d84"),
                                       rom_end()};

// The program file is 0x400000 bytes here, twice the 0x200000 of the tables above, and no reload
// entry follows it. A table moved from one size to the other has to change both the length and the
// reload entry.
tiny_rom_entry const rom_dsmbl[] = {
    cv1k_state::program_region(),        cv1k_state::program_rom("u4", 0x400000, "R77fc5ad1"),
    cv1k_state::flash_region(),          cv1k_state::flash_image("u2", "Rd6b85b7a"),
    cv1k_state::sound_region(),          cv1k_state::sound_low("Ra9536a6a"),
    cv1k_state::sound_high("R3b673326"), rom_end()};

// Another 0x400000 program without a reload. The table size goes with the machine: the four sets
// with this program length are the same four whose driver records use cv1k_d.
tiny_rom_entry const rom_ddpdfk[] = {
    cv1k_state::program_region(),        cv1k_state::program_rom("ddpdfk_u4", 0x400000, "R9976d699"),
    cv1k_state::flash_region(),          cv1k_state::flash_image("ddpdfk_u2", "R84a51a4f"),
    cv1k_state::sound_region(),          cv1k_state::sound_low("R27032cde"),
    cv1k_state::sound_high("Ra6178c2c"), rom_end()};

// Has its own program and flash, and takes both sound files from rom_ddpdfk. The 10 in the file
// names keeps them apart from the parent's files.
tiny_rom_entry const rom_ddpdfk10[] = {
    cv1k_state::program_region(),        cv1k_state::program_rom("ddpdfk10_u4", 0x400000, "Ra3d650b2"),
    cv1k_state::flash_region(),          cv1k_state::flash_image("ddpdfk10_u2", "Rd349cb2a"),
    cv1k_state::sound_region(),          cv1k_state::sound_low("R27032cde"),
    cv1k_state::sound_high("Ra6178c2c"), rom_end()};

// Shares no file with the ddpdfk tables, not even sound, so its driver record has no parent. It is
// also the last table with the larger program.
tiny_rom_entry const rom_dfkbl[] = {
    cv1k_state::program_region(),        cv1k_state::program_rom("u4", 0x400000, "R8092ca9d"),
    cv1k_state::flash_region(),          cv1k_state::flash_image("u2", "R29f9d73a"),
    cv1k_state::sound_region(),          cv1k_state::sound_low("R36d4093b"),
    cv1k_state::sound_high("R31f9eb0a"), rom_end()};

// Returns to the 0x200000 program with its reload entry, so the tables are not sorted by program
// size. The order follows that of the types and driver records below, which makes a missing set
// easy to spot.
tiny_rom_entry const rom_mmmbanc[] = {cv1k_state::program_region(),
                                      cv1k_state::program_rom("u4", 0x200000, "R5589d8c6"),
                                      cv1k_state::program_reload(),
                                      cv1k_state::flash_region(),
                                      cv1k_state::flash_image("u2", "R2e38965a"),
                                      cv1k_state::sound_region(),
                                      cv1k_state::sound_low("R4caaa1bf"),
                                      cv1k_state::sound_high("R8e3a51ba"),
                                      rom_end()};

// The type_identity argument is an empty tag that tells the constructor which class to create; no
// cv1k_state is made here. Of the two feature arguments, the first lists what is not emulated and
// the second what is imperfect, so TIMING must stay in last place. The short name has to equal the
// last field of driver_mushisam.
emu::detail::device_type_impl_base const MUSHISAM_TYPE(emu::detail::device_type_impl_base::driver_tag(),
                                                       std::type_identity<cv1k_state>(), "mushisam",
                                                       "Mushihime-Sama (2004/10/12.MASTER VER.)", CV1K_SOURCE,
                                                       device_feature::NONE, device_feature::TIMING);
// The title differs from MUSHISAM_TYPE by one character, a space in place of the dot before
// MASTER. That character is what tells the two apart in a list, so the punctuation must not be
// tidied.
emu::detail::device_type_impl_base const MUSHISAMA_TYPE(emu::detail::device_type_impl_base::driver_tag(),
                                                        std::type_identity<cv1k_state>(), "mushisama",
                                                        "Mushihime-Sama (2004/10/12 MASTER VER.)", CV1K_SOURCE,
                                                        device_feature::NONE, device_feature::TIMING);
// Here the title also lacks the final dot after VER, which separates it from MUSHISAMA_TYPE.
emu::detail::device_type_impl_base const MUSHISAMB_TYPE(emu::detail::device_type_impl_base::driver_tag(),
                                                        std::type_identity<cv1k_state>(), "mushisamb",
                                                        "Mushihime-Sama (2004/10/12 MASTER VER)", CV1K_SOURCE,
                                                        device_feature::NONE, device_feature::TIMING);
// The title carries a second version text after the comma. It is this part that separates it from
// IBARAO_TYPE, as both have the two dots after VER.
emu::detail::device_type_impl_base const IBARA_TYPE(emu::detail::device_type_impl_base::driver_tag(),
                                                    std::type_identity<cv1k_state>(), "ibara",
                                                    "Ibara (2005/03/22 MASTER VER.., '06. 3. 7 ver.)", CV1K_SOURCE,
                                                    device_feature::NONE, device_feature::TIMING);
emu::detail::device_type_impl_base const IBARAO_TYPE(emu::detail::device_type_impl_base::driver_tag(),
                                                     std::type_identity<cv1k_state>(), "ibarao",
                                                     "Ibara (2005/03/22 MASTER VER..)", CV1K_SOURCE,
                                                     device_feature::NONE, device_feature::TIMING);
// Although the title begins with Ibara, this is a separate game for the driver list, with its own
// parent record. The dot before MASTER marks it off from IBARABLKA_TYPE, which has a space there.
emu::detail::device_type_impl_base const IBARABLK_TYPE(emu::detail::device_type_impl_base::driver_tag(),
                                                       std::type_identity<cv1k_state>(), "ibarablk",
                                                       "Ibara Kuro Black Label (2006/02/06. MASTER VER.)", CV1K_SOURCE,
                                                       device_feature::NONE, device_feature::TIMING);
emu::detail::device_type_impl_base const IBARABLKA_TYPE(emu::detail::device_type_impl_base::driver_tag(),
                                                        std::type_identity<cv1k_state>(), "ibarablka",
                                                        "Ibara Kuro Black Label (2006/02/06 MASTER VER.)", CV1K_SOURCE,
                                                        device_feature::NONE, device_feature::TIMING);
// As in the mushisam titles, a dot before MASTER separates this set from its variants, which have
// a space.
emu::detail::device_type_impl_base const ESPGAL2_TYPE(emu::detail::device_type_impl_base::driver_tag(),
                                                      std::type_identity<cv1k_state>(), "espgal2",
                                                      "Espgaluda II (2005/11/14.MASTER VER.)", CV1K_SOURCE,
                                                      device_feature::NONE, device_feature::TIMING);
// The version text is the same as in ESPGAL2B_TYPE, so the words about the board, newer against
// original, are all that tells the two titles apart.
emu::detail::device_type_impl_base const ESPGAL2A_TYPE(emu::detail::device_type_impl_base::driver_tag(),
                                                       std::type_identity<cv1k_state>(), "espgal2a",
                                                       "Espgaluda II (2005/11/14 MASTER VER, newer CV1000-B PCB)",
                                                       CV1K_SOURCE, device_feature::NONE, device_feature::TIMING);
emu::detail::device_type_impl_base const ESPGAL2B_TYPE(emu::detail::device_type_impl_base::driver_tag(),
                                                       std::type_identity<cv1k_state>(), "espgal2b",
                                                       "Espgaluda II (2005/11/14 MASTER VER, original CV1000-B PCB)",
                                                       CV1K_SOURCE, device_feature::NONE, device_feature::TIMING);
// The dot before MASTER is again the sole difference from the title of MUSHITAMA_TYPE.
emu::detail::device_type_impl_base const MUSHITAM_TYPE(emu::detail::device_type_impl_base::driver_tag(),
                                                       std::type_identity<cv1k_state>(), "mushitam",
                                                       "Puzzle! Mushihime-Tama (2005/09/09.MASTER VER)", CV1K_SOURCE,
                                                       device_feature::NONE, device_feature::TIMING);
emu::detail::device_type_impl_base const MUSHITAMA_TYPE(emu::detail::device_type_impl_base::driver_tag(),
                                                        std::type_identity<cv1k_state>(), "mushitama",
                                                        "Puzzle! Mushihime-Tama (2005/09/09 MASTER VER)", CV1K_SOURCE,
                                                        device_feature::NONE, device_feature::TIMING);
// The number of dots after VER is the version mark: four here, three in PINKSWTSA_TYPE and one in
// PINKSWTSB_TYPE. Shortening them to an ellipsis or a single dot would give different sets the
// same title.
emu::detail::device_type_impl_base const PINKSWTS_TYPE(emu::detail::device_type_impl_base::driver_tag(),
                                                       std::type_identity<cv1k_state>(), "pinkswts",
                                                       "Pink Sweets: Ibara Sorekara (2006/04/06 MASTER VER....)",
                                                       CV1K_SOURCE, device_feature::NONE, device_feature::TIMING);
emu::detail::device_type_impl_base const PINKSWTSA_TYPE(emu::detail::device_type_impl_base::driver_tag(),
                                                        std::type_identity<cv1k_state>(), "pinkswtsa",
                                                        "Pink Sweets: Ibara Sorekara (2006/04/06 MASTER VER...)",
                                                        CV1K_SOURCE, device_feature::NONE, device_feature::TIMING);
emu::detail::device_type_impl_base const PINKSWTSB_TYPE(emu::detail::device_type_impl_base::driver_tag(),
                                                        std::type_identity<cv1k_state>(), "pinkswtsb",
                                                        "Pink Sweets: Ibara Sorekara (2006/04/06 MASTER VER.)",
                                                        CV1K_SOURCE, device_feature::NONE, device_feature::TIMING);
// The letters xx stand in the title itself where the other variants have digits, and they keep it
// distinct from PINKSWTSB_TYPE, whose text is otherwise the same.
emu::detail::device_type_impl_base const PINKSWTSX_TYPE(emu::detail::device_type_impl_base::driver_tag(),
                                                        std::type_identity<cv1k_state>(), "pinkswtsx",
                                                        "Pink Sweets: Ibara Sorekara (2006/xx/xx MASTER VER.)",
                                                        CV1K_SOURCE, device_feature::NONE, device_feature::TIMING);
// The title uses another name after the colon, but the short name stays in the pinkswts family.
// Parent lookup goes by short names, so the title has no effect on which set is the parent.
emu::detail::device_type_impl_base const
    PINKSWTSSC_TYPE(emu::detail::device_type_impl_base::driver_tag(), std::type_identity<cv1k_state>(), "pinkswtssc",
                    "Pink Sweets: Suicide Club (2017/10/31 SUICIDECLUB VER., bootleg)", CV1K_SOURCE,
                    device_feature::NONE, device_feature::TIMING);
// Dots before MASTER, after VER and after the version number separate this title from
// FUTARI15A_TYPE, which has none in those places.
emu::detail::device_type_impl_base const FUTARI15_TYPE(emu::detail::device_type_impl_base::driver_tag(),
                                                       std::type_identity<cv1k_state>(), "futari15",
                                                       "Mushihime-Sama Futari Ver 1.5 (2006/12/8.MASTER VER. 1.54.)",
                                                       CV1K_SOURCE, device_feature::NONE, device_feature::TIMING);
emu::detail::device_type_impl_base const FUTARI15A_TYPE(emu::detail::device_type_impl_base::driver_tag(),
                                                        std::type_identity<cv1k_state>(), "futari15a",
                                                        "Mushihime-Sama Futari Ver 1.5 (2006/12/8 MASTER VER 1.54)",
                                                        CV1K_SOURCE, device_feature::NONE, device_feature::TIMING);
emu::detail::device_type_impl_base const FUTARI10_TYPE(emu::detail::device_type_impl_base::driver_tag(),
                                                       std::type_identity<cv1k_state>(), "futari10",
                                                       "Mushihime-Sama Futari Ver 1.0 (2006/10/23 MASTER VER.)",
                                                       CV1K_SOURCE, device_feature::NONE, device_feature::TIMING);
// The short name futaribl belongs to the international title, and futariblj to the one below. The
// ROM tables and driver records follow the same assignment, so the two must be kept straight in
// all three places.
emu::detail::device_type_impl_base const
    FUTARIBL_TYPE(emu::detail::device_type_impl_base::driver_tag(), std::type_identity<cv1k_state>(), "futaribl",
                  "Mushihime-Sama Futari Black Label - Another Ver (2009/11/27 INTERNATIONAL BL)", CV1K_SOURCE,
                  device_feature::NONE, device_feature::TIMING);
emu::detail::device_type_impl_base const
    FUTARIBLJ_TYPE(emu::detail::device_type_impl_base::driver_tag(), std::type_identity<cv1k_state>(), "futariblj",
                   "Mushihime-Sama Futari Black Label (2007/12/11 BLACK LABEL VER)", CV1K_SOURCE, device_feature::NONE,
                   device_feature::TIMING);
emu::detail::device_type_impl_base const MMPORK_TYPE(emu::detail::device_type_impl_base::driver_tag(),
                                                     std::type_identity<cv1k_state>(), "mmpork",
                                                     "Muchi Muchi Pork! (2007/ 4/17 MASTER VER.)", CV1K_SOURCE,
                                                     device_feature::NONE, device_feature::TIMING);
emu::detail::device_type_impl_base const DEATHSML_TYPE(emu::detail::device_type_impl_base::driver_tag(),
                                                       std::type_identity<cv1k_state>(), "deathsml",
                                                       "Deathsmiles (2007/10/09 MASTER VER)", CV1K_SOURCE,
                                                       device_feature::NONE, device_feature::TIMING);
// The short name is dsmbl, with no deathsml in front, so a search for the short name of the
// earlier game does not find this set.
emu::detail::device_type_impl_base const DSMBL_TYPE(emu::detail::device_type_impl_base::driver_tag(),
                                                    std::type_identity<cv1k_state>(), "dsmbl",
                                                    "Deathsmiles MegaBlack Label (2008/10/06 MEGABLACK LABEL VER)",
                                                    CV1K_SOURCE, device_feature::NONE, device_feature::TIMING);
// Each type object is private to this source file, as are the ROM tables. Other code reaches it
// through the reference held by its driver record, so it has to live as long as the program does,
// which a namespace-scope object does.
emu::detail::device_type_impl_base const DDPDFK_TYPE(emu::detail::device_type_impl_base::driver_tag(),
                                                     std::type_identity<cv1k_state>(), "ddpdfk",
                                                     "DoDonPachi Dai-Fukkatsu Ver 1.5 (2008/06/23 MASTER VER 1.5)",
                                                     CV1K_SOURCE, device_feature::NONE, device_feature::TIMING);
emu::detail::device_type_impl_base const DDPDFK10_TYPE(emu::detail::device_type_impl_base::driver_tag(),
                                                       std::type_identity<cv1k_state>(), "ddpdfk10",
                                                       "DoDonPachi Dai-Fukkatsu Ver 1.0 (2008/05/16 MASTER VER)",
                                                       CV1K_SOURCE, device_feature::NONE, device_feature::TIMING);
emu::detail::device_type_impl_base const DFKBL_TYPE(emu::detail::device_type_impl_base::driver_tag(),
                                                    std::type_identity<cv1k_state>(), "dfkbl",
                                                    "DoDonPachi Dai-Fukkatsu Black Label (2010/1/18 BLACK LABEL)",
                                                    CV1K_SOURCE, device_feature::NONE, device_feature::TIMING);
// Both feature arguments are NONE, unlike the TIMING of the 28 types above. This set states its
// condition through the NOT_WORKING flag in its driver record instead.
emu::detail::device_type_impl_base const MMMBANC_TYPE(emu::detail::device_type_impl_base::driver_tag(),
                                                      std::type_identity<cv1k_state>(), "mmmbanc",
                                                      "Medal Mahjong Moukari Bancho (2007/06/05 MASTER VER.)",
                                                      CV1K_SOURCE, device_feature::NONE, device_feature::NONE);

} // anonymous namespace

// A const object at namespace scope is private to its source file unless it was first declared
// extern. These lines give the records below external linkage, so that the driver list can link to
// them. A new set needs a line here as well as its definition; without it this file still
// compiles, but the list cannot find the record.
extern game_driver const driver_mushisam;
extern game_driver const driver_mushisama;
extern game_driver const driver_mushisamb;
extern game_driver const driver_ibara;
extern game_driver const driver_ibarao;
extern game_driver const driver_ibarablk;
extern game_driver const driver_ibarablka;
extern game_driver const driver_espgal2;
extern game_driver const driver_espgal2a;
extern game_driver const driver_espgal2b;
extern game_driver const driver_mushitam;
extern game_driver const driver_mushitama;
extern game_driver const driver_pinkswts;
extern game_driver const driver_pinkswtsa;
extern game_driver const driver_pinkswtsb;
extern game_driver const driver_pinkswtsx;
extern game_driver const driver_pinkswtssc;
extern game_driver const driver_futari15;
extern game_driver const driver_futari15a;
extern game_driver const driver_futari10;
extern game_driver const driver_futaribl;
extern game_driver const driver_futariblj;
extern game_driver const driver_mmpork;
extern game_driver const driver_deathsml;
extern game_driver const driver_dsmbl;
extern game_driver const driver_ddpdfk;
extern game_driver const driver_ddpdfk10;
extern game_driver const driver_dfkbl;
extern game_driver const driver_mmmbanc;

// The fields are filled by position, so their order matters: type, parent, year, maker, machine
// creator, ports, init, ROM table, two null pointers, flags and name. The text 0 as parent means
// that there is none; it is a string, not a null pointer. The type and the ROM table must be
// declared above this point, as the record refers to both.
game_driver const driver_mushisam{
    MUSHISAM_TYPE,
    "0",
    "2004",
    "Cave (AMI license)",
    &emu::detail::driver_machine_creator<cv1k_state, &cv1k_state::cv1k>,
    construct_ioport_cv1k,
    &emu::detail::driver_init_function<cv1k_state, &cv1k_state::init_speedups<0x24d8, 0xc04a2aa, false>>,
    rom_mushisam,
    nullptr,
    nullptr,
    machine_flags::ROT270 | machine_flags::TYPE_ARCADE,
    "mushisam"};

// A clone names its parent by short name, and each parent named in these records is itself a set
// with 0 in that field. The init arguments are 0x22f0 and 0xc04a0aa, not the 0x24d8 and 0xc04a2aa
// of driver_mushisam, so a clone cannot be assumed to take its parent's values.
game_driver const driver_mushisama{
    MUSHISAMA_TYPE,
    "mushisam",
    "2004",
    "Cave (AMI license)",
    &emu::detail::driver_machine_creator<cv1k_state, &cv1k_state::cv1k>,
    construct_ioport_cv1k,
    &emu::detail::driver_init_function<cv1k_state, &cv1k_state::init_speedups<0x22f0, 0xc04a0aa, false>>,
    rom_mushisama,
    nullptr,
    nullptr,
    machine_flags::ROT270 | machine_flags::TYPE_ARCADE,
    "mushisama"};

// This clone does use the same init arguments as driver_mushisam. Equal template arguments give
// one function, so both records point to the same init code.
game_driver const driver_mushisamb{
    MUSHISAMB_TYPE,
    "mushisam",
    "2004",
    "Cave (AMI license)",
    &emu::detail::driver_machine_creator<cv1k_state, &cv1k_state::cv1k>,
    construct_ioport_cv1k,
    &emu::detail::driver_init_function<cv1k_state, &cv1k_state::init_speedups<0x24d8, 0xc04a2aa, false>>,
    rom_mushisamb,
    nullptr,
    nullptr,
    machine_flags::ROT270 | machine_flags::TYPE_ARCADE,
    "mushisamb"};

// The first record with construct_ioport_cv1ks, which has service mode on switch S2:1 and leaves
// bit 1 of PORT_F as a plain service input. The init arguments equal those of driver_mushisama, so
// they do not follow the choice of ports.
game_driver const driver_ibara{
    IBARA_TYPE,
    "0",
    "2005",
    "Cave (AMI license)",
    &emu::detail::driver_machine_creator<cv1k_state, &cv1k_state::cv1k>,
    construct_ioport_cv1ks,
    &emu::detail::driver_init_function<cv1k_state, &cv1k_state::init_speedups<0x22f0, 0xc04a0aa, false>>,
    rom_ibara,
    nullptr,
    nullptr,
    machine_flags::ROT270 | machine_flags::TYPE_ARCADE,
    "ibara"};

// Repeats driver_ibara except for type, parent, ROM table and name. Records do not inherit from
// their parent, so a change to ports or init that concerns both sets has to be made twice.
game_driver const driver_ibarao{
    IBARAO_TYPE,
    "ibara",
    "2005",
    "Cave (AMI license)",
    &emu::detail::driver_machine_creator<cv1k_state, &cv1k_state::cv1k>,
    construct_ioport_cv1ks,
    &emu::detail::driver_init_function<cv1k_state, &cv1k_state::init_speedups<0x22f0, 0xc04a0aa, false>>,
    rom_ibarao,
    nullptr,
    nullptr,
    machine_flags::ROT270 | machine_flags::TYPE_ARCADE,
    "ibarao"};

// Stands as a parent, in line with a ROM table that shares nothing with rom_ibara. The init
// arguments change too, to 0x2310 and 0xc05176a, while the ports stay those of cv1ks.
game_driver const driver_ibarablk{
    IBARABLK_TYPE,
    "0",
    "2006",
    "Cave (AMI license)",
    &emu::detail::driver_machine_creator<cv1k_state, &cv1k_state::cv1k>,
    construct_ioport_cv1ks,
    &emu::detail::driver_init_function<cv1k_state, &cv1k_state::init_speedups<0x2310, 0xc05176a, false>>,
    rom_ibarablk,
    nullptr,
    nullptr,
    machine_flags::ROT270 | machine_flags::TYPE_ARCADE,
    "ibarablk"};

// The parent is ibarablk, not ibara: a parent that is itself a clone would make a chain, which no
// record here does.
game_driver const driver_ibarablka{
    IBARABLKA_TYPE,
    "ibarablk",
    "2006",
    "Cave (AMI license)",
    &emu::detail::driver_machine_creator<cv1k_state, &cv1k_state::cv1k>,
    construct_ioport_cv1ks,
    &emu::detail::driver_init_function<cv1k_state, &cv1k_state::init_speedups<0x2310, 0xc05176a, false>>,
    rom_ibarablka,
    nullptr,
    nullptr,
    machine_flags::ROT270 | machine_flags::TYPE_ARCADE,
    "ibarablka"};

// Back to construct_ioport_cv1k. The second init argument is 0xc05177a, one digit away from the
// 0xc05176a of driver_ibarablk. The two are easily confused, and the compiler accepts either, so
// copy this value with care.
game_driver const driver_espgal2{
    ESPGAL2_TYPE,
    "0",
    "2005",
    "Cave (AMI license)",
    &emu::detail::driver_machine_creator<cv1k_state, &cv1k_state::cv1k>,
    construct_ioport_cv1k,
    &emu::detail::driver_init_function<cv1k_state, &cv1k_state::init_speedups<0x2310, 0xc05177a, false>>,
    rom_espgal2,
    nullptr,
    nullptr,
    machine_flags::ROT270 | machine_flags::TYPE_ARCADE,
    "espgal2"};

// The init arguments are the parent's, including the 7 in 0xc05177a.
game_driver const driver_espgal2a{
    ESPGAL2A_TYPE,
    "espgal2",
    "2005",
    "Cave (AMI license)",
    &emu::detail::driver_machine_creator<cv1k_state, &cv1k_state::cv1k>,
    construct_ioport_cv1k,
    &emu::detail::driver_init_function<cv1k_state, &cv1k_state::init_speedups<0x2310, 0xc05177a, false>>,
    rom_espgal2a,
    nullptr,
    nullptr,
    machine_flags::ROT270 | machine_flags::TYPE_ARCADE,
    "espgal2a"};

// With this record all three espgal2 sets share one init function and one port set, and the ROM
// table is what makes the machines differ.
game_driver const driver_espgal2b{
    ESPGAL2B_TYPE,
    "espgal2",
    "2005",
    "Cave (AMI license)",
    &emu::detail::driver_machine_creator<cv1k_state, &cv1k_state::cv1k>,
    construct_ioport_cv1k,
    &emu::detail::driver_init_function<cv1k_state, &cv1k_state::init_speedups<0x2310, 0xc05177a, false>>,
    rom_espgal2b,
    nullptr,
    nullptr,
    machine_flags::ROT270 | machine_flags::TYPE_ARCADE,
    "espgal2b"};

// The picture is not turned: ROT0 takes the place of the ROT270 used by the records above. The
// second init argument, 0xc04a0da, also occurs just in the two mushitam records; driver_mushisama
// has 0xc04a0aa with the same first value.
game_driver const driver_mushitam{
    MUSHITAM_TYPE,
    "0",
    "2005",
    "Cave (AMI license)",
    &emu::detail::driver_machine_creator<cv1k_state, &cv1k_state::cv1k>,
    construct_ioport_cv1k,
    &emu::detail::driver_init_function<cv1k_state, &cv1k_state::init_speedups<0x22f0, 0xc04a0da, false>>,
    rom_mushitam,
    nullptr,
    nullptr,
    machine_flags::ROT0 | machine_flags::TYPE_ARCADE,
    "mushitam"};

// The rotation is repeated here because each record carries its own flags. With ROT270 this clone
// would show its picture on its side while the parent stood upright.
game_driver const driver_mushitama{
    MUSHITAMA_TYPE,
    "mushitam",
    "2005",
    "Cave (AMI license)",
    &emu::detail::driver_machine_creator<cv1k_state, &cv1k_state::cv1k>,
    construct_ioport_cv1k,
    &emu::detail::driver_init_function<cv1k_state, &cv1k_state::init_speedups<0x22f0, 0xc04a0da, false>>,
    rom_mushitama,
    nullptr,
    nullptr,
    machine_flags::ROT0 | machine_flags::TYPE_ARCADE,
    "mushitama"};

// Uses the cv1ks ports and the init arguments of driver_ibarablk. This pair of values, 0x2310 and
// 0xc05176a, is the most frequent one in the records, so it is no sign that two sets are related.
game_driver const driver_pinkswts{
    PINKSWTS_TYPE,
    "0",
    "2006",
    "Cave (AMI license)",
    &emu::detail::driver_machine_creator<cv1k_state, &cv1k_state::cv1k>,
    construct_ioport_cv1ks,
    &emu::detail::driver_init_function<cv1k_state, &cv1k_state::init_speedups<0x2310, 0xc05176a, false>>,
    rom_pinkswts,
    nullptr,
    nullptr,
    machine_flags::ROT270 | machine_flags::TYPE_ARCADE,
    "pinkswts"};

// The five pinkswts records agree on machine, ports, init and flags. A clone with the cv1k ports
// by mistake would still build, but its service mode would be an input on PORT_F and no longer
// switch S2:1.
game_driver const driver_pinkswtsa{
    PINKSWTSA_TYPE,
    "pinkswts",
    "2006",
    "Cave (AMI license)",
    &emu::detail::driver_machine_creator<cv1k_state, &cv1k_state::cv1k>,
    construct_ioport_cv1ks,
    &emu::detail::driver_init_function<cv1k_state, &cv1k_state::init_speedups<0x2310, 0xc05176a, false>>,
    rom_pinkswtsa,
    nullptr,
    nullptr,
    machine_flags::ROT270 | machine_flags::TYPE_ARCADE,
    "pinkswtsa"};

// Though the flash is shared with driver_pinkswtsx, the parent is pinkswts. The parent field
// follows the family, not the set with the most files in common.
game_driver const driver_pinkswtsb{
    PINKSWTSB_TYPE,
    "pinkswts",
    "2006",
    "Cave (AMI license)",
    &emu::detail::driver_machine_creator<cv1k_state, &cv1k_state::cv1k>,
    construct_ioport_cv1ks,
    &emu::detail::driver_init_function<cv1k_state, &cv1k_state::init_speedups<0x2310, 0xc05176a, false>>,
    rom_pinkswtsb,
    nullptr,
    nullptr,
    machine_flags::ROT270 | machine_flags::TYPE_ARCADE,
    "pinkswtsb"};

// Also hangs directly under pinkswts, so the family is one level deep, with one parent and four
// clones.
game_driver const driver_pinkswtsx{
    PINKSWTSX_TYPE,
    "pinkswts",
    "2006",
    "Cave (AMI license)",
    &emu::detail::driver_machine_creator<cv1k_state, &cv1k_state::cv1k>,
    construct_ioport_cv1ks,
    &emu::detail::driver_init_function<cv1k_state, &cv1k_state::init_speedups<0x2310, 0xc05176a, false>>,
    rom_pinkswtsx,
    nullptr,
    nullptr,
    machine_flags::ROT270 | machine_flags::TYPE_ARCADE,
    "pinkswtsx"};

// Year and maker are its own, while the parent field still says pinkswts. These texts are per
// record and need not agree within a family. Ports and init arguments are those of the parent.
game_driver const driver_pinkswtssc{
    PINKSWTSSC_TYPE,
    "pinkswts",
    "2017",
    "bootleg (Four Horsemen)",
    &emu::detail::driver_machine_creator<cv1k_state, &cv1k_state::cv1k>,
    construct_ioport_cv1ks,
    &emu::detail::driver_init_function<cv1k_state, &cv1k_state::init_speedups<0x2310, 0xc05176a, false>>,
    rom_pinkswtssc,
    nullptr,
    nullptr,
    machine_flags::ROT270 | machine_flags::TYPE_ARCADE,
    "pinkswtssc"};

// Has the same init arguments as the pinkswts records but the cv1k ports, so service mode is an
// input on bit 1 of PORT_F. Init and ports are therefore chosen separately for each game.
game_driver const driver_futari15{
    FUTARI15_TYPE,
    "0",
    "2006",
    "Cave (AMI license)",
    &emu::detail::driver_machine_creator<cv1k_state, &cv1k_state::cv1k>,
    construct_ioport_cv1k,
    &emu::detail::driver_init_function<cv1k_state, &cv1k_state::init_speedups<0x2310, 0xc05176a, false>>,
    rom_futari15,
    nullptr,
    nullptr,
    machine_flags::ROT270 | machine_flags::TYPE_ARCADE,
    "futari15"};

// Nothing but type, parent, ROM table and name differs from driver_futari15.
game_driver const driver_futari15a{
    FUTARI15A_TYPE,
    "futari15",
    "2006",
    "Cave (AMI license)",
    &emu::detail::driver_machine_creator<cv1k_state, &cv1k_state::cv1k>,
    construct_ioport_cv1k,
    &emu::detail::driver_init_function<cv1k_state, &cv1k_state::init_speedups<0x2310, 0xc05176a, false>>,
    rom_futari15a,
    nullptr,
    nullptr,
    machine_flags::ROT270 | machine_flags::TYPE_ARCADE,
    "futari15a"};

// Keeps the parent's init arguments even though both its program and its flash are different
// files.
game_driver const driver_futari10{
    FUTARI10_TYPE,
    "futari15",
    "2006",
    "Cave (AMI license)",
    &emu::detail::driver_machine_creator<cv1k_state, &cv1k_state::cv1k>,
    construct_ioport_cv1k,
    &emu::detail::driver_init_function<cv1k_state, &cv1k_state::init_speedups<0x2310, 0xc05176a, false>>,
    rom_futari10,
    nullptr,
    nullptr,
    machine_flags::ROT270 | machine_flags::TYPE_ARCADE,
    "futari10"};

// Starts a new family in spite of the sound files it has in common with futari15: shared files
// alone do not make a set a clone, the parent field does.
game_driver const driver_futaribl{
    FUTARIBL_TYPE,
    "0",
    "2007",
    "Cave (AMI license)",
    &emu::detail::driver_machine_creator<cv1k_state, &cv1k_state::cv1k>,
    construct_ioport_cv1k,
    &emu::detail::driver_init_function<cv1k_state, &cv1k_state::init_speedups<0x2310, 0xc05176a, false>>,
    rom_futaribl,
    nullptr,
    nullptr,
    machine_flags::ROT270 | machine_flags::TYPE_ARCADE,
    "futaribl"};

// The parent is futaribl, which makes the set with the longer short name the clone. Exchanging the
// two would mean changing the parent field in both records, since the old parent would have to
// name the new one.
game_driver const driver_futariblj{
    FUTARIBLJ_TYPE,
    "futaribl",
    "2007",
    "Cave (AMI license)",
    &emu::detail::driver_machine_creator<cv1k_state, &cv1k_state::cv1k>,
    construct_ioport_cv1k,
    &emu::detail::driver_init_function<cv1k_state, &cv1k_state::init_speedups<0x2310, 0xc05176a, false>>,
    rom_futariblj,
    nullptr,
    nullptr,
    machine_flags::ROT270 | machine_flags::TYPE_ARCADE,
    "futariblj"};

// The last of the ten records that use the cv1ks ports; the others are the ibara, ibarablk and
// pinkswts families. It has neither parent nor clones.
game_driver const driver_mmpork{
    MMPORK_TYPE,
    "0",
    "2007",
    "Cave (AMI license)",
    &emu::detail::driver_machine_creator<cv1k_state, &cv1k_state::cv1k>,
    construct_ioport_cv1ks,
    &emu::detail::driver_init_function<cv1k_state, &cv1k_state::init_speedups<0x2310, 0xc05176a, false>>,
    rom_mmpork,
    nullptr,
    nullptr,
    machine_flags::ROT270 | machine_flags::TYPE_ARCADE,
    "mmpork"};

// The second init argument, 0xc0519a2, occurs in no other record, and ROT0 leaves the picture
// unturned. A record copied from a neighbour needs both places changed.
game_driver const driver_deathsml{
    DEATHSML_TYPE,
    "0",
    "2007",
    "Cave (AMI license)",
    &emu::detail::driver_machine_creator<cv1k_state, &cv1k_state::cv1k>,
    construct_ioport_cv1k,
    &emu::detail::driver_init_function<cv1k_state, &cv1k_state::init_speedups<0x2310, 0xc0519a2, false>>,
    rom_deathsml,
    nullptr,
    nullptr,
    machine_flags::ROT0 | machine_flags::TYPE_ARCADE,
    "deathsml"};

// The first record for cv1k_d. Three things change together here: the machine creator, the third
// init argument, which becomes true, and the ROM table with its 0x400000 program. The four cv1k_d
// records agree on all three, so changing one of them alone would break that match. The parent is
// 0 although driver_deathsml has a similar title.
game_driver const driver_dsmbl{
    DSMBL_TYPE,
    "0",
    "2008",
    "Cave (AMI license)",
    &emu::detail::driver_machine_creator<cv1k_state, &cv1k_state::cv1k_d>,
    construct_ioport_cv1k,
    &emu::detail::driver_init_function<cv1k_state, &cv1k_state::init_speedups<0x2310, 0xc1d1346, true>>,
    rom_dsmbl,
    nullptr,
    nullptr,
    machine_flags::ROT0 | machine_flags::TYPE_ARCADE,
    "dsmbl"};

// Has the machine and init arguments of driver_dsmbl, so both use one init function, but turns the
// picture with ROT270. Rotation does not depend on the machine type.
game_driver const driver_ddpdfk{
    DDPDFK_TYPE,
    "0",
    "2008",
    "Cave (AMI license)",
    &emu::detail::driver_machine_creator<cv1k_state, &cv1k_state::cv1k_d>,
    construct_ioport_cv1k,
    &emu::detail::driver_init_function<cv1k_state, &cv1k_state::init_speedups<0x2310, 0xc1d1346, true>>,
    rom_ddpdfk,
    nullptr,
    nullptr,
    machine_flags::ROT270 | machine_flags::TYPE_ARCADE,
    "ddpdfk"};

// A clone must name the same machine as its parent here, cv1k_d, because its program is also the
// larger size. The argument true goes with that choice.
game_driver const driver_ddpdfk10{
    DDPDFK10_TYPE,
    "ddpdfk",
    "2008",
    "Cave (AMI license)",
    &emu::detail::driver_machine_creator<cv1k_state, &cv1k_state::cv1k_d>,
    construct_ioport_cv1k,
    &emu::detail::driver_init_function<cv1k_state, &cv1k_state::init_speedups<0x2310, 0xc1d1346, true>>,
    rom_ddpdfk10,
    nullptr,
    nullptr,
    machine_flags::ROT270 | machine_flags::TYPE_ARCADE,
    "ddpdfk10"};

// Separate from ddpdfk in the parent field, as its ROM table shares no file with that game. The
// maker text is Cave alone, without the license note of the records before it.
game_driver const driver_dfkbl{
    DFKBL_TYPE,
    "0",
    "2010",
    "Cave",
    &emu::detail::driver_machine_creator<cv1k_state, &cv1k_state::cv1k_d>,
    construct_ioport_cv1k,
    &emu::detail::driver_init_function<cv1k_state, &cv1k_state::init_speedups<0x2310, 0xc1d1346, true>>,
    rom_dfkbl,
    nullptr,
    nullptr,
    machine_flags::ROT270 | machine_flags::TYPE_ARCADE,
    "dfkbl"};

// The NOT_WORKING flag is joined to the others with a bitwise or, and marks the set as one that
// does not run properly; it is the sole record with it. Machine and init go back to cv1k and
// false, in step with the 0x200000 program.
game_driver const driver_mmmbanc{
    MMMBANC_TYPE,
    "0",
    "2007",
    "Cave (AMI license)",
    &emu::detail::driver_machine_creator<cv1k_state, &cv1k_state::cv1k>,
    construct_ioport_cv1k,
    &emu::detail::driver_init_function<cv1k_state, &cv1k_state::init_speedups<0x2310, 0xc05176a, false>>,
    rom_mmmbanc,
    nullptr,
    nullptr,
    machine_flags::ROT0 | machine_flags::TYPE_ARCADE | machine_flags::NOT_WORKING,
    "mmmbanc"};
