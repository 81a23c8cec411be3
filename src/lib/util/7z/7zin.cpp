// Reading a 7z archive's headers: the signature header, then the next header, plain or itself
// packed in a folder, with the streams (packed streams, folders, members' sizes and CRCs) and
// the members' properties.
//
// Every count is checked against the header bytes left before anything is sized by it, and
// every offset and packed size against the file's length.
#include "7zarc.h"
#include "7zdecode.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{

// Property IDs.
enum : Byte
{
    k_end = 0x00,
    k_header = 0x01,
    k_archive_properties = 0x02,
    k_additional_streams_info = 0x03,
    k_main_streams_info = 0x04,
    k_files_info = 0x05,
    k_pack_info = 0x06,
    k_unpack_info = 0x07,
    k_substreams_info = 0x08,
    k_size = 0x09,
    k_crc = 0x0a,
    k_folder = 0x0b,
    k_coders_unpack_size = 0x0c,
    k_num_unpack_stream = 0x0d,
    k_empty_stream = 0x0e,
    k_empty_file = 0x0f,
    k_name = 0x11,
    k_mtime = 0x14,
    k_win_attributes = 0x15,
    k_encoded_header = 0x17,
};

Byte const k_signature[6] = {'7', 'z', 0xbc, 0xaf, 0x27, 0x1c};

// Fuzzing builds let damaged header CRCs pass, so that mutated headers reach the parser.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr bool k_check_header_crcs = false;
#else
constexpr bool k_check_header_crcs = true;
#endif

// Built byte by byte, the value depends on neither the host's byte order nor the alignment of p.
// The widening comes before the shift, since a byte of 0x80 or more shifted by 24 would overflow a
// signed int.
UInt32 get_ui32(Byte const *p)
{
    return UInt32(p[0]) | (UInt32(p[1]) << 8) | (UInt32(p[2]) << 16) | (UInt32(p[3]) << 24);
}

UInt64 get_ui64(Byte const *p)
{
    return UInt64(get_ui32(p)) | (UInt64(get_ui32(p + 4)) << 32);
}

// A bounded view of header bytes; running past its end is a damaged header.
class header_data
{
public:
    // The view borrows the bytes: they must outlive it and every view split from it.
    header_data(Byte const *data, std::size_t size) noexcept : m_data(data), m_left(size) {}

    std::size_t left() const noexcept { return m_left; }

    SRes byte(Byte &value) noexcept
    {
        if (m_left == 0)
            return SZ_ERROR_ARCHIVE;
        value = *m_data++;
        --m_left;
        return SZ_OK;
    }

    SRes uint32(UInt32 &value) noexcept
    {
        // The length is tested before anything moves, so a refused read leaves the position where
        // it was.
        if (m_left < 4)
            return SZ_ERROR_ARCHIVE;
        value = get_ui32(m_data);
        skip_unchecked(4);
        return SZ_OK;
    }

    SRes uint64(UInt64 &value) noexcept
    {
        if (m_left < 8)
            return SZ_ERROR_ARCHIVE;
        value = get_ui64(m_data);
        skip_unchecked(8);
        return SZ_OK;
    }

    // The variable-length form: the leading one bits of the first byte count the bytes that follow.
    SRes number(UInt64 &value) noexcept
    {
        Byte first;
        RINOK(byte(first));
        // Bytes 0x81 0x02 show the form: one leading one bit gives extra = 1, the byte that
        // follows gives low = 0x02, and the first byte's remaining bits (0x81 & 0x3f = 1) go above
        // it, making 0x102, or 258.
        unsigned extra = 0;
        while ((extra < 8) && (first & (0x80 >> extra)))
            ++extra;
        if (m_left < extra)
            return SZ_ERROR_ARCHIVE;
        UInt64 low = 0;
        for (unsigned i = 0; i < extra; ++i)
            low |= UInt64(m_data[i]) << (8 * i);
        skip_unchecked(extra);
        value = low;
        // With seven or eight extra bytes the first byte has no value bits left. Skipping the step
        // also avoids a shift by 64, which is undefined for a 64-bit value.
        if (extra < 7)
            value |= UInt64(first & (0x7fU >> extra)) << (8 * extra);
        return SZ_OK;
    }

    // A count of records that follow, each at least one byte long.
    SRes count(UInt32 &value) noexcept
    {
        UInt64 n;
        RINOK(number(n));
        // A count of 1000 with 40 bytes left is refused here, before a caller sizes a vector by
        // it. Staying below k7zNoFolder makes the narrowing lossless and keeps that marker
        // distinct from every real index.
        if ((n > m_left) || (n >= k7zNoFolder))
            return SZ_ERROR_ARCHIVE;
        value = UInt32(n);
        return SZ_OK;
    }

    SRes skip(UInt64 size) noexcept
    {
        if (size > m_left)
            return SZ_ERROR_ARCHIVE;
        skip_unchecked(std::size_t(size));
        return SZ_OK;
    }

    // Splits off the next `size` bytes.
    SRes split(UInt64 size, header_data &part) noexcept
    {
        // Comparing in 64 bits before the cast keeps a huge recorded size from being cut down to
        // one that seems to fit.
        if (size > m_left)
            return SZ_ERROR_ARCHIVE;
        part = header_data(m_data, std::size_t(size));
        skip_unchecked(std::size_t(size));
        return SZ_OK;
    }

