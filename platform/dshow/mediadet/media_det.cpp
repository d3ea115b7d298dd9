/*
 * Opens a media file through FFmpeg, lists its video and audio streams and hands out a picture of
 * the selected video stream as a bottom-up 24-bit DIB. put_Filename opens and probes the file and
 * fills the stream table; until it succeeds, the stream count, types, lengths and pictures are
 * refused. A picture goes from GetBitmapBits through DecodeAt, which seeks or reopens and decodes
 * up to the wanted time, to Convert, which scales it and writes header and rows. These calls share
 * the file, the decoder and the selected stream under one mutex, which the private helpers that
 * use them expect to be held.
 */
#include "platform/dshow/mediadet/media_det.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/hresults.h"
#include "platform/dshow/avinput/av_input.h"
#include "platform/dshow/base/cfactorytemplate.h"
#include "platform/dshow/base/cunknown.h"
#include "platform/dshow/base/registration.h"
#include "platform/dshow/core/codes.h"
#include "platform/win32/utf.h"

namespace {

constexpr int kHeaderSize = 40;
// Larger pictures than this are refused rather than allocated.
constexpr LONG kMaxSide = 8192;
// The largest stream picture decoded (8192 x 4320, the widest 8K): a few bytes of header can
// claim 16000 x 16000, which the decoder would allocate (768 MB) before it finds no data.
constexpr int64_t kMaxStreamPixels = int64_t{8192} * 4320;

// Reads a file's stream parameters with every probing decoder held to the pixel bound: the
// probe decodes pictures too, at whatever size the header claims.
int FindStreamInfo(AVFormatContext* format) {
  // One dictionary per stream known before the probe, as avformat_find_stream_info expects. The
  // probe may add streams, so the cleanup walks this vector and not nb_streams.
  std::vector<AVDictionary*> options(format->nb_streams, nullptr);
  for (AVDictionary*& streamOptions : options) {
    av_dict_set_int(&streamOptions, "max_pixels", kMaxStreamPixels, 0);
  }
  const int result = avformat_find_stream_info(format, options.empty() ? nullptr : options.data());
  // The call leaves unused entries behind in the dictionaries, and freeing them stays the caller's
  // job, also when the probe failed.
  for (AVDictionary*& streamOptions : options) av_dict_free(&streamOptions);
  return result;
}

// FFmpeg's free functions take the address of a pointer and null it; here that is the deleter's
// own copy of the pointer.
struct CodecCloser {
  void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScaleFree {
  void operator()(SwsContext* scale) const { sws_freeContext(scale); }
};

// Writes byte by byte, so the header is little-endian whatever the host: 150 becomes 96 00 00 00
// in hex.
void PutLe32(char* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}
void PutLe16(char* at, uint16_t value) {
  at[0] = static_cast<char>(value & 0xFF);
  at[1] = static_cast<char>(value >> 8);
}

// Three bytes per pixel rounded up to a multiple of four: width 150 gives 450, and (450 + 3) & ~3
// is 452.
LONG RowBytes(LONG width) { return (width * 3 + 3) & ~3; }

class CMediaDet : public CUnknown, public IMediaDet {
 public:
  CMediaDet(IUnknown* outer, HRESULT* hr) : CUnknown("Media Detector", outer) {
    if (hr != nullptr) *hr = S_OK;
  }
  static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr) {
    auto* object = new (std::nothrow) CMediaDet(outer, hr);
    if (object == nullptr && hr != nullptr) *hr = E_OUTOFMEMORY;
    return object;
  }

