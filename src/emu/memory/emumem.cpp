/*
 * Builds a machine's memory: it creates the address spaces of the devices, gives map entries their
 * storage and keeps the named regions, shares and banks. memory_manager::initialize drives the
 * work, first choosing a factory for each space by its bus shape, then preparing every map, then
 * populating every space. Preparing flattens submaps and sets each entry's backing pointer;
 * populating hands the finished entries to the space, so the two passes cannot be swapped. Shares
 * and anonymous RAM point into blocks the manager owns, while a region has a buffer of its own.
 * The bank functions keep a table of base pointers in step with a bit mask of the usable entries.
 */
#include "emumem.h"

#include "addrmap.h"
#include "emu/device.h"
#include "emu/dimemory.h"
#include "emu/emucore.h"
#include "emumem_shapes.h"
#include "emu/emuopts.h"
#include "emu/machine.h"
#include "emu/save.h"
#include "lib/util/strformat.h"

// Five zeros select the longer constructor, the one with logical width and page shift, and leave
// its map argument at the default.
address_space_config::address_space_config() noexcept
    : address_space_config("unknown", endianness_t::little, 0, 0, 0, 0, 0)
{
}

// Without a separate logical width, logical addresses are as wide as physical ones and the page
// shift is 0.
address_space_config::address_space_config(char const *name, endianness_t endian, u8 datawidth, u8 addrwidth,
                                           s8 addrshift, address_map_constructor internal) noexcept
    : address_space_config(name, endian, datawidth, addrwidth, addrshift, addrwidth, 0, std::move(internal))
{
}

// Both other constructors end here, so this is the single place that sets the fields. The octal
// flag is no parameter and starts out false every time.
address_space_config::address_space_config(char const *name, endianness_t endian, u8 datawidth, u8 addrwidth,
                                           s8 addrshift, u8 logwidth, u8 pageshift,
                                           address_map_constructor internal) noexcept
    : m_name(name), m_endianness(endian), m_data_width(datawidth), m_addr_width(addrwidth), m_addr_shift(addrshift),
      m_logaddr_width(logwidth), m_page_shift(pageshift), m_is_octal(false), m_internal_map(std::move(internal))
{
}

// The space must have a configuration, since the pointer is dereferenced at once;
// memory_manager::allocate skips the numbers that have none. m_name can read m_config because the
// installer base is constructed before the members.
address_space::address_space(memory_manager &manager, device_memory_interface &memory, int spacenum)
    : address_space_installer(*memory.space_config(spacenum), manager), m_device(memory.device()), m_memory(memory),
      m_spacenum(spacenum), m_name(m_config.name())
{
}

// The concrete space has released its trees; what is left goes in this order: the shared
// handlers, the notifier (its token first, so subscriptions see it gone), then the map.
address_space::~address_space()
{
    // Views are told first, while the shared handlers below still exist.
    for (memory_view *const view : m_views)
        view->space_gone();
    // Each pointer may be null if the space never got as far as making that handler. unref gives
    // up this space's reference instead of deleting the object, which others may still hold.
    for (handler_entry *const handler : {m_unmapped_read, m_unmapped_write, m_nop_read, m_nop_write})
        if (handler)
            handler->unref();
}

util::notifier_subscription address_space::add_change_notifier(change_notifier_delegate &&n)
{
    return m_change_notifiers.subscribe(std::move(n));
}

// Guards against a subscriber that causes a further notification. A nested call returns early only
// if all of its bits are already being notified: while 1 is in progress, a nested 1 stops here,
// but a nested 3 goes on, because 1 & 3 is not 3.
void address_space::notify_subscribers(read_or_write side)
{
    u32 const bits = u32(side);
    if ((m_notifying & bits) == bits)
        return;
    // The old value is restored afterwards instead of clearing the bits, so that a nested call for
    // 3 inside a call for 1 ends with 1 still marked as in progress.
    u32 const saved = m_notifying;
    m_notifying |= bits;
    try
    {
        m_change_notifiers(side);
    }
    catch (...)
    {
        // Without this, a subscriber that throws would leave its side marked as in progress, and
        // later notifications for that side would be dropped silently.
        m_notifying = saved;
        throw;
    }
    m_notifying = saved;
}

