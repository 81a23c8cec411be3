// The layout files of a render target: the layout it is given, the system's artwork on the
// artwork path (its own, its parents', the override and fallback names), the built-in layouts
// the system and its devices name, and views generated from the machine's screens.
//
// A source that cannot be read or built is reported and skipped; only a generated layout that
// does not build is fatal.
#include "render.h"

#include "emu/drivenum.h"
#include "emu/emucore.h"
#include "emu/emuopts.h"
#include "emu/fileio.h"
#include "emu/gamedrv.h"
#include "emu/machine.h"
#include "emu/mconfig.h"
#include "emu/screen.h"

#include "lib/util/ioprocs.h"
#include "lib/util/ioprocsfilter.h"
#include "lib/util/language.h"
#include "lib/osdcore/osdfile.h"
#include "lib/osdcore/osdoutput.h"
#include "lib/util/strformat.h"
#include "lib/util/xmlfile.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace
{

// One screen as the generated views see it: aspect ratios reduced, exchanged for a screen
// turned on its side.
struct auto_view_screen
{
    // Reads the screen's orientation, aspect and visible area once, at construction. A later
    // change to the screen does not reach this copy.
    explicit auto_view_screen(screen_device &screen);

    screen_device *screen_ptr;
    // Records that both ratios below have already been exchanged, so code that uses them must not
    // exchange them again.
    bool rotated;
    u32 physical_x, physical_y;
    u32 native_x, native_y;
};

auto_view_screen::auto_view_screen(screen_device &screen)
    : screen_ptr(&screen), rotated((screen.orientation() & ORIENTATION_SWAP_XY) != 0)
{
    // This is the aspect of the unturned screen. The exchange for a turned one waits until the
    // pixel ratio is known too, so that both are treated alike.
    auto const [px, py] = screen.physical_aspect();
    physical_x = px;
    physical_y = py;

    rectangle const &visarea = screen.visible_area();
    // The maximum edge is inclusive, hence the added 1: columns 0 to 319 make a width of 320.
    u32 const width = u32(visarea.max_x + 1 - visarea.min_x);
    u32 const height = u32(visarea.max_y + 1 - visarea.min_y);
    // With both sizes zero the divisor would be zero as well, so the division is kept to areas
    // that have pixels.
    if (width && height)
    {
        // An area of 320 by 240 has the divisor 80 and becomes 4:3; one of 256 by 224 has 32 and
        // becomes 8:7.
        u32 const divisor = std::gcd(width, height);
        native_x = width / divisor;
        native_y = height / divisor;
    }
    else
    {
        // (0, 1), (1, 0) or (0, 0)
        native_x = width ? 1 : 0;
        native_y = height ? 1 : 0;
    }

    // A 4:3 screen with 8:7 pixels that is turned on its side ends up as 3:4 and 7:8. Exchanging
    // both pairs keeps them comparable when the generator looks for a differing pixel aspect.
    if (rotated)
    {
        std::swap(physical_x, physical_y);
        std::swap(native_x, native_y);
    }
}

// Turns a failed allocation of a node into an exception, so the builders below can chain calls on
// the returned reference without testing it. The node belongs to its parent's tree.
util::xml::data_node &add_node(util::xml::data_node &parent, char const *name)
{
    util::xml::data_node *const node = parent.add_child(name, nullptr);
    if (!node)
        throw emu_fatalerror("Couldn't create XML node??");
    return *node;
}

// A view's name: its translation, then its arguments in their positions.
template <typename... Params> std::string view_title(char const *format, Params const &...args)
{
    // The lookup uses the untranslated format as its key, so it has to come before the arguments
    // are put in. The numbered positions let a translation reorder them.
    std::string const translated(util::lang_translate("view-name", std::string_view(format)));
    // A title without arguments skips the formatter, so a percent sign in its translation is left
    // as it is.
    if constexpr (sizeof...(Params) == 0)
        return translated;
    else
        return util::string_format(translated, args...);
}

util::xml::data_node &add_view(util::xml::data_node &layout, std::string const &name)
{
    util::xml::data_node &view = add_node(layout, "view");
    view.set_attribute("name", name.c_str());
    return view;
}

// The index is the screen's position in the list handed to the generator, counted from 0. The same
// index may be added twice to one view, as the cocktail view of a single screen does.
util::xml::data_node &add_screen(util::xml::data_node &view, unsigned index)
{
    util::xml::data_node &screen = add_node(view, "screen");
    screen.set_attribute_int("index", index);
    return screen;
}

// Turns the image by half a circle within its bounds; the bounds themselves are written separately
// by the caller.
void add_flip(util::xml::data_node &screen)
{
    add_node(screen, "orientation").set_attribute_int("rotate", 180);
}

// Bounds in whole units, as the per-screen views write them.
void add_bounds(util::xml::data_node &screen, u32 width, u32 height)
{
    util::xml::data_node &bounds = add_node(screen, "bounds");
    bounds.set_attribute_int("x", 0);
    bounds.set_attribute_int("y", 0);
    bounds.set_attribute_int("width", width);
    bounds.set_attribute_int("height", height);
}

// Used by the grids, whose sizes are fractions of a unit. The two versions differ in their number
// of arguments, so integer arguments cannot select the wrong one by accident.
void add_bounds(util::xml::data_node &screen, float x, float y, float width, float height)
{
    util::xml::data_node &bounds = add_node(screen, "bounds");
    bounds.set_attribute_float("x", x);
    bounds.set_attribute_float("y", y);
    bounds.set_attribute_float("width", width);
    bounds.set_attribute_float("height", height);
}

// A view of every screen in a grid of the given columns; cell(column, row) names the screen
// there, if any. Columns are as wide as their widest screen, rows as tall as their tallest, and
// each screen is centred in its cell.
void add_grid_view(util::xml::data_node &layout, std::string const &title, unsigned columns, bool gapless,
                   std::vector<std::pair<float, float>> const &scales,
                   std::function<std::optional<unsigned>(unsigned, unsigned)> const &cell)
{
    unsigned const count = unsigned(scales.size());
    // Rounds up so that a partly filled last row is counted: 5 screens in 3 columns give 2 rows.
    // The column count must not be zero, and there must be at least one screen for the maxima
    // below to exist.
    unsigned const rows = (count + columns - 1) / columns;
    std::vector<float> widths(columns, 0.0f);
    std::vector<float> heights(rows, 0.0f);
    // A first pass measures the grid, because a screen can't be centred until the widest in its
    // column and the tallest in its row are known. Both passes must get the same answers from the
    // cell function.
    for (unsigned r = 0; r < rows; ++r)
    {
        for (unsigned c = 0; c < columns; ++c)
        {
            if (auto const s = cell(c, r))
            {
                // The cell function's index goes straight into the sizes, so it has to return
                // nothing for a position past the last screen.
                widths[c] = std::max(widths[c], scales[*s].first);
                heights[r] = std::max(heights[r], scales[*s].second);
            }
        }
    }
    // The gap is one hundredth of the smaller of the tallest row and the widest column. Two 4:3
    // screens side by side have widths of 1 and a height of 0.75, so the gap is 0.0075 and the
    // second screen starts at 1.0075.
    float const gap = gapless ? 0.0f
                              : 0.01f * std::min(*std::max_element(heights.begin(), heights.end()),
                                                 *std::max_element(widths.begin(), widths.end()));

    util::xml::data_node &view = add_view(layout, title);
    float y = 0.0f;
    for (unsigned r = 0; r < rows; ++r)
    {
        float x = 0.0f;
        for (unsigned c = 0; c < columns; ++c)
        {
            if (auto const s = cell(c, r))
            {
                auto const [w, h] = scales[*s];
                // Half of the spare room goes before the screen. With a 3:4 screen below a 4:3
                // one, the column is 1 wide and the lower screen 0.75, so it starts at x 0.125.
                add_bounds(add_screen(view, *s), x + (widths[c] - w) * 0.5f, y + (heights[r] - h) * 0.5f, w, h);
            }
            // The position moves on even past an empty cell, so that later columns stay in line
            // with the rows above.
            x += widths[c] + gap;
        }
        y += heights[r] + gap;
    }
}

} // namespace

