// Every message of the chain and effect file readers, with its prefix, from fixture files read
// the way the managers read them: a chain file below "bgfx_path"/chains loaded for screen 0,
// an effect file below "bgfx_path"/effects loaded by the effect manager. The expected texts
// are the whole error channel; "%B" stands for the bgfx folder and "%A" for the art folder.
#include "bgfxrig.h"

#include "osd/modules/render/bgfx/chain.h"
#include "osd/modules/render/bgfx/chainentry.h"
#include "osd/modules/render/bgfx/effect.h"

#include <gtest/gtest.h>

#include <string>

using namespace zelk::test;

namespace
{

// Puts the rig's own folders into an expected text, since they are known only once the rig exists.
// Each search starts again from the beginning, so the folder paths themselves must not contain the
// marks. Other percent signs, such as "%s", pass through unchanged.
std::string expand(std::string text, bgfx_rig &rig)
{
    for (std::size_t at; (at = text.find("%B")) != std::string::npos;)
        text.replace(at, 2, rig.bgfx_path());
    for (std::size_t at; (at = text.find("%A")) != std::string::npos;)
        text.replace(at, 2, rig.art_path());
    return text;
}

// A chain around one pass, one slider, one parameter or one target.
std::string with_pass(std::string const &pass)
{
    // The chain brings a slider "s" of one value, a slider "v" of two and a parameter "p", so a
    // pass can refer to names that exist and a row can fail on just the one thing it breaks. The
    // pass under test is the only one, hence "passes[0]" in the messages.
    return R"({"name": "n", "author": "a", "sliders": [
        {"name": "s", "type": "float", "screen": "any", "min": 0, "default": 0, "max": 1, "step": 0.5,
         "format": "%f", "text": "t"},
        {"name": "v", "type": "vec2", "screen": "any", "min": [0, 0], "default": [0, 0], "max": [1, 1],
         "step": 1, "format": "%f", "text": "t"}],
        "parameters": [{"name": "p", "type": "frame", "period": 2}],
        "passes": [)" +
           pass + "]}";
}

// The surrounding pass is complete, so the first complaint must come from the input, which is
// always "input[0]".
std::string with_input(std::string const &input)
{
    return with_pass(R"({"effect": "bilinear", "name": "x", "output": "output", "input": [)" + input + "]}");
}

// Uses the "bilinear" effect because a uniform entry is matched against the uniforms of the pass's
// effect; rows name "u_tex_size0" as one that exists and "u_nope" as one that does not.
std::string with_uniform(std::string const &uniform)
{
    return with_pass(R"({"effect": "bilinear", "name": "x", "output": "output", "uniforms": [)" + uniform + "]}");
}

// A suppressor compares a slider with a value, so its rows depend on the sliders "s" and "v" that
// with_pass declares.
std::string with_suppressor(std::string const &suppressor)
{
    return with_pass(R"({"effect": "bilinear", "name": "x", "output": "output", "disablewhen": [)" + suppressor + "]}");
}

// Unlike inputs, uniforms and suppressors, the clear state is a single value and not an array, so
// the text is pasted without brackets and its messages carry no index.
std::string with_clear(std::string const &clear)
{
    return with_pass(R"({"effect": "bilinear", "name": "x", "output": "output", "clear": )" + clear + "}");
}

// The empty "passes" array has to be there, as a chain without it is refused for that reason
// alone.
std::string with_slider(std::string const &slider)
{
    return R"({"name": "n", "author": "a", "passes": [], "sliders": [)" + slider + "]}";
}

// Only the parameter can be at fault here: name, author and passes are all valid.
std::string with_parameter(std::string const &parameter)
{
    return R"({"name": "n", "author": "a", "passes": [], "parameters": [)" + parameter + "]}";
}

// The same frame for a render target, reported as "targets[0]".
std::string with_target(std::string const &target)
{
    return R"({"name": "n", "author": "a", "passes": [], "targets": [)" + target + "]}";
}

// Adds only the braces, so that a member list can be shortened or extended as plain text before it
// becomes an object.
std::string slider(std::string const &members)
{
    return "{" + members + "}";
}

// A color slider without its "min", "default" and "max", which the rows append. This type needs
// three entries in each of them, so it serves to test arrays of the wrong shape, length or
// content.
constexpr char const *SLIDER_BASE = R"("name": "s", "type": "color", "screen": "any", "step": 1, "format": "%f",
    "text": "t")";

// One broken chain and everything it may print on the error channel.
struct message_case
{
    // The whole text of the chain file, which need not be an object or even have a name.
    std::string file;
    // Compared in full after expand, line ends included; some messages end in one and some in two.
    std::string expected;
};

