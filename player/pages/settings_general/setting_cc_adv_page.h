// CSettingCCAdvPage (page 156): how the device draws digital captions: size, style, colours,
// opacities and edge, eight stored values handed to the device as caption attributes.
#pragma once

#include <array>
#include <vector>

#include "platform/mfc/cstring.h"
#include "player/ui/pages/vyl_page.h"

class CVylConfigure;

class CSettingCCAdvPage : public CVylPage {
 public:
  static constexpr int kValueCount = 8;

  // One entry of a list: its text and the value it stands for.
  struct Entry {
    CString text;
    DWORD value;
  };

  CSettingCCAdvPage(int pageId, CPageLinker* linker) : CVylPage(pageId, linker) {}

  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  void OnEnter() override;
  BOOL Activate() override;
  void Deactivate() override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT id) override;

  const std::array<DWORD, kValueCount>& GetValues() const { return values_; }
  // The attribute type each value goes to the device under, in the order the values are sent.
  static const std::array<int, kValueCount>& AttributeTypes();

 private:
  CVylConfigure* Store() const;
  void Collect();
  void Apply();
  bool VideoUnreachable() const;
  void FocusAcrossGroups(int target, bool down);

  std::array<DWORD, kValueCount> values_{};
  std::array<std::vector<Entry>, 5> lists_;
};
