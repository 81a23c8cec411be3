/*
 * Runs the configuration manager against real files in a temporary folder and checks what it
 * loads, what it writes back and what it reports. The usual course is to write the cfg files, call
 * build() for a machine pointed at that folder, register recorders to watch the handlers, then
 * load, change state and save. A load reads the controller, default and system files in that order
 * between an INIT and a FINAL pass, and elements no handler claims are kept for the next save.
 * Results are read back as text, through the XML reader or with xmllint, and messages through
 * output_capture.
 */
#include "emu/config.h"

#include "emu/bookkeeping.h"
#include "emu/emucore.h"
#include "lib/util/xmlfile.h"

#include "tests/support/outputcapture.h"
#include "tests/support/periphdevices.h"
#include "settingsrig.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"

#include "osd/modules/osdnet.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace zelk::test;

namespace
{

constexpr int PRIORITY = 151;

// Wraps system elements in a root with version 10, the version the loader accepts. The text goes
// in unescaped, so callers pass finished markup.
std::string config_file(std::string_view systems)
{
    return "<?xml version=\"1.0\"?>\n<zelkconfig version=\"10\">\n" + std::string(systems) + "</zelkconfig>\n";
}

// A system file whose unhandled element nests to the given total depth.
std::string nested_config(int levels)
{
    // The root and the system element are the first two levels, so the loop adds levels - 2 nested
    // elements: 1024 gives 1022 of them, the number the nesting test counts. The rec element sits
    // beside the chain, so a recorder can tell whether any of the file was applied.
    std::string inner;
    for (int i = 2; i < levels; ++i)
        inner += "<u>\n";
    for (int i = 2; i < levels; ++i)
        inner += "</u>";
    return config_file("<system name=\"cfgsys\"><rec n=\"1\"/>" + inner + "</system>\n");
}

// The table is indexed by the enumerator's value, so its order has to follow config_type, and a
// new enumerator needs a name here or the lookup runs past the end.
char const *type_name(config_type type)
{
    static char const *const names[] = {"INIT", "CONTROLLER", "DEFAULT", "SYSTEM", "FINAL"};
    return names[int(type)];
}

// Holds one machine and the log of handler calls, on top of the temporary folder from TempDirTest.
// A test may call build() several times; files and m_calls outlive the machine, so a loop over
// rows has to clear what it does not want to keep.
class ConfigFiles : public TempDirTest
{
protected:
    // Adapters are registered through a static call rather than on the fixture, so they are
    // cleared at both ends to keep one test's adapters out of the next.
    ConfigFiles() { clear_netdev(); }
    ~ConfigFiles() override { clear_netdev(); }

    void build(game_driver const &system = driver_cfgsys, std::string const &ctrlr = {})
    {
        // On a second build() the new machine is constructed before the assignment destroys the
        // old one. Tests that build more than once therefore reset m_machine first, so that two
        // machines are not alive together.
        m_machine = std::make_unique<test_machine>(system,
                                                   [&](emu_options &options)
                                                   {
                                                       options.set_value("cfg_directory", tmp("cfg").c_str(), PRIORITY);
                                                       options.set_value("ctrlrpath", tmp("ctrlr").c_str(), PRIORITY);
                                                       // An empty name leaves the option at its default
                                                       // instead of setting it to an empty text.
                                                       if (!ctrlr.empty())
                                                           options.set_value("ctrlr", ctrlr.c_str(), PRIORITY);
                                                   });
    }

    configuration_manager &config() { return m_machine->machine().configuration(); }

