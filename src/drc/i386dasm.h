// x86 disassembler for 16-, 32- and 64-bit code (general purpose, x87, MMX and SSE), Intel syntax,
// one instruction per call. Table-driven: each opcode row names a mnemonic, a decoding type and
// up to three operand kinds.
#ifndef ZELK_DRC_I386DASM_H
#define ZELK_DRC_I386DASM_H

#include "lib/util/disasmintf.h"

#include <string>

class i386_disassembler : public util::disasm_interface
{
public:
    // Where the processor mode comes from: 16, 32 or 64, or 1 and 2 for the 8- and 10-byte
    // limited 16-bit forms. Asked at the start of every instruction.
    class config
    {
    public:
        virtual ~config() = default;
        virtual int get_mode() const = 0;
    };

    struct I386_OPCODE
    {
        char const *mnemonic; // one name, or several stored one after another, each NUL-ended
        u32 flags;            // bits 0-7 decoding type, 8-12 modifiers, 24-31 alternative row
        u32 param1, param2, param3;
        u32 dasm_flags;
    };

    struct GROUP_OP
    {
        char mnemonic[32];
        I386_OPCODE const *opcode;
    };

    explicit i386_disassembler(config *conf) : m_config(conf) {}
    ~i386_disassembler() override = default;

    u32 opcode_alignment() const override { return 1; }
    u32 disassemble(std::ostream &stream, offs_t pc, data_buffer const &opcodes, data_buffer const &params) override;

    static I386_OPCODE const i386_opcode_table1[256];
    static I386_OPCODE const i386_opcode_table2[256];
    static I386_OPCODE const i386_opcode_table0F38[256];
    static I386_OPCODE const i386_opcode_table0F3A[256];
    static I386_OPCODE const x64_opcode_alt[1];
    static GROUP_OP const group_op_table[25];
    static char const *const i386_reg[3][16];
    static char const *const i386_reg8[8];
    static char const *const i386_reg8rex[16];
    static char const *const i386_sreg[8];

private:
    u8 fetch();
    u16 fetch16();
    u32 fetch32();
    u64 fetch64();
    u8 peek() const;

    std::string hexstring(u32 value, int digits) const;
    std::string hexstring64(u32 lo, u32 hi) const;
    std::string hexstringpc(u64 pc) const;
    std::string shexstring(u32 value, int digits, bool sign) const;
    std::string handle_sib_byte(u8 mod);
    void handle_modrm();
    std::string handle_param(u32 param);
    void handle_fpu(std::ostream &stream, u8 op1, u8 op2);
    void decode_opcode(std::ostream &stream, I386_OPCODE const *op, u8 op1);
    void print_rep(std::ostream &stream);
    char const *name_of(I386_OPCODE const &op);

    config *m_config;
    u32 m_address_size = 1;
    u32 m_operand_size = 1;
    bool m_address_prefix = false;
    bool m_operand_prefix = false;
    u32 m_max_length = 15;
    u8 m_modrm = 0;
    u32 m_segment = 0;
    u32 m_dasm_flags = 0;
    std::string m_modrm_string;
    u8 m_rex = 0, m_regex = 0, m_sibex = 0, m_rmex = 0;
    u8 m_pre0f = 0;
    u8 m_rep = 0; // a REP or REPNE prefix still to print
    bool m_reg_in_opcode = false;
    int m_mode = 32;
    u32 m_default_operand = 1;
    u32 m_default_address = 1;

    // the instruction being read
    data_buffer const *m_opcodes = nullptr;
    offs_t m_base_pc = 0;
    offs_t m_pc = 0;
};

#endif
