// Route patterns: the worked expressions compared as text and by matching, and the edge list.
#include "lib/webpp/path2regex.h"
#include "lib/webpp/webpp.h"

#include <gtest/gtest.h>

namespace
{

// One row of the table. The keys are compared by name and in order, each matching target must be
// taken whole, and no failing target may even be found by a search.
struct worked_case
{
    char const *pattern;
    // Only the options that depart from the defaults are named. The rows with an empty map show
    // the defaults: a trailing "/" is optional and the expression runs to the end of the target.
    path2regex::Options options;
    char const *source; // the route text after "^"
    std::vector<char const *> keys;
    std::vector<char const *> matching;
    std::vector<char const *> failing;
};

TEST(PathPatterns, WorkedResultsCompileToTheirExpressions)
{
    std::vector<worked_case> const cases = {
        {"/api/machine",
         {},
         "/api/machine(?:\\/(?=$))?$",
         {},
         {"/api/machine", "/api/machine/", "/API/Machine"},
         {"/api/machine?x=1", "/api/machinex"}},
        {"/", {}, "(?:\\/(?=$))?$", {}, {"", "/"}, {"//", "/a"}},
        {"/user/:id",
         {},
         "/user/((?:[^/]+?))(?:\\/(?=$))?$",
         {"id"},
         {"/user/42", "/user/42/"},
         {"/user/", "/user/4/2"}},
        {"/files/*", {}, "/files/((?:.*))(?:\\/(?=$))?$", {"0"}, {"/files/", "/files/a/b"}, {"/file"}},
        {"/:name?", {}, "(?:/((?:[^/]+?)))?(?:\\/(?=$))?$", {"name"}, {"", "/", "/x"}, {"/x/y"}},
        {"/x/", {{"strict", true}}, "/x/$", {}, {"/x/"}, {"/x"}},
        {"/x", {{"end", false}}, "/x(?:\\/(?=$))?(?=\\/|$)", {}, {"/x"}, {"/xy"}},
    };
    for (worked_case const &c : cases)
    {
        SCOPED_TRACE(c.pattern);
        auto const tokens = path2regex::parse(c.pattern);
        EXPECT_EQ(path2regex::tokens_to_source(tokens, c.options), c.source);
        // A fresh vector for each row, so its size counts the keys of this pattern alone.
        std::vector<path2regex::Token> keys;
        std::regex const expression = path2regex::path_to_regex(c.pattern, keys, c.options);
        // A fatal check, because the loop below indexes c.keys by the positions of keys and would
        // read past its end if the counts differed.
        ASSERT_EQ(keys.size(), c.keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i)
            EXPECT_EQ(keys[i].name, c.keys[i]);
        for (char const *target : c.matching)
            EXPECT_TRUE(std::regex_match(std::string(target), expression)) << target;
        // The search is stricter here than a failed whole match and depends on the leading "^".
        // For the pattern "/" the rest of the expression would otherwise be found at the very end
        // of "//" or "/a".
        for (char const *target : c.failing)
            EXPECT_FALSE(std::regex_search(std::string(target), expression)) << target;
    }

    std::smatch match;
    // A named string, since the match results keep iterators into the target and std::regex_match
    // refuses a temporary string with them.
    std::string const target = "/user/42";
    ASSERT_TRUE(std::regex_match(target, match, path2regex::path_to_regex("/user/:id")));
    // The lazy "[^/]+?" first takes "4" alone, but neither the optional "/" nor "$" fits before
    // the "2", so the group grows to "42".
    EXPECT_EQ(match.str(1), "42");
    auto const star = path2regex::parse("/files/*");
    EXPECT_TRUE(star.back().asterisk);
    EXPECT_TRUE(path2regex::parse("/:name?").back().optional);
}

TEST(PathPatterns, EdgeCases)
{
    // One plain-text piece, no keys.
    auto tokens = path2regex::parse("/a/b.c");
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_TRUE(tokens[0].is_string);
    EXPECT_EQ(tokens[0].name, "/a/b.c");

    // Groups without a name are numbered from 0 in the order they stand, and the number is stored
    // as text. The stored pattern leaves out the enclosing parentheses.
    std::vector<path2regex::Token> keys;
    path2regex::path_to_regex("/(\\d+)/(\\w+)", keys);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].name, "0");
    EXPECT_EQ(keys[1].name, "1");
    EXPECT_EQ(keys[0].pattern, "\\d+");

    // An escaped colon is text.
    tokens = path2regex::parse("/a\\:id");
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].name, "/a:id");
    EXPECT_TRUE(std::regex_match(std::string("/a:id"), path2regex::path_to_regex("/a\\:id")));

    // A trailing backslash stays text.
    tokens = path2regex::parse("/a\\");
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].name, "/a\\");

    // A parameter followed by "." is partial; optional, its prefix stays outside the group.
    tokens = path2regex::parse("/:file.json");
    // The "/" before the parameter belongs to the parameter's token as its prefix, which is why
    // there are two tokens and not three.
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_TRUE(tokens[0].partial);
    EXPECT_EQ(tokens[1].name, ".json");
    tokens = path2regex::parse("/:file?.json");
    EXPECT_TRUE(tokens[0].partial);
    // Compare "/:name?" above, where the "/" lies inside the optional group. Here it stays
    // required: "/.json" still matches with the parameter absent, while ".json" does not.
    EXPECT_EQ(path2regex::tokens_to_source(tokens), "/((?:[^/]+?))?.json(?:\\/(?=$))?$");
    // The text after ":a" starts with "/", so the parameter fills its whole path segment and is
    // not partial.
    EXPECT_FALSE(path2regex::parse("/:a/:b")[0].partial);

    // Literal text is not escaped: "." matches any character.
    EXPECT_TRUE(std::regex_match(std::string("/dataXjson"), path2regex::path_to_regex("/data.json")));

    // Repeats and the empty pattern.
    EXPECT_EQ(path2regex::tokens_to_source(path2regex::parse("/:p+")), "/((?:[^/]+?)(?:/(?:[^/]+?))*)(?:\\/(?=$))?$");
    EXPECT_TRUE(path2regex::parse("").empty());
    // The pattern "/" takes both "" and "/", but the empty pattern takes the empty target alone.
    EXPECT_TRUE(std::regex_match(std::string(), path2regex::path_to_regex("")));
    EXPECT_FALSE(std::regex_match(std::string("/"), path2regex::path_to_regex("")));
    // "sensitive" keeps letter case.
    EXPECT_FALSE(std::regex_match(std::string("/A"), path2regex::path_to_regex("/a", {{"sensitive", true}})));
}

