// The native code log: data directives, comments, the limits, the lazy file, and the back end's
// listing judged by objdump.
#include "drc/x86log.h"

#include "drc/drcbex64.h"
#include "drcfixture.h"
#include "tests/support/testsupport.h"
#include "x86judge.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>
#include <vector>

using namespace uml;
using namespace zelk::test;

namespace
{

// Expected lines are built with the same %p form that the log prints, so they match it character
// by character.
std::string address(void const *p)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%p", p);
    return buffer;
}

class X86Log : public ::testing::Test
{
protected:
    // Declaration order matters: the path is built from the folder and the context from the path.
    // Destruction runs in reverse, so the context is gone before the folder.
    temp_folder m_tmp;
    std::string m_path = m_tmp / "native.asm";
    std::unique_ptr<x86log_context> m_log = x86log_create_context(m_path.c_str());

    std::string text()
    {
        return read_file(m_path); // every line is flushed as it is written
    }
};

} // namespace

TEST_F(X86Log, ZeroFillRangesWriteOnlyTheLabel)
{
    // Sixty-four bytes of 0xcc and nothing else: the listing holds a blank line and the label,
    // with no instruction lines.
    std::vector<u8> const code(64, 0xcc);
    x86log_disasm_code_range(*m_log, "padding", code.data(), code.data() + code.size());
    EXPECT_EQ(read_file(m_path), "\npadding\n");
}

TEST_F(X86Log, CommentsAndDataDirectives)
{
    // Laid out as a three-byte mov, eight bytes for dq, two for dw, four for dd, two for db and a
    // final ret, so code and data have to alternate without losing step.
    u8 const code[] = {0x48, 0x89, 0xe5, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                       0x08, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xaa, 0xbb, 0xc3};
    x86log_add_comment(*m_log, code, "%s", "first");
    x86log_add_comment(*m_log, code, "%s", "second");
    // Points at the second byte of the mov, where no listed line starts; the expected text shows
    // that it is left out.
    x86log_add_comment(*m_log, code + 1, "%s", "inside an instruction");
    // The end pointer is inclusive: code + 3 to code + 10 covers eight bytes, one dq. Its bytes 01
    // to 08 print as 0807060504030201, because the value is read in little-endian order.
    x86log_mark_as_data(*m_log, code + 3, code + 10, 8);
    x86log_mark_as_data(*m_log, code + 11, code + 12, 2);
    x86log_mark_as_data(*m_log, code + 13, code + 16, 4);
    x86log_mark_as_data(*m_log, code + 17, code + 18, 1);
    x86log_disasm_code_range(*m_log, nullptr, code, code + sizeof(code));
    char expected[1024];
    // Two comments on one address take two lines. The earlier one stands beside an empty field
    // padded to 50 columns, and the last one shares the line of the instruction.
    std::snprintf(expected, sizeof(expected),
                  "%s: %-50s; first\n%s: %-50s; second\n%s: dq      0807060504030201\n%s: dw      1234\n"
                  "%s: dd      12345678\n%s: db      AA\n%s: db      BB\n%s: ret     \n",
                  address(code).c_str(), "", address(code).c_str(), "mov     rbp,rsp", address(code + 3).c_str(),
                  address(code + 11).c_str(), address(code + 13).c_str(), address(code + 17).c_str(),
                  address(code + 18).c_str(), address(code + 19).c_str());
    EXPECT_EQ(text(), expected);

    // marks and comments belong to one listing
    x86log_disasm_code_range(*m_log, nullptr, code, code + 3);
    // The second listing is appended to the same file. Its mov has no comment this time, so the
    // line is not padded either.
    EXPECT_EQ(text(), std::string(expected) + address(code) + ": mov     rbp,rsp\n");
}

TEST_F(X86Log, WideMarksListOneByteEachAndBadSizesListBytes)
{
    std::vector<u8> data(40);
    for (std::size_t n = 0; n < data.size(); ++n)
        data[n] = u8(0x10 + n);
    // Covers offsets 0 to 31 in steps of 16. Each step prints just its first byte, giving 10 at
    // offset 0 and 20 at offset 16.
    x86log_mark_as_data(*m_log, data.data(), data.data() + 31, 16);
    // Sizes 0 and -8 cannot serve as a step, so both ranges are expected to fall back to single
    // bytes. Together they cover offsets 32 to 39, which list as 30 to 37.
    x86log_mark_as_data(*m_log, data.data() + 32, data.data() + 35, 0);
    x86log_mark_as_data(*m_log, data.data() + 36, data.data() + 39, -8);
    x86log_disasm_code_range(*m_log, nullptr, data.data(), data.data() + data.size());
    std::string expected = address(data.data()) + ": db      10\n" + address(data.data() + 16) + ": db      20\n";
    for (int n = 32; n < 40; ++n)
    {
        char line[64];
        std::snprintf(line, sizeof(line), "%s: db      %02X\n", address(data.data() + n).c_str(), 0x10 + n);
        expected += line;
    }
    EXPECT_EQ(text(), expected);
}

