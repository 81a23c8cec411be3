// The debugger's expression language: symbol tables, and expressions parsed against them.
//
// A symbol table names integers (read through callbacks or a variable, maybe written), constants
// and functions, and is an expression's only road to emulated memory. Tables chain: a lookup
// walks from a table up through its parents, nearest first.
//
// An expression is parsed once into postfix order and evaluated any number of times over
// unsigned 64-bit values; every failure is an expression_error carrying the offset of the
// character at fault. Neither the parser nor the evaluator recurses: any text, of any length,
// gives a value or an error.
#ifndef ZELK_EMU_DEBUG_EXPRESS_H
#define ZELK_EMU_DEBUG_EXPRESS_H

#include "lib/util/coretypes.h"

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class address_space;
class device_memory_interface;
class device_t;
class emu_fatalerror;
class running_machine;
class symbol_table;

// The places a memory operator reaches.
enum expression_space
{
    SPACE_INVALID = 0,
    LOGICAL_PROGRAM = 1,
    LOGICAL_DATA = 2,
    LOGICAL_IO = 3,
    LOGICAL_OPCODES = 4,
    PHYSICAL_PROGRAM = 5,
    PHYSICAL_DATA = 6,
    PHYSICAL_IO = 7,
    PHYSICAL_OPCODES = 8,
    DIRECT_PROGRAM = 9,
    DIRECT_OPCODES = 10,
    REGION = 11
};

class expression_error
{
public:
    enum error_code
    {
        ERR_NONE = 0,
        ERR_NOT_LVALUE = 1,
        ERR_NOT_RVALUE = 2,
        ERR_SYNTAX = 3,
        ERR_UNKNOWN_SYMBOL = 4,
        ERR_INVALID_NUMBER = 5,
        ERR_INVALID_TOKEN = 6,
        ERR_STACK_OVERFLOW = 7,
        ERR_STACK_UNDERFLOW = 8,
        ERR_UNBALANCED_PARENTHESES = 9,
        ERR_DIVIDE_BY_ZERO = 10,
        ERR_OUT_OF_MEMORY = 11,
        ERR_PARAMETER_COUNT = 12,
        ERR_TOO_FEW_PARAMETERS = 13,
        ERR_TOO_MANY_PARAMETERS = 14,
        ERR_UNBALANCED_QUOTES = 15,
        ERR_TOO_MANY_STRINGS = 16,
        ERR_MEMORY_SIZE = 17,
        ERR_MEMORY_SPACE = 18,
        ERR_NO_SUCH_SPACE = 19,
        ERR_MEMORY_NAME = 20,
        ERR_MISSING_MEMORY_NAME = 21
    };

    expression_error(error_code code, int offset, int number = 0) noexcept
        : m_code(code), m_offset(offset), m_number(number)
    {
    }

    error_code code() const noexcept { return m_code; }
    int offset() const noexcept { return m_offset; }
    int number() const noexcept { return m_number; }
    std::string code_string() const;

private:
    error_code m_code;
    int m_offset;
    int m_number;
};

// One named value of a table. Only the table's add operations make entries.
class symbol_entry
{
public:
    enum symbol_type
    {
        SYMBOL_INTEGER = 0,
        SYMBOL_FUNCTION = 1
    };

    virtual ~symbol_entry();
    symbol_entry(symbol_entry const &) = delete;
    symbol_entry &operator=(symbol_entry const &) = delete;

    virtual bool is_lval() const = 0;
    virtual u64 value() const = 0;
    virtual void set_value(u64 newvalue) = 0;

    symbol_table &table() const noexcept { return m_table; }
    char const *name() const noexcept { return m_name.c_str(); }
    std::string const &format() const noexcept { return m_format; }
    bool is_function() const noexcept { return m_type == SYMBOL_FUNCTION; }

protected:
    symbol_entry(symbol_table &table, symbol_type type, char const *name, std::string const &format);

private:
    symbol_table &m_table;
    symbol_type m_type;
    std::string m_name;
    std::string m_format;
};

// A function: a parameter range and an executor. Execution outside the range is a fatal error
// (the expression evaluator checks the counts first).
class function_symbol_entry : public symbol_entry
{
public:
    using execute_func = std::function<u64(int numparams, u64 const *paramlist)>;

    function_symbol_entry(symbol_table &table, char const *name, int minparams, int maxparams, execute_func execute);

