// Core host services: ticks and sleeping, the command line, the environment and the console's
// exit request.
#ifndef ZELK_LIB_OSDCORE_OSDCORE_H
#define ZELK_LIB_OSDCORE_OSDCORE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Ticks of the host's monotonic clock (nanoseconds on Linux).
using osd_ticks_t = std::uint64_t;

osd_ticks_t osd_ticks() noexcept;
osd_ticks_t osd_ticks_per_second() noexcept;

// Sleeps for at least the given number of ticks, truncated to whole milliseconds; 0 yields the processor.
void osd_sleep(osd_ticks_t duration) noexcept;

// The program's arguments as UTF-8 strings, taken byte for byte from main's argv.
std::vector<std::string> osd_get_command_line(int argc, char *argv[]);

// Expands $NAME, ${NAME} and a leading "~/" from the environment; NAME is the longest run of
// ASCII letters, digits and '_'. Anything that does not name a set variable stays as written.
std::string osd_subst_env(std::string_view text);

// The value of an environment variable, or null when it is not set.
char const *osd_getenv(char const *name) noexcept;

// Sets a variable (copied); with overwrite 0 a variable that is set keeps its value. Returns 0
// on success. Call it from the main thread only: other threads read the environment.
int osd_setenv(char const *name, char const *value, int overwrite) noexcept;

// Asks the running machine to exit in order. The console control handler calls it from its own
// thread; it never touches the machine itself.
void osd_request_exit() noexcept;

// Hands each request over once: the machine's main loop polls it and schedules the exit.
bool osd_take_exit_request() noexcept;
// Whether a request waits to be taken, leaving it for the main loop: long work within a frame
// asks it to end early.
bool osd_exit_requested() noexcept;

#endif
