// Plug-in descriptions found on disk, plugin.ini, and the start flags the Lua start-up settles.
#include "frontend/pluginopts.h"
#include "frontend/zelkmgr.h"

#include "emu/emucore.h"
#include "emu/emuopts.h"

#include "lib/util/corefile.h"

#include "tests/support/outputcapture.h"
#include "tests/support/testosd.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace zelk::test;

namespace
{

// Base for the tests of plugin_options. Its helpers build plug-in folders below the test's
// temporary folder and feed ini text to the parser from memory, so no test depends on plug-ins
// installed on the host.
class PluginOptions : public TempDirTest
{
protected:
    // One plugin.json per folder, so that the host's listing order does not matter.
    std::string fixture(std::string const &folder, std::string const &text, char const *file = "plugin.json")
    {
        // Missing parent folders are created too and an existing folder is no error, so a case
        // such as "root/start_true/nested" can go inside an earlier case's folder.
        std::filesystem::create_directories(tmp(folder));
        std::string const path = tmp(folder + "/" + file);
        write_file(path, text);
        return path;
    }

    // Builds a complete description as JSON text. start_member is pasted in right after the "type"
    // value, so it must bring its own leading comma, as in ",\"start\":\"true\""; left empty, the
    // description has no "start" at all. The name is not escaped, so it must not hold quotes or
    // backslashes.
    static std::string description(char const *name, char const *start_member = "")
    {
        return std::string("{\"plugin\":{\"name\":\"") + name + "\",\"description\":\"the " + name +
               " plug-in\",\"type\":\"plugin\"" + start_member + "}}";
    }

    static std::map<std::string, plugin_options::plugin> by_name(plugin_options const &opts)
    {
        // Keyed by name, since scan order follows the host. emplace keeps the first of two entries
        // with the same name, so the map's size counts distinct names, not loaded entries.
        std::map<std::string, plugin_options::plugin> result;
        for (plugin_options::plugin const &p : opts.plugins())
            result.emplace(p.name, p);
        return result;
    }

