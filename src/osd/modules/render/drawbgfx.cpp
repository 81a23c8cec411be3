/*
 * Turns a window's list of render primitives into bgfx views. Screen textures pass through the
 * chains first; then lines, plain quads and small textures are batched against one atlas texture,
 * while larger textures are drawn one at a time. init() checks the shader data and the GL context,
 * create() starts the shared library from window 0 and builds the window's managers, and draw()
 * runs once per window and pass. The window sizes, the next free view id and the window that left
 * a frame open are static, so the windows of one pass put their views into a single bgfx frame,
 * which goes out after the last window that draws.
 */
#include "drawbgfx.h"

#include "aviwrite.h"
#include "imguibgfx.h"
#include "window.h"

#include "osd/modules/render/bgfxgl/bgfxgl.h"
#include "osd/modules/render/bgfx/bgfxutil.h"
#include "osd/modules/render/bgfxgl/bx.h"
#include "osd/modules/render/bgfx/chain.h"
#include "osd/modules/render/bgfx/chainmanager.h"
#include "osd/modules/render/bgfx/effect.h"
#include "osd/modules/render/bgfx/effectmanager.h"
#include "osd/modules/render/bgfx/shadermanager.h"
#include "osd/modules/render/bgfx/target.h"
#include "osd/modules/render/bgfx/targetmanager.h"
#include "osd/modules/render/bgfx/texture.h"
#include "osd/modules/render/bgfx/texturemanager.h"
#include "osd/modules/render/bgfx/uniform.h"

#include "osd/modules/opengl/gl_win_context.h"
#include "videoconfig.h"

#include "emu/config.h"
#include "emu/emucore.h"
#include "emu/machine.h"
#include "lib/osdcore/osdfile.h"
#include "osd/modules/osdopts.h"
#include "lib/osdcore/osdoutput.h"
#include "emu/render/render.h"
#include "emu/render/renderprim.h"
#include "emu/screen.h"
#include "lib/util/xmlfile.h"
#include "emu/datapath.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

std::array<std::uint32_t, 16> renderer_bgfx::s_width{};
std::array<std::uint32_t, 16> renderer_bgfx::s_height{};
// The next free view id of the open frame. The chains, the window view and the recording view take
// ids from it in turn, and a new frame starts again at 0.
std::uint32_t renderer_bgfx::s_current_view = 0;
// Index of the last window that added views to a frame not yet submitted, or -1 when no frame is
// open.
int renderer_bgfx::s_open_frame_window = -1;
bool renderer_bgfx::s_bgfx_library_initialized = false;
int renderer_bgfx::s_instances = 0;

namespace
{

// The order matters: create() puts the first four into m_gui_effect and the rest into
// m_screen_effect, and the drawing code indexes both with the blend mode masked to 0..3.
char const *const s_effect_names[8] = {"gui_opaque",    "gui_blend",    "gui_multiply",    "gui_add",
                                       "screen_opaque", "screen_blend", "screen_multiply", "screen_add"};

// The renderers by window index, for the configuration callbacks: a renderer made again (a
// full-screen switch) must not leave the configuration manager a callback into a dead one.
std::array<renderer_bgfx *, 16> s_renderers{};

// Stands between the configuration manager and a renderer. The manager's delegates point at these
// static objects, which outlive the renderers, and each call looks up the renderer that holds the
// slot now; an empty slot makes the call do nothing.
struct config_forwarder
{
    unsigned index = 0;
    bool registered = false;

    void load(config_type type, config_level level, util::xml::data_node const *node)
    {
        if (renderer_bgfx *const renderer = s_renderers[index])
            renderer->load_config(type, level, node);
    }
    void save(config_type type, util::xml::data_node *node)
    {
        if (renderer_bgfx *const renderer = s_renderers[index])
            renderer->save_config(type, node);
    }
};

std::array<config_forwarder, 16> s_config_forwarders{};

// Keeps a window index inside the sixteen-entry arrays: -1 becomes 0 and 20 becomes 15.
unsigned slot(int index)
{
    return unsigned(std::clamp(index, 0, 15));
}

} // namespace

bgfx_view::bgfx_view(renderer_bgfx *renderer, std::uint16_t index, bgfx_target *backbuffer,
                     std::vector<std::uint32_t> &seen_views)
    : m_renderer(renderer), m_index(index), m_backbuffer(backbuffer), m_seen_views(seen_views)
{
}

// Takes the size from the renderer's static arrays, which draw() refreshes from the window at the
// start of each pass, so a view has to be updated after that to see a resize.
void bgfx_view::update()
{
    std::shared_ptr<osd_window> const window = m_renderer->assert_window();
    m_window_index = window->index();
    m_view_width = m_renderer->get_window_width(std::uint32_t(m_window_index));
    m_view_height = m_renderer->get_window_height(std::uint32_t(m_window_index));
}

// Binds the view id to its output and rectangle. The view must already have a real index, because
// that number is both the bgfx view id and the position in m_seen_views.
void bgfx_ortho_view::setup()
{
    bgfx::FrameBufferHandle handle = BGFX_INVALID_HANDLE;
    // Window 0 keeps the invalid handle, which stands for the library's own back buffer; other
    // windows draw into the frame buffer made for their platform window.
    if (m_window_index != 0 && m_backbuffer)
        handle = m_backbuffer->target();
    bgfx::ViewId const id = bgfx::ViewId(m_index);
    bgfx::setViewFrameBuffer(id, handle);
    bgfx::setViewRect(id, 0, 0, std::uint16_t(m_view_width), std::uint16_t(m_view_height));
    if (m_seen_views.size() <= m_index)
        m_seen_views.resize(std::size_t(m_index) + 1, 0);
    // Clear and sort mode are set the first time an id turns up after draw() has emptied the list.
    // Sequential mode keeps the submission order, which blended primitives depend on.
    if (!m_seen_views[m_index])
    {
        m_seen_views[m_index] = 1;
        std::uint16_t const flags = (m_do_clear_color ? BGFX_CLEAR_COLOR : 0) |
                                    (m_do_clear_depth ? BGFX_CLEAR_DEPTH : 0) |
                                    (m_do_clear_stencil ? BGFX_CLEAR_STENCIL : 0);
        bgfx::setViewClear(id, flags, m_clear_color, m_clear_depth, m_clear_stencil);
        bgfx::setViewMode(id, bgfx::ViewMode::Sequential);
    }
    setup_matrices();
}

void bgfx_ortho_view::setup_matrices()
{
    float view[16];
    bx::mtxIdentity(view);
    float projection[16];
    // Bottom is the height and top is 0, so y grows downwards as in the primitives' bounds: in a
    // 640 x 480 window (0, 0) is the top left corner and (640, 480) the bottom right. The depth
    // range follows what the back end reports.
    bx::mtxOrtho(projection, 0.0f, float(m_view_width), float(m_view_height), 0.0f, m_z_near, m_z_far, 0.0f,
                 bgfx::getCaps()->homogeneousDepth, bx::Handedness::Left);
    bgfx::setViewTransform(bgfx::ViewId(m_index), view, projection);
}

renderer_bgfx::renderer_bgfx(std::shared_ptr<osd_window> const &window)
    : osd_renderer(window, 0), m_options(static_cast<osd_options &>(window->machine().options()))
{
    // create() reads this count to decide whether the library may be restarted, and the destructor
    // uses it to find the last renderer.
    ++s_instances;
}

