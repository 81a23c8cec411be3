/*
 * Turns slider, parameter and target elements of a chain's JSON into live objects. Each reader's
 * read_from_value runs its own validate_parameters first, so the code after it may dereference the
 * required members and use the getters without meeting a wrong kind. Checks that depend on another
 * member, such as array lengths or a custom size, follow once that member is known. The chain
 * manager supplies the machine, the window index and the target manager. Sliders and parameters
 * are created here with new, while targets are created through the target manager.
 */
#include "sliderreader.h"

#include "chainmanager.h"
#include "parameter.h"
#include "slider.h"
#include "targetmanager.h"

#include <cmath>
#include <limits>
#include <memory>

namespace
{

// Null counts as a failure, so the result of member can be passed straight in and an absent member
// gives false.
bool is_string(rapidjson::Value const *value)
{
    return value && value->IsString();
}

bool is_number(rapidjson::Value const *value)
{
    return value && value->IsNumber();
}

// Accepts both shapes because the slider type, which decides between them, has not been looked up
// yet; read_from_value narrows the choice.
bool number_or_array(rapidjson::Value const *value)
{
    return value && (value->IsNumber() || value->IsArray());
}

// A number truncated toward zero into 0 .. limit; out-of-range values give limit + 1 (or -1).
std::int64_t truncated(double value, std::int64_t limit)
{
    // Truncation comes before the range test, so 65535.9 with limit 65535 gives 65535 and -0.5
    // gives 0.
    double const t = std::trunc(value);
    if (t < 0.0)
        return t > -1.0 ? 0 : -1;
    // The comparison is made in double because converting a huge value to an integer is undefined.
    // With limit 65535, 70000 gives 65536, which the caller's range check then refuses.
    if (t > double(limit))
        return limit + 1;
    return std::int64_t(t);
}

// An object with a string "name" and a string member key, each failure with its message.
bool named_object_with_string(rapidjson::Value const &value, std::string const &prefix, char const *key,
                              char const *missing, char const *mistyped)
{
    // The && chain stops at the first failure, so one message is printed, and the later tests run
    // only on a value known to be an object.
    return state_reader::check(value.IsObject(), prefix, "Must be an object\n") &&
           state_reader::check(state_reader::has(value, "name"), prefix, "Must have string value 'name'\n") &&
           state_reader::check(is_string(state_reader::member(value, "name")), prefix,
                               "Value 'name' must be a string\n") &&
           state_reader::check(state_reader::has(value, key), prefix, missing) &&
           state_reader::check(is_string(state_reader::member(value, key)), prefix, mistyped);
}

} // namespace

// The lookup gives 0 for a name not listed here, which is SLIDER_INT_ENUM, so an unknown type is
// read as a single-component slider and not refused.
state_reader::string_to_enum const slider_reader::TYPE_NAMES[slider_reader::TYPE_COUNT] = {
    {"intenum", bgfx_slider::SLIDER_INT_ENUM},
    {"float", bgfx_slider::SLIDER_FLOAT},
    {"int", bgfx_slider::SLIDER_INT},
    {"color", bgfx_slider::SLIDER_COLOR},
    {"vec2", bgfx_slider::SLIDER_VEC2}};

// The numbers are bit sets built from raster 1, vector 2 and lcd 4: crt is 1 + 2 = 3, nonvector is
// 1 + 4 = 5, any is 7. An unlisted name gives 0, the same as none.
state_reader::string_to_enum const slider_reader::SCREEN_NAMES[slider_reader::SCREEN_COUNT] = {
    {"none", 0},      {"raster", 1},    {"vector", 2},    {"crt", 3}, {"vectorraster", 3}, {"lcd", 4},
    {"nonvector", 5}, {"lcdraster", 5}, {"lcdvector", 6}, {"any", 7}, {"all", 7}};

