// The cheat engine's hot paths, each beside a reference doing the core of its work:
// - a frame of 50 active cheats, each with the action "maincpu.pb@10 = 5" and an output "%04X"
//   of one argument, against the same 50 expressions executed and 50 texts formatted directly;
// - the load of a 2,000-cheat file, against the XML reader reading the same file and the same
//   expression texts parsed.
#include "bench/support/benchsupport.h"

#include "frontend/cheat.h"

#include "emu/machine.h"

#include "lib/util/corefile.h"
#include "lib/util/strformat.h"
#include "lib/util/xmlfile.h"

#include "tests/support/cheatrig.h"
#include "tests/support/testsupport.h"

#include <memory>
#include <string>
#include <vector>

namespace
{

using zelk::test::ui_machine;

// A cheat machine reading from its own folder.
struct cheat_rig
{
    zelk::test::temp_folder folder;
    zelk::test::cheat_machine machine{folder.str()};

    std::unique_ptr<cheat_manager> make() { return machine.make_cheats(); }
};

std::string cheat_file(int count, bool outputs)
{
    std::string text = "<zelkcheat version=\"1\">\n";
    for (int i = 0; i < count; ++i)
    {
        text += util::string_format("<cheat desc=\"Cheat %d\"><script state=\"run\">"
                                    "<action>maincpu.pb@10 = 5</action>",
                                    i);
        if (outputs)
            text += "<output format=\"%04X\"><argument>maincpu.pb@10 + temp0</argument></output>";
        text += "</script></cheat>\n";
    }
    return text + "</zelkcheat>\n";
}

// The frame case and its reference run in alternating rounds of FRAMES frames on one machine, so
// that a change in the host's load touches both alike (run one after the other, each seconds
// long, they differed by a third on a busy host); each benchmark reports its own side's rounds.
constexpr int FRAMES = 200;
constexpr int ROUNDS = 40;

struct frame_rounds
{
    std::vector<double> cheats;    // seconds per frame of each round
    std::vector<double> reference; // seconds per 50 executions and texts of each round
};

frame_rounds measure_frame_rounds()
{
    cheat_rig rig;
    zelk::test::write_file(rig.folder / "uiplain.xml", cheat_file(50, true));
    auto cheats = rig.make();
    for (auto const &entry : cheats->entries())
        entry->select_next_state();

    symbol_table table(rig.machine.machine(), &cheats->symbols());
    table.add("temp0", symbol_table::READ_WRITE);
    std::vector<parsed_expression> actions, arguments;
    for (int i = 0; i < 50; ++i)
    {
        actions.emplace_back(table, "maincpu.pb@10 = 5");
        arguments.emplace_back(table, "maincpu.pb@10 + temp0");
    }
    std::vector<std::string> lines(50);

    auto const cheat_round = [&]
    {
        for (int frame = 0; frame < FRAMES; ++frame)
            cheats->frame_update();
        benchmark::DoNotOptimize(cheats->output_lines()[0].data());
    };
    auto const reference_round = [&]
    {
        for (int frame = 0; frame < FRAMES; ++frame)
        {
            for (int i = 0; i < 50; ++i)
            {
                actions[std::size_t(i)].execute();
                lines[std::size_t(i)] = util::string_format("%04X", arguments[std::size_t(i)].execute());
            }
        }
        benchmark::DoNotOptimize(lines[0].data());
    };
    // The first frame turns the cheats on and fills every line: from then on each frame does
    // the same work.
    cheat_round();
    reference_round();
    frame_rounds rounds;
    for (int round = 0; round < ROUNDS; ++round)
    {
        rounds.cheats.push_back(zelk::bench::timed(cheat_round) / FRAMES);
        rounds.reference.push_back(zelk::bench::timed(reference_round) / FRAMES);
    }
    return rounds;
}

frame_rounds const &measured_frame_rounds()
{
    static frame_rounds const rounds = measure_frame_rounds();
    return rounds;
}

void BM_cheat_frame_update(benchmark::State &state)
{
    std::size_t round = 0;
    for (auto _ : state)
        state.SetIterationTime(measured_frame_rounds().cheats[round++]);
}
BENCHMARK(BM_cheat_frame_update)->Iterations(ROUNDS)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_reference_expressions(benchmark::State &state)
{
    std::size_t round = 0;
    for (auto _ : state)
        state.SetIterationTime(measured_frame_rounds().reference[round++]);
}
BENCHMARK(BM_reference_expressions)->Iterations(ROUNDS)->UseManualTime()->Unit(benchmark::kMicrosecond);

ZELK_BENCH_RATIO("BM_cheat_frame_update/iterations:40/manual_time",
                 "BM_reference_expressions/iterations:40/manual_time", 1.15);

void BM_load_cheats(benchmark::State &state)
{
    cheat_rig rig;
    zelk::test::write_file(rig.folder / "big.xml", cheat_file(2000, false));
    auto cheats = rig.make();
    for (auto _ : state)
    {
        cheats->reload(); // empties the list; the file is not the system's own
        cheats->load_cheats("big");
    }
    benchmark::DoNotOptimize(cheats->entries().size());
}
BENCHMARK(BM_load_cheats)->Unit(benchmark::kMillisecond);

void BM_reference_read_and_parse(benchmark::State &state)
{
    cheat_rig rig;
    std::string const path = rig.folder / "big.xml";
    zelk::test::write_file(path, cheat_file(2000, false));
    auto cheats = rig.make();
    for (auto _ : state)
    {
        util::core_file::ptr file;
        if (util::core_file::open(path, OPEN_FLAG_READ, file))
        {
            state.SkipWithError("cannot open the file");
            return;
        }
        util::xml::file::ptr const root = util::xml::file::read(*file, nullptr);
        std::vector<std::unique_ptr<symbol_table>> tables;
        std::vector<parsed_expression> expressions;
        expressions.reserve(2000);
        for (util::xml::data_node const *cheat = root->get_child("zelkcheat")->get_child("cheat"); cheat;
             cheat = cheat->get_next_sibling("cheat"))
        {
            // Each cheat parses over a table of its own, as the engine does.
            tables.push_back(std::make_unique<symbol_table>(rig.machine.machine(), &cheats->symbols()));
            char const *const text = cheat->get_child("script")->get_child("action")->get_value();
            expressions.emplace_back(*tables.back(), text);
        }
        benchmark::DoNotOptimize(expressions.data());
    }
}
BENCHMARK(BM_reference_read_and_parse)->Unit(benchmark::kMillisecond);

ZELK_BENCH_RATIO("BM_load_cheats", "BM_reference_read_and_parse", 1.3);

} // namespace
