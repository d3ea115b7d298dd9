// A test frame that hosts pages besides answering the page frame: video windows in the states the
// test sets (the first current unless the test moves it) and a log of what the pages asked of
// the host. The configuration store is the frame's `configure`.
#pragma once

#include <string>
#include <vector>

#include "player/ui/pages/test_frame.h"

class HostTestFrame : public CTestFrame {
 public:
  using CTestFrame::CTestFrame;

  int GetCurrentWindowIndex() override { return GetVideoWindowCount() == 0 ? -1 : current; }
  int GetWindowState(int index) override {
    return index >= 0 && index < static_cast<int>(states.size()) ? states[static_cast<size_t>(index)] : 1;
  }

  void Log(const std::string& entry) { calls.push_back(entry); }
  bool Called(const std::string& entry) const {
    for (const std::string& c : calls) {
      if (c == entry) return true;
    }
    return false;
  }

  int current = 0;
  std::vector<int> states;
  std::vector<std::string> calls;
};
