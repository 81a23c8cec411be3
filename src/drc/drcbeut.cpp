/*
 * Ties guest addresses, variable values and labels to the places of generated code. The hash finds
 * code by mode and PC through two table levels, and level-1 slots without code share one empty
 * level-2 table. Map-variable changes gather in a list during generation; the block's end packs
 * them into a table behind the code, which later lookups by code address decode. Labels live for
 * one block, and a use before the definition leaves a fix-up that the cache calls back. For
 * variables and labels, block_begin also drops what an abandoned block left, and block_end turns
 * the lists into tables or errors.
 */
#include "drcbeut.h"

#include "drccache.h"
#include "lib/osdcore/osdlib.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

using namespace uml;

static_assert(std::endian::native == std::endian::little, "the map-variable tables are little-endian");

//-------------------------------------------------
//  hash table
//-------------------------------------------------

namespace
{

// The larger half of the index bits goes to level 2, capped at MAX_L2_BITS. With 32 address bits
// and 2 ignored there are 30 bits: the half of 15 is cut to 12, and level 1 takes the other 18.
// With 15 bits the split is 8 for level 2 and 7 for level 1.
u8 level2_bits(u8 addrbits, u8 ignorebits) noexcept
{
    u8 const bits = u8(addrbits - ignorebits);
    return std::min<u8>(u8(bits - bits / 2), drc_hash_table::MAX_L2_BITS);
}

} // anonymous namespace

// For 32 address bits and 2 ignored, level 1 is indexed by PC bits 14 to 31 and level 2 by bits 2
// to 13. The shifts rely on m_l1bits being declared, and so initialised, before them.
drc_hash_table::drc_hash_table(drc_cache &cache, u32 modes, u8 addrbits, u8 ignorebits)
    : m_cache(cache), m_modes(modes), m_l1bits(u8((addrbits - ignorebits) - level2_bits(addrbits, ignorebits))),
      m_l2bits(level2_bits(addrbits, ignorebits)), m_l1shift(u8(addrbits - m_l1bits)), m_l2shift(ignorebits),
      m_l1mask((1U << m_l1bits) - 1), m_l2mask((1U << m_l2bits) - 1)
{
    m_base = static_cast<drccodeptr ***>(cache.alloc(std::max<u32>(modes, 1) * sizeof(drccodeptr **)));
    if (!m_base)
        throw emu_fatalerror("drc_hash_table: no room for the mode table\n");
    // Its entries are null and have to stay so, because each unused level-1 slot of each mode
    // points at this one table. set_codeptr therefore swaps in a private table before it writes.
    m_empty_l2_table = std::make_unique<drccodeptr[]>(std::size_t(1) << m_l2bits);
    m_emptyl2 = m_empty_l2_table.get();
    for (u32 mode = 0; mode < m_modes; ++mode)
    {
        m_l1_tables.push_back(std::make_unique_for_overwrite<drccodeptr *[]>(std::size_t(1) << m_l1bits));
        std::fill_n(m_l1_tables.back().get(), std::size_t(1) << m_l1bits, m_emptyl2);
        m_base[mode] = m_l1_tables.back().get();
    }
    reset();
}

drc_hash_table::~drc_hash_table() = default;

drc_hash_table::slab::slab(std::size_t bytes)
{
    std::size_t page_size = 0;
    memory = osd::virtual_memory_allocation::do_alloc(
        {bytes}, osd::virtual_memory_allocation::READ | osd::virtual_memory_allocation::WRITE, size, page_size);
    if (!memory || !osd::virtual_memory_allocation::do_set_access(
                       memory, size, osd::virtual_memory_allocation::READ | osd::virtual_memory_allocation::WRITE))
    {
        // The destructor does not run for an object whose constructor throws, so the mapping is
        // given back here.
        osd::virtual_memory_allocation::do_free(memory, size);
        throw std::bad_alloc();
    }
}

drc_hash_table::slab::~slab()
{
    osd::virtual_memory_allocation::do_free(memory, size);
}

// Only the level-1 slots are pointed back at the empty table. The private tables keep their old
// pointers, which set_codeptr wipes when it hands such a table out again.
bool drc_hash_table::reset()
{
    for (std::size_t t = 0; t < m_l2_used; ++t)
        *m_l2_slots[t] = m_emptyl2;
    m_l2_used = 0;
    return true;
}

