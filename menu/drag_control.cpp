/*
 * Gives draggable items their scene, animation and pointer test, and lets a square collect such
 * items as plain pointers. The item reads its clips once from the script, then Process places and
 * animates the scene that Render draws. The square only stores its attachments and owns none of
 * them.
 */
#include "menu/drag_control.h"

#include <algorithm>

#include "engine/scene.h"
#include "menu/control_common.h"

// ---- Drag item ----------------------------------------------------------------------------------

drag_item_control_c::drag_item_control_c(const char* _name, const char* _definition_file,
                                         renderer_c* _renderer, audio_c* _audio,
                                         string_array_c* _string_table)
    : placed_control_c(_name, _definition_file, _renderer, _audio, _string_table)
{
    // Has to precede Disable, which plays a clip read from the script.
    ProcessScript();
    Disable(true);
}

drag_item_control_c::~drag_item_control_c()
{
    // The attached scene is only let go, not deleted, since the item does not own it.
    attachedScene = nullptr;
}

void drag_item_control_c::ProcessScript()
{
    if (!script)
        return;
    const script_record_c& record = script->GetRecord();
    while (const char* keyword = script->NextRecord())
    {
        // The item plays no sounds.
        ReadBodyRecord(keyword, record, nullptr, nullptr);
    }
}

void drag_item_control_c::Process(float _time)
{
    PlaceAndFollowPointer(_time);
    AnimateScene(_time);
    // Kept for Disable, which starts its clip at this time.
    now = _time;
}

void drag_item_control_c::Render()
{
    // An attached scene suppresses the item's own scene and is not drawn here either.
    if (attachedScene == nullptr && scene)
        scene->Draw();
}

void drag_item_control_c::Disable(bool _enable)
{
    EnableAndPlay(_enable, clips[clip_enabled], clips[clip_disabled], scene.get(), now);
}

// ---- Drag square --------------------------------------------------------------------------------

drag_square_control_c::drag_square_control_c(const char* _name, renderer_c* _renderer, audio_c* _audio,
                                             string_array_c* _string_table)
    : placed_control_c(_name, nullptr, _renderer, _audio, _string_table)
{
}

drag_square_control_c::~drag_square_control_c() = default;

void drag_square_control_c::AddDragItem(any_menu_control_c* _item)
{
    // Null and items already attached are ignored. Items are compared by address, so two controls
    // with the same name can both be attached.
    if (_item == nullptr || std::find(items.begin(), items.end(), _item) != items.end())
        return;
    items.push_back(_item);
}
