/*
 * Takes UML from a front end's block to host code and runs it. begin_block hands out an idle
 * block, append fills it, and end optimises it, logs it if asked and passes it to the back end
 * chosen in the constructor. When generation is abandoned, abort releases the block, marks the
 * state and throws; execute then refuses to run until reset has flushed the cache and cleared the
 * handles. Blocks, handles and symbols sit in linked lists that only grow, so references to them
 * hold for the life of the state.
 */
#include "drcuml.h"

#include "drcbec.h"
#include "drcbex64.h"
#include "drccache.h"

#include "emu/device.h"
#include "emu/dimemory.h"
#include "emu/memory/emumem.h"
#include "emu/emuopts.h"
#include "emu/machine.h"

#include <cstring>
#include <new>

using namespace uml;

//-------------------------------------------------
//  back-end base
//-------------------------------------------------

namespace
{

drcbe_machine_state &alloc_machine_state(drc_cache &cache)
{
    // Failure has to be a throw, because the result binds a reference member in the constructor's
    // initialiser list. The memory remains the cache's.
    void *const memory = cache.alloc_near(sizeof(drcbe_machine_state));
    if (!memory)
        throw std::bad_alloc();
    std::memset(memory, 0, sizeof(drcbe_machine_state));
    return *new (memory) drcbe_machine_state;
}

} // anonymous namespace

drcbe_interface::drcbe_interface(drcuml_state &drcuml, drc_cache &cache, device_t &device)
    : m_drcuml(drcuml), m_cache(cache), m_device(device), m_state(alloc_machine_state(cache))
{
    // A device without memory spaces is accepted: m_accessors stays null and m_space empty.
    device_memory_interface *const memory = device.interfaces().memory();
    if (!memory)
        return;
    int const count = memory->max_space_count();
    if (count == 0)
        return;
    void *const tables = cache.alloc_near(sizeof(data_accessors) * std::size_t(count));
    if (!tables)
        throw std::bad_alloc();
    std::memset(tables, 0, sizeof(data_accessors) * std::size_t(count));
    m_accessors = static_cast<data_accessors *>(tables);
    // Both tables are indexed by space number, so an absent space keeps its place with a null
    // pointer and a zeroed accessor entry.
    m_space.resize(std::size_t(count), nullptr);
    for (int spacenum = 0; spacenum < count; ++spacenum)
    {
        address_space *const space = memory->space_ptr(spacenum);
        if (space)
        {
            m_space[spacenum] = space;
            space->accessors(m_accessors[spacenum]);
        }
    }
}

drcbe_interface::~drcbe_interface() = default;

//-------------------------------------------------
//  state
//-------------------------------------------------

drcuml_state::drcuml_state(device_t &device, drc_cache &cache, u32 flags, int modes, int addrbits, int ignorebits)
    : m_device(device), m_cache(cache)
{
    // The back end receives this state while m_beintf is still null, so its constructor must not
    // call backend() or logging().
    if (device.machine().options().int_value(emu_options::OPTION_DRC_USE_C) != 0)
        m_beintf = std::make_unique<drcbe_c>(*this, device, cache, flags, modes, addrbits, ignorebits);
    else
        m_beintf = std::make_unique<drc::drcbe_x64>(*this, device, cache, flags, modes, addrbits, ignorebits);

    if (device.machine().options().int_value("drc_log_uml") != 0)
    {
        std::string const name = std::string("drcuml_") + device.shortname() + ".asm";
        // If the file cannot be opened, m_umllog stays null and the log functions write nothing.
        m_umllog.reset(std::fopen(name.c_str(), "w"));
    }
}

drcuml_state::~drcuml_state() = default;

void drcuml_state::reset()
{
    try
    {
        m_cache.flush();
        // The handles point into the code just flushed. They are cleared before the back end
        // resets, so that an address it gives a handle there is kept.
        for (code_handle &handle : m_handlelist)
            handle.set_codeptr(nullptr);
        m_beintf->reset();
        // Reached only when the back end has reset without throwing, so a failed reset leaves an
        // earlier mark in place.
        m_aborted = false;
    }
    catch (drcuml_block::abort_compilation const &)
    {
        throw emu_fatalerror("Out of cache space in drcuml_state::reset\n");
    }
}

