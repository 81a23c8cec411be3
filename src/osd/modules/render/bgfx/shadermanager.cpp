/*
 * Finds, loads and caches compiled shader files for the active bgfx renderer. get_or_load_shader
 * looks in m_shaders first and otherwise goes through load_shader, which checks the name, builds
 * the path and passes the file's bytes to bgfx. The renderer type is queried for every path, so
 * bgfx must be initialized before a path is built.
 */
#include "shadermanager.h"

#include "bgfxutil.h"
#include "osd/modules/render/bgfxgl/bx.h"

#include "emu/emucore.h"
#include "osd/modules/osdopts.h"
#include "lib/osdcore/osdoutput.h"
#include "emu/datapath.h"

#include <memory>
#include <vector>

shader_manager::~shader_manager()
{
    // bgfx handles have to be destroyed before bgfx shuts down, so the manager must go first.
    for (auto &[name, handle] : m_shaders)
        bgfx::destroy(handle);
    m_shaders.clear();
}

char const *shader_manager::renderer_folder(bgfx::RendererType::Enum type)
{
    switch (type)
    {
    case bgfx::RendererType::Noop:
    case bgfx::RendererType::Direct3D9:
        return "dx9";
    case bgfx::RendererType::Direct3D11:
    case bgfx::RendererType::Direct3D12:
        return "dx11";
    case bgfx::RendererType::Gnm:
        return "pssl";
    case bgfx::RendererType::Metal:
        return "metal";
    case bgfx::RendererType::OpenGLES:
        return "essl";
    case bgfx::RendererType::OpenGL:
        return "glsl";
    case bgfx::RendererType::Vulkan:
        return "spirv";
    default:
        return nullptr;
    }
}

std::string shader_manager::make_path_string(osd_options &options, std::string const &)
{
    bgfx::RendererType::Enum const type = bgfx::getRendererType();
    char const *const folder = renderer_folder(type);
    // Reached for the types that renderer_folder maps to null; building a path with no folder
    // would be meaningless.
    if (!folder)
        throw emu_fatalerror("Unknown BGFX renderer type %d", int(type));
    return emu_data_path(options, osd_options::OPTION_BGFX_PATH) + "/shaders/" + folder + "/";
}

bool shader_manager::acceptable(std::string const &name)
{
    if (bgfx_util::is_relative_name(name))
        return true;
    osd_printf_error("BGFX: shader name '%s' leaves the shaders folder\n", name);
    return false;
}

bool shader_manager::is_shader_present(osd_options &options, std::string const &name)
{
    // Checked before the name becomes part of a path.
    if (!acceptable(name))
        return false;
    std::string const path = make_path_string(options, name) + name + ".bin";
    bx::FileReader reader;
    if (!reader.open(path))
        return false;
    std::int64_t const size = reader.seek(0, bx::Whence::End);
    reader.seek(0, bx::Whence::Begin);
    if (size < 0 || size > 0x7fffffff)
        return false;
    // The extra byte keeps the buffer non-empty for a zero-length file.
    std::vector<char> data(std::size_t(size) + 1);
    std::int32_t const read = reader.read(data.data(), std::int32_t(size));
    reader.close();
    // Present means the whole file could be read, not merely opened.
    return read == size;
}

bgfx::Memory const *shader_manager::load_mem(std::string const &path)
{
    std::vector<char> data;
    if (!bgfx_util::read_file(path, data))
    {
        osd_printf_error("Unable to load shader %s\n", path);
        return nullptr;
    }
    // bgfx::copy takes its own copy, so the local vector may be released on return.
    return bgfx::copy(data.data(), std::uint32_t(data.size()));
}

bgfx::ShaderHandle shader_manager::load_shader(osd_options &options, std::string const &name)
{
    if (!acceptable(name))
        return BGFX_INVALID_HANDLE;
    bgfx::Memory const *const memory = load_mem(make_path_string(options, name) + name + ".bin");
    if (!memory)
        return BGFX_INVALID_HANDLE;
    // A direct caller owns this handle; only handles cached by get_or_load_shader are destroyed by
    // the manager.
    return bgfx::createShader(memory);
}

bgfx::ShaderHandle shader_manager::get_or_load_shader(osd_options &options, std::string const &name)
{
    auto const found = m_shaders.find(name);
    if (found != m_shaders.end())
        return found->second;
    bgfx::ShaderHandle const handle = load_shader(options, name);
    if (bgfx::isValid(handle))
        m_shaders.emplace(name, handle);
    return handle;
}
