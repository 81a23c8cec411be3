// The media audit menu: its items, the audit on its tasks and the available-systems file, the
// cancel and its confirmation, and the progress count.
#include "frontend/ui/auditmenu.h"
#include "frontend/ui/systemlist.h"

#include "emu/emuinfo.h"
#include "emu/emuopts.h"
#include "emu/gamedrv.h"
#include "frontend/ui/uiopts.h"

#include "menurig.h"
#include "tests/support/testsupport.h"
#include "tests/support/uirig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string_view>
#include <string>
#include <vector>

namespace
{

using namespace zelk::test;
namespace fs = std::filesystem;
using ui::menu_audit;
using ui::system_list;

// The audit menu with its state open to the test.
class open_audit : public menu_audit
{
public:
    using menu_audit::menu_audit;

    // As if the audit had started on tasks the test finishes itself.
    void start_on(std::vector<std::future<bool>> &&tasks, bool unavailable_only)
    {
        set_proc_flags(PF_CUSTOM_ONLY | PF_NO_INPUT);
        m_phase = phase::AUDIT;
        m_unavailable_only = unavailable_only;
        m_tasks = std::move(tasks);
    }
    void set_audited(std::uint64_t count) { m_audited = count; }
};

class AuditMenu : public ::testing::Test
{
protected:
    AuditMenu() : m_list(system_list::instance())
    {
        m_list.reset_cache();
        m = std::make_unique<ui_machine>();
        m->ui().options().set_value("ui_path", (m_ui.path() / "made" / "here").string(), OPTION_PRIORITY_CMDLINE);
        m_list.cache_data(m->ui().options());
        m_list.wait_available(system_list::AVAIL_SORTED);
    }
    ~AuditMenu() override
    {
        m.reset();
        m_list.reset_cache();
    }

    fs::path file() const
    {
        return m_ui.path() / "made" / "here" / (std::string(emulator_info::get_configname()) + "_avail.ini");
    }
    void mark(bool available, char const *except = nullptr)
    {
        for (ui_system_info &info : m_list.sorted_list())
            info.available = available != (except && !std::strcmp(info.driver->name, except));
    }
    std::vector<std::string> rows(ui::menu const &menu) { return menu_rows(menu); }
    ui::menu::global_state &state() { return ui::menu::get_global_state(m->ui()); }
    // Frames until the audit menu has gone; false when it never does.
    bool finish(ui::menu const *audit)
    {
        for (int i = 0; i < 200000; ++i)
        {
            m->frame();
            if (state().top() != audit)
                return true;
        }
        return false;
    }