int drcuml_state::execute(code_handle &entry)
{
    if (m_aborted)
        throw emu_fatalerror("drcuml_state::execute: code cache not reset after an aborted block\n");
    // Handles lose their code at every reset, so it has to be generated again before they can be
    // entered.
    if (!entry.codeptr())
        throw emu_fatalerror("drcuml_state::execute: handle %s has no code\n", entry.string());
    return m_beintf->execute(entry);
}

drcuml_block &drcuml_state::begin_block(u32 maxinst)
{
    // Picks the smallest idle block that fits, which leaves larger ones for larger requests. A new
    // block is enlarged here and again in its constructor: a request for 100 passes 150 and gives
    // 225 slots, so later requests up to 225 can reuse it.
    drcuml_block *best = nullptr;
    for (drcuml_block &block : m_blocklist)
    {
        if (!block.inuse() && block.max_instructions() >= maxinst &&
            (!best || block.max_instructions() < best->max_instructions()))
            best = &block;
    }
    if (!best)
        best = &m_blocklist.emplace_back(*this, (maxinst * 3) / 2);
    best->begin();
    return *best;
}

code_handle *drcuml_state::handle_alloc(char const *name)
{
    return &m_handlelist.emplace_back(*this, name);
}

void drcuml_state::symbol_add(void *base, u32 length, char const *name)
{
    m_symlist.push_back(symbol{base, length, name});
}

char const *drcuml_state::symbol_find(void const *base, u32 *offset) const
{
    auto const address = reinterpret_cast<uintptr_t>(base);
    for (symbol const &sym : m_symlist)
    {
        // The distance from the start is compared, so start plus length is never formed and cannot
        // overflow. For a symbol at 0x1000 of length 0x20, address 0x1008 yields its name and
        // offset 8, but without an offset out the search moves on. When nothing matches, the
        // caller's offset is left untouched.
        auto const start = reinterpret_cast<uintptr_t>(sym.m_base);
        if (address >= start && address - start < sym.m_length)
        {
            if (offset)
            {
                *offset = u32(address - start);
                return sym.m_name.c_str();
            }
            if (address == start)
                return sym.m_name.c_str();
        }
    }
    return nullptr;
}

void drcuml_state::log_printf(char const *format, ...)
{
    va_list va;
    va_start(va, format);
    log_vprintf(format, va);
    va_end(va);
}

void drcuml_state::log_vprintf(char const *format, va_list va)
{
    // logging() can be true on the back end's account alone, so text may arrive here with no file
    // open.
    if (!m_umllog)
        return;
    std::vfprintf(m_umllog.get(), format, va);
    // Flushing on each call gets the text out even if the generated code crashes soon after.
    std::fflush(m_umllog.get());
}

//-------------------------------------------------
//  blocks
//-------------------------------------------------

drcuml_block::drcuml_block(drcuml_state &drcuml, u32 maxinst)
    : m_drcuml(drcuml), m_maxinst((maxinst * 3) / 2), m_inst(m_maxinst)
{
}

void drcuml_block::begin() noexcept
{
    m_inuse = true;
    // Only the count is reset. append hands out slots that still hold earlier instructions, so the
    // caller must fill each one completely.
    m_nextinst = 0;
}

instruction &drcuml_block::append()
{
    // The vector keeps its size, so references already handed out stay valid while the block is
    // filled.
    if (m_nextinst >= m_maxinst)
        throw emu_fatalerror("Overran maxinst in drcuml_block_append\n");
    return m_inst[m_nextinst++];
}

void drcuml_block::end()
{
    // Optimising comes first, so the log shows the instructions that the back end receives.
    optimize();
    if (m_drcuml.logging())
        disassemble();
    m_drcuml.cache().codegen_init();
    m_drcuml.backend().generate(*this, m_inst.data(), m_nextinst);
    // Cleared last, because until then begin_block must not hand out the instructions being
    // generated.
    m_inuse = false;
}

