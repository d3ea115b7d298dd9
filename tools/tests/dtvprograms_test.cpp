// dtvprograms on multiplexes ffmpeg makes: the list against ffprobe, each mapped pin's bytes
// against what ffmpeg extracts from the same program; and on the virtual tuner's multiplexes,
// the NIT and TVCT fields.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>

#include "tools/tests/tool_runner.h"
#include "platform/testing/run_command.h"

namespace {

// Builds small transport streams with ffmpeg, runs the dtvprograms tool on them as a separate
// process and checks its exit status, its printed text and the files it writes. Records and Probe
// turn the tool's list and ffprobe's flat output into key-value maps, so the first test can
// compare them field by field. That test then maps single programs and compares the written
// streams with ffmpeg's copies. Each test works in its own scratch folder, so no test depends on
// another having run.
std::string Capture(const std::string& command) { return RunCommand(command); }

// The && makes the status zero only if both programs start, so a machine with just one of them
// skips the test instead of failing it.
bool HaveFfmpeg() { return std::system("ffmpeg -version > /dev/null 2>&1 && ffprobe -version > /dev/null 2>&1") == 0; }

// Radio (mp2), MPEG-2 with "eng" mp2 and "deu" AC-3, H.264 with AAC; `systemB` carries AC-3 as
// stream type 0x06 with the AC-3 descriptor instead of 0x81.
bool MakeMux(const std::string& path, bool systemB) {
  // The -map order fixes the output stream indexes that the st= lists name: 0 is Radio's sound, 1
  // to 3 are Zwei's picture and two sounds, 4 and 5 are HD's picture and sound. The muxer numbers
  // PIDs from 256 by index, so stream 2 gets PID 258, which the first test expects literally;
  // reordering the maps breaks that. The -c:a:N options count sound streams only, so a:2 is stream
  // 3. Program 3 gets no provider on purpose of the expectation below, which reads ffmpeg's
  // default "FFmpeg".
  const std::string command =
      "ffmpeg -nostdin -hide_banner -loglevel error"
      " -f lavfi -i testsrc=duration=1:size=160x120:rate=10 -f lavfi -i sine=duration=1"
      " -f lavfi -i sine=duration=1:frequency=880 -f lavfi -i sine=duration=1:frequency=440"
      " -map 3:a -map 0:v -map 1:a -map 2:a -map 0:v -map 1:a"
      " -c:a:0 mp2 -c:v:0 mpeg2video -c:a:1 mp2 -c:a:2 ac3 -c:v:1 libx264 -preset ultrafast -c:a:3 aac"
      " -metadata:s:a:1 language=eng -metadata:s:a:2 language=deu"
      " -program program_num=1:title=Radio:st=0 -program program_num=2:title=Zwei:st=1:st=2:st=3"
      " -program program_num=3:title=HD:st=4:st=5"
      " -metadata:p:0 service_provider=Corvexa -metadata:p:1 service_provider=Corvexa"
      " -mpegts_service_id 1 -mpegts_transport_stream_id 0x0401 -mpegts_original_network_id 0x0085" +
      std::string(systemB ? " -mpegts_flags system_b" : "") + " -y '" + path + "'";
  return std::system(command.c_str()) == 0;
}

// One record of the tool's list: "Name : value" lines between rows of 52 asterisks.
using Record = std::map<std::string, std::string>;
// A row of asterisks opens a new record, so the record count equals the number of such rows, and
// anything before the first row is dropped. Lines starting with "[" are passed over even if they
// contain " : ".
std::vector<Record> Records(const std::string& out) {
  std::vector<Record> records;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line == std::string(52, '*')) {
      records.emplace_back();
      continue;
    }
    const size_t colon = line.find(" : ");
    if (records.empty() || colon == std::string::npos || line.rfind("[", 0) == 0) continue;
    std::string key = line.substr(0, colon);
    // Names are padded to line up the colons. In "Service ID  : 1" the separator is found at 11,
    // the key "Service ID " loses its last space and the value starts at 14. A key of nothing but
    // spaces becomes empty, since npos + 1 is 0.
    key.erase(key.find_last_not_of(' ') + 1);
    // A name repeated within one record keeps its last value.
    records.back()[key] = line.substr(colon + 3);
  }
  return records;
}

// ffprobe's programs: "programs.program.N.key" = value.
std::map<std::string, std::string> Probe(const std::string& path) {
  std::map<std::string, std::string> values;
  std::istringstream in(Capture("ffprobe -v error -show_programs -show_streams -of flat '" + path + "'"));
  for (std::string line; std::getline(in, line);) {
    // Splitting at the first "=" leaves any later one inside the value.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    // The flat format quotes strings but not numbers, so the quotes go only where they are
    // present.
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    values[line.substr(0, eq)] = value;
  }
  return values;
}

// Base 0 accepts decimal and 0x-prefixed text alike, so "0x100" and "256" compare equal. Text
// without a number, including an empty string, gives 0.
long Number(const std::string& text) { return std::strtol(text.c_str(), nullptr, 0); }

}  // namespace

