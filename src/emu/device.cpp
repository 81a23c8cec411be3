#include "device.h"

#include "mconfig.h"

#include <cassert>
#include <utility>

namespace emu::detail
{

std::unique_ptr<device_t> device_type_impl_base::create(machine_config const &mconfig, char const *tag, device_t *owner,
                                                        u32 clock) const
{
    if (!m_creator)
        return nullptr;
    return m_creator(*this, mconfig, tag, owner, clock);
}

} // namespace emu::detail

device_t::subdevice_list::~subdevice_list()
{
    // The index views the children's own tags, so it goes first; then the children, from the
    // head, one at a time, so that a long list does not recurse.
    m_tag_index.clear();
    while (m_list.head)
    {
        std::unique_ptr<device_t> next = std::move(m_list.head->m_next);
        m_list.head = std::move(next);
    }
}

device_t *device_t::subdevice_list::find(std::string_view basetag) const noexcept
{
    auto const found = m_tag_index.find(basetag);
    return (found != m_tag_index.end()) ? found->second : nullptr;
}

device_t &device_t::subdevice_list::append(std::unique_ptr<device_t> &&device)
{
    assert(device && !device->m_next);
    if (m_tag_index.empty())
        m_tag_index.max_load_factor(1.0f);
    device_t &result = *device;
    // Before the device is linked, so that a failed insertion leaves the list as it was.
    m_tag_index.try_emplace(result.m_basetag, &result);
    if (m_list.tail)
        m_list.tail->m_next = std::move(device);
    else
        m_list.head = std::move(device);
    m_list.tail = &result;
    ++m_list.count;
    return result;
}

device_t::device_t(machine_config const &mconfig, device_type type, char const *tag, device_t *owner, u32 /*clock*/)
    : m_type(type), m_owner(owner), m_machine_config(mconfig), m_basetag(tag ? tag : "")
{
    if (!owner)
        m_tag = ":";
    else
    {
        if (owner->m_owner)
            m_tag = owner->m_tag;
        m_tag += ':';
        m_tag += m_basetag;
    }
}

device_t::~device_t() = default;

std::string device_t::subtag(std::string_view tag) const
{
    std::string result;
    if (!tag.empty() && tag.front() == ':')
    {
        result = ":";
        tag.remove_prefix(1);
    }
    else
    {
        result = m_tag;
        if (m_owner)
            result += ':';
    }

    auto const strip_trailing_colons = [&result]()
    {
        while (result.size() > 1 && result.back() == ':')
            result.pop_back();
    };

    for (auto pos = tag.find_first_of("^:"); pos != std::string_view::npos; pos = tag.find_first_of("^:"))
    {
        result.append(tag.substr(0, pos));
        char const separator = tag[pos];
        tag.remove_prefix(pos + 1);
        if (separator == '^')
        {
            // Up one level; the root is its own parent.
            strip_trailing_colons();
            if (result != ":")
                result.resize(result.rfind(':') + 1);
        }
        else
        {
            if (result.back() != ':')
                result += ':';
            while (!tag.empty() && tag.front() == ':')
                tag.remove_prefix(1);
        }
    }
    result.append(tag);
    strip_trailing_colons();
    return result;
}

device_t *device_t::subdevice(std::string_view tag) const
{
    if (tag.empty())
        return const_cast<device_t *>(this);
    if (device_t *const child = m_subdevices.find(tag))
        return child;
    return subdevice_slow(tag);
}

device_t *device_t::subdevice_slow(std::string_view tag) const
{
    std::string const fulltag = subtag(tag);
    device_t *current = &mconfig().root_device();
    std::string_view rest(fulltag);
    rest.remove_prefix(1);
    while (current && !rest.empty())
    {
        auto const colon = rest.find(':');
        current = current->m_subdevices.find(rest.substr(0, colon));
        rest.remove_prefix((colon == std::string_view::npos) ? rest.size() : (colon + 1));
    }
    return current;
}
