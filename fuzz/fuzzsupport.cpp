/*
 * Keeps one message listener for the whole process, counts the errors it caught, and stops the
 * process with a report when a target finds a contract broken. Counting and reporting read the
 * same listener, so a target must clear it before the call it wants to judge.
 */
#include "fuzzsupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace zelk::fuzz
{

test::output_capture &capture()
{
    static test::output_capture s_capture;
    return s_capture;
}

std::size_t error_count()
{
    std::size_t count = 0;
    for (auto const &message : capture().messages())
        if (message.first == OSD_OUTPUT_CHANNEL_ERROR)
            ++count;
    return count;
}

void contract_broken(char const *what)
{
    std::fprintf(stderr, "error contract broken: %s\n", what);
    auto const &messages = capture().messages();
    for (auto const &message : messages)
        std::fprintf(stderr, "  [channel %d] %s", int(message.first), message.second.c_str());
    std::fflush(stderr);
    std::abort();
}

scratch_working_folder::scratch_working_folder(char const *prefix)
{
    // `mkdtemp` replaces the X's in place, so the pattern must be a writable string.
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        contract_broken("no scratch folder");
    m_folder = pattern;
    std::filesystem::current_path(m_folder);
}

scratch_working_folder::~scratch_working_folder()
{
    // Taking error codes keeps the destructor from throwing.
    std::error_code ignored;
    std::filesystem::current_path("/", ignored);
    std::filesystem::remove_all(m_folder, ignored);
}

} // namespace zelk::fuzz
