// CSettingLoopbackAudioPage (page 87, also a first-run wizard step): a device's loopback sound:
// a playback (wave-out) device with its input and volume, and a record (wave-in) device with its
// input and volume, all from the machine's mixer. Stored in the device key on OK or Next.
#pragma once

#include "platform/mfc/cstring.h"
#include "player/pages/settings_av/picture/av_settings_page.h"

class CSettingLoopbackAudioPage : public CAvSettingsPage {
 public:
  CSettingLoopbackAudioPage(int pageId, CPageLinker* linker) : CAvSettingsPage(pageId, linker) {}

  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  void OnEnter() override;
  BOOL Activate() override;
  void Deactivate() override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT id) override;

  void OnPlaybackDeviceChange();
  void OnRecordDeviceChange();
  void OnPlaybackInputChange();
  void OnRecordInputChange();
  // `record`: the record volume box (3771), else the playback one (3775).
  void CommitVolumeEdit(bool record);
  void StoreLoopback();

  DWORD GetPlaybackVolume() const { return playbackVolume_; }
  DWORD GetRecordVolume() const { return recordVolume_; }

 private:
  void OnDeviceChange(bool record);
  void OnInputChange(bool record);
  void UpdatePositionLabel();

  CString deviceName_;
  CString playbackDevice_, playbackInput_;
  DWORD playbackVolume_ = 0;
  CString recordDevice_, recordInput_;
  DWORD recordVolume_ = 0;
};
