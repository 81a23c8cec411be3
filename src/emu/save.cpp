/*
 * Saves and restores a machine's state through a list of registered memory items. Entries are
 * added while registration is open; closing it sorts them by name, rejects duplicates and fixes
 * the signature, body size and copy plan that later saves and loads share. A saved state is a
 * header followed by the items' bytes packed in list order, compressed in the file form and raw in
 * the stream and buffer forms. Writers run the presave callbacks before they take the bytes.
 * Readers validate the header and hold the whole body before restore_body copies it to the items
 * and runs the postload callbacks.
 */
#include "save.h"

#include "rewind.h"

#include "lib/util/corefile.h"
#include "emucore.h"
#include "emuinfo.h"
#include "gamedrv.h"
#include "lib/util/ioprocsfilter.h"
#include "machine.h"
#include "lib/osdcore/osdoutput.h"
#include "lib/util/strformat.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <istream>
#include <ostream>

namespace
{

constexpr char STATE_MAGIC[8] = {'Z', 'E', 'L', 'K', 'S', 'A', 'V', 'E'};
// The name field fills header bytes 10 to 27, so the signature starts at 28. A different length
// would move the signature and needs the offsets in build_header and validate_header changed with
// it.
constexpr std::size_t STATE_NAME_LENGTH = 18;
// Serves both as the buffer size given to the zlib streams and as the size of the staging area in
// write_file.
constexpr std::size_t ZLIB_BUFFER_SIZE = 16384;
constexpr int ZLIB_LEVEL = 6;

// Stores the low byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12. The
// signature is computed over bytes laid out this way, so it does not vary with the host's byte
// order either.
void put_le32(u8 *dest, u32 value) noexcept
{
    dest[0] = u8(value);
    dest[1] = u8(value >> 8);
    dest[2] = u8(value >> 16);
    dest[3] = u8(value >> 24);
}

u32 get_le32(u8 const *src) noexcept
{
    // Each byte is widened to u32 before the shift; a plain u8 would promote to int, and a top
    // byte of 0x80 or more would be shifted into the sign bit.
    return u32(src[0]) | (u32(src[1]) << 8) | (u32(src[2]) << 16) | (u32(src[3]) << 24);
}

// The stored name against the expected one, over the 18 bytes of the field at most: a name
// of 18 characters has no terminator there.
bool header_name_matches(u8 const *field, char const *gamename) noexcept
{
    return std::strncmp(reinterpret_cast<char const *>(field), gamename, STATE_NAME_LENGTH) == 0;
}

} // anonymous namespace

// Keeps the pointer to the item, not a copy of its value. Saves read through it and loads write
// through it, so the item has to stay at that address for as long as states are saved or loaded.
save_manager::state_entry::state_entry(void *data, std::string &&name, device_t *device, std::string &&module,
                                       std::string &&tag, int index, u8 size, u32 valcount, u32 blockcount, u32 stride)
    : m_data(data), m_name(std::move(name)), m_device(device), m_module(std::move(module)), m_tag(std::move(tag)),
      m_index(index), m_typesize(size), m_typecount(valcount), m_blockcount(blockcount), m_stride(stride)
{
}

// Lets a load check look at the value an item is about to receive, while the item itself still
// holds the old one. The item's address is searched for among the sorted start addresses, and the
// offset found there is added to the body. Just the exact start of a registered item matches: a
// pointer to the second element of an array gives null.
void const *save_manager::incoming_state::incoming(void const *item) const noexcept
{
    // The layout is current while the checks run (restore_body builds it first).
    auto const &starts = m_manager.m_layout.starts;
    auto const found = std::lower_bound(starts.begin(), starts.end(), item,
                                        [](auto const &start, void const *address)
                                        { return std::less<void const *>()(start.first, address); });
    if (found == starts.end() || found->first != item)
        return nullptr;
    return m_body + found->second;
}

save_manager::save_manager(running_machine &machine) : m_machine(machine), m_rewind(std::make_unique<rewinder>(*this))
{
}

// Defined here because destroying the rewinder through its unique_ptr needs the complete type,
// which rewind.h provides.
save_manager::~save_manager() = default;

char const *save_manager::system_name() const noexcept
{
    // A machine made without a configuration has no system.
    return m_machine.manager() ? m_machine.system().name : "";
}

