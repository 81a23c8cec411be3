// Named memory of a machine: regions, shares and banks kept by the memory manager, the static
// description of an address space, address spaces, and memory views.
#ifndef ZELK_EMU_MEMORY_EMUMEM_H
#define ZELK_EMU_MEMORY_EMUMEM_H

#include "lib/util/coretypes.h"
#include "emumem_handler.h"
#include "emumem_installer.h"
#include "emumem_tap.h"
#include "emu/save.h"
#include "lib/util/endianness.h"
#include "memdelegate.h"
#include "lib/util/notifier.h"

#include <cstddef>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace emu::detail
{
class memory_passthrough_handler_impl;
} // namespace emu::detail

class address_space;
class device_t;
class device_memory_interface;
class memory_bank;
class memory_region;
class memory_share;
class running_machine;

namespace emu::detail
{
template <int Width, int AddrShift, endianness_t Endian> class memory_access_cache;
} // namespace emu::detail

// The plain functions through which processor cores reach a space without a virtual call on
// it; each takes the space first. Filled by address_space::accessors, in this order.
struct data_accessors
{
    u8 (*read_byte)(address_space &space, offs_t address);
    u16 (*read_word)(address_space &space, offs_t address);
    u16 (*read_word_masked)(address_space &space, offs_t address, u16 mask);
    u32 (*read_dword)(address_space &space, offs_t address);
    u32 (*read_dword_masked)(address_space &space, offs_t address, u32 mask);
    u64 (*read_qword)(address_space &space, offs_t address);
    u64 (*read_qword_masked)(address_space &space, offs_t address, u64 mask);
    void (*write_byte)(address_space &space, offs_t address, u8 data);
    void (*write_word)(address_space &space, offs_t address, u16 data);
    void (*write_word_masked)(address_space &space, offs_t address, u16 data, u16 mask);
    void (*write_dword)(address_space &space, offs_t address, u32 data);
    void (*write_dword_masked)(address_space &space, offs_t address, u32 data, u32 mask);
    void (*write_qword)(address_space &space, offs_t address, u64 data);
    void (*write_qword_masked)(address_space &space, offs_t address, u64 data, u64 mask);
};

// A stretch of a space served by plain host memory with nothing between: no tap, view, bank or
// callback. Address a of [start, end] lies at byte address_to_byte(a - start) from base, in bus
// words of host order.
struct memory_plain_range
{
    offs_t start;
    offs_t end;
    u8 *base;      // null: the stretch is served otherwise
    bool writable; // writes reach the same host memory
};

// The static description of one address space that a device declares.
class address_space_config
{
public:
    // "unknown", little-endian, every width and shift 0.
    address_space_config() noexcept;
    // The logical address width is the address width.
    address_space_config(char const *name, endianness_t endian, u8 datawidth, u8 addrwidth, s8 addrshift = 0,
                         address_map_constructor internal = address_map_constructor()) noexcept;
    address_space_config(char const *name, endianness_t endian, u8 datawidth, u8 addrwidth, s8 addrshift, u8 logwidth,
                         u8 pageshift, address_map_constructor internal = address_map_constructor()) noexcept;

    char const *name() const noexcept { return m_name; }
    endianness_t endianness() const noexcept { return m_endianness; }
    u8 data_width() const noexcept { return m_data_width; }
    u8 addr_width() const noexcept { return m_addr_width; }
    s8 addr_shift() const noexcept { return m_addr_shift; }
    u8 logaddr_width() const noexcept { return m_logaddr_width; }
    u8 page_shift() const noexcept { return m_page_shift; }
    bool is_octal() const noexcept { return m_is_octal; }

    char const *m_name; // as users see it: "program", "io"; not owned
    endianness_t m_endianness;
    u8 m_data_width;                        // bits
    u8 m_addr_width;                        // bits
    s8 m_addr_shift;                        // 0 byte addresses; -1 a 16-bit bus addressed by words; 3 bit addresses
    u8 m_logaddr_width;                     // untranslated addresses
    u8 m_page_shift;                        // log2 of the page size, for devices that translate addresses
    bool m_is_octal;                        // addresses and data shown in octal
    address_map_constructor m_internal_map; // the device's own entries, after its owner's
};