// Takes the renderer out of the callback table, then frees its objects from the users down to what
// they use: the recording needs the targets, the chains refer to textures, targets and effects,
// the effects to the shaders and the targets to the textures.
renderer_bgfx::~renderer_bgfx()
{
    if (std::shared_ptr<osd_window> const window = try_getwindow())
        if (s_renderers[slot(window->index())] == this)
            s_renderers[slot(window->index())] = nullptr;
    // The window may already be gone, and then its index is unknown, so the whole table is
    // searched for this renderer.
    for (renderer_bgfx *&renderer : s_renderers)
        if (renderer == this)
            renderer = nullptr;
    if (s_bgfx_library_initialized)
        bgfx::reset(0, 0, BGFX_RESET_NONE);
    stop_recording();
    m_avi_writer.reset();
    m_avi_data.clear();
    m_avi_view.reset();
    m_ortho_view.reset();
    m_chains.reset();
    m_effects.reset();
    m_shaders.reset();
    m_textures.reset();
    m_targets.reset();
    m_config.reset();
    // The interrupt callback installed by create() holds a reference to the machine, so it is
    // removed with the last renderer.
    if (--s_instances == 0)
    {
        s_open_frame_window = -1;
        bgfxgl::set_frame_interrupt(nullptr);
    }
}

// Returns true on failure and false on success. It checks, in this order, that the data folder
// exists, that the eight effects validate and that a 3.3 core context can be made, and it reports
// the first of these steps that fails.
bool renderer_bgfx::init(running_machine &machine)
{
    osd_options &options = static_cast<osd_options &>(machine.options());
    std::string const folder = emu_data_path(options, osd_options::OPTION_BGFX_PATH);
    osd::directory::ptr directory = osd::directory::open(folder);
    if (!directory)
    {
        osd_printf_error("Unable to find the BGFX path %s, please install it or fix the bgfx_path setting to use the "
                         "BGFX renderer.\n",
                         folder);
        return true;
    }
    bool valid = true;
    // The call stands before "&& valid" so that a bad effect does not stop the others from being
    // validated; one run can then report all of them.
    for (char const *name : s_effect_names)
        valid = effect_manager::validate_effect(options, name) && valid;
    directory.reset();
    if (!valid)
    {
        osd_printf_error("BGFX: Unable to load required shaders. Please update the %s folder or adjust your "
                         "bgfx_path setting.\n",
                         folder);
        return true;
    }
    std::string error;
    if (!gl_load_library(error))
    {
        osd_printf_error("BGFX: Unable to create an OpenGL 3.3 core context (%s).\n", error);
        return true;
    }
    // The attributes have to be set before the probe, which makes its context from them. If the
    // probe fails, the ordinary attributes are requested again so that the core request does not
    // linger.
    gl_set_core_context_attributes();
    if (!bgfxgl::probe_core_context(error))
    {
        osd_printf_error("BGFX: Unable to create an OpenGL 3.3 core context (%s).\n", error);
        gl_set_context_attributes();
        return true;
    }
    return false;
}

// ImGui's objects live in the library, so they go before the shutdown. The forwarders are marked
// unregistered so that a later create() registers them with the configuration manager of its own
// machine.
void renderer_bgfx::exit()
{
    imguiDestroy();
    bgfx::shutdown();
    s_bgfx_library_initialized = false;
    for (config_forwarder &forwarder : s_config_forwarders)
        forwarder.registered = false;
}

// Starts the library with window 0's handle and size, so create() must have filled m_platform_data
// and the first size slot. Only "glsl" and "opengl" name a back end outright; every other value, a
// missing option included, leaves the choice to bgfx and at most logs a message.
void renderer_bgfx::init_bgfx_library()
{
    bgfx::Init init;
    char const *const backend = m_options.value("bgfx_backend");
    std::string const name = backend ? backend : "";
    init.type = bgfx::RendererType::Count;
    if (name == "glsl" || name == "opengl")
        init.type = bgfx::RendererType::OpenGL;
    else if (name == "auto")
        init.type = bgfx::RendererType::Count;
    else if (name == "dx9" || name == "d3d9" || name == "dx11" || name == "d3d11" || name == "dx12" ||
             name == "d3d12" || name == "gles" || name == "vulkan" || name == "metal")
        osd_printf_verbose("BGFX: the %s back end is not available in this build; using OpenGL\n", name);
    else
        osd_printf_verbose("Unknown backend type '%s', going with auto-detection.\n", name);
    init.vendorId = 0;
    init.platformData = m_platform_data;
    init.resolution.width = s_width[0];
    init.resolution.height = s_height[0];
    init.resolution.reset = BGFX_RESET_NONE;
    init.resolution.numBackBuffers = 1;
    bgfx::init(init);
    // The library was started without reset flags; this second step applies the vertical sync
    // setting.
    bgfx::reset(s_width[0], s_height[0], video_config.wait_vsync ? BGFX_RESET_VSYNC : BGFX_RESET_NONE);
    bgfx::setDebug(m_options.int_value("bgfx_debug") ? BGFX_DEBUG_STATS : BGFX_DEBUG_TEXT);
    ScreenVertex::init();
    imguiCreate(18.0f);
}

// Records the window's size, starts the library if window 0 needs it, and builds the managers,
// effects, atlas and chains. Other windows do not start the library, so window 0 has to be created
// before them.
int renderer_bgfx::create()
{
    std::shared_ptr<osd_window> const window = assert_window();
    unsigned const index = slot(window->index());
    osd_dim const size = window->get_size();
    s_width[index] = std::uint32_t(std::max(size.width, 0));
    s_height[index] = std::uint32_t(std::max(size.height, 0));
    m_width = s_width[index];
    m_height = s_height[index];

    if (index == 0)
    {
        // Restart only when no other window draws with the running library: their objects
        // would not survive it.
        bool const others = s_instances > 1;
        // This instance is already counted, so s_instances > 1 means that another renderer exists.
        if (s_bgfx_library_initialized && !others)
        {
            imguiDestroy();
            bgfx::shutdown();
            s_bgfx_library_initialized = false;
        }
        if (!s_bgfx_library_initialized)
        {
            m_platform_data = {};
            m_platform_data.nwh = window->platform_window();
            bgfx::setPlatformData(m_platform_data);
            init_bgfx_library();
            s_bgfx_library_initialized = true;
        }
    }

    running_machine &machine = window->machine();
    // Captures the machine by reference and replaces any earlier callback; bgfx then asks it
    // before each view whether an exit is wanted.
    bgfxgl::set_frame_interrupt([&machine] { return bgfx_chain::exit_asked(machine); });

    // Each manager takes a reference to an earlier one, so they are built in this order and
    // released in the reverse.
    m_textures = std::make_unique<texture_manager>();
    m_targets = std::make_unique<target_manager>(*m_textures);
    m_shaders = std::make_unique<shader_manager>();
    m_effects = std::make_unique<effect_manager>(*m_shaders);
    for (int i = 0; i < 8; ++i)
    {
        // Index 5, for instance, is "screen_blend" and lands in m_screen_effect[1], the same
        // position "gui_blend" has in m_gui_effect.
        bgfx_effect *const effect = m_effects->get_or_load_effect(m_options, s_effect_names[i]);
        (i < 4 ? m_gui_effect[i] : m_screen_effect[i - 4]) = effect;
    }

    // A further window needs a frame buffer of its own. A view left from an earlier create() is
    // pointed at the new one, since it would otherwise keep the old target.
    if (index != 0)
    {
        m_framebuffer = m_targets->create_backbuffer(window->platform_window(), std::uint16_t(s_width[index]),
                                                     std::uint16_t(s_height[index]));
        bgfx::touch(bgfx::ViewId(index));
        if (m_ortho_view)
            m_ortho_view->set_backbuffer(m_framebuffer);
    }

    m_chains = std::make_unique<chain_manager>(window->machine(), m_options, *m_textures, *m_targets, *m_effects,
                                               std::uint32_t(window->index()), *this);
    m_sliders_dirty = true;

    // The atlas starts empty, and process_atlas_packs() fills it region by region. Point sampling
    // keeps an entry from blending with its neighbours at the edges.
    m_texture_cache = m_textures->create_texture("#cache", bgfx::TextureFormat::BGRA8, CACHE_SIZE, CACHE_SIZE, nullptr,
                                                 BGFX_SAMPLER_POINT | BGFX_SAMPLER_U_CLAMP | BGFX_SAMPLER_V_CLAMP);

    m_white.fill(0xffffffff);
    m_texinfo.clear();
    // The 16 x 16 white texture is always a candidate for the atlas: lines and untextured quads
    // use its entry, so they can share a batch with textured quads.
    m_texinfo.emplace_back(WHITE_HASH, 0x30, 16, 16, 16, nullptr, m_white.data());

    s_renderers[index] = this;
    config_forwarder &forwarder = s_config_forwarders[index];
    // Registered once per slot. A renderer made again for the same window only replaces the
    // pointer in s_renderers, which the forwarder reads on each call.
    if (!forwarder.registered)
    {
        forwarder.index = index;
        forwarder.registered = true;
        window->machine().configuration().config_register(
            "bgfx", configuration_manager::load_delegate(&config_forwarder::load, &forwarder),
            configuration_manager::save_delegate(&config_forwarder::save, &forwarder));
    }
    return 0;
}

