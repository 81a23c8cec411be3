// The register maps of the GDB remote stub: for each processor type it serves, by device short
// name, the registers in GDB's order and the state entries that hold them.
#ifndef ZELK_OSD_MODULES_DEBUGGER_GDBREGMAPS_H
#define ZELK_OSD_MODULES_DEBUGGER_GDBREGMAPS_H

#include <map>
#include <string>
#include <vector>

struct gdb_register_map
{
    struct gdb_register_description
    {
        std::string state_symbol;
        std::string remote_name;
        bool in_stop_reply = false;
        int type = 0;            // index into gdb_register_type_str
        int width_override = -1; // bits; -1: the state entry's size
    };

    std::string architecture;
    std::string feature;
    std::vector<gdb_register_description> registers;
};

// Register type numbers, as the target description names them.
inline constexpr char const *gdb_register_type_str[] = {"int", "code_ptr", "data_ptr", "i387_ext"};

// Short name to map; two names may share one map. Built at first use, never changed.
std::map<std::string, gdb_register_map const &> const &gdb_register_maps();

// The map for a device short name (exact, case-sensitive), or null.
gdb_register_map const *gdb_find_register_map(std::string const &shortname);

#endif
