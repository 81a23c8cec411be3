// Hostile software lists through the real path: parse, list device, image device, ROM loader.
// Each ends in its clear message; the sanitizer build runs the same tests.
#include "mediafixtures.h"

#include "emu/emucore.h"

#include "tests/support/outputcapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace
{

using zelk::test::ImageTest;
using zelk::test::output_capture;
using zelk::test::test_image_device;
using zelk::test::write_file;

// Each test writes a list named evil.xml into the temporary folder, builds a machine that knows it
// as "evil", and mounts its items by name. The folder is also the hash path, and ROM files are
// laid out under roms/evil and the item's name, so the list, the folders and the item names must
// agree. mount_error turns a thrown fatal error into text, which lets a test compare the whole
// message and go on with the same machine.
class HostileList : public ImageTest
{
protected:
    std::unique_ptr<zelk::test::test_machine> machine_with(std::string const &items)
    {
        return machine_with_file("<softwarelist name=\"evil\">\n" + items + "</softwarelist>\n");
    }

    // Takes the whole document, so a test can leave the root open or put a document type before
    // it. The file is written before the machine is built, and each call uses the same path, so a
    // later list takes the place of an earlier one.
    std::unique_ptr<zelk::test::test_machine> machine_with_file(std::string const &text)
    {
        write_file(tmp("evil.xml"), text);
        return make_machine(
            {{"c", "cartridge", "cart",
              [](test_image_device &d) { d.set_interface("cart").set_loader(rom_software_list_loader::s_instance); }}},
            [](machine_config &config) {
                // The name must match both evil.xml and the roms/evil folder. The cast is to a
                // reference, so a device of another type throws std::bad_cast here instead of
                // giving a null pointer.
                dynamic_cast<software_list_device &>(*config.device_add("list", SOFTWARE_LIST, 0)).set_original("evil");
            },
            [this](emu_options &o) { o.set_value("diff_directory", tmp("diff"), 151); });
    }

    // The message a mount ends with, when it throws.
    std::string mount_error(zelk::test::test_machine &m, char const *identifier)
    {
        try
        {
            // The result is dropped, so a mount that fails without throwing gives the same empty
            // text as one that succeeds. A test that needs success has to check the contents too.
            m.device<test_image_device>("c").load_software(identifier);
        }
        catch (emu_fatalerror const &err)
        {
            return err.what();
        }
        return "";
    }

    // Comparing two snapshots shows files or folders that appeared or vanished, but not changed
    // contents. It is a set because the iterator gives entries in no fixed order. The root must
    // exist, or the iterator throws.
    std::set<std::string> snapshot(std::string const &root)
    {
        std::set<std::string> result;
        for (auto const &entry : std::filesystem::recursive_directory_iterator(root))
            result.insert(entry.path().string());
        return result;
    }
};

// The arguments must be string literals, as the compiler joins them with the text around them. The
// extra attributes land inside the opening tag and need their own leading space, as in "
// cloneof=...".
#define ITEM(name, extra, areas)                                                                                       \
    "<software name=\"" name "\"" extra "><description>" name                                                          \
    "</description><year>1990</year><publisher>P</publisher>"                                                          \
    "<part name=\"p\" interface=\"cart\">" areas "</part></software>\n"

TEST_F(HostileList, SaturatedSizesAreRefusedAboveOneGiB)
{
    // 1 GiB is 0x40000000, so "over" is one byte past it, the nearest size that must be refused.
    // "max" is the largest signed 32-bit value, "huge" does not fit in 32 bits at all, and "neg"
    // must come out as too large rather than as an empty area.
    auto m = machine_with(ITEM("neg", "", "<dataarea name=\"rom\" size=\"-1\"/>")
                              ITEM("max", "", "<dataarea name=\"rom\" size=\"0x7FFFFFFF\"/>")
                                  ITEM("over", "", "<dataarea name=\"rom\" size=\"0x40000001\"/>")
                                      ITEM("huge", "", "<dataarea name=\"rom\" size=\"99999999999\"/>"));
    // One machine takes the four mounts in turn, so a refused mount must leave the device ready
    // for the next. The region name in the message is the device's tag followed by the area's
    // name.
    for (char const *item : {"neg", "max", "over", "huge"})
        EXPECT_EQ(mount_error(*m, item), "Error in RomModule definition: region :c:rom is larger than 1 GiB\n") << item;
}

// Each file has 0x20 bytes for an area of 0x100. In 32-bit arithmetic 0xFFFFFFF0 + 0x20 wraps to
// 0x10, an end that seems to fit, so a check of the wrapped end alone would let data land before
// the area. An offset of -16 has the same 32 bits.
TEST_F(HostileList, OffsetsThatWrapAreDefinitionErrors)
{
    std::filesystem::create_directories(tmp("roms/evil/neg"));
    std::filesystem::create_directories(tmp("roms/evil/top"));
    // The parentheses matter: they give 32 times 'r', while braces would give a string of two
    // characters.
    std::string const rom(0x20, 'r');
    write_file(tmp("roms/evil/neg/r.bin"), rom);
    write_file(tmp("roms/evil/top/r.bin"), rom);
    util::hash_collection h;
    h.compute(rom.data(), u32(rom.size()), util::hash_collection::HASH_TYPES_ALL);
    std::string const s = h.internal_string();
    // The internal string is a letter, 8 CRC digits, a letter and 40 SHA-1 digits, so the two
    // values start at 1 and 10. They match the files on disk, which leaves the offset as the cause
    // of each error.
    std::string const hash = "crc=\"" + s.substr(1, 8) + "\" sha1=\"" + s.substr(10, 40) + "\"";
    auto m = machine_with("<software name=\"neg\"><description>n</description><year>1</year><publisher>p</publisher>"
                          "<part name=\"p\" interface=\"cart\"><dataarea name=\"rom\" size=\"0x100\">"
                          "<rom name=\"r.bin\" offset=\"-16\" size=\"0x20\" " +
                          hash +
                          "/></dataarea></part></software>\n"
                          "<software name=\"top\"><description>t</description><year>1</year><publisher>p</publisher>"
                          "<part name=\"p\" interface=\"cart\"><dataarea name=\"rom\" size=\"0x100\">"
                          "<rom name=\"r.bin\" offset=\"0xFFFFFFF0\" size=\"0x20\" " +
                          hash + "/></dataarea></part></software>\n");
    EXPECT_EQ(mount_error(*m, "neg"), "Error in RomModule definition: r.bin out of memory region space\n");
    // 0xFFFFFFF0 saturates to 0x7FFFFFFF, still far outside the area.
    EXPECT_EQ(mount_error(*m, "top"), "Error in RomModule definition: r.bin out of memory region space\n");
}

TEST_F(HostileList, UnsafeNamesNeverBecomePaths)
{
    // Both folders are made before the snapshot, so that making them does not count as a
    // difference.
    std::filesystem::create_directories(tmp("diff"));
    std::filesystem::create_directories(tmp("roms"));
    auto m = machine_with(ITEM("disk", "",
                               "<diskarea name=\"hd\"><disk name=\"../../x\" "
                               "sha1=\"0000000000000000000000000000000000000000\" writeable=\"yes\"/></diskarea>")
                              ITEM("clone", " cloneof=\"../x\"",
                                   "<dataarea name=\"rom\" size=\"4\"><rom name=\"c.bin\" size=\"4\" crc=\"00000000\" "
                                   "sha1=\"0000000000000000000000000000000000000000\"/></dataarea>"));
    // Taken once the machine exists, so that evil.xml and whatever the start creates are already
    // in it.
    auto const before = snapshot(m_tmp.str());
    output_capture capture;
    std::string const disk_error = mount_error(*m, "disk");
    // The text may arrive on the error output or in the thrown message, so the two are searched as
    // one.
    EXPECT_NE((capture.errors() + disk_error).find("../../x.chd CHD ERROR: Invalid argument\n"), std::string::npos)
        << capture.errors() << disk_error;
    EXPECT_EQ(snapshot(m_tmp.str()), before);
    // The snapshot sees nothing outside the temporary folder. From the diff folder, ../../x leads
    // to the temporary folder's parent, so that place is checked by itself.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(m_tmp.str()).parent_path() / "x.chd.dif"));

    // Needed before the clone check: the disk's message holds "../../x", which contains "../x" and
    // would make the last search of this test fail.
    capture.clear();
    std::string const clone_error = mount_error(*m, "clone");
    std::string const all = capture.errors() + clone_error;
    // The test never creates c.bin, so the loader reports the places it tried. That report shows
    // whether the parent's name was used as a folder.
    EXPECT_NE(all.find("c.bin NOT FOUND (tried in"), std::string::npos) << all;
    EXPECT_EQ(all.find("../x"), std::string::npos) << all;
}

// A file name in a list that could reach outside the search folders is refused by both loaders
// with the open error's code; the file it names is never read. A name with an inner folder that
// stays inside is still found.
TEST_F(HostileList, UnsafeFileNamesAreRefusedAndNeverRead)
{
    // Six bytes, the size each item declares. The list gives the matching hashes too, so a loader
    // that opened one of these files would find the contents it expects, and the refusal has to
    // come from the name.
    std::string const secret = "SECRET";
    // The places that the names below lead to. From roms/evil/s0, ../../secret.bin is
    // roms/secret.bin; from roms/evil/s2, sub/../../secret.bin is roms/evil/secret.bin.
    for (char const *where : {"secret.bin", "roms/secret.bin", "roms/evil/secret.bin", "roms/evil/s0/secret.bin"})
    {
        std::filesystem::create_directories(std::filesystem::path(tmp(where)).parent_path());
        write_file(tmp(where), secret);
    }
    std::filesystem::create_directories(tmp("roms/evil/ok/inner"));
    write_file(tmp("roms/evil/ok/inner/ok.bin"), secret);
    util::hash_collection h;
    h.compute(secret.data(), u32(secret.size()), util::hash_collection::HASH_TYPES_ALL);
    std::string const s = h.internal_string();
    std::string const hash = "crc=\"" + s.substr(1, 8) + "\" sha1=\"" + s.substr(10, 40) + "\"";
    // Parent steps at the front and behind a folder, a bare parent, an absolute path, and
    // backslashes as separators. The doubled backslashes are single ones in the name itself.
    std::vector<std::string> const unsafe = {"../../secret.bin", "../secret.bin",  "sub/../../secret.bin", "..",
                                             tmp("secret.bin"),  "..\\secret.bin", "s0\\secret.bin"};
    std::string items;
    auto const item = [&](std::string const &name, std::string const &file)
    {
        items += "<software name=\"" + name +
                 "\"><description>d</description><year>1</year><publisher>p</publisher>"
                 "<part name=\"p\" interface=\"cart\"><dataarea name=\"rom\" size=\"6\"><rom name=\"" +
                 file + "\" size=\"6\" " + hash + "/></dataarea></part></software>\n";
    };
    // Item sN carries unsafe[N], so the loops below can rebuild an item's name from the index.
    for (std::size_t i = 0; i < unsafe.size(); ++i)
        item("s" + std::to_string(i), unsafe[i]);
    item("ok", "inner/ok.bin");
    write_file(tmp("evil.xml"), "<softwarelist name=\"evil\">\n" + items + "</softwarelist>\n");
    // Both devices accept the "cart" interface, so the same items can be mounted on either, and
    // the two loaders are tested against one list.
    auto m = make_machine(
        {{"c", "cartridge", "cart",
          [](test_image_device &d) { d.set_interface("cart").set_loader(rom_software_list_loader::s_instance); }},
         {"i", "floppydisk", "flop",
          [](test_image_device &d) { d.set_interface("cart").set_loader(image_software_list_loader::s_instance); }}},
        [](machine_config &config)
        { dynamic_cast<software_list_device &>(*config.device_add("list", SOFTWARE_LIST, 0)).set_original("evil"); });

    auto &image = m->device<test_image_device>("i");
    for (std::size_t i = 0; i < unsafe.size(); ++i)
    {
        output_capture capture;
        EXPECT_EQ(image.load_software("s" + std::to_string(i)), image_init_result::FAIL) << unsafe[i];
        // With position 0, rfind can match at the very start and nowhere else, so this is a
        // starts-with test.
        EXPECT_EQ(
            capture.errors().rfind(":i: error opening image file " + unsafe[i] + ": Invalid argument (generic:22)", 0),
            0U)
            << capture.errors();
        EXPECT_FALSE(image.is_open()) << unsafe[i];
    }
    {
        output_capture capture;
        ASSERT_EQ(image.load_software("ok"), image_init_result::PASS) << capture.errors();
        // Seven zeroed bytes: fread fills six, and the last stays as the terminator that
        // EXPECT_STREQ needs.
        char data[7] = {};
        EXPECT_EQ(image.fread(data, 6), 6u);
        EXPECT_STREQ(data, "SECRET");
        // before the failures, as the ROM loader's error count outlives a failed mount
        EXPECT_EQ(mount_error(*m, "ok"), "") << capture.errors();
        EXPECT_EQ(std::string(
                      reinterpret_cast<char const *>(m->device<test_image_device>("c").get_software_region("rom")), 6),
                  secret);
    }
    for (std::size_t i = 0; i < unsafe.size(); ++i)
    {
        output_capture capture;
        // The exception carries a general summary, while the line naming the file goes to the
        // error output. The temporary string lives to the end of the full expression, so c_str()
        // stays valid during the mount.
        EXPECT_EQ(mount_error(*m, ("s" + std::to_string(i)).c_str()),
                  "Required files are missing, the machine cannot be run.")
            << unsafe[i];
        // Compared as a whole, so an extra line, such as a list of the places tried, would fail
        // the test.
        EXPECT_EQ(capture.errors(), unsafe[i] + " ERROR: Invalid argument\n") << unsafe[i];
    }
}

// The regions a part filled, as the device sees them.
TEST_F(HostileList, SoftwareRegionsOfTheMountedPart)
{
    std::filesystem::create_directories(tmp("roms/evil/good"));
    write_file(tmp("roms/evil/good/g.bin"), "GOOD");
    util::hash_collection h;
    // The length 4 leaves out the literal's terminating zero, to agree with the size given in the
    // list.
    h.compute("GOOD", 4, util::hash_collection::HASH_TYPES_ALL);
    std::string const s = h.internal_string();
    auto m = machine_with(
        "<software name=\"good\"><description>g</description><year>1</year><publisher>p</publisher>"
        "<part name=\"p\" interface=\"cart\"><dataarea name=\"rom\" size=\"4\"><rom name=\"g.bin\" size=\"4\" crc=\"" +
        s.substr(1, 8) + "\" sha1=\"" + s.substr(10, 40) + "\"/></dataarea></part></software>\n");
    auto &dev = m->device<test_image_device>("c");
    EXPECT_EQ(dev.get_software_region("rom"), nullptr); // nothing mounted yet
    // ASSERT ends the test here on failure, because the lines below read through the region
    // pointer.
    ASSERT_EQ(dev.load_software("good"), image_init_result::PASS);
    ASSERT_NE(dev.get_software_region("rom"), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char const *>(dev.get_software_region("rom")), 4), "GOOD");
    EXPECT_EQ(dev.get_software_region_length("rom"), 4u);
    EXPECT_EQ(dev.get_software_region_length("none"), 0u);
    // load_software_region fills this pointer, so the caller owns the buffer and frees it.
    std::unique_ptr<u8[]> copy;
    ASSERT_TRUE(dev.load_software_region("rom", copy));
    EXPECT_EQ(std::string(reinterpret_cast<char const *>(copy.get()), 4), "GOOD");
    EXPECT_FALSE(dev.load_software_region("none", copy));
}

