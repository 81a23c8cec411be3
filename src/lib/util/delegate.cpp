// Delegates: member-pointer resolution and the late-bind failure.
#include "delegate.h"

#include <cstring>

namespace
{

// g++ marks some internal names with a leading '*' that is no part of the name.
char const *plain_type_name(const std::type_info &type)
{
    char const *const name = type.name();
    return (*name == '*') ? name + 1 : name;
}

} // namespace

binding_type_exception::binding_type_exception(const std::type_info &target_type, const std::type_info &actual_type)
    : m_target_type(&target_type), m_actual_type(&actual_type)
{
    m_message = "Error performing late bind of function expecting type ";
    m_message += plain_type_name(target_type);
    m_message += " to instance of type ";
    m_message += plain_type_name(actual_type);
}

namespace util::detail
{

std::uintptr_t delegate_mfp_itanium::resolve(delegate_generic_class *&object) const noexcept
{
    unsigned char *const adjusted = reinterpret_cast<unsigned char *>(object) + m_this_delta;
    object = reinterpret_cast<delegate_generic_class *>(adjusted);
    if (!(m_function & 1))
        return m_function;

    // Virtual: an odd value is one more than the byte offset of the slot in the table.
    unsigned char const *vtable;
    std::memcpy(&vtable, adjusted, sizeof(vtable));
    std::uintptr_t entry;
    std::memcpy(&entry, vtable + (m_function - 1), sizeof(entry));
    return entry;
}

} // namespace util::detail
