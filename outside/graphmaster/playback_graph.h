// The broker's playback object: a media file (a recording, a video, a song) played in a graph of
// the graph library's base graph: the file source on FFmpeg's demultiplexers, the maker's decoders
// for what it sends compressed, and the stock renderers. It answers the base graph's interfaces
// (length, position and seeking through the source), the live control's mute, aspect and
// snapshot calls, and the AC-3 switch.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <atomic>
#include <memory>
#include <string>

#include "graph/core/cbasegraph.h"
#include "interfaces/graph_feature_interfaces.h"
#include "interfaces/graph_master_interfaces.h"
#include "interfaces/graph_option_interfaces.h"

// The program a recording carries: its video and audio PIDs with their stream types. (The file
// source now picks a transport stream's program itself, as FFmpeg reads it.)
struct RecordingStreams {
  ULONG videoPid = 0, audioPid = 0;
  BYTE videoType = 0, audioType = 0;
  bool programStream = false;  // the "PIDs" are then the PES stream ids
};
// From the first PAT and the first program's PMT in the file's first megabytes; false when
// there is no program with a stream we decode.
bool FindRecordingStreams(const std::u16string& path, RecordingStreams* streams);

class CPlaybackGraph : public CBaseGraph,
                       public IGraphMasterPlaybackGraph,
                       public IGraphMasterPlaybackGraph2,
                       public ILiveControl,
                       public IAC3AudioCfg {
 public:
  CPlaybackGraph() = default;
  ~CPlaybackGraph() override;

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;

  HRESULT PlaybackInitialize(IBaseFilter** filters, const char* path) override;
  HRESULT PlaybackClose() override;
  HRESULT GetInterface(REFIID iid, void** out) override { return QueryInterface(iid, out); }
  HRESULT PlaybackInitializeW(IBaseFilter** filters, const WCHAR* path) override;

#define CORVEXA_PLAYBACK_LIVE_SLOT(name, params) HRESULT name params override;
  CORVEXA_ILIVECONTROL_SLOTS(CORVEXA_PLAYBACK_LIVE_SLOT)
#undef CORVEXA_PLAYBACK_LIVE_SLOT

  // AC-3 sound is played only while allowed; taken at the next file.
  HRESULT EnableAC3Support(BOOL enable) override {
    ac3_ = enable ? 1 : 0;
    return S_OK;
  }

  // The file playing now (empty when closed).
  const std::u16string& FileName() const { return file_; }

 private:
  // The source's pin through its decoder (none for what the source decoded) to a renderer.
  HRESULT ConnectStream(IPin* pin);
  // The viewer's aspect choice on the picture's renderer: its shape kept (bars beside or above
  // it) or stretched over the window.
  HRESULT ApplyAspectMode();

  std::atomic<ULONG> refs_{1};
  std::u16string file_;
  LONG mute_ = 0;
  LONG volumeBeforeMute_ = 0;
  LONG aspectMode_ = 0;
  LONG ac3_ = 1;
};

CORVEXA_EXPORT_END
