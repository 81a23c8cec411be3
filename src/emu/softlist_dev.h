// The software list device: names one list file for its system, parses it on first use and
// answers look-ups in it. Beside it, the ways an image device loads a part of a list.
#ifndef ZELK_EMU_SOFTLIST_DEV_H
#define ZELK_EMU_SOFTLIST_DEV_H

#include "device.h"
#include "softlist.h"

#include <functional>
#include <list>
#include <string>
#include <string_view>

class device_image_interface;
class machine_config;
class rom_entry;
class software_list_device;
class validity_checker;

// Software made for the system, or software of another system that also runs on it.
enum class softlist_status : u32
{
    ORIGINAL = 0,
    COMPATIBLE = 1
};

enum softlist_filter_result : u32
{
    FILTER_COMPATIBLE = 0,
    FILTER_INCOMPATIBLE = 1,
    FILTER_MISSING = 2
};

// How an image device loads a software part: as ROM regions, as an image file, or not at all.
class software_list_loader
{
public:
    virtual ~software_list_loader() = default;
    virtual bool load_software(device_image_interface &image, software_list_device &swlist, std::string_view swname,
                               rom_entry const *start_entry) const = 0;
};

class false_software_list_loader : public software_list_loader
{
public:
    bool load_software(device_image_interface &image, software_list_device &swlist, std::string_view swname,
                       rom_entry const *start_entry) const override;
    static false_software_list_loader const s_instance;
};

class rom_software_list_loader : public software_list_loader
{
public:
    bool load_software(device_image_interface &image, software_list_device &swlist, std::string_view swname,
                       rom_entry const *start_entry) const override;
    static rom_software_list_loader const s_instance;
};

class image_software_list_loader : public software_list_loader
{
public:
    bool load_software(device_image_interface &image, software_list_device &swlist, std::string_view swname,
                       rom_entry const *start_entry) const override;
    static image_software_list_loader const s_instance;
};

class software_list_device : public device_t
{
public:
    software_list_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock = 0);
    ~software_list_device() override;

    // Configuration. The filter text is not copied: whoever configures the device keeps it.
    software_list_device &set_list_name(std::string_view name)
    {
        m_list_name = name;
        return *this;
    }
    software_list_device &set_list_status(softlist_status status) noexcept
    {
        m_list_status = status;
        return *this;
    }
    software_list_device &set_filter(char const *filter) noexcept
    {
        m_filter = filter;
        return *this;
    }
    software_list_device &set_original(std::string_view name)
    {
        set_list_name(name);
        return set_list_status(softlist_status::ORIGINAL);
    }
    software_list_device &set_compatible(std::string_view name)
    {
        set_list_name(name);
        return set_list_status(softlist_status::COMPATIBLE);
    }

    std::string const &list_name() const noexcept { return m_list_name; }
    softlist_status list_status() const noexcept { return m_list_status; }
    char const *filter() const noexcept { return m_filter; }
    std::string const &file_name() const noexcept { return m_file_name; }

    // These parse the list first when it has not been.
    std::string const &short_name()
    {
        parse();
        return m_short_name;
    }
    std::string const &description()
    {
        parse();
        return m_description;
    }
    std::string const &errors()
    {
        parse();
        return m_errors;
    }
    std::list<software_info> const &get_info()
    {
        parse();
        return m_items;
    }
    std::list<software_info> const &items() { return get_info(); }

    // Reads the list file once along "hashpath"; a missing file is an empty list.
    void parse();
    // Forgets the parsed data; pointers into it become invalid.
    void release();

    // By short name: the search text lower-cased equals the name, or with "*"/"?" a wildcard
    // match. Null for the empty text.
    software_info const *find(std::string_view look_for);
    // The closest items to a name, best first, in the first `matches` slots of `list`.
    void find_approx_matches(std::string_view name, int matches, software_info const **list, char const *interface);
    softlist_filter_result is_compatible(software_part const &part) const;

    static software_list_device *find_by_name(machine_config const &config, std::string_view name);
    static device_image_interface *find_mountable_image(machine_config const &config, software_part const &part,
                                                        std::function<bool(device_image_interface const &)> filter);
    // A device with nothing mounted.
    static device_image_interface *find_mountable_image(machine_config const &config, software_part const &part);
    // Suggestions for a name that was not found, on the error channel.
    static void display_matches(machine_config const &config, char const *interface, std::string_view name);

    // Every check of the list; parses it and releases it at the end.
    void internal_validity_check(validity_checker &valid);

protected:
    void device_validity_check(validity_checker &valid) const override;
    void device_start() override;

private:
    std::string m_list_name;
    softlist_status m_list_status = softlist_status::ORIGINAL;
    char const *m_filter = nullptr;
    bool m_parsed = false;
    std::string m_file_name;
    std::string m_short_name;
    std::string m_description;
    std::string m_errors;
    std::list<software_info> m_items;
};

DECLARE_DEVICE_TYPE(SOFTWARE_LIST, software_list_device)

#endif
