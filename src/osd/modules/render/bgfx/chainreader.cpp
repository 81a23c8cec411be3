/*
 * Turns the parsed JSON of a chain into a bgfx_chain, checking each level before building from it.
 * chain_reader validates the top level and the number of passes, then reads sliders, parameters,
 * targets and passes in that order. The name maps made from sliders and parameters are handed to
 * chain_entry_reader, which resolves a pass's uniforms and suppressors through them. Each pass
 * loads its effect first, then its inputs through read_input, which may load PNG textures on the
 * way. Finished parts sit in unique_ptr lists until the last constructor takes them, so an early
 * null return frees them.
 */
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

#include "emu/fileio.h"
#include "lib/osdcore/osdfile.h"
#include "osd/modules/osdopts.h"
#include "lib/osdcore/osdoutput.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace
{

// Tests an optional member: an absent one passes, a present one must satisfy the given type test.
// The test is a pointer to a rapidjson member function, such as &rapidjson::Value::IsArray.
bool absent_or(rapidjson::Value const &value, char const *name, bool (rapidjson::Value::*kind)() const)
{
    rapidjson::Value const *const found = state_reader::member(value, name);
    return !found || (found->*kind)();
}

// The input element i of a pass; null after its message.
std::unique_ptr<bgfx_input_pair> read_input(rapidjson::Value const &input, std::string const &entry_prefix, int index,
                                            chain_manager &chains, std::uint32_t screen_index)
{
    using sr = state_reader;
    // The messages' "input[i]" prefix, built only for a message.
    auto const prefix = [&] { return sr::indexed(entry_prefix, "input", std::size_t(index), ""); };
    // A true condition short-circuits, so the prefix string is built only when a check fails and
    // its message is needed.
    auto const ok = [&](bool condition, char const *text) { return condition || sr::check(false, prefix(), text); };
    if (!ok(input.IsObject(), ": Must be an object\n"))
        return nullptr;
    // Each member looked up once; the checks keep their order.
    rapidjson::Value const *const sampler_value = sr::member(input, "sampler");
    // Presence is tested before type throughout, because the type test dereferences the looked-up
    // pointer.
    if (!ok(sampler_value != nullptr, ": Must have string value 'sampler' (what sampler are we binding to?)\n"))
        return nullptr;
    if (!ok(sampler_value->IsString(), ": Value 'sampler' must be a string\n"))
        return nullptr;
    rapidjson::Value const *const texture_value = sr::member(input, "texture");
    rapidjson::Value const *const target_value = sr::member(input, "target");
    rapidjson::Value const *const option_value_json = sr::member(input, "option");
    rapidjson::Value const *const bilinear_value = sr::member(input, "bilinear");
    rapidjson::Value const *const clamp_value = sr::member(input, "clamp");
    rapidjson::Value const *const selection_value = sr::member(input, "selection");
    bool const has_texture = texture_value, has_target = target_value, has_option = option_value_json;
    // One source is enough, but several may be given together. The order of use is settled further
    // down: option over texture, and either of them over target.
    if (!ok(has_texture || has_target || has_option,
            ": Must have string value 'target', 'texture' or 'option' (what source are we using?)\n"))
        return nullptr;
    if (!ok(!texture_value || texture_value->IsString(), ": Value 'texture' must be a string\n"))
        return nullptr;
    if (!ok(!target_value || target_value->IsString(), ": Value 'target' must be a string\n"))
        return nullptr;
    if (!ok(!option_value_json || option_value_json->IsString(), ": Value 'option' must be a string\n"))
        return nullptr;
    if (!ok(!bilinear_value || bilinear_value->IsBool(), ": Value 'bilinear' must be a boolean\n"))
        return nullptr;
    if (!ok(!clamp_value || clamp_value->IsBool(), ": Value 'clamp' must be a boolean\n"))
        return nullptr;
    if (!ok(!selection_value || selection_value->IsString(), ": Value 'selection' must be a string\n"))
        return nullptr;

    // From here on every member is either absent or of the right type, so the values can be read
    // without further tests.
    std::string const sampler = sr::text(sampler_value);
    // Filtering defaults to on and clamping to off. With "bilinear": false and no "clamp", flags
    // is BGFX_SAMPLER_POINT alone; with neither key it is 0, which in bgfx means linear filtering
    // and wrapping.
    bool const bilinear = !bilinear_value || bilinear_value->IsTrue();
    bool const clamp = clamp_value && clamp_value->IsTrue();
    std::uint32_t const flags = (bilinear ? 0 : BGFX_SAMPLER_POINT) |
                                (clamp ? BGFX_SAMPLER_U_CLAMP | BGFX_SAMPLER_V_CLAMP | BGFX_SAMPLER_W_CLAMP : 0);
    // Either key given: the pass samples this input so, whatever its texture or target keeps (a
    // loaded file already has these flags). Neither: the texture's own.
    std::uint32_t const sampler_flags = bilinear_value || clamp_value ? flags : 0xffffffff;
    std::string const selection = sr::text(selection_value);
    std::string texture_name;
    std::vector<std::string> available;
    osd_options &options = chains.options();

    // A target name is used only when neither texture nor option is present. It is passed on as it
    // stands, since no file is opened for it.
    if (!has_texture && !has_option)
        texture_name = sr::text(target_value);
    else
    {
        texture_name = sr::text(texture_value);
        // The option's value replaces the texture name read just above, so a "texture" beside an
        // "option" has no effect once the option is found.
        if (has_option)
        {
            std::string const option = sr::text(option_value_json);
            char const *const option_value = options.value(option.c_str());
            if (!state_reader::check(option_value != nullptr, prefix() + ": Option '" + option + "' does not exist\n"))
                return nullptr;
            // The value may be an empty string. The file loading below is then skipped and the
            // input is made with an empty name.
            texture_name = option_value;
        }
        // "screen" and "palette" are reserved names that are not looked up as files, so a PNG
        // cannot be reached under either bare name.
        if (!texture_name.empty() && texture_name != "screen" && texture_name != "palette")
        {
            // Tested after the option has been applied, so a name from the chain file and one from
            // an option both go through it before create_png_texture sees them.
            if (!state_reader::check(bgfx_util::is_relative_name(texture_name),
                                     prefix() + ": Texture name '" + texture_name +
                                         "' must be relative to the art path\n"))
                return nullptr;
            char const *const artpath_value = options.value(emu_options::OPTION_ARTPATH);
            std::string const artpath = artpath_value ? artpath_value : "";
            texture_manager &textures = chains.textures();
            // The texture is registered under its own relative name, and that same name goes to
            // the input pair below. A texture that cannot be made fails the pass.
            if (!textures.create_png_texture(artpath, texture_name, texture_name, flags, screen_index))
                return nullptr;
            // With a selection, each PNG beside the named texture is loaded too, so the input can
            // offer them as alternatives. For "luts/a.png" the folder is "luts", and a file b.png
            // found there becomes "luts/b.png".
            if (!selection.empty())
            {
                std::size_t const slash = texture_name.rfind('/');
                std::string const folder = slash == std::string::npos ? std::string() : texture_name.substr(0, slash);
                file_enumerator files(artpath);
                // A texture name without a slash leaves the folder empty, and null is then passed
                // to the enumerator in place of a subfolder.
                while (osd::directory::entry const *const entry = files.next(folder.empty() ? nullptr : folder.c_str()))
                {
                    if (entry->type != osd::directory::entry::entry_type::FILE || !entry->name)
                        continue;
                    std::string const file = entry->name;
                    std::size_t const dot = file.rfind('.');
                    // The comparison is case-sensitive and looks at the last dot only: "a.b.png"
                    // is taken, "a.PNG" is not.
                    if (dot == std::string::npos || file.compare(dot, std::string::npos, ".png") != 0)
                        continue;
                    std::string const name = folder.empty() ? file : folder + "/" + file;
                    // A name that comes up again is skipped, so each alternative is loaded and
                    // listed once.
                    if (std::find(available.begin(), available.end(), name) != available.end())
                        continue;
                    // One unreadable PNG in the folder fails the whole pass, even if it is not the
                    // texture the pass names.
                    if (!textures.create_png_texture(artpath, name, name, flags, screen_index))
                        return nullptr;
                    available.push_back(name);
                }
            }
        }
    }
    // The available list is empty unless a selection was given for a texture loaded from a file.
    return std::make_unique<bgfx_input_pair>(index, sampler, std::move(texture_name), std::move(available), selection,
                                             chains, screen_index, sampler_flags);
}

} // namespace

