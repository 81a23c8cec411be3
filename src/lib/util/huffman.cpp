/*
 * Builds length-limited canonical Huffman codes from symbol counts, moves their lengths to and
 * from bit streams in two forms, and codes byte buffers with them. Encoding goes from the
 * histogram through repeated build_tree calls and assign_canonical_codes to an exported tree and
 * the symbols' codes. Decoding imports the lengths, derives the same codes and fills the lookup
 * table. The stream carries lengths without codes, so both sides depend on identical numbering.
 * The steps work on shared histogram, node and lookup arrays, which makes their order matter.
 */
#include "huffman.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

// The small code that carries the lengths of the Huffman-coded tree form.
constexpr std::uint32_t SMALL_CODES = 24;
// Lengths of this code travel in 3-bit fields where 7 ends the list, so 6 is the longest that can
// be written.
constexpr std::uint8_t SMALL_BITS = 6;

} // namespace

// Stores the pointers without allocating, so the arrays must stay valid while the methods run.
// Building a tree can use 2 * numcodes - 1 nodes, and the lookup table takes 1 << maxbits entries.
huffman_context_base::huffman_context_base(std::uint32_t numcodes, std::uint8_t maxbits, lookup_value *lookup,
                                           std::uint32_t *histo, node_t *nodes)
    : m_numcodes(numcodes), m_maxbits(maxbits), m_lookup(lookup), m_datahisto(histo), m_huffnode(nodes)
{
    if (maxbits > 24)
        throw huffman_error::too_many_bits;
}

void huffman_context_base::clear_histogram() noexcept
{
    std::fill_n(m_datahisto, m_numcodes, 0u);
}

// Searches for a total weight whose tree is no deeper than m_maxbits. With 1000 counted symbols
// the first probe is 1000; if that is too deep, 500 follows, then 750 or 250. An empty histogram
// probes 0 and ends with no codes.
huffman_error huffman_context_base::compute_tree_from_histo()
{
    std::uint32_t sdatacount = 0;
    for (std::uint32_t i = 0; i < m_numcodes; ++i)
        sdatacount += m_datahisto[i];

    // The first probe is the unscaled weights; smaller total weights flatten the tree.
    std::uint32_t lowerweight = 0;
    std::uint32_t upperweight = sdatacount * 2;
    for (;;)
    {
        std::uint32_t const curweight = (upperweight + lowerweight) / 2;
        int const curmaxbits = build_tree(sdatacount, curweight);
        if (curmaxbits <= m_maxbits)
        {
            lowerweight = curweight;
            // The loop ends successfully only here, right after a build that fits, so the nodes
            // hold that tree. When 2 fits and 3 does not, 2 is built again, because the failed
            // build overwrote it.
            if (curweight == sdatacount || (upperweight - lowerweight) <= 1)
                break;
        }
        else
        {
            // More present symbols than 2^L codes: no weight makes them fit.
            if (curweight == 0)
                return huffman_error::internal_inconsistency;
            upperweight = curweight;
        }
    }
    return assign_canonical_codes();
}

// Orders by falling weight, then by rising symbol number, so the order of equally weighted symbols
// does not depend on the sort algorithm.
bool huffman_context_base::tree_node_compare(node_t const *a, node_t const *b) noexcept
{
    if (a->weight != b->weight)
        return a->weight > b->weight;
    if (a->code != b->code)
        return a->code < b->code;
    if (a != b)
        std::fprintf(stderr, "identical node sort keys, should not happen!\n");
    return false;
}

