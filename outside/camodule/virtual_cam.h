// The virtual CAM of a catalogue card: its module name, slots with their standards, how long the
// module takes to become ready, and its menu tree, read from the card's <Cam> element:
//
//   <Card Name="Corvexa Virtual DVB-T/C" ...>
//     <Cam Name="Corvexa Virtual CAM" ReadyMs="3000" Interface="extended">
//       <Slot Standard="1"/>
//       <Menu Title="Main menu" Subtitle="Corvexa Virtual CAM" Bottom="Select with OK">
//         <Item Text="Subscription"><List Title="Packages">...</List></Item>
//         <Item Text="PIN"><Enquiry Prompt="Enter the PIN" Length="4" Blind="1"/></Item>
//         <Item Text="About"><Text Text="Virtual CAM 1.0"/></Item>
//         <Item Text="Leave"><Close/></Item>
//       </Menu>
//     </Cam>
//   </Card>
//
// Slot standards are the dual-CAM codes (1 DVB-T, 2 ATSC, 3 DVB-S, 4 DVB-C). Interface "plain"
// answers the graph broker's plain CA interface; "extended" leaves that refused, so hosts fall back
// to the module callbacks. MMI records follow EN 50221's application objects: a menu or list
// (title, subtitle, bottom text, choices), an enquiry (prompt, blind flag, answer length), a text,
// a close; choice 0 answers "back".
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/types.h"

// MMI kinds as the module hands them over (byte 0 of the record).
enum CamMmiKind : BYTE {
  kCamMmiNone = 0,
  kCamMmiMenu = 2,
  kCamMmiList = 3,
  kCamMmiText = 4,
  kCamMmiEnquiry = 5,
  kCamMmiClose = 9,
};

// Status kinds (byte 0 of the status): no module, initialising, module named, ready.
enum CamStatusKind : BYTE { kCamNoModule = 0, kCamInitialising = 1, kCamNamed = 2, kCamReady = 3 };

inline constexpr size_t kCamStatusBytes = 52;      // kind, slot, then the name in bytes 2 to 51
inline constexpr size_t kCamNameBytes = 50;
inline constexpr size_t kCamMmiRecordBytes = 32776;  // kind, flags at 6, count at 7, 256-byte texts from 8
inline constexpr size_t kCamMmiTextBytes = 256;
inline constexpr int kCamMmiTextSlots = 128;
inline constexpr int kCamMmiFirstChoice = 3;

struct CamMmiNode {
  BYTE kind = kCamMmiMenu;
  std::string title, subtitle, bottom;  // menu and list; an enquiry's prompt and a text are `title`
  struct Item {
    std::string text;
    int child = -1;  // index into the tree's nodes; -1 a leaf that only repeats its menu
  };
  std::vector<Item> items;
  BYTE answerLength = 0;
  bool blind = false;
};

struct VirtualCamConfig {
  std::string moduleName;
  std::vector<int> slotStandards;  // one per slot, at most two
  uint32_t readyMs = 3000;
  bool plain = false;
  std::vector<CamMmiNode> nodes;  // node 0 is the top menu; empty: the module has no menu

  // The <Cam> element of the card of that name in the catalogue at `path`; none when the card or
  // its CAM is missing. ForCard reads the catalogue the virtual tuners use.
  static std::optional<VirtualCamConfig> FromCatalogue(const std::string& path, const std::string& cardName);
  static std::optional<VirtualCamConfig> ForCard(const std::string& cardName);
  // Parses one <Cam> element given as text (tests, tools); none when it is not one.
  static std::optional<VirtualCamConfig> Parse(const std::string& xml);
};

// The record of one MMI node, laid out byte for byte as the host reads it.
std::vector<BYTE> CamMmiRecord(const CamMmiNode& node);
// The record of a bare kind (close, none).
std::vector<BYTE> CamMmiRecord(BYTE kind);
// A status record: kind, slot index, and for kCamNamed the name cut at 50 bytes.
std::vector<BYTE> CamStatusRecord(BYTE kind, int slot, const std::string& name);

// Where a slot stands in the menu tree, and what the module answers to each host command: the
// next record to deliver, or none when the command changes nothing the host can see.
class CamMenuWalk {
 public:
  explicit CamMenuWalk(const VirtualCamConfig* config) : config_(config) {}
  std::optional<std::vector<BYTE>> Enter();
  std::optional<std::vector<BYTE>> Choose(int choice);
  std::optional<std::vector<BYTE>> Answer(const std::string& text);
  std::optional<std::vector<BYTE>> Close();
  const std::vector<std::string>& Answers() const { return answers_; }
  bool Open() const { return !stack_.empty(); }

 private:
  std::vector<BYTE> Top() const;
  const VirtualCamConfig* config_;
  std::vector<int> stack_;
  std::vector<std::string> answers_;
};

CORVEXA_EXPORT_END
