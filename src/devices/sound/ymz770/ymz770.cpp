// YMZ770: ports, register map, sequencer, stream update, start, reset and saved state, shared
// with the YMZ774 (ymz774.cpp) but for the registers, tables and sequencer it overrides.
#include "ymz770.h"

#include "emu/emucore.h"
#include "emu/machine.h"
#include "emu/save.h"
#include "emu/sound.h"

#include "lib/util/strformat.h"

#include <climits>
#include <cstring>

// The types' source texts are fixed: the record is written out rather than taken from __FILE__.
emu::detail::device_type_impl<ymz770_device> const YMZ770_device_type_record("ymz770", "Yamaha YMZ770C AMMS-A",
                                                                             "src/devices/sound/ymz770");
emu::detail::device_type_impl_base const &YMZ770 = YMZ770_device_type_record;

// The stream runs at a fixed 16000 Hz whatever the clock; the sequencer also steps once per output
// sample, so this rate sets its tempo too.
ymz770_device::ymz770_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock)
    : ymz770_device(mconfig, YMZ770, tag, owner, clock, 16000)
{
}

ymz770_device::ymz770_device(machine_config const &mconfig, device_type type, char const *tag, device_t *owner,
                             u32 clock, u32 sclock)
    : device_t(mconfig, type, tag, owner, clock), device_sound_interface(mconfig, *this), m_output_stream(nullptr),
      m_sample_rate(sclock), m_cur_reg(0), m_mute(0), m_doen(0), m_vlma(0), m_vlma1(0), m_bsl(0), m_cpl(0),
      m_sound_rom(*this, DEVICE_SELF), m_channels(), m_sequences(), m_sqcs()
{
}

// Decoders are created here because device_reset calls clear() on each of them without a null
// check.
void ymz770_device::device_start()
{
    m_output_stream = stream_alloc(0, 2, int(m_sample_rate));
    for (ymz_channel &channel : m_channels)
    {
        channel.is_playing = false;
        channel.audio_decoder = std::make_unique<mpeg_audio>(m_sound_rom.target(), mpeg_audio::ACCEPT_AMM, false, 0);
    }
    for (ymz_sequence &sequence : m_sequences)
        sequence.is_playing = false;
    for (ymz_sqc &sqc : m_sqcs)
        sqc.is_playing = false;

    save_item(m_cur_reg, "m_cur_reg");
    save_item(m_mute, "m_mute");
    save_item(m_doen, "m_doen");
    save_item(m_vlma, "m_vlma");
    save_item(m_vlma1, "m_vlma1");
    save_item(m_bsl, "m_bsl");
    save_item(m_cpl, "m_cpl");

    save_item(m_channels, &ymz_channel::phrase, "m_channels.phrase");
    save_item(m_channels, &ymz_channel::pan, "m_channels.pan");
    save_item(m_channels, &ymz_channel::pan_delay, "m_channels.pan_delay");
    save_item(m_channels, &ymz_channel::pan1, "m_channels.pan1");
    save_item(m_channels, &ymz_channel::pan1_delay, "m_channels.pan1_delay");
    save_item(m_channels, &ymz_channel::volume, "m_channels.volume");
    save_item(m_channels, &ymz_channel::volume_target, "m_channels.volume_target");
    save_item(m_channels, &ymz_channel::volume_delay, "m_channels.volume_delay");
    save_item(m_channels, &ymz_channel::volume2, "m_channels.volume2");
    save_item(m_channels, &ymz_channel::loop, "m_channels.loop");
    save_item(m_channels, &ymz_channel::is_playing, "m_channels.is_playing");
    save_item(m_channels, &ymz_channel::last_block, "m_channels.last_block");
    save_item(m_channels, &ymz_channel::is_paused, "m_channels.is_paused");
    save_item(m_channels, &ymz_channel::output_remaining, "m_channels.output_remaining");
    save_item(m_channels, &ymz_channel::output_ptr, "m_channels.output_ptr");
    save_item(m_channels, &ymz_channel::atbl, "m_channels.atbl");
    save_item(m_channels, &ymz_channel::pptr, "m_channels.pptr");
    save_item(m_channels, &ymz_channel::output_data, "m_channels.output_data");

    save_item(m_sequences, &ymz_sequence::delay, "m_sequences.delay");
    save_item(m_sequences, &ymz_sequence::sequence, "m_sequences.sequence");
    save_item(m_sequences, &ymz_sequence::timer, "m_sequences.timer");
    save_item(m_sequences, &ymz_sequence::stopchan, "m_sequences.stopchan");
    save_item(m_sequences, &ymz_sequence::loop, "m_sequences.loop");
    save_item(m_sequences, &ymz_sequence::bank, "m_sequences.bank");
    save_item(m_sequences, &ymz_sequence::is_playing, "m_sequences.is_playing");
    save_item(m_sequences, &ymz_sequence::is_paused, "m_sequences.is_paused");
    save_item(m_sequences, &ymz_sequence::offset, "m_sequences.offset");

    save_item(m_sqcs, &ymz_sqc::sqc, "m_sqcs.sqc");
    save_item(m_sqcs, &ymz_sqc::loop, "m_sqcs.loop");
    save_item(m_sqcs, &ymz_sqc::is_playing, "m_sqcs.is_playing");
    save_item(m_sqcs, &ymz_sqc::is_waiting, "m_sqcs.is_waiting");
    save_item(m_sqcs, &ymz_sqc::offset, "m_sqcs.offset");

    // check_load receives the state as a void pointer and casts it back to incoming_state, so the
    // type passed here and the cast there must change together.
    save_manager &save = machine().save();
    if (save.registration_allowed())
        save.register_load_check(save_manager::load_check_delegate([this](save_manager::incoming_state const &state)
                                                                   { return check_load(&state); },
                                                                   "ymz770_device::check_load"));
}

