// The main window's side of the video windows' overlays: the status mark and logo the state
// commands show and take down, messages 1560 and 1578, and the overscan a picture size change
// applies again.
#include <new>

#include "platform/mfc/ui/gdi_object.h"
#include "platform/user/window.h"
#include "player/base/vyl_configure.h"
#include "player/data/program_info.h"
#include "player/device/card_info.h"
#include "player/device/control/vyl_control.h"
#include "player/shell/main_frame.h"
#include "player/shell/sources/source_rules.h"
#include "player/shell/video_wnd.h"
#include "player/ui/controls/res_holder.h"

namespace {
// The resource image as a new bitmap object, null when it does not load.
CBitmap* LoadMarkImage(CResHolder* holder, int imageId) {
  HBITMAP image = holder != nullptr ? holder->LoadBmpById(imageId) : nullptr;
  if (image == nullptr) return nullptr;
  auto* bitmap = new (std::nothrow) CBitmap;
  if (bitmap == nullptr) {
    ::DeleteObject(image);
    return nullptr;
  }
  bitmap->Attach(image);
  return bitmap;
}
}  // namespace

bool CMainFrame::IsLogoEnabled() {
  BOOL on = 0;
  return configure_ != nullptr && configure_->GetZelkLogoEnable(on) == ERROR_SUCCESS && on != 0;
}

void CMainFrame::ShowStatusMark(CVideoWnd* video, int imageId) {
  BOOL show = 0;
  if (video == nullptr || configure_ == nullptr || configure_->GetShowStatusOsd(show) != ERROR_SUCCESS || show != 1)
    return;
  CBitmap* bitmap = LoadMarkImage(resHolder_, imageId);
  if (bitmap == nullptr) return;
  // The mark keeps the bitmap until it is taken down; what it gives back is the caller's.
  delete video->ShowMarkOsd(true, bitmap, true);
}

void CMainFrame::RemoveStatusMark(CVideoWnd* video) {
  if (video != nullptr) delete video->ShowMarkOsd(false, nullptr, true);
}

void CMainFrame::ShowLogoIfEnabled(CVideoWnd* video, bool show) {
  if (video != nullptr && IsLogoEnabled()) video->ShowLogoOsd(show);
}

void CMainFrame::RefreshStatusMark(WPARAM devicePlusOne) {
  if (devicePlusOne == 0) return;
  CVideoWnd* video = nullptr;
  for (CVideoWnd* candidate : videoWnds_) {
    if (candidate != nullptr && static_cast<WPARAM>(candidate->GetDeviceNumber()) + 1 == devicePlusOne) {
      video = candidate;
      break;
    }
  }
  if (video == nullptr) return;
  if (CBitmap* bitmap = LoadMarkImage(resHolder_, 2473); bitmap != nullptr) {
    delete video->ShowMarkOsd(true, bitmap, true);
  } else {
    delete video->ShowMarkOsd(false, nullptr, true);
  }
  // A PIP over a playing file: one size step forces the renderer to paint both pictures again.
  if (video->GetState() == 5 && video->pipWindow != nullptr && ::IsWindow(video->m_hWnd)) {
    RECT rect{};
    ::GetWindowRect(video->m_hWnd, &rect);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    const UINT flags = SWP_NOMOVE | SWP_NOZORDER;
    ::SetWindowPos(video->m_hWnd, nullptr, 0, 0, width, height + 1, flags);
    ::SetWindowPos(video->m_hWnd, nullptr, 0, 0, width, height, flags);
  }
}

void CMainFrame::ApplyLogoSetting() {
  CVideoWnd* video = GetCurrentVideoWndObject();
  if (video == nullptr || video->m_hWnd == nullptr || !::IsWindow(video->m_hWnd)) return;
  BOOL on = 0;
  if (configure_ != nullptr) configure_->GetZelkLogoEnable(on);
  video->ShowLogoOsd(on != 0);
}

bool CMainFrame::ReapplyOverscan() {
  CVideoWnd* video = GetCurrentVideoWndObject();
  if (video == nullptr || configure_ == nullptr) return false;
  const int source = video->GetInputSource();
  const bool digital = video_sources::IsDigitalSource(source);
  if (!digital && source != KORVAN::CONTROL::kInputAnalogTV && !video_sources::IsExternalSource(source)) return false;
  const int device = video->GetDeviceNumber();
  CVylRegKey* key = configure_->OpenDeviceKey(vylControl_->GetDeviceDisplayName(device));
  if (key == nullptr) return digital;
  BOOL global = 0;
  const LONG read = digital ? configure_->GetGlobalDigitalOverscan(key, global)
                            : configure_->GetGlobalAnalogOverscan(key, global);
  if (read == ERROR_SUCCESS) {
    DWORD value = 0;
    if (global == 1) {
      if (digital) configure_->GetDigitalTvOverscan(key, value);
      else configure_->GetAnalogTvOverscan(key, value);
    } else if (const KORVAN::PROGRAM::BaseProgramInfo* program = vylControl_->GetCurrentProgramInfo(device)) {
      value = static_cast<DWORD>(program->overscan);
    }
    vylControl_->SetOverScanSize(device, static_cast<INT>(value));
  }
  configure_->CloseDeviceKey(key);
  return digital;
}

bool CMainFrame::IsOsdWindowNeeded(int index) {
  if (osdRoad_ >= 0) return osdRoad_ == 2;
  if (index < 0 || index >= static_cast<int>(videoWnds_.size()) || videoRenderMode_ == 1) return false;
  // Windows taken down after the device layer went have no renderer to ask.
  if (vylControl_ == nullptr || vylControl_->GetControllayer() == nullptr) return false;
  CVideoWnd* video = videoWnds_[static_cast<size_t>(index)];
  // The half of a combo card that carries the picture answers for the renderer.
  int device = video->GetDeviceNumber();
  if (vylControl_->IsComboDevice(device)) {
    KORVAN::DEVICE::CardInfo card;
    vylControl_->GetCardInfo(device, &card, false);
    const bool tuner = card.HasDVBT() || card.HasDVBS() || card.HasDVBC() || card.HasATSC() || card.HasDMBTH();
    if (video_sources::IsDigitalSource(video->GetInputSource()) ? !tuner : !card.HasVideoInput())
      device = vylControl_->GetComboPairIndex(device);
  }
  INT available = 0;
  vylControl_->IsOSDAvailable(device, &available);
  return available != 1;
}
