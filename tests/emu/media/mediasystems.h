// Test systems for the media tests: one driver class whose configuration a test installs, and
// records linked as parents and compatible systems (with a loop) for the hash-file walk.
#ifndef ZELK_TESTS_EMU_MEDIA_MEDIASYSTEMS_H
#define ZELK_TESTS_EMU_MEDIA_MEDIASYSTEMS_H

#include "emu/driver.h"
#include "emu/gamedrv.h"

#include <functional>

namespace zelk::test
{

class media_state : public driver_device
{
public:
    using configure_function = std::function<void(machine_config &, device_t &)>;

    media_state(machine_config const &mconfig, device_type type, char const *tag);
    void media_config(machine_config &config);

    static inline configure_function s_configure;
};

// Installs the configuration of the media systems for one scope.
class media_configuration
{
public:
    explicit media_configuration(media_state::configure_function configure)
    {
        media_state::s_configure = std::move(configure);
    }
    ~media_configuration() { media_state::s_configure = nullptr; }
    media_configuration(media_configuration const &) = delete;
    media_configuration &operator=(media_configuration const &) = delete;
};

} // namespace zelk::test

// medsys: plain. hsclone: parent hsparent, compatible with hscompat, which is compatible with
// hscompat2. hsloopa and hsloopb are compatible with each other.
extern game_driver const driver_medsys;
extern game_driver const driver_hsparent;
extern game_driver const driver_hsclone;
extern game_driver const driver_hscompat;
extern game_driver const driver_hscompat2;
extern game_driver const driver_hsloopa;
extern game_driver const driver_hsloopb;

#endif
