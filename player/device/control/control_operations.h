// The control layer's forwarding operations: one row per operation with the device operation it
// reaches, how the device index is passed, its log text, and which arguments the log line shows
// (0 none, 1 all, 2 all but the first, 3 the fields of the rectangle the first points at, 4 the
// value the first, an out argument, holds on entry).
// Controllayer generates the operations from it: log, find the device (an index past the device
// list answers 0 or an empty value without a call), call, return the result.
//
//   X(name, device operation, index type, log text, arguments the log shows)
#pragma once

// Expands to one X(...) per row with nothing between rows, so the X passed in must bring its own
// semicolons or braces. Every line but the last needs its closing backslash, and group titles must
// be block comments, as a line comment would swallow the rows spliced after it. The placeholders
// in the text must match the values the last column selects: SetPIPPreview has code 2 and one %d,
// for the argument after the first. The first two columns can differ: GetCurrentFrequency reaches
// the device's GetFrequency.
#define CORVEXA_CONTROL_FORWARDS_BASIC(X)                                                                         \
  /* windows */                                                                                                   \
  X(SetEventWindow, SetEventWindow, INT, u"[ENTRY]SetEventWindow", 0)                                             \
  X(SetVideoWindow, SetVideoWindow, INT, u"[ENTRY]SetVideoWindow", 0)                                             \
  X(ResizeVideoWindow, SetVideoWindowSize, INT,                                                                   \
    u"[ENTRY]ResizeVideoWindow rect.left=%d, rect.top=%d, rect.right=%d, rect.bottom=%d", 1)                      \
  X(GetVideoWindowPos, GetVideoWindowPos, INT, u"[ENTRY]GetVideoWindowPos", 0)                                    \
  X(SetVideoDestPos, SetVideoDestPos, INT, u"[ENTRY]SetVideoDestPos", 0)                                          \
  X(SetPIPPreview, SetPIPPreview, INT, u"[ENTRY]SetPIPPreview bAutoRun=%d", 2)                                    \
  X(ClosePIPPreview, ClosePIPPreview, INT, u"[ENTRY]ClosePIPPreview", 0)                                          \
  X(SetPIPVideoWindow, SetPIPVideoWindow, INT, u"[ENTRY]SetPIPVideoWindow", 0)                                    \
  X(ResizePIPVideoWindow, ResizePIPVideoWindow, INT,                                                              \
    u"[ENTRY]ResizePIPVideoWindow rect.left=%d, rect.top=%d, rect.right=%d, rect.bottom=%d", 1)                   \
  X(GetPIPMute, GetPIPMute, INT, u"[ENTRY]GetPIPMute", 0)                                                         \
  X(SetPIPMute, SetPIPMute, INT, u"[ENTRY]SetPIPMute", 0)                                                         \
  X(GetPIPAction, GetPIPAction, INT, u"[ENTRY]GetPIPAction", 0)                                                   \
  X(SetPIPAction, SetPIPAction, INT, u"[ENTRY]SetPIPAction", 0)                                                   \
  /* tuning and scanning */                                                                                       \
  X(GetCurrentChannel, GetCurrentChannel, INT, u"[ENTRY]GetCurrentChannel", 0)                                    \
  X(GetCurrentFrequency, GetFrequency, INT, u"[ENTRY]GetCurrentFrequency", 0)                                     \
  X(SetTunerInputType, SetTunerInputType, INT, u"[ENTRY]SetTunerInputType lidx=%d, InputType=%d", 1)              \
  X(GetTunerInputType, GetTunerInputType, INT, u"[ENTRY]GetTunerInputType", 0)                                    \
  X(SetRRTStoragePath, SetRRTStoragePath, INT, u"[ENTRY]SetRRTStoragePath", 0)                                    \
  X(SetNotifyRRTChange, SetNotifyRRTChange, INT, u"[ENTRY]SetNotifyRRTChange", 0)                                 \
  X(SetFMScanRange, SetFMScanRange, const INT&, u"[ENTRY]SetFMScanRange", 0)                                      \
  X(AutoScan, AutoScan, INT, u"[ENTRY]AutoScan bStartOrStop=%d", 1)                                               \
  /* identity, overlay and playback position */                                                                   \
  X(IsOverlay, IsOverlay, INT, u"[ENTRY]IsOverlay", 0)                                                            \
  X(GetColorKey, GetColorKey, INT, u"[ENTRY]GetColorKey", 0)                                                      \
  X(IsEndofPlayCounter, IsEndofPlayCounter, INT, u"[ENTRY]IsEndofPlayCounter", 0)                                 \
  X(PlayNext, PlayNext, INT, u"[ENTRY]PlayNext direct=%d", 1)                                                     \
  X(GetCurrentDuration, GetDuration, INT, u"[ENTRY]GetCurrentDuration", 0)                                        \
  X(GetCurrentPosition, GetCurrentPosition, INT, u"[ENTRY]GetCurrentPosition", 0)                                 \
  X(SetCurrentPosition, SetCurrentPosition, INT, u"[ENTRY]SetCurrentPosition %f", 1)                              \
  /* TV format and analog sound */                                                                                \
  X(GetDetectTVFormat, GetDetectTVFormat, INT, u"[ENTRY]GetDetectTVFormat", 0)                                    \
  X(GetDecoderTVFormat, GetDecoderTVFormat, INT, u"[ENTRY]GetDecoderTVFormat", 0)                                 \
  X(GetTunerTVFormat, GetTunerTVFormat, INT, u"[ENTRY]GetTunerTVFormat", 0)                                       \
  X(SetDecoderTVFormat, SetDecoderTVFormat, INT, u"[ENTRY]SetDecoderTVFormat lVideoStandard=%d", 1)               \
  X(SetTunerTVFormat, SetTunerTVFormat, INT, u"[ENTRY]SetTunerTVFormat lVideoStandard=%d", 1)                     \
  X(GetAvailableTVAudioModes, GetAvailableTVAudioModes, INT, u"[ENTRY]GetAvailableTVAudioModes", 0)               \
  X(GetHardwareSupportedTVAudioModes, GetHardwareSupportedTVAudioModes, INT,                                      \
    u"[ENTRY]GetHardwareSupportedTVAudioModes", 0)                                                                \
  X(SetAnalogAudioModes, SetTVAudioMode, INT, u"[ENTRY]SetAnalogAudioModes lAudioMode=%d", 1)                     \
  /* picture */                                                                                                   \
  X(CanCaptureImage, CanCaptureImage, INT, u"[ENTRY]CanCaptureImage", 0)                                          \
  X(CaptureImage, CaptureImage, INT, u"[ENTRY]CaptureImage", 0)                                                   \
  X(CaptureImage2File, CaptureImage2File, INT, u"[ENTRY]CaptureImage2File", 0)                                    \
  X(SetAudioChannel, SetAudioChannel, INT, u"[ENTRY]SetAudioChannel iChannel=%d", 1)                              \
  X(GetAudioChannel, GetAudioChannel, INT, u"[ENTRY]GetAudioChannel", 0)                                          \
  X(GetDXVAMode, GetDXVAMode, INT, u"[ENTRY]GetDXVAMode", 0)                                                      \
  X(SetOverScanSize, SetOverScanSize, INT, u"[ENTRY]SetOverScanSize", 0)                                          \
  X(GetOverScanSize, GetOverScanSize, INT, u"[ENTRY]GetOverScanSize", 0)                                          \
  X(GetColorControlRange, GetColorControlRange, INT, u"[ENTRY]GetColorControlRange", 0)                           \
  X(GetColorControlValues, GetColorControlValues, INT, u"[ENTRY]GetColorControlValues", 0)                        \
  X(SetColorControlValues, SetColorControlValues, const INT&, u"[ENTRY]SetColorControlValues", 0)                 \
  X(GetVideoWindow, GetChildWindow, INT, u"[ENTRY]GetVideoWindow", 0)                                             \
  X(GetPIPVideoWindow, GetPIPVideoWindow, INT, u"[ENTRY]GetPIPVideoWindow", 0)                                    \
  X(GetCountry, GetCountry, INT, u"[ENTRY]GetCountry", 0)                                                         \
  X(SetCountry, SetCountry, INT, u"[ENTRY]SetCountry lCountryCode=%d", 1)                                         \
  X(SetNextAudioMode, SetNextAudio, INT, u"[ENTRY]SetNextAudioMode", 0)                                           \
  /* playback files, audio streams and video */                                                                   \
  X(GetFileSize, GetFileSize, INT, u"[ENTRY]GetFileSize", 0)                                                      \
  X(GetFileName, GetFileName, INT, u"[ENTRY]GetFileName", 0)                                                      \
  X(GetPlaybackFileNums, GetTotalFileNums, INT, u"[ENTRY]GetPlaybackFileNums", 0)                                 \
  X(GetPlaybackFileCursor, GetCurrentFileNum, INT, u"[ENTRY]GetPlaybackFileCursor", 0)                            \
  X(SetAudioPID, SetAudioPID, INT, u"[ENTRY]SetAudioPID lPid=%d", 1)                                              \
  X(GetDigitalAudioCount, GetDigitalAudioCount, INT, u"[ENTRY]GetDigitalAudioCount", 0)                           \
  X(GetVideoInfo, GetVideoInfo, INT, u"[ENTRY]GetVideoInfo", 0)                                                   \
  X(ZoomTo43, ZoomTo43, INT, u"[ENTRY]ZoomTo43", 0)                                                               \
  X(GetSourcePosition, GetSourcePosition, INT, u"[ENTRY]GetSourcePosition", 0)                                    \
  X(CanKeepAspectRatio, CanKeepAspectRatio, INT, u"[ENTRY]CanKeepAspectRatio", 0)                                 \
  X(GetKeepAspectRatio, GetKeepAspectRatio, INT, u"[ENTRY]GetKeepAspectRatio", 0)                                 \
  X(SetAspectRatioMode, SetAspectRatioMode, INT, u"[ENTRY]SetAspectRatioMode bKeep=%d", 1)                        \
  X(CheckSpace, CheckSpace, INT, u"[ENTRY]CheckSpace minspace=%d", 1)                                             \
  X(CheckRecordTime, CheckRecordTime, INT, u"[ENTRY]CheckRecordTime", 0)                                          \
  X(CheckVideo, CheckVideo, INT, u"[ENTRY]CheckVideo", 0)                                                         \
  /* picture filters and subtitles */                                                                             \
  X(IsDeinterlaceSupported, IsDeinterlaceSupported, INT, u"[ENTRY]IsDeinterlaceSupported", 0)                     \
  X(IsDeinterlaceEnable, IsDeinterlaceEnable, INT, u"[ENTRY]IsDeinterlaceEnable", 0)                              \
  X(EnableDeinterlace, EnableDeinterlace, INT, u"[ENTRY]EnableDeinterlace bEnable=%d", 1)                         \
  X(IsNoiseReductionSupported, IsNoiseReductionSupported, INT, u"[ENTRY]IsNoiseReductionSupported bSupport=%d", 4) \
  X(IsNoiseReductionEnable, IsNoiseReductionEnable, INT, u"[ENTRY]IsNoiseReductionEnable bEnable=%d", 4)          \
  X(EnableNoiseReduction, EnableNoiseReduction, INT, u"[ENTRY]EnableNoiseReduction bEnable=%d", 1)                \
  X(IsDVBSubtitleSupported, IsDVBSubtitleSupported, INT, u"[ENTRY]IsDVBSubtitleSupported", 0)                     \
  X(IsDVBSubtitleEnable, IsDVBSubtitleEnable, INT, u"[ENTRY]IsDVBSubtitleEnable", 0)                              \
  X(EnableDVBSubtitle, EnableDVBSubtitle, INT, u"[ENTRY]EnableDVBSubtitle bEnable=%d", 1)                         \
  X(SetDVBSubtitlePage, SetDVBSubtitlePage, INT, u"[ENTRY]SetDVBSubtitlePage lPage=%d", 1)                        \
  X(GetDVBSubtitleCurrentPage, GetDVBSubtitleCurrentPage, INT, u"[ENTRY]GetDVBSubtitleCurrentPage", 0)            \
  X(GetDVBSubtitlePageCount, GetDVBSubtitlePageCount, INT, u"[ENTRY]GetDVBSubtitlePageCount", 0)                  \
  X(GetDVBSubtitlePage, GetDVBSubtitlePage, INT, u"[ENTRY]GetDVBSubtitlePage", 0)                                 \
  /* teletext, MHEG-5 and closed captions */                                                                      \
  X(IsSupportTeletext, IsSupportTeletext, INT, u"[ENTRY]IsSupportTeletext", 0)                                    \
  X(IsTeletextEnable, IsTeletextEnable, INT, u"[ENTRY]IsTeletextEnable", 0)                                       \
  X(EnableTeletext, EnableTeletext, INT, u"[ENTRY]EnableTeletext bEnable=%d", 1)                                  \
  X(GetTeletextCtrl, GetTeletextCtrl, INT, u"[ENTRY]GetTeletextCtrl", 0)                                          \
  X(IsSupportMHEG5, IsSupportMHEG5, INT, u"[ENTRY]IsSupportMHEG5", 0)                                             \
  X(IsMHEG5Enable, IsMHEG5Enable, INT, u"[ENTRY]IsMHEG5Enable", 0)                                                \
  X(EnableMHEG5, EnableMHEG5, INT, u"[ENTRY]EnableMHEG5 bEnable=%d", 1)                                           \
  X(GetMHEG5Ctrl, GetMHEG5Ctrl, INT, u"[ENTRY]GetMHEG5Ctrl", 0)                                                   \
  X(IsSupportClosedCaption, IsClosedCaptionSupported, INT, u"[ENTRY]IsSupportClosedCaption", 0)                   \
  X(IsClosedCaptionEnable, IsClosedCaptionEnable, INT, u"[ENTRY]IsClosedCaptionEnable", 0)                        \
  X(EnableClosedCaption, EnableClosedCaption, INT, u"[ENTRY]EnableClosedCaption bEnable=%d", 1)                   \
  X(SetCCDumpState, SetCCDumpState, INT, u"[ENTRY]SetCCDumpState bStartDump=%d", 1)                               \
  X(SetCCFileNameW, SetCCFileNameW, INT, u"[ENTRY]SetCCFileNameW", 0)                                             \
  X(SetFileChangeNotified, SetFileChangeNotified, INT, u"[ENTRY]SetFileChangeNotified uMsg=%d", 2)                \
  X(GetDirectShowEvent, GetNotifyEvent, INT, u"[ENTRY]GetDirectShowEvent", 0)                                     \
  /* RDS and signal quality */                                                                                    \
  X(IsRdsSupported, IsRdsSupported, INT, u"[ENTRY]IsRdsSupported", 0)                                             \
  X(IsRdsAvailable, IsRdsAvailable, INT, u"[ENTRY]IsRdsAvailable", 0)                                             \
  X(SetNotifyRdsEvent, SetNotifyRdsEvent, INT, u"[ENTRY]SetNotifyRdsEvent", 0)                                    \
  X(ActiveRds, ActiveRds, INT, u"[ENTRY]ActiveRds", 0)                                                            \
  X(IsRdsActive, IsRdsActive, INT, u"[ENTRY]IsRdsActive", 0)                                                      \
  X(GetDtvSignalQuality, GetDtvSignalQuality, INT, u"[ENTRY]GetDtvSignalQuality", 0)                              \
  X(EnableAC3Support, EnableAC3Support, INT, u"[ENTRY]EnableAC3Support", 0)                                       \
  /* enhanced renderer */                                                                                         \
  X(IsEvr, IsEvr, INT, u"[ENTRY]IsEvr", 0)                                                                        \
  X(EvrRepaintVideo, EvrRepaintVideo, INT, u"[ENTRY]EvrRepaintVideo", 0)                                          \
  X(EvrSetFullScreen, EvrSetFullScreen, INT, u"[ENTRY]EvrSetFullScreen", 0)                                       \
  X(EvrGetFullScreen, EvrGetFullScreen, INT, u"[ENTRY]EvrGetFullScreen", 0)                                       \
  X(EvrSetNonLinerStretch, EvrSetNonLinerStretch, INT, u"[ENTRY]EvrSetNonLinerStretch", 0)                        \
  X(EvrGetNonLinerStretch, EvrGetNonLinerStretch, INT, u"[ENTRY]EvrGetNonLinerStretch", 0)                        \
  X(Is1TMPEvr, Is1TMPEvr, INT, u"[ENTRY]Is1TMPEvr", 0)                                                            \
  X(EvrRepaint1TMPVideo, EvrRepaint1TMPVideo, INT, u"[ENTRY]EvrRepaint1TMPVideo", 0)                              \
  X(EvrSet1TMPFullScreen, EvrSet1TMPFullScreen, INT, u"[ENTRY]EvrSet1TMPFullScreen", 0)                           \
  X(EvrGet1TMPFullScreen, EvrGet1TMPFullScreen, INT, u"[ENTRY]EvrGet1TMPFullScreen", 0)                           \
  X(EvrSet1TMPNonLinerStretch, EvrSet1TMPNonLinerStretch, INT, u"[ENTRY]EvrSet1TMPNonLinerStretch", 0)            \
  X(EvrGet1TMPNonLinerStretch, EvrGet1TMPNonLinerStretch, INT, u"[ENTRY]EvrGet1TMPNonLinerStretch", 0)            \
  /* signal data, broadcast systems */                                                                            \
  X(GetSignalData, GetSignalData, INT, u"[Entry]GetSignalData", 0)                                                \
  X(SetSignalData, SetSignalData, INT, u"[Entry]SetSignalData", 0)                                                \
  X(GetSupportDtvSystem, GetSupportDtvSystem, INT, u"[Entry]GetSupportDtvSystem", 0)                              \
  X(GetDtvSystem, GetDtvSystem, INT, u"[Entry]GetDtvSystem", 0)                                                   \
  X(SetDtvSystem, SetDtvSystem, INT, u"[Entry]SetDtvSystem", 0)                                                   \
  X(IsDualDtvSystem, IsDualDtvSystem, INT, u"[Entry]IsDualDtvSystem", 0)                                          \
  X(IsMultiDtvSystem, IsMultiDtvSystem, const INT&, u"[Entry]IsMultiDtvSystem", 0)                                \
  X(GetVChipRatingLevel, GetVChipRatingLevel, INT, u"[ENTRY]GetVChipRatingLevel", 0)                              \
  /* extended: latency timer, renderers, ratings */                                                               \
  X(IsSupportLatencyTimer, IsSupportLatencyTimer, INT, u"[ENTRY]IsSupportLatencyTimer", 0)                        \
  X(GetLatencyTimer, GetLatencyTimer, INT, u"[ENTRY]GetLatencyTimer", 0)                                          \
  X(SetLatencyTimer, SetLatencyTimer, INT, u"[ENTRY]SetLatencyTimer", 0)                                          \
  X(SetTimeshiftMode, SetTimeshiftMode, INT, u"[ENTRY]SetTimeshiftMode eTimeshiftMode=%d", 1)                     \
  X(SetVideoRender, SetVideoRender, INT, u"[ENTRY]SetVideoRender eVideoRender=%d", 1)                             \
  X(SetAudioRender, SetAudioRender, INT, u"[ENTRY]SetAudioRender lAudioRenderMode=%d", 1)                         \
  X(SetOSDMode, SetOSDMode, INT, u"[ENTRY]SetOSDMode eOsdMode=%d", 1)                                             \
  X(GetCurDVBEPGRating, GetCurDVBEPGRating, INT, u"[ENTRY]GetCurDVBEPGRating", 0)                                 \
  X(GetCurrentEPGRating, GetCurrentEPGRating, INT, u"[ENTRY]GetCurrentEPGRating", 0)                              \
  X(GetCurDVB1TMPEPGRating, GetCurDVB1TMPEPGRating, INT, u"[ENTRY]GetCurDVB1TMPEPGRating", 0)                     \
  X(GetCur1TMPEPGRating, GetCur1TMPEPGRating, INT, u"[ENTRY]GetCur1TMPEPGRating", 0)                              \
  X(GetRRTCount, GetRRTCount, INT, u"[ENTRY]GetRRTCount", 0)                                                      \
  /* record-format support */                                                                                     \
  X(GetCardSupportFormat, GetCardSupportFormat, INT, u"[ENTRY]GetCardSupportFormat", 0)                           \
  X(IsMPEG1SupportFormat, IsMPEG1SupportFormat, INT, u"[ENTRY]IsMPEG1SupportFormat", 0)                           \
  X(IsMPEG2SupportFormat, IsMPEG2SupportFormat, INT, u"[ENTRY]IsMPEG2SupportFormat", 0)                           \
  X(IsVCDSupportFormat, IsVCDSupportFormat, INT, u"[ENTRY]IsVCDSupportFormat", 0)                                 \
  X(IsSVCDSupportFormat, IsSVCDSupportFormat, INT, u"[ENTRY]IsSVCDSupportFormat", 0)                              \
  X(IsDVDSupportFormat, IsDVDSupportFormat, INT, u"[ENTRY]IsDVDSupportFormat", 0)                                 \
  X(IsCapturePinSupportFormat, IsCapturePinSupportFormat, INT, u"[ENTRY]IsCapturePinSupportFormat", 0)            \
  X(IsH264SupportFormat, IsH264SupportFormat, INT, u"[ENTRY]IsH264SupportFormat", 0)                              \
  X(IsH264SupportFormatEx, IsH264SupportFormatEx, INT, u"[ENTRY]IsH264SupportFormatEx", 0)                        \
  X(IsMPEG2SupportFormatEx, IsMPEG2SupportFormatEx, INT, u"[ENTRY]IsMPEG2SupportFormatEx", 0)                     \
  X(IsCapturePinSupportFormatEx, IsCapturePinSupportFormatEx, INT, u"[ENTRY]IsCapturePinSupportFormatEx", 0)      \
  /* multi-program preview (sub-programs) */                                                                      \
  X(IsSupport1TMP, IsSupport1TMP, INT, u"[ENTRY]IsSupport1TMP", 0)                                                \
  X(Init1TMP, Init1TMP, INT, u"[ENTRY]Init1TMP lCount=%d", 1)                                                     \
  X(Free1TMP, Free1TMP, INT, u"[ENTRY]Free1TMP", 0)                                                               \
  X(Get1TMPNumber, Get1TMPNumber, INT, u"[ENTRY]Get1TMPNumber", 0)                                                \
  X(Get1TMPServiceInfo, Get1TMPServiceInfo, INT, u"[ENTRY]Get1TMPServiceInfo", 0)                                 \
  X(Set1TMPService, Set1TMPService, INT, u"[ENTRY]Set1TMPService", 0)                                             \
  X(Set1TMPParentWindow, Set1TMPParentWindow, INT, u"[ENTRY]Set1TMPParentWindow", 0)                              \
  X(Get1TMPChildWindow, Get1TMPChildWindow, INT, u"[ENTRY]Get1TMPChildWindow", 0)                                 \
  X(Set1TMPVideoRect, Set1TMPVideoRect, INT,                                                                      \
    u"[ENTRY]Set1TMPVideoRect rcVideo.left=%d, rcVideo.top=%d, rcVideo.right=%d, rcVideo.bottom=%d", 2)           \
  X(Get1TMPVideoRect, Get1TMPVideoRect, INT, u"[ENTRY]Get1TMPVideoRect", 0)                                       \
  X(Is1TMPCaptureImageSupported, Is1TMPCaptureImageSupported, INT, u"[ENTRY]Is1TMPCaptureImageSupported", 0)      \
  X(Capture1TMPImage, Capture1TMPImage, INT, u"[ENTRY]Capture1TMPImage", 0)                                       \
  X(Set1TMPMute, Set1TMPMute, INT, u"[ENTRY]Set1TMPMute lIndex=%d, bMute=%d", 1)                                  \
  X(Get1TMPMute, Get1TMPMute, INT, u"[ENTRY]Get1TMPMute", 0)                                                      \
  X(Set1TMPAudioMix, Set1TMPAudioMix, INT, u"[ENTRY]Set1TMPAudioMix", 0)                                          \
  X(Get1TMPAudioMix, Get1TMPAudioMix, INT, u"[ENTRY]Get1TMPAudioMix", 0)                                          \
  X(Set1TMPNextAudio, Set1TMPNextAudio, INT, u"[ENTRY]Set1TMPNextAudio", 0)                                       \
  X(Get1TMPAudioCurrentIndex, Get1TMPAudioCurrentIndex, INT, u"[ENTRY]Get1TMPAudioCurrentIndex", 0)               \
  X(Get1TMPAudioCount, Get1TMPAudioCount, INT, u"[ENTRY]Get1TMPAudioCount", 0)                                    \
  X(Get1TMPAudioPID, Get1TMPAudioPID, INT, u"[ENTRY]Get1TMPAudioPID", 0)                                          \
  X(Set1TMPVideoDestPos, Set1TMPVideoDestPos, INT, u"[ENTRY]Set1TMPVideoDestPos", 0)