namespace
{

// A pass's members, each looked up once.
struct entry_members
{
    explicit entry_members(rapidjson::Value const &value)
        : effect(state_reader::member(value, "effect")), name(state_reader::member(value, "name")),
          output(state_reader::member(value, "output")), input(state_reader::member(value, "input")),
          uniforms(state_reader::member(value, "uniforms")), disablewhen(state_reader::member(value, "disablewhen")),
          applytint(state_reader::member(value, "applytint")), clear(state_reader::member(value, "clear"))
    {
    }

    // Null where the pass lacks the member. The pointers refer into the parsed document, so they
    // must not outlive it.
    rapidjson::Value const *effect, *name, *output, *input, *uniforms, *disablewhen, *applytint, *clear;
};

// Checks the types of a pass's own members, stopping at the first failure. Elements inside the
// arrays are left to their own readers, and "clear" is not tested here because clear_reader
// receives it whole.
bool validate_entry(rapidjson::Value const &value, entry_members const &found, std::string const &prefix)
{
    using sr = state_reader;
    if (!sr::check(value.IsObject(), prefix, "Must be an object\n"))
        return false;
    if (!sr::check(found.effect != nullptr, prefix,
                   "Must have string value 'effect' (what effect does this entry use?)\n"))
        return false;
    if (!sr::check(found.effect->IsString(), prefix, "Value 'effect' must be a string\n"))
        return false;
    if (!sr::check(found.name != nullptr, prefix, "Must have string value 'name' (what is this entry called?)\n"))
        return false;
    if (!sr::check(found.name->IsString(), prefix, "Value 'name' must be a string\n"))
        return false;
    if (!sr::check(found.output != nullptr, prefix,
                   "Must have string value 'output' (what target are we rendering to?)\n"))
        return false;
    if (!sr::check(found.output->IsString(), prefix, "Value 'output' must be a string\n"))
        return false;
    if (!sr::check(!found.input || found.input->IsArray(), prefix, "Value 'input' must be an array\n"))
        return false;
    if (!sr::check(!found.uniforms || found.uniforms->IsArray(), prefix, "Value 'uniforms' must be an array\n"))
        return false;
    if (!sr::check(!found.disablewhen || found.disablewhen->IsArray(), prefix,
                   "Value 'disablewhen' must be an array\n"))
        return false;
    return sr::check(!found.applytint || found.applytint->IsBool(), prefix, "Value 'applytint' must be a bool\n");
}

} // namespace