    Byte const *data() const noexcept { return m_data; }

    // One bit per item, the first in the top bit.
    SRes bits(std::size_t count, std::vector<bool> &result)
    {
        // Rounded up to whole bytes: 10 items take 2 bytes, and item 9 is bit 6 of the second one.
        std::size_t const bytes = (count + 7) / 8;
        if (bytes > m_left)
            return SZ_ERROR_ARCHIVE;
        result.assign(count, false);
        for (std::size_t i = 0; i < count; ++i)
            result[i] = (m_data[i / 8] >> (7 - (i % 8))) & 1;
        skip_unchecked(bytes);
        return SZ_OK;
    }

    // A byte saying all are defined, or a bit for each.
    SRes defined(std::size_t count, std::vector<bool> &result)
    {
        Byte all;
        RINOK(byte(all));
        // Any nonzero byte means that all items are defined, and then no bit list follows.
        if (all)
        {
            result.assign(count, true);
            return SZ_OK;
        }
        return bits(count, result);
    }

    // CRCs of `count` items, where defined.
    SRes digests(std::size_t count, std::vector<bool> &defs, std::vector<UInt32> &values)
    {
        RINOK(defined(count, defs));
        // Items without a CRC take no bytes in the header and keep 0 here, so a value means
        // something only together with its entry in defs.
        values.assign(count, 0);
        for (std::size_t i = 0; i < count; ++i)
        {
            if (defs[i])
                RINOK(uint32(values[i]));
        }
        return SZ_OK;
    }

private:
    void skip_unchecked(std::size_t size) noexcept
    {
        m_data += size;
        m_left -= size;
    }

    Byte const *m_data;
    std::size_t m_left;
};

// The byte is consumed whether or not it matches; callers give up on a mismatch, so nothing reads
// on from there.
SRes expect(header_data &data, Byte id)
{
    Byte got;
    RINOK(data.byte(got));
    return (got == id) ? SZ_OK : SZ_ERROR_ARCHIVE;
}

// The parts of a streams description, before members are matched to them.
struct streams_info
{
    // The three vectors run in parallel, one entry per member stream. Folders without member
    // streams add no entries.
    std::vector<UInt64> SubSizes; // every member stream, folder by folder
    std::vector<bool> SubCrcDefined;
    std::vector<UInt32> SubCrcs;
};

// Fills m_db from header bytes in the order the format lays them down, since later sections are
// checked against earlier ones: folders against packed streams, member streams against folders,
// members against member streams. streams() also serves alone, for the description of a packed
// header. After an error m_db is left partly filled and must be discarded.
class header_reader
{
public:
    header_reader(CSzArEx &db, UInt64 fileLength, std::size_t headerSize)
        : m_db(db), m_file_length(fileLength), m_header_size(headerSize)
    {
    }

    SRes streams(header_data &data, streams_info &info);
    SRes header(header_data &data);

private:
    SRes pack_info(header_data &data);
    SRes folder(header_data &data, CSzFolder &folder);
    SRes check_graph(CSzFolder const &folder, UInt32 numIn);
    SRes unpack_info(header_data &data);
    SRes substreams_info(header_data &data, streams_info &info);
    SRes files_info(header_data &data, streams_info const &info);

    CSzArEx &m_db;
    UInt64 const m_file_length;
    std::size_t const m_header_size; // bounds totals that no single count can
};

SRes header_reader::pack_info(header_data &data)
{
    UInt64 packPos;
    UInt32 numPackStreams;
    // packPos counts from the end of the signature header, not from the start of the file.
    RINOK(data.number(packPos));
    RINOK(data.count(numPackStreams));

    std::vector<UInt64> sizes;
    for (;;)
    {
        Byte id;
        RINOK(data.byte(id));
        if (id == k_end)
            break;
        if (id == k_size)
        {
            // The count was bounded by the bytes left, so this allocation cannot outgrow the
            // header. A later size list would overwrite the earlier one.
            sizes.resize(numPackStreams);
            for (UInt64 &size : sizes)
                RINOK(data.number(size));
        }
        else if (id == k_crc)
        {
            // CRCs of packed streams are read only to get past them; nothing is kept.
            std::vector<bool> defs;
            std::vector<UInt32> crcs;
            RINOK(data.digests(numPackStreams, defs, crcs));
        }
        else
        {
            return SZ_ERROR_ARCHIVE;
        }
    }
    // Without a size list the vector is still empty, which is accepted only when there are no
    // packed streams.
    if (sizes.size() != numPackStreams)
        return SZ_ERROR_ARCHIVE;

    // Packed data lies between the signature header and the file's end.
    UInt64 const dataLength = m_file_length - k7zSignatureHeaderSize;
    if (packPos > dataLength)
        return SZ_ERROR_INPUT_EOF;
    UInt64 pos = packPos;
    // One entry more than there are streams, so that stream i spans entries i to i + 1. Streams of
    // 10 and 20 bytes at packPos 5 give 5, 15 and 35, each plus the signature header's size.
    m_db.PackPositions.resize(std::size_t(numPackStreams) + 1);
    for (UInt32 i = 0; i < numPackStreams; ++i)
    {
        m_db.PackPositions[i] = k7zSignatureHeaderSize + pos;
        // pos never passes dataLength, so the subtraction cannot wrap, whereas pos + sizes[i]
        // could with a damaged size.
        if (sizes[i] > (dataLength - pos))
            return SZ_ERROR_INPUT_EOF;
        pos += sizes[i];
    }
    m_db.PackPositions[numPackStreams] = k7zSignatureHeaderSize + pos;
    return SZ_OK;
}