// The order matters: submaps are imported first, so that their entries get storage too, and the
// global mask is applied before the last step, which trims the entries with it.
void address_space::prepare_map()
{
    m_map = std::make_unique<address_map>(m_device, m_spacenum);
    // The root device has no owner and stands in for it.
    device_t &owner = m_device.owner() ? *m_device.owner() : m_device;
    m_map->import_submaps(m_manager.machine(), owner, m_config.data_width(), m_config.endianness(),
                          m_config.addr_shift());

    // The map's 8-bit value is widened to a whole 64-bit bus word, all ones or all zeros, so it
    // fits every data width.
    m_unmap = m_map->m_unmap_value ? ~u64(0) : 0;
    if (m_map->m_global_mask)
    {
        // The global mask may only narrow the bus. With an address mask of 0xffff, a global mask
        // of 0x7fff is accepted and 0x1ffff is refused.
        if (m_map->m_global_mask & ~m_addrmask)
            throw emu_fatalerror("Can't set a global address mask of %08x on a %d-bits address width bus.\n",
                                 m_map->m_global_mask, m_config.addr_width());
        m_addrmask = m_map->m_global_mask;
    }
    prepare_map_generic(*m_map, true);
}

namespace emu::detail
{

// Gives each entry its storage, trying the named share, then the named or implied region, and last
// a fresh anonymous block. With allow_alloc false, entries may only attach to memory that exists
// already, and anything that would need a new block throws. Bounds are changed in place, so later
// steps see the trimmed range. An exception can leave the earlier entries already prepared.
void prepare_map_entries(memory_manager &manager, address_space &space, device_t &device,
                         address_space_config const &config, offs_t addrmask, address_map &map, bool allow_alloc,
                         std::string const &key)
{
    // Sizes and bounds in 64 bits: a whole 32-bit space or window is 4 GiB, which must not wrap to 0.
    auto const to_bytes = [&config](u64 count) -> u64
    {
        // A negative shift means that an address unit is larger than a byte: with -1, 0x800 units
        // are 0x1000 bytes. A positive shift means smaller units: with 3, 0x8000 units are also
        // 0x1000 bytes.
        s8 const shift = config.addr_shift();
        return shift < 0 ? count << -shift : count >> shift;
    };

    // Stays 0 for spaces other than 0 and for devices without a region, which makes the size test
    // further down fail and so rules out the implied region.
    u64 devregionsize = 0;
    memory_region *devregion = nullptr;
    if (space.spacenum() == 0)
    {
        devregion = manager.region_find(device.subtag(""));
        devregionsize = devregion ? devregion->bytes() : 0;
    }

    for (address_map_entry *entry = map.m_entry_list.first(); entry; entry = entry->m_next)
    {
        entry->m_address_mask &= addrmask;
        // Mirror bits are dropped so that the range names its lowest copy. With an address mask of
        // 0xffff and mirror 0x0300, the range 0x1300 to 0x13ff becomes 0x1000 to 0x10ff.
        entry->m_address_start &= addrmask & ~entry->m_address_mirror;
        entry->m_address_end &= addrmask & ~entry->m_address_mirror;
        offs_t const start = entry->m_address_start;
        offs_t const end = entry->m_address_end;
        // The end is inclusive, hence the 1: 0x1000 to 0x1fff is 0x1000 units, or 0x2000 bytes at
        // a shift of -1.
        u64 const bytes = to_bytes(u64(end) + 1 - start);

        if (entry->m_share)
        {
            // The tag is resolved from the entry's own device, not from the device that owns the
            // space, so an entry imported from a submap still finds the share its own device
            // means.
            std::string const fulltag = entry->m_device.subtag(entry->m_share);
            memory_share *share = manager.share_find(fulltag);
            if (share)
            {
                // An empty answer means that the share fits; otherwise the text says which
                // property differs and becomes the error message.
                std::string const result = share->compare(config.data_width(), bytes, config.endianness());
                if (!result.empty())
                    throw emu_fatalerror("%s\n", result);
            }
            else
            {
                if (!allow_alloc)
                    throw emu_fatalerror("Trying to create share '%s' too late\n", fulltag);
                share = manager.share_alloc(device, fulltag, config.data_width(), bytes, config.endianness());
            }
            entry->m_backing_memory = share->ptr();
        }

        // A ROM entry of space 0 with nothing named reads the device's own region.
        if (space.spacenum() == 0 && entry->m_read.m_type == MAP_HANDLER_ROM && !entry->m_region && !entry->m_share &&
            u64(end) < devregionsize)
        {
            // Filling in the region sends the entry through the ordinary region branch below, with
            // the same existence and size checks as a region named in the map.
            entry->m_region = device.tag();
            // Region offsets are in bytes, so the start address is converted: 0x100 at a shift of
            // -1 gives offset 0x200.
            entry->m_region_offset = offs_t(to_bytes(start));
        }

        if (entry->m_region)
        {
            std::string const fulltag = entry->m_device.subtag(entry->m_region);
            memory_region *const region = manager.region_find(fulltag);
            if (!region)
                throw emu_fatalerror(
                    "device '%s' %s space memory map entry %X-%X references nonexistent region \"%s\"\n", device.tag(),
                    space.name(), start, end, entry->m_region);
            // The sum is made in 64 bits and cannot wrap. A region of 0x8000 bytes is too short
            // for an entry of 0x4000 bytes at offset 0x5000, which needs 0x9000.
            if (u64(region->bytes()) < bytes + entry->m_region_offset)
                throw emu_fatalerror(
                    "device '%s' %s space memory map entry %X-%X extends beyond region \"%s\" size (%X)\n",
                    device.tag(), space.name(), start, end, entry->m_region, region->bytes());
            // Both would supply m_backing_memory, and an entry has room for one pointer, so the
            // combination is refused.
            if (entry->m_share)
                throw emu_fatalerror("device '%s' %s space memory map entry %X-%X has both .region() and .share()\n",
                                     device.tag(), space.name(), start, end);
            // A null base stays null; adding the offset to it would give a pointer that looks
            // valid and leads nowhere.
            entry->m_backing_memory = region->base() ? region->base() + entry->m_region_offset : nullptr;
            // Handlers will point into it from now on.
            region->set_mapped();
        }

        // Entries whose sides are handlers, ports, banks or ROM get no block here. RAM on either
        // side is enough, and the one block then serves both sides.
        if (!entry->m_backing_memory &&
            (entry->m_read.m_type == MAP_HANDLER_RAM || entry->m_write.m_type == MAP_HANDLER_RAM))
        {
            if (!allow_alloc)
                throw emu_fatalerror("Trying to create memory in range %X-%X too late\n", start, end);
            entry->m_backing_memory = manager.anonymous_alloc(space, bytes, config.data_width(), start, end, key);
        }
    }
}

} // namespace emu::detail

