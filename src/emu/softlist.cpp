/*
 * Turns the XML text of a software list into software_info records, and splits colon-separated
 * software names. parse_software_list builds a softlist_parser, whose constructor does the whole
 * job: it feeds the stream to expat in blocks, and expat calls back for start tags, end tags and
 * text. The start handler picks a parse function by nesting depth, while m_item and m_part carry
 * the open item and part from one callback to the next. Areas, files and disks become rom_entry
 * rows of the open part in document order. Problems are written to the error stream; only
 * malformed XML stops the parse.
 */
#include "softlist.h"

#include "lib/util/ioprocs.h"
#include "lib/util/strformat.h"

#include <expat.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{

// Load modes of a file row (group size, reverse and skip fields).
constexpr u32 LOADFLAG_LOAD16_WORD_SWAP = 0x0140;
constexpr u32 LOADFLAG_LOAD16_BYTE = 0x1000;
constexpr u32 LOADFLAG_LOAD32_WORD_SWAP = 0x2140;
constexpr u32 LOADFLAG_LOAD32_WORD = 0x2100;
constexpr u32 LOADFLAG_LOAD32_BYTE = 0x3000;

// The row type is read through ROMENTRY_TYPEMASK, with other flags OR-ed in beside it. The
// validity check compares rows with the ROMENTRYTYPE_ names, so these values have to agree with
// those. As the file type is 0, a file row's flags are just its load mode or its read-only bit.
constexpr u32 ROWTYPE_FILE = 0;
constexpr u32 ROWTYPE_REGION = 1;
constexpr u32 ROWTYPE_END = 2;
constexpr u32 ROWTYPE_RELOAD = 3;
constexpr u32 ROWTYPE_CONTINUE = 4;
constexpr u32 ROWTYPE_FILL = 5;
constexpr u32 ROWTYPE_IGNORE = 7;
constexpr u32 ROW_INHERITFLAGS = 0x80;
constexpr u32 ROW_READONLY = 0x10;
// The width is one two-bit field, not separate flags: 64 bits is 0x300, the 16-bit and 32-bit
// values together, and neither bit set is the default of 8.
constexpr u32 REGIONFLAG_16BIT = 0x100;
constexpr u32 REGIONFLAG_32BIT = 0x200;
constexpr u32 REGIONFLAG_64BIT = 0x300;
constexpr u32 REGIONFLAG_BE = 0x400;
constexpr u32 REGIONFLAG_DATATYPEDISK = 0x4000;

// strtol with base 0, saturated to 32 bits: long is 64 bits here, so the clamp is explicit.
u32 parse_number(std::string const &text)
{
    // Base 0 takes the radix from the text: "0x100" gives 256 and "010" gives 8. Conversion stops
    // at the first character that does not fit, so "512k" gives 512 and text without a number
    // gives 0, without an error.
    long const value = std::strtol(text.c_str(), nullptr, 0);
    // "0x80000000" comes back as 0x7fffffff. A negative number lands at the top of the u32 range
    // instead: "-1" gives 0xffffffff.
    if (value > long(INT_MAX))
        return u32(INT_MAX);
    if (value < long(INT_MIN))
        return u32(s32(INT_MIN));
    return u32(s32(value));
}

constexpr bool is_word_character(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Words of letters, digits and "_" joined by single colons: one pass, however long the name.
bool is_potential_software_name(std::string_view identifier) noexcept
{
    // True while the last character belonged to a word, which is what a colon needs before it. In
    // "a::b" the first colon clears it and the second is refused; ":a" fails at once, and "a:" and
    // the empty text fail through the final return.
    bool after_word = false;
    for (char const c : identifier)
    {
        if (is_word_character(c))
            after_word = true;
        else if (c == ':' && after_word)
            after_word = false;
        else
            return false;
    }
    return after_word;
}

} // namespace

software_part::software_part(software_info &info, std::string &&name, std::string &&interface)
    : m_info(info), m_name(std::move(name)), m_interface(std::move(interface))
{
}

