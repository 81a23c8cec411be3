// The validity checker's checks of system records, ROM definitions and tags.
#include "validity.h"

#include "validityutil.h"

#include "device.h"
#include "drivenum.h"
#include "gamedrv.h"
#include "romentry.h"
#include "speaker.h"

#include "lib/util/hash.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

namespace
{

// Names of systems are held to the same alphabet that validate_device_type applies to device short
// names; ROM labels, BIOS names and tags each have their own, wider set.
constexpr std::string_view NAME_CHARS = "abcdefghijklmnopqrstuvwxyz0123456789_";

// An empty text passes, as it holds no character outside the set, so a caller that must reject
// empty names has to test for that itself.
bool all_of_chars(std::string_view text, std::string_view allowed) noexcept
{
    return text.find_first_not_of(allowed) == std::string_view::npos;
}

// Both null and the string "0" stand for no system in the parent and compatible_with fields, so
// every lookup through them has to pass this test first.
bool is_none(char const *name) noexcept
{
    return !name || !std::strcmp(name, "0");
}

// A listed system's index by short name; -1 for "0", null or an unlisted name.
int listed(char const *name) noexcept
{
    return is_none(name) ? -1 : driver_list::find(name);
}

// The view is copied into a string because compare takes a C string and a view need not end in a
// terminator; a result of 0 means equal.
bool same_name(game_driver const &listed_driver, std::string_view name) noexcept
{
    return driver_list::compare(listed_driver.name, std::string(name).c_str()) == 0;
}

} // namespace

