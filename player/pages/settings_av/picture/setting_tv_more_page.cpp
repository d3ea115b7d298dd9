/*
 * Stages a device's country and the video standards of its external inputs, then writes them to
 * the store and the device. OnEnter loads country_ and formats_ from the key named by keyName_,
 * Activate fills and lays out the combo boxes from them, and ReadSelections copies the choices
 * back. ApplySettings works from those members and not from the controls, so ReadSelections has to
 * run before it. Save asks first, and only when something differs; the save button and the
 * wizard's Next apply at once.
 */
#include "player/pages/settings_av/picture/setting_tv_more_page.h"

#include <algorithm>
#include <vector>

#include "platform/mfc/ui/cwnd.h"
#include "platform/user/controls.h"
#include "player/base/locale_utils.h"
#include "player/base/vyl_configure.h"
#include "player/data/program_collector.h"
#include "player/device/card_info.h"
#include "player/device/control/vyl_control.h"
#include "player/pages/settings_av/picture/av_page_host.h"
#include "player/pages/settings_av/picture/region_rules.h"
#include "player/pages/settings_general/channel_host.h"
#include "player/pages/settings_general/settings_frame.h"
#include "player/pages/settings_general/settings_host.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/controls/ui_ctrl_list.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/routing/page_player.h"

using region_rules::Is525LineStandard;
using settings_general::FindCtrl;

namespace {

constexpr int kCountryLabel = 3227;
constexpr int kCountryCombo = 3228;
constexpr int kSaveButton = 3225;
constexpr int kBackButton = 3226;
constexpr int kScrollUp = 3892;
constexpr int kScrollDown = 3893;
constexpr int kPositionLabel = 3894;
constexpr int kCaptionCheck = 3889, kCaptionEdit = 3890, kCaptionBrowse = 3891;
constexpr int kWizardBack = 3811, kWizardNext = 3812, kWizardFinish = 3839;
constexpr UINT kCountrySelMessage = 1125;

// Ties a row's controls to its store accessors, so the loading, saving and applying loops treat
// the rows alike. input is the source number ApplySettings compares with the one on screen.
struct FormatRow {
  int label, combo, input;
  LONG (CVylConfigure::*get)(CVylRegKey*, DWORD&);
  LONG (CVylConfigure::*set)(CVylRegKey*, DWORD);
};
// The position in this table is also the index into formats_, and RowShown tests the HDMI row as
// number 3, so the order must not change on its own.
const FormatRow kRows[CSettingTvMorePage::kRowCount] = {
    {3229, 3230, 3, &CVylConfigure::GetSVideoFormat, &CVylConfigure::SetSVideoFormat},
    {3231, 3232, 2, &CVylConfigure::GetCompositeFormat, &CVylConfigure::SetCompositeFormat},
    {3882, 3883, 11, &CVylConfigure::GetComponentFormat, &CVylConfigure::SetComponentFormat},
    {3896, 3897, 12, &CVylConfigure::GetHdmiFormat, &CVylConfigure::SetHdmiFormat},
};

// Any number outside 2, 3 and 11 to 13 counts as a tuner, 0 included, so the caller has to rule
// out 0 itself.
bool IsTunerSource(int source) { return !(source == 2 || source == 3 || (source >= 11 && source <= 13)); }

// Measures the layout's design rectangle; an id without one counts as height 0 and adds nothing to
// the sum.
int DesignHeight(const CVylPage& page, int id) {
  RECT rect{};
  return settings_general::DesignRectOf(page, id, &rect) ? rect.bottom - rect.top : 0;
}

}  // namespace

// Remembers the device name first, because Save and ApplySettings open the key by keyName_ and not
// by whichever device is current later. An unreadable country leaves country_ as it was, while an
// unreadable standard becomes 0, which hides its row.
void CSettingTvMorePage::OnEnter() {
  keyName_ = DeviceName();
  AvDeviceKey key(Store(), keyName_);
  if (!key) return;
  DWORD country = 0;
  if (Store()->GetCountryCode(key.get(), country) == ERROR_SUCCESS) country_ = static_cast<int>(country);
  for (int row = 0; row < kRowCount; ++row) {
    DWORD value = 0;
    formats_[static_cast<size_t>(row)] = (Store()->*kRows[row].get)(key.get(), value) == ERROR_SUCCESS ? value : 0;
  }
}

