/*
 * Keeps one window's choice of post-processing chain for each screen, loads those chains from JSON
 * and runs them each frame. A frame first goes through update_screen_textures, which counts the
 * screen primitives, uploads their pixels and palettes and inserts conversion passes;
 * process_screen_chains then relies on the primitives and chains that step left behind. Selections
 * are indices into the list of available chains, where index 0 means no chain, and the per-screen
 * lists run parallel by screen number. Changing a selection reloads the chains, so slider values
 * are collected beforehand and put back afterwards.
 */
#include "chainmanager.h"

#include "bgfxutil.h"
#include "chain.h"
#include "chainentry.h"
#include "effect.h"
#include "chainreader.h"
#include "effectmanager.h"
#include "inputpair.h"
#include "slider.h"
#include "statereader.h"
#include "targetmanager.h"
#include "texturemanager.h"

#include "osd/modules/render/bgfxgl/bx.h"
#include "osd/modules/render/renderer.h"
#include "osd/modules/render/window.h"

#include "emu/emuopts.h"
#include "lib/osdcore/osdfile.h"
#include "osd/modules/osdopts.h"
#include "lib/osdcore/osdoutput.h"
#include "emu/render/renderprim.h"
#include "lib/util/xmlfile.h"
#include "emu/datapath.h"

#include <rapidjson/error/en.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// Folders below the chains folder are searched this deep at most (a link may loop).
constexpr int MAX_CHAIN_DEPTH = 16;

// The order of the two edges does not matter, and halves round up: edges 0 and 639.5 give 640. The
// clamp comes before the cast because a float outside the 16-bit range has no defined conversion.
std::uint16_t rounded_size(float a, float b)
{
    float const size = std::floor(std::fabs(a - b) + 0.5f);
    return std::uint16_t(std::clamp(size, 0.0f, 65535.0f));
}

// A missing value becomes empty text, since building a std::string from a null pointer is
// undefined.
std::string option_text(osd_options &options, char const *name)
{
    char const *const value = options.value(name);
    return value ? value : "";
}

} // namespace

// The screen size comes from the full bounds and the quad size from the bounds, so the two may
// differ. The primitive itself is kept as a plain pointer beside the copied values, so this object
// must not be used after the primitive is gone; count_screens builds it afresh for each list it
// walks.
chain_manager::screen_prim::screen_prim(render_primitive *prim)
    : m_prim(prim), m_screen_width(rounded_size(prim->full_bounds.x1, prim->full_bounds.x0)),
      m_screen_height(rounded_size(prim->full_bounds.y1, prim->full_bounds.y0)),
      m_quad_width(rounded_size(prim->bounds.x1, prim->bounds.x0)),
      m_quad_height(rounded_size(prim->bounds.y1, prim->bounds.y0)), m_tex_width(float(prim->texture.width)),
      m_tex_height(float(prim->texture.height)), m_rowpixels(prim->texture.rowpixels),
      m_palette_length(prim->texture.palette_length), m_flags(prim->flags)
{
}

namespace
{
// Every window's chain manager: the windows share one frame's view ids.
std::vector<chain_manager const *> s_managers;
} // namespace

// The order matters: parse_chain_selections looks names up in the list that
// refresh_available_chains fills. No chain is loaded here, only selected; loading waits until
// update_screen_count sees the number of screens change.
chain_manager::chain_manager(running_machine &machine, osd_options &options, texture_manager &textures,
                             target_manager &targets, effect_manager &effects, std::uint32_t window_index,
                             slider_dirty_notifier &slider_notifier)
    : m_machine(machine), m_options(options), m_textures(textures), m_targets(targets), m_effects(effects),
      m_window_index(window_index), m_slider_notifier(slider_notifier)
{
    s_managers.push_back(this);
    refresh_available_chains();
    parse_chain_selections(option_text(options, "bgfx_screen_chains"));
    init_texture_converters();
}

// The manager leaves s_managers so that views_left in another window does not follow a dangling
// pointer.
chain_manager::~chain_manager()
{
    destroy_chains();
    m_core_sliders.clear();
    s_managers.erase(std::remove(s_managers.begin(), s_managers.end(), this), s_managers.end());
}

// Tells how many view ids a chain for this screen could still take in the frame. The screen's own
// slot is left out, because load_chain builds a replacement while the old chain may still sit
// there. With one window and another screen's chain of 3 passes, 2 + 2 + 3 = 7 views are taken,
// and FRAME_VIEWS less 7 remain.
std::uint32_t chain_manager::views_left(std::uint32_t screen) const
{
    std::uint64_t taken = 2;
    for (chain_manager const *chains : s_managers)
    {
        // Each window counts for two views even when it has no chain loaded.
        taken += 2;
        for (std::size_t i = 0; i < chains->m_screen_chains.size(); ++i)
            if (chains->m_screen_chains[i] && !(chains == this && i == screen))
                taken += chains->m_screen_chains[i]->entries().size();
    }
    // The comparison comes first because the subtraction is unsigned and would wrap to a huge
    // number once the views are used up.
    return taken >= FRAME_VIEWS ? 0 : std::uint32_t(FRAME_VIEWS - taken);
}

