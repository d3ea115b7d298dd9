// Typed channel numbers: one parser per kind of input collects the digits the user types and
// says when the number is complete. At most one lives at a time, owned by the main window.
#pragma once

#include <memory>

#include "platform/mfc/cstring.h"

class CChInfo {
 public:
  virtual ~CChInfo() = default;
  // The text normalised in place (leading zeros gone), returned.
  virtual CString& GetNumber() = 0;
  // One typed character; 1 when the number is complete (and not empty after normalising).
  virtual int AddKey(char16_t key) = 0;
  virtual void SetMaxDigits(int limit) = 0;
  // What has been typed so far, unnormalised.
  const CString& GetText() const { return text_; }

 protected:
  CString text_;
};

// Analog TV and FM radio, DVB and multi-channel preview share one rule: a number may carry one
// leading zero and then one digit more than the limit.
class CLimitChInfo : public CChInfo {
 public:
  CString& GetNumber() override;
  int AddKey(char16_t key) override;
  void SetMaxDigits(int limit) override { limit_ = limit; }

 protected:
  int limit_ = 4;
  bool leadingZero_ = false;
};
class CAnalogChInfo : public CLimitChInfo {};
class CDVBChInfo : public CLimitChInfo {};
class C1TmpChInfo : public CLimitChInfo {};

// ATSC: a major number of at most `limit` digits, a '.', then two minor digits.
class CATSCChInfo : public CChInfo {
 public:
  CString& GetNumber() override;
  int AddKey(char16_t key) override;
  void SetMaxDigits(int limit) override { majorLimit_ = limit; }

 private:
  bool major_ = true;
  int majorLimit_ = 4;
};

// The parser for an input type (1 analog ... 13 D-Sub), or for multi-channel preview whatever the
// input; null where digits are ignored (composite, S-Video, ATSC QAM, component, HDMI, D-Sub).
std::unique_ptr<CChInfo> MakeChannelEntry(int inputType, bool multiChannelPreview);
