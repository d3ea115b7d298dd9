/* si_sections: builds DVB SI sections with libdvbpsi's generators and the ATSC STT with
 * GStreamer's MPEG-TS library, for tools/make_sample_muxes (its MGT and RRT writers are broken in
 * GStreamer 1.22: tools/atsc_psip.py writes those). One table per input line; each
 * section comes out as one line of hex, then a line with a single ".".
 *
 *   sdt TABLEID TSID ONID VERSION [service SID EITSCHED EITPF RUNNING FREECA DESCS]...
 *   nit TABLEID NETID VERSION DESCS [ts TSID ONID DESCS]...
 *   eit TABLEID SID TSID ONID VERSION SEGLAST LASTTABLE [event ID START40HEX DURATION24HEX RUNNING FREECA DESCS]...
 *   tdt UTC40HEX
 *   tot UTC40HEX DESCS
 *   stt SYSTEMTIME GPSOFFSET
 *
 * DESCS: comma-separated whole descriptors in hex (tag, length, body), or "-" for none.
 * 40-bit times are MJD and BCD time as in EN 300 468; texts are hex of their bytes. */
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/psi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/eit.h>
#include <dvbpsi/nit.h>
#include <dvbpsi/sdt.h>
#include <dvbpsi/tot.h>

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/mpegts/mpegts.h>

#define MAX_TOKENS 8192

static char *tokens[MAX_TOKENS];
static int count;
static int at;

static const char *next_token(void) { return at < count ? tokens[at++] : NULL; }
static unsigned long long next_number(int base) {
  const char *t = next_token();
  return t ? strtoull(t, NULL, base) : 0;
}
static int peek(const char *word) { return at < count && strcmp(tokens[at], word) == 0; }

static size_t unhex(const char *text, uint8_t *out, size_t room) {
  size_t n = 0;
  while (text[0] && text[1] && n < room) {
    unsigned v;
    if (sscanf(text, "%2x", &v) != 1) break;
    out[n++] = (uint8_t)v;
    text += 2;
  }
  return n;
}

typedef void (*add_descriptor_fn)(void *owner, uint8_t tag, uint8_t length, uint8_t *data);

/* Hands each descriptor of a DESCS token to `add`. */
static void for_each_descriptor(const char *descs, void *owner, add_descriptor_fn add) {
  if (!descs || strcmp(descs, "-") == 0) return;
  char *copy = strdup(descs);
  for (char *item = strtok(copy, ","); item; item = strtok(NULL, ",")) {
    uint8_t bytes[260];
    size_t n = unhex(item, bytes, sizeof bytes);
    if (n >= 2 && (size_t)bytes[1] + 2 == n) add(owner, bytes[0], bytes[1], bytes + 2);
    else fprintf(stderr, "si_sections: malformed descriptor %s skipped\n", item);
  }
  free(copy);
}

static void add_sdt_service(void *o, uint8_t t, uint8_t l, uint8_t *d) { dvbpsi_sdt_service_descriptor_add(o, t, l, d); }
static void add_nit(void *o, uint8_t t, uint8_t l, uint8_t *d) { dvbpsi_nit_descriptor_add(o, t, l, d); }
static void add_nit_ts(void *o, uint8_t t, uint8_t l, uint8_t *d) { dvbpsi_nit_ts_descriptor_add(o, t, l, d); }
static void add_eit_event(void *o, uint8_t t, uint8_t l, uint8_t *d) { dvbpsi_eit_event_descriptor_add(o, t, l, d); }
static void add_tot(void *o, uint8_t t, uint8_t l, uint8_t *d) { dvbpsi_tot_descriptor_add(o, t, l, d); }

static void print_sections(dvbpsi_psi_section_t *s) {
  for (; s; s = s->p_next) {
    for (uint8_t *p = s->p_data; p < s->p_payload_end + (s->b_syntax_indicator ? 4 : 0); ++p) printf("%02X", *p);
    printf("\n");
  }
}

static void print_gst(GstMpegtsSection *section) {
  gsize size = 0;
  guint8 *data = section ? gst_mpegts_section_packetize(section, &size) : NULL;
  for (gsize i = 0; data && i < size; ++i) printf("%02X", data[i]);
  if (data) printf("\n");
  if (section) gst_mpegts_section_unref(section);
}

