// The catalogue's operations on the Snapshot filter, the Video Decoder, the H.264/AVC Decoder's
// colour and statistics, and the Video Renderer.
#include <algorithm>
#include <cstring>
#include <string>

#include "graph/core/maker/bitmap_image.h"
#include "graph/core/maker/ccorvexafilters.h"
#include "graph/core/maker/maker_call.h"
#include "platform/com/combase.h"
#include "platform/dshow/core/videoprocamp.h"
#include "platform/win32/file.h"
#include "platform/win32/utf.h"

namespace {

// Takes pictures from the snapshot filter and the video decoder, and carries deinterlace, colour,
// statistics and renderer settings to and from their filters. As a rule an operation checks its
// pointers, finds its filter by row and runs a lambda on one interface through CallMaker. Pictures
// arrive as CoTaskMem blocks: they are converted to a file image, written to disk or handed on as
// they come. Both decoders share the three colour helpers, which differ only in the row they are
// given. Results are mostly the filter's own, but some values are normalised on the way.
constexpr DWORD kCaptureWaitMs = 1000;
// Target 3 goes with a file name set beforehand and a null buffer in Capture; target 2 goes with a
// pointer that receives the picture.
constexpr LONG kCaptureToFile = 3;
constexpr LONG kCaptureToBuffer = 2;

}  // namespace

// ---- Snapshot filter ----

HRESULT CCorvexaFilters::SaveSnapshotToFile(LPCSTR path) {
  if (!path) return E_POINTER;
  return CallMaker<ISnapshotFilter>(Reference(kSnapshotRow), [&](ISnapshotFilter* s) {
    // The name and target must be set before Capture, which is passed neither of them. Their own
    // results are dropped, so the caller sees only what Capture answers.
    s->SetFileName(path);
    s->SetCaptureTarget(kCaptureToFile);
    return s->Capture(nullptr, kCaptureWaitMs);
  });
}

HRESULT CCorvexaFilters::SaveSnapshotToFileW(LPCWSTR path) {
  if (!path) return E_POINTER;
  // Wide names go through a separate interface, so a filter may accept one form of the path and
  // not the other.
  return CallMaker<ISnapshotFilterW>(Reference(kSnapshotRow), [&](ISnapshotFilterW* s) {
    s->SetFileNameW(path);
    s->SetCaptureTarget(kCaptureToFile);
    return s->Capture(nullptr, kCaptureWaitMs);
  });
}

// The filter hands a packed DIB; the pixels' offset and the image size come from its header
// (masks and colour table counted, the size computed when the header leaves it 0).
HRESULT CCorvexaFilters::GetSnapshotImage(BYTE** image) {
  // The filter is checked before the pointer: with no snapshot filter the answer is E_FAIL even
  // for a null image.
  if (!Reference(kSnapshotRow)) return E_FAIL;
  if (!image) return E_POINTER;
  return CallMaker<ISnapshotFilter>(Reference(kSnapshotRow), [&](ISnapshotFilter* s) {
    s->SetCaptureTarget(kCaptureToBuffer);
    BYTE* dib = nullptr;
    HRESULT hr = s->Capture(&dib, kCaptureWaitMs);
    if (hr != S_OK || !dib) return hr;
    DibLayout layout;
    // Stays null when the header cannot be read or no file image could be made; the caller's
    // pointer is then left untouched.
    BYTE* file = nullptr;
    if (!ReadDibLayout(dib, &layout))
      hr = E_FAIL;
    else if (!(file = MakeBitmapFileImage(dib, layout)))
      hr = E_OUTOFMEMORY;
    // The filter's block is freed whether or not the conversion worked, and only after
    // MakeBitmapFileImage has read from it. The new file image passes to the caller.
    CoTaskMemFree(dib);
    if (file) *image = file;
    return hr;
  });
}

HRESULT CCorvexaFilters::GetSnapshotDeinterlaceMode(LONG* mode) {
  if (!Reference(kSnapshotRow)) return E_FAIL;
  if (!mode) return E_POINTER;
  return CallMaker<ISnapshotFilter>(Reference(kSnapshotRow), [&](ISnapshotFilter* s) {
    LONG value = 0;
    // Values 0 to 2 are reported as they are and the rest as 3, so both 7 and -1 read back as 3.
    HRESULT hr = s->GetDeinterlaceMode(&value);
    // A failing filter leaves the caller's value as it was.
    if (SUCCEEDED(hr)) *mode = (value >= 0 && value <= 2) ? value : 3;
    return hr;
  });
}

