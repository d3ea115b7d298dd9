// CPSIParse: turns complete table sections (table_id first) into records. Every parser
// takes the bytes available at the pointer, checks the section fits in them, bounds each
// loop by its own length and the section end (4 bytes before it: the CRC), and returns
// false for a malformed section, which it counts. A malformed descriptor inside a sound
// loop is dropped (and counted) and the rest kept. The CRC is the collector's business.
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

#include "graph/psi/program_records.h"
#include "graph/psi/psi_records.h"
#include "platform/mpegts/section_reader.h"

// The forms of DVB texts a parse fills. Each form costs a decode per text, and the guide's
// records use one form only.
enum class DvbTextForms { Both, Wide, Narrow };

class CPSIParse {
 public:
  CPSIParse() = default;
  virtual ~CPSIParse() = default;

  bool ParsePAT(const BYTE* section, size_t available, PATInfo& info) const;
  bool ParsePMT(const BYTE* section, size_t available, PMTInfo& info) const;
  bool ParseSDT(const BYTE* section, size_t available, SDTInfo& info) const;
  bool ParseNIT(const BYTE* section, size_t available, NITInfo& info) const;
  bool ParseDVBEIT(const BYTE* section, size_t available, EITInfo& info) const;
  // The same with only `forms` of the event texts filled; the other form's strings stay empty.
  bool ParseDVBEIT(const BYTE* section, size_t available, EITInfo& info, DvbTextForms forms) const;

  bool ParseMGT(const BYTE* section, size_t available, MGTInfo& info) const;
  bool ParseVCT(const BYTE* section, size_t available, VCTInfo& info) const;
  bool ParseATSCEIT(const BYTE* section, size_t available, ATSCEITInfo& info) const;
  bool ParseETT(const BYTE* section, size_t available, ETTInfo& info) const;
  bool ParseSTT(const BYTE* section, size_t available, STTInfo& info) const;
  bool ParseRRT(const BYTE* section, size_t available, RRTInfo& info) const;

  // Appends the strings of one multiple_string_structure; false when it is malformed.
  static bool ParseMultipleString(const BYTE* data, size_t length, MultipleStringList& list);
  static bool ParseMultipleString(SectionReader& reader, MultipleStringList& list);
  // One block per region of each advisory in order; the caller keeps at most eight.
  static void BuildRatingRawBlocks(const std::vector<ContentAdvisoryInfo>& advisories,
                                   std::vector<RatingRawBlock>& blocks);

  // Sections given up as malformed since this object was made.
  ULONG MalformedSections() const { return malformed_.load(); }
  // Malformed descriptors dropped from sections that were kept.
  ULONG DroppedDescriptors() const { return dropped_.load(); }

 private:
  void Dropped(ULONG count) const { dropped_ += count; }
  bool Malformed() const {
    ++malformed_;
    return false;
  }
  // Leaves a refused section's record empty, as it was before parsing began.
  template <typename Info>
  bool Refuse(Info& info) const {
    info = Info{};
    return Malformed();
  }
  mutable std::atomic<ULONG> malformed_{0};
  mutable std::atomic<ULONG> dropped_{0};
};

// The framing shared by every parser: table_id, section_length; `body` covers byte 3 up
// to the CRC. False when the section does not fit `available` or is shorter than `minimum`
// bytes in total.
bool OpenSection(const BYTE* section, size_t available, size_t minimum, SectionReader& body);
