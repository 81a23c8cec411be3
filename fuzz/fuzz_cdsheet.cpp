// CD sheets: the first byte of the input chooses the sheet's extension (cue, toc, gdi, nrg, iso,
// and a name without one), the rest is written as the sheet into a temporary folder holding one
// small track file, "track.bin". parse_toc reads it; what parses is opened as a cdrom_file and
// the first and last frame of each track are read. What the parsers print goes to /dev/null.
#include "fuzzsupport.h"

#include "lib/util/cdrom.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

std::string const &folder()
{
    static std::string const path = []
    {
        char const *dir = std::getenv("TMPDIR");
        std::string name = std::string(dir && *dir ? dir : "/tmp") + "/zelk-fuzz-cdsheet-XXXXXX";
        if (!mkdtemp(name.data()))
            zelk::fuzz::contract_broken("no temporary folder");
        static char removed_at_exit[4096];
        name.copy(removed_at_exit, sizeof(removed_at_exit) - 1);
        std::atexit([] { std::filesystem::remove_all(removed_at_exit); });

        // Ten frames of 2352 bytes: a raw Mode 1 sync at the start of each.
        std::vector<std::uint8_t> track(10 * 2352, 0x5a);
        for (std::size_t f = 0; f < 10; ++f)
        {
            track[f * 2352] = 0;
            for (int i = 1; i < 11; ++i)
                track[f * 2352 + i] = 0xff;
            track[f * 2352 + 11] = 0;
        }
        std::FILE *const file = std::fopen((name + "/track.bin").c_str(), "wb");
        if (!file)
            zelk::fuzz::contract_broken("cannot write the track file");
        std::fwrite(track.data(), 1, track.size(), file);
        std::fclose(file);
        return name;
    }();
    return path;
}

// Standard output and error go to /dev/null while it lives.
class silenced
{
public:
    silenced()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        m_out = dup(1);
        m_err = dup(2);
        int const null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        close(null);
    }
    ~silenced()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(m_out, 1);
        dup2(m_err, 2);
        close(m_out);
        close(m_err);
    }
    silenced(silenced const &) = delete;
    silenced &operator=(silenced const &) = delete;

private:
    int m_out, m_err;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
    if (size == 0)
        return 0;
    static char const *const names[] = {"disc.cue", "disc.toc", "disc.gdi", "disc.nrg", "disc.iso", "disc"};
    std::string const path = folder() + "/" + names[data[0] % std::size(names)];
    std::FILE *const file = std::fopen(path.c_str(), "wb");
    if (!file)
        zelk::fuzz::contract_broken("cannot write the sheet");
    if (size > 1 && std::fwrite(data + 1, 1, size - 1, file) != size - 1)
        zelk::fuzz::contract_broken("short write of the sheet");
    std::fclose(file);

    silenced const quiet;
    auto toc = std::make_unique<cdrom_file::toc>();
    auto info = std::make_unique<cdrom_file::track_input_info>();
    if (!cdrom_file::parse_toc(path, *toc, *info) && toc->track_count > cdrom_file::CD_TRACK_LIMIT)
        zelk::fuzz::contract_broken("a sheet gave more than 99 tracks");

    try
    {
        cdrom_file cd(path);
        std::uint8_t sector[cdrom_file::CD_SECTOR_BYTES];
        cdrom_file::toc const &parsed = cd.get_toc();
        for (std::uint32_t t = 0; t < parsed.track_count; ++t)
        {
            std::uint32_t const start = parsed.tracks[t].logical_frame_offset;
            cd.read_data(start, sector, cdrom_file::TRACK_ANY);
            cd.read_data(start + parsed.tracks[t].logical_frames - 1, sector, cdrom_file::TRACK_MODE1);
            cd.read_data(parsed.tracks[t].physical_frame_offset, sector, cdrom_file::TRACK_ANY, true);
            cd.read_subcode(start, sector);
        }
    }
    catch (cdrom_file::open_error const &)
    {
    }
    std::filesystem::remove(path);
    return 0;
}
