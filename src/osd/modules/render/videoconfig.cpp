#include "videoconfig.h"

namespace
{

// Constant-initialized storage whose destructor leaves the record alone.
union lasting_video_config
{
    constexpr lasting_video_config() : value() {}
    ~lasting_video_config() {}
    struct video_config value;
};

lasting_video_config s_video_config;

} // namespace

struct video_config &video_config = s_video_config.value;
std::array<osd_window_config, MAX_WINDOWS> window_configs;
