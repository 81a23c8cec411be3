#include "machine.h"

#include "emucore.h"
#include "devcpu.h"
#include "device.h"
#include "emumem.h"
#include "emuopts.h"
#include "gamedrv.h"
#include "ioport.h"
#include "main.h"
#include "mconfig.h"

#include "osdoutput.h"
#include "strformat.h"
#include "output.h"
#include "parameters.h"
#include "save.h"
#include "image.h"
#include "schedule.h"
#include "tilemap.h"
#include "video.h"

running_machine::running_machine(emu_options &options, osd_interface &osd)
    : m_options(options), m_osd(osd), m_output(std::make_unique<output_manager>(*this)),
      m_save(std::make_unique<save_manager>(*this)), m_parameters(std::make_unique<parameters_manager>(*this)),
      m_memory(std::make_unique<memory_manager>(*this)), m_ioport(std::make_unique<ioport_manager>(*this)),
      m_video(std::make_unique<video_manager>(*this)), m_scheduler(std::make_unique<device_scheduler>(*this)),
      m_tilemap(std::make_unique<tilemap_manager>(*this)), m_image(std::make_unique<image_manager>(*this))
{
}

running_machine::running_machine(machine_config const &config, machine_manager &manager)
    : m_config(&config), m_system(&config.gamedrv()), m_manager(&manager), m_options(config.options()),
      m_osd(manager.osd()), m_output(std::make_unique<output_manager>(*this)),
      m_save(std::make_unique<save_manager>(*this)), m_parameters(std::make_unique<parameters_manager>(*this)),
      m_memory(std::make_unique<memory_manager>(*this)), m_ioport(std::make_unique<ioport_manager>(*this)),
      m_video(std::make_unique<video_manager>(*this)), m_scheduler(std::make_unique<device_scheduler>(*this)),
      m_tilemap(std::make_unique<tilemap_manager>(*this)), m_image(std::make_unique<image_manager>(*this)),
      m_current_phase(machine_phase::PREINIT)
{
    for (device_t &device : device_enumerator(config.root_device()))
        device.set_machine(*this);

    if (m_options.int_value("debug"))
        debug_flags = DEBUG_FLAG_ENABLED | DEBUG_FLAG_CALL_HOOK | DEBUG_FLAG_OSD_ENABLED;
}

std::string running_machine::describe_context() const
{
    device_execute_interface *const executing = m_scheduler->currently_executing();
    if (executing)
    {
        cpu_device *const cpu = dynamic_cast<cpu_device *>(&executing->device());
        if (cpu)
        {
            address_space_config const *const program = cpu->space_config(0);
            offs_t const pc = cpu->pcbase();
            if (program && program->is_octal())
                return util::string_format("'%s' (%0*o)", cpu->tag(), (program->logaddr_width() + 2) / 3, pc);
            int const digits = program ? (program->logaddr_width() + 3) / 4 : 8;
            return util::string_format("'%s' (%0*X)", cpu->tag(), digits, pc);
        }
    }
    return "(no context)";
}

void running_machine::start_all_devices()
{
    // A pass that defers as many devices as the one before made no progress.
    int last_failed_starts = -1;
    while (last_failed_starts != 0)
    {
        int failed_starts = 0;
        for (device_t &device : device_enumerator(root_device()))
        {
            if (device.started())
                continue;
            try
            {
                device.set_machine(*this);
                osd_printf_verbose("Starting %s '%s'\n", device.name(), device.tag());
                device.start();
            }
            catch (device_missing_dependencies const &)
            {
                osd_printf_verbose("  (missing dependencies; rescheduling)\n");
                ++failed_starts;
            }
        }
        if (failed_starts != 0 && failed_starts == last_failed_starts)
            throw emu_fatalerror("Circular dependency in device startup!");
        last_failed_starts = failed_starts;
    }
}

device_t &running_machine::root_device() const noexcept
{
    return m_config->root_device();
}

running_machine::~running_machine() = default;

void running_machine::add_notifier(machine_notification event, machine_notify_delegate callback, bool first)
{
    if (m_current_phase != machine_phase::INIT)
        throw emu_fatalerror("Can only call running_machine::add_notifier at init time!");
    auto &list = m_notifier_list.at(event);
    // Exit callbacks run in reverse order, so what started last ends first.
    if (first || event == MACHINE_NOTIFY_EXIT)
        list.push_front(notifier_callback_item{std::move(callback)});
    else
        list.push_back(notifier_callback_item{std::move(callback)});
}

void running_machine::call_notifiers(machine_notification which)
{
    for (auto &item : m_notifier_list.at(which))
        item.m_func();
}

void running_machine::add_logerror_callback(logerror_callback callback)
{
    if (m_current_phase != machine_phase::INIT)
        throw emu_fatalerror("Can only call running_machine::add_logerror_callback at init time!");
    m_logerror_list.push_back(std::move(callback));
}

void running_machine::strlog(char const *text) const
{
    for (auto const &callback : m_logerror_list)
        callback(text);
}

void running_machine::pause()
{
    if (m_paused)
        return;
    m_paused = true;
    call_notifiers(MACHINE_NOTIFY_PAUSE);
}

void running_machine::resume()
{
    if (!m_paused)
        return;
    m_paused = false;
    call_notifiers(MACHINE_NOTIFY_RESUME);
}
