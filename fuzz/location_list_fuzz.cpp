// A level's location list: the input read as a list of points and as a list of start locations,
// with the log open (it is made anew, empty, for every input); a damaged one is refused by both.
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_input_folder.h"
#include "game/debug_log.h"
#include "game/level.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _data, std::size_t _size)
{
    // The log is a file of the working directory.
    const fuzz_input_folder_c folder("location_list", true);
    const std::string file = folder.Write("Locations.zvk", _data, _size);
    debug_log_c log(1);
    std::vector<level_point_c> points;
    std::vector<level_start_c> starts;
    const bool read_points =
        level_c::ReadLocationList(&log, file.c_str(), "- Reading Locations: %s\n", points);
    const bool read_starts =
        level_c::ReadLocationList(&log, file.c_str(), "- Reading Starting Locations: %s\n", starts);
    // A damaged list is refused whatever its records, and leaves no location behind.
    if (read_points != read_starts || (!read_points && (!points.empty() || !starts.empty())))
        std::abort();
    // A location a line, and every line takes at least one byte.
    if (points.size() > _size || starts.size() != points.size())
        std::abort();
    for (const level_start_c& start : starts)
        if (start.lastUse != 0.0f)
            std::abort();
    return 0;
}
