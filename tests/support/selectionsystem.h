// The system of the selection tests: slots whose cards bring slots and image devices of their
// own, a fixed slot, image devices named in every way the option names can come out, and a
// software list of records built in code. Include from test programs that link the core.
#ifndef ZELK_TESTS_SUPPORT_SELECTIONSYSTEM_H
#define ZELK_TESTS_SUPPORT_SELECTIONSYSTEM_H

#include "emu/device.h"
#include "emu/diimage.h"
#include "emu/dislot.h"
#include "emu/driver.h"
#include "emu/gamedrv.h"

#include <functional>
#include <string>

namespace zelk::test
{

DECLARE_DEVICE_TYPE(SELECTION_SLOT, selection_slot_device)
DECLARE_DEVICE_TYPE(SELECTION_IMAGE, selection_image_device)
DECLARE_DEVICE_TYPE(SELECTION_CARD, selection_card_device)
DECLARE_DEVICE_TYPE(SELECTION_MEDIA_CARD, selection_media_card_device)
DECLARE_DEVICE_TYPE(SELECTION_CART_SLOT, selection_cart_slot_device)

// A slot offering "plain" (selectable), "media" (a card with a slot and an image device of its
// own) and "builtin" (not selectable). Its default-card hook asks s_hook with the slot's tag.
class selection_slot_device : public device_t, public device_slot_interface
{
public:
    selection_slot_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    static selection_slot_device &add(machine_config &config, char const *tag, char const *default_option,
                                      bool fixed = false);

    std::string get_default_card_software(get_default_card_software_hook &hook) const override;

    // The default card the slot asks for: given the slot's tag and the hook; null answers "".
    static std::function<std::string(char const *tag, get_default_card_software_hook &hook)> s_hook;
    // How often the hook was asked since the last reset of this counter.
    static int s_hook_calls;

protected:
    void device_start() override {}
};

// An image device of a given type name and brief type name, for the option names.
class selection_image_device : public device_t, public device_image_interface
{
public:
    selection_image_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    static selection_image_device &add(machine_config &config, char const *tag, char const *type_name,
                                       char const *brief_name, char const *interface, bool must_load = false,
                                       bool user_loadable = true);

    char const *image_type_name() const noexcept override { return m_type_name; }
    char const *image_brief_type_name() const noexcept override { return m_brief_name; }
    char const *image_interface() const noexcept override { return m_interface; }
    bool is_readable() const noexcept override { return true; }
    bool is_writeable() const noexcept override { return false; }
    bool is_creatable() const noexcept override { return false; }
    bool is_reset_on_load() const noexcept override { return false; }
    char const *file_extensions() const noexcept override { return "bin"; }

protected:
    void device_start() override {}

private:
    char const *m_type_name = "image";
    char const *m_brief_name = "img";
    char const *m_interface = nullptr;
};

// A cartridge slot that is its own image device ("cartslot"): it asks for "media" when the
// file mounted opened and has the extension "crd", and for nothing otherwise.
class selection_cart_slot_device : public device_t, public device_slot_interface, public device_image_interface
{
public:
    selection_cart_slot_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    std::string get_default_card_software(get_default_card_software_hook &hook) const override;

    char const *image_type_name() const noexcept override { return "cartslot"; }
    char const *image_brief_type_name() const noexcept override { return "cslot"; }
    bool is_readable() const noexcept override { return true; }
    bool is_writeable() const noexcept override { return false; }
    bool is_creatable() const noexcept override { return false; }
    bool is_reset_on_load() const noexcept override { return false; }
    char const *file_extensions() const noexcept override { return "crd,bin"; }

protected:
    void device_start() override {}
};

class selection_card_device : public device_t
{
public:
    selection_card_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

protected:
    selection_card_device(machine_config const &mconfig, device_type type, char const *tag, device_t *owner, u32 clock)
        : device_t(mconfig, type, tag, owner, clock)
    {
    }
    void device_start() override {}
};

// Brings ":sub" (a slot, default "plain") and two image devices, ":cardimg1" and ":cardimg2"
// ("cardmedia1" and "cardmedia2"), below itself.
class selection_media_card_device : public selection_card_device
{
public:
    selection_media_card_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

protected:
    void device_add_mconfig(machine_config &config) override;
};

// The systems: "selsys" with everything and the software list "selsoft" (read along
// "hashpath", filter "selsys"), "selbare" with the same devices but no software list.
class selection_state : public driver_device
{
public:
    selection_state(machine_config const &mconfig, device_type type, char const *tag);

    void config(machine_config &config);
    void bare_config(machine_config &config);
    void cart_config(machine_config &config);

    // Configurations built of either system since the last reset of this counter.
    static int s_builds;
};

} // namespace zelk::test

extern game_driver const driver_selsys;
extern game_driver const driver_selbare;
extern game_driver const driver_selcart;

#endif
