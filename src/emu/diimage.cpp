/*
 * Manages the image mounted in a device: its names, open file, hashes and last error. Loading and
 * creating both go through load_internal, which unloads what was there, opens the file by a list
 * of flag sets and then hands over to finish_load. While the machine is still initialising,
 * load_internal stops after opening and leaves the load pending in m_is_loading, and finish_load
 * has to be called later to let the device take the image. m_file and m_software_part_ptr together
 * tell whether something is mounted.
 */
#include "diimage.h"

#include "emucore.h"
#include "emuopts.h"
#include "fileio.h"
#include "machine.h"
#include "mconfig.h"
#include "romentry.h"
#include "softlist.h"
#include "softlist_dev.h"
#include "uimain.h"

#include "lib/util/corestr.h"
#include "lib/util/filename.h"
#include "lib/osdcore/osdoutput.h"
#include "lib/osdcore/osdfile.h"
#include "lib/util/zippath.h"

#include <cstring>
#include <regex>

namespace
{

class image_error_category : public std::error_category
{
public:
    char const *name() const noexcept override { return "image"; }
    std::string message(int condition) const override
    {
        // The position in the table is the condition's number, so a new code needs its text at the
        // matching index. Numbers outside 0 to 5 get the fallback text.
        static char const *const s_messages[] = {"No error",      "Internal error",    "Unsupported operation",
                                                 "Invalid image", "File already open", "Unspecified error"};
        if (condition >= 0 && std::size_t(condition) < std::size(s_messages))
            return s_messages[condition];
        return "Unknown error";
    }
};

image_error_category const s_image_category;

// A guide holding only its end entry.
util::option_guide const null_option_guide;

} // namespace

// Standard error categories are compared by address, so every image error has to refer to this one
// object.
std::error_category const &image_category() noexcept
{
    return s_image_category;
}

image_device_format::image_device_format(std::string const &name, std::string const &description,
                                         std::string const &extensions, std::string const &optspec)
    : m_name(name), m_description(description), m_optspec(optspec)
{
    // A token split at commas: inner empty pieces stay, an empty piece after a final comma goes.
    static std::regex const comma_re(",");
    // Submatch -1 selects the text between the commas: "img,dsk" gives "img" and "dsk".
    std::copy(std::sregex_token_iterator(extensions.begin(), extensions.end(), comma_re, -1),
              std::sregex_token_iterator(), std::back_inserter(m_extensions));
    // The list always has at least one element, if only an empty string.
    if (m_extensions.empty())
        m_extensions.emplace_back();
}

image_device_format::~image_device_format() = default;

device_image_interface::device_image_interface(machine_config const &mconfig, device_t &device)
    : device_interface(device, "image")
{
    (void)mconfig;
}

device_image_interface::~device_image_interface() = default;

// The default accepts the new image without doing anything to it; a device that must prepare a
// blank image overrides this.
image_init_result device_image_interface::call_create(int format_type, util::option_resolution *format_options)
{
    (void)format_type, (void)format_options;
    return image_init_result::PASS;
}

util::option_guide const &device_image_interface::create_option_guide() const
{
    return null_option_guide;
}

software_list_loader const &device_image_interface::get_software_list_loader() const
{
    return false_software_list_loader::s_instance;
}

void device_image_interface::interface_config_complete()
{
    // The names depend on the other image devices in the tree, so they are worked out once the
    // configuration is complete.
    update_names();
}

void device_image_interface::add_format(std::unique_ptr<image_device_format> &&format)
{
    m_formatlist.push_back(std::move(format));
}

void device_image_interface::add_format(std::string &&name, std::string &&description, std::string &&extensions,
                                        std::string &&optspec)
{
    m_formatlist.push_back(std::make_unique<image_device_format>(name, description, extensions, optspec));
}

// Returns the first format of that name, or null. The list keeps ownership, and create accepts the
// pointer as its format.
image_device_format const *
device_image_interface::device_get_named_creatable_format(std::string_view format_name) const noexcept
{
    for (auto const &format : m_formatlist)
        if (format->name() == format_name)
            return format.get();
    return nullptr;
}

bool device_image_interface::is_filetype(std::string_view candidate_filetype) const
{
    return util::streqlower(m_filetype, candidate_filetype);
}

void device_image_interface::clear_error()
{
    m_err = std::error_condition();
    m_err_message.clear();
}

util::core_file &device_image_interface::image_core_file_checked() const
{
    // For operations that make no sense without a file; unlike fread and fwrite, which return 0,
    // this ends in a fatal error.
    if (!m_file)
        throw emu_fatalerror("%s(%s): Illegal operation on unmounted image", device().shortname(), device().tag());
    return *m_file;
}