    // A handler that records every load call as "TYPE level name-attribute" and writes what a
    // test asks for when saving.
    void add_recorder(char const *name, std::function<void(config_type, util::xml::data_node *)> save = {})
    {
        // Handlers must be registered after build(), since they belong to that machine's manager,
        // and before the load or save they are meant to see. The load side captures this and
        // appends to the fixture's m_calls, so the log survives the machine.
        config().config_register(
            name,
            configuration_manager::load_delegate(
                [this, n = std::string(name)](config_type type, config_level level, util::xml::data_node const *node)
                {
                    // The level is logged as its number. A system file's rec element with n="1"
                    // gives "rec SYSTEM 4 1"; a call without a node, as in the INIT and FINAL
                    // passes, stops after the level: "rec INIT 0".
                    std::string entry = n + " " + type_name(type) + " " + std::to_string(int(level));
                    if (node)
                        entry += std::string(" ") + node->get_attribute_string("n", "-");
                    m_calls.push_back(entry);
                }),
            configuration_manager::save_delegate(
                [save](config_type type, util::xml::data_node *node)
                {
                    // A recorder made without a save function has an empty std::function, and
                    // calling that would throw; it writes nothing instead. The node check lets the
                    // tests' own functions use the node without testing it.
                    if (save && node)
                        save(type, node);
                }));
    }

    std::string cfg(std::string_view name) const { return tmp("cfg/" + std::string(name)); }
    void write_cfg(std::string_view name, std::string_view text)
    {
        // The folder is made here and not by build(), so a test that writes no file starts without
        // one.
        std::filesystem::create_directories(tmp("cfg"));
        write_file(cfg(name), text);
    }

    // Evaluates one XPath expression with xmllint. The exit status is not looked at and error
    // output is dropped, so a missing file, a failed expression and an empty result all come back
    // as an empty string. Expect a definite value, such as a count of "0", where that difference
    // matters.
    std::string xpath(std::string const &file, std::string const &expr)
    {
        command_result const result =
            run_command("xmllint --xpath " + shell_quote(expr) + " " + shell_quote(file) + " 2>/dev/null");
        std::string out = result.out;
        // The tool ends its output with a newline, which would spoil comparisons such as the one
        // with "10".
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }

