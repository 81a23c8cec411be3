// Translation catalogues: a known good catalogue is loaded, then the input as a catalogue, then
// texts are looked up through every overload. A load either reports what it loaded or fails
// with an error message and leaves the good catalogue in place.
#include "fuzzsupport.h"

#include "lib/util/ioprocs.h"
#include "lib/util/language.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace
{

constexpr char GOOD_KEY[] = "fuzz good key";
constexpr char GOOD_TRANSLATION[] = "fuzz good translation";

// A little-endian MO file: the header entry, GOOD_KEY, and one text in a context.
std::vector<std::uint8_t> const &good_catalogue()
{
    static std::vector<std::uint8_t> const s_data = []
    {
        std::vector<std::pair<std::string, std::string>> const entries{
            {std::string(), std::string("Content-Type: text/plain; charset=UTF-8\n")},
            {std::string(GOOD_KEY), std::string(GOOD_TRANSLATION)},
            {std::string("menu\004Open"), std::string("Ouvrir")}};
        std::uint32_t const count = std::uint32_t(entries.size());
        std::uint32_t const original = 28;
        std::uint32_t const translated = original + 8 * count;
        std::vector<std::uint32_t> words{0x950412de, 0, count, original, translated, 0, 0};
        std::string strings;
        std::uint32_t const base = translated + 8 * count;
        std::vector<std::uint32_t> tables(4 * count);
        for (std::uint32_t i = 0; i < count; ++i)
        {
            tables[2 * i] = std::uint32_t(entries[i].first.size());
            tables[2 * i + 1] = base + std::uint32_t(strings.size());
            strings += entries[i].first;
            strings += '\0';
        }
        for (std::uint32_t i = 0; i < count; ++i)
        {
            tables[2 * (count + i)] = std::uint32_t(entries[i].second.size());
            tables[2 * (count + i) + 1] = base + std::uint32_t(strings.size());
            strings += entries[i].second;
            strings += '\0';
        }
        words.insert(words.end(), tables.begin(), tables.end());
        std::vector<std::uint8_t> result(4 * words.size() + strings.size());
        for (std::size_t i = 0; i < words.size(); ++i)
            for (unsigned b = 0; b < 4; ++b)
                result[4 * i + b] = std::uint8_t(words[i] >> (8 * b));
        std::memcpy(result.data() + 4 * words.size(), strings.data(), strings.size());
        return result;
    }();
    return s_data;
}

bool good_key_translates()
{
    return std::string_view(util::lang_translate(GOOD_KEY)) == GOOD_TRANSLATION;
}

bool reported_loaded()
{
    for (auto const &message : zelk::fuzz::capture().messages())
        if ((message.first == OSD_OUTPUT_CHANNEL_VERBOSE) && message.second.starts_with("Loaded "))
            return true;
    return false;
}

// Every overload, with the text and with the text in the context.
void look_up(std::string const &context, std::string const &text)
{
    (void)util::lang_translate(text.c_str());
    (void)util::lang_translate(std::string_view(text));
    (void)util::lang_translate(context.c_str(), text.c_str());
    (void)util::lang_translate(context.c_str(), std::string_view(text));
    (void)util::lang_translate(std::string_view(context), std::string_view(text));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
    auto const &good = good_catalogue();
    util::random_read::ptr stream = util::ram_read(good.data(), good.size());
    if (!stream)
        zelk::fuzz::contract_broken("ram_read refused the good catalogue");
    zelk::fuzz::capture().clear();
    util::load_translation(*stream);
    if (!good_key_translates() || zelk::fuzz::error_count())
        zelk::fuzz::contract_broken("the good catalogue did not load");

    stream = util::ram_read(data, size);
    if (!stream)
        zelk::fuzz::contract_broken("ram_read refused the input");
    zelk::fuzz::capture().clear();
    util::load_translation(*stream);
    if (!reported_loaded() && !(good_key_translates() && zelk::fuzz::error_count()))
        zelk::fuzz::contract_broken("a load that neither reported \"Loaded\" nor kept the catalogue with an error");

    // The texts the input holds (split at its NULs, as the catalogue stores them), each also
    // in the context of the one before it.
    look_up("menu", "Open");
    look_up(std::string(), GOOD_KEY);
    std::string previous;
    std::size_t pieces = 0;
    for (std::size_t pos = 0; pos < size && pieces < 64; ++pieces)
    {
        auto const *const start = reinterpret_cast<char const *>(data) + pos;
        std::size_t const length = strnlen(start, size - pos);
        std::string piece(start, length);
        look_up(previous, piece);
        previous = std::move(piece);
        pos += length + 1;
    }
    return 0;
}
