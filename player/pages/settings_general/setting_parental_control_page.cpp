/*
 * Edits the blocking level of one rating system, chosen by mode_: 0 US TV, 1 MPAA, 2 and 3 the
 * Canadian lists, from 4 on one dimension of a downloaded table. OnEnter reads the store, Activate
 * lays out and fills the controls, and SaveValues writes the result on OK. A value appears either
 * as a list entry or as check boxes, depending on checkPresentation_. In mode 0 the store holds
 * two levels: the saved rating, and a current one that follows the list at once so that the
 * sub-rating page can read it. Leaving without OK has to copy the first back over the second,
 * which RestoreCurrentLevel does.
 */
#include "player/pages/settings_general/setting_parental_control_page.h"

#include <algorithm>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "player/base/vyl_configure.h"
#include "player/pages/settings_general/settings_frame.h"
#include "player/ui/controls/basic/check_box.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/pages/page_linker.h"

using namespace settings_general;

namespace {
// The ten boxes take the consecutive ids 4039 to 4048, directly below kScrollUp, so a box's index
// is its id minus kFirstBox.
constexpr int kOk = 4030, kCancel = 4031, kSwitch = 4033, kBlockUnrated = 4034, kListCaption = 4035, kList = 4036,
              kDescription = 4037, kSubRatings = 4038, kFirstBox = 4039, kBoxCount = 10, kScrollUp = 4049,
              kScrollDown = 4050;
// Sent with a control id in wParam; OnMessage uses it to describe the check box with that id.
constexpr UINT kFocusNotice = 1584;
constexpr const char16_t* kCaption = u"Corvexa TV Player";
}  // namespace

// An out-of-range mode is clamped, so mode_ is a valid one from the start. Download modes count
// from 4: mode 6 edits dimension 2.
CSettingParentalControlPage::CSettingParentalControlPage(int pageId, CPageLinker* linker, int mode)
    : CVylPage(pageId, linker), mode_(std::clamp(mode, 0, kModeCount - 1)) {
  if (IsDownloadMode()) dimensionIndex_ = mode_ - 4;
}

// Covers a page that goes away without OK or Cancel. After OK both levels are equal and the copy
// changes nothing. No message is shown from here, so custom sub-ratings are kept.
CSettingParentalControlPage::~CSettingParentalControlPage() {
  if (mode_ == 0) RestoreCurrentLevel(false);
}

CVylConfigure* CSettingParentalControlPage::Store() const {
  ISettingsHost* host = SettingsHostOf(*this);
  return host != nullptr ? host->GetConfigure() : nullptr;
}

// Loads the values for the page's mode. Without a store, or when a read fails, defaults take their
// place, except that checkPresentation_ and the MPAA values keep what they held.
void CSettingParentalControlPage::OnEnter() {
  CVylConfigure* store = Store();
  countryCode_ = 1;
  if (store != nullptr) {
    BOOL flag = FALSE;
    if (store->GetUiChanged(flag) == ERROR_SUCCESS) checkPresentation_ = flag != FALSE;
    flag = FALSE;
    parentalSwitch_ = store->GetVChipTVBlocking(flag) == ERROR_SUCCESS ? flag : FALSE;
    flag = FALSE;
    blockUnrated_ = store->GetVChipBlockUnratedTV(flag) == ERROR_SUCCESS ? flag : FALSE;
    CString device;
    DWORD code = 0;
    // The country code is kept per device, so the active device's id is needed first. If either
    // read fails, the code stays 1.
    if (store->GetActiveDevicePnpID(device) == ERROR_SUCCESS && ReadUserDword(device, u"CountryCode", code)) {
      countryCode_ = code;
    }
  }
  // The MPAA values are only ever shown as check boxes.
  if (mode_ == 1) {
    checkPresentation_ = true;
    valueCount_ = kMpaaCount;
  }
  // With country code 61 every mode becomes mode 0 on activation, so its level is read too.
  if (mode_ == 0 || countryCode_ == kAustraliaCountry) {
    // The default level for the country is set first and replaced by the stored one if that lies
    // inside the list. A stored level past the end would select nothing.
    usTvLevel_ = DefaultUsTvLevel(countryCode_);
    DWORD level = 0;
    if (store != nullptr && store->GetVChipRating(level) == ERROR_SUCCESS && level < kUsTvList.size()) {
      usTvLevel_ = level;
    }
  }
  if (store == nullptr) return;
  if (mode_ == 1) {
    std::array<DWORD, kMpaaCount> v{};
    if (store->GetMPAA(v[0], v[1], v[2], v[3], v[4], v[5], v[6]) == ERROR_SUCCESS) mpaa_ = v;
  } else if (mode_ == 2 || mode_ == 3) {
    // The third value is the selected list position and starts at 4 for mode 2 and 3 for mode 3.
    // The first two aren't edited here; they are read so that SaveValues can write them back
    // unchanged. Reading into a temporary keeps the defaults intact if the call fails.
    canada_ = {0, 0, mode_ == 2 ? 4u : 3u};
    std::array<DWORD, 3> v{};
    const LONG status = mode_ == 2 ? store->GetCanadaEnglang(v[0], v[1], v[2]) : store->GetCanadaFralang(v[0], v[1], v[2]);
    if (status == ERROR_SUCCESS) canada_ = v;
  } else if (IsDownloadMode()) {
    dimension_ = DownloadDimRecord{};
    // Cleared a second time after a failure, so that a partly filled record isn't used.
    if (store->GetDownloadDim(dimensionIndex_, &dimension_) != ERROR_SUCCESS) dimension_ = DownloadDimRecord{};
  }
}

