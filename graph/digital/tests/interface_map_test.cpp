// The digital object's QueryInterface: the table's gating by network type, one identity.
#include <gtest/gtest.h>

#include "graph/digital/cdtvctrl.h"
#include "graph/digital/dtv_interface_map.h"
#include "platform/com/comptr.h"
#include "platform/testing/process_home.h"

namespace {

GUID Parse(const char* text) { return *GuidFromStringA(std::string("{") + text + "}"); }

TEST(DtvInterfaceMap, NetworkTypeGatesTheProgramControlAndGuideRows) {
  struct Case {
    const char* iid;
    bool generic, atsc, dvbt, dvbs, dvbc;
  } cases[] = {
      {"F60986D1-8DFE-46F0-9D65-B7FF449DF79B", true, true, true, true, true},     // IDTVControl
      {"EFA95AAB-82F8-49FE-9C4D-503B0C109F7D", false, false, true, false, false},  // DVB-T control
      {"EFA95AAB-82F8-49FE-9C4D-503B0C109F7F", false, false, true, false, false},
      {"F22E5269-5A5E-41CF-AC65-FC367868E3C3", false, false, false, true, false},  // DVB-S control
      {"871230B0-178C-42D4-A663-0D97E3F43EFB", false, true, false, false, false},  // ATSC control
      {"0688E059-C15F-4B12-8304-E0DEBADFBD62", false, true, false, false, false},
      {"5E340187-61F6-495D-9EC7-EE170D6B2F29", false, true, false, false, false},  // ATSC setting
      {"F1106C34-7A16-4614-87BB-EC3744BB47E3", false, false, true, true, true},    // DVB EPG
      {"77440EA6-4553-4A52-8045-DD79C5736F4D", false, false, true, true, true},
      {"336D99E5-B89A-4676-8E30-36307B444252", false, true, false, false, false},  // ATSC EPG
      {"5D5F2DB5-4B72-4D74-8347-FA132163B762", false, true, false, false, false},
      {"2A82AE73-CA60-4F04-910F-B71DF7F84C5E", true, true, true, true, true},      // record control
  };
  for (const Case& c : cases) {
    const DtvInterfaceRow* row = FindDtvInterfaceRow(DtvBuildInterfaceRows(), Parse(c.iid));
    ASSERT_NE(row, nullptr) << c.iid;
    bool expected[] = {c.generic, c.atsc, c.dvbt, c.dvbs, c.dvbc};
    for (LONG type = 0; type <= 4; ++type)
      EXPECT_EQ(DtvConditionHolds(row->condition, type, nullptr), expected[type]) << c.iid << " type " << type;
  }
}

TEST(DtvInterfaceMap, EveryIdentifierIsListedOnceAndStereoAsksTheCheck) {
  auto rows = DtvBuildInterfaceRows();
  for (size_t i = 0; i < rows.size(); ++i)
    for (size_t j = i + 1; j < rows.size(); ++j) EXPECT_FALSE(rows[i].iid == rows[j].iid) << i << " " << j;
  const DtvInterfaceRow* first3d = FindDtvInterfaceRow(rows, Parse("849CF2FA-5773-4333-85A2-7AC0700ECCB6"));
  const DtvInterfaceRow* second3d = FindDtvInterfaceRow(rows, Parse("849CF2FA-5773-4333-85A2-7AC0700ECCB7"));
  ASSERT_TRUE(first3d && second3d);
  EXPECT_FALSE(DtvConditionHolds(first3d->condition, 2, [] { return false; }));
  EXPECT_TRUE(DtvConditionHolds(first3d->condition, 2, [] { return true; }));
  EXPECT_TRUE(DtvConditionHolds(second3d->condition, 2, [] { return false; }));
  EXPECT_EQ(FindDtvInterfaceRow(rows, Parse("00000000-0000-0000-0000-000000000001")), nullptr);
}

TEST(DtvObject, AnswersWithOneIdentityAndFollowsTheNetworkType) {
  MakeProcessHome("dtv-qi");
  auto* object = new CDTVCtrl;
  ComPtr<IUnknown> unknown;
  ASSERT_EQ(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  object->Release();
  for (const IID* iid : {&IID_ISubDigitalGraph, &IID_ISubDigitalGraph2, &IID_ISubDigitalGraph3, &IID_IBaseGraph,
                         &IID_IBaseVideoCtrl, &IID_IBaseEVRControl, &IID_IRecordControl, &IID_IRecordControl2}) {
    ComPtr<IUnknown> face, identity;
    ASSERT_EQ(unknown->QueryInterface(*iid, reinterpret_cast<void**>(&face)), S_OK) << GuidToStringA(*iid);
    ASSERT_EQ(face->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity.Get(), unknown.Get()) << GuidToStringA(*iid);
  }
  ComPtr<ISubDigitalGraph3> graph;
  ASSERT_EQ(unknown.QueryInterface(&graph), S_OK);
  EXPECT_EQ(static_cast<IUnknown*>(graph.Get()), unknown.Get());

  // The guide sub-object answers for the object, with its identity (DVB guide on DVB-T).
  ComPtr<IUnknown> guide, guideIdentity;
  ASSERT_EQ(unknown->QueryInterface(Parse("F1106C34-7A16-4614-87BB-EC3744BB47E3"), reinterpret_cast<void**>(&guide)), S_OK);
  ASSERT_EQ(guide->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&guideIdentity)), S_OK);
  EXPECT_EQ(guideIdentity.Get(), unknown.Get());
  EXPECT_EQ(unknown->QueryInterface(Parse("336D99E5-B89A-4676-8E30-36307B444252"), reinterpret_cast<void**>(&guideIdentity)),
            E_NOINTERFACE) << "no ATSC guide on DVB-T";
  // A face that is not built yet, and an identifier nobody answers, leave the pointer null.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(unknown->QueryInterface(Parse("5A4A753E-3235-426A-A114-D7029C57753B"), &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  // The network type is read at query time.
  EXPECT_EQ(object->SetNetworkType(kNetworkATSC), S_OK);
  EXPECT_EQ(object->NetworkType(), kNetworkATSC);
  EXPECT_EQ(object->SetNetworkType(5), E_INVALIDARG);
  EXPECT_EQ(object->NetworkType(), kNetworkATSC);
}

TEST(DtvObject, ProbesReadNoWindowsFiles) {
  MakeProcessHome("dtv-probes");
  CDTVCtrl* object = new CDTVCtrl;
  EXPECT_EQ(object->m_bVistaOrLater, 1);
  EXPECT_EQ(object->m_bWow64, 0);
  EXPECT_EQ(object->m_bVistaSP1, 0);
  EXPECT_EQ(object->m_bMediaCenter61, 0);
  EXPECT_EQ(object->m_byAspectFrameRate, 0x24);
  EXPECT_EQ(object->NetworkType(), kNetworkDVBT);
  object->Release();
}

}  // namespace