void chain_manager::refresh_available_chains()
{
    m_available_chains.clear();
    // "none" has to be the first entry: the rest of the class treats index 0 as no chain, and
    // load_chains skips it.
    m_available_chains.emplace_back("none", "");
    find_available_chains(util::string_format("%s/chains", emu_data_path(m_options, osd_options::OPTION_BGFX_PATH)),
                          "");
    destroy_unloaded_chains();
}

// Walks the folders recursively, with path relative to root and either empty or starting with a
// slash. A folder that cannot be opened adds nothing. Entries keep the order in which the
// directory delivers them, so an index into the list has meaning only until the next refresh.
void chain_manager::find_available_chains(std::string const &root, std::string const &path)
{
    // The slashes in path give the depth: "" is 0 and "/a/b" is 2, so folders up to 16 levels down
    // are still read.
    if (std::count(path.begin(), path.end(), '/') > MAX_CHAIN_DEPTH)
        return;
    osd::directory::ptr const directory = osd::directory::open(root + path);
    if (!directory)
        return;
    while (osd::directory::entry const *const entry = directory->read())
    {
        if (!entry->name)
            continue;
        std::string const name = entry->name;
        if (entry->type == osd::directory::entry::entry_type::FILE)
        {
            // The name must be longer than the extension, so a file called just ".json" is passed
            // over. The extension is cut off here, "crt.json" becoming "crt", and load_chain puts
            // it back.
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0)
                m_available_chains.emplace_back(name.substr(0, name.size() - 5), path);
        }
        else if (entry->type == osd::directory::entry::entry_type::DIR && name != "." && name != "..")
            find_available_chains(root, path + "/" + name);
    }
}

void chain_manager::destroy_unloaded_chains()
{
    for (std::size_t i = 0; i < m_chain_names.size(); ++i)
    {
        if (m_chain_names[i].empty())
            continue;
        bool const found = std::any_of(m_available_chains.begin(), m_available_chains.end(),
                                       [this, i](chain_desc const &desc) { return desc.m_name == m_chain_names[i]; });
        if (found)
        {
            if (i < m_screen_chains.size())
                m_screen_chains[i].reset();
            m_chain_names[i].clear();
            m_current_chain[i] = 0;
        }
    }
}

// Colons separate windows and commas separate the screens within one. For "a,b:c", window 0 gets
// "a" and "b" and window 1 gets "c"; window 2 gets an empty list.
std::vector<std::string> chain_manager::split_option_string(std::string const &chain_str) const
{
    std::vector<std::string> names;
    std::uint32_t window = 0;
    std::size_t start = 0;
    // The loop runs one step past the end, so that the last name is closed like the others
    // although no separator follows it.
    for (std::size_t i = 0; i <= chain_str.size(); ++i)
    {
        if (i < chain_str.size() && chain_str[i] != ',' && chain_str[i] != ':')
            continue;
        if (window == m_window_index)
            names.push_back(chain_str.substr(start, i - start));
        // The window number goes up only after the name before the colon has been stored, as that
        // name still belongs to the earlier window.
        if (i < chain_str.size() && chain_str[i] == ':')
            ++window;
        start = i + 1;
    }
    return names;
}

// Brings the three parallel lists to at least count entries, and to at least one. They are never
// shortened here, so selections for screens that went away are kept. A new slot starts with no
// chain and index 0.
void chain_manager::grow_screen_lists(std::size_t count)
{
    count = std::max<std::size_t>(count, 1);
    while (m_screen_chains.size() < count)
        m_screen_chains.emplace_back();
    while (m_chain_names.size() < count)
        m_chain_names.emplace_back();
    while (m_current_chain.size() < count)
        m_current_chain.push_back(0);
}

// Turns the option's names into indices. A name that matches no available chain leaves its screen
// at index 0, without a chain. When files in different folders share a name, the first one found
// is taken.
void chain_manager::parse_chain_selections(std::string const &chain_str)
{
    std::vector<std::string> names = split_option_string(chain_str);
    // This happens for a window the option does not mention; "default" still has to exist as a
    // chain file to have an effect.
    if (names.empty())
        names.emplace_back("default");
    grow_screen_lists(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        m_current_chain[i] = 0;
        m_chain_names[i].clear();
        for (std::size_t c = 0; c < m_available_chains.size(); ++c)
            if (m_available_chains[c].m_name == names[i])
            {
                m_current_chain[i] = std::int32_t(c);
                m_chain_names[i] = m_available_chains[c].m_name;
                break;
            }
    }
}

