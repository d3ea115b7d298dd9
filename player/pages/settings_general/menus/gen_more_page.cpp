/*
 * Shows the stored language, logo, status, sleep and renderer settings, gathers the user's edits
 * and writes them back while informing the running player. Values travel from the store through
 * ReadStored into values_, from there to the controls through ShowValues, and back through
 * Collect; Apply alone stores them. OnEnter has to fill values_ before Activate displays it. The
 * renderer has a second copy, appliedRenderer_, which tells Apply whether the choice really
 * changed and playback may have to stop. Some renderer changes go further and ask to restart the
 * program.
 */
#include "player/pages/settings_general/menus/gen_more_page.h"

#include <unicode/locid.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>

#include <vector>

#include "platform/user/controls.h"
#include "platform/user/message.h"
#include "player/base/vyl_configure.h"
#include "player/pages/settings_general/menus/menu_page_helpers.h"
#include "player/pages/settings_general/menus/settings_menu_host.h"
#include "player/ui/controls/basic/check_box.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/routing/page_player.h"
#include "skin/controls.h"
#include "skin/strings.h"

using namespace settings_menus;

namespace {

namespace more_ids = skin::ctl::setting_gen_more_page;
// The digit in each kSleep name is the mode number paired with that radio button in kSleepRadios.
constexpr int kDefault = more_ids::kDefaultButton, kOk = more_ids::kOKButton, kCancel = more_ids::kCancelButton,
              kLogo = more_ids::kLogoOnTheVideoCheckbox, kSleepSupported = more_ids::kAllowSleepCheckbox,
              kStatusMark = more_ids::kStatusMarkCheckbox, kSleep4 = more_ids::kStandByRadio,
              kSleep0 = more_ids::kHibernateRadio, kSleep1 = more_ids::kShutDownRadio, kSleep3 = more_ids::kCloseRadio,
              kSleepAfterClose = more_ids::kSleepAfterClosingCheckbox, kRenderer = more_ids::kComboCombobox_3877,
              kAcceleration = more_ids::kHardwareAccelerationCheckbox, kScrollText = more_ids::kLabel,
              kLanguage = more_ids::kComboCombobox_3610, kRow1 = more_ids::kLanguageLabel,
              kRow2 = more_ids::kWhenTheTimerEndsLabel, kRowItem = more_ids::kVideoRendererLabel,
              kScrollUp = more_ids::kArrowupButton, kScrollDown = more_ids::kArrowdownButton;
// Posted to the main window with wParam 1 to show the logo and 0 to hide it.
constexpr int kLogoMessage = 1578;
constexpr const char16_t* kCaption = u"Corvexa TV Player";

struct SleepRadio {
  int id, mode;
};
constexpr SleepRadio kSleepRadios[] = {{kSleep4, 4}, {kSleep0, 0}, {kSleep1, 1}, {kSleep3, 3}};
struct RendererItem {
  int stringId, renderer;
};
// Renderer 0 must stay first: Default selects item 0, and ShowValues falls back to it when the
// stored number has no entry, as with 2.
constexpr RendererItem kRenderers[] = {{skin::str::kDefault_306, 0},
                                       {skin::str::kOverlayMixer, 1},
                                       {skin::str::kMixingRenderer9, 3},
                                       {skin::str::kEnhancedRenderer, 4}};

// Compares window handles, since two different CWnd objects can wrap the same window. A null
// pointer on either side gives false.
bool Same(CWnd* a, CWnd* b) { return a != nullptr && b != nullptr && a->m_hWnd == b->m_hWnd; }

}  // namespace