SRes header_reader::folder(header_data &data, CSzFolder &folder)
{
    UInt32 numCoders;
    RINOK(data.count(numCoders));
    if (numCoders == 0)
        return SZ_ERROR_ARCHIVE;
    folder.Coders.resize(numCoders);
    UInt64 numIn = 0;
    UInt64 numOut = 0;
    for (CSzCoderInfo &coder : folder.Coders)
    {
        Byte flags;
        RINOK(data.byte(flags));
        // The low four bits give the length of the method ID, 0x10 says that stream counts follow
        // and 0x20 that properties follow. An ID of at most 8 bytes fits the 64-bit MethodID.
        coder.IdSize = flags & 0x0f;
        if ((coder.IdSize > 8) || (flags & 0xc0)) // alternative methods and the reserved bit
            return SZ_ERROR_UNSUPPORTED;
        if (coder.IdSize > data.left())
            return SZ_ERROR_ARCHIVE;
        // The ID is stored with its high byte first, unlike the other integers: bytes 03 01 01
        // become 0x030101.
        for (unsigned i = 0; i < coder.IdSize; ++i)
            coder.MethodID = (coder.MethodID << 8) | data.data()[i];
        RINOK(data.skip(coder.IdSize));
        // A coder without explicit counts has one input and one output.
        coder.NumInStreams = coder.NumOutStreams = 1;
        if (flags & 0x10)
        {
            RINOK(data.count(coder.NumInStreams));
            RINOK(data.count(coder.NumOutStreams));
        }
        numIn += coder.NumInStreams;
        numOut += coder.NumOutStreams;
        // Each count is bounded by the bytes left, but many coders could repeat a large one. The
        // running totals are bounded too, since the vectors below are sized by them.
        if ((numIn > m_header_size) || (numOut > m_header_size))
            return SZ_ERROR_ARCHIVE;
        if (flags & 0x20)
        {
            UInt32 propsSize;
            RINOK(data.count(propsSize));
            // count() made sure that propsSize bytes are left, so the range is valid; the bytes
            // are copied because the header buffer does not outlive opening.
            coder.Props.assign(data.data(), data.data() + propsSize);
            RINOK(data.skip(propsSize));
        }
    }
    if (numOut == 0)
        return SZ_ERROR_ARCHIVE;

    // Every output but one feeds another coder, so the number of pairs is not stored. Seven inputs
    // and four outputs mean 3 pairs, leaving 4 inputs to be fed by packed streams.
    std::size_t const numBindPairs = std::size_t(numOut - 1);
    if (numIn <= numBindPairs)
        return SZ_ERROR_ARCHIVE; // no packed stream
    std::vector<bool> inBound(std::size_t(numIn), false);
    std::vector<bool> outBound(std::size_t(numOut), false);
    folder.BindPairs.resize(numBindPairs);
    for (CSzBindPair &pair : folder.BindPairs)
    {
        UInt64 in;
        UInt64 out;
        RINOK(data.number(in));
        RINOK(data.number(out));
        // An input takes its data from one place and an output goes to one place, so an index seen
        // before is as wrong as one out of range.
        if ((in >= numIn) || (out >= numOut) || inBound[in] || outBound[out])
            return SZ_ERROR_ARCHIVE;
        inBound[in] = outBound[out] = true;
        pair.InIndex = UInt32(in);
        pair.OutIndex = UInt32(out);
    }

    std::size_t const numPacked = std::size_t(numIn) - numBindPairs;
    if (numPacked == 1)
    {
        // A single packed stream has no index in the header, since only one input is left unbound.
        auto const unbound = std::find(inBound.begin(), inBound.end(), false);
        folder.PackStreams.push_back(UInt32(unbound - inBound.begin()));
    }
    else
    {
        // Each index takes at least one byte, so this bounds the loop before it starts.
        if (numPacked > data.left())
            return SZ_ERROR_ARCHIVE;
        for (std::size_t i = 0; i < numPacked; ++i)
        {
            UInt64 in;
            RINOK(data.number(in));
            // inBound also holds the inputs fed by other coders, so a packed stream can neither
            // share such an input nor be listed twice.
            if ((in >= numIn) || inBound[in])
                return SZ_ERROR_ARCHIVE;
            inBound[in] = true;
            folder.PackStreams.push_back(UInt32(in));
        }
    }
    // The pairs bound numOut - 1 different outputs, so exactly one is left and the search
    // succeeds. That output carries the folder's decoded data.
    folder.MainOutStream = UInt32(std::find(outBound.begin(), outBound.end(), false) - outBound.begin());
    return check_graph(folder, UInt32(numIn));
}

