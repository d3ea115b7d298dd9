// The teletext page's number entry: three digits typed on the remote choose a page (100 to 899)
// or a sub-page of the current page (0 to 79); the OSD shows what was typed so far.
#pragma once

#include <utility>
#include <vector>

#include "platform/mfc/cstring.h"

namespace tvwatch {

class TeletextEntry {
 public:
  enum class Outcome { typing, page, subPage, ignored };
  struct Step {
    Outcome outcome = Outcome::typing;
    CString shown;  // the OSD text
  };

  // One digit 0 to 9.
  Step Digit(int digit);
  // The OSD hid before the number was complete: what was typed is dropped.
  void Drop() {
    typed_ = 0;
    digitsLeft_ = 3;
  }

  int page = 100;
  int subPage = 0;
  int DigitsLeft() const { return digitsLeft_; }
  int Typed() const { return typed_; }

 private:
  int digitsLeft_ = 3;
  int typed_ = 0;
};

// The three-letter code of the country whose id is `dialCode` in the country index's (code, id)
// pairs; `previous` when none matches.
CString FindTeletextCountry(const std::vector<std::pair<CString, int>>& countries, int dialCode,
                            const CString& previous);

}  // namespace tvwatch