// Does its own lookups for callers that only want the check; read_from_value calls validate_entry
// directly so that it can reuse the members it has already found.
bool chain_entry_reader::validate_parameters(rapidjson::Value const &value, std::string const &prefix)
{
    return validate_entry(value, entry_members(value), prefix);
}

// Builds one pass, or returns null if any part of it fails. The caller owns the returned entry,
// while the effect is only borrowed from the effect manager.
bgfx_chain_entry *chain_entry_reader::read_from_value(rapidjson::Value const &value, std::string const &prefix,
                                                      chain_manager &chains, bgfx_slider_map &sliders,
                                                      bgfx_parameter_map &params, std::uint32_t screen_index)
{
    entry_members const found(value);
    if (!validate_entry(value, found, prefix))
    {
        osd_printf_error("Chain entry failed validation.\n");
        return nullptr;
    }
    // The effect has to come before the uniforms, whose reader takes it as an argument.
    bgfx_effect *const effect = chains.effects().get_or_load_effect(chains.options(), text(found.effect));
    if (!effect)
        return nullptr;
    std::vector<std::unique_ptr<bgfx_input_pair>> inputs;
    if (rapidjson::Value const *const list = found.input)
        for (rapidjson::SizeType i = 0; i < list->Size(); ++i)
        {
            // The index i is both the position shown in messages and the number given to the input
            // pair, so the order of the array matters.
            std::unique_ptr<bgfx_input_pair> input = read_input((*list)[i], prefix, int(i), chains, screen_index);
            if (!input)
                return nullptr;
            inputs.push_back(std::move(input));
        }
    bool const apply_tint = found.applytint && found.applytint->IsTrue();

    std::vector<std::unique_ptr<bgfx_entry_uniform>> uniforms;
    if (rapidjson::Value const *const list = found.uniforms)
        for (rapidjson::SizeType i = 0; i < list->Size(); ++i)
        {
            std::unique_ptr<bgfx_entry_uniform> uniform(entry_uniform_reader::read_from_value(
                (*list)[i], indexed(prefix, "uniforms", i, ": "), effect, sliders, params));
            if (!uniform)
                return nullptr;
            uniforms.push_back(std::move(uniform));
        }

    // The slider map is passed on because suppressors refer to the chain's sliders; it must
    // already be filled when a pass is read.
    std::vector<std::unique_ptr<bgfx_suppressor>> suppressors;
    if (rapidjson::Value const *const list = found.disablewhen)
        for (rapidjson::SizeType i = 0; i < list->Size(); ++i)
        {
            std::unique_ptr<bgfx_suppressor> suppressor(
                suppressor_reader::read_from_value((*list)[i], prefix, sliders));
            if (!suppressor)
                return nullptr;
            suppressors.push_back(std::move(suppressor));
        }

    // Without a "clear" object the pass clears color to 0 and depth to 1.0, and leaves the stencil
    // alone because its flag is not set.
    std::unique_ptr<clear_state> clear;
    if (rapidjson::Value const *const object = found.clear)
    {
        clear.reset(clear_reader::read_from_value(*object, prefix + "clear state: "));
        if (!clear)
            return nullptr;
    }
    else
        clear = std::make_unique<clear_state>(BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH, 0, 1.0f, 0);

    return new bgfx_chain_entry(text(found.name), effect, std::move(clear), std::move(suppressors), std::move(inputs),
                                std::move(uniforms), chains.targets(), text(found.output), apply_tint);
}