static void table(dvbpsi_t *handle) {
  const char *kind = next_token();
  if (!kind) return;
  if (strcmp(kind, "sdt") == 0) {
    uint8_t table_id = next_number(0);
    uint16_t tsid = next_number(0), onid = next_number(0);
    uint8_t version = next_number(0);
    dvbpsi_sdt_t *sdt = dvbpsi_sdt_new(table_id, tsid, version, true, onid);
    while (peek("service")) {
      next_token();
      uint16_t sid = next_number(0);
      int sched = next_number(0), pf = next_number(0), running = next_number(0), free_ca = next_number(0);
      dvbpsi_sdt_service_t *service = dvbpsi_sdt_service_add(sdt, sid, sched, pf, running, free_ca);
      for_each_descriptor(next_token(), service, add_sdt_service);
    }
    dvbpsi_psi_section_t *s = dvbpsi_sdt_sections_generate(handle, sdt);
    print_sections(s);
    dvbpsi_DeletePSISections(s);
    dvbpsi_sdt_delete(sdt);
  } else if (strcmp(kind, "nit") == 0) {
    uint8_t table_id = next_number(0);
    uint16_t netid = next_number(0);
    uint8_t version = next_number(0);
    dvbpsi_nit_t *nit = dvbpsi_nit_new(table_id, netid, netid, version, true);
    for_each_descriptor(next_token(), nit, add_nit);
    while (peek("ts")) {
      next_token();
      uint16_t tsid = next_number(0), onid = next_number(0);
      dvbpsi_nit_ts_t *ts = dvbpsi_nit_ts_add(nit, tsid, onid);
      for_each_descriptor(next_token(), ts, add_nit_ts);
    }
    dvbpsi_psi_section_t *s = dvbpsi_nit_sections_generate(handle, nit, table_id);
    print_sections(s);
    dvbpsi_DeletePSISections(s);
    dvbpsi_nit_delete(nit);
  } else if (strcmp(kind, "eit") == 0) {
    uint8_t table_id = next_number(0);
    uint16_t sid = next_number(0), tsid = next_number(0), onid = next_number(0);
    uint8_t version = next_number(0), seglast = next_number(0), last_table = next_number(0);
    dvbpsi_eit_t *eit = dvbpsi_eit_new(table_id, sid, version, true, tsid, onid, seglast, last_table);
    while (peek("event")) {
      next_token();
      uint16_t id = next_number(0);
      uint64_t start = next_number(16);
      uint32_t duration = next_number(16);
      int running = next_number(0), free_ca = next_number(0);
      dvbpsi_eit_event_t *event = dvbpsi_eit_event_add(eit, id, start, duration, running, free_ca, 0);
      for_each_descriptor(next_token(), event, add_eit_event);
    }
    dvbpsi_psi_section_t *s = dvbpsi_eit_sections_generate(handle, eit, table_id);
    print_sections(s);
    dvbpsi_DeletePSISections(s);
    dvbpsi_eit_delete(eit);
  } else if (strcmp(kind, "tdt") == 0 || strcmp(kind, "tot") == 0) {
    int tot = kind[1] == 'o';
    uint64_t utc = next_number(16);
    dvbpsi_tot_t *t = dvbpsi_tot_new(tot ? 0x73 : 0x70, 0, 0, true, utc);
    if (tot) for_each_descriptor(next_token(), t, add_tot);
    dvbpsi_psi_section_t *s = dvbpsi_tot_sections_generate(handle, t);
    print_sections(s);
    dvbpsi_DeletePSISections(s);
    dvbpsi_tot_delete(t);
  } else if (strcmp(kind, "stt") == 0) {
    GstMpegtsAtscSTT *stt = gst_mpegts_atsc_stt_new();
    if (!stt->descriptors) stt->descriptors = g_ptr_array_new();
    stt->system_time = next_number(0);
    stt->gps_utc_offset = next_number(0);
    print_gst(gst_mpegts_section_from_atsc_stt(stt));
  } else {
    fprintf(stderr, "si_sections: unknown table \"%s\"\n", kind);
  }
}

int main(void) {
  gst_init(NULL, NULL);
  gst_mpegts_initialize();
  dvbpsi_t *handle = dvbpsi_new(NULL, DVBPSI_MSG_NONE);
  static char line[1 << 20];
  while (fgets(line, sizeof line, stdin)) {
    count = 0;
    at = 0;
    for (char *t = strtok(line, " \t\r\n"); t && count < MAX_TOKENS; t = strtok(NULL, " \t\r\n")) tokens[count++] = t;
    if (count > 0) table(handle);
    printf(".\n");
    fflush(stdout);
  }
  dvbpsi_delete(handle);
  return 0;
}