// A channel plays output_data from output_ptr for output_remaining samples: a state whose pair
// leaves the buffer is refused. Every other value is bounded where it is used.
std::string ymz770_device::check_load(void const *incoming_state) const
{
    auto const &state = *static_cast<save_manager::incoming_state const *>(incoming_state);
    void const *remaining = state.incoming(&m_channels[0].output_remaining);
    void const *ptr = state.incoming(&m_channels[0].output_ptr);
    // A state that lacks either item gives nothing to compare and is accepted.
    if (!remaining || !ptr)
        return std::string();
    for (int i = 0; i < 16; i++)
    {
        s32 r, p;
        // The incoming values are read as packed 32-bit integers, one per channel, and memcpy
        // avoids relying on their alignment.
        std::memcpy(&r, static_cast<u8 const *>(remaining) + 4 * i, 4);
        std::memcpy(&p, static_cast<u8 const *>(ptr) + 4 * i, 4);
        // The sum is taken in 64 bits so that two large values cannot wrap past the test. With
        // 4096 entries, 1151 samples from 1 pass, while 4096 from 1 would end at 4097 and are
        // refused.
        if (r < 0 || p < 0 || s64(r) + p > s64(std::size(m_channels[i].output_data)))
            return util::string_format("YMZ770 '%s': channel %d plays %d samples from %d of its 4096", tag(), i, r, p);
    }
    return std::string();
}