// One address space of a device, made by the memory manager when the machine starts. This base
// holds what every bus shape shares; the concrete spaces add the dispatch.
class address_space : public address_space_installer
{
public:
    ~address_space() override;

    device_t &device() const noexcept { return m_device; }
    device_memory_interface &memory() const noexcept { return m_memory; }
    int spacenum() const noexcept { return m_spacenum; }
    char const *name() const noexcept { return m_name; }
    u8 data_width() const noexcept { return m_config.data_width(); }
    u8 addr_width() const noexcept { return m_config.addr_width(); }
    u8 logaddr_width() const noexcept { return m_config.logaddr_width(); }
    s8 addr_shift() const noexcept { return m_config.addr_shift(); }
    endianness_t endianness() const noexcept { return m_config.endianness(); }
    bool is_octal() const noexcept { return m_config.is_octal(); }
    // What unmapped reads return.
    u64 unmap() const noexcept { return m_unmap; }

    // Builds this space's map, imports its submaps, takes its global settings and resolves its
    // memory, creating what is missing.
    void prepare_map();
    // Resolves the memory of any map's entries for this space; creates shares and RAM only when
    // allowed.
    void prepare_map_generic(address_map &map, bool allow_alloc);
    // For maps installed at run time: nothing may be created any more.
    void prepare_device_map(address_map &map) { prepare_map_generic(map, false); }
    // Installs every entry of a map, this space's own by default: read side, then write side.
    void populate_from_map(address_map *map = nullptr);
    address_map *map() const noexcept { return m_map.get(); }

    // Whether unmapped accesses are logged; on at construction.
    bool log_unmapped() const noexcept { return m_log_unmapped; }
    void set_log_unmapped(bool log) noexcept { m_log_unmapped = log; }

    // Caches and debuggers hear which side's handlers changed, synchronously, after each change.
    using change_notifier_delegate = util::notifier<read_or_write>::delegate_type;
    [[nodiscard]] util::notifier_subscription add_change_notifier(change_notifier_delegate &&n);
    // Tells the subscribers; a side whose own notification is running is not told again. Views
    // switch at run time: with nobody subscribed a switch costs no more than the switch.
    void invalidate_caches(read_or_write side)
    {
        if (!m_change_notifiers.empty())
            notify_subscribers(side);
    }

    // Binds an access cache of this space's shape; refuses one of another shape.
    template <int Width, int AddrShift, endianness_t Endian>
    void cache(emu::detail::memory_access_cache<Width, AddrShift, Endian> &cache);

    // Counts every handler reference of the trees; on any mismatch prints each and aborts.
    virtual void validate_reference_counts() const = 0;
    // The same count, printing the mismatches and returning them instead of aborting.
    virtual std::vector<handler_entry::reference_mismatch> check_reference_counts() const = 0;
    // Takes the set's taps out of the slots over [start, end]; with start > end it only tells
    // the caches.
    virtual void remove_passthrough(std::unordered_set<handler_entry *> &handlers, offs_t start, offs_t end) = 0;
    // The name of the handler serving an address: the read tree's for READ, else the write tree's.
    virtual std::string get_handler_string(read_or_write readorwrite, offs_t address) const = 0;
    // Replaces the two lists' contents with the trees' rows in address order.
    virtual void dump_maps(std::vector<memory_entry> &read_map, std::vector<memory_entry> &write_map) const = 0;
    virtual void accessors(data_accessors &accessors) const = 0;
    // Host memory behind an address, or null; the address is taken as given, not masked.
    virtual void *get_read_ptr(offs_t address) const = 0;
    virtual void *get_write_ptr(offs_t address) const = 0;
    // The read side's plain-memory stretches in address order, outside every view, split where
    // the write side changes and marked writable where writes reach the same host memory (a
    // ROM's stretch is read-only); each plain unit once.
    virtual std::vector<memory_plain_range> plain_memory_ranges() const = 0;
    // The handler's stretch of one side that serves an address, with its host memory when it is
    // plain memory (base null otherwise; a write-side stretch with memory is writable).
    virtual memory_plain_range plain_memory_at(read_or_write side, offs_t address) const = 0;

