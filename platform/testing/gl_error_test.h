// Test access to OpenGL's error flags on the current context, for tests above the platform layer
// that drive the OpenGL device through the Direct3D interfaces and must see no OpenGL error.
#pragma once

#include <vector>

namespace gl_error_test
{
// Every error flag OpenGL has raised on the current context since the last call, in the order
// glGetError gives them (each reading clears one); empty when there were none.
std::vector<unsigned> TakeErrors();
} // namespace gl_error_test
