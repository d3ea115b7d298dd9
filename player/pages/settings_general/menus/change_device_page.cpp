/*
 * Lets the user pick one main device in a combo box and tick further devices for
 * picture-in-picture in a check list. LoadDeviceChoice reads the stored choice into mainDevice_
 * and pipNames_, and AddDevicesToList turns these into rows whose item data is the device index.
 * Changes live in the controls until CollectPipDevices reads them back; ApplyDeviceChoice then
 * stores them and has the host rebuild the video windows. That order matters, and collecting needs
 * the list window to exist still. Devices whose display names share a base are treated as
 * belonging together.
 */
#include "player/pages/settings_general/menus/change_device_page.h"

#include <algorithm>

#include "platform/mfc/ui/cdc.h"
#include "platform/mfc/ui/gdi_object.h"
#include "platform/user/controls.h"
#include "platform/win32/debug.h"
#include "player/base/vyl_configure.h"
#include "player/device/card_info.h"
#include "player/device/control/vyl_control.h"
#include "player/pages/settings_general/menus/menu_page_helpers.h"
#include "player/pages/settings_general/menus/settings_menu_host.h"
#include "player/ui/controls/basic/label.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/controls/lists/check_list.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"
#include "skin/controls.h"
#include "skin/images.h"
#include "skin/strings.h"

using namespace settings_menus;
using KORVAN::DEVICE::CardInfo;