// Presence is checked before type for the three required members, so the dereferences of member()
// are valid. "transform" is not checked here; read_from_value reads it with a default of false.
bool chain_reader::validate_parameters(rapidjson::Value const &value, std::string const &prefix)
{
    if (!check(value.IsObject(), prefix, "Must be an object\n"))
        return false;
    if (!check(has(value, "name"), prefix, "Must have string value 'name'\n"))
        return false;
    if (!check(member(value, "name")->IsString(), prefix, "Value 'name' must be a string\n"))
        return false;
    if (!check(has(value, "author"), prefix, "Must have string value 'author'\n"))
        return false;
    if (!check(member(value, "author")->IsString(), prefix, "Value 'author' must be a string\n"))
        return false;
    if (!check(has(value, "passes"), prefix, "Must have array value 'passes'\n"))
        return false;
    if (!check(member(value, "passes")->IsArray(), prefix, "Value 'passes' must be an array\n"))
        return false;
    if (!check(absent_or(value, "sliders", &rapidjson::Value::IsArray), prefix, "Value 'sliders' must be an array\n"))
        return false;
    if (!check(absent_or(value, "parameters", &rapidjson::Value::IsArray), prefix,
               "Value 'parameters' must be an array\n"))
        return false;
    return check(absent_or(value, "targets", &rapidjson::Value::IsArray), prefix, "Value 'targets' must be an array\n");
}

