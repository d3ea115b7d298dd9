/*
 * Lets the user choose eight caption drawing values, stores them and sends them to the device.
 * OnEnter loads the stored values and builds five lists, Activate fills the combo boxes from both,
 * and Collect reads the selections back into values_. Only OK goes on to Apply, which writes the
 * store and then the device. One table, kRows, ties each value to its getter, setter, box, list
 * and attribute type, and its row number is also the index into values_. The rest scrolls the
 * three groups of boxes and moves the focus with the arrow keys.
 */
#include "player/pages/settings_general/setting_cc_adv_page.h"

#include "player/base/vyl_configure.h"
#include "player/device/control/vyl_control.h"
#include "player/pages/settings_general/settings_frame.h"
#include "player/pages/settings_general/settings_host.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"

using namespace settings_general;

namespace {
constexpr int kOk = 3930, kCancel = 3931, kPosition = 3948, kScrollUp = 3949, kScrollDown = 3950;
constexpr int kFontSizeBox = 3933, kBackgroundColorBox = 3939, kEdgeColorBox = 3945;

enum List { kSize, kStyle, kColour, kOpacity, kEdge };

// The eight values in the order they are stored and sent.
struct ValueRow {
  LONG (CVylConfigure::*get)(DWORD&);
  LONG (CVylConfigure::*set)(DWORD);
  int comboId;
  List list;
  int attributeType;
};
// The row order must match values_, since both are walked with the same index; a new row also
// needs kValueCount raised. Several rows share a list, as the three colours do.
constexpr ValueRow kRows[CSettingCCAdvPage::kValueCount] = {
    {&CVylConfigure::GetFontSize, &CVylConfigure::SetFontSize, 3933, kSize, 2},
    {&CVylConfigure::GetFontStyle, &CVylConfigure::SetFontStyle, 3935, kStyle, 1},
    {&CVylConfigure::GetForegroundColor, &CVylConfigure::SetForegroundColor, 3937, kColour, 3},
    {&CVylConfigure::GetBackgroundColor, &CVylConfigure::SetBackgroundColor, 3939, kColour, 5},
    {&CVylConfigure::GetForegroundOpacity, &CVylConfigure::SetForegroundOpacity, 3941, kOpacity, 4},
    {&CVylConfigure::GetBackgroundOpacity, &CVylConfigure::SetBackgroundOpacity, 3943, kOpacity, 6},
    {&CVylConfigure::GetEdgeColor, &CVylConfigure::SetEdgeColor, 3945, kColour, 10},
    {&CVylConfigure::GetEdgeType, &CVylConfigure::SetEdgeType, 3947, kEdge, 9},
};

constexpr const char16_t* kColourBars[] = {u"ColorBar_Black", u"ColorBar_White",   u"ColorBar_Red",
                                           u"ColorBar_Green", u"ColorBar_Blue",    u"ColorBar_Yellow",
                                           u"ColorBar_Magenta", u"ColorBar_Cyan"};
}  // namespace

const std::array<int, CSettingCCAdvPage::kValueCount>& CSettingCCAdvPage::AttributeTypes() {
  static const std::array<int, kValueCount> types = [] {
    std::array<int, kValueCount> t{};
    for (int i = 0; i < kValueCount; ++i) t[static_cast<size_t>(i)] = kRows[i].attributeType;
    return t;
  }();
  return types;
}

// Null when the page has no settings host; OnEnter then keeps the present values and Apply skips
// the storing.
CVylConfigure* CSettingCCAdvPage::Store() const {
  ISettingsHost* host = SettingsHostOf(*this);
  return host != nullptr ? host->GetConfigure() : nullptr;
}

void CSettingCCAdvPage::OnEnter() {
  if (CVylConfigure* store = Store()) {
    for (const ValueRow& row : kRows) {
      DWORD value = 0;
      const auto get = row.get;
      // The distance from the start of kRows is the value's index. A failed read gives 0, the
      // value of the first entry in every list.
      values_[static_cast<size_t>(&row - kRows)] = (store->*get)(value) == ERROR_SUCCESS ? value : 0;
    }
  }
  auto numbered = [&](std::vector<Entry>& list, int stringId, int count) {
    const CString base = LoadText(*this, stringId);
    for (int n = 1; n <= count; ++n) {
      CString text;
      text.Format(u"%s%d", base.GetString(), n);
      list.push_back({text, static_cast<DWORD>(n)});
    }
  };
  // Values follow the position in the id list, not the id itself. For opacity, 621 gets 1, 624
  // gets 2, 622 gets 3 and 623 gets 4, so reordering the ids would change what stored values mean.
  auto fromStrings = [&](std::vector<Entry>& list, std::initializer_list<int> ids) {
    DWORD value = 1;
    for (int id : ids) list.push_back({LoadText(*this, id), value++});
  };
  const CString first = LoadText(*this, 178);
  // Clearing first keeps the entries from doubling when the page is entered again.
  for (auto& list : lists_) {
    list.clear();
    list.push_back({first, 0});
  }
  fromStrings(lists_[kSize], {617, 618, 619});
  numbered(lists_[kStyle], 620, 8);
  DWORD value = 1;
  for (const char16_t* bar : kColourBars) lists_[kColour].push_back({CString(bar), value++});
  fromStrings(lists_[kOpacity], {621, 624, 622, 623});
  fromStrings(lists_[kEdge], {192, 625, 626, 627, 628, 629});
}

