/*
 * Builds three small systems out of slots, cards and image devices for testing how options and
 * software are selected. Each game_driver at the end names one configuration method of
 * selection_state, which adds the devices to the machine configuration; a media card then adds a
 * slot and images of its own through device_add_mconfig. The hook, its call counter and the build
 * counter are static, so they are shared by all machines and keep their values until a test resets
 * them.
 */
#include "selectionsystem.h"

#include "emu/mconfig.h"
#include "emu/softlist_dev.h"

namespace zelk::test
{

DEFINE_DEVICE_TYPE(SELECTION_SLOT, selection_slot_device, "selection_slot", "Selection Slot")
DEFINE_DEVICE_TYPE(SELECTION_IMAGE, selection_image_device, "selection_image", "Selection Image")
DEFINE_DEVICE_TYPE(SELECTION_CARD, selection_card_device, "selection_card", "Selection Card")
DEFINE_DEVICE_TYPE(SELECTION_CART_SLOT, selection_cart_slot_device, "selection_cart_slot", "Selection Cartridge Slot")
DEFINE_DEVICE_TYPE(SELECTION_MEDIA_CARD, selection_media_card_device, "selection_media_card", "Selection Media Card")
} // namespace zelk::test

using zelk::test::selection_state;
// All three types use the same state class; the systems differ only in the configuration method
// their driver entries name.
DEFINE_DRIVER_TYPE(SELSYS_TYPE, selection_state, "selsys", "Selection Test System");
DEFINE_DRIVER_TYPE(SELBARE_TYPE, selection_state, "selbare", "Selection Test System Without Software");
DEFINE_DRIVER_TYPE(SELCART_TYPE, selection_state, "selcart", "Selection Test System With A Cartridge Slot");

namespace zelk::test
{

// The hook starts out empty, and one hook serves every selection slot; it tells them apart by the
// tag it is given.
std::function<std::string(char const *, get_default_card_software_hook &)> selection_slot_device::s_hook;
int selection_slot_device::s_hook_calls = 0;
int selection_state::s_builds = 0;

selection_slot_device::selection_slot_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, SELECTION_SLOT, tag, owner, clock), device_slot_interface(mconfig, *this)
{
}

// The three options are the same for every slot, and only the default and the fixed flag vary. The
// casts to a reference throw std::bad_cast if the added device is of another class.
selection_slot_device &selection_slot_device::add(machine_config &config, char const *tag, char const *default_option,
                                                  bool fixed)
{
    auto &slot = dynamic_cast<selection_slot_device &>(*config.device_add(tag, SELECTION_SLOT, 0));
    slot.option_add("plain", SELECTION_CARD);
    slot.option_add("media", SELECTION_MEDIA_CARD);
    slot.option_add_internal("builtin", SELECTION_CARD);
    slot.set_default_option(default_option);
    slot.set_fixed(fixed);
    return slot;
}

std::string selection_slot_device::get_default_card_software(get_default_card_software_hook &hook) const
{
    // Counted before the hook is looked at, so calls answered with "" for want of a hook count
    // too. The counter is static, which lets this const method change it.
    ++s_hook_calls;
    return s_hook ? s_hook(tag(), hook) : std::string();
}

selection_image_device::selection_image_device(machine_config const &mconfig, char const *tag, device_t *owner,
                                               u32 clock)
    : device_t(mconfig, SELECTION_IMAGE, tag, owner, clock), device_image_interface(mconfig, *this)
{
}

selection_image_device &selection_image_device::add(machine_config &config, char const *tag, char const *type_name,
                                                    char const *brief_name, char const *interface, bool must_load,
                                                    bool user_loadable)
{
    auto &image = dynamic_cast<selection_image_device &>(*config.device_add(tag, SELECTION_IMAGE, 0));
    // Only the pointers are kept, so the strings must live as long as the device; the calls here
    // pass literals.
    image.m_type_name = type_name;
    image.m_brief_name = brief_name;
    image.m_interface = interface;
    image.set_must_be_loaded(must_load);
    image.set_user_loadable(user_loadable);
    return image;
}

selection_cart_slot_device::selection_cart_slot_device(machine_config const &mconfig, char const *tag, device_t *owner,
                                                       u32 clock)
    : device_t(mconfig, SELECTION_CART_SLOT, tag, owner, clock), device_slot_interface(mconfig, *this),
      device_image_interface(mconfig, *this)
{
    // The options are set in the constructor rather than in an add function, so a bare device_add
    // yields a complete slot.
    option_add("plain", SELECTION_CARD);
    option_add("media", SELECTION_MEDIA_CARD);
    set_default_option("plain");
}