// Follows an error in a pass's own members. Errors inside its inputs, uniforms, suppressors or
// clear state, and those of the effect manager, come without it.
constexpr char FAILED[] = "Chain entry failed validation.\n";

// Writes the row's text as a chain file, loads it and compares both channels completely, so an
// extra message fails as well as a missing one. Whatever the fault, no chain comes back and the
// same single warning names the file and the fallback.
void expect_chain_messages(message_case const &row)
{
    // A new rig for each row keeps files, cached effects and output of one case away from the
    // next.
    bgfx_rig rig;
    rig.write("chains/t.json", row.file);
    // Only what the load itself prints is to be compared, not what setting up the rig may have
    // printed.
    rig.output().clear();
    // The loader's result is a raw pointer; owning it here frees a chain that was loaded against
    // expectation.
    std::unique_ptr<bgfx_chain> chain(rig.chains().load_chain("t", 0));
    EXPECT_EQ(chain, nullptr) << row.file;
    EXPECT_EQ(rig.output().errors(), expand(row.expected, rig)) << row.file;
    EXPECT_EQ(rig.output().warnings(),
              expand("Unable to load chain %B/chains/t.json, falling back to no post processing\n", rig));
}

// The rows grow by one member at a time, which fixes the order of the checks: name, author, then
// passes. Reading stops at the first fault, so "{}" complains about the name only, although author
// and passes are missing too. The last row has two valid passes and a valid input before the
// broken one, which proves that the indexes count and are not always 0.
TEST(BgfxChainMessages, TopLevelAndPasses)
{
    // Each level of the file adds its own part to the prefix: the file name, then the list with
    // its index.
    std::string const pass_prefix = "Error: t.json: passes[0]: ";
    message_case const rows[] = {
        {"[]", "Error: t.json: Must be an object\n\n"},
        {"{}", "Error: t.json: Must have string value 'name'\n\n"},
        {R"({"name": 1})", "Error: t.json: Value 'name' must be a string\n\n"},
        {R"({"name": "n"})", "Error: t.json: Must have string value 'author'\n\n"},
        {R"({"name": "n", "author": 2})", "Error: t.json: Value 'author' must be a string\n\n"},
        {R"({"name": "n", "author": "a"})", "Error: t.json: Must have array value 'passes'\n\n"},
        {R"({"name": "n", "author": "a", "passes": {}})", "Error: t.json: Value 'passes' must be an array\n\n"},
        {R"({"name": "n", "author": "a", "passes": [], "sliders": {}})",
         "Error: t.json: Value 'sliders' must be an array\n\n"},
        {R"({"name": "n", "author": "a", "passes": [], "parameters": 1})",
         "Error: t.json: Value 'parameters' must be an array\n\n"},
        {R"({"name": "n", "author": "a", "passes": [], "targets": "x"})",
         "Error: t.json: Value 'targets' must be an array\n\n"},
        // Passes: each failed check is followed by the validation line, without prefix.
        {with_pass("7"), pass_prefix + "Must be an object\n\n" + FAILED},
        {with_pass("{}"),
         pass_prefix + "Must have string value 'effect' (what effect does this entry use?)\n\n" + FAILED},
        {with_pass(R"({"effect": 1})"), pass_prefix + "Value 'effect' must be a string\n\n" + FAILED},
        {with_pass(R"({"effect": "bilinear"})"),
         pass_prefix + "Must have string value 'name' (what is this entry called?)\n\n" + FAILED},
        {with_pass(R"({"effect": "bilinear", "name": 1})"), pass_prefix + "Value 'name' must be a string\n\n" + FAILED},
        {with_pass(R"({"effect": "bilinear", "name": "x"})"),
         pass_prefix + "Must have string value 'output' (what target are we rendering to?)\n\n" + FAILED},
        {with_pass(R"({"effect": "bilinear", "name": "x", "output": 3})"),
         pass_prefix + "Value 'output' must be a string\n\n" + FAILED},
        {with_pass(R"({"effect": "bilinear", "name": "x", "output": "o", "input": {}})"),
         pass_prefix + "Value 'input' must be an array\n\n" + FAILED},
        {with_pass(R"({"effect": "bilinear", "name": "x", "output": "o", "uniforms": 1})"),
         pass_prefix + "Value 'uniforms' must be an array\n\n" + FAILED},
        {with_pass(R"({"effect": "bilinear", "name": "x", "output": "o", "disablewhen": "x"})"),
         pass_prefix + "Value 'disablewhen' must be an array\n\n" + FAILED},
        {with_pass(R"({"effect": "bilinear", "name": "x", "output": "o", "applytint": 1})"),
         pass_prefix + "Value 'applytint' must be a bool\n\n" + FAILED},
        // The effect manager's own lines.
        {with_pass(R"({"effect": "nothere", "name": "x", "output": "o"})"),
         "Unable to open effect file %B/effects/nothere.json\n"},
        {with_pass(R"({"effect": "../../etc/x", "name": "x", "output": "o"})"),
         "BGFX: effect name '../../etc/x' leaves the effects folder\n"},
        // The third pass's second input, with the prefixes of both.
        {R"({"name": "n", "author": "a", "passes": [
            {"effect": "bilinear", "name": "a", "output": "output"},
            {"effect": "bilinear", "name": "b", "output": "output"},
            {"effect": "bilinear", "name": "c", "output": "output",
             "input": [{"sampler": "s_tex", "texture": "screen"}, {"texture": "screen"}]}]})",
         "Error: t.json: passes[2]: input[1]: Must have string value 'sampler' (what sampler are we binding to?)\n\n"},
    };
    for (message_case const &row : rows)
        expect_chain_messages(row);
}