namespace {

namespace ids = skin::ctl::setting_change_device_page;
constexpr int kCombo = ids::kComboCombobox, kLabel = ids::kLabel, kApply = ids::kOKButton, kBack = ids::kBackButton,
              kNext = ids::kNextButton, kWizard = ids::kFinishButton;
// The device list is the page's own window, not a layout row.
constexpr int kList = 3472;
constexpr UINT kDeviceChangedMessage = 1570, kDeviceRefreshMessage = 1571;
// The codes are negative and cast to UINT because NMHDR::code is unsigned; OnMessage compares them
// directly.
constexpr UINT kItemChanged = static_cast<UINT>(-101), kSetFocus = static_cast<UINT>(-7),
               kKillFocus = static_cast<UINT>(-8);

// A card's inputs in the order its label lists them, one line each, with the text of each.
struct InputLine {
  BOOL (CardInfo::*has)() const;
  int text;
};
// These values index texts_, and kDSub must stay last because kDSub + 1, here 13, is the size that
// Activate allocates and ShowDeviceDescription checks. A new entry also needs a row in kTexts, and
// one in kInputs if it describes an input.
enum Text { kHeading, kAnalog, kComposite, kSVideo, kComponent, kHdmi, kDvbT, kDvbS, kDvbC, kAtsc, kDmbTh, kQam, kDSub };
constexpr InputLine kInputs[] = {{&CardInfo::HasAnalogTV, kAnalog},   {&CardInfo::HasDVBT, kDvbT},
                                 {&CardInfo::HasDVBS, kDvbS},         {&CardInfo::HasDVBC, kDvbC},
                                 {&CardInfo::HasATSC, kAtsc},         {&CardInfo::HasDMBTH, kDmbTh},
                                 {&CardInfo::HasComposite, kComposite}, {&CardInfo::HasSVideo, kSVideo},
                                 {&CardInfo::HasComponent, kComponent}, {&CardInfo::HasHDMI, kHdmi},
                                 {&CardInfo::HasATSCQAM, kQam},       {&CardInfo::HasDSub, kDSub}};

// Handles are compared instead of pointers because MFC can hand out different CWnd objects for one
// window, as GetFocus may do. Two null pointers do not count as the same.
bool Same(CWnd* a, CWnd* b) { return a != nullptr && b != nullptr && a->m_hWnd == b->m_hWnd; }

bool Contains(const std::vector<CString>& names, const CString& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool SecondComboHalf(const CardInfo& card) { return card.IsCombo() && !card.IsComboPrimary(); }

void ListTrace(const char16_t* format, int device, const CString& display) {
  CString line;
  line.Format(format, u"CSettingChangeDevicePage::AddDevicesToList", device, display.GetString());
  OutputDebugStringW(line.GetString());
}

}  // namespace

namespace settings_menus {

// Drops the last two characters unless the name ends in '#', so "Card 1" and "Card 2" both give
// "Card", while "Card#" stays whole. Names of two characters or fewer without a '#' give an empty
// base, and would all match each other.
CString DeviceBaseName(const CString& displayName) {
  const int length = displayName.GetLength();
  if (length > 0 && displayName.GetString()[length - 1] == u'#') return displayName;
  return displayName.Left(std::max(0, length - 2));
}

}  // namespace settings_menus

CSettingChangeDevicePage::CSettingChangeDevicePage(int pageId, CPageLinker* linker) : CVylPage(pageId, linker) {}

CSettingChangeDevicePage::~CSettingChangeDevicePage() { DestroyList(); }

// The window goes before its object, and the pointer is cleared so that a repeated call does
// nothing. Activate, Deactivate and the destructor all rely on that.
void CSettingChangeDevicePage::DestroyList() {
  if (list_ == nullptr) return;
  if (list_->m_hWnd != nullptr) list_->DestroyWindow();
  delete list_;
  list_ = nullptr;
}

void CSettingChangeDevicePage::OnEnter() { LoadDeviceChoice(); }

// Rebuilds the choice from the store, dropping what was held before. mainDevice_ stays -1 when no
// display name equals the stored active one, and the first match wins. The main device can appear
// in pipNames_ as well, since ApplyDeviceChoice marks it too; AddDevicesToList leaves it out of
// the check list by its index.
void CSettingChangeDevicePage::LoadDeviceChoice() {
  mainDevice_ = -1;
  pipNames_.clear();
  CVylConfigure* store = StoreOf(*this);
  KORVAN::CONTROL::CVylControl* wrapper = WrapperOf(*this);
  if (store == nullptr || wrapper == nullptr) return;
  CString active;
  store->GetActiveDevicePnpID(active);
  for (int d = 0; d < wrapper->GetDeviceCount(); ++d) {
    CardInfo card;
    if (!wrapper->GetCardInfo(d, &card, true)) continue;
    const CString display = card.GetDisplayName();
    if (mainDevice_ < 0 && display == active) mainDevice_ = d;
    if (CVylRegKey* key = store->OpenDeviceKey(display)) {
      BOOL pip = 0;
      if (store->GetIsPipDevice(key, pip) == ERROR_SUCCESS && pip == 1 && !SecondComboHalf(card) &&
          !Contains(pipNames_, display)) {
        pipNames_.push_back(display);
      }
      store->CloseDeviceKey(key);
    }
  }
}

// Each of the two card properties cuts two characters off the device name, so a card with both
// loses four: "ABCDEFGH" becomes "ABCD". The result is for display only; matching and storing use
// the full display name.
CString CSettingChangeDevicePage::ShownName(int device) {
  KORVAN::CONTROL::CVylControl* wrapper = WrapperOf(*this);
  CardInfo card;
  if (wrapper == nullptr || !wrapper->GetCardInfo(device, &card, true)) return CString();
  CString name = card.GetDeviceName();
  if (card.HasCapBit31()) name = name.Left(std::max(0, name.GetLength() - 2));
  if (card.GetSharedMaskFlags()) name = name.Left(std::max(0, name.GetLength() - 2));
  return name;
}

// Appends to both controls without emptying them, so a caller that refills must clear them first.
// Second combo halves are passed over, and as a rule one device is listed for each base name. The
// combo box receives each listed device, the check list each one except the main device.
void CSettingChangeDevicePage::AddDevicesToList() {
  KORVAN::CONTROL::CVylControl* wrapper = WrapperOf(*this);
  auto* combo = FindCtrl<CBitmapComboBox>(*this, kCombo);
  if (wrapper == nullptr) return;
  // An index past the end means devices have gone since the choice was loaded, so it is read
  // again.
  if (mainDevice_ >= wrapper->GetDeviceCount()) LoadDeviceChoice();
  std::vector<int> listed;
  for (int j = 0; j < wrapper->GetDeviceCount(); ++j) {
    CardInfo card;
    if (!wrapper->GetCardInfo(j, &card, true) || SecondComboHalf(card)) continue;
    const CString display = card.GetDisplayName();
    const CString shown = ShownName(j);
    ListTrace(u"[Debug][%s] [%d] %s \n", j, display);
    bool list = listed.empty();
    if (!list) {
      list = true;
      const CString base = DeviceBaseName(display);
      // A listed device with the same base name blocks this one, unless it is a combo part without
      // capability bit 31. With "Card 1" listed, "Card 2" gets a row only if "Card 1" is such a
      // part.
      for (int other : listed) {
        CardInfo seen;
        if (!wrapper->GetCardInfo(other, &seen, true) || DeviceBaseName(seen.GetDisplayName()) != base) continue;
        // A combo part that does not pair with the next device leaves room for this one.
        if (seen.IsComboPart() && !seen.HasCapBit31()) continue;
        list = false;
        break;
      }
    }
    if (list) {
      ListTrace(u"[Debug][%s][%d]      %s \n", j, display);
      listed.push_back(j);
      if (combo != nullptr) {
        const int item = combo->AddString(shown.GetString());
        // Skipped devices make row numbers and device indexes drift apart, so the index is kept as
        // item data. The other methods map a row back to its device through it.
        combo->SetItemData(item, static_cast<DWORD>(j));
        if (combo->GetCurSel() < 0 && j == mainDevice_) combo->SetCurSel(item);
      }
      if (j != mainDevice_ && list_ != nullptr) {
        const int row = list_->InsertItem(list_->GetItemCount(), shown.GetString());
        list_->SetItemData(row, static_cast<DWORD_PTR>(j));
        list_->SetCheck(row, Contains(pipNames_, display) ? 1 : 0);
      }
    }
    // A card with shared-mask flags covers the next index too. At j = 2 this step and the loop's
    // own lead straight to 4, so device 3 gets no row.
    if (card.GetSharedMaskFlags()) ++j;
  }
  ShowDeviceDescription(mainDevice_);
}

// Passing -1 clears the label, as does a card that cannot be read or a texts_ vector not yet
// filled. Otherwise the label gets the heading and then one line for each input the card reports,
// in the order of kInputs.
void CSettingChangeDevicePage::ShowDeviceDescription(int device) {
  CString text;
  KORVAN::CONTROL::CVylControl* wrapper = WrapperOf(*this);
  CardInfo card;
  if (device >= 0 && wrapper != nullptr && wrapper->GetCardInfo(device, &card, true) &&
      texts_.size() == static_cast<size_t>(kDSub) + 1) {
    text = texts_[kHeading] + u"\n";
    for (const InputLine& input : kInputs) {
      if ((card.*input.has)()) text += texts_[static_cast<size_t>(input.text)] + u"\n";
    }
  }
  if (CWnd* label = FindCtrl<CWnd>(*this, kLabel)) {
    label->SetWindowText(text.GetString());
    label->Invalidate(FALSE);
  }
}

// Swaps the chosen device with the previous main one in the check list. With main device 0 and
// rows 1 and 2, choosing 2 leaves rows 1 and 0, the latter unticked, and mainDevice_ becomes 2.
// Choosing the current main device again changes no rows.
void CSettingChangeDevicePage::OnMainDeviceChanged() {
  auto* combo = FindCtrl<CBitmapComboBox>(*this, kCombo);
  if (combo == nullptr || combo->GetCurSel() < 0) return;
  const int chosen = static_cast<int>(combo->GetItemData(combo->GetCurSel()));
  if (list_ != nullptr) {
    for (int row = 0; row < list_->GetItemCount(); ++row) {
      if (static_cast<int>(list_->GetItemData(row)) != chosen) continue;
      list_->DeleteItem(row);
      break;
    }
    // Only a main device there was goes back to the list: with none stored, nothing is added.
    if (mainDevice_ >= 0 && mainDevice_ != chosen) {
      const int row = list_->InsertItem(list_->GetItemCount(), ShownName(mainDevice_).GetString());
      list_->SetItemData(row, static_cast<DWORD_PTR>(mainDevice_));
      list_->SetCheck(row, 0);
    }
  }
  // Updated only after the swap, which still needs the previous main device.
  mainDevice_ = chosen;
  ShowDeviceDescription(mainDevice_);
}

// Reads the controls, not mainDevice_ or pipNames_, so it sees changes that have not been
// collected yet. The main device comes first, followed by the ticked rows in list order; Save
// compares whole vectors, so order counts as well as content.
std::vector<CString> CSettingChangeDevicePage::CurrentChoice() {
  std::vector<CString> choice;
  KORVAN::CONTROL::CVylControl* wrapper = WrapperOf(*this);
  if (wrapper == nullptr) return choice;
  if (auto* combo = FindCtrl<CBitmapComboBox>(*this, kCombo); combo != nullptr && combo->GetCurSel() >= 0) {
    choice.push_back(wrapper->GetDeviceDisplayName(static_cast<int>(combo->GetItemData(combo->GetCurSel()))));
  }
  for (int row = 0; list_ != nullptr && row < list_->GetItemCount(); ++row) {
    if (list_->GetCheck(row)) choice.push_back(wrapper->GetDeviceDisplayName(static_cast<int>(list_->GetItemData(row))));
  }
  return choice;
}

void CSettingChangeDevicePage::RememberInitialChoice() { initialChoice_ = CurrentChoice(); }

// Rebuilds pipNames_ from the ticked rows and adds the related devices that have no row of their
// own. Without a combo selection mainDevice_ keeps its value. Run after DestroyList, it would lose
// the ticks, because only the main device's siblings could be added.
void CSettingChangeDevicePage::CollectPipDevices() {
  KORVAN::CONTROL::CVylControl* wrapper = WrapperOf(*this);
  if (wrapper == nullptr) return;
  if (auto* combo = FindCtrl<CBitmapComboBox>(*this, kCombo); combo != nullptr && combo->GetCurSel() >= 0) {
    mainDevice_ = static_cast<int>(combo->GetItemData(combo->GetCurSel()));
  }
  pipNames_.clear();
  // The other devices of the card, when the card's functions run together.
  auto addSiblings = [&](int device) {
    const CString base = DeviceBaseName(wrapper->GetDeviceDisplayName(device));
    for (int d = 0; d < wrapper->GetDeviceCount(); ++d) {
      const CString display = wrapper->GetDeviceDisplayName(d);
      // The main device is kept out because it is stored separately, and names already present are
      // not added twice, for instance when a sibling was also ticked.
      if (d != device && d != mainDevice_ && DeviceBaseName(display) == base && !Contains(pipNames_, display)) {
        pipNames_.push_back(display);
      }
    }
  };
  // Only a card with capability bit 31 or shared-mask flags brings its siblings along; a failed
  // read counts as not joined.
  auto joined = [&](int device) {
    CardInfo card;
    return wrapper->GetCardInfo(device, &card, false) && (card.HasCapBit31() || card.GetSharedMaskFlags());
  };
  if (mainDevice_ >= 0 && joined(mainDevice_)) addSiblings(mainDevice_);
  for (int row = 0; list_ != nullptr && row < list_->GetItemCount(); ++row) {
    if (!list_->GetCheck(row)) continue;
    const int device = static_cast<int>(list_->GetItemData(row));
    const CString display = wrapper->GetDeviceDisplayName(device);
    if (!Contains(pipNames_, display)) pipNames_.push_back(display);
    if (joined(device)) addSiblings(device);
  }
}

// Works from mainDevice_ and pipNames_, so CollectPipDevices has to run first. The main device is
// stored as active and marked for picture-in-picture as well. With mainDevice_ at -1 the stored
// active device is left alone, and only the flags of the others are written.
void CSettingChangeDevicePage::ApplyDeviceChoice() {
  KORVAN::CONTROL::CVylControl* wrapper = WrapperOf(*this);
  CVylConfigure* store = StoreOf(*this);
  if (wrapper == nullptr || store == nullptr) return;
  std::vector<int> devices;
  if (mainDevice_ >= 0) {
    const CString display = wrapper->GetDeviceDisplayName(mainDevice_);
    store->SetActiveDevicePnpID(display);
    if (CVylRegKey* key = store->OpenDeviceKey(display)) {
      store->SetIsPipDevice(key, TRUE);
      store->CloseDeviceKey(key);
    }
    devices.push_back(mainDevice_);
  }
  for (int d = 0; d < wrapper->GetDeviceCount(); ++d) {
    if (d == mainDevice_) continue;
    CardInfo card;
    // Combo devices that are not primary keep their stored flag and are not handed to the host.
    if (!wrapper->GetCardInfo(d, &card, false) || (wrapper->IsComboDevice(d) && !card.IsComboPrimary())) continue;
    const CString display = wrapper->GetDeviceDisplayName(d);
    CVylRegKey* key = store->OpenDeviceKey(display);
    if (key == nullptr) continue;
    const bool pip = Contains(pipNames_, display);
    // FALSE is written as well as TRUE, so that a device unticked since the last time loses its
    // earlier mark.
    store->SetIsPipDevice(key, pip ? TRUE : FALSE);
    store->CloseDeviceKey(key);
    if (pip) devices.push_back(d);
  }
  // The host receives device indexes with the main device first, followed by the others in
  // ascending order.
  if (ISettingsMenuHost* host = SettingsMenuHostOf(*this)) host->RebuildVideoWindows(devices);
}

void CSettingChangeDevicePage::CalcLayout() {
  CVylPage::CalcLayout();
  IPageFrame* frame = GetFrame();
  const bool arabic = frame != nullptr && frame->GetCurrentLanguage() == 1025;
  // The rectangle is in design units and is scaled where the window is created or moved. Arabic
  // puts the list on the left side. The aspect index moves only the top edge; the height is 335 in
  // each case, for example 780 - 445.
  listRect_.left = arabic ? 96 : 433;
  listRect_.right = arabic ? 850 : 1184;
  switch (frame != nullptr ? frame->GetAspectIndex() : 0) {
    case 1: listRect_.top = 426, listRect_.bottom = 761; break;
    case 2: listRect_.top = 356, listRect_.bottom = 691; break;
    case 3: listRect_.top = 379, listRect_.bottom = 714; break;
    default: listRect_.top = 445, listRect_.bottom = 780; break;
  }
}

void CSettingChangeDevicePage::OnSize(UINT type, int cx, int cy) {
  CVylPage::OnSize(type, cx, cy);
  // The list is a window of its own outside the layout rows, so the page has to move it here.
  // MoveWindow takes a width and height, hence the subtractions.
  if (list_ != nullptr && list_->m_hWnd != nullptr) {
    RECT scaled{};
    ScaleRect(&listRect_, &scaled);
    list_->MoveWindow(scaled.left, scaled.top, scaled.right - scaled.left, scaled.bottom - scaled.top, TRUE);
  }
}

void CSettingChangeDevicePage::OnDraw(CDC* dc, const RECT* paint) {
  CVylPage::OnDraw(dc, paint);
  if (dc == nullptr || list_ == nullptr || list_->m_hWnd == nullptr) return;
  RECT overlap{};
  if (paint != nullptr && !IntersectRect(&overlap, paint, &listRect_)) return;
  const POINT at{listRect_.left, listRect_.top};
  // The base class has to draw first, because the list copies its background from what is already
  // in dc. A paint area that misses the list skips the copy, while a null one counts as covering
  // it.
  list_->CaptureBackground(dc, &at);
  list_->Invalidate(FALSE);
}

BOOL CSettingChangeDevicePage::Activate() {
  if (!CVylPage::Activate()) return FALSE;
  ShowSettingsFrame(*this, skin::str::kDevices);
  IPageFrame* frame = GetFrame();
  const bool arabic = frame != nullptr && frame->GetCurrentLanguage() == 1025;
  if (IsWizardStep()) {
    EnableCtrl(kNext, TRUE);
    if (CWnd* next = FindCtrl<CWnd>(*this, kNext)) next->SetFocus();
  }
  if (auto* label = FindCtrl<CLabel>(*this, kLabel)) {
    label->rightToLeft = arabic ? TRUE : FALSE;
    const int aspect = frame != nullptr ? frame->GetAspectIndex() : 0;
    labelFont_ = std::make_unique<CFont>();
    // CreatePointFont takes tenths of a point, so these are 20, 18 and 12 points.
    if (labelFont_->CreatePointFont(aspect == 0 ? 200 : (aspect == 1 ? 180 : 120), u"Segoe UI")) {
      label->SetFont(labelFont_.get());
    }
  }
  // Removes a list left from an earlier activation, so that two windows never share the id kList.
  DestroyList();
  listFont_ = std::make_unique<CFont>();
  listFont_->CreatePointFont(200, u"Segoe UI");
  list_ = new CCheckList();
  using namespace skin::img;
  constexpr int kImages[8] = {kCheckListRowCheckedEnabled,   kCheckListRowCheckedPushed,
                              kCheckListRowCheckedFocused,   kCheckListRowCheckedDisabled,
                              kCheckListRowUncheckedEnabled, kCheckListRowUncheckedPushed,
                              kCheckListRowUncheckedFocused, kCheckListRowUncheckedDisabled};
  constexpr int kArabicImages[8] = {kCheckListRTLRowCheckedEnabled,   kCheckListRTLRowCheckedPushed,
                                    kCheckListRTLRowCheckedFocused,   kCheckListRTLRowCheckedDisabled,
                                    kCheckListRTLRowUncheckedEnabled, kCheckListRTLRowUncheckedPushed,
                                    kCheckListRTLRowUncheckedFocused, kCheckListRTLRowUncheckedDisabled};
  // States 0 to 3 are the ticked images and 4 to 7 the unticked ones, each in the order enabled,
  // pushed, focused, disabled. Both tables must keep this order.
  for (int state = 0; state < 8; ++state) list_->SetStateBitmap(state, LoadBitmap(arabic ? kArabicImages[state] : kImages[state]));
  if (arabic) {
    list_->rightToLeft = TRUE;
    list_->textFormat = 38;
  }
  list_->SetFont(listFont_.get());
  list_->SetDesignSize(listRect_.right - listRect_.left, listRect_.bottom - listRect_.top);
  list_->textColors[0] = RGB(40, 40, 40);
  list_->textColors[1] = RGB(40, 40, 40);
  list_->textColors[2] = RGB(0, 98, 243);
  list_->textColors[3] = RGB(138, 138, 138);
  list_->SetColumnCount(1);
  list_->SetColumn(0, u"Device", 300);
  RECT scaled{};
  ScaleRect(&listRect_, &scaled);
  if (GetMainWnd() == nullptr ||
      !list_->Create(nullptr, u"List", WS_CHILD | WS_VISIBLE | WS_TABSTOP, scaled, GetMainWnd(), kList)) {
    // The page carries on without a list: the other methods test list_ for null, and the combo box
    // still works.
    delete list_;
    list_ = nullptr;
  }
  // The texts must be in place before AddDevicesToList, whose last step describes the main device
  // and would show an empty label otherwise.
  texts_.assign(static_cast<size_t>(kDSub) + 1, CString());
  if (CResHolder* holder = GetResHolder()) holder->LoadStrWithColon(skin::str::kInputs, texts_[kHeading]);
  constexpr struct {
    int text, id;
    const char16_t* fallback;
  } kTexts[] = {{kAnalog, skin::str::kAnalogTV, nullptr},
                {kComposite, skin::str::kComposite, nullptr},
                {kSVideo, skin::str::kSVideo, nullptr},
                {kComponent, skin::str::kComponent_520, nullptr},
                {kHdmi, skin::str::kHDMI_571, nullptr},
                {kDvbT, skin::str::kTerrestrialDVBT, nullptr},
                {kDvbS, skin::str::kSatelliteTV, nullptr},
                {kDvbC, skin::str::kCableDVBC, nullptr},
                {kAtsc, skin::str::kATSC, nullptr},
                {kDmbTh, skin::str::kDMBTH, u"DMB-TH"},
                {kQam, skin::str::kClearQAM, u"Clear QAM"},
                {kDSub, skin::str::kDSub, nullptr}};
  for (const auto& t : kTexts) texts_[static_cast<size_t>(t.text)] = LoadText(*this, t.id, t.fallback);
  AddDevicesToList();
  // Taken once both controls are filled, as this is the state Save later measures changes against.
  RememberInitialChoice();
  if (IsWizardStep()) {
    CWnd* next = FindCtrl<CWnd>(*this, kNext);
    if (next != nullptr && next->IsWindowEnabled()) next->SetFocus();
  }
  return TRUE;
}

// The ticks are collected first, while the list still exists; this updates only the members and
// stores nothing. Each font is released after the control drawing with it: listFont_ after the
// list window, labelFont_ after the base class has deactivated the page.
void CSettingChangeDevicePage::Deactivate() {
  CollectPipDevices();
  DestroyList();
  initialChoice_.clear();
  listFont_.reset();
  HideSettingsFrame(*this);
  CVylPage::Deactivate();
  labelFont_.reset();
}

void CSettingChangeDevicePage::Save() {
  if (CurrentChoice() == initialChoice_) return;
  // Asks only when the choice differs from the one at activation; an answer of 2 leaves the store
  // untouched.
  if (AskBox(*this, LoadText(*this, skin::str::kSaveTheChangedSettings), LoadText(*this, skin::str::kSettingsChanged), 1) == 2) return;
  CollectPipDevices();
  ApplyDeviceChoice();
}

BOOL CSettingChangeDevicePage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == kDeviceRefreshMessage && lParam != 0) {
    if (linker_ != nullptr) linker_->ActivatePreviousPage();
    return TRUE;
  }
  if (msg == WM_COMMAND && LOWORD(wParam) == kCombo && HIWORD(wParam) == CBN_SELCHANGE) {
    OnMainDeviceChanged();
    if (result != nullptr) *result = 0;
    return TRUE;
  }
  if (msg == kDeviceChangedMessage) {
    // wParam 0 removes the rectangle at this position, anything else inserts one. With three
    // rectangles, position 3 is ignored for removal but appends on insertion. A negative lParam
    // becomes a huge size_t and fails both checks.
    const size_t position = static_cast<size_t>(lParam);
    if (wParam == 0) {
      if (position < multiViewRects_.size()) multiViewRects_.erase(multiViewRects_.begin() + static_cast<long>(position));
    } else if (position <= multiViewRects_.size()) {
      multiViewRects_.insert(multiViewRects_.begin() + static_cast<long>(position), videoDesignRect_);
    }
    IPageFrame* frame = GetFrame();
    // Once the last video window has gone the page is left, so the controls are not refilled.
    if (wParam == 0 && frame != nullptr && frame->GetVideoWindowCount() == 0) {
      if (CWnd* main = GetMainWnd()) main->Invalidate(TRUE);
      if (linker_ != nullptr) linker_->ReturnToFirstPage();
      return TRUE;
    }
    // A device change can shift the indexes held as item data, so the choice is read again from
    // the store and both controls are emptied and refilled. Ticks not yet applied are lost here.
    LoadDeviceChoice();
    if (auto* combo = FindCtrl<CBitmapComboBox>(*this, kCombo)) combo->ResetContent();
    if (list_ != nullptr) list_->DeleteAllItems();
    AddDevicesToList();
    RefreshStatus();
    return TRUE;
  }
  if (msg == WM_NOTIFY && list_ != nullptr) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header != nullptr && header->hwndFrom == list_->m_hWnd) {
      if (header->code == kItemChanged || header->code == kSetFocus) {
        // The label follows the selected row while the list has the focus and returns to the combo
        // box's device when it leaves. The message still goes on to the base class afterwards.
        const int row = list_->GetCurSel();
        ShowDeviceDescription(row >= 0 && row < list_->GetItemCount() ? static_cast<int>(list_->GetItemData(row)) : -1);
      } else if (header->code == kKillFocus) {
        auto* combo = FindCtrl<CBitmapComboBox>(*this, kCombo);
        ShowDeviceDescription(combo != nullptr && combo->GetCurSel() >= 0
                                  ? static_cast<int>(combo->GetItemData(combo->GetCurSel()))
                                  : -1);
      }
    }
  }
  return CVylPage::OnMessage(msg, wParam, lParam, result);
}

