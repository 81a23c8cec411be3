// A host time: seconds since the epoch with its local and UTC calendar fields.
#ifndef ZELK_EMU_SYSTIME_H
#define ZELK_EMU_SYSTIME_H

#include "lib/util/coretypes.h"

#include <ctime>

struct system_time
{
    struct full_time
    {
        // Copies the calendar fields; the year becomes the full year.
        void set(struct tm &t) noexcept;

        u8 second = 0;
        u8 minute = 0;
        u8 hour = 0;
        u8 mday = 0;
        u8 month = 0;   // 0 to 11
        s32 year = 0;   // full year
        u8 weekday = 0; // 0 = Sunday
        u16 day = 0;    // day of the year from 0
        u8 is_dst = 0;
    };

    // The epoch.
    system_time() noexcept;
    explicit system_time(s64 t) noexcept;

    // A time the host cannot convert leaves that calendar at its zero fields.
    void set(s64 t) noexcept;

    s64 time = 0;
    full_time local_time;
    full_time utc_time;
};

#endif
