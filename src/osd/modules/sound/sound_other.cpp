// The sound outputs of other hosts. The Windows ones register and decline with their own line;
// the stubs decline silently. None of them opens a library.
#include "osd/modules/declinedmodule.h"
#include "osd/modules/moduledefs.h"

namespace
{

constexpr char SOUND[] = "sound";
constexpr char DSOUND_NAME[] = "dsound";
constexpr char DSOUND_LINE[] = "DirectSound is not available on this host\n";
constexpr char XAUDIO2_NAME[] = "xaudio2";
constexpr char XAUDIO2_LINE[] = "XAudio2 is not available on this host\n";
constexpr char COREAUDIO_NAME[] = "coreaudio";
constexpr char JS_NAME[] = "js";
constexpr char SILENT[] = "";

using sound_direct_sound = declined_module<SOUND, DSOUND_NAME, DSOUND_LINE>;
using sound_xaudio2 = declined_module<SOUND, XAUDIO2_NAME, XAUDIO2_LINE>;
using sound_coreaudio = declined_module<SOUND, COREAUDIO_NAME, SILENT>;
using sound_js = declined_module<SOUND, JS_NAME, SILENT>;

} // namespace

module_type const SOUND_DSOUND = &module_creator<sound_direct_sound>;
module_type const SOUND_XAUDIO2 = &module_creator<sound_xaudio2>;
module_type const SOUND_COREAUDIO = &module_creator<sound_coreaudio>;
module_type const SOUND_JS = &module_creator<sound_js>;
