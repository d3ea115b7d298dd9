// CRDSParser: the few RDS items the radio pages show, decoded from the groups the device has
// already assembled (four 16-bit blocks each): PI with its country and coverage, PTY and its name,
// TP, TA, PS, RadioText, PTYN and the country from the extended country code. No error checks,
// no PI comparison, no repeated-reception check: every group given is decoded. UI thread only.
#pragma once

#include <array>
#include <cstdint>

#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

// Availability mask bits.
inline constexpr DWORD kRdsHasPi = 0x1;
inline constexpr DWORD kRdsHasTp = 0x2;
inline constexpr DWORD kRdsHasTa = 0x4;
inline constexpr DWORD kRdsHasPs = 0x10;
inline constexpr DWORD kRdsHasEcc = 0x40;
inline constexpr DWORD kRdsHasRadioText = 0x400;
inline constexpr DWORD kRdsHasPtyn = 0x4000;

class CRDSParser {
 public:
  CRDSParser();

  void Parse(WORD a, WORD b, WORD c, WORD d);
  // One group as the device posts it: wParam A << 16 | B, lParam C << 16 | D.
  void ParseMessage(WPARAM wParam, LPARAM lParam);
  void Reset();

  BOOL GetPS(CString& text) const;
  BOOL GetPTYN(CString& text) const;
  BOOL GetRadioText(CString& text) const;
  BOOL GetCountry(int& code, CString& text) const;
  BOOL GetTP(BOOL& flag) const;
  BOOL GetTA(BOOL& flag) const;
  // Always succeed: from the last group (after a reset "Local" and "None").
  BOOL GetCoverageArea(CString& text) const;
  BOOL GetPTYName(CString& text, int language) const;

  DWORD GetMask() const { return mask_; }
  WORD GetPI() const { return pi_; }

 private:
  DWORD mask_ = 0;
  WORD blocks_[4] = {0, 0, 0, 0};
  WORD pi_ = 0;
  BYTE country_ = 0;
  BYTE coverage_ = 0;
  bool tp_ = false;
  bool ta_ = false;
  std::array<char, 9> ps_{};
  std::array<char, 65> radioText_{};
  std::array<char, 9> ptyn_{};
  bool ptynAb_ = false;
  BYTE ecc_ = 0;
  bool busy_ = false;
};
