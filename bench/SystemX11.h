#pragma once
// What the X server DISPLAY names says of itself, over a connection of its own (apart from
// System.cpp, whose names Xlib's macros would take).

#include <string>

namespace bench {

struct XServer {
  bool answered = false;
  std::string vendor;
  long release = 0;
  bool xwayland = false;  // it has Xwayland's extension, or outputs named after Xwayland
  int fd = -1;            // the connection, open until closeXServer
  void* display = nullptr;
};

XServer askXServer();
void closeXServer(const XServer& server);

}  // namespace bench
