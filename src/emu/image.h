// The machine's media images.
#ifndef ZELK_EMU_IMAGE_H
#define ZELK_EMU_IMAGE_H

class running_machine;

class image_manager
{
public:
    explicit image_manager(running_machine &machine) noexcept : m_machine(machine) {}
    image_manager(image_manager const &) = delete;
    image_manager &operator=(image_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }

    // Finishes the set-up of the image devices once every device has started. There are no
    // image devices yet, so there is nothing to finish.
    void postdevice_init() {}

private:
    running_machine &m_machine;
};

#endif
