/*
 * Runs the content makers in turn over one root, passing the options to the levels alone.
 */
#include "tools/content/game_content.h"

#include "tools/content/creature_content.h"
#include "tools/content/hud_content.h"
#include "tools/content/menu_content.h"
#include "tools/content/sounds.h"

// MakeLevelContent must precede MakeCreatureContent, which writes into the level folders; an
// exception skips the remaining steps.
void MakeGameContent(const std::string& _root, const level_content_options_c& _options)
{
    MakeSounds(_root);
    MakeHudContent(_root);
    MakeLevelContent(_root, _options);
    MakeCreatureContent(_root);
    MakeMenuContent(_root);
}
