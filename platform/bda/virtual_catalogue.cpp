/*
 * Reads an XML catalogue of simulated cards and decides which of a card's multiplexes a tune would
 * reach. Load takes the text from disk, has Parse turn it into cards or reuses the last result,
 * and then drops unusable muxes from its own copy. FindVirtualMux walks what is left in catalogue
 * order, tests frequency, band, polarisation, port and dish in turn, and returns the first match.
 * That result points into the card passed in, so it lasts only as long as the card's mux list is
 * unchanged. The last parse is the state shared between loads, guarded by a mutex.
 */
#include "platform/bda/virtual_catalogue.h"

#include <dlfcn.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <tuple>

#include "platform/win32/debug.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf.h"
#include "platform/win32/whole_file.h"

namespace {

void Log(const std::string& text) { OutputDebugStringA(("[BDA][VirtualCatalogue] " + text + "\n").c_str()); }

// Trims blanks and drops empty items, keeping order and duplicates: "DVB-T, ,DMB-TH" gives two
// entries.
std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    size_t a = item.find_first_not_of(" \t");
    size_t b = item.find_last_not_of(" \t");
    if (a != std::string::npos) out.push_back(item.substr(a, b - a + 1));
  }
  return out;
}

constexpr uint32_t kUniversalLowKHz = 9750000;
constexpr uint32_t kUniversalHighKHz = 10600000;
constexpr uint32_t kUniversalSwitchKHz = 11700000;
// This oscillator lies above the C-band downlink, so the intermediate frequency is subtracted from
// it: 5150000 - 1150000 = 4000000 kHz.
constexpr uint32_t kCBandKHz = 5150000;
constexpr uint32_t kSatelliteToleranceKHz = 3000;

// The values are unsigned, so the smaller is taken from the larger; a plain a - b would wrap when
// b is larger.
uint32_t Distance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

// Left circular shares the 18 V side with horizontal; other letters fall on the 13 V side.
bool HorizontalLike(char polarisation) { return polarisation == 'H' || polarisation == 'L'; }

}  // namespace

std::string VirtualCatalogue::UserPath() {
  return (std::filesystem::path(RegistryStoreFolder()) / "virtual_tuners.xml").string();
}

std::string VirtualCatalogue::SamplePath() {
  // The samples sit in "samples" beside the folder of the platform libraries (the build tree's
  // lib/, or an installation's).
  Dl_info info{};
  // The address of a function in this library makes dladdr name the library's own file rather than
  // the program's.
  if (!dladdr(reinterpret_cast<const void*>(&VirtualCatalogue::SamplePath), &info) || !info.dli_fname) return {};
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::canonical(info.dli_fname, ec).parent_path();
  for (const std::filesystem::path& candidate : {folder / "samples", folder.parent_path() / "samples"}) {
    if (std::filesystem::exists(candidate / "virtual_tuners.xml", ec)) return (candidate / "virtual_tuners.xml").string();
  }
  return {};
}

// A path named by the environment is returned without a look at whether it exists. When neither
// user file nor samples exist, the user path comes back and Load gives an empty catalogue for it.
std::string VirtualCatalogue::DefaultPath() {
  if (const char* named = std::getenv("CORVEXA_VIRTUAL_TUNERS"); named && *named) return named;
  std::string user = UserPath();
  std::error_code ec;
  if (std::filesystem::exists(user, ec)) return user;
  std::string samples = SamplePath();
  return samples.empty() ? user : samples;
}

