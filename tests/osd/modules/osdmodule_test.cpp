/*
 * Registers recording modules with an osd_module_manager and checks how it keeps, finds, selects,
 * initialises, exits and destroys them. The modules append their callbacks to one global log,
 * while the manager's messages go to a capture owned by the fixture, so a test reads both to see
 * what happened and in which order. Tests register first, then clear the log, so that what follows
 * shows just the step under test. The last test uses the real font and sound modules to check the
 * typed forms of selection.
 */
#include "osd/modules/osdmodule.h"

#include "lib/osdcore/font_module.h"
#include "osd/modules/moduledefs.h"
#include "osd/modules/osdopts.h"
#include "osd/modules/sound_module.h"

#include "tests/support/outputcapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// Shared by the modules and the tests, and global because the creators in the table below are
// plain function pointers that can't carry a reference to a fixture.
std::vector<std::string> g_log;

// Tells its probe, init, exit and destruction by its kind, name and tag; duplicates differ by tag.
class recording_module : public osd_module
{
public:
    recording_module(char const *kind, char const *name, char const *tag, bool supported)
        : osd_module(kind, name), m_tag(tag), m_supported(supported)
    {
    }
    // Runs while m_tag still exists, since members are destroyed after the destructor body.
    ~recording_module() override { g_log.push_back("destroy " + m_tag); }

    bool probe() override
    {
        // Logged before the answer is returned, so a module that declines leaves a "probe" entry
        // too.
        g_log.push_back("probe " + m_tag);
        return m_supported;
    }
    int init(osd_options const &) override
    {
        g_log.push_back("init " + m_tag);
        return -1; // a failure the registry must not act on
    }
    void exit() override { g_log.push_back("exit " + m_tag); }

    std::string const &tag() const { return m_tag; }

private:
    std::string const m_tag;
    bool const m_supported;
};

// Tells three results apart in one string: "null" for no module, "?" for a module of another
// class, otherwise the tag, which separates a1 from a2 although both are named "a".
std::string tag_of(osd_module const *module)
{
    auto const *const recording = dynamic_cast<recording_module const *>(module);
    return recording ? recording->tag() : std::string(module ? "?" : "null");
}

// Sound modules a, b (declined), a again and c; one output module.
module_type const test_modules[] = {
    [] { return std::unique_ptr<osd_module>(std::make_unique<recording_module>("sound", "a", "a1", true)); },
    [] { return std::unique_ptr<osd_module>(std::make_unique<recording_module>("sound", "b", "b", false)); },
    [] { return std::unique_ptr<osd_module>(std::make_unique<recording_module>("sound", "a", "a2", true)); },
    [] { return std::unique_ptr<osd_module>(std::make_unique<recording_module>("sound", "c", "c", true)); },
    [] { return std::unique_ptr<osd_module>(std::make_unique<recording_module>("output", "x", "x", true)); },
};

class OsdModuleManager : public ::testing::Test
{
protected:
    // The log outlives a test. A manager local to a test body destroys its modules after the last
    // check there, and those "destroy" entries would otherwise open the next test's log.
    void SetUp() override { g_log.clear(); }

    void register_all(osd_module_manager &manager)
    {
        for (module_type const creator : test_modules)
            manager.register_module(creator);
    }

    // Being a member, it is constructed before the test body runs and so sees the output of
    // managers created there.
    zelk::test::output_capture m_output;
    osd_options m_options;
};

TEST_F(OsdModuleManager, RegistrationKeepsWhatProbesAndDestroysInRegistrationOrder)
{
    {
        // The inner scope ends the manager's life before the destruction order is checked.
        osd_module_manager manager;
        register_all(manager);
        // A null creator and a creator that returns no module are both passed over: neither adds a
        // line to the output checked next.
        manager.register_module(nullptr);
        manager.register_module([] { return std::unique_ptr<osd_module>(); });
        EXPECT_EQ(m_output.verbose(), "===> registered module a sound\n"
                                      "===> not supported b sound\n"
                                      "===> registered module a sound\n"
                                      "===> registered module c sound\n"
                                      "===> registered module x output\n");
        // A declined module goes at once; a selected one is destroyed like the rest.
        EXPECT_EQ(g_log,
                  (std::vector<std::string>{"probe a1", "probe b", "destroy b", "probe a2", "probe c", "probe x"}));
        // Picks the third of the four kept modules, so a selection that changed ownership or order
        // would show up in the destruction log.
        manager.select_module("sound", "c");
        g_log.clear();
    }
    // No "destroy b" here: that module was already gone when its probe returned false.
    EXPECT_EQ(g_log, (std::vector<std::string>{"destroy a1", "destroy a2", "destroy c", "destroy x"}));
    EXPECT_EQ(m_output.errors() + m_output.warnings() + m_output.info(), "");
}