namespace settings_menus {

// Converts the Windows language identifier to an ICU locale and asks that locale for its own name.
// A failed conversion gives an empty string, which makes Activate use the description from the
// language list.
CString OwnLanguageName(int languageId) {
  char tag[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  uloc_getLocaleForLCID(static_cast<uint32_t>(languageId), tag, sizeof tag, &status);
  if (U_FAILURE(status) || tag[0] == 0) return CString();
  const icu::Locale locale(tag);
  icu::UnicodeString name;
  locale.getDisplayName(locale, name);
  // Language names start in lower case in several languages; a menu entry starts in capitals.
  if (name.length() > 0) name.replace(0, 1, icu::UnicodeString(name, 0, 1).toUpper(locale));
  // The ICU buffer need not end in a null character, so the length is passed along with it.
  return CString(std::u16string(name.getBuffer(), static_cast<size_t>(name.length())).c_str());
}

// Renderer 0 stands for the machine's value, so the cases compare what is really in effect.
// Leaving renderer 1 for 3 or 4 gives 1, and going from 3 or 4 to 1 gives 2. With machine 1, a
// change from 0 to 4 therefore gives 1; with machine 3, a change from 0 to 1 gives 2. Switching
// between 3 and 4 gives 0.
int RendererChangeQuestion(int chosen, int previous, int machine) {
  const bool previousVmr = previous == 3 || previous == 4;
  if (chosen == 0) {
    if (previous == 1 && machine != 1) return 1;
    if (previousVmr && machine == 1) return 2;
  } else if (chosen == 3 || chosen == 4) {
    if (previous == 1 || (previous == 0 && machine == 1)) return 1;
  } else if (chosen == 1) {
    if (previousVmr || (previous == 0 && machine != 1)) return 2;
  }
  return 0;
}

}  // namespace settings_menus

int CSettingGenMorePage::MachineRenderer() {
  CVylConfigure* store = StoreOf(*this);
  DWORD machine = 3;
  // Sets 3 again after a failed read, so that nothing the call may have left in the variable is
  // used.
  if (store == nullptr || store->GetMachineVideoRender(machine) != ERROR_SUCCESS) machine = 3;
  return static_cast<int>(machine);
}

// Each read that fails leaves the default of Values in place. The language comes from the resource
// holder, not from the store, and is 1033 without a holder.
CSettingGenMorePage::Values CSettingGenMorePage::ReadStored() {
  Values stored;
  CResHolder* holder = GetResHolder();
  stored.language = holder != nullptr ? holder->GetLanguageId() : 1033;
  CVylConfigure* store = StoreOf(*this);
  if (store == nullptr) return stored;
  BOOL flag = 0;
  if (store->GetShowStatusOsd(flag) == ERROR_SUCCESS) stored.statusMark = flag != 0;
  if (store->GetIsSleepSupported(flag) == ERROR_SUCCESS) stored.sleepSupported = flag != 0;
  // The user's own value wins and the machine's is read only when that fails; if neither can be
  // read, the default of true stays.
  if (store->GetExeSleepAfetrClose(flag) == ERROR_SUCCESS || store->GetMachineExeSleepAfetrClose(flag) == ERROR_SUCCESS) {
    stored.sleepAfterClose = flag != 0;
  }
  if (store->GetZelkLogoEnable(flag) == ERROR_SUCCESS) stored.logo = flag != 0;
  DWORD number = 0;
  if (store->GetSleepMode(number) == ERROR_SUCCESS) stored.sleepMode = static_cast<int>(number);
  if (store->GetVideoRender(number) == ERROR_SUCCESS) stored.renderer = static_cast<int>(number);
  return stored;
}

// Takes a fresh copy of the settings and makes the stored renderer the baseline for Apply.
// Activate does not read them again, so edits collected by Deactivate show up if the page is
// activated without a new entry.
void CSettingGenMorePage::OnEnter() {
  values_ = ReadStored();
  appliedRenderer_ = values_.renderer;
}

// Sets every radio button of the table, on or off, so that exactly one is checked for an id from
// the table.
void CSettingGenMorePage::CheckSleepRadio(int id) {
  for (const SleepRadio& radio : kSleepRadios) SetChecked(*this, radio.id, radio.id == id);
}

// Items are found by their data, not their position, so the combo boxes must be filled first. A
// language that is not in the list leaves no item to select, and Collect then keeps
// values_.language.
void CSettingGenMorePage::ShowValues() {
  if (auto* box = FindCtrl<CBitmapComboBox>(*this, kRenderer)) {
    const int item = FindItemByData(*box, static_cast<DWORD>(values_.renderer));
    box->SetCurSel(item >= 0 ? item : 0);
  }
  if (auto* box = FindCtrl<CBitmapComboBox>(*this, kLanguage)) {
    const int item = FindItemByData(*box, static_cast<DWORD>(values_.language));
    box->SetCurSel(item);
  }
  SetChecked(*this, kLogo, values_.logo);
  SetChecked(*this, kSleepSupported, values_.sleepSupported);
  SetChecked(*this, kStatusMark, values_.statusMark);
  SetChecked(*this, kSleepAfterClose, values_.sleepAfterClose);
  // A stored mode without a radio button, such as 2, is shown as mode 0.
  int radio = kSleep0;
  for (const SleepRadio& r : kSleepRadios)
    if (r.mode == values_.sleepMode) radio = r.id;
  CheckSleepRadio(radio);
  // Modes 0 and 1 can be chosen only while sleep is supported; OnSleepSupportedClick and Default
  // keep the same rule.
  EnableCtrl(kSleep0, values_.sleepSupported ? TRUE : FALSE);
  EnableCtrl(kSleep1, values_.sleepSupported ? TRUE : FALSE);
}

// Fills both lists before ShowValues looks for items in them. The busy display is switched on
// first, so each return after that has to switch it off again.
BOOL CSettingGenMorePage::Activate() {
  ISettingsMenuHost* host = SettingsMenuHostOf(*this);
  if (host != nullptr) host->ShowBusy(true);
  if (!CVylPage::Activate()) {
    if (host != nullptr) host->ShowBusy(false);
    return FALSE;
  }
  ShowSettingsFrame(*this, skin::str::kMoreOptions_129);
  SetCtrlText(*this, kLogo, LoadText(*this, skin::str::kLogoOnTheVideo));
  IPageFrame* frame = GetFrame();
  // Right-aligned for Arabic (right, vertically centred, word-wrapped), else left.
  if (auto* box = FindCtrl<CCheckBox>(*this, kSleepAfterClose)) {
    box->textFormat = frame != nullptr && frame->GetCurrentLanguage() == 1025 ? 22 : 20;
  }
  RECT logo{};
  // When the logo row is taller than 69 in the design, the acceleration text is wrapped without
  // vertical centring: 16 is the word-wrap flag alone, without the 4 for centring.
  if (auto* box = FindCtrl<CCheckBox>(*this, kAcceleration); box != nullptr && DesignRectOf(*this, kLogo, &logo) &&
                                                              logo.bottom - logo.top > 69) {
    box->textFormat = 16;
  }
  if (auto* box = FindCtrl<CBitmapComboBox>(*this, kRenderer)) {
    box->ResetContent();
    for (const RendererItem& item : kRenderers) {
      box->SetItemData(box->AddString(LoadText(*this, item.stringId).GetString()), static_cast<DWORD>(item.renderer));
    }
  }
  if (auto* box = FindCtrl<CBitmapComboBox>(*this, kLanguage); box != nullptr && GetResHolder() != nullptr) {
    box->ResetContent();
    std::vector<ResLanguageEntry> languages;
    GetResHolder()->GetLanguageList(languages);
    for (const ResLanguageEntry& language : languages) {
      CString name = OwnLanguageName(language.languageId);
      if (name.IsEmpty()) name = language.description;
      box->SetItemData(box->AddString(name.GetString()), static_cast<DWORD>(language.languageId));
    }
  }
  SetChecked(*this, kAcceleration, false);
  EnableCtrl(kAcceleration, FALSE);
  ShowValues();
  RECT up{};
  // Scrolling is set up only for a layout that has the up arrow. The controls form two groups that
  // scroll with their label rows, and the top of the arrow is the lower limit.
  if (FindCtrl<CWnd>(*this, kScrollUp) != nullptr && DesignRectOf(*this, kScrollUp, &up)) {
    AddScrollRow(kRow1, {kLanguage, kLogo, kSleepSupported, kStatusMark});
    AddScrollRow(kRow2, {kSleep4, kSleep0, kSleep1, kSleep3, kSleepAfterClose, kRowItem, kRenderer});
    SetScrollBottom(up.top);
  }
  if (host != nullptr) host->ShowBusy(false);
  return TRUE;
}

// Collects before the base class deactivates the page, so the edits survive in values_. Nothing is
// stored here.
void CSettingGenMorePage::Deactivate() {
  Collect();
  HideSettingsFrame(*this);
  CVylPage::Deactivate();
}

// Each control is checked for existence first, so a setting the layout does not offer keeps its
// value instead of turning to false. The renderer is left out, because OnRendererChange needs the
// previous value in values_ for its comparison.
void CSettingGenMorePage::Collect() {
  if (auto* box = FindCtrl<CBitmapComboBox>(*this, kLanguage); box != nullptr && box->GetCurSel() >= 0) {
    values_.language = static_cast<int>(box->GetItemData(box->GetCurSel()));
  }
  if (FindCtrl<CWnd>(*this, kStatusMark) != nullptr) values_.statusMark = IsChecked(*this, kStatusMark);
  if (FindCtrl<CWnd>(*this, kSleepSupported) != nullptr) values_.sleepSupported = IsChecked(*this, kSleepSupported);
  if (FindCtrl<CWnd>(*this, kSleepAfterClose) != nullptr) values_.sleepAfterClose = IsChecked(*this, kSleepAfterClose);
  if (FindCtrl<CWnd>(*this, kLogo) != nullptr) values_.logo = IsChecked(*this, kLogo);
  // One radio button stands for the whole group here. If none is checked, the mode becomes 0.
  if (FindCtrl<CWnd>(*this, kSleep4) != nullptr) {
    values_.sleepMode = 0;
    for (const SleepRadio& radio : kSleepRadios)
      if (IsChecked(*this, radio.id)) values_.sleepMode = radio.mode;
  }
}

// Writes values_ to the store and passes the changes on to the resource holder, the host and the
// main window. Callers run Collect first; only the renderer is read from its box here. Without a
// store nothing happens at all.
void CSettingGenMorePage::Apply() {
  CVylConfigure* store = StoreOf(*this);
  ISettingsMenuHost* host = SettingsMenuHostOf(*this);
  IPageFrame* frame = GetFrame();
  CWnd* main = GetMainWnd();
  if (store == nullptr) return;
  if (FindCtrl<CWnd>(*this, kLanguage) != nullptr) {
    store->SetCurrentLanguage(static_cast<DWORD>(values_.language));
    if (CResHolder* holder = GetResHolder()) holder->SetLanguage(values_.language);
    if (host != nullptr) host->ApplyInterfaceLanguage(values_.language);
  }
  store->SetZelkLogoEnable(values_.logo ? TRUE : FALSE);
  // Posted rather than sent, so Apply does not wait for the main window to handle it.
  if (main != nullptr && main->m_hWnd != nullptr) main->PostMessage(kLogoMessage, values_.logo ? 1 : 0, 0);
  store->SetIsSleepSupported(values_.sleepSupported ? TRUE : FALSE);
  store->SetShowStatusOsd(values_.statusMark ? TRUE : FALSE);
  if (host != nullptr) host->ShowStatusMarks(values_.statusMark);
  store->SetSleepMode(static_cast<DWORD>(values_.sleepMode));
  // Default moves this selection without touching values_.renderer, so the box has the last word.
  if (auto* box = FindCtrl<CBitmapComboBox>(*this, kRenderer); box != nullptr && box->GetCurSel() >= 0) {
    values_.renderer = static_cast<int>(box->GetItemData(box->GetCurSel()));
  }
  if (values_.renderer != appliedRenderer_) {
    const int machine = MachineRenderer();
    // Must be taken before SetRenderMode below changes the host's mode. An applied 0 is replaced
    // by the machine's value: going from 0 to 3 with machine 3 stores the new number, but old and
    // new mode are both 3 and the picture keeps running.
    const int oldMode = appliedRenderer_ == 0 ? machine : (host != nullptr ? host->GetRenderMode() : appliedRenderer_);
    store->SetVideoRender(static_cast<DWORD>(values_.renderer));
    if (host != nullptr) host->SetRenderMode(values_.renderer);
    const int newMode = values_.renderer == 0 ? machine : values_.renderer;
    if (newMode != oldMode && frame != nullptr) {
      IPagePlayer* player = GetPlayer();
      // Multi view is left before the state is examined, except during a multi-channel preview.
      // Only state 2 is then stopped.
      if (frame->IsMultiView() && player != nullptr && !player->IsMultiChannelPreview()) {
        player->ToggleMultiView(nullptr, 0, 0);
      }
      if (frame->GetCurrentState() == 2) {
        frame->StopCurrentState();
        SetVideoFrame(FALSE);
        RefreshStatus();
      }
    }
    // Becomes the new baseline, so another Apply with the same choice skips this block.
    appliedRenderer_ = values_.renderer;
  }
  store->SetExeSleepAfetrClose(values_.sleepAfterClose ? TRUE : FALSE);
}

// Compares the controls with the settings as stored now, not as they were on entry, so changes
// already applied raise no question. Any answer other than 2 applies the edits.
void CSettingGenMorePage::Save() {
  // Only what the page edits is compared: the acceleration value it never offers stays out.
  const Values stored = ReadStored();
  Collect();
  if (auto* box = FindCtrl<CBitmapComboBox>(*this, kRenderer); box != nullptr && box->GetCurSel() >= 0) {
    values_.renderer = static_cast<int>(box->GetItemData(box->GetCurSel()));
  }
  if (stored == values_) return;
  const CString question = LoadText(*this, skin::str::kSaveTheChangedSettings);
  if (AskBox(*this, question, LoadText(*this, skin::str::kSettingsChanged), 1) != 2) Apply();
}

// Changes only the controls; values_ and the store follow on OK or on another Collect and Apply.
// The language box stays as it is when the machine's language cannot be read or is not in the
// list.
void CSettingGenMorePage::Default() {
  CVylConfigure* store = StoreOf(*this);
  DWORD language = 0;
  if (store != nullptr && store->GetMachineCurrentLanguage(language) == ERROR_SUCCESS) {
    if (auto* box = FindCtrl<CBitmapComboBox>(*this, kLanguage)) {
      const int item = FindItemByData(*box, language);
      if (item >= 0) box->SetCurSel(item);
    }
  }
  SetChecked(*this, kLogo, false);
  SetChecked(*this, kSleepSupported, true);
  // Setting the check box from code does not run OnSleepSupportedClick, so the two dependent radio
  // buttons are enabled here.
  EnableCtrl(kSleep0, TRUE);
  EnableCtrl(kSleep1, TRUE);
  SetChecked(*this, kStatusMark, true);
  CheckSleepRadio(kSleep0);
  BOOL machine = 1;
  if (store == nullptr || store->GetMachineExeSleepAfetrClose(machine) != ERROR_SUCCESS) machine = 1;
  SetChecked(*this, kSleepAfterClose, machine != 0);
  if (auto* box = FindCtrl<CBitmapComboBox>(*this, kRenderer)) box->SetCurSel(0);
}

void CSettingGenMorePage::OnSleepSupportedClick() {
  const bool on = IsChecked(*this, kSleepSupported);
  // Moves the choice to mode 4 before modes 0 and 1 are disabled, so no disabled radio button
  // stays checked. Mode 3 is left alone, and switching sleep support back on does not bring the
  // former choice back.
  if (!on && (IsChecked(*this, kSleep0) || IsChecked(*this, kSleep1))) CheckSleepRadio(kSleep4);
  EnableCtrl(kSleep0, on ? TRUE : FALSE);
  EnableCtrl(kSleep1, on ? TRUE : FALSE);
}

void CSettingGenMorePage::OnRendererChange() {
  auto* box = FindCtrl<CBitmapComboBox>(*this, kRenderer);
  if (box == nullptr || box->GetCurSel() < 0) return;
  const int chosen = static_cast<int>(box->GetItemData(box->GetCurSel()));
  // Needs the previous choice, so it has to run before values_.renderer is overwritten. If the
  // user declines the restart, the new choice stays selected and is stored by a later Apply.
  const int question = RendererChangeQuestion(chosen, values_.renderer, MachineRenderer());
  values_.renderer = chosen;
  if (question == 1) {
    if (AskBox(*this, LoadText(*this, skin::str::kThePlayerMustRestartFor), CString(kCaption), 4) == 6) {
      // Agreeing to the restart stores all edits of the page, not just the renderer.
      Collect();
      Apply();
      if (ISettingsMenuHost* host = SettingsMenuHostOf(*this)) host->SetRestart(true);
      // The restart flag is set before the close message is posted, and posting lets this handler
      // finish first.
      if (CWnd* main = GetMainWnd(); main != nullptr && main->m_hWnd != nullptr) main->PostMessage(WM_CLOSE, 0, 0);
    }
  } else if (question == 2) {
    AskBox(*this, LoadText(*this, skin::str::kTheChangeTakesEffectAt), CString(kCaption), 0);
  }
}

BOOL CSettingGenMorePage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_COMMAND && LOWORD(wParam) == kRenderer && HIWORD(wParam) == CBN_SELCHANGE) {
    OnRendererChange();
    if (result != nullptr) *result = 0;
    return TRUE;
  }
  if (msg == WM_SETCURSOR) {
    CString text;
    if (GetScrollPositionText(reinterpret_cast<HWND>(wParam), &text)) {
      SetCtrlText(*this, kScrollText, text);
      if (CWnd* label = FindCtrl<CWnd>(*this, kScrollText)) label->Invalidate(FALSE);
    }
  } else if (msg == WM_MOUSEWHEEL) {
    // The wheel distance is signed: one notch down arrives as 0xFF88, which is -120 as a SHORT but
    // 65416 without the cast and would scroll up.
    if (static_cast<SHORT>(HIWORD(wParam)) < 0) {
      ScrollDown(TRUE);
    } else {
      ScrollUp(TRUE);
    }
  }
  // Cursor and wheel messages also reach the base class; only the renderer selection ends above.
  return CVylPage::OnMessage(msg, wParam, lParam, result);
}