// Entries the block defines are emptied before its code exists. For a jump with a known target the
// entry is written back with its own value: the write changes nothing but forces a private level-2
// table, so that entry() has a lasting address to give to the generated code.
void drc_hash_table::block_begin(drcuml_block &block, instruction const *instlist, u32 numinst)
{
    for (u32 i = 0; i < numinst; ++i)
    {
        instruction const &inst = instlist[i];
        if (inst.opcode() == OP_HASH)
        {
            if (!set_codeptr(u32(inst.param(0).value()), u32(inst.param(1).value()), nullptr))
                block.abort();
        }
        else if (inst.opcode() == OP_HASHJMP && inst.param(0).is_immediate() && inst.param(1).is_immediate())
        {
            u32 const mode = u32(inst.param(0).value());
            u32 const pc = u32(inst.param(1).value());
            // The mode is tested first because set_codeptr throws on one out of range, while a
            // jump to such a mode is left to the run-time lookup.
            if (mode < m_modes && !set_codeptr(mode, pc, raw_codeptr(mode, pc)))
                block.abort();
        }
    }
}

void drc_hash_table::set_default_codeptr(drccodeptr nocodeptr)
{
    // (empty entries are null: only the answer for them changes)
    m_nocodeptr = nocodeptr;
}

// With the 18 and 12 bit split, PC 0x80001234 gives l1 = 0x20000 and l2 = 0x48D. A null code
// pointer is valid and empties the entry.
bool drc_hash_table::set_codeptr(u32 mode, u32 pc, drccodeptr code)
{
    if (mode >= m_modes)
        throw emu_fatalerror("drc_hash_table: mode %u out of range\n", mode);
    u32 const l1 = (pc >> m_l1shift) & m_l1mask;
    u32 const l2 = (pc >> m_l2shift) & m_l2mask;
    drccodeptr *&slot = m_base[mode][l1];
    if (slot == m_emptyl2)
    {
        std::size_t const entries = std::size_t(1) << m_l2bits;
        // At 4096 entries of 8 bytes a table takes 32 KiB, so one slab yields 64 tables. The pool
        // and the slot list grow together and keep the same indices.
        if (m_l2_used == m_l2_pool.size())
        {
            // a slab of 2 MiB of tables (at least one), zero as the host maps it
            std::size_t const per_slab =
                std::max<std::size_t>((std::size_t(2) << 20) / (entries * sizeof(drccodeptr)), 1);
            m_l2_slabs.push_back(std::make_unique<slab>(per_slab * entries * sizeof(drccodeptr)));
            drccodeptr *const first = static_cast<drccodeptr *>(m_l2_slabs.back()->memory);
            for (std::size_t t = 0; t < per_slab; ++t)
            {
                m_l2_pool.push_back(first + t * entries);
                m_l2_slots.push_back(nullptr);
            }
        }
        drccodeptr *const table = m_l2_pool[m_l2_used];
        // A table below the high-water mark may hold pointers from before a reset and must be
        // cleared. One above it has not been written since it was mapped and is still zero.
        if (m_l2_used < m_l2_written)
            std::fill_n(table, entries, nullptr);
        else
            m_l2_written = m_l2_used + 1;
        // The slot's address stays valid because the level-1 arrays are not reallocated once the
        // constructor has made them.
        m_l2_slots[m_l2_used++] = &slot;
        slot = table;
    }
    slot[l2] = code;
    return true;
}

//-------------------------------------------------
//  map variables
//-------------------------------------------------

namespace
{

template <typename T> void put(u8 *&cursor, T value) noexcept
{
    std::memcpy(cursor, &value, sizeof(value));
    cursor += sizeof(value);
}

template <typename T> T get(u8 const *cursor) noexcept
{
    T value;
    std::memcpy(&value, cursor, sizeof(value));
    return value;
}

} // anonymous namespace

drc_map_variables::drc_map_variables(drc_cache &cache, u64 uniquevalue) : m_cache(cache), m_uniquevalue(uniquevalue) {}

drc_map_variables::~drc_map_variables()
{
    release_entries();
}

void drc_map_variables::release_entries() noexcept
{
    while (m_head)
    {
        map_entry *const entry = m_head;
        m_head = entry->m_next;
        m_cache.dealloc(entry, sizeof(*entry));
    }
    m_tail = nullptr;
}

// Values start at 0, so setting a variable to 0 at the start of a block records nothing. The cache
// top noted here becomes the lower bound of the addresses the block's table answers for.
void drc_map_variables::block_begin(drcuml_block &block)
{
    release_entries();
    std::fill(std::begin(m_mapvalue), std::end(m_mapvalue), 0);
    m_block = &block;
    m_block_start = m_cache.top();
}

