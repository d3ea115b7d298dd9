// The function bar's button states from the current video window: one full recomputation per
// refresh, nothing cached.
#include "player/data/program_info.h"
#include "player/device/card_info.h"
#include "player/device/control/vyl_control.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/routing/page_player.h"
#include "player/ui/pages/vyl_page.h"

using namespace KORVAN::CONTROL;

void CVylPage::RefreshStatus() {
  IPageFrame* frame = GetFrame();
  IPagePlayer* player = GetPlayer();
  if (frame == nullptr) return;
  const auto set = [&](int id, int state) { frame->SetToolButtonState(id, state); };
  set(3028, 1);
  PageCurrentWindow video;
  const bool haveVideo = CurrentVideo(&video);
  const int state = haveVideo ? video.state : 1;
  CVylControl* vyl = player != nullptr ? player->GetVylControl() : nullptr;
  const int action = haveVideo && vyl != nullptr ? static_cast<int>(vyl->GetCurrentAction(video.device)) : 0;
  const int type = video.sourceType;
  const bool external = IsExternalSource(type);
  const int C = player != nullptr && player->CanChangeChannel() ? 3 : 1;
  const int E = external ? 1 : 3;
  const int A = video.audioOnly ? 1 : 3;
  const int S = video.multiChannelServices > 0 ? 3 : 1;
  const bool multiChannel = player != nullptr && player->IsMultiChannelPreview();
  const int windows = frame->GetVideoWindowCount();
  const bool combo = haveVideo && vyl != nullptr && vyl->IsComboDevice(video.device);
  const bool offerView = (windows >= 2 && !multiChannel) || (windows == 1 && combo);
  const int V = offerView && !wizardStep_ ? 3 : 1;
  const int V2 = frame->IsCurrentIdentCode(149) || frame->IsCurrentIdentCode(600) ? 1 : V;
  const auto pair = [&](int first, int second, int value) {
    set(first, value);
    set(second, value);
  };
  const auto mutePair = [&] {
    const bool muted = player != nullptr && player->GetMainMute() == 1;
    set(3014, muted ? 0 : 3);
    set(3026, muted ? 3 : 0);
  };
  const auto parental = [&] {
    frame->CheckParentalControl(frame->GetCurrentWindowIndex());
    // The check may block or free the picture.
    const bool blocked = frame->IsParentalBlocked();
    return !multiChannel && (!blocked || frame->IsParentalUnlocked()) ? 3 : 1;
  };
  const auto transportT = [&] {  // play, pause, stop in time-shift
    set(3009, action == 2 ? 0 : 3);
    set(3010, action == 2 ? 3 : 0);
    set(3017, action == 2 ? 0 : 3);
  };
  pair(3015, 3016, 3);
  set(3021, 1);
  switch (state) {
    case 2: {
      pair(3007, 3008, C);
      pair(3009, 3010, 0);
      const int P = parental();
      set(3011, P);
      pair(3012, 3013, 1);
      mutePair();
      set(3017, 2);
      set(3018, P);
      pair(3019, 3020, 1);
      set(3025, E);
      set(3027, V);
      set(3029, A);
      if (vyl != nullptr && (type == kInputDVBT || type == kInputDVBS || type == kInputDVBC || type == kInputDMBTH)) {
        const auto* program = vyl->GetCurrentProgramInfo(video.device);
        if (program != nullptr && program->GetServiceType() == 7) set(3018, 3);
      }
      if (!external && !video.hasPrograms) {
        for (int id : {3007, 3008, 3011, 3012, 3013, 3014, 3015, 3016, 3018, 3019, 3020, 3021, 3025, 3027, 3028, 3029})
          set(id, 1);
        for (int id : {3009, 3010, 3017, 3026}) set(id, 0);
      }
      break;
    }
    case 3:
      pair(3007, 3008, C);
      pair(3009, 3010, 0);
      set(3011, 0);
      pair(3012, 3013, 1);
      mutePair();
      set(3017, 3);
      set(3018, 1);
      pair(3019, 3020, 1);
      set(3025, E);
      set(3027, V2);
      set(3029, A);
      break;
    case 4:
      pair(3007, 3008, 3);
      transportT();
      set(3011, 3);
      pair(3012, 3013, 1);
      mutePair();
      set(3018, 0);
      pair(3019, 3020, 3);
      set(3025, E);
      set(3027, V2);
      set(3029, A);
      break;
    case 5: {
      const bool playlistMoves =
          (player != nullptr && player->GetCurrentPlaylistCount() >= 2) ||
          (video.recordedPrograms && player != nullptr && player->GetRecordedProgramCount() > 1 && action != 0);
      pair(3007, 3008, 1);
      set(3009, action == 2 ? 0 : 3);
      set(3010, action == 2 ? 3 : 0);
      set(3011, 0);
      pair(3012, 3013, playlistMoves ? 3 : 1);
      mutePair();
      set(3017, 3);
      set(3018, 0);
      pair(3019, 3020, action != 0 ? 3 : 1);
      set(3025, 1);
      set(3027, 1);
      set(3029, 3);
      break;
    }
    case 6:
      pair(3007, 3008, C);
      pair(3009, 3010, 0);
      set(3011, 1);
      pair(3012, 3013, 1);
      mutePair();
      set(3017, 0);
      set(3018, 1);
      pair(3019, 3020, 1);
      set(3025, E);
      set(3027, 3);
      set(3029, 3);
      break;
    case 7:
      pair(3007, 3008, S);
      pair(3009, 3010, 0);
      set(3011, 1);
      pair(3012, 3013, 1);
      mutePair();
      set(3017, 0);
      set(3018, 1);
      pair(3019, 3020, 1);
      set(3025, 3);
      set(3027, 1);
      set(3029, 3);
      break;
    case 8: {
      const bool forwardPlay = action == 2 && video.dvdForward && video.dvdRate == 1.0;
      pair(3007, 3008, 1);
      set(3009, forwardPlay ? 0 : 3);
      set(3010, forwardPlay ? 3 : 0);
      set(3011, 0);
      pair(3012, 3013, 3);
      set(3014, 3);  // the mute-off button keeps its state here
      set(3017, 3);
      set(3018, 0);
      pair(3019, 3020, 3);
      set(3025, 3);
      set(3027, windows >= 2 ? 3 : 1);
      set(3029, 3);
      break;
    }
    default:
      pair(3007, 3008, 1);
      pair(3009, 3010, 0);
      set(3011, 1);
      pair(3012, 3013, 1);
      mutePair();
      set(3017, 0);
      set(3018, 1);
      pair(3019, 3020, 1);
      set(3025, 1);
      set(3027, 1);
      set(3029, 1);
      break;
  }
}
