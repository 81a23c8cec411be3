// The SH core over any opcode stream: the first byte picks the big-endian SH-3 or SH-4 (bit 0) and
// the engine (bits 1-2: the interpreter, the recompiler through the C back end, through the
// x86-64 back end, and that with fast RAM over the RAM); the rest is placed in RAM and run from its
// start for up to a million cycles. Nothing may reach undefined behaviour, and every fatal error
// must be one of the core's own texts.
//
// Run by hand after the fuzz workflow: build/fuzz/fuzz/fuzz_sh_opcodes fuzz/corpus/fuzz_sh_opcodes
#include "fuzzsupport.h"

#include "tests/support/sh/shrig.h"

#include <cstdint>
#include <string>

namespace
{

bool allowed_fatal(std::string const &text)
{
    for (char const *prefix :
         {"SH3 NMI Unimplemented\n", "m_cpu_type != CPU_TYPE_SH4 but access internal regs\n",
          "sh3_intevt2_exception_codes unpopulated for exception ", "SH-4: FLOAT opcode used with n ",
          "SH-4: FTRC opcode used with n ", "SH4MMU: associative mode writes unsupported\n",
          "SH3_TOCR_TSTR_ADDR unused bits accessed ("})
        if (text.rfind(prefix, 0) == 0)
            return true;
    // The shared interrupt-request word's unused lanes.
    std::string const irr = "(IRR0/1 unused bits)\n";
    return text.size() > irr.size() && text.compare(text.size() - irr.size(), irr.size(), irr) == 0;
}

} // anonymous namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
    if (size < 3)
        return 0;
    zelk::fuzz::capture().clear();
    int const engine = (data[0] >> 1) & 3;
    zelk::test::sh_rig rig((data[0] & 1) ? SH4BE : SH3BE,
                           [engine](emu_options &options)
                           {
                               options.set_value("drc", engine != 0 ? 1 : 0, 151);
                               options.set_value("drc_use_c", engine == 1 ? 1 : 0, 151);
                           });
    rig.program().set_log_unmapped(false);
    if (engine == 3)
        rig.cpu().sh2drc_add_fastram(zelk::test::SH_RIG_RAM, zelk::test::SH_RIG_RAM_END, 0,
                                     rig.program().get_write_ptr(zelk::test::SH_RIG_RAM));
    std::size_t const length = std::min<std::size_t>(size - 1, 0x10000);
    rig.load(zelk::test::SH_RIG_RAM, std::vector<u8>(data + 1, data + 1 + length));
    rig.start_at(zelk::test::SH_RIG_RAM, zelk::test::SH_RIG_RAM, 0);
    try
    {
        for (int slice = 0; slice < 1000 && !rig.rig().m_exit_code; ++slice)
        {
            rig.run_slice(1000);
            rig.machine().clear_log();
        }
    }
    catch (emu_fatalerror const &error)
    {
        if (!allowed_fatal(error.what()))
            zelk::fuzz::contract_broken(error.what());
    }
    return 0;
}