    bool is_lval() const override { return false; }
    u64 value() const override;
    void set_value(u64 newvalue) override;
    virtual u64 execute(int numparams, u64 const *paramlist);

    u16 minparams() const noexcept { return m_minparams; }
    u16 maxparams() const noexcept { return m_maxparams; }

private:
    u16 m_minparams;
    u16 m_maxparams;
    execute_func m_execute;
};

class symbol_table
{
public:
    enum read_write
    {
        READ_ONLY = 0,
        READ_WRITE
    };

    using getter_func = std::function<u64()>;
    using setter_func = std::function<void(u64 value)>;
    using execute_func = function_symbol_entry::execute_func;

    // parent and device may be null; the device is seen through its memory interface, if any.
    symbol_table(running_machine &machine, symbol_table *parent = nullptr, device_t *device = nullptr);
    ~symbol_table();
    symbol_table(symbol_table const &) = delete;
    symbol_table &operator=(symbol_table const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }
    symbol_table *parent() const noexcept { return m_parent; }
    device_memory_interface *memintf() const noexcept { return m_memintf; }
    std::unordered_map<std::string, std::unique_ptr<symbol_entry>> const &entries() const noexcept { return m_symlist; }

    // Each replaces any entry of the name in this table; the name must not be null.
    symbol_entry &add(char const *name, u64 constvalue);
    // A null pointer keeps the value in the entry itself, starting at 0.
    symbol_entry &add(char const *name, read_write rw, u64 *ptr = nullptr);
    // An empty setter makes the symbol read-only.
    symbol_entry &add(char const *name, getter_func getter, setter_func setter = nullptr,
                      std::string const &format_string = "");
    symbol_entry &add(char const *name, int minparams, int maxparams, execute_func execute);
    // Room for this many entries without rehashing.
    void reserve(std::size_t count) { m_symlist.reserve(count); }

    // Entries made on first lookup: the maker adds the entry of a name it owns to the table and
    // returns it, else returns null. Such an entry is in entries() only once looked up.
    using lazy_func = std::function<symbol_entry *(symbol_table &table, char const *name)>;
    void set_lazy_entries(lazy_func maker) { m_lazy = std::move(maker); }

    // This table only.
    symbol_entry *find(char const *name) const;
    // This table, then each parent in turn.
    symbol_entry *find_deep(char const *name);

    // 0 when no table of the chain holds the name; writing such a name does nothing.
    u64 value(char const *name);
    void set_value(char const *name, u64 value);

    void set_memory_modified_func(std::function<void()> func) { m_memory_modified = std::move(func); }
    // This table's callback, then each parent's; empty ones are skipped.
    void notify_memory_modified();

    // Memory by expression space. Reads never throw for bad input: they give 0 or all ones of
    // the size as the accessor says, and a write that cannot be made changes nothing. An access
    // a device refuses with a fatal error is told (console or warning channel) and reads all ones.
    expression_error::error_code memory_valid(char const *name, expression_space space);
    u64 memory_value(char const *name, expression_space space, offs_t address, int size, bool disable_se);
    void set_memory_value(char const *name, expression_space space, offs_t address, int size, u64 data,
                          bool disable_se);

    u64 read_memory(address_space &space, offs_t address, int size, bool apply_translation);
    void write_memory(address_space &space, offs_t address, u64 data, int size, bool apply_translation);
    u64 read_program_direct(address_space &space, int flags, offs_t address, int size);
    void write_program_direct(address_space &space, int flags, offs_t address, int size, u64 data);
    u64 read_memory_region(char const *rgntag, offs_t address, int size);
    void write_memory_region(char const *rgntag, offs_t address, int size, u64 data);

    expression_error expression_get_space(char const *tag, int &spacenum, device_memory_interface *&memory);

private:
    // The address space of an expression space other than a region, or null.
    address_space *named_space(char const *name, expression_space space);
    // Tells of an access a device refused with a fatal error (see memory_value).
    void refuse_access(emu_fatalerror const &error) const;
    symbol_entry &insert(std::unique_ptr<symbol_entry> &&entry);
    device_t *base_device(std::string_view &tag) const;

    running_machine &m_machine;
    symbol_table *m_parent;
    mutable std::unordered_map<std::string, std::unique_ptr<symbol_entry>> m_symlist; // grown by m_lazy
    lazy_func m_lazy;
    device_memory_interface *m_memintf;
    std::function<void()> m_memory_modified;
};

