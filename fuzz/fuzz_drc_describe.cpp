// The instruction analyser over random code in the toy 2-byte instruction set of the tests
// (branches, delay slots, skips, stops and invalid words). The first four bytes give the start
// pc, the rest is the code around it. After each call every description must sit in exactly one
// place: the description list, a delay list or the free list.
//
// Run by hand after the fuzz workflow: build/fuzz/fuzz/fuzz_drc_describe fuzz/corpus/fuzz_drc_describe
#include "fuzzsupport.h"

#include "tests/support/drctoyfe.h"
#include "tests/support/memorydevice.h"
#include "tests/emu/memrig.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace
{

struct fuzz_rig
{
    zelk::test::mem_rig rig;
    zelk::test::test_memory_device &cpu;
    zelk::test::toy_frontend frontend;

    fuzz_rig() : cpu(add_cpu(rig)), frontend(cpu, 64, 256, 64) {}

    static zelk::test::test_memory_device &add_cpu(zelk::test::mem_rig &rig)
    {
        auto &cpu = rig.add<zelk::test::test_memory_device>(zelk::test::TEST_MEMORY_DEVICE, "cpu");
        return cpu;
    }
};

fuzz_rig &rig()
{
    static std::unique_ptr<fuzz_rig> const s_rig = std::make_unique<fuzz_rig>();
    return *s_rig;
}

// Counts every description reachable from a list, delay lists included; false on a repeat.
bool collect(opcode_desc const *desc, std::set<opcode_desc const *> &seen, int depth)
{
    for (; desc; desc = desc->next)
    {
        if (!seen.insert(desc).second || depth > 64)
            return false;
        if (!collect(desc->delay.first(), seen, depth + 1))
            return false;
    }
    return true;
}

} // anonymous namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
    if (size < 4)
        return 0;
    u32 const startpc = u32(data[0]) << 24 | u32(data[1]) << 16 | u32(data[2]) << 8 | data[3];
    std::size_t const length = std::min<std::size_t>(size - 4, 0x1000);
    // the code starts up to 64 bytes before the start pc, without wrapping below 0
    u32 const base = startpc - std::min<u32>(startpc, 64);
    zelk::test::toy_frontend &fe = rig().frontend;
    fe.set_image(base, std::vector<u8>(data + 4, data + 4 + length));

    for (u32 const pc : {startpc, u32(startpc + 2)})
    {
        opcode_desc const *const head = fe.describe_code(pc);
        std::set<opcode_desc const *> seen;
        if (!collect(head, seen, 0) || !collect(fe.free_list().first(), seen, 0))
            zelk::fuzz::contract_broken("a description sits in two places");
        if (seen.size() != fe.allocated())
            zelk::fuzz::contract_broken("a description is in no list");
        if (fe.description_list().count + fe.free_list().count > fe.allocated())
            zelk::fuzz::contract_broken("a list's count is wrong");
    }
    return 0;
}
