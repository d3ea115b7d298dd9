// The base the recording-format pages share: the settings title band, the device key, texts,
// the save question and the arrow-key maps with the video window taking part.
#pragma once

#include <memory>
#include <set>
#include <span>
#include <string>

#include "platform/mfc/cstring.h"
#include "player/ui/pages/vyl_page.h"

class CBitmapComboBox;
class CVylConfigure;
class CVylRegKey;
class IRecordPageHost;

// A device key that closes itself.
class RecordDeviceKey {
 public:
  RecordDeviceKey(CVylConfigure* store, const CString& deviceName);
  ~RecordDeviceKey();
  RecordDeviceKey(const RecordDeviceKey&) = delete;
  RecordDeviceKey& operator=(const RecordDeviceKey&) = delete;
  CVylRegKey* get() const { return key_; }
  explicit operator bool() const { return key_ != nullptr; }

 private:
  CVylConfigure* store_;
  CVylRegKey* key_ = nullptr;
};

// One arrow-key rule: with `key` (0: Left or Right) and the focus on `from` (kFocusVideo the
// video window, kFocusAny anything), the focus goes to `to` (kFocusVideo: the video window when it
// takes part, else `toWithoutVideo`); kFocusPageBase hands the key to the page base.
struct ArrowRule {
  UINT key;
  int from;
  int to;
  int toWithoutVideo = 0;
};
inline constexpr int kFocusVideo = -1;
inline constexpr int kFocusAny = -2;
inline constexpr int kFocusPageBase = -3;

class CRecordSettingsPage : public CVylPage {
 public:
  using CVylPage::CVylPage;

 protected:
  // Page base Activate, clock timers, title image 2015, date, time, title 106 and the subtitle.
  BOOL ActivateSettings(int subtitleId);
  void DeactivateSettings(int subtitleId);

  IRecordPageHost* Host() const;
  CVylConfigure* Store() const;
  CString DeviceName() const;
  CString Text(int stringId) const;
  CBitmapComboBox* Combo(int ctrlId) const;
  CWnd* Ctrl(int ctrlId) const;
  // The save question (text 1047, caption 528, OK and Cancel): true unless Cancel was chosen.
  bool ConfirmSave() const;
  // Whether the current video window takes part in the arrow keys (not idle, not audio only).
  bool VideoTakesPart() const;
  // Walks the rules for the key and the focused control; false when the key goes to the base.
  bool MoveFocusByRules(UINT key, std::span<const ArrowRule> rules);
  void SetFocusTo(int ctrlId);
  int FocusedCtrlId() const;  // kFocusVideo for the video window, 0 for none
  // Traces a stored record the page shows by its fallback rules ("[Error][function] text"),
  // once per record name and fault while the page lives; nothing is rewritten for it.
  void TraceBadRecord(const char16_t* function, const CString& name, const CString& fault);

 private:
  std::set<std::u16string> tracedFaults_;
};
