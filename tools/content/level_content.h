// The four levels' content: per level the creature counts, the settings, the five location lists and
// the level scene. A level scene holds a camera first, a sun without shadows and
// an ambient light, the textured ground about 6 units below the player, fences, crates, hay, rocks,
// bushes and trees as props (kept off the lines the creatures run along), and, beyond the play
// area, a sky box, distant hills (a terrain), a forest ring and the effects of each level: a sun
// flare everywhere, a pond (water) with sprites in levels 2 to 4, and a chimney's smoke (an
// emitter), a bird with its trail and a camp fire (an animated sprite) in level 3. Every run writes
// the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/maths.h"

struct level_content_options_c
{
    // Seconds of each level's clock; 0 keeps each level's own.
    std::uint32_t level_time = 0;
    // Points each level asks for; negative keeps each level's own.
    std::int32_t level_points = -1;
    // Every level starts its walking chickens at one place straight ahead of the player, with
    // nothing placed on the line between (the end-to-end tests hold their aim there).
    bool aim_line = false;
};

struct level_content_info_c
{
    const char* directory;
    // The item index of the ground in the level scene.
    std::uint32_t ground_index;
    std::uint32_t level_time;
    std::uint32_t level_points;
    // Slim flying, slim walking, fat flying and fat walking chickens.
    std::uint32_t chickens[4];
};

// The four levels, in order.
const std::vector<level_content_info_c>& LevelContent();

// Every file that MakeLevelContent writes, relative to the content root with forward slashes.
std::vector<std::string> LevelContentFiles();

// The ground's height under the player and how far it reaches on x and z (each way).
constexpr float ground_height = -6.0f;
constexpr float ground_reach = 150.0f;

// The yaw range the game allows in levels 1 and 2, as angles atan2(x, z) of the ground points
// straight ahead: the player sees (x, z) in the middle of the view when its angle lies in it.
constexpr float view_angle_lowest = -0.974609f;
constexpr float view_angle_highest = 0.85957f;

// An LWO2 object of one box from _low to _high in one flat colour (fixtures use it too).
void SaveBoxObject(const std::string& _path, const vector3_c& _low, const vector3_c& _high,
                   const vector3_c& _color);

// Writes _text as the whole file; throws std::runtime_error naming the path when that fails.
void WriteText(const std::string& _path, const std::string& _text);
// A location list's text: "x z" on each line, CR LF ended.
std::string Locations(const std::vector<std::pair<float, float>>& _points);

// Writes the levels' files under _root, making the folders; throws std::runtime_error on a write
// failure.
void MakeLevelContent(const std::string& _root, const level_content_options_c& _options = {});
