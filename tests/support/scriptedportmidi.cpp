/*
 * Replaces the PortMidi library with a scripted peer that tests control. Constructing the object
 * installs a table of static functions through use_pm_calls, and destroying it puts the previous
 * table back. Those functions reach the object through s_active, so one peer can exist at a time.
 * Input queued by a test is handed out by read, while write_short collects output that
 * written_messages and written_bytes decode afterwards. Opens, stream misuse and similar events
 * are recorded for tests to check.
 */
#include "scriptedportmidi.h"

#include <algorithm>
#include <stdexcept>

namespace zelk::test
{

// Kept behind a pointer in m_ports, because info.name points into name and get_device_info hands
// out the address of info; neither may move when more ports are added.
struct scripted_portmidi::port
{
    std::string name;
    PmDeviceInfo info;
};

// close clears open but keeps the record, so a closed handle's address is not reused and a second
// close is counted as a bad call.
struct scripted_portmidi::stream
{
    bool input;
    bool open;
};

// The PortMidi signatures carry no context argument, so the static functions find their object
// here. They dereference it unchecked, which holds from construction to destruction.
scripted_portmidi *scripted_portmidi::s_active = nullptr;

// Filled by position, so the order must match the fields of pm_calls. Neighbours such as
// initialize and terminate share a signature, and swapping them would still compile.
pm_calls const scripted_portmidi::s_calls = {
    &initialize,
    &terminate,
    &count_devices,
    &get_device_info,
    &get_default_input,
    &get_default_output,
    &open_input,
    &open_output,
    &close,
    &poll,
    &read,
    &write_short,
};

// Runs from the constructor's initialiser list and returns the table to restore later. A second
// peer throws before anything changes, so the first stays installed.
pm_calls const &scripted_portmidi::install(scripted_portmidi *peer)
{
    if (s_active)
        throw std::logic_error("scripted_portmidi: only one at a time");
    s_active = peer;
    return use_pm_calls(s_calls);
}

scripted_portmidi::scripted_portmidi() : m_previous(install(this)) {}

scripted_portmidi::~scripted_portmidi()
{
    // The old table goes back first, so that no call can arrive through this one after s_active is
    // null.
    use_pm_calls(m_previous);
    s_active = nullptr;
}

PmDeviceID scripted_portmidi::add_port(std::string name, bool input, bool output)
{
    auto p = std::make_unique<port>();
    p->name = std::move(name);
    // The name pointer is taken after the string has moved into the port, so it refers to the copy
    // the port owns. The returned id is the port's index: the first port is 0.
    p->info = PmDeviceInfo{1, "scripted", p->name.c_str(), input, output, 0};
    m_ports.push_back(std::move(p));
    return PmDeviceID(m_ports.size() - 1);
}

void scripted_portmidi::queue_input(PmMessage message)
{
    m_input.push_back(PmEvent{message, 0});
}

void scripted_portmidi::queue_input(std::vector<PmMessage> const &messages)
{
    for (PmMessage const message : messages)
        queue_input(message);
}

void scripted_portmidi::clear_written()
{
    m_written.clear();
    m_written_count = 0;
    m_written_sum = 0;
}

int scripted_portmidi::open_streams() const
{
    return int(std::count_if(m_streams.begin(), m_streams.end(), [](auto const &s) { return s->open; }));
}

namespace
{

// MIDI 1.0's message lengths by status byte, exclusive messages aside.
int status_length(std::uint8_t status)
{
    if (status >= 0xF8 || status == 0xF6 || status == 0xF7 || status == 0xF4 || status == 0xF5)
        return 1;
    // The mask catches 0xC0 to 0xDF, program change and channel pressure: 0xC5 & 0xE0 is 0xC0,
    // while pitch bend 0xE5 gives 0xE0 and falls through to three bytes.
    if (status == 0xF1 || status == 0xF3 || (status & 0xE0) == 0xC0)
        return 2;
    // Also the answer for a stray data byte outside an exclusive message. 0xF0 does not get here,
    // as for_each_written handles it first.
    return 3;
}

} // namespace

// Each written event's own bytes, and whether they belong to an exclusive message (its start,
// data or end), which runs over several events.
template <class Visit> void for_each_written(std::vector<PmEvent> const &written, Visit &&visit)
{
    bool in_exclusive = false;
    for (PmEvent const &event : written)
    {
        auto const word = static_cast<std::uint32_t>(event.message);
        std::vector<std::uint8_t> bytes;
        std::uint8_t const first = std::uint8_t(word);
        // Inside an exclusive message, an event that starts with a data byte or 0xF7 continues it.
        // Another status, such as a 0xF8 clock between two parts, is visited as its own message
        // and leaves in_exclusive set, so the next part still joins up.
        if (first == 0xF0 || (in_exclusive && (first < 0x80 || first == 0xF7)))
        {
            in_exclusive = true;
            // Bytes are packed lowest first, and the end byte stops the loop so that padding is
            // dropped: 0x00F70102 gives 02 01 F7.
            for (int i = 0; i < 4 && in_exclusive; ++i)
            {
                bytes.push_back(std::uint8_t(word >> (8 * i)));
                in_exclusive = bytes.back() != 0xF7;
            }
            visit(bytes, true);
            continue;
        }
        for (int i = 0; i < status_length(first); ++i)
            bytes.push_back(std::uint8_t(word >> (8 * i)));
        visit(bytes, false);
    }
}

// An exclusive message is added when its end byte arrives, so a clock byte sent in the middle of
// one comes before it in the result. Just the events stored while keep_written was set are seen.
std::vector<std::vector<std::uint8_t>> scripted_portmidi::written_messages() const
{
    std::vector<std::vector<std::uint8_t>> messages;
    std::vector<std::uint8_t> exclusive;
    for_each_written(m_written,
                     [&](std::vector<std::uint8_t> const &bytes, bool part_of_exclusive)
                     {
                         if (!part_of_exclusive)
                         {
                             messages.push_back(bytes);
                             return;
                         }
                         // one left without its end byte stays a message of its own
                         if (bytes[0] == 0xF0 && !exclusive.empty())
                             messages.push_back(std::move(exclusive));
                         // Gives a known empty start, including after the move above.
                         if (bytes[0] == 0xF0)
                             exclusive.clear();
                         exclusive.insert(exclusive.end(), bytes.begin(), bytes.end());
                         if (exclusive.back() == 0xF7)
                         {
                             messages.push_back(std::move(exclusive));
                             exclusive.clear();
                         }
                     });
    // An exclusive message still unfinished at the end of the output is returned too, without its
    // end byte.
    if (!exclusive.empty())
        messages.push_back(std::move(exclusive));
    return messages;
}

// Keeps the order of writing, so a clock byte stays in its place inside an exclusive message,
// unlike in written_messages.
std::vector<std::uint8_t> scripted_portmidi::written_bytes() const
{
    std::vector<std::uint8_t> stream;
    for_each_written(m_written, [&](std::vector<std::uint8_t> const &bytes, bool)
                     { stream.insert(stream.end(), bytes.begin(), bytes.end()); });
    return stream;
}

PmError scripted_portmidi::initialize()
{
    ++s_active->initialised;
    return pmNoError;
}

PmError scripted_portmidi::terminate()
{
    ++s_active->terminated;
    return pmNoError;
}

int scripted_portmidi::count_devices()
{
    return int(s_active->m_ports.size());
}

PmDeviceInfo const *scripted_portmidi::get_device_info(PmDeviceID id)
{
    auto const &ports = s_active->m_ports;
    // Ids outside the list, including PortMidi's -1 for no device, give null, which open turns
    // into pmInvalidDeviceId.
    if (id < 0 || std::size_t(id) >= ports.size())
        return nullptr;
    return &ports[id]->info;
}

PmDeviceID scripted_portmidi::get_default_input()
{
    return s_active->default_input;
}

PmDeviceID scripted_portmidi::get_default_output()
{
    return s_active->default_output;
}

PmError scripted_portmidi::open(PortMidiStream **out, PmDeviceID id, bool input, open_call const &call)
{
    // Recorded before the checks, so refused attempts are listed as well. A bad id or wrong
    // direction is reported ahead of the scripted open_result, and *out is written on success
    // alone.
    m_opens.push_back(call);
    PmDeviceInfo const *const info = get_device_info(id);
    if (!info || !(input ? info->input : info->output))
        return pmInvalidDeviceId;
    if (open_result != pmNoError)
        return open_result;
    m_streams.push_back(std::make_unique<stream>(stream{input, true}));
    *out = m_streams.back().get();
    return pmNoError;
}

PmError scripted_portmidi::open_input(PortMidiStream **out, PmDeviceID id, void *driver_info, std::int32_t buffer_size,
                                      PmTimeProcPtr time_proc, void *time_info)
{
    // Folds the optional pointers into one flag, true if any of them was passed.
    bool const extras = driver_info || time_proc || time_info;
    return s_active->open(out, id, true, open_call{id, true, buffer_size, 0, extras});
}

PmError scripted_portmidi::open_output(PortMidiStream **out, PmDeviceID id, void *driver_info, std::int32_t buffer_size,
                                       PmTimeProcPtr time_proc, void *time_info, std::int32_t latency)
{
    bool const extras = driver_info || time_proc || time_info;
    return s_active->open(out, id, false, open_call{id, false, buffer_size, latency, extras});
}

// Compares addresses without dereferencing s, so an unknown pointer is simply not found. A closed
// stream or one of the other direction also counts as a bad call.
scripted_portmidi::stream *scripted_portmidi::find_stream(PortMidiStream *s, bool input)
{
    for (auto const &candidate : m_streams)
        if (candidate.get() == s && candidate->open && candidate->input == input)
            return candidate.get();
    ++bad_stream_calls;
    return nullptr;
}

PmError scripted_portmidi::close(PortMidiStream *s)
{
    // Searches by itself instead of using find_stream, since either direction may be closed here.
    for (auto const &candidate : s_active->m_streams)
        if (candidate.get() == s && candidate->open)
        {
            candidate->open = false;
            return pmNoError;
        }
    ++s_active->bad_stream_calls;
    return pmBadPtr;
}

PmError scripted_portmidi::poll(PortMidiStream *s)
{
    if (!s_active->find_stream(s, true))
        return pmBadPtr;
    return s_active->input_waiting() ? pmGotData : pmNoData;
}

int scripted_portmidi::read(PortMidiStream *s, PmEvent *buffer, std::int32_t length)
{
    scripted_portmidi &self = *s_active;
    // Noted before the stream check, so the size of a failed read counts too.
    self.largest_read = std::max(self.largest_read, length);
    if (!self.find_stream(s, true))
        return pmBadPtr;
    // A scripted error leaves the queue as it was, so the same events can be read later.
    if (self.read_result < 0)
        return self.read_result;
    // Hands out what fits: with 5 events waiting and a length of 3, this read returns 3 and the
    // next 2. A negative length counts as 0.
    std::size_t const count = std::min<std::size_t>(self.input_waiting(), length < 0 ? 0 : std::size_t(length));
    std::copy_n(self.m_input.begin() + std::ptrdiff_t(self.m_input_read), count, buffer);
    self.m_input_read += count;
    return int(count);
}

PmError scripted_portmidi::write_short(PortMidiStream *s, PmTimestamp when, std::int32_t message)
{
    scripted_portmidi &self = *s_active;
    if (!self.find_stream(s, false))
        return pmBadPtr;
    // The count and sum are updated even when keep_written is off, so long runs can be checked
    // without storing events. The sum takes in the timestamp as well as the message.
    ++self.m_written_count;
    self.m_written_sum += static_cast<std::uint32_t>(message) + std::uint32_t(when);
    if (self.keep_written)
        self.m_written.push_back(PmEvent{message, when});
    return pmNoError;
}

} // namespace zelk::test
