// The debugger's help: a fixed table of topics found by exact tag, alias or unique beginning.
#ifndef ZELK_EMU_DEBUG_DEBUGHELP_H
#define ZELK_EMU_DEBUG_DEBUGHELP_H

#include <cstddef>
#include <string_view>

// The text of a topic, never null; an ambiguous request lists the candidates (that text is
// replaced by the next ambiguous request), and anything else gives the top-level text.
char const *debug_get_help(std::string_view tag);

// How many topics the lookup holds so far: it fills only as far as requests have needed.
std::size_t debug_help_topics_loaded();

#endif
