// The table of the device's state-interface operations: one row per operation with its name,
// its arguments, the graph-library interface and call it makes through the current state, the
// states it acts in, and its log line (nullptr for none) with the values the line shows. TVDevice
// generates its virtual operations from it; the device classes override them by name.
//
//   X(name, (arguments), Interface, states, call on `p`, log format, (log values))
#pragma once

// Holds the device's operations as lists that apply a caller's macro X to each row, so code
// generated from one list keeps the same names and signatures. X must fit the row shape: seven
// parts for state and quality calls, four for the inner preview, two for zero and class
// operations. Argument lists stay in parentheses so their commas do not split a row. Call texts
// need a pointer named p and the row's argument names in scope. Log formats expect more than the
// row's values: IsOverlay has four placeholders and one value, so the expansion adds two before it
// and one after.
#define CORVEXA_DEVICE_STATE_CALLS(X)                                                                              \
  X(IsOverlay, (INT * overlay), ILiveControl, kAnyState, p->IsOverlay(reinterpret_cast<LONG*>(overlay)),           \
    u"Device %s(%d) IsOverlay %d(%d)", (*overlay))                                                                 \
  X(GetColorKey, (DWORD * key), ILiveControl, kAnyState, p->GetColorKey(key), u"Device %s(%d) GetColorKey %d(%d)", \
    (static_cast<INT>(*key)))                                                                                      \
  X(GetDXVAMode, (INT * mode), ILiveControl, kAnyState, p->GetDXVAMode(reinterpret_cast<LONG*>(mode)),             \
    u"Device %s(%d) GetDXVAMode %d(%d)", (*mode))                                                                  \
  X(CanKeepAspectRatio, (INT * can), ILiveControl, kAnyState, p->CanKeepAspectRatio(reinterpret_cast<LONG*>(can)), \
    u"Device %s(%d) CanKeepAspectRatio %d(%d)", (*can))                                                            \
  X(GetKeepAspectRatio, (INT * mode), ILiveControl, kAnyState,                                                     \
    p->GetKeepAspectRatio(reinterpret_cast<LONG*>(mode)), u"Device %s(%d) GetKeepAspectRatio %d(%d)", (*mode))     \
  X(SetVideoDestPos, (const RECT* r), IBaseVideoCtrl, kAnyState,                                                   \
    p->SetDestPosition(r->left, r->top, r->right, r->bottom), nullptr, ())                                         \
  X(GetAudioVolume, (INT * volume), IBaseGraph, kAnyState, p->GetVolume(reinterpret_cast<LONG*>(volume)),          \
    u"Device %s(%d) GetAudioVolume %d(%d)", (*volume))                                                             \
  X(SetAudioVolume, (INT volume), IBaseGraph, kAnyState, p->SetVolume(volume),                                     \
    u"Device %s(%d) SetAudioVolume %d(%d)", (volume))                                                              \
  X(GetAudioBalance, (INT * balance), IBaseGraph, kAnyState, p->GetBalance(reinterpret_cast<LONG*>(balance)),      \
    u"Device %s(%d) GetAudioBalance %d(%d)", (*balance))                                                           \
  X(SetAudioBalance, (INT balance), IBaseGraph, kAnyState, p->SetBalance(balance),                                 \
    u"Device %s(%d) SetAudioBalance %d(%d)", (balance))                                                            \
  X(SetOverScanSize, (INT size), ILiveControl, kAnyState, p->SetOverScanSize(static_cast<UINT>(size)),             \
    u"Device %s(%d) SetOverScanSize %d(%d)", (size))                                                               \
  X(GetOverScanSize, (INT * size), ILiveControl, kAnyState, p->GetOverScanSize(reinterpret_cast<UINT*>(size)),     \
    u"Device %s(%d) GetOverScanSize %d(%d)", (*size))                                                              \
  X(GetColorControlRange, (INT property, INT * minimum, INT * maximum, INT * step, INT * defaultValue, INT * flags), \
    ILiveControl, kAnyState,                                                                                       \
    p->GetColorControlRange(property, reinterpret_cast<LONG*>(minimum), reinterpret_cast<LONG*>(maximum),          \
                            reinterpret_cast<LONG*>(step), reinterpret_cast<LONG*>(defaultValue),                  \
                            reinterpret_cast<LONG*>(flags)),                                                       \
    u"Device %s(%d) GetColorControlRange %ld.%ld.%ld.%ld.%ld.%ld(%d)",                                             \
    (property, *minimum, *maximum, *step, *defaultValue, *flags))                                                  \
  X(GetColorControlValues, (INT property, INT * value, INT * flags), ILiveControl, kAnyState,                      \
    p->GetColorControlValues(property, reinterpret_cast<LONG*>(value), reinterpret_cast<LONG*>(flags)),            \
    u"Device %s(%d) GetColorControlValues %ld.%ld.%ld(%d)", (property, *value, *flags))                            \
  X(GetVideoInfo, (BYTE * record), ILiveControl, kAnyState, p->GetVideoInfo(record),                              \
    u"Device %s(%d) GetVideoInfo(%d)", ())                                                                         \
  X(SetAudioChannel, (INT channel), ILiveControl, kAnyState, p->SetAudioChannel(channel),                          \
    u"Device %s(%d) SetAudioChannel %d(%d)", (channel))                                                            \
  X(GetAudioChannel, (INT * channel), ILiveControl, kAnyState, p->GetAudioChannel(reinterpret_cast<LONG*>(channel)), \
    nullptr, ())                                                                                                   \
  X(GetFileSize, (ULONGLONG * bytes), IRecordControl, StateMask(kStateRecord), p->GetRecordFileSize(bytes),        \
    u"Device %s(%d) GetFileSize (%d)", ())                                                                         \
  X(SetFileChangeNotified, (HWND window, UINT message), IRecordControl,                                            \
    StateMask(kStateRecord) | StateMask(kStateTimeShift), p->SetRecordNotifyWindow(window, message),              \
    u"Device %s(%d) SetFileChangeNotified %x.%d(%d)", (static_cast<INT>(reinterpret_cast<intptr_t>(window)), message)) \
  X(IsSupportTeletext, (INT * supported), ITeletextControl, kAnyState,                                            \
    p->IsSupportTeletext(reinterpret_cast<LONG*>(supported)), u"Device %s(%d) IsSupportTeletext %d(%d)", (*supported)) \
  X(IsTeletextEnable, (INT * enabled), ITeletextControl, kAnyState,                                               \
    p->IsTeletextEnable(reinterpret_cast<LONG*>(enabled)), u"Device %s(%d) IsTeletextEnable %d(%d)", (*enabled))   \
  X(EnableTeletext, (INT on), ITeletextControl, kAnyState, p->EnableTeletext(on),                                 \
    u"Device %s(%d) EnableTeletext %d(%d)", (on))                                                                  \
  X(IsClosedCaptionSupported, (INT * supported), IClosedCaptionControl, kAnyState,                                \
    p->IsClosedCaptionSupported(reinterpret_cast<LONG*>(supported)),                                               \
    u"Device %s(%d) IsClosedCaptionSupported %d(%d)", (*supported))                                                \
  X(IsClosedCaptionEnable, (INT * enabled), IClosedCaptionControl, kAnyState,                                     \
    p->IsClosedCaptionEnable(reinterpret_cast<LONG*>(enabled)), u"Device %s(%d) IsClosedCaptionEnable %d(%d)",     \
    (*enabled))                                                                                                    \
  X(EnableClosedCaption, (INT on), IClosedCaptionControl, kAnyState, p->EnableClosedCaption(on),                  \
    u"Device %s(%d) EnableClosedCaption %d(%d)", (on))                                                             \
  X(IsEvr, (BOOL * active), IBaseEVRControl, kAnyState, p->IsEVRActive(active), nullptr, ())                       \
  X(EvrRepaintVideo, (), IBaseEVRControl, kAnyState, p->EVRRepaintVideo(), nullptr, ())                            \
  X(EvrSetFullScreen, (BOOL on), IBaseEVRControl, kAnyState, p->EVRSetFullScreen(on), nullptr, ())                 \
  X(EvrGetFullScreen, (BOOL * on), IBaseEVRControl, kAnyState, p->EVRGetFullScreen(on), nullptr, ())               \
  X(EvrSetNonLinerStretch, (BOOL on), IBaseEVRControl, kAnyState, p->EVRSetNonLinerStretch(on), nullptr, ())       \
  X(EvrGetNonLinerStretch, (BOOL * on), IBaseEVRControl, kAnyState, p->EVRGetNonLinerStretch(on), nullptr, ())      \
  X(IsDVBSubtitleSupported, (INT * supported), IDVBSubtitleControl, kLiveStates,                                   \
    p->IsDVBSubtitleSupported(reinterpret_cast<LONG*>(supported)), u"Device %s(%d) IsDVBSubtitleSupported %d(%d)",  \
    (*supported))                                                                                                  \
  X(IsDVBSubtitleEnable, (INT * enabled), IDVBSubtitleControl, kLiveStates,                                        \
    p->IsDVBSubtitleEnable(reinterpret_cast<LONG*>(enabled)), u"Device %s(%d) IsDVBSubtitleEnable %d(%d)",         \
    (*enabled))                                                                                                    \
  X(EnableDVBSubtitle, (INT on), IDVBSubtitleControl, kLiveStates, p->EnableDVBSubtitle(on),                       \
    u"Device %s(%d) EnableDVBSubtitle %d(%d)", (on))                                                               \
  X(SetDVBSubtitlePage, (INT page), IDVBSubtitleControl, kLiveStates,                                              \
    p->SetDVBSubtitlePage(static_cast<ULONG>(page)), u"Device %s(%d) SetDVBSubtitlePage %d(%d)", (page))           \
  X(GetDVBSubtitleCurrentPage, (INT * page), IDVBSubtitleControl, kLiveStates,                                     \
    p->GetDVBSubtitleCurrentPage(reinterpret_cast<LONG*>(page)), u"Device %s(%d) GetDVBSubtitleCurrentPage %d(%d)", \
    (*page))                                                                                                       \
  X(GetDVBSubtitlePageCount, (INT * count), IDVBSubtitleControl, kLiveStates,                                      \
    p->GetDVBSubtitlePageCount(reinterpret_cast<LONG*>(count)), u"Device %s(%d) GetDVBSubtitlePageCount %d(%d)",   \
    (*count))                                                                                                      \
  X(IsSupportMHEG5, (INT * supported), IMHEGControl, StateMask(kStatePreview),                                     \
    p->IsSupportMHEG5(reinterpret_cast<LONG*>(supported)), u"Device %s(%d) IsSupportMHEG5 %d(%d)", (*supported))   \
  X(IsMHEG5Enable, (INT * enabled), IMHEGControl, StateMask(kStatePreview),                                        \
    p->IsMHEG5Enable(reinterpret_cast<LONG*>(enabled)), u"Device %s(%d) IsMHEG5Enable %d(%d)", (*enabled))         \
  X(EnableMHEG5, (INT on), IMHEGControl, StateMask(kStatePreview), p->EnableMHEG5(on), nullptr, ())                \
  X(SetCCDumpState, (INT on), IClosedCaptionControl, StateMask(kStateRecord), p->SetCCDumpState(on),               \
    u"Device %s(%d) SetCCDumpState %d(%d)", (on))                                                                  \
  X(SetCCFileNameW, (LPCWSTR name, INT value1, INT value2), IClosedCaptionControl2, StateMask(kStateRecord),       \
    p->SetCCFileNameW(name, value1, value2), u"Device %s(%d) SetCCFileNameW (%d)", ())                             \
  X(SetCCServiceType, (INT, INT type), IClosedCaptionControl3, kAnyState, p->SetCCSeviceType(type),                \
    u"Device %s(%d) SetCCServiceType %d(%d)", (type))                                                              \
  X(SetDTVCCServiceType, (INT, INT type), IClosedCaptionControl3, kAnyState, p->SetDTVCCSeviceType(type),          \
    u"Device %s(%d) SetDTVCCServiceType %d(%d)", (type))                                                           \
  X(SetDTVCCAttribute, (INT, INT attribute, INT value), IClosedCaptionControl3, kAnyState,                         \
    p->SetDTVCCAttribute(attribute, value), u"Device %s(%d) SetDTVCCAttribute Attribute=%d & lParam=%d(%d)",       \
    (attribute, value))                                                                                            \
  X(SetCCUsedMode, (INT, INT mode), IClosedCaptionControl3, kAnyState, p->SetCCUsedMode(mode),                     \
    u"Device %s(%d) SetCCUsedMode lMode=%d (%d)", (mode))                                                          \
  /* The tuner hears RDS whatever the state plays: FM listened to in time-shift names its station. */              \
  X(IsRdsSupported, (INT * supported), IRdsControl, kLiveStates,                                                   \
    p->IsRdsSupported(reinterpret_cast<LONG*>(supported)), u"Device %s(%d) IsRdsSupported %d(%d)", (*supported))   \
  X(IsRdsAvailable, (INT * available), IRdsControl, kLiveStates,                                                   \
    p->IsRdsAvailable(reinterpret_cast<LONG*>(available)), u"Device %s(%d) IsRdsAvailable %d(%d)", (*available))   \
  X(SetNotifyRdsEvent, (HWND window, UINT message), IRdsControl, kLiveStates,                                      \
    p->SetNotifyRdsEvent(window, message), u"Device %s(%d) SetNotifyRdsEvent %x(%d)",                              \
    (static_cast<INT>(reinterpret_cast<intptr_t>(window))))                                                        \
  X(ActiveRds, (INT on), IRdsControl, kLiveStates, p->ActiveRds(on), u"Device %s(%d) ActiveRds %d(%d)",            \
    (on))                                                                                                          \
  X(IsRdsActive, (INT * active), IRdsControl, kLiveStates,                                                         \
    p->IsRdsActive(reinterpret_cast<LONG*>(active)), u"Device %s(%d) IsRdsActive %d(%d)", (*active))               \
  X(GetDXVAModeEx, (INT * mode), IDXVAModeEx, kAnyState, p->GetDXVAModeEx(reinterpret_cast<LONG*>(mode)), nullptr, \
    ())                                                                                                            \
  X(Is1TMPEvr, (INT index, INT * active), IDTVSubProgramEVRCtrl, kAnyState, p->Is1TMPEvr(index, active), nullptr,  \
    ())                                                                                                            \
  X(EvrRepaint1TMPVideo, (INT index), IDTVSubProgramEVRCtrl, kAnyState, p->EvrRepaint1TMPVideo(index), nullptr,    \
    ())                                                                                                            \
  X(EvrSet1TMPFullScreen, (INT index, BOOL on), IDTVSubProgramEVRCtrl, kAnyState,                                  \
    p->EvrSet1TMPFullScreen(index, on), nullptr, ())                                                               \
  X(EvrGet1TMPFullScreen, (INT index, BOOL * on), IDTVSubProgramEVRCtrl, kAnyState,                                \
    p->EvrGet1TMPFullScreen(index, on), nullptr, ())                                                               \
  X(EvrSet1TMPNonLinerStretch, (INT index, BOOL on), IDTVSubProgramEVRCtrl, kAnyState,                             \
    p->EvrSet1TMPNonLinerStretch(index, on), nullptr, ())                                                          \
  X(EvrGet1TMPNonLinerStretch, (INT index, BOOL * on), IDTVSubProgramEVRCtrl, kAnyState,                           \
    p->EvrGet1TMPNonLinerStretch(index, on), nullptr, ())

