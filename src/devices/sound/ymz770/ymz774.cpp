// YMZ774: its register map, word-offset tables, status port and the sequencer with volume ramps
// and sequence lists. Everything else is the YMZ770's.
#include "ymz770.h"

#include "emu/sound.h"

// Turns register writes, from the host or from sequence programs in the ROM, into changes to
// channels, sequences and lists, and moves all three on by one step per sequencer call. A list
// starts sequences one after another, a sequence passes its commands to internal_reg_write, and a
// key-on write there starts a phrase. ROM tables are read through word_entry, whose NO_OFFSET
// result leaves a slot that was to be started as it was. Host and sequences share m_reg_bank, so
// the sequencer swaps in the running sequence's own bank for each write and then puts the host's
// back.
emu::detail::device_type_impl<ymz774_device> const YMZ774_device_type_record("ymz774", "Yamaha YMZ774 AMMS2C",
                                                                             "src/devices/sound/ymz770");
emu::detail::device_type_impl_base const &YMZ774 = YMZ774_device_type_record;

namespace
{

// Byte offsets in the ROM of three tables of 4-byte entries. An 11-bit phrase number reaches at
// most 4 * 0x7ff = 0x1ffc, so the phrase entries end just below SEQUENCE_TABLE.
constexpr u32 PHRASE_TABLE = 0x0000;
constexpr u32 SEQUENCE_TABLE = 0x2000;
constexpr u32 LIST_TABLE = 0x6000;

} // namespace

ymz774_device::ymz774_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : ymz770_device(mconfig, YMZ774, tag, owner, clock, 44100), m_reg_bank(0)
{
    // A 6-bit mantissa with a 3-bit exponent: 32 at 32, 64 at 64, 4032 at 255.
    m_volume_steps[0] = 0;
    for (int i = 1; i < 32; i++)
        m_volume_steps[i] = i;
    // The top three bits give the shift; the low five, with bit 5 forced on, are the mantissa: 100
    // gives 36 << 2 = 144.
    for (int i = 32; i < 256; i++)
        m_volume_steps[i] = ((i & 31) | 32) << ((i >> 5) - 1);
}

u8 ymz774_device::read(offs_t offset)
{
    if ((offset & 1) && (m_cur_reg == 0xe3 || m_cur_reg == 0xe4))
    {
        // Brings the channels up to the present emulated time first, as a phrase may have ended
        // since the last update and would otherwise still read as playing.
        if (m_output_stream)
            m_output_stream->update();
        int const first = m_cur_reg == 0xe4 ? 0 : 8;
        u8 flags = 0;
        for (int i = 0; i < 8; i++)
            if (m_channels[first + i].is_playing)
                flags |= u8(1 << i);
        return flags;
    }
    logerror("unimplemented read %02X\n", m_cur_reg);
    return 0;
}

u64 ymz774_device::word_entry(u32 table_offset)
{
    // The top four bits of the entry are dropped and the rest is doubled: 0x10000100 gives byte
    // offset 0x200. The largest result, 0x1ffffffe, fits 32 bits, so callers can narrow it to u32
    // once they have ruled out NO_OFFSET.
    u32 entry;
    if (!table_entry(table_offset, entry))
        return NO_OFFSET;
    return u64(entry & 0x0fffffff) * 2;
}

u64 ymz774_device::get_phrase_offs(int phrase)
{
    return word_entry(PHRASE_TABLE + 4 * u32(phrase));
}

u64 ymz774_device::get_seq_offs(int sequence)
{
    return word_entry(SEQUENCE_TABLE + 4 * u32(sequence));
}

// A table entry outside the ROM changes nothing, so a sequence already playing in the slot goes
// on. Otherwise the slot restarts at the first command, with the old wait cleared so that the
// command is not held up.
void ymz774_device::start_sequence(int index)
{
    ymz_sequence &sequence = m_sequences[index];
    u64 const offset = get_seq_offs(sequence.sequence);
    if (offset == NO_OFFSET)
        return;
    sequence.offset = u32(offset);
    sequence.delay = 0;
    sequence.is_playing = true;
    sequence.is_paused = false;
}

// The key-off depends on the playing flag, so it must come before the flag is cleared. Stopping an
// idle slot leaves the channels alone.
void ymz774_device::stop_sequence(int index)
{
    ymz_sequence &sequence = m_sequences[index];
    if (sequence.is_playing)
        key_off(sequence.stopchan, 16);
    sequence.is_playing = false;
}