    static void parse_ini(plugin_options &opts, std::string const &text)
    {
        util::core_file::ptr file;
        // open_ram returns an error code, so false means success. The ASSERT macro needs a
        // function returning void and leaves just this helper, not the calling test.
        ASSERT_FALSE(util::core_file::open_ram(text.data(), text.size(), OPEN_FLAG_READ, file));
        opts.parse_ini_file(*file);
    }
};

// Works in two passes over one tree: each description is first loaded alone into a fresh
// plugin_options and its message checked, then the whole tree, bad files included, is scanned flat
// and in depth.
TEST_F(PluginOptions, DescriptionsFlagsAndRejections)
{
    struct fixture_case
    {
        char const *folder;
        std::string text;
        char const *file;
        // A format whose %s becomes the file's path. A null pointer means the file is written for
        // the later scan but not loaded directly.
        char const *message; // empty: loaded
    };
    // 200000 unclosed brackets: a parser that recursed without a limit would run out of stack
    // here, while the case expects an ordinary parse error.
    std::string const deep(200000, '[');
    fixture_case const cases[] = {
        {"root/start_true", description("start_true", ",\"start\":\"true\""), "plugin.json", ""},
        {"root/start_false", description("start_false", ",\"start\":\"false\""), "plugin.json", ""},
        {"root/start_caps", description("start_caps", ",\"start\":\"True\""), "plugin.json", ""},
        {"root/start_missing", description("start_missing"), "plugin.json", ""},
        {"root/start_number", description("start_number", ",\"start\":1"), "plugin.json",
         "Bad plugin definition file %s:\n"},
        {"root/other_case", description("other_case"), "Plugin.json", nullptr},
        {"root/empty", "", "plugin.json",
         "Unable to parse plugin definition file %s. Errors returned:\nThe document is empty."},
        {"root/malformed", "{\"plugin\":", "plugin.json",
         "Unable to parse plugin definition file %s. Errors returned:\n"},
        {"root/deep", deep, "plugin.json", "Unable to parse plugin definition file %s. Errors returned:\n"},
        {"root/no_plugin", "{\"other\":{}}", "plugin.json", "Bad plugin definition file %s:\n"},
        {"root/plugin_array", "{\"plugin\":[]}", "plugin.json", "Bad plugin definition file %s:\n"},
        {"root/name_number", "{\"plugin\":{\"name\":5,\"description\":\"d\",\"type\":\"t\"}}", "plugin.json",
         "Bad plugin definition file %s:\n"},
        {"root/no_type", "{\"plugin\":{\"name\":\"n\",\"description\":\"d\"}}", "plugin.json",
         "Bad plugin definition file %s:\n"},
        {"root/string_root", "\"plugin\"", "plugin.json", "Bad plugin definition file %s:\n"},
        {"root/array_root", "[1,2]", "plugin.json", "Bad plugin definition file %s:\n"},
        {"root/start_true/nested", description("nested"), "plugin.json", ""},
    };
    bool const have_jq = require_tool("jq");
    for (fixture_case const &c : cases)
    {
        std::string const path = fixture(c.folder, c.text, c.file);
        if (!c.message)
            continue;
        plugin_options opts;
        output_capture capture;
        bool const loaded = opts.load_plugin(path);
        EXPECT_EQ(loaded, !*c.message) << c.folder;
        std::string const expected = util::string_format(c.message, path);
        // A message that stops at "Errors returned:\n" is followed by the JSON parser's own
        // wording, so just the prefix is compared. The "root/empty" message goes on to "The
        // document is empty." and is therefore compared in full.
        if (expected.find("Errors returned:\n") != std::string::npos && expected.back() == '\n')
        {
            EXPECT_EQ(capture.errors().substr(0, expected.size()), expected) << c.folder;
        }
        else
        {
            EXPECT_EQ(capture.errors(), expected) << c.folder;
        }
        // No newline follows the parser's own text.
        if (!loaded && capture.errors().find("Unable to parse") == 0)
        {
            EXPECT_NE(capture.errors().back(), '\n') << c.folder;
        }
        if (have_jq)
        {
            // jq 1.6 exits 0 on an empty file with -e alone, so it counts the values: a
            // description is exactly one JSON value.
            bool const parsed = capture.errors().find("Unable to parse") == std::string::npos;
            // Asks jq whether the text is JSON at all, which is not the same as being a valid
            // description: "[1,2]" fails to load with "Bad plugin definition file", yet jq must
            // accept it.
            EXPECT_EQ(run_command("jq -e -s 'length == 1' " + shell_quote(path) + " >/dev/null 2>&1").status == 0,
                      parsed)
                << c.folder;
        }
    }

    // A description in the scanned folder itself, and the scan with and without descending.
    std::string const top = fixture("root", description("top"));
    plugin_options flat;
    {
        output_capture capture;
        flat.scan_directory(tmp("root"), false);
    }
    // Without descending, the description lying directly in "root" is the one result, although its
    // subfolders hold valid ones.
    ASSERT_EQ(flat.plugins().size(), 1u);
    EXPECT_EQ(flat.plugins().front().name, "top");
    EXPECT_EQ(flat.plugins().front().directory, tmp("root"));

    // A fresh object, so that the entry found by the flat scan is not counted again.
    plugin_options deep_scan;
    {
        output_capture capture;
        deep_scan.scan_directory(tmp("root"), true);
    }
    auto const found = by_name(deep_scan);
    // The six are top, start_true, start_false, start_caps, start_missing and nested. The rejected
    // files add no entry and do not stop the scan.
    EXPECT_EQ(found.size(), 6u);
    EXPECT_TRUE(found.at("start_true").start);
    EXPECT_FALSE(found.at("start_false").start);
    // The comparison with "true" is case-sensitive: "True" loads without an error but leaves the
    // flag off.
    EXPECT_FALSE(found.at("start_caps").start);
    EXPECT_FALSE(found.at("start_missing").start);
    EXPECT_EQ(found.count("other_case"), 0u);
    // Below a plug-in's own folder, found only when descending.
    EXPECT_EQ(found.at("nested").directory, tmp("root/start_true/nested"));
    EXPECT_EQ(found.at("start_true").description, "the start_true plug-in");

    // A folder that cannot be listed is passed over without a word.
    output_capture capture;
    deep_scan.scan_directory(tmp("nowhere"), true);
    EXPECT_EQ(capture.errors(), "");
}

// Loads one file twice, first by a bare relative name and then by its full path, to fix how the
// folder is recorded and which entry find() returns.
TEST_F(PluginOptions, RelativePathsDuplicatesAndFind)
{
    std::string const path = fixture("dup", description("twice", ",\"start\":\"true\""));
    std::filesystem::path const previous = std::filesystem::current_path();
    std::filesystem::current_path(tmp("dup"));
    plugin_options opts;
    bool const relative = opts.load_plugin("plugin.json");
    // The working folder belongs to the whole process, so it is put back before the first ASSERT,
    // which could otherwise leave the test with later tests running in "dup".
    std::filesystem::current_path(previous);
    ASSERT_TRUE(relative);
    ASSERT_TRUE(opts.load_plugin(path));
    // Loading does not merge duplicates: the same description gives two entries.
    ASSERT_EQ(opts.plugins().size(), 2u);
    EXPECT_EQ(opts.plugins().front().directory, ".");
    // The address is compared, not the name, to prove that the first of the two equal entries is
    // returned.
    EXPECT_EQ(opts.find("twice"), &opts.plugins().front());
    EXPECT_EQ(opts.find("twic"), nullptr);
    EXPECT_EQ(opts.find("Twice"), nullptr);
}

TEST_F(PluginOptions, PluginIni)
{
    plugin_options empty;
    // With no plug-ins even the header is left out.
    EXPECT_EQ(empty.output_ini(), "");

    plugin_options opts;
    opts.plugins().push_back({"alpha", "a", "plugin", ".", true});
    opts.plugins().push_back({"beta_with_a_long_name_here", "b", "library", ".", false});
    // Short names are padded with spaces to line up the values, while the 26-character name is
    // written whole and still gets one space before its value.
    EXPECT_EQ(opts.output_ini(), "#\n# PLUGINS OPTIONS\n#\n"
                                 "alpha                     1\n"
                                 "beta_with_a_long_name_here 0\n");

    // A 0 clears a description's "true"; a plug-in that is gone is ignored.
    parse_ini(opts, "alpha 0\nbeta_with_a_long_name_here 1\ngone 1\n");
    EXPECT_FALSE(opts.plugins().front().start);
    EXPECT_TRUE(opts.plugins().back().start);

    // A bad line throws and changes no flag.
    EXPECT_THROW(parse_ini(opts, "alpha 1\nbeta_with_a_long_name_here maybe\n"), options_exception);
    // "alpha 1" stands before the bad line and is valid by itself, yet alpha stays off: no flag is
    // applied until the whole text has parsed.
    EXPECT_FALSE(opts.plugins().front().start);
    EXPECT_TRUE(opts.plugins().back().start);
}

// Runs the manager's real Lua start-up against the plug-in and ini folders of the test and records
// what came of it.
class PluginStart : public PluginOptions
{
protected:
    // start() already destroys the manager on its normal way out. This covers an exception other
    // than emu_fatalerror, which would leave start() early with the manager still alive.
    void TearDown() override { zelk_machine_manager::destroy(); }

