// The access paths of address spaces against plain arrays: every case walks one fixed list of
// 4096 pseudo-random addresses over a 16 KiB block, so both sides stay in the first-level cache.
#include "emu/dimemory.h"
#include "emu/memory/emumem.h"
#include "emu/memory/emumem_cache.h"
#include "emu/memory/emumem_marray.h"
#include "emu/machine.h"

#include "bench/support/benchsupport.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsystems.h"

#include <map>
#include <memory>
#include <random>
#include <vector>

using zelk::test::rig_configuration;
using zelk::test::rig_state;
using zelk::test::test_machine;

namespace
{

// Each space case builds a bench_space, a small machine whose single address space has the
// requested bus width, address width and endianness, and then optionally covers its RAM with a
// handler, bank, tap or view before timing reads or writes. The shape has to be written into the
// device's configuration before the memory manager allocates the space. The random-order cases
// share the list from addresses(), so a pair in the ratio table differs in access path and not in
// access pattern. Other cases time fetching in order, installing and removing taps, and switching
// views. The table at the end ties the cases together by registered name.
constexpr u32 RAM_BYTES = 0x4000;
// The block holds 0x4000 / 4 = 4096 dwords, so there are as many draws as dwords, though a random
// list repeats some and misses others.
constexpr int ADDRESS_COUNT = 4096;

class bench_space_device : public device_t, public device_memory_interface
{
public:
    bench_space_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
        : device_t(mconfig, BENCH_SPACE_DEVICE, tag, owner, clock), device_memory_interface(mconfig, *this)
    {
    }

    // A static member so that the constructor above can name it; the definition has to follow the
    // class, which it takes as a type argument.
    static emu::detail::device_type_impl_base const BENCH_SPACE_DEVICE;

    // Only a starting shape: bench_space overwrites the widths and endianness before the space is
    // created from it.
    address_space_config m_config{"program", endianness_t::big, 32, 32, 0};

protected:
    // Hands out a pointer to the member, so later changes to m_config are seen by whoever reads
    // the configuration through it.
    space_config_vector memory_space_config() const override { return {{0, &m_config}}; }
    void device_start() override {}
};

emu::detail::device_type_impl_base const
    bench_space_device::BENCH_SPACE_DEVICE(std::type_identity<bench_space_device>(), "bench_space_device",
                                           "Bench Space Device", __FILE__);

// A machine holding one space of the shape asked for, with 16 KiB of RAM at 0.
struct bench_space
{
    // The buffer is counted in u64 elements: 0x4000 / 8 = 2048.
    bench_space(int databits, int addrwidth, endianness_t endian = endianness_t::big)
        : config([](machine_config &config, rig_state &)
                 { config.device_add("dev", bench_space_device::BENCH_SPACE_DEVICE, 0); }),
          machine(driver_rigplain), ram(RAM_BYTES / 8)
    {
        bench_space_device &dev = machine.device<bench_space_device>("dev");
        // These writes must come before allocate(), which creates the space from the
        // configuration.
        dev.m_config.m_data_width = u8(databits);
        dev.m_config.m_addr_width = u8(addrwidth);
        dev.m_config.m_logaddr_width = u8(addrwidth);
        dev.m_config.m_endianness = endian;
        machine.machine().memory().allocate(dev);
        space = dev.space_ptr(0);
        // Keeps logging out of the timing for reads that hit no RAM, as in BM_ReadDwordUnmapped.
        space->set_log_unmapped(false);
        // The end address is inclusive, 0x3fff. With 14 address bits the RAM fills the entire
        // space, while with 32 it is a small corner of it.
        space->install_ram_generic(0, RAM_BYTES - 1, 0, 0, read_or_write::READWRITE, ram.data());
    }

