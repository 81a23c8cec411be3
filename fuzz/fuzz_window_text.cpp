// Texts the window layer reads: the bytes, split at the first newline into a default and a
// value, are read as a resolution and as an aspect ratio; the whole input is also decoded as the
// text of a text-input event. Sizes, depths and refresh rates never come out negative, a ratio
// is 0 or finite and positive, each reader reports at most one message per thing it reads, and
// the decoder gives only valid characters, each spelled in the input in order.
#include "fuzzsupport.h"

#include "osd/modules/monitor_module.h"
#include "osd/sdl/winproc.h"
#include "osd/sdl/winvideo.h"

#include "lib/util/unicode.h"

#include <cmath>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
    zelk::fuzz::capture().clear();
    std::string const text(reinterpret_cast<char const *>(data), size);
    std::size_t const split = text.find('\n');
    // Option values end at their first NUL, as the option set stores them.
    std::string const first = text.substr(0, split).c_str();
    std::string const second = split == std::string::npos ? std::string("auto") : text.substr(split + 1).c_str();

    osd_window_config config{0.5f, 1, 1, 1, 1};
    get_resolution(first.c_str(), second.c_str(), config);
    if (config.width < 0 || config.height < 0 || config.depth < 0 || config.refresh < 0)
        zelk::fuzz::contract_broken("a negative resolution field");
    if (config.aspect != 0.5f)
        zelk::fuzz::contract_broken("the aspect was touched");
    if (zelk::fuzz::error_count() > 2)
        zelk::fuzz::contract_broken("more than two resolution messages");

    zelk::fuzz::capture().clear();
    float const ratio = monitor_module::get_aspect(first.c_str(), second.c_str(), 1);
    if (!(ratio == 0.0f || (std::isfinite(ratio) && ratio > 0.0f)))
        zelk::fuzz::contract_broken("an unusable ratio passed");
    if (zelk::fuzz::error_count() > 1)
        zelk::fuzz::contract_broken("more than one aspect message");

    std::u32string const typed = winwindow_decode_text(text.data(), text.size());
    if (typed.size() > text.size())
        zelk::fuzz::contract_broken("more characters than bytes");
    std::size_t from = 0;
    for (char32_t const ch : typed)
    {
        if (!uchar_isvalid(ch))
            zelk::fuzz::contract_broken("an invalid character passed");
        std::string const spelled = utf8_from_uchar(ch);
        std::size_t const at = text.find(spelled, from);
        if (spelled.empty() || at == std::string::npos)
            zelk::fuzz::contract_broken("a character not spelled in the input");
        from = at + spelled.size();
    }
    return 0;
}
