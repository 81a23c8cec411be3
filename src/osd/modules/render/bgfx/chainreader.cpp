#include "chainreader.h"

#include "bgfxutil.h"
#include "chain.h"
#include "chainentry.h"
#include "clear.h"
#include "effectmanager.h"
#include "entryuniform.h"
#include "inputpair.h"
#include "parameter.h"
#include "slider.h"
#include "sliderreader.h"
#include "suppressor.h"
#include "targetmanager.h"
#include "texturemanager.h"

#include "fileio.h"
#include "osdfile.h"
#include "osdopts.h"
#include "osdoutput.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace
{

bool check(bool condition, std::string const &message)
{
    return state_reader::READER_CHECK(condition, "%s", message);
}

bool absent_or(rapidjson::Value const &value, char const *name, bool (rapidjson::Value::*kind)() const)
{
    rapidjson::Value const *const found = state_reader::member(value, name);
    return !found || (found->*kind)();
}

template <typename T> std::vector<T *> release_all(std::vector<std::unique_ptr<T>> &owned)
{
    std::vector<T *> result;
    for (auto &item : owned)
        result.push_back(item.release());
    owned.clear();
    return result;
}

// The input element i of a pass; null after its message.
std::unique_ptr<bgfx_input_pair> read_input(rapidjson::Value const &input, std::string const &prefix, int index,
                                            chain_manager &chains, std::uint32_t screen_index)
{
    using sr = state_reader;
    if (!check(input.IsObject(), prefix + ": Must be an object\n"))
        return nullptr;
    if (!check(sr::has(input, "sampler"), prefix + ": Must have string value 'sampler' (what sampler are we binding "
                                                   "to?)\n"))
        return nullptr;
    if (!check(sr::member(input, "sampler")->IsString(), prefix + ": Value 'sampler' must be a string\n"))
        return nullptr;
    bool const has_texture = sr::has(input, "texture"), has_target = sr::has(input, "target"),
               has_option = sr::has(input, "option");
    if (!check(has_texture || has_target || has_option,
               prefix + ": Must have string value 'target', 'texture' or 'option' (what source are we using?)\n"))
        return nullptr;
    if (!check(absent_or(input, "texture", &rapidjson::Value::IsString),
               prefix + ": Value 'texture' must be a string\n"))
        return nullptr;
    if (!check(absent_or(input, "target", &rapidjson::Value::IsString), prefix + ": Value 'target' must be a string\n"))
        return nullptr;
    if (!check(absent_or(input, "option", &rapidjson::Value::IsString), prefix + ": Value 'option' must be a string\n"))
        return nullptr;
    if (!check(absent_or(input, "bilinear", &rapidjson::Value::IsBool),
               prefix + ": Value 'bilinear' must be a boolean\n"))
        return nullptr;
    if (!check(absent_or(input, "clamp", &rapidjson::Value::IsBool), prefix + ": Value 'clamp' must be a boolean\n"))
        return nullptr;
    if (!check(absent_or(input, "selection", &rapidjson::Value::IsString),
               prefix + ": Value 'selection' must be a string\n"))
        return nullptr;

    std::string const sampler = sr::get_string(input, "sampler", "");
    bool const bilinear = sr::get_bool(input, "bilinear", true);
    bool const clamp = sr::get_bool(input, "clamp", false);
    std::string const selection = sr::get_string(input, "selection", "");
    std::string texture_name;
    std::vector<std::string> available;
    osd_options &options = chains.options();

    if (!has_texture && !has_option)
        texture_name = sr::get_string(input, "target", "");
    else
    {
        texture_name = sr::get_string(input, "texture", "");
        if (has_option)
        {
            std::string const option = sr::get_string(input, "option", "");
            char const *const option_value = options.value(option.c_str());
            if (!check(option_value != nullptr, prefix + ": Option '" + option + "' does not exist\n"))
                return nullptr;
            texture_name = option_value;
        }
        if (!texture_name.empty() && texture_name != "screen" && texture_name != "palette")
        {
            if (!check(bgfx_util::is_relative_name(texture_name),
                       prefix + ": Texture name '" + texture_name + "' must be relative to the art path\n"))
                return nullptr;
            std::uint32_t const flags =
                (bilinear ? 0 : BGFX_SAMPLER_POINT) |
                (clamp ? BGFX_SAMPLER_U_CLAMP | BGFX_SAMPLER_V_CLAMP | BGFX_SAMPLER_W_CLAMP : 0);
            char const *const artpath_value = options.value("artpath");
            std::string const artpath = artpath_value ? artpath_value : "";
            texture_manager &textures = chains.textures();
            if (!textures.create_png_texture(artpath, texture_name, texture_name, flags, screen_index))
                return nullptr;
            if (!selection.empty())
            {
                std::size_t const slash = texture_name.rfind('/');
                std::string const folder = slash == std::string::npos ? std::string() : texture_name.substr(0, slash);
                file_enumerator files(artpath);
                while (osd::directory::entry const *const entry = files.next(folder.empty() ? nullptr : folder.c_str()))
                {
                    if (entry->type != osd::directory::entry::entry_type::FILE || !entry->name)
                        continue;
                    std::string const file = entry->name;
                    std::size_t const dot = file.rfind('.');
                    if (dot == std::string::npos || file.compare(dot, std::string::npos, ".png") != 0)
                        continue;
                    std::string const name = folder.empty() ? file : folder + "/" + file;
                    if (std::find(available.begin(), available.end(), name) != available.end())
                        continue;
                    if (!textures.create_png_texture(artpath, name, name, flags, screen_index))
                        return nullptr;
                    available.push_back(name);
                }
            }
        }
    }
    return std::make_unique<bgfx_input_pair>(index, sampler, texture_name, available, selection, chains, screen_index);
}

} // namespace