// Rewrites the image from its beginning. The file is not truncated, so bytes beyond length stay as
// they were.
std::error_condition device_image_interface::write_image_file(void const *data, std::size_t length)
{
    util::core_file &file = image_core_file_checked();
    std::error_condition err = file.seek(0, SEEK_SET);
    u8 const *const bytes = static_cast<u8 const *>(data);
    std::size_t done = 0;
    while (!err && done < length)
    {
        std::size_t actual = 0;
        err = file.write(bytes + done, length - done, actual);
        // A write that reports success but moves nothing would keep the loop going for ever, so it
        // counts as an I/O error.
        if (!err && actual == 0)
            err = std::errc::io_error;
        done += actual;
    }
    return err ? err : file.flush();
}

void device_image_interface::seterror(std::error_condition err, char const *message)
{
    m_err_message.clear();
    m_err = err;
    if (message)
        m_err_message = message;
}

std::string_view device_image_interface::error()
{
    // The text is made from the code only when asked for and when the device gave none of its own.
    // The returned view points into m_err_message and holds only until that string changes.
    if (m_err && m_err_message.empty())
        m_err_message = m_err.message();
    return m_err_message;
}

void device_image_interface::message_text(std::string const &text)
{
    // A format result longer than the 256-byte buffer is cut to 255 characters.
    std::string const body = text.substr(0, 255);
    // Without a running machine or a user interface the message is dropped.
    if (device().has_running_machine() && device().machine().ui())
        device().machine().ui()->popup_time_string(5, util::string_format("%s: %s", m_basename, body));
}

// Numbers the device among those that share its type name or its brief name. The second of two
// devices has one match before it, so index goes from 1 to 2 and its names end in "2". A device
// with no namesake gets plain names, though its canonical name still ends in "1".
void device_image_interface::update_names()
{
    char const *const inst_name = image_type_name();
    char const *const brief_name = image_brief_type_name();
    int count = 0;
    int index = -1;
    for (device_image_interface &image :
         device_interface_enumerator<device_image_interface>(device().mconfig().root_device()))
    {
        // Taken before this device is itself counted, so index is the number of matches ahead of
        // it.
        if (this == &image)
            index = count;
        if (!std::strcmp(image.image_type_name(), inst_name) || !std::strcmp(image.image_brief_type_name(), brief_name))
            ++count;
    }
    ++index;
    m_canonical_instance_name = util::string_format("%s%d", inst_name, index);
    if (count > 1)
    {
        m_instance_name = m_canonical_instance_name;
        m_brief_instance_name = util::string_format("%s%d", brief_name, index);
    }
    else
    {
        m_instance_name = inst_name;
        m_brief_instance_name = brief_name;
    }
}

// Derives all the name parts from one path, so they always agree. For "disks/game.v2.dsk" the base
// name is "game.v2.dsk" and the name without extension "game.v2", since only the last dot counts.
void device_image_interface::set_image_filename(std::string_view filename)
{
    m_image_name = filename;
    m_working_directory = util::zippath_parent(m_image_name);

    std::string::size_type const sep = m_image_name.find_last_of("/\\:");
    m_basename = sep == std::string::npos ? m_image_name : m_image_name.substr(sep + 1);

    std::string::size_type const dot = m_basename.find_last_of('.');
    m_basename_noext = dot == std::string::npos ? m_basename : m_basename.substr(0, dot);

    m_filetype = core_filename_extract_extension(m_basename, true);
}

software_info const *device_image_interface::software_entry() const noexcept
{
    // Set only for an image that came from a software list; a plain file has no entry and no
    // features.
    return m_software_part_ptr ? &m_software_part_ptr->info() : nullptr;
}

char const *device_image_interface::get_feature(std::string_view feature_name) const
{
    return m_software_part_ptr ? m_software_part_ptr->feature(feature_name) : nullptr;
}

u32 device_image_interface::length()
{
    u64 result = 0;
    // A missing file and a failed length query both give 0.
    if (m_file && !m_file->length(result))
        return u32(result);
    return 0;
}

// Errors are not passed on; the caller has to compare the returned count with the length it asked
// for.
u32 device_image_interface::fread(void *buffer, u32 length)
{
    std::size_t actual = 0;
    if (m_file)
        m_file->read(buffer, length, actual);
    return u32(actual);
}

u32 device_image_interface::fwrite(void const *buffer, u32 length)
{
    std::size_t actual = 0;
    if (m_file)
        m_file->write(buffer, length, actual);
    return u32(actual);
}

std::error_condition device_image_interface::fseek(s64 offset, int whence)
{
    if (!m_file)
        return std::errc::bad_file_descriptor;
    return m_file->seek(offset, whence);
}

u64 device_image_interface::ftell()
{
    u64 result = 0;
    if (m_file)
        m_file->tell(result);
    return result;
}

//--------------------------------------------------------------------------------------------
// Hashes

