/*
 * Compiles a locale into a temporary folder, points LOCPATH at it and switches the whole process
 * to it until the object is destroyed. A failed step leaves the object inactive with an error
 * text, which require_locale turns into a skip or a failure.
 */
#include "testlocale.h"

#include <clocale>
#include <cstdlib>

namespace zelk::test
{

generated_locale::generated_locale(std::string_view source, std::string_view charmap)
{
    if (!have_tool("localedef"))
    {
        m_error = "localedef is missing";
        return;
    }
    std::string const name = "zelktest";
    command_result const built = run_command("localedef -c -i " + shell_quote(source) + " -f " + shell_quote(charmap) +
                                             " " + shell_quote(m_folder / name) + " 2>&1");
    // Judged by the file produced, not by the exit status: with -c localedef writes its output
    // despite warnings.
    if (read_file(m_folder / name + "/LC_CTYPE").empty())
    {
        m_error = "localedef could not build " + std::string(source) + "." + std::string(charmap) +
                  " (the locales package provides its sources): " + built.out;
        return;
    }

    if (char const *old = std::getenv("LOCPATH"))
    {
        m_had_locpath = true;
        m_previous_locpath = old;
    }
    // Copied into a string, because later setlocale calls may overwrite the returned buffer.
    m_previous_locale = std::setlocale(LC_ALL, nullptr);
    ::setenv("LOCPATH", m_folder.str().c_str(), 1);
    if (!std::setlocale(LC_ALL, name.c_str()))
    {
        // LOCPATH is put back here, as the destructor does nothing for an inactive object.
        m_error = "setlocale refused the generated locale";
        if (m_had_locpath)
            ::setenv("LOCPATH", m_previous_locpath.c_str(), 1);
        else
            ::unsetenv("LOCPATH");
        return;
    }
    m_active = true;
}

generated_locale::~generated_locale()
{
    if (!m_active)
        return;
    if (m_had_locpath)
        ::setenv("LOCPATH", m_previous_locpath.c_str(), 1);
    else
        ::unsetenv("LOCPATH");
    // Comes after LOCPATH is restored, so that the old name is looked up along the old path.
    std::setlocale(LC_ALL, m_previous_locale.c_str());
}

bool require_locale(generated_locale const &locale)
{
    if (locale.active())
        return true;
    GTEST_MESSAGE_(locale.error().c_str(),
                   running_under_ci() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip);
    return false;
}

} // namespace zelk::test