// Runs the whole comparison once per AC-3 carriage, with a new scratch folder and multiplex each
// time.
TEST(DtvPrograms, ListMatchesFfprobeAndMappedPinsMatchFfmpegsExtraction) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
  for (bool systemB : {false, true}) {
    SCOPED_TRACE(systemB ? "AC-3 as stream type 0x06" : "AC-3 as stream type 0x81");
    ScratchFolder home;
    const std::string ts = home / "mux.ts";
    ASSERT_TRUE(MakeMux(ts, systemB));
    ToolResult r = RunTool({TOOL_DTVPROGRAMS, ts, "--type", "dvbt"}, home.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("ParseDTVProgram Result"), std::string::npos);
    const auto records = Records(r.out);
    auto probe = Probe(ts);
    ASSERT_EQ(records.size(), 3u) << r.out;
    // In program order: Radio, the MPEG-2 program and the H.264 one.
    const int serviceTypes[] = {2, 1, 22};
    for (size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      // Counts from 0 while the program numbers start at 1, so program 2 is "programs.program.1.".
      // The comparison relies on both lists having the same order.
      const std::string p = "programs.program." + std::to_string(i) + ".";
      // The at() calls throw when the tool leaves a field out, which fails the test; a missing
      // ffprobe key merely reads as an empty string.
      const Record& rec = records[i];
      EXPECT_EQ(Number(rec.at("Service ID")), Number(probe[p + "program_id"]));
      EXPECT_EQ(Number(rec.at("Program map PID")), Number(probe[p + "pmt_pid"]));
      EXPECT_EQ(Number(rec.at("PCR_PID")), Number(probe[p + "pcr_pid"]));
      EXPECT_EQ(Number(rec.at("Transport stream ID")), 0x0401);
      EXPECT_EQ(Number(rec.at("Original network ID")), 0x0085);
      EXPECT_EQ(Number(rec.at("service_type")), serviceTypes[i]);
      // Zero means none found yet and is also what the tool must print for an absent kind: Radio
      // has no picture, so its Video PID is expected to be 0.
      long firstVideo = 0, firstAudio = 0;
      // Uses count() to find the end, because operator[] would insert the key it asks for.
      for (int s = 0; probe.count(p + "streams.stream." + std::to_string(s) + ".id"); ++s) {
        const std::string q = p + "streams.stream." + std::to_string(s) + ".";
        if (probe[q + "codec_type"] == "video" && !firstVideo) firstVideo = Number(probe[q + "id"]);
        if (probe[q + "codec_type"] == "audio" && !firstAudio) firstAudio = Number(probe[q + "id"]);
      }
      EXPECT_EQ(Number(rec.at("Video PID")), firstVideo);
      EXPECT_EQ(Number(rec.at("Audio PID")), firstAudio);
      const std::string names = "Service " + probe[p + "program_id"] + ": network \"\", provider \"" +
                                probe[p + "tags.service_provider"] + "\", name \"" + probe[p + "tags.service_name"] +
                                "\"";
      EXPECT_NE(r.out.find(names), std::string::npos) << names << "\n" << r.out;
    }
    EXPECT_NE(r.out.find("Service 1: network \"\", provider \"Corvexa\", name \"Radio\", type 2, video type 0, audio type 1"),
              std::string::npos);
    EXPECT_NE(r.out.find("Service 3: network \"\", provider \"FFmpeg\", name \"HD\", type 22, video type 2, audio type 3"),
              std::string::npos);

    // The AC-3 carriage differs in program 2 only.
    for (int program = systemB ? 2 : 1; program <= (systemB ? 2 : 3); ++program) {
      SCOPED_TRACE(program);
      const std::string out = home / ("p" + std::to_string(program));
      // A folder per program keeps one run's pin files from being taken for another's.
      std::filesystem::create_directory(out);
      ToolResult m = RunTool({TOOL_DTVPROGRAMS, ts, "--type", "dvbt", "--map", std::to_string(program), "--out", out},
                             home.path());
      ASSERT_EQ(m.status, 0) << m.err;
      struct Pin {
        const char* file;
        std::string selector;  // ffmpeg's stream of the program, empty when the pin stays unmapped
      };
      // Every program fills one sound pin and at most one picture pin. For program 2, a:0 is the
      // mp2 track, so its AC-3 track is checked only through the printed text below.
      const std::vector<Pin> pins = {
          {"Video.es", program == 2 ? "v:0" : ""},
          {"H264.es", program == 3 ? "v:0" : ""},
          {"Audio.es", program != 3 ? "a:0" : ""},
          {"AAC.es", program == 3 ? "a:0" : ""},
      };
      for (const Pin& pin : pins) {
        SCOPED_TRACE(pin.file);
        const std::string ours = ReadWhole(out + "/" + pin.file);
        if (pin.selector.empty()) {
          EXPECT_TRUE(ours.empty());
          continue;
        }
        const std::string theirs = out + "/ffmpeg-" + pin.file;
        // For program 2 the picture selector becomes "0:p:2:v:0". Copying into the data format
        // writes the bare stream without a container, which is what the pin file holds.
        ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -i '" + ts + "' -map 0:p:" + std::to_string(program) +
                               ":" + pin.selector + " -c copy -f data -y '" + theirs + "'")
                                  .c_str()),
                  0);
        const std::string expected = ReadWhole(theirs);
        // Without this, an extraction that yielded nothing would match an empty pin file.
        ASSERT_FALSE(expected.empty());
        // Compares inside EXPECT_TRUE so that a failure prints two sizes rather than the binary
        // contents.
        EXPECT_TRUE(ours == expected) << ours.size() << " bytes against ffmpeg's " << expected.size();
      }
      if (program == 2) {
        EXPECT_NE(m.out.find("Audio track 0: PID 258 \"eng\""), std::string::npos) << m.out;
        EXPECT_NE(m.out.find("Audio track 1: PID 259 AC-3 \"deu\""), std::string::npos) << m.out;
        // Stepping from track 0 goes to track 1 and then wraps round to track 0.
        EXPECT_NE(m.out.find("Next audio: PID 259 (track 1)\nNext audio: PID 258 (track 0)"), std::string::npos);
      }
      if (program == 3) {
        EXPECT_NE(m.out.find("Setting demux h264 video PID 260"), std::string::npos) << m.out;
      }
    }
  }
}