// One register map serves host and sequencer. The bank picks channels 0-7 or 8-15 for registers
// below 0x60, while 0xd0 and above act in either bank, which lets 0xf0 switch back from bank 1.
void ymz774_device::internal_reg_write(u8 reg, u8 data)
{
    // Sequence and list registers exist in bank 0 only.
    if (m_reg_bank && reg >= 0x60 && reg <= 0xcf)
        return;

    if (reg < 0x10)
    {
        // The even register of a pair holds the top three bits of the phrase number, the odd one
        // the low eight. In bank 1, register 0x05 sets the low byte for channel 8 + 2 = 10.
        ymz_channel &channel = m_channels[8 * m_reg_bank + (reg >> 1)];
        if (reg & 1)
            channel.phrase = u16((channel.phrase & 0x700) | data);
        else
            channel.phrase = u16((channel.phrase & 0x0ff) | ((data & 7) << 8));
        return;
    }
    if (reg < 0x60)
    {
        // The low three bits choose the channel and the rest the parameter: 0x2b in bank 1 is the
        // pan of channel 11.
        ymz_channel &channel = m_channels[8 * m_reg_bank + (reg & 7)];
        switch (reg & 0xf8)
        {
        case 0x10:
            // Only the target is stored; sequencer() moves the volume towards it.
            channel.volume_target = data;
            break;
        case 0x18:
            channel.volume_delay = data;
            break;
        case 0x20:
            channel.volume2 = data;
            break;
        case 0x28:
            channel.pan = data;
            break;
        case 0x30:
            channel.pan_delay = data;
            if (data)
                logerror("unimplemented write %02X %02X\n", reg, data);
            break;
        case 0x38:
            channel.pan1 = data;
            break;
        case 0x40:
            channel.pan1_delay = data;
            if (data)
                logerror("unimplemented write %02X %02X\n", reg, data);
            break;
        case 0x48:
            channel.loop = data;
            break;
        case 0x50:
            // Any nonzero value calls start_phrase, even on a channel already playing, and lifts a
            // pause.
            if (data)
            {
                start_phrase(channel);
                channel.is_paused = false;
            }
            else
                channel.is_playing = false;
            break;
        case 0x58:
            channel.is_paused = data != 0;
            if (data)
                logerror("CHECKME: CHAN pause/resume %02X %02X\n", reg, data);
            break;
        }
        return;
    }
    if (reg < 0x70)
    {
        ymz_sequence &sequence = m_sequences[(reg >> 1) & 7];
        if (reg & 1)
            sequence.sequence = u16((sequence.sequence & 0x700) | data);
        else
            sequence.sequence = u16((sequence.sequence & 0x0ff) | ((data & 7) << 8));
    }
    else if (reg < 0x78)
    {
        if (data)
            start_sequence(reg & 7);
        else
            stop_sequence(reg & 7);
    }
    else if (reg < 0x80)
    {
        m_sequences[reg & 7].is_paused = data != 0;
        if (data)
            logerror("CHECKME: SEQ pause/resume %02X %02X\n", reg, data);
    }
    else if (reg < 0x88)
        m_sequences[reg & 7].loop = data;
    else if (reg < 0x98)
    {
        // The subtraction is needed because this range starts in the middle of a row of 16: (0x88
        // >> 1) & 7 would give slot 4 instead of 0.
        ymz_sequence &sequence = m_sequences[(reg - 0x88) >> 1];
        if (reg & 1)
            sequence.timer = u16((sequence.timer & 0xff00) | data);
        else
            sequence.timer = u16((sequence.timer & 0x00ff) | (data << 8));
    }
    else if (reg < 0xa0)
    {
        if (data)
            logerror("SEQ Off trigger unimplemented %02X %02X\n", reg, data);
    }
    else if (reg < 0xb0)
    {
        ymz_sequence &sequence = m_sequences[(reg >> 1) & 7];
        if (reg & 1)
            sequence.stopchan = u16((sequence.stopchan & 0xff00) | data);
        else
            sequence.stopchan = u16((sequence.stopchan & 0x00ff) | (data << 8));
    }
    else if (reg < 0xb8)
        m_sqcs[reg & 7].sqc = data;
    else if (reg < 0xc0)
    {
        ymz_sqc &sqc = m_sqcs[reg & 7];
        if (data)
        {
            // Starting a list only arms it; its first entry is read at the next sequencer() call.
            // A table entry outside the ROM leaves the list's state as it was.
            u64 const offset = word_entry(LIST_TABLE + 4 * u32(sqc.sqc));
            if (offset != NO_OFFSET)
            {
                sqc.offset = u32(offset);
                sqc.is_playing = true;
                sqc.is_waiting = false;
            }
        }
        else
        {
            sqc.is_playing = false;
            // A list plays through the sequence slot of the same number, so that sequence is
            // stopped with it.
            stop_sequence(reg & 7);
        }
    }
    else if (reg < 0xc8)
        m_sqcs[reg & 7].loop = data;
    else if (reg == 0xd0)
        m_vlma = data;
    else if (reg == 0xd1)
        m_vlma1 = data;
    else if (reg == 0xd2)
        m_cpl = data;
    else if (reg == 0xf0)
    {
        // Keeping bit 0 alone holds the channel index, 8 * bank + 0 to 7, within the 16 channels.
        m_reg_bank = data & 1;
        if (data > 1)
            logerror("Set bank %02X!\n", data);
    }
    else
        logerror("unimplemented write %02X %02X\n", reg, data);
}

