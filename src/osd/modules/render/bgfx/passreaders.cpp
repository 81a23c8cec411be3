/*
 * Turns the JSON of a render pass into uniform bindings, suppressors and clear states. A binding
 * enters through entry_uniform_reader, which finds the uniform in the effect and hands the same
 * JSON object to the slider, value or parameter reader, picked by the key that is present. Each
 * read_from_value runs its own validate_parameters first, because the code after it dereferences
 * members without testing them again. Names are resolved before anything is allocated, so a failed
 * read returns null with nothing to free. Results come from new and pass to the caller.
 */
#include "passreaders.h"

#include "clear.h"
#include "osd/modules/render/bgfxgl/bgfx.h"
#include "effect.h"
#include "entryuniform.h"
#include "slider.h"
#include "suppressor.h"
#include "uniform.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// Number of separate sliders behind one slider name. The result is at most 3, which keeps the
// four-element value array of suppressor_reader in bounds; a type with more components would need
// that array checked too.
int component_count(bgfx_slider const &slider)
{
    switch (slider.type())
    {
    case bgfx_slider::SLIDER_VEC2:
        return 2;
    case bgfx_slider::SLIDER_COLOR:
        return 3;
    default:
        return 1;
    }
}

// The component sliders N0 .. N(n-1) of the slider named N; empty after the message when one
// is missing.
std::vector<bgfx_slider *> components(std::string const &name, std::string const &prefix, bgfx_slider_map &sliders)
{
    // Even a single-valued slider is looked up under its name plus "0", and the type of that first
    // component decides how many more must exist. A color slider "tint" needs tint0, tint1 and
    // tint2.
    auto const first = sliders.find(name + "0");
    if (!state_reader::check(first != sliders.end() && first->second,
                             prefix + "Slider '" + name + "' does not exist\n"))
        return {};
    std::vector<bgfx_slider *> result{first->second};
    int const count = component_count(*first->second);
    for (int i = 1; i < count; ++i)
    {
        std::string const component = name + std::to_string(i);
        auto const found = sliders.find(component);
        // One missing component discards the whole list, so callers get either the complete set or
        // an empty vector and need only test for empty.
        if (!state_reader::check(found != sliders.end() && found->second,
                                 prefix + "Slider '" + component + "' does not exist\n"))
            return {};
        result.push_back(found->second);
    }
    return result;
}

} // namespace

bool entry_uniform_reader::validate_parameters(rapidjson::Value const &value, std::string const &prefix)
{
    // Tested first because RapidJSON member lookup requires an object.
    if (!check(value.IsObject(), prefix, "Must be an object\n"))
        return false;
    if (!check(has(value, "uniform"), prefix, "Must have string value 'uniform' (what uniform are we mapping?)\n"))
        return false;
    // The dereference relies on the presence test above; keep the two in this order.
    return check(member(value, "uniform")->IsString(), prefix, "Value 'uniform' must be a string\n");
}

bgfx_entry_uniform *entry_uniform_reader::read_from_value(rapidjson::Value const &value, std::string const &prefix,
                                                          bgfx_effect *effect, bgfx_slider_map &sliders,
                                                          bgfx_parameter_map &params)
{
    if (!validate_parameters(value, prefix))
        return nullptr;
    std::string const name = get_string(value, "uniform", "");
    // A null effect ends at the same check as an unknown uniform name.
    bgfx_uniform *const uniform = effect ? effect->uniform(name) : nullptr;
    if (!check(uniform != nullptr, prefix + "Uniform '" + name + " does not appear to exist\n"))
        return nullptr;
    // The first key present wins, in the order slider, value, parameter. An object with both
    // "slider" and "value" is bound to the slider, and if that slider is missing the read fails
    // without falling back to the value.
    if (has(value, "slider"))
        return slider_uniform_reader::read_from_value(value, prefix, uniform, sliders);
    if (has(value, "value"))
        return value_uniform_reader::read_from_value(value, prefix, uniform);
    if (has(value, "parameter"))
        return param_uniform_reader::read_from_value(value, prefix, uniform, params);
    // The condition is a constant false, so this call serves only for its message.
    check(false, prefix + "Unrecognized uniform type for uniform binding " + name);
    return nullptr;
}

bool value_uniform_reader::validate_parameters(rapidjson::Value const &value, std::string const &prefix)
{
    if (!check(has(value, "value"), prefix, "Must have string value 'value' (what value is being assigned?)\n"))
        return false;
    rapidjson::Value const &found = *member(value, "value");
    // An array passes here whatever its length or contents; read_from_value deals with both.
    return check(found.IsNumber() || found.IsArray(), prefix, "Value 'value' must be numeric or an array\n");
}

