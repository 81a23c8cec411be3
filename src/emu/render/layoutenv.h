// The scopes in which a layout file is built, and the typed reading of its attributes.
//
// A layout file has one root scope; views, groups, repeats and collections open child scopes
// on the builder's stack, innermost last. A scope holds variables sorted by name; a lookup
// walks the chain outwards, so the innermost definition wins. Attribute text is expanded
// ("~name~" references) before it is read. The root adds the device and screen variables at
// the first lookup that reaches it. Layouts come from downloaded archives: the root also keeps
// the file's budget (nesting depth, steps, and the elements and items built), so that
// no document can hang, exhaust the stack or take memory out of proportion while it is built.
#ifndef ZELK_EMU_RENDER_LAYOUTENV_H
#define ZELK_EMU_RENDER_LAYOUTENV_H

#include "lib/util/coretypes.h"

#include "renderprim.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class device_t;
class running_machine;

namespace util
{
class svg_rasterizer;
namespace xml
{
class data_node;
}
} // namespace util

namespace emu::render::detail
{

// A document that cannot become a layout (bad syntax, values or structure).
class layout_syntax_error : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

// A layout that names something the machine does not have (screens, for example).
class layout_reference_error : public std::out_of_range
{
public:
    using std::out_of_range::out_of_range;
};

// Limits on the work one file may cause while it is built.
constexpr unsigned LAYOUT_MAX_NESTING = 256;
constexpr std::uint64_t LAYOUT_MAX_STEPS = 1'048'576;
// Repeats multiply what a few bytes define; each element and item built costs a kilobyte or so.
constexpr std::uint64_t LAYOUT_MAX_OBJECTS = 65'536;

class layout_environment
{
public:
    class entry
    {
    public:
        entry(std::string name, std::string text);
        entry(std::string name, s64 value);
        entry(std::string name, std::string start, s64 increment, int shift);
        entry(std::string name, std::string start, double increment, int shift);

        void set(std::string value);
        void increment();
        std::string const &get_text();

        std::string const &name() const noexcept { return m_name; }
        bool is_generator() const noexcept { return m_generator; }

    private:
        std::string m_name;
        std::string m_text;
        s64 m_int = 0;
        s64 m_int_increment = 0;
        double m_float = 0.0;
        double m_float_increment = 0.0;
        int m_shift = 0;
        bool m_text_valid = false;
        bool m_int_valid = false;
        bool m_float_valid = false;
        bool m_generator = false;
    };

    // Counts one level of nesting for as long as it lives.
    class nesting
    {
    public:
        explicit nesting(layout_environment &env);
        ~nesting();
        nesting(nesting const &) = delete;
        nesting &operator=(nesting const &) = delete;

    private:
        layout_environment &m_root;
    };

    // Watches, while it lives, whether what is built below a scope depends on where it is built:
    // a lookup that reaches that scope or one outside it (a miss included) makes it so, and so
    // does mark_dependent. Also measures the steps and the nesting the work below it took.
    class dependency_probe
    {
    public:
        explicit dependency_probe(layout_environment &env);
        ~dependency_probe();
        dependency_probe(dependency_probe const &) = delete;
        dependency_probe &operator=(dependency_probe const &) = delete;

        bool dependent() const noexcept;
        std::uint64_t steps() const noexcept;
        unsigned depth() const noexcept;

    private:
        layout_environment &m_root;
        std::size_t m_index;
        std::uint64_t m_start_steps;
        unsigned m_start_depth;
        unsigned m_saved_peak;
    };

    layout_environment(device_t &device, char const *searchpath, char const *dirname);
    explicit layout_environment(layout_environment &next);
    layout_environment(layout_environment const &) = delete;
    layout_environment &operator=(layout_environment const &) = delete;
    ~layout_environment();

    device_t &device() const noexcept { return m_device; }
    running_machine &machine() const noexcept;
    char const *search_path() const noexcept { return m_search_path; }
    char const *directory_name() const noexcept { return m_directory_name; }
    std::shared_ptr<util::svg_rasterizer> const &svg_rasterizer() const noexcept { return m_svg_rasterizer; }

    entry *find_entry(std::string_view name);
    // The input itself or a view of this scope's buffer, valid until the next expand here.
    std::string_view expand(std::string_view text);

    void set_parameter(util::xml::data_node const &node);
    void set_repeat_parameter(util::xml::data_node const &node, bool init);
    void increment_parameters();
    // Defines or replaces a text variable in this scope, as written (not expanded).
    void set_text(std::string name, std::string value);

    static bool is_variable_char(char ch) noexcept;

    // Attribute reading. The raw text of a node's attribute, or null: the tree's first match,
    // found by comparing lengths before bytes.
    static std::string const *attribute(util::xml::data_node const &node, std::string_view name) noexcept;
    static int parse_int(std::string_view text, int defvalue);
    std::string_view get_attribute_string(util::xml::data_node const &node, std::string_view name,
                                          std::string_view defvalue);
    int get_attribute_int(util::xml::data_node const &node, std::string_view name, int defvalue);
    float get_attribute_float(util::xml::data_node const &node, std::string_view name, float defvalue);
    bool get_attribute_bool(util::xml::data_node const &node, std::string_view name, bool defvalue);
    void parse_bounds(util::xml::data_node const *node, render_bounds &result);
    render_color parse_color(util::xml::data_node const *node);
    int parse_orientation(util::xml::data_node const *node);

