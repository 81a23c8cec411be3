// This project's small graphics interface for the bgfx renderer and its post-processing chains,
// with the names and values the renderer's design uses, drawn with OpenGL 3.3 core through SDL2.
// It is not the bgfx library and links none; it offers only what the renderer calls.
//
// Resources (textures, frame buffers, shaders, programs, uniforms) are made and updated at
// once. Draws, clears, blits and read-backs are recorded per view and run at frame() in view-id
// order, submit order within a view; view settings persist across frames and the last setting
// wins. destroy() of anything waits until the recorded frame has run. Without a context (no
// init, or init without a window) everything is recorded and nothing is drawn: the managers
// and readers then run with no GL at all.
//
// Every texture holds its picture's top row at v = 0: uploads put the first row there, and a
// draw into a frame buffer whose projection has y growing downwards keeps pictures upright
// through the chains' OpenGL quads. Memory blocks from alloc() and copy() are consumed (freed)
// by the call they are handed to; blocks never handed over are freed at the next frame.
#ifndef ZELK_OSD_MODULES_RENDER_BGFXGL_BGFX_H
#define ZELK_OSD_MODULES_RENDER_BGFXGL_BGFX_H

#include <cstdint>

// Render state words: the bits the renderer and the effect files use.
inline constexpr std::uint64_t BGFX_STATE_WRITE_R = 0x0000000000000001;
inline constexpr std::uint64_t BGFX_STATE_WRITE_G = 0x0000000000000002;
inline constexpr std::uint64_t BGFX_STATE_WRITE_B = 0x0000000000000004;
inline constexpr std::uint64_t BGFX_STATE_WRITE_A = 0x0000000000000008;
inline constexpr std::uint64_t BGFX_STATE_WRITE_Z = 0x0000004000000000;
inline constexpr std::uint64_t BGFX_STATE_DEPTH_TEST_MASK = 0x00000000000000f0;
inline constexpr std::uint64_t BGFX_STATE_DEPTH_TEST_ALWAYS = 0x0000000000000080;
inline constexpr std::uint64_t BGFX_STATE_BLEND_MASK = 0x000000000ffff000;
inline constexpr std::uint64_t BGFX_STATE_BLEND_EQUATION_MASK = 0x00000003f0000000;
inline constexpr std::uint64_t BGFX_STATE_CULL_CW = 0x0000001000000000;
inline constexpr std::uint64_t BGFX_STATE_CULL_CCW = 0x0000002000000000;

inline constexpr std::uint32_t BGFX_RESET_NONE = 0x00000000;
inline constexpr std::uint32_t BGFX_RESET_VSYNC = 0x00000080;
inline constexpr std::uint32_t BGFX_DEBUG_NONE = 0x00000000;
inline constexpr std::uint32_t BGFX_DEBUG_STATS = 0x00000004;
inline constexpr std::uint32_t BGFX_DEBUG_TEXT = 0x00000008;

inline constexpr std::uint16_t BGFX_CLEAR_NONE = 0x0000;
inline constexpr std::uint16_t BGFX_CLEAR_COLOR = 0x0001;
inline constexpr std::uint16_t BGFX_CLEAR_DEPTH = 0x0002;
inline constexpr std::uint16_t BGFX_CLEAR_STENCIL = 0x0004;

inline constexpr std::uint8_t BGFX_DISCARD_ALL = 0xff;

// Sampler bits (low 32 bits of a texture's flags): wrap modes in two bits per axis (1 mirror,
// 2 clamp, 3 border), point filtering per stage; anisotropic is taken as linear.
inline constexpr std::uint32_t BGFX_SAMPLER_U_CLAMP = 0x00000002;
inline constexpr std::uint32_t BGFX_SAMPLER_V_CLAMP = 0x00000008;
inline constexpr std::uint32_t BGFX_SAMPLER_W_CLAMP = 0x00000020;
inline constexpr std::uint32_t BGFX_SAMPLER_MIN_POINT = 0x00000040;
inline constexpr std::uint32_t BGFX_SAMPLER_MIN_ANISOTROPIC = 0x00000080;
inline constexpr std::uint32_t BGFX_SAMPLER_MAG_POINT = 0x00000100;
inline constexpr std::uint32_t BGFX_SAMPLER_MAG_ANISOTROPIC = 0x00000200;
inline constexpr std::uint32_t BGFX_SAMPLER_MIP_POINT = 0x00000400;
inline constexpr std::uint32_t BGFX_SAMPLER_POINT = 0x00000540;
inline constexpr std::uint32_t BGFX_SAMPLER_INTERNAL_DEFAULT = 0x10000000;
inline constexpr std::uint32_t BGFX_SAMPLER_NONE = 0x00000000;
inline constexpr std::uint64_t BGFX_TEXTURE_NONE = 0x0000000000000000;
inline constexpr std::uint64_t BGFX_TEXTURE_RT = 0x0000001000000000;
inline constexpr std::uint64_t BGFX_TEXTURE_BLIT_DST = 0x0000400000000000;
inline constexpr std::uint64_t BGFX_TEXTURE_READ_BACK = 0x0000800000000000;

