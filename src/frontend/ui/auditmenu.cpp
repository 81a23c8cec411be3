/*
 * Audits the media of all systems, or just those marked unavailable, on several worker threads
 * while the menu goes on drawing. handle starts the workers, watches for a cancel and, once every
 * index is handed out, collects their results. The workers draw indexes from the shared counter
 * m_next; m_audited and m_current feed the progress text, and m_cancel asks them to stop. The list
 * of available systems is saved only after the threads are joined, and only if no worker was cut
 * short or threw.
 */
#include "auditmenu.h"
#include "utils.h"

#include "frontend/audit.h"
#include "emu/drivenum.h"
#include "emu/emuinfo.h"
#include "emu/emuopts.h"
#include "emu/fileio.h"
#include "emu/gamedrv.h"
#include "emu/machine.h"
#include "emu/uiinput.h"
#include "uiopts.h"

#include "lib/util/language.h"
#include "lib/util/strformat.h"

#include "lib/osdcore/osdsync.h"
#include "lib/osdcore/osdthread.h"

#include <algorithm>
#include <csignal>
#include <exception>
#include <pthread.h>

namespace ui
{

using util::lang_translate;

namespace
{

void *const ITEM_ALL = item_ref(1);
void *const ITEM_UNAVAILABLE = item_ref(2);

std::string available_file_name()
{
    return std::string(emulator_info::get_configname()) + "_avail.ini";
}

// Asynchronous signals go to the other threads; faults still reach this one.
void block_async_signals()
{
    sigset_t mask;
    sigfillset(&mask);
    // These signals are raised by the thread's own actions; POSIX leaves the result undefined if
    // such a fault occurs while its signal is blocked. The mask belongs to a thread, so each
    // worker calls this itself.
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP})
        sigdelset(&mask, fault);
    pthread_sigmask(SIG_BLOCK, &mask, nullptr);
}

} // namespace

menu_audit::menu_audit(zelk_ui_manager &mui, render_container &container)
    : menu(mui, container), m_sorted_systems(
                                []() -> system_list::system_reference_vector const &
                                {
                                    // The wait has to come before the list is taken, as the member
                                    // is bound during initialisation and used at once in the
                                    // constructor body.
                                    system_list &list = system_list::instance();
                                    list.wait_available(system_list::AVAIL_SORTED);
                                    return list.sorted_list();
                                }())
{
    // Counted once, before any worker changes the flags, so the total shown during an audit stays
    // fixed.
    for (ui_system_info const &info : m_sorted_systems)
        if (!info.available)
            ++m_unavailable_count;
    set_title(lang_translate("Audit Media"));
    m_prompt = util::string_format(lang_translate("Results will be saved to %1$s"), available_file_name());
}

menu_audit::~menu_audit()
{
    // Set before waiting, so workers stop after their current system and not at the end of the
    // list. wait, unlike get, leaves a task's exception in its future, so the destructor does not
    // throw it.
    m_cancel = true;
    for (std::future<bool> &task : m_tasks)
        if (task.valid())
            task.wait();
    // The workers use this object's members, so they must end before those are destroyed;
    // destroying a joinable std::thread would also end the program.
    join_threads();
}

void menu_audit::join_threads()
{
    for (std::thread &thread : m_threads)
        if (thread.joinable())
            thread.join();
    m_threads.clear();
}

unsigned menu_audit::task_count()
{
    // At least one worker is needed: with none, m_next would never advance and handle would keep
    // waiting until cancelled.
    return unsigned(std::max(osd_get_num_processors(false), 1));
}

void menu_audit::recompute_metrics(u32 width, u32 height, float aspect)
{
    menu::recompute_metrics(width, height, aspect);
    set_custom_space(0.0f, m_line_h + 3.0f * m_border_y);
}

void menu_audit::populate()
{
    std::uint64_t const total = m_sorted_systems.size();
    // Left out when no system is unavailable, and when all are, since it would then do the same as
    // the row below.
    if (m_unavailable_count && m_unavailable_count != total)
        item_append(
            util::string_format(lang_translate("Audit media for %1$u systems marked unavailable"), m_unavailable_count),
            0, ITEM_UNAVAILABLE);
    item_append(util::string_format(lang_translate("Audit media for all %1$u systems"), total), 0, ITEM_ALL);
    item_append(menu_item_type::separator, 0);
}

