// State of the system browser that outlives its menus: the flag that makes the full browser
// drop its cached data and rebuild when it is next activated.
#ifndef ZELK_FRONTEND_UI_UIGLOBALS_H
#define ZELK_FRONTEND_UI_UIGLOBALS_H

struct ui_globals
{
    // Set by menus whose changes the browser's caches cannot follow (video, sound, folders,
    // the UI's look); cleared by the browser when it rebuilds.
    static inline bool reset = false;
};

#endif
