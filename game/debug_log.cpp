#include "game/debug_log.h"

#include <cstdarg>

namespace
{
constexpr const char* log_file_name = "CorvisseDebug.txt";
constexpr int line_capacity = 1024;
} // namespace

debug_log_c::debug_log_c(std::uint32_t _open)
{
    if (_open != 1)
        return;
    file = std::fopen(log_file_name, "wt");
    open = file != nullptr ? 1 : 0;
}

debug_log_c::~debug_log_c()
{
    Close();
}

void debug_log_c::Print(const char* _prefix, const char* _format, ...)
{
    if (open == 0 || _format == nullptr)
        return;
    char line[line_capacity];
    va_list arguments;
    va_start(arguments, _format);
    int length = std::vsnprintf(line, sizeof(line), _format, arguments);
    va_end(arguments);
    if (length < 0)
        return;
    if (length > line_capacity - 1)
        length = line_capacity - 1;
    std::fwrite(line, 1, static_cast<std::size_t>(length), file);
    std::fflush(file);
}

void debug_log_c::Close()
{
    if (open != 0)
        std::fclose(file);
    file = nullptr;
    open = 0;
}
