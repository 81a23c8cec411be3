// The layouts a render target loads: the views generated for the machine's screens (judged by
// xmllint), artwork found on the artwork path in folders and zip archives, the parents' and the
// built-in layouts, damaged built-in records, and the target's toggles, layers and saved
// toggles over loaded views.
#include "emu/render/render.h"

#include "emu/config.h"
#include "emu/drivenum.h"
#include "emu/emucore.h"
#include "emu/emuinfo.h"
#include "emu/emuopts.h"
#include "emu/machine.h"
#include "emu/screen.h"

#include "lib/util/corefile.h"
#include "lib/util/language.h"
#include "lib/osdcore/osdfile.h"
#include "lib/util/xmlfile.h"

#include "tests/support/outputcapture.h"
#include "tests/support/rendersystems.h"
#include "tests/support/testsupport.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using zelk::test::output_capture;
using zelk::test::plain_screens;
using zelk::test::render_screen;
using zelk::test::render_screens;
using zelk::test::run_command;
using zelk::test::screen_machine;
using zelk::test::screen_system;
using zelk::test::shell_quote;
using zelk::test::traced_opens;

// Gathers pointers in the order the enumerator walks down from the root device. The devices stay
// owned by the machine, so the vector must not be used after the machine is gone.
std::vector<screen_device *> machine_screens(running_machine &machine)
{
    std::vector<screen_device *> result;
    for (screen_device &screen : screen_device_enumerator(machine.root_device()))
        result.push_back(&screen);
    return result;
}

// Lists the views by index, so comparing the whole vector checks count, order and wording at once.
// A view the target cannot use has no entry here, which the tests with TARGET_NO_ART rely on.
std::vector<std::string> view_names(render_target const &target)
{
    std::vector<std::string> result;
    for (std::size_t i = 0; i < target.view_count(); ++i)
        result.push_back(target.view_name(unsigned(i)));
    return result;
}

// The attribute values xmllint prints for an attribute query such as //view/@name, with the
// multiplication sign it writes as a character reference back in UTF-8.
std::vector<std::string> attribute_values(std::string const &out)
{
    // Scans for the two characters that open a value, then for the closing quote. For `
    // name="Cocktail"` the opening is found at 5 and the closing quote at 15, so 15 - 5 - 2 = 8
    // characters are taken from position 7.
    std::vector<std::string> result;
    for (std::size_t at = out.find("=\""); at != std::string::npos; at = out.find("=\"", at))
    {
        std::size_t const end = out.find('"', at + 2);
        std::string value = out.substr(at + 2, end - at - 2);
        // The six-character reference becomes the two UTF-8 bytes of the sign. Searching again
        // from the same spot cannot loop, because the replacement contains no ampersand.
        for (std::size_t ref = value.find("&#xD7;"); ref != std::string::npos; ref = value.find("&#xD7;", ref))
            value.replace(ref, 6, "\xc3\x97");
        result.push_back(value);
        // Stepping past the closing quote keeps it from being taken for part of the next match.
        // The loop header has no step that moves on, so the loop depends on this one.
        at = end + 1;
    }
    return result;
}

// Fixture that generates a layout, writes it to disk and reads it back through xmllint, so that a
// separate XML parser judges the text. The positions come back as printed strings, so a change of
// number format fails a test just as a wrong value does.
class GeneratedViews : public zelk::test::TempDirTest
{
protected:
    // The generated document for the machine's screens, written with the XML writer.
    std::string write_layout(running_machine &machine, bool together = true)
    {
        // The counter gives each call its own file name, so a second layout written in the same
        // test does not overwrite the first.
        std::string const path = tmp("generated" + std::to_string(m_count++) + ".lay");
        util::xml::file::ptr const doc = render_generate_screen_layout(machine_screens(machine), together);
        util::core_file::ptr file;
        // The calls return an error value that is false on success. EXPECT is used because gtest's
        // ASSERT macros cannot be used in a function that returns a value.
        EXPECT_FALSE(util::core_file::open(path, OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, file));
        EXPECT_FALSE(doc->write(*file));
        // The file is let go before the path is handed out, since xmllint opens it by name from
        // another process and needs the complete text there.
        file.reset();
        return path;
    }
    // Runs one XPath query and returns its printed result. Error output is dropped, so a query
    // that fails comes back as an empty string and shows up as a mismatch in the caller's
    // comparison.
    static std::string xpath(std::string const &path, std::string const &query)
    {
        std::string out =
            run_command("xmllint --xpath " + shell_quote(query) + " " + shell_quote(path) + " 2>/dev/null").out;
        // xmllint ends its output with a newline, which would otherwise spoil comparisons with
        // plain strings such as "180".
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }
    static std::vector<std::string> names(std::string const &path)
    {
        return attribute_values(xpath(path, "//view/@name"));
    }
    // index, x, y, width and height of the n-th screen (from 1) of the named view.
    static std::string screen_at(std::string const &path, std::string const &view, int n)
    {
        // XPath counts positions from 1, so n is used as it is. The view name is put between
        // single quotes and so must not contain an apostrophe itself.
        std::string const s = "//view[@name='" + view + "']/screen[" + std::to_string(n) + "]";
        // Five attributes are joined into one string so that a single comparison covers a
        // placement, for example "1 1.007500 0.000000 1.000000 0.750000". A screen that does not
        // exist gives just the four separating spaces, because XPath turns an empty node set into
        // an empty string.
        return xpath(path, "concat(" + s + "/@index, ' ', " + s + "/bounds/@x, ' ', " + s + "/bounds/@y, ' ', " + s +
                               "/bounds/@width, ' ', " + s + "/bounds/@height)");
    }

private:
    int m_count = 0;
};

// The UTF-8 bytes of the multiplication sign, the same two that attribute_values puts back, so
// expected and queried names compare byte for byte.
std::string const TIMES = "\xc3\x97";

// The four arrangements in one row or one column, in the order they follow the Standard views when
// there are two or more screens.
std::vector<std::string> linear_views()
{
    return {"Left-to-Right", "Left-to-Right (Gapless)", "Top-to-Bottom", "Top-to-Bottom (Gapless)"};
}

// Builds the four names for one grid. The second pair swaps the numbers: 3 and 2 give "3×2
// Left-to-Right, Top-to-Bottom" and "2×3 Top-to-Bottom, Left-to-Right", each followed by its
// gapless twin.
std::vector<std::string> tiled_views(unsigned major, unsigned minor)
{
    std::string const across = std::to_string(major) + TIMES + std::to_string(minor);
    std::string const down = std::to_string(minor) + TIMES + std::to_string(major);
    return {across + " Left-to-Right, Top-to-Bottom", across + " Left-to-Right, Top-to-Bottom (Gapless)",
            down + " Top-to-Bottom, Left-to-Right", down + " Top-to-Bottom, Left-to-Right (Gapless)"};
}

