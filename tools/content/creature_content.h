// The creatures' content for every level: the four chickens' and the rooster's animation scenes (flat
// coloured boxes, each creature facing -z in its own space), the egg and the broken egg, the five
// behaviour scripts (the level content writes the creature counts and rooster routes). Every run
// writes the same bytes.
#pragma once

#include <string>
#include <vector>

// The throw's whole length and the moment the egg leaves the hand, and how long the dying scenes run.
constexpr float creature_throw_seconds = 1.5f;
constexpr float creature_release_seconds = 0.8f;
constexpr float creature_hit_seconds = 0.32f;
constexpr float creature_dying_seconds = 5.0f;

// The animation scenes of one level folder, relative to it.
std::vector<std::string> CreatureSceneFiles();

// Writes the creature files into each level folder under _root (made by MakeLevelContent first);
// throws std::runtime_error on a write failure.
void MakeCreatureContent(const std::string& _root);
