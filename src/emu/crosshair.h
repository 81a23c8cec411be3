// Light-gun crosshairs drawn over the screens.
#ifndef ZELK_EMU_CROSSHAIR_H
#define ZELK_EMU_CROSSHAIR_H

class running_machine;
class screen_device;

class crosshair_manager
{
public:
    explicit crosshair_manager(running_machine &machine) noexcept : m_machine(machine) {}
    crosshair_manager(crosshair_manager const &) = delete;
    crosshair_manager &operator=(crosshair_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }

    // Adds the quads of the screen's visible crosshairs to its container; none is visible yet.
    void render(screen_device &screen) { (void)screen; }

private:
    running_machine &m_machine;
};

#endif
