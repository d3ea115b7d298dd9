/*
 * Turns a profile into XML text and builds a profile back from such text. Writing goes through the
 * public COM interfaces, so it takes any IWMProfile, while reading creates a CWMProfile and fills
 * its streams one at a time. Both directions share one set of element and attribute names, with
 * GUIDs as strings and binary data as hex, so a name changed on one side must change on the other.
 * Parts of a stream that sit behind optional interfaces are written only when the stream answers
 * QueryInterface for them. Text is UTF-16 at the edges and UTF-8 inside the XML document.
 */
#include "platform/dshow/record/wm_profile_text.h"

#include <pugixml.hpp>

#include <cstdio>
#include <sstream>
#include <vector>

#include "platform/com/combase.h"
#include "platform/com/comptr.h"
#include "platform/com/guid.h"
#include "platform/dshow/record/wm_profile.h"
#include "platform/win32/utf.h"

namespace {

// Writes two digits per byte, high half first: 0x3F gives 3 and 15, hence "3F". No data gives
// empty text, which FromHex reads back as an empty block.
std::string Hex(const BYTE* data, size_t size) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 15]);
  }
  return out;
}

// Reverses Hex and also takes lower-case digits: "3f" gives 3 << 4 | 15, which is 63. Empty text
// succeeds with no bytes, so a missing attribute counts as an empty block. On a bad digit the
// output may already hold the bytes before it, so use it only after a true result.
bool FromHex(const std::string& text, std::vector<BYTE>* out) {
  if (text.size() % 2) return false;
  out->clear();
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = nibble(text[i]), lo = nibble(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<BYTE>(hi << 4 | lo));
  }
  return true;
}

// A null pointer is read as empty text, and the result tells only whether IIDFromString took the
// string.
bool ParseGuid(const char* text, GUID* guid) {
  std::u16string wide = Utf8ToUtf16(text ? text : "");
  return SUCCEEDED(IIDFromString(wide.c_str(), guid));
}

// Calls the getter twice, first with no buffer to learn the length, then with a buffer of that
// size. Count is the getter's own length type, WORD for stream strings and DWORD for profile
// strings, because the pointer is passed straight through. A failed call or a zero length gives
// empty text.
template <class Count, class Getter>
std::string ReadText(Getter get) {
  Count length = 0;
  if (FAILED(get(nullptr, &length)) || length == 0) return {};
  std::u16string text(length, u'\0');
  if (FAILED(get(text.data(), &length))) return {};
  // Cuts at the first null, so a terminator counted in the length does not end up in the result:
  // "abc" reported as 4 becomes 3 characters.
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return Utf16ToUtf8(text);
}


