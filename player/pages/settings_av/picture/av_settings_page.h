// The base of the picture, capture and storage settings pages: the settings title band, the
// hosts the page finds on its frame, the current device's key, texts and boxes, numbers read from
// fields, and the arrow-key maps in which the video window takes part.
#pragma once

#include <span>

#include "platform/mfc/cstring.h"
#include "player/ui/pages/vyl_page.h"

class CVylConfigure;
class CVylRegKey;
class ISettingsHost;
class IAvPageHost;
namespace KORVAN::CONTROL {
class CVylControl;
}

// A device key that closes itself; empty when the store or the key is missing.
class AvDeviceKey {
 public:
  AvDeviceKey(CVylConfigure* store, const CString& deviceName);
  ~AvDeviceKey();
  AvDeviceKey(const AvDeviceKey&) = delete;
  AvDeviceKey& operator=(const AvDeviceKey&) = delete;
  CVylRegKey* get() const { return key_; }
  explicit operator bool() const { return key_ != nullptr; }

 private:
  CVylConfigure* store_;
  CVylRegKey* key_ = nullptr;
};

// One arrow-key rule: with `key` (0: Left or Right) and the focus on `from` (kAvVideo the video
// window, kAvAny anything focused), the focus goes to `to` (kAvVideo: the video window while it
// shows a picture, else `toWithoutPicture`); kAvBase hands the key to the page base, kAvStay
// keeps the focus where it is.
struct AvArrowRule {
  UINT key;
  int from;
  int to;
  int toWithoutPicture = 0;
};
inline constexpr int kAvVideo = -1;
inline constexpr int kAvAny = -2;
inline constexpr int kAvBase = -3;
inline constexpr int kAvStay = -4;

// The number a field's text starts with: an optional sign, then digits; 0 when there are none.
// Held within ±10^9, far outside every range the pages check.
int LeadingNumber(const CString& text);

// The user's folder of a CSIDL (created when missing), else the documents folder; empty when
// neither can be had.
CString SpecialFolderOrDocuments(int csidl);

class CAvSettingsPage : public CVylPage {
 public:
  using CVylPage::CVylPage;

 protected:
  // The page base's Activate, then the title band with the subtitle; false when the base failed.
  BOOL ActivateSettings(int subtitleId);
  void DeactivateSettings();

  ISettingsHost* Host() const;
  IAvPageHost* AvHost() const;
  CVylConfigure* Store() const;
  KORVAN::CONTROL::CVylControl* Vyl() const;
  // The current device's number for the wrapper, -1 without one.
  int DeviceIndex() const;
  CString DeviceName() const;
  CString Text(int stringId, const WCHAR* fallback = nullptr) const;
  // String 1008 with the two limits.
  CString RangeText(int low, int high) const;
  CWnd* Ctrl(int ctrlId) const;
  void SetCtrlText(int ctrlId, const CString& text) const;
  void SetCtrlNumber(int ctrlId, int value) const;
  CString CtrlText(int ctrlId) const;
  void EnableCtrlWindow(int ctrlId, bool enable) const;
  bool IsCtrlEnabled(int ctrlId) const;
  bool IsChecked(int ctrlId) const;
  void SetChecked(int ctrlId, bool checked) const;
  // The main window's box; IDCANCEL without a host.
  int Box(const CString& text, int captionId, UINT type) const;
  int Box(const CString& text, const CString& caption, UINT type) const;
  // The save question (text 1047, caption 528, OK and Cancel): true unless Cancel was chosen.
  bool ConfirmSave() const;
  // Whether the current video window shows a picture (not blank, not audio only).
  bool ShowsPicture() const;
  int FocusedCtrlId() const;  // kAvVideo for the video window, 0 for none
  void FocusCtrl(int ctrlId);
  // Walks the rules for the key and the focused control; false when the key goes to the base.
  bool MoveFocusByRules(UINT key, std::span<const AvArrowRule> rules);
  // A field drawn with its middle left out when the text is too long (path ellipsis).
  void DrawPathShortened(int ctrlId) const;
  // The page's video rectangle in device pixels.
  RECT VideoDeviceRect() const;
};
