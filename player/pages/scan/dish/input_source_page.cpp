/*
 * Lets the user pick a satellite for each input of a DVB-S dish connection, splitting the work
 * between the page and a state object. Activate reads the connection type from the device key, has
 * the matching state made with the page as its view, and lets it load and fill the controls. Combo
 * changes and most buttons then go through that state, while the view methods do the actual work
 * on the combos and the layout. Deactivate destroys the state, so values needed later are copied
 * out or put into the kept selections first.
 */
#include "player/pages/scan/dish/input_source_page.h"

#include "platform/mfc/ui/cwnd.h"
#include "platform/user/controls.h"
#include "platform/user/input.h"
#include "platform/win32/debug.h"
#include "player/base/vyl_configure.h"
#include "player/data/satellite_info.h"
#include "player/pages/scan/dish/lnb_page.h"
#include "player/pages/scan/dish/motor_page.h"
#include "player/pages/scan/dish/satellite_list_page.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/controls/ui_ctrl_list.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"

namespace {
constexpr int kOk = 3614, kCancel = 3615, kApply = 3728, kList = 3621, kLnb = 3624;
// "No positioner position is free."
constexpr int kNoPositionText = 8550;
}  // namespace

CSettingDvbsInputSourcePageEX::CSettingDvbsInputSourcePageEX(int pageId, CPageLinker* linker) : CDishPage(pageId, linker) {}

CSettingDvbsInputSourcePageEX::~CSettingDvbsInputSourcePageEX() = default;

BOOL CSettingDvbsInputSourcePageEX::Activate() {
  if (!CVylPage::Activate()) return FALSE;
  ChromeOn(120);
  // A failed read must not leave the type of an earlier activation behind, so it falls back to 0,
  // DVBS_CONNECT_NONE.
  connectType_ = 0;
  if (CVylRegKey* key = OpenKey()) {
    DWORD type = 0;
    if (Store()->GetConnectType(key, type) == ERROR_SUCCESS) connectType_ = static_cast<int>(type);
    CloseKey(key);
  }
  // A type for which no state is made ends the activation: the chrome is taken down again and the
  // caller gets FALSE.
  state_ = MakeDvbsInputState(this, connectType_);
  if (state_ == nullptr) {
    CString line;
    line.Format(u"[Error][%s]%s\n", u"CSettingDvbsInputSourcePageEX::Activated", u"Unknow DvbsConnectType");
    OutputDebugStringW(line.GetString());
    ChromeOff();
    return FALSE;
  }
  // A satellite's name can be longer than its box: it ends in an ellipsis.
  for (int id : {kDvbsPortCombo, kDvbsSatelliteCombo})
    if (CBitmapComboBox* combo = Combo(id)) combo->textFormat |= DT_END_ELLIPSIS;
  // Settings are loaded before the controls are filled from them. Both selections are then read
  // before either handler runs, so what OnInputSelChange does to the satellite combo does not
  // alter the index given to OnSatelliteSelChange.
  state_->LoadSettings();
  state_->FillControls();
  int port = GetComboSel(kDvbsPortCombo), satellite = GetComboSel(kDvbsSatelliteCombo);
  state_->OnInputSelChange(&port);
  state_->OnSatelliteSelChange(&satellite);
  if (IPageFrame* frame = GetFrame()) frame->StopCurrentState();
  SetVideoFrame(FALSE);
  return TRUE;
}

// Once the state is gone, OnMessage ignores combo changes and OnCtrl passes buttons to the base.
// The kept selections are page members and survive until the next activation.
void CSettingDvbsInputSourcePageEX::Deactivate() {
  ChromeOff();
  state_.reset();
  CVylPage::Deactivate();
}

void CSettingDvbsInputSourcePageEX::ShowCombo(int ctrlId, int show, int enable) {
  ShowCtrl(ctrlId, show);
  EnableCtrl(ctrlId, enable);
  // The layout's visibility follows, so a repaint and the arrow keys see the same.
  if (CUiCtrlList* layout = GetLayout()) {
    const int index = layout->FindById(ctrlId);
    // Entries are handed out as const, yet their visibility has to change here. A control that is
    // not in the layout gives a negative index and is only shown or hidden.
    if (index >= 0) const_cast<UiCtrlEntry*>(layout->GetEntry(static_cast<unsigned>(index)))->visible = show != 0 ? 1 : 0;
  }
}

