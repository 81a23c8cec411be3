// The listing verbs: facts about the built-in systems and the registered device types, from
// their records and configurations, without starting anything.
#include "clifront.h"

#include "devicetypes.h"

#include "emu/dislot.h"
#include "emu/diimage.h"
#include "emu/drivenum.h"
#include "emu/emucore.h"
#include "emu/emuopts.h"
#include "emu/gamedrv.h"
#include "emu/mconfig.h"
#include "emu/romentry.h"
#include "devices/sound/samples/samples.h"

#include "lib/util/corestr.h"
#include "lib/util/hash.h"
#include "lib/util/strformat.h"

#include "lib/osdcore/osdoutput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <set>

namespace
{

// One pattern: the enumerator's systems, code 5 when there are none (nothing printed yet).
void select_by_one_pattern(driver_enumerator const &drivlist, char const *pattern)
{
    if (drivlist.count() == 0)
        throw emu_fatalerror(EMU_ERR_NO_SUCH_SYSTEM, "No matching systems found for '%s'", pattern ? pattern : "");
}

// What follows the first marker found, or the whole path.
std::string shortened_source(char const *source, std::initializer_list<char const *> markers)
{
    std::string const path = source ? source : "";
    // Markers are tried in list order, so an earlier one wins even where a later one stands
    // further left in the path. long_source relies on this: "src/zelk/a/b.cpp" is cut by
    // "src/zelk/" before "src/" gets its turn, and gives "a/b.cpp", not "zelk/a/b.cpp".
    for (char const *marker : markers)
    {
        std::size_t const pos = path.find(marker);
        if (pos != std::string::npos)
            return path.substr(pos + std::strlen(marker));
    }
    return path;
}

// A path outside the zelk directory holds neither marker and stays whole: "src/devices/x.cpp"
// comes back unchanged here, while long_source cuts it to "devices/x.cpp".
std::string short_source(char const *source)
{
    return shortened_source(source, {"src/zelk/", "src\\zelk\\"});
}
std::string long_source(char const *source)
{
    return shortened_source(source, {"src/zelk/", "src\\zelk\\", "src/", "src\\"});
}

// Takes the first argument alone. The pointer goes into the caller's vector, so args must stay
// unchanged for as long as the verb uses the pattern.
char const *pattern_of(std::vector<std::string> const &args)
{
    return args.empty() ? nullptr : args[0].c_str();
}

// The clone's parent when it is a system of the table, else null.
game_driver const *parent_of(game_driver const &system)
{
    int const index = driver_list::find(system.parent);
    return index >= 0 ? &driver_list::driver(index) : nullptr;
}

// listclones asks this of a parent, so that a system whose parent is a BIOS root is not shown as a
// clone. listbrothers does not ask, and there a BIOS root does appear as a parent.
bool is_bios(game_driver const &system)
{
    return (u32(system.flags) & u32(machine_flags::IS_BIOS_ROOT)) != 0;
}

// Tags compared with ":" as a blank and the end of a tag below everything, so that a device
// comes right before its sub-devices.
bool tag_less(char const *a, char const *b)
{
    // Plain byte order would put ":cpu-x" (0x2d) before ":cpu:rom" (0x3a) and part a device from
    // its children. With ':' read as 0x20 the order is ":cpu", ":cpu:rom", ":cpu-x". The u8 cast
    // keeps bytes above 0x7f positive, and equal tags end in false, as a sort's ordering must.
    for (;; ++a, ++b)
    {
        unsigned const ca = *a == ':' ? 0x20 : u8(*a);
        unsigned const cb = *b == ':' ? 0x20 : u8(*b);
        if (ca != cb)
            return ca < cb;
        if (!ca)
            return false;
    }
}

} // namespace

