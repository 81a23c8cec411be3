/*
 * Parses, builds and copies XML trees while allocations fail at every point in turn. Trees are
 * flattened to text by a recursive helper, so a single string comparison shows whether anything is
 * missing or out of order. The expected text is made before a limit is set, and the comparisons
 * run after it has been lifted. Each loop allows one more allocation per round until the operation
 * succeeds.
 */
#include "lib/util/xmlfile.h"

#include "failing_new.h"
#include "tests/support/outputcapture.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <string>

using util::xml::data_node;
using util::xml::file;
using zelk::test::allocation_limit;

namespace
{

// Gives name, attributes, value and then the children in braces, in tree order. The port element
// becomes "port tag='IN0' mask='1'", wrapped in braces within its parent's text.
std::string describe(data_node const &node)
{
    std::string text = node.get_name() ? node.get_name() : "#document";
    for (auto const &attr : node.attributes())
        text += " " + attr.name + "='" + attr.value + "'";
    if (node.get_value())
        text += " (" + std::string(node.get_value()) + ")";
    for (data_node const *child = node.get_first_child(); child; child = child->get_next())
        text += " {" + describe(*child) + "}";
    return text;
}

char const document[] = "<config version='10'>\n"
                        "  <system name='default' extra='a long attribute value beyond the short-string size'>\n"
                        "    <input><port tag='IN0' mask='1'/>some text that needs a block of its own</input>\n"
                        "  </system>\n"
                        "  <Note>a &lt; b</Note>\n"
                        "</config>\n";

} // anonymous namespace

// Whichever allocation fails, the parse gives the whole document or nothing, never a part.
TEST(XmlOutOfMemory, ParseGivesAllOrNothing)
{
    file::ptr const reference = file::string_read(document, nullptr);
    ASSERT_TRUE(reference);
    std::string const expected = describe(*reference);

    zelk::test::unlimited_capture capture;
    file::ptr doc;
    long limit = 0;
    for (; !doc; ++limit)
    {
        SCOPED_TRACE(limit);
        util::xml::parse_error_record error;
        util::xml::parse_options opts;
        opts.error = &error;
        {
            allocation_limit const scope(limit);
            doc = file::string_read(document, &opts);
        }
        if (doc)
        {
            EXPECT_EQ(describe(*doc), expected);
            EXPECT_EQ(error.message, nullptr);
        }
        else if (limit == 0)
            EXPECT_EQ(error.message, nullptr); // not even the document: nothing was parsed
        else
        {
            // Once the document node exists, running out of memory has to stop the parser midway,
            // which expat reports as an aborted parse.
            EXPECT_STREQ(error.message, XML_ErrorString(XML_ERROR_ABORTED));
            EXPECT_GT(error.line, 0);
        }
        ASSERT_LT(limit, 1000);
    }
    // The loop also increments after the successful round, so this asks that at least ten
    // allocations had to be allowed.
    EXPECT_GT(limit, 10); // every node, attribute and long text needed its own allocation
}

TEST(XmlOutOfMemory, BuildingAndCopying)
{
    file::ptr const source = file::string_read(document, nullptr);
    ASSERT_TRUE(source);
    data_node const *const config = source->get_child("config");
    std::string const expected = describe(*config);

    file::ptr target = file::create();
    // This child stands by during the failed copies, to show that undoing a copy leaves its
    // neighbours alone.
    ASSERT_TRUE(target->add_child("existing", nullptr));
    data_node *copy = nullptr;
    for (long limit = 0; !copy; ++limit)
    {
        SCOPED_TRACE(limit);
        {
            allocation_limit const scope(limit);
            copy = config->copy_into(*target);
        }
        if (copy)
        {
            EXPECT_EQ(describe(*copy), expected);
            // The existing child and the copied config element; leftovers of failed rounds would
            // raise the count.
            EXPECT_EQ(target->count_children(), 2u);
        }
        else
            EXPECT_EQ(describe(*target), "#document {existing}"); // the partial copy is gone
        ASSERT_LT(limit, 1000);
    }

    zelk::test::unlimited_capture capture;
    data_node *const node = target->get_child("existing");
    {
        allocation_limit const scope(0);
        // Adding a node tells of the failure by returning null, whereas the two attribute calls
        // below tell of it by a warning each.
        EXPECT_EQ(target->add_child("another", nullptr), nullptr);
        node->add_attribute("name", "a value too long for the string object itself");
        node->set_attribute_int("number", 5);
    }
    EXPECT_EQ(target->count_children(), 2u);
    // Neither attribute may be left behind half made, not even the one with the short number as
    // its value.
    EXPECT_EQ(node->count_attributes(), 0u);
    EXPECT_EQ(capture.warnings(), "error adding attribute to XML data node\n"
                                  "error adding attribute to XML data node\n");
    {
        allocation_limit const scope(0);
        EXPECT_EQ(file::create(), nullptr);
    }
}
