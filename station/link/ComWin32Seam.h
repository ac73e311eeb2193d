#pragma once

// The Win32 calls of the serial port whose outcome depends on the driver behind it. They go through
// this table so that a test can stand in for Microsoft's driver where wine's is more forgiving:
// wine takes a DCB that Windows refuses, and a test cannot pull a USB adapter out.
// Only ComWin32.cpp and its tests include this (it brings <windows.h>).

#include <windows.h>

namespace comsys::win32 {

struct SerialCalls {
    BOOL(WINAPI* setCommState)(HANDLE, LPDCB) = ::SetCommState;
    BOOL(WINAPI* readFile)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED) = ::ReadFile;
    BOOL(WINAPI* writeFile)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) = ::WriteFile;
};

// The calls in force; a test replaces members and puts SerialCalls{} back when done.
SerialCalls& Calls();

} // namespace comsys::win32
