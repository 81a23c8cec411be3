// JEDEC fuse maps: the input as a text transmission and as the binary form. A parsed map must
// survive its own text: written by jed_output (measured, then written whole) and parsed again,
// it gives the same count and fuses; the binary form must round-trip likewise.
#include "fuzzsupport.h"

#include "lib/util/ioprocs.h"
#include "lib/util/jedparse.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

bool same(jed_data const &a, jed_data const &b)
{
    return a.fuse_count == b.fuse_count && !std::memcmp(a.fuse_map, b.fuse_map, sizeof(a.fuse_map));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
    auto parsed = std::make_unique<jed_data>();
    util::random_read::ptr stream = util::ram_read(data, size);
    if (!stream)
        zelk::fuzz::contract_broken("ram_read refused the input");
    if (jed_parse(*stream, parsed.get()) == JED_OK)
    {
        std::string text(jed_output(parsed.get(), nullptr, 0), '\0');
        if (jed_output(parsed.get(), text.data(), text.size()) != text.size())
            zelk::fuzz::contract_broken("jed_output measured another size than it wrote");
        auto again = std::make_unique<jed_data>();
        util::random_read::ptr written = util::ram_read(text.data(), text.size());
        if (jed_parse(*written, again.get()) != JED_OK || !same(*parsed, *again))
            zelk::fuzz::contract_broken("the written text parses back to another map");
    }

    auto binary = std::make_unique<jed_data>();
    util::random_read::ptr bstream = util::ram_read(data, size);
    if (jedbin_parse(*bstream, binary.get()) == JED_OK)
    {
        std::vector<std::uint8_t> out(jedbin_output(binary.get(), nullptr, 0));
        jedbin_output(binary.get(), out.data(), out.size());
        if (out.size() > size || std::memcmp(out.data(), data, out.size()))
            zelk::fuzz::contract_broken("the binary form does not round-trip");
    }
    return 0;
}
