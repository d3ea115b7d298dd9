// The device choice page (36, also a first-run wizard step): the main device, whose picture the
// player shows, and the devices that run beside it as picture-in-picture devices, listed once
// per physical card; the choice is stored and the main window rebuilds its video windows.
#pragma once

#include <memory>
#include <vector>

#include "platform/mfc/cstring.h"
#include "player/ui/pages/vyl_page.h"

class CCheckList;
class CFont;

namespace settings_menus {

// A device's base name: its display name without the last two characters ("…#" is its own).
CString DeviceBaseName(const CString& displayName);

}  // namespace settings_menus

class CSettingChangeDevicePage : public CVylPage {
 public:
  CSettingChangeDevicePage(int pageId, CPageLinker* linker);
  ~CSettingChangeDevicePage() override;

  void OnEnter() override;
  BOOL Activate() override;
  void Deactivate() override;
  void Save() override;
  void CalcLayout() override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  void OnDraw(CDC* dc, const RECT* paint) override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT id) override;

  void LoadDeviceChoice();
  void AddDevicesToList();
  void ShowDeviceDescription(int device);
  void OnMainDeviceChanged();
  void RememberInitialChoice();
  void CollectPipDevices();
  void ApplyDeviceChoice();

  int GetMainDevice() const { return mainDevice_; }
  const std::vector<CString>& GetPipNames() const { return pipNames_; }
  CCheckList* GetCheckList() const { return list_; }
  const RECT& GetListRect() const { return listRect_; }

 private:
  // The shown name: the device name without the two characters of a pairing or shared mask.
  CString ShownName(int device);
  std::vector<CString> CurrentChoice();
  void DestroyList();

  CCheckList* list_ = nullptr;  // owned
  std::unique_ptr<CFont> listFont_;
  std::unique_ptr<CFont> labelFont_;
  int mainDevice_ = -1;
  std::vector<CString> pipNames_;
  std::vector<CString> initialChoice_;
  RECT listRect_{433, 445, 1184, 780};
  std::vector<CString> texts_;
};
