// ROM loading: fills a machine's regions from its ROM sets, checks every file against its
// definition, opens its disk images, and later loads the regions of software parts.
#ifndef ZELK_EMU_ROMLOAD_H
#define ZELK_EMU_ROMLOAD_H

#include "lib/util/chd.h"
#include "lib/util/coretypes.h"
#include "lib/util/endianness.h"
#include "lib/util/hash.h"
#include "romentry.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

class device_t;
class emu_file;
class emu_options;
class memory_region;
class running_machine;
class software_info;
class software_list_device;

// A name that would leave its folder: it holds "/", a backslash or "..", is absolute, or is empty.
bool romload_unsafe_name(std::string_view name);

// A file name from a list that could reach outside the search folders: it starts with "/",
// holds a backslash or has a ".." component. Such a file is refused, never opened.
bool romload_unsafe_file_name(std::string_view name);

class rom_load_manager
{
public:
    // One disk region's image and, for a writable disk, its difference file.
    class open_chd
    {
    public:
        explicit open_chd(std::string_view region) : m_region_tag(region) {}

        std::string const &region_tag() const noexcept { return m_region_tag; }
        chd_file &base() noexcept { return m_base; }
        chd_file &difference() noexcept { return m_difference; }
        chd_file &disk() noexcept { return m_difference.opened() ? m_difference : m_base; }

    private:
        std::string m_region_tag;
        chd_file m_base;
        chd_file m_difference; // declared after the base: it goes first, its parent stays open
    };

    // Search path lists, tried in order.
    using searchpath_vector = std::vector<std::reference_wrapper<std::vector<std::string> const>>;
    // Each call gives the entries of one more parent, null when there are none.
    using parent_walker = std::function<rom_entry const *()>;

    // Loads every region and disk of the machine; throws on a definition error or missing files.
    explicit rom_load_manager(running_machine &machine);
    ~rom_load_manager();
    rom_load_manager(rom_load_manager const &) = delete;
    rom_load_manager &operator=(rom_load_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }

    int warning_count() const noexcept { return m_warning_count; }
    int known_bad_count() const noexcept { return m_known_bad_count; }
    std::string const &software_warning_text() const noexcept { return m_software_warning_text; }

    chd_file *get_disk_handle(std::string_view region_tag);
    std::error_condition set_disk_handle(std::string_view region_tag, char const *fullpath);

    void load_software_part_region(device_t &device, software_list_device &swlist, std::string_view swname,
                                   rom_entry const *start_region);

    static std::vector<std::string> get_software_searchpath(software_list_device &swlist, software_info const &swinfo);
    static std::error_condition open_disk_image(emu_options const &options, device_t const &device,
                                                rom_entry const *romp, chd_file &image_chd);
    static std::error_condition open_disk_image(emu_options const &options, software_list_device &swlist,
                                                software_info const &swinfo, rom_entry const *romp,
                                                chd_file &image_chd);

private:
    void determine_bios_rom(device_t &device, char const *specbios);
    void count_roms();
    void process_region_list();
    void normalize_flags_for_device(std::string_view rgntag, u8 &width, util::endianness &endian);
    void process_rom_entries(searchpath_vector const &searchpath, u8 bios, rom_entry const *parent_region,
                             rom_entry const *romp, bool from_list);
    std::unique_ptr<emu_file> open_rom_file(searchpath_vector const &searchpath, rom_entry const *romp,
                                            std::vector<std::string> &tried_file_names, bool from_list);
    std::unique_ptr<emu_file> open_rom_file(std::vector<std::string> const &paths, std::vector<std::string> &tried,
                                            bool has_crc, u32 crc, std::string_view name, std::error_condition &filerr);

    u32 read_rom_data(emu_file *file, rom_entry const *parent_region, rom_entry const *romp);
    void fill_rom_data(rom_entry const *romp);
    void copy_rom_data(rom_entry const *romp);
    int rom_fread(emu_file *file, u8 *buffer, int length, rom_entry const *parent_region);
    void fill_random(u8 *base, u32 length);
    void region_post_process(memory_region *region, bool invert);

    void verify_length_and_hash(emu_file *file, std::string_view name, u32 explength,
                                util::hash_collection const &hashes);
    void dump_wrong_and_correct_checksums(util::hash_collection const &hashes, util::hash_collection const &acthashes);
    void handle_missing_file(rom_entry const *romp, std::vector<std::string> const &tried_file_names,
                             std::error_condition error, bool disk);
    void display_loading_rom_message(char const *name, bool from_list);
    void display_rom_load_results(bool from_list);

    void process_disk_entries(searchpath_vector const &searchpath, std::string_view regiontag, rom_entry const *romp,
                              parent_walker next_parent);
    static std::error_condition do_open_disk(emu_options const &options, searchpath_vector const &searchpath,
                                             rom_entry const *romp, chd_file &chd, parent_walker next_parent);
    static std::error_condition open_disk_diff(emu_options &options, rom_entry const *romp, chd_file &source,
                                               chd_file &diff_chd);

    running_machine &m_machine;
    int m_warning_count = 0;
    int m_known_bad_count = 0;
    int m_error_count = 0;
    int m_files_loaded = 0;
    int m_files_total = 0;
    u64 m_bytes_loaded = 0;
    u64 m_bytes_total = 0;
    std::vector<std::unique_ptr<open_chd>> m_open_disks;
    memory_region *m_current_region = nullptr;
    std::string m_error_text;
    std::string m_software_warning_text;
};

#endif
