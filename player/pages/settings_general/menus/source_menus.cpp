/*
 * Drives the menus that depend on the signal source: capture inputs, analog TV, HD inputs, digital
 * TV and the two radio menus. On activation a page draws the settings frame, and some pages also
 * hide, move or rename buttons by what the card info, the store and the host report. A pressed
 * button opens a fixed page id, except for the digital buttons, whose target DigitalSourcePage
 * picks from the stored source type and dish connection.
 */
#include "player/pages/settings_general/menus/source_menus.h"

#include "platform/win32/debug.h"
#include "platform/mfc/cstring.h"
#include "player/base/vyl_configure.h"
#include "player/data/program_collector.h"
#include "player/device/card_info.h"
#include "player/device/control/vyl_control.h"
#include "player/pages/settings_general/menus/menu_page_helpers.h"
#include "player/pages/settings_general/menus/settings_menu_host.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"

using namespace settings_menus;
using KORVAN::DEVICE::CardInfo;

namespace settings_menus {

// Button 3118 gives the signal page, 3119 the scan page, and any other id the radio scan page.
// Connection 2 with source type 6 replaces the two scans but not the signal page: type 6 gives 69,
// 68 and 79, and with connection 2 it gives 69, 167 and 170.
int DigitalSourcePage(int button, DWORD sourceType, DWORD connectType) {
  struct Row {
    DWORD type;
    int signal, scan, radioScan;
  };
  constexpr Row kRows[] = {{5, 47, 48, 54}, {6, 69, 68, 79}, {7, 172, 162, 163}, {8, 84, 62, 63}, {10, 47, 115, 116}};
  for (const Row& row : kRows) {
    if (row.type != sourceType) continue;
    const bool motor = row.type == 6 && connectType == 2;
    if (button == 3118) return row.signal;
    if (button == 3119) return motor ? 167 : row.scan;
    return motor ? 170 : row.radioScan;
  }
  CString trace;
  trace.Format(button == 3118 ? u"DTV Configsource get unkown source id = %d\n"
                              : u"Dtv program page get unkown source type = %d\n",
               static_cast<int>(sourceType));
  OutputDebugStringW(trace.GetString());
  // OpenDigitalPage takes -1 as nothing to open. A source type missing from the store arrives as 0
  // and ends here.
  return -1;
}

// The low three bits are a mask, but 512 and 2048 must match exactly: 1 and 6 pass, 16 does not,
// nor does 1536 though it contains 512.
bool Is525LineStandard(DWORD standard) { return (standard & 0x7u) != 0 || standard == 512 || standard == 2048; }

}  // namespace settings_menus

namespace {

bool ReadCard(const CVylPage& page, CardInfo* card) {
  KORVAN::CONTROL::CVylControl* wrapper = WrapperOf(page);
  const int device = CurrentDeviceOf(page);
  // False leaves the caller without card facts; the menus then hide nothing on the card's account.
  return wrapper != nullptr && device >= 0 && wrapper->GetCardInfo(device, card, true) != FALSE;
}


// The device key's digital source type and dish connection; 0 when missing.
void ReadDigitalSource(const CVylPage& page, DWORD* type, DWORD* connect) {
  *type = 0;
  *connect = 0;
  CVylConfigure* store = StoreOf(page);
  IPageFrame* frame = page.GetFrame();
  if (store == nullptr || frame == nullptr) return;
  if (CVylRegKey* key = store->OpenDeviceKey(frame->GetCurrentDeviceName())) {
    store->GetDigitalSourceType(key, *type);
    store->GetConnectType(key, *connect);
    store->CloseDeviceKey(key);
  }
}

void OpenDigitalPage(CVylPage& page, int button) {
  DWORD type = 0, connect = 0;
  ReadDigitalSource(page, &type, &connect);
  const int target = DigitalSourcePage(button, type, connect);
  if (target >= 0) OpenPageById(page, target);
}

constexpr int kAnalogTv = 4185, kHdInput = 4100, kTvOptions = 3113, kCaptions = 3123, kBack = 3006;

}  // namespace

// ---- capture inputs (173) ----

