// The satellite-file import pages of the settings: CSettingDvbsImportPage, their common part
// (file path, import mode, the dish input whose LNB the programs get, the library), and its
// three pages: television programs (75), radio programs (76) and transponders into the
// satellite folder (77).
#pragma once

#include <memory>

#include "platform/mfc/cstring.h"
#include "player/pages/scan/dish/lnb_info.h"
#include "player/pages/scan/import/orbitab_module.h"
#include "player/ui/pages/vyl_page.h"

class CVylConfigure;
namespace KORVAN::DEVICE {
class DiSEqCController;
}

// Import kinds.
inline constexpr int kImportTelevision = 0;
inline constexpr int kImportRadio = 1;
inline constexpr int kImportTransponders = 2;

class CSettingDvbsImportPage : public CVylPage {
 public:
  CSettingDvbsImportPage(int pageId, CPageLinker* linker, int kind);
  ~CSettingDvbsImportPage() override;

  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  BOOL Activate() override;
  void Deactivate() override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT id) override;
  // The file at `path` imported; true when it was read and taken.
  virtual bool ImportFile(const CString& path) = 0;

  bool LoadOrbitab();
  bool FillLnbList();
  void OnLnbSelChange();
  void OnPathEdited();
  void OnBrowse();

  int GetKind() const { return kind_; }
  int GetImportMode() const { return mode_; }
  const CString& GetPath() const { return path_; }
  // What the file chooser writes (and Activate takes as the path).
  CString& ChosenFile() { return chosen_; }
  const LnbInfo& GetLnbInfo() const { return lnb_; }
  // The chosen input: the LNB list's item data (0 direct, port, position), -1 with none.
  int ChosenInput() const;

 protected:
  CVylConfigure* Store() const;
  CString LoadText(int id) const;
  int ShowBox(int textId, const CString& argument, int captionId, int type);
  const COrbitabModule& Library() const { return library_; }
  // The current device's DiSEqC sender, null without one.
  KORVAN::DEVICE::DiSEqCController* Sender();

 private:
  void Import();
  void SetChecked(int id, bool on);

  CString path_;
  int mode_;
  LnbInfo lnb_{};
  int kind_;
  COrbitabModule library_;
  CString chosen_;
  std::unique_ptr<KORVAN::DEVICE::DiSEqCController> sender_;
};

// Page 77: one satellite file per satellite of the imported file.
class CSettingDvbsImportFreqPage : public CSettingDvbsImportPage {
 public:
  CSettingDvbsImportFreqPage(int pageId, CPageLinker* linker) : CSettingDvbsImportPage(pageId, linker, kImportTransponders) {}
  bool ImportFile(const CString& path) override;
};

// Pages 75 and 76: the file's television or radio services into the device's DVB-S list.
class CSettingDvbsImportProgramPage : public CSettingDvbsImportPage {
 public:
  CSettingDvbsImportProgramPage(int pageId, CPageLinker* linker, int kind) : CSettingDvbsImportPage(pageId, linker, kind) {}
  bool ImportFile(const CString& path) override;
};

class CSettingDvbsImportTvPage : public CSettingDvbsImportProgramPage {
 public:
  CSettingDvbsImportTvPage(int pageId, CPageLinker* linker) : CSettingDvbsImportProgramPage(pageId, linker, kImportTelevision) {}
};

class CSettingDvbsImportRadioPage : public CSettingDvbsImportProgramPage {
 public:
  CSettingDvbsImportRadioPage(int pageId, CPageLinker* linker) : CSettingDvbsImportProgramPage(pageId, linker, kImportRadio) {}
};
