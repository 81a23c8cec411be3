// Format engine: explicit instantiations for the narrow and wide streams, and the string builders.
#include "strformat.h"

namespace util
{
namespace detail
{

namespace
{

// Building a string stream (locale, buffer) costs more than most messages, so each thread keeps
// one and puts it back into a new stream's state before every use. An argument that formats
// while it prints finds it busy and gets a stream of its own.
template <typename Stream> struct reusable_stream
{
    Stream stream;
    bool busy = false;
};

// Beyond this the buffer goes back to the allocator rather than staying with the thread.
constexpr std::size_t max_kept_capacity = 64 * 1024;

template <typename Stream> void reset_to_new_state(Stream &stream, std::locale const &locale)
{
    stream.clear();
    stream.exceptions(std::ios_base::goodbit);
    stream.tie(nullptr);
    if (stream.getloc() != locale)
        stream.imbue(locale);
    stream.flags(std::ios_base::skipws | std::ios_base::dec);
    stream.precision(6);
    stream.width(0);
    stream.fill(stream.widen(' '));
}

template <typename Stream, typename Base>
auto format_to_string(std::locale const *locale, format_argument_pack<Base> const &args)
{
    thread_local reusable_stream<Stream> reusable;
    if (reusable.busy)
    {
        Stream stream;
        if (locale)
            stream.imbue(*locale);
        format_into<Base>(stream, args, false);
        return std::move(stream).str();
    }

    struct release
    {
        reusable_stream<Stream> &owner;
        ~release()
        {
            // empty again, keeping the allocation for the next call
            auto buffer = std::move(owner.stream).str();
            buffer.clear();
            if (buffer.capacity() > max_kept_capacity)
                buffer.shrink_to_fit();
            owner.stream.str(std::move(buffer));
            owner.busy = false;
        }
    };
    reusable.busy = true;
    release const guard{reusable};
    Stream &stream = reusable.stream;
    reset_to_new_state(stream, locale ? *locale : std::locale());
    format_into<Base>(stream, args, false);
    return decltype(std::move(stream).str())(stream.view());
}

} // namespace

std::string string_format_pack(format_argument_pack<std::ostringstream> const &args)
{
    return format_to_string<std::ostringstream>(nullptr, args);
}

std::string string_format_pack(std::locale const &locale, format_argument_pack<std::ostringstream> const &args)
{
    return format_to_string<std::ostringstream>(&locale, args);
}

std::wstring string_format_pack(format_argument_pack<std::wostringstream> const &args)
{
    return format_to_string<std::wostringstream>(nullptr, args);
}

std::wstring string_format_pack(std::locale const &locale, format_argument_pack<std::wostringstream> const &args)
{
    return format_to_string<std::wostringstream>(&locale, args);
}

#define ZELK_STRFORMAT_DEFINE_ARGUMENT(S, T) ZELK_STRFORMAT_ARGUMENT(, S, T)
#define ZELK_STRFORMAT_DEFINE_NARROW(S)                                                                                \
    ZELK_STRFORMAT_STREAM(, S)                                                                                         \
    ZELK_STRFORMAT_ENGINE(, S)                                                                                         \
    ZELK_STRFORMAT_NARROW_TYPES(ZELK_STRFORMAT_DEFINE_ARGUMENT, S)
#define ZELK_STRFORMAT_DEFINE_WIDE(S)                                                                                  \
    ZELK_STRFORMAT_STREAM(, S)                                                                                         \
    ZELK_STRFORMAT_ENGINE(, S)                                                                                         \
    ZELK_STRFORMAT_WIDE_TYPES(ZELK_STRFORMAT_DEFINE_ARGUMENT, S)
#define ZELK_STRFORMAT_DEFINE_PAIR(S, B) ZELK_STRFORMAT_PAIR(, S, B)

ZELK_STRFORMAT_NARROW_STREAMS(ZELK_STRFORMAT_DEFINE_NARROW)
ZELK_STRFORMAT_WIDE_STREAMS(ZELK_STRFORMAT_DEFINE_WIDE)
ZELK_STRFORMAT_PAIRS(ZELK_STRFORMAT_DEFINE_PAIR)

} // namespace detail

std::string string_format(detail::format_argument_pack<std::ostream> const &args)
{
    return detail::format_to_string<std::ostringstream>(nullptr, args);
}

std::wstring string_format(detail::format_argument_pack<std::wostream> const &args)
{
    return detail::format_to_string<std::wostringstream>(nullptr, args);
}

} // namespace util