// Needs m_driver_in_check set beforehand. Besides reporting, it fills m_driver_names and
// m_driver_descriptions, which outlive the system: later systems are compared with them, and so
// are the device types in validate_device_type, which therefore has to run after the systems to
// see their names.
void validity_checker::validate_driver(device_t &root)
{
    game_driver const &driver = *m_driver_in_check;
    std::string_view const name = validity::driver_name(driver);
    u32 const unemulated = driver.type.unemulated_features();
    u32 const imperfect = driver.type.imperfect_features();

    // The first system of a name or description is the one that keeps it.
    if (auto const [first, added] = m_driver_names.emplace(name, &driver); !added)
        osd_printf_error("Driver name is a duplicate of %s(%s)\n", validity::source_file(first->second->type.source()),
                         validity::driver_name(*first->second));
    if (auto const [first, added] = m_driver_descriptions.emplace(validity::text(driver.type.fullname()), &driver);
        !added)
        osd_printf_error("Driver description is a duplicate of %s(%s)\n",
                         validity::source_file(first->second->type.source()), validity::driver_name(*first->second));

    // A clone of a BIOS root counts as a parent. Only a long list is complete enough to tell a
    // missing parent from one that this executable leaves out.
    bool is_clone = !is_none(driver.parent);
    // The result is -1 both for no parent and for a parent that is not listed; is_clone, taken
    // from the field alone, tells the two apart below.
    int const parent_index = listed(driver.parent);
    if (parent_index < 0)
    {
        if (is_clone && driver_list::total() > 100)
            osd_printf_error("Driver is a clone of nonexistent driver %s\n", driver.parent);
    }
    else
    {
        game_driver const &parent = driver_list::driver(parent_index);
        if (parent.flags & machine_flags::IS_BIOS_ROOT)
            is_clone = false;
        if (same_name(parent, name))
            osd_printf_error("Driver is a clone of itself\n");
        // With C a clone of B and B a clone of A, C is reported unless A is a BIOS root: sets that
        // share only a BIOS may add that one extra level.
        int const grandparent = listed(parent.parent);
        if (grandparent >= 0 && !(driver_list::driver(grandparent).flags & machine_flags::IS_BIOS_ROOT))
            osd_printf_error("Driver is a clone of a clone\n");
    }

    if (auto const *const parent_rom = driver.type.parent_rom_device_type())
        osd_printf_error("Driver has parent ROM device type '%s'\n", validity::printable(parent_rom->shortname()));

    // The limit is 16 in both cases, so 16 characters pass and 17 are reported; is_clone only
    // selects the wording.
    if (name.size() > 16)
        osd_printf_error(is_clone ? "Clone driver name must be 16 characters or less\n"
                                  : "Parent driver name must be 16 characters or less\n");
    if (!all_of_chars(name, NAME_CHARS))
        osd_printf_error("Driver name contains invalid characters\n");
    // Digits may be mixed with marks for uncertain years: "198?" and "1992+" pass, "1985a" is
    // reported.
    if (!all_of_chars(validity::text(driver.year), "0123456789?+"))
        osd_printf_error("Driver has an invalid year '%s'\n", driver.year);

    if (!is_none(driver.compatible_with))
    {
        if (listed(driver.compatible_with) < 0)
            osd_printf_error("Driver is listed as compatible with nonexistent driver %s\n", driver.compatible_with);
        // The test uses parent_index rather than is_clone, so a clone of a BIOS root, counted as a
        // parent above, is still refused a compatible system.
        if (parent_index >= 0)
            osd_printf_error("Driver cannot be both a clone and listed as compatible with another system\n");
    }

    // A cycle among other systems would never come back here: the walk takes at most as many
    // links as there are systems.
    char const *compatible = driver.compatible_with;
    // If A names B and B names A, the first link reaches B and the second reaches A, which is
    // reported. A system that names itself is caught on the first link.
    for (std::size_t links = 0; links < driver_list::total(); ++links)
    {
        int const index = listed(compatible);
        if (index < 0)
            break;
        game_driver const &next = driver_list::driver(index);
        if (same_name(next, name))
        {
            osd_printf_error("Driver is recursively compatible with itself\n");
            break;
        }
        compatible = next.compatible_with;
    }

    // Imperfect sound does not exempt a system: sound that is emulated at all needs a speaker to
    // come out of. One speaker anywhere in the device tree is enough.
    if (!(driver.flags & (machine_flags::IS_BIOS_ROOT | machine_flags::NO_SOUND_HW)) &&
        !(unemulated & device_feature::SOUND))
    {
        device_enumerator const devices(root);
        bool const speaker = std::any_of(devices.begin(), devices.end(),
                                         [](device_t &device) { return dynamic_cast<speaker_device *>(&device); });
        if (!speaker)
            osd_printf_error("Driver is missing MACHINE_NO_SOUND or MACHINE_NO_SOUND_HW flag\n");
    }

    // The mask leaves just the bits outside the known features, so the message shows the offending
    // bits and not the whole value.
    if (unemulated & ~u32(device_feature::ALL))
        osd_printf_error("Driver has invalid unemulated feature flags (0x%08X)\n",
                         unemulated & ~u32(device_feature::ALL));
    if (imperfect & ~u32(device_feature::ALL))
        osd_printf_error("Driver has invalid imperfect feature flags (0x%08X)\n",
                         imperfect & ~u32(device_feature::ALL));
    // The intersection is the fault itself: unemulated 0x06 with imperfect 0x0C prints 0x04.
    if (unemulated & imperfect)
        osd_printf_error("Driver cannot have features that are both unemulated and imperfect (0x%08X)\n",
                         unemulated & imperfect);
    if ((driver.flags & machine_flags::NO_SOUND_HW) && ((unemulated | imperfect) & device_feature::SOUND))
        osd_printf_error("Machine without sound hardware cannot have unemulated/imperfect sound\n");
}

