// I3PartyCodec: the compressors installed on the machine that the AVI, WAV and MP3 records can
// use, their formats and file extensions, and their dialogs; with the two compressor name tests.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "graph/analog/catvbasegraph.h"
#include "platform/dshow/core/stock_interfaces.h"
#include "platform/proppage/property_page.h"
#include "platform/win32/version.h"

namespace {

// Answers by name which compressors a recording may offer, which formats and file extension belong
// to an audio one, and whether it has property pages. The list calls read the installed names,
// pass them through the name tests and tables below, and return one block of fixed-width entries.
// Calls about a single encoder select it in the shared m_VideoEncoders or m_AudioEncoders member,
// use it and drop the selection before returning, so nothing stays selected between calls. Audio
// names that the encoder collection does not know can still be reached as registered filters.
constexpr size_t kNameEntryChars = 128;  // 256-byte entries, terminator included

// A case-sensitive substring test, which is why callers pass several spellings of one name.
bool Holds(std::u16string_view name, std::initializer_list<std::u16string_view> parts) {
  for (auto part : parts)
    if (name.find(part) != std::u16string_view::npos) return true;
  return false;
}

// The whole name must match, case included; "none " with a trailing blank fails.
bool Equals(std::u16string_view name, std::initializer_list<std::u16string_view> names) {
  for (auto one : names)
    if (name == one) return true;
  return false;
}

// Compared as whole names in GetAudioCodecList, so an installed encoder whose name differs by a
// single character is not offered.
constexpr std::u16string_view kOfferedAudio[] = {
    u"CCITT A-Law", u"CCITT u-Law", u"DSP Group TrueSpeech(TM)", u"GSM 6.10", u"IMA ADPCM", u"Microsoft ADPCM",
    u"PCM", u"Windows Media Audio V2", u"WM Speech Encoder DMO", u"WMAudio Encoder DMO"};
// Looked up as registered filters, not through m_AudioEncoders. GetAudioCodecFileExtension names
// the two entries by index, so a new entry must be added there as well to get "mp3".
constexpr std::u16string_view kLameEncoders[] = {u"LAME Audio Encoder", u"LAME MPEG Layer III Audio Encoder"};

// "MPEG Layer-3" is offered only up to Windows major version 5.
bool OffersMpegLayer3() {
  // GetVersionExW reads the size member to learn which structure it was given, so it is set before
  // the call. A failed call counts as not offered.
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;
  return GetVersionExW(&info) && info.dwMajorVersion <= 5;
}

// A task-memory array of fixed name entries; the caller frees it.
WCHAR* NameArray(const std::vector<std::u16string>& names) {
  // An empty list still gets one blank entry, so a null result means only that memory ran out.
  const size_t count = names.empty() ? 1 : names.size();
  auto* array = static_cast<WCHAR*>(CoTaskMemAlloc(count * kNameEntryChars * sizeof(WCHAR)));
  if (!array) return nullptr;
  // Zero fill supplies the terminators and blanks the rest of the entries. Names are cut at 127
  // characters; name 2 starts at character 256, byte 512.
  std::memset(array, 0, count * kNameEntryChars * sizeof(WCHAR));
  for (size_t i = 0; i < names.size(); ++i) {
    const size_t length = std::min(names[i].size(), kNameEntryChars - 1);
    std::memcpy(array + i * kNameEntryChars, names[i].data(), length * sizeof(WCHAR));
  }
  return array;
}

// The filter's own property pages in a frame at (30, 30) of the owner.
HRESULT ShowPages(IUnknown* filter, HWND owner) {
  ComPtr<ISpecifyPropertyPages> specify;
  HRESULT hr = filter->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&specify));
  if (FAILED(hr)) return hr;
  CAUUID pages{};
  if (FAILED(hr = specify->GetPages(&pages))) return hr;
  IUnknown* objects[] = {filter};
  // The frame is modal: the call returns once the user closes it, so the caller must keep the
  // filter alive until then.
  hr = OleCreatePropertyFrame(owner, 30, 30, nullptr, 1, objects, pages.cElems, pages.pElems, 0, 0, nullptr);
  std::free(pages.pElems);
  return hr;
}

}  // namespace

// "None" in three spellings must be the whole name, while the other parts may stand anywhere, so
// "VP" also accepts a name such as "VP60 Codec".
BOOL CATVBaseGraph::IsYUY2VideoCodec(LPCWSTR name) {
  if (!name) return 0;
  const std::u16string_view n(name);
  return Equals(n, {u"NONE", u"None", u"none"}) || Holds(n, {u"DivX", u"Divx", u"divx", u"XviD", u"Xvid", u"xvid", u"VP"});
}

