// The sound interface: what makes a device part of the sound graph, and the mixer interface of
// devices that only sum what is routed to them.
#ifndef ZELK_EMU_DISOUND_H
#define ZELK_EMU_DISOUND_H

#include "device.h"
#include "sound.h"

#include <functional>
#include <string>
#include <vector>

class speaker_device;

constexpr u32 ALL_OUTPUTS = 65535;
constexpr u32 AUTO_ALLOC_INPUT = 65535;

class device_sound_interface : public device_interface
{
public:
    struct route_entry
    {
        u32 output;
        u32 input;
        u32 mixer_output;
        float gain;
        std::reference_wrapper<device_t> base;
        std::string target;

        // The target device, or null when the tag finds none.
        device_t *find_target() const;
    };

    device_sound_interface(machine_config const &mconfig, device_t &device);
    ~device_sound_interface() override;

    // Listings of a machine's sound chips include a device that answers true.
    virtual bool issound() { return true; }

    std::vector<route_entry> const &routes() const noexcept { return m_routes; }

    // Routes are configured with the device that is being configured as the tag's base.
    device_sound_interface &add_route(u32 output, char const *target, double gain, u32 input = AUTO_ALLOC_INPUT,
                                      u32 mixoutput = 0);
    device_sound_interface &add_route(u32 output, device_t &base, char const *target, double gain,
                                      u32 input = AUTO_ALLOC_INPUT, u32 mixoutput = 0);
    device_sound_interface &add_route(u32 output, device_sound_interface &target, double gain,
                                      u32 input = AUTO_ALLOC_INPUT, u32 mixoutput = 0);
    device_sound_interface &add_route(u32 output, speaker_device &target, double gain, u32 input = AUTO_ALLOC_INPUT,
                                      u32 mixoutput = 0);
    device_sound_interface &reset_routes()
    {
        m_routes.clear();
        return *this;
    }

    sound_stream *stream_alloc(int inputs, int outputs, int sample_rate);
    sound_stream *stream_alloc(int inputs, int outputs, int sample_rate, sound_stream_flags flags);

    int inputs() const;
    int outputs() const;
    sound_stream *input_to_stream_input(int inputnum, int &stream_inputnum) const;
    sound_stream *output_to_stream_output(int outputnum, int &stream_outputnum) const;
    float input_gain(int inputnum) const;
    float output_gain(int outputnum) const;
    void set_input_gain(int inputnum, float gain);
    void set_output_gain(int outputnum, float gain);
    int inputnum_from_device(device_t &device, int outputnum = 0) const;

    // Fills the outputs of one of the device's streams from its inputs; a device that
    // allocates a stream updated this way overrides it.
    virtual void sound_stream_update(sound_stream &stream, std::vector<read_stream_view> const &inputs,
                                     std::vector<write_stream_view> &outputs);

protected:
    void interface_validity_check(validity_checker &valid) const override;
    void interface_pre_start() override;
    void interface_post_start() override;
    void interface_pre_reset() override;

    // Calls f with each of the device's streams, in allocation order, until f returns true;
    // true when one did. Allocates nothing: the manager's update asks this every time.
    template <typename F> bool for_each_stream(F &&f) const;

    std::vector<route_entry> m_routes;
    int m_auto_inputs = 0;
};

using sound_interface_enumerator = device_interface_enumerator<device_sound_interface>;

class device_mixer_interface : public device_sound_interface
{
public:
    device_mixer_interface(machine_config const &mconfig, device_t &device, int outputs = 1);
    ~device_mixer_interface() override;

    sound_stream *mixer_stream() const noexcept { return m_mixer_stream; }
    std::vector<u8> const &output_map() const noexcept { return m_output_map; }

protected:
    void interface_pre_start() override;
    void interface_post_load() override;
    void sound_stream_update(sound_stream &stream, std::vector<read_stream_view> const &inputs,
                             std::vector<write_stream_view> &outputs) override;

    u8 m_output_count;
    std::vector<u8> m_output_map;
    std::vector<bool> m_output_written;
    sound_stream *m_mixer_stream = nullptr;
};

using mixer_interface_enumerator = device_interface_enumerator<device_mixer_interface>;

#endif
