// The yardstick of bench_startup: the least an SDL2 program does to show a frame of the player's
// size (video initialised, a window, one frame filled and presented), then the same report the
// player writes: the moment of the presented frame (CLOCK_MONOTONIC nanoseconds).
//   bench_startup_sdl WIDTH HEIGHT REPORT
#include <SDL.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("bench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, 0);
  SDL_Surface* frame = window ? SDL_GetWindowSurface(window) : nullptr;
  if (frame == nullptr) return 1;
  SDL_FillRect(frame, nullptr, SDL_MapRGB(frame->format, 20, 110, 230));
  if (SDL_UpdateWindowSurface(window) != 0) return 1;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  if (FILE* out = std::fopen(argv[3], "w")) {
    std::fprintf(out, "%lld 0\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fclose(out);
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
