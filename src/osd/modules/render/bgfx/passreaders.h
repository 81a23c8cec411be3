// Readers of a pass's "uniforms" bindings, "disablewhen" suppressors and "clear" object. Slider
// and parameter names are resolved against the chain's maps while the pass is read; a missing
// one fails the read, so no binding or suppressor is built around nothing.
#ifndef ZELK_OSD_MODULES_RENDER_BGFX_PASSREADERS_H
#define ZELK_OSD_MODULES_RENDER_BGFX_PASSREADERS_H

#include "statereader.h"

#include <cstdint>
#include <map>
#include <string>

class bgfx_effect;
class bgfx_entry_uniform;
class bgfx_parameter;
class bgfx_slider;
class bgfx_suppressor;
class bgfx_uniform;
class clear_state;

using bgfx_slider_map = std::map<std::string, bgfx_slider *>;
using bgfx_parameter_map = std::map<std::string, bgfx_parameter *>;

// Entry point for one binding. It needs the effect and both maps because the kind of binding is
// known only once the JSON has been looked at; its validate_parameters covers just the object and
// its "uniform" key, leaving the rest to the chosen reader.
class entry_uniform_reader : public state_reader
{
public:
    static bgfx_entry_uniform *read_from_value(rapidjson::Value const &value, std::string const &prefix,
                                               bgfx_effect *effect, bgfx_slider_map &sliders,
                                               bgfx_parameter_map &params);
    static bool validate_parameters(rapidjson::Value const &value, std::string const &prefix);
};

// Binds a uniform to constants held in the JSON itself, so no map is needed. The uniform is passed
// on unchecked; entry_uniform_reader has already rejected a null one.
class value_uniform_reader : public state_reader
{
public:
    static bgfx_entry_uniform *read_from_value(rapidjson::Value const &value, std::string const &prefix,
                                               bgfx_uniform *uniform);
    static bool validate_parameters(rapidjson::Value const &value, std::string const &prefix);
};

// Binds a uniform to all component sliders of one name, given in the JSON without its numeric
// suffix.
class slider_uniform_reader : public state_reader
{
public:
    static bgfx_entry_uniform *read_from_value(rapidjson::Value const &value, std::string const &prefix,
                                               bgfx_uniform *uniform, bgfx_slider_map &sliders);
    static bool validate_parameters(rapidjson::Value const &value, std::string const &prefix);
};

// Binds a uniform to one named parameter. Unlike slider names, the name is looked up exactly as
// written.
class param_uniform_reader : public state_reader
{
public:
    static bgfx_entry_uniform *read_from_value(rapidjson::Value const &value, std::string const &prefix,
                                               bgfx_uniform *uniform, bgfx_parameter_map &params);
    static bool validate_parameters(rapidjson::Value const &value, std::string const &prefix);
};

// Builds a suppressor that holds a slider's components together with the integers to compare them
// with.
class suppressor_reader : public state_reader
{
public:
    static bgfx_suppressor *read_from_value(rapidjson::Value const &value, std::string const &prefix,
                                            bgfx_slider_map &sliders);
    static bool validate_parameters(rapidjson::Value const &value, std::string const &prefix);
    // Whole 32-bit JSON integers only.
    static bool get_values(rapidjson::Value const &value, std::string const &prefix, char const *name, int *values,
                           int count);

    // These counts size the tables below and bound the searches through them, so they must match
    // the initializers in the source file.
    static constexpr int CONDITION_COUNT = 2;
    static constexpr int COMBINE_COUNT = 2;
    static string_to_enum const CONDITION_NAMES[CONDITION_COUNT];
    static string_to_enum const COMBINE_NAMES[COMBINE_COUNT];
};

// Needs no map, since a clear state is made of literal values only.
class clear_reader : public state_reader
{
public:
    static clear_state *read_from_value(rapidjson::Value const &value, std::string const &prefix);
    static bool validate_parameters(rapidjson::Value const &value, std::string const &prefix);
};

#endif
