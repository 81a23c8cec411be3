// The MIDI kind: lists the host's MIDI ports and makes the devices the core opens by port name.
#ifndef ZELK_OSD_MODULES_MIDI_MODULE_H
#define ZELK_OSD_MODULES_MIDI_MODULE_H

#include <cstdint>
#include <memory>
#include <span>

class osd_midi_device
{
public:
    virtual ~osd_midi_device() = default;

    virtual bool open_input(char const *devname) = 0;
    virtual bool open_output(char const *devname) = 0;
    virtual void close() = 0;
    // True when input is waiting.
    virtual bool poll() = 0;
    // Stores the received bytes, at most 2048, and returns their number.
    virtual int read(std::uint8_t *pOut) = 0;
    // One byte of the outgoing MIDI stream.
    virtual void write(std::uint8_t data) = 0;
    // Bytes of the outgoing stream in order: the same as writing each of them.
    virtual void write_bytes(std::span<std::uint8_t const> data)
    {
        for (std::uint8_t const byte : data)
            write(byte);
    }
};

class midi_module
{
public:
    virtual ~midi_module() = default;

    // A new, unopened device.
    virtual std::unique_ptr<osd_midi_device> create_midi_device() = 0;
    virtual void list_midi_devices() = 0;
};

#endif
