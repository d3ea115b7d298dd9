// What the IP sink tests share: a private home, the recording adapter, entries and samples.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "filters/ipsink/IPSinkMessage.h"
#include "interfaces/ipsink_interfaces.h"
#include "outside/zelketh/zelketh.h"
#include "platform/com/comptr.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/core/streaming_interfaces.h"

using Mac = zelketh::MacAddress;

// Points the adapter at no TAP and clears its trace and multicast list.
void UseRecordingAdapter();

// Frames of the adapter's send controls, in order, each as the bytes of one batch.
std::vector<std::vector<BYTE>> SentBatches();
// The frames of a batch block ([length][frame] records); empty on a malformed block.
std::vector<std::vector<BYTE>> FramesOf(const std::vector<BYTE>& batch);

IPSinkEntry EntryFor(const Mac& mac, DWORD inUse = 1, DWORD counter = 0);
std::vector<BYTE> FrameTo(const Mac& mac, size_t length, BYTE fill = 0xAB);

// Message boxes of the module, collected while it lives.
class MessageLog {
 public:
  MessageLog();
  ~MessageLog();
  std::vector<std::string> lines;  // "caption: text"
};

// A sample over test-owned bytes.
class FakeSample final : public IMediaSample {
 public:
  explicit FakeSample(std::vector<BYTE> bytes) : bytes_(std::move(bytes)) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IMediaSample) {
      *ppv = static_cast<IMediaSample*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetPointer(BYTE** ppBuffer) override {
    *ppBuffer = bytes_.data();
    return S_OK;
  }
  LONG GetSize() override { return static_cast<LONG>(bytes_.size()); }
  HRESULT GetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return VFW_E_SAMPLE_TIME_NOT_SET; }
  HRESULT SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return S_OK; }
  HRESULT IsSyncPoint() override { return S_OK; }
  HRESULT SetSyncPoint(BOOL) override { return S_OK; }
  HRESULT IsPreroll() override { return S_FALSE; }
  HRESULT SetPreroll(BOOL) override { return S_OK; }
  LONG GetActualDataLength() override { return static_cast<LONG>(bytes_.size()); }
  HRESULT SetActualDataLength(LONG) override { return S_OK; }
  HRESULT GetMediaType(AM_MEDIA_TYPE** pp) override {
    *pp = nullptr;
    return S_FALSE;
  }
  HRESULT SetMediaType(AM_MEDIA_TYPE*) override { return S_OK; }
  HRESULT IsDiscontinuity() override { return S_FALSE; }
  HRESULT SetDiscontinuity(BOOL) override { return S_OK; }
  HRESULT GetMediaTime(LONGLONG*, LONGLONG*) override { return VFW_E_MEDIA_TIME_NOT_SET; }
  HRESULT SetMediaTime(LONGLONG*, LONGLONG*) override { return S_OK; }

 private:
  std::vector<BYTE> bytes_;
};
