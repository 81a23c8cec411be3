/*
 * Checks the debugger's expression language and its symbol tables by parsing short texts, running
 * them and comparing the value, or the error code and character offset, with a known answer. The
 * ExpressionTest fixture builds a fresh machine for each test, with registered variables that live
 * in a plain array, so a test can seed or inspect state behind the evaluator's back. Texts flow
 * through parsed_expression, which looks names up in a symbol_table and reaches memory through
 * that table's device. Assignments persist between evaluations within one test, so the order of
 * statements matters wherever variables or RAM are reused. The last test uses a CPU with two
 * address spaces to cover translation, direct access, ROM, regions and side effects.
 */
#include "emu/debug/express.h"

#include "emu/emucore.h"
#include "emu/memory/emumem.h"
#include "emu/machine.h"

#include "emu/debug/debugcpu.h"
#include "emu/debug/debugger.h"
#include "tests/support/debugrig.h"
#include "tests/support/memorydevice.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"
#include "tests/support/testsystems.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using namespace zelk::test;
using err = expression_error;

// A machine with one RAM device: a little-endian byte-addressed 32-bit program space of 16
// address bits, RAM at 0-0x7ff; a symbol table over it with temp0-temp9.
class ExpressionTest : public ::testing::Test
{
protected:
    // The order in the body matters: memory is initialised and the devices started before the
    // symbol table is built over the device. The table is therefore held by pointer instead of
    // being set up in the initialiser list.
    ExpressionTest()
        : m_rig(
              [](machine_config &config, rig_state &)
              {
                  auto &ram = dynamic_cast<test_memory_device &>(*config.device_add("ram", TEST_MEMORY_DEVICE, 0));
                  ram.set_spaces({{0, "program", endianness_t::little, 32, 16, 0}});
                  ram.m_internal = [](address_map &map, int) { map(0, 0x7ff).ram(); };
              }),
          m_machine(driver_rigplain)
    {
        m_machine.machine().memory().initialize();
        m_machine.start_all_devices();
        m_table = std::make_unique<symbol_table>(m_machine.machine(), nullptr, &device());
        // Each name is bound to the address of its array element, so an assignment in an
        // expression shows up in m_temps at once, and a value put into m_temps is what the next
        // evaluation reads.
        for (int i = 0; i < 10; ++i)
            m_table->add(util::string_format("temp%d", i).c_str(), symbol_table::READ_WRITE, &m_temps[i]);
    }

    test_memory_device &device() { return m_machine.device<test_memory_device>("ram"); }
    address_space &space() { return *device().space_ptr(0); }
    // A host pointer to the byte at address 0. Tests use it to seed and check RAM without going
    // through the expression code being tested.
    u8 *ram() { return static_cast<u8 *>(space().get_read_ptr(0)); }

    // Parses and executes in one go, so a parse error and an evaluation error leave as the same
    // exception type. The default base is 16: "10" means sixteen unless a row passes base 10.
    u64 eval(std::string_view text, int base = 16)
    {
        parsed_expression expression(*m_table, text, base);
        return expression.execute();
    }

    // The error's code and offset, or (-1, -1) when the text evaluates.
    std::pair<int, int> failure(std::string_view text, int base = 16)
    {
        // The value is dropped, but whatever the text stored before an error stays stored in the
        // variables and RAM.
        try
        {
            eval(text, base);
        }
        catch (expression_error const &e)
        {
            return {e.code(), e.offset()};
        }
        return {-1, -1};
    }

    // Members are initialised in declaration order and destroyed in reverse: the rig is set up
    // before the machine, and the table goes before the machine it refers to.
    rig_configuration m_rig;
    test_machine m_machine;
    // Declared ahead of m_table so that the array outlives the entries holding pointers into it.
    u64 m_temps[10]{};
    std::unique_ptr<symbol_table> m_table;
};