BOOL CSettingParentalControlPage::Activate() {
  ISettingsHost* host = SettingsHostOf(*this);
  // The loading display has to be switched off again on both ways out of this method, the early
  // return included.
  if (host != nullptr) host->ShowLoading(TRUE);
  if (!CVylPage::Activate()) {
    if (host != nullptr) host->ShowLoading(FALSE);
    return FALSE;
  }
  ShowSettingsFrame(*this, 536);
  if (auto* description = FindCtrl<CCommonControl>(*this, kDescription)) {
    // Word wrapping has no effect while the single-line flag is set, so that flag is removed along
    // with adding the other.
    description->textFormat = (description->textFormat & ~DT_SINGLELINE) | DT_WORDBREAK;
  }
  if (checkPresentation_) {
    ShowCtrl(kList, SW_HIDE);
    ShowCtrl(kDescription, SW_HIDE);
    SetCtrlText(*this, kListCaption, LoadText(*this, 584));
    // Shows the boxes for a count that is already known, as in mode 1. In download modes
    // FillDimension sets the count further down and shows its boxes itself.
    for (int k = 0; k < std::min(valueCount_, kBoxCount); ++k) ShowCtrl(kFirstBox + k, SW_SHOW);
  }
  // Has to come before the steps below that depend on mode_. The change lasts: from here on the
  // page loads and saves as mode 0.
  if (countryCode_ == kAustraliaCountry) {
    mode_ = 0;
    SetCtrlText(*this, kListCaption, LoadText(*this, 718));
  }
  if (host != nullptr) {
    usTable_ = host->GetRatingRegionTable(1);
    canadaTable_ = host->GetRatingRegionTable(2);
  }
  // Runs ahead of the layout and of FillControls, since the one needs valueCount_ and the other
  // selects among the list items added here.
  if (IsDownloadMode()) FillDimension();
  RECT down{}, fifth{};
  if (checkPresentation_ && FindCtrl<CWnd>(*this, kDescription) != nullptr && DesignRectOf(*this, kScrollDown, &down)) {
    RECT label{};
    DesignRectOf(*this, kDescription, &label);
    const int width = label.right - label.left;
    // With more than one group the label stands beside the scroll button, 5 units clear of it: a
    // button at 400 and a width of 250 put it at 145. With one group it takes the row where the
    // second group would start, at 150.
    if (valueCount_ > kRowsPerGroup) {
      MoveCtrlTo(*this, kDescription, down.left - 5 - width, down.top);
    } else if (DesignRectOf(*this, kFirstBox + kRowsPerGroup, &fifth)) {
      MoveCtrlTo(*this, kDescription, down.left - width, fifth.top);
    }
    ShowCtrl(kDescription, SW_SHOW);
  }
  FillControls();
  if (mode_ != 0) ShowCtrl(kSubRatings, SW_HIDE);
  if (checkPresentation_ && valueCount_ > kRowsPerGroup) {
    ShowCtrl(kScrollUp, SW_SHOW);
    ShowCtrl(kScrollDown, SW_SHOW);
    std::vector<int> boxes;
    // Boxes that don't exist are left out before grouping, so the first of each group is a real
    // control. It leads a scroll row and the others move with it; the last group may be shorter.
    for (int k = 0; k < std::min(valueCount_, kBoxCount); ++k) {
      if (FindCtrl<CWnd>(*this, kFirstBox + k) != nullptr) boxes.push_back(kFirstBox + k);
    }
    for (size_t g = 0; g < boxes.size(); g += kRowsPerGroup) {
      std::vector<int> companions;
      for (size_t c = g + 1; c < std::min(g + kRowsPerGroup, boxes.size()); ++c) companions.push_back(boxes[c]);
      AddScrollRow(boxes[g], companions);
    }
    RECT up{};
    if (DesignRectOf(*this, kScrollUp, &up)) SetScrollBottom(up.top);
  }
  if (host != nullptr) host->ShowLoading(FALSE);
  return TRUE;
}