// Returns a bit mask of standards. Without a control layer, a current device or readable card data
// it is 0, and the format boxes then stay empty.
DWORD CSettingTvMorePage::CardStandards() const {
  KORVAN::CONTROL::CVylControl* vyl = Vyl();
  KORVAN::DEVICE::CardInfo card;
  if (vyl == nullptr || DeviceIndex() < 0 || !vyl->GetCardInfo(DeviceIndex(), &card, true)) return 0;
  return static_cast<DWORD>(card.GetVideoStandards());
}

CString CSettingTvMorePage::UserNation() const { return KORVAN::UTIL::UserCountryIso3(); }

// Hidden rows are skipped by ReadSelections and ApplySettings too, so a standard stored as 0 is
// never replaced from this page.
bool CSettingTvMorePage::RowShown(int row) const {
  if (formats_[static_cast<size_t>(row)] == 0) return false;
  return row != 3 || GetLayout() == nullptr || GetLayout()->FindById(kRows[row].combo) >= 0;
}

BOOL CSettingTvMorePage::Activate() {
  IAvPageHost* av = AvHost();
  if (!ActivateSettings(av != nullptr && av->IsCaptureOnlyMachine() ? 641 : 101)) return FALSE;
  // Reloads only when the current device has changed since the last load; otherwise the staged
  // choices are shown again.
  if (DeviceName() != keyName_) OnEnter();
  IChannelHost* channels = ChannelHostOf(*this);
  KORVAN::PROGRAM::ProgramCollector* collector = channels != nullptr ? channels->GetProgramCollector() : nullptr;

  // The user's nation is proposed only while the stored location is missing or different.
  // ApplySettings stores that nation, so coming back to this step afterwards keeps the country the
  // user picked instead of proposing again.
  if (IsWizardStep() && collector != nullptr) {
    const CString nation = UserNation();
    CString stored;
    CVylConfigure* store = Store();
    const bool storedRead = store != nullptr && store->GetSystemLocation(stored) == ERROR_SUCCESS;
    if (!nation.IsEmpty() && (!storedRead || stored != nation)) {
      for (const auto& [iso3, id] : collector->GetCountries()) {
        if (iso3 == nation) {
          country_ = id;
          break;
        }
      }
    }
  }

  if (auto* combo = FindCtrl<CBitmapComboBox>(*this, kCountryCombo)) {
    combo->ResetContent();
    if (collector != nullptr) {
      // The list is sorted by name, so an item's position says nothing about its country; the id
      // travels as item data and is looked up by it.
      for (const auto& [name, id] : collector->GetCountriesSorted()) {
        const int item = combo->AddString(name.GetString());
        combo->SetItemData(item, static_cast<DWORD>(id));
      }
    }
    combo->SetCurSel(settings_general::FindItemByData(*combo, static_cast<DWORD>(country_)));
  }

  const DWORD standards = CardStandards();
  for (int row = 0; row < kRowCount; ++row) {
    if (!RowShown(row)) continue;
    auto* combo = FindCtrl<CBitmapComboBox>(*this, kRows[row].combo);
    if (combo == nullptr) continue;
    combo->ResetContent();
    // Walks 21 single-bit standards, from 1 to 0x100000, and lists those that the card has and
    // that have a name. A mask of 0x11, for example, can give at most two items, with data 0x1 and
    // 0x10.
    for (DWORD bit = 1; bit <= 0x100000; bit <<= 1) {
      const CString name = CVylConfigure::TvStandardName(bit);
      if ((standards & bit) == 0 || name.IsEmpty()) continue;
      const int item = combo->AddString(name.GetString());
      combo->SetItemData(item, bit);
    }
    combo->SetCurSel(settings_general::FindItemByData(*combo, formats_[static_cast<size_t>(row)]));
  }

  // -1 means that no row has set the starting height yet. After the loop, position is the y just
  // below the last visible row, with its gap of 20 included.
  int position = -1;
  for (int row = 0; row < kRowCount; ++row) LayoutFormatRow(row, &position);
  if (GetLayout() != nullptr && GetLayout()->FindById(kCaptionCheck) >= 0 && GetLayout()->FindById(kCaptionEdit) >= 0) {
    position += DesignHeight(*this, kCaptionCheck) + 5 + DesignHeight(*this, kCaptionBrowse) + 5;
  }
  RECT scrollButton{};
  ClearScrollRows();
  // Scrolling is set up only when the content reaches the scroll button's design top. With labels
  // 20 high and boxes 25 high a row takes 65, so four rows from y 100 end at 360: a button at 350
  // turns scrolling on, one at 370 leaves it off, provided no caption controls add to the height.
  if (settings_general::DesignRectOf(*this, kScrollUp, &scrollButton) && position >= scrollButton.top) {
    AddScrollRow(kCountryLabel, {kCountryCombo});
    for (int row = 0; row < kRowCount; ++row) {
      if (RowShown(row)) AddScrollRow(kRows[row].label, {kRows[row].combo});
    }
    SetScrollBottom(scrollButton.top);
  } else {
    for (int id : {kScrollUp, kScrollDown, kPositionLabel}) ShowCtrl(id, SW_HIDE);
  }
  for (int id : {kCaptionCheck, kCaptionEdit, kCaptionBrowse}) ShowCtrl(id, SW_HIDE);
  if (IsWizardStep() && IsCtrlEnabled(kWizardNext)) FocusCtrl(kWizardNext);
  return TRUE;
}