// Collects the ancestors of a system, nearest first and without the system itself. An unknown
// system, or one without a listed parent, gives an empty list.
std::vector<game_driver const *> render_parent_chain(char const *system)
{
    std::vector<game_driver const *> result;
    int const self = driver_list::find(system);
    char const *parent = (self >= 0) ? driver_list::driver(std::size_t(self)).parent : nullptr;
    // The number of steps is limited to the number of drivers, so parents that name each other in
    // a circle cannot keep the loop running for ever.
    for (std::size_t steps = driver_list::total(); steps; --steps)
    {
        int const index = driver_list::find(parent);
        if (index < 0)
            break;
        game_driver const &parentdrv = driver_list::driver(std::size_t(index));
        result.push_back(&parentdrv);
        parent = parentdrv.parent;
    }
    return result;
}

// Views with artwork are refused only when the target was created with its no-artwork flag. The
// search for a shared view of two screens and the final check for any view both rely on this test.
bool render_target::view_usable(layout_view const &view) const noexcept
{
    return !(m_flags & TARGET_NO_ART) || !view.has_art();
}

// The other loaders end here. The file is built in place at the end of the list, so the order of
// the calls is the order of the list, and a file whose constructor throws is not added. Exceptions
// other than emu_fatalerror pass through to the caller.
bool render_target::load_layout_file(device_t &device, util::xml::data_node const &rootnode, char const *searchpath,
                                     char const *dirname)
{
    try
    {
        m_filelist.emplace_back(device, rootnode, searchpath, dirname);
    }
    catch (emu_fatalerror const &err)
    {
        osd_printf_warning("%s\n", err.what());
        return false;
    }
    return true;
}

