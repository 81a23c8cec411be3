// The sound system's streams: a device's sound stream and the views of its input and output
// buffers that a stream update reads and fills.
#ifndef ZELK_EMU_SOUND_H
#define ZELK_EMU_SOUND_H

class sound_stream;
class read_stream_view;
class write_stream_view;

#endif