void CSettingChangeDevicePage::OnCtrl(UINT id) {
  switch (static_cast<int>(id)) {
    case kApply:
      CollectPipDevices();
      ApplyDeviceChoice();
      // In the wizard the choice is applied but the page stays open; moving on is left to the Next
      // button.
      if (linker_ != nullptr && !linker_->IsWizardActive()) linker_->ActivatePreviousPage();
      return;
    case kBack:
      if (linker_ != nullptr) linker_->ActivatePreviousPage();
      return;
    case kNext:
      CollectPipDevices();
      ApplyDeviceChoice();
      if (linker_ != nullptr) linker_->WizardNext(0);
      return;
    default: CVylPage::OnCtrl(id);
  }
}

// Moves the focus by arrow keys through buttons, video window, list and combo box. In the wizard
// the Finish and Next buttons take the places of Back and Apply. Combinations not handled here
// fall through to the base class.
void CSettingChangeDevicePage::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  IPageFrame* frame = GetFrame();
  CWnd* focus = CWnd::GetFocus();
  if (focus == nullptr) return;
  CWnd* video = frame != nullptr ? frame->GetCurrentVideoWnd() : nullptr;
  const bool onVideo = Same(focus, video);
  // The video window gets -1 so that its own control id cannot be mistaken for one of the buttons.
  const int focused = onVideo ? -1 : focus->GetDlgCtrlID();
  // The video window can take the focus only when it exists, the state is not 1 and the content is
  // not audio only; otherwise toVideoOr jumps straight to the given button.
  const bool picture = frame != nullptr && frame->GetCurrentState() != 1 && !frame->IsAudioOnly() && video != nullptr;
  const bool wizard = linker_ != nullptr && linker_->IsWizardActive();
  auto to = [&](int id) {
    if (CWnd* target = FindCtrl<CWnd>(*this, id)) target->SetFocus();
  };
  auto toVideoOr = [&](int id) {
    if (picture) {
      video->SetFocus();
    } else {
      to(id);
    }
  };
  auto toList = [&](int rowsDown) {
    if (list_ == nullptr || list_->GetItemCount() == 0) return;
    // Counts from the first visible row and stops at the last one: with top row 0 and three rows,
    // going down 5 selects row 2. An empty list leaves the focus where it was, though the key
    // still counts as handled.
    list_->SetCurSel(std::min(list_->GetTopIndex() + rowsDown, list_->GetItemCount() - 1));
    list_->SetFocus();
  };
  switch (key) {
    case VK_UP:
      if (onVideo) return to(wizard ? kWizard : kBack);
      if (focused == kApply) return toVideoOr(kBack);
      if (focused == kNext) return toVideoOr(kWizard);
      if (focused == kCombo) return toList(5);
      break;
    case VK_DOWN:
      if (onVideo) return to(wizard ? kNext : kApply);
      if (focused == kBack) return toVideoOr(kApply);
      if (focused == kWizard) return toVideoOr(kNext);
      if (focused == kCombo) return toList(0);
      if (focused == kList) return to(kCombo);
      break;
    case VK_LEFT:
    case VK_RIGHT:
      // Left and right do the same thing: from the video or a button they go to the combo box, and
      // from anywhere else to Apply or Next.
      if (onVideo || focused == kApply || focused == kBack || focused == kNext || focused == kWizard) return to(kCombo);
      return to(wizard ? kNext : kApply);
    default: break;
  }
  CVylPage::OnKeyDown(key, repeat, flags);
}
