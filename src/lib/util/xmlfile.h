// XML documents as a small tree: elements with a name, one text value, ordered attributes and
// ordered children. Read through expat; written in one fixed, indented form.
//
// Element and attribute names are lower-cased (with tolower in the current locale) when they
// are stored, while every lookup compares names byte for byte, so lookups must use lower-case
// names. Typed attribute reads and writes use the classic locale.
//
// Deep trees are safe: destruction, writing and copying walk the tree without recursion.
#ifndef ZELK_LIB_UTIL_XMLFILE_H
#define ZELK_LIB_UTIL_XMLFILE_H

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <system_error>

struct XML_ParserStruct; // expat's parser

namespace util
{

class core_file;
class read_stream;

namespace xml
{

// Values keep their leading and trailing whitespace.
constexpr std::uint32_t PARSE_FLAG_KEEP_WHITESPACE = 1;

// Where a parse failed; message is expat's text, null when no parse error happened.
struct parse_error_record
{
    char const *message = nullptr;
    std::int32_t line = 0;
    std::int32_t column = 0;
};

struct parse_options
{
    parse_error_record *error = nullptr;
    // Called once the parser is set up, to set further expat options or handlers.
    void (*parser_hook)(XML_ParserStruct *parser) = nullptr;
    std::uint32_t flags = 0;
};

struct parse_info; // the state of one parse

class data_node
{
public:
    struct attribute_node
    {
        std::string name;
        std::string value;
    };

    // How an integer attribute's text is written.
    enum int_format
    {
        DECIMAL_PLAIN = 0, // also an absent attribute
        DECIMAL_HASH = 1,  // "#12"
        HEX_DOLLAR = 2,    // "$1f"
        HEX_0X = 3         // "0x1f" (lower-case x only)
    };

    data_node();
    ~data_node();
    data_node(data_node const &) = delete;
    data_node &operator=(data_node const &) = delete;

    // Line of the start tag in the parsed text; 0 for nodes built in code and for copies.
    int get_line() const { return m_line; }
    data_node *get_next() { return m_next.get(); }
    data_node const *get_next() const { return m_next.get(); }
    data_node *get_first_child() { return m_first_child.get(); }
    data_node const *get_first_child() const { return m_first_child.get(); }
    data_node *get_parent() { return m_parent; }
    data_node const *get_parent() const { return m_parent; }
    // Null when empty.
    char const *get_name() const { return m_name.empty() ? nullptr : m_name.c_str(); }
    char const *get_value() const { return m_value.empty() ? nullptr : m_value.c_str(); }

    void set_value(char const *value);
    void append_value(char const *value, int length);
    // Removes leading and trailing bytes for which isspace holds (current locale).
    void trim_whitespace();

    std::uint64_t count_children() const;
    std::uint64_t count_attributes() const { return m_attributes.size(); }
    // In the order of the start tag or of insertion.
    std::list<attribute_node> const &attributes() const { return m_attributes; }

    // First child of that name.
    data_node *get_child(char const *name);
    data_node const *get_child(char const *name) const;
    // First node after this one among its siblings with that name; get_sibling tests this node first.
    data_node *get_next_sibling(char const *name);
    data_node const *get_next_sibling(char const *name) const;
    data_node *get_sibling(char const *name);
    data_node const *get_sibling(char const *name) const;

    // The same starting points, matching an element (any, when name is null) whose first
    // attribute of the given name has the given value.
    data_node *find_first_matching_child(char const *name, char const *attribute, char const *matchval);
    data_node const *find_first_matching_child(char const *name, char const *attribute, char const *matchval) const;
    data_node *find_next_matching_sibling(char const *name, char const *attribute, char const *matchval);
    data_node const *find_next_matching_sibling(char const *name, char const *attribute, char const *matchval) const;
    data_node *find_matching_sibling(char const *name, char const *attribute, char const *matchval);
    data_node const *find_matching_sibling(char const *name, char const *attribute, char const *matchval) const;

    // Appends a child; null (tree unchanged) for a null or empty name, for a non-null empty
    // value and when memory runs out.
    data_node *add_child(char const *name, char const *value);
    data_node *get_or_add_child(char const *name, char const *value);

    // Appends a deep copy of this node as the last child of `parent`. Null, with nothing
    // added, for a node without a name or when memory runs out.
    data_node *copy_into(data_node &parent) const;

    // Unlinks this node from its parent and destroys it; a node without a parent (a document)
    // only loses its children.
    void delete_node();
    void free_children();

    bool has_attribute(char const *name) const { return get_attribute(name) != nullptr; }
    // The first attribute of that name.
    attribute_node *get_attribute(char const *name);
    attribute_node const *get_attribute(char const *name) const;
    char const *get_attribute_string(char const *name, char const *defvalue) const;
    std::string const *get_attribute_string_ptr(char const *name) const;
    // Decimal, "#" decimal, or "$", "0x" or "0X" hexadecimal (hexadecimal read as 64 unsigned
    // bits); the default when absent or unreadable.
    long long get_attribute_int(char const *name, long long defvalue) const;
    int_format get_attribute_int_format(char const *name) const;
    float get_attribute_float(char const *name, float defvalue) const;

    // Appends without looking for an existing attribute of that name; a null name or value
    // adds nothing and warns.
    void add_attribute(char const *name, char const *value);
    // Replaces the first attribute whose name equals `name` exactly, else adds one.
    void set_attribute(char const *name, char const *value);
    void set_attribute_int(char const *name, long long value);
    void set_attribute_float(char const *name, float value);

private:
    friend struct parse_info;

    // `lower`, when given, is the current locale's tolower as a table of 256 bytes.
    data_node(data_node *parent, char const *name, char const *value, unsigned char const *lower);

    data_node *last_child() noexcept;
    // Links a new child after `last` (the current last child, or null when there are none).
    data_node *append_child(data_node *last, char const *name, char const *value, unsigned char const *lower = nullptr);
    void append_child_node(data_node *last, std::unique_ptr<data_node> child) noexcept;
    static void destroy_chain(std::unique_ptr<data_node> chain) noexcept;
    bool try_add_attribute(char const *name, char const *value, unsigned char const *lower = nullptr);

    std::int32_t m_line = 0;
    std::unique_ptr<data_node> m_next;
    std::unique_ptr<data_node> m_first_child;
    data_node *m_last_child = nullptr; // appending takes no walk along the children
    std::string m_name;
    std::string m_value;
    data_node *m_parent = nullptr;
    std::list<attribute_node> m_attributes;
};

// A document: the nameless root node, whose children are the top-level elements.
class file : public data_node
{
public:
    using ptr = std::unique_ptr<file>;

    file();
    ~file();

    // An empty document, or null when memory runs out.
    static ptr create();
    // Parses the stream from its position to its end; null on any failure (with the options'
    // error record filled for a parse error). The options may be null.
    static ptr read(util::read_stream &stream, parse_options const *opts);
    static ptr string_read(char const *string, parse_options const *opts);

    // Writes the document in the fixed form; the first write error, else the file's flush result.
    std::error_condition write(util::core_file &file) const;
};

// The text with the characters " & < > replaced by their entities.
std::string normalize_string(char const *string);

} // namespace xml
} // namespace util

#endif