// An input needs a sampler and one source: a target, a texture or an option. Texture names are
// judged by where they lead and not by how they start: "a/../../b.png" enters one folder and
// leaves two, so it ends above the art path and is refused. A name that stays inside but has no
// file fails later, with the image loader's own line and without the "Error:" prefix.
TEST(BgfxChainMessages, Inputs)
{
    // Ends before the colon, which each row adds with its message.
    std::string const prefix = "Error: t.json: passes[0]: input[0]";
    message_case const rows[] = {
        {with_input("1"), prefix + ": Must be an object\n\n"},
        {with_input("{}"), prefix + ": Must have string value 'sampler' (what sampler are we binding to?)\n\n"},
        {with_input(R"({"sampler": 1})"), prefix + ": Value 'sampler' must be a string\n\n"},
        {with_input(R"({"sampler": "s_tex"})"),
         prefix + ": Must have string value 'target', 'texture' or 'option' (what source are we using?)\n\n"},
        {with_input(R"({"sampler": "s_tex", "texture": 1})"), prefix + ": Value 'texture' must be a string\n\n"},
        {with_input(R"({"sampler": "s_tex", "target": []})"), prefix + ": Value 'target' must be a string\n\n"},
        {with_input(R"({"sampler": "s_tex", "option": {}})"), prefix + ": Value 'option' must be a string\n\n"},
        {with_input(R"({"sampler": "s_tex", "target": "t", "bilinear": 0})"),
         prefix + ": Value 'bilinear' must be a boolean\n\n"},
        {with_input(R"({"sampler": "s_tex", "target": "t", "clamp": "yes"})"),
         prefix + ": Value 'clamp' must be a boolean\n\n"},
        {with_input(R"({"sampler": "s_tex", "target": "t", "selection": 2})"),
         prefix + ": Value 'selection' must be a string\n\n"},
        {with_input(R"({"sampler": "s_tex", "option": "no_such_option"})"),
         prefix + ": Option 'no_such_option' does not exist\n\n"},
        {with_input(R"({"sampler": "s_tex", "texture": "../outside.png"})"),
         prefix + ": Texture name '../outside.png' must be relative to the art path\n\n"},
        {with_input(R"({"sampler": "s_tex", "texture": "/etc/passwd"})"),
         prefix + ": Texture name '/etc/passwd' must be relative to the art path\n\n"},
        {with_input(R"({"sampler": "s_tex", "texture": "a/../../b.png"})"),
         prefix + ": Texture name 'a/../../b.png' must be relative to the art path\n\n"},
        {with_input(R"({"sampler": "s_tex", "texture": "missing.png"})"),
         "Unable to load PNG 'missing.png' from path '%A'\n"},
        // The option's value names the texture, and is checked as one.
        {with_input(R"({"sampler": "s_tex", "option": "bgfx_lut"})"),
         "Unable to load PNG 'lut-default.png' from path '%A'\n"},
    };
    for (message_case const &row : rows)
        expect_chain_messages(row);
}