// Builds one tree in the node array and returns its greatest code length, 0 when no symbol is
// present. Leaves sit at their symbol's index, joined nodes from m_numcodes up. With weights 5, 3,
// 2, 1, the last two join to 3, that and the other 3 to 6, then 6 and 5 to 11: lengths 1, 2, 3, 3.
int huffman_context_base::build_tree(std::uint32_t totaldata, std::uint32_t totalweight)
{
    std::vector<node_t *> list;
    list.reserve(m_numcodes * 2);
    std::memset(m_huffnode, 0, m_numcodes * sizeof(node_t));
    for (std::uint32_t curcode = 0; curcode < m_numcodes; ++curcode)
    {
        if (m_datahisto[curcode] != 0)
        {
            node_t &n = m_huffnode[curcode];
            n.count = m_datahisto[curcode];
            n.code = curcode;
            // The product is formed in 64 bits to avoid overflow. Scaling 1000 counts to 500 turns
            // a count of 3 into 1 and a count of 1 into 0, which is raised to 1 because a present
            // symbol must keep a code.
            n.weight = std::uint32_t(std::uint64_t(n.count) * std::uint64_t(totalweight) / std::uint64_t(totaldata));
            if (n.weight == 0)
                n.weight = 1;
            list.push_back(&n);
        }
    }

    // Heaviest first; the two lightest are joined until one node is left.
    std::sort(list.begin(), list.end(), tree_node_compare);
    std::uint32_t nextalloc = m_numcodes;
    while (list.size() > 1)
    {
        node_t *const node1 = list.back();
        list.pop_back();
        node_t *const node0 = list.back();
        list.pop_back();
        node_t *const newnode = &m_huffnode[nextalloc++];
        // Joined nodes lie outside the range cleared above, and a parent left from an earlier
        // build would send the length walk past the root.
        newnode->parent = nullptr;
        node0->parent = node1->parent = newnode;
        newnode->weight = node0->weight + node1->weight;
        // A joined node goes after those of equal weight, so it is picked before them; another tie
        // rule could change the code lengths.
        auto const before =
            std::find_if(list.begin(), list.end(), [&](node_t const *n) { return n->weight < newnode->weight; });
        list.insert(before, newnode);
    }

    int maxbits = 0;
    for (std::uint32_t curcode = 0; curcode < m_numcodes; ++curcode)
    {
        node_t &n = m_huffnode[curcode];
        n.code = 0;
        n.length = 0;
        if (n.weight > 0)
        {
            // A lone symbol is the root itself; it gets length 1, as 0 means absent.
            if (!n.parent)
            {
                n.length = 1;
            }
            else
            {
                for (node_t const *cur = &n; cur->parent; cur = cur->parent)
                    ++n.length;
            }
            maxbits = std::max<int>(maxbits, n.length);
        }
    }
    return maxbits;
}

// Numbers the codes from the lengths alone, which lets a decoder rebuild them. Lengths 1, 2, 3, 3
// give the 3-bit codes 000 and 001, then 01, then 1; within a length, codes rise with the symbol
// number.
huffman_error huffman_context_base::assign_canonical_codes() noexcept
{
    std::uint32_t bithisto[33] = {};
    for (std::uint32_t curcode = 0; curcode < m_numcodes; ++curcode)
    {
        node_t const &n = m_huffnode[curcode];
        if (n.length > m_maxbits)
            return huffman_error::internal_inconsistency;
        if (n.length <= 32)
            ++bithisto[n.length];
    }

    // From the longest codes up: each length takes the codes after the longer ones, halved.
    std::uint32_t curstart = 0;
    for (int codelen = 32; codelen > 0; --codelen)
    {
        std::uint32_t const sum = curstart + bithisto[codelen];
        // Codes of one length pair up into prefixes one bit shorter, so an odd total is refused.
        // At length 1 a total of 1 passes, as a lone symbol produces it.
        if (codelen != 1 && (sum & 1))
            return huffman_error::internal_inconsistency;
        if (codelen == 1 && sum > 2)
            return huffman_error::internal_inconsistency;
        bithisto[codelen] = curstart;
        curstart = sum / 2;
    }

    for (std::uint32_t curcode = 0; curcode < m_numcodes; ++curcode)
    {
        node_t &n = m_huffnode[curcode];
        if (n.length > 0)
            n.code = bithisto[n.length]++;
    }
    return huffman_error::none;
}

