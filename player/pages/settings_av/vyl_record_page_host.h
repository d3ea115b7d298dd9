// The recording-format pages' host over the device wrapper and the configuration store: what the
// program installs (and the tests over the virtual cards). The message box and the current device
// come from the program as functions, as long as the main window does not exist.
#pragma once

#include <functional>

#include "player/device/control/vyl_control_fwd.h"
#include "player/pages/settings_av/record_page_host.h"

class CVylRecordPageHost : public IRecordPageHost {
 public:
  using MessageBoxFunction = std::function<INT(const CString& text, const CString& caption, UINT type)>;
  using DeviceIndexFunction = std::function<INT()>;

  CVylRecordPageHost(KORVAN::CONTROL::CVylControl* control, CVylConfigure* store, DeviceIndexFunction currentDevice,
                     MessageBoxFunction messageBox);

  CVylConfigure* GetConfigure() override { return store_; }
  INT GetCurrentDeviceIndex() override { return currentDevice_ ? currentDevice_() : 0; }
  INT GetDeviceCount() override;
  CString GetDeviceDisplayName(INT index) override;
  BOOL HasAtsc(INT index) override;
  BOOL IsOnlyCaptureDevice() override { return FALSE; }
  INT ShowMessageBox(const CString& text, const CString& caption, UINT type) override;
  BOOL GetCardSupportFormat(INT index, INT* formats) override;
  BOOL GetMpegSupportFormat(INT index, LONG formatCode, BOOL ntsc, BOOL hd, INT out[12]) override;
  BOOL GetH264SupportProfile(INT index, BOOL analog, BOOL hd, INT standard, INT* profiles, INT* levels) override;
  BOOL GetH264SupportFormat(INT index, BOOL analog, BOOL hd, INT standard, INT profileMask, INT levelMask,
                            INT out[9]) override;
  BOOL GetAviVideoCodecs(INT index, std::vector<CString>* names) override;
  BOOL GetAviAudioCodecs(INT index, std::vector<CString>* names) override;
  BOOL GetAviAudioFormats(INT index, const CString& codec, std::vector<std::array<BYTE, 18>>* formats) override;
  BOOL GetCapturePinSizes(INT index, BOOL ntsc, BOOL hd, INT* sizes) override;
  // Without a main window there is no video window: 0.
  INT GetCurrentInputSource() override { return 0; }
  BOOL GetCapturePinSizesForSource(INT index, INT source, INT standard, INT* sizes) override;
  BOOL IsRecordFormatSupported(INT index, BOOL ntsc, const RecordFormatParams& record, BOOL analog) override;
  BOOL IsRecordFormatSupportedEx(INT index, BOOL ntsc, const RecordFormatParams& record, BOOL analog) override;
  BOOL GetWmfSystemProfiles(INT index, std::vector<WmfProfileInfo>* profiles) override;
  CWmfProfileManager* GetWmfProfileStore() override { return profiles_; }
  // The program's profile store (not owned); until the main window owns one, none.
  void SetWmfProfileStore(CWmfProfileManager* profiles) { profiles_ = profiles; }

 private:
  CWmfProfileManager* profiles_ = nullptr;
  KORVAN::CONTROL::CVylControl* control_;
  CVylConfigure* store_;
  DeviceIndexFunction currentDevice_;
  MessageBoxFunction messageBox_;
};
