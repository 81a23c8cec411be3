// The image interface: a device that takes media (a cartridge, a disk, a tape) from a host file
// or from an item of a software list. It owns the open file, the names derived from the image
// path, the device's formats, the error of the last load and the image's hashes.
#ifndef ZELK_EMU_DIIMAGE_H
#define ZELK_EMU_DIIMAGE_H

#include "device.h"

#include "lib/util/corefile.h"
#include "lib/util/hash.h"
#include "lib/util/opresolv.h"
#include "lib/util/strformat.h"

#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

class emu_file;
class rom_entry;
class software_info;
class software_list_device;
class software_list_loader;
class software_part;

namespace util
{
class random_read;
}

enum class image_init_result
{
    PASS = 0,
    FAIL = 1
};

enum class image_error : int
{
    NONE = 0,
    INTERNAL = 1,
    UNSUPPORTED = 2,
    INVALID_IMAGE = 3,
    ALREADY_OPEN = 4,
    UNSPECIFIED = 5
};

// The category "image" of image_error codes.
std::error_category const &image_category() noexcept;
inline std::error_condition make_error_condition(image_error e) noexcept
{
    return std::error_condition(int(e), image_category());
}

namespace std
{
template <> struct is_error_condition_enum<image_error> : public std::true_type
{
};
} // namespace std

// One image file format of a device.
class image_device_format
{
public:
    // The extension list is split at every comma; inner empty pieces stay, a trailing one goes.
    image_device_format(std::string const &name, std::string const &description, std::string const &extensions,
                        std::string const &optspec);
    ~image_device_format();

    std::string const &name() const noexcept { return m_name; }
    std::string const &description() const noexcept { return m_description; }
    std::vector<std::string> const &extensions() const noexcept { return m_extensions; }
    std::string const &optspec() const noexcept { return m_optspec; }

private:
    std::string m_name;
    std::string m_description;
    std::vector<std::string> m_extensions;
    std::string m_optspec;
};

class device_image_interface : public device_interface
{
public:
    using formatlist_type = std::vector<std::unique_ptr<image_device_format>>;

    device_image_interface(machine_config const &mconfig, device_t &device);
    ~device_image_interface() override;

    // What the device does with a mounted image.
    virtual image_init_result call_load() { return image_init_result::PASS; }
    virtual image_init_result call_create(int format_type, util::option_resolution *format_options);
    virtual void call_unload() {}
    virtual std::string call_display() { return std::string(); }
    virtual u32 unhashed_header_length() const noexcept { return 0; }
    virtual bool core_opens_image_file() const noexcept { return true; }
    virtual bool image_is_chd_type() const noexcept { return false; }
    virtual bool is_readable() const noexcept = 0;
    virtual bool is_writeable() const noexcept = 0;
    virtual bool is_creatable() const noexcept = 0;
    virtual bool is_reset_on_load() const noexcept = 0;
    // False when writes to the mounted image are not kept: it is read-only, or (a device may say)
    // in a format that cannot be written.
    virtual bool keeps_changes() const noexcept { return !is_readonly(); }
    virtual bool support_command_line_image_creation() const noexcept { return false; }
    // The software-list interface the device accepts, or null.
    virtual char const *image_interface() const noexcept { return nullptr; }
    virtual char const *file_extensions() const noexcept = 0;
    virtual util::option_guide const &create_option_guide() const;
    // The instance names the options and the user see are built from these.
    virtual char const *image_type_name() const noexcept = 0;
    virtual char const *image_brief_type_name() const noexcept = 0;
    virtual software_list_loader const &get_software_list_loader() const;
    virtual bool use_software_list_file_extension_for_filetype() const noexcept { return false; }

    void interface_config_complete() override;

    // Formats.
    formatlist_type const &formatlist() const noexcept { return m_formatlist; }
    void add_format(std::unique_ptr<image_device_format> &&format);
    void add_format(std::string &&name, std::string &&description, std::string &&extensions, std::string &&optspec);
    image_device_format const *device_get_named_creatable_format(std::string_view format_name) const noexcept;

    // Errors.
    void clear_error();
    void seterror(std::error_condition err, char const *message);
    std::string_view error();
    std::error_condition const &error_condition() const noexcept { return m_err; }

    // A pop-up about the image: "<base name>: <text>" for five seconds.
    template <typename... Params> void message(char const *format, Params &&...args)
    {
        message_text(util::string_format(format, std::forward<Params>(args)...));
    }

    // Names of what is mounted.
    char const *filename() const noexcept { return m_image_name.empty() ? nullptr : m_image_name.c_str(); }
    char const *basename() const noexcept { return m_basename.empty() ? nullptr : m_basename.c_str(); }
    // Null while nothing is mounted.
    char const *basename_noext() const noexcept
    {
        return m_basename_noext.empty() ? nullptr : m_basename_noext.c_str();
    }
    std::string const &filetype() const noexcept { return m_filetype; }
    bool is_filetype(std::string_view candidate_filetype) const;
    bool is_open() const noexcept { return bool(m_file); }
    util::core_file &image_core_file() const noexcept { return *m_file; }
    // The same, checked: emu_fatalerror "%s(%s): Illegal operation on unmounted image" when
    // nothing is mounted.
    util::core_file &image_core_file_checked() const;
    bool exists() const noexcept { return !m_image_name.empty(); }
    bool is_readonly() const noexcept { return m_readonly; }
    // From now on the mounted image is never written.
    void make_readonly() noexcept { m_readonly = true; }
    // Writes the bytes over the mounted file from its start, every write checked, and flushes.
    std::error_condition write_image_file(void const *data, std::size_t length);
    bool is_created() const noexcept { return m_created; }
    bool is_loading() const noexcept { return m_is_loading; }
    bool is_reset_and_loading() const noexcept { return m_is_reset_and_loading; }

