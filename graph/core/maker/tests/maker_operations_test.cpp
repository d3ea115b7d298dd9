// The catalogue's private-interface operations, checked on the calls they leave in the trace and
// on what they hand back. Filters answer as the script says.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graph/core/maker/ccorvexafilters.h"
#include "graph/core/maker/tests/maker_test_support.h"
#include "platform/com/combase.h"

namespace {

// The empty subclass only gives these tests a suite name of their own; the fixture behaviour comes
// from MakerTest.
class MakerOperations : public MakerTest {};

// The values behind the first `count` pointer arguments of a call, read while it runs.
std::vector<LONG> Pointees(const MakerCall& call, size_t count) {
  // The loop ends at the shorter of count and the argument list, so a call with too few arguments
  // gives a shorter vector and fails the comparison instead of reading past the end. It has to run
  // inside a scripted method, while the pointers the catalogue passed are still valid.
  std::vector<LONG> values;
  for (size_t i = 0; i < count && i < call.args.size(); ++i) values.push_back(*call.args[i].As<const LONG>());
  return values;
}

// ---- MPEG encoders and multiplexer ----

TEST_F(MakerOperations, VideoEncoderRateControlFollowsTheSwitch) {
  // rateCalls lists the expected calls as position and arguments, in order. With the switch at 1
  // the peak rate 9000 is not sent at all; with 0 it goes to position 13, between the calls to 15
  // and 11. An encoder that refuses the rate interface gets no rate call, yet its stream values
  // are still set.
  struct Case {
    const char* name;
    LONG rateSwitch;
    bool encoderHasRateControl;
    CallList rateCalls;
  } cases[] = {
      {"constant rate", 1, true, {{15, {1}}, {11, {1}}}},
      {"variable rate", 0, true, {{15, {0}}, {13, {9000}}, {11, {1}}}},
      {"no rate control", 0, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetMakerScript();
    ClearMakerTrace();
    CCorvexaFilters catalogue;
    ASSERT_EQ(catalogue.CreateVideoEncoder(), S_OK);
    // The refusal is scripted after the encoder was made, so creation still succeeds and only the
    // later query for rate control fails.
    if (!c.encoderHasRateControl)
      ScriptMakerQuery(CLSID_CorvexaVideoEncoder, IID_IVideoEncoderRateControl, E_NOINTERFACE);
    std::vector<LONG> streamValues;
    // S_FALSE is an answer no other step gives here, so finding it as the result below shows that
    // SetVideoEncoderParams reports this stream call. The eight values arrive by pointer and are
    // copied out before the call returns.
    ScriptMakerMethod(CLSID_CorvexaVideoEncoder, IID_IVideoEncoderStream, 4, [&](const MakerCall& call) {
      streamValues = Pointees(call, 8);
      return S_FALSE;
    });
    EXPECT_EQ(catalogue.SetVideoEncoderParams(0, 1, 6000, 15, 3, 4, 2, 2, c.rateSwitch, 9000), S_FALSE);
    EXPECT_EQ(Calls(IID_IVideoEncoderRateControl), c.rateCalls);
    EXPECT_EQ(Positions(IID_IVideoEncoderStream), std::vector<UINT>{4});
    EXPECT_EQ(streamValues, (std::vector<LONG>{0, 1, 6000, 15, 3, 4, 2, 2}));
  }
}

// The setter takes the sample rate first and the interface takes it last: 48000 moves from the
// first place to the fifth, while 9 and 0 stay second and third.
TEST_F(MakerOperations, AudioEncoderValuesArriveInTheInterfaceOrder) {
  CCorvexaFilters catalogue;
  ASSERT_EQ(catalogue.CreateAudioEncoder(), S_OK);
  EXPECT_EQ(catalogue.SetAudioEncoderParams(48000, 9, 0, 2, 2), S_OK);
  EXPECT_EQ(Calls(IID_IAudioEncoderParams), (CallList{{4, {2, 9, 0, 2, 48000}}}));

  // A failing read still fills the out values. The scripted method writes nothing and returns
  // E_FAIL, so 44100, 11, 1, 2, 2 in place of the -1s can only come from the catalogue, and the
  // caller has to look at the result to tell them from real settings.
  LONG rate = -1, bitRate = -1, stereo = -1, quality = -1, layer = -1;
  ScriptMakerMethod(CLSID_CorvexaAudioEncoder, IID_IAudioEncoderParams, 3, [](const MakerCall&) { return E_FAIL; });
  EXPECT_EQ(catalogue.GetAudioEncoderParams(&rate, &bitRate, &stereo, &quality, &layer), E_FAIL);
  EXPECT_EQ((std::vector<LONG>{rate, bitRate, stereo, quality, layer}), (std::vector<LONG>{44100, 11, 1, 2, 2}));
}

// One call to the catalogue makes two on the interface: position 4 with five audio values, then
// position 7 with the whole settings record.
TEST_F(MakerOperations, Mp3SettingsFollowTheFixedAudioValues) {
  CCorvexaFilters catalogue;
  ASSERT_EQ(catalogue.CreateAudioEncoder(), S_OK);
  Mp3EncoderSettings settings{};
  settings.values[0] = 44100;
  settings.values[8] = 2;
  EXPECT_EQ(catalogue.SetMp3EncoderParams(settings), S_OK);
  std::vector<MakerCall> calls = MakerTrace(IID_IMp3EncoderParams);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].position, 4u);
  std::vector<int64_t> fixed;
  for (const MakerArg& arg : calls[0].args) fixed.push_back(arg.value);
  EXPECT_EQ(fixed, (std::vector<int64_t>{3, 11, 1, 2, 44100}));
  EXPECT_EQ(calls[1].position, 7u);
  // The trace keeps a copy of the record's bytes. Its size is checked first so that memcmp below
  // never reads past that copy.
  ASSERT_EQ(calls[1].args[0].bytes.size(), sizeof settings);
  EXPECT_EQ(std::memcmp(calls[1].args[0].bytes.data(), &settings, sizeof settings), 0);
}

