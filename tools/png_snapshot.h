// Private to the tools: the renderer's current picture as a PNG file.
#pragma once

#include <string>

#include "platform/dshow/core/renderer_interfaces.h"

// Writes the renderer's current image (32-bit bottom-up DIB) as an RGB PNG.
bool WritePng(IBasicVideo* video, const std::string& path);

// A 24- or 32-bit bottom-up BMP file (what the player's image capture writes) as an RGB PNG.
bool BmpFileToPng(const std::string& bmpPath, const std::string& pngPath);

// A device-independent bitmap in memory (header, then bottom-up 24- or 32-bit rows) as an RGB PNG.
bool WriteDibPng(const BYTE* dib, size_t size, const std::string& path);
