// Decoding one folder: a linear chain of at most four coders over one packed stream. Plain LZMA
// goes through the SDK's LzmaDec straight into the block; LZMA2, and either LZMA under the delta
// and branch filters, through liblzma as one raw chain (a liblzma filter cannot sit on LzmaDec's
// output); Deflate through zlib. A folder with PPMd or BCJ2 goes to libarchive (7zlibarchive.cpp). The block grows
// geometrically with the bytes really decoded, so a header that claims a huge folder costs only what its data produces.
#include "7zdecode.h"

#include <lzma.h>
#include <lzma/LzmaDec.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{

// Method IDs, as CSzCoderInfo holds them, with their ID length.
struct method_id
{
    UInt64 id;
    unsigned size;
    bool operator==(CSzCoderInfo const &coder) const { return (coder.MethodID == id) && (coder.IdSize == size); }
};

constexpr method_id k_copy{0x00, 1};
constexpr method_id k_delta{0x03, 1};
constexpr method_id k_bcj_x86{0x04, 1};
constexpr method_id k_bcj_x86_7z{0x03030103, 4};
constexpr method_id k_lzma2{0x21, 1};
constexpr method_id k_lzma{0x030101, 3};
constexpr method_id k_deflate{0x040108, 3};

// The branch filters liblzma decodes under their 7z IDs.
struct branch_filter
{
    method_id method;
    lzma_vli filter;
};
constexpr branch_filter k_branch_filters[] = {
    {k_bcj_x86, LZMA_FILTER_X86},         {k_bcj_x86_7z, LZMA_FILTER_X86},    {{0x03030205, 4}, LZMA_FILTER_POWERPC},
    {{0x03030401, 4}, LZMA_FILTER_IA64},  {{0x03030501, 4}, LZMA_FILTER_ARM}, {{0x03030701, 4}, LZMA_FILTER_ARMTHUMB},
    {{0x03030805, 4}, LZMA_FILTER_SPARC}, {{0x0a, 1}, LZMA_FILTER_ARM64},
};

// Coders only libarchive decodes here, and those nothing here decodes (no password can be given;
// the format's own SDK does not decode BZip2 in 7z either).
constexpr method_id k_ppmd{0x030401, 3};
constexpr method_id k_bcj2{0x0303011b, 4};
constexpr method_id k_aes{0x06f10701, 4};
constexpr method_id k_bzip2{0x040202, 3};

lzma_vli branch_filter_of(CSzCoderInfo const &coder)
{
    for (branch_filter const &entry : k_branch_filters)
    {
        if (entry.method == coder)
            return entry.filter;
    }
    return LZMA_VLI_UNKNOWN;
}

bool is_filter(CSzCoderInfo const &coder)
{
    return (k_delta == coder) || (branch_filter_of(coder) != LZMA_VLI_UNKNOWN);
}

// A folder for libarchive: it holds a coder only libarchive decodes, and none that stays refused.
bool needs_libarchive(CSzFolder const &folder)
{
    bool wanted = false;
    for (CSzCoderInfo const &coder : folder.Coders)
    {
        if ((k_aes == coder) || (k_bzip2 == coder))
            return false;
        wanted = wanted || (k_ppmd == coder) || (k_bcj2 == coder);
    }
    return wanted;
}

bool is_codec(CSzCoderInfo const &coder)
{
    return (k_copy == coder) || (k_lzma == coder) || (k_lzma2 == coder) || (k_deflate == coder);
}

std::string method_hex(CSzCoderInfo const &coder)
{
    static char const digits[] = "0123456789ABCDEF";
    std::string result;
    for (unsigned i = coder.IdSize; i-- > 0;)
    {
        unsigned const byte = unsigned(coder.MethodID >> (8 * i)) & 0xff;
        result += digits[byte >> 4];
        result += digits[byte & 0xf];
    }
    return result;
}