char const *software_part::feature(std::string_view feature_name) const noexcept
{
    // The pointer refers to the stored value and is good as long as the part exists. A feature
    // with an empty value gives an empty string, not null, so the two cases can be told apart.
    auto const found = m_features.find(feature_name);
    return found != m_features.end() ? found->value().c_str() : nullptr;
}

bool software_part::matches_interface(char const *interface_list) const noexcept
{
    // This test comes before the list is read, so a null list is harmless only for a part without
    // interface; other callers must pass a string, as find_part ensures with its own null test.
    if (m_interface.empty())
        return true;
    std::string_view const list(interface_list);
    std::string_view::size_type start = 0;
    // Elements are compared whole and without trimming: "cart" is found in "disk,cart" but not in
    // "disk, cart" or "cart2". The <= admits an empty last element, which substr accepts at start
    // == size and which cannot equal a non-empty interface. An empty list therefore takes one
    // round and fails.
    while (start <= list.size())
    {
        std::string_view::size_type end = list.find(',', start);
        if (end == std::string_view::npos)
            end = list.size();
        if (list.substr(start, end - start) == m_interface)
            return true;
        start = end + 1;
    }
    return false;
}

software_info::software_info(std::string &&name, std::string &&parent, std::string_view supported)
    : m_supported(supported == "partial" ? software_support::PARTIAL
                  : supported == "no"    ? software_support::NO
                                         : software_support::YES),
      m_short_name(std::move(name)), m_parent_name(std::move(parent))
{
}

software_part const *software_info::find_part(std::string_view part_name, char const *interface) const noexcept
{
    // Parts are tried in document order, so with both filters open the answer is the first part of
    // the item.
    for (software_part const &part : m_parts)
    {
        if (!part_name.empty() && part.name() != part_name)
            continue;
        if (interface && !part.matches_interface(interface))
            continue;
        return &part;
    }
    return nullptr;
}

bool software_info::has_multiple_parts(char const *interface) const noexcept
{
    int count = 0;
    for (software_part const &part : m_parts)
        if (part.matches_interface(interface) && ++count > 1)
            return true;
    return false;
}

namespace detail
{

// One object serves one parse. The callbacks are static because expat takes plain function
// pointers; each gets the object back from the user data pointer. File name, error stream and
// output strings are held by view or reference, so they must outlive the object.
class softlist_parser
{
public:
    softlist_parser(util::read_stream &file, std::string_view filename, std::string &listname, std::string &description,
                    std::list<software_info> &infolist, std::ostream &errors);
    ~softlist_parser();
    softlist_parser(softlist_parser const &) = delete;
    softlist_parser &operator=(softlist_parser const &) = delete;

private:
    static void start_handler(void *data, char const *tagname, char const **attributes);
    static void end_handler(void *data, char const *name);
    static void data_handler(void *data, char const *s, int len);

    void parse_root_start(char const *tagname, char const **attributes);
    void parse_main_start(char const *tagname, char const **attributes);
    void parse_main_end(char const *tagname) { (void)tagname; }
    void parse_soft_start(char const *tagname, char const **attributes);
    void parse_soft_end(char const *tagname);
    void parse_part_start(char const *tagname, char const **attributes);
    void parse_data_start(char const *tagname, char const **attributes);

    bool parse_name_and_value(char const **attributes, std::string &name, std::string &value);
    template <std::size_t N>
    std::array<std::string, N> parse_attributes(char const **attributes, char const *const (&names)[N]);
    void add_rom_entry(std::string &&name, std::string &&hashdata, u32 offset, u32 length, u32 flags);

    // The position comes from expat's current event, so a message points at the tag or text being
    // handled. That is why problems are reported from inside the callbacks and not collected for
    // later.
    template <typename... Params> void parse_error(char const *format, Params const &...args)
    {
        m_errors << util::string_format("%s(%d.%d): ", m_file_name, int(XML_GetCurrentLineNumber(m_expat)),
                                        int(XML_GetCurrentColumnNumber(m_expat)))
                 << util::string_format(format, args...) << '\n';
    }