// The five properties are numbered 1 to 5 and sent in the order of the parameters. Number 3 is
// refused with E_INVALIDARG, yet 4 and 5 follow and the result is S_OK, so a caller does not learn
// of a refused property from the return value.
TEST_F(MakerOperations, MultiplexerSetsEveryPropertyEvenAfterARefusal) {
  CCorvexaFilters catalogue;
  ASSERT_EQ(catalogue.CreateMultiplexer(), S_OK);
  std::vector<std::pair<LONG, LONG>> set;
  ScriptMakerMethod(CLSID_CorvexaMultiplexer, IID_IMultiplexerProperties, 3, [&](const MakerCall& call) {
    LONG property = static_cast<LONG>(call.args[0].value);
    // The value comes by pointer, so it is read here, while the call runs; the trace would hold
    // only the address.
    set.emplace_back(property, *call.args[1].As<const LONG>());
    return property == 3 ? E_INVALIDARG : S_OK;
  });
  EXPECT_EQ(catalogue.SetMultiplexerParams(2048, 2, 0, 1, 3), S_OK);
  EXPECT_EQ(set, (std::vector<std::pair<LONG, LONG>>{{1, 2048}, {2, 2}, {3, 0}, {4, 1}, {5, 3}}));
}

// ---- TimeShift, FileWrite ----

