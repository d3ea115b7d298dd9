// The record mode: the demultiplexer's video and audio through two Infinite Pin Tees, one output
// of each to the live decoding chain, the others to the record chain of the format and the
// service's stream types, ending in FileWrite, the MP4 multiplexer or the WM ASF Writer.
#include <algorithm>
#include <cstring>
#include <memory>

#include "graph/core/graph_log.h"
#include "graph/digital/cdtvbuildgraph.h"
#include "graph/psi/program_control.h"
#include "platform/com/combase.h"
#include "platform/dshow/core/uuids.h"
#include "platform/win32/utf.h"

namespace {

// A null filter and a failed lookup both come back as null, so callers test only the pin. An
// Infinite Pin Tee grows a spare output once its last one is connected, which is why the same tee
// can be asked again, first for the live view and then for the record branch.
ComPtr<IPin> FreeOutput(IBaseFilter* filter) {
  ComPtr<IPin> pin;
  if (!filter || FAILED(CBaseGraph::GetPinByMediaType(filter, PINDIR_OUTPUT, nullptr, nullptr, TRUE, &pin))) return nullptr;
  return pin;
}

// Takes index 0 in the given direction. The null filter test lets callers fetch a pin before they
// have checked the filter itself.
ComPtr<IPin> FirstPinOf(IBaseFilter* filter, PIN_DIRECTION direction) {
  ComPtr<IPin> pin;
  if (!filter || FAILED(CBaseGraph::GetPin(filter, direction, 0, &pin))) return nullptr;
  return pin;
}

// A pointer-sized value at the start of a format part (the host's profile object).
template <class T>
T* PointerAt(const BYTE* part) {
  // The format part is a plain byte array with no promise of pointer alignment, so the value is
  // copied out rather than read through a cast. No reference is added: the object belongs to the
  // host and must stay alive while the pointer is in use.
  T* pointer = nullptr;
  std::memcpy(&pointer, part, sizeof(pointer));
  return pointer;
}

}  // namespace

// Turns the UTF-8 parameters into the wide record and hands over to RecordMode, so both entry
// points share one build. The argument is a copy, so the terminator written below does not touch
// the host's own record.
HRESULT CDTVBuildGraph::RecordModeA(RecordFormatParamsA parameters, ULONG splitSizeMB, ULONG reserved) {
  RecordFormatParams wide{};
  wide.kind = parameters.kind;
  // The host may have filled the whole array; without a terminator the conversion would read past
  // its end.
  parameters.outputPath[sizeof(parameters.outputPath) - 1] = 0;
  const std::u16string name = Utf8ToUtf16(parameters.outputPath);
  // The wide record starts zeroed and at most its size less one character is copied, so the path
  // stays terminated; a longer name is cut.
  std::memcpy(wide.outputPath, name.data(), std::min(name.size(), std::size(wide.outputPath) - 1) * sizeof(WCHAR));
  // The format part is carried over byte for byte, because its meaning depends on kind: a GUID for
  // 8, a profile pointer for 10, encoder values for 9.
  std::memcpy(wide.part.bytes, parameters.part.bytes, sizeof(parameters.part.bytes));
  return RecordMode(wide, splitSizeMB, reserved);
}

