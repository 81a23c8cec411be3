// The media audit of every system (or of those marked unavailable) on one task per hardware
// thread, with its progress and a confirmed cancel; the result is saved as the available-systems
// file that the system browser reads.
#ifndef ZELK_FRONTEND_UI_AUDITMENU_H
#define ZELK_FRONTEND_UI_AUDITMENU_H

#include "menu.h"
#include "systemlist.h"

#include <atomic>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace ui
{

class menu_audit : public menu
{
public:
    enum class phase
    {
        CHOOSE = 0,
        AUDIT,
        CONFIRM_CANCEL
    };

    menu_audit(zelk_ui_manager &mui, render_container &container);
    ~menu_audit() override;

    phase current_phase() const noexcept { return m_phase; }
    std::string const &prompt() const noexcept { return m_prompt; }
    // The progress box's text while auditing.
    std::string progress_text() const;
    // How many tasks the audit runs on.
    static unsigned task_count();

protected:
    void recompute_metrics(u32 width, u32 height, float aspect) override;
    void custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2) override;
    bool custom_ui_cancel() override { return m_phase != phase::CHOOSE; }
    void populate() override;
    void handle(event const *ev) override;

    // One task: audits systems until none is left (true) or the audit is cancelled (false).
    bool do_audit();
    void save_available_machines();

    std::string m_prompt;
    system_list::system_reference_vector const &m_sorted_systems;
    std::uint64_t m_unavailable_count = 0;
    std::vector<std::future<bool>> m_tasks;
    std::atomic<std::uint64_t> m_next = 0;
    std::atomic<std::uint64_t> m_audited = 0;
    std::atomic<ui_system_info const *> m_current = nullptr;
    std::atomic<bool> m_cancel = false;
    phase m_phase = phase::CHOOSE;
    bool m_unavailable_only = true;
    std::vector<std::thread> m_threads;

private:
    void join_threads();
};

} // namespace ui

#endif
