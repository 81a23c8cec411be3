// The ZIP reader over an archive held in memory: opening, walking every member, searching, and
// decompressing each member of at most 16 MiB into a buffer of exactly its size (ASan sees any
// write past it) and into one a byte short.
#include "fuzzsupport.h"

#include "lib/util/hashing.h"
#include "lib/util/ioprocs.h"
#include "lib/util/unzip.h"

#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

namespace
{

constexpr std::uint64_t MAX_MEMBER = std::uint64_t(16) << 20;

// A failure has a condition and exactly one error message; a success has no error message.
void check(std::error_condition const &err, bool succeeded, char const *what)
{
    std::size_t const errors = zelk::fuzz::error_count();
    if (!succeeded && (!err || (errors != 1)))
        zelk::fuzz::contract_broken(what);
    if (succeeded && errors)
        zelk::fuzz::contract_broken(what);
}

void decompress_current(util::archive_file &zip)
{
    std::uint64_t const length = zip.current_uncompressed_length();
    if (length > MAX_MEMBER)
        return;

    // Uninitialised on purpose: only what decompress writes may be read back.
    auto const size = std::size_t(length);
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[size]);
    zelk::fuzz::capture().clear();
    std::error_condition err = zip.decompress(buffer.get(), size);
    check(err, !err, "decompress into a buffer of the member's size");
    if (!err)
    {
        util::crc32_creator crc;
        crc.append(buffer.get(), std::uint32_t(size));
        if (crc.finish() != zip.current_crc())
            zelk::fuzz::contract_broken("decompressed bytes differ from the member's CRC-32");
    }
    buffer.reset();

    if (size)
    {
        std::unique_ptr<std::uint8_t[]> short_buffer(new std::uint8_t[size - 1]);
        zelk::fuzz::capture().clear();
        err = zip.decompress(short_buffer.get(), size - 1);
        check(err, !err, "decompress into a buffer a byte short");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
    zelk::fuzz::capture().clear();
    util::random_read::ptr stream = util::ram_read(data, size);
    if (!stream)
        zelk::fuzz::contract_broken("ram_read refused the input");
    util::archive_file::ptr zip;
    std::error_condition const err = util::archive_file::open_zip(std::move(stream), zip);
    check(err, !err && zip, "open_zip");
    if (!zip)
        return 0;

    bool have_first = false;
    std::string first_name;
    std::uint32_t first_crc = 0;
    for (int found = zip->first_file(); found >= 0; found = zip->next_file())
    {
        if (!have_first && !zip->current_is_directory())
        {
            have_first = true;
            first_name = zip->current_name();
            first_crc = zip->current_crc();
        }
        (void)zip->current_last_modified();
        decompress_current(*zip);
    }

    // Each search starts over from the first member.
    zip->search(first_name, true);
    zip->search(first_crc);
    if (zip->search(first_crc, first_name, false) >= 0)
        decompress_current(*zip);
    return 0;
}
