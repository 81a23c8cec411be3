// The end of every command that writes to standard output or the info channel: a full disk, a
// closed pipe or /dev/full must not pass for success.
#ifndef ZELK_FRONTEND_STDOUTCHECK_H
#define ZELK_FRONTEND_STDOUTCHECK_H

#include <exception>

// The shell's code for a death by SIGPIPE, which the ignored signal no longer gives: a reader that
// went away (`zelk -listfull | head -1`) ends the command quietly, as Unix programs do.
constexpr int EXIT_STANDARD_OUTPUT_CLOSED = 141;

// Thrown when the reader of standard output has gone; the front end ends with
// EXIT_STANDARD_OUTPUT_CLOSED and no message.
class standard_output_closed : public std::exception
{
public:
    char const *what() const noexcept override { return "standard output closed"; }
};

// Flushes std::cout and stdout; throws standard_output_closed when the reader has gone and
// emu_fatalerror (exit 3) when anything written failed otherwise.
void check_standard_output();

#endif