TEST_F(OsdModuleManager, LookupsTakeTheFirstExactMatch)
{
    osd_module_manager manager;
    register_all(manager);
    struct row
    {
        char const *kind;
        char const *name;
        // Position among the kept modules of every kind, not within one kind: a1 is 0, a2 is 1, c
        // is 2 and x is 3. The declined b takes no position, which is why c is not 3. A failed
        // lookup gives -1.
        int index;
        char const *tag;
    };
    row const rows[] = {
        {"sound", "", 0, "a1"},      {"sound", nullptr, 0, "a1"},      {"sound", "a", 0, "a1"},
        {"sound", "c", 2, "c"},      {"sound", "b", -1, "null"},       {"sound", "A", -1, "null"},
        {"Sound", "a", -1, "null"},  {"sound", "a ", -1, "null"},      {"output", "", 3, "x"},
        {"output", "a", -1, "null"}, {"midiprovider", "", -1, "null"}, {nullptr, "", -1, "null"},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(std::string(r.kind ? r.kind : "(null)") + "/" + (r.name ? r.name : "(null)"));
        EXPECT_EQ(manager.get_module_index(r.kind, r.name), r.index);
        EXPECT_EQ(manager.type_has_name(r.kind, r.name), r.index >= 0);
        EXPECT_EQ(tag_of(manager.get_module_generic(r.kind, r.name)), r.tag);
    }
}

TEST_F(OsdModuleManager, ModuleNamesComeInRegistrationOrderUpToTheLimit)
{
    osd_module_manager manager;
    register_all(manager);
    struct row
    {
        char const *kind;
        int max;
        std::vector<std::string> names;
    };
    // For "sound" the limit 2 stops after both modules named "a", duplicates included, and leaves
    // out c; limits of 0 and -1 give no names.
    row const rows[] = {
        {"sound", 20, {"a", "a", "c"}}, {"sound", 2, {"a", "a"}}, {"sound", 0, {}}, {"sound", -1, {}},
        {"output", 20, {"x"}},          {"midiprovider", 20, {}},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(std::string(r.kind) + " max " + std::to_string(r.max));
        char const *names[20] = {};
        // Starts at a value no row expects, so a count of 0 must have been written by the call.
        int count = 99;
        manager.get_module_names(r.kind, r.max, count, names);
        ASSERT_EQ(count, int(r.names.size()));
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(names[i], r.names[std::size_t(i)]);
        // Entries past the count must still be null, which catches writes beyond the limit, such
        // as a third name when the limit is 2.
        for (int i = count; i < 20; ++i)
            EXPECT_EQ(names[i], nullptr);
    }
}

TEST_F(OsdModuleManager, SelectionByOptionFallsBackToTheFirstOfTheKind)
{
    struct row
    {
        char const *kind;
        char const *value; // null: leave the option at its default
        char const *tag;
        char const *warning;
    };
    // An empty value matches the first module of the kind, so "sound" with "" gives a1 silently.
    // For "midiprovider" the same empty name matches nothing, so the warning appears with an empty
    // value, hence its two spaces, and the fallback finds nothing either.
    row const rows[] = {
        {"sound", "auto", "a1", ""},
        {"sound", nullptr, "a1", ""}, // the default is "auto"
        {"sound", "", "a1", ""},
        {"sound", "c", "c", ""},
        {"sound", "a", "a1", ""}, // of two modules with one name, the first
        {"sound", "foo", "a1", "Value foo not supported for option sound - falling back to auto\n"},
        {"sound", "b", "a1", "Value b not supported for option sound - falling back to auto\n"}, // probe failed
        {"sound", "C", "a1", "Value C not supported for option sound - falling back to auto\n"},
        {"sound", "none", "a1", "Value none not supported for option sound - falling back to auto\n"},
        {"output", "x", "x", ""},
        // No option of that name: the first of the kind, or nothing at all.
        {"midiprovider", nullptr, "null", "Value  not supported for option midiprovider - falling back to auto\n"},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(std::string(r.kind) + " = " + (r.value ? r.value : "(default)"));
        // Options and manager are new for each row, so neither a value nor a selection carries
        // over to the next.
        osd_options options;
        if (r.value)
            options.set_value(r.kind, r.value, 0);
        osd_module_manager manager;
        register_all(manager);
        // The capture is shared by the rows; without this, a warning from one row would be counted
        // again in the next.
        m_output.clear();
        g_log.clear();

        osd_module *const selected = manager.select_module_options(options, r.kind);
        EXPECT_EQ(tag_of(selected), r.tag);
        EXPECT_EQ(m_output.warnings(), r.warning);
        // The selection is what init reaches.
        manager.init(options);
        // With no selection the log must stay empty, so init doesn't reach modules that are merely
        // registered.
        EXPECT_EQ(g_log, selected ? std::vector<std::string>{"init " + tag_of(selected)} : std::vector<std::string>{});
        g_log.clear();
    }
}

