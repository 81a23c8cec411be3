/*
 * Converts between plain sector dumps, which hold sector data track by track with nothing between,
 * and floppy tracks built of cells with marks, gaps and checksums. The rows of the formats table
 * drive everything. On loading, find_size picks a row from the file length alone, track_program
 * checks that its layout fits a track, and each track is read and laid out from the descriptors of
 * build_sector_description. On saving, no length is there to go by, so check_compatibility
 * compares the sectors decoded from the first track with the rows, and extract_sectors then fills
 * the same descriptors from the image, to be written back at the same offsets.
 */
#include "upd765_dsk.h"

#include "flopio.h"
#include "lib/osdcore/osdoutput.h"

#include <algorithm>
#include <cstring>

// Returns the first row that passes the filters and whose full size equals the file length
// exactly, or -1, also when the length can't be had. An unknown form factor or an empty variant
// list filters nothing. Rows of equal size can't be told apart here, so their order in the table
// decides.
int upd765_format::find_size(util::random_read &io, u32 form_factor, std::vector<u32> const &variants) const
{
    u64 size = 0;
    if (!flopio::length(io, size))
        return -1;
    for (int i = 0; formats[i].form_factor; ++i)
    {
        format const &f = formats[i];
        if (form_factor != floppy_image::FORM_UNKNOWN && form_factor != f.form_factor)
            continue;
        if (!variants.empty() && !has_variant(variants, f.variant))
            continue;
        // With 80 tracks, 2 heads and 4608 bytes a track, a file must be exactly 737280 bytes
        // long; one byte more or less rules the row out.
        if (u64(compute_track_size(f)) * f.track_count * f.head_count == size)
            return i;
    }
    return -1;
}

int upd765_format::identify(util::random_read &io, u32 form_factor, std::vector<u32> const &variants) const
{
    return find_size(io, form_factor, variants) >= 0 ? SCORE_SIZE : 0;
}

// The marks are raw cell words because their clock bits differ from those of ordinary FM bytes:
// 0xf57e splits into clock 0xc7 and data 0xfe. Each checksum starts before its mark, so the mark
// is covered too. The two entries before OP_END are left with zero counts for track_program to
// fill in.
std::vector<floppy_image_format_t::desc_e> upd765_format::get_desc_fm(format const &f, int &current_size,
                                                                      int &end_gap_index)
{
    std::vector<desc_e> desc = {
        {OP_FM, 0xff, f.gap_4a},
        {OP_FM, 0x00, 6},
        {OP_RAW16, 0xf77a, 1},
        {OP_FM, 0xff, f.gap_1},
        {OP_SECTOR_LOOP_START, 0, f.sector_count - 1},
        {OP_FM, 0x00, 6},
        {OP_CRC_CCITT_FM_START, 1, 0},
        {OP_RAW16, 0xf57e, 1},
        {OP_TRACK_ID_FM, 0, 0},
        {OP_HEAD_ID_FM, 0, 0},
        {OP_SECTOR_ID_FM, 0, 0},
        {OP_SIZE_ID_FM, 0, 0},
        {OP_CRC_END, 1, 0},
        {OP_CRC, 1, 0},
        {OP_FM, 0xff, f.gap_2},
        {OP_FM, 0x00, 6},
        {OP_CRC_CCITT_FM_START, 2, 0},
        {OP_RAW16, 0xf56f, 1},
        {OP_SECTOR_DATA_FM, -1, 0},
        {OP_CRC_END, 2, 0},
        {OP_CRC, 2, 0},
        {OP_FM, 0xff, f.gap_3},
        {OP_SECTOR_LOOP_END, 0, 0},
        {OP_FM, 0xff, 0},
        {OP_RAW_BITS, 0xffff, 0},
        {OP_END, 0, 0},
    };
    // Counts 16 cells for each byte and must agree with the list above. The 7 is 6 zero bytes and
    // the index mark; the 22 is 6 + 1 + 4 + 2 for the sector header and 6 + 1 + 2 around the data.
    current_size =
        (f.gap_4a + f.gap_1 + 7) * 16 + compute_track_size(f) * 16 + f.sector_count * (f.gap_2 + f.gap_3 + 22) * 16;
    // Position of the closing filler entry in the list above. Adding or removing an entry before
    // it means changing this number, or track_program would patch the wrong entries.
    end_gap_index = 23;
    return desc;
}