// Places one row at position and advances it by the row's height and gap. A hidden row does not
// advance it, so the next one moves up into its place; a row without design rectangles is left
// alone.
void CSettingTvMorePage::LayoutFormatRow(int row, int* position) {
  RECT label{}, combo{};
  if (!settings_general::DesignRectOf(*this, kRows[row].label, &label) ||
      !settings_general::DesignRectOf(*this, kRows[row].combo, &combo)) {
    return;
  }
  // This comes before the visibility test, so that when the first row is hidden the next one still
  // starts at the top of the block.
  if (*position < 0) *position = label.top;
  if (!RowShown(row)) {
    ShowCtrl(kRows[row].label, SW_HIDE);
    ShowCtrl(kRows[row].combo, SW_HIDE);
    return;
  }
  const int labelHeight = label.bottom - label.top;
  settings_general::MoveCtrlTo(*this, kRows[row].label, label.left, *position);
  settings_general::MoveCtrlTo(*this, kRows[row].combo, combo.left, *position + labelHeight);
  *position += labelHeight + (combo.bottom - combo.top) + 20;
}

// Keeps the choices in the members without writing them to the store, so an Activate for the same
// device can show them again.
void CSettingTvMorePage::Deactivate() {
  ReadSelections();
  DeactivateSettings();
}

// Takes the country over at once and preselects its first TV standard in the visible rows. A box
// that doesn't offer that standard keeps its selection. formats_ is not touched here; it follows
// with the next ReadSelections.
void CSettingTvMorePage::OnCountryChanged() {
  auto* combo = FindCtrl<CBitmapComboBox>(*this, kCountryCombo);
  if (combo == nullptr || combo->GetCurSel() < 0) return;
  country_ = static_cast<int>(combo->GetItemData(combo->GetCurSel()));
  IChannelHost* channels = ChannelHostOf(*this);
  KORVAN::PROGRAM::ProgramCollector* collector = channels != nullptr ? channels->GetProgramCollector() : nullptr;
  if (collector == nullptr) return;
  const std::vector<CString> outs = collector->GetTvOuts(country_);
  const DWORD standard = outs.empty() ? 0 : CVylConfigure::TvStandardFromName(outs.front());
  if (standard == 0) return;
  for (int row = 0; row < kRowCount; ++row) {
    if (!RowShown(row)) continue;
    auto* format = FindCtrl<CBitmapComboBox>(*this, kRows[row].combo);
    const int item = format != nullptr ? settings_general::FindItemByData(*format, standard) : -1;
    if (item >= 0) format->SetCurSel(item);
  }
}