    virtual u8 read_byte(offs_t address) = 0;
    virtual u16 read_word(offs_t address) = 0;
    virtual u16 read_word(offs_t address, u16 mask) = 0;
    virtual u16 read_word_unaligned(offs_t address) = 0;
    virtual u16 read_word_unaligned(offs_t address, u16 mask) = 0;
    virtual u32 read_dword(offs_t address) = 0;
    virtual u32 read_dword(offs_t address, u32 mask) = 0;
    virtual u32 read_dword_unaligned(offs_t address) = 0;
    virtual u32 read_dword_unaligned(offs_t address, u32 mask) = 0;
    virtual u64 read_qword(offs_t address) = 0;
    virtual u64 read_qword(offs_t address, u64 mask) = 0;
    virtual u64 read_qword_unaligned(offs_t address) = 0;
    virtual u64 read_qword_unaligned(offs_t address, u64 mask) = 0;

    virtual void write_byte(offs_t address, u8 data) = 0;
    virtual void write_word(offs_t address, u16 data) = 0;
    virtual void write_word(offs_t address, u16 data, u16 mask) = 0;
    virtual void write_word_unaligned(offs_t address, u16 data) = 0;
    virtual void write_word_unaligned(offs_t address, u16 data, u16 mask) = 0;
    virtual void write_dword(offs_t address, u32 data) = 0;
    virtual void write_dword(offs_t address, u32 data, u32 mask) = 0;
    virtual void write_dword_unaligned(offs_t address, u32 data) = 0;
    virtual void write_dword_unaligned(offs_t address, u32 data, u32 mask) = 0;
    virtual void write_qword(offs_t address, u64 data) = 0;
    virtual void write_qword(offs_t address, u64 data, u64 mask) = 0;
    virtual void write_qword_unaligned(offs_t address, u64 data) = 0;
    virtual void write_qword_unaligned(offs_t address, u64 data, u64 mask) = 0;

    // {read root, write root} and {read slot array, write slot array}, for caches and cores.
    virtual std::pair<void *, void *> get_cache_info() = 0;
    virtual std::pair<void const *, void const *> get_specific_info() = 0;

    // Address counts to bytes and back, by the shift.
    offs_t address_to_byte(offs_t address) const noexcept
    {
        return m_config.addr_shift() < 0 ? address << -m_config.addr_shift() : address >> m_config.addr_shift();
    }
    offs_t byte_to_address(offs_t bytes) const noexcept
    {
        return m_config.addr_shift() > 0 ? bytes << m_config.addr_shift() : bytes >> -m_config.addr_shift();
    }

    // The four handlers the space shares, of its own bus shape; made by the concrete space.
    template <int Width, int AddrShift> handler_entry_read<Width, AddrShift> *get_unmap_r() const noexcept
    {
        return static_cast<handler_entry_read<Width, AddrShift> *>(m_unmapped_read);
    }
    template <int Width, int AddrShift> handler_entry_write<Width, AddrShift> *get_unmap_w() const noexcept
    {
        return static_cast<handler_entry_write<Width, AddrShift> *>(m_unmapped_write);
    }
    template <int Width, int AddrShift> handler_entry_read<Width, AddrShift> *get_nop_r() const noexcept
    {
        return static_cast<handler_entry_read<Width, AddrShift> *>(m_nop_read);
    }
    template <int Width, int AddrShift> handler_entry_write<Width, AddrShift> *get_nop_w() const noexcept
    {
        return static_cast<handler_entry_write<Width, AddrShift> *>(m_nop_write);
    }

    // True while any tap is installed on the space.
    bool has_taps() const noexcept
    {
        for (auto const &group : m_passthrough_groups)
            if (group && !group->handlers().empty())
                return true;
        return false;
    }

    // The group a tap install joins: the handle's when it is alive, else a new one that the
    // space keeps until it ends (an emptied group is reused, never freed early).
    std::shared_ptr<emu::detail::memory_passthrough_handler_impl> make_mph(memory_passthrough_handler *mph);

    // Views installed here, nested ones included, hear when the space ends; their nodes count
    // as held by the space while the view lives.
    void attach_view(memory_view &view);
    void detach_view(memory_view &view) noexcept;
    virtual void hold_view_nodes(handler_entry *r, handler_entry *w, bool hold);

protected:
    // The configuration of the number must exist.
    address_space(memory_manager &manager, device_memory_interface &memory, int spacenum);