bool save_manager::system_supports_save() const noexcept
{
    return m_machine.manager() && (m_machine.system().flags & machine_flags::SUPPORTS_SAVE);
}

void save_manager::save_memory(device_t *device, char const *module, char const *tag, u32 index, char const *name,
                               void *val, u32 valsize, u32 valcount, u32 blockcount, u32 stride)
{
    // A late registration is fatal for a system that supports saving. For others it is counted and
    // dropped, and from then on each read and write call returns STATERR_ILLEGAL_REGISTRATIONS,
    // since the list no longer covers all the state.
    if (!m_reg_allowed)
    {
        std::string const message = util::string_format(
            "Attempt to register save state entry after state registration is closed!\nModule %s tag %s name %s\n",
            module, tag ? tag : "", name);
        if (m_machine.allow_logging())
            m_machine.strlog(message.c_str());
        if (system_supports_save())
            throw emu_fatalerror("%s", message);
        ++m_illegal_regs;
        return;
    }

    // The full name is the entry's identity: it sets the sort order, has to be unique and goes
    // into the signature. The index is in hexadecimal, so module "cpu", tag "main", index 26 and
    // name "pc" give "cpu/main/1A/pc". Renaming an item therefore makes earlier states
    // incompatible.
    std::string totalname = (tag && *tag) ? util::string_format("%s/%s/%X/%s", module, tag, index, name)
                                          : util::string_format("%s/%X/%s", module, index, name);
    // The element size is narrowed to a u8, so valsize has to be below 256; larger items are
    // described by valcount and blockcount.
    m_entry_list.push_back(std::make_unique<state_entry>(val, std::move(totalname), device, std::string(module),
                                                         std::string(tag ? tag : ""), int(index), u8(valsize), valcount,
                                                         blockcount, stride));
}

// Registers the two members as separate entries, so each has its own element size for byte
// swapping and no padding of the structure is saved. With one block the stride moves no pointer,
// but it still counts in the signature.
void save_manager::save_item(device_t *device, char const *module, char const *tag, int index, attotime &value,
                             char const *valname)
{
    std::string const base(valname);
    save_memory(device, module, tag, index, (base + ".attoseconds").c_str(), &value.m_attoseconds,
                sizeof(value.m_attoseconds), 1, 1, sizeof(attotime));
    save_memory(device, module, tag, index, (base + ".seconds").c_str(), &value.m_seconds, sizeof(value.m_seconds), 1,
                1, sizeof(attotime));
}

// Closing registration turns the list into its final form; opening it again drops the cached
// results. Saves and loads rely on the order made here, because the body has no names or offsets
// and an item is found by its position alone.
void save_manager::allow_registration(bool allowed)
{
    m_reg_allowed = allowed;
    // Cleared first, so that signature() and body_size() below compute fresh values instead of
    // returning the ones cached by an earlier close.
    m_layout_fixed = false;
    m_layout.built = false;
    if (allowed)
        return;

    // Plain byte order, so that the layout (and its signature) does not depend on a locale.
    std::stable_sort(m_entry_list.begin(), m_entry_list.end(),
                     [](auto const &a, auto const &b) { return a->name() < b->name(); });

    int duplicates = 0;
    // After the sort equal names are neighbours, so comparing each entry with the one before it
    // finds them all. Every duplicate is printed before the throw, and three entries of one name
    // count as two duplicates.
    for (std::size_t i = 1; i < m_entry_list.size(); ++i)
    {
        if (m_entry_list[i]->name() == m_entry_list[i - 1]->name())
        {
            osd_printf_error("Duplicate save state registration entry (%s)\n", m_entry_list[i]->name());
            ++duplicates;
        }
    }
    if (duplicates > 0)
        throw emu_fatalerror("%d duplicate save state entries found.\n", duplicates);

    m_signature = signature();
    m_body_size = body_size();
    // Set after the two values are stored and before layout(), which marks its plan as reusable
    // only when this flag is already true.
    m_layout_fixed = true;
    layout();
    // The state size is known now.
    if (m_rewind->enabled())
        m_rewind->clamp_capacity();
}

