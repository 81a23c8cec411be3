// The sound outputs of other hosts. The Windows ones register and decline with their own line;
// the stubs decline silently. None of them opens a library.
#include "moduledefs.h"
#include "osdoutput.h"

namespace
{

template <char const *Name, char const *Line> class declined_sound : public osd_module
{
public:
    declined_sound() : osd_module("sound", Name) {}
    bool probe() override
    {
        if (Line[0] != '\0')
            osd_printf_verbose("%s", Line);
        return false;
    }
    int init(osd_options const &) override { return -1; }
};

constexpr char DSOUND_NAME[] = "dsound";
constexpr char DSOUND_LINE[] = "DirectSound is not available on this host\n";
constexpr char XAUDIO2_NAME[] = "xaudio2";
constexpr char XAUDIO2_LINE[] = "XAudio2 is not available on this host\n";
constexpr char COREAUDIO_NAME[] = "coreaudio";
constexpr char JS_NAME[] = "js";
constexpr char SILENT[] = "";

using sound_direct_sound = declined_sound<DSOUND_NAME, DSOUND_LINE>;
using sound_xaudio2 = declined_sound<XAUDIO2_NAME, XAUDIO2_LINE>;
using sound_coreaudio = declined_sound<COREAUDIO_NAME, SILENT>;
using sound_js = declined_sound<JS_NAME, SILENT>;

} // namespace

module_type const SOUND_DSOUND = &module_creator<sound_direct_sound>;
module_type const SOUND_XAUDIO2 = &module_creator<sound_xaudio2>;
module_type const SOUND_COREAUDIO = &module_creator<sound_coreaudio>;
module_type const SOUND_JS = &module_creator<sound_js>;