std::string menu_audit::progress_text() const
{
    std::uint64_t const total = m_unavailable_only ? m_unavailable_count : std::uint64_t(m_sorted_systems.size());
    ui_system_info const *const current = m_current.load();
    // The system in progress is counted as one past those finished, held at the total: after 3 of
    // 10 it shows 4, and after 10 it still shows 10. No system is current until a worker picks its
    // first.
    return util::string_format(lang_translate("Auditing media for system %2$u of %3$u...\n%1$s"),
                               current ? current->description : std::string(),
                               std::min<std::uint64_t>(m_audited.load() + 1, total), total) +
           "\n" + m_prompt;
}

void menu_audit::custom_render(void *selectedref, float top, float bottom, float x1, float y1, float x2, float y2)
{
    (void)top, (void)y1;
    switch (m_phase)
    {
    case phase::CHOOSE:
    {
        if (selectedref != ITEM_ALL && selectedref != ITEM_UNAVAILABLE)
            return;
        text_layout layout = create_layout(1.0f, text_layout::text_justify::CENTER, text_layout::word_wrapping::NEVER);
        layout.add_text(m_prompt, text_layout::char_style{rgb_t::white(), rgb_t(0), 1.0f});
        float const width = std::max(x2 - x1 - 2.0f * m_border_x, layout.actual_width());
        ui().draw_outlined_box(container(), 0.5f - width * 0.5f - m_border_x, y2 + m_border_y,
                               0.5f + width * 0.5f + m_border_x, y2 + bottom, ui().colors().border_color(),
                               rgb_t(0xef0a660a));
        ui().draw_text_full(container(), m_prompt, 0.5f - width * 0.5f, y2 + 2.0f * m_border_y, width,
                            zelk_ui_manager::text_justify::CENTER, zelk_ui_manager::word_wrapping::NEVER,
                            zelk_ui_manager::draw_mode::plain,
                            ui().options().rgb_value(ui_options::OPTION_UI_TEXT_COLOR),
                            ui().options().rgb_value(ui_options::OPTION_UI_TEXT_BG_COLOR), nullptr, nullptr, m_line_h);
        break;
    }
    case phase::AUDIT:
        ui().draw_text_box(container(), progress_text(), text_layout::text_justify::CENTER, 0.5f, 0.5f,
                           ui().options().rgb_value(ui_options::OPTION_UI_BG_COLOR));
        break;
    case phase::CONFIRM_CANCEL:
        ui().draw_text_box(
            container(),
            util::string_format(lang_translate("Cancel audit?\n\nPress %1$s to cancel\nPress %2$s to continue"),
                                ui().get_general_input_setting(IPT_UI_SELECT, 0, SEQ_TYPE_STANDARD),
                                ui().get_general_input_setting(IPT_UI_CANCEL, 0, SEQ_TYPE_STANDARD)),
            text_layout::text_justify::CENTER, 0.5f, 0.5f, rgb_t(0xefb20000));
        break;
    }
}

