/*
 * Looks up systems in a sorted driver table and walks a selectable subset of them. The static
 * functions translate names and parents into table indexes, with -1 for no result; the enumerator
 * keeps one inclusion flag per index plus a running count, which the filters rebuild from scratch.
 * next and next_excluded step a shared position through the table and, before leaving a system,
 * release the software lists of its cached configuration. Configurations are built on first
 * request and kept in a bounded cache. The approximate search ranks only the included systems by
 * edit distance.
 */
#include "drivenum.h"

#include "device.h"
#include "emuopts.h"
#include "gamedrv.h"
#include "mconfig.h"
#include "softlist_dev.h"

#include "lib/util/corestr.h"
#include "lib/osdcore/osdcore.h"
#include "lib/util/unicode.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

// Ignores case, as the search in find does; the two orderings have to agree.
int driver_list::compare(char const *left, char const *right) noexcept
{
    return core_stricmp(left, right);
}

int driver_list::find(char const *name) noexcept
{
    if (!name)
        return -1;
    game_driver const *const *const begin = s_drivers_sorted;
    game_driver const *const *const end = s_drivers_sorted + s_driver_count;
    // The binary search is valid only while s_drivers_sorted is ordered by name under
    // core_stricmp. It stops at the first name not below the wanted one, which may be a different
    // name or the end, so the match is checked afterwards.
    auto const found = std::lower_bound(begin, end, name,
                                        [](game_driver const *driver, char const *wanted)
                                        { return core_stricmp(driver->name, wanted) < 0; });
    return (found != end && !core_stricmp((*found)->name, name)) ? int(found - begin) : -1;
}

// Goes by name, not by address, so a copy of a driver finds the table's entry of that name.
int driver_list::find(game_driver const &driver) noexcept
{
    return find(driver.name);
}

int driver_list::clone(std::size_t index) noexcept
{
    return clone(driver(index));
}

int driver_list::clone(game_driver const &driver) noexcept
{
    // A parent of "0" names no system.
    if (!driver.parent || (driver.parent[0] == '0' && driver.parent[1] == '\0'))
        return -1;
    // A parent name that is not in the table also gives -1, so the result does not tell a missing
    // parent from none.
    return find(driver.parent);
}

// Names starting with an underscore match only patterns that start with one too, so "*" does not
// select "___empty". A null pattern matches the other names. string must not be null.
bool driver_list::matches(char const *wildstring, char const *string) noexcept
{
    if (string[0] == '_')
    {
        if (!wildstring || wildstring[0] != '_')
            return false;
    }
    else if (!wildstring)
        return true;
    return core_strwildcmp(wildstring, string) == 0;
}

driver_enumerator::driver_enumerator(emu_options &options)
    : m_options(options), m_included(s_driver_count, false), m_config_cache(CONFIG_CACHE_COUNT)
{
    include_all();
}

driver_enumerator::driver_enumerator(emu_options &options, char const *string)
    : m_options(options), m_included(s_driver_count, false), m_config_cache(CONFIG_CACHE_COUNT)
{
    filter(string);
}

driver_enumerator::driver_enumerator(emu_options &options, game_driver const &driver)
    : m_options(options), m_included(s_driver_count, false), m_config_cache(CONFIG_CACHE_COUNT)
{
    filter(driver);
}

driver_enumerator::~driver_enumerator() = default;

// The count changes only when the flag does, so including twice is harmless and m_filtered_count
// stays the number of set flags. The random picks below depend on that. index is not range
// checked.
void driver_enumerator::include(std::size_t index) noexcept
{
    if (!m_included[index])
    {
        m_included[index] = true;
        ++m_filtered_count;
    }
}

void driver_enumerator::exclude(std::size_t index) noexcept
{
    if (m_included[index])
    {
        m_included[index] = false;
        --m_filtered_count;
    }
}

// The count is set to the full total first, so that excluding the placeholder brings it down by
// one.
void driver_enumerator::include_all() noexcept
{
    std::fill(m_included.begin(), m_included.end(), true);
    m_filtered_count = s_driver_count;
    // The placeholder is never listed among the systems.
    int const empty = find("___empty");
    if (empty >= 0)
        exclude(empty);
}

void driver_enumerator::exclude_all() noexcept
{
    std::fill(m_included.begin(), m_included.end(), false);
    m_filtered_count = 0;
}

// Replaces the earlier selection and does not add to it. Returns the number of matches, 0 if there
// are none.
std::size_t driver_enumerator::filter(char const *string)
{
    exclude_all();
    for (std::size_t index = 0; index < s_driver_count; ++index)
        if (matches(string, s_drivers_sorted[index]->name))
            include(index);
    return m_filtered_count;
}

// Compares addresses, so only the table's own object is selected; an equal copy selects nothing.
std::size_t driver_enumerator::filter(game_driver const &driver)
{
    exclude_all();
    for (std::size_t index = 0; index < s_driver_count; ++index)
        if (s_drivers_sorted[index] == &driver)
            include(index);
    return m_filtered_count;
}

