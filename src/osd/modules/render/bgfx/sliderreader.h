// Readers of the "sliders", "parameters" and "targets" elements of chain files. Each checks its
// element, prints the first failure and gives back nothing; nothing is made before the last
// check of an element has passed.
#ifndef ZELK_OSD_MODULES_RENDER_BGFX_SLIDERREADER_H
#define ZELK_OSD_MODULES_RENDER_BGFX_SLIDERREADER_H

#include "statereader.h"

#include <cstdint>
#include <string>
#include <vector>

class bgfx_parameter;
class bgfx_slider;
class bgfx_target;
class chain_manager;

class slider_reader : public state_reader
{
public:
    // One slider per component, owned by the caller; empty on failure.
    static std::vector<bgfx_slider *> read_from_value(rapidjson::Value const &value, std::string const &prefix,
                                                      chain_manager &chains, std::uint32_t screen_index);
    static bool validate_parameters(rapidjson::Value const &value, std::string const &prefix);
    static bool get_values(rapidjson::Value const &value, std::string const &prefix, std::string const &name,
                           float *values, int count);

    static constexpr int TYPE_COUNT = 5;
    static constexpr int SCREEN_COUNT = 11;
    static string_to_enum const TYPE_NAMES[TYPE_COUNT];
    static string_to_enum const SCREEN_NAMES[SCREEN_COUNT];
};

class parameter_reader : public state_reader
{
public:
    static bgfx_parameter *read_from_value(rapidjson::Value const &value, std::string const &prefix,
                                           chain_manager &chains);
    static bool validate_parameters(rapidjson::Value const &value, std::string const &prefix);

    static constexpr int TYPE_COUNT = 3;
    static string_to_enum const TYPE_NAMES[TYPE_COUNT];
};

class target_reader : public state_reader
{
public:
    // The target the target manager made (and owns), or null.
    static bgfx_target *read_from_value(rapidjson::Value const &value, std::string const &prefix, chain_manager &chains,
                                        std::uint32_t screen_index);
    static bool validate_parameters(rapidjson::Value const &value, std::string const &prefix);

    static constexpr int STYLE_COUNT = 3;
    static string_to_enum const STYLE_NAMES[STYLE_COUNT];
};

#endif
