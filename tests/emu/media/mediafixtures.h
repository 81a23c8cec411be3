// Fixtures of the image tests: a machine of test image devices over a temporary folder, and
// one with a software list whose items find their files along the ROM path.
#ifndef ZELK_TESTS_EMU_MEDIA_MEDIAFIXTURES_H
#define ZELK_TESTS_EMU_MEDIA_MEDIAFIXTURES_H

#include "emu/diimage.h"
#include "emu/emuopts.h"
#include "emu/mconfig.h"
#include "emu/softlist_dev.h"

#include "tests/support/imagedevices.h"
#include "mediasystems.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zelk::test
{

// Each entry: tag, type name, brief name; the device is readable, writeable and creatable
// unless the configure function says otherwise.
struct device_spec
{
    // Tests fill these fields by position, so their order matters. The tag alone is enough: {"c"}
    // gives a cartridge device without further setup.
    char const *tag;
    // Also used for the image option: one floppydisk device gives "floppydisk", two give
    // "floppydisk1" and "floppydisk2".
    char const *type = "cartridge";
    char const *brief = "cart";
    // Called once the names are set, while the machine is being configured. An empty function is
    // skipped.
    std::function<void(test_image_device &)> setup = {};
};

// Builds machines whose folders lie inside the test's temporary folder: software lists at its top,
// ROM files under roms and saved memory under nvram. A test passes in the devices, any further
// configuration and any further options, and owns the machine it gets back. Errors thrown during
// the start reach the test.
class ImageTest : public zelk::test::TempDirTest
{
protected:
    std::unique_ptr<test_machine> make_machine(std::vector<device_spec> specs,
                                               std::function<void(machine_config &)> extra = {},
                                               std::function<void(emu_options &)> options = {})
    {
        // The scope supplies the configuration and ends with this function, so the machine has to
        // be constructed before the return. The lambda holds its own copies of the specs and of
        // the extra function.
        media_configuration scope(
            [specs, extra](machine_config &config, device_t &)
            {
                for (device_spec const &spec : specs)
                {
                    auto &dev = dynamic_cast<test_image_device &>(*config.device_add(spec.tag, TEST_IMAGE_DEVICE, 0));
                    dev.set_names(spec.type, spec.brief);
                    if (spec.setup)
                        spec.setup(dev);
                }
                // Runs after the image devices are added, so it can rely on them; the tests use it
                // to add the software list.
                if (extra)
                    extra(config);
            });
        std::string const folder = m_tmp.str();
        return std::make_unique<test_machine>(driver_medsys,
                                              [folder, options](emu_options &o)
                                              {
                                                  o.set_value("nvram_directory", folder + "/nvram", 151);
                                                  o.set_value("hashpath", folder, 151);
                                                  o.set_value("rompath", folder + "/roms", 151);
                                                  o.set_value("verbose", 1, 151);
                                                  // The test's own options come last, after the
                                                  // folders are set.
                                                  if (options)
                                                      options(o);
                                              });
    }
};

// CRC1 to SHA3 are placeholders that SetUp replaces. The items cover separate cases: game2.img is
// declared longer than its file, absent.img is never written, one item has no year, reqa and reqb
// require each other, and pal has a compatibility that differs from the list's filter.
inline char const *const media_list_text = R"(<softwarelist name="mylist" description="My List">
<software name="game"><description>Game</description><year>1990</year><publisher>P</publisher>
  <part name="flop1" interface="flop"><feature name="slot" value="ramcard"/><dataarea name="d" size="6"><rom name="game.img" size="6" crc="CRC1" sha1="SHA1"/></dataarea></part>
  <part name="flop2" interface="flop"><dataarea name="d" size="8"><rom name="game2.img" size="8" crc="CRC2" sha1="SHA2"/></dataarea></part>
</software>
<software name="two"><description>Two</description><year>1990</year><publisher>P</publisher>
  <part name="flop" interface="flop">
    <dataarea name="a" size="4"><rom name="first.img" size="4" crc="CRC3" sha1="SHA3"/></dataarea>
    <dataarea name="b" size="4"><rom name="absent.img" size="4" crc="00000000" sha1="0000000000000000000000000000000000000000"/></dataarea>
  </part>
</software>
<software name="noyear"><description>No Year</description><publisher>P</publisher>
  <part name="flop" interface="flop"><dataarea name="d" size="6"><rom name="game.img" size="6" crc="CRC1" sha1="SHA1"/></dataarea></part>
</software>
<software name="reqa"><description>Req A</description><year>1990</year><publisher>P</publisher>
  <part name="flop" interface="flop"><feature name="requirement" value="reqb"/><dataarea name="d" size="6"><rom name="game.img" size="6" crc="CRC1" sha1="SHA1"/></dataarea></part>
</software>
<software name="reqb"><description>Req B</description><year>1990</year><publisher>P</publisher>
  <part name="flop" interface="flop"><feature name="requirement" value="reqa"/><dataarea name="d" size="6"><rom name="game.img" size="6" crc="CRC1" sha1="SHA1"/></dataarea></part>
</software>
<software name="pal"><description>Pal</description><year>1990</year><publisher>P</publisher>
  <part name="flop" interface="flop"><feature name="compatibility" value="PAL"/><dataarea name="d" size="6"><rom name="game.img" size="6" crc="CRC1" sha1="SHA1"/></dataarea></part>
</software>
</softwarelist>
)";

