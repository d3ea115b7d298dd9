// The CA module gets the current PMT section byte for byte: libdvbpsi decodes what the module
// was handed into the table libdvbpsi made.
#include <gtest/gtest.h>

#include "graph/psi/conditional_access.h"
#include "graph/psi/tests/dvbpsi_oracle.h"
#include "graph/psi/tests/program_fixtures.h"
#include "graph/psi/tests/recording_host.h"
#include "outside/camodule/ca_module.h"

// Follows one PMT section from libdvbpsi's generator through the collector and the hand-over to
// the CA module, then back through libdvbpsi's decoder. The module has to be registered before
// ZelkCaInit, and both the section and the program mapping must be in place before
// HandOverAfterTune, or a retry timer would start instead. The bytes are compared first; decoding
// them then shows that they still mean the same table.
TEST(CaHandOver, ModuleGetsThePmtAsLibdvbpsiDecodesIt) {
  dvbpsi_t* handle = dvbpsi_new(nullptr, DVBPSI_MSG_NONE);
  dvbpsi_pmt_t pmt;
  dvbpsi_pmt_init(&pmt, 0x0102, 4, true, 0x0200);
  BYTE caDescriptor[] = {0x0B, 0x00, 0xFF, 0xF0};  // CA system 0x0B00 on PID 0x1FF0
  dvbpsi_pmt_descriptor_add(&pmt, 0x09, sizeof caDescriptor, caDescriptor);
  dvbpsi_pmt_es_add(&pmt, 0x02, 0x200);
  dvbpsi_pmt_es_t* audio = dvbpsi_pmt_es_add(&pmt, 0x03, 0x201);
  BYTE language[] = {'e', 'n', 'g', 0};
  dvbpsi_pmt_es_descriptor_add(audio, 0x0A, sizeof language, language);
  // The sections are used long after the table and the handle are released below, so TakeSections
  // has to return bytes that depend on neither.
  const auto sections = TakeSections(dvbpsi_pmt_sections_generate(handle, &pmt));
  dvbpsi_pmt_empty(&pmt);
  dvbpsi_delete(handle);
  ASSERT_EQ(sections.size(), 1u);

  ASSERT_EQ(RegisterZelkCaModule(), S_OK);
  CZelkCaModule::SetScript({});
  RecordingHost host;
  auto collector = MakeComObject<CPSIParserCollector>();
  program_fixtures::Feed(*collector, {{0x0102, 0x0100, sections[0]}});
  host.psi = ComPtr<IPSIParserFilter>(collector.Get());
  host.state = GraphState::Stopped;
  CDtvProgramMapping mapping(host);
  CDtvConditionalAccess ca(host, mapping);
  ASSERT_EQ(ca.ZelkCaInit(), S_OK);
  // PMT PID and program number must match the pair fed to the collector above, though the order of
  // the two is reversed.
  mapping.SetDemuxProgram(0x0100, 0x0102, 0x200, 0x201);
  ca.HandOverAfterTune();
  EXPECT_EQ(ca.RetryTimerId(), 0u);  // the PMT was there: no retry

  const auto calls = CZelkCaModule::Last()->Calls();
  ASSERT_EQ(calls.back().Method, "SendPMT");
  EXPECT_EQ(calls.back().Bytes, sections[0]);
  DvbpsiDecoder decoder(DvbpsiDecoder::Kind::PMT, 0x0102);
  decoder.PushSections({calls.back().Bytes});
  ASSERT_EQ(decoder.pmts.size(), 1u);
  const dvbpsi_pmt_t* decoded = decoder.pmts[0];
  EXPECT_EQ(decoded->i_program_number, 0x0102);
  EXPECT_EQ(decoded->i_version, 4);
  EXPECT_EQ(decoded->i_pcr_pid, 0x200);
  ASSERT_NE(decoded->p_first_descriptor, nullptr);
  EXPECT_EQ(decoded->p_first_descriptor->i_tag, 0x09);
  ASSERT_NE(decoded->p_first_es, nullptr);
  EXPECT_EQ(decoded->p_first_es->p_next->i_pid, 0x201);
  // The last module is held statically, so it is dropped here to keep it from reaching the next
  // test.
  CZelkCaModule::ForgetLast();
}
