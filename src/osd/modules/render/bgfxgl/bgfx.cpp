// The recording half of the graphics interface and its GL execution. Handles index tables of
// records; a destroyed record stays until the frame that was recorded with it has run. Every
// size handed in (texture rectangles, pitches, memory blocks, vertex counts) is checked against
// what it describes before a byte is read, so a caller's wrong numbers never read or write past
// a block.
#include "bgfx.h"
#include "bgfxgl.h"
#include "bx.h"

#include "lib/osdcore/osdcore.h"
#include "lib/osdcore/osdoutput.h"

// The GL headers declare newer functions, such as glGenSamplers and glBlitFramebuffer, as callable
// prototypes when this is defined before they are included. The code below calls them directly.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace
{

// Vertex memory shared by the draws of one frame, filled from the front and rewound by frame(). At
// a stride of 24 bytes it holds 6291456 / 24 = 262144 vertices.
constexpr std::uint32_t TRANSIENT_BYTES = 6 * 1024 * 1024;
// setTexture() ignores a stage of 8 or more, so the loops over bindings need no further check.
constexpr int MAX_STAGES = 8;

// The record is filled in the same way with or without a context. Without one `name` stays 0, and
// size, format and upload count can still be asked for.
struct texture_rec
{
    bool live = false;
    // Set by destroy(). From then on usable() refuses the record to new calls, while get() still
    // finds it for commands already recorded, until finish_destroys() releases the slot.
    bool dying = false;
    GLuint name = 0;
    std::uint16_t width = 0, height = 0;
    bgfx::TextureFormat::Enum format = bgfx::TextureFormat::Unknown;
    // Sampling flags for draws whose binding carries 0xffffffff; run_draw() cuts them to 32 bits.
    std::uint64_t flags = 0;
    // Counted by upload() even without a context, so uploads can be observed when nothing is
    // drawn.
    std::uint32_t uploads = 0;
};

// Either a group of textures, with `fbo` set when there is a context, or a window, with `window`
// set and `fbo` left at 0. run_views() tells them apart by `window`, because GL draws to a window
// through frame buffer 0.
struct framebuffer_rec
{
    bool live = false;
    bool dying = false;
    GLuint fbo = 0;
    std::array<bgfx::TextureHandle, 2> attachments{{{bgfx::kInvalidHandle}, {bgfx::kInvalidHandle}}};
    std::uint8_t count = 0;
    // Makes finish_destroys() destroy the attachments along with the frame buffer.
    bool destroy_textures = false;
    SDL_Window *window = nullptr; // a window's own frame buffer
};

struct shader_rec
{
    bool live = false;
    bool dying = false;
    std::string source;
};

// A uniform that the linked program uses, as GL reports it. submit() matches `name` against the
// names given to createUniform(), so it is kept without an array suffix.
struct active_uniform
{
    std::string name;
    GLint location = -1;
    GLenum type = 0;
    GLint size = 1;
};

struct program_rec
{
    bool live = false;
    bool dying = false;
    GLuint program = 0;
    // Location of u_modelViewProj, kept apart from `uniforms` because run_draw() fills it from the
    // view's matrices and not from a value set by the caller. It is -1 when the program has no
    // such uniform.
    GLint mvp = -1;
    // The fragment stage may discard (the word anywhere in its source): its draws may leave pixels.
    bool may_discard = true;
    // The vertex stage's one position is the view's projection of a_position.
    bool projects_position = false;
    std::vector<active_uniform> uniforms;
};

// Shared by all creations of the same name: `refs` counts them, and the record goes with the last
// destroy. The type and element count of the first creation stand.
struct uniform_rec
{
    bool live = false;
    int refs = 0;
    std::string name;
    bgfx::UniformType::Enum type = bgfx::UniformType::Vec4;
    std::uint16_t num = 1;
    std::vector<float> value; // 16 floats an element
};

// What one stage samples. `sampler` is the uniform to point at the stage; it and the texture are
// looked up when the draw runs, not when it is recorded.
struct binding
{
    bool used = false;
    std::uint16_t sampler = bgfx::kInvalidHandle;
    std::uint16_t texture = bgfx::kInvalidHandle;
    // This value stands for the flags the texture was created with.
    std::uint32_t flags = 0xffffffff;
};

// A value copied at submit, so a later setUniform() leaves draws already recorded as they were.
struct uniform_value
{
    GLint location;
    GLenum type;
    GLint count;
    std::array<float, 16> data; // first element; arrays beyond one element are not used
};

// One recorded operation of a view; `kind` decides which of the fields count. Programs and
// textures are held as indices and not as pointers, because the tables may move their records when
// they grow.
struct command
{
    enum kind_t
    {
        DRAW,
        BLIT,
        WINDOW_BLIT,
        READ
    } kind = DRAW;
    // draw
    std::uint64_t state = 0;
    std::uint16_t program = bgfx::kInvalidHandle;
    std::uint32_t start = 0, count = 0;
    bgfx::VertexLayout layout;
    std::array<binding, MAX_STAGES> bindings{};
    std::vector<uniform_value> uniforms;
    // blit and read
    std::uint16_t dst = bgfx::kInvalidHandle, src = bgfx::kInvalidHandle;
    std::uint16_t dst_x = 0, dst_y = 0, src_x = 0, src_y = 0, width = 0, height = 0;
    // Where a read writes. The caller keeps this memory alive, and large enough for the whole
    // level, until the frame() that runs the read has returned.
    void *data = nullptr;
    std::uint8_t mip = 0;
};

// The settings of a view stay from frame to frame; frame() empties just `commands` and `touched`.
// A view with neither commands nor a touch is passed over, so its clear does not run either.
struct view_state
{
    bgfx::FrameBufferHandle framebuffer{bgfx::kInvalidHandle};
    std::uint16_t x = 0, y = 0, width = 0, height = 0;
    std::uint16_t clear_flags = 0;
    std::uint32_t clear_rgba = 0x000000ff;
    float clear_depth = 1.0f;
    std::uint8_t clear_stencil = 0;
    bgfx::ViewMode::Enum mode = bgfx::ViewMode::Default;
    std::array<float, 16> view{};
    std::array<float, 16> proj{};
    bool touched = false;
    std::vector<command> commands;
};

// `memory` points into `storage`. The struct lives on the heap behind a unique_ptr, so the address
// given to a caller stays valid while ownership moves.
struct memory_block
{
    bgfx::Memory memory{};
    std::unique_ptr<std::uint8_t[]> storage;
};

// Gives out indices as handles and reuses released ones, the last released first. Records sit in a
// vector, so a pointer from get() holds only until the next add() or clear(). Textures, frame
// buffers, shaders and programs are released after the frame has run, when no recorded command
// names their index any more.
template <typename Record> class handle_table
{
public:
    // Returns kInvalidHandle when the table is full. The size is checked against that same number,
    // so a valid index cannot equal it.
    std::uint16_t add(Record record)
    {
        std::uint16_t index;
        if (!m_free.empty())
        {
            index = m_free.back();
            m_free.pop_back();
            m_records[index] = std::move(record);
        }
        else
        {
            if (m_records.size() >= bgfx::kInvalidHandle)
                return bgfx::kInvalidHandle;
            index = std::uint16_t(m_records.size());
            m_records.push_back(std::move(record));
        }
        m_records[index].live = true;
        return index;
    }
    // Finds dying records too. The executor uses this lookup, since a draw recorded before a
    // destroy must still find its program and textures.
    Record *get(std::uint16_t index)
    {
        if (index >= m_records.size() || !m_records[index].live)
            return nullptr;
        return &m_records[index];
    }
    // A record neither dead nor waiting to die.
    Record *usable(std::uint16_t index)
    {
        Record *const record = get(index);
        return record && !record->dying ? record : nullptr;
    }
    // Expects a live index. Callers look it up with get() first; releasing one twice would put it
    // on the free list twice and give two records the same slot. The assignment also frees what
    // the old record held.
    void release(std::uint16_t index)
    {
        m_records[index] = Record{};
        m_free.push_back(index);
    }
    std::vector<Record> &records() { return m_records; }
    // Dying records still count, so a number read between destroy() and the next frame() includes
    // them.
    std::uint32_t live() const
    {
        std::uint32_t count = 0;
        for (Record const &record : m_records)
            count += record.live;
        return count;
    }
    void clear()
    {
        m_records.clear();
        m_free.clear();
    }

private:
    std::vector<Record> m_records;
    std::vector<std::uint16_t> m_free;
};

// What setState(), setTexture() and setVertexBuffer() gather for the next submit(), which copies
// it into a command and then resets it.
struct draw_state
{
    std::uint64_t state = 0;
    std::array<binding, MAX_STAGES> bindings{};
    bool has_vertices = false;
    std::uint32_t start = 0, count = 0;
    bgfx::VertexLayout layout;
};

// A clear with its values worked out in GL coordinates, y counted from the bottom, so that it can
// run long after the view that asked for it.
struct pending_clear
{
    GLint x = 0, y = 0;
    GLsizei width = 0, height = 0;
    GLbitfield mask = 0;
    double depth = 1.0;
    GLint stencil = 0;
};

// The whole state of the layer. A null `context` means that it just records: handles, views and
// counts work as usual, without GL objects behind them. One context serves the windows in turn,
// and `current_window` remembers where it is.
struct gl_state
{
    bool initialized = false;
    SDL_GLContext context = nullptr;
    SDL_Window *main_window = nullptr;
    SDL_Window *current_window = nullptr;
    bgfx::PlatformData platform;
    bgfx::Caps caps;
    std::uint32_t reset_flags = 0;
    std::uint32_t debug = 0;
    std::uint32_t frame_number = 0;

    handle_table<texture_rec> textures;
    handle_table<framebuffer_rec> framebuffers;
    handle_table<shader_rec> shaders;
    handle_table<program_rec> programs;
    handle_table<uniform_rec> uniforms;
    // Lets createUniform() share a uniform and submit() find the one a program asks for by name.
    // An entry must go when its record is released, or the name would lead to whatever reuses the
    // slot.
    std::unordered_map<std::string, std::uint16_t> uniform_names;

    std::vector<view_state> views;
    // Reads wait here, outside the views, so that they see the textures as the whole frame leaves
    // them.
    std::vector<command> reads;
    draw_state draw;
    std::vector<std::uint8_t> transient = std::vector<std::uint8_t>(TRANSIENT_BYTES);
    std::uint32_t transient_used = 0;
    // Blocks handed out and not yet passed back, keyed by the pointer the caller holds. take()
    // removes an entry and frame() frees the rest, so a block has to be used before the next
    // frame().
    std::unordered_map<bgfx::Memory const *, std::unique_ptr<memory_block>> memories;

    // Handles waiting for finish_destroys(). A handle enters its list once, because destroy()
    // checks usable() and then marks the record as dying.
    std::vector<bgfx::TextureHandle> dying_textures;
    std::vector<bgfx::FrameBufferHandle> dying_framebuffers;
    std::vector<bgfx::ShaderHandle> dying_shaders;
    std::vector<bgfx::ProgramHandle> dying_programs;

    // GL objects of the executor.
    GLuint vao = 0, vbo = 0, read_fbo = 0, draw_fbo = 0;
    // Sampler objects by the low 11 bits of their flags, made at first use and kept until
    // shutdown.
    std::map<std::uint32_t, GLuint> samplers;

    // Depth and stencil clears of windows not run yet: nothing reads a window's depth or
    // stencil but a draw testing or writing depth there, before which they run.
    std::map<SDL_Window *, std::vector<pending_clear>> pending_clears;

    bgfxgl::frame_record last;
    SDL_Window *overlay_window = nullptr;
    std::function<void()> overlay;
    std::function<bool()> interrupted;
    std::int64_t stats_since = 0;
    std::uint32_t stats_views = 0, stats_draws = 0;
    double stats_ms = 0.0;
    std::uint32_t stats_frames = 0;
};

// The first call builds the state, vertex memory included. That vector is not resized afterwards,
// so the pointers given out by allocTransientVertexBuffer() stay valid.
gl_state &state()
{
    static gl_state s_state;
    return s_state;
}

bool gl_on()
{
    return state().context != nullptr;
}

// `current_window` changes just when SDL reports success, so a failed switch is tried again by the
// next call. A null window or a missing context is ignored, which lets callers use this when the
// layer only records.
void make_current(SDL_Window *window)
{
    gl_state &s = state();
    if (!s.context || !window || s.current_window == window)
        return;
    if (SDL_GL_MakeCurrent(window, s.context) == 0)
        s.current_window = window;
}

// The memory block, taken over from its owner; null for one this layer never handed out.
std::unique_ptr<memory_block> take(bgfx::Memory const *mem)
{
    if (!mem)
        return nullptr;
    auto &memories = state().memories;
    auto const found = memories.find(mem);
    if (found == memories.end())
        return nullptr;
    // Moved out before the erase, which would otherwise free the block together with its entry.
    std::unique_ptr<memory_block> block = std::move(found->second);
    memories.erase(found);
    return block;
}

// 0 marks a format without a known pixel size: upload() then writes nothing and calcTextureSize()
// reports a storage size of 0.
std::uint32_t bytes_per_pixel(bgfx::TextureFormat::Enum format)
{
    switch (format)
    {
    case bgfx::TextureFormat::R8:
        return 1;
    case bgfx::TextureFormat::BGRA8:
    case bgfx::TextureFormat::D32F:
        return 4;
    default:
        return 0;
    }
}

struct gl_format
{
    GLint internal;
    GLenum format;
    GLenum type;
};

// Formats other than R8 and D32F are stored as RGBA8 and exchanged as BGRA bytes, blue first in
// memory.
gl_format gl_format_of(bgfx::TextureFormat::Enum format)
{
    switch (format)
    {
    case bgfx::TextureFormat::R8:
        return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
    case bgfx::TextureFormat::D32F:
        return {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT};
    default:
        return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
    }
}

// Looks at the lowest two bits; sampler_for() shifts the flags by 0, 2 and 4 to pass each axis.
// Flags of 6, binary 0110, give 2 for S, clamp to edge, and 6 >> 2 = 1 for T, mirrored repeat.
GLint wrap_mode(std::uint32_t bits)
{
    switch (bits & 3)
    {
    case 1:
        return GL_MIRRORED_REPEAT;
    case 2:
        return GL_CLAMP_TO_EDGE;
    case 3:
        return GL_CLAMP_TO_BORDER;
    default:
        return GL_REPEAT;
    }
}

// Flags that differ only above bit 10 share one sampler. While bound, a sampler object overrides
// the texture's own parameters, so one texture can be drawn with different wrapping and filtering
// in the same frame. Filtering is linear unless a point bit is set.
GLuint sampler_for(std::uint32_t flags)
{
    gl_state &s = state();
    flags &= 0x7ff;
    auto const found = s.samplers.find(flags);
    if (found != s.samplers.end())
        return found->second;
    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wrap_mode(flags));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wrap_mode(flags >> 2));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, wrap_mode(flags >> 4));
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, (flags & BGFX_SAMPLER_MIN_POINT) ? GL_NEAREST : GL_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, (flags & BGFX_SAMPLER_MAG_POINT) ? GL_NEAREST : GL_LINEAR);
    s.samplers.emplace(flags, sampler);
    return sampler;
}