TEST_F(X86Log, LimitsDropWhatDoesNotFit)
{
    std::vector<u8> code(5000, 0x90);
    // One mark more than fits. The mark at offset 1000 is dropped, so that byte is listed as a nop
    // further down, while offset 999 is still a db.
    for (int n = 0; n < 1001; ++n)
        x86log_mark_as_data(*m_log, code.data() + n, code.data() + n, 1);
    EXPECT_EQ(m_log->data_count, 1000);
    // Numbered from c0, the 4000 comments that are kept end at c3999, and c4000 must not appear.
    for (int n = 0; n < 4001; ++n)
        x86log_add_comment(*m_log, code.data() + n, "c%d", n);
    EXPECT_EQ(m_log->comment_count, 4000);
    x86log_disasm_code_range(*m_log, nullptr, code.data(), code.data() + code.size());
    std::string const t = text();
    EXPECT_NE(t.find("; c3999\n"), std::string::npos);
    EXPECT_EQ(t.find("; c4000\n"), std::string::npos);
    EXPECT_NE(t.find(address(code.data() + 999) + ": db      90"), std::string::npos);
    EXPECT_NE(t.find(address(code.data() + 1000) + ": nop"), std::string::npos);

    // a long comment is cut to the pool's room, and a full pool takes no more
    std::string const longtext(10000, 'x');
    for (int n = 0; n < 20; ++n)
        x86log_add_comment(*m_log, code.data() + n, "%s", longtext.c_str());
    // The listing above emptied the table, so this counts from zero again. The last four of the
    // twenty long comments find no room and are not counted.
    EXPECT_EQ(m_log->comment_count, 16);
    char const *const pool_end = m_log->comment_pool.data() + m_log->comment_pool.size();
    // The next free position may equal the end when the pool is exactly full, but must not pass
    // it. The byte before it has to be the terminator, which a shortened comment needs as well.
    EXPECT_LE(m_log->comment_pool_next, pool_end);
    EXPECT_EQ(m_log->comment_pool_next[-1], '\0');
    x86log_disasm_code_range(*m_log, nullptr, code.data(), code.data() + 20);
    EXPECT_NE(text().find(longtext), std::string::npos);
}

TEST(X86LogFile, OpensAtTheFirstLineAndRetriesAfterAFailure)
{
    temp_folder tmp;
    std::string const folder = tmp / "later";
    std::string const path = folder + "/native.asm";
    // The parent folder does not exist yet, so creating the context must work without opening the
    // file.
    auto log = x86log_create_context(path.c_str());
    u8 const code[] = {0xc3};
    x86log_disasm_code_range(*log, "first", code, code + 1); // nowhere to write: dropped
    EXPECT_FALSE(std::filesystem::exists(path));
    std::filesystem::create_directory(folder);
    // The same context tries the file again. The expected text starts with the second label, so
    // what the first listing dropped is not written later.
    x86log_disasm_code_range(*log, "second", code, code + 1);
    // every line is flushed as it is written
    EXPECT_EQ(read_file(path), "\nsecond\n" + address(code) + ": ret     \n");
    // Freed after the content was read, so the check above does not depend on closing the file.
    // The context takes ownership through the move.
    x86log_free_context(std::move(log));
}