// Calls must come in rising code order, since block_end stores unsigned distances between
// neighbouring entries. A value equal to the last one set is dropped. Operand 0x1003 selects index
// 3.
void drc_map_variables::set_value(drccodeptr codebase, u32 mapvar, u32 newvalue)
{
    u32 const index = (mapvar - MAPVAR_M0) % REG_COUNT;
    if (newvalue == m_mapvalue[index])
        return;
    void *const memory = m_cache.alloc(sizeof(map_entry));
    if (!memory)
    {
        if (m_block)
            m_block->abort();
        throw drcuml_block::abort_compilation();
    }
    auto *const entry = new (memory) map_entry{nullptr, codebase, index, newvalue};
    if (m_tail)
        m_tail->m_next = entry;
    else
        m_head = entry;
    m_tail = entry;
    m_mapvalue[index] = newvalue;
}

// The table holds the 64-bit marker, the distance back to the first change, then one control word
// per address with the changed values after it, and a zero word as the end. A block that set
// nothing gets no table, and lookups in it give 0.
void drc_map_variables::block_end(drcuml_block &block)
{
    if (!m_head)
        return;

    // the entries first, then the table in one reservation
    std::vector<u32> words;
    u32 written[REG_COUNT] = {};
    drccodeptr reference = m_head->m_codeptr;
    for (map_entry const *entry = m_head; entry;)
    {
        drccodeptr const address = entry->m_codeptr;
        u32 changed = 0;
        // Changes at one address are merged into a single control word, where the last value of
        // each variable wins.
        for (; entry && entry->m_codeptr == address; entry = entry->m_next)
        {
            if (written[entry->m_mapvar] != entry->m_newval)
            {
                written[entry->m_mapvar] = entry->m_newval;
                changed |= 1U << entry->m_mapvar;
            }
        }
        if (changed == 0)
            continue;
        // The distance field has 16 bits. A gap of 0x12345 becomes one filler word 0xFFFF0000,
        // whose empty mask only moves the reader on, and a remainder of 0x2346.
        std::size_t delta = std::size_t(address - reference);
        for (; delta > 0xFFFF; delta -= 0xFFFF)
            words.push_back(0xFFFF0000);
        u32 const count = u32(std::popcount(changed));
        // If variables 0 and 3 change 0x20 bytes on, the word is 0x00200092: distance 0x20, mask
        // 9, count 2. The count is at least 1 here, so the word cannot be mistaken for the end.
        words.push_back(u32(delta << 16) | (changed << 4) | count);
        for (u32 n = 0; n < REG_COUNT; ++n)
            if (changed & (1U << n))
                words.push_back(written[n]);
        reference = address;
    }
    words.push_back(0);

    // The first 8 bytes are room for the alignment below, the rest is marker, distance and words.
    std::size_t const bytes = 8 + 8 + 4 + words.size() * sizeof(u32);
    drccodeptr *const cursor = m_cache.begin_codegen(bytes);
    if (!cursor)
        block.abort();
    u8 *dest = *cursor;
    dest += (8 - (reinterpret_cast<uintptr_t>(dest) & 7)) & 7;
    u8 *const table = dest;
    put<u64>(dest, m_uniquevalue);
    // Measured from the distance word itself, since the argument is computed before put moves the
    // cursor; get_value subtracts it from that same place.
    put<u32>(dest, u32(dest - m_head->m_codeptr));
    for (u32 const word : words)
        put<u32>(dest, word);
    *cursor = dest;
    m_cache.end_codegen();
    // The table's own start ends the range of addresses it covers. Records are appended as the
    // cache top rises, which keeps them sorted for the binary search in get_value.
    m_tables.push_back(table_record{m_block_start, table, table});
}