// Returns a new chain that the caller owns, or null at the first failure. Sliders and parameters
// must be read before the passes, which refer to them by name.
bgfx_chain *chain_reader::read_from_value(rapidjson::Value const &value, std::string const &prefix,
                                          chain_manager &chains, std::uint32_t screen_index)
{
    if (!validate_parameters(value, prefix))
        return nullptr;
    // Each pass draws in a view of its own: a chain with more than the frame has left cannot run.
    std::uint32_t const passes = member(value, "passes")->Size();
    // The limit is inclusive: with 100 views left, 100 passes load and 101 fail. Testing it here
    // avoids loading effects and textures for a chain that could not run.
    std::uint32_t const left = chains.views_left(screen_index);
    if (!check(passes <= left,
               prefix +
                   util::string_format("Chain has %u passes, more than the %u views a frame has left\n", passes, left)))
        return nullptr;
    // Only a warning, and the chain still loads: 256 passes are silent, 257 are reported.
    if (passes > LONG_CHAIN_PASSES)
        osd_printf_warning("%sChain has %u passes: past %u each frame may take long to draw\n", prefix, passes,
                           LONG_CHAIN_PASSES);
    std::string const name = get_string(value, "name", "");
    std::string const author = get_string(value, "author", "");

    std::vector<std::unique_ptr<bgfx_slider>> sliders;
    if (rapidjson::Value const *const list = member(value, "sliders"))
        for (rapidjson::SizeType i = 0; i < list->Size(); ++i)
        {
            // One JSON element can yield several sliders, so the reader returns a list; an empty
            // list means failure. The raw pointers are wrapped at once so that a later failure
            // frees them.
            std::vector<bgfx_slider *> const read =
                slider_reader::read_from_value((*list)[i], indexed(prefix, "sliders", i, ": "), chains, screen_index);
            if (read.empty())
                return nullptr;
            for (bgfx_slider *slider : read)
                sliders.emplace_back(slider);
        }

    bool const transform = get_bool(value, "transform", false);

    // Holds borrowed pointers to sliders owned by the list above. Moving that list into the chain
    // later does not move the sliders themselves, so the pointers stay valid. If two sliders share
    // a name, the later one is found by name, though both stay in the list.
    bgfx_slider_map slider_map;
    for (auto const &slider : sliders)
        slider_map[slider->name()] = slider.get();

    std::vector<std::unique_ptr<bgfx_parameter>> params;
    if (rapidjson::Value const *const list = member(value, "parameters"))
        for (rapidjson::SizeType i = 0; i < list->Size(); ++i)
        {
            std::unique_ptr<bgfx_parameter> param(
                parameter_reader::read_from_value((*list)[i], indexed(prefix, "parameters", i, "; "), chains));
            if (!param)
                return nullptr;
            params.push_back(std::move(param));
        }
    // Borrowed pointers again, with the same rule for duplicate names: the last parameter read
    // wins.
    bgfx_parameter_map param_map;
    for (auto const &param : params)
        param_map[param->name()] = param.get();

    // Plain pointers, unlike the other lists, because the chain does not own its targets; an early
    // return here leaves them in place.
    std::vector<bgfx_target *> targets;
    if (rapidjson::Value const *const list = member(value, "targets"))
        for (rapidjson::SizeType i = 0; i < list->Size(); ++i)
        {
            bgfx_target *const target =
                target_reader::read_from_value((*list)[i], indexed(prefix, "targets", i, ": "), chains, screen_index);
            if (!target)
                return nullptr;
            targets.push_back(target);
        }

    std::vector<std::unique_ptr<bgfx_chain_entry>> entries;
    // The dereference relies on validate_parameters having confirmed that "passes" exists and is
    // an array. An empty array is accepted and gives a chain without entries.
    rapidjson::Value const &pass_list = *member(value, "passes");
    for (rapidjson::SizeType i = 0; i < pass_list.Size(); ++i)
    {
        std::unique_ptr<bgfx_chain_entry> entry(chain_entry_reader::read_from_value(
            pass_list[i], indexed(prefix, "passes", i, ": "), chains, slider_map, param_map, screen_index));
        if (!entry)
            return nullptr;
        entries.push_back(std::move(entry));
    }

    // The two maps end with this function, while the objects they point to pass into the chain
    // along with the entries that were read using them.
    return new bgfx_chain(name, author, transform, chains.targets(), std::move(sliders), std::move(params),
                          std::move(entries), std::move(targets), screen_index);
}
