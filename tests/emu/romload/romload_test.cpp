// The ROM loader over the ROM test systems: whole sets from folders and archives, with the
// outside tools judging the bytes and hashes, the exact reports, and the placement rules.
#include "emu/romload.h"

#include "emu/softlist.h"
#include "emu/softlist_dev.h"

#include "lib/util/chd.h"

#include "emu/emucore.h"
#include "emu/memory/emumem.h"
#include "emu/emuopts.h"
#include "emu/machine.h"
#include "emu/mconfig.h"
#include "emu/parameters.h"

#include "tests/support/memtestdevice.h"
#include "tests/support/outputcapture.h"
#include "tests/support/romsystems.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <map>
#include <string>
#include <vector>

namespace
{

using namespace zelk::test;
namespace fs = std::filesystem;

using bytes_t = std::vector<u8>;

// The folders above the file are made as needed, so a test can name a set folder that does not
// exist yet.
void write_bytes(std::string const &path, bytes_t const &bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    write_file(path, std::string_view(reinterpret_cast<char const *>(bytes.data()), bytes.size()));
}

bytes_t read_bytes(std::string const &path)
{
    std::string const text = read_file(path);
    return bytes_t(text.begin(), text.end());
}

// Everything is copied out here because the machine is gone once load() returns. After a fatal
// error the regions and counts keep their defaults; without one, exit_code stays -1 and fatal
// stays empty.
struct load_result
{
    std::map<std::string, bytes_t> regions;
    std::string errors;
    std::string warnings;
    std::string fatal;
    int exit_code = -1;
    int warning_count = 0;
    int known_bad_count = 0;
    std::string parameter;
};

using option_list = std::vector<std::pair<char const *, std::string>>;

// The loader runs while test_machine is being constructed, so a fatal error skips the copying and
// ends in the catch block.
load_result load(game_driver const &system, option_list const &options)
{
    load_result result;
    // The capture has to exist before the machine, or reports made during construction would be
    // lost.
    output_capture capture;
    try
    {
        test_machine m(system,
                       [&](emu_options &o)
                       {
                           for (auto const &[name, value] : options)
                               o.set_value(name, std::string(value), 151);
                       });
        // Regions are keyed by full tag, such as :maincpu. One without memory becomes an empty
        // vector, so no range is built from a null pointer.
        for (auto const &[tag, region] : m.machine().memory().regions())
            result.regions[tag] =
                region->base() ? bytes_t(region->base(), region->base() + region->bytes()) : bytes_t();
        result.warning_count = m.machine().rom_load().warning_count();
        result.known_bad_count = m.machine().rom_load().known_bad_count();
        result.parameter = m.machine().parameters().lookup(":knob");
    }
    catch (emu_fatalerror const &err)
    {
        result.fatal = err.what();
        result.exit_code = err.exit_code();
    }
    // This stands after the try block so that the reports are collected on success and on a fatal
    // error alike.
    result.errors = capture.errors();
    result.warnings = capture.warnings();
    return result;
}

class RomSet : public TempDirTest
{
protected:
    std::string roms() const { return tmp("roms"); }

    // The files are written over whatever is there, so calling this again restores a changed or
    // deleted file. It removes nothing: files that are not part of the set stay.
    void write_set(std::string const &dir)
    {
        for (auto const &[name, size] : tparent_files())
            write_bytes(dir + "/tparent/" + name, rom_file_bytes(name, size));
        for (auto const &[name, size] : tclone_files())
            write_bytes(dir + "/tclone/" + name, rom_file_bytes(name, size));
    }

    // The clone's own folder is searched before its parent's, as the reports' "tried in tclone
    // tparent" shows. The list is taken by value because the ROM path is added to it.
    load_result load_clone(option_list extra = {})
    {
        extra.emplace_back("rompath", roms());
        return load(driver_tclone, extra);
    }

