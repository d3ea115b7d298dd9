/*
 * Runs three menu pages, TV settings, radio settings and radio scan, whose buttons depend on what
 * the current card can receive. Each Activate lets the base class act first, reads the card
 * through CurrentCard, then hides or moves buttons. The TV menu also weighs the country, the
 * stored video formats and the other devices for its parental and caption entries. OnCtrl turns a
 * button into a page number, and ids it does not know go to the base class.
 */
#include "player/pages/settings_av/picture/setting_tv_menus.h"

#include <vector>

#include "platform/mfc/ui/cwnd.h"
#include "platform/user/controls.h"
#include "player/base/log_tracker.h"
#include "player/base/vyl_configure.h"
#include "player/data/program_collector.h"
#include "player/device/card_info.h"
#include "player/device/control/vyl_control.h"
#include "player/pages/settings_av/picture/av_page_host.h"
#include "player/pages/settings_av/picture/region_rules.h"
#include "player/pages/settings_general/channel_host.h"
#include "player/pages/settings_general/settings_frame.h"
#include "player/pages/settings_general/settings_host.h"
#include "player/ui/controls/ui_ctrl_list.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"

using KORVAN::DEVICE::CardInfo;
using settings_general::FindCtrl;

// The region_rules qualifier is essential: without it the name would resolve to this function and
// recurse endlessly.
bool Is525LineStandard(DWORD standard) { return region_rules::Is525LineStandard(standard); }

namespace {

constexpr int kAnalogButton = 3111, kDigitalButton = 3112, kHdButton = 4100, kRegionButton = 3113;
constexpr int kParentalButton = 4000, kCaptionButton = 3123, kSettingsMenuButton = 3006;
constexpr int kFmSettingsButton = 3851, kDigitalRadioSettingsButton = 3852;
constexpr int kFmScanButton = 3121, kDigitalScanButton = 3122;

struct MenuTarget {
  int button, page;
};
// OnCtrl searches this table, so a new button needs a row here to open its page, and a row in
// ArrangeItems to take part in the stacking.
constexpr MenuTarget kTvTargets[] = {{kAnalogButton, 39},  {kDigitalButton, 158}, {kHdButton, 124},
                                     {kRegionButton, 50},  {kParentalButton, 121}, {kCaptionButton, 155}};

ISettingsHost* HostOf(const CVylPage& page) { return SettingsHostOf(page); }

// The current device's card descriptor (combo halves merged); false without one.
bool CurrentCard(const CVylPage& page, CardInfo* card) {
  // A missing host turns into a null control or a device of -1, and the chain then stops before
  // GetCardInfo. When this returns true, the host and its control object are therefore known to
  // exist; DigitalScanPage relies on that.
  ISettingsHost* host = HostOf(page);
  KORVAN::CONTROL::CVylControl* vyl = host != nullptr ? host->GetVylControl() : nullptr;
  const int device = host != nullptr ? host->GetCurrentDeviceId() : -1;
  return vyl != nullptr && device >= 0 && vyl->GetCardInfo(device, card, true) != 0;
}

bool HasButton(const CVylPage& page, int id) { return page.GetLayout() != nullptr && page.GetLayout()->FindById(id) >= 0; }

void ShowSettingsHeading(CVylPage& page, int subtitle) { settings_general::ShowSettingsFrame(page, subtitle); }

// Hides one of two stacked buttons and moves the later one into its place.
void ShowRadioButtons(CVylPage& page, int first, int second, bool fm, bool digital) {
  // With both or neither kind of radio, the two buttons stay as laid out. With FM only, the second
  // is hidden and nothing moves; with digital only, the first is hidden and the second takes its
  // place.
  if (fm == digital) return;
  const int hidden = fm ? second : first;
  page.ShowCtrl(hidden, SW_HIDE);
  if (hidden == first) {
    RECT place{};
    if (settings_general::DesignRectOf(page, first, &place)) settings_general::MoveCtrlTo(page, second, place.left, place.top);
  }
}

}  // namespace

// ---- TV settings menu (38) ----

CSettingTvPage::CSettingTvPage(int pageId, CPageLinker* linker) : CMenuBase(pageId, linker) {
  logger_ = KORVAN::LOG::GetLogger(u"CSettingTvPage");
}

