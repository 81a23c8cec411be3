/*
 * Times util::lang_translate, with and without a context, against a hash map that holds the same
 * texts. One fixture, shared by the benchmarks, builds a gettext MO catalogue in memory, indexes
 * its strings in the map and then loads it through core_file and load_translation. Each benchmark
 * fetches the fixture before its loop, so the building stays outside the measured time. Each pass
 * then looks up all 10,000 keys and reports them as items, and the ratio lines at the end pair the
 * library's benchmarks with the map's.
 */
#include "bench/support/benchsupport.h"
#include "lib/util/corefile.h"
#include "lib/util/language.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace
{

constexpr std::size_t key_count = 10000;
// Gettext's own convention for MO files: context and message are joined by byte 4 into a single
// original string.
constexpr char context_separator = '\004';

// 10,000 texts without a context and the same texts in one of 16 contexts, their translations,
// and the catalogue made of them, loaded once.
struct catalogue_fixture
{
    // The vectors of messages, contexts, context keys and translations run in parallel: index i
    // means the same text in each of them.
    std::vector<std::string> messages;
    std::vector<std::string> contexts;
    // For i = 17 the context is "context1" (17 % 16), so the key is "context1", byte 4, "Menu
    // entry number 17".
    std::vector<std::string> context_keys; // context, byte 4, message
    // Every entry of the catalogue, as views into `mo` laid out as the loaded catalogue is.
    std::unordered_map<std::string_view, std::string_view> map;
    std::vector<std::string> translations;
    // The views in `map` point into this buffer, so it must not be changed or reallocated once the
    // map is filled.
    std::string mo;
    util::core_file::ptr file;

    catalogue_fixture()
    {
        for (std::size_t i = 0; i < key_count; ++i)
        {
            messages.push_back("Menu entry number " + std::to_string(i));
            contexts.push_back("context" + std::to_string(i % 16));
            context_keys.push_back(contexts.back() + context_separator + messages.back());
            translations.push_back("Eintrag Nummer " + std::to_string(i));
        }
        // Little-endian MO: header, both tables, then the strings, each with its NUL.
        std::vector<std::pair<std::string, std::string>> entries{{"", "Content-Type: text/plain; charset=UTF-8\n"}};
        for (std::size_t i = 0; i < key_count; ++i)
        {
            entries.emplace_back(messages[i], translations[i]);
            // The context entry gets the same translation as the plain one, so the catalogue holds
            // 20,000 texts plus the header entry with the empty original.
            entries.emplace_back(context_keys[i], translations[i]);
        }
        // Shifts the value out lowest byte first, so the layout does not depend on the host's byte
        // order: 28 becomes 1C 00 00 00.
        auto const word = [](std::string &out, std::uint32_t value)
        {
            for (int b = 0; b < 4; ++b)
                out += char(value >> (8 * b));
        };
        std::uint32_t const count = std::uint32_t(entries.size());
        // 28 is the header's size, seven words of 4 bytes. With 20,001 entries at 8 bytes per
        // table row, the originals' table starts at 28, the translations' table at 160,036 and the
        // strings at 320,044.
        std::uint32_t const originals = 28, translated = originals + 8 * count;
        std::uint32_t offset = translated + 8 * count;
        std::string tables[2], strings;
        std::vector<std::size_t> places; // where each original and translation starts in `strings`
        for (auto const &[original, translation] : entries)
        {
            for (int t = 0; t < 2; ++t)
            {
                std::string const &text = t ? translation : original;
                // A table row is a length and a file offset. The length leaves out the terminating
                // NUL, as MO requires, while the NUL still takes a byte in `strings`: the empty
                // first original sits at 320,044 and its translation at 320,045.
                word(tables[t], std::uint32_t(text.size()));
                word(tables[t], offset + std::uint32_t(strings.size()));
                places.push_back(strings.size());
                strings += text;
                strings += '\0';
            }
        }
        // Magic number, revision 0, entry count, the offsets of the two tables, then size and
        // offset of the optional hash table, both zero because there is none.
        for (std::uint32_t const w : {0x950412deu, 0u, count, originals, translated, 0u, 0u})
            word(mo, w);
        mo += tables[0] + tables[1] + strings;
        // Runs only after `mo` has its final contents, since appending could move the buffer under
        // the views. It starts at 1 to leave out the header entry; entry e has its original at
        // places[2 * e] and its translation at the next index.
        for (std::size_t e = 1; e < entries.size(); ++e)
            map.emplace(std::string_view(mo.data() + offset + places[2 * e], entries[e].first.size()),
                        std::string_view(mo.data() + offset + places[2 * e + 1], entries[e].second.size()));
        if (util::core_file::open_ram(mo.data(), mo.size(), OPEN_FLAG_READ, file))
            std::abort();
        util::load_translation(*file);
        // Compares contents, not pointers. Without this check a catalogue that failed to take
        // effect would go unnoticed and the benchmarks would time misses.
        if (util::lang_translate(messages[1].c_str()) != std::string_view(translations[1]))
            std::abort();
    }
};

// Built on the first call and kept until the program ends, so the benchmarks share one catalogue
// and the map's views stay valid.
catalogue_fixture &fixture()
{
    static catalogue_fixture instance;
    return instance;
}

void BM_lang_translate(benchmark::State &state)
{
    catalogue_fixture &f = fixture();
    for (auto _ : state)
        for (std::string const &message : f.messages)
            benchmark::DoNotOptimize(util::lang_translate(message.c_str()));
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(key_count));
}
BENCHMARK(BM_lang_translate);

