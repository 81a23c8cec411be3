#include "main.h"

machine_manager::machine_manager(emu_options &options, osd_interface &osd) noexcept : m_osd(osd), m_options(options)
{
}

machine_manager::~machine_manager() = default;

ui_manager *machine_manager::create_ui(running_machine &)
{
    return nullptr;
}

void machine_manager::create_custom(running_machine &)
{
}

void machine_manager::load_cheatfiles(running_machine &)
{
}

void machine_manager::ui_initialize(running_machine &)
{
}

void machine_manager::before_load_settings(running_machine &)
{
}

void machine_manager::update_machine()
{
}