bool CSettingCapturePage::Uses525Lines() {
  CVylConfigure* store = StoreOf(*this);
  IPageFrame* frame = GetFrame();
  ISettingsMenuHost* host = SettingsMenuHostOf(*this);
  CVylRegKey* key = store != nullptr && frame != nullptr ? store->OpenDeviceKey(frame->GetCurrentDeviceName()) : nullptr;
  DWORD country = 0;
  if (key != nullptr) store->GetCountryCode(key, country);
  std::vector<CString> outs;
  if (host != nullptr && host->GetProgramCollector() != nullptr) {
    outs = host->GetProgramCollector()->GetTvOuts(static_cast<INT>(country));
  }
  // The first TV output listed for the stored country decides; an empty list or a missing
  // collector falls back to NTSC_M. The inputs' own formats are asked only when this gives no
  // 525-line standard.
  bool found = Is525LineStandard(CVylConfigure::TvStandardFromName(outs.empty() ? CString(u"NTSC_M") : outs.front()));
  if (!found && key != nullptr) {
    using Getter = LONG (CVylConfigure::*)(CVylRegKey*, DWORD&);
    constexpr Getter kFormats[] = {&CVylConfigure::GetSVideoFormat, &CVylConfigure::GetCompositeFormat,
                                   &CVylConfigure::GetComponentFormat, &CVylConfigure::GetHdmiFormat};
    // One input set to a 525-line standard is enough; a getter that fails is passed over.
    for (Getter get : kFormats) {
      DWORD standard = 0;
      if ((store->*get)(key, standard) == ERROR_SUCCESS && Is525LineStandard(standard)) {
        found = true;
        break;
      }
    }
  }
  // Closed only now because the format getters above still need the key.
  if (key != nullptr) store->CloseDeviceKey(key);
  return found;
}

BOOL CSettingCapturePage::Activate() {
  if (!CMenuBase::Activate()) return FALSE;
  ShowSettingsFrame(*this, 641);
  CardInfo card;
  const bool known = ReadCard(*this, &card);
  if (known) {
    if (!card.HasCompositeOrSVideo()) ShowCtrl(kAnalogTv, SW_HIDE);
    if (!card.HasHDInput() && !card.HasDSub()) ShowCtrl(kHdInput, SW_HIDE);
  }
  if (!Uses525Lines()) ShowCtrl(kCaptions, SW_HIDE);
  // Comes after the hiding, so the shown buttons move up. If only the analog button is hidden, the
  // HD input takes its row and the back button moves up too.
  PackShownRows(*this, {kAnalogTv, kHdInput, kTvOptions, kCaptions, kBack});
  // With the analog button hidden and the HD button left, the latter takes string 735 as its
  // caption.
  if (known && !card.HasCompositeOrSVideo() && (card.HasDSub() || card.HasHDInput())) {
    SetCtrlText(*this, kHdInput, LoadText(*this, 735));
  }
  return TRUE;
}

void CSettingCapturePage::Deactivate() {
  HideSettingsFrame(*this);
  CMenuBase::Deactivate();
}

void CSettingCapturePage::OnCtrl(UINT id) {
  switch (static_cast<int>(id)) {
    case kAnalogTv: OpenPageById(*this, 39); return;
    case kHdInput: OpenPageById(*this, 124); return;
    case kTvOptions: OpenPageById(*this, 50); return;
    case kCaptions: OpenPageById(*this, 155); return;
    case kBack:
      if (linker_ != nullptr) linker_->ReplaceActivatedPage(32);
      return;
    default: CMenuBase::OnCtrl(id);
  }
}

// ---- analog TV (39) ----

BOOL CSettingAtvPage::Activate() {
  if (!CMenuBase::Activate()) return FALSE;
  ISettingsMenuHost* host = SettingsMenuHostOf(*this);
  ShowSettingsFrame(*this, host != nullptr && host->IsOnlyCaptureDevice() ? 641 : 115);
  KORVAN::CONTROL::CVylControl* wrapper = WrapperOf(*this);
  const int device = CurrentDeviceOf(*this);
  const bool latency = wrapper != nullptr && device >= 0 && wrapper->IsSupportLatencyTimer(device) != FALSE;
  CardInfo card;
  const bool known = ReadCard(*this, &card);
  if (known && !card.HasAnalogTV()) {
    ShowCtrl(3114, SW_HIDE);
    ShowCtrl(3115, SW_HIDE);
    // Each later button takes the place of the one two before it, read before any moves.
    constexpr int kOrder[] = {3114, 3115, 3116, 3900, 3117, 3759, 3870};
    RECT places[7]{};
    bool have[7]{};
    // All places are read first, since a move rewrites an entry that a later button needs: 3116
    // takes the place read for 3114, 3900 that of 3115, and 3117 that of 3116.
    for (int i = 0; i < 7; ++i) have[i] = DesignRectOf(*this, kOrder[i], &places[i]);
    for (int i = 2; i < 7; ++i) {
      // Without latency support 3870 ends up hidden in both branches below, so it needs no place.
      if (kOrder[i] == 3870 && !latency) continue;
      if (have[i] && have[i - 2]) MoveCtrlTo(*this, kOrder[i], places[i - 2].left, places[i - 2].top);
    }
  }
  if (known && card.HasCapBit11()) {
    ShowCtrl(3759, SW_HIDE);
    if (latency) {
      RECT loopback{};
      // Read after the shift above, so 3870 lands where 3759 stands now.
      if (DesignRectOf(*this, 3759, &loopback)) MoveCtrlTo(*this, 3870, loopback.left, loopback.top);
      ShowCtrl(3870, SW_SHOW);
    } else {
      ShowCtrl(3870, SW_HIDE);
    }
  } else {
    // Also the path for a card whose info could not be read; the latency button does not depend on
    // that info.
    ShowCtrl(3870, latency ? SW_SHOW : SW_HIDE);
  }
  ShowCtrl(4131, SW_HIDE);
  return TRUE;
}