    std::string_view m_file_name;
    std::list<software_info> &m_items;
    std::ostream &m_errors;
    XML_Parser m_expat = nullptr;
    std::string &m_short_name;
    std::string &m_description;
    // What to do with character data: collect it in m_text, drop it, or, with both flags false,
    // accept nothing but white space. Start handlers set a flag and end_handler clears both.
    bool m_collect_text = false;
    bool m_skip_text = false;
    std::string m_text;
    // The open item and part, null outside them or when their start tag was rejected. They point
    // into std::list nodes, which stay put while the lists grow; a vector would leave them
    // dangling.
    software_info *m_item = nullptr;
    software_part *m_part = nullptr;
    // Number of elements open at the moment: 0 before the root, 1 inside it, 2 inside a software
    // element, 3 inside a part, 4 inside an area.
    int m_depth = 0;
};

softlist_parser::softlist_parser(util::read_stream &file, std::string_view filename, std::string &listname,
                                 std::string &description, std::list<software_info> &infolist, std::ostream &errors)
    : m_file_name(filename), m_items(infolist), m_errors(errors), m_short_name(listname), m_description(description)
{
    m_expat = XML_ParserCreate(nullptr);
    if (!m_expat)
        throw std::bad_alloc();
    XML_SetUserData(m_expat, this);
    XML_SetElementHandler(m_expat, &softlist_parser::start_handler, &softlist_parser::end_handler);
    XML_SetCharacterDataHandler(m_expat, &softlist_parser::data_handler);

    for (;;)
    {
        // With full reads, a stream of 2500 bytes takes four rounds: 1024, 1024, 452 and 0 bytes.
        // The last, empty call passes done as true, and it is there that expat reports a document
        // that stops before its root is closed.
        char buffer[1024];
        std::size_t length = 0;
        if (file.read(buffer, sizeof(buffer), length))
            length = 0; // a read error ends the input like the end of the stream
        bool const done = length == 0;
        // Expat cannot go on after a syntax error, so the loop ends here; the message is taken
        // first, while the parser still holds the error code and position.
        if (XML_Parse(m_expat, buffer, int(length), done) == XML_STATUS_ERROR)
        {
            parse_error("%s", XML_ErrorString(XML_GetErrorCode(m_expat)));
            break;
        }
        if (done)
            break;
    }
}

softlist_parser::~softlist_parser()
{
    XML_ParserFree(m_expat);
}

void softlist_parser::start_handler(void *data, char const *tagname, char const **attributes)
{
    softlist_parser &state = *static_cast<softlist_parser *>(data);
    // The depth is still that of the parent, so the root arrives as 0 and a rom as 4. Elements
    // nested deeper than that are ignored without a message.
    switch (state.m_depth)
    {
    case 0:
        state.parse_root_start(tagname, attributes);
        break;
    case 1:
        state.parse_main_start(tagname, attributes);
        break;
    case 2:
        state.parse_soft_start(tagname, attributes);
        break;
    case 3:
        state.parse_part_start(tagname, attributes);
        break;
    case 4:
        state.parse_data_start(tagname, attributes);
        break;
    default:
        break;
    }
    // Counted for unknown and rejected tags too, because expat sends an end tag for each of them
    // and the depth must balance.
    ++state.m_depth;
}

void softlist_parser::end_handler(void *data, char const *name)
{
    softlist_parser &state = *static_cast<softlist_parser *>(data);
    // Decremented first, so that an element's end sees the same depth as its start did: 1 for a
    // software element, 2 for a description or a part. The pointers are cleared after the parse
    // function, which still needs them.
    --state.m_depth;
    if (state.m_depth == 1)
    {
        state.parse_main_end(name);
        state.m_item = nullptr;
    }
    else if (state.m_depth == 2)
    {
        state.parse_soft_end(name);
        state.m_part = nullptr;
    }
    // The text may have been moved out by parse_soft_end, which leaves the string in an
    // unspecified state; clearing it gives the next element an empty start.
    state.m_text.clear();
    state.m_collect_text = false;
    state.m_skip_text = false;
}

void softlist_parser::data_handler(void *data, char const *s, int len)
{
    softlist_parser &state = *static_cast<softlist_parser *>(data);
    if (state.m_skip_text)
        return;
    if (state.m_collect_text)
    {
        // Expat may deliver one run of text in several calls, so pieces are appended. They are not
        // null-terminated, hence the explicit length.
        state.m_text.append(s, std::size_t(len));
        return;
    }
    for (int i = 0; i < len; ++i)
    {
        // The cast matters for UTF-8 text: std::isspace is undefined for negative values, which
        // bytes from 0x80 up would be where char is signed. The return limits the message to one
        // per call.
        if (!std::isspace(static_cast<unsigned char>(s[i])))
        {
            state.parse_error("Unexpected content");
            return;
        }
    }
}

template <std::size_t N>
std::array<std::string, N> softlist_parser::parse_attributes(char const **attributes, char const *const (&names)[N])
{
    // Expat passes name and value pointers in turn, ended by a null name. Each value goes to the
    // slot its name has in `names`, so callers index by that order. A missing attribute leaves an
    // empty string and cannot be told from an empty one.
    std::array<std::string, N> result;
    for (; attributes[0]; attributes += 2)
    {
        std::size_t index = 0;
        while (index < N && std::strcmp(attributes[0], names[index]))
            ++index;
        if (index < N)
            result[index] = attributes[1];
        else
            parse_error("Unknown attribute: %s", attributes[0]);
    }
    return result;
}

bool softlist_parser::parse_name_and_value(char const **attributes, std::string &name, std::string &value)
{
    // Kept apart from `value` because an empty value is legal while a missing one is not:
    // name="serial" value="" succeeds, name="serial" alone fails. parse_attributes could not show
    // that difference.
    bool found_value = false;
    for (; attributes[0]; attributes += 2)
    {
        if (!std::strcmp(attributes[0], "name"))
            name = attributes[1];
        else if (!std::strcmp(attributes[0], "value"))
        {
            value = attributes[1];
            found_value = true;
        }
        else
            parse_error("Unknown attribute: %s", attributes[0]);
    }
    return !name.empty() && found_value;
}

void softlist_parser::add_rom_entry(std::string &&name, std::string &&hashdata, u32 offset, u32 length, u32 flags)
{
    if (!m_part)
    {
        parse_error("ROM entry added in invalid context");
        return;
    }
    std::vector<rom_entry> &rows = m_part->m_rom_data;
    // Checked before the name is moved into the new row. A repeated area is reported but still
    // appended, so the file rows that follow stay behind their own region row.
    if (!name.empty() && (flags & ROMENTRY_TYPEMASK) == ROWTYPE_REGION)
    {
        for (rom_entry const &row : rows)
            if (row.name() == name)
                parse_error("Duplicated dataarea %s in software %s", name,
                            m_item ? m_item->short_name().c_str() : "???");
    }
    rows.emplace_back(std::move(name), std::move(hashdata), offset, length, flags);
}

void softlist_parser::parse_root_start(char const *tagname, char const **attributes)
{
    if (!std::strcmp(tagname, "softwarelist"))
    {
        static char const *const names[] = {"name", "description"};
        auto attrvalues = parse_attributes(attributes, names);
        // The caller's strings are replaced only by non-empty attributes; otherwise they keep what
        // they held.
        if (!attrvalues[0].empty())
            m_short_name = std::move(attrvalues[0]);
        if (!attrvalues[1].empty())
            m_description = std::move(attrvalues[1]);
    }
    else
        parse_error("Unknown tag: %s", tagname);
}

void softlist_parser::parse_main_start(char const *tagname, char const **attributes)
{
    if (!std::strcmp(tagname, "software"))
    {
        static char const *const names[] = {"name", "cloneof", "supported"};
        auto attrvalues = parse_attributes(attributes, names);
        // An item without a name is not created and m_item stays null, as end_handler left it. Its
        // child elements are then reported as outside an item instead of being added to the
        // previous one.
        if (!attrvalues[0].empty())
            m_item = &m_items.emplace_back(std::move(attrvalues[0]), std::move(attrvalues[1]), attrvalues[2]);
        else
            parse_error("No name defined for item");
    }
    else if (!std::strcmp(tagname, "notes"))
        m_skip_text = true;
    else
        parse_error("Unknown tag: %s", tagname);
}

void softlist_parser::parse_soft_start(char const *tagname, char const **attributes)
{
    if (!m_item)
    {
        parse_error("Tag %s found outside of software context", tagname);
        return;
    }

    if (!std::strcmp(tagname, "description") || !std::strcmp(tagname, "year") || !std::strcmp(tagname, "publisher"))
        m_collect_text = true;
    else if (!std::strcmp(tagname, "notes"))
        m_skip_text = true;
    else if (!std::strcmp(tagname, "info"))
    {
        // Info pairs go into a list, so repeated names are kept in document order. Shared features
        // go into a set keyed by name, where the first one stays and a repeat is reported.
        std::string name, value;
        if (parse_name_and_value(attributes, name, value))
            m_item->m_info.emplace_back(std::move(name), std::move(value));
        else
            parse_error("Incomplete other_info definition");
    }
    else if (!std::strcmp(tagname, "sharedfeat"))
    {
        std::string name, value;
        if (parse_name_and_value(attributes, name, value))
        {
            if (!m_item->m_shared_features.emplace(std::move(name), std::move(value)).second)
                parse_error("Duplicate sharedfeat name");
        }
        else
            parse_error("Incomplete sharedfeat definition");
    }
    else if (!std::strcmp(tagname, "part"))
    {
        static char const *const names[] = {"name", "interface"};
        auto attrvalues = parse_attributes(attributes, names);
        // Both attributes are required. After a rejected part m_part stays null, and
        // parse_part_start and parse_data_start turn away everything inside it.
        if (!attrvalues[0].empty() && !attrvalues[1].empty())
            m_part = &m_item->m_parts.emplace_back(*m_item, std::move(attrvalues[0]), std::move(attrvalues[1]));
        else
            parse_error("Incomplete part definition");
    }
    else
        parse_error("Unknown tag: %s", tagname);
}

void softlist_parser::parse_soft_end(char const *tagname)
{
    if (!std::strcmp(tagname, "description"))
    {
        if (m_item)
            m_item->m_long_name = std::move(m_text);
    }
    else if (!std::strcmp(tagname, "year"))
    {
        if (m_item)
            m_item->m_year = std::move(m_text);
    }
    else if (!std::strcmp(tagname, "publisher"))
    {
        if (m_item)
            m_item->m_publisher = std::move(m_text);
    }
    else if (!std::strcmp(tagname, "part"))
    {
        if (m_part)
        {
            // A part without areas gets no end row, so an empty rom_data() keeps meaning that
            // there is no data. This must run while m_part is still set, because add_rom_entry
            // writes through it.
            if (!m_part->m_rom_data.empty())
                add_rom_entry(std::string(), std::string(), 0, 0, ROWTYPE_END);
            // Merging waits for the end of the part, when its own features are all in the set;
            // insert leaves an existing name alone. Only shared features read so far are copied,
            // so sharedfeat elements have to precede the part.
            if (m_item)
            {
                // The part's own feature wins over a shared one of the same name.
                for (software_info_item const &feature : m_item->m_shared_features)
                    m_part->m_features.insert(feature);
            }
        }
    }
}

void softlist_parser::parse_part_start(char const *tagname, char const **attributes)
{
    if (!m_part)
    {
        parse_error("Tag %s found outside of part context", tagname);
        return;
    }

    if (!std::strcmp(tagname, "dataarea"))
    {
        static char const *const names[] = {"name", "size", "width", "endianness"};
        auto attrvalues = parse_attributes(attributes, names);
        if (attrvalues[0].empty() || attrvalues[1].empty())
        {
            parse_error("Incomplete dataarea definition");
            return;
        }
        // Starts as a little-endian area of 8 bits, and the attributes add to it: width "32" with
        // endianness "big" gives 0x1 + 0x200 + 0x400 = 0x601. An invalid value is reported and
        // leaves that default in place.
        u32 regionflags = ROWTYPE_REGION;
        std::string const &width = attrvalues[2];
        if (width.empty() || width == "8")
            ;
        else if (width == "16")
            regionflags |= REGIONFLAG_16BIT;
        else if (width == "32")
            regionflags |= REGIONFLAG_32BIT;
        else if (width == "64")
            regionflags |= REGIONFLAG_64BIT;
        else
            parse_error("Invalid dataarea width");
        std::string const &endianness = attrvalues[3];
        if (endianness.empty() || endianness == "little")
            ;
        else if (endianness == "big")
            regionflags |= REGIONFLAG_BE;
        else
            parse_error("Invalid dataarea endianness");
        // The area size travels in the length field of the region row, where the validity check
        // finds it as the limit for the rows that follow.
        add_rom_entry(std::move(attrvalues[0]), std::string(), 0, parse_number(attrvalues[1]), regionflags);
    }
    else if (!std::strcmp(tagname, "diskarea"))
    {
        static char const *const names[] = {"name"};
        auto attrvalues = parse_attributes(attributes, names);
        // A disk area has no size attribute and gets length 1. Being non-zero, it lets the
        // validity check count the disk rows, and their offset and length of 0 stay within it.
        if (attrvalues[0].empty())
            parse_error("Incomplete diskarea definition");
        else
            add_rom_entry(std::move(attrvalues[0]), std::string(), 0, 1, ROWTYPE_REGION | REGIONFLAG_DATATYPEDISK);
    }
    else if (!std::strcmp(tagname, "feature"))
    {
        std::string name, value;
        if (parse_name_and_value(attributes, name, value))
        {
            if (!m_part->m_features.emplace(std::move(name), std::move(value)).second)
                parse_error("Duplicate feature name");
        }
        else
            parse_error("Incomplete feature definition");
    }
    else if (!std::strcmp(tagname, "dipswitch"))
        ;
    else
        parse_error("Unknown tag: %s", tagname);
}

void softlist_parser::parse_data_start(char const *tagname, char const **attributes)
{
    if (!m_part)
    {
        parse_error("Tag %s found outside of part context", tagname);
        return;
    }

    if (!std::strcmp(tagname, "rom"))
    {
        static char const *const names[] = {"name", "size", "crc", "sha1", "offset", "value", "status", "loadflag"};
        auto attrvalues = parse_attributes(attributes, names);
        std::string &name = attrvalues[0];
        std::string const &sizestr = attrvalues[1];
        std::string const &crc = attrvalues[2];
        std::string const &sha1 = attrvalues[3];
        std::string const &offsetstr = attrvalues[4];
        std::string &value = attrvalues[5];
        std::string const &status = attrvalues[6];
        std::string const &loadflag = attrvalues[7];
        // Needed by each kind of rom element, including those without a name, so it is tested
        // before loadflag is looked at.
        if (sizestr.empty())
        {
            parse_error("Incomplete rom definition");
            return;
        }
        u32 const length = parse_number(sizestr);
        u32 const offset = offsetstr.empty() ? 0 : parse_number(offsetstr);

        // These rows have neither name nor file hash and belong to the file row before them. A
        // fill row carries its value text in the hash field, and an ignore row drops any offset
        // given. The flags combine by OR: "continue" gives 0x84 and "reload_plain" just 3.
        if (loadflag == "reload")
            add_rom_entry(std::string(), std::string(), offset, length, ROWTYPE_RELOAD | ROW_INHERITFLAGS);
        else if (loadflag == "reload_plain")
            add_rom_entry(std::string(), std::string(), offset, length, ROWTYPE_RELOAD);
        else if (loadflag == "continue")
            add_rom_entry(std::string(), std::string(), offset, length, ROWTYPE_CONTINUE | ROW_INHERITFLAGS);
        else if (loadflag == "fill")
            add_rom_entry(std::string(), std::move(value), offset, length, ROWTYPE_FILL);
        else if (loadflag == "ignore")
            add_rom_entry(std::string(), std::string(), 0, length, ROWTYPE_IGNORE | ROW_INHERITFLAGS);
        else
        {
            if (name.empty())
            {
                parse_error("Rom name missing");
                return;
            }
            bool const nodump = status == "nodump";
            bool const baddump = status == "baddump";
            std::string hashdata;
            // The hash field is "R", the crc, "S", the sha1, and "^" for a bad dump, so crc
            // 89abcdef starts it with "R89abcdefS". Without a dump it is "!" alone. With a crc or
            // sha1 missing, the error is reported and the row is still added, with an empty hash.
            if (nodump)
            {
                hashdata = "!";
                if (!crc.empty() && !sha1.empty())
                    parse_error("No need for hash definition");
            }
            else if (!crc.empty() && !sha1.empty())
                hashdata = "R" + crc + "S" + sha1 + (baddump ? "^" : "");
            else
                parse_error("Incomplete rom hash definition");

            // Stays 0 when loadflag is absent or is none of the names below.
            u32 loadmode = 0;
            if (loadflag == "load16_word_swap")
                loadmode = LOADFLAG_LOAD16_WORD_SWAP;
            else if (loadflag == "load16_byte")
                loadmode = LOADFLAG_LOAD16_BYTE;
            else if (loadflag == "load32_word_swap")
                loadmode = LOADFLAG_LOAD32_WORD_SWAP;
            else if (loadflag == "load32_word")
                loadmode = LOADFLAG_LOAD32_WORD;
            else if (loadflag == "load32_byte")
                loadmode = LOADFLAG_LOAD32_BYTE;
            add_rom_entry(std::move(name), std::move(hashdata), offset, length, ROWTYPE_FILE | loadmode);
        }
    }
    else if (!std::strcmp(tagname, "disk"))
    {
        static char const *const names[] = {"name", "sha1", "status", "writeable"};
        auto attrvalues = parse_attributes(attributes, names);
        std::string const &status = attrvalues[2];
        // A disk needs a sha1 even when marked "nodump". Such a disk without one adds no row and
        // causes no error; for another status the gap is reported.
        if (!attrvalues[0].empty() && !attrvalues[1].empty())
        {
            std::string hashdata = "S" + attrvalues[1];
            if (status == "nodump")
                hashdata += '!';
            else if (status == "baddump")
                hashdata += '^';
            // Only the exact text "yes" makes a disk writeable; a missing attribute leaves the
            // read-only flag set.
            u32 const flags = ROWTYPE_FILE | (attrvalues[3] == "yes" ? 0 : ROW_READONLY);
            add_rom_entry(std::move(attrvalues[0]), std::move(hashdata), 0, 0, flags);
        }
        else if (status != "nodump")
            parse_error("Incomplete disk definition");
    }
    else if (!std::strcmp(tagname, "dipvalue"))
        ;
    else
        parse_error("Unknown tag: %s", tagname);
}

} // namespace detail

