/*
 * Searches and extends comma-separated extension lists in place, and supplies the logarithm and
 * checksum helpers; list_holds is the membership test behind both image_find_extension and
 * image_specify_extension.
 */
#include "imageutl.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace
{

bool same_letters(std::string_view a, std::string_view b) noexcept
{
    // The size test comes first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) {
                                                  return std::tolower(static_cast<unsigned char>(x)) ==
                                                         std::tolower(static_cast<unsigned char>(y));
                                              });
}

// An empty list counts as one empty entry, so it holds an empty extension.
bool list_holds(std::string_view list, std::string_view entry) noexcept
{
    while (true)
    {
        std::size_t const comma = list.find(',');
        if (same_letters(list.substr(0, comma), entry))
            return true;
        if (comma == std::string_view::npos)
            return false;
        list.remove_prefix(comma + 1);
    }
}

} // namespace

bool image_find_extension(char const *extensions, char const *ext)
{
    if (!extensions || !ext)
        return false;
    std::string_view wanted(ext);
    if (wanted.find(',') != std::string_view::npos)
        return false;
    if (!wanted.empty() && wanted.front() == '.')
        wanted.remove_prefix(1);
    return list_holds(extensions, wanted);
}

int compute_log2(int value) noexcept
{
    if (value < 0)
        return 0;
    // value & (value - 1) clears the lowest set bit and leaves zero only for a power of two: 12 &
    // 11 is 8, so 12 gives -1, while 512 goes on to give 9.
    if (value == 0 || (value & (value - 1)))
        return -1;
    int k = 0;
    while (value > 1)
    {
        value >>= 1;
        ++k;
    }
    return k;
}

u16 ccitt_crc16(u16 crc, void const *data, std::size_t length) noexcept
{
    u8 const *const bytes = static_cast<u8 const *>(data);
    for (std::size_t i = 0; i < length; ++i)
        crc = ccitt_crc16_one(crc, bytes[i]);
    return crc;
}

void image_specify_extension(char *buffer, std::size_t buffer_size, char const *extensions)
{
    if (!buffer || buffer_size == 0 || !extensions || !*extensions)
        return;
    std::string_view rest(extensions);
    while (!rest.empty())
    {
        std::size_t const comma = rest.find(',');
        std::string_view const entry = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        std::size_t length = std::strlen(buffer);
        // The buffer is searched afresh on each pass, so a repeat within extensions is skipped
        // too.
        if (entry.empty() || (length != 0 && list_holds(std::string_view(buffer, length), entry)))
            continue;
        auto const append = [&](std::string_view text)
        {
            // The std::min keeps room at 0 instead of wrapping when the text already exceeds the
            // limit. With a size of 8 and "d77," held, 3 characters still fit and a longer entry
            // is cut.
            std::size_t const room = buffer_size - 1 - std::min(length, buffer_size - 1);
            std::size_t const count = std::min(room, text.size());
            std::memcpy(buffer + length, text.data(), count);
            length += count;
            buffer[length] = '\0';
        };
        if (length != 0)
            append(",");
        append(entry);
    }
}
