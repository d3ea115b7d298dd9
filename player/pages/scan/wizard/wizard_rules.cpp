/*
 * Lookups and bit packing behind the setup wizard, with no window and no state kept between calls.
 * A step record is packed into one int by one page and unpacked by the next, so the two functions
 * of a pair must change together. The other functions turn connection types, sources and card
 * capabilities into text ids, list lines and page numbers.
 */
#include "player/pages/scan/wizard/wizard_rules.h"

#include "player/device/card_info.h"
#include "player/pages/scan/dish/lnb_info.h"

namespace wizard {

int DvbsStep::Pack2() const { return (input & 0xFFFF) | static_cast<int>(static_cast<unsigned>(second) << 16); }

DvbsStep DvbsStep::Unpack2(int param) {
  DvbsStep step;
  step.input = param & 0xFFFF;
  step.second = param >> 16;
  return step;
}

// Each field is masked before it is shifted so that a negative value cannot spill into its
// neighbours. {255, 2} packs to 0x2FF, which is 767.
int DvbsStep::Pack4() const {
  const unsigned packed = (static_cast<unsigned>(input) & 0xFFu) | ((static_cast<unsigned>(second) & 0xFu) << 8) |
                          ((static_cast<unsigned>(third) & 0xFu) << 12) | (static_cast<unsigned>(fourth) << 16);
  return static_cast<int>(packed);
}

DvbsStep DvbsStep::Unpack4(int param) {
  DvbsStep step;
  step.input = param & 0xFF;
  const int second = (param >> 8) & 0xF;
  // The four bits are signed: 0xF comes back as -1 and 0x7 as 7, so only -8 to 7 survive the round
  // trip.
  step.second = second >= 8 ? second - 16 : second;
  step.third = (param >> 12) & 0xF;
  step.fourth = param >> 16;
  return step;
}

int PortCount(int connectType) { return DvbsSwitchPortCount(connectType); }

int LnbSubtitle(int connectType, int input) {
  if (connectType == DVBS_CONNECT_DIRECT) return 362;
  if (connectType == DVBS_CONNECT_MOTOR) return 662;
  if (input < 1) return 120;
  switch (connectType) {
    case DVBS_CONNECT_SWITCH_A: return input <= 2 ? 370 + input : 120;
    case DVBS_CONNECT_SWITCH_B: return input <= 2 ? 372 + input : 120;
    case DVBS_CONNECT_SWITCH_A_B: return input <= 4 ? 366 + input : 120;
    case DVBS_CONNECT_DISEQC10_2: return input <= 2 ? 362 + input : 120;
    default: break;
  }
  const int limit = PortCount(connectType);
  // Types without ports have a limit of 0 and end here too. Past this check input 4 gives 366
  // while input 5 gives 666, because the ids are not contiguous.
  if (limit == 0 || input > limit) return 120;
  if (input <= 4) return 362 + input;
  if (input <= 8) return 661 + input;   // 666 to 669
  return 661 + input;                   // 670 to 677
}

CString WizardDeviceName(const KORVAN::DEVICE::CardInfo& card) {
  CString name = card.GetDeviceName();
  int drop = 0;
  if (card.HasCapBit31()) drop += 2;
  if (card.GetSharedMaskFlags()) drop += 2;
  // Clamped at zero, so a name shorter than the cut becomes empty.
  const int keep = name.GetLength() > drop ? name.GetLength() - drop : 0;
  return name.Left(keep);
}

std::vector<StandardLine> StandardLines(const KORVAN::DEVICE::CardInfo& card) {
  std::vector<StandardLine> lines;
  if (card.HasAnalogTV()) lines.push_back({1, 130, 90});
  if (card.HasDVBT()) lines.push_back({5, 131, 92});
  if (card.HasDVBC()) lines.push_back({7, 131, 160});
  if (card.HasDMBTH()) lines.push_back({10, 131, 117});
  if (card.HasDVBS()) lines.push_back({6, 0, 93});
  if (card.HasATSC()) lines.push_back({8, 131, 94});
  return lines;
}

namespace {
// The digital standards in the order the page lists them.
int DigitalRank(int source) {
  // The ranks must follow the order of StandardLines, since IconOf compares them to tell earlier
  // pages from later ones.
  switch (source) {
    case 5: return 0;
    case 7: return 1;
    case 10: return 2;
    case 6: return 3;
    case 8: return 4;
    default: return -1;
  }
}
}  // namespace

StatusIcon IconOf(int lineSource, int pageSource, bool completed) {
  if (lineSource == pageSource) return StatusIcon::kCurrent;
  const StatusIcon done = completed ? StatusIcon::kDone : StatusIcon::kNone;
  if (lineSource == 1) return done;
  // A digital standard: pages after it (the completion page, the FM page, a later digital
  // standard's page) show whether it was set up; earlier ones show nothing.
  if (pageSource == 0 || pageSource == 4) return done;
  if (pageSource >= 5 && pageSource <= 10 && DigitalRank(pageSource) > DigitalRank(lineSource)) return done;
  return StatusIcon::kNone;
}

bool LineEnabled(int lineSource, int pageSource, bool grey) {
  if (lineSource == 1) return pageSource == 1;
  return lineSource == pageSource && !grey;
}

ContinueMove ContinueChoice(bool another, bool viaButton, int value, int connectType) {
  ContinueMove move;
  const bool sw = connectType >= 3 && connectType <= 10;
  if (another) {
    move.insertPage = 97;
    move.withStep = true;
    if (connectType == 2) {
      move.step = {255, 2};
    } else if (sw) {
      // A switch starts again at input 1 with the same type; `value` is not used here.
      move.step = {1, connectType};
    } else {
      move.step = {value, connectType};
    }
    return move;
  }
  if (sw) {
    move.insertPage = 68;
    move.withStep = true;
    move.step = {value, connectType};
    return move;
  }
  // No page is inserted from here on: the button leaves the move empty, the plain choice asks for
  // the next group.
  if (viaButton) {
    move.withStep = false;
  } else {
    move.nextGroup = true;
  }
  return move;
}

OptionMove UserOptionTarget(int mode, int option) {
  if (mode == 1) return option == 0 ? OptionMove{99, 1} : OptionMove{101, -1};
  return option == 0 ? OptionMove{103, -1} : OptionMove{99, mode};
}

}  // namespace wizard
