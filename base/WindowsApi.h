#pragma once

// The Windows headers, included once and in the order Asio needs (winsock2.h before windows.h).
// windows.h renames FormatMessage to FormatMessageW, which would hide qz::FormatMessage; every
// file that includes base/Exception.h gets these headers first, so the macro is gone for good
// once the include guards keep windows.h from coming back.
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
// (after winsock2.h, which a sorted list would put behind it)
#include <windows.h>
#undef FormatMessage
#endif
