/*
 * Builds the tables that tie an emulated CPU's state symbols to the register names GDB uses, one
 * table per CPU model, and finds a table by the CPU's short name. Each builder fills in an
 * architecture string, a feature string and an ordered register list, with small helpers making
 * the entries. The first lookup builds all the tables as function-local statics, and later lookups
 * share them read-only. A new CPU needs a builder, a static object and a row in the name map.
 */
#include "gdbregmaps.h"

#include <string>

namespace
{

using desc = gdb_register_map::gdb_register_description;

// Unscoped with an int base, so the values convert implicitly to the plain int type that reg()
// takes.
enum : int
{
    INT = 0,
    CODE = 1,
    DATA = 2,
    EXT = 3
};

// The trailing -1 is the value an entry keeps unless its builder changes it afterwards, as
// make_r4600 does with width_override.
desc reg(std::string symbol, std::string name, bool stop = false, int type = INT)
{
    return desc{std::move(symbol), std::move(name), stop, type, -1};
}

// A register whose GDB name is its state symbol.
desc same(std::string const &name, bool stop = false, int type = INT)
{
    return reg(name, name, stop, type);
}

// One entry per number from `first` to `last`: symbol prefix + n to name prefix + n (+ offset).
void range(std::vector<desc> &out, std::string const &symbol, std::string const &name, int first, int last,
           int name_offset = 0)
{
    // Both ends are inclusive, and a first above last adds nothing. Entries get reg()'s defaults,
    // no stop flag and type INT, so a register needing either has to be pushed on its own.
    for (int i = first; i <= last; ++i)
        out.push_back(reg(symbol + std::to_string(i), name + std::to_string(i + name_offset)));
}

gdb_register_map make_i486()
{
    gdb_register_map map{"i386", "org.gnu.gdb.i386.core", {}};
    auto &r = map.registers;
    // This assignment replaces the whole list, so it must come before the appends below. Its
    // sixteen entries put st0 at index 16 and fctrl at index 24.
    r = {reg("EAX", "eax"),
         reg("ECX", "ecx"),
         reg("EDX", "edx"),
         reg("EBX", "ebx"),
         reg("ESP", "esp", true, DATA),
         reg("EBP", "ebp", true, DATA),
         reg("ESI", "esi"),
         reg("EDI", "edi"),
         reg("EIP", "eip", true, CODE),
         reg("EFLAGS", "eflags"),
         reg("CS", "cs"),
         reg("SS", "ss"),
         reg("DS", "ds"),
         reg("ES", "es"),
         reg("FS", "fs"),
         reg("GS", "gs")};
    for (int i = 0; i <= 7; ++i)
        r.push_back(reg("ST" + std::to_string(i), "st" + std::to_string(i), false, EXT));
    r.push_back(reg("x87_CW", "fctrl"));
    r.push_back(reg("x87_SW", "fstat"));
    r.push_back(reg("x87_TAG", "ftag"));
    for (char const *name : {"fiseg", "fioff", "foseg", "fooff", "fop"})
        r.push_back(reg("EAX", name));
    return map;
}

gdb_register_map make_arm7()
{
    gdb_register_map map{"arm", "org.gnu.gdb.arm.core", {}};
    // Stops at R12 because sp, lr and pc carry flags or types that range() cannot set.
    range(map.registers, "R", "r", 0, 12);
    map.registers.push_back(reg("R13", "sp", true, DATA));
    map.registers.push_back(reg("R14", "lr", true));
    map.registers.push_back(reg("R15", "pc", true, CODE));
    map.registers.push_back(reg("CPSR", "cpsr"));
    return map;
}

gdb_register_map make_r4600()
{
    gdb_register_map map{"mips", "org.gnu.gdb.mips.cpu", {}};
    auto &r = map.registers;
    r.push_back(reg("zero", "r0"));
    r.push_back(reg("at", "r1"));
    r.push_back(reg("v0", "r2"));
    r.push_back(reg("v1", "r3"));
    // The offset turns the CPU's symbolic names into GDB's flat numbering: a0 to a3 become r4 to
    // r7, t0 to t7 become r8 to r15, and s0 to s7 become r16 to r23.
    range(r, "a", "r", 0, 3, 4);
    range(r, "t", "r", 0, 7, 8);
    range(r, "s", "r", 0, 7, 16);
    r.push_back(reg("t8", "r24"));
    r.push_back(reg("t9", "r25"));
    r.push_back(reg("k0", "r26"));
    r.push_back(reg("k1", "r27"));
    r.push_back(reg("gp", "r28"));
    r.push_back(reg("sp", "r29"));
    r.push_back(reg("fp", "r30"));
    r.push_back(reg("ra", "r31"));
    r.push_back(reg("LO", "lo"));
    r.push_back(reg("HI", "hi"));
    r.push_back(reg("PC", "pc", true, CODE));
    // Runs after the last push so that it reaches every entry; one appended below this loop would
    // keep -1.
    for (desc &d : r)
        d.width_override = 32;
    return map;
}

gdb_register_map make_ppc601()
{
    gdb_register_map map{"powerpc:common", "org.gnu.gdb.power.core", {}};
    auto &r = map.registers;
    range(r, "R", "r", 0, 31);
    r.push_back(reg("PC", "pc", true, CODE));
    r.push_back(reg("MSR", "msr"));
    r.push_back(reg("CR", "cr"));
    r.push_back(reg("LR", "lr", true, CODE));
    r.push_back(reg("CTR", "ctr"));
    r.push_back(reg("XER", "xer"));
    return map;
}

gdb_register_map make_m68k()
{
    gdb_register_map map{"m68k", "org.gnu.gdb.m68k.core", {}};
    auto &r = map.registers;
    range(r, "D", "d", 0, 7);
    // A6 and A7 are left out here because GDB calls them fp and sp rather than a6 and a7.
    range(r, "A", "a", 0, 5);
    r.push_back(reg("A6", "fp", true));
    r.push_back(reg("A7", "sp", true));
    r.push_back(reg("SR", "ps"));
    r.push_back(reg("PC", "pc", true, CODE));
    return map;
}

gdb_register_map make_z80()
{
    return {"z80",
            "zelk.z80",
            {reg("AF", "af"), reg("BC", "bc"), reg("DE", "de"), reg("HL", "hl"), reg("AF2", "af'"), reg("BC2", "bc'"),
             reg("DE2", "de'"), reg("HL2", "hl'"), reg("IX", "ix"), reg("IY", "iy"), reg("SP", "sp", true, DATA),
             reg("PC", "pc", true, CODE)}};
}

gdb_register_map make_m6502()
{
    return {"m6502",
            "zelk.m6502",
            {reg("A", "a"), reg("X", "x"), reg("Y", "y"), reg("P", "p"), reg("SP", "sp", true, DATA),
             reg("PC", "pc", true, CODE)}};
}

gdb_register_map make_m6809()
{
    // On this CPU D is A and B joined, so the same bits appear under two entries.
    return {"m6809",
            "zelk.m6809",
            {reg("A", "a"), reg("B", "b"), reg("D", "d"), reg("X", "x"), reg("Y", "y"), reg("U", "u", true, DATA),
             reg("PC", "pc", true, CODE), reg("S", "s", true, DATA), reg("CC", "cc"), reg("DP", "dp")}};
}

gdb_register_map make_score7()
{
    gdb_register_map map{"score7", "zelk.score7", {}};
    auto &r = map.registers;
    r.push_back(same("r0", true, DATA));
    range(r, "r", "r", 1, 31);
    // Pairs of state symbol and GDB name. The numbering has gaps, for example from cr12 to cr15,
    // so rows are listed explicitly instead of going through range().
    static char const *const control[][2] = {
        {"cr0", "PSR"},     {"cr1", "COND"},  {"cr2", "ECR"},     {"cr3", "EXCPVEC"}, {"cr4", "CCR"},
        {"cr5", "EPC"},     {"cr6", "EMA"},   {"cr7", "TLBLOCK"}, {"cr8", "TLBPT"},   {"cr9", "PEADDR"},
        {"cr10", "TLBRPT"}, {"cr11", "PEVN"}, {"cr12", "PECTX"},  {"cr15", "LIMPFN"}, {"cr16", "LDMPFN"},
        {"cr18", "PREV"},   {"cr29", "DREG"}};
    for (auto const &row : control)
        r.push_back(reg(row[0], row[1]));
    // With 32 general and 17 control registers before it, PC lands at index 49; cr31 therefore
    // follows it instead of joining the table above.
    r.push_back(same("PC", true, CODE));
    r.push_back(reg("cr31", "DSAVE"));
    r.push_back(reg("sr0", "COUNTER"));
    r.push_back(reg("sr1", "LDCR"));
    r.push_back(reg("sr2", "STCR"));
    r.push_back(reg("ceh", "CEH"));
    r.push_back(reg("cel", "CEL"));
    return map;
}

gdb_register_map make_nios2()
{
    gdb_register_map map{"nios2", "org.gnu.gdb.nios2.cpu", {}};
    auto &r = map.registers;
    r.push_back(same("zero"));
    r.push_back(same("at"));
    range(r, "r", "r", 2, 23);
    r.push_back(same("et"));
    r.push_back(same("bt"));
    r.push_back(same("gp", false, DATA));
    r.push_back(same("sp", true, DATA));
    r.push_back(same("fp", false, DATA));
    r.push_back(same("ea", false, CODE));
    // The symbol and the GDB name differ here, hence reg() among the same() calls. It sits at
    // index 30, between ea and ra.
    r.push_back(reg("ba", "sstatus"));
    r.push_back(same("ra", false, CODE));
    for (char const *name : {"status", "estatus", "bstatus", "ienable", "ipending", "cpuid", "ctl6", "exception",
                             "pteaddr", "tlbacc", "tlbmisc", "eccinj", "badaddr", "config", "mpubase", "mpuacc"})
        r.push_back(same(name));
    // The 32 general registers and the 16 control names above put pc at index 48.
    r.push_back(reg("PC", "pc", true, CODE));
    return map;
}

} // namespace

