/*
 * Runs one chain for one screen, frame by frame. process gathers the frame's values (scale,
 * offset, rotation, blend), picks the pass that may be left for the window, submits the other
 * unsuppressed passes to consecutive views and then advances the parameters. The values and the
 * chosen pass stay in m_values and m_window_pass, so submit_window_pass and view_count make sense
 * only after process, and describe its last run. Targets are known here by name and screen index,
 * and the manager is asked for them whenever they are looked up, rebuilt or destroyed.
 */
#include "chain.h"

#include "chainentry.h"
#include "clear.h"
#include "entryuniform.h"
#include "inputpair.h"
#include "parameter.h"
#include "slider.h"
#include "suppressor.h"
#include "target.h"
#include "targetmanager.h"
#include "uniform.h"

#include "osd/modules/render/bgfxgl/bx.h"
#include "osd/modules/render/window.h"

#include "emu/gamedrv.h"
#include "emu/render/layout.h"
#include "emu/machine.h"
#include "emu/render/render.h"
#include "emu/screen.h"
#include "lib/osdcore/osdcore.h"

#include <algorithm>

bgfx_chain::bgfx_chain(std::string name, std::string author, bool transform, target_manager &targets,
                       std::vector<std::unique_ptr<bgfx_slider>> sliders,
                       std::vector<std::unique_ptr<bgfx_parameter>> params,
                       std::vector<std::unique_ptr<bgfx_chain_entry>> entries, std::vector<bgfx_target *> target_list,
                       std::uint32_t screen_index)
    : m_name(std::move(name)), m_author(std::move(author)), m_transform(transform), m_targets(targets),
      m_sliders(std::move(sliders)), m_params(std::move(params)), m_entries(std::move(entries)),
      m_target_list(std::move(target_list)), m_screen_index(screen_index)
{
    // Reads the member, since the parameter target_list has already been moved from. Names are
    // pushed in list order, so m_target_names[i] belongs to m_target_list[i], which
    // repopulate_targets relies on.
    for (bgfx_target *target : m_target_list)
    {
        m_target_map[target->name()] = target;
        m_target_names.push_back(target->name());
    }
}

bgfx_chain::~bgfx_chain()
{
    m_sliders.clear();
    m_params.clear();
    m_entries.clear();
    // The manager owns the targets, so they are given back by name, and only after the passes that
    // draw into them are gone.
    for (std::string const &name : m_target_names)
        m_targets.destroy_target(name, m_screen_index);
}

// The order of the tests matters: 7 (both flips and the swap) matches all three masks and yields 1
// because swap with flip x is tried first. Otherwise 5 gives 1, 3 gives 2 and 6 gives 3. A single
// flip or a swap alone gives 0.
std::uint32_t bgfx_chain::rotation_type(int orientation)
{
    if ((orientation & 5) == 5)
        return 1;
    if ((orientation & 3) == 3)
        return 2;
    if ((orientation & 6) == 6)
        return 3;
    return 0;
}

