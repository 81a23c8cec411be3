/*
 * Turns an effect file into a bgfx_effect. prepare_effect_document finds and parses the file;
 * effect_reader then checks the members, ORs the bits of the blend, depth, cull and write readers
 * into one state, reads the uniforms and loads the shaders last. A plain OR is enough because each
 * reader fills its own bit positions. Uniforms travel as raw owning pointers until a bgfx_effect
 * takes them, so a path that stops earlier must free them with clear_uniform_list.
 */
#include "effectreader.h"

#include "bgfxutil.h"
#include "effect.h"
#include "shadermanager.h"
#include "uniform.h"

#include "osd/modules/render/bgfxgl/bx.h"

#include "osd/modules/osdopts.h"
#include "lib/osdcore/osdoutput.h"
#include "emu/datapath.h"

#include <rapidjson/error/en.h>

#include <memory>
#include <vector>

namespace
{

// "%s" keeps a '%' in a name or prefix from being read as a format.
bool has_string(rapidjson::Value const &value, char const *name)
{
    // A missing member and one of another type both give false; callers that want separate
    // messages test has() first.
    rapidjson::Value const *const found = state_reader::member(value, name);
    return found && found->IsString();
}

bool has_object(rapidjson::Value const &value, char const *name)
{
    rapidjson::Value const *const found = state_reader::member(value, name);
    return found && found->IsObject();
}

} // namespace

bool prepare_effect_document(std::string const &name, osd_options &options, bgfx_json_document &document)
{
    std::string full_name = name;
    // The length test keeps size() - 5 from wrapping on names shorter than five characters. "crt"
    // becomes "crt.json", while "crt.json" stays as it is.
    if (!(full_name.size() > 4 && full_name.compare(full_name.size() - 5, 5, ".json") == 0))
        full_name += ".json";
    std::string const path = emu_data_path(options, osd_options::OPTION_BGFX_PATH) + "/effects/" + full_name;
    if (!bgfx_util::is_relative_name(name))
    {
        osd_printf_error("BGFX: effect name '%s' leaves the effects folder\n", name);
        return false;
    }
    std::vector<char> data;
    if (!bgfx_util::read_file(path, data))
    {
        osd_printf_error("Unable to open effect file %s\n", path);
        return false;
    }
    // Parse copies strings into the document, so the document remains usable after data is freed
    // on return.
    document.Parse<BGFX_JSON_PARSE_FLAGS>(data.data());
    if (document.HasParseError())
    {
        osd_printf_error("Unable to parse effect %s. Errors returned:\n", path);
        osd_printf_error("%s\n", rapidjson::GetParseError_En(document.GetParseError()));
        return false;
    }
    return true;
}

// get_base_effect_data dereferences member() results without a null test and relies on these
// checks for that, so a new required member needs its check here too. 'blend' is not checked
// because it may be absent.
bool effect_reader::validate_parameters(rapidjson::Value const &value, std::string const &prefix)
{
    if (!check(has_object(value, "depth"), prefix,
               "Must have object value 'depth' (what are our Z-buffer settings?)\n"))
        return false;
    if (!check(has_object(value, "cull"), prefix,
               "Must have object value 'cull' (do we cull triangles based on winding?)\n"))
        return false;
    if (!check(has_object(value, "write"), prefix,
               "Must have object value 'write' (what are our color buffer write settings?)\n"))
        return false;
    if (!check(has(value, "vertex"), prefix, "Must have string value 'vertex' (what is our vertex shader?)\n"))
        return false;
    if (!check(has_string(value, "vertex"), prefix, "Value 'vertex' must be a string\n"))
        return false;
    bool const fragment = has(value, "fragment"), pixel = has(value, "pixel");
    // Either key will do. With both present both must be strings, though get_base_effect_data then
    // uses 'fragment'.
    if (!check(fragment || pixel, prefix,
               "Must have string value named 'fragment' or 'pixel' (what is our "
               "fragment/pixel shader?)\n"))
        return false;
    if (fragment && !check(has_string(value, "fragment"), prefix, "Value 'fragment' must be a string\n"))
        return false;
    if (pixel && !check(has_string(value, "pixel"), prefix, "Value 'pixel' must be a string\n"))
        return false;
    if (!check(has(value, "uniforms"), prefix,
               "Must have array value 'uniforms' (what are our shader's parameters?)\n"))
        return false;
    return check(member(value, "uniforms")->IsArray(), prefix, "Value 'uniforms' must be an array\n");
}

