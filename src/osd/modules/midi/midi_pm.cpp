// The MIDI provider over PortMidi. Devices open a host port by name and pass the emulated
// machine's byte stream through it: outgoing bytes are assembled into PortMidi's one-word events
// (exclusive data in packets of four), incoming events are unpacked back into bytes.
#include "osd/modules/midi_module.h"
#include "osd/modules/moduledefs.h"
#include "pmcalls.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace
{

constexpr std::int32_t INPUT_BUFFER_EVENTS = 512;
constexpr std::int32_t OUTPUT_BUFFER_EVENTS = 100;

constexpr std::uint8_t SYSEX_START = 0xF0;
constexpr std::uint8_t SYSEX_END = 0xF7;
constexpr std::uint8_t FIRST_REALTIME = 0xF8;

// Bytes in a message by its first byte, MIDI 1.0's table. Exclusive messages are open-ended
// and handled apart; a data byte counts as a status byte would not.
constexpr int message_length(std::uint8_t first)
{
    if (first < 0xC0)
        return 3;
    if (first < 0xE0)
        return 2;
    if (first < 0xF0)
        return 3;
    switch (first)
    {
    case 0xF1:
    case 0xF3:
        return 2;
    case 0xF2:
        return 3;
    default:
        return 1;
    }
}

constexpr std::uint8_t message_byte(PmMessage message, int index)
{
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(message) >> (8 * index));
}

class osd_midi_device_pm : public osd_midi_device
{
public:
    explicit osd_midi_device_pm(pm_calls const &pm) : m_pm(pm), m_write_short(pm.write_short) {}
    osd_midi_device_pm(osd_midi_device_pm const &) = delete;
    osd_midi_device_pm &operator=(osd_midi_device_pm const &) = delete;
    // An open port stays held by PortMidi until its stream is closed.
    ~osd_midi_device_pm() override { close(); }

    bool open_input(char const *devname) override { return open(devname, true); }
    bool open_output(char const *devname) override { return open(devname, false); }

    // A message half sent to one stream never continues on the next.
    void close() override
    {
        if (m_stream)
            m_pm.close(m_stream);
        m_stream = nullptr;
        m_xmit_in = 0;
        m_xmit_cnt = 0;
        m_phase = OTHER;
        m_rx_sysex = false;
    }

    bool poll() override { return m_stream && m_pm.poll(m_stream) == pmGotData; }

    int read(std::uint8_t *out) override;
    void write(std::uint8_t data) override { put(data); }
    void write_bytes(std::span<std::uint8_t const> data) override;

private:
    // The device of that direction named exactly so, or the default one for "default"; -1 when
    // there is none.
    PmDeviceID find_device(char const *devname, bool input) const
    {
        if (!devname)
            return -1;
        if (std::strcmp(devname, "default") == 0)
        {
            PmDeviceID const id = input ? m_pm.default_input() : m_pm.default_output();
            return id < 0 ? -1 : id;
        }
        int const count = m_pm.count_devices();
        for (PmDeviceID id = 0; id < count; ++id)
        {
            PmDeviceInfo const *const info = m_pm.get_device_info(id);
            if (info && info->name && (input ? info->input : info->output) && std::strcmp(info->name, devname) == 0)
                return id;
        }
        return -1;
    }

    // A port that is missing fails quietly, one that refuses says so.
    bool open(char const *devname, bool input)
    {
        PmDeviceID const id = find_device(devname, input);
        if (id < 0)
            return false;
        close();
        PortMidiStream *stream = nullptr;
        PmError const result = input
                                   ? m_pm.open_input(&stream, id, nullptr, INPUT_BUFFER_EVENTS, nullptr, nullptr)
                                   : m_pm.open_output(&stream, id, nullptr, OUTPUT_BUFFER_EVENTS, nullptr, nullptr, 0);
        if (result != pmNoError)
        {
            std::fputs("Couldn't open PM device\n", stdout);
            return false;
        }
        m_stream = stream;
        return true;
    }

    void send(std::uint32_t message) { m_write_short(m_stream, 0, static_cast<PmMessage>(message)); }

    void append(std::uint8_t data) { m_xmit_in |= std::uint32_t(data) << (8 * m_xmit_cnt++); }

    [[gnu::always_inline]] inline void put(std::uint8_t data);
    [[gnu::noinline]] void write_other(std::uint8_t data);
    void write_common_data(std::uint8_t data);
    void write_exclusive(std::uint8_t data);
    [[gnu::cold]] static void overflow();