void CSettingParentalControlPage::FillDimension() {
  ISettingsHost* host = SettingsHostOf(*this);
  if (host != nullptr) downloadTable_ = host->GetRatingRegionTable(5);
  if (downloadTable_.dimensions.empty() || dimensionIndex_ >= static_cast<int>(downloadTable_.dimensions.size())) return;
  // The index was checked against the table just above. UpdateDescription and OnFocusNotice repeat
  // that check, because this method can return with a table too short for the index.
  const RatingDimension& dimension = downloadTable_.dimensions[static_cast<size_t>(dimensionIndex_)];
  // A count the values do not back is not trusted past them.
  valueCount_ = std::clamp(dimension.valueCount, 0, static_cast<int>(dimension.values.size()));
  auto abbreviation = [&](int k) {
    const CString& text = dimension.values[static_cast<size_t>(k)].abbreviation;
    return text.IsEmpty() ? CString(u" ") : text;
  };
  if (checkPresentation_) {
    int k = 0;
    for (int id = kFirstBox; id < kFirstBox + kBoxCount && k < valueCount_; ++id) {
      if (FindCtrl<CWnd>(*this, id) == nullptr) continue;
      SetCtrlText(*this, id, abbreviation(k));
      ShowCtrl(id, SW_SHOW);
      ++k;
    }
    return;
  }
  if (auto* list = FindCtrl<CBitmapComboBox>(*this, kList)) {
    list->ResetContent();
    for (int k = 0; k < valueCount_; ++k) {
      // The item data holds the value's index in the dimension. Later lookups and the saved
      // selectedIndex go by this number, not by the list position.
      const int item = list->AddString(abbreviation(k).GetString());
      list->SetItemData(item, static_cast<DWORD>(k));
    }
  }
}

// Puts the loaded members into the controls. The switch has to be set before UpdateEnabledStates
// at the end, which reads it back from the control.
void CSettingParentalControlPage::FillControls() {
  SetChecked(*this, kSwitch, parentalSwitch_ != FALSE);
  SetChecked(*this, kBlockUnrated, blockUnrated_ != FALSE);
  auto* list = FindCtrl<CBitmapComboBox>(*this, kList);
  if (mode_ == 0) {
    if (list != nullptr) {
      list->ResetContent();
      for (const char16_t* item : UsTvListFor(countryCode_)) list->AddString(item);
      list->SetCurSel(static_cast<int>(usTvLevel_));
    }
  } else if (mode_ == 1) {
    for (int i = 0; i < kMpaaCount; ++i) {
      SetCtrlText(*this, kFirstBox + i, CString(kMpaaList[static_cast<size_t>(i)]));
      SetChecked(*this, kFirstBox + i, mpaa_[static_cast<size_t>(i)] != 0);
    }
  } else if (mode_ == 2 || mode_ == 3) {
    if (list != nullptr) {
      list->ResetContent();
      if (mode_ == 2) {
        for (const char16_t* item : kCanadaEnglishList) list->AddString(item);
      } else {
        for (const char16_t* item : kCanadaFrenchList) list->AddString(item);
      }
      const DWORD stored = canada_[2];
      // A stored position past the end of the list selects position 3.
      list->SetCurSel(stored < static_cast<DWORD>(list->GetCount()) ? static_cast<int>(stored) : 3);
    }
  } else if (!checkPresentation_) {
    if (list != nullptr) {
      int item = FindItemByData(*list, dimension_.selectedIndex);
      // A stored index that no item carries selects the last value of the dimension. An empty list
      // keeps -1, no selection.
      if (item < 0 && list->GetCount() > 0) item = list->GetCount() - 1;
      list->SetCurSel(item);
    }
  } else {
    for (int i = 0; i < kBoxCount; ++i) {
      if (dimension_.blocked[i] != 0) SetChecked(*this, kFirstBox + i, true);
    }
  }
  UpdateDescription();
  UpdateEnabledStates();
}

