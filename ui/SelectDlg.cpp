// The printer selection view: six columns, eight icons, four view modes and
// the context menu 601.
#include "ui/SelectDlg.h"
#include "env/Handles.h"
#include "ui/Dpi.h"
#include "ui/ExtraInfoDlg.h"

#include "resources/resource.h"
#include "scripts/TextUtil.h"
#include "ui/Messages.h"

#include <windowsx.h>

namespace {

// Header text ids of the six columns, in column order.
const UINT kColumnTexts[] = {IDS_COLUMN_NAME,    IDS_COLUMN_DRIVER,     IDS_COLUMN_LOCATION,
                             IDS_COLUMN_DEFAULT, IDS_COLUMN_DRIVER_TAG, IDS_COLUMN_MASKED_NAME};
// Must equal the number of ids in kColumnTexts, which OnInitDialog reads by this count. The ids
// are not consecutive: 5037 is the text for a printer without a server.
constexpr int kColumns = 6;

const char kSwitchKey[] = "SOFTWARE\\ORVANTA\\RDTOOL64";

// The per-user switch that shows "その他詳細...": the key's default value,
// read as a string into a 64-byte buffer (63 characters and the terminator).
bool DetailsSwitchSet()
{
    CRegKey k;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSwitchKey, 0, KEY_QUERY_VALUE, k.Out()) != ERROR_SUCCESS)
        return false;
    char value[64] = {};
    DWORD size = sizeof(value);
    DWORD type = 0;
    // A value longer than the buffer makes the query fail with ERROR_MORE_DATA and so counts as
    // not set.
    if (RegQueryValueExA(k.Get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
        ERROR_SUCCESS)
        return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return false;
    // Registry strings may be stored without their terminator, so one is written here. Three bytes
    // read put it at value[3]; a full 64 put it at value[63], over the last byte.
    value[size < sizeof(value) ? size : sizeof(value) - 1] = '\0';
    return value[0] != '\0';
}

} // namespace

// The main window uses this count twice: for the first state of Uninstall and to decide whether
// another pass follows.
int OfferedPrinterCount(const std::vector<CActivePrinter>& printers)
{
    int count = 0;
    for (const CActivePrinter& p : printers)
        if (p.IsOffered())
            ++count;
    return count;
}

// The index is a sum of three bits: 1 for the default printer, 2 for one on a server, 4 for a
// masked one. A default printer on a server gets 3, and all three together give 7, so both image
// strips need their eight images in this order.
int PrinterImageIndex(const CActivePrinter& printer)
{
    int image = 0;
    if (printer.isDefault)
        image |= 1;
    if (!printer.serverName.empty())
        image |= 2;
    if (!printer.maskedName.empty())
        image |= 4;
    return image;
}

CSelectDlg::~CSelectDlg()
{
    if (smallImages)
        ImageList_Destroy(smallImages);
    if (largeImages)
        ImageList_Destroy(largeImages);
    // popup is a submenu of this menu and goes with it, so it is not destroyed separately.
    if (menu)
        DestroyMenu(menu);
}

INT_PTR CSelectDlg::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    ApplyDialogFont(window, message);
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        return 1;
    case WM_SHOWWINDOW:
        // MainDlg::OnUninstall reads this to decide whether the list holds picks to commit.
        shown = static_cast<UINT>(wParam);
        return 0;
    // Arrives when LayOutForDpi has laid out the parent, with this view following. The images are
    // then loaded again for the DPI that DialogDpi returns.
    case WM_DPICHANGED_AFTERPARENT:
        LoadImageLists();
        return 0;
    case WM_NOTIFY: {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && header->idFrom == IDC_PRINTER_LIST)
            OnNotify(header);
        return 0;
    }
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        if (id == IDOK || id == IDCANCEL || id == IDC_EXIT) {
            EndDialog(window, 1);
            return 1;
        }
        OnCommand(id);
        return 0;
    }
    default:
        return 0;
    }
}

void CSelectDlg::OnInitDialog()
{
    HINSTANCE instance = WindowInstance(m_hWnd);
    texts.SetModule(instance);

    list = GetDlgItem(m_hWnd, IDC_PRINTER_LIST);
    for (int column = 0; column < kColumns; ++column) {
        LVCOLUMNA col{};
        col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        col.fmt = LVCFMT_LEFT;
        col.cx = 100;
        col.pszText = const_cast<char*>(texts.GetText(kColumnTexts[column]));
        col.iSubItem = column;
        if (list && SendMessageA(list, LVM_INSERTCOLUMNA, column, reinterpret_cast<LPARAM>(&col)) != -1)
            ++columnCount;
    }

    if (list)
        SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    InsertListItem(list, texts.GetText(IDS_LOADING_ITEM), 0, -1, 0);

    LoadImageLists();

    if (list)
        SetWindowLongPtrA(list, GWL_STYLE, GetWindowLongPtrA(list, GWL_STYLE) | LVS_SHOWSELALWAYS);

    texts.SetDlgItemTextById(m_hWnd, IDC_SELECT_LABEL, IDS_SELECT_LABEL);
    texts.SetDlgItemTextById(m_hWnd, IDC_SELECT_WARNING, IDS_SELECT_WARNING);
}

