// Tables that the back ends share: the two-level hash of (mode, PC) to generated code, the
// map-variable values recorded against code positions, and the block-local labels.
#ifndef ZELK_DRC_DRCBEUT_H
#define ZELK_DRC_DRCBEUT_H

#include "drcuml.h"

#include "lib/util/delegate.h"

#include <memory>
#include <vector>

class drc_cache;

using drccodeptr = u8 *;

// The tables are data, not code: they live in host memory of their own, not in the code cache,
// so code spread over many regions costs tables, never code space. A level-2 table covers
// 2^(level-2 bits + ignored bits) bytes of guest addresses and holds at most 2^MAX_L2_BITS
// entries; level 1 takes the rest of the bits.
class drc_hash_table
{
public:
    static constexpr u8 MAX_L2_BITS = 12;

    // The per-mode array comes from the cache's permanent data; no room is a fatal error.
    drc_hash_table(drc_cache &cache, u32 modes, u8 addrbits, u8 ignorebits);
    ~drc_hash_table();
    drc_hash_table(drc_hash_table const &) = delete;
    drc_hash_table &operator=(drc_hash_table const &) = delete;

    // Empties the tables after a cache flush (the private tables are kept for reuse); true.
    bool reset();
    void block_begin(drcuml_block &block, uml::instruction const *instlist, u32 numinst);
    void block_end(drcuml_block &block) noexcept { (void)block; }
    void set_default_codeptr(drccodeptr nocodeptr);
    bool set_codeptr(u32 mode, u32 pc, drccodeptr code);
    bool code_exists(u32 mode, u32 pc) const noexcept { return raw_codeptr(mode, pc) != nullptr; }
    // The entry for (mode, pc); the no-code pointer where it is empty or the mode out of range.
    drccodeptr get_codeptr(u32 mode, u32 pc) const noexcept
    {
        drccodeptr const code = raw_codeptr(mode, pc);
        return code ? code : m_nocodeptr;
    }
    // The entry as the tables hold it: null where there is no code (the generated look-ups test
    // for null, so that a fresh table of untouched zero pages is empty as it comes).
    drccodeptr raw_codeptr(u32 mode, u32 pc) const noexcept
    {
        if (mode >= m_modes)
            return nullptr;
        return m_base[mode][(pc >> m_l1shift) & m_l1mask][(pc >> m_l2shift) & m_l2mask];
    }

    // Where the entry for (mode, pc) lives while its level-2 table is a private one (until the
    // next reset); null where the pc shares the empty table or the mode is out of range.
    drccodeptr const *entry(u32 mode, u32 pc) const noexcept
    {
        if (mode >= m_modes)
            return nullptr;
        drccodeptr *const table = m_base[mode][(pc >> m_l1shift) & m_l1mask];
        return table == m_emptyl2 ? nullptr : &table[(pc >> m_l2shift) & m_l2mask];
    }

    u8 l1bits() const noexcept { return m_l1bits; }
    u8 l2bits() const noexcept { return m_l2bits; }
    u8 l1shift() const noexcept { return m_l1shift; }
    u8 l2shift() const noexcept { return m_l2shift; }
    drccodeptr **const *base() const noexcept { return m_base; }
    drccodeptr nocodeptr() const noexcept { return m_nocodeptr; }
    // Private level-2 tables in use since the last reset.
    std::size_t l2_tables() const noexcept { return m_l2_used; }

private:
    drc_cache &m_cache;
    u32 m_modes;
    drccodeptr m_nocodeptr = nullptr;
    u8 m_l1bits;
    u8 m_l2bits;
    u8 m_l1shift;
    u8 m_l2shift;
    u32 m_l1mask;
    u32 m_l2mask;
    drccodeptr *m_emptyl2 = nullptr;
    drccodeptr ***m_base = nullptr;
    // Every mode has its own level-1 table from the start; the private level-2 tables in use
    // come first in their pool, each with the level-1 slot that points at it, so a reset costs
    // what was used. The pool's tables are cut from slabs mapped fresh from the host: a table
    // never used before is empty (zero) without being written, and costs the host only the
    // pages its entries fall in.
    struct slab
    {
        slab(std::size_t bytes);
        ~slab();
        slab(slab const &) = delete;
        slab &operator=(slab const &) = delete;
        void *memory = nullptr;
        std::size_t size = 0;
    };
    std::unique_ptr<drccodeptr[]> m_empty_l2_table;
    std::vector<std::unique_ptr<drccodeptr *[]>> m_l1_tables;
    std::vector<std::unique_ptr<slab>> m_l2_slabs;
    std::vector<drccodeptr *> m_l2_pool;
    std::size_t m_l2_written = 0; // the pool's tables used at some time (the rest still zero)
    std::vector<drccodeptr **> m_l2_slots;
    std::size_t m_l2_used = 0;
};

