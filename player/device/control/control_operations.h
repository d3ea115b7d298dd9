// The control layer's forwarding operations: one row per operation with the device operation it
// reaches, how the device index is passed, its log text, and which arguments the log line shows
// (0 none, 1 all, 2 all but the first). Controllayer generates the operations from it: log, find
// the device (an index past the device list answers 0 or an empty value without a call), call,
// return the result.
//
//   X(name, device operation, index type, log text, arguments the log shows)
#pragma once

#define CORVEXA_CONTROL_FORWARDS(X)                                                                           \
  /* windows */                                                                                               \
  X(SetEventWindow, SetEventWindow, INT, u"[ENTRY]SetEventWindow", 0)                                         \
  X(SetVideoWindow, SetVideoWindow, INT, u"[ENTRY]SetVideoWindow", 0)                                         \
  X(ResizeVideoWindow, SetVideoWindowSize, INT,                                                               \
    u"[ENTRY]ResizeVideoWindow rect.left=%d, rect.top=%d, rect.right=%d, rect.bottom=%d", 1)                  \
  X(GetVideoWindowPos, GetVideoWindowPos, INT, u"[ENTRY]GetVideoWindowPos", 0)                                \
  X(SetVideoDestPos, SetVideoDestPos, INT, u"[ENTRY]SetVideoDestPos", 0)                                      \
  X(SetPIPPreview, SetPIPPreview, INT, u"[ENTRY]SetPIPPreview bAutoRun=%d", 2)                                \
  X(ClosePIPPreview, ClosePIPPreview, INT, u"[ENTRY]ClosePIPPreview", 0)                                      \
  X(SetPIPVideoWindow, SetPIPVideoWindow, INT, u"[ENTRY]SetPIPVideoWindow", 0)                                \
  X(ResizePIPVideoWindow, ResizePIPVideoWindow, INT,                                                          \
    u"[ENTRY]ResizePIPVideoWindow rect.left=%d, rect.top=%d, rect.right=%d, rect.bottom=%d", 1)               \
  X(GetPIPMute, GetPIPMute, INT, u"[ENTRY]GetPIPMute", 0)                                                     \
  X(SetPIPMute, SetPIPMute, INT, u"[ENTRY]SetPIPMute", 0)                                                     \
  X(GetPIPAction, GetPIPAction, INT, u"[ENTRY]GetPIPAction", 0)                                               \
  X(SetPIPAction, SetPIPAction, INT, u"[ENTRY]SetPIPAction", 0)                                               \
  /* tuning and scanning */                                                                                   \
  X(GetCurrentChannel, GetCurrentChannel, INT, u"[ENTRY]GetCurrentChannel", 0)                                \
  X(GetCurrentFrequency, GetFrequency, INT, u"[ENTRY]GetCurrentFrequency", 0)                                 \
  X(SetTunerInputType, SetTunerInputType, INT, u"[ENTRY]SetTunerInputType lidx=%d, InputType=%d", 1)          \
  X(GetTunerInputType, GetTunerInputType, INT, u"[ENTRY]GetTunerInputType", 0)                                \
  X(SetRRTStoragePath, SetRRTStoragePath, INT, u"[ENTRY]SetRRTStoragePath", 0)                                \
  X(SetNotifyRRTChange, SetNotifyRRTChange, INT, u"[ENTRY]SetNotifyRRTChange", 0)                             \
  X(SetFMScanRange, SetFMScanRange, const INT&, u"[ENTRY]SetFMScanRange", 0)                                  \
  X(AutoScan, AutoScan, INT, u"[ENTRY]AutoScan bStartOrStop=%d", 1)                                           \
  /* identity, overlay and playback position */                                                               \
  X(IsOverlay, IsOverlay, INT, u"[ENTRY]IsOverlay", 0)                                                        \
  X(GetColorKey, GetColorKey, INT, u"[ENTRY]GetColorKey", 0)                                                  \
  X(IsEndofPlayCounter, IsEndofPlayCounter, INT, u"[ENTRY]IsEndofPlayCounter", 0)                             \
  X(PlayNext, PlayNext, INT, u"[ENTRY]PlayNext direct=%d", 1)                                                 \
  X(GetCurrentDuration, GetDuration, INT, u"[ENTRY]GetCurrentDuration", 0)                                    \
  X(GetCurrentPosition, GetCurrentPosition, INT, u"[ENTRY]GetCurrentPosition", 0)                             \
  X(SetCurrentPosition, SetCurrentPosition, INT, u"[ENTRY]SetCurrentPosition %f", 1)                          \
  /* TV format and analog sound */                                                                            \
  X(GetDetectTVFormat, GetDetectTVFormat, INT, u"[ENTRY]GetDetectTVFormat", 0)                                \
  X(GetDecoderTVFormat, GetDecoderTVFormat, INT, u"[ENTRY]GetDecoderTVFormat", 0)                             \
  X(GetTunerTVFormat, GetTunerTVFormat, INT, u"[ENTRY]GetTunerTVFormat", 0)                                   \
  X(SetDecoderTVFormat, SetDecoderTVFormat, INT, u"[ENTRY]SetDecoderTVFormat lVideoStandard=%d", 1)           \
  X(SetTunerTVFormat, SetTunerTVFormat, INT, u"[ENTRY]SetTunerTVFormat lVideoStandard=%d", 1)                 \
  X(GetAvailableTVAudioModes, GetAvailableTVAudioModes, INT, u"[ENTRY]GetAvailableTVAudioModes", 0)           \
  X(GetHardwareSupportedTVAudioModes, GetHardwareSupportedTVAudioModes, INT,                                  \
    u"[ENTRY]GetHardwareSupportedTVAudioModes", 0)                                                            \
  X(SetAnalogAudioModes, SetTVAudioMode, INT, u"[ENTRY]SetAnalogAudioModes lAudioMode=%d", 1)                 \
  /* picture */                                                                                               \
  X(CanCaptureImage, CanCaptureImage, INT, u"[ENTRY]CanCaptureImage", 0)                                      \
  X(CaptureImage, CaptureImage, INT, u"[ENTRY]CaptureImage", 0)                                               \
  X(CaptureImage2File, CaptureImage2File, INT, u"[ENTRY]CaptureImage2File", 0)                                \
  X(SetAudioChannel, SetAudioChannel, INT, u"[ENTRY]SetAudioChannel iChannel=%d", 1)                          \
  X(GetAudioChannel, GetAudioChannel, INT, u"[ENTRY]GetAudioChannel", 0)                                      \
  X(GetDXVAMode, GetDXVAMode, INT, u"[ENTRY]GetDXVAMode", 0)                                                  \
  X(SetOverScanSize, SetOverScanSize, INT, u"[ENTRY]SetOverScanSize", 0)                                      \
  X(GetOverScanSize, GetOverScanSize, INT, u"[ENTRY]GetOverScanSize", 0)                                      \
  X(GetColorControlRange, GetColorControlRange, INT, u"[ENTRY]GetColorControlRange", 0)                       \
  X(GetColorControlValues, GetColorControlValues, INT, u"[ENTRY]GetColorControlValues", 0)                    \
  X(SetColorControlValues, SetColorControlValues, const INT&, u"[ENTRY]SetColorControlValues", 0)             \
  X(GetVideoWindow, GetChildWindow, INT, u"[ENTRY]GetVideoWindow", 0)                                         \
  X(GetPIPVideoWindow, GetPIPVideoWindow, INT, u"[ENTRY]GetPIPVideoWindow", 0)                                \
  X(GetCountry, GetCountry, INT, u"[ENTRY]GetCountry", 0)                                                     \
  X(SetCountry, SetCountry, INT, u"[ENTRY]SetCountry lCountryCode=%d", 1)                                     \
  X(SetNextAudioMode, SetNextAudio, INT, u"[ENTRY]SetNextAudioMode", 0)                                       \
  /* playback files, audio streams and video */                                                               \
  X(GetFileSize, GetFileSize, INT, u"[ENTRY]GetFileSize", 0)                                                  \
  X(GetFileName, GetFileName, INT, u"[ENTRY]GetFileName", 0)                                                  \
  X(GetPlaybackFileNums, GetTotalFileNums, INT, u"[ENTRY]GetPlaybackFileNums", 0)                             \
  X(GetPlaybackFileCursor, GetCurrentFileNum, INT, u"[ENTRY]GetPlaybackFileCursor", 0)                        \
  X(SetAudioPID, SetAudioPID, INT, u"[ENTRY]SetAudioPID lPid=%d", 1)                                          \
  X(GetDigitalAudioCount, GetDigitalAudioCount, INT, u"[ENTRY]GetDigitalAudioCount", 0)                       \
  X(GetVideoInfo, GetVideoInfo, INT, u"[ENTRY]GetVideoInfo", 0)                                               \
  X(ZoomTo43, ZoomTo43, INT, u"[ENTRY]ZoomTo43", 0)                                                           \
  X(GetSourcePosition, GetSourcePosition, INT, u"[ENTRY]GetSourcePosition", 0)                                \
  X(CanKeepAspectRatio, CanKeepAspectRatio, INT, u"[ENTRY]CanKeepAspectRatio", 0)                             \
  X(GetKeepAspectRatio, GetKeepAspectRatio, INT, u"[ENTRY]GetKeepAspectRatio", 0)                             \
  X(SetAspectRatioMode, SetAspectRatioMode, INT, u"[ENTRY]SetAspectRatioMode bKeep=%d", 1)                    \
  X(CheckSpace, CheckSpace, INT, u"[ENTRY]CheckSpace minspace=%d", 1)                                         \
  X(CheckRecordTime, CheckRecordTime, INT, u"[ENTRY]CheckRecordTime", 0)                                      \
  X(CheckVideo, CheckVideo, INT, u"[ENTRY]CheckVideo", 0)                                                     \
  /* picture filters and subtitles */                                                                         \
  X(IsDeinterlaceSupported, IsDeinterlaceSupported, INT, u"[ENTRY]IsDeinterlaceSupported", 0)                \
  X(IsDeinterlaceEnable, IsDeinterlaceEnable, INT, u"[ENTRY]IsDeinterlaceEnable", 0)                          \
  X(EnableDeinterlace, EnableDeinterlace, INT, u"[ENTRY]EnableDeinterlace bEnable=%d", 1)                     \
  X(IsNoiseReductionSupported, IsNoiseReductionSupported, INT, u"[ENTRY]IsNoiseReductionSupported", 0)       \
  X(IsNoiseReductionEnable, IsNoiseReductionEnable, INT, u"[ENTRY]IsNoiseReductionEnable", 0)                 \
  X(EnableNoiseReduction, EnableNoiseReduction, INT, u"[ENTRY]EnableNoiseReduction bEnable=%d", 1)            \
  X(IsDVBSubtitleSupported, IsDVBSubtitleSupported, INT, u"[ENTRY]IsDVBSubtitleSupported", 0)                \
  X(IsDVBSubtitleEnable, IsDVBSubtitleEnable, INT, u"[ENTRY]IsDVBSubtitleEnable", 0)                          \
  X(EnableDVBSubtitle, EnableDVBSubtitle, INT, u"[ENTRY]EnableDVBSubtitle bEnable=%d", 1)                     \
  X(SetDVBSubtitlePage, SetDVBSubtitlePage, INT, u"[ENTRY]SetDVBSubtitlePage lPage=%d", 1)                    \
  X(GetDVBSubtitleCurrentPage, GetDVBSubtitleCurrentPage, INT, u"[ENTRY]GetDVBSubtitleCurrentPage", 0)       \
  X(GetDVBSubtitlePageCount, GetDVBSubtitlePageCount, INT, u"[ENTRY]GetDVBSubtitlePageCount", 0)             \
  X(GetDVBSubtitlePage, GetDVBSubtitlePage, INT, u"[ENTRY]GetDVBSubtitlePage", 0)                             \
  /* teletext, MHEG-5 and closed captions */                                                                  \
  X(IsSupportTeletext, IsSupportTeletext, INT, u"[ENTRY]IsSupportTeletext", 0)                                \
  X(IsTeletextEnable, IsTeletextEnable, INT, u"[ENTRY]IsTeletextEnable", 0)                                   \
  X(EnableTeletext, EnableTeletext, INT, u"[ENTRY]EnableTeletext bEnable=%d", 1)                              \
  X(GetTeletextCtrl, GetTeletextCtrl, INT, u"[ENTRY]GetTeletextCtrl", 0)                                      \
  X(IsSupportMHEG5, IsSupportMHEG5, INT, u"[ENTRY]IsSupportMHEG5", 0)                                         \
  X(IsMHEG5Enable, IsMHEG5Enable, INT, u"[ENTRY]IsMHEG5Enable", 0)                                            \
  X(EnableMHEG5, EnableMHEG5, INT, u"[ENTRY]EnableMHEG5 bEnable=%d", 1)                                       \
  X(GetMHEG5Ctrl, GetMHEG5Ctrl, INT, u"[ENTRY]GetMHEG5Ctrl", 0)                                               \
  X(IsSupportClosedCaption, IsClosedCaptionSupported, INT, u"[ENTRY]IsSupportClosedCaption", 0)              \
  X(IsClosedCaptionEnable, IsClosedCaptionEnable, INT, u"[ENTRY]IsClosedCaptionEnable", 0)                    \
  X(EnableClosedCaption, EnableClosedCaption, INT, u"[ENTRY]EnableClosedCaption bEnable=%d", 1)               \
  X(SetCCDumpState, SetCCDumpState, INT, u"[ENTRY]SetCCDumpState bStartDump=%d", 1)                           \
  X(SetCCFileNameW, SetCCFileNameW, INT, u"[ENTRY]SetCCFileNameW", 0)                                         \
  X(SetFileChangeNotified, SetFileChangeNotified, INT, u"[ENTRY]SetFileChangeNotified uMsg=%d", 2)            \
  X(GetDirectShowEvent, GetNotifyEvent, INT, u"[ENTRY]GetDirectShowEvent", 0)                                 \
  /* RDS and signal quality */                                                                                \
  X(IsRdsSupported, IsRdsSupported, INT, u"[ENTRY]IsRdsSupported", 0)                                         \
  X(IsRdsAvailable, IsRdsAvailable, INT, u"[ENTRY]IsRdsAvailable", 0)                                         \
  X(SetNotifyRdsEvent, SetNotifyRdsEvent, INT, u"[ENTRY]SetNotifyRdsEvent", 0)                                \
  X(ActiveRds, ActiveRds, INT, u"[ENTRY]ActiveRds", 0)                                                        \
  X(IsRdsActive, IsRdsActive, INT, u"[ENTRY]IsRdsActive", 0)                                                  \
  X(GetDtvSignalQuality, GetDtvSignalQuality, INT, u"[ENTRY]GetDtvSignalQuality", 0)                          \
  X(EnableAC3Support, EnableAC3Support, INT, u"[ENTRY]EnableAC3Support", 0)                                   \
  /* enhanced renderer */                                                                                     \
  X(IsEvr, IsEvr, INT, u"[ENTRY]IsEvr", 0)                                                                    \
  X(EvrRepaintVideo, EvrRepaintVideo, INT, u"[ENTRY]EvrRepaintVideo", 0)                                      \
  X(EvrSetFullScreen, EvrSetFullScreen, INT, u"[ENTRY]EvrSetFullScreen", 0)                                   \
  X(EvrGetFullScreen, EvrGetFullScreen, INT, u"[ENTRY]EvrGetFullScreen", 0)                                   \
  X(EvrSetNonLinerStretch, EvrSetNonLinerStretch, INT, u"[ENTRY]EvrSetNonLinerStretch", 0)                    \
  X(EvrGetNonLinerStretch, EvrGetNonLinerStretch, INT, u"[ENTRY]EvrGetNonLinerStretch", 0)                    \
  X(Is1TMPEvr, Is1TMPEvr, INT, u"[ENTRY]Is1TMPEvr", 0)                                                        \
  X(EvrRepaint1TMPVideo, EvrRepaint1TMPVideo, INT, u"[ENTRY]EvrRepaint1TMPVideo", 0)                          \
  X(EvrSet1TMPFullScreen, EvrSet1TMPFullScreen, INT, u"[ENTRY]EvrSet1TMPFullScreen", 0)                       \
  X(EvrGet1TMPFullScreen, EvrGet1TMPFullScreen, INT, u"[ENTRY]EvrGet1TMPFullScreen", 0)                       \
  X(EvrSet1TMPNonLinerStretch, EvrSet1TMPNonLinerStretch, INT, u"[ENTRY]EvrSet1TMPNonLinerStretch", 0)        \
  X(EvrGet1TMPNonLinerStretch, EvrGet1TMPNonLinerStretch, INT, u"[ENTRY]EvrGet1TMPNonLinerStretch", 0)        \
  /* signal data, broadcast systems */                                                                        \
  X(GetSignalData, GetSignalData, INT, u"[Entry]GetSignalData", 0)                                            \
  X(SetSignalData, SetSignalData, INT, u"[Entry]SetSignalData", 0)                                            \
  X(GetSupportDtvSystem, GetSupportDtvSystem, INT, u"[Entry]GetSupportDtvSystem", 0)                          \
  X(GetDtvSystem, GetDtvSystem, INT, u"[Entry]GetDtvSystem", 0)                                               \
  X(SetDtvSystem, SetDtvSystem, INT, u"[Entry]SetDtvSystem", 0)                                               \
  X(IsDualDtvSystem, IsDualDtvSystem, INT, u"[Entry]IsDualDtvSystem", 0)                                      \
  X(IsMultiDtvSystem, IsMultiDtvSystem, const INT&, u"[Entry]IsMultiDtvSystem", 0)                            \
  X(GetVChipRatingLevel, GetVChipRatingLevel, INT, u"[ENTRY]GetVChipRatingLevel", 0)                          \
  /* extended: latency timer, renderers, ratings */                                                           \
  X(IsSupportLatencyTimer, IsSupportLatencyTimer, INT, u"[ENTRY]IsSupportLatencyTimer", 0)                    \
  X(GetLatencyTimer, GetLatencyTimer, INT, u"[ENTRY]GetLatencyTimer", 0)                                      \
  X(SetLatencyTimer, SetLatencyTimer, INT, u"[ENTRY]SetLatencyTimer", 0)                                      \
  X(SetTimeshiftMode, SetTimeshiftMode, INT, u"[ENTRY]SetTimeshiftMode eTimeshiftMode=%d", 1)                 \
  X(SetVideoRender, SetVideoRender, INT, u"[ENTRY]SetVideoRender eVideoRender=%d", 1)                         \
  X(SetAudioRender, SetAudioRender, INT, u"[ENTRY]SetAudioRender lAudioRenderMode=%d", 1)                     \
  X(SetOSDMode, SetOSDMode, INT, u"[ENTRY]SetOSDMode eOsdMode=%d", 1)                                         \
  X(GetCurDVBEPGRating, GetCurDVBEPGRating, INT, u"[ENTRY]GetCurDVBEPGRating", 0)                             \
  X(GetCurrentEPGRating, GetCurrentEPGRating, INT, u"[ENTRY]GetCurrentEPGRating", 0)                          \
  X(GetCurDVB1TMPEPGRating, GetCurDVB1TMPEPGRating, INT, u"[ENTRY]GetCurDVB1TMPEPGRating", 0)                 \
  X(GetCur1TMPEPGRating, GetCur1TMPEPGRating, INT, u"[ENTRY]GetCur1TMPEPGRating", 0)                          \
  X(GetRRTCount, GetRRTCount, INT, u"[ENTRY]GetRRTCount", 0)                                                  \
  /* record-format support */                                                                                 \
  X(GetCardSupportFormat, GetCardSupportFormat, INT, u"[ENTRY]GetCardSupportFormat", 0)                       \
  X(IsMPEG1SupportFormat, IsMPEG1SupportFormat, INT, u"[ENTRY]IsMPEG1SupportFormat", 0)                       \
  X(IsMPEG2SupportFormat, IsMPEG2SupportFormat, INT, u"[ENTRY]IsMPEG2SupportFormat", 0)                       \
  X(IsVCDSupportFormat, IsVCDSupportFormat, INT, u"[ENTRY]IsVCDSupportFormat", 0)                             \
  X(IsSVCDSupportFormat, IsSVCDSupportFormat, INT, u"[ENTRY]IsSVCDSupportFormat", 0)                          \
  X(IsDVDSupportFormat, IsDVDSupportFormat, INT, u"[ENTRY]IsDVDSupportFormat", 0)                             \
  X(IsCapturePinSupportFormat, IsCapturePinSupportFormat, INT, u"[ENTRY]IsCapturePinSupportFormat", 0)        \
  X(IsH264SupportFormat, IsH264SupportFormat, INT, u"[ENTRY]IsH264SupportFormat", 0)                          \
  X(IsH264SupportFormatEx, IsH264SupportFormatEx, INT, u"[ENTRY]IsH264SupportFormatEx", 0)                    \
  X(IsMPEG2SupportFormatEx, IsMPEG2SupportFormatEx, INT, u"[ENTRY]IsMPEG2SupportFormatEx", 0)                 \
  X(IsCapturePinSupportFormatEx, IsCapturePinSupportFormatEx, INT, u"[ENTRY]IsCapturePinSupportFormatEx", 0)  \
  /* multi-program preview (sub-programs) */                                                                  \
  X(IsSupport1TMP, IsSupport1TMP, INT, u"[ENTRY]IsSupport1TMP", 0)                                            \
  X(Init1TMP, Init1TMP, INT, u"[ENTRY]Init1TMP lCount=%d", 1)                                                 \
  X(Free1TMP, Free1TMP, INT, u"[ENTRY]Free1TMP", 0)                                                           \
  X(Get1TMPNumber, Get1TMPNumber, INT, u"[ENTRY]Get1TMPNumber", 0)                                            \
  X(Get1TMPServiceInfo, Get1TMPServiceInfo, INT, u"[ENTRY]Get1TMPServiceInfo", 0)                             \
  X(Set1TMPService, Set1TMPService, INT, u"[ENTRY]Set1TMPService", 0)                                         \
  X(Set1TMPParentWindow, Set1TMPParentWindow, INT, u"[ENTRY]Set1TMPParentWindow", 0)                          \
  X(Get1TMPChildWindow, Get1TMPChildWindow, INT, u"[ENTRY]Get1TMPChildWindow", 0)                             \
  X(Set1TMPVideoRect, Set1TMPVideoRect, INT,                                                                  \
    u"[ENTRY]Set1TMPVideoRect rcVideo.left=%d, rcVideo.top=%d, rcVideo.right=%d, rcVideo.bottom=%d", 2)       \
  X(Get1TMPVideoRect, Get1TMPVideoRect, INT, u"[ENTRY]Get1TMPVideoRect", 0)                                   \
  X(Is1TMPCaptureImageSupported, Is1TMPCaptureImageSupported, INT, u"[ENTRY]Is1TMPCaptureImageSupported", 0)  \
  X(Capture1TMPImage, Capture1TMPImage, INT, u"[ENTRY]Capture1TMPImage", 0)                                   \
  X(Set1TMPMute, Set1TMPMute, INT, u"[ENTRY]Set1TMPMute lIndex=%d, bMute=%d", 1)                              \
  X(Get1TMPMute, Get1TMPMute, INT, u"[ENTRY]Get1TMPMute", 0)                                                  \
  X(Set1TMPAudioMix, Set1TMPAudioMix, INT, u"[ENTRY]Set1TMPAudioMix", 0)                                      \
  X(Get1TMPAudioMix, Get1TMPAudioMix, INT, u"[ENTRY]Get1TMPAudioMix", 0)                                      \
  X(Set1TMPNextAudio, Set1TMPNextAudio, INT, u"[ENTRY]Set1TMPNextAudio", 0)                                   \
  X(Get1TMPAudioCurrentIndex, Get1TMPAudioCurrentIndex, INT, u"[ENTRY]Get1TMPAudioCurrentIndex", 0)           \
  X(Get1TMPAudioCount, Get1TMPAudioCount, INT, u"[ENTRY]Get1TMPAudioCount", 0)                                \
  X(Get1TMPAudioPID, Get1TMPAudioPID, INT, u"[ENTRY]Get1TMPAudioPID", 0)                                      \
  X(Set1TMPVideoDestPos, Set1TMPVideoDestPos, INT, u"[ENTRY]Set1TMPVideoDestPos", 0)