// Builds in a fixed order: tees, demultiplexer sources, live view, record branch, writer. Errors
// before the last step of a branch return directly; only the result of that last step reaches
// FinishMode, which closes the video on failure.
HRESULT CDTVBuildGraph::RecordMode(RecordFormatParams parameters, ULONG splitSizeMB, ULONG) {
  LogMessage(1, "[DTV][RecordMode][ENTRY]");
  parameters.outputPath[std::size(parameters.outputPath) - 1] = 0;
  LPCWSTR fileName = parameters.outputPath;
  // Done before the graph is tested, so the name is set even when the call then ends with
  // E_POINTER.
  SetRecordFileName(fileName);
  if (!m_pGraphBuilder) return E_POINTER;

  // Steps 2 to 5: the tees, the sources, the live view.
  ComPtr<IBaseFilter> videoTee, audioTee;
  // Both tees are created before either is added, so a failure here leaves the graph as it was.
  HRESULT hr = CoCreateInstance(CLSID_InfTee, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&videoTee));
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(CLSID_InfTee, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&audioTee));
  if (FAILED(hr)) {
    LogMessage(0, "[DTV][RecordMode][ERROR]: Create InfTee Filter fail, 0x%X", static_cast<unsigned>(hr));
    return hr;
  }
  if (FAILED(hr = m_pGraphBuilder->AddFilter(videoTee.Get(), u"Video InfTee Filter")) ||
      FAILED(hr = m_pGraphBuilder->AddFilter(audioTee.Get(), u"Audio InfTee Filter"))) {
    LogMessage(0, "[DTV][RecordMode][ERROR]: Add InfTee Filter to graph fail, 0x%X", static_cast<unsigned>(hr));
    return hr;
  }
  // Despite the plain name, source is the audio pin; videoSource is its partner.
  ComPtr<IPin> videoSource, source;
  if (FAILED(hr = ElementarySources(std::addressof(videoSource), std::addressof(source)))) return hr;
  ComPtr<IPin> teeInput = FirstPinOf(videoTee.Get(), PINDIR_INPUT);
  if (!teeInput) return E_FAIL;
  // Only S_OK counts as connected. Another success code is turned into E_FAIL, so that the caller
  // does not take a missing link for a working one.
  if ((hr = m_pGraphBuilder->ConnectDirect(videoSource.Get(), teeInput.Get(), nullptr)) != S_OK) {
    if (SUCCEEDED(hr)) hr = E_FAIL;
    LogMessage(0, "[DTV][RecordMode][ERROR]: Connect video InfTee fail, 0x%X", static_cast<unsigned>(hr));
    return hr;
  }
  // Looks at the first media type the audio pin offers. The answer is kept as a fallback for the
  // audio-only branch, for when the program mapping cannot name the current audio stream.
  bool ac3Source = false;
  {
    ComPtr<IEnumMediaTypes> types;
    AM_MEDIA_TYPE* type = nullptr;
    if (SUCCEEDED(source->EnumMediaTypes(&types)) && types && types->Next(1, &type, nullptr) == S_OK && type) {
      ac3Source = type->subtype == MEDIASUBTYPE_DOLBY_AC3;
      // The enumerator allocates the type and its format block, and the receiver has to free both.
      DeleteMediaType(type);
    }
  }
  teeInput = FirstPinOf(audioTee.Get(), PINDIR_INPUT);
  if (!teeInput) return E_FAIL;
  if ((hr = m_pGraphBuilder->ConnectDirect(source.Get(), teeInput.Get(), nullptr)) != S_OK) {
    if (SUCCEEDED(hr)) hr = E_FAIL;
    LogMessage(0, "[DTV][RecordMode][ERROR]: Connect audio InfTee fail, 0x%X", static_cast<unsigned>(hr));
    return hr;
  }
  {
    // The live chain takes its outputs first; the record branch asks the tees again afterwards.
    ComPtr<IPin> liveVideo = FreeOutput(videoTee.Get()), liveAudio = FreeOutput(audioTee.Get());
    if (!liveVideo || !liveAudio) return E_FAIL;
    // The result is not tested: a live view that cannot be built does not stop the recording.
    ConnectDTVStream(liveVideo.Get(), liveAudio.Get(), TRUE);
  }

  // Step 6: the branch.
  const LONG format = parameters.kind;
  // H.264 video overrules kinds 8, 9 and 10. With kind 9 and m_bH264Video set, for example,
  // windowsMedia, transcode and audioOnly are all false, so the stream goes to the MP4 multiplexer
  // without its video being encoded again.
  const bool windowsMedia = (format == 8 || format == 10) && !m_bH264Video;
  const bool transcode = format == 9 && !m_bH264Video;
  const bool audioOnly = format == 6 || format == 7;
  HRESULT result = S_OK;
  if (windowsMedia || transcode) {
    // A failure on the way returns at once; only the branch's last step goes to the finish.
    bool finished = false;
    result = windowsMedia ? RecordWindowsMedia(parameters, splitSizeMB, videoTee.Get(), audioTee.Get(), &finished)
                          : RecordH264Transcode(parameters, splitSizeMB, videoTee.Get(), audioTee.Get(), &finished);
    if (!finished) return result;
  } else {
    // Branches C and D end in the MP4 multiplexer or the program-stream writer.
    ComPtr<IPin> videoPin, audioPin, writerIn;
    bool mp4 = false;
    // These values hold for the audio-only MP4 file; the H.264 path further down replaces both the
    // selector and the split size.
    LONG selector = 1;
    ULONG mp4Split = splitSizeMB;
    if (audioOnly) {
      LogMessage(1, "[DTV][RecordMode][DEBUG]: Record Audio Only");
      if (!(audioPin = FreeOutput(audioTee.Get()))) return E_FAIL;
      // AAC is decoded and encoded again before it goes into an MP4 file. videoPin stays null
      // here, so the multiplexer is connected with sound alone.
      if (m_bAACAudio) {
        ComPtr<IPin> decoded, encoded;
        if (FAILED(hr = ConnectAACDecoder(audioPin.Get(), &decoded))) return hr;
        if (FAILED(hr = ConnectAACEncoder(decoded.Get(), &encoded))) return hr;
        audioPin = encoded;
        mp4 = true;
      } else {
        // The flag is worked out afresh: the program mapping decides if it knows the current audio
        // index and its PID, otherwise the media type read from the source pin does.
        m_bAC3Audio = 0;
        LONG index = 0, pid = 0, ac3 = 0;
        BYTE language[16] = {};
        if (SUCCEEDED(Programs().mapping.GetAudioCurrentIndex(&index)) &&
            SUCCEEDED(Programs().mapping.GetAudioPID(index, &pid, &ac3, language)))
          m_bAC3Audio = ac3 ? 1 : 0;
        else
          m_bAC3Audio = ac3Source ? 1 : 0;
        const LONG network = NetworkType();
        // The network test is an inclusive range, so it relies on the numeric order of the
        // constants from kNetworkDVBT to kNetworkDVBC. AC-3 with support switched on is re-encoded
        // as AAC into MP4; any other case keeps the audio as it came.
        if (m_bAC3Support && m_bAC3Audio && network >= kNetworkDVBT && network <= kNetworkDVBC) {
          ComPtr<IPin> decoded, encoded;
          if (FAILED(hr = ConnectAudioDecoder(audioPin.Get(), &decoded))) return hr;
          if (FAILED(hr = ConnectAACEncoder(decoded.Get(), &encoded))) return hr;
          audioPin = encoded;
          mp4 = true;
        } else {
          ComPtr<IPin> muxOut;
          // The multiplexer is optional for sound alone: if it yields no output pin, the tee's
          // audio goes straight to the file writer.
          ConnectMultiplexer(nullptr, audioPin.Get(), &muxOut, 2);
          writerIn = muxOut ? muxOut : audioPin;
        }
      }
    } else {
      LogMessage(1, "[DTV][RecordMode][DEBUG]: Record Video and Audio");
      if (!(videoPin = FreeOutput(videoTee.Get())) || !(audioPin = FreeOutput(audioTee.Get()))) return E_FAIL;
      // Neither H.264 nor AAC: both streams go to the multiplexer as they are, with no decoding.
      if (!m_bH264Video && !m_bAACAudio) {
        if (FAILED(hr = ConnectMultiplexer(videoPin.Get(), audioPin.Get(), &writerIn, 1))) {
          LogMessage(0, "[DTV][RecordMode][ERROR]: Connect Mux fail, 0x%X", static_cast<unsigned>(hr));
          return hr;
        }
      } else if (!m_bH264Video) {
        // AAC beside video that is not H.264 is decoded and encoded by ConnectAudioEncoder, not by
        // the AAC encoder, before it meets the video in the multiplexer.
        ComPtr<IPin> decoded, encoded;
        if (FAILED(hr = ConnectAACDecoder(audioPin.Get(), &decoded))) return hr;
        if (FAILED(hr = ConnectAudioEncoder(decoded.Get(), &encoded))) return hr;
        ConnectMultiplexer(videoPin.Get(), encoded.Get(), &writerIn, 1);
      } else {
        ComPtr<IPin> decoded;
        // Decoding may yield nothing, and that is no error here. AC-3 without AC-3 support
        // (m_bAC3Audio 1, m_bAC3Support 0) calls neither decoder on purpose.
        if (m_bAACAudio)
          ConnectAACDecoder(audioPin.Get(), &decoded);
        else if (!(m_bAC3Audio && !m_bAC3Support))
          ConnectAudioDecoder(audioPin.Get(), &decoded);
        // With a decoded pin the sound is encoded to AAC, and a failing encoder ends the build.
        // Without one, audioPin is still the tee's output and the original sound goes into the MP4
        // file.
        if (decoded) {
          ComPtr<IPin> encoded;
          if (FAILED(hr = ConnectAACEncoder(decoded.Get(), &encoded))) return hr;
          audioPin = encoded;
        }
        mp4 = true;
        selector = 3;
        // Unlike the audio-only file, this one has its split size worked out from the host's value
        // together with the file system of the target volume.
        mp4Split = Mp4SplitSizeMB(splitSizeMB, RecordVolumeFileSystem(fileName));
      }
    }
    if (mp4) {
      // Step 11: the MP4 multiplexer writes the file itself.
      if (FAILED(hr = m_ZelkFilters.CreateMP4Multiplexer())) {
        LogMessage(0, "[DTV][RecordMode][ERROR]: Create MP4 Mux fail, 0x%X", static_cast<unsigned>(hr));
        return hr;
      }
      ComPtr<IBaseFilter> mux = m_ZelkFilters.GetMP4Multiplexer();
      if (FAILED(hr = m_pGraphBuilder->AddFilter(mux.Get(), CCorvexaFilters::GetMP4MultiplexerName()))) {
        LogMessage(0, "[DTV][RecordMode][ERROR]: Add MP4 Mux fail, 0x%X", static_cast<unsigned>(hr));
        return hr;
      }
      // Parameters and file name are set before the pins are connected. If either step fails, the
      // multiplexer is taken out of the graph again, while the tees and the live view stay.
      if (FAILED(hr = m_ZelkFilters.SetMP4MultiplexerParams(selector, 2, static_cast<LONG>(mp4Split), fileName))) {
        LogMessage(0, "[DTV][RecordMode][ERROR]: Set MP4 Mux Param fail, 0x%X", static_cast<unsigned>(hr));
        m_pGraphBuilder->RemoveFilter(mux.Get());
        return hr;
      }
      if (FAILED(hr = m_ZelkFilters.ConnectMP4Multiplexer(m_pGraphBuilder.Get(), videoPin.Get(), audioPin.Get()))) {
        LogMessage(0, "[DTV][RecordMode][ERROR]: Connect MP4 Mux Param fail, 0x%X", static_cast<unsigned>(hr));
        m_pGraphBuilder->RemoveFilter(mux.Get());
        return hr;
      }
      result = m_ZelkFilters.SetMP4MultiplexerCallback(&CDTVBuildGraph::MP4MuxCallback, this);
    } else {
      // The 64-bit size travels as two DWORDs, low half first: 0x120000000 becomes low 0x20000000
      // and high 1.
      const ULONGLONG size = FileWriteSizeValue(splitSizeMB);
      if (FAILED(hr = ConnectFileWrite(writerIn.Get(), fileName, 1, static_cast<DWORD>(size),
                                       static_cast<DWORD>(size >> 32)))) {
        LogMessage(0, "[DTV][RecordMode][ERROR]: Connect Filter Writer fail, 0x%X", static_cast<unsigned>(hr));
        return hr;
      }
      result = m_ZelkFilters.SetFileWriteCallback(&CDTVBuildGraph::FileWriteCallback, this);
    }
  }
  return FinishMode(result, "RecordMode", "DTV_Record.grf");
}

