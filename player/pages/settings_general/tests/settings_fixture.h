// What the parental and caption page tests share: the staged skin on a test frame that is also
// the pages' settings host (a real configuration store on a scratch folder, rating tables the test
// gives, message boxes and re-checks recorded), a linker over the real page makers, and the
// stored values read back byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/testing/process_home.h"
#include "platform/user/message.h"
#include "platform/win32/registry.h"
#include "player/base/vyl_configure.h"
#include "player/pages/settings_general/channel_host.h"
#include "player/pages/settings_general/register_settings_general.h"
#include "player/pages/settings_general/settings_host.h"
#include "player/ui/pages/testing/page_test.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_factory.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/test_frame.h"
#include "player/ui/pages/vyl_page.h"

namespace settings_testing {

using page_testing::kProductKey;
using page_testing::PumpMessages;
using page_testing::Words;

struct ShownBox {
  std::u16string text, caption;
  UINT type;
};

class SettingsFrame : public CTestFrame, public ISettingsHost, public IChannelHost {
 public:
  using CTestFrame::CTestFrame;
  ISettingsHost* GetSettingsHost() override { return this; }
  IChannelHost* GetChannelHost() override { return this; }

  CVylConfigure* GetConfigure() override { return store; }
  RatingRegionTable GetRatingRegionTable(int region) override {
    return region == 2 ? canada : (region == 5 ? download : us);
  }
  void RecheckParentalControl() override { ++rechecks; }
  int ShowMessageBox(const CString& text, const CString& caption, UINT type) override {
    boxes.push_back({text.GetString(), caption.GetString(), type});
    if (!answers.empty()) {
      const int next = answers.front();
      answers.erase(answers.begin());
      return next;
    }
    return answer;
  }
  void ShowLoading(BOOL show) override { loading += show ? 1 : -1; }
  int GetCurrentDeviceId() override { return deviceId; }
  int GetCurrentInputSource() override { return inputSource; }
  KORVAN::CONTROL::CVylControl* GetVylControl() override { return vyl; }
  KORVAN::PROGRAM::ProgramCollector* GetProgramCollector() override { return collector; }
  LONG GetCurrentChannelUid() override { return channelUid; }
  BOOL GetShowEncryptedChannels() override { return showEncrypted; }
  int GetVideoRenderMode() override { return renderMode; }

  CVylConfigure* store = nullptr;
  RatingRegionTable us, canada, download;
  int rechecks = 0;
  std::vector<ShownBox> boxes;
  int answer = 1;
  int loading = 0;
  int deviceId = -1;
  int inputSource = 0;
  KORVAN::CONTROL::CVylControl* vyl = nullptr;
  KORVAN::PROGRAM::ProgramCollector* collector = nullptr;
  LONG channelUid = -1;
  BOOL showEncrypted = TRUE;
  int renderMode = 0;
  // The answers the message boxes give in turn; `answer` once they are used up.
  std::vector<int> answers;
};

const PageFactory& SettingsFactory();

// A downloadable table of `dimensions` dimensions with `values` values each ("D<d>V<v>" and
// "Dimension d value v"); dimension 1 is not graduated.
RatingRegionTable DownloadTable(int dimensions, int values);

class SettingsPageTest : public page_testing::PageTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Opens the skin and the frame, with the rating-system menu (130) at the bottom of the stack
  // unless `basePage` is 0; the store starts empty but for its start-up defaults.
  void Open(int aspect = 1, int language = 1033, int basePage = 130);
  // The active device's country code (a device key named "Card" with its "CountryCode").
  void SetCountry(DWORD code);
  // A stored 32-bit value that must be there, as REG_DWORD.
  DWORD Dword(const std::u16string& subkey, const char16_t* name) const;

  std::unique_ptr<SettingsFrame> frame_;
  std::unique_ptr<CVylConfigure> store_;
};

}  // namespace settings_testing