// Writes rows of a memory block into a texture; rows that the block does not hold are left out.
void upload(texture_rec &texture, std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height,
            memory_block const &block, std::uint16_t pitch)
{
    std::uint32_t const bpp = bytes_per_pixel(texture.format);
    if (!bpp || x >= texture.width || y >= texture.height)
        return;
    // The sizes are clipped to what remains right of x and below y: with x = 250 in a texture 256
    // wide, a width of 20 becomes 6. The block is still read from its first byte, as only the
    // right and bottom edges are cut.
    width = std::uint16_t(std::min<std::uint32_t>(width, texture.width - x));
    height = std::uint16_t(std::min<std::uint32_t>(height, texture.height - y));
    std::uint32_t const row_bytes = std::uint32_t(width) * bpp;
    // A pitch of 0 or 0xffff means rows packed without gaps. A smaller pitch than one clipped row
    // is refused below, since rows would overlap.
    std::uint32_t const stride = pitch == 0xffff || pitch == 0 ? row_bytes : pitch;
    if (stride < row_bytes || !width)
        return;
    std::uint32_t const size = block.memory.size;
    // The last row need not fill its stride, hence the + 1. A row of 4 BGRA8 texels takes 16
    // bytes; with a pitch of 20 and a block of 56 bytes, (56 - 16) / 20 + 1 = 3 rows fit, the last
    // one ending at 40 + 16 = 56. A block shorter than one row gives 0.
    std::uint32_t rows = size >= row_bytes ? (size - row_bytes) / stride + 1 : 0;
    rows = std::min<std::uint32_t>(rows, height);
    ++texture.uploads;
    if (!gl_on() || !rows)
        return;
    gl_format const format = gl_format_of(texture.format);
    glBindTexture(GL_TEXTURE_2D, texture.name);
    // GL's default alignment of 4 would misread R8 rows whose length is not a multiple of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Row length is counted in texels: a stride of 20 bytes at 4 bytes a texel is 5. A stride of
    // 18 cannot be expressed this way and takes the branch below.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(stride / bpp));
    if (stride % bpp)
    {
        // A pitch that is no whole number of texels: row by row.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        for (std::uint32_t row = 0; row < rows; ++row)
            glTexSubImage2D(GL_TEXTURE_2D, 0, x, y + row, width, 1, format.format, format.type,
                            block.memory.data + std::size_t(row) * stride);
    }
    else
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, GLsizei(rows), format.format, format.type, block.memory.data);
    // Unpack settings belong to the context and not to the texture, so the row length goes back to
    // its default for uploads that follow.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// Returns 0 on failure, with the compiler's message in `log` and the shader object already