    std::unique_ptr<test_machine> m_machine;
    // Grows over all loads of a test; nothing but an explicit clear() empties it.
    std::vector<std::string> m_calls;
};

TEST_F(ConfigFiles, XmllintJudgesTheWrittenFiles)
{
    ZELK_REQUIRE_TOOL("xmllint");
    test_netdev::register_adapter("test0");
    // Has to stand before build(), because the two network devices are added while the machine's
    // configuration is put together. They give the network element two device entries to save.
    settings_configuration scope(
        [](machine_config &config)
        {
            config.device_add("net1", TEST_NETWORK, 0);
            config.device_add("net2", TEST_NETWORK, 0);
        });
    // Unknown elements in an order that is not the name order, with text, attributes and depth,
    // in the form the program writes them.
    write_cfg("cfgsys.cfg", "<?xml version=\"1.0\"?>\n"
                            "<zelkconfig version=\"10\">\n"
                            "    <system name=\"cfgsys\">\n"
                            "        <zzrender mode=\"gl\" b=\"2\">\n"
                            "            <screen n=\"0\">\n"
                            "                wide &amp; tall\n"
                            "            </screen>\n"
                            "        </zzrender>\n"
                            "        <counters>\n"
                            "            <coins index=\"1\" number=\"4\" />\n"
                            "        </counters>\n"
                            "        <aardvark x=\"1\" />\n"
                            "    </system>\n"
                            "</zelkconfig>\n");
    // The save overwrites cfgsys.cfg, so the comparison at the end needs this copy of the input.
    std::string const before = tmp("before.xml");
    write_file(before, read_file(cfg("cfgsys.cfg")));

    build();
    m_machine->start_all_devices();
    EXPECT_TRUE(config().load_settings());
    bookkeeping_manager &books = m_machine->machine().bookkeeping();
    // The count of 4 comes from the file, so the counters element reached its handler and is not
    // one of the unknown elements carried over.
    EXPECT_EQ(books.coin_counter_get_count(1), 4);
    // Two rising edges on counter 3, which had no entry in the file; it is saved as the second
    // coins element, with number 2.
    books.coin_counter_w(3, 1);
    books.coin_counter_w(3, 0);
    books.coin_counter_w(3, 1);
    config().save_settings();

    for (char const *name : {"default.cfg", "cfgsys.cfg"})
    {
        EXPECT_EQ(run_command("xmllint --noout " + shell_quote(cfg(name))).status, 0) << name;
        EXPECT_EQ(xpath(cfg(name), "string(/zelkconfig/@version)"), "10") << name;
        EXPECT_EQ(xpath(cfg(name), "count(/zelkconfig/system)"), "1") << name;
        // The nested find calls locate the second newline, and the substring up to and including
        // it is the first two lines.
        std::string const text = read_file(cfg(name));
        // The text writer's byte-order mark and line ends, then the tree writer's two lines.
        EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1),
                  "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n"
                  "<!-- This file is autogenerated; comments and unknown tags will be stripped -->\r\n")
            << name;
    }
    EXPECT_EQ(xpath(cfg("default.cfg"), "string(/zelkconfig/system/@name)"), "default");
    EXPECT_EQ(xpath(cfg("cfgsys.cfg"), "string(/zelkconfig/system/@name)"), "cfgsys");
    // Nothing of the default file belongs to the counters or the network: it is empty.
    EXPECT_EQ(xpath(cfg("default.cfg"), "count(/zelkconfig/system/*)"), "0");

    // Registered elements in name order, then the carried-over ones in the order they were read.
    std::vector<std::string> names;
    // Asks for one child more than expected: the fifth position gives an empty name, which shows
    // that nothing follows the fourth.
    for (int n = 1; n <= 5; ++n)
        names.push_back(xpath(cfg("cfgsys.cfg"), "name(/zelkconfig/system/*[" + std::to_string(n) + "])"));
    EXPECT_EQ(names, (std::vector<std::string>{"counters", "network", "zzrender", "aardvark", ""}));

    EXPECT_EQ(xpath(cfg("cfgsys.cfg"), "string(/zelkconfig/system/counters/coins[1]/@index)"), "1");
    EXPECT_EQ(xpath(cfg("cfgsys.cfg"), "string(/zelkconfig/system/counters/coins[2]/@number)"), "2");
    EXPECT_EQ(xpath(cfg("cfgsys.cfg"), "count(/zelkconfig/system/network/device)"), "2");
    EXPECT_EQ(xpath(cfg("cfgsys.cfg"), "string(/zelkconfig/system/network/device[2]/@tag)"), ":net2");

    // The unknown element is the same element after the round trip, canonically.
    auto canonical = [&](std::string const &file, std::string const &element)
    {
        // Cuts the element out into a file of its own and returns its canonical form, in which
        // attribute order and quoting no longer differ but text and white space still count. That
        // is why the input above is indented the way the program writes it. The fragment file is
        // reused by every call, so the result is returned as text and not as a path.
        std::string const fragment = tmp("fragment.xml");
        write_file(fragment, xpath(file, "/zelkconfig/system/" + element));
        return run_command("xmllint --c14n " + shell_quote(fragment)).out;
    };
    std::string const old_render = canonical(before, "zzrender");
    // Guards the next comparison: two failed extractions would both be empty and compare equal.
    EXPECT_NE(old_render.find("wide &amp; tall"), std::string::npos);
    EXPECT_EQ(canonical(cfg("cfgsys.cfg"), "zzrender"), old_render);
    EXPECT_EQ(canonical(cfg("cfgsys.cfg"), "aardvark"), canonical(before, "aardvark"));
}

