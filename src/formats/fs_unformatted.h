// Blank floppies: the manager that offers an unformatted disk of every kind and stamps a new
// disk with its form factor and variant, writing no track.
#ifndef ZELK_FORMATS_FS_UNFORMATTED_H
#define ZELK_FORMATS_FS_UNFORMATTED_H

#include "fsmgr.h"

class floppy_image;

namespace fs
{

class unformatted_image : public manager_t
{
public:
    // The keys of the blank kinds, in table order.
    enum
    {
        FSI_NONE,
        FSI_8_SSSD,
        FSI_8_DSSD,
        FSI_8_DSDD,
        FSI_5_25_SSSD,
        FSI_5_25_SSDD,
        FSI_5_25_SSQD,
        FSI_5_25_DSSD,
        FSI_5_25_DSDD,
        FSI_5_25_DSQD,
        FSI_5_25_DSHD,
        FSI_3_5_SSDD,
        FSI_3_5_DSDD,
        FSI_3_5_DSHD,
        FSI_3_5_DSED,
        FSI_3_DSDD,
        FSI_3_SSDD
    };

    char const *name() const override;
    char const *description() const override;
    void enumerate_f(floppy_enumerator &fe) const override;
    bool can_format() const override { return false; }
    bool can_read() const override { return false; }
    bool can_write() const override { return false; }
    bool has_rsrc() const override { return false; }
    std::unique_ptr<filesystem_t> mount(fsblk_t &blockdev) const override;

    // Keys outside 1 to 16 change nothing.
    static void format(u32 key, floppy_image *image);
};

extern unformatted_image const UNFORMATTED;

} // namespace fs

#endif
