/*
 * Holds an XML document as a tree of nodes, reads it through expat and writes it back as indented
 * text. Each node owns its first child and its next sibling, while the parent and last-child links
 * are plain pointers that must be kept in step with them. Both read functions set up a parse_info,
 * whose handlers grow the tree at a current node as expat reports start tags, text and end tags.
 * Writing walks the tree with a loop and sends everything through xml_writer, which remembers the
 * first failure. Teardown, copying and writing avoid recursion, so depth does not consume stack.
 */
#include "xmlfile.h"

#include "corefile.h"
#include "ioprocs.h"
#include "lib/osdcore/osdoutput.h"
#include "strformat.h"

#include <expat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <locale>
#include <new>
#include <sstream>
#include <string_view>

namespace util::xml
{

namespace
{

// The C library's classification in the current locale, taken once per parse.
struct ctype_table
{
    // Both tables are indexed by unsigned byte value. A plain char may be negative and has to be
    // cast before the lookup.
    unsigned char lower[256];
    bool space[256];

    ctype_table()
    {
        for (int c = 0; c < 256; ++c)
        {
            lower[c] = static_cast<unsigned char>(std::tolower(c));
            space[c] = std::isspace(c) != 0;
        }
    }
};

void lower_case(std::string &text, unsigned char const *lower)
{
    // The parser passes its table to save a library call per character; without one, tolower is
    // asked directly. Either way the work goes byte by byte.
    if (lower)
        for (char &c : text)
            c = char(lower[static_cast<unsigned char>(c)]);
    else
        for (char &c : text)
            c = char(std::tolower(static_cast<unsigned char>(c)));
}

bool name_equals(std::string const &stored, char const *name)
{
    // A null name equals nothing, so searches by name return null for it.
    return name && std::strcmp(stored.c_str(), name) == 0;
}

// Standard stream extraction in the classic locale: leading whitespace skipped, a sign
// accepted, anything after the number ignored.
template <typename T> bool extract(char const *text, std::ios_base::fmtflags base, T &result)
{
    std::istringstream stream{std::string(text)};
    stream.imbue(std::locale::classic());
    // Replaces the whole base field, so hex and dec are never set together.
    stream.setf(base, std::ios_base::basefield);
    stream >> result;
    // A number too large for T also sets the fail state, so callers fall back to their default
    // instead of using a clamped value.
    return !stream.fail();
}

char const *entity_for(char c)
{
    switch (c)
    {
    case '"':
        return "&quot;";
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    default:
        return nullptr;
    }
}

void append_escaped(std::string &out, std::string_view text)
{
    // Plain characters are copied in runs, with start marking the first one not yet copied. For
    // a<b the entity at index 1 first flushes "a", then start becomes 2 and the final append adds
    // "b".
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (char const *const entity = entity_for(text[i]))
        {
            out.append(text.substr(start, i - start));
            out.append(entity);
            start = i + 1;
        }
    }
    out.append(text.substr(start));
}

void warn_attribute()
{
    osd_printf_warning("error adding attribute to XML data node\n");
}

} // anonymous namespace

//-------------------------------------------------
//  nodes: construction and destruction
//-------------------------------------------------

data_node::data_node() = default;

// Sets the parent pointer but does not link the node in: append_child_node does that. A null value
// is stored as an empty string.
data_node::data_node(data_node *parent, char const *name, char const *value, unsigned char const *lower)
    : m_name(name), m_value(value ? value : ""), m_parent(parent)
{
    lower_case(m_name, lower);
}

// Destroying a node also destroys the siblings after it, since it owns them through m_next. Code
// that removes a single node must take that link out first.
data_node::~data_node()
{
    destroy_chain(std::move(m_first_child));
    destroy_chain(std::move(m_next));
}

