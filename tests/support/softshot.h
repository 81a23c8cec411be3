// The software renderer's drawing of the first window's primitive list, for judging a window's
// captured picture against the same frame.
#ifndef ZELK_TESTS_SUPPORT_SOFTSHOT_H
#define ZELK_TESTS_SUPPORT_SOFTSHOT_H

#include <string>

namespace zelk::test
{

// Draws the list the first window drew last at the window's size (nearest or bilinear
// sampling) and writes it to the file as an opaque PNG; a problem is told on stderr.
void write_window_soft_png(std::string const &file, bool bilinear);

} // namespace zelk::test

#endif
