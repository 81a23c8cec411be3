// Formatted Disk Image files through the legacy layer: the header's geometry and track table are
// read, and every data operation answers FLOPERR_UNSUPPORTED. A header of more than 180 tracks
// is refused.
#ifndef ZELK_FORMATS_FDI_DSK_H
#define ZELK_FORMATS_FDI_DSK_H

#include "flopimg_legacy.h"

floperr_t fdi_dsk_identify(floppy_image_legacy *floppy, FloppyFormat const *format, int *vote);
floperr_t fdi_dsk_construct(floppy_image_legacy *floppy, FloppyFormat const *format, util::option_resolution *params);

#endif