// Tears a chain of siblings and everything below them down without recursion: a node with
// children has its first child lifted in front of it, so every node is destroyed only once
// it has neither children nor a next sibling.
void data_node::destroy_chain(std::unique_ptr<data_node> chain) noexcept
{
    while (chain)
    {
        if (chain->m_first_child)
        {
            // Take A with children B and C and a next sibling D. B is lifted to give B, A, D with
            // C left under A; B goes, C is lifted and goes, then A and D follow. Each lift reuses
            // the m_next link of the child, so no extra memory is needed, which a noexcept
            // function could not safely ask for.
            std::unique_ptr<data_node> child = std::move(chain->m_first_child);
            chain->m_first_child = std::move(child->m_next);
            child->m_next = std::move(chain);
            chain = std::move(child);
        }
        else
        {
            // The link is moved out before the node is released. Its destructor then finds two
            // empty chains and does not recurse.
            std::unique_ptr<data_node> next = std::move(chain->m_next);
            chain = std::move(next);
        }
    }
}

void data_node::free_children()
{
    destroy_chain(std::move(m_first_child));
    // The raw pointer would otherwise refer to a destroyed node, and the next append would write
    // through it.
    m_last_child = nullptr;
}

void data_node::delete_node()
{
    // A node without a parent has no owning link to be cut from, so it is only emptied of children
    // and stays alive. In the other case the object is gone when this returns, and callers must
    // not touch it again.
    if (!m_parent)
    {
        free_children();
        return;
    }
    // Points at the owning pointer itself, either the parent's m_first_child or a sibling's
    // m_next, so removal is the same for the first child and a later one. The search is linear in
    // the number of earlier siblings.
    std::unique_ptr<data_node> *link = &m_parent->m_first_child;
    data_node *previous = nullptr;
    while (link->get() != this)
    {
        previous = link->get();
        link = &(*link)->m_next;
    }
    // If this was the only child, previous is still null and the parent correctly ends up with no
    // last child.
    if (m_parent->m_last_child == this)
        m_parent->m_last_child = previous;
    // Taking m_next back out of self matters: left in place, the following siblings would be
    // destroyed along with this node.
    std::unique_ptr<data_node> self = std::move(*link);
    *link = std::move(self->m_next);
    // this node dies with `self`
}

//-------------------------------------------------
//  values
//-------------------------------------------------

void data_node::set_value(char const *value)
{
    if (value)
        m_value.assign(value);
    else
        m_value.clear();
}

void data_node::append_value(char const *value, int length)
{
    // A zero or negative length is ignored, which also covers text that data_handler has stripped
    // down to nothing.
    if (value && length > 0)
        m_value.append(value, std::size_t(length));
}

void data_node::trim_whitespace()
{
    auto const space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::size_t end = m_value.size();
    while (end > 0 && space(m_value[end - 1]))
        --end;
    std::size_t start = 0;
    while (start < end && space(m_value[start]))
        ++start;
    // The tail goes first because erasing the front would shift the index end. For a value of two
    // spaces, "ab" and one space, end is 4 and start is 2, leaving "ab". An all-blank value has
    // end 0 and becomes empty.
    m_value.erase(end);
    m_value.erase(0, start);
}

//-------------------------------------------------
//  navigation
//-------------------------------------------------

std::uint64_t data_node::count_children() const
{
    // Nothing caches the count, so each call walks the whole list. Avoid it as a loop condition.
    std::uint64_t count = 0;
    for (data_node const *node = m_first_child.get(); node; node = node->m_next.get())
        ++count;
    return count;
}

data_node const *data_node::get_child(char const *name) const
{
    for (data_node const *node = m_first_child.get(); node; node = node->m_next.get())
        if (name_equals(node->m_name, name))
            return node;
    return nullptr;
}

data_node const *data_node::get_next_sibling(char const *name) const
{
    for (data_node const *node = m_next.get(); node; node = node->m_next.get())
        if (name_equals(node->m_name, name))
            return node;
    return nullptr;
}

data_node const *data_node::get_sibling(char const *name) const
{
    // Unlike get_next_sibling, the search includes this node itself.
    return name_equals(m_name, name) ? this : get_next_sibling(name);
}