void drcuml_block::abort()
{
    // The throw keeps end from reaching its last line, so the block is released here; otherwise
    // begin_block would pass it over from then on.
    m_inuse = false;
    m_drcuml.note_aborted_block();
    throw abort_compilation();
}

void drcuml_block::optimize()
{
    u32 mapvar[REG_COUNT] = {};
    for (u32 i = 0; i < m_nextinst; ++i)
    {
        instruction &inst = m_inst[i];

        // the flags that a later instruction reads before they are overwritten
        u8 need = inst.output_flags();
        // acc gathers the input flags of the instructions that follow until every flag in need is
        // overwritten. With output flags 3, followed by an unconditional instruction that reads 0
        // and modifies 3, the scan stops there and the flags become 0.
        u8 acc = 0;
        for (u32 j = i + 1; need != 0 && j < m_nextinst; ++j)
        {
            instruction const &later = m_inst[j];
            acc |= later.input_flags();
            // A conditional instruction may not run, so it does not count as overwriting anything.
            if (later.condition() == COND_ALWAYS)
                need &= ~later.modified_flags();
        }
        inst.set_flags(inst.output_flags() ? acc : 0);

        // Map variables are resolved in block order: once m0 is set to 0x1000, later operands
        // naming m0 get that value until the next OP_MAPVAR for it. One not yet set gives 0, and
        // OP_RECOVER keeps its operands unresolved.
        if (inst.opcode() == OP_MAPVAR)
            mapvar[inst.param(0).mapvar() % REG_COUNT] = u32(inst.param(1).value());
        else if (inst.opcode() != OP_RECOVER)
        {
            for (int p = 0; p < inst.numparams(); ++p)
                if (inst.param(p).is_mapvar())
                    inst.set_mapvar(p, mapvar[unsigned(inst.param(p).mapvar()) % REG_COUNT]);
        }

        // Comes after the flags and map variables of this instruction are settled, so it works on
        // their final values.
        inst.simplify();
    }

    // A register's add of a value and a later add of a constant to it, neither's flags read and
    // nothing between but arithmetic that names neither the register nor the value, add the
    // constant first: the sum then waits on the value through one add, not two.
    auto const plain_add = [](instruction const &inst)
    {
        // flags() is what the first pass left, so this test has meaning only once that pass has
        // finished.
        return inst.opcode() == OP_ADD && inst.condition() == COND_ALWAYS && inst.flags() == 0 &&
               inst.param(0).is_int_register() && inst.param(1) == inst.param(0);
    };
    auto const arithmetic = [](instruction const &inst)
    {
        // Any opcode not listed ends the search, among them OP_LABEL, OP_HANDLE and OP_HASH, where
        // code could be entered between the two adds. Add an opcode here only if it affects
        // nothing beyond its operands and the flags.
        switch (inst.opcode())
        {
        case OP_COMMENT:
        case OP_NOP:
        case OP_CARRY:
        case OP_SET:
        case OP_MOV:
        case OP_SEXT:
        case OP_ROLAND:
        case OP_ROLINS:
        case OP_ADD:
        case OP_ADDC:
        case OP_SUB:
        case OP_SUBB:
        case OP_CMP:
        case OP_MULU:
        case OP_MULS:
        case OP_AND:
        case OP_TEST:
        case OP_OR:
        case OP_XOR:
        case OP_LZCNT:
        case OP_TZCNT:
        case OP_BSWAP:
        case OP_SHL:
        case OP_SHR:
        case OP_SAR:
        case OP_ROL:
        case OP_ROLC:
        case OP_ROR:
        case OP_RORC:
            return true;
        default:
            return false;
        }
    };
    constexpr u32 REASSOCIATE_REACH = 8;
    for (u32 i = 0; i < m_nextinst; ++i)
    {
        instruction &first = m_inst[i];
        parameter const d = first.param(0);
        if (!plain_add(first) || first.param(2).is_immediate() || first.param(2) == d)
            continue;
        for (u32 j = i + 1; j < m_nextinst && j <= i + REASSOCIATE_REACH; ++j)
        {
            instruction &later = m_inst[j];
            if (plain_add(later) && later.param(0) == d)
            {
                // Sums wrap at the operand size, so only adds of equal size may trade places.
                if (later.size() == first.size() && later.param(2).is_immediate())
                {
                    // Both are copied first because configure overwrites the operands. Adding v
                    // and then 4 to d becomes adding 4 and then v.
                    parameter const value = first.param(2), constant = later.param(2);
                    first.configure(OP_ADD, first.size(), d, d, constant);
                    later.configure(OP_ADD, later.size(), d, d, value);
                }
                // Swapped or not, this add changes d, so no add beyond it can be paired with the
                // first.
                break;
            }
            bool touches = !arithmetic(later);
            // The value would be read later than before, so nothing between may change it, and d
            // would hold a different partial sum meanwhile, so nothing between may read it. If the
            // value is in memory, any memory operand counts, since the two could overlap.
            for (int p = 0; p < later.numparams() && !touches; ++p)
                touches = later.param(p) == d || later.param(p) == first.param(2) ||
                          (first.param(2).is_memory() && later.param(p).is_memory());
            if (touches)
                break;
        }
    }
}

