// The video manager: frame timing and throttling of a running machine.
#ifndef ZELK_EMU_VIDEO_H
#define ZELK_EMU_VIDEO_H

class running_machine;

class video_manager
{
public:
    explicit video_manager(running_machine &machine);
    video_manager(video_manager const &) = delete;
    video_manager &operator=(video_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }

    // Whether emulation is held to real time; the host reads it for every sound update.
    bool throttled() const noexcept { return m_throttled; }
    void set_throttled(bool throttled = true) noexcept { m_throttled = throttled; }

private:
    running_machine &m_machine;
    bool m_throttled = true;
};

#endif
