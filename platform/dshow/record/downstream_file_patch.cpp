/*
 * Queues copies of byte ranges that belong at fixed offsets of another filter's file. Applying
 * them gets the file's name from the filter behind the connected input pin, then overwrites the
 * file piece by piece in the order added.
 */
#include "platform/dshow/record/downstream_file_patch.h"

#include <cstdio>

#include "platform/com/combase.h"
#include "platform/com/comptr.h"
#include "platform/dshow/core/stock_interfaces.h"
#include "platform/win32/utf.h"

void DownstreamFilePatch::Add(uint64_t offset, const BYTE* data, size_t size) {
  m_pieces.push_back({offset, std::vector<BYTE>(data, data + size)});
}

std::string DownstreamFileName(IPin* connectedInput) {
  if (!connectedInput) return {};
  PIN_INFO info{};
  if (FAILED(connectedInput->QueryPinInfo(&info)) || !info.pFilter) return {};
  ComPtr<IBaseFilter> filter;
  filter.Attach(info.pFilter);  // QueryPinInfo handed us a reference
  ComPtr<IFileSinkFilter> sink;
  if (FAILED(filter->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(sink.GetAddressOf()))))
    return {};
  LPWSTR name = nullptr;
  if (FAILED(sink->GetCurFile(&name, nullptr)) || !name) return {};
  std::string path = Utf16ToUtf8(name);
  CoTaskMemFree(name);
  return path;
}

HRESULT DownstreamFilePatch::ApplyTo(IPin* connectedInput) {
  if (m_pieces.empty()) return S_OK;
  const std::string path = DownstreamFileName(connectedInput);
  if (path.empty()) return S_FALSE;
  // Mode r+b keeps the existing contents and fails on a missing file instead of creating one. A
  // failure up to here leaves the pieces queued; past it they are dropped even if a write fails.
  std::FILE* file = std::fopen(path.c_str(), "r+b");
  if (!file) return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
  HRESULT result = S_OK;
  for (const Piece& piece : m_pieces) {
    if (std::fseek(file, static_cast<long>(piece.offset), SEEK_SET) != 0 ||
        std::fwrite(piece.bytes.data(), 1, piece.bytes.size(), file) != piece.bytes.size())
      result = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
  }
  // Writes are buffered, so a full disk may show only when closing flushes them.
  if (std::fclose(file) != 0) result = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
  m_pieces.clear();
  return result;
}