    // One unit of the file's work (a node visited, a repeat pass); throws past the limit.
    void count_step();
    // Steps counted at once for work done before and reused; throws past the limit.
    void count_steps(std::uint64_t count);
    std::uint64_t steps() const noexcept { return root().m_steps; }
    unsigned depth() const noexcept { return root().m_depth; }
    // Every live dependency_probe sees a dependence on where it is built.
    void mark_dependent() noexcept;
    // One element or item built; throws past the limit.
    void count_object();

private:
    layout_environment &root() noexcept { return *m_root; }
    layout_environment const &root() const noexcept { return *m_root; }
    std::vector<entry>::iterator lower_bound(std::string_view name);
    entry *find_local(std::string_view name);
    void insert_entry(entry &&e);
    void cache_device_entries();

    std::vector<entry> m_entries;
    std::string m_buffer;
    std::shared_ptr<util::svg_rasterizer> m_svg_rasterizer;
    device_t &m_device;
    char const *m_search_path;
    char const *m_directory_name;
    layout_environment *m_next = nullptr;
    layout_environment *m_root; // this scope for the root
    unsigned m_level = 0;       // scopes between this one and the root
    bool m_cached = false;
    // Root only: the file's budget, and the live probes (the level each watches, and whether a
    // lookup reached it).
    struct probe_slot
    {
        unsigned level;
        bool dependent;
    };
    std::vector<probe_slot> m_probes;
    unsigned m_depth = 0;
    unsigned m_peak_depth = 0;
    std::uint64_t m_steps = 0;
    std::uint64_t m_objects = 0;
};

class view_environment : public layout_environment
{
public:
    view_environment(layout_environment &next, char const *name);
    view_environment(view_environment &next, bool visibility);
    ~view_environment();

    char const *name() const noexcept { return m_name; }
    u32 visibility_mask() const noexcept { return m_visibility_mask; }

private:
    view_environment *m_next_view = nullptr;
    char const *m_name;
    u32 m_visibility_mask = 0;
    u32 m_next_visibility_bit = 0;
};

// State steps: the rectangle or colour of a component or item at one state, with the change per
// state unit up to the next step.
struct bounds_step
{
    int state = 0;
    render_bounds bounds;
    render_bounds delta;
    render_bounds const &get() const noexcept { return bounds; }
};

struct color_step
{
    int state = 0;
    render_color color;
    render_color delta;
    render_color const &get() const noexcept { return color; }
};

bool add_bounds_step(layout_environment &env, std::vector<bounds_step> &steps, util::xml::data_node const &node);
bool add_color_step(layout_environment &env, std::vector<color_step> &steps, util::xml::data_node const &node);
void set_bounds_deltas(std::vector<bounds_step> &steps);
void set_color_deltas(std::vector<color_step> &steps);
void normalize_bounds(std::vector<bounds_step> &steps, float x0, float y0, float xoffs, float yoffs, float xscale,
                      float yscale);
render_color interpolate_color(std::vector<color_step> const &steps, int state);
render_bounds interpolate_bounds(std::vector<bounds_step> const &steps, int state);

} // namespace emu::render::detail

// A named set of items that views place, turned and scaled; its bounds follow the parameters
// in force where it is used. Bounds that read nothing from outside the group are found once and
// reused, still counted against the file's budget.
class layout_group
{
public:
    using transform = std::array<std::array<float, 3>, 3>;
    using environment = emu::render::detail::layout_environment;
    using group_map = std::unordered_map<std::string, layout_group>;

    explicit layout_group(util::xml::data_node const &groupnode);

    util::xml::data_node const &get_groupnode() const noexcept { return m_groupnode; }
    render_bounds const &get_bounds() const noexcept { return m_bounds; }
    bool bounds_resolved() const noexcept { return m_bounds_resolved; }
    void set_bounds_unresolved() noexcept { m_bounds_resolved = false; }

    void resolve_bounds(environment &env, group_map &groupmap);

    transform make_transform(int orientation, render_bounds const &dest) const;
    transform make_transform(int orientation, transform const &trans) const;
    transform make_transform(int orientation, render_bounds const &dest, transform const &trans) const;

    static transform identity() noexcept { return {{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}}; }
    static transform multiply(transform const &a, transform const &b) noexcept;

private:
    void resolve_bounds(environment &env, group_map &groupmap, std::vector<layout_group const *> &seen);
    void resolve_bounds(environment &env, util::xml::data_node const &parentnode, group_map &groupmap,
                        std::vector<layout_group const *> &seen, bool &empty, bool vistoggle, bool repeat, bool init);

    // Bounds that did not depend on where the group was used, with the work it took to find them.
    struct invariant_bounds
    {
        render_bounds bounds;
        std::uint64_t steps;
        unsigned depth;
    };

    util::xml::data_node const &m_groupnode;
    render_bounds m_bounds;
    std::optional<invariant_bounds> m_invariant;
    bool m_bounds_resolved = false;
};

#endif
