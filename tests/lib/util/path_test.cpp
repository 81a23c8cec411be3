/*
 * Of the 256 char values from -128 to 127, only '/' separates folders.
 */
#include "lib/util/path.h"

#include <gtest/gtest.h>

namespace
{

TEST(Path, OnlyTheSlashSeparatesFolders)
{
    static_assert(util::is_directory_separator('/'));
    for (int c = -128; c < 128; ++c)
        EXPECT_EQ(util::is_directory_separator(char(c)), c == '/') << c;
}

} // namespace