static_assert(sizeof(std::size_t) >= sizeof(UInt64), "a folder's size must fit in memory sizes");

constexpr std::size_t k_input_chunk = std::size_t(1) << 18;

// The packed stream, read in chunks.
class pack_input
{
public:
    pack_input(ILookInStream *stream, ISzAlloc *allocTemp) noexcept : m_stream(stream), m_buffer(allocTemp) {}

    SRes start(UInt64 offset, UInt64 size, bool buffered) noexcept
    {
        m_left = size;
        RINOK(LookInStream_SeekTo(m_stream, offset));
        if (buffered)
            return m_buffer.allocate(std::size_t(std::min<UInt64>(size, k_input_chunk)));
        return SZ_OK;
    }

    // Refills once the chunk is used up; an empty chunk after that means the stream has ended.
    SRes fill() noexcept
    {
        if ((m_avail != 0) || (m_left == 0))
            return SZ_OK;
        std::size_t got = std::size_t(std::min<UInt64>(m_left, m_buffer.size()));
        RINOK(m_stream->Read(m_stream, m_buffer.data(), &got));
        if (got == 0)
            return SZ_ERROR_INPUT_EOF; // the file has shrunk since it was opened
        m_next = m_buffer.data();
        m_avail = got;
        m_left -= got;
        return SZ_OK;
    }

    // Reads exactly `size` bytes, unbuffered.
    SRes read(Byte *dest, std::size_t size) noexcept
    {
        if (size > m_left)
            return SZ_ERROR_DATA;
        RINOK(LookInStream_Read(m_stream, dest, size));
        m_left -= size;
        return SZ_OK;
    }

    Byte const *next() const noexcept { return m_next; }
    std::size_t avail() const noexcept { return m_avail; }
    UInt64 left() const noexcept { return m_left; }
    bool ended() const noexcept { return (m_avail == 0) && (m_left == 0); }

    void consume(std::size_t count) noexcept
    {
        m_next += count;
        m_avail -= count;
    }

private:
    ILookInStream *const m_stream;
    sz_memory m_buffer;
    Byte const *m_next = nullptr;
    std::size_t m_avail = 0;
    UInt64 m_left = 0;
};

SRes decode_copy(pack_input &in, block_output &out)
{
    if (in.left() != out.limit())
        return SZ_ERROR_DATA;
    std::size_t pos = 0;
    while (pos < out.limit())
    {
        if (pos == out.room())
            RINOK(out.grow(pos));
        std::size_t const count = out.room() - pos;
        RINOK(in.read(out.data() + pos, count));
        pos += count;
    }
    return SZ_OK;
}

// Straight into the block, which serves as the whole dictionary.
SRes decode_lzma(CSzCoderInfo const &coder, pack_input &in, block_output &out, ISzAlloc *allocTemp)
{
    CLzmaDec state;
    LzmaDec_Construct(&state);
    RINOK(LzmaDec_AllocateProbs(&state, coder.Props.data(), unsigned(coder.Props.size()), allocTemp));
    struct probs_guard
    {
        CLzmaDec *state;
        ISzAlloc *alloc;
        ~probs_guard() { LzmaDec_FreeProbs(state, alloc); }
    } const guard{&state, allocTemp};

    LzmaDec_Init(&state);
    state.dic = out.data();
    state.dicBufSize = out.room();
    while (state.dicPos < out.limit())
    {
        if (state.dicPos == out.room())
        {
            RINOK(out.grow(state.dicPos));
            state.dic = out.data();
            state.dicBufSize = out.room();
        }
        RINOK(in.fill());
        SizeT consumed = in.avail();
        SizeT const before = state.dicPos;
        ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
        if (LzmaDec_DecodeToDic(&state, out.room(), in.next(), &consumed, LZMA_FINISH_ANY, &status) != SZ_OK)
            return SZ_ERROR_DATA;
        in.consume(consumed);
        if (status == LZMA_STATUS_FINISHED_WITH_MARK)
            return (state.dicPos == out.limit()) ? SZ_OK : SZ_ERROR_DATA;
        if ((consumed == 0) && (state.dicPos == before) && ((in.avail() != 0) || in.ended()))
            return SZ_ERROR_DATA; // stuck, or out of data before the end
    }
    return SZ_OK;
}

