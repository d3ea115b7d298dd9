/*
 * Edits the LNB record of one dish input or positioner position. The opener activates the page,
 * sets position and connection type and then calls LoadLnbInfo, which reads the record into
 * working_ and shows it. Choosing a band refills the boxes with that band's usual values; OK
 * checks the typed record, takes it into working_ and stores it. Deactivate saves the boxes in
 * kept_, which the next activation shows first.
 */
#include "player/pages/scan/dish/lnb_page.h"

#include "platform/mfc/ui/cwnd.h"
#include "platform/user/controls.h"
#include "platform/user/input.h"
#include "player/base/vyl_configure.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"

namespace {
constexpr int kBand = 3655, kBottom = 3657, kTilde = 3659, kTop = 3658, kLow = 3662, kHigh = 3664, kSwitchFreq = 3666,
              kPolar = 3668, kOk = 3650, kCancel = 3651;
constexpr const char16_t* kKuOscillators[] = {u"5150", u"9750", u"10500", u"10600", u"10678", u"10750", u"11250", u"11300"};

CString Number(int value) {
  CString text;
  text.Format(u"%d", value);
  return text;
}
}  // namespace

CSettingDvbsLNBPage::CSettingDvbsLNBPage(int pageId, CPageLinker* linker) : CDishPage(pageId, linker) {}

// Rows run horizontal, vertical, left, right, all, while the stored codes put vertical first, so
// row 0 is code 2 and row 1 is code 1. No selection (-1) means all.
int CSettingDvbsLNBPage::PolarFilterOfItem(int item) {
  switch (item) {
    case 0: return 2;
    case 1: return 1;
    case 2: return 3;
    case 3: return 4;
    default: return 0;
  }
}

// Inverse of PolarFilterOfItem; an unknown code shows as the last row, all.
int CSettingDvbsLNBPage::ItemOfPolarFilter(int code) {
  switch (code) {
    case 1: return 1;
    case 2: return 0;
    case 3: return 2;
    case 4: return 3;
    default: return 4;
  }
}

void CSettingDvbsLNBPage::FillPolarisation(int code) {
  CBitmapComboBox* combo = Combo(kPolar);
  if (combo == nullptr) return;
  combo->ResetContent();
  // The order of these texts must match the two mapping functions above, which work by row number.
  for (int id : {386, 385, 689, 690, 387}) combo->AddString(LoadText(id).GetString());
  combo->SetCurSel(ItemOfPolarFilter(code));
}

void CSettingDvbsLNBPage::ShowRecord(const LnbInfo& lnb) {
  if (CBitmapComboBox* band = Combo(kBand)) {
    band->ResetContent();
    band->AddString(LoadText(392).GetString());
    band->AddString(LoadText(393).GetString());
    // Row 0 is C band and row 1 Ku; FillBandChoices and Shown rely on this order.
    band->SetCurSel(lnb.kuBand != 0 ? 1 : 0);
  }
  SetCtrlText(kBottom, Number(lnb.bandBottomMHz));
  SetCtrlText(kTop, Number(lnb.bandTopMHz));
  SetCtrlText(kLow, Number(lnb.lowLoMHz));
  SetCtrlText(kHigh, Number(lnb.highLoMHz));
  SetCtrlText(kSwitchFreq, Number(lnb.switchMHz));
  // A Ku record after a C-band one needs its fields back.
  EnableCtrl(kHigh, lnb.kuBand != 0);
  EnableCtrl(kSwitchFreq, lnb.kuBand != 0);
  FillPolarisation(lnb.polarFilter);
}

BOOL CSettingDvbsLNBPage::Activate() {
  if (!CVylPage::Activate()) return FALSE;
  ChromeOn(378);
  SetCtrlText(kTilde, CString(u" ~ "));
  if (shownOnce_) {
    ShowRecord(kept_);
    if (CBitmapComboBox* sw = Combo(kSwitchFreq)) {
      sw->InsertString(0, u"11700");
      sw->InsertString(1, u"0");
    }
  }
  // This puts the band's default edges and low oscillator into the boxes, also over those just
  // shown from kept_. The stored record therefore has to be loaded after activation.
  FillBandChoices();
  shownOnce_ = true;
  return TRUE;
}

