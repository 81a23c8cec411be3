// Commands that output clients send: "zelk_message = A,B". Data from the network is hostile:
// nothing here is sized or indexed by what it reads, and numbers are read with a bound, so any
// bytes give commands or nothing, never a fault.
#ifndef ZELK_OSD_MODULES_OUTPUT_OUTPUTCOMMAND_H
#define ZELK_OSD_MODULES_OUTPUT_OUTPUTCOMMAND_H

#include "osd/modules/output_module.h"

#include <optional>
#include <string_view>
#include <vector>

// One command text: tokens split at runs of spaces and "="; the key must be exactly
// "zelk_message" and the value two decimal numbers around a comma (trailing characters after
// each number ignored). Only the pairs 0,1 0,0 1,1 and 1,0 mean something.
std::optional<output_command> parse_output_command(std::string_view text);

// One read: every non-empty piece between "\r" and "\n" is a command text. Appends the
// commands found, in order.
void parse_output_commands(std::string_view data, std::vector<output_command> &commands);

#endif
