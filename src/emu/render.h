// Built-in layouts and what the machine configuration keeps of them.
#ifndef ZELK_EMU_RENDER_H
#define ZELK_EMU_RENDER_H

#include "coretypes.h"

#include <cstddef>

// A layout compiled into the program: the compressed text of a layout document.
class internal_layout
{
public:
    enum compression : u8
    {
        NONE = 0,
        ZLIB = 1
    };

    std::size_t text_size;   // after inflation, without a terminating zero
    std::size_t stream_size; // of the compressed stream
    u8 stream_kind;          // a compression
    u8 const *stream;
};

#endif