// Runs the menu's three phases: it waits for a choice, then polls the workers on later calls, and
// at last collects them and closes the menu.
void menu_audit::handle(event const *ev)
{
    if (m_phase == phase::CHOOSE)
    {
        if (!ev || ev->key != IPT_UI_SELECT || (ev->item_ref != ITEM_ALL && ev->item_ref != ITEM_UNAVAILABLE))
            return;
        set_proc_flags(PF_CUSTOM_ONLY | PF_NO_INPUT);
        m_phase = phase::AUDIT;
        // The workers read this flag without a lock, so it must be set before the first thread
        // starts and stay unchanged while they run.
        m_unavailable_only = ev->item_ref == ITEM_UNAVAILABLE;
        m_prompt = util::string_format(lang_translate("Press %1$s to cancel\n"),
                                       ui().get_general_input_setting(IPT_UI_CANCEL, 0, SEQ_TYPE_STANDARD));
        unsigned const count = task_count();
        // With the room reserved, storing a thread that is already running needs no allocation
        // that could fail.
        m_tasks.reserve(count);
        m_threads.reserve(count);
        for (unsigned i = 0; i < count; ++i)
        {
            std::packaged_task<bool()> task(
                [this]
                {
                    block_async_signals();
                    return do_audit();
                });
            // The future has to be taken before the task is moved into its thread.
            m_tasks.push_back(task.get_future());
            m_threads.push_back(osd::start_host_thread("media audit", std::move(task)));
        }
        return;
    }

    if (m_next.load() < m_sorted_systems.size() && !m_cancel.load())
    {
        ui_input_manager &input = machine().ui_input();
        // Cancel switches between the progress and the question, and the audit continues
        // meanwhile; only select at the question sets m_cancel.
        if (input.pressed(IPT_UI_CANCEL))
            m_phase = (m_phase == phase::AUDIT) ? phase::CONFIRM_CANCEL : phase::AUDIT;
        else if (m_phase == phase::CONFIRM_CANCEL && input.pressed(IPT_UI_SELECT))
            m_cancel = true;
        // Tested again because the key just handled may have cancelled, or the workers may have
        // taken the last index.
        if (m_next.load() < m_sorted_systems.size() && !m_cancel.load())
            return;
    }

    // Every system handed out, or the cancel confirmed: collect the tasks. A task's exception
    // comes back here; the others are still waited for.
    bool complete = true;
    std::exception_ptr failure;
    for (std::future<bool> &task : m_tasks)
    {
        try
        {
            // get stands first so that it runs even when complete is already false; it blocks
            // until that worker has finished its current system.
            complete = task.get() && complete;
        }
        catch (...)
        {
            complete = false;
            if (!failure)
                failure = std::current_exception();
        }
    }
    m_tasks.clear();
    join_threads();
    if (failure)
    {
        // The menu is taken off the stack before the first failure is passed on, and nothing is
        // saved.
        stack_pop();
        std::rethrow_exception(failure);
    }
    if (complete)
    {
        save_available_machines();
        if (menu *const below = parent())
            below->reset(reset_options::first_item);
    }
    stack_pop();
}

bool menu_audit::do_audit()
{
    for (;;)
    {
        // Each index goes to exactly one worker, so no two write the same system's flag. The
        // counter runs past the end: 10 systems and 4 workers leave it at 14 after a full run.
        std::uint64_t const index = m_next.fetch_add(1);
        if (index >= m_sorted_systems.size())
            return true;
        ui_system_info &info = m_sorted_systems[std::size_t(index)].get();
        // Skipped systems are not added to m_audited, which matches a total that counts only the
        // unavailable ones.
        if (m_unavailable_only && info.available)
            continue;
        // Checked between systems, so an audit already begun runs to its end.
        if (m_cancel.load())
            return false;
        m_current.store(&info);
        driver_enumerator enumerator(machine().options(), info.driver->name);
        // Steps to the named driver before the auditor uses the enumerator; each worker has its
        // own.
        enumerator.next();
        media_auditor auditor(enumerator);
        media_auditor::summary const summary = auditor.audit_media("R");
        // Relies on the order of the summary values: everything up to SUMMARY_BEST_DUMP counts as
        // available.
        info.available = summary <= media_auditor::SUMMARY_BEST_DUMP;
        m_audited.fetch_add(1);
    }
}

void menu_audit::save_available_machines()
{
    atomic_output_file file(ui().options().value(ui_options::OPTION_UI_PATH));
    // A true result from open ends the save with nothing written; handle still closes the menu as
    // usual.
    if (file.open(available_file_name()))
        return;
    util::core_file &out = file.file();
    out.puts(util::string_format("#\n%s%s\n#\n\n", "# UI INFO ", emulator_info::get_bare_build_version()));
    // Goes through the whole list even after an audit of the unavailable ones alone, so systems
    // that were available before keep their entries.
    for (ui_system_info const &info : m_sorted_systems)
        if (info.available)
            out.puts(util::string_format("%s\n", info.driver->name));
    file.commit();
}

} // namespace ui