// Fills the text below the list. With check boxes it returns at once, because there the text
// follows the focus through OnFocusNotice.
void CSettingParentalControlPage::UpdateDescription() {
  if (checkPresentation_) return;
  SetCtrlText(*this, kDescription, CString());
  auto* list = FindCtrl<CBitmapComboBox>(*this, kList);
  const int selected = list != nullptr ? list->GetCurSel() : -1;
  CString text;
  if (mode_ == 0) {
    // The US TV text comes from the current level in the store, not from the list, so
    // OnSelectionChange has to store a new level before it calls this. An unreadable or too large
    // level is passed on as -1.
    CVylConfigure* store = Store();
    DWORD current = 0;
    const bool read = store != nullptr && store->GetVChipCurSelRating(current) == ERROR_SUCCESS;
    const int index = read && current < kUsTvList.size() ? static_cast<int>(current) : -1;
    text = LoadText(*this, DescriptionStringId(0, countryCode_, index));
  } else if (mode_ == 2 || mode_ == 3) {
    if (const int id = DescriptionStringId(mode_, countryCode_, selected); id != 0) text = LoadText(*this, id);
  } else if (IsDownloadMode() && list != nullptr && selected >= 0 &&
             dimensionIndex_ < static_cast<int>(downloadTable_.dimensions.size())) {
    const RatingDimension& dimension = downloadTable_.dimensions[static_cast<size_t>(dimensionIndex_)];
    const DWORD data = list->GetItemData(selected);
    if (data < dimension.values.size()) text = dimension.values[data].text;
  }
  SetCtrlText(*this, kDescription, text);
}

// The switch governs the controls for blocking. The sub-rating button also needs position 2 or
// higher: with the switch on, position 1 leaves it disabled and 2 enables it.
void CSettingParentalControlPage::UpdateEnabledStates() {
  if (FindCtrl<CWnd>(*this, kSwitch) != nullptr) parentalSwitch_ = IsChecked(*this, kSwitch) ? TRUE : FALSE;
  for (int id : {kBlockUnrated, kListCaption, kList, kDescription}) EnableCtrl(id, parentalSwitch_);
  if (mode_ == 0) {
    auto* list = FindCtrl<CBitmapComboBox>(*this, kList);
    const int selected = list != nullptr ? list->GetCurSel() : -1;
    EnableCtrl(kSubRatings, parentalSwitch_ && selected >= 2);
  } else if (mode_ == 1 || IsDownloadMode()) {
    for (int k = 0; k < std::min(valueCount_, kBoxCount); ++k) EnableCtrl(kFirstBox + k, parentalSwitch_);
  }
}

// Describes the box that was named in the notice: id 4041 gives index 2. An id outside the boxes
// clears the text, while a mode with neither MPAA nor a loaded dimension leaves it alone.
void CSettingParentalControlPage::OnFocusNotice(int id) {
  const int i = id - kFirstBox;
  CString text;
  if (mode_ == 1) {
    if (i >= 0 && i < kMpaaCount) text = LoadText(*this, 280) + u"\n" + kMpaaDescriptions[static_cast<size_t>(i)];
  } else if (dimensionIndex_ >= 0 && dimensionIndex_ < static_cast<int>(downloadTable_.dimensions.size())) {
    const RatingDimension& dimension = downloadTable_.dimensions[static_cast<size_t>(dimensionIndex_)];
    if (i >= 0 && i < kBoxCount && static_cast<int>(dimension.values.size()) > i) {
      text = LoadText(*this, 280) + u"\n" + dimension.values[static_cast<size_t>(i)].text;
    }
  } else {
    return;
  }
  SetCtrlText(*this, kDescription, text);
  if (CWnd* label = FindCtrl<CWnd>(*this, kDescription)) {
    label->Invalidate(TRUE);
    // Paints the new text right away instead of waiting for the next paint message.
    label->UpdateWindow();
  }
}