// The rows the pages added: picture-in-picture aspect and renderer, blind scans, profiles and
// audio effects, on-screen items, conditional access, stream mute, HD input, CAM, record formats.
#define CORVEXA_CONTROL_FORWARDS_MORE(X)                                                                          \
  /* picture-in-picture of the playback state */                                                                  \
  X(CanPIPKeepAspectRatio, CanPIPKeepAspectRatio, INT, u"[ENTRY]CanPIPKeepAspectRatio", 0)                        \
  X(GetPIPKeepAspectRatio, GetPIPKeepAspectRatio, INT, u"[ENTRY]GetPIPKeepAspectRatio", 0)                        \
  X(SetPIPAspectRatioMode, SetPIPAspectRatioMode, INT, u"[ENTRY]SetPIPAspectRatioMode bKeep=%d", 1)               \
  X(SetPIPVideoDestPos, SetPIPVideoDestPos, INT,                                                                  \
    u"[ENTRY]SetPIPVideoDestPos rVideoPos.left=%d, rVideoPos.top=%d, rVideoPos.right=%d, rVideoPos.bottom=%d", 3) \
  X(IsPipEvr, IsPipEvr, INT, u"[ENTRY]IsPipEvr", 0)                                                               \
  X(EvrRepaintPipVideo, EvrRepaintPipVideo, INT, u"[ENTRY]EvrRepaintPipVideo", 0)                                 \
  X(EvrSetPipFullScreen, EvrSetPipFullScreen, INT, u"[ENTRY]EvrSetPipFullScreen", 0)                              \
  X(EvrGetPipFullScreen, EvrGetPipFullScreen, INT, u"[ENTRY]EvrGetPipFullScreen", 0)                              \
  X(EvrSetPipNonLinerStretch, EvrSetPipNonLinerStretch, INT, u"[ENTRY]EvrSetPipNonLinerStretch", 0)               \
  X(EvrGetPipNonLinerStretch, EvrGetPipNonLinerStretch, INT, u"[ENTRY]EvrGetPipNonLinerStretch", 0)               \
  /* satellite blind scans */                                                                                     \
  X(SatelliteAutoScanW, SatelliteAutoScanW, INT, u"[ENTRY]SatelliteAutoScanW", 0)                                 \
  X(SatelliteAutoScanWEx, SatelliteAutoScanWEx, INT, u"[ENTRY]SatelliteAutoScanWEx", 0)                           \
  X(SatelliteAutoScan, SatelliteAutoScan, INT, u"[ENTRY]SatelliteAutoScan", 0)                                    \
  /* profiles and the renderer's audio effects */                                                                 \
  X(GetWMFSystemProfile, GetWMFSystemProfile, INT, u"[ENTRY]GetWMFSystemProfile", 0)                              \
  X(IsAudioEffectSupported, IsAudioEffectSupported, INT, u"[ENTRY]IsAudioEffectSupported", 0)                     \
  X(GetFrequencyStrength, GetFrequencyStrength, INT, u"[ENTRY]GetFrequencyStrength", 0)                           \
  X(SetSpectrumAnalyzeState, SetSpectrumAnalyzeState, INT, u"[ENTRY]SetSpectrumAnalyzeState", 0)                  \
  X(GetSpectrumAnalyzeState, GetSpectrumAnalyzeState, INT, u"[ENTRY]GetSpectrumAnalyzeState", 0)                  \
  X(SetEq, SetEq, INT, u"[ENTRY]SetEq", 0)                                                                        \
  X(GetEq, GetEq, INT, u"[ENTRY]GetEq", 0)                                                                        \
  X(IsSubProgramAudioEffectSupported, IsSubProgramAudioEffectSupported, INT,                                      \
    u"[ENTRY]IsSubProgramAudioEffectSupported", 0)                                                                \
  X(GetSubProgramFrequencyStrength, GetSubProgramFrequencyStrength, INT, u"[ENTRY]GetSubProgramFrequencyStrength", 0) \
  X(SetSubProgramSpectrumAnalyzeState, SetSubProgramSpectrumAnalyzeState, INT,                                    \
    u"[ENTRY]SetSubProgramSpectrumAnalyzeState", 0)                                                               \
  X(GetSubProgramSpectrumAnalyzeState, GetSubProgramSpectrumAnalyzeState, INT,                                    \
    u"[ENTRY]GetSubProgramSpectrumAnalyzeState", 0)                                                               \
  X(SetSubProgramEq, SetSubProgramEq, INT, u"[ENTRY]SetSubProgramEq", 0)                                          \
  X(GetSubProgramEq, GetSubProgramEq, INT, u"[ENTRY]GetSubProgramEq", 0)                                          \
  /* on-screen items */                                                                                           \
  X(GetOsdItemCount, GetOsdItemCount, INT, u"[ENTRY]GetOsdItemCount", 0)                                          \
  X(GetOsdItemPos, GetOsdItemPos, INT, u"[ENTRY]GetOsdItemPos", 0)                                                \
  X(InsertOsdItem, InsertOsdItem, INT, u"[ENTRY]InsertOsdItem", 0)                                                \
  X(AppendOsdItem, AppendOsdItem, INT, u"[ENTRY]AppendOsdItem", 0)                                                \
  X(UpdateOsdItem, UpdateOsdItem, INT, u"[ENTRY]UpdateOsdItem", 0)                                                \
  X(ShowOsdItem, ShowOsdItem, INT, u"[ENTRY]ShowOsdItem", 0)                                                      \
  X(SetOsdDesignSize, SetOsdDesignSize, INT, u"[ENTRY]SetOsdDesignSize", 0)                                       \
  X(GetOsdDesignSize, GetOsdDesignSize, INT, u"[ENTRY]GetOsdDesignSize", 0)                                       \
  X(ClearOsdItem, ClearOsdItem, INT, u"[ENTRY]ClearOsdItem", 0)                                                   \
  X(ClearAllOsdItem, ClearAllOsdItem, INT, u"[ENTRY]ClearAllOsdItem", 0)                                          \
  X(IsOSDAvailable, IsOSDAvailable, INT, u"[ENTRY]IsOSDAvailable", 0)                                             \
  X(InitColorControlRange, InitColorControlRange, INT, u"[ENTRY]InitColorControlRange", 0)                        \
  /* conditional access */                                                                                        \
  X(SnakeCaInit, SnakeCaInit, INT, u"[ENTRY]SnakeCaInit", 0)                                                      \
  X(SnakeCaClose, SnakeCaClose, INT, u"[ENTRY]SnakeCaClose", 0)                                                   \
  X(SnakeCaIoCtl, SnakeCaIoCtl, INT, u"[ENTRY]SnakeCaIoCtl", 0)                                                   \
  X(SnakeCaMmiCtl, SnakeCaMmiCtl, INT, u"[ENTRY]SnakeCaMmiCtl", 0)                                                \
  X(SnakeCaSystemId, SnakeCaSystemId, INT, u"[ENTRY]SnakeCaSystemId", 0)                                          \
  X(SnakeCaCloseMmi, SnakeCaCloseMmi, INT, u"[ENTRY]SnakeCaCloseMmi", 0)                                          \
  X(SnakeCaDisplay, SnakeCaDisplay, INT, u"[ENTRY]SnakeCaDisplay", 0)                                             \
  X(SnakeCaEnterMenu, SnakeCaEnterMenu, INT, u"[ENTRY]SnakeCaEnterMenu", 0)                                       \
  X(SnakeCaSendCurrentAnswerText, SnakeCaSendCurrentAnswerText, INT, u"[ENTRY]SnakeCaSendCurrentAnswerText", 0)   \
  X(SnakeCaSetDisplayAck, SnakeCaSetDisplayAck, INT, u"[ENTRY]SnakeCaSetDisplayAck", 0)                           \
  X(SnakeCaGetDisplayAck, SnakeCaGetDisplayAck, INT, u"[ENTRY]SnakeCaGetDisplayAck", 0)                           \
  X(SnakeCaSendSelectedChoice, SnakeCaSendSelectedChoice, INT, u"[ENTRY]SnakeCaSendSelectedChoice", 0)            \
  X(SnakeCaSendMisc, SnakeCaSendMisc, INT, u"[ENTRY]SnakeCaSendMisc", 0)                                          \
  X(ZelkCaInit, ZelkCaInit, INT, u"[ENTRY]ZelkCaInit", 0)                                                         \
  X(ZelkCaClose, ZelkCaClose, INT, u"[ENTRY]ZelkCaClose", 0)                                                      \
  X(ZelkCaEnterMenu, ZelkCaEnterMenu, INT, u"[ENTRY]ZelkCaEnterMenu", 0)                                          \
  X(ZelkCaCloseMenu, ZelkCaCloseMenu, INT, u"[ENTRY]ZelkCaCloseMenu", 0)                                          \
  X(ZelkCaSendCurrentAnswerText, ZelkCaSendCurrentAnswerText, INT, u"[ENTRY]ZelkCaSendCurrentAnswerText", 0)      \
  X(ZelkCaSendSelectedChoice, ZelkCaSendSelectedChoice, INT, u"[ENTRY]ZelkCaSendSelectedChoice", 0)               \
  X(ZelkCaSetStatusCallback, ZelkCaSetStatusCallback, INT, u"[ENTRY]ZelkCaSetStatusCallback", 0)                  \
  X(ZelkCaSetMmiDataCallback, ZelkCaSetMmiDataCallback, INT, u"[ENTRY]ZelkCaSetMmiDataCallback", 0)               \
  /* stream mute and HD input */                                                                                  \
  X(DTVSetStreamMute, DTVSetStreamMute, INT, u"[Entry]DTVSetStreamMute", 0)                                       \
  X(DTVGetStreamMute, DTVGetStreamMute, INT, u"[Entry]DTVGetStreamMute", 0)                                       \
  X(DTVSetSubStreamMute, DTVSetSubStreamMute, INT, u"[Entry]DTVSetSubStreamMute", 0)                              \
  X(DTVGetSubStreamMute, DTVGetSubStreamMute, INT, u"[Entry]DTVGetSubStreamMute", 0)                              \
  X(GetHDInputVideoInfo, GetHDInputVideoInfo, INT, u"[Entry]GetHDInputVideoInfo", 0)                              \
  X(GetCurrentPreviewVideoInfo, GetCurrentPreviewVideoInfo, INT, u"[Entry]GetCurrentPreviewVideoInfo", 0)         \
  X(GetHDInputAudeoInfo, GetHDInputAudeoInfo, INT, u"[Entry]GetHDInputAudeoInfo", 0)                              \
  X(GetCurrentPreviewAudeoInfo, GetCurrentPreviewAudeoInfo, INT, u"[Entry]GetCurrentPreviewAudeoInfo", 0)         \
  X(ReConnectHDInputPreview, ReConnectHDInputPreview, INT, u"[Entry]ReConnectHDInputPreview", 0)                  \
  /* CAM and the DVB-C blind scan */                                                                              \
  X(IsSupportDualCAM, IsSupportDualCAM, const INT&, u"[Entry]IsSupportDualCAM", 0)                                \
  X(SetCamStandard, SetCamStandard, const INT&, u"[Entry]SetCamStandard", 0)                                      \
  X(GetCamSlotsExistence, GetCamSlotsExistence, const INT&, u"[Entry]GetCamSlotsExistence", 0)                    \
  X(DvbcBlindScan, DvbcBlindScan, const INT&, u"[ENTRY]DvbcBlindScan", 0)                                         \
  X(DvbcBlindScanW, DvbcBlindScanW, const INT&, u"[ENTRY]DvbcBlindScanW", 0)                                      \
  /* ratings */                                                                                                   \
  X(GetRRT, GetRRT, INT, u"[ENTRY]GetRRT", 0)                                                                     \
  /* extended: record formats, compressors, card audio effects, decoders */                                       \
  X(GetMPEG1SupportFormat, GetMPEG1SupportFormat, INT, u"[ENTRY]GetMPEG1SupportFormat", 0)                        \
  X(GetMPEG2SupportFormat, GetMPEG2SupportFormat, INT, u"[ENTRY]GetMPEG2SupportFormat", 0)                        \
  X(GetVCDSupportFormat, GetVCDSupportFormat, INT, u"[ENTRY]GetVCDSupportFormat", 0)                              \
  X(GetSVCDSupportFormat, GetSVCDSupportFormat, INT, u"[ENTRY]GetSVCDSupportFormat", 0)                           \
  X(GetDVDSupportFormat, GetDVDSupportFormat, INT, u"[ENTRY]GetDVDSupportFormat", 0)                              \
  X(GetCapturePinSupportFormat, GetCapturePinSupportFormat, INT, u"[ENTRY]GetCapturePinSupportFormat", 0)         \
  X(GetH264SupportProfile, GetH264SupportProfile, INT, u"[ENTRY]GetH264SupportProfile", 0)                        \
  X(GetH264SupportFormat, GetH264SupportFormat, INT, u"[ENTRY]GetH264SupportFormat", 0)                           \
  X(GetH264SupportFormatEx, GetH264SupportFormatEx, INT, u"[ENTRY]GetH264SupportFormatEx", 0)                     \
  X(GetH264SupportParamEx, GetH264SupportParamEx, INT, u"[ENTRY]GetH264SupportParamEx", 0)                        \
  X(GetMPEG2SupportFormatEx, GetMPEG2SupportFormatEx, INT, u"[ENTRY]GetMPEG2SupportFormatEx", 0)                  \
  X(GetCapturePinSupportFormatEx, GetCapturePinSupportFormatEx, INT, u"[ENTRY]GetCapturePinSupportFormatEx", 0)   \
  X(IsTimeShiftSupportFormatEx, IsTimeShiftSupportFormatEx, INT, u"[ENTRY]IsTimeShiftSupportFormatEx", 0)         \
  X(GetTimeShiftSupportFormatEx, GetTimeShiftSupportFormatEx, INT, u"[ENTRY]GetTimeShiftSupportFormatEx", 0)      \
  X(GetAviSupportVideoCodec, GetAviSupportVideoCodec, INT, u"[ENTRY]GetAviSupportVideoCodec", 0)                  \
  X(GetAviSupportAudioCodec, GetAviSupportAudioCodec, INT, u"[ENTRY]GetAviSupportAudioCodec", 0)                  \
  X(GetAviAudioCodecAttribute, GetAviAudioCodecAttribute, INT, u"[ENTRY]GetAviAudioCodecAttribute", 0)            \
  X(IsSupportMagicAudio, IsSupportMagicAudio, INT, u"[ENTRY]IsSupportMagicAudio", 0)                              \
  X(GetAudioVirtualMode, GetAudioVirtualMode, INT, u"[ENTRY]GetAudioVirtualMode", 0)                              \
  X(SetAudioVirtualMode, SetAudioVirtualMode, INT, u"[ENTRY]SetAudioVirtualMode", 0)                              \
  X(GetAudioStereoEffect, GetAudioStereoEffect, INT, u"[ENTRY]GetAudioStereoEffect", 0)                           \
  X(SetAudioStereoEffect, SetAudioStereoEffect, INT, u"[ENTRY]SetAudioStereoEffect", 0)                           \
  X(GetAudioBassLevel, GetAudioBassLevel, INT, u"[ENTRY]GetAudioBassLevel", 0)                                    \
  X(SetAudioBassLevel, SetAudioBassLevel, INT, u"[ENTRY]SetAudioBassLevel", 0)                                    \
  X(GetAudioTrebleLevel, GetAudioTrebleLevel, INT, u"[ENTRY]GetAudioTrebleLevel", 0)                              \
  X(SetAudioTrebleLevel, SetAudioTrebleLevel, INT, u"[ENTRY]SetAudioTrebleLevel", 0)                              \
  X(SetVideoDecoder, SetVideoDecoder, INT, u"[ENTRY]SetVideoDecoder pszName=%s", 1)                               \
  X(SetAudioDecoder, SetAudioDecoder, INT, u"[ENTRY]SetAudioDecoder pszName=%s", 1)