// Passes an empty key, so anonymous blocks made through here are named by their address range
// alone.
void address_space::prepare_map_generic(address_map &map, bool allow_alloc)
{
    emu::detail::prepare_map_entries(m_manager, *this, m_device, m_config, m_addrmask, map, allow_alloc, std::string());
}

// A null argument selects the space's own map. If there is none either, because prepare_map has
// not run, nothing is installed.
void address_space::populate_from_map(address_map *map)
{
    if (!map)
        map = m_map.get();
    if (!map)
        return;
    // Entries are installed in list order, the read side of each before its write side. Their
    // backing pointers must be set by this time.
    for (address_map_entry const *entry = map->m_entry_list.first(); entry; entry = entry->m_next)
    {
        populate_map_entry(*entry, read_or_write::READ);
        populate_map_entry(*entry, read_or_write::WRITE);
    }
}

// The width is in bytes here, so 2 gives a 16-bit region, whereas memory_share takes its width in
// bits. The buffer starts out filled with zeros.
memory_region::memory_region(running_machine &machine, std::string name, u32 length, u8 width, endianness_t endian)
    : m_machine(machine), m_name(std::move(name)), m_buffer(length, 0), m_endianness(endian), m_bitwidth(u8(width * 8)),
      m_bytewidth(width)
{
}

// The width is in bits and is rounded up to a power-of-two byte count: 8 gives 1 byte, 12 gives 2
// and 24 gives 4. The share only refers to the memory; the manager's block list owns it.
memory_share::memory_share(std::string name, u8 width, size_t bytes, endianness_t endianness, void *ptr) noexcept
    : m_name(std::move(name)), m_ptr(ptr), m_bytes(bytes), m_endianness(endianness), m_bitwidth(width),
      m_bytewidth(width <= 8    ? 1
                  : width <= 16 ? 2
                  : width <= 32 ? 4
                                : 8)
{
}