    // What an outside tool makes of a file of the set.
    bytes_t tool_output(std::string const &command)
    {
        // A failing command is recorded and its output still returned, since an ASSERT cannot be
        // used in a function that returns a value.
        command_result const run = run_command(command);
        EXPECT_EQ(run.status, 0) << command;
        return bytes_t(run.out.begin(), run.out.end());
    }
};

TEST_F(RomSet, RhashPrintsEveryDefinitionsHashes)
{
    ZELK_REQUIRE_TOOL("rhash");
    write_set(roms());
    auto const rows = rom_build_entries(driver_tclone.rom);
    int checked = 0;
    for (rom_entry const &row : rows)
    {
        // Rows that load no file of their own are passed over, and so are files marked "!", which
        // have no hashes to compare.
        if (row.kind() != ROMENTRYTYPE_ROM || row.hashdata() == "!")
            continue;
        // The clone's folder comes first and the parent's second, the same order the loader uses.
        std::string path = roms() + "/tclone/" + row.name();
        if (!fs::exists(path))
            path = roms() + "/tparent/" + row.name();
        // The printf pattern builds the definition's own text form, R and the CRC followed by S
        // and the SHA-1, so the two can be compared as they stand.
        command_result const run = run_command("rhash --printf='R%{crc32}S%{sha1}' " + shell_quote(path));
        EXPECT_EQ(run.out, row.hashdata()) << row.name();
        ++checked;
    }
    // The count keeps the test from passing because the loop skipped rows it should have checked.
    EXPECT_EQ(checked, 12);
}

// The loose set is checked byte by byte against outside tools first. After that its regions are
// the yardstick for the two archive formats.
TEST_F(RomSet, LooseZipAnd7zGiveTheSameBytesWithNoWarnings)
{
    ZELK_REQUIRE_TOOL("zip");
    ZELK_REQUIRE_TOOL("zipnote");
    ZELK_REQUIRE_TOOL("7zz");
    ZELK_REQUIRE_TOOL("objcopy");
    ZELK_REQUIRE_TOOL("dd");
    write_set(roms());
    load_result const loose = load_clone();
    ASSERT_EQ(loose.fatal, "") << loose.errors;
    EXPECT_EQ(loose.warnings, "");
    EXPECT_EQ(loose.warning_count, 0);

    // Byte order judged by the outside tools.
    std::string const out = tmp("out.bin");
    // objcopy turns each group of width bytes around: with 8, bytes 0 to 7 come out as 7 to 0.
    // Every call writes the same out.bin, so it is read back before the next one.
    auto swapped = [&](char const *file, int width)
    {
        tool_output("objcopy -I binary -O binary --reverse-bytes=" + std::to_string(width) + " " +
                    shell_quote(roms() + "/tparent/" + file) + " " + shell_quote(out));
        return read_bytes(out);
    };
    EXPECT_EQ(loose.regions.at(":maincpu"), swapped("p64.bin", 8));
    EXPECT_EQ(loose.regions.at(":r16"), swapped("p16.bin", 2));
    EXPECT_EQ(loose.regions.at(":r32"), swapped("p32.bin", 4));
    EXPECT_EQ(loose.regions.at(":swab"),
              tool_output("dd if=" + shell_quote(roms() + "/tparent/w16.bin") + " conv=swab status=none"));

    // The interleaved pair, the group of continue, ignore and reload, fill and copy.
    bytes_t const ev = rom_file_bytes("ev.bin", 0x20), od = rom_file_bytes("od.bin", 0x20);
    bytes_t const &inter = loose.regions.at(":inter");
    // Two files of 32 bytes share a region of 64: ev.bin takes the even offsets and od.bin the odd
    // ones, ending with od[31] at offset 63.
    for (int i = 0; i < 0x20; ++i)
    {
        ASSERT_EQ(inter[2 * i], ev[i]);
        ASSERT_EQ(inter[2 * i + 1], od[i]);
    }
    bytes_t const a = rom_file_bytes("a.bin", 0x50), p64 = rom_file_bytes("p64.bin", 0x20);
    // Starting from 0xff also checks the gaps, such as 0x20 to 0x3f. Of a.bin's 0x50 bytes, 0x20
    // go to offset 0 and 0x20 to 0x40, and the last 0x10 are ignored. The reload then starts again
    // at the beginning of the file, for offset 0x80.
    bytes_t expected(0x100, 0xff);
    std::copy(a.begin(), a.begin() + 0x20, expected.begin());
    std::copy(a.begin() + 0x20, a.begin() + 0x40, expected.begin() + 0x40);
    std::copy(a.begin(), a.begin() + 0x20, expected.begin() + 0x80);
    std::fill(expected.begin() + 0xc0, expected.begin() + 0xd0, 0x5a);
    std::copy(p64.begin() + 8, p64.begin() + 0x18, expected.begin() + 0xd0); // before its byte swap
    EXPECT_EQ(loose.regions.at(":misc"), expected);
    // BIOS 1 is the default: its file, not BIOS 2's.
    bytes_t const b1 = rom_file_bytes("b1.bin", 0x20);
    // Only the length of b1.bin is compared; the region has to be at least that long.
    EXPECT_TRUE(std::equal(b1.begin(), b1.end(), loose.regions.at(":bios").begin()));

    // The same set in archives, with one member renamed in each: still found by its CRC.
    std::string const zips = tmp("zips"), sevens = tmp("sevens");
    write_set(zips);
    write_set(sevens);
    for (char const *set : {"tparent", "tclone"})
    {
        // Working inside the set's folder keeps folder names out of the member names. The loose
        // files are removed afterwards, so the archive alone can supply them.
        tool_output("cd " + shell_quote(zips + "/" + set) + " && zip -X -q ../" + set + ".zip *.bin");
        fs::remove_all(zips + "/" + set);
        tool_output("cd " + shell_quote(sevens + "/" + set) + " && 7zz a -bd -bso0 ../" + set + ".7z *.bin");
        fs::remove_all(sevens + "/" + set);
    }
    // zipnote takes the member's present name on a line starting with @ and its new name on one
    // starting with @=. The doubled backslashes leave the line breaks for the shell's printf to
    // make.
    tool_output("cd " + shell_quote(zips) + " && printf '@ a.bin\\n@=renamed.bin\\n' | zipnote -w tparent.zip");
    tool_output("cd " + shell_quote(sevens) + " && 7zz rn -bso0 tparent.7z a.bin renamed.bin");

    for (std::string const &dir : {zips, sevens})
    {
        // Comparing the whole maps covers the tags, the lengths and the bytes of the regions at
        // once.
        load_result const archived = load(driver_tclone, {{"rompath", dir}});
        ASSERT_EQ(archived.fatal, "") << dir << "\n" << archived.errors;
        EXPECT_EQ(archived.warnings, "") << dir;
        EXPECT_EQ(archived.regions, loose.regions) << dir;
    }
}

TEST_F(RomSet, MissingFilesAreReportedWhereTheyBelong)
{
    write_set(roms());
    // o.bin is optional, so its absence costs one warning and the machine still starts.
    fs::remove(roms() + "/tclone/o.bin");
    load_result const optional = load_clone();
    EXPECT_EQ(optional.fatal, "");
    EXPECT_EQ(optional.warnings,
              "OPTIONAL o.bin NOT FOUND (tried in tclone tparent)\nWARNING: the machine might not run correctly.\n");
    EXPECT_EQ(optional.warning_count, 1);

    // BIOS "1" is the second: its files count now, and the one without a good dump is only known bad.
    write_set(roms());
    load_result const second = load_clone({{"bios", "1"}});
    EXPECT_EQ(second.fatal, "");
    EXPECT_EQ(second.warnings, "n.bin NOT FOUND (NO GOOD DUMP KNOWN) (tried in tclone tparent)\n"
                               "WARNING: the machine might not run correctly.\n");
    EXPECT_EQ(second.known_bad_count, 1);
    bytes_t const b2 = rom_file_bytes("b2.bin", 0x20);
    EXPECT_TRUE(std::equal(b2.begin(), b2.end(), second.regions.at(":bios").begin()));

    // Files of another BIOS are neither looked up nor reported.
    fs::remove(roms() + "/tclone/b2.bin");
    // b2.bin is gone, yet there is no warning. With the first BIOS chosen, a file that belongs to
    // the second is not even looked for.
    load_result const first = load_clone({{"bios", "DEFAULT"}});
    EXPECT_EQ(first.fatal, "");
    EXPECT_EQ(first.warnings, "");

    // The name v2 picks the same BIOS as the number did, and now its required file is missing. The
    // report becomes an error and also carries the known bad file, which by itself was a warning
    // above.
    load_result const named = load_clone({{"bios", "v2"}});
    EXPECT_EQ(named.exit_code, EMU_ERR_MISSING_FILES);
    EXPECT_EQ(named.errors, "b2.bin NOT FOUND (tried in tclone tparent)\n"
                            "n.bin NOT FOUND (NO GOOD DUMP KNOWN) (tried in tclone tparent)\n");

    // An unknown BIOS name is a warning, not an error. b2.bin is still missing here, so falling
    // back to the first BIOS is what lets the machine start.
    load_result const invalid = load_clone({{"bios", "nosuch"}});
    EXPECT_EQ(invalid.warnings,
              ":: invalid BIOS \"nosuch\", reverting to default\nWARNING: the machine might not run correctly.\n");
    EXPECT_EQ(invalid.warning_count, 1);
}

TEST_F(RomSet, WrongFilesShowTheHashesRhashFinds)
{
    ZELK_REQUIRE_TOOL("rhash");
    write_set(roms());
    bytes_t wrong = rom_file_bytes("o.bin", 0x20);
    // One flipped bit leaves the length right, so the checksum report appears without a length
    // report.
    wrong[5] ^= 0x40;
    write_bytes(roms() + "/tclone/o.bin", wrong);
    // The hashes are taken from the file as it is at the moment of the call, so this must be
    // called after the file is written and before it is written again.
    auto found = [&]
    {
        return std::string(
            run_command("rhash --printf='CRC(%{crc32}) SHA1(%{sha1})' " + shell_quote(roms() + "/tclone/o.bin")).out);
    };
    load_result const bad = load_clone();
    EXPECT_EQ(bad.fatal, "");
    // A wrong optional file is used with a warning. The expected hashes are the definition's, and
    // the found ones must agree with what rhash makes of the file.
    EXPECT_EQ(bad.warnings, "o.bin WRONG CHECKSUMS:\n"
                            "    EXPECTED: CRC(658590c2) SHA1(3802d0149b4706effdd7c9ccbeb7130dcf8c7c98)\n"
                            "       FOUND: " +
                                found() +
                                "\n"
                                "WARNING: the machine might not run correctly.\n");
    EXPECT_EQ(bad.warning_count, 1);

    bytes_t longer = rom_file_bytes("o.bin", 0x20);
    // The first 0x20 bytes are right and 0x1000 zeroes follow. The length is wrong, and so are the
    // hashes, because they cover the whole file and not just the part the definition asks for.
    // That makes two warnings.
    longer.resize(0x1020, 0);
    write_bytes(roms() + "/tclone/o.bin", longer);
    load_result const too_long = load_clone();
    EXPECT_EQ(too_long.warnings, "o.bin WRONG LENGTH (expected: 00000020 found: 00001020)\n"
                                 "o.bin WRONG CHECKSUMS:\n"
                                 "    EXPECTED: CRC(658590c2) SHA1(3802d0149b4706effdd7c9ccbeb7130dcf8c7c98)\n"
                                 "       FOUND: " +
                                     found() +
                                     "\n"
                                     "WARNING: the machine might not run correctly.\n");
    EXPECT_EQ(too_long.warning_count, 2);
}

TEST_F(RomSet, ProgressGoesToTheStartUpTextUnlessAMenuIsOpen)
{
    write_set(roms());
    std::vector<std::string> texts;
    // The machine writes its texts through this static pointer. It must be cleared before texts
    // goes out of scope, or a later test's machine would write to a dead vector.
    test_machine::s_startup_texts = &texts;
    load_result const shown = load_clone();
    EXPECT_EQ(shown.fatal, "");
    // Eleven files of 432 bytes in all (BIOS 2's are not counted), each announced before it is.
    std::vector<std::string> const expected{"Loading Machine (0%)",  "Loading Machine (7%)",  "Loading Machine (14%)",
                                            "Loading Machine (22%)", "Loading Machine (37%)", "Loading Machine (44%)",
                                            "Loading Machine (51%)", "Loading Machine (70%)", "Loading Machine (77%)",
                                            "Loading Machine (85%)", "Loading Machine (92%)", "Loading Complete"};
    // Percentages are cut, not rounded: 64 of 432 bytes is 14.8 and shows as 14. The step from 51
    // to 70 is one file of 80 bytes, which takes the total from 224 to 304.
    EXPECT_EQ(texts, expected);

    texts.clear();
    // With a menu open the same load announces nothing, not even its completion. The flag is
    // static too and is put back at once for the tests that follow.
    test_machine::s_menu_active = true;
    load_clone();
    test_machine::s_menu_active = false;
    test_machine::s_startup_texts = nullptr;
    EXPECT_TRUE(texts.empty());
}

// The real program over the test systems: exit codes and the exact error output.
class RomProbe : public RomSet
{
protected:
    // The arguments go to the shell as they are, so callers quote their own paths. Standard error
    // goes through a file in the test's folder, because the command's result is used for its
    // status.
    command_result probe(std::string const &args)
    {
        // gdi: "auto" draws with OpenGL, which SDL's dummy driver the tests run on does not have.
        command_result run =
            run_command(std::string(ZELK_ROM_PROBE) + " " + args + " -video gdi 2>" + shell_quote(tmp("err")));
        m_errors = read_file(tmp("err"));
        return run;
    }
    // Holds the error output of the last probe() call; the next call replaces it.
    std::string m_errors;
};

TEST_F(RomProbe, MissingRequiredFilesStopTheMachineWithCode2)
{
    write_set(roms());
    fs::remove(roms() + "/tclone/x.bin");
    // The missing file is listed first, then the fatal line, and the status is 2.
    EXPECT_EQ(probe("tclone -rompath " + shell_quote(roms())).status, 2);
    EXPECT_EQ(m_errors, "x.bin NOT FOUND (tried in tclone tparent)\n"
                        "Fatal error: Required files are missing, the machine cannot be run.\n");

    // x.bin is still missing from the step above. c.bin is removed later but reported first, so
    // the order is the definition's.
    fs::remove(roms() + "/tclone/c.bin");
    EXPECT_EQ(probe("tclone -rompath " + shell_quote(roms())).status, 2);
    EXPECT_EQ(m_errors, "c.bin NOT FOUND (tried in tclone tparent)\n"
                        "x.bin NOT FOUND (tried in tclone tparent)\n"
                        "Fatal error: Required files are missing, the machine cannot be run.\n");

    // The set is made whole again so that the optional o.bin is the one file missing. That does
    // not stop the run, which then needs a time limit to end.
    write_set(roms());
    fs::remove(roms() + "/tclone/o.bin");
    EXPECT_EQ(probe("tclone -rompath " + shell_quote(roms()) + " -seconds_to_run 1 -snapshot_directory " +
                    shell_quote(tmp("snap")))
                  .status,
              0);
    fs::remove(roms() + "/tclone/b2.bin");
    write_set(roms());
    // A short run: the start-up warnings box of a bad dump would wait for a key.
    EXPECT_EQ(probe("tclone -rompath " + shell_quote(roms()) + " -bios v2 -seconds_to_run 1").status, 0);
    EXPECT_NE(m_errors.find("n.bin NOT FOUND (NO GOOD DUMP KNOWN) (tried in tclone tparent)\n"), std::string::npos);
}

TEST_F(RomProbe, ADamagedZipMemberIsNotFound)
{
    ZELK_REQUIRE_TOOL("zip");
    write_set(roms());
    std::string const dir = roms() + "/tclone";
    // The members are stored without compression, so that c.bin's bytes can be found in the
    // archive exactly as they are.
    tool_output("cd " + shell_quote(dir) + " && zip -X -q -0 ../tclone.zip *.bin");
    fs::remove_all(dir);
    // Flip one byte of c.bin's stored data: find it by its content.
    bytes_t zip = read_bytes(roms() + "/tclone.zip");
    bytes_t const c = rom_file_bytes("c.bin", 0x20);
    auto const at = std::search(zip.begin(), zip.end(), c.begin(), c.end());
    ASSERT_NE(at, zip.end());
    // The change leaves the archive's directory and the CRC it records alone, so the member still
    // looks right until its data is read and checked.
    at[3] ^= 0x01;
    write_bytes(roms() + "/tclone.zip", zip);
    // A member that fails its check counts as missing, and c.bin is required, so the run ends just
    // as if the file were not there.
    EXPECT_EQ(probe("tclone -rompath " + shell_quote(roms())).status, 2);
    EXPECT_NE(m_errors.find("c.bin NOT FOUND (tried in tclone tparent)\n"), std::string::npos) << m_errors;
}

// Placement, one small definition per rule, over tparent's folder.
class RomPlacement : public RomSet
{
protected:
    // The rows stand in for the parent's definition while the scope lives. It is a named local so
    // that it lasts until load() has finished. The rows must finish with an end row.
    load_result run(tiny_rom_entry const *rows)
    {
        rom_override_scope const scope(rows);
        return load(driver_tparent, {{"rompath", roms()}});
    }
};

TEST_F(RomPlacement, MissingFilesInErasedRegionsAndTheChunkedPath)
{
    // The two halves ask for the same erasing and differ in the second load's 0x140 bits. Both
    // files are optional, so their absence does not stop the load and the contents can be
    // compared.
    tiny_rom_entry const rows[] = {rom_region("direct", 4, 0xff2001), rom_load("gone1.bin", 0, 4, "!", ROM_OPTIONAL),
                                   rom_region("chunked", 4, 0xff2001),
                                   rom_load("gone2.bin", 0, 4, "!", 0x140 | ROM_OPTIONAL), rom_end()};
    load_result const r = run(rows);
    ASSERT_EQ(r.fatal, "");
    // The direct load leaves the erased 0xff alone when the file is missing. The chunked one
    // writes zeroes in its place.
    EXPECT_EQ(r.regions.at(":direct"), bytes_t(4, 0xff));
    EXPECT_EQ(r.regions.at(":chunked"), bytes_t(4, 0x00));
}

TEST_F(RomPlacement, NibblesSkipsFillsInversionAndParameters)
{
    write_bytes(roms() + "/tparent/nib.bin", bytes_t{0x0a, 0x0b});
    write_bytes(roms() + "/tparent/three.bin", bytes_t{1, 2, 3});
    // A parameter row in front of the regions belongs to the system's root, so knob is looked up
    // as :knob.
    tiny_rom_entry const rows[] = {rom_parameter("knob", "42"),
                                   rom_region("nib", 2, ROMREGION_ERASEVAL(0x05)),
                                   rom_load("nib.bin", 0, 2, "!", ROM_NIBBLE | ROM_SHIFT_NIBBLE_HI),
                                   rom_region("fill", 4),
                                   rom_fill(0, 4, 0x77, ROM_SKIP(1)),
                                   rom_region("inv", 2, ROMREGION_INVERT),
                                   rom_fill(0, 2, 0x0f),
                                   rom_region("odd", 6),
                                   rom_load("three.bin", 0, 3, "!", ROM_GROUPWORD | ROM_REVERSE),
                                   rom_end()};
    load_result const r = run(rows);
    ASSERT_EQ(r.fatal, "") << r.errors;
    // The region is erased to 05, and the load replaces just the upper half of a byte with the
    // lower half of the file's byte: 0a over 05 gives a5, and 0b gives b5.
    EXPECT_EQ(r.regions.at(":nib"), (bytes_t{0xa5, 0xb5}));
    // The skip leaves one byte alone after each one filled, and the length of 4 includes the
    // skipped bytes: offsets 0 and 2 are filled.
    EXPECT_EQ(r.regions.at(":fill"), (bytes_t{0x77, 0, 0x77, 0}));
    // Inverting is done to the region's contents and not just to data from files: the filled 0f
    // becomes f0.
    EXPECT_EQ(r.regions.at(":inv"), (bytes_t{0xf0, 0xf0}));
    // Two groups, the last one short.
    EXPECT_EQ(r.regions.at(":odd"), (bytes_t{2, 1, 0, 3, 0, 0}));
    // An uneven length draws a warning and the data is still placed.
    EXPECT_NE(r.warnings.find("Warning in RomModule definition: three.bin length not an even multiple of group size\n"),
              std::string::npos);
    EXPECT_EQ(r.parameter, "42");
}

// An inheriting entry takes the layout of the last entry of its own block that set one; the
// first entry of a block has none to take, whatever the block before it set.
TEST_F(RomPlacement, InheritingEntriesTakeOnlyTheirOwnBlocksLayout)
{
    write_bytes(roms() + "/tparent/four.bin", bytes_t{1, 2, 3, 4});
    // The first load names a layout of its own but also asks to inherit. Inheriting wins, and as
    // nothing came before it in the block, the bytes go in plainly.
    tiny_rom_entry const rows[] = {rom_region("first", 4),
                                   rom_load("four.bin", 0, 4, "!", ROM_INHERITFLAGS | ROM_GROUPWORD | ROM_REVERSE),
                                   rom_region("swapped", 4),
                                   rom_load("four.bin", 0, 2, "!", ROM_GROUPWORD | ROM_REVERSE),
                                   rom_continue(2, 2),
                                   rom_region("after", 4),
                                   rom_load("four.bin", 0, 4, "!", ROM_INHERITFLAGS),
                                   rom_end()};
    load_result const r = run(rows);
    ASSERT_EQ(r.fatal, "") << r.errors;
    EXPECT_EQ(r.regions.at(":first"), (bytes_t{1, 2, 3, 4}));
    // The load places file bytes 1 and 2 reversed. The continue names no layout and takes over the
    // load's, so bytes 3 and 4 are reversed too.
    EXPECT_EQ(r.regions.at(":swapped"), (bytes_t{2, 1, 4, 3}));
    // The swapped block's layout does not carry past the next region row, so this inheriting load
    // is plain again.
    EXPECT_EQ(r.regions.at(":after"), (bytes_t{1, 2, 3, 4}));
}

TEST_F(RomPlacement, ARegionNamedAfterAProcessorTakesItsBusLayout)
{
    write_bytes(roms() + "/tparent/cpu.bin", bytes_t{1, 2, 3, 4});
    // The hook puts a device with the region's own tag into the machine, which is what links the
    // two. It is static and is cleared after the run, or later machines would get the device as
    // well.
    rom_state::s_configure = [](machine_config &config, device_t &)
    { config.device_add("maincpu", MEMORY_TEST_DEVICE, 0); };
    // The flags ask for 64 bits and little-endian, which on a little-endian host would leave the
    // bytes as 1, 2, 3, 4. The swapped pairs below show that the device's bus decides instead.
    tiny_rom_entry const rows[] = {rom_region("maincpu", 4, ROMREGION_64BIT | ROMREGION_LE),
                                   rom_load("cpu.bin", 0, 4, "!"), rom_end()};
    load_result const r = run(rows);
    rom_state::s_configure = nullptr;
    ASSERT_EQ(r.fatal, "");
    // The device's program bus is 16 bits wide and big-endian.
    EXPECT_EQ(r.regions.at(":maincpu"), (bytes_t{2, 1, 4, 3}));
}

// Each bad definition stands beside the limit it breaks. The first case fits its region exactly
// and must load, which keeps the range checks from being too strict by one.
TEST_F(RomPlacement, DefinitionErrors)
{
    write_bytes(roms() + "/tparent/e.bin", bytes_t(0x20, 1));
    // An offset of 0xfffffff0 plus 0x20 is 0x10 in 32 bits, which would look as if it fitted, so
    // the range checks must not be fooled by the wrapped sum. The fill of 0x11 bytes at 0x10 ends
    // one byte past 0x20, and 0x40000001 is one byte over 1 GiB.
    struct
    {
        std::vector<tiny_rom_entry> rows;
        // An empty text means that the definition loads without a fatal error.
        char const *fatal;
    } const cases[] = {
        {{rom_region("r", 0x20), rom_load("e.bin", 0, 0x20, "!")}, ""},
        {{rom_region("r", 0x20), rom_load("e.bin", 1, 0x20, "!")},
         "Error in RomModule definition: e.bin out of memory region space\n"},
        {{rom_region("r", 0x100), rom_load("e.bin", 0xfffffff0, 0x20, "!")},
         "Error in RomModule definition: e.bin out of memory region space\n"},
        {{rom_region("r", 0x100), rom_load("e.bin", 0, 0, "!")},
         "Error in RomModule definition: e.bin has an invalid length\n"},
        {{rom_region("r", 0x20), rom_continue(0, 0x10)},
         "Error in RomModule definition: ROM_CONTINUE not preceded by ROM_LOAD\n"},
        {{rom_region("r", 0x20), rom_ignore(0x10)},
         "Error in RomModule definition: ROM_IGNORE not preceded by ROM_LOAD\n"},
        {{rom_region("r", 0x20), rom_reload(0, 0x10)},
         "Error in RomModule definition: ROM_RELOAD not preceded by ROM_LOAD\n"},
        {{rom_region("r", 0x20), rom_fill(0x10, 0x11, 0)},
         "Error in RomModule definition: FILL out of memory region space\n"},
        {{rom_region("r", 0x20), rom_fill(0, 0, 0)}, "Error in RomModule definition: FILL has an invalid length\n"},
        {{rom_region("r", 0x20), rom_copy("nowhere", 0, 0, 4)},
         "Error in RomModule definition: COPY from an invalid region\n"},
        {{rom_region("r", 0x20), rom_copy("r", 0xfffffff0, 0, 0x20)},
         "Error in RomModule definition: COPY out of source memory region space\n"},
        {{rom_region("r", 0x20), rom_copy("r", 0, 0x10, 0x11)},
         "Error in RomModule definition: COPY out of target memory region space\n"},
        {{rom_region("huge", 0x40000001)}, "Error in RomModule definition: region :huge is larger than 1 GiB\n"},
    };
    for (auto const &c : cases)
    {
        // The end row is added to a copy, so the cases can be written without it.
        std::vector<tiny_rom_entry> rows = c.rows;
        rows.push_back(rom_end());
        load_result const r = run(rows.data());
        EXPECT_EQ(r.fatal, c.fatal);
    }
}

// Disks: images made with our own container, found along the set's folders and its parents'.
class RomDisks : public RomSet
{
protected:
    // The four bytes are the ASCII codes of the letters in the name; metadata is looked up by such
    // a tag.
    static constexpr std::uint32_t GDDD = 0x47444444;

