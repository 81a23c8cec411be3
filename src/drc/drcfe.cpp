/*
 * Turns the guest code that can be reached from one PC within the window into a list of
 * instruction descriptions. describe_code walks one path after another and files each description
 * in m_desc_array by its distance from the lowest address. build_sequence then moves the entries
 * to the live list, marks where sequences end and works out backwards which register results are
 * needed. m_pool owns the descriptions, which circulate between the free list, the array and the
 * live list, with delay slots hanging on their branch. A result stays valid until the next
 * describe_code call, which recycles it.
 */
#include "drcfe.h"

#include "emu/device.h"
#include "emu/dimemory.h"
#include "emu/emucore.h"

#include <algorithm>

namespace
{

constexpr u32 BRANCH_FLAGS = DESC_BRANCH_ALWAYS | DESC_BRANCH_COND;

struct pc_pair
{
    u32 pc;
    u32 sourcepc;
};

} // anonymous namespace

//-------------------------------------------------
//  lists
//-------------------------------------------------

void opcode_desc_list::append(opcode_desc &desc) noexcept
{
    // The link is part of the description, so an item still on another list would cut that list
    // short here; it has to be detached first.
    desc.next = nullptr;
    if (tail)
        tail->next = &desc;
    else
        head = &desc;
    tail = &desc;
    ++count;
}

opcode_desc *opcode_desc_list::detach_head() noexcept
{
    opcode_desc *const desc = head;
    if (!desc)
        return nullptr;
    head = desc->next;
    if (!head)
        tail = nullptr;
    desc->next = nullptr;
    --count;
    return desc;
}

void opcode_desc_list::append_list(opcode_desc_list &other) noexcept
{
    if (!other.head)
        return;
    if (tail)
        tail->next = other.head;
    else
        head = other.head;
    tail = other.tail;
    count += other.count;
    // Left as it was, other would still claim items that now belong to this list.
    other = opcode_desc_list();
}

//-------------------------------------------------
//  analyser
//-------------------------------------------------

drc_frontend::drc_frontend(device_t &cpu, u32 window_start, u32 window_end, u32 max_sequence)
    : m_window_start(window_start), m_window_end(window_end), m_max_sequence(max_sequence), m_cpudevice(cpu),
      m_desc_array(std::size_t(window_start) + window_end + 2, nullptr)
{
    device_memory_interface *const memory = cpu.interfaces().memory();
    address_space_config const *const config = memory ? memory->space_config(0) : nullptr;
    if (!config)
        throw emu_fatalerror("drc_frontend: the device has no program space\n");
    m_program = memory->space_ptr(0);
    // A page shift of 0 turns off the page comparisons in describe_code and describe_one.
    m_pageshift = config->page_shift();
}

drc_frontend::~drc_frontend() = default;

void drc_frontend::free_description(opcode_desc &desc)
{
    // Delay slots go back first, nested ones by recursion, because reuse resets the delay list and
    // would lose them. The description itself must already be off any other list.
    while (opcode_desc *const slot = desc.delay.detach_head())
        free_description(*slot);
    m_desc_free_list.append(desc);
}

void drc_frontend::release_descriptions()
{
    while (opcode_desc *const desc = m_desc_live_list.detach_head())
        free_description(*desc);
}