void CSettingDvbsInputSourcePageEX::ShiftControlsForPort() {
  CUiCtrlList* layout = GetLayout();
  if (layout == nullptr) return;
  const int from = layout->FindById(kList), to = layout->FindById(kLnb);
  if (from < 0 || to < 0) return;
  // The signed distance is taken once, before the loop, because the loop moves both reference
  // entries too. With kList at y 300 and kLnb at 260 it is -40, and the controls move up by 40.
  // The shift is added to the stored y, so a second call on the same entries would move them
  // again.
  const int distance = layout->GetEntry(static_cast<unsigned>(to))->y - layout->GetEntry(static_cast<unsigned>(from))->y;
  for (int i = 0; i < layout->GetCount(); ++i) {
    auto* entry = const_cast<UiCtrlEntry*>(layout->GetEntry(static_cast<unsigned>(i)));
    const int id = entry->id;
    // The page's buttons and the port caption and combo stay where they are; the rest closes up or
    // spreads around them.
    if (id == kOk || id == kCancel || id == kDvbsPortCaption || id == kApply || id == kDvbsPortCombo) continue;
    entry->y += distance;
    if (CWnd* control = Ctrl(id)) {
      int x, y, cx, cy;
      // Layout coordinates are unscaled, so they are converted before the window is moved. An
      // entry without a window still gets its new y.
      ScaleCoords(entry->x, entry->y, entry->width, entry->height, &x, &y, &cx, &cy);
      control->MoveWindow(x, y, cx, cy, TRUE);
    }
  }
}

// Works on the port combo alone. The result tells whether that combo exists, not whether the
// insertion succeeded.
int CSettingDvbsInputSourcePageEX::InsertComboItem(int index, const CString& text) {
  CBitmapComboBox* combo = Combo(kDvbsPortCombo);
  if (combo == nullptr) return 0;
  combo->InsertString(index, text.GetString());
  return 1;
}

// Replaces by deleting and inserting at the same index, so the other items keep their numbers. An
// index equal to the count appends: with 4 items, index 4 adds a fifth and 5 returns 0. Empty text
// just removes the item, and the later ones move down by one. Ids other than the two combos are
// ignored and count as success.
int CSettingDvbsInputSourcePageEX::ReplaceComboItem(int ctrlId, int index, const CString& text) {
  if (ctrlId != kDvbsPortCombo && ctrlId != kDvbsSatelliteCombo) return 1;
  CBitmapComboBox* combo = Combo(ctrlId);
  if (combo == nullptr || index < 0 || index > combo->GetCount()) return 0;
  if (ctrlId == kDvbsSatelliteCombo && index < combo->GetCount()) {
    CString old;
    combo->GetLBText(index, old);
    CString line;
    line.Format(u"[Debug][%s]Remove string = %s\n", u"CSettingDvbsInputSourcePageEX::ReplaceComboItem", old.GetString());
    OutputDebugStringW(line.GetString());
  }
  // Read before the deletion, which can drop the selection. It is set again only if the replaced
  // item was the selected one; after a plain removal that selects the item which moved into its
  // place.
  const int selection = combo->GetCurSel();
  if (index < combo->GetCount()) combo->DeleteString(index);
  if (!text.IsEmpty()) combo->InsertString(index, text.GetString());
  if (selection == index) combo->SetCurSel(index);
  return 1;
}

void CSettingDvbsInputSourcePageEX::SelectComboItem(int ctrlId, int index) {
  if (ctrlId != kDvbsPortCombo && ctrlId != kDvbsSatelliteCombo) return;
  if (CBitmapComboBox* combo = Combo(ctrlId)) combo->SetCurSel(index);
}

// Returns -1 for a foreign id or a combo that does not exist, the same value a combo gives when
// nothing is selected.
int CSettingDvbsInputSourcePageEX::GetComboSel(int ctrlId) {
  if (ctrlId != kDvbsPortCombo && ctrlId != kDvbsSatelliteCombo) return -1;
  CBitmapComboBox* combo = Combo(ctrlId);
  return combo != nullptr ? combo->GetCurSel() : -1;
}

