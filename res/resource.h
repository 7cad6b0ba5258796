#pragma once
// Identifiers of the program's resources and of the controls of its dialogs.

#define IDR_MAINFRAME 128
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_VORBEL_DIALOG 102
#define IDM_ABOUTBOX 0x0010

#define IDC_WINDOW 1000
#define IDC_FULLSCREEN 1001
#define IDC_MODE 1002
#define IDC_GDITEXT 1005
#define IDC_GDIDRAWING 1006
#define IDC_SPRITE 1007
#define IDC_PIXELACCESS 1009
