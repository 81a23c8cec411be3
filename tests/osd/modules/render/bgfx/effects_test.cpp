// Effects without GL: the state words the effect files give, uniforms' sizes and setters, the
// effect manager's cache, the shader folders, and the shipped data judged by jq and
// glslangValidator.
#include "bgfxrig.h"

#include "osd/modules/render/bgfx/effect.h"
#include "osd/modules/render/bgfx/effectreader.h"
#include "osd/modules/render/bgfx/shadermanager.h"
#include "osd/modules/render/bgfx/uniform.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <vector>

using namespace zelk::test;

namespace
{

// Wraps the given members in the smallest effect the reader accepts, adding the shaders and an
// empty uniform list, so a row needs to spell out only blending, depth, culling and writes. A
// refused effect is reported with its members and the caller's loop goes on, since this is an
// expectation and not an assertion.
std::uint64_t state_of(std::string const &members)
{
    bgfx_json_document const doc = parse_json("{" + members + R"(, "vertex": "v", "fragment": "f", "uniforms": []})");
    std::uint64_t state = 0;
    std::string vertex, fragment;
    std::vector<bgfx_uniform *> uniforms;
    EXPECT_TRUE(effect_reader::get_base_effect_data(doc, "", state, vertex, fragment, uniforms)) << members;
    // The list holds raw pointers, so it goes back to the reader's own clearing function; the
    // vector alone would free only the pointers and not what they point to.
    effect_reader::clear_uniform_list(uniforms);
    return state;
}

// Each row is compared as one whole state word, so a stray bit fails as surely as a missing one.
// The numbers are written out by hand instead of through the reader's tables, which keeps an error
// in those tables visible.
TEST(BgfxEffectFiles, StateWords)
{
    // Add, one, zero for colour and alpha: the blend part of an effect without "blend".
    std::uint64_t const default_blend = 0x1212000;
    // The factors are built up from the right: source, destination shifted by 4, then the same
    // pair for alpha shifted by 8. The default is one (0x2000) with zero (0x1000 << 4), which is
    // 0x12000, and again shifted by 8, 0x1200000, together 0x1212000. An empty depth object gives
    // 0x80 and an empty cull object 0x2000000000, while an empty write object adds nothing.
    struct
    {
        // Pasted directly after the opening brace, with a comma added behind it, so it must be a
        // non-empty member list without outer braces or a trailing comma.
        char const *members;
        std::uint64_t state;
    } const rows[] = {
        {R"("depth": {}, "cull": {}, "write": {})", default_blend | 0x80 | 0x2000000000},
        {R"("blend": {"equation": "revsub", "srcColor": "srcalpha", "dstColor": "1-srcalpha", "srcAlpha": "one",
            "dstAlpha": "invdstalpha"}, "depth": {"function": "lequal", "writeenable": true},
            "cull": {"mode": "clockwise"}, "write": {"rgb": true, "alpha": true})",
         0x20000000 | (0x20000000ull << 3) | 0x5000 | (0x6000 << 4) | ((0x2000ull | (0x8000ull << 4)) << 8) | 0x20 |
             0x4000000000 | 0x1000000000 | 0xf},
        // Names in another letter case are no names: factor 0, no message.
        {R"("blend": {"srcAlpha": "srcAlpha"}, "depth": {"function": "Less"}, "cull": {"mode": "none"},
            "write": {"rgb": 1, "alpha": true})",
         0x2000 | (0x1000 << 4) | ((0x1000ull << 4) << 8) | 0x8},
        // A depth-write flag that is no boolean loses the whole depth part.
        {R"("depth": {"function": "less", "writeenable": 1}, "cull": {"mode": "ccw"}, "write": {"rgb": true})",
         default_blend | 0x2000000000 | 0x7},
    };
    // One capture spans all the rows, so the check after the loop also proves that the first three
    // rows print nothing.
    output_capture output;
    for (auto const &row : rows)
        EXPECT_EQ(state_of(row.members), row.state) << row.members;
    EXPECT_EQ(output.errors(), "Error: depth: Value 'writeenable' must be a boolean\n\n");
}

