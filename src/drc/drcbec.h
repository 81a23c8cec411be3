// The portable back end: each UML block becomes a pre-decoded instruction stream in the code
// cache, and an interpreter runs it. Every operand is one ready pointer, immediates sit in a pool
// after the block's records, and sizes, scales, spaces and rounding modes are folded into the
// stream opcode, so that a record's size follows from its opcode.
#ifndef ZELK_DRC_DRCBEC_H
#define ZELK_DRC_DRCBEC_H

#include "drcbeut.h"
#include "drcuml.h"

#include <unordered_map>
#include <utility>
#include <vector>

class drcbe_c : public drcbe_interface
{
public:
    drcbe_c(drcuml_state &drcuml, device_t &device, drc_cache &cache, u32 flags, int modes, int addrbits,
            int ignorebits);
    ~drcbe_c() override;

    void reset() override;
    int execute(uml::code_handle &entry) override;
    void generate(drcuml_block &block, uml::instruction const *instlist, u32 numinst) override;
    bool hash_exists(u32 mode, u32 pc) const noexcept override { return m_hash.code_exists(mode, pc); }
    std::size_t hash_tables() const noexcept override { return m_hash.l2_tables(); }
    void get_info(drcbe_info &info) const noexcept override
    {
        info.direct_iregs = 0;
        info.direct_fregs = 0;
    }

    drc_hash_table const &hash() const noexcept { return m_hash; }
    drc_map_variables &map() noexcept { return m_map; }

    // 64 x 64 to 128-bit products from four 32 x 32 partial products; the flags of the whole
    // product (S, Z; V when the high half is needed).
    static u8 dmulu(u64 &dstlo, u64 &dsthi, u64 src1, u64 src2, bool flags) noexcept;
    static u8 dmuls(u64 &dstlo, u64 &dsthi, s64 src1, s64 src2, bool flags) noexcept;
    static u32 tzcount32(u32 value) noexcept;
    static u64 tzcount64(u64 value) noexcept;

    // The pointer slot of operands without data and of zero immediates.
    static u64 const s_immediate_zero;
    // Bit 12 + n of entry f is set when condition 0x80 + n holds for flags f.
    static u32 const s_condition_map[32];

    // Writes one operand's pointer slot and, when it has one, its inline value.
    void output_parameter(u8 **slotptr, u8 **immedptr, int size, uml::parameter const &param);
    void fixup_label(void *parameter, drccodeptr labelcodeptr);

private:
    drc_hash_table m_hash;
    drc_map_variables m_map;
    drc_label_list m_labels;
    drc_label_list::fixup_func m_fixup_delegate;
    // Since the last reset, the stream slots of the HASHJMPs to each (mode << 32 | pc) that hold
    // its code; the block in generation's own, and its entries (joined when it cannot abort).
    std::unordered_map<u64, std::vector<u8 *>> m_links;
    std::vector<std::pair<u64, u8 *>> m_block_links;
    std::vector<std::pair<u64, u8 *>> m_block_hashes;
    // Each dispatch key's handler in execute(), filled on its first run.
    std::vector<void *> m_forms;
};

#endif
