// The first-run wizard's rules that need no window: the DVB-S step record the pages hand on as
// the linker's int parameter, the LNB page's subtitles, the device names the wizard shows, the
// standards a source page lists with their icons, and where the continue and user-option pages go.
#pragma once

#include <array>
#include <vector>

#include "platform/mfc/cstring.h"

namespace KORVAN::DEVICE {
class CardInfo;
}

namespace wizard {

// A DVB-S step record. The linker hands one int from page to page, so the record travels packed:
// a two-field record as the scan pages read it (first field in the low 16 bits, the second,
// signed, in the high 16), a four-field one as (first: 8 bits, second: 4 bits signed, third:
// 4 bits, fourth: 16 bits signed).
struct DvbsStep {
  int input = 0;
  int second = 0;
  int third = 0;
  int fourth = 0;

  int Pack2() const;
  static DvbsStep Unpack2(int param);
  int Pack4() const;
  static DvbsStep Unpack4(int param);
  bool operator==(const DvbsStep&) const = default;
};

// Switch ports of connection types 3 to 10, else 0.
int PortCount(int connectType);
// The LNB page's subtitle for a connection type and input (120 where the table has none).
int LnbSubtitle(int connectType, int input);

// The device name the wizard shows: less two characters for one card of a pair, two more when
// it shares its capability mask with the next device.
CString WizardDeviceName(const KORVAN::DEVICE::CardInfo& card);

// One standard line of a source page.
struct StandardLine {
  int sourceType;   // 1, 5, 7, 10, 6, 8
  int textId;       // 0: the text is "(DVBS)"
  int group;        // the first page of the standard's wizard group
};
// The standards the card offers, in the order the page lists them.
std::vector<StandardLine> StandardLines(const KORVAN::DEVICE::CardInfo& card);
enum class StatusIcon { kNone, kCurrent, kDone };
// The icon beside a standard on the page of `pageSource`, given whether its group was completed.
StatusIcon IconOf(int lineSource, int pageSource, bool completed);
// Whether the standard's label is enabled on the page of `pageSource`.
bool LineEnabled(int lineSource, int pageSource, bool grey);

// The continue page's choice. `another` is the another-input choice; `viaButton` says whether
// the separate go-on button (4152) was used.
struct ContinueMove {
  int insertPage = 0;  // 0: none
  bool nextGroup = false;
  bool withStep = false;
  DvbsStep step;
};
ContinueMove ContinueChoice(bool another, bool viaButton, int value, int connectType);

// The user-option page's target page and the code it hands on.
struct OptionMove {
  int page;
  int code;
};
OptionMove UserOptionTarget(int mode, int option);

}  // namespace wizard