// Prepares the window's render target and returns its primitives, or null when the window, its
// target or a current view is missing. An empty window keeps the bounds it had.
render_primitive_list *renderer_bgfx::get_primitives()
{
    std::shared_ptr<osd_window> const window = try_getwindow();
    if (!window || !window->target() || !window->target()->current_view())
        return nullptr;
    bgfx_chain *const chain = m_chains ? m_chains->screen_chain(0) : nullptr;
    bool const chain_transform = chain && chain->transform();
    osd_dim const size = window->get_size();
    if (size.width > 0 && size.height > 0)
        window->target()->set_bounds(size.width, size.height, window->pixel_aspect());
    // When the first screen's chain applies the container's transform itself, the target must
    // leave it out, or it would be applied twice.
    window->target()->set_transform_container(!chain_transform);
    return &window->target()->get_primitives();
}

std::vector<ui::menu_item> renderer_bgfx::get_slider_list()
{
    m_sliders_dirty = false;
    return m_chains ? m_chains->get_slider_list() : std::vector<ui::menu_item>{};
}

void renderer_bgfx::set_sliders_dirty()
{
    m_sliders_dirty = true;
}

std::uint32_t renderer_bgfx::get_window_width(std::uint32_t index) const
{
    return s_width[slot(int(index))];
}

std::uint32_t renderer_bgfx::get_window_height(std::uint32_t index) const
{
    return s_height[slot(int(index))];
}

void renderer_bgfx::set_bgfx_state(std::uint32_t blend)
{
    bgfx::setState(bgfx_util::get_blend_state(blend) | 0x8f, 0);
}

// Folds the pixel and palette addresses into the key of the atlas maps. Callers take 0 to mean
// that the texture cannot be packed. An address can be reused for other pixels, which is why the
// atlas also compares unique_id and seqid.
std::uint32_t renderer_bgfx::get_texture_hash(render_primitive *prim)
{
    return std::uint32_t(reinterpret_cast<std::uintptr_t>(prim->texture.base)) ^
           std::uint32_t(reinterpret_cast<std::uintptr_t>(prim->texture.palette));
}

// Red sits in the lowest byte and alpha in the highest: (255, 128, 0, 255) gives 0xff0080ff.
// put_polygon() relies on this when it clears the alpha.
std::uint32_t renderer_bgfx::u32Color(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a)
{
    return (r & 0xff) | (g & 0xff) << 8 | (b & 0xff) << 16 | (a & 0xff) << 24;
}

std::uint32_t renderer_bgfx::packed_color(render_primitive const &prim)
{
    // The clamp keeps values outside 0..1 from wrapping in the byte, and the fraction is cut off,
    // so 0.5 gives 127.
    auto const channel = [](float value) { return std::uint32_t(std::clamp(value * 255.0f, 0.0f, 255.0f)); };
    return u32Color(channel(prim.color.r), channel(prim.color.g), channel(prim.color.b), channel(prim.color.a));
}

void renderer_bgfx::vertex(ScreenVertex *vertex, float x, float y, float z, std::uint32_t rgba, float u, float v)
{
    vertex->m_x = x;
    vertex->m_y = y;
    vertex->m_z = z;
    vertex->m_rgba = rgba;
    vertex->m_u = u;
    vertex->m_v = v;
}

// Writes two triangles, six vertices, for a quad whose texture is in the atlas; the hash must have
// an entry in m_hash_to_entry.
void renderer_bgfx::put_packed_quad(render_primitive *prim, std::uint32_t hash, ScreenVertex *vertices)
{
    rectangle_packer::packed_rectangle const &entry = m_hash_to_entry[hash];
    float const size = float(CACHE_SIZE);
    // The coordinates run between the centres of the outer texels, so sampling stays inside the
    // entry: with m_x 32 and m_width 16 they go from 32.5 to 47.5, each divided by the atlas size.
    float ul = (float(entry.m_x) + 0.5f) / size, vt = (float(entry.m_y) + 0.5f) / size;
    float ur = ul + float(entry.m_width - 1) / size, vb = vt + float(entry.m_height - 1) / size;
    if (bgfx::getRendererType() == bgfx::RendererType::Direct3D9)
    {
        float const half = 1.0f / 2048.0f;
        ul += half;
        vt += half;
        ur += half;
        vb += half;
    }
    // Corners top-left, top-right, bottom-right, bottom-left.
    std::array<std::array<float, 2>, 4> uv{{{ul, vt}, {ur, vt}, {ur, vb}, {ul, vb}}};
    std::uint32_t const orientation = PRIMFLAG_GET_TEXORIENT(prim->flags);
    // The orientation moves texture coordinates between fixed screen corners. Swapping top-right
    // with bottom-left mirrors the picture on its diagonal; the flips then act on the result, so
    // the swap has to come first.
    if (orientation & ORIENTATION_SWAP_XY)
        std::swap(uv[1], uv[3]);
    if (orientation & ORIENTATION_FLIP_X)
    {
        std::swap(uv[0], uv[1]);
        std::swap(uv[2], uv[3]);
    }
    if (orientation & ORIENTATION_FLIP_Y)
    {
        std::swap(uv[0], uv[3]);
        std::swap(uv[1], uv[2]);
    }
    std::uint32_t const rgba = packed_color(*prim);
    render_bounds const &b = prim->bounds;
    vertex(&vertices[0], b.x0, b.y0, 0, rgba, uv[0][0], uv[0][1]);
    vertex(&vertices[1], b.x1, b.y0, 0, rgba, uv[1][0], uv[1][1]);
    vertex(&vertices[2], b.x1, b.y1, 0, rgba, uv[2][0], uv[2][1]);
    vertex(&vertices[3], b.x1, b.y1, 0, rgba, uv[2][0], uv[2][1]);
    vertex(&vertices[4], b.x0, b.y1, 0, rgba, uv[3][0], uv[3][1]);
    vertex(&vertices[5], b.x0, b.y0, 0, rgba, uv[0][0], uv[0][1]);
}

