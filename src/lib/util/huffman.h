// Canonical Huffman codes with a maximum code length, and the bit streams they travel in.
//
// A context holds N code lengths; encoders build them from a histogram (flattening the tree
// until no code is longer than L bits), decoders read them from a stored tree and decode through
// a lookup table of 2^L entries. Longer codes take the numerically smaller values, and codes of
// one length rise with the symbol. Trees are stored in one of two forms: run-length coded
// lengths, or lengths coded with a small Huffman code of their own. Every bit order and field
// width here is part of the CHD file format (hunk maps, the "huff" codec, A/V frames).
//
// Readers past the end of their input deliver zero bits and report it through overflowed();
// writers past the end of their output drop the bytes but keep counting them.
#ifndef ZELK_LIB_UTIL_HUFFMAN_H
#define ZELK_LIB_UTIL_HUFFMAN_H

#include <cstdint>

enum class huffman_error : int
{
    none = 0,
    too_many_bits,           // a maximum code length above 24 (thrown by the constructor)
    invalid_data,            // a stored tree that does not give exactly N lengths
    input_buffer_too_small,  // a read ran past the end of the input
    output_buffer_too_small, // a write ran past the end of the output
    internal_inconsistency   // a length above L, or lengths that are no prefix code
};

// Reads bits most significant first: the first bit is bit 7 of byte 0.
class bitstream_in
{
public:
    bitstream_in(void const *source, std::uint32_t length) noexcept
        : m_read(static_cast<std::uint8_t const *>(source)), m_length(length)
    {
    }

    // The next n bits (n at most 25) without consuming them.
    std::uint32_t peek_bits(int n) noexcept
    {
        if (n == 0)
            return 0;
        if (n > m_bits)
        {
            while (m_bits <= 24)
            {
                if (m_offset < m_length)
                    m_buffer |= std::uint32_t(m_read[m_offset]) << (24 - m_bits);
                ++m_offset;
                m_bits += 8;
            }
        }
        return m_buffer >> (32 - n);
    }

    void skip_bits(int n) noexcept
    {
        m_buffer <<= n;
        m_bits -= n;
    }

    std::uint32_t read_bits(int n) noexcept
    {
        std::uint32_t const result = peek_bits(n);
        skip_bits(n);
        return result;
    }

    // Gives back the whole bytes still buffered and returns the bytes really consumed.
    std::uint32_t flush() noexcept
    {
        m_offset -= std::uint32_t(m_bits / 8);
        m_bits = 0;
        m_buffer = 0;
        return m_offset;
    }

    bool overflowed() const noexcept { return m_offset - std::uint32_t(m_bits / 8) > m_length; }

    // Bits taken so far, for readers that go on from here with a wider buffer of their own.
    std::uint64_t bits_consumed() const noexcept { return std::uint64_t(m_offset) * 8 - std::uint64_t(m_bits); }

private:
    std::uint32_t m_buffer = 0;
    int m_bits = 0;
    std::uint8_t const *m_read;
    std::uint32_t m_offset = 0;
    std::uint32_t m_length;
};

// Writes bits most significant first.
class bitstream_out
{
public:
    bitstream_out(void *dest, std::uint32_t length) noexcept
        : m_write(static_cast<std::uint8_t *>(dest)), m_length(length)
    {
    }

    // The low n bits of value (n at most 25), highest first.
    void write_bits(std::uint32_t value, int n) noexcept
    {
        if (m_bits + n > 32)
        {
            while (m_bits >= 8)
                emit_byte();
        }
        if (n > 0)
        {
            value <<= 32 - n;
            m_buffer |= value >> m_bits;
            m_bits += n;
        }
    }

    // Pads the last byte with zero bits; the total length, past the end when it overflowed.
    std::uint32_t flush() noexcept
    {
        while (m_bits > 0)
            emit_byte();
        m_bits = 0;
        m_buffer = 0;
        return m_offset;
    }

    bool overflowed() const noexcept { return m_offset > m_length; }

private:
    void emit_byte() noexcept
    {
        if (m_offset < m_length)
            m_write[m_offset] = std::uint8_t(m_buffer >> 24);
        ++m_offset;
        m_buffer <<= 8;
        m_bits -= 8;
    }

    std::uint32_t m_buffer = 0;
    int m_bits = 0;
    std::uint8_t *m_write;
    std::uint32_t m_offset = 0;
    std::uint32_t m_length;
};

