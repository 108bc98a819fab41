// Whether a dialog shows every text whole: each static text, button, check
// box and column header measured in its own font against the room its
// control gives it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace dpifit {

// One text that does not fit, as a line for the failure message.
using Findings = std::vector<std::string>;

// Checks every child control of the dialog that shows a text: the text's
// extent in the control's font (wrapped as the control wraps it) against the
// control's client area less the control's own margins (a push button's
// frame and focus rectangle, a check box's box), the control inside the
// dialog's client area, and for report list views every column header
// against its column. Child dialogs (views) are checked as dialogs of their
// own. `where` names the dialog in the findings.
void CheckDialog(HWND dialog, const std::string& where, Findings& findings);

// One control's text measured in another font (the checklist's bold row).
void CheckStaticInFont(HWND control, HFONT font, const std::string& where, Findings& findings);

// Every item label of a list view in list style shows its whole text.
void CheckListLabels(HWND list, const std::string& where, Findings& findings);

// How many texts were measured so far (a check that measured nothing proves
// nothing).
int MeasuredCount();

} // namespace dpifit