// Routing skips an expression by its literal prefix: the prefix holds only text the expression
// takes as it stands, so no target the expression matches is ever skipped.
TEST(PathPatterns, LiteralPrefixesNeverSkipAMatch)
{
    // The expected prefix may be shorter than the pattern's literal text but never longer than
    // what each match must start with. For "/api/" it is "/api", because the target "/api" matches
    // too.
    struct prefix_case
    {
        char const *pattern;
        path2regex::Options options;
        char const *prefix;
    };
    prefix_case const cases[] = {
        {"/api/p19/:id", {}, "/api/p19"},       // the last "/" belongs to the parameter
        {"/api/", {}, "/api"},                  // the trailing "/" is optional
        {"/api/", {{"strict", true}}, "/api/"}, // ... unless strict
        {"/files/*", {}, "/files"},             // the "/" belongs to the asterisk
        {"/file.txt", {}, "/file"},             // "." matches any character
        {"/a\\.b", {}, "/a"},                   // an escaped dot is still a dot in the expression
        {"/:id", {}, ""},
        {"/(\\d+)", {}, ""},
        {"/user/:id?", {}, "/user"},
        {"/caf\xc3\xa9/:x", {}, "/caf"}, // bytes above ASCII are left to the expression
        {"", {}, ""},
        {"/x|y", {}, ""}, // alternatives of the whole expression
        {"/a\\(b|c\\)", {}, ""},
        {"/api/machine", {}, "/api/machine"}, // plain text: compared without the expression
        {"/Files/A-b_c~", {}, "/Files/A-b_c~"},
    };
    // Every pattern is tried against all of these, including the targets meant for other rows.
    // Near misses are kept on purpose: "/api/machin" is one character short, "/api/machinex" one
    // too long, and "/api/machine//" has one "/" more than the expression accepts.
    std::vector<std::string> const targets = {"/api/p19/42",
                                              "/API/P19/42",
                                              "/api",
                                              "/api/",
                                              "/apix",
                                              "/files",
                                              "/files/",
                                              "/files/a/b",
                                              "/FILES/x",
                                              "/file.txt",
                                              "/fileatxt",
                                              "/a.b",
                                              "/aXb",
                                              "/12",
                                              "/user",
                                              "/user/",
                                              "/user/7",
                                              "/caf\xc3\xa9/1",
                                              "/CAF\xc3\xa9/1",
                                              "",
                                              "/",
                                              "/x",
                                              "y",
                                              "/y",
                                              "/api/machine",
                                              "/API/Machine/",
                                              "/api/machine//",
                                              "/api/machinex",
                                              "/api/machin",
                                              "/files/a-b_c~",
                                              "/FILES/A-B_C~/",
                                              "/files/a-b_c~x"};
    for (prefix_case const &c : cases)
    {
        SCOPED_TRACE(c.pattern);
        std::vector<path2regex::Token> keys;
        std::regex const expression = path2regex::path_to_regex(c.pattern, keys, c.options);
        std::string const prefix = path2regex::literal_prefix(c.pattern, c.options);
        EXPECT_EQ(prefix, c.prefix);
        // The route gets the computed prefix, not the expected one, so the checks below test what
        // literal_prefix really returned.
        webpp::regex_orderable const route(c.pattern, expression, keys, prefix);
        for (std::string const &target : targets)
        {
            bool const matched = std::regex_match(target, expression);
            // The rule goes one way. may_match may say true for a target that the expression then
            // refuses, but a false answer for a matching target would lose the route.
            if (matched)
            {
                EXPECT_TRUE(route.may_match(target)) << target;
            }
            // With the default options the route's own test agrees with the expression.
            std::smatch match;
            // Plain text such as "/api/machine" is compared without the expression, so that
            // comparison has to repeat the default rules itself: "/API/Machine/" is accepted and
            // "/api/machine//" refused. Rows with options are left out of this check.
            if (c.options.empty())
            {
                EXPECT_EQ(route.full_match(target, match), matched) << target;
            }
        }
    }
    // The expression is a default-constructed one that matches nothing, so the answers below can
    // come only from the prefix.
    webpp::regex_orderable const route("/api/p19/:id", std::regex(), {}, "/api/p19");
    EXPECT_FALSE(route.may_match("/api/p18/42"));
    // A target shorter than the prefix is refused, although all its characters agree with it.
    EXPECT_FALSE(route.may_match("/api/p1"));
    EXPECT_TRUE(route.may_match("/Api/P19"));
}

TEST(PathPatterns, APatternThatDoesNotCompileThrowsAndLeavesTheKeys)
{
    // The pattern has a valid parameter before the unclosed "[", so a key is there to be reported
    // when the compilation fails. The caller must still not see a partial result.
    std::vector<path2regex::Token> keys;
    EXPECT_THROW(path2regex::path_to_regex("/:a/[", keys), std::regex_error);
    EXPECT_TRUE(keys.empty());
}

} // namespace
