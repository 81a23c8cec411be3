/*
 * Looks up the extra text recorded for a known piece of media. The public functions walk a
 * system's relatives in order and, for each, have one XML file found along the hash path and
 * queried by the media's checksums; the first match ends the walk. Nothing is cached, so each
 * lookup reads and parses the files again. Unreadable files, absent hashes and failing queries all
 * count as no match.
 */
#include "hashfile.h"

#include "diimage.h"
#include "drivenum.h"
#include "emuopts.h"
#include "fileio.h"
#include "gamedrv.h"
#include "mconfig.h"

#include "lib/util/hash.h"

#include <pugixml.hpp>

#include <set>

namespace
{

// One system's file. A file that the search finds only inside an archive has no full path
// that pugixml can read, and so counts as missing.
bool read_hash_config(char const *hash_path, util::hash_collection const &hashes, char const *sysname,
                      std::string &result)
{
    emu_file file(hash_path, OPEN_FLAG_READ);
    if (file.open(std::string(sysname) + ".hsi"))
        return false;
    std::string const fullpath = file.fullpath();
    file.close();

    pugi::xml_document doc;
    if (!doc.load_file(fullpath.c_str()))
        return false;

    std::uint32_t crc = 0;
    util::sha1_t sha1;
    if (!hashes.crc(crc) || !hashes.sha1(sha1))
        return false;
    std::string const internal = hashes.internal_string();
    // The text is cut by position: one character, 8 CRC-32 digits from offset 1, one character,
    // then 40 SHA-1 digits from offset 10, so 1 + 8 + 1 + 40 = 50 is the least that holds both.
    if (internal.size() < 50)
        return false;
    std::string const crc_text = internal.substr(1, 8);
    std::string const sha1_text = internal.substr(10, 40);

    try
    {
        std::string query = "/hashfile/hash[@crc32='" + crc_text + "' and @sha1='" + sha1_text + "']/extrainfo";
        pugi::xpath_node_set nodes = doc.select_nodes(query.c_str());
        if (nodes.empty())
        {
            // CRC-32 alone is tried only when the pair of hashes matches no entry.
            query = "/hashfile/hash[@crc32='" + crc_text + "']/extrainfo";
            nodes = doc.select_nodes(query.c_str());
        }
        if (nodes.empty())
            return false;
        pugi::xpath_node const first = nodes.first();
        result = first.node() ? first.node().first_child().value() : "";
        return true;
    }
    catch (pugi::xpath_exception const &)
    {
        return false;
    }
}

game_driver const *find_driver(char const *name)
{
    if (!name)
        return nullptr;
    int const index = driver_list::find(name);
    return index >= 0 ? &driver_list::driver(std::size_t(index)) : nullptr;
}

} // namespace

bool hashfile_extrainfo(char const *hash_path, game_driver const &system, util::hash_collection const &hashes,
                        std::string &result)
{
    // The system, its chain of compatible systems, then its parent and the parent's chain, and
    // so on; a loop in the records stops at the first repeat.
    std::set<game_driver const *> anchors;
    // The walk starts from the list's own record, not from `system`, because the repeat checks
    // compare addresses. A system the list lacks ends the search at once.
    game_driver const *anchor = find_driver(system.name);
    while (anchor && anchors.insert(anchor).second)
    {
        std::set<game_driver const *> chain;
        for (game_driver const *current = anchor; current && chain.insert(current).second;
             current = find_driver(current->compatible_with))
        {
            if (read_hash_config(hash_path, hashes, current->name, result))
                return true;
        }
        anchor = find_driver(anchor->parent);
    }
    return false;
}

bool hashfile_extrainfo(device_image_interface &image, std::string &result)
{
    machine_config const &config = image.device().mconfig();
    return hashfile_extrainfo(config.options().value(emu_options::OPTION_HASHPATH), config.gamedrv(), image.hash(),
                              result);
}
