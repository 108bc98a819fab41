// The about box (dialog 101): the tool's name, the legal notice and a short
// summary of the program and the machine.
#pragma once

#include "env/ResText.h"
#include "ui/Dlg.h"

#include <cstddef>

// The four 16-bit parts of a file version as "%u.%02u.%02u.%02u".
void FormatFileVersion(char* buffer, std::size_t size, DWORD versionMS, DWORD versionLS);
// The fixed file version of a file's version resource; false when it has none.
bool ReadFileVersion(const char* path, DWORD& versionMS, DWORD& versionLS);
// "Win32s", "Win9x", "WinNT", or "Windows" for any other family.
const char* PlatformFamilyName(int family);
// Bytes as "%ld kb" (whole kilobytes).
void FormatKilobytes(char* buffer, std::size_t size, unsigned long long bytes);

class CAboutDlg : public CDlg {
public:
    CAboutDlg() = default;
    CAboutDlg(const CAboutDlg&) = delete;
    CAboutDlg& operator=(const CAboutDlg&) = delete;
    INT_PTR OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    ~CAboutDlg() override = default;

    HWND list = nullptr; // control 2005
    int columnCount = 0;
    CResText texts;

private:
    void OnInitDialog();
    void AddRow(const char* label, const char* value);
};