namespace
{

// The first of `node` and its following siblings with the name (any, for null) whose first
// attribute of the given name has the given value.
data_node const *find_matching(data_node const *node, char const *name, char const *attribute, char const *matchval)
{
    for (; node; node = node->get_next())
    {
        // A nameless node matches only when the caller gives no name.
        if (name && (!node->get_name() || std::strcmp(node->get_name(), name) != 0))
            continue;
        // Only the first attribute of that name is compared. A missing attribute or a null
        // matchval never matches, so null cannot be used to ask for absence.
        data_node::attribute_node const *const attr = node->get_attribute(attribute);
        if (attr && matchval && attr->value == matchval)
            return node;
    }
    return nullptr;
}

} // anonymous namespace

data_node const *data_node::find_first_matching_child(char const *name, char const *attribute,
                                                      char const *matchval) const
{
    // The three public searches share one loop and differ only in where it starts: the first
    // child, the next sibling, or this node.
    return find_matching(m_first_child.get(), name, attribute, matchval);
}

data_node const *data_node::find_next_matching_sibling(char const *name, char const *attribute,
                                                       char const *matchval) const
{
    return find_matching(m_next.get(), name, attribute, matchval);
}

data_node const *data_node::find_matching_sibling(char const *name, char const *attribute, char const *matchval) const
{
    return find_matching(this, name, attribute, matchval);
}

data_node *data_node::get_child(char const *name)
{
    // as_const selects the const overload; without it this function would call itself forever.
    // Casting the const away is fine because the caller already holds the node as non-const. The
    // other non-const searches work the same way.
    return const_cast<data_node *>(std::as_const(*this).get_child(name));
}

data_node *data_node::get_next_sibling(char const *name)
{
    return const_cast<data_node *>(std::as_const(*this).get_next_sibling(name));
}

data_node *data_node::get_sibling(char const *name)
{
    return const_cast<data_node *>(std::as_const(*this).get_sibling(name));
}

data_node *data_node::find_first_matching_child(char const *name, char const *attribute, char const *matchval)
{
    return const_cast<data_node *>(std::as_const(*this).find_first_matching_child(name, attribute, matchval));
}

data_node *data_node::find_next_matching_sibling(char const *name, char const *attribute, char const *matchval)
{
    return const_cast<data_node *>(std::as_const(*this).find_next_matching_sibling(name, attribute, matchval));
}

data_node *data_node::find_matching_sibling(char const *name, char const *attribute, char const *matchval)
{
    return const_cast<data_node *>(std::as_const(*this).find_matching_sibling(name, attribute, matchval));
}

//-------------------------------------------------
//  building
//-------------------------------------------------

data_node *data_node::last_child() noexcept
{
    return m_last_child;
}

void data_node::append_child_node(data_node *last, std::unique_ptr<data_node> child) noexcept
{
    // last must be the current last child, or null when there are no children. Any other node
    // would have its m_next overwritten and the siblings after it destroyed.
    child->m_parent = this;
    m_last_child = child.get();
    if (last)
        last->m_next = std::move(child);
    else
        m_first_child = std::move(child);
}

data_node *data_node::append_child(data_node *last, char const *name, char const *value, unsigned char const *lower)
{
    try
    {
        // Held by a unique_ptr until it is linked, and linking cannot throw, so running out of
        // memory leaves the tree as it was.
        std::unique_ptr<data_node> child(new data_node(this, name, value, lower));
        data_node *const result = child.get();
        append_child_node(last, std::move(child));
        return result;
    }
    catch (std::bad_alloc const &)
    {
        return nullptr;
    }
}

data_node *data_node::add_child(char const *name, char const *value)
{
    // An empty text is a value; "no value" is null.
    if (!name || !*name || (value && !*value))
        return nullptr;
    return append_child(last_child(), name, value);
}

data_node *data_node::get_or_add_child(char const *name, char const *value)
{
    // value is used only for a new child; an existing one keeps its own.
    data_node *const child = get_child(name);
    return child ? child : add_child(name, value);
}