// On failure uniforms is left as it was and the names are not set, but state may already be
// written. On success the caller owns the uniforms added to the vector.
bool effect_reader::get_base_effect_data(rapidjson::Value const &value, std::string const &prefix, std::uint64_t &state,
                                         std::string &vertex_name, std::string &fragment_name,
                                         std::vector<bgfx_uniform *> &uniforms)
{
    if (!validate_parameters(value, prefix))
        return false;
    static rapidjson::Value const absent;
    // A missing 'blend' is passed on as a null value, so blend_reader is called either way.
    rapidjson::Value const *const blend = member(value, "blend");
    std::uint64_t const blend_state = blend_reader::read_from_value(blend ? *blend : absent);
    std::uint64_t const depth_state = depth_reader::read_from_value(*member(value, "depth"), prefix + "depth: ");
    std::uint64_t const cull_state = cull_reader::read_from_value(*member(value, "cull"));
    std::uint64_t const write_state = write_reader::read_from_value(*member(value, "write"));
    state = depth_state | blend_state | cull_state | write_state;

    rapidjson::Value const &list = *member(value, "uniforms");
    // Collected apart from the caller's vector, so that a bad uniform at index 2 frees the two
    // read before it and nothing the caller already held.
    std::vector<bgfx_uniform *> read;
    for (rapidjson::SizeType i = 0; i < list.Size(); ++i)
    {
        bgfx_uniform *const uniform = uniform_reader::read_from_value(list[i], indexed(prefix, "uniforms", i, ": "));
        if (!uniform)
        {
            clear_uniform_list(read);
            return false;
        }
        read.push_back(uniform);
    }
    uniforms.insert(uniforms.end(), read.begin(), read.end());
    vertex_name = get_string(value, "vertex", "");
    if (has(value, "fragment"))
        fragment_name = get_string(value, "fragment", "");
    else if (has(value, "pixel"))
        fragment_name = get_string(value, "pixel", "");
    else
        fragment_name = "";
    return true;
}

// Loads the vertex shader first and stops if that fails, leaving fragment_shader as the caller set
// it. When only the fragment shader fails, the caller still holds a valid vertex handle to
// destroy.
bool effect_reader::get_shader_data(rapidjson::Value const &, osd_options &options, shader_manager &,
                                    std::string const &vertex_name, bgfx::ShaderHandle &vertex_shader,
                                    std::string const &fragment_name, bgfx::ShaderHandle &fragment_shader)
{
    vertex_shader = shader_manager::load_shader(options, vertex_name);
    if (!bgfx::isValid(vertex_shader))
        return false;
    fragment_shader = shader_manager::load_shader(options, fragment_name);
    return bgfx::isValid(fragment_shader);
}

void effect_reader::clear_uniform_list(std::vector<bgfx_uniform *> &uniforms)
{
    for (bgfx_uniform *uniform : uniforms)
        delete uniform;
    uniforms.clear();
}

bgfx_effect *effect_reader::read_from_value(rapidjson::Value const &value, std::string const &prefix,
                                            osd_options &options, shader_manager &shaders)
{
    std::uint64_t state = 0;
    std::string vertex_name, fragment_name;
    std::vector<bgfx_uniform *> uniforms;
    if (!get_base_effect_data(value, prefix, state, vertex_name, fragment_name, uniforms))
        return nullptr;
    // Invalid from the start because get_shader_data may return without touching the fragment
    // handle, and the isValid tests below decide what to destroy.
    bgfx::ShaderHandle vertex_shader = BGFX_INVALID_HANDLE, fragment_shader = BGFX_INVALID_HANDLE;
    bool const loaded =
        get_shader_data(value, options, shaders, vertex_name, vertex_shader, fragment_name, fragment_shader);
    std::unique_ptr<bgfx_effect> effect;
    // A built effect has taken the uniforms, so the list is freed only when none was made; freeing
    // it in both cases would delete them twice.
    if (loaded)
        effect = std::make_unique<bgfx_effect>(state, vertex_shader, fragment_shader, uniforms);
    else
        clear_uniform_list(uniforms);
    // Uncached: the program keeps what it needs of them.
    if (bgfx::isValid(vertex_shader))
        bgfx::destroy(vertex_shader);
    if (bgfx::isValid(fragment_shader))
        bgfx::destroy(fragment_shader);
    // A program can be invalid even when both shaders loaded; the effect is then destroyed by its
    // unique_ptr, along with the uniforms it owns.
    if (!effect || !effect->is_valid())
        return nullptr;
    return effect.release();
}

