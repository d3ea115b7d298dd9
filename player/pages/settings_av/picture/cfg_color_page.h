// The colour pages: brightness, contrast, hue, saturation and sharpness of the current device's
// picture, each change sent at once; OK stores the set per device and renderer, and leaving by
// any road puts the stored set back on the picture. CCfgColorPage is the base (arrow keys, title
// band); CSettingAtvCfgColorPage serves page 45 and, as its HD variant, page 127 (component and
// HDMI); CSettingDtvCfgColorPage page 55.
#pragma once

#include <array>

#include "player/pages/settings_av/picture/av_settings_page.h"

// One property's range as the device answers it.
struct ColorRange {
  INT maximum = 0;
  INT minimum = 0;
  INT step = 0;
  INT defaultValue = 0;
  INT flags = 0;
};

// The stored set's value name by renderer mode (1 overlay mixer, 4 EVR, any other VMR).
const char16_t* ColorSetValueName(bool digital, int renderMode);

class CCfgColorPage : public CAvSettingsPage {
 public:
  static constexpr int kProperties = 5;

  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  BOOL Activate() override;
  void Deactivate() override;
  void OnCtrl(UINT id) override;
  void OnCommand(UINT commandId) override;

 protected:
  CCfgColorPage(int pageId, CPageLinker* linker) : CAvSettingsPage(pageId, linker) {}

  std::array<INT, kProperties> values_{};
  std::array<ColorRange, kProperties> ranges_{};
  int firstFocusId_ = 0;
  int lastFocusId_ = 0;
};

class CColorSettingsPage : public CCfgColorPage {
 public:
  void OnEnter() override;
  BOOL Activate() override;
  void Deactivate() override;
  void Save() override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT id) override;

  // 0 restore defaults, 1 store, 2 nothing.
  void RunColorAction(int action);
  void CommitColorEdit(int property);
  void EnableColorControls(DWORD mask);

  const std::array<INT, kProperties>& GetValues() const { return values_; }
  const ColorRange& GetRange(int property) const { return ranges_[static_cast<size_t>(property)]; }
  BOOL GetGlobalFlag() const { return global_; }
  DWORD GetSupportedMask() const { return supported_; }
  bool HasStoredValues() const { return stored_; }

 protected:
  CColorSettingsPage(int pageId, CPageLinker* linker, bool digital) : CCfgColorPage(pageId, linker), digital_(digital) {}

  virtual int CheckBoxId() const = 0;
  virtual int Subtitle() const = 0;
  // Makes sure a fitting input runs; false when none can be chosen.
  virtual bool EnsureInput() = 0;
  // Switches the current window to `input` (its first entry on the device) in the page's frame.
  void SwitchInput(int input);
  // The stored set of the current renderer mode; false when it cannot be read.
  bool ReadStoredSet(std::array<INT, kProperties>* values, BOOL* global) const;
  void SendValue(int property);
  void ShowValue(int property);
  void Step(int property, bool up);
  int RenderMode() const;

  bool digital_;
  BOOL global_ = FALSE;
  DWORD supported_ = 0;
  int firstSupportedId_ = 0;
  bool stored_ = false;
  std::array<INT, kProperties> entryValues_{};
};

class CSettingAtvCfgColorPage : public CColorSettingsPage {
 public:
  CSettingAtvCfgColorPage(int pageId, CPageLinker* linker, bool hd)
      : CColorSettingsPage(pageId, linker, false), hd_(hd) {}
  bool IsHd() const { return hd_; }

 protected:
  int CheckBoxId() const override { return 3567; }
  int Subtitle() const override;
  bool EnsureInput() override;

 private:
  bool hd_;
};

class CSettingDtvCfgColorPage : public CColorSettingsPage {
 public:
  CSettingDtvCfgColorPage(int pageId, CPageLinker* linker) : CColorSettingsPage(pageId, linker, true) {}

 protected:
  int CheckBoxId() const override { return 3568; }
  int Subtitle() const override { return 309; }
  bool EnsureInput() override;
};