    // The image is put in the parent's folder and nowhere else, so the clone has to look beyond
    // its own folder to find it.
    void SetUp() override
    {
        std::string const path = roms() + "/tdiskp/pdisk.chd";
        fs::create_directories(roms() + "/tdiskp");
        chd_file chd;
        // Four zero codecs make an uncompressed image. It has 0x4000 bytes in hunks of 0x1000,
        // with units of 0x200, which agrees with the geometry text: 32 cylinders of one 512-byte
        // sector.
        chd_file::chd_codec_type const none[4] = {0, 0, 0, 0};
        ASSERT_FALSE(chd.create(path, 0x4000, 0x1000, 0x200, none));
        char const geometry[] = "CYLS:32,HEADS:1,SECS:1,BPS:512";
        // sizeof counts the closing zero as well, and the test that reads the text back as a C
        // string depends on it.
        ASSERT_FALSE(chd.write_metadata(GDDD, 0, geometry, sizeof(geometry), 1));
        // The file is closed before its bytes are edited from outside, so that the edit sees all
        // of it and is not written over.
        chd.close();
        util::sha1_t digest;
        // The first character is the letter that marks the hash's type, so the digits start one
        // further on.
        ASSERT_TRUE(digest.from_string(TDISK_SHA1 + 1));
        std::string bytes = read_file(path);
        // The digest is planted in the header at byte 84 and is not that of the data. The tests
        // can then use a fixed value, and they rest on the loader comparing the digest the header
        // states.
        std::memcpy(&bytes[84], digest.m_raw, 20);
        write_file(path, bytes);
        m_digest = digest;
    }

