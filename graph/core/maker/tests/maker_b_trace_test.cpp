// The catalogue's operations on the recording-chain, decoder, caption, video-processing, 3D,
// sender, audio-effect and plug-in filters, read from the stand-ins' trace: what each call
// passes, in which order, and what it answers when a filter is missing or refuses.
// The 3D, sender, audio-effect and plug-in filters are in maker_b_trace_more_test.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "graph/core/graph_log.h"
#include "graph/core/maker/ccorvexafilters.h"
#include "graph/core/maker/maker_ops_b.h"
#include "interfaces/maker_filter_classes.h"
#include "outside/makerfilters/maker_filters.h"
#include "outside/makerfilters/maker_trace.h"
#include "platform/com/combase.h"
#include "platform/testing/process_home.h"
#include "platform/win32/debug.h"
#include "platform/win32/utf.h"
#include "graph/core/maker/tests/maker_b_trace.h"

namespace maker_b_trace {

// Runs during static initialisation, before main and so before the first test body, so code that
// reads either variable during a test gets this directory. The last argument, 1, makes setenv
// replace a value inherited from the environment.
const std::filesystem::path kHome = [] {
  auto home = MakeProcessHome("maker_b_trace");
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
  return home;
}();

}  // namespace maker_b_trace

namespace {

using maker_b_trace::MakerB;

// ---- H.264 encoder ----

struct PropertyWrite {
  // Holds copies taken inside the handler, because the comparison happens only after
  // SetH264EncoderParams has returned.
  GUID property;
  VARTYPE type;
  LONG value;
};

// Position 3 is the property write: its handler collects GUID, variant type and value, while the
// trace shows which calls stand around the writes. The two cases differ only in the twelfth
// argument. At 0 all 21 properties are written; at 1 the two aspect properties drop out and 19
// remain. Argument order is not write order: 2997, the tenth argument, is the fourth and fifth
// write.
TEST_F(MakerB, H264ValuesBecomeTheTwentyOnePropertyWritesInOrder) {
  std::vector<PropertyWrite> writes;
  ScriptMakerMethod(CLSID_CorvexaH264Encoder, IID_IH264EncoderProperties, 3, [&](const MakerCall& call) {
    const auto* variant = call.args[1].As<VARIANT>();
    writes.push_back({*call.args[0].As<GUID>(), variant->vt, variant->lVal});
    return S_OK;
  });
  const struct {
    const char* name;
    LONG value12;
    size_t writes;
  } cases[] = {{"aspect given", 0, 21}, {"no aspect", 1, 19}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(filters.CreateH264Encoder(), S_OK);
    // Both records are emptied after the creation, so neither the previous case nor calls made
    // while the filter was created can count as writes of this one.
    writes.clear();
    ClearMakerTrace();
    EXPECT_EQ(filters.SetH264EncoderParams(77, 30, 1, 30, 2, 3, 2000, 4000, 1, 2997, 2, c.value12, 4, 3, 0), S_OK);
    // Begin first, end with 0 last.
    const auto calls = MakerTrace(IID_IH264EncoderProperties);
    // ASSERT rather than EXPECT, because front() and back() below are undefined on an empty
    // vector.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.front().position, 6u);
    EXPECT_EQ(calls.back().position, 7u);
    EXPECT_EQ(Args(calls.back()), std::vector<int64_t>{0});
    // Both bit rates go in as thousands and are written out in full: 2000 becomes 2000000 and 4000
    // becomes 4000000. H264_ASPECT_UNSET receives the twelfth argument unchanged, and it is
    // written in both cases.
    const std::vector<std::pair<const GUID*, LONG>> expected = {
        {&H264_PROFILE, 77},       {&H264_LEVEL, 30},
        {&H264_PROPERTY_3, 1},     {&H264_FRAME_RATE, 2997},
        {&H264_PROPERTY_5, 2997},  {&H264_ASPECT_UNSET, c.value12},
        {&H264_ASPECT_X, 4},       {&H264_ASPECT_Y, 3},
        {&H264_GOP_LENGTH, 30},    {&H264_PROPERTY_10, 2},
        {&H264_B_PICTURES, 2},     {&H264_RATE_CONTROL, 3},
        {&H264_BIT_RATE, 2000000}, {&H264_PEAK_BIT_RATE, 4000000},
        {&H264_PROPERTY_15, 0},    {&H264_PROPERTY_16, 0},
        {&H264_PROPERTY_17, 1},    {&H264_PROPERTY_18, 0},
        {&H264_PROPERTY_19, 0},    {&H264_PROPERTY_20, 1},
        {&H264_PROPERTY_21, 0},
    };
    // Stops the case on a wrong count, since the loop indexes writes without a bounds check of its
    // own.
    ASSERT_EQ(writes.size(), c.writes);
    size_t at = 0;
    for (size_t row = 0; row < expected.size(); ++row) {
      // row runs over all 21 expected entries from 0, while at counts only what was really
      // written. Skipping rows 6 and 7 without advancing at keeps the two in step: with value12 at
      // 1, row 8, the GOP length, is compared with writes[6].
      if (c.value12 != 0 && (row == 6 || row == 7)) continue;  // the aspect pair
      EXPECT_EQ(writes[at].property, *expected[row].first) << "order " << row + 1;
      EXPECT_EQ(writes[at].type, 22) << "order " << row + 1;
      EXPECT_EQ(writes[at].value, expected[row].second) << "order " << row + 1;
      ++at;
    }
  }
}

// An empty member and a filter without the properties interface are told apart here: the first
// gives E_POINTER, the second S_OK with no call made. S_OK from this operation therefore does not
// prove that the encoder took the values. The AAC and MP4 operations answer E_FAIL in the second
// situation.
TEST_F(MakerB, H264ParamsAnswerOkWithoutTheInterfaceAndPointerWhenEmpty) {
  EXPECT_EQ(filters.SetH264EncoderParams(77, 30, 0, 30, 2, 2, 2000, 0, 0, 2997, 2, 1, 0, 0, 0), E_POINTER);
  ScriptMakerQuery(CLSID_CorvexaH264Encoder, IID_IH264EncoderProperties, E_NOINTERFACE);
  ASSERT_EQ(filters.CreateH264Encoder(), S_OK);
  EXPECT_EQ(filters.SetH264EncoderParams(77, 30, 0, 30, 2, 2, 2000, 0, 0, 2997, 2, 1, 0, 0, 0), S_OK);
  EXPECT_TRUE(MakerTrace(IID_IH264EncoderProperties).empty());
}

// ---- AAC encoder ----

TEST_F(MakerB, AacBlockIsTheNineteenArgumentsWhateverTheFilterFilledIn) {
  // Position 3 reads the current block from the filter. Filling it with 0x55 makes any field that
  // the operation fails to overwrite show up in the comparison of the written bytes.
  ScriptMakerMethod(CLSID_CorvexaAACEncoder, IID_IAACEncoderParams, 3, [](const MakerCall& call) {
    std::memset(call.args[0].As<AACEncoderBlock>(), 0x55, sizeof(AACEncoderBlock));
    return S_OK;
  });
  std::vector<BYTE> written;
  // Position 4 writes the block. The bytes are copied here and compared after the operation has
  // returned.
  ScriptMakerMethod(CLSID_CorvexaAACEncoder, IID_IAACEncoderParams, 4, [&](const MakerCall& call) {
    const auto* block = call.args[0].As<BYTE>();
    written.assign(block, block + sizeof(AACEncoderBlock));
    // 7 has the failure bit clear and is not S_OK, so the test can tell a result that is passed
    // through from a fixed S_OK.
    return HRESULT(0x00000007);  // the write's own result comes back
  });
  EXPECT_EQ(filters.SetAACEncoderParams(48000, 1, 128000, 1, 1, 24000, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1),
            E_POINTER);
  ASSERT_EQ(filters.CreateAACEncoder(), S_OK);
  // The ninth to sixteenth arguments carry the numbers 9 to 16, so two swapped fields in that
  // stretch would show in the comparison.
  EXPECT_EQ(filters.SetAACEncoderParams(48000, 1, 128000, 1, 1, 24000, 0, 100, 9, 10, 11, 12, 13, 14, 15, 16, 1, 0, 1),
            HRESULT(7));
  // The order matters: position 5 is called first, then the block is read and then written. The
  // earlier call on the empty member added nothing to this list.
  EXPECT_EQ(Positions(IID_IAACEncoderParams), (std::vector<UINT>{5, 3, 4}));
  const LONG expected[19] = {48000, 1, 128000, 1, 1, 24000, 0, 100, 9, 10, 11, 12, 13, 14, 15, 16, 1, 0, 1};
  // Nineteen LONGs of four bytes make 76. The size is asserted first because memcmp reads 76 bytes
  // from written.
  ASSERT_EQ(written.size(), 76u);
  EXPECT_EQ(std::memcmp(written.data(), expected, 76), 0);

  ScriptMakerQuery(CLSID_CorvexaAACEncoder, IID_IAACEncoderParams, E_NOINTERFACE);
  ASSERT_EQ(filters.CreateAACEncoder(), S_OK);
  // A filter that lacks the parameter interface gives E_FAIL, where the empty member above gave
  // E_POINTER.
  EXPECT_EQ(filters.SetAACEncoderParams(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), E_FAIL);
}

// ---- MP4 multiplexer ----

TEST_F(MakerB, Mp4PropertiesGoInOrderAndStopAtTheFirstFailure) {
  std::vector<std::pair<LONG, LONG>> seen;  // property, value (8: whether the pointer came unchanged)
  const char16_t* path = u"/tmp/record.mp4";
  LONG failAt = 0;
  ScriptMakerMethod(CLSID_CorvexaMP4Multiplexer, IID_IMP4MultiplexerProperties, 3, [&](const MakerCall& call) {
    const LONG property = static_cast<LONG>(call.args[0].value);
    // The second argument is read in two ways. For property 8 it is the path pointer itself,
    // compared by address and not by text; for the other properties it points to a LONG.
    const LONG value = property == 8 ? (call.args[1].As<const char16_t>() == path ? 1 : 0) : *call.args[1].As<LONG>();
    seen.emplace_back(property, value);
    // The pair is recorded before the refusal, so a refused property is still the last entry in
    // the expected list.
    return property == failAt ? E_ACCESSDENIED : S_OK;
  });
  ASSERT_EQ(filters.CreateMP4Multiplexer(), S_OK);
  // A null path is turned away before the first write, even though the filter exists, so the
  // multiplexer is not left half configured.
  EXPECT_EQ(filters.SetMP4MultiplexerParams(3, 2, 0, nullptr), E_POINTER);
  EXPECT_TRUE(seen.empty());
  // With the arguments 3 and 2, property 5 gets the 3, property 2 gets the 2, and property 1 gets
  // 1. A split of 0 is turned into -1 for property 7, while 700 passes unchanged. failAt 0 matches
  // none of the properties written, so it means no refusal.
  const struct {
    const char* name;
    LONG split, failAt;
    HRESULT result;
    std::vector<std::pair<LONG, LONG>> writes;
  } cases[] = {
      {"split 0 is no limit", 0, 0, S_OK, {{8, 1}, {7, -1}, {1, 1}, {2, 2}, {5, 3}}},
      {"split in MB", 700, 0, S_OK, {{8, 1}, {7, 700}, {1, 1}, {2, 2}, {5, 3}}},
      {"property 1 refused", 0, 1, E_ACCESSDENIED, {{8, 1}, {7, -1}, {1, 1}}},
      {"the path refused", 0, 8, E_ACCESSDENIED, {{8, 1}}},
  };
  for (const auto& c : cases) {
    seen.clear();
    failAt = c.failAt;
    EXPECT_EQ(filters.SetMP4MultiplexerParams(3, 2, c.split, path), c.result) << c.name;
    EXPECT_EQ(seen, c.writes) << c.name;
  }
}

// Does nothing because only its address matters: the test compares the pointer that reached the
// filter and does not expect a call.
void FileNamed(LPCWSTR, void*) {}

TEST_F(MakerB, Mp4CallbackIsOneRecordOfTwoNativePointers) {
  MP4FileCallbackRecord record{};
  ScriptMakerMethod(CLSID_CorvexaMP4Multiplexer, IID_IMP4MultiplexerProperties, 3, [&](const MakerCall& call) {
    // The record travels as property 16. It is copied out here, since the checks run after the
    // operation has returned.
    if (call.args[0].value == 16) record = *call.args[1].As<MP4FileCallbackRecord>();
    return S_OK;
  });
  int context = 0;
  EXPECT_EQ(filters.SetMP4MultiplexerCallback(&FileNamed, &context), E_POINTER);
  ASSERT_EQ(filters.CreateMP4Multiplexer(), S_OK);
  // Both pointers are required: a null callback and a null context each give E_POINTER, the same
  // answer as the empty member above.
  EXPECT_EQ(filters.SetMP4MultiplexerCallback(nullptr, &context), E_POINTER);
  EXPECT_EQ(filters.SetMP4MultiplexerCallback(&FileNamed, nullptr), E_POINTER);
  EXPECT_EQ(filters.SetMP4MultiplexerCallback(&FileNamed, &context), S_OK);
  EXPECT_EQ(record.callback, &FileNamed);
  EXPECT_EQ(record.context, &context);
  // The record must stay exactly two pointers wide, with no further field or padding, because it
  // is handed to the filter as raw memory.
  static_assert(sizeof(MP4FileCallbackRecord) == 2 * sizeof(void*));
  // With a filter present but its properties interface refused, the three multiplexer setters
  // agree on E_FAIL.
  ScriptMakerQuery(CLSID_CorvexaMP4Multiplexer, IID_IMP4MultiplexerProperties, E_NOINTERFACE);
  ASSERT_EQ(filters.CreateMP4Multiplexer(), S_OK);
  EXPECT_EQ(filters.SetMP4MultiplexerCallback(&FileNamed, &context), E_FAIL);
  EXPECT_EQ(filters.SetMP4MultiplexerParams(3, 2, 0, u"x"), E_FAIL);
  EXPECT_EQ(filters.SetMP4MultiplexerProperty10(1), E_FAIL);
}

// ---- stream counter of the exception events ----

void OnEvent(DWORD, void*) {}

// An empty member gives E_FAIL here, not the E_POINTER of the encoder operations. The trace must
// hold exactly two calls, which also shows that the two attempts before the creation reached no
// filter.
TEST_F(MakerB, StreamCounterStateAndCallbackReachTheEventInterface) {
  EXPECT_EQ(filters.SetStreamCountState(2), E_FAIL);
  EXPECT_EQ(filters.SetExceptionCallback(&OnEvent, nullptr), E_FAIL);
  ASSERT_EQ(filters.CreateStreamCount2(), S_OK);
  int context = 0;
  EXPECT_EQ(filters.SetStreamCountState(2), S_OK);
  EXPECT_EQ(filters.SetExceptionCallback(&OnEvent, &context), S_OK);
  const auto calls = MakerTrace(IID_IStreamCountEvents);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].position, 3u);
  EXPECT_EQ(Args(calls[0]), std::vector<int64_t>{2});
  EXPECT_EQ(calls[1].position, 4u);
  // Trace arguments are kept as integers, so the context's address is cast before comparing.
  EXPECT_EQ(calls[1].args[1].value, reinterpret_cast<intptr_t>(&context));
  ScriptMakerQuery(CLSID_CorvexaStreamCount, IID_IStreamCountEvents, E_NOINTERFACE);
  ASSERT_EQ(filters.CreateStreamCount2(), S_OK);
  EXPECT_EQ(filters.SetStreamCountState(0), E_FAIL);
}