BOOL CSettingCCAdvPage::Activate() {
  ISettingsHost* host = SettingsHostOf(*this);
  // The loading display has to be switched off on both ways out, the failed activation included.
  if (host != nullptr) host->ShowLoading(TRUE);
  if (!CVylPage::Activate()) {
    if (host != nullptr) host->ShowLoading(FALSE);
    return FALSE;
  }
  ShowSettingsFrame(*this, 445);
  for (int i = 0; i < kValueCount; ++i) {
    auto* box = FindCtrl<CBitmapComboBox>(*this, kRows[i].comboId);
    if (box == nullptr) continue;
    box->ResetContent();
    const auto& list = lists_[kRows[i].list];
    for (size_t k = 0; k < list.size(); ++k) {
      box->InsertString(static_cast<int>(k), list[k].text.GetString());
      // The value travels as item data, so Collect needs no knowledge of list positions.
      box->SetItemData(static_cast<int>(k), list[k].value);
    }
    // A stored value outside the list leaves the box without a selection.
    box->SetCurSel(FindItemByData(*box, values_[static_cast<size_t>(i)]));
  }
  // The three groups are registered for scrolling only if the layout has the scroll button, and
  // the top edge of that button limits the scroll area.
  if (FindCtrl<CWnd>(*this, kScrollUp) != nullptr) {
    AddScrollRow(3932, {3933, 3934, 3935, 3936, 3937});
    AddScrollRow(3938, {3939, 3940, 3941, 3942, 3943});
    AddScrollRow(3944, {3945, 3946, 3947});
    RECT up{};
    if (DesignRectOf(*this, kScrollUp, &up)) SetScrollBottom(up.top);
  }
  if (host != nullptr) host->ShowLoading(FALSE);
  return TRUE;
}

void CSettingCCAdvPage::Collect() {
  for (int i = 0; i < kValueCount; ++i) {
    auto* box = FindCtrl<CBitmapComboBox>(*this, kRows[i].comboId);
    if (box == nullptr) continue;
    // A box without a selection keeps the earlier value, so a stored value that no list contains
    // is written back unchanged on OK.
    if (const int item = box->GetCurSel(); item >= 0) values_[static_cast<size_t>(i)] = box->GetItemData(item);
  }
}

void CSettingCCAdvPage::Apply() {
  // Storing comes first and does not depend on a device; the early returns below skip only the
  // sending.
  if (CVylConfigure* store = Store()) {
    for (const ValueRow& row : kRows) {
      const auto set = row.set;
      (store->*set)(values_[static_cast<size_t>(&row - kRows)]);
    }
  }
  ISettingsHost* host = SettingsHostOf(*this);
  KORVAN::CONTROL::CVylControl* vyl = host != nullptr ? host->GetVylControl() : nullptr;
  if (vyl == nullptr) return;
  const INT device = host->GetCurrentDeviceId();
  INT supported = 0, enabled = 0;
  // Attributes go out only if the device both supports captions and has them enabled. A failed
  // query counts as a no.
  if (!vyl->IsSupportClosedCaption(device, &supported) || !supported) return;
  if (!vyl->IsClosedCaptionEnable(device, &enabled) || !enabled) return;
  for (int i = 0; i < kValueCount; ++i) {
    vyl->SetDTVCCAttribute(device, kRows[i].attributeType, static_cast<INT>(values_[static_cast<size_t>(i)]));
  }
}

void CSettingCCAdvPage::Deactivate() {
  // This runs on Cancel too, but changes only the page's own copy. Activate fills the boxes from
  // that copy, so the choices reappear unless OnEnter reloads them first.
  Collect();
  HideSettingsFrame(*this);
  CVylPage::Deactivate();
}

void CSettingCCAdvPage::OnCtrl(UINT id) {
  switch (static_cast<int>(id)) {
    case kOk:
      // Collect has to run before Apply, which sends values_ and never looks at the boxes.
      Collect();
      Apply();
      if (linker_ != nullptr) linker_->ActivatePreviousPage();
      return;
    case kCancel:
      if (linker_ != nullptr) linker_->ActivatePreviousPage();
      return;
    case kScrollUp: ScrollUp(TRUE); return;
    case kScrollDown: ScrollDown(TRUE); return;
    default: CVylPage::OnCtrl(id);
  }
}