// The copy is built detached and linked in only once complete: a failure leaves nothing
// behind, and copying a node into itself or its own subtree cannot walk into the copy.
data_node *data_node::copy_into(data_node &parent) const
{
    // A nameless node, such as the document itself, cannot be copied into a tree.
    if (m_name.empty())
        return nullptr;

    auto const shallow_copy = [](data_node const &source)
    {
        // Copies the node's own content only. Links are left for append_child_node, and the source
        // line number is not carried over.
        std::unique_ptr<data_node> copy(new data_node);
        copy->m_name = source.m_name;
        copy->m_value = source.m_value;
        copy->m_attributes = source.m_attributes;
        return copy;
    };

    std::unique_ptr<data_node> root;
    try
    {
        root = shallow_copy(*this);
        data_node const *source = m_first_child.get();
        data_node *dest_parent = root.get();
        // dest_parent and dest_last follow source through the copy, so each append is constant
        // time. With children A (holding A1) and B, the walk copies A and descends for A1. It then
        // climbs back so that dest_last is the copy of A, and B is appended after it.
        data_node *dest_last = nullptr; // last child of dest_parent
        while (source)
        {
            std::unique_ptr<data_node> copy = shallow_copy(*source);
            data_node *const dest = copy.get();
            dest_parent->append_child_node(dest_last, std::move(copy));

            if (source->m_first_child)
            {
                source = source->m_first_child.get();
                dest_parent = dest;
                dest_last = nullptr;
                continue;
            }
            dest_last = dest;
            while (source && !source->m_next)
            {
                source = source->m_parent;
                // Reaching the starting node ends the walk before its own next sibling could be
                // looked at, so only its subtree is copied.
                if (source == this)
                    source = nullptr;
                else
                {
                    dest_last = dest_parent;
                    dest_parent = dest_parent->m_parent;
                }
            }
            if (source)
                source = source->m_next.get();
        }
    }
    catch (std::bad_alloc const &)
    {
        return nullptr;
    }

    data_node *const result = root.get();
    // The last child is asked for only now, once the copy is complete.
    parent.append_child_node(parent.last_child(), std::move(root));
    return result;
}

//-------------------------------------------------
//  attributes
//-------------------------------------------------

data_node::attribute_node const *data_node::get_attribute(char const *name) const
{
    if (!name)
        return nullptr;
    // The list may hold duplicates, since adding does not check for them. The first one wins here
    // and so in all getters and setters built on this.
    for (attribute_node const &attr : m_attributes)
        if (std::strcmp(attr.name.c_str(), name) == 0)
            return &attr;
    return nullptr;
}

data_node::attribute_node *data_node::get_attribute(char const *name)
{
    return const_cast<attribute_node *>(std::as_const(*this).get_attribute(name));
}

char const *data_node::get_attribute_string(char const *name, char const *defvalue) const
{
    attribute_node const *const attr = get_attribute(name);
    // The default stands in for a missing attribute only; one that is present but empty yields an
    // empty string.
    return attr ? attr->value.c_str() : defvalue;
}

std::string const *data_node::get_attribute_string_ptr(char const *name) const
{
    attribute_node const *const attr = get_attribute(name);
    return attr ? &attr->value : nullptr;
}

long long data_node::get_attribute_int(char const *name, long long defvalue) const
{
    attribute_node const *const attr = get_attribute(name);
    if (!attr)
        return defvalue;
    // The prefix chooses the base: "$1F" and "0x1F" give 31, "#12" and "12" give 12. Text that
    // does not parse gives defvalue, just like a missing attribute.
    char const *const text = attr->value.c_str();

    char const *hex = nullptr;
    if (text[0] == '$')
        hex = text + 1;
    else if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        hex = text + 2;
    if (hex)
    {
        // Read as unsigned so that all 64 bits can be written in hex: $FFFFFFFFFFFFFFFF comes back
        // as -1, where a signed read would fail as out of range.
        unsigned long long result;
        return extract(hex, std::ios_base::hex, result) ? static_cast<long long>(result) : defvalue;
    }
    long long result;
    return extract(text[0] == '#' ? text + 1 : text, std::ios_base::dec, result) ? result : defvalue;
}

data_node::int_format data_node::get_attribute_int_format(char const *name) const
{
    attribute_node const *const attr = get_attribute(name);
    if (!attr)
        return DECIMAL_PLAIN;
    // Judged by the prefix alone; whether a number follows is not checked.
    char const *const text = attr->value.c_str();
    if (text[0] == '$')
        return HEX_DOLLAR;
    if (text[0] == '0' && text[1] == 'x')
        return HEX_0X;
    if (text[0] == '#')
        return DECIMAL_HASH;
    return DECIMAL_PLAIN;
}