// Every coder must feed, directly or not, the folder's output, and no data may go round in a
// circle: sorting the coders so that each comes after those feeding it must take them all.
SRes header_reader::check_graph(CSzFolder const &folder, UInt32 numIn)
{
    std::size_t const numCoders = folder.Coders.size();
    // Streams are numbered through the whole folder, coder after coder. These tables turn such an
    // index back into its coder; numIn must be the sum of the coders' inputs for the first one to
    // fit.
    std::vector<UInt32> inCoder(numIn); // coder of each input
    std::vector<UInt32> outCoder;       // coder of each output
    for (std::size_t c = 0, in = 0; c < numCoders; ++c)
    {
        for (UInt32 i = 0; i < folder.Coders[c].NumInStreams; ++i)
            inCoder[in++] = UInt32(c);
        outCoder.insert(outCoder.end(), folder.Coders[c].NumOutStreams, UInt32(c));
    }

    // Edges from producer to consumer, grouped by producer.
    std::vector<UInt32> pending(numCoders, 0); // inputs still waiting for their producer
    std::vector<UInt32> first(numCoders + 1, 0);
    for (CSzBindPair const &pair : folder.BindPairs)
    {
        ++pending[inCoder[pair.InIndex]];
        // Counted one place further on, so that the running sum below turns counts into starts.
        // With coders 0 and 1 both feeding coder 2, the counts 0, 1, 1, 0 become 0, 1, 2, 2: the
        // consumers of coder 0 are at entry 0, those of coder 1 at entry 1, and coder 2 has none.
        ++first[outCoder[pair.OutIndex] + 1];
    }
    for (std::size_t c = 0; c < numCoders; ++c)
        first[c + 1] += first[c];
    std::vector<UInt32> consumers(folder.BindPairs.size());
    // A copy of the starts, advanced as entries are placed; first itself must stay intact for the
    // walk below.
    std::vector<UInt32> fill(first.begin(), first.end() - 1);
    for (CSzBindPair const &pair : folder.BindPairs)
        consumers[fill[outCoder[pair.OutIndex]]++] = inCoder[pair.InIndex];

    // Used as a stack. The order in which coders leave it does not matter, as only their number is
    // compared at the end.
    std::vector<UInt32> ready;
    for (std::size_t c = 0; c < numCoders; ++c)
    {
        if (pending[c] == 0)
            ready.push_back(UInt32(c));
    }
    std::size_t sorted = 0;
    while (!ready.empty())
    {
        UInt32 const c = ready.back();
        ready.pop_back();
        ++sorted;
        for (UInt32 e = first[c]; e < first[c + 1]; ++e)
        {
            // A coder taking several inputs from others becomes ready only when the last of them
            // is served. In a circle each coder waits for another, so none of them gets here with
            // 0 and the total falls short.
            if (--pending[consumers[e]] == 0)
                ready.push_back(consumers[e]);
        }
    }
    return (sorted == numCoders) ? SZ_OK : SZ_ERROR_ARCHIVE;
}

SRes header_reader::unpack_info(header_data &data)
{
    RINOK(expect(data, k_folder));
    UInt32 numFolders;
    RINOK(data.count(numFolders));
    Byte external;
    RINOK(data.byte(external));
    // A nonzero byte says that the folder records are stored elsewhere, in a stream this reader
    // does not load.
    if (external != 0)
        return SZ_ERROR_UNSUPPORTED;

    m_db.Folders.resize(numFolders);
    UInt64 packStreams = 0;
    for (CSzFolder &folder : m_db.Folders)
    {
        RINOK(this->folder(data, folder));
        // Folders take the packed streams in order: if the first uses 4, the second starts at
        // index 4.
        folder.FirstPackStream = UInt32(packStreams);
        packStreams += folder.PackStreams.size();
    }
    // PackPositions has one entry more than there are streams, or none at all when the pack info
    // was absent. Packed streams that no folder uses are accepted.
    if (packStreams > (m_db.PackPositions.empty() ? 0 : m_db.PackPositions.size() - 1))
        return SZ_ERROR_ARCHIVE;

    // The sizes come only after all the folder records, in the same folder order, with one for
    // each coder output rather than one per folder.
    RINOK(expect(data, k_coders_unpack_size));
    for (CSzFolder &folder : m_db.Folders)
    {
        UInt64 outputs = 0;
        for (CSzCoderInfo const &coder : folder.Coders)
            outputs += coder.NumOutStreams;
        if (outputs > data.left())
            return SZ_ERROR_ARCHIVE;
        folder.UnpackSizes.resize(std::size_t(outputs));
        for (UInt64 &size : folder.UnpackSizes)
            RINOK(data.number(size));
    }

    for (;;)
    {
        Byte id;
        RINOK(data.byte(id));
        if (id == k_end)
            return SZ_OK;
        if (id != k_crc)
            return SZ_ERROR_ARCHIVE;
        std::vector<bool> defs;
        std::vector<UInt32> crcs;
        RINOK(data.digests(numFolders, defs, crcs));
        for (UInt32 i = 0; i < numFolders; ++i)
        {
            // An undefined CRC is stored as 0 with its flag false, so the flag has to be tested
            // before the value is used.
            m_db.Folders[i].UnpackCrcDefined = defs[i];
            m_db.Folders[i].UnpackCrc = crcs[i];
        }
    }
}

