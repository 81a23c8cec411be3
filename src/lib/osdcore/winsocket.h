// TCP sockets opened as files: "socket.HOST:PORT" connects to a peer, or listens for one when
// opened with OPEN_FLAG_CREATE. osd_file::open hands such paths here before the disk.
#ifndef ZELK_LIB_OSDCORE_WINSOCKET_H
#define ZELK_LIB_OSDCORE_WINSOCKET_H

#include "osdfile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

// True for "socket." followed by text holding a ':'. Without the ':' the path is a disk file.
bool win_check_socket_path(std::string const &path) noexcept;

// Connects to HOST:PORT (IPv4, first address of the host) or, with OPEN_FLAG_CREATE, listens
// on exactly that address with a backlog of one. The port is decimal, 0-65535; a bad host or
// port gives invalid_argument and a host that does not resolve no_such_file_or_directory.
// READ and WRITE are not looked at. The file ignores offsets; reads never block. A listening
// file reads operation_would_block until a client is waiting; the read that accepts it gives
// success with 0 bytes, and from then on that one client is served. On failure `file` and
// `filesize` are left as they were.
std::error_condition win_open_socket(std::string const &path, std::uint32_t openflags, std::unique_ptr<osd_file> &file,
                                     std::uint64_t &filesize) noexcept;

// The local port a socket file is bound to (a listener opened with port 0 gets one from the
// system), or -1 for a file that is not a socket.
int win_socket_local_port(osd_file &file) noexcept;

// Writes what the socket takes at once, never waiting: operation_would_block when it takes
// nothing. Other files are written as their write does.
std::error_condition win_socket_write_some(osd_file &file, void const *buffer, std::uint32_t length,
                                           std::uint32_t &actual) noexcept;

// Sockets need no start-up or clean-up on this host: these keep the calls in their places.
bool win_init_sockets() noexcept;
void win_cleanup_sockets() noexcept;

// Maps a Winsock error number to the matching generic condition (io_error for the rest).
std::error_condition wsa_error_to_error_condition(int e) noexcept;

#endif