// Makes a line into a four-cornered polygon, extended at both ends by half its core width, and
// lets put_polygon() add the soft edge. This writes 30 vertices: 4 edges of 6, plus 2 filling
// triangles of 3.
void renderer_bgfx::put_line(float x0, float y0, float x1, float y1, float width, std::uint32_t rgba,
                             ScreenVertex *vertices, float fringe)
{
    float dx = x1 - x0, dy = y1 - y0;
    float const length = std::sqrt(dx * dx + dy * dy);
    if (length > 0.0001f)
    {
        dx /= length;
        dy /= length;
    }
    else
    {
        // A line without length has no direction to divide out, so a diagonal unit vector is used
        // and the point shows as a small square.
        dx = 0.70710677f;
        dy = 0.70710677f;
    }
    // Half the width of the opaque core; the fringe is taken off first because it fades out on
    // both sides. Width 3 with fringe 1 gives 1, so a line from (0, 0) to (10, 0) has a core from
    // (-1, -1) to (11, 1). The lower limit keeps thin lines from collapsing to nothing.
    float const t = std::max(0.01f, (width - fringe) * 0.5f);
    float const sx = x0 - dx * t, sy = y0 - dy * t;
    float const ex = x1 + dx * t, ey = y1 + dy * t;
    float const points[12] = {sx - dy * t, sy + dx * t, 0.0f, sx + dy * t, sy - dx * t, 0.0f,
                              ex + dy * t, ey - dx * t, 0.0f, ex - dy * t, ey + dx * t, 0.0f};
    put_polygon(points, 4, fringe, rgba, vertices);
}

void renderer_bgfx::put_packed_line(render_primitive *prim, ScreenVertex *vertices)
{
    render_bounds const &b = prim->bounds;
    put_line(b.x0, b.y0, b.x1, b.y1, std::max(0.5f, prim->width), packed_color(*prim), vertices, 1.0f);
}

// Fills a convex outline of x, y, z triples and surrounds it with a band that fades to
// transparent, which smooths the edge without multisampling. Returns the number of vertices
// written, 6 n for the band plus 3 (n - 2) for the fill; the caller must have room for them.
// Points beyond the hundredth are ignored.
int renderer_bgfx::put_polygon(float const *coords, std::uint32_t count, float fringe, std::uint32_t rgba,
                               ScreenVertex *vertices)
{
    rectangle_packer::packed_rectangle const &white = m_hash_to_entry[WHITE_HASH];
    float const u = float(white.m_x) / float(CACHE_SIZE), v = float(white.m_y) / float(CACHE_SIZE);
    std::uint32_t const n = std::min<std::uint32_t>(count, 100);
    if (n == 0)
        return 0;
    struct point
    {
        float x, y, z;
    };
    std::array<point, 100> p{}, outer{};
    std::array<std::array<float, 2>, 100> normal{};
    for (std::uint32_t i = 0; i < n; ++i)
        p[i] = {coords[i * 3], coords[i * 3 + 1], coords[i * 3 + 2]};
    for (std::uint32_t i = 0; i < n; ++i)
    {
        std::uint32_t const j = i == 0 ? n - 1 : i - 1;
        float const ex = p[i].x - p[j].x, ey = p[i].y - p[j].y;
        float const len = std::sqrt(ex * ex + ey * ey);
        // normal[j] belongs to the edge from point j to the next one and points outwards for the
        // winding put_line() uses. An edge without length gets a zero normal, which avoids a
        // division by zero.
        normal[j] = len > 0.0f ? std::array<float, 2>{ey / len, -ex / len} : std::array<float, 2>{ey, -ex};
    }
    for (std::uint32_t i = 0; i < n; ++i)
    {
        std::uint32_t const j = i == 0 ? n - 1 : i - 1;
        float mx = (normal[j][0] + normal[i][0]) * 0.5f, my = (normal[j][1] + normal[i][1]) * 0.5f;
        float const d2 = mx * mx + my * my;
        if (d2 > 0.000001f)
        {
            // Dividing the averaged normal by its squared length moves the corner far enough for
            // both edges to shift by a full fringe. For normals (-1, 0) and (0, -1) the average is
            // (-0.5, -0.5) and d2 is 0.5, so the offset becomes (-1, -1). The limit of 10 stops
            // very sharp corners from shooting far out.
            float const scale = std::min(1.0f / d2, 10.0f);
            mx *= scale;
            my *= scale;
        }
        outer[i] = {p[i].x + mx * fringe, p[i].y + my * fringe, p[i].z};
    }
    // The same colour with alpha 0, so the band fades without shifting its hue.
    std::uint32_t const faded = rgba & 0x00ffffff;
    int written = 0;
    auto put = [&](point const &at, std::uint32_t color)
    { vertex(&vertices[written++], at.x, at.y, at.z, color, u, v); };
    for (std::uint32_t i = 0; i < n; ++i)
    {
        std::uint32_t const j = i == 0 ? n - 1 : i - 1;
        put(p[i], rgba);
        put(p[j], rgba);
        put(outer[j], faded);
        put(outer[j], faded);
        put(outer[i], faded);
        put(p[i], rgba);
    }
    // The inside is a fan around the first point, which covers the shape correctly only when it is
    // convex. Two points have no inside and get the band alone.
    if (count > 2)
        for (std::uint32_t k = 2; k < n; ++k)
        {
            put(p[0], rgba);
            put(p[k - 1], rgba);
            put(p[k], rgba);
        }
    return written;
}

// Notes the packable textures of this frame in m_seen_textures and appends those the atlas lacks,
// or holds in an older version, to m_texinfo. Returns whether the atlas must be rebuilt.
bool renderer_bgfx::check_for_dirty_atlas()
{
    std::shared_ptr<osd_window> const window = assert_window();
    bool dirty = false;
    m_seen_textures.clear();
    std::map<std::uint32_t, bool> taken;
    if (render_primitive_list *const list = window->primitives())
        for (render_primitive *prim = list->first(); prim; prim = prim->next())
        {
            // allocate_buffer() and buffer_primitives() apply the same flag and size limits. They
            // have to change together, or quads would be counted, packed and drawn by different
            // rules.
            if (!(prim->flags & PRIMFLAG_PACKABLE) || !prim->texture.base || prim->type != render_primitive::QUAD ||
                prim->texture.width > PACKABLE_SIZE || prim->texture.height > PACKABLE_SIZE)
                continue;
            std::uint32_t const hash = get_texture_hash(prim);
            if (hash == 0)
                continue;
            render_texinfo const &texture = prim->texture;
            rectangle_packer::packable_rectangle seen(hash, prim->flags & PRIMFLAG_TEXFORMAT_MASK, int(texture.width),
                                                      int(texture.height), int(texture.rowpixels), texture.palette,
                                                      texture.base);
            seen.m_unique_id = texture.unique_id;
            seen.m_seqid = texture.seqid;
            m_seen_textures.emplace(hash, seen);
            // The lookup inserts a default entry for an unknown hash, so finding a key proves
            // nothing; the m_hash stored in the entry is compared instead.
            rectangle_packer::packed_rectangle const &entry = m_hash_to_entry[hash];
            auto const version = m_atlas_versions.find(hash);
            // The address alone is not enough: the same memory may hold newer pixels (another
            // seqid) or another texture (another unique_id), and either means a fresh upload.
            bool const held = entry.m_hash == hash && version != m_atlas_versions.end() &&
                              version->second == std::make_pair(texture.unique_id, texture.seqid);
            // A texture drawn by many quads, such as a repeated glyph, is appended only once per
            // frame.
            if (held || taken.count(hash))
                continue;
            m_texinfo.push_back(seen);
            taken[hash] = true;
            dirty = true;
        }
    // Only the white texture: rebuilt when it is not in the atlas yet, not every frame.
    auto const white = m_hash_to_entry.find(WHITE_HASH);
    bool const built = white != m_hash_to_entry.end() && white->second.m_hash == WHITE_HASH;
    return dirty || (m_texinfo.size() == 1 && !built);
}