void CSettingParentalControlPage::ShowInfo(int stringId) {
  if (ISettingsHost* host = SettingsHostOf(*this)) {
    host->ShowMessageBox(LoadText(*this, stringId), CString(kCaption), MB_ICONINFORMATION);
  }
}

void CSettingParentalControlPage::OnSelectionChange() {
  // In the other modes the list is read by SaveValues, so a change affects just the description
  // until then.
  if (mode_ != 0) {
    UpdateDescription();
    return;
  }
  CVylConfigure* store = Store();
  BOOL custom = FALSE;
  // Custom sub-ratings belong to the level they were chosen for. Dropping the flag makes the
  // sub-rating page load the new level's defaults on its next visit.
  if (store != nullptr && store->GetVChipSetTVSubRating(custom) == ERROR_SUCCESS && custom) {
    ShowInfo(1051);
    store->SetVChipSetTVSubRating(FALSE);
  }
  auto* list = FindCtrl<CBitmapComboBox>(*this, kList);
  const int selected = list != nullptr ? list->GetCurSel() : -1;
  if (selected >= 0) {
    // Stored at once as the current level, for the description and the sub-rating page. The saved
    // rating is untouched until OK, which is what makes Cancel possible.
    if (store != nullptr) store->SetVChipCurSelRating(static_cast<DWORD>(selected));
    usTvLevel_ = static_cast<DWORD>(selected);
  }
  UpdateDescription();
  EnableCtrl(kSubRatings, parentalSwitch_ && selected >= 2);
}

// Takes the values from the controls and stores them. A missing control or an empty selection
// keeps the value loaded in OnEnter, and without a store just the members change.
void CSettingParentalControlPage::SaveValues() {
  if (FindCtrl<CWnd>(*this, kSwitch) != nullptr) parentalSwitch_ = IsChecked(*this, kSwitch) ? TRUE : FALSE;
  if (FindCtrl<CWnd>(*this, kBlockUnrated) != nullptr) blockUnrated_ = IsChecked(*this, kBlockUnrated) ? TRUE : FALSE;
  CVylConfigure* store = Store();
  if (store == nullptr) return;
  auto* list = FindCtrl<CBitmapComboBox>(*this, kList);
  const int selected = list != nullptr ? list->GetCurSel() : -1;
  if (mode_ == 0) {
    if (selected >= 0) {
      usTvLevel_ = static_cast<DWORD>(selected);
      // Both levels are written, so a later RestoreCurrentLevel finds them equal.
      store->SetVChipRating(usTvLevel_);
      store->SetVChipCurSelRating(usTvLevel_);
    }
  } else if (mode_ == 1) {
    for (int i = 0; i < kMpaaCount; ++i) {
      if (FindCtrl<CWnd>(*this, kFirstBox + i) != nullptr) mpaa_[static_cast<size_t>(i)] = IsChecked(*this, kFirstBox + i) ? 1 : 0;
    }
    store->SetMPAA(mpaa_[0], mpaa_[1], mpaa_[2], mpaa_[3], mpaa_[4], mpaa_[5], mpaa_[6]);
  } else if (mode_ == 2 || mode_ == 3) {
    if (selected >= 0) canada_[2] = static_cast<DWORD>(selected);
    if (mode_ == 2) {
      store->SetCanadaEnglang(canada_[0], canada_[1], canada_[2]);
    } else {
      store->SetCanadaFralang(canada_[0], canada_[1], canada_[2]);
    }
  } else {
    if (!checkPresentation_) {
      // A selection of 0 or more proves that the list exists, so it needs no null check here.
      if (selected >= 0) dimension_.selectedIndex = list->GetItemData(selected);
    } else {
      for (int i = 0; i < kBoxCount; ++i) {
        if (FindCtrl<CWnd>(*this, kFirstBox + i) != nullptr) dimension_.blocked[i] = IsChecked(*this, kFirstBox + i) ? 1 : 0;
      }
    }
    store->SetDownloadDim(dimensionIndex_, &dimension_);
  }
  // The switch and the unrated flag are shared by the modes, so they are stored whichever one is
  // active.
  store->SetVChipTVBlocking(parentalSwitch_);
  store->SetVChipBlockUnratedTV(blockUnrated_);
}

