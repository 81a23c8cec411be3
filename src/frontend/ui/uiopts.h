// The user interface's option table, kept in ui.ini: browser search paths, behaviour switches,
// the font size, the sixteen colours (eight hex digits, alpha first) and the remembered state of
// the selection menus.
#ifndef ZELK_FRONTEND_UI_UIOPTS_H
#define ZELK_FRONTEND_UI_UIOPTS_H

#include "options.h"

class ui_options : public core_options
{
public:
    // Adds the whole table in order, keeping entries that are already there.
    ui_options();
};

#endif