void CSettingAtvPage::Deactivate() {
  HideSettingsFrame(*this);
  CMenuBase::Deactivate();
}

void CSettingAtvPage::OnCtrl(UINT id) {
  switch (static_cast<int>(id)) {
    case 3114: OpenPageById(*this, 40); return;
    case 3115: OpenPageById(*this, 41); return;
    case 3116: OpenPageById(*this, 42); return;
    case 3900: OpenPageById(*this, 120); return;
    case 3117: OpenPageById(*this, 45); return;
    case 3759: OpenPageById(*this, 87); return;
    case 3870: OpenPageById(*this, 114); return;
    case 4131: OpenPageById(*this, 177); return;
    default: CMenuBase::OnCtrl(id);
  }
}

// ---- HD inputs (124) ----

BOOL CSettingHDPage::Activate() {
  if (!CMenuBase::Activate()) return FALSE;
  ShowSettingsFrame(*this, 573);
  ShowCtrl(4103, SW_HIDE);
  // With 4103 hidden, 4114 takes the third of the four rows.
  PackShownRows(*this, {4101, 4102, 4103, 4114});
  return TRUE;
}

void CSettingHDPage::Deactivate() {
  HideSettingsFrame(*this);
  CMenuBase::Deactivate();
}

void CSettingHDPage::OnCtrl(UINT id) {
  switch (static_cast<int>(id)) {
    case 4101: OpenPageById(*this, 125); return;
    case 4102: OpenPageById(*this, 126); return;
    case 4103: OpenPageById(*this, 127); return;
    case 4114: OpenPageById(*this, 176); return;
    default: CMenuBase::OnCtrl(id);
  }
}

// ---- digital TV (46) ----

BOOL CSettingDtvPage::Activate() {
  if (!CMenuBase::Activate()) return FALSE;
  ShowSettingsFrame(*this, 309);
  ShowCtrl(3117, SW_HIDE);
  return TRUE;
}

void CSettingDtvPage::Deactivate() {
  HideSettingsFrame(*this);
  CMenuBase::Deactivate();
}

void CSettingDtvPage::OnCtrl(UINT id) {
  switch (static_cast<int>(id)) {
    case 3118:
    // The button id itself selects between the signal and the scan page in DigitalSourcePage.
    case 3119: OpenDigitalPage(*this, static_cast<int>(id)); return;
    case 3120: OpenPageById(*this, 49); return;
    case 3117: OpenPageById(*this, 55); return;
    default: CMenuBase::OnCtrl(id);
  }
}

// ---- FM radio (109) and digital radio (110) ----

BOOL CSettingCfgFMPage::Activate() {
  // The two radio pages call CVylPage directly in Activate, Deactivate and OnCtrl, where the menus
  // above go through CMenuBase.
  if (!CVylPage::Activate()) return FALSE;
  ShowSettingsFrame(*this, 118);
  return TRUE;
}

void CSettingCfgFMPage::Deactivate() {
  HideSettingsFrame(*this);
  CVylPage::Deactivate();
}

void CSettingCfgFMPage::OnCtrl(UINT id) {
  switch (static_cast<int>(id)) {
    case 3853: OpenPageById(*this, 52); return;
    case 3854: OpenPageById(*this, 112); return;
    default: CVylPage::OnCtrl(id);
  }
}

BOOL CSettingCfgDigitalRadioPage::Activate() {
  if (!CVylPage::Activate()) return FALSE;
  ShowSettingsFrame(*this, 152);
  return TRUE;
}

void CSettingCfgDigitalRadioPage::Deactivate() {
  HideSettingsFrame(*this);
  CVylPage::Deactivate();
}

void CSettingCfgDigitalRadioPage::OnCtrl(UINT id) {
  switch (static_cast<int>(id)) {
    // 3855 is neither 3118 nor 3119, so the radio scan page is picked: type 5 opens 54, and type 6
    // with connection 2 opens 170.
    case 3855: OpenDigitalPage(*this, 3855); return;
    case 3856: OpenPageById(*this, 113); return;
    default: CVylPage::OnCtrl(id);
  }
}