// Brings the atlas up to date before any vertices are written, because the quads read their
// coordinates from m_hash_to_entry. False means that only the white texture fitted, and the caller
// then has to draw packable quads with textures of their own.
bool renderer_bgfx::update_atlas()
{
    if (!check_for_dirty_atlas())
        return true;
    // Only this frame's textures (and white): the others may have been freed.
    std::vector<rectangle_packer::packable_rectangle> candidates;
    std::map<std::uint32_t, bool> kept;
    for (rectangle_packer::packable_rectangle const &candidate : m_texinfo)
    {
        // m_texinfo may hold an old and a new version under one hash. The first occurrence keeps
        // its place but takes its data from m_seen_textures, so the current pixels are what gets
        // packed.
        if (kept.count(candidate.m_hash))
            continue;
        if (candidate.m_hash == WHITE_HASH)
            candidates.push_back(candidate);
        else if (auto const seen = m_seen_textures.find(candidate.m_hash); seen != m_seen_textures.end())
            candidates.push_back(seen->second);
        else
            continue;
        kept[candidate.m_hash] = true;
    }
    m_texinfo = std::move(candidates);
    // A rebuild can move every entry, so old positions and versions are dropped together, and
    // everything in the new pack is uploaded again.
    m_hash_to_entry.clear();
    m_atlas_versions.clear();
    std::vector<std::vector<rectangle_packer::packed_rectangle>> packs;
    // More than one pack would overlap in the one atlas texture: handled as a failed pack.
    if (m_packer.pack(m_texinfo, packs, int(CACHE_SIZE)) && packs.size() == 1)
    {
        process_atlas_packs(packs);
        return true;
    }
    // Falls back to the white texture alone, so that lines and plain quads still work. The other
    // textures are offered again on the next frame because their versions are no longer recorded.
    packs.clear();
    m_texinfo.clear();
    m_texinfo.emplace_back(WHITE_HASH, 0x30, 16, 16, 16, nullptr, m_white.data());
    m_packer.pack(m_texinfo, packs, int(CACHE_SIZE));
    process_atlas_packs(packs);
    return false;
}

// Stores where each rectangle went, records which version of its texture was used and uploads the
// pixels. The versions come from m_texinfo, matched by hash, and are what the next
// check_for_dirty_atlas() compares against.
void renderer_bgfx::process_atlas_packs(std::vector<std::vector<rectangle_packer::packed_rectangle>> &packs)
{
    std::map<std::uint32_t, std::pair<std::uint64_t, std::uint32_t>> versions;
    for (rectangle_packer::packable_rectangle const &candidate : m_texinfo)
        versions.emplace(candidate.m_hash, std::make_pair(candidate.m_unique_id, candidate.m_seqid));
    for (auto const &pack : packs)
        for (rectangle_packer::packed_rectangle const &rect : pack)
        {
            if (rect.m_hash == 0xffffffff)
                continue;
            m_hash_to_entry[rect.m_hash] = rect;
            if (auto const version = versions.find(rect.m_hash); version != versions.end())
                m_atlas_versions[rect.m_hash] = version->second;
            // The atlas is BGRA: every format is converted, palette included.
            bgfx::Memory const *const memory = bgfx_util::zelk_texture_data_to_bgra32(
                rect.m_format, rect.m_width, rect.m_height, rect.m_rowpixels, rect.m_palette, rect.m_base);
            // The pitch is the width times four bytes, since the converted pixels are packed
            // tightly; the source's row length matters only to the conversion.
            bgfx::updateTexture2D(m_texture_cache->texture(), 0, 0, std::uint16_t(rect.m_x), std::uint16_t(rect.m_y),
                                  std::uint16_t(rect.m_width), std::uint16_t(rect.m_height), memory,
                                  std::uint16_t(rect.m_width * 4));
        }
}

// Called before each primitive is written. draw() marks an existing view unassigned, so the first
// primitive of a frame claims the next view id and sets the view up, and later calls only refresh
// its size.
void renderer_bgfx::setup_ortho_view()
{
    if (!m_ortho_view)
    {
        m_ortho_view = std::make_unique<bgfx_ortho_view>(this, 0, m_framebuffer, m_seen_views);
        m_ortho_view->update();
        return;
    }
    if (m_ortho_view->get_index() == bgfx_view::UNASSIGNED)
    {
        m_ortho_view->set_index(s_current_view);
        m_ortho_view->update();
        m_ortho_view->setup();
        ++s_current_view;
        return;
    }
    m_ortho_view->update();
}

// Compares the size draw() has just stored with the one last applied. On a change it resets the
// back buffer, makes a new frame buffer for windows other than the first, and runs one cleared
// frame. True tells draw() that the frame is already spent.
bool renderer_bgfx::update_dimensions()
{
    std::shared_ptr<osd_window> const window = assert_window();
    unsigned const index = slot(window->index());
    std::uint32_t const width = s_width[index], height = s_height[index];
    if (width == m_width && height == m_height)
        return false;
    bgfx::reset(width, height, video_config.wait_vsync ? BGFX_RESET_VSYNC : BGFX_RESET_NONE);
    m_width = width;
    m_height = height;
    if (index != 0)
    {
        m_framebuffer =
            m_targets->create_backbuffer(window->platform_window(), std::uint16_t(width), std::uint16_t(height));
        if (m_ortho_view)
            m_ortho_view->set_backbuffer(m_framebuffer);
        bgfx::setViewFrameBuffer(bgfx::ViewId(s_current_view), m_framebuffer->target());
    }
    bgfx::ViewId const view = bgfx::ViewId(s_current_view);
    bgfx::setViewRect(view, 0, 0, std::uint16_t(width), std::uint16_t(height));
    bgfx::setViewClear(view, BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH, 0x00000000, 1.0f, 0);
    bgfx::setViewMode(view, bgfx::ViewMode::Sequential);
    // A view without draws would be skipped; touching it makes the clear happen.
    bgfx::touch(view);
    bgfx::frame(false);
    return true;
}