TEST_F(ConfigFiles, CountersAreLeftOutWhenEveryCountIsZero)
{
    ZELK_REQUIRE_TOOL("xmllint");
    build();
    // No coin has been counted, so the tickets alone must be enough to bring the counters element
    // into the file.
    m_machine->machine().bookkeeping().increment_dispensed_tickets(2);
    config().save_settings();
    EXPECT_EQ(xpath(cfg("cfgsys.cfg"), "count(/zelkconfig/system/counters/tickets)"), "1");

    // 2 - 2 brings the total back to zero. The second save writes the file anew, so the element
    // from the first one must not linger.
    m_machine->machine().bookkeeping().increment_dispensed_tickets(-2);
    config().save_settings();
    EXPECT_EQ(xpath(cfg("cfgsys.cfg"), "count(/zelkconfig/system/counters)"), "0");
    // Counting every child as well rules out that another handler leaves an empty element behind.
    EXPECT_EQ(xpath(cfg("cfgsys.cfg"), "count(/zelkconfig/system/*)"), "0");
}

TEST_F(ConfigFiles, TwoSystemElementsBothApplyAndBothAreCarriedOver)
{
    // Each system element carries a rec for the handler and a keep element nobody handles. The one
    // in the middle names another system, so both its parts should be dropped.
    write_cfg("cfgsys.cfg", config_file("<system name=\"cfgsys\"><rec n=\"1\"/><keep1/></system>\n"
                                        "<system name=\"cfgother\"><rec n=\"x\"/><keep2/></system>\n"
                                        "<system name=\"cfgsys\"><rec n=\"2\"/><keep3 a=\"b\"/></system>\n"));
    build();
    add_recorder("rec");
    output_capture out;
    EXPECT_TRUE(config().load_settings());
    // The handler is called once for each matching element, in file order; the x of the other
    // system never appears, while INIT and FINAL come once around both.
    EXPECT_EQ(m_calls, (std::vector<std::string>{"rec INIT 0", "rec SYSTEM 4 1", "rec SYSTEM 4 2", "rec FINAL 0"}));
    EXPECT_NE(
        out.verbose().find("Ignoring configuration for system cfgother in system configuration file cfgsys.cfg\n"),
        std::string::npos);

    config().save_settings();
    util::xml::file::ptr const tree = util::xml::file::string_read(read_file(cfg("cfgsys.cfg")).c_str(), nullptr);
    ASSERT_TRUE(tree);
    util::xml::data_node const *const system = tree->get_child("zelkconfig")->get_child("system");
    std::vector<std::string> children;
    for (auto const *child = system->get_first_child(); child; child = child->get_next())
        children.emplace_back(child->get_name());
    // The leftovers of both matching elements end up in a single system element. keep2 is gone
    // with its system, and rec is absent because it is a registered name whose handler wrote
    // nothing.
    EXPECT_EQ(children, (std::vector<std::string>{"keep1", "keep3"}));
}

TEST_F(ConfigFiles, HandlersUnderOneNameShareOneElement)
{
    // One row says which of two handlers with the same name add an attribute when the system file
    // is saved. Two elements would show up as two entries, one element filled by both as a single
    // entry "first second".
    struct row
    {
        bool first_writes;
        bool second_writes;
        std::vector<std::string> elements; // "shared" elements written, as their attribute names
    };
    row const rows[] = {
        {true, true, {"first second"}},
        {false, true, {"second"}}, // the emptied element is replaced by a fresh one
        {true, false, {"first"}},
        {false, false, {}},
    };
    for (row const &r : rows)
    {
        build();
        // Captured by reference in the second handler, so the machine that holds the handler has
        // to go before this variable does.
        bool second_saw_fresh = false;
        // Registration order is the order of the save calls, which lets the second handler look at
        // what the first one left.
        add_recorder("shared",
                     [&](config_type type, util::xml::data_node *node)
                     {
                         // Acts on the system file alone, since that is the file read back below;
                         // the default file is saved through the same handlers.
                         if (type == config_type::SYSTEM && r.first_writes)
                             node->set_attribute("first", "1");
                     });
        add_recorder("shared",
                     [&](config_type type, util::xml::data_node *node)
                     {
                         if (type != config_type::SYSTEM)
                             return;
                         // Without attributes the node is untouched by the first handler. In the
                         // first row it already carries "first", so this becomes false.
                         second_saw_fresh = !node->count_attributes();
                         if (r.second_writes)
                             node->set_attribute("second", "1");
                     });
        config().save_settings();
        EXPECT_EQ(second_saw_fresh, !r.first_writes);

        util::xml::file::ptr const tree = util::xml::file::string_read(read_file(cfg("cfgsys.cfg")).c_str(), nullptr);
        ASSERT_TRUE(tree);
        std::vector<std::string> elements;
        util::xml::data_node const *const system = tree->get_child("zelkconfig")->get_child("system");
        // Steps through siblings of the same name, so a second shared element would be found and
        // not hidden behind the first.
        for (auto const *node = system->get_child("shared"); node; node = node->get_next_sibling("shared"))
        {
            std::string attrs;
            for (auto const &attr : node->attributes())
                attrs += (attrs.empty() ? "" : " ") + attr.name;
            elements.push_back(attrs);
        }
        EXPECT_EQ(elements, r.elements) << r.first_writes << r.second_writes;
        // Ends the handlers' use of second_saw_fresh before the iteration does, and lets the next
        // build() start without an old machine.
        m_machine.reset();
    }
}

