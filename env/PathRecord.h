// Path records filled from numbered location kinds, and the path helpers.
#pragma once

#include "scripts/TextUtil.h"

enum LocationKind {
    LOC_NONE = 0,
    LOC_MODULE_FILE = 1,
    LOC_MODULE_DIR = 2,
    LOC_WINDIR = 3,
    LOC_SYSDIR = 4,
    LOC_TEMP_DIR = 5,
    LOC_DESKTOP = 6,
    LOC_FAVORITES = 7,
    LOC_TEMP_FILE = 8,
    LOC_APPDATA = 9,
    LOC_INTERNET_CACHE = 10,
    LOC_COOKIES = 11,
    LOC_FONTS = 12,
    LOC_HISTORY = 13,
    LOC_NETHOOD = 14,
    LOC_PERSONAL = 15,
    LOC_PRINTHOOD = 16,
    LOC_PROGRAMS = 17,
    LOC_RECENT = 18,
    LOC_SENDTO = 19,
    LOC_STARTMENU = 20,
    LOC_STARTUP = 21,
    LOC_ALTSTARTUP = 22,
    LOC_COMMON_STARTUP = 23,
    LOC_COMMON_ALTSTARTUP = 24,
    LOC_TEMPLATES = 25,
    LOC_PRINTDRIVERDIR = 26,
    LOC_PRINTDRIVERDIR_W40 = 27,
    LOC_PRINTPROCDIR = 28,
    LOC_PRINTPROCDIR_W40 = 29,
    LOC_PROGRAM_FILES = 30,
    LOC_PRINTERS = 31,
    LOC_COMMON_PROGRAMS = 32,
    LOC_COLORDIR = 33,
    LOC_CURRENT_DIR = 34,
};

struct CFileSpec {
    char drive[TEXT_SIZE] = {};
    char dir[TEXT_SIZE] = {};
    char fname[TEXT_SIZE] = {};
    char ext[TEXT_SIZE] = {};
    char path[TEXT_SIZE] = {};

    int SetLocation(int kind);
    const char* AppendSubdir(const char* subdir);
    int Search(const char* searchPath);
    int Exists();
};

// _splitpath / _makepath rules, double-byte aware; any output may be nullptr.
// Each output is a TEXT_SIZE field. JoinPath gives an empty path when the
// result would not fit a field or when a part that something follows ends in
// half a double-byte character (a drive letter that is a lead byte, a dir,
// or a name followed by an extension).
void SplitPath(const char* path, char* drive, char* dir, char* fname, char* ext);
void JoinPath(char* path, const char* drive, const char* dir, const char* fname, const char* ext);

// Whether the last character of text (double-byte aware) is a backslash.
bool EndsInBackslash(const char* text);
// Appends a backslash unless text ends in one; false, text unchanged, when the
// result would not fit size bytes or text ends in half a double-byte
// character (the backslash would complete it instead of separating).
bool AddBackslash(char* text, std::size_t size);

int ShellFolderPath(int csidl, char* buffer, int size);
int DirectoryExists(const char* path);
int GetColorDirectory(char* buffer, int size);

// The program's own directory followed by "RDSCRIPT.unm".
extern char DefaultScriptPath[256];
void BuildDefaultScriptPath();