// Same plan as the FM list, but a mark here is three raw sync words followed by an ordinary byte.
// The checksum starts before the sync words, so they count towards it.
std::vector<floppy_image_format_t::desc_e> upd765_format::get_desc_mfm(format const &f, int &current_size,
                                                                       int &end_gap_index)
{
    std::vector<desc_e> desc = {
        {OP_MFM, 0x4e, f.gap_4a},
        {OP_MFM, 0x00, 12},
        {OP_RAW16, 0x5224, 3},
        {OP_MFM, 0xfc, 1},
        {OP_MFM, 0x4e, f.gap_1},
        {OP_SECTOR_LOOP_START, 0, f.sector_count - 1},
        {OP_MFM, 0x00, 12},
        {OP_CRC_CCITT_START, 1, 0},
        {OP_RAW16, 0x4489, 3},
        {OP_MFM, 0xfe, 1},
        {OP_TRACK_ID, 0, 0},
        {OP_HEAD_ID, 0, 0},
        {OP_SECTOR_ID, 0, 0},
        {OP_SIZE_ID, 0, 0},
        {OP_CRC_END, 1, 0},
        {OP_CRC, 1, 0},
        {OP_MFM, 0x4e, f.gap_2},
        {OP_MFM, 0x00, 12},
        {OP_CRC_CCITT_START, 2, 0},
        {OP_RAW16, 0x4489, 3},
        {OP_MFM, 0xfb, 1},
        {OP_SECTOR_DATA, -1, 0},
        {OP_CRC_END, 2, 0},
        {OP_CRC, 2, 0},
        {OP_MFM, 0x4e, f.gap_3},
        {OP_SECTOR_LOOP_END, 0, 0},
        {OP_MFM, 0x4e, 0},
        {OP_RAW_BITS, 0x9254, 0},
        {OP_END, 0, 0},
    };
    // The 16 is 12 + 3 + 1 for the index mark; the 40 is 12 + 3 + 1 + 4 + 2 for the header and 12
    // + 3 + 1 + 2 around the data.
    current_size =
        (f.gap_4a + f.gap_1 + 16) * 16 + compute_track_size(f) * 16 + f.sector_count * (f.gap_2 + f.gap_3 + 40) * 16;
    end_gap_index = 26;
    return desc;
}

// Lists the sectors in the order they pass on the track and points each into sectdata. The
// buffer's contents are not touched, so it may be filled before or after this call, but it must
// outlive the descriptors.
void upd765_format::build_sector_description(format const &f, u8 *sectdata, desc_s *sectors, int track, int head) const
{
    (void)track;
    (void)head;
    auto const size_of = [&f](int i) { return f.sector_base_size ? f.sector_base_size : f.per_sector_size[i]; };
    if (f.sector_base_id == -1)
    {
        for (int i = 0; i < f.sector_count; ++i)
        {
            // The dump holds sectors by rising id, whatever their order on the track, so the
            // offset is the summed size of those with a smaller id. With ids 1, 6, 2 of 512 bytes
            // each, id 6 lands at 1024 and id 2 at 512.
            int offset = 0;
            for (int j = 0; j < f.sector_count; ++j)
                if (f.per_sector_id[j] < f.per_sector_id[i])
                    offset += size_of(j);
            sectors[i].sector_id = u8(f.per_sector_id[i]);
            sectors[i].size = size_of(i);
            sectors[i].data = sectdata + offset;
            sectors[i].sector_info = 0;
        }
    }
    else
    {
        int offset = 0;
        for (int i = 0; i < f.sector_count; ++i)
        {
            sectors[i].sector_id = u8(f.sector_base_id + i);
            sectors[i].size = size_of(i);
            sectors[i].data = sectdata + offset;
            sectors[i].sector_info = 0;
            offset += sectors[i].size;
        }
    }
}