// Names in order for 1, 2, 3, 5 and 12 screens of 4:3; the target loads exactly that document.
TEST_F(GeneratedViews, NamesInOrder)
{
    ZELK_REQUIRE_TOOL("xmllint");
    auto const standard = [](unsigned count)
    {
        std::vector<std::string> result;
        for (unsigned i = 0; i < count; ++i)
            result.push_back("Screen " + std::to_string(i) + " Standard (4:3)");
        return result;
    };
    auto const join = [](std::vector<std::vector<std::string>> const &parts)
    {
        std::vector<std::string> result;
        for (auto const &part : parts)
            result.insert(result.end(), part.begin(), part.end());
        return result;
    };
    // One screen has no arrangements, two get the row and column views plus Cocktail, and from
    // three on grids take the place of Cocktail. For 12 screens that makes 12 Standard, 4 linear
    // and 2 × 4 tiled names, 24 in all.
    struct
    {
        unsigned screens;
        std::vector<std::string> names;
    } const cases[] = {
        {1, {"Screen 0 Standard (4:3)", "Cocktail"}},
        {2, join({standard(2), linear_views(), {"Cocktail"}})},
        {3, join({standard(3), linear_views(), tiled_views(2, 2)})},
        {5, join({standard(5), linear_views(), tiled_views(3, 2)})},
        {12, join({standard(12), linear_views(), tiled_views(6, 2), tiled_views(4, 3)})},
    };
    for (auto const &c : cases)
    {
        // The rig is asked for no screens of its own, so the configured list alone decides how
        // many there are and in which order.
        screen_machine rig(screen_system::NONE, render_screens(plain_screens(c.screens)));
        std::string const path = write_layout(rig.machine());
        // The names are checked twice, in the written document and in a target that makes its own
        // search. Equal lists plus a single layout file mean that the target got its views from
        // the generated layout and nothing else.
        EXPECT_EQ(names(path), c.names) << c.screens;
        render_target &target = *rig.render().target_alloc();
        EXPECT_EQ(view_names(target), c.names) << c.screens;
        ASSERT_EQ(target.layout_files().size(), 1u);
        EXPECT_FALSE(target.have_external_art());
    }
}

// The grids for 3 to 12 screens: each pair is major x minor, both directions.
TEST_F(GeneratedViews, TiledViewsPerScreenCount)
{
    ZELK_REQUIRE_TOOL("xmllint");
    // The first grid is half the count rounded up, by 2: 7 screens give 4 by 2 with one cell to
    // spare. From 8 screens on a second grid follows, a third of the count rounded up, by 3: 10
    // screens give 4 by 3.
    struct
    {
        unsigned screens;
        std::vector<std::pair<unsigned, unsigned>> grids;
    } const cases[] = {{3, {{2, 2}}},          {4, {{2, 2}}},         {5, {{3, 2}}},         {6, {{3, 2}}},
                       {7, {{4, 2}}},          {8, {{4, 2}, {3, 3}}}, {9, {{5, 2}, {3, 3}}}, {10, {{5, 2}, {4, 3}}},
                       {11, {{6, 2}, {4, 3}}}, {12, {{6, 2}, {4, 3}}}};
    for (auto const &c : cases)
    {
        screen_machine rig(screen_system::NONE, render_screens(plain_screens(c.screens)));
        std::vector<std::string> const all = names(write_layout(rig.machine()));
        std::vector<std::string> expected;
        for (auto const &[major, minor] : c.grids)
        {
            auto const views = tiled_views(major, minor);
            expected.insert(expected.end(), views.begin(), views.end());
        }
        // The tiled names start after one Standard view per screen and the four linear ones; for 8
        // screens that is position 12. The size has to be asserted first, because moving the
        // iterator past the end would be undefined.
        ASSERT_GE(all.size(), c.screens + 4) << c.screens;
        EXPECT_EQ(std::vector<std::string>(all.begin() + c.screens + 4, all.end()), expected) << c.screens;
    }
}

TEST_F(GeneratedViews, OneScreenPositions)
{
    ZELK_REQUIRE_TOOL("xmllint");
    // The upper Cocktail copy sits above the origin, at minus its height and a gap. The gap fits
    // 1% of the shorter side: 3 + 0.03 = 3.03 for a 4 by 3 screen, and 4 + 0.03 = 4.03 once it is
    // turned to 3 by 4. A pixel view appears when the pixels have another ratio than the screen:
    // 320 by 224 reduces by 32 to 10:7, while 320 by 240 is 4:3 already.
    struct
    {
        render_screen screen;
        std::vector<std::string> names;
        std::string lower;   // the Standard view's screen, and the Cocktail view's lower one
        std::string flipped; // the Cocktail view's upper copy
    } const cases[] = {
        {{320, 240, ROT0}, {"Screen 0 Standard (4:3)", "Cocktail"}, "0 0 0 4 3", "0 0 -3.030000 4 3"},
        {{320, 224, ROT0},
         {"Screen 0 Standard (4:3)", "Screen 0 Pixel Aspect (10:7)", "Cocktail"},
         "0 0 0 4 3",
         "0 0 -3.030000 4 3"},
        // Turned on its side: both ratios exchanged.
        {{320, 240, ROT270}, {"Screen 0 Standard (3:4)", "Cocktail"}, "0 0 0 3 4", "0 0 -4.030000 3 4"},
    };
    for (auto const &c : cases)
    {
        screen_machine rig(screen_system::NONE, render_screens({c.screen}));
        std::string const path = write_layout(rig.machine());
        EXPECT_EQ(names(path), c.names) << c.screen.height;
        EXPECT_EQ(screen_at(path, c.names[0], 1), c.lower);
        // The flipped copy is written before the upright one, so it is screen 1 of the view,
        // although both show index 0. The upright copy carries no orientation node at all rather
        // than a rotation of 0.
        EXPECT_EQ(screen_at(path, "Cocktail", 1), c.flipped);
        EXPECT_EQ(xpath(path, "string(//view[@name='Cocktail']/screen[1]/orientation/@rotate)"), "180");
        EXPECT_EQ(screen_at(path, "Cocktail", 2), c.lower);
        EXPECT_EQ(xpath(path, "count(//view[@name='Cocktail']/screen[2]/orientation)"), "0");
        // Three names mean that the pixel view exists, and it then stands between Standard and
        // Cocktail.
        if (c.names.size() == 3)
        {
            EXPECT_EQ(screen_at(path, c.names[1], 1), "0 0 0 10 7");
        }
    }
}

