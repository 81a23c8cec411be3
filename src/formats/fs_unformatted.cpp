/*
 * Offers kinds of blank floppy to a drive and marks an image with a chosen one. enumerate_f picks
 * kinds from the drive's form factor and variants and passes each through offer, which finds the
 * names in BLANK_KINDS and hands them to the enumerator with the key. format takes the same key
 * and reads the same row to set the image's form factor and variant. The table rows and the
 * header's enum must therefore stay in the same order.
 */
#include "fs_unformatted.h"

#include "flopimg.h"

namespace fs
{

// The header's extern declaration gives this const object external linkage; without it the name
// would be local to this source file.
unformatted_image const UNFORMATTED;

namespace
{

struct blank_kind
{
    char const *name;
    char const *description;
    // format applies this only to an image with no form factor yet, whereas the variant is applied
    // each time.
    u32 form_factor;
    u32 variant;
};

// By key, from 1.
blank_kind const BLANK_KINDS[16] = {
    {"u8sssd", "Unformatted 8\" single-sided single-density", floppy_image::FORM_8IN, floppy_image::SSSD},
    {"u8dssd", "Unformatted 8\" double-sided single-density", floppy_image::FORM_8IN, floppy_image::DSSD},
    {"u8dsdd", "Unformatted 8\" double-sided double-density", floppy_image::FORM_8IN, floppy_image::DSDD},
    {"u525sssd", "Unformatted 5\"25 single-sided single-density", floppy_image::FORM_5_25IN, floppy_image::SSSD},
    {"u525ssdd", "Unformatted 5\"25 single-sided double-density", floppy_image::FORM_5_25IN, floppy_image::SSDD},
    {"u525ssqd", "Unformatted 5\"25 single-sided quad-density", floppy_image::FORM_5_25IN, floppy_image::SSQD},
    {"u525dssd", "Unformatted 5\"25 double-sided single-density", floppy_image::FORM_5_25IN, floppy_image::DSSD},
    {"u525dsdd", "Unformatted 5\"25 double-sided double-density", floppy_image::FORM_5_25IN, floppy_image::DSDD},
    {"u525dsqd", "Unformatted 5\"25 double-sided quad-density", floppy_image::FORM_5_25IN, floppy_image::DSQD},
    {"u525dshd", "Unformatted 5\"25 double-sided high-density", floppy_image::FORM_5_25IN, floppy_image::DSHD},
    {"u35ssdd", "Unformatted 3\"5 single-sided double-density", floppy_image::FORM_3_5IN, floppy_image::SSDD},
    {"u35dsdd", "Unformatted 3\"5 double-sided double-density", floppy_image::FORM_3_5IN, floppy_image::DSDD},
    {"u35dshd", "Unformatted 3\"5 double-sided high-density", floppy_image::FORM_3_5IN, floppy_image::DSHD},
    {"u35dsed", "Unformatted 3\"5 double-sided extra-density", floppy_image::FORM_3_5IN, floppy_image::DSED},
    {"u3dsdd", "Unformatted 3\" double-sided double-density", floppy_image::FORM_3IN, floppy_image::DSDD},
    {"u3ssdd", "Unformatted 3\" single-sided double-density", floppy_image::FORM_3IN, floppy_image::SSDD}};

// The key must be 1 to 16, as it indexes the table directly: FSI_8_SSSD is 1 and selects row 0.
void offer(manager_t::floppy_enumerator &fe, u32 key)
{
    blank_kind const &kind = BLANK_KINDS[key - 1];
    fe.add_raw(kind.name, key, kind.description);
}

} // namespace

char const *unformatted_image::name() const
{
    return "unformatted";
}

char const *unformatted_image::description() const
{
    return "Unformatted floppy image";
}

void unformatted_image::enumerate_f(floppy_enumerator &fe) const
{
    u32 const ff = fe.form_factor();
    std::vector<u32> const &v = fe.variants();
    // With no form factor to narrow the choice, each group below offers its whole list.
    bool const any = ff == floppy_image::FORM_UNKNOWN;
    auto const holds = [&v](u32 variant) { return has_variant(v, variant); };

    // A known 8-inch drive gets a single offer, the first match in the chain. With variants SSSD
    // and DSSD the DSDD test fails and DSSD is offered; SSSD is the fallback and is not itself
    // tested.
    if (any)
    {
        offer(fe, FSI_8_DSDD);
        offer(fe, FSI_8_DSSD);
        offer(fe, FSI_8_SSSD);
    }
    else if (ff == floppy_image::FORM_8IN)
        offer(fe, holds(floppy_image::DSDD) ? FSI_8_DSDD : holds(floppy_image::DSSD) ? FSI_8_DSSD : FSI_8_SSSD);

    if (any)
    {
        for (u32 key :
             {FSI_5_25_DSHD, FSI_5_25_DSQD, FSI_5_25_DSDD, FSI_5_25_DSSD, FSI_5_25_SSQD, FSI_5_25_SSDD, FSI_5_25_SSSD})
            offer(fe, key);
    }
    else if (ff == floppy_image::FORM_5_25IN)
        offer(fe, holds(floppy_image::DSHD)   ? FSI_5_25_DSHD
                  : holds(floppy_image::DSQD) ? FSI_5_25_DSQD
                  : holds(floppy_image::DSDD) ? FSI_5_25_DSDD
                  : holds(floppy_image::SSQD) ? FSI_5_25_SSQD
                  : holds(floppy_image::SSDD) ? FSI_5_25_SSDD
                                              : FSI_5_25_SSSD);

    // These two look only at the variants, whatever the form factor.
    if (any || holds(floppy_image::DSED))
        offer(fe, FSI_3_5_DSED);
    if (any || holds(floppy_image::DSHD))
        offer(fe, FSI_3_5_DSHD);

    // For a 3.5-inch drive this offer comes on top of the two above, so one holding DSED, DSHD and
    // DSDD gets three.
    if (any)
    {
        offer(fe, FSI_3_5_DSDD);
        offer(fe, FSI_3_5_SSDD);
    }
    else if (ff == floppy_image::FORM_3_5IN)
        offer(fe, holds(floppy_image::DSDD) ? FSI_3_5_DSDD : FSI_3_5_SSDD);

    if (any)
    {
        offer(fe, FSI_3_DSDD);
        offer(fe, FSI_3_SSDD);
    }
    else if (ff == floppy_image::FORM_3IN)
        offer(fe, holds(floppy_image::DSDD) ? FSI_3_DSDD : FSI_3_SSDD);
}

std::unique_ptr<filesystem_t> unformatted_image::mount(fsblk_t &blockdev) const
{
    (void)blockdev;
    // A blank disk has no file system to mount, so callers must expect null here, in line with
    // can_read and can_write being false.
    return nullptr;
}

void unformatted_image::format(u32 key, floppy_image *image)
{
    if (key < 1 || key > 16 || !image)
        return;
    blank_kind const &kind = BLANK_KINDS[key - 1];
    // A form factor already set on the image is kept, even if it differs from the table's.
    if (image->get_form_factor() == floppy_image::FORM_UNKNOWN)
        image->set_form_factor(kind.form_factor);
    image->set_variant(kind.variant);
}

} // namespace fs