float data_node::get_attribute_float(char const *name, float defvalue) const
{
    attribute_node const *const attr = get_attribute(name);
    float result;
    // result is looked at only if the attribute exists and its text parses.
    return attr && extract(attr->value.c_str(), std::ios_base::dec, result) ? result : defvalue;
}

bool data_node::try_add_attribute(char const *name, char const *value, unsigned char const *lower)
{
    if (!name || !value)
        return false;
    try
    {
        // Appends without looking for an attribute of the same name; set_attribute is the one that
        // replaces.
        m_attributes.push_back(attribute_node{name, value});
    }
    catch (std::bad_alloc const &)
    {
        return false;
    }
    // The name is lowered in place after it has been stored, so the caller's string is never
    // changed.
    lower_case(m_attributes.back().name, lower);
    return true;
}

void data_node::add_attribute(char const *name, char const *value)
{
    if (!try_add_attribute(name, value))
        warn_attribute();
}

void data_node::set_attribute(char const *name, char const *value)
{
    attribute_node *const attr = get_attribute(name);
    // A null value for an existing attribute also comes this way: add_attribute refuses it with a
    // warning and the old value stays.
    if (!attr || !value)
    {
        add_attribute(name, value);
        return;
    }
    try
    {
        attr->value = value;
    }
    catch (std::bad_alloc const &)
    {
        warn_attribute();
    }
}

void data_node::set_attribute_int(char const *name, long long value)
{
    std::string text;
    try
    {
        // The classic locale keeps digit grouping out of the text, which extract, reading in the
        // same locale, would stop at.
        text = util::string_format(std::locale::classic(), "%d", value);
    }
    catch (std::bad_alloc const &)
    {
        warn_attribute();
        return;
    }
    set_attribute(name, text.c_str());
}

void data_node::set_attribute_float(char const *name, float value)
{
    std::string text;
    try
    {
        // Again the classic locale, so the decimal mark is a point and the text reads back
        // wherever the file is opened.
        text = util::string_format(std::locale::classic(), "%f", value);
    }
    catch (std::bad_alloc const &)
    {
        warn_attribute();
        return;
    }
    set_attribute(name, text.c_str());
}

//-------------------------------------------------
//  reading
//-------------------------------------------------

struct parse_info
{
    // The document node is not counted: 1024 nested elements are accepted and the next start tag
    // stops the parse.
    static constexpr std::uint32_t max_depth = 1024;

    XML_Parser parser = nullptr;
    // Owns the tree while it grows. When a parse fails it is destroyed with this object, so
    // callers never see a partial tree.
    file::ptr rootnode;
    // The innermost open element, or the document node outside the root element. Not owned.
    data_node *curnode = nullptr;
    // Last child of curnode, so that a document of N siblings parses in linear time.
    data_node *lastchild = nullptr;
    std::uint32_t flags = 0;
    bool failed = false; // memory ran out; expat may still deliver a few events
    bool too_deep = false;
    std::uint32_t depth = 0; // elements open around the current node
    ctype_table ctype;

    parse_info() = default;
    // Not copyable: expat keeps a pointer to this object as user data, and two copies would free
    // the same parser.
    parse_info(parse_info const &) = delete;
    parse_info &operator=(parse_info const &) = delete;
    ~parse_info()
    {
        if (parser)
            XML_ParserFree(parser);
    }

    bool setup(parse_options const *opts);
    void record_error(parse_options const *opts) const;
    void abort()
    {
        // Set before stopping, since handlers test it on entry. XML_FALSE makes the stop final, so
        // XML_Parse returns an error and the read functions take their normal failure path.
        failed = true;
        XML_StopParser(parser, XML_FALSE);
    }

    // Static because expat takes plain function pointers; data is the parse_info registered in
    // setup.
    static void start_handler(void *data, XML_Char const *name, XML_Char const **attributes);
    static void data_handler(void *data, XML_Char const *text, int length);
    static void end_handler(void *data, XML_Char const *name);
};