    system_list &m_list;
    temp_folder m_ui;
    std::unique_ptr<ui_machine> m;
};

TEST_F(AuditMenu, ItemsForSomeAllOrNoUnavailableSystems)
{
    std::size_t const total = m_list.sorted_list().size();
    std::string const all = "Audit media for all " + std::to_string(total) + " systems";
    struct item_case
    {
        char const *what;
        bool available;
        char const *except;
        std::vector<std::string> expected;
    };
    item_case const cases[] = {
        {"none unavailable", true, nullptr, {all, "---", "Return to Previous Menu"}},
        {"all unavailable", false, nullptr, {all, "---", "Return to Previous Menu"}},
        {"one unavailable",
         true,
         "uiplain",
         {"Audit media for 1 systems marked unavailable", all, "---", "Return to Previous Menu"}},
    };
    for (item_case const &c : cases)
    {
        SCOPED_TRACE(c.what);
        state().stack_reset();
        mark(c.available, c.except);
        auto &audit = show_menu(*m, std::make_unique<menu_audit>(m->ui(), m->container()));
        EXPECT_EQ(audit.title(), std::optional<std::string>("Audit Media"));
        EXPECT_EQ(rows(audit), c.expected);
        EXPECT_EQ(audit.prompt(), "Results will be saved to " + file().filename().string());
    }
    // Cancel before choosing: no task, no file.
    m->press(ITEM_ID_ESC);
    EXPECT_EQ(state().top(), nullptr);
    EXPECT_FALSE(fs::exists(file()));
}

// The whole audit on its tasks: systems without ROM files are available, those whose ROMs are
// missing are not; the file lists the available ones in browser order after its header, and a
// python reader agrees.
TEST_F(AuditMenu, AuditOfAllSystemsWritesTheAvailableSystemsFile)
{
    mark(false);
    auto &audit = show_menu(*m, std::make_unique<menu_audit>(m->ui(), m->container()));
    ASSERT_GE(menu_audit::task_count(), 1u);
    ASSERT_EQ(audit.items().size(), 3u);
    m->press(ITEM_ID_ENTER);
    ASSERT_TRUE(finish(&audit));

    std::vector<std::string> available;
    for (ui_system_info const &info : m_list.sorted_list())
    {
        std::string_view const name = info.driver->name;
        bool const missing = name == "uiroms" || name == "uiromsame" || name == "uiromown";
        EXPECT_EQ(info.available, !missing) << info.driver->name;
        if (info.available)
            available.push_back(info.driver->name);
    }
    ASSERT_TRUE(fs::exists(file()));
    command_result const judged =
        run_command(std::string(ZELK_PYTHON3) + " -c " +
                    shell_quote("import sys\n"
                                "data = open(sys.argv[1], 'rb').read()\n"
                                "if data.startswith(b'\\xef\\xbb\\xbf'): data = data[3:]\n"
                                "lines = data.decode().replace('\\r\\n', '\\n').split('\\n')\n"
                                "assert lines[-1] == '', 'ends in a line feed'\n"
                                "assert lines[:4] == ['#', '# UI INFO ' + sys.argv[2], '#', ''], lines[:4]\n"
                                "print(','.join(lines[4:-1]))\n") +
                    " " + shell_quote(file().string()) + " " + shell_quote(emulator_info::get_bare_build_version()));
    ASSERT_EQ(judged.status, 0) << judged.out;
    std::string joined;
    for (std::string const &name : available)
        joined += (joined.empty() ? "" : ",") + name;
    EXPECT_EQ(judged.out, joined + "\n");
}

// Auditing only the unavailable systems leaves the others' flags and still lists them all.
TEST_F(AuditMenu, UnavailableOnlyKeepsTheAvailableOnes)
{
    mark(true, "uiroms");
    for (ui_system_info &info : m_list.sorted_list())
        if (!std::strcmp(info.driver->name, "uiromown"))
            info.available = true; // marked available although its ROMs are missing
    auto &audit = show_menu(*m, std::make_unique<menu_audit>(m->ui(), m->container()));
    ASSERT_EQ(audit.items().size(), 4u);
    m->press(ITEM_ID_ENTER);
    ASSERT_TRUE(finish(&audit));
    for (ui_system_info const &info : m_list.sorted_list())
        EXPECT_EQ(info.available, std::strcmp(info.driver->name, "uiroms") != 0) << info.driver->name;
    std::ifstream in(file(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("uiromown"), std::string::npos);
    EXPECT_EQ(text.str().find("uiroms\r"), std::string::npos);
}

// Cancel twice goes back to the progress; cancel then select stops the audit: no file, no reset.
TEST_F(AuditMenu, CancelIsConfirmedBeforeItStops)
{
    mark(false);
    auto &audit = show_menu(*m, std::make_unique<open_audit>(m->ui(), m->container()));
    std::promise<bool> task;
    std::vector<std::future<bool>> tasks;
    tasks.push_back(task.get_future());
    audit.start_on(std::move(tasks), false);
    m->frame();
    EXPECT_EQ(audit.current_phase(), menu_audit::phase::AUDIT);
    m->press(ITEM_ID_ESC);
    EXPECT_EQ(audit.current_phase(), menu_audit::phase::CONFIRM_CANCEL);
    m->press(ITEM_ID_ESC);
    EXPECT_EQ(audit.current_phase(), menu_audit::phase::AUDIT) << "the audit goes on";
    m->press(ITEM_ID_ESC);
    ASSERT_EQ(audit.current_phase(), menu_audit::phase::CONFIRM_CANCEL);
    ASSERT_EQ(state().top(), &audit);
    task.set_value(false); // the task stops before its next system
    m->press(ITEM_ID_ENTER);
    EXPECT_EQ(state().top(), nullptr);
    EXPECT_FALSE(fs::exists(file()));
}

// The count never passes the total, also while the last systems are in flight.
TEST_F(AuditMenu, ProgressNeverShowsMoreThanTheTotal)
{
    mark(false, "uiplain");
    auto &audit = show_menu(*m, std::make_unique<open_audit>(m->ui(), m->container()));
    std::size_t const total = m_list.sorted_list().size();
    std::promise<bool> task;
    std::vector<std::future<bool>> tasks;
    tasks.push_back(task.get_future());
    audit.start_on(std::move(tasks), true);
    audit.set_audited(0);
    EXPECT_EQ(audit.progress_text(),
              "Auditing media for system 1 of " + std::to_string(total - 1) + "...\n\n" + audit.prompt());
    audit.set_audited(total + 3);
    EXPECT_EQ(audit.progress_text(), "Auditing media for system " + std::to_string(total - 1) + " of " +
                                         std::to_string(total - 1) + "...\n\n" + audit.prompt());
    task.set_value(true);
}

} // namespace