// What a saved stream holds beyond its media type: transport, language, data unit extensions,
// the video quality and key-frame spacing, the property vault.
HRESULT ReadStreamExtras(const pugi::xml_node& node, IWMStreamConfig* stream) {
  // A stream without this interface is left as it is, and its transport, language and extension
  // data are passed over without an error.
  ComPtr<IWMStreamConfig3> more;
  if (SUCCEEDED(stream->QueryInterface(IID_IWMStreamConfig3, reinterpret_cast<void**>(more.GetAddressOf())))) {
    // An absent attribute reads as false, so such text loads with unreliable transport.
    more->SetTransportType(node.attribute("reliabletransport").as_bool() ? WMT_Transport_Type_Reliable
                                                                        : WMT_Transport_Type_Unreliable);
    if (node.attribute("language")) more->SetLanguage(Utf8ToUtf16(node.attribute("language").value()).c_str());
    for (pugi::xml_node x : node.children("dataunitextension")) {
      GUID system{};
      std::vector<BYTE> info;
      if (!ParseGuid(x.attribute("system").value(), &system) || !FromHex(x.attribute("info").value(), &info))
        return E_INVALIDARG;
      HRESULT hr = more->AddDataUnitExtension(system, static_cast<WORD>(x.attribute("datasize").as_uint()), info.data(),
                                              static_cast<DWORD>(info.size()));
      if (FAILED(hr)) return hr;
    }
  }
  // Unlike the other optional parts, this element makes the interface mandatory: CWMStreamConfig
  // offers it on video streams only, so the element on another kind of stream fails the load.
  if (pugi::xml_node v = node.child("videomediaprops")) {
    ComPtr<IWMVideoMediaProps> video;
    if (FAILED(stream->QueryInterface(IID_IWMVideoMediaProps, reinterpret_cast<void**>(video.GetAddressOf()))))
      return E_INVALIDARG;
    HRESULT hr = video->SetMaxKeyFrameSpacing(v.attribute("maxkeyframespacing").as_llong());
    if (SUCCEEDED(hr)) hr = video->SetQuality(v.attribute("quality").as_uint());
    if (FAILED(hr)) return hr;
  }
  ComPtr<IWMPropertyVault> vault;
  if (SUCCEEDED(stream->QueryInterface(IID_IWMPropertyVault, reinterpret_cast<void**>(vault.GetAddressOf())))) {
    // Properties are set in document order, and the vault keeps the order of first setting, so
    // their indexes survive a save and load. A value the vault refuses ends the load.
    for (pugi::xml_node x : node.children("property")) {
      std::vector<BYTE> value;
      if (!FromHex(x.attribute("value").value(), &value)) return E_INVALIDARG;
      HRESULT hr = vault->SetProperty(Utf8ToUtf16(x.attribute("name").value()).c_str(),
                                      static_cast<WMT_ATTR_DATATYPE>(x.attribute("type").as_uint()), value.data(),
                                      static_cast<DWORD>(value.size()));
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

}  // namespace

// Builds the whole document in memory and then converts it. A null profile gives empty text, and a
// stream, extension or property that can't be read is left out while the rest is still written.
std::u16string ProfileToText(IWMProfile* profile) {
  if (!profile) return {};
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("profile");
  // Preset so that a profile whose GetVersion fails is still written with a version that
  // ProfileFromText accepts.
  WMT_VERSION version = WMT_VER_8_0;
  profile->GetVersion(&version);
  root.append_attribute("version") = static_cast<unsigned>(version);
  root.append_attribute("name") =
      ReadText<DWORD>([&](WCHAR* b, DWORD* n) { return profile->GetName(b, n); }).c_str();
  root.append_attribute("description") =
      ReadText<DWORD>([&](WCHAR* b, DWORD* n) { return profile->GetDescription(b, n); }).c_str();
  IWMProfile2* withId = nullptr;
  if (SUCCEEDED(profile->QueryInterface(IID_IWMProfile2, reinterpret_cast<void**>(&withId)))) {
    GUID id{};
    if (SUCCEEDED(withId->GetProfileID(&id))) root.append_attribute("id") = GuidToStringA(id).c_str();
    withId->Release();
  }
  DWORD count = 0;
  profile->GetStreamCount(&count);
  for (DWORD i = 0; i < count; ++i) {
    // A raw reference, held until the Release at the end of the loop body. The continue statements
    // further down belong to inner loops and don't skip it; a new early exit from this body would
    // have to release it first.
    IWMStreamConfig* stream = nullptr;
    if (FAILED(profile->GetStream(i, &stream))) continue;
    pugi::xml_node node = root.append_child("streamconfig");
    GUID type{};
    WORD number = 0;
    DWORD bitrate = 0, window = 0;
    stream->GetStreamType(&type);
    stream->GetStreamNumber(&number);
    stream->GetBitrate(&bitrate);
    stream->GetBufferWindow(&window);
    // Serves as the major type of both the stream and its media type, which is why the wmmediatype
    // element has none of its own.
    node.append_attribute("majortype") = GuidToStringA(type).c_str();
    node.append_attribute("streamnumber") = static_cast<unsigned>(number);
    node.append_attribute("streamname") = ReadText<WORD>(
                                               [&](WCHAR* b, WORD* n) { return stream->GetStreamName(b, n); })
                                               .c_str();
    node.append_attribute("inputname") = ReadText<WORD>(
                                              [&](WCHAR* b, WORD* n) { return stream->GetConnectionName(b, n); })
                                              .c_str();
    node.append_attribute("bitrate") = static_cast<unsigned>(bitrate);
    node.append_attribute("bufferwindow") = static_cast<unsigned>(window);
    ComPtr<IWMStreamConfig3> more;
    if (SUCCEEDED(stream->QueryInterface(IID_IWMStreamConfig3, reinterpret_cast<void**>(more.GetAddressOf())))) {
      WMT_TRANSPORT_TYPE transport = WMT_Transport_Type_Unreliable;
      more->GetTransportType(&transport);
      node.append_attribute("reliabletransport") = transport == WMT_Transport_Type_Reliable ? 1 : 0;
      const std::string language =
          ReadText<WORD>([&](WCHAR* b, WORD* n) { return more->GetLanguage(b, n); });
      // Written only when set, because the reader calls SetLanguage whenever the attribute exists.
      if (!language.empty()) node.append_attribute("language") = language.c_str();
      WORD extensions = 0;
      more->GetDataUnitExtensionCount(&extensions);
      for (WORD e = 0; e < extensions; ++e) {
        GUID system{};
        WORD dataSize = 0;
        DWORD infoSize = 0;
        // The first call only asks for the size of the system info, the second fills a buffer of
        // that size.
        if (FAILED(more->GetDataUnitExtension(e, &system, &dataSize, nullptr, &infoSize))) continue;
        std::vector<BYTE> info(infoSize);
        if (FAILED(more->GetDataUnitExtension(e, &system, &dataSize, info.data(), &infoSize))) continue;
        pugi::xml_node x = node.append_child("dataunitextension");
        x.append_attribute("system") = GuidToStringA(system).c_str();
        x.append_attribute("datasize") = static_cast<unsigned>(dataSize);
        x.append_attribute("info") = Hex(info.data(), info.size()).c_str();
      }
    }
    ComPtr<IWMVideoMediaProps> video;
    if (SUCCEEDED(stream->QueryInterface(IID_IWMVideoMediaProps, reinterpret_cast<void**>(video.GetAddressOf())))) {
      LONGLONG spacing = 0;
      DWORD quality = 0;
      video->GetMaxKeyFrameSpacing(&spacing);
      video->GetQuality(&quality);
      pugi::xml_node v = node.append_child("videomediaprops");
      v.append_attribute("maxkeyframespacing") = static_cast<long long>(spacing);
      v.append_attribute("quality") = static_cast<unsigned>(quality);
    }
    ComPtr<IWMPropertyVault> vault;
    if (SUCCEEDED(stream->QueryInterface(IID_IWMPropertyVault, reinterpret_cast<void**>(vault.GetAddressOf())))) {
      DWORD properties = 0;
      vault->GetPropertyCount(&properties);
      for (DWORD p = 0; p < properties; ++p) {
        DWORD nameLength = 0, size = 0;
        WMT_ATTR_DATATYPE type = WMT_TYPE_DWORD;
        // One call reports both the name length and the value size, so the two buffers can be
        // sized together before the second call.
        if (FAILED(vault->GetPropertyByIndex(p, nullptr, &nameLength, &type, nullptr, &size))) continue;
        std::u16string name(nameLength, u'\0');
        std::vector<BYTE> value(size);
        if (FAILED(vault->GetPropertyByIndex(p, name.data(), &nameLength, &type, value.data(), &size))) continue;
        name.resize(std::char_traits<char16_t>::length(name.c_str()));
        pugi::xml_node x = node.append_child("property");
        x.append_attribute("name") = Utf16ToUtf8(name).c_str();
        x.append_attribute("type") = static_cast<unsigned>(type);
        x.append_attribute("value") = Hex(value.data(), value.size()).c_str();
      }
    }
    IWMMediaProps* props = nullptr;
    if (SUCCEEDED(stream->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(&props)))) {
      DWORD size = 0;
      // The size covers the record and the format block behind it. The check against the record
      // size comes before the cast, so the fields read below lie within the buffer.
      if (SUCCEEDED(props->GetMediaType(nullptr, &size)) && size >= sizeof(WM_MEDIA_TYPE)) {
        std::vector<BYTE> buffer(size);
        auto* mt = reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data());
        if (SUCCEEDED(props->GetMediaType(mt, &size))) {
          pugi::xml_node media = node.append_child("wmmediatype");
          media.append_attribute("subtype") = GuidToStringA(mt->subtype).c_str();
          media.append_attribute("bfixedsizesamples") = mt->bFixedSizeSamples ? 1 : 0;
          media.append_attribute("btemporalcompression") = mt->bTemporalCompression ? 1 : 0;
          media.append_attribute("lsamplesize") = static_cast<unsigned>(mt->lSampleSize);
          media.append_attribute("formattype") = GuidToStringA(mt->formattype).c_str();
          // The format pointer refers to memory owned with the buffer, so the hex must be made
          // while the buffer lives. A null pointer is written as an empty block whatever cbFormat
          // says.
          media.append_attribute("format") = Hex(mt->pbFormat, mt->pbFormat ? mt->cbFormat : 0).c_str();
        }
      }
      props->Release();
    }
    stream->Release();
  }
  std::ostringstream out;
  // With no encoding given, pugixml saves as UTF-8, which is what the conversion below expects.
  // The flag leaves out the XML declaration.
  doc.save(out, "  ", pugi::format_default | pugi::format_no_declaration);
  return Utf8ToUtf16(out.str());
}