    void notify_subscribers(read_or_write side);

    device_t &m_device;
    device_memory_interface &m_memory;
    std::unique_ptr<address_map> m_map; // goes last, after the notifier
    u64 m_unmap = 0;
    int const m_spacenum;
    bool m_log_unmapped = true;
    char const *m_name;

    // The shared unmapped and no-op handlers, one reference each kept by the space; the
    // concrete space makes them.
    handler_entry *m_unmapped_read = nullptr;
    handler_entry *m_unmapped_write = nullptr;
    handler_entry *m_nop_read = nullptr;
    handler_entry *m_nop_write = nullptr;

    util::notifier<read_or_write> m_change_notifiers;
    u32 m_notifying = 0; // the sides whose notification is running
    // Every tap group made on this space; each outlives the taps placed for it.
    std::vector<std::shared_ptr<emu::detail::memory_passthrough_handler_impl>> m_passthrough_groups;
    std::vector<memory_view *> m_views;
};

// A named, zero-filled block of ROM or RAM that the ROM loader fills. Its width is in bytes.
class memory_region
{
public:
    memory_region(running_machine &machine, std::string name, u32 length, u8 width, endianness_t endian);

    memory_region(memory_region const &) = delete;
    memory_region &operator=(memory_region const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }
    // Null when empty.
    u8 *base() noexcept { return m_buffer.empty() ? nullptr : m_buffer.data(); }
    u8 const *base() const noexcept { return m_buffer.empty() ? nullptr : m_buffer.data(); }
    u8 *end() noexcept { return base() + m_buffer.size(); }
    u32 bytes() const noexcept { return u32(m_buffer.size()); }
    std::string const &name() const noexcept { return m_name; }
    endianness_t endianness() const noexcept { return m_endianness; }
    u8 bitwidth() const noexcept { return m_bitwidth; }
    u8 bytewidth() const noexcept { return m_bytewidth; }

    // Backs an entry of a prepared map, whose handlers point into it.
    void set_mapped() noexcept { m_mapped = true; }
    bool mapped() const noexcept { return m_mapped; }

    u8 &as_u8(offs_t offset = 0) noexcept { return m_buffer[offset]; }
    u16 &as_u16(offs_t offset = 0) noexcept { return reinterpret_cast<u16 *>(base())[offset]; }
    u32 &as_u32(offs_t offset = 0) noexcept { return reinterpret_cast<u32 *>(base())[offset]; }
    u64 &as_u64(offs_t offset = 0) noexcept { return reinterpret_cast<u64 *>(base())[offset]; }

private:
    running_machine &m_machine;
    std::string m_name; // full tag
    std::vector<u8> m_buffer;
    endianness_t m_endianness;
    u8 m_bitwidth;
    u8 m_bytewidth;
    bool m_mapped = false;
};

// A named block of RAM shared between a device and the map entries that name it. Its width is
// in bits. The memory belongs to the memory manager.
class memory_share
{
public:
    memory_share(std::string name, u8 width, size_t bytes, endianness_t endianness, void *ptr) noexcept;

    memory_share(memory_share const &) = delete;
    memory_share &operator=(memory_share const &) = delete;

    std::string const &name() const noexcept { return m_name; }
    void *ptr() const noexcept { return m_ptr; }
    size_t bytes() const noexcept { return m_bytes; }
    endianness_t endianness() const noexcept { return m_endianness; }
    u8 bitwidth() const noexcept { return m_bitwidth; }
    u8 bytewidth() const noexcept { return m_bytewidth; }

    // Empty when the share is what the caller expects, else why not, without a line end. The
    // byte order of an 8-bit share never matters.
    std::string compare(u8 width, size_t bytes, endianness_t endianness) const;

private:
    std::string m_name; // full tag
    void *m_ptr;
    size_t m_bytes;
    endianness_t m_endianness;
    u8 m_bitwidth;
    u8 m_bytewidth;
};

