/*
 * Packs and unpacks data between memory and an IBStream, passing the compressed side through a
 * 65536-byte buffer that each compressor or decompressor owns. The compressor lets zlib fill the
 * buffer and sends it on when it is full, on flush and at finish. The decompressor refills it from
 * the source and inflates straight into the caller's memory. A successful open must come before
 * any other call; from then until finish, close or the destructor, streaming records that zlib
 * holds state to be released exactly once.
 */
#include "components/zlibengine.h"

#include "components/fcomponentregistry.h"
#include "core/onetimeprocedure.h"
#include "storage/ibstream.h"

#include <cmath>
#include <cstring>
#include <new>
#include <zlib.h>

namespace {

// The zlib interface is reached through its versioned initialisers with the
// version text and record size of the format this engine was made for; zlib
// accepts every 1.x version text.
constexpr const char* kZLibVersion = "1.1.3";
// The initialisers compare this size with their own and answer Z_VERSION_ERROR when the two
// differ. 112 holds where pointers and longs take eight bytes.
static_assert (sizeof (z_stream) == 112, "zlib's stream record has the size its initialisers are told");
constexpr int32 kBufferSize = 65536;

voidpf allocateBytes (voidpf, uInt count, uInt size)
{
	// Widened before multiplying, so that the product cannot wrap at 32 bits.
	const size_t bytes = (size_t)count * (size_t)size;
	// zlib is C code and expects null when memory runs out, so no exception may pass through it.
	return new (std::nothrow) uint8[bytes ? bytes : 1];
}

void freeBytes (voidpf, voidpf address)
{
	delete[] static_cast<uint8*> (address);
}

void prepare (z_stream& stream, void* owner)
{
	// zlib wants the allocators and the input fields set before an initialiser runs; zeroing
	// covers the input fields.
	std::memset (&stream, 0, sizeof (stream));
	stream.zalloc = allocateBytes;
	stream.zfree = freeBytes;
	stream.opaque = owner;
}

class ZLibCompressor : public ICompressor
{
public:
	ZLibCompressor () { prepare (stream, this); }
	~ZLibCompressor () override
	{
		// A compressor deleted without finish still frees zlib's state.
		if (streaming)
			deflateEnd (&stream);
		delete[] buffer;
	}

	bool open (IBStream* target, float level) override
	{
		// A second open would overwrite zlib state still in use. The buffer is null when its
		// allocation failed.
		if (streaming || !buffer)
			return false;
		output = target;
		stream.next_out = buffer;
		stream.avail_out = kBufferSize;
		streaming = deflateInit_ (&stream, ZLibEngine::zlibLevel (level), kZLibVersion, (int)sizeof (z_stream)) == Z_OK;
		return streaming;
	}

	bool write (const void* data, int32 size) override
	{
		if (!streaming || size < 0 || (size > 0 && !data))
			return false;
		stream.next_in = static_cast<Bytef*> (const_cast<void*> (data));
		stream.avail_in = (uInt)size;
		// True means only that zlib took the input; the packed bytes may still wait in zlib or in
		// the buffer. A full buffer is emptied at once, so each deflate call starts with room for
		// output.
		while (stream.avail_in > 0)
		{
			if (deflate (&stream, Z_NO_FLUSH) != Z_OK)
				return false;
			if (stream.avail_out == 0 && !writeOut (kBufferSize))
				return false;
		}
		return true;
	}

	bool flush () override
	{
		if (!streaming)
			return false;
		stream.next_in = nullptr;
		stream.avail_in = 0;
		// Repeated until zlib has handed out everything, so that the output
		// holds every byte given so far.
		for (bool first = true;; first = false)
		{
			const int result = deflate (&stream, Z_SYNC_FLUSH);
			// After a first pass that filled the buffer exactly, zlib may have nothing left and
			// answers Z_BUF_ERROR; that is the normal end here, not a failure.
			if (result != Z_OK && (first || result != Z_BUF_ERROR))
				return false;
			// Noted before writeOut, which resets avail_out.
			const bool full = stream.avail_out == 0;
			if (!writeOut (kBufferSize - (int32)stream.avail_out))
				return false;
			if (!full)
				return true;
		}
	}

	bool finish () override
	{
		if (!streaming)
			return false;
		stream.next_in = nullptr;
		stream.avail_in = 0;
		int result;
		bool written = true;
		for (;;)
		{
			result = deflate (&stream, Z_FINISH);
			// Z_OK with a full buffer means that more output is waiting. writeOut stands to the
			// left of && so that it still makes room after an earlier failed write, and the loop
			// can reach the end of the stream.
			if (result == Z_OK && stream.avail_out == 0)
			{
				written = writeOut (kBufferSize) && written;
				continue;
			}
			if (result == Z_STREAM_END)
				written = writeOut (kBufferSize - (int32)stream.avail_out) && written;
			break;
		}
		// Reached on success and failure alike; clearing streaming keeps the destructor from
		// ending the state again.
		deflateEnd (&stream);
		streaming = false;
		return result == Z_STREAM_END && written;
	}

private:
	// Writes the first count bytes of the buffer and frees the buffer again;
	// false when the output did not take them all.
	bool writeOut (int32 count)
	{
		// Resetting the pointers leaves the bytes in place, so they can still be written below.
		stream.next_out = buffer;
		stream.avail_out = kBufferSize;
		if (count <= 0)
			return true;
		int32 done = 0;
		return output && output->write (buffer, count, &done) == kResultOk && done == count;
	}

