// Decoding one folder of a 7z archive; shared by the header reader and extraction.
#ifndef ZELK_LIB_UTIL_7Z_7ZDECODE_H
#define ZELK_LIB_UTIL_7Z_7ZDECODE_H

#include "7zarc.h"

#include <cstddef>

// Decodes folder `folderIndex` of `p` whole, reading its packed stream from `inStream`, and
// checks its CRC-32 where recorded. *buffer and *capacity may hold an earlier block from allocMain,
// whose memory is then reused; on success they hold the decoded folder (UnpackSize() bytes at the
// start), on failure the memory is released and *buffer is null. An unsupported method is named in
// p->UnsupportedMethod.
SRes SzFolder_Decode(CSzArEx *p, UInt32 folderIndex, ILookInStream *inStream, Byte **buffer, std::size_t *capacity,
                     ISzAlloc *allocMain, ISzAlloc *allocTemp);

// CRC-32 of a buffer of any length.
UInt32 Sz_Crc32(void const *data, std::size_t size);

#endif