// Status 1 is for an unreadable file, 2 for unusable arguments. The last two calls also name a
// missing file, so they show that the argument error takes precedence.
TEST(DtvPrograms, RefusesWhatItCannotRead) {
  ScratchFolder home;
  EXPECT_EQ(RunTool({TOOL_DTVPROGRAMS, home / "missing.ts", "--type", "dvbt"}, home.path()).status, 1);
  EXPECT_EQ(RunTool({TOOL_DTVPROGRAMS, home / "missing.ts", "--type", "dvbc"}, home.path()).status, 2);
  EXPECT_EQ(RunTool({TOOL_DTVPROGRAMS, home / "missing.ts", "--type", "dvbt", "--map", "0"}, home.path()).status, 2);
}

#ifdef CORVEXA_SAMPLE_MUXES
// Runs the same DVB-T file with and without --scan: the logical channels and the network name
// appear only with it.
TEST(DtvPrograms, VirtualMultiplexesGiveTheNitAndTvctFields) {
  ScratchFolder home;
  const std::string samples = CORVEXA_SAMPLE_MUXES;
  ToolResult scan = RunTool({TOOL_DTVPROGRAMS, samples + "/dvbt-474000.ts", "--type", "dvbt", "--scan"}, home.path());
  ASSERT_EQ(scan.status, 0) << scan.err;
  auto records = Records(scan.out);
  // Two TV services and a radio one.
  ASSERT_EQ(records.size(), 3u) << scan.out;
  EXPECT_EQ(records[0].at("Logical Channel"), "5");
  EXPECT_EQ(records[1].at("Logical Channel"), "6");
  EXPECT_EQ(records[2].at("Logical Channel"), "7");
  EXPECT_NE(scan.out.find("Service 1: network \"Corvexa Terrestrisch\", provider \"Corvexa Rundfunk\", name \"Corvexa Eins\""),
            std::string::npos) << scan.out;

  ToolResult tuned = RunTool({TOOL_DTVPROGRAMS, samples + "/dvbt-474000.ts", "--type", "dvbt"}, home.path());
  ASSERT_EQ(tuned.status, 0) << tuned.err;
  records = Records(tuned.out);
  ASSERT_EQ(records.size(), 3u);
  // Without the scan the channel reads 0 and the network name is empty, though the file is the
  // same.
  EXPECT_EQ(records[0].at("Logical Channel"), "0");
  EXPECT_NE(tuned.out.find("Service 1: network \"\""), std::string::npos);

  ToolResult atsc = RunTool({TOOL_DTVPROGRAMS, samples + "/atsc-ch30.ts", "--type", "atsc"}, home.path());
  ASSERT_EQ(atsc.status, 0) << atsc.err;
  EXPECT_NE(atsc.out.find("ParseATSCProgram Result"), std::string::npos);
  records = Records(atsc.out);
  ASSERT_EQ(records.size(), 1u) << atsc.out;
  EXPECT_EQ(records[0].at("Major Channel"), "30");
  EXPECT_EQ(records[0].at("Minor Channel"), "1");
  EXPECT_EQ(records[0].at("ProgramNo."), "3");
  // The closing newline is part of the match, so an additional rating region after 5 would fail.
  EXPECT_NE(atsc.out.find("Program 3: channel 30-1, short name \"CVXA-HD\", long name \"\", rating regions 1 5\n"),
            std::string::npos) << atsc.out;
}
#endif