	z_stream stream;
	uint8* buffer = new (std::nothrow) uint8[kBufferSize];
	IBStream* output = nullptr;
	bool streaming = false;
};

class ZLibDecompressor : public IDecompressor
{
public:
	ZLibDecompressor () { prepare (stream, this); }
	~ZLibDecompressor () override
	{
		if (streaming)
			inflateEnd (&stream);
		delete[] buffer;
	}

	bool open (IBStream* source) override
	{
		if (streaming || !buffer)
			return false;
		input = source;
		int32 got = 0;
		// The first block is read before inflateInit_, so an empty source fails with no zlib state
		// to free. Its content is not examined until read.
		if (!input || input->read (buffer, kBufferSize, &got) != kResultOk || got <= 0)
			return false;
		stream.next_in = buffer;
		stream.avail_in = (uInt)got;
		streaming = inflateInit_ (&stream, kZLibVersion, (int)sizeof (z_stream)) == Z_OK;
		return streaming;
	}

	// Returns fewer bytes than asked only at the end of the stream, then 0. On an error the answer
	// is -1, even if this call had already put some bytes into target.
	int32 read (void* target, int32 size) override
	{
		if (!streaming || failed)
			return -1;
		if (ended || size <= 0)
			return 0;
		if (!target)
			return -1;
		stream.next_out = static_cast<Bytef*> (target);
		stream.avail_out = (uInt)size;
		while (stream.avail_out > 0)
		{
			const int result = inflate (&stream, Z_NO_FLUSH);
			if (result == Z_STREAM_END)
			{
				ended = true;
				break;
			}
			// Corrupt data, or data that needs a preset dictionary.
			if (result != Z_OK && result != Z_BUF_ERROR)
				return fail ();
			// Z_BUF_ERROR with no input left just asks for the next block. With input left it
			// means that inflate cannot advance, and going on would loop forever.
			if (stream.avail_in == 0)
			{
				int32 got = 0;
				if (input->read (buffer, kBufferSize, &got) != kResultOk || got <= 0)
					// The input ended inside the compressed data: it was cut
					// off, which is an error, not the end.
					return fail ();
				stream.next_in = buffer;
				stream.avail_in = (uInt)got;
			}
			else if (result == Z_BUF_ERROR)
				return fail ();
		}
		return size - (int32)stream.avail_out;
	}

	bool close () override
	{
		if (!streaming)
			return false;
		// Cleared first so that the destructor does not end the state again. Closing before the
		// end of the data is allowed.
		streaming = false;
		return inflateEnd (&stream) == Z_OK;
	}

private:
	// Makes an error permanent: later reads answer -1 without calling inflate again.
	int32 fail ()
	{
		failed = true;
		return -1;
	}

	z_stream stream;
	uint8* buffer = new (std::nothrow) uint8[kBufferSize];
	IBStream* input = nullptr;
	bool streaming = false;
	bool ended = false;
	bool failed = false;
};

FUnknown* createEngine (FUnknown*, FComponentDescription*, int64)
{
	return static_cast<FObject*> (new ZLibEngine);
}

} // namespace

ICompressor* ZLibEngine::createCompressor ()
{
	return new ZLibCompressor;
}

IDecompressor* ZLibEngine::createDecompressor ()
{
	return new ZLibDecompressor;
}

int32 ZLibEngine::zlibLevel (float level)
{
	if (std::isnan (level) || level < 0)
		return Z_DEFAULT_COMPRESSION;
	// 0.5 gives 4.5 and so 4; 0.99 gives 8.91 and so 8. The limit is applied before the cast,
	// because a huge level would not fit an int32.
	const double scaled = std::trunc ((double)level * 9.0);
	return scaled > 9 ? 9 : (int32)scaled;
}

bool ZLibEngine::registerEngine ()
{
	// Stays false after a failed attempt, so a later call tries again.
	static bool registered = false;
	if (registered)
		return true;
	FComponentRegistry* registry = FComponentRegistry::instance ();
	if (!registry)
		return false;
	registered = registry->registerClass ("Compression Engine", "Zlib Compressor",
	                                      FComponentDescription::kManyInstances, createEngine, kZLibEngineClassId);
	return registered;
}

ONE_TIME_STARTUP (registerZLibCompressor, "ZLibCompressor", 0)
{
	return ZLibEngine::registerEngine ();
}
