// The system's own calendar clock for the clock values.
#include "events/store_links.h"

#include <ctime>

namespace tarn {

namespace {

// Converts the C broken-down time: tm_year counts from 1900 and tm_mon from 0, so both are
// shifted, and only a positive tm_isdst counts as daylight saving.
CalendarTime FromTm(const std::tm& broken) {
    return {broken.tm_year + 1900, broken.tm_mon + 1, broken.tm_mday,     broken.tm_hour,
            broken.tm_min,         broken.tm_sec,     broken.tm_isdst > 0};
}

} // namespace

int64_t SystemCalendarClock::Now() const {
    return static_cast<int64_t>(std::time(nullptr));
}

CalendarTime SystemCalendarClock::Local(int64_t seconds) const {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm broken{};
    // When localtime_r cannot convert the seconds it returns null, and the default CalendarTime
    // (1970-01-01 00:00:00) is returned instead.
    return localtime_r(&t, &broken) ? FromTm(broken) : CalendarTime{};
}

CalendarTime SystemCalendarClock::Utc(int64_t seconds) const {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm broken{};
    return gmtime_r(&t, &broken) ? FromTm(broken) : CalendarTime{};
}

} // namespace tarn
