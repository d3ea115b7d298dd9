/*
 * Lists the digital and analog receiving devices, virtual and real, and turns each into a pair of
 * bit masks. ListBrokerDevices has four helpers append to one vector, then makes a second pass
 * that marks functions sharing a board and looks up the card model. Each entry may carry a
 * makeFilters closure, which builds the filters later from its own copies of what it needs.
 * MasksOf reads fields that the second pass fills, so it belongs after the listing. The maker of
 * DVB kernels is shared state behind a lock, and a new one takes effect from the next listing.
 */
#include "outside/graphmaster/broker_devices.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

#include "interfaces/tessera.h"
#include "outside/tessera/card_identification.h"
#include "platform/analog/analog_catalogue.h"
#include "platform/analog/analog_devices.h"
#include "platform/analog/analog_interfaces.h"
#include "platform/analog/calsacapture.h"
#include "platform/analog/canalogcontrols.h"
#include "platform/analog/cv4l2capture.h"
#include "platform/analog/cv4l2controls.h"
#include "platform/analog/v4l2_device.h"
#include "platform/bda/bda_classes.h"
#include "platform/bda/linux_dvb_tuner.h"
#include "outside/camodule/virtual_cam.h"
#include "platform/bda/virtual_catalogue.h"
#include "platform/dshow/core/filter_interfaces.h"
#include "platform/udev/device_tree.h"
#include "platform/win32/utf.h"

