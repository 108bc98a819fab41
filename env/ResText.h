// Localised texts by string-table id, the message-box call and the optional
// user-interface font.
#pragma once

#include <windows.h>

class CResText {
public:
    void SetModule(HMODULE module) { this->module = module; }
    // The text for an id (LoadStringA), redirected when it begins with "@".
    const char* GetText(UINT id);
    // A text from an INI file (nullptr: the program's own name with ".ini").
    const char* ReadIniText(const char* file, const char* section, const char* key);
    int SetWindowTextById(HWND window, UINT id);
    int SetDlgItemTextById(HWND dialog, int controlId, UINT id);

    int current = 0;
    char buffers[4][512] = {};
    HMODULE module = nullptr;

private:
    char* NextBuffer();
};

struct FontSettingsRecord {
    char language[256];
    char charSetName[256];
    char pitchName[256];
    char familyName[256];
    char faceName[256];
    int height;
    int width;
    int charSet;
    int pitch;
    int family;
};
extern FontSettingsRecord FontSettings;

void LoadFontSettings();
int CharSetFromName(const char* name);
int PitchFromName(const char* name);
int FamilyFromName(const char* name);

// MessageBoxA without owner; right-to-left reading for "ARA" and "HEB".
int ShowMessage(HWND owner, const char* text, const char* caption, UINT type);
