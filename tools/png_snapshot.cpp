#include "tools/png_snapshot.h"

#include <cstring>
#include <fstream>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

bool WriteDibPng(const BYTE* dib, size_t size, const std::string& path) {
  BITMAPINFOHEADER header;
  if (size < sizeof header) return false;
  std::memcpy(&header, dib, sizeof header);
  const int width = header.biWidth, height = header.biHeight, bytes = header.biBitCount / 8;
  const size_t stride = (static_cast<size_t>(width) * bytes + 3) & ~size_t{3};
  if (width <= 0 || height <= 0 || (bytes != 3 && bytes != 4) ||
      size < header.biSize + stride * static_cast<size_t>(height))
    return false;
  const BYTE* pixels = dib + header.biSize;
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
        const BYTE* row = pixels + static_cast<size_t>(height - 1 - y) * stride;
        BYTE* out = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
        for (int x = 0; x < width; ++x) {
          out[3 * x] = row[bytes * x + 2];
          out[3 * x + 1] = row[bytes * x + 1];
          out[3 * x + 2] = row[bytes * x];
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

bool WritePng(IBasicVideo* video, const std::string& path) {
  LONG size = 0;
  if (video->GetCurrentImage(&size, nullptr) != S_OK || size <= 40) return false;
  std::vector<BYTE> dib(static_cast<size_t>(size));
  if (video->GetCurrentImage(&size, reinterpret_cast<LONG*>(dib.data())) != S_OK) return false;
  return WriteDibPng(dib.data(), dib.size(), path);
}