TEST_F(GeneratedViews, SeveralScreensPositions)
{
    ZELK_REQUIRE_TOOL("xmllint");
    {
        screen_machine rig(screen_system::NONE, render_screens(plain_screens(2)));
        std::string const path = write_layout(rig.machine());
        // With several screens the width is scaled to 1, so a 4:3 screen is 0.75 high. The gap is
        // 1% of that height, 0.0075, which puts the second screen at x = 1.0075 in a row or at y =
        // 0.7575 in a column; the gapless views leave it out.
        EXPECT_EQ(screen_at(path, "Left-to-Right", 1), "0 0.000000 0.000000 1.000000 0.750000");
        EXPECT_EQ(screen_at(path, "Left-to-Right", 2), "1 1.007500 0.000000 1.000000 0.750000");
        EXPECT_EQ(screen_at(path, "Left-to-Right (Gapless)", 2), "1 1.000000 0.000000 1.000000 0.750000");
        EXPECT_EQ(screen_at(path, "Top-to-Bottom", 2), "1 0.000000 0.757500 1.000000 0.750000");
        // In the two-screen Cocktail view screen 1 is the turned one above, at -(0.75 + 0.0075),
        // and screen 0 stays upright at the origin. Whole numbers are printed here without
        // decimals, unlike in the arrangements.
        EXPECT_EQ(screen_at(path, "Cocktail", 1), "1 0 -0.757500 1 0.750000");
        EXPECT_EQ(xpath(path, "string(//view[@name='Cocktail']/screen[1]/orientation/@rotate)"), "180");
        EXPECT_EQ(screen_at(path, "Cocktail", 2), "0 0 0 1 0.750000");
    }
    {
        screen_machine rig(screen_system::NONE, render_screens(plain_screens(3)));
        std::string const path = write_layout(rig.machine());
        std::string const across = "2" + TIMES + "2 Left-to-Right, Top-to-Bottom";
        std::string const down = "2" + TIMES + "2 Top-to-Bottom, Left-to-Right";
        EXPECT_EQ(screen_at(path, across, 1), "0 0.000000 0.000000 1.000000 0.750000");
        EXPECT_EQ(screen_at(path, across, 2), "1 1.007500 0.000000 1.000000 0.750000");
        EXPECT_EQ(screen_at(path, across, 3), "2 0.000000 0.757500 1.000000 0.750000");
        // Three screens in a grid of four leave the last cell vacant, and no placeholder is
        // written for it.
        EXPECT_EQ(xpath(path, "count(//view[@name='" + across + "']/screen)"), "3");
        // Written row by row: screen 2 heads the second column.
        EXPECT_EQ(screen_at(path, down, 1), "0 0.000000 0.000000 1.000000 0.750000");
        EXPECT_EQ(screen_at(path, down, 2), "2 1.007500 0.000000 1.000000 0.750000");
        EXPECT_EQ(screen_at(path, down, 3), "1 0.000000 0.757500 1.000000 0.750000");
        EXPECT_EQ(screen_at(path, down + " (Gapless)", 2), "2 1.000000 0.000000 1.000000 0.750000");
    }
    {
        // A 3:4 screen beside a 4:3 one: 0.75 wide and 1 high; the lower one centred in the row.
        screen_machine rig(screen_system::NONE, render_screens({{320, 240, ROT0}, {320, 240, ROT90}}));
        std::string const path = write_layout(rig.machine());
        // The row is as high as its tallest screen, 1, so the 0.75 high one is moved down by (1 -
        // 0.75) / 2 = 0.125. The gap is 0.01 here, 1% of 1, which puts the second screen at x =
        // 1.01. In the column the narrow screen is centred in the same way and starts at 0.75 +
        // 0.01 = 0.76.
        EXPECT_EQ(screen_at(path, "Left-to-Right", 1), "0 0.000000 0.125000 1.000000 0.750000");
        EXPECT_EQ(screen_at(path, "Left-to-Right", 2), "1 1.010000 0.000000 0.750000 1.000000");
        EXPECT_EQ(screen_at(path, "Top-to-Bottom", 2), "1 0.125000 0.760000 0.750000 1.000000");
    }
}

// A catalogue built by msgfmt renames the generated views.
TEST_F(GeneratedViews, TranslatedNames)
{
    ZELK_REQUIRE_TOOL("msgfmt");
    std::string const po = tmp("views.po");
    std::string const mo = tmp("views.mo");
    // The entry with the empty msgid is the catalogue's header and declares the character set. The
    // context has to match as well as the text, and the numbered placeholders let a translation
    // reorder the screen number and the ratio.
    zelk::test::write_file(po, "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                               "msgctxt \"view-name\"\nmsgid \"Screen %1$u Standard (%2$u:%3$u)\"\n"
                               "msgstr \"Bildschirm %1$u Standard (%2$u:%3$u)\"\n\n"
                               "msgctxt \"view-name\"\nmsgid \"Cocktail\"\nmsgstr \"Tisch\"\n");
    ASSERT_EQ(run_command("msgfmt -o " + shell_quote(mo) + " " + shell_quote(po)).status, 0);
    util::core_file::ptr file;
    ASSERT_FALSE(util::core_file::open(mo, OPEN_FLAG_READ, file));
    // The catalogue stays loaded until it is unloaded, so it has to be in place before the target
    // is made, which is when the generated views get their names.
    util::load_translation(*file);
    file.reset();
    screen_machine rig(screen_system::NONE, render_screens(plain_screens(1)));
    render_target &target = *rig.render().target_alloc();
    // Unloading comes before the comparison so that a failure cannot leave the translation behind
    // for later tests. The names still come out translated afterwards, because they were settled
    // when the views were generated.
    util::unload_translation();
    EXPECT_EQ(view_names(target), (std::vector<std::string>{"Bildschirm 0 Standard (4:3)", "Tisch"}));
}

// Artwork folders and archives made per test; options as given on the command line.
class LayoutSearch : public zelk::test::TempDirTest
{
protected:
    // A layout with one view of that name showing screen 0 (or none without screens).
    static std::string view_layout(std::string const &name, bool screen = true)
    {
        // The name is pasted into the XML unescaped, so it must not contain quotes, ampersands or
        // angle brackets.
        return "<?xml version=\"1.0\"?>\n<zelklayout version=\"2\">\n<view name=\"" + name + "\">" +
               (screen ? "<screen index=\"0\"><bounds x=\"0\" y=\"0\" width=\"4\" height=\"3\"/></screen>" : "") +
               "</view>\n</zelklayout>\n";
    }
    void put(std::string const &name, std::string const &text)
    {
        // The name is a path below the temporary folder. Its parent folders are made first,
        // because writing a file does not create them.
        std::filesystem::path const path = tmp(name);
        std::filesystem::create_directories(path.parent_path());
        zelk::test::write_file(path.string(), text);
    }
    // A zip archive folder/archive.zip holding the member.
    void zip(std::string const &folder, std::string const &archive, std::string const &member, std::string const &text)
    {
        // The member is first written to a staging folder named after the archive: for "rigplain"
        // and "default.lay" that is staging-rigplain/default.lay. Two archives of the same name
        // share that folder, which works because each one is packed before the next member is
        // written.
        std::string const staging = tmp("staging-" + archive);
        std::filesystem::create_directories((std::filesystem::path(staging) / member).parent_path());
        zelk::test::write_file((std::filesystem::path(staging) / member).string(), text);
        std::filesystem::create_directories(tmp(folder));
        // zip stores the path it is given, so it runs inside the staging folder; otherwise the
        // archive would hold the path of the temporary folder and not the bare member name.
        std::string const command = "cd " + shell_quote(staging) + " && zip -q " +
                                    shell_quote(tmp(folder + "/" + archive + ".zip")) + " " + shell_quote(member);
        // A failed ASSERT returns from this helper alone. The test goes on and then fails on the
        // missing view as well.
        ASSERT_EQ(run_command(command).status, 0) << command;
    }

