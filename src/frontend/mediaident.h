// Media identification: the CRC-32 and SHA-1 of each file of a path (one file, one folder level
// or an archive's members), matched against the ROMs of every system, every device type and
// every software list they use. JEDEC files are hashed in their binary form, CHD files by the
// SHA-1 in their header. The counters add up over every identification of one object.
#ifndef ZELK_FRONTEND_MEDIAIDENT_H
#define ZELK_FRONTEND_MEDIAIDENT_H

#include "emu/drivenum.h"

#include "lib/util/hash.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

class device_t;
class emu_options;
class software_list_device;
class software_info;

class media_identifier
{
public:
    enum class file_flavour
    {
        RAW = 0,
        JED,
        CHD
    };

    struct match_data
    {
        std::string system_name; // device type, or "list:item"
        std::string description;
        std::string rom_name;
        bool bad_dump;
        bool from_device;
    };

    struct file_info
    {
        std::string path;
        std::uint64_t size;
        util::hash_collection hashes;
        file_flavour flavour;
        std::vector<match_data> match_list;

        void match(device_t const &device, std::string const &rom_name, util::hash_collection const &romhashes);
        void match(std::string const &list, software_info const &swinfo, std::string const &rom_name,
                   util::hash_collection const &romhashes);
    };

    explicit media_identifier(emu_options &options);

    void identify(std::string const &path);
    void identify_file(std::string const &path);
    void identify_data(std::string const &name, void const *data, std::size_t length);

    unsigned total_files() const noexcept { return m_total; }
    unsigned matched_files() const noexcept { return m_matches; }
    unsigned non_rom_files() const noexcept { return m_nonroms; }

private:
    void collect_files(std::vector<file_info> &info, std::string const &path);
    void digest_file(std::vector<file_info> &info, std::string const &path);
    void digest_data(std::vector<file_info> &info, std::string const &name, void const *data, std::size_t length);
    void match_hashes(std::vector<file_info> &info);
    void match_device_roms(std::vector<file_info> &info, device_t &device, std::unordered_set<std::string> &listnames);
    void print_results(std::vector<file_info> &info);

    emu_options &m_options;
    driver_enumerator m_drivlist;
    unsigned m_total = 0;
    unsigned m_matches = 0;
    unsigned m_nonroms = 0;
};

#endif