  DECLARE_IUNKNOWN

  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IMediaDet) return GetInterface(static_cast<IMediaDet*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

  HRESULT get_Filter(IUnknown** pVal) override {
    if (pVal == nullptr) return E_POINTER;
    *pVal = nullptr;
    // The out pointer is nulled before the refusal, so a caller that ignores the result holds no
    // stale interface.
    return E_NOTIMPL;
  }
  HRESULT put_Filter(IUnknown*) override { return E_NOTIMPL; }

  HRESULT get_OutputStreams(LONG* pVal) override {
    if (pVal == nullptr) return E_POINTER;
    std::lock_guard guard(lock_);
    if (format_ == nullptr) return E_INVALIDARG;
    *pVal = static_cast<LONG>(streams_.size());
    return S_OK;
  }
  HRESULT get_CurrentStream(LONG* pVal) override {
    if (pVal == nullptr) return E_POINTER;
    std::lock_guard guard(lock_);
    *pVal = current_;
    return S_OK;
  }
  // The number counts the entries of streams_, not the container's own stream indexes, which may
  // have gaps here.
  HRESULT put_CurrentStream(LONG newVal) override {
    std::lock_guard guard(lock_);
    if (format_ == nullptr) return E_INVALIDARG;
    if (newVal < 0 || newVal >= static_cast<LONG>(streams_.size())) return E_INVALIDARG;
    // The decoder was opened for the former stream's codec. Dropping it makes the next DecodeAt
    // open a new one; choosing the same stream again keeps it.
    if (newVal != current_) decoder_.reset();
    current_ = newVal;
    return S_OK;
  }
  HRESULT get_StreamType(GUID* pVal) override {
    if (pVal == nullptr) return E_POINTER;
    // put_Filename admits just video and audio streams to the table, so whatever is not video here
    // is audio.
    std::lock_guard guard(lock_);
    const AVStream* stream = Current();
    if (stream == nullptr) return E_INVALIDARG;
    *pVal = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? MEDIATYPE_Video : MEDIATYPE_Audio;
    return S_OK;
  }
  HRESULT get_StreamTypeB(BSTR* pVal) override {
    if (pVal == nullptr) return E_POINTER;
    GUID type{};
    // get_StreamType takes lock_, and a std::mutex must not be locked twice by one thread, so this
    // method must not hold it around the call.
    const HRESULT hr = get_StreamType(&type);
    if (FAILED(hr)) return hr;
    *pVal = SysAllocString(GuidToString(type).c_str());
    return *pVal != nullptr ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT get_StreamLength(double* pVal) override {
    if (pVal == nullptr) return E_POINTER;
    std::lock_guard guard(lock_);
    const AVStream* stream = Current();
    if (stream == nullptr) return E_INVALIDARG;
    // The stream's own duration comes first, in its time base: 90000 ticks of 1/90000 give 1.0
    // second. The container's duration, in AV_TIME_BASE units, stands in when the stream has none.
    // With neither known the length is 0.0 and the call still succeeds.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
      *pVal = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    } else if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0) {
      *pVal = static_cast<double>(format_->duration) / AV_TIME_BASE;
    } else {
      *pVal = 0.0;
    }
    return S_OK;
  }
  HRESULT get_Filename(BSTR* pVal) override {
    if (pVal == nullptr) return E_POINTER;
    std::lock_guard guard(lock_);
    *pVal = SysAllocString(fileName_.c_str());
    return S_OK;
  }
  HRESULT put_Filename(BSTR newVal) override {
    std::lock_guard guard(lock_);
    // The former file goes before the new name is looked at, so a failed call leaves the detector
    // with no file instead of the old one.
    Close();
    if (newVal == nullptr || SysStringLen(newVal) == 0) return E_INVALIDARG;
    const std::u16string name(newVal, SysStringLen(newVal));
    // The thumbnail worker asks here, and the window's thread waits for it when the page goes: a
    // FIFO or a device named like a video is refused, and the open and the probe together end by
    // the open's deadline.
    auto input = std::make_unique<AvInput>();
    if (input->Open(Utf16ToUtf8(name)) < 0) return VFW_E_CANNOT_RENDER;
    input_ = std::move(input);
    // Borrowed from input_, which owns it. Whoever replaces or resets input_ must change format_
    // along with it.
    format_ = input_->Format();
    if (FindStreamInfo(format_) < 0) {
      Close();
      return VFW_E_CANNOT_RENDER;
    }
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
      const AVStream* stream = format_->streams[i];
      const AVMediaType type = stream->codecpar->codec_type;
      // A cover picture carried as a video stream is not a video.
      if (type == AVMEDIA_TYPE_VIDEO && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) continue;
      // Keeps the container's index. With video, subtitle and audio streams the table is {0, 2},
      // so stream 1 of this interface is container stream 2. A file with neither kind still opens,
      // with zero streams.
      if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) streams_.push_back(static_cast<int>(i));
    }
    fileName_ = name;
    current_ = 0;
    return S_OK;
  }

  HRESULT GetBitmapBits(double StreamTime, LONG* pBufferSize, char* pBuffer, LONG Width, LONG Height) override {
    if (pBufferSize == nullptr) return E_POINTER;
    // Sizes are checked before the lock and before the size query, so a null buffer does not make
    // a bad width or height acceptable.
    const LONG size = MediaDetBitmapSize(Width, Height);
    if (size == 0) return E_INVALIDARG;
    std::lock_guard guard(lock_);
    const AVStream* stream = Current();
    if (stream == nullptr || stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) return VFW_E_INVALIDMEDIATYPE;
    // The size query decodes nothing: for 150 x 150 it answers 40 + 452 * 150 = 67840.
    if (pBuffer == nullptr) {
      *pBufferSize = size;
      return S_OK;
    }
    // On this path *pBufferSize is the caller's capacity. It is read and not written back.
    if (*pBufferSize < size) return E_INVALIDARG;
    std::unique_ptr<AVFrame, FrameFree> frame(DecodeAt(StreamTime));
    if (frame == nullptr) return E_FAIL;
    return Convert(*frame, pBuffer, Width, Height);
  }
  HRESULT WriteBitmapBits(double, LONG, LONG, BSTR) override { return E_NOTIMPL; }
  HRESULT get_StreamMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT GetSampleGrabber(ISampleGrabber** ppVal) override {
    if (ppVal == nullptr) return E_POINTER;
    *ppVal = nullptr;
    return E_NOTIMPL;
  }
  HRESULT get_FrameRate(double* pVal) override {
    if (pVal == nullptr) return E_POINTER;
    std::lock_guard guard(lock_);
    const AVStream* stream = Current();
    // Audio streams are refused, which lets a caller tell them from video. A video stream whose
    // average rate is unknown (denominator 0) succeeds with 0.0.
    if (stream == nullptr || stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) return VFW_E_INVALIDMEDIATYPE;
    *pVal = stream->avg_frame_rate.den != 0 ? av_q2d(stream->avg_frame_rate) : 0.0;
    return S_OK;
  }
  // Accepted without effect: GetBitmapBits needs no mode set first.
  HRESULT EnterBitmapGrabMode(double) override { return S_OK; }

 private:
  static std::u16string GuidToString(const GUID& g) {
    // The text is 38 characters (32 hex digits, four dashes, two braces) plus the terminator. It
    // is plain ASCII, so widening char by char below is exact.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return std::u16string(text, text + std::strlen(text));
  }

  // Returns to the state before a file was named. format_ is cleared before input_ goes, since it
  // points into it.
  void Close() {
    decoder_.reset();
    format_ = nullptr;
    input_.reset();
    streams_.clear();
    fileName_.clear();
    current_ = 0;
    read_ = false;
  }

  // Null without an open file and for a file whose table is empty, where current_ is 0 but there
  // is no entry 0. The pointer lasts as long as format_ does.
  const AVStream* Current() const {
    if (format_ == nullptr || current_ < 0 || current_ >= static_cast<LONG>(streams_.size())) return nullptr;
    return format_->streams[streams_[static_cast<size_t>(current_)]];
  }

  // Needs a selected stream, which GetBitmapBits has checked. On failure decoder_ is left null, so
  // the next picture tries again.
  bool OpenDecoder() {
    const AVStream* stream = Current();
    // Multiplied in 64 bits, as two int sides could overflow. 16000 x 16000 is 256000000, above
    // the bound of 35389440.
    if (int64_t{stream->codecpar->width} * stream->codecpar->height > kMaxStreamPixels) return false;
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) return false;
    decoder_.reset(avcodec_alloc_context3(codec));
    if (decoder_ == nullptr || avcodec_parameters_to_context(decoder_.get(), stream->codecpar) < 0) {
      decoder_.reset();
      return false;
    }
    // These fields are set before avcodec_open2, which reads them when it sets the decoder up.
    decoder_->thread_count = 1;
    // A size the stream's header did not give, or one it changes to, is held to the same bound.
    decoder_->max_pixels = kMaxStreamPixels;
    if (avcodec_open2(decoder_.get(), codec, nullptr) < 0) {
      decoder_.reset();
      return false;
    }
    return true;
  }

  // The first picture at or after `seconds` (time 0: the first picture the stream has).
  AVFrame* DecodeAt(double seconds) {
    // The decoder is kept between pictures of one stream. The returned frame belongs to the
    // caller.
    if (decoder_ == nullptr && !OpenDecoder()) return nullptr;
    // One deadline for the whole picture: the reads until a frame decodes.
    input_->Arm();
    // The values needed later are copied out here, because reopening below replaces input_ and
    // with it the context this stream pointer lives in.
    const AVStream* stream = Current();
    const int index = stream->index;
    const double base = av_q2d(stream->time_base);
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    // Times count from the stream's first timestamp: 2.0 seconds at 1/90000 with a start of 900
    // gives 180900.
    const int64_t target = start + static_cast<int64_t>(seconds / base);
    // A time seek to the start lands past the first pictures in some containers (program
    // streams) and a byte seek fails in others (Matroska): a picture of the start after an
    // earlier read opens the file afresh.
    if (seconds > 0.0) {
      // BACKWARD lands on a key frame at or before the target. The loop below decodes from there
      // and drops pictures until the target is reached.
      av_seek_frame(format_, index, target, AVSEEK_FLAG_BACKWARD);
    } else if (read_) {
      auto fresh = std::make_unique<AvInput>();
      if (fresh->Open(Utf16ToUtf8(fileName_)) < 0) return nullptr;
      // index was taken from the former context, so a fresh one with another number of streams is
      // refused. input_ is replaced after this check, so a failure here keeps the old one.
      if (FindStreamInfo(fresh->Format()) < 0 || fresh->Format()->nb_streams != format_->nb_streams) {
        return nullptr;
      }
      input_ = std::move(fresh);
      format_ = input_->Format();
    }
    read_ = true;
    // Clears pictures and the drained state left by an earlier call; a decoder that was drained
    // takes no packets until it is flushed.
    avcodec_flush_buffers(decoder_.get());
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (packet == nullptr || frame == nullptr) return nullptr;
    bool draining = false;
    while (true) {
      if (!draining) {
        const int read = av_read_frame(format_, packet.get());
        if (read < 0) {
          draining = true;
          // A null packet tells the decoder that no more input comes, so it gives out the pictures
          // it was holding back. Without it the last pictures of a file would be lost.
          avcodec_send_packet(decoder_.get(), nullptr);
        } else {
          // The result is not checked: a packet the decoder rejects is passed over and reading
          // goes on.
          if (packet->stream_index == index) avcodec_send_packet(decoder_.get(), packet.get());
          av_packet_unref(packet.get());
        }
      }
      // Takes out what the decoder has ready before the next packet is sent, so its output does
      // not fill up and block the sending.
      while (true) {
        const int got = avcodec_receive_frame(decoder_.get(), frame.get());
        if (got == AVERROR(EAGAIN)) break;
        if (got < 0) return nullptr;  // the end of the stream, or a decoder that gave up
        const int64_t when = frame->best_effort_timestamp;
        // A picture without a timestamp can't be compared with the target and is taken as it is. A
        // time past the last picture finds none, and the loop ends through the null return above.
        if (seconds <= 0.0 || when == AV_NOPTS_VALUE || when >= target) return frame.release();
        av_frame_unref(frame.get());
      }
    }
  }

  static HRESULT Convert(const AVFrame& frame, char* buffer, LONG width, LONG height) {
    std::unique_ptr<SwsContext, ScaleFree> scale(
        sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), width, height,
                       AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (scale == nullptr) return E_FAIL;
    const LONG row = RowBytes(width);
    // Scaled top-down into a buffer of its own, with 64 bytes of slack that the caller's buffer is
    // not asked to have.
    std::vector<uint8_t> topDown(static_cast<size_t>(row) * static_cast<size_t>(height) + 64);
    uint8_t* planes[4] = {topDown.data(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(row), 0, 0, 0};
    // sws_scale returns the rows it wrote. The caller's buffer is first written after this check,
    // so a failed conversion leaves it untouched.
    if (sws_scale(scale.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) != height) return E_FAIL;
    // Header fields not set below stay zero, among them the compression, where zero means plain
    // RGB.
    std::memset(buffer, 0, kHeaderSize);
    PutLe32(buffer, kHeaderSize);
    PutLe32(buffer + 4, static_cast<uint32_t>(width));
    PutLe32(buffer + 8, static_cast<uint32_t>(height));  // positive: bottom-up
    PutLe16(buffer + 12, 1);
    PutLe16(buffer + 14, 24);
    PutLe32(buffer + 20, static_cast<uint32_t>(row * height));
    for (LONG y = 0; y < height; ++y) {
      // Rows are turned over: at 150 x 150 the top row goes last, at 40 + 149 * 452 = 67388.
      char* out = buffer + kHeaderSize + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(row);
      std::memcpy(out, topDown.data() + static_cast<size_t>(y) * static_cast<size_t>(row), static_cast<size_t>(row));
      // Clears the padding, two bytes a row at width 150, so equal pictures give equal buffers.
      std::memset(out + width * 3, 0, static_cast<size_t>(row - width * 3));
    }
    return S_OK;
  }

  // Held through decoding and scaling too, so another call on the same detector waits for a
  // picture in progress.
  std::mutex lock_;
  std::unique_ptr<AvInput> input_;
  AVFormatContext* format_ = nullptr;  // input_'s, while open
  std::unique_ptr<AVCodecContext, CodecCloser> decoder_;
  std::vector<int> streams_;  // the file's video and audio streams, in file order
  std::u16string fileName_;
  LONG current_ = 0;
  bool read_ = false;  // packets were read since the file was opened
};

const CFactoryTemplate kTemplates[] = {
    {u"Media Detector", &CLSID_MediaDet, CMediaDet::CreateInstance, nullptr, nullptr},
};

}  // namespace

LONG MediaDetBitmapSize(LONG width, LONG height) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return 0;
  // No overflow: at 8192 x 8192 this is 40 + 24576 * 8192 = 201326632, which fits a LONG.
  return kHeaderSize + RowBytes(width) * height;
}

HRESULT RegisterMediaDetClass() {
  static std::once_flag once;
  static HRESULT result = S_OK;
  // Runs once in the process; later callers get the stored result, a failure included. The FFmpeg
  // log level set here applies to the whole process.
  std::call_once(once, [] {
    av_log_set_level(AV_LOG_ERROR);
    result = RegisterInProcessClasses(kTemplates, static_cast<int>(std::size(kTemplates)));
  });
  return result;
}