std::error_condition device_image_interface::run_hash(util::random_read &file, u32 skip_bytes,
                                                      util::hash_collection &hashes, char const *types)
{
    // Cleared first, so that a failure to get the length does not leave hashes of an earlier image
    // behind.
    hashes.reset();
    u64 size = 0;
    if (std::error_condition const err = file.length(size))
        return err;
    // Limited to the file's size, so that size - skip cannot wrap: a 100-byte file with a 512-byte
    // header to skip hashes zero bytes.
    u64 const skip = std::min<u64>(skip_bytes, size);
    u64 actual = 0;
    return hashes.compute(file, skip, size - skip, actual, types);
}

// Makes sure the hashes are there when they are wanted; it does not compare them with expected
// values. Images that are writable, newly created, CHDs or from a software list pass without
// hashing. It fails only when there is no file or hashing reports an error.
bool device_image_interface::image_checkhash()
{
    u32 crcval = 0;
    if (m_hash.crc(crcval) || !is_readonly() || m_created || image_is_chd_type() || m_software_part_ptr)
        return true;
    if (!m_file)
        return false;
    return !run_hash(*m_file, unhashed_header_length(), m_hash, util::hash_collection::HASH_TYPES_ALL);
}

// Computes the hashes on first use under the same conditions as image_checkhash and keeps them in
// m_hash. The result 0 also stands for "no CRC available".
u32 device_image_interface::crc()
{
    u32 crcval = 0;
    if (!m_hash.crc(crcval) && m_file && is_readonly() && !m_created && !image_is_chd_type() && !m_software_part_ptr)
        run_hash(*m_file, unhashed_header_length(), m_hash, util::hash_collection::HASH_TYPES_ALL);
    if (m_hash.crc(crcval))
        return crcval;
    return 0;
}

// Works on any file and leaves m_hash alone, so the mounted image is not disturbed. After an error
// the collection is empty.
util::hash_collection device_image_interface::calculate_hash_on_file(util::random_read &file) const
{
    util::hash_collection hash;
    if (run_hash(file, unhashed_header_length(), hash, util::hash_collection::HASH_TYPES_ALL))
        hash.reset();
    return hash;
}

//--------------------------------------------------------------------------------------------
// Loading and creating

bool device_image_interface::init_phase() const
{
    // A machine that has not begun its start counts as initialising.
    return !device().has_running_machine() || device().machine().phase() == machine_phase::PREINIT ||
           device().machine().phase() == machine_phase::INIT;
}

// Lists the open flags in order of preference. A device that can read and write tries both first,
// then reading alone, so a write-protected file can still be mounted. Creating has a single
// choice, and none if the device cannot create.
std::vector<u32> device_image_interface::determine_open_plan(bool is_create) const
{
    std::vector<u32> open_plan;
    if (!is_create)
    {
        if (is_writeable())
            open_plan.push_back(is_readable() ? (OPEN_FLAG_READ | OPEN_FLAG_WRITE) : OPEN_FLAG_WRITE);
        if (is_readable())
            open_plan.push_back(OPEN_FLAG_READ);
    }
    else if (is_writeable() && is_creatable())
    {
        open_plan.push_back(is_readable() ? (OPEN_FLAG_READ | OPEN_FLAG_WRITE | OPEN_FLAG_CREATE)
                                          : (OPEN_FLAG_WRITE | OPEN_FLAG_CREATE));
    }
    return open_plan;
}

std::error_condition device_image_interface::load_image_by_path(u32 open_flags, std::string_view path)
{
    // An image is a regular file, whichever way it is opened: a FIFO or a device would stall
    // the machine or never end.
    std::string revised_path;
    std::error_condition const err =
        util::zippath_fopen(path, open_flags | OPEN_FLAG_REGULAR_ONLY, m_file, revised_path);
    if (err)
    {
        osd_printf_verbose("%s: error opening image file %s with flags=%08X (%s:%d %s)\n", device().tag(), path,
                           open_flags, err.category().name(), err.value(), err.message());
        return err;
    }
    osd_printf_verbose("%s: opened image file %s with flags=%08X\n", device().tag(), path, open_flags);
    // Both flags follow from the mode that succeeded, so falling back to reading alone marks the
    // image read-only.
    m_readonly = !(open_flags & OPEN_FLAG_WRITE);
    m_created = (open_flags & OPEN_FLAG_CREATE) != 0;
    set_image_filename(revised_path);
    return std::error_condition();
}

std::error_condition device_image_interface::reopen_for_write(std::string_view path)
{
    // The old file is closed before the path is opened again, as it may be the same file. If
    // opening fails, nothing is mounted in its place, while the names and flags keep their old
    // values.
    m_file.reset();
    std::string revised_path;
    std::error_condition const err = util::zippath_fopen(
        path, OPEN_FLAG_READ | OPEN_FLAG_WRITE | OPEN_FLAG_CREATE | OPEN_FLAG_REGULAR_ONLY, m_file, revised_path);
    if (err)
    {
        m_file.reset();
        return err;
    }
    m_readonly = false;
    m_created = true;
    set_image_filename(revised_path);
    return std::error_condition();
}

