// The renderer's exception. The resource factories of an implementing renderer throw it with one of
// their fixed messages ("Non integral geometry!", "Invalid texture image!", ...); the engine's caches
// let it pass to whoever asked for the resource.
#pragma once

#include <stdexcept>

class d3d_error_c : public std::runtime_error
{
public:
    explicit d3d_error_c(const char* _message) : std::runtime_error(_message ? _message : "") {}
};
