// Post-processing chain and effect files: any bytes, as a chain file and as an effect file in a
// copy of the shipped bgfx folder, read by the chain and effect managers with no GL context
// (the graphics interface records and draws nothing). A file either loads or fails with an
// "Unable to ..." line on the warning or error channel; nothing is opened outside the folder.
#include "fuzzsupport.h"

#include "osd/modules/render/bgfx/chain.h"
#include "osd/modules/render/bgfx/chainmanager.h"
#include "osd/modules/render/bgfx/effect.h"
#include "osd/modules/render/bgfx/effectmanager.h"
#include "osd/modules/render/bgfx/shadermanager.h"
#include "osd/modules/render/bgfx/targetmanager.h"
#include "osd/modules/render/bgfx/texturemanager.h"

#include "osd/modules/osdopts.h"
#include "osd/modules/render/renderer.h"

#include "emu/machine.h"

#include "tests/emu/memrig.h"
#include "tests/support/testmachine.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace
{

struct quiet_notifier : slider_dirty_notifier
{
    void set_sliders_dirty() override {}
};

struct rig
{
    rig()
    {
        char pattern[] = "/tmp/fuzz_bgfx_XXXXXX";
        if (!mkdtemp(pattern))
            zelk::fuzz::contract_broken("no temporary folder");
        folder = pattern;
        std::filesystem::copy(ZELK_BGFX_DATA, folder + "/bgfx", std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(folder + "/art");
        options.set_value("bgfx_path", folder + "/bgfx", OPTION_PRIORITY_CMDLINE);
        options.set_value("artpath", folder + "/art", OPTION_PRIORITY_CMDLINE);
    }

    ~rig() { std::filesystem::remove_all(folder); }
    rig(rig const &) = delete;
    rig &operator=(rig const &) = delete;

    static rig &instance()
    {
        static rig s_rig;
        return s_rig;
    }

    void write(std::string const &name, std::string const &text) const
    {
        std::ofstream(folder + "/bgfx/" + name, std::ios::binary | std::ios::trunc) << text;
    }

    std::string folder;
    zelk::test::test_machine machine{zelk::test::mem_rig_system, std::function<void(emu_options &)>{},
                                     zelk::test::test_machine::sound::WITHOUT};
    osd_options options;
    quiet_notifier notifier;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
    rig &r = rig::instance();
    zelk::fuzz::capture().clear();
    std::string const text(reinterpret_cast<char const *>(data), size);
    r.write("chains/fuzz.json", text);
    r.write("effects/fuzz.json", text);

    texture_manager textures;
    target_manager targets(textures);
    shader_manager shaders;
    effect_manager effects(shaders);
    {
        chain_manager chains(r.machine.machine(), r.options, textures, targets, effects, 0, r.notifier);
        std::unique_ptr<bgfx_chain> const chain(chains.load_chain("fuzz", 0));
        if (!chain && zelk::fuzz::capture().warnings().find("fuzz.json") == std::string::npos)
            zelk::fuzz::contract_broken("a chain failed without naming its file");
    }
    zelk::fuzz::capture().clear();
    bgfx_effect *const effect = effects.get_or_load_effect(r.options, "fuzz");
    if (!effect && zelk::fuzz::error_count() == 0)
        zelk::fuzz::contract_broken("an effect failed without an error");
    return 0;
}