// A switchable window onto memory: a table of base pointers and the index of the current one.
// The bank owns none of the memory it points to.
class memory_bank
{
public:
    // Registers the current entry for save states under the creating device.
    memory_bank(device_t &device, std::string tag);

    memory_bank(memory_bank const &) = delete;
    memory_bank &operator=(memory_bank const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }
    int entry() const noexcept { return m_curentry; }
    // Null while no entry exists.
    void *base() const noexcept { return m_entries.empty() ? nullptr : m_entries[m_curentry]; }
    std::string const &tag() const noexcept { return m_tag; }
    std::string const &name() const noexcept { return m_name; }

    // Grows the table as needed; new entries are null.
    void configure_entry(int entry, void *base);
    void configure_entries(int startentry, int numentries, void *base, offs_t stride);
    // Replaces the current entry; on an empty table makes entry 0.
    void set_base(void *base);
    // Switching is the hot path: an index below 64 is checked against one word of flags, with no
    // load that waits on another; higher ones look at the table.
    void set_entry(int entrynum)
    {
        bool const valid = (unsigned(entrynum) < 64) ? ((m_valid_low >> entrynum) & 1) != 0
                                                     : (unsigned(entrynum) < m_entries.size() && m_entries[entrynum]);
        if (valid) [[likely]]
            m_curentry = entrynum;
        else
            set_entry_slow(entrynum);
    }

    // Installed in some address space: it must have memory once its devices have started.
    void set_mapped() noexcept { m_mapped = true; }
    bool mapped() const noexcept { return m_mapped; }

private:
    running_machine &m_machine;
    std::vector<u8 *> m_entries;
    u64 m_valid_low = 0; // bit n: entry n exists and is not null, for n below 64
    int m_curentry = 0;
    std::string m_name; // "Bank ':tag'"
    std::string m_tag;  // full tag
    bool m_mapped = false;

    [[gnu::cold]] void set_entry_slow(int entrynum);
    // Every write to the table goes through here, keeping the flags true.
    void store_entry(std::size_t index, u8 *base) noexcept;
    // Why a restored current entry cannot be used; empty when it can.
    std::string entry_problem(int entrynum) const;
    // Refuses a state whose entry the table cannot serve, before anything is restored.
    std::string check_incoming(save_manager::incoming_state const &state);
};

// The machine-wide owner of named memory, keyed by full tag.
class memory_manager
{
public:
    using bank_map = std::unordered_map<std::string, std::unique_ptr<memory_bank>>;
    using share_map = std::unordered_map<std::string, std::unique_ptr<memory_share>>;
    using region_map = std::unordered_map<std::string, std::unique_ptr<memory_region>>;

    explicit memory_manager(running_machine &machine);
    ~memory_manager();

    memory_manager(memory_manager const &) = delete;
    memory_manager &operator=(memory_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }
    bank_map const &banks() const noexcept { return m_banklist; }
    share_map const &shares() const noexcept { return m_sharelist; }
    region_map const &regions() const noexcept { return m_regionlist; }

    // Zero-filled RAM, saved under the device's tag with index 0 and the share's name.
    memory_share *share_alloc(device_t &dev, std::string name, u8 width, size_t bytes, endianness_t endianness);
    memory_share *share_find(std::string const &name) const;

    memory_bank *bank_alloc(device_t &device, std::string tag);
    memory_bank *bank_find(std::string const &tag) const;

    // Zero-filled; regions are not saved.
    memory_region *region_alloc(std::string name, u32 length, u8 width, endianness_t endian);
    memory_region *region_find(std::string const &name) const;
    // Nothing for an unknown name; a region behind a prepared map entry cannot go.
    void region_free(std::string const &name);

    // RAM of one map entry, saved as the key followed by its range.
    void *anonymous_alloc(address_space &space, size_t bytes, u8 width, offs_t start, offs_t end,
                          std::string const &key = std::string());

    // Creates every space of every device, then prepares every map, then populates every space.
    void initialize();
    // Once the devices have started: a mapped bank must point somewhere.
    void check_banks() const;