// Checks presence and kind of each member one by one and stops at the first failure. Whether min,
// default and max fit the slider type is left to read_from_value, which calls this before anything
// else.
bool slider_reader::validate_parameters(rapidjson::Value const &value, std::string const &prefix)
{
    if (!check(value.IsObject(), prefix, "Must be an object\n"))
        return false;
    rapidjson::Value const *const name = member(value, "name");
    if (!READER_CHECK(name != nullptr, "%1$sMust have string value 'name'", prefix))
        return false;
    if (!READER_CHECK(name->IsString(), "%1$sValue 'name' must be a string", prefix))
        return false;
    for (char const *key : {"min", "default", "max"})
    {
        rapidjson::Value const *const found = member(value, key);
        if (!READER_CHECK(found != nullptr, std::string("%1$sMust have a number or array value '") + key + "'", prefix))
            return false;
        if (!READER_CHECK(number_or_array(found),
                          std::string("%1$sValue '") + key +
                              "' must be a number or an array the size of the corresponding slider type",
                          prefix))
            return false;
    }
    rapidjson::Value const *const step = member(value, "step");
    if (!READER_CHECK(step != nullptr, "%1$sMust have a number value 'step'", prefix))
        return false;
    if (!READER_CHECK(step->IsNumber(),
                      "%1$sValue 'step' must be a number (how much does this slider increment by internally?)", prefix))
        return false;
    // As the float the slider keeps: a number beyond float's range is no step either.
    float const step_value = float(step->GetDouble());
    // The test uses the converted value because a step such as 1e-60 is non-zero as a double but
    // becomes 0.0f, and to_steps divides by it.
    if (!READER_CHECK(step_value != 0.0f && std::isfinite(step_value), "%1$sValue 'step' must be a non-zero number",
                      prefix))
        return false;
    rapidjson::Value const *const type = member(value, "type");
    if (!READER_CHECK(type != nullptr, "%1$sMust have string value 'type'", prefix))
        return false;
    if (!READER_CHECK(type->IsString(),
                      "%1$sValue 'type' must be a string (what type of slider is this? [int_enum, int, float])",
                      prefix))
        return false;
    rapidjson::Value const *const screen = member(value, "screen");
    if (!READER_CHECK(screen != nullptr, "%1$sMust have string value 'screen'", prefix))
        return false;
    if (!READER_CHECK(screen->IsString(),
                      "%1$sValue 'screen' must be a string (what type of output device does this slider apply to? "
                      "[none, raster, vector, crt, lcd, non_vector, any])",
                      prefix))
        return false;
    rapidjson::Value const *const format = member(value, "format");
    if (!READER_CHECK(format != nullptr, "%1$sMust have string value 'format'", prefix))
        return false;
    if (!READER_CHECK(format->IsString(), "%1$sValue 'format' must be a string", prefix))
        return false;
    rapidjson::Value const *const text = member(value, "text");
    if (!READER_CHECK(text != nullptr, "%1$sMust have string value 'text'", prefix))
        return false;
    if (!READER_CHECK(text->IsString(), "%1$sValue 'text' must be a string (how would you explain it?)", prefix))
        return false;
    rapidjson::Value const *const strings = member(value, "strings");
    // The list is optional; its entries are checked while read_from_value copies them.
    return READER_CHECK(!strings || strings->IsArray(), "%1$sValue 'strings' must be an array", prefix);
}

// Fills up to count floats from the named array. An absent member or one that is no array leaves
// values untouched and still succeeds, so callers that need the array must check for it first.
// Surplus entries are ignored.
bool slider_reader::get_values(rapidjson::Value const &value, std::string const &prefix, std::string const &name,
                               float *values, int count)
{
    rapidjson::Value const *const array = member(value, name.c_str());
    if (!array || !array->IsArray())
        return true;
    for (rapidjson::SizeType i = 0; int(i) < count && i < array->Size(); ++i)
    {
        // Entries before the bad one have already been written, so values is only partly filled
        // when this returns false.
        if (!check((*array)[i].IsNumber(), prefix + "Entry " + std::to_string(i) + " must be a number\n"))
            return false;
        values[i] = to_float((*array)[i].GetDouble());
    }
    return true;
}

