// The step from the process entry to the game's WinMain.
#pragma once

#include "platform/win/win_window.h"

using WINMAIN = int (*)(HINSTANCE _instance, HINSTANCE _previous, char* _command_line, int _show);

// Sets the "C" numeric locale, joins the arguments after the program name with single blanks into
// the command line (empty without arguments), and returns _win_main (this program's instance, null,
// the command line, SW_SHOWDEFAULT). When a start of the video was left waiting for a display
// (VideoStartLeftWaiting), the process ends here with that code, its output flushed and no exit
// handler run.
int CallWinMain(int _argc, char** _argv, WINMAIN _win_main);
