#include "save.h"

#include "strformat.h"

save_manager::state_entry::state_entry(void *data, std::string &&name, device_t *device, std::string &&module,
                                       std::string &&tag, int index, u8 size, u32 valcount, u32 blockcount,
                                       u32 stride)
    : m_data(data), m_name(std::move(name)), m_device(device), m_module(std::move(module)), m_tag(std::move(tag)),
      m_index(index), m_typesize(size), m_typecount(valcount), m_blockcount(blockcount), m_stride(stride)
{
}

save_manager::save_manager(running_machine &machine) : m_machine(machine)
{
}

void save_manager::save_memory(device_t *device, char const *module, char const *tag, u32 index, char const *name,
                               void *val, u32 valsize, u32 valcount, u32 blockcount, u32 stride)
{
    std::string totalname = (tag && *tag) ? util::string_format("%s/%s/%X/%s", module, tag, index, name)
                                          : util::string_format("%s/%X/%s", module, index, name);
    m_entry_list.push_back(std::make_unique<state_entry>(val, std::move(totalname), device, std::string(module),
                                                         std::string(tag ? tag : ""), int(index), u8(valsize),
                                                         valcount, blockcount, stride));
}

void save_manager::save_item(device_t *device, char const *module, char const *tag, int index, attotime &value,
                             char const *valname)
{
    std::string const base(valname);
    save_memory(device, module, tag, index, (base + ".attoseconds").c_str(), &value.m_attoseconds,
                sizeof(value.m_attoseconds), 1, 1, sizeof(attotime));
    save_memory(device, module, tag, index, (base + ".seconds").c_str(), &value.m_seconds, sizeof(value.m_seconds), 1,
                1, sizeof(attotime));
}