    // Neither diff nor diff/sub exists at the start, so the loader has to make the folders before
    // it can write a difference file.
    option_list options() const { return {{"rompath", roms()}, {"diff_directory", tmp("diff/sub")}}; }

    // Runs the disk clone and hands its loader to the check while the machine lives.
    std::string with_machine(std::function<void(running_machine &)> const &check)
    {
        output_capture capture;
        try
        {
            test_machine m(driver_tdiskc,
                           [&](emu_options &o)
                           {
                               for (auto const &[name, value] : options())
                                   o.set_value(name, std::string(value), 151);
                           });
            check(m.machine());
        }
        catch (emu_fatalerror const &err)
        {
            return capture.errors() + err.what();
        }
        return capture.warnings();
    }

    // A listing of everything under the test's folder, taken before and after a run to see whether
    // a file or folder was made.
    std::set<std::string> tree() const
    {
        std::set<std::string> result;
        for (auto const &entry : fs::recursive_directory_iterator(m_tmp.path()))
            result.insert(entry.path().string());
        return result;
    }

    util::sha1_t m_digest;
};

TEST_F(RomDisks, ACloneFindsItsParentsDiskAndWritesADifferenceFile)
{
    // The difference file carries the name in the clone's definition, cdisk, though the base is
    // the parent's pdisk.
    std::string const dif = tmp("diff/sub/cdisk.dif");
    EXPECT_EQ(with_machine(
                  [&](running_machine &machine)
                  {
                      chd_file *const disk = machine.rom_load().get_disk_handle(":ide");
                      ASSERT_NE(disk, nullptr);
                      // The handle is the difference file and not the base, so the base shows up
                      // as its parent and the known digest as the parent's digest.
                      EXPECT_NE(disk->parent(), nullptr);
                      EXPECT_TRUE(disk->parent_sha1() == m_digest);
                      // A tag without a disk gives null, not an error.
                      EXPECT_EQ(machine.rom_load().get_disk_handle(":none"), nullptr);
                  }),
              "");
    ASSERT_TRUE(fs::exists(dif));
    std::string const bytes = read_file(dif);
    // The header holds the parent's digest at byte 104, which ties the file to its base on disk
    // and not just while the two are open.
    EXPECT_EQ(bytes.substr(104, 20), std::string(reinterpret_cast<char const *>(m_digest.m_raw), 20));

    // The base's metadata came along; mark the file to see that the next run keeps it.
    {
        // The block closes both files at its end, before the next machine opens them again.
        chd_file base, diff;
        ASSERT_FALSE(base.open(roms() + "/tdiskp/pdisk.chd"));
        // The difference file is opened for writing and needs the open base as its parent; the
        // base itself is opened with the defaults.
        ASSERT_FALSE(diff.open(dif, true, &base));
        std::vector<std::uint8_t> data;
        std::uint32_t tag = 0;
        std::uint8_t flags = 0;
        ASSERT_FALSE(diff.read_metadata(GDDD, 0, data, tag, flags));
        EXPECT_EQ(std::string(reinterpret_cast<char const *>(data.data())), "CYLS:32,HEADS:1,SECS:1,BPS:512");
        ASSERT_FALSE(diff.write_metadata(0x4d41524b, 0, "mark", 4, 0));
    }
    // Were the difference file made afresh on this run, the mark would be gone when it is looked
    // up below.
    EXPECT_EQ(with_machine([](running_machine &) {}), "");
    chd_file base, diff;
    ASSERT_FALSE(base.open(roms() + "/tdiskp/pdisk.chd"));
    ASSERT_FALSE(diff.open(dif, false, &base));
    std::vector<std::uint8_t> data;
    std::uint32_t tag = 0;
    std::uint8_t flags = 0;
    EXPECT_FALSE(diff.read_metadata(0x4d41524b, 0, data, tag, flags));
}

TEST_F(RomDisks, AReadOnlyDiskOpensOnlyItsBase)
{
    // With the read-only flag the handle is the base itself: it has no parent, and the known
    // digest is its own.
    tiny_rom_entry const rows[] = {disk_region("ide"), disk_image("pdisk", 0, TDISK_SHA1, DISK_READONLY), rom_end()};
    rom_override_scope const scope(rows);
    EXPECT_EQ(with_machine(
                  [&](running_machine &machine)
                  {
                      chd_file *const disk = machine.rom_load().get_disk_handle(":ide");
                      ASSERT_NE(disk, nullptr);
                      EXPECT_EQ(disk->parent(), nullptr);
                      EXPECT_TRUE(disk->sha1() == m_digest);
                  }),
              "");
    // Not even the folder for difference files is made when no disk is to be written.
    EXPECT_FALSE(fs::exists(tmp("diff")));
}

TEST_F(RomDisks, BadDisksAreReported)
{
    tiny_rom_entry const wrong[] = {disk_region("ide"),
                                    disk_image("pdisk", 0, "S00000000000000000000000000000000000000ff", DISK_READONLY),
                                    rom_end()};
    {
        // A disk whose digest differs still opens and the machine starts with a warning. The inner
        // block ends this override before the next one begins.
        rom_override_scope const scope(wrong);
        EXPECT_EQ(with_machine([](running_machine &) {}),
                  "pdisk.chd WRONG CHECKSUMS:\n"
                  "    EXPECTED: SHA1(00000000000000000000000000000000000000ff)\n"
                  "       FOUND: SHA1(0123456789abcdef0123456789abcdef01234567)\n"
                  "WARNING: the machine might not run correctly.\n");
    }

    std::string const path = roms() + "/tdiskp/pdisk.chd";
    std::string const good = read_file(path);
    tiny_rom_entry const rows[] = {disk_region("ide"), disk_image("pdisk", 0, TDISK_SHA1, DISK_READONLY), rom_end()};
    rom_override_scope const scope(rows);
    std::string bytes = good;
    // Bytes 8 to 11 of the header hold its length with the highest byte first, so this changes the
    // length to one the reader does not accept.
    bytes[11] = 123;
    write_file(path, bytes);
    EXPECT_EQ(with_machine([](running_machine &) {}),
              "pdisk.chd CHD ERROR: Invalid file\nRequired files are missing, the machine cannot be run.");
    // Starting again from the good copy undoes the first damage, so each report has a single
    // cause.
    bytes = good;
    // Bytes 12 to 15 hold the format's version, also highest byte first. Version 6 is not
    // supported and has an error text of its own.
    bytes[15] = 6;
    write_file(path, bytes);
    EXPECT_EQ(with_machine([](running_machine &) {}),
              "pdisk.chd CHD ERROR: Mismatched DIFF and CHD or unsupported CHD version\n"
              "Required files are missing, the machine cannot be run.");
    // Without the file the report lists the folders tried, the clone's and then the parent's.
    // Unlike a wrong digest, a disk that is missing or cannot be opened stops the machine.
    fs::remove(path);
    EXPECT_EQ(with_machine([](running_machine &) {}),
              "pdisk.chd NOT FOUND (tried in tdiskc tdiskp)\nRequired files are missing, the machine cannot be run.");
}

TEST_F(RomDisks, AnUnsafeDiskNameBuildsNoPath)
{
    // Without the read-only flag this disk would get a difference file too. From roms/tdiskc or
    // diff/sub the name leads to the top of the test's folder, where the listing would show a new
    // file.
    tiny_rom_entry const rows[] = {disk_region("ide"), disk_image("../../x", 0, TDISK_SHA1), rom_end()};
    rom_override_scope const scope(rows);
    std::set<std::string> const before = tree();
    // The report is an invalid argument and not a missing file, so the name is refused before a
    // search.
    EXPECT_EQ(with_machine([](running_machine &) {}),
              "../../x.chd CHD ERROR: Invalid argument\nRequired files are missing, the machine cannot be run.");
    EXPECT_EQ(tree(), before);
}

// Software parts: regions of a list item, searched under the list's folders and the item's
// parents, then the owning system's.
class RomSoftware : public RomSet
{
protected:
    // The list is written with GCRC and GSHA in place of game's hashes, which are filled in once
    // g.bin's bytes are known. The other items have made-up hashes, as their files are never
    // written.
    void SetUp() override
    {
        fs::create_directories(tmp("hash"));
        write_file(tmp("hash/mylist.xml"), R"(<softwarelist name="mylist" description="My List">
<software name="base"><description>Base</description><year>1990</year><publisher>P</publisher>
  <part name="cart" interface="c"><dataarea name="rom" size="0x10"><rom name="g.bin" size="0x10" crc="00000000" sha1="0000000000000000000000000000000000000000"/></dataarea></part></software>
<software name="game" cloneof="base" supported="partial"><description>Game</description><year>1990</year><publisher>P</publisher>
  <part name="cart" interface="c"><dataarea name="rom" size="0x10" width="16" endianness="big"><rom name="g.bin" size="0x10" crc="GCRC" sha1="GSHA"/></dataarea></part></software>
<software name="loopa" cloneof="loopb"><description>A</description><year>1990</year><publisher>P</publisher>
  <part name="cart" interface="c"><dataarea name="rom" size="0x10"><rom name="l.bin" size="0x10" crc="12345678" sha1="1234567812345678123456781234567812345678"/></dataarea></part></software>
<software name="loopb" cloneof="loopa"><description>B</description><year>1990</year><publisher>P</publisher>
  <part name="cart" interface="c"/></software>
<software name="../x"><description>X</description><year>1990</year><publisher>P</publisher>
  <part name="cart" interface="c"/></software>
<software name="evil" cloneof="../x" supported="no"><description>E</description><year>1990</year><publisher>P</publisher>
  <part name="cart" interface="c"><dataarea name="rom" size="0x10"><rom name="e.bin" size="0x10" crc="12345678" sha1="1234567812345678123456781234567812345678"/></dataarea></part></software>
<software name="hoff"><description>H</description><year>1990</year><publisher>P</publisher>
  <part name="cart" interface="c"><dataarea name="rom" size="0x100"><rom name="h.bin" size="0x20" offset="-16" crc="12345678" sha1="1234567812345678123456781234567812345678"/></dataarea></part></software>
<software name="hoff2"><description>H</description><year>1990</year><publisher>P</publisher>
  <part name="cart" interface="c"><dataarea name="rom" size="0x100"><rom name="h.bin" size="0x20" offset="0xFFFFFFF0" crc="12345678" sha1="1234567812345678123456781234567812345678"/></dataarea></part></software>
<software name="hsize1"><description>H</description><year>1990</year><publisher>P</publisher>
  <part name="cart" interface="c"><dataarea name="rom" size="-1"><rom name="h.bin" size="0x20" crc="12345678" sha1="1234567812345678123456781234567812345678"/></dataarea></part></software>
<software name="hsize2"><description>H</description><year>1990</year><publisher>P</publisher>
  <part name="cart" interface="c"><dataarea name="rom" size="0x7FFFFFFF"><rom name="h.bin" size="0x20" crc="12345678" sha1="1234567812345678123456781234567812345678"/></dataarea></part></software>
<software name="hsize3"><description>H</description><year>1990</year><publisher>P</publisher>
  <part name="cart" interface="c"><dataarea name="rom" size="0x40000001"><rom name="h.bin" size="0x20" crc="12345678" sha1="1234567812345678123456781234567812345678"/></dataarea></part></software>
</softwarelist>
)");
        // The game's file sits in its parent's folder.
        bytes_t const g = rom_file_bytes("g.bin", 0x10);
        write_bytes(roms() + "/mylist/base/g.bin", g);
        util::hash_collection hashes;
        // The hashes come from the bytes just written, so the file and the list cannot drift
        // apart.
        hashes.compute(g.data(), u32(g.size()), util::hash_collection::HASH_TYPES_ALL);
        std::string list = read_file(tmp("hash/mylist.xml"));
        std::string const attrs = hashes.attribute_string(); // crc="..." sha1="..."
        // Both attributes are replaced together. If the list's text is changed so that this is not
        // found, replace() throws and the set-up fails at once.
        std::size_t const at = list.find("crc=\"GCRC\" sha1=\"GSHA\"");
        list.replace(at, std::string("crc=\"GCRC\" sha1=\"GSHA\"").size(),
                     attrs.substr(0, attrs.find_last_not_of(' ') + 1));
        write_file(tmp("hash/mylist.xml"), list);
        // The hook adds the list device to machines built while it is set, and TearDown clears it
        // because it is static.
        rom_state::s_configure = [](machine_config &config, device_t &) {
            dynamic_cast<software_list_device &>(*config.device_add("swlist", SOFTWARE_LIST, 0))
                .set_list_name("mylist");
        };
    }
    void TearDown() override { rom_state::s_configure = nullptr; }