// Validates, reads the members shared by the components, then takes one of two paths: plain
// numbers for a single component, arrays for colour and vec2. Every failing return comes before
// the first new, so there is never a half-built list to free.
std::vector<bgfx_slider *> slider_reader::read_from_value(rapidjson::Value const &value, std::string const &prefix,
                                                          chain_manager &chains, std::uint32_t screen_index)
{
    if (!validate_parameters(value, prefix))
        return {};
    std::string const name = get_string(value, "name", "");
    std::string const format = get_string(value, "format", "");
    std::string const text = get_string(value, "text", "");
    float const step = get_float(value, "step", 0.0f);
    // Both members are known to be strings here, so the default of 0 is not used; an unlisted name
    // gives 0 from the table lookup itself.
    auto const type = bgfx_slider::slider_type(get_enum_from_value(value, "type", 0, TYPE_NAMES, TYPE_COUNT));
    auto const screen = bgfx_slider::screen_type(get_enum_from_value(value, "screen", 0, SCREEN_NAMES, SCREEN_COUNT));

    std::vector<std::string> strings;
    // Validation let through only an array or nothing, so Size is valid on whatever is found.
    if (rapidjson::Value const *const list = member(value, "strings"))
        for (rapidjson::SizeType i = 0; i < list->Size(); ++i)
        {
            rapidjson::Value const &entry = (*list)[i];
            if (!check(entry.IsString(),
                       prefix + "Slider '" + name + "': strings[" + std::to_string(i) + "]: must be a string\n"))
                return {};
            // Passing the length keeps a string with an embedded zero character whole.
            strings.emplace_back(entry.GetString(), entry.GetStringLength());
        }

    // This count decides the path below: 1 expects plain numbers, 2 or 3 expects arrays with at
    // least that many entries.
    int const components = type == bgfx_slider::SLIDER_COLOR ? 3 : type == bgfx_slider::SLIDER_VEC2 ? 2 : 1;
    std::string const description =
        util::string_format("Window %1$u, Screen %2$u, %3$s", chains.window_index(), screen_index, text);
    running_machine &machine = chains.machine();
    char const *const keys[3] = {"min", "default", "max"};

    std::vector<bgfx_slider *> sliders;
    if (components == 1)
    {
        // Validation also accepted arrays for these keys, so a scalar slider has to refuse them
        // here. The dereference relies on validation having found each key.
        for (char const *key : keys)
            if (!READER_CHECK(member(value, key)->IsNumber(),
                              std::string("%1$sSlider '%2$s': value '") + key + "' must be a number", prefix, name))
                return {};
        float const min = get_float(value, "min", 0.0f), def = get_float(value, "default", 0.0f),
                    max = get_float(value, "max", 0.0f);
        // The index is appended even for a lone slider, so a slider "gamma" is named "gamma0",
        // following the same pattern as the components of a vector.
        sliders.push_back(
            new bgfx_slider(machine, name + "0", min, def, max, step, type, screen, format, description, strings));
        return sliders;
    }

    // This must pass for all three keys before the next loop, because Size may be called only on
    // an array.
    for (char const *key : keys)
        if (!READER_CHECK(member(value, key)->IsArray(),
                          std::string("%1$sSlider '%2$s': value '") + key + "' must be an array", prefix, name))
            return {};
    // Longer arrays pass and their extra entries are ignored. A colour with [0, 0] fails, since 2
    // is less than 3.
    for (char const *key : keys)
        if (!READER_CHECK(int(member(value, key)->Size()) >= components,
                          std::string("%1$sSlider '%2$s': value '") + key + "' must have %3$d entries", prefix, name,
                          components))
            return {};
    // The first index picks min, default or max in the order of keys, the second the component.
    float values[3][3] = {};
    for (int k = 0; k < 3; ++k)
    {
        // The key becomes part of the prefix, so a bad entry is reported like: Slider 'tint':
        // 'min': Entry 1 must be a number.
        std::string const key_prefix =
            util::string_format(std::string("%1$sSlider '%2$s': '") + keys[k] + "': ", prefix, name);
        if (!get_values(value, key_prefix, keys[k], values[k], components))
            return {};
    }
    static char const *const vec2_names[2] = {"X", "Y"};
    static char const *const color_names[3] = {"Red", "Green", "Blue"};
    // Each pass takes one column of values: for a vec2 "offset", pass 1 makes "offset1" from
    // values[0][1], values[1][1] and values[2][1]. Step, format and strings are the same for each
    // component.
    for (int i = 0; i < components; ++i)
    {
        // The suffix joins the description with no space between, so a text of "Tint " shows as
        // "Tint Red" and "Tint" as "TintRed".
        std::string const suffix = components == 2 ? vec2_names[i] : color_names[i];
        sliders.push_back(new bgfx_slider(machine, name + std::to_string(i), values[0][i], values[1][i], values[2][i],
                                          step, type, screen, format, description + suffix, strings));
    }
    return sliders;
}