// Fields left out here are set before they are read: restart_phrase fills atbl and pptr,
// start_phrase clears last_block, and play_channel sets output_ptr with each new block.
void ymz770_device::device_reset()
{
    for (ymz_channel &channel : m_channels)
    {
        channel.phrase = 0;
        // 64 is the centre: mix_channel weights the outputs by pan and 128 - pan, here 64 each.
        channel.pan = 64;
        channel.pan_delay = 0;
        channel.pan1 = 64;
        channel.pan1_delay = 0;
        channel.volume = 0;
        channel.volume_target = 0;
        channel.volume_delay = 0;
        channel.volume2 = 0;
        channel.loop = 0;
        channel.is_playing = false;
        channel.is_paused = false;
        channel.output_remaining = 0;
        channel.audio_decoder->clear();
    }
    for (ymz_sequence &sequence : m_sequences)
    {
        sequence.delay = 0;
        sequence.sequence = 0;
        sequence.timer = 0;
        sequence.stopchan = 0;
        sequence.loop = 0;
        sequence.bank = 0;
        sequence.is_playing = false;
        sequence.is_paused = false;
    }
    for (ymz_sqc &sqc : m_sqcs)
    {
        sqc.loop = 0;
        sqc.is_playing = false;
    }
}

// Even offsets latch a register number and odd ones write data to it. Writing 0x01 at offset 0,
// then 0x80 at offset 1, sets m_vlma to 0x80.
void ymz770_device::write(offs_t offset, u8 data)
{
    if (!(offset & 1))
    {
        m_cur_reg = data;
        return;
    }
    // Brings the stream up to date first, so samples before this write still use the old register
    // values. The sequencer calls internal_reg_write directly instead, as it already runs inside
    // an update.
    if (m_output_stream)
        m_output_stream->update();
    internal_reg_write(m_cur_reg, data);
}

// Offsets past the end wrap round: in a 0x100000-byte ROM, 0x100002 reads byte 2. An empty ROM
// reads as 0, which also avoids a division by zero.
u8 ymz770_device::rom_byte(u64 offset) const noexcept
{
    u32 const length = m_sound_rom.length();
    return length ? m_sound_rom[int(offset % length)] : 0;
}

// Reads a big-endian 32-bit value: bytes 12 00 34 56 give 0x12003456. On failure entry is left
// unset, so callers must test the result before using it. Once m_table_warning is set, further
// failures are not logged.
bool ymz770_device::table_entry(u32 offset, u32 &entry)
{
    // Widened to 64 bits so that an offset near the top of the u32 range cannot wrap and pass.
    if (u64(offset) + 4 > m_sound_rom.length())
    {
        if (!m_table_warning)
            logerror("table entry at %06X lies outside the sound ROM (%X bytes)\n", offset, m_sound_rom.length());
        m_table_warning = true;
        return false;
    }
    entry = u32(m_sound_rom[int(offset)]) << 24 | u32(m_sound_rom[int(offset + 1)]) << 16 |
            u32(m_sound_rom[int(offset + 2)]) << 8 | m_sound_rom[int(offset + 3)];
    return true;
}

// Decoder positions count bits in an int, so a ROM of 256 MiB or more, whose bit count would
// exceed INT_MAX, is capped there.
int ymz770_device::bit_limit() const noexcept
{
    u64 const bits = u64(m_sound_rom.length()) * 8;
    return bits > u64(INT_MAX) ? INT_MAX : int(bits);
}

// The phrase table starts at ROM byte 0 with four bytes per phrase, so phrase 5 is read from byte
// 20. The low 24 bits are the byte offset; restart_phrase takes atbl from the top byte.
u64 ymz770_device::get_phrase_offs(int phrase)
{
    u32 entry;
    return table_entry(u32(4 * phrase), entry) ? entry & 0xffffff : NO_OFFSET;
}

// The sequence table follows 256 phrase entries of four bytes, hence 0x400; sequence 3 is read
// from 0x40C.
u64 ymz770_device::get_seq_offs(int sequence)
{
    u32 entry;
    return table_entry(u32(0x400 + 4 * sequence), entry) ? entry & 0xffffff : NO_OFFSET;
}