void cli_frontend::listfull(std::vector<std::string> const &args)
{
    // The heading waits for the first row, so a selection that fails before any match prints
    // nothing. Systems and device types share row, and with it the one heading. The system
    // callback ignores its parameter and reads the current system from drivlist itself.
    bool header = false;
    auto const row = [&](char const *name, char const *description)
    {
        if (!header)
        {
            osd_printf_info("Name:             Description:\n");
            header = true;
        }
        osd_printf_info("%-17s \"%s\"\n", name, description);
    };
    driver_enumerator drivlist(m_options);
    select_by_pattern_list(
        drivlist, args, [&](driver_enumerator &) { row(drivlist.driver().name, drivlist.driver().type.fullname()); },
        [&](device_type type) { row(type.shortname(), type.fullname()); });
}

void cli_frontend::listsource(std::vector<std::string> const &args)
{
    // Takes a device_type so that one lambda serves both callbacks: a system passes its own type,
    // and a device type goes straight in.
    auto const row = [](device_type type)
    { osd_printf_info("%-16s %s\n", type.shortname(), long_source(type.source())); };
    driver_enumerator drivlist(m_options);
    select_by_pattern_list(
        drivlist, args, [&](driver_enumerator &) { row(drivlist.driver().type); }, row);
}

void cli_frontend::listclones(std::vector<std::string> const &args)
{
    char const *const pattern = pattern_of(args);
    driver_enumerator drivlist(m_options, pattern);
    select_by_one_pattern(drivlist, pattern);

    // A pattern that names a parent takes its clones in too.
    while (drivlist.next_excluded())
    {
        // A system the pattern left out is added when its parent's name matches. With the pattern
        // "foo", a clone "bar" of "foo" is not matched by its own name but comes in here.
        game_driver const *const parent = parent_of(drivlist.driver());
        if (parent && !is_bios(*parent) && driver_list::matches(pattern, parent->name))
            drivlist.include(drivlist.current());
    }

    osd_printf_info("Name:            Clone of:\n");
    // The pass over the excluded systems has run to its end, so the walk must start again. A
    // selected system without a parent, or with a BIOS root as parent, gets no row, so the heading
    // can stand alone.
    drivlist.reset();
    while (drivlist.next())
    {
        game_driver const *const parent = parent_of(drivlist.driver());
        if (parent && !is_bios(*parent))
            osd_printf_info("%-16s %s\n", drivlist.driver().name, parent->name);
    }
}

void cli_frontend::listbrothers(std::vector<std::string> const &args)
{
    char const *const pattern = pattern_of(args);
    // Two selections are at work: initial holds the systems the pattern matched, while drivlist
    // starts empty and collects all systems from the same source files. The rows are printed from
    // drivlist.
    driver_enumerator initial(m_options, pattern);
    select_by_one_pattern(initial, pattern);

    driver_enumerator drivlist(m_options);
    drivlist.exclude_all();
    while (initial.next())
    {
        // Being included already means that an earlier match pulled in this system's whole source
        // file. If "a1" and "a2" share a file, the round for "a1" includes both, and "a2" is
        // skipped without another pass over the systems.
        if (drivlist.included(initial.current()))
            continue;
        char const *const source = initial.driver().type.source();
        drivlist.reset();
        while (drivlist.next_excluded())
        {
            char const *const other = drivlist.driver().type.source();
            // Equal pointers also cover two null sources; strcmp runs only when both are non-null,
            // and finds equal texts stored at different addresses. The matched system passes this
            // test against itself, so it is included too.
            if (source == other || (source && other && !std::strcmp(source, other)))
                drivlist.include(drivlist.current());
        }
    }

    osd_printf_info("%-20s %-16s %s\n", "Source file:", "Name:", "Parent:");
    drivlist.reset();
    while (drivlist.next())
    {
        game_driver const &system = drivlist.driver();
        std::string const source = short_source(system.type.source());
        if (game_driver const *const parent = parent_of(system))
            osd_printf_info("%-20s %-16s %s\n", source, system.name, parent->name);
        else
            osd_printf_info("%-20s %s\n", source, system.name);
    }
}

