// Base64 text: the test vectors of RFC 4648 section 10, and every byte value.
#include "lib/util/base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

TEST(Base64, RfcVectorsAndEveryByte)
{
    std::pair<char const *, char const *> const vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (auto const &[plain, encoded] : vectors)
        EXPECT_EQ(util::base64_encode(plain, std::strlen(plain)), encoded) << plain;

    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += char(i);
    std::string const text = util::base64_encode(bytes.data(), bytes.size());
    // 256 bytes make 85 groups of three and one byte over, so 86 groups of four characters: 344,
    // padding included.
    EXPECT_EQ(text.size(), 344u);
    EXPECT_EQ(text.substr(0, 8), "AAECAwQF");
    // Offset 336 starts group 84, so the tail covers bytes 252 to 254 as /P3+ and the lone byte
    // 255 as /w==.
    EXPECT_EQ(text.substr(336), "/P3+/w==");
}

} // namespace