// The position in m_converters is the texture format number that update_screen_textures takes from
// the primitive's flags, so the order of these lines must not change. A null slot means that the
// format gets no conversion pass.
void chain_manager::init_texture_converters()
{
    m_converters.clear();
    m_converters.push_back(nullptr);
    m_converters.push_back(m_effects.get_or_load_effect(m_options, "support/texconv_palette16"));
    m_converters.push_back(m_effects.get_or_load_effect(m_options, "support/texconv_rgb32"));
    m_converters.push_back(nullptr);
    m_converters.push_back(m_effects.get_or_load_effect(m_options, "support/texconv_yuy16"));
    m_adjuster = m_effects.get_or_load_effect(m_options, "support/bcg_adjust");
}

// Fills the slots of screens with a valid selection and leaves other slots as they are. Callers
// therefore run destroy_chains first; otherwise a screen switched to "none" would keep its old
// chain. A failed load leaves a null chain beside a selection that is not 0, which
// has_applicable_chain allows for.
void chain_manager::load_chains()
{
    for (std::size_t i = 0; i < m_current_chain.size(); ++i)
    {
        std::int32_t const chain = m_current_chain[i];
        if (chain <= 0 || std::size_t(chain) >= m_available_chains.size())
            continue;
        chain_desc const &desc = m_available_chains[std::size_t(chain)];
        m_chain_names[i] = desc.m_name;
        m_screen_chains[i].reset(load_chain(desc.m_path + "/" + desc.m_name, std::uint32_t(i)));
    }
}

void chain_manager::destroy_chains()
{
    for (auto &chain : m_screen_chains)
        chain.reset();
}

void chain_manager::reload_chains()
{
    destroy_chains();
    load_chains();
}

// The caller takes ownership of the returned chain. A file that cannot be read, parsed or turned
// into a chain gives a warning and null, and the screen then goes without post-processing.
bgfx_chain *chain_manager::load_chain(std::string name, std::uint32_t screen)
{
    // The selection lists hold names without the extension, but a name that already has it is
    // accepted too.
    if (!(name.size() >= 5 && name.compare(name.size() - 5, 5, ".json") == 0))
        name += ".json";
    std::string const path =
        util::string_format("%s/chains/", emu_data_path(m_options, osd_options::OPTION_BGFX_PATH)) + name;
    std::vector<char> data;
    if (!bgfx_util::read_file(path, data))
    {
        osd_printf_warning("Unable to open chain file %s, falling back to no post processing\n", path);
        return nullptr;
    }
    bgfx_json_document document;
    // This form of Parse gets no length and reads up to a terminating zero, so it relies on
    // read_file to supply one.
    document.Parse<BGFX_JSON_PARSE_FLAGS>(data.data());
    if (document.HasParseError())
    {
        osd_printf_warning("Unable to parse chain %s. Errors returned:\n", path);
        osd_printf_warning("%s\n", rapidjson::GetParseError_En(document.GetParseError()));
        return nullptr;
    }
    bgfx_chain *const chain = chain_reader::read_from_value(document, name + ": ", *this, screen);
    if (!chain)
        osd_printf_warning("Unable to load chain %s, falling back to no post processing\n", path);
    return chain;
}

// Collects the primitives that carry a screen texture; their order in the list becomes the screen
// number used everywhere else. Existing entries are overwritten, so the pointers belong to the
// current list.
std::uint32_t chain_manager::count_screens(render_primitive *prim)
{
    std::uint32_t count = 0;
    for (; prim; prim = prim->next())
    {
        if (!(prim->flags & PRIMFLAG_SCREENTEX))
            continue;
        if (count < m_screen_prims.size())
            m_screen_prims[count] = screen_prim(prim);
        else
            m_screen_prims.emplace_back(prim);
        ++count;
    }
    // A list without screens leaves the screen count and the loaded chains alone, so a frame that
    // shows no screen does not force a reload.
    if (count > 0)
    {
        update_screen_count(count);
        m_targets.update_screen_count(count);
    }
    // Surplus entries are dropped even when count is 0. process_screen_chains takes the smaller of
    // this size and m_screen_count, and so does not touch primitives of an earlier frame.
    m_screen_prims.resize(count);
    return count;
}

