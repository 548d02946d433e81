// The process entry: hands the command line to the game's WinMain, on the OpenGL device.
#include "game/win_main.h"
#include "platform/gl/gl_create.h"
#include "platform/win/win_entry.h"

int main(int _argc, char** _argv)
{
    UseGLDirect3D9();
    return CallWinMain(_argc, _argv, WinMain);
}