// One expression, parsed against a table. Tokens point at symbol entries and into the
// expression's own string list: a copy parses its text again.
class parsed_expression
{
public:
    explicit parsed_expression(symbol_table &symtable);
    parsed_expression(symbol_table &symtable, std::string_view expression, int default_base = 16);
    parsed_expression(parsed_expression const &src);
    parsed_expression(parsed_expression &&src) = default;
    parsed_expression &operator=(parsed_expression const &src)
    {
        copy(src);
        return *this;
    }
    parsed_expression &operator=(parsed_expression &&src) = default;

    bool is_empty() const noexcept { return m_tokenlist.empty(); }
    char const *original_string() const noexcept { return m_original_string.c_str(); }
    symbol_table &symbols() const noexcept { return *m_symtable; }

    void set_symbols(symbol_table &symtable) noexcept { m_symtable = &symtable; }
    void set_default_base(int base) noexcept { m_default_base = base; }

    // After an error the expression must be parsed again before use.
    void parse(std::string_view expression);
    void copy(parsed_expression const &src);
    u64 execute();

    // Operator codes.
    enum
    {
        OP_OPEN = 0,
        OP_CLOSE,
        OP_PLUSPLUS,
        OP_MINUSMINUS,
        OP_PREINCREMENT,
        OP_PREDECREMENT,
        OP_POSTINCREMENT,
        OP_POSTDECREMENT,
        OP_LOGICAL_NOT,
        OP_BITWISE_NOT,
        OP_UNARY_PLUS,
        OP_NEGATE,
        OP_MULTIPLY,
        OP_DIVIDE,
        OP_MODULO,
        OP_ADD,
        OP_SUBTRACT,
        OP_SHIFT_LEFT,
        OP_SHIFT_RIGHT,
        OP_LESS,
        OP_LESS_EQUAL,
        OP_GREATER,
        OP_GREATER_EQUAL,
        OP_EQUAL,
        OP_NOT_EQUAL,
        OP_BITWISE_AND,
        OP_BITWISE_XOR,
        OP_BITWISE_OR,
        OP_LOGICAL_AND,
        OP_LOGICAL_OR,
        OP_ASSIGN,
        OP_ASSIGN_MULTIPLY,
        OP_ASSIGN_DIVIDE,
        OP_ASSIGN_MODULO,
        OP_ASSIGN_ADD,
        OP_ASSIGN_SUBTRACT,
        OP_ASSIGN_SHIFT_LEFT,
        OP_ASSIGN_SHIFT_RIGHT,
        OP_ASSIGN_AND,
        OP_ASSIGN_XOR,
        OP_ASSIGN_OR,
        OP_COMMA,
        OP_MEMORY,
        OP_FUNCTION
    };

    // Token kinds.
    enum
    {
        TOKEN_UNSET = 0,
        TOKEN_NUMBER,
        TOKEN_STRING,
        TOKEN_MEMORY,
        TOKEN_SYMBOL,
        TOKEN_OPERATOR
    };

    // Bits of an operator token's word.
    static constexpr u32 TIN_OPTYPE_MASK = 0x000000ff;
    static constexpr u32 TIN_RIGHT_TO_LEFT = 0x00010000;
    static constexpr u32 TIN_FUNCTION = 0x00020000;
    static constexpr int TIN_MEMORY_SIZE_SHIFT = 18;
    static constexpr u32 TIN_MEMORY_SIZE_MASK = 0x000c0000;
    static constexpr int TIN_MEMORY_SPACE_SHIFT = 20;
    static constexpr u32 TIN_MEMORY_SPACE_MASK = 0x00f00000;
    static constexpr int TIN_PRECEDENCE_SHIFT = 24;
    static constexpr u32 TIN_PRECEDENCE_MASK = 0x1f000000;
    static constexpr u32 TIN_SIDE_EFFECT = 0x20000000;

    class parse_token
    {
    public:
        explicit parse_token(int offset = 0) noexcept : m_offset(offset) {}