std::string selection_cart_slot_device::get_default_card_software(get_default_card_software_hook &hook) const
{
    // The file test comes first, so the file type is asked for only when there is a file. An
    // opened "game.crd" gives "media"; "game.bin" can be mounted as well but gives "", as does
    // having no file.
    return (hook.image_file() && hook.is_filetype("crd")) ? "media" : "";
}

selection_card_device::selection_card_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : device_t(mconfig, SELECTION_CARD, tag, owner, clock)
{
}

selection_media_card_device::selection_media_card_device(machine_config const &mconfig, char const *tag,
                                                         device_t *owner, u32 clock)
    : selection_card_device(mconfig, SELECTION_MEDIA_CARD, tag, owner, clock)
{
}

// The inner slot starts with "plain", which adds nothing further, so the nesting ends there by
// default. Choosing "media" in "sub" brings another slot and two more images one level down.
void selection_media_card_device::device_add_mconfig(machine_config &config)
{
    selection_slot_device::add(config, "sub", "plain");
    selection_image_device::add(config, "cardimg1", "cardmedia", "cmed", "cardpart");
    selection_image_device::add(config, "cardimg2", "cardmedia", "cmed", "cardpart");
}

selection_state::selection_state(machine_config const &mconfig, device_type type, char const *tag)
    : driver_device(mconfig, type, tag)
{
}

void selection_state::bare_config(machine_config &config)
{
    // Counts each run of this method, including the one that config makes.
    ++s_builds;
    selection_slot_device::add(config, "slot", "plain");
    // Same options and default as "slot"; only the last argument differs and makes the choice
    // fixed.
    selection_slot_device::add(config, "fixed", "plain", true);
    // One of its kind: instance, brief and canonical names all differ (four names).
    selection_image_device::add(config, "cart", "cartridge", "cart", "cartpart");
    // Two of a kind: the instance name is the canonical one, the brief one differs (two names).
    selection_image_device::add(config, "flop1", "floppydisk", "flop", "floppart");
    selection_image_device::add(config, "flop2", "floppydisk", "flop", "floppart");
    // Two of a kind whose brief name is the type name: one name each; the second must be loaded.
    selection_image_device::add(config, "disk1", "disk", "disk", "diskpart");
    selection_image_device::add(config, "disk2", "disk", "disk", "diskpart", true);
    // Never loaded by the user: an option but no entry.
    selection_image_device::add(config, "internal", "internalmedia", "imed", "none", false, false);
}

void selection_state::cart_config(machine_config &config)
{
    // Counted here as well, since this method does not go through bare_config.
    ++s_builds;
    config.device_add("cartslot", SELECTION_CART_SLOT, 0);
}

void selection_state::config(machine_config &config)
{
    // bare_config already counts the build, so counting it here again would make one "selsys"
    // build show up as two.
    bare_config(config);
    // The list is the only difference from "selbare". The filter is the system's own name.
    dynamic_cast<software_list_device &>(*config.device_add("softlist", SOFTWARE_LIST, 0))
        .set_original("selsoft")
        .set_filter("selsys");
}

} // namespace zelk::test

// A const object at namespace scope is normally private to its source file; the extern
// declarations in the header give these three entries external linkage. The name at the end
// repeats the short name given to SELSYS_TYPE, so change both together.
game_driver const driver_selsys = {
    SELSYS_TYPE,
    "0",
    "2024",
    "zelk",
    &emu::detail::driver_machine_creator<zelk::test::selection_state, &zelk::test::selection_state::config>,
    nullptr,
    &emu::detail::driver_init_function<driver_device, &driver_device::empty_init>,
    nullptr,
    nullptr,
    nullptr,
    machine_flags::ROT0,
    "selsys"};

// Takes bare_config directly, so it has the devices of "selsys" without a software list.
game_driver const driver_selbare = {
    SELBARE_TYPE,
    "0",
    "2024",
    "zelk",
    &emu::detail::driver_machine_creator<zelk::test::selection_state, &zelk::test::selection_state::bare_config>,
    nullptr,
    &emu::detail::driver_init_function<driver_device, &driver_device::empty_init>,
    nullptr,
    nullptr,
    nullptr,
    machine_flags::ROT0,
    "selbare"};

// Takes cart_config, so the cartridge slot is the only device added here, with none of those from
// bare_config.
game_driver const driver_selcart = {
    SELCART_TYPE,
    "0",
    "2024",
    "zelk",
    &emu::detail::driver_machine_creator<zelk::test::selection_state, &zelk::test::selection_state::cart_config>,
    nullptr,
    &emu::detail::driver_init_function<driver_device, &driver_device::empty_init>,
    nullptr,
    nullptr,
    nullptr,
    machine_flags::ROT0,
    "selcart"};
