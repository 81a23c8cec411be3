// Input recording and playback against zlib alone on the same bytes, the natural keyboard's
// posting against plain UTF-8 decoding, and default.cfg loading and saving against the XML
// tree alone.
#include "bench/support/benchsupport.h"

#include "emu/emuopts.h"
#include "emu/input.h"
#include "emu/ioport.h"
#include "emu/machine.h"
#include "emu/natkeyboard.h"

#include "tests/emu/memrig.h"
#include "tests/support/inputtestmodule.h"
#include "tests/support/memtestdevice.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"

#include "lib/util/corefile.h"
#include "lib/util/ioprocs.h"
#include "lib/util/unicode.h"
#include "lib/util/xmlfile.h"

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{

using zelk::test::memory_test_device;

// Recording and playback share this count: playback reads source.inp, which frame_bytes writes
// with exactly this many frames, so a loop with a count of its own could run past the data.
constexpr int FRAMES = 10'000;

// Six digital ports of the CV1000's shape, and one with two analog fields.
void inp_ports(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer cfg(owner, portlist, errorbuf);
    // The six ports are alike. Each field takes one bit of the low byte, so bit 3 becomes
    // IPT_BUTTON1 + 3 with mask 0x08, and the eight masks together cover 0xff.
    for (char const *tag : {"P1", "P2", "SYSTEM", "DSW", "EEPROMIN", "EXTRA"})
    {
        cfg.port_alloc(tag);
        for (int bit = 0; bit < 8; ++bit)
            cfg.field_alloc(ioport_type(IPT_BUTTON1 + bit), 0, ioport_value(1) << bit);
    }
    // The two analog fields share one port without overlapping: the paddle has the low byte, with
    // 0x80 as its default in a range of 0 to 0xff, and the dial has the high byte.
    cfg.port_alloc("ZANALOG")
        .field_alloc(IPT_PADDLE, 0x80, 0x00ff)
        .field_set_min_max(0, 0xff)
        .field_set_sensitivity(50)
        .field_alloc(IPT_DIAL, 0x00, 0xff00)
        .field_set_sensitivity(25);
}

// A machine with one test device carrying inp_ports, set up to record or to play back. Callers
// name a file for one direction and pass an empty string for the other. The constructor leaves the
// ports initialized, so a caller can go straight to its frame loop.
struct inp_rig
{
    explicit inp_rig(std::string const &folder, char const *record, char const *playback)
        : machine(
              zelk::test::mem_rig_system,
              [&](emu_options &options)
              {
                  // The lambda captures the constructor's parameters by reference, so it may only
                  // run while this constructor does. The file names go in here as options, ahead
                  // of the initialize call in the body.
                  options.set_value("input_directory", folder.c_str(), OPTION_PRIORITY_CMDLINE);
                  options.set_value("record", record, OPTION_PRIORITY_CMDLINE);
                  options.set_value("playback", playback, OPTION_PRIORITY_CMDLINE);
              },
              zelk::test::test_machine::sound::WITH)
    {
        // The configuration token is local to this lambda, so the configuration step it opens has
        // ended by the time the device is returned and config_complete is called.
        device_t *const device = [&]
        {
            auto const token = machine.config().begin_configuration(machine.config().root_device());
            return machine.config().device_add("dev", zelk::test::MEMORY_TEST_DEVICE, 0);
        }();
        device->config_complete();
        // The port constructor has to be in place before initialize below, which is what fills the
        // port list read after it. The cast is to a reference, so a device of another type throws
        // instead of giving null.
        dynamic_cast<memory_test_device &>(*device).m_ports = inp_ports;
        device->set_machine(machine.machine());
        manager().initialize();
        // Raw pointers to ports that the manager's entries own, so they are good only as long as
        // the machine. Collecting them here keeps the walk over the manager's container out of the
        // timed loops.
        for (auto const &entry : manager().ports())
            ports.push_back(entry.second.get());
    }
    ioport_manager &manager() { return machine.machine().ioport(); }

    zelk::test::test_machine machine;
    std::vector<ioport_port *> ports;
};

// Time of a frame at 60 per second, split into whole seconds and a remainder: frame 125 gives 2
// seconds and 5 sixtieths. Dividing before multiplying keeps the second part below one second,
// where 59 times a full second of attoseconds would overflow 64 bits. The split also stops the
// rounding of one sixtieth from adding up over the run.
attotime frame_time(int frame)
{
    return attotime(frame / 60, (frame % 60) * (ATTOSECONDS_PER_SECOND / 60));
}

// Created on first use and shared by the whole file: the recordings, the deflate reference's
// output and default.cfg all go here under different names.
zelk::test::temp_folder &folder()
{
    static zelk::test::temp_folder s_folder;
    return s_folder;
}

// The frames' bytes as recording writes them, for the references: the file's data inflated.
std::vector<unsigned char> const &frame_bytes()
{
    // The lambda runs once, on the first call. It also leaves source.inp on disk, which both
    // playback benchmarks open, so they call this function for that effect and ignore its result.
    static std::vector<unsigned char> const s_bytes = []
    {
        {
            // The inner block destroys the rig before the file is read back below, so nothing of
            // the recording is still held open by the machine.
            inp_rig rig(folder().str(), "source.inp", "");
            for (int frame = 0; frame < FRAMES; ++frame)
            {
                // The order matters to the stream: a frame's record first, then its ports in the
                // order of the vector. BM_inp_playback makes its calls in the same order.
                rig.manager().record_frame(frame_time(frame));
                for (ioport_port *port : rig.ports)
                    rig.manager().record_port(*port);
            }
            rig.manager().record_end();
        }
        std::string const data = zelk::test::read_file(folder() / "source.inp");
        // A single inflate call with Z_FINISH has to deliver everything, so this buffer must hold
        // the whole stream. For 10,000 frames 4 MiB leaves about 419 bytes a frame; a higher frame
        // count or more ports may need a larger one.
        std::vector<unsigned char> out(4 * 1024 * 1024);
        z_stream z{};
        inflateInit(&z);
        // The compressed stream starts 64 bytes into the file; the playback reference seeks past
        // the same 64. The const_cast only satisfies zlib's pointer type, as inflate does not
        // write to its input.
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data() + 64));
        z.avail_in = uInt(data.size() - 64);
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        inflate(&z, Z_FINISH);
        // Cuts the buffer to what inflate produced, since the recording reference compresses all
        // of bytes.size(). The count is taken while the stream state is still open.
        out.resize(z.total_out);
        inflateEnd(&z);
        return out;
    }();
    return s_bytes;
}

