// The 7-Zip reader over arbitrary bytes: open from memory, walk every member, decompress each.
// A run by hand, from the build folder of the fuzz preset:
//   fuzz/lib/util/un7z_seeds corpus && fuzz/lib/util/un7z_fuzz -max_total_time=600 corpus
#include "ioprocs.h"
#include "osdoutput.h"
#include "unzip.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Members larger than this are only asked to decompress into a buffer too small for them.
constexpr std::uint64_t k_largest_member = std::uint64_t(64) << 20;

class silent_output : public osd_output
{
public:
    silent_output() { osd_output::push(this); }
    void output_callback(osd_output_channel, util::detail::format_argument_pack<std::ostream> const &) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
    static silent_output quiet;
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
