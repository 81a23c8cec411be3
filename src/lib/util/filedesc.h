// One owned POSIX file descriptor, closed on destruction.
#ifndef ZELK_LIB_UTIL_FILEDESC_H
#define ZELK_LIB_UTIL_FILEDESC_H

#include <utility>

#include <unistd.h>

namespace util
{

// Holds one descriptor that moves can pass on but copies cannot, since declaring the moves deletes
// copying; -1 marks an empty holder, which closes nothing.
class file_descriptor
{
public:
    explicit file_descriptor(int fd = -1) noexcept : m_fd(fd) {}
    file_descriptor(file_descriptor &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    file_descriptor &operator=(file_descriptor &&other) noexcept
    {
        // The old descriptor goes to other, whose destructor closes it later.
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~file_descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const noexcept { return m_fd; }
    explicit operator bool() const noexcept { return m_fd >= 0; }

private:
    int m_fd;
};

} // namespace util

#endif