// ---- caption decoder ----

// A caption decoder that keeps its properties by number and notes each write.
class CaptionProperties : public MakerB {
 protected:
  // Position 3 stores a property and position 4 reads it back, both through a pointer to LONG.
  // Reading a number that was not stored before gives E_INVALIDARG, so a getter succeeds only for
  // properties that a setter or the test itself put into store.
  void SetUp() override {
    MakerB::SetUp();
    ScriptMakerMethod(CLSID_CorvexaDTVCCDecoder, IID_IDTVCCDecoder, 3, [this](const MakerCall& call) {
      const LONG number = LONG(call.args[0].value), value = *call.args[1].As<LONG>();
      store[number] = value;
      writes.emplace_back(number, value);
      return S_OK;
    });
    ScriptMakerMethod(CLSID_CorvexaDTVCCDecoder, IID_IDTVCCDecoder, 4, [this](const MakerCall& call) {
      auto found = store.find(LONG(call.args[0].value));
      if (found == store.end()) return E_INVALIDARG;
      *call.args[1].As<LONG>() = found->second;
      return S_OK;
    });
    ASSERT_EQ(filters.CreateDTVCCDecoder(), S_OK);
  }
  // Keeps its values from one case to the next within a test; writes is the log that the tests
  // clear between cases.
  std::map<LONG, LONG> store;
  std::vector<std::pair<LONG, LONG>> writes;
};

