// INTEGRATE: temporary, removed when the module registry lands
#pragma once
class osd_font { public: virtual ~osd_font() = default; };
class osd_midi_device { public: virtual ~osd_midi_device() = default; };