// Walks the ROM entries of the given device and everything below it, so it serves a whole system,
// a slot card or a lone device type. BIOS bookkeeping starts afresh for each device, while
// m_region_tags is shared, which lets region clashes be found across devices.
void validity_checker::validate_roms(device_t &root)
{
    for (device_t &device : device_enumerator(root))
    {
        m_device_in_check = &device;

        char const *region_name = "???";
        u32 region_length = 0;
        int items_since_region = 1; // no warning before the first region
        char const *last_name = "???";
        char const *default_bios = nullptr;
        // BIOS numbers in the entries count from 1, and 0 means none seen yet; the messages
        // subtract one to print them counted from 0.
        int last_bios = 0;
        int max_bios = 0;
        std::unordered_map<std::string, int> bios_names;
        std::unordered_map<std::string, std::string> bios_descriptions;

        // A device without ROMs may give a null table: the loop is then skipped, but the checks
        // after it still run, so a configured BIOS on such a device is reported.
        for (tiny_rom_entry const *rom = device.rom_region(); rom && rom->kind() != ROMENTRYTYPE_END; ++rom)
        {
            u32 const kind = rom->kind();
            if (kind == ROMENTRYTYPE_REGION)
            {
                // A region can be judged empty only once the next one starts; the last region gets
                // the same test after the loop.
                if (!items_since_region)
                    osd_printf_warning("Empty ROM region '%s' (warning)\n", region_name);
                // Erased regions and disk regions are never empty.
                items_since_region = (rom->get_flags() & (ROMREGION_ERASE | ROMREGION_DATATYPEDISK)) ? 1 : 0;
                region_name = validity::printable(rom->name_);
                if (!rom->name_)
                {
                    osd_printf_error("ROM_REGION tag with nullptr name\n");
                    continue;
                }
                validate_tag(rom->name_);
                region_length = rom->get_length();
                // The full tag includes the device's path, so two devices may each have a region
                // of the same name without a clash.
                std::string fulltag = device.subtag(rom->name_);
                if (!m_region_tags.insert(fulltag).second)
                    osd_printf_error("Multiple ROM_REGIONs with the same tag '%s' defined\n", fulltag);
                continue;
            }

            if (kind == ROMENTRYTYPE_ROM)
            {
                // Only the highest number is kept here and compared after the loop, so ROMs and
                // BIOS entries may come in either order.
                max_bios = std::max<int>(max_bios, rom->bios_number());
                // Kept for the range check below: an entry of another kind that runs past the
                // region is reported under the ROM that came before it.
                last_name = validity::printable(rom->name_);
                std::string_view const label = validity::text(rom->name_);
                if (label.size() > 127)
                    osd_printf_error("ROM label %s exceeds maximum 127 characters\n", last_name);
                if (!all_of_chars(label, "abcdefghijklmnopqrstuvwxyz0123456789 +,-.=@_"))
                    osd_printf_error("ROM label %s contains invalid characters\n", last_name);
                util::hash_collection hashes;
                if (!hashes.from_internal_string(validity::text(rom->hashdata_)))
                    osd_printf_error("ROM '%s' has an invalid hash string '%s'\n", last_name,
                                     validity::printable(rom->hashdata_));
            }
            else if (kind == ROMENTRYTYPE_SYSTEM_BIOS)
            {
                int const bios_flags = rom->bios_number();
                char const *const bios_name = validity::printable(rom->name_);
                // Entries numbered 1 and then 3 print "specified as 2, expected to be 1". Since
                // last_bios then takes the value 3, a following 4 is in sequence and one gap gives
                // one error.
                if (bios_flags != last_bios + 1)
                    osd_printf_error("Non-sequential BIOS %s (specified as %d, expected to be %d)\n", bios_name,
                                     bios_flags - 1, last_bios);
                last_bios = bios_flags;
                std::string_view const name = validity::text(rom->name_);
                if (name.size() > 16)
                    osd_printf_error("BIOS name %s exceeds maximum 16 characters\n", bios_name);
                if (!all_of_chars(name, "abcdefghijklmnopqrstuvwxyz0123456789-._"))
                    osd_printf_error("BIOS name %s contains invalid characters\n", bios_name);
                if (auto const [first, added] = bios_names.emplace(name, bios_flags); !added)
                    osd_printf_error("Duplicate BIOS name %s specified (%d and %d)\n", bios_name, first->second,
                                     bios_flags - 1);
                // In a BIOS entry the hashdata_ field carries the description, so it is compared
                // as text and never parsed as a hash.
                if (auto const [first, added] = bios_descriptions.emplace(validity::text(rom->hashdata_), name); !added)
                    osd_printf_error("BIOS %s has duplicate description '%s' (was %s)\n", bios_name,
                                     validity::printable(rom->hashdata_), first->second);
            }
            else if (kind == ROMENTRYTYPE_DEFAULT_BIOS)
            {
                // Only remembered here, because the BIOS entry it names may follow later in the
                // table.
                default_bios = validity::printable(rom->name_);
            }

            // A region_length of 0 means no region is open yet, so entries ahead of the first
            // region are neither counted nor range-checked. In a region of 0x8000 bytes, offset
            // 0x6000 with length 0x2000 ends exactly at the limit and passes; offset 0x7000 ends
            // at 0x9000 and is reported.
            if (kind != ROMENTRYTYPE_PARAMETER && region_length)
            {
                ++items_since_region;
                // 32-bit arithmetic, as the loader computes the end.
                if (kind != ROMENTRYTYPE_IGNORE && u32(rom->get_offset() + rom->get_length()) > region_length)
                    osd_printf_error("ROM '%s' extends past the defined memory region\n", last_name);
            }
        }

        if (!items_since_region)
            osd_printf_warning("Empty ROM region '%s' (warning)\n", region_name);
        if (default_bios && !bios_names.count(default_bios))
            osd_printf_error("Default BIOS '%s' not found\n", default_bios);
        // This tag comes from the configuration, not the ROM table; a slot option's default BIOS,
        // set by add_card, is one source of it.
        if (!device.default_bios_tag().empty() && !bios_names.count(device.default_bios_tag()))
            osd_printf_error("Configured BIOS '%s' not found\n", device.default_bios_tag());
        // A ROM numbered 3 beside two BIOS entries prints BIOS 2 against a maximum of 1. Without
        // BIOS entries, any ROM tied to a BIOS is reported.
        if (last_bios < max_bios)
            osd_printf_error("BIOS %d set on file is higher than maximum system BIOS number %d\n", max_bios - 1,
                             last_bios - 1);

        // Cleared so that later messages are not printed behind this device's name.
        m_device_in_check = nullptr;
    }
}