opcode_desc const *drc_frontend::describe_code(u32 startpc)
{
    release_descriptions();

    // Both distances are clamped so that the window cannot wrap at either end of the 32-bit space.
    // With startpc 0xFFFFFFF0 and m_window_end 0x100, lookahead is 0xF and maxpc 0xFFFFFFFF. As
    // maxpc is exclusive, the default target_pc of 0xFFFFFFFF is never in the window, and a branch
    // that leaves it there is not followed.
    u32 const lookbehind = std::min(m_window_start, startpc);
    u32 const lookahead = std::min(m_window_end, 0xFFFFFFFF - startpc);
    u32 const minpc = startpc - lookbehind;
    u64 const maxpc = u64(startpc) + lookahead;
    auto in_window = [&](u64 pc) { return pc >= minpc && pc < maxpc; };

    pc_pair pcstack[MAX_BRANCHES];
    int depth = 0;
    pcstack[depth++] = {startpc, 0};

    while (depth > 0)
    {
        pc_pair const pair = pcstack[--depth];

        // The path joins code described earlier. Marking the join makes build_sequence cut there,
        // and arriving from another page also calls for a mapping check.
        if (in_window(pair.pc) && m_desc_array[pair.pc - minpc])
        {
            opcode_desc &desc = *m_desc_array[pair.pc - minpc];
            desc.flags |= DESC_BRANCH_TARGET;
            if (m_pageshift != 0 && ((pair.sourcepc ^ desc.pc) >> m_pageshift) != 0)
                desc.flags |= DESC_CHECK_MAPPING | DESC_MAY_RAISE;
            continue;
        }
        if (!in_window(pair.pc))
            continue;

        // The walk ends where it meets described code. This also stops on a description left with
        // length 0, since its own entry is filled when curpc is tested again.
        for (u64 curpc = pair.pc; in_window(curpc) && !m_desc_array[curpc - minpc];)
        {
            opcode_desc &desc = *describe_one(u32(curpc), nullptr, false, 0);
            m_desc_array[curpc - minpc] = &desc;

            if (curpc == pair.pc)
                desc.flags |= DESC_BRANCH_TARGET;
            if (desc.flags & DESC_STOP_PATH)
                break;
            if (curpc == startpc && m_pageshift != 0)
                desc.flags |= DESC_CHECK_MAPPING | DESC_MAY_RAISE;
            // The in-window mark goes only to a branch whose target was really pushed; with
            // MAX_BRANCHES paths pending it is left off.
            if ((desc.flags & BRANCH_FLAGS) && in_window(desc.target_pc) && depth < MAX_BRANCHES)
            {
                pcstack[depth++] = {desc.target_pc, desc.pc};
                desc.flags |= DESC_BRANCH_IN_WINDOW;
            }
            if (desc.flags & DESC_CALL)
            {
                // The return point lies past the delay slots: a 4-byte call at 0x1000 with one
                // 4-byte slot pushes 0x1008.
                u64 back = curpc + desc.length;
                for (opcode_desc const *slot = desc.delay.first(); slot; slot = slot->next)
                    back += slot->length;
                if (in_window(back) && depth < MAX_BRANCHES)
                    pcstack[depth++] = {u32(back), desc.pc};
            }
            if (desc.flags & DESC_END_SEQUENCE)
                break;
            curpc += desc.length;
        }
    }

    int const startindex = int(startpc - minpc);
    // The code from startpc on goes first, so the list begins with the entry point; the code at
    // lower addresses is appended after it.
    build_sequence(startindex, startindex + int(lookahead), DESC_REDISPATCH);
    build_sequence(0, startindex, DESC_RETURN_TO_START);
    return m_desc_live_list.first();
}

opcode_desc *drc_frontend::describe_one(u32 curpc, opcode_desc const *prevdesc, bool in_delay_slot, int nesting)
{
    opcode_desc *desc = m_desc_free_list.detach_head();
    if (!desc)
        desc = m_pool.emplace_back(std::make_unique<opcode_desc>()).get();
    *desc = opcode_desc();
    desc->pc = desc->phys_pc = curpc;
    desc->flags = in_delay_slot ? DESC_IN_DELAY_SLOT : 0;

    if (!describe(*desc, prevdesc))
    {
        desc->flags |= DESC_BAD_OPCODE | DESC_RAISES;
        return desc;
    }

    // Compares the byte before the instruction with its last byte, which finds both the first
    // instruction of a page and one that crosses into the next. With a shift of 12, length 4 at
    // 0x2000 compares 0x1FFF with 0x2003 and is marked; at 0x1004 it compares 0x1003 with 0x1007
    // and is not.
    if (m_pageshift != 0 && (((curpc - 1) ^ (curpc + desc->length - 1)) >> m_pageshift) != 0)
        desc->flags |= DESC_CHECK_MAPPING | DESC_MAY_RAISE;

    if (!(desc->flags & BRANCH_FLAGS))
        return desc;
    // a chain of branches in one another's delay slots could otherwise loop forever
    if (in_delay_slot && nesting >= MAX_DELAY_NESTING)
        return desc;

    u32 delaypc = curpc + desc->length;
    // A branch inside a delay slot takes its own slot from where the outer branch goes. If 0x100
    // branches to 0x200 and holds a branch in its slot at 0x104, the inner branch's slot is read
    // at 0x200.
    if (in_delay_slot && prevdesc && prevdesc->target_pc != 0xFFFFFFFF)
        delaypc = prevdesc->target_pc;
    for (int slotnum = 0; slotnum < desc->delay_slots; ++slotnum)
    {
        opcode_desc &slot = *describe_one(delaypc, desc, true, nesting + 1);
        desc->delay.append(slot);
        slot.branch = desc;
        if (slot.flags & DESC_STOP_PATH)
            break;
        delaypc += slot.length;
    }
    return desc;
}

