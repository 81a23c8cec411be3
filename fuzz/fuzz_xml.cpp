// The XML tree over any bytes: parsed from a string and from a stream, with and without the
// whitespace flag; then every attribute read through the typed getters, the tree copied, and
// (unless deeper than 2,000) written to a core file on /dev/null.
#include "fuzzsupport.h"

#include "lib/util/corefile.h"
#include "lib/util/ioprocs.h"
#include "lib/util/xmlfile.h"

#include <cstdint>
#include <string>

namespace
{

constexpr unsigned MAX_WRITTEN_DEPTH = 2000;

// Walks the tree without recursion (documents may nest a million deep); returns its depth.
unsigned read_attributes(util::xml::data_node const &root)
{
    // Depth counts levels below `root`, which is itself 0.
    unsigned depth = 0;
    unsigned deepest = 0;
    util::xml::data_node const *node = &root;
    // Goes down first, then sideways, then up. For a root holding a and c, with b inside a, the
    // order is root, a, b, c and the result is 2.
    while (node)
    {
        for (auto const &attribute : node->attributes())
        {
            char const *const name = attribute.name.c_str();
            (void)node->get_attribute_string(name, "");
            (void)node->get_attribute_string_ptr(name);
            (void)node->get_attribute_int(name, -1);
            (void)node->get_attribute_int_format(name);
            (void)node->get_attribute_float(name, -1.0f);
        }
        if (node->get_first_child())
        {
            node = node->get_first_child();
            if (++depth > deepest)
                deepest = depth;
            continue;
        }
        // Climbs until a node has a next sibling. Testing for `root` first keeps the walk inside
        // the tree it was given, and moving sideways afterwards leaves `depth` as it is.
        while (node != &root && !node->get_next())
        {
            node = node->get_parent();
            --depth;
        }
        // Being at `root` here means that everything below it is done, or that it had no children.
        node = (node == &root) ? nullptr : node->get_next();
    }
    return deepest;
}

void exercise(util::xml::file const &document)
{
    unsigned const depth = read_attributes(document);

    // The top-level nodes are copied one by one into an empty document, which is freed before the
    // writing below starts.
    if (util::xml::file::ptr const copy = util::xml::file::create())
        for (auto const *child = document.get_first_child(); child; child = child->get_next())
            child->copy_into(*copy);

    if (depth <= MAX_WRITTEN_DEPTH)
    {
        util::core_file::ptr out;
        // `open` returns an error condition, so a false result means that the file is open.
        if (!util::core_file::open("/dev/null", OPEN_FLAG_WRITE, out))
            (void)document.write(*out);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
    zelk::fuzz::capture().clear();
    // The copy adds the terminating NUL that `string_read` needs, as it gets no length. Input with
    // a NUL inside therefore ends early there, while the stream below is given all `size` bytes.
    std::string const text(reinterpret_cast<char const *>(data), size);
    for (bool const from_string : {true, false})
    {
        for (std::uint32_t const flags : {std::uint32_t(0), util::xml::PARSE_FLAG_KEEP_WHITESPACE})
        {
            // Made anew for each parse, so a message left by an earlier one cannot satisfy the
            // check below. It must outlive the parse, which reaches it through `options`.
            util::xml::parse_error_record error;
            util::xml::parse_options options;
            options.error = &error;
            options.flags = flags;
            util::xml::file::ptr document;
            if (from_string)
            {
                document = util::xml::file::string_read(text.c_str(), &options);
            }
            else
            {
                util::random_read::ptr const stream = util::ram_read(data, size);
                if (!stream)
                    zelk::fuzz::contract_broken("ram_read refused the input");
                document = util::xml::file::read(*stream, &options);
            }
            if (!document)
            {
                if (!error.message)
                    zelk::fuzz::contract_broken("a null XML document without an error message");
                // A refusal ends this combination only; the remaining ones still run.
                continue;
            }
            exercise(*document);
        }
    }
    return 0;
}