    // What a test needs from a target, copied into plain values, because the machine and its
    // targets are destroyed when target_for returns.
    struct run
    {
        std::vector<std::string> views;
        std::vector<std::string> warnings;
        bool external = false;
        std::size_t files = 0;
    };
    // Builds a target for the system with these options ("artpath" relative to the temporary
    // folder) and the rig's two screens unless told otherwise.
    run target_for(game_driver const &system, std::vector<std::pair<std::string, std::string>> options,
                   screen_system screens = screen_system::DUAL, u32 flags = 0)
    {
        // The machine is built but not started, and the target is allocated by hand below, so the
        // flags and the moment of the layout search are under the test's control.
        screen_machine::settings how;
        how.system = &system;
        how.start = false;
        std::string const root = m_tmp.str();
        how.options = [options, root](emu_options &o)
        {
            for (auto const &[name, value] : options)
            {
                std::string v = value;
                // The list is split at the semicolons and each folder gets the temporary root in
                // front: "a;b" becomes root/a;root/b. Other options pass through unchanged.
                if (name == "artpath")
                {
                    std::string joined;
                    std::istringstream parts(value);
                    std::string part;
                    while (std::getline(parts, part, ';'))
                        joined += (joined.empty() ? "" : ";") + root + "/" + part;
                    v = joined;
                }
                o.set_value(name, v, OPTION_PRIORITY_CMDLINE);
            }
        };
        screen_machine rig(screens, how);
        // Capturing starts after the machine has been built, so the warnings are those of the
        // target's layout search and not of the set-up.
        output_capture capture;
        render_target &target = *rig.render().target_alloc(nullptr, flags);
        run result;
        result.views = view_names(target);
        result.external = target.have_external_art();
        result.files = target.layout_files().size();
        // Each output line becomes one entry, so a test can compare the exact messages in order,
        // and an empty vector means that nothing was reported.
        std::istringstream lines(capture.warnings());
        std::string line;
        while (std::getline(lines, line))
            result.warnings.push_back(line);
        return result;
    }
    static bool has(run const &r, std::string const &view)
    {
        return std::find(r.views.begin(), r.views.end(), view) != r.views.end();
    }
};

// Every match in search order, each its own file; a syntax error is reported with expat's
// position and text and the search goes on; a document that is no layout is reported too.
TEST_F(LayoutSearch, EveryMatchInSearchOrder)
{
    // The two folders hold a file of the same name, and neither hides the other: both are loaded,
    // in the order of the path.
    put("a/rigplain/default.lay", view_layout("Art A"));
    put("b/rigplain/default.lay", view_layout("Art B"));
    run const both = target_for(driver_rigplain, {{"artpath", "a;b"}});
    ASSERT_GE(both.views.size(), 2u);
    EXPECT_EQ(both.views[0], "Art A");
    EXPECT_EQ(both.views[1], "Art B");
    EXPECT_EQ(both.files, 3u) << "two artwork files and the generated views";
    EXPECT_TRUE(both.external);
    EXPECT_TRUE(both.warnings.empty());

    // expat counts columns from 0. On the third line the tag <view> fills columns 0 to 5 and </
    // fills 6 and 7, so the mismatched name starts at column 8, as the expected message says.
    put("c/rigplain/rigplain.lay", "<?xml version=\"1.0\"?>\n<zelklayout version=\"2\">\n<view></wrong>\n");
    put("d/rigplain/rigplain.lay", "<?xml version=\"1.0\"?>\n<layout version=\"2\"/>\n");
    put("e/rigplain/rigplain.lay", view_layout("Art E"));
    run const bad = target_for(driver_rigplain, {{"artpath", "c;d;e"}});
    // The file that breaks off gives one message. The well-formed one with the wrong root gives
    // two, first the missing node and then the name of the layout. Neither stops the search from
    // reaching folder e.
    EXPECT_EQ(bad.warnings, (std::vector<std::string>{
                                "Error parsing XML layout file 'rigplain' at line 3 column 8: mismatched tag, ignoring",
                                "Error parsing XML layout: missing zelklayout node",
                                "Improperly formatted XML layout file 'rigplain', ignoring"}));
    ASSERT_FALSE(bad.views.empty());
    EXPECT_EQ(bad.views[0], "Art E");
    EXPECT_TRUE(bad.external);
    // Folder a still exists from the first half but is not on this artwork path, so its layout
    // must not turn up.
    EXPECT_FALSE(has(bad, "Art A"));
}

// The override replaces the system's, the parents', the built-in and the fallback artwork, but
// not the generated views; the fallback only comes in without any artwork.
TEST_F(LayoutSearch, OverrideAndFallback)
{
    // The artwork sits once under its folder's own name and once as default.lay, because the
    // search accepts both. "ovr" and "ovr2" cover the two forms for the override.
    put("art/riglayout/riglayout.lay", view_layout("System"));
    put("art/ovr/ovr.lay", view_layout("Override"));
    put("art/ovr2/default.lay", view_layout("Override Default"));
    put("art/fb/default.lay", view_layout("Fallback"));
    // The last column is have_external_art. It is true for the system's artwork and for an
    // override, but false when only the fallback was found, although the fallback's view is
    // loaded.
    struct
    {
        game_driver const *system;
        std::vector<std::pair<std::string, std::string>> options;
        std::vector<std::string> present;
        std::vector<std::string> absent;
        bool external;
    } const cases[] = {
        {&driver_riglayout,
         {{"artpath", "art"}, {"override_artwork", "ovr"}, {"fallback_artwork", "fb"}},
         {"Override", "Screen 0 Standard (4:3)", "Left-to-Right"},
         {"System", "Dual Side-by-Side", "Fallback"},
         true},
        {&driver_riglayout,
         {{"artpath", "art"}, {"override_artwork", "ovr2"}},
         {"Override Default", "Left-to-Right"},
         {"System", "Dual Side-by-Side"},
         true},
        // An override that finds nothing changes nothing; the built-in layout shows both
        // screens, so no arrangements of both are generated.
        {&driver_riglayout,
         {{"artpath", "art"}, {"override_artwork", "nothing"}, {"fallback_artwork", "fb"}},
         {"System", "Dual Side-by-Side", "Screen 1 Standard (4:3)"},
         {"Fallback", "Left-to-Right"},
         true},
        // No artwork of the system's: the fallback.
        {&driver_rigplain,
         {{"artpath", "art"}, {"fallback_artwork", "fb"}},
         {"Fallback", "Left-to-Right"},
         {"System", "Dual Side-by-Side"},
         false},
    };
    int row = 0;
    // The row number labels each failure, since several rows use the same system and the name
    // alone would not tell them apart.
    for (auto const &c : cases)
    {
        run const r = target_for(*c.system, c.options);
        for (auto const &view : c.present)
            EXPECT_TRUE(has(r, view)) << row << ": " << view;
        for (auto const &view : c.absent)
            EXPECT_FALSE(has(r, view)) << row << ": " << view;
        EXPECT_EQ(r.external, c.external) << row;
        EXPECT_TRUE(r.warnings.empty()) << row;
        ++row;
    }
    // The order: the system's, the built-in, the generated.
    run const r = target_for(driver_riglayout, {{"artpath", "art"}});
    // The built-in layout brings the five names from "Dual Side-by-Side" to "Cocktail". Its views
    // show both screens together, so the generated part shrinks to the two Standard views.
    EXPECT_EQ(r.views, (std::vector<std::string>{"System", "Dual Side-by-Side", "Dual Side-by-Side (Gapless)",
                                                 "Dual Over-Under", "Dual Over-Under (Gapless)", "Cocktail",
                                                 "Screen 0 Standard (4:3)", "Screen 1 Standard (4:3)"}));
}