    // What the next data byte does, in bits apart from a byte's own. Data bytes of channel
    // messages, running status included, go the short way; a phase with bit 7 set sends all bytes
    // the long way.
    enum : std::uint16_t
    {
        FIRST_OF_THREE = 0x000,  // first data byte of a three-byte channel message
        SECOND_OF_THREE = 0x100, // its second, which completes it
        FIRST_OF_TWO = 0x200,    // the one data byte of a two-byte channel message
        OTHER = 0x080,           // a system common message, or no status to run on
        EXCLUSIVE = 0x180        // inside an exclusive message
    };

    pm_calls const &m_pm;
    // Of m_pm, read once: writes call it for every message.
    decltype(pm_calls::write_short) const m_write_short;
    PortMidiStream *m_stream = nullptr;
    // The assembly: up to four bytes, first byte lowest, as PortMidi takes them. In the channel
    // phases the lowest byte is the status the next data byte runs on.
    std::uint32_t m_xmit_in = 0;
    std::uint16_t m_phase = OTHER;
    // Bytes assembled of a system common message or of an exclusive packet.
    int m_xmit_cnt = 0;
    bool m_rx_sysex = false;
    std::array<PmEvent, INPUT_BUFFER_EVENTS> m_evbuf{};
};

int osd_midi_device_pm::read(std::uint8_t *out)
{
    if (!m_stream)
        return 0;
    int count = m_pm.read(m_stream, m_evbuf.data(), INPUT_BUFFER_EVENTS);
    if (count <= 0)
        return 0;
    if (count > INPUT_BUFFER_EVENTS)
        count = INPUT_BUFFER_EVENTS;

    int stored = 0;
    auto const store = [&](PmMessage message, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out[stored++] = message_byte(message, i);
    };
    // Exclusive data up to and including the first end byte, which ends the message.
    auto const store_exclusive = [&](PmMessage message, int from)
    {
        store(message, from);
        for (int i = from; i < 4; ++i)
        {
            std::uint8_t const byte = message_byte(message, i);
            out[stored++] = byte;
            if (byte == SYSEX_END)
            {
                m_rx_sysex = false;
                return;
            }
        }
    };

    for (int i = 0; i < count; ++i)
    {
        PmMessage const message = m_evbuf[i].message;
        std::uint8_t const first = message_byte(message, 0);
        if (m_rx_sysex)
        {
            if (first & 0x80)
            {
                // A message inside the exclusive one: real-time bytes and system common ones.
                store(message, (first == 0xF1 || first == 0xF2 || first == 0xF3) ? message_length(first) : 1);
                if (first == SYSEX_END)
                    m_rx_sysex = false;
            }
            else
            {
                store_exclusive(message, 0);
            }
        }
        else if (first == SYSEX_START)
        {
            m_rx_sysex = true;
            store_exclusive(message, 1);
        }
        else if (first == SYSEX_END)
        {
            store(message, 1);
        }
        else
        {
            store(message, (first & 0x80) ? message_length(first) : 3);
        }
    }
    return stored;
}

// Data bytes of channel messages take the short way: one test of the byte and the phase
// together, and every path ends in a return or in the one call that sends. Without a stream the
// phase is OTHER (close sets it), so the short way never meets a closed device.
inline void osd_midi_device_pm::put(std::uint8_t data)
{
    // The byte and the phase apart in one word: below 0x80 only for a data byte in the first
    // phase, the most common case.
    unsigned const key = data | m_phase;
    std::uint32_t const byte = data;
    if (key < 0x80)
    {
        m_xmit_in = (m_xmit_in & 0xFF) | byte << 8;
        m_phase = SECOND_OF_THREE;
        return;
    }
    if (key & 0x80)
    {
        write_other(data);
        return;
    }
    if (key & SECOND_OF_THREE)
    {
        // The status stays for the next message to run on.
        m_phase = FIRST_OF_THREE;
        send(m_xmit_in | byte << 16);
        return;
    }
    send((m_xmit_in & 0xFF) | byte << 8);
}