std::string memory_share::compare(u8 width, size_t bytes, endianness_t endianness) const
{
    if (width != m_bitwidth)
        return util::string_format("share %s found with unexpected width (expected %d, found %d)", m_name, width,
                                   m_bitwidth);
    if (bytes != m_bytes)
        return util::string_format("share %s found with unexpected size (expected %x, found %x)", m_name, bytes,
                                   m_bytes);
    // Byte order has no effect on units of a single byte, so 8-bit shares match whatever order is
    // asked for.
    if (m_bitwidth != 8 && endianness != m_endianness)
        return util::string_format("share %s found with unexpected endianness (expected %s, found %s)", m_name,
                                   util::endian_name(endianness), util::endian_name(m_endianness));
    return std::string();
}

// Members are initialised in the order of their declaration, so m_name has to be declared before
// m_tag. The other way round, it would be formatted from a string that has already been moved
// away.
memory_bank::memory_bank(device_t &device, std::string tag)
    : m_machine(device.machine()), m_name(util::string_format("Bank '%s'", tag)), m_tag(std::move(tag))
{
    // The save manager is given the address of m_curentry, so the bank must stay where it is.
    // bank_alloc ensures that by creating it on the heap.
    m_machine.save().save_memory(&device, "memory", m_tag.c_str(), 0, "m_curentry", &m_curentry, sizeof(m_curentry), 1,
                                 1, 0);
    m_machine.save().register_load_check(
        save_manager::load_check_delegate(&memory_bank::check_incoming, "memory_bank::check_incoming", this));
}

// Judges an entry number without selecting it and answers with text instead of throwing. Entry 0
// passes on a bank without entries, as nothing has been configured yet. With three entries, 0 to 2
// pass if their pointers are set, while -1 and 3 are out of range.
std::string memory_bank::entry_problem(int entrynum) const
{
    if (entrynum == 0 && m_entries.empty())
        return std::string();
    if (entrynum < 0 || unsigned(entrynum) >= m_entries.size())
        return util::string_format("memory_bank::set_entry called for bank '%s' with out-of-range entry %d", m_tag,
                                   entrynum);
    if (!m_entries[entrynum])
        return util::string_format("memory_bank::set_entry called for bank '%s' with invalid bank entry %d", m_tag,
                                   entrynum);
    return std::string();
}

std::string memory_bank::check_incoming(save_manager::incoming_state const &state)
{
    // No data for this item means there is nothing to object to. The number is copied out
    // bytewise, so the incoming buffer need not be aligned for an int.
    void const *const data = state.incoming(&m_curentry);
    if (!data)
        return std::string();
    int entrynum;
    std::memcpy(&entrynum, data, sizeof(entrynum));
    return entry_problem(entrynum);
}

// The table grows as needed and the gaps stay null: configuring entry 3 of an empty bank leaves 0
// to 2 unusable, and selecting one of them throws until it is configured too.
void memory_bank::configure_entry(int entry, void *base)
{
    if (entry < 0)
        throw emu_fatalerror("memory_bank::configure_entry called with out-of-range entry %d", entry);
    if (unsigned(entry) >= m_entries.size())
        m_entries.resize(unsigned(entry) + 1, nullptr);
    store_entry(unsigned(entry), static_cast<u8 *>(base));
}

// Entries are spaced evenly from the base. With startentry 4, numentries 3 and a stride of 0x2000,
// entries 4, 5 and 6 point to the base, base + 0x2000 and base + 0x4000.
void memory_bank::configure_entries(int startentry, int numentries, void *base, offs_t stride)
{
    if (m_entries.size() < size_t(startentry) + size_t(numentries))
        m_entries.resize(size_t(startentry) + size_t(numentries), nullptr);
    for (int i = 0; i < numentries; i++)
        store_entry(std::size_t(startentry + i), static_cast<u8 *>(base) + offs_t(u32(i) * stride));
}