void CSettingGenMorePage::OnCtrl(UINT id) {
  switch (static_cast<int>(id)) {
    case kDefault: Default(); return;
    case kOk:
      // Reads the controls and stores the values before the previous page takes over. Cancel skips
      // both steps.
      Collect();
      Apply();
      if (linker_ != nullptr) linker_->ActivatePreviousPage();
      return;
    case kCancel:
      if (linker_ != nullptr) linker_->ActivatePreviousPage();
      return;
    case kSleepSupported: OnSleepSupportedClick(); return;
    case kScrollUp: ScrollUp(TRUE); return;
    case kScrollDown: ScrollDown(TRUE); return;
    default: CVylPage::OnCtrl(id);
  }
}

// Moves the focus by hand where the page order is special and leaves other keys to the base class.
// The video window sits between the Cancel and Default buttons: Up from Default reaches the video
// and Up again reaches Cancel, while Down runs the other way. Without a picture the video is
// skipped.
void CSettingGenMorePage::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  IPageFrame* frame = GetFrame();
  CWnd* focus = CWnd::GetFocus();
  if (focus == nullptr) return;
  CWnd* video = frame != nullptr ? frame->GetCurrentVideoWnd() : nullptr;
  const bool onVideo = Same(focus, video);
  // The video gets -1, so its own control id cannot be mistaken for one of the page's.
  const int focused = onVideo ? -1 : focus->GetDlgCtrlID();
  const bool noPicture = frame == nullptr || frame->GetCurrentState() == 1 || frame->IsAudioOnly();
  auto to = [&](int id) {
    if (CWnd* target = FindCtrl<CWnd>(*this, id)) target->SetFocus();
  };
  auto toVideoOr = [&](int id) {
    if (noPicture || video == nullptr) {
      to(id);
    } else {
      video->SetFocus();
    }
  };
  switch (key) {
    case VK_UP:
      if (onVideo) return to(kCancel);
      if (focused == kDefault) return toVideoOr(kCancel);
      // The status mark ends the first scroll group and this radio button starts the second, so
      // the page scrolls before the focus crosses over. Down does the reverse.
      if (focused == kSleep4) {
        ScrollUp(TRUE);
        return to(kStatusMark);
      }
      // The language box is the upper end of the list and the renderer box the lower end, so the
      // key stops there.
      if (focused == kLanguage) return;
      if (focused == kRenderer) return to(kSleepAfterClose);
      break;
    case VK_DOWN:
      if (onVideo) return to(kDefault);
      if (focused == kCancel) return toVideoOr(kDefault);
      if (focused == kStatusMark) {
        ScrollDown(TRUE);
        return to(kSleep4);
      }
      if (focused == kRenderer) return;
      if (focused == kSleepAfterClose) return to(kRenderer);
      break;
    case VK_LEFT:
    case VK_RIGHT:
      if (focused == kDefault || focused == kOk || focused == kCancel) {
        // From the buttons, the focus goes to the first control of whichever scroll group is
        // visible.
        if (IsCtrlVisible(*this, kLanguage)) return to(kLanguage);
        if (IsCtrlVisible(*this, kSleep4)) return to(kSleep4);
        return to(kSleepSupported);
      }
      if (onVideo) return to(FindCtrl<CWnd>(*this, kLanguage) != nullptr ? kLanguage : kSleepSupported);
      return to(kDefault);
    default: break;
  }
  CVylPage::OnKeyDown(key, repeat, flags);
}