// Undoes what this visit wrote ahead of OK. With a saved rating of 4 and a current level of 2, the
// current level goes back to 4. With announce set, sub-ratings saved on the other page are dropped
// too, after a message, since they were made for the abandoned level.
void CSettingParentalControlPage::RestoreCurrentLevel(bool announce) {
  CVylConfigure* store = Store();
  if (store == nullptr) return;
  DWORD rating = 0, current = 0;
  if (store->GetVChipRating(rating) == ERROR_SUCCESS && store->GetVChipCurSelRating(current) == ERROR_SUCCESS) {
    store->SetVChipCurSelRating(rating);
  }
  BOOL saved = FALSE;
  if (store->GetVChipSaveAdvSetting(saved) != ERROR_SUCCESS || !saved) return;
  // Cleared before the announce check, so a silent call also uses up the flag and a later cancel
  // won't act on it again.
  store->SetVChipSaveAdvSetting(FALSE);
  if (!announce) return;
  // A level change on this visit already dropped the custom sub-ratings and said so.
  BOOL custom = FALSE;
  if (store->GetVChipSetTVSubRating(custom) != ERROR_SUCCESS || !custom) return;
  ShowInfo(1051);
  store->SetVChipSetTVSubRating(FALSE);
}

void CSettingParentalControlPage::Deactivate() {
  HideSettingsFrame(*this);
  // The changed flag is used up by this visit. OnEnter reads it before this point to choose
  // between list and check boxes.
  if (CVylConfigure* store = Store()) store->SetUiChanged(FALSE);
  CVylPage::Deactivate();
}

BOOL CSettingParentalControlPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_MOUSEWHEEL) {
    if (checkPresentation_) {
      // The wheel distance is a signed value in the high word. A step of -120 arrives as 65416,
      // and without the cast it would never test as negative.
      if (static_cast<SHORT>(HIWORD(wParam)) < 0) {
        ScrollDown(TRUE);
      } else {
        ScrollUp(TRUE);
      }
    }
    return CVylPage::OnMessage(msg, wParam, lParam, result);
  }
  if (msg == kFocusNotice) {
    // The texts need a table with the expected region, which Activate fetches: region 1 for MPAA,
    // 5 for the downloaded one. Otherwise the notice is answered here and goes no further.
    const bool regionKnown = mode_ == 1 ? usTable_.region == 1 : downloadTable_.region == 5;
    if (!checkPresentation_ || !regionKnown) {
      if (result != nullptr) *result = 0;
      return TRUE;
    }
    OnFocusNotice(static_cast<int>(wParam));
    return CVylPage::OnMessage(msg, wParam, lParam, result);
  }
  if (msg == WM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE && LOWORD(wParam) == kList) {
    OnSelectionChange();
    if (result != nullptr) *result = 0;
    return TRUE;
  }
  return CVylPage::OnMessage(msg, wParam, lParam, result);
}

void CSettingParentalControlPage::OnCtrl(UINT id) {
  const int control = static_cast<int>(id);
  if (control == kOk) {
    // The values have to be in the store before the host checks the running programme against
    // them.
    SaveValues();
    if (ISettingsHost* host = SettingsHostOf(*this)) host->RecheckParentalControl();
    if (linker_ != nullptr) linker_->ActivatePreviousPage();
  } else if (control == kCancel) {
    // Runs while the page is still active, so its message appears before the previous page
    // returns.
    if (mode_ == 0) RestoreCurrentLevel(true);
    if (linker_ != nullptr) linker_->ActivatePreviousPage();
  } else if (control == kSwitch) {
    UpdateEnabledStates();
  } else if (control == kBlockUnrated) {
    blockUnrated_ = IsChecked(*this, kBlockUnrated) ? TRUE : FALSE;
  } else if (control == kSubRatings) {
    auto* list = FindCtrl<CBitmapComboBox>(*this, kList);
    const int selected = list != nullptr ? list->GetCurSel() : -1;
    CVylConfigure* store = Store();
    // Page 123 reads its level from the store, so the selection is written before switching. It
    // covers a level that was preselected and never changed, for which OnSelectionChange didn't
    // run.
    if (store != nullptr && selected >= 0) store->SetVChipCurSelRating(static_cast<DWORD>(selected));
    if (linker_ != nullptr) linker_->ActivatePage(123, nullptr);
  } else if (control >= kFirstBox && control < kFirstBox + kBoxCount) {
    // The boxes are read on OK.
  } else if (control == kScrollUp) {
    ScrollUp(TRUE);
  } else if (control == kScrollDown) {
    ScrollDown(TRUE);
  } else {
    CVylPage::OnCtrl(id);
  }
}