state_reader::string_to_enum const parameter_reader::TYPE_NAMES[parameter_reader::TYPE_COUNT] = {
    {"frame", bgfx_parameter::PARAM_FRAME},
    {"window", bgfx_parameter::PARAM_WINDOW},
    {"time", bgfx_parameter::PARAM_TIME}};

// The optional period and limit are checked whatever the type, so a wrong kind is refused even
// where that type does not read the member.
bool parameter_reader::validate_parameters(rapidjson::Value const &value, std::string const &prefix)
{
    if (!named_object_with_string(value, prefix, "type", "Must have string value 'type'\n",
                                  "Value 'type' must be a string\n"))
        return false;
    if (!check(!has(value, "period") || is_number(member(value, "period")), prefix, "Value 'period' must be numeric\n"))
        return false;
    return check(!has(value, "limit") || is_number(member(value, "limit")), prefix, "Value 'limit' must be numeric\n");
}

// Returns a new object of the class that matches the type, or null when validation fails. Members
// the chosen type does not use are ignored.
bgfx_parameter *parameter_reader::read_from_value(rapidjson::Value const &value, std::string const &prefix,
                                                  chain_manager &chains)
{
    if (!validate_parameters(value, prefix))
        return nullptr;
    std::string const name = get_string(value, "name", "");
    auto const type = bgfx_parameter::parameter_type(get_enum_from_value(value, "type", 0, TYPE_NAMES, TYPE_COUNT));
    switch (type)
    {
    case bgfx_parameter::PARAM_WINDOW:
        return new bgfx_window_parameter(name, type, chains.window_index());
    case bgfx_parameter::PARAM_TIME:
        // The limit passes through float, so it is saturated to float's range and carries float
        // precision; an absent one gives 0.
        return new bgfx_time_parameter(name, type, double(get_float(value, "limit", 0.0f)));
    // Takes frame as well as any type value without a case of its own.
    default:
    {
        std::uint32_t period = 0;
        if (rapidjson::Value const *const found = member(value, "period"))
        {
            // Fractions are dropped and both ends clamped before the cast, since converting an
            // out-of-range double is undefined: 2.9 gives 2, -3 gives 0 and 5e9 gives 0xffffffff.
            // An absent period stays 0.
            double const t = std::trunc(found->GetDouble());
            period = t <= 0.0 ? 0 : t >= 4294967295.0 ? 0xffffffffu : std::uint32_t(t);
        }
        return new bgfx_frame_parameter(name, type, period);
    }
    }
}

state_reader::string_to_enum const target_reader::STYLE_NAMES[target_reader::STYLE_COUNT] = {
    {"guest", target_manager::STYLE_GUEST},
    {"native", target_manager::STYLE_NATIVE},
    {"custom", target_manager::STYLE_CUSTOM}};