    // Builds one space of a bus shape.
    using space_factory = std::unique_ptr<address_space> (*)(memory_manager &manager, device_memory_interface &memory,
                                                             int spacenum, int address_width);
    // Key of a bus: data bits | (shift + 4) | (level << 8) | 0x1000 when big-endian.
    static int space_key(int databits, int addrshift, int level, bool big) noexcept
    {
        return databits | (addrshift + 4) | (level << 8) | (big ? 0x1000 : 0);
    }
    // The table of every key the shape list allows; false for a key outside it.
    static bool set_space_factory(int key, space_factory factory) noexcept;
    static space_factory find_space_factory(int key) noexcept;

    // Creates the spaces one device configures.
    void allocate(device_memory_interface &memory);
    // The real spaces again in every slot of the table, after a test replaced them.
    static void restore_space_factories();

private:
    struct stdlib_deleter
    {
        void operator()(void *p) const noexcept { std::free(p); }
    };

    // Zero-filled, saved, and kept until the manager ends.
    void *allocate_memory(device_t &dev, int spacenum, std::string name, u8 width, size_t bytes);

    running_machine &m_machine;
    std::vector<std::unique_ptr<void, stdlib_deleter>> m_datablocks;
    bank_map m_banklist;
    share_map m_sharelist;
    region_map m_regionlist;
};

namespace emu::detail
{
// Resolves the shares, regions and anonymous RAM of a prepared map's entries for a space or a
// view slot over it; `key` tells apart the anonymous blocks of slots over one range.
void prepare_map_entries(memory_manager &manager, address_space &space, device_t &device,
                         address_space_config const &config, offs_t addrmask, address_map &map, bool allow_alloc,
                         std::string const &key);

// The builder of the concrete space of one bus shape at a level (0 or 1) and byte order; null
// for any other level. Defined in the shape's own unit.
template <int Width, int AddrShift> memory_manager::space_factory shape_space_factory(int level, bool big) noexcept;
#define ZELK_SHAPE_FACTORY_EXTERN(w, s)                                                                                \
    extern template memory_manager::space_factory shape_space_factory<w, s>(int level, bool big) noexcept;
ZELK_MEMORY_BUS_SHAPES(ZELK_SHAPE_FACTORY_EXTERN)
#undef ZELK_SHAPE_FACTORY_EXTERN
} // namespace emu::detail

// One range of an address space made switchable at run time between alternative maps, its
// slots. Drivers name slots by number; the dispatch nodes and the slots use ids, given in
// creation order.
class memory_view
{
public:
    // One alternative map of the view: an installer whose installs land in the view's nodes.
    class memory_view_entry : public address_space_installer
    {
    public:
        ~memory_view_entry() override;

        memory_view &view() const noexcept { return m_view; }
        int id() const noexcept { return m_id; }
        address_map *map() const noexcept { return m_map.get(); }

        // A new entry of the slot's own map, for the chained setters.
        address_map_entry &operator()(offs_t start, offs_t end);
        // Resolves the memory behind a map's entries for this slot; creates only when allowed.
        void prepare_map_generic(address_map &map, bool allow_alloc);
        void prepare_device_map(address_map &map) { prepare_map_generic(map, false); }
        // "name[slot]." after the context of the view: unique per slot and nesting.
        std::string key() const;

        // The installer's checks, then the window: the messages show the values as passed.
        void check_range_optimize_mirror(char const *function, offs_t addrstart, offs_t addrend, offs_t addrmirror,
                                         offs_t &nstart, offs_t &nend, offs_t &nmask, offs_t &nmirror) const;
        void check_range_address(char const *function, offs_t addrstart, offs_t addrend) const;
        void check_range_optimize_all(char const *function, int width, offs_t addrstart, offs_t addrend,
                                      offs_t addrmask, offs_t addrmirror, offs_t addrselect, u64 unitmask, int cswidth,
                                      offs_t &nstart, offs_t &nend, offs_t &nmask, offs_t &nmirror, u64 &nunitmask,
                                      int &ncswidth) const;

        // Installs a map, the slot's own (with its submaps) when null.
        virtual void populate_from_map(address_map *map = nullptr) = 0;

    protected:
        memory_view_entry(address_space_config const &config, memory_manager &manager, memory_view &view, int id);

        memory_view &m_view;
        std::unique_ptr<address_map> m_map;
        int m_id;
    };

