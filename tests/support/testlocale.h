// A locale built for one test with localedef, so that tests can run in codesets other than UTF-8.
#ifndef ZELK_TESTS_SUPPORT_TESTLOCALE_H
#define ZELK_TESTS_SUPPORT_TESTLOCALE_H

#include "testsupport.h"

#include <string>
#include <string_view>

namespace zelk::test
{

// Builds a locale from a source definition and a character map (such as "en_US" and
// "ISO-8859-1", from Debian's locales data) in a temporary folder and makes it the current
// locale of every category. The previous locale and LOCPATH come back on destruction.
class generated_locale
{
public:
    generated_locale(std::string_view source, std::string_view charmap);
    ~generated_locale();
    generated_locale(generated_locale const &) = delete;
    generated_locale &operator=(generated_locale const &) = delete;

    bool active() const { return m_active; }
    std::string const &error() const { return m_error; }

private:
    temp_folder m_folder;
    std::string m_previous_locale;
    std::string m_previous_locpath;
    bool m_had_locpath = false;
    bool m_active = false;
    std::string m_error;
};

// Records a failure under CI=true, a skip otherwise, when the locale could not be built.
bool require_locale(generated_locale const &locale);

} // namespace zelk::test

// Declares `name` as a generated locale and leaves the test when it could not be built.
#define ZELK_GENERATED_LOCALE(name, source, charmap)                                                                   \
    ::zelk::test::generated_locale name(source, charmap);                                                              \
    if (!::zelk::test::require_locale(name))                                                                           \
    return

#endif