// A box with nothing selected leaves its member alone, so a stored standard that the card's list
// doesn't offer survives instead of turning into 0.
void CSettingTvMorePage::ReadSelections() {
  auto* combo = FindCtrl<CBitmapComboBox>(*this, kCountryCombo);
  if (combo != nullptr && combo->GetCurSel() >= 0) country_ = static_cast<int>(combo->GetItemData(combo->GetCurSel()));
  for (int row = 0; row < kRowCount; ++row) {
    if (!RowShown(row)) continue;
    auto* format = FindCtrl<CBitmapComboBox>(*this, kRows[row].combo);
    if (format != nullptr && format->GetCurSel() >= 0) {
      formats_[static_cast<size_t>(row)] = format->GetItemData(format->GetCurSel());
    }
  }
}

// Writes the staged values to the store, then to the device. The key is opened by keyName_, and
// nothing happens if that fails. Without a control layer or a current device only the store is
// updated.
void CSettingTvMorePage::ApplySettings() {
  CVylConfigure* store = Store();
  AvDeviceKey key(store, keyName_);
  if (!key) return;
  KORVAN::CONTROL::CVylControl* vyl = Vyl();
  const int device = DeviceIndex();
  std::unique_ptr<AvDeviceKey> companion;
  // A device paired with the next one, or sharing its mask, must not end up with a different
  // country or standard, so the key of device + 1 gets the same values.
  if (vyl != nullptr && device >= 0 && (vyl->IsPairedWithNext(device) || vyl->SharesMaskWithNext(device))) {
    companion = std::make_unique<AvDeviceKey>(store, vyl->GetDeviceDisplayName(device + 1));
  }
  // The list holds plain pointers into key and companion, so both have to live until the last loop
  // over it.
  std::vector<CVylRegKey*> keys{key.get()};
  if (companion != nullptr && *companion) keys.push_back(companion->get());

  IPageFrame* frame = GetFrame();
  // Multi-view is toggled before the source and state are read below, so those describe the window
  // as it is afterwards.
  if (frame != nullptr && frame->IsMultiView() && frame->GetPlayer() != nullptr) {
    frame->GetPlayer()->ToggleMultiView(nullptr, 0, 0);
  }

  IChannelHost* channels = ChannelHostOf(*this);
  KORVAN::PROGRAM::ProgramCollector* collector = channels != nullptr ? channels->GetProgramCollector() : nullptr;
  std::vector<CString> outs;
  region_rules::CountryFacts facts;
  facts.id = country_;
  // These defaults, audio 1 and no AC3, stay in force when there is no collector; the TV standard
  // is then 0.
  int defaultAudio = 1;
  BOOL ac3 = FALSE;
  if (collector != nullptr) {
    outs = collector->GetTvOuts(country_);
    facts.cablePlans = collector->HasCableChannelPlans(country_) != 0;
    facts.defaultVideo = collector->GetDefaultVideo(country_);
    defaultAudio = collector->GetDefaultAudio(country_);
    ac3 = collector->GetAc3(country_);
  }
  const DWORD tvOut = outs.empty() ? 0 : CVylConfigure::TvStandardFromName(outs.front());
  const bool ntsc = Is525LineStandard(tvOut);

  for (CVylRegKey* k : keys) {
    store->SetCountryCode(k, static_cast<DWORD>(country_));
    store->SetRemoveDigitalRadio(k, TRUE);
    store->SetIsNTSC(k, ntsc ? TRUE : FALSE);
    region_rules::SourceTypes stored;
    stored.hadAtsc = store->GetAtscSourceType(k, stored.atsc) == ERROR_SUCCESS;
    stored.hadAnalog = store->GetAnalogSourceType(k, stored.analog) == ERROR_SUCCESS;
    // Worked out separately for each key from that key's own stored types, since the two devices
    // may hold different ones. Only the types flagged as changed are written.
    const region_rules::SourceTypeChanges changes = region_rules::ResetSourceTypes(facts, stored);
    if (changes.writeAtsc) store->SetAtscSourceType(k, changes.atsc);
    if (changes.writeAnalog) store->SetAnalogSourceType(k, changes.analog);
  }

  ISettingsHost* host = Host();
  const int source = host != nullptr ? host->GetCurrentInputSource() : 0;
  // The fallback of 1 matters: it is neither 2 nor 4, so without a frame retune stays false and
  // the null pointer is not used.
  const int state = frame != nullptr ? frame->GetCurrentState() : 1;
  // What the window shows, kept before a stop makes it forget.
  const IAvPageHost::ShownSource shown{source, frame != nullptr ? std::max(frame->GetCurrentSourceIndex(), 1) : 1,
                                       frame != nullptr && frame->IsAudioOnly()};
  IAvPageHost* av = AvHost();
  // Reads the whole parameter block, changes one field and writes it back, so the other parameters
  // keep their values. It uses vyl unchecked and may be called only inside the tests for it.
  auto setIs525 = [&](bool on) {
    KORVAN::DEVICE::CommParams params = vyl->GetDeviceCommParams(device);
    params.m_bIs525Line = on ? TRUE : FALSE;
    vyl->SetDeviceCommParams(device, params);
  };
  if (vyl != nullptr && device >= 0) {
    const bool retune = (state == 2 || state == 4) && source != 0 && IsTunerSource(source);
    // A running tuner is stopped before the country changes and started again only after the
    // country, AC3 and line setting are in place, so the new preview begins with all of them.
    if (retune) frame->StopCurrentState();
    vyl->SetCountry(device, country_, defaultAudio, static_cast<INT>(tvOut));
    vyl->EnableAC3Support(device, ac3 ? 1 : 0);
    if (retune) {
      setIs525(ntsc);
      if (av != nullptr) av->ReselectSourceAndPreview(shown, VideoDeviceRect());
    }
  }

  for (int row = 0; row < kRowCount; ++row) {
    const DWORD standard = formats_[static_cast<size_t>(row)];
    if (!RowShown(row)) continue;
    const FormatRow& format = kRows[row];
    for (CVylRegKey* k : keys) (store->*format.set)(k, standard);
    // Only the row feeding the picture restarts it: source 11 in state 2, for example, restarts
    // for the component row alone. These inputs are not tuner sources, so this restart and the one
    // above never both happen in one call.
    if (vyl != nullptr && device >= 0 && frame != nullptr && frame->GetCurrentState() == 2 &&
        source == format.input) {
      frame->StopCurrentState();
      setIs525(Is525LineStandard(standard));
      vyl->SetDecoderTVFormat(device, static_cast<INT>(standard));
      if (av != nullptr) av->ReselectSourceAndPreview(shown, VideoDeviceRect());
    }
  }

  const CString nation = UserNation();
  CString stored;
  // Records the nation that Activate compares with in the wizard. An unknown nation leaves the
  // stored one in place.
  if (!nation.IsEmpty() && (store->GetSystemLocation(stored) != ERROR_SUCCESS || stored != nation)) {
    store->SetSystemLocation(nation);
  }
}

