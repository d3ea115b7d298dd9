// DvdNavEngine: the disc's program on libdvdnav, run inside the navigator's helper process
// (corvexa-dvdnav) so that a damaged or looping disc can only take the helper down. It answers
// IDvdProgram as DvdNavSession does; DvdNavSession forwards each call here over the wire.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dshow/dvdnav/dvd_nav_session.h"

class DvdNavEngine final : public IDvdProgram {
 public:
  DvdNavEngine();
  // Defined in the .cpp, where State is complete, and closes the disc if one is open.
  ~DvdNavEngine() override;
  DvdNavEngine(const DvdNavEngine&) = delete;
  DvdNavEngine& operator=(const DvdNavEngine&) = delete;

  // Closes any disc already open first. On failure the engine is left closed and LastError holds
  // the reason.
  bool Open(const std::string& path) override;
  void Close() override;
  bool IsOpen() const override;
  // Refers to the engine's own string, so its text changes with later calls; copy it to keep it.
  const std::string& LastError() const override { return error_; }
  DvdDomain Domain() const override;
  DvdLocation Location() const override;
  ULONG TitleCount() const override;
  ULONG ChapterCount(ULONG title) const override;
  std::vector<double> ChapterStarts(ULONG title) const override;
  double TitleLength(ULONG title) const override;
  double CurrentTime() const override;
  ULONG ButtonCount() const override;
  ULONG CurrentButton() const override;
  std::vector<DvdButtonArea> ButtonAreas() const override;
  bool MoveButton(DvdButtonMove move) override;
  bool SelectButton(ULONG button) override;
  bool ActivateButton() override;
  bool SelectAtPosition(POINT point) override;
  bool ShowMenu(DvdMenu menu) override;
  bool PlayChapter(ULONG chapter) override;
  bool PlayChapterInTitle(ULONG title, ULONG chapter) override;
  ULONG AudioStreamCount() const override;
  int CurrentAudioStream() const override;
  DvdAudioCoding AudioCoding(int stream) const override;
  std::string AudioLanguage(ULONG stream) const override;
  int CurrentSubpictureStream() const override;
  std::string SubpictureLanguage(ULONG stream) const override;
  bool WaitsOnStill() const override;
  std::vector<uint32_t> Palette() const override;
  bool VobuTimes(uint32_t* start, uint32_t* end) const override;
  bool ButtonColours(ULONG button, bool activated, uint32_t* colours) const override;
  // False covers a waiting menu, the end of the program and a failure alike; WaitsOnStill and
  // LastError help tell them apart.
  bool ReadPack(std::vector<BYTE>* pack) override;

 private:
  // Keeps libdvdnav's types out of this header.
  struct State;
  // To be called after each jump, so that the old read-ahead pack is dropped.
  bool Settle();
  // Null exactly while no disc is open; the methods test it before they touch libdvdnav.
  std::unique_ptr<State> state_;
  // Emptied only when Open starts, so it outlives Close.
  std::string error_;
};

CORVEXA_EXPORT_END
