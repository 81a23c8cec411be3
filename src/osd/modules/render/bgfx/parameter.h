// Values a chain computes by itself each frame: a frame counter, the window index, a clock.
#ifndef ZELK_OSD_MODULES_RENDER_BGFX_PARAMETER_H
#define ZELK_OSD_MODULES_RENDER_BGFX_PARAMETER_H

#include <cstdint>
#include <string>

class bgfx_parameter
{
public:
    enum parameter_type
    {
        PARAM_FRAME = 0,
        PARAM_WINDOW = 1,
        PARAM_TIME = 2
    };

    bgfx_parameter(std::string name, parameter_type type) : m_name(std::move(name)), m_type(type) {}
    virtual ~bgfx_parameter() = default;

    virtual void tick(double delta) = 0;
    virtual float value() = 0;

    std::string const &name() const noexcept { return m_name; }
    parameter_type type() const noexcept { return m_type; }

private:
    std::string m_name;
    parameter_type m_type;
};

// Counts frames from 0 to period - 1; a period below 1 counts as 1.
class bgfx_frame_parameter : public bgfx_parameter
{
public:
    bgfx_frame_parameter(std::string name, parameter_type type, std::uint32_t period)
        : bgfx_parameter(std::move(name), type), m_period(period ? period : 1)
    {
    }

    void tick(double) override { m_current_frame = (m_current_frame + 1) % m_period; }
    float value() override { return float(m_current_frame); }
    std::uint32_t period() const noexcept { return m_period; }

private:
    std::uint32_t m_current_frame = 0;
    std::uint32_t m_period;
};

// Time in units of 1000 seconds, starting again at the limit (never for a limit of 0); its
// value is in milliseconds.
class bgfx_time_parameter : public bgfx_parameter
{
public:
    bgfx_time_parameter(std::string name, parameter_type type, double limit)
        : bgfx_parameter(std::move(name), type), m_limit(limit)
    {
    }

    void tick(double delta) override;
    float value() override { return float(m_current_time * 1000.0 * 1000.0); }
    double current_time() const noexcept { return m_current_time; }
    double limit() const noexcept { return m_limit; }

private:
    double m_current_time = 0.0;
    double m_limit;
};

class bgfx_window_parameter : public bgfx_parameter
{
public:
    bgfx_window_parameter(std::string name, parameter_type type, std::uint32_t index)
        : bgfx_parameter(std::move(name), type), m_index(index)
    {
    }

    void tick(double) override {}
    float value() override { return float(m_index); }

private:
    std::uint32_t m_index;
};

#endif
