/*
 * Sets up post-processing for one test in a temporary folder and takes it apart again. The
 * constructor copies the shipped data, starts a machine whose options point at the copy, and makes
 * the managers over it. The chain manager waits for the first call of chains(), so files that its
 * list of chains should hold have to be written with write() before that call.
 */
#include "bgfxrig.h"

#include "osd/modules/render/bgfx/statereader.h"

#include "osd/modules/render/window.h"

#include <filesystem>
#include <stdexcept>

namespace zelk::test
{

bgfx_rig::bgfx_rig(std::function<void(emu_options &)> const &options)
    : m_bgfx(m_folder / "bgfx"), m_art(m_folder / "art")
{
    std::filesystem::copy(ZELK_BGFX_DATA, m_bgfx, std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(m_art);
    // Copies for the lambda to capture by value, so that it does not reach back into the rig's
    // members.
    std::string const bgfx = m_bgfx, art = m_art;
    m_machine = std::make_unique<screen_machine>(screen_system::EMPTY,
                                                 with_options(
                                                     [bgfx, art, options](emu_options &settings)
                                                     {
                                                         settings.set_value("bgfx_path", bgfx, OPTION_PRIORITY_CMDLINE);
                                                         settings.set_value("artpath", art, OPTION_PRIORITY_CMDLINE);
                                                         // Run last, after the two paths are set; an empty
                                                         // function, the default, is skipped because calling
                                                         // it would throw.
                                                         if (options)
                                                             options(settings);
                                                     }));
    m_textures = std::make_unique<texture_manager>();
    m_targets = std::make_unique<target_manager>(*m_textures);
    m_shaders = std::make_unique<shader_manager>();
    m_effects = std::make_unique<effect_manager>(*m_shaders);
    m_output = std::make_unique<output_capture>();
}

bgfx_rig::~bgfx_rig()
{
    m_output.reset();
    // Goes before the texture, target and effect managers it was given by reference, as the effect
    // manager goes before the shaders.
    m_chains.reset();
    m_effects.reset();
    m_shaders.reset();
    m_textures.reset();
    m_targets.reset();
    m_machine.reset();
}

osd_options &bgfx_rig::options()
{
    return static_cast<osd_options &>(m_machine->machine().options());
}

osd_window &bgfx_rig::window()
{
    if (osd_window_list().empty())
        throw std::runtime_error("the rig's machine has no window");
    return *osd_window_list().front();
}

void bgfx_rig::write(std::string const &name, std::string const &text)
{
    std::filesystem::path const path = std::filesystem::path(m_bgfx) / name;
    std::filesystem::create_directories(path.parent_path());
    write_file(path.string(), text);
}

void bgfx_rig::write_png(std::string const &name, int width, int height, char const *colour)
{
    std::filesystem::path const path = std::filesystem::path(m_art) / name;
    std::filesystem::create_directories(path.parent_path());
    // The shell reaches echo only if the conversion succeeded, so a failure shows here and not
    // later as a missing texture.
    auto const made = run_command("convert-im6.q16 -size " + std::to_string(width) + "x" + std::to_string(height) +
                                  " xc:" + colour + " " + shell_quote(path.string()) + " && echo ok");
    EXPECT_EQ(made.out, "ok\n") << path;
}

chain_manager &bgfx_rig::chains()
{
    if (!m_chains)
        m_chains =
            std::make_unique<chain_manager>(machine(), options(), *m_textures, *m_targets, *m_effects, 0, m_notifier);
    return *m_chains;
}

bgfx_json_document parse_json(std::string const &text)
{
    bgfx_json_document document;
    document.Parse<BGFX_JSON_PARSE_FLAGS>(text.c_str());
    // A parse error is reported but does not stop the test: the caller still gets the document.
    EXPECT_FALSE(document.HasParseError()) << text;
    return document;
}

} // namespace zelk::test
