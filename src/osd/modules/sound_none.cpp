// The sound output that plays nothing.
#include "moduledefs.h"
#include "sound_module.h"

namespace
{

// Lets sound be switched off without a special case in the caller: init() always succeeds, and
// samples and volume changes are dropped.
class sound_none : public osd_module, public sound_module
{
public:
    sound_none() : osd_module("sound", "none") {}

    int init(osd_options const &) override { return 0; }

    void update_audio_stream(bool, std::int16_t const *, int) override {}
    void set_mastervolume(int) override {}
};

} // namespace

module_type const SOUND_NONE = &module_creator<sound_none>;