TEST_F(ConfigFiles, WithoutHandlersTheDefaultFileStillCountsAndIsCarriedOver)
{
    // The default file holds one element for "default", with attributes, nesting and text to carry
    // over, and one for a system that does not belong in this file.
    write_cfg("default.cfg",
              config_file("<system name=\"default\"><alpha v=\"1\"><deep/></alpha><beta>t</beta></system>\n"
                          "<system name=\"cfgsys\"><gamma/></system>\n"));
    build();
    // A second manager on the same machine, with nothing registered on it, so every element in the
    // file counts as unknown.
    configuration_manager bare(m_machine->machine());
    output_capture out;
    // The result is about the system file: default.cfg is read here and its elements are kept, yet
    // the answer is false because there is no cfgsys.cfg.
    EXPECT_FALSE(bare.load_settings());
    EXPECT_NE(
        out.verbose().find("Ignoring configuration for system cfgsys in default configuration file default.cfg\n"),
        std::string::npos);
    bare.save_settings();
    std::string const text = read_file(cfg("default.cfg"));
    EXPECT_NE(text.find("<alpha v=\"1\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<deep />"), std::string::npos) << text;
    util::xml::file::ptr const tree = util::xml::file::string_read(text.c_str(), nullptr);
    ASSERT_TRUE(tree);
    util::xml::data_node const *const beta = tree->get_child("zelkconfig")->get_child("system")->get_child("beta");
    ASSERT_TRUE(beta);
    EXPECT_STREQ(beta->get_value(), "t");
    // An element ignored for its system name is not carried over either.
    EXPECT_EQ(text.find("gamma"), std::string::npos) << text;
}

TEST_F(ConfigFiles, MissingFilesAreOnlyNotedVerbosely)
{
    build();
    output_capture out;
    EXPECT_FALSE(config().load_settings());
    // The exact text also fixes the order, default file before system file. A first start without
    // any files is normal, so warnings and errors must stay empty.
    EXPECT_EQ(out.verbose(), "Configuration file default.cfg not found\nConfiguration file cfgsys.cfg not found\n");
    EXPECT_EQ(out.warnings(), "");
    EXPECT_EQ(out.errors(), "");
}