bool parse_info::setup(parse_options const *opts)
{
    if (opts)
    {
        flags = opts->flags;
        // Reset up front so that a record reused from an earlier parse does not show its old error
        // after a success.
        if (opts->error)
            *opts->error = parse_error_record();
    }

    rootnode = file::create();
    if (!rootnode)
        return false;
    curnode = rootnode.get();

    // No encoding override: expat settles the document's encoding and hands over UTF-8.
    // No external-entity handler either, so no external entity or DTD is ever loaded.
    parser = XML_ParserCreate(nullptr);
    if (!parser)
        return false;
    XML_SetElementHandler(parser, &parse_info::start_handler, &parse_info::end_handler);
    XML_SetCharacterDataHandler(parser, &parse_info::data_handler);
    XML_SetUserData(parser, this);

    // Runs after the handlers are installed, so a hook can adjust the parser. It must leave the
    // user data alone, because the handlers cast it back to parse_info.
    if (opts && opts->parser_hook)
        opts->parser_hook(parser);
    return true;
}

void parse_info::record_error(parse_options const *opts) const
{
    if (!opts || !opts->error)
        return;
    auto const clamp = [](XML_Size value) { return std::int32_t(std::min<XML_Size>(value, INT32_MAX)); };
    // After XML_StopParser expat reports only that parsing was aborted, so the depth limit needs
    // its own message.
    opts->error->message = too_deep ? "nesting deeper than 1024 elements" : XML_ErrorString(XML_GetErrorCode(parser));
    opts->error->line = clamp(XML_GetCurrentLineNumber(parser));
    opts->error->column = clamp(XML_GetCurrentColumnNumber(parser));
}

void parse_info::start_handler(void *data, XML_Char const *name, XML_Char const **attributes)
{
    auto &info = *static_cast<parse_info *>(data);
    if (info.failed)
        return;
    // Deeper trees only come from hostile files, and every writer would indent them without bound.
    if (info.depth == max_depth)
    {
        info.too_deep = true;
        info.abort();
        return;
    }

    data_node *const node = info.curnode->append_child(info.lastchild, name, nullptr, info.ctype.lower);
    if (!node)
    {
        info.abort();
        return;
    }
    node->m_line = std::int32_t(std::min<XML_Size>(XML_GetCurrentLineNumber(info.parser), INT32_MAX));
    // Expat passes names and values alternately, ended by a null: name at i, value at i + 1.
    for (int i = 0; attributes[i]; i += 2)
    {
        if (!node->try_add_attribute(attributes[i], attributes[i + 1], info.ctype.lower))
        {
            // Nothing may be thrown through the parser's C frames, not even by an output listener.
            try
            {
                warn_attribute();
            }
            catch (...)
            {
            }
            info.abort();
            return;
        }
    }
    // From here text and children belong to the new element, which has no last child yet.
    // end_handler undoes these three steps.
    info.curnode = node;
    info.lastchild = nullptr;
    ++info.depth;
}

void parse_info::data_handler(void *data, XML_Char const *text, int length)
{
    auto &info = *static_cast<parse_info *>(data);
    if (info.failed)
        return;
    // Leading whitespace would be trimmed at the end tag anyway: leave it out while the value
    // is still empty, so that indentation between elements costs nothing.
    if (!(info.flags & PARSE_FLAG_KEEP_WHITESPACE) && info.curnode->m_value.empty())
    {
        while (length > 0 && info.ctype.space[static_cast<unsigned char>(*text)])
        {
            ++text;
            --length;
        }
    }
    try
    {
        // Expat may deliver one run of text in several calls, so pieces are appended. Text around
        // a child element joins up too: <a>x<b/>y</a> gives a the value "xy".
        info.curnode->append_value(text, length);
    }
    catch (...) // out of memory, or a text beyond what a string holds
    {
        info.abort();
    }
}

