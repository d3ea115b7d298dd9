// Pages 44 and 157: the AVI and WAV detail page (page 157, with the HD flag, edits "AVI_HD" in
// place of "AVI"): video compressor, size, audio compressor and audio format, offering what the
// device's queries answer.
#pragma once

#include <array>
#include <vector>

#include "interfaces/record_format_params.h"
#include "player/pages/settings_av/record_settings_page.h"

class CSettingAtvCfgRecordPageIIm : public CRecordSettingsPage {
 public:
  static constexpr int kCancelButton = 3397;
  static constexpr int kOkButton = 3399;
  static constexpr int kSizeCombo = 3402;
  static constexpr int kVideoCodecCombo = 3410;
  static constexpr int kAudioCodecCombo = 3412;
  static constexpr int kAudioFormatCombo = 3414;

  CSettingAtvCfgRecordPageIIm(int pageId, CPageLinker* linker, bool hd);

  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  BOOL Activate() override;
  void Deactivate() override;
  void Save() override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT id) override;

  void SetFormatCode(LONG code) { formatCode_ = code; }
  BOOL LoadRecord();
  const std::vector<LONG>& SizeFlags() const { return sizeFlags_; }

  // The audio format's display text, and its four numbers read back from one; false when the
  // text does not hold them.
  static CString AudioFormatText(LONG rate, LONG bits, LONG channels, LONG bytesPerSecond);
  static bool ParseAudioFormat(const CString& text, std::array<LONG, 4>* values);
  // The size item the AVI page selects for a width and height among `flags`.
  static int SizeItemFor(const std::vector<LONG>& flags, LONG width, LONG height);

 private:
  CString RecordName() const;
  bool IsWav() const { return formatCode_ == kFormatFlagWav; }
  void FillAudioFormats();
  void FillNames(int ctrlId, const std::vector<CString>& names, const CString& selected);
  CString SelectedText(int ctrlId) const;
  void Collect(RecordFormatParams* record) const;
  BOOL Write();

  bool hd_;
  LONG formatCode_ = 0;
  BOOL ntsc_ = TRUE;
  RecordFormatParams record_{};
  std::vector<LONG> sizeFlags_;
};
