// Test helper: a read-once stream over fixed bytes that cannot seek or tell
// its end (like a pipe), with an optional limit on what it accepts when written.
#pragma once

#include "storage/fstream.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vdtest {

class OneWayStream : public FStream
{
public:
	explicit OneWayStream (std::vector<uint8> bytes = {}, int64 writeLimit = -1)
	: bytes (std::move (bytes)), writeLimit (writeLimit)
	{
	}

	CmObject* clone () const override { return new OneWayStream (bytes, writeLimit); }
	void rewind () override { position = 0; }

	int64 readRaw (void* buffer, int64 size) override
	{
		const int64 n = std::clamp<int64> (static_cast<int64> (bytes.size ()) - position, 0, size);
		if (n > 0)
			std::memcpy (buffer, bytes.data () + position, static_cast<size_t> (n));
		position += n;
		return n;
	}
	int64 writeRaw (const void* buffer, int64 size) override
	{
		int64 n = size;
		if (writeLimit >= 0)
			n = std::clamp<int64> (writeLimit - static_cast<int64> (written.size ()), 0, size);
		written.insert (written.end (), static_cast<const uint8*> (buffer), static_cast<const uint8*> (buffer) + n);
		return n;
	}
	int64 seek (int64, int32) override { return -1; }
	int64 tell () override { return position; }
	using FStream::seek;
	using FStream::tell;

	std::vector<uint8> bytes;
	std::vector<uint8> written;
	int64 writeLimit;
	int64 position = 0;
};

} // namespace vdtest
