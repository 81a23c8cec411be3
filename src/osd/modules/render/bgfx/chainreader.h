// Readers of chain files: the top level and the passes with their inputs. A failure anywhere
// fails the whole chain; what was made for it is destroyed (targets stay with the target
// manager). Texture names from a file or an option never leave "artpath": an absolute name or
// one with a ".." component fails the pass before any path is built.
#ifndef ZELK_OSD_MODULES_RENDER_BGFX_CHAINREADER_H
#define ZELK_OSD_MODULES_RENDER_BGFX_CHAINREADER_H

#include "passreaders.h"
#include "statereader.h"

#include <cstdint>
#include <string>

class bgfx_chain;
class bgfx_chain_entry;
class chain_manager;

class chain_reader : public state_reader
{
public:
    // Past this many passes a chain loads with a warning: its frames may take long.
    static constexpr std::uint32_t LONG_CHAIN_PASSES = 256;
    static bgfx_chain *read_from_value(rapidjson::Value const &value, std::string const &prefix, chain_manager &chains,
                                       std::uint32_t screen_index);
    static bool validate_parameters(rapidjson::Value const &value, std::string const &prefix);
};

class chain_entry_reader : public state_reader
{
public:
    static bgfx_chain_entry *read_from_value(rapidjson::Value const &value, std::string const &prefix,
                                             chain_manager &chains, bgfx_slider_map &sliders,
                                             bgfx_parameter_map &params, std::uint32_t screen_index);
    static bool validate_parameters(rapidjson::Value const &value, std::string const &prefix);
};

#endif