// Malformed lists through the device: each ends with expat's line, at its place in the file,
// and the item parsed before it still mounts. Deep nesting gives no message at all.
TEST_F(HostileList, MalformedListsEndWithExpatsLineAndKeepWhatParsed)
{
    std::filesystem::create_directories(tmp("roms/evil/good"));
    write_file(tmp("roms/evil/good/g.bin"), "GOOD");
    util::hash_collection h;
    h.compute("GOOD", 4, util::hash_collection::HASH_TYPES_ALL);
    std::string const s = h.internal_string();
    std::string const head =
        "<softwarelist name=\"evil\">\n<software name=\"good\"><description>g</description><year>1</year>"
        "<publisher>p</publisher><part name=\"p\" interface=\"cart\"><dataarea name=\"rom\" size=\"4\">"
        "<rom name=\"g.bin\" size=\"4\" crc=\"" +
        s.substr(1, 8) + "\" sha1=\"" + s.substr(10, 40) + "\"/></dataarea></part></software>\n";
    // Each entity holds ten references to the one before it.
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE softwarelist [\n<!ENTITY a0 \"lollollollol\">\n";
    for (int i = 1; i < 10; ++i)
    {
        laughs += "<!ENTITY a" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            laughs += "&a" + std::to_string(i - 1) + ";";
        laughs += "\">\n";
    }
    laughs += "]>\n" + head + "<software name=\"x\"><description>&a9;</description></software>\n</softwarelist>\n";
    struct
    {
        std::string text;
        char const *error;
        int line;
    } const cases[] = {
        {head + "<software name=\"second\">\n", "no element found", 4},
        {head + "<software name=\"caf\xe9\"/>\n</softwarelist>\n", "not well-formed (invalid token)", 3},
        {head + std::string("<software name=\"a\0b\"/>\n", 23) + "</softwarelist>\n", "not well-formed (invalid token)",
         3},
        {laughs, "limit on input amplification factor (from DTD and entities) breached", 16},
    };
    for (auto const &c : cases)
    {
        output_capture capture;
        auto m = machine_with_file(c.text);
        auto &dev = m->device<test_image_device>("c");
        ASSERT_EQ(dev.load_software("good"), image_init_result::PASS) << c.error;
        EXPECT_EQ(std::string(reinterpret_cast<char const *>(dev.get_software_region("rom")), 4), "GOOD");
        std::string const errors = m->device<software_list_device>("list").errors();
        std::size_t const at = errors.find("evil.xml(" + std::to_string(c.line) + ".");
        EXPECT_NE(at, std::string::npos) << errors;
        EXPECT_TRUE(errors.ends_with(std::string("): ") + c.error + "\n")) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        // In the entity case x is in the file but breaks off inside its description; in the others
        // there is no such item. It must fail through the result, not by throwing.
        EXPECT_EQ(dev.load_software("x"), image_init_result::FAIL);
    }

    // 100,000 elements nested inside the item's rom, below depth 5: ignored, with no message.
    std::string deep = head;
    // The quote that ends the sha1 value, the self-closing end of the rom and the close of its
    // area. Replacing this text turns the rom into an element with contents.
    std::string const rom_close = "\"/></dataarea>";
    std::size_t const at = deep.find(rom_close);
    ASSERT_NE(at, std::string::npos);
    std::string nested = "\">";
    // The root is depth 1, software 2, part 3, dataarea 4 and rom 5, so the first n is at depth 6.
    // The closing loop runs as often as this one, which keeps the document well-formed.
    for (int i = 0; i < 100000; ++i)
        nested += "<n>";
    for (int i = 0; i < 100000; ++i)
        nested += "</n>";
    deep.replace(at, rom_close.size(), nested + "</rom></dataarea>");
    auto m = machine_with_file(deep + "</softwarelist>\n");
    auto &dev = m->device<test_image_device>("c");
    ASSERT_EQ(dev.load_software("good"), image_init_result::PASS);
    EXPECT_EQ(std::string(reinterpret_cast<char const *>(dev.get_software_region("rom")), 4), "GOOD");
    EXPECT_EQ(m->device<software_list_device>("list").errors(), "");
}

#undef ITEM

} // namespace