    struct outcome
    {
        // Stays empty when start-up did not throw.
        std::string fatal;
        std::string errors;
        std::string warnings;
        std::map<std::string, bool> flags;
    };

    // Options, OSD and manager are new for each call, so what carries over from one call to the
    // next is what lies on disk: the plug-in folders and plugin.ini.
    outcome start(std::vector<std::pair<char const *, std::string>> const &settings)
    {
        emu_options options;
        options.set_value("pluginspath", tmp("plugins"), OPTION_PRIORITY_CMDLINE);
        options.set_value("inipath", tmp("ini"), OPTION_PRIORITY_CMDLINE);
        for (auto const &[name, value] : settings)
            options.set_value(name, value, OPTION_PRIORITY_CMDLINE);
        test_osd_interface osd;
        zelk_machine_manager *const manager = zelk_machine_manager::instance(options, osd);
        outcome result;
        output_capture capture;
        try
        {
            manager->start_luaengine();
        }
        catch (emu_fatalerror const &error)
        {
            result.fatal = error.what();
        }
        result.errors = capture.errors();
        result.warnings = capture.warnings();
        // The flags are copied out after a fatal error too, and before destroy() takes the manager
        // and its plug-in list away.
        for (plugin_options::plugin const &p : manager->plugins().plugins())
            result.flags[p.name] = p.start;
        // The manager was built on the local options and osd, so it has to go before they do.
        zelk_machine_manager::destroy();
        return result;
    }
};

TEST_F(PluginStart, IniPluginAndNopluginOptions)
{
    fixture("plugins/alpha", description("alpha"));
    fixture("plugins/beta", description("beta", ",\"start\":\"true\""));
    fixture("plugins/gamma", description("gamma"));
    std::filesystem::create_directories(tmp("ini"));

    // plugin.ini first, then "plugin" (empty pieces dropped), then "noplugin", which wins.
    write_file(tmp("ini/plugin.ini"), "beta 0\ngamma 1\n");
    outcome r = start({{"plugin", "alpha,,beta,"}, {"noplugin", "gamma"}});
    EXPECT_EQ(r.fatal, "");
    // Step by step: plugin.ini turns beta off and gamma on, "plugin" then turns alpha and beta on,
    // and "noplugin" turns gamma off again.
    EXPECT_EQ(r.flags, (std::map<std::string, bool>{{"alpha", true}, {"beta", true}, {"gamma", false}}));
    // No boot.lua in the plug-in folder: start-up ends quietly.
    EXPECT_EQ(r.warnings, "");

    // A bad plugin.ini is reported and start-up goes on with the descriptions' flags.
    write_file(tmp("ini/plugin.ini"), "beta maybe\n");
    r = start({});
    EXPECT_EQ(r.fatal, "");
    EXPECT_EQ(r.errors, "**Error loading plugin.ini**\n");
    // beta is on because its description says "true"; the value "maybe" did not reach it.
    EXPECT_TRUE(r.flags.at("beta"));

    // Names are not trimmed: " alpha" is unknown, and fatal.
    r = start({{"plugin", " alpha"}});
    // The two spaces after the colon are the message's own and the one that belongs to the name.
    EXPECT_EQ(r.fatal, "Fatal error: Could not load plugin:  alpha\n");
    r = start({{"noplugin", "delta"}});
    EXPECT_EQ(r.fatal, "Fatal error: Unknown plugin: delta\n");

    // With plug-ins off nothing is scanned, so "console" finds no console plug-in.
    r = start({{"plugins", "0"}, {"console", "1"}});
    EXPECT_EQ(r.fatal, "Fatal error: Console plugin not found.\n");
    EXPECT_TRUE(r.flags.empty());

    // Added this late because the call before needs "console" to fail.
    fixture("plugins/console", description("console"));
    r = start({{"console", "1"}, {"noplugin", "console"}});
    EXPECT_EQ(r.fatal, "");
    // "console" is applied after "noplugin", so it wins even when both name the same plug-in.
    EXPECT_TRUE(r.flags.at("console"));
}

} // namespace
