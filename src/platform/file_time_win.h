// A file time to and from the Windows FILETIME. Included by the Windows sources only.
#pragma once

#ifdef _WIN32
#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/file_times.h"
#include "platform/win_text.h"

namespace zelvo::platform {

// FILETIME counts 100-nanosecond steps since 1601-01-01 UTC.
inline constexpr std::int64_t FILETIME_TICKS_PER_SECOND = 10'000'000;
inline constexpr std::int64_t FILETIME_EPOCH_SECONDS = 11'644'473'600;  // from 1601 to 1970

inline FileTime from_filetime(const FILETIME& ft) {
    const std::uint64_t ticks = (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    const auto per_second = static_cast<std::uint64_t>(FILETIME_TICKS_PER_SECOND);
    return FileTime::from_parts(static_cast<std::int64_t>(ticks / per_second) - FILETIME_EPOCH_SECONDS,
                                static_cast<std::int64_t>(ticks % per_second) * 100);
}

// Rounded down to the 100 ns a FILETIME keeps, so that a time before 1970 does not move up into
// the next second. A time outside what the system takes is clamped: 1601-01-01 plus one step at
// the earliest (a FILETIME of 0 tells SetFileTime to leave the time alone), and the largest
// FILETIME the system converts at the latest (in the year 30828).
inline FILETIME to_filetime(FileTime t) {
    constexpr std::int64_t MAX_TICKS = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t MAX_SECONDS = MAX_TICKS / FILETIME_TICKS_PER_SECOND - FILETIME_EPOCH_SECONDS;
    std::int64_t ticks = 0;
    if (t.seconds < -FILETIME_EPOCH_SECONDS)
        ticks = 1;
    else if (t.seconds >= MAX_SECONDS)
        ticks = MAX_TICKS;
    else
        ticks = std::max<std::int64_t>(
            1, (t.seconds + FILETIME_EPOCH_SECONDS) * FILETIME_TICKS_PER_SECOND + t.nanoseconds / 100);
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) & 0xffffffffULL);
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
    return ft;
}

}  // namespace zelvo::platform
#endif
