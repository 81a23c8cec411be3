// The command reader: which texts act, and that one read may carry several commands.
#include "osd/modules/output/outputcommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using cmd = output_command;

TEST(OutputCommands, ReadsEachPieceOfARead)
{
    struct
    {
        std::string data;
        std::vector<cmd> expected;
    } const cases[] = {
        {"zelk_message = 0,1\r", {cmd::pause}},
        {"zelk_message = 0,0\r", {cmd::resume}},
        {"zelk_message = 1,1\r", {cmd::save_auto}},
        {"zelk_message = 1,0\r", {cmd::load_auto}},
        // no line end at all, runs of separators, "=" without spaces
        {"zelk_message = 0,1", {cmd::pause}},
        {"zelk_message=0,1", {cmd::pause}},
        {"  zelk_message  ==  1,1\n", {cmd::save_auto}},
        // two commands in one read both act, whatever ends their lines
        {"zelk_message = 0,1\rzelk_message = 1,1\n", {cmd::pause, cmd::save_auto}},
        {"zelk_message = 0,1\r\n\r\nzelk_message = 0,0", {cmd::pause, cmd::resume}},
        // trailing characters after a number are ignored, as atoi would
        {"zelk_message = 0,1xyz\r", {cmd::pause}},
        {"zelk_message = 1,0,7\r", {cmd::load_auto}},
        {"zelk_message = 0,1 trailing words\r", {cmd::pause}},
        // ignored: other pairs, other keys, missing or non-numeric numbers, overflow
        {"zelk_message = 1,2\r", {}},
        {"zelk_messages = 0,1\r", {}},
        {"ZELK_MESSAGE = 0,1\r", {}},
        {"zelk_message = 1\r", {}},
        {"zelk_message = ,\r", {}},
        {"zelk_message = 1,x\r", {}},
        {"zelk_message = x,1\r", {}},
        {"zelk_message = 99999999999,1\r", {}},
        {"zelk_message = 1,99999999999999999999\r", {}},
        {"zelk_message = -0,1\r", {cmd::pause}},
        {"zelk_message\r", {}},
        {"zelk_message = 0\r,1", {}},
        {"", {}},
        {"\r\n\r\n", {}},
        {std::string("zelk_message = 0,1\0\r", 21), {cmd::pause}},
        {std::string("zelk_\0message = 0,1\r", 21), {}},
    };
    for (auto const &c : cases)
    {
        SCOPED_TRACE(c.data);
        std::vector<cmd> got;
        parse_output_commands(c.data, got);
        EXPECT_EQ(got, c.expected);
    }
}

TEST(OutputCommands, AppendsToWhatIsThere)
{
    std::vector<cmd> got{cmd::resume};
    parse_output_commands("zelk_message = 1,1", got);
    EXPECT_EQ(got, (std::vector<cmd>{cmd::resume, cmd::save_auto}));
}

} // namespace
