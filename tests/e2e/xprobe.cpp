// What the end-to-end tests ask of the X server: the colour of a pixel on the screen, and a
// helper that adds display modes and keeps them while it runs.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int pixel(Display* d, int x, int y) {
  XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 1;
  const unsigned long p = XGetPixel(image, 0, 0);
  std::printf("%06lX\n", p & 0xFFFFFF);
  XDestroyImage(image);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: xprobe pixel X Y\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "xprobe: cannot open the display\n");
    return 1;
  }
  int rc = 2;
  if (std::strcmp(argv[1], "pixel") == 0 && argc == 4) rc = pixel(d, std::atoi(argv[2]), std::atoi(argv[3]));
  XCloseDisplay(d);
  return rc;
}
