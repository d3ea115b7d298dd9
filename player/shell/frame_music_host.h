// What the music pages ask of the main window: file playback of a list in the current video
// window, its playback list, order and repeat flag, and the device's position. CMainFrame
// derives from it.
#pragma once

#include "player/pages/media/music/music_host.h"

class CMainFrame;

class CFrameMusicHost : public IMusicHost {
 public:
  Start StartPlayback(const std::vector<CString>& list, int index, int order, bool repeat) override;
  std::vector<CString> GetCurrentPlaylist() override;
  int GetCurrentFileIndex() override;
  void SetCurrentPlaylist(const std::vector<CString>* list) override;
  void RemoveFromPlaylist(int index) override;
  void SetPlayOrder(int order) override;
  void SetPlayLoop(bool loop) override;
  bool GetCurrentDuration(double* seconds) override;
  bool GetCurrentPosition(double* seconds) override;
  void SetCurrentPosition(double seconds) override;

 private:
  CMainFrame& Frame();
};