// Width and height are not checked here, because only a target that sets its own size needs them;
// read_from_value does it once the mode is known.
bool target_reader::validate_parameters(rapidjson::Value const &value, std::string const &prefix)
{
    if (!named_object_with_string(value, prefix, "mode", "Must have string enum 'mode'\n",
                                  "Value 'mode' must be a string (what screens does this apply to?)\n"))
        return false;
    // Only true and false pass; a number such as 1 is refused.
    rapidjson::Value const *const bilinear = member(value, "bilinear");
    if (!check(!bilinear || bilinear->IsBool(), prefix, "Value 'bilinear' must be a boolean\n"))
        return false;
    rapidjson::Value const *const doublebuffer = member(value, "doublebuffer");
    if (!check(!doublebuffer || doublebuffer->IsBool(), prefix, "Value 'doublebuffer' must be a boolean\n"))
        return false;
    return check(!has(value, "scale") || is_number(member(value, "scale")), prefix,
                 "Value 'scale' must be a numeric value\n");
}

// Guest and native targets take their size from the target manager for this screen, other modes
// from the element. The size and scale are range-checked before being narrowed to 16 bits.
bgfx_target *target_reader::read_from_value(rapidjson::Value const &value, std::string const &prefix,
                                            chain_manager &chains, std::uint32_t screen_index)
{
    if (!validate_parameters(value, prefix))
        return nullptr;
    std::string const name = get_string(value, "name", "");
    auto const mode = std::uint32_t(get_enum_from_value(value, "mode", 0, STYLE_NAMES, STYLE_COUNT));
    bool const bilinear = get_bool(value, "bilinear", true);
    bool const double_buffer = get_bool(value, "doublebuffer", true);
    // The scale is rounded half up, unlike width and height, which are truncated: 1.5 gives a
    // scale of 2 but a width of 1.
    int const scale = get_int(value, "scale", 1);
    // The quote opened here is closed by the start of each message below, so the two must be kept
    // in step.
    std::string const target_prefix = prefix + "Target '" + name;
    // The cast to 16 bits at the end would turn 65536 into 0, hence the upper bound. A scale of 0
    // is accepted.
    if (!check(scale >= 0 && scale <= 0xffff, target_prefix, "': Value 'scale' must be between 0 and 65535\n"))
        return nullptr;

    target_manager &targets = chains.targets();
    std::uint16_t width = 0, height = 0;
    switch (mode)
    {
    case target_manager::STYLE_GUEST:
    case target_manager::STYLE_NATIVE:
        width = targets.width(mode, screen_index);
        height = targets.height(mode, screen_index);
        break;
    // Custom targets come here, and both dimensions are then required; each is tested for
    // presence, then kind, then range, as GetDouble needs a number.
    default:
    {
        if (!check(has(value, "width"), target_prefix, "': Must have numeric value 'width'\n"))
            return nullptr;
        if (!check(is_number(member(value, "width")), target_prefix, "': Value 'width' must be a number\n"))
            return nullptr;
        if (!check(has(value, "height"), target_prefix, "': Must have numeric value 'height'\n"))
            return nullptr;
        if (!check(is_number(member(value, "height")), target_prefix, "': Value 'height' must be a number\n"))
            return nullptr;
        // A value above the limit comes back as 65536 and one of -1 or less as -1, so the range
        // test catches both without an overflowing conversion.
        std::int64_t const w = truncated(member(value, "width")->GetDouble(), 0xffff);
        if (!check(w >= 0 && w <= 0xffff, target_prefix, "': Value 'width' must be between 0 and 65535\n"))
            return nullptr;
        std::int64_t const h = truncated(member(value, "height")->GetDouble(), 0xffff);
        if (!check(h >= 0 && h <= 0xffff, target_prefix, "': Value 'height' must be between 0 and 65535\n"))
            return nullptr;
        width = std::uint16_t(w);
        height = std::uint16_t(h);
        break;
    }
    }
    return targets.create_target(name, bgfx::TextureFormat::BGRA8, width, height, mode, double_buffer, bilinear,
                                 std::uint16_t(scale), screen_index);
}
