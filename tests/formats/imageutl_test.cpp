// Extension lists built without duplicates.
#include "formats/imageutl.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// The calls build on one buffer, so each starts from the list the last one left. Entries compare
// without case and the first spelling stays: "WAV,cas" after "wav" adds only "cas".
TEST(ImageSpecifyExtension, AppendsEachEntryOnceInOrder)
{
    char buffer[256] = "";
    image_specify_extension(buffer, sizeof(buffer), "wav");
    image_specify_extension(buffer, sizeof(buffer), "WAV,cas");
    EXPECT_STREQ("wav,cas", buffer);
    // Null, an empty text and the empty pieces between commas add nothing.
    image_specify_extension(buffer, sizeof(buffer), nullptr);
    image_specify_extension(buffer, sizeof(buffer), "");
    image_specify_extension(buffer, sizeof(buffer), ",,tfa,,CAS,tfb,tfa");
    EXPECT_STREQ("wav,cas,tfa,tfb", buffer);

    // The text never passes the buffer: the entry that does not fit is cut.
    char small[8] = "";
    // Seven characters and the terminator fill the buffer: "abc," takes four, which leaves three
    // for "def", and "x" is not reached.
    image_specify_extension(small, sizeof(small), "abc,defgh,x");
    EXPECT_STREQ("abc,def", small);
    EXPECT_EQ(7u, std::string(small).size());
}

} // namespace

namespace
{

// An entry must match whole, so "im" does not find "ima" and "dsk,ima" does not match across a
// comma. One leading dot is dropped; a second one counts as text.
TEST(ImageFindExtension, MatchesOneEntryWithoutCase)
{
    struct row
    {
        char const *list, *ext;
        bool found;
    };
    for (row const &r : {row{"dsk,ima,img", "IMA", true}, row{"dsk,ima,img", ".img", true},
                         row{"dsk,ima,img", "im", false}, row{"dsk,ima,img", "dsk,ima", false}, row{"dsk", "", false},
                         row{"wav", "..wav", false}, row{"wav,WAV2", ".Wav", true}, row{"wav,WAV2", "wav2", true},
                         row{"wav,WAV2", "wa", false}, row{"wav,WAV2", "wav,", false}})
        EXPECT_EQ(r.found, image_find_extension(r.list, r.ext)) << r.list << " " << r.ext;
}

// Exact powers of two give their exponent, while 0 and positive values between powers give -1.
// Negative values such as -4 are expected to give 0, not -1.
TEST(ImageHelpers, Log2AndTheCcittCrc)
{
    for (auto const &[value, log] : {std::pair{1, 0},
                                     {2, 1},
                                     {1024, 10},
                                     {4096, 12},
                                     {0, -1},
                                     {3, -1},
                                     {6, -1},
                                     {6144, -1},
                                     {-4, 0},
                                     {-8, 0},
                                     {1 << 30, 30}})
        EXPECT_EQ(log, compute_log2(value)) << value;
    // CRC-16/CCITT-FALSE of "123456789" is 0x29B1; the ID field A1 A1 A1 FE 00 00 01 02 of a
    // sector header checks to 0xCA6F.
    EXPECT_EQ(0x29b1, ccitt_crc16(0xffff, "123456789", 9));
    u8 const id[] = {0xa1, 0xa1, 0xa1, 0xfe, 0, 0, 1, 2};
    EXPECT_EQ(0xca6f, ccitt_crc16(0xffff, id, sizeof(id)));
    u16 crc = 0xffff;
    // Feeding the CRC back in byte by byte must agree with the call over the whole block.
    for (u8 b : id)
        crc = ccitt_crc16_one(crc, b);
    EXPECT_EQ(0xca6f, crc);
    // Entry 1 is the polynomial itself, as its single bit is shifted out on the last of the eight
    // steps.
    EXPECT_EQ(0x1021, ccitt_crc16_table[1]);
}

} // namespace
