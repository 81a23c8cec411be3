// The processor-independent instruction analyser: describes the guest code around a PC within a
// window, follows branches inside it, hangs delay slots on their branches, cuts the code into
// sequences and works out which register results each instruction must keep. A processor front
// end derives from it and describes one instruction at a time.
#ifndef ZELK_DRC_DRCFE_H
#define ZELK_DRC_DRCFE_H

#include "lib/util/coretypes.h"

#include <memory>
#include <vector>

class address_space;
class device_t;

constexpr u32 DESC_BRANCH_ALWAYS = 0x00000001;
constexpr u32 DESC_BRANCH_COND = 0x00000002;
constexpr u32 DESC_BRANCH_TARGET = 0x00000004;
constexpr u32 DESC_IN_DELAY_SLOT = 0x00000008;
constexpr u32 DESC_BRANCH_IN_WINDOW = 0x00000010;
constexpr u32 DESC_MODE_CHANGE = 0x00000040;
constexpr u32 DESC_MAY_RAISE = 0x00000080;
constexpr u32 DESC_RAISES = 0x00000100;
constexpr u32 DESC_CHECK_MAPPING = 0x00000400;
constexpr u32 DESC_REMAPS = 0x00000800;
constexpr u32 DESC_STOP_PATH = 0x00001000;
constexpr u32 DESC_UNMAPPED = 0x00002000;
constexpr u32 DESC_BAD_OPCODE = 0x00004000;
constexpr u32 DESC_VIRTUAL_NOP = 0x00008000;
constexpr u32 DESC_REDISPATCH = 0x00010000;
constexpr u32 DESC_RETURN_TO_START = 0x00020000;
constexpr u32 DESC_END_SEQUENCE = 0x00040000;
// a subroutine call: the code after its delay slots, where it returns, is a path of the block too
constexpr u32 DESC_CALL = 0x00080000;
constexpr u32 DESC_READS_MEMORY = 0x00100000;
constexpr u32 DESC_WRITES_MEMORY = 0x00200000;

struct opcode_desc;

// A list threaded through the descriptions' next links; it does not own them.
struct opcode_desc_list
{
    opcode_desc *head = nullptr;
    opcode_desc *tail = nullptr;
    u32 count = 0;

    opcode_desc *first() const noexcept { return head; }
    bool empty() const noexcept { return head == nullptr; }
    void append(opcode_desc &desc) noexcept;
    opcode_desc *detach_head() noexcept;
    // Moves every item of other to the end of this list.
    void append_list(opcode_desc_list &other) noexcept;
};

// One guest instruction.
struct opcode_desc
{
    opcode_desc *next = nullptr;
    opcode_desc *branch = nullptr; // the branch whose delay slot this is
    opcode_desc_list delay;
    u32 pc = 0;
    u32 phys_pc = 0;
    u32 target_pc = 0xFFFFFFFF;
    u64 opcode = 0;
    u64 opcode_extra = 0;
    u8 length = 0;
    u8 delay_slots = 0;
    u8 skip_slots = 0;
    u32 flags = 0;
    u32 user_flags = 0;
    u32 user_data = 0;
    u32 cycles = 0;
    u32 regs_in[4] = {};
    u32 regs_out[4] = {};
    u32 regs_required[4] = {};
};

class drc_frontend
{
public:
    // Pending branch targets followed at most.
    static constexpr int MAX_BRANCHES = 100;
    // Delay slots of branches that themselves sit in delay slots are followed this deep.
    static constexpr int MAX_DELAY_NESTING = 8;

    drc_frontend(device_t &cpu, u32 window_start, u32 window_end, u32 max_sequence);
    virtual ~drc_frontend();
    drc_frontend(drc_frontend const &) = delete;
    drc_frontend &operator=(drc_frontend const &) = delete;

    // The descriptions around start pc in compile order; the previous result is recycled.
    opcode_desc const *describe_code(u32 startpc);

    // Every description not on the free list, for checks.
    opcode_desc_list const &description_list() const noexcept { return m_desc_live_list; }
    opcode_desc_list const &free_list() const noexcept { return m_desc_free_list; }
    std::size_t allocated() const noexcept { return m_pool.size(); }

protected:
    // Fills one description from its pc, phys_pc and flags; false for an invalid instruction.
    virtual bool describe(opcode_desc &desc, opcode_desc const *prev) = 0;

    device_t &cpu() const noexcept { return m_cpudevice; }
    address_space *program() const noexcept { return m_program; }

private:
    opcode_desc *describe_one(u32 curpc, opcode_desc const *prevdesc, bool in_delay_slot, int nesting);
    void build_sequence(int start, int end, u32 endflag);
    void accumulate_required_backwards(opcode_desc &desc, u32 (&reqmask)[4]);
    void release_descriptions();
    void free_description(opcode_desc &desc);

    u32 m_window_start;
    u32 m_window_end;
    u32 m_max_sequence;
    device_t &m_cpudevice;
    address_space *m_program = nullptr;
    u8 m_pageshift = 0;
    opcode_desc_list m_desc_live_list;
    opcode_desc_list m_desc_free_list;
    std::vector<opcode_desc *> m_desc_array;
    std::vector<std::unique_ptr<opcode_desc>> m_pool;
};

#endif