// The map's values are references to the statics declared ahead of it, so those must stay above
// the map and are destroyed after it. Reference values also rule out operator[], which would need
// to default-construct one.
std::map<std::string, gdb_register_map const &> const &gdb_register_maps()
{
    // Function-local statics: no dependence on the order of static initialisers.
    static gdb_register_map const i486 = make_i486();
    static gdb_register_map const arm7 = make_arm7();
    static gdb_register_map const r4600 = make_r4600();
    static gdb_register_map const ppc601 = make_ppc601();
    static gdb_register_map const m68020pmmu = make_m68k();
    static gdb_register_map const m68000 = make_m68k();
    static gdb_register_map const z80 = make_z80();
    static gdb_register_map const m6502 = make_m6502();
    static gdb_register_map const m6809 = make_m6809();
    static gdb_register_map const score7 = make_score7();
    static gdb_register_map const nios2 = make_nios2();
    // Two names may share one object: rp2a03 and m6502 yield the same address. m68020pmmu and
    // m68000 have equal contents but separate objects, so one can change without the other.
    static std::map<std::string, gdb_register_map const &> const maps{
        {"i486", i486},     {"arm7_le", arm7}, {"r4600", r4600}, {"ppc601", ppc601}, {"m68020pmmu", m68020pmmu},
        {"m68000", m68000}, {"z80", z80},      {"m6502", m6502}, {"rp2a03", m6502},  {"m6809", m6809},
        {"score7", score7}, {"nios2", nios2}};
    return maps;
}

// The match is exact and case-sensitive, and an unknown name gives null. The pointer refers to a
// static table that lasts until program exit, so the caller must not delete it.
gdb_register_map const *gdb_find_register_map(std::string const &shortname)
{
    auto const &maps = gdb_register_maps();
    auto const found = maps.find(shortname);
    // Since second is a reference, its address is that of the table itself, not of a slot in the
    // map.
    return found == maps.end() ? nullptr : &found->second;
}
