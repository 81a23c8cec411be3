// What every fuzz target shares: the entry point libFuzzer calls, the listener that catches the
// library's messages, and the way a target stops when the error contract breaks.
#ifndef ZELK_FUZZ_FUZZSUPPORT_H
#define ZELK_FUZZ_FUZZSUPPORT_H

#include "tests/support/outputcapture.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size);

namespace zelk::fuzz
{

// Installed on first use and kept for the whole run; each input starts by clearing it. Nothing
// reaches the console while it is installed.
test::output_capture &capture();

// Messages received on the error channel since the last clear.
std::size_t error_count();

// Reports a broken contract on stderr and aborts, so that libFuzzer keeps the input.
[[noreturn]] void contract_broken(char const *what);

// A scratch folder under /tmp named from `prefix`, made the working folder for the target's
// life; on destruction the working folder goes back to "/" and the scratch folder is removed.
class scratch_working_folder
{
public:
    explicit scratch_working_folder(char const *prefix);
    ~scratch_working_folder();
    scratch_working_folder(scratch_working_folder const &) = delete;
    scratch_working_folder &operator=(scratch_working_folder const &) = delete;
    std::string const &path() const noexcept { return m_folder; }

private:
    std::string m_folder;
};

} // namespace zelk::fuzz

#endif