TEST_F(ConfigFiles, UnusableFilesAreIgnoredWarnedAboutAndKeptAside)
{
    ZELK_REQUIRE_TOOL("xmllint");
    ZELK_REQUIRE_TOOL("cmp");
    // One row is a file that cannot be used: where it lies, its text, and the exact warning the
    // load gives.
    struct row
    {
        char const *name;
        std::string text;
        char const *warning;
    };
    // The rows cover an older and a newer version, broken markup, a wrong root, a missing version,
    // which reads as 0, and nesting one level deeper than the 1024 that the next test loads
    // without trouble.
    row const rows[] = {
        {"cfgsys.cfg",
         "<?xml version=\"1.0\"?>\n<zelkconfig version=\"9\"><system name=\"cfgsys\"><rec "
         "n=\"1\"/><old/></system></zelkconfig>\n",
         "Configuration file cfgsys.cfg has unsupported version 9\n"},
        {"cfgsys.cfg", "<zelkconfig version=\"10\"><system name=\"cfgsys\"><rec n=\"1\">\n</zelkconfig>\n",
         "Error parsing XML configuration file cfgsys.cfg\n"},
        {"cfgsys.cfg", "<otherroot version=\"10\"><system name=\"cfgsys\"><rec n=\"1\"/></system></otherroot>\n",
         "Could not find root zelkconfig element in configuration file cfgsys.cfg\n"},
        {"cfgsys.cfg", "<zelkconfig><system name=\"cfgsys\"><rec n=\"1\"/></system></zelkconfig>\n",
         "Configuration file cfgsys.cfg has unsupported version 0\n"},
        {"default.cfg",
         "<?xml version=\"1.0\"?>\n<zelkconfig version=\"11\"><system name=\"default\"><rec "
         "n=\"1\"/></system></zelkconfig>\n",
         "Configuration file default.cfg has unsupported version 11\n"},
        {"cfgsys.cfg", nested_config(1025), "Error parsing XML configuration file cfgsys.cfg\n"},
    };
    for (row const &r : rows)
    {
        // Clears backups of the row before. A leftover .1.bak would take the name this row expects
        // to be free.
        std::filesystem::remove_all(tmp("cfg"));
        write_cfg(r.name, r.text);
        std::string const original = tmp("original");
        // Kept outside the cfg folder, because the file inside it is renamed and replaced by the
        // save.
        write_file(original, r.text);
        build();
        // Writes the same attribute for each file type, so the later check for "new" works whether
        // the row spoiled the default or the system file.
        add_recorder("rec", [](config_type, util::xml::data_node *node) { node->set_attribute("n", "new"); });
        // The log is a member of the fixture and still holds the calls of earlier rows.
        m_calls.clear();
        {
            output_capture out;
            EXPECT_FALSE(config().load_settings()) << r.warning;
            // The whole text is compared, so the load gives this one warning and does not mention
            // the backup, which is made by the save.
            EXPECT_EQ(out.warnings(), r.warning);
        }
        // The file's handlers never saw an element of it.
        EXPECT_EQ(m_calls, (std::vector<std::string>{"rec INIT 0", "rec FINAL 0"})) << r.warning;

        // An older copy aside stays; this one takes the next name.
        std::string const name = r.name;
        // Occupies the first backup name. The save then has to choose .1.bak, and must not
        // overwrite what is already there.
        write_file(cfg(name + ".bak"), "an older backup");
        output_capture out;
        config().save_settings();
        EXPECT_EQ(out.warnings(), "Keeping unusable configuration file " + name + " as " + name + ".1.bak\n");
        EXPECT_EQ(read_file(cfg(name + ".bak")), "an older backup");
        // A byte for byte comparison: the kept file is the user's text as it was, not a rewritten
        // version of it.
        EXPECT_EQ(run_command("cmp -s " + shell_quote(original) + " " + shell_quote(cfg(name + ".1.bak"))).status, 0)
            << r.warning;
        EXPECT_EQ(run_command("xmllint --noout " + shell_quote(cfg(name))).status, 0) << r.warning;
        // The name is free after the move, so the save writes a complete new file there with the
        // handler's present value.
        EXPECT_EQ(xpath(cfg(name), "string(/zelkconfig/system/rec/@n)"), "new") << r.warning;

        // Once replaced, the next save has nothing to keep aside.
        output_capture again;
        config().save_settings();
        EXPECT_EQ(again.warnings(), "");
        m_machine.reset();
    }
}