// Adds two floppy drives, f1 and f2, and the list "mylist" to the image tests. SetUp writes the
// files and the list first and builds the machine last, so a test starts with everything in place
// and mounts items itself.
class SoftwareMount : public ImageTest
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(tmp("roms/mylist/game"));
        std::filesystem::create_directories(tmp("roms/mylist/two"));
        write_file(tmp("roms/mylist/game/game.img"), "abcdef");
        write_file(tmp("roms/mylist/game/game2.img"), "abcdef"); // 2 bytes short
        write_file(tmp("roms/mylist/two/first.img"), "wxyz");
        // Found by the other items through the system's own folder, the last of their search.
        std::filesystem::create_directories(tmp("roms/medsys"));
        write_file(tmp("roms/medsys/game.img"), "abcdef");
        std::string text = media_list_text;
        replace(text, "CRC1", hashes_of("abcdef").first);
        replace(text, "SHA1", hashes_of("abcdef").second);
        // These are the hashes of the short file's real contents, so the declared size of 8 is the
        // one thing that does not match its 6 bytes.
        replace(text, "CRC2", hashes_of("abcdef").first);
        replace(text, "SHA2", hashes_of("abcdef").second);
        replace(text, "CRC3", hashes_of("wxyz").first);
        replace(text, "SHA3", hashes_of("wxyz").second);
        write_file(tmp("mylist.xml"), text);
        m = make_machine(
            {{"f1", "floppydisk", "flop", setup_flop}, {"f2", "floppydisk", "flop", setup_flop}},
            [](machine_config &config)
            {
                auto &list = dynamic_cast<software_list_device &>(*config.device_add("list", SOFTWARE_LIST, 0));
                // The name has to match mylist.xml and the roms/mylist folder.
                list.set_original("mylist").set_filter("NTSC");
            },
            [](emu_options &o) { o.set_system_name("medsys"); });
    }

    // Static, so it can be passed as a plain function in a device_spec, both here and by tests
    // that build their own machine.
    static void setup_flop(test_image_device &d)
    {
        d.set_interface("flop").set_loader(image_software_list_loader::s_instance);
    }
    static void replace(std::string &text, std::string const &from, std::string const &to)
    {
        // Each search starts again at the front, so the new text must not contain the old one, or
        // the loop would never end. Hex digits cannot contain "CRC1" or "SHA1", as R, S and H are
        // not among them.
        for (std::size_t at; (at = text.find(from)) != std::string::npos;)
            text.replace(at, from.size(), to);
    }
    static std::pair<std::string, std::string> hashes_of(std::string_view data)
    {
        util::hash_collection h;
        h.compute(data.data(), u32(data.size()), util::hash_collection::HASH_TYPES_ALL);
        std::string const s = h.internal_string(); // "R" crc "S" sha1
        // The CRC is at positions 1 to 8 and the SHA-1 at 10 to 49; positions 0 and 9 hold the
        // letters. The pair is in that order.
        return {s.substr(1, 8), s.substr(10, 40)};
    }

    test_image_device &flop(char const *tag) { return m->device<test_image_device>(tag); }
    // Empty until SetUp has run, so flop must not be called earlier. As a member of the derived
    // class it is destroyed before the base's m_tmp.
    std::unique_ptr<test_machine> m;
};

} // namespace zelk::test

#endif