// Counts the vertices the batch starting at prim can need and reserves them. The count stops at
// another blend mode or at a texture too large for the atlas. Such a texture gets 6 vertices if it
// comes first, and otherwise waits for its own batch.
void renderer_bgfx::allocate_buffer(render_primitive const *prim, std::uint32_t blend,
                                    bgfx::TransientVertexBuffer *buffer)
{
    *buffer = {};
    std::uint32_t count = 0;
    for (render_primitive const *at = prim; at; at = at->next())
    {
        if (at != prim && PRIMFLAG_GET_BLENDMODE(at->flags) != blend)
            break;
        if (at->type == render_primitive::LINE)
            count += 30;
        else if (at->type == render_primitive::QUAD)
        {
            bool const packable = (at->flags & PRIMFLAG_PACKABLE) && at->texture.width <= PACKABLE_SIZE &&
                                  at->texture.height <= PACKABLE_SIZE;
            if (!at->texture.base || packable)
                count += 6;
            else
            {
                if (count == 0)
                    count = 6;
                break;
            }
        }
    }
    // bgfx may have fewer vertices left than asked for. Then nothing is reserved and the buffer
    // keeps its null data, which the writing functions test for.
    if (count > 0 && bgfx::getAvailTransientVertexBuffer(count, ScreenVertex::ms_decl) == count)
        bgfx::allocTransientVertexBuffer(buffer, count, ScreenVertex::ms_decl);
}

// Writes primitives into the batch until something forces a draw call, and tells draw() what to do
// next. After BUFFERING_FLUSH_NEEDED *prim is the quad that did not fit the batch and must be
// visited again; after BUFFERING_FLUSH, BUFFERING_SCREEN and BUFFERING_TEXTURED it is already
// handled and draw() steps past it; after BUFFERING_FLUSH_AND_DONE it is null.
renderer_bgfx::buffer_status renderer_bgfx::buffer_primitives(bool atlas_valid, render_primitive **prim,
                                                              bgfx::TransientVertexBuffer *buffer, std::int32_t screen,
                                                              std::uint32_t &vertices)
{
    std::uint32_t const blend = PRIMFLAG_GET_BLENDMODE((*prim)->flags);
    auto *const out = reinterpret_cast<ScreenVertex *>(buffer->data);
    std::uint32_t const room = buffer->data ? buffer->size / sizeof(ScreenVertex) : 0;
    std::uint32_t n = 0;
    // Without vertices from bgfx the batch is walked as usual and nothing is written.
    auto const writable = [&](std::uint32_t needed) { return out && n + needed <= room; };
    for (;;)
    {
        render_primitive *const current = *prim;
        switch (current->type)
        {
        case render_primitive::LINE:
            setup_ortho_view();
            if (writable(30))
                put_packed_line(current, out + n);
            n += 30;
            break;
        case render_primitive::QUAD:
            if (!current->texture.base)
            {
                setup_ortho_view();
                if (writable(6))
                    put_packed_quad(current, WHITE_HASH, out + n);
                n += 6;
                break;
            }
            if (atlas_valid && (current->flags & PRIMFLAG_PACKABLE) && current->texture.width <= PACKABLE_SIZE &&
                current->texture.height <= PACKABLE_SIZE)
            {
                std::uint32_t const hash = get_texture_hash(current);
                // A hash without an entry falls through and is drawn with a texture of its own.
                if (hash != 0 && m_hash_to_entry[hash].m_hash != 0)
                {
                    setup_ortho_view();
                    if (writable(6))
                        put_packed_quad(current, hash, out + n);
                    n += 6;
                    break;
                }
            }
            // This quad needs another texture, so what was collected has to be drawn first to keep
            // the list's order. The next call starts at this quad with n at 0 and gets past this
            // test.
            if (n > 0)
            {
                vertices = std::min(n, room);
                return BUFFERING_FLUSH_NEEDED;
            }
            setup_ortho_view();
            // A screen with a chain shows the chain's result; without one its raw texture is drawn
            // like any other large quad.
            if ((current->flags & PRIMFLAG_SCREENTEX) && m_chains->has_applicable_chain(std::uint32_t(screen)))
            {
                render_post_screen_quad(int(m_ortho_view->get_index()), current, buffer, screen);
                vertices = 0;
                return BUFFERING_SCREEN;
            }
            render_textured_quad(current, buffer);
            vertices = 0;
            return BUFFERING_TEXTURED;
        default:
            break;
        }
        vertices = std::min(n, room);
        if (!current->next())
        {
            *prim = nullptr;
            return BUFFERING_FLUSH_AND_DONE;
        }
        // The effect depends on the blend mode, so the batch ends here. With nothing collected the
        // status is BUFFERING_TEXTURED, which makes draw() move on without a flush.
        if (PRIMFLAG_GET_BLENDMODE(current->next()->flags) != blend)
            return n > 0 ? BUFFERING_FLUSH : BUFFERING_TEXTURED;
        *prim = current->next();
    }
}

// Writes the quad with its own texture coordinates as two triangles that share the diagonal from
// top-left to bottom-right. False means that there is no room for six vertices, and the caller
// draws nothing.
bool renderer_bgfx::put_textured_quad(render_primitive const &prim, std::uint32_t color,
                                      bgfx::TransientVertexBuffer *buffer)
{
    if (!buffer->data || buffer->size < 6 * sizeof(ScreenVertex))
        return false;
    auto *const vertices = reinterpret_cast<ScreenVertex *>(buffer->data);
    render_bounds const &b = prim.bounds;
    render_quad_texuv const &uv = prim.texcoords;
    vertex(&vertices[0], b.x0, b.y0, 0, color, uv.tl.u, uv.tl.v);
    vertex(&vertices[1], b.x1, b.y0, 0, color, uv.tr.u, uv.tr.v);
    vertex(&vertices[2], b.x1, b.y1, 0, color, uv.br.u, uv.br.v);
    vertex(&vertices[3], b.x1, b.y1, 0, color, uv.br.u, uv.br.v);
    vertex(&vertices[4], b.x0, b.y1, 0, color, uv.bl.u, uv.bl.v);
    vertex(&vertices[5], b.x0, b.y0, 0, color, uv.tl.u, uv.tl.v);
    return true;
}

// Draws one quad with a texture outside the atlas. GUI textures are kept by the texture manager,
// keyed with unique_id and seqid; a screen without a chain gets a temporary texture made from this
// frame's pixels.
void renderer_bgfx::render_textured_quad(render_primitive *prim, bgfx::TransientVertexBuffer *buffer)
{
    if (!put_textured_quad(*prim, packed_color(*prim), buffer))
        return;
    std::uint32_t const blend = PRIMFLAG_GET_BLENDMODE(prim->flags) & 3;
    std::uint32_t flags = 0;
    if (!(prim->flags & PRIMFLAG_TEXWRAP))
        flags |= BGFX_SAMPLER_U_CLAMP | BGFX_SAMPLER_V_CLAMP;
    if (!(prim->flags & PRIMFLAG_ANTIALIAS))
        flags |= BGFX_SAMPLER_POINT;
    render_texinfo const &texture = prim->texture;
    std::uint32_t const format = prim->flags & PRIMFLAG_TEXFORMAT_MASK;
    bool const screen = (prim->flags & PRIMFLAG_SCREENTEX) != 0;
    bgfx_effect *const effect = screen ? m_screen_effect[blend] : m_gui_effect[blend];
    if (!effect)
        return;
    bgfx::TextureHandle handle;
    if (screen)
        handle = bgfx::createTexture2D(
            std::uint16_t(texture.width), std::uint16_t(texture.height), false, 1, bgfx::TextureFormat::BGRA8, flags,
            bgfx_util::zelk_texture_data_to_bgra32(format, int(texture.width), int(texture.height),
                                                   int(texture.rowpixels), texture.palette, texture.base,
                                                   texture.palette_length));
    else
        handle = m_textures->create_or_update_zelk_texture(
            format, int(texture.width), int(texture.height), int(texture.rowpixels), texture.palette, texture.base,
            texture.seqid, flags, texture.unique_id, texture.old_id, texture.palette_length);
    bgfx::setVertexBuffer(0, buffer, 0, 6);
    // The all-ones flags make bgfx use the sampler settings the texture was created with.
    if (bgfx_uniform *const sampler = effect->uniform("s_tex"))
        bgfx::setTexture(0, sampler->handle(), handle, 0xffffffff);
    effect->submit(int(m_ortho_view->get_index()), 0);
    // bgfx puts off the destruction until the submitted frame has run, so the draw call above can
    // still use the texture.
    if (screen)
        bgfx::destroy(handle);
}

