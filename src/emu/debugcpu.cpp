#include "debugcpu.h"

#include "device.h"

#include "osdoutput.h"

void device_debug::go_interrupt(int irqline) noexcept
{
    m_flags |= DF_STOP_IRQ;
    m_stop_irq = irqline;
}

void device_debug::interrupt_hook(int irqline)
{
    if ((m_flags & DF_STOP_IRQ) && (m_stop_irq == -1 || m_stop_irq == irqline))
    {
        // Until the debugger console exists, the notice goes to the host's info channel.
        osd_printf_info("Stopped on interrupt (CPU '%s', IRQ %d)\n", m_device.tag(), irqline);
    }
}
