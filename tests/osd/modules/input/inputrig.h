// What the input tests share: a core input system that records the devices and items a module
// adds and reads them through their getters, and the window layer's hooks with answers the
// test sets.
#ifndef ZELK_TESTS_OSD_MODULES_INPUT_INPUTRIG_H
#define ZELK_TESTS_OSD_MODULES_INPUT_INPUTRIG_H

#include "osd/modules/input_common.h"

#include <deque>
#include <string>
#include <vector>

namespace zelk::test
{

class recording_input_manager : public osd::input_manager
{
public:
    struct item
    {
        std::string name;
        input_item_id id;
        item_get_state_func getter;
        void *data;
    };

    struct device : osd::input_device
    {
        input_device_class devclass;
        std::string name;
        std::string id;
        void *host_data;
        std::vector<item> items;
        std::vector<input_item_id> presses; // as the module told them

        input_item_id add_item(std::string_view name, input_item_id itemid, item_get_state_func getstate,
                               void *data) override
        {
            items.push_back({std::string(name), itemid, getstate, data});
            return itemid;
        }
        void switch_pressed(input_item_id itemid) override { presses.push_back(itemid); }
        std::int32_t read(std::size_t i) const { return items.at(i).getter(host_data, items.at(i).data); }
        // The value of the first item of the name; fails the test when there is none.
        std::int32_t read(std::string_view name) const;
        std::vector<std::string> names() const;
        std::vector<input_item_id> ids() const;
    };

    osd::input_device &add_device(input_device_class devclass, std::string_view name, std::string_view id,
                                  void *host_data) override
    {
        devices.push_back({});
        device &d = devices.back();
        d.devclass = devclass;
        d.name = name;
        d.id = id;
        d.host_data = host_data;
        return d;
    }
    bool class_enabled(input_device_class devclass) const override
    {
        return devclass == DEVICE_CLASS_MOUSE ? mouse : devclass == DEVICE_CLASS_LIGHTGUN ? lightgun : true;
    }

    std::deque<device> devices;
    bool mouse = true;
    bool lightgun = true;
};

// The window layer as the test says it is.
struct fake_window_layer
{
    static inline bool focus = true;
    static inline bool window = true;
    static inline osd_rect outer{100, 50, 640, 480};
    static inline osd_rect client{100, 50, 640, 480};

    static void install();
    static void remove() { clear_input_window_layer(); }
};

} // namespace zelk::test

#endif
