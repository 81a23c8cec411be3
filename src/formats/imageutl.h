// Helpers of the media image layer: comma-separated extension lists.
#ifndef ZELK_FORMATS_IMAGEUTL_H
#define ZELK_FORMATS_IMAGEUTL_H

#include <cstddef>

// Appends each entry of `extensions` that the list in `buffer` does not hold yet (letter case
// ignored), comma-separated and in order; the text never passes buffer_size - 1 characters.
void image_specify_extension(char *buffer, std::size_t buffer_size, char const *extensions);

#endif
