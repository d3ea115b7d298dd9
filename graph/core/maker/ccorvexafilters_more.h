// Internal to graph/core/maker: included inside CCorvexaFilters' declaration. It holds the
// declarations of the operations on the recording-chain, decoder, video-processing, 3D,
// network-sender, audio-effect and plug-in filters, which live in their own source files.

  // ---- exception-event stream counter (row 21) ----
  HRESULT SetStreamCountState(LONG state);
  // The callback and its context belong together: the context is an opaque pointer, carried along
  // without being interpreted by this class.
  HRESULT SetExceptionCallback(MakerEventCallback callback, void* context);

  // ---- AAC and H.264 encoders, MP4 multiplexer ----
  HRESULT ConnectAACEncoder(IGraphBuilder* graph, IPin* upstream, IPin** encoderOut);
  // The nineteen values are purely positional and share one type, so two swapped arguments compile
  // without complaint.
  HRESULT SetAACEncoderParams(LONG v1, LONG v2, LONG v3, LONG v4, LONG v5, LONG v6, LONG v7, LONG v8, LONG v9,
                              LONG v10, LONG v11, LONG v12, LONG v13, LONG v14, LONG v15, LONG v16, LONG v17,
                              LONG v18, LONG v19);
  HRESULT ConnectH264Encoder(IGraphBuilder* graph, IPin* upstream, IPin** encoderOut);
  // Fifteen positional values, with the same risk of unnoticed swaps; the count differs from the
  // AAC encoder's, so the two lists are not interchangeable.
  HRESULT SetH264EncoderParams(LONG v1, LONG v2, LONG v3, LONG v4, LONG v5, LONG v6, LONG v7, LONG v8, LONG v9,
                               LONG v10, LONG v11, LONG v12, LONG v13, LONG v14, LONG v15);
  HRESULT ConnectMP4Multiplexer(IGraphBuilder* graph, IPin* video, IPin* audio);
  // data: the output path (UTF-16), passed on as the caller gave it.
  HRESULT SetMP4MultiplexerParams(LONG first, LONG second, LONG splitSize, const void* data);
  HRESULT SetMP4MultiplexerCallback(MP4FileCallback callback, void* context);
  HRESULT SetMP4MultiplexerProperty10(LONG value);

  // ---- H.264 decoder, caption decoder, V-Chip decoder ----
  HRESULT GetH264DecoderImage(BYTE** image, DWORD waitMs);
  // Gives 0 or 1. A null flag is E_POINTER, an empty row E_FAIL.
  HRESULT GetH264DecoderDXVA(LONG* flag);
  // Any non-zero flag counts as on and is stored as 1, so passing -1 or 2 has the same effect as
  // passing 1.
  HRESULT SetH264DecoderDXVA(LONG flag);
  HRESULT GetH264DecoderStatsData(void* record);  // the caller's 32-byte record
  // The mode goes to the decoder without a range check here, so the decoder decides which values
  // are accepted.
  HRESULT SetH264DecoderDeinterlace(LONG mode);
  HRESULT GetH264DecoderDeinterlace(LONG* mode);
  // Mode 0 off, 1 analog channel (1-based), 2 digital service.
  HRESULT SetDTVCCDecoderProperty(LONG mode, LONG channelOrService);
  // Gives back the same numbering the setter takes: analog channels count from 1 and digital
  // services are unchanged. If the decoder holds a mode that is none of the three, the result is
  // E_FAIL and both outs keep their values.
  HRESULT GetDTVCCDecoderProperty(LONG* mode, LONG* channelOrService);
  // Display attributes 1 to 10.
  HRESULT SetDTVCCAttribute(LONG attribute, LONG value);
  // Uses the same attribute numbers as the setter; a number outside the range gives E_FAIL and
  // leaves 0 in *value. The two pointers must refer to different variables, because *value is
  // cleared before *attribute is read.
  HRESULT GetDTVCCAttribute(const LONG* attribute, LONG* value);
  HRESULT ResetVChipRating();
  // All three pointers must be given; there is no way to ask for just one part of the rating.
  HRESULT GetVChipRating(INT* system, INT* level, INT* attributes);
  // The callback and context are passed on as given, a null callback included.
  HRESULT SetVChipRatingCallback(RatingCallback callback, void* context);

  // ---- video scaler, image mixer, zooming, enhancement, GPU scaling ----
  HRESULT SetVideoScalerSize(LONG width, LONG height);
  // Both dimensions are fetched in one call, in the setter's order of width and then height.
  HRESULT GetVideoScalerSize(LONG* width, LONG* height);
  // The on-screen display operation at `position` (3 to 14) with as many of a, b, c as it takes.
  HRESULT ImageMixerOsdOperation(int position, LONG_PTR a, LONG_PTR b, LONG_PTR c);
  HRESULT GetImageMixerAspectMode(LONG* mode);
  HRESULT SetImageMixerAspectMode(LONG mode);
  // Takes the same ZoomParam type as the getter, so a caller can read the block, change one member
  // and write it back.
  HRESULT SetZoomingParam(ZoomParam* param);
  HRESULT GetZoomingParam(ZoomParam* param);
  HRESULT GetZoomingCapability(LONG* capability);
  HRESULT GetZoomingSourceRect(RECT* rect);
  HRESULT SetVideoEnhancementLevel(LONG level);
  HRESULT GetVideoEnhancementLevel(LONG* level);
  HRESULT SetVideoEnhancementType(LONG type);
  HRESULT GetVideoEnhancementType(LONG* type);
  HRESULT SetVideoEnhancementMode(LONG mode);
  HRESULT GetVideoEnhancementMode(LONG* mode);
  HRESULT SetScalingSize(LONG inputWidth, LONG inputHeight, LONG outputWidth, LONG outputHeight, LONG firstAspectX,
                         LONG firstAspectY, LONG aspectX, LONG aspectY);
  // Fills the structure whose members correspond, in order, to SetScalingSize's eight arguments:
  // input size, output size, first aspect pair, second aspect pair.
  HRESULT GetScalingSize(ScalingGeometry* geometry);
  HRESULT SetScalingAlgorithm(ScalingAlgorithm algorithm);
  HRESULT GetScalingAlgorithm(ScalingAlgorithm* algorithm);
  HRESULT GetScalingCapability(LONG* level);

  // ---- EVR 3D presenter, video processor, 2D-to-3D converter ----
  HRESULT SetEvr3dInputLayout(DWORD layout);
  // Reads from the presenter object, not from the video processor, which has its own pair of calls
  // below.
  HRESULT GetEvr3dInputLayout(DWORD* layout);
  HRESULT SetEvr3dOutputMethod(DWORD method);
  HRESULT GetEvr3dOutputMethod(DWORD* method);
  HRESULT SetVideoProcessor3dInputLayout(DWORD layout);
  HRESULT GetVideoProcessor3dInputLayout(DWORD* layout);
  HRESULT SetVideoProcessor3dOutputMethod(DWORD method);
  HRESULT GetVideoProcessor3dOutputMethod(DWORD* method);
  HRESULT SetConverterDepthPosition(float depth);
  HRESULT SetConverterDepthField(float depth);
  // The out is a double although the setter takes a float; passing the address of a float does not
  // compile.
  HRESULT GetConverterDepthPosition(double* depth);
  HRESULT GetConverterDepthField(double* depth);
  HRESULT SetConverterMode(LONG value);

  // ---- network stream sender ----
  HRESULT SetAmsSenderStreamMode(LONG_PTR a, LONG_PTR b, LONG_PTR x1, LONG x2, LONG x3, LONG x4);
  // Here x comes last; SetAmsSenderPairTarget takes it first. Since all arguments are LONG_PTR,
  // only the caller's care keeps them apart.
  HRESULT SetAmsSenderStreamTarget(LONG_PTR a, LONG_PTR b, LONG_PTR x);
  HRESULT SetAmsSenderPairMode(LONG_PTR x1, LONG x2, LONG x3, LONG x4, LONG_PTR a, LONG_PTR b);
  HRESULT SetAmsSenderPairTarget(LONG_PTR x, LONG_PTR a, LONG_PTR b);
  HRESULT SetAmsSenderHttpParam(LONG_PTR a, LONG_PTR b);
  HRESULT SetAmsSenderRtspParam(LONG_PTR a, LONG_PTR b, LONG x1, LONG x2);
  HRESULT SetAmsSenderRtspSsrc(LONG x, LONG_PTR a);
  // Pointer-sized argument first and LONG second, the opposite of SetAmsSenderRtspSsrc.
  HRESULT SetAmsSenderRtspClientDesc(LONG_PTR a, LONG x);
  HRESULT SetAmsSenderStreamValue(LONG x);
  HRESULT SetAmsSenderSessionValues(LONG v1, LONG v2, LONG v3, LONG v4, LONG v5, LONG v6, LONG v7);
  HRESULT SetAmsSenderTransport3();

  // ---- audio effect filter ----
  HRESULT GetWaveEffectSpectrum(LONG* values, LONG count);
  HRESULT SetWaveEffectSpectrumState(LONG on);
  HRESULT GetWaveEffectSpectrumState(LONG* on);
  // gains is a pointer to non-const, so a const table cannot be passed without a copy or a cast.
  HRESULT SetWaveEffectEqualizer(LONG enable, float* gains);
  HRESULT GetWaveEffectEqualizer(LONG* enable, float* gains);
  HRESULT SetWaveEffectMute(LONG mute);
  HRESULT GetWaveEffectMute(LONG* mute);
  HRESULT SetWaveEffectVolume(LONG volume);
  HRESULT GetWaveEffectVolume(LONG* volume);
  HRESULT SetWaveEffectDataCallback(MakerPropertyCallback callback, void* context);

  // ---- plug-in filter: one operation per filter position ----
  HRESULT PlugInOperation(int filterPosition, const LONG_PTR (&arguments)[6]);
  // The typed wrappers spare callers the conversion to LONG_PTR and the zero filling that the
  // array form leaves to them. The number in each name is the filterPosition it uses, so
  // PlugInOperation3 equals PlugInOperation with 3 and the same six words.
  HRESULT PlugInOperation3(void* a, void* b, LONG c, LONG d, LONG e, void* f);
  HRESULT PlugInOperation4(void* a, LONG b);
  HRESULT PlugInOperation5(void* a, void* b, LONG c);
  HRESULT PlugInOperation6(void* a, void* b);
  // The one typed wrapper whose arguments are all LONG_PTR; a caller with pointers must cast them.
  HRESULT PlugInOperation7(LONG_PTR a, LONG_PTR b, LONG_PTR c);
  HRESULT PlugInOperation8(void* a, void* b, void* c);
  HRESULT PlugInOperation9(void* a, void* b);
  HRESULT PlugInOperation10(void* a, void* b, LONG c);
  HRESULT PlugInOperation11(void* a, void* b, LONG c);
  HRESULT PlugInOperation12(void* a, LONG b, void* c);
  HRESULT PlugInOperation13(void* a);
  HRESULT PlugInOperation14(IUnknown* callback);
  // Same as the general form with position 15 and six zeros.
  HRESULT PlugInOperation15();
  HRESULT PlugInOperation16(void* a, LONG b, LONG c, LONG d);
  HRESULT PlugInOperation17(DWORD mask, void* state);
  HRESULT PlugInOperation18(void* a, LONG b, LONG c);
  HRESULT PlugInOperation19(void* a, LONG b, void* c);
  HRESULT PlugInOperation20(void* a, LONG b, void* c);
