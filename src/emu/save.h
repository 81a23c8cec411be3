// The save-state registry: every block of memory that a machine's state is made of, by name.
#ifndef ZELK_EMU_SAVE_H
#define ZELK_EMU_SAVE_H

#include "attotime.h"
#include "coretypes.h"

#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

class device_t;
class running_machine;

class save_manager
{
public:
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

private:
    running_machine &m_machine;
    std::vector<std::unique_ptr<state_entry>> m_entry_list;
};

#endif
