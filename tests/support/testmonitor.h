// A monitor provider with fixed, settable monitors: 1920 x 1080 with a 1920 x 1040 work area,
// 1280 x 1024 to its right at x 1920, and one of 0 x 0 at x 3200 (empty name by default).
#ifndef ZELK_TESTS_SUPPORT_TESTMONITOR_H
#define ZELK_TESTS_SUPPORT_TESTMONITOR_H

#include "osd/modules/monitor_module.h"

#include <string>
#include <vector>

namespace zelk::test
{

struct test_monitor_spec
{
    std::string name;
    osd_rect bounds;
    osd_rect work_area;
};

class test_monitor_module : public monitor_module_base
{
public:
    test_monitor_module();

    // Used by the next init, and read again by a monitor's refresh.
    std::vector<test_monitor_spec> specs;
    // When not empty, what every module made from now on starts with in place of the three
    // above (for hosts that make the module themselves).
    static std::vector<test_monitor_spec> &next_specs();
    int init_result = 0;
    int init_calls = 0;

    std::shared_ptr<osd_monitor_info> monitor_from_rect(osd_rect const &rect) override;
    // The monitor nearest the window's client area; the first for no window.
    std::shared_ptr<osd_monitor_info> monitor_from_window(SDL_Window *window) override;

protected:
    int init_internal(osd_options const &options) override;
};

} // namespace zelk::test

#endif
