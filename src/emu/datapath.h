// The folders the program ships (plug-ins, bgfx chains and shaders, translations, web pages),
// found from any working folder.
#ifndef ZELK_EMU_DATAPATH_H
#define ZELK_EMU_DATAPATH_H

#include <string>
#include <string_view>

class core_options;

// The folders a search-path option names, as they are searched: a value the user set is used as
// given; each folder of the option's default is looked for in the working folder, then beside
// the program, then in the install's share/zelk. Empty for an unknown option.
std::string emu_data_path(core_options const &options, std::string_view name);

#endif
