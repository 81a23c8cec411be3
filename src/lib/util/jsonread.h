// A RapidJSON document type for reading untrusted files.
//
// RapidJSON's parse stacks start out null, and their room check adds to the null top before the
// first allocation, which is undefined. Documents of this type use a stack allocator of their own
// whose check compares the room left instead; the rest is the library's.
#ifndef ZELK_LIB_UTIL_JSONREAD_H
#define ZELK_LIB_UTIL_JSONREAD_H

#include <rapidjson/document.h>

namespace util
{

struct json_stack_allocator : rapidjson::CrtAllocator
{
};

} // namespace util

RAPIDJSON_NAMESPACE_BEGIN
namespace internal
{
template <> template <typename T> inline void Stack<util::json_stack_allocator>::Reserve(size_t count)
{
    if (RAPIDJSON_UNLIKELY(static_cast<size_t>(stackEnd_ - stackTop_) < sizeof(T) * count))
        Expand<T>(count);
}
} // namespace internal
RAPIDJSON_NAMESPACE_END

namespace util
{

using json_document =
    rapidjson::GenericDocument<rapidjson::UTF8<>, rapidjson::MemoryPoolAllocator<>, json_stack_allocator>;

} // namespace util

#endif