// Lets the chain draw its last pass straight into the window's view if it can. Otherwise it shows
// the screen's "output" target, in plain white because the primitive's colour is not applied here.
void renderer_bgfx::render_post_screen_quad(int, render_primitive *prim, bgfx::TransientVertexBuffer *buffer,
                                            std::int32_t screen)
{
    if (m_chains->submit_window_pass(int(m_ortho_view->get_index()), *prim, std::uint32_t(screen), buffer))
        return;
    if (!put_textured_quad(*prim, 0xffffffff, buffer))
        return;
    std::uint32_t const blend = PRIMFLAG_GET_BLENDMODE(prim->flags) & 3;
    bgfx_effect *const effect = m_screen_effect[blend];
    if (!effect)
        return;
    std::uint32_t flags = 0;
    if (!(prim->flags & PRIMFLAG_TEXWRAP))
        flags |= BGFX_SAMPLER_U_CLAMP | BGFX_SAMPLER_V_CLAMP;
    if (!video_config.bilinear_filter)
        flags |= BGFX_SAMPLER_POINT;
    bgfx::setVertexBuffer(0, buffer, 0, 6);
    bgfx_target *const output = m_targets->target(std::uint32_t(screen), "output");
    // The sampler flags are passed with the draw call because they follow this primitive and the
    // filter option, not the way the target was created.
    if (bgfx_uniform *const sampler = effect->uniform("s_tex"); sampler && output)
        bgfx::setTexture(0, sampler->handle(), output->texture(), flags);
    effect->submit(int(m_ortho_view->get_index()), 0);
}

// Draws a finished batch with the atlas texture and the GUI effect of its blend mode.
void renderer_bgfx::flush(std::uint32_t blend, bgfx::TransientVertexBuffer *buffer, std::uint32_t vertices)
{
    // A batch bgfx gave no vertices for is left out.
    bgfx_effect *const effect = m_gui_effect[blend & 3];
    if (!buffer->data || vertices == 0 || !effect || !m_ortho_view)
        return;
    bgfx::setVertexBuffer(0, buffer, 0, vertices);
    if (bgfx_uniform *const sampler = effect->uniform("s_tex"))
        bgfx::setTexture(0, sampler->handle(), m_texture_cache->texture(), 0xffffffff);
    effect->submit(int(m_ortho_view->get_index()), 0);
}

// Draws one window in fixed steps: refresh the size, upload the screens, run the chains, then draw
// the primitives on top in list order. The frame goes out at the end unless a later window will
// still add to it. The return value is always 0.
int renderer_bgfx::draw(int)
{
    std::shared_ptr<osd_window> const window = assert_window();
    unsigned const index = slot(window->index());
    m_seen_views.clear();
    if (m_ortho_view)
        m_ortho_view->set_index(bgfx_view::UNASSIGNED);

    osd_dim const size = window->get_size();
    s_width[index] = std::uint32_t(std::max(size.width, 0));
    s_height[index] = std::uint32_t(std::max(size.height, 0));
    // A frame still open from the last pass (a window expected after it did not draw) is
    // submitted first; the first window to draw in a pass starts the view ids.
    if (s_open_frame_window >= 0 && window->index() <= s_open_frame_window)
        submit_frame();
    if (s_open_frame_window < 0)
        s_current_view = 0;

    render_primitive_list *const list = window->primitives();
    std::uint32_t screens = 0;
    if (list)
    {
        render_list_lock const lock(*list);
        screens = m_chains->update_screen_textures(s_current_view, list->first(), *window);
    }

    if (update_dimensions())
    {
        // update_dimensions() has already run a frame, so none is open any more; this window's
        // picture resumes with its next draw.
        s_open_frame_window = -1;
        return 0;
    }

    if (screens > 0)
    {
        // Settings kept by load_config() are applied only now, because the chains need screens to
        // attach them to. The copy is dropped afterwards so that later slider changes are not
        // overwritten.
        if (m_config)
        {
            if (util::xml::data_node const *const node = m_config->get_first_child())
                m_chains->load_config(*node);
            m_config.reset();
        }
        // The chains report how many views they used, and the window's own view has to come after
        // them because it shows their output.
        s_current_view += m_chains->process_screen_chains(s_current_view, *window);
    }

    // The window's view never moves back to a lower id. If the chains took 5 views once and take 2
    // now, it still starts at 5 and the ids between stay unused.
    if (m_max_view < s_current_view)
        m_max_view = s_current_view;
    else
        s_current_view = m_max_view;

    if (list)
    {
        render_list_lock const lock(*list);
        // Must come before the loop, since a rebuild moves entries whose coordinates would already
        // be in the vertices.
        bool const atlas_valid = update_atlas();
        render_primitive *prim = list->first();
        std::vector<render_primitive *> seen_screens;
        while (prim)
        {
            std::uint32_t const blend = PRIMFLAG_GET_BLENDMODE(prim->flags);
            bgfx::TransientVertexBuffer buffer;
            allocate_buffer(prim, blend, &buffer);
            std::int32_t screen = -1;
            if (prim->flags & PRIMFLAG_SCREENTEX)
            {
                // Screen quads are numbered in the order they appear, starting at 0, and this
                // number selects the chain and the "output" target.
                auto const found = std::find(seen_screens.begin(), seen_screens.end(), prim);
                screen = std::int32_t(found - seen_screens.begin());
                if (found == seen_screens.end())
                    seen_screens.push_back(prim);
            }
            std::uint32_t vertices = 0;
            buffer_status const status = buffer_primitives(atlas_valid, &prim, &buffer, screen, vertices);
            switch (status)
            {
            case BUFFERING_SCREEN:
            case BUFFERING_TEXTURED:
                prim = prim->next();
                break;
            case BUFFERING_FLUSH:
                flush(blend, &buffer, vertices);
                prim = prim->next();
                break;
            // The batch goes out, but prim stays on the quad that ended it, so the next round
            // draws that quad.
            case BUFFERING_FLUSH_NEEDED:
                flush(blend, &buffer, vertices);
                break;
            case BUFFERING_FLUSH_AND_DONE:
                flush(blend, &buffer, vertices);
                prim = nullptr;
                break;
            }
        }
    }

    // Comes after the window's own primitives so that the movie also shows the user interface
    // drawn over the screens.
    if (index == 0 && m_avi_writer && m_avi_writer->recording())
    {
        render_avi_quad();
        bgfx::touch(bgfx::ViewId(s_current_view));
        update_recording();
    }

    // The debugger's ImGui frame goes over the window that shows the UI target. All windows
    // share the library's one context, so its back end belongs to the library, not a window.
    if (window->target() == window->machine().render().ui_target() && imguiFramePending())
        bgfxgl::draw_over_next_frame(window->platform_window(),
                                     [] { imguiDrawFrame(&s_bgfx_library_initialized, "#version 330 core"); });
    // Submitted after the last window that draws in this pass: one minimized or otherwise not
    // drawing must not hold back the others.
    bool const later = std::any_of(osd_window_list().begin(), osd_window_list().end(),
                                   [&window](std::shared_ptr<osd_window> const &other)
                                   { return other->index() > window->index() && other->draws(); });
    if (later)
        s_open_frame_window = window->index();
    else
        submit_frame();
    return 0;
}

