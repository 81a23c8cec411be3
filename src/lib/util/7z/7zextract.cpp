// Extracting one member through the caller's cache of the last decoded folder.
#include "7zarc.h"
#include "7zdecode.h"

#include <new>

// Finds the folder holding the member and decodes it only when the caller's buffer is empty or
// holds another folder. The member is then a slice of that buffer, reported as an offset and size
// after its CRC is checked where one is recorded. Calls in folder order therefore decode each
// folder once, provided the caller passes the same blockIndex, outBuffer and outBufferSize back.
SRes SzArEx_Extract(CSzArEx *p, ILookInStream *inStream, UInt32 fileIndex, UInt32 *blockIndex, Byte **outBuffer,
                    std::size_t *outBufferSize, std::size_t *offset, std::size_t *outSizeProcessed, ISzAlloc *allocMain,
                    ISzAlloc *allocTemp)
{
    *offset = 0;
    *outSizeProcessed = 0;
    try
    {
        p->UnsupportedMethod.clear();
        if (fileIndex >= p->NumFiles())
            return SZ_ERROR_PARAM;
        UInt32 const folderIndex = p->FileToFolder[fileIndex];
        if (folderIndex == k7zNoFolder)
            return SZ_OK;

        if (!*outBuffer || (*blockIndex != folderIndex))
        {
            // A failed decode leaves *outBuffer null, so the stale *blockIndex cannot match a
            // later call.
            RINOK(SzFolder_Decode(p, folderIndex, inStream, outBuffer, outBufferSize, allocMain, allocTemp));
            *blockIndex = folderIndex;
        }

        // The header reader made every member fit inside its folder.
        std::size_t const start = std::size_t(p->UnpackPositions[fileIndex] - p->FolderUnpackStart[folderIndex]);
        std::size_t const size = std::size_t(SzArEx_GetFileSize(p, fileIndex));
        CSzFileItem const &file = p->Files[fileIndex];
        if (file.CrcDefined && (Sz_Crc32(*outBuffer + start, size) != file.Crc))
            return SZ_ERROR_CRC;
        *offset = start;
        *outSizeProcessed = size;
        return SZ_OK;
    }
    catch (std::bad_alloc const &)
    {
        return SZ_ERROR_MEM;
    }
}
