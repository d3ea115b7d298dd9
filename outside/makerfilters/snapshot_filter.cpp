/*
 * Keeps a copy of the newest whole picture in a passing video stream and makes a still of it on
 * request. SetMediaType fixes the picture's layout, Transform stores the bytes and wakes waiters,
 * and Capture waits, converts and delivers. The stored picture and the settings share the mutex of
 * m_frames, since streaming and captures may run on different threads.
 */
#include "outside/makerfilters/snapshot_filter.h"

#include <cstring>
#include <fstream>

#include "interfaces/maker_filter_classes.h"
#include "platform/com/combase.h"
#include "platform/win32/utf.h"

CSnapshotFilter::CSnapshotFilter(HRESULT* phr)
    : CTransInPlaceFilter("CSnapshotFilter", nullptr, CLSID_CorvexaSnapshot, phr), m_interfaces(CLSID_CorvexaSnapshot) {
  m_interfaces.AddForwarder<ISnapshotFilter>(GetOwner(), this);
  m_interfaces.AddForwarder<ISnapshotFilterW>(GetOwner(), this);
}

HRESULT CSnapshotFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (m_interfaces.Answers(riid)) return m_interfaces.Query(riid, ppv);
  return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CSnapshotFilter::CheckInputType(const CMediaType* type) {
  VideoPicture picture;
  return ReadVideoPicture(*type, &picture) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CSnapshotFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* type) {
  if (direction == PINDIR_INPUT) {
    std::lock_guard lock(m_frames.Mutex());
    ReadVideoPicture(*type, &m_picture);
    // The kept bytes belong to the old layout, so a capture must wait for a picture in the new
    // one.
    m_haveFrame = false;
  }
  return S_OK;
}

HRESULT CSnapshotFilter::Transform(IMediaSample* sample) {
  BYTE* data = nullptr;
  LONG length = sample->GetActualDataLength();
  if (FAILED(sample->GetPointer(&data)) || !data) return S_OK;
  {
    std::lock_guard lock(m_frames.Mutex());
    // A sample shorter than a whole picture is not kept, yet S_OK still sends it downstream.
    if (m_picture.imageSize == 0 || static_cast<DWORD>(length) < m_picture.imageSize) return S_OK;
    m_last.assign(data, data + m_picture.imageSize);
    m_haveFrame = true;
  }
  m_frames.NotifyAll();
  return S_OK;
}

HRESULT CSnapshotFilter::SetFileName(LPCSTR path) {
  if (!path) return E_POINTER;
  std::lock_guard lock(m_frames.Mutex());
  m_fileName = path;
  return S_OK;
}

HRESULT CSnapshotFilter::SetFileNameW(LPCWSTR path) {
  if (!path) return E_POINTER;
  std::lock_guard lock(m_frames.Mutex());
  m_fileName = Utf16ToUtf8(path);
  return S_OK;
}

HRESULT CSnapshotFilter::SetCaptureTarget(LONG target) {
  if (target != 2 && target != 3) return E_INVALIDARG;
  std::lock_guard lock(m_frames.Mutex());
  m_target = target;
  return S_OK;
}

HRESULT CSnapshotFilter::SetDeinterlaceMode(LONG mode) {
  std::lock_guard lock(m_frames.Mutex());
  m_deinterlace = mode;
  return S_OK;
}

HRESULT CSnapshotFilter::GetDeinterlaceMode(LONG* mode) {
  if (!mode) return E_POINTER;
  std::lock_guard lock(m_frames.Mutex());
  *mode = m_deinterlace;
  return S_OK;
}

HRESULT CSnapshotFilter::Capture(BYTE** buffer, DWORD waitMs) {
  std::unique_lock lock(m_frames.Mutex());
  if (m_target == 2 && !buffer) return E_POINTER;
  // A picture already kept satisfies the wait at once, so two captures in a row may give the same
  // still.
  if (!m_frames.WaitUntil(lock, ClockDeadline(waitMs), [&] { return m_haveFrame; })) return E_FAIL;
  // Converted under the lock, because the next sample overwrites m_last; blending and file writing
  // come after the unlock so they do not hold up the stream.
  std::vector<BYTE> dib = PictureToDib(m_converter, m_picture, m_last.data());
  std::string fileName = m_fileName;
  LONG target = m_target;
  const bool deinterlace = m_deinterlace != 0;
  lock.unlock();
  if (dib.empty()) return E_FAIL;
  // A still of interlaced video would show both fields' lines apart wherever anything moves.
  if (deinterlace) BlendDibFields(dib);

  if (target == 2) {
    // The caller owns this block and frees it with CoTaskMemFree.
    auto* out = static_cast<BYTE*>(CoTaskMemAlloc(dib.size()));
    if (!out) return E_OUTOFMEMORY;
    std::memcpy(out, dib.data(), dib.size());
    *buffer = out;
    return S_OK;
  }
  if (fileName.empty()) return E_FAIL;
  const uint32_t total = static_cast<uint32_t>(14 + dib.size());
  BYTE header[14] = {'B', 'M'};
  for (int i = 0; i < 4; ++i) header[2 + i] = static_cast<BYTE>(total >> (8 * i));
  // Pixels start after the 14-byte file header and the 40-byte DIB header, 14 + 40 = 54; a 24-bit
  // picture has no colour table between them.
  header[10] = 54;
  std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(header), sizeof header);
  file.write(reinterpret_cast<const char*>(dib.data()), static_cast<std::streamsize>(dib.size()));
  file.close();
  // A failed open, write or close leaves the stream in a failed state, so one test here covers all
  // three.
  return file ? S_OK : E_FAIL;
}