SRes header_reader::substreams_info(header_data &data, streams_info &info)
{
    Byte id;
    RINOK(data.byte(id));
    if (id == k_num_unpack_stream)
    {
        // Many folders could each claim a large count that fits the bytes left, so the sum is
        // bounded as well. Without this property the folders keep the counts they already have.
        UInt64 total = 0;
        for (CSzFolder &folder : m_db.Folders)
        {
            RINOK(data.count(folder.NumUnpackStreams));
            total += folder.NumUnpackStreams;
            if (total > m_header_size)
                return SZ_ERROR_ARCHIVE;
        }
        RINOK(data.byte(id));
    }

    // The sizes have no count of their own: how many to read follows from the folders' member
    // counts.
    bool const haveSizes = (id == k_size);
    for (CSzFolder const &folder : m_db.Folders)
    {
        if (folder.NumUnpackStreams == 0)
            continue;
        UInt64 const folderSize = folder.UnpackSize();
        UInt64 sum = 0;
        if (folder.NumUnpackStreams > 1)
        {
            if (!haveSizes)
                return SZ_ERROR_ARCHIVE;
            // Only the first NumUnpackStreams - 1 sizes are stored, and the last member gets the
            // rest. A folder of 100 bytes with three members stores 30 and 50, leaving 20.
            for (UInt32 i = 1; i < folder.NumUnpackStreams; ++i)
            {
                UInt64 size;
                RINOK(data.number(size));
                // sum stays within folderSize, so the difference cannot wrap and the remainder
                // pushed below is never negative.
                if (size > (folderSize - sum))
                    return SZ_ERROR_ARCHIVE; // members larger than their folder
                sum += size;
                info.SubSizes.push_back(size);
            }
        }
        info.SubSizes.push_back(folderSize - sum);
    }
    // id still holds k_size here; without sizes it already holds the property that follows.
    if (haveSizes)
        RINOK(data.byte(id));

    // A folder holding one member whose folder CRC is known gives that member its CRC.
    std::size_t const numStreams = info.SubSizes.size();
    info.SubCrcDefined.assign(numStreams, false);
    info.SubCrcs.assign(numStreams, 0);
    // The list leaves out members whose CRC is known from their folder. With one such folder and
    // another of three members it has 3 entries, not 4.
    std::size_t unknown = 0;
    for (CSzFolder const &folder : m_db.Folders)
    {
        if (!((folder.NumUnpackStreams == 1) && folder.UnpackCrcDefined))
            unknown += folder.NumUnpackStreams;
    }

    for (;;)
    {
        if (id == k_end)
            break;
        if (id != k_crc)
            return SZ_ERROR_ARCHIVE;
        std::vector<bool> defs;
        std::vector<UInt32> crcs;
        RINOK(data.digests(unknown, defs, crcs));
        // stream counts all member streams, next only those in the list. A member with its
        // folder's CRC advances the first but not the second, which keeps the later digests with
        // their own members.
        std::size_t stream = 0;
        std::size_t next = 0;
        for (CSzFolder const &folder : m_db.Folders)
        {
            if ((folder.NumUnpackStreams == 1) && folder.UnpackCrcDefined)
            {
                info.SubCrcDefined[stream] = true;
                info.SubCrcs[stream] = folder.UnpackCrc;
                ++stream;
                continue;
            }
            for (UInt32 i = 0; i < folder.NumUnpackStreams; ++i, ++stream, ++next)
            {
                info.SubCrcDefined[stream] = defs[next];
                info.SubCrcs[stream] = crcs[next];
            }
        }
        RINOK(data.byte(id));
    }

    // Without a CRC list, single-member folders still pass their CRC on.
    std::size_t stream = 0;
    for (CSzFolder const &folder : m_db.Folders)
    {
        if ((folder.NumUnpackStreams == 1) && folder.UnpackCrcDefined)
        {
            info.SubCrcDefined[stream] = true;
            info.SubCrcs[stream] = folder.UnpackCrc;
        }
        stream += folder.NumUnpackStreams;
    }
    return SZ_OK;
}

SRes header_reader::streams(header_data &data, streams_info &info)
{
    Byte id;
    RINOK(data.byte(id));
    // Each section is optional, but the order is fixed. Every branch leaves the following ID in
    // id, so a section that is out of place or unknown fails the test for k_end at the bottom.
    if (id == k_pack_info)
    {
        RINOK(pack_info(data));
        RINOK(data.byte(id));
    }
    if (id == k_unpack_info)
    {
        RINOK(unpack_info(data));
        RINOK(data.byte(id));
    }
    if (id == k_substreams_info)
    {
        RINOK(substreams_info(data, info));
        RINOK(data.byte(id));
    }
    else
    {
        // One member per folder, with the folder's size and CRC.
        for (CSzFolder const &folder : m_db.Folders)
        {
            info.SubSizes.push_back(folder.UnpackSize());
            info.SubCrcDefined.push_back(folder.UnpackCrcDefined);
            info.SubCrcs.push_back(folder.UnpackCrc);
        }
    }
    return (id == k_end) ? SZ_OK : SZ_ERROR_ARCHIVE;
}