TEST_F(ConfigFiles, DeepNestingNeitherGrowsTheFileNorFillsTheDisk)
{
    ZELK_REQUIRE_TOOL("du");
    ZELK_REQUIRE_TOOL("xmllint");
    // Total size of the cfg folder in bytes. The tool prints the number, a tab and the path;
    // stoull stops at the tab. The folder has to exist by then, since output without a leading
    // number would make stoull throw.
    auto const folder_bytes = [&]
    {
        std::string const out = run_command("du -sb " + shell_quote(tmp("cfg"))).out;
        return std::stoull(out);
    };

    // the deepest file read is carried over as it was, and xmllint takes what is written
    write_cfg("cfgsys.cfg", nested_config(1024));
    build();
    EXPECT_TRUE(config().load_settings());
    config().save_settings();
    m_machine.reset();
    // (xmllint stops at 256 levels unless told otherwise)
    EXPECT_EQ(run_command("xmllint --huge --xpath 'count(//u)' " + shell_quote(cfg("cfgsys.cfg"))).out, "1022\n");

    // far deeper: refused, kept aside once, and the run adds only the small new file
    std::filesystem::remove_all(tmp("cfg"));
    // Each nested level costs eight bytes, four to open and four to close, so this text is about
    // 1.6 MB. Against that size the new file, limited to 4096 bytes below, cannot contain any
    // large part of the chain.
    std::string const deep = nested_config(200000);
    write_cfg("cfgsys.cfg", deep);
    std::uint64_t const before = folder_bytes();
    build();
    {
        output_capture out;
        EXPECT_FALSE(config().load_settings());
        config().save_settings();
        // The first save has already moved the deep file aside and put a usable one in its place,
        // so this one replaces a small file.
        config().save_settings();
    }
    m_machine.reset();
    // Equal length shows the whole file was kept and not cut at the depth where reading stopped.
    EXPECT_EQ(std::filesystem::file_size(cfg("cfgsys.cfg.bak")), deep.size());
    EXPECT_LT(std::filesystem::file_size(cfg("cfgsys.cfg")), 4096U);
    EXPECT_LT(folder_bytes(), before + deep.size() + 8192U);
}

TEST_F(ConfigFiles, ControllerFileAppliesByNameAndFamily)
{
    std::filesystem::create_directories(tmp("ctrlr"));
    // The names stand for the cases a controller file can address: everything, this system, its
    // source file, two relatives of the system, and one unrelated system.
    write_file(tmp("ctrlr/pad.cfg"), config_file("<system name=\"default\"><rec n=\"d\"/></system>\n"
                                                 "<system name=\"cfgsys\"><rec n=\"s\"/></system>\n"
                                                 "<system name=\"settingsrig.cpp\"><rec n=\"src\"/></system>\n"
                                                 "<system name=\"cfgbios\"><rec n=\"p\"/></system>\n"
                                                 "<system name=\"cfgroot\"><rec n=\"g\"/></system>\n"
                                                 "<system name=\"cfgother\"><rec n=\"o\"/></system>\n"));
    build(driver_cfgsys, "pad");
    add_recorder("rec");
    output_capture out;
    // A controller file that applies does not change the result, which stays false while there is
    // no system file.
    EXPECT_FALSE(config().load_settings());
    // Calls follow the order in the file, not the level: the levels arrive as 0, 4, 1, 2, 3. A
    // handler that wants the more specific setting to win has to compare levels itself. The
    // unrelated "o" is not passed on.
    EXPECT_EQ(m_calls, (std::vector<std::string>{"rec INIT 0", "rec CONTROLLER 0 d", "rec CONTROLLER 4 s",
                                                 "rec CONTROLLER 1 src", "rec CONTROLLER 2 p", "rec CONTROLLER 3 g",
                                                 "rec FINAL 0"}));
    // The controller file is dealt with before the default and system files are looked for. No
    // line is printed for the unrelated cfgother.
    EXPECT_EQ(out.verbose(),
              "Attempting to parse: pad.cfg\n"
              "Applying default configuration from controller configuration file pad.cfg\n"
              "Applying configuration for system cfgsys from controller configuration file pad.cfg\n"
              "Applying configuration for source file settingsrig.cpp from controller configuration "
              "file pad.cfg\n"
              "Applying configuration for parent/BIOS cfgbios from controller configuration file pad.cfg\n"
              "Applying configuration for parent/BIOS cfgroot from controller configuration file pad.cfg\n"
              "Configuration file default.cfg not found\n"
              "Configuration file cfgsys.cfg not found\n");

    // Controller files keep nothing for the files written.
    config().save_settings();
    // The recorder writes nothing when saving, so a rec in the output could come only from
    // elements held over from the controller file.
    EXPECT_EQ(read_file(cfg("cfgsys.cfg")).find("rec"), std::string::npos);
}

