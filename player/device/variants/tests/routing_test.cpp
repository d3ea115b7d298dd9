// One routing table per device class on the traced fake graph objects: an operation in a mode,
// with interfaces refused or calls failing, gives these calls on each object, this result and
// this log line. The analog class here; the DVB-T, hybrid and ATSC ones beside it.
#include <gtest/gtest.h>

#include "player/device/variants/tests/routing_fixture.h"

namespace variant_testing {
namespace {

// Pins down how AnalogTV turns device operations into calls on its analog graph object, and which
// ones it answers without a call. Op passes each lambda into the table as a RouteOp; outs and
// results prepare the fake's answers before Run plays the rows. The last call column, for the
// digital object, stays empty throughout.
RouteOp Op(RouteOp f) { return f; }

TEST_F(Routing, AnalogTV) {
  // The "already set" rows ask for these same values: channel 5 ends after GetTunerChannel, while
  // channel 6 goes on to SetTunerChannel. Decoder format 16 and audio mode 2 stop at their getters
  // too.
  outs = {{"GetTunerChannel", 5}, {"GetDecoderTVFormat", 16}, {"GetTVAudioMode", 2}};
  // S_FALSE is a success code, so a plain SUCCEEDED test would accept it. The row that expects 0
  // shows that the format counts on S_OK alone.
  results = {{"GetDetectTVFormat", S_FALSE}};
  // Some rows fix argument rules: tuner input 1 becomes index 0 in the call, and decoder format 0
  // is refused before the current format is even read. InitColorControlRange gives 1 with no call
  // at all, so success here doesn't imply that the graph was touched.
  Run<AnalogTV>(kAnalogTVBit | kFMBit | kSVideoBit, 0, {
      {"H.264 profile of the analog object", true, {}, {}, Op([](VariantDevice& d) -> BOOL {
         // Flag 1 asks for the analog object; the call receives the 7 and the three pointers
         // without the flag.
         INT b = 0, c = 0, e = 0;
         return d.GetH264SupportProfile(1, 7, &b, &c, &e);
       }),
       1, "GetH264RecordProfileCaps(7,&,&,&)", ""},
      {"H.264 of a digital graph: none here", true, {}, {}, Op([](VariantDevice& d) -> BOOL {
         // Flag 0 asks for a digital graph, so the answer is 0 and neither object is called.
         return d.IsH264SupportFormat(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
       }),
       0, "", ""},
      {"AC-3 output only in playback", true, {}, {}, Op([](VariantDevice& d) -> BOOL { return d.EnableAC3Support(1); }), 0,
       "", ""},
      {"frequency", true, {}, {}, Op([](VariantDevice& d) -> BOOL { return d.SetFrequency(506000); }), 1,
       "SetTunerFrequency(506000)", ""},
      {"channel already tuned", true, {}, {}, Op([](VariantDevice& d) -> BOOL { return d.SetAnalogChannel(5); }), 1,
       "GetTunerChannel(&,&)", ""},
      {"other channel", true, {}, {}, Op([](VariantDevice& d) -> BOOL { return d.SetAnalogChannel(6); }), 1,
       "GetTunerChannel(&,&) SetTunerChannel(6)", ""},
      {"decoder format 0", true, {}, {}, Op([](VariantDevice& d) -> BOOL { return d.SetDecoderTVFormat(0); }), 0, "", ""},
      {"decoder format already set", true, {}, {}, Op([](VariantDevice& d) -> BOOL { return d.SetDecoderTVFormat(16); }),
       1, "GetDecoderTVFormat(&)", ""},
      {"audio mode already set", true, {}, {}, Op([](VariantDevice& d) -> BOOL { return d.SetTVAudioMode(2); }), 1,
       "GetTVAudioMode(&)", ""},
      {"tuner format not compared", true, {}, {}, Op([](VariantDevice& d) -> BOOL { return d.SetTunerTVFormat(16); }), 1,
       "SetTunerTVFormat(16)", ""},
      {"next audio", true, {}, {}, Op([](VariantDevice& d) -> BOOL { return d.SetNextAudio(); }), 1, "SetTVAudioMode(-1)",
       ""},
      {"tuner input index from 1", true, {}, {}, Op([](VariantDevice& d) -> BOOL { return d.SetTunerInputType(1, 1); }), 1,
       "SetTunerInputType(0,1)", ""},
      {"FM range by value", true, {}, {}, Op([](VariantDevice& d) -> BOOL { return d.SetFMScanRange(87500, 108000); }), 1,
       "SetFMScanRange(87500,108000)", ""},
      {"detected format only on S_OK", true, {}, {}, Op([](VariantDevice& d) -> BOOL {
         // The getter is still called, as the expected trace shows; its S_FALSE makes the
         // operation return 0.
         INT f = 0;
         return d.GetDetectTVFormat(&f);
       }),
       0, "GetDetectTVFormat(&)", ""},
      {"control refused", true, {IID_IAnalogControl}, {}, Op([](VariantDevice& d) -> BOOL { return d.SetFrequency(1); }), 0,
       "", ""},
      {"no program control", true, {}, {}, Op([](VariantDevice& d) -> BOOL { return d.SetProgram(Program()); }), 0, "", ""},
      {"digital ranges not its own", true, {}, {},
       Op([](VariantDevice& d) -> BOOL { return d.InitColorControlRange(0, 3); }), 1, "", ""},
      {"renderer", true, {}, {}, Op([](VariantDevice& d) -> BOOL { return d.SetVideoRender(3); }), 1, "SetVideoRender(3)",
       ""},
  });
}

}  // namespace
}  // namespace variant_testing
