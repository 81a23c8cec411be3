// Hash files: "<system>.hsi" along the hash path attaches extra information to known media,
// identified by their CRC-32 and SHA-1.
#ifndef ZELK_EMU_HASHFILE_H
#define ZELK_EMU_HASHFILE_H

#include <string>

class device_image_interface;
class game_driver;

namespace util
{
class hash_collection;
}

// The extra information the system, its compatible systems or its parents record for the
// hashes; false, silently, when there is none.
bool hashfile_extrainfo(char const *hash_path, game_driver const &system, util::hash_collection const &hashes,
                        std::string &result);
// The same for the image device's own hashes and its machine configuration's system.
bool hashfile_extrainfo(device_image_interface &image, std::string &result);

#endif