// The inner preview's calls of the playback state (picture-in-picture): X(name, (arguments),
// Interface, call on `p`). 0 outside the playback state or without an inner preview.
#define CORVEXA_DEVICE_PIP_CALLS(X)                                                                                \
  X(CanPIPKeepAspectRatio, (INT * can), ILiveControl, p->CanKeepAspectRatio(can))                                \
  X(GetPIPKeepAspectRatio, (INT * mode), ILiveControl, p->GetKeepAspectRatio(mode))                              \
  X(SetPIPAspectRatioMode, (INT mode), ILiveControl, p->SetAspectRatioMode(mode))                                \
  X(SetPIPVideoDestPos, (const RECT* r), IBaseVideoCtrl, p->SetDestPosition(r->left, r->top, r->right, r->bottom)) \
  X(IsPipEvr, (BOOL * active), IBaseEVRControl, p->IsEVRActive(active))                                          \
  X(EvrRepaintPipVideo, (), IBaseEVRControl, p->EVRRepaintVideo())                                               \
  X(EvrSetPipFullScreen, (BOOL on), IBaseEVRControl, p->EVRSetFullScreen(on))                                    \
  X(EvrGetPipFullScreen, (BOOL * on), IBaseEVRControl, p->EVRGetFullScreen(on))                                  \
  X(EvrSetPipNonLinerStretch, (BOOL on), IBaseEVRControl, p->EVRSetNonLinerStretch(on))                          \
  X(EvrGetPipNonLinerStretch, (BOOL * on), IBaseEVRControl, p->EVRGetNonLinerStretch(on))

