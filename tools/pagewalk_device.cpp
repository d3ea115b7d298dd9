/*
 * Brings up the device layer on virtual cards and leaves one DVB-T service previewed inside a test
 * frame. Start runs a scan first, to read a program from the tuned multiplex, then stops the
 * device and starts it again with that program selected. The control, the device index, the
 * adapter and the running flag live together in State. The flag is set once the preview runs, and
 * both Stop and the frame's resize callback depend on it. WaitForPicture polls through the adapter
 * that a successful Start creates.
 */
#include "tools/pagewalk_device.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "interfaces/maker_filter_records.h"
#include "outside/volutrix/volutrix.h"
#include "platform/bda/virtual_catalogue.h"
#include "platform/user/message.h"
#include "platform/win32/utf.h"
#include "player/device/control/input_types.h"
#include "player/device/control/vyl_control.h"
#include "player/device/tv_device.h"
#include "player/shell/video/vyl_page_device.h"
#include "player/ui/pages/osd/page_device.h"
#include "player/ui/pages/test_frame.h"
#include "tools/devctl_preview.h"
#include "tools/devctl_session.h"

using namespace KORVAN::CONTROL;
using KORVAN::DEVICE::CommParams;
using KORVAN::DEVICE::InputSourceEntry;
using KORVAN::PROGRAM::BaseProgramInfo;

namespace {
// The device's own OSD answer and no program lists: the walk has no main window around it.
const int kDeviceOsdRoad = -1;
KORVAN::PROGRAM::ProgramCollector* const kNoCollector = nullptr;
}  // namespace

// Members are destroyed in reverse order, so the adapter, which is built on vyl, is gone before
// vyl is. device stays -1 and adapter null until the preview has started.
struct VirtualDeviceWalk::State {
  CVylControl vyl;
  INT device = -1;
  std::unique_ptr<VylPageDevice> adapter;
  bool running = false;
};

VirtualDeviceWalk::VirtualDeviceWalk() : state_(std::make_unique<State>()) {}

VirtualDeviceWalk::~VirtualDeviceWalk() { Stop(); }

CVylControl* VirtualDeviceWalk::Control() { return &state_->vyl; }
int VirtualDeviceWalk::Device() const { return state_->device; }