namespace
{

// Makes the checks and leaves the adding to the caller, which moves the delegate into its list
// afterwards. function_of extracts the delegate from a list element, because two of the lists wrap
// it in a state_callback and the load checks hold it directly. Registering an equal delegate twice
// is fatal, as it would otherwise run twice per save or load.
template <typename List, typename Delegate>
void add_callback(List &list, Delegate &&func, bool allowed, auto const &function_of)
{
    if (!allowed)
        throw emu_fatalerror("Attempt to register callback function after state registration is closed!\n");
    for (auto const &existing : list)
    {
        auto const &registered = function_of(existing);
        if (registered == func)
            throw emu_fatalerror("Duplicate save state function (%s/%s)\n", registered.name(), func.name());
    }
}

} // anonymous namespace

void save_manager::register_presave(save_prepost_delegate func)
{
    add_callback(
        m_presave_list, func, m_reg_allowed, [](auto const &cb) -> auto const & { return cb->m_func; });
    m_presave_list.push_back(std::make_unique<state_callback>(std::move(func)));
}

void save_manager::register_postload(save_prepost_delegate func)
{
    add_callback(
        m_postload_list, func, m_reg_allowed, [](auto const &cb) -> auto const & { return cb->m_func; });
    m_postload_list.push_back(std::make_unique<state_callback>(std::move(func)));
}

// Load checks run in the order they were registered, and the first one to return a non-empty text
// stops the load before any item is changed.
void save_manager::register_load_check(load_check_delegate func)
{
    add_callback(
        m_load_checks, func, m_reg_allowed, [](auto const &cb) -> auto const & { return cb; });
    m_load_checks.push_back(std::move(func));
}

// Runs in registration order, before the items are read, so that a callback can bring registered
// values up to date.
void save_manager::dispatch_presave()
{
    for (auto const &callback : m_presave_list)
        callback->m_func();
}

// Runs in registration order once every item has its loaded value, so a callback may rebuild
// derived data from any of them.
void save_manager::dispatch_postload()
{
    for (auto const &callback : m_postload_list)
        callback->m_func();
}

// Gives entry number index for enumeration: null for a negative or too large index, in which case
// the output arguments stay untouched. Once registration has closed, the numbers follow the name
// order.
char const *save_manager::indexed_item(int index, void *&base, u32 &valsize, u32 &valcount, u32 &blockcount,
                                       u32 &stride) const
{
    if (index < 0 || std::size_t(index) >= m_entry_list.size())
        return nullptr;
    state_entry const &entry = *m_entry_list[index];
    base = entry.data();
    valsize = entry.typesize();
    valcount = entry.typecount();
    blockcount = entry.blockcount();
    stride = entry.stride();
    return entry.name().c_str();
}

// A CRC-32 over each entry's name and shape, never its value, so it tells whether two lists
// describe the same body. The order of the entries counts as well. While registration is open the
// result is computed on each call, over the entries as they stand.
u32 save_manager::signature() const
{
    if (m_layout_fixed)
        return m_signature;
    uLong crc = crc32(0L, Z_NULL, 0);
    for (auto const &entry : m_entry_list)
    {
        crc = crc32(crc, reinterpret_cast<Bytef const *>(entry->name().data()), uInt(entry->name().size()));
        // The four shape values go in as 16 little-endian bytes. Two u16 elements and one u32 take
        // the same 4 bytes in the body, but their different size and count give different
        // signatures.
        u8 layout[16];
        put_le32(layout + 0, entry->typesize());
        put_le32(layout + 4, entry->typecount());
        put_le32(layout + 8, entry->blockcount());
        put_le32(layout + 12, entry->stride());
        crc = crc32(crc, layout, sizeof(layout));
    }
    return u32(crc);
}

std::size_t save_manager::body_size() const
{
    if (m_layout_fixed)
        return m_body_size;
    std::size_t total = 0;
    for (auto const &entry : m_entry_list)
        total += entry->statesize();
    return total;
}

