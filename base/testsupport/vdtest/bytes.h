// Test helper: building expected byte sequences of stored formats.
#pragma once

#include "core/ftypes.h"

#include <cstring>
#include <initializer_list>
#include <vector>

namespace vdtest {

using Bytes = std::vector<uint8>;

/** Big-endian integers, as the container files store them. */
inline Bytes be (uint64 value, int width)
{
	Bytes out;
	for (int i = width - 1; i >= 0; i--)
		out.push_back ((uint8)(value >> (8 * i)));
	return out;
}
inline Bytes be32 (int64 value) { return be ((uint64)value, 4); }
inline Bytes be16 (int64 value) { return be ((uint64)value, 2); }
inline Bytes be64 (uint64 value) { return be (value, 8); }

/** A text's bytes, with its terminating zero when asked. */
inline Bytes chars (const char* text, bool withZero = false)
{
	Bytes out (text, text + std::strlen (text));
	if (withZero)
		out.push_back (0);
	return out;
}

/** int32 length + 1 (big-endian), the bytes and a zero: the counted 8-bit text. */
inline Bytes counted (const char* text)
{
	Bytes out = be32 ((int64)std::strlen (text) + 1);
	Bytes body = chars (text, true);
	out.insert (out.end (), body.begin (), body.end ());
	return out;
}

/** Concatenation. */
inline Bytes join (std::initializer_list<Bytes> parts)
{
	Bytes out;
	for (const Bytes& part : parts)
		out.insert (out.end (), part.begin (), part.end ());
	return out;
}

/** The bytes a memory stream holds. */
template <class Stream> Bytes streamBytes (const Stream& stream)
{
	return Bytes (stream.getData (), stream.getData () + stream.getSize ());
}

/** Concatenation of two, for expressions of parts; bring it in with
 * `using vdtest::operator+;`. */
inline Bytes operator+ (Bytes a, const Bytes& b)
{
	a.insert (a.end (), b.begin (), b.end ());
	return a;
}

} // namespace vdtest