// The two shader names differ, so the result shows which member was taken: "fragment" wins when
// both are there, and "pixel" serves when it stands alone.
TEST(BgfxEffectFiles, FragmentOverPixel)
{
    struct
    {
        char const *members;
        char const *fragment;
    } const rows[] = {
        {R"("fragment": "fa", "pixel": "pa")", "fa"},
        {R"("pixel": "pa")", "pa"},
    };
    for (auto const &row : rows)
    {
        bgfx_json_document const doc = parse_json(std::string(R"({"depth": {}, "cull": {}, "write": {},
            "vertex": "v", "uniforms": [], )") + row.members +
                                                  "}");
        std::uint64_t state;
        std::string vertex, fragment;
        std::vector<bgfx_uniform *> uniforms;
        ASSERT_TRUE(effect_reader::get_base_effect_data(doc, "", state, vertex, fragment, uniforms));
        EXPECT_EQ(vertex, "v");
        EXPECT_EQ(fragment, row.fragment);
    }
}

// A uniform's type fixes how many bytes it holds, and each setter must stop at that size whatever
// the caller offers. Types without data, and numbers that are no type at all, have size 0.
TEST(BgfxUniforms, SizesAndSettersNeverPassTheData)
{
    EXPECT_EQ(bgfx_uniform::get_size_for_type(bgfx::UniformType::Sampler), 4u);
    EXPECT_EQ(bgfx_uniform::get_size_for_type(bgfx::UniformType::End), 0u);
    EXPECT_EQ(bgfx_uniform::get_size_for_type(bgfx::UniformType::Vec4), 16u);
    EXPECT_EQ(bgfx_uniform::get_size_for_type(bgfx::UniformType::Mat3), 36u);
    EXPECT_EQ(bgfx_uniform::get_size_for_type(bgfx::UniformType::Mat4), 64u);
    EXPECT_EQ(bgfx_uniform::get_size_for_type(bgfx::UniformType::Enum(9)), 0u);

    std::array<float, 16> values;
    // The values 1 to 16 are distinct and not zero, so a copied float shows where it came from and
    // an untouched one stays recognisable as 0.
    for (int i = 0; i < 16; ++i)
        values[i] = float(i + 1);
    bgfx_uniform sampler("s", bgfx::UniformType::Sampler);
    sampler.set_int(1);
    // The bytes show that an integer was stored: on a little-endian machine the integer 1 is 1, 0,
    // 0, 0, whereas the float 1 would be 0, 0, 128, 63.
    EXPECT_EQ(std::vector<std::uint8_t>(sampler.data(), sampler.data() + 4), (std::vector<std::uint8_t>{1, 0, 0, 0}));
    bgfx_uniform mat3("m", bgfx::UniformType::Mat3);
    // Without a size the setter takes four floats, 16 of the 36 bytes, so the last five floats
    // keep their initial zeros.
    mat3.set(values.data());
    std::array<float, 9> mat3_out;
    std::memcpy(mat3_out.data(), mat3.data(), 36);
    EXPECT_EQ(mat3_out, (std::array<float, 9>{1, 2, 3, 4, 0, 0, 0, 0, 0}));
    bgfx_uniform vec4("v", bgfx::UniformType::Vec4);
    // The opposite case: 64 bytes are offered to a uniform of 16, and only the first four floats
    // may arrive.
    vec4.set_mat4(values.data());
    std::array<float, 4> vec4_out;
    std::memcpy(vec4_out.data(), vec4.data(), 16);
    EXPECT_EQ(vec4_out, (std::array<float, 4>{1, 2, 3, 4}));
    bgfx_uniform end("e", bgfx::UniformType::End);
    // A uniform of size 0 has no room for even one byte of the 64 offered.
    end.set(values.data(), 64);
    EXPECT_EQ(end.size(), 0u);
}

