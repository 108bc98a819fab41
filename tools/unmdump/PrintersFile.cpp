/*
 * Turns a JSON file into CActivePrinter records: the bytes are read whole, parsed, required to be
 * an array, and handed element by element to PrinterFromJson. The first failure ends the run with
 * false and one line in error, worded to follow a file name.
 */
#include "PrintersFile.h"

#include "JsonRecords.h"

#include <windows.h>

namespace {

// 0, or the error code of the failed open or read.
DWORD ReadWholeFile(const char* path, std::string& bytes)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    DWORD failure = 0;
    char chunk[16384];
    for (;;) {
        DWORD read = 0;
        // End of file is a successful ReadFile with a count of zero, so the result is tested first
        // and the count after it.
        if (!ReadFile(file, chunk, sizeof chunk, &read, nullptr)) {
            // Saved before CloseHandle, which may change the thread's last error.
            failure = GetLastError();
            break;
        }
        if (read == 0)
            break;
        bytes.append(chunk, read);
    }
    CloseHandle(file);
    return failure;
}

// nlohmann's messages begin with "[json.exception.parse_error.101] ".
std::string OneLine(const char* what)
{
    std::string text = what;
    if (!text.empty() && text[0] == '[') {
        const std::size_t close = text.find("] ");
        if (close != std::string::npos)
            text.erase(0, close + 2);
    }
    for (char& c : text) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return text;
}

} // namespace

bool ReadPrintersFile(const char* path, std::vector<CActivePrinter>& printers, std::string& error)
{
    printers.clear();
    std::string bytes;
    if (const DWORD failure = ReadWholeFile(path, bytes)) {
        error = failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND
                    ? "does not exist"
                    : "cannot be read (error " + std::to_string(failure) + ")";
        return false;
    }
    Json document;
    try {
        document = Json::parse(bytes);
    } catch (const Json::parse_error& e) {
        error = "is not JSON: " + OneLine(e.what());
        return false;
    }
    if (!document.is_array()) {
        error = "must hold a JSON array of printer records";
        return false;
    }
    std::size_t index = 0;
    for (const Json& value : document) {
        // Raised before use, so messages count from 1.
        ++index;
        CActivePrinter printer;
        std::string reason;
        if (!PrinterFromJson(value, printer, reason)) {
            error = "printer " + std::to_string(index) + ": " + reason;
            // Records read before the bad one stay in printers; the vector is complete only when
            // the result is true.
            return false;
        }
        printers.push_back(printer);
    }
    return true;
}