TEST_F(CaptionProperties, ModesWriteTheirPropertiesAndReadBack) {
  // Property 0x60000000 holds 1, 2 or 4 for modes 0, 1 and 2. Mode 0 drops its value, so the 7
  // reads back as 0. Mode 1 stores its value less one in 0x60000009 and adds it again on reading:
  // 4 is stored as 3 and read as 4. Mode 2 stores its value unchanged in 0x60000001.
  const struct {
    LONG mode, value;
    std::vector<std::pair<LONG, LONG>> writes;
    LONG readValue;  // what the getter gives back as channel or service
  } cases[] = {
      {0, 7, {{0x60000000, 1}}, 0},
      {1, 1, {{0x60000000, 2}, {0x60000009, 0}}, 1},
      {1, 4, {{0x60000000, 2}, {0x60000009, 3}}, 4},
      {2, 5, {{0x60000000, 4}, {0x60000001, 5}}, 5},
  };
  for (const auto& c : cases) {
    writes.clear();
    EXPECT_EQ(filters.SetDTVCCDecoderProperty(c.mode, c.value), S_OK) << "mode " << c.mode;
    EXPECT_EQ(writes, c.writes) << "mode " << c.mode;
    LONG mode = -1, value = -1;
    // The stored mode decides which second property is read. In the last case 0x60000009 still
    // holds 3 from the case before, yet the getter must give 5.
    EXPECT_EQ(filters.GetDTVCCDecoderProperty(&mode, &value), S_OK) << "mode " << c.mode;
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(value, c.readValue) << "mode " << c.mode;
  }
  writes.clear();
  EXPECT_EQ(filters.SetDTVCCDecoderProperty(3, 1), E_FAIL);
  EXPECT_EQ(filters.SetDTVCCDecoderProperty(-1, 1), E_FAIL);
  EXPECT_TRUE(writes.empty()) << "an unknown mode writes nothing";
}

