// The signal pages of the terrestrial tuners: what the tuner receives (a list of signal types,
// not on every page) and the overscan of the picture (off or 1 to 20, and whether the stored
// value applies to every program). Changes are previewed on the live picture; leaving without
// storing puts the stored overscan back.
#pragma once

#include "platform/mfc/cstring.h"
#include "player/ui/pages/vyl_page.h"

class CVylConfigure;
class CVylRegKey;
class IScanDevice;

class CScanSignalPage : public CVylPage {
 public:
  // The page's control ids.
  struct Ids {
    int store, back, list, overscanOn, value, plus, minus, global;
  };

  CScanSignalPage(int pageId, CPageLinker* linker, const Ids& ids, int subtitle);

  void OnEnter() override;
  BOOL Activate() override;
  void Deactivate() override;
  void Save() override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT controlId) override;
  // Arrow keys move the focus by the page's map; other keys go to the base.
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;

  DWORD GetSignalType() const { return signalType_; }
  DWORD GetOverscan() const { return overscan_; }
  DWORD GetGlobal() const { return global_; }

 protected:
  // The signal-type entries (text, value) the page offers; none: no list.
  virtual void FillSignalTypes() {}
  // Reads and writes the page's stored values in the device key.
  virtual void ReadValues(CVylConfigure& store, CVylRegKey* key) = 0;
  virtual void WriteValues(CVylConfigure& store, CVylRegKey* key, bool paired) = 0;
  virtual bool ValuesDiffer(CVylConfigure& store, CVylRegKey* key) = 0;
  // The stored overscan and global flag; false when the flag cannot be read.
  virtual bool ReadStoredOverscan(CVylConfigure& store, CVylRegKey* key, DWORD* overscan, DWORD* global) = 0;
  // Whether the current source shows the overscan this page edits.
  virtual bool PreviewsOn(int source) const = 0;
  // The subtitle string the page shows.
  virtual int SubtitleId() const { return subtitle_; }
  // The control an arrow key moves the focus to from `focus` (-1 the video window, 0 none: the
  // base handles the key). The ATSC and analog pages share this map; page 47 has its own.
  virtual int ArrowTarget(UINT key, int focus, bool video, bool onVideo);
  bool IsVideoShown() const;
  // Stores the page's values (device key, then the paired device's).
  virtual void StoreSettings();
  void AddSignalType(const CString& text, DWORD value);
  void TakeSelection();
  CString LoadText(int id) const;
  void Preview();
  void ShowValue();
  void ApplyOnBox();
  void ApplyGlobalBox();
  bool Checked(int id) const;
  IScanDevice* Device() const;
  CVylConfigure* Store() const;
  int CurrentDevice() const;

  const Ids ids_;
  const int subtitle_;
  CString deviceName_;
  DWORD signalType_ = 0;
  DWORD overscan_ = 0;
  DWORD global_ = 0;
  DWORD country_ = 0;
};

// Page 84: ATSC air or cable variants and digital overscan.
class CSettingAtscSignalPage : public CScanSignalPage {
 public:
  CSettingAtscSignalPage(int pageId, CPageLinker* linker);

 protected:
  void FillSignalTypes() override;
  void ReadValues(CVylConfigure& store, CVylRegKey* key) override;
  void WriteValues(CVylConfigure& store, CVylRegKey* key, bool paired) override;
  bool ValuesDiffer(CVylConfigure& store, CVylRegKey* key) override;
  bool ReadStoredOverscan(CVylConfigure& store, CVylRegKey* key, DWORD* overscan, DWORD* global) override;
  bool PreviewsOn(int source) const override { return source == 8; }
  void StoreSettings() override;

 private:
  bool removeDigitalRadio_ = false;
};

// Page 40: analog air, cable schemes or air plus cable, and analog overscan.
class CSettingAtvSignalPage : public CScanSignalPage {
 public:
  CSettingAtvSignalPage(int pageId, CPageLinker* linker);

 protected:
  void FillSignalTypes() override;
  void ReadValues(CVylConfigure& store, CVylRegKey* key) override;
  void WriteValues(CVylConfigure& store, CVylRegKey* key, bool paired) override;
  bool ValuesDiffer(CVylConfigure& store, CVylRegKey* key) override;
  bool ReadStoredOverscan(CVylConfigure& store, CVylRegKey* key, DWORD* overscan, DWORD* global) override;
  bool PreviewsOn(int source) const override { return source == 1; }
  // 641 while the main window runs a capture-only device.
  int SubtitleId() const override;
  // The program list's file is named by the signal type: a new type moves the playing analog
  // window to that type's list.
  void StoreSettings() override;
};

// Page 47: DVB-T and DMB-TH digital overscan; its signal-type row stays hidden.
class CSettingDtvSignalPage : public CScanSignalPage {
 public:
  CSettingDtvSignalPage(int pageId, CPageLinker* linker);
  BOOL Activate() override;

 protected:
  void ReadValues(CVylConfigure& store, CVylRegKey* key) override;
  void WriteValues(CVylConfigure& store, CVylRegKey* key, bool paired) override;
  bool ValuesDiffer(CVylConfigure& store, CVylRegKey* key) override;
  bool ReadStoredOverscan(CVylConfigure& store, CVylRegKey* key, DWORD* overscan, DWORD* global) override;
  bool PreviewsOn(int source) const override { return source >= 5 && source <= 10; }
  int ArrowTarget(UINT key, int focus, bool video, bool onVideo) override;
};
