// The process entry: hands the command line to the game's WinMain.
#include "game/win_main.h"
#include "platform/win/win_entry.h"

int main(int _argc, char** _argv)
{
    return CallWinMain(_argc, _argv, WinMain);
}