    struct part_result
    {
        bytes_t region;
        int width = 0;
        std::string software_warnings;
        std::string errors;
        std::string fatal;
    };

    // item chooses the rows to load, while requested is the name the loader is asked for and
    // searches by. The two differ in the tests of search paths.
    part_result load_part(std::string const &item, std::string const &requested)
    {
        // The system starts with an empty region of 0x20 bytes and 32 bits under the same name, so
        // a test can tell whether the part's own size and width took its place.
        tiny_rom_entry const rows[] = {rom_region("rom", 0x20, ROMREGION_32BIT), rom_end()};
        rom_override_scope const scope(rows);
        part_result result;
        output_capture capture;
        try
        {
            test_machine m(driver_tparent,
                           [&](emu_options &o)
                           {
                               o.set_value("rompath", roms(), 151);
                               o.set_value("hashpath", tmp("hash"), 151);
                           });
            auto &swlist = m.device<software_list_device>("swlist");
            software_info const *const info = swlist.find(item);
            // A name missing from the list is a mistake in the test. This exception is not the
            // type caught below, so it fails the test and does not pass for a loader error.
            if (!info)
                throw std::runtime_error("no item " + item);
            software_part const &part = info->parts().front();
            m.machine().rom_load().load_software_part_region(m.root(), swlist, requested, part.rom_data().data());
            // The region is looked up after the load, since loading the part replaces the one the
            // machine started with. Its bytes are copied while the machine still exists.
            memory_region *const region = m.machine().memory().region_find(":rom");
            result.region = bytes_t(region->base(), region->base() + region->bytes());
            result.width = region->bytewidth();
            result.software_warnings = m.machine().rom_load().software_warning_text();
        }
        catch (emu_fatalerror const &err)
        {
            result.fatal = err.what();
        }
        result.errors = capture.errors();
        return result;
    }
};

TEST_F(RomSoftware, APartReplacesTheRegionWithItsOwnLayout)
{
    part_result const r = load_part("game", "game");
    ASSERT_EQ(r.fatal, "") << r.errors;
    bytes_t expected = rom_file_bytes("g.bin", 0x10);
    // The part is 16 bits wide and big-endian, so on a little-endian host its bytes end up
    // exchanged in pairs.
    for (std::size_t i = 0; i < expected.size(); i += 2)
        std::swap(expected[i], expected[i + 1]);
    // Comparing whole vectors also checks the size: 0x10 bytes from the part, not the 0x20 the
    // system declared. The file was found in the folder of base, the item's parent.
    EXPECT_EQ(r.region, expected);
    EXPECT_EQ(r.width, 2);
    EXPECT_EQ(r.software_warnings, "Support for software game (in list mylist) is only partial\n");
}

// Loading a disk region again drops the disk it had: the handle is the new disk, and the old
// file is no longer held open.
TEST_F(RomSoftware, LoadingADiskRegionAgainKeepsOneOpenDisk)
{
    // Makes an uncompressed image and plants a digest counting up from mark: 10 to 23 in hex for
    // the first disk, 40 to 53 for the second. The digests thus tell the disks apart although
    // their contents are alike.
    auto make_disk = [&](std::string const &path, u8 mark)
    {
        fs::create_directories(fs::path(path).parent_path());
        chd_file chd;
        chd_file::chd_codec_type const none[4] = {0, 0, 0, 0};
        EXPECT_FALSE(chd.create(path, 0x4000, 0x1000, 0x200, none));
        chd.close();
        std::string bytes = read_file(path);
        util::sha1_t digest;
        for (int i = 0; i < 20; ++i)
            digest.m_raw[i] = u8(mark + i);
        std::memcpy(&bytes[84], digest.m_raw, 20);
        write_file(path, bytes);
        return digest;
    };
    util::sha1_t const d1 = make_disk(roms() + "/mylist/one/d1.chd", 0x10);
    util::sha1_t const d2 = make_disk(roms() + "/mylist/two/d2.chd", 0x40);
    auto item = [](char const *name, char const *disk, util::sha1_t const &digest)
    {
        return std::string("<software name=\"") + name + "\"><description>" + name +
               "</description><year>1990</year><publisher>P</publisher><part name=\"hd\" interface=\"c\">"
               "<diskarea name=\"hd\"><disk name=\"" +
               disk + "\" sha1=\"" + digest.as_string() + "\"/></diskarea></part></software>\n";
    };
    write_file(tmp("hash/mylist.xml"), "<softwarelist name=\"mylist\" description=\"My List\">\n" +
                                           item("one", "d1", d1) + item("two", "d2", d2) + "</softwarelist>\n");

    // The files of this process that name a path.
    auto open_files = []
    {
        // A multiset keeps a path once for each descriptor that has it open, so a disk opened
        // twice counts as two.
        std::multiset<std::string> result;
        for (auto const &entry : fs::directory_iterator("/proc/self/fd"))
        {
            // A descriptor may be gone by the time its link is read. With an error code such an
            // entry is skipped and does not throw.
            std::error_code ec;
            fs::path const target = fs::read_symlink(entry.path(), ec);
            if (!ec)
                result.insert(target.string());
        }
        return result;
    };
    // The links in /proc name resolved paths, so the path to compare must have its own symbolic
    // links resolved too.
    std::string const d1_path = fs::canonical(roms() + "/mylist/one/d1.chd").string();

    tiny_rom_entry const rows[] = {rom_region("rom", 0x20), rom_end()};
    rom_override_scope const scope(rows);
    output_capture capture;
    test_machine m(driver_tparent,
                   [&](emu_options &o)
                   {
                       o.set_value("rompath", roms(), 151);
                       o.set_value("hashpath", tmp("hash"), 151);
                   });
    auto &swlist = m.device<software_list_device>("swlist");
    rom_load_manager &loader = m.machine().rom_load();
    // The same item is loaded twice on purpose: the second load must close the first load's disk,
    // or two descriptors would name it.
    for (char const *name : {"one", "one"})
    {
        software_info const *const info = swlist.find(name);
        ASSERT_NE(info, nullptr);
        loader.load_software_part_region(m.root(), swlist, name, info->parts().front().rom_data().data());
    }
    ASSERT_NE(loader.get_disk_handle(":hd"), nullptr);
    EXPECT_TRUE(loader.get_disk_handle(":hd")->sha1() == d1);
    EXPECT_EQ(open_files().count(d1_path), 1u);

    software_info const *const two = swlist.find("two");
    ASSERT_NE(two, nullptr);
    // The machine is still running and the region has the same tag, so the one way for d1's count
    // to reach zero is that the loader closed it.
    loader.load_software_part_region(m.root(), swlist, "two", two->parts().front().rom_data().data());
    ASSERT_NE(loader.get_disk_handle(":hd"), nullptr);
    EXPECT_TRUE(loader.get_disk_handle(":hd")->sha1() == d2);
    EXPECT_EQ(open_files().count(d1_path), 0u);
    EXPECT_EQ(capture.errors(), "");
}

// Folders are tried under the list's name first, then by item name alone, and last the owning
// system's.
TEST_F(RomSoftware, SearchPathsStopAtLoopsAndUnsafeNames)
{
    // loopa and loopb name each other as parent, and each is tried once. The parent ../x adds no
    // folder. For nosuch, which is not in the list, there are no parents and no support warning,
    // and for ../evil just the system's folder is left.
    struct
    {
        char const *item, *requested, *errors;
    } const cases[] = {
        {"loopa", "loopa", "l.bin NOT FOUND (tried in mylist/loopa mylist/loopb loopa loopb tparent)\n"},
        {"evil", "evil",
         "WARNING: support for software evil (in list mylist) is only preliminary\n"
         "e.bin NOT FOUND (tried in mylist/evil evil tparent)\n"},
        {"evil", "nosuch", "e.bin NOT FOUND (tried in mylist/nosuch nosuch tparent)\n"},
        {"evil", "../evil", "e.bin NOT FOUND (tried in tparent)\n"},
    };
    for (auto const &c : cases)
    {
        part_result const r = load_part(c.item, c.requested);
        EXPECT_EQ(r.errors, c.errors) << c.requested;
        // The files these items need do not exist, so each case ends in the same fatal error and
        // differs in the folders it reports.
        EXPECT_EQ(r.fatal, "Required files are missing, the machine cannot be run.");
    }
}

// Numbers from a list go through the same checks as those of a built-in definition and end in the
// same messages.
TEST_F(RomSoftware, HostileSizesAndOffsetsEndInTheirDefinitionErrors)
{
    // An offset of -16 is 0xfffffff0 in 32 bits, so hoff and hoff2 ask for the same place. Adding
    // the length 0x20 wraps round to 0x10, inside the region of 0x100 bytes. A size of -1 is
    // 0xffffffff, and the last case is one byte over 1 GiB.
    struct
    {
        char const *item, *fatal;
    } const cases[] = {
        {"hoff", "Error in RomModule definition: h.bin out of memory region space\n"},
        {"hoff2", "Error in RomModule definition: h.bin out of memory region space\n"},
        {"hsize1", "Error in RomModule definition: region :rom is larger than 1 GiB\n"},
        {"hsize2", "Error in RomModule definition: region :rom is larger than 1 GiB\n"},
        {"hsize3", "Error in RomModule definition: region :rom is larger than 1 GiB\n"},
    };
    // The item is also the requested name here, and the size errors name the region the part would
    // have filled.
    for (auto const &c : cases)
        EXPECT_EQ(load_part(c.item, c.item).fatal, c.fatal) << c.item;
}

} // namespace