namespace {

// The cards and muxes the text of the catalogue at `path` names, every mux kept whether its file
// is there or not (that is looked at on each load).
VirtualCatalogue Parse(const std::string& path, const std::string& text) {
  VirtualCatalogue catalogue;
  pugi::xml_document doc;
  // Text that does not parse gives an empty catalogue, and Load keeps that result too, so the same
  // bad text is logged once and not on each load in a row.
  pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
  if (!parsed) {
    Log("cannot read " + path + ": " + parsed.description());
    return catalogue;
  }
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // pugixml gives a null node when the root has another name; reading from it yields the defaults,
  // so the result is paced and has no cards.
  pugi::xml_node root = doc.child("VirtualTuners");
  catalogue.paced = root.attribute("Paced").as_bool(true);
  for (pugi::xml_node c : root.children("Card")) {
    VirtualCard card;
    card.name = Utf8ToUtf16(c.attribute("Name").as_string());
    card.cardId = c.attribute("CardId").as_int(0);
    for (const std::string& name : SplitList(c.attribute("Standards").as_string())) {
      if (auto system = DeliverySystemFromName(name))
        card.standards.push_back(*system);
      else
        Log("card \"" + Utf16ToUtf8(card.name) + "\": unknown standard \"" + name + "\" skipped");
    }
    // The default applies only when the attribute is absent; Inputs="" leaves the card without
    // inputs.
    card.inputs = SplitList(c.attribute("Inputs").as_string("Antenna"));
    card.gotoMs = c.attribute("GotoMs").as_uint(2000);
    card.degreesPerSecond = c.attribute("DegreesPerSecond").as_double(1.9);
    card.captureKHz = c.attribute("CaptureKHz").as_uint(250);
    card.lockMs = c.attribute("LockMs").as_uint(0);
    if (card.name.empty() || card.standards.empty()) {
      Log("card \"" + Utf16ToUtf8(card.name) + "\" has no name or no known standard: skipped");
      continue;
    }
    for (pugi::xml_node m : c.children("Mux")) {
      VirtualMux mux;
      const std::string standard = m.attribute("Standard").as_string();
      auto system = DeliverySystemFromName(standard);
      if (!system) {
        Log("mux with unknown standard \"" + standard + "\" skipped");
        continue;
      }
      mux.system = *system;
      mux.frequencyKHz = m.attribute("Frequency").as_uint(0);
      mux.bandwidthMHz = m.attribute("Bandwidth").as_uint(0);
      mux.symbolRateKs = m.attribute("SymbolRate").as_uint(0);
      mux.modulation = m.attribute("Modulation").as_int(BDA_MOD_NOT_SET);
      const std::string polarisation = m.attribute("Polarisation").as_string();
      // Only the first letter counts; 0 makes FindVirtualMux skip the polarisation test.
      mux.polarisation = polarisation.empty() ? 0 : polarisation[0];
      mux.port = m.attribute("Port").as_int(-1);
      mux.position = m.attribute("Position").as_int(-1);
      if (pugi::xml_attribute longitude = m.attribute("Longitude")) mux.longitude = longitude.as_double(NAN);
      mux.strength = m.attribute("Strength").as_int(80);
      mux.quality = m.attribute("Quality").as_int(90);
      std::filesystem::path file = m.attribute("File").as_string();
      // Without a File attribute this yields the folder itself, which Load drops because it is not
      // a regular file.
      if (file.is_relative()) file = folder / file;
      mux.file = file.string();
      card.muxes.push_back(mux);
    }
    catalogue.cards.push_back(std::move(card));
  }
  return catalogue;
}

}  // namespace

VirtualCatalogue VirtualCatalogue::Load(const std::string& path) {
  std::string text;
  const WholeFileRead read = ReadWholeRegularFile(path, text);
  if (read == WholeFileRead::missing) return VirtualCatalogue{};
  if (read != WholeFileRead::ok) {
    Log("cannot read " + path);
    return VirtualCatalogue{};
  }
  // Every card identification and device list loads the catalogue again (a start does it some
  // twenty times): the last text parsed is kept with what it said, and the same text at the
  // same path is not parsed again.
  static std::mutex lock;
  // Allocated once and not freed, so a load that runs while the program's statics are being
  // destroyed still finds it.
  static auto* last = new std::tuple<std::string, std::string, VirtualCatalogue>();
  VirtualCatalogue catalogue;
  {
    std::lock_guard hold(lock);
    auto& [lastPath, lastText, lastCatalogue] = *last;
    // One slot only: loads that alternate between two paths parse every time. Parsing happens
    // under the lock, so a second caller waits and then finds the result.
    if (lastPath != path || lastText != text) *last = {path, text, Parse(path, text)};
    // A copy, so the filtering below leaves the kept catalogue whole and a stream file that
    // appears later is found by the next load.
    catalogue = lastCatalogue;
  }
  for (VirtualCard& card : catalogue.cards) {
    std::vector<VirtualMux> present;
    for (const VirtualMux& mux : card.muxes) {
      std::error_code ec;
      if (mux.frequencyKHz == 0 || !std::filesystem::is_regular_file(mux.file, ec)) {
        Log("mux at " + std::to_string(mux.frequencyKHz) + " kHz: missing file \"" + mux.file + "\" or frequency: skipped");
        continue;
      }
      present.push_back(mux);
    }
    card.muxes = std::move(present);
  }
  return catalogue;
}