// Compares what the store holds with the current selections and asks only if they differ.
void CSettingTvMorePage::Save() {
  CVylConfigure* store = Store();
  AvDeviceKey key(store, keyName_);
  if (!key) return;
  DWORD country = 1;
  // An unreadable country counts as 1, the initial value of country_, so a new page on a device
  // without a stored country doesn't ask about a change nobody made.
  if (store->GetCountryCode(key.get(), country) != ERROR_SUCCESS) country = 1;
  std::array<DWORD, kRowCount> stored{};
  for (int row = 0; row < kRowCount; ++row) {
    DWORD value = 0;
    stored[static_cast<size_t>(row)] = (store->*kRows[row].get)(key.get(), value) == ERROR_SUCCESS ? value : 0;
  }
  ReadSelections();
  if ((country == static_cast<DWORD>(country_) && stored == formats_) || !ConfirmSave()) return;
  ApplySettings();
}

void CSettingTvMorePage::OnMouseWheel(int delta) {
  if (delta < 0) {
    ScrollDown(FALSE);
  } else {
    ScrollUp(FALSE);
  }
}

BOOL CSettingTvMorePage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // wParam is the window under the cursor, which lets the position label follow the mouse over the
  // rows.
  if (msg == WM_SETCURSOR) {
    CString text;
    if (GetScrollPositionText(reinterpret_cast<HWND>(wParam), &text)) SetCtrlText(kPositionLabel, text);
  } else if (msg == WM_MOUSEWHEEL) {
    // The high word is a signed distance: 0xFF88 has to become -120. Without the cast it would be
    // 65416 and scroll the wrong way.
    OnMouseWheel(static_cast<short>(HIWORD(wParam)));
  } else if (msg == kCountrySelMessage && static_cast<int>(wParam) == kCountryCombo) {
    OnCountryChanged();
  } else if (msg == WM_COMMAND && LOWORD(wParam) == kCountryCombo && HIWORD(wParam) == CBN_SELCHANGE) {
    OnCountryChanged();
  }
  return CVylPage::OnMessage(msg, wParam, lParam, result);
}