// Names: UTF-16LE, each ended by a 0 unit, exactly one per member.
SRes read_names(header_data &data, UInt32 numFiles, CSzArEx &db)
{
    Byte external;
    RINOK(data.byte(external));
    if (external != 0)
        return SZ_ERROR_UNSUPPORTED;
    if (data.left() % 2)
        return SZ_ERROR_ARCHIVE;
    // The property was split off beforehand, so all of its remaining bytes are names, and the
    // vector is no larger than the header data it comes from.
    std::size_t const units = data.left() / 2;
    Byte const *const raw = data.data();
    db.FileNames.resize(units);
    // Entry n is where name n starts and entry n + 1 where it ends, terminator included. The names
    // "a" and "bc" fill 5 units and give 0, 2, 5.
    db.FileNameOffsets.assign(std::size_t(numFiles) + 1, 0);
    std::size_t name = 0;
    for (std::size_t i = 0; i < units; ++i)
    {
        char16_t const unit = char16_t(raw[2 * i] | (raw[2 * i + 1] << 8));
        db.FileNames[i] = unit;
        if (unit == 0)
        {
            // Checked before the increment below, which would otherwise write past the last
            // offset.
            if (name == numFiles)
                return SZ_ERROR_ARCHIVE; // more names than members
            db.FileNameOffsets[++name] = i + 1;
        }
    }
    if ((name != numFiles) || (db.FileNameOffsets[numFiles] != units))
        return SZ_ERROR_ARCHIVE; // a name without its terminator, or too few names
    return SZ_OK;
}

// Times and attributes: which members have one, then the values of those.
SRes read_defined_values(header_data &data, UInt32 numFiles, unsigned width, std::vector<bool> &defs,
                         std::vector<UInt64> &values)
{
    RINOK(data.defined(numFiles, defs));
    // This byte stands between the definition bits and the values, so it can be read only after
    // the bits.
    Byte external;
    RINOK(data.byte(external));
    if (external != 0)
        return SZ_ERROR_UNSUPPORTED;
    // Indexed by member, not by position among the defined values: members without one keep 0 and
    // take no bytes.
    values.assign(numFiles, 0);
    for (UInt32 i = 0; i < numFiles; ++i)
    {
        if (!defs[i])
            continue;
        if (width == 8)
        {
            RINOK(data.uint64(values[i]));
        }
        else
        {
            UInt32 value;
            RINOK(data.uint32(value));
            values[i] = value;
        }
    }
    return SZ_OK;
}

SRes header_reader::files_info(header_data &data, streams_info const &info)
{
    UInt32 numFiles;
    RINOK(data.count(numFiles));

    // Every property is optional. These defaults describe members that have data but no time and
    // no attributes.
    std::vector<bool> emptyStream(numFiles, false);
    std::vector<bool> emptyFile;
    std::vector<bool> mtimeDefs(numFiles, false);
    std::vector<UInt64> mtimes(numFiles, 0);
    std::vector<bool> attribDefs(numFiles, false);
    std::vector<UInt64> attribs(numFiles, 0);
    std::size_t numEmpty = 0;
    bool haveNames = false;

    for (;;)
    {
        Byte type;
        RINOK(data.byte(type));
        if (type == k_end)
            break;
        UInt64 size;
        RINOK(data.number(size));
        header_data property(nullptr, 0);
        // The property gets a view of its own, so a damaged one cannot read into the next. data
        // has already moved past it, which is how types that are not handled get skipped.
        RINOK(data.split(size, property));
        switch (type)
        {
        case k_empty_stream:
            RINOK(property.bits(numFiles, emptyStream));
            // The empty-file list has one bit for each member without a stream, not for each
            // member, so it needs this number first. Flags read earlier were sized by another
            // number and are dropped.
            numEmpty = std::size_t(std::count(emptyStream.begin(), emptyStream.end(), true));
            emptyFile.clear();
            break;
        case k_empty_file:
            RINOK(property.bits(numEmpty, emptyFile));
            break;
        case k_name:
            RINOK(read_names(property, numFiles, m_db));
            haveNames = true;
            break;
        case k_mtime:
            RINOK(read_defined_values(property, numFiles, 8, mtimeDefs, mtimes));
            break;
        case k_win_attributes:
            RINOK(read_defined_values(property, numFiles, 4, attribDefs, attribs));
            break;
        default:
            break; // times of creation and access, padding, and anything newer
        }
    }
    if (!emptyFile.empty() && (emptyFile.size() != numEmpty))
        return SZ_ERROR_ARCHIVE;
    if (!haveNames)
    {
        // Nameless members still get a name each, consisting of only the terminator: for three
        // members the offsets are 0, 1, 2, 3.
        m_db.FileNames.assign(numFiles, 0);
        m_db.FileNameOffsets.resize(std::size_t(numFiles) + 1);
        for (std::size_t i = 0; i <= numFiles; ++i)
            m_db.FileNameOffsets[i] = i;
    }

    // Members with data take the folders' member streams in order.
    m_db.Files.resize(numFiles);
    // Members without data keep this marker, by which extraction returns an empty result without
    // decoding anything.
    m_db.FileToFolder.assign(numFiles, k7zNoFolder);
    // Positions run through all folders as if they were one stream. Members of 10 and 5 bytes in
    // one folder and 7 in the next give 0, 10, 15, 22 and folder starts 0, 15, so the third member
    // begins at 15 - 15 = 0 in its own folder.
    m_db.UnpackPositions.assign(std::size_t(numFiles) + 1, 0);
    m_db.FolderUnpackStart.assign(m_db.Folders.size(), 0);
    std::size_t folder = 0;
    UInt32 inFolder = 0;
    std::size_t stream = 0;
    std::size_t empty = 0;
    UInt64 pos = 0;
    for (UInt32 i = 0; i < numFiles; ++i)
    {
        CSzFileItem &file = m_db.Files[i];
        file.MTimeDefined = mtimeDefs[i];
        file.MTime = mtimes[i];
        file.AttribDefined = attribDefs[i];
        file.Attrib = UInt32(attribs[i]);
        // Set before the test for empty members, so such a member starts where the next one does
        // and has size 0.
        m_db.UnpackPositions[i] = pos;
        if (emptyStream[i])
        {
            // A member without a stream is an empty file only if its bit says so; without the list
            // it is a directory. empty counts these members alone, matching the list's indexing.
            file.IsDir = emptyFile.empty() || !emptyFile[empty];
            ++empty;
            continue;
        }
        // A loop rather than a single step, because folders with no member streams may follow one
        // another and each of them is passed over here.
        while ((folder < m_db.Folders.size()) && (inFolder == m_db.Folders[folder].NumUnpackStreams))
        {
            ++folder;
            inFolder = 0;
        }
        if ((folder == m_db.Folders.size()) || (stream == info.SubSizes.size()))
            return SZ_ERROR_ARCHIVE; // more members with data than streams
        if (inFolder == 0)
            m_db.FolderUnpackStart[folder] = pos;
        file.HasStream = true;
        file.CrcDefined = info.SubCrcDefined[stream];
        file.Crc = info.SubCrcs[stream];
        m_db.FileToFolder[i] = UInt32(folder);
        UInt64 const size = info.SubSizes[stream];
        // Each size fits its folder, but folder sizes are taken from the header as they are, so
        // the sum over many folders could wrap.
        if (size > (~UInt64(0) - pos))
            return SZ_ERROR_ARCHIVE;
        pos += size;
        ++stream;
        ++inFolder;
    }
    m_db.UnpackPositions[numFiles] = pos;
    // Streams left over without a member are an error, just as members without a stream are.
    return (stream == info.SubSizes.size()) ? SZ_OK : SZ_ERROR_ARCHIVE;
}