image_init_result device_image_interface::load_internal(std::string_view path, bool is_create, int create_format,
                                                        util::option_resolution *create_args)
{
    // The device is told first, while its file is still open; clear closes it.
    if (m_file || m_software_part_ptr)
        call_unload();

    clear();
    clear_error();
    m_is_loading = true;

    // Set before opening, so that the device sees the name even when it opens the file itself; a
    // successful open replaces it with the path found.
    set_image_filename(path);

    bool failed = false;
    if (core_opens_image_file())
    {
        std::vector<u32> const open_plan = determine_open_plan(is_create);
        for (auto iter = open_plan.begin(); !m_file && iter != open_plan.end(); ++iter)
        {
            m_err = load_image_by_path(*iter, path);
            // Only a missing file or a refused permission is worth another try with the next
            // flags. Any other error ends the attempt at once.
            if (m_err && m_err != std::errc::no_such_file_or_directory && m_err != std::errc::permission_denied)
            {
                failed = true;
                break;
            }
        }
        if (!failed && !m_file)
        {
            // An empty plan ends here too, as when creating on a device that does not support it.
            m_err = std::errc::no_such_file_or_directory;
            failed = true;
        }
    }

    if (!failed)
    {
        m_create_format = create_format;
        m_create_args = create_args;

        // The file stays open and the format and arguments stay in the members for finish_load.
        // create_args is a bare pointer, so what it points to must live until then.
        if (init_phase())
            return image_init_result::PASS;

        if (finish_load() == image_init_result::PASS)
        {
            m_err = std::error_condition();
            return image_init_result::PASS;
        }
        // The device's own text, when it set one, survives.
        m_err = image_error::INTERNAL;
    }

    // Outside initialisation there is certain to be a machine, which the calls below need. While
    // it runs, the user gets a popup; otherwise the error goes to the output.
    if (!init_phase())
    {
        char const *const verb = is_create ? "create" : "load";
        std::string const text(error());
        if (device().machine().phase() == machine_phase::RUNNING)
            device().machine().popup_message(
                util::string_format("Error: Unable to %s image '%s': %s", verb, path, text));
        else
            osd_printf_error("Error: Unable to %s image '%s': %s\n", verb, path, text);
    }
    // Drops the file and the names but not m_err, so the caller can still ask for the error.
    clear();
    return image_init_result::FAIL;
}

// Does the device's part of a load. With nothing pending it returns PASS and changes no mount, so
// it can be called whether or not an image was loaded.
image_init_result device_image_interface::finish_load()
{
    image_init_result err = image_init_result::PASS;
    if (m_is_loading)
    {
        if (!image_checkhash())
        {
            m_err = image_error::INVALID_IMAGE;
            err = image_init_result::FAIL;
        }
        else
        {
            err = m_created ? call_create(m_create_format, m_create_args) : call_load();
            // A code that the device set itself is kept.
            if (err != image_init_result::PASS && !m_err)
                m_err = image_error::UNSPECIFIED;
        }
    }
    // Cleared after a failure as well, so that a second call does not repeat the load.
    m_is_loading = false;
    m_create_format = 0;
    m_create_args = nullptr;
    return err;
}

image_init_result device_image_interface::create(std::string_view path)
{
    return create(path, nullptr, nullptr);
}

// The format is matched by address, so it must come from this device's own list. Null or an
// unknown format gives index 0, the same as the first format.
image_init_result device_image_interface::create(std::string_view path, image_device_format const *create_format,
                                                 util::option_resolution *create_args)
{
    int format_index = 0;
    for (std::size_t i = 0; i < m_formatlist.size(); ++i)
    {
        if (m_formatlist[i].get() == create_format)
        {
            format_index = int(i);
            break;
        }
    }
    return load_internal(path, true, format_index, create_args);
}

// Does not notify the device; callers with something mounted run call_unload first.
void device_image_interface::clear()
{
    // m_file may forward to the software file, so it goes first.
    m_file.reset();
    m_software_file.reset();

    m_image_name.clear();
    m_basename.clear();
    m_basename_noext.clear();
    m_filetype.clear();
    m_full_software_name.clear();
    m_software_list_name.clear();

    m_readonly = false;
    m_created = false;
    m_create_format = 0;
    m_create_args = nullptr;
    m_software_part_ptr = nullptr;
    m_hash.reset();
}

void device_image_interface::unload()
{
    // The device's handler runs while the file is still open, so it can write back its data. An
    // empty device skips it but is cleared all the same.
    if (m_file || m_software_part_ptr)
        call_unload();
    clear();
    clear_error();
}