// Runs a zlib-like decoder until the stream ends. Output beyond the block's size goes to a
// one-byte probe, which only notices that the data is longer than recorded.
template <typename Step> SRes run_decoder(pack_input &in, block_output &out, Step &&step)
{
    std::size_t pos = 0;
    Byte probe = 0;
    for (;;)
    {
        if ((pos == out.room()) && (pos < out.limit()))
            RINOK(out.grow(pos));
        RINOK(in.fill());
        bool const toProbe = (pos == out.limit());
        Byte *const dest = toProbe ? &probe : (out.data() + pos);
        std::size_t const space = toProbe ? 1 : (out.room() - pos);
        std::size_t consumed = 0;
        std::size_t produced = 0;
        bool ended = false;
        RINOK(step(in.next(), in.avail(), in.ended(), dest, space, consumed, produced, ended));
        in.consume(consumed);
        if (toProbe && produced)
            return SZ_ERROR_DATA;
        pos += toProbe ? 0 : produced;
        if (ended)
            return (pos == out.limit()) ? SZ_OK : SZ_ERROR_DATA;
        if ((consumed == 0) && (produced == 0) && ((in.avail() != 0) || in.ended()))
            return (in.ended() && (pos == out.limit())) ? SZ_OK : SZ_ERROR_DATA;
    }
}

SRes map_lzma_result(lzma_ret ret)
{
    switch (ret)
    {
    case LZMA_MEM_ERROR:
        return SZ_ERROR_MEM;
    case LZMA_OPTIONS_ERROR:
    case LZMA_FORMAT_ERROR:
        return SZ_ERROR_UNSUPPORTED;
    default:
        return SZ_ERROR_DATA;
    }
}

// `chain` runs from the folder's output to the coder on the packed stream, which is LZMA or LZMA2.
SRes decode_liblzma(CSzFolder const &folder, std::vector<UInt32> const &chain, pack_input &in, block_output &out)
{
    struct options_deleter
    {
        void operator()(void *options) const { std::free(options); }
    };
    std::unique_ptr<void, options_deleter> options[LZMA_FILTERS_MAX];
    lzma_filter filters[LZMA_FILTERS_MAX + 1];

    std::size_t const count = chain.size();
    for (std::size_t i = 0; i < count; ++i)
    {
        CSzCoderInfo const &coder = folder.Coders[chain[i]];
        lzma_filter &filter = filters[i];
        filter.options = nullptr;
        if (k_delta == coder)
            filter.id = LZMA_FILTER_DELTA;
        else if (lzma_vli const branch = branch_filter_of(coder); branch != LZMA_VLI_UNKNOWN)
            filter.id = branch;
        else if (k_lzma == coder)
            filter.id = LZMA_FILTER_LZMA1;
        else
            filter.id = LZMA_FILTER_LZMA2;
        lzma_ret const ret = lzma_properties_decode(&filter, nullptr, coder.Props.data(), coder.Props.size());
        options[i].reset(filter.options);
        if (ret != LZMA_OK)
            return map_lzma_result(ret);
    }
    filters[count].id = LZMA_VLI_UNKNOWN;
    filters[count].options = nullptr;

    // A dictionary larger than the data is never needed.
    lzma_filter &base = filters[count - 1];
    auto *const lzma = static_cast<lzma_options_lzma *>(base.options);
    UInt64 const baseSize = folder.UnpackSizes[chain.back()];
    lzma->dict_size = UInt32(std::min<UInt64>(lzma->dict_size, std::max<UInt64>(baseSize, LZMA_DICT_SIZE_MIN)));
    if (base.id == LZMA_FILTER_LZMA1)
    {
        // 7z's LZMA streams usually stop at their size without an end marker.
        base.id = LZMA_FILTER_LZMA1EXT;
        lzma->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        lzma->ext_size_low = UInt32(baseSize);
        lzma->ext_size_high = UInt32(baseSize >> 32);
    }

    lzma_stream stream = LZMA_STREAM_INIT;
    lzma_ret const init = lzma_raw_decoder(&stream, filters);
    if (init != LZMA_OK)
        return map_lzma_result(init);
    struct stream_guard
    {
        lzma_stream *stream;
        ~stream_guard() { lzma_end(stream); }
    } const guard{&stream};

    return run_decoder(in, out,
                       [&stream](Byte const *src, std::size_t srcLen, bool last, Byte *dest, std::size_t destLen,
                                 std::size_t &consumed, std::size_t &produced, bool &ended) -> SRes
                       {
                           stream.next_in = src;
                           stream.avail_in = srcLen;
                           stream.next_out = dest;
                           stream.avail_out = destLen;
                           lzma_ret const ret = lzma_code(&stream, last ? LZMA_FINISH : LZMA_RUN);
                           consumed = srcLen - stream.avail_in;
                           produced = destLen - stream.avail_out;
                           ended = (ret == LZMA_STREAM_END);
                           if ((ret == LZMA_OK) || ended || ((ret == LZMA_BUF_ERROR) && !consumed && !produced))
                               return SZ_OK;
                           return map_lzma_result(ret);
                       });
}

