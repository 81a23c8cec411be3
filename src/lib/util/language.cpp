/*
 * Reads a whole MO file into one word array, checks its header, tables and strings, and indexes
 * the sound entries in a hash map whose keys and values point into that array. Both are built as
 * locals and moved into the shared state at the end, so an early return changes nothing. The
 * lang_translate overloads search that map and fall back to the caller's own text; those with a
 * context go through lookup_in_context, which builds the joined key first.
 */
#include "language.h"

#include "ioprocs.h"
#include "lib/osdcore/osdoutput.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>

namespace util
{

namespace
{

// Keys and translations are views into f_translation_data; the two are replaced together.
using translation_map = std::unordered_map<std::string_view, std::pair<char const *, std::uint32_t>>;

// The array owns the bytes and the map merely points into them, so neither may be changed without
// the other.
struct translation_state
{
    std::unique_ptr<std::uint32_t[]> f_translation_data;
    translation_map f_translation_map;
};

// Built on first use, so that a lookup from another file's static initialiser is safe.
[[gnu::always_inline]] inline translation_state &state()
{
    static translation_state s_state;
    return s_state;
}

constexpr std::uint32_t MO_MAGIC = 0x950412de;
// What the magic number looks like when the file was written in the byte order opposite to the
// host's.
constexpr std::uint32_t MO_MAGIC_SWAPPED = 0xde120495;
constexpr std::uint64_t MO_HEADER_SIZE = 20; // magic, revision, count and the two table offsets

// A key of a text in a context, as the MO format stores it: context, byte 4, message.
constexpr char CONTEXT_SEPARATOR = '\004';
// Longest joined key, in bytes and with its separator, that is built without a heap allocation.
constexpr std::size_t CONTEXT_KEY_BUFFER = 256;

// Reverses the four bytes: 0x11223344 becomes 0x44332211.
std::uint32_t swap_bytes(std::uint32_t value)
{
    return (value >> 24) | ((value >> 8) & 0x0000ff00) | ((value << 8) & 0x00ff0000) | (value << 24);
}

// Joins context, separator and message into one key and looks that up. Context "menu" with message
// "Open" gives a key of 4 + 1 + 4 = 9 bytes. An empty map, a failed allocation and a missing entry
// all give back the message itself.
std::string_view lookup_in_context(std::string_view context, std::string_view message)
{
    translation_map const &map = state().f_translation_map;
    if (map.empty())
        return message;

    // Short keys are built on the stack; longer ones need one temporary string.
    std::size_t const length = context.size() + 1 + message.size();
    char buffer[CONTEXT_KEY_BUFFER];
    std::string long_key;
    char *key = buffer;
    if (length > sizeof(buffer))
    {
        try
        {
            long_key.resize(length);
        }
        catch (std::bad_alloc const &)
        {
            return message;
        }
        key = long_key.data();
    }
    std::memcpy(key, context.data(), context.size());
    key[context.size()] = CONTEXT_SEPARATOR;
    std::memcpy(key + context.size() + 1, message.data(), message.size());

    // The joined key serves the search alone. What is returned views either the catalogue or the
    // caller's message, never this local buffer.
    auto const found = map.find(std::string_view(key, length));
    return found != map.end() ? std::string_view(found->second.first, found->second.second) : message;
}

} // anonymous namespace

void unload_translation()
{
    translation_state &s = state();
    // The map goes first, so that it never holds views of freed bytes.
    s.f_translation_map = translation_map();
    s.f_translation_data.reset();
}

void load_translation(random_read &file)
{
    std::uint64_t size = 0;
    // A failed length query counts as an empty file and is reported by the size check below.
    if (file.length(size))
        size = 0;
    if (size < MO_HEADER_SIZE)
    {
        osd_printf_error("Error reading translation file: %u-byte file is too small to contain translation data\n",
                         size);
        return;
    }

    // Whole words, the padding zeroed, so that the tables can be read in place.
    std::uint64_t const words = (size + 3) / 4;
    std::unique_ptr<std::uint32_t[]> data;
    if (words <= SIZE_MAX / sizeof(std::uint32_t))
        data.reset(new (std::nothrow) std::uint32_t[std::size_t(words)]);
    if (!data)
    {
        osd_printf_error("Failed to allocate %u bytes to load translation data file\n", size);
        return;
    }
    // Cleared before the read, which may fill the last word in part: a 21-byte file takes 6 words
    // and leaves three bytes of the sixth at zero. The header check guarantees at least 5 words,
    // so the index cannot wrap.
    data[words - 1] = 0;

    std::size_t actual = 0;
    file.read(data.get(), std::size_t(size), actual); // only the count delivered matters
    if (actual < size)
    {
        osd_printf_error("Error reading translation file: requested %u bytes but got %u bytes\n", size,
                         std::uint64_t(actual));
        return;
    }

    if (data[0] != MO_MAGIC && data[0] != MO_MAGIC_SWAPPED)
    {
        osd_printf_error("Error reading translation file: unrecognized magic number 0x%08X\n", data[0]);
        return;
    }
    bool const swap = data[0] == MO_MAGIC_SWAPPED;
    // Takes an index in words, not bytes, and gives the value in host order; index 2 is byte
    // offset 8.
    auto const word = [&](std::uint64_t index) { return swap ? swap_bytes(data[index]) : data[index]; };

    std::uint32_t const count = word(2);
    std::uint32_t const original = word(3);
    std::uint32_t const translated = word(4);
    // The tables are indexed as 32-bit words in the array, so an offset between two words could
    // not be addressed.
    if ((original % 4) || (translated % 4))
    {
        osd_printf_error("Error reading translation file: table offsets %u and %u are not word-aligned\n", original,
                         translated);
        return;
    }
    std::uint64_t const original_base = original / 4;
    std::uint64_t const translated_base = translated / 4;
    // Each table entry is two words, length then offset. With 3 entries at byte offset 28 the
    // table ends at 4 * (7 + 6) = 52, so the file needs at least 52 bytes. The 64-bit arithmetic
    // keeps a huge count from wrapping past this check.
    if ((4 * (original_base + 2 * std::uint64_t(count))) > size)
    {
        osd_printf_error("Error reading translation file: %u-entry original string table at offset %u extends "
                         "past end of %u-byte file\n",
                         count, original, size);
        return;
    }
    if ((4 * (translated_base + 2 * std::uint64_t(count))) > size)
    {
        osd_printf_error("Error reading translation file: %u-entry translated string table at offset %u extends "
                         "past end of %u-byte file\n",
                         count, translated, size);
        return;
    }
    osd_printf_verbose("Reading translation file: %u strings, original table at word offset %u, translated table "
                       "at word offset %u\n",
                       count, original_base, translated_base);

    char const *const bytes = reinterpret_cast<char const *>(data.get());
    // The string must end, with its NUL, inside the file.
    auto const string_fits = [&](std::uint32_t length, std::uint32_t offset, std::uint32_t index, char const *kind)
    {
        // Equality is refused too, because the NUL sits at offset + length. In a 100-byte file,
        // offset 90 with length 9 has its NUL at byte 99 and passes; length 10 does not.
        if ((std::uint64_t(length) + offset) >= size)
        {
            osd_printf_error("Error reading translation file: %u-byte %s string %u at offset %u extends past end "
                             "of %u-byte file\n",
                             length, kind, index, offset, size);
            return false;
        }
        // The overloads returning a plain pointer hand out these bytes without a length, so the
        // terminator must really be there.
        if (bytes[std::uint64_t(offset) + length])
        {
            osd_printf_error("Error reading translation file: %u-byte %s string %u at offset %u is not correctly "
                             "NUL-terminated\n",
                             length, kind, index, offset);
            return false;
        }
        return true;
    };

    // Filled as a local, so that running out of memory halfway leaves the loaded catalogue as it
    // was.
    translation_map map;
    try
    {
        // Entry 0 is the catalogue's header, whose source text is empty.
        for (std::uint32_t i = 1; i < count; ++i)
        {
            std::uint32_t const original_length = word(original_base + 2 * std::uint64_t(i));
            std::uint32_t const original_offset = word(original_base + 2 * std::uint64_t(i) + 1);
            if (!string_fits(original_length, original_offset, i, "original"))
                continue;
            std::uint32_t const translated_length = word(translated_base + 2 * std::uint64_t(i));
            std::uint32_t const translated_offset = word(translated_base + 2 * std::uint64_t(i) + 1);
            if (!string_fits(translated_length, translated_offset, i, "translated"))
                continue;

            char const *const key = bytes + original_offset;
            char const *const translation = bytes + translated_offset;
            // emplace leaves an existing key alone, so the first of several equal source texts
            // wins and later ones are merely reported.
            auto const [entry, added] =
                map.emplace(std::string_view(key, original_length), std::make_pair(translation, translated_length));
            if (!added)
            {
                osd_printf_warning("Loading translation file: translation %u '%s'='%s' conflicts with previous "
                                   "translation '%s'='%s'\n",
                                   i, key, translation, entry->first.data(), entry->second.first);
            }
        }
    }
    catch (std::bad_alloc const &)
    {
        osd_printf_error("Failed to allocate %u bytes to load translation data file\n", size);
        return;
    }
    osd_printf_verbose("Loaded %u translated string from file\n", std::uint64_t(map.size()));

    translation_state &s = state();
    // Moving the pointer does not move the array, so the views in the new map stay valid. The old
    // array is freed here while the old map still refers to it; no lookup may come between these
    // two lines.
    s.f_translation_data = std::move(data);
    s.f_translation_map = std::move(map);
}

char const *lang_translate(char const *message)
{
    translation_map const &map = state().f_translation_map;
    // The null test must come before the string_view is made, since that measures the text.
    if (!message || map.empty())
        return message;
    auto const found = map.find(std::string_view(message));
    return found != map.end() ? found->second.first : message;
}

std::string_view lang_translate(std::string_view message)
{
    translation_map const &map = state().f_translation_map;
    auto const found = map.find(message);
    return found != map.end() ? std::string_view(found->second.first, found->second.second) : message;
}

char const *lang_translate(char const *context, char const *message)
{
    // A null context gives the message untranslated; it does not fall back to a lookup without
    // context.
    if (!context || !message)
        return message;
    std::string_view const result = lookup_in_context(context, message);
    // Translations and the message itself are both NUL-terminated.
    return result.data();
}

std::string_view lang_translate(char const *context, std::string_view message)
{
    return context ? lookup_in_context(context, message) : message;
}

std::string_view lang_translate(std::string_view context, std::string_view message)
{
    return lookup_in_context(context, message);
}

} // namespace util
