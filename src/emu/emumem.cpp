/*
 * Keeps the named memory of a machine: regions, shares and banks, each in a map of the memory
 * manager, plus the raw blocks behind the shares. Allocating a name already present in the same
 * map is a fatal error, and the pointer handed out stays owned by the manager; finding an unknown
 * name gives null. Devices search the same maps through names relative to their tag. Share
 * contents, the current entry of a bank and the selection of a view are registered with the save
 * manager.
 */
#include "emumem.h"

#include "device.h"
#include "dimemory.h"
#include "emucore.h"
#include "machine.h"
#include "save.h"
#include "strformat.h"

#include <cstring>

address_space_config::address_space_config() noexcept
    : address_space_config("unknown", endianness_t::little, 0, 0, 0, 0, 0)
{
}

address_space_config::address_space_config(char const *name, endianness_t endian, u8 datawidth, u8 addrwidth,
                                           s8 addrshift, address_map_constructor internal) noexcept
    : address_space_config(name, endian, datawidth, addrwidth, addrshift, addrwidth, 0, std::move(internal))
{
}

address_space_config::address_space_config(char const *name, endianness_t endian, u8 datawidth, u8 addrwidth,
                                           s8 addrshift, u8 logwidth, u8 pageshift,
                                           address_map_constructor internal) noexcept
    : m_name(name), m_endianness(endian), m_data_width(datawidth), m_addr_width(addrwidth), m_addr_shift(addrshift),
      m_logaddr_width(logwidth), m_page_shift(pageshift), m_is_octal(false), m_internal_map(std::move(internal))
{
}

// A shift by the full width of a type is undefined, so widths above 31 take the all-ones mask
// directly. A width of 16 gives (1 << 16) - 1 = 0xffff.
address_space::address_space(device_memory_interface &memory, int spacenum,
                             address_space_config const &config) noexcept
    : m_addrmask(config.addr_width() > 31 ? ~offs_t(0) : (offs_t(1) << config.addr_width()) - 1), m_memory(memory),
      m_spacenum(spacenum), m_config(config)
{
}

address_space::~address_space() = default;

device_t &address_space::device() const noexcept
{
    return m_memory.device();
}

// The width is in bytes here, where memory_share takes bits: a width of 2 gives a bit width of 16.
memory_region::memory_region(running_machine &machine, std::string name, u32 length, u8 width, endianness_t endian)
    : m_machine(machine), m_name(std::move(name)), m_buffer(length, 0), m_endianness(endian),
      m_bitwidth(u8(width * 8)), m_bytewidth(width)
{
}

// The width is in bits, and the byte width rounds up to 1, 2, 4 or 8: 16 gives 2, 24 gives 4. The
// block is only pointed at; the manager keeps it.
memory_share::memory_share(std::string name, u8 width, size_t bytes, endianness_t endianness, void *ptr) noexcept
    : m_name(std::move(name)), m_ptr(ptr), m_bytes(bytes), m_endianness(endianness), m_bitwidth(width),
      m_bytewidth(width <= 8 ? 1 : width <= 16 ? 2 : width <= 32 ? 4 : 8)
{
}

// An empty result means that the share fits; otherwise the text names the first mismatch, tested
// in the order width, size, byte order.
std::string memory_share::compare(u8 width, size_t bytes, endianness_t endianness) const
{
    if (width != m_bitwidth)
        return util::string_format("share %s found with unexpected width (expected %d, found %d)", m_name, width,
                                   m_bitwidth);
    if (bytes != m_bytes)
        return util::string_format("share %s found with unexpected size (expected %x, found %x)", m_name, bytes,
                                   m_bytes);
    // An 8-bit unit has no byte order, so such a share fits both endiannesses.
    if (m_bitwidth != 8 && endianness != m_endianness)
        return util::string_format("share %s found with unexpected endianness (expected %s, found %s)", m_name,
                                   util::endian_name(endianness), util::endian_name(m_endianness));
    return std::string();
}

memory_bank::memory_bank(device_t &device, std::string tag)
    : m_machine(device.machine()), m_name(util::string_format("Bank '%s'", tag)), m_tag(std::move(tag))
{
    // Only the entry number goes into a state, not the base addresses, which can differ from run
    // to run.
    m_machine.save().save_memory(&device, "memory", m_tag.c_str(), 0, "m_curentry", &m_curentry, sizeof(m_curentry),
                                 1, 1, 0);
}

void memory_bank::configure_entry(int entry, void *base)
{
    if (entry < 0)
        throw emu_fatalerror("memory_bank::configure_entry called with out-of-range entry %d", entry);
    // Growth fills the gap with null: configuring entry 3 of an empty bank leaves 0 to 2 null, and
    // set_entry refuses those.
    if (unsigned(entry) >= m_entries.size())
        m_entries.resize(unsigned(entry) + 1, nullptr);
    m_entries[entry] = static_cast<u8 *>(base);
}

void memory_bank::configure_entries(int startentry, int numentries, void *base, offs_t stride)
{
    if (m_entries.size() < size_t(startentry) + size_t(numentries))
        m_entries.resize(size_t(startentry) + size_t(numentries), nullptr);
    for (int i = 0; i < numentries; i++)
        m_entries[startentry + i] = static_cast<u8 *>(base) + offs_t(u32(i) * stride);
}

