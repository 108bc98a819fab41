// The about box: version, build stamp, platform family, free physical memory
// and page file size in a two-column list.
#include "ui/AboutDlg.h"

#include "env/OSVersion.h"
#include "env/PathRecord.h"
#include "resources/resource.h"
#include "ui/TextFormat.h"

#include <climits>
#include <vector>

namespace {

// When this source was compiled: the program's build stamp.
const char kBuildDate[] = __DATE__;
const char kBuildTime[] = __TIME__;

} // namespace

// Each DWORD packs two parts, the high word first: 0x00050001 and 0x0A280003 give "5.01.2600.03".
// The 02 is a minimum width, so longer parts are not cut.
void FormatFileVersion(char* buffer, std::size_t size, DWORD versionMS, DWORD versionLS)
{
    FormatText(buffer, size, "%u.%02u.%02u.%02u", static_cast<unsigned>(HIWORD(versionMS)),
               static_cast<unsigned>(LOWORD(versionMS)), static_cast<unsigned>(HIWORD(versionLS)),
               static_cast<unsigned>(LOWORD(versionLS)));
}

// Both halves are zeroed first, so on every false return they read 0 and not what the caller had
// in them.
bool ReadFileVersion(const char* path, DWORD& versionMS, DWORD& versionLS)
{
    versionMS = versionLS = 0;
    if (!path || !path[0])
        return false;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &handle);
    if (size == 0)
        return false;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoA(path, 0, size, block.data()))
        return false;
    // VerQueryValueA returns a pointer into block, not a copy, so block has to live until both
    // version halves are read out.
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), "\\", &value, &length) || !value ||
        length < sizeof(VS_FIXEDFILEINFO))
        return false;
    const VS_FIXEDFILEINFO* info = static_cast<const VS_FIXEDFILEINFO*>(value);
    versionMS = info->dwFileVersionMS;
    versionLS = info->dwFileVersionLS;
    return true;
}

const char* PlatformFamilyName(int family)
{
    switch (family) {
    case PF_WIN32S:
        return "Win32s";
    case PF_WIN9X:
        return "Win9x";
    case PF_NT:
        return "WinNT";
    default:
        return "Windows";
    }
}

// Divides downward, so 1535 bytes show as "1 kb". The count is capped at LONG_MAX before the cast
// because the format takes a signed long, and a larger value would not fit.
void FormatKilobytes(char* buffer, std::size_t size, unsigned long long bytes)
{
    const unsigned long long kilobytes = bytes / 1024;
    const long shown = kilobytes > static_cast<unsigned long long>(LONG_MAX)
                           ? LONG_MAX
                           : static_cast<long>(kilobytes);
    FormatText(buffer, size, "%ld kb", shown);
}

INT_PTR CAboutDlg::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    // Runs ahead of the switch so that at WM_INITDIALOG the list already has the interface font
    // when OnInitDialog measures its columns. It also needs WM_DESTROY, where it deletes that
    // font.
    ApplyDialogFont(window, message);
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        return 1;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        // All three buttons end the dialog with the same result, 1, so the caller cannot tell OK
        // from Cancel.
        if (id == IDOK || id == IDCANCEL || id == IDC_EXIT) {
            EndDialog(window, 1);
            return 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}

void CAboutDlg::OnInitDialog()
{
    texts.SetModule(WindowInstance(m_hWnd));
    texts.SetWindowTextById(m_hWnd, IDS_ABOUT_CAPTION);
    texts.SetDlgItemTextById(m_hWnd, IDC_ABOUT_NOTICE, IDS_ABOUT_NOTICE);
    texts.SetDlgItemTextById(m_hWnd, IDC_ABOUT_TITLE, IDS_ABOUT_TITLE);

    list = GetDlgItem(m_hWnd, IDC_ABOUT_LIST);
    const char* headers[] = {".", ".."};
    for (int column = 0; column < 2; ++column) {
        LVCOLUMNA col{};
        col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        col.fmt = LVCFMT_LEFT;
        col.cx = 200;
        col.pszText = const_cast<char*>(headers[column]);
        col.iSubItem = column;
        if (list &&
            SendMessageA(list, LVM_INSERTCOLUMNA, column, reinterpret_cast<LPARAM>(&col)) != -1)
            ++columnCount;
    }

    // Without version information the value stays empty.
    char version[TEXT_SIZE] = {};
    CFileSpec module;
    DWORD versionMS = 0;
    DWORD versionLS = 0;
    if (module.SetLocation(LOC_MODULE_FILE)) {
        JoinPath(module.path, module.drive, module.dir, module.fname, module.ext);
        if (ReadFileVersion(module.path, versionMS, versionLS))
            FormatFileVersion(version, sizeof(version), versionMS, versionLS);
    }
    AddRow(texts.GetText(IDS_ABOUT_VERSION), version);

    char stamp[TEXT_SIZE] = {};
    FormatText(stamp, sizeof(stamp), "%s %s", kBuildDate, kBuildTime);
    AddRow(texts.GetText(IDS_ABOUT_STAMP), stamp);

    AddRow(texts.GetText(IDS_ABOUT_PLATFORM), PlatformFamilyName(COSVersion().GetFamily()));

    MEMORYSTATUS memory{};
    memory.dwLength = sizeof(memory);
    GlobalMemoryStatus(&memory);
    char freePhysical[TEXT_SIZE] = {};
    FormatKilobytes(freePhysical, sizeof(freePhysical), memory.dwAvailPhys);
    AddRow("Free Physical RAM", freePhysical);
    char pageFile[TEXT_SIZE] = {};
    FormatKilobytes(pageFile, sizeof(pageFile), memory.dwTotalPageFile);
    AddRow("Swap File Size", pageFile);

    CenterWindow(m_hWnd, nullptr);
    for (int column = 0; column < columnCount; ++column)
        SendMessageA(list, LVM_SETCOLUMNWIDTH, column, MAKELPARAM(LVSCW_AUTOSIZE_USEHEADER, 0));
}

// Appends one row: position -1 means after the last item and image -1 means no image. The value
// goes to column 1 of the index that the insertion returned, and is dropped when the insertion
// failed.
void CAboutDlg::AddRow(const char* label, const char* value)
{
    const int item = InsertListItem(list, label, -1, -1, 0);
    if (item != -1)
        SetListItemText(list, value, item, 1);
}
