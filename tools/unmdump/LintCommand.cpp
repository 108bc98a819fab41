// "unmdump lint": the file side of the script checks. It finds the scripts
// (as given, or as discovery finds them), reads their bytes, has Lint.cpp
// check them, and writes the findings.
#include "Commands.h"

#include "AnsiText.h"
#include "Lint.h"
#include "env/Handles.h"
#include "env/PathRecordException.h"
#include "scripts/ScriptDiscovery.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>

namespace {

// A script named with characters the ANSI code page cannot hold reaches the
// program with "?" in their place (C:\????\RDSCRIPT.unm). The argument as
// typed, in UTF-8, when the given name is such a one; else "".
std::string UnheldArgument(const std::string& given)
{
    if (given.find('?') == std::string::npos || GetACP() == CP_UTF8)
        return {};
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments)
        return {};
    std::string typed;
    for (int i = 1; i < count && typed.empty(); ++i) {
        BOOL usedDefault = FALSE;
        char ansi[TEXT_SIZE * 2] = {};
        const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, arguments[i], -1, ansi, sizeof ansi, "?",
                                          &usedDefault);
        if (n <= 0 || !usedDefault || given != ansi)
            continue;
        char utf8[TEXT_SIZE * 4] = {};
        if (WideCharToMultiByte(CP_UTF8, 0, arguments[i], -1, utf8, sizeof utf8, nullptr, nullptr) > 0)
            typed = utf8;
    }
    LocalFree(arguments);
    return typed;
}

// 0 and the whole file, or the error code of the failed open or read.
DWORD ReadScriptBytes(const std::string& path, std::string& bytes)
{
    // Emptied up front so a zero-length file gives success with no bytes. After a failed read,
    // bytes may hold the part read so far; RunLint then drops the script.
    bytes.clear();
    // Sharing only reads makes the open fail while another process holds the script open for
    // writing, so a half-written script is reported as unreadable instead of checked.
    CFileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.IsOpen())
        return GetLastError();
    char chunk[16384];
    for (;;) {
        DWORD read = 0;
        // The error code is fetched before the handle's destructor runs, so closing the file
        // cannot overwrite it.
        if (!ReadFile(file.Get(), chunk, sizeof chunk, &read, nullptr))
            return GetLastError();
        // A successful read of zero bytes is the end of the file; a short read is not. A file of
        // 40000 bytes arrives as 16384, 16384 and 7232, then 0.
        if (read == 0)
            return 0;
        bytes.append(chunk, read);
    }
}

// Zero takes the plural too: "0 errors", "1 error", "2 errors".
std::string Plural(std::size_t n, const char* word)
{
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

} // namespace

int RunLint(const DumpArguments& args)
{
    // The scripts in the order the loader reads them: full paths sorted
    // without regard to case, each once.
    std::vector<LintScript> scripts;
    if (args.scripts.empty()) {
        TextList found;
        try {
            FindUninstallScripts(found);
        } catch (const CFileSpecException&) {
            std::fprintf(stderr, "unmdump: a script folder cannot be determined\n");
            return 2;
        }
        for (const std::string& path : found)
            scripts.push_back({path, path, std::string()});
    } else {
        for (const std::string& given : args.scripts)
            scripts.push_back({FullPath(given), given, std::string()});
        std::stable_sort(scripts.begin(), scripts.end(), [](const LintScript& a, const LintScript& b) {
            return CompareNoCase(a.path, b.path) < 0;
        });
        scripts.erase(std::unique(scripts.begin(), scripts.end(),
                                  [](const LintScript& a, const LintScript& b) { return EqualNoCase(a.path, b.path); }),
                      scripts.end());
    }

    bool unreadable = false;
    std::vector<LintScript> readable;
    for (LintScript& script : scripts) {
        if (script.path.size() >= TEXT_SIZE) {
            std::fprintf(stderr, "unmdump: %s: the path is longer than 259 bytes; drvuninst does not open it\n",
                         AnsiToUtf8(script.shown).c_str());
            unreadable = true;
            continue;
        }
        const std::string unheld = UnheldArgument(script.shown);
        if (!unheld.empty()) {
            std::fprintf(stderr,
                         "unmdump: %s: the name has characters that the ANSI code page (%u) cannot hold; "
                         "drvuninst cannot read a script there\n",
                         unheld.c_str(), GetACP());
            unreadable = true;
            continue;
        }
        if (const DWORD failure = ReadScriptBytes(script.path, script.bytes)) {
            const bool missing = failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND;
            const std::string reason =
                missing ? "does not exist" : "cannot be read (error " + std::to_string(failure) + ")";
            std::fprintf(stderr, "unmdump: %s: %s\n", AnsiToUtf8(script.shown).c_str(), reason.c_str());
            unreadable = true;
            continue;
        }
        readable.push_back(script);
    }

    const std::vector<LintFinding> findings = LintScripts(readable);
    std::size_t errors = 0, warnings = 0;
    for (const LintFinding& f : findings) {
        errors += f.severity == LINT_ERROR ? 1 : 0;
        warnings += f.severity == LINT_WARNING ? 1 : 0;
    }

    if (args.json) {
        Json out = Json::array();
        for (const LintFinding& f : findings) {
            Json item = Json::object();
            item["file"] = AnsiToUtf8(f.file);
            item["line"] = f.line;
            item["severity"] = LintSeverityName(f.severity);
            item["check"] = f.check;
            item["message"] = AnsiToUtf8(f.message);
            out.push_back(item);
        }
        WriteJson(out);
    } else {
        std::string text;
        for (const LintFinding& f : findings)
            text += AnsiToUtf8(f.file) + ":" + std::to_string(f.line) + ": " + LintSeverityName(f.severity) + ": " +
                    AnsiToUtf8(f.message) + " [" + f.check + "]\n";
        WriteUtf8(text);
    }
    std::fprintf(stderr, "%s, %s in %s\n", Plural(errors, "error").c_str(), Plural(warnings, "warning").c_str(),
                 Plural(readable.size(), "script").c_str());
    if (unreadable)
        return 2;
    return errors > 0 ? 1 : 0;
}
