// The x86-64 native back end: each UML block becomes host code written with asmjit into the code
// cache. I0-I9 live in rbx, r12-r15, rsi, rdi and r8-r10 and F0-F9 in xmm6-xmm15 while code runs
// (loaded from the machine state on entry, stored back on exit), and the UML
// flags in the host flags (C in CF, V in OF, Z in ZF, S in SF, U in PF). Top-level code runs at the dispatch
// level, 16-byte aligned; a handle body runs 48 bytes below the code that entered it (a call and
// the handle's lea), so every host call sees the System V alignment. Memory operands out of rbp's
// 32-bit reach go through an absolute address in a scratch register.
#ifndef ZELK_DRC_DRCBEX64_H
#define ZELK_DRC_DRCBEX64_H

#include "drcbeut.h"
#include "drcuml.h"
#include "x86log.h"

#include <asmjit/x86.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace drc
{

// Ends code generation with the fatal text "asmjit error %d: %s".
class ThrowableErrorHandler : public asmjit::ErrorHandler
{
public:
    void handleError(asmjit::Error err, char const *message, asmjit::BaseEmitter *origin) override;
};

// I0-I9 all live in host registers, F0-F9 in XMM registers.
constexpr int DIRECT_IREGS = 10;
constexpr int DIRECT_FREGS = 10;
extern asmjit::x86::Gp const int_register_map[uml::REG_COUNT];
extern asmjit::x86::Xmm const float_register_map[DIRECT_FREGS];
// UML condition 0x80 + n as a host condition code.
extern asmjit::x86::CondCode const condition_map[16];

class drcbe_x64 : public drcbe_interface
{
public:
    drcbe_x64(drcuml_state &drcuml, device_t &device, drc_cache &cache, u32 flags, int modes, int addrbits,
              int ignorebits);
    ~drcbe_x64() override;

    void reset() override;
    int execute(uml::code_handle &entry) override;
    void generate(drcuml_block &block, uml::instruction const *instlist, u32 numinst) override;
    bool hash_exists(u32 mode, u32 pc) const noexcept override { return m_hash.code_exists(mode, pc); }
    std::size_t hash_tables() const noexcept override { return m_hash.l2_tables(); }
    bool logging() const noexcept override { return m_log != nullptr || m_log_asmjit != nullptr; }
    void get_info(drcbe_info &info) const noexcept override
    {
        info.direct_iregs = DIRECT_IREGS;
        info.direct_fregs = DIRECT_FREGS;
    }

    // The displacement of a near address from rbp; out of 32-bit range a fatal error.
    s32 offset_from_rbp(void const *ptr) const;

    // Host flag words of UML flags, and UML flags of host flag words (low 12 bits).
    static u64 encode_flags(u8 flags) noexcept;
    static u8 decode_flags(u32 eflags) noexcept;

    struct near_state
    {
        void *entry_sp;     // rsp after the entry stub's saves
        void *dispatch_sp;  // rsp of top-level code
        u32 saved_mxcsr;    // the caller's MXCSR
        u32 scratch_mxcsr;  // FTOINT's save slot
        u32 mxcsr_table[4]; // trunc, round, ceil, floor
        float single1;
        double double1;
        u32 ret_fault; // set when a RET left the entry handle
        u32 exiting;   // set by the exit while it returns through the entry's call
        // Set once generated code names a float register (or saves the state): from then on the
        // XMM registers are saved around host calls and stored on exit, before that not at all.
        u32 floats_live;
        u8 flag_decode[4096];
        u64 flag_encode[32];
        u8 flag_decode_high[256]; // V from bits 8-15 of the flag word
        u8 flag_mask[32][32];     // GETFLGS's masks without an AND
    };

private:
    struct file_closer
    {
        void operator()(std::FILE *file) const noexcept { std::fclose(file); }
    };
    using Assembler = asmjit::x86::Assembler;
    using Gp = asmjit::x86::Gp;
    using Mem = asmjit::x86::Mem;

    // Code positions recorded during generation and applied once the block is placed.
    struct binding
    {
        enum kind_t
        {
            HANDLE,
            HASH,
            MAPVAR,
            LINK // a jump to a known hash entry's code, patched as that entry changes
        } kind;
        asmjit::Label label;
        uml::code_handle *handle;
        u32 a, b;
    };

    void emit_stubs();
    // Points the link's rel32 jump (at site) at code; at the lookup after it for no code.
    void patch_link(u8 *site, drccodeptr code) const noexcept;
    void link_to(u32 mode, u32 pc, drccodeptr code) const noexcept;
    void emit_instruction(Assembler &a, uml::instruction const &inst);
    u8 *place(asmjit::CodeHolder &code, drcuml_block *block);

    Mem near_mem(void const *ptr, u32 size) const;
    Mem mem_of(Assembler &a, void const *ptr, Gp scratch, u32 size) const;
    Mem param_mem(Assembler &a, uml::parameter const &p, Gp scratch, u32 size) const;
    void load_int(Assembler &a, Gp dst, uml::parameter const &p, u32 size) const;
    void store_int(Assembler &a, uml::parameter const &p, Gp src, u32 size) const;
    // Whether the three instructions turn a direct float register's halves around through an
    // integer register (the third is then one PSHUFD).
    static bool swaps_halves(uml::instruction const *insts) noexcept;
    // A float operand: its XMM register where it has one, else its memory.
    asmjit::Operand float_operand(Assembler &a, uml::parameter const &p, Gp scratch, u32 size) const;
    // A float operand's bits to and from a general register.
    void load_float_bits(Assembler &a, Gp dst, uml::parameter const &p, u32 size) const;
    void store_float_bits(Assembler &a, uml::parameter const &p, Gp src, u32 size) const;
    asmjit::Operand alu_source(Assembler &a, uml::parameter const &p, Gp scratch, u32 size) const;
    void call_host(Assembler &a, void const *target) const;
    // Around a host call: the direct registers the System V call may change (every XMM one).
    // `pad`: an 8-byte pad keeps the stack's alignment; the shared call has its return address there
    void push_caller_saved(Assembler &a, bool pad = true) const;
    void pop_caller_saved(Assembler &a, bool pad = true) const;
    u64 code_base_plus(Assembler &a) const;
    void set_flags_from(Assembler &a, Gp umlflags) const;
    // The UML flags of three condition bytes (0 or 1): C, or V where first_is_v, then Z and S.
    void set_flags_from_bytes(Assembler &a, Gp first, bool first_is_v, Gp z, Gp sign) const;
    void load_host_flags(Assembler &a, Gp eflags) const;
    void read_host_flags(Assembler &a) const;
    // The jump past a conditional instruction when its condition fails, and where it lands;
    // an unconditional one takes no label.
    asmjit::Label skip_unless(Assembler &a, uml::instruction const &inst);
    static void bind_skip(Assembler &a, asmjit::Label const &skip);
    asmjit::Label label_of(Assembler &a, uml::code_label label);
    data_accessors const &accessors_of(uml::parameter const &spacesize) const;

    void op_alu(Assembler &a, uml::instruction const &inst);
    void op_shift(Assembler &a, uml::instruction const &inst);
    void op_mul(Assembler &a, uml::instruction const &inst);
    void op_div(Assembler &a, uml::instruction const &inst);
    void op_memory(Assembler &a, uml::instruction const &inst);
    void op_space(Assembler &a, uml::instruction const &inst);
    void op_float(Assembler &a, uml::instruction const &inst);
    void op_state(Assembler &a, uml::instruction const &inst);

    void begin_code(asmjit::CodeHolder &code, Assembler &a);

    drc_hash_table m_hash;
    drc_map_variables m_map;
    std::unique_ptr<x86log_context> m_log; // "drcbex64_<device>.asm": the code through the disassembler
    std::unique_ptr<std::FILE, file_closer> m_log_asmjit;
    asmjit::FileLogger m_logger;
    std::vector<std::pair<std::size_t, std::string>> m_log_comments; // code offset, UML text
    std::string m_log_block_name;
    u8 *m_rbpvalue;
    near_state *m_near;
    u32 *m_masks; // abs32 x4, abs64 x2, sign32 x4, sign64 x2
    u8 *m_entry = nullptr;
    u8 *m_exit = nullptr;
    u8 *m_nocode = nullptr;
    u8 *m_callc = nullptr; // a CALLC's host call: rax the function, r11 its parameter
    ThrowableErrorHandler m_errors;
    u32 m_modes;
    asmjit::CodeHolder *m_codeholder = nullptr;
    struct label_entry
    {
        asmjit::Label label;
        bool bound = false;
    };
    // The block's UML labels: open addressing over slots kept from block to block (a block names
    // a few hundred), a slot in use while it carries the block's generation.
    class label_table
    {
    public:
        void clear() noexcept;
        label_entry &operator[](u32 label);
        // the lowest label named and never bound
        std::optional<u32> lowest_unbound() const noexcept;

    private:
        struct slot
        {
            u32 label = 0;
            u32 generation = 0;
            label_entry entry;
        };
        void grow();
        std::vector<slot> m_slots = std::vector<slot>(1024);
        u32 m_generation = 1;
        u32 m_count = 0;
    };
    label_table m_labels;
    std::vector<binding> m_bindings;
    // Since the last reset, the links waiting on each (mode << 32 | pc): their jumps' places.
    std::unordered_map<u64, std::vector<u8 *>> m_links;
    bool m_debug_at_generation = false;
    // The FP operand whose value an XMM register still holds (none: PTYPE_NONE), the register and
    // the size; the labels the block's jumps name.
    uml::parameter m_fp_held;
    asmjit::x86::Xmm m_fp_held_reg = asmjit::x86::xmm0;
    u32 m_fp_held_size = 0;
    std::vector<u32> m_jump_targets;
    // What the instructions since the last label tell of the direct registers: those whose 64
    // bits hold a value below 2^31 (a load or store indexed by one needs no sign extension), those
    // whose low 32 bits do (a 32-bit write from one clears the top), those whose top half a 32-bit
    // write cleared (an index known small needs no extension there), and the register the last
    // compare tested against an immediate, with it.
    struct index_facts
    {
        u32 clear = 0;
        u32 low = 0;
        u32 top_clear = 0;
        int compared = -1;
        u32 bound = 0;
    };
    index_facts m_index = {};
    // the label a turned-around conditional jump leaves to the unconditional one after it
    uml::parameter m_jump_around;
    static bool jumps_around(uml::instruction const &first, uml::instruction const &second) noexcept;
    static index_facts index_facts_after(uml::instruction const &inst, index_facts known) noexcept;
};

} // namespace drc

#endif
