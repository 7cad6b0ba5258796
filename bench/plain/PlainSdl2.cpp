// What a user would write instead of Vorbel: a plain SDL2 program drawing the frames of the four
// tests straight into its window surface (through a surface of the asked depth and one
// SDL_BlitSurface when that is not the window's), SDL_ttf for the line of text, a colour-keyed
// SDL_BlitSurface for the sprite, a locked surface for the pixel rows, SDL_UpdateWindowSurface to
// show each frame. It prints the frames per second it reached. A yardstick for vorbel-bench, built
// with the tests and never installed.
//
//   vorbel-plain-sdl2 --test text|drawing|sprite|pixels --mode WxHxBPP [--frames N] [--warmup N]

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

int fail(const std::string& what) {
  std::fprintf(stderr, "vorbel-plain-sdl2: %s\n", what.c_str());
  return 1;
}

// The file of the font fontconfig picks for a bold sans-serif, as Vorbel's default font.
std::string sansBold() {
  std::string file;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:bold"));
  if (!pattern) return file;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
    FcChar8* path = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) file = reinterpret_cast<const char*>(path);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return file;
}

// The next colour of the pixel test's cycle: a red, then a green, then a blue ramp in steps of 4.
uint32_t stepColor(uint32_t c) {
  int red = int(c & 0xFF), green = int((c >> 8) & 0xFF), blue = int((c >> 16) & 0xFF);
  if (red > 0) {
    red += 4;
    if (red > 255) red = 0, green = 4;
  } else if (green > 0) {
    green += 4;
    if (green > 255) green = 0, blue = 4;
  } else if (blue > 0) {
    blue += 4;
    if (blue > 255) blue = 0, red = 4;
  } else {
    red = 4;
  }
  return uint32_t(red) | (uint32_t(green) << 8) | (uint32_t(blue) << 16);
}

