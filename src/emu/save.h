// The save-state registry: every block of memory that a machine's state is made of, by name.
#ifndef ZELK_EMU_SAVE_H
#define ZELK_EMU_SAVE_H

#include "attotime.h"
#include "lib/util/coretypes.h"
#include "namedelegate.h"

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

class device_t;
class running_machine;

namespace util
{
class core_file;
}

enum save_error
{
    STATERR_NONE = 0,
    STATERR_NOT_FOUND = 1,
    STATERR_ILLEGAL_REGISTRATIONS = 2,
    STATERR_INVALID_HEADER = 3,
    STATERR_READ_ERROR = 4,
    STATERR_WRITE_ERROR = 5,
    STATERR_DISABLED = 6
};

using save_prepost_delegate = emu::named_delegate<void()>;

// Every state (file, stream or buffer) starts with this header; the body follows it.
constexpr std::size_t STATE_HEADER_SIZE = 32;
constexpr u8 STATE_VERSION = 2;
constexpr u8 STATE_FLAG_SWAPPED = 0x02; // the body's 2-, 4- and 8-byte elements are byte-swapped

class rewinder;

class save_manager
{
public:
    // What a load is about to restore, shown to the load checks before any registered byte
    // changes. The body is in host order.
    class incoming_state
    {
    public:
        // The incoming bytes of the entry registered at `item` (its blocks one after another),
        // or null when no entry starts there.
        void const *incoming(void const *item) const noexcept;

    private:
        friend class save_manager;
        incoming_state(save_manager const &manager, u8 const *body) noexcept : m_manager(manager), m_body(body) {}

        save_manager const &m_manager;
        u8 const *m_body;
    };

    // A text refuses the load and says why; an empty one lets it go on.
    using load_check_delegate = emu::named_delegate<std::string(incoming_state const &)>;

    // One registered block run: blockcount blocks of typesize x typecount bytes, stride apart.
    class state_entry
    {
    public:
        state_entry(void *data, std::string &&name, device_t *device, std::string &&module, std::string &&tag,
                    int index, u8 size, u32 valcount, u32 blockcount, u32 stride);

        void *data() const noexcept { return m_data; }
        std::string const &name() const noexcept { return m_name; }
        device_t *device() const noexcept { return m_device; }
        std::string const &module() const noexcept { return m_module; }
        std::string const &tag() const noexcept { return m_tag; }
        int index() const noexcept { return m_index; }
        u8 typesize() const noexcept { return m_typesize; }
        u32 typecount() const noexcept { return m_typecount; }
        u32 blockcount() const noexcept { return m_blockcount; }
        u32 stride() const noexcept { return m_stride; }
        // The bytes one block takes in a state, and the whole entry.
        std::size_t blocksize() const noexcept { return std::size_t(m_typesize) * m_typecount; }
        std::size_t statesize() const noexcept { return blocksize() * m_blockcount; }

    private:
        void *m_data;
        std::string m_name;
        device_t *m_device;
        std::string m_module;
        std::string m_tag;
        int m_index;
        u8 m_typesize;
        u32 m_typecount;
        u32 m_blockcount;
        u32 m_stride;
    };

    explicit save_manager(running_machine &machine);
    ~save_manager();
    save_manager(save_manager const &) = delete;
    save_manager &operator=(save_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }

    // Registers a block under "module/tag/INDEX/name" (or "module/INDEX/name" without a tag).
    void save_memory(device_t *device, char const *module, char const *tag, u32 index, char const *name, void *val,
                     u32 valsize, u32 valcount = 1, u32 blockcount = 1, u32 stride = 0);

    // A scalar, an enumeration or a fixed array of them (the array as one entry of all its elements).
    template <typename ItemType>
    void save_item(device_t *device, char const *module, char const *tag, int index, ItemType &value,
                   char const *valname)
    {
        using element = std::remove_all_extents_t<ItemType>;
        static_assert(std::is_arithmetic_v<element> || std::is_enum_v<element>,
                      "only integers, floating-point values and enumerations are saved as they are");
        save_memory(device, module, tag, index, valname, &value, sizeof(element), sizeof(ItemType) / sizeof(element));
    }

    // An emulated time: two entries, the attoseconds first.
    void save_item(device_t *device, char const *module, char const *tag, int index, attotime &value,
                   char const *valname);

    // A byte vector: its current contents, which must not be reallocated afterwards.
    void save_item(device_t *device, char const *module, char const *tag, int index, std::vector<u8> &value,
                   char const *valname)
    {
        save_memory(device, module, tag, index, valname, value.data(), 1, u32(value.size()));
    }