void ymz774_device::sequencer()
{
    for (ymz_channel &channel : m_channels)
    {
        // The volume carries 17 fraction bits and only its whole part is compared. The largest
        // step, 4032, is far below one unit of 131072, so a ramp cannot jump past its target. With
        // volume_delay 32 the step is 32, and rising from 0 to 1 takes 4096 calls.
        if (!channel.is_playing || channel.is_paused || (channel.volume >> 17) == channel.volume_target)
            continue;
        if (!channel.volume_delay)
            channel.volume = channel.volume_target << 17;
        else if ((channel.volume >> 17) > channel.volume_target)
            channel.volume -= m_volume_steps[channel.volume_delay];
        else
            channel.volume += m_volume_steps[channel.volume_delay];
    }

    u32 const length = m_sound_rom.length();
    for (int i = 0; i < 8; i++)
    {
        ymz_sqc &sqc = m_sqcs[i];
        ymz_sequence &sequence = m_sequences[i];
        // The list goes before the sequence of its slot, so a sequence started here runs its first
        // command in this same call.
        if (sqc.is_playing && !sqc.is_waiting)
        {
            if (!length)
                sqc.is_playing = false;
            else
            {
                // An entry is a big-endian 11-bit sequence number, a loop count and an end marker.
                // The entry marked 0xff is still played; the marker only decides what follows it.
                u8 entry[4];
                for (int b = 0; b < 4; b++)
                    entry[b] = rom_byte(u64(sqc.offset) + b);
                sqc.offset += 4;
                sequence.sequence = u16(((entry[0] << 8) | entry[1]) & 0x7ff);
                sequence.loop = entry[2];
                start_sequence(i);
                // Holds the list until the sequence reaches its 0xff command with no repeats left.
                sqc.is_waiting = true;
                if (entry[3] == 0xff)
                {
                    u64 const start = sqc.loop ? word_entry(LIST_TABLE + 4 * u32(sqc.sqc)) : NO_OFFSET;
                    if (start == NO_OFFSET)
                        sqc.is_playing = false;
                    else
                    {
                        // The count is of repeats and is used up in place: 1 plays the list twice,
                        // 255 repeats it without end.
                        if (sqc.loop != 255)
                            sqc.loop--;
                        sqc.offset = u32(start);
                    }
                }
            }
        }

        if (!sequence.is_playing || sequence.is_paused)
            continue;
        if (sequence.delay)
        {
            sequence.delay--;
            continue;
        }
        if (!length)
        {
            sequence.is_playing = false;
            continue;
        }
        u8 reg = rom_byte(sequence.offset);
        u8 const data = rom_byte(u64(sequence.offset) + 1);
        // Advanced before the command runs, because the command may restart this very slot; adding
        // 2 afterwards would skip the first command of the new program.
        sequence.offset += 2;
        switch (reg)
        {
        case 0xfe:
            // Timer 0 sets a delay of 31, so the next command runs 32 calls after this one; in
            // general it is 32 * (timer + 1) calls.
            sequence.delay = u32(sequence.timer) * 32 + 31;
            break;
        case 0xff:
        {
            // The channels are keyed off at the end of every pass through the program, also when
            // it loops.
            key_off(sequence.stopchan, 16);
            u64 const start = sequence.loop ? get_seq_offs(sequence.sequence) : NO_OFFSET;
            if (start == NO_OFFSET)
            {
                sequence.is_playing = false;
                sqc.is_waiting = false;
            }
            else
            {
                if (sequence.loop != 255)
                    sequence.loop--;
                sequence.offset = u32(start);
            }
            break;
        }
        case 0xf0:
            // Sets the bank for this sequence's own later writes and does not reach the register
            // of the same number, so the host's selection stays put.
            sequence.bank = data & 1;
            break;
        default:
        {
            // A program written for sequence 0 acts on whatever slot runs it.
            if (!(sequence.bank & 1))
            {
                // Paired registers move by two per slot, single ones by one: in slot 3, 0x61
                // becomes 0x67 and 0x70 becomes 0x73.
                if ((reg >= 0x60 && reg <= 0x6f) || (reg >= 0x88 && reg <= 0x97) || (reg >= 0xa0 && reg <= 0xaf))
                    reg = u8(reg + 2 * i);
                else if ((reg >= 0x70 && reg <= 0x87) || (reg >= 0x98 && reg <= 0x9f))
                    reg = u8(reg + i);
            }
            u32 const bank = m_reg_bank;
            m_reg_bank = sequence.bank & 1;
            internal_reg_write(reg, data);
            m_reg_bank = bank;
            break;
        }
        }
    }
}
