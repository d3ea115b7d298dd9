// SbeRecorder: copies a sink's buffered and live content, from a start time on, into a permanent
// file. A transport-stream profile gives that transport stream; elementary streams give an
// MPEG-2 program stream, or a transport stream when the file is named so (".ts" and the like).
// The recorder holds the ring, so it goes on working (and keeps the backing files) after the
// sink is released.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "platform/dshow/base/cunknown.h"
#include "platform/dshow/sbe/sbe_interfaces.h"
#include "platform/dshow/sbe/sbe_mux_writer.h"
#include "platform/dshow/sbe/sbe_ring.h"

class SbeRecorder : public CUnknown, public IStreamBufferRecordControl {
 public:
  SbeRecorder(std::shared_ptr<SbeRing> ring, std::string path, HRESULT* phr);
  ~SbeRecorder() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT Start(REFERENCE_TIME* prtStart) override;
  HRESULT Stop(REFERENCE_TIME rtStop) override;
  HRESULT GetRecordingStatus(HRESULT* phResult, BOOL* pbStarted, BOOL* pbStopped) override;

 private:
  // Copies what the ring holds past the cursor; closes the file once past the stop time.
  void Pump();
  void CloseFile();

  std::shared_ptr<SbeRing> m_ring;
  std::string m_path;
  int m_stream = -1;  // the transport stream of the profile
  int m_videoStream = -1;
  bool m_elementary = false;  // elementary streams, multiplexed by m_mux
  SbeMuxWriter m_mux;
  std::mutex m_lock;
  std::FILE* m_file = nullptr;
  uint64_t m_cursor = 0;
  uint64_t m_listener = 0;
  bool m_started = false;
  bool m_stopped = false;
  bool m_hasStop = false;
  REFERENCE_TIME m_stopKey = 0;
  HRESULT m_status = S_OK;
};

CORVEXA_EXPORT_END