bool chain_entry_reader::validate_parameters(rapidjson::Value const &value, std::string const &prefix)
{
    if (!check(value.IsObject(), prefix + "Must be an object\n"))
        return false;
    if (!check(has(value, "effect"), prefix + "Must have string value 'effect' (what effect does this entry use?)\n"))
        return false;
    if (!check(member(value, "effect")->IsString(), prefix + "Value 'effect' must be a string\n"))
        return false;
    if (!check(has(value, "name"), prefix + "Must have string value 'name' (what is this entry called?)\n"))
        return false;
    if (!check(member(value, "name")->IsString(), prefix + "Value 'name' must be a string\n"))
        return false;
    if (!check(has(value, "output"), prefix + "Must have string value 'output' (what target are we rendering to?)\n"))
        return false;
    if (!check(member(value, "output")->IsString(), prefix + "Value 'output' must be a string\n"))
        return false;
    if (!check(absent_or(value, "input", &rapidjson::Value::IsArray), prefix + "Value 'input' must be an array\n"))
        return false;
    if (!check(absent_or(value, "uniforms", &rapidjson::Value::IsArray),
               prefix + "Value 'uniforms' must be an array\n"))
        return false;
    if (!check(absent_or(value, "disablewhen", &rapidjson::Value::IsArray),
               prefix + "Value 'disablewhen' must be an array\n"))
        return false;
    return check(absent_or(value, "applytint", &rapidjson::Value::IsBool),
                 prefix + "Value 'applytint' must be a bool\n");
}

bgfx_chain_entry *chain_entry_reader::read_from_value(rapidjson::Value const &value, std::string const &prefix,
                                                      chain_manager &chains, bgfx_slider_map &sliders,
                                                      bgfx_parameter_map &params, std::uint32_t screen_index)
{
    if (!validate_parameters(value, prefix))
    {
        osd_printf_error("Chain entry failed validation.\n");
        return nullptr;
    }
    bgfx_effect *const effect = chains.effects().get_or_load_effect(chains.options(), get_string(value, "effect", ""));
    if (!effect)
        return nullptr;
    std::string const name = get_string(value, "name", "");

    std::vector<std::unique_ptr<bgfx_input_pair>> inputs;
    if (rapidjson::Value const *const list = member(value, "input"))
        for (rapidjson::SizeType i = 0; i < list->Size(); ++i)
        {
            std::unique_ptr<bgfx_input_pair> input =
                read_input((*list)[i], prefix + "input[" + std::to_string(i) + "]", int(i), chains, screen_index);
            if (!input)
                return nullptr;
            inputs.push_back(std::move(input));
        }
    bool const apply_tint = get_bool(value, "applytint", false);

    std::vector<std::unique_ptr<bgfx_entry_uniform>> uniforms;
    if (rapidjson::Value const *const list = member(value, "uniforms"))
        for (rapidjson::SizeType i = 0; i < list->Size(); ++i)
        {
            std::unique_ptr<bgfx_entry_uniform> uniform(entry_uniform_reader::read_from_value(
                (*list)[i], prefix + "uniforms[" + std::to_string(i) + "]: ", effect, sliders, params));
            if (!uniform)
                return nullptr;
            uniforms.push_back(std::move(uniform));
        }

    std::vector<std::unique_ptr<bgfx_suppressor>> suppressors;
    if (rapidjson::Value const *const list = member(value, "disablewhen"))
        for (rapidjson::SizeType i = 0; i < list->Size(); ++i)
        {
            std::unique_ptr<bgfx_suppressor> suppressor(
                suppressor_reader::read_from_value((*list)[i], prefix, sliders));
            if (!suppressor)
                return nullptr;
            suppressors.push_back(std::move(suppressor));
        }

    std::unique_ptr<clear_state> clear;
    if (rapidjson::Value const *const object = member(value, "clear"))
    {
        clear.reset(clear_reader::read_from_value(*object, prefix + "clear state: "));
        if (!clear)
            return nullptr;
    }
    else
        clear = std::make_unique<clear_state>(BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH, 0, 1.0f, 0);

    std::string const output = get_string(value, "output", "");
    return new bgfx_chain_entry(name, effect, clear.release(), release_all(suppressors), release_all(inputs),
                                release_all(uniforms), chains.targets(), output, apply_tint);
}

