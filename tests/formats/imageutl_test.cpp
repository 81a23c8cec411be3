// Extension lists built without duplicates.
#include "imageutl.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(ImageSpecifyExtension, AppendsEachEntryOnceInOrder)
{
    char buffer[256] = "";
    image_specify_extension(buffer, sizeof(buffer), "wav");
    image_specify_extension(buffer, sizeof(buffer), "WAV,cas");
    EXPECT_STREQ("wav,cas", buffer);
    image_specify_extension(buffer, sizeof(buffer), nullptr);
    image_specify_extension(buffer, sizeof(buffer), "");
    image_specify_extension(buffer, sizeof(buffer), ",,tfa,,CAS,tfb,tfa");
    EXPECT_STREQ("wav,cas,tfa,tfb", buffer);

    // The text never passes the buffer: the entry that does not fit is cut.
    char small[8] = "";
    image_specify_extension(small, sizeof(small), "abc,defgh,x");
    EXPECT_STREQ("abc,def", small);
    EXPECT_EQ(7u, std::string(small).size());
}

} // namespace