// Each failure writes its reason through error, which must not be null, and returns before running
// is set.
bool VirtualDeviceWalk::Start(CTestFrame& frame, HWND video, std::string* error) {
  Setup();
  CVylControl& vyl = state_->vyl;
  if (!vyl.Initialize(nullptr, Home(), kVolutrixChangeMessage, u"Corvexa TV Player", nullptr, u"")) {
    *error = "the device layer did not start";
    return false;
  }
  INT device = -1;
  // The outer condition ends the search at the first device with a DVB-T input. A second match
  // within that device only assigns the same index again.
  for (INT i = 0; i < vyl.GetDeviceCount() && device < 0; ++i) {
    for (const InputSourceEntry& e : vyl.GetInSources(i, false)) {
      if (e.type == kInputDVBT) device = i;
    }
  }
  if (device < 0) {
    *error = "no virtual card has a DVB-T input";
    return false;
  }
  CardInfo card;
  vyl.GetCardInfo(device, &card, false);
  const VirtualCatalogue catalogue = VirtualCatalogue::LoadDefault();
  // Points into catalogue.cards, so it is valid only while catalogue lives.
  const VirtualMux* mux = nullptr;
  for (const VirtualCard& virtualCard : catalogue.cards) {
    // The card name is the link between the layer's device and its catalogue entry. The null test
    // below keeps the first DVB-T multiplex found.
    if (CString(virtualCard.name.c_str()) != card.GetName()) continue;
    for (const VirtualMux& m : virtualCard.muxes) {
      if (mux == nullptr && m.system == DeliverySystem::DvbT) mux = &m;
    }
  }
  if (mux == nullptr) {
    *error = "the DVB-T card has no DVB-T multiplex in the catalogue";
    return false;
  }
  // The scan as the scan page runs it: the input's preview graph, the multiplex tuned, its
  // programs read.
  CommParams params;
  if (!SelectDigitalSource(vyl, device, &params, kInputDVBT) || !StartRunningPreview(vyl, device, params)) {
    *error = "the DVB-T input did not start";
    return false;
  }
  Controllayer& layer = *vyl.GetControllayer();
  BaseProgramInfo scan;
  scan.tuning.frequency = static_cast<LONG>(mux->frequencyKHz);
  scan.tuning.bandwidth = static_cast<LONG>(mux->bandwidthMHz);
  scan.networkid = scan.tstreamid = scan.serviceid = 9;  // a scan request
  INT parsed = 0, count = 0;
  if (layer.SetInChannel(device, scan, 0)) {
    // Polls for up to about 15 seconds, 150 rounds of 100 ms, and ends as soon as parsed turns
    // nonzero. If the tuning was refused, parsed stays 0 and the check below reports it.
    for (int i = 0; i < 150 && !parsed; ++i) {
      layer.CheckProgramParsingOK(device, &parsed, &count);
      if (!parsed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  BaseProgramInfo program;
  if (!parsed || count < 1 || !layer.GetCurrentProgram(device, 0, &program)) {
    *error = "the multiplex gave no program";
    return false;
  }
  // Ends the scan run. The source is then selected afresh on the same device, this time with the
  // program that the scan returned.
  vyl.StopDevice(device);
  // The first service previewed in the frame's video window.
  if (!SelectDigitalSource(vyl, device, &params, kInputDVBT) || vyl.SetProgram(device, program, 1, kWindowPreview, 0) != 1) {
    *error = "the program was not selected";
    return false;
  }
  vyl.SetVideoWindowHandle(device, video);
  // The renderer fills the video window wherever the page puts it.
  frame.onVideoMoved = [this](const RECT& r) {
    // The callback is installed before the preview starts, so moves that arrive before then, or
    // after Stop, are ignored. Only the size is passed on, with the origin at 0, 0.
    if (state_->running) state_->vyl.ResizeVideoWindow(state_->device, 0, 0, r.right - r.left, r.bottom - r.top);
  };
  // With left and top at zero, right and bottom double as the width and height for MoveWindow. The
  // window's own position stays out of the rectangle that the preview gets.
  RECT rect{0, 0, 203, 153};
  ::MoveWindow(video, 65, 753, rect.right, rect.bottom, TRUE);
  if (!StartRunningPreview(vyl, device, params, &rect)) {
    *error = "the preview did not start";
    return false;
  }
  state_->device = device;
  state_->running = true;
  state_->adapter = std::make_unique<VylPageDevice>(vyl, kDeviceOsdRoad, kNoCollector);
  // The frame gets a raw pointer while state_ keeps ownership, and onVideoMoved has captured this.
  // The walk must therefore outlive the frame's use of either.
  frame.device = state_->adapter.get();
  frame.deviceIndex = device;
  frame.sourceType = kInputDVBT;
  frame.sourceIndex = 1;
  frame.channelKnown = true;
  frame.channelText.Format(u"%ld", static_cast<long>(program.GetServiceId()));
  frame.programText = program.GetDisplayName();
  std::printf("device: %s, service %ld \"%s\"\n", vyl.GetDeviceDisplayName(device).ToUtf8().c_str(),
              static_cast<long>(program.GetServiceId()), program.GetDisplayName().ToUtf8().c_str());
  return true;
}

bool VirtualDeviceWalk::WaitForPicture(int seconds) {
  if (state_->adapter == nullptr) return false;
  // Twenty rounds of 50 ms make one second, so 3 seconds means 60 polls plus the time the calls
  // take. Zero or less returns false without polling.
  for (int i = 0; i < seconds * 20; ++i) {
    // Draining the queue in each round keeps this thread's windows responsive while it waits here.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    // A picture delivered, not only a size: before the first picture the decoder reports the
    // size its input type announced, which may not be the stream's.
    DecoderStatistics statistics{};
    int present = 0;
    if (state_->adapter->GetSignalPresent(state_->device, &present) && present &&
        state_->vyl.GetVideoInfo(state_->device, reinterpret_cast<BYTE*>(&statistics)) && statistics.values[1] > 0) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void VirtualDeviceWalk::Stop() {
  // Clearing the flag makes a second call harmless, as when the destructor follows an explicit
  // Stop. The adapter is kept, so the frame's pointer to it stays valid until destruction.
  if (state_ != nullptr && state_->running) {
    state_->vyl.StopDevice(state_->device);
    state_->running = false;
  }
}