void memory_bank::set_entry(int entrynum)
{
    // Selecting -1 is accepted without effect as long as the bank has no entries; afterwards it is
    // out of range like other negative numbers.
    if (entrynum == -1 && m_entries.empty())
        return;
    if (entrynum < 0 || unsigned(entrynum) >= m_entries.size())
        throw emu_fatalerror("memory_bank::set_entry called for bank '%s' with out-of-range entry %d", m_tag,
                             entrynum);
    if (!m_entries[entrynum])
        throw emu_fatalerror("memory_bank::set_entry called for bank '%s' with invalid bank entry %d", m_tag,
                             entrynum);
    m_curentry = entrynum;
}

memory_manager::memory_manager(running_machine &machine) : m_machine(machine)
{
}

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
    // malloc(0) may answer null; a zero-sized share still needs an address of its own.
    void *const block = std::malloc(bytes ? bytes : 1);
    if (!block)
        throw emu_fatalerror("Out of memory allocating %u bytes for '%s'\n", bytes, name);
    m_datablocks.emplace_back(block);
    std::memset(block, 0, bytes);

    // The save manager is given elements, not bytes: 16 bits and 0x100 bytes make 0x80 elements of
    // 2. A width below 8 makes the element size 0, and the count is then 0 instead of a division
    // by zero.
    u32 const element = u32(width) / 8;
    m_machine.save().save_memory(&dev, "memory", dev.tag(), spacenum, name.c_str(), block, element,
                                 element ? u32(bytes) / element : 0, 1, 0);
    return block;
}

memory_share *memory_manager::share_alloc(device_t &dev, std::string name, u8 width, size_t bytes,
                                          endianness_t endianness)
{
    // Tested before allocating, so a refused duplicate leaves neither a block nor a save
    // registration behind.
    if (m_sharelist.find(name) != m_sharelist.end())
        throw emu_fatalerror("share_alloc called with duplicate share name \"%s\"\n", name);
    void *const ptr = allocate_memory(dev, 0, name, width, bytes);
    auto share = std::make_unique<memory_share>(name, width, bytes, endianness, ptr);
    // The name is moved only now that the block and the share have their copies. The map holds the
    // share by unique_ptr, so the returned pointer stays valid while the map grows.
    return m_sharelist.emplace(std::move(name), std::move(share)).first->second.get();
}

memory_share *memory_manager::share_find(std::string const &name) const
{
    auto const found = m_sharelist.find(name);
    return found != m_sharelist.end() ? found->second.get() : nullptr;
}

memory_bank *memory_manager::bank_alloc(device_t &device, std::string tag)
{
    if (m_banklist.find(tag) != m_banklist.end())
        throw emu_fatalerror("bank_alloc called with duplicate bank name \"%s\"\n", tag);
    // The bank's constructor registers the address of m_curentry for saving, so the bank is built
    // on the heap and only its pointer moves into the map.
    auto bank = std::make_unique<memory_bank>(device, tag);
    return m_banklist.emplace(std::move(tag), std::move(bank)).first->second.get();
}

memory_bank *memory_manager::bank_find(std::string const &tag) const
{
    auto const found = m_banklist.find(tag);
    return found != m_banklist.end() ? found->second.get() : nullptr;
}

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

memory_view::memory_view(device_t &device, std::string name) : m_device(device), m_name(std::move(name))
{
    device.view_register(*this);
}

memory_view::~memory_view() = default;

// Needs the machine of the device, so it can run only once there is one. The tag made from device
// and view name keeps equal view names on different devices apart.
void memory_view::register_state()
{
    std::string const tag = m_device.subtag(m_name);
    save_manager &save = m_device.machine().save();
    save.save_memory(&m_device, "view", tag.c_str(), 0, "m_cur_slot", &m_cur_slot, sizeof(m_cur_slot), 1, 1, 0);
    save.save_memory(&m_device, "view", tag.c_str(), 0, "m_cur_id", &m_cur_id, sizeof(m_cur_id), 1, 1, 0);
}

void memory_view::initialize_from_address_map(offs_t addrstart, offs_t addrend, address_space_config const &config)
{
    // A set m_config marks the view as placed, so a second call throws before it alters the range.
    // The configuration is kept by address and must outlive its use by the view.
    if (m_config)
        throw emu_fatalerror("A memory_view can be present in only one address map.");
    m_config = &config;
    m_addrstart = addrstart;
    m_addrend = addrend;
}

// A device's lookups of named memory, relative to its tag; null before the machine exists.
memory_region *device_t::memregion(std::string_view tag) const
{
    return has_running_machine() ? machine().memory().region_find(subtag(tag)) : nullptr;
}

memory_share *device_t::memshare(std::string_view tag) const
{
    return has_running_machine() ? machine().memory().share_find(subtag(tag)) : nullptr;
}

memory_bank *device_t::membank(std::string_view tag) const
{
    return has_running_machine() ? machine().memory().bank_find(subtag(tag)) : nullptr;
}