    rig_configuration config;
    test_machine machine;
    // Elements of u64 keep the block aligned for every bus width used here, and let the delegate
    // cases view the same bytes as u8, u32 or u64.
    std::vector<u64> ram;
    // Not owned: it belongs to the machine and is valid only as long as this struct.
    address_space *space;
};

// Byte addresses of dwords inside the block, the same for every case.
std::vector<offs_t> const &addresses()
{
    // Built on the first call and then reused, so no case pays for it more than once.
    static std::vector<offs_t> const list = []
    {
        // The standard fixes the output of mt19937 for a given seed, so the list is the same on
        // every run and platform.
        std::mt19937 random(12345);
        std::vector<offs_t> result(ADDRESS_COUNT);
        // The remainder is 0 to 4095, and times 4 gives aligned addresses from 0 to 0x3ffc.
        for (offs_t &a : result)
            a = (random() % (RAM_BYTES / 4)) * 4;
        return result;
    }();
    return list;
}

void BM_ArrayRead(benchmark::State &state)
{
    // Filled with ones so that the pages are really written before the loop reads them.
    std::vector<u32> array(RAM_BYTES / 4, 1);
    std::vector<offs_t> const &list = addresses();
    for (auto _ : state)
    {
        u32 sum = 0;
        // The list holds byte addresses, so a >> 2 turns one into a dword index: 0x14 becomes
        // element 5.
        for (offs_t a : list)
            sum += array[a >> 2];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * ADDRESS_COUNT);
}
BENCHMARK(BM_ArrayRead);

void BM_ArrayWrite(benchmark::State &state)
{
    std::vector<u32> array(RAM_BYTES / 4, 1);
    std::vector<offs_t> const &list = addresses();
    for (auto _ : state)
    {
        for (offs_t a : list)
            array[a >> 2] = a;
        // Makes the compiler treat the stored data as observed; without it, stores repeated by
        // each pass could be dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * ADDRESS_COUNT);
}
BENCHMARK(BM_ArrayWrite);

// Each value read picks the next address.
void BM_ArrayChain(benchmark::State &state)
{
    std::vector<u32> array(RAM_BYTES / 4);
    // The array has exactly ADDRESS_COUNT elements, so each takes one list entry, and each value
    // is itself a valid byte address in the block.
    for (size_t i = 0; i < array.size(); i++)
        array[i] = addresses()[i % ADDRESS_COUNT];
    for (auto _ : state)
    {
        offs_t a = 0;
        // Each load needs the result of the one before, so this measures latency, where
        // BM_ArrayRead lets loads overlap.
        for (int i = 0; i < ADDRESS_COUNT; i++)
            a = array[a >> 2];
        benchmark::DoNotOptimize(a);
    }
    state.SetItemsProcessed(state.iterations() * ADDRESS_COUNT);
}
BENCHMARK(BM_ArrayChain);

// Shared by the dword cases that differ only in what is installed. The offset shifts the whole
// list, to reach RAM placed elsewhere or an area with nothing in it.
void read_dwords(benchmark::State &state, address_space &space, offs_t offset = 0)
{
    std::vector<offs_t> const &list = addresses();
    for (auto _ : state)
    {
        u32 sum = 0;
        for (offs_t a : list)
            sum += space.read_dword(a + offset);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * ADDRESS_COUNT);
}

void BM_ReadDword(benchmark::State &state)
{
    // The argument is the address width, 32 or 14 bits. Machine construction is outside the timed
    // loop.
    bench_space s(32, int(state.range(0)));
    read_dwords(state, *s.space);
}
BENCHMARK(BM_ReadDword)->Arg(32)->Arg(14);

void BM_WriteDword(benchmark::State &state)
{
    bench_space s(32, int(state.range(0)));
    std::vector<offs_t> const &list = addresses();
    for (auto _ : state)
    {
        for (offs_t a : list)
            s.space->write_dword(a, a);
        // Plays the same part as in BM_ArrayWrite, so both sides of that ratio carry the same
        // barrier.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * ADDRESS_COUNT);
}
BENCHMARK(BM_WriteDword)->Arg(32)->Arg(14);

void BM_ChainDword(benchmark::State &state)
{
    bench_space s(32, int(state.range(0)));
    // The addresses are stored through the space itself, so a later read_dword returns them intact
    // whatever byte order the space uses.
    for (offs_t i = 0; i < RAM_BYTES / 4; i++)
        s.space->write_dword(i * 4, addresses()[i % ADDRESS_COUNT]);
    for (auto _ : state)
    {
        offs_t a = 0;
        // As in BM_ArrayChain, each read must finish before the next can start; starting again
        // from 0 makes every pass follow the same path.
        for (int i = 0; i < ADDRESS_COUNT; i++)
            a = s.space->read_dword(a);
        benchmark::DoNotOptimize(a);
    }
    state.SetItemsProcessed(state.iterations() * ADDRESS_COUNT);
}
BENCHMARK(BM_ChainDword)->Arg(32)->Arg(14);

void BM_ReadDwordStatic(benchmark::State &state)
{
    bench_space s(32, 32);
    data_accessors table;
    // The space fills the table with its accessors. The calls then go through the table and take
    // the space as an argument.
    s.space->accessors(table);
    std::vector<offs_t> const &list = addresses();
    for (auto _ : state)
    {
        u32 sum = 0;
        for (offs_t a : list)
            sum += table.read_dword(*s.space, a);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * ADDRESS_COUNT);
}
BENCHMARK(BM_ReadDwordStatic);

// RAM starting at 0x4100 leaves its first root slot partly covered: reads go through a child.
void BM_ReadDwordChild(benchmark::State &state)
{
    bench_space s(32, 32);
    // The range is 0x4100 to 0x80ff, backed by the same buffer as the RAM at 0. The offset passed
    // below moves the highest address, 0x3ffc, to 0x80fc, still inside it.
    s.space->install_ram_generic(0x4100, 0x4100 + RAM_BYTES - 1, 0, 0, read_or_write::READWRITE, s.ram.data());
    read_dwords(state, *s.space, 0x4100);
}
BENCHMARK(BM_ReadDwordChild);

void BM_ReadByte64(benchmark::State &state)
{
    bench_space s(64, 32);
    std::vector<offs_t> const &list = addresses();
    for (auto _ : state)
    {
        u32 sum = 0;
        // The last byte of each dword: 0x10 gives byte 3 of its qword and 0x14 gives byte 7, so
        // both halves of the 64-bit bus are used.
        for (offs_t a : list)
            sum += s.space->read_byte(a + 3);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * ADDRESS_COUNT);
}
BENCHMARK(BM_ReadByte64);

void BM_ReadQword64(benchmark::State &state)
{
    bench_space s(64, 32);
    std::vector<offs_t> const &list = addresses();
    for (auto _ : state)
    {
        u64 sum = 0;
        for (offs_t a : list)
            sum += s.space->read_qword(a);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * ADDRESS_COUNT);
}
BENCHMARK(BM_ReadQword64);

void BM_ReadQword8(benchmark::State &state)
{
    // On an 8-bit bus a qword has to be put together from eight bytes, which is why the ratio with
    // BM_ReadByte8 is allowed to reach 10.0.
    bench_space s(8, 32);
    std::vector<offs_t> const &list = addresses();
    for (auto _ : state)
    {
        u64 sum = 0;
        // The list is only dword aligned, so the mask rounds down to a qword: 0x14 becomes 0x10.
        for (offs_t a : list)
            sum += s.space->read_qword(a & ~7U);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * ADDRESS_COUNT);
}
BENCHMARK(BM_ReadQword8);

void BM_ReadByte8(benchmark::State &state)
{
    bench_space s(8, 32);
    std::vector<offs_t> const &list = addresses();
    for (auto _ : state)
    {
        u32 sum = 0;
        for (offs_t a : list)
            sum += s.space->read_byte(a);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * ADDRESS_COUNT);
}
BENCHMARK(BM_ReadByte8);

void BM_ReadDwordUnaligned(benchmark::State &state)
{
    bench_space s(32, 32);
    std::vector<offs_t> const &list = addresses();
    for (auto _ : state)
    {
        u32 sum = 0;
        for (offs_t a : list)
            sum += s.space->read_dword_unaligned(a + 2);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * ADDRESS_COUNT);
}
BENCHMARK(BM_ReadDwordUnaligned);

void BM_ReadDwordDelegate(benchmark::State &state)
{
    bench_space s(32, 32);
    // Captured by value in the delegate below; the buffer itself stays in s, which outlives the
    // loop.
    u32 const *const ram = reinterpret_cast<u32 const *>(s.ram.data());
    device_t &dev = s.space->device();
    // Only reads are redirected. The handler receives a dword offset, not a byte address: 0x14
    // arrives as 5 and indexes the u32 view directly.
    s.space->install_read_handler(0, RAM_BYTES - 1, 0, 0, 0,
                                  read32o_delegate(
                                      dev, [ram](offs_t offset) -> u32 { return ram[offset]; }, "ram"));
    read_dwords(state, *s.space);
}
BENCHMARK(BM_ReadDwordDelegate);

void BM_ReadDwordBank(benchmark::State &state)
{
    bench_space s(32, 32);
    memory_bank &bank = *s.machine.machine().memory().bank_alloc(s.space->device(), ":bank");
    // The bank's one entry points at the space's own buffer, so the same bytes are read and only
    // the route changes.
    bank.configure_entry(0, s.ram.data());
    // The same bank serves both the read and the write side of the range.
    s.space->install_bank_generic(0, RAM_BYTES - 1, 0, 0, &bank, &bank);
    read_dwords(state, *s.space);
}
BENCHMARK(BM_ReadDwordBank);

void BM_ReadDwordUnmapped(benchmark::State &state)
{
    bench_space s(32, 32);
    // Reads land between 0x10000000 and 0x10003ffc, where bench_space has installed nothing.
    read_dwords(state, *s.space, 0x10000000);
}
BENCHMARK(BM_ReadDwordUnmapped);

// One word at a time, as a fetch is: left alone the compiler sums the array sixteen words per
// instruction, which no fetch loop can do.
void BM_ArrayReadWord(benchmark::State &state)
{
    std::vector<u16> array(RAM_BYTES / 2, 1);
    for (auto _ : state)
    {
        u32 sum = 0;
        // 4096 words are 8 KiB, the first half of the array, matching the range BM_CacheFetchWord
        // covers.
        for (u32 i = 0; i < ADDRESS_COUNT; i++)
        {
            u16 word = array[i];
            // Passing each word through here forces it to be loaded on its own.
            benchmark::DoNotOptimize(word);
            sum += word;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * ADDRESS_COUNT);
}
BENCHMARK(BM_ArrayReadWord);

// What an instruction fetch does: 16 bits at a time, in order, through the cache.
void BM_CacheFetchWord(benchmark::State &state)
{
    bench_space s(64, 32);
    // The template arguments have to agree with the space: 3 is log2 of the 8 bytes in a 64-bit
    // bus, 0 means byte addressing, and the endianness is bench_space's default. Being declared
    // after s, the cache is destroyed before the space it is attached to.
    emu::detail::memory_access_cache<3, 0, endianness_t::big> cache;
    s.space->cache(cache);
    for (auto _ : state)
    {
        u32 sum = 0;
        // Byte addresses run from 0 to 0x1ffe in steps of 2, so four consecutive fetches fall in
        // the same qword.
        for (u32 i = 0; i < ADDRESS_COUNT; i++)
            sum += cache.read_word(i * 2);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * ADDRESS_COUNT);
}
BENCHMARK(BM_CacheFetchWord);

// Devices narrower than the 64-bit big-endian bus, against a bus-wide delegate on the same space.
void read_qwords_of(benchmark::State &state, address_space &space)
{
    std::vector<offs_t> const &list = addresses();
    for (auto _ : state)
    {
        u64 sum = 0;
        for (offs_t a : list)
            sum += space.read_qword(a & ~7U);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * ADDRESS_COUNT);
}

void BM_ReadQwordDelegate64(benchmark::State &state)
{
    bench_space s(64, 32);
    u64 const *const ram = s.ram.data();
    // A handler as wide as the bus needs one call per qword, which makes this the reference for
    // the two narrower ones.
    s.space->install_read_handler(0, RAM_BYTES - 1, 0, 0, 0,
                                  read64o_delegate(
                                      s.space->device(), [ram](offs_t o) -> u64 { return ram[o]; }, "ram"));
    read_qwords_of(state, *s.space);
}
BENCHMARK(BM_ReadQwordDelegate64);

void BM_ReadQwordUnits32(benchmark::State &state)
{
    bench_space s(64, 32);
    u32 const *const ram = reinterpret_cast<u32 const *>(s.ram.data());
    // A 32-bit handler on a 64-bit bus is called twice for each qword, once for each half, and the
    // results are merged.
    s.space->install_read_handler(0, RAM_BYTES - 1, 0, 0, 0,
                                  read32o_delegate(
                                      s.space->device(), [ram](offs_t o) -> u32 { return ram[o]; }, "ram"));
    read_qwords_of(state, *s.space);
}
BENCHMARK(BM_ReadQwordUnits32);

void BM_ReadByteUnits8(benchmark::State &state)
{
    bench_space s(64, 32);
    u8 const *const ram = reinterpret_cast<u8 const *>(s.ram.data());
    // The final 0xff is the unit mask: it places the byte handler on the lowest eight data bits
    // only.
    s.space->install_read_handler(0, RAM_BYTES - 1, 0, 0, 0,
                                  read8o_delegate(
                                      s.space->device(), [ram](offs_t o) -> u8 { return ram[o]; }, "flash"),
                                  0xff);
    std::vector<offs_t> const &list = addresses();
    for (auto _ : state)
    {
        u32 sum = 0;
        for (offs_t a : list)
            sum += s.space->read_byte((a & ~7U) | 7);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * ADDRESS_COUNT);
}
BENCHMARK(BM_ReadByteUnits8);

// 16-bit elements of a 32-bit big-endian block, against a plain u16 array.
void BM_MemoryArrayRead16(benchmark::State &state)
{
    std::vector<u32> block(RAM_BYTES / 4, 0x12345678);
    memory_array array;
    // The arguments describe 32-bit big-endian storage accessed as 2-byte elements, so the array
    // has to pick a half of a u32 on each read.
    array.set(block.data(), RAM_BYTES, 32, endianness_t::big, 2);
    std::vector<offs_t> const &list = addresses();
    for (auto _ : state)
    {
        u32 sum = 0;
        // Addresses are multiples of 4, so the index is always even and selects the high half of a
        // dword, 0x1234. BM_PlainArrayRead16 holds the same value.
        for (offs_t a : list)
            sum += array.entry_read(int(a / 2));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * ADDRESS_COUNT);
}
BENCHMARK(BM_MemoryArrayRead16);

void BM_PlainArrayRead16(benchmark::State &state)
{
    std::vector<u16> block(RAM_BYTES / 2, 0x1234);
    std::vector<offs_t> const &list = addresses();
    for (auto _ : state)
    {
        u32 sum = 0;
        for (offs_t a : list)
            sum += block[a / 2];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * ADDRESS_COUNT);
}
BENCHMARK(BM_PlainArrayRead16);

// A tap that counts what it sees, in front of the RAM.
void BM_ReadDwordTapped(benchmark::State &state)
{
    bench_space s(32, 32);
    // Captured by reference in the tap, so it must stay alive until the tap is removed.
    u32 seen = 0;
    memory_passthrough_handler tap =
        s.space->install_read_tap(0, RAM_BYTES - 1, 0, "count", [&seen](offs_t, u32 &data, u32) { seen += data; });
    read_dwords(state, *s.space);
    // Using the total keeps the tap's work from being discarded as having no effect.
    benchmark::DoNotOptimize(seen);
    // Removed explicitly because seen goes out of scope before s does.
    tap.remove();
}
BENCHMARK(BM_ReadDwordTapped);

// Watchpoint-like taps, each its own group on its own dword of the RAM: installing n of them
// against removing them again one group at a time, as the debugger clears its points.
std::vector<memory_passthrough_handler> install_dword_taps(address_space &space, int count)
{
    std::vector<memory_passthrough_handler> taps;
    // Reserving first keeps reallocation, and moving the handlers it would bring, out of
    // BM_TapInstall's timed section.
    taps.reserve(count);
    for (int i = 0; i != count; i++)
    {
        // Addresses wrap at the end of the RAM, so tap 4096 would return to 0. With a count of
        // 3000 the last one is at 0x2edc and every tap has a dword to itself.
        offs_t const address = offs_t(i * 4) % RAM_BYTES;
        taps.push_back(space.install_read_tap(address, address + 3, 0, "point", [](offs_t, u32 &, u32) {}));
    }
    return taps;
}

void BM_TapInstall(benchmark::State &state)
{
    int const count = int(state.range(0));
    for (auto _ : state)
    {
        state.PauseTiming();
        // A fresh space for each iteration means installation always begins with no taps present.
        auto s = std::make_unique<bench_space>(32, 32);
        state.ResumeTiming();
        std::vector<memory_passthrough_handler> taps = install_dword_taps(*s->space, count);
        state.PauseTiming();
        // The taps are removed before the space is destroyed, with the clock stopped, because this
        // case measures installation only.
        for (memory_passthrough_handler &tap : taps)
            tap.remove();
        s.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_TapInstall)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_TapRemove(benchmark::State &state)
{
    int const count = int(state.range(0));
    for (auto _ : state)
    {
        state.PauseTiming();
        auto s = std::make_unique<bench_space>(32, 32);
        // Installation, the timed part of BM_TapInstall, is setup here, and only the removal loop
        // runs against the clock.
        std::vector<memory_passthrough_handler> taps = install_dword_taps(*s->space, count);
        state.ResumeTiming();
        // One call per tap, in the order they were installed, so the space still holds all the
        // later taps at each step.
        for (memory_passthrough_handler &tap : taps)
            tap.remove();
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_TapRemove)->Arg(3000)->Unit(benchmark::kMillisecond);

// The same RAM behind a view over the block, its slot selected.
void BM_ReadDwordView(benchmark::State &state)
{
    bench_space s(32, 32);
    // Declared after s, so the view is destroyed before the space it is installed in.
    memory_view view(s.space->device(), "view");
    s.space->install_view(0, RAM_BYTES - 1, 0, view);
    // The slot points at the same buffer as the RAM the view covers, so the data read is the same
    // as in BM_ReadDword.
    view[0].install_ram_generic(0, RAM_BYTES - 1, 0, 0, read_or_write::READWRITE, s.ram.data());
    // Without a selected slot the view would not route reads to the RAM installed in slot 0.
    view.select(0);
    read_dwords(state, *s.space);
}
BENCHMARK(BM_ReadDwordView);

// Switching a view with no subscribers, against finding a slot number among as many.
void BM_ViewSelectDisable(benchmark::State &state)
{
    int const slots = int(state.range(0));
    bench_space s(32, 32);
    memory_view view(s.space->device(), "view");
    s.space->install_view(0, RAM_BYTES - 1, 0, view);
    // Every slot maps the same buffer, so the slots differ only in number.
    for (int i = 0; i != slots; i++)
        view[i].install_ram_generic(0, RAM_BYTES - 1, 0, 0, read_or_write::READWRITE, s.ram.data());
    int slot = 0;
    for (auto _ : state)
    {
        // One iteration is a select followed by a disable, so each select starts from a disabled
        // view and the ratio compares this pair with a single map lookup.
        view.select(slot);
        view.disable();
        slot = slot + 1 == slots ? 0 : slot + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ViewSelectDisable)->Arg(4);

void BM_MapFind(benchmark::State &state)
{
    int const slots = int(state.range(0));
    // An ordered map with the same slot numbers as keys; the search walks the same cycle of slots
    // as BM_ViewSelectDisable.
    std::map<int, int> map;
    for (int i = 0; i != slots; i++)
        map[i] = i;
    int slot = 0;
    for (auto _ : state)
    {
        auto found = map.find(slot);
        benchmark::DoNotOptimize(found);
        slot = slot + 1 == slots ? 0 : slot + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MapFind)->Arg(4);

// The strings must match the registered names, including the "/32" or "/14" that Arg adds. Each
// factor applies to the first case measured against the second.
ZELK_BENCH_RATIO("BM_ReadDword/32", "BM_ArrayRead", 16.0);
ZELK_BENCH_RATIO("BM_ReadDword/14", "BM_ArrayRead", 16.0);
ZELK_BENCH_RATIO("BM_WriteDword/32", "BM_ArrayWrite", 16.0);
ZELK_BENCH_RATIO("BM_WriteDword/14", "BM_ArrayWrite", 16.0);
ZELK_BENCH_RATIO("BM_ChainDword/32", "BM_ArrayChain", 6.0);
ZELK_BENCH_RATIO("BM_ChainDword/14", "BM_ArrayChain", 6.0);
// From here on most references are themselves space accesses, so a factor shows what one feature
// adds to a direct RAM read and not the full cost over an array.
ZELK_BENCH_RATIO("BM_ReadDwordStatic", "BM_ReadDword/32", 1.2);
ZELK_BENCH_RATIO("BM_ReadDwordChild", "BM_ReadDword/32", 1.5);
ZELK_BENCH_RATIO("BM_ReadByte64", "BM_ReadQword64", 1.3);
ZELK_BENCH_RATIO("BM_ReadQword8", "BM_ReadByte8", 10.0);
ZELK_BENCH_RATIO("BM_ReadDwordUnaligned", "BM_ReadDword/32", 3.0);
ZELK_BENCH_RATIO("BM_ReadDwordDelegate", "BM_ReadDword/32", 2.0);
ZELK_BENCH_RATIO("BM_ReadDwordBank", "BM_ReadDword/32", 1.3);
ZELK_BENCH_RATIO("BM_ReadDwordUnmapped", "BM_ReadDword/32", 1.5);
ZELK_BENCH_RATIO("BM_CacheFetchWord", "BM_ArrayReadWord", 4.0);
ZELK_BENCH_RATIO("BM_ReadQwordUnits32", "BM_ReadQwordDelegate64", 3.0);
ZELK_BENCH_RATIO("BM_ReadByteUnits8", "BM_ReadQwordDelegate64", 2.0);
ZELK_BENCH_RATIO("BM_MemoryArrayRead16", "BM_PlainArrayRead16", 4.0);
ZELK_BENCH_RATIO("BM_ReadDwordTapped", "BM_ReadDword/32", 2.5);
ZELK_BENCH_RATIO("BM_ReadDwordView", "BM_ReadDword/32", 1.6);
// Both cases handle the same 3000 taps, so removal that slowed down with the number of taps still
// installed would show up against installation.
ZELK_BENCH_RATIO("BM_TapRemove/3000", "BM_TapInstall/3000", 2.0);
ZELK_BENCH_RATIO("BM_ViewSelectDisable/4", "BM_MapFind/4", 4.0);

} // namespace