// A parent's artwork is not loaded once a clone has its own, unless the parent is a BIOS; a
// skipped parent still leads to its own parent.
TEST_F(LayoutSearch, Parents)
{
    put("art/rigbiosclone/rigbiosclone.lay", view_layout("Clone"));
    put("art/rigbiosgame/rigbiosgame.lay", view_layout("Game"));
    put("art/rigbios/default.lay", view_layout("Bios"));
    put("art/rigclone2/rigclone2.lay", view_layout("Clone 2"));
    put("art/rigclone1/default.lay", view_layout("Clone 1"));
    put("art/rigplain/rigplain.lay", view_layout("Plain"));
    // The parents run from rigbiosclone to rigbiosgame to rigbios, and from rigclone2 to rigclone1
    // to rigplain. With artwork for all of them, rigbiosclone skips "Game" but still reaches
    // "Bios", while rigclone2 loads neither "Clone 1" nor "Plain".
    struct
    {
        game_driver const *system;
        std::vector<std::string> artwork;
    } const cases[] = {
        {&driver_rigbiosclone, {"Clone", "Bios"}}, {&driver_rigbiosgame, {"Game", "Bios"}}, {&driver_rigbios, {"Bios"}},
        {&driver_rigclone2, {"Clone 2"}},          {&driver_rigclone1, {"Clone 1"}},
    };
    for (auto const &c : cases)
    {
        run const r = target_for(*c.system, {{"artpath", "art"}});
        ASSERT_GE(r.views.size(), c.artwork.size()) << c.system->name;
        // The leading views must equal the expected artwork and the next one must already be
        // generated, so artwork of a skipped parent would fail one of the two checks.
        EXPECT_EQ(std::vector<std::string>(r.views.begin(), r.views.begin() + c.artwork.size()), c.artwork)
            << c.system->name;
        EXPECT_EQ(r.views[c.artwork.size()], "Screen 0 Standard (4:3)") << c.system->name;
        EXPECT_TRUE(r.external);
    }
    // Without artwork of its own, a clone takes the first parent's; the parent's parent is then
    // skipped.
    std::filesystem::remove(tmp("art/rigclone2/rigclone2.lay"));
    // rigclone1's layout now counts as the artwork found, so rigplain, which is no BIOS, is passed
    // over just as rigclone1 was before.
    run const r = target_for(driver_rigclone2, {{"artpath", "art"}});
    EXPECT_EQ(r.views[0], "Clone 1");
    EXPECT_FALSE(has(r, "Plain"));
}

// The system's built-in layout, then those the configuration names, after the artwork; the
// override leaves both out.
TEST_F(LayoutSearch, ConfiguredBuiltInLayouts)
{
    put("art/ovr/default.lay", view_layout("Override"));
    // Both rounds use the same configuration and differ in one option, so a missing layout in the
    // second round can be put down to the override.
    for (bool overridden : {false, true})
    {
        screen_machine::settings how = zelk::test::configured(
            [](machine_config &config, device_t &owner)
            {
                // The token is held until the callback ends, so that the layout is added while the
                // owner is the device being configured. The layout is recorded for that device,
                // which the check against the root device below confirms.
                auto const token = config.begin_configuration(owner);
                config.set_default_layout(layout_monitors);
            },
            false);
        how.system = &driver_riglayout;
        std::string const art = tmp("art");
        how.options = [art, overridden](emu_options &o)
        {
            o.set_value("artpath", art, OPTION_PRIORITY_CMDLINE);
            if (overridden)
                o.set_value("override_artwork", "ovr", OPTION_PRIORITY_CMDLINE);
        };
        screen_machine rig(screen_system::DUAL, how);
        ASSERT_EQ(rig.machine().config().default_layouts().size(), 1u);
        output_capture capture;
        render_target &target = *rig.render().target_alloc();
        std::vector<std::string> const names = view_names(target);
        if (overridden)
        {
            EXPECT_EQ(names[0], "Override");
            EXPECT_EQ(names[1], "Screen 0 Standard (4:3)");
            EXPECT_EQ(std::count(names.begin(), names.end(), "4:3 Standard"), 0);
            // What remains is the override and the generated layout; the system's and the
            // configured layout are both gone.
            EXPECT_EQ(target.layout_files().size(), 2u);
        }
        else
        {
            // The three files are the system's built-in layout, the configured one and the
            // generated one. The first brings five views at 0 to 4, which puts "4:3 Standard" at
            // index 5.
            ASSERT_EQ(target.layout_files().size(), 3u);
            EXPECT_EQ(names[0], "Dual Side-by-Side");
            EXPECT_EQ(names[5], "4:3 Standard");
            EXPECT_EQ(&std::next(target.layout_files().begin())->device(), &rig.machine().root_device());
        }
        EXPECT_EQ(capture.warnings(), "");
    }
}

// The parents walked: nearest first; a cycle in the list (which no machine starts with) ends.
TEST(LayoutParents, ChainsEnd)
{
    auto const names = [](char const *system)
    {
        std::vector<std::string> result;
        for (game_driver const *driver : render_parent_chain(system))
            result.push_back(driver->name);
        return result;
    };
    EXPECT_EQ(names("rigbiosclone"), (std::vector<std::string>{"rigbiosgame", "rigbios"}));
    EXPECT_EQ(names("rigclone2"), (std::vector<std::string>{"rigclone1", "rigplain"}));
    // A system without a parent and a name that is not in the list both give an empty chain, not
    // an error.
    EXPECT_EQ(names("rigplain"), std::vector<std::string>{});
    EXPECT_EQ(names("rigabsent"), std::vector<std::string>{});
    std::vector<std::string> const loop = names("rigloopa");
    // rigloopa and rigloopb name each other as parent. The walk is bounded by the number of
    // drivers in the list, so it stops after that many names, and the starting system itself comes
    // back as the second one.
    ASSERT_EQ(loop.size(), driver_list::total());
    EXPECT_EQ(loop[0], "rigloopb");
    EXPECT_EQ(loop[1], "rigloopa");
}

// Archives only within the folders of the first artwork path; loose files everywhere.
TEST_F(LayoutSearch, ArchivesOnlyOnTheFirstPath)
{
    ZELK_REQUIRE_TOOL("zip");
    // Both folders get an archive, and the second also gets the same layout as a loose file. That
    // separates a folder that is not searched from an archive that is not opened: "Loose B" is
    // found where "Zip B" is not.
    zip("a", "rigplain", "default.lay", view_layout("Zip A"));
    zip("b", "rigplain", "default.lay", view_layout("Zip B"));
    put("b/rigplain/default.lay", view_layout("Loose B"));
    run const r = target_for(driver_rigplain, {{"artpath", "a;b"}});
    ASSERT_GE(r.views.size(), 2u);
    EXPECT_EQ(r.views[0], "Zip A");
    EXPECT_EQ(r.views[1], "Loose B");
    EXPECT_FALSE(has(r, "Zip B"));
    EXPECT_TRUE(r.warnings.empty());
}