// deleted. On success `log` is left alone and the caller owns the shader.
GLuint compile(GLenum stage, std::string const &source, std::string &log)
{
    GLuint const shader = glCreateShader(stage);
    char const *text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE)
    {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        // At least one byte, so there is room for the terminator when GL reports a length of 0.
        // Going through c_str() below drops the terminator from the text.
        std::string text_log(std::size_t(std::max(length, 1)), '\0');
        glGetShaderInfoLog(shader, GLsizei(text_log.size()), nullptr, text_log.data());
        log = text_log.c_str();
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// 0 and numbers above 10 fall back to ONE for the source and ZERO for the destination, which
// together amount to plain overwriting.
GLenum blend_factor(std::uint64_t nibble, bool source)
{
    switch (nibble)
    {
    case 1:
        return GL_ZERO;
    case 2:
        return GL_ONE;
    case 3:
        return GL_SRC_COLOR;
    case 4:
        return GL_ONE_MINUS_SRC_COLOR;
    case 5:
        return GL_SRC_ALPHA;
    case 6:
        return GL_ONE_MINUS_SRC_ALPHA;
    case 7:
        return GL_DST_ALPHA;
    case 8:
        return GL_ONE_MINUS_DST_ALPHA;
    case 9:
        return GL_DST_COLOR;
    case 10:
        return GL_ONE_MINUS_DST_COLOR;
    default:
        return source ? GL_ONE : GL_ZERO;
    }
}

// The value comes from a field of three bits; 0 and the numbers above 4 mean addition.
GLenum blend_equation(std::uint64_t value)
{
    switch (value)
    {
    case 1:
        return GL_FUNC_SUBTRACT;
    case 2:
        return GL_FUNC_REVERSE_SUBTRACT;
    case 3:
        return GL_MIN;
    case 4:
        return GL_MAX;
    default:
        return GL_FUNC_ADD;
    }
}

// Whether a draw of the state tests or writes depth: GL does neither with the test off, and a
// test that always passes without writing is no test.
bool uses_depth(std::uint64_t bits)
{
    // Must agree with the depth part of apply_state(). run_views() relies on it to run a window's
    // deferred clears before a draw that has the depth test enabled.
    std::uint64_t const test = (bits & BGFX_STATE_DEPTH_TEST_MASK) >> 4;
    return test >= 1 && test <= 8 && (test != 8 || (bits & BGFX_STATE_WRITE_Z));
}

// A GL clear obeys the scissor and the write masks but not the viewport, so the rectangle becomes
// the scissor and the masks of the cleared buffers are opened first. The masks stay open
// afterwards; apply_state() sets those for colour and depth again before each draw.
void run_clear(pending_clear const &clear)
{
    glEnable(GL_SCISSOR_TEST);
    glScissor(clear.x, clear.y, clear.width, clear.height);
    if (clear.mask & GL_COLOR_BUFFER_BIT)
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (clear.mask & GL_DEPTH_BUFFER_BIT)
    {
        glDepthMask(GL_TRUE);
        glClearDepth(clear.depth);
    }
    if (clear.mask & GL_STENCIL_BUFFER_BIT)
    {
        glStencilMask(0xff);
        glClearStencil(clear.stencil);
    }
    glClear(clear.mask);
    glDisable(GL_SCISSOR_TEST);
}

// Keeps a window's depth and stencil clear (the window current) for the first draw there that
// uses depth; a later
// clear of the same or a larger rectangle replaces one kept.
void defer_clear(SDL_Window *window, pending_clear const &clear)
{
    std::vector<pending_clear> &list = state().pending_clears[window];
    // An old clear goes when the new one covers its buffers and its whole rectangle. A depth clear
    // of 100 x 100 at the origin is replaced by a depth and stencil clear of 200 x 200 there, but
    // not the other way round.
    std::erase_if(list,
                  [&](pending_clear const &old)
                  {
                      return (old.mask & ~clear.mask) == 0 && clear.x <= old.x && clear.y <= old.y &&
                             clear.x + clear.width >= old.x + old.width && clear.y + clear.height >= old.y + old.height;
                  });
    // The window is current here: a long list of scattered rectangles is run at once.
    if (list.size() >= 16)
    {
        // Oldest first, so that the later value wins where rectangles overlap, just as if the
        // clears had not been put off.
        for (pending_clear const &old : list)
            run_clear(old);
        list.clear();
    }
    list.push_back(clear);
}

// The window must be current with frame buffer 0 bound, since run_clear() acts on whatever is
// bound. The entry is erased, so the kept clears run once.
void run_deferred_clears(SDL_Window *window)
{
    auto const found = state().pending_clears.find(window);
    if (found == state().pending_clears.end())
        return;
    for (pending_clear const &clear : found->second)
        run_clear(clear);
    state().pending_clears.erase(found);
}

// Whether a draw sets every pixel of its view whatever was there: two triangles halving one
// rectangle that holds the whole view, drawn without blending, culling, depth or discards into
// all four channels. Its view's colour clear is then never seen.
bool covers_view(command const &draw, std::array<float, 16> const &mvp)
{
    gl_state &s = state();
    std::uint64_t const bits = draw.state;
    std::uint64_t const blend = (bits & BGFX_STATE_BLEND_MASK) >> 12;
    std::uint64_t const equation = (bits & BGFX_STATE_BLEND_EQUATION_MASK) >> 28;
    std::uint64_t const writes = BGFX_STATE_WRITE_R | BGFX_STATE_WRITE_G | BGFX_STATE_WRITE_B | BGFX_STATE_WRITE_A;
    // Besides no blending, 0x1212 is accepted: its nibbles, lowest first, are 2, 1, 2, 1, that is
    // ONE and ZERO for colour and for alpha. With equation 0, addition, this writes the source
    // unchanged.
    if (draw.kind != command::DRAW || draw.count != 6 || (bits & writes) != writes || uses_depth(bits) ||
        (bits & (BGFX_STATE_CULL_CW | BGFX_STATE_CULL_CCW)) || (blend != 0 && (blend != 0x1212 || equation != 0)))
        return false;
    program_rec const *const program = s.programs.get(draw.program);
    bgfx::VertexLayout::attribute const &position = draw.layout.get(bgfx::Attrib::Position);
    // The corners are read back from the frame's vertex memory, so all six vertices must lie
    // within the part given out so far.
    std::size_t const stride = draw.layout.getStride();
    if (!program || !program->program || program->may_discard || !program->projects_position || !position.used ||
        position.type != bgfx::AttribType::Float || position.num < 2 ||
        (std::size_t(draw.start) + 6) * stride > s.transient_used)
        return false;
    // Each corner in normalised device coordinates, found exactly as the view's projection gives it.
    std::array<float, 6> x{}, y{};
    for (std::size_t i = 0; i < 6; ++i)
    {
        // Components that the layout lacks stay 0, so a position of two floats gets z = 0, as GL
        // fills it in.
        float in[3] = {0.0f, 0.0f, 0.0f};
        std::memcpy(in, s.transient.data() + (draw.start + i) * stride + position.offset,
                    sizeof(float) * std::min<std::size_t>(position.num, 3));
        float clip[4];
        for (int row = 0; row < 4; ++row)
            clip[row] = mvp[row] * in[0] + mvp[4 + row] * in[1] + mvp[8 + row] * in[2] + mvp[12 + row];
        // A corner behind the eye or outside the depth range would be clipped and leave part of
        // the view bare. Written as negations, the tests also refuse NaN, for which each
        // comparison is false.
        if (!(clip[3] > 0.0f) || !(clip[2] >= -clip[3] && clip[2] <= clip[3]))
            return false;
        x[i] = clip[0] / clip[3];
        y[i] = clip[1] / clip[3];
    }
    // The smallest and largest coordinates must reach the edges of the view, which run from -1 to
    // 1 on both axes. A larger rectangle is fine, as what lies outside is cut off.
    auto const [x0, x1] = std::minmax_element(x.begin(), x.end());
    auto const [y0, y1] = std::minmax_element(y.begin(), y.end());
    if (!(*x0 <= -1.0f && *x1 >= 1.0f && *y0 <= -1.0f && *y1 >= 1.0f))
        return false;
    // Corner numbers 0 to 3 (bit 0 right, bit 1 far y); each triangle leaves one corner out, and
    // the two left out are opposite, so the triangles share a diagonal.
    int left_out[2] = {6, 6};
    for (int t = 0; t < 2; ++t)
    {
        int seen = 0;
        for (int v = 0; v < 3; ++v)
        {
            std::size_t const i = std::size_t(t * 3 + v);
            // Each vertex must sit exactly on an extreme of both axes. Exact comparison is enough
            // here: when rounding spoils a match, the answer is false and the clear simply stays.
            if ((x[i] != *x0 && x[i] != *x1) || (y[i] != *y0 && y[i] != *y1))
                return false;
            int const corner = (x[i] == *x1 ? 1 : 0) | (y[i] == *y1 ? 2 : 0);
            // A corner used twice would make a triangle without area.
            if (seen & (1 << corner))
                return false;
            seen |= 1 << corner;
            // The corner numbers add up to 0 + 1 + 2 + 3 = 6, so taking away the three that a
            // triangle uses leaves the one it omits: corners 0, 1 and 2 leave 6 - 3 = 3.
            left_out[t] -= corner;
        }
    }
    // Opposite corners differ in both bits, as 0 ^ 3 and 1 ^ 2 both give 3. If the triangles omit
    // neighbouring corners or the same one, the result is 1, 2 or 0 and part of the rectangle is
    // bare.
    return (left_out[0] ^ left_out[1]) == 3;
}

// Sets write masks, depth test, blending and culling in full for each draw, so nothing carries
// over from the draw before or from run_clear().
void apply_state(std::uint64_t bits)
{
    glColorMask((bits & BGFX_STATE_WRITE_R) != 0, (bits & BGFX_STATE_WRITE_G) != 0, (bits & BGFX_STATE_WRITE_B) != 0,
                (bits & BGFX_STATE_WRITE_A) != 0);
    glDepthMask((bits & BGFX_STATE_WRITE_Z) != 0);
    std::uint64_t const test = (bits & BGFX_STATE_DEPTH_TEST_MASK) >> 4;
    // Indexed by the test number, 1 to 8. Entry 0 is a filler, because number 0 turns the test off
    // below.
    static GLenum const tests[] = {GL_ALWAYS,  GL_LESS,     GL_LEQUAL, GL_EQUAL, GL_GEQUAL,
                                   GL_GREATER, GL_NOTEQUAL, GL_NEVER,  GL_ALWAYS};
    // A test that always passes without writing is no test (GL skips the depth buffer then).
    if (test == 0 || test > 8 || (test == 8 && !(bits & BGFX_STATE_WRITE_Z)))
        glDisable(GL_DEPTH_TEST);
    else
    {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(tests[test]);
    }
    std::uint64_t const blend = (bits & BGFX_STATE_BLEND_MASK) >> 12;
    if (blend == 0)
        glDisable(GL_BLEND);
    else
    {
        glEnable(GL_BLEND);
        // Four nibbles, lowest first: colour source, colour destination, alpha source, alpha
        // destination. 0x6565 gives SRC_ALPHA and ONE_MINUS_SRC_ALPHA for both pairs.
        glBlendFuncSeparate(blend_factor(blend & 15, true), blend_factor((blend >> 4) & 15, false),
                            blend_factor((blend >> 8) & 15, true), blend_factor((blend >> 12) & 15, false));
        std::uint64_t const equation = (bits & BGFX_STATE_BLEND_EQUATION_MASK) >> 28;
        // The low three bits are the equation for colour, the next three the one for alpha.
        glBlendEquationSeparate(blend_equation(equation & 7), blend_equation((equation >> 3) & 7));
    }
    // Windings as seen in the window; the chains' quads are clockwise there.
    if (bits & BGFX_STATE_CULL_CW)
    {
        // init() declares counter-clockwise faces to be the front, so clockwise ones are the back.
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
    }
    else if (bits & BGFX_STATE_CULL_CCW)
    {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
    }
    else
        glDisable(GL_CULL_FACE);
}

// `location` has to match the numbers that createProgram() binds to the attribute names. With a
// buffer bound, the last argument of glVertexAttribPointer is an offset into that buffer and not
// an address.
void set_attribute(GLuint location, bgfx::VertexLayout::attribute const &attribute, std::uint16_t stride)
{
    if (!attribute.used)
    {
        // The draws share one vertex array object. An array left enabled by the previous draw
        // would be fetched with that draw's offset and stride.
        glDisableVertexAttribArray(location);
        return;
    }
    glEnableVertexAttribArray(location);
    GLenum const type = attribute.type == bgfx::AttribType::Uint8 ? GL_UNSIGNED_BYTE : GL_FLOAT;
    glVertexAttribPointer(location, attribute.num, type, attribute.normalized ? GL_TRUE : GL_FALSE, stride,
                          reinterpret_cast<void const *>(std::uintptr_t(attribute.offset)));
}

// Draws into the frame buffer and viewport that run_views() has set up. The program is looked up
// with get(), so one destroyed after its submit still draws; without a GL program or without
// vertices nothing happens.
void run_draw(command const &draw, std::array<float, 16> const &mvp)
{
    gl_state &s = state();
    program_rec *const program = s.programs.get(draw.program);
    if (!program || !program->program || !draw.count)
        return;
    glUseProgram(program->program);
    apply_state(draw.state);
    if (program->mvp >= 0)
        glUniformMatrix4fv(program->mvp, 1, GL_FALSE, mvp.data());
    for (uniform_value const &value : draw.uniforms)
    {
        // The type is the one the linked program reports, not the one given to createUniform(), so
        // a vec2 in the shader takes the first two floats of a Vec4 uniform. A type without a case
        // here leaves the program's value untouched.
        switch (value.type)
        {
        case GL_FLOAT_VEC4:
            glUniform4fv(value.location, 1, value.data.data());
            break;
        case GL_FLOAT_VEC3:
            glUniform3fv(value.location, 1, value.data.data());
            break;
        case GL_FLOAT_VEC2:
            glUniform2fv(value.location, 1, value.data.data());
            break;
        case GL_FLOAT:
            glUniform1fv(value.location, 1, value.data.data());
            break;
        case GL_FLOAT_MAT3:
            glUniformMatrix3fv(value.location, 1, GL_FALSE, value.data.data());
            break;
        case GL_FLOAT_MAT4:
            glUniformMatrix4fv(value.location, 1, GL_FALSE, value.data.data());
            break;
        default:
            break;
        }
    }
    for (int stage = 0; stage < MAX_STAGES; ++stage)
    {
        binding const &bound = draw.bindings[stage];
        if (!bound.used)
            continue;
        texture_rec *const texture = s.textures.get(bound.texture);
        glActiveTexture(GL_TEXTURE0 + stage);
        glBindTexture(GL_TEXTURE_2D, texture ? texture->name : 0);
        // Flags given with the binding replace the texture's own flags altogether; the two are not
        // combined.
        std::uint32_t const flags = bound.flags == 0xffffffff && texture ? std::uint32_t(texture->flags) : bound.flags;
        glBindSampler(GLuint(stage), sampler_for(flags));
        // The stage number is written to the sampler variable of the same name. This is done for
        // each draw, because another draw may bind that sampler to a different stage.
        if (uniform_rec *const sampler = s.uniforms.get(bound.sampler))
            for (active_uniform const &active : program->uniforms)
                if (active.name == sampler->name)
                    glUniform1i(active.location, stage);
    }
    std::uint16_t const stride = draw.layout.getStride();
    set_attribute(0, draw.layout.get(bgfx::Attrib::Position), stride);
    set_attribute(1, draw.layout.get(bgfx::Attrib::Color0), stride);
    set_attribute(2, draw.layout.get(bgfx::Attrib::TexCoord0), stride);
    // With its array off, an attribute takes this constant value. White makes a shader that
    // multiplies by the vertex colour leave its texture as it is.
    if (!draw.layout.get(bgfx::Attrib::Color0).used)
        glVertexAttrib4f(1, 1.0f, 1.0f, 1.0f, 1.0f);
    glDrawArrays(GL_TRIANGLES, GLint(draw.start), GLsizei(draw.count));
    // A sampler object stays on its texture unit until unbound and would override the parameters
    // of textures that other users of the context, such as the overlay, bind there.
    for (int stage = 0; stage < MAX_STAGES; ++stage)
        if (draw.bindings[stage].used)
            glBindSampler(GLuint(stage), 0);
    glActiveTexture(GL_TEXTURE0);
}

// Copies through two helper frame buffers, with the textures attached just for the length of the
// blit. A missing texture or a start outside either one skips the blit.
void run_blit(command const &blit)
{
    gl_state &s = state();
    texture_rec *const dst = s.textures.get(blit.dst);
    texture_rec *const src = s.textures.get(blit.src);
    if (!dst || !src || blit.src_x >= src->width || blit.src_y >= src->height || blit.dst_x >= dst->width ||
        blit.dst_y >= dst->height)
        return;
    // Clipped to what both textures have left: a width of 64 from src_x 240 in a source 256 wide
    // comes to 16, or less if the destination has less room.
    GLint const width = std::min<GLint>({blit.width, src->width - blit.src_x, dst->width - blit.dst_x});
    GLint const height = std::min<GLint>({blit.height, src->height - blit.src_y, dst->height - blit.dst_y});
    // Depth has its own buffer bit and attachment point, and the source's format chooses both.
    // GL_NEAREST below is the one filter that GL allows for depth.
    GLbitfield const mask = src->format == bgfx::TextureFormat::D32F ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT;
    GLenum const attachment = mask == GL_DEPTH_BUFFER_BIT ? GL_DEPTH_ATTACHMENT : GL_COLOR_ATTACHMENT0;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s.read_fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, attachment, GL_TEXTURE_2D, src->name, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.draw_fbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, GL_TEXTURE_2D, dst->name, 0);
    glBlitFramebuffer(blit.src_x, blit.src_y, blit.src_x + width, blit.src_y + height, blit.dst_x, blit.dst_y,
                      blit.dst_x + width, blit.dst_y + height, mask, GL_NEAREST);
    // Detached so that the helpers do not hold on to a texture that is destroyed later, nor mix
    // the depth of one blit with the colour of the next.
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
}