// Three parts of a pass that share the same frame but differ in their prefixes. A uniform entry
// must name a uniform of the effect and bind it to a value, a slider or a parameter that exists. A
// suppressor's value must have the shape of its slider: "s" takes one number, while "v" takes
// exactly two integers, so [1, 2.5] fails at index 1, [1, 2, 3] by its count and a bare 1 by not
// being an array.
TEST(BgfxChainMessages, UniformsSuppressorsAndClearStates)
{
    std::string const uniform = "Error: t.json: passes[0]: uniforms[0]: ";
    // Used for the suppressors, whose messages give no index of their own; with several in one
    // pass the text does not tell which one failed.
    std::string const pass = "Error: t.json: passes[0]: ";
    // For the clear color the count is checked before the entries: [1, 0, 0] gets the message
    // about four values, while [1, "x", 0, 0] has the right count and is told which entry is
    // wrong.
    std::string const clear = "Error: t.json: passes[0]: clear state: ";
    message_case const rows[] = {
        {with_uniform("[]"), uniform + "Must be an object\n\n"},
        {with_uniform("{}"), uniform + "Must have string value 'uniform' (what uniform are we mapping?)\n\n"},
        {with_uniform(R"({"uniform": 5})"), uniform + "Value 'uniform' must be a string\n\n"},
        {with_uniform(R"({"uniform": "u_nope", "value": 1})"),
         uniform + "Uniform 'u_nope does not appear to exist\n\n"},
        {with_uniform(R"({"uniform": "u_tex_size0"})"),
         uniform + "Unrecognized uniform type for uniform binding u_tex_size0\n"},
        {with_uniform(R"({"uniform": "u_tex_size0", "value": "x"})"),
         uniform + "Value 'value' must be numeric or an array\n\n"},
        {with_uniform(R"({"uniform": "u_tex_size0", "slider": 1})"), uniform + "Value 'slider' must be a string\n\n"},
        {with_uniform(R"({"uniform": "u_tex_size0", "slider": "nos"})"), uniform + "Slider 'nos' does not exist\n\n"},
        {with_uniform(R"({"uniform": "u_tex_size0", "parameter": true})"),
         uniform + "Value 'parameter' must be a string\n\n"},
        {with_uniform(R"({"uniform": "u_tex_size0", "parameter": "nop"})"),
         uniform + "Parameter 'nop' does not exist\n\n"},
        // Suppressors carry the pass's prefix.
        {with_suppressor("0"), pass + "Must be an object\n\n"},
        {with_suppressor(R"({"name": "s", "value": 0, "condition": "equal"})"),
         pass + "Value 'type' must be a string\n\n"},
        {with_suppressor(R"({"type": "x"})"), pass + "Must have string value 'name'\n\n"},
        {with_suppressor(R"({"type": "x", "name": 1})"), pass + "Value 'name' must be a string\n\n"},
        {with_suppressor(R"({"type": "x", "name": "s"})"), pass + "Must have numeric or array value 'value'\n\n"},
        {with_suppressor(R"({"type": "x", "name": "s", "value": "0"})"),
         pass + "Value 'value' must be a number or array the size of the corresponding slider type\n\n"},
        {with_suppressor(R"({"type": "x", "name": "v", "value": [1, 2.5]})"), pass + "value[1] must be an integer\n\n"},
        {with_suppressor(R"({"type": "x", "name": "v", "value": [1, 2, 3]})"), pass + "Expected 2 values, got 3\n\n"},
        {with_suppressor(R"({"type": "x", "name": "v", "value": 1})"),
         pass + "Value 'value' must be an array of 2 integers\n\n"},
        {with_suppressor(R"({"type": "x", "name": "s", "value": [1]})"),
         pass + "Value 'value' must be a number for slider 's'\n\n"},
        {with_suppressor(R"({"type": "x", "name": "zz", "value": 1})"), pass + "Slider 'zz' does not exist\n\n"},
        // Clear states.
        {with_clear("5"), clear + "Must be an object\n\n"},
        {with_clear(R"({"clearcolor": [1, 0, 0]})"),
         clear + "'clearcolor' must be an array of four numeric RGBA values representing the color to which to clear "
                 "the color buffer\n\n"},
        {with_clear(R"({"cleardepth": "deep"})"),
         clear + "'cleardepth' must be a numeric value representing the depth to which to clear the depth buffer\n\n"},
        {with_clear(R"({"clearstencil": null})"),
         clear + "'clearstencil' must be a numeric value representing the stencil value to which to clear the "
                 "stencil buffer\n\n"},
        {with_clear(R"({"clearcolor": [1, "x", 0, 0]})"), clear + "clearcolor[1] must be a numeric value\n\n"},
    };
    for (message_case const &row : rows)
        expect_chain_messages(row);
}

