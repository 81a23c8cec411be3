// PC floppy sector dumps: the uPD765 layouts of the 5.25-inch and 3.5-inch PC disks.
#ifndef ZELK_FORMATS_PC_DSK_H
#define ZELK_FORMATS_PC_DSK_H

#include "upd765_dsk.h"

class pc_format : public upd765_format
{
public:
    pc_format() noexcept;

    char const *name() const noexcept override { return "pc"; }
    char const *description() const noexcept override { return "PC floppy disk image"; }
    char const *extensions() const noexcept override { return "dsk,ima,img,ufi,360"; }

    // 14 rows and the end row.
    static format const formats[15];
};

extern pc_format const FLOPPY_PC_FORMAT;

#endif