    // The file as the device reads it.
    u32 length();
    u32 fread(void *buffer, u32 length);
    u32 fwrite(void const *buffer, u32 length);
    std::error_condition fseek(s64 offset, int whence);
    u64 ftell();

    // Software-list mounts.
    char const *software_list_name() const noexcept { return m_software_list_name.c_str(); }
    bool loaded_through_softlist() const noexcept { return m_software_part_ptr != nullptr; }
    software_info const *software_entry() const noexcept;
    software_part const *part_entry() const noexcept { return m_software_part_ptr; }
    std::string const &full_software_name() const noexcept { return m_full_software_name; }
    char const *get_feature(std::string_view feature_name) const;
    u8 *get_software_region(std::string_view tag);
    u32 get_software_region_length(std::string_view tag);
    bool load_software_region(std::string_view tag, std::unique_ptr<u8[]> &data);
    software_part const *find_software_item(std::string_view identifier, bool restrict_to_interface,
                                            software_list_device **list = nullptr) const;
    std::string software_get_default_slot(std::string_view default_card_slot) const;
    // The image loader's work: opens a part's image file along the software search path.
    bool load_software(software_list_device &swlist, std::string_view swname, rom_entry const *start_entry);

    // Hashes.
    u32 crc();
    util::hash_collection &hash() noexcept { return m_hash; }
    bool image_checkhash();
    util::hash_collection calculate_hash_on_file(util::random_read &file) const;
    static std::error_condition run_hash(util::random_read &file, u32 skip_bytes, util::hash_collection &hashes,
                                         char const *types);

    // Battery-backed memory of the image, "<system>/<base name>.nv" along "nvram_directory".
    void battery_load(void *buffer, int length, int fill);
    void battery_load(void *buffer, int length, void const *def_buffer);
    void battery_save(void const *buffer, int length);

    // Instance names: the option names under which the image is given.
    std::string const &instance_name() const noexcept { return m_instance_name; }
    std::string const &brief_instance_name() const noexcept { return m_brief_instance_name; }
    std::string const &canonical_instance_name() const noexcept { return m_canonical_instance_name; }
    void update_names();

    std::string const &working_directory() const noexcept { return m_working_directory; }
    void set_working_directory(std::string_view working_directory) { m_working_directory = working_directory; }

    bool user_loadable() const noexcept { return m_user_loadable; }
    bool must_be_loaded() const noexcept { return m_must_be_loaded; }
    void set_user_loadable(bool user_loadable) noexcept { m_user_loadable = user_loadable; }
    void set_must_be_loaded(bool must_be_loaded) noexcept { m_must_be_loaded = must_be_loaded; }

    // Loading, creating, unloading.
    image_init_result load(std::string_view path);
    image_init_result load_software(std::string_view software_identifier);
    image_init_result finish_load();
    void unload();
    image_init_result create(std::string_view path, image_device_format const *create_format,
                             util::option_resolution *create_args);
    image_init_result create(std::string_view path);
    void reset_and_load(std::string_view path);
    std::error_condition reopen_for_write(std::string_view path);
    // No running machine yet, or it is still initialising.
    bool init_phase() const;

protected:
    // Records the names derived from a mounted path.
    void set_image_filename(std::string_view filename);
    void clear();
    bool load_software_part(std::string_view identifier);
    void message_text(std::string const &text);

    std::error_condition m_err;
    std::string m_err_message;
    // Declared in this order so that m_file, which may forward to the software file, goes first.
    std::unique_ptr<emu_file> m_software_file;
    util::core_file::ptr m_file;
    std::string m_image_name;
    std::string m_basename;
    std::string m_basename_noext;
    std::string m_filetype;
    std::string m_full_software_name;
    software_part const *m_software_part_ptr = nullptr;
    std::string m_software_list_name;

private:
    std::vector<u32> determine_open_plan(bool is_create) const;
    std::error_condition load_image_by_path(u32 open_flags, std::string_view path);
    image_init_result load_internal(std::string_view path, bool is_create, int create_format,
                                    util::option_resolution *create_args);
    std::string battery_name() const;

    formatlist_type m_formatlist;
    std::string m_working_directory;
    bool m_readonly = false;
    bool m_created = false;
    int m_create_format = 0;
    util::option_resolution *m_create_args = nullptr;
    util::hash_collection m_hash;
    std::string m_instance_name;
    std::string m_brief_instance_name;
    std::string m_canonical_instance_name;
    bool m_user_loadable = true;
    bool m_must_be_loaded = false;
    bool m_is_loading = false;
    bool m_is_reset_and_loading = false;
};

#endif
