// Test helper: memory streams holding a text, and the text a stream holds.
#pragma once

#include "storage/fmemorystream.h"

#include <string>

namespace vdtest {

/** A new stream (count 1, the caller's) holding the text, positioned at 0. */
inline FMemoryStream* streamOf (const std::string& text)
{
	auto* stream = new FMemoryStream;
	stream->writeRaw (text.data (), (int64)text.size ());
	stream->rewind ();
	return stream;
}

/** Every byte the stream holds. */
inline std::string textOf (const FMemoryStream& stream)
{
	return std::string (reinterpret_cast<const char*> (stream.getData ()), (size_t)stream.getSize ());
}

} // namespace vdtest
