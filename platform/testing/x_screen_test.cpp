/*
 * Reads what the X server shows inside a rectangle into RGB bytes, in two independent ways: one
 * runs xwd and convert in a shell pipeline and reads their output, the other asks the server
 * through Xlib and scales the colour channels itself. Both give an empty vector for an empty
 * rectangle or a failed read. Two shell commands tell a caller beforehand whether the tools exist
 * and whether another window is shown.
 */
#include "platform/testing/x_screen_test.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace x_screen_test
{
bool HaveScreenTools()
{
    return std::system("command -v xwd >/dev/null 2>&1 && command -v convert >/dev/null 2>&1") == 0;
}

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
    // A missing tool or a rectangle that runs off the screen gives fewer bytes than asked for; a
    // partial picture is not returned.
    if (read != pixels.size())
        return {};
    return pixels;
}

namespace
{
// Where a colour channel sits in an image's pixel values, found once per image, and its value in
// a pixel scaled to eight bits.
struct channel_c
{
    // A mask of 0 keeps top at 1, so the channel reads as 0 and nothing divides by zero.
    unsigned long mask = 0, top = 1;
    int shift = 0;

    explicit channel_c(unsigned long _mask) : mask(_mask)
    {
        if (mask == 0)
            return;
        while (((mask >> shift) & 1u) == 0)
            ++shift;
        top = mask >> shift;
    }

    BYTE operator()(unsigned long _pixel) const
    {
        // For a mask of 0xF800, shift is 11 and top is 31: a field of 31 gives 255, and one of 16
        // gives 16 x 255 / 31 = 131.
        return static_cast<BYTE>(((_pixel & mask) >> shift) * 255u / top);
    }
};
} // namespace

std::vector<BYTE> ScreenPixelsNow(const RECT& _rect)
{
    const int width = _rect.right - _rect.left, height = _rect.bottom - _rect.top;
    if (width <= 0 || height <= 0)
        return {};
    // One connection for the process: opening one per look would also let the server reset
    // between looks when no other client holds it.
    static Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return {};
    const Window root = DefaultRootWindow(display);
    XWindowAttributes screen{};
    // XGetImage on an area beyond the screen raises an X error, and the default handler for those
    // ends the process, so the rectangle is checked first.
    if (XGetWindowAttributes(display, root, &screen) == 0 || _rect.left < 0 || _rect.top < 0 ||
        _rect.right > screen.width || _rect.bottom > screen.height)
        return {};
    XImage* image = XGetImage(display, root, _rect.left, _rect.top, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};
    std::vector<BYTE> pixels(std::size_t(width) * std::size_t(height) * 3);
    const channel_c red(image->red_mask), green(image->green_mask), blue(image->blue_mask);
    std::size_t at = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const unsigned long pixel = XGetPixel(image, x, y);
            pixels[at++] = red(pixel);
            pixels[at++] = green(pixel);
            pixels[at++] = blue(pixel);
        }
    XDestroyImage(image);
    return pixels;
}
} // namespace x_screen_test
