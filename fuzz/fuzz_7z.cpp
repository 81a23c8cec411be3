// The 7-Zip reader over arbitrary bytes: open from memory, walk every member, decompress each.
#include "fuzzsupport.h"

#include "lib/util/ioprocs.h"
#include "lib/util/unzip.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Members larger than this are only asked to decompress into a buffer too small for them.
constexpr std::uint64_t k_largest_member = std::uint64_t(64) << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
    zelk::fuzz::capture().clear();
    util::archive_file::ptr archive;
    if (util::archive_file::open_7z(util::ram_read(data, size), archive))
        return 0;
    std::uint8_t byte = 0;
    archive->decompress(&byte, 1); // nothing current yet

    std::vector<std::uint8_t> buffer;
    std::vector<std::string> names;
    auto const extract = [&archive, &buffer]
    {
        std::uint64_t const length = archive->current_uncompressed_length();
        buffer.resize(std::size_t((length <= k_largest_member) ? length : 16));
        archive->decompress(buffer.data(), buffer.size());
    };
    for (int i = archive->first_file(); i >= 0; i = archive->next_file())
    {
        names.push_back(archive->current_name());
        extract();
    }
    // Backwards by name, which switches blocks, and by CRC.
    for (auto name = names.rbegin(); name != names.rend(); ++name)
    {
        if (archive->search(*name, true) >= 0)
        {
            extract();
            if (archive->search(archive->current_crc()) >= 0)
                extract();
        }
    }
    return 0;
}
