#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_frame.h"
#include "player/shell/video/video_wnd_host.h"
#include "player/shell/video_wnd.h"

namespace {

class PageFrameVideoHost final : public IVideoWndHost {
 public:
  explicit PageFrameVideoHost(IPageFrame* frame) : frame_(frame) {}

  CWnd* GetMainWnd() override { return frame_ ? frame_->GetMainWnd() : nullptr; }
  CVideoWnd* GetCurrentVideoWnd() override {
    return frame_ ? dynamic_cast<CVideoWnd*>(frame_->GetCurrentVideoWnd()) : nullptr;
  }
  void SetCurrentVideoWnd(CVideoWnd*) override {}
  bool IsMultiView() override { return frame_ && frame_->IsMultiView(); }
  bool IsParentalUnlocked() override { return frame_ && frame_->IsParentalUnlocked(); }
  bool IsOsdWindowNeeded() override { return frame_ && frame_->IsOsdWindowNeeded(frame_->GetCurrentWindowIndex()); }
  int GetMainMute() override { return 0; }
  int GetAspectMode() override { return frame_ ? frame_->GetAspectMode() : 0; }
  int GetActivePageId() override { return 0; }
  void RunPageCommand(UINT) override {}
  CWnd* GetTitleBar() override { return nullptr; }
  HBITMAP LoadImage(int imageId, bool alpha) override {
    CResHolder* holder = frame_ ? frame_->GetResHolder() : nullptr;
    if (holder == nullptr) return nullptr;
    return alpha ? holder->LoadAlphaBmpById(imageId) : holder->LoadBmpById(imageId);
  }
  HBITMAP GetAnimationFrame(size_t) override { return nullptr; }
  HBITMAP GetSharedImage(int) override { return nullptr; }
  bool GetPlayShuffle() override { return false; }
  bool GetPlayRepeat() override { return false; }
  int IsAc3Enabled(int) override { return 0; }
  size_t GetRecordedProgramCount() override { return 0; }
  const CRecProgInfo* GetNeighbourRecording(const CRecProgInfo&, int) override { return nullptr; }

 private:
  IPageFrame* frame_;
};

}  // namespace

std::unique_ptr<IVideoWndHost> MakePageFrameVideoHost(IPageFrame* frame) {
  return std::make_unique<PageFrameVideoHost>(frame);
}