// Lays out magic in bytes 0 to 7, version in 8, flags in 9, system name in 10 to 27 and signature
// in 28 to 31. The flags stay zero because the writers store the body just as it lies in memory.
void save_manager::build_header(u8 (&header)[STATE_HEADER_SIZE]) const
{
    std::memset(header, 0, sizeof(header));
    std::memcpy(header, STATE_MAGIC, sizeof(STATE_MAGIC));
    header[8] = STATE_VERSION;
    header[9] = 0;
    // strncpy pads a short name with zeros and cuts a long one after 18 characters, without a
    // terminator in that case.
    std::strncpy(reinterpret_cast<char *>(header + 10), system_name(), STATE_NAME_LENGTH);
    put_le32(header + 28, signature());
}

// Checks magic, version, name and signature in that order and stops at the first mismatch. A null
// gamename skips the name check, a signature of 0 skips the signature check, and a null errormsg
// keeps it silent; the readers in this class pass null and just use the result.
save_error save_manager::validate_header(u8 const *header, char const *gamename, u32 signature,
                                         void (*errormsg)(char const *fmt, ...), char const *error_prefix)
{
    if (std::memcmp(header, STATE_MAGIC, sizeof(STATE_MAGIC)) != 0)
    {
        if (errormsg)
            errormsg("%sThis is not a %s save file", error_prefix, emulator_info::get_appname());
        return STATERR_INVALID_HEADER;
    }
    if (header[8] != STATE_VERSION)
    {
        if (errormsg)
            errormsg("%sWrong version in save file (version %d, expected %d)", error_prefix, int(header[8]),
                     int(STATE_VERSION));
        return STATERR_INVALID_HEADER;
    }
    if (gamename && !header_name_matches(header + 10, gamename))
    {
        if (errormsg)
            errormsg("%s'File is not a valid savestate file for game '%s'.", error_prefix, gamename);
        return STATERR_INVALID_HEADER;
    }
    u32 const stored = get_le32(header + 28);
    if (signature != 0 && stored != signature)
    {
        if (errormsg)
            errormsg("%sIncompatible save file (signature %08x, expected %08x)", error_prefix, stored, signature);
        return STATERR_INVALID_HEADER;
    }
    return STATERR_NONE;
}

// Judges a file by its header alone, without unpacking the body or touching the machine's state. A
// file shorter than the header counts as a read error, not as an invalid header.
save_error save_manager::check_file(running_machine &machine, util::core_file &file, char const *gamename,
                                    void (*errormsg)(char const *fmt, ...))
{
    u32 const sig = machine.save().signature();
    u8 header[STATE_HEADER_SIZE];
    std::size_t actual = 0;
    if (file.seek(0, SEEK_SET) || file.read(header, sizeof(header), actual) || actual != sizeof(header))
    {
        if (errormsg)
            errormsg("Could not read %s save file header", emulator_info::get_appname());
        return STATERR_READ_ERROR;
    }
    return validate_header(header, gamename, sig, errormsg, "");
}

// Reverses the bytes of each 2, 4 or 8 byte element in place: 12 34 56 78 becomes 78 56 34 12.
// Other sizes are left alone but still skipped over, so that the next entry starts at the right
// place. It has to run before restore_body, whose load checks already read values from the body.
void save_manager::flip_body(u8 *body) const noexcept
{
    for (auto const &entry : m_entry_list)
    {
        std::size_t const size = entry->typesize();
        std::size_t const bytes = entry->statesize();
        if (size == 2 || size == 4 || size == 8)
        {
            for (u8 *element = body, *const end = body + bytes; element < end; element += size)
                std::reverse(element, element + size);
        }
        body += bytes;
    }
}

namespace
{

// Copies `count` blocks of `Size` bytes from consecutive body bytes to their own addresses.
// The targets lie anywhere: each is fetched for writing a few entries ahead, so that the stores
// do not wait for their lines one at a time.
template <std::size_t Size> u8 const *copy_singles(u8 *const *target, u32 count, u8 const *body) noexcept
{
    constexpr u32 AHEAD = 16;
    u32 i = 0;
    // Stops prefetching where the target 16 ahead would lie past the end. With 20 entries this
    // loop copies 0 to 3 while fetching 16 to 19, and the loop below copies the remaining 16.
    for (; i + AHEAD < count; ++i, body += Size)
    {
        __builtin_prefetch(target[i + AHEAD], 1);
        std::memcpy(target[i], body, Size);
    }
    for (; i < count; ++i, body += Size)
        std::memcpy(target[i], body, Size);
    return body;
}

} // anonymous namespace

