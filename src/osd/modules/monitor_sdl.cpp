// The "sdl" monitor provider: one record per SDL display, the display index as its handle.
#include "monitor_module.h"
#include "moduledefs.h"

#include "lib/osdcore/sdlvideo.h"

#include <SDL.h>

namespace
{

class sdl_monitor_info : public osd_monitor_info
{
public:
    // The base gets an empty name and a 1:1 aspect; refresh then reads the bounds from which the
    // real one is computed, so 1920 x 1080 gives about 1.78. Later refreshes leave the aspect
    // alone and so keep one stored by pick_monitor.
    sdl_monitor_info(monitor_module &owner, int index) : osd_monitor_info(owner, index, "", 1.0f)
    {
        refresh();
        // A display without a size gets square pixels.
        if (m_bounds.width > 0 && m_bounds.height > 0)
            set_aspect(float(m_bounds.width) / float(m_bounds.height));
    }

    // A display that went away keeps its last values.
    void refresh() override
    {
        int const index = static_cast<int>(handle());
        SDL_Rect rect;
        if (SDL_GetDisplayBounds(index, &rect) == 0)
            m_bounds = {rect.x, rect.y, rect.w, rect.h};
        if (SDL_GetDisplayUsableBounds(index, &rect) == 0)
            m_work_area = {rect.x, rect.y, rect.w, rect.h};
        if (char const *const name = SDL_GetDisplayName(index))
            m_name = name;
        m_is_primary = index == 0;
    }
};

class sdl_monitor_module : public monitor_module_base
{
public:
    sdl_monitor_module() : monitor_module_base("monitorprovider", "sdl") {}
    // Covers a module destroyed without exit; after an exit, release finds the flag cleared and
    // does nothing.
    ~sdl_monitor_module() override { release(); }

    void exit() override
    {
        monitor_module_base::exit();
        release();
    }

    std::shared_ptr<osd_monitor_info> monitor_from_window(SDL_Window *window) override
    {
        if (!initialized() || !window)
            return nullptr;
        // SDL answers a negative index on failure, which must not be turned into an unsigned
        // handle. That case, like an index without a record, falls back to the first monitor.
        int const index = SDL_GetWindowDisplayIndex(window);
        if (std::shared_ptr<osd_monitor_info> monitor = index >= 0 ? monitor_from_handle(index) : nullptr)
            return monitor;
        return monitors().empty() ? nullptr : monitors().front();
    }

    std::shared_ptr<osd_monitor_info> monitor_from_rect(osd_rect const &rect) override
    {
        return initialized() ? nearest_monitor(rect) : nullptr;
    }

protected:
    int init_internal(osd_options const &) override
    {
        // Acquires video only when it isn't already held, so that the single release balances it.
        if (!m_video && !(m_video = osd::sdl_video_acquire()))
            return 1;
        // An error gives a negative count: the loop is skipped and init still succeeds, with an
        // empty list.
        int const count = SDL_GetNumVideoDisplays();
        for (int index = 0; index < count; ++index)
            add_monitor(std::make_shared<sdl_monitor_info>(*this, index));
        print_monitors();
        return 0;
    }

private:
    void release()
    {
        if (m_video)
            osd::sdl_video_release();
        m_video = false;
    }

    // True while this module holds an acquisition of SDL video.
    bool m_video = false;
};

} // namespace

module_type const MONITOR_SDL = &module_creator<sdl_monitor_module>;
