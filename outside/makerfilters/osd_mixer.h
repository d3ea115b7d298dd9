// Internal to outside/makerfilters: the on-screen items the Image Mixer lays over the video. Each
// item is a copy of the picture it was handed, placed in the mixer's OSD design space (its set
// size, else the frame's own); the key colour stays see-through. Blending writes every shown
// item into a frame (RGB32, RGB24, YUY2, UYVY, I420, YV12), each item's pixels converted to the
// frame's format once per frame shape.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "interfaces/osd_item_record.h"
#include "outside/makerfilters/video_frames.h"

class OsdMixer {
 public:
  // Copies the record's picture; the new item's index goes to `index`. False for a picture that
  // cannot be read.
  bool Append(const OsdItemRecord& record, int32_t* index);
  // A new picture (null keeps the old) and place (null keeps it) for item `index`.
  bool Update(int32_t index, void* bitmap, const RECT* place);
  bool Show(int32_t index, bool shown);
  bool Clear(int32_t index);
  void ClearAll();
  int32_t Count() const;
  bool GetPlace(int32_t index, RECT* place) const;
  void SetDesignSize(int32_t width, int32_t height);
  // The set size, else the last frame's; false before either is known.
  bool GetDesignSize(int32_t* width, int32_t* height) const;

  // Writes every shown item into the frame.
  void Blend(const VideoPicture& picture, BYTE* data);

 private:
  struct Run {
    int32_t y, x0, x1;  // frame pixels [x0, x1) of row y
    size_t first;       // index of its first pixel in the item's converted colours
  };
  struct Item {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB rows top-down; alpha 0 where the key was
    RECT place{};
    bool shown = true;
    // The item laid out for one frame shape.
    GUID subtype{};
    int32_t frameWidth = 0, frameHeight = 0;
    std::vector<Run> runs;
    std::vector<uint32_t> colours;  // per pixel of the runs: BGRA, or Y | U << 8 | V << 16
  };
  static bool ReadPicture(void* bitmap, DWORD key, Item* item);
  void Layout(Item& item, const VideoPicture& picture) const;

  mutable std::mutex lock_;
  std::map<int32_t, Item> items_;
  int32_t next_ = 0;
  int32_t designWidth_ = 0, designHeight_ = 0;
  int32_t frameWidth_ = 0, frameHeight_ = 0;
};
