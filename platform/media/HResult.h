/*
 * Codes are 32-bit signed values whose top bit marks failure, so the hex failure codes are written
 * through Code, which turns each unsigned pattern into the negative number callers compare
 * against, while success codes (S_OK, S_FALSE, VFW_S_*) stay non-negative.
 */
#pragma once
// Result codes of the media layer, with the numbers callers compare against.

#include <cstdint>

namespace platform::media {

using HRESULT = int32_t;

// Only the sign decides: S_FALSE (1) and VFW_S_PARTIAL_RENDER count as success, so a caller that
// needs plain acceptance, such as from a media-type check that answers S_FALSE for no, must
// compare with S_OK instead.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// Wraps modulo 2^32 (defined since C++20): 0x80004005 becomes -2147467259, so FAILED(E_FAIL)
// holds, while 0x00040242 stays 262722 and succeeds.
constexpr HRESULT Code(uint32_t value) { return static_cast<HRESULT>(value); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = Code(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = Code(0x80004002);
inline constexpr HRESULT E_POINTER = Code(0x80004003);
inline constexpr HRESULT E_ABORT = Code(0x80004004);
inline constexpr HRESULT E_FAIL = Code(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = Code(0x8000FFFF);
inline constexpr HRESULT E_OUTOFMEMORY = Code(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = Code(0x80070057);
// A write to a file failed; the medium (disk) is full.
inline constexpr HRESULT STG_E_WRITEFAULT = Code(0x8003001D);
inline constexpr HRESULT STG_E_MEDIUMFULL = Code(0x80030070);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = Code(0x80040154);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = Code(0x80040110);
// Property sets (IKsPropertySet).
inline constexpr HRESULT E_PROP_ID_UNSUPPORTED = Code(0x80070490);
inline constexpr HRESULT E_PROP_SET_UNSUPPORTED = Code(0x80070492);

inline constexpr HRESULT VFW_E_INVALIDMEDIATYPE = Code(0x80040200);
inline constexpr HRESULT VFW_E_ALREADY_CONNECTED = Code(0x80040204);
inline constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = Code(0x80040207);
inline constexpr HRESULT VFW_E_INVALID_DIRECTION = Code(0x80040208);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = Code(0x80040209);
inline constexpr HRESULT VFW_E_RUNTIME_ERROR = Code(0x8004020B);
inline constexpr HRESULT VFW_E_NO_CLOCK = Code(0x80040213);
inline constexpr HRESULT VFW_E_NOT_FOUND = Code(0x80040216);
inline constexpr HRESULT VFW_E_CANNOT_CONNECT = Code(0x80040217);
inline constexpr HRESULT VFW_E_CANNOT_RENDER = Code(0x80040218);
inline constexpr HRESULT VFW_E_NOT_STOPPED = Code(0x80040224);
inline constexpr HRESULT VFW_E_WRONG_STATE = Code(0x80040227);
inline constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = Code(0x8004022A);
inline constexpr HRESULT VFW_E_DUPLICATE_NAME = Code(0x8004022D);
inline constexpr HRESULT VFW_E_TIMEOUT = Code(0x8004022E);
inline constexpr HRESULT VFW_E_NOT_IN_GRAPH = Code(0x8004025F);
inline constexpr HRESULT VFW_S_PARTIAL_RENDER = Code(0x00040242);
inline constexpr HRESULT VFW_S_STATE_INTERMEDIATE = Code(0x00040237);

}  // namespace platform::media