SRes decode_deflate(pack_input &in, block_output &out)
{
    z_stream stream{};
    int const init = inflateInit2(&stream, -MAX_WBITS);
    if (init != Z_OK)
        return (init == Z_MEM_ERROR) ? SZ_ERROR_MEM : SZ_ERROR_FAIL;
    struct stream_guard
    {
        z_stream *stream;
        ~stream_guard() { inflateEnd(stream); }
    } const guard{&stream};

    return run_decoder(in, out,
                       [&stream](Byte const *src, std::size_t srcLen, bool, Byte *dest, std::size_t destLen,
                                 std::size_t &consumed, std::size_t &produced, bool &ended) -> SRes
                       {
                           uInt const inLen = uInt(std::min<std::size_t>(srcLen, UINT_MAX));
                           uInt const outLen = uInt(std::min<std::size_t>(destLen, UINT_MAX));
                           stream.next_in = const_cast<Bytef *>(src);
                           stream.avail_in = inLen;
                           stream.next_out = dest;
                           stream.avail_out = outLen;
                           int const ret = inflate(&stream, Z_NO_FLUSH);
                           consumed = inLen - stream.avail_in;
                           produced = outLen - stream.avail_out;
                           ended = (ret == Z_STREAM_END);
                           if ((ret == Z_OK) || ended || (ret == Z_BUF_ERROR))
                               return SZ_OK;
                           return (ret == Z_MEM_ERROR) ? SZ_ERROR_MEM : SZ_ERROR_DATA;
                       });
}