void BM_inp_record(benchmark::State &state)
{
    frame_bytes();
    for (auto _ : state)
    {
        // Building the rig is left out of the timing. Each pass needs a new one, because a
        // recording is ended once, and it writes bench.inp so that source.inp stays intact for
        // playback.
        state.PauseTiming();
        {
            inp_rig rig(folder().str(), "bench.inp", "");
            state.ResumeTiming();
            for (int frame = 0; frame < FRAMES; ++frame)
            {
                rig.manager().record_frame(frame_time(frame));
                for (ioport_port *port : rig.ports)
                    rig.manager().record_port(*port);
            }
            // Ending the recording is timed, as the reference times its final deflate output and
            // the closing of its file. Only the rig's destruction, at the end of the inner block,
            // falls in the pause.
            rig.manager().record_end();
            state.PauseTiming();
        }
        // The timer must be running again when the loop comes round, both for the next PauseTiming
        // and for the library's own stop after the last pass.
        state.ResumeTiming();
    }
}
BENCHMARK(BM_inp_record)->Unit(benchmark::kMillisecond);

// deflate at level 6 of the same bytes, in 16 KiB blocks to a file in the same folder.
void BM_inp_record_reference(benchmark::State &state)
{
    // Fetched before the loop, so that the one-time recording and inflating are not timed.
    std::vector<unsigned char> const &bytes = frame_bytes();
    std::vector<unsigned char> block(16384);
    std::string const path = folder() / "reference.z";
    for (auto _ : state)
    {
        std::FILE *const file = std::fopen(path.c_str(), "wb");
        z_stream z{};
        deflateInit(&z, 6);
        // All the input is offered at once. With Z_FINISH, Z_OK means that the output block filled
        // up and more is to come, so the loop writes the block and goes on until Z_STREAM_END. The
        // last block is usually short, hence the write of block.size() - avail_out bytes.
        z.next_in = const_cast<Bytef *>(bytes.data());
        z.avail_in = uInt(bytes.size());
        int result;
        do
        {
            z.next_out = block.data();
            z.avail_out = uInt(block.size());
            result = deflate(&z, Z_FINISH);
            std::fwrite(block.data(), 1, block.size() - z.avail_out, file);
        } while (result == Z_OK);
        deflateEnd(&z);
        std::fclose(file);
    }
}
BENCHMARK(BM_inp_record_reference)->Unit(benchmark::kMillisecond);
ZELK_BENCH_RATIO("BM_inp_record", "BM_inp_record_reference", 1.25);

