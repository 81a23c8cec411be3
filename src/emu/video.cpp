#include "video.h"

video_manager::video_manager(running_machine &machine) : m_machine(machine)
{
}
