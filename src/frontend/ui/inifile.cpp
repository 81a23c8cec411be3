/*
 * Reads category files and keeps the user's favourites. inifile_manager scans each category file
 * once, remembering only where each section's body begins, and load_ini_category() later reopens
 * the file and reads from that offset. favorite_manager holds its entries in an ordered container
 * whose comparator also accepts a bare system or a running-software key, so lookups need no full
 * entry. Each successful add or remove writes the whole favourites file again, while the display
 * order is marked stale and sorted only when update_sorted() is called.
 */
#include "inifile.h"

#include "uiopts.h"
#include "utils.h"

#include "emu/diimage.h"
#include "emu/drivenum.h"
#include "emu/fileio.h"
#include "emu/gamedrv.h"
#include "emu/machine.h"
#include "emu/softlist_dev.h"

#include "lib/util/corefile.h"
#include "lib/util/corestr.h"
#include "lib/util/filename.h"
#include "lib/util/language.h"
#include "lib/util/unicode.h"

#include "lib/osdcore/osdoutput.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace
{

// Includes the terminating null, so one read stores at most 255 bytes of a line.
constexpr std::size_t LINE_SIZE = 256;

// Reads one line into the buffer, keeping its first LINE_SIZE - 1 bytes and consuming the rest up
// to its end, so that a piece of a long line is never taken for a line of its own. The text stops
// at the line end (removed). False at the end of the file.
bool read_line(util::core_file &file, char (&buffer)[LINE_SIZE], std::string_view &line)
{
    if (!file.gets(buffer, int(LINE_SIZE)))
        return false;
    std::size_t const stored = ::strnlen(buffer, LINE_SIZE);
    line = std::string_view(buffer, stored);
    bool ended = !line.empty() && (line.back() == '\r' || line.back() == '\n');
    // A full buffer without a line end means the line goes on. For a line of 300 characters the
    // first read keeps 255, and the loop swallows the other 45 together with the line end.
    if (!ended && stored >= LINE_SIZE - 1)
    {
        char rest[LINE_SIZE];
        while (file.gets(rest, int(LINE_SIZE)))
        {
            std::size_t const n = ::strnlen(rest, LINE_SIZE);
            if (n && (rest[n - 1] == '\r' || rest[n - 1] == '\n'))
                break;
            if (n < LINE_SIZE - 1)
                break; // the end of the file without a line end
        }
    }
    // find() gives npos for a missing character, so the smaller position is the first line end, or
    // the whole text if there is none.
    line = line.substr(0, std::min(line.find('\r'), line.find('\n')));
    return true;
}

} // namespace

inifile_manager::inifile_manager(ui_options &options) : m_options(options)
{
    std::string const searchpath(options.value("categorypath"));
    file_enumerator path(searchpath);
    for (osd::directory::entry const *dir = path.next(); dir; dir = path.next())
    {
        std::string name(dir->name);
        // Only names ending in .ini are considered, and open() returns an error code, so a file is
        // indexed when that code is clear.
        if (!core_filename_ends_with(name, ".ini"))
            continue;
        emu_file file(std::string(searchpath), OPEN_FLAG_READ);
        if (!file.open(name))
            init_category(std::move(name), file);
    }

    ui::wide_collation const collation;
    // Sorting fixes the positions that load_ini_category() takes as its file and category
    // arguments, so nothing may reorder m_files or its indexes afterwards.
    std::stable_sort(m_files.begin(), m_files.end(),
                     [&collation](auto const &a, auto const &b)
                     { return collation.before(wstring_from_utf8(a.first), wstring_from_utf8(b.first)); });
}

// Records each section name with the offset just after its header line. A file that begins with
// "[Maze]" and a single newline gives the name Maze and offset 7, where the first entry starts.
void inifile_manager::init_category(std::string &&filename, util::core_file &file)
{
    categoryindex index;
    char buffer[LINE_SIZE];
    std::string_view line;
    while (read_line(file, buffer, line))
    {
        if (line.empty() || line.front() != '[')
            continue;
        std::string_view name = line.substr(1);
        // Without a closing bracket find() gives npos, and the limit of 255 then cuts the name.
        name = name.substr(0, std::min(name.find(']'), std::size_t(255)));
        if (name == "FOLDER_SETTINGS")
            continue;
        // tell() has to run before the next line is read, because the saved position must be the
        // start of the section's body.
        std::uint64_t offset = 0;
        if (file.tell(offset))
            continue;
        index.emplace_back(std::string(name), std::int64_t(offset));
    }
    // A file without a usable section is left out, so each listed file has at least one category.
    if (index.empty())
        return;

    ui::wide_collation const collation;
    std::stable_sort(index.begin(), index.end(),
                     [&collation](auto const &a, auto const &b)
                     { return collation.before(wstring_from_utf8(a.first), wstring_from_utf8(b.first)); });
    m_files.emplace_back(std::move(filename), std::move(index));
}