// Two screens already shown together by a usable view: no arrangements of both. A view with
// art does not count for a target that takes none.
TEST_F(LayoutSearch, TwoScreensShownTogether)
{
    put("art/rigplain/default.lay",
        "<?xml version=\"1.0\"?>\n<zelklayout version=\"2\"><element name=\"e\"><rect/></element>"
        "<view name=\"Both\"><element ref=\"e\"><bounds x=\"0\" y=\"0\" width=\"8\" height=\"4\"/></element>"
        "<screen index=\"0\"><bounds x=\"0\" y=\"0\" width=\"4\" height=\"3\"/></screen>"
        "<screen index=\"1\"><bounds x=\"4\" y=\"0\" width=\"4\" height=\"3\"/></screen></view>"
        "</zelklayout>\n");
    // "Both" places screens 0 and 1 in one view, so the row, column and Cocktail views are not
    // generated and two Standard views remain.
    run const art = target_for(driver_rigplain, {{"artpath", "art"}});
    EXPECT_EQ(art.views, (std::vector<std::string>{"Both", "Screen 0 Standard (4:3)", "Screen 1 Standard (4:3)"}));
    // "Both" contains an element, which this target does not accept. The view is neither listed
    // nor counted as showing both screens, so the full generated set of seven comes back.
    run const noart = target_for(driver_rigplain, {{"artpath", "art"}}, screen_system::DUAL, TARGET_NO_ART);
    EXPECT_EQ(noart.views, (std::vector<std::string>{"Screen 0 Standard (4:3)", "Screen 1 Standard (4:3)",
                                                     "Left-to-Right", "Left-to-Right (Gapless)", "Top-to-Bottom",
                                                     "Top-to-Bottom (Gapless)", "Cocktail"}));
}

// Screenless: exactly the built-in layout for systems without screens, also added for a target
// that takes no artwork when the only file found has art.
TEST_F(LayoutSearch, NoScreens)
{
    // The folder named here does not exist, so no artwork is found and the built-in layout is the
    // one file loaded.
    run const plain = target_for(driver_rigplain, {{"artpath", "none"}}, screen_system::NONE);
    EXPECT_EQ(plain.views, (std::vector<std::string>{"No screens attached"}));
    EXPECT_EQ(plain.files, 1u);

    put("art/rigplain/default.lay",
        "<?xml version=\"1.0\"?>\n<zelklayout version=\"2\"><element name=\"e\"><rect/></element>"
        "<view name=\"Bezel\"><element ref=\"e\"><bounds x=\"0\" y=\"0\" width=\"4\" height=\"3\"/></element></view>"
        "</zelklayout>\n");
    // A usable artwork view is enough for a machine without screens, and the built-in layout is
    // then not added.
    run const art = target_for(driver_rigplain, {{"artpath", "art"}}, screen_system::NONE);
    EXPECT_EQ(art.views, (std::vector<std::string>{"Bezel"}));
    EXPECT_EQ(art.files, 1u);
    // The no-screens layout has art of its own (its text): added, but not listed either.
    run const noart = target_for(driver_rigplain, {{"artpath", "art"}}, screen_system::NONE, TARGET_NO_ART);
    EXPECT_EQ(noart.views, std::vector<std::string>{});
    // Files are counted whether or not a view of theirs can be used: the artwork and the added
    // layout make two, although no view is left. The artwork file also still counts as external
    // art.
    EXPECT_EQ(noart.files, 2u);
    EXPECT_TRUE(noart.external);
}

// The probe a traced run of this program makes: a search over two artwork folders.
TEST(LayoutSearchProbe, TwoFolders)
{
    // Declared before the machine so that the folder outlives it. It is filled in only when the
    // environment variable is missing or empty, which lets the probe also pass as an ordinary
    // test.
    std::optional<zelk::test::temp_folder> own;
    char const *given = std::getenv("ZELK_LAYOUT_PROBE_DIR");
    // The comma operator makes the folder first and then reads its path, so the conditional stays
    // a single expression.
    std::string const folder = (given && *given) ? std::string(given) : (own.emplace(), own->str());
    screen_machine::settings how;
    how.start = false;
    how.options = [folder](emu_options &o)
    { o.set_value("artpath", folder + "/a;" + folder + "/b", OPTION_PRIORITY_CMDLINE); };
    screen_machine rig(screen_system::DUAL, how);
    // Making the target is what triggers the search. The result matters little here; the traced
    // run looks at the files opened on the way.
    EXPECT_NE(rig.render().target_alloc(), nullptr);
}

// The names tried are joined with "/".
TEST(LayoutSearchTrace, NamesAreJoinedWithSlashes)
{
    ZELK_REQUIRE_TOOL("strace");
    zelk::test::temp_folder const folder;
    // The folder a has no rigplain inside and b has an empty one, so no attempt can succeed, and
    // the tries must be listed whether or not the folder exists.
    std::filesystem::create_directories(folder / "a");
    std::filesystem::create_directories(folder / "b/rigplain");
    std::vector<std::string> tried;
    for (std::string const &path :
         traced_opens(folder / "trace.log", "ZELK_LAYOUT_PROBE_DIR=" + shell_quote(folder.str()),
                      "LayoutSearchProbe.TwoFolders"))
    {
        // The trace also holds whatever else the program opens, archives included, so it is
        // narrowed down to layout names.
        if (path.ends_with(".lay"))
            tried.push_back(path);
    }
    std::string const top = folder.str();
    // The file name is the outer loop and the folder the inner one: rigplain.lay is tried in both
    // folders before default.lay in either. A file named after the system in a later folder thus
    // comes before a default.lay in an earlier one.
    EXPECT_EQ(tried, (std::vector<std::string>{top + "/a/rigplain/rigplain.lay", top + "/b/rigplain/rigplain.lay",
                                               top + "/a/rigplain/default.lay", top + "/b/rigplain/default.lay"}));
}

// Damaged built-in records: each reported, nothing loaded from it.
TEST(LayoutRecords, DamagedRecordsAreReported)
{
    screen_machine::settings how;
    how.start = false;
    screen_machine rig(screen_system::DUAL, how);
    render_manager &render = rig.render();

    internal_layout truncated = layout_noscreens;
    // The record promises five bytes more than its stream unpacks to. That is worth a warning, but
    // the text that did arrive is still parsed, which is why this case expects one view.
    truncated.text_size += 5;
    // Starting at index 2, every third byte of a copy is changed, so the built-in record itself
    // stays intact. The vector must outlive the record that points into it.
    std::vector<u8> garbage(layout_noscreens.stream, layout_noscreens.stream + layout_noscreens.stream_size);
    for (std::size_t i = 2; i < garbage.size(); i += 3)
        garbage[i] ^= 0x5a;
    internal_layout damaged = layout_noscreens;
    damaged.stream = garbage.data();
    internal_layout empty = layout_noscreens;
    empty.text_size = 0;
    // Failed decompression goes to the error channel, while a wrong length or unusable text is a
    // warning. Both channels are checked in full, so an extra message fails the case too.
    struct
    {
        internal_layout const *record;
        std::string errors;
        std::string warnings;
        std::size_t views;
    } const cases[] = {
        {&truncated, "",
         "render_target::load_layout_file: expected " + std::to_string(truncated.text_size) +
             " bytes of decompressed data but only got " + std::to_string(layout_noscreens.text_size) + "\n",
         1},
        {&damaged, "render_target::load_layout_file: error decompressing layout (generic:22 Invalid argument)\n", "",
         0},
        {&empty, "", "render_target::load_layout_file: Improperly formatted XML string, ignoring\n", 0},
    };
    for (auto const &c : cases)
    {
        output_capture capture;
        // With TARGET_SINGLE_FILE nothing but the record is loaded. Otherwise generated views
        // would be added and the count would not tell whether the record was used.
        render_target &target = *render.target_alloc(c.record, TARGET_SINGLE_FILE);
        EXPECT_EQ(capture.errors(), c.errors);
        EXPECT_EQ(capture.warnings(), c.warnings);
        EXPECT_EQ(target.view_count(), c.views);
        // The same number serves for files and views because the sound record holds one view, and
        // a rejected record leaves no file behind.
        EXPECT_EQ(target.layout_files().size(), c.views);
        render.target_free(&target);
    }
}

