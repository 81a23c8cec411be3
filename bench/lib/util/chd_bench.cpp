// CHD hunks, codecs, the compressor, CD reads and the coded map, each against a reference that
// does the same work over the same bytes:
// - read_hunk of every hunk of a 64 MiB zlib-only file (19,584-byte hunks) against inflate of the
//   same hunk bytes from memory, and the same for LZMA against liblzma's raw LZMA1 decoder;
// - the "huff" codec's decode of those hunks against inflate of the data deflated with
//   Z_HUFFMAN_ONLY; the "flac" codec's decode of 64 MiB of stereo audio hunks against libFLAC
//   decoding the same frames through its stream API with a plain callback;
// - chd_file_compressor making a 64 MiB mixed file with {lzma, zlib, huff, flac} on 8 threads
//   against liblzma's multi-threaded xz encoder (preset 9, 8 threads, 1 MiB blocks);
// - read_data of every Mode 1 sector of a cdlz image against read_bytes of the same frames;
// - opening a file whose coded map holds 1,000,000 hunks against inflate of the same 12 MB map.
#include "bench/support/benchsupport.h"

#include "lib/util/cdrom.h"
#include "lib/util/chd.h"
#include "lib/util/chdcodec.h"

#include <FLAC/stream_decoder.h>
#include <lzma.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

// 19,584 is 8 x 2448, so HUNK / 8 below is the unit size, and it also holds 4896 whole stereo
// frames of 16-bit sound.
constexpr std::uint32_t HUNK = 19584;
// Not a multiple of the hunk size: 3426 whole hunks fit and 14,080 bytes are left over.
constexpr std::size_t SOURCE_BYTES = std::size_t(64) << 20;

std::string scratch(std::string const &name)
{
    // The folder is made on the first call; later calls only put a name after it.
    static std::string const folder = []
    {
        char const *dir = std::getenv("TMPDIR");
        // mkdtemp replaces the six X characters in place, so it needs a writable string.
        std::string path = std::string(dir && *dir ? dir : "/tmp") + "/zelk-chd-bench-XXXXXX";
        if (!mkdtemp(path.data()))
            std::abort();
        // An atexit handler takes no arguments and its lambda can capture nothing, so the path is
        // kept in a static buffer.
        static char removed_at_exit[4096];
        // string::copy adds no terminator. The buffer starts zeroed and one byte is held back, so
        // the path still ends in a zero.
        path.copy(removed_at_exit, sizeof(removed_at_exit) - 1);
        std::atexit([] { std::filesystem::remove_all(removed_at_exit); });
        return path;
    }();
    return folder + "/" + name;
}

// The seed alone decides the words, line breaks and numbers, so a given size and seed make the
// same bytes on each run.
std::vector<std::uint8_t> text_source(std::size_t size, std::uint32_t seed)
{
    static char const *const words[] = {"sector", "hunk",     "track", "frame", "the",    "of", "map", "codec",
                                        "disk",   "cylinder", "head",  "index", "parity", "a",  "to",  "and"};
    std::mt19937 random(seed);
    std::vector<std::uint8_t> data;
    data.reserve(size);
    while (data.size() < size)
    {
        char const *const word = words[random() % 16];
        data.insert(data.end(), word, word + std::strlen(word));
        // About one separator in 13 is a line break, and about one word in 40 is followed by a
        // number.
        data.push_back((random() % 13) ? ' ' : '\n');
        if (random() % 40 == 0)
        {
            std::string const number = std::to_string(random() % 100000);
            data.insert(data.end(), number.begin(), number.end());
        }
    }
    // The last word may run past the requested size, so the excess is cut off.
    data.resize(size);
    return data;
}

// Two sine tones per channel with noise from -32 to 31 on top, as interleaved 16-bit stereo. The
// left channel peaks below 9000 + 2500 + 32 = 11,532, so the conversion to 16 bits cannot
// overflow.
std::vector<std::uint8_t> audio_source(std::size_t size)
{
    std::vector<std::uint8_t> data(size);
    std::mt19937 random(5);
    for (std::size_t i = 0; i + 3 < size; i += 4)
    {
        double const t = double(i / 4);
        auto const l = std::int16_t(9000 * std::sin(t / 23.0) + 2500 * std::sin(t / 3.1) + int(random() % 64) - 32);
        auto const r = std::int16_t(7000 * std::cos(t / 37.0) + 1500 * std::sin(t / 5.3) + int(random() % 64) - 32);
        // Copied by memcpy because the vector holds bytes, so samples are stored in the host's
        // byte order.
        std::memcpy(&data[i], &l, 2);
        std::memcpy(&data[i + 2], &r, 2);
    }
    return data;
}

