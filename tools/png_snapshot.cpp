#include "tools/png_snapshot.h"

#include <cstring>
#include <fstream>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

bool WritePng(IBasicVideo* video, const std::string& path) {
  LONG size = 0;
  if (video->GetCurrentImage(&size, nullptr) != S_OK || size <= 40) return false;
  std::vector<BYTE> dib(static_cast<size_t>(size));
  if (video->GetCurrentImage(&size, reinterpret_cast<LONG*>(dib.data())) != S_OK) return false;
  BITMAPINFOHEADER header;
  std::memcpy(&header, dib.data(), sizeof header);
  const int width = header.biWidth, height = header.biHeight;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
  AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  bool ok = false;
  if (context && frame && packet) {
    context->width = width;
    context->height = height;
    context->pix_fmt = AV_PIX_FMT_RGB24;
    context->time_base = {1, 25};
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_RGB24;
    if (avcodec_open2(context, codec, nullptr) >= 0 && av_frame_get_buffer(frame, 0) >= 0) {
      for (int y = 0; y < height; ++y) {
        const BYTE* row = dib.data() + 40 + static_cast<size_t>(height - 1 - y) * width * 4;
        BYTE* out = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
        for (int x = 0; x < width; ++x) {
          out[3 * x] = row[4 * x + 2];
          out[3 * x + 1] = row[4 * x + 1];
          out[3 * x + 2] = row[4 * x];
        }
      }
      if (avcodec_send_frame(context, frame) >= 0 && avcodec_send_frame(context, nullptr) >= 0 &&
          avcodec_receive_packet(context, packet) >= 0) {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(packet->data), packet->size);
        ok = static_cast<bool>(file);
      }
    }
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&context);
  return ok;
}
