// ymz_rom_builder: lays out a YMZ770 or YMZ774 sound ROM. Written from the chips' ROM layouts
// alone, sharing nothing with the chips it feeds.
//
//   ymz_rom_builder --chip 770|774 --out FILE [--size BYTES] ITEM...
//     --phrase P[:ATBL]=FILE    phrase P's frames, from FILE
//     --phrase-at P[:ATBL]=OFF  phrase P's entry points at byte OFF (no data placed)
//     --seq S=HEX               sequence S's commands, register then data bytes ("4005 4302 0f00")
//     --list Q=S:LOOP,...       list Q's entries; byte 3 is 0xFF on the last, 0 on the others
//     --raw OFF=HEX             bytes written at OFF after everything else
//
// Tables: the YMZ770's phrase table at 0 and sequence table at 0x400 hold 24-bit byte offsets
// in bytes 1-3 (byte 0 bits 4-6: the phrase's atbl). The YMZ774's phrase, sequence and list
// tables at 0, 0x2000 and 0x6000 hold 28-bit word offsets (byte 0 bits 0-3 and bytes 1-3; the
// byte offset is twice the word). Data follows the tables in the order given, each item at an
// even offset; the ROM is padded with 0x00 (0xFF would read as sync words) to --size.
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

[[noreturn]] void fail(std::string const &what)
{
    std::fprintf(stderr, "ymz_rom_builder: %s\n", what.c_str());
    std::exit(1);
}

unsigned long number(std::string const &text)
{
    char *end = nullptr;
    unsigned long const value = std::strtoul(text.c_str(), &end, 0);
    if (text.empty() || *end)
        fail("not a number: " + text);
    return value;
}

std::vector<unsigned char> hex_bytes(std::string const &text)
{
    std::vector<unsigned char> bytes;
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
        else if (c != ' ' && c != ',')
            fail("not hex: " + text);
    if (digits.size() % 2)
        fail("odd number of hex digits: " + text);
    for (std::size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back((unsigned char)std::strtoul(digits.substr(i, 2).c_str(), nullptr, 16));
    return bytes;
}

struct rom
{
    bool is774 = false;
    std::vector<unsigned char> bytes;

    void ensure(std::size_t size)
    {
        if (bytes.size() < size)
            bytes.resize(size, 0x00);
    }
    std::size_t place(std::vector<unsigned char> const &data)
    {
        ensure(bytes.size() + (bytes.size() & 1));
        std::size_t const at = bytes.size();
        bytes.insert(bytes.end(), data.begin(), data.end());
        return at;
    }
    void entry(std::size_t table, unsigned long index, unsigned long offset, int atbl)
    {
        std::size_t const at = table + 4 * index;
        ensure(at + 4);
        unsigned long value;
        if (is774)
        {
            if (offset & 1)
                fail("a YMZ774 offset must be even");
            value = (offset / 2) & 0x0fffffff;
        }
        else
            value = offset & 0xffffff;
        bytes[at] = (unsigned char)(((atbl & 7) << 4) | (value >> 24));
        bytes[at + 1] = (unsigned char)(value >> 16);
        bytes[at + 2] = (unsigned char)(value >> 8);
        bytes[at + 3] = (unsigned char)value;
    }
};

} // namespace

int main(int argc, char **argv)
{
    rom r;
    std::string out;
    unsigned long size = 0;
    std::vector<std::pair<std::string, std::string>> items;
    for (int i = 1; i < argc; i++)
    {
        std::string const option = argv[i];
        if (i + 1 >= argc)
            fail("missing value after " + option);
        std::string const value = argv[++i];
        if (option == "--chip")
        {
            if (value != "770" && value != "774")
                fail("--chip takes 770 or 774");
            r.is774 = value == "774";
        }
        else if (option == "--out")
            out = value;
        else if (option == "--size")
            size = number(value);
        else
            items.emplace_back(option, value);
    }
    if (out.empty())
        fail("--out is required");

    std::size_t const sequences = r.is774 ? 0x2000 : 0x400, lists = 0x6000;
    r.ensure(r.is774 ? 0x6400 : 0x800);
    std::vector<std::pair<unsigned long, std::vector<unsigned char>>> raws;
    for (auto const &[option, value] : items)
    {
        std::size_t const eq = value.find('=');
        if (eq == std::string::npos)
            fail(option + " takes NAME=VALUE");
        std::string key = value.substr(0, eq), rest = value.substr(eq + 1);
        int atbl = 0;
        if (std::size_t const colon = key.find(':'); colon != std::string::npos)
        {
            atbl = int(number(key.substr(colon + 1)));
            key = key.substr(0, colon);
        }
        if (option == "--phrase")
        {
            std::ifstream in(rest, std::ios::binary);
            if (!in)
                fail("cannot read " + rest);
            std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            r.entry(0, number(key), r.place(data), atbl);
        }
        else if (option == "--phrase-at")
            r.entry(0, number(key), number(rest), atbl);
        else if (option == "--seq")
            r.entry(sequences, number(key), r.place(hex_bytes(rest)), 0);
        else if (option == "--list")
        {
            if (!r.is774)
                fail("--list is the YMZ774's");
            std::vector<unsigned char> data;
            std::size_t start = 0;
            while (start <= rest.size())
            {
                std::size_t end = rest.find(',', start);
                if (end == std::string::npos)
                    end = rest.size();
                std::string const one = rest.substr(start, end - start);
                std::size_t const colon = one.find(':');
                if (colon == std::string::npos)
                    fail("--list entries are SEQUENCE:LOOP");
                unsigned long const seq = number(one.substr(0, colon)), loop = number(one.substr(colon + 1));
                data.insert(data.end(), {(unsigned char)(seq >> 8), (unsigned char)seq, (unsigned char)loop, 0});
                start = end + 1;
            }
            data.back() = 0xff;
            r.entry(lists, number(key), r.place(data), 0);
        }
        else if (option == "--raw")
            raws.emplace_back(number(key), hex_bytes(rest));
        else
            fail("unknown option " + option);
    }
    for (auto const &[at, data] : raws)
    {
        r.ensure(at + data.size());
        std::memcpy(&r.bytes[at], data.data(), data.size());
    }
    if (size)
    {
        if (size < r.bytes.size())
            fail("the contents need " + std::to_string(r.bytes.size()) + " bytes, more than --size");
        r.ensure(size);
    }
    std::ofstream file(out, std::ios::binary);
    file.write(reinterpret_cast<char const *>(r.bytes.data()), std::streamsize(r.bytes.size()));
    return file ? 0 : 1;
}