// Stretches the closing gap so that the track fills cell_count exactly; an empty list means that
// the layout is too long. current_size is set in either case, and load reports it.
std::vector<floppy_image_format_t::desc_e> upd765_format::track_program(format const &f, int cell_count,
                                                                        int &current_size)
{
    int end_gap_index = 0;
    std::vector<desc_e> desc = f.encoding == ENCODING_FM ? get_desc_fm(f, current_size, end_gap_index)
                                                         : get_desc_mfm(f, current_size, end_gap_index);
    int const remaining = cell_count - current_size;
    if (remaining < 0)
        return {};
    // For 9 MFM sectors of 512 bytes with gap_4a 80, gap_1 50, gap_2 22 and gap_3 80, current_size
    // is 2336 + 73728 + 20448 = 96512. Of 100000 cells 3488 remain, which makes 218 filler bytes
    // and no odd bits.
    desc[end_gap_index].p2 = remaining / 16;
    desc[end_gap_index + 1].p2 = remaining & 15;
    // Keeps the top bits of the filler's cell pattern, so the last piece begins like a whole
    // filler byte. With 5 cells left, 0x9254 is shifted by 11 and gives 0x12, binary 10010.
    desc[end_gap_index + 1].p1 >>= 16 - (remaining & 15);
    return desc;
}

// Tells whether the direct track builders can take this row: FM or MFM, no negative gap, and
// sectors with data whose sizes add up to the track size. load sends whatever fails this through
// generate_track.
bool upd765_format::plain_layout(format const &f, desc_s const *sectors) noexcept
{
    if ((f.encoding != ENCODING_MFM && f.encoding != ENCODING_FM) || f.sector_count < 1 ||
        f.sector_count > MAX_SECTORS || f.gap_4a < 0 || f.gap_1 < 0 || f.gap_2 < 0 || f.gap_3 < 0)
        return false;
    s64 total = 0;
    for (int i = 0; i < f.sector_count; ++i)
    {
        if (sectors[i].size < 0 || !sectors[i].data)
            return false;
        total += sectors[i].size;
    }
    return total == compute_track_size(f);
}

// The checks on size, geometry and track layout come before the first track is built, so a refusal
// from them leaves the image's tracks as they were.
bool upd765_format::load(util::random_read &io, u32 form_factor, std::vector<u32> const &variants,
                         floppy_image *image) const
{
    int const index = find_size(io, form_factor, variants);
    if (index < 0)
        return false;
    format const &f = formats[index];
    int max_tracks = 0, max_heads = 0;
    image->get_maximal_geometry(max_tracks, max_heads);
    if (f.track_count > max_tracks || f.head_count > max_heads)
        return false;

    // A smaller cell means more cells to a track: a cell_size of 2000 gives 100000 cells, 1000
    // gives 200000.
    int const total_size = 200'000'000 / f.cell_size;
    int current_size = 0;
    std::vector<desc_e> const desc = track_program(f, total_size, current_size);
    if (desc.empty())
    {
        osd_printf_error("upd765_format: Incorrect track layout, max_size=%d, current_size=%d\n", total_size,
                         current_size);
        return false;
    }

    u8 sectdata[MAX_TRACK_BYTES];
    desc_s sectors[MAX_SECTORS];
    desc_pc_sector pc_sectors[MAX_SECTORS];
    int const track_size = compute_track_size(f);
    for (int track = 0; track < f.track_count; ++track)
        for (int head = 0; head < f.head_count; ++head)
        {
            build_sector_description(f, sectdata, sectors, track, head);
            // Clears what the previous track left, so bytes that the read doesn't deliver are
            // zero. The heads of a track lie next to each other in the file: with 2 heads and 4608
            // bytes, track 1 head 0 starts at 9216.
            std::memset(sectdata, 0, sizeof(sectdata));
            flopio::read_some(io, (u64(track) * f.head_count + head) * track_size, sectdata, std::size_t(track_size));
            if (!plain_layout(f, sectors))
            {
                generate_track(desc.data(), track, head, sectors, f.sector_count, total_size, image);
                continue;
            }
            for (int i = 0; i < f.sector_count; ++i)
            {
                desc_s const &s = sectors[i];
                pc_sectors[i] = {u8(track), u8(head), s.sector_id, u8(sector_size_code(s.size)),
                                 s.size,    s.data,   false,       false};
            }
            auto const build = f.encoding == ENCODING_FM ? &build_pc_track_fm : &build_pc_track_mfm;
            // The gaps are not passed in numerical order: gap_3 comes first, then gap_4a, gap_1
            // and gap_2.
            build(track, head, image, total_size, f.sector_count, pc_sectors, f.gap_3, f.gap_4a, f.gap_1, f.gap_2);
        }
    if (image->get_form_factor() == floppy_image::FORM_UNKNOWN)
        image->set_form_factor(f.form_factor);
    image->set_variant(f.variant);
    return true;
}

