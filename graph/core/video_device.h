// CVideoDevice: the video capture devices and BDA receiver components of the system, listed by
// friendly name and device path part, one of each kind bound by name or position; and the
// capture-pin format functions chosen by pin category.
#pragma once

#include <string>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/dshow/core/filter_interfaces.h"

struct VideoDeviceEntry {
  std::string name;  // at most 127 bytes
  std::string path;  // the device path part of the display name
};

// The part of a display name from after the first "?\" (else from its second character) up to
// the first "{"; empty when there is no "{" after that start.
std::string DevicePathPart(const std::string& displayName);

class CVideoDevice {
 public:
  static constexpr size_t kNameUnits = 128;  // terminating zero included
  static constexpr size_t kPathBytes = 260;

  CVideoDevice();
  virtual ~CVideoDevice();
  CVideoDevice(const CVideoDevice&) = delete;
  CVideoDevice& operator=(const CVideoDevice&) = delete;

  int GetCaptureDeviceCount() const { return static_cast<int>(m_capture.list.size()); }
  HRESULT GetCaptureDeviceList(std::vector<VideoDeviceEntry>* list) const;
  HRESULT SelectCaptureDevice(LPCWSTR name) { return SelectByName(m_capture, name); }
  HRESULT SelectCaptureDeviceA(const char* name) { return SelectByNameA(m_capture, name); }
  // Position counts from 1.
  HRESULT SelectCaptureDeviceByIndex(int position) { return SelectByIndex(m_capture, position); }
  ComPtr<IBaseFilter> GetCaptureDevice() const { return m_capture.filter; }
  const std::u16string& GetCaptureDeviceName() const { return m_capture.name; }
  const std::string& GetCaptureDevicePath() const { return m_capture.path; }
  BOOL IsCaptureDeviceNull() const { return m_capture.filter ? FALSE : TRUE; }
  void ReleaseCaptureDevice() { Release(m_capture); }

  int GetReceiverCount() const { return static_cast<int>(m_receiver.list.size()); }
  HRESULT GetReceiverList(std::vector<VideoDeviceEntry>* list) const;
  HRESULT SelectReceiver(LPCWSTR name) { return SelectByName(m_receiver, name); }
  HRESULT SelectReceiverA(const char* name) { return SelectByNameA(m_receiver, name); }
  HRESULT SelectReceiverByIndex(int position) { return SelectByIndex(m_receiver, position); }
  ComPtr<IBaseFilter> GetReceiver() const { return m_receiver.filter; }
  const std::u16string& GetReceiverName() const { return m_receiver.name; }
  const std::string& GetReceiverPath() const { return m_receiver.path; }
  BOOL IsReceiverNull() const { return m_receiver.filter ? FALSE : TRUE; }
  void ReleaseReceiver() { Release(m_receiver); }

  HRESULT SetCaptureFormat(GUID pinCategory, GUID subtype, int32_t width, int32_t height);
  HRESULT SetCaptureFrameRate(GUID pinCategory, double framesPerSecond);
  HRESULT GetCaptureSize(GUID pinCategory, int32_t* width, int32_t* height);

 private:
  struct Kind {
    const GUID* category;
    ComPtr<IBaseFilter> filter;
    std::u16string name;
    std::string path;
    std::vector<VideoDeviceEntry> list;
  };
  static void List(Kind& kind);
  static void Release(Kind& kind);
  static HRESULT SelectByName(Kind& kind, LPCWSTR name);
  static HRESULT SelectByNameA(Kind& kind, const char* name);
  static HRESULT SelectByIndex(Kind& kind, int position);

  Kind m_capture;
  Kind m_receiver;
};

// The first output pin of the filter whose pin category is `pinCategory`; E_FAIL when none has it.
HRESULT SetPinFormatByCategory(IBaseFilter* filter, GUID pinCategory, GUID subtype, int32_t width, int32_t height);
HRESULT SetPinFrameRateByCategory(IBaseFilter* filter, GUID pinCategory, double framesPerSecond);
// Reads a VIDEOINFOHEADER or VIDEOINFOHEADER2 format; E_FAIL for other formats.
HRESULT GetPinSizeByCategory(IBaseFilter* filter, GUID pinCategory, int32_t* width, int32_t* height);
