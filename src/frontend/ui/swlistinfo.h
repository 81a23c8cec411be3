// One part of one software item as the selection menus see it from one system, or the system
// itself started without software. Self-contained: every text is copied out of the list.
#ifndef ZELK_FRONTEND_UI_SWLISTINFO_H
#define ZELK_FRONTEND_UI_SWLISTINFO_H

#include "emu/softlist.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class game_driver;

struct ui_software_info
{
    ui_software_info(software_info const &item, software_part const &part, game_driver const &driver,
                     std::string const &listname, std::string const &instance, std::string const &devicetype);
    explicit ui_software_info(game_driver const &driver);

    // A copy's alternate titles refer into its own info entries; a move keeps them.
    ui_software_info(ui_software_info const &that);
    ui_software_info(ui_software_info &&that) = default;
    ui_software_info &operator=(ui_software_info const &that);
    ui_software_info &operator=(ui_software_info &&that) = default;
    ~ui_software_info() = default;

    std::string shortname;
    std::string longname;
    std::string parentname;
    std::string year;
    std::string publisher;
    software_support supported = software_support::YES;
    std::string part;
    game_driver const *driver;
    std::string listname;
    std::string interface;
    std::string instance;
    std::uint8_t startempty = 0;
    std::string parentlongname;
    std::string infotext;
    std::string devicetype;
    std::vector<software_info_item> info;
    std::vector<std::reference_wrapper<std::string const>> alttitles;
    bool available = false;

private:
    void rebuild_alttitles();
};

#endif
