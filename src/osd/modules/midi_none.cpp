// The MIDI provider of builds without MIDI. It carries the name of the real provider, which is
// registered first and so always wins a lookup by name.
#include "midi_module.h"
#include "moduledefs.h"

#include "lib/osdcore/osdoutput.h"

namespace
{

class osd_midi_device_none : public osd_midi_device
{
public:
    bool open_input(char const *) override { return false; }
    bool open_output(char const *) override { return false; }
    void close() override {}
    bool poll() override { return false; }
    int read(std::uint8_t *) override { return 0; }
    void write(std::uint8_t) override {}
};

class none_module : public osd_module, public midi_module
{
public:
    none_module() : osd_module("midiprovider", "pm") {}

    int init(osd_options const &) override { return 0; }

    std::unique_ptr<osd_midi_device> create_midi_device() override { return std::make_unique<osd_midi_device_none>(); }
    void list_midi_devices() override { osd_printf_warning("\nMIDI is not supported in this build\n"); }
};

} // namespace

module_type const MIDI_NONE = &module_creator<none_module>;