bool render_target::load_layout_file(char const *dirname, internal_layout const &layout_data, device_t *device)
{
    running_machine &machine = m_manager.machine();

    // The text, inflated whole; a record is always zlib, whatever its kind says.
    std::size_t const size = layout_data.text_size;
    std::unique_ptr<char[]> buffer;
    // One byte more than the text is needed for its terminator. The test keeps that addition from
    // wrapping round to zero, and the allocation reports failure as null instead of throwing.
    if (size < std::size_t(-1))
        buffer.reset(new (std::nothrow) char[size + 1]);
    util::read_stream::ptr inflater;
    if (buffer)
        inflater = util::zlib_read(util::ram_read(layout_data.stream, layout_data.stream_size), 8192);
    if (!buffer || !inflater)
    {
        osd_printf_error("render_target::load_layout_file: not enough memory to decompress layout\n");
        return false;
    }

    std::size_t position = 0;
    while (position < size)
    {
        std::size_t actual = 0;
        // A read may deliver less than was asked for, so the loop continues from the new position
        // until the stated size is reached.
        std::error_condition const err = inflater->read(&buffer[position], size - position, actual);
        position += actual;
        if (err)
        {
            osd_printf_error("render_target::load_layout_file: error decompressing layout (%s:%d %s)\n",
                             err.category().name(), err.value(), err.message());
            return false;
        }
        // No error and no data means that the stream ended early. What has arrived is still handed
        // to the parser, which decides whether it is usable.
        if (!actual && position < size)
        {
            osd_printf_warning("render_target::load_layout_file: expected %u bytes of decompressed data but only "
                               "got %u\n",
                               size, position);
            break;
        }
    }
    inflater.reset();
    // Terminates the text at what was really read, not at the stated size; after a short stream
    // the bytes beyond it were never written.
    buffer[position] = '\0';
    util::xml::file::ptr const rootnode = util::xml::file::string_read(buffer.get(), nullptr);
    buffer.reset();

    // Without a device the layout belongs to the root device. The tree is tested first, since the
    // loader takes it by reference.
    if (!rootnode || !load_layout_file(device ? *device : machine.root_device(), *rootnode,
                                       machine.options().value(emu_options::OPTION_ARTPATH), dirname))
    {
        osd_printf_warning("render_target::load_layout_file: Improperly formatted XML string, ignoring\n");
        return false;
    }
    return true;
}

