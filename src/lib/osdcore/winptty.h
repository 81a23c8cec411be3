// Named pipes opened as files: "\\.\pipe\NAME" is a local stream socket NAME in
// $XDG_RUNTIME_DIR (else the temporary folder), so that a serial-like peer on this machine can
// be plugged in wherever a file path is taken. osd_file::open hands such paths here.
#ifndef ZELK_LIB_OSDCORE_WINPTTY_H
#define ZELK_LIB_OSDCORE_WINPTTY_H

#include "osdfile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

// True for a path beginning with the nine characters \\.\pipe\ (case-sensitive).
bool win_check_ptty_path(std::string const &path) noexcept;

// Connects to the pipe's server or, when there is none and OPEN_FLAG_CREATE is set, becomes the
// server: a socket file of mode 0600, removed again when the file is destroyed. A server takes
// its one client on the first read that finds it waiting (success with 0 bytes). Reads and
// writes never block: with nothing to move they give operation_would_block. A NAME that is
// empty, "." or "..", or holds '/', gives invalid_argument; one too long for a socket address
// gives filename_too_long. On failure `file` and `filesize` are left as they were.
std::error_condition win_open_ptty(std::string const &path, std::uint32_t openflags, std::unique_ptr<osd_file> &file,
                                   std::uint64_t &filesize) noexcept;

#endif