// A target given a document of its own: the XML form, alone or with the rest.
TEST(LayoutRecords, TargetsFromADocument)
{
    screen_machine::settings how;
    how.start = false;
    screen_machine rig(screen_system::DUAL, how);
    util::xml::file::ptr const doc = util::xml::file::string_read(
        "<zelklayout version=\"2\"><view name=\"Given\"><screen index=\"1\"><bounds x=\"0\" y=\"0\" width=\"4\" "
        "height=\"3\"/></screen></view></zelklayout>",
        nullptr);
    ASSERT_TRUE(doc);
    // Screen index 1 is the second screen, whose tag is "screen2". With the single-file flag the
    // given view stands alone, with no search and no generated views.
    render_target &single = *rig.render().target_alloc(*doc, TARGET_SINGLE_FILE | TARGET_HIDDEN);
    EXPECT_EQ(view_names(single), (std::vector<std::string>{"Given"}));
    EXPECT_TRUE(single.current_view()->has_visible_screen(rig.screen("screen2")));
    render_target &full = *rig.render().target_alloc(*doc, 0);
    // One given view, two Standard, four linear and Cocktail make eight. Index 3 is therefore the
    // first arrangement, after "Given" and the two Standard views.
    EXPECT_EQ(full.view_count(), 8u);
    EXPECT_EQ(full.view_name(0), std::string("Given"));
    EXPECT_EQ(full.view_name(3), std::string("Left-to-Right")) << "screen 1 alone does not show both";
}

// A throw from a layout's construction leaves the target list as it was.
TEST_F(LayoutSearch, AThrowFreesTheHalfBuiltTarget)
{
    // The script node makes the loader call the hook, and the hook throws while the target is
    // still being built.
    put("art/rigplain/default.lay", "<?xml version=\"1.0\"?>\n<zelklayout version=\"2\"><view name=\"v\"/>"
                                    "<script>boom</script></zelklayout>\n");
    emulator_info::hooks hooks;
    hooks.layout_script_cb = [](layout_file &, char const *) { throw std::runtime_error("boom"); };
    // The hooks are shared by the whole program, so the previous ones are kept and put back before
    // the final checks.
    emulator_info::hooks const previous = emulator_info::set_hooks(hooks);
    screen_machine::settings how;
    how.start = false;
    std::string const art = tmp("art");
    how.options = [art](emu_options &o) { o.set_value("artpath", art, OPTION_PRIORITY_CMDLINE); };
    screen_machine rig(screen_system::DUAL, how);
    // This target loads no artwork because of the single-file flag, so it does not reach the
    // throwing hook and gives the list a known state to return to.
    render_target &first = *rig.render().target_alloc(nullptr, TARGET_SINGLE_FILE);
    EXPECT_THROW(rig.render().target_alloc(), std::runtime_error);
    emulator_info::set_hooks(previous);
    EXPECT_EQ(rig.render().first_target(), &first);
    EXPECT_EQ(first.next(), nullptr);
    EXPECT_EQ(rig.render().ui_target(), &first);
}

// Toggles, zoom and tags over a loaded view: each change recomputes the current view.
class TargetViews : public LayoutSearch
{
protected:
    // A bezel twice the screen's size, under the toggle "Bezel", and a toggle "Lamp".
    static std::string bezel_layout()
    {
        // Toggles are numbered in document order: "Bezel" is bit 0 and shown at first, "Lamp" is
        // bit 1 and hidden, so the default mask is 1. The 8 by 3 bezel overlaps the 4 by 3 screen,
        // which makes the aspect depend on whether the bezel counts.
        return "<?xml version=\"1.0\"?>\n<zelklayout version=\"2\"><element name=\"e\"><rect/></element>"
               "<view name=\"Bezel View\"><collection name=\"Bezel\"><element ref=\"e\"><bounds x=\"0\" y=\"0\" "
               "width=\"8\" height=\"3\"/></element></collection><collection name=\"Lamp\" visible=\"no\">"
               "<element ref=\"e\"><bounds x=\"0\" y=\"0\" width=\"1\" height=\"1\"/></element></collection>"
               "<screen index=\"0\"><bounds x=\"0\" y=\"0\" width=\"4\" height=\"3\"/></screen></view>"
               "</zelklayout>\n";
    }
};

TEST_F(TargetViews, TogglesZoomAndTags)
{
    put("art/rigplain/default.lay", bezel_layout());
    screen_machine::settings how;
    std::string const art = tmp("art");
    how.options = [art](emu_options &o) { o.set_value("artpath", art, OPTION_PRIORITY_CMDLINE); };
    screen_machine rig(screen_system::DUAL, how);
    // The machine is started here, so the target is the one its host made and not one allocated by
    // the test.
    render_target &target = *rig.host().targets()[0];
    ASSERT_EQ(target.view_name(0), std::string("Bezel View"));
    target.set_view(0);
    layout_view &view = *target.current_view();
    // Mask 1 shows the bezel and the screen, two items. The screen belongs to no collection and
    // stays visible whatever the mask is.
    EXPECT_EQ(target.visibility_mask(), 1u);
    EXPECT_EQ(view.visible_items().size(), 2u);
    EXPECT_FLOAT_EQ(view.effective_aspect(), 8.0f / 3.0f);

    // With both toggles on there are three items and the mask is 1 + 2 = 3. Hiding the bezel then
    // leaves the lamp and the screen.
    target.set_visibility_toggle(1, true);
    EXPECT_EQ(target.visibility_mask(), 3u);
    EXPECT_EQ(view.visible_items().size(), 3u);
    target.set_visibility_toggle(0, false);
    EXPECT_EQ(view.visible_items().size(), 2u);
    // Bit 31 is the last of the mask and can be set although no collection uses it, giving
    // 0x80000000 + 2. Indexes 32 and 33 lie outside the mask, where shifting a 32-bit value would
    // be undefined.
    target.set_visibility_toggle(31, true);
    EXPECT_EQ(target.visibility_mask(), 0x80000002u);
    target.set_visibility_toggle(32, true);
    target.set_visibility_toggle(33, false);
    EXPECT_EQ(target.visibility_mask(), 0x80000002u) << "indexes past 31 are ignored";

    // Zoom to the screen: the view's aspect becomes the screen's.
    target.set_visibility_toggle(0, true);
    // The bezel was switched on again first, because without it there would be no 8:3 area to
    // leave out. Turning the zoom off brings that ratio back.
    target.set_zoom_to_screen(true);
    EXPECT_FLOAT_EQ(view.effective_aspect(), 4.0f / 3.0f);
    target.set_zoom_to_screen(false);
    EXPECT_FLOAT_EQ(view.effective_aspect(), 8.0f / 3.0f);

    // A mask of another view is its own; switching back keeps each view's.
    target.set_view(1);
    EXPECT_EQ(target.visibility_mask(), target.current_view()->default_mask());
    target.set_view(0);
    EXPECT_EQ(target.visibility_mask(), 0x80000003u);

    // Resolving tags recomputes the current view with its own mask.
    view.recompute(0, false);
    // Recomputing the view directly with mask 0 bypasses the target and leaves just the screen.
    // The target still holds bits 0, 1 and 31, so resolving the tags restores bezel, lamp and
    // screen.
    EXPECT_EQ(view.visible_items().size(), 1u);
    target.resolve_tags();
    EXPECT_EQ(view.visible_items().size(), 3u);
}