void CSettingDvbsInputSourcePageEX::AddSatelliteItem(const CString& text) {
  if (CBitmapComboBox* combo = Combo(kDvbsSatelliteCombo)) combo->AddString(text.GetString());
}

void CSettingDvbsInputSourcePageEX::SetLnbLabel(const CString& text) { SetCtrlText(kDvbsLnbLabel, text); }

void CSettingDvbsInputSourcePageEX::SetKeptSelection(int ctrlId, int selection) {
  if (ctrlId == kDvbsSatelliteCombo) keptSatellite_ = selection;
  if (ctrlId == kDvbsPortCombo) keptPort_ = selection;
}

int CSettingDvbsInputSourcePageEX::GetKeptSelection(int ctrlId) {
  if (ctrlId == kDvbsSatelliteCombo) return keptSatellite_;
  if (ctrlId == kDvbsPortCombo) return keptPort_;
  return -1;
}

BOOL CSettingDvbsInputSourcePageEX::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // Selection changes of other combos, and those arriving without a state, end here as well and do
  // not reach the base page.
  if (msg == WM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE) {
    if (state_ != nullptr) {
      if (LOWORD(wParam) == kDvbsSatelliteCombo) {
        int selection = GetComboSel(kDvbsSatelliteCombo);
        state_->OnSatelliteSelChange(&selection);
      } else if (LOWORD(wParam) == kDvbsPortCombo) {
        int selection = GetComboSel(kDvbsPortCombo);
        state_->OnInputSelChange(&selection);
      }
    }
    *result = 0;
    return TRUE;
  }
  return CVylPage::OnMessage(msg, wParam, lParam, result);
}

// Positions count from 1, so 0 or a negative value means that none was found. Callers must ask
// before SaveSettings and stay on the page when the answer is true.
bool CSettingDvbsInputSourcePageEX::NoPositionLeft() {
  if (connectType_ != DVBS_CONNECT_MOTOR || state_ == nullptr || state_->GetSelectedSatellite() == nullptr ||
      state_->GetPosition() >= 1)
    return false;
  ShowBox(CDishPage::LoadText(kNoPositionText), CDishPage::LoadText(120));
  return true;
}

void CSettingDvbsInputSourcePageEX::OnCtrl(UINT id) {
  CPageLinker* linker = GetLinker();
  const int control = static_cast<int>(id);
  if (state_ == nullptr || linker == nullptr) {
    CVylPage::OnCtrl(id);
    return;
  }
  switch (control) {
    case kOk:
      if (NoPositionLeft()) return;
      state_->SaveSettings();
      linker->ActivatePreviousPage();
      return;
    case kCancel:
      linker->ActivatePreviousPage();
      return;
    case kApply:
      if (NoPositionLeft()) return;
      // The selection has to be kept before Deactivate destroys the state. The new activation then
      // rebuilds the controls from what was just saved.
      state_->KeepSelection();
      state_->SaveSettings();
      Deactivate();
      Activate();
      if (GetMainWnd() != nullptr) GetMainWnd()->Invalidate(TRUE);
      return;
    case kLnb: {
      if (NoPositionLeft()) return;
      // Position and type are copied before the page switch, because Deactivate destroys the state
      // and it could not be asked afterwards.
      const int position = state_->GetPosition();
      const int type = connectType_;
      state_->SaveSettings();
      state_->KeepSelection();
      if (!linker->ActivatePage(74, nullptr)) return;
      if (auto* lnb = dynamic_cast<CSettingDvbsLNBPage*>(linker->GetActivePage())) {
        // LoadLnbInfo picks the record by position and connection type, so both must be set before
        // it is called.
        lnb->SetPosition(position);
        int connect = type;
        lnb->SetConnectType(&connect);
        lnb->LoadLnbInfo();
      }
      if (GetMainWnd() != nullptr) GetMainWnd()->Invalidate(TRUE);
      return;
    }
    case kDvbsPositionerButton: {
      const int position = state_->GetPosition();
      state_->KeepSelection();
      const CSatelliteInfo* satellite = state_->GetSelectedSatellite();
      // The path is copied while the state that supplied the satellite still exists; with no
      // satellite selected it stays empty. Unlike the LNB button, this one does not save the
      // settings.
      const CString path = satellite != nullptr ? satellite->m_strFilePath : CString();
      if (!linker->ActivatePage(164, nullptr)) return;
      if (auto* motor = dynamic_cast<CSettingDvbsMotorPage*>(linker->GetActivePage())) {
        // SetPosition takes an unsigned value, so a position of -1 would turn into a huge number;
        // negatives become 0.
        motor->SetPosition(static_cast<unsigned>(position < 0 ? 0 : position));
        motor->SetSatelliteFile(path);
        motor->LoadPositions();
      }
      return;
    }
    case kList: {
      const int selection = GetComboSel(kDvbsSatelliteCombo);
      if (!linker->ActivatePage(71, nullptr)) return;
      if (auto* list = dynamic_cast<CSettingDvbsSatelliteListPage*>(linker->GetActivePage())) {
        // The combo has one row ahead of the satellites: row 3 is list index 2, and row 0 gives
        // -1.
        list->SetSelectedIndex(selection - 1);
        list->ScrollToSelected();
      }
      if (GetMainWnd() != nullptr) GetMainWnd()->Invalidate(TRUE);
      return;
    }
    default:
      CVylPage::OnCtrl(id);
  }
}

