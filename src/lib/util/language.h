// Translated user-interface texts from one GNU gettext MO catalogue, held process-wide.
//
// Lookups give the translation of a text (optionally in a context), or the text itself when
// there is none. Every translation points into the loaded catalogue and stays valid until the
// next load or unload. Loading and unloading happen on the main thread only, never while
// another thread looks texts up: the catalogue has no lock.
#ifndef ZELK_LIB_UTIL_LANGUAGE_H
#define ZELK_LIB_UTIL_LANGUAGE_H

#include <string_view>

namespace util
{

class random_read;

// Reads a whole catalogue (in either byte order) from the stream's position and, when the file
// is sound, replaces the loaded one. Problems are reported as messages; a file that fails as a
// whole leaves the previous catalogue in place, a bad entry is dropped alone.
void load_translation(random_read &file);
void unload_translation();

char const *lang_translate(char const *message);
std::string_view lang_translate(std::string_view message);
char const *lang_translate(char const *context, char const *message);
std::string_view lang_translate(char const *context, std::string_view message);
std::string_view lang_translate(std::string_view context, std::string_view message);

} // namespace util

#endif
