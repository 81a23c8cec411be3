// The host's changes to the core's input type table.
#ifndef ZELK_OSD_SDL_WININPUT_H
#define ZELK_OSD_SDL_WININPUT_H

#include <vector>

class core_options;
struct input_type_entry;

// Rewrites the standard default sequences of the configure, snapshot and two recording UI
// types and of the four host types (which also get their tokens and names), and the UI toggle
// from the "uimodekey" option when it names a key. Every other entry is left alone.
void win_customize_input_type_list(core_options const &options, std::vector<input_type_entry> &typelist);

#endif