#define BGFX_INVALID_HANDLE                                                                                            \
    {                                                                                                                  \
        bgfx::kInvalidHandle                                                                                           \
    }

namespace bgfx
{

inline constexpr std::uint16_t kInvalidHandle = 0xffff;
using ViewId = std::uint16_t;

struct TextureHandle
{
    std::uint16_t idx;
};
struct FrameBufferHandle
{
    std::uint16_t idx;
};
struct ShaderHandle
{
    std::uint16_t idx;
};
struct ProgramHandle
{
    std::uint16_t idx;
};
struct UniformHandle
{
    std::uint16_t idx;
};

template <typename Handle> constexpr bool isValid(Handle handle) noexcept
{
    return handle.idx != kInvalidHandle;
}

struct RendererType
{
    enum Enum
    {
        Noop = 0,
        Agc,
        Direct3D9,
        Direct3D11,
        Direct3D12,
        Gnm,
        Metal,
        Nvn,
        OpenGLES,
        OpenGL,
        Vulkan,
        WebGPU,
        Count
    };
};

struct TextureFormat
{
    enum Enum
    {
        Unknown = 34,
        R8 = 37,
        BGRA8 = 66,
        D32F = 94,
        Count = 96
    };
};

struct UniformType
{
    enum Enum
    {
        Sampler = 0,
        End = 1,
        Vec4 = 2,
        Mat3 = 3,
        Mat4 = 4,
        Count
    };
};

struct Attrib
{
    enum Enum
    {
        Position = 0,
        Color0 = 1,
        TexCoord0 = 2,
        Count
    };
};

struct AttribType
{
    enum Enum
    {
        Uint8 = 0,
        Float = 1
    };
};

struct ViewMode
{
    enum Enum
    {
        Default = 0,
        Sequential = 1
    };
};

struct Memory
{
    std::uint8_t *data;
    std::uint32_t size;
};

// Three attributes at most, in the order added.
class VertexLayout
{
public:
    VertexLayout &begin(RendererType::Enum renderer = RendererType::Noop);
    VertexLayout &add(Attrib::Enum attrib, std::uint8_t num, AttribType::Enum type, bool normalized = false);
    void end();
    std::uint16_t getStride() const noexcept { return m_stride; }

