#include "sh_fe.h"

namespace
{

constexpr u32 sext8(u32 v) noexcept
{
    return u32(s32(s8(u8(v))));
}
constexpr u32 sext12(u32 v) noexcept
{
    return (v & 0x800) ? (v | 0xfffff000) : (v & 0xfff);
}

constexpr u32 BRANCH = DESC_BRANCH_ALWAYS | DESC_END_SEQUENCE;
constexpr u32 R = DESC_READS_MEMORY;
constexpr u32 W = DESC_WRITES_MEMORY;

} // anonymous namespace

sh_frontend::sh_frontend(device_t &cpu, std::function<u16(u32)> fetch, u32 window_start, u32 window_end,
                         u32 max_sequence)
    : drc_frontend(cpu, window_start, window_end, max_sequence), m_fetch(std::move(fetch))
{
}

bool sh_frontend::describe(opcode_desc &desc, opcode_desc const *)
{
    return describe_opcode(desc, read_word(desc.phys_pc));
}

bool sh_frontend::describe_opcode(opcode_desc &desc, u16 opcode)
{
    desc.opcode = opcode;
    desc.length = 2;
    desc.cycles = 1;
    u32 const pc = desc.pc;
    auto delayed = [&desc](u32 flags, u32 target)
    {
        desc.flags |= flags;
        desc.target_pc = target;
        desc.delay_slots = 1;
        desc.skip_slots = 1;
    };
    switch (opcode >> 12)
    {
    case 0x0:
        // RTS, RTE and SLEEP decode by the low six bits (their other low bytes are no device
        // encoding); BSRF and BRAF by the whole byte.
        if ((opcode & 0xff) == 0x03 || (opcode & 0xff) == 0x23) // BSRF, BRAF
        {
            delayed(BRANCH, 0xffffffff);
            break;
        }
        switch (opcode & 0x3f)
        {
        case 0x0b:
            delayed(BRANCH, 0xffffffff);
            break; // RTS
        case 0x2b:
            delayed(BRANCH | DESC_MODE_CHANGE, 0xffffffff);
            break; // RTE
        case 0x1b:
            desc.flags |= DESC_END_SEQUENCE;
            break; // SLEEP
        default:
            switch (opcode & 0xf)
            {
            case 0x4:
            case 0x5:
            case 0x6:
                desc.flags |= W;
                break;
            case 0xc:
            case 0xd:
            case 0xe:
            case 0xf:
                desc.flags |= R;
                break;
            case 0x3:
                if ((opcode & 0xff) == 0xc3)
                    desc.flags |= W;
                break;
            }
            break;
        }
        break;
    case 0x1:
    case 0x2:
        desc.flags |= W;
        break;
    case 0x5:
    case 0x9:
    case 0xd:
        desc.flags |= R;
        break;
    case 0x6:
        if ((opcode & 0xf) <= 2 || ((opcode & 0xf) >= 4 && (opcode & 0xf) <= 6))
            desc.flags |= R;
        break;
    case 0x4:
        if ((opcode & 0x3f) == 0x0b || (opcode & 0x3f) == 0x2b) // JSR, JMP, by the low six bits
        {
            delayed(BRANCH, 0xffffffff);
            break;
        }
        switch (opcode & 0xff)
        {
        case 0x0e:
        case 0x07:
            desc.flags |= DESC_MODE_CHANGE | DESC_END_SEQUENCE | R;
            break; // LDC(.L) SR
        default:
            if ((opcode & 0xf) == 0x6 || (opcode & 0xf) == 0x7 || (opcode & 0xff) == 0x1b || (opcode & 0xf) == 0xf)
                desc.flags |= R;
            if ((opcode & 0xf) == 0x2 || (opcode & 0xf) == 0x3 || (opcode & 0xff) == 0x1b)
                desc.flags |= W;
            break;
        }
        break;
    case 0x8:
        switch ((opcode >> 8) & 0xf)
        {
        case 0x0:
        case 0x1:
            desc.flags |= W;
            break;
        case 0x4:
        case 0x5:
            desc.flags |= R;
            break;
        case 0x9:
        case 0xb: // BT, BF
            desc.flags |= DESC_BRANCH_COND;
            desc.target_pc = pc + 4 + 2 * sext8(opcode);
            break;
        case 0xd:
        case 0xf: // BT/S, BF/S
            delayed(DESC_BRANCH_COND, pc + 4 + 2 * sext8(opcode));
            break;
        }
        break;
    case 0xa:
    case 0xb:
        delayed(BRANCH, pc + 4 + 2 * sext12(opcode));
        break; // BRA, BSR
    case 0xc:
        switch ((opcode >> 8) & 0xf)
        {
        case 0x0:
        case 0x1:
        case 0x2:
            desc.flags |= W;
            break;
        case 0x3:
            desc.flags |= DESC_BRANCH_ALWAYS | DESC_END_SEQUENCE;
            break; // TRAPA
        case 0x4:
        case 0x5:
        case 0x6:
        case 0xc:
            desc.flags |= R;
            break;
        case 0xd:
        case 0xe:
        case 0xf:
            desc.flags |= R | W;
            break;
        }
        break;
    case 0xf:
        if ((opcode & 0xff) == 0xcd || (opcode & 0xff) == 0xdd || opcode == 0xf7fd || opcode == 0xfffd)
            return false;
        break;
    }
    return true;
}
