/*
 * Runs X command-line tools through the shell so that a test can tell whether other windows are
 * showing and read back the pixels on the screen.
 */
#include "platform/x_screen_test.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace x_screen_test
{
bool HaveScreenTools()
{
    return std::system("command -v xwd >/dev/null 2>&1 && command -v convert >/dev/null 2>&1") == 0;
}

// The final grep succeeds when some visible window has a name other than exactly "test"; with no
// names to read it fails, and the answer is false.
bool OthersShown()
{
    return std::system(
               "xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | grep -qvx test") == 0;
}

std::vector<BYTE> ScreenPixels(const RECT& _rect)
{
    const int width = _rect.right - _rect.left, height = _rect.bottom - _rect.top;
    if (width <= 0 || height <= 0)
        return {};
    const std::string command = "xwd -root -silent 2>/dev/null | convert xwd:- -crop " +
                                std::to_string(width) + "x" + std::to_string(height) + "+" +
                                std::to_string(_rect.left) + "+" + std::to_string(_rect.top) +
                                " +repage -depth 8 rgb:- 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {};
    std::vector<BYTE> pixels(std::size_t(width) * std::size_t(height) * 3);
    const std::size_t read = std::fread(pixels.data(), 1, pixels.size(), pipe);
    pclose(pipe);
    // A failed command shows up here only as a short read: a 4x2 rectangle needs 4 * 2 * 3 = 24
    // bytes, and a partial picture is dropped.
    if (read != pixels.size())
        return {};
    return pixels;
}
} // namespace x_screen_test
