#pragma once
// Opening a test window straight from a record, without the dialog, as Start would.

#include <cstring>

#include "afxwin.h"
#include "TestWnd.h"

// A test window for these settings, or null when it could not be made.
inline CTestWnd* openTestWindow(int test, int width, int height, int bpp = 8, bool fullScreen = false) {
  auto* record = DEBUG_NEW TESTINFO;
  std::memset(record, 0, sizeof(TESTINFO));
  record->bFullScreen = fullScreen;
  record->nTest = test;
  record->nWidth = width;
  record->nHeight = height;
  record->nBpp = bpp;
  auto* w = DEBUG_NEW CTestWnd;
  if (w->Create(record)) return w;
  delete w;
  return nullptr;
}