void bgfx_chain::process(chain_manager::screen_prim &prim, int view, int screen, texture_manager &textures,
                         osd_window &window, std::uint64_t blend)
{
    running_machine &machine = window.machine();
    screen_device *screen_device = nullptr;
    int index = 0;
    // Screens are found by their position in the device enumeration. With an index past the last
    // one the pointer stays null, and the scale and offset below keep their neutral 1 and 0.
    for (::screen_device &candidate : screen_device_enumerator(machine.root_device()))
        if (index++ == screen)
        {
            screen_device = &candidate;
            break;
        }

    render_target *const target = window.target();
    std::uint16_t const screen_count =
        target && target->current_view() ? std::uint16_t(target->current_view()->visible_screen_count()) : 0;
    std::uint16_t const screen_width = prim.m_quad_width, screen_height = prim.m_quad_height;
    int const orientation = target ? target->orientation() : 0;
    std::uint32_t const rotation = rotation_type(orientation);
    // An exclusive or: a game that swaps its axes, shown on a target that swaps them too, ends up
    // unswapped, while a swap on just one side counts.
    bool const swap_xy = ((orientation & ORIENTATION_SWAP_XY) != 0) ^
                         ((std::uint32_t(machine.system().flags) & ORIENTATION_SWAP_XY) != 0);

    float scale_x = 1.0f, scale_y = 1.0f, offset_x = 0.0f, offset_y = 0.0f;
    if (screen_device && screen_device->has_container())
    {
        render_container &container = screen_device->container();
        // The passes get the inverse of the container's adjustment: an xscale of 2 becomes 0.5,
        // and an xoffset of 0.1 becomes -0.1.
        scale_x = 1.0f / container.xscale();
        scale_y = 1.0f / container.yscale();
        offset_x = -container.xoffset();
        offset_y = -container.yoffset();
    }

    m_values = {screen_count, screen_width, screen_height, scale_x, scale_y, offset_x,
                offset_y,     rotation,     swap_xy,       blend,   screen};
    // Must follow the assignment of m_values, because the choice reads this frame's blend from it.
    m_window_pass = choose_window_pass(screen);
    int current_view = view;
    for (auto const &entry : m_entries)
        if (!entry->skip() && entry.get() != m_window_pass)
        {
            // Asked before each pass, so an exit need not wait for the rest of a long chain; the
            // parameters still tick afterwards.
            if (exit_asked(machine))
                break;
            entry->submit(current_view, prim, textures, screen_count, screen_width, screen_height, scale_x, scale_y,
                          offset_x, offset_y, rotation, swap_xy, blend, screen);
            // Advances even when submit returned early for a target of zero width, so the views
            // used agree with view_count, which knows only about suppression.
            ++current_view;
        }

    // One stamp for every chain of the program: the first interval is 0.
    static std::int64_t s_last = bx::getHPCounter();
    std::int64_t const now = bx::getHPCounter();
    std::int64_t const interval = now - s_last;
    s_last = now;
    double const delta = (double(interval) / 1000000.0) * (1000.0 / double(bx::getHPFrequency()));
    for (auto const &param : m_params)
        param->tick(delta);
}

bool bgfx_chain::exit_asked(running_machine const &machine)
{
    return osd_exit_requested() || machine.exit_pending();
}

std::uint32_t bgfx_chain::applicable_passes()
{
    std::uint32_t count = 0;
    for (auto const &entry : m_entries)
        count += !entry->skip();
    return count;
}

// The suppressors are asked again here, while m_window_pass dates from the last process. Four
// passes with one suppressed and the last left for the window give 3 - 1 = 2.
std::uint32_t bgfx_chain::view_count()
{
    return applicable_passes() - (m_window_pass ? 1 : 0);
}

bgfx_chain_entry *bgfx_chain::choose_window_pass(int screen)
{
    // Only an unblended screen: the copy would blend the target where the pass now draws.
    if (m_values.blend != 0)
        return nullptr;
    bgfx_chain_entry *last = nullptr;
    for (auto const &entry : m_entries)
    {
        // The inputs are checked before skip, so even a suppressed pass that reads "output" rules
        // the window out.
        for (auto const &input : entry->inputs())
            if (input->texture() == "output")
                return nullptr;
        if (!entry->skip())
            last = entry.get();
    }
    // Only the last unsuppressed pass can qualify. If it draws elsewhere, or would blend with what
    // is already there, drawing it into the window would not give the picture the copy gives.
    if (!last || last->output() != "output" || !last->writes_opaque())
        return nullptr;
    bgfx_target *const output = m_targets.target(std::uint32_t(screen), "output");
    return output && output->width() != 0 && output->height() != 0 ? last : nullptr;
}