HRESULT CCorvexaFilters::SetSnapshotDeinterlaceMode(LONG mode) {
  // Modes 0, 1 and 3 pass through and every other value becomes 2, so 7 is sent as 2. Reading
  // folds unknown values to 3 instead, so the two mappings are not mirror images.
  LONG sent = (mode == 0 || mode == 1 || mode == 3) ? mode : 2;
  return CallMaker<ISnapshotFilter>(Reference(kSnapshotRow),
                                    [&](ISnapshotFilter* s) { return s->SetDeinterlaceMode(sent); });
}

// ---- Video Decoder ----

HRESULT CCorvexaFilters::GetDecoderSnapshotImage(BYTE** image, DWORD waitMs) {
  if (!image) return E_POINTER;
  // The caller's pointer goes straight to the decoder, so the block it receives is the decoder's
  // own picture, not a converted copy.
  return CallMaker<IVideoDecoderImage>(Reference(kVideoDecoderRow),
                                       [&](IVideoDecoderImage* d) { return d->GetCurrentImage(image, waitMs, 0); });
}

// Writes the decoder's picture as a file. An image whose size field disagrees with its header is
// refused, and a file that cannot be written is a failure (E_FAIL), not a silent success.
HRESULT CCorvexaFilters::SaveDecoderSnapshotToFile(LPCWSTR path, DWORD waitMs) {
  if (!path) return E_POINTER;
  if (!Reference(kVideoDecoderRow)) return E_FAIL;
  // An empty path is refused before the decoder is asked for a picture. The narrow version relies
  // on this to report a path it could not convert.
  if (path[0] == 0) return E_FAIL;
  return CallMaker<IVideoDecoderImage>(Reference(kVideoDecoderRow), [&](IVideoDecoderImage* d) {
    BYTE* image = nullptr;
    HRESULT hr = d->GetCurrentImage(&image, waitMs, 0);
    // Success codes other than S_OK also end here, with the code passed on and no file made; a
    // block handed over anyway is freed first.
    if (hr != S_OK) {
      if (image) CoTaskMemFree(image);
      return hr;
    }
    if (!image) return E_FAIL;
    // The size is checked before the file is opened because CREATE_ALWAYS empties an existing
    // file; a bad picture thus leaves an earlier snapshot of that name intact.
    DWORD total = CheckedBitmapFileSize(image);
    if (total == 0) {
      CoTaskMemFree(image);
      return E_FAIL;
    }
    HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      hr = E_FAIL;
    } else {
      DWORD written = 0;
      // A short write counts as failure too: if total is 1000 and written is 900, the result is
      // E_FAIL. The partial file stays on disk.
      if (!WriteFile(file, image, total, &written, nullptr) || written != total) hr = E_FAIL;
      // Closing can fail as well, and that turns an otherwise good save into E_FAIL.
      if (!CloseHandle(file)) hr = E_FAIL;
    }
    CoTaskMemFree(image);
    return hr;
  });
}

HRESULT CCorvexaFilters::SaveDecoderSnapshotToFileA(LPCSTR path, DWORD waitMs) {
  // The 260 places include the terminator, so at most 259 characters fit. A longer path makes the
  // conversion return 0 and the buffer is emptied; a null path leaves it empty from the start.
  // Both come back as E_FAIL, where the wide version answers E_POINTER for null.
  WCHAR wide[260] = {};
  if (path && MultiByteToWideChar(CP_ACP, 0, path, -1, wide, 260) == 0) wide[0] = 0;
  return SaveDecoderSnapshotToFile(wide, waitMs);
}