// Common end of a mode build. The result passes through unchanged; mode only labels the log lines
// and graphFile names the saved graph.
HRESULT CDTVBuildGraph::FinishMode(HRESULT result, const char* mode, const char* graphFile) {
  if (SUCCEEDED(result)) {
    // A missing exception event is logged but does not turn a finished build into a failure.
    if (ConnectExceptionEvent() != S_OK) LogMessage(0, "[DTV][%s][ERROR] ConnectExceptionEvent Failure!", mode);
    LONG count = 0;
    GetFilterCount(&count);
    for (const std::string& name : m_vecFilterNames) LogMessage(1, "[DTV][%s][DEBUG]: Use filter name %s", mode, name.c_str());
    // At log level 2 and above the graph is entered in the Running Object Table, where graph tools
    // can attach to it, and a copy is saved to disk.
    if (ReadLogLevel() >= 2) {
      AddGraphToRot();
      SaveGraphToCurrentDir(graphFile);
    }
  } else {
    // The graph may be half built at this point, so it is closed before the error goes back.
    static_cast<ISubDigitalGraph3*>(this)->CloseVideo();
  }
  return result;
}

// Builds the Windows Media branch: profile, own decoders, sound and picture converted to what the
// profile asks, then the ASF writer and the split timer. finished stays false up to the writer, so
// the caller returns earlier errors as they are.
HRESULT CDTVBuildGraph::RecordWindowsMedia(const RecordFormatParams& parameters, ULONG splitSizeMB,
                                           IBaseFilter* videoTee, IBaseFilter* audioTee, bool* finished) {
  // Kind 10 carries a profile object, kind 8 the GUID of a profile; both sit in the same bytes.
  const bool byProfile = parameters.kind == 10;
  GUID profileId{};
  // For kind 10 these bytes are really a pointer and the GUID means nothing; each later use of
  // profileId is guarded by byProfile.
  std::memcpy(&profileId, parameters.part.bytes, sizeof(profileId));
  IWMProfile* profile = byProfile ? PointerAt<IWMProfile>(parameters.part.bytes) : nullptr;
  WMProfileInfo info{};
  HRESULT hr = byProfile ? CMSFilters::GetWMProfileInfo(profile, &info) : CMSFilters::GetWMProfileInfoByID(profileId, &info);
  // A success code other than S_OK also counts as an unsupported profile, and is returned as
  // E_FAIL.
  if (hr != S_OK) {
    LogMessage(0, "[DTV][RecordMode][ERROR]: Current WMF Profile not support");
    return FAILED(hr) ? hr : E_FAIL;
  }
  // The maker's decoders of this branch come from a holder of its own, whatever the live chain uses.
  CCorvexaFilters local;
  // Creates a filter in the local holder, adds it to the graph and links it to a tee output; the
  // result is its output pin, or null if a step failed. The row can be read only after its create
  // call. The graph takes its own reference in AddFilter, so the filter outlives local when the
  // method returns.
  auto insert = [&](HRESULT (CCorvexaFilters::*create)(), int row, LPCWSTR name, IBaseFilter* tee) -> ComPtr<IPin> {
    ComPtr<IPin> in = FreeOutput(tee);
    if (!in || FAILED((local.*create)())) return nullptr;
    ComPtr<IBaseFilter> filter = local.GetRow(row);
    ComPtr<IPin> input = FirstPinOf(filter.Get(), PINDIR_INPUT);
    if (!filter || FAILED(m_pGraphBuilder->AddFilter(filter.Get(), name)) || !input ||
        m_pGraphBuilder->ConnectDirect(in.Get(), input.Get(), nullptr) != S_OK)
      return nullptr;
    return FirstPinOf(filter.Get(), PINDIR_OUTPUT);
  };
  ComPtr<IPin> videoPin, audioPin;
  if (info.hasVideo)
    videoPin = insert(&CCorvexaFilters::CreateVideoDecoder, CCorvexaFilters::kVideoDecoderRow, u"Video Decoder", videoTee);
  // Two choices meet here: AAC or other sound, and the built-in decoder or one picked by name. If
  // the chosen decoder cannot be connected, audioPin stays null and the conversion below is
  // skipped.
  if (m_bAACAudio) {
    if (m_bZelkAACDecoder) {
      audioPin = insert(&CCorvexaFilters::CreateAACDecoder, CCorvexaFilters::kAACDecoderRow, u"AAC Audio Decoder", audioTee);
    } else if (ComPtr<IPin> in = FreeOutput(audioTee)) {
      ConnectAudioDecoderByName(m_szAACDecoderName.c_str(), in.Get(), &audioPin);
    }
  } else if (m_bZelkAudioDecoder) {
    // Both create methods fill the same row, so only the method differs with the AC-3 setting.
    audioPin = insert(m_bAC3Support ? &CCorvexaFilters::CreateAudioDecoder : &CCorvexaFilters::CreateAudioDecoderNonAC3,
                      CCorvexaFilters::kAudioDecoderRow, u"Audio Decoder", audioTee);
  } else if (ComPtr<IPin> in = FreeOutput(audioTee)) {
    ConnectAudioDecoderByName(m_szAudioDecoderName.c_str(), in.Get(), &audioPin);
  }
  // The profile fixes the sound's rate and channels, and a broadcast's seldom match: the ACM
  // Wrapper converts to them, as the writer takes nothing else.
  if (info.hasAudio && audioPin) {
    // If the wrapper cannot be inserted, the decoder's own format goes on to the writer.
    if (ComPtr<IPin> converted = ConnectAcmWrapper(audioPin.Get())) {
      // Set after the wrapper's input is connected but before its output is, so the writer meets
      // the converted format. Zero fields get defaults: a profile with 44100 Hz, 0 bits and 0
      // channels asks for 44100 Hz, 16 bits, 2 channels.
      m_MSFilters.SetACMWrapperOutputFormat(info.audioSamplesPerSec, info.audioBitsPerSample ? info.audioBitsPerSample : 16,
                                            info.audioChannels ? info.audioChannels : 2);
      audioPin = converted;
    }
  }
  if (info.hasVideo && videoPin) {
    // A scaler is wanted but not required: on failure the picture goes on in its original size.
    ComPtr<IPin> scaled;
    if (SUCCEEDED(ConnectVideoScaler(videoPin.Get(), static_cast<LONG>(info.videoWidth),
                                     static_cast<LONG>(info.videoHeight), &scaled)) && scaled)
      videoPin = scaled;
    else
      LogMessage(0, "[DTV][RecordMode][ERROR]: Create Video Scaler Fail");
  }
  *finished = true;
  // From here on errors go through FinishMode. The original profile or GUID is passed rather than
  // info, which only served to prepare the streams.
  hr = byProfile ? ConnectASFWriterByProfile(videoPin.Get(), audioPin.Get(), parameters.outputPath, profile)
                 : ConnectASFWriterByGuid(videoPin.Get(), audioPin.Get(), parameters.outputPath, profileId);
  if (FAILED(hr)) LogMessage(0, "[DTV][RecordMode][ERROR]: Connect ASF Writer fail, 0x%X", static_cast<unsigned>(hr));
  const ULONG split = WindowsMediaSplitSizeMB(splitSizeMB, RecordVolumeFileSystem(parameters.outputPath));
  // The timer is this writer's only split: without it a long recording would pass the volume's limit.
  if (StartRecordTimer(static_cast<LONG>(split)) == 0) {
    LogMessage(0, "[DTV][RecordMode][ERROR]: Start record timer fail");
    // An earlier writer error is kept; the timer's failure shows only if all went well before it.
    if (SUCCEEDED(hr)) hr = E_FAIL;
  }
  return hr;
}

