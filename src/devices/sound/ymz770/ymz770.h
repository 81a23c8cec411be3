// Yamaha YMZ770C (AMMS-A) and YMZ774 (AMMS2C): phrase players over an MPEG-compressed sound ROM.
//
// Channels decode AMM frames of their phrase one frame at a time (each channel owns an
// mpeg_audio decoder) and are mixed per sample into two outputs; sequences are two-byte
// programs in the same ROM that write the chip's registers with timed waits. The YMZ770 runs
// 8 channels and 8 sequences at 16000 Hz; the YMZ774 16 channels, volume ramps, register banks,
// sequence lists and a status port at 44100 Hz.
//
// The sound ROM is the user's dump: every table entry is read only when its 4 bytes lie inside
// the ROM (else it reads as "end of ROM" and is logged once), phrase offsets past the ROM give a
// silent phrase, sequence and list data wrap at the ROM's end, and nothing indexes the ROM with
// a value that has not been bounded by its length.
#ifndef ZELK_DEVICES_SOUND_YMZ770_YMZ770_H
#define ZELK_DEVICES_SOUND_YMZ770_YMZ770_H

#include "emu/devfind.h"
#include "emu/device.h"
#include "emu/disound.h"

#include "devices/sound/mpeg_audio/mpeg_audio.h"

#include <memory>
#include <string>

class ymz770_device : public device_t, public device_sound_interface
{
public:
    ymz770_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    // The host ports: an even offset latches the register number, an odd one writes it.
    void write(offs_t offset, u8 data);

protected:
    friend struct ymz770_test_access;

    ymz770_device(machine_config const &mconfig, device_type type, char const *tag, device_t *owner, u32 clock,
                  u32 sclock);

    void device_start() override;
    void device_reset() override;
    void sound_stream_update(sound_stream &stream, std::vector<read_stream_view> const &inputs,
                             std::vector<write_stream_view> &outputs) override;

    // The byte offsets of a phrase's first frame and a sequence's first command, or NO_OFFSET
    // when the table entry does not lie inside the ROM.
    static constexpr u64 NO_OFFSET = ~u64(0);

    virtual void internal_reg_write(u8 reg, u8 data);
    virtual u64 get_phrase_offs(int phrase);
    virtual u64 get_seq_offs(int sequence);
    virtual void sequencer();

    struct ymz_channel
    {
        u16 phrase;
        u8 pan;
        u8 pan_delay;
        u8 pan1;
        u8 pan1_delay;
        s32 volume;
        u8 volume_target;
        u8 volume_delay;
        u8 volume2;
        u8 loop;
        bool is_playing;
        bool last_block;
        bool is_paused;
        std::unique_ptr<mpeg_audio> audio_decoder;
        s16 output_data[0x1000];
        s32 output_remaining;
        s32 output_ptr;
        s32 atbl;
        s32 pptr;
    };

    struct ymz_sequence
    {
        u32 delay;
        u16 sequence;
        u16 timer;
        u16 stopchan;
        u8 loop;
        u32 offset;
        u8 bank;
        bool is_playing;
        bool is_paused;
    };

    struct ymz_sqc
    {
        u8 sqc;
        u8 loop;
        u32 offset;
        bool is_playing;
        bool is_waiting;
    };

    // A byte of the ROM at any offset, wrapped by the length; 0 for an empty ROM.
    u8 rom_byte(u64 offset) const noexcept;
    // The 4 bytes of a table entry, big-endian, or false (logged once) when they pass the ROM.
    bool table_entry(u32 offset, u32 &entry);
    // The bit limit of the decoders: the ROM's bits, at most 2^31 - 1.
    int bit_limit() const noexcept;
    // Takes atbl and the first frame's bit position from the phrase table: an entry outside
    // the ROM, or an offset past it, gives atbl 0 and the bit limit (a silent phrase).
    void restart_phrase(ymz_channel &channel);
    void start_phrase(ymz_channel &channel);
    void key_off(u16 stopchan, int channels);

    sound_stream *m_output_stream;
    u32 m_sample_rate;

    u8 m_cur_reg;
    u8 m_mute;
    u8 m_doen;
    u8 m_vlma;
    u8 m_vlma1;
    u8 m_bsl;
    u8 m_cpl;

    required_region_ptr<u8> m_sound_rom;

    ymz_channel m_channels[16];
    ymz_sequence m_sequences[8];
    ymz_sqc m_sqcs[8];

private:
    void mix_channel(ymz_channel const &channel, s16 sample, s64 &sum0, s64 &sum1) const noexcept;
    void play_channel(ymz_channel &channel, s64 &sum0, s64 &sum1);
    bool decode_block(ymz_channel &channel);
    std::string check_load(void const *incoming_state) const;

    bool m_table_warning = false;
};

class ymz774_device : public ymz770_device
{
public:
    ymz774_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);

    // The status port: the playing flags of channels 0-7 (register 0xE4) or 8-15 (0xE3).
    u8 read(offs_t offset);

protected:
    void internal_reg_write(u8 reg, u8 data) override;
    u64 get_phrase_offs(int phrase) override;
    u64 get_seq_offs(int sequence) override;
    void sequencer() override;

private:
    friend struct ymz770_test_access;

    // The byte offset (twice the 28-bit word offset) of a table entry, or NO_OFFSET.
    u64 word_entry(u32 table_offset);
    void start_sequence(int index);
    void stop_sequence(int index);

    u32 m_reg_bank;
    s32 m_volume_steps[0x100];
};

DECLARE_DEVICE_TYPE(YMZ770, ymz770_device)
DECLARE_DEVICE_TYPE(YMZ774, ymz774_device)

#endif
