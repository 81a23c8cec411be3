// CHD files: the input is opened as a CHD file from memory, without a parent and with a small
// fixed one (seeds name its digest), and what opens is walked: hunk_info and read_hunk of its
// hunks, read_bytes of ranges the input chooses, the metadata chain, and a cdrom_file over it.
// A failed open must leave the object closed; a read may fail but never crash.
#include "fuzzsupport.h"

#include "lib/util/cdrom.h"
#include "lib/util/chd.h"
#include "lib/util/corefile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

// An uncompressed parent of 8 hunks of 4096 bytes whose overall digest is twenty 0x77 bytes.
chd_file &parent()
{
    static chd_file *const file = []
    {
        char const *dir = std::getenv("TMPDIR");
        static std::string path = std::string(dir && *dir ? dir : "/tmp") + "/zelk-fuzz-chd-parent-XXXXXX";
        int const fd = mkstemp(path.data());
        if (fd < 0)
            zelk::fuzz::contract_broken("no temporary file");
        close(fd);
        static char removed_at_exit[4096];
        path.copy(removed_at_exit, sizeof(removed_at_exit) - 1);
        std::atexit([] { std::remove(removed_at_exit); });

        chd_file::chd_codec_type const none[4] = {};
        {
            chd_file chd;
            if (chd.create(path, 8 * 4096, 4096, 512, none))
                zelk::fuzz::contract_broken("cannot make the parent");
            std::vector<std::uint8_t> data(8 * 4096);
            for (std::size_t i = 0; i < data.size(); ++i)
                data[i] = std::uint8_t(i * 13 + i / 512);
            chd.write_bytes(0, data.data(), std::uint32_t(data.size()));
        }
        std::FILE *const out = std::fopen(path.c_str(), "r+b");
        std::uint8_t const digest[20] = {0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77,
                                         0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77};
        std::fseek(out, 84, SEEK_SET);
        std::fwrite(digest, 1, sizeof(digest), out);
        std::fclose(out);
        auto *const chd = new chd_file;
        if (chd->open(path))
            zelk::fuzz::contract_broken("cannot open the parent");
        return chd;
    }();
    return *file;
}

// Deterministic numbers from the input, for the ranges read.
std::uint64_t mix(std::uint8_t const *data, std::size_t size, std::uint64_t salt)
{
    std::uint64_t hash = 0xcbf29ce484222325u ^ salt;
    for (std::size_t i = 0; i < size; i += 1 + size / 64)
        hash = (hash ^ data[i]) * 0x100000001b3u;
    return hash;
}

void walk(chd_file &chd, std::uint8_t const *data, std::size_t size)
{
    // Hunks: at most 64 MiB or 65,536 of them decoded, and the last one.
    std::vector<std::uint8_t> buffer(chd.hunk_size());
    std::uint32_t const hunks = chd.hunk_count();
    std::uint32_t const budget =
        std::clamp<std::uint32_t>((64u << 20) / std::max<std::uint32_t>(chd.hunk_size(), 1), 1, 65536);
    for (std::uint32_t h = 0; h < hunks; h = (h + 1 == budget && hunks > budget) ? hunks - 1 : h + 1)
    {
        chd_file::chd_codec_type codec = 0;
        std::uint32_t compbytes = 0;
        chd.hunk_info(h, codec, compbytes);
        chd.read_hunk(h, buffer.data());
    }

    std::vector<std::uint8_t> bytes(65536);
    for (std::uint64_t salt = 0; salt < 8; ++salt)
    {
        std::uint64_t const value = mix(data, size, salt);
        std::uint64_t const offset = chd.logical_size() ? value % chd.logical_size() : value;
        chd.read_bytes(offset, bytes.data(), std::uint32_t((value >> 40) % bytes.size()));
    }

    std::vector<std::uint8_t> metadata;
    std::uint32_t tag = 0;
    std::uint8_t flags = 0;
    for (std::uint32_t index = 0;
         index < 64 && !chd.read_metadata(chd_file::metadata_tag_any, index, metadata, tag, flags); ++index)
    {
    }
    chd.compute_overall_sha1(chd.raw_sha1());

    try
    {
        cdrom_file cd(&chd);
        std::uint8_t sector[cdrom_file::CD_SECTOR_BYTES];
        cdrom_file::toc const &toc = cd.get_toc();
        if (toc.track_count > cdrom_file::CD_TRACK_LIMIT)
            zelk::fuzz::contract_broken("more than 99 tracks");
        for (std::uint32_t t = 0; t < toc.track_count; ++t)
        {
            std::uint32_t const start = toc.tracks[t].logical_frame_offset;
            for (std::uint32_t type : {std::uint32_t(cdrom_file::TRACK_ANY), std::uint32_t(cdrom_file::TRACK_MODE1),
                                       std::uint32_t(cdrom_file::TRACK_MODE1_RAW)})
                cd.read_data(start, sector, type);
            cd.read_subcode(start, sector);
        }
    }
    catch (cdrom_file::open_error const &)
    {
    }
    catch (chd_file::failure const &)
    {
    }
}

void check_closed(chd_file const &chd)
{
    if (chd.opened() || chd.hunk_count() || chd.hunk_size() || chd.logical_size())
        zelk::fuzz::contract_broken("a failed open left the object open or with sizes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
    zelk::fuzz::capture().clear();
    for (chd_file *with : {static_cast<chd_file *>(nullptr), &parent()})
    {
        util::core_file::ptr file;
        if (util::core_file::open_ram_copy(data, size, OPEN_FLAG_READ, file))
            zelk::fuzz::contract_broken("open_ram_copy refused the input");
        chd_file chd;
        if (chd.open(util::random_read_write::ptr(std::move(file)), false, with))
            check_closed(chd);
        else
            walk(chd, data, size);
    }
    return 0;
}
