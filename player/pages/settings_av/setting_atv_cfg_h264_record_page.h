// Pages 86 (analog), 119 (digital) and 129 (HD input, "H.264_HD"): the H.264 record's profile,
// level, size, encoder option, bit rate and audio, each list offering what the device reports for
// the chosen profile and level.
#pragma once

#include "interfaces/record_format_params.h"
#include "player/pages/settings_av/record_settings_page.h"

// The two constructor flags pick the variant: analog with neither set, digital, or HD. A caller
// activates the page first, then calls LoadRecord with a record name and ShowRecord after it, as
// the analog format page does for "H.264".
class CSettingAtvCfgH264RecordPage : public CRecordSettingsPage {
 public:
  static constexpr int kOkButton = 3730;
  static constexpr int kCancelButton = 3731;
  static constexpr int kProfileCombo = 3733;
  static constexpr int kLevelCombo = 3735;
  static constexpr int kSizeCombo = 3737;
  static constexpr int kBitrateEdit = 3739;
  static constexpr int kSampleRateCombo = 3742;
  static constexpr int kOptionCombo = 3744;
  static constexpr int kAudioBitrateCombo = 3746;
  static constexpr int kScrollUp = 3754;
  static constexpr int kScrollDown = 3755;
  static constexpr int kPositionLabel = 3756;

  CSettingAtvCfgH264RecordPage(int pageId, CPageLinker* linker, bool digital, bool hd);

  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  BOOL Activate() override;
  void Deactivate() override;
  void Save() override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT id) override;

  void LoadRecord(const CString& name);
  void ShowRecord();

  // A reference to the page's own copy, so it follows later changes to record_ and must not
  // outlive the page.
  const RecordFormatParams& Record() const { return record_; }
  const CString& RecordName() const { return name_; }
  LONG MinimumBitrate() const { return minimum_; }
  LONG MaximumBitrate() const { return maximum_; }

 private:
  // The HD flag is tested first: with hd_ set the answer is 573 whatever digital_ says, then 309
  // for digital and 115 for neither.
  int Subtitle() const { return hd_ ? 573 : digital_ ? 309 : 115; }
  void Refill();
  void Reselect();
  // Const, so the result goes to the caller's record and record_ stays as it was.
  void Collect(RecordFormatParams* record) const;
  void SizeChanged();
  void CheckBitrate();
  void ShowPosition(HWND control);
  LONG EditNumber() const;

  bool digital_;
  bool hd_;
  INT standard_ = 1;
  // Value-initialised, so the numbers read zero until a record is loaded.
  RecordFormatParams record_{};
  CString name_;
  bool loaded_ = false;
  LONG minimum_ = 0;
  LONG maximum_ = 0;
  CString optionOff_, optionOn_, audioUnit_;
};