bool effect_reader::validate_value(rapidjson::Value const &value, std::string const &prefix, osd_options &options)
{
    if (!validate_parameters(value, prefix))
        return false;
    std::uint64_t state = 0;
    std::string vertex_name, fragment_name;
    std::vector<bgfx_uniform *> uniforms;
    if (!get_base_effect_data(value, prefix, state, vertex_name, fragment_name, uniforms))
        return false;
    bool const present = shader_manager::is_shader_present(options, vertex_name) &&
                         shader_manager::is_shader_present(options, fragment_name);
    // The uniforms were read only to show that they can be, so they are freed whether or not the
    // shaders were found.
    clear_uniform_list(uniforms);
    return present;
}

// Equations use the three bits from 28 up. The next three must stay clear for the alpha copy that
// read_from_value makes.
state_reader::string_to_enum const blend_reader::EQUATION_NAMES[blend_reader::EQUATION_COUNT] = {
    {"add", 0x0},           {"sub", 0x10000000},         {"subtract", 0x10000000},
    {"revsub", 0x20000000}, {"revsubtract", 0x20000000}, {"min", 0x30000000},
    {"max", 0x40000000}};

// Factors are four-bit codes at bits 12 to 15, the place of the color source; the reader shifts
// them to reach the other three places.
state_reader::string_to_enum const blend_reader::FUNCTION_NAMES[blend_reader::FUNCTION_COUNT] = {
    {"0", 0x1000},           {"zero", 0x1000},        {"1", 0x2000},           {"one", 0x2000},
    {"srccolor", 0x3000},    {"1-srccolor", 0x4000},  {"invsrccolor", 0x4000}, {"dstcolor", 0x9000},
    {"1-dstcolor", 0xA000},  {"invdstcolor", 0xA000}, {"srcalpha", 0x5000},    {"1-srcalpha", 0x6000},
    {"invsrcalpha", 0x6000}, {"dstalpha", 0x7000},    {"1-dstalpha", 0x8000},  {"invdstalpha", 0x8000}};

std::uint64_t blend_reader::read_from_value(rapidjson::Value const &value)
{
    std::uint64_t const equation = get_enum_from_value(value, "equation", 0, EQUATION_NAMES, EQUATION_COUNT);
    std::uint64_t const src_color = get_enum_from_value(value, "srcColor", 0x2000, FUNCTION_NAMES, FUNCTION_COUNT);
    std::uint64_t const dst_color = get_enum_from_value(value, "dstColor", 0x1000, FUNCTION_NAMES, FUNCTION_COUNT);
    std::uint64_t const src_alpha = get_enum_from_value(value, "srcAlpha", 0x2000, FUNCTION_NAMES, FUNCTION_COUNT);
    std::uint64_t const dst_alpha = get_enum_from_value(value, "dstAlpha", 0x1000, FUNCTION_NAMES, FUNCTION_COUNT);
    // One equation serves color and alpha, three bits apart. The color source stays at bits 12 to
    // 15, the color destination moves to 16, the alpha source to 20 and the alpha destination to
    // 24. With "add", and "one" and "zero" for both pairs, color gives 0x2000 | 0x10000 = 0x12000,
    // alpha the same shifted to 0x1200000, together 0x1212000.
    return equation | (equation << 3) | src_color | (dst_color << 4) | ((src_alpha | (dst_alpha << 4)) << 8);
}

state_reader::string_to_enum const depth_reader::FUNCTION_NAMES[depth_reader::FUNCTION_COUNT] = {
    {"never", 0x70},   {"less", 0x10},     {"equal", 0x30},  {"lequal", 0x20},
    {"greater", 0x50}, {"notequal", 0x60}, {"gequal", 0x40}, {"always", 0x80}};

