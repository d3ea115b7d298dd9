// The stream-buffer rebuild against the engine: a released sink deletes its stub and backing
// files, so replaying the old stub name would hand the playback object nothing; the new sink
// relocks into that name instead.
#include <gtest/gtest.h>

#include <filesystem>

#include "graph/core/cbasegraph.h"
#include "platform/com/comptr.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/sbe/stream_buffer_config.h"
#include "platform/dshow/sbe/stream_buffer_sink.h"
#include "platform/dshow/sbe/stream_buffer_source.h"
#include "platform/dshow/testing/test_filters.h"
#include "platform/dshow/testing/test_support.h"
#include "platform/testing/process_home.h"
#include "platform/win32/utf.h"

namespace fs = std::filesystem;

namespace {

// A sink in `graph` fed by `upstream`, keeping its files in `folder`.
ComPtr<StreamBufferSink> ConnectedSink(CFilterGraph* graph, MemorySource* upstream, const fs::path& folder) {
  HKEY key = nullptr;
  EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\SbeRebuildTest", &key));
  ComPtr<StreamBufferConfig> config = MakeObject<StreamBufferConfig>();
  EXPECT_EQ(S_OK, config->SetHKEY(key));
  EXPECT_EQ(S_OK, config->SetDirectory(Utf8ToUtf16(folder.string()).c_str()));
  ComPtr<StreamBufferSink> sink = MakeObject<StreamBufferSink>();
  EXPECT_EQ(S_OK, sink->SetHKEY(key));
  RegCloseKey(key);
  EXPECT_EQ(S_OK, graph->AddFilter(sink.Get(), u"StreamBufferSink"));
  EXPECT_EQ(S_OK, graph->ConnectDirect(upstream->GetPin(0), sink->GetPin(0), nullptr));
  return sink;
}

HRESULT LoadStub(const std::u16string& stub) {
  ComPtr<StreamBufferSource> source = MakeObject<StreamBufferSource>();
  return source->Load(stub.c_str(), nullptr);
}

}  // namespace

TEST(StreamBufferRebuild, NewSinkRelocksTheStubTheReleasedSinkDeleted) {
  const fs::path home = MakeProcessHome("sbe-rebuild");
  ComPtr<CFilterGraph> graph = MakeObject<CFilterGraph>();
  ComPtr<MemorySource> upstream = MakeObject<MemorySource>();
  ASSERT_EQ(S_OK, graph->AddFilter(upstream.Get(), u"Upstream"));
  const std::u16string stub = Utf8ToUtf16((home / "1231_235959.ms").string());

  ComPtr<StreamBufferSink> first = ConnectedSink(graph.Get(), upstream.Get(), home / "buffers");
  ASSERT_EQ(S_OK, first->LockProfile(stub.c_str()));
  ASSERT_EQ(S_OK, LoadStub(stub));
  ASSERT_EQ(S_OK, graph->RemoveFilter(first.Get()));
  first = nullptr;
  // The engine cleans up after a released sink: the old name now plays nothing.
  EXPECT_FALSE(fs::exists(Utf16ToUtf8(stub)));
  EXPECT_TRUE(FAILED(LoadStub(stub)));

  ComPtr<StreamBufferSink> second = ConnectedSink(graph.Get(), upstream.Get(), home / "buffers");
  EXPECT_EQ(S_OK, CBaseGraph::RelockStreamBufferSink(second.Get(), stub.c_str()));
  EXPECT_EQ(S_OK, second->IsProfileLocked());
  EXPECT_EQ(S_OK, LoadStub(stub));
  // Locked already: nothing changes.
  EXPECT_EQ(S_FALSE, CBaseGraph::RelockStreamBufferSink(second.Get(), stub.c_str()));
  EXPECT_EQ(E_POINTER, CBaseGraph::RelockStreamBufferSink(nullptr, stub.c_str()));
  graph->RemoveFilter(second.Get());
}
