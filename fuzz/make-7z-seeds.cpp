// Writes the 7-Zip fuzzer's seed corpus into the folder named on the command line: archives from
// the tests' 7z writer, sound and hostile, and, when 7z is on the PATH, small archives of every
// supported method and a few unsupported ones made by 7z itself.
#include "tests/support/sevenzipwriter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

namespace sz = zelk::test::sevenzip;

// A file that cannot be opened also gives false, since writing to a failed stream leaves it
// failed.
bool write(std::filesystem::path const &path, std::string const &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

std::string text(std::size_t size)
{
    std::string result;
    // The numbers run 0, 919, 838 and so on, the same on each run. Whole lines are added until
    // `size` is reached, then the last is cut to fit.
    for (unsigned i = 0; result.size() < size; ++i)
        result += "line " + std::to_string(i * 7919u % 1000u) + " of the seed\n";
    result.resize(size);
    return result;
}

std::vector<std::pair<std::string, std::string>> writer_seeds()
{
    // Covers a folder, a file inside it with a time, an empty file, and a name ending in a lone
    // surrogate, which is not valid UTF-16.
    std::vector<sz::member> const members = {
        {u"dir", "", true},
        {u"dir/a.bin", text(300), false, 133000000000000000ULL},
        {u"empty", ""},
        {std::u16string(u"lone") + char16_t(0xd800), "x"},
    };
    std::string const packed = sz::copy_packed(members);
    std::string const header = sz::copy_header(members);
    std::string const delta = sz::coder(std::string(1, '\x03'), std::string(1, '\x01'));
    std::string const lzma2 = sz::coder(std::string(1, '\x21'), std::string(1, '\x10'));
    // The encoded archive packs its header right behind the members' data, hence the offset
    // `packed.size()`. The terabyte one claims 1 << 40 bytes from the three bytes "abc". In the
    // folder strings the leading byte is the number of coders, and the trailing pairs join them:
    // 0, 1 in the chain, 0, 0 in the cycle. Those strings need an explicit length, because a plain
    // literal would end at its first zero byte.
    return {
        {"writer_copy.7z", sz::copy_archive(members)},
        {"writer_empty.7z", sz::archive("", "")},
        {"writer_encoded.7z",
         sz::archive(packed + header, sz::ENCODED_HEADER + sz::pack_info(packed.size(), {header.size()}) +
                                          sz::copy_unpack_info({header}) + sz::END)},
        {"writer_terabyte.7z", sz::folder_archive({{"abc"}, "\x01" + lzma2, {1ULL << 40}, {}, {""}})},
        {"writer_chain.7z",
         sz::folder_archive({{"abcd"}, "\x02" + delta + lzma2 + std::string("\x00\x01", 2), {4, 4}, {}, {"ab", "cd"}})},
        {"writer_cycle.7z",
         sz::folder_archive({{"abcd"}, "\x02" + delta + delta + std::string("\x00\x00", 2), {4, 4}, {}, {"abcd"}})},
        {"writer_five.7z",
         sz::folder_archive({{"abcd"},
                             "\x05" + delta + delta + delta + delta + sz::coder(std::string(1, '\0')) +
                                 std::string("\x00\x01\x01\x02\x02\x03\x03\x04", 8),
                             {4, 4, 4, 4, 4},
                             {},
                             {"abcd"}})},
    };
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: un7z_seeds <corpus folder>\n");
        return 2;
    }
    std::filesystem::path const corpus = argv[1];
    std::filesystem::create_directories(corpus);
    // These seeds need no outside tool, so a failed write here ends the run with status 1.
    for (auto const &[name, bytes] : writer_seeds())
    {
        if (!write(corpus / name, bytes))
        {
            std::fprintf(stderr, "un7z_seeds: cannot write %s\n", (corpus / name).c_str());
            return 1;
        }
    }

    // Without 7z the seeds already written are enough, and the run counts as a success.
    if (std::system("command -v 7z >/dev/null 2>&1") != 0)
        return 0;
    // The files to pack sit inside the corpus folder for a while, and are removed at the end so
    // that they do not become seeds themselves.
    std::filesystem::path const source = corpus / "source.tmp";
    std::filesystem::create_directories(source / "sub");
    write(source / "text.txt", text(4000));
    write(source / "sub" / "more.txt", text(700));
    write(source / "empty", "");
    std::string const quoted_source = "'" + source.string() + "'";
    char const *const switches[] = {
        "-m0=Copy",
        "-m0=LZMA",
        "-m0=LZMA2",
        "-m0=Deflate",
        "-m0=BCJ -m1=LZMA2",
        "-m0=BCJ -m1=LZMA",
        "-m0=Delta:2 -m1=LZMA2",
        "-ms=off",
        "-mhc=off",
        "-m0=PPMd",
    };
    int n = 0;
    for (char const *const s : switches)
    {
        // The path must be absolute because the command changes into the source folder before 7z
        // runs. The number goes up even when 7z fails, so 7z_3.7z can only be the Deflate archive.
        std::string const archive =
            (std::filesystem::absolute(corpus) / ("7z_" + std::to_string(n++) + ".7z")).string();
        std::string const command =
            "cd " + quoted_source + " && 7z a -bd -mf=off " + s + " '" + archive + "' . >/dev/null";
        // A method that this 7z cannot write costs only its own seed: the failure is printed, the
        // loop goes on and the exit status stays 0.
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "un7z_seeds: %s failed\n", command.c_str());
    }
    std::filesystem::remove_all(source);
    return 0;
}