// A handle without a record, kInvalidHandle included, means the main window. A frame buffer made
// of textures has no window and gives null.
SDL_Window *window_of(bgfx::FrameBufferHandle handle)
{
    gl_state &s = state();
    framebuffer_rec *const framebuffer = s.framebuffers.get(handle.idx);
    if (!framebuffer)
        return s.main_window;
    return framebuffer->window;
}

// The window's picture into the texture, flipped so that its top row lands at v = 0.
void run_window_blit(command const &blit)
{
    gl_state &s = state();
    texture_rec *const dst = s.textures.get(blit.dst);
    SDL_Window *const window = window_of({blit.src});
    if (!dst || !window)
        return;
    make_current(window);
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    width = std::min<int>(width, dst->width);
    height = std::min<int>(height, dst->height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.draw_fbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, dst->name, 0);
    int window_height = 0;
    SDL_GL_GetDrawableSize(window, nullptr, &window_height);
    // The reversed y of the destination does the flip. With a window 600 high and a texture 512
    // high, GL rows 88 to 600, the upper part of the window, land on rows 512 to 0, so the
    // window's top row becomes the texture's first.
    glBlitFramebuffer(0, window_height - height, width, window_height, 0, height, width, 0, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
}

// Writes the whole level to the caller's memory. A texture that no longer has a record, or a null
// destination, is passed over.
void run_read(command const &read)
{
    texture_rec *const texture = state().textures.get(read.dst);
    if (!texture || !read.data)
        return;
    gl_format const format = gl_format_of(texture->format);
    glBindTexture(GL_TEXTURE_2D, texture->name);
    // Rows are written without padding, so an R8 texture takes exactly width times height bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, read.mip, format.format, format.type, read.data);
}

// Shows a window drawn this frame that has not been shown yet. Mesa keeps a window's back
// buffer only while the context is current on it, so each window is shown before the context
// moves to another one.
void show_window(SDL_Window *window, std::set<SDL_Window *> const &drawn, std::set<SDL_Window *> &shown)
{
    // `shown` keeps a window from being swapped more than once in a frame.
    if (!window || !drawn.count(window) || shown.count(window))
        return;
    make_current(window);
    SDL_GL_SwapWindow(window);
    shown.insert(window);
}

// Makes the context current on the window, first showing the one it leaves.
void move_to_window(SDL_Window *window, std::set<SDL_Window *> const &drawn, std::set<SDL_Window *> &shown)
{
    gl_state &s = state();
    if (s.current_window != window)
        show_window(s.current_window, drawn, shown);
    make_current(window);
}

// Views run between the waits of a long frame.
constexpr std::size_t INTERRUPT_BATCH = 64;

// Runs the views in order of their ids and adds one entry to `record` for each that ran. `drawn`
// collects the windows drawn to and `shown` those already swapped; frame() uses both afterwards to
// show the remaining ones.
void run_views(bgfxgl::frame_record &record, std::set<SDL_Window *> &drawn, std::set<SDL_Window *> &shown)
{
    gl_state &s = state();
    glBindVertexArray(s.vao);
    glBindBuffer(GL_ARRAY_BUFFER, s.vbo);
    // The vertices of the whole frame go up at once, so the start of a draw counts from the
    // beginning of this buffer. Fresh storage each time spares the driver a wait for draws still
    // reading the last frame's vertices.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(s.transient_used), s.transient_used ? s.transient.data() : nullptr,
                 GL_STREAM_DRAW);
    for (std::size_t id = 0; id < s.views.size(); ++id)
    {
        view_state &view = s.views[id];
        if (!view.touched && view.commands.empty())
            continue;
        // A long frame waits for its views a batch at a time, so that no more than a batch
        // stands between an exit asked for and its end.
        if (s.interrupted && !record.views.empty() && record.views.size() % INTERRUPT_BATCH == 0)
            glFinish();
        // Leaves out the remaining views. frame() still empties their commands, so they are not
        // made up for in the next frame.
        if (s.interrupted && s.interrupted())
            break;
        bgfxgl::view_record &seen = record.views.emplace_back();
        seen.id = bgfx::ViewId(id);
        seen.framebuffer = view.framebuffer.idx;
        seen.clear = view.clear_flags;
        framebuffer_rec *const framebuffer = s.framebuffers.get(view.framebuffer.idx);
        int target_height = 0;
        if (!framebuffer || framebuffer->window)
        {
            SDL_Window *const window = framebuffer ? framebuffer->window : s.main_window;
            move_to_window(window, drawn, shown);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            SDL_GL_GetDrawableSize(window, nullptr, &target_height);
            drawn.insert(window);
        }
        else
        {
            // Frame buffers of the layer's own draw with the context on any window.
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer->fbo);
            texture_rec *const color = s.textures.get(framebuffer->attachments[0].idx);
            // The first attachment stands for the size of the whole frame buffer.
            target_height = color ? color->height : 0;
        }
        // View rectangles count from the top; GL's from the bottom.
        GLint const y = target_height - GLint(view.y) - GLint(view.height);
        glViewport(view.x, y, view.width, view.height);
        std::array<float, 16> mvp;
        bx::mtxMul(mvp.data(), view.proj.data(), view.view.data());
        // The window drawn to, or null for a frame buffer of the layer's own.
        SDL_Window *const window_drawn = !framebuffer          ? s.main_window
                                         : framebuffer->window ? framebuffer->window
                                                               : nullptr;
        if (view.clear_flags && view.width && view.height)
        {
            pending_clear clear{view.x, y, view.width, view.height, 0, view.clear_depth, view.clear_stencil};
            if (view.clear_flags & BGFX_CLEAR_COLOR)
            {
                // Red is in the top byte and alpha in the lowest: 0x336699ff clears to 0.2, 0.4,
                // 0.6 and 1.0.
                std::uint32_t const rgba = view.clear_rgba;
                glClearColor(float(rgba >> 24) / 255.0f, float((rgba >> 16) & 0xff) / 255.0f,
                             float((rgba >> 8) & 0xff) / 255.0f, float(rgba & 0xff) / 255.0f);
                clear.mask |= GL_COLOR_BUFFER_BIT;
            }
            GLbitfield const depth_stencil = ((view.clear_flags & BGFX_CLEAR_DEPTH) ? GL_DEPTH_BUFFER_BIT : 0) |
                                             ((view.clear_flags & BGFX_CLEAR_STENCIL) ? GL_STENCIL_BUFFER_BIT : 0);
            if (window_drawn && depth_stencil)
            {
                // For a window, depth and stencil leave the immediate clear and are kept for
                // later. Colour stays, since it is visible whatever the draws do.
                pending_clear kept = clear;
                kept.mask = depth_stencil;
                defer_clear(window_drawn, kept);
            }
            else
                clear.mask |= depth_stencil;
            // The first command alone is looked at, because a later one comes too late: those
            // before it might have blended with the cleared pixels or copied them.
            if ((clear.mask & GL_COLOR_BUFFER_BIT) && !view.commands.empty() && covers_view(view.commands.front(), mvp))
                clear.mask &= ~GLbitfield(GL_COLOR_BUFFER_BIT);
            if (clear.mask)
                run_clear(clear);
        }
        for (command const &cmd : view.commands)
        {
            switch (cmd.kind)
            {
            case command::DRAW:
                // Has to come before run_draw(), whose apply_state() sets the depth mask again
                // after the clear has opened it.
                if (window_drawn && uses_depth(cmd.state))
                    run_deferred_clears(window_drawn);
                if (view.width && view.height)
                    run_draw(cmd, mvp);
                // Counted even if an empty view rectangle kept the draw from running, just as
                // frame() counts when there is no context.
                ++seen.draws;
                seen.vertices += cmd.count;
                break;
            case command::BLIT:
                run_blit(cmd);
                ++seen.blits;
                break;
            case command::WINDOW_BLIT:
                move_to_window(window_of({cmd.src}), drawn, shown);
                run_window_blit(cmd);
                ++seen.blits;
                break;
            case command::READ:
                run_read(cmd);
                break;
            }
            // The blits rebind the frame buffers.
            if (cmd.kind != command::DRAW)
            {
                if (!framebuffer || framebuffer->window)
                {
                    // A window blit may have moved the context to its source window, so the view's
                    // own window is made current again before its next command.
                    move_to_window(framebuffer ? framebuffer->window : s.main_window, drawn, shown);
                    glBindFramebuffer(GL_FRAMEBUFFER, 0);
                }
                else
                    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer->fbo);
            }
        }
        record.draws += seen.draws;
    }
    glBindVertexArray(0);
}

