#include "testmonitor.h"

#include <SDL.h>

namespace zelk::test
{

namespace
{

class test_monitor_info : public osd_monitor_info
{
public:
    test_monitor_info(monitor_module &owner, std::uint64_t handle, test_monitor_spec spec)
        : osd_monitor_info(owner, handle, spec.name, 1.0f), m_spec(std::move(spec))
    {
        refresh();
        if (m_bounds.width > 0 && m_bounds.height > 0)
            set_aspect(float(m_bounds.width) / float(m_bounds.height));
    }

    // Reads the module's spec again when it still has this monitor's, so a test can change a
    // display and send the display event.
    void refresh() override
    {
        auto const &specs = static_cast<test_monitor_module &>(owner()).specs;
        if (handle() >= 100 && handle() - 100 < specs.size())
            m_spec = specs[std::size_t(handle() - 100)];
        m_bounds = m_spec.bounds;
        m_work_area = m_spec.work_area;
        m_name = m_spec.name;
        m_is_primary = handle() == 100;
    }

private:
    test_monitor_spec m_spec;
};

} // namespace

test_monitor_module::test_monitor_module()
    : monitor_module_base("monitorprovider", "test"), specs{{"first", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}},
                                                            {"second", {1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}},
                                                            {"", {3200, 0, 0, 0}, {3200, 0, 0, 0}}}
{
    if (!next_specs().empty())
        specs = next_specs();
}

std::vector<test_monitor_spec> &test_monitor_module::next_specs()
{
    static std::vector<test_monitor_spec> s_specs;
    return s_specs;
}

int test_monitor_module::init_internal(osd_options const &)
{
    ++init_calls;
    if (init_result != 0)
        return init_result;
    // Handles that are not positions, so that a look-up by position would show.
    std::uint64_t handle = 100;
    for (auto const &spec : specs)
        add_monitor(std::make_shared<test_monitor_info>(*this, handle++, spec));
    print_monitors();
    return 0;
}

std::shared_ptr<osd_monitor_info> test_monitor_module::monitor_from_rect(osd_rect const &rect)
{
    return initialized() ? nearest_monitor(rect) : nullptr;
}

std::shared_ptr<osd_monitor_info> test_monitor_module::monitor_from_window(SDL_Window *window)
{
    if (!initialized() || monitors().empty())
        return nullptr;
    if (!window)
        return monitors().front();
    // Where the window's client area lies, as a window manager would place it.
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &width, &height);
    return nearest_monitor({x, y, width, height});
}

} // namespace zelk::test
