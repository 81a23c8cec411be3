// Effect files: where they are found, how they parse, and the readers of their parts. Each
// reader checks its element in a fixed order and prints the first failure only, with the
// prefix that says which effect (and which part of it) is wrong.
#ifndef ZELK_OSD_MODULES_RENDER_BGFX_EFFECTREADER_H
#define ZELK_OSD_MODULES_RENDER_BGFX_EFFECTREADER_H

#include "statereader.h"

#include "osd/modules/render/bgfxgl/bgfx.h"

#include <cstdint>
#include <string>
#include <vector>

class bgfx_effect;
class bgfx_uniform;
class osd_options;
class shader_manager;

// Finds ("bgfx_path"/effects/<name>[.json]), reads and parses an effect file; false after
// printing why. Names that leave the effects folder are refused.
bool prepare_effect_document(std::string const &name, osd_options &options, bgfx_json_document &document);

class effect_reader : public state_reader
{
public:
    static bgfx_effect *read_from_value(rapidjson::Value const &value, std::string const &prefix, osd_options &options,
                                        shader_manager &shaders);
    static bool validate_value(rapidjson::Value const &value, std::string const &prefix, osd_options &options);

    static bool get_base_effect_data(rapidjson::Value const &value, std::string const &prefix, std::uint64_t &state,
                                     std::string &vertex_name, std::string &fragment_name,
                                     std::vector<bgfx_uniform *> &uniforms);
    static bool get_shader_data(rapidjson::Value const &value, osd_options &options, shader_manager &shaders,
                                std::string const &vertex_name, bgfx::ShaderHandle &vertex_shader,
                                std::string const &fragment_name, bgfx::ShaderHandle &fragment_shader);
    static void clear_uniform_list(std::vector<bgfx_uniform *> &uniforms);
    static bool validate_parameters(rapidjson::Value const &value, std::string const &prefix);
};

class blend_reader : public state_reader
{
public:
    static std::uint64_t read_from_value(rapidjson::Value const &value);

    static constexpr int EQUATION_COUNT = 7;
    static constexpr int FUNCTION_COUNT = 16;
    static string_to_enum const EQUATION_NAMES[EQUATION_COUNT];
    static string_to_enum const FUNCTION_NAMES[FUNCTION_COUNT];
};

class depth_reader : public state_reader
{
public:
    static std::uint64_t read_from_value(rapidjson::Value const &value, std::string const &prefix);

    static constexpr int FUNCTION_COUNT = 8;
    static string_to_enum const FUNCTION_NAMES[FUNCTION_COUNT];
};

class cull_reader : public state_reader
{
public:
    static std::uint64_t read_from_value(rapidjson::Value const &value);

    static constexpr int MODE_COUNT = 5;
    static string_to_enum const MODE_NAMES[MODE_COUNT];
};

class write_reader : public state_reader
{
public:
    static std::uint64_t read_from_value(rapidjson::Value const &value);
};

class uniform_reader : public state_reader
{
public:
    static bgfx_uniform *read_from_value(rapidjson::Value const &value, std::string const &prefix);
    static bool validate_parameters(rapidjson::Value const &value, std::string const &prefix);

    static constexpr int TYPE_COUNT = 4;
    static string_to_enum const TYPE_NAMES[TYPE_COUNT];
};

#endif