class drc_map_variables
{
public:
    drc_map_variables(drc_cache &cache, u64 uniquevalue);
    ~drc_map_variables();
    drc_map_variables(drc_map_variables const &) = delete;
    drc_map_variables &operator=(drc_map_variables const &) = delete;

    void block_begin(drcuml_block &block);
    void block_end(drcuml_block &block);
    // mapvar is the operand value, 0x1000 + n.
    void set_value(drccodeptr codebase, u32 mapvar, u32 newvalue);
    u32 get_value(drccodeptr codebase, u32 mapvar) const;
    u32 get_last_value(u32 mapvar) const noexcept { return m_mapvalue[(mapvar - uml::MAPVAR_M0) % uml::REG_COUNT]; }
    static u32 static_get_value(drc_map_variables &map, drccodeptr codebase, u32 mapvar)
    {
        return map.get_value(codebase, mapvar);
    }
    // Forgets every table; the back end calls it when the cache is flushed.
    void reset() noexcept { m_tables.clear(); }

private:
    struct map_entry
    {
        map_entry *m_next;
        drccodeptr m_codeptr;
        u32 m_mapvar;
        u32 m_newval;
    };
    // Where each block's table lies, in order of code address.
    struct table_record
    {
        drccodeptr m_start;
        drccodeptr m_end;
        u8 const *m_table;
    };

    void release_entries() noexcept;

    drc_cache &m_cache;
    u64 m_uniquevalue;
    u32 m_mapvalue[uml::REG_COUNT] = {};
    map_entry *m_head = nullptr;
    map_entry *m_tail = nullptr;
    drcuml_block *m_block = nullptr;
    drccodeptr m_block_start = nullptr;
    std::vector<table_record> m_tables;
};

class drc_label_list
{
public:
    using fixup_func = delegate<void(void *, drccodeptr)>;

    explicit drc_label_list(drc_cache &cache);
    ~drc_label_list();
    drc_label_list(drc_label_list const &) = delete;
    drc_label_list &operator=(drc_label_list const &) = delete;

    void block_begin(drcuml_block &block);
    // Fails on a label never defined.
    void block_end(drcuml_block &block);
    void reset(bool fatal_on_leftovers);
    // The label's code pointer; while undefined, with a callback, a fix-up runs at the end of the
    // code generation and null is returned.
    drccodeptr get_codeptr(uml::code_label label, fixup_func const &fixup, void *param);
    void set_codeptr(uml::code_label label, drccodeptr codeptr);

    static void oob_callback(drccodeptr *codeptr, void *param1, void *param2);

private:
    struct label_entry
    {
        label_entry *m_next;
        uml::code_label m_label;
        drccodeptr m_codeptr;
    };
    struct label_fixup
    {
        label_fixup *m_next;
        label_entry *m_label;
        fixup_func m_callback;
    };

    label_entry *find_or_allocate(uml::code_label label);
    void release_fixups() noexcept;

    drc_cache &m_cache;
    drcuml_block *m_block = nullptr;
    label_entry *m_labels = nullptr;
    label_fixup *m_fixups = nullptr;
};

#endif