bgfx_entry_uniform *value_uniform_reader::read_from_value(rapidjson::Value const &value, std::string const &prefix,
                                                          bgfx_uniform *uniform)
{
    if (!validate_parameters(value, prefix))
        return nullptr;
    rapidjson::Value const &found = *member(value, "value");
    // Zero-filled so that components left out of a short array are 0, while count tells how many
    // were given. [0.5, 1] gives {0.5, 1, 0, 0} with count 2, a bare number gives count 1 and an
    // empty array count 0.
    float values[4] = {};
    int count = 1;
    if (found.IsNumber())
        values[0] = to_float(found.GetDouble());
    else
    {
        // At most four values; an element that is no number reads as 0.
        count = int(std::min<rapidjson::SizeType>(found.Size(), 4));
        for (int i = 0; i < count; ++i)
            values[i] =
                found[rapidjson::SizeType(i)].IsNumber() ? to_float(found[rapidjson::SizeType(i)].GetDouble()) : 0.0f;
    }
    return new bgfx_value_uniform(uniform, values, count);
}

bool slider_uniform_reader::validate_parameters(rapidjson::Value const &value, std::string const &prefix)
{
    if (!check(has(value, "slider"), prefix,
               "Must have string value 'slider' (what slider are we getting the value of?)\n"))
        return false;
    return check(member(value, "slider")->IsString(), prefix, "Value 'slider' must be a string\n");
}

bgfx_entry_uniform *slider_uniform_reader::read_from_value(rapidjson::Value const &value, std::string const &prefix,
                                                           bgfx_uniform *uniform, bgfx_slider_map &sliders)
{
    if (!validate_parameters(value, prefix))
        return nullptr;
    // The pointers are those held in the slider map; only the vector around them is new, and it is
    // moved into the uniform.
    std::vector<bgfx_slider *> list = components(get_string(value, "slider", ""), prefix, sliders);
    if (list.empty())
        return nullptr;
    return new bgfx_slider_uniform(uniform, std::move(list));
}

bool param_uniform_reader::validate_parameters(rapidjson::Value const &value, std::string const &prefix)
{
    if (!check(has(value, "parameter"), prefix,
               "Must have string value 'parameter' (what parameter is being mapped?)\n"))
        return false;
    return check(member(value, "parameter")->IsString(), prefix, "Value 'parameter' must be a string\n");
}

bgfx_entry_uniform *param_uniform_reader::read_from_value(rapidjson::Value const &value, std::string const &prefix,
                                                          bgfx_uniform *uniform, bgfx_parameter_map &params)
{
    if (!validate_parameters(value, prefix))
        return nullptr;
    std::string const name = get_string(value, "parameter", "");
    auto const found = params.find(name);
    // The second half of the test covers a name that is in the map with a null pointer behind it.
    if (!check(found != params.end() && found->second, prefix + "Parameter '" + name + "' does not exist\n"))
        return nullptr;
    return new bgfx_param_uniform(uniform, found->second);
}

// The bound comes from the header and the same constant is passed to the lookup, so a new name
// needs both changed together. A count larger than the list would leave a zero-initialized entry
// at the end.
state_reader::string_to_enum const suppressor_reader::CONDITION_NAMES[suppressor_reader::CONDITION_COUNT] = {
    {"equal", bgfx_suppressor::CONDITION_EQUAL}, {"notequal", bgfx_suppressor::CONDITION_NOTEQUAL}};

state_reader::string_to_enum const suppressor_reader::COMBINE_NAMES[suppressor_reader::COMBINE_COUNT] = {
    {"and", bgfx_suppressor::COMBINE_AND}, {"or", bgfx_suppressor::COMBINE_OR}};

bool suppressor_reader::validate_parameters(rapidjson::Value const &value, std::string const &prefix)
{
    if (!check(value.IsObject(), prefix, "Must be an object\n"))
        return false;
    // Only the presence and JSON type of "type" are tested here; its text is not compared with
    // anything.
    rapidjson::Value const *const type = member(value, "type");
    if (!check(type && type->IsString(), prefix, "Value 'type' must be a string\n"))
        return false;
    if (!check(has(value, "name"), prefix, "Must have string value 'name'\n"))
        return false;
    if (!check(member(value, "name")->IsString(), prefix, "Value 'name' must be a string\n"))
        return false;
    if (!check(has(value, "value"), prefix, "Must have numeric or array value 'value'\n"))
        return false;
    rapidjson::Value const &found = *member(value, "value");
    return check(found.IsNumber() || found.IsArray(), prefix,
                 "Value 'value' must be a number or array the size of the corresponding slider type\n");
}

// Copies up to count integers into values, which must have room for count entries. A missing,
// non-array or empty member counts as success and leaves values as they were, and surplus elements
// are not looked at, so the caller has to compare the sizes itself.
bool suppressor_reader::get_values(rapidjson::Value const &value, std::string const &prefix, char const *name,
                                   int *values, int count)
{
    rapidjson::Value const *const array = member(value, name);
    if (!array || !array->IsArray() || array->Empty() || count == 0)
        return true;
    for (rapidjson::SizeType i = 0; int(i) < count && i < array->Size(); ++i)
    {
        if (!check((*array)[i].IsInt(), prefix + "value[" + std::to_string(i) + "] must be an integer\n"))
            return false;
        values[i] = (*array)[i].GetInt();
    }
    return true;
}