// Does nothing while the number stays the same, which matters because count_screens calls it for
// each list with screens and the work below reloads all chains.
void chain_manager::update_screen_count(std::uint32_t screen_count)
{
    if (screen_count == m_screen_count)
        return;
    m_slider_notifier.set_sliders_dirty();
    m_screen_count = screen_count;
    // The lists must grow before the sliders are made and the chains loaded, since both index them
    // by screen.
    grow_screen_lists(screen_count);
    while (m_selection_sliders.size() < screen_count)
        create_selection_slider(std::uint32_t(m_selection_sliders.size()));
    reload_chains();
}

void chain_manager::create_selection_slider(std::uint32_t screen_index)
{
    if (screen_index < m_selection_sliders.size())
        return;
    auto state = std::make_unique<slider_state>();
    state->description = util::string_format("Window %1$u, Screen %2$u Effect", m_window_index, screen_index);
    state->min_value = 0;
    state->default_value = screen_index < m_current_chain.size() ? m_current_chain[screen_index] : 0;
    // The slider's value is an index into the available chains: with "none" and three chains it
    // runs from 0 to 3.
    state->max_value = std::int32_t(m_available_chains.size()) - 1;
    state->step = 1;
    int const screen = int(screen_index);
    // The callback holds a plain pointer to this manager, so the slider state must not be used
    // after the manager is gone.
    state->update = [this, screen](std::string *text, std::int32_t newval)
    { return slider_changed(screen, text, newval); };
    // The menu item stores the bare address of the state. The state is held by a unique_ptr, so
    // that address stays valid when m_core_sliders grows.
    m_selection_sliders.emplace_back(state->description, "", 0, state.get(), ui::menu_item_type::slider);
    m_core_sliders.push_back(std::move(state));
}

