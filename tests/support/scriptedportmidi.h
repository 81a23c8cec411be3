// A scripted PortMidi for the MIDI module: the test sets its ports, defaults and open results,
// queues the events its inputs deliver, and reads back every event written. While it lives it
// is the current PortMidi table (one at a time), so the MIDI modules made meanwhile talk to it.
// It needs no test framework: the fuzz targets and benchmarks use it too.
#ifndef ZELK_TESTS_SUPPORT_SCRIPTEDPORTMIDI_H
#define ZELK_TESTS_SUPPORT_SCRIPTEDPORTMIDI_H

#include "osd/modules/midi/pmcalls.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zelk::test
{

class scripted_portmidi
{
public:
    struct open_call
    {
        PmDeviceID id;
        bool input;
        std::int32_t buffer_size;
        std::int32_t latency; // outputs only
        bool extras;          // driver information, a time procedure or time information given
    };

    scripted_portmidi();
    ~scripted_portmidi();
    scripted_portmidi(scripted_portmidi const &) = delete;
    scripted_portmidi &operator=(scripted_portmidi const &) = delete;

    // Ports get ids in the order they are added.
    PmDeviceID add_port(std::string name, bool input, bool output);
    PmDeviceID default_input = pmNoDevice;
    PmDeviceID default_output = pmNoDevice;
    // What opens answer; anything but pmNoError refuses them.
    PmError open_result = pmNoError;
    // A negative value is what reads answer instead of events.
    int read_result = 0;

    // Events the open inputs deliver, in order, with timestamp 0.
    void queue_input(PmMessage message);
    void queue_input(std::vector<PmMessage> const &messages);
    std::size_t input_waiting() const { return m_input.size() - m_input_read; }

    // False keeps only the count and a sum of the events written (no storage that grows).
    bool keep_written = true;
    std::vector<PmEvent> const &written() const { return m_written; }
    std::size_t written_count() const { return m_written_count; }
    std::uint64_t written_sum() const { return m_written_sum; }
    void clear_written();

    // The written events read as MIDI messages: each event's own bytes by its first byte,
    // exclusive packets joined up to their end byte, real-time bytes between them apart.
    std::vector<std::vector<std::uint8_t>> written_messages() const;
    // The written events' own bytes, in the order they were written.
    std::vector<std::uint8_t> written_bytes() const;

    std::vector<open_call> const &opens() const { return m_opens; }
    int open_streams() const;
    int initialised = 0;
    int terminated = 0;
    // Calls on a stream that is not open (or of the wrong direction), as PortMidi refuses them.
    int bad_stream_calls = 0;
    // The largest buffer a read asked to fill.
    std::int32_t largest_read = 0;

private:
    struct port;
    struct stream;

    static PmError initialize();
    static PmError terminate();
    static int count_devices();
    static PmDeviceInfo const *get_device_info(PmDeviceID id);
    static PmDeviceID get_default_input();
    static PmDeviceID get_default_output();
    static PmError open_input(PortMidiStream **out, PmDeviceID id, void *driver_info, std::int32_t buffer_size,
                              PmTimeProcPtr time_proc, void *time_info);
    static PmError open_output(PortMidiStream **out, PmDeviceID id, void *driver_info, std::int32_t buffer_size,
                               PmTimeProcPtr time_proc, void *time_info, std::int32_t latency);
    static PmError close(PortMidiStream *s);
    static PmError poll(PortMidiStream *s);
    static int read(PortMidiStream *s, PmEvent *buffer, std::int32_t length);
    static PmError write_short(PortMidiStream *s, PmTimestamp when, std::int32_t message);

    static pm_calls const &install(scripted_portmidi *peer);
    PmError open(PortMidiStream **out, PmDeviceID id, bool input, open_call const &call);
    stream *find_stream(PortMidiStream *s, bool input);

    static scripted_portmidi *s_active;
    static pm_calls const s_calls;

    pm_calls const &m_previous;
    std::vector<std::unique_ptr<port>> m_ports;
    std::vector<std::unique_ptr<stream>> m_streams;
    std::vector<open_call> m_opens;
    std::vector<PmEvent> m_input;
    std::size_t m_input_read = 0;
    std::vector<PmEvent> m_written;
    std::size_t m_written_count = 0;
    std::uint64_t m_written_sum = 0;
};

} // namespace zelk::test

#endif