// The picture-quality operations of the base the control layer calls directly (not virtual),
// in the same row shape.
#define CORVEXA_DEVICE_QUALITY_CALLS(X)                                                                            \
  X(IsDeinterlaceSupported, (INT * supported), IAnalogVideoQualityControl, kAnyState,                             \
    p->IsDeinterlaceSupported(reinterpret_cast<LONG*>(supported)), u"Device %s(%d) IsDeinterlaceSupported %d(%d)", \
    (*supported))                                                                                                  \
  X(IsDeinterlaceEnable, (INT * enabled), IAnalogVideoQualityControl, kAnyState,                                   \
    p->IsDeinterlaceEnable(reinterpret_cast<LONG*>(enabled)), u"Device %s(%d) IsDeinterlaceEnable %d(%d)",         \
    (*enabled))                                                                                                    \
  X(EnableDeinterlace, (INT on), IAnalogVideoQualityControl, kAnyState, p->EnableDeinterlace(on),                  \
    u"Device %s(%d) EnableDeinterlace %d(%d)", (on))                                                               \
  X(IsNoiseReductionSupported, (INT * supported), IAnalogVideoQualityControl, kAnyState,                          \
    p->IsNoiseReductionSupported(reinterpret_cast<LONG*>(supported)),                                              \
    u"Device %s(%d) IsNoiseReductionSupported %d(%d)", (*supported))                                               \
  X(IsNoiseReductionEnable, (INT * enabled), IAnalogVideoQualityControl, kAnyState,                                \
    p->IsNoiseReductionEnable(reinterpret_cast<LONG*>(enabled)), u"Device %s(%d) IsNoiseReductionEnable %d(%d)",   \
    (*enabled))                                                                                                    \
  X(EnableNoiseReduction, (INT on), IAnalogVideoQualityControl, kAnyState, p->EnableNoiseReduction(on),            \
    u"Device %s(%d) EnableNoiseReduction %d(%d)", (on))