HRESULT CCorvexaFilters::GetDecoderDeinterlaceMode(LONG* mode) {
  if (!mode) return E_POINTER;
  return CallMaker<IVideoDecoderSettings>(Reference(kVideoDecoderRow),
                                          [&](IVideoDecoderSettings* d) { return d->GetDeinterlaceMode(mode); });
}
HRESULT CCorvexaFilters::SetDecoderDeinterlaceMode(LONG mode) {
  return CallMaker<IVideoDecoderSettings>(Reference(kVideoDecoderRow),
                                          [&](IVideoDecoderSettings* d) { return d->SetDeinterlaceMode(mode); });
}
HRESULT CCorvexaFilters::GetDecoderDXVAMode(LONG* mode) {
  if (!mode) return E_POINTER;
  return CallMaker<IVideoDecoderSettings>(Reference(kVideoDecoderRow),
                                          [&](IVideoDecoderSettings* d) { return d->GetDXVAMode(mode); });
}
HRESULT CCorvexaFilters::SetDecoderDXVAMode(LONG mode) {
  return CallMaker<IVideoDecoderSettings>(Reference(kVideoDecoderRow),
                                          [&](IVideoDecoderSettings* d) { return d->SetDXVAMode(mode); });
}
HRESULT CCorvexaFilters::GetDecoderStatistics(DecoderStatistics* statistics) {
  if (!statistics) return E_POINTER;
  return CallMaker<IVideoDecoderSettings>(Reference(kVideoDecoderRow),
                                          [&](IVideoDecoderSettings* d) { return d->GetStatistics(statistics); });
}
HRESULT CCorvexaFilters::VideoDecoderMethod6(LONG a, LONG b) {
  return CallMaker<IVideoDecoderSettings>(Reference(kVideoDecoderRow),
                                          [&](IVideoDecoderSettings* d) { return d->Method6(a, b); });
}
HRESULT CCorvexaFilters::GetDecoderStatsData(DWORD* data) {
  // The decoder is checked before the pointer here, unlike in GetDecoderStatistics: with neither
  // present this gives E_FAIL and that one E_POINTER.
  if (!Reference(kVideoDecoderRow)) return E_FAIL;
  if (!data) return E_POINTER;
  return CallMaker<IVideoDecoderStatsData>(Reference(kVideoDecoderRow),
                                           [&](IVideoDecoderStatsData* d) { return d->GetStatsData(data); });
}

// Shared by both decoders: row selects the filter, and property goes to IAMVideoProcAmp unchanged.
HRESULT CCorvexaFilters::getColorRange(int row, LONG property, LONG* min, LONG* max, LONG* step, LONG* defaultValue,
                                       LONG* flags) {
  return CallMaker<IAMVideoProcAmp>(Reference(row), [&](IAMVideoProcAmp* amp) {
    // Gathered in locals so that each output may be null. They start at 0, and the copy below runs
    // on failure too, so a property the filter refuses and leaves unfilled reads as zeros.
    LONG values[5] = {};
    HRESULT hr = amp->GetRange(property, &values[0], &values[1], &values[2], &values[3], &values[4]);
    LONG* outs[5] = {min, max, step, defaultValue, flags};
    for (int i = 0; i < 5; ++i)
      if (outs[i]) *outs[i] = values[i];
    return hr;
  });
}

HRESULT CCorvexaFilters::getColorValue(int row, LONG property, LONG* value, LONG* flags) {
  // Both pointers are required here, while the range query skips null ones. After a failed Get the
  // caller's variables are still overwritten, with 0 unless the filter filled them.
  if (!value || !flags) return E_POINTER;
  return CallMaker<IAMVideoProcAmp>(Reference(row), [&](IAMVideoProcAmp* amp) {
    LONG v = 0, f = 0;
    HRESULT hr = amp->Get(property, &v, &f);
    *value = v;
    *flags = f;
    return hr;
  });
}

// The value is not checked against the range here; the filter's own answer to Set is returned.
HRESULT CCorvexaFilters::setColorValue(int row, LONG property, LONG value, LONG flags) {
  return CallMaker<IAMVideoProcAmp>(Reference(row), [&](IAMVideoProcAmp* amp) { return amp->Set(property, value, flags); });
}

HRESULT CCorvexaFilters::GetDecoderColorRange(LONG property, LONG* min, LONG* max, LONG* step, LONG* defaultValue,
                                              LONG* flags) {
  return getColorRange(kVideoDecoderRow, property, min, max, step, defaultValue, flags);
}
HRESULT CCorvexaFilters::GetDecoderColorValue(LONG property, LONG* value, LONG* flags) {
  return getColorValue(kVideoDecoderRow, property, value, flags);
}
HRESULT CCorvexaFilters::SetDecoderColorValue(LONG property, LONG value, LONG flags) {
  return setColorValue(kVideoDecoderRow, property, value, flags);
}
LONG CCorvexaFilters::IsDecoderResolutionSupported(LONG, LONG) { return 0; }

// ---- H.264/AVC Decoder ----

