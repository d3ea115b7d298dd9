// DvdNavEngine: the disc's program on libdvdnav, run inside the navigator's helper process
// (corvexa-dvdnav) so that a damaged or looping disc can only take the helper down. Its
// operations are DvdNavSession's, one for one; DvdNavSession forwards each call here.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dshow/dvdnav/dvd_nav_session.h"

class DvdNavEngine {
 public:
  DvdNavEngine();
  ~DvdNavEngine();
  DvdNavEngine(const DvdNavEngine&) = delete;
  DvdNavEngine& operator=(const DvdNavEngine&) = delete;

  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const;
  const std::string& LastError() const { return error_; }

  DvdDomain Domain() const;
  DvdLocation Location() const;
  ULONG TitleCount() const;
  ULONG ChapterCount(ULONG title) const;
  std::vector<double> ChapterStarts(ULONG title) const;
  double TitleLength(ULONG title) const;
  double CurrentTime() const;
  ULONG ButtonCount() const;
  ULONG CurrentButton() const;
  std::vector<DvdButtonArea> ButtonAreas() const;
  bool MoveButton(DvdButtonMove move);
  bool SelectButton(ULONG button);
  bool ActivateButton();
  bool SelectAtPosition(POINT point);
  bool ShowMenu(DvdMenu menu);
  bool PlayChapter(ULONG chapter);
  bool PlayChapterInTitle(ULONG title, ULONG chapter);
  ULONG AudioStreamCount() const;
  int CurrentAudioStream() const;
  DvdAudioCoding AudioCoding(int stream) const;
  std::string AudioLanguage(ULONG stream) const;
  int CurrentSubpictureStream() const;
  std::string SubpictureLanguage(ULONG stream) const;
  bool WaitsOnStill() const;
  std::vector<uint32_t> Palette() const;
  bool VobuTimes(uint32_t* start, uint32_t* end) const;
  bool ButtonColours(ULONG button, bool activated, uint32_t* colours) const;
  bool ReadPack(std::vector<BYTE>* pack);

 private:
  struct State;
  bool Settle();
  std::unique_ptr<State> state_;
  std::string error_;
};

CORVEXA_EXPORT_END
