// The program.
#include "emuinfo.h"
#include "winentry.h"

int main(int argc, char *argv[])
{
    return osd_main(argc, argv, emulator_info::start_frontend);
}