// Adds the section's systems to result without clearing it, so several categories can be merged,
// and a system named twice counts once. Both indexes must be valid, as they are used unchecked.
void inifile_manager::load_ini_category(std::size_t file, std::size_t category,
                                        std::unordered_set<game_driver const *> &result) const
{
    std::string const &filename = m_files[file].first;
    std::int64_t const offset = m_files[file].second[category].second;

    emu_file fp(std::string(m_options.value("categorypath")), OPEN_FLAG_READ);
    if (fp.open(filename))
    {
        osd_printf_error("Failed to open category file %s for reading\n", filename);
        return;
    }
    util::core_file &input = fp;
    std::uint64_t position = 0;
    // The offset comes from the scan at construction, and the file may have changed since. Reading
    // the position back catches a seek that reported success but ended elsewhere.
    if (input.seek(offset, SEEK_SET) || input.tell(position) || position != std::uint64_t(offset))
    {
        osd_printf_error("Failed to seek to category offset in file %s\n", filename);
        return;
    }

    char buffer[LINE_SIZE];
    std::string_view line;
    while (read_line(input, buffer, line))
    {
        // The raw buffer is tested because line has lost its line end. A blank line still has that
        // end in buffer[0], so it does not finish the section; the next bracketed header does.
        if (buffer[0] == '[' || buffer[0] == '\0')
            break;
        std::string const name(line.substr(0, 255));
        int const found = driver_list::find(name.c_str());
        // Names that match no known system are passed over.
        if (found >= 0)
            result.insert(&driver_list::driver(std::size_t(found)));
    }
}

//-------------------------------------------------
//  Favourites
//-------------------------------------------------