// The values 0, 3 and 8 are put straight into store, past the setter, because it writes only 1, 2
// or 4. The outs start at 42 and 43, so a getter that wrote before judging the mode would be
// noticed.
TEST_F(CaptionProperties, UnknownStoredModeLeavesTheOutsAlone) {
  for (LONG stored : {0, 3, 8}) {
    store[0x60000000] = stored;
    LONG mode = 42, value = 43;
    EXPECT_EQ(filters.GetDTVCCDecoderProperty(&mode, &value), E_FAIL) << stored;
    EXPECT_EQ(mode, 42);
    EXPECT_EQ(value, 43);
  }
  LONG value = 0;
  // The store still holds mode 8, which would give E_FAIL, so E_POINTER shows that the null check
  // wins.
  EXPECT_EQ(filters.GetDTVCCDecoderProperty(nullptr, &value), E_POINTER);
}

TEST_F(CaptionProperties, AttributesMapToTheirPropertiesInTableOrder) {
  // The mapping is not a plain offset: attribute 4 goes to 0x60000006 and attribute 5 to
  // 0x60000005, and after attribute 6 the numbers jump from 0x60000007 to 0x6000000A. Property
  // 0x60000009, left out here, is the one mode 1 uses.
  const LONG properties[] = {0x60000002, 0x60000003, 0x60000004, 0x60000006, 0x60000005,
                             0x60000007, 0x6000000A, 0x6000000B, 0x6000000C, 0x6000000D};
  for (LONG attribute = 1; attribute <= 10; ++attribute) {
    writes.clear();
    EXPECT_EQ(filters.SetDTVCCAttribute(attribute, 100 + attribute), S_OK);
    EXPECT_EQ(writes, (std::vector<std::pair<LONG, LONG>>{{properties[attribute - 1], 100 + attribute}}));
    LONG value = -1;
    // The getter takes the attribute by pointer and is given the loop counter itself, so it must
    // leave the number as it was.
    EXPECT_EQ(filters.GetDTVCCAttribute(&attribute, &value), S_OK);
    EXPECT_EQ(value, 100 + attribute) << "attribute " << attribute;
  }
  // The nearest numbers on either side of the valid range 1 to 10.
  for (LONG outside : {0, 11}) {
    LONG value = 0;
    writes.clear();
    EXPECT_EQ(filters.SetDTVCCAttribute(outside, 1), E_FAIL);
    EXPECT_EQ(filters.GetDTVCCAttribute(&outside, &value), E_FAIL);
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(writes.empty());
  }
}

