// What the music pages ask of the main window beyond the page frame: its file playback with
// the playback list, play order and repeat flag, and the current device's position. The
// program's main window implements it beside IPageFrame; without it (the plain test frame,
// pagewalk) nothing plays and the pages only keep their list.
#pragma once

#include <vector>

#include "platform/mfc/cstring.h"

class IPageFrame;
class CVylPage;

class IMusicHost {
 public:
  virtual ~IMusicHost() = default;

  enum class Start {
    started,
    refused,    // the file did not start (it cannot be played)
    cancelled,  // the user kept what runs (a recording): nothing else is to be tried
  };
  // Plays `list[index]` in the current video window with the whole list as its playback list.
  virtual Start StartPlayback(const std::vector<CString>& list, int index, int order, bool repeat) = 0;
  // The current video window's playback list (empty when it has none) and its current file.
  virtual std::vector<CString> GetCurrentPlaylist() = 0;
  virtual int GetCurrentFileIndex() = 0;
  // Replaces the playback list without touching what plays; null empties it.
  virtual void SetCurrentPlaylist(const std::vector<CString>* list) = 0;
  virtual void RemoveFromPlaylist(int index) = 0;
  virtual void SetPlayOrder(int order) = 0;
  virtual void SetPlayLoop(bool loop) = 0;
  // The current device's duration and position in seconds; false when they cannot be read.
  virtual bool GetCurrentDuration(double* seconds) = 0;
  virtual bool GetCurrentPosition(double* seconds) = 0;
  virtual void SetCurrentPosition(double seconds) = 0;
};

// The host of a frame, or null.
IMusicHost* MusicHostOf(IPageFrame* frame);
// The host of the page's frame; a frame without it is said on the page (SayNoFramePart).
IMusicHost* MusicHostOf(const CVylPage& page);