// Decodes the video, scales it if asked, decodes the sound and feeds both to the H.264 record
// chain. Used for kind 9 when the broadcast itself is not H.264.
HRESULT CDTVBuildGraph::RecordH264Transcode(const RecordFormatParams& parameters, ULONG splitSizeMB,
                                            IBaseFilter* videoTee, IBaseFilter* audioTee, bool* finished) {
  H264RecordSettings settings{};
  // The settings are checked before any filter is inserted, so a refused parameter adds nothing
  // behind the tees.
  HRESULT hr = TransformH264Param(parameters, splitSizeMB, RecordVolumeFileSystem(parameters.outputPath), &settings);
  if (FAILED(hr)) {
    LogMessage(1, "[DTV][RecordH264][ENTRY]: TransformH264Param Failure 0x%08X", static_cast<unsigned>(hr));
    return hr;
  }
  ComPtr<IPin> in = FreeOutput(videoTee);
  ComPtr<IPin> videoPin;
  if (!in) return E_FAIL;
  if (FAILED(hr = InsertFilter(ChainRole::MakerVideoDecoder, in.Get(), &videoPin, false))) return hr;
  struct DownScale {
    LONG mode, width, height;
    const char* refused;
  };
  // Indexed by the host's choice less one. Choice 3 gives mode 5 at 640x480 and choice 4 the same
  // mode at 720x480; choices 1 and 2 have width 0, so no size is set for them.
  static const DownScale kDownScales[] = {
      {3, 0, 0, "[DTV][RecordH264] DownScale unsupport BOTH"},
      {4, 0, 0, "[DTV][RecordH264] DownScale unsupport 320x240"},
      {5, 640, 480, "[DTV][RecordH264] DownScale unsupport CUSTOM"},
      {5, 720, 480, "[DTV][RecordH264] DownScale unsupport CUSTOM"},
  };
  // A value outside 1 to 4, zero included, means no scaling, and the decoder's pin goes straight
  // to the encoder chain.
  const LONG choice = H264HostValue(parameters, 20);
  if (choice >= 1 && choice <= 4) {
    const DownScale& scale = kDownScales[choice - 1];
    ComPtr<IPin> scaled;
    if (FAILED(hr = ConnectDownScale(videoPin.Get(), &scaled))) return hr;
    // The filter is already in the chain by now. A refused mode is only logged and the size is
    // then left alone; the path still runs through the filter.
    if (FAILED(m_ZelkFilters.SetDownScaleMode(scale.mode)))
      LogMessage(0, "%s", scale.refused);
    else if (scale.width)
      m_ZelkFilters.SetDownScaleSize(scale.width, scale.height);
    videoPin = scaled;
  }
  ComPtr<IPin> audioPin = FreeOutput(audioTee);
  if (audioPin) {
    ComPtr<IPin> decoded;
    // Only the pin tells whether decoding worked. Each step that succeeds moves audioPin forward,
    // and one that fails leaves the pin before it in use.
    m_bAACAudio ? ConnectAACDecoder(audioPin.Get(), &decoded) : ConnectAudioDecoder(audioPin.Get(), &decoded);
    if (decoded) audioPin = decoded;
    if (ComPtr<IPin> wrapped = ConnectAcmWrapper(audioPin.Get())) audioPin = wrapped;
  }
  if (FAILED(hr = ConnectH264RecordChain(videoPin.Get(), audioPin.Get(), settings))) return hr;
  *finished = true;
  // The video chain is complete, so with finished set even a failure here is handled by
  // FinishMode.
  return m_ZelkFilters.SetMP4MultiplexerCallback(&CDTVBuildGraph::MP4MuxCallback, this);
}