// Loads every match along the artwork path, not just the first, and returns true if at least one
// was built. With the folder "a" and the name "default" it looks for "a/default.lay"; without a
// folder, for "default.lay".
bool render_target::load_layout_file(char const *dirname, char const *filename)
{
    running_machine &machine = m_manager.machine();
    std::string fname = dirname ? util::string_format("%s/%s", dirname, filename) : std::string(filename);
    fname += ".lay";

    // Archives only within the folders of the first artwork path.
    emu_file layoutfile(machine.options().value(emu_options::OPTION_ARTPATH), OPEN_FLAG_READ);
    layoutfile.set_mediapath_depth(1);
    bool result = false;
    // Any error from opening ends the search without a message, as a missing file is the normal
    // case. A match that cannot be parsed or built is reported, and the search goes on with the
    // next one.
    for (std::error_condition filerr = layoutfile.open(fname); !filerr; filerr = layoutfile.open_next())
    {
        util::xml::parse_error_record parseerr;
        util::xml::parse_options parseopt;
        parseopt.error = &parseerr;
        util::xml::file::ptr const rootnode =
            util::xml::file::read(static_cast<util::core_file &>(layoutfile), &parseopt);
        if (rootnode)
        {
            // Images are looked up beside the match, loose or in the same archive.
            std::string const fullpath = layoutfile.fullpath();
            std::size_t const slash = fullpath.find_last_of('/');
            // The final slash is kept: "art/a/default.lay" gives "art/a/". This has to be worked
            // out for each match, because the next one may lie in another folder.
            std::string const dir = (slash != std::string::npos) ? fullpath.substr(0, slash + 1) : std::string();
            // No search path is passed, since the folder taken from the full path already contains
            // it.
            if (load_layout_file(machine.root_device(), *rootnode, nullptr, dir.c_str()))
                result = true;
            else
                osd_printf_warning("Improperly formatted XML layout file '%s', ignoring\n", filename);
        }
        else if (parseerr.message)
        {
            osd_printf_warning("Error parsing XML layout file '%s' at line %d column %d: %s, ignoring\n", filename,
                               parseerr.line, parseerr.column, parseerr.message);
        }
        else
        {
            osd_printf_warning("Error parsing XML layout file '%s', ignorning\n", filename);
        }
    }
    return result;
}

// A null layout is allowed and counts as no artwork. The given layout is loaded before the others
// and so comes ahead of them in the list; with singlefile set nothing else is added, not even
// generated views.
void render_target::load_layout_files(internal_layout const *layoutfile, bool singlefile)
{
    std::string const &basename = m_manager.machine().basename();
    bool const have_artwork = layoutfile && load_layout_file(basename.c_str(), *layoutfile);
    if (!singlefile)
        load_additional_layout_files(basename.c_str(), have_artwork);
}

// The same sequence for a layout that is already parsed. Its images are looked up on the artwork
// path in the folder of the machine's base name.
void render_target::load_layout_files(util::xml::data_node const &rootnode, bool singlefile)
{
    running_machine &machine = m_manager.machine();
    std::string const &basename = machine.basename();
    bool const have_artwork = load_layout_file(machine.root_device(), rootnode,
                                               machine.options().value(emu_options::OPTION_ARTPATH), basename.c_str());
    if (!singlefile)
        load_additional_layout_files(basename.c_str(), have_artwork);
}