TEST_F(ConfigFiles, AMissingControllerFileIsFatalAndAnEmptyOneIsSkipped)
{
    build(driver_cfgsys, "nosuch");
    try
    {
        // Unlike a missing default or system file, a controller file that was asked for by name
        // has to exist; the load ends with an exception.
        config().load_settings();
        // Reached only when nothing was thrown. It records the failure without throwing, so the
        // test goes on after the handler.
        ADD_FAILURE() << "no error";
    }
    catch (emu_fatalerror const &error)
    {
        EXPECT_STREQ(error.what(), "Could not load controller configuration file nosuch.cfg");
        EXPECT_EQ(error.exit_code(), 0);
    }
    m_machine.reset();

    // With an empty name build() does not set the option at all, so this load runs without a
    // controller file and must not throw.
    build(driver_cfgsys, "");
    output_capture out;
    EXPECT_NO_THROW(config().load_settings());
    EXPECT_EQ(out.verbose().find("pad"), std::string::npos);
}

using zelk::test::file_size_limit;

TEST_F(ConfigFiles, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary)
{
    // A count and an unhandled element, so the old file has something of both kinds to lose.
    std::string const old_text = config_file("<system name=\"cfgsys\"><counters><coins index=\"0\" number=\"7\"/>"
                                             "</counters><kept/></system>\n");
    write_cfg("cfgsys.cfg", old_text);
    build();
    EXPECT_TRUE(config().load_settings());
    // Raises the loaded 7 to 8 in memory. The file keeps 7 until a save succeeds, which is how the
    // two saves are told apart.
    m_machine->machine().bookkeeping().coin_counter_w(0, 1);

    output_capture out;
    {
        // Holds for this block alone: its destructor lifts the limit, so the later save is free of
        // it. Both new files are larger than the limit allows.
        file_size_limit const limit(64);
        config().save_settings();
    }
    // Two warnings show that the failure on the default file does not stop the attempt on the
    // system file.
    EXPECT_EQ(out.warnings(),
              "Error writing configuration file default.cfg\nError writing configuration file cfgsys.cfg\n");
    EXPECT_EQ(read_file(cfg("cfgsys.cfg")), old_text);
    // There was no default file before, so a failed write must leave none, not even a partial one.
    EXPECT_FALSE(std::filesystem::exists(cfg("default.cfg")));
    // Listing the folder catches a leftover under any name, without having to know how the writer
    // names its temporary files.
    std::vector<std::string> names;
    for (auto const &entry : std::filesystem::directory_iterator(tmp("cfg")))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"cfgsys.cfg"});

    // Without the limit the same save goes through.
    config().save_settings();
    // The failed save did not use up or reset the pending state: 7 from the file plus one edge is
    // written as 8.
    EXPECT_NE(read_file(cfg("cfgsys.cfg")).find("number=\"8\""), std::string::npos);
}

} // anonymous namespace