// Uploads each screen's pixels and palette and makes sure its chain has the passes that the
// texture format needs. It returns the number of screens, or 0 when the list has none.
std::uint32_t chain_manager::update_screen_textures(std::uint32_t, render_primitive *starting_prim, osd_window &)
{
    std::uint32_t const count = count_screens(starting_prim);
    if (count == 0)
        return 0;
    for (std::uint32_t screen = 0; screen < count; ++screen)
    {
        screen_prim &prim = m_screen_prims[screen];
        render_texinfo const &texture = prim.m_prim->texture;
        std::uint16_t const width = std::uint16_t(std::clamp(prim.m_tex_width, 0.0f, 65535.0f));
        std::uint16_t const height = std::uint16_t(std::clamp(prim.m_tex_height, 0.0f, 65535.0f));
        std::uint32_t const format = (prim.m_flags >> 4) & 15;
        bgfx_effect *const converter = format < m_converters.size() ? m_converters[format] : nullptr;
        bool const needs_conversion = converter != nullptr;
        // Format 1 is left out because its palette is handled by the converter chosen for that
        // format; with other formats, a palette calls for the adjusting pass.
        bool const needs_adjustment = texture.palette && format != 1;
        std::string const index = std::to_string(screen);
        // Chains read "screen" plus the number. When a pass has to be inserted first, the raw
        // pixels go under "source" instead, so screen 0 uploads to "source0" and leaves "screen0"
        // to the inserted passes.
        std::string const texture_name = (needs_conversion || needs_adjustment ? "source" : "screen") + index;
        std::string const palette_name = "palette" + index;

        bgfx::TextureFormat::Enum dst_format = bgfx::TextureFormat::BGRA8;
        std::uint16_t pitch = 0;
        int div = 1, mul = 1;
        bgfx::Memory const *const memory = bgfx_util::zelk_texture_data_to_bgfx_texture_data(
            dst_format, format << 4, int(prim.m_rowpixels), height, texture.palette, texture.base, pitch, div, mul);
        // Without converted data this screen is skipped for the frame: its texture, palette and
        // chain stay as they were.
        if (!memory)
            continue;

        if (m_screen_textures.size() <= screen)
            m_screen_textures.resize(screen + 1, nullptr);
        if (m_screen_palettes.size() <= screen)
            m_screen_palettes.resize(screen + 1, nullptr);
        // A reference to the slot, so the assignments below also change m_screen_textures.
        bgfx_texture *&screen_texture = m_screen_textures[screen];
        // Another size, format or name (a converter came or went): made anew.
        if (screen_texture && (screen_texture->width() != width || screen_texture->height() != height ||
                               screen_texture->rowpixels() != std::uint16_t(prim.m_rowpixels) ||
                               screen_texture->format() != dst_format || screen_texture->name() != texture_name))
        {
            // Copied before the texture is removed, because the name is needed once more for the
            // null entry that follows.
            std::string const old_name = screen_texture->name();
            m_textures.remove_provider(old_name, true);
            m_textures.add_provider(old_name, nullptr);
            // Clearing the slot leads to the branch further down that creates and registers a new
            // texture.
            screen_texture = nullptr;
            if (bgfx_texture *&palette = m_screen_palettes[screen])
            {
                m_textures.remove_provider(palette->name(), true);
                m_textures.add_provider(palette_name, nullptr);
                palette = nullptr;
            }
        }
        // Without the clamp flags bgfx repeats the texture, which is what a wrapping primitive
        // asks for.
        std::uint32_t const flags = (prim.m_flags & PRIMFLAG_TEXWRAP)
                                        ? BGFX_SAMPLER_POINT
                                        : BGFX_SAMPLER_POINT | BGFX_SAMPLER_U_CLAMP | BGFX_SAMPLER_V_CLAMP;
        if (screen_texture)
            screen_texture->update(memory, pitch);
        else
        {
            screen_texture = new bgfx_texture(texture_name, dst_format, width, height, memory, flags, pitch,
                                              std::uint16_t(prim.m_rowpixels), div, mul);
            m_textures.add_provider(texture_name, screen_texture);
        }

        // Lays the palette out as a texture up to 256 entries wide. A length of 16 gives 16 by 1;
        // a length of 300 gives 256 by 2, which is 2048 bytes, of which the palette fills the
        // first 1200.
        if (texture.palette && texture.palette_length > 0)
        {
            std::uint32_t const length = texture.palette_length;
            std::uint32_t const palette_width = std::min<std::uint32_t>(length, 256);
            std::uint32_t const rows = std::max<std::uint32_t>((length + 255) / 256, 1);
            if (std::size_t(palette_width) * rows * 4 != m_palette_temp.size())
                m_palette_temp.resize(std::size_t(palette_width) * rows * 4);
            // The byte count is held to the smaller of palette and buffer, as the last row may be
            // only partly used.
            std::copy_n(reinterpret_cast<std::uint8_t const *>(texture.palette),
                        std::min<std::size_t>(std::size_t(length) * 4, m_palette_temp.size()), m_palette_temp.begin());
            // bgfx::copy takes its own copy of the bytes, so the shared m_palette_temp can be
            // reused for the next screen straight away.
            bgfx::Memory const *const palette_memory =
                bgfx::copy(m_palette_temp.data(), std::uint32_t(m_palette_temp.size()));
            bgfx_texture *&palette = m_screen_palettes[screen];
            // A palette of another size cannot be updated in place; the old one is dropped and a
            // new one is made under the same name.
            if (palette && (palette->width() != palette_width || palette->height() != rows))
            {
                m_textures.remove_provider(palette->name(), true);
                palette = nullptr;
            }
            if (palette)
                palette->update(palette_memory, 0xffff);
            else
            {
                palette = new bgfx_texture(palette_name, bgfx::TextureFormat::BGRA8, std::uint16_t(palette_width),
                                           std::uint16_t(rows), palette_memory,
                                           BGFX_SAMPLER_POINT | BGFX_SAMPLER_U_CLAMP | BGFX_SAMPLER_V_CLAMP,
                                           std::uint16_t(palette_width * 4), 0, 1, 1);
                m_textures.add_provider(palette_name, palette);
            }
        }

        bgfx_chain *chain = screen_chain(screen);
        // Passes inserted for another format (a screen whose texture format changed) would read
        // this texture wrongly: the screen's chain is loaded again, its slider values kept, and
        // gets this format's passes.
        if (chain && screen < m_screen_chains.size() && chain == m_screen_chains[screen].get() &&
            screen < m_current_chain.size() && m_current_chain[screen] > 0 &&
            std::size_t(m_current_chain[screen]) < m_available_chains.size() &&
            ((chain->has_converter() && chain->converter() != converter) ||
             (chain->has_adjuster() && !needs_adjustment)))
        {
            // Values are read from all screens before the old chain is destroyed. Passing -1 to
            // the restore matches no screen, so this one gets its values back too.
            std::vector<std::vector<float>> const settings = slider_settings();
            chain_desc const &desc = m_available_chains[std::size_t(m_current_chain[screen])];
            m_screen_chains[screen].reset(load_chain(desc.m_path + "/" + desc.m_name, screen));
            restore_slider_settings(-1, settings);
            m_slider_notifier.set_sliders_dirty();
            // The old pointer died with the reset, so the chain is looked up again; it is null
            // when the load failed.
            chain = screen_chain(screen);
        }
        if (chain)
        {
            // The adjuster goes in before the converter is considered. With neither present, it is
            // inserted at 0 and the converter then also at 0, which pushes the adjuster to 1, so
            // conversion runs first. If the converter is already there, the adjuster goes straight
            // to 1.
            if (needs_adjustment && !chain->has_adjuster() && m_adjuster)
            {
                // After a conversion the adjuster reads the converted "screen" image; without one
                // it reads the raw "source" upload.
                chain->insert_effect(chain->has_converter() ? 1 : 0, m_adjuster, "XXadjust",
                                     needs_conversion ? "screen" : "source", *this);
                chain->set_has_adjuster(true);
            }
            if (needs_conversion && !chain->has_converter())
            {
                chain->insert_effect(0, converter, "XXconvert", "source", *this);
                chain->set_converter(converter);
            }
        }
    }
    return count;
}