void BM_inp_playback(benchmark::State &state)
{
    // Makes sure source.inp exists before the first rig opens it.
    frame_bytes();
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            // A new rig for each pass starts the playback from the beginning of the file again.
            inp_rig rig(folder().str(), "", "source.inp");
            state.ResumeTiming();
            for (int frame = 0; frame < FRAMES; ++frame)
            {
                // Repeats the calls of the recording loop in frame_bytes: the same times, each
                // frame before its ports.
                rig.manager().playback_frame(frame_time(frame));
                for (ioport_port *port : rig.ports)
                    rig.manager().playback_port(*port);
            }
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_inp_playback)->Unit(benchmark::kMillisecond);

// inflate of the same file in 16 KiB blocks.
void BM_inp_playback_reference(benchmark::State &state)
{
    frame_bytes();
    std::string const path = folder() / "source.inp";
    std::vector<unsigned char> in(16384);
    std::vector<unsigned char> out(16386);
    for (auto _ : state)
    {
        std::FILE *const file = std::fopen(path.c_str(), "rb");
        std::fseek(file, 64, SEEK_SET);
        // Zeroing the structure does two jobs: null allocator fields make zlib use its defaults,
        // and an avail_in of 0 makes the first pass of the loop read from the file.
        z_stream z{};
        inflateInit(&z);
        int result = Z_OK;
        while (result == Z_OK)
        {
            // Input is read only once the last block is used up. When inflate stops because the
            // output is full, avail_in is still above zero and the next pass continues with the
            // same block. A read of zero bytes ends the loop even if the stream has no proper end.
            if (z.avail_in == 0)
            {
                z.avail_in = uInt(std::fread(in.data(), 1, in.size(), file));
                z.next_in = in.data();
                if (z.avail_in == 0)
                    break;
            }
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            result = inflate(&z, Z_NO_FLUSH);
            benchmark::DoNotOptimize(out.data());
        }
        inflateEnd(&z);
        std::fclose(file);
    }
}
BENCHMARK(BM_inp_playback_reference)->Unit(benchmark::kMillisecond);
ZELK_BENCH_RATIO("BM_inp_playback", "BM_inp_playback_reference", 1.5);

// A keyboard that types all of printable ASCII.
void ascii_keyboard(device_t &owner, ioport_list &portlist, std::string &errorbuf)
{
    ioport_configurer cfg(owner, portlist, errorbuf);
    // The 95 characters from 0x20 to 0x7e are spread over ports of 32 one-bit fields. A port
    // starts at 0x20, 0x40 and 0x60, giving K32, K64 and K96, the last with 31 fields. 'A' is
    // 0x41, offset 33, so it is bit 1 of K64. The first character always opens a port, so a field
    // never comes before one.
    for (char32_t ch = 0x20; ch < 0x7f; ++ch)
    {
        if ((ch - 0x20) % 32 == 0)
            cfg.port_alloc(util::string_format("K%u", unsigned(ch)).c_str());
        cfg.field_alloc(IPT_KEYBOARD, 0, ioport_value(1) << ((ch - 0x20) % 32)).field_add_char({ch});
    }
}