// Expects a full body of body_size() bytes in host order. All load checks pass before the first
// byte is copied, so a refused state leaves the items as they were; after that nothing can fail up
// to the postload callbacks.
save_error save_manager::restore_body(u8 const *body)
{
    block_layout const &plan = layout();
    if (!m_load_checks.empty())
    {
        incoming_state const state(*this, body);
        for (auto const &check : m_load_checks)
        {
            std::string const problem = check(state);
            if (!problem.empty())
            {
                m_machine.strlog(util::string_format("State load refused: %s\n", problem).c_str());
                return STATERR_INVALID_HEADER;
            }
        }
    }

    u8 *const *target = plan.targets.data();
    // Groups follow list order, so body and target move forward together. A group of single blocks
    // uses up one target per entry, while a group with several blocks stands for one entry and
    // uses up one target.
    for (block_group const &group : plan.groups)
    {
        if (group.blockcount == 1)
        {
            // Constant sizes let each copy be a single move.
            switch (group.blocksize)
            {
            case 1:
                body = copy_singles<1>(target, group.entries, body);
                break;
            case 2:
                body = copy_singles<2>(target, group.entries, body);
                break;
            case 4:
                body = copy_singles<4>(target, group.entries, body);
                break;
            case 8:
                body = copy_singles<8>(target, group.entries, body);
                break;
            default:
                for (u32 i = 0; i < group.entries; ++i, body += group.blocksize)
                    std::memcpy(target[i], body, group.blocksize);
                break;
            }
            target += group.entries;
            continue;
        }
        u8 *dest = *target++;
        // The item's blocks lie stride bytes apart in memory but back to back in the body, so the
        // two pointers advance by different amounts.
        for (u32 b = 0; b < group.blockcount; ++b, dest += group.stride, body += group.blocksize)
            std::memcpy(dest, body, group.blocksize);
    }
    dispatch_postload();
    return STATERR_NONE;
}

// Builds the copy plan for restore_body and the address table for incoming_state. It is reused
// only after registration has closed; before that, each call rebuilds it, because entries may have
// been added since.
save_manager::block_layout const &save_manager::layout()
{
    if (m_layout_fixed && m_layout.built)
        return m_layout;
    m_layout.targets.clear();
    m_layout.groups.clear();
    m_layout.starts.clear();
    m_layout.targets.reserve(m_entry_list.size());
    m_layout.starts.reserve(m_entry_list.size());
    std::size_t offset = 0;
    for (auto const &entry : m_entry_list)
    {
        // The offset is where the entry starts in the body: entries of 4, 4 and 256 bytes get 0, 4
        // and 8.
        m_layout.starts.emplace_back(entry->data(), offset);
        offset += entry->statesize();
        // Blocks that follow each other are copied as one.
        bool const single = entry->blockcount() == 1 || entry->stride() == entry->blocksize();
        std::size_t const blocksize = single ? entry->statesize() : entry->blocksize();
        m_layout.targets.push_back(static_cast<u8 *>(entry->data()));
        // Neighbouring single-block entries of equal size share a group: three u32 values in a row
        // become one group of 4 bytes with 3 entries. Only the last group is considered, since
        // joining an earlier one would break the body order. The limit keeps the entry count from
        // wrapping.
        if (single && !m_layout.groups.empty() && m_layout.groups.back().blockcount == 1 &&
            m_layout.groups.back().blocksize == blocksize && m_layout.groups.back().entries < ~u32(0))
            ++m_layout.groups.back().entries;
        else
            m_layout.groups.push_back(block_group{blocksize, 1, single ? 1u : entry->blockcount(), entry->stride()});
    }
    // incoming() does a binary search on this table, so it is sorted by address. std::less gives a
    // total order even for pointers into unrelated objects, which a plain < does not promise.
    std::stable_sort(m_layout.starts.begin(), m_layout.starts.end(),
                     [](auto const &a, auto const &b) { return std::less<void const *>()(a.first, b.first); });
    m_layout.built = m_layout_fixed;
    return m_layout;
}