// Needs lengths and codes that assign_canonical_codes has accepted: a length above m_maxbits would
// make the shifts negative. An entry holds the symbol above five bits of length.
void huffman_context_base::build_lookup_table() noexcept
{
    std::uint32_t const size = 1u << m_maxbits;
    // Gaps (only in trees that leave part of the code space unused) decode as symbol 0 with
    // the longest length, so corrupt data still consume bits and no entry of an earlier tree
    // survives.
    std::uint64_t covered = 0;
    for (std::uint32_t curcode = 0; curcode < m_numcodes; ++curcode)
    {
        if (m_huffnode[curcode].length)
            covered += std::uint64_t(1) << (m_maxbits - m_huffnode[curcode].length);
    }
    if (covered != size)
        std::fill_n(m_lookup, size, lookup_value(m_maxbits & 0x1f));

    for (std::uint32_t curcode = 0; curcode < m_numcodes; ++curcode)
    {
        node_t const &n = m_huffnode[curcode];
        if (n.length > 0)
        {
            lookup_value const value = lookup_value((curcode << 5) | (n.length & 0x1f));
            // Every index that begins with the code gets the entry: with m_maxbits 4, code 01
            // fills indexes 4 to 7.
            int const shift = m_maxbits - n.length;
            lookup_value *const start = m_lookup + (n.code << shift);
            std::uint32_t const count = 1u << shift;
            if (count >= 4)
            {
                // Runs of 4 or more start on a multiple of 4: eight bytes per store.
                std::uint64_t const pattern = std::uint64_t(value) * 0x0001000100010001u;
                for (std::uint32_t i = 0; i < count; i += 4)
                    std::memcpy(start + i, &pattern, sizeof(pattern));
            }
            else
            {
                std::fill(start, start + count, value);
            }
        }
    }
}

// Emits one run of equal lengths. With 4-bit fields, 20 symbols of length 5 become 1, 5, 15 for
// the first 18, then two plain 5s. Runs of length 1 have no short form.
void huffman_context_base::write_rle_tree_bits(bitstream_out &bitbuf, int value, int count, int numbits) noexcept
{
    while (count > 0)
    {
        if (value == 1)
        {
            // 1 is the escape: a literal 1 is written as 1, 1.
            bitbuf.write_bits(1, numbits);
            bitbuf.write_bits(1, numbits);
            --count;
        }
        else if (count <= 2)
        {
            bitbuf.write_bits(std::uint32_t(value), numbits);
            --count;
        }
        else
        {
            int const repeat = std::min(count - 3, (1 << numbits) - 1);
            bitbuf.write_bits(1, numbits);
            bitbuf.write_bits(std::uint32_t(value), numbits);
            bitbuf.write_bits(std::uint32_t(repeat), numbits);
            count -= repeat + 3;
        }
    }
}

huffman_error huffman_context_base::export_tree_rle(bitstream_out &bitbuf) const
{
    int const numbits = rle_field_width();
    int lastval = -1;
    int repcount = 0;
    for (std::uint32_t curcode = 0; curcode < m_numcodes; ++curcode)
    {
        int const newval = m_huffnode[curcode].length;
        if (newval == lastval)
        {
            ++repcount;
        }
        else
        {
            if (repcount != 0)
                write_rle_tree_bits(bitbuf, lastval, repcount, numbits);
            lastval = newval;
            repcount = 1;
        }
    }
    if (repcount != 0)
        write_rle_tree_bits(bitbuf, lastval, repcount, numbits);
    return bitbuf.overflowed() ? huffman_error::output_buffer_too_small : huffman_error::none;
}

// Reads the form export_tree_rle writes. Each pass fills at least one node, so the loop ends on
// any input; running out of bits is reported after the table is built.
huffman_error huffman_context_base::import_tree_rle(bitstream_in &bitbuf)
{
    int const numbits = rle_field_width();
    std::uint32_t curnode = 0;
    while (curnode < m_numcodes)
    {
        std::uint32_t const nodebits = bitbuf.read_bits(numbits);
        if (nodebits != 1)
        {
            m_huffnode[curnode++].length = std::uint8_t(nodebits);
            continue;
        }
        std::uint32_t const value = bitbuf.read_bits(numbits);
        if (value == 1)
        {
            m_huffnode[curnode++].length = 1;
            continue;
        }
        std::uint32_t const repcount = bitbuf.read_bits(numbits) + 3;
        if (repcount > m_numcodes - curnode)
            return huffman_error::invalid_data;
        for (std::uint32_t i = 0; i < repcount; ++i)
            m_huffnode[curnode++].length = std::uint8_t(value);
    }

    if (huffman_error const err = assign_canonical_codes(); err != huffman_error::none)
        return err;
    build_lookup_table();
    return bitbuf.overflowed() ? huffman_error::input_buffer_too_small : huffman_error::none;
}

