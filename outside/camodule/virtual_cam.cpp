/*
 * Turns a card's Cam element into a configuration, moves through its menu tree and lays out the
 * byte records a host receives. The tree is a flat vector: AddNode stores each element ahead of
 * its children, so the root has index 0 and items refer to their children by index. CamMenuWalk
 * keeps a stack of those indices, with the shown node on top and an empty stack meaning a closed
 * menu. Its commands return the next record, or nothing when the command does not apply.
 */
#include "outside/camodule/virtual_cam.h"

#include <algorithm>
#include <cstring>
#include <pugixml.hpp>

#include "platform/bda/virtual_catalogue.h"

namespace {

BYTE KindOf(std::string_view name) {
  if (name == "Menu") return kCamMmiMenu;
  if (name == "List") return kCamMmiList;
  if (name == "Text") return kCamMmiText;
  if (name == "Enquiry") return kCamMmiEnquiry;
  if (name == "Close") return kCamMmiClose;
  return kCamMmiNone;
}

// Appends the node of `element` and its subtree; its index, or -1 for an element of no known kind.
int AddNode(const pugi::xml_node& element, std::vector<CamMmiNode>* nodes) {
  const BYTE kind = KindOf(element.name());
  if (kind == kCamMmiNone) return -1;
  const int index = static_cast<int>(nodes->size());
  // The place is taken before the children are added, which gives the test catalogue's menu 0,
  // list 1, enquiry 2, text 3 and close 4. The node is built in a local and stored last, because
  // the recursive calls grow the vector and would invalidate a reference into it.
  nodes->emplace_back();
  CamMmiNode node;
  node.kind = kind;
  node.title = element.attribute(kind == kCamMmiEnquiry ? "Prompt" : kind == kCamMmiText ? "Text" : "Title").as_string();
  node.subtitle = element.attribute("Subtitle").as_string();
  node.bottom = element.attribute("Bottom").as_string();
  // Limited to what one byte holds: a length of 300 becomes 255.
  node.answerLength = static_cast<BYTE>(std::min(element.attribute("Length").as_uint(), 255u));
  node.blind = element.attribute("Blind").as_bool();
  if (kind == kCamMmiMenu || kind == kCamMmiList) {
    for (const pugi::xml_node& item : element.children("Item")) {
      CamMmiNode::Item entry{item.attribute("Text").as_string(), -1};
      // Only the first child element counts; comments and plain text are passed over. An unknown
      // element leaves -1, which makes the item a leaf.
      for (const pugi::xml_node& child : item.children()) {
        if (child.type() != pugi::node_element) continue;
        entry.child = AddNode(child, nodes);
        break;
      }
      node.items.push_back(std::move(entry));
    }
  }
  (*nodes)[index] = std::move(node);
  return index;
}

std::optional<VirtualCamConfig> FromElement(const pugi::xml_node& cam) {
  if (!cam || std::string_view(cam.name()) != "Cam") return std::nullopt;
  VirtualCamConfig config;
  config.moduleName = cam.attribute("Name").as_string();
  // A missing ReadyMs means 3000.
  config.readyMs = cam.attribute("ReadyMs").as_uint(3000);
  config.plain = std::string_view(cam.attribute("Interface").as_string()) == "plain";
  for (const pugi::xml_node& slot : cam.children("Slot"))
    if (config.slotStandards.size() < 2) config.slotStandards.push_back(slot.attribute("Standard").as_int());
  // Without a Menu nodes stays empty, and Enter then delivers nothing.
  if (const pugi::xml_node menu = cam.child("Menu")) AddNode(menu, &config.nodes);
  return config;
}

void PutText(std::vector<BYTE>* record, int slot, const std::string& text) {
  // Records start zeroed, so a text shorter than its slot is terminated without further work.
  if (slot < 0 || slot >= kCamMmiTextSlots) return;
  // Up to the whole slot: a 256-byte text goes without its terminator, as modules send them.
  std::memcpy(record->data() + 8 + slot * kCamMmiTextBytes, text.data(), std::min(text.size(), kCamMmiTextBytes));
}

}  // namespace

std::optional<VirtualCamConfig> VirtualCamConfig::Parse(const std::string& xml) {
  pugi::xml_document doc;
  if (!doc.load_string(xml.c_str())) return std::nullopt;
  return FromElement(doc.document_element());
}

