// Slots: devices into which one of several card devices can be plugged.
//
// A slot lists its card options; the machine configuration creates the card the options of
// the emulator name (or the slot's default) as a child of the slot's device.
#ifndef ZELK_EMU_DISLOT_H
#define ZELK_EMU_DISLOT_H

#include "device.h"

#include "lib/util/corefile.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

struct input_device_default;

// What a slot may look at when it chooses its default card from the media the user mounted.
// A hook lives for one question and owns the image file it opened.
class get_default_card_software_hook
{
public:
    using extrainfo_func = std::function<bool(util::core_file &, std::string &)>;

    // An empty path, or one that does not open (also inside a damaged archive), gives no file
    // and an empty type; that is not an error.
    get_default_card_software_hook(std::string const &path, extrainfo_func &&get_hashfile_extrainfo);

    util::core_file::ptr const &image_file() const noexcept { return m_image_file; }

    // The type is compared after lowering, so candidates are given in lower case.
    bool is_filetype(std::string_view candidate_filetype) const;

    // Runs the extra-information function at most once and hands out what it produced. With
    // no function, or no open file to run it on, there is nothing: false and an empty text.
    bool hashfile_extrainfo(std::string &extrainfo);

private:
    util::core_file::ptr m_image_file;
    std::string m_file_type; // extension of what actually opened, without the dot
    extrainfo_func m_get_hashfile_extrainfo;
    bool m_called_get_hashfile_extrainfo = false;
    bool m_has_hash_extrainfo = false;
    std::string m_hash_extrainfo;
};

class device_slot_interface : public device_interface
{
public:
    class slot_option
    {
    public:
        slot_option(char const *name, bool selectable, device_type devtype, u32 clock) noexcept
            : m_name(name), m_selectable(selectable), m_devtype(devtype), m_clock(clock)
        {
        }

        char const *name() const noexcept { return m_name; }
        device_type devtype() const noexcept { return m_devtype; }
        bool selectable() const noexcept { return m_selectable; }
        char const *default_bios() const noexcept { return m_default_bios; }
        std::function<void(device_t *)> const &machine_config() const noexcept { return m_machine_config; }
        input_device_default const *input_device_defaults() const noexcept { return m_input_device_defaults; }
        u32 clock() const noexcept { return m_clock; }

        slot_option &clock(u32 clock) noexcept
        {
            m_clock = clock;
            return *this;
        }
        slot_option &default_bios(char const *bios) noexcept
        {
            m_default_bios = bios;
            return *this;
        }
        // Runs on the card device right after the machine configuration created it.
        template <typename Object> slot_option &machine_config(Object &&cb)
        {
            m_machine_config = std::forward<Object>(cb);
            return *this;
        }
        slot_option &input_device_defaults(input_device_default const *defaults) noexcept
        {
            m_input_device_defaults = defaults;
            return *this;
        }

    private:
        char const *m_name; // not copied
        bool m_selectable;
        device_type m_devtype;
        char const *m_default_bios = nullptr;
        std::function<void(device_t *)> m_machine_config;
        input_device_default const *m_input_device_defaults = nullptr;
        u32 m_clock;
    };

    using option_map = std::unordered_map<std::string, std::unique_ptr<slot_option>>;

    device_slot_interface(machine_config const &mconfig, device_t &device);
    ~device_slot_interface() override;

    // Configuration: misuse is fatal. The options returned are configured further in place.
    slot_option &option_add(char const *option, device_type devtype);
    slot_option &option_add_internal(char const *option, device_type devtype);
    slot_option &option_replace(char const *option, device_type devtype);
    slot_option &option_replace_internal(char const *option, device_type devtype);
    void option_remove(char const *option);
    slot_option &config_option(char const *option);
    void set_default_option(char const *option) noexcept { m_default_option = option; }
    void set_fixed(bool fixed) noexcept { m_fixed = fixed; }

    option_map const &option_list() const noexcept { return m_options; }
    slot_option *option(char const *name) const;
    char const *default_option() const noexcept { return m_default_option; }
    bool fixed() const noexcept { return m_fixed; }
    bool has_selectable_options() const;

    // The card the machine configuration created here, or null.
    device_t *get_card_device() const noexcept { return m_card_device; }
    void set_card_device(device_t *dev) noexcept { m_card_device = dev; }

    // The option to use for the mounted media; empty for no preference.
    virtual std::string get_default_card_software(get_default_card_software_hook &hook) const;

protected:
    void interface_validity_check(validity_checker &valid) const override;

private:
    slot_option &add_option(char const *option, bool selectable, device_type devtype);
    slot_option &replace_option(char const *option, bool selectable, device_type devtype);

    option_map m_options;
    u32 m_default_clock;
    char const *m_default_option = nullptr; // not owned
    bool m_fixed = false;
    device_t *m_card_device = nullptr;
};

#endif
