// CRendererBase: one input pin, samples shown at their time on the graph clock. While paused
// the first sample is shown at once (the preroll frame) and held until the graph runs; late
// samples can be dropped; end of stream reaches the graph as EC_COMPLETE once running.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <memory>
#include <mutex>

#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/base/cbaseinputpin.h"
#include "platform/win32/clock.h"

class CRendererBase;

// Live streams carry times from anywhere on the 26-hour PTS line; renderers that share one base
// play them from "now", keeping audio and video in step. A sample far from the base (a loop or
// jump in the stream) moves the base. Where a picture renderer shares the base, the picture
// sets it: its first picture is shown as soon as it is decoded, and the sound joins on the
// picture's time line (sound before the first picture is let go, unless no picture comes within
// a second of the sound's own time). Sound that comes behind the line moves the line back to it,
// and a sample far ahead of it (a stream that leapt forward) starts a new one: a live stream never
// catches up, so late sound would never be heard.
class CStreamTimeBase {
 public:
  explicit CStreamTimeBase(REFERENCE_TIME lead = 3000000) : m_lead(lead) {}

  struct Mapped {
    REFERENCE_TIME time = 0;  // on the graph's stream-time line
    bool first = false;       // this picture set the base: show it at once
    bool early = false;       // sound before the picture's base: not played
  };
  // The sample's time on the graph's stream-time line.
  Mapped Map(REFERENCE_TIME sampleTime, REFERENCE_TIME streamNow, bool picture = false);
  // A picture renderer shares this base.
  void ExpectPicture() {
    std::lock_guard guard(m_lock);
    m_expectPicture = true;
  }

  static constexpr REFERENCE_TIME kSoundAloneAfter = 10000000;  // 1 s of sound without a picture
  // Sound this far behind the line moves it, so that the sound comes kSoundAhead before its time.
  static constexpr REFERENCE_TIME kSoundBehind = 1000000;  // 100 ms
  static constexpr REFERENCE_TIME kSoundAhead = 1000000;

 private:
  std::mutex m_lock;
  bool m_set = false;
  bool m_expectPicture = false;
  bool m_soundSeen = false;
  REFERENCE_TIME m_firstSound = 0;
  REFERENCE_TIME m_base = 0;
  REFERENCE_TIME m_lead;
};

class CRendererInputPin : public CBaseInputPin {
 public:
  CRendererInputPin(CRendererBase* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName);

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;

 private:
  CRendererBase* m_pRenderer;
};

class CRendererBase : public CBaseFilter {
 public:
  CRendererBase(const char* pName, IUnknown* pUnk, REFCLSID clsid, LPCWSTR pinName);
  ~CRendererBase() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME tStart) override;

  // Type checks and the new type, from the pin (also for a type a sample carries).
  virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
  virtual HRESULT SetMediaType(const CMediaType* pmt) = 0;
  // Shows or plays one sample. `preroll`: the picture shown while paused.
  virtual HRESULT Render(IMediaSample* pSample, bool preroll) = 0;
  // Late samples (more than this behind the clock) are not rendered; 0 renders every one.
  virtual REFERENCE_TIME LateLimit() const { return 0; }
  // Samples are passed on this far ahead of their time (a sound device's queue).
  virtual REFERENCE_TIME RenderAhead() const { return 0; }
  virtual void OnFlush() {}
  // Interfaces a face answers on an input pin (stream 0 is the main pin).
  virtual HRESULT PinQueryInterface(int /*stream*/, REFIID /*riid*/, void** /*ppv*/) { return E_NOINTERFACE; }
  virtual void OnStop() {}

  HRESULT ReceiveSample(IMediaSample* pSample);
  HRESULT EndOfStreamArrived();
  void BeginFlushArrived();
  void EndFlushArrived();

  // Shared by the renderers of one program; none keeps sample times as they are.
  void SetTimeBase(std::shared_ptr<CStreamTimeBase> base) {
    if (base && ShowsPictures()) base->ExpectPicture();
    m_timeBase = std::move(base);
  }
  // A picture renderer sets a shared time base (the sound follows it).
  virtual bool ShowsPictures() const { return false; }

  ULONGLONG RenderedCount() const { return m_rendered; }
  ULONGLONG DroppedCount() const { return m_dropped; }

 protected:
  // The stream time now on the graph clock; false without a clock or while not running.
  bool StreamTimeNow(REFERENCE_TIME* now);
  // While Render runs: the stream time the sample is due at (after the time base's mapping);
  // negative for an untimed sample.
  REFERENCE_TIME DueTime() const { return m_due; }

  CCritSec m_lock;
  std::unique_ptr<CRendererInputPin> m_pin;

 private:
  enum class Wait { Due, Abort };
  Wait WaitUntilDue(REFERENCE_TIME start);
  Wait WaitWhilePaused();
  void SendCompleteIfDue();

  std::shared_ptr<CStreamTimeBase> m_timeBase;
  REFERENCE_TIME m_due = -1;
  ClockCondition m_wake;  // stop, run, pause and flush wake a waiting sample
  bool m_flushing = false;
  bool m_eosPending = false;
  bool m_completeSent = false;
  ULONGLONG m_rendered = 0;
  ULONGLONG m_dropped = 0;
  // Stream time of the last shown sample; none yet while negative.
  REFERENCE_TIME m_lastShown = -1;
};

CORVEXA_EXPORT_END
