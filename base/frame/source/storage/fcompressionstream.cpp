/*
 * Passes bytes through a compressor or decompressor made by an engine, and builds on that to copy
 * whole streams, estimate a ratio and unpack a stream into memory. A stream works in one direction
 * at a time: one of the two open calls must succeed before bytes move, and it is refused while a
 * compressor or decompressor exists. The position counts uncompressed bytes, not those in the
 * stream below. Written data is complete only once close has finished the compressor, so the
 * helpers take its result into account.
 */
#include "storage/fcompressionstream.h"

#include "objects/fencryptionkey.h"

#include "components/fcomponentregistry.h"
#include "core/iptr.h"
#include "objects/cmbuffer.h"
#include "storage/uprogresshook.h"

#include <limits>
#include <vector>

MetaClass FCompressionStream::metaClass ("FCompressionStream", nullptr, nullptr, nullptr, 0);
DEFINE_FCLASS (FCompressionEngine, &CmObject::metaClass, 0);

namespace {

constexpr int32 kCopyBlock = 65536;
constexpr int32 kEstimateBytes = 8192;
constexpr const char8* kEngineCategory = "Compression Engine";
// Deflate never packs more than this many bytes into one compressed byte.
constexpr int64 kMostExpansion = 1032;

// Limits only the upper end: 3000000000 becomes 2147483647. Callers pass counts that are not
// negative.
int32 compressionClampCount (int64 count)
{
	return count > std::numeric_limits<int32>::max () ? std::numeric_limits<int32>::max () : (int32)count;
}

// The whole length of a stream, its position kept; -1 when unknown.
int64 streamLength (IBStream* stream)
{
	int64 here = 0, end = 0;
	if (!stream || stream->tell (&here) != kResultOk || stream->seek (0, IBStream::kSeekEnd, &end) != kResultOk)
		return -1;
	// An open decompressor goes on reading from this position, so it has to be put back.
	stream->seek (here, IBStream::kSeekSet, nullptr);
	return end;
}

// False means the user cancelled; without a progress object the work goes on. The value is in
// units: 200000 bytes at a unit size of 1000 give 200. A unit size of 0 or less counts as 1, which
// also avoids dividing by zero.
bool reportProgress (UProgressHook* progress, int64 total)
{
	if (!progress)
		return true;
	const int32 unit = progress->getUnitSize () > 0 ? progress->getUnitSize () : 1;
	progress->setValue (compressionClampCount (total / unit));
	return !progress->isCanceled ();
}

} // namespace

// A given engine gets a reference of its own. The default engine arrives with one from its
// creation, so it takes none here, and the destructor releases either kind alike. With no engine
// found, both open calls return false.
FCompressionStream::FCompressionStream (IBStream* other, FCompressionEngine* engine) : other (other), engine (engine)
{
	if (other)
		other->addRef ();
	if (engine)
		engine->addRef ();
	else
		this->engine = findDefaultCompressionEngine ();
}

FCompressionStream::FCompressionStream (IBStream* other, const FUID& engineClassId) : other (other), engine (nullptr)
{
	if (other)
		other->addRef ();
	if (FComponentRegistry* registry = FComponentRegistry::instance ())
		engine = static_cast<FCompressionEngine*> (
		    registry->createInstanceByIdAs (FCompressionEngine::kFClassName, nullptr, engineClassId));
}

FCompressionStream::~FCompressionStream ()
{
	// Comes first because finishing still writes into the stream below, which is released last.
	// The result is lost here: a writer who needs to know that the data is complete calls close
	// beforehand.
	close ();
	if (decompressor)
	{
		decompressor->close ();
		delete decompressor;
	}
	if (engine)
		engine->release ();
	if (other)
		other->release ();
}

tresult FCompressionStream::queryInterface (const TUID _iid, void** obj)
{
	if (ISizeableStream::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<ISizeableStream*> (this);
		return kResultOk;
	}
	return FStream::queryInterface (_iid, obj);
}

// Shares the stream below and the engine but opens nothing, so the clone needs an open call of its
// own. Both then move the same position in the stream below.
CmObject* FCompressionStream::clone () const
{
	return new FCompressionStream (other, engine);
}

bool FCompressionStream::openForWriting (float level)
{
	if (!engine || compressor || decompressor)
		return false;
	compressor = engine->createCompressor ();
	if (!compressor)
		return false;
	if (!compressor->open (other, level))
	{
		// Deleted so that close never finishes a compressor that did not start, and so that
		// another open can be tried.
		delete compressor;
		compressor = nullptr;
		return false;
	}
	return true;
}

bool FCompressionStream::openForReading (int64 size)
{
	// Kept as the caller tells it, with -1 for unknown; the compressed data is not asked.
	uncompressedSize = size < 0 ? -1 : size;
	if (!engine || compressor || decompressor)
		return false;
	decompressor = engine->createDecompressor ();
	if (!decompressor)
		return false;
	if (!decompressor->open (other))
	{
		delete decompressor;
		decompressor = nullptr;
		return false;
	}
	return true;
}