// 20,000 random expressions, judged by Python integers over the language's rules: the value or
// the error with its offset, the temporaries and the RAM afterwards.
TEST_F(ExpressionTest, AgreesWithPythonOnRandomExpressions)
{
    ZELK_REQUIRE_TOOL("python3");
    // The last argument is the number of rows requested; it has to agree with the count checked
    // after the loop.
    auto const table =
        run_command(shell_quote(ZELK_PYTHON3) + " " +
                    shell_quote(std::string(ZELK_SOURCE_DIR) + "/tests/emu/debug/expr_judge.py") + " 64 20000");
    ASSERT_EQ(table.status, 0);
    std::istringstream lines(table.out);
    std::string line;
    int rows = 0, mismatches = 0;
    while (std::getline(lines, line))
    {
        ++rows;
        std::vector<std::string> fields;
        std::string::size_type start = 0;
        // Splits on tabs by hand so that empty fields survive, including a trailing one. A row
        // whose expression changes no RAM ends in a tab and an empty fourth field, and must still
        // count as four.
        for (;;)
        {
            std::string::size_type const tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        // The fields are the expression, its result, the ten temporaries and the changed RAM
        // bytes. Anything else would make the indexing below invalid, so the test stops here.
        ASSERT_EQ(fields.size(), 4u) << line;

        // Rows must not see each other's writes, so RAM and temporaries are reset every time. As
        // 37 is odd, any 256 consecutive addresses hold 256 different bytes: address 0 holds 0x0b,
        // address 1 holds 0x30, and address 7 holds 270 cut to 0x0e. A read from a nearby wrong
        // address therefore gives a different value.
        for (offs_t a = 0; a < 0x800; ++a)
            ram()[a ^ 0] = u8(a * 37 + 11);
        std::fill(std::begin(m_temps), std::end(m_temps), 0);

        // The result is turned into the script's notation: "v 7" for a value in hex, "e 3 2" for
        // error code 3 at offset 2, both in decimal.
        std::string got;
        try
        {
            got = util::string_format("v %x", eval(fields[0]));
        }
        catch (expression_error const &e)
        {
            got = util::string_format("e %d %d", int(e.code()), e.offset());
        }
        // All ten temporaries are listed, in hex with commas between them; the format without a
        // comma is used for index 0.
        std::string temps;
        for (int i = 0; i < 10; ++i)
            temps += util::string_format(i ? ",%x" : "%x", m_temps[i]);
        // Lists bytes that differ from the pattern, in rising address order, such as "10=5;11=0".
        // A store that happens to write the pattern's own byte leaves no entry, so the script has
        // to follow the same rule.
        std::string changed;
        for (offs_t a = 0; a < 0x800; ++a)
            if (ram()[a] != u8(a * 37 + 11))
                changed += util::string_format(changed.empty() ? "%x=%x" : ";%x=%x", a, ram()[a]);

        if (got != fields[1] || temps != fields[2] || changed != fields[3])
        {
            // Every mismatch is counted, but details are printed for the first ten, which keeps a
            // broad failure readable.
            if (++mismatches <= 10)
                ADD_FAILURE() << fields[0] << "\n  expected " << fields[1] << " / " << fields[2] << " / " << fields[3]
                              << "\n  got      " << got << " / " << temps << " / " << changed;
        }
    }
    // Without this check, output that was empty or cut short would pass with zero mismatches.
    EXPECT_EQ(rows, 20000);
    EXPECT_EQ(mismatches, 0);
}

TEST_F(ExpressionTest, EdgeRowsOfTheLanguage)
{
    // x and temp0 share one storage cell, as do y and temp1. Rows that read x rely on it still
    // being 0 here.
    m_table->add("x", symbol_table::READ_WRITE, &m_temps[0]);
    m_table->add("y", symbol_table::READ_WRITE, &m_temps[1]);
    m_table->add("ro", u64(5));
    m_table->add("max", 2, 2, [](int, u64 const *p) { return std::max(p[0], p[1]); });
    // Despite its name this folds the arguments as decimal digits, which makes their order
    // visible: sum(1, 2, 3) goes 1, 12, 123. With no arguments the loop does not run and the
    // result is 0, which is what the bare name "sum" and "sum()" expect.
    m_table->add("sum", 0, 15,
                 [](int count, u64 const *p)
                 {
                     u64 total = 0;
                     for (int i = 0; i < count; ++i)
                         total = total * 10 + p[i];
                     return total;
                 });
    // In little-endian order these two bytes form the word 0x0180, which serves as the address in
    // "b@w@0". The byte placed at 0x180 is the answer to that row.
    ram()[0] = 0x80;
    ram()[1] = 0x01;
    ram()[0x180] = 0x10;

    struct value_row
    {
        char const *text;
        u64 value;
        int base;
    };
    // Comparisons are unsigned: -1 is the largest 64-bit value, so "-1 < 0" gives 0. A doubled
    // quote inside a quoted text stands for one quote, so 'ab''c' packs the bytes 61 62 27 63 with
    // the first character highest. In base 16 "0b12" is a plain hex number; the error rows show
    // that base 10 rejects it. A comma yields its right operand.
    value_row const values[] = {
        {"1 + 2 * 3", 7, 16},
        {"(1 + 2) * 3", 9, 16},
        {"4 | 2 and 0", 4, 16}, // "and" binds as "&": 4 | (2 and 0)
        {"4 | 2 && 0", 0, 16},  // (4 | 2) && 0
        {"0b12", 0xb12, 16},
        {"'ab''c'", 0x61622763, 16},
        {"''", 0, 16},
        {"x!=0", 0, 16},
        {"1 << 64", 1, 10}, // counts modulo 64
        {"1 << 65", 2, 10},
        {"1 << 40", 1, 16}, // 0x40 is 64
        {"0 - 1", ~u64(0), 16},
        {"-1 < 0", 0, 16},
        {"-1 > 0", 1, 16},
        {"7 / 2", 3, 16},
        {"1, 2", 2, 16},
        {"10", 10, 10},
        {"sum(1, 2, 3)", 123, 16},
        {"sum", 0, 16},
        {"sum()", 0, 16},
        // Prefix operators group right to left, as in C.
        {"-~1", 2, 16},
        {"!!5", 1, 16},
        {"-b@0", u64(0) - 0x80, 16},
        {"b@w@0", 0x10, 16}, // the word at 0 is 0x180, and the byte there 0x10
    };
    for (value_row const &row : values)
    {
        SCOPED_TRACE(row.text);
        // Catching inside the loop ties an unexpected error to its row and lets the remaining rows
        // run.
        try
        {
            EXPECT_EQ(eval(row.text, row.base), row.value);
        }
        catch (expression_error const &e)
        {
            ADD_FAILURE() << "raised " << e.code_string() << " at " << e.offset();
        }
    }

    struct error_row
    {
        char const *text;
        int code;
        int offset;
        int base;
    };
    // Offsets count characters from 0. Division errors point at the divisor, so "7 % 0" gives 4,
    // and parameter errors point at the opening parenthesis, so "max(1)" gives 3. The long sum row
    // passes 16 arguments, one more than the 15 it accepts, and gets ERR_PARAMETER_COUNT, whereas
    // a call that merely exceeds a smaller limit of its own gets ERR_TOO_MANY_PARAMETERS.
    error_row const errors[] = {
        {"0b12", err::ERR_INVALID_NUMBER, 0, 10},
        {"$1g", err::ERR_INVALID_NUMBER, 0, 16},
        {"xyz", err::ERR_UNKNOWN_SYMBOL, 0, 16},
        {"'abc", err::ERR_UNBALANCED_QUOTES, 0, 16},
        {"1 + \"ab", err::ERR_UNBALANCED_QUOTES, 4, 16},
        {"b!=0", err::ERR_SYNTAX, 2, 16}, // "b!" is a memory operator here, then "="
        {"zb@0", err::ERR_UNKNOWN_SYMBOL, 0, 16},
        {"(1", err::ERR_UNBALANCED_PARENTHESES, 0, 16},
        {"1)", err::ERR_UNBALANCED_PARENTHESES, 1, 16},
        {"5++", err::ERR_SYNTAX, 1, 16},
        {"b@0++", err::ERR_SYNTAX, 3, 16},
        {"1/0", err::ERR_DIVIDE_BY_ZERO, 2, 16},
        {"7 % 0", err::ERR_DIVIDE_BY_ZERO, 4, 16},
        {"x /= 0", err::ERR_DIVIDE_BY_ZERO, 5, 16},
        {"1 2", err::ERR_SYNTAX, 2, 16},
        {"", err::ERR_STACK_UNDERFLOW, 0, 16},
        {"\"abc\"", err::ERR_NOT_RVALUE, 0, 16},
        {"ro = 4", err::ERR_NOT_LVALUE, 0, 16},
        {"3 = 4", err::ERR_NOT_LVALUE, 0, 16},
        {"max(1, (2, 3))", err::ERR_TOO_MANY_PARAMETERS, 3, 16}, // plain parentheses still separate
        {"1 +", err::ERR_SYNTAX, 2, 16},
        {"max(1,2,3)", err::ERR_TOO_MANY_PARAMETERS, 3, 16},
        {"max(1)", err::ERR_TOO_FEW_PARAMETERS, 3, 16},
        {"sum(1,2,3,4,5,6,7,8,9,a,b,c,d,e,f,10)", err::ERR_PARAMETER_COUNT, 3, 16},
        {"?", err::ERR_INVALID_TOKEN, 0, 16},
        {"1 @ 2", err::ERR_INVALID_TOKEN, 2, 16},
    };
    for (error_row const &row : errors)
    {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(failure(row.text, row.base), std::make_pair(row.code, row.offset));
    }

    // Without a device there is no memory operator: "b" is the number 0xb.
    symbol_table bare(m_machine.machine());
    EXPECT_EQ(parsed_expression(bare, "b!=0", 16).execute(), 1u);
    EXPECT_EQ(parsed_expression(bare, "b!=b", 16).execute(), 0u);

    // The count errors carry their limits into the text.
    try
    {
        eval("max(1,2,3)");
        ADD_FAILURE() << "no error";
    }
    catch (expression_error const &e)
    {
        EXPECT_EQ(e.code_string(), "too many parameters (no more than 2 accepted)");
    }
    try
    {
        eval("max(1)");
        ADD_FAILURE() << "no error";
    }
    catch (expression_error const &e)
    {
        EXPECT_EQ(e.code_string(), "too few parameters (at least 2 required)");
    }

    // Assignments store after pushing, right to left; both operands of && are evaluated.
    EXPECT_EQ(eval("x = y = 3"), 3u);
    EXPECT_EQ(m_temps[0], 3u);
    EXPECT_EQ(m_temps[1], 3u);
    // x is cleared so that the 1 seen afterwards can only come from the right operand of &&, which
    // is evaluated even though the left one is 0.
    m_temps[0] = 0;
    EXPECT_EQ(eval("0 && (x = 1)"), 0u);
    EXPECT_EQ(m_temps[0], 1u);
    // Postfix yields the old value 1 and leaves x at 2; the prefix form on the next line then
    // yields 3.
    EXPECT_EQ(eval("x++"), 1u);
    EXPECT_EQ(eval("++x"), 3u);
    // RAM byte 0 was seeded with 0x80, so the increment has to both return 0x81 and store it back.
    EXPECT_EQ(eval("++b@0"), 0x81u);
    EXPECT_EQ(ram()[0], 0x81);
    EXPECT_EQ(eval("b@100 = ff"), 0xffu);
    EXPECT_EQ(ram()[0x100], 0xff);
}

// A token order no evaluation could take is refused by the parse itself, from the constructor
// and from parse(), at the operator that lacks an operand or the operand that lacks an operator;
// the well-formed neighbour of each row parses and evaluates.
TEST_F(ExpressionTest, MalformedOrderFailsAtParse)
{
    m_table->add("x", symbol_table::READ_WRITE, &m_temps[0]);
    m_table->add("foo", u64(3));
    m_table->add("max", 2, 2, [](int, u64 const *p) { return std::max(p[0], p[1]); });
    // Here sum returns its argument count, unlike the function of the same name in the previous
    // test. Its minimum of 0 makes "sum()" valid, the neighbour for a call with a misplaced comma.
    m_table->add("sum", 0, 15, [](int count, u64 const *) { return u64(count); });
    struct row
    {
        char const *bad;
        int offset;
        // Null when the row has no well-formed neighbour to try.
        char const *good;
    };
    // Where an operand is missing, the offset names the operator left waiting, or the closing
    // parenthesis or comma found in the operand's place: "1 - -" gives 4, the inner minus, and
    // "max(1,)" gives 6, the parenthesis. Where an operator is missing, it names the second
    // operand, so "1 2" gives 2.
    row const rows[] = {
        {"1+", 1, "1+2"},
        {"*", 0, "2*3"},
        {"+", 0, "+1"},
        {"-", 0, "-1"},
        {"1*", 1, "1*2"},
        {"foo+", 3, "foo+1"},
        {"1 2", 2, "1 - 2"},
        {"x foo", 2, "x, foo"},
        {"1 +* 2", 3, "1 + 2"},
        {"1 - -", 4, "1 - -2"},
        {"~", 0, "~1"},
        {"1 ~2", 2, "1 + ~2"},
        {"b@", 0, "b@0"},
        {"b@0 b@1", 4, "b@0 + b@1"},
        {"x++ 1", 4, "(x++) + 1"}, // after a postfix operator, + is unary: the parentheses make it binary
        {"1 ++x", 2, "1 + ++x"},
        {"(1+)", 3, "(1+2)"},
        {"()", 1, "(1)"},
        {"1 (2)", 2, "1 * (2)"},
        {"(1)(2)", 3, "(1)*(2)"},
        {"max(1,)", 6, "max(1,2)"},
        {"max(,1)", 4, "sum()"},
        {"1,", 1, "1,2"},
        {"\"ab\" 1", 5, nullptr}, // a string is an operand too
        {"x = ", 2, "x = 1"},
    };
    for (row const &r : rows)
    {
        SCOPED_TRACE(r.bad);
        try
        {
            // execute() is not called, so an error here can only come from parsing.
            parsed_expression const built(*m_table, r.bad, 16);
            ADD_FAILURE() << "the constructor took it";
        }
        catch (expression_error const &e)
        {
            EXPECT_EQ(e.code(), expression_error::ERR_SYNTAX);
            EXPECT_EQ(e.offset(), r.offset);
        }
        // Starts from a valid text so that the constructor succeeds and parse() alone meets the
        // bad one. The same object then takes the good text, which shows that a failed parse does
        // not spoil it for later use.
        parsed_expression reused(*m_table, "1", 16);
        try
        {
            reused.parse(r.bad);
            ADD_FAILURE() << "parse took it";
        }
        catch (expression_error const &e)
        {
            EXPECT_EQ(std::make_pair(int(e.code()), e.offset()), std::make_pair(int(err::ERR_SYNTAX), r.offset));
        }
        if (!r.good)
            continue;
        SCOPED_TRACE(r.good);
        try
        {
            reused.parse(r.good);
            reused.execute();
        }
        catch (expression_error const &e)
        {
            ADD_FAILURE() << "the neighbour raised " << e.code_string() << " at " << e.offset();
        }
    }
    // An unclosed parenthesis is named before the operator it holds.
    EXPECT_EQ(failure("(1+"), std::make_pair(int(err::ERR_UNBALANCED_PARENTHESES), 0));
    // Nothing at all is no order fault: the empty expression parses and only its evaluation fails.
    EXPECT_TRUE(parsed_expression(*m_table, "  ", 16).is_empty());
}

TEST_F(ExpressionTest, ErrorTexts)
{
    // The index is the numeric error code, so the order of this list must match the enumeration.
    // The entries at both ends, 0 and 22, are values without a text of their own and fall back to
    // "unknown error".
    char const *const texts[] = {"unknown error",
                                 "not an lvalue",
                                 "not an rvalue",
                                 "syntax error",
                                 "unknown symbol",
                                 "invalid number",
                                 "invalid token",
                                 "stack overflow",
                                 "stack underflow",
                                 "unbalanced parentheses",
                                 "divide by zero",
                                 "out of memory",
                                 "invalid number of parameters",
                                 "too few parameters (at least 3 required)",
                                 "too many parameters (no more than 3 accepted)",
                                 "unbalanced quotes",
                                 "too many strings",
                                 "invalid memory size (b/w/d/q expected)",
                                 "invalid memory space (p/d/i/o/r/m expected)",
                                 "non-existent memory space",
                                 "invalid memory name",
                                 "missing memory name",
                                 "unknown error"};
    // The third constructor argument, 3, is the limit that appears in the texts for codes 13 and
    // 14; the other texts ignore it.
    for (int code = 0; code < int(std::size(texts)); ++code)
        EXPECT_EQ(expression_error(expression_error::error_code(code), 0, 3).code_string(), texts[code]) << code;
}

// No recursion anywhere: a million parentheses give their error, a million additions a value.
TEST_F(ExpressionTest, HugeTextsNeitherRecurseNorFail)
{
    // The offset is that of the last parenthesis, 999,999 counting from 0: the innermost unclosed
    // one is reported, not the first.
    EXPECT_EQ(failure(std::string(1'000'000, '(')), std::make_pair(int(err::ERR_UNBALANCED_PARENTHESES), 999'999));
    std::string chain = "0";
    for (int i = 0; i < 1'000'000; ++i)
        chain += "+1";
    // 0xf4240 is 1,000,000, one for each "+1" added to the leading 0.
    EXPECT_EQ(eval(chain), 0xf4240u);
}

// The right operand is read first: the word, then the byte, as a tap sees them.
TEST_F(ExpressionTest, RightOperandIsReadFirst)
{
    std::vector<std::pair<offs_t, u32>> reads;
    // The tap spans a single 32-bit unit, so both accesses arrive with offset 0 and the mask tells
    // them apart: 0x0000ffff for the word, 0x000000ff for the byte.
    auto handler = space().install_read_tap(
        0, 3, 0, "order", [&reads](offs_t offset, u32 &, u32 mask) { reads.emplace_back(offset, mask); });
    eval("b@0 + w@0");
    EXPECT_EQ(reads, (std::vector<std::pair<offs_t, u32>>{{0, 0x0000ffff}, {0, 0x000000ff}}));
    // The tap holds a reference to the local vector, so it is taken off before the vector goes out
    // of scope.
    handler.remove();
}

// A copy parses its own text: its tokens survive the original.
TEST_F(ExpressionTest, CopiesParseTheirOwnText)
{
    auto original = std::make_unique<parsed_expression>(*m_table, "temp0 + 'a'", 16);
    parsed_expression copy(*original);
    parsed_expression assigned(*m_table);
    assigned = *original;
    // The original is destroyed before either copy runs; a copy whose tokens still pointed into
    // the original's text would now read freed memory.
    original.reset();
    // Set after copying, which also shows that variables are read at execution: 1 + 0x61, the
    // character 'a', gives 0x62.
    m_temps[0] = 1;
    EXPECT_EQ(copy.execute(), 0x62u);
    EXPECT_EQ(assigned.execute(), 0x62u);
    EXPECT_STREQ(copy.original_string(), "temp0 + 'a'");
    // Copying an expression that never received a text must work too and give another empty one.
    parsed_expression empty(*m_table);
    parsed_expression empty_copy(empty);
    EXPECT_TRUE(empty_copy.is_empty());
}

//-------------------------------------------------
// symbol tables
//-------------------------------------------------

TEST_F(ExpressionTest, SymbolsReplaceShadowAndKeepTheirCase)
{
    symbol_table parent(m_machine.machine());
    symbol_table child(m_machine.machine(), &parent);
    parent.add("pc", u64(1));
    child.add("pc", u64(2));
    child.add("pc", u64(3)); // replaces the child's own
    EXPECT_EQ(child.value("pc"), 3u);
    EXPECT_EQ(parent.value("pc"), 1u);
    EXPECT_EQ(child.entries().size(), 1u);

    // Registered in upper case: found by name, never by an expression.
    child.add("PC", u64(4));
    EXPECT_NE(child.find("PC"), nullptr);
    // The result is 3, the value of "pc", not the 4 stored under "PC": names in an expression are
    // looked up in lower case, so an upper-case entry cannot be reached from one.
    EXPECT_EQ(parsed_expression(child, "PC").execute(), 3u);
    child.add("ZZ", u64(4));
    try
    {
        parsed_expression(child, "ZZ").execute();
        ADD_FAILURE() << "ZZ was found";
    }
    catch (expression_error const &e)
    {
        EXPECT_EQ(e.code(), err::ERR_UNKNOWN_SYMBOL);
    }

    // The variable forms without a pointer.
    symbol_entry &fixed = child.add("fixed", symbol_table::READ_ONLY);
    symbol_entry &own = child.add("own", symbol_table::READ_WRITE);
    EXPECT_FALSE(fixed.is_lval());
    EXPECT_EQ(fixed.value(), 0u);
    EXPECT_TRUE(own.is_lval());
    EXPECT_EQ(parsed_expression(child, "own = 9, own + 1").execute(), 10u);

    // An unknown name reads as 0, so callers who must tell a missing symbol from a zero one need
    // find().
    EXPECT_EQ(child.value("nothing"), 0u);
    child.set_value("nothing", 5); // nothing, and no error
}

TEST_F(ExpressionTest, LazyEntriesAreMadeOnceOnFirstLookupAndShadowTheParent)
{
    symbol_table parent(m_machine.machine());
    symbol_table child(m_machine.machine(), &parent);
    parent.add("lazy", u64(1));
    parent.add("other", u64(2));
    int made = 0;
    // The maker adds the entry to the table it is handed and returns it, or returns null to refuse
    // the name, in which case the lookup goes on to the parent.
    child.set_lazy_entries(
        [&made](symbol_table &table, char const *name) -> symbol_entry *
        {
            if (std::string_view(name) != "lazy")
                return nullptr;
            ++made;
            return &table.add(name, symbol_table::READ_WRITE);
        });
    EXPECT_TRUE(child.entries().empty());
    // The new entry starts at 0, so lazy becomes 5, and adding the parent's other, 2, gives 7. Had
    // the parent's lazy, 1, been found first, the result would be 8.
    EXPECT_EQ(parsed_expression(child, "lazy = lazy + 5, lazy + other").execute(), 7u);
    EXPECT_EQ(child.value("lazy"), 5u);
    EXPECT_EQ(parent.value("lazy"), 1u);
    // The name occurs three times in the expression and is looked up again by value(), yet the
    // maker ran for it once, because the stored entry answers later lookups.
    EXPECT_EQ(made, 1);
    EXPECT_EQ(child.entries().size(), 1u) << "a name the maker refuses is not stored";
    // find() looks in its own table and not in the parent, although expressions do reach the
    // parent's entry.
    EXPECT_EQ(child.find("other"), nullptr);
}

TEST_F(ExpressionTest, EntryErrorTexts)
{
    symbol_entry &ro = m_table->add("ro", u64(1));
    symbol_entry &fn = m_table->add("fn", 1, 2, [](int, u64 const *) { return u64(0); });
    // Runs a callable and returns the message of the fatal error it raises, or "no error", so each
    // case below becomes a single string comparison.
    auto const text = [](auto &&what)
    {
        try
        {
            what();
        }
        catch (emu_fatalerror const &e)
        {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(text([&] { ro.set_value(2); }), "Symbol 'ro' is read-only");
    EXPECT_EQ(text([&] { (void)fn.value(); }), "Symbol 'fn' is a function and cannot be used in this context");
    EXPECT_EQ(text([&] { fn.set_value(1); }), "Symbol 'fn' is a function and cannot be written");
    EXPECT_EQ(text([&] { m_table->set_value("fn", 1); }), "Symbol 'fn' is a function and cannot be written");
    auto &function = dynamic_cast<function_symbol_entry &>(fn);
    // Three elements, so that the call with one argument too many still passes a count the array
    // can back.
    u64 const args[3] = {1, 2, 3};
    EXPECT_EQ(text([&] { function.execute(0, args); }), "Function 'fn' requires at least 1 parameters");
    EXPECT_EQ(text([&] { function.execute(3, args); }), "Function 'fn' accepts no more than 2 parameters");
    EXPECT_EQ(text([&] { function.execute(2, args); }), "no error");
}

TEST_F(ExpressionTest, CallbacksRunDeviceTableFirst)
{
    symbol_table root(m_machine.machine());
    symbol_table table(m_machine.machine(), &root, &device());
    std::vector<std::string> order;
    root.set_memory_modified_func([&order] { order.push_back("root"); });
    table.set_memory_modified_func([&order] { order.push_back("device"); });
    parsed_expression(table, "b@10 = 1").execute();
    EXPECT_EQ(order, (std::vector<std::string>{"device", "root"}));
    // A direct write notifies once per byte.
    order.clear();
    parsed_expression(table, "rd@10 = 12345678").execute();
    // Four bytes, each reported to both the device table and its parent, make eight calls.
    EXPECT_EQ(order.size(), 8u);
    EXPECT_EQ(space().read_dword(0x10), 0x12345678u);
}

} // namespace

//-------------------------------------------------
// memory by expression space, on the debugger rig's CPU
//-------------------------------------------------

namespace
{

// A big-endian 16-bit program space with RAM and ROM, a little-endian 32-bit data space; a
// region of 6 bytes.
std::unique_ptr<zelk::test::debug_rig> memory_rig()
{
    // Both spaces belong to one CPU but differ in byte order and width, so a test can tell which
    // space an access reached and how its bytes were put together.
    auto rig = std::make_unique<zelk::test::debug_rig>(
        [](machine_config &config)
        {
            auto &cpu = dynamic_cast<debug_cpu_device &>(*config.device_add("maincpu", DEBUG_CPU, 1'000'000));
            cpu.set_spaces({{0, "program", endianness_t::big, 16, 16}, {1, "data", endianness_t::little, 32, 16}});
            cpu.m_internal = [](address_map &map, int spacenum)
            {
                if (spacenum == 0)
                    map(0x0000, 0x7fff).ram();
                else
                    map(0x0000, 0x0fff).ram();
            };
        });
    rig->running().memory().region_alloc(":rgn", 6, 1, endianness_t::little);
    // ROM: memory behind reads only.
    static u16 rom[0x800];
    address_space &program = *rig->cpu().space_ptr(0);
    // Installed for reads only: an ordinary write finds no memory here, while a direct write goes
    // to the buffer itself.
    program.install_ram_generic(0x8000, 0x8fff, 0, 0, read_or_write::READ, rom);
    // The ROM test writes to this range on purpose, so logging of unmapped accesses is turned off.
    program.set_log_unmapped(false);
    return rig;
}

} // namespace

TEST(SymbolMemory, SpacesTranslationDirectAccessAndRegions)
{
    auto rig = memory_rig();
    debug_cpu_device &cpu = rig->cpu();
    symbol_table &table = rig->debug().symtable();
    address_space &program = *cpu.space_ptr(0);
    address_space &data = *cpu.space_ptr(1);
    int notified = 0;
    table.set_memory_modified_func([&notified] { ++notified; });
    auto const eval = [&table](std::string const &text) { return parsed_expression(table, text, 16).execute(); };

    // A refused translation: all ones, no handler reached, nothing written, no notification.
    data.write_dword(0x100, 0x11223344);
    std::vector<offs_t> taps;
    auto tap =
        data.install_read_tap(0, 0xfff, 0, "seen", [&taps](offs_t offset, u32 &, u32) { taps.push_back(offset); });
    // For intentions 8 and 9, addresses from 0x80 up are refused; other intentions pass with the
    // address unchanged. The 0x100 used below is thus refused for a logical data access.
    cpu.m_translate = [](int, int intention, offs_t &address)
    { return !(intention == 8 || intention == 9) || address < 0x80; };
    EXPECT_EQ(eval("dd@100"), 0xffffffffu);
    // This has to be checked before the physical read further down, which does reach the handlers
    // and would fill the list.
    EXPECT_TRUE(taps.empty());
    eval("dd@100 = 5");
    EXPECT_EQ(data.read_dword(0x100), 0x11223344u);
    EXPECT_EQ(notified, 0);
    // Physical accesses skip the translation.
    EXPECT_EQ(eval("pdd@100"), 0x11223344u);
    // The tap and the translation are removed so that later accesses to the data space run
    // unhindered.
    tap.remove();
    cpu.m_translate = nullptr;

    // Direct: the halves of a big-endian 16-bit space at an odd address.
    program.write_byte(0x1001, 0xab);
    program.write_byte(0x1002, 0xcd);
    EXPECT_EQ(eval("rw@1001"), 0xabcdu);
    // Direct writes reach ROM, one notification a byte; the handlers leave it alone.
    notified = 0;
    // Big-endian order puts 0x1122 at 0x8000 and 0x3344 at 0x8002. The ordinary write that follows
    // must leave the first of them unchanged.
    eval("rd@8000 = 11223344");
    EXPECT_EQ(notified, 4);
    EXPECT_EQ(program.read_word(0x8000), 0x1122);
    EXPECT_EQ(program.read_word(0x8002), 0x3344);
    eval("w@8000 = 9999");
    EXPECT_EQ(program.read_word(0x8000), 0x1122);

    // A region read past its end: 0xff for the missing bytes.
    memory_region &region = *rig->running().memory().region_find(":rgn");
    for (int i = 0; i < 6; ++i)
        region.base()[i] = u8(0x10 + i);
    // The region holds 0x10 to 0x15, so offset 4 supplies 0x14 and 0x15. In little-endian order
    // these are the low half, 0x1514, and the two bytes past the end fill the high half with
    // 0xffff.
    EXPECT_EQ(eval("rgn.md@4"), 0xffff1514u);
    EXPECT_EQ(table.memory_valid(nullptr, REGION), expression_error::ERR_MISSING_MEMORY_NAME);
    EXPECT_EQ(table.memory_valid("nothere", REGION), expression_error::ERR_MEMORY_NAME);
    EXPECT_EQ(table.memory_valid("rgn", REGION), expression_error::ERR_NONE);

    // Names: a device and space, a space of the table's device, and neither.
    symbol_table &global = rig->cpu_state().global_symtable();
    EXPECT_EQ(global.memory_valid("maincpu:data", LOGICAL_PROGRAM), expression_error::ERR_NONE);
    // Still the value written at the start, since the store made under the refused translation
    // never took effect.
    EXPECT_EQ(parsed_expression(global, "maincpu:data.pdd@100", 16).execute(), 0x11223344u);
    EXPECT_EQ(table.memory_valid("data", LOGICAL_PROGRAM), expression_error::ERR_NONE);
    EXPECT_EQ(table.memory_valid("nothing", LOGICAL_PROGRAM), expression_error::ERR_NO_SUCH_SPACE);
    EXPECT_EQ(table.memory_valid("nowhere:data", LOGICAL_PROGRAM), expression_error::ERR_MEMORY_NAME);
    // This CPU was configured with program and data spaces alone, so I/O has nothing to resolve
    // to. The global table on the next line has no device of its own and needs a name.
    EXPECT_EQ(table.memory_valid(nullptr, LOGICAL_IO), expression_error::ERR_NO_SUCH_SPACE);
    EXPECT_EQ(global.memory_valid(nullptr, LOGICAL_PROGRAM), expression_error::ERR_MEMORY_NAME);

    // Reads run without side effects unless "!" asks for them, also when a handler throws.
    bool seen_disabled = false;
    // The tap records the machine's state at the moment of the read and then throws, so one access
    // shows both whether side effects were off and whether that setting is undone when the read is
    // cut short.
    auto probe = program.install_read_tap(0x200, 0x201, 0, "se",
                                          [&](offs_t, u16 &, u16)
                                          {
                                              seen_disabled = rig->running().side_effects_disabled();
                                              throw std::runtime_error("handler");
                                          });
    EXPECT_THROW(eval("w@200"), std::runtime_error);
    EXPECT_TRUE(seen_disabled);
    EXPECT_FALSE(rig->running().side_effects_disabled());
    // The flag was left true by the previous read, so finding it false afterwards proves that the
    // handler ran again, this time with side effects enabled.
    EXPECT_THROW(eval("w!200"), std::runtime_error);
    EXPECT_FALSE(seen_disabled);
    // The handler refers to locals of this test, so it is removed before they go out of scope.
    probe.remove();
}
