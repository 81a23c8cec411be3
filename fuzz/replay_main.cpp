// The main of the fuzz targets outside the fuzz build: runs every file named on the command
// line, and every file in every folder named there, through the target once.
#include "fuzzsupport.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

// Builds the full list of inputs before running anything, then feeds the files to the fuzz target
// one by one. A folder contributes only the regular files directly inside it, not those in its
// subfolders. An empty list or the first file that cannot be opened ends the run with status 1, so
// status 0 means that the target returned for every input.
int main(int argc, char **argv)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i)
    {
        fs::path const arg(argv[i]);
        std::error_code ec;
        if (fs::is_directory(arg, ec))
        {
            std::vector<fs::path> found;
            for (auto const &entry : fs::directory_iterator(arg))
                if (entry.is_regular_file())
                    found.push_back(entry.path());
            // Directory iteration has no defined order; sorting makes each run replay a folder in
            // the same sequence.
            std::sort(found.begin(), found.end());
            inputs.insert(inputs.end(), found.begin(), found.end());
        }
        else
        {
            inputs.push_back(arg);
        }
    }
    if (inputs.empty())
    {
        std::fprintf(stderr, "usage: %s <file or folder>...: nothing to replay\n", argc ? argv[0] : "fuzz");
        return 1;
    }

    for (auto const &path : inputs)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
        {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
        std::vector<std::uint8_t> const data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::fprintf(stderr, "replaying %s (%zu bytes)\n", path.c_str(), data.size());
        LLVMFuzzerTestOneInput(data.data(), data.size());
    }
    std::fprintf(stderr, "replayed %zu inputs\n", inputs.size());
    return 0;
}