bgfx_suppressor *suppressor_reader::read_from_value(rapidjson::Value const &value, std::string const &prefix,
                                                    bgfx_slider_map &sliders)
{
    if (!validate_parameters(value, prefix))
        return nullptr;
    std::string const name = get_string(value, "name", "");
    // Without a "condition" key the value is 0; without "combine" it is COMBINE_OR.
    auto const condition = std::uint32_t(get_enum_from_value(value, "condition", 0, CONDITION_NAMES, CONDITION_COUNT));
    auto const combine = bgfx_suppressor::combine_mode(
        get_enum_from_value(value, "combine", bgfx_suppressor::COMBINE_OR, COMBINE_NAMES, COMBINE_COUNT));
    auto const first = sliders.find(name + "0");
    if (!check(first != sliders.end() && first->second, prefix + "Slider '" + name + "' does not exist\n"))
        return nullptr;
    // The slider type fixes the shape of "value": a plain number for one component, otherwise an
    // array with exactly one integer per component, such as three for a color.
    int const count = component_count(*first->second);
    rapidjson::Value const &found = *member(value, "value");
    int values[4] = {};
    if (count == 1)
    {
        if (!check(found.IsNumber(), prefix + "Value 'value' must be a number for slider '" + name + "'\n"))
            return nullptr;
        values[0] = get_int(value, "value", 0);
    }
    else
    {
        if (!check(found.IsArray(),
                   prefix + "Value 'value' must be an array of " + std::to_string(count) + " integers\n"))
            return nullptr;
        if (!get_values(value, prefix, "value", values, count))
            return nullptr;
        // Catches what get_values lets through. For a color slider, [] and [1, 2, 3, 4] both pass
        // the copy above and fail here, as 0 and 4 differ from 3.
        if (!check(int(found.Size()) == count, prefix + "Expected " + std::to_string(count) + " values, got " +
                                                   std::to_string(found.Size()) + "\n"))
            return nullptr;
    }
    // Looks up the first component again and then the remaining ones, so a fault in "value" is
    // reported before a missing later component.
    std::vector<bgfx_slider *> list = components(name, prefix, sliders);
    if (list.empty())
        return nullptr;
    return new bgfx_suppressor(std::move(list), condition, combine, values);
}

bool clear_reader::validate_parameters(rapidjson::Value const &value, std::string const &prefix)
{
    if (!check(value.IsObject(), prefix, "Must be an object\n"))
        return false;
    // All three keys are optional: an absent one passes, and read_from_value then leaves its flag
    // unset.
    rapidjson::Value const *const color = member(value, "clearcolor");
    if (!check(!color || (color->IsArray() && color->Size() == 4), prefix,
               "'clearcolor' must be an array of four numeric RGBA values representing the color to which "
               "to clear the color buffer\n"))
        return false;
    rapidjson::Value const *const depth = member(value, "cleardepth");
    if (!check(!depth || depth->IsNumber(), prefix,
               "'cleardepth' must be a numeric value representing the depth to "
               "which to clear the depth buffer\n"))
        return false;
    rapidjson::Value const *const stencil = member(value, "clearstencil");
    return check(!stencil || stencil->IsNumber(), prefix,
                 "'clearstencil' must be a numeric value representing the "
                 "stencil value to which to clear the stencil buffer\n");
}

clear_state *clear_reader::read_from_value(rapidjson::Value const &value, std::string const &prefix)
{
    if (!validate_parameters(value, prefix))
        return nullptr;
    // Only the buffers whose keys are present get a flag; an empty object yields flags 0 with
    // these defaults.
    std::uint64_t flags = 0;
    std::uint32_t color = 0;
    float depth = 1.0f;
    std::uint8_t stencil = 0;
    if (rapidjson::Value const *const list = member(value, "clearcolor"))
    {
        flags |= BGFX_CLEAR_COLOR;
        for (rapidjson::SizeType i = 0; i < 4; ++i)
        {
            if (!check((*list)[i].IsNumber(),
                       prefix + "clearcolor[" + std::to_string(i) + "] must be a numeric value\n"))
                return nullptr;
            float const scaled = to_float((*list)[i].GetDouble()) * 255.0f;
            // Fractions are cut off, not rounded, and the clamp comes before the integer
            // conversion because converting an out-of-range float is undefined. The first element
            // lands in the top byte: [1, 0.5, 0, 1] becomes 255, 127, 0, 255 and packs to
            // 0xff7f00ff.
            float const component = std::clamp(std::trunc(scaled), 0.0f, 255.0f);
            color |= std::uint32_t(component) << (24 - 8 * i);
        }
    }
    if (has(value, "cleardepth"))
    {
        flags |= BGFX_CLEAR_DEPTH;
        depth = get_float(value, "cleardepth", 1.0f);
    }
    if (has(value, "clearstencil"))
    {
        flags |= BGFX_CLEAR_STENCIL;
        // Keeps the low eight bits instead of clamping: 256 becomes 0 and -1 becomes 255.
        stencil = std::uint8_t(get_int(value, "clearstencil", 0) & 0xff);
    }
    return new clear_state(flags, color, depth, stencil);
}