// Writes the lengths as tokens in a small Huffman code, preceded by that code's own lengths.
// Lengths 0, 0, 0, 0, 8 give tokens 1, 0, 9, the 0 carrying 1 for three repeats.
huffman_error huffman_context_base::export_tree_huffman(bitstream_out &bitbuf) const
{
    // Lengths to tokens: a literal is its length + 1; token 0 repeats the last literal, carrying
    // the repeat count - 2.
    std::vector<std::uint8_t> tokens;
    std::vector<std::uint32_t> carried;
    tokens.reserve(m_numcodes);
    int lastval = -1;
    std::uint32_t repcount = 0;
    auto const settle = [&]
    {
        if (repcount == 1)
        {
            tokens.push_back(std::uint8_t(lastval + 1));
        }
        else if (repcount > 1)
        {
            tokens.push_back(0);
            carried.push_back(repcount - 2);
        }
        repcount = 0;
    };
    for (std::uint32_t curcode = 0; curcode < m_numcodes; ++curcode)
    {
        int const newval = m_huffnode[curcode].length;
        if (newval == lastval)
        {
            ++repcount;
        }
        else
        {
            settle();
            tokens.push_back(std::uint8_t(newval + 1));
            lastval = newval;
        }
    }
    settle();

    huffman_sized_encoder<SMALL_CODES, SMALL_BITS> smallhuff;
    smallhuff.clear_histogram();
    for (std::uint8_t const token : tokens)
        smallhuff.add_to_histogram(token);
    // The result can be ignored: 24 tokens of equal weight need at most 5 bits, so some weight
    // fits in 6.
    smallhuff.compute_tree_from_histo();

    // The small code's lengths: token 0, the first token with a length, then up to the last.
    std::uint32_t first_non_zero = 8;
    std::uint32_t last_non_zero = 0;
    for (std::uint32_t token = 1; token < SMALL_CODES; ++token)
    {
        if (smallhuff.node(token).length != 0)
        {
            // The start is sent less 1 in 3 bits, so it cannot exceed 8; if the first coded token
            // is higher, zero lengths are written from 8 up to it.
            if (first_non_zero == 8 && token < 8)
                first_non_zero = token;
            last_non_zero = token;
        }
    }
    bitbuf.write_bits(smallhuff.node(0).length, 3);
    bitbuf.write_bits(first_non_zero - 1, 3);
    for (std::uint32_t token = first_non_zero; token <= last_non_zero; ++token)
        bitbuf.write_bits(smallhuff.node(token).length, 3);
    bitbuf.write_bits(7, 3);

    // Wide enough for the longest run: with 256 symbols, 255 repeats carry 253, of which 246
    // remain after the 7, and 8 bits hold that. import_tree_huffman must use the same width.
    int const extrabits = m_numcodes > 9 ? int(std::bit_width(m_numcodes - 9)) : 0;
    std::size_t nextcarried = 0;
    for (std::uint8_t const token : tokens)
    {
        smallhuff.encode_symbol(bitbuf, token);
        if (token == 0)
        {
            std::uint32_t const count = carried[nextcarried++];
            if (count < 7)
            {
                bitbuf.write_bits(count, 3);
            }
            else
            {
                bitbuf.write_bits(7, 3);
                bitbuf.write_bits(count - 7, extrabits);
            }
        }
    }
    return bitbuf.overflowed() ? huffman_error::output_buffer_too_small : huffman_error::none;
}

huffman_error huffman_context_base::import_tree_huffman(bitstream_in &bitbuf)
{
    huffman_sized_decoder<SMALL_CODES, SMALL_BITS> smallhuff;
    smallhuff.node(0).length = std::uint8_t(bitbuf.read_bits(3));
    std::uint32_t const start = bitbuf.read_bits(3) + 1;
    bool ended = false;
    for (std::uint32_t index = 1; index < SMALL_CODES; ++index)
    {
        std::uint8_t length = 0;
        if (index >= start && !ended)
        {
            std::uint32_t const value = bitbuf.read_bits(3);
            if (value == 7)
                ended = true;
            else
                length = std::uint8_t(value);
        }
        smallhuff.node(index).length = length;
    }
    if (huffman_error const err = smallhuff.assign_canonical_codes(); err != huffman_error::none)
        return err;
    smallhuff.build_lookup_table();

    int const extrabits = m_numcodes > 9 ? int(std::bit_width(m_numcodes - 9)) : 0;
    std::uint8_t last = 0;
    std::uint32_t curcode = 0;
    while (curcode < m_numcodes)
    {
        std::uint32_t const token = smallhuff.decode_symbol(bitbuf);
        if (token != 0)
        {
            last = std::uint8_t(token - 1);
            m_huffnode[curcode++].length = last;
        }
        else
        {
            // A field of 7 is extended: 20 repeats are stored as 7 and 11 and come back as 7 + 2 +
            // 11.
            std::uint32_t count = bitbuf.read_bits(3) + 2;
            if (count == 7 + 2)
                count += bitbuf.read_bits(extrabits);
            // Repeats beyond the last symbol are dropped, where import_tree_rle refuses them.
            for (; count != 0 && curcode < m_numcodes; --count)
                m_huffnode[curcode++].length = last;
        }
    }

    if (huffman_error const err = assign_canonical_codes(); err != huffman_error::none)
        return err;
    build_lookup_table();
    return bitbuf.overflowed() ? huffman_error::input_buffer_too_small : huffman_error::none;
}