// Runs the chains one after another on consecutive view ids and returns how many were used. If the
// first chain takes 3 views, the second starts at view + 3. Screens without a selection or a
// loaded chain use none.
std::uint32_t chain_manager::process_screen_chains(std::uint32_t view, osd_window &window)
{
    std::uint32_t sum = 0;
    std::uint32_t const count = std::min<std::uint32_t>(m_screen_count, std::uint32_t(m_screen_prims.size()));
    for (std::uint32_t screen = 0; screen < count; ++screen)
    {
        if (screen >= m_current_chain.size() || m_current_chain[screen] == 0)
            continue;
        bgfx_chain *const chain = screen_chain(screen);
        if (!chain)
            continue;
        screen_prim &prim = m_screen_prims[screen];
        std::uint16_t width = prim.m_screen_width, height = prim.m_screen_height;
        // With the window's axes swapped, the bounds are turned relative to the image, so width
        // and height are exchanged before the native targets are sized.
        if (window.swap_xy())
            std::swap(width, height);
        // When this call reports true, all loaded chains look up their targets again, not just
        // this screen's.
        if (m_targets.update_target_sizes(screen, width, height, target_manager::STYLE_NATIVE))
            for (auto &each : m_screen_chains)
                if (each)
                    each->repopulate_targets();
        sum += process_screen_quad(view + sum, screen, prim, window);
    }
    // The view after the last pass is bound to no frame buffer, which in bgfx means the back
    // buffer, so drawing there does not land in a chain's target.
    bgfx::setViewFrameBuffer(bgfx::ViewId(view + sum), BGFX_INVALID_HANDLE);
    return sum;
}

// Sizes the guest targets from the texture's own dimensions, whereas the caller sized the native
// ones from the screen's bounds. The caller must have checked that the screen has a chain, as it
// is used here without a null test.
std::uint32_t chain_manager::process_screen_quad(std::uint32_t view, std::uint32_t screen, screen_prim &prim,
                                                 osd_window &window)
{
    std::uint16_t const width = std::uint16_t(std::clamp(prim.m_tex_width, 0.0f, 65535.0f));
    std::uint16_t const height = std::uint16_t(std::clamp(prim.m_tex_height, 0.0f, 65535.0f));
    if (m_targets.update_target_sizes(screen, width, height, target_manager::STYLE_GUEST))
        for (auto &each : m_screen_chains)
            if (each)
                each->repopulate_targets();
    bgfx_chain *const chain = screen_chain(screen);
    chain->process(prim, int(view), int(screen), m_textures, window,
                   bgfx_util::get_blend_state(PRIMFLAG_GET_BLENDMODE(prim.m_flags)));
    return chain->view_count();
}

// A screen number past the end gets the last chain in the list. The result may be null, either
// because the list is empty or because the slot is.
bgfx_chain *chain_manager::screen_chain(std::uint32_t screen)
{
    if (m_screen_chains.empty())
        return nullptr;
    if (screen >= m_screen_chains.size())
        return m_screen_chains.back().get();
    return m_screen_chains[screen].get();
}

// Goes through has_applicable_chain first, so that a screen beyond the list is refused rather than
// given the last chain by screen_chain. False means that nothing was submitted for the window by a
// chain.
bool chain_manager::submit_window_pass(int view, render_primitive &prim, std::uint32_t screen,
                                       bgfx::TransientVertexBuffer *buffer)
{
    bgfx_chain *const chain = has_applicable_chain(screen) ? screen_chain(screen) : nullptr;
    return chain && chain->submit_window_pass(view, prim, m_textures, buffer);
}

// The selection alone is not enough: when a chain file failed to load, the index is not 0 but the
// slot is null.
bool chain_manager::has_applicable_chain(std::uint32_t screen)
{
    return screen < m_screen_count && screen < m_current_chain.size() && m_current_chain[screen] != 0 &&
           screen < m_screen_chains.size() && m_screen_chains[screen] != nullptr;
}

// "none" is always listed, so a list of one entry offers nothing to choose.
bool chain_manager::needs_sliders()
{
    return m_screen_count > 0 && m_available_chains.size() > 1;
}