// Replaces the pointer of the entry that is currently selected. An empty bank first gets an entry
// 0 and selects it, so a bank with a single window needs no configure_entry call.
void memory_bank::set_base(void *base)
{
    if (!base)
        throw emu_fatalerror("memory_bank::set_base called nullptr base");
    if (m_entries.empty())
    {
        m_entries.push_back(nullptr);
        m_curentry = 0;
    }
    store_entry(unsigned(m_curentry), static_cast<u8 *>(base));
}

// Keeps bit n of m_valid_low set exactly when entry n has memory, for the first 64 entries;
// storing a pointer at index 5 sets 0x20 and storing null clears it. Base pointers must be written
// through here, or the mask falls out of step. Higher indices are left out because shifting a
// 64-bit value by 64 or more is undefined.
void memory_bank::store_entry(std::size_t index, u8 *base) noexcept
{
    m_entries[index] = base;
    if (index < 64)
        m_valid_low = base ? (m_valid_low | (u64(1) << index)) : (m_valid_low & ~(u64(1) << index));
}

// Accepts -1 as "nothing selected" while the bank has no entries, and then changes nothing. The
// checks come before the assignment, so a refused number leaves the previous entry selected.
void memory_bank::set_entry_slow(int entrynum)
{
    if (entrynum == -1 && m_entries.empty())
        return;
    if (entrynum < 0 || unsigned(entrynum) >= m_entries.size())
        throw emu_fatalerror("memory_bank::set_entry called for bank '%s' with out-of-range entry %d", m_tag, entrynum);
    if (!m_entries[entrynum])
        throw emu_fatalerror("memory_bank::set_entry called for bank '%s' with invalid bank entry %d", m_tag, entrynum);
    m_curentry = entrynum;
}

memory_manager::memory_manager(running_machine &machine) : m_machine(machine) {}

// Regions, then share records and banks, then the raw blocks they pointed into.
memory_manager::~memory_manager()
{
    m_regionlist.clear();
    m_sharelist.clear();
    m_banklist.clear();
    m_datablocks.clear();
}

void *memory_manager::allocate_memory(device_t &dev, int spacenum, std::string name, u8 width, size_t bytes)
{
    // Far beyond any real machine's RAM: a map entry that asks for more has a wrong range.
    constexpr size_t LARGEST_BLOCK = size_t(1) << 30;
    // calloc(0) may answer null; a zero-sized share still needs an address of its own. A large
    // block comes zeroed from the system, so its pages are only touched when the machine uses them.
    void *const block = bytes <= LARGEST_BLOCK ? std::calloc(bytes ? bytes : 1, 1) : nullptr;
    // Reached both when the request exceeds the limit and when the system has no memory to give.
    if (!block)
        throw emu_fatalerror("Unable to allocate %u bytes for memory block '%s' of device '%s'\n", bytes, name,
                             dev.tag());
    // The block list takes ownership before the block is registered for saving, so the block is
    // still released with the manager if the registration throws.
    m_datablocks.emplace_back(block);

    // The width is in bits: 0x1000 bytes at width 16 are saved as 0x800 elements of 2 bytes. A
    // width below 8 gives an element size of 0, and the test below then avoids a division by zero.
    u32 const element = u32(width) / 8;
    m_machine.save().save_memory(&dev, "memory", dev.tag(), spacenum, name.c_str(), block, element,
                                 element ? u32(bytes) / element : 0, 1, 0);
    return block;
}

void *memory_manager::anonymous_alloc(address_space &space, size_t bytes, u8 width, offs_t start, offs_t end,
                                      std::string const &key)
{
    // The range becomes part of the saved item's name, so 0x8000 to 0x87ff without a key is
    // "8000-87ff". Changing a range therefore changes the name under which its contents are saved.
    return allocate_memory(space.device(), space.spacenum(), util::string_format("%s%x-%x", key, start, end), width,
                           bytes);
}

// An unknown name is ignored. A region that a map uses is refused, because entries hold pointers
// into its buffer and would be left dangling.
void memory_manager::region_free(std::string const &name)
{
    auto const found = m_regionlist.find(name);
    if (found == m_regionlist.end())
        return;
    if (found->second->mapped())
        throw emu_fatalerror("region_free called for region \"%s\", which an address map uses\n", name);
    m_regionlist.erase(found);
}

