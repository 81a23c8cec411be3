#include "machine.h"

#include "emucore.h"
#include "mconfig.h"
#include "output.h"
#include "parameters.h"
#include "save.h"
#include "video.h"

running_machine::running_machine(emu_options &options, osd_interface &osd)
    : m_options(options), m_osd(osd), m_output(std::make_unique<output_manager>(*this)),
      m_save(std::make_unique<save_manager>(*this)), m_parameters(std::make_unique<parameters_manager>(*this)),
      m_video(std::make_unique<video_manager>(*this))
{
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