// Values from an effect file are cut to the type's size or filled up with zeros: two values for a
// vec4 become 1, 2.5, 0, 0, and six lose the last two. A sampler's value is kept as the float 3,
// unlike the integer that set_int stores.
TEST(BgfxUniforms, EffectFileValuesFillThenZero)
{
    struct
    {
        char const *uniform;
        bgfx::UniformType::Enum type;
        std::vector<float> data;
    } const rows[] = {
        {R"({"name": "a", "type": "vec4", "values": [1, 2.5]})", bgfx::UniformType::Vec4, {1, 2.5f, 0, 0}},
        {R"({"name": "a", "type": "vec4", "values": [1, 2, 3, 4, 5, 6]})", bgfx::UniformType::Vec4, {1, 2, 3, 4}},
        {R"({"name": "a", "type": "sampler2D", "values": [3]})", bgfx::UniformType::Sampler, {3}},
    };
    for (auto const &row : rows)
    {
        // The reader hands over a raw pointer that the caller must delete.
        std::unique_ptr<bgfx_uniform> uniform(uniform_reader::read_from_value(parse_json(row.uniform), ""));
        ASSERT_NE(uniform, nullptr) << row.uniform;
        EXPECT_EQ(uniform->type(), row.type);
        // This has to stop the test, because the copy below takes its length from the uniform and
        // its room from the row.
        ASSERT_EQ(uniform->size(), row.data.size() * 4);
        std::vector<float> data(row.data.size());
        std::memcpy(data.data(), uniform->data(), uniform->size());
        EXPECT_EQ(data, row.data) << row.uniform;
    }
}

// A loaded effect is kept under its name, and a failed load leaves nothing behind, so a file
// repaired while the program runs is picked up at the next request.
TEST(BgfxEffectManager, CachesWhatLoadsAndRetriesWhatDoesNot)
{
    bgfx_rig rig;
    bgfx_effect *const first = rig.effects().get_or_load_effect(rig.options(), "gui_blend");
    ASSERT_NE(first, nullptr);
    // The file gone: the cached effect is still handed out.
    std::filesystem::remove(rig.bgfx_path() + "/effects/gui_blend.json");
    EXPECT_EQ(rig.effects().get_or_load_effect(rig.options(), "gui_blend"), first);

    rig.write("effects/later.json", "{");
    // Asked for twice on purpose: a failure remembered from the first call would show up once the
    // file is repaired below.
    EXPECT_EQ(rig.effects().get_or_load_effect(rig.options(), "later"), nullptr);
    EXPECT_EQ(rig.effects().get_or_load_effect(rig.options(), "later"), nullptr);
    rig.write("effects/later.json", R"({"depth": {}, "cull": {}, "write": {}, "vertex": "vs_quad",
        "fragment": "fs_texture", "uniforms": [{"name": "s_tex", "type": "int", "values": [1]},
        {"name": "s_tex", "type": "vec4", "values": []}]})");
    // Drops what the two failed loads printed, so the text below belongs to the successful load
    // alone.
    rig.output().clear();
    bgfx_effect *const later = rig.effects().get_or_load_effect(rig.options(), "later");
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(rig.output().verbose(), "Uniform s_tex appears to be duplicated in one or more effects, please "
                                      "double-check the effect JSON files.\n");
    // Of two uniforms with one name the first stays: the "int" one, which reads as a sampler, and
    // not the vec4 after it.
    EXPECT_EQ(later->uniforms().size(), 1u);
    EXPECT_EQ(later->uniform("s_tex")->type(), bgfx::UniformType::Sampler);
    // Uniform names are case-sensitive, and an unknown one gives null.
    EXPECT_EQ(later->uniform("S_tex"), nullptr);
}