    // count elements starting at value.
    template <typename ItemType>
    void save_pointer(device_t *device, char const *module, char const *tag, int index, ItemType *value,
                      char const *valname, u32 count)
    {
        using element = std::remove_all_extents_t<ItemType>;
        static_assert(std::is_arithmetic_v<element> || std::is_enum_v<element>,
                      "only integers, floating-point values and enumerations are saved as they are");
        save_memory(device, module, tag, index, valname, value, sizeof(element),
                    u32(sizeof(ItemType) / sizeof(element)) * count);
    }

    // One field of every element of an array of records: one block per element, a record apart.
    template <typename StructType, std::size_t N, typename ElementType>
    void save_item(device_t *device, char const *module, char const *tag, int index, StructType (&value)[N],
                   ElementType StructType::*element, char const *valname)
    {
        using scalar = std::remove_all_extents_t<ElementType>;
        static_assert(std::is_arithmetic_v<scalar> || std::is_enum_v<scalar>,
                      "only integers, floating-point values and enumerations are saved as they are");
        save_memory(device, module, tag, index, valname, &(value[0].*element), sizeof(scalar),
                    sizeof(ElementType) / sizeof(scalar), N, sizeof(StructType));
    }

    // The number of entries registered so far.
    int registration_count() const noexcept { return int(m_entry_list.size()); }
    std::vector<std::unique_ptr<state_entry>> const &entries() const noexcept { return m_entry_list; }
    // In-memory states for stepping back; disabled until those exist.
    rewinder &rewind() const noexcept { return *m_rewind; }
    bool registration_allowed() const noexcept { return m_reg_allowed; }

    // Closing sorts the entries by name and refuses duplicates; the layout is then fixed.
    void allow_registration(bool allowed = true);

    void register_presave(save_prepost_delegate func);
    void register_postload(save_prepost_delegate func);
    // Checks run in registration order once a load has read its whole body.
    void register_load_check(load_check_delegate func);
    void dispatch_presave();
    void dispatch_postload();

    // The n-th entry's name (null past the end) with its memory and layout.
    char const *indexed_item(int index, void *&base, u32 &valsize, u32 &valcount, u32 &blockcount, u32 &stride) const;

    // CRC-32 of every entry's name and layout; 0 without entries.
    u32 signature() const;
    // The sum of all entry sizes.
    std::size_t body_size() const;

    // The file form has a deflated body; the stream and buffer forms a raw one. A failed load
    // leaves every registered byte as it was and runs no postload callback.
    save_error write_file(util::core_file &file);
    save_error read_file(util::core_file &file);
    save_error write_stream(std::ostream &str);
    save_error read_stream(std::istream &str);
    save_error write_buffer(void *buf, std::size_t size);
    save_error read_buffer(void const *buf, std::size_t size);

    // Whether a file's header belongs to this machine's system and layout.
    static save_error check_file(running_machine &machine, util::core_file &file, char const *gamename,
                                 void (*errormsg)(char const *fmt, ...));
    static save_error validate_header(u8 const *header, char const *gamename, u32 signature,
                                      void (*errormsg)(char const *fmt, ...), char const *error_prefix);

    void dump_registry() const {}

private:
    class state_callback
    {
    public:
        explicit state_callback(save_prepost_delegate callback) : m_func(std::move(callback)) {}
        save_prepost_delegate m_func;
    };

    char const *system_name() const noexcept;
    bool system_supports_save() const noexcept;
    void build_header(u8 (&header)[STATE_HEADER_SIZE]) const;
    // Byte-swaps a complete body in place, entry by entry.
    void flip_body(u8 *body) const noexcept;
    // Runs the load checks over a complete body in host order, then copies it into the entries
    // and runs the postload callbacks.
    save_error restore_body(u8 const *body);
    void copy_body_out(u8 *dest) const;

    running_machine &m_machine;
    bool m_reg_allowed = true;
    s32 m_illegal_regs = 0;
    std::unique_ptr<rewinder> m_rewind;
    std::vector<std::unique_ptr<state_entry>> m_entry_list;
    std::vector<std::unique_ptr<state_callback>> m_presave_list;
    std::vector<std::unique_ptr<state_callback>> m_postload_list;
    std::vector<load_check_delegate> m_load_checks;
    // Fixed once registration closes.
    // The entries' memory in body order, compact for the copies of a load: one address per
    // entry, and a group for each stretch of entries copied alike (a single block of one size,
    // or an entry of several blocks a stride apart).
    struct block_group
    {
        std::size_t blocksize;
        u32 entries;
        u32 blockcount;
        u32 stride;
    };
    struct block_layout
    {
        std::vector<u8 *> targets;
        std::vector<block_group> groups;
        // Each entry's address and the offset of its bytes in the body, by address (and by
        // offset among equal addresses): the load checks' look-ups.
        std::vector<std::pair<void const *, std::size_t>> starts;
        bool built = false;
    };
    block_layout const &layout();
    block_layout m_layout;
    bool m_layout_fixed = false;
    u32 m_signature = 0;
    std::size_t m_body_size = 0;
};

#endif