// Each operation that hands a buffer or an out value on tests it before it looks for the filter.
TEST_F(MakerOperations, NullBuffersAreRefusedBeforeTheFilterTest) {
  // No filter is created, so the order of the two tests shows in the result: E_POINTER means the
  // pointer was looked at first, E_FAIL that the missing filter was. The catalogue calls run while
  // the table below is being initialised; the loop only compares what they returned.
  CCorvexaFilters catalogue;
  struct Case {
    const char* name;
    HRESULT result;
  } cases[] = {
      {"GetFileWriteFileName", catalogue.GetFileWriteFileName(nullptr, 260)},
      {"GetFileWriteFolder", catalogue.GetFileWriteFolder(nullptr, 260)},
      {"SetFileWriteFolder", catalogue.SetFileWriteFolder(nullptr)},
      {"SetFileWriteFileNameW", catalogue.SetFileWriteFileNameW(nullptr)},
      {"GetFileWriteSize", catalogue.GetFileWriteSize(nullptr, nullptr)},
      {"GetTimeShiftFileName", catalogue.GetTimeShiftFileName(nullptr)},
      {"GetTimeShiftStatus", catalogue.GetTimeShiftStatus(nullptr)},
      {"TimeShiftMethod12", catalogue.TimeShiftMethod12(nullptr, 1)},
      {"GetDecoderSnapshotImage", catalogue.GetDecoderSnapshotImage(nullptr, 2500)},
      {"SaveSnapshotToFileW", catalogue.SaveSnapshotToFileW(nullptr)},
      {"GetCCFileNameW", catalogue.GetCCFileNameW(nullptr, 260, nullptr, nullptr)},
      {"GetAudioMixerMute", catalogue.GetAudioMixerMute(nullptr)},
      {"GetDownScaleSize", catalogue.GetDownScaleSize(nullptr, nullptr)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, E_POINTER) << c.name;
  // These ask for the filter before the pointer: without one the answer is E_FAIL.
  EXPECT_EQ(catalogue.GetSnapshotImage(nullptr), E_FAIL);
  EXPECT_EQ(catalogue.SetCCFileName(nullptr, 0, 0), E_FAIL);
  EXPECT_EQ(catalogue.GetStreamByteCount(nullptr), E_FAIL);
  // A refusal on either path happens before any filter is reached.
  EXPECT_TRUE(MakerTrace().empty());
}

// Null is no error of its own here: the first call fails only because no filter exists yet, and
// once it does the null name goes through as 0 in the first argument.
TEST_F(MakerOperations, TimeShiftFileGoesToTheFilterAsGivenEvenNull) {
  CCorvexaFilters catalogue;
  EXPECT_EQ(catalogue.SetTimeShiftFile(nullptr, 1, 2, 3, 4, 5), E_FAIL);
  ASSERT_EQ(catalogue.CreateTimeShift(), S_OK);
  EXPECT_EQ(catalogue.SetTimeShiftFile(nullptr, 1, 2, 3, 4, 5), S_OK);
  EXPECT_EQ(Calls(IID_ITimeShiftFile), (CallList{{20, {0, 1, 2, 3, 4, 5}}}));
  EXPECT_EQ(catalogue.BeforeTimeShiftRetune(), S_OK);
  EXPECT_EQ(catalogue.AfterTimeShiftRetune(), S_OK);
  // The step before a retune uses position 24 and the one after it 23, so the order of the numbers
  // is the reverse of the order of use.
  EXPECT_EQ(Positions(IID_ITimeShiftRetune), (std::vector<UINT>{24, 23}));
  EXPECT_EQ(catalogue.SetTimeShiftPosition(0x100, 2, 1), S_OK);
  EXPECT_EQ(Calls(IID_ITimeShiftFilter), (CallList{{7, {0x100, 2, 1}}}));
}

TEST_F(MakerOperations, ReleaseFileWriteWithoutAWriterCallsNothing) {
  CCorvexaFilters catalogue;
  catalogue.ReleaseFileWrite();
  EXPECT_EQ(catalogue.IsFileWriteNull(), 1);
  EXPECT_TRUE(MakerTrace().empty());
}

// The writer is let go into a private folder under the temporary folder, gone afterwards.
TEST_F(MakerOperations, ReleaseFileWriteRedirectsIntoAScratchFolderItRemoves) {
  CCorvexaFilters catalogue;
  // The name step fails after the writer object has been made. CreateFileWriteW reports the
  // failure but keeps the writer, which is why ReleaseFileWrite below still has something to
  // redirect.
  ScriptMakerQuery(CLSID_CorvexaFileWrite, IID_IFileWriteName, E_NOINTERFACE);  // the name step fails
  EXPECT_EQ(catalogue.CreateFileWriteW(ScratchFile(u"x.mpg").c_str()), E_NOINTERFACE);
  ResetMakerScript();
  ClearMakerTrace();
  catalogue.ReleaseFileWrite();
  EXPECT_EQ(catalogue.IsFileWriteNull(), 1);
  std::vector<MakerCall> calls = MakerTrace(IID_IFileWriteControl);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].position, 3u);
  ASSERT_TRUE(calls[0].args[0].hasText);
  // The argument is the folder itself, not a file in it. Its expected parent is read from TMPDIR,
  // so that variable must be set when this test runs.
  std::filesystem::path folder(Utf16ToUtf8(calls[0].args[0].text));
  EXPECT_EQ(folder.parent_path(), std::filesystem::path(getenv("TMPDIR")));
  EXPECT_NE(folder.filename().string().find("corvexa-writer-"), std::string::npos);
  // The folder exists only for the time of the release, so by now it must be gone.
  EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(MakerOperations, FileWriteModeSetsTheModeThenTheSplitSize) {
  CCorvexaFilters catalogue;
  ASSERT_EQ(catalogue.CreateFileWriteW(ScratchFile(u"m.mpg").c_str()), S_OK);
  // Creating the writer may leave calls of its own; clearing them lets the count of two below
  // cover SetFileWriteMode alone.
  ClearMakerTrace();
  LONGLONG previousSeen = -1;
  // The mode call fails and the split call answers S_FALSE. The result is S_FALSE, so a refused
  // mode neither stops the split size from being set nor reaches the caller.
  ScriptMakerMethod(CLSID_CorvexaFileWrite, IID_IFileWriteControl, 6, [](const MakerCall&) { return E_FAIL; });
  ScriptMakerMethod(CLSID_CorvexaFileWrite, IID_IFileWriteControl, 7, [&](const MakerCall& call) {
    // The third argument points at a 64-bit value that the catalogue has set to 0 before the call;
    // previousSeen starts at -1 to tell that 0 from a callback that never ran.
    previousSeen = *call.args[2].As<LONGLONG>();
    return S_FALSE;
  });
  EXPECT_EQ(catalogue.SetFileWriteMode(1, 0xFFFFFFFFu, 0), S_FALSE);
  std::vector<MakerCall> calls = MakerTrace(IID_IFileWriteControl);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].position, 6u);
  EXPECT_EQ(calls[0].args[0].value, 1);
  EXPECT_EQ(calls[1].position, 7u);
  // The 32-bit size is widened without a sign: 0xFFFFFFFF arrives as 4294967295, not as -1.
  EXPECT_EQ(calls[1].args[0].value, 0xFFFFFFFFll);
  EXPECT_EQ(calls[1].args[1].value, 0);
  EXPECT_EQ(previousSeen, 0);
}