// Rewinds to the phrase now in the register, leaving is_playing and last_block alone because
// play_channel's loop depends on them. An entry of 0x30001000 gives atbl 3 and a bit position of
// 0x8000.
void ymz770_device::restart_phrase(ymz_channel &channel)
{
    u64 const offset = get_phrase_offs(channel.phrase);
    if (offset == NO_OFFSET)
    {
        channel.atbl = 0;
        // With the position already at the limit, the decoder has no data left to read.
        channel.pptr = bit_limit();
        return;
    }
    // The entry is inside the ROM: get_phrase_offs just read it.
    channel.atbl = (m_sound_rom[4 * channel.phrase] >> 4) & 7;
    u64 const bits = offset * 8;
    channel.pptr = bits >= u64(bit_limit()) ? bit_limit() : s32(bits);
}

// last_block must be cleared, or play_channel would take the phrase as finished before decoding
// any of it. Samples still buffered from an earlier block play out first.
void ymz770_device::start_phrase(ymz_channel &channel)
{
    restart_phrase(channel);
    channel.is_playing = true;
    channel.last_block = false;
}

// Bit n stops channel n, so 0x05 stops channels 0 and 2. Only is_playing changes: samples already
// decoded are still heard.
void ymz770_device::key_off(u16 stopchan, int channels)
{
    for (int ch = 0; ch < channels; ch++)
        if (stopchan & (1 << ch))
            m_channels[ch].is_playing = false;
}

// Serves both the write port and the sequencer, so ROM sequences can start phrases and other
// sequences. Channels occupy 0x40-0x5F, four registers each; sequences occupy 0x80-0xFF, sixteen
// each.
void ymz770_device::internal_reg_write(u8 reg, u8 data)
{
    if (reg < 0x40)
    {
        switch (reg)
        {
        case 0x00:
            m_mute = data & 1;
            m_doen = (data >> 1) & 1;
            break;
        case 0x01:
            m_vlma = data;
            break;
        case 0x02:
            // 0x25 gives m_bsl 5 and m_cpl 2, which sound_stream_update turns into a right shift
            // of 2 and a clip at 28672.
            m_bsl = data & 7;
            m_cpl = (data >> 4) & 7;
            break;
        default:
            logerror("unimplemented write %02X %02X\n", reg, data);
            break;
        }
    }
    else if (reg < 0x60)
    {
        // Register 0x4D selects channel 3 and its field 1.
        ymz_channel &channel = m_channels[(reg >> 2) & 7];
        switch (reg & 3)
        {
        case 0:
            // Takes effect at the next start or loop, when restart_phrase reads it; the phrase
            // being decoded carries on.
            channel.phrase = data;
            break;
        case 1:
            channel.volume2 = data;
            // 128 << 17 is unity for the first gain stage in mix_channel, leaving volume2 as the
            // level. Reset leaves volume at 0, so a channel is silent until this register is
            // written.
            channel.volume = 128 << 17;
            break;
        case 2:
            // 8 gives 64, the centre, and 16 gives 128, which sends the whole channel to the
            // second output.
            channel.pan = u8(data * 8);
            break;
        case 3:
            // 255 means endless, as play_channel does not count it down.
            channel.loop = (data & 1) ? 255 : 0;
            // 2 starts the phrase even over one that is playing, 6 starts it only on an idle
            // channel, 0 stops it, and 4 changes nothing.
            switch (data & 6)
            {
            case 2:
                start_phrase(channel);
                break;
            case 6:
                if (!channel.is_playing)
                    start_phrase(channel);
                break;
            case 0:
                channel.is_playing = false;
                break;
            }
            break;
        }
    }
    else if (reg < 0x80)
        logerror("unimplemented write %02X %02X\n", reg, data);
    else
    {
        ymz_sequence &sequence = m_sequences[(reg >> 4) & 7];
        switch (reg & 0x0f)
        {
        case 0:
            sequence.sequence = data;
            break;
        case 1:
        {
            sequence.loop = data & 1;
            bool start = false;
            switch (data & 6)
            {
            case 2:
                start = true;
                break;
            case 6:
                start = !sequence.is_playing;
                break;
            case 0:
                if (sequence.is_playing)
                {
                    sequence.is_playing = false;
                    key_off(sequence.stopchan, 8);
                }
                break;
            }
            if (start)
            {
                // Without a readable table entry nothing changes, so a sequence already running
                // keeps its place.
                u64 const offset = get_seq_offs(sequence.sequence);
                if (offset != NO_OFFSET)
                {
                    sequence.offset = u32(offset);
                    sequence.is_playing = true;
                    sequence.delay = 0;
                }
            }
            break;
        }
        case 2:
            sequence.timer = u16((sequence.timer & 0x00ff) | (data << 8));
            break;
        case 3:
            sequence.timer = u16((sequence.timer & 0xff00) | data);
            break;
        case 6:
            sequence.stopchan = data;
            break;
        default:
            if (data)
                logerror("unimplemented write %02X %02X\n", reg, data);
            break;
        }
    }
}

