// Internal to outside/makerfilters: CSnapshotFilter, the maker's Snapshot filter: passes video
// through unchanged and keeps a copy of the last picture. A capture waits for a first picture
// (up to the wait given) and hands it out as a packed 24-bit DIB in task memory (target 2) or
// writes it as a BMP file to the name last set (target 3). With a deinterlace mode other than 0
// the still's two fields are blended; pictures pass through as they come.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "outside/makerfilters/maker_interfaces.h"
#include "outside/makerfilters/video_frames.h"
#include "platform/dshow/base/ctransinplacefilter.h"
#include "platform/win32/clock.h"

class CSnapshotFilter final : public CTransInPlaceFilter {
 public:
  explicit CSnapshotFilter(HRESULT* phr);

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  HRESULT CheckInputType(const CMediaType* type) override;
  HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type) override;
  HRESULT Transform(IMediaSample* sample) override;

  // ISnapshotFilter, ISnapshotFilterW.
  HRESULT SetFileName(LPCSTR path);
  HRESULT Capture(BYTE** buffer, DWORD waitMs);
  HRESULT SetDeinterlaceMode(LONG mode);
  HRESULT GetDeinterlaceMode(LONG* mode);
  HRESULT SetCaptureTarget(LONG target);
  HRESULT SetFileNameW(LPCWSTR path);

 private:
  MakerInterfaces m_interfaces;
  ClockCondition m_frames;  // guards everything below
  VideoPicture m_picture;
  std::vector<BYTE> m_last;
  bool m_haveFrame = false;
  std::string m_fileName;
  LONG m_target = 2;
  LONG m_deinterlace = 0;
  PictureConverter m_converter;
};