// Reduces the candidates to the rows whose sector ids and sizes match track 0, head 0 exactly. The
// track is decoded once, with the cell size and encoding of the first candidate, which is why save
// passes rows of one cell size at a time.
void upd765_format::check_compatibility(floppy_image *image, std::vector<int> &candidates) const
{
    if (candidates.empty())
        return;
    format const &first = formats[candidates[0]];
    bitstream const bits = generate_bitstream_from_track(0, 0, first.cell_size, image);
    sector_list const sectors = first.encoding == ENCODING_FM ? extract_sectors_from_bitstream_fm_pc(bits)
                                                              : extract_sectors_from_bitstream_mfm_pc(bits);
    std::vector<int> survivors;
    for (int candidate : candidates)
    {
        format const &f = formats[candidate];
        int count = 0;
        bool failed = false;
        for (std::size_t n = 0; n < sectors.size() && !failed; ++n)
        {
            // The list is indexed by sector id, and an empty entry is an id that was not found.
            if (sectors[n].empty())
                continue;
            int index;
            if (f.sector_base_id == -1)
            {
                index = -1;
                for (int i = 0; i < f.sector_count; ++i)
                    if (f.per_sector_id[i] == int(n))
                    {
                        index = i;
                        break;
                    }
            }
            else
                index = int(n) - f.sector_base_id;
            // With a base id of 1 and 9 sectors, ids 1 to 9 map to 0 to 8; an id of 10 maps to 9
            // and rules the row out.
            if (index < 0 || index >= f.sector_count)
            {
                failed = true;
                break;
            }
            int const size = f.sector_base_size ? f.sector_base_size : f.per_sector_size[index];
            if (int(sectors[n].size()) != size)
                failed = true;
            else
                ++count;
        }
        // Having no foreign sector is not enough, as every sector of the row must also be present.
        // A blank track therefore matches no row that has sectors.
        if (!failed && count == f.sector_count)
            survivors.push_back(candidate);
    }
    candidates = survivors;
}

// Fills the buffer behind the descriptors from one decoded track. Each sector gets exactly its
// described size: a missing one becomes zeros, a short one is padded with zeros and a long one is
// cut.
void upd765_format::extract_sectors(floppy_image *image, format const &f, desc_s *sectors, int track, int head) const
{
    sector_list found;
    if (f.encoding == ENCODING_MFM || f.encoding == ENCODING_FM)
    {
        bitstream const bits = generate_bitstream_from_track(track, head, f.cell_size, image);
        found = f.encoding == ENCODING_FM ? extract_sectors_from_bitstream_fm_pc(bits)
                                          : extract_sectors_from_bitstream_mfm_pc(bits);
    }
    for (int i = 0; i < f.sector_count; ++i)
    {
        desc_s &s = sectors[i];
        // The descriptors hold const pointers, but save points them at its own writable buffer.
        u8 *const data = const_cast<u8 *>(s.data);
        std::vector<u8> const *sector = s.sector_id < found.size() ? &found[s.sector_id] : nullptr;
        if (!sector || sector->empty())
            std::memset(data, 0, std::size_t(s.size));
        else if (int(sector->size()) < s.size)
        {
            std::memcpy(data, sector->data(), sector->size());
            std::memset(data + sector->size(), 0, std::size_t(s.size) - sector->size());
        }
        else
            std::memcpy(data, sector->data(), std::size_t(s.size));
    }
}