// Needs position_ and connectType_ set beforehand. The last argument of GetLnbInfo selects
// positioner positions instead of direct or switch inputs. For any other connection type nothing
// is read and the boxes stay as they are.
void CSettingDvbsLNBPage::LoadLnbInfo() {
  CVylRegKey* key = OpenKey();
  if (key == nullptr) return;
  bool read = false;
  if (connectType_ == DVBS_CONNECT_DIRECT || IsDvbsSwitchConnect(connectType_)) {
    Store()->GetLnbInfo(key, position_, &working_, FALSE);
    read = true;
  } else if (connectType_ == DVBS_CONNECT_MOTOR) {
    Store()->GetLnbInfo(key, position_, &working_, TRUE);
    read = true;
  }
  CloseKey(key);
  if (read) ShowRecord(working_);
}

void CSettingDvbsLNBPage::FillBandChoices() {
  CBitmapComboBox* band = Combo(kBand);
  // A band combo that does not exist or has no selection counts as Ku, as it does in Shown.
  const bool cBand = band != nullptr && band->GetCurSel() == 0;
  CBitmapComboBox* low = Combo(kLow);
  CBitmapComboBox* high = Combo(kHigh);
  CBitmapComboBox* sw = Combo(kSwitchFreq);
  // Emptying a list keeps what an editable combo shows.
  auto refill = [this](CBitmapComboBox* combo, std::initializer_list<const char16_t*> items) {
    if (combo == nullptr) return;
    CString text;
    // The text is taken before the list is emptied and put back after, so the high oscillator and
    // switch frequency survive a refill. The low oscillator is not handled this way because its
    // text is replaced by the band's default.
    combo->GetWindowText(text);
    combo->ResetContent();
    for (const char16_t* item : items) combo->AddString(item);
    if (!text.IsEmpty()) SetCtrlText(combo->GetDlgCtrlID(), text);
  };
  if (cBand) {
    SetCtrlText(kBottom, CString(u"3400"));
    SetCtrlText(kTop, CString(u"4200"));
    if (low != nullptr) {
      low->ResetContent();
      low->AddString(u"5150");
      low->AddString(u"5750");
    }
    SetCtrlText(kLow, CString(u"5150"));
    // The two boxes are disabled but keep their text, so it is still there when the user returns
    // to Ku.
    EnableCtrl(kHigh, FALSE);
    EnableCtrl(kSwitchFreq, FALSE);
    return;
  }
  SetCtrlText(kBottom, CString(u"10700"));
  SetCtrlText(kTop, CString(u"12750"));
  if (low != nullptr) {
    low->ResetContent();
    for (const char16_t* item : kKuOscillators) low->AddString(item);
  }

  SetCtrlText(kLow, CString(u"9750"));
  EnableCtrl(kHigh, TRUE);
  EnableCtrl(kSwitchFreq, TRUE);
  refill(high, {u"5150", u"9750", u"10500", u"10600", u"10678", u"10750", u"11250", u"11300", u"14350"});
  refill(sw, {u"11700", u"0"});
}

LnbInfo CSettingDvbsLNBPage::Shown() const {
  // Starting from working_ carries over the bytes that have no control, such as userSet and
  // dualLo.
  LnbInfo lnb = working_;
  CBitmapComboBox* band = Combo(kBand);
  lnb.kuBand = band != nullptr && band->GetCurSel() == 0 ? 0 : 1;
  CBitmapComboBox* polar = Combo(kPolar);
  lnb.polarFilter = PolarFilterOfItem(polar != nullptr ? polar->GetCurSel() : -1);
  lnb.highLoMHz = LeadingNumber(CtrlText(kHigh));
  lnb.lowLoMHz = LeadingNumber(CtrlText(kLow));
  lnb.switchMHz = LeadingNumber(CtrlText(kSwitchFreq));
  lnb.bandTopMHz = LeadingNumber(CtrlText(kTop));
  lnb.bandBottomMHz = LeadingNumber(CtrlText(kBottom));
  return lnb;
}