// Serves both start-up and a change of DPI. Each size is handled on its own: if one fails to load,
// the other is still set. The small images appear in the report, list and small-icon views, the
// large ones in the icon view.
void CSelectDlg::LoadImageLists()
{
    // The printer images drawn for the DPI the view is laid out for: 18 and
    // 32 px wide at 96 dpi.
    HINSTANCE instance = WindowInstance(m_hWnd);
    const UINT dpi = DialogDpi(m_hWnd);
    if (LoadImageListForDpi(&smallImages, instance, IDB_PRINTERS_SMALL, 18, 10, RGB(255, 0, 255),
                            dpi) &&
        list)
        SendMessageA(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(smallImages));
    if (LoadImageListForDpi(&largeImages, instance, IDB_PRINTERS_LARGE, 32, 10, RGB(255, 0, 255),
                            dpi) &&
        list)
        SendMessageA(list, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(largeImages));
}

// The mode is read from the control's style, so no member has to be kept in step with it.
DWORD CSelectDlg::View() const
{
    return static_cast<DWORD>(GetWindowLongPtrA(list, GWL_STYLE)) & LVS_TYPEMASK;
}

void CSelectDlg::SetView(DWORD view)
{
    if (!list || View() == view)
        return;
    LONG_PTR style = GetWindowLongPtrA(list, GWL_STYLE);
    // The four modes are numbers in two bits, not separate flags, so the old one has to be cleared
    // first. Going from LVS_REPORT (1) to LVS_SMALLICON (2) without that would give 3, which is
    // LVS_LIST.
    SetWindowLongPtrA(list, GWL_STYLE, (style & ~static_cast<LONG_PTR>(LVS_TYPEMASK)) | view);
}

void CSelectDlg::FillPrinterList()
{
    CWaitCursor wait;
    SetView(LVS_REPORT);
    if (list)
        SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    if (!data || OfferedPrinterCount(data->printers) == 0)
        return;

    LPARAM index = 0;
    for (const CActivePrinter& p : data->printers) {
        if (p.IsOffered()) {
            int item = InsertListItem(list, p.printerName.c_str(), -1, PrinterImageIndex(p), index);
            if (item != -1) {
                SetListItemText(list, p.driverName.c_str(), item, 1);
                SetListItemText(list,
                                p.serverName.empty() ? texts.GetText(IDS_LOCATION_LOCAL) : p.serverName.c_str(),
                                item, 2);
                SetListItemText(list, texts.GetText(p.isDefault ? IDS_YES : IDS_NO), item, 3);
                SetListItemText(list, texts.GetText(p.hasDriverTag ? IDS_YES : IDS_NO), item, 4);
                SetListItemText(list,
                                p.maskedName.empty() ? texts.GetText(IDS_NOT_APPLICABLE) : p.maskedName.c_str(),
                                item, 5);
            }
        }
        ++index;
    }

    for (int column = 0; column < kColumns; ++column)
        AutosizeColumn(list, column);
    SetView(LVS_LIST);

    SetFocus(list);
    LVITEMA state{};
    state.stateMask = LVIS_FOCUSED;
    state.state = LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));

    SendMessageA(GetParent(m_hWnd), UM_ENABLE_UNINSTALL, 0, 0);
}

// Carries the picks from the control to the records that the plan and the removal read. Rows are
// matched to records by printer name, ignoring case, and the first match takes the flag. With rows
// A, B, C and B picked, A and C get notSelected 1, B gets 0, and selectedCount is 1. Records that
// no row names keep their flag.
void CSelectDlg::CommitSelection()
{
    selectedCount = 0;
    if (!list || !data)
        return;
    int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char name[256] = {};
        LVITEMA item{};
        item.iSubItem = 0;
        item.pszText = name;
        item.cchTextMax = sizeof(name);
        SendMessageA(list, LVM_GETITEMTEXTA, i, reinterpret_cast<LPARAM>(&item));
        bool selected =
            (SendMessageA(list, LVM_GETITEMSTATE, i, LVIS_SELECTED) & LVIS_SELECTED) != 0;
        for (CActivePrinter& p : data->printers) {
            if (EqualNoCase(p.printerName.c_str(), name)) {
                p.notSelected = selected ? 0 : 1;
                break;
            }
        }
        if (selected)
            ++selectedCount;
    }
}

