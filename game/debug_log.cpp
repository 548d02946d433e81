/*
 * Keeps a text log that the program can do without, and remembers the last file that failed. Print
 * writes and flushes each line, and closes the log at the first write error, after which further
 * calls return at once. TellPlayer sends a message to stderr and also to a log when given one.
 * LogFailedFile boils an exception down to a name and a reason, logs the name and stores both for
 * FailedFileText.
 */
#include "game/debug_log.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "base/file.h"
#include "platform/win/win_crt.h"

namespace
{
constexpr const char* log_file_name = "CorvisseDebug.txt";
constexpr int line_capacity = 1024;
} // namespace

debug_log_c::debug_log_c(std::uint32_t _open)
{
    if (_open != 1)
        return;
    // Through the platform's file calls, which refuse a FIFO rather than wait for it to be read.
    file = win::fopen(log_file_name, "wt");
    open = file != nullptr ? 1 : 0;
    if (open == 0)
        TellPlayer(nullptr, "Can't Open Debug Log \"%s\": the game runs without it\n", log_file_name);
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
    // vsnprintf returns the length the full text needs, not what fitted. A text of 1500 characters
    // is cut to the 1023 in the buffer.
    if (length > line_capacity - 1)
        length = line_capacity - 1;
    const bool written =
        std::fwrite(line, 1, static_cast<std::size_t>(length), file) == static_cast<std::size_t>(length);
    // The flush stands first so that it happens even after a short write, and each line leaves the
    // program's buffer before the caller goes on.
    if (std::fflush(file) == 0 && written)
        return;
    // A full disk (or a failing one): the game runs on without its log, and says so once, since
    // nothing more is written to it. Nothing waits or tries again.
    const int error = errno;
    // errno was copied beforehand because closing can change it. The message below passes no log,
    // which keeps it from coming back into Print.
    Close();
    TellPlayer(nullptr, "Can't Write Debug Log \"%s\" (%s): the game runs on without it\n", log_file_name,
               std::strerror(error));
}

// Clearing the flag makes a repeated call harmless to the handle, as when the destructor runs
// after a write error has already closed the file.
void debug_log_c::Close()
{
    if (open != 0)
        std::fclose(file);
    file = nullptr;
    open = 0;
}

void TellPlayer(debug_log_c* _log, const char* _format, ...)
{
    char line[line_capacity];
    va_list arguments;
    va_start(arguments, _format);
    const int length = std::vsnprintf(line, sizeof(line), _format, arguments);
    va_end(arguments);
    if (length < 0)
        return;
    std::fputs(line, stderr);
    std::fflush(stderr);
    // The finished text goes through "%s", so a percent sign in a file name is not taken as a
    // format again.
    if (_log != nullptr)
        _log->Print("", "%s", line);
}

// Null becomes an empty string, since a std::string cannot be assigned from null. A later failure
// replaces an earlier one.
void debug_log_c::NoteFailedFile(const char* _file, const char* _reason)
{
    failedFile = _file != nullptr ? _file : "";
    failedReason = _reason != nullptr ? _reason : "";
}

std::string debug_log_c::FailedFileText() const
{
    // With a name and no reason the name stands alone, without a trailing colon; with no name the
    // result is empty.
    if (failedFile.empty() || failedReason.empty())
        return failedFile;
    return failedFile + ": " + failedReason;
}

void debug_log_c::ForgetFailedFile()
{
    failedFile.clear();
    failedReason.clear();
}

void LogFailedFile(debug_log_c* _log, const std::exception& _error, const char* _file)
{
    if (_log == nullptr)
        return;
    const auto* file_error = dynamic_cast<const file_error_c*>(&_error);
    // The name carried by the exception wins over the caller's, as it tells which file actually
    // failed; _file serves when there is none.
    const char* name = file_error != nullptr && !file_error->GetFileName().IsEmpty()
                           ? file_error->GetFileName().c_str()
                           : _file;
    LogFailedFile(_log, name, _error.what());
}

void LogFailedFile(debug_log_c* _log, const char* _file, const char* _reason)
{
    // Without a name nothing is logged and the previously noted failure stays.
    if (_log == nullptr || _file == nullptr || *_file == 0)
        return;
    _log->Print("", "  - Failed File: %s\n", _file);
    _log->NoteFailedFile(_file, _reason);
}