void drc_frontend::build_sequence(int start, int end, u32 endflag)
{
    int seqstart = -1;
    u32 seqlength = 0;
    int skipsleft = 0;
    u32 reqmask[4];

    for (int descnum = start; descnum < end; ++descnum)
    {
        opcode_desc *const curdesc = m_desc_array[descnum];
        if (!curdesc)
            continue;

        if (skipsleft == 0 && seqstart == -1)
        {
            seqstart = descnum;
            curdesc->flags |= DESC_CHECK_MAPPING | DESC_MAY_RAISE;
        }

        // the description that follows, past any skipped ones
        s64 nextpos = s64(descnum) + curdesc->length;
        opcode_desc *nextdesc = nullptr;
        bool missing = false;
        // Steps over the skipped instructions by their lengths; if one was not described, the
        // successor cannot be found.
        for (int skip = 0; skip < curdesc->skip_slots; ++skip)
        {
            if (nextpos >= end || !m_desc_array[nextpos])
            {
                missing = true;
                break;
            }
            nextpos += m_desc_array[nextpos]->length;
        }
        if (!missing && nextpos < end)
            nextdesc = m_desc_array[nextpos];

        if (!nextdesc)
        {
            curdesc->flags |= DESC_END_SEQUENCE;
            // Code before the start is marked as returning only if it falls exactly on end. With
            // startpc at index 16, a 4-byte instruction at index 12 gives nextpos 16 and
            // qualifies.
            if (endflag != DESC_RETURN_TO_START || nextpos == end)
                curdesc->flags |= endflag;
        }
        else
        {
            opcode_desc *following = nullptr;
            for (int index = descnum + 1; index < end && !following; ++index)
                following = m_desc_array[index];
            // A sequence is also cut where skipped or overlapping instructions lie between this
            // one and its successor, and before a branch target, so that the target opens a
            // sequence.
            if (nextdesc != following || (nextdesc->flags & DESC_BRANCH_TARGET))
                curdesc->flags |= DESC_END_SEQUENCE;
        }

        if (++seqlength >= m_max_sequence)
            curdesc->flags |= DESC_END_SEQUENCE;

        if (curdesc->flags & DESC_END_SEQUENCE)
        {
            // Code after the sequence may read any register, so the backward pass starts with all
            // of them needed.
            std::fill(std::begin(reqmask), std::end(reqmask), ~u32(0));
            int const first = (seqstart == -1) ? descnum : seqstart;
            for (int backdesc = descnum; backdesc >= first; --backdesc)
                if (m_desc_array[backdesc])
                    accumulate_required_backwards(*m_desc_array[backdesc], reqmask);
            seqstart = -1;
            seqlength = 0;
        }

        if (skipsleft != 0 && !(curdesc->flags & DESC_BRANCH_TARGET))
        {
            free_description(*curdesc);
            --skipsleft;
        }
        else
        {
            m_desc_live_list.append(*curdesc);
            skipsleft = 0;
        }
        if (curdesc->skip_slots != 0)
            skipsleft = curdesc->skip_slots;
    }

    // Null entries are what tell the next describe_code that an address is unvisited.
    std::fill(m_desc_array.begin() + start, m_desc_array.begin() + end, nullptr);
}

void drc_frontend::accumulate_required_backwards(opcode_desc &desc, u32 (&reqmask)[4])
{
    if (desc.delay.first())
        accumulate_required_backwards(*desc.delay.first(), reqmask);
    // A branch can lead to code that reads any register, so every result before it is kept.
    if (desc.flags & BRANCH_FLAGS)
        std::fill(std::begin(reqmask), std::end(reqmask), ~u32(0));
    for (int word = 0; word < 4; ++word)
    {
        // Outputs leave the mask before inputs join it, so a register that is both read and
        // written is still needed from earlier code. With reqmask 3, regs_out 2 and regs_in 4,
        // regs_required is 2 and reqmask becomes 5.
        desc.regs_required[word] = desc.regs_out[word] & reqmask[word];
        reqmask[word] = (reqmask[word] & ~desc.regs_out[word]) | desc.regs_in[word];
    }
}