// Sliders, parameters and targets are read from the chain itself, so no pass is needed. Most
// slider members have two messages, one for a missing member and one for a wrong type. A step of 0
// and one of 1e300, which is beyond the range of a float, are refused with the same text. Target
// sizes end at 65535, so 65536 is the first width too large, and a negative height or a scale of
// 1e9 is refused as well.
TEST(BgfxChainMessages, SlidersParametersAndTargets)
{
    std::string const s = "Error: t.json: sliders[0]: ";
    std::string const p = "Error: t.json: parameters[0]; ";
    std::string const t = "Error: t.json: targets[0]: ";
    // A valid slider to start from. The helper below cuts it at commas, so no value in it may
    // contain one.
    std::string const full = R"("name": "s", "min": 0, "default": 0, "max": 1, "step": 0.5, "type": "float",
        "screen": "any", "format": "%f", "text": "t")";
    // Each row drops or breaks one member of the full slider; the messages have no line end.
    auto without = [&full](std::string const &key, std::string const &replacement = "")
    {
        // Works on a copy, so every row starts again from the complete slider.
        std::string text = full;
        // The quotes belong to the search, so a key is not found inside a longer word. The key
        // must be one of the members above, or the erase below throws.
        std::size_t const at = text.find("\"" + key + "\"");
        std::size_t end = text.find(',', at);
        // Takes the comma along with the member: dropping "min" removes the text from its opening
        // quote up to and including the comma after 0. "text" is the last member and has no comma,
        // so the cut runs to the end.
        end = end == std::string::npos ? text.size() : end + 1;
        text.erase(at, end - at);
        // Needed when the last member is dropped: what remains ends in a comma and a space, and a
        // comma before the closing brace would be a parse error instead of the message wanted.
        while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == ','))
            text.pop_back();
        // The replacement may go in front because the order of members in an object does not
        // matter. Without one the member is simply missing.
        if (!replacement.empty())
            text = replacement + ", " + text;
        return slider(text);
    };
    message_case const rows[] = {
        {with_slider("\"x\""), s + "Must be an object\n\n"},
        {with_slider(without("name")), s + "Must have string value 'name'\n"},
        {with_slider(without("name", R"("name": 2)")), s + "Value 'name' must be a string\n"},
        {with_slider(without("min")), s + "Must have a number or array value 'min'\n"},
        {with_slider(without("min", R"("min": "0")")),
         s + "Value 'min' must be a number or an array the size of the corresponding slider type\n"},
        {with_slider(without("default")), s + "Must have a number or array value 'default'\n"},
        {with_slider(without("default", R"("default": {})")),
         s + "Value 'default' must be a number or an array the size of the corresponding slider type\n"},
        {with_slider(without("max")), s + "Must have a number or array value 'max'\n"},
        {with_slider(without("max", R"("max": true)")),
         s + "Value 'max' must be a number or an array the size of the corresponding slider type\n"},
        {with_slider(without("step")), s + "Must have a number value 'step'\n"},
        {with_slider(without("step", R"("step": "1")")),
         s + "Value 'step' must be a number (how much does this slider increment by internally?)\n"},
        {with_slider(without("step", R"("step": 0)")), s + "Value 'step' must be a non-zero number\n"},
        {with_slider(without("step", R"("step": 1e300)")), s + "Value 'step' must be a non-zero number\n"},
        {with_slider(without("type")), s + "Must have string value 'type'\n"},
        {with_slider(without("type", R"("type": 1)")),
         s + "Value 'type' must be a string (what type of slider is this? [int_enum, int, float])\n"},
        {with_slider(without("screen")), s + "Must have string value 'screen'\n"},
        {with_slider(without("screen", R"("screen": [])")),
         s + "Value 'screen' must be a string (what type of output device does this slider apply to? [none, raster, "
             "vector, crt, lcd, non_vector, any])\n"},
        {with_slider(without("format")), s + "Must have string value 'format'\n"},
        {with_slider(without("format", R"("format": 1)")), s + "Value 'format' must be a string\n"},
        {with_slider(without("text")), s + "Must have string value 'text'\n"},
        {with_slider(without("text", R"("text": 1)")),
         s + "Value 'text' must be a string (how would you explain it?)\n"},
        {with_slider(slider(full + R"(, "strings": "On")")), s + "Value 'strings' must be an array\n"},
        {with_slider(slider(full + R"(, "strings": ["Off", 1])")), s + "Slider 's': strings[1]: must be a string\n\n"},
        {with_slider(slider(std::string(SLIDER_BASE) + R"(, "min": 0, "default": [0, 0, 0], "max": [1, 1, 1])")),
         s + "Slider 's': value 'min' must be an array\n"},
        {with_slider(
             slider(std::string(SLIDER_BASE) + R"(, "min": [0, 0, 0], "default": [0, 0, 0], "max": [1, "1", 1])")),
         s + "Slider 's': 'max': Entry 1 must be a number\n\n"},
        {with_slider(slider(std::string(SLIDER_BASE) + R"(, "min": [0, 0], "default": [0, 0, 0], "max": [1, 1, 1])")),
         s + "Slider 's': value 'min' must have 3 entries\n"},
        {with_slider(without("default", R"("default": [0])")), s + "Slider 's': value 'default' must be a number\n"},
        // Parameters: the semicolon of their prefix.
        {with_parameter("[]"), p + "Must be an object\n\n"},
        {with_parameter(R"({"type": "frame"})"), p + "Must have string value 'name'\n\n"},
        {with_parameter(R"({"name": 1})"), p + "Value 'name' must be a string\n\n"},
        {with_parameter(R"({"name": "p"})"), p + "Must have string value 'type'\n\n"},
        {with_parameter(R"({"name": "p", "type": 0})"), p + "Value 'type' must be a string\n\n"},
        {with_parameter(R"({"name": "p", "type": "frame", "period": "2"})"), p + "Value 'period' must be numeric\n\n"},
        {with_parameter(R"({"name": "p", "type": "time", "limit": false})"), p + "Value 'limit' must be numeric\n\n"},
        // Targets.
        {with_target("1"), t + "Must be an object\n\n"},
        {with_target(R"({"mode": "guest"})"), t + "Must have string value 'name'\n\n"},
        {with_target(R"({"name": 1})"), t + "Value 'name' must be a string\n\n"},
        {with_target(R"({"name": "a"})"), t + "Must have string enum 'mode'\n\n"},
        {with_target(R"({"name": "a", "mode": 0})"),
         t + "Value 'mode' must be a string (what screens does this apply to?)\n\n"},
        {with_target(R"({"name": "a", "mode": "guest", "bilinear": "yes"})"),
         t + "Value 'bilinear' must be a boolean\n\n"},
        {with_target(R"({"name": "a", "mode": "guest", "doublebuffer": 1})"),
         t + "Value 'doublebuffer' must be a boolean\n\n"},
        {with_target(R"({"name": "a", "mode": "guest", "scale": "2"})"),
         t + "Value 'scale' must be a numeric value\n\n"},
        {with_target(R"({"name": "a", "mode": "custom", "height": 4})"),
         t + "Target 'a': Must have numeric value 'width'\n\n"},
        {with_target(R"({"name": "a", "mode": "custom", "width": "4"})"),
         t + "Target 'a': Value 'width' must be a number\n\n"},
        {with_target(R"({"name": "a", "mode": "custom", "width": 4})"),
         t + "Target 'a': Must have numeric value 'height'\n\n"},
        {with_target(R"({"name": "a", "mode": "custom", "width": 4, "height": []})"),
         t + "Target 'a': Value 'height' must be a number\n\n"},
        {with_target(R"({"name": "a", "mode": "custom", "width": 65536, "height": 4})"),
         t + "Target 'a': Value 'width' must be between 0 and 65535\n\n"},
        {with_target(R"({"name": "a", "mode": "custom", "width": 4, "height": -3})"),
         t + "Target 'a': Value 'height' must be between 0 and 65535\n\n"},
        {with_target(R"({"name": "a", "mode": "guest", "scale": 1e9})"),
         t + "Target 'a': Value 'scale' must be between 0 and 65535\n\n"},
    };
    for (message_case const &row : rows)
        expect_chain_messages(row);
}