// Every failure up to the final QueryInterface leaves the caller's pointer null, and one bad
// stream rejects the whole text, so no partly loaded profile gets out.
HRESULT ProfileFromText(const std::u16string& text, IWMProfile** pp) {
  if (!pp) return E_POINTER;
  *pp = nullptr;
  pugi::xml_document doc;
  std::string utf8 = Utf16ToUtf8(text);
  if (!doc.load_buffer(utf8.data(), utf8.size())) return E_INVALIDARG;
  pugi::xml_node root = doc.child("profile");
  if (!root) return E_INVALIDARG;
  // A missing attribute means version 8, while one that isn't a number reads as 0 and is refused
  // by the check below.
  auto version = static_cast<WMT_VERSION>(root.attribute("version").as_uint(WMT_VER_8_0));
  if (version != WMT_VER_7_0 && version != WMT_VER_8_0 && version != WMT_VER_9_0) return E_INVALIDARG;
  GUID id{};
  // The id is optional and stays all zero when absent, but one that is present must parse.
  if (root.attribute("id") && !ParseGuid(root.attribute("id").value(), &id)) return E_INVALIDARG;
  auto profile = MakeComObject<CWMProfile>(version, id);
  profile->SetName(Utf8ToUtf16(root.attribute("name").value()).c_str());
  profile->SetDescription(Utf8ToUtf16(root.attribute("description").value()).c_str());
  for (pugi::xml_node node : root.children("streamconfig")) {
    GUID type{}, subtype{}, formatType{};
    pugi::xml_node media = node.child("wmmediatype");
    std::vector<BYTE> format;
    // Everything that has to be parsed is checked before the stream is created, so this return has
    // no reference to give back.
    if (!ParseGuid(node.attribute("majortype").value(), &type) || !media ||
        !ParseGuid(media.attribute("subtype").value(), &subtype) ||
        !ParseGuid(media.attribute("formattype").value(), &formatType) ||
        !FromHex(media.attribute("format").value(), &format))
      return E_INVALIDARG;
    IWMStreamConfig* stream = nullptr;
    HRESULT hr = profile->CreateNewStream(type, &stream);
    if (FAILED(hr)) return E_INVALIDARG;
    stream->SetStreamNumber(static_cast<WORD>(node.attribute("streamnumber").as_uint()));
    stream->SetStreamName(Utf8ToUtf16(node.attribute("streamname").value()).c_str());
    stream->SetConnectionName(Utf8ToUtf16(node.attribute("inputname").value()).c_str());
    stream->SetBitrate(node.attribute("bitrate").as_uint());
    stream->SetBufferWindow(node.attribute("bufferwindow").as_uint());
    WM_MEDIA_TYPE mt{};
    mt.majortype = type;
    mt.subtype = subtype;
    mt.bFixedSizeSamples = media.attribute("bfixedsizesamples").as_bool();
    mt.bTemporalCompression = media.attribute("btemporalcompression").as_bool();
    mt.lSampleSize = media.attribute("lsamplesize").as_uint();
    mt.formattype = formatType;
    mt.cbFormat = static_cast<ULONG>(format.size());
    // Points into the local format vector, which must stay alive and unchanged until SetMediaType
    // returns.
    mt.pbFormat = format.empty() ? nullptr : format.data();
    IWMMediaProps* props = nullptr;
    if (SUCCEEDED(stream->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(&props)))) {
      hr = props->SetMediaType(&mt);
      props->Release();
    }
    // Each step runs only if the one before succeeded, and AddStream comes last so that the
    // profile receives a fully configured stream.
    if (SUCCEEDED(hr)) hr = ReadStreamExtras(node, stream);
    if (SUCCEEDED(hr)) hr = profile->AddStream(stream);
    // Runs on success and failure alike, ahead of the error return, so the reference from
    // CreateNewStream is given back on both paths.
    stream->Release();
    // The exact code from the failed step is replaced, so the caller sees E_INVALIDARG for any
    // stream that could not be loaded.
    if (FAILED(hr)) return E_INVALIDARG;
  }
  // Hands the caller its own reference under the interface it asked for.
  return profile->QueryInterface(IID_IWMProfile, reinterpret_cast<void**>(pp));
}