// Needs the context current when there is one, and must follow the views, which may still name
// these records. Frame buffers go before textures: one that destroys its textures adds them to
// `dying_textures`, and the last loop then releases them in this same call.
void finish_destroys()
{
    gl_state &s = state();
    for (bgfx::ProgramHandle handle : s.dying_programs)
        if (program_rec *const program = s.programs.get(handle.idx))
        {
            if (program->program)
                glDeleteProgram(program->program);
            s.programs.release(handle.idx);
        }
    for (bgfx::ShaderHandle handle : s.dying_shaders)
        if (s.shaders.get(handle.idx))
            s.shaders.release(handle.idx);
    for (bgfx::FrameBufferHandle handle : s.dying_framebuffers)
        if (framebuffer_rec *const framebuffer = s.framebuffers.get(handle.idx))
        {
            if (framebuffer->fbo)
                glDeleteFramebuffers(1, &framebuffer->fbo);
            if (framebuffer->destroy_textures)
                for (int i = 0; i < framebuffer->count; ++i)
                    bgfx::destroy(framebuffer->attachments[i]);
            s.framebuffers.release(handle.idx);
        }
    for (bgfx::TextureHandle handle : s.dying_textures)
        if (texture_rec *const texture = s.textures.get(handle.idx))
        {
            if (texture->name)
                glDeleteTextures(1, &texture->name);
            s.textures.release(handle.idx);
        }
    s.dying_programs.clear();
    s.dying_shaders.clear();
    s.dying_framebuffers.clear();
    s.dying_textures.clear();
}

// Sums up frames until a second has passed since the last report, then prints averages and starts
// again; 300 views over 60 frames print as 5. The sums start over even when printing is off.
// Counting the frame first keeps the divisor above 0.
void report_stats(double ms, bgfxgl::frame_record const &record)
{
    gl_state &s = state();
    s.stats_views += std::uint32_t(record.views.size());
    s.stats_draws += record.draws;
    s.stats_ms += ms;
    ++s.stats_frames;
    std::int64_t const now = bx::getHPCounter();
    if (now - s.stats_since < bx::getHPFrequency())
        return;
    if (s.debug & BGFX_DEBUG_STATS)
        osd_printf_verbose("BGFX: %u views, %u draws, %.2f ms\n", s.stats_views / s.stats_frames,
                           s.stats_draws / s.stats_frames, s.stats_ms / s.stats_frames);
    s.stats_since = now;
    s.stats_views = s.stats_draws = s.stats_frames = 0;
    s.stats_ms = 0.0;
}

// Deletes straight from the tables, which shutdown() clears right afterwards. Dying records are
// still marked live and so are included. The context must be current for the deletions and is
// therefore destroyed last.
void release_gl_objects()
{
    gl_state &s = state();
    if (!s.context)
        return;
    make_current(s.main_window);
    for (program_rec &program : s.programs.records())
        if (program.live && program.program)
            glDeleteProgram(program.program);
    for (framebuffer_rec &framebuffer : s.framebuffers.records())
        if (framebuffer.live && framebuffer.fbo)
            glDeleteFramebuffers(1, &framebuffer.fbo);
    for (texture_rec &texture : s.textures.records())
        if (texture.live && texture.name)
            glDeleteTextures(1, &texture.name);
    for (auto const &[flags, sampler] : s.samplers)
        glDeleteSamplers(1, &sampler);
    glDeleteVertexArrays(1, &s.vao);
    glDeleteBuffers(1, &s.vbo);
    glDeleteFramebuffers(1, &s.read_fbo);
    glDeleteFramebuffers(1, &s.draw_fbo);
    SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(s.context);
    s.context = nullptr;
    s.current_window = nullptr;
}

} // namespace

