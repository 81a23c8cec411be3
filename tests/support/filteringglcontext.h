// A GL context that hides entry points: it forwards everything to a real context but answers
// null for the names it was given, as a driver without them would. Header-only, so only the
// programs that use it link GL.
#ifndef ZELK_TESTS_SUPPORT_FILTERINGGLCONTEXT_H
#define ZELK_TESTS_SUPPORT_FILTERINGGLCONTEXT_H

#include "osd/modules/opengl/osd_opengl.h"

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace zelk::test
{

class filtering_gl_context : public osd_gl_context
{
public:
    filtering_gl_context(std::unique_ptr<osd_gl_context> inner, std::set<std::string> hidden)
        : m_inner(std::move(inner)), m_hidden(std::move(hidden))
    {
    }

    // Names separated by commas.
    static std::set<std::string> names(std::string const &list)
    {
        std::set<std::string> result;
        std::istringstream words(list);
        for (std::string word; std::getline(words, word, ',');)
            if (!word.empty())
                result.insert(word);
        return result;
    }

    void MakeCurrent() override { m_inner->MakeCurrent(); }
    char const *LastErrorMsg() override { return m_inner->LastErrorMsg(); }
    void *getProcAddress(char const *name) override
    {
        return m_hidden.count(name) ? nullptr : m_inner->getProcAddress(name);
    }
    int SetSwapInterval(int interval) override { return m_inner->SetSwapInterval(interval); }
    void SwapBuffer() override { m_inner->SwapBuffer(); }

private:
    std::unique_ptr<osd_gl_context> m_inner;
    std::set<std::string> m_hidden;
};

} // namespace zelk::test

#endif
