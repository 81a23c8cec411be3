/*
 * Makes repeatable test data in memory, writes bytes to disk and runs outside commands. Failures
 * come back as values, such as an empty string, false, -1 or the folder's problem text, so the
 * caller has to look at them. The program runner prepares the arguments and the child's set-up,
 * spawns, then waits, so one call covers the child's whole life.
 */
#include "benchfiles.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

extern char **environ;

namespace zelk::bench
{

// Reads at most 255 characters, so a longer line comes back cut short; the command's exit status
// is not looked at.
std::string first_output_line(std::string const &command)
{
    std::string result;
    if (std::FILE *const pipe = ::popen(command.c_str(), "r"))
    {
        char buffer[256];
        if (std::fgets(buffer, sizeof(buffer), pipe))
            result = buffer;
        ::pclose(pipe);
    }
    return result;
}

void fill_mixed(std::vector<std::uint8_t> &out, std::size_t size, std::uint32_t seed)
{
    static char const text[] = "the quick brown fox jumps over the lazy dog ";
    std::uint32_t state = seed;
    out.clear();
    out.reserve(size);
    while (out.size() < size)
    {
        // The unsigned state wraps at 32 bits. Its top two bits choose the next stretch: 0 or 1
        // adds 44 bytes of text, 2 a run of 64 equal bytes, 3 adds 48 noise bytes. Seed 0 gives
        // 1013904223 first, below 2^30, so its data opens with text.
        state = state * 1664525u + 1013904223u;
        switch (state >> 30)
        {
        case 0:
        case 1:
            out.insert(out.end(), text, text + sizeof(text) - 1);
            break;
        case 2:
            out.insert(out.end(), 64, std::uint8_t(state >> 8));
            break;
        default:
            for (int i = 0; i < 48; ++i)
            {
                state = state * 1664525u + 1013904223u;
                out.push_back(std::uint8_t(state >> 24));
            }
            break;
        }
    }
    // The last stretch can run past size, by at most 63 bytes; the excess is cut here.
    out.resize(size);
}

std::vector<std::uint8_t> mixed_data(std::size_t size, std::uint32_t seed)
{
    std::vector<std::uint8_t> out;
    fill_mixed(out, size, seed);
    return out;
}

std::string mixed_script_text(std::size_t size)
{
    static char const sample[] =
        "The quick brown fox jumps over the lazy dog. "
        "Falsches \xC3\x9C"
        "ben von Xylophonmusik qu\xC3\xA4lt jeden gr\xC3\xB6\xC3\x9F"
        "eren Zwerg. "
        "\xCE\x9E\xCE\xB5\xCF\x83\xCE\xBA\xCE\xB5\xCF\x80\xCE\xAC\xCE\xB6\xCF\x89 \xCF\x84\xE1\xBD\xB4\xCE\xBD "
        "\xD0\xA1\xD1\x8A\xD0\xB5\xD1\x88\xD1\x8C \xD0\xB6\xD0\xB5 \xD0\xB5\xD1\x89\xD1\x91 "
        "\xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9 "
        "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\xA8\xE0\xA5\x8D\xE0\xA4\xA6\xE0\xA5\x80 "
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88 "
        "\xE4\xB8\xAD\xE6\x96\x87\xE6\xB5\x8B\xE8\xAF\x95 \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 "
        "\xF0\x9F\x98\x80\xF0\x9F\x8E\xAE\xF0\x9F\x95\xB9 0123456789\n";
    std::string result;
    while (result.size() + sizeof(sample) - 1 <= size)
        result += sample;
    return result;
}

bool write_bytes(std::string const &path, std::vector<std::uint8_t> const &data)
{
    std::FILE *const file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool const ok = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    // fclose is called first so that the file is closed even after a short write, and because
    // buffered bytes may fail only when they are flushed here.
    return (std::fclose(file) == 0) && ok;
}

int run_program(std::vector<std::string> const &args, bool quiet, char const *cwd)
{
    if (args.empty())
        return -1;
    std::vector<char *> argv;
    for (auto const &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The change of folder happens in the child alone; the benchmark's own working folder stays as
    // it was.
    if (cwd)
        posix_spawn_file_actions_addchdir_np(&actions, cwd);
    pid_t pid = 0;
    int const err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err)
        return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    // An exit code of 3 returns 3; a child ended by a signal has none and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

scratch_folder::scratch_folder(char const *prefix, char const *parent)
{
    // mkdtemp writes over the six X's in place, so it needs a writable buffer, and name then holds
    // the real folder.
    std::string name = std::string(parent) + "/" + prefix + "-XXXXXX";
    if (!::mkdtemp(name.data()))
        problem = "cannot make a temporary folder";
    else
        path = name;
}

scratch_folder::~scratch_folder()
{
    // The error_code form reports a failed removal without throwing out of the destructor; an
    // empty path means no folder was made.
    std::error_code ec;
    if (!path.empty())
        std::filesystem::remove_all(path, ec);
}

} // namespace zelk::bench