// Whole names, except that anything containing "IndeoR" passes too.
BOOL CATVBaseGraph::IsStockVideoCodec(LPCWSTR name) {
  if (!name) return 0;
  const std::u16string_view n(name);
  return Equals(n, {u"DV Video Encoder", u"MJPEG Compressor", u"Cinepak Codec by Radius", u"Intel IYUV codec",
                    u"Microsoft RLE", u"Microsoft Video 1"}) ||
         Holds(n, {u"IndeoR"});
}

HRESULT CATVBaseGraph::GetVideoCodecList(LONG* count, WCHAR** names) {
  if (!count || !names) return E_POINTER;
  // Two independent switches, one for each name test. With both off the call fails and leaves the
  // names pointer untouched.
  const BOOL listed = AllowListedCodecs(), stock = AllowStockCodecs();
  if (!listed && !stock) {
    *count = 0;
    return E_FAIL;
  }
  std::vector<CVideoEncoderFilters::NameRecord> records;
  m_VideoEncoders.GetEncoderNameRecords(&records);
  // "None" leads the list even when no installed encoder passes, so a successful call returns a
  // count of at least 1.
  std::vector<std::u16string> kept{u"None"};
  for (const auto& record : records) {
    const LPCWSTR name = record.data();
    // One condition joins both tests, so a name that passes both is still added once.
    if ((stock && IsStockVideoCodec(name)) || (listed && IsYUY2VideoCodec(name))) kept.emplace_back(name);
  }
  *names = NameArray(kept);
  if (!*names) return E_OUTOFMEMORY;
  *count = static_cast<LONG>(kept.size());
  return S_OK;
}

HRESULT CATVBaseGraph::HasVideoCodecPropertyPage(LPCWSTR name, BOOL* has) {
  if (!name || !has) return E_POINTER;
  *has = 0;
  HRESULT hr = m_VideoEncoders.SelectEncoder(name);
  if (FAILED(hr)) return hr;
  // Our compressors have no configuration dialog of their own; property pages stand in.
  ComPtr<ISpecifyPropertyPages> pages;
  // The query's result is also the return value: an encoder without pages gives 0 together with a
  // failure code.
  hr = m_VideoEncoders.GetFilter()->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pages));
  if (SUCCEEDED(hr)) *has = 1;
  m_VideoEncoders.ReleaseEncoder();
  return hr;
}

HRESULT CATVBaseGraph::ShowVideoCodecPropertyPage(LPCWSTR name, HWND owner) {
  if (!name) return E_POINTER;
  HRESULT hr = m_VideoEncoders.SelectEncoder(name);
  if (FAILED(hr)) return hr;
  // The encoder stays selected while the dialog is open and is released only afterwards.
  hr = ShowPages(m_VideoEncoders.GetFilter().Get(), owner);
  m_VideoEncoders.ReleaseEncoder();
  return hr;
}

// No installed compressor here has an about box (the dialog interface is not answered).
HRESULT CATVBaseGraph::HasVideoCodecAboutDialog(LPCWSTR name, BOOL* has) {
  if (!name || !has) return E_POINTER;
  *has = 0;
  // Selecting serves only to tell an unknown name, which returns the selection error, from a known
  // one, which returns E_NOINTERFACE.
  HRESULT hr = m_VideoEncoders.SelectEncoder(name);
  if (FAILED(hr)) return hr;
  m_VideoEncoders.ReleaseEncoder();
  return E_NOINTERFACE;
}

HRESULT CATVBaseGraph::ShowVideoCodecAboutDialog(LPCWSTR name, HWND) {
  if (!name) return E_POINTER;
  HRESULT hr = m_VideoEncoders.SelectEncoder(name);
  if (FAILED(hr)) return hr;
  m_VideoEncoders.ReleaseEncoder();
  return E_NOINTERFACE;
}

HRESULT CATVBaseGraph::GetAudioCodecList(LONG format, LONG* count, WCHAR** names) {
  if (!count || !names) return E_POINTER;
  // Both accepted formats share the same base list; 7 adds the LAME encoders.
  if (format != 5 && format != 7) return E_INVALIDARG;
  std::vector<std::u16string> installed, kept;
  m_AudioEncoders.GetEncoderNames(&installed);
  const bool mpegLayer3 = OffersMpegLayer3();
  for (const auto& name : installed) {
    bool offered = mpegLayer3 && name == u"MPEG Layer-3";
    for (auto one : kOfferedAudio) offered = offered || name == one;
    if (offered) kept.push_back(name);
  }
  if (format == 7) {
    for (auto lame : kLameEncoders) {
      const std::u16string name(lame);
      ComPtr<IBaseFilter> filter;
      // Creating the filter is the test that it is registered and loads; the instance is dropped
      // at the end of the pass.
      if (SUCCEEDED(CreateRegisteredFilterByName(name.c_str(), &filter)) && filter) kept.push_back(name);
    }
  }
  *names = NameArray(kept);
  if (!*names) return E_OUTOFMEMORY;
  *count = static_cast<LONG>(kept.size());
  return S_OK;
}