// Checks what this decoder can do and lists the coders from the folder's output to its packed
// stream. The graph itself was checked when the header was read.
SRes plan_chain(CSzArEx *p, CSzFolder const &folder, std::vector<UInt32> &chain)
{
    for (CSzCoderInfo const &coder : folder.Coders)
    {
        if (!is_filter(coder) && !is_codec(coder))
        {
            p->UnsupportedMethod = method_hex(coder);
            return SZ_ERROR_UNSUPPORTED;
        }
    }
    if ((folder.Coders.size() > LZMA_FILTERS_MAX) || (folder.PackStreams.size() != 1))
        return SZ_ERROR_UNSUPPORTED;
    for (CSzCoderInfo const &coder : folder.Coders)
    {
        if ((coder.NumInStreams != 1) || (coder.NumOutStreams != 1))
            return SZ_ERROR_UNSUPPORTED;
    }

    // With one input and one output per coder, stream indices are coder indices.
    UInt32 coder = folder.MainOutStream;
    for (;;)
    {
        if (chain.size() == folder.Coders.size())
            return SZ_ERROR_ARCHIVE;
        chain.push_back(coder);
        auto const bound = std::find_if(folder.BindPairs.begin(), folder.BindPairs.end(),
                                        [coder](CSzBindPair const &pair) { return pair.InIndex == coder; });
        if (bound == folder.BindPairs.end())
            break;
        coder = bound->OutIndex;
    }
    if ((chain.size() != folder.Coders.size()) || (chain.back() != folder.PackStreams[0]))
        return SZ_ERROR_ARCHIVE;

    for (std::size_t i = 0; i + 1 < chain.size(); ++i)
    {
        if (!is_filter(folder.Coders[chain[i]]))
            return SZ_ERROR_UNSUPPORTED;
    }
    CSzCoderInfo const &base = folder.Coders[chain.back()];
    if (!is_codec(base) || ((chain.size() > 1) && !(k_lzma == base) && !(k_lzma2 == base)))
        return SZ_ERROR_UNSUPPORTED;

    // Filters keep the size of their data.
    for (UInt32 const index : chain)
    {
        if (folder.UnpackSizes[index] != folder.UnpackSize())
            return SZ_ERROR_ARCHIVE;
    }
    return SZ_OK;
}

} // anonymous namespace

UInt32 Sz_Crc32(void const *data, std::size_t size)
{
    return UInt32(crc32_z(crc32_z(0, nullptr, 0), static_cast<Bytef const *>(data), size));
}

SRes SzFolder_Decode(CSzArEx *p, UInt32 folderIndex, ILookInStream *inStream, Byte **buffer, std::size_t *capacity,
                     ISzAlloc *allocMain, ISzAlloc *allocTemp)
{
    CSzFolder const &folder = p->Folders[folderIndex];
    Byte *const reuse = *buffer;
    std::size_t const reuseSize = *capacity;
    *buffer = nullptr;
    *capacity = 0;
    block_output out(allocMain, reuse, reuseSize, std::size_t(folder.UnpackSize()));

    std::vector<UInt32> chain;
    SRes const planned = plan_chain(p, folder, chain);
    if ((planned == SZ_ERROR_UNSUPPORTED) && needs_libarchive(folder))
    {
        p->UnsupportedMethod.clear();
        RINOK(out.start());
        RINOK(SzFolder_DecodeThroughLibarchive(p, folderIndex, inStream, out));
        if (folder.UnpackCrcDefined && (Sz_Crc32(out.data(), out.limit()) != folder.UnpackCrc))
            return SZ_ERROR_CRC;
        out.release(buffer, capacity);
        return SZ_OK;
    }
    RINOK(planned);

    CSzCoderInfo const &base = folder.Coders[chain.back()];
    UInt64 const packStart = p->PackPositions[folder.FirstPackStream];
    UInt64 const packSize = p->PackPositions[folder.FirstPackStream + 1] - packStart;
    pack_input in(inStream, allocTemp);
    RINOK(in.start(packStart, packSize, !(k_copy == base)));
    RINOK(out.start());

    SRes res;
    if ((chain.size() > 1) || (k_lzma2 == base))
        res = decode_liblzma(folder, chain, in, out);
    else if (k_copy == base)
        res = decode_copy(in, out);
    else if (k_lzma == base)
        res = decode_lzma(base, in, out, allocTemp);
    else
        res = decode_deflate(in, out);
    RINOK(res);

    if (folder.UnpackCrcDefined && (Sz_Crc32(out.data(), out.limit()) != folder.UnpackCrc))
        return SZ_ERROR_CRC;
    out.release(buffer, capacity);
    return SZ_OK;
}