bool upd765_format::save(util::random_read_write &io, std::vector<u32> const &variants, floppy_image *image) const
{
    (void)variants;
    int row_count = 0;
    while (formats[row_count].form_factor)
        ++row_count;
    u32 const form_factor = image->get_form_factor();
    int chosen = -1;
    int lower_bound = 0;
    // Tries the cell sizes in rising order, one for each pass. If no row of that size survives,
    // lower_bound moves up to it and the next larger size is tried; the loop gives up when none is
    // left.
    while (chosen < 0)
    {
        int best_cell = 0;
        std::vector<int> candidates;
        for (int i = 0; i < row_count; ++i)
        {
            format const &f = formats[i];
            if (form_factor != floppy_image::FORM_UNKNOWN && f.form_factor != form_factor)
                continue;
            if (f.cell_size <= lower_bound)
                continue;
            if (candidates.empty() || f.cell_size < best_cell)
            {
                best_cell = f.cell_size;
                candidates.assign(1, i);
            }
            else if (f.cell_size == best_cell)
                candidates.push_back(i);
        }
        if (candidates.empty())
            break;
        check_compatibility(image, candidates);
        if (candidates.empty())
        {
            lower_bound = best_cell;
            continue;
        }
        int tracks = 0, heads = 0;
        image->get_actual_geometry(tracks, heads);
        chosen = candidates[0];
        // Prefers enough heads, then enough tracks. Among rows with enough tracks the fewest win,
        // otherwise the most: a 40-track disk takes 40 over 80, while an 82-track disk takes 80
        // over 40. On a tie the earlier row stays.
        for (std::size_t i = 1; i < candidates.size(); ++i)
        {
            format const &current = formats[chosen];
            format const &challenger = formats[candidates[i]];
            bool const current_heads = current.head_count >= heads;
            bool const challenger_heads = challenger.head_count >= heads;
            if (challenger_heads != current_heads)
            {
                if (challenger_heads)
                    chosen = candidates[i];
                continue;
            }
            bool const current_tracks = current.track_count >= tracks;
            bool const challenger_tracks = challenger.track_count >= tracks;
            if (challenger_tracks != current_tracks)
            {
                if (challenger_tracks)
                    chosen = candidates[i];
            }
            else if (!current_tracks)
            {
                if (challenger.track_count > current.track_count)
                    chosen = candidates[i];
            }
            else if (challenger.track_count < current.track_count)
                chosen = candidates[i];
        }
    }
    if (chosen < 0)
    {
        // Nothing on the disk tells what it holds (a blank disk): the usual format of the disk's
        // kind, else the first row of its kind, else of its size, else the first row, so that
        // the file still fits its drive.
        int same_size = -1;
        int same_kind = -1;
        // The list of usual rows may be null and ends at a negative index. A match here keeps the
        // table scan below from choosing another row of the same kind.
        for (int const *u = usual; u && *u >= 0 && same_kind < 0; ++u)
            if (form_factor != floppy_image::FORM_UNKNOWN && formats[*u].form_factor == form_factor &&
                image->get_variant() && formats[*u].variant == image->get_variant())
                same_kind = *u;
        for (int i = 0; i < row_count && form_factor != floppy_image::FORM_UNKNOWN; ++i)
        {
            if (formats[i].form_factor != form_factor)
                continue;
            if (same_size < 0)
                same_size = i;
            if (same_kind < 0 && image->get_variant() && formats[i].variant == image->get_variant())
                same_kind = i;
        }
        chosen = same_kind >= 0 ? same_kind : same_size >= 0 ? same_size : 0;
    }

    format const &f = formats[chosen];
    int const track_size = compute_track_size(f);
    u8 sectdata[MAX_TRACK_BYTES];
    desc_s sectors[MAX_SECTORS];
    int max_tracks = 0, max_heads = 0;
    image->get_maximal_geometry(max_tracks, max_heads);
    bool ok = true;
    for (int track = 0; track < f.track_count; ++track)
        for (int head = 0; head < f.head_count; ++head)
        {
            build_sector_description(f, sectdata, sectors, track, head);
            // Tracks or heads beyond what the image can hold are written as zeros, so the file
            // still gets the full size by which find_size recognises it.
            if (track < max_tracks && head < max_heads)
                extract_sectors(image, f, sectors, track, head);
            else
                std::memset(sectdata, 0, sizeof(sectdata));
            // The write stands before ok in the condition, so after one failure the remaining
            // tracks are still written and the result stays false.
            ok =
                flopio::write(io, (u64(track) * f.head_count + head) * track_size, sectdata, std::size_t(track_size)) &&
                ok;
        }
    return ok;
}
