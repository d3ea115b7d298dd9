// CDTVStream: one sub-program (multi-view) chain inside the digital graph's filter graph. It hangs
// on a free output of the transport-stream splitter and runs a demultiplexer, video decoder
// (MPEG-2 or H.264, switched on the fly), video renderer (VMR-7, VMR-9 or EVR), audio decoder,
// audio effect (Wave Effect, else Audio Mixer) and audio renderer of its own. Not a COM object:
// the digital graph owns an array of chains and reaches each by index. No lock; every operation
// runs on the caller's thread.
#pragma once

#include <cstdint>
#include <vector>

#include "graph/core/maker/ccorvexafilters.h"
#include "graph/core/msfilters.h"
#include "interfaces/sub_program_records.h"
#include "platform/com/comptr.h"
#include "platform/dshow/core/evr_interfaces.h"
#include "platform/dshow/core/filter_interfaces.h"
#include "platform/dshow/core/graph_interfaces.h"
#include "platform/dshow/core/renderer_interfaces.h"
#include "platform/user/user_types.h"

// The window class of a chain's own EVR window.
inline constexpr const char16_t* kSubVideoRendererClass = u"SubVideoRenderer";
inline constexpr const char16_t* kSubVideoWindowTitle = u"Corvexa Video Window";
// CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC | CS_BYTEALIGNCLIENT.
inline constexpr UINT kSubVideoClassStyle = 0x102B;

class CDTVStream {
 public:
  CDTVStream();
  virtual ~CDTVStream();
  CDTVStream(const CDTVStream&) = delete;
  CDTVStream& operator=(const CDTVStream&) = delete;

  // ---- virtual operations, in slot order after the destructor ----
  virtual HRESULT ConnectEVR(IPin* upstream);
  virtual HRESULT IsEVRActive(int* active);
  virtual HRESULT EVRRepaintVideo();
  virtual HRESULT EVRSetFullScreen(BOOL fullScreen);
  virtual HRESULT EVRGetFullScreen(BOOL* fullScreen);
  virtual HRESULT EVRSetNonLinearStretch(BOOL stretch);
  virtual HRESULT EVRGetNonLinearStretch(BOOL* stretch);
  virtual HRESULT CreateVideoWindow4EVR(int ignored, int style);
  virtual HRESULT DeleteVideoWindow4EVR();
  virtual HRESULT RegisterWindowClass4EVR(HWND owner);
  virtual HRESULT UnregisterWindowClass4EVR();

  // ---- the chain ----
  // Builds the whole chain on `splitterPin`; a failing step leaves what was built in the graph.
  HRESULT ConnectStream(IUnknown* graph, IPin* splitterPin, int rendererSetting, int defaultVideoDecoder,
                        LPCWSTR videoDecoderName, int defaultAudioDecoder, LPCWSTR audioDecoderName);
  void CloseStream();
  HRESULT SetAC3Support(int ac3);
  // S_OK whatever the PID mapping answers; the record is stored in any case.
  HRESULT SetProgram(SubProgramInfo program, int h264);
  HRESULT SetProgramW(SubProgramInfoW program, int h264);
  HRESULT GetProgram(SubProgramInfo* program);
  HRESULT SetVideoPID(int pid, int h264);
  HRESULT SetAudioPID(int pid);
  HRESULT SwitchVideoDec(int h264);
  // Bit 0 MPEG-2 DXVA, bit 1 H.264 DXVA.
  HRESULT SetDXVAMode(int flags);
  HRESULT GetDXVAFlags(int* flags);
  HRESULT SetBlockVideoAudio(int block);
  HRESULT GetBlockStatus(int* block);

  // ---- window and position ----
  HRESULT SetParentWindow(HWND owner, int visible, int style);
  HRESULT GetVideoWindow(HWND* window);
  HRESULT SetVideoRect(int left, int top, int right, int bottom);
  HRESULT GetVideoRect(RECT* rect);
  HRESULT SetDefaultDestPosition();
  HRESULT GetSourcePosition(RECT* rect);
  HRESULT SetDestPosition(int left, int top, int right, int bottom);
  HRESULT GetDestPosition(RECT* rect);
  HRESULT SetAspectRatioMode(int keep);