void CSelectDlg::OnNotify(const NMHDR* header)
{
    switch (header->code) {
    case LVN_ITEMCHANGED:
        // This notification also comes for a moved focus or a cleared row, so the number of
        // selected rows decides, not the event itself.
        if (SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0) > 0)
            SendMessageA(GetParent(m_hWnd), UM_ENABLE_UNINSTALL, 1, 0);
        break;
    case NM_RCLICK: {
        PreparePopup();
        if (!popup)
            break;
        // The position is in screen coordinates, as TrackPopupMenu expects. The GET_ macros keep
        // the sign, which matters on a monitor to the left of or above the primary one, where
        // coordinates are negative.
        DWORD pos = GetMessagePos();
        // The chosen item comes back to this view as WM_COMMAND and ends in OnCommand.
        TrackPopupMenu(popup, TPM_RIGHTBUTTON, GET_X_LPARAM(pos), GET_Y_LPARAM(pos), 0, m_hWnd,
                       nullptr);
        break;
    }
    default:
        break;
    }
}

bool CSelectDlg::DetailsSwitch()
{
    // Read once for the life of the view.
    if (detailsSwitch == -1)
        detailsSwitch = DetailsSwitchSet() ? 1 : 0;
    return detailsSwitch == 1;
}

// The menu is loaded at the first right click and then kept; its check marks and enabled items are
// set anew before each showing. If loading fails popup stays null, and OnNotify shows no menu.
void CSelectDlg::PreparePopup()
{
    if (!menu) {
        menu = LoadMenuA(WindowInstance(m_hWnd), MAKEINTRESOURCEA(IDM_SELECT_POPUP));
        if (!menu)
            return;
        popup = GetSubMenu(menu, 0);
        if (popup && !DetailsSwitch()) {
            // Position 10 does not exist; 9 is "その他詳細..." and 8 the separator before it.
            DeleteMenu(popup, 10, MF_BYPOSITION);
            // The deletions run from the highest position down, because the items behind a deleted
            // one move up. With 8 deleted first, the old 9 would become 8 and the next call would
            // miss it.
            DeleteMenu(popup, 9, MF_BYPOSITION);
            DeleteMenu(popup, 8, MF_BYPOSITION);
        }
    }
    if (!popup)
        return;

    DWORD view = View();
    const struct {
        UINT id;
        DWORD view;
    } modes[] = {{IDM_VIEW_LARGE, LVS_ICON},
                 {IDM_VIEW_SMALL, LVS_SMALLICON},
                 {IDM_VIEW_LIST, LVS_LIST},
                 {IDM_VIEW_DETAILS, LVS_REPORT}};
    for (const auto& m : modes)
        CheckMenuItem(popup, m.id, MF_BYCOMMAND | (m.view == view ? MF_CHECKED : MF_UNCHECKED));

    // Both commands act on picked printers and are grayed without any. If the details item was
    // deleted above, enabling it by id finds nothing and changes nothing.
    UINT state = SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0) > 0 ? MF_ENABLED
                                                                    : (MF_DISABLED | MF_GRAYED);
    EnableMenuItem(popup, IDM_REMOVE_PRINTERS, MF_BYCOMMAND | state);
    EnableMenuItem(popup, IDM_MORE_DETAILS, MF_BYCOMMAND | state);
    SetMenuDefaultItem(popup, IDM_REMOVE_PRINTERS, FALSE);
}

void CSelectDlg::OnCommand(int id)
{
    switch (id) {
    case IDM_VIEW_LARGE:
    case IDM_VIEW_SMALL:
    case IDM_VIEW_LIST:
    case IDM_VIEW_DETAILS: {
        CWaitCursor wait;
        SetView(id == IDM_VIEW_LARGE   ? LVS_ICON
                : id == IDM_VIEW_SMALL ? LVS_SMALLICON
                : id == IDM_VIEW_LIST  ? LVS_LIST
                                       : LVS_REPORT);
        break;
    }
    case IDM_REMOVE_PRINTERS: {
        CWaitCursor wait;
        // StartRemovalView does not read the list, so the picks have to be in the records before
        // the message goes out. Posting instead of sending lets this command finish before the
        // removal begins.
        CommitSelection();
        PostMessageA(GetParent(m_hWnd), UM_START_REMOVAL, 0, 0);
        break;
    }
    case IDM_SELECT_ALL: {
        CWaitCursor wait;
        LVITEMA state{};
        state.stateMask = LVIS_SELECTED;
        state.state = LVIS_SELECTED;
        // An index of -1 applies the state to all rows at once. The notifications that follow
        // reach OnNotify, which enables Uninstall.
        SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
        break;
    }
    case IDM_MORE_DETAILS: {
        // The details view works from the records and from selectedCount, so both must match the
        // list before it opens.
        CommitSelection();
        // Only a menu that holds the item leads to the details view.
        if (!DetailsSwitch())
            break;
        // Can live on the stack because DialogBoxParamA returns only after the box has closed.
        CExtraInfoDlg details(data, selectedCount);
        DialogBoxParamA(WindowInstance(m_hWnd), MAKEINTRESOURCEA(IDD_DETAILS), m_hWnd, DlgProc,
                        reinterpret_cast<LPARAM>(&details));
        break;
    }
    default:
        break;
    }
}