// ---- Stream operations ----

TEST_F(MakerOperations, CCFileNameCopiesTheSmallerOfTheSizeAnd260) {
  // written is min(size, 260), whatever the length of the name. The name has 32 characters, so
  // size 10 gives "captions-o" with no terminator, and size 1000 gives the name, its terminator
  // and the rest of the 260 bytes.
  struct Case {
    LONG size;
    size_t written;
  } cases[] = {{10, 10}, {1000, 260}, {0, 0}};
  const std::string name = "captions-of-the-evening-news.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    CCorvexaFilters catalogue;
    ASSERT_EQ(catalogue.CreateCCDump(), S_OK);
    ScriptMakerMethod(CLSID_CorvexaCCDump, IID_ICCDump, 7, [&](const MakerCall& call) {
      // The filter writes 33 bytes whatever the caller's size, so the catalogue must hand it a
      // buffer of its own; with size 10 a direct write would show as 33 changed bytes.
      std::memcpy(call.args[0].As<char>(), name.c_str(), name.size() + 1);
      return S_OK;
    });
    // The buffer is longer than the largest size, 1000, so copying too much shows up as missing #
    // marks inside the vector. Counting up to the first # works because the name contains none.
    std::vector<char> buffer(1100, '#');
    LONG p = 0, q = 0;
    EXPECT_EQ(catalogue.GetCCFileName(buffer.data(), c.size, &p, &q), S_OK);
    size_t changed = 0;
    while (changed < buffer.size() && buffer[changed] != '#') ++changed;
    EXPECT_EQ(changed, c.written);
    EXPECT_EQ(std::string(buffer.data(), std::min(c.written, name.size())), name.substr(0, std::min(c.written, name.size())));
  }
}