// The same look-ups in a map of views, each starting from the same NUL-terminated text.
void BM_map_find(benchmark::State &state)
{
    catalogue_fixture &f = fixture();
    for (auto _ : state)
        for (std::string const &message : f.messages)
        {
            // Going through c_str() makes the view measure the text again, since lang_translate
            // too is given only a pointer and no length.
            auto const found = f.map.find(std::string_view(message.c_str()));
            benchmark::DoNotOptimize(found == f.map.end() ? message.c_str() : found->second.data());
        }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(key_count));
}
BENCHMARK(BM_map_find);

void BM_lang_translate_context(benchmark::State &state)
{
    catalogue_fixture &f = fixture();
    for (auto _ : state)
        for (std::size_t i = 0; i < key_count; ++i)
            benchmark::DoNotOptimize(util::lang_translate(f.contexts[i].c_str(), f.messages[i].c_str()));
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(key_count));
}
BENCHMARK(BM_lang_translate_context);

// What a caller of the map would do with a context: compose the key in a string reserved once,
// then find it.
void BM_map_find_context(benchmark::State &state)
{
    catalogue_fixture &f = fixture();
    for (auto _ : state)
        for (std::size_t i = 0; i < key_count; ++i)
        {
            char const *const context = f.contexts[i].c_str();
            char const *const message = f.messages[i].c_str();
            std::size_t const context_length = std::strlen(context), message_length = std::strlen(message);
            // A new string for each look-up, so its allocation is part of the cost. Reserving the
            // full length first means the appends never have to grow it: "context5" and "Menu
            // entry number 5" need 8 + 1 + 19 = 28 characters.
            std::string key;
            key.reserve(context_length + 1 + message_length);
            key.append(context, context_length).append(1, context_separator).append(message, message_length);
            auto const found = f.map.find(std::string_view(key));
            benchmark::DoNotOptimize(found == f.map.end() ? message : found->second.data());
        }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(key_count));
}
BENCHMARK(BM_map_find_context);

// Finding ready-made context keys: the floor, which no lookup that composes its key can reach.
void BM_map_find_prebuilt(benchmark::State &state)
{
    catalogue_fixture &f = fixture();
    for (auto _ : state)
        for (std::size_t i = 0; i < key_count; ++i)
        {
            auto const found = f.map.find(std::string_view(f.context_keys[i]));
            benchmark::DoNotOptimize(found == f.map.end() ? f.messages[i].c_str() : found->second.data());
        }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(key_count));
}
BENCHMARK(BM_map_find_prebuilt);

// The benchmarks are named here as text, so these strings have to follow any renaming of the
// functions above.
ZELK_BENCH_RATIO("BM_lang_translate", "BM_map_find", 1.2);
ZELK_BENCH_RATIO("BM_lang_translate_context", "BM_map_find_context", 1.2);
// Infinity exceeds any finite ratio, so this pair sets no bound: the ready-made keys skip the
// composing that a context look-up has to do.
ZELK_BENCH_RATIO("BM_lang_translate_context", "BM_map_find_prebuilt", std::numeric_limits<double>::infinity());

} // namespace