SRes header_reader::header(header_data &data)
{
    Byte id;
    RINOK(data.byte(id));
    if (id == k_archive_properties)
    {
        // Each archive property carries its size, so all of them are passed over without being
        // interpreted.
        for (;;)
        {
            Byte type;
            RINOK(data.byte(type));
            if (type == k_end)
                break;
            UInt64 size;
            RINOK(data.number(size));
            RINOK(data.skip(size));
        }
        RINOK(data.byte(id));
    }
    if (id == k_additional_streams_info)
        return SZ_ERROR_UNSUPPORTED; // only ever used for external property data

    // Stays empty when there is no streams section; a files section can then hold only members
    // without data.
    streams_info info;
    if (id == k_main_streams_info)
    {
        RINOK(streams(data, info));
        RINOK(data.byte(id));
    }
    if (id == k_files_info)
    {
        RINOK(files_info(data, info));
        RINOK(data.byte(id));
    }
    else if (!info.SubSizes.empty())
    {
        return SZ_ERROR_ARCHIVE; // data without members
    }
    else
    {
        // The offset tables keep their closing entry even with no members, so they hold one
        // element instead of none.
        m_db.UnpackPositions.assign(1, 0);
        m_db.FileNameOffsets.assign(1, 0);
        m_db.FolderUnpackStart.assign(m_db.Folders.size(), 0);
    }
    return (id == k_end) ? SZ_OK : SZ_ERROR_ARCHIVE;
}

