// What the parental and caption pages share: the settings-page frame (clock, title image 2015,
// title 106 and the page's subtitle), their controls looked up by id, texts by string id.
#pragma once

#include "platform/mfc/cstring.h"
#include "platform/mfc/ui/cwnd.h"
#include "player/ui/pages/vyl_page.h"

class CBitmapComboBox;
class CCheckBox;

namespace settings_general {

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

bool IsChecked(const CVylPage& page, int id);
void SetChecked(const CVylPage& page, int id, bool checked);
void SetCtrlText(const CVylPage& page, int id, const CString& text);
bool IsCtrlVisible(const CVylPage& page, int id);
// Moves a control's layout entry to (x, y) in design units and its window with it.
void MoveCtrlTo(CVylPage& page, int id, int x, int y);
// The design rectangle of a control's layout entry; false when the layout has none.
bool DesignRectOf(const CVylPage& page, int id, RECT* rect);

// The item of a combo box whose data equals `data`, -1 for none.
int FindItemByData(const CBitmapComboBox& box, DWORD data);

}  // namespace settings_general
