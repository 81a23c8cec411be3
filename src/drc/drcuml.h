// The recompiler's per-processor state: the back end, the pool of UML blocks a front end writes
// into, the named code handles, the named host memory ranges used in UML text, and the UML log.
#ifndef ZELK_DRC_DRCUML_H
#define ZELK_DRC_DRCUML_H

#include "uml.h"

#include "emu/emucore.h"

#include <cstdarg>
#include <cstdio>
#include <list>
#include <memory>
#include <string>
#include <vector>

class address_space;
class device_t;
class drc_cache;
class drcuml_state;
struct data_accessors;

// What a back end keeps in host registers.
struct drcbe_info
{
    u8 direct_iregs;
    u8 direct_fregs;
};

// The storage of the UML registers, in the cache's near area.
struct drcbe_machine_state
{
    u64 r[uml::REG_COUNT];
    u64 f[uml::REG_COUNT];
    u32 exp;
    u8 fmod;
    u8 flags;
};

class drcuml_block
{
public:
    // Thrown when the cache has no room for the block's code.
    class abort_compilation : public emu_exception
    {
    };

    drcuml_block(drcuml_state &drcuml, u32 maxinst);
    drcuml_block(drcuml_block const &) = delete;
    drcuml_block &operator=(drcuml_block const &) = delete;

    drcuml_state &drcuml() const noexcept { return m_drcuml; }
    u32 inst_count() const noexcept { return m_nextinst; }
    u32 max_instructions() const noexcept { return m_maxinst; }
    uml::instruction const *inst_list() const noexcept { return m_inst.data(); }
    bool inuse() const noexcept { return m_inuse; }

    void begin() noexcept;
    void end();
    [[noreturn]] void abort();

    // The next free slot; past the capacity a fatal error.
    uml::instruction &append();
    void optimize();
    void disassemble();
    char const *get_comment_text(uml::instruction const &inst, std::string &comment) const;

private:
    drcuml_state &m_drcuml;
    u32 m_nextinst = 0;
    u32 m_maxinst;
    std::vector<uml::instruction> m_inst;
    bool m_inuse = false;
};

// The interface of every code generator.
class drcbe_interface
{
public:
    virtual ~drcbe_interface();

    virtual void reset() = 0;
    virtual int execute(uml::code_handle &entry) = 0;
    virtual void generate(drcuml_block &block, uml::instruction const *instlist, u32 numinst) = 0;
    virtual bool hash_exists(u32 mode, u32 pc) const noexcept = 0;
    virtual void get_info(drcbe_info &info) const noexcept = 0;
    virtual bool logging() const noexcept { return false; }
    // The hash's private level-2 tables since the last reset.
    virtual std::size_t hash_tables() const noexcept { return 0; }

    drcbe_machine_state &machine_state() const noexcept { return m_state; }
    data_accessors const *accessors() const noexcept { return m_accessors; }
    std::vector<address_space *> const &spaces() const noexcept { return m_space; }

protected:
    // The machine state and the accessor tables come from the near area; no room there throws
    // std::bad_alloc.
    drcbe_interface(drcuml_state &drcuml, drc_cache &cache, device_t &device);

    drcuml_state &m_drcuml;
    drc_cache &m_cache;
    device_t &m_device;
    std::vector<address_space *> m_space;
    drcbe_machine_state &m_state;
    data_accessors *m_accessors = nullptr;
};

class drcuml_state
{
public:
    drcuml_state(device_t &device, drc_cache &cache, u32 flags, int modes, int addrbits, int ignorebits);
    ~drcuml_state();
    drcuml_state(drcuml_state const &) = delete;
    drcuml_state &operator=(drcuml_state const &) = delete;

    device_t &device() const noexcept { return m_device; }
    drc_cache &cache() const noexcept { return m_cache; }
    drcbe_interface &backend() const noexcept { return *m_beintf; }

    // Empties the code cache and rebuilds the back end's fixed code.
    void reset();
    // Runs code from the handle until an EXIT; its value.
    int execute(uml::code_handle &entry);

    drcuml_block &begin_block(u32 maxinst);
    uml::code_handle *handle_alloc(char const *name);

    void symbol_add(void *base, u32 length, char const *name);
    // The first symbol holding the address; without an offset out only an exact base matches.
    char const *symbol_find(void const *base, u32 *offset = nullptr) const;

    bool logging() const noexcept { return m_umllog != nullptr || m_beintf->logging(); }
    void log_printf(char const *format, ...) __attribute__((format(printf, 2, 3)));
    void log_vprintf(char const *format, va_list va);

    // Set when a block's generation was abandoned; cleared by reset.
    void note_aborted_block() noexcept { m_aborted = true; }

private:
    struct symbol
    {
        void *m_base;
        u32 m_length;
        std::string m_name;
    };
    struct file_closer
    {
        void operator()(std::FILE *file) const noexcept { std::fclose(file); }
    };

    device_t &m_device;
    drc_cache &m_cache;
    std::unique_ptr<drcbe_interface> m_beintf;
    std::unique_ptr<std::FILE, file_closer> m_umllog;
    std::list<drcuml_block> m_blocklist;
    std::list<uml::code_handle> m_handlelist;
    std::list<symbol> m_symlist;
    bool m_aborted = false;
};

#endif