std::string const &mebibyte()
{
    static std::string const s_text = []
    {
        std::string text;
        text.reserve(1 << 20);
        // Since 7 and 95 have no common factor, the text runs through all 95 characters before
        // repeating, starting with space, apostrophe and full stop. Each is one byte in UTF-8 and
        // has a key in ascii_keyboard.
        while (text.size() < (1 << 20))
            text.push_back(char(0x20 + text.size() * 7 % 95));
        return text;
    }();
    return s_text;
}

// The same device set-up as inp_rig, with ascii_keyboard as the ports. The machine is built by its
// member initializer, before the constructor's body uses it.
struct keyboard_rig
{
    keyboard_rig()
    {
        device_t *const device = [&]
        {
            auto const token = machine.config().begin_configuration(machine.config().root_device());
            return machine.config().device_add("kbd", zelk::test::MEMORY_TEST_DEVICE, 0);
        }();
        device->config_complete();
        dynamic_cast<memory_test_device &>(*device).m_ports = ascii_keyboard;
        device->set_machine(machine.machine());
        machine.machine().ioport().initialize();
    }
    zelk::test::test_machine machine{zelk::test::mem_rig_system, {}, zelk::test::test_machine::sound::WITHOUT};
};

void BM_natkeyboard_post_utf8(benchmark::State &state)
{
    // Static because the library may call this function several times while it settles on an
    // iteration count; the machine is built only for the first.
    static keyboard_rig rig;
    std::string const &text = mebibyte();
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            // A new keyboard for each pass, so that text posted in one does not add to the next.
            // Its construction and destruction are not timed.
            natural_keyboard kbd(rig.machine.machine());
            state.ResumeTiming();
            kbd.post_utf8(text);
            benchmark::DoNotOptimize(kbd.empty());
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_natkeyboard_post_utf8)->Unit(benchmark::kMillisecond);