// Operations whose base answers 0 and that the device classes supply, with their arguments.
#define CORVEXA_DEVICE_ZERO_OPERATIONS(X)                   \
  X(GetAudioInputCount, (INT * count))                      \
  X(GetAudioInputName, (INT index, CString * name))         \
  X(SetPIPPreview, (HWND window, INT option))               \
  X(ReservedVideoOperation, ())                             \
  X(GetAvailableTVAudioModes, (INT * modes))                \
  X(GetHardwareSupportedTVAudioModes, (INT * modes))       \
  X(SetTVAudioMode, (INT mode))                             \
  X(SetFMScanRange, (INT low, INT high))                    \
  X(SetAnalogChannel, (INT channel))                        \
  X(SetFrequency, (INT frequency))                          \
  X(GetCurrentChannel, (INT * channel))                     \
  X(GetFrequency, (INT * frequency))                        \
  X(GetCountry, (INT * country))                            \
  X(SetTunerMode, (INT mode))                               \
  X(GetDecoderTVFormat, (INT * format))                     \
  X(SetDecoderTVFormat, (INT format))                       \
  X(GetTunerTVFormat, (INT * format))                       \
  X(SetTunerTVFormat, (INT format))                         \
  X(GetDetectTVFormat, (INT * format))                      \
  X(SetAudioRender, (INT choice))                           \
  X(GetSignalData, (INT * first, INT * second))             \
  X(SetSignalData, (INT value))                             \
  X(GetVChipRatingLevel, (INT * system, INT * level, INT * attributes))