// VARIANT_BOOL knows true as -1, while the caller's BOOL may be any nonzero number. Setting 5 must
// therefore reach the mixer as -1, and on the way back -1 must become 1.
TEST_F(MakerOperations, AudioMixerMuteIsAVariantBool) {
  CCorvexaFilters catalogue;
  ASSERT_EQ(catalogue.CreateAudioMixer(), S_OK);
  ClearMakerTrace();
  EXPECT_EQ(catalogue.SetAudioMixerMute(5), S_OK);
  EXPECT_EQ(catalogue.SetAudioMixerMute(0), S_OK);
  EXPECT_EQ(Calls(IID_IAudioMixer), (CallList{{8, {-1}}, {8, {0}}}));

  struct Case {
    VARIANT_BOOL answer;
    BOOL expected;
  } cases[] = {{VARIANT_TRUE, 1}, {VARIANT_FALSE, 0}};
  for (const Case& c : cases) {
    ScriptMakerMethod(CLSID_CorvexaAudioMixer, IID_IAudioMixer, 9, [&](const MakerCall& call) {
      *call.args[0].As<VARIANT_BOOL>() = c.answer;
      return S_OK;
    });
    // Starting at 7, neither expected value, shows that the getter wrote the answer, above all for
    // 0.
    BOOL mute = 7;
    EXPECT_EQ(catalogue.GetAudioMixerMute(&mute), S_OK);
    EXPECT_EQ(mute, c.expected);
  }
}

// The filter's own answer is dropped: position 7 returns E_UNEXPECTED and the operation still says
// S_OK. What does come through is the result of asking for an interface, as the refused
// IPauseAudio2 shows, and that refusal leaves the filter held.
TEST_F(MakerOperations, PauseOperationsReportOnlyTheQuery) {
  CCorvexaFilters catalogue;
  ASSERT_EQ(catalogue.CreatePauseVideo(), S_OK);
  ASSERT_EQ(catalogue.CreatePauseAudio(), S_OK);
  ScriptMakerMethod(CLSID_CorvexaPauseVideo, IID_IPauseVideo, 7, [](const MakerCall&) { return E_UNEXPECTED; });
  EXPECT_EQ(catalogue.SetPauseVideoPassThrough(0), S_OK);
  EXPECT_EQ(Calls(IID_IPauseVideo), (CallList{{7, {0}}}));

  ScriptMakerQuery(CLSID_CorvexaPauseAudio, IID_IPauseAudio2, E_NOINTERFACE);
  EXPECT_EQ(catalogue.QueryPauseAudioInterface(), S_OK);
  EXPECT_EQ(catalogue.QueryPauseAudioInterface2(), E_NOINTERFACE);
  EXPECT_EQ(catalogue.IsPauseAudioNull(), 0);
}

TEST_F(MakerOperations, DownScaleAndTeletextPassTheirValues) {
  CCorvexaFilters catalogue;
  ASSERT_EQ(catalogue.CreateDownScale(), S_OK);
  ASSERT_EQ(catalogue.CreateTeletext(), S_OK);
  ClearMakerTrace();
  EXPECT_EQ(catalogue.SetDownScaleMode(5), S_OK);
  EXPECT_EQ(catalogue.SetDownScaleSize(720, 480), S_OK);
  EXPECT_EQ(catalogue.TeletextMethod3(0x100, 0, 1), S_OK);
  EXPECT_EQ(catalogue.TeletextMethod4(1), S_OK);
  // Mode and size both use position 3, each on its own interface, so they are told apart by
  // interface and not by position.
  EXPECT_EQ(Calls(IID_IDownScaleMode), (CallList{{3, {5}}}));
  EXPECT_EQ(Calls(IID_IDownScaleSize), (CallList{{3, {720, 480}}}));
  EXPECT_EQ(Calls(IID_ITeletextFilter), (CallList{{3, {0x100, 0, 1}}, {4, {1}}}));
}