std::uint64_t depth_reader::read_from_value(rapidjson::Value const &value, std::string const &prefix)
{
    std::uint64_t write_enable = 0;
    if (rapidjson::Value const *const enable = member(value, "writeenable"))
    {
        if (!check(enable->IsBool(), prefix, "Value 'writeenable' must be a boolean\n"))
            return 0;
        if (enable->IsTrue())
            write_enable = BGFX_STATE_WRITE_Z;
    }
    // The fallback 0x80 is "always", so leaving out 'function' lets every fragment pass the depth
    // test.
    return write_enable | get_enum_from_value(value, "function", 0x80, FUNCTION_NAMES, FUNCTION_COUNT);
}

state_reader::string_to_enum const cull_reader::MODE_NAMES[cull_reader::MODE_COUNT] = {
    {"none", 0x0},
    {"cw", 0x1000000000},
    {"clockwise", 0x1000000000},
    {"ccw", 0x2000000000},
    {"counterclockwise", 0x2000000000}};

std::uint64_t cull_reader::read_from_value(rapidjson::Value const &value)
{
    // The fallback is the "ccw" value, so an effect that wants both windings drawn has to say
    // "none".
    return get_enum_from_value(value, "mode", 0x2000000000, MODE_NAMES, MODE_COUNT);
}

std::uint64_t write_reader::read_from_value(rapidjson::Value const &value)
{
    // The three color channels switch together as 0x7, alpha by itself as 0x8. Both fall back to
    // off, so an empty 'write' object writes no color at all.
    std::uint64_t const rgb = get_bool(value, "rgb", false) ? 0x7 : 0;
    std::uint64_t const alpha = get_bool(value, "alpha", false) ? 0x8 : 0;
    return rgb | alpha;
}

// "int" stands for a sampler here, as bgfx has no plain integer uniform type.
state_reader::string_to_enum const uniform_reader::TYPE_NAMES[uniform_reader::TYPE_COUNT] = {
    {"int", bgfx::UniformType::Sampler},
    {"vec4", bgfx::UniformType::Vec4},
    {"mat3", bgfx::UniformType::Mat3},
    {"mat4", bgfx::UniformType::Mat4}};

bool uniform_reader::validate_parameters(rapidjson::Value const &value, std::string const &prefix)
{
    if (!check(has(value, "name"), prefix,
               "Must have string value 'name' (what is this uniform called in the shader code?)\n"))
        return false;
    if (!check(has_string(value, "name"), prefix, "Value 'name' must be a string\n"))
        return false;
    if (!check(has_string(value, "type"), prefix, "Must have string value 'type' [int, vec4, mat3, mat4]\n"))
        return false;
    if (!check(has(value, "values"), prefix,
               "Must have array value 'values' (what are the uniform's default values?)\n"))
        return false;
    rapidjson::Value const &values = *member(value, "values");
    if (!check(values.IsArray(), prefix, "Value 'values' must be an array\n"))
        return false;
    bool numbers = true;
    // GetDouble in read_from_value needs each element to be a number. An empty array passes and
    // leaves the uniform's defaults all zero.
    for (rapidjson::Value const &element : values.GetArray())
        numbers = numbers && element.IsNumber();
    return check(numbers, prefix, "Value 'values' must hold only numbers\n");
}

bgfx_uniform *uniform_reader::read_from_value(rapidjson::Value const &value, std::string const &prefix)
{
    if (!validate_parameters(value, prefix))
        return nullptr;
    auto const type = bgfx::UniformType::Enum(get_enum_from_value(value, "type", 2, TYPE_NAMES, TYPE_COUNT));
    std::size_t const size = bgfx_uniform::get_size_for_type(type);
    // Missing values become 0 and surplus ones are ignored. A size of 16 bytes makes 4 floats: [1,
    // 2] gives 1, 2, 0, 0, and a fifth value would not be read.
    std::vector<float> data(size / 4, 0.0f);
    rapidjson::Value const &values = *member(value, "values");
    for (rapidjson::SizeType k = 0; k < data.size() && k < values.Size(); ++k)
        data[k] = to_float(values[k].GetDouble());
    auto *const uniform = new bgfx_uniform(get_string(value, "name", ""), type);
    uniform->set(data.data(), size);
    return uniform;
}