TEST_F(OsdModuleManager, SelectionWithoutAModuleOfTheKindGivesNull)
{
    osd_options options;
    osd_module_manager manager;
    register_all(manager);
    m_output.clear();
    g_log.clear();

    EXPECT_EQ(manager.select_module("midiprovider"), nullptr);
    // Selecting by name directly has no fallback: b was declined at registration, so the result is
    // null although other sound modules exist. The option-based selection above falls back to a1
    // for the same name.
    EXPECT_EQ(manager.select_module("sound", "b"), nullptr);
    // "auto" asks for no name, so no module at all is no warning.
    EXPECT_EQ(manager.select_module_options(options, "monitorprovider"), nullptr);
    EXPECT_EQ(m_output.warnings(), "");
    // Neither failed selection may have left a null entry behind, so init and exit have nothing to
    // call.
    manager.init(options);
    manager.exit();
    EXPECT_TRUE(g_log.empty());
}

TEST_F(OsdModuleManager, InitFollowsTheSelectionAndExitUnwindsIt)
{
    osd_module_manager manager;
    register_all(manager);
    g_log.clear();

    // Selecting a module twice lists it twice, so it is initialised and exited twice.
    EXPECT_EQ(tag_of(manager.select_module("sound", "c")), "c");
    EXPECT_EQ(tag_of(manager.select_module("sound")), "a1");
    EXPECT_EQ(tag_of(manager.select_module("output", "")), "x");
    EXPECT_EQ(tag_of(manager.select_module("sound", "c")), "c");

    manager.init(m_options);
    // Order of selection, not of registration: c comes first although it was registered after a1.
    EXPECT_EQ(g_log, (std::vector<std::string>{"init c", "init a1", "init x", "init c"}));
    g_log.clear();
    manager.exit();
    // The exact reverse of the init order, with c at both ends because it was selected first and
    // last.
    EXPECT_EQ(g_log, (std::vector<std::string>{"exit c", "exit x", "exit a1", "exit c"}));
    g_log.clear();

    // The selection is empty now: a second exit and a further init reach nobody.
    manager.exit();
    manager.init(m_options);
    EXPECT_TRUE(g_log.empty());

    // The next machine selects afresh from the same registered modules.
    EXPECT_EQ(tag_of(manager.select_module("sound", "a")), "a1");
    // The a1 that was exited above is initialised again, so exit must leave the registered modules
    // alive.
    manager.init(m_options);
    manager.exit();
    EXPECT_EQ(g_log, (std::vector<std::string>{"init a1", "exit a1"}));
}

TEST_F(OsdModuleManager, TypedSelectionSeesTheKindInterface)
{
    osd_module_manager manager;
    manager.register_module(FONT_NONE);
    manager.register_module(SOUND_NONE);

    font_module *const font = manager.select_module<font_module *>("uifontprovider");
    ASSERT_NE(font, nullptr);
    // Casting back to osd_module gives both sides one pointer type, so the comparison shows that
    // the typed call returned the registered object itself.
    EXPECT_EQ(dynamic_cast<osd_module *>(font), manager.get_module_generic("uifontprovider", "none"));
    // A module of this kind exists, but it doesn't implement the requested interface, so the typed
    // call gives null.
    EXPECT_EQ(manager.select_module<sound_module *>("uifontprovider"), nullptr);
    EXPECT_NE(manager.select_module_options<sound_module *>(m_options, "sound"), nullptr);
}

} // namespace
