/*
 * Moves single bytes between a serial device and the master side of a host pseudo-terminal, with
 * m_opened as the gate: read and write leave the host alone until open has succeeded.
 */
#include "dipty.h"

#include <system_error>

device_pty_interface::device_pty_interface(machine_config const &mconfig, device_t &device)
    : device_interface(device, "pty")
{
    (void)mconfig;
}

device_pty_interface::~device_pty_interface() = default;

bool device_pty_interface::open()
{
    if (m_opened)
        return true;

    std::string name;
    if (osd_file::openpty(m_pty_master, name))
    {
        // A failed open leaves no handle and m_opened false, so a later call tries afresh.
        m_pty_master.reset();
        return false;
    }
    m_slave_name = std::move(name);
    m_opened = true;
    m_write_failure_logged = false;
    return true;
}

void device_pty_interface::close()
{
    // The slave name stays, so slave_name still gives the last terminal's name after a close.
    m_pty_master.reset();
    m_opened = false;
}

ssize_t device_pty_interface::read(u8 *rx_chars, size_t count) const
{
    if (!m_opened)
        return -1;

    // The host takes a 32-bit count; a longer buffer is filled in part.
    u32 const length = count > 0xffffffffu ? 0xffffffffu : u32(count);
    u32 actual = 0;
    std::error_condition const err = m_pty_master->read(rx_chars, 0, length, actual);
    // Tested before the general error, or an idle line would be reported as -1.
    if (err == std::errc::operation_would_block)
        return 0;
    if (err)
        return -1;
    return ssize_t(actual);
}

void device_pty_interface::write(u8 tx_char) const
{
    if (!m_opened)
        return;

    u32 actual = 0;
    std::error_condition const err = m_pty_master->write(&tx_char, 0, 1, actual);
    if (err && !m_write_failure_logged)
    {
        m_write_failure_logged = true;
        device().logerror("Failed to write to pseudo-terminal %s: %s\n", m_slave_name, err.message());
    }
}