void parse_software_list(util::read_stream &file, std::string_view file_name, std::string &short_name,
                         std::string &description, std::list<software_info> &items, std::ostream &errors)
{
    // The constructor reads the stream until its end or the first syntax error, so the records are
    // complete when this line is done. The destructor then frees the expat parser.
    detail::softlist_parser parser(file, file_name, short_name, description, items, errors);
}

bool software_name_parse(std::string_view identifier, std::string *list_name, std::string *software_name,
                         std::string *part_name)
{
    if (!is_potential_software_name(identifier))
        return false;

    // Cleared only once the form is accepted, so that fields absent from a short form come back
    // empty. As the identifier is read after this, it must not be a view of one of the output
    // strings.
    if (list_name)
        list_name->clear();
    if (software_name)
        software_name->clear();
    if (part_name)
        part_name->clear();

    auto const split1 = identifier.find(':');
    if (split1 == std::string_view::npos)
    {
        if (software_name)
            *software_name = identifier;
        return true;
    }
    // For "list:item:cart:extra" the colons are at 4 and 9: the list is the first 4 characters,
    // the item the 9 - 4 - 1 = 4 from position 5, and the part "cart:extra".
    auto const split2 = identifier.find(':', split1 + 1);
    if (split2 == std::string_view::npos)
    {
        if (software_name)
            *software_name = identifier.substr(0, split1);
        if (part_name)
            *part_name = identifier.substr(split1 + 1);
    }
    else
    {
        if (list_name)
            *list_name = identifier.substr(0, split1);
        if (software_name)
            *software_name = identifier.substr(split1 + 1, split2 - split1 - 1);
        if (part_name)
            *part_name = identifier.substr(split2 + 1);
    }
    return true;
}