BOOL CSettingCCAdvPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_SETCURSOR) {
    CString text;
    // For this message wParam holds the window under the cursor; the label is redrawn at once if
    // that window has a scroll position text.
    if (GetScrollPositionText(reinterpret_cast<HWND>(wParam), &text)) {
      SetCtrlText(*this, kPosition, text);
      if (CWnd* label = FindCtrl<CWnd>(*this, kPosition)) {
        label->Invalidate(TRUE);
        label->UpdateWindow();
      }
    }
  } else if (msg == WM_MOUSEWHEEL) {
    // The wheel distance is signed, but HIWORD gives an unsigned number: a step of -120 would read
    // as 65416 and never scroll down without the cast.
    if (static_cast<SHORT>(HIWORD(wParam)) < 0) {
      ScrollDown(TRUE);
    } else {
      ScrollUp(TRUE);
    }
  }
  return CVylPage::OnMessage(msg, wParam, lParam, result);
}

// Tells the arrow keys to skip the video window. The null checks come first because the later ones
// use the frame.
bool CSettingCCAdvPage::VideoUnreachable() const {
  IPageFrame* frame = GetFrame();
  return frame == nullptr || frame->GetCurrentVideoWnd() == nullptr || frame->GetCurrentState() == 1 ||
         frame->IsAudioOnly();
}

// The arrows across the row groups: where the next group already shows (two groups fit on a wide
// page) the focus moves without a scroll, which would take that group out of view with the focus
// in it; otherwise the rows scroll and the focus lands once the group shows.
void CSettingCCAdvPage::FocusAcrossGroups(int target, bool down) {
  CWnd* control = FindCtrl<CWnd>(*this, target);
  if (control == nullptr) return;
  if (control->IsWindowVisible()) {
    control->SetFocus();
    return;
  }
  if (down) {
    ScrollDown(FALSE);
  } else {
    ScrollUp(FALSE);
  }
  for (const auto& item : scrollItems_) {
    // While the scroll runs, the target is only noted in focusItem_. With no scroll running, or a
    // control outside the scroll items, the focus is set directly below.
    if (ScrollRunning() && item->control != nullptr && item->control->m_hWnd == control->m_hWnd) {
      focusItem_ = item.get();
      return;
    }
  }
  control->SetFocus();
}

// Up and Down link OK, Cancel and the video into a ring, and join the three groups at their first
// and last boxes. Steps inside a group are left to the base class.
void CSettingCCAdvPage::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  if (key != VK_UP && key != VK_DOWN && key != VK_LEFT && key != VK_RIGHT) {
    CVylPage::OnKeyDown(key, repeat, flags);
    return;
  }
  CWnd* focus = CWnd::GetFocus();
  if (focus == nullptr) return;
  IPageFrame* frame = GetFrame();
  CWnd* video = frame != nullptr ? frame->GetCurrentVideoWnd() : nullptr;
  const bool onVideo = video != nullptr && focus->m_hWnd == video->m_hWnd;
  // -1 stands for the video window here and in focusOn, as it is not one of the page's controls.
  const int id = onVideo ? -1 : focus->GetDlgCtrlID();
  auto focusOn = [&](int target) {
    if (target == -1) {
      if (video != nullptr) video->SetFocus();
    } else if (CWnd* control = FindCtrl<CWnd>(*this, target)) {
      control->SetFocus();
    }
  };
  if (key == VK_LEFT || key == VK_RIGHT) {
    // From a box, Left or Right goes to OK. From OK, Cancel or the video it goes to the first box
    // of the topmost visible group, so after a scroll that hides 3933 it lands on 3939.
    if (!onVideo && id != kOk && id != kCancel) {
      focusOn(kOk);
      return;
    }
    for (int target : {kFontSizeBox, kBackgroundColorBox, kEdgeColorBox}) {
      if (IsCtrlVisible(*this, target)) {
        focusOn(target);
        return;
      }
    }
    return;
  }
  if (key == VK_UP) {
    if (onVideo) {
      focusOn(kCancel);
    } else if (id == kOk) {
      // If the video cannot take the focus, OK and Cancel lead straight to each other.
      focusOn(VideoUnreachable() ? kCancel : -1);
    } else if (id == kFontSizeBox) {
      // The top of the list: nowhere further up.
    } else if (id == kBackgroundColorBox) {
      FocusAcrossGroups(3937, false);
    } else if (id == kEdgeColorBox) {
      FocusAcrossGroups(3943, false);
    } else {
      CVylPage::OnKeyDown(key, repeat, flags);
    }
    return;
  }
  if (onVideo) {
    focusOn(kOk);
  } else if (id == kCancel) {
    focusOn(VideoUnreachable() ? kOk : -1);
  } else if (id == 3937) {
    // 3937 and 3943 are the last boxes of their groups, so the next box may be scrolled out of
    // view and a plain SetFocus would not do.
    FocusAcrossGroups(kBackgroundColorBox, true);
  } else if (id == 3943) {
    FocusAcrossGroups(kEdgeColorBox, true);
  } else if (id == 3947) {
    // The bottom of the list.
  } else {
    CVylPage::OnKeyDown(key, repeat, flags);
  }
}
