// The HUD's content, made from flat shapes and a few solid ones, most of them showing painted
// images beside them: its settings, the crosshair, the sniper scope, the clock face, the shells,
// the radar and its blips, the 21 digit models, the egg splat, the two weapons with their five
// looping scenes, and the high-score, game-over and congratulations scenes. Every run writes the
// same bytes.
#pragma once

#include <string>
#include <vector>

// Every file that MakeHudContent writes, relative to the content root with forward slashes.
const std::vector<std::string>& HudContentFiles();

// Seconds that the game-over and congratulations scenes play.
constexpr float picture_seconds = 3.5f;

// Writes the HUD's files under _root, making the folders; throws std::runtime_error on a write
// failure.
void MakeHudContent(const std::string& _root);
