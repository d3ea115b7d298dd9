// DtvSubProgramChain: what the digital graph object asks of one sub-program chain (a further
// program of the tuned multiplex decoded in its own window): building and closing, its program,
// window, picture, sound, EVR and block operations. The chain class of graph/psi answers it.
#pragma once

#include <vector>

#include "interfaces/digital_feature_interfaces.h"
#include "platform/com/comptr.h"
#include "platform/dshow/core/filter_interfaces.h"

class DtvSubProgramChain {
 public:
  virtual ~DtvSubProgramChain() = default;

  virtual HRESULT ConnectStream(IUnknown* graph, IPin* splitterPin, LONG rendererSetting, LONG defaultVideoDecoder,
                                LPCWSTR videoDecoderName, LONG defaultAudioDecoder, LPCWSTR audioDecoderName) = 0;
  virtual void CloseStream() = 0;
  virtual HRESULT SetAC3Support(LONG on) = 0;
  virtual HRESULT SetProgram(const SubProgramInfo& info, LONG h264) = 0;
  virtual HRESULT SetProgramW(const SubProgramInfoW& info, LONG h264) = 0;
  virtual HRESULT GetProgram(SubProgramInfo* info) = 0;
  virtual HRESULT SetVideoPID(LONG pid, LONG h264) = 0;
  virtual HRESULT SetAudioPID(LONG pid) = 0;
  virtual HRESULT SetAspectRatioMode(LONG mode) = 0;
  virtual HRESULT SetDXVAMode(LONG flags) = 0;
  virtual HRESULT SetBlockVideoAudio(INT block) = 0;
  virtual HRESULT GetBlockStatus(INT* block) = 0;
  // Window and picture.
  virtual HRESULT SetParentWindow(HWND owner, INT visible, INT style) = 0;
  virtual HRESULT GetVideoWindow(HWND* window) = 0;
  virtual HRESULT SetVideoRect(INT left, INT top, INT right, INT bottom) = 0;
  virtual HRESULT GetVideoRect(RECT* rect) = 0;
  virtual HRESULT IsCaptureImageSupported(INT* supported) = 0;
  virtual HRESULT CaptureImage(BYTE** picture) = 0;
  virtual HRESULT CaptureImageToFileA(const char* path) = 0;
  virtual HRESULT CaptureImageToFile(LPCWSTR path) = 0;
  virtual HRESULT SetDefaultDestPosition() = 0;
  virtual HRESULT GetSourcePosition(RECT* rect) = 0;
  virtual HRESULT SetDestPosition(INT left, INT top, INT right, INT bottom) = 0;
  virtual HRESULT GetDestPosition(RECT* rect) = 0;
  // Sound.
  virtual HRESULT SetMute(BOOL mute) = 0;
  virtual HRESULT GetMute(INT* mute) = 0;
  virtual HRESULT SetAudioMix(INT mix) = 0;
  virtual HRESULT GetAudioMix(INT* mix) = 0;
  virtual HRESULT IsAudioEffectSupported(LONG* supported) = 0;
  virtual HRESULT GetFrequencyStrength(LONG* values, LONG count) = 0;
  virtual HRESULT SetSpectrumAnalyzeState(LONG state) = 0;
  virtual HRESULT GetSpectrumAnalyzeState(LONG* state) = 0;
  virtual HRESULT SetEq(LONG enable, void* equaliser) = 0;
  virtual HRESULT GetEq(LONG* enabled, void* equaliser) = 0;
  // EVR.
  virtual HRESULT IsEVRActive(INT* active) = 0;
  virtual HRESULT EVRRepaintVideo() = 0;
  virtual HRESULT EVRSetFullScreen(BOOL on) = 0;
  virtual HRESULT EVRGetFullScreen(BOOL* on) = 0;
  virtual HRESULT EVRSetNonLinearStretch(BOOL on) = 0;
  virtual HRESULT EVRGetNonLinearStretch(BOOL* on) = 0;
  // The chain's video and audio renderers, which keep a time line of their own.
  virtual std::vector<ComPtr<IBaseFilter>> Renderers() { return {}; }
};
