/*
 * Turns a device's name and path into a card code, capability bits and a device-API class.
 * IdentifyCard chooses the route by the form of the path: virtual or empty paths are matched by
 * name in the virtual catalogue, enumerator paths carry the vendor and product ids themselves, and
 * other paths are looked up in the device tree to get those ids. Both id routes end in the XML
 * model table, which is loaded anew for each lookup. A card that is not found yields nullopt.
 */
#include "outside/tessera/card_identification.h"

#include <dlfcn.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "interfaces/tessera.h"
#include "platform/bda/virtual_catalogue.h"
#include "platform/udev/device_tree.h"
#include "platform/win32/utf.h"

namespace {

// The lambda takes unsigned char because tolower is undefined for negative values, which bytes
// above 127 would be where char is signed.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Standards are merged by OR, so a card with both DVB-S and DVB-S2 gets the same bits as one with
// either; a standard not listed adds nothing.
int CapabilitiesOf(const VirtualCard& card) {
  int bits = kTesseraVirtual;
  for (DeliverySystem s : card.standards) {
    switch (s) {
      case DeliverySystem::DvbT: case DeliverySystem::DvbT2: bits |= kTesseraDvbT; break;
      case DeliverySystem::DvbS: case DeliverySystem::DvbS2: bits |= kTesseraDvbS | kTesseraDiseqc | kTesseraBlindScan; break;
      case DeliverySystem::DvbC: bits |= kTesseraDvbC; break;
      case DeliverySystem::Atsc: case DeliverySystem::AtscQam: bits |= kTesseraAtsc; break;
      case DeliverySystem::Dtmb: bits |= kTesseraDmbTh; break;
      default: break;
    }
  }
  return bits;
}

std::optional<CardIdentity> VirtualIdentity(const std::string& name, const std::string& path) {
  VirtualCatalogue catalogue = VirtualCatalogue::LoadDefault();
  std::string wanted = name;
  if (path.rfind("virtual:", 0) == 0) {
    // "virtual:<index>:<name>": the name after the second colon.
    size_t second = path.find(':', 8);
    // "virtual:0:Test Sat" has its second colon at position 9, which leaves "Test Sat". The index
    // is not used, and without a second colon the name passed in stands.
    if (second != std::string::npos) wanted = path.substr(second + 1);
  }
  for (const VirtualCard& card : catalogue.cards) {
    if (Utf16ToUtf8(card.name) != wanted) continue;
    CardIdentity id;
    id.code = card.cardId;
    id.capabilities = CapabilitiesOf(card);
    id.deviceApiClass = CLSID_DefaultDeviceAPI;
    return id;
  }
  return std::nullopt;
}

// The vendor and product id of an enumerator path, "\\?\<bus>#vid_XXXX&pid_YYYY#<instance>..." (or
// "ven_XXXX&dev_YYYY", as PCI and the virtual boards name them), lower case; empty when none.
std::pair<std::string, std::string> EnumeratorIds(const std::string& path) {
  if (path.rfind("\\\\?\\", 0) != 0) return {};
  const size_t first = path.find('#');
  if (first == std::string::npos) return {};
  // With no second '#', the count wraps to a huge number and substr stops at the end of the text.
  const std::string ids = Lower(path.substr(first + 1, path.find('#', first + 1) - first - 1));
  for (const auto& [vendorKey, productKey] : {std::pair{"vid_", "&pid_"}, std::pair{"ven_", "&dev_"}}) {
    // 17 is the length of "vid_1b80&pid_e409": the vendor sits at 4 to 7, the separator at 8 to 12
    // and the product at 13 to 16. Text after that is allowed.
    if (ids.size() < 17 || ids.rfind(vendorKey, 0) != 0 || ids.compare(8, 5, productKey) != 0) continue;
    const std::string vendor = ids.substr(4, 4);
    const std::string product = ids.substr(13, 4);
    auto hex = [](const std::string& t) {
      return t.size() == 4 && std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isxdigit(c); });
    };
    if (hex(vendor) && hex(product)) return {vendor, product};
  }
  return {};
}

// Both ids are lowered to match the table's form, so "1B80" finds a row for "1b80". The first
// matching row wins.
std::optional<CardIdentity> ModelIdentity(const std::string& vendor, const std::string& product) {
  for (const CardModel& model : LoadCardModels(DefaultCardModelsPath())) {
    if (model.vendor != Lower(vendor) || model.product != Lower(product)) continue;
    CardIdentity id;
    id.code = model.code;
    id.capabilities = model.capabilities;
    id.deviceApiClass = CLSID_DefaultDeviceAPI;
    return id;
  }
  return std::nullopt;
}

}  // namespace

std::vector<CardModel> LoadCardModels(const std::string& path) {
  std::vector<CardModel> out;
  pugi::xml_document doc;
  if (!doc.load_file(path.c_str())) return out;
  for (pugi::xml_node m : doc.child("TesseraModels").children("Model")) {
    CardModel model;
    model.vendor = Lower(m.attribute("Vendor").as_string());
    model.product = Lower(m.attribute("Product").as_string());
    model.code = m.attribute("Code").as_int(0);
    // Base 0 lets the table write the bits in hexadecimal or decimal: "0x0702" and "1794" give the
    // same value.
    model.capabilities = static_cast<int>(std::strtol(m.attribute("Capabilities").as_string("0"), nullptr, 0));
    model.name = m.attribute("Name").as_string();
    // Missing attributes read as empty text or 0, so an incomplete row is dropped here too.
    if (model.vendor.size() != 4 || model.product.size() != 4 || model.code <= 0) continue;
    out.push_back(model);
  }
  return out;
}

std::string DefaultCardModelsPath() {
  // A variable that is set but empty counts as unset.
  if (const char* named = std::getenv("CORVEXA_TESSERA_MODELS"); named && *named) return named;
  Dl_info info{};
  // Asking for the address of this very function finds the module that contains it, so the search
  // does not depend on the working directory.
  if (!dladdr(reinterpret_cast<const void*>(&DefaultCardModelsPath), &info) || !info.dli_fname) return {};
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::canonical(info.dli_fname, ec).parent_path();
  // Tries the module's folder and up to five above it. The check for the root is needed because
  // the root's parent is the root itself.
  for (int up = 0; up < 6 && !folder.empty(); ++up, folder = folder.parent_path()) {
    std::filesystem::path candidate = folder / "data" / "tessera_models.xml";
    if (std::filesystem::exists(candidate, ec)) return candidate.string();
    if (folder == folder.root_path()) break;
  }
  return {};
}

std::optional<CardIdentity> IdentifyCard(const std::string& name, const std::string& rawPath) {
  std::string path = rawPath;
  if (path.rfind("@device:", 0) == 0) path = path.substr(8);
  if (path.rfind("virtual:", 0) == 0 || path.empty()) return VirtualIdentity(name, path);
  // An enumerator path (the analog capture filters' monikers, the boards' display names, the
  // virtual analog board) carries the board's ids itself.
  if (auto [vendor, product] = EnumeratorIds(path); !vendor.empty()) return ModelIdentity(vendor, product);
  // The first device whose node or sysfs path matches exactly decides the answer, even when the
  // model table has no row for it.
  for (const char* subsystem : {"dvb", "video4linux"}) {
    for (const UdevDevice& device : SystemDeviceTree().Enumerate(subsystem)) {
      if (device.devnode != path && device.syspath != path) continue;
      return ModelIdentity(device.vendorId, device.productId);
    }
  }
  return std::nullopt;
}
