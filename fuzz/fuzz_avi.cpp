// The AVI reader: the input goes to a temporary file, which is opened and, when it opens, read
// frame by frame and channel by channel and listed. A failed open must leave no object.
#include "fuzzsupport.h"

#include "lib/util/aviio.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

std::string const &scratch_path()
{
    static std::string const path = []
    {
        char const *dir = std::getenv("TMPDIR");
        std::string name = std::string(dir && *dir ? dir : "/tmp") + "/zelk-fuzz-avi-XXXXXX";
        int const fd = mkstemp(name.data());
        if (fd < 0)
            zelk::fuzz::contract_broken("no temporary file");
        close(fd);
        // The handler runs after this string's destructor (it was registered while the string
        // was being made), so it removes a copy that has no destructor.
        static char removed_at_exit[4096];
        name.copy(removed_at_exit, sizeof(removed_at_exit) - 1);
        std::atexit([] { std::remove(removed_at_exit); });
        return name;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
    std::string const &path = scratch_path();
    std::FILE *const file = std::fopen(path.c_str(), "wb");
    if (!file)
        zelk::fuzz::contract_broken("cannot write the temporary file");
    if (size && std::fwrite(data, 1, size, file) != size)
        zelk::fuzz::contract_broken("short write of the temporary file");
    std::fclose(file);

    avi_file::ptr avi;
    avi_file::error const err = avi_file::open(path, avi);
    if (err != avi_file::error::SUCCESS)
    {
        if (avi)
            zelk::fuzz::contract_broken("a failed open left an object");
        return 0;
    }
    if (!avi)
        zelk::fuzz::contract_broken("a successful open gave no object");

    avi_file::movie_info const &info = avi->get_movie_info();
    bitmap_yuy16 yuv(64, 64);
    bitmap_argb32 argb;
    for (std::uint32_t f = 0; f < 4; ++f)
    {
        if (info.video_width <= 64 && info.video_height <= 64)
            avi->read_video_frame(f, yuv);
        if (std::uint64_t(info.video_width) * info.video_height <= 4096 * 4096)
            avi->read_uncompressed_video_frame(f, argb);
    }
    std::vector<std::int16_t> sound(4096);
    for (int channel = 0; channel < int(info.audio_channels) && channel < 8; ++channel)
        avi->read_sound_samples(channel, 0, std::uint32_t(sound.size()), sound.data());

    // the listing goes to standard output; keep it out of the fuzzer's own
    std::fflush(stdout);
    if (std::freopen("/dev/null", "w", stdout))
        avi->printf_chunks();
    return 0;
}
