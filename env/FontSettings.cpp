// The optional user-interface font and reading direction, read from the
// [Strings] section of the default uninstall script.
#include "env/ResText.h"

#include "env/PathRecord.h"

#include <cstring>

FontSettingsRecord FontSettings = {};

namespace {

struct NamedValue {
    const char* name;
    int value;
};

// Exact comparison: case counts.
int Lookup(const NamedValue* table, std::size_t count, const char* name)
{
    if (!name)
        return 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (std::strcmp(table[i].name, name) == 0)
            return table[i].value;
    }
    return 0;
}

const NamedValue CHAR_SETS[] = {
    {"ANSI", 0},         {"BALTIC", 186},  {"CHINESEBIG5", 136}, {"DEFAULT", 1},
    {"EASTEUROPE", 238}, {"GB2312", 134},  {"GREEK", 161},       {"HANGUL", 129},
    {"MAC", 77},         {"OEM", 255},     {"RUSSIAN", 204},     {"SHIFTJIS", 128},
    {"SYMBOL", 2},       {"TURKISH", 162}, {"VIETNAMESE", 163},  {"JOHAB", 130},
    {"ARABIC", 178},     {"HEBREW", 177},  {"THAI", 222},
};

const NamedValue PITCHES[] = {
    {"DEFAULT", 0}, {"FIXED", 1}, {"VARIABLE", 2},
};

const NamedValue FAMILIES[] = {
    {"DECORATIVE", 80}, {"DONTCARE", 0}, {"MODERN", 48},
    {"ROMAN", 16},      {"SCRIPT", 64},  {"SWISS", 32},
};

void ReadText(const char* key, char* field)
{
    GetPrivateProfileStringA("Strings", key, "", field, 256, DefaultScriptPath);
}

// The default script as the last reading found it: its path, whether it was
// there, its size and time of last write, and the settings the reading left.
// The main window reads the settings before each of its messages, and a key
// whose value counts as unset is read every time: while the file and the
// settings stay as they were, a reading would give the same answers, so it
// is not made (up to seven profile reads per message, each a look at the
// file, were most of what the window's thread did while messages came).
struct CScriptStamp {
    bool exists = false;
    ULONGLONG size = 0;
    FILETIME written = {};
};

struct CLastReading {
    bool made = false;
    char path[sizeof DefaultScriptPath] = {};
    CScriptStamp stamp;
    FontSettingsRecord after = {};
} lastReading;

// The script's stamp; false when it cannot be told (then the file is read).
bool StampOf(const char* path, CScriptStamp& stamp)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            return false;
        stamp = CScriptStamp();
        return true;
    }
    stamp.exists = true;
    stamp.size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp.written = data.ftLastWriteTime;
    return true;
}

bool SameStamp(const CScriptStamp& a, const CScriptStamp& b)
{
    return a.exists == b.exists && a.size == b.size && a.written.dwLowDateTime == b.written.dwLowDateTime &&
           a.written.dwHighDateTime == b.written.dwHighDateTime;
}

void ReadUnsetFields(FontSettingsRecord& s)
{
    // Only fields still unset are read; a name that maps to 0 stays unset and
    // is read again next time.
    if (!s.language[0])
        ReadText("Language", s.language);
    if (s.charSet == 0)
        ReadText("FontCharSet", s.charSetName);
    if (s.pitch == 0)
        ReadText("FontPitch", s.pitchName);
    if (s.family == 0)
        ReadText("FontFamily", s.familyName);
    if (!s.faceName[0])
        ReadText("FontType", s.faceName);
    if (s.height == 0)
        s.height = static_cast<int>(GetPrivateProfileIntA("Strings", "FontHeight", 1, DefaultScriptPath));
    if (s.width == 0)
        s.width = static_cast<int>(GetPrivateProfileIntA("Strings", "FontWidth", 1, DefaultScriptPath));
}

bool AnyUnset(const FontSettingsRecord& s)
{
    return !s.language[0] || s.charSet == 0 || s.pitch == 0 || s.family == 0 || !s.faceName[0] || s.height == 0 ||
           s.width == 0;
}

} // namespace

int CharSetFromName(const char* name)
{
    return Lookup(CHAR_SETS, sizeof CHAR_SETS / sizeof CHAR_SETS[0], name);
}

int PitchFromName(const char* name)
{
    return Lookup(PITCHES, sizeof PITCHES / sizeof PITCHES[0], name);
}

int FamilyFromName(const char* name)
{
    return Lookup(FAMILIES, sizeof FAMILIES / sizeof FAMILIES[0], name);
}

void LoadFontSettings()
{
    FontSettingsRecord& s = FontSettings;
    CScriptStamp stamp;
    const bool stamped = AnyUnset(s) && DefaultScriptPath[0] && StampOf(DefaultScriptPath, stamp);
    const bool sameAnswers = stamped && lastReading.made &&
                             std::strcmp(lastReading.path, DefaultScriptPath) == 0 &&
                             SameStamp(lastReading.stamp, stamp) &&
                             std::memcmp(&lastReading.after, &s, sizeof s) == 0;
    if (!sameAnswers)
        ReadUnsetFields(s);
    s.charSet = CharSetFromName(s.charSetName);
    s.pitch = PitchFromName(s.pitchName);
    s.family = FamilyFromName(s.familyName);

    lastReading.made = stamped;
    if (stamped) {
        std::memcpy(lastReading.path, DefaultScriptPath, sizeof lastReading.path);
        lastReading.stamp = stamp;
        lastReading.after = s;
    }
}