void CSettingTvMorePage::OnCtrl(UINT id) {
  switch (id) {
    case kSaveButton: {
      ReadSelections();
      ApplySettings();
      AvDeviceKey key(Store(), keyName_);
      DWORD country = 0;
      // Takes the code from the store, not from country_, so it changes only if the value can be
      // read back.
      if (key && Store()->GetCountryCode(key.get(), country) == ERROR_SUCCESS) countryCode_ = country;
      if (linker_ != nullptr) linker_->ActivatePreviousPage();
      return;
    }
    case kBackButton:
      if (linker_ != nullptr) linker_->ActivatePreviousPage();
      return;
    case kCountryCombo:
      OnCountryChanged();
      return;
    case kScrollUp:
      ScrollUp(FALSE);
      return;
    case kScrollDown:
      ScrollDown(FALSE);
      return;
    case kWizardNext:
      // Outside the wizard this id is left to the base class.
      if (!IsWizardStep()) break;
      ReadSelections();
      ApplySettings();
      if (linker_ != nullptr) linker_->WizardNext(0);
      return;
    default:
      break;
  }
  CVylPage::OnCtrl(id);
}

void CSettingTvMorePage::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  if (key != VK_LEFT && key != VK_RIGHT && key != VK_UP && key != VK_DOWN) return CVylPage::OnKeyDown(key, repeat, flags);
  const int focused = FocusedCtrlId();
  if (focused == 0) return;
  const bool wizard = IsWizardStep();
  const bool first = wizard && linker_ != nullptr && linker_->IsWizardAtFirstPage();
  // On the wizard's first page the focus enters the buttons at Next, on later pages at Back.
  const int wizardEntry = first ? kWizardNext : kWizardBack;
  // The picture is a stop between the last and the first button, left out when none is shown. Up
  // from Save goes to the picture and then to Back, or straight to Back without one.
  const auto orVideo = [&](int without) { FocusCtrl(ShowsPicture() ? kAvVideo : without); };
  const bool onCombo = focused == kCountryCombo || focused == 3230 || focused == 3232 || focused == 3883 || focused == 3897;
  if (key == VK_LEFT || key == VK_RIGHT) {
    const bool onButton = focused == kAvVideo || focused == kSaveButton || focused == kBackButton ||
                          focused == kWizardBack || focused == kWizardNext || focused == kWizardFinish;
    // Left and Right do the same: from a button or the picture to the country box, from anything
    // else to the buttons.
    return FocusCtrl(onButton ? kCountryCombo : (wizard ? wizardEntry : kSaveButton));
  }
  const bool up = key == VK_UP;
  if (focused == kAvVideo) return FocusCtrl(up ? (wizard ? kWizardFinish : kBackButton) : (wizard ? wizardEntry : kSaveButton));
  if (up && focused == kSaveButton) return orVideo(kBackButton);
  if (up && focused == kWizardBack) return orVideo(kWizardFinish);
  if (up && focused == kWizardNext) return first ? orVideo(kWizardFinish) : FocusCtrl(kWizardBack);
  if (!up && focused == kBackButton) return orVideo(kSaveButton);
  if (!up && focused == kWizardFinish) return orVideo(wizardEntry);
  if (onCombo) {
    CWnd* main = GetMainWnd();
    CWnd* at = Ctrl(focused);
    // Follows the tab order to the next control with an id from 3228 to 3897, which passes over
    // Save (3225) and Back (3226). The walk ends on returning to its start, and the limit of 64
    // ends it if the order never comes back.
    for (int guard = 0; main != nullptr && at != nullptr && guard < 64; ++guard) {
      at = main->GetNextDlgTabItem(at, up ? TRUE : FALSE);
      if (at == nullptr || at == Ctrl(focused)) break;
      const int id = at->GetDlgCtrlID();
      if (id >= kCountryCombo && id <= 3897) return FocusCtrl(id);
    }
    return;
  }
  CVylPage::OnKeyDown(key, repeat, flags);
}
