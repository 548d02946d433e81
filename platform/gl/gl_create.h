// What the program calls at start-up to run on the OpenGL device.
#pragma once

// Makes Direct3DCreate9 hand out the OpenGL Direct3D object from now on.
void UseGLDirect3D9();
