// The monitor kind: discovers the host's monitors and places the windows on them.
#ifndef ZELK_OSD_MODULES_MONITOR_MODULE_H
#define ZELK_OSD_MODULES_MONITOR_MODULE_H

#include "osdmodule.h"
#include "osdrect.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;
class monitor_module;

// One display monitor, shared by the module's list and every window placed on it: an aspect
// stored through one reference is seen through all.
class osd_monitor_info
{
public:
    osd_monitor_info(osd_monitor_info const &) = delete;
    osd_monitor_info &operator=(osd_monitor_info const &) = delete;
    virtual ~osd_monitor_info() = default;

    osd_rect const &bounds() const noexcept { return m_bounds; }
    osd_rect const &work_area() const noexcept { return m_work_area; }
    bool is_primary() const noexcept { return m_is_primary; }
    std::string const &name() const noexcept { return m_name; }
    // The name, or "UNKNOWN" when it is empty.
    char const *devicename() const noexcept { return m_name.empty() ? s_unknown : m_name.c_str(); }
    monitor_module &owner() const noexcept { return m_owner; }
    std::uint64_t handle() const noexcept { return m_handle; }
    float aspect() const noexcept { return m_aspect; }
    void set_aspect(float aspect) noexcept { m_aspect = aspect; }

    // Reads the rectangles, the primary flag and the name from the system again.
    virtual void refresh() = 0;

    static char const *const s_unknown;

protected:
    osd_monitor_info(monitor_module &owner, std::uint64_t handle, std::string name, float aspect)
        : m_name(std::move(name)), m_owner(owner), m_handle(handle), m_aspect(aspect)
    {
    }

    osd_rect m_bounds;
    osd_rect m_work_area;
    bool m_is_primary = false;
    std::string m_name;

private:
    monitor_module &m_owner;
    std::uint64_t const m_handle;
    float m_aspect;
};

class monitor_module : public osd_module
{
public:
    // Every query answers an empty pointer until the module is initialised.
    virtual std::shared_ptr<osd_monitor_info> monitor_from_handle(std::uint64_t handle) = 0;
    // The monitor holding the rectangle's centre, else the nearest one.
    virtual std::shared_ptr<osd_monitor_info> monitor_from_rect(osd_rect const &rect) = 0;
    // The monitor the system puts the window on.
    virtual std::shared_ptr<osd_monitor_info> monitor_from_window(SDL_Window *window) = 0;
    // The monitor for window index, from "screen"/"screenN", with "aspect"/"aspectN" stored
    // into it. Empty only when no monitor is known.
    // The host options derive from core_options, which is all this reads.
    virtual std::shared_ptr<osd_monitor_info> pick_monitor(core_options const &options, int index) = 0;

    // An aspect option as a ratio: 0 means none ("auto", or a value that gives no finite,
    // positive ratio). With report_error set, a malformed value prints
    // "Illegal aspect ratio value = %s\n" on the error channel.
    static float get_aspect(char const *default_value, char const *value, int report_error);

protected:
    monitor_module(char const *kind, char const *name) : osd_module(kind, name) {}
};

// The monitor list and the choice of a window's monitor; the variants discover the monitors.
class monitor_module_base : public monitor_module
{
public:
    // Discovers the monitors once; 0 on success.
    int init(osd_options const &options) override;
    // Forgets every monitor, so that a later init discovers them afresh.
    void exit() override;

    std::shared_ptr<osd_monitor_info> monitor_from_handle(std::uint64_t handle) override;
    std::shared_ptr<osd_monitor_info> pick_monitor(core_options const &options, int index) override;

    std::vector<std::shared_ptr<osd_monitor_info>> const &monitors() const noexcept { return m_monitors; }
    bool initialized() const noexcept { return m_initialized; }
    // Of the listed monitors, by their last known bounds: the first holding the rectangle's
    // centre, else the first of those nearest to it. Empty only when the list is.
    std::shared_ptr<osd_monitor_info> nearest_monitor(osd_rect const &rect) const;

protected:
    using monitor_module::monitor_module;

    // Fills the list through add_monitor; 0 on success.
    virtual int init_internal(osd_options const &options) = 0;
    // Appends the record and indexes it by its handle (a later record under the same handle
    // replaces the earlier one in the index).
    void add_monitor(std::shared_ptr<osd_monitor_info> monitor);
    // "Video: Monitor %u = "%s" %s" for each record, on the verbose channel.
    void print_monitors() const;

private:
    std::shared_ptr<osd_monitor_info> pick_monitor_internal(core_options const &options, int index) const;

    std::vector<std::shared_ptr<osd_monitor_info>> m_monitors;
    std::map<std::uint64_t, std::shared_ptr<osd_monitor_info>> m_handle_map;
    bool m_initialized = false;
};

#endif
