// A transport stream made by ffmpeg runs through the section collector and the parsers;
// libdvbpsi decodes the same stream, and both must agree with what ffmpeg was asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "graph/psi/dvb_text.h"
#include "graph/psi/psi_parse.h"
#include "graph/psi/tests/dvbpsi_oracle.h"
#include "outside/psiparser/psi_parser_collector.h"
#include "platform/win32/utf.h"

namespace {

// A scratch directory that lives as long as the object, so it is removed even when a failed ASSERT
// leaves the test early.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "psi-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, which is why pattern is a mutable string. On
    // failure the path stays empty; the test asserts on that and the destructor then removes
    // nothing.
    path_ = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A file that cannot be opened yields empty bytes, which the size check in the test catches.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(FfmpegStream, PatPmtAndSdtAgreeWithFfmpegAndLibdvbpsi) {
  if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not installed";
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  std::string ts = dir.path() + "/out.ts";
  // The service, stream and network ids all differ, so a parser that took one field for another
  // would fail the checks below. The name carries a two-byte UTF-8 letter to exercise text
  // decoding.
  std::string command =
      "ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i testsrc=duration=1:size=160x120:rate=10"
      " -f lavfi -i sine=duration=1 -c:v mpeg2video -c:a mp2"
      " -mpegts_service_id 0x1234 -mpegts_transport_stream_id 0x0ABC -mpegts_original_network_id 0x0085"
      " -mpegts_pmt_start_pid 0x1000 -mpegts_start_pid 0x0100"
      " -metadata service_provider='Corvexa Test' -metadata service_name='Kan\xC3\xA4l Eins' -y '" + ts + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  Bytes stream = ReadFile(ts);
  ASSERT_GT(stream.size(), 188u * 10);

  // A piece of 1000 bytes is five packets of 188 and 60 bytes of a sixth, so the collector has to
  // join packets across calls.
  auto collector = MakeComObject<CPSIParserCollector>();
  // Fed in odd-sized pieces, as a streaming thread would get them.
  for (size_t i = 0; i < stream.size(); i += 1000)
    collector->Collector().PushPackets(stream.data() + i, std::min<size_t>(1000, stream.size() - i));

  CPSIParse parse;
  PSISectionHandle handle{};
  ASSERT_EQ(collector->GetPATSection(0, &handle), S_OK);
  // The section is parsed between Get and Release; the checks afterwards read only the parsed
  // record, never the handle's bytes.
  PATInfo pat;
  ASSERT_TRUE(parse.ParsePAT(handle.Section, handle.Length, pat));
  collector->ReleasePATSection(&handle);
  EXPECT_EQ(pat.TransportStreamId, 0x0ABC);
  ASSERT_EQ(pat.Programs.size(), 1u);
  EXPECT_EQ(pat.Programs[0].ProgramNumber, 0x1234);
  EXPECT_EQ(pat.Programs[0].PID, 0x1000);

  ASSERT_EQ(collector->GetPMTSection(0x1000, 0x1234, &handle), S_OK);
  PMTInfo pmt;
  ASSERT_TRUE(parse.ParsePMT(handle.Section, handle.Length, pmt));
  collector->ReleasePMTSection(&handle);

  LONG count = 0;
  ASSERT_EQ(collector->GetSDTSectionCount(0, &count), S_OK);
  ASSERT_EQ(count, 1);
  ASSERT_EQ(collector->GetSDTSection(0, 0, &handle), S_OK);
  SDTInfo sdt;
  ASSERT_TRUE(parse.ParseSDT(handle.Section, handle.Length, sdt));
  collector->ReleaseSDTSection(&handle);
  EXPECT_EQ(sdt.TransportStreamId, 0x0ABC);
  EXPECT_EQ(sdt.OriginalNetworkId, 0x0085);
  ASSERT_EQ(sdt.Services.size(), 1u);
  EXPECT_EQ(sdt.Services[0].ServiceId, 0x1234);
  // The command names no service type, so this is ffmpeg's default, digital television.
  EXPECT_EQ(sdt.Services[0].ServiceType, 1);
  EXPECT_EQ(sdt.Services[0].ProviderName, u"Corvexa Test");
  EXPECT_EQ(sdt.Services[0].ServiceName, u"Kan\u00e4l Eins");

  DvbpsiDecoder patOracle(DvbpsiDecoder::Kind::PAT);
  patOracle.Push(stream, 0x0000);
  ASSERT_FALSE(patOracle.pats.empty());
  EXPECT_EQ(pat.TransportStreamId, patOracle.pats[0]->i_ts_id);
  EXPECT_EQ(pat.VersionNumber, patOracle.pats[0]->i_version);
  EXPECT_EQ(pat.Programs[0].PID, patOracle.pats[0]->p_first_program->i_pid);

  DvbpsiDecoder pmtOracle(DvbpsiDecoder::Kind::PMT, 0x1234);
  pmtOracle.Push(stream, 0x1000);
  ASSERT_FALSE(pmtOracle.pmts.empty());
  const dvbpsi_pmt_t* theirs = pmtOracle.pmts[0];
  EXPECT_EQ(pmt.ProgramNumber, theirs->i_program_number);
  EXPECT_EQ(pmt.PCRPID, theirs->i_pcr_pid);
  size_t n = 0;
  // Streams are matched by PID, not by position. The count in n then shows that our parser
  // reported no stream that libdvbpsi lacks.
  for (const dvbpsi_pmt_es_t* es = theirs->p_first_es; es; es = es->p_next, ++n) {
    auto ours = std::find_if(pmt.Streams.begin(), pmt.Streams.end(), [&](const PMTStream& s) { return s.ElementaryPID == es->i_pid; });
    ASSERT_NE(ours, pmt.Streams.end()) << es->i_pid;
    EXPECT_EQ(ours->StreamType, es->i_type);
  }
  EXPECT_EQ(n, pmt.Streams.size());
  // The first stream takes the value of -mpegts_start_pid, and its type follows from -c:v
  // mpeg2video.
  EXPECT_EQ(pmt.Streams.at(0).ElementaryPID, 0x0100);
  EXPECT_EQ(pmt.Streams.at(0).StreamType, 0x02);  // MPEG-2 video

  DvbpsiDecoder sdtOracle(DvbpsiDecoder::Kind::Tables);
  // The SDT travels on PID 0x0011. Its decoder is attached by the demux callback, hence the Tables
  // kind.
  sdtOracle.Push(stream, 0x0011);
  ASSERT_FALSE(sdtOracle.sdts.empty());
  EXPECT_EQ(sdt.OriginalNetworkId, sdtOracle.sdts[0]->i_network_id);
  // The decoded form remains owned by its descriptor and goes when the oracle deletes the SDT, so
  // it must not be freed here.
  dvbpsi_service_dr_t* dr = dvbpsi_DecodeServiceDr(sdtOracle.sdts[0]->p_first_service->p_first_descriptor);
  ASSERT_NE(dr, nullptr);
  // Both sides pass through our own DecodeDVBText, so this compares where the fields begin and
  // end. The character decoding itself is covered by the literal names above.
  EXPECT_EQ(sdt.Services[0].ServiceName, DecodeDVBText(dr->i_service_name, dr->i_service_name_length));
  EXPECT_EQ(sdt.Services[0].ProviderName, DecodeDVBText(dr->i_service_provider_name, dr->i_service_provider_name_length));
}
