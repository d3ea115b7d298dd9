// The snapshot series of a video window: the picture taken from the device and written in the
// stored format under a time-stamp name.
#include <cstring>
#include <string>
#include <vector>

#include "platform/com/combase.h"
#include "platform/user/message.h"
#include "platform/win32/file.h"
#include "platform/win32/utf.h"
#include "player/base/vyl_configure.h"
#include "player/pages/media/image_files.h"
#include "player/shell/shell_messages.h"
#include "player/shell/video/video_device.h"
#include "player/shell/video/video_wnd_host.h"
#include "player/shell/video_wnd.h"

namespace {

constexpr const char16_t* kExtensions[] = {u".bmp", u".tif", u".jpg", u".gif", u".png"};

// A free name in `folder` for the time stamp: pictures taken within one second would otherwise
// overwrite one another.
CString FreeName(const std::u16string& folder, const CString& stamp, const char16_t* extension) {
  std::u16string base = folder;
  if (!base.empty() && base.back() != u'/' && base.back() != u'\\') base += u'/';
  base += stamp.str();
  CString path((base + extension).c_str());
  for (int n = 2; PathFileExistsW(path.GetString()); ++n)
    path = CString((base + u"-" + Utf8ToUtf16(std::to_string(n)) + extension).c_str());
  return path;
}

}  // namespace

void CVideoWnd::TakeSnapshots() {
  SnapshotSettings settings;
  if (host_ == nullptr || !host_->GetSnapshotSettings(&settings) || settings.times <= 0) return;
  StopTimer(kSnapshotTimer);
  snapshotsRemaining_ = settings.times;
  SnapshotTick();
  if (snapshotsRemaining_ > 0) StartTimer(kSnapshotTimer, static_cast<UINT>(settings.intervalMs > 0 ? settings.intervalMs : 1));
}

void CVideoWnd::SnapshotTick() {
  if (snapshotsRemaining_ <= 0) {
    StopTimer(kSnapshotTimer);
    return;
  }
  SaveSnapshot();
  if (--snapshotsRemaining_ <= 0) StopTimer(kSnapshotTimer);
}

bool CVideoWnd::SaveSnapshot() {
  SnapshotSettings settings;
  if (host_ == nullptr || device_ == nullptr || !host_->GetSnapshotSettings(&settings)) return false;
  if (settings.format < 0 || settings.format > 4) return false;
  BYTE* dib = nullptr;
  const int taken = state_ == 7 ? device_->Capture1TMPImage(deviceNumber_, subProgramSlot_, &dib)
                                : device_->CaptureImage(deviceNumber_, &dib);
  bool saved = false;
  if (taken == 1 && dib != nullptr) {
    CString stamp;
    CVylConfigure::GetTimeStampName(stamp);
    const CString path = FreeName(settings.folder, stamp, kExtensions[settings.format]);
    // The device hands the picture as a whole bitmap file, its file header first; the writer
    // checks that header against the picture before it reads the pixels.
    saved = settings.format == 2 ? SaveImageFileAsJpeg(dib, path, 100) : SaveImageFile(dib, path, settings.format);
  }
  if (dib != nullptr) CoTaskMemFree(dib);
  CWnd* main = host_->GetMainWnd();
  if (host_->GetCurrentVideoWnd() == this && main != nullptr)
    ::PostMessageW(main->GetSafeHwnd(), WM_SNAPSHOT_DONE, static_cast<WPARAM>(snapshotsRemaining_ - 1), 0);
  return saved;
}