bool chain_reader::validate_parameters(rapidjson::Value const &value, std::string const &prefix)
{
    if (!check(value.IsObject(), prefix + "Must be an object\n"))
        return false;
    if (!check(has(value, "name"), prefix + "Must have string value 'name'\n"))
        return false;
    if (!check(member(value, "name")->IsString(), prefix + "Value 'name' must be a string\n"))
        return false;
    if (!check(has(value, "author"), prefix + "Must have string value 'author'\n"))
        return false;
    if (!check(member(value, "author")->IsString(), prefix + "Value 'author' must be a string\n"))
        return false;
    if (!check(has(value, "passes"), prefix + "Must have array value 'passes'\n"))
        return false;
    if (!check(member(value, "passes")->IsArray(), prefix + "Value 'passes' must be an array\n"))
        return false;
    if (!check(absent_or(value, "sliders", &rapidjson::Value::IsArray), prefix + "Value 'sliders' must be an array\n"))
        return false;
    if (!check(absent_or(value, "parameters", &rapidjson::Value::IsArray),
               prefix + "Value 'parameters' must be an array\n"))
        return false;
    return check(absent_or(value, "targets", &rapidjson::Value::IsArray),
                 prefix + "Value 'targets' must be an array\n");
}

bgfx_chain *chain_reader::read_from_value(rapidjson::Value const &value, std::string const &prefix,
                                          chain_manager &chains, std::uint32_t screen_index)
{
    if (!validate_parameters(value, prefix))
        return nullptr;
    std::string const name = get_string(value, "name", "");
    std::string const author = get_string(value, "author", "");

    std::vector<std::unique_ptr<bgfx_slider>> sliders;
    if (rapidjson::Value const *const list = member(value, "sliders"))
        for (rapidjson::SizeType i = 0; i < list->Size(); ++i)
        {
            std::vector<bgfx_slider *> const read = slider_reader::read_from_value(
                (*list)[i], prefix + "sliders[" + std::to_string(i) + "]: ", chains, screen_index);
            if (read.empty())
                return nullptr;
            for (bgfx_slider *slider : read)
                sliders.emplace_back(slider);
        }

    bool const transform = get_bool(value, "transform", false);

    bgfx_slider_map slider_map;
    for (auto const &slider : sliders)
        slider_map[slider->name()] = slider.get();

    std::vector<std::unique_ptr<bgfx_parameter>> params;
    if (rapidjson::Value const *const list = member(value, "parameters"))
        for (rapidjson::SizeType i = 0; i < list->Size(); ++i)
        {
            std::unique_ptr<bgfx_parameter> param(parameter_reader::read_from_value(
                (*list)[i], prefix + "parameters[" + std::to_string(i) + "]; ", chains));
            if (!param)
                return nullptr;
            params.push_back(std::move(param));
        }
    bgfx_parameter_map param_map;
    for (auto const &param : params)
        param_map[param->name()] = param.get();

    std::vector<bgfx_target *> targets;
    if (rapidjson::Value const *const list = member(value, "targets"))
        for (rapidjson::SizeType i = 0; i < list->Size(); ++i)
        {
            bgfx_target *const target = target_reader::read_from_value(
                (*list)[i], prefix + "targets[" + std::to_string(i) + "]: ", chains, screen_index);
            if (!target)
                return nullptr;
            targets.push_back(target);
        }

    std::vector<std::unique_ptr<bgfx_chain_entry>> entries;
    rapidjson::Value const &passes = *member(value, "passes");
    for (rapidjson::SizeType i = 0; i < passes.Size(); ++i)
    {
        std::unique_ptr<bgfx_chain_entry> entry(chain_entry_reader::read_from_value(
            passes[i], prefix + "passes[" + std::to_string(i) + "]: ", chains, slider_map, param_map, screen_index));
        if (!entry)
            return nullptr;
        entries.push_back(std::move(entry));
    }

    return new bgfx_chain(name, author, transform, chains.targets(), release_all(sliders), release_all(params),
                          release_all(entries), targets, screen_index);
}