// ---- video processing ----

TEST_F(MakerB, ScalingCapabilityWordGivesTheComputeLevel) {
  // The handler captures this by reference, so each case changes the filter's answer without
  // scripting the method again.
  DWORD word = 0;
  ScriptMakerMethod(CLSID_CorvexaVideoScalingSZ, IID_IGpuScaling, 7, [&](const MakerCall& call) {
    *call.args[0].As<DWORD>() = word;
    return E_UNEXPECTED;  // the method's own result is not used
  });
  // The level is the 16 bits from bit 8 up, given only when the low four bits of the top byte are
  // not all zero. 0x0FABCD00 gives 0xABCD; 0xF0FFFFFF gives 0, because only the upper half of its
  // top byte is set; 0x02000000 passes the test but carries level 0.
  const struct {
    DWORD word;
    LONG level;
  } cases[] = {
      {0x01001200, 0x12}, {0x0100FF00, 0xFF}, {0x0FABCD00, 0xABCD}, {0x08000100, 1},
      {0x00FFFF00, 0},    {0xF0FFFFFF, 0},    {0x000000FF, 0},      {0x02000000, 0},
  };
  ASSERT_EQ(filters.CreateVideoScalingSZ(), S_OK);
  for (const auto& c : cases) {
    word = c.word;
    // Starts at -1 so that an expected 0 has to be written by the operation.
    LONG level = -1;
    EXPECT_EQ(filters.GetScalingCapability(&level), S_OK) << std::hex << c.word;
    EXPECT_EQ(level, c.level) << std::hex << c.word;
  }
  EXPECT_EQ(filters.GetScalingCapability(nullptr), E_POINTER);
}

