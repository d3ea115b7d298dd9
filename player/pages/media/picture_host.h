// What the slideshow asks of the main window beyond the page frame: hiding the video windows
// (and their logo displays) while pictures are shown, and showing them again. The program's main
// window implements it beside IPageFrame; without it the slideshow leaves the video as it is.
#pragma once

class IPageFrame;
class CVylPage;

class IPictureHost {
 public:
  virtual ~IPictureHost() = default;

  // Hides every video window that is not blank, with its logo display.
  virtual void HideVideoWindows() = 0;
  // Shows them again; their logo displays too when `withLogo` ("ZelkLogoEnable").
  virtual void ShowVideoWindows(bool withLogo) = 0;
};

// The host of a frame, or null when the frame is none.
IPictureHost* PictureHostOf(IPageFrame* frame);
// The host of the page's frame; a frame without it is said on the page (SayNoFramePart).
IPictureHost* PictureHostOf(const CVylPage& page);
