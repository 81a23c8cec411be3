// The RAM device: one block of RAM whose size the user picks at start.
//
// A configuration gives a default size text ("8M") and optionally a comma-separated list of
// further sizes the system accepts ("1M,2M,4M"). Only the device tagged exactly ":ram" reads
// the "ramsize" option; a value that names no allowed size is reported, and the default is
// used. At start the block is allocated, filled with the fill byte and saved with its size;
// a state saved at another size is refused. The block keeps its contents over a reset.
// The size texts are configuration constants and must outlive the device.
#ifndef ZELK_DEVICES_MACHINE_RAM_RAM_H
#define ZELK_DEVICES_MACHINE_RAM_RAM_H

#include "emu/device.h"
#include "emu/save.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class ram_device : public device_t
{
public:
    // An extra size: its text as written, less leading blanks, and its size in bytes.
    using extra_option = std::pair<std::string, u32>;
    using extra_option_vector = std::vector<extra_option>;

    ram_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);
    ~ram_device() override;

    ram_device &set_default_size(char const *default_size) noexcept
    {
        m_default_size = default_size;
        return *this;
    }
    ram_device &set_extra_options(char const *extra_options) noexcept
    {
        m_extra_options_string = extra_options;
        return *this;
    }
    ram_device &set_default_value(u8 value) noexcept
    {
        m_default_value = value;
        return *this;
    }

    // The default size in bytes; 0 when its text is no size (or missing).
    u32 default_size() const;
    // The extra sizes in written order, parsed on first use. A list whose first item does
    // not parse is empty, and is parsed again on each call.
    extra_option_vector const &extra_options() const;
    // The default or one of the extras, compared as numbers.
    bool is_valid_size(u32 size) const;

    // The default size as configured (empty when missing).
    char const *default_text() const noexcept { return m_default_size ? m_default_size : ""; }

    // The block, after start.
    u32 size() const noexcept { return m_size; }
    u8 *pointer() noexcept { return m_pointer.get(); }
    u8 const *pointer() const noexcept { return m_pointer.get(); }

protected:
    void device_validity_check(validity_checker &valid) const override;
    void device_start() override;

private:
    std::string check_load(save_manager::incoming_state const &state) const;

    u32 m_size = 0;
    std::unique_ptr<u8[]> m_pointer;
    char const *m_default_size = nullptr;
    char const *m_extra_options_string = nullptr;
    u8 m_default_value = 0xff;
    mutable extra_option_vector m_extra_options;
};

DECLARE_DEVICE_TYPE(RAM, ram_device)

namespace zelk::test
{

// The size-text readers of ram.cpp, reached by tests only.
struct ram_parsers
{
    static u32 parse_string(char const *text);
    // more: whether any text followed the item at which the list stopped.
    static ram_device::extra_option_vector calculate_extra_options(char const *extra, std::string *bad_option,
                                                                   bool *more);
};

} // namespace zelk::test

#endif