// Loads (name, name), or else (name, "default"); true when either loaded something.
bool render_target::load_named_artwork(char const *name)
{
    return load_layout_file(name, name) || load_layout_file(name, "default");
}

// Adds the remaining sources in order: external artwork, built-in layouts, the fallback, then
// generated views. The given layout's success, passed as have_artwork, affects nothing but the
// fallback.
void render_target::load_additional_layout_files(char const *basename, bool have_artwork)
{
    running_machine &machine = m_manager.machine();
    emu_options &options = machine.options();
    game_driver const &system = machine.system();
    device_t &root = machine.root_device();
    m_have_external_art = false;

    // The override replaces the system's, its parents', the built-in and the fallback artwork.
    char const *const override_art = options.value("override_artwork");
    // An override that is named but loads nothing counts as absent, and the usual search takes
    // place.
    bool const overridden = override_art && *override_art && load_named_artwork(override_art);
    if (overridden)
    {
        m_have_external_art = true;
    }
    else
    {
        // Both names are looked up in the folder of the base name, which need not equal the
        // system's name. The default file is tried only if the first name loaded nothing.
        if (load_layout_file(basename, system.name))
            m_have_external_art = true;
        else if (load_layout_file(basename, "default"))
            m_have_external_art = true;

        // Parents: a clone's own artwork does not hide a BIOS's.
        for (game_driver const *parentdrv : render_parent_chain(system.name))
        {
            // The flag may change during the loop: once a near parent has supplied artwork,
            // further ones are skipped unless they are BIOS roots. For a clone with its own
            // artwork, the parent is passed over and the BIOS still loaded.
            if (!m_have_external_art || (parentdrv->flags & machine_flags::IS_BIOS_ROOT))
            {
                if (load_named_artwork(parentdrv->name))
                    m_have_external_art = true;
            }
        }

        // Built-in layouts do not set the external artwork flag, so they do not keep the fallback
        // from being loaded.
        if (system.default_layout)
            load_layout_file(nullptr, *system.default_layout);
        for (auto const &[tag, layout] : machine.config().default_layouts())
        {
            // An empty tag stands for the root device. A tag that finds no device is skipped
            // below.
            device_t *const device = tag.empty() ? &root : root.subdevice(tag);
            if (device && layout)
                load_layout_file(nullptr, *layout, device);
        }

        char const *const fallback = options.value("fallback_artwork");
        if (!m_have_external_art && !have_artwork && fallback && *fallback)
            load_named_artwork(fallback);
    }

    std::vector<screen_device *> screens;
    // The order found here fixes the screen numbers in the generated titles and index attributes.
    for (screen_device &screen : screen_device_enumerator(root))
        screens.push_back(&screen);
    if (!screens.empty())
    {
        // Two screens shown together by a view of this target need no further arrangements.
        bool together = screens.size() >= 3;
        if (screens.size() == 2)
        {
            together = true;
            for (layout_file const &file : m_filelist)
            {
                for (layout_view const &view : file.views())
                {
                    // One view must show both screens; two views with one screen each do not
                    // count. A view that this target may not use does not count either, so the
                    // arrangements are then still generated.
                    if (view_usable(view) && view.has_screen(*screens[0]) && view.has_screen(*screens[1]))
                        together = false;
                }
            }
        }
        // Runs after an override too, so the plain screen views are on offer whatever artwork was
        // loaded. The result is never null, as the generator throws when it cannot create the
        // document.
        util::xml::file::ptr const generated = render_generate_screen_layout(screens, together);
        if (!load_layout_file(root, *generated, options.value(emu_options::OPTION_ARTPATH), nullptr))
            throw emu_fatalerror("Couldn't parse generated layout??");
    }

    // Without a usable view the machine still gets the layout for systems without screens.
    for (layout_file const &file : m_filelist)
    {
        for (layout_view const &view : file.views())
        {
            if (view_usable(view))
                return;
        }
    }
    // Reached when no loaded file has a view this target can use. A failure here is fatal only if
    // the list is still empty afterwards.
    load_layout_file(nullptr, layout_noscreens);
    if (m_filelist.empty())
        throw emu_fatalerror("Couldn't parse default layout??");
}

