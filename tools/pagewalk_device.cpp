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
#include "player/ui/pages/osd/page_device.h"
#include "player/ui/pages/test_frame.h"
#include "tools/devctl_preview.h"
#include "tools/devctl_session.h"

using namespace KORVAN::CONTROL;
using KORVAN::DEVICE::CommParams;
using KORVAN::DEVICE::InputSourceEntry;
using KORVAN::PROGRAM::BaseProgramInfo;

namespace {

// The page's device operations on the wrapper, as the main window hands them over.
class VylPageDevice : public IPageDevice {
 public:
  explicit VylPageDevice(CVylControl& vyl) : vyl_(vyl) {}
  BOOL GetSignalPresent(int d, int* present) override {
    INT strength = 0;
    return vyl_.GetSignalPresent(d, present, &strength);
  }
  BOOL GetVideoInfo(int d, PageVideoInfo* info) override {
    // The decoder's statistics: width, height and the interlace flag at 5, 6 and 7.
    DecoderStatistics statistics{};
    if (!vyl_.GetVideoInfo(d, reinterpret_cast<BYTE*>(&statistics))) return FALSE;
    info->width = static_cast<int>(statistics.values[5]);
    info->height = static_cast<int>(statistics.values[6]);
    info->progressive = statistics.values[7] == 0;
    info->rate = 0;
    // Until a picture is decoded the size is only what the input type announced.
    return statistics.values[0] > 0 && info->width > 0 && info->height > 0;
  }
  BOOL GetHDInputVideoInfo(int d, int* progressive, int* unused, int* width, int* height) override {
    return vyl_.GetHDInputVideoInfo(d, progressive, unused, width, height);
  }
  BOOL GetDtvSignalQuality(int d, int* quality) override { return vyl_.GetDtvSignalQuality(d, quality); }
  BOOL GetAudioCurrentIndex(int d, int* index) override { return vyl_.GetAudioCurrentIndex(d, index); }
  BOOL GetAvailableTVAudioModes(int d, int* mask) override { return vyl_.GetAvailableTVAudioModes(d, mask); }
  BOOL GetDigitalAudioCount(int d, int* count) override { return vyl_.GetDigitalAudioCount(d, count); }
  BOOL GetAudioLanguage(int d, int track, std::string* code) override {
    INT pid = 0, type = 0;
    WCHAR language[16] = {};
    if (!vyl_.GetControllayer()->GetAudioPID(d, track, &pid, &type, language)) return FALSE;
    *code = Utf16ToUtf8(std::u16string_view(language));
    return TRUE;
  }
  int GetDefaultAudio(int) override { return 0; }
  BOOL GetColorKey(int d, DWORD* key) override { return vyl_.GetColorKey(d, key); }
  int IsOSDAvailable(int d) override {
    INT available = 0;
    return vyl_.IsOSDAvailable(d, &available) ? available : 0;
  }
  HWND GetVideoWindow(int) override { return nullptr; }
  std::vector<PageInputSource> GetInSources(int d) override {
    std::vector<PageInputSource> out;
    for (const InputSourceEntry& e : vyl_.GetInSources(d, false)) out.push_back(PageInputSource{e.type, e.index, e.name});
    return out;
  }
  BOOL IsSupportTeletext(int d) override {
    INT on = 0;
    return vyl_.IsSupportTeletext(d, &on) && on;
  }
  BOOL IsSupportClosedCaption(int d) override {
    INT on = 0;
    return vyl_.IsSupportClosedCaption(d, &on) && on;
  }
  BOOL IsClosedCaptionEnable(int d) override {
    INT on = 0;
    return vyl_.IsClosedCaptionEnable(d, &on) && on;
  }
  BOOL GetDVBSubtitlePageCount(int d, int* count) override { return vyl_.GetDVBSubtitlePageCount(d, count); }
  BOOL GetDVBSubtitleCurrentPage(int d, int* page) override { return vyl_.GetDVBSubtitleCurrentPage(d, page); }
  BOOL IsDVBSubtitleEnable(int d, int* on) override { return vyl_.IsDVBSubtitleEnable(d, on); }
  BOOL EnableDVBSubtitle(int d, int on) override { return vyl_.EnableDVBSubtitle(d, on); }
  BOOL SetAudioChannel(int d, int channel) override { return vyl_.SetAudioChannel(d, channel); }
  BOOL GetCamSlotsExistence(int d, int* slots) override {
    INT one = 0, two = 0;
    if (!vyl_.GetCamSlotsExistence(d, &one, &two)) return FALSE;
    *slots = (one ? 1 : 0) | (two ? 2 : 0);
    return TRUE;
  }
  BOOL SnakeCaEnterMenu(int d) override { return vyl_.SnakeCaEnterMenu(d); }
  BOOL ZelkCaEnterMenu(int d, bool) override { return vyl_.ZelkCaEnterMenu(d, 0); }
  BOOL SetCCServiceType(int d, int mode) override { return vyl_.SetCCServiceType(d, mode); }
  BOOL SetDTVCCServiceType(int d, int type) override { return vyl_.SetDTVCCServiceType(d, type); }
  BOOL SetDTVCCAttribute(int d, int attribute, int value) override { return vyl_.SetDTVCCAttribute(d, attribute, value); }
  BOOL SetCCUsedMode(int d, int mode) override { return vyl_.SetCCUsedMode(d, mode); }

 private:
  CVylControl& vyl_;
};

}  // namespace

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

bool VirtualDeviceWalk::Start(CTestFrame& frame, HWND video, std::string* error) {
  Setup();
  CVylControl& vyl = state_->vyl;
  if (!vyl.Initialize(nullptr, Home(), kVolutrixChangeMessage, u"Corvexa TV Player", nullptr, u"")) {
    *error = "the device layer did not start";
    return false;
  }
  INT device = -1;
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
  const VirtualMux* mux = nullptr;
  for (const VirtualCard& virtualCard : catalogue.cards) {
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
  vyl.StopDevice(device);
  // The first service previewed in the frame's video window.
  if (!SelectDigitalSource(vyl, device, &params, kInputDVBT) || vyl.SetProgram(device, program, 1, kWindowPreview, 0) != 1) {
    *error = "the program was not selected";
    return false;
  }
  vyl.SetVideoWindowHandle(device, video);
  // The renderer fills the video window wherever the page puts it.
  frame.onVideoMoved = [this](const RECT& r) {
    if (state_->running) state_->vyl.ResizeVideoWindow(state_->device, 0, 0, r.right - r.left, r.bottom - r.top);
  };
  RECT rect{0, 0, 203, 153};
  ::MoveWindow(video, 65, 753, rect.right, rect.bottom, TRUE);
  if (!StartRunningPreview(vyl, device, params, &rect)) {
    *error = "the preview did not start";
    return false;
  }
  state_->device = device;
  state_->running = true;
  state_->adapter = std::make_unique<VylPageDevice>(vyl);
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
  for (int i = 0; i < seconds * 20; ++i) {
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
  if (state_ != nullptr && state_->running) {
    state_->vyl.StopDevice(state_->device);
    state_->running = false;
  }
}