namespace {

std::string Property(const UdevDevice& d, const char* key) {
  auto it = d.properties.find(key);
  return it == d.properties.end() ? std::string() : it->second;
}

std::string Lower(std::string s) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
  // plain char above 127 can be.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The physical device as the analog enumerator names it, without category and node: every
// function of one board (DVB frontend, video node) gets the same text.
std::string PhysicalPath(const std::string& bus, const std::string& vendorProduct, const std::string& serial) {
  return "\\\\?\\" + bus + "#" + vendorProduct + "#" + serial;
}

// A board without a serial number is told apart by ID_PATH, the place it is plugged into. The text
// has to come out the same for each function of one board, because ListBrokerDevices counts equal
// texts to find combined cards.
std::string PhysicalPathOf(const UdevDevice& d) {
  std::string bus = Property(d, "ID_BUS");
  if (bus.empty()) bus = "pci";
  std::string serial = Property(d, "ID_SERIAL_SHORT");
  if (serial.empty()) serial = Property(d, "ID_PATH");
  // A # inside the serial would read as a field separator, so A#1 becomes A_1.
  std::replace(serial.begin(), serial.end(), '#', '_');
  return PhysicalPath(bus, "vid_" + Lower(d.vendorId) + "&pid_" + Lower(d.productId), serial);
}

// Fills slot 0 alone; the other four slots stay as the caller passed them.
HRESULT FromEntry(const DeviceEntry& entry, IBaseFilter* filters[5]) {
  return entry.create(IID_IBaseFilter, reinterpret_cast<void**>(&filters[0]));
}

void AddVirtualDigital(std::vector<BrokerDevice>* out) {
  const VirtualCatalogue catalogue = VirtualCatalogue::LoadDefault();
  const std::vector<DeviceEntry> entries = ListBdaDevices();
  for (size_t i = 0; i < catalogue.cards.size(); ++i) {
    const VirtualCard& card = catalogue.cards[i];
    BrokerDevice d;
    d.kind = BrokerDevice::Kind::Digital;
    d.name = d.deviceName = Utf16ToUtf8(card.name);
    // The index keeps two cards of the same name apart, both for the path match below and for the
    // count of functions per board.
    d.devicePath = d.displayName = d.identifyPath = "virtual:" + std::to_string(i) + ":" + d.name;
    d.systems = card.standards;
    // A card with a virtual CAM has a CI slot.
    d.caDevice = VirtualCamConfig::FromCatalogue(VirtualCatalogue::DefaultPath(), d.name).has_value();
    const std::u16string path = Utf8ToUtf16(d.devicePath);
    // The closure copies the entry, since the list is gone once this function returns. If no entry
    // has this path, makeFilters stays empty.
    for (const DeviceEntry& entry : entries)
      if (entry.devicePath == path) d.makeFilters = [entry](IBaseFilter* f[5]) { return FromEntry(entry, f); };
    out->push_back(std::move(d));
  }
}

void AddVirtualAnalog(std::vector<BrokerDevice>* out) {
  const auto cards = RegisterAnalogDevices(DefaultAnalogCards());
  for (size_t i = 0; i < cards.size(); ++i) {
    BrokerDevice d;
    d.kind = BrokerDevice::Kind::Analog;
    d.name = d.deviceName = Utf16ToUtf8(cards[i]->Card().name);
    const std::string ids = cards[i]->Card().VendorProduct();
    // identifyPath is left empty for these cards, so ListBrokerDevices identifies them by this
    // path, which is built from the ids.
    d.devicePath = Utf16ToUtf8(AnalogDevicePath("virtual", ids, std::to_string(i), CLSID_VideoInputDeviceCategory, u"capture"));
    d.displayName = PhysicalPath("virtual", ids, std::to_string(i));
    // The virtual card's crossbar: tuner, composite, two S-Video; FM on its tuner.
    d.tuner = d.composite = d.svideo = d.radio = true;
    auto card = cards[i];
    d.makeFilters = [card](IBaseFilter* f[5]) -> HRESULT {
      AnalogCardFilters filters = CreateAnalogCardFilters(card);
      // Only the capture filter is required. Detach hands each reference over to the caller's
      // array, and slot 4 is not written.
      if (!filters.capture) return E_FAIL;
      f[0] = filters.capture.Detach();
      f[1] = filters.crossbar.Detach();
      f[2] = filters.tvTuner.Detach();
      f[3] = filters.tvAudio.Detach();
      return S_OK;
    };
    out->push_back(std::move(d));
  }
}

// The kernel maker is called for each frontend without a check, so it must not be empty;
// ListBrokerDevices puts the system one in when none was set.
void AddLinuxDvb(std::vector<BrokerDevice>* out, const DvbKernelMaker& kernels) {
  const std::vector<UdevDevice> nodes = SystemDeviceTree().Enumerate("dvb");
  const std::vector<DeviceEntry> entries = ListBdaDevices();
  for (const UdevDevice& node : nodes) {
    int adapter = 0, frontend = 0;
    // Both numbers must be read: dvb0.frontend1 gives adapter 0 and frontend 1, while dvb0.demux0
    // stops after the first and is skipped.
    if (std::sscanf(node.sysname.c_str(), "dvb%d.frontend%d", &adapter, &frontend) != 2) continue;
    const std::string folder = "/dev/dvb/adapter" + std::to_string(adapter);
    BrokerDevice d;
    d.kind = BrokerDevice::Kind::Digital;
    d.devicePath = node.devnode.empty() ? folder + "/frontend" + std::to_string(frontend) : node.devnode;
    d.displayName = PhysicalPathOf(node);
    d.identifyPath = d.devicePath;
    std::string frontendName;
    LinuxDvbTuner probe(folder, frontend, kernels());
    if (!probe.Probe(&frontendName, &d.systems)) continue;  // a frontend that does not answer is no function
    d.name = !node.product.empty() ? node.product : !frontendName.empty() ? frontendName : "DVB adapter " + std::to_string(adapter);
    // Frontends of one adapter can share a product name, so the second is listed with #1 after it
    // and the first stays plain.
    if (frontend > 0) d.name += " #" + std::to_string(frontend);
    d.deviceName = d.name;
    // A CA device on the same adapter: the card has a common-interface slot.
    const std::string caPrefix = "dvb" + std::to_string(adapter) + ".ca";
    // Searches all nodes, because the loop itself passes over the CA ones. The dot in the prefix
    // keeps adapter 1 from matching dvb10.ca0.
    d.caDevice = std::any_of(nodes.begin(), nodes.end(),
                             [&](const UdevDevice& n) { return n.sysname.rfind(caPrefix, 0) == 0; });
    const std::u16string path = Utf8ToUtf16(d.devicePath);
    for (const DeviceEntry& entry : entries)
      if (entry.devicePath == path) d.makeFilters = [entry](IBaseFilter* f[5]) { return FromEntry(entry, f); };
    out->push_back(std::move(d));
  }
}

void AddV4l2(std::vector<BrokerDevice>* out) {
  // The sound cards' capture inputs: an analog card whose sound runs over the loopback line
  // records and time-shifts it from there.
  RegisterAlsaDevices();
  DeviceTree& tree = SystemDeviceTree();
  const std::vector<UdevDevice> nodes = tree.Enumerate("video4linux");
  for (const V4l2DeviceEntry& entry : FindV4l2Devices(tree)) {
    if (entry.radio) continue;  // radio nodes belong to their card's video node
    BrokerDevice d;
    d.kind = BrokerDevice::Kind::Analog;
    d.name = d.deviceName = Utf16ToUtf8(entry.friendlyName);
    d.devicePath = Utf16ToUtf8(entry.devicePath);
    d.displayName = PhysicalPath(entry.bus, entry.vendorProduct, entry.serial);
    d.identifyPath = entry.devnode;
    d.tuner = entry.hasTuner;
    d.radio = !entry.radioNode.empty();
    // The inputs can only add connectors to what the entry already told. A node that does not open
    // is still listed, with just its tuner and radio flags.
    if (auto device = SharedV4l2Device(entry.devnode)) {
      if (device->Open() >= 0) {
        for (const V4l2Input& input : device->Inputs()) {
          switch (input.physicalType) {
            case PhysConn_Video_Tuner: d.tuner = true; break;
            case PhysConn_Video_Composite: d.composite = true; break;
            case PhysConn_Video_SVideo: d.svideo = true; break;
            case 4: d.dsub = true; break;       // RGB
            case 5: d.component = true; break;  // YRYBY
            case 6: d.hdmi = true; break;       // serial digital
            default: break;
          }
        }
      }
    }
    // Copies for the closure, which outlives the loop's entry.
    const std::string videoNode = entry.devnode, vbiNode = entry.vbiNode, radioNode = entry.radioNode;
    d.makeFilters = [videoNode, vbiNode, radioNode](IBaseFilter* f[5]) -> HRESULT {
      ComPtr<IBaseFilter> capture = CreateV4l2CaptureFilter(videoNode, vbiNode);
      // Checked before the control filters are made, so on failure the caller's array is
      // untouched.
      if (!capture) return E_FAIL;
      V4l2CardFilters controls = CreateV4l2CardFilters(videoNode, radioNode);
      f[0] = capture.Detach();
      f[1] = controls.crossbar.Detach();
      f[2] = controls.tvTuner.Detach();
      f[3] = controls.tvAudio.Detach();
      return S_OK;
    };
    out->push_back(std::move(d));
  }
}

}  // namespace