// ---- Pictures ----

TEST_F(MakerOperations, SnapshotDeinterlaceModesMapAtTheBorder) {
  CCorvexaFilters catalogue;
  ASSERT_EQ(catalogue.CreateSnapshot(), S_OK);
  // Modes 0 to 3 go to the filter unchanged; 5 and -1, on either side of that range, are sent as
  // 2.
  struct SetCase {
    LONG mode;
    int64_t sent;
  } sets[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {5, 2}, {-1, 2}};
  for (const SetCase& c : sets) {
    ClearMakerTrace();
    EXPECT_EQ(catalogue.SetSnapshotDeinterlaceMode(c.mode), S_OK);
    EXPECT_EQ(Calls(IID_ISnapshotFilter), (CallList{{5, {c.sent}}})) << c.mode;
  }
  // Reading maps differently from setting: the filter's 7 and -4, outside the range, are reported
  // as 3, not 2. A value outside the range therefore does not come back the same way in both
  // directions.
  struct GetCase {
    LONG filterValue;
    LONG reported;
  } gets[] = {{0, 0}, {2, 2}, {7, 3}, {-4, 3}};
  for (const GetCase& c : gets) {
    ScriptMakerMethod(CLSID_CorvexaSnapshot, IID_ISnapshotFilter, 6, [&](const MakerCall& call) {
      *call.args[0].As<LONG>() = c.filterValue;
      return S_OK;
    });
    LONG mode = -100;
    EXPECT_EQ(catalogue.GetSnapshotDeinterlaceMode(&mode), S_OK);
    EXPECT_EQ(mode, c.reported) << c.filterValue;
  }
}

// A packed DIB in task memory as a filter hands it out.
BYTE* MakeDib(LONG width, LONG height, WORD bits, DWORD sizeImage, DWORD colorsUsed, DWORD pixelBytes) {
  // Only pictures of 8 bits or fewer carry a colour table, four bytes an entry. At 8 bits a
  // colorsUsed of 0 means the full 256 entries, 1024 bytes; 16 used colours take 64 bytes; 24-bit
  // pictures have none.
  DWORD table = (bits <= 8 ? (colorsUsed ? colorsUsed : (1u << bits)) : 0) * 4;
  // pixelBytes sets the real length and sizeImage only the header field, so a test can leave the
  // field 0 behind a full picture. Whoever receives the block frees it with CoTaskMemFree.
  auto* dib = static_cast<BYTE*>(CoTaskMemAlloc(40 + table + pixelBytes));
  // The fill marks the pixels, so a test can recognise the last byte of a copied picture.
  std::memset(dib, 0x5A, 40 + table + pixelBytes);
  auto put32 = [&](size_t at, DWORD v) { std::memcpy(dib + at, &v, 4); };
  put32(0, 40);
  put32(4, static_cast<DWORD>(width));
  // A negative height, which marks a top-down picture, keeps its bit pattern through the cast.
  put32(8, static_cast<DWORD>(height));
  WORD planes = 1;
  std::memcpy(dib + 12, &planes, 2);
  std::memcpy(dib + 14, &bits, 2);
  put32(16, 0);
  put32(20, sizeImage);
  put32(24, 0);
  put32(28, 0);
  put32(32, colorsUsed);
  put32(36, 0);
  return dib;
}