std::optional<VirtualCamConfig> VirtualCamConfig::FromCatalogue(const std::string& path, const std::string& cardName) {
  pugi::xml_document doc;
  if (path.empty() || !doc.load_file(path.c_str())) return std::nullopt;
  // The first card of that name decides; if it has no Cam, the null element makes FromElement
  // return nothing.
  for (const pugi::xml_node& card : doc.document_element().children("Card"))
    if (cardName == card.attribute("Name").as_string()) return FromElement(card.child("Cam"));
  return std::nullopt;
}

std::optional<VirtualCamConfig> VirtualCamConfig::ForCard(const std::string& cardName) {
  return FromCatalogue(VirtualCatalogue::DefaultPath(), cardName);
}

std::vector<BYTE> CamMmiRecord(BYTE kind) {
  std::vector<BYTE> record(kCamMmiRecordBytes, 0);
  record[0] = kind;
  return record;
}

std::vector<BYTE> CamMmiRecord(const CamMmiNode& node) {
  std::vector<BYTE> record = CamMmiRecord(node.kind);
  switch (node.kind) {
    case kCamMmiMenu:
    case kCamMmiList: {
      // Items beyond the slots left after the header texts are not shown, and byte 7 counts only
      // those that are.
      const int choices = std::min<int>(static_cast<int>(node.items.size()), kCamMmiTextSlots - kCamMmiFirstChoice);
      record[6] = kCamMmiFirstChoice;
      record[7] = static_cast<BYTE>(choices);
      PutText(&record, 0, node.title);
      PutText(&record, 1, node.subtitle);
      PutText(&record, 2, node.bottom);
      for (int i = 0; i < choices; ++i) PutText(&record, kCamMmiFirstChoice + i, node.items[i].text);
      break;
    }
    case kCamMmiEnquiry:
      record[6] = node.blind ? 0x80 : 0;
      record[7] = node.answerLength;
      PutText(&record, 0, node.title);
      break;
    case kCamMmiText: PutText(&record, 0, node.title); break;
    default: break;
  }
  return record;
}

std::vector<BYTE> CamStatusRecord(BYTE kind, int slot, const std::string& name) {
  std::vector<BYTE> record(kCamStatusBytes, 0);
  record[0] = kind;
  record[1] = static_cast<BYTE>(slot);
  if (kind == kCamNamed) std::memcpy(record.data() + 2, name.data(), std::min(name.size(), kCamNameBytes));
  return record;
}

// Needs a non-empty stack; the callers check or fill it first.
std::vector<BYTE> CamMenuWalk::Top() const { return CamMmiRecord(config_->nodes[stack_.back()]); }

std::optional<std::vector<BYTE>> CamMenuWalk::Enter() {
  if (config_->nodes.empty()) return std::nullopt;
  // Starts again at the root from any depth; answers already given are kept.
  stack_.assign(1, 0);
  return Top();
}

std::optional<std::vector<BYTE>> CamMenuWalk::Choose(int choice) {
  if (stack_.empty()) return std::nullopt;
  if (choice == 0) {
    stack_.pop_back();
    // Going back from the root empties the stack, so the host gets a close record.
    return stack_.empty() ? CamMmiRecord(kCamMmiClose) : Top();
  }
  const CamMmiNode& top = config_->nodes[stack_.back()];
  if (choice < 0 || choice > static_cast<int>(top.items.size())) return std::nullopt;
  // Choices count from 1, as 0 means back: choice 2 is items[1].
  const int child = top.items[choice - 1].child;
  if (child < 0) return Top();
  const CamMmiNode& next = config_->nodes[child];
  switch (next.kind) {
    // A text is not pushed, so the next choice still applies to the menu beneath it.
    case kCamMmiText: return CamMmiRecord(next);
    case kCamMmiClose: stack_.clear(); return CamMmiRecord(kCamMmiClose);
    // Menus, lists and enquiries become the new top.
    default: stack_.push_back(child); return Top();
  }
}

std::optional<std::vector<BYTE>> CamMenuWalk::Answer(const std::string& text) {
  // Only an open enquiry takes an answer; otherwise the text is not stored.
  if (stack_.empty() || config_->nodes[stack_.back()].kind != kCamMmiEnquiry) return std::nullopt;
  answers_.push_back(text);
  stack_.pop_back();
  return stack_.empty() ? CamMmiRecord(kCamMmiClose) : Top();
}

std::optional<std::vector<BYTE>> CamMenuWalk::Close() {
  // Closing a closed menu delivers nothing, so a session gets one close record.
  if (stack_.empty()) return std::nullopt;
  stack_.clear();
  return CamMmiRecord(kCamMmiClose);
}