namespace
{

constexpr char const FAVORITES_NAME[] = "favorites.ini";
constexpr std::size_t FAVORITE_LINE_SIZE = 1024;

// Reads one whole line without its end, keeping at most FAVORITE_LINE_SIZE - 2 characters and
// consuming the rest, so that a long line never puts the reader out of step. False at the end of
// the file.
bool read_favorite_line(util::core_file &file, std::string &line)
{
    line.clear();
    // Tells an empty line, which is a valid field, from the end of the file, where nothing was
    // read at all. A last line without a line end still counts.
    bool any = false;
    char chunk[FAVORITE_LINE_SIZE];
    while (file.gets(chunk, int(sizeof(chunk))))
    {
        any = true;
        std::string_view piece(chunk, ::strnlen(chunk, sizeof(chunk)));
        bool const ended = !piece.empty() && piece.back() == '\r';
        if (ended)
            piece.remove_suffix(1);
        // Text past 1022 characters is read but dropped. For a line of 1500, the first chunk
        // brings 1023 characters of which 1022 are kept, and the second only serves to reach the
        // line end.
        std::size_t const room = FAVORITE_LINE_SIZE - 2;
        if (line.size() < room)
            line.append(piece.substr(0, room - line.size()));
        if (ended)
            break;
    }
    return any;
}

// One field of a record: a line end inside it would shift every later line, so it becomes a space.
void append_field(std::string &record, std::string_view text)
{
    // Replacement starts at the new field, because the newlines already in the record separate
    // earlier fields. "A\nB" is added as "A B" plus its own newline.
    std::size_t const start = record.size();
    record.append(text);
    std::replace_if(
        record.begin() + std::ptrdiff_t(start), record.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    record.push_back('\n');
}

int compare_system_names(game_driver const &a, game_driver const &b)
{
    // The comparison is bounded by the size of the name array, so it cannot run past it.
    return std::strncmp(a.name, b.name, sizeof(a.name));
}

bool software_before(std::string_view list_a, std::string_view name_a, game_driver const &system_a,
                     std::string_view list_b, std::string_view name_b, game_driver const &system_b)
{
    // The system comes last, which puts entries for the same list and item next to each other
    // whatever system they belong to. is_favorite_software() depends on this.
    if (int const list = list_a.compare(list_b))
        return list < 0;
    if (int const name = name_a.compare(name_b))
        return name < 0;
    return compare_system_names(system_a, system_b) < 0;
}

} // namespace

// Plain systems, marked by startempty, sort before all software and among themselves by system
// name. The overloads below must keep exactly this order, or searches by system or key would miss
// entries. The part is not compared, so two parts of one item count as the same favourite.
bool favorite_manager::favorite_compare::operator()(ui_software_info const &lhs, ui_software_info const &rhs) const
{
    if (lhs.startempty && rhs.startempty)
        return compare_system_names(*lhs.driver, *rhs.driver) < 0;
    if (lhs.startempty || rhs.startempty)
        return lhs.startempty != 0;
    return software_before(lhs.listname, lhs.shortname, *lhs.driver, rhs.listname, rhs.shortname, *rhs.driver);
}

bool favorite_manager::favorite_compare::operator()(ui_software_info const &lhs, game_driver const &rhs) const
{
    // A software entry is never before a system, matching the rule that systems come first.
    return lhs.startempty && compare_system_names(*lhs.driver, rhs) < 0;
}

bool favorite_manager::favorite_compare::operator()(game_driver const &lhs, ui_software_info const &rhs) const
{
    return !rhs.startempty || compare_system_names(lhs, *rhs.driver) < 0;
}

bool favorite_manager::favorite_compare::operator()(ui_software_info const &lhs, running_software_key const &rhs) const
{
    if (lhs.startempty)
        return true;
    auto const &[system, list, name] = rhs;
    return software_before(lhs.listname, lhs.shortname, *lhs.driver, list, name, system);
}

bool favorite_manager::favorite_compare::operator()(running_software_key const &lhs, ui_software_info const &rhs) const
{
    if (rhs.startempty)
        return false;
    auto const &[system, list, name] = lhs;
    return software_before(list, name, system, rhs.listname, rhs.shortname, *rhs.driver);
}

favorite_manager::favorite_manager(ui_options &options) : m_options(options)
{
    load_favorites();
}

void favorite_manager::add_favorite_system(game_driver const &driver)
{
    add_impl(driver);
}

void favorite_manager::add_favorite_software(ui_software_info const &swinfo)
{
    add_impl(swinfo);
}

// Adds an entry for each image loaded from a software list, or the system itself when there is
// none.
void favorite_manager::add_favorite(running_machine &machine)
{
    bool const software = apply_running_machine(
        machine,
        [this, &machine](device_image_interface &image, software_info const &item)
        {
            ui_software_info info(item, *image.part_entry(), machine.system(), image.software_list_name(),
                                  image.instance_name(), strensure(image.image_type_name()));
            info.available = true;
            // The parent's long name is not in the item itself, so it is looked up in the list; if
            // list or parent is not found, the field stays as it was.
            if (!info.parentname.empty())
            {
                software_list_device *const list = software_list_device::find_by_name(machine.config(), info.listname);
                software_info const *const parent = list ? list->find(info.parentname) : nullptr;
                if (parent)
                    info.parentlongname = parent->long_name();
            }
            add_impl(std::move(info));
            // Returning false keeps the loop going, so further loaded software is added as well.
            return false;
        });
    if (!software)
        add_impl(machine.system());
}

bool favorite_manager::is_favorite_system(game_driver const &driver) const
{
    return m_favorites.find(driver) != m_favorites.end();
}

bool favorite_manager::is_favorite_software(ui_software_info const &swinfo) const
{
    auto const same = [&swinfo](ui_software_info const &entry)
    { return entry.listname == swinfo.listname && entry.shortname == swinfo.shortname; };
    // The search key includes a system, so an entry for the same item under another system may lie
    // on either side of this position. With only system "b" stored, asking for "a" finds it here,
    // while asking for "c" finds it one place before.
    auto const found = m_favorites.lower_bound(swinfo);
    if (found != m_favorites.end() && same(*found))
        return true;
    return found != m_favorites.begin() && same(*std::prev(found));
}

bool favorite_manager::is_favorite_system_software(ui_software_info const &swinfo) const
{
    return m_favorites.find(swinfo) != m_favorites.end();
}

bool favorite_manager::is_favorite(running_machine &machine) const
{
    bool found = false;
    bool const software = apply_running_machine(
        machine,
        [this, &machine, &found](device_image_interface &image, software_info const &item)
        {
            running_software_key const key(machine.system(), image.software_list_name(), item.short_name());
            found = m_favorites.find(key) != m_favorites.end();
            return found;
        });
    // When software is loaded, only its own entries decide; a favourite for the bare system does
    // not count.
    return software ? found : is_favorite_system(machine.system());
}

void favorite_manager::remove_favorite_system(game_driver const &driver)
{
    remove_impl(driver);
}

void favorite_manager::remove_favorite_software(ui_software_info const &swinfo)
{
    remove_impl(swinfo);
}

// remove_impl() returns true once it has erased something, which stops the loop, so one call
// removes at most one software entry.
void favorite_manager::remove_favorite(running_machine &machine)
{
    bool const software = apply_running_machine(
        machine, [this, &machine](device_image_interface &image, software_info const &item)
        { return remove_impl(running_software_key(machine.system(), image.software_list_name(), item.short_name())); });
    if (!software)
        remove_impl(machine.system());
}

void favorite_manager::update_sorted()
{
    if (!m_need_sort)
        return;
    // An empty list means it has to be built from the favourites. A filled one already holds every
    // entry and only needs sorting again.
    if (m_sorted.empty())
        m_sorted.assign(m_favorites.begin(), m_favorites.end());
    std::stable_sort(m_sorted.begin(), m_sorted.end(),
                     [](ui_software_info const &a, ui_software_info const &b)
                     {
                         // Ordered by title without regard to case, then by the system's full
                         // name, then by list name.
                         if (int const name = core_stricmp(a.longname, b.longname))
                             return name < 0;
                         if (int const system = core_stricmp(a.driver->type.fullname(), b.driver->type.fullname()))
                             return system < 0;
                         return std::strcmp(a.listname.c_str(), b.listname.c_str()) < 0;
                     });
    m_need_sort = false;
}

// Calls action for each image loaded from a software list until it returns true. The result tells
// whether there was such an image, not whether the action succeeded, so callers can fall back to
// the system when it is false.
template <typename T> bool favorite_manager::apply_running_machine(running_machine &machine, T &&action)
{
    bool software = false;
    for (device_image_interface &image : device_interface_enumerator<device_image_interface>(machine.root_device()))
    {
        if (!image.exists() || !image.loaded_through_softlist())
            continue;
        software_info const *const item = image.software_entry();
        if (!item)
            continue;
        software = true;
        if (action(image, *item))
            break;
    }
    return software;
}

template <typename Key> void favorite_manager::add_impl(Key &&key)
{
    auto const [entry, inserted] = m_favorites.emplace(std::forward<Key>(key));
    if (!inserted)
        return;
    // An empty m_sorted is left empty. Appending to it would make it look complete to
    // update_sorted(), which would then show this entry alone.
    if (!m_sorted.empty())
        m_sorted.emplace_back(*entry);
    m_need_sort = true;
    save_favorites();
}

template <typename Key> bool favorite_manager::remove_impl(Key const &key)
{
    auto const found = m_favorites.find(key);
    if (found == m_favorites.end())
        return false;
    m_favorites.erase(found);
    // Cleared before anything can use it again, so the erased entry does not linger in the sorted
    // list.
    m_sorted.clear();
    m_need_sort = true;
    save_favorites();
    return true;
}

void favorite_manager::load_favorites()
{
    emu_file file(std::string(m_options.value(ui_options::OPTION_UI_PATH)), OPEN_FLAG_READ);
    if (file.open(FAVORITES_NAME))
        return;

    // The header: bracketed lines, and the line after them.
    std::string line;
    // The loop also consumes the first line without a bracket, the blank one that save_favorites()
    // writes after its two header lines, so records begin right after it.
    while (read_favorite_line(file, line) && !line.empty() && line.front() == '[')
    {
    }

    std::string_view const item_label = util::lang_translate("swlist-info", "Software list/item");
    std::string fields[16];
    // A record is 16 lines matched by position alone, in the order save_favorites() writes them.
    // All of them are read before any is judged, so a skipped record leaves the reader at the
    // start of the next.
    while (read_favorite_line(file, fields[0]))
    {
        bool complete = true;
        for (std::size_t i = 1; complete && i < std::size(fields); ++i)
            complete = read_favorite_line(file, fields[i]);
        if (!complete)
            break; // cut short by the end of the file
        int const system = driver_list::find(fields[7].c_str());
        if (system < 0)
            continue;

        ui_software_info entry(driver_list::driver(std::size_t(system)));
        entry.shortname = std::move(fields[0]);
        entry.longname = std::move(fields[1]);
        entry.parentname = std::move(fields[2]);
        entry.year = std::move(fields[3]);
        entry.publisher = std::move(fields[4]);
        entry.supported = software_support(std::atoi(fields[5].c_str()));
        entry.part = std::move(fields[6]);
        entry.listname = std::move(fields[8]);
        entry.interface = std::move(fields[9]);
        entry.instance = std::move(fields[10]);
        entry.startempty = std::uint8_t(std::atoi(fields[11].c_str()));
        entry.parentlongname = std::move(fields[12]);
        entry.devicetype = std::move(fields[14]);
        entry.available = std::atoi(fields[15].c_str()) != 0;
        entry.infotext.reserve(entry.longname.size() + item_label.size() + entry.listname.size() +
                               entry.shortname.size() + 3);
        entry.infotext.append(entry.longname)
            .append("\n")
            .append(item_label)
            .append("\n")
            .append(entry.listname)
            .append(":")
            .append(entry.shortname);
        // The comparator reads startempty, the list, the short name and the driver, so the entry
        // must be filled in before it is inserted. A duplicate record is dropped here.
        m_favorites.emplace(std::move(entry));
    }
}

void favorite_manager::save_favorites()
{
    atomic_output_file file(std::string(m_options.value(ui_options::OPTION_UI_PATH)));
    if (file.open(FAVORITES_NAME))
        return;

    if (m_favorites.empty())
    {
        // With no favourites left the file is removed instead of written empty. The path is taken
        // and the pending output discarded first, and a failed removal is ignored.
        std::string const path = file.fullpath();
        file.discard();
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return;
    }

    util::core_file &out = file.file();
    // The blank line is needed: load_favorites() reads one line past the bracketed ones, and would
    // otherwise swallow the first record's short name.
    out.puts("[ROOT_FOLDER]\n[Favorite]\n\n");
    for (ui_software_info const &entry : m_favorites)
    {
        std::string record;
        append_field(record, entry.shortname);
        append_field(record, entry.longname);
        append_field(record, entry.parentname);
        append_field(record, entry.year);
        append_field(record, entry.publisher);
        append_field(record, std::to_string(int(entry.supported)));
        append_field(record, entry.part);
        append_field(record, entry.driver->name);
        append_field(record, entry.listname);
        append_field(record, entry.interface);
        append_field(record, entry.instance);
        append_field(record, std::to_string(int(entry.startempty)));
        append_field(record, entry.parentlongname);
        // Holds the place of field 13, which the loader reads but does not use; without it the
        // device type and availability would shift.
        append_field(record, "");
        append_field(record, entry.devicetype);
        append_field(record, entry.available ? "1" : "0");
        out.puts(record);
    }
    (void)file.commit(); // a failed write or commit keeps the old file and is not reported
}

//-------------------------------------------------
//  String helpers
//-------------------------------------------------

char *chartrimcarriage(char *str)
{
    // Trims in place by cutting at the last newline, then at the last carriage return in what
    // remains: "ab\r\n" becomes "ab\r" and then "ab". Text after the cut is lost too, so "ab\ncd"
    // also gives "ab".
    if (char *const lf = std::strrchr(str, '\n'))
        *lf = '\0';
    if (char *const cr = std::strrchr(str, '\r'))
        *cr = '\0';
    return str;
}

char const *strensure(char const *str)
{
    // Lets callers build strings from a pointer that may be null; a non-null pointer comes back
    // unchanged.
    return str ? str : "";
}

int getprecisionchr(char const *str)
{
    char const *const point = std::strchr(str, '.');
    // Counts the characters after the first point: "0.05" gives 2 and "2." gives 0. Without a
    // point the result is 1, not 0.
    return point ? int(std::strlen(point + 1)) : 1;
}
