// What a pass writes into one uniform of its effect each time it is drawn: fixed values, the
// current values of up to four sliders, or a parameter's value. The uniform belongs to the
// effect, the sliders and parameters to the chain.
#ifndef ZELK_OSD_MODULES_RENDER_BGFX_ENTRYUNIFORM_H
#define ZELK_OSD_MODULES_RENDER_BGFX_ENTRYUNIFORM_H

#include <array>
#include <string>
#include <vector>

class bgfx_parameter;
class bgfx_slider;
class bgfx_uniform;

class bgfx_entry_uniform
{
public:
    explicit bgfx_entry_uniform(bgfx_uniform *uniform) : m_uniform(uniform) {}
    virtual ~bgfx_entry_uniform() = default;

    virtual void bind() = 0;
    std::string const &name() const;
    bgfx_uniform *uniform() const noexcept { return m_uniform; }

protected:
    bgfx_uniform *m_uniform;
};

class bgfx_value_uniform : public bgfx_entry_uniform
{
public:
    // Keeps the first four values at most.
    bgfx_value_uniform(bgfx_uniform *uniform, float const *values, int count);
    void bind() override;
    int count() const noexcept { return m_count; }
    std::array<float, 4> const &values() const noexcept { return m_values; }

private:
    std::array<float, 4> m_values{};
    int m_count;
};

class bgfx_slider_uniform : public bgfx_entry_uniform
{
public:
    bgfx_slider_uniform(bgfx_uniform *uniform, std::vector<bgfx_slider *> sliders);
    void bind() override;
    std::vector<bgfx_slider *> const &sliders() const noexcept { return m_sliders; }

private:
    std::vector<bgfx_slider *> m_sliders;
};

class bgfx_param_uniform : public bgfx_entry_uniform
{
public:
    bgfx_param_uniform(bgfx_uniform *uniform, bgfx_parameter *param) : bgfx_entry_uniform(uniform), m_param(param) {}
    void bind() override;
    bgfx_parameter *parameter() const noexcept { return m_param; }

private:
    bgfx_parameter *m_param;
};

#endif