// A target without views: nothing to change, nothing saved, sizing says what is missing.
TEST(TargetViewsNone, NothingToChange)
{
    screen_machine::settings how;
    how.start = false;
    screen_machine rig(screen_system::DUAL, how);
    // The single-file flag without a record means that nothing is loaded at all, so there is no
    // current view for the calls below to work on.
    render_target &target = *rig.render().target_alloc(nullptr, TARGET_SINGLE_FILE);
    ASSERT_EQ(target.current_view(), nullptr);
    target.set_view(0);
    target.set_visibility_toggle(0, true);
    target.set_zoom_to_screen(true);
    target.set_screen_overlay_enabled(false);
    target.update_layer_config();
    target.resolve_tags();
    EXPECT_EQ(target.visibility_mask(), 0u);
    EXPECT_EQ(target.current_view(), nullptr);
    util::xml::file::ptr const doc = util::xml::file::create();
    util::xml::data_node &node = *doc->add_child("target", nullptr);
    target.config_load(nullptr);
    // The overlay switched off above is a setting of the target and not of a view, so there is
    // something to save even here. Neither a view attribute nor a view node may be written, since
    // there is no view to name.
    EXPECT_TRUE(target.config_save(node)) << "the layers differ";
    EXPECT_EQ(node.get_attribute_string("view", nullptr), nullptr);
    EXPECT_EQ(node.get_child("view"), nullptr);
    // These are output parameters. The call throws before a size is known, and the values are not
    // read.
    s32 w, h;
    EXPECT_THROW(target.compute_visible_area(640, 480, 1.0f, 0, w, h), emu_fatalerror);
}

// Toggled collections are saved by view and collection name and come back.
TEST_F(TargetViews, SavedToggles)
{
    ZELK_REQUIRE_TOOL("xmllint");
    put("art/rigplain/default.lay", bezel_layout());
    std::string const art = tmp("art");
    std::string const cfg = tmp("cfg");
    // Shared by the three machines of this test, each of which starts from the same options and
    // exchanges its state with the others through the configuration file alone.
    screen_machine::settings how;
    how.options = [art, cfg](emu_options &o)
    {
        o.set_value("artpath", art, OPTION_PRIORITY_CMDLINE);
        o.set_value("cfg_directory", cfg, OPTION_PRIORITY_CMDLINE);
    };
    auto const xpath = [this](std::string const &query)
    {
        std::string out = run_command("xmllint --xpath " + shell_quote(query) + " " +
                                      shell_quote(tmp("cfg/rigplain.cfg")) + " 2>/dev/null")
                              .out;
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    };
    {
        screen_machine rig(screen_system::DUAL, how);
        // No configuration has been saved yet, so this load leaves the target at its defaults, and
        // the changes below are what the save has to record.
        rig.machine().configuration().load_settings();
        render_target &target = *rig.host().targets()[0];
        ASSERT_EQ(target.view(), 0u);
        target.set_visibility_toggle(0, false);
        target.set_visibility_toggle(1, true);
        target.set_orientation(orientation_combine(ROT90, target.orientation()));
        rig.machine().configuration().save_settings();
    }
    EXPECT_EQ(xpath("string(//video/target/@rotate)"), "90");
    // The view is still the default one, so its choice is not written. The toggles are stored
    // below a node with the view's name regardless, because they differ from the view's default
    // mask.
    EXPECT_EQ(xpath("count(//video/target/@view)"), "0");
    EXPECT_EQ(xpath("string(//video/target/view/@name)"), "Bezel View");
    EXPECT_EQ(xpath("count(//video/target/view/collection)"), "2");
    EXPECT_EQ(xpath("string(//video/target/view/collection[1]/@name)"), "Bezel");
    EXPECT_EQ(xpath("string(//video/target/view/collection[1]/@visible)"), "0");
    EXPECT_EQ(xpath("string(//video/target/view/collection[2]/@name)"), "Lamp");
    EXPECT_EQ(xpath("string(//video/target/view/collection[2]/@visible)"), "1");
    {
        screen_machine rig(screen_system::DUAL, how);
        rig.machine().configuration().load_settings();
        render_target &target = *rig.host().targets()[0];
        // Mask 2 is the lamp without the bezel, so the lamp and the screen are visible, which
        // proves that loading also recomputed the view.
        EXPECT_EQ(target.visibility_mask(), 2u);
        EXPECT_EQ(target.current_view()->visible_items().size(), 2u) << "the loaded mask is recomputed";
        EXPECT_EQ(target.orientation(), int(ROT90));
        // The UI container takes the opposite turn, 270 against 90, so the two rotations cancel
        // out.
        EXPECT_EQ(rig.render().ui_container().orientation(), int(ROT270));
        // Everything is set back to its default, so the next save has nothing to record for this
        // target and drops its node entirely.
        target.set_visibility_toggle(0, true);
        target.set_visibility_toggle(1, false);
        target.set_orientation(target.base_orientation());
        rig.machine().configuration().save_settings();
    }
    // A printed 0 also proves that the file exists, since a query on a missing file would return
    // an empty string.
    EXPECT_EQ(xpath("count(//video/target)"), "0");

    // Unknown views and collections and values below 0 are skipped.
    std::filesystem::create_directories(cfg);
    // The first view differs from "Bezel View" in case alone and must not match, or its entry
    // would hide the bezel. In the second, an unknown collection, a value of -1 and a missing
    // value each leave the toggles alone, so the default mask 1 remains.
    zelk::test::write_file(
        tmp("cfg/rigplain.cfg"),
        "<?xml version=\"1.0\"?>\n<zelkconfig version=\"10\">\n<system name=\"rigplain\">\n"
        "<video>\n<target index=\"0\"><view name=\"bezel view\"><collection name=\"Bezel\" "
        "visible=\"0\"/></view><view name=\"Bezel View\"><collection name=\"Nothing\" visible=\"1\"/>"
        "<collection name=\"Lamp\" visible=\"-1\"/><collection name=\"Bezel\"/></view></target>\n"
        "</video>\n</system>\n</zelkconfig>\n");
    screen_machine rig(screen_system::DUAL, how);
    rig.machine().configuration().load_settings();
    EXPECT_EQ(rig.host().targets()[0]->visibility_mask(), 1u);
}

} // namespace
