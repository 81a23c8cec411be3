// Host libraries that print on their own (ALSA's "ALSA lib ..." lines, the JACK client's notes
// that PortAudio's JACK host API brings, the Wayland client's complaint about XDG_RUNTIME_DIR)
// speak through the verbose channel instead: a host without a sound device or compositor gets
// zelk's own warning, not a page of their chatter.
#ifndef ZELK_LIB_OSDCORE_LIBMESSAGES_H
#define ZELK_LIB_OSDCORE_LIBMESSAGES_H

// Installs the process's one handler for each library, once; later calls do nothing. JACK's
// handlers are set only when the JACK client library is loaded.
void osd_route_library_messages() noexcept;

#endif