const VirtualMux* FindVirtualMux(const VirtualCard& card, const TuneSettings& s) {
  // An empty selection has position -1 and no angle, so satellite muxes with a Position or
  // Longitude cannot match through this overload.
  return FindVirtualMux(card, s, DishSelection{});
}

const VirtualMux* FindVirtualMux(const VirtualCard& card, const TuneSettings& s, const DishSelection& dish) {
  bool receivable = false, dtmb = false;
  for (DeliverySystem system : card.standards) {
    receivable |= CanReceive(system, s.system);
    dtmb |= system == DeliverySystem::Dtmb;
  }
  if (!receivable) return nullptr;
  for (const VirtualMux& mux : card.muxes) {
    // A DVB-T and DMB-TH demodulator finds which of the two it was tuned to.
    const bool autoDetected = dtmb && s.system == DeliverySystem::DvbT && mux.system == DeliverySystem::Dtmb;
    if (!CanReceive(s.system, mux.system) && !autoDetected) continue;
    if (!IsSatellite(mux.system)) {
      // With the default capture of 250 kHz, a tune to 474166 reaches a mux at 474000 and one to
      // 474300 does not.
      if (Distance(static_cast<uint32_t>(s.frequencyHz / 1000), mux.frequencyKHz) <= card.captureKHz) return &mux;
      continue;
    }
    // The dish's own LNB turns what the tuner asked for back into a downlink frequency.
    SatelliteRoute route = SatelliteRouteFor(s);
    // The tune's own tone and voltage stand unless the dish equipment has chosen since; -1 means
    // it has not.
    if (dish.highBand >= 0) route.highBand = dish.highBand;
    if (dish.horizontal >= 0) route.voltage = dish.horizontal ? 18 : 13;
    uint32_t downlinkKHz = 0;
    bool highBand = false;
    if (mux.frequencyKHz < 5000000) {
      if (route.highBand) continue;
      // An intermediate frequency at or above the oscillator would wrap below zero, so it becomes
      // 0, which matches no mux.
      downlinkKHz = kCBandKHz > route.intermediateKHz ? kCBandKHz - route.intermediateKHz : 0;
    } else {
      highBand = mux.frequencyKHz >= kUniversalSwitchKHz;
      // The band must agree before frequencies are compared, as one intermediate frequency means
      // two downlinks: 1178000 is 11778000 in the high band and 10928000 in the low.
      if (route.highBand != highBand) continue;
      downlinkKHz = route.intermediateKHz + (highBand ? kUniversalHighKHz : kUniversalLowKHz);
    }
    if (Distance(downlinkKHz, mux.frequencyKHz) > kSatelliteToleranceKHz) continue;
    if (mux.polarisation && (route.voltage == 18) != HorizontalLike(mux.polarisation)) continue;
    // A tune that names no port counts as port 0, so it misses a mux with Port="1" but still
    // reaches one without a Port.
    const LONG port = s.switchPort < 0 ? 0 : s.switchPort;
    if (mux.port >= 0 && mux.port != port) continue;
    if (mux.position >= 0 && mux.position != dish.position) continue;
    if (!std::isnan(mux.longitude)) {
      // A mux with a longitude needs a positioner; without one there is no angle to compare.
      if (std::isnan(dish.angle)) continue;
      // Around the circle: 359.2 east is 0.8 west.
      const double off = std::fabs(std::remainder(dish.angle - mux.longitude, 360.0));
      if (off > kVirtualBeamDegrees) continue;
    }
    return &mux;
  }
  return nullptr;
}
