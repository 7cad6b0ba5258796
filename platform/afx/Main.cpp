// The process entry: the real host, the default fonts, then the class library's main routine.

#include <cstdio>
#include <cstring>
#include <string>

#include "afxwin.h"
#include "gdi/DeviceContext.h"
#include "host/SdlHost.h"
#include "user/Platform.h"

int main(int argc, char** argv) {
  const char* slash = argc > 0 ? std::strrchr(argv[0], '/') : nullptr;
  const char* program = slash ? slash + 1 : (argc > 0 ? argv[0] : "vorbel");
  auto* sdl = new host::SdlHost;
  std::string error;
  if (!sdl->open(&error)) {
    std::fprintf(stderr, "%s: no graphical display to show windows on (%s)\n", program, error.c_str());
    delete sdl;
    return 1;
  }
  host::install(sdl);
  if (!gdi::startFonts(sdl->fontDpi(), &error)) {
    std::fprintf(stderr, "%s: no font to draw text with: %s\n", program, error.c_str());
    host::install(nullptr);
    delete sdl;
    return 1;
  }
  sdl->startTextInput();
  // The command line is handed on as the platform would; the program does not read it.
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  static char instance;
  int code = AfxWinMain(reinterpret_cast<HINSTANCE>(&instance), nullptr, commandLine.data(), SW_SHOWNORMAL);
  // The program's whole life is its dialog: ending without having shown a window is a failure,
  // whatever the main routine returned.
  if (!sdl->shownWindow()) {
    const std::string& why = sdl->windowFailure();
    std::fprintf(stderr, "%s: the dialog could not be shown%s\n", program, why.empty() ? "" : (": " + why).c_str());
    if (code == 0) code = 1;
  }
  gdi::stopFonts();
  host::install(nullptr);
  delete sdl;
  return code;
}
