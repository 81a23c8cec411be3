// Paths that run through archives as if the archives were folders: /roms/disks.zip/side1.dsk
// names the member side1.dsk of the archive /roms/disks.zip. The image devices and the file
// browsers open and list such paths through these functions.
//
// A name ending in ".zip" or ".imz" (a ZIP archive) or ".7z" (a 7-Zip archive), in any letter
// case, is an archive. Inside an archive, names match without regard to case and runs of
// separators count as one. A file with an archive ending that does not open as an archive is an
// ordinary file.
#ifndef ZELK_LIB_UTIL_ZIPPATH_H
#define ZELK_LIB_UTIL_ZIPPATH_H

#include "corefile.h"
#include "lib/osdcore/osdfile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace util
{

// The path up to and including the separator before its last component, trailing separators
// of the path skipped first ("a/b/" gives "a/"); empty when there is no such separator.
std::string zippath_parent(std::string_view path);

// The second path taken relative to the first: "." is the first path, ".." its parent, an
// absolute second path stands alone; otherwise the two joined by one "/" unless the first is
// empty or already ends in a separator. The destination may be one of the arguments.
std::string &zippath_combine(std::string &dst, std::string const &path1, std::string const &path2);
std::string zippath_combine(std::string const &path1, std::string const &path2);

// Opens a host file or an archive member. A member is read whole into a read-only memory file
// that does not refer to the archive; an archive named alone opens its first member. Members
// are never opened for writing (std::errc::permission_denied, as for a missing member asked
// to be created); a folder inside an archive gives std::errc::is_a_directory. On success
// `revisedpath` is the full path of what opened: the archive's full path, "/" and the path
// below it, components joined by single separators. After an error it is empty.
std::error_condition zippath_fopen(std::string_view filename, std::uint32_t openflags, core_file::ptr &file,
                                   std::string &revisedpath) noexcept;

// A listing of a host folder or of a folder inside an archive. Host listings show archive files
// as folders of size 0. Every listing but that of a root ("" or only "/") starts with "..".
// Archive listings synthesise the sub-folders from the member names, each once (folders that
// differ only in case are one folder), where the first member in it stands.
class zippath_directory
{
public:
    using ptr = std::unique_ptr<zippath_directory>;

    // Replaces `directory` only on success. A plain file (or an archive member that is a file)
    // gives std::errc::not_a_directory, a missing path std::errc::no_such_file_or_directory.
    // `what` says what a host listing fills in (archive members always carry size and time).
    static std::error_condition open(std::string_view path, ptr &directory,
                                     osd::directory::fill what = osd::directory::fill::full) noexcept;

    virtual ~zippath_directory() = default;

    // The next entry, or null at the end. An entry stays valid until the next call, the names
    // of synthesised folders until the listing is destroyed. Only std::bad_alloc is thrown.
    virtual osd::directory::entry const *readdir() = 0;

    // True when the listing comes from inside an archive.
    virtual bool is_archive() const noexcept = 0;
};

} // namespace util

#endif
