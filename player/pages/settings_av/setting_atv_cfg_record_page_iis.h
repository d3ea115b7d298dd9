// Pages 43 and 128: the MPEG detail page of "MPEG1", "MPEG2", "VCD", "SVCD" and "DVD" (page 128,
// with the HD flag, edits "MPEG2_HD"): size, video bit rate, audio sample rate and bit rate,
// offering only what the device's support query answers.
#pragma once

#include <vector>

#include "interfaces/record_format_params.h"
#include "player/pages/settings_av/record_settings_page.h"

class CSettingAtvCfgRecordPageIIs : public CRecordSettingsPage {
 public:
  static constexpr int kCancelButton = 3397;
  static constexpr int kOkButton = 3399;
  static constexpr int kSizeCombo = 3402;
  static constexpr int kBitrateEdit = 3404;
  static constexpr int kSampleRateCombo = 3406;
  static constexpr int kAudioBitrateCombo = 3408;
  static constexpr int kBitrateUp = 3419;
  static constexpr int kBitrateDown = 3420;

  CSettingAtvCfgRecordPageIIs(int pageId, CPageLinker* linker, bool hd);

  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  BOOL Activate() override;
  void Deactivate() override;
  void Save() override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT id) override;

  void SetFormatCode(LONG code) { formatCode_ = code; }
  LONG GetFormatCode() const { return formatCode_; }
  // 1: from the per-source name, showing only the stored values; 0: by the format code, asking
  // the device. 0 when the device key is missing.
  BOOL LoadRecord(int fromSource);

  LONG CurrentBitrate() const { return bitrate_; }
  LONG MinimumBitrate() const { return minimum_; }
  LONG MaximumBitrate() const { return maximum_; }
  const std::vector<LONG>& SizeFlags() const { return sizeFlags_; }
  const RecordFormatParams& Record() const { return record_; }

 private:
  CString RecordName() const;
  BOOL AskDevice();
  void FillSizes(LONG offered);
  void FillRates(int ctrlId, std::span<const RateFlag> table, LONG offered, LONG selected);
  void ShowBitrate();
  LONG EditBitrate() const;
  bool EditBitrateInRange() const;
  void ShowRangeMessage();
  void CheckEditBitrate();
  void SizeChanged();
  void Step(bool up);
  // The record as the controls show it; false when the edit box's bit rate is out of range.
  bool Collect(RecordFormatParams* out) const;
  // Writes the controls' record; 0 (and the range message) when the bit rate is out of range.
  BOOL Write();

  bool hd_;
  LONG formatCode_ = 0;
  BOOL ntsc_ = TRUE;
  RecordFormatParams record_{};
  LONG bitrate_ = 0;
  LONG minimum_ = 0;
  LONG maximum_ = 0;
  std::vector<LONG> sizeFlags_;
  // Whether the device's range bounds the bit rate: not asked (the stored summary), asked, or
  // the query failed (nothing offered, nothing written).
  enum class Range { kNotAsked, kAsked, kFailed } range_ = Range::kNotAsked;
};
