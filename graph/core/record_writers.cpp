/*
 * Collects the writers present in both catalogues for SwitchRecordWriter; an absent FileWrite
 * leaves its two functions empty.
 */
#include "graph/core/record_writers.h"

RecordWriters RecordWritersOf(CCorvexaFilters& maker, CMSFilters& stock) {
  RecordWriters writers;
  if (!maker.IsFileWriteNull()) {
    // The lambdas hold maker by reference, so it must outlive the returned writers.
    writers.fileWriteSetName = [&maker](LPCWSTR name) { return maker.SetFileWriteFileNameW(name); };
    writers.fileWriteSetMode = [&maker](LONG mode, DWORD low, DWORD high) {
      return maker.SetFileWriteMode(mode, low, high);
    };
  }
  writers.mp4Multiplexer = maker.GetMP4Multiplexer().Get();
  writers.stockWriters[0] = stock.GetFileWriter().Get();
  // Slot 1 stays null, which SwitchStock skips.
  writers.stockWriters[2] = stock.GetWavFileWriter().Get();
  writers.stockWriters[3] = stock.GetASFWriter().Get();
  return writers;
}