// The extension is cut to the caller's count, terminator included.
HRESULT CATVBaseGraph::GetAudioCodecFileExtension(LPCWSTR name, WCHAR* buffer, LONG count) {
  if (!name || !buffer) return E_POINTER;
  if (count <= 0) return E_INVALIDARG;
  const std::u16string_view n(name);
  std::u16string_view extension = u"wav";
  if (Equals(n, {u"MPEG Layer-3", kLameEncoders[0], kLameEncoders[1]})) extension = u"mp3";
  if (n == u"Windows Media Audio V2") extension = u"wma";
  // With a count of 3, "wav" becomes "wa" and a terminator; with 1 only the terminator is written.
  const size_t length = std::min(extension.size(), static_cast<size_t>(count) - 1);
  std::memcpy(buffer, extension.data(), length * sizeof(WCHAR));
  buffer[length] = 0;
  return S_OK;
}

HRESULT CATVBaseGraph::GetAudioCodecFormats(LPCWSTR name, LONG* count, BYTE** formats) {
  if (!name || !count || !formats) return E_POINTER;
  HRESULT hr = m_AudioEncoders.SelectEncoder(name);
  // An unknown name is answered with the PCM formats instead of an error.
  if (FAILED(hr)) hr = m_AudioEncoders.SelectEncoder(u"PCM");
  if (FAILED(hr)) return hr;
  std::vector<WAVEFORMATEX> list;
  hr = m_AudioEncoders.GetOutputFormatList(&list);
  // Cleared before the result is tested, so a failed format query does not leave the encoder
  // selected.
  m_AudioEncoders.ClearSelection();
  if (FAILED(hr)) return hr;
  constexpr size_t kPacked = 18;  // WAVEFORMATEX without padding, extra bytes not copied
  auto* array = static_cast<BYTE*>(CoTaskMemAlloc(list.empty() ? 1 : list.size() * kPacked));
  if (!array) return E_OUTOFMEMORY;
  for (size_t i = 0; i < list.size(); ++i) {
    const WAVEFORMATEX& f = list[i];
    // Entries lie 18 bytes apart whatever cbSize says. The fields are copied bytewise because they
    // can be unaligned: the sample rate of entry 1 is at offset 18 + 4 = 22.
    BYTE* at = array + i * kPacked;
    auto put16 = [&](size_t offset, WORD value) { std::memcpy(at + offset, &value, 2); };
    auto put32 = [&](size_t offset, DWORD value) { std::memcpy(at + offset, &value, 4); };
    put16(0, f.wFormatTag);
    put16(2, f.nChannels);
    put32(4, f.nSamplesPerSec);
    put32(8, f.nAvgBytesPerSec);
    put16(12, f.nBlockAlign);
    put16(14, f.wBitsPerSample);
    put16(16, f.cbSize);
  }
  *count = static_cast<LONG>(list.size());
  *formats = array;
  return hr;
}

HRESULT CATVBaseGraph::HasAudioCodecPropertyPage(LPCWSTR name, BOOL* has) {
  if (!name || !has) return E_POINTER;
  *has = 0;
  HRESULT hr = m_AudioEncoders.SelectEncoder(name);
  if (SUCCEEDED(hr)) {
    // Installed audio compressors are offered without pages.
    m_AudioEncoders.ClearSelection();
    return S_OK;
  }
  ComPtr<IBaseFilter> filter;
  // Returns the earlier selection error, not the one from creating the filter.
  if (FAILED(CreateRegisteredFilterByName(name, &filter)) || !filter) return hr;
  ComPtr<ISpecifyPropertyPages> pages;
  hr = filter->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pages));
  if (SUCCEEDED(hr)) *has = 1;
  return hr;
}

HRESULT CATVBaseGraph::ShowAudioCodecPropertyPage(LPCWSTR name, HWND owner) {
  if (!name) return E_POINTER;
  ComPtr<IBaseFilter> filter;
  // Goes straight to the registered filters without asking m_AudioEncoders.
  HRESULT hr = CreateRegisteredFilterByName(name, &filter);
  if (FAILED(hr)) return hr;
  return ShowPages(filter.Get(), owner);
}
