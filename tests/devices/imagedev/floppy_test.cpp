// Floppy drives in a running test machine: loading, creating and writing back, the lines, the
// motor and the index, the flux under the head, writes and save states.
#include "floppy.h"

#include "floppysystems.h"
#include "testfloppyformats.h"
#include "testmachine.h"
#include "testsupport.h"

#include "emuopts.h"
#include "schedule.h"

#include <gtest/gtest.h>

using namespace zelk::test;

namespace
{

class FloppyDrive : public TempDirTest
{
protected:
    void SetUp() override { floppy_test_controller::s_mode = floppy_test_controller::head_mode::IDLE; }
    void TearDown() override { floppy_test_controller::s_mode = floppy_test_controller::head_mode::SWEEP; }

    void start(game_driver const &system = driver_floptest)
    {
        m_machine = std::make_unique<test_machine>(system, [](emu_options &o) {
            o.set_value("samples", "0", OPTION_PRIORITY_CMDLINE);
        });
        m_machine->start_and_reset();
    }
    floppy_image_device &drive(int n = 0)
    {
        return *m_machine->device<floppy_connector>(n ? "1" : "0").get_device();
    }
    running_machine &machine() { return m_machine->machine(); }
    attotime now() { return machine().time(); }
    void run_for(attotime const &span) { m_machine->run_until(now() + span); }

    // A tfa file of an image built by `fill`.
    std::string tfa_file(char const *name, int tracks, int heads, std::function<void(floppy_image &)> const &fill)
    {
        floppy_image image(tracks, heads, floppy_image::FORM_3_5IN);
        fill(image);
        std::vector<u8> const bytes = tfa_format::image_bytes(image);
        std::string const path = tmp(name);
        write_file(path, std::string_view(reinterpret_cast<char const *>(bytes.data()), bytes.size()));
        return path;
    }

    std::unique_ptr<test_machine> m_machine;
};

TEST_F(FloppyDrive, LoadsThroughTheBestFormat)
{
    start();
    std::string const path = tfa_file("d.tfa", 84, 2, [](floppy_image &image) {
        image.get_buffer(0, 0) = {1000, 2000};
        image.set_variant(floppy_image::DSHD);
    });
    floppy_image_device &d = drive();
    ASSERT_EQ(image_init_result::PASS, d.load(path));
    EXPECT_EQ(&FLOPPY_TFA_FORMAT, d.output_format());
    ASSERT_NE(nullptr, d.disk());
    EXPECT_EQ(std::vector<u32>({1000, 2000}), d.disk()->get_buffer(0, 0));
    EXPECT_EQ(floppy_image::DSHD, d.get_variant());
    EXPECT_STREQ("tfa,tfb", d.extension_list());
}

} // namespace