// Running status on a three-byte message goes a pair of data bytes at a time, its status and the
// call in locals; everything else byte by byte.
void osd_midi_device_pm::write_bytes(std::span<std::uint8_t const> data)
{
    std::uint8_t const *at = data.data();
    std::uint8_t const *const end = at + data.size();
    while (at != end)
    {
        if (m_phase == FIRST_OF_THREE && end - at >= 2 && ((at[0] | at[1]) & 0x80) == 0)
        {
            std::uint32_t const status = m_xmit_in & 0xFF;
            PortMidiStream *const stream = m_stream;
            auto const write_short = m_write_short;
            do
            {
                write_short(stream, 0,
                            static_cast<PmMessage>(status | std::uint32_t(at[0]) << 8 | std::uint32_t(at[1]) << 16));
                at += 2;
            } while (end - at >= 2 && ((at[0] | at[1]) & 0x80) == 0);
            // As the bytes one by one leave it: the last message's first data byte on the status.
            m_xmit_in = status | std::uint32_t(at[-2]) << 8;
            continue;
        }
        put(*at++);
    }
}

void osd_midi_device_pm::overflow()
{
    std::fputs("MIDI out: packet assembly overflow, contact VOVAvoz!\n", stdout);
}

void osd_midi_device_pm::write_other(std::uint8_t data)
{
    if (!m_stream)
        return;
    if (m_xmit_cnt > 3)
    {
        overflow();
        return;
    }
    if (m_phase == EXCLUSIVE)
    {
        write_exclusive(data);
        return;
    }
    if (data < 0x80)
    {
        write_common_data(data);
        return;
    }
    if (data >= FIRST_REALTIME)
    {
        // Real-time bytes may fall anywhere, even inside a message; they interrupt nothing.
        send(data);
        return;
    }

    // A status byte abandons a message left incomplete. Only channel messages leave a status
    // to run on; the exclusive start opens the first exclusive packet.
    m_xmit_in = data;
    m_xmit_cnt = 0;
    if (data < 0xF0)
    {
        m_phase = message_length(data) == 3 ? FIRST_OF_THREE : FIRST_OF_TWO;
        return;
    }
    m_phase = data == SYSEX_START ? EXCLUSIVE : OTHER;
    m_xmit_cnt = 1;
    if (message_length(data) == 1 && data != SYSEX_START)
    {
        m_xmit_cnt = 0;
        send(data);
    }
}

// A system common message's data; with none in progress there is no status to run on, and the
// byte is dropped.
void osd_midi_device_pm::write_common_data(std::uint8_t data)
{
    if (m_xmit_cnt == 0)
        return;
    append(data);
    if (m_xmit_cnt == message_length(std::uint8_t(m_xmit_in)))
    {
        m_xmit_cnt = 0;
        send(m_xmit_in);
    }
}

void osd_midi_device_pm::write_exclusive(std::uint8_t data)
{
    if ((data & 0x80) && data != SYSEX_END)
    {
        send(data);
        return;
    }
    append(data);
    if (m_xmit_cnt == 4 || data == SYSEX_END)
    {
        send(m_xmit_in);
        m_xmit_in = 0;
        m_xmit_cnt = 0;
        if (data == SYSEX_END)
            m_phase = OTHER;
    }
}

class pm_module : public osd_module, public midi_module
{
public:
    pm_module() : osd_module("midiprovider", "pm"), m_pm(current_pm_calls()) {}

    int init(osd_options const &) override
    {
        m_pm.initialize();
        return 0;
    }

    void exit() override { m_pm.terminate(); }

    std::unique_ptr<osd_midi_device> create_midi_device() override
    {
        return std::make_unique<osd_midi_device_pm>(m_pm);
    }

    void list_midi_devices() override
    {
        std::fputs("\n", stdout);
        int const count = m_pm.count_devices();
        if (count <= 0)
        {
            std::fputs("No MIDI ports were found\n", stdout);
            return;
        }
        std::fputs("MIDI input ports:\n", stdout);
        list_ports(count, true, m_pm.default_input());
        std::fputs("\nMIDI output ports:\n", stdout);
        list_ports(count, false, m_pm.default_output());
    }

private:
    void list_ports(int count, bool input, PmDeviceID default_id) const
    {
        for (PmDeviceID id = 0; id < count; ++id)
        {
            PmDeviceInfo const *const info = m_pm.get_device_info(id);
            if (info && (input ? info->input : info->output))
                std::printf("%s %s\n", info->name ? info->name : "", id == default_id ? "(default)" : "");
        }
    }

    pm_calls const &m_pm;
};

} // namespace

module_type const MIDI_PM = &module_creator<pm_module>;