bool driver_enumerator::next()
{
    // Must run before m_current moves, since it works on the system being left.
    release_current();
    // The cast keeps the comparison signed; against the unsigned count, a position of -1 would
    // look past the end.
    while (++m_current < int(s_driver_count))
        if (m_included[m_current])
            return true;
    return false;
}

// Shares m_current with next, so alternating the two continues from one position and does not
// start two separate walks.
bool driver_enumerator::next_excluded()
{
    release_current();
    while (++m_current < int(s_driver_count))
        if (!m_included[m_current])
            return true;
    return false;
}

std::shared_ptr<machine_config> const &driver_enumerator::config(std::size_t index, emu_options &options) const
{
    // An absent key yields an empty pointer, which is filled below. options counts only then: a
    // cached configuration is returned as it was built. The result refers to the cache slot, so
    // copy the pointer to keep the configuration longer.
    std::shared_ptr<machine_config> &cached = m_config_cache[int(index)];
    if (!cached)
        cached = std::make_shared<machine_config>(*s_drivers_sorted[index], options);
    return cached;
}

void driver_enumerator::release_current() const
{
    // The range check covers the positions before the first and after the last system. contains
    // comes before the index operator, which would otherwise add an empty entry to the cache.
    if (m_current < 0 || m_current >= int(s_driver_count) || !m_config_cache.contains(m_current))
        return;
    std::shared_ptr<machine_config> const &cached = m_config_cache[m_current];
    if (!cached)
        return;
    for (software_list_device &swlistdev : device_type_enumerator<software_list_device>(cached->root_device()))
        swlistdev.release();
}

// results must have room for count entries, and all of them are written on each path.
void driver_enumerator::find_approximate_matches(std::string const &string, std::size_t count, int *results)
{
    if (string.empty())
    {
        // Nothing to divide by with no system included: no suggestions.
        if (!m_filtered_count)
        {
            std::fill(results, results + count, -1);
            return;
        }
        // Reseeds the process-wide generator, which affects other users of rand.
        std::srand(unsigned(osd_ticks()));
        std::vector<int> shuffled;
        shuffled.reserve(m_filtered_count);
        for (std::size_t index = 0; index < s_driver_count; ++index)
            if (m_included[index])
                shuffled.push_back(int(index));
        for (std::size_t swap = 0; swap < 4 * s_driver_count; ++swap)
        {
            std::size_t const a = std::size_t(std::rand()) % m_filtered_count;
            std::size_t const b = std::size_t(std::rand()) % m_filtered_count;
            std::swap(shuffled[a], shuffled[b]);
        }
        // Starts over when fewer systems are included than asked for: 3 systems and a count of 5
        // give picks 0, 1, 2, 0, 1.
        for (std::size_t i = 0; i < count; ++i)
            results[i] = shuffled[i % m_filtered_count];
        return;
    }

    auto const prepare = [](std::string_view text)
    { return ustr_from_utf8(normalize_unicode(text, unicode_normalization_form::D, true)); };
    std::u32string const search = prepare(string);

    std::vector<std::pair<double, int>> best;
    best.reserve(count + 1);
    for (std::size_t index = 0; index < s_driver_count; ++index)
    {
        if (!m_included[index])
            continue;
        game_driver const &drv = *s_drivers_sorted[index];

        // Short names are plain ASCII: each byte one character.
        std::string_view const shortname(drv.name);
        std::u32string const raw(shortname.begin(), shortname.end());
        double penalty = util::edit_distance(search, raw);
        // Zero is an exact match and cannot be improved, so the costlier comparisons with the
        // longer names are skipped. Otherwise the smallest of the three distances counts.
        if (penalty != 0.0)
        {
            char const *const fullname = drv.type.fullname() ? drv.type.fullname() : "";
            penalty = std::min(penalty, util::edit_distance(search, prepare(fullname)));
            if (penalty != 0.0)
            {
                std::string const both = std::string(drv.manufacturer ? drv.manufacturer : "") + " " + fullname;
                penalty = std::min(penalty, util::edit_distance(search, prepare(both)));
            }
        }

        // Pairs compare by penalty and then by index, so ties keep table order.
        std::pair<double, int> const candidate(penalty, int(index));
        std::size_t const where = std::upper_bound(best.begin(), best.end(), candidate) - best.begin();
        if (where < best.size())
        {
            // best stays sorted and at most count long. Dropping the last entry leaves where
            // valid, because it was below the old size. With a count of 3 and penalties 1, 4, 6, a
            // new 2 pushes out the 6, while a new 9 is ignored.
            if (best.size() >= count)
                best.pop_back();
            best.insert(best.begin() + where, candidate);
        }
        else if (best.size() < count)
        {
            best.push_back(candidate);
        }
    }

    std::size_t i = 0;
    for (; i < best.size(); ++i)
        results[i] = best[i].second;
    // Fewer included systems than asked for: the remaining slots are marked with -1.
    for (; i < count; ++i)
        results[i] = -1;
}