// The reverse of the copying in restore_body: packs the items in list order and drops the gaps
// between strided blocks. The destination needs room for body_size() bytes.
void save_manager::copy_body_out(u8 *dest) const
{
    for (auto const &entry : m_entry_list)
    {
        std::size_t const blocksize = entry->blocksize();
        u8 const *src = static_cast<u8 const *>(entry->data());
        if (entry->blockcount() == 1 || entry->stride() == blocksize)
        {
            std::memcpy(dest, src, entry->statesize());
            dest += entry->statesize();
        }
        else
        {
            for (u32 b = 0; b < entry->blockcount(); ++b, src += entry->stride(), dest += blocksize)
                std::memcpy(dest, src, blocksize);
        }
    }
}

save_error save_manager::write_file(util::core_file &file)
{
    if (m_illegal_regs > 0)
        return STATERR_ILLEGAL_REGISTRATIONS;

    u8 header[STATE_HEADER_SIZE];
    build_header(header);
    if (file.seek(0, SEEK_SET))
        return STATERR_WRITE_ERROR;
    std::size_t actual = 0;
    if (file.write(header, sizeof(header), actual) || actual != sizeof(header))
        return STATERR_WRITE_ERROR;

    // Compression starts behind the header, which stays plain so that check_file can read it
    // without unpacking anything.
    util::write_stream::ptr const zlib = util::zlib_write(file, ZLIB_LEVEL, ZLIB_BUFFER_SIZE);
    if (!zlib)
        return STATERR_WRITE_ERROR;

    dispatch_presave();

    // Small blocks are gathered so that the compressor sees large pieces.
    u8 staging[ZLIB_BUFFER_SIZE];
    std::size_t staged = 0;
    auto const put = [&](void const *data, std::size_t length) -> bool
    {
        // Flushes first when the new piece would not fit, which keeps the bytes in order. With
        // 16000 bytes staged, a piece of 400 would make 16400, over 16384, so the 16000 go out
        // before it. A piece as large as the staging area skips it and is written directly.
        if (staged && (staged + length > sizeof(staging)))
        {
            if (zlib->write(staging, staged, actual) || actual != staged)
                return false;
            staged = 0;
        }
        if (length >= sizeof(staging))
            return !zlib->write(data, length, actual) && actual == length;
        std::memcpy(staging + staged, data, length);
        staged += length;
        return true;
    };
    for (auto const &entry : m_entry_list)
    {
        std::size_t const blocksize = entry->blocksize();
        u8 const *src = static_cast<u8 const *>(entry->data());
        if (entry->blockcount() == 1 || entry->stride() == blocksize)
        {
            if (entry->statesize() && !put(src, entry->statesize()))
                return STATERR_WRITE_ERROR;
        }
        else
        {
            for (u32 b = 0; b < entry->blockcount(); ++b, src += entry->stride())
            {
                if (!put(src, blocksize))
                    return STATERR_WRITE_ERROR;
            }
        }
    }
    // Writes the last, partly filled staging area, which must reach the compressor before
    // finalize() ends the compressed data.
    if (staged && (zlib->write(staging, staged, actual) || actual != staged))
        return STATERR_WRITE_ERROR;
    if (zlib->finalize() || file.flush())
        return STATERR_WRITE_ERROR;
    return STATERR_NONE;
}

save_error save_manager::read_file(util::core_file &file)
{
    if (m_illegal_regs > 0)
        return STATERR_ILLEGAL_REGISTRATIONS;

    u8 header[STATE_HEADER_SIZE];
    std::size_t actual = 0;
    if (file.seek(0, SEEK_SET) || file.read(header, sizeof(header), actual) || actual != sizeof(header))
        return STATERR_READ_ERROR;
    if (validate_header(header, system_name(), signature(), nullptr, "") != STATERR_NONE)
        return STATERR_INVALID_HEADER;

    util::read_stream::ptr const zlib = util::zlib_read(file, ZLIB_BUFFER_SIZE);
    if (!zlib)
        return STATERR_READ_ERROR;

    // The whole body first, so that nothing changes unless all of it arrived.
    std::size_t const size = body_size();
    // Allocated without zeroing, as the read overwrites all of it or the load is given up. At
    // least one byte is requested even for an empty body.
    std::unique_ptr<u8[]> const scratch = std::make_unique_for_overwrite<u8[]>(size ? size : 1);
    if (size && (zlib->read(scratch.get(), size, actual) || actual != size))
        return STATERR_READ_ERROR;
    if (header[9] & STATE_FLAG_SWAPPED)
        flip_body(scratch.get());
    return restore_body(scratch.get());
}

