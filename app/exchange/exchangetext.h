// Text copies into a filter's fixed buffers: cut to the buffer and always
// terminated, so neither an overflow nor a lost end can happen.
#pragma once

#include "core/ftypes.h"

namespace ExchangeText {

/** Copies at most size - 1 units of text (null: empty) and the zero. */
inline void copy16 (char16* out, const char16* text, int32 size)
{
	int32 i = 0;
	if (text)
		for (; text[i] && i < size - 1; i++)
			out[i] = text[i];
	out[i] = 0;
}

inline void copy8 (char8* out, const char8* text, int32 size)
{
	int32 i = 0;
	if (text)
		for (; text[i] && i < size - 1; i++)
			out[i] = text[i];
	out[i] = 0;
}

/** Length of a zero-terminated text, looking at most limit units. */
inline int32 boundedLength16 (const char16* text, int32 limit)
{
	int32 n = 0;
	while (text && n < limit && text[n])
		n++;
	return n;
}

} // namespace ExchangeText
