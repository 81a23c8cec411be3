// The machine's media images: mounts the images the options name, completes the loads once
// every device has started, writes the images back into the options at exit and keeps each
// image device's working directory in the system's configuration.
#ifndef ZELK_EMU_IMAGE_H
#define ZELK_EMU_IMAGE_H

#include "lib/util/delegate.h"

#include <string>

class emu_options;
class game_driver;
class running_machine;
enum class config_type : int;
enum class config_level : int;

namespace util::xml
{
class data_node;
}

class image_manager : public delegate_late_bind
{
public:
    explicit image_manager(running_machine &machine);
    image_manager(image_manager const &) = delete;
    image_manager &operator=(image_manager const &) = delete;

    running_machine &machine() const noexcept { return m_machine; }

    // Completes the pending loads; the driver device calls it after every other device started.
    void postdevice_init();
    // Writes the images into the options, then unloads them.
    void unload_all();
    // Writes every image device's current image into its image option.
    void options_extract();
    // The options as INI text, "<system>.ini" along "inipath" when a system is given; 0 on
    // success, 1 when the file cannot be written.
    int write_config(emu_options &options, char const *filename, game_driver const *gamedrv);

    // A starting directory for image file selection.
    std::string setup_working_directory();
    // Enters a subdirectory of that name (letter case ignored) when there is one.
    bool try_change_working_directory(std::string &working_dir, std::string const &subdir);

    void config_load(config_type cfg_type, config_level cfg_level, util::xml::data_node const *parentnode);
    void config_save(config_type cfg_type, util::xml::data_node *parentnode);

private:
    running_machine &m_machine;
};

#endif
