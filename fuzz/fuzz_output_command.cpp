// The output server's command reader over any bytes, as one read from a client. Aborts when a
// read gives more commands than it has pieces, when the whole read and its pieces read one by
// one disagree, or when a command comes from a piece whose key is not exactly "zelk_message".
#include "fuzzsupport.h"

#include "osd/modules/output/outputcommand.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
    std::string_view const read(reinterpret_cast<char const *>(data), size);
    std::vector<output_command> whole;
    parse_output_commands(read, whole);

    std::vector<output_command> pieces;
    std::size_t start = 0;
    while (start <= read.size())
    {
        std::size_t end = read.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = read.size();
        std::string_view const piece = read.substr(start, end - start);
        if (std::optional<output_command> const command = parse_output_command(piece))
        {
            std::size_t const key = piece.find_first_not_of(" =");
            if (key == std::string_view::npos || piece.substr(key, 12) != "zelk_message" ||
                (key + 12 < piece.size() && piece[key + 12] != ' ' && piece[key + 12] != '='))
                zelk::fuzz::contract_broken("a command from another key");
            pieces.push_back(*command);
        }
        start = end + 1;
    }
    if (whole != pieces)
        zelk::fuzz::contract_broken("the read and its pieces disagree");
    return 0;
}