void cli_frontend::listcrc(std::vector<std::string> const &args)
{
    auto const list_device = [](device_t &root)
    {
        for (device_t &device : device_enumerator(root))
        {
            // Walks the raw table entry by entry up to its end marker, without going by region; a
            // null table ends the loop at once. The kind check then passes over whatever is not a
            // plain ROM entry.
            for (tiny_rom_entry const *rom = device.rom_region(); rom && rom->kind() != ROMENTRYTYPE_END; ++rom)
            {
                if (rom->kind() != ROMENTRYTYPE_ROM)
                    continue;
                util::hash_collection hashes;
                hashes.from_internal_string(rom->hashdata_ ? rom->hashdata_ : "");
                std::uint32_t crc;
                // An entry whose hash data holds no CRC gives no row. The type printed is that of
                // the device that owns the ROM, which may be a sub-device of the selected system.
                if (hashes.crc(crc))
                    osd_printf_info("%08x %-32s\t%-16s\t%s\n", crc, rom->name_ ? rom->name_ : "",
                                    device.type().shortname(), device.type().fullname());
            }
        }
    };

    driver_enumerator drivlist(m_options);
    device_type_config devices(m_options);
    select_by_pattern_list(
        drivlist, args, [&](driver_enumerator &) { list_device(drivlist.config()->root_device()); },
        [&](device_type type) { devices.visit(type, list_device); });
}

void cli_frontend::listroms(std::vector<std::string> const &args)
{
    bool first = true;
    auto const list_block = [&](device_t &root, char const *type_word)
    {
        if (!first)
            osd_printf_info("\n");
        first = false;

        struct row
        {
            std::string name;
            std::int64_t length;
            std::string hashdata;
        };
        // Rows are gathered before the heading is printed, because it names the sub-devices that
        // contribute files, and these are known only after the whole walk. The set drops repeated
        // type names and sorts them.
        std::vector<row> rows;
        std::set<std::string> devices;
        for (device_t &device : device_enumerator(root))
        {
            for (rom_entry const *region = rom_first_region(device); region; region = rom_next_region(region))
            {
                for (rom_entry const *rom = rom_first_file(region); rom; rom = rom_next_file(rom))
                {
                    // Compared by address, since a sub-device could have the same type as the
                    // root. The root's own files do not count as a device's.
                    if (&device != &root)
                        devices.insert(device.type().shortname());
                    // -1 marks a disk, whose size column is left blank; a file of size 0 still
                    // prints 0, because the later test is for >= 0.
                    std::int64_t const length = ROMREGION_ISDISKDATA(region) ? -1 : std::int64_t(rom_file_size(rom));
                    rows.push_back({rom->name(), length, rom->hashdata()});
                }
            }
        }

        if (rows.empty())
        {
            osd_printf_info("No ROMs required for %s \"%s\".\n", type_word, root.type().shortname());
            return;
        }
        osd_printf_info("ROMs required for %s \"%s\"", type_word, root.type().shortname());
        if (!devices.empty())
        {
            osd_printf_info(" (including device%s", devices.size() > 1 ? "s" : "");
            bool firstname = true;
            for (std::string const &name : devices)
            {
                osd_printf_info("%s \"%s\"", firstname ? "" : ",", name);
                firstname = false;
            }
            osd_printf_info(")");
        }
        osd_printf_info(".\n%-32s %10s %s\n", "Name", "Size", "Checksum");
        for (row const &r : rows)
        {
            osd_printf_info("%-32s ", r.name);
            if (r.length >= 0)
                osd_printf_info("%10u", unsigned(r.length));
            else
                osd_printf_info("%10s", "");
            util::hash_collection hashes;
            hashes.from_internal_string(r.hashdata);
            // A file without a dump gets the notice in place of its hashes, while a bad dump keeps
            // them with BAD in front.
            if (hashes.flag(util::hash_collection::FLAG_NO_DUMP))
            {
                osd_printf_info(" NO GOOD DUMP KNOWN");
            }
            else
            {
                if (hashes.flag(util::hash_collection::FLAG_BAD_DUMP))
                    osd_printf_info(" BAD");
                osd_printf_info(" %s", hashes.macro_string());
            }
            osd_printf_info("\n");
        }
    };

    driver_enumerator drivlist(m_options);
    device_type_config devices(m_options);
    select_by_pattern_list(
        drivlist, args, [&](driver_enumerator &) { list_block(drivlist.config()->root_device(), "driver"); },
        [&](device_type type) { devices.visit(type, [&](device_t &device) { list_block(device, "device"); }); });
}

