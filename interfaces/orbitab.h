/* The satellite-list library Orbitab as its callers see it: a module in the application folder
 * ("Orbitab.so", loaded by full path) that reads a satellite file and hands back its satellites
 * and, per satellite, its records (a service, or a bare transponder). Nine exports in a wide-text
 * form (names end in W, UTF-16 texts) and nine in a narrow one (UTF-8 texts), all with the C
 * calling convention; every export is looked up by name and a caller takes the module only when
 * all nine of its form are there.
 *
 * Files read: the player's satellite files (UTF-16 XML, one satellite each), dtv-scan-tables'
 * DVB-S tables (INI layout, one [CHANNEL] section per transponder, the satellite named by the
 * file: "Astra-19.2E" or "Astra-19.2E.ini" is "Astra 19.2E" at 19.2 east) and ".sdx" service
 * lists (the same layout, one section per service with its satellite, ids, PIDs and name). */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/win32/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* List and satellite handles: native-sized, 0 = failure or no such item. */
typedef intptr_t OrbitabList;
typedef intptr_t OrbitabSatellite;

/* Record kinds (word 0) and service kinds (word 1). */
enum {
  kOrbitabTransponder = 0, /* a transponder without services (tables, satellite files) */
  kOrbitabService = 1,
};
enum {
  kOrbitabOtherService = 0,
  kOrbitabRadio = 2,       /* DVB's radio service types */
  kOrbitabTelevision = 10, /* DVB's television service types */
};
/* FEC codes: the player's transponder codes (1 "1/2" … 13 "9/10"), with 0 "not given" and
 * kOrbitabFecAuto for a file that says automatic; 2/5 has no code of its own and reads as
 * automatic. */
enum { kOrbitabFecAuto = 10 };

/* One record. Texts are owned by the list and live until FreeSatList; the field order is what
 * is pinned (the name is a native pointer, so the record is wider than its 32-bit original). */
typedef struct OrbitabProgramRecordW {
  int32_t kind;         /* kOrbitabTransponder or kOrbitabService */
  int32_t serviceKind;  /* kOrbitabTelevision, kOrbitabRadio, else 0 */
  int32_t frequencyKHz; /* at the antenna */
  int32_t polarisation; /* 1 horizontal, 2 vertical, 3 left-hand, 4 right-hand circular */
  const WCHAR* name;    /* the service's name; "" for a transponder */
  int32_t symbolRate;   /* kS/s */
  int32_t reserved1, reserved2;
  int32_t fec;
  int32_t videoPid, audioPid, pcrPid;
  int32_t serviceId, networkId, transportStreamId;
  int32_t scrambled;
} OrbitabProgramRecordW;

typedef struct OrbitabProgramRecordA {
  int32_t kind;
  int32_t serviceKind;
  int32_t frequencyKHz;
  int32_t polarisation;
  const char* name;
  int32_t symbolRate;
  int32_t reserved1, reserved2;
  int32_t fec;
  int32_t videoPid, audioPid, pcrPid;
  int32_t serviceId, networkId, transportStreamId;
  int32_t scrambled;
} OrbitabProgramRecordA;

/* Wide form. GetSupportedFileType gives the file patterns the library reads ("*.sdx;…"). */
typedef const WCHAR* (*GetSupportedFileTypeWFn)(void);
typedef OrbitabList (*ReadSatFileWFn)(const WCHAR* path);
typedef void (*FreeSatListWFn)(OrbitabList list);
typedef int (*GetOrbitabCountWFn)(OrbitabList list);
typedef OrbitabSatellite (*GetOrbitabWFn)(OrbitabList list, int index);
typedef const WCHAR* (*GetSatNameWFn)(OrbitabSatellite satellite);
/* Tenths of a degree east, 0-3599. */
typedef int (*GetSatPositionWFn)(OrbitabSatellite satellite);
typedef int (*GetSatProgCountWFn)(OrbitabSatellite satellite);
/* Nonzero when the record was filled; an index out of range leaves it zeroed. */
typedef int (*GetSatProgInfoWFn)(OrbitabSatellite satellite, int index, OrbitabProgramRecordW* record);

/* Narrow form (UTF-8). */
typedef const char* (*GetSupportedFileTypeFn)(void);
typedef OrbitabList (*ReadSatFileFn)(const char* path);
typedef void (*FreeSatListFn)(OrbitabList list);
typedef int (*GetOrbitabCountFn)(OrbitabList list);
typedef OrbitabSatellite (*GetOrbitabFn)(OrbitabList list, int index);
typedef const char* (*GetSatNameFn)(OrbitabSatellite satellite);
typedef int (*GetSatPositionFn)(OrbitabSatellite satellite);
typedef int (*GetSatProgCountFn)(OrbitabSatellite satellite);
typedef int (*GetSatProgInfoFn)(OrbitabSatellite satellite, int index, OrbitabProgramRecordA* record);

/* The module's file name in the application folder. */
#define ORBITAB_MODULE_FILE "Orbitab.so"
#define ORBITAB_MODULE_FILE_W u"Orbitab.so"

#ifdef __cplusplus
}

/* The export names of each form, in the order the callers keep their entry points. */
inline constexpr const char* kOrbitabWideExports[9] = {
    "GetSupportedFileTypeW", "ReadSatFileW", "FreeSatListW",    "GetOrbitabCountW", "GetOrbitabW",
    "GetSatNameW",           "GetSatPositionW", "GetSatProgCountW", "GetSatProgInfoW"};
inline constexpr const char* kOrbitabNarrowExports[9] = {
    "GetSupportedFileType", "ReadSatFile",    "FreeSatList",    "GetOrbitabCount", "GetOrbitab",
    "GetSatName",           "GetSatPosition", "GetSatProgCount", "GetSatProgInfo"};

static_assert(offsetof(OrbitabProgramRecordW, name) == 16);
static_assert(offsetof(OrbitabProgramRecordW, symbolRate) == 16 + sizeof(void*));
static_assert(offsetof(OrbitabProgramRecordW, scrambled) == offsetof(OrbitabProgramRecordA, scrambled));
static_assert(sizeof(OrbitabProgramRecordW) == sizeof(OrbitabProgramRecordA));
#endif
