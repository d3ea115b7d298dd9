/*
 * Edits the LNB record of one input and chooses the wizard page that follows. SetParam must run
 * before Activate, because the input it unpacks selects the record that Activate reads and shows.
 * A band change refills the lists and overwrites the numbers with that band's defaults. Next reads
 * the controls back, stores the record unless its ranges are refused, and passes the input and
 * connection type on as one step word.
 */
#include "player/pages/scan/wizard/wizard_lnb_page.h"

#include "platform/mfc/ui/cwnd.h"
#include "platform/user/controls.h"
#include "player/base/vyl_configure.h"
#include "player/pages/scan/dish/lnb_page.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/pages/page_linker.h"

using namespace wizard_ids;

namespace {
constexpr int kBand = 3655, kBottom = 3657, kTilde = 3659, kTop = 3658, kLow = 3662, kHigh = 3664, kSwitchFreq = 3666,
              kPolar = 3668;
constexpr const char16_t* kKu[] = {u"5150", u"9750", u"10500", u"10600", u"10678", u"10750", u"11250", u"11300"};

CString Number(int value) {
  CString text;
  text.Format(u"%d", value);
  return text;
}

// Used both as the page's starting record and when the store has none for the input.
LnbInfo DefaultRecord() {
  LnbInfo lnb;
  lnb.userSet = 0;
  lnb.dualLo = 1;
  lnb.polarFilter = 0;
  lnb.switchMHz = 11700;
  lnb.highLoMHz = 10600;
  lnb.lowLoMHz = 9750;
  lnb.bandTopMHz = 12750;
  lnb.bandBottomMHz = 10700;
  lnb.kuBand = 1;
  return lnb;
}
}  // namespace

CSettingWizardDvbsLNBPage::CSettingWizardDvbsLNBPage(int pageId, CPageLinker* linker)
    : CWizardDvbsPage(pageId, linker, 106, 120), lnb_(DefaultRecord()) {}

// The input sits in the low half of the word and the second field in the high half. The step is
// kept whole because Back returns it unchanged.
void CSettingWizardDvbsLNBPage::SetParam(int param) { received_ = wizard::DvbsStep::Unpack2(param); }

BOOL CSettingWizardDvbsLNBPage::Activate() {
  if (!CWizardDvbsPage::Activate()) return FALSE;
  SetCtrlText(kTilde, CString(u" ~ "));
  CVylRegKey* key = OpenKey();
  if (key == nullptr) return FALSE;
  DWORD type = 0;
  // A failed read leaves type 0, which gets the general subtitle 120 and for which Next leads
  // nowhere.
  if (Store()->GetConnectType(key, type) != ERROR_SUCCESS) type = 0;
  connectType_ = static_cast<int>(type);
  input_ = received_.input;
  // Type 8 with input 5 gives subtitle 666. The base Activate has already shown the earlier
  // subtitle, so the new one is shown again and kept for Deactivate to take down.
  subtitle_ = wizard::LnbSubtitle(connectType_, input_);
  ShowBkgSubtitle(TRUE, subtitle_);
  LnbInfo stored;
  const bool read = Store()->GetLnbInfo(key, input_, &stored, connectType_ == DVBS_CONNECT_MOTOR) == ERROR_SUCCESS;
  CloseKey(key);
  if (!read) {
    lnb_ = DefaultRecord();
  } else {
    // These two fields stay as the page holds them; the rest of the record comes from the store.
    const uint8_t userSet = lnb_.userSet, dualLo = lnb_.dualLo;
    lnb_ = stored;
    lnb_.userSet = userSet;
    lnb_.dualLo = dualLo;
  }
  if (CBitmapComboBox* band = Combo(kBand)) {
    band->ResetContent();
    band->AddString(LoadText(392).GetString());
    band->AddString(LoadText(393).GetString());
    band->SetCurSel(lnb_.kuBand != 0 ? 1 : 0);
  }
  // Must come after the band is selected, which it reads, and before the numbers below are
  // written, because it empties the lists and puts band defaults in the fields. Called later, it
  // would wipe out the stored values.
  OnBandChange();
  SetCtrlText(kBottom, Number(lnb_.bandBottomMHz));
  SetCtrlText(kTop, Number(lnb_.bandTopMHz));
  SetCtrlText(kLow, Number(lnb_.lowLoMHz));
  SetCtrlText(kHigh, Number(lnb_.highLoMHz));
  SetCtrlText(kSwitchFreq, Number(lnb_.switchMHz));
  if (lnb_.kuBand == 0) {
    EnableCtrl(kHigh, FALSE);
    EnableCtrl(kSwitchFreq, FALSE);
  }
  if (CBitmapComboBox* polar = Combo(kPolar)) {
    polar->ResetContent();
    // The order of these texts is the item order that ItemOfPolarFilter and PolarFilterOfItem
    // count on, so both must change with it.
    for (int id : {386, 385, 689, 690, 387}) polar->AddString(LoadText(id).GetString());
    polar->SetCurSel(CSettingDvbsLNBPage::ItemOfPolarFilter(lnb_.polarFilter));
  }
  return TRUE;
}

