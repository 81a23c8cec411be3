// The few bx helpers the bgfx renderer uses, on POSIX and the host's clock: a file reader, the
// orthographic projection and the high-resolution counter.
#ifndef ZELK_OSD_MODULES_RENDER_BGFXGL_BX_H
#define ZELK_OSD_MODULES_RENDER_BGFXGL_BX_H

#include <cstdint>
#include <string>

namespace bx
{

struct Whence
{
    enum Enum
    {
        Begin,
        Current,
        End
    };
};

struct Handedness
{
    enum Enum
    {
        Right,
        Left
    };
};

// A read-only file; every operation on a closed reader fails.
class FileReader
{
public:
    FileReader() = default;
    ~FileReader();
    FileReader(FileReader const &) = delete;
    FileReader &operator=(FileReader const &) = delete;

    // False when the path names no regular file that can be read.
    bool open(std::string const &path);
    void close();
    // The new position, or -1.
    std::int64_t seek(std::int64_t offset = 0, Whence::Enum whence = Whence::Current);
    // The number of bytes read (fewer at the end), or -1.
    std::int32_t read(void *data, std::int32_t size);

private:
    int m_fd = -1;
};

// Column-major, for u_modelViewProj; y grows from bottom to top as the arguments say.
void mtxOrtho(float *result, float left, float right, float bottom, float top, float near, float far, float offset,
              bool homogeneousNdc, Handedness::Enum handedness = Handedness::Left);
// out = a * b (apply b, then a), column-major.
void mtxMul(float *out, float const *a, float const *b);
void mtxIdentity(float *result);

std::int64_t getHPCounter();
std::int64_t getHPFrequency();

} // namespace bx

#endif