// Writes from the stream's current position without seeking or compressing. The bytes are the same
// as in the buffer form, header first and then the packed body.
save_error save_manager::write_stream(std::ostream &str)
{
    if (m_illegal_regs > 0)
        return STATERR_ILLEGAL_REGISTRATIONS;

    u8 header[STATE_HEADER_SIZE];
    build_header(header);
    str.write(reinterpret_cast<char const *>(header), sizeof(header));
    if (!str)
        return STATERR_WRITE_ERROR;

    dispatch_presave();
    for (auto const &entry : m_entry_list)
    {
        std::size_t const blocksize = entry->blocksize();
        char const *src = static_cast<char const *>(entry->data());
        for (u32 b = 0; b < entry->blockcount(); ++b, src += entry->stride())
        {
            str.write(src, std::streamsize(blocksize));
            if (!str)
                return STATERR_WRITE_ERROR;
        }
    }
    return STATERR_NONE;
}

// Reads the header and exactly body_size() bytes from the current position, so data that follows
// the state stays unread in the stream. A short read leaves the machine unchanged.
save_error save_manager::read_stream(std::istream &str)
{
    if (m_illegal_regs > 0)
        return STATERR_ILLEGAL_REGISTRATIONS;

    u8 header[STATE_HEADER_SIZE];
    str.read(reinterpret_cast<char *>(header), sizeof(header));
    if (!str || str.gcount() != std::streamsize(sizeof(header)))
        return STATERR_READ_ERROR;
    if (validate_header(header, system_name(), signature(), nullptr, "") != STATERR_NONE)
        return STATERR_INVALID_HEADER;

    std::size_t const size = body_size();
    std::unique_ptr<u8[]> const scratch = std::make_unique_for_overwrite<u8[]>(size ? size : 1);
    if (size)
    {
        str.read(reinterpret_cast<char *>(scratch.get()), std::streamsize(size));
        if (!str || str.gcount() != std::streamsize(size))
            return STATERR_READ_ERROR;
    }
    if (header[9] & STATE_FLAG_SWAPPED)
        flip_body(scratch.get());
    return restore_body(scratch.get());
}

save_error save_manager::write_buffer(void *buf, std::size_t size)
{
    if (m_illegal_regs > 0)
        return STATERR_ILLEGAL_REGISTRATIONS;
    // The size has to match exactly, not just be large enough. It is tested before the callbacks
    // run, so a wrong size leaves both the buffer and the machine alone.
    if (size != STATE_HEADER_SIZE + body_size())
        return STATERR_WRITE_ERROR;

    u8 header[STATE_HEADER_SIZE];
    build_header(header);
    std::memcpy(buf, header, sizeof(header));
    dispatch_presave();
    copy_body_out(static_cast<u8 *>(buf) + STATE_HEADER_SIZE);
    return STATERR_NONE;
}

save_error save_manager::read_buffer(void const *buf, std::size_t size)
{
    if (m_illegal_regs > 0)
        return STATERR_ILLEGAL_REGISTRATIONS;
    std::size_t const body = body_size();
    // Tested before the header is looked at, so that neither the header checks nor the copying can
    // run past the end of the buffer.
    if (size != STATE_HEADER_SIZE + body)
        return STATERR_READ_ERROR;
    u8 const *const header = static_cast<u8 const *>(buf);
    if (validate_header(header, system_name(), signature(), nullptr, "") != STATERR_NONE)
        return STATERR_INVALID_HEADER;

    // A body in host order is checked where it lies; a swapped one is turned round in a copy.
    if (!(header[9] & STATE_FLAG_SWAPPED))
        return restore_body(header + STATE_HEADER_SIZE);
    // The caller's buffer is const, so the bytes are swapped in a copy and the same buffer can be
    // loaded again.
    std::unique_ptr<u8[]> const scratch = std::make_unique_for_overwrite<u8[]>(body ? body : 1);
    std::memcpy(scratch.get(), header + STATE_HEADER_SIZE, body);
    flip_body(scratch.get());
    return restore_body(scratch.get());
}