  // ---- pictures: bitmap-file blocks from CoTaskMemAlloc, freed by the caller ----
  HRESULT IsCaptureImageSupported(int* supported);
  HRESULT CaptureImage(BYTE** image);
  HRESULT CaptureImageToFileA(const char* path);
  HRESULT CaptureImageToFile(LPCWSTR path);

  // ---- sound ----
  HRESULT SetMute(BOOL mute);
  HRESULT GetMute(int* mute);
  // -1 left, 1 right, anything else both.
  HRESULT SetAudioMix(int mix);
  HRESULT GetAudioMix(int* mix);
  HRESULT IsAudioEffectSupported(int* supported);
  HRESULT GetFrequencyStrength(LONG* values, LONG count);
  HRESULT SetSpectrumAnalyzeState(LONG on);
  HRESULT GetSpectrumAnalyzeState(LONG* on);
  HRESULT SetEq(LONG enable, float* gains);
  HRESULT GetEq(LONG* enable, float* gains);

  // ---- what the host and tests read ----
  HWND OwnerWindow() const { return m_hOwnerWnd; }
  HWND VideoWindow() const { return m_hVideoWnd; }
  ATOM ClassAtom() const { return m_classAtom; }
  int IsH264() const { return m_bH264; }
  IBaseFilter* Demultiplexer() const { return m_pDemux.Get(); }
  CCorvexaFilters& MakerFilters() { return m_makerFilters; }
  CMSFilters& StockFilters() { return m_msFilters; }

  // Finding or creating the demultiplexer's output pins (name null: by media type).
  HRESULT GetMpeg2VideoPin(IPin** pin, LPCWSTR name, BOOL unconnectedOnly);
  HRESULT GetH264VideoPin(IPin** pin, LPCWSTR name, BOOL unconnectedOnly);
  HRESULT GetAudioPin(IPin** pin, LPCWSTR name, BOOL unconnectedOnly);

 protected:
  // The build steps: each takes the upstream output pin and hands back the new filter's output.
  HRESULT ConnectMpeg2VideoDecoder(IPin* upstream, IPin** decoderOut, IPin** captionOut);
  HRESULT ConnectNamedVideoDecoder(LPCWSTR name, IPin* upstream, IPin** decoderOut, IPin** captionOut);
  HRESULT ConnectH264VideoDecoder(IPin* upstream, IPin** decoderOut);
  HRESULT ConnectAudioDecoder(IPin* upstream, IPin** decoderOut);
  HRESULT ConnectNamedAudioDecoder(LPCWSTR name, IPin* upstream, IPin** decoderOut);
  HRESULT InsertWaveEffect(IPin* upstream, IPin** effectOut);
  HRESULT InsertAudioMixer(IPin* upstream, IPin** mixerOut);
  HRESULT ConnectVMR(IPin* upstream, int vmr9);
  HRESULT ConnectAudioRenderer(IPin* upstream, IReferenceClock** clock);

  static LRESULT SubVideoWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  // Members in the order the chain keeps them.
  HWND m_hOwnerWnd = nullptr;
  ComPtr<IBaseFilter> m_pDemux;
  ComPtr<IGraphBuilder> m_pGraph;
  ComPtr<IVideoWindow> m_pVideoWindow;
  ComPtr<IBasicVideo> m_pBasicVideo;
  ComPtr<IBasicAudio> m_pBasicAudio;
  CCorvexaFilters m_makerFilters;
  CMSFilters m_msFilters;
  SubProgramInfoW m_program{};
  ComPtr<IPin> m_pMpeg2DecoderOut;
  ComPtr<IPin> m_pH264DecoderOut;
  ComPtr<IPin> m_pRendererIn;
  int m_bH264 = 0;
  int m_bAC3 = 1;
  int m_bVista = 0;
  ComPtr<IBaseFilter> m_pNamedVideoDecoder;
  ComPtr<IMFVideoDisplayControl> m_pDisplayControl;
  ComPtr<IMFVideoMixerControl> m_pMixerControl;
  HWND m_hVideoWnd = nullptr;
  ATOM m_classAtom = 0;
  WNDCLASSEXW m_windowClass{};
  HINSTANCE m_classInstance = nullptr;
  int m_windowStyle = 0;
  int m_visible = 0;
  int m_block = 0;
  int m_savedVideoPID = 0;
  int m_savedAudioPID = 0;
  int m_mpeg2DXVA = 0;
  int m_h264DXVA = 0;

 private:
  HRESULT ReadRendererImage(std::vector<BYTE>* file);
};
