/*
 * Turns uncompressed bitmaps into PNG files through libavcodec. The pixels come from a video
 * renderer's current image, a BMP file or a DIB in memory. Each entry point checks the header
 * against the bytes at hand and works out the row stride, then passes the first pixel row to the
 * shared EncodePng. Heights must be positive, which in these formats means bottom-up rows, and
 * EncodePng flips them. Failures are reported only as false.
 */
#include "tools/png_snapshot.h"

#include <cstring>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace {

// Bottom-up BGR(A) rows, `stride` bytes apart, as an RGB PNG file.
bool EncodePng(const BYTE* bottomRow, int width, int height, int bytesPerPixel, size_t stride,
               const std::string& path) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
  AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  bool ok = false;
  // The allocations are tested together, and the free calls at the end accept null, so every path
  // shares one cleanup.
  if (context && frame && packet && width > 0 && height > 0) {
    context->width = width;
    context->height = height;
    context->pix_fmt = AV_PIX_FMT_RGB24;
    context->time_base = {1, 25};
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_RGB24;
    if (avcodec_open2(context, codec, nullptr) >= 0 && av_frame_get_buffer(frame, 0) >= 0) {
      for (int y = 0; y < height; ++y) {
        // PNG rows run from the top while the source starts at the bottom: with height 3, y 0
        // reads source row 2.
        const BYTE* row = bottomRow + static_cast<size_t>(height - 1 - y) * stride;
        // linesize can exceed width * 3 because of alignment, so rows are stepped by it.
        BYTE* out = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
        for (int x = 0; x < width; ++x) {
          // The source stores blue, green, red. Swapping the outer two gives RGB, and a fourth
          // byte is dropped.
          out[3 * x] = row[bytesPerPixel * x + 2];
          out[3 * x + 1] = row[bytesPerPixel * x + 1];
          out[3 * x + 2] = row[bytesPerPixel * x];
        }
      }
      // The null frame flushes the encoder, so the packet comes out even if the encoder holds
      // frames back.
      if (avcodec_send_frame(context, frame) >= 0 && avcodec_send_frame(context, nullptr) >= 0 &&
          avcodec_receive_packet(context, packet) >= 0) {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(packet->data), packet->size);
        // A failed open also leaves the stream in a failed state, so this covers opening and
        // writing.
        ok = static_cast<bool>(file);
      }
    }
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&context);
  return ok;
}

}  // namespace

bool WritePng(IBasicVideo* video, const std::string& path) {
  LONG size = 0;
  // The call without a buffer asks for the size. It must exceed the 40 bytes of a
  // BITMAPINFOHEADER, or there are no pixels.
  if (video->GetCurrentImage(&size, nullptr) != S_OK || size <= 40) return false;
  std::vector<BYTE> dib(static_cast<size_t>(size));
  if (video->GetCurrentImage(&size, reinterpret_cast<LONG*>(dib.data())) != S_OK) return false;
  BITMAPINFOHEADER header;
  std::memcpy(&header, dib.data(), sizeof header);
  const int width = header.biWidth, height = header.biHeight;
  if (width <= 0 || height <= 0 || dib.size() < 40 + static_cast<size_t>(width) * height * 4) return false;
  return EncodePng(dib.data() + 40, width, height, 4, static_cast<size_t>(width) * 4, path);
}

bool BmpFileToPng(const std::string& bmpPath, const std::string& pngPath) {
  std::ifstream file(bmpPath, std::ios::binary);
  std::vector<BYTE> bmp((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // 54 bytes are the 14-byte file header plus the 40-byte info header, enough for every field read
  // below.
  if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M') return false;
  uint32_t offset = 0;
  int32_t width = 0, height = 0;
  uint16_t bits = 0;
  std::memcpy(&offset, &bmp[10], 4);
  std::memcpy(&width, &bmp[18], 4);
  std::memcpy(&height, &bmp[22], 4);
  std::memcpy(&bits, &bmp[28], 2);
  // The limit of 16384 keeps the pixel size to at most 16384 * 4 * 16384 bytes, or 1 GiB.
  if ((bits != 24 && bits != 32) || width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
  // BMP rows are padded to a multiple of four: 3 pixels at 24 bits take 9 bytes, rounded up to 12.
  const size_t stride = (static_cast<size_t>(width) * bits / 8 + 3) & ~size_t{3};
  // Testing offset first keeps the subtraction from wrapping.
  if (offset > bmp.size() || bmp.size() - offset < stride * static_cast<size_t>(height)) return false;
  return EncodePng(bmp.data() + offset, width, height, bits / 8, stride, pngPath);
}

bool WriteDibPng(const BYTE* dib, size_t size, const std::string& path) {
  BITMAPINFOHEADER header;
  if (size < sizeof header) return false;
  std::memcpy(&header, dib, sizeof header);
  const int width = header.biWidth, height = header.biHeight, bytes = header.biBitCount / 8;
  // Longer header variants pass, since the pixels are located by biSize and not by the size of the
  // struct.
  if (width <= 0 || height <= 0 || (bytes != 3 && bytes != 4) || header.biSize < sizeof header) return false;
  const size_t stride = (static_cast<size_t>(width) * bytes + 3) & ~size_t{3};
  if (size < header.biSize || size - header.biSize < stride * static_cast<size_t>(height)) return false;
  return EncodePng(dib + header.biSize, width, height, bytes, stride, path);
}
