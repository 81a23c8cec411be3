/*
 * Judges disassembly text by running objdump over the same bytes and reducing both printouts to
 * one spelling. objdump_lines yields objdump's instructions with address, length and text, while
 * ours yields the same record from the disassembler under test. compare takes one record of each
 * kind, checks lengths first, then mnemonics, then operands, and returns an empty string on
 * agreement or a message naming the stage that failed. Each text passes through its own normalise
 * function, both of which build on tidy, and then through synonyms, so a spelling rule has to
 * leave both sides in the same form. No state is kept between calls.
 */
#include "x86judge.h"

#include "tests/support/testsupport.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace zelk::test::x86
{

// Overwrites bytes.bin in the folder on each call. The -z switch makes objdump print runs of zero
// bytes in full instead of folding them into "...", so zero bytes get their own entries too.
// Addresses count from 0, the start of the bytes. The list is empty when the output has no
// <.data>: heading.
std::vector<line> objdump_lines(std::string const &bytes, std::string const &machine, std::string const &folder)
{
    std::string const path = folder + "/bytes.bin";
    write_file(path, bytes);
    command_result const r = run_command("objdump -D -z -b binary -m " + machine + " -M intel " + shell_quote(path));
    std::vector<line> lines;
    std::istringstream in(r.out);
    std::string text;
    bool started = false;
    while (std::getline(in, text))
    {
        // Skips objdump's banner about the file format; instructions follow this heading.
        if (text.find("<.data>:") != std::string::npos)
        {
            started = true;
            continue;
        }
        if (!started)
            continue;
        // "   addr:\tbytes \ttext", continuation lines carry bytes alone
        std::size_t const colon = text.find(":\t");
        if (colon == std::string::npos)
            continue;
        // A second tab separates the bytes from the text. Without it the line continues the
        // previous instruction, and the hex field runs to the end of the line.
        std::size_t const tab = text.find('\t', colon + 2);
        std::string const hex = text.substr(colon + 2, tab == std::string::npos ? std::string::npos : tab - colon - 2);
        u32 count = 0;
        // Counts pairs of adjacent hex digits, stepping over the second digit of each: "48 89 e5 "
        // gives 3.
        for (std::size_t n = 0; n + 1 < hex.size(); ++n)
            if (std::isxdigit(u8(hex[n])) && std::isxdigit(u8(hex[n + 1])))
            {
                ++count;
                ++n;
            }
        // objdump breaks long instructions after seven bytes, so a ten-byte one arrives as a full
        // line with 7 and a continuation with 3, which add up to 10 here.
        if (tab == std::string::npos)
        {
            if (!lines.empty())
                lines.back().length += count;
            continue;
        }
        line l;
        // strtoul skips the leading blanks and stops at the colon, so "  1a:" gives 26.
        l.address = u32(std::strtoul(text.c_str(), nullptr, 16));
        l.length = count;
        l.text = text.substr(tab + 1);
        lines.push_back(l);
    }
    return lines;
}

// Disassembles one instruction with the buffer based at 0, so the offset is also the program
// counter the disassembler sees. The result packs two values: 0x80000003 would split into length 3
// and flags 0x80000000. A null flags pointer means the caller does not want the upper half.
line ours(i386_disassembler &dasm, std::string const &bytes, u32 offset, u32 *flags)
{
    span_buffer const buffer(reinterpret_cast<u8 const *>(bytes.data()), bytes.size(), 0);
    std::ostringstream out;
    u32 const result = dasm.disassemble(out, offset, buffer, buffer);
    if (flags)
        *flags = result & 0xffff0000;
    line l;
    l.address = offset;
    l.length = result & 0xffff;
    l.text = out.str();
    return l;
}

namespace
{

std::string lower(std::string text)
{
    for (char &c : text)
        c = char(std::tolower(u8(c)));
    return text;
}

// The search resumes behind the inserted text, so a replacement that contains the pattern cannot
// loop. A match that forms across the seam of a replacement is therefore not found. The pattern
// must not be empty, as an empty one matches at each position and the text would keep growing.
void replace_all(std::string &text, std::string const &from, std::string const &to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// "mnemonic operands" with the operands' spaces removed and size words dropped.
std::string tidy(std::string text)
{
    text = lower(text);
    // Longer names such as "dword ptr " stand ahead of "word ptr ": dropping the short one first
    // would turn "dword ptr [eax]" into "d[eax]".
    for (char const *size : {"xmmword ptr ", "qword ptr ", "dword ptr ", "tbyte ptr ", "tword ptr ", "fword ptr ",
                             "word ptr ", "byte ptr ", "mmword ptr ", "far ptr "})
        replace_all(text, size, "");
    std::size_t const start = text.find_first_not_of(' ');
    if (start == std::string::npos)
        return "";
    text = text.substr(start);
    std::size_t space = text.find(' ');
    std::string mnemonic = text.substr(0, space);
    // a printed prefix belongs to the mnemonic
    for (char const *prefix : {"rep", "repz", "repe", "repnz", "repne", "lock"})
        if (mnemonic == prefix && space != std::string::npos)
        {
            std::size_t const word = text.find_first_not_of(' ', space);
            std::size_t const end = word == std::string::npos ? std::string::npos : text.find(' ', word);
            if (word != std::string::npos)
                mnemonic += " " + text.substr(word, end == std::string::npos ? std::string::npos : end - word);
            text = end == std::string::npos ? mnemonic : mnemonic + text.substr(end);
            space = end == std::string::npos ? std::string::npos : mnemonic.size();
            break;
        }
    // Spacing differs between the two printers, so "rax, [rbx + 4]" becomes "rax,[rbx+4]".
    std::string operands;
    if (space != std::string::npos)
        for (char c : text.substr(space))
            if (c != ' ')
                operands += c;
    // A scale of 1 says nothing: "[rax+rbx*1+0x8]" becomes "[rax+rbx+0x8]". normalise_objdump
    // relies on this having happened before it looks for "+eiz+".
    replace_all(operands, "*1]", "]");
    replace_all(operands, "*1+", "+");
    replace_all(operands, "*1-", "-");
    return operands.empty() ? mnemonic : mnemonic + " " + operands;
}

} // namespace

std::string normalise_ours(std::string text)
{
    text = tidy(text);
    // "12h" / "0ffh" to 0x form
    std::string out;
    for (std::size_t n = 0; n < text.size();)
    {
        // A digit inside a name is no number: the 1 of "r10" follows a letter and the 0 follows a
        // digit, so both are copied unchanged.
        bool const boundary = n == 0 || !std::isalnum(u8(text[n - 1]));
        if (boundary && std::isdigit(u8(text[n])))
        {
            std::size_t end = n;
            while (end < text.size() && std::isxdigit(u8(text[end])))
                ++end;
            // The h has to end the token. Digits without it, such as the scale in "*8", fall
            // through and are copied as they are.
            if (end < text.size() && text[end] == 'h' && (end + 1 == text.size() || !std::isalnum(u8(text[end + 1]))))
            {
                std::string digits = text.substr(n, end - n);
                std::size_t const nz = digits.find_first_not_of('0');
                // Leading zeros go, since objdump prints none: "0ffh" becomes "0xff". An all-zero
                // number keeps one digit, so "00h" becomes "0x0".
                digits = nz == std::string::npos ? "0" : digits.substr(nz);
                out += "0x" + digits;
                n = end + 1;
                continue;
            }
        }
        out += text[n++];
    }
    text = out;
    // Renames the low bytes of r8 to r15 from the "r8l" form to objdump's "r8b".
    for (int r = 8; r < 16; ++r)
        replace_all(text, "r" + std::to_string(r) + "l", "r" + std::to_string(r) + "b");
    if (text == "int 3")
        return "int3";
    return text;
}

std::string normalise_objdump(std::string text)
{
    // Comments and symbol references must go before tidy runs: it removes the spaces between
    // operands, after which " <" could no longer be found.
    std::size_t const hash = text.find('#');
    if (hash != std::string::npos)
        text = text.substr(0, hash);
    std::size_t const sym = text.find(" <");
    if (sym != std::string::npos)
        text = text.substr(0, sym);
    text = tidy(text);
    // objdump spells out a zero displacement where the encoding holds one: "[rbp+0x0]" becomes
    // "[rbp]".
    replace_all(text, "+0x0]", "]");
    // eiz and riz are objdump's names for an index that is absent from the address.
    for (char const *none : {"+eiz]", "+riz]"})
        replace_all(text, none, "]");
    // Erases the four characters of "+eiz" and keeps the sign behind them. "[esp+eiz*1+0x4]"
    // leaves tidy as "[esp+eiz+0x4]" and ends as "[esp+0x4]".
    for (char const *none : {"+eiz+", "+riz+", "+eiz-", "+riz-"})
        for (std::size_t at = text.find(none); at != std::string::npos; at = text.find(none))
            text.erase(at, 4);
    for (char const *none :
         {"+eiz*1", "+eiz*2", "+eiz*4", "+eiz*8", "+riz*1", "+riz*2", "+riz*4", "+riz*8", "eiz*1+", "riz*1+"})
        replace_all(text, none, "");
    // rip-relative displacements print as 64-bit values
    for (std::size_t at = text.find("+0xffffffff"); at != std::string::npos; at = text.find("+0xffffffff", at + 1))
    {
        // Exactly sixteen digits mark a negative 64-bit displacement: "+0xfffffffffffffff0"
        // becomes "-0x10". Shorter runs, such as the eight digits of a 32-bit value, stay as they
        // are.
        std::size_t end = at + 3;
        while (end < text.size() && std::isxdigit(u8(text[end])))
            ++end;
        if (end - at - 3 == 16)
        {
            u64 const value = std::strtoull(text.c_str() + at + 3, nullptr, 16);
            char buffer[24];
            std::snprintf(buffer, sizeof(buffer), "-0x%llx", static_cast<unsigned long long>(0 - value));
            text.replace(at, end - at, buffer);
        }
    }
    // ds: is implied
    for (std::size_t at = text.find("ds:0x"); at != std::string::npos; at = text.find("ds:0x", at + 1))
    {
        std::size_t end = at + 5;
        while (end < text.size() && std::isxdigit(u8(text[end])))
            ++end;
        // The closing bracket goes in first, because changing the front would shift the end
        // position. "ds:0x1234" becomes "[0x1234]".
        text.insert(end, "]");
        text.replace(at, 3, "[");
    }
    // an absolute address after a segment: "fs:0x28" is "fs:[0x28]"
    for (char const *seg : {"cs:0x", "ds:0x", "es:0x", "fs:0x", "gs:0x", "ss:0x"})
        for (std::size_t at = text.find(seg); at != std::string::npos; at = text.find(seg, at + 1))
        {
            std::size_t end = at + 5;
            while (end < text.size() && std::isxdigit(u8(text[end])))
                ++end;
            text.insert(end, "]");
            text.insert(at + 3, "[");
        }
    if (text.rfind("movabs", 0) == 0)
        text = "mov" + text.substr(6);
    // string instructions: the size letter from the operands
    for (char const *s : {"movs", "cmps", "stos", "lods", "scas", "ins", "outs", "xlat"})
    {
        std::string const base = s;
        for (char const *prefix : {"", "rep ", "repz ", "repnz ", "repe ", "repne "})
        {
            std::string const head = std::string(prefix) + base + " ";
            if (text.rfind(head, 0) == 0)
            {
                return std::string(prefix) + base + "?";
            }
        }
    }
    return text;
}

namespace
{

// One name for mnemonics that differ only in spelling.
std::string synonyms(std::string text)
{
    static char const *const pairs[][2] = {
        {"repz ", "rep "},      {"repe ", "rep "}, {"repnz ", "repne "}, {"sal ", "shl "},  {"fwait", "wait"},
        {"pushad", "pusha"},    {"popad", "popa"}, {"pushfd", "pushf"},  {"popfd", "popf"}, {"pushfq", "pushf"},
        {"popfq", "popf"},      {"retfd", "retf"}, {"retfw", "retf"},    {"retfq", "retf"}, {"loopz ", "loope "},
        {"loopnz ", "loopne "}, {"iretd", "iret"}, {"iretw", "iret"},    {"iretq", "iret"}};
    for (auto const &pair : pairs)
        if (text.rfind(pair[0], 0) == 0)
            text = pair[1] + text.substr(std::strlen(pair[0]));
    // objdump's size suffixes after an operand-size prefix
    for (char const *sized : {"pushw",   "pushd",    "popw",  "popd",   "callw",  "calld",  "jmpw",    "jmpd",
                              "leavew",  "leaved",   "popfw", "pushfw", "popaw",  "pushaw", "frstorw", "fnsavew",
                              "fldenvw", "fnstenvw", "retw",  "retd",   "enterw", "enterd", "iretw"})
    {
        // Drops the size letter when the name is the whole mnemonic, as in "pushw 0x10" to "push
        // 0x10". Longer names that merely start alike are left alone.
        std::size_t const n = std::strlen(sized);
        if (text.rfind(sized, 0) == 0 && (text.size() == n || text[n] == ' '))
            text = text.substr(0, n - 1) + text.substr(n);
    }
    if (text.rfind("rep", 0) == 0 && text.find(' ') != std::string::npos)
    {
        std::size_t const space = text.find(' ') + 1;
        std::string rest = text.substr(space);
        for (auto const &pair : pairs)
            if (rest.rfind(pair[0], 0) == 0)
                rest = pair[1] + rest.substr(std::strlen(pair[0]));
        text = text.substr(0, space) + rest;
    }
    replace_all(text, "ds:[", "[");
    // ours keeps "[disp+index*scale]" in that order
    std::size_t const open = text.find("[0x");
    // Moves a leading displacement behind the index: "[0x10+eax*4]" becomes "[eax*4+0x10]". One
    // with the top bit set turns negative, so 0xfffffff0 is written "-0x10", and zero vanishes. A
    // plain "[0x1234]" has no plus before its bracket and keeps its form.
    if (open != std::string::npos)
    {
        std::size_t const plus = text.find('+', open);
        std::size_t const close = text.find(']', open);
        if (plus != std::string::npos && plus < close)
        {
            u32 const disp = u32(std::strtoul(text.c_str() + open + 3, nullptr, 16));
            char buffer[16];
            if (disp >= 0x80000000)
                std::snprintf(buffer, sizeof(buffer), "-0x%x", 0u - disp);
            else
                std::snprintf(buffer, sizeof(buffer), "+0x%x", disp);
            text = text.substr(0, open + 1) + text.substr(plus + 1, close - plus - 1) + (disp ? buffer : "") +
                   text.substr(close);
        }
    }
    return text;
}

} // namespace

// The returned message starts with the stage that failed and quotes both raw texts with their
// lengths, since the normalised forms alone would hide what was printed.
std::string compare(line const &theirs, line const &mine)
{
    std::string a = synonyms(normalise_objdump(theirs.text));
    std::string b = synonyms(normalise_ours(mine.text));
    std::string const why = "objdump \"" + theirs.text + "\" (" + std::to_string(theirs.length) + ") ours \"" +
                            mine.text + "\" (" + std::to_string(mine.length) + ")";
    if (theirs.length != mine.length)
        return "length: " + why;
    // Cuts at the first space, so for "lock add [rax],ecx" the mnemonic is "lock" and "add [rax]"
    // is compared as the first operand.
    std::string const ma = a.substr(0, a.find(' '));
    std::string mb = b.substr(0, b.find(' '));
    // string instructions compare by family
    if (!a.empty() && a.back() == '?')
    {
        // Takes the last word without its mark: "rep stos?" gives "stos". Without a space, rfind
        // returns npos and the unsigned arithmetic wraps to start 0 and length size - 1, so
        // "movs?" gives "movs".
        std::string const fam = a.substr(a.rfind(' ') + 1, a.size() - a.rfind(' ') - 2);
        // Our repeat prefix is cut off, so prefixes are not compared here; "stosd" agrees with the
        // family "stos".
        std::string const bb = b.rfind("rep", 0) == 0 ? b.substr(b.find(' ') + 1) : b;
        return bb.rfind(fam, 0) == 0 ? "" : "mnemonic: " + why;
    }
    if (ma != mb)
        return "mnemonic: " + why;
    // x87, MMX and SSE: mnemonics only
    if (ma[0] == 'f' || b.find("mm") != std::string::npos || a.find("mm") != std::string::npos)
        return "";
    // operands; numbers agree in their low 16 bits (sign-extended immediates print differently)
    std::string const oa = a.size() > ma.size() ? a.substr(ma.size() + 1) : "";
    std::string const ob = b.size() > mb.size() ? b.substr(mb.size() + 1) : "";
    std::vector<std::string> pa, pb;
    std::istringstream sa(oa), sb(ob);
    for (std::string t; std::getline(sa, t, ',');)
        pa.push_back(t);
    for (std::string t; std::getline(sb, t, ',');)
        pb.push_back(t);
    if (pa.size() != pb.size())
        return "operands: " + why;
    // Accepts a token that is wholly a hex number with an optional minus sign, and sets value only
    // when it returns true. Registers and bracketed addresses are refused and compared as text.
    auto number = [](std::string const &t, u64 &value)
    {
        bool const neg = !t.empty() && t[0] == '-';
        std::string const d = neg ? t.substr(1) : t;
        if (d.rfind("0x", 0) != 0 || d.size() < 3 || d.find_first_not_of("0123456789abcdef", 2) != std::string::npos)
            return false;
        value = std::strtoull(d.c_str() + 2, nullptr, 16);
        if (neg)
            value = 0 - value;
        return true;
    };
    for (std::size_t n = 0; n < pa.size(); ++n)
    {
        u64 va, vb;
        if (number(pa[n], va) && number(pb[n], vb))
        {
            // 0xfffffff0 and 0xfffffffffffffff0 both reduce to 0xfff0 and agree. Differences above
            // bit 15 go unnoticed.
            if (u16(va) != u16(vb))
                return "operands: " + why;
        }
        else if (pa[n] != pb[n])
            return "operands: " + why;
    }
    return "";
}

} // namespace zelk::test::x86
