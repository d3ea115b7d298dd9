// The device and input chooser: a message box with two skinned combo boxes, one of the devices
// that have the asked-for tuner (analog TV or ATSC) or that an IR blaster controls, one of the
// chosen device's inputs; OK writes the choice into the creator's record.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/registry.h"
#include "player/device/control/vyl_control_fwd.h"
#include "player/ui/controls/boxes/message_box.h"

class CBitmapComboBox;

// The creator's record of the choice.
struct DeviceChoice {
  CString displayName;
  CString deviceName;
  INT deviceIndex = 0;
  INT inputType = 0;
};

class CDeviceDlg : public CMessageBox {
  DECLARE_DYNAMIC(CDeviceDlg)

 public:
  static constexpr UINT kDeviceListId = 5010;
  static constexpr UINT kInputListId = 5011;

  struct InputEntry {
    CString name;
    INT type = 0;
    INT index = 0;
  };
  struct DeviceEntry {
    CString displayName;
    CString deviceName;
    INT deviceIndex = 0;
    std::vector<InputEntry> inputs;
  };
  struct ControlRecord {
    CBitmapComboBox* control = nullptr;  // owned
    int type = 4;
    UINT id = 0;
    RECT rect{};  // x, y, width, height in design units
    bool enabled = true;
    bool visible = true;
  };

  // mode: 1 analog TV devices, 2 ATSC devices.
  CDeviceDlg(CResHolder* resources, BYTE* mode, DeviceChoice* result);
  ~CDeviceDlg() override;

  BOOL Create(const WCHAR* caption, DWORD style, UINT type, const RECT& rect, CWnd* parent, UINT id);

  // The main window's device wrapper, set by the creator before Create.
  KORVAN::CONTROL::CVylControl* vylControl = nullptr;

  // The name shown for an input type ("Wrong Type number" for one it does not know).
  static const WCHAR* InputTypeName(INT type);
  // How the IR blaster's key is opened; tests record the access asked for. nullptr: the registry.
  using KeyOpener = LONG (*)(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY);
  static void InstallKeyOpener(KeyOpener opener);

  const std::vector<CString>& IrBlasterDevices() const { return irBlasterDevices_; }
  const std::vector<DeviceEntry>& Devices() const { return devices_; }
  const std::vector<ControlRecord>& Controls() const { return controls_; }
  int SelectedDevice() const { return selectedDevice_; }
  int SelectedInput() const { return selectedInput_; }
  // The device list's selection changed to `position`: its inputs fill the input list.
  void SelectDevice(int position);
  void SelectInput(int position);
  CBitmapComboBox* DeviceList() const { return controls_.empty() ? nullptr : controls_[0].control; }
  CBitmapComboBox* InputList() const { return controls_.size() < 2 ? nullptr : controls_[1].control; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  SharedWindowClass& WindowClass() override;
  void Draw(CDC* dc, const RECT* rect, CDC* bitmapDc) override;

 private:
  void ReadIrBlasterDevices();
  void FillDevices();
  void WriteChoice();
  void MakeComboBoxes();
  void FillInputs();

  BYTE* mode_;
  DeviceChoice* result_;
  std::vector<ControlRecord> controls_;
  std::vector<CString> irBlasterDevices_;
  std::vector<DeviceEntry> devices_;
  int selectedDevice_ = -1;
  int selectedInput_ = -1;
};