// Operations the device classes supply and the control layer reaches through the base, which
// answers 0: X(name, (arguments)). Overloads keep their own rows.
#define CORVEXA_DEVICE_CLASS_OPERATIONS(X)                                         \
  X(SetInSource, (INT type, INT index))                                            \
  X(GetCurrentInSource, (INT * type, INT * index))                                 \
  X(CheckVideo, (INT * present))                                                   \
  X(IsDualDtvSystem, (INT * dual))                                                 \
  X(IsMultiDtvSystem, (INT * multi))                                               \
  X(SetTunerInputType, (INT index, INT type))                                      \
  X(GetTunerInputType, (INT index, INT * type))                                    \
  X(AutoScan, (INT a, INT b, INT c))                                               \
  X(SetCountry, (INT code))                                                        \
  X(GetSignalPresent, (INT * present, INT * strength))                             \
  X(SetNextAudio, ())                                                              \
  X(GetAudioCurrentIndex, (INT * index))                                           \
  X(GetAudioPID, (INT * pid))                                                      \
  X(GetAudioPID, (INT index, INT * pid, INT * type, WCHAR * language))             \
  X(SetAudioPID, (INT pid))                                                        \
  X(GetDigitalAudioCount, (INT * count))                                           \
  X(SetProgram, (const BaseProgramInfo& program))                                  \
  X(GetCurrentProgram, (BaseProgramInfo * program))                                \
  X(GetCurrentProgram, (INT index, BaseProgramInfo * program))                     \
  X(GetDVBTProgramInfoCount, (INT * count))                                        \
  X(IsParsingProgramOK, (INT * done))                                              \
  X(GetDtvSignalQuality, (INT * quality))                                          \
  X(GetEpgCount, (INT * count))                                                    \
  X(GetEpgEntry, (INT index, CEpgEntry * entry, INT * serviceId))                  \
  X(GetCurDVBEPGRating, (INT * rating))                                            \
  X(GetCurrentEPGRating, (RatingPairs * pairs, INT * count, INT * region))         \
  X(GetSupportDtvSystem, (INT * systems))                                          \
  X(GetDtvSystem, (INT * system))                                                  \
  X(SetDtvSystem, (INT system))                                                    \
  X(SetRRTStoragePath, (const WCHAR* folder))                                      \
  X(GetRRTCount, (INT * count))                                                    \
  X(SetNotifyRRTChange, (HWND window, UINT message))                               \
  X(GetCurDVB1TMPEPGRating, (INT subIndex, INT * rating))                          \
  X(GetCur1TMPEPGRating, (INT subIndex, RatingPairs * pairs, INT * count, INT * region)) \
  X(SetTimeshiftMode, (INT mode))                                                  \
  X(SetVideoRender, (INT choice))                                                  \
  X(SetOSDMode, (INT mode))                                                        \
  X(GetCardSupportFormat, (INT * formats))                                         \
  X(IsMPEG1SupportFormat, (INT, INT, INT, INT, INT, INT, INT, INT, INT, INT, INT, INT)) \
  X(IsMPEG2SupportFormat, (INT, INT, INT, INT, INT, INT, INT, INT, INT, INT, INT, INT)) \
  X(IsVCDSupportFormat, (INT, INT, INT, INT, INT, INT))                            \
  X(IsSVCDSupportFormat, (INT, INT, INT, INT, INT))                                \
  X(IsDVDSupportFormat, (INT, INT, INT, INT, INT, INT, INT, INT, INT, INT, INT, INT)) \
  X(IsCapturePinSupportFormat, (INT, INT, INT))                                    \
  X(IsH264SupportFormat, (INT, INT, INT, INT, INT, INT, INT, INT, INT, INT, INT, INT, INT)) \
  X(IsH264SupportFormatEx, (INT, INT, INT, INT, INT, INT, INT, INT, INT, INT, INT, INT, INT, INT)) \
  X(IsMPEG2SupportFormatEx, (INT, INT, INT, INT, INT, INT, INT, INT, INT, INT, INT, INT, INT)) \
  X(IsCapturePinSupportFormatEx, (INT, INT, INT, INT))                             \
  X(SetDiseqCToneBurst, (INT * value))                                             \
  X(SetDiSEqCRepeats, (INT * value))                                               \
  X(SendDiSEqCCommand, (DiseqcPacket * packet))                                    \
  X(ReceiveDiSEqCCommand, (DiseqcPacket * packet))                                 \
  X(IsSupportDiSEqC, ())                                                            \
  CORVEXA_DEVICE_SUBPROGRAM_OPERATIONS(X)                                          \
  CORVEXA_DEVICE_RECORD_FORMAT_OPERATIONS(X)                                       \
  CORVEXA_DEVICE_FEATURE_OPERATIONS(X)