BOOL CSettingTvPage::Activate() {
  const BOOL result = CVylPage::Activate();
  IAvPageHost* av = AvPageHostOf(*this);
  const bool captureOnly = av != nullptr && av->IsCaptureOnlyMachine();
  ShowSettingsHeading(*this, captureOnly ? 641 : 101);
  if (captureOnly) {
    settings_general::SetCtrlText(*this, kAnalogButton, settings_general::LoadText(*this, 642));
    settings_general::SetCtrlText(*this, kRegionButton, settings_general::LoadText(*this, 643));
  }
  CardInfo card;
  const bool haveCard = CurrentCard(*this, &card);
  // Needs a video input as well as at least one source: analog TV, composite or S-Video.
  analogShown_ = haveCard && card.HasVideoInput() && (card.HasAnalogTV() || card.HasComposite() || card.HasSVideo());
  digitalShown_ = haveCard && (card.HasDVBT() || card.HasDVBS() || card.HasATSC() || card.HasDMBTH());
  hdShown_ = haveCard && card.HasHDInput();
  if (!hdShown_) ShowCtrl(kHdButton, SW_HIDE);

  ISettingsHost* host = HostOf(*this);
  CVylConfigure* store = host != nullptr ? host->GetConfigure() : nullptr;
  IPageFrame* frame = GetFrame();
  const CString deviceName = frame != nullptr ? frame->GetCurrentDeviceName() : CString();
  // Country 1 is assumed when there is no device key or the code cannot be read.
  DWORD country = 1;
  std::vector<DWORD> formats;
  {
    // Country and formats are copied out inside this block, so nothing after it needs the key.
    AvDeviceKey key(store, deviceName);
    if (key) {
      if (store->GetCountryCode(key.get(), country) != ERROR_SUCCESS) country = 1;
      // The four inputs are read through one loop of member pointers. A format that cannot be read
      // is left out and so cannot bring up the caption entry.
      for (auto get : {&CVylConfigure::GetSVideoFormat, &CVylConfigure::GetCompositeFormat,
                       &CVylConfigure::GetComponentFormat, &CVylConfigure::GetHdmiFormat}) {
        DWORD value = 0;
        if ((store->*get)(key.get(), value) == ERROR_SUCCESS) formats.push_back(value);
      }
    }
  }

  parentalShown_ = false;
  KORVAN::CONTROL::CVylControl* vyl = host != nullptr ? host->GetVylControl() : nullptr;
  if (HasButton(*this, kParentalButton) && vyl != nullptr) {
    // Looks at every device, not just the current one: with country 61, a second card with DVB-T
    // is enough to show the entry. A device that gives no descriptor is skipped.
    for (int device = 0; device < vyl->GetDeviceCount(); ++device) {
      CardInfo other;
      if (!vyl->GetCardInfo(device, &other, true)) continue;
      if ((country == 1 || country == 2) && (other.HasATSC() || other.HasAnalogTV())) parentalShown_ = true;
      if (country == 61 && other.HasDVBT()) parentalShown_ = true;
    }
  }

  captionShown_ = false;
  if (HasButton(*this, kCaptionButton)) {
    IChannelHost* channels = ChannelHostOf(*this);
    KORVAN::PROGRAM::ProgramCollector* collector = channels != nullptr ? channels->GetProgramCollector() : nullptr;
    // This value stands when there is no collector or the country's list is empty; otherwise the
    // first listed output decides.
    DWORD tvOut = 1;
    if (collector != nullptr) {
      const std::vector<CString> outs = collector->GetTvOuts(static_cast<INT>(country));
      if (!outs.empty()) tvOut = CVylConfigure::TvStandardFromName(outs.front());
    }
    captionShown_ = Is525LineStandard(tvOut);
    // One 525-line format on any input is enough, even if the country's own standard is not one.
    for (DWORD format : formats) captionShown_ = captionShown_ || Is525LineStandard(format);
  }

  // All the flags must be settled by now, since they determine the stacking. Focus comes
  // afterwards, so it goes to a button that is shown.
  ArrangeItems();
  // The order of preference is not the order on screen: HD comes last here although it sits above
  // the parental and caption entries. The region button is never chosen, so with no other entry
  // the focus is left alone.
  int focus = 0;
  if (analogShown_) {
    focus = kAnalogButton;
  } else if (digitalShown_) {
    focus = kDigitalButton;
  } else if (captionShown_) {
    focus = kCaptionButton;
  } else if (parentalShown_) {
    focus = kParentalButton;
  } else if (hdShown_) {
    focus = kHdButton;
  }
  if (focus != 0) {
    if (CWnd* button = FindCtrl<CWnd>(*this, focus)) button->SetFocus();
  }
  return result;
}

void CSettingTvPage::ArrangeItems() {
  ShowCtrl(kAnalogButton, analogShown_ ? SW_SHOW : SW_HIDE);
  int next = 0;
  // Rows are placed in table order, so that is the order on screen. The region row is always
  // shown, whatever the card offers.
  const struct {
    int id, anchor;
    bool shown;
  } rows[] = {{kDigitalButton, kAnalogButton, digitalShown_}, {kHdButton, kDigitalButton, hdShown_},
              {kRegionButton, kHdButton, true},               {kParentalButton, kRegionButton, parentalShown_},
              {kCaptionButton, kParentalButton, captionShown_}};
  // Every row stacks from 3111's place: below it when it shows, else in its place.
  for (const auto& row : rows) PlaceCtrlRow(row.id, kAnalogButton, row.shown, next);
}