HRESULT CCorvexaFilters::GetH264DecoderColorRange(LONG property, LONG* min, LONG* max, LONG* step, LONG* defaultValue,
                                                  LONG* flags) {
  return getColorRange(kH264DecoderRow, property, min, max, step, defaultValue, flags);
}
HRESULT CCorvexaFilters::GetH264DecoderColorValue(LONG property, LONG* value, LONG* flags) {
  return getColorValue(kH264DecoderRow, property, value, flags);
}
HRESULT CCorvexaFilters::SetH264DecoderColorValue(LONG property, LONG value, LONG flags) {
  return setColorValue(kH264DecoderRow, property, value, flags);
}

// The decoder's ten values fill fields 1 to 9 and 11; field 10 has no counterpart and is 0.
HRESULT CCorvexaFilters::GetH264DecoderStatistics(DecoderStatistics* statistics) {
  if (!statistics) return E_POINTER;
  return CallMaker<IH264DecoderStatistics>(Reference(kH264DecoderRow), [&](IH264DecoderStatistics* d) {
    // Cleared first, and copied out whatever the result, so a failing decoder that fills nothing
    // leaves the caller with zeros rather than old figures.
    H264DecoderStatistics record{};
    HRESULT hr = d->GetStatistics(&record);
    for (int i = 0; i < 9; ++i) statistics->values[i] = record.values[i];
    statistics->values[9] = 0;
    // The shift by one happens only here: record index 9 lands at index 10, past the zeroed slot
    // at index 9.
    statistics->values[10] = record.values[9];
    return hr;
  });
}

// ---- Video Renderer ----

HRESULT CCorvexaFilters::VideoRendererMethod4(LONG a, LONG b, LONG c, LONG d) {
  return CallMaker<IVideoRendererControl>(Reference(kVideoRendererRow),
                                          [&](IVideoRendererControl* r) { return r->Method4(a, b, c, d); });
}
HRESULT CCorvexaFilters::VideoRendererMethod5(LONG* value) {
  if (!value) return E_POINTER;
  return CallMaker<IVideoRendererControl>(Reference(kVideoRendererRow), [&](IVideoRendererControl* r) {
    // The filter's answer is not passed on: once the call is made the operation reports S_OK.
    r->Method5(value);
    return S_OK;
  });
}
HRESULT CCorvexaFilters::VideoRendererMethod7(LONG* value) {
  if (!value) return E_POINTER;
  return CallMaker<IVideoRendererControl>(Reference(kVideoRendererRow),
                                          [&](IVideoRendererControl* r) { return r->Method7(value); });
}
HRESULT CCorvexaFilters::VideoRendererMethod8(LONG value) {
  return CallMaker<IVideoRendererControl>(Reference(kVideoRendererRow),
                                          [&](IVideoRendererControl* r) { return r->Method8(value); });
}
HRESULT CCorvexaFilters::VideoRendererMethod9(LONG* value) {
  if (!value) return E_POINTER;
  return CallMaker<IVideoRendererControl>(Reference(kVideoRendererRow),
                                          [&](IVideoRendererControl* r) { return r->Method9(value); });
}
HRESULT CCorvexaFilters::VideoRendererMethod11(LONG value) {
  // Only exactly 1 counts as on; 2 or -1 is sent as 0. A caller passing some other nonzero value
  // for true would switch it off.
  return CallMaker<IVideoRendererControl>(Reference(kVideoRendererRow),
                                          [&](IVideoRendererControl* r) { return r->Method11(value == 1 ? 1 : 0); });
}
HRESULT CCorvexaFilters::VideoRendererMethod12(BOOL* value) {
  if (!value) return E_POINTER;
  return CallMaker<IVideoRendererControl>(Reference(kVideoRendererRow), [&](IVideoRendererControl* r) {
    // The filter writes a LONG, so a local takes it and any nonzero value becomes 1: 5 reads as 1.
    // On failure the caller's BOOL keeps its old value.
    LONG local = 0;
    HRESULT hr = r->Method12(&local);
    if (SUCCEEDED(hr)) *value = local != 0 ? 1 : 0;
    return hr;
  });
}
HRESULT CCorvexaFilters::VideoRendererMethod13(LONG a, LONG b) {
  return CallMaker<IVideoRendererControl>(Reference(kVideoRendererRow),
                                          [&](IVideoRendererControl* r) { return r->Method13(a, b); });
}
// Unlike VideoRendererMethod12, this passes the caller's variable straight to the filter, so what
// it holds after a failure depends on the filter.
HRESULT CCorvexaFilters::VideoRendererMethod14(LONG* value) {
  if (!value) return E_POINTER;
  return CallMaker<IVideoRendererControl>(Reference(kVideoRendererRow),
                                          [&](IVideoRendererControl* r) { return r->Method14(value); });
}