// Moves the focus by a fixed map for the arrow keys, leaving out controls that are hidden for the
// current connection. Other keys, and arrows without an entry in the map, go to the base page.
void CSettingDvbsInputSourcePageEX::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  if (key != VK_LEFT && key != VK_RIGHT && key != VK_UP && key != VK_DOWN) {
    CVylPage::OnKeyDown(key, repeat, flags);
    return;
  }
  const int focus = FocusId();
  if (focus == 0) {
    FocusOn(kOk);
    return;
  }
  const bool portShown = IsShown(kDvbsPortCombo);
  const bool motorShown = IsShown(kDvbsPositionerButton);
  // Sideways moves land on the port combo when it is shown, otherwise on the satellite combo.
  const int portOrSat = portShown ? kDvbsPortCombo : kDvbsSatelliteCombo;
  int target = 0;  // 0: the base; -1: nothing
  switch (focus) {
    case kOk:
    case kCancel:
    case kApply:
      if (key == VK_LEFT) target = kList;
      if (key == VK_RIGHT) target = portOrSat;
      if (key == VK_UP && focus == kOk) target = kCancel;
      if (key == VK_DOWN && focus == kCancel) target = kOk;
      break;
    case kDvbsSatelliteCombo:
      if (key == VK_LEFT) target = kOk;
      if (key == VK_RIGHT) target = kList;
      // With the other combo hidden there is nowhere to go, so -1 swallows the key instead of
      // letting the base handle it.
      if (key == VK_UP || key == VK_DOWN) target = portShown ? kDvbsPortCombo : -1;
      break;
    case kDvbsPortCombo:
      if (key == VK_LEFT) target = kOk;
      if (key == VK_RIGHT) target = kList;
      if (key == VK_UP || key == VK_DOWN) target = IsShown(kDvbsSatelliteCombo) ? kDvbsSatelliteCombo : -1;
      break;
    case kList:
      if (key == VK_LEFT) target = portOrSat;
      if (key == VK_RIGHT) target = kOk;
      // The positioner button sits between the LNB and list buttons, and is skipped when hidden.
      if (key == VK_UP) target = motorShown ? kDvbsPositionerButton : kLnb;
      break;
    case kLnb:
      if (key == VK_LEFT) target = portOrSat;
      if (key == VK_RIGHT) target = kOk;
      if (key == VK_DOWN) target = motorShown ? kDvbsPositionerButton : kList;
      break;
    case kDvbsPositionerButton:
      if (key == VK_LEFT) target = portOrSat;
      if (key == VK_RIGHT) target = kOk;
      if (key == VK_UP) target = kLnb;
      if (key == VK_DOWN) target = kList;
      break;
    default:
      break;
  }
  if (target == 0) {
    CVylPage::OnKeyDown(key, repeat, flags);
  } else if (target > 0) {
    FocusOn(target);
  }
}
