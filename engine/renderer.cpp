/*
 * Implements the device-independent half of the renderer: three resource caches, and the screen
 * and viewport figures. A cache lookup turns a definition into its text key, returns the element
 * of that name, or has the implementing renderer's factory build one and appends it. Lookups do
 * not count as uses; Acquire and Release change the count by which ReleaseUnused decides what to
 * delete. Viewport fractions are measured against the stored screen size, which starts at 0, so a
 * resolution must be set before SetViewport can give a viewport with any area.
 */
#include "engine/renderer.h"

#include <cstring>
#include <memory>
#include <ostream>

namespace
{
// A screen fraction times a pixel size, truncated toward zero. Values outside the int range, and
// values that are not numbers, are pinned first: converting them would be undefined.
std::int64_t PixelsOf(std::int32_t _size, float _fraction)
{
    const double value = static_cast<double>(_size) * static_cast<double>(_fraction);
    // Only NaN differs from itself, for example a screen size of 0 times an infinite fraction. It
    // must be caught first, since both range tests below are false for it and it would reach the
    // cast.
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    // The lower limit is returned as a subtraction because 2147483648 on its own does not fit a
    // 32-bit int.
    if (value <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<std::int64_t>(value);
}

// The title line of one cache, then one line per element from head to tail.
template <class T, class line_t>
void PrintCache(std::ostream& _stream, const char* _title, std::uint64_t _total,
                const node_list_c<T>& _elements, line_t _line)
{
    // The shift divides by 1024 and rounds down, separately for the total and for each element:
    // two elements of 1536 print 1 KB each under a total of 3 KB.
    _stream << _title << (_total >> 10) << " KB, " << _elements.GetCount() << " element(s)\n";
    for (const T* element = _elements.GetHead(); element; element = node_list_c<T>::Next(element))
        _line(*element);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Elements

texture_c::texture_c(const char* _name, const texture_def_c& _definition)
    : named_node_c<texture_c>(_name), definition(_definition), useCount(0)
{
}

texture_c::~texture_c() = default;

std::int32_t texture_c::GetWidth() const
{
    return 0;
}

std::int32_t texture_c::GetHeight() const
{
    return 0;
}

std::int32_t texture_c::GetBitsPerPixel() const
{
    return 0;
}

// A texture class that does not override this adds 0 to the cache total.
std::uint32_t texture_c::GetTexelCount() const
{
    return 0;
}

font_c::font_c(const char* _name, const font_def_c& _definition)
    : named_node_c<font_c>(_name), definition(_definition), useCount(0)
{
}

font_c::~font_c() = default;

std::uint32_t font_c::GetMemorySize() const
{
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Caches

geometry_c* geometry_cache_c::Find(const geometry_def_c& _definition)
{
    const string_c key = _definition.ToString();
    // Definitions with the same text form share one element, so a difference that the text leaves
    // out cannot produce a second geometry.
    if (geometry_c* found = FindByKey(key))
        return found;
    return Add(CreateGeometry(key.c_str(), _definition));
}

std::uint64_t geometry_cache_c::GetTotal() const
{
    std::uint64_t total = 0;
    for (const geometry_c* element = elements.GetHead(); element;
         element = node_list_c<geometry_c>::Next(element))
        total += element->GetMemorySize();
    return total;
}

void geometry_cache_c::PrintStatistics(std::ostream& _stream) const
{
    PrintCache(_stream, "Geometry Cache: ", GetTotal(), elements,
               [&](const geometry_c& _element)
               {
                   _stream << _element.GetName() << ", " << (_element.GetMemorySize() >> 10) << " KB, "
                           << _element.GetUseCount() << " hit(s)\n";
               });
}

texture_c* texture_cache_c::Find(const texture_def_c& _definition)
{
    string_c key;
    _definition.ToString(key);
    if (texture_c* found = FindByKey(key))
        return found;
    // A new texture starts with a use count of 0, so the next ReleaseUnused deletes it unless the
    // caller has acquired it.
    return Add(CreateTexture(key.c_str(), _definition));
}

std::uint64_t texture_cache_c::GetTotal() const
{
    // Each figure is 32 bits wide; the 64-bit sum keeps many large textures from wrapping the
    // total.
    std::uint64_t total = 0;
    for (const texture_c* element = elements.GetHead(); element;
         element = node_list_c<texture_c>::Next(element))
        total += element->GetTexelCount();
    return total;
}

void texture_cache_c::PrintStatistics(std::ostream& _stream) const
{
    PrintCache(_stream, "Texture Cache: ", GetTotal(), elements,
               [&](const texture_c& _element)
               {
                   _stream << _element.GetName() << ", " << _element.GetWidth() << "x" << _element.GetHeight()
                           << "x" << _element.GetBitsPerPixel() << ", " << (_element.GetTexelCount() >> 10)
                           << " KB, " << _element.GetUseCount() << " hit(s)\n";
               });
}

void texture_cache_c::Prepare(texture_c* _texture)
{
    if (!Contains(_texture))
        return;
    const texture_def_c definition(_texture->GetDefinition());
    // The factory is called directly because Find would return the cached texture itself. The
    // fresh one never enters the list and is deleted on return, after Assign has taken what it
    // needs.
    std::unique_ptr<texture_c> fresh(CreateTexture(_texture->GetName().c_str(), definition));
    // When the factory returns null, the cached texture keeps its present state.
    if (fresh)
        _texture->Assign(*fresh);
}

font_c* font_cache_c::Find(const font_def_c& _definition)
{
    string_c key;
    _definition.ToString(key);
    if (font_c* found = FindByKey(key))
        return found;
    return Add(CreateFont(key.c_str(), _definition));
}

std::uint64_t font_cache_c::GetTotal() const
{
    std::uint64_t total = 0;
    for (const font_c* element = elements.GetHead(); element; element = node_list_c<font_c>::Next(element))
        total += element->GetMemorySize();
    return total;
}

void font_cache_c::PrintStatistics(std::ostream& _stream) const
{
    PrintCache(_stream, "Font Cache: ", GetTotal(), elements,
               [&](const font_c& _element)
               {
                   _stream << _element.GetName() << ", " << (_element.GetMemorySize() >> 10) << " KB, "
                           << _element.GetUseCount() << " hit(s)\n";
               });
}

// ---------------------------------------------------------------------------------------------
// renderer_c

renderer_c::renderer_c()
    : screenWidth(0), screenHeight(0), pixelAspect(1.0f), viewportX(0), viewportY(0), viewportWidth(0),
      viewportHeight(0), halfViewportWidth(0.0f), halfViewportHeight(0.0f), viewportAspect(1.0f)
{
}

// Elements still cached are deleted by the base class destructors, after the implementing
// renderer's own members are gone, so an element's destructor must not depend on those members.
renderer_c::~renderer_c() = default;

void renderer_c::SetViewport(float _x, float _y, float _width, float _height, float _aspect)
{
    // The sums below are done in 64 bits because an offset plus a size, each up to 2147483647,
    // would overflow 32.
    std::int64_t x = PixelsOf(screenWidth, _x);
    std::int64_t y = PixelsOf(screenHeight, _y);
    std::int64_t width = PixelsOf(screenWidth, _width);
    std::int64_t height = PixelsOf(screenHeight, _height);
    // The part left of the screen is cut off the width, so the right edge stays put: on a screen
    // 640 wide, x -0.25 and width 0.5 give -160 and 320, which become 0 and 160.
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    if (x > screenWidth)
        x = screenWidth;
    if (y > screenHeight)
        y = screenHeight;
    if (width < 0)
        width = 0;
    if (height < 0)
        height = 0;
    // With x already at most screenWidth, the remaining width cannot be negative.
    if (x + width > screenWidth)
        width = screenWidth - x;
    if (y + height > screenHeight)
        height = screenHeight - y;

    viewportX = static_cast<std::int32_t>(x);
    viewportY = static_cast<std::int32_t>(y);
    viewportWidth = static_cast<std::int32_t>(width);
    viewportHeight = static_cast<std::int32_t>(height);
    viewportAspect = _aspect;
    // Halved as a float, so an odd width of 639 gives 319.5.
    halfViewportWidth = static_cast<float>(viewportWidth) * 0.5f;
    halfViewportHeight = static_cast<float>(viewportHeight) * 0.5f;
    OnViewport(viewportX, viewportY, viewportWidth, viewportHeight);
}

void renderer_c::SetResolution(std::int32_t _width, std::int32_t _height)
{
    SetResolutionAndAspect(_width, _height, _width, _height);
}

void renderer_c::SetResolutionAndAspect(std::int32_t _width, std::int32_t _height, std::int32_t _aspect_x,
                                        std::int32_t _aspect_y)
{
    screenWidth = _width < 1 ? 0 : _width;
    screenHeight = _height < 1 ? 0 : _height;
    // A 640 by 480 shape gives 1920 / 1920 = 1, and 1280 by 720 gives 2880 / 3840 = 0.75.
    if (_aspect_x > 0 && _aspect_y > 0)
        pixelAspect = (4.0f * static_cast<float>(_aspect_y)) / (3.0f * static_cast<float>(_aspect_x));
    else
        pixelAspect = 1.0f;
    // Called last, so the handler already reads the new screen size and pixel aspect.
    OnResolution(_width, _height);
}

void renderer_c::AddMessage(const char* _text)
{
    // The length is tested before appending, so a message that starts below the limit is added
    // whole and may end beyond it.
    if (messageText.GetLength() >= kMessageLimit)
        return;
    // A null text still adds an empty line.
    if (_text)
        messageText += _text;
    messageText += '\n';
}

void renderer_c::PrintStatistics(std::ostream& _stream)
{
    // The cache names are needed: an unqualified call would pick this function again.
    geometry_cache_c::PrintStatistics(_stream);
    _stream << '\n';
    texture_cache_c::PrintStatistics(_stream);
    _stream << '\n';
    font_cache_c::PrintStatistics(_stream);
}

char* CopyStringBounded(char* _destination, const char* _source, std::size_t _count)
{
    std::size_t copied = 0;
    if (_source)
        for (; copied < _count && _source[copied]; ++copied)
            _destination[copied] = _source[copied];
    // A null source gives an empty string. With _count 3, "abcd" becomes "abc" and the NUL goes
    // into the fourth byte.
    _destination[copied] = '\0';
    return _destination;
}
