// RIFF WAVE files as cassette images: cassette_image::wavfile_format. Reading walks the chunks
// inside the file (a chunk that would run past the end, a "fmt " chunk without channels, rate
// or a known sample size, or "data" before "fmt " refuse the file); writing always makes a
// 44-byte header and 16-bit samples, and refuses a tape whose data would not fit the 32-bit
// sizes.
#ifndef ZELK_FORMATS_WAVFILE_H
#define ZELK_FORMATS_WAVFILE_H

#include "cassimg.h"

cassette_image::error wavfile_identify(cassette_image *cassette, cassette_image::Options *opts);
cassette_image::error wavfile_load(cassette_image *cassette);
cassette_image::error wavfile_save(cassette_image *cassette, cassette_image::Info const *info);

#endif