namespace bgfx
{

// Starts again from an empty layout, so that a layout can be built more than once. The renderer
// type makes no difference here.
VertexLayout &VertexLayout::begin(RendererType::Enum)
{
    *this = VertexLayout{};
    return *this;
}

// An attribute's offset is the stride reached so far, so the order of calls is the order in
// memory. Three floats, four bytes and two floats get offsets 0, 12 and 16 and a stride of 24.
VertexLayout &VertexLayout::add(Attrib::Enum attrib, std::uint8_t num, AttribType::Enum type, bool normalized)
{
    if (attrib < Attrib::Count)
    {
        m_attributes[attrib] = {num, type, normalized, m_stride, true};
        m_stride = std::uint16_t(m_stride + num * (type == AttribType::Uint8 ? 1 : 4));
    }
    return *this;
}

// Nothing is left to do, as add() keeps the stride up to date.
void VertexLayout::end() {}

// A second init() shuts the layer down first, which invalidates the handles given out before.
// False is returned just when there is a window but no context can be made for it.
bool init(Init const &init)
{
    gl_state &s = state();
    if (s.initialized)
        shutdown();
    s.initialized = true;
    s.platform = init.platformData;
    s.main_window = static_cast<SDL_Window *>(init.platformData.nwh);
    s.caps = Caps{};
    s.frame_number = 0;
    s.last = {};
    // Without a window there is no context, and the layer works by recording alone; this counts as
    // success.
    if (!s.main_window)
        return true;
    s.context = SDL_GL_CreateContext(s.main_window);
    if (!s.context)
    {
        osd_printf_error("BGFX: Unable to create an OpenGL 3.3 core context (%s).\n", SDL_GetError());
        return false;
    }
    // SDL makes a new context current on the window it was created for.
    s.current_window = s.main_window;
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    if (max_size > 0)
        s.caps.limits.maxTextureSize = std::uint32_t(max_size);
    // A core profile refuses to draw without a vertex array object bound; run_views() binds this
    // one for the whole frame.
    glGenVertexArrays(1, &s.vao);
    glGenBuffers(1, &s.vbo);
    glGenFramebuffers(1, &s.read_fbo);
    glGenFramebuffers(1, &s.draw_fbo);
    glFrontFace(GL_CCW);
    SDL_GL_SetSwapInterval((init.resolution.reset & BGFX_RESET_VSYNC) ? 1 : 0);
    return true;
}

// The GL objects go first, while the tables still hold their names. The overlay and unused memory
// blocks are dropped without being run or uploaded.
void shutdown()
{
    gl_state &s = state();
    release_gl_objects();
    s.textures.clear();
    s.framebuffers.clear();
    s.shaders.clear();
    s.programs.clear();
    s.uniforms.clear();
    s.uniform_names.clear();
    s.views.clear();
    s.pending_clears.clear();
    s.reads.clear();
    s.draw = {};
    s.transient_used = 0;
    s.memories.clear();
    s.dying_textures.clear();
    s.dying_framebuffers.clear();
    s.dying_shaders.clear();
    s.dying_programs.clear();
    s.samplers.clear();
    s.vao = s.vbo = s.read_fbo = s.draw_fbo = 0;
    s.overlay = nullptr;
    s.overlay_window = nullptr;
    s.main_window = nullptr;
    s.initialized = false;
    s.debug = 0;
}

// Of the arguments only the flags are used. The size does not matter, because run_views() asks SDL
// for a window's size whenever it draws there.
void reset(std::uint32_t, std::uint32_t, std::uint32_t flags, TextureFormat::Enum)
{
    gl_state &s = state();
    s.reset_flags = flags;
    if (gl_on())
    {
        make_current(s.main_window);
        SDL_GL_SetSwapInterval((flags & BGFX_RESET_VSYNC) ? 1 : 0);
    }
}

// Runs what has been recorded since the last call, then starts a new recording. The order is
// views, overlay, swaps, reads, and finally the release of destroyed records. The number returned
// is the one that readTexture() announced.
std::uint32_t frame(bool)
{
    gl_state &s = state();
    std::int64_t const start = bx::getHPCounter();
    bgfxgl::frame_record record;
    if (gl_on())
    {
        std::set<SDL_Window *> drawn, shown;
        run_views(record, drawn, shown);
        // The overlay draws over its window's finished views, before the swap below. It is left
        // out when no view drew to that window in this frame.
        if (s.overlay && drawn.count(s.overlay_window))
        {
            move_to_window(s.overlay_window, drawn, shown);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            s.overlay();
        }
        // The current window goes first: showing another one would move the context away and lose
        // this window's back buffer.
        show_window(s.current_window, drawn, shown);
        for (SDL_Window *window : drawn)
            show_window(window, drawn, shown);
        for (command const &read : s.reads)
            run_read(read);
        record.windows_swapped = std::uint32_t(shown.size());
        // The deletions in finish_destroys() and the GL work between frames expect the context on
        // the main window.
        make_current(s.main_window);
    }
    else
        for (std::size_t id = 0; id < s.views.size(); ++id)
        {
            // Without a context the commands are counted and not run, so that last_frame() can be
            // asked in both cases.
            view_state const &view = s.views[id];
            if (!view.touched && view.commands.empty())
                continue;
            bgfxgl::view_record &seen = record.views.emplace_back();
            seen.id = ViewId(id);
            seen.framebuffer = view.framebuffer.idx;
            seen.clear = view.clear_flags;
            for (command const &cmd : view.commands)
            {
                seen.draws += cmd.kind == command::DRAW;
                seen.blits += cmd.kind == command::BLIT || cmd.kind == command::WINDOW_BLIT;
                seen.vertices += cmd.kind == command::DRAW ? cmd.count : 0;
            }
            record.draws += seen.draws;
        }
    s.overlay = nullptr;
    s.overlay_window = nullptr;
    for (view_state &view : s.views)
    {
        view.commands.clear();
        view.touched = false;
    }
    s.reads.clear();
    s.draw = {};
    s.transient_used = 0;
    // Comes after the views and reads have been emptied, so no command still names an index that
    // is given back here.
    finish_destroys();
    s.memories.clear();
    report_stats(double(bx::getHPCounter() - start) * 1000.0 / double(bx::getHPFrequency()), record);
    s.last = std::move(record);
    return ++s.frame_number;
}

void setDebug(std::uint32_t flags)
{
    state().debug = flags;
}

void setPlatformData(PlatformData const &data)
{
    state().platform = data;
}

RendererType::Enum getRendererType()
{
    return RendererType::OpenGL;
}

Caps const *getCaps()
{
    return &state().caps;
}

// The block belongs to the layer. Passing it to a create or update call hands it over; otherwise
// the next frame() frees it.
Memory const *alloc(std::uint32_t size)
{
    auto block = std::make_unique<memory_block>();
    // One byte at least, so that the data pointer is real for a size of 0 too; the size reported
    // stays the one asked for.
    block->storage = std::make_unique<std::uint8_t[]>(std::max<std::uint32_t>(size, 1));
    block->memory = {block->storage.get(), size};
    Memory const *const memory = &block->memory;
    state().memories.emplace(memory, std::move(block));
    return memory;
}

// With null data the block keeps the zeros that make_unique filled it with.
Memory const *copy(void const *data, std::uint32_t size)
{
    Memory const *const memory = alloc(size);
    if (data && size)
        std::memcpy(memory->data, data, size);
    return memory;
}

// One mip level is reported whatever was asked for, in line with createTexture2D(), which sets up
// level 0 alone. 256 x 128 texels of BGRA8 give 131072 bytes; a cube map takes six times that.
void calcTextureSize(TextureInfo &info, std::uint16_t width, std::uint16_t height, std::uint16_t depth, bool cubeMap,
                     bool, std::uint16_t numLayers, TextureFormat::Enum format)
{
    std::uint32_t const bpp = bytes_per_pixel(format);
    info.format = format;
    info.width = width;
    info.height = height;
    info.depth = std::max<std::uint16_t>(depth, 1);
    info.numLayers = std::max<std::uint16_t>(numLayers, 1);
    info.numMips = 1;
    info.bitsPerPixel = std::uint8_t(bpp * 8);
    info.cubeMap = cubeMap;
    info.storageSize = std::uint32_t(width) * height * info.depth * info.numLayers * bpp * (cubeMap ? 6 : 1);
}

TextureHandle createTexture2D(std::uint16_t width, std::uint16_t height, bool, std::uint16_t,
                              TextureFormat::Enum format, std::uint64_t flags, Memory const *mem)
{
    gl_state &s = state();
    // Taken over first, so the block is freed on return whatever becomes of the texture.
    std::unique_ptr<memory_block> const block = take(mem);
    texture_rec record;
    record.width = width;
    record.height = height;
    record.format = format;
    record.flags = flags;
    if (gl_on())
    {
        make_current(s.main_window);
        gl_format const gl = gl_format_of(format);
        glGenTextures(1, &record.name);
        glBindTexture(GL_TEXTURE_2D, record.name);
        // With a single level present, GL would otherwise treat the texture as incomplete under
        // its default filter, which expects a full mip chain.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        if (width && height)
            glTexImage2D(GL_TEXTURE_2D, 0, gl.internal, width, height, 0, gl.format, gl.type, nullptr);
    }
    std::uint16_t const index = s.textures.add(std::move(record));
    // The storage was created without data; the pixels go through the same checks as later
    // updates. A block that is too short fills just the rows it holds.
    if (index != kInvalidHandle && block)
        upload(*s.textures.get(index), 0, 0, width, height, *block, 0xffff);
    return {index};
}

// Takes effect at once and not in the order of the frame: draws recorded earlier but not yet run
// see the new pixels as well. The block is consumed even if the texture cannot be used.
void updateTexture2D(TextureHandle handle, std::uint16_t, std::uint8_t, std::uint16_t x, std::uint16_t y,
                     std::uint16_t width, std::uint16_t height, Memory const *mem, std::uint16_t pitch)
{
    gl_state &s = state();
    std::unique_ptr<memory_block> const block = take(mem);
    texture_rec *const texture = s.textures.usable(handle.idx);
    if (!texture || !block)
        return;
    make_current(s.main_window);
    upload(*texture, x, y, width, height, *block, pitch);
}

std::uint32_t readTexture(TextureHandle handle, void *data, std::uint8_t mip)
{
    gl_state &s = state();
    if (s.textures.usable(handle.idx))
    {
        // After every view: as with bgfx, the read completes when the frame is drawn.
        command read;
        read.kind = command::READ;
        read.dst = handle.idx;
        read.data = data;
        read.mip = mip;
        s.reads.push_back(std::move(read));
    }
    // The number that the frame() performing the read will return: after 5 frames this is 6, and
    // the data is there once frame() has returned 6.
    return s.frame_number + 1;
}

namespace
{

// Grows the list as far as the id asked for. This may move the views, so a reference holds only
// until a call with a larger id. The views created in between are untouched and are passed over by
// run_views().
view_state &view_of(ViewId view)
{
    auto &views = state().views;
    if (views.size() <= view)
        views.resize(std::size_t(view) + 1);
    return views[view];
}

} // namespace

// Takes its place among the view's draws and sees what those before it produced. Sizes are not
// checked here but in run_blit(), when both textures are looked up.
void blit(ViewId view, TextureHandle dst, std::uint16_t dstX, std::uint16_t dstY, TextureHandle src, std::uint16_t srcX,
          std::uint16_t srcY, std::uint16_t width, std::uint16_t height)
{
    command blit;
    blit.kind = command::BLIT;
    blit.dst = dst.idx;
    blit.src = src.idx;
    blit.dst_x = dstX;
    blit.dst_y = dstY;
    blit.src_x = srcX;
    blit.src_y = srcY;
    blit.width = width;
    blit.height = height;
    view_of(view).commands.push_back(std::move(blit));
}

// Copies a window's picture. An invalid `src` means the main window, by way of window_of().
void blit(ViewId view, TextureHandle dst, FrameBufferHandle src)
{
    command blit;
    blit.kind = command::WINDOW_BLIT;
    blit.dst = dst.idx;
    blit.src = src.idx;
    view_of(view).commands.push_back(std::move(blit));
}

// Takes two attachments at most and ignores further ones. D32F textures become the depth
// attachment, others the colour attachment. The handles are kept for getTexture() and for
// destroying the textures later.
FrameBufferHandle createFrameBuffer(std::uint8_t num, TextureHandle const *handles, bool destroyTextures)
{
    gl_state &s = state();
    framebuffer_rec record;
    record.count = std::min<std::uint8_t>(num, 2);
    record.destroy_textures = destroyTextures;
    for (int i = 0; i < record.count; ++i)
        record.attachments[i] = handles[i];
    if (gl_on())
    {
        make_current(s.main_window);
        glGenFramebuffers(1, &record.fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, record.fbo);
        for (int i = 0; i < record.count; ++i)
            if (texture_rec *const texture = s.textures.usable(handles[i].idx))
                glFramebufferTexture2D(
                    GL_FRAMEBUFFER, texture->format == TextureFormat::D32F ? GL_DEPTH_ATTACHMENT : GL_COLOR_ATTACHMENT0,
                    GL_TEXTURE_2D, texture->name, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    return {s.framebuffers.add(std::move(record))};
}

// A window needs no GL object of its own. Its size is asked from SDL when a view draws there, so
// the size given here is not kept.
FrameBufferHandle createFrameBuffer(void *nwh, std::uint16_t, std::uint16_t, TextureFormat::Enum, TextureFormat::Enum)
{
    framebuffer_rec record;
    record.window = static_cast<SDL_Window *>(nwh);
    return {state().framebuffers.add(std::move(record))};
}

// A window's frame buffer has a count of 0, so each attachment number gives an invalid handle.
TextureHandle getTexture(FrameBufferHandle handle, std::uint8_t attachment)
{
    framebuffer_rec *const framebuffer = state().framebuffers.usable(handle.idx);
    if (!framebuffer || attachment >= framebuffer->count)
        return BGFX_INVALID_HANDLE;
    return framebuffer->attachments[attachment];
}

ShaderHandle createShader(Memory const *mem)
{
    std::unique_ptr<memory_block> const block = take(mem);
    if (!block)
        return BGFX_INVALID_HANDLE;
    shader_rec record;
    auto const *const text = reinterpret_cast<char const *>(block->memory.data);
    // The source ends at the first NUL or at the end of the block, so a terminator is optional.
    // Nothing is compiled before createProgram().
    record.source.assign(text, std::find(text, text + block->memory.size, '\0'));
    return {state().shaders.add(std::move(record))};
}

// Compiles and links at once and gives an invalid handle on failure. Without a context the record
// holds no GL program, yet the handle is valid and draws with it are recorded.
ProgramHandle createProgram(ShaderHandle vsh, ShaderHandle fsh, bool destroyShaders)
{
    gl_state &s = state();
    shader_rec *const vertex = s.shaders.usable(vsh.idx);
    shader_rec *const fragment = s.shaders.usable(fsh.idx);
    ProgramHandle result = BGFX_INVALID_HANDLE;
    if (vertex && fragment)
    {
        program_rec record;
        record.may_discard = fragment->source.find("discard") != std::string::npos;
        std::string_view const projection = "gl_Position = u_modelViewProj * vec4(a_position, 1.0);";
        std::size_t const at = vertex->source.find(projection);
        // True when the exact assignment is present and gl_Position appears nowhere else in the
        // source. covers_view() repeats that projection by itself and would be wrong about a
        // shader that moves the position in another way.
        record.projects_position = at != std::string::npos && vertex->source.find("gl_Position") == at &&
                                   vertex->source.find("gl_Position", at + 1) == std::string::npos;
        bool ok = true;
        if (gl_on())
        {
            make_current(s.main_window);
            std::string log;
            GLuint const vs = compile(GL_VERTEX_SHADER, vertex->source, log);
            GLuint const fs = vs ? compile(GL_FRAGMENT_SHADER, fragment->source, log) : 0;
            if (vs && fs)
            {
                record.program = glCreateProgram();
                glAttachShader(record.program, vs);
                glAttachShader(record.program, fs);
                // Takes effect at linking, so it has to come first. The numbers are those that
                // run_draw() passes to set_attribute().
                glBindAttribLocation(record.program, 0, "a_position");
                glBindAttribLocation(record.program, 1, "a_color0");
                glBindAttribLocation(record.program, 2, "a_texcoord0");
                glLinkProgram(record.program);
                GLint linked = GL_FALSE;
                glGetProgramiv(record.program, GL_LINK_STATUS, &linked);
                if (linked != GL_TRUE)
                {
                    GLint length = 0;
                    glGetProgramiv(record.program, GL_INFO_LOG_LENGTH, &length);
                    std::string text(std::size_t(std::max(length, 1)), '\0');
                    glGetProgramInfoLog(record.program, GLsizei(text.size()), nullptr, text.data());
                    log = text.c_str();
                    glDeleteProgram(record.program);
                    record.program = 0;
                }
            }
            // GL keeps the linked program working after its shaders are deleted; those still
            // attached go when the program does.
            if (vs)
                glDeleteShader(vs);
            if (fs)
                glDeleteShader(fs);
            if (!record.program)
            {
                osd_printf_error("BGFX: shader failed to compile:\n%s\n", log);
                ok = false;
            }
            else
            {
                record.mvp = glGetUniformLocation(record.program, "u_modelViewProj");
                GLint count = 0;
                glGetProgramiv(record.program, GL_ACTIVE_UNIFORMS, &count);
                for (GLint i = 0; i < count; ++i)
                {
                    char name[256];
                    GLsizei length = 0;
                    active_uniform active;
                    glGetActiveUniform(record.program, GLuint(i), sizeof(name), &length, &active.size, &active.type,
                                       name);
                    active.name.assign(name, std::size_t(length));
                    // GL reports an array as "name[0]". Cut at the bracket, the name equals the
                    // one passed to createUniform().
                    if (auto const bracket = active.name.find('['); bracket != std::string::npos)
                        active.name.resize(bracket);
                    active.location = glGetUniformLocation(record.program, active.name.c_str());
                    // Uniforms without a location cannot be set, and the projection is handled
                    // through `mvp`.
                    if (active.location >= 0 && active.name != "u_modelViewProj")
                        record.uniforms.push_back(std::move(active));
                }
            }
        }
        if (ok)
            result = {s.programs.add(std::move(record))};
    }
    // Holds whether or not the program was made, so the caller need not keep track of the shaders
    // after a failure.
    if (destroyShaders)
    {
        destroy(vsh);
        destroy(fsh);
    }
    return result;
}

UniformHandle createUniform(char const *name, UniformType::Enum type, std::uint16_t num)
{
    gl_state &s = state();
    std::string const key = name ? name : "";
    auto const found = s.uniform_names.find(key);
    if (found != s.uniform_names.end())
    {
        // The uniform exists already: the handle is shared, and the type and number given this
        // time are ignored. Each creation needs its own destroy().
        ++s.uniforms.get(found->second)->refs;
        return {found->second};
    }
    uniform_rec record;
    record.name = key;
    record.type = type;
    record.num = std::max<std::uint16_t>(num, 1);
    record.refs = 1;
    // 16 floats an element whatever the type, room for the largest, so submit() can copy a fixed
    // amount.
    record.value.assign(std::size_t(record.num) * 16, 0.0f);
    std::uint16_t const index = s.uniforms.add(std::move(record));
    if (index != kInvalidHandle)
        s.uniform_names.emplace(key, index);
    return {index};
}

// Elements lie packed in the caller's array but 16 floats apart in the record: element 2 of a Vec4
// array comes from float 8 and goes to float 32. Elements beyond the created number are dropped.
// Draws pick the value up at their submit.
void setUniform(UniformHandle handle, void const *value, std::uint16_t num)
{
    uniform_rec *const uniform = state().uniforms.get(handle.idx);
    if (!uniform || !value)
        return;
    std::size_t const per = uniform->type == UniformType::Mat4   ? 16
                            : uniform->type == UniformType::Mat3 ? 9
                            : uniform->type == UniformType::Vec4 ? 4
                                                                 : 1;
    std::uint16_t const count = std::min(num, uniform->num);
    for (std::uint16_t i = 0; i < count; ++i)
        std::memcpy(&uniform->value[std::size_t(i) * 16], static_cast<float const *>(value) + i * per,
                    per * sizeof(float));
}

// The handle stays in force for commands already recorded, while new calls are refused. A second
// destroy before the release finds no usable record and does nothing.
void destroy(TextureHandle handle)
{
    gl_state &s = state();
    if (texture_rec *const texture = s.textures.usable(handle.idx))
    {
        texture->dying = true;
        s.dying_textures.push_back(handle);
    }
}

void destroy(FrameBufferHandle handle)
{
    gl_state &s = state();
    if (framebuffer_rec *const framebuffer = s.framebuffers.usable(handle.idx))
    {
        framebuffer->dying = true;
        s.dying_framebuffers.push_back(handle);
    }
}

void destroy(ShaderHandle handle)
{
    gl_state &s = state();
    if (shader_rec *const shader = s.shaders.usable(handle.idx))
    {
        shader->dying = true;
        s.dying_shaders.push_back(handle);
    }
}

void destroy(ProgramHandle handle)
{
    gl_state &s = state();
    if (program_rec *const program = s.programs.usable(handle.idx))
    {
        program->dying = true;
        s.dying_programs.push_back(handle);
    }
}

// Released at once with the last reference, not after the frame; the values of earlier draws were
// copied into their commands at submit.
void destroy(UniformHandle handle)
{
    gl_state &s = state();
    uniform_rec *const uniform = s.uniforms.get(handle.idx);
    if (uniform && --uniform->refs <= 0)
    {
        s.uniform_names.erase(uniform->name);
        s.uniforms.release(handle.idx);
    }
}

// Replaces the whole state word; bits from an earlier call are not kept. The second argument has
// no effect.
void setState(std::uint64_t bits, std::uint32_t)
{
    state().draw.state = bits;
}

void setTexture(std::uint8_t stage, UniformHandle sampler, TextureHandle handle, std::uint32_t flags)
{
    if (stage >= MAX_STAGES)
        return;
    state().draw.bindings[stage] = {true, sampler.idx, handle.idx, flags};
}

// A buffer that allocTransientVertexBuffer() could not fill has no layout and ends up as no
// vertices at all, so the submitted draw is skipped. The layout is copied, so it may change
// afterwards.
void setVertexBuffer(std::uint8_t, TransientVertexBuffer const *tvb)
{
    draw_state &draw = state().draw;
    if (!tvb || !tvb->layout || !tvb->stride)
    {
        draw.has_vertices = false;
        return;
    }
    draw.has_vertices = true;
    draw.start = tvb->startVertex;
    draw.count = tvb->size / tvb->stride;
    draw.layout = *tvb->layout;
}

void setVertexBuffer(std::uint8_t stream, TransientVertexBuffer const *tvb, std::uint32_t start, std::uint32_t num)
{
    setVertexBuffer(stream, tvb);
    draw_state &draw = state().draw;
    if (!draw.has_vertices)
        return;
    // Both numbers are clipped to the buffer. With 12 vertices starting at 5, a start of 6 and a
    // number of 100 give a first vertex of 11 and a count of 6.
    start = std::min(start, draw.count);
    draw.start += start;
    draw.count = std::min(num, draw.count - start);
}

std::uint32_t getAvailTransientVertexBuffer(std::uint32_t num, VertexLayout const &layout)
{
    gl_state &s = state();
    std::uint32_t const stride = layout.getStride();
    if (!stride)
        return 0;
    // Draws address vertices by index from the start of the buffer, so a block must begin at a
    // multiple of its own stride. With 100 bytes used and a stride of 24, (100 + 23) / 24 = 5,
    // which is byte 120; the 20 bytes between stay unused.
    std::uint32_t const start = (s.transient_used + stride - 1) / stride;
    std::uint32_t const capacity = TRANSIENT_BYTES / stride;
    return start >= capacity ? 0 : std::min(num, capacity - start);
}

// Gives the full number or nothing: if the room is short, `tvb` is left empty, with null data. The
// memory may be written until frame(), which uploads it, and `layout` must live until
// setVertexBuffer() has copied it.
void allocTransientVertexBuffer(TransientVertexBuffer *tvb, std::uint32_t num, VertexLayout const &layout)
{
    gl_state &s = state();
    std::uint32_t const stride = layout.getStride();
    *tvb = {};
    if (!stride || getAvailTransientVertexBuffer(num, layout) < num)
        return;
    std::uint32_t const start = (s.transient_used + stride - 1) / stride;
    tvb->data = s.transient.data() + std::size_t(start) * stride;
    tvb->size = num * stride;
    tvb->startVertex = start;
    tvb->stride = std::uint16_t(stride);
    tvb->layout = &layout;
    s.transient_used = (start + num) * stride;
}

// Turns the gathered draw state into a command of the view and takes a copy of the uniform values
// as they are now. A program already destroyed gets no values.
void submit(ViewId view, ProgramHandle program, std::uint32_t, std::uint8_t)
{
    gl_state &s = state();
    draw_state &draw = s.draw;
    command cmd;
    cmd.kind = command::DRAW;
    cmd.state = draw.state;
    cmd.program = program.idx;
    cmd.bindings = draw.bindings;
    if (draw.has_vertices)
    {
        cmd.start = draw.start;
        cmd.count = draw.count;
        cmd.layout = draw.layout;
    }
    if (program_rec *const record = s.programs.usable(program.idx))
        for (active_uniform const &active : record->uniforms)
        {
            auto const found = s.uniform_names.find(active.name);
            // A uniform that nobody created keeps whatever value the GL program has.
            if (found == s.uniform_names.end())
                continue;
            uniform_rec const *const uniform = s.uniforms.get(found->second);
            // Samplers carry no value here; run_draw() writes their stage numbers from the
            // bindings.
            if (!uniform || uniform->type == UniformType::Sampler)
                continue;
            uniform_value value{active.location, active.type, 1, {}};
            // Copies the first element with all its 16 floats; run_draw() takes as many as the
            // shader's type needs.
            std::copy_n(uniform->value.begin(), 16, value.data.begin());
            cmd.uniforms.push_back(value);
        }
    view_of(view).commands.push_back(std::move(cmd));
    // Every binding is discarded after a submit.
    s.draw = {};
}

// The handle is looked up when the frame runs. One without a record by then sends the view to the
// main window.
void setViewFrameBuffer(ViewId view, FrameBufferHandle handle)
{
    view_of(view).framebuffer = handle;
}

void setViewRect(ViewId view, std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height)
{
    view_state &state = view_of(view);
    state.x = x;
    state.y = y;
    state.width = width;
    state.height = height;
}

// Kept for later frames as well. The clear runs in frames in which the view has a command or a
// touch; flags of 0 turn it off.
void setViewClear(ViewId view, std::uint16_t flags, std::uint32_t rgba, float depth, std::uint8_t stencil)
{
    view_state &state = view_of(view);
    state.clear_flags = flags;
    state.clear_rgba = rgba;
    state.clear_depth = depth;
    state.clear_stencil = stencil;
}

void setViewMode(ViewId view, ViewMode::Enum mode)
{
    view_of(view).mode = mode;
}

// The matrices are copied, so the caller's need not last. A null pointer stands for the identity.
void setViewTransform(ViewId view, void const *viewMatrix, void const *projMatrix)
{
    view_state &state = view_of(view);
    if (viewMatrix)
        std::memcpy(state.view.data(), viewMatrix, sizeof(float) * 16);
    else
        bx::mtxIdentity(state.view.data());
    if (projMatrix)
        std::memcpy(state.proj.data(), projMatrix, sizeof(float) * 16);
    else
        bx::mtxIdentity(state.proj.data());
}

// Makes the view run in this frame without a draw, for the sake of its clear or to have its window
// shown.
void touch(ViewId view)
{
    view_of(view).touched = true;
}

} // namespace bgfx

namespace bgfxgl
{

// The reference leads to a record that the next frame() replaces, so copy what has to outlast it.
frame_record const &last_frame()
{
    return state().last;
}

std::uint32_t frame_count()
{
    return state().frame_number;
}

bool has_context()
{
    return gl_on();
}

// Stays in force until another is set; an empty function turns it off. It is asked before each
// view that is about to run.
void set_frame_interrupt(std::function<bool()> interrupted)
{
    state().interrupted = std::move(interrupted);
}

// Good for one frame: frame() drops the function whether or not it ran. A second call before then
// replaces the first.
void draw_over_next_frame(void *nwh, std::function<void()> draw)
{
    gl_state &s = state();
    s.overlay_window = static_cast<SDL_Window *>(nwh);
    s.overlay = std::move(draw);
}

// Works on a dying texture too, until its record is released; an unknown handle gives 0.
std::uint32_t texture_uploads(bgfx::TextureHandle handle)
{
    texture_rec *const texture = state().textures.get(handle.idx);
    return texture ? texture->uploads : 0;
}

// Goes through calcTextureSize(), so the sizes agree with what that function reports. An unknown
// handle gives a default TextureInfo.
bgfx::TextureInfo texture_info(bgfx::TextureHandle handle)
{
    bgfx::TextureInfo info;
    if (texture_rec *const texture = state().textures.get(handle.idx))
        bgfx::calcTextureSize(info, texture->width, texture->height, 1, false, false, 1, texture->format);
    return info;
}

std::uint32_t live_textures()
{
    return state().textures.live();
}

std::uint32_t live_programs()
{
    return state().programs.live();
}

std::uint32_t live_frame_buffers()
{
    return state().framebuffers.live();
}

// Tries a context on a hidden window of one pixel and leaves the reason for a failure in `reason`,
// which is not touched on success.
bool probe_core_context(std::string &reason)
{
    SDL_Window *const window = SDL_CreateWindow("bgfx", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window)
    {
        reason = SDL_GetError();
        return false;
    }
    SDL_GLContext const context = SDL_GL_CreateContext(window);
    bool ok = context != nullptr;
    if (!ok)
        reason = SDL_GetError();
    else
    {
        GLint major = 0, minor = 0, profile = 0;
        glGetIntegerv(GL_MAJOR_VERSION, &major);
        glGetIntegerv(GL_MINOR_VERSION, &minor);
        glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
        // The version is compared as one number: 3.2 gives 32 and is refused, 4.1 gives 41 and
        // passes if the profile is core.
        if (major * 10 + minor < 33 || !(profile & GL_CONTEXT_CORE_PROFILE_BIT))
        {
            ok = false;
            reason = "the context is " + std::to_string(major) + "." + std::to_string(minor) + ", not 3.3 core";
        }
        SDL_GL_MakeCurrent(nullptr, nullptr);
        SDL_GL_DeleteContext(context);
        // Creating the trial context made it current, so the layer's own context is put back by a
        // direct call. make_current() would do nothing, because `current_window` has not changed.
        if (state().context && state().current_window)
            SDL_GL_MakeCurrent(state().current_window, state().context);
    }
    SDL_DestroyWindow(window);
    return ok;
}

} // namespace bgfxgl
