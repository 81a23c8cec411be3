/*
 * Offers two menus over the running machine's inputs. The first scans the enabled fields to decide
 * which entries make sense, then opens the chosen submenu by pushing it on the menu stack. The
 * second shows the keyboard mode and the list of keyboards, and writes changes straight to the
 * natural keyboard. In both, populate() packs a small number into each selectable item's reference
 * pointer and handle() casts it back to pick the action, so the two must agree on those numbers.
 */
#include "inputopts.h"
#include "utils.h"

#include "analogipt.h"
#include "inputdevices.h"
#include "inputmap.h"
#include "inputtoggle.h"

#include "emu/ioport.h"
#include "lib/util/language.h"
#include "emu/machine.h"
#include "emu/natkeyboard.h"
#include "lib/util/strformat.h"

#include <cstdint>

namespace ui
{

using util::lang_translate;

namespace
{

// References for the entries of the first menu. They start at 1 because handle() ignores a null
// reference, so an entry numbered 0 could never be opened.
enum : std::uintptr_t
{
    INPUTMAP_GENERAL = 1,
    INPUTMAP_MACHINE,
    ANALOG,
    KEYBOARD,
    TOGGLES,
    INPUTDEV
};

// References for the keyboard menu: one value for the mode line, and a base to which a keyboard's
// index is added, so index 2 becomes 0x0202. The mode value must stay below the base, since
// handle() takes anything from the base upwards as a keyboard.
constexpr std::uintptr_t KEYBOARD_MODE = 0x0100;
constexpr std::uintptr_t KEYBOARD_FIRST = 0x0200;

char const *opts_text(char const *text)
{
    return lang_translate("menu-inputopts", text);
}

} // namespace

menu_input_options::menu_input_options(zelk_ui_manager &ui, render_container &container) : menu(ui, container)
{
    set_title(opts_text("Input Settings"));
}

void menu_input_options::menu_activated()
{
    // Toggles and DIP switches changed in a submenu may add or remove entries.
    reset(reset_options::keep_ref);
}

void menu_input_options::populate()
{
    // Each flag means that one enabled field of that sort has been found. The scan ends as soon as
    // all three are set, both inside a port and between ports, because further fields cannot
    // change the result.
    bool assignable = false, analog = false, toggle = false;
    for (auto const &[tag, port] : machine().ioport().ports())
    {
        for (ioport_field *field = port->first_field(); field && !(assignable && analog && toggle);
             field = field->next())
        {
            if (!field->enabled())
                continue;
            ioport_type_class const cls = field->type_class();
            if (cls == INPUT_CLASS_KEYBOARD || cls == INPUT_CLASS_CONTROLLER || cls == INPUT_CLASS_MISC)
            {
                assignable = true;
                // Live state is tested for before it is read. A toggling field outside the three
                // classes above does not bring up the toggle entry.
                if (field->has_live() && field->live().toggle)
                    toggle = true;
            }
            // Tested apart from the class, so one field can set both this flag and the assignable
            // one.
            if (field->is_analog())
                analog = true;
        }
        if (assignable && analog && toggle)
            break;
    }

    bool const keyboards = machine().natkeyboard().keyboard_count() != 0;
    if (assignable)
        item_append(std::string(opts_text("Input Assignments (this system)")), 0, item_ref(INPUTMAP_MACHINE));
    if (analog)
        item_append(std::string(opts_text("Analog Input Adjustments")), 0, item_ref(ANALOG));
    if (keyboards)
        item_append(std::string(opts_text("Keyboard Selection")), 0, item_ref(KEYBOARD));
    if (toggle)
        item_append(std::string(opts_text("Toggle Inputs")), 0, item_ref(TOGGLES));
    // Without this test a machine that offers none of the entries above would get a menu starting
    // with a separator.
    if (assignable || analog || keyboards || toggle)
        item_append(menu_item_type::separator);
    item_append(std::string(opts_text("Input Assignments (general)")), 0, item_ref(INPUTMAP_GENERAL));
    item_append(std::string(opts_text("Input Devices")), 0, item_ref(INPUTDEV));
    item_append(menu_item_type::separator);
}

void menu_input_options::handle(event const *ev)
{
    if (!ev || ev->key != IPT_UI_SELECT || !ev->item_ref)
        return;
    switch (reinterpret_cast<std::uintptr_t>(ev->item_ref))
    {
    case INPUTMAP_GENERAL:
        stack_push(std::make_unique<menu_input_groups>(ui(), container()));
        break;
    case INPUTMAP_MACHINE:
        stack_push(std::make_unique<menu_input_specific>(ui(), container()));
        break;
    case ANALOG:
        stack_push(std::make_unique<menu_analog>(ui(), container()));
        break;
    case KEYBOARD:
        stack_push(std::make_unique<menu_keyboard_mode>(ui(), container()));
        break;
    case TOGGLES:
        stack_push(std::make_unique<menu_input_toggles>(ui(), container()));
        break;
    case INPUTDEV:
        stack_push(std::make_unique<menu_input_devices>(ui(), container()));
        break;
    default:
        break;
    }
}

menu_keyboard_mode::menu_keyboard_mode(zelk_ui_manager &ui, render_container &container) : menu(ui, container)
{
    set_title(lang_translate("menu-keyboard", "Keyboard Selection"));
}

void menu_keyboard_mode::menu_activated()
{
    reset(reset_options::keep_position);
}

void menu_keyboard_mode::populate()
{
    natural_keyboard &natkbd = machine().natkeyboard();
    // The mode line depends on whether text can be posted; the keyboard list below is shown either
    // way.
    if (natkbd.can_post())
    {
        bool const natural = natkbd.in_use();
        item_append(std::string(lang_translate("menu-keyboard", "Keyboard Mode")),
                    std::string(natural ? lang_translate("menu-keyboard", "Natural")
                                        : lang_translate("menu-keyboard", "Emulated")),
                    natural ? ITEM_LEFT_ARROW : ITEM_RIGHT_ARROW, item_ref(KEYBOARD_MODE));
        item_append(menu_item_type::separator);
    }
    for (std::size_t n = 0; n < natkbd.keyboard_count(); ++n)
    {
        device_t const &device = *natkbd.keyboard_device(n);
        bool const enabled = natkbd.keyboard_enabled(n);
        // A device without an owner is the root and shows only its tag. The name is still passed,
        // because the format picks the tag as argument 2.
        std::string text = device.owner()
                               ? util::string_format(lang_translate("%1$s [root%2$s]"), device.name(), device.tag())
                               : util::string_format(lang_translate("[root%2$s]"), device.name(), device.tag());
        item_append(std::move(text), std::string(enabled ? lang_translate("Enabled") : lang_translate("Disabled")),
                    enabled ? ITEM_LEFT_ARROW : ITEM_RIGHT_ARROW, item_ref(KEYBOARD_FIRST + n));
    }
    item_append(menu_item_type::separator);
}

void menu_keyboard_mode::handle(event const *ev)
{
    // The item itself is needed too, since its text and arrow are changed in place below.
    if (!ev || !ev->item_ref || !ev->item)
        return;
    std::uintptr_t const ref = reinterpret_cast<std::uintptr_t>(ev->item_ref);
    natural_keyboard &natkbd = machine().natkeyboard();
    // Translates the key into the wanted state: 0 for off, 1 for on, -1 for a key that changes
    // nothing. Select inverts the current state, while left and right name a state outright,
    // matching the arrows set in populate().
    auto wanted = [ev](bool current) -> int
    {
        switch (ev->key)
        {
        case IPT_UI_SELECT:
            return !current;
        case IPT_UI_LEFT:
            return 0;
        case IPT_UI_RIGHT:
            return 1;
        default:
            return -1;
        }
    };
    if (ref == KEYBOARD_MODE)
    {
        int const state = wanted(natkbd.in_use());
        // The negative case must be caught before the conversion, because bool(-1) is true and
        // would read as a request to switch on. Asking for the state already in force also ends
        // here.
        if (state < 0 || bool(state) == natkbd.in_use())
            return;
        natkbd.set_in_use(bool(state));
        // The menu is not rebuilt after a change, so text and arrow must match what populate()
        // would choose for the new state.
        ev->item->set_subtext(state ? lang_translate("menu-keyboard", "Natural")
                                    : lang_translate("menu-keyboard", "Emulated"));
        ev->item->set_flags(state ? ITEM_LEFT_ARROW : ITEM_RIGHT_ARROW);
    }
    else if (ref >= KEYBOARD_FIRST)
    {
        std::size_t const n = ref - KEYBOARD_FIRST;
        // Recovers the index, so 0x0203 gives 3, and checks it against the current count before it
        // is used.
        if (n >= natkbd.keyboard_count())
            return;
        int const state = wanted(natkbd.keyboard_enabled(n));
        if (state < 0 || bool(state) == natkbd.keyboard_enabled(n))
            return;
        natkbd.set_keyboard_enabled(n, bool(state));
        ev->item->set_subtext(state ? lang_translate("Enabled") : lang_translate("Disabled"));
        ev->item->set_flags(state ? ITEM_LEFT_ARROW : ITEM_RIGHT_ARROW);
    }
}

} // namespace ui
