#pragma once
// Messages between MessagingTest and messaging_peer.
#include "Messaging.h"

namespace peer {
using platform::UINT;
using platform::WM_USER;
inline constexpr UINT kAdd = WM_USER + 1;            // sent: returns wParam + lParam
inline constexpr UINT kCallBack = WM_USER + 2;       // sent: sends kDouble back to the caller, returns its result + 1
inline constexpr UINT kDouble = WM_USER + 3;         // handled by the test's window: returns wParam x 2
inline constexpr UINT kSequence = WM_USER + 4;       // posted with 0, 1, 2...
inline constexpr UINT kSequenceCount = WM_USER + 5;  // sent: how many arrived in order, -1 after a gap
inline constexpr UINT kBroadcast = WM_USER + 6;      // broadcast: counted
inline constexpr UINT kBroadcastCount = WM_USER + 7;
inline constexpr UINT kThrow = WM_USER + 8;          // the procedure throws
}  // namespace peer