// Serves both as query and as change. With slider_no_change it just reports the selected index and
// its name; any other value is clamped to the list, so 9 with four entries selects index 3.
std::int32_t chain_manager::slider_changed(int screen, std::string *text, std::int32_t newval)
{
    if (screen < 0 || std::size_t(screen) >= m_current_chain.size())
        return 0;
    if (newval != slider_no_change)
    {
        m_current_chain[std::size_t(screen)] =
            std::clamp<std::int32_t>(newval, 0, std::int32_t(m_available_chains.size()) - 1);
        // The index has already changed, but the old chains are still loaded, so this reads their
        // values. It has to come before destroy_chains.
        std::vector<std::vector<float>> const settings = slider_settings();
        destroy_chains();
        load_chains();
        // The changed screen is skipped: its saved values belong to the previous chain's sliders
        // and would be put into unrelated ones by position.
        restore_slider_settings(screen, settings);
        m_slider_notifier.set_sliders_dirty();
    }
    std::int32_t const current = m_current_chain[std::size_t(screen)];
    if (text)
        *text = m_available_chains[std::size_t(current)].m_name;
    return current;
}

// The outer position is the screen number, so a screen without a chain still adds an empty list to
// keep later screens in place.
std::vector<std::vector<float>> chain_manager::slider_settings()
{
    std::vector<std::vector<float>> settings;
    if (!needs_sliders() || m_screen_chains.empty())
        return settings;
    std::size_t const count = std::min<std::size_t>(m_screen_count, m_screen_chains.size());
    for (std::size_t screen = 0; screen < count; ++screen)
    {
        settings.emplace_back();
        if (bgfx_chain *const chain = m_screen_chains[screen].get())
            for (auto const &slider : chain->sliders())
                settings.back().push_back(slider->value());
    }
    return settings;
}

// Values are matched by slider position, not by name, so they fit only if the screen has the same
// chain as when they were read. The shorter of the two lists sets the limit, and skip names a
// screen to leave alone.
void chain_manager::restore_slider_settings(std::int32_t skip, std::vector<std::vector<float>> const &settings)
{
    if (!needs_sliders())
        return;
    std::size_t const count = std::min({std::size_t(m_screen_count), m_screen_chains.size(), settings.size()});
    for (std::size_t screen = 0; screen < count; ++screen)
    {
        if (std::int32_t(screen) == skip)
            continue;
        bgfx_chain *const chain = m_screen_chains[screen].get();
        if (!chain)
            continue;
        std::size_t const sliders = std::min(chain->sliders().size(), settings[screen].size());
        for (std::size_t i = 0; i < sliders; ++i)
            chain->sliders()[i]->import(settings[screen][i]);
    }
}

// For each screen the selection slider comes first, even without a chain, then the sliders of the
// passes' inputs, then the chain's own. The items hold plain pointers from core_slider(), so the
// list has to be fetched again after chains are reloaded.
std::vector<ui::menu_item> chain_manager::get_slider_list()
{
    std::vector<ui::menu_item> items;
    if (!needs_sliders() || m_screen_chains.empty())
        return items;
    std::size_t const count = std::min<std::size_t>(m_screen_count, m_screen_chains.size());
    for (std::size_t screen = 0; screen < count; ++screen)
    {
        if (screen < m_selection_sliders.size())
            items.push_back(m_selection_sliders[screen]);
        bgfx_chain *const chain = m_screen_chains[screen].get();
        if (!chain)
            continue;
        for (auto const &entry : chain->entries())
            for (auto const &input : entry->inputs())
                for (ui::menu_item const &item : input->get_slider_list())
                    items.push_back(item);
        if (chain->sliders().empty())
            continue;
        for (auto const &slider : chain->sliders())
            items.emplace_back(slider->core_slider()->description, "", 0, slider->core_slider(),
                               ui::menu_item_type::slider);
        items.emplace_back("---", "", 0, nullptr, ui::menu_item_type::separator);
    }
    return items;
}

// Writes a window node with one node for each screen that has a loaded chain, holding the chain's
// name and the sliders moved from their defaults.
void chain_manager::save_config(util::xml::data_node &parentnode)
{
    if (!needs_sliders())
        return;
    util::xml::data_node *const window = parentnode.add_child("window", nullptr);
    window->set_attribute_int("index", m_window_index);
    std::size_t const count = std::min<std::size_t>(m_screen_count, m_screen_chains.size());
    for (std::size_t screen = 0; screen < count; ++screen)
    {
        bgfx_chain *const chain = m_screen_chains[screen].get();
        if (!chain)
            continue;
        util::xml::data_node *const node = window->add_child("screen", nullptr);
        node->set_attribute_int("index", std::int64_t(screen));
        node->set_attribute("chain", m_available_chains[std::size_t(m_current_chain[screen])].m_name.c_str());
        for (auto const &slider : chain->sliders())
        {
            // Passing slider_no_change reads the slider's integer position without moving it; that
            // is the unit in which core_slider() keeps its default.
            std::int32_t const value = slider->update(nullptr, slider_no_change);
            if (value == slider->core_slider()->default_value)
                continue;
            util::xml::data_node *const entry = node->add_child("slider", nullptr);
            entry->set_attribute("name", slider->name().c_str());
            // Integer kinds store the position just read, while other kinds store the float value,
            // matching how load_config reads them back.
            if (slider->type() == bgfx_slider::SLIDER_INT_ENUM || slider->type() == bgfx_slider::SLIDER_INT)
                entry->set_attribute_int("value", value);
            else
                entry->set_attribute_float("value", slider->value());
        }
    }
    // The node was added before it was known whether any screen would write to it, so an empty one
    // is taken out again.
    if (!window->get_first_child())
        window->delete_node();
}