bool bgfx_chain::submit_window_pass(int view, render_primitive &prim, texture_manager &textures,
                                    bgfx::TransientVertexBuffer *buffer)
{
    return m_window_pass && m_window_pass->submit_into_window(view, prim, textures, m_values, buffer);
}

// Refreshes the pointers after the manager has rebuilt targets under the same names. The names
// themselves never change after construction.
void bgfx_chain::repopulate_targets()
{
    for (std::size_t i = 0; i < m_target_names.size(); ++i)
        if (bgfx_target *const target = m_targets.target(m_screen_index, m_target_names[i]))
            m_target_list[i] = target;
}

void bgfx_chain::insert_effect(std::uint32_t index, bgfx_effect *effect, std::string const &name,
                               std::string const &source, chain_manager &chains)
{
    auto clear = std::make_unique<clear_state>(BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH | BGFX_CLEAR_STENCIL, 0, 1.0f, 0);
    std::vector<std::unique_ptr<bgfx_input_pair>> inputs;
    inputs.push_back(
        std::make_unique<bgfx_input_pair>(0, "s_tex", source, std::vector<std::string>{}, "", chains, m_screen_index));
    inputs.push_back(std::make_unique<bgfx_input_pair>(1, "s_pal", "palette", std::vector<std::string>{}, "", chains,
                                                       m_screen_index));

    // Each entry uniform is built on a raw pointer to its bgfx_uniform. The unique_ptrs keep those
    // addresses fixed while the vector grows, and own_uniforms below hands them to the pass so
    // that they last as long as it does.
    std::vector<std::unique_ptr<bgfx_uniform>> owned;
    std::vector<std::unique_ptr<bgfx_entry_uniform>> uniforms;
    auto const add = [&](char const *uniform_name, bgfx::UniformType::Enum type, std::vector<float> const &values)
    {
        owned.push_back(std::make_unique<bgfx_uniform>(uniform_name, type));
        uniforms.push_back(std::make_unique<bgfx_value_uniform>(owned.back().get(), values.data(), int(values.size())));
    };
    add("s_tex", bgfx::UniformType::Sampler, {1.0f});
    add("s_pal", bgfx::UniformType::Sampler, {1.0f});
    add("u_tex_size0", bgfx::UniformType::Vec4, {1.0f, 1.0f, 0.0f, 0.0f});
    add("u_tex_size1", bgfx::UniformType::Vec4, {1.0f, 1.0f, 0.0f, 0.0f});
    add("u_inv_tex_size0", bgfx::UniformType::Vec4, {1.0f, 1.0f, 0.0f, 0.0f});
    add("u_inv_tex_size1", bgfx::UniformType::Vec4, {1.0f, 1.0f, 0.0f, 0.0f});

    auto entry = std::make_unique<bgfx_chain_entry>(name, effect, std::move(clear),
                                                    std::vector<std::unique_ptr<bgfx_suppressor>>{}, std::move(inputs),
                                                    std::move(uniforms), m_targets, "screen", false);
    entry->own_uniforms(std::move(owned));
    // An index past the end appends: 5 in a chain of three passes inserts at 3. Entries are held
    // by pointer, so the insertion moves no pass and m_window_pass stays valid.
    std::size_t const at = std::min<std::size_t>(index, m_entries.size());
    m_entries.insert(m_entries.begin() + std::ptrdiff_t(at), std::move(entry));

    target_manager &targets = chains.targets();
    // The new pass draws into "screen", so that target is made again at the guest size. The size
    // is read first, before the old target is destroyed.
    std::uint16_t const width = targets.width(target_manager::STYLE_GUEST, m_screen_index);
    std::uint16_t const height = targets.height(target_manager::STYLE_GUEST, m_screen_index);
    targets.destroy_target("screen", m_screen_index);
    targets.create_target("screen", bgfx::TextureFormat::BGRA8, width, height, target_manager::STYLE_GUEST, true, false,
                          1, m_screen_index);
}
