// The barcode reader: a typed EAN-13, UPC-A or EAN-8 code, served to the emulated system digit
// by digit or module by module, as a scanner sweeping the symbol reports it.
//
// write_code takes 13, 12 (UPC-A, held behind a 0) or 8 decimal digits; anything else is
// logged and ignored, and an earlier code keeps waiting. The symbol always carries the
// computed check digit, while the digit stream returns the digit as entered. Modules are
// 1 for light and 0 for dark. A module scan is 61 light quiet modules, the symbol, 61 light
// modules and a 0 that ends the code; the end of either stream ends the code for both, and
// only that stream's position goes back to 0. Nothing is timed: each read is one step. A code
// survives a reset; states whose lengths or positions would read past the arrays are refused.
#ifndef ZELK_DEVICES_MACHINE_BCREADER_BCREADER_H
#define ZELK_DEVICES_MACHINE_BCREADER_BCREADER_H

#include "emu/device.h"
#include "emu/save.h"

#include <string>

class barcode_reader_device : public device_t
{
public:
    barcode_reader_device(machine_config const &mconfig, char const *tag, device_t *owner, u32 clock);
    ~barcode_reader_device() override;

    // length counts the bytes of code to use: 8, 12 or 13 digits.
    void write_code(char const *code, int length);
    // The next digit; 0 while no code waits, and once at the end, which ends the code.
    int read_code();
    // The next module, 1 light or 0 dark; 0 while no code waits, and once at the end of the scan.
    int read_pixel();

protected:
    void device_start() override;

private:
    void decode(int length);
    std::string check_load(save_manager::incoming_state const &state) const;

    u8 m_byte_data[13] = {};
    u8 m_pixel_data[100] = {};
    int m_byte_length = 0;
    int m_pixel_length = 0;
    int m_byte_count = 0;
    int m_pixel_count = 0;
    int m_new_code = 0;
};

DECLARE_DEVICE_TYPE(BARCODE_READER, barcode_reader_device)

#endif