// A '%' anywhere in a file's names reaches the output as it is.
TEST(BgfxChainMessages, PercentSignsArePrintedAsText)
{
    // If the message were used as a format string, "%s" and "%d" would read arguments that were
    // never passed and "%n" would write through one. The marks of expand are "%A" and "%B", so the
    // expected text stays as written.
    expect_chain_messages({with_input(R"({"sampler": "s_tex", "option": "%s%n%d"})"),
                           "Error: t.json: passes[0]: input[0]: Option '%s%n%d' does not exist\n\n"});
}

// These files fail before or at the top of the reader, and the warning channel tells the cases
// apart: a file that does not open, one that does not parse, with the parser's reason, and one
// that parses but is no chain.
TEST(BgfxChainFiles, OpenAndParseFailuresWarnAndLeaveNoChain)
{
    bgfx_rig rig;
    // The comma between "author" and "passes" is missing.
    rig.write("chains/broken.json", R"({"name": "n", "author": "a" "passes": []})");
    // A complete chain followed by a second value, which must not be ignored.
    rig.write("chains/trailing.json", R"({"name": "n", "author": "a", "passes": []} [])");
    // Comments of both kinds are accepted, before the root and between members; this file is the
    // one that has to load.
    rig.write("chains/commented.json", R"(// a comment
        {"name": "n", /* here too */ "author": "a", "passes": []})");
    // A hundred thousand nested arrays, enough to exhaust the stack of a parser that calls itself
    // for each level. The text is valid JSON, so the expected warning is about loading and not
    // about parsing: the root is simply no object.
    rig.write("chains/deep.json", std::string(100000, '[') + std::string(100000, ']'));
    rig.write("chains/empty.json", "");
    struct
    {
        // Given without the ending, which the loader adds.
        char const *name;
        // Only the warnings are compared here; a line on the error channel would go unnoticed by
        // this test.
        char const *warnings;
    } const rows[] = {
        {"absent", "Unable to open chain file %B/chains/absent.json, falling back to no post processing\n"},
        {"broken", "Unable to parse chain %B/chains/broken.json. Errors returned:\n"
                   "Missing a comma or '}' after an object member.\n"},
        {"trailing", "Unable to parse chain %B/chains/trailing.json. Errors returned:\n"
                     "The document root must not be followed by other values.\n"},
        {"empty", "Unable to parse chain %B/chains/empty.json. Errors returned:\nThe document is empty.\n"},
        {"deep", "Unable to load chain %B/chains/deep.json, falling back to no post processing\n"},
    };
    for (auto const &row : rows)
    {
        // All rows share one rig, so the output of the row before has to go.
        rig.output().clear();
        std::unique_ptr<bgfx_chain> chain(rig.chains().load_chain(row.name, 0));
        EXPECT_EQ(chain, nullptr) << row.name;
        EXPECT_EQ(rig.output().warnings(), expand(row.warnings, rig)) << row.name;
    }
    rig.output().clear();
    // The name already carries its ending here and must not get a second one.
    std::unique_ptr<bgfx_chain> chain(rig.chains().load_chain("commented.json", 0));
    // Stops the test on null, as the next check goes through the pointer.
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->name(), "n");
    EXPECT_EQ(rig.output().warnings(), "");
}

