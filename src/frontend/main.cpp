// The program.
#include "emu/emuinfo.h"
#include "osd/sdl/winentry.h"

int main(int argc, char *argv[])
{
    // Passes start_frontend on uncalled; the result of osd_main becomes the exit status.
    return osd_main(argc, argv, emulator_info::start_frontend);
}