// Joins both lists, basic rows first, so one X handles them all; an operation must appear in only
// one list, or it would be generated twice. The caption rows that pass the device index on are
// kept out, because they need an X that makes a different call. X must cope with each log code
// used in either list: SetPIPVideoDestPos, with code 3, fills four %d from one rectangle pointer,
// and IsNoiseReductionSupported, with code 4, fills one %d from the value its out argument points
// to.
#define CORVEXA_CONTROL_FORWARDS(X) CORVEXA_CONTROL_FORWARDS_BASIC(X) CORVEXA_CONTROL_FORWARDS_MORE(X)

// The caption operations that hand the device index on as their first argument.
#define CORVEXA_CONTROL_INDEX_FORWARDS(X)                                                                         \
  X(SetCCServiceType, SetCCServiceType, INT, u"[ENTRY]SetCCServiceType", 0)                                       \
  X(SetDTVCCServiceType, SetDTVCCServiceType, INT, u"[ENTRY]SetDTVCCServiceType", 0)                              \
  X(SetDTVCCAttribute, SetDTVCCAttribute, INT, u"[ENTRY]SetDTVCCAttribute dwAttribute=%d, dwParam=%d", 1)         \
  X(SetCCUsedMode, SetCCUsedMode, INT, u"[ENTRY]SetCCUsedMode lMode=%d", 1)