// Compresses a buffer in memory: run drives the base class, which asks for its input through
// read_data.
class memory_compressor : public chd_file_compressor
{
public:
    explicit memory_compressor(std::vector<std::uint8_t> const &source) : m_source(source) {}

    void run()
    {
        compress_begin();
        double progress, ratio;
        std::error_condition err;
        // Two codes mean that work is still going on. Anything else ends the loop, and the check
        // below tells success, a zero condition, from an error.
        while ((err = compress_continue(progress, ratio)) == chd_error::compressing ||
               err == chd_error::examining_parent)
        {
        }
        if (err)
            std::abort();
    }

protected:
    // The range asked for must lie inside the source, which is why the callers of create pass
    // source.size() as the logical size.
    void read_data(void *dest, std::uint64_t offset, std::uint32_t length) override
    {
        std::memcpy(dest, m_source.data() + offset, length);
    }

private:
    // A reference, so the buffer must outlive the compressor; the sources used here are
    // function-local statics.
    std::vector<std::uint8_t> const &m_source;
};

// A compressed file of the source with one codec, and each hunk's stored bytes.
struct coded_file
{
    coded_file(std::vector<std::uint8_t> const &source, chd_file::chd_codec_type codec, std::string const &name)
        : path(scratch(name))
    {
        // With the other three slots empty, a hunk is either stored by this codec or kept in some
        // form that uses no codec, and the filter below drops the latter.
        chd_file::chd_codec_type const codecs[4] = {codec, 0, 0, 0};
        {
            // The inner scope destroys the compressor before the file is read back.
            memory_compressor chd(source);
            if (chd.create(path, source.size(), HUNK, HUNK / 8, codecs))
                std::abort();
            chd.run();
        }
        // The whole file is loaded so that the stored bytes of each hunk can be cut out by offset
        // and length.
        std::vector<std::uint8_t> file(std::filesystem::file_size(path));
        std::FILE *const in = std::fopen(path.c_str(), "rb");
        if (std::fread(file.data(), 1, file.size(), in) != file.size())
            std::abort();
        std::fclose(in);
        chd_file chd;
        if (chd.open(path))
            std::abort();
        for (std::uint32_t h = 0; h < chd.hunk_count(); ++h)
        {
            std::uint64_t offset = 0;
            std::uint32_t length = 0, crc = 0;
            chd_file::chd_codec_type kind = 0;
            std::uint32_t bytes = 0;
            chd.hunk_map_entry(h, offset, length, crc);
            chd.hunk_info(h, kind, bytes);
            // Hunks stored in another way are left out, so the list can be shorter than hunk_count
            // and its index is not a hunk number.
            if (kind == codec)
                hunks.emplace_back(file.begin() + offset, file.begin() + offset + length);
        }
    }

    std::string path;
    std::vector<std::vector<std::uint8_t>> hunks; // those the codec stored
};

// Built once and shared by the zlib, LZMA and huff files and by the Huffman-only reference, so
// they all start from the same text.
std::vector<std::uint8_t> const &text64()
{
    static std::vector<std::uint8_t> const data = text_source(SOURCE_BYTES, 1);
    return data;
}

// The first call compresses all 64 MiB. The benchmarks make that call before their loops, so it is
// not timed.
coded_file const &zlib_file()
{
    static coded_file const file(text64(), CHD_CODEC_ZLIB, "zlib.chd");
    return file;
}

coded_file const &lzma_file()
{
    static coded_file const file(text64(), CHD_CODEC_LZMA, "lzma.chd");
    return file;
}