void parse_info::end_handler(void *data, XML_Char const *)
{
    auto &info = *static_cast<parse_info *>(data);
    if (info.failed)
        return;
    // Trims the ends of the collected value only; blanks inside it stay.
    if (!(info.flags & PARSE_FLAG_KEEP_WHITESPACE) && !info.curnode->m_value.empty())
        info.curnode->trim_whitespace();
    // The closed element becomes the last child of its parent, so the next start tag at this level
    // is linked straight after it.
    info.lastchild = info.curnode;
    info.curnode = info.curnode->m_parent;
    --info.depth;
}

file::file() = default;
file::~file() = default;

file::ptr file::create()
{
    // Gives an empty pointer, not an exception, when memory runs out.
    return ptr(new (std::nothrow) file);
}

file::ptr file::read(util::read_stream &stream, parse_options const *opts)
{
    parse_info info;
    if (!info.setup(opts))
        return nullptr;

    for (;;)
    {
        char buffer[4096];
        std::size_t actual = 0;
        stream.read(buffer, sizeof(buffer), actual); // only the count delivered matters
        actual = std::min(actual, sizeof(buffer));
        // A read that delivers nothing ends the document, whether at the end of the stream or
        // after an error. Expat then reports a document cut off in the middle as a parse error.
        bool const done = actual == 0;
        if (XML_Parse(info.parser, buffer, int(actual), done) != XML_STATUS_OK)
        {
            info.record_error(opts);
            return nullptr;
        }
        // rootnode is a member, so it has to be moved explicitly. The destructor of info then
        // frees just the parser.
        if (done)
            return std::move(info.rootnode);
    }
}

file::ptr file::string_read(char const *string, parse_options const *opts)
{
    parse_info info;
    if (!info.setup(opts))
        return nullptr;

    // XML_Parse counts in int: a text beyond that goes in pieces, the last one final.
    std::string_view text = string ? string : "";
    // 2 to the 30th fits an int. A text half as long again goes as one full piece that is not
    // final and a second, final one of 2 to the 29th.
    constexpr std::size_t piece = std::size_t(1) << 30;
    // The body runs at least once, so an empty or null string still gets its final call, and expat
    // reports the missing root element.
    do
    {
        std::size_t const count = std::min(text.size(), piece);
        bool const done = count == text.size();
        if (XML_Parse(info.parser, text.data(), int(count), done) != XML_STATUS_OK)
        {
            info.record_error(opts);
            return nullptr;
        }
        text.remove_prefix(count);
    } while (!text.empty());
    return std::move(info.rootnode);
}

//-------------------------------------------------
//  writing
//-------------------------------------------------

namespace
{

// Markup goes through the file's text output (byte-order mark, LF to CR LF), collected into
// large pieces; a value holding a line feed goes through the raw write so that its line feeds
// stay bare. Escaped values without line feeds come out the same either way and join the
// markup. Output stops at the first failure.
class xml_writer
{
public:
    explicit xml_writer(util::core_file &file) : m_file(file) {}

    void text(std::string_view text)
    {
        m_text.append(text);
        // Each line feed costs one extra byte in the text output; flush_text needs the count to
        // recognise a short write.
        m_newlines += std::size_t(std::count(text.begin(), text.end(), '\n'));
        if (m_text.size() >= FLUSH_SIZE)
            flush_text();
    }

    void indent(std::size_t count)
    {
        m_text.append(count, ' ');
        if (m_text.size() >= FLUSH_SIZE)
            flush_text();
    }

    void value(std::string_view value)
    {
        if (value.find('\n') == std::string_view::npos)
        {
            append_escaped(m_text, value);
            if (m_text.size() >= FLUSH_SIZE)
                flush_text();
            return;
        }
        // Collected markup has to reach the file before the raw write, or the value would land
        // ahead of its own tag.
        flush_text();
        if (m_error)
            return;
        m_escaped.clear();
        append_escaped(m_escaped, value);
        std::size_t written = 0;
        std::error_condition const err = m_file.write(m_escaped.data(), m_escaped.size(), written);
        if (err || written != m_escaped.size())
            fail(err);
    }

    std::error_condition finish()
    {
        flush_text();
        if (m_error)
            return m_error;
        return m_file.flush();
    }

    bool failed() const { return bool(m_error); }

private:
    static constexpr std::size_t FLUSH_SIZE = 64 * 1024;