void cli_frontend::listsamples(std::vector<std::string> const &args)
{
    char const *const pattern = pattern_of(args);
    driver_enumerator drivlist(m_options, pattern);
    select_by_one_pattern(drivlist, pattern);

    bool first = true;
    while (drivlist.next())
    {
        device_type_enumerator<samples_device> samples(drivlist.config()->root_device());
        if (samples.begin() == samples.end())
            continue;
        if (!first)
            osd_printf_info("\n");
        first = false;
        osd_printf_info("Samples required for driver \"%s\".\n", drivlist.driver().name);
        for (samples_device const &device : samples)
        {
            char const *const *names = device.sample_names();
            if (!names)
                continue;
            // A first entry that begins with '*' is not listed as a sample. The check on *names
            // must come first, because the list ends with a null pointer and may hold nothing
            // else.
            if (*names && (*names)[0] == '*')
                ++names;
            for (; *names; ++names)
                osd_printf_info("%s\n", *names);
        }
    }
}

void cli_frontend::listdevices(std::vector<std::string> const &args)
{
    char const *const pattern = pattern_of(args);
    driver_enumerator drivlist(m_options, pattern);
    select_by_one_pattern(drivlist, pattern);

    bool first = true;
    while (drivlist.next())
    {
        if (!first)
            std::cout << '\n';
        first = false;
        util::stream_format(std::cout, "Driver %s (%s):\n", drivlist.driver().name, drivlist.driver().type.fullname());

        std::vector<device_t *> devices;
        for (device_t &device : device_enumerator(drivlist.config()->root_device()))
            devices.push_back(&device);
        // Sorting puts a device right before its sub-devices, which the indentation below needs to
        // read as a tree. The pointers refer to this system's configuration and are used only in
        // this round.
        std::stable_sort(devices.begin(), devices.end(),
                         [](device_t const *a, device_t const *b) { return tag_less(a->tag(), b->tag()); });

        for (device_t const *device : devices)
        {
            std::string const tag = device->tag()[0] == ':' ? device->tag() + 1 : device->tag();
            std::string name = "<root>";
            int depth = 0;
            if (!tag.empty())
            {
                // Depth counts the tag's parts: ":cpu:rom" becomes "cpu:rom" with one colon, so
                // depth 2 and name "rom". Without a colon rfind gives npos, and npos + 1 wraps to
                // 0, so the whole tag is the name.
                depth = 1 + int(std::count(tag.begin(), tag.end(), ':'));
                name = tag.substr(tag.rfind(':') + 1);
            }
            // Indent and name field share 30 columns so that the type names line up: depth 2 gives
            // 4 blanks and a name field of 26.
            util::stream_format(std::cout, "   %*s%-*s %s", depth * 2, "", 30 - depth * 2, name,
                                device->type().fullname());
            u32 const clock = device->clock();
            // The two decimals come from integer division and are cut off, not rounded: 3,579,545
            // gives 3 and 357 % 100 = 57, so "3.57 MHz". A clock of 0 prints no frequency, just
            // the line end.
            if (clock >= 1'000'000'000)
                util::stream_format(std::cout, " @ %d.%02d GHz\n", clock / 1'000'000'000, (clock / 10'000'000) % 100);
            else if (clock >= 1'000'000)
                util::stream_format(std::cout, " @ %d.%02d MHz\n", clock / 1'000'000, (clock / 10'000) % 100);
            else if (clock >= 1'000)
                util::stream_format(std::cout, " @ %d.%02d kHz\n", clock / 1'000, (clock / 10) % 100);
            else if (clock > 0)
                util::stream_format(std::cout, " @ %d Hz\n", clock);
            else
                std::cout << '\n';
        }
    }
}

void cli_frontend::listslots(std::vector<std::string> const &args)
{
    char const *const pattern = pattern_of(args);
    driver_enumerator drivlist(m_options, pattern);
    select_by_one_pattern(drivlist, pattern);

    util::stream_format(std::cout, "%-16s %-16s %-16s %s\n", "SYSTEM", "SLOT NAME", "SLOT OPTIONS", "SLOT DEVICE NAME");
    util::stream_format(std::cout, "%s %s %s %s\n", std::string(16, '-'), std::string(16, '-'), std::string(16, '-'),
                        std::string(28, '-'));

    while (drivlist.next())
    {
        bool first = true;
        for (device_slot_interface const &slot :
             device_interface_enumerator<device_slot_interface>(drivlist.config()->root_device()))
        {
            // Skipped before first is cleared, so a system whose slots are all fixed ends up as
            // "(none)".
            if (slot.fixed())
                continue;
            std::vector<device_slot_interface::slot_option const *> options;
            for (auto const &[name, option] : slot.option_list())
                if (option->selectable())
                    options.push_back(option.get());
            // Sorted by name, so the output does not depend on the order in which option_list()
            // yields its entries.
            std::sort(options.begin(), options.end(),
                      [](auto const *a, auto const *b) { return std::strcmp(a->name(), b->name()) < 0; });

            char const *const tag = slot.device().tag();
            util::stream_format(std::cout, "%-16s %-16s ", first ? drivlist.driver().name : "",
                                tag[0] == ':' ? tag + 1 : tag);
            first = false;
            if (options.empty())
            {
                util::stream_format(std::cout, "%-16s %s\n", "[none]", "No options available");
            }
            else
            {
                bool firstoption = true;
                for (auto const *option : options)
                {
                    // The first option continues the line that holds the tag; later ones are
                    // indented by 34 columns, which is 16 + 1 + 16 + 1 for the system and slot
                    // fields with their blanks.
                    if (firstoption)
                        util::stream_format(std::cout, "%-16s %s\n", option->name(), option->devtype().fullname());
                    else
                        util::stream_format(std::cout, "%-34s%-16s %s\n", "", option->name(),
                                            option->devtype().fullname());
                    firstoption = false;
                }
            }
            std::cout << '\n';
        }
        if (first)
            util::stream_format(std::cout, "%-16s (none)\n", drivlist.driver().name);
    }
}

void cli_frontend::listmedia(std::vector<std::string> const &args)
{
    char const *const pattern = pattern_of(args);
    driver_enumerator drivlist(m_options, pattern);
    select_by_one_pattern(drivlist, pattern);

    util::stream_format(std::cout, "%-16s %-16s %-10s %s\n", "SYSTEM", "MEDIA NAME", "(brief)",
                        "IMAGE FILE EXTENSIONS SUPPORTED");
    util::stream_format(std::cout, "%s %s-%s %s\n", std::string(16, '-'), std::string(16, '-'), std::string(10, '-'),
                        std::string(31, '-'));

    while (drivlist.next())
    {
        bool first = true;
        for (device_image_interface const &image :
             device_interface_enumerator<device_image_interface>(drivlist.config()->root_device()))
        {
            if (!image.user_loadable())
                continue;
            // The brackets are joined to the name first so that the padding to 10 columns falls
            // outside them.
            std::string const brief = "(" + image.brief_instance_name() + ")";
            util::stream_format(std::cout, "%-16s %-16s %-10s ", drivlist.driver().name, image.instance_name(), brief);
            std::string_view extensions = image.file_extensions() ? image.file_extensions() : "";
            for (;;)
            {
                // "bin,rom" has its comma at 3: ".bin" is printed and 4 characters are removed.
                // "rom" then has no comma, so substr takes all that is left and the loop ends.
                std::size_t const comma = extensions.find(',');
                util::stream_format(std::cout, ".%-5s", std::string(extensions.substr(0, comma)));
                if (comma == std::string_view::npos)
                    break;
                extensions.remove_prefix(comma + 1);
            }
            std::cout << '\n';
            first = false;
        }
        if (first)
            util::stream_format(std::cout, "%-16s (none)\n", drivlist.driver().name);
    }
}