namespace
{

struct space_factory_slot
{
    int key;
    memory_manager::space_factory factory;
};

// Every key the shape list allows, two levels and two byte orders each, with its real space.
std::vector<space_factory_slot> real_space_factories()
{
    // Each bus shape yields four slots, for levels 0 and 1 in little and big endian order. The
    // first shape parameter is a power of two in disguise: 1 stands for 8 << 1, a 16-bit bus.
    std::vector<space_factory_slot> slots;
#define ZELK_SHAPE_FACTORY_SLOTS(w, s)                                                                                 \
    for (int level = 0; level < 2; level++)                                                                            \
        for (bool big : {false, true})                                                                                 \
            slots.push_back({memory_manager::space_key(8 << (w), (s), level, big),                                     \
                             emu::detail::shape_space_factory<w, s>(level, big)});
    ZELK_MEMORY_BUS_SHAPES(ZELK_SHAPE_FACTORY_SLOTS)
#undef ZELK_SHAPE_FACTORY_SLOTS
    return slots;
}

std::vector<space_factory_slot> &space_factories()
{
    // Built on first use, which avoids depending on the order in which static objects are
    // initialised. The table is shared by the whole process, so a replaced factory stays in force
    // for later machines until restore_space_factories runs.
    static std::vector<space_factory_slot> table = real_space_factories();
    return table;
}

} // namespace

// Replaces the factory of a known key and answers false for any other. It never adds a slot, which
// restore_space_factories relies on.
bool memory_manager::set_space_factory(int key, space_factory factory) noexcept
{
    for (space_factory_slot &slot : space_factories())
        if (slot.key == key)
        {
            slot.factory = factory;
            return true;
        }
    return false;
}

void memory_manager::restore_space_factories()
{
    std::vector<space_factory_slot> &table = space_factories();
    std::vector<space_factory_slot> const real = real_space_factories();
    // Matching by position works because both tables come from the same function and slots are
    // never added, removed or reordered.
    for (size_t i = 0; i < table.size(); i++)
        table[i] = real[i];
}

memory_manager::space_factory memory_manager::find_space_factory(int key) noexcept
{
    for (space_factory_slot const &slot : space_factories())
        if (slot.key == key)
            return slot.factory;
    return nullptr;
}

void memory_manager::allocate(device_memory_interface &memory)
{
    for (int spacenum = 0; spacenum < memory.max_space_count(); spacenum++)
    {
        address_space_config const *const config = memory.space_config(spacenum);
        // A null configuration means that the device does not use this space number. The number
        // stays reserved, so the spaces after it keep theirs.
        if (!config)
            continue;
        int const addrwidth = config->addr_width();
        // Address widths up to 14 give level 0, 15 to 32 level 1, 33 to 48 level 2, and wider ones
        // level 3. The factory table is filled for levels 0 and 1 only, so a space wider than 32
        // bits finds no factory and ends in the error below.
        int const level = addrwidth < 15 ? 0 : addrwidth <= 32 ? 1 : addrwidth <= 48 ? 2 : 3;
        int const key =
            space_key(config->data_width(), config->addr_shift(), level, config->endianness() == endianness_t::big);
        space_factory const factory = find_space_factory(key);
        if (!factory)
            throw emu_fatalerror("Invalid width %d/shift %d specified for address_space::allocate",
                                 config->data_width(), config->addr_shift());
        memory.allocate(factory, *this, spacenum);
    }
}

void memory_manager::initialize()
{
    std::vector<device_memory_interface *> memories;
    for (device_t &device : device_enumerator(m_machine.root_device()))
    {
        device_memory_interface *memory;
        if (device.interface(memory))
        {
            // The list is kept so that the later passes visit the same interfaces in the same
            // order.
            memories.push_back(memory);
            allocate(*memory);
        }
    }

    // Every map is prepared before any is populated, so that one may use another's shares.
    for (device_memory_interface *memory : memories)
        for (int spacenum = 0; spacenum < memory->num_spaces(); spacenum++)
            if (address_space *const space = memory->space_ptr(spacenum))
                space->prepare_map();
    // A space pointer can be null for a number without a configuration, so each pass tests it
    // again.
    for (device_memory_interface *memory : memories)
        for (int spacenum = 0; spacenum < memory->num_spaces(); spacenum++)
            if (address_space *const space = memory->space_ptr(spacenum))
                space->populate_from_map();

    emu_options &options = m_machine.options();
    // Logging of unmapped accesses stays on if either log option is set or the lowest debug flag
    // is; it is switched off only when all three are clear.
    if (!options.int_value(emu_options::OPTION_LOG) && !options.int_value(emu_options::OPTION_OSLOG) &&
        !(m_machine.debug_flags & 1))
        for (device_memory_interface *memory : memories)
            for (int spacenum = 0; spacenum < memory->num_spaces(); spacenum++)
                if (address_space *const space = memory->space_ptr(spacenum))
                    space->set_log_unmapped(false);
}

