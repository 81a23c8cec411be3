// The pseudo-terminal interface: connects a serial device to a host pseudo-terminal, byte by
// byte, without ever waiting for the host.
#ifndef ZELK_EMU_DIPTY_H
#define ZELK_EMU_DIPTY_H

#include "device.h"

#include "lib/osdcore/osdfile.h"

#include <string>
#include <sys/types.h>

class device_pty_interface : public device_interface
{
public:
    device_pty_interface(machine_config const &mconfig, device_t &device);
    ~device_pty_interface() override;

    // True when open, at once when it already was.
    bool open();
    void close();
    bool is_open() const noexcept { return m_opened; }

    // The count read; 0 when no byte is waiting; -1 when closed or on a host error.
    ssize_t read(u8 *rx_chars, size_t count) const;
    // Nothing when closed. The first host failure after each open is logged.
    void write(u8 tx_char) const;

    // Whether a program holds the slave side is not known: an open terminal counts as connected.
    bool is_slave_connected() const noexcept { return m_opened; }
    char const *slave_name() const noexcept { return m_slave_name.c_str(); }

private:
    osd_file::ptr m_pty_master;
    std::string m_slave_name;
    bool m_opened = false;
    mutable bool m_write_failure_logged = false;
};

#endif
