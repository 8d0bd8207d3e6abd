// The bare Win32 window's resource ids.
#pragma once

#define IDD_BARE_WINDOW 100
#define IDC_BARE_RECEIVE 1000