// Ends writing only; a decompressor stays until the destructor or a rewind replaces it. The first
// call carries the result: after it the compressor is gone, and further calls return true.
bool FCompressionStream::close ()
{
	if (!compressor)
		return true;
	const bool finished = compressor->finish ();
	delete compressor;
	compressor = nullptr;
	return finished;
}

int32 FCompressionStream::readBytes (void* buffer, int32 count)
{
	if (!decompressor || count <= 0)
		return 0;
	const int32 got = decompressor->read (buffer, count);
	if (got > 0)
		position += got;
	return got;
}

// All or nothing: the answer is count or 0, and the position moves only when the compressor took
// everything.
int32 FCompressionStream::writeBytes (const void* buffer, int32 count)
{
	if (!compressor || count < 0 || !compressor->write (buffer, count))
		return 0;
	position += count;
	return count;
}

int64 FCompressionStream::readRaw (void* buffer, int64 size)
{
	int64 total = 0;
	while (total < size)
	{
		// The decompressor counts in int32, so 3000000000 bytes are read as 2147483647 and then
		// 852516353. A piece that comes back short marks the end of the data.
		const int32 want = compressionClampCount (size - total);
		const int32 got = readBytes (static_cast<uint8*> (buffer) + total, want);
		if (got < 0)
			return -1;
		total += got;
		if (got < want)
			break;
	}
	return total;
}

int64 FCompressionStream::writeRaw (const void* buffer, int64 size)
{
	int64 total = 0;
	while (total < size)
	{
		const int32 count = compressionClampCount (size - total);
		if (writeBytes (static_cast<const uint8*> (buffer) + total, count) != count)
			return total;
		total += count;
	}
	return total;
}

void FCompressionStream::flush ()
{
	if (compressor)
		compressor->flush ();
}

void FCompressionStream::rewind ()
{
	if (position == 0 || !decompressor)
		return;
	// Without a seek of the decompressor's own, unpacking starts over with a new one. This needs
	// the compressed data to begin at byte 0 of the stream below. If the new one does not open,
	// none is left and reads give 0.
	if (!decompressor->canSeek (0, kSeekSet) || decompressor->seek (0, kSeekSet) != 0)
	{
		decompressor->close ();
		delete decompressor;
		decompressor = nullptr;
		other->seek (0, kSeekSet, nullptr);
		if (IDecompressor* fresh = engine->createDecompressor ())
		{
			if (fresh->open (other))
				decompressor = fresh;
			else
				delete fresh;
		}
	}
	position = 0;
}

int64 FCompressionStream::seek (int64 offset, int32 mode)
{
	if (decompressor && decompressor->canSeek (offset, mode))
	{
		const int64 reached = decompressor->seek (offset, mode);
		if (reached >= 0)
			position = reached;
		return reached;
	}
	int64 skip = 0;
	if (mode == kSeekCur && offset > 0)
		skip = offset;
	else if (mode == kSeekSet && offset < position)
	{
		rewind ();
		return 0;
	}
	else if (mode == kSeekSet && offset > position)
		skip = offset - position;
	uint8 scratch[4096];
	// Moves forward by unpacking and discarding: from 100 to 5000 it reads 4096 and then 804
	// bytes. It stops early at the end of the data or on an error, so callers must compare the
	// returned position with the one they wanted.
	while (skip > 0)
	{
		const int32 want = skip < (int64)sizeof (scratch) ? (int32)skip : (int32)sizeof (scratch);
		const int32 got = readBytes (scratch, want);
		if (got <= 0)
			break;
		skip -= got;
	}
	return position;
}

tresult FCompressionStream::getStreamSize (int64* size)
{
	// Answers only while a decompressor is open. Success can still come with a size of -1, when
	// openForReading was told none.
	if (!engine || !decompressor)
		return kOutOfMemory;
	if (size)
		*size = uncompressedSize;
	return kResultOk;
}

// ---- helpers ----

FCompressionEngine* findDefaultCompressionEngine ()
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	if (!registry)
		return nullptr;
	const int32 count = registry->countInCategory (kEngineCategory);
	for (int32 i = 0; i < count; i++)
	{
		FObject* created =
		    registry->createInstanceAtAs (FCompressionEngine::kFClassName, nullptr, kEngineCategory, i);
		auto* engine = static_cast<FCompressionEngine*> (created);
		// Compared for equality, not tested as a bit: an engine that also uses a key answers 3 and
		// is passed over. The first match is returned with its reference, which the caller
		// releases.
		if (engine && engine->getFlags () == FCompressionEngine::kGeneralPurpose)
			return engine;
		if (engine)
			engine->release ();
	}
	return nullptr;
}

bool engineHasClassId (FCompressionEngine* engine, const FUID& classId)
{
	if (!engine)
		return false;
	FUID id;
	engine->getClassId (id);
	return id == classId;
}

