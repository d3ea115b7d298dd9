// Internal to outside/makerfilters: CFileWriteFilter, the maker's FileWrite filter: writes every
// byte it receives, in order, to the named file; with a split size it starts a new part before a
// sample would take the part past it ("name_002.ext", "name_003.ext", ...) and calls the
// registered callback with the new part's number on the streaming thread. The split size counts
// KB (callers pass MB x 1024); 0 or 0xFFFFFFFF means one file. An MPEG program stream splits at
// the next pack with a sequence header instead, so each part plays on its own. Sizes are 64-bit. A
// folder set after the name moves the next part there. The file opens when the filter leaves
// Stopped; a name set while running starts that file at the next sample. At a stop the file stays
// open for what its upstream writes as that stops after it (a multiplexer's last packs and end
// code), and closes at that upstream's end of stream, the next start or a new name.
#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "outside/makerfilters/maker_interfaces.h"
#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/base/cbaseinputpin.h"

class CFileWriteFilter;

class CFileWriteInputPin final : public CBaseInputPin {
 public:
  CFileWriteInputPin(CFileWriteFilter* filter, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT Inactive() override;

 private:
  CFileWriteFilter* m_writer;
};

class CFileWriteFilter final : public CBaseFilter {
 public:
  explicit CFileWriteFilter(HRESULT* phr);
  ~CFileWriteFilter() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? m_pin.get() : nullptr; }
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME start) override;
  HRESULT Stop() override;

  // IFileWriteControl.
  HRESULT SetFolder(LPCSTR path, LONG reserved);
  HRESULT GetFolder(LPSTR buffer, LONG reserved);
  HRESULT Method5(LONG value);
  HRESULT SetMode(LONG mode, LONG reserved);
  HRESULT SetSplitSize(DWORD low, DWORD high, LONGLONG* previous);
  HRESULT GetSize(LONGLONG* size, LONGLONG* other);
  // IFileWriteCallback.
  HRESULT SetCallback(MakerEventCallback callback, void* context);
  // IFileWriteName.
  HRESULT SetFileName(LPCWSTR path, LONG reserved);
  HRESULT GetFileName(LPWSTR buffer, LONG reserved);

  // From the pin, on the streaming thread.
  HRESULT Write(const BYTE* data, size_t size);
  void OnEndOfStream();
  // Stopped, with the file still open for upstream's last data.
  bool AwaitsLastData();
  void CloseAfterLastData();

 private:
  // With m_fileLock held.
  // The part's name, with the suffix the first part took and `taken` for this one.
  std::string partPath(unsigned part, const std::string& taken) const;
  HRESULT openPart(unsigned part);
  HRESULT closeFile();
  bool splitsHere(const BYTE* data, size_t size) const;

  CCritSec m_lock;
  std::unique_ptr<CFileWriteInputPin> m_pin;
  MakerInterfaces m_interfaces;

  std::mutex m_fileLock;
  std::u16string m_fileName;  // as set
  std::string m_folder;       // when set: where the parts go
  std::string m_takenSuffix;  // "-N" when the recording's name was taken by another file
  LONG m_mode = 0;
  uint64_t m_splitKB = 0;     // as set
  uint64_t m_split = 0;       // bytes; 0: one file
  std::FILE* m_file = nullptr;
  std::string m_currentPath;
  unsigned m_part = 0;
  uint64_t m_partBytes = 0;
  uint64_t m_totalBytes = 0;
  bool m_programStream = false;  // the first bytes were an MPEG pack
  bool m_renamePending = false;
  MakerEventCallback m_callback = nullptr;
  void* m_context = nullptr;
  bool m_eosPending = false;
  bool m_awaitingLast = false;
};