namespace {
std::mutex g_kernelLock;
DvbKernelMaker g_kernels;
}  // namespace

// An empty maker brings back the system kernel.
void SetBrokerDvbKernels(DvbKernelMaker kernels) {
  std::lock_guard hold(g_kernelLock);
  g_kernels = std::move(kernels);
}

std::vector<BrokerDevice> ListBrokerDevices() {
  DvbKernelMaker kernels;
  {
    // The lock covers only the copy, so the slow probing of devices does not hold up
    // SetBrokerDvbKernels.
    std::lock_guard hold(g_kernelLock);
    kernels = g_kernels ? g_kernels : DvbKernelMaker(MakeSystemDvbKernel);
  }
  std::vector<BrokerDevice> out;
  AddVirtualDigital(&out);
  AddLinuxDvb(&out, kernels);
  AddVirtualAnalog(&out);
  AddV4l2(&out);
  // The counting needs its own pass: the first function of a board can be marked combined only
  // once the later ones are known. A frontend and a video node with the same displayName count 2,
  // and both are marked.
  std::map<std::string, int> functions;
  for (const BrokerDevice& d : out) ++functions[d.displayName];
  for (BrokerDevice& d : out) {
    d.combined = functions[d.displayName] > 1;
    // Asked with the path the graph library gets (the device path when there is no other), so
    // the list names the model the card is built as: the virtual analog boards' enumerator paths
    // carry their ids (130, 164).
    if (auto identity = IdentifyCard(d.name, d.identifyPath.empty() ? d.devicePath : d.identifyPath)) {
      d.identified = true;
      d.modelCode = identity->code;
      d.modelCapabilities = identity->capabilities;
    }
  }
  return out;
}

// Found hardware and the model table are merged by OR, so neither can clear a bit the other set.
// The table's analog capability counts only for an analog entry; otherwise the digital half of a
// hybrid board would claim the tuner, bit 0.
ZelkMasks MasksOf(const BrokerDevice& d) {
  ZelkMasks m;
  auto set = [&](bool on, int bit) {
    if (on) m.mask |= 1u << bit;
  };
  for (DeliverySystem s : d.systems) {
    // Both generations of a system share a bit: DvbT with DvbT2 gives 0x10, and DvbS2 added to
    // them gives 0x30.
    switch (s) {
      case DeliverySystem::DvbT:
      case DeliverySystem::DvbT2: set(true, 4); break;
      case DeliverySystem::DvbS:
      case DeliverySystem::DvbS2: set(true, 5); break;
      case DeliverySystem::DvbC: set(true, 6); break;
      case DeliverySystem::Atsc: set(true, 7); break;
      case DeliverySystem::AtscQam: set(true, 15); break;
      case DeliverySystem::Dtmb: set(true, 24); break;
      case DeliverySystem::None: break;
    }
  }
  set(d.tuner, 0);
  set(d.radio, 1);
  set(d.svideo, 2);
  set(d.composite, 3);
  set(d.component, 29);
  set(d.caDevice, 23);
  set(d.combined, 22);
  // The helper above writes to the first mask only, so these two are set directly: hdmi gives 1,
  // dsub gives 4, both give 5.
  if (d.hdmi) m.mask2 |= 1u << 0;
  if (d.dsub) m.mask2 |= 1u << 2;
  // What the model table says the card has, on top of what was found.
  const int caps = d.modelCapabilities;
  set(caps & kTesseraDvbT, 4);
  set(caps & kTesseraDvbS, 5);
  set(caps & kTesseraDvbC, 6);
  set(caps & kTesseraAtsc, 7);
  set(caps & kTesseraDmbTh, 24);
  set((caps & kTesseraAnalog) && d.kind == BrokerDevice::Kind::Analog, 0);
  set(caps & kTesseraCommonInterface, 23);
  return m;
}