bool compressStream (IBStream* source, IBStream* target, FCompressionEngine* engine, UProgressHook* progress,
                     float level)
{
	if (!source)
		return false;
	auto stream = IPtr<FCompressionStream>::adopt (new FCompressionStream (target, engine));
	if (!stream->openForWriting (level))
		return false;
	std::vector<uint8> buffer (kCopyBlock);
	int64 total = 0;
	bool ok = true;
	for (;;)
	{
		int32 got = 0;
		if (source->read (buffer.data (), kCopyBlock, &got) != kResultOk)
			got = 0;
		ok = stream->writeBytes (buffer.data (), got) == got;
		total += got;
		// Leaves the loop without returning, so that close below still finishes the compressor.
		if (!reportProgress (progress, total))
		{
			ok = false;
			break;
		}
		if (!ok || got == 0)
			break;
	}
	// Finishing writes the rest: its failure fails the whole.
	return stream->close () && ok;
}

bool decompressStream (IBStream* source, IBStream* target, FCompressionEngine* engine, UProgressHook* progress,
                       int32 bufferSize)
{
	if (!target)
		return false;
	auto stream = IPtr<FCompressionStream>::adopt (new FCompressionStream (source, engine));
	if (!stream->openForReading (-1))
		return false;
	const int32 size = bufferSize < 1 ? kCopyBlock : bufferSize;
	std::vector<uint8> buffer ((size_t)size);
	int64 total = 0;
	for (;;)
	{
		const int32 got = stream->readBytes (buffer.data (), size);
		if (got < 0)
			return false;
		// Stays 0 unless the target reports a count, so a target that reports nothing counts as
		// failed. Output written before a failure remains in the target.
		int32 written = 0;
		if (got > 0 && (target->write (buffer.data (), got, &written) != kResultOk || written != got))
			return false;
		total += got;
		if (!reportProgress (progress, total))
			return false;
		// Only a read of 0 bytes ends the copy; a short one goes round again.
		if (got == 0)
			return true;
	}
}

// Compressed size divided by the size read: 8192 bytes packed into 2048 give 0.25. An empty source
// or a failure gives 1, meaning no gain. The source stays where reading stopped, so a caller who
// compresses it next must seek back.
float estimateCompressionRatio (IBStream* source, FCompressionEngine* engine, float level)
{
	if (!source)
		return 1.0f;
	auto counter = IPtr<FStreamCounter>::adopt (new FStreamCounter);
	int64 read = 0;
	bool failed = false;
	{
		auto stream = IPtr<FCompressionStream>::adopt (new FCompressionStream (counter.get (), engine));
		if (!stream->openForWriting (level))
			return 1.0f;
		uint8 buffer[kEstimateBytes];
		while (read < kEstimateBytes)
		{
			int32 got = 0;
			if (source->read (buffer, kEstimateBytes, &got) != kResultOk || got <= 0)
				break;
			read += got;
			if (stream->writeBytes (buffer, got) != got)
			{
				failed = true;
				break;
			}
		}
		// Closing comes before the size is taken, as finishing may still put out bytes, and stands
		// first in the condition so that it runs after a failed write too.
		failed = !stream->close () || failed;
	}
	if (read == 0 || failed)
		return 1.0f;
	return (float)((double)counter->getSize () / (double)read);
}

// Takes no reference on the given stream, which must stay alive meanwhile. Where a check below
// fails, no copy is made.
DecompressedStreamCopy::DecompressedStreamCopy (FStream* stream) : given (stream)
{
	auto* compressed = FCast<FCompressionStream> (stream);
	if (!compressed)
		return;
	const int64 size = compressed->getUncompressedSize ();
	if (size <= 0 || size > std::numeric_limits<int32>::max ())
		return;
	// The size is told by whoever opened the stream, often from a file: it
	// sizes no memory that the compressed bytes could not fill.
	const int64 packed = streamLength (compressed->getOtherStream ());
	// For 1000 packed bytes the limit is 1000 * 1032 + 65536 = 1097536, so a claimed size of
	// 2000000 allocates nothing.
	if (packed < 0 || size > packed * kMostExpansion + kCopyBlock)
		return;
	buffer = new CmBuffer ((uint32)size);
	if (!buffer->getAddress ())
	{
		buffer->release ();
		buffer = nullptr;
		return;
	}
	const int64 got = compressed->readRaw (static_cast<uint8*> (buffer->getAddress ()), size);
	if (got < 0)
	{
		buffer->release ();
		buffer = nullptr;
		return;
	}
	// Sized by what was really unpacked, which may be less than the claimed size.
	copy = new FMemoryStream (static_cast<uint8*> (buffer->getAddress ()), got);
}

DecompressedStreamCopy::~DecompressedStreamCopy ()
{
	// Built on the buffer's memory, so it goes before the buffer.
	if (copy)
		copy->release ();
	if (buffer)
		buffer->release ();
}

bool copyCompressionKey (FCompressionEngine& source, FCompressionEngine& destination)
{
	// Only the source is asked: true says that it works with a key, not that the destination kept
	// it.
	if (!(source.getFlags () & FCompressionEngine::kUsesKey))
		return false;
	FEncryptionKey key;
	source.getKey (key);
	destination.setKey (key);
	return true;
}