SRes open_archive(CSzArEx *p, ILookInStream *inStream, ISzAlloc *allocTemp)
{
    Int64 end = 0;
    RINOK(inStream->Seek(inStream, &end, SZ_SEEK_END));
    UInt64 const fileLength = UInt64(end);

    Byte start[k7zSignatureHeaderSize];
    std::size_t got = 0;
    RINOK(LookInStream_SeekTo(inStream, 0));
    // Read may deliver less than was asked for, so it is repeated until the buffer is full or a
    // size of 0 reports the end.
    while (got < sizeof(start))
    {
        std::size_t size = sizeof(start) - got;
        RINOK(inStream->Read(inStream, start + got, &size));
        if (size == 0)
            break;
        got += size;
    }
    // The signature is tested before the length: a short file of another kind is then no archive,
    // while a 7z file cut off inside this header is reported as truncated.
    if ((got < sizeof(k_signature)) || std::memcmp(start, k_signature, sizeof(k_signature)))
        return SZ_ERROR_NO_ARCHIVE;
    if (got < sizeof(start))
        return SZ_ERROR_INPUT_EOF;
    if (start[6] != 0) // major version
        return SZ_ERROR_NO_ARCHIVE;
    // The CRC at byte 8 covers the 20 bytes from 12 on, which hold the next header's offset, size
    // and CRC, so it is checked before they are used.
    if (k_check_header_crcs && (Sz_Crc32(start + 12, 20) != get_ui32(start + 8)))
        return SZ_ERROR_CRC;

    UInt64 const nextOffset = get_ui64(start + 12);
    UInt64 const nextSize = get_ui64(start + 20);
    UInt32 const nextCrc = get_ui32(start + 28);
    UInt64 const dataLength = (fileLength > k7zSignatureHeaderSize) ? (fileLength - k7zSignatureHeaderSize) : 0;
    if (nextSize == 0)
    {
        // An archive without members.
        p->UnpackPositions.assign(1, 0);
        p->FileNameOffsets.assign(1, 0);
        return SZ_OK;
    }
    // Written as a subtraction so that a huge offset and size cannot wrap to a small sum. It also
    // bounds the allocation below by the file's length.
    if ((nextOffset > dataLength) || (nextSize > (dataLength - nextOffset)))
        return SZ_ERROR_INPUT_EOF;

    // The header is read whole into memory, from the temporary pool.
    sz_memory buffer(allocTemp);
    RINOK(buffer.allocate(std::size_t(nextSize)));
    RINOK(LookInStream_SeekTo(inStream, k7zSignatureHeaderSize + nextOffset));
    RINOK(LookInStream_Read(inStream, buffer.data(), buffer.size()));
    if (k_check_header_crcs && (Sz_Crc32(buffer.data(), buffer.size()) != nextCrc))
        return SZ_ERROR_CRC;

    header_data data(buffer.data(), buffer.size());
    Byte id;
    RINOK(data.byte(id));
    if (id == k_encoded_header)
    {
        // The real header is packed in a folder of its own.
        CSzArEx packed;
        streams_info info;
        // The packed header's streams go into a separate database, so they do not mix with the
        // archive's own folders in p.
        RINOK(header_reader(packed, fileLength, buffer.size()).streams(data, info));
        if (packed.Folders.empty())
            return SZ_ERROR_ARCHIVE;
        if (packed.Folders.size() > 1)
            return SZ_ERROR_UNSUPPORTED;
        Byte *decoded = nullptr;
        std::size_t capacity = 0;
        // allocTemp is also passed as the main allocator, because buffer takes the result over and
        // frees it through allocTemp. On failure the block is already released, so returning early
        // leaks nothing.
        SRes const res = SzFolder_Decode(&packed, 0, inStream, &decoded, &capacity, allocTemp, allocTemp);
        // Copied before the result is tested, since packed is gone once the function returns and
        // the caller needs the method's name.
        p->UnsupportedMethod = packed.UnsupportedMethod;
        RINOK(res);
        // The block may be larger than what was decoded, so the folder's size, not capacity,
        // limits the parsing.
        std::size_t const size = std::size_t(packed.Folders[0].UnpackSize());
        // This frees the first header, which data still points into, so data must be set anew
        // before it is read again.
        buffer.adopt(decoded, size);
        data = header_data(buffer.data(), buffer.size());
        RINOK(data.byte(id));
        if (id == k_encoded_header)
            return SZ_ERROR_UNSUPPORTED;
    }
    if (id != k_header)
        return SZ_ERROR_ARCHIVE;
    // buffer.size() is now the size of the unpacked header where there was one, so the totals are
    // bounded by the bytes actually parsed.
    return header_reader(*p, fileLength, buffer.size()).header(data);
}

} // anonymous namespace

// Leaves a valid archive of no members: both offset tables hold the single closing entry that they
// have for any number of members.
void SzArEx_Init(CSzArEx *p)
{
    *p = CSzArEx();
    p->UnpackPositions.assign(1, 0);
    p->FileNameOffsets.assign(1, 0);
}

void SzArEx_Free(CSzArEx *p, ISzAlloc *)
{
    SzArEx_Init(p);
}

SRes SzArEx_Open(CSzArEx *p, ILookInStream *inStream, ISzAlloc *allocMain, ISzAlloc *allocTemp)
{
    // Growing the vectors may throw, and the exception is turned into an error code here. The
    // handler assigns a plain CSzArEx instead of calling SzArEx_Init, whose assignments allocate
    // and could throw again.
    try
    {
        SzArEx_Free(p, allocMain);
        SRes const res = open_archive(p, inStream, allocTemp);
        if (res != SZ_OK)
        {
            // The half-read database is discarded after a failure, but the unsupported method's
            // name is carried across the reset so that the caller can report it.
            std::string unsupported = std::move(p->UnsupportedMethod);
            SzArEx_Free(p, allocMain);
            p->UnsupportedMethod = std::move(unsupported);
        }
        return res;
    }
    catch (std::bad_alloc const &)
    {
        *p = CSzArEx();
        return SZ_ERROR_MEM;
    }
}

// Returns the length in UTF-16 units, counting the terminator. A first call with a null dest gives
// the room needed, and a second one copies that many units without checking dest's size. fileIndex
// must be below the number of members, as it is not checked either.
std::size_t SzArEx_GetFileNameUtf16(CSzArEx const *p, std::size_t fileIndex, char16_t *dest)
{
    std::size_t const start = p->FileNameOffsets[fileIndex];
    std::size_t const length = p->FileNameOffsets[fileIndex + 1] - start;
    if (dest)
        std::copy_n(p->FileNames.data() + start, length, dest);
    return length;
}
