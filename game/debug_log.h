// The debug log every game part writes to: "CorvisseDebug.txt" in the working directory, created
// empty at every start. Lines carry their own "\n"; the log adds nothing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

class debug_log_c
{
public:
    // _open = 1 opens the log file; any other value (or a file that cannot be opened) leaves the
    // log closed, and every Print is then ignored. A log file that cannot be opened (a FIFO or a
    // folder in its place, a folder that cannot be written) is told on stderr, naming it.
    explicit debug_log_c(std::uint32_t _open);
    debug_log_c(const debug_log_c&) = delete;
    debug_log_c& operator=(const debug_log_c&) = delete;
    ~debug_log_c();

    // printf-style; _prefix is ignored (callers pass ""). Output beyond 1023 characters is cut.
    // Each line is flushed at once so the log survives a crash. A line that cannot be written (a
    // full disk) closes the log, which is told on stderr, naming it.
    void Print(const char* _prefix, const char* _format, ...) __attribute__((format(printf, 3, 4)));
    void Close();
    bool IsOpen() const { return open != 0; }

    // The file that made the last load fail and why, as LogFailedFile last named it (empty when
    // none has since ForgetFailedFile): what the player is told when the game cannot go on.
    const std::string& GetFailedFile() const { return failedFile; }
    const std::string& GetFailedReason() const { return failedReason; }
    // "file: reason" of that file (the file alone without a reason); empty when none.
    std::string FailedFileText() const;
    void NoteFailedFile(const char* _file, const char* _reason);
    void ForgetFailedFile();

private:
    std::FILE* file = nullptr;
    std::uint32_t open = 0;
    std::string failedFile;
    std::string failedReason;
};

// A line the player must hear of even without the log (a table or setting that will not be kept):
// written to stderr, and to the log when it is open. printf-style; the line carries its own "\n".
void TellPlayer(debug_log_c* _log, const char* _format, ...) __attribute__((format(printf, 2, 3)));

// Written after the line of a load that failed: the file that failed, as the error names it (a file
// error names the file it could not read or understand), else _file when one is given.
void LogFailedFile(debug_log_c* _log, const std::exception& _error, const char* _file = nullptr);
// The same for a load that failed without an error object: _file, and _reason for the player.
void LogFailedFile(debug_log_c* _log, const char* _file, const char* _reason);