// Called once per output sample; each playing sequence either counts down one step of delay or
// executes one register and data pair.
void ymz770_device::sequencer()
{
    for (ymz_sequence &sequence : m_sequences)
    {
        if (!sequence.is_playing)
            continue;
        if (sequence.delay)
        {
            sequence.delay--;
            continue;
        }
        // rom_byte would return zeros for ever here, and the sequence would keep writing 0 to
        // register 0.
        if (!m_sound_rom.length())
        {
            sequence.is_playing = false;
            continue;
        }
        u8 const reg = rom_byte(sequence.offset);
        u8 const data = rom_byte(u64(sequence.offset) + 1);
        // Advanced before the command runs, so an end marker that loops, or a write that restarts
        // this same sequence, can set the offset without it being moved afterwards.
        sequence.offset += 2;
        switch (reg)
        {
        case 0x0e:
            // With this pass counted, the wait is (timer + 1) * 32 samples: a timer of 10 sets
            // 351, and the next pair is read 352 samples later, 22 ms at 16000 Hz.
            sequence.delay = u32(sequence.timer) * 32 + 31;
            break;
        case 0x0f:
            key_off(sequence.stopchan, 8);
            if (sequence.loop)
            {
                // Looks the table up again, so a sequence number written meanwhile takes over at
                // the loop.
                u64 const offset = get_seq_offs(sequence.sequence);
                if (offset == NO_OFFSET)
                    sequence.is_playing = false;
                else
                    sequence.offset = u32(offset);
            }
            else
                sequence.is_playing = false;
            break;
        default:
            internal_reg_write(reg, data);
            break;
        }
    }
}

// Each channel's decoded block plays out whatever its state; a new block is decoded only for a
// playing, unpaused channel whose buffer is empty.
bool ymz770_device::decode_block(ymz_channel &channel)
{
    int rate, channels;
    channel.output_remaining = 0;
    if (!channel.audio_decoder->decode_buffer(channel.pptr, bit_limit(), channel.output_data, channel.output_remaining,
                                              rate, channels))
        return false;
    // The count is per channel, while two-channel output is interleaved. Packing in ascending
    // order works in place because entry 2 * i is read before any write reaches it.
    int const count = channel.output_remaining;
    if (count <= 0)
        return false;
    // A two-channel frame plays its first channel.
    if (channels == 2)
        for (int i = 1; i < count; i++)
            channel.output_data[i] = channel.output_data[2 * i];
    return true;
}

void ymz770_device::mix_channel(ymz_channel const &channel, s16 sample, s64 &sum0, s64 &sum1) const noexcept
{
    // Each factor treats 128 as unity: a sample of 1000 with volume 128 << 17 and volume2 128
    // stays 1000. Pan 96 then adds 750 to sum1 and 250 to sum0.
    s64 const v = ((((s64(channel.volume) >> 17) * sample) >> 7) * channel.volume2) >> 7;
    sum1 += (channel.pan * v) >> 7;
    sum0 += (v * (128 - channel.pan)) >> 7;
}