int CSettingDvbsLNBPage::ReadControls() {
  const uint8_t dualLo = working_.dualLo;
  working_ = Shown();
  // Marks the record as set by the user. This happens on OK alone, so looking at a record or
  // cancelling does not set the mark.
  working_.userSet = 1;
  working_.dualLo = dualLo;
  kept_.polarFilter = working_.polarFilter;
  return 1;
}

void CSettingDvbsLNBPage::Deactivate() {
  // The boxes must be read before the page is taken down.
  kept_ = Shown();
  kept_.userSet = working_.userSet;
  kept_.dualLo = working_.dualLo;
  ChromeOff();
  CVylPage::Deactivate();
}

BOOL CSettingDvbsLNBPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE && LOWORD(wParam) == kBand) {
    FillBandChoices();
    *result = 0;
    return TRUE;
  }
  return CVylPage::OnMessage(msg, wParam, lParam, result);
}

void CSettingDvbsLNBPage::OnCtrl(UINT id) {
  if (id == kOk) {
    // The check runs on a copy, so a refused entry leaves working_ untouched and the page open.
    if (RefuseLnbRanges(Shown())) return;
    ReadControls();
    if (CVylRegKey* key = OpenKey()) {
      // The positioner flag must match the one LoadLnbInfo used, or the record would not go back
      // to where it was read.
      Store()->SetLnbInfo(key, position_, &working_, connectType_ == DVBS_CONNECT_MOTOR ? TRUE : FALSE);
      CloseKey(key);
    }
    if (GetLinker() != nullptr) GetLinker()->ActivatePreviousPage();
  } else if (id == kCancel) {
    if (GetLinker() != nullptr) GetLinker()->ActivatePreviousPage();
  } else {
    CVylPage::OnCtrl(id);
  }
}

void CSettingDvbsLNBPage::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  if (key != VK_LEFT && key != VK_RIGHT && key != VK_UP && key != VK_DOWN) {
    CVylPage::OnKeyDown(key, repeat, flags);
    return;
  }
  const int focus = FocusId();
  // With no focused control the arrow key is dropped.
  if (focus == 0) return;
  IPageFrame* frame = GetFrame();
  // When idle, the video window is left out of the round: up from OK goes straight to Cancel, and
  // down from Cancel to OK. Otherwise both moves stop at the video window first, which FocusId
  // reports as -1.
  const bool idle = frame == nullptr || frame->GetCurrentState() == 1 || frame->IsAudioOnly();
  const bool sideways = key == VK_LEFT || key == VK_RIGHT;
  int target = 0;  // 0 the base, -1 the video window, -2 the next tab stop
  if (focus == -1) {
    target = sideways ? kBand : key == VK_UP ? kCancel : kOk;
  } else if (focus == kOk) {
    target = sideways ? kBand : key == VK_UP ? (idle ? kCancel : -1) : -2;
  } else if (focus == kCancel) {
    target = sideways ? kBand : key == VK_UP ? 0 : (idle ? kOk : -1);
  } else if (focus == kBand) {
    target = sideways ? kOk : key == VK_UP ? kPolar : -2;
  } else if (focus == kPolar) {
    target = sideways ? kOk : key == VK_UP ? 0 : kBand;
  } else {
    // The remaining boxes share one rule: sideways to OK, down to the next tab stop, and up left
    // to the base page.
    target = sideways ? kOk : key == VK_UP ? 0 : -2;
  }
  if (target == 0) {
    CVylPage::OnKeyDown(key, repeat, flags);
  } else if (target == -1) {
    if (frame != nullptr && frame->GetCurrentVideoWnd() != nullptr) frame->GetCurrentVideoWnd()->SetFocus();
  } else if (target == -2) {
    MoveFocus(FALSE);
  } else {
    FocusOn(target);
  }
}
