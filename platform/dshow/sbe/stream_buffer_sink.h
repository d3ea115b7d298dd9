// StreamBufferSink: writes what its input pins receive, with the samples' times, into the ring of
// backing files that LockProfile names in a stub file. A free input pin is always offered; the
// pins connected when the profile is locked are its streams. Releasing the sink deletes the stub
// and the backing files once no recorder or reader still uses them.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <memory>
#include <string>
#include <vector>

#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/base/cbaseinputpin.h"
#include "platform/dshow/sbe/sbe_interfaces.h"
#include "platform/dshow/sbe/sbe_ring.h"
#include "platform/dshow/sbe/sbe_settings.h"

class StreamBufferSink;

class SbeSinkInputPin : public CBaseInputPin {
 public:
  SbeSinkInputPin(StreamBufferSink* sink, CCritSec* lock, HRESULT* phr, LPCWSTR name, int index);
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT EndOfStream() override;
  const CMediaType& MediaType() const { return m_mt; }

 private:
  StreamBufferSink* m_sink;
  int m_index;
};

class StreamBufferSink : public CBaseFilter, public IStreamBufferSink, public IStreamBufferInitialize {
 public:
  StreamBufferSink(IUnknown* pUnk, HRESULT* phr);
  ~StreamBufferSink() override;
  static CUnknown* CreateInstance(IUnknown* pUnk, HRESULT* phr);

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;

  HRESULT LockProfile(LPCWSTR pszStreamBufferFilename) override;
  HRESULT CreateRecorder(LPCWSTR pszFilename, DWORD dwRecordType, IUnknown** pRecordingIUnknown) override;
  HRESULT IsProfileLocked() override;
  HRESULT SetHKEY(HKEY hkeyRoot) override;
  HRESULT SetSIDs(DWORD cSIDs, void** ppSID) override;

  // The ring once the profile is locked, else null.
  std::shared_ptr<SbeRing> Ring();
  // The settings the ring was (or will be) made with.
  SbeSettings Settings();

  // Called by the pins.
  bool AcceptsNewStream();
  void OnPinConnected();
  HRESULT Write(int pinIndex, IMediaSample* pSample);
  void OnEndOfStream();
  HRESULT Stop() override;
  // A sink set running unlocked locks itself into a stub of its own in the backing folder.
  HRESULT Pause() override;

 private:
  CCritSec m_lock;
  CCritSec m_writeLock;
  std::vector<std::unique_ptr<SbeSinkInputPin>> m_pins;
  std::vector<int> m_streamOfPin;  // -1: not part of the profile
  SbeSettings m_settings;
  SbeKey m_key;
  std::shared_ptr<SbeRing> m_ring;
  std::string m_stubPath;
  std::string m_heldStub;  // the stub name as held against other sinks of this process
  uint64_t m_lockTick = 0;
  bool m_writeFailed = false;
  int m_endOfStreams = 0;
};

CORVEXA_EXPORT_END