    struct attribute
    {
        std::uint8_t num = 0;
        AttribType::Enum type = AttribType::Float;
        bool normalized = false;
        std::uint16_t offset = 0;
        bool used = false;
    };
    attribute const &get(Attrib::Enum attrib) const noexcept { return m_attributes[attrib]; }

private:
    attribute m_attributes[Attrib::Count];
    std::uint16_t m_stride = 0;
};

struct TransientVertexBuffer
{
    std::uint8_t *data = nullptr;
    std::uint32_t size = 0;
    std::uint32_t startVertex = 0;
    std::uint16_t stride = 0;
    VertexLayout const *layout = nullptr;
};

struct PlatformData
{
    void *ndt = nullptr;
    void *nwh = nullptr; // the SDL_Window of the first window
    void *context = nullptr;
    void *backBuffer = nullptr;
    void *backBufferDS = nullptr;
};

struct Resolution
{
    std::uint32_t width = 1280;
    std::uint32_t height = 720;
    std::uint32_t reset = BGFX_RESET_NONE;
    std::uint8_t numBackBuffers = 2;
};

struct Init
{
    RendererType::Enum type = RendererType::Count;
    std::uint16_t vendorId = 0;
    Resolution resolution;
    PlatformData platformData;
};

struct Caps
{
    RendererType::Enum rendererType = RendererType::OpenGL;
    bool homogeneousDepth = true;
    bool originBottomLeft = true;
    struct
    {
        std::uint32_t maxTextureSize = 16384;
    } limits;
};

struct TextureInfo
{
    TextureFormat::Enum format = TextureFormat::Unknown;
    std::uint32_t storageSize = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t depth = 0;
    std::uint16_t numLayers = 0;
    std::uint8_t numMips = 0;
    std::uint8_t bitsPerPixel = 0;
    bool cubeMap = false;
};

// Library.
bool init(Init const &init);
void shutdown();
void reset(std::uint32_t width, std::uint32_t height, std::uint32_t flags = BGFX_RESET_NONE,
           TextureFormat::Enum format = TextureFormat::Count);
std::uint32_t frame(bool capture = false);
void setDebug(std::uint32_t flags);
void setPlatformData(PlatformData const &data);
// Always OpenGL, before init too.
RendererType::Enum getRendererType();
Caps const *getCaps();

// Memory.
Memory const *alloc(std::uint32_t size);
Memory const *copy(void const *data, std::uint32_t size);

// Textures and frame buffers.
void calcTextureSize(TextureInfo &info, std::uint16_t width, std::uint16_t height, std::uint16_t depth, bool cubeMap,
                     bool hasMips, std::uint16_t numLayers, TextureFormat::Enum format);
TextureHandle createTexture2D(std::uint16_t width, std::uint16_t height, bool hasMips, std::uint16_t numLayers,
                              TextureFormat::Enum format, std::uint64_t flags = BGFX_SAMPLER_NONE,
                              Memory const *mem = nullptr);
// pitch 0xffff: rows of width texels.
void updateTexture2D(TextureHandle handle, std::uint16_t layer, std::uint8_t mip, std::uint16_t x, std::uint16_t y,
                     std::uint16_t width, std::uint16_t height, Memory const *mem, std::uint16_t pitch = 0xffff);
// Runs at this frame's frame(), after the views before it; returns the number of that frame.
std::uint32_t readTexture(TextureHandle handle, void *data, std::uint8_t mip = 0);
void blit(ViewId view, TextureHandle dst, std::uint16_t dstX, std::uint16_t dstY, TextureHandle src,
          std::uint16_t srcX = 0, std::uint16_t srcY = 0, std::uint16_t width = 0xffff, std::uint16_t height = 0xffff);
// This layer's own: copies a window's finished picture (src, or the first window's when invalid)
// into dst at this point of the view order, its top row at v = 0.
void blit(ViewId view, TextureHandle dst, FrameBufferHandle src);
FrameBufferHandle createFrameBuffer(std::uint8_t num, TextureHandle const *handles, bool destroyTextures = false);
// The native window's own frame buffer.
FrameBufferHandle createFrameBuffer(void *nwh, std::uint16_t width, std::uint16_t height,
                                    TextureFormat::Enum format = TextureFormat::Count,
                                    TextureFormat::Enum depthFormat = TextureFormat::Count);
TextureHandle getTexture(FrameBufferHandle handle, std::uint8_t attachment = 0);

// Shaders, programs and uniforms.
ShaderHandle createShader(Memory const *mem);
ProgramHandle createProgram(ShaderHandle vsh, ShaderHandle fsh, bool destroyShaders = false);
UniformHandle createUniform(char const *name, UniformType::Enum type, std::uint16_t num = 1);
void setUniform(UniformHandle handle, void const *value, std::uint16_t num = 1);

void destroy(TextureHandle handle);
void destroy(FrameBufferHandle handle);
void destroy(ShaderHandle handle);
void destroy(ProgramHandle handle);
void destroy(UniformHandle handle);

// The draw being built.
void setState(std::uint64_t state, std::uint32_t rgba = 0);
void setTexture(std::uint8_t stage, UniformHandle sampler, TextureHandle handle, std::uint32_t flags = 0xffffffff);
void setVertexBuffer(std::uint8_t stream, TransientVertexBuffer const *tvb);
// The vertices from start (within the buffer) on, num of them at most.
void setVertexBuffer(std::uint8_t stream, TransientVertexBuffer const *tvb, std::uint32_t start, std::uint32_t num);
std::uint32_t getAvailTransientVertexBuffer(std::uint32_t num, VertexLayout const &layout);
void allocTransientVertexBuffer(TransientVertexBuffer *tvb, std::uint32_t num, VertexLayout const &layout);
void submit(ViewId view, ProgramHandle program, std::uint32_t depth = 0, std::uint8_t flags = BGFX_DISCARD_ALL);

// Views.
void setViewFrameBuffer(ViewId view, FrameBufferHandle handle);
void setViewRect(ViewId view, std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height);
void setViewClear(ViewId view, std::uint16_t flags, std::uint32_t rgba = 0x000000ff, float depth = 1.0f,
                  std::uint8_t stencil = 0);
void setViewMode(ViewId view, ViewMode::Enum mode = ViewMode::Default);
void setViewTransform(ViewId view, void const *viewMatrix, void const *projMatrix);
void touch(ViewId view);

} // namespace bgfx

#endif