u32 drc_map_variables::get_value(drccodeptr codebase, u32 mapvar) const
{
    u32 const index = (mapvar - MAPVAR_M0) % REG_COUNT;

    // the table of the block whose code holds the address
    auto const found =
        std::upper_bound(m_tables.begin(), m_tables.end(), codebase,
                         [](drccodeptr address, table_record const &record) { return address < record.m_start; });
    if (found == m_tables.begin())
        return 0;
    table_record const &record = *(found - 1);
    if (codebase < record.m_start || codebase >= record.m_end)
        return 0;

    u8 const *cursor = record.m_table + 8;
    u8 const *const distance_word = cursor;
    u32 const distance = get<u32>(cursor);
    cursor += 4;
    u32 control = get<u32>(cursor);
    if (control == 0)
        return 0;
    u8 const *entry_address = distance_word - distance + (control >> 16);
    if (codebase < entry_address)
        return 0;

    u32 value = 0;
    // Each entry at or before the address may replace the value, so the latest change wins. The
    // values follow in index order: with mask 9 and index 3, one mask bit lies below, so the
    // second word is read.
    while (entry_address <= codebase)
    {
        u32 const mask = (control >> 4) & 0x3FF;
        cursor += 4;
        if (mask & (1U << index))
            value = get<u32>(cursor + 4 * std::popcount(mask & ((1U << index) - 1)));
        cursor += 4 * (control & 15);
        control = get<u32>(cursor);
        if (control == 0)
            break;
        entry_address += control >> 16;
    }
    return value;
}

//-------------------------------------------------
//  labels
//-------------------------------------------------

drc_label_list::drc_label_list(drc_cache &cache) : m_cache(cache) {}

drc_label_list::~drc_label_list()
{
    release_fixups();
    while (m_labels)
    {
        label_entry *const label = m_labels;
        m_labels = label->m_next;
        m_cache.dealloc(label, sizeof(*label));
    }
}

void drc_label_list::release_fixups() noexcept
{
    while (m_fixups)
    {
        label_fixup *const fixup = m_fixups;
        m_fixups = fixup->m_next;
        fixup->~label_fixup();
        m_cache.dealloc(fixup, sizeof(*fixup));
    }
}

void drc_label_list::block_begin(drcuml_block &block)
{
    // fix-ups left by a block that was abandoned
    release_fixups();
    reset(false);
    m_block = &block;
}

void drc_label_list::block_end(drcuml_block &block)
{
    (void)block;
    release_fixups();
    reset(true);
}

// Frees each label and remembers the first undefined one it meets. The error waits until the list
// is empty, so a throw leaves no entries behind.
void drc_label_list::reset(bool fatal_on_leftovers)
{
    u32 undefined = 0;
    bool any_undefined = false;
    while (m_labels)
    {
        label_entry *const label = m_labels;
        if (!label->m_codeptr && !any_undefined)
        {
            any_undefined = true;
            undefined = label->m_label;
        }
        m_labels = label->m_next;
        m_cache.dealloc(label, sizeof(*label));
    }
    if (fatal_on_leftovers && any_undefined)
    {
        release_fixups();
        throw emu_fatalerror("Label %08X never defined!\n", undefined);
    }
}

// New labels go to the front and entries do not move, so fix-ups may keep pointers to them until
// block_end.
drc_label_list::label_entry *drc_label_list::find_or_allocate(code_label label)
{
    for (label_entry *entry = m_labels; entry; entry = entry->m_next)
        if (u32(entry->m_label) == u32(label))
            return entry;
    void *const memory = m_cache.alloc(sizeof(label_entry));
    if (!memory)
    {
        if (m_block)
            m_block->abort();
        throw drcuml_block::abort_compilation();
    }
    auto *const entry = new (memory) label_entry{m_labels, label, nullptr};
    m_labels = entry;
    return entry;
}

// A label already placed is answered at once, and without a callback null simply means not yet.
// Otherwise the fix-up goes both on the list, which owns it, and to the cache, which calls it
// later with param.
drccodeptr drc_label_list::get_codeptr(code_label label, fixup_func const &fixup, void *param)
{
    label_entry *const entry = find_or_allocate(label);
    if (entry->m_codeptr || fixup.isnull())
        return entry->m_codeptr;
    void *const memory = m_cache.alloc(sizeof(label_fixup));
    if (!memory)
    {
        if (m_block)
            m_block->abort();
        throw drcuml_block::abort_compilation();
    }
    auto *const record = new (memory) label_fixup{m_fixups, entry, fixup};
    m_fixups = record;
    m_cache.request_oob_codegen(&drc_label_list::oob_callback, record, param);
    return nullptr;
}

void drc_label_list::set_codeptr(code_label label, drccodeptr codeptr)
{
    find_or_allocate(label)->m_codeptr = codeptr;
}

// The label entry is read now rather than at the request, so it shows the address that set_codeptr
// stored in the meantime.
void drc_label_list::oob_callback(drccodeptr *codeptr, void *param1, void *param2)
{
    (void)codeptr;
    auto const *const fixup = static_cast<label_fixup const *>(param1);
    fixup->m_callback(param2, fixup->m_label->m_codeptr);
}