// Adds at most one sample per call. A phrase that ends and loops is rewound and decoded within the
// same call, so no silent sample falls between the passes.
void ymz770_device::play_channel(ymz_channel &channel, s64 &sum0, s64 &sum1)
{
    if (channel.output_remaining > 0)
    {
        mix_channel(channel, channel.output_data[channel.output_ptr++], sum0, sum1);
        // A stopped channel is not processed again once its buffer is empty, so the decoder is
        // cleared with the last sample.
        if (!--channel.output_remaining && !channel.is_playing)
            channel.audio_decoder->clear();
        return;
    }
    if (!channel.is_playing || channel.is_paused)
        return;

    // After a short final block there is nothing more to decode, so control goes straight to the
    // loop or stop handling.
    bool decode = !channel.last_block;
    for (;;)
    {
        if (decode)
        {
            if (decode_block(channel))
            {
                // A block under 1152 samples marks the end of the phrase, though it still plays in
                // full.
                channel.last_block = channel.output_remaining < 1152;
                // Sample 0 is mixed here, so a block of 1152 leaves 1151 to play from index 1.
                channel.output_ptr = 1;
                channel.output_remaining--;
                mix_channel(channel, channel.output_data[0], sum0, sum1);
                return;
            }
            // A phrase that fails right after a restart stops instead of retrying for ever.
            bool const was_last = channel.last_block;
            channel.output_remaining = 0;
            channel.last_block = true;
            channel.is_playing = !was_last;
        }
        if (channel.loop)
        {
            if (channel.loop != 255)
                channel.loop--;
            // start_phrase would clear last_block, and the failure test above needs it still set
            // to recognise a decode that fails straight after this rewind.
            restart_phrase(channel);
        }
        else
        {
            channel.is_playing = false;
            channel.output_remaining = 0;
            channel.audio_decoder->clear();
        }
        if (!channel.is_playing)
            return;
        decode = true;
    }
}

void ymz770_device::sound_stream_update(sound_stream &, std::vector<read_stream_view> const &,
                                        std::vector<write_stream_view> &outputs)
{
    write_stream_view &out0 = outputs[0];
    write_stream_view &out1 = outputs[1];
    // Each step of m_bsl doubles the gain: m_vlma 128 with m_bsl 0 is unity, and m_bsl 3 makes it
    // eight times that.
    int const shift = 7 - (m_bsl & 7);
    for (int i = 0; i < out0.samples(); i++)
    {
        // Runs before mixing so that a register written by a sequence already affects this sample.
        sequencer();
        s64 sums[2] = {0, 0};
        // A channel with nothing buffered that is not playing adds nothing: no call for it.
        for (ymz_channel &channel : m_channels)
            if (channel.output_remaining > 0 || channel.is_playing)
                play_channel(channel, sums[0], sums[1]);
        for (s64 &sum : sums)
        {
            sum = (sum * m_vlma) >> shift;
            // m_cpl 1 clips to the 16-bit range, 2 to 28672 and 3 to 24576; other values do not
            // clip, so the output may pass 1.0.
            s64 const clip = m_cpl == 1 ? 0 : m_cpl == 2 ? 28672 : m_cpl == 3 ? 24576 : -1;
            if (m_cpl == 1)
                sum = sum < -32768 ? -32768 : sum > 32767 ? 32767 : sum;
            else if (clip > 0)
                sum = sum < -clip ? -clip : sum > clip ? clip : sum;
        }
        // Muting replaces only the output: sequences and channels have already advanced, so sound
        // resumes further on when it is lifted.
        if (m_mute)
        {
            out0.put(i, 0.0f);
            out1.put(i, 0.0f);
        }
        else
        {
            out0.put(i, float(double(sums[0]) * (1.0 / 32768.0)));
            out1.put(i, float(double(sums[1]) * (1.0 / 32768.0)));
        }
    }
}
