// The post-processing managers without GL: a machine's options pointing "bgfx_path" at a copy
// of the shipped chains, effects and shaders in a temporary folder (and "artpath" at a folder
// of its own), the texture, target, shader, effect and chain managers over them, and the
// output channels captured. The graphics interface records and draws nothing.
#ifndef ZELK_TESTS_OSD_MODULES_RENDER_BGFX_BGFXRIG_H
#define ZELK_TESTS_OSD_MODULES_RENDER_BGFX_BGFXRIG_H

#include "osd/modules/render/bgfx/chainmanager.h"
#include "osd/modules/render/bgfx/effectmanager.h"
#include "osd/modules/render/renderer.h"
#include "osd/modules/render/bgfx/shadermanager.h"
#include "osd/modules/render/bgfx/statereader.h"
#include "osd/modules/render/bgfx/targetmanager.h"
#include "osd/modules/render/bgfx/texturemanager.h"

#include "osd/modules/osdopts.h"

#include "tests/support/outputcapture.h"
#include "tests/support/screensystems.h"
#include "tests/support/testsupport.h"

#include <rapidjson/document.h>

#include <memory>
#include <string>

namespace zelk::test
{

struct counting_notifier : slider_dirty_notifier
{
    void set_sliders_dirty() override { ++count; }
    int count = 0;
};

class bgfx_rig
{
public:
    // Extra options are set before the managers are made.
    explicit bgfx_rig(std::function<void(emu_options &)> const &options = {});
    ~bgfx_rig();

    osd_options &options();
    running_machine &machine() { return m_machine->machine(); }
    // The machine's first window (on SDL's dummy driver, drawn by no renderer).
    osd_window &window();
    std::string const &bgfx_path() const { return m_bgfx; }
    std::string const &art_path() const { return m_art; }
    // A file below the bgfx folder (made with its folders).
    void write(std::string const &name, std::string const &text);
    // A PNG of width x height in the art folder (ImageMagick).
    void write_png(std::string const &name, int width, int height, char const *colour = "red");

    texture_manager &textures() { return *m_textures; }
    target_manager &targets() { return *m_targets; }
    shader_manager &shaders() { return *m_shaders; }
    effect_manager &effects() { return *m_effects; }
    // Made on first use, after the files that the test wrote.
    chain_manager &chains();
    counting_notifier &notifier() { return m_notifier; }
    output_capture &output() { return *m_output; }

private:
    temp_folder m_folder;
    std::string m_bgfx;
    std::string m_art;
    std::unique_ptr<screen_machine> m_machine;
    counting_notifier m_notifier;
    std::unique_ptr<texture_manager> m_textures;
    std::unique_ptr<target_manager> m_targets;
    std::unique_ptr<shader_manager> m_shaders;
    std::unique_ptr<effect_manager> m_effects;
    std::unique_ptr<chain_manager> m_chains;
    // Made after the machine, whose host listens to the channels too.
    std::unique_ptr<output_capture> m_output;
};

// A parsed JSON text (comments allowed, as the managers parse).
bgfx_json_document parse_json(std::string const &text);

} // namespace zelk::test

#endif