void CSettingTvPage::Deactivate() { CVylPage::Deactivate(); }

void CSettingTvPage::OnCtrl(UINT id) {
  // Targets are matched first; an absent linker still counts the click as handled.
  for (const MenuTarget& target : kTvTargets) {
    if (static_cast<int>(id) == target.button) {
      if (linker_ != nullptr) linker_->ActivatePage(target.page, nullptr);
      return;
    }
  }
  if (static_cast<int>(id) == kSettingsMenuButton) {
    if (linker_ != nullptr) linker_->ReplaceActivatedPage(32);
    return;
  }
  CVylPage::OnCtrl(id);
}

// ---- radio settings menu (108) ----

BOOL CSettingRadioMainPage::Activate() {
  if (!CVylPage::Activate()) return FALSE;
  ShowSettingsHeading(*this, 102);
  CardInfo card;
  const bool haveCard = CurrentCard(*this, &card);
  const bool fm = haveCard && card.HasFMRadio();
  bool digital = haveCard && (card.HasDVBT() || card.HasDVBC() || card.HasDVBS() || card.HasATSC() || card.HasDMBTH());
  if (digital) {
    // A stored flag can remove the digital entry for this device even though the card supports it.
    // Without a key, or when the read fails, the entry stays.
    CVylConfigure* store = Store();
    AvDeviceKey key(store, DeviceName());
    BOOL removed = FALSE;
    if (key && store->GetRemoveDigitalRadio(key.get(), removed) == ERROR_SUCCESS && removed) digital = false;
  }
  ShowRadioButtons(*this, kFmSettingsButton, kDigitalRadioSettingsButton, fm, digital);
  return TRUE;
}

void CSettingRadioMainPage::Deactivate() { DeactivateSettings(); }

void CSettingRadioMainPage::OnCtrl(UINT id) {
  if (static_cast<int>(id) == kFmSettingsButton || static_cast<int>(id) == kDigitalRadioSettingsButton) {
    if (linker_ != nullptr) linker_->ActivatePage(static_cast<int>(id) == kFmSettingsButton ? 109 : 159, nullptr);
    return;
  }
  CVylPage::OnCtrl(id);
}

// ---- radio scan menu (51) ----

CSettingRadioPage::CSettingRadioPage(int pageId, CPageLinker* linker) : CMenuBase(pageId, linker) {
  logger_ = KORVAN::LOG::GetLogger(u"CSettingRadioPage");
}

BOOL CSettingRadioPage::Activate() {
  const BOOL result = CVylPage::Activate();
  ShowSettingsHeading(*this, 102);
  CardInfo card;
  const bool haveCard = CurrentCard(*this, &card);
  const bool fm = haveCard && card.HasFMRadio();
  // DVB-C is not counted here, and DigitalScanPage has no page for it either.
  const bool digital = haveCard && (card.HasDVBT() || card.HasDVBS() || card.HasATSC() || card.HasDMBTH());
  ShowRadioButtons(*this, kFmScanButton, kDigitalScanButton, fm, digital);
  return result;
}

// Picks the scan page for the current card; 0 means there is none to open.
int CSettingRadioPage::DigitalScanPage() const {
  CardInfo card;
  if (!CurrentCard(*this, &card)) return 0;
  ISettingsHost* host = HostOf(*this);
  KORVAN::CONTROL::CVylControl* vyl = host->GetVylControl();
  // With several digital systems the stored source type decides instead of the card: type 5 gives
  // page 54, while any other type or a failed read gives 116. Without a key the result is 0.
  if (vyl->IsMultiDtvSystem(host->GetCurrentDeviceId())) {
    CVylConfigure* store = host->GetConfigure();
    IPageFrame* frame = GetFrame();
    AvDeviceKey key(store, frame != nullptr ? frame->GetCurrentDeviceName() : CString());
    if (!key) return 0;
    DWORD type = 0;
    return store->GetDigitalSourceType(key.get(), type) == ERROR_SUCCESS && type == 5 ? 54 : 116;
  }
  // The first match wins, so the order matters: a card with both DVB-T and DVB-S opens page 54,
  // not 79.
  if (card.HasDVBT()) return 54;
  if (card.HasDMBTH()) return 116;
  if (card.HasATSC()) return 63;
  if (card.HasDVBS()) return 79;
  return 0;
}

void CSettingRadioPage::OnCtrl(UINT id) {
  if (static_cast<int>(id) == kFmScanButton) {
    if (linker_ != nullptr) linker_->ActivatePage(52, nullptr);
    return;
  }
  if (static_cast<int>(id) == kDigitalScanButton) {
    const int page = DigitalScanPage();
    // With 0 the click is used up and no page opens.
    if (page != 0 && linker_ != nullptr) linker_->ActivatePage(page, nullptr);
    return;
  }
  CVylPage::OnCtrl(id);
}
