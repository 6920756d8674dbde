// Basic types of the foundation: fixed-width integers, result codes and
// character types. Included everywhere: keep it tiny.
#pragma once

#include <cstddef>
#include <cstdint>

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using uchar = unsigned char;

// 16-bit text is UTF-16 in char16_t (never wchar_t).
using char16 = char16_t;
using char8 = char;

// Result codes of interface operations.
using tresult = int32;
enum : int32
{
	kResultOk = 0,
	kResultTrue = kResultOk,
	kResultFalse = 1,
	kInvalidArgument = 2,
	kNotImplemented = 3,
	kOutOfMemory = 4,
	kNoInterface = -1,
};

// Byte orders of streams and formats.
enum : int16
{
	kLittleEndian = 0,
	kBigEndian = 1,
};

#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr int16 kNativeByteOrder = kBigEndian;
#else
constexpr int16 kNativeByteOrder = kLittleEndian;
#endif