// Writes the tree, then the codes of the source bytes. complength is set before the final overflow
// test and left untouched by the earlier error returns.
huffman_error huffman_8bit_encoder::encode(std::uint8_t const *source, std::uint32_t slength, std::uint8_t *dest,
                                           std::uint32_t dlength, std::uint32_t &complength)
{
    clear_histogram();
    for (std::uint32_t i = 0; i < slength; ++i)
        add_to_histogram(source[i]);
    if (huffman_error const err = compute_tree_from_histo(); err != huffman_error::none)
        return err;

    bitstream_out bitbuf(dest, dlength);
    if (huffman_error const err = export_tree_huffman(bitbuf); err != huffman_error::none)
        return err;
    for (std::uint32_t i = 0; i < slength; ++i)
        encode_symbol(bitbuf, source[i]);
    complength = bitbuf.flush();
    return bitbuf.overflowed() ? huffman_error::output_buffer_too_small : huffman_error::none;
}

// Produces dlength bytes, a count the caller must know, as the stream has no end mark. The tree is
// read through bitbuf, the codes through a local buffer that continues at the same bit.
huffman_error huffman_8bit_decoder::decode(std::uint8_t const *source, std::uint32_t slength, std::uint8_t *dest,
                                           std::uint32_t dlength)
{
    bitstream_in bitbuf(source, slength);
    if (huffman_error const err = import_tree_huffman(bitbuf); err != huffman_error::none)
        return err;

    // The codes, through a 64-bit buffer refilled a byte at a time; past the end it takes zero
    // bits, and the count of bytes loaded tells whether more were consumed than exist.
    lookup_value const *const lookup = lookup_table();
    std::uint64_t const start = bitbuf.bits_consumed();
    std::uint64_t loaded = start / 8;
    std::uint64_t buffer = 0;
    int bits = 0;
    // When the tree ends inside a byte, its unread low bits go to the top of the buffer: after 3
    // used bits, 5 remain and a shift by 59 pushes the used ones out.
    if (start % 8)
    {
        std::uint8_t const first = (loaded < slength) ? source[loaded] : 0;
        ++loaded;
        bits = 8 - int(start % 8);
        buffer = std::uint64_t(first) << (64 - 8 + int(start % 8));
    }
    for (std::uint32_t i = 0; i < dlength; ++i)
    {
        // The index below is the top 16 bits of the buffer, so at least 16 must be loaded and the
        // table must have 1 << 16 entries.
        if (bits < 16)
        {
            if (loaded + 8 <= slength)
            {
                std::uint64_t word = 0;
                for (int b = 0; b < 8; ++b)
                    word = (word << 8) | source[loaded + b];
                // With 10 bits held, 6 whole bytes fit; they go directly below those bits and make
                // 58.
                int const take = (64 - bits) / 8;
                buffer |= (word >> (64 - 8 * take)) << (64 - bits - 8 * take);
                loaded += std::uint64_t(take);
                bits += 8 * take;
            }
            else
            {
                while (bits <= 56)
                {
                    std::uint8_t const next = (loaded < slength) ? source[loaded] : 0;
                    ++loaded;
                    buffer |= std::uint64_t(next) << (56 - bits);
                    bits += 8;
                }
            }
        }
        lookup_value const entry = lookup[buffer >> 48];
        int const length = entry & 0x1f;
        buffer <<= length;
        bits -= length;
        dest[i] = std::uint8_t(entry >> 5);
    }
    // Whole bytes still in the buffer were not used. With 10 source bytes and 12 loaded, 20 bits
    // left mean 10 used and success; 15 left mean 11 used and an error.
    return (loaded - std::uint64_t(bits / 8) > slength) ? huffman_error::input_buffer_too_small : huffman_error::none;
}