// The record-format queries the classes with an analog side answer (IRecordSupportFormat and
// its Ex form, and the H.264 interfaces of the object the analog flag picks); the library's
// objects refuse the Ex forms, the broker's analog object answers them.
#define CORVEXA_DEVICE_RECORD_OUTS12 INT*, INT*, INT*, INT*, INT*, INT*, INT*, INT*, INT*, INT*, INT*, INT*
// These rows join the class operations list and are expanded with the same two-part X. The
// twelve-pointer macro has no parentheses of its own and works only inside a row's list:
// GetMPEG1SupportFormat becomes one INT and twelve pointers, 13 arguments, which matches
// CVylControl's 14 without the device index. GetMPEG2SupportFormatEx has a source as well and so
// 14. Most parameters have no names, so an expansion can declare the operation or return a fixed
// answer, but it cannot forward the arguments. A changed count here must be matched by overrides
// and callers, or an override no longer fits.
#define CORVEXA_DEVICE_RECORD_FORMAT_OPERATIONS(X)                                                     \
  X(GetMPEG1SupportFormat, (INT, CORVEXA_DEVICE_RECORD_OUTS12))                                        \
  X(GetMPEG2SupportFormat, (INT, CORVEXA_DEVICE_RECORD_OUTS12))                                        \
  X(GetVCDSupportFormat, (INT, INT*, INT*, INT*, INT*, INT*))                                          \
  X(GetSVCDSupportFormat, (INT, INT*, INT*, INT*, INT*, INT*))                                         \
  X(GetDVDSupportFormat, (INT, CORVEXA_DEVICE_RECORD_OUTS12))                                          \
  X(GetCapturePinSupportFormat, (INT, INT*, INT*))                                                     \
  X(GetH264SupportProfile, (INT analog, INT a, INT * b, INT * c, INT * d))                             \
  X(GetH264SupportFormat, (INT, INT, INT, INT, INT*, INT*, INT*, INT*, INT*, INT*, INT*, INT*, INT*))   \
  X(GetH264SupportFormatEx, (INT, INT, INT, INT, INT, INT*, INT*, INT*, INT*, INT*, INT*, INT*, INT*, INT*)) \
  X(GetH264SupportParamEx, (INT, INT, INT*, INT*, INT*, INT*))                                         \
  X(GetMPEG2SupportFormatEx, (INT, INT, CORVEXA_DEVICE_RECORD_OUTS12))                                 \
  X(GetCapturePinSupportFormatEx, (INT, INT, INT*, INT*))                                              \
  X(IsTimeShiftSupportFormatEx, (INT, INT, INT, INT, INT, INT, INT, INT, INT, INT, INT, INT, INT))     \
  X(GetTimeShiftSupportFormatEx, (INT, INT, CORVEXA_DEVICE_RECORD_OUTS12))                             \
  X(GetAviSupportVideoCodec, (CodecNames * names))                                                     \
  X(GetAviSupportAudioCodec, (CodecNames * names))                                                     \
  X(GetAviAudioCodecAttribute, (const WCHAR* codec, std::vector<WaveFormatRecord>* formats))           \
  X(GetWMFSystemProfile, (std::vector<WmfProfileRecord> * profiles))

