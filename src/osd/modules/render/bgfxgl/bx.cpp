/*
 * Implements file reading over a POSIX descriptor, column-major 4 x 4 matrix helpers and a counter
 * on the host's tick clock. A reader owns at most one descriptor, with -1 for closed; open() drops
 * the old one before trying the new path, so a failed open leaves the reader closed.
 */
#include "bx.h"

#include "lib/osdcore/osdcore.h"
#include "lib/osdcore/osdfile.h"
#include "lib/osdcore/osdoutput.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace bx
{

FileReader::~FileReader()
{
    close();
}

bool FileReader::open(std::string const &path)
{
    close();
    int fd;
    std::uint64_t size;
    std::error_condition const err = osd_open_regular(path, fd, size);
    if (err == osd::file_error::not_regular)
        osd_printf_warning("%s\n", osd::not_regular_message(path));
    if (err)
        return false;
    m_fd = fd;
    return true;
}

void FileReader::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Forgetting the number keeps a second close(), the destructor's included, from closing a
    // descriptor the process has since reused.
    m_fd = -1;
}

std::int64_t FileReader::seek(std::int64_t offset, Whence::Enum whence)
{
    if (m_fd < 0)
        return -1;
    int const how = whence == Whence::Begin ? SEEK_SET : whence == Whence::End ? SEEK_END : SEEK_CUR;
    return ::lseek(m_fd, off_t(offset), how);
}

std::int32_t FileReader::read(void *data, std::int32_t size)
{
    if (m_fd < 0 || size < 0)
        return -1;
    std::int32_t total = 0;
    auto *bytes = static_cast<char *>(data);
    while (total < size)
    {
        ssize_t const got = ::read(m_fd, bytes + total, std::size_t(size - total));
        if (got < 0 && errno == EINTR)
            continue;
        // End of file and a read error both end the loop, so an error yields the bytes gathered so
        // far, not -1.
        if (got <= 0)
            break;
        total += std::int32_t(got);
    }
    return total;
}

void mtxIdentity(float *result)
{
    std::memset(result, 0, sizeof(float) * 16);
    result[0] = result[5] = result[10] = result[15] = 1.0f;
}

// With left 0 and right 640, aa is 2/640 and dd is -1, so x = 0 lands on -1 and x = 640 on 1.
void mtxOrtho(float *result, float left, float right, float bottom, float top, float near, float far, float offset,
              bool homogeneousNdc, Handedness::Enum handedness)
{
    float const aa = 2.0f / (right - left);
    float const bb = 2.0f / (top - bottom);
    float const cc = (homogeneousNdc ? 2.0f : 1.0f) / (far - near);
    float const dd = (left + right) / (left - right);
    float const ee = (top + bottom) / (bottom - top);
    float const ff = homogeneousNdc ? (near + far) / (near - far) : near / (near - far);
    std::memset(result, 0, sizeof(float) * 16);
    result[0] = aa;
    result[5] = bb;
    result[10] = handedness == Handedness::Right ? -cc : cc;
    result[12] = dd + offset;
    result[13] = ee;
    result[14] = ff;
    result[15] = 1.0f;
}

void mtxMul(float *out, float const *a, float const *b)
{
    // Built in a local array so that out may be the same matrix as a or b.
    float result[16];
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + row] * b[column * 4 + k];
            result[column * 4 + row] = sum;
        }
    std::memcpy(out, result, sizeof(result));
}

std::int64_t getHPCounter()
{
    return std::int64_t(osd_ticks());
}

std::int64_t getHPFrequency()
{
    return std::int64_t(osd_ticks_per_second());
}

} // namespace bx