struct Bounce {
  int x = 0, y = 0, dx = 5, dy = 5;
  void step(int w, int h) {
    x += dx;
    if (dx > 0 ? x + 100 > w : x < 0) dx = -dx, x = dx < 0 ? w - 100 : 0;
    y += dy;
    if (dy > 0 ? y + 100 > h : y < 0) dy = -dy, y = dy < 0 ? h - 100 : 0;
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string test = "text";
  int width = 640, height = 480, bpp = 32, frames = 3000, warmup = 300;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--test" && v) {
      test = v;
    } else if (a == "--mode" && v) {
      if (std::sscanf(v, "%dx%dx%d", &width, &height, &bpp) != 3) return fail("--mode: not WxHxBPP");
    } else if (a == "--frames" && v) {
      frames = std::atoi(v);
    } else if (a == "--warmup" && v) {
      warmup = std::atoi(v);
    } else {
      return fail("usage: --test text|drawing|sprite|pixels --mode WxHxBPP [--frames N] [--warmup N]");
    }
    ++i;
  }
  if (test != "text" && test != "drawing" && test != "sprite" && test != "pixels") return fail("no such test " + test);
  if (width < 100 || height < 100 || (bpp != 8 && bpp != 16 && bpp != 32) || frames < 1 || warmup < 0)
    return fail("the mode is at least 100x100 at 8, 16 or 32 bits, the frames at least 1");
  // The window surface in the X server's shared memory, not a GL texture (SDL's default where GL
  // is there, llvmpipe on Xvfb, ten times slower here): the faster of the two for this program.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail(SDL_GetError());
  if (TTF_Init() != 0) return fail(TTF_GetError());
  const std::string fontFile = sansBold();
  TTF_Font* font = TTF_OpenFontDPI(fontFile.c_str(), 9, 96, 96);
  if (!font) return fail("no font: " + std::string(TTF_GetError()));
  SDL_Window* window = SDL_CreateWindow("vorbel-plain-sdl2", 0, 0, width, height, SDL_WINDOW_SHOWN);
  if (!window) return fail(SDL_GetError());
  SDL_Surface* screen = SDL_GetWindowSurface(window);
  if (!screen) return fail(SDL_GetError());
  // Frames of another depth than the window's are drawn into a surface of that depth and blitted.
  const bool direct = screen->format->BitsPerPixel == bpp || (bpp == 32 && screen->format->BytesPerPixel == 4);
  SDL_Surface* back = direct ? screen
                             : SDL_CreateRGBSurfaceWithFormat(0, width, height, bpp,
                                                              bpp == 8    ? SDL_PIXELFORMAT_INDEX8
                                                              : bpp == 16 ? SDL_PIXELFORMAT_RGB565
                                                                          : SDL_PIXELFORMAT_XRGB8888);
  if (!back) return fail(SDL_GetError());
  if (bpp == 8) {
    // The pixel test's colour cube in entries 10 to 73, white at 255, black at 0.
    SDL_Color colours[256] = {};
    for (int r = 0; r < 4; ++r)
      for (int g = 0; g < 4; ++g)
        for (int b = 0; b < 4; ++b)
          colours[10 + 16 * r + 4 * g + b] = {Uint8(85 * r), Uint8(85 * g), Uint8(85 * b), 255};
    colours[255] = {255, 255, 255, 255};
    colours[0] = {0, 0, 0, 255};
    colours[249] = {255, 0, 0, 255};
    SDL_SetPaletteColors(back->format->palette, colours, 0, 256);
  }
  const Uint32 white = SDL_MapRGB(back->format, 255, 255, 255), black = SDL_MapRGB(back->format, 0, 0, 0),
               red = SDL_MapRGB(back->format, 255, 0, 0);
  // The sprite: a red disc with a black outline on black, black transparent.
  SDL_Surface* sprite = SDL_CreateRGBSurfaceWithFormat(0, 100, 100, back->format->BitsPerPixel, back->format->format);
  if (!sprite) return fail(SDL_GetError());
  if (bpp == 8) SDL_SetSurfacePalette(sprite, back->format->palette);
  SDL_FillRect(sprite, nullptr, black);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      const double dx = x + 0.5 - 50, dy = y + 0.5 - 50;
      if (dx * dx + dy * dy <= 49 * 49) {
        SDL_Rect px{x, y, 1, 1};
        SDL_FillRect(sprite, &px, red);
      }
    }
  SDL_SetColorKey(sprite, SDL_TRUE, black);

  Bounce square, disc;
  uint32_t startColour = 0;
  SDL_Color ink{0, 0, 0, 255}, paper{255, 255, 255, 255};
  char text[64];
  double rate = 0;
  long drawn = 0;
  Clock::time_point start = Clock::now();
  for (int frame = 0; frame < warmup + frames; ++frame) {
    if (frame == warmup) start = Clock::now(), drawn = 0;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) frame = warmup + frames;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    rate = seconds > 0 && drawn > 0 ? double(drawn) / seconds : 0.0;
    std::snprintf(text, sizeof text, "Frame %d  (%3.1f fps)", frame % 100, rate);

    SDL_FillRect(back, nullptr, white);
    if (test == "pixels" && SDL_LockSurface(back) == 0) {
      const SDL_PixelFormat* f = back->format;
      uint32_t colour = startColour;
      for (int n = 0; n < height; ++n) {
        const int r = int(colour & 0xFF), g = int((colour >> 8) & 0xFF), b = int((colour >> 16) & 0xFF);
        uint8_t* row = static_cast<uint8_t*>(back->pixels) + ptrdiff_t(n) * back->pitch;
        if (bpp == 8) {
          std::memset(row, (r / 85) * 16 + (g / 85) * 4 + (b / 85) + 10, size_t(width));
        } else {
          const uint32_t v = SDL_MapRGB(f, Uint8(r), Uint8(g), Uint8(b));
          if (f->BytesPerPixel == 2)
            for (int x = 0; x < width; ++x) reinterpret_cast<uint16_t*>(row)[x] = uint16_t(v);
          else
            for (int x = 0; x < width; ++x) reinterpret_cast<uint32_t*>(row)[x] = v;
        }
        colour = stepColor(colour);
      }
      SDL_UnlockSurface(back);
      startColour = stepColor(startColour);
    }
    if (test == "drawing") {
      SDL_Rect outline{square.x, square.y, 100, 100}, inside{square.x + 1, square.y + 1, 98, 98};
      SDL_FillRect(back, &outline, black);
      SDL_FillRect(back, &inside, white);
    }
    if (SDL_Surface* line = TTF_RenderText_Shaded(font, text, ink, paper)) {
      SDL_Rect at{(width - line->w) / 2, (height - line->h) / 2, line->w, line->h};
      SDL_BlitSurface(line, nullptr, back, &at);
      SDL_FreeSurface(line);
    }
    if (test == "sprite") {
      SDL_Rect at{disc.x, disc.y, 100, 100};
      SDL_BlitSurface(sprite, nullptr, back, &at);
    }
    if (!direct) SDL_BlitSurface(back, nullptr, screen, nullptr);
    SDL_UpdateWindowSurface(window);
    square.step(width, height);
    disc.step(width, height);
    ++drawn;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%.1f\n", seconds > 0 ? double(drawn) / seconds : 0.0);
  if (!direct) SDL_FreeSurface(back);
  SDL_FreeSurface(sprite);
  TTF_CloseFont(font);
  SDL_DestroyWindow(window);
  TTF_Quit();
  SDL_Quit();
  return 0;
}
