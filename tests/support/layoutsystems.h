// A started machine for layout tests: the two 320 x 240 screens of the screen rig ("screen" and
// "screen2"), a device "dev" with its own ports (plain fields in "in", a conditional switch in
// "dsw"), a lamp device "lamp" that drives the output "lamp0" once started, and a device
// "board" with screens of its own. Screens by index: 0 "screen", 1 "screen2", 2 "board:lcd"
// (256 x 224), 3 "board:lcd2" (320 x 240).
#ifndef ZELK_TESTS_SUPPORT_LAYOUTSYSTEMS_H
#define ZELK_TESTS_SUPPORT_LAYOUTSYSTEMS_H

#include "emu/render/layout.h"

#include "screensystems.h"
#include "lib/util/xmlfile.h"

#include <memory>
#include <string>
#include <vector>

namespace zelk::test
{

// Publishes one output, "lamp0", bound when the device starts.
class layout_lamp_device : public device_t
{
public:
    layout_lamp_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);
    void set(s32 value) { m_lamp = value; }

protected:
    void device_start() override { m_lamp.resolve(*this, "lamp0"); }

private:
    output_manager::item_proxy m_lamp;
};

class layout_machine
{
public:
    layout_machine();

    running_machine &machine() noexcept { return m_rig.machine(); }
    device_t &root() noexcept;
    device_t &board();
    layout_lamp_device &lamp();
    screen_device &screen(char const *tag = "screen") { return m_rig.screen(tag); }
    screen_machine &rig() noexcept { return m_rig; }

    // A parsed document kept for as long as the machine; throws for text that is not XML.
    util::xml::data_node const &document(std::string const &text);
    // A layout file of the document's text for the root device (or another).
    std::unique_ptr<layout_file> file(std::string const &text, device_t *device = nullptr);
    // The text of the emu_fatalerror building that document throws; "(no error)" when it builds.
    std::string file_error(std::string const &text);

private:
    screen_machine m_rig;
    std::vector<util::xml::file::ptr> m_docs;
};

// A layout document: the version 2 root around the given content.
inline std::string layout_text(std::string const &content)
{
    return "<?xml version=\"1.0\"?><zelklayout version=\"2\">" + content + "</zelklayout>";
}

} // namespace zelk::test

#endif
