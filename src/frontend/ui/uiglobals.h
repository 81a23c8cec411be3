// State of the browsers that outlives their menus: the flag that makes the full browser drop its
// cached data and rebuild when it is next activated, and the information view shown.
#ifndef ZELK_FRONTEND_UI_UIGLOBALS_H
#define ZELK_FRONTEND_UI_UIGLOBALS_H

struct ui_globals
{
    // Set by menus whose changes the browser's caches cannot follow (video, sound, folders,
    // the UI's look); cleared by the browser when it rebuilds.
    static inline bool reset = false;
    // The information pane's view (0 the general or software list information, n the n-th
    // plug-in view) and the number of views, for systems and for software items.
    static inline unsigned char curdats_view = 0;
    static inline unsigned char curdats_total = 1;
    static inline unsigned char cur_sw_dats_view = 0;
    static inline unsigned char cur_sw_dats_total = 1;
};

#endif
