// For the test and benchmark programs whose renderer or game draws through Direct3DCreate9: the
// OpenGL device, as the game's program fills it in at start.
#include "platform/gl/gl_create.h"

namespace
{
[[maybe_unused]] const bool kGlDeviceUsed = (UseGLDirect3D9(), true);
} // namespace