// The rest of the classes' table: card audio effects, decoders, on-screen items, the renderer's
// audio effects, HD input, conditional access and the DVB-C blind scan, the ratings' text forms
// and the satellite blind scans.
#define CORVEXA_DEVICE_FEATURE_OPERATIONS(X)                                                           \
  X(IsSupportMagicAudio, ())                                                                           \
  X(GetAudioVirtualMode, (INT * mode))                                                                 \
  X(SetAudioVirtualMode, (INT mode))                                                                   \
  X(GetAudioStereoEffect, (INT * value, INT * minimum, INT * maximum))                                 \
  X(SetAudioStereoEffect, (INT value))                                                                 \
  X(GetAudioBassLevel, (INT * value, INT * minimum, INT * maximum))                                    \
  X(SetAudioBassLevel, (INT value))                                                                    \
  X(GetAudioTrebleLevel, (INT * value, INT * minimum, INT * maximum))                                  \
  X(SetAudioTrebleLevel, (INT value))                                                                  \
  X(SetVideoDecoder, (const WCHAR* name))                                                              \
  X(SetAudioDecoder, (const WCHAR* name))                                                              \
  X(GetOsdItemCount, (OsdArg a))                                                                       \
  X(GetOsdItemPos, (OsdArg a, OsdArg b))                                                               \
  X(InsertOsdItem, (OsdArg item, OsdArg a, OsdArg b))                                                  \
  X(AppendOsdItem, (OsdArg a, OsdArg b))                                                               \
  X(UpdateOsdItem, (OsdArg item, OsdArg a, OsdArg b))                                                  \
  X(ShowOsdItem, (OsdArg a, OsdArg b))                                                                 \
  X(SetOsdDesignSize, (OsdArg width, OsdArg height))                                                   \
  X(GetOsdDesignSize, (OsdArg a, OsdArg b))                                                            \
  X(ClearOsdItem, (OsdArg a))                                                                          \
  X(ClearAllOsdItem, ())                                                                               \
  X(IsOSDAvailable, (INT * available))                                                                 \
  X(InitColorControlRange, (INT analog, INT rendererChoice))                                           \
  X(IsAudioEffectSupported, (INT * supported))                                                         \
  X(GetFrequencyStrength, (INT * values, INT count))                                                   \
  X(SetSpectrumAnalyzeState, (INT state))                                                              \
  X(GetSpectrumAnalyzeState, (INT * state))                                                            \
  X(SetEq, (INT enable, void* equaliser))                                                              \
  X(GetEq, (INT * enabled, void* equaliser))                                                           \
  X(IsSubProgramAudioEffectSupported, (INT sub, INT * supported))                                      \
  X(GetSubProgramFrequencyStrength, (INT sub, INT * values, INT count))                                \
  X(SetSubProgramSpectrumAnalyzeState, (INT sub, INT state))                                           \
  X(GetSubProgramSpectrumAnalyzeState, (INT sub, INT * state))                                         \
  X(SetSubProgramEq, (INT sub, INT enable, void* equaliser))                                           \
  X(GetSubProgramEq, (INT sub, INT * enabled, void* equaliser))                                        \
  X(GetHDInputVideoInfo, (INT * progressive, INT * value, INT * width, INT * height))                  \
  X(GetCurrentPreviewVideoInfo, (INT * progressive, INT * value, INT * width, INT * height))           \
  X(GetHDInputAudeoInfo, (INT * channels, INT * sampleRate))                                           \
  X(GetCurrentPreviewAudeoInfo, (INT * channels, INT * sampleRate))                                    \
  X(ReConnectHDInputPreview, ())                                                                       \
  X(SnakeCaInit, ())                                                                                   \
  X(SnakeCaClose, ())                                                                                  \
  X(SnakeCaIoCtl, (void* status))                                                                      \
  X(SnakeCaMmiCtl, (void* status))                                                                     \
  X(SnakeCaSystemId, (INT * id))                                                                       \
  X(SnakeCaCloseMmi, ())                                                                               \
  X(SnakeCaDisplay, (void* display))                                                                   \
  X(SnakeCaEnterMenu, ())                                                                              \
  X(SnakeCaSendCurrentAnswerText, (const char* text, INT length))                                      \
  X(SnakeCaSetDisplayAck, ())                                                                          \
  X(SnakeCaGetDisplayAck, (INT * ack))                                                                 \
  X(SnakeCaSendSelectedChoice, (INT choice))                                                           \
  X(SnakeCaSendMisc, (void* record))                                                                   \
  X(ZelkCaInit, ())                                                                                    \
  X(ZelkCaClose, ())                                                                                   \
  X(ZelkCaSetStatusCallback, (ZelkCaCallback callback, INT user))                                      \
  X(ZelkCaEnterMenu, (INT slot))                                                                       \
  X(ZelkCaCloseMenu, (INT slot))                                                                       \
  X(ZelkCaSendCurrentAnswerText, (INT slot, const char* text, INT length))                            \
  X(ZelkCaSendSelectedChoice, (INT slot, INT choice))                                                  \
  X(ZelkCaSetMmiDataCallback, (ZelkCaCallback callback, INT user))                                     \
  X(IsSupportDualCAM, ())                                                                              \
  X(SetCamStandard, (INT * a, INT * b, INT * c, INT * d))                                              \
  X(GetCamSlotsExistence, (INT * slot1, INT * slot2))                                                  \
  X(DvbcBlindScan, (void* callback, INT* run, INT* p1, INT* p2, INT* p3, INT* p4, INT* p5, INT* p6, INT* p7, void** context)) \
  X(DvbcBlindScanW, (void* callback, INT* run, INT* p1, INT* p2, INT* p3, INT* p4, INT* p5, INT* p6, INT* p7, void** context)) \
  X(DTVSetStreamMute, (BOOL mute))                                                                     \
  X(DTVGetStreamMute, (INT * mute))                                                                    \
  X(DTVSetSubStreamMute, (INT index, BOOL mute))                                                       \
  X(DTVGetSubStreamMute, (INT index, INT * mute))                                                      \
  X(GetRRT, (INT index, RRTTable * table))                                                             \
  X(GetCurrentEPGRating, (INT * start, INT * end, CString * text, INT region))                         \
  X(GetCur1TMPEPGRating, (INT subIndex, CString * text, INT region))                                   \
  X(SatelliteAutoScan, CORVEXA_BLINDSCAN_ARGS(BlindScanCallbackA))                                     \
  X(SatelliteAutoScanW, CORVEXA_BLINDSCAN_ARGS(BlindScanCallbackW))                                    \
  X(SatelliteAutoScanWEx, CORVEXA_BLINDSCAN_ARGS(BlindScanCallbackWEx))