void validity_checker::validate_tag(char const *tag)
{
    std::string_view const full = validity::text(tag);

    // The whole tag is compared, so "main" is reported while "maincpu" passes.
    for (std::string_view const generic : {"main", "audio", "sound", "left", "right"})
        if (full == generic)
            osd_printf_error("Invalid generic tag '%s' used\n", full);

    // One finding at most: the first character at fault decides which.
    static constexpr std::string_view validchars = "abcdefghijklmnopqrstuvwxyz0123456789_.:^$";
    for (char const c : full)
    {
        // This test and the one for spaces come before the alphabet test, which would also reject
        // both but with a vaguer message. The cast is needed because tolower is undefined for
        // negative char values.
        if (std::tolower(static_cast<unsigned char>(c)) != static_cast<unsigned char>(c))
        {
            osd_printf_error("Tag '%s' contains upper-case characters\n", full);
            break;
        }
        if (c == ' ')
        {
            osd_printf_error("Tag '%s' contains spaces\n", full);
            break;
        }
        if (validchars.find(c) == std::string_view::npos)
        {
            osd_printf_error("Tag '%s' contains invalid character '%c'\n", full, c);
            break;
        }
    }

    // Only the part after the last colon has to be non-empty: "board:rom" leaves "rom" and passes,
    // while "board:" and an empty tag leave nothing and print two errors.
    std::string_view last = full;
    if (std::string_view::size_type const colon = last.rfind(':'); colon != std::string_view::npos)
        last.remove_prefix(colon + 1);
    if (last.empty())
    {
        osd_printf_error("Found 0-length tag\n");
        osd_printf_error("Tag '%s' is too short (must be at least %d characters)\n", full, 1);
    }
}