        int kind() const noexcept { return m_type; }
        int offset() const noexcept { return m_offset; }
        u64 value() const noexcept { return m_value; }
        u32 address() const noexcept { return u32(m_value); }
        u32 opword() const noexcept { return m_flags; }
        int optype() const noexcept { return int(m_flags & TIN_OPTYPE_MASK); }
        int precedence() const noexcept { return int((m_flags & TIN_PRECEDENCE_MASK) >> TIN_PRECEDENCE_SHIFT); }
        bool right_to_left() const noexcept { return (m_flags & TIN_RIGHT_TO_LEFT) != 0; }
        bool is_function_separator() const noexcept { return (m_flags & TIN_FUNCTION) != 0; }
        expression_space memory_space() const noexcept
        {
            return expression_space((m_flags & TIN_MEMORY_SPACE_MASK) >> TIN_MEMORY_SPACE_SHIFT);
        }
        int memory_size() const noexcept { return int((m_flags & TIN_MEMORY_SIZE_MASK) >> TIN_MEMORY_SIZE_SHIFT); }
        bool memory_side_effects() const noexcept { return (m_flags & TIN_SIDE_EFFECT) != 0; }
        char const *string() const noexcept { return m_string; }
        symbol_entry *symbol() const noexcept { return m_symbol; }

        bool is_number() const noexcept { return m_type == TOKEN_NUMBER; }
        bool is_string() const noexcept { return m_type == TOKEN_STRING; }
        bool is_memory() const noexcept { return m_type == TOKEN_MEMORY; }
        bool is_symbol() const noexcept { return m_type == TOKEN_SYMBOL; }
        bool is_operator() const noexcept { return m_type == TOKEN_OPERATOR; }
        bool is_operator(int type) const noexcept { return is_operator() && optype() == type; }

        // The value of a symbol or memory reference; 0 for anything else.
        u64 get_lval_value(symbol_table &table) const;
        void set_lval_value(symbol_table &table, u64 value) const;

        parse_token &set_number(u64 value) noexcept
        {
            m_type = TOKEN_NUMBER;
            m_value = value;
            return *this;
        }
        parse_token &set_string(char const *string) noexcept
        {
            m_type = TOKEN_STRING;
            m_string = string;
            return *this;
        }
        parse_token &set_memory(u32 address, u32 flags, char const *name) noexcept
        {
            m_type = TOKEN_MEMORY;
            m_value = address;
            m_flags = flags;
            m_string = name;
            return *this;
        }
        parse_token &set_symbol(symbol_entry *symbol) noexcept
        {
            m_type = TOKEN_SYMBOL;
            m_symbol = symbol;
            return *this;
        }
        parse_token &configure_operator(int optype, int precedence) noexcept
        {
            m_type = TOKEN_OPERATOR;
            m_flags = (u32(precedence) << TIN_PRECEDENCE_SHIFT) & TIN_PRECEDENCE_MASK;
            m_flags |= u32(optype) & TIN_OPTYPE_MASK;
            return *this;
        }
        parse_token &set_flags(u32 flags) noexcept
        {
            m_flags |= flags;
            return *this;
        }
        // A memory operator's device or region name.
        parse_token &set_name(char const *name) noexcept
        {
            m_string = name;
            return *this;
        }
        parse_token &set_offset(int offset) noexcept
        {
            m_offset = offset;
            return *this;
        }

    private:
        int m_type = TOKEN_UNSET;
        int m_offset = 0;
        u64 m_value = 0;
        u32 m_flags = 0;
        char const *m_string = nullptr;
        symbol_entry *m_symbol = nullptr;
    };

    std::vector<parse_token> const &tokens() const noexcept { return m_tokenlist; }

private:
    void parse_string_into_tokens();
    void parse_symbol_or_number(size_t &pos);
    bool parse_number(parse_token &token, std::string_view text, int base, expression_error::error_code errcode);
    void parse_quoted_char(size_t &pos);
    void parse_quoted_string(size_t &pos);
    void parse_memory_operator(parse_token &token, std::string_view text, bool disable_se);
    void normalize_operator(parse_token &thistoken, parse_token const *prevtoken, parse_token const *nexttoken,
                            std::vector<parse_token> const &stack, bool was_rparen);
    enum class operand_position
    {
        BEFORE,  // prefix: its operand follows
        AFTER,   // postfix: it follows its operand
        BETWEEN, // binary
    };
    static operand_position operand_position_of(parse_token const &token);
    void infix_to_postfix();

    void push_token(parse_token const &token);
    void pop_token(parse_token &token);
    void pop_token_rval(parse_token &token);
    void pop_token_lval(parse_token &token);
    void execute_function(parse_token const &token);

    symbol_table *m_symtable;
    int m_default_base = 16;
    std::string m_original_string;
    std::vector<parse_token> m_tokenlist;
    std::list<std::string> m_stringlist;
    std::vector<parse_token> m_token_stack; // as long as the token list; m_stack_top values in use
    std::size_t m_stack_top = 0;
};

#endif