TEST(BgfxShaderManager, FoldersByRendererType)
{
    struct
    {
        bgfx::RendererType::Enum type;
        char const *folder;
    } const rows[] = {
        {bgfx::RendererType::Noop, "dx9"},        {bgfx::RendererType::Direct3D9, "dx9"},
        {bgfx::RendererType::Direct3D11, "dx11"}, {bgfx::RendererType::Direct3D12, "dx11"},
        {bgfx::RendererType::Gnm, "pssl"},        {bgfx::RendererType::Metal, "metal"},
        {bgfx::RendererType::OpenGLES, "essl"},   {bgfx::RendererType::OpenGL, "glsl"},
        {bgfx::RendererType::Vulkan, "spirv"},
    };
    for (auto const &row : rows)
        EXPECT_STREQ(shader_manager::renderer_folder(row.type), row.folder);
    // A renderer without a shader folder gives a null pointer and not an empty string, so callers
    // must test it before building a path.
    for (auto const type : {bgfx::RendererType::Agc, bgfx::RendererType::Nvn, bgfx::RendererType::WebGPU})
        EXPECT_EQ(shader_manager::renderer_folder(type), nullptr);
    // This build always answers OpenGL, before any library start too.
    EXPECT_EQ(bgfx::getRendererType(), bgfx::RendererType::OpenGL);
    bgfx_rig rig;
    // The second argument has no part in the path, which ends in a slash so that a file name can
    // be appended directly.
    EXPECT_EQ(shader_manager::make_path_string(rig.options(), "ignored"), rig.bgfx_path() + "/shaders/glsl/");
    EXPECT_TRUE(shader_manager::is_shader_present(rig.options(), "vs_quad"));
    EXPECT_FALSE(shader_manager::is_shader_present(rig.options(), "vs_none"));
    // A load keeps one trailing zero byte after the file.
    bgfx::Memory const *const memory = shader_manager::load_mem(rig.bgfx_path() + "/shaders/glsl/vs_quad.bin");
    ASSERT_NE(memory, nullptr);
    std::string const file = read_file(rig.bgfx_path() + "/shaders/glsl/vs_quad.bin");
    // The size counts the added zero: a file of 100 bytes gives 101, with the zero at index 100.
    EXPECT_EQ(memory->size, file.size() + 1);
    EXPECT_EQ(memory->data[file.size()], 0);
    bgfx::frame();
}

// The outside judges of what ships: every chain and effect is JSON to jq, every shader GLSL to
// glslangValidator for the stage its name gives, and every effect validates.
TEST(BgfxShippedData, JudgedByJqAndGlslang)
{
    ZELK_REQUIRE_TOOL("jq");
    ZELK_REQUIRE_TOOL("glslangValidator");
    int files = 0;
    for (auto const &entry : std::filesystem::recursive_directory_iterator(ZELK_BGFX_DATA))
    {
        if (!entry.is_regular_file())
            continue;
        std::string const path = entry.path().string(), name = entry.path().filename().string();
        ++files;
        // The tool's output is thrown away and "ok" is echoed only on success. With -e, jq also
        // fails on a document that is just null or false.
        if (entry.path().extension() == ".json")
            EXPECT_EQ(run_command("jq -e . " + shell_quote(path) + " > /dev/null && echo ok").out, "ok\n") << path;
        else if (entry.path().extension() == ".bin")
        {
            // The stage is derived from the prefix, so a shader with any other prefix must stop
            // here and not be judged as a fragment shader.
            ASSERT_TRUE(name.rfind("vs_", 0) == 0 || name.rfind("fs_", 0) == 0) << path;
            std::string const stage = name.rfind("vs_", 0) == 0 ? "vert" : "frag";
            EXPECT_EQ(
                run_command("glslangValidator -S " + stage + " " + shell_quote(path) + " > /dev/null && echo ok").out,
                "ok\n")
                << path;
        }
        else
            ADD_FAILURE() << "unexpected file " << path;
    }
    // Keeps the loop from passing on an empty or nearly empty data folder.
    EXPECT_GT(files, 20);
    bgfx_rig rig;
    for (char const *name : {"gui_opaque", "gui_blend", "gui_multiply", "gui_add", "screen_opaque", "screen_blend",
                             "screen_multiply", "screen_add", "support/texconv_palette16", "support/texconv_rgb32",
                             "support/texconv_yuy16", "support/bcg_adjust", "bilinear", "nearest", "scanlines"})
        EXPECT_TRUE(effect_manager::validate_effect(rig.options(), name)) << name;
    EXPECT_EQ(rig.output().errors(), "");
}

} // namespace
