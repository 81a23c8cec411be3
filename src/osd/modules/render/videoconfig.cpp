#include "videoconfig.h"

struct video_config video_config;
std::array<osd_window_config, MAX_WINDOWS> window_configs;
