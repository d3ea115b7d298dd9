// The function bar's button states from the current video window: one full recomputation per
// refresh, nothing cached.
#include "player/data/program_info.h"
#include "player/device/card_info.h"
#include "player/device/control/vyl_control.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/routing/page_player.h"
#include "player/ui/pages/vyl_page.h"
#include "skin/commands.h"

using namespace KORVAN::CONTROL;
namespace cmd = skin::cmd;

// Works in two stages: first it derives a few shared button values from the frame, the player and
// the current window, then a switch on the window state writes them out. Later calls to set win,
// so the values given to multi-channel preview, volume and snapshot before the switch hold unless
// a case writes them again. Only a null frame ends the refresh early.
void CVylPage::RefreshStatus() {
  IPageFrame* frame = GetFrame();
  // May be null. Each use below tests for that and falls back to a fixed value, so the buttons are
  // still written without a player.
  IPagePlayer* player = GetPlayer();
  if (frame == nullptr) return;
  const auto set = [&](int id, int state) { frame->SetToolButtonState(id, state); };
  set(cmd::kMultiChannelPreview, 1);
  PageCurrentWindow video;
  const bool haveVideo = CurrentVideo(&video);
  // Without a video the state is 1, which has no case label, so the switch ends in its default
  // branch.
  const int state = haveVideo ? video.state : 1;
  CVylControl* vyl = player != nullptr ? player->GetVylControl() : nullptr;
  // Stays 0 unless there is both a video and a control to ask. The cases below compare it with 2
  // to choose between Play and Pause, and with 0 to turn off moves that need a running action.
  const int action = haveVideo && vyl != nullptr ? static_cast<int>(vyl->GetCurrentAction(video.device)) : 0;
  const int type = video.sourceType;
  const bool external = IsExternalSource(type);
  // C, E, A and S follow one pattern: 3 when the button's condition is met, 1 when it is not. They
  // are computed before the switch so that the cases which use them agree.
  const int C = player != nullptr && player->CanChangeChannel() ? 3 : 1;
  const int E = external ? 1 : 3;
  const int A = video.audioOnly ? 1 : 3;
  const int S = video.multiChannelServices > 0 ? 3 : 1;
  const bool multiChannel = player != nullptr && player->IsMultiChannelPreview();
  const int windows = frame->GetVideoWindowCount();
  const bool combo = haveVideo && vyl != nullptr && vyl->IsComboDevice(video.device);
  // Two or more windows count only outside multi-channel preview, while a single window counts
  // only on a combo device. With windows 2 and multiChannel true the result is false; with windows
  // 1 and combo true it is true, and V becomes 3 unless a wizard step is active.
  const bool offerView = (windows >= 2 && !multiChannel) || (windows == 1 && combo);
  const int V = offerView && !wizardStep_ ? 3 : 1;
  // V with one more restriction: ident codes 149 and 600 force 1. States 3 and 4 use V2, state 2
  // uses plain V.
  const int V2 = frame->IsCurrentIdentCode(149) || frame->IsCurrentIdentCode(600) ? 1 : V;
  const auto pair = [&](int first, int second, int value) {
    set(first, value);
    set(second, value);
  };
  // Gives 3 to one button of the pair and 0 to the other. A missing player counts as not muted, so
  // Mute gets the 3.
  const auto mutePair = [&] {
    const bool muted = player != nullptr && player->GetMainMute() == 1;
    set(cmd::kMute, muted ? 0 : 3);
    set(cmd::kSoundOn, muted ? 3 : 0);
  };
  // Not a plain query: it runs the frame's check first, because the blocked flag read afterwards
  // can depend on it. The result is 3 only outside multi-channel preview, and then only if the
  // picture is not blocked or has been unlocked.
  const auto parental = [&] {
    frame->CheckParentalControl(frame->GetCurrentWindowIndex());
    // The check may block or free the picture.
    const bool blocked = frame->IsParentalBlocked();
    return !multiChannel && (!blocked || frame->IsParentalUnlocked()) ? 3 : 1;
  };
  // Any action other than 2 is treated as not playing, so Play gets 3 and Pause gets 0.
  const auto transportT = [&] {  // play, pause, stop in time-shift
    set(cmd::kPlay, action == 2 ? 0 : 3);
    set(cmd::kPause, action == 2 ? 3 : 0);
    // Stop ends time-shift whether it plays or is paused: a stop hidden while it plays stayed
    // disabled after a pause (which sets only play and pause), and the Stop key did nothing.
    set(cmd::kStop, 3);
  };
  pair(cmd::kVolumeDown, cmd::kVolumeUp, 3);
  set(cmd::kSnapshot, 1);
  switch (state) {
    // The order inside this case matters: general values first, then two corrections that
    // overwrite some of them.
    case 2: {
      pair(cmd::kChannelDown, cmd::kChannelUp, C);
      pair(cmd::kPlay, cmd::kPause, 0);
      // Kept in a variable so that Record and Time-shift share one answer and the parental check
      // runs once per refresh.
      const int P = parental();
      set(cmd::kRecord, P);
      pair(cmd::kPrevious, cmd::kNext, 1);
      mutePair();
      set(cmd::kStop, 2);
      set(cmd::kTimeShift, P);
      pair(cmd::kFastForward, cmd::kRewind, 1);
      set(cmd::kAudioMode, E);
      set(cmd::kPictureInPicture, V);
      set(cmd::kAspectRatio, A);
      // Has to follow the write of P to Time-shift, since a match replaces that value with 3. The
      // program pointer can be null and is tested before use.
      if (vyl != nullptr && (type == kInputDVBT || type == kInputDVBS || type == kInputDVBC || type == kInputDMBTH)) {
        const auto* program = vyl->GetCurrentProgramInfo(video.device);
        if (program != nullptr && program->GetServiceType() == 7) set(cmd::kTimeShift, 3);
      }
      // Must stay last in the case. With no programs on a source that is not external, it
      // overwrites what was set above, including the volume, snapshot and multi-channel preview
      // values written before the switch.
      if (!external && !video.hasPrograms) {
        for (int id : {cmd::kChannelDown, cmd::kChannelUp, cmd::kRecord, cmd::kPrevious, cmd::kNext, cmd::kMute,
                       cmd::kVolumeDown, cmd::kVolumeUp, cmd::kTimeShift, cmd::kFastForward, cmd::kRewind,
                       cmd::kSnapshot, cmd::kAudioMode, cmd::kPictureInPicture, cmd::kMultiChannelPreview,
                       cmd::kAspectRatio}) {
          set(id, 1);
        }
        for (int id : {cmd::kPlay, cmd::kPause, cmd::kStop, cmd::kSoundOn}) set(id, 0);
      }
      break;
    }
    // Unlike state 2, no parental check runs here, and Stop gets 3 while Record gets 0.
    case 3:
      pair(cmd::kChannelDown, cmd::kChannelUp, C);
      pair(cmd::kPlay, cmd::kPause, 0);
      set(cmd::kRecord, 0);
      pair(cmd::kPrevious, cmd::kNext, 1);
      mutePair();
      set(cmd::kStop, 3);
      set(cmd::kTimeShift, 1);
      pair(cmd::kFastForward, cmd::kRewind, 1);
      set(cmd::kAudioMode, E);
      set(cmd::kPictureInPicture, V2);
      set(cmd::kAspectRatio, A);
      break;
    // Channel buttons get 3 without asking the player. Stop is not written in this case because
    // transportT already does it.
    case 4:
      pair(cmd::kChannelDown, cmd::kChannelUp, 3);
      transportT();
      set(cmd::kRecord, 3);
      pair(cmd::kPrevious, cmd::kNext, 1);
      mutePair();
      set(cmd::kTimeShift, 0);
      pair(cmd::kFastForward, cmd::kRewind, 3);
      set(cmd::kAudioMode, E);
      set(cmd::kPictureInPicture, V2);
      set(cmd::kAspectRatio, A);
      break;
    case 5: {
      // A playlist needs at least two entries; recorded programs need more than one and an action
      // other than 0. With one playlist entry and three recorded programs, action 0 gives 1 and
      // action 2 gives 3.
      const bool playlistMoves =
          (player != nullptr && player->GetCurrentPlaylistCount() >= 2) ||
          (video.recordedPrograms && player != nullptr && player->GetRecordedProgramCount() > 1 && action != 0);
      pair(cmd::kChannelDown, cmd::kChannelUp, 1);
      set(cmd::kPlay, action == 2 ? 0 : 3);
      set(cmd::kPause, action == 2 ? 3 : 0);
      set(cmd::kRecord, 0);
      pair(cmd::kPrevious, cmd::kNext, playlistMoves ? 3 : 1);
      mutePair();
      set(cmd::kStop, 3);
      set(cmd::kTimeShift, 0);
      pair(cmd::kFastForward, cmd::kRewind, action != 0 ? 3 : 1);
      set(cmd::kAudioMode, 1);
      set(cmd::kPictureInPicture, 1);
      set(cmd::kAspectRatio, 3);
      break;
    }
    case 6:
      pair(cmd::kChannelDown, cmd::kChannelUp, C);
      pair(cmd::kPlay, cmd::kPause, 0);
      set(cmd::kRecord, 1);
      pair(cmd::kPrevious, cmd::kNext, 1);
      mutePair();
      set(cmd::kStop, 0);
      set(cmd::kTimeShift, 1);
      pair(cmd::kFastForward, cmd::kRewind, 1);
      set(cmd::kAudioMode, E);
      set(cmd::kPictureInPicture, 3);
      set(cmd::kAspectRatio, 3);
      break;
    case 7:
      // S replaces C here: the channel buttons depend on the number of multi-channel services, not
      // on CanChangeChannel.
      pair(cmd::kChannelDown, cmd::kChannelUp, S);
      pair(cmd::kPlay, cmd::kPause, 0);
      set(cmd::kRecord, 1);
      pair(cmd::kPrevious, cmd::kNext, 1);
      mutePair();
      set(cmd::kStop, 0);
      set(cmd::kTimeShift, 1);
      pair(cmd::kFastForward, cmd::kRewind, 1);
      set(cmd::kAudioMode, 3);
      set(cmd::kPictureInPicture, 1);
      set(cmd::kAspectRatio, 3);
      break;
    case 8: {
      // Pause is offered only during forward play at normal speed. At rate 2.0, or when running
      // backward, Play gets 3 even though action is 2.
      const bool forwardPlay = action == 2 && video.dvdForward && video.dvdRate == 1.0;
      pair(cmd::kChannelDown, cmd::kChannelUp, 1);
      set(cmd::kPlay, forwardPlay ? 0 : 3);
      set(cmd::kPause, forwardPlay ? 3 : 0);
      set(cmd::kRecord, 0);
      pair(cmd::kPrevious, cmd::kNext, 3);
      set(cmd::kMute, 3);  // the mute-off button keeps its state here
      set(cmd::kStop, 3);
      set(cmd::kTimeShift, 0);
      pair(cmd::kFastForward, cmd::kRewind, 3);
      set(cmd::kAudioMode, 3);
      set(cmd::kPictureInPicture, windows >= 2 ? 3 : 1);
      set(cmd::kAspectRatio, 3);
      break;
    }
    // Also serves a refresh without a video, through the fallback state 1.
    default:
      pair(cmd::kChannelDown, cmd::kChannelUp, 1);
      pair(cmd::kPlay, cmd::kPause, 0);
      set(cmd::kRecord, 1);
      pair(cmd::kPrevious, cmd::kNext, 1);
      mutePair();
      set(cmd::kStop, 0);
      set(cmd::kTimeShift, 1);
      pair(cmd::kFastForward, cmd::kRewind, 1);
      set(cmd::kAudioMode, 1);
      set(cmd::kPictureInPicture, 1);
      set(cmd::kAspectRatio, 1);
      break;
  }
}