// The back end's listing: the banner, the fixed code, block names and UML comments; every line
// is objdump's instruction at its address, and comments stand on instruction starts.
TEST(DrcX64NativeLog, ListingAgreesWithObjdump)
{
    ZELK_REQUIRE_TOOL("objdump");
    // Stands before the fixture so that it is in place when the fixture is created and is
    // destroyed after it; the log is read from this folder below.
    scoped_working_folder folder;
    drc_state_fixture f([](emu_options &options) { options.set_value("drc_log_native", "1", 100); },
                        drc_state_fixture::CACHE_BYTES, false, true);
    f.drcuml().reset();
    f.compile(
        [](drcuml_block &block)
        {
            block.append().configure(OP_HASH, 4, 0, 0x1234);
            block.append().configure(OP_ADD, 4, I0, I1, 1);
            block.append().configure(OP_MULU, 4, I2, I3, I0, 7);
            block.append().configure(OP_DIVS, 8, I2, I3, I0, I1);
            block.append().configure(OP_SHL, 4, I4, I1, I2);
            block.append().configure(OP_MOV, 4, I5, I1, COND_NZ);
            block.append().configure(OP_FADD, 8, F0, F1, F2);
            block.append().configure(OP_FNEG, 4, F3, F1);
            // Runs the same operations at both operand sizes, so 32-bit and 64-bit encodings both
            // reach the listing.
            for (u8 size : {4, 8})
            {
                block.append().configure(OP_FTOINT, 8, I6, F0, size == 4 ? SIZE_DWORD : SIZE_QWORD, ROUND_ROUND);
                block.append().configure(OP_FTOINT, 4, I7, F1, SIZE_DWORD, ROUND_TRUNC);
                block.append().configure(OP_FFRINT, size, F4, I0, SIZE_QWORD);
                block.append().configure(OP_ROLAND, size, I1, I2, 5, 0xFF00);
                block.append().configure(OP_ROLINS, size, I5, I1, 8, 0xFF00);
                block.append().configure(OP_DIVU, size, I2, I3, I0, I1);
                block.append().configure(OP_SAR, size, I3, I4, 3);
                block.append().configure(OP_ROR, size, I8, I3, I2);
                block.append().configure(OP_FCMP, size, F1, F2);
                block.append().configure(OP_SET, 4, I9, COND_A);
                block.append().configure(OP_FSQRT, size, F5, F1);
                block.append().configure(OP_FMUL, size, F6, F5, F1);
                block.append().configure(OP_FDIV, size, F7, F6, F1);
            }
            block.append().configure(OP_MOV, 4, I0, 5);
            block.append().configure(OP_EXIT, 4, I0);
        });
    f.state().r[1] = 4;
    // The 5 comes from the last MOV into I0, which EXIT returns, so it does not depend on the
    // results of the arithmetic before it.
    EXPECT_EQ(f.run(), 5);

    std::string const log = read_file((folder.path() / "drcbex64_test_memory_device.asm").string());
    for (char const *text : {"\n\n===========\nCACHE RESET\n===========\n\n", "\nentry_point\n", "\nexit_point\n",
                             "\nnocode_point\n", "\nCode: mode=0 PC=00001234\n", "; add     i0,i1,$1\n"})
        EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;

    // the listed lines by address
    struct listed
    {
        std::string text;
        bool commented;
    };
    // Sorted by address: the first and last entries bound the bytes to copy, and the neighbour of
    // an entry gives its length or what precedes it.
    std::map<uintptr_t, listed> lines;
    std::istringstream in(log);
    for (std::string l; std::getline(in, l);)
    {
        // Labels, banners and blank lines do not start with an address and are passed over.
        std::size_t const colon = l.find(": ");
        if (l.rfind("0x", 0) != 0 || colon == std::string::npos)
            continue;
        uintptr_t const at = std::stoull(l.substr(0, colon), nullptr, 16);
        std::string text = l.substr(colon + 2);
        std::size_t const semi = text.find(';');
        bool const commented = semi != std::string::npos;
        if (commented)
            text = text.substr(0, semi);
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        // One address can have several lines, where those carrying just a comment have no
        // instruction text. Such a line may create the entry but never replaces the text of an
        // instruction already found.
        if (!text.empty() || !lines.count(at))
            lines[at] = {text, commented || (lines.count(at) && lines[at].commented)};
    }
    ASSERT_GT(lines.size(), 20u);
    uintptr_t const first = lines.begin()->first;
    // An x86 instruction has at most 15 bytes, so 16 more bytes past the last start take in the
    // whole of it.
    uintptr_t const last = lines.rbegin()->first + 16;
    // Copied straight from the memory the code was generated in, so the fixture must still be
    // alive here.
    std::string const bytes(reinterpret_cast<char const *>(first), last - first);
    temp_folder tmp;
    std::map<uintptr_t, x86::line> theirs;
    // objdump counts from 0 in the raw file; adding first turns its addresses into those of our
    // log.
    for (x86::line const &l : x86::objdump_lines(bytes, "i386:x86-64", tmp.str()))
        theirs[first + l.address] = l;
    int compared = 0;
    for (auto const &[at, l] : lines)
    {
        auto const it = theirs.find(at);
        // A listed start that falls inside one of objdump's instructions has no entry. Stopping
        // here also keeps the iterator valid for the code below.
        ASSERT_NE(it, theirs.end()) << "no instruction of objdump's starts at " << l.text << "\n" << log;
        // the zero padding after the fixed code ends inside its range: its last pair reads what
        // follows it (a zero byte right after a RET, or after the padding's zero pairs, is
        // padding, whatever the next byte)
        auto const after_ret = [&lines](uintptr_t where)
        {
            // The lookup succeeds for addresses taken from lines, which the caller passes. The
            // first entry has no predecessor, so it counts as not following a ret.
            auto const before = lines.find(where);
            if (before == lines.begin())
                return false;
            std::string const &text = std::prev(before)->second.text;
            return text == "ret" || (text.rfind("add", 0) == 0 && text.find("[rax],al") != std::string::npos);
        };
        if (l.text.empty() || l.text.rfind("nop_hint", 0) == 0 || it->second.text == "add    BYTE PTR [rax],al" ||
            (*reinterpret_cast<u8 const *>(at) == 0 && after_ret(at)))
            continue;
        x86::line mine;
        mine.text = l.text;
        auto const next = lines.upper_bound(at);
        // The log prints no lengths, so the distance to the next listed address stands in, capped
        // at objdump's length. With objdump at 5, a next line at +3 gives 3 and a length fault,
        // while one at +16, past a gap, gives 5. The last line has no successor and takes
        // objdump's length.
        mine.length =
            next == lines.end() ? it->second.length : u32(std::min<uintptr_t>(next->first - at, it->second.length));
        std::string const fault = x86::compare(it->second, mine);
        EXPECT_TRUE(fault.empty()) << fault;
        ++compared;
    }
    // Guards against a pass in which the skips above left almost nothing to compare.
    EXPECT_GT(compared, 20);
}