// The sub-program (multi-view) operations that go to the digital object's sub-program interface
// with their arguments as they come: Y(X, name, parameters, arguments).
#define CORVEXA_DEVICE_SUBPROGRAM_PASS(X, Y)                                                                \
  Y(X, Init1TMP, (INT count), (count))                                                                      \
  Y(X, Free1TMP, (), ())                                                                                    \
  Y(X, Get1TMPNumber, (INT * count), (count))                                                               \
  Y(X, Get1TMPServiceInfo, (INT * count, SubProgramInfo * *list), (count, list))                            \
  Y(X, Set1TMPService, (INT index, SubProgramInfo info), (index, info))                                     \
  Y(X, Set1TMPParentWindow, (INT index, HWND owner, INT visible, INT style), (index, owner, visible, style)) \
  Y(X, Get1TMPChildWindow, (INT index, HWND * window), (index, window))                                     \
  Y(X, Set1TMPVideoRect, (INT index, INT left, INT top, INT right, INT bottom),                             \
    (index, left, top, right, bottom))                                                                      \
  Y(X, Get1TMPVideoRect, (INT index, RECT * rect), (index, rect))                                           \
  Y(X, Is1TMPCaptureImageSupported, (INT index, INT * supported), (index, supported))                       \
  Y(X, Capture1TMPImage, (INT index, BYTE * *picture), (index, picture))                                    \
  Y(X, Set1TMPMute, (INT index, BOOL mute), (index, mute))                                                  \
  Y(X, Get1TMPMute, (INT index, INT * mute), (index, mute))                                                 \
  Y(X, Set1TMPAudioMix, (INT index, INT mix), (index, mix))                                                 \
  Y(X, Get1TMPAudioMix, (INT index, INT * mix), (index, mix))                                               \
  Y(X, Set1TMPNextAudio, (INT index), (index))                                                              \
  Y(X, Get1TMPAudioCurrentIndex, (INT index, INT * current), (index, current))                              \
  Y(X, Get1TMPAudioCount, (INT index, INT * count), (index, count))

// Every sub-program operation of a device: X(name, (arguments)).
#define CORVEXA_DEVICE_AS_CLASS_OPERATION(X, name, params, args) X(name, params)
// Three rows are written out, and the others come from the pass list through an adapter that drops
// the fourth part, the bare argument names. The row Y(X, Init1TMP, (INT count), (count)) thus
// becomes X(Init1TMP, (INT count)). X travels through the pass list as an argument because the
// adapter has to call it. An operation added to the pass list appears here by itself; adding it
// here too would declare it twice. One whose arguments cannot go on as they come belongs with the
// three written out.
#define CORVEXA_DEVICE_SUBPROGRAM_OPERATIONS(X)                                    \
  X(IsSupport1TMP, ())                                                             \
  X(Get1TMPAudioPID, (INT sub, INT index, INT * pid, INT * type, WCHAR * language)) \
  X(Set1TMPVideoDestPos, (INT sub, RECT rect))                                     \
  CORVEXA_DEVICE_SUBPROGRAM_PASS(X, CORVEXA_DEVICE_AS_CLASS_OPERATION)
