#include "render.h"

render_manager::render_manager(running_machine &machine) : m_machine(machine)
{
}