    // Registers itself with its device, which keeps a non-owning list of its views.
    memory_view(device_t &device, std::string name);
    ~memory_view();

    memory_view(memory_view const &) = delete;
    memory_view &operator=(memory_view const &) = delete;

    device_t &device() const noexcept { return m_device; }
    std::string const &name() const noexcept { return m_name; }
    // The selected slot number, -1 when disabled.
    int entry() const noexcept { return m_cur_slot; }
    int current_id() const noexcept { return m_cur_id; }
    std::size_t slot_count() const noexcept { return m_slots.size(); }

    // The slot of a number, made on first use; the view must be placed first.
    memory_view_entry &operator[](int slot);
    // Views switch at run time: a switch is one call into the code of the nodes' bus shape,
    // which refuses it while the view has no nodes.
    void select(int slot)
    {
        int id = (unsigned(slot) < m_small_slot_ids.size()) ? m_small_slot_ids[unsigned(slot)] : -1;
        if (id < 0) [[unlikely]]
            id = find_slot_id(slot);
        m_switch(*this, slot, id);
    }
    void disable() { m_switch(*this, -1, -1); }
    int id_to_slot(int id) const;

    // Saves which slot is selected, under the view's full tag; once, at the device's start.
    void register_state();

    // Places the view in the map entry that names it; a view belongs to one map only.
    void initialize_from_address_map(offs_t addrstart, offs_t addrend, address_space_config const &config);
    // The read and write nodes for the space's tree, made once; again at the same place gives them again.
    std::pair<handler_entry *, handler_entry *> make_handlers(address_space &space, offs_t addrstart, offs_t addrend);
    // Populates every slot, in id order, with the key of the slot the view is nested in.
    void make_subdispatch(std::string const &context);

    address_space_config const *space_config() const noexcept { return m_config; }
    offs_t addrstart() const noexcept { return m_window_start; }
    offs_t addrend() const noexcept { return m_window_end; }
    address_space *space() const noexcept { return m_space; }
    std::string const &context() const noexcept { return m_context; }
    handler_entry *handler_read() const noexcept { return m_handler_read; }
    handler_entry *handler_write() const noexcept { return m_handler_write; }
    // Its space ended first: the nodes go with the space's trees, and the view can no longer
    // switch or take installs.
    void space_gone() noexcept;
    bool space_ended() const noexcept { return m_space_ended; }

private:
    // Builds the slot class of the view's bus shape.
    std::unique_ptr<memory_view_entry> make_entry(int id);
    // Both sides changed, under the space's notification guard.
    void notify_switch();
    // The id of a slot outside the small table; refuses a slot the view lacks.
    int find_slot_id(int slot) const;
    // Switches both nodes to an id (-1 disables) and records the slot; one per bus shape.
    using switch_function = void (*)(memory_view &view, int slot, int id);
    template <int Width, int AddrShift> static void switch_nodes(memory_view &view, int slot, int id);
    // The switch while the view has no nodes: before installation or after the space ended.
    [[noreturn]] static void refuse_switch_without_nodes(memory_view &view, int slot, int id);
    [[noreturn]] void refuse_switch(char const *what) const;
    [[noreturn]] void refuse_switch(char const *what, int slot) const; // a slot the view lacks
    void postload();
    std::string check_incoming(save_manager::incoming_state const &state);

    device_t &m_device;
    std::string m_name; // relative to the device
    std::map<int, int> m_slot_to_id;
    // The same for slots 0 to 255, by index (-1 where there is none): a switch looks here first.
    std::vector<int> m_small_slot_ids;
    std::vector<std::unique_ptr<memory_view_entry>> m_slots;
    address_space_config const *m_config = nullptr; // of the space holding the view, once placed
    offs_t m_window_start = 0;
    offs_t m_window_end = 0;
    address_space *m_space = nullptr;
    bool m_space_ended = false;
    switch_function m_switch = &refuse_switch_without_nodes; // of the nodes' bus shape once installed
    handler_entry *m_handler_read = nullptr;                 // one reference each, held by the view
    handler_entry *m_handler_write = nullptr;
    int m_cur_id = -1; // the selected slot's id; -1 disabled
    int m_cur_slot = -1;
    std::string m_context;
};

#endif