    void flush_text()
    {
        // For the four characters "<a>\n" the file must report at least 5 bytes, the fifth being
        // the added CR.
        if (!m_error && !m_text.empty())
        {
            // The count includes a byte-order mark and the added CRs; anything short of the
            // text and its CRs is a failed write.
            int const written = m_file.puts(m_text);
            if (written < 0 || std::size_t(written) < m_text.size() + m_newlines)
                fail({});
        }
        // Cleared after a failure as well, so the buffer does not keep growing while the walk
        // unwinds.
        m_text.clear();
        m_newlines = 0;
    }

    // puts reports no condition: a disk file keeps its first write error for flush.
    void fail(std::error_condition err)
    {
        if (!err)
            err = m_file.flush();
        // Always ends up holding an error, even when neither the caller nor flush can name one,
        // because failed() and the walk depend on it.
        m_error = err ? err : std::make_error_condition(std::errc::io_error);
    }

    util::core_file &m_file;
    std::string m_text;
    std::size_t m_newlines = 0;
    std::string m_escaped;
    std::error_condition m_error;
};

// "<name attributes", then " />" for an empty leaf, else ">" and the value line.
void write_start(xml_writer &out, data_node const &node, std::size_t indent)
{
    out.indent(indent);
    out.text("<");
    out.text(node.get_name());
    for (data_node::attribute_node const &attr : node.attributes())
    {
        out.text(" ");
        out.text(attr.name);
        out.text("=\"");
        out.value(attr.value);
        out.text("\"");
    }
    char const *const value = node.get_value();
    // The short form is complete in itself. In the other case the caller owes a write_end once the
    // children are done.
    if (!node.get_first_child() && !value)
    {
        out.text(" />\n");
        return;
    }
    out.text(">\n");
    if (value)
    {
        // The value goes on its own line, four deeper than its tag. The parser trims this added
        // whitespace again unless PARSE_FLAG_KEEP_WHITESPACE is set.
        out.indent(indent + 4);
        out.value(value);
        out.text("\n");
    }
}

void write_end(xml_writer &out, data_node const &node, std::size_t indent)
{
    out.indent(indent);
    out.text("</");
    out.text(node.get_name());
    out.text(">\n");
}

} // anonymous namespace

std::error_condition file::write(util::core_file &file) const
{
    try
    {
        xml_writer out(file);
        out.text("<?xml version=\"1.0\"?>\n");
        out.text("<!-- This file is autogenerated; comments and unknown tags will be stripped -->\n");

        // Pre-order walk without recursion, closing elements on the way back up. A nameless
        // node (the document) adds no markup and no indentation of its own.
        std::size_t indent = 0;
        data_node const *node = this;
        while (!out.failed())
        {
            // Take a document holding a, which holds an empty b. a opens at indent 0, b is written
            // at 4 as a short tag, then the climb returns to a, sets the indent back to 0 and
            // closes it. The next step up is the nameless document, which writes nothing and ends
            // the loop.
            bool const named = node->get_name() != nullptr;
            if (named)
                write_start(out, *node, indent);
            if (node->get_first_child())
            {
                indent += named ? 4 : 0;
                node = node->get_first_child();
                continue;
            }
            // A leaf without a value was already closed by write_start, and a node with children
            // is closed on the climb below.
            if (named && node->get_value())
                write_end(out, *node, indent);

            // on to the next sibling, closing every parent that has no further children
            while (node != this && !node->get_next())
            {
                node = node->get_parent();
                if (node->get_name())
                {
                    indent -= 4;
                    write_end(out, *node, indent);
                }
            }
            // Back at the start: siblings of the starting node are never written.
            if (node == this)
                break;
            node = node->get_next();
        }
        return out.finish();
    }
    catch (std::bad_alloc const &)
    {
        return std::errc::not_enough_memory;
    }
}

std::string normalize_string(char const *string)
{
    std::string result;
    // Uses the same escaping as the writer: a<b becomes a&lt;b. Null gives an empty string.
    if (string)
        append_escaped(result, string);
    return result;
}

} // namespace util::xml
