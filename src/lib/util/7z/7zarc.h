// 7z container reader: the archive database and the entry points that the 7-Zip reader calls.
//
// It follows the interface of the LZMA SDK's 7z decoder (whose C code Debian does not ship) over
// the SDK's basic types and stream interfaces from lzma-dev's Types.h. Supported methods: Copy,
// LZMA, LZMA2 and Deflate, with BCJ (x86) and Delta filters over LZMA or LZMA2. Anything else is
// SZ_ERROR_UNSUPPORTED, never wrong bytes.
//
// Every size and count read from a header is checked against the bytes that could hold it before
// anything is allocated for it; a decoded block grows with the bytes that really decode.
//
//   7zin.cpp      reading the headers: SzArEx_Init, SzArEx_Open, SzArEx_Free, names
//   7zextract.cpp SzArEx_Extract and the block cache it keeps for the caller
//   7zdecode.cpp  decoding one folder (coder chain) into a block
//   7zstream.cpp  the look-ahead stream functions that Types.h declares
#ifndef ZELK_LIB_UTIL_7Z_7ZARC_H
#define ZELK_LIB_UTIL_7Z_7ZARC_H

#include <lzma/Types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Length of the signature header that starts every archive.
constexpr std::size_t k7zSignatureHeaderSize = 32;

struct CSzCoderInfo
{
    UInt64 MethodID = 0;     // the ID bytes read as one big-endian number
    unsigned IdSize = 0;     // bytes in the ID (0 to 8)
    UInt32 NumInStreams = 0; // packed side
    UInt32 NumOutStreams = 0;
    std::vector<Byte> Props;
};

struct CSzBindPair
{
    UInt32 InIndex;  // the coder input fed ...
    UInt32 OutIndex; // ... by this coder output
};

// One solid block: a graph of coders from packed streams to one unpacked stream.
struct CSzFolder
{
    std::vector<CSzCoderInfo> Coders;
    std::vector<CSzBindPair> BindPairs;
    std::vector<UInt32> PackStreams; // the coder inputs fed by packed streams, in packed-stream order
    std::vector<UInt64> UnpackSizes; // one per coder output
    UInt32 MainOutStream = 0;        // the coder output that is the folder's data
    UInt32 FirstPackStream = 0;      // index of its first packed stream in the database
    UInt32 NumUnpackStreams = 1;     // members stored in this folder
    bool UnpackCrcDefined = false;
    UInt32 UnpackCrc = 0;

    UInt64 UnpackSize() const { return UnpackSizes.empty() ? 0 : UnpackSizes[MainOutStream]; }
};

struct CSzFileItem
{
    UInt64 MTime = 0; // NTFS time: 100 ns units since 1601-01-01 UTC
    UInt32 Crc = 0;
    UInt32 Attrib = 0;
    bool HasStream = false;
    bool IsDir = false;
    bool CrcDefined = false;
    bool MTimeDefined = false;
    bool AttribDefined = false;
};

// No value marks a member without data in FileToFolder.
constexpr UInt32 k7zNoFolder = 0xffffffffU;

struct CSzArEx
{
    std::vector<UInt64> PackPositions; // absolute file offset of each packed stream, then its end
    std::vector<CSzFolder> Folders;
    std::vector<CSzFileItem> Files;
    std::vector<UInt64> UnpackPositions;      // per member, offset in the concatenated folder data; one more at the end
    std::vector<UInt64> FolderUnpackStart;    // per folder, offset of its data in the same count
    std::vector<UInt32> FileToFolder;         // per member
    std::vector<char16_t> FileNames;          // every name with its terminating 0
    std::vector<std::size_t> FileNameOffsets; // per member, start in FileNames; one more at the end

    // After SZ_ERROR_UNSUPPORTED caused by a coder: its method ID in hexadecimal; else empty.
    std::string UnsupportedMethod;

    UInt32 NumFiles() const { return UInt32(Files.size()); }
};

inline bool SzArEx_IsDir(CSzArEx const *p, std::size_t fileIndex)
{
    return p->Files[fileIndex].IsDir;
}

inline UInt64 SzArEx_GetFileSize(CSzArEx const *p, std::size_t fileIndex)
{
    return p->UnpackPositions[fileIndex + 1] - p->UnpackPositions[fileIndex];
}

void SzArEx_Init(CSzArEx *p);
void SzArEx_Free(CSzArEx *p, ISzAlloc *alloc);

// Reads the archive's headers into `p` (initialised or freed before). On failure `p` is left empty.
// SZ_ERROR_NO_ARCHIVE: not a 7z archive; SZ_ERROR_CRC: a header CRC is wrong; SZ_ERROR_INPUT_EOF:
// headers or packed data lie beyond the end of the file; SZ_ERROR_ARCHIVE: inconsistent headers;
// SZ_ERROR_UNSUPPORTED: a feature or method this reader lacks; SZ_ERROR_MEM.
SRes SzArEx_Open(CSzArEx *p, ILookInStream *inStream, ISzAlloc *allocMain, ISzAlloc *allocTemp);

// The member's name in UTF-16 as stored, with its terminating 0; returns its length in units,
// terminator included, and writes it to `dest` unless that is null.
std::size_t SzArEx_GetFileNameUtf16(CSzArEx const *p, std::size_t fileIndex, char16_t *dest);

// Extracts one member. *outBuffer (allocated by allocMain, *outBufferSize bytes) caches the last
// decoded folder, identified by *blockIndex: pass the values of the previous call back so that a
// member of the same folder is served without decoding again; release the buffer with allocMain
// when done. On success the member's data is at *outBuffer + *offset, *outSizeProcessed bytes
// long, and has been checked against the member's and the folder's CRC-32 where recorded. A member
// without data succeeds with size 0 and leaves the cache alone. On a failure while decoding the
// cache is released (*outBuffer null).
SRes SzArEx_Extract(CSzArEx *p, ILookInStream *inStream, UInt32 fileIndex, UInt32 *blockIndex, Byte **outBuffer,
                    std::size_t *outBufferSize, std::size_t *offset, std::size_t *outSizeProcessed, ISzAlloc *allocMain,
                    ISzAlloc *allocTemp);

#endif
