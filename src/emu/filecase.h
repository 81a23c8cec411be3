// File names in any letter case. Sets are distributed with names in any case ("MUSHISAM.ZIP",
// "Mushisam/U4") while drivers ask in lower case, and this host's file systems tell cases apart.
// When a read-only look-up through emu_file misses, each component below its search folder (the
// set folder, the file name, the archive names the walk-up tries) is matched against the entries
// of its folder with ASCII case folded: an entry named exactly as asked always wins, and among
// entries that differ only in case the first in byte order does, so the choice is the same on
// every run. The search folders themselves are used as written, and writes use names as given.
//
// A folder is listed only after a miss. While a folder_case_scope lives on a thread, the folders
// listed there are kept until it ends, so one ROM load lists each folder once; without one every
// look-up lists afresh. A scope also reuses the listing an earlier one made of a folder that has
// not changed since (same inode, modification and change times, checked by one stat), for a few
// folders that had been left alone for some seconds when they were listed.
#ifndef ZELK_EMU_FILECASE_H
#define ZELK_EMU_FILECASE_H

#include <cstddef>
#include <string>
#include <string_view>

class folder_case_scope
{
public:
    folder_case_scope();
    ~folder_case_scope();
    folder_case_scope(folder_case_scope const &) = delete;
    folder_case_scope &operator=(folder_case_scope const &) = delete;

private:
    bool m_owner; // an inner scope leaves the outer one's listings alone
};

// The path with each component after its first `fixed` characters matched by case; empty when
// some component has no match.
std::string resolve_path_case(std::string_view path, std::size_t fixed);

#endif