// Builds the document in memory and returns its ownership; the loader then treats it like any
// parsed file. The first loops write the views of single screens, and the together flag adds the
// combined ones when there are at least two screens.
std::unique_ptr<util::xml::file> render_generate_screen_layout(std::vector<screen_device *> const &screen_list,
                                                               bool together)
{
    std::vector<auto_view_screen> screens;
    for (screen_device *screen : screen_list)
        screens.emplace_back(*screen);
    std::size_t const count = screens.size();

    util::xml::file::ptr root = util::xml::file::create();
    if (!root)
        throw emu_fatalerror("Couldn't create XML document??");
    util::xml::data_node &layout = add_node(*root, "zelklayout");
    layout.set_attribute_int("version", 2);

    // Each screen alone, at its physical aspect and, where that differs, at its pixels' aspect.
    for (std::size_t i = 0; i < count; ++i)
    {
        auto_view_screen const &s = screens[i];
        // Screen numbers in titles start at 0, so the first 4:3 screen is called "Screen 0
        // Standard (4:3)".
        util::xml::data_node &view =
            add_view(layout, view_title("Screen %1$u Standard (%2$u:%3$u)", i, s.physical_x, s.physical_y));
        add_bounds(add_screen(view, unsigned(i)), s.physical_x, s.physical_y);
    }
    for (std::size_t i = 0; i < count; ++i)
    {
        auto_view_screen const &s = screens[i];
        // A 4:3 screen of 320 by 240 pixels has the same ratio twice and gets one view. With 256
        // by 224 pixels it gets a second one at 8:7.
        if (s.native_x == s.physical_x && s.native_y == s.physical_y)
            continue;
        util::xml::data_node &view =
            add_view(layout, view_title("Screen %1$u Pixel Aspect (%2$u:%3$u)", i, s.native_x, s.native_y));
        add_bounds(add_screen(view, unsigned(i)), s.native_x, s.native_y);
    }

    // One screen: a copy turned over above it, for a table with players on both sides.
    if (count == 1)
    {
        u32 const px = screens[0].physical_x;
        u32 const py = screens[0].physical_y;
        util::xml::data_node &view = add_view(layout, view_title("Cocktail"));
        util::xml::data_node &flipped = add_screen(view, 0);
        util::xml::data_node &bounds = add_node(flipped, "bounds");
        bounds.set_attribute_int("x", 0);
        // The copy lies above the origin by its own height and a gap of one hundredth of the
        // shorter side: for 4:3 that is -0.03 - 3 = -3.03. The conversion to double comes before
        // the negation, which would wrap round in unsigned arithmetic.
        bounds.set_attribute_float("y", float(double(std::min(px, py)) * -0.01 - double(py)));
        bounds.set_attribute_int("width", px);
        bounds.set_attribute_int("height", py);
        add_flip(flipped);
        add_bounds(add_screen(view, 0), px, py);
    }

    if (together && count >= 2)
    {
        // Width and height of each screen, the longer side 1.
        std::vector<std::pair<float, float>> scales;
        for (auto_view_screen const &s : screens)
        {
            if (s.physical_x == s.physical_y)
                scales.emplace_back(1.0f, 1.0f);
            else if (s.physical_x > s.physical_y)
                scales.emplace_back(1.0f, float(s.physical_y) / float(s.physical_x));
            else
                scales.emplace_back(float(s.physical_x) / float(s.physical_y), 1.0f);
        }
        unsigned const n = unsigned(count);
        // With as many columns as screens there is a single row, so the column number is the
        // screen number. The row version relies in the same way on a grid of one column.
        auto const column = [](unsigned c, unsigned) { return std::optional<unsigned>(c); };
        auto const row = [](unsigned, unsigned r) { return std::optional<unsigned>(r); };
        add_grid_view(layout, view_title("Left-to-Right"), n, false, scales, column);
        add_grid_view(layout, view_title("Left-to-Right (Gapless)"), n, true, scales, column);
        add_grid_view(layout, view_title("Top-to-Bottom"), 1, false, scales, row);
        add_grid_view(layout, view_title("Top-to-Bottom (Gapless)"), 1, true, scales, row);

        if (count == 2)
        {
            // Here both screens get the width 1, unlike in the grids, where the longer side is 1.
            // An upright 3:4 screen is therefore about 1.333 high.
            float const h0 = float(screens[0].physical_y) / float(screens[0].physical_x);
            float const h1 = float(screens[1].physical_y) / float(screens[1].physical_x);
            float const m = std::max(std::min(h0, 1.0f), std::min(h1, 1.0f));
            util::xml::data_node &view = add_view(layout, view_title("Cocktail"));
            util::xml::data_node &flipped = add_screen(view, 1);
            util::xml::data_node &upper = add_node(flipped, "bounds");
            upper.set_attribute_int("x", 0);
            // For two 4:3 screens the heights and m are 0.75, so the turned screen starts at
            // -0.0075 - 0.75 = -0.7575 and ends just above the other. Capping the heights at 1 in
            // m keeps the gap at 0.01 for upright screens.
            upper.set_attribute_float("y", float(double(m) * -0.01 - double(h1)));
            upper.set_attribute_int("width", 1);
            upper.set_attribute_float("height", h1);
            add_flip(flipped);
            util::xml::data_node &lower = add_node(add_screen(view, 0), "bounds");
            lower.set_attribute_int("x", 0);
            lower.set_attribute_int("y", 0);
            lower.set_attribute_int("width", 1);
            lower.set_attribute_float("height", h0);
        }

        // Grids of minor rows (or columns) of major screens, whose last one is full or at least
        // half full.
        for (unsigned minor = 2;; ++minor)
        {
            // The longer side of the grid, rounded up. As minor grows this shrinks, so the loop
            // ends; with two screens it is 1 at once and no grid is made.
            unsigned const major = (n + minor - 1) / minor;
            if (major < minor)
                break;
            unsigned const rest = n % major;
            // Seven screens in 2 rows give 4 columns with 3 in the last row, which is enough. In 3
            // rows they give 3 columns with 1 left over, less than the 2 required, so that grid is
            // skipped and the next minor is tried.
            if (rest && rest < (major + 1) / 2)
                continue;
            auto const across = [n, major](unsigned c, unsigned r)
            {
                // Five screens with major 3 fill the rows 0 1 2 and 3 4; the sixth cell would be
                // number 5 and stays empty.
                unsigned const s = c + r * major;
                return s < n ? std::optional<unsigned>(s) : std::nullopt;
            };
            auto const down = [n, major](unsigned c, unsigned r)
            {
                // Counts down the columns instead: the same five screens stand as 0 1 2 in the
                // first column and 3 4 in the second.
                unsigned const s = r + c * major;
                return s < n ? std::optional<unsigned>(s) : std::nullopt;
            };
            add_grid_view(layout, view_title("%1$u\xc3\x97%2$u Left-to-Right, Top-to-Bottom", major, minor), major,
                          false, scales, across);
            add_grid_view(layout, view_title("%1$u\xc3\x97%2$u Left-to-Right, Top-to-Bottom (Gapless)", major, minor),
                          major, true, scales, across);
            // The titles give columns before rows, so the numbers change places here: five screens
            // make a 3 by 2 grid across and a 2 by 3 grid down.
            add_grid_view(layout, view_title("%1$u\xc3\x97%2$u Top-to-Bottom, Left-to-Right", minor, major), minor,
                          false, scales, down);
            add_grid_view(layout, view_title("%1$u\xc3\x97%2$u Top-to-Bottom, Left-to-Right (Gapless)", minor, major),
                          minor, true, scales, down);
        }
    }
    return root;
}
