// The input-source states: for each kind of dish connection (a direct LNB, a DiSEqC switch, a
// DiSEqC positioner) which satellite each input receives, read from the device key, shown in the
// input-source page's two combo boxes and LNB label, and written back. The page makes one state
// per activation from the device's connection type.
#pragma once

#include <memory>
#include <vector>

#include "platform/mfc/cstring.h"
#include "player/pages/scan/dish/lnb_info.h"

class CObList;
class CSatelliteInfo;
class CVylConfigure;

// Control ids the states work on.
inline constexpr int kDvbsSatelliteCombo = 3620;
inline constexpr int kDvbsPortCombo = 5011;
inline constexpr int kDvbsPortCaption = 3616;
inline constexpr int kDvbsPositionerButton = 4153;
inline constexpr int kDvbsLnbLabel = 3623;

// What a state asks of the input-source page.
class IDvbsInputSourceView {
 public:
  virtual ~IDvbsInputSourceView() = default;

  virtual CVylConfigure* GetConfigure() = 0;
  virtual CString GetCurrentDeviceName() = 0;
  virtual CString LoadText(int stringId) = 0;

  // Show code 5 and enable 1 show a control, 0 and 0 hide it.
  virtual void ShowCombo(int ctrlId, int show, int enable) = 0;
  // Moves the controls below the port row down by the port row's height.
  virtual void ShiftControlsForPort() = 0;
  // Inserts into the port combo; 0 when it does not exist.
  virtual int InsertComboItem(int index, const CString& text) = 0;
  // Deletes the item and, unless the text is empty, inserts the text in its place; 0 for an
  // index above the item count.
  virtual int ReplaceComboItem(int ctrlId, int index, const CString& text) = 0;
  virtual void SelectComboItem(int ctrlId, int index) = 0;
  // -1 for none or another id.
  virtual int GetComboSel(int ctrlId) = 0;
  // Appends to the satellite combo.
  virtual void AddSatelliteItem(const CString& text) = 0;
  virtual void SetLnbLabel(const CString& text) = 0;
  virtual void SetKeptSelection(int ctrlId, int selection) = 0;
  // -1 for another id.
  virtual int GetKeptSelection(int ctrlId) = 0;
};

struct DvbsInputEntry {
  int position = 0;  // 0 direct, the port 1-16, or the positioner position 1-59
  CString name;      // the SatName with the folder and ".xml" taken out; empty for none
  LnbInfo lnb;
};

// The highest positioner position read back and offered; what the positioner stores.
inline constexpr int kDvbsLastMotorPosition = 59;

class CBaseDvbsSourceInputState {
 public:
  CBaseDvbsSourceInputState(IDvbsInputSourceView* page, int connectType);
  virtual ~CBaseDvbsSourceInputState();
  CBaseDvbsSourceInputState(const CBaseDvbsSourceInputState&) = delete;
  CBaseDvbsSourceInputState& operator=(const CBaseDvbsSourceInputState&) = delete;

  virtual void LoadSettings();
  virtual void SaveSettings() = 0;
  virtual void KeepSelection() = 0;
  virtual void FillControls();
  virtual void OnInputSelChange(const int* selection) = 0;
  virtual void OnSatelliteSelChange(const int* selection) = 0;
  // The input the choice is stored under; -1 when a positioner has no position left to offer.
  virtual int GetPosition() = 0;

  static int SetDefaultLnbInfo(LnbInfo* lnb) { return ::SetDefaultLnbInfo(lnb); }
  // The satellite at the combo's current item (item n is the n-th satellite from 1); null for
  // item 0, no selection or past the list.
  CSatelliteInfo* GetSelectedSatellite();

  int ConnectType() const { return connectType_; }
  const std::vector<DvbsInputEntry>& Entries() const { return entries_; }
  const CString& Folder() const { return folder_; }
  int SatelliteCount() const;

 protected:
  // The list element at index, or null.
  CSatelliteInfo* SatelliteAt(int index) const;
  // The first satellite item (from 1) whose name equals `name`; 0 for none.
  int SatelliteItemNamed(const CString& name) const;
  // The entry's name from a stored SatName.
  CString NameOf(const CString& satName) const;
  CString LnbLabelOf(const LnbInfo& lnb);
  // Reads one input (Input%d or Motor\Pos%d) into an entry; false when no SatName is stored.
  bool ReadEntry(CVylConfigure& store, void* key, int position, bool motor, DvbsInputEntry* entry);
  DvbsInputEntry* EntryAt(int position);

  int connectType_;
  IDvbsInputSourceView* page_;
  CString folder_;
  CObList* satellites_ = nullptr;  // owned, with its records
  std::vector<DvbsInputEntry> entries_;
};

class CDvbsSourceInputDirect : public CBaseDvbsSourceInputState {
 public:
  using CBaseDvbsSourceInputState::CBaseDvbsSourceInputState;
  void LoadSettings() override;
  void SaveSettings() override;
  void KeepSelection() override;
  void FillControls() override;
  void OnInputSelChange(const int*) override {}
  void OnSatelliteSelChange(const int*) override {}
  int GetPosition() override { return 0; }
};

class CDvbsSourceInputSwitch : public CBaseDvbsSourceInputState {
 public:
  using CBaseDvbsSourceInputState::CBaseDvbsSourceInputState;
  void LoadSettings() override;
  void SaveSettings() override;
  void KeepSelection() override;
  void FillControls() override;
  void OnInputSelChange(const int* selection) override;
  void OnSatelliteSelChange(const int*) override {}
  int GetPosition() override;
};

class CDvbsSourceInputMotor : public CBaseDvbsSourceInputState {
 public:
  using CBaseDvbsSourceInputState::CBaseDvbsSourceInputState;
  void LoadSettings() override;
  void SaveSettings() override;
  void KeepSelection() override;
  void FillControls() override;
  void OnInputSelChange(const int*) override {}
  void OnSatelliteSelChange(const int* selection) override;
  // The chosen satellite's stored position, else the first free one of 1-59; -1 when all are
  // taken (a 60th is never read back, so nothing is offered).
  int GetPosition() override;
  const LnbInfo& CurrentLnb() const { return currentLnb_; }

 private:
  LnbInfo currentLnb_;
};

// The state for a connection type: 1 direct, 2 positioner, 3-10 switch; null for any other.
std::unique_ptr<CBaseDvbsSourceInputState> MakeDvbsInputState(IDvbsInputSourceView* page, int connectType);