TEST_F(MakerOperations, SnapshotImageIsLaidOutFromTheDibHeader) {
  // total is 14 + 40 + table + pixels, and offset is the same without the pixels. When sizeImage
  // is 0 the pixels are worked out from rows padded to four bytes: 17 pixels at 8 bits take 20
  // bytes, three rows 60. The height counts without its sign, so 64 x -48 at 32 bits gives 12288.
  struct Case {
    const char* name;
    LONG width, height;
    WORD bits;
    DWORD sizeImage, colorsUsed, pixelBytes;
    DWORD total, offset;
  } cases[] = {
      {"24-bit with its size", 720, 576, 24, 1244160, 0, 1244160, 1244214, 54},
      {"24-bit, size left 0", 720, 576, 24, 0, 0, 1244160, 1244214, 54},
      {"32-bit top-down, size 0", 64, -48, 32, 0, 0, 64 * 48 * 4, 14 + 40 + 12288, 54},
      {"8-bit with a full colour table", 17, 3, 8, 0, 0, 20 * 3, 14 + 40 + 1024 + 60, 14 + 40 + 1024},
      {"8-bit with 16 colours used", 8, 8, 8, 64, 16, 64, 14 + 40 + 64 + 64, 14 + 40 + 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCorvexaFilters catalogue;
    ASSERT_EQ(catalogue.CreateSnapshot(), S_OK);
    ClearMakerTrace();
    ScriptMakerMethod(CLSID_CorvexaSnapshot, IID_ISnapshotFilter, 4, [&](const MakerCall& call) {
      *call.args[0].As<BYTE*>() = MakeDib(c.width, c.height, c.bits, c.sizeImage, c.colorsUsed, c.pixelBytes);
      return S_OK;
    });
    BYTE* image = nullptr;
    ASSERT_EQ(catalogue.GetSnapshotImage(&image), S_OK);
    ASSERT_NE(image, nullptr);
    DWORD total = 0, offset = 0;
    // A BMP file header keeps the file size at byte 2 and the pixel offset at byte 10. Neither is
    // aligned for a DWORD, hence memcpy.
    std::memcpy(&total, image + 2, 4);
    std::memcpy(&offset, image + 10, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(image), 2), "BM");
    EXPECT_EQ(total, c.total);
    EXPECT_EQ(offset, c.offset);
    // The last byte is still the fill from MakeDib, so the pixels were copied right to the end of
    // the stated size.
    EXPECT_EQ(image[total - 1], 0x5A);
    CoTaskMemFree(image);
    // Before the picture is fetched at position 4, position 7 is called with 2; that must stay the
    // first call on the filter.
    EXPECT_EQ(Calls(IID_ISnapshotFilter)[0], (std::pair<UINT, std::vector<int64_t>>{7, {2}}));
  }
}

TEST_F(MakerOperations, SnapshotImageRefusesAHeaderWithoutAPicture) {
  CCorvexaFilters catalogue;
  ASSERT_EQ(catalogue.CreateSnapshot(), S_OK);
  ScriptMakerMethod(CLSID_CorvexaSnapshot, IID_ISnapshotFilter, 4, [&](const MakerCall& call) {
    *call.args[0].As<BYTE*>() = MakeDib(0, 10, 24, 0, 0, 16);
    return S_OK;
  });
  // The odd pointer value shows that a failure leaves the caller's variable untouched. It must
  // never be freed or read.
  BYTE* image = reinterpret_cast<BYTE*>(0x1);
  EXPECT_EQ(catalogue.GetSnapshotImage(&image), E_FAIL);
  EXPECT_EQ(image, reinterpret_cast<BYTE*>(0x1));
}

// The filter's record has ten values and the caller's eleven. The first nine keep their places,
// index 9 becomes 0, and the filter's tenth value, 110, moves to index 10.
TEST_F(MakerOperations, H264StatisticsLeaveFieldTenEmpty) {
  CCorvexaFilters catalogue;
  ASSERT_EQ(catalogue.CreateH264Decoder(), S_OK);
  ScriptMakerMethod(CLSID_CorvexaH264Decoder, IID_IH264DecoderStatistics, 3, [](const MakerCall& call) {
    auto* record = call.args[0].As<H264DecoderStatistics>();
    for (DWORD i = 0; i < 10; ++i) record->values[i] = 101 + i;
    return S_OK;
  });
  DecoderStatistics statistics;
  // Filling with 0xEE shows that the 0 at index 9 is written and not just left over.
  std::memset(&statistics, 0xEE, sizeof statistics);
  EXPECT_EQ(catalogue.GetH264DecoderStatistics(&statistics), S_OK);
  EXPECT_EQ(std::vector<DWORD>(statistics.values, statistics.values + 11),
            (std::vector<DWORD>{101, 102, 103, 104, 105, 106, 107, 108, 109, 0, 110}));
}

