// The loader of software parts that are ROM regions; kept in its own unit so that only
// systems using it pull in the ROM loader.
#include "softlist_dev.h"

#include "diimage.h"
#include "machine.h"
#include "romload.h"

rom_software_list_loader const rom_software_list_loader::s_instance;

bool rom_software_list_loader::load_software(device_image_interface &image, software_list_device &swlist,
                                             std::string_view swname, rom_entry const *start_entry) const
{
    swlist.machine().rom_load().load_software_part_region(image.device(), swlist, swname, start_entry);
    return true;
}