// Inserts the wrapper behind a pin and returns its output, or null if it cannot. Both callers then
// keep the pin they had. The wrapper is held by m_MSFilters, so its output format can still be set
// after this returns.
ComPtr<IPin> CDTVBuildGraph::ConnectAcmWrapper(IPin* in) {
  if (!in || FAILED(m_MSFilters.CreateACMWrapper())) return nullptr;
  ComPtr<IBaseFilter> wrapper = m_MSFilters.GetACMWrapper();
  ComPtr<IPin> input = FirstPinOf(wrapper.Get(), PINDIR_INPUT);
  if (!wrapper || FAILED(m_pGraphBuilder->AddFilter(wrapper.Get(), m_MSFilters.GetACMWrapperName())) || !input ||
      m_pGraphBuilder->ConnectDirect(in, input.Get(), nullptr) != S_OK)
    return nullptr;
  return FirstPinOf(wrapper.Get(), PINDIR_OUTPUT);
}

// ---- The writers of the current mode, for the split tick and the callbacks ----

RecordWriters CDTVBuildGraph::CurrentRecordWriters() {
  RecordWriters writers;
  // The two functions are filled in only while a FileWrite filter exists. They capture this, so
  // the returned record must not outlive the graph object.
  if (!m_ZelkFilters.IsFileWriteNull()) {
    writers.fileWriteSetName = [this](LPCWSTR name) { return m_ZelkFilters.SetFileWriteFileNameW(name); };
    writers.fileWriteSetMode = [this](LONG mode, DWORD low, DWORD high) {
      return m_ZelkFilters.SetFileWriteMode(mode, low, high);
    };
  }
  // The catalogues keep their references for the mode's life, so the raw pointers stay valid.
  writers.mp4Multiplexer = m_ZelkFilters.GetMP4Multiplexer().Get();
  // Positions matter: 0 is the file writer, 2 the WAV writer, 3 the ASF writer. Position 1 is not
  // set here.
  writers.stockWriters[0] = m_MSFilters.GetFileWriter().Get();
  writers.stockWriters[2] = m_MSFilters.GetWavFileWriter().Get();
  writers.stockWriters[3] = m_MSFilters.GetASFWriter().Get();
  return writers;
}

bool CDTVBuildGraph::HasMp4Multiplexer() { return !m_ZelkFilters.IsMP4MultiplexerNull(); }

HRESULT CDTVBuildGraph::ReadFileWriteName(WCHAR* buffer, size_t chars) {
  // S_FALSE passes a SUCCEEDED test although the buffer is untouched, so callers have to compare
  // with S_OK.
  if (m_ZelkFilters.IsFileWriteNull()) return S_FALSE;
  // The filter wants the length in bytes: a buffer of 260 characters is passed as 520.
  return m_ZelkFilters.GetFileWriteFileName(buffer, static_cast<LONG>(chars * sizeof(WCHAR)));
}