TEST_F(MakerB, ScalingCapabilityOnAnEmptyMemberMakesAFilterForTheQuestionOnly) {
  ScriptMakerMethod(CLSID_CorvexaVideoScalingSZ, IID_IGpuScaling, 7, [](const MakerCall& call) {
    *call.args[0].As<DWORD>() = 0x01000500;
    return S_OK;
  });
  LONG level = -1;
  EXPECT_EQ(filters.GetScalingCapability(&level), S_OK);
  EXPECT_EQ(level, 5);
  EXPECT_EQ(Positions(IID_IGpuScaling), std::vector<UINT>{7});
  // The answer came from a filter that was not kept: the member is as empty as before the
  // question.
  EXPECT_TRUE(filters.IsVideoScalingSZNull());
  ScriptMakerCreation(CLSID_CorvexaVideoScalingSZ, REGDB_E_CLASSNOTREG);
  // When that filter cannot be made either, the answer is E_FAIL and level is reset to 0 instead
  // of keeping the 5 read before.
  EXPECT_EQ(filters.GetScalingCapability(&level), E_FAIL);
  EXPECT_EQ(level, 0);
}

TEST_F(MakerB, ScalingOperationsReportTheQueryAndTestTheMember) {
  ScalingAlgorithm algorithm{0x10000002, nullptr, 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(filters.SetScalingAlgorithm(algorithm), E_FAIL) << "an empty member is tested";
  ScriptMakerMethod(CLSID_CorvexaVideoScalingSZ, IID_IGpuScaling, 3, [](const MakerCall&) { return E_FAIL; });
  ASSERT_EQ(filters.CreateVideoScalingSZ(), S_OK);
  // Position 3 is scripted to fail, yet the operation reports S_OK, because its result tells only
  // whether the interface was obtained.
  EXPECT_EQ(filters.SetScalingSize(720, 480, 1280, 720, 4, 3, 16, 9), S_OK) << "a refused size is not seen";
  EXPECT_EQ(Args(MakerTrace(IID_IGpuScaling).back()), (std::vector<int64_t>{720, 480, 1280, 720, 4, 3, 16, 9}));
  EXPECT_EQ(filters.SetScalingAlgorithm(algorithm), S_OK);
  // The algorithm reaches the filter as one whole record, so the trace holds as many bytes as the
  // struct has.
  EXPECT_EQ(MakerTrace(IID_IGpuScaling).back().args[0].bytes.size(), sizeof(ScalingAlgorithm));
  EXPECT_EQ(filters.GetScalingSize(nullptr), E_POINTER);
  EXPECT_EQ(filters.GetScalingAlgorithm(nullptr), E_POINTER);
  ScriptMakerQuery(CLSID_CorvexaVideoScalingSZ, IID_IGpuScaling, E_NOINTERFACE);
  ASSERT_EQ(filters.CreateVideoScalingSZ(), S_OK);
  // The failed query's own code comes back here, not a general E_FAIL.
  EXPECT_EQ(filters.SetScalingAlgorithm(algorithm), E_NOINTERFACE);
}

TEST_F(MakerB, OsdPositionsReachTheImageMixerUnchanged) {
  EXPECT_EQ(filters.ImageMixerOsdOperation(7, 1, 2, 0), E_FAIL);
  ASSERT_EQ(filters.CreateImageMixer(), S_OK);
  // The mixer reads these words as its records and indexes: the script answers for it, the trace
  // still shows what reached it.
  for (UINT position = 3; position <= 14; ++position)
    ScriptMakerMethod(CLSID_CorvexaImageMixer, IID_IImageMixer, position, [](const MakerCall&) { return S_OK; });
  // Each position takes the first so many of the three operands: position 5 receives all three,
  // position 6 only big and -2, and position 14 none.
  const struct {
    int position;
    size_t arguments;
  } cases[] = {{3, 1}, {4, 2}, {5, 3}, {6, 2}, {7, 2}, {8, 3}, {9, 2}, {10, 2}, {11, 2}, {12, 2}, {13, 1}, {14, 0}};
  for (const auto& c : cases) {
    ClearMakerTrace();
    // Needs more than 32 bits, so an operand cut down to a LONG on the way would no longer match.
    const LONG_PTR big = LONG_PTR(0x123456789ABC);
    EXPECT_EQ(filters.ImageMixerOsdOperation(c.position, big, -2, 3), S_OK);
    const auto calls = MakerTrace(IID_IImageMixer);
    ASSERT_EQ(calls.size(), 1u) << c.position;
    EXPECT_EQ(calls[0].position, UINT(c.position));
    const std::vector<int64_t> all = {big, -2, 3};
    EXPECT_EQ(Args(calls[0]), std::vector<int64_t>(all.begin(), all.begin() + long(c.arguments))) << c.position;
  }
  // The mixer exists at this point, so E_INVALIDARG is about the position: 14 is the highest
  // accepted.
  EXPECT_EQ(filters.ImageMixerOsdOperation(15, 0, 0, 0), E_INVALIDARG);
}

TEST_F(MakerB, VideoProcessingOutsAreNeverHandedOnNull) {
  ASSERT_EQ(filters.CreateImageMixer(), S_OK);
  ASSERT_EQ(filters.CreateZooming(), S_OK);
  ASSERT_EQ(filters.CreateVideoEnhancement(), S_OK);
  ASSERT_EQ(filters.CreateVideoScaler(), S_OK);
  LONG value = 0;
  // The calls are stored as functions and run only in the loop below, after all four filters have
  // been made. The scaler size row is the odd one, with E_FAIL where the rest give E_POINTER; its
  // first out is valid and only the second is null.
  const struct {
    const char* name;
    HRESULT result;
    std::function<HRESULT()> call;
  } cases[] = {
      {"aspect mode", E_POINTER, [&] { return filters.GetImageMixerAspectMode(nullptr); }},
      {"zoom set", E_POINTER, [&] { return filters.SetZoomingParam(nullptr); }},
      {"zoom get", E_POINTER, [&] { return filters.GetZoomingParam(nullptr); }},
      {"zoom capability", E_POINTER, [&] { return filters.GetZoomingCapability(nullptr); }},
      {"zoom source", E_POINTER, [&] { return filters.GetZoomingSourceRect(nullptr); }},
      {"enhancement level", E_POINTER, [&] { return filters.GetVideoEnhancementLevel(nullptr); }},
      {"enhancement type", E_POINTER, [&] { return filters.GetVideoEnhancementType(nullptr); }},
      {"enhancement mode", E_POINTER, [&] { return filters.GetVideoEnhancementMode(nullptr); }},
      {"scaler size", E_FAIL, [&] { return filters.GetVideoScalerSize(&value, nullptr); }},
  };
  for (const auto& c : cases) EXPECT_EQ(c.call(), c.result) << c.name;
  // Looks at the whole trace, over all interfaces, without clearing it after the creations. It
  // therefore also requires that creating these four filters leaves no method call behind.
  EXPECT_TRUE(MakerTrace().empty());
}

}  // namespace
