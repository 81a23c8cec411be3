// The common core: start, state entries and the recompiler configuration.
#include "sh.h"

#include "emu/emucore.h"

// Sets up what the SH devices share: one state record placed inside the code cache, its
// registration with the save system and the debugger, and small bounded tables of recompiler
// settings. A derived device calls common_start from its own start before it touches the record,
// because m_sh2_state is null until then. Board drivers fill the tables through the sh2drc_ calls.
sh_common_execution::sh_common_execution(machine_config const &mconfig, device_type type, char const *tag,
                                         device_t *owner, u32 clock)
    : cpu_device(mconfig, type, tag, owner, clock), m_cache(CACHE_SIZE)
{
}

void sh_common_execution::common_start()
{
    // The record sits in the near area, where recompiled code reaches it by short offsets.
    void *const block = m_cache.alloc_near(sizeof(sh_state_record));
    if (!block)
        throw emu_fatalerror("drc_cache: Error allocating virtual memory");
    m_sh2_state = new (block) sh_state_record{};
    sh_state_record &s = *m_sh2_state;

    save_item(s.pc, "m_sh2_state->pc");
    save_item(s.sr, "m_sh2_state->sr");
    save_item(s.pr, "m_sh2_state->pr");
    save_item(s.gbr, "m_sh2_state->gbr");
    save_item(s.vbr, "m_sh2_state->vbr");
    save_item(s.mach, "m_sh2_state->mach");
    save_item(s.macl, "m_sh2_state->macl");
    save_item(s.r, "m_sh2_state->r");
    save_item(s.ea, "m_sh2_state->ea");
    save_item(s.m_delay, "m_sh2_state->m_delay");
    save_item(s.pending_irq, "m_sh2_state->pending_irq");
    save_item(s.pending_nmi, "m_sh2_state->pending_nmi");
    save_item(s.irqline, "m_sh2_state->irqline");
    save_item(s.evec, "m_sh2_state->evec");
    save_item(s.irqsr, "m_sh2_state->irqsr");
    save_item(s.target, "m_sh2_state->target");
    save_item(s.internal_irq_level, "m_sh2_state->internal_irq_level");
    save_item(s.sleep_mode, "m_sh2_state->sleep_mode");
    save_item(s.icount, "m_sh2_state->icount");

    // Everything a debugger entry shows must hold a defined value before it is registered below.
    s.pc = s.pr = s.sr = s.gbr = s.vbr = s.mach = s.macl = 0;
    for (u32 &r : s.r)
        r = 0;
    s.ea = s.m_delay = 0;
    s.pending_irq = s.pending_nmi = 0;
    s.irqline = 0;
    s.evec = s.irqsr = s.target = 0;
    s.internal_irq_level = 0;
    s.icount = 0;
    s.sleep_mode = 0;
    s.cfunc_arg0 = 0;

    // PC and SR ask for the import callback because a new value has consequences: state_import
    // drops a pending delayed branch for PC and looks at interrupts again for SR.
    state_add(1, "PC", s.pc).formatstr("%08X").callimport();
    state_add(2, "SR", s.sr).formatstr("%08X").callimport();
    state_add(3, "PR", s.pr).formatstr("%08X");
    state_add(4, "GBR", s.gbr).formatstr("%08X");
    state_add(5, "VBR", s.vbr).formatstr("%08X");
    state_add(7, "MACH", s.mach).formatstr("%08X");
    state_add(8, "MACL", s.macl).formatstr("%08X");
    static char const *const rnames[16] = {"R0", "R1", "R2",  "R3",  "R4",  "R5",  "R6",  "R7",
                                           "R8", "R9", "R10", "R11", "R12", "R13", "R14", "R15"};
    // Takes indexes 9 to 24, so R15 is 24 and EA follows at 25.
    for (int i = 0; i < 16; ++i)
        state_add(9 + i, rnames[i], s.r[i]).formatstr("%08X");
    state_add(25, "EA", s.ea).formatstr("%08X");
    // Index 26 is the first banked register's; the stack pointer takes a slot of its own.
    state_add(79, "SP", s.r[15]).noshow();
    state_add(STATE_GENFLAGS, "GENFLAGS", s.sr).formatstr("%20s").noshow();

    // The execute interface counts down the field in the record itself, so recompiled code can
    // reach the same counter by offset.
    set_icountptr(s.icount);
}

void sh_common_execution::sh2_exception(char const *, int)
{
    throw emu_fatalerror("sh2_exception in base classs\n");
}

void sh_common_execution::sh2drc_set_options(u32 options)
{
    // The new options replace the earlier ones; they are not combined with them.
    if (allow_drc())
        m_drc_options = options;
}

void sh_common_execution::sh2drc_add_pcflush(offs_t address)
{
    // Once 16 addresses are held, a further one is dropped without a message.
    if (allow_drc() && m_pcfsel >= 0 && m_pcfsel < MAX_PCFLUSHES)
        m_pcflushes[m_pcfsel++] = address;
}

void sh_common_execution::sh2drc_add_fastram(offs_t start, offs_t end, u8 readonly, void *base)
{
    // A fifth range is dropped silently, which keeps the index below inside the array.
    if (m_fastram_count >= MAX_FASTRAM)
        return;
    m_fastram[m_fastram_count++] = fast_ram_info{start, end, readonly != 0, base};
}