void renderer_bgfx::submit_frame()
{
    bgfx::frame(false);
    s_open_frame_window = -1;
}

// Starts a recording on one call and ends it on the next. Only window 0 can be recorded.
void renderer_bgfx::record()
{
    std::shared_ptr<osd_window> const window = assert_window();
    if (window->index() != 0)
        return;
    if (!m_avi_writer)
    {
        m_avi_writer = std::make_unique<avi_write>(window->machine(), s_width[0], s_height[0]);
        // Four bytes per pixel: 640 x 480 needs 1,228,800 bytes. Buffer and bitmap are sized once
        // with the writer, and the target below follows the bitmap, so that all of them agree even
        // if the window has been resized since.
        m_avi_data.assign(std::size_t(s_width[0]) * s_height[0] * 4, 0);
        m_avi_bitmap.allocate(int(s_width[0]), int(s_height[0]));
    }
    if (m_avi_writer->recording())
    {
        m_avi_writer->stop();
        stop_recording();
        return;
    }
    char const *const name = m_options.value("bgfx_avi_name");
    m_avi_writer->record(name ? name : "auto");
    std::uint32_t const width = std::uint32_t(m_avi_bitmap.width()), height = std::uint32_t(m_avi_bitmap.height());
    m_avi_target = m_targets->create_target("avibuffer", bgfx::TextureFormat::BGRA8, std::uint16_t(width),
                                            std::uint16_t(height), target_manager::STYLE_CUSTOM, false, true, 1, 0);
    // The target itself cannot be read by the processor; its picture is copied into this texture,
    // whose flags allow both the copy and the read.
    m_avi_texture = bgfx::createTexture2D(std::uint16_t(width), std::uint16_t(height), false, 1,
                                          bgfx::TextureFormat::BGRA8, BGFX_TEXTURE_BLIT_DST | BGFX_TEXTURE_READ_BACK);
    m_avi_read_pending = false;
    if (!m_avi_view)
        m_avi_view = std::make_unique<bgfx_ortho_view>(this, 10, m_avi_target, m_seen_views);
    m_avi_view->set_backbuffer(m_avi_target);
}

// Releases what record() made and may be called when nothing was started. A read still pending is
// forgotten, so its frame does not reach the movie. The writer and its buffers stay for the next
// recording.
void renderer_bgfx::stop_recording()
{
    if (m_avi_target)
        m_targets->destroy_target("avibuffer", 0);
    m_avi_target = nullptr;
    if (bgfx::isValid(m_avi_texture))
        bgfx::destroy(m_avi_texture);
    m_avi_texture = BGFX_INVALID_HANDLE;
    m_avi_view.reset();
    m_avi_read_pending = false;
}

// Takes the next view id, after the window's own view, so that the copy is made once the window's
// picture is complete.
void renderer_bgfx::render_avi_quad()
{
    if (!m_avi_view || !m_avi_target)
        return;
    bgfx::ViewId const view = bgfx::ViewId(s_current_view);
    m_avi_view->set_index(s_current_view);
    m_avi_view->setup();
    bgfx::setViewRect(view, 0, 0, std::uint16_t(s_width[0]), std::uint16_t(s_height[0]));
    bgfx::setViewClear(view, BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH, 0x00000000, 1.0f, 0);
    // The quad of window 0's target would read the texture it writes: the window's finished
    // picture is copied in instead.
    bgfx::blit(view, m_avi_target->texture(), bgfx::FrameBufferHandle{bgfx::kInvalidHandle});
    ++s_current_view;
}

// Works one frame behind: it first hands over the pixels requested last time, then asks for the
// current ones. The order matters because both use m_avi_data.
void renderer_bgfx::update_recording()
{
    if (!m_avi_target || !bgfx::isValid(m_avi_texture))
        return;
    // The read of the previous frame has completed: that frame goes to the movie.
    if (m_avi_read_pending)
    {
        int const width = m_avi_bitmap.width(), height = m_avi_bitmap.height();
        for (int y = 0; y < height; ++y)
        {
            std::uint32_t *const row = m_avi_bitmap.pix(y, 0);
            std::uint8_t const *const data = m_avi_data.data() + std::size_t(y) * width * 4;
            // BGRA bytes: blue first.
            for (int x = 0; x < width; ++x)
                row[x] = 0xff000000u | std::uint32_t(data[x * 4 + 2]) << 16 | std::uint32_t(data[x * 4 + 1]) << 8 |
                         data[x * 4];
        }
        m_avi_writer->video_frame(m_avi_bitmap);
    }
    // render_avi_quad() has already moved the counter on, so the recording view is one below it.
    // Both copies run in that view, window to target first and target to readable texture second.
    bgfx::ViewId const view = bgfx::ViewId(s_current_view > 0 ? s_current_view - 1 : 0);
    bgfx::blit(view, m_avi_texture, 0, 0, bgfx::getTexture(m_avi_target->target(), 0), 0, 0, 0xffff, 0xffff);
    // The call only queues the read, and bgfx fills the memory when a later frame runs, so
    // m_avi_data must not be resized in the meantime.
    bgfx::readTexture(m_avi_texture, m_avi_data.data(), 0);
    m_avi_read_pending = true;
}

void renderer_bgfx::add_audio_to_recording(std::int16_t const *buffer, int samples_this_frame)
{
    std::shared_ptr<osd_window> const window = assert_window();
    if (window->index() == 0 && m_avi_writer && m_avi_writer->recording())
        m_avi_writer->audio_frame(buffer, samples_this_frame);
}

// Keeps a copy of this window's node until draw() has screens to apply it to. The copy is needed
// because the tree belongs to the caller. A node without an index reads as -1 and matches no
// window.
void renderer_bgfx::load_config(config_type cfg_type, config_level, util::xml::data_node const *parentnode)
{
    std::shared_ptr<osd_window> const window = try_getwindow();
    if (cfg_type != config_type::SYSTEM || !parentnode || !window)
        return;
    for (util::xml::data_node const *node = parentnode->get_child("window"); node;
         node = node->get_next_sibling("window"))
        if (node->get_attribute_int("index", -1) == window->index())
        {
            m_config = util::xml::file::create();
            node->copy_into(*m_config);
            return;
        }
}

// Before create() has built the chains there is nothing to save, and the node is left as it is.
void renderer_bgfx::save_config(config_type cfg_type, util::xml::data_node *parentnode)
{
    if (cfg_type == config_type::SYSTEM && parentnode && m_chains)
        m_chains->save_config(*parentnode);
}