// What the decoder snapshot writes, by what the decoder hands and where the file goes.
TEST_F(MakerOperations, DecoderSnapshotFileIsWrittenWholeOrReportedAsFailed) {
  // Builds a whole BMP in task memory: a 14-byte file header, then the 64 bytes of a 4 x 2 picture
  // at 24 bits, that is 40 of header and two rows of 12. sizeField goes into the header unchecked,
  // so it can claim more than the 78 bytes there are.
  auto bitmapFile = [](DWORD sizeField) {
    BYTE* dib = MakeDib(4, 2, 24, 0, 0, 24);
    auto* file = static_cast<BYTE*>(CoTaskMemAlloc(14 + 64));
    std::memset(file, 0, 14);
    file[0] = 'B';
    file[1] = 'M';
    std::memcpy(file + 2, &sizeField, 4);
    DWORD offset = 54;
    std::memcpy(file + 10, &offset, 4);
    std::memcpy(file + 14, dib, 64);
    // The picture was copied, so the first block is freed here; the returned one passes to the
    // catalogue.
    CoTaskMemFree(dib);
    return file;
  };
  // Only the first case may leave a file. In the third the header claims 4174 bytes for a 78-byte
  // image, and the answer is E_FAIL with nothing on disk, not a shortened file.
  struct Case {
    const char* name;
    std::u16string path;
    DWORD sizeField;
    HRESULT expected;
    bool written;
  } cases[] = {
      {"a file that can be written", ScratchFile(u"decoder.bmp"), 78, S_OK, true},
      {"a folder that does not exist", ScratchFile(u"missing/decoder.bmp"), 78, E_FAIL, false},
      {"a size field past the image", ScratchFile(u"long.bmp"), 78 + 4096, E_FAIL, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCorvexaFilters catalogue;
    ASSERT_EQ(catalogue.CreateVideoDecoder(), S_OK);
    ScriptMakerMethod(CLSID_CorvexaVideoDecoder, IID_IVideoDecoderImage, 3, [&](const MakerCall& call) {
      *call.args[0].As<BYTE*>() = bitmapFile(c.sizeField);
      return S_OK;
    });
    EXPECT_EQ(catalogue.SaveDecoderSnapshotToFile(c.path.c_str(), 2500), c.expected);
    std::filesystem::path path(Utf16ToUtf8(c.path));
    EXPECT_EQ(std::filesystem::exists(path), c.written);
    if (c.written) {
      EXPECT_EQ(std::filesystem::file_size(path), 78u);
    }
  }
  CCorvexaFilters catalogue;
  ASSERT_EQ(catalogue.CreateVideoDecoder(), S_OK);
  ClearMakerTrace();
  EXPECT_EQ(catalogue.SaveDecoderSnapshotToFile(u"", 2500), E_FAIL);
  EXPECT_EQ(catalogue.SaveDecoderSnapshotToFileA(nullptr, 2500), E_FAIL);
  // Both refusals come before the decoder is asked for a picture.
  EXPECT_TRUE(MakerTrace().empty());
}

TEST_F(MakerOperations, RendererMethodFiveAnswersSOkWhateverTheRenderer) {
  CCorvexaFilters catalogue;
  ASSERT_EQ(catalogue.CreateVideoRenderer(), S_OK);
  // The scripted E_FAIL is swallowed: VideoRendererMethod5 answers S_OK all the same, so its
  // result says nothing about the renderer.
  ScriptMakerMethod(CLSID_CorvexaVideoRenderer, IID_IVideoRendererControl, 5, [](const MakerCall&) { return E_FAIL; });
  LONG value = 0;
  EXPECT_EQ(catalogue.VideoRendererMethod5(&value), S_OK);
  EXPECT_EQ(catalogue.VideoRendererMethod11(7), S_OK);
  // The 7 passed in reaches the renderer as 0.
  EXPECT_EQ(Calls(IID_IVideoRendererControl).back(), (std::pair<UINT, std::vector<int64_t>>{11, {0}}));
  // No decoder was created in this test, and the answer is then 0, not an error code.
  EXPECT_EQ(catalogue.IsDecoderResolutionSupported(1920, 1080), 0);
}

}  // namespace
