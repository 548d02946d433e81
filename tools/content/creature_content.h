// The creatures' content for every level: the four chickens' and the rooster's animation scenes
// (smooth, feather-textured birds, each facing -z in its own space, a walker's feet at its walking
// height below its origin, a flyer's origin in its body), their plumage images, the egg and the
// broken egg, the five behaviour scripts (the level content writes the creature counts and rooster
// routes), and each level's loading picture. Every run writes the same bytes.
#pragma once

#include <string>
#include <vector>

// The throw's whole length and the moment the egg leaves the hand, and how long the dying scenes run.
constexpr float creature_throw_seconds = 1.5f;
constexpr float creature_release_seconds = 0.8f;
constexpr float creature_hit_seconds = 0.32f;
constexpr float creature_dying_seconds = 5.0f;

// How far above the ground the game places each walking kind's moving scene: its feet stand that
// far below its origin.
constexpr float slim_walking_height = 1.05f;
constexpr float fat_walking_height = 1.2f;

// The animation scenes of one level folder, relative to it.
std::vector<std::string> CreatureSceneFiles();

// Writes the creature files into each level folder under _root (made by MakeLevelContent first);
// throws std::runtime_error on a write failure.
void MakeCreatureContent(const std::string& _root);