// Item 0 is the band with a single oscillator list, so the high and switch fields are disabled for
// it. The other item, or a missing combo box, takes the Ku branch. Numbers the user typed before
// are replaced either way.
void CSettingWizardDvbsLNBPage::OnBandChange() {
  CBitmapComboBox* band = Combo(kBand);
  const bool ku = band == nullptr || band->GetCurSel() != 0;
  CBitmapComboBox* low = Combo(kLow);
  if (ku) {
    SetCtrlText(kBottom, CString(u"10700"));
    SetCtrlText(kTop, CString(u"12750"));
    EnableCtrl(kHigh, TRUE);
    EnableCtrl(kSwitchFreq, TRUE);
    if (low != nullptr) {
      low->ResetContent();
      for (const char16_t* item : kKu) low->AddString(item);
    }
    if (CBitmapComboBox* high = Combo(kHigh)) {
      high->ResetContent();
      for (const char16_t* item : kKu) high->AddString(item);
      high->AddString(u"14350");
    }
    if (CBitmapComboBox* sw = Combo(kSwitchFreq)) {
      sw->ResetContent();
      sw->AddString(u"11700");
      sw->AddString(u"0");
    }
    SetCtrlText(kLow, CString(u"9750"));
  } else {
    SetCtrlText(kBottom, CString(u"3400"));
    SetCtrlText(kTop, CString(u"4200"));
    EnableCtrl(kHigh, FALSE);
    EnableCtrl(kSwitchFreq, FALSE);
    if (low != nullptr) {
      low->ResetContent();
      low->AddString(u"5150");
      low->AddString(u"5750");
    }
    SetCtrlText(kLow, CString(u"5150"));
  }
  for (int id : {kBottom, kTop, kLow, kHigh, kSwitchFreq})
    if (CWnd* control = Ctrl(id)) control->Invalidate(TRUE);
}

// The band change is handled first, and the message still goes on to the base page.
BOOL CSettingWizardDvbsLNBPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE && LOWORD(wParam) == kBand) OnBandChange();
  return CVylPage::OnMessage(msg, wParam, lParam, result);
}

// Starts from the held record so that fields without a control, such as dualLo, keep their values.
// userSet becomes 1 because the values now come from the user.
LnbInfo CSettingWizardDvbsLNBPage::Shown() const {
  LnbInfo lnb = lnb_;
  lnb.userSet = 1;
  CBitmapComboBox* band = Combo(kBand);
  lnb.kuBand = band != nullptr && band->GetCurSel() != 0 ? 1 : 0;
  CBitmapComboBox* polar = Combo(kPolar);
  // Item 4 is the last of the five texts and serves when the combo box is missing.
  lnb.polarFilter = CSettingDvbsLNBPage::PolarFilterOfItem(polar != nullptr ? polar->GetCurSel() : 4);
  lnb.highLoMHz = LeadingNumber(CtrlText(kHigh));
  lnb.lowLoMHz = LeadingNumber(CtrlText(kLow));
  lnb.switchMHz = LeadingNumber(CtrlText(kSwitchFreq));
  lnb.bandTopMHz = LeadingNumber(CtrlText(kTop));
  lnb.bandBottomMHz = LeadingNumber(CtrlText(kBottom));
  return lnb;
}

// Returns false only when the ranges are refused, which keeps the user on the page. The held
// record changes only once the typed one is accepted.
bool CSettingWizardDvbsLNBPage::SaveLnb() {
  const LnbInfo typed = Shown();
  // A record scans could find nothing with is refused here, where the user can still mend it.
  if (RefuseLnbRanges(typed)) return false;
  CVylRegKey* key = OpenKey();
  if (key == nullptr) return true;
  lnb_ = typed;
  Store()->SetLnbInfo(key, input_, &lnb_, connectType_ == DVBS_CONNECT_MOTOR);
  CloseKey(key);
  return true;
}

void CSettingWizardDvbsLNBPage::OnCtrl(UINT id) {
  CPageLinker* linker = GetLinker();
  // Back stores nothing and hands the previous page the same word this page received.
  if (id == kBack) {
    if (linker != nullptr) linker->WizardPreviousWithParam(received_.Pack2());
    return;
  }
  if (id != kNext) {
    CVylPage::OnCtrl(id);
    return;
  }
  // Saving comes before any change to the wizard's sequence, so a refused record inserts no page
  // and leaves the saved count alone.
  if (!SaveLnb()) return;
  if (linker == nullptr) return;
  if (connectType_ == DVBS_CONNECT_DIRECT) {
    outgoing_ = {input_, DVBS_CONNECT_DIRECT};
    MakeNext(68);
  } else if (connectType_ == DVBS_CONNECT_MOTOR) {
    outgoing_ = {input_, DVBS_CONNECT_MOTOR};
    MakeNext(164);
  } else if (IsDvbsSwitchConnect(connectType_)) {
    outgoing_ = {input_, connectType_};
    DWORD saved = 0;
    CVylRegKey* key = OpenKey();
    if (key == nullptr || Store()->GetTotalSwitchSaved(key, saved) != ERROR_SUCCESS) saved = 0;
    // The count read here does not yet include this input. For a switch with four ports, a count
    // of 3 means this is the fourth, so page 68 follows; a count of 1 leads to page 165. The
    // raised count is written only after the comparison.
    MakeNext(wizard::PortCount(connectType_) == static_cast<int>(saved) + 1 ? 68 : 165);
    if (key != nullptr) {
      Store()->SetTotalSwitchSaved(key, saved + 1);
      CloseKey(key);
    }
  } else {
    // An unknown connection type has no following page, so the wizard stays here although the
    // record has been stored.
    return;
  }
  // The following page must already be in place, since this moves to it. Input 3 on type 8 packs
  // to 8 * 65536 + 3 = 524291.
  linker->WizardNext(outgoing_.Pack2());
}

void CSettingWizardDvbsLNBPage::Deactivate() { CWizardDvbsPage::Deactivate(); }
