// Texts by string-table id, with the redirection of an entry to a key of an
// INI file ("@file@section@key").
#include "env/ResText.h"

#include "env/PathRecord.h"
#include "env/PathRecordException.h"

#include <cstring>

char* CResText::NextBuffer()
{
    current = (current + 1) % 4;
    char* buffer = buffers[current];
    buffer[0] = '\0';
    return buffer;
}

const char* CResText::GetText(UINT id)
{
    char* text = NextBuffer();
    if (LoadStringA(module, id, text, sizeof buffers[0]) <= 0)
        text[0] = '\0';
    if (text[0] != '@')
        return text;

    // Walk double-byte aware: the first three "@" start file, section and key
    // and become terminating zeros; a fourth "@" ends the walk.
    char* parts[3] = {};
    int found = 0;
    for (char* p = text; *p;) {
        char* next = CharNextA(p); // before the "@" below is cut
        if (*p == '@') {
            if (found == 3)
                break;
            *p = '\0';
            parts[found++] = p + 1;
        }
        p = next;
    }
    if (found == 3)
        return ReadIniText(parts[0], parts[1], parts[2]);
    return text; // empty now: its first character was cut
}

const char* CResText::ReadIniText(const char* file, const char* section, const char* key)
{
    CFileSpec location;
    if (!location.SetLocation(LOC_MODULE_FILE))
        throw CFileSpecException(1);

    char* text = NextBuffer();
    if (!file) {
        CopyText(location.ext, sizeof location.ext, ".ini");
    } else {
        // A name without a directory leaves drive and dir empty, so that the
        // profile functions look for it in the Windows directory.
        SplitPath(file, location.drive, location.dir, location.fname, location.ext);
    }

    JoinPath(location.path, location.drive, location.dir, location.fname, location.ext);
    DWORD length = location.path[0]
        ? GetPrivateProfileStringA(section, key, "", text, sizeof buffers[0], location.path)
        : 0;
    if (length == 0) {
        location.Search(nullptr);
        JoinPath(location.path, location.drive, location.dir, location.fname, location.ext);
        length = location.path[0]
            ? GetPrivateProfileStringA(section, key, "", text, sizeof buffers[0], location.path)
            : 0;
    }
    if (length == 0) {
        text[0] = '\0';
        return text;
    }

    // A backslash followed by n is a line break in INI texts.
    char* out = text;
    for (const char* in = text; *in;) {
        if (in[0] == '\\' && in[1] == 'n') {
            *out++ = '\n';
            in += 2;
        } else {
            *out++ = *in++;
        }
    }
    *out = '\0';
    return text;
}

int CResText::SetWindowTextById(HWND window, UINT id)
{
    const char* text = GetText(id);
    if (!text[0])
        return 0;
    return SetWindowTextA(window, text);
}

int CResText::SetDlgItemTextById(HWND dialog, int controlId, UINT id)
{
    return SetWindowTextById(GetDlgItem(dialog, controlId), id);
}