// Raw Deflate streams of whole hunks, each inflated from memory.
void inflate_each(benchmark::State &state, std::vector<std::vector<std::uint8_t>> const &hunks)
{
    std::vector<std::uint8_t> buffer(HUNK);
    z_stream stream{};
    // Negative window bits select raw Deflate with a 32 KiB window and no zlib header or checksum.
    inflateInit2(&stream, -15);
    for (auto _ : state)
    {
        for (std::vector<std::uint8_t> const &hunk : hunks)
        {
            // Begins a new stream while keeping the state already allocated, so the loop measures
            // decoding and not set-up.
            inflateReset(&stream);
            stream.next_in = const_cast<Bytef *>(hunk.data());
            stream.avail_in = uInt(hunk.size());
            stream.next_out = buffer.data();
            stream.avail_out = HUNK;
            // All the input and room for a full hunk are given at once, so a single call has to
            // reach the end of the stream.
            if (inflate(&stream, Z_FINISH) != Z_STREAM_END)
                std::abort();
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    inflateEnd(&stream);
    // Counts the bytes that come out, as read_every_hunk does, so the two rates can be compared.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(hunks.size() * HUNK));
}

void read_every_hunk(benchmark::State &state, coded_file const &coded)
{
    chd_file chd;
    if (chd.open(coded.path))
        std::abort();
    std::vector<std::uint8_t> buffer(HUNK);
    for (auto _ : state)
    {
        // Goes through the hunks of the file in order, including those that coded_file leaves out
        // of its list.
        for (std::uint32_t h = 0; h < chd.hunk_count(); ++h)
            if (chd.read_hunk(h, buffer.data()))
                std::abort();
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(chd.logical_size()));
}

void BM_chd_read_zlib_hunks(benchmark::State &state)
{
    read_every_hunk(state, zlib_file());
}

void BM_inflate_zlib_hunks(benchmark::State &state)
{
    inflate_each(state, zlib_file().hunks);
}

void BM_chd_read_lzma_hunks(benchmark::State &state)
{
    read_every_hunk(state, lzma_file());
}

void BM_liblzma_raw_lzma1_hunks(benchmark::State &state)
{
    coded_file const &coded = lzma_file();
    std::vector<std::uint8_t> buffer(HUNK);
    lzma_options_lzma options{};
    // The preset fills in the remaining fields. The four set after it have to agree with the
    // encoder, because a raw stream carries no header to tell them.
    lzma_lzma_preset(&options, 9);
    options.dict_size = 24576; // the codec's dictionary for 19,584-byte hunks
    options.lc = 3;
    options.lp = 0;
    options.pb = 2;
    // liblzma reads the chain until it meets LZMA_VLI_UNKNOWN.
    lzma_filter const filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    for (auto _ : state)
    {
        for (std::vector<std::uint8_t> const &hunk : coded.hunks)
        {
            // Each hunk is a stream of its own, so the decoder is set up again on the same
            // lzma_stream.
            if (lzma_raw_decoder(&stream, filters) != LZMA_OK)
                std::abort();
            stream.next_in = hunk.data();
            stream.avail_in = hunk.size();
            stream.next_out = buffer.data();
            stream.avail_out = HUNK;
            lzma_ret const ret = lzma_code(&stream, LZMA_RUN);
            // LZMA_OK is accepted as well because a raw stream need not carry an end marker; what
            // shows that the hunk is complete is the full output buffer.
            if ((ret != LZMA_OK && ret != LZMA_STREAM_END) || stream.avail_out != 0)
                std::abort();
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    lzma_end(&stream);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(coded.hunks.size() * HUNK));
}

// The codec on its own, over hunks held in memory.
void decode_hunks(benchmark::State &state, chd_file::chd_codec_type codec, coded_file const &coded)
{
    // Declared before the decompressor that is made for it, so it is also destroyed after it.
    chd_file chd;
    if (chd.open(coded.path))
        std::abort();
    std::unique_ptr<chd_decompressor> decompressor = chd_codec_list::new_decompressor(codec, chd);
    std::vector<std::uint8_t> buffer(HUNK);
    for (auto _ : state)
    {
        for (std::vector<std::uint8_t> const &hunk : coded.hunks)
            decompressor->decompress(hunk.data(), std::uint32_t(hunk.size()), buffer.data(), HUNK);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(coded.hunks.size() * HUNK));
}

coded_file const &huff_file()
{
    static coded_file const file(text64(), CHD_CODEC_HUFFMAN, "huff.chd");
    return file;
}

void BM_huff_codec_decode(benchmark::State &state)
{
    decode_hunks(state, CHD_CODEC_HUFFMAN, huff_file());
}

void BM_inflate_huffman_only(benchmark::State &state)
{
    // The same hunks deflated with Huffman codes only.
    std::vector<std::uint8_t> const &source = text64();
    std::vector<std::vector<std::uint8_t>> packed;
    z_stream deflater{};
    deflateInit2(&deflater, 9, Z_DEFLATED, -15, 8, Z_HUFFMAN_ONLY);
    // Packs as many hunks as the codec stored, so both sides of the pair decode the same number of
    // bytes.
    for (std::size_t h = 0; h < huff_file().hunks.size(); ++h)
    {
        // The spare 1024 bytes leave room for data that grows when packed; the buffer is then cut
        // to total_out.
        std::vector<std::uint8_t> out(HUNK + 1024);
        deflateReset(&deflater);
        // The divisor counts whole hunks, 3426, so reading HUNK bytes stays inside the source; an
        // index of 3426 would start again at 0.
        deflater.next_in = const_cast<Bytef *>(&source[(h % (source.size() / HUNK)) * HUNK]);
        deflater.avail_in = HUNK;
        deflater.next_out = out.data();
        deflater.avail_out = uInt(out.size());
        deflate(&deflater, Z_FINISH);
        out.resize(deflater.total_out);
        packed.push_back(std::move(out));
    }
    deflateEnd(&deflater);
    inflate_each(state, packed);
}

coded_file const &flac_file()
{
    // The sound must exist before the file that is made from it, hence the order of these two
    // statics.
    static std::vector<std::uint8_t> const audio = audio_source(SOURCE_BYTES);
    static coded_file const file(audio, CHD_CODEC_FLAC, "flac.chd");
    return file;
}

void BM_flac_codec_decode(benchmark::State &state)
{
    decode_hunks(state, CHD_CODEC_FLAC, flac_file());
}

// libFLAC alone: the same frames behind the same stream header, a plain copying callback.
struct plain_flac
{
    // The read callback takes its bytes from data at offset, and the write callback puts samples
    // at out, counting them in written. All five are set again for each stream.
    std::uint8_t const *data = nullptr;
    std::size_t size = 0, offset = 0;
    std::int16_t *out = nullptr;
    std::size_t written = 0;
};

void BM_libflac_stream_frames(benchmark::State &state)
{
    coded_file const &coded = flac_file();
    std::uint32_t block = HUNK / 4;
    // Halves 4896 stereo frames to 2448 and then 1224, the first value not above 2048.
    while (block > 2048)
        block /= 2;
    // The stream marker, then a metadata block header: 0x80 marks the last block, type 0 is
    // STREAMINFO, and 0x22 is its length of 34 bytes, so 4 + 4 + 34 = 42.
    std::uint8_t header[42] = {'f', 'L', 'a', 'C', 0x80, 0, 0, 0x22};
    // The smallest and largest block size are both 1224, big-endian, which is 0x04 0xc8.
    header[8] = header[10] = std::uint8_t(block >> 8);
    header[9] = header[11] = std::uint8_t(block);
    // The 20-bit rate 44,100 is 0x0ac44, so these bytes are 0x0a, 0xc4 and the high half of 0x42.
    // The 2 in the low half is the channel count less one, shifted left by one. Bits per sample
    // less one, 15, take the next five bits, which ends in 0xf0.
    header[18] = std::uint8_t(44100 >> 12);
    header[19] = std::uint8_t(44100 >> 4);
    header[20] = std::uint8_t(((44100 << 4) & 0xf0) | (1 << 1));
    header[21] = 0xf0;
    std::vector<std::vector<std::uint8_t>> streams;
    for (std::vector<std::uint8_t> const &hunk : coded.hunks)
    {
        std::vector<std::uint8_t> stream(header, header + 42);
        // The first stored byte is not part of the FLAC frames, so the copy starts at the second.
        stream.insert(stream.end(), hunk.begin() + 1, hunk.end());
        streams.push_back(std::move(stream));
    }
    // 9792 samples, which is 4896 for each of the two channels.
    std::vector<std::int16_t> buffer(HUNK / 2);
    FLAC__StreamDecoder *const decoder = FLAC__stream_decoder_new();
    plain_flac client;
    auto const read = [](FLAC__StreamDecoder const *, FLAC__byte out[], std::size_t *bytes, void *data)
    {
        auto &c = *static_cast<plain_flac *>(data);
        // Hands over no more than libFLAC asks for or than is left; when nothing is left the
        // callback reports the end of the stream.
        std::size_t const n = std::min(*bytes, c.size - c.offset);
        std::memcpy(out, c.data + c.offset, n);
        c.offset += n;
        *bytes = n;
        return n ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    };
    auto const write =
        [](FLAC__StreamDecoder const *, FLAC__Frame const *frame, FLAC__int32 const *const samples[], void *data)
    {
        auto &c = *static_cast<plain_flac *>(data);
        // libFLAC passes one array per channel, so the samples are interleaved here. A hunk of
        // 4896 frames in blocks of 1224 takes four calls.
        for (unsigned s = 0; s < frame->header.blocksize; ++s)
        {
            c.out[c.written++] = std::int16_t(samples[0][s]);
            c.out[c.written++] = std::int16_t(samples[1][s]);
        }
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    // libFLAC refuses to start without an error callback, while the callbacks passed as null below
    // are optional.
    auto const error = [](FLAC__StreamDecoder const *, FLAC__StreamDecoderErrorStatus, void *) {};
    for (auto _ : state)
    {
        for (std::vector<std::uint8_t> const &stream : streams)
        {
            client.data = stream.data();
            client.size = stream.size();
            client.offset = 0;
            client.out = buffer.data();
            client.written = 0;
            FLAC__stream_decoder_init_stream(decoder, read, nullptr, nullptr, nullptr, nullptr, write, nullptr, error,
                                             &client);
            // Consumes the 42-byte header first, so the loop below asks for sound frames only.
            FLAC__stream_decoder_process_until_end_of_metadata(decoder);
            // Decodes one frame per call and stops as soon as the hunk is full, so no further
            // frame is asked for.
            while (client.written < buffer.size() && FLAC__stream_decoder_process_single(decoder))
            {
            }
            // Puts the decoder back into its uninitialised state, which the next init call
            // requires.
            FLAC__stream_decoder_finish(decoder);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    FLAC__stream_decoder_delete(decoder);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(streams.size() * HUNK));
}

//-------------------------------------------------
//  compression
//-------------------------------------------------

std::vector<std::uint8_t> const &mixed64()
{
    // Four quarters of 16 MiB with different character: text, zeros, stereo sound and random bytes
    // that hardly compress.
    static std::vector<std::uint8_t> const data = []
    {
        std::size_t const quarter = SOURCE_BYTES / 4;
        std::vector<std::uint8_t> out = text_source(quarter, 7);
        out.resize(2 * quarter, 0);
        std::vector<std::uint8_t> const audio = audio_source(quarter);
        out.insert(out.end(), audio.begin(), audio.end());
        std::mt19937 random(9);
        while (out.size() < SOURCE_BYTES)
            out.push_back(std::uint8_t(random()));
        return out;
    }();
    return data;
}

void BM_chd_compress_mixed(benchmark::State &state)
{
    // Set before the compressor is created inside the loop and removed afterwards, so that later
    // benchmarks do not inherit it.
    setenv("OSDPROCESSORS", "9", 1); // 8 workers and the caller
    std::vector<std::uint8_t> const &source = mixed64();
    chd_file::chd_codec_type const codecs[4] = {CHD_CODEC_LZMA, CHD_CODEC_ZLIB, CHD_CODEC_HUFFMAN, CHD_CODEC_FLAC};
    for (auto _ : state)
    {
        // The benchmark is registered with manual timing, so the measured seconds have to be
        // handed over through SetIterationTime.
        double const seconds = zelk::bench::timed(
            [&]
            {
                // Local to the lambda, so creating the file and destroying the compressor are
                // timed along with the compression.
                memory_compressor chd(source);
                if (chd.create(scratch("mixed.chd"), source.size(), HUNK, HUNK / 8, codecs))
                    std::abort();
                chd.run();
            });
        state.SetIterationTime(seconds);
    }
    unsetenv("OSDPROCESSORS");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(source.size()));
}

void BM_xz_mt_preset9(benchmark::State &state)
{
    std::vector<std::uint8_t> const &source = mixed64();
    // The source size plus a sixteenth and 64 KiB, so that the random quarter fits even if it
    // grows.
    std::vector<std::uint8_t> out(source.size() + (source.size() >> 4) + 65536);
    for (auto _ : state)
    {
        double const seconds = zelk::bench::timed(
            [&]
            {
                // Zeroed first, which leaves the timeout at 0: lzma_code then blocks until it is
                // done instead of returning early.
                lzma_mt mt{};
                mt.threads = 8;
                mt.block_size = 1 << 20;
                mt.preset = 9;
                mt.check = LZMA_CHECK_CRC32;
                lzma_stream stream = LZMA_STREAM_INIT;
                if (lzma_stream_encoder_mt(&stream, &mt) != LZMA_OK)
                    std::abort();
                stream.next_in = source.data();
                stream.avail_in = source.size();
                stream.next_out = out.data();
                stream.avail_out = out.size();
                // With all input present and LZMA_FINISH, one call must run to the end of the
                // stream; LZMA_OK here would mean that the output did not fit.
                if (lzma_code(&stream, LZMA_FINISH) != LZMA_STREAM_END)
                    std::abort();
                lzma_end(&stream);
            });
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(source.size()));
}

//-------------------------------------------------
//  CD reads
//-------------------------------------------------

// A cdlz image of 8,000 valid Mode 1 frames in one track.
class cd_compressor : public chd_file_compressor
{
protected:
    // Makes each frame from its number alone, so a frame has the same bytes whenever it is asked
    // for. The offset has to be a multiple of 2448, as only whole frames are produced.
    void read_data(void *dest, std::uint64_t offset, std::uint32_t length) override
    {
        auto *out = static_cast<std::uint8_t *>(dest);
        for (std::uint64_t frame = offset / 2448; length >= 2448; ++frame, out += 2448, length -= 2448)
        {
            // Clears the whole frame first, so the 96 bytes after the 2352-byte sector stay zero.
            std::memset(out, 0, 2448);
            std::uint8_t const sync[12] = {0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0};
            std::memcpy(out, sync, 12);
            // There are 75 frames in a second and 4500 in a minute, counted here from frame 0:
            // frame 7999 gives 1, 46 and 49.
            out[12] = std::uint8_t(frame / 4500);
            out[13] = std::uint8_t(frame / 75 % 60);
            out[14] = std::uint8_t(frame % 75);
            out[15] = 1;
            // Seeded by the frame number and not carried over from the frame before, which keeps
            // the contents independent of the order of calls.
            std::mt19937 random{std::uint32_t(frame)};
            // Fills the 2048 user bytes from nine characters, which leaves the codec something to
            // compress.
            for (int i = 16; i < 2064; ++i)
                out[i] = std::uint8_t("abcdefgh "[random() % 9]);
            // Comes last because the error correction is computed from bytes written above.
            cdrom_file::ecc_generate(out);
        }
    }
};

std::string const &cd_image()
{
    static std::string const path = []
    {
        std::string const name = scratch("cd.chd");
        chd_file::chd_codec_type const codecs[4] = {CHD_CODEC_CD_LZMA, 0, 0, 0};
        cd_compressor chd;
        // 8000 frames of 2448 bytes are 19,584,000 bytes, which is exactly 1000 hunks of eight
        // frames.
        if (chd.create(name, 8000 * 2448, HUNK, 2448, codecs))
            std::abort();
        cdrom_file::toc toc{};
        toc.track_count = 1;
        toc.tracks[0].track_type = cdrom_file::TRACK_MODE1_RAW;
        toc.tracks[0].data_size = 2352;
        toc.tracks[0].subcode_type = cdrom_file::SUB_NONE;
        toc.tracks[0].frames = 8000;
        // Stores the track layout in the image itself; the reader below builds its cdrom_file from
        // the opened chd and nothing else.
        if (cdrom_file::write_metadata(&chd, toc))
            std::abort();
        chd.compress_begin();
        double progress, ratio;
        std::error_condition err;
        // This image has no parent, so compressing is the one code that keeps the loop going.
        while ((err = chd.compress_continue(progress, ratio)) == chd_error::compressing)
        {
        }
        if (err)
            std::abort();
        return name;
    }();
    return path;
}

void BM_cdrom_read_mode1(benchmark::State &state)
{
    chd_file chd;
    if (chd.open(cd_image()))
        std::abort();
    cdrom_file cd(&chd);
    std::uint8_t sector[2352];
    for (auto _ : state)
    {
        // The track is stored as raw sectors and asked for as Mode 1, so each read yields the 2048
        // user bytes, the amount counted below.
        for (std::uint32_t lba = 0; lba < 8000; ++lba)
            if (!cd.read_data(lba, sector, cdrom_file::TRACK_MODE1))
                std::abort();
        benchmark::DoNotOptimize(sector);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * 8000 * 2048);
}

void BM_chd_read_bytes_frames(benchmark::State &state)
{
    chd_file chd;
    if (chd.open(cd_image()))
        std::abort();
    std::uint8_t sector[2352];
    for (auto _ : state)
    {
        // Adding 16 skips the 12 sync bytes and the 4 header bytes, so sector 1 is read from 2464.
        // These are the same user bytes that the cdrom_file benchmark fetches.
        for (std::uint32_t lba = 0; lba < 8000; ++lba)
            if (chd.read_bytes(std::uint64_t(lba) * 2448 + 16, sector, 2048))
                std::abort();
        benchmark::DoNotOptimize(sector);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * 8000 * 2048);
}

//-------------------------------------------------
//  the coded map
//-------------------------------------------------

class map_file : public chd_file
{
public:
    using chd_file::compress_v5_map;
    using chd_file::hunk_copy_from_self;
    using chd_file::hunk_write_compressed;
};

// Writes a file with a million map entries and, alongside, the same entries in plain 12-byte form.
// The file keeps its own coded map and the plain one is deflated, so the two benchmarks decode the
// same information.
struct big_map
{
    std::string path = scratch("map.chd");
    std::vector<std::uint8_t> deflated; // the raw map, 12 bytes per hunk
    std::size_t raw_bytes = 0;

    big_map()
    {
        constexpr std::uint32_t hunks = 1000000;
        chd_file::chd_codec_type const codecs[4] = {CHD_CODEC_LZMA, CHD_CODEC_ZLIB, 0, 0};
        std::vector<std::uint8_t> raw(std::size_t(hunks) * 12);
        {
            map_file chd;
            if (chd.create(path, std::uint64_t(hunks) * 512, 512, 512, codecs))
                std::abort();
            std::mt19937 random(3);
            // The contents do not matter, as only the map is read back. The longest hunk written
            // is 100 + 299 = 399 bytes, which fits in the blob.
            std::uint8_t const blob[512] = {};
            std::uint64_t offset = 124;
            for (std::uint32_t h = 0; h < hunks; ++h)
            {
                std::uint8_t *const entry = &raw[std::size_t(h) * 12];
                // About one hunk in eight becomes a copy. The test on h keeps the subtraction
                // below from wrapping: at h = 11 the source lies between 1 and 10.
                if (h > 10 && random() % 8 == 0)
                {
                    std::uint32_t const other = h - 1 - random() % 10;
                    chd.hunk_copy_from_self(h, other);
                    // A copy stores the number of its source hunk, big-endian, in the low four
                    // bytes of the offset field; its length and CRC stay zero.
                    entry[0] = chd_file::map_self;
                    entry[6] = std::uint8_t(other >> 24);
                    entry[7] = std::uint8_t(other >> 16);
                    entry[8] = std::uint8_t(other >> 8);
                    entry[9] = std::uint8_t(other);
                    continue;
                }
                // Slot 0 or 1, matching the two codecs that the file is created with.
                std::int8_t const slot = std::int8_t(random() % 2);
                std::uint32_t const length = 100 + random() % 300;
                std::uint16_t const crc = std::uint16_t(random());
                chd.hunk_write_compressed(h, slot, blob, length, crc);
                // The entry is the slot, a 24-bit length, a 48-bit offset and a 16-bit CRC, all
                // big-endian. A length of 300 is stored as 0, 1, 44.
                entry[0] = std::uint8_t(slot);
                entry[1] = std::uint8_t(length >> 16);
                entry[2] = std::uint8_t(length >> 8);
                entry[3] = std::uint8_t(length);
                for (int i = 0; i < 6; ++i)
                    entry[4 + i] = std::uint8_t(offset >> (40 - 8 * i));
                entry[10] = std::uint8_t(crc >> 8);
                entry[11] = std::uint8_t(crc);
                // Only written hunks move the offset on; copies leave through the continue above
                // and take no space.
                offset += length;
            }
            // Has to follow the last hunk, since it codes the finished map, and come before the
            // scope ends and the file object goes.
            if (chd.compress_v5_map())
                std::abort();
        }
        raw_bytes = raw.size();
        // compressBound gives the largest size the result can have, so compress2 has room; the
        // vector is then cut to the length it reports.
        deflated.resize(compressBound(uLong(raw.size())));
        uLongf length = uLongf(deflated.size());
        compress2(deflated.data(), &length, raw.data(), uLong(raw.size()), 6);
        deflated.resize(length);
    }
};

big_map const &map_fixture()
{
    static big_map const map;
    return map;
}

void BM_chd_open_million_hunk_map(benchmark::State &state)
{
    // Asking for the fixture here builds it before the loop, while opening the file and destroying
    // the object are timed in each pass.
    std::string const &path = map_fixture().path;
    for (auto _ : state)
    {
        chd_file chd;
        if (chd.open(path))
            std::abort();
        benchmark::DoNotOptimize(chd.hunk_count());
    }
}

void BM_inflate_million_hunk_map(benchmark::State &state)
{
    big_map const &map = map_fixture();
    std::vector<std::uint8_t> raw(map.raw_bytes);
    for (auto _ : state)
    {
        // uncompress takes the buffer size in this variable and overwrites it with the length
        // produced, so it is set again for each pass.
        uLongf length = uLongf(raw.size());
        if (uncompress(raw.data(), &length, map.deflated.data(), uLong(map.deflated.size())) != Z_OK)
            std::abort();
        benchmark::DoNotOptimize(raw.data());
    }
}

} // namespace

BENCHMARK(BM_chd_read_zlib_hunks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_inflate_zlib_hunks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_chd_read_lzma_hunks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_liblzma_raw_lzma1_hunks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_huff_codec_decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_inflate_huffman_only)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_flac_codec_decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_libflac_stream_frames)->Unit(benchmark::kMillisecond);
// One iteration is enough for a run over 64 MiB, and fixing the count at one puts iterations:1
// into the name used by the ratio below.
BENCHMARK(BM_chd_compress_mixed)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_xz_mt_preset9)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_cdrom_read_mode1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_chd_read_bytes_frames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_chd_open_million_hunk_map)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_inflate_million_hunk_map)->Unit(benchmark::kMillisecond);

// The first name in each pair is the code under test, the second its reference from the same
// input; they must match the registered names.
ZELK_BENCH_RATIO("BM_chd_read_zlib_hunks", "BM_inflate_zlib_hunks", 1.15);
ZELK_BENCH_RATIO("BM_chd_read_lzma_hunks", "BM_liblzma_raw_lzma1_hunks", 1.2);
ZELK_BENCH_RATIO("BM_huff_codec_decode", "BM_inflate_huffman_only", 1.5);
ZELK_BENCH_RATIO("BM_flac_codec_decode", "BM_libflac_stream_frames", 1.1);
ZELK_BENCH_RATIO("BM_chd_compress_mixed/iterations:1/manual_time", "BM_xz_mt_preset9/iterations:1/manual_time", 1.2);
ZELK_BENCH_RATIO("BM_cdrom_read_mode1", "BM_chd_read_bytes_frames", 1.1);
ZELK_BENCH_RATIO("BM_chd_open_million_hunk_map", "BM_inflate_million_hunk_map", 2.0);
