/*
 * Wraps libdvbpsi for the tests in both directions: section chains built by its generators become
 * byte vectors, and packets or sections fed to its decoders become tables held in public vectors.
 * A PAT or PMT decoder is attached directly, while for the other tables the demux calls back for
 * each new subtable and a matching decoder is attached then. Finished tables land in the vectors
 * through one shared callback helper and belong to the decoder object, whose destructor frees them
 * before it takes the handle apart.
 */
#include "graph/psi/tests/dvbpsi_oracle.h"

std::vector<Bytes> TakeSections(dvbpsi_psi_section_t* chain) {
  std::vector<Bytes> out;
  // i_length leaves out the three bytes up to and including the length field, so a section with
  // length 13 is copied as 16 bytes. The copy must be done before the chain is deleted.
  for (dvbpsi_psi_section_t* s = chain; s; s = s->p_next) out.emplace_back(s->p_data, s->p_data + 3 + s->i_length);
  dvbpsi_DeletePSISections(chain);
  return out;
}

namespace {
template <typename T>
void Keep(void* data, T* table) {
  // The cast is unchecked: the vector whose address was given at attach time must hold exactly
  // this table type.
  static_cast<std::vector<T*>*>(data)->push_back(table);
}
}  // namespace

DvbpsiDecoder::DvbpsiDecoder(Kind kind, uint16_t programNumber) : kind_(kind) {
  handle_ = dvbpsi_new(nullptr, DVBPSI_MSG_NONE);
  switch (kind) {
    case Kind::PAT:
      dvbpsi_pat_attach(handle_, [](void* d, dvbpsi_pat_t* t) { Keep(d, t); }, &pats);
      break;
    case Kind::PMT:
      dvbpsi_pmt_attach(handle_, programNumber, [](void* d, dvbpsi_pmt_t* t) { Keep(d, t); }, &pmts);
      break;
    case Kind::Tables:
      // The demux keeps this pointer, so the object must stay at one address for the life of the
      // handle.
      dvbpsi_AttachDemux(handle_, &DvbpsiDecoder::NewTable, this);
      break;
  }
}

void DvbpsiDecoder::NewTable(dvbpsi_t* h, uint8_t t, uint16_t ext, void* data) {
  auto* self = static_cast<DvbpsiDecoder*>(data);
  bool ok = false;
  if (t == 0x42 || t == 0x46)
    ok = dvbpsi_sdt_attach(h, t, ext, [](void* d, dvbpsi_sdt_t* x) { Keep(d, x); }, &self->sdts);
  else if (t == 0x40 || t == 0x41)
    ok = dvbpsi_nit_attach(h, t, ext, [](void* d, dvbpsi_nit_t* x) { Keep(d, x); }, &self->nits);
  else if (t >= 0x4E && t <= 0x6F)
    ok = dvbpsi_eit_attach(h, t, ext, [](void* d, dvbpsi_eit_t* x) { Keep(d, x); }, &self->eits);
  else if (t == 0xC7)
    ok = dvbpsi_atsc_AttachMGT(h, t, ext, [](void* d, dvbpsi_atsc_mgt_t* x) { Keep(d, x); }, &self->mgts);
  else if (t == 0xC8 || t == 0xC9)
    ok = dvbpsi_atsc_AttachVCT(h, t, ext, [](void* d, dvbpsi_atsc_vct_t* x) { Keep(d, x); }, &self->vcts);
  else if (t == 0xCB)
    ok = dvbpsi_atsc_AttachEIT(h, t, ext, [](void* d, dvbpsi_atsc_eit_t* x) { Keep(d, x); }, &self->atscEits);
  else if (t == 0xCC)
    ok = dvbpsi_atsc_AttachETT(h, t, ext, [](void* d, dvbpsi_atsc_ett_t* x) { Keep(d, x); }, &self->etts);
  else if (t == 0xCD)
    ok = dvbpsi_atsc_AttachSTT(h, t, ext, [](void* d, dvbpsi_atsc_stt_t* x) { Keep(d, x); }, &self->stts);
  // Only successful attaches are remembered, because the destructor detaches exactly these pairs.
  // An id that no branch takes leaves ok false.
  if (ok) self->attached_.push_back({t, ext});
}

void DvbpsiDecoder::Push(const Bytes& ts, uint16_t pid) {
  for (size_t i = 0; i + 188 <= ts.size(); i += 188) {
    Bytes packet(ts.begin() + i, ts.begin() + i + 188);
    // The PID is 13 bits: bytes 0x41 0x00 give 0x0100 once the three flag bits are masked off.
    if ((((packet[1] & 0x1F) << 8) | packet[2]) == pid) dvbpsi_packet_push(handle_, packet.data());
  }
}

void DvbpsiDecoder::PushSections(const std::vector<Bytes>& sections) {
  // Some libdvbpsi decoders hand a table on only when its sections come round again, as
  // they do on air: send them twice.
  Push(Packetize(0x0100, sections, counter_), 0x0100);
  Push(Packetize(0x0100, sections, counter_), 0x0100);
}

DvbpsiDecoder::~DvbpsiDecoder() {
  for (auto* t : pats) dvbpsi_pat_delete(t);
  for (auto* t : pmts) dvbpsi_pmt_delete(t);
  for (auto* t : sdts) dvbpsi_sdt_delete(t);
  for (auto* t : nits) dvbpsi_nit_delete(t);
  for (auto* t : eits) dvbpsi_eit_delete(t);
  for (auto* t : mgts) dvbpsi_atsc_DeleteMGT(t);
  for (auto* t : vcts) dvbpsi_atsc_DeleteVCT(t);
  for (auto* t : atscEits) dvbpsi_atsc_DeleteEIT(t);
  for (auto* t : etts) dvbpsi_atsc_DeleteETT(t);
  for (auto* t : stts) dvbpsi_atsc_DeleteSTT(t);
  switch (kind_) {
    case Kind::PAT:
      dvbpsi_pat_detach(handle_);
      break;
    case Kind::PMT:
      dvbpsi_pmt_detach(handle_);
      break;
    case Kind::Tables:
      for (const Attached& a : attached_) {
        // These id ranges must mirror NewTable, or a subtable would be detached by the wrong
        // function or not at all.
        uint8_t t = a.TableId;
        if (t == 0x42 || t == 0x46) dvbpsi_sdt_detach(handle_, t, a.Extension);
        else if (t == 0x40 || t == 0x41) dvbpsi_nit_detach(handle_, t, a.Extension);
        else if (t >= 0x4E && t <= 0x6F) dvbpsi_eit_detach(handle_, t, a.Extension);
        else if (t == 0xC7) dvbpsi_atsc_DetachMGT(handle_, t, a.Extension);
        else if (t == 0xC8 || t == 0xC9) dvbpsi_atsc_DetachVCT(handle_, t, a.Extension);
        else if (t == 0xCB) dvbpsi_atsc_DetachEIT(handle_, t, a.Extension);
        else if (t == 0xCC) dvbpsi_atsc_DetachETT(handle_, t, a.Extension);
        else if (t == 0xCD) dvbpsi_atsc_DetachSTT(handle_, t, a.Extension);
      }
      dvbpsi_DetachDemux(handle_);
      break;
  }
  // The handle goes last, since libdvbpsi expects its decoder to be detached by then.
  dvbpsi_delete(handle_);
}