char const *drcuml_block::get_comment_text(instruction const &inst, std::string &comment) const
{
    if (inst.opcode() == OP_COMMENT)
    {
        // The text is kept in the caller's string, so the returned pointer lasts only until that
        // string changes.
        comment = inst.param(0).string();
        return comment.c_str();
    }
    if (inst.opcode() == OP_MAPVAR)
    {
        char buffer[64];
        std::snprintf(buffer, sizeof(buffer), "m%d = $%X", inst.param(0).mapvar(),
                      unsigned(u32(inst.param(1).value())));
        comment = buffer;
        return comment.c_str();
    }
    return nullptr;
}

void drcuml_block::disassemble()
{
    std::string comment;
    // Index of the oldest comment or map variable not yet printed, or -1 if none is waiting.
    int firstcomment = -1;
    for (u32 instnum = 0; instnum < m_nextinst; ++instnum)
    {
        instruction const &inst = m_inst[instnum];
        bool flushcomments = false;

        if (inst.opcode() == OP_COMMENT || inst.opcode() == OP_MAPVAR)
        {
            if (firstcomment == -1)
                firstcomment = int(instnum);
        }
        else if (inst.opcode() == OP_LABEL)
            m_drcuml.log_printf("$%X:\n", u32(inst.param(0).label()));
        else if (inst.opcode() == OP_HANDLE)
            m_drcuml.log_printf("%s:\n", inst.param(0).handle().string());
        else if (inst.opcode() == OP_HASH)
            m_drcuml.log_printf("(%X,%X):\n", u32(inst.param(0).value()), u32(inst.param(1).value()));
        else
        {
            std::string const text = inst.disasm(&m_drcuml);
            if (firstcomment != -1)
            {
                // firstcomment stands on a comment or map variable here, so its text is not null.
                // Instruction text is padded or cut to 50 characters to keep the comments in one
                // column.
                m_drcuml.log_printf("\t%-50.50s; %s\n", text.c_str(), get_comment_text(m_inst[firstcomment], comment));
                firstcomment++;
                flushcomments = true;
            }
            else
                m_drcuml.log_printf("\t%s\n", text.c_str());
        }

        // the remaining pending comments line up under the first
        if (flushcomments || (instnum == m_nextinst - 1 && firstcomment != -1))
        {
            // With comments at 0 and 1 and an instruction at 2, entry 0 has shared the
            // instruction's line, entry 1 gets its own, and entry 2 yields null and prints
            // nothing; labels in between are passed over likewise. Comments that end a block with
            // no instruction after them are printed here too.
            for (; firstcomment != -1 && u32(firstcomment) <= instnum; ++firstcomment)
            {
                char const *const text = get_comment_text(m_inst[firstcomment], comment);
                if (text)
                    m_drcuml.log_printf("\t%50s; %s\n", "", text);
            }
            firstcomment = -1;
        }
    }
    m_drcuml.log_printf("\n\n");
}