// The counterpart of message_case for effects.
struct effect_case
{
    // The whole text of the effect file, written as "e.json" in each row.
    std::string file;
    std::string expected; // before "Unable to load effect e\n"
};

// As with the chains, each row adds one member and so fixes the order: depth, cull, write, vertex,
// fragment or pixel, uniforms. "fragment" does not fall back: a wrong type there fails although a
// good "pixel" is present, and a wrong "pixel" fails although a good "fragment" is. Shader files
// come last, after all checks of the JSON.
TEST(BgfxEffectMessages, EveryCheckInOrder)
{
    // Names the effect as it was asked for, without folder or ending.
    std::string const e = "Error: Effect 'e': ";
    // Everything up to the uniforms, valid and without braces, so the later rows need to show only
    // the uniform part.
    std::string const base = R"("depth": {}, "cull": {}, "write": {}, "vertex": "vs_quad", "fragment": "fs_texture")";
    effect_case const rows[] = {
        {"[]", e + "Must have object value 'depth' (what are our Z-buffer settings?)\n\n"},
        {R"({"depth": 1})", e + "Must have object value 'depth' (what are our Z-buffer settings?)\n\n"},
        {R"({"depth": {}})", e + "Must have object value 'cull' (do we cull triangles based on winding?)\n\n"},
        {R"({"depth": {}, "cull": {}, "write": []})",
         e + "Must have object value 'write' (what are our color buffer write settings?)\n\n"},
        {R"({"depth": {}, "cull": {}, "write": {}})",
         e + "Must have string value 'vertex' (what is our vertex shader?)\n\n"},
        {R"({"depth": {}, "cull": {}, "write": {}, "vertex": 1})", e + "Value 'vertex' must be a string\n\n"},
        {R"({"depth": {}, "cull": {}, "write": {}, "vertex": "vs_quad"})",
         e + "Must have string value named 'fragment' or 'pixel' (what is our fragment/pixel shader?)\n\n"},
        {R"({"depth": {}, "cull": {}, "write": {}, "vertex": "vs_quad", "fragment": 1, "pixel": "fs_texture"})",
         e + "Value 'fragment' must be a string\n\n"},
        {R"({"depth": {}, "cull": {}, "write": {}, "vertex": "vs_quad", "fragment": "fs_texture", "pixel": 1})",
         e + "Value 'pixel' must be a string\n\n"},
        {"{" + base + "}", e + "Must have array value 'uniforms' (what are our shader's parameters?)\n\n"},
        {"{" + base + R"(, "uniforms": {}})", e + "Value 'uniforms' must be an array\n\n"},
        {"{" + base + R"(, "uniforms": [1]})",
         e + "uniforms[0]: Must have string value 'name' (what is this uniform called in the shader code?)\n\n"},
        {"{" + base + R"(, "uniforms": [{"name": "a", "type": "vec4", "values": []}, {"name": 1}]})",
         e + "uniforms[1]: Value 'name' must be a string\n\n"},
        {"{" + base + R"(, "uniforms": [{"name": "a", "values": []}]})",
         e + "uniforms[0]: Must have string value 'type' [int, vec4, mat3, mat4]\n\n"},
        {"{" + base + R"(, "uniforms": [{"name": "a", "type": 2, "values": []}]})",
         e + "uniforms[0]: Must have string value 'type' [int, vec4, mat3, mat4]\n\n"},
        {"{" + base + R"(, "uniforms": [{"name": "a", "type": "vec4"}]})",
         e + "uniforms[0]: Must have array value 'values' (what are the uniform's default values?)\n\n"},
        {"{" + base + R"(, "uniforms": [{"name": "a", "type": "vec4", "values": 1}]})",
         e + "uniforms[0]: Value 'values' must be an array\n\n"},
        {"{" + base + R"(, "uniforms": [{"name": "a", "type": "vec4", "values": [1, "2"]}]})",
         e + "uniforms[0]: Value 'values' must hold only numbers\n\n"},
        // The shaders: a missing one, and one that leaves its folder.
        {R"({"depth": {}, "cull": {}, "write": {}, "vertex": "vs_none", "fragment": "fs_texture", "uniforms": []})",
         "Unable to load shader %B/shaders/glsl/vs_none.bin\n"},
        {R"({"depth": {}, "cull": {}, "write": {}, "vertex": "vs_quad", "fragment": "/etc/passwd", "uniforms": []})",
         "BGFX: shader name '/etc/passwd' leaves the shaders folder\n"},
    };
    for (effect_case const &row : rows)
    {
        // A new rig for each row, so no effect or shader of an earlier row can be found again.
        bgfx_rig rig;
        rig.write("effects/e.json", row.file);
        rig.output().clear();
        // Calls the loading step itself and not the cached lookup, because the messages of the
        // load are the subject here.
        EXPECT_EQ(rig.effects().load_effect(rig.options(), "e"), nullptr) << row.file;
        EXPECT_EQ(rig.output().errors(), expand(row.expected, rig) + "Unable to load effect e\n") << row.file;
        // Validation makes the same checks and says the same, but for the manager's line.
        rig.output().clear();
        // Validates the same file again without loading it.
        EXPECT_FALSE(effect_manager::validate_effect(rig.options(), "e")) << row.file;
        // The search at position 0 tests for a prefix. A missing shader file makes validation fail
        // without a word, while a shader name that leaves its folder is reported just as in a
        // load.
        if (row.expected.rfind("Unable to load shader", 0) != 0)
            EXPECT_EQ(rig.output().errors(), expand(row.expected, rig)) << row.file;
        else
            EXPECT_EQ(rig.output().errors(), "") << row.file;
    }
}

