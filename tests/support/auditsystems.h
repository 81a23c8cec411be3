// Systems and device types whose ROM sets the auditor, the listings and the identification are
// tried on: a parent with a ROM device and an optional file, a clone that shares a file with it,
// a clone of that clone, a set with no-dump and bad-dump files, a system without ROMs, one with
// samples, and a BIOS root with a clone. The files' contents are rom_file_bytes of name and size,
// and the definitions hold their CRC-32 and SHA-1.
#ifndef ZELK_TESTS_SUPPORT_AUDITSYSTEMS_H
#define ZELK_TESTS_SUPPORT_AUDITSYSTEMS_H

#include "emu/gamedrv.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace zelk::test
{

struct audit_file
{
    char const *name;
    std::size_t size;
    char const *hashes; // as the definition holds them
};

// The software lists' files, for a hash folder: "alist" (shared by aparent and aclone), "clist"
// (compatible with aparent; a part with an empty interface, and disks before data), "a&<l"
// (asamples) with markup in its names. "elist" (adump) has no file.
std::vector<std::pair<std::string, std::string>> const &audit_list_files();

// Every dumped file of the audit sets, by name.
std::vector<audit_file> const &audit_files();
audit_file const &audit_file_named(std::string const &name);

} // namespace zelk::test

extern game_driver const driver_aparent;
extern game_driver const driver_aclone;
extern game_driver const driver_aclone2;
extern game_driver const driver_adump;
extern game_driver const driver_anoroms;
extern game_driver const driver_asamples;
extern game_driver const driver_abios;
extern game_driver const driver_abiosc;

#endif
