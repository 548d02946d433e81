// Test access to what the X server shows: the screen read by `xwd` and converted by ImageMagick,
// independently of anything the OpenGL device reports about its own buffers.
#pragma once

#include <vector>

#include "platform/win/win_types.h"

namespace x_screen_test
{
// True when xwd and ImageMagick's convert are on the PATH.
bool HaveScreenTools();
// True while a shown window whose name is not "test" is on the screen: another test's window,
// which may cover the area read and takes the keyboard focus where no window manager runs.
bool OthersShown();
// The screen's pixels inside _rect as RGB bytes, row by row from the top; empty when the tools are
// missing or the read came short.
std::vector<BYTE> ScreenPixels(const RECT& _rect);
// The same pixels asked of the X server directly, over one connection kept for the process: cheap
// enough to watch the screen many times a second. Empty without a display or outside the screen.
std::vector<BYTE> ScreenPixelsNow(const RECT& _rect);
} // namespace x_screen_test