void BM_natkeyboard_post_utf8_reference(benchmark::State &state)
{
    std::string const &text = mebibyte();
    for (auto _ : state)
    {
        std::vector<char32_t> out;
        // A character takes at least one byte, so this reservation is enough and the vector never
        // grows during decoding.
        out.reserve(text.size());
        std::string_view rest(text);
        while (!rest.empty())
        {
            char32_t ch;
            int const count = uchar_from_utf8(&ch, rest);
            // A count of zero or less would leave the remaining text unchanged and the loop
            // without an end.
            if (count <= 0)
                break;
            out.push_back(ch);
            rest.remove_prefix(std::size_t(count));
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_natkeyboard_post_utf8_reference)->Unit(benchmark::kMillisecond);
ZELK_BENCH_RATIO("BM_natkeyboard_post_utf8", "BM_natkeyboard_post_utf8_reference", 4.0);

// default.cfg with every row set.
struct defaults_rig
{
    // Gives each input type a sequence, saves the result as a tree and sends that tree through a
    // file. The tree and the text therefore describe the same settings: the load benchmarks parse
    // the text, and the save reference writes the tree.
    defaults_rig()
    {
        ioport_manager &manager = machine.machine().ioport();
        manager.initialize();
        int n = 0;
        for (input_type_entry const &entry : manager.types())
        {
            // The two keys are the remainder and the quotient of the row number by 100, so no two
            // rows get the same pair: row 237 has ITEM_ID_A + 37 and ITEM_ID_A + 2.
            input_code const a(DEVICE_CLASS_KEYBOARD, 0, ITEM_CLASS_SWITCH, ITEM_MODIFIER_NONE,
                               input_item_id(ITEM_ID_A + n % 100));
            input_code const b(DEVICE_CLASS_KEYBOARD, 0, ITEM_CLASS_SWITCH, ITEM_MODIFIER_NONE,
                               input_item_id(ITEM_ID_A + n / 100));
            manager.set_type_seq(entry.type(), entry.player(), SEQ_TYPE_STANDARD, osd::input_seq(a, b));
            ++n;
        }
        tree = util::xml::file::create();
        util::xml::data_node *const system = tree->add_child("zelkconfig", nullptr)->add_child("system", nullptr);
        system->set_attribute("name", "default");
        manager.save_config(config_type::DEFAULT, system->add_child("input", nullptr));
        std::string const path = folder() / "default.cfg";
        util::core_file::ptr out;
        util::core_file::open(path, OPEN_FLAG_WRITE | OPEN_FLAG_CREATE, out);
        tree->write(*out);
        // Closes the file before it is read back, so that output still in the writer's buffer is
        // not missing from the text.
        out.reset();
        text = zelk::test::read_file(path);
    }
    zelk::test::test_machine machine{zelk::test::mem_rig_system, {}, zelk::test::test_machine::sound::WITHOUT};
    util::xml::file::ptr tree;
    std::string text;
};

// One rig serves all four configuration benchmarks. Loading changes its machine, but only by
// applying the text saved from that same machine.
defaults_rig &defaults()
{
    static defaults_rig s_rig;
    return s_rig;
}

void BM_config_load_defaults(benchmark::State &state)
{
    defaults_rig &rig = defaults();
    for (auto _ : state)
    {
        // Parsing is timed here and in the reference, so what differs between them is the look-up
        // of the node and load_config. The chain of get_child calls relies on the three nested
        // elements that defaults_rig wrote.
        util::xml::file::ptr const doc = util::xml::file::string_read(rig.text.c_str(), nullptr);
        rig.machine.machine().ioport().load_config(
            config_type::DEFAULT, config_level::DEFAULT,
            doc->get_child("zelkconfig")->get_child("system")->get_child("input"));
    }
}
BENCHMARK(BM_config_load_defaults)->Unit(benchmark::kMillisecond);

void BM_config_load_defaults_reference(benchmark::State &state)
{
    defaults_rig &rig = defaults();
    for (auto _ : state)
    {
        util::xml::file::ptr const doc = util::xml::file::string_read(rig.text.c_str(), nullptr);
        benchmark::DoNotOptimize(doc.get());
    }
}
BENCHMARK(BM_config_load_defaults_reference)->Unit(benchmark::kMillisecond);
ZELK_BENCH_RATIO("BM_config_load_defaults", "BM_config_load_defaults_reference", 3.0);

void BM_config_save_defaults(benchmark::State &state)
{
    defaults_rig &rig = defaults();
    for (auto _ : state)
    {
        // Building the tree, filling it through save_config and writing it are all timed. The
        // reference writes the finished tree of the rig, so it has only the last of these steps.
        util::xml::file::ptr const tree = util::xml::file::create();
        util::xml::data_node *const system = tree->add_child("zelkconfig", nullptr)->add_child("system", nullptr);
        system->set_attribute("name", "default");
        rig.machine.machine().ioport().save_config(config_type::DEFAULT, system->add_child("input", nullptr));
        util::core_file::ptr file;
        util::core_file::open("/dev/null", OPEN_FLAG_WRITE, file); // the writer's buffered output alone
        tree->write(*file);
        benchmark::DoNotOptimize(file.get());
    }
}
BENCHMARK(BM_config_save_defaults)->Unit(benchmark::kMillisecond);

void BM_config_save_defaults_reference(benchmark::State &state)
{
    defaults_rig &rig = defaults();
    for (auto _ : state)
    {
        util::core_file::ptr file;
        util::core_file::open("/dev/null", OPEN_FLAG_WRITE, file); // the writer's buffered output alone
        rig.tree->write(*file);
        benchmark::DoNotOptimize(file.get());
    }
}
BENCHMARK(BM_config_save_defaults_reference)->Unit(benchmark::kMillisecond);
ZELK_BENCH_RATIO("BM_config_save_defaults", "BM_config_save_defaults_reference", 2.0);

} // namespace
