// libFuzzer target: the archive stores, the guide cache "epg.dat" and the recording catalogues,
// read from memory as their loaders read them. The first byte picks the store.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/mfc/archive.h"
#include "player/data/epg_cache.h"
#include "player/data/rec_catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  CMemFile file(data + 1, static_cast<UINT>(size - 1));
  CArchive ar(&file, CArchive::load);
  try {
    if (data[0] & 1) {
      EpgLists lists;
      SerializeEpgList(ar, lists);
    } else {
      RecProgInfoList records;
      while (ar.GetBytesLeft() > 0) {
        std::unique_ptr<CRecProgInfo> record(ReadRecProgInfo(ar));
        if (!record) break;
        records.push_back(std::move(record));
      }
    }
  } catch (const CException&) {
  }
  return 0;
}
