// The media-time-only seeking answers the graph and the stream-buffer source share: formats other
// than media time are refused everywhere, conversions pass media time through unchanged, and
// CheckCapabilities keeps what the seeker has of what was asked.
#include <gtest/gtest.h>

#include "platform/com/comptr.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/sbe/stream_buffer_source.h"

namespace media_time_seeking_test {

// A format the seekers do not know.
const GUID kFrameFormat = TIME_FORMAT_FRAME;

// The answers expected from IsFormatSupported, IsUsingTimeFormat and SetTimeFormat for one format.
// The two questions answer an unknown format with S_FALSE, which is still a success code; only
// setting it is an error.
struct FormatRow {
  const GUID* format;  // null: the call is given no format
  HRESULT supported, using_, set;
};
constexpr FormatRow kFormats[] = {
    {&TIME_FORMAT_MEDIA_TIME, S_OK, S_OK, S_OK},
    {&kFrameFormat, S_FALSE, S_FALSE, E_INVALIDARG},
    {nullptr, E_POINTER, E_POINTER, E_POINTER},
};

struct ConvertRow {
  const GUID* target;
  const GUID* source;
  HRESULT result;
};
// A null format on either side stands for the current one, which is media time here, so those rows
// convert as well. An unknown format on one side is enough to refuse the call.
constexpr ConvertRow kConversions[] = {
    {&TIME_FORMAT_MEDIA_TIME, &TIME_FORMAT_MEDIA_TIME, S_OK},
    {nullptr, &TIME_FORMAT_MEDIA_TIME, S_OK},
    {&TIME_FORMAT_MEDIA_TIME, nullptr, S_OK},
    {nullptr, nullptr, S_OK},
    {&kFrameFormat, &TIME_FORMAT_MEDIA_TIME, E_INVALIDARG},
    {&TIME_FORMAT_MEDIA_TIME, &kFrameFormat, E_INVALIDARG},
};

// Creates a T and returns its seeking interface. The local object pointer drops its reference on
// return, so the returned pointer is what keeps the object alive. If the interface is not there,
// the result is null, which the callers assert on.
template <class T>
ComPtr<IMediaSeeking> SeekerOf() {
  HRESULT hr = S_OK;
  ComPtr<T> object(new T(nullptr, &hr));
  ComPtr<IMediaSeeking> seeking;
  object->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
  return seeking;
}

TEST(MediaTimeSeeking, TheGraphAndTheStreamBufferSourceKnowMediaTimeOnly) {
  const ComPtr<IMediaSeeking> seekers[] = {SeekerOf<CFilterGraph>(), SeekerOf<StreamBufferSource>()};
  for (const ComPtr<IMediaSeeking>& seeking : seekers) {
    ASSERT_TRUE(seeking);
    for (const FormatRow& row : kFormats) {
      // Compares addresses, not GUID values; this works because the table row stores the address
      // of kFrameFormat itself.
      SCOPED_TRACE(row.format == nullptr ? "no format" : row.format == &kFrameFormat ? "frames" : "media time");
      EXPECT_EQ(seeking->IsFormatSupported(row.format), row.supported);
      EXPECT_EQ(seeking->IsUsingTimeFormat(row.format), row.using_);
      EXPECT_EQ(seeking->SetTimeFormat(row.format), row.set);
    }
    // Starts from the wrong format, so a call that returns S_OK without writing anything is
    // caught. The media time answer also shows that the refused SetTimeFormat calls above changed
    // nothing.
    GUID format = kFrameFormat;
    EXPECT_EQ(seeking->GetTimeFormat(&format), S_OK);
    EXPECT_EQ(format, TIME_FORMAT_MEDIA_TIME);
    format = kFrameFormat;
    EXPECT_EQ(seeking->QueryPreferredFormat(&format), S_OK);
    EXPECT_EQ(format, TIME_FORMAT_MEDIA_TIME);
    EXPECT_EQ(seeking->GetTimeFormat(nullptr), E_POINTER);
    for (const ConvertRow& row : kConversions) {
      LONGLONG target = -1;
      EXPECT_EQ(seeking->ConvertTimeFormat(&target, row.target, 123456789, row.source), row.result);
      // The target is compared only where the conversion succeeds; after a refusal its content is
      // left open.
      if (row.result == S_OK) {
        EXPECT_EQ(target, 123456789);
      }
    }
    EXPECT_EQ(seeking->ConvertTimeFormat(nullptr, nullptr, 1, nullptr), E_POINTER);
  }
}

TEST(MediaTimeSeeking, CheckCapabilitiesKeepsWhatTheSeekerHasOfWhatWasAsked) {
  struct Row {
    DWORD asked;
    HRESULT result;
    DWORD kept;
  };
  constexpr DWORD kBackwards = AM_SEEKING_CanPlayBackwards;  // no source here plays backwards
  constexpr Row kRows[] = {
      {AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetDuration, S_OK,
       AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetDuration},
      {AM_SEEKING_CanSeekAbsolute | kBackwards, S_FALSE, AM_SEEKING_CanSeekAbsolute},
      {kBackwards, E_FAIL, 0},
  };
  const ComPtr<IMediaSeeking> source = SeekerOf<StreamBufferSource>();
  ASSERT_TRUE(source);
  for (const Row& row : kRows) {
    // CheckCapabilities reads the request from caps and writes the answer back into it. Asked for
    // absolute seeking and backwards play, it leaves absolute seeking and returns S_FALSE; asked
    // for backwards play alone, it leaves 0 and returns E_FAIL.
    DWORD caps = row.asked;
    EXPECT_EQ(source->CheckCapabilities(&caps), row.result) << row.asked;
    EXPECT_EQ(caps, row.kept) << row.asked;
  }
  EXPECT_EQ(source->CheckCapabilities(nullptr), E_POINTER);
  // A graph nothing in seeks says so rather than claiming no capability.
  const ComPtr<IMediaSeeking> graph = SeekerOf<CFilterGraph>();
  // Only the return code is checked for the graph, not what becomes of caps.
  DWORD caps = AM_SEEKING_CanSeekAbsolute;
  EXPECT_EQ(graph->CheckCapabilities(&caps), E_NOTIMPL);
}

}  // namespace media_time_seeking_test
