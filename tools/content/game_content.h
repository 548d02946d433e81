// The content generator's whole run: every sound, model, scene and image of the game under one root.
#pragma once

#include <string>

#include "tools/content/level_content.h"

// Sounds, HUD, levels (shaped by _options), creatures and menus under _root, in that order.
void MakeGameContent(const std::string& _root, const level_content_options_c& _options = {});
