// A toy front end for the instruction analyser: 2-byte big-endian words read from an image.
//   0x0rio  plain: reads register i, writes register o (r ignored)
//   0x1ttt  branch always to ttt x 2
//   0x2ttt  conditional branch to ttt x 2 with one delay slot
//   0x3nnn  branch always to an unknown target with one delay slot
//   0x4nnn  skips the next instruction
//   0x5nnn  ends its sequence (a return)
//   0x6nnn  stops the path
//   0x7nnn  invalid
//   0x8ddd  branch always to pc + ddd x 2 (12-bit signed) with two delay slots
//   0x9nnn  plain, unconditional branch to 0xFFFFFFFF if nnn is 0xFFF, else plain
//   0xAttt  call to ttt x 2 with one delay slot (it returns after the slot)
//   others  plain
// Addresses outside the image read as invalid.
#ifndef ZELK_TESTS_SUPPORT_DRCTOYFE_H
#define ZELK_TESTS_SUPPORT_DRCTOYFE_H

#include "drc/drcfe.h"

#include <vector>

namespace zelk::test
{

class toy_frontend : public drc_frontend
{
public:
    toy_frontend(device_t &cpu, u32 window_start, u32 window_end, u32 max_sequence)
        : drc_frontend(cpu, window_start, window_end, max_sequence)
    {
    }

    // The image's bytes start at base.
    void set_image(u32 base, std::vector<u8> image)
    {
        m_base = base;
        m_image = std::move(image);
    }
    // Writes one word at an address (growing the image from base).
    void put(u32 address, u16 word)
    {
        u64 const offset = u64(address) - m_base;
        if (offset + 2 > m_image.size())
            m_image.resize(offset + 2, 0x70);
        m_image[offset] = u8(word >> 8);
        m_image[offset + 1] = u8(word);
    }

    int describes = 0;

protected:
    bool describe(opcode_desc &desc, opcode_desc const *) override
    {
        ++describes;
        u64 const offset = u64(desc.pc) - m_base;
        if (desc.pc < m_base || offset + 2 > m_image.size())
            return false;
        u16 const word = u16(m_image[offset] << 8 | m_image[offset + 1]);
        desc.opcode = word;
        desc.length = 2;
        desc.cycles = 1;
        u32 const arg = word & 0x0FFF;
        switch (word >> 12)
        {
        case 0x1:
            desc.flags |= DESC_BRANCH_ALWAYS | DESC_END_SEQUENCE;
            desc.target_pc = arg * 2;
            break;
        case 0x2:
            desc.flags |= DESC_BRANCH_COND;
            desc.target_pc = arg * 2;
            desc.delay_slots = 1;
            break;
        case 0x3:
            desc.flags |= DESC_BRANCH_ALWAYS | DESC_END_SEQUENCE;
            desc.delay_slots = 1;
            break;
        case 0x4:
            desc.skip_slots = 1;
            break;
        case 0x5:
            desc.flags |= DESC_END_SEQUENCE;
            break;
        case 0x6:
            desc.flags |= DESC_STOP_PATH;
            break;
        case 0x7:
            return false;
        case 0x8:
            desc.flags |= DESC_BRANCH_ALWAYS | DESC_END_SEQUENCE;
            desc.target_pc = desc.pc + u32(s32(arg << 20) >> 19);
            desc.delay_slots = 2;
            break;
        case 0x9:
            if (arg == 0xFFF)
            {
                desc.flags |= DESC_BRANCH_ALWAYS;
                desc.target_pc = 0xFFFFFFFF;
            }
            break;
        case 0xA:
            desc.flags |= DESC_BRANCH_ALWAYS | DESC_END_SEQUENCE | DESC_CALL;
            desc.target_pc = arg * 2;
            desc.delay_slots = 1;
            break;
        default:
            desc.regs_in[0] = 1U << (word & 15);
            desc.regs_out[0] = 1U << ((word >> 4) & 15);
            break;
        }
        return true;
    }

private:
    u32 m_base = 0;
    std::vector<u8> m_image;
};

} // namespace zelk::test

#endif
