// Choosing the UI language from the options: catalogues built by msgfmt, in both byte orders.
#include "frontend/ui/translation.h"

#include "emu/emuopts.h"

#include "lib/util/language.h"

#include "tests/support/outputcapture.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

using namespace zelk::test;

// Builds a small gettext catalogue in a temporary directory, points the options at it and checks
// what load_translation makes of them. The result is read through util::lang_translate, which
// takes no catalogue argument, so the loaded one is state shared by the whole process.
class Translation : public TempDirTest
{
protected:
    // Without this, "Bonjour" could still be the answer in a later test of the same process.
    void TearDown() override { util::unload_translation(); }

    void build_catalogue(char const *endianness)
    {
        std::filesystem::create_directories(tmp("lang/Foo_Bar"));
        // The first entry is the catalogue's header, naming the charset; the second is the one
        // message looked up.
        write_file(tmp("hello.po"), "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                                    "msgid \"Hello\"\nmsgstr \"Bonjour\"\n");
        // The option sets the byte order of the .mo file's integers, so on any host one of the two
        // orders has to be swapped when read.
        command_result const made =
            run_command("msgfmt --endianness=" + std::string(endianness) + " -o " +
                        shell_quote(tmp("lang/Foo_Bar/strings.mo")) + " " + shell_quote(tmp("hello.po")));
        ASSERT_EQ(made.status, 0);
    }
};

TEST_F(Translation, LoadsTheCatalogueTheLanguageNamesAndUnloadsIt)
{
    ZELK_REQUIRE_TOOL("msgfmt");
    for (char const *endianness : {"little", "big"})
    {
        build_catalogue(endianness);
        emu_options options;
        options.set_value("languagepath", tmp("lang"), OPTION_PRIORITY_CMDLINE);
        options.set_value("verbose", 1, OPTION_PRIORITY_CMDLINE);
        // The folder is Foo_Bar: the space becomes an underscore and the parentheses go.
        options.set_value("language", "Foo (Bar)", OPTION_PRIORITY_CMDLINE);
        output_capture capture;
        load_translation(options);
        EXPECT_STREQ(util::lang_translate("Hello"), "Bonjour") << endianness;
        // The catalogue reader adds its own verbose lines after this one.
        std::string const loading = "Loading translation file " + tmp("lang") + "/Foo_Bar/strings.mo\n";
        EXPECT_EQ(capture.verbose().substr(0, loading.size()), loading);
        EXPECT_EQ(capture.errors(), "");

        options.set_value("language", "", OPTION_PRIORITY_CMDLINE);
        // Loading again must drop the catalogue, so the lookup returns its own key.
        load_translation(options);
        EXPECT_STREQ(util::lang_translate("Hello"), "Hello") << endianness;
    }
}

// No catalogue is built here, so opening it fails and lookups fall back to the key.
TEST_F(Translation, MissingCatalogueIsReportedByItsFolderName)
{
    emu_options options;
    options.set_value("languagepath", tmp("lang"), OPTION_PRIORITY_CMDLINE);
    options.set_value("language", "Foo (Bar)", OPTION_PRIORITY_CMDLINE);
    output_capture capture;
    load_translation(options);
    EXPECT_EQ(capture.errors(), "Error opening translation file Foo_Bar\n");
    EXPECT_STREQ(util::lang_translate("Hello"), "Hello");
}

} // namespace