// Concerns only banks that a space has mapped, since an unused bank may stay empty. It has to run
// after the code that configures banks, or a bank still waiting for its first entry would be
// reported.
void memory_manager::check_banks() const
{
    for (auto const &[tag, bank] : m_banklist)
        if (bank->mapped() && !bank->base())
            throw emu_fatalerror("%s is mapped in an address space but has no memory at entry %d", bank->name(),
                                 bank->entry());
}

memory_share *memory_manager::share_alloc(device_t &dev, std::string name, u8 width, size_t bytes,
                                          endianness_t endianness)
{
    // Tested before anything is allocated, so a duplicate name leaves neither a stray block nor a
    // second saved item behind.
    if (m_sharelist.find(name) != m_sharelist.end())
        throw emu_fatalerror("share_alloc called with duplicate share name \"%s\"\n", name);
    void *const ptr = allocate_memory(dev, 0, name, width, bytes);
    auto share = std::make_unique<memory_share>(name, width, bytes, endianness, ptr);
    // The name can be moved now because the record was given its own copy. The returned pointer
    // stays valid while the list grows, as the list holds the record by pointer.
    return m_sharelist.emplace(std::move(name), std::move(share)).first->second.get();
}

// Expects the full tag, already resolved by the caller. Null is an ordinary answer, which
// prepare_map_entries takes as the signal to create the share.
memory_share *memory_manager::share_find(std::string const &name) const
{
    auto const found = m_sharelist.find(name);
    return found != m_sharelist.end() ? found->second.get() : nullptr;
}

memory_bank *memory_manager::bank_alloc(device_t &device, std::string tag)
{
    // Checked first because constructing a bank registers its current entry for saving, and a
    // second bank of the same name would register it twice.
    if (m_banklist.find(tag) != m_banklist.end())
        throw emu_fatalerror("bank_alloc called with duplicate bank name \"%s\"\n", tag);
    auto bank = std::make_unique<memory_bank>(device, tag);
    return m_banklist.emplace(std::move(tag), std::move(bank)).first->second.get();
}

memory_bank *memory_manager::bank_find(std::string const &tag) const
{
    auto const found = m_banklist.find(tag);
    return found != m_banklist.end() ? found->second.get() : nullptr;
}

// Takes the width in bytes, as memory_region does. Unlike share memory, the region's buffer is not
// registered with the save manager here.
memory_region *memory_manager::region_alloc(std::string name, u32 length, u8 width, endianness_t endian)
{
    if (m_regionlist.find(name) != m_regionlist.end())
        throw emu_fatalerror("region_alloc called with duplicate region name \"%s\"\n", name);
    auto region = std::make_unique<memory_region>(m_machine, name, length, width, endian);
    return m_regionlist.emplace(std::move(name), std::move(region)).first->second.get();
}

memory_region *memory_manager::region_find(std::string const &name) const
{
    auto const found = m_regionlist.find(name);
    return found != m_regionlist.end() ? found->second.get() : nullptr;
}

// A device's lookups of named memory, relative to its tag; null before the machine exists.
memory_region *device_t::memregion(std::string_view tag) const
{
    // The tag is expanded from this device before the search, and the result is also null when no
    // region has that name.
    return has_running_machine() ? machine().memory().region_find(subtag(tag)) : nullptr;
}

// Shares named in address maps are created while the maps are prepared, so a lookup made earlier
// finds null for them.
memory_share *device_t::memshare(std::string_view tag) const
{
    return has_running_machine() ? machine().memory().share_find(subtag(tag)) : nullptr;
}

// A bank that is found may still have no memory behind it; configure_entry or set_base has to
// supply that first.
memory_bank *device_t::membank(std::string_view tag) const
{
    return has_running_machine() ? machine().memory().bank_find(subtag(tag)) : nullptr;
}
