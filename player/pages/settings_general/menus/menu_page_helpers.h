// What the settings menus share: the settings-page frame (clock, title image 2015, title 106 and
// the page's subtitle), controls by id, texts by string id, layout moves, and the main window's
// store, device wrapper, current device and message box as the page finds them.
#pragma once

#include <initializer_list>

#include "platform/mfc/cstring.h"
#include "platform/mfc/ui/cwnd.h"
#include "player/ui/pages/vyl_page.h"

class CBitmapComboBox;
class CVylConfigure;
namespace KORVAN::CONTROL {
class CVylControl;
}

namespace settings_menus {

void ShowSettingsFrame(CVylPage& page, int subtitleId);
void HideSettingsFrame(CVylPage& page);

// The page's control of that id and class; null when the layout made none.
template <class T>
T* FindCtrl(const CVylPage& page, int id) {
  CWnd* main = page.GetMainWnd();
  if (main == nullptr || main->m_hWnd == nullptr) return nullptr;
  return dynamic_cast<T*>(main->GetDlgItem(id));
}

// The text of a string id; `fallback` (or empty) when the resource lacks it.
CString LoadText(const CVylPage& page, int stringId, const WCHAR* fallback = nullptr);
void SetCtrlText(const CVylPage& page, int id, const CString& text);
bool IsCtrlVisible(const CVylPage& page, int id);
bool IsChecked(const CVylPage& page, int id);
void SetChecked(const CVylPage& page, int id, bool checked);
// The design rectangle of a control's layout entry; false when the layout has none.
bool DesignRectOf(const CVylPage& page, int id, RECT* rect);
// Moves a control's layout entry to (x, y) in design units and its window with it.
void MoveCtrlTo(CVylPage& page, int id, int x, int y);
// Closes up a menu's rows: the rows the listed controls' entries hold, top down, go to the shown
// controls in list order and then to the hidden ones, so no shown row sits under an empty one.
// The set of rows is kept, so packing again (a page activated anew) moves nothing more.
void PackShownRows(CVylPage& page, std::initializer_list<int> ids);
// The item of a combo box whose data equals `data`, -1 for none.
int FindItemByData(const CBitmapComboBox& box, DWORD data);

// Opens a page by id; one that does not open (not built, out of memory) is logged and the page
// stays as it is.
bool OpenPageById(const CVylPage& page, int pageId);

// The main window's services as the page finds them: null or -1 without them.
CVylConfigure* StoreOf(const CVylPage& page);
KORVAN::CONTROL::CVylControl* WrapperOf(const CVylPage& page);
int CurrentDeviceOf(const CVylPage& page);
// The skinned message box: the pressed button (1 OK, 2 Cancel, 6 Yes, 7 No); 0 without a frame.
int AskBox(const CVylPage& page, const CString& text, const CString& caption, int type);

}  // namespace settings_menus