// Works in two rounds: the chains are selected and reloaded first, then the slider values are
// applied, since a reload would discard values set earlier. Nodes for screens beyond
// m_screen_count are ignored, so the screens must have been counted before this call has any
// effect.
void chain_manager::load_config(util::xml::data_node const &windownode)
{
    auto const entry = m_options.get_entry("bgfx_screen_chains");
    // When the option's priority is 100 or more, the saved chains do not replace its selection;
    // saved slider values are still applied below where the chain matches.
    if (entry && entry->priority() < 100)
    {
        bool changed = false;
        for (util::xml::data_node const *screen = windownode.get_child("screen"); screen;
             screen = screen->get_next_sibling("screen"))
        {
            // A missing index reads as -1 and is rejected by the range test below.
            long long const index = screen->get_attribute_int("index", -1);
            char const *const name = screen->get_attribute_string("chain", nullptr);
            if (index < 0 || index >= m_screen_count || !name || std::size_t(index) >= m_current_chain.size())
                continue;
            for (std::size_t c = 0; c < m_available_chains.size(); ++c)
                if (m_available_chains[c].m_name == name)
                {
                    // Noting real changes avoids a reload when the saved selection is already
                    // active.
                    if (m_current_chain[std::size_t(index)] != std::int32_t(c))
                    {
                        m_current_chain[std::size_t(index)] = std::int32_t(c);
                        changed = true;
                    }
                    break;
                }
        }
        if (changed)
        {
            destroy_chains();
            load_chains();
        }
    }

    for (util::xml::data_node const *screen = windownode.get_child("screen"); screen;
         screen = screen->get_next_sibling("screen"))
    {
        long long const index = screen->get_attribute_int("index", -1);
        if (index < 0 || index >= m_screen_count || std::size_t(index) >= m_screen_chains.size())
            continue;
        bgfx_chain *const chain = m_screen_chains[std::size_t(index)].get();
        char const *const name = screen->get_attribute_string("chain", nullptr);
        // Slider values are taken only if they were saved for the chain now selected; another
        // chain may use the same slider name with a different range.
        if (!chain || !name || m_available_chains[std::size_t(m_current_chain[std::size_t(index)])].m_name != name)
            continue;
        for (util::xml::data_node const *node = screen->get_child("slider"); node;
             node = node->get_next_sibling("slider"))
        {
            char const *const slider_name = node->get_attribute_string("name", nullptr);
            if (!slider_name)
                continue;
            auto const found =
                std::find_if(chain->sliders().begin(), chain->sliders().end(),
                             [slider_name](auto const &slider) { return slider->name() == slider_name; });
            // A saved slider that the chain no longer has is passed over.
            if (found == chain->sliders().end())
                continue;
            bgfx_slider &slider = **found;
            slider_state const &core = *slider.core_slider();
            if (slider.type() == bgfx_slider::SLIDER_INT_ENUM || slider.type() == bgfx_slider::SLIDER_INT)
            {
                long long const value = node->get_attribute_int("value", core.default_value);
                // The limits are sorted first because a slider's minimum may be larger than its
                // maximum.
                long long const low = std::min(core.min_value, core.max_value);
                long long const high = std::max(core.min_value, core.max_value);
                // Clamping is done in long long and narrowed afterwards, so a huge saved number
                // ends at the limit instead of wrapping: with a range of 0 to 10, 5000000000
                // becomes 10.
                slider.update(nullptr, std::int32_t(std::max(low, std::min(high, value))));
            }
            else
            {
                float const value = node->get_attribute_float("value", slider.default_value());
                // Not-a-number would pass through std::clamp unchanged, so a value that is not
                // finite is dropped and the slider keeps its present one.
                if (std::isfinite(value))
                    slider.import(std::clamp(value, std::min(slider.min_value(), slider.max_value()),
                                             std::max(slider.min_value(), slider.max_value())));
            }
        }
    }
}
