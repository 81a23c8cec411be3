// The program on a host with no sound device (an ALSA card that does not exist) and no
// compositor: zelk's own warning, and the libraries' own lines only on the verbose channel.
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using zelk::test::run_command;
using zelk::test::shell_quote;

TEST(SoundHost, LibraryMessagesGoToTheVerboseChannel)
{
    ZELK_REQUIRE_TOOL("timeout");
    struct
    {
        char const *module;
        char const *warning;
        char const *chatter;
    } const cases[] = {
        {"sdl", "Sound: SDL could not open audio: ", "ALSA lib "},
        {"portaudio", "PortAudio error: Invalid device", "JACK: "},
    };
    zelk::test::temp_folder const work;
    for (auto const &c : cases)
    {
        for (bool const verbose : {false, true})
        {
            SCOPED_TRACE(std::string(c.module) + (verbose ? " -verbose" : ""));
            // ALSA keeps allocations in the plug-ins it unloads before exit, where a leak check can no
            // longer tell whose they are: this run is not leak-checked.
            std::string const command =
                "cd " + shell_quote(work.str()) +
                " && env -u SDL_VIDEODRIVER -u DISPLAY -u XDG_RUNTIME_DIR -u WAYLAND_DISPLAY SDL_AUDIODRIVER=alsa "
                "ALSA_CARD=nosuchcard ASAN_OPTIONS=detect_leaks=0 timeout 60 " +
                shell_quote(ZELK_PROGRAM) + " -sound " + c.module + " -seconds_to_run 1" +
                (verbose ? " -verbose" : "") + " 2>&1";
            zelk::test::command_result const r = run_command(command);
            EXPECT_EQ(r.status, 0) << r.out;
            EXPECT_NE(r.out.find(c.warning), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find(c.chatter) != std::string::npos, verbose) << r.out;
            EXPECT_EQ(r.out.find("XDG_RUNTIME_DIR") != std::string::npos, verbose) << r.out;
        }
    }
}

} // namespace