class huffman_context_base
{
public:
    using lookup_value = std::uint16_t;

    struct node_t
    {
        node_t *parent;
        std::uint32_t count;
        std::uint32_t weight;
        std::uint32_t code; // the symbol while a tree is built, its canonical code afterwards
        std::uint8_t length;
    };

    // Throws huffman_error::too_many_bits when maxbits is above 24.
    huffman_context_base(std::uint32_t numcodes, std::uint8_t maxbits, lookup_value *lookup, std::uint32_t *histo,
                         node_t *nodes);
    huffman_context_base(huffman_context_base const &) = delete;
    huffman_context_base &operator=(huffman_context_base const &) = delete;

    std::uint32_t numcodes() const noexcept { return m_numcodes; }
    std::uint8_t maxbits() const noexcept { return m_maxbits; }
    node_t const &node(std::uint32_t symbol) const noexcept { return m_huffnode[symbol]; }
    node_t &node(std::uint32_t symbol) noexcept { return m_huffnode[symbol]; }

    // Encoders.
    void clear_histogram() noexcept;
    void add_to_histogram(std::uint32_t symbol) noexcept { ++m_datahisto[symbol]; }
    huffman_error compute_tree_from_histo();
    void encode_symbol(bitstream_out &bitbuf, std::uint32_t symbol) const noexcept
    {
        node_t const &n = m_huffnode[symbol];
        if (n.length)
            bitbuf.write_bits(n.code, n.length);
    }
    huffman_error export_tree_rle(bitstream_out &bitbuf) const;
    huffman_error export_tree_huffman(bitstream_out &bitbuf) const;

    // Decoders.
    huffman_error import_tree_rle(bitstream_in &bitbuf);
    huffman_error import_tree_huffman(bitstream_in &bitbuf);
    std::uint32_t decode_symbol(bitstream_in &bitbuf) const noexcept
    {
        lookup_value const entry = m_lookup[bitbuf.peek_bits(m_maxbits)];
        bitbuf.skip_bits(entry & 0x1f);
        return entry >> 5;
    }
    lookup_value const *lookup_table() const noexcept { return m_lookup; }

    // The steps, for tests and for the users that drive them one by one.
    int build_tree(std::uint32_t totaldata, std::uint32_t totalweight);
    huffman_error assign_canonical_codes() noexcept;
    void build_lookup_table() noexcept;
    static void write_rle_tree_bits(bitstream_out &bitbuf, int value, int count, int numbits) noexcept;
    static bool tree_node_compare(node_t const *a, node_t const *b) noexcept;

private:
    int rle_field_width() const noexcept { return (m_maxbits >= 16) ? 5 : (m_maxbits >= 8) ? 4 : 3; }

    std::uint32_t m_numcodes;
    std::uint8_t m_maxbits;
    lookup_value *m_lookup;
    std::uint32_t *m_datahisto;
    node_t *m_huffnode;
};

// N codes of at most L bits: a histogram and 2N tree nodes.
template <std::uint32_t NumCodes, std::uint8_t MaxBits> class huffman_sized_encoder : public huffman_context_base
{
public:
    huffman_sized_encoder() : huffman_context_base(NumCodes, MaxBits, nullptr, m_histo, m_nodes) {}

private:
    std::uint32_t m_histo[NumCodes] = {};
    node_t m_nodes[NumCodes * 2] = {};
};

// N codes of at most L bits: N nodes and a lookup table of 2^L entries.
template <std::uint32_t NumCodes, std::uint8_t MaxBits> class huffman_sized_decoder : public huffman_context_base
{
public:
    huffman_sized_decoder() : huffman_context_base(NumCodes, MaxBits, m_lookup, nullptr, m_nodes) {}

private:
    lookup_value m_lookup[1u << MaxBits] = {};
    node_t m_nodes[NumCodes] = {};
};

// Whole buffers of bytes: the Huffman-coded tree, then the codes.
class huffman_8bit_encoder : public huffman_sized_encoder<256, 16>
{
public:
    huffman_error encode(std::uint8_t const *source, std::uint32_t slength, std::uint8_t *dest, std::uint32_t dlength,
                         std::uint32_t &complength);
};

class huffman_8bit_decoder : public huffman_sized_decoder<256, 16>
{
public:
    huffman_error decode(std::uint8_t const *source, std::uint32_t slength, std::uint8_t *dest, std::uint32_t dlength);
};

#endif