// These requests end before any member is checked, so the line "Unable to load effect" does not
// follow. A name with ".json" is taken as it is and the others get the ending. A name that climbs
// out of the effects folder is refused by its text, even though it would lead to another folder of
// the same tree.
TEST(BgfxEffectMessages, FilesThatDoNotOpenOrParse)
{
    bgfx_rig rig;
    rig.write("effects/empty.json", "");
    // The object is closed and complete, so the parser's complaint can only concern the text after
    // it.
    rig.write("effects/trailing.json", R"({"depth": {}} x)");
    struct
    {
        // Passed to the manager unchanged, with or without its ending.
        char const *name;
        // The complete error channel for this name, with "%B" still to be expanded.
        char const *errors;
    } const rows[] = {
        {"absent", "Unable to open effect file %B/effects/absent.json\n"},
        {"empty", "Unable to parse effect %B/effects/empty.json. Errors returned:\nThe document is empty.\n"},
        {"trailing.json", "Unable to parse effect %B/effects/trailing.json. Errors returned:\n"
                          "The document root must not be followed by other values.\n"},
        // A name that is exactly the ending is used as it is.
        {".json", "Unable to open effect file %B/effects/.json\n"},
        {"../chains/default", "BGFX: effect name '../chains/default' leaves the effects folder\n"},
    };
    for (auto const &row : rows)
    {
        rig.output().clear();
        // Goes through the cached lookup, which must give null for each of these names.
        EXPECT_EQ(rig.effects().get_or_load_effect(rig.options(), row.name), nullptr) << row.name;
        EXPECT_EQ(rig.output().errors(), expand(row.errors, rig)) << row.name;
    }
}

} // namespace
