#include "storage/fmemorystream.h"

#include "core/buffer.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr int64 kGrowStep = 4096;
// Largest size whose rounding to kGrowStep cannot overflow.
constexpr int64 kMaxSize = std::numeric_limits<int64>::max () - kGrowStep;

int64 roundUpToStep (int64 n)
{
	return ((n - 1) / kGrowStep) * kGrowStep + kGrowStep;
}

} // namespace

// Created empty and owning. (Spelled out: the object has several FUnknown
// faces, and the registry's FUnknown is the object's own.)
MetaClass FMemoryStream::metaClass (
    "FMemoryStream", [] () -> FUnknown* { return static_cast<FObject*> (new FMemoryStream); }, nullptr,
    &FStream::metaClass, 0);

// The class ID of IMemoryStream creates an empty memory stream and hands out
// that interface.
static FUnknown* createMemoryStreamInterface ()
{
	auto* stream = new FMemoryStream;
	return static_cast<IMemoryStream*> (stream);
}
static MetaClass memoryStreamInterfaceClass (nullptr, createMemoryStreamInterface, IMemoryStream::iid, nullptr, 0);

// Keeps the window closed for the time of one operation, so that position and
// size are the fields throughout, and opens it again when the outermost
// operation ends.
struct FMemoryStream::Settled
{
	explicit Settled (FMemoryStream& stream) : stream (stream)
	{
		if (stream.operations++ == 0)
			stream.settle ();
	}
	~Settled ()
	{
		if (--stream.operations == 0)
			stream.openWindow ();
	}
	FMemoryStream& stream;
};

void FMemoryStream::settle ()
{
	if (!cursor)
		return;
	position = cursor - data;
	size = std::max (size, position);
	windowBase = cursor = readEnd = writeEnd = nullptr;
}

void FMemoryStream::openWindow ()
{
	if (failed || !data || position < 0 || position > size)
	{
		windowBase = cursor = readEnd = writeEnd = nullptr;
		return;
	}
	windowBase = data;
	cursor = data + position;
	readEnd = data + size;
	writeEnd = data + capacity;
}

FMemoryStream::FMemoryStream () = default;

FMemoryStream::FMemoryStream (void* data, int64 size)
: data (static_cast<uint8*> (data)), capacity (data ? std::max<int64> (size, 0) : 0), size (capacity), ownsMemory (false)
{
	openWindow ();
}

FMemoryStream::FMemoryStream (const FMemoryStream& other) : FStream (other), IMemoryStream (), ISizeableStream ()
{
	writeBytes (other.data, other.getSize ());
}

FMemoryStream::~FMemoryStream ()
{
	freeData ();
}

FMemoryStream& FMemoryStream::operator= (const FMemoryStream& other)
{
	if (&other == this)
		return *this;
	Settled settled (*this);
	const int64 otherSize = other.getSize ();
	freeData ();
	data = nullptr;
	capacity = size = position = 0;
	ownsMemory = true;
	failed = false;
	byteOrder = other.byteOrder;
	writeBytes (other.data, otherSize);
	return *this;
}

void FMemoryStream::freeData ()
{
	if (ownsMemory && data)
		std::free (data);
}

tresult FMemoryStream::queryInterface (const TUID _iid, void** obj)
{
	if (IMemoryStream::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IMemoryStream*> (this);
		return kResultOk;
	}
	if (ISizeableStream::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<ISizeableStream*> (this);
		return kResultOk;
	}
	return FStream::queryInterface (_iid, obj);
}

void FMemoryStream::zeroFill (int64 from, int64 to)
{
	if (data && to > from)
		std::memset (data + from, 0, static_cast<size_t> (to - from));
}

bool FMemoryStream::grow (int64 needed)
{
	if (needed > kMaxSize)
	{
		failed = true;
		return false;
	}
	const int64 target = roundUpToStep (std::max (capacity, needed));
	if (target == capacity)
		return true;
	if (data && !ownsMemory)
	{
		failed = true; // borrowed memory never grows
		return false;
	}

	uint8* block = nullptr;
	if (!data)
	{
		ownsMemory = true;
		block = static_cast<uint8*> (std::malloc (static_cast<size_t> (target)));
	}
	else
	{
		block = static_cast<uint8*> (std::realloc (data, static_cast<size_t> (target)));
		if (!block)
		{
			block = static_cast<uint8*> (std::malloc (static_cast<size_t> (target)));
			if (block)
				std::memcpy (block, data, static_cast<size_t> (std::min (capacity, target)));
			std::free (data);
		}
	}
	if (!block)
	{
		// Nothing could be obtained: the old bytes are gone, the stream is empty.
		failed = true;
		data = nullptr;
		capacity = size = position = 0;
		return false;
	}
	data = block;
	capacity = target;
	return true;
}

void FMemoryStream::setSize (int64 length)
{
	Settled settled (*this);
	if (length <= 0)
	{
		freeData ();
		data = nullptr;
		capacity = size = position = 0;
		return;
	}
	if (!grow (length))
		return;
	zeroFill (size, length);
	size = length;
}

int64 FMemoryStream::writeBytes (const void* buffer, int64 count)
{
	Settled settled (*this);
	if (failed || !buffer || count <= 0 || position < 0 || position > kMaxSize - count)
		return 0;
	const int64 end = position + count;
	// Appends grow the allocation at least twofold, so that a stream written
	// in many small pieces is copied a logarithmic number of times, not once
	// per 4096 bytes.
	if (capacity < end && !grow (std::max (end, std::min (capacity, kMaxSize / 2) * 2)))
		return 0;
	if (size < end)
	{
		zeroFill (size, position); // a gap left by seeking past the end
		size = end;
	}
	std::memmove (data + position, buffer, static_cast<size_t> (count));
	position += count;
	return count;
}

int32 FMemoryStream::readBytes (void* buffer, int32 count)
{
	Settled settled (*this);
	if (!data || position < 0 || !buffer || count <= 0)
		return 0;
	// Compared without adding: a position sought far past the end must not
	// overflow the sum.
	if (count > size - position)
	{
		const int64 left = size - position;
		if (left <= 0)
		{
			position = size;
			return 0;
		}
		count = static_cast<int32> (left);
	}
	std::memcpy (buffer, data + position, static_cast<size_t> (count));
	position += count;
	return count;
}

int64 FMemoryStream::readRaw (void* buffer, int64 count)
{
	return readBytes (buffer, static_cast<int32> (std::clamp<int64> (count, 0, std::numeric_limits<int32>::max ())));
}

int64 FMemoryStream::writeRaw (const void* buffer, int64 count)
{
	return writeBytes (buffer, count);
}

int64 FMemoryStream::seek (int64 offset, int32 mode)
{
	Settled settled (*this);
	switch (mode)
	{
		case kSeekSet: position = offset; break;
		case kSeekCur: position += offset; break;
		case kSeekEnd: position = std::min (size + offset, size); break;
		default: break;
	}
	return position;
}

bool FMemoryStream::copyFrom (FStream* source, uint32 count)
{
	Settled settled (*this);
	if (count == 0)
		return true;
	if (!source)
		return false;
	// Grow once for the whole copy (the size grows as bytes arrive).
	if (position >= 0 && position + count > capacity && !grow (position + count))
		return false;
	if (source->isTypeOf (FMemoryStream::kFClassName, true))
	{
		auto* memory = static_cast<FMemoryStream*> (source);
		Settled sourceSettled (*memory);
		const int64 available = memory->data && memory->position >= 0 ? memory->size - memory->position : 0;
		const int64 n = std::clamp<int64> (available, 0, count);
		const int64 written = n > 0 ? writeBytes (memory->data + memory->position, n) : 0;
		memory->seek (n, kSeekCur);
		return written == count;
	}
	return FStream::copyFrom (source, count);
}

bool FMemoryStream::copyAll (FStream* target)
{
	Settled settled (*this);
	if (!target)
		return false;
	if (position != 0)
		rewind ();
	if (size == 0)
		return true;
	return target->writeRaw (data, size) == size;
}

tresult FMemoryStream::getStreamSize (int64* result)
{
	if (!result)
		return kInvalidArgument;
	*result = getSize ();
	return kResultOk;
}

tresult FMemoryStream::setStreamSize (int64 length)
{
	setSize (length);
	return failed ? kOutOfMemory : kResultOk;
}

void* FMemoryStream::detach ()
{
	Settled settled (*this);
	void* result = data;
	data = nullptr;
	capacity = size = position = 0;
	ownsMemory = true;
	failed = false;
	return result;
}

void FMemoryStream::clear ()
{
	Settled settled (*this);
	size = position = 0;
}

void FMemoryStream::rewind ()
{
	Settled settled (*this);
	position = 0;
}

bool FMemoryStream::shrinkToFit ()
{
	Settled settled (*this);
	if (!ownsMemory)
		return false;
	capacity = size;
	if (size == 0)
	{
		std::free (data);
		data = nullptr;
	}
	else if (auto* block = static_cast<uint8*> (std::realloc (data, static_cast<size_t> (size))))
		data = block;
	return true;
}

bool FMemoryStream::truncateAtPosition ()
{
	Settled settled (*this);
	// A position outside the data cuts nothing beyond it: the size never
	// grows here (that would expose bytes outside the allocation).
	size = std::clamp<int64> (position, 0, size);
	return shrinkToFit ();
}

void FMemoryStream::take (FMemoryStream& other)
{
	if (&other == this)
		return;
	Settled settled (*this), otherSettled (other);
	freeData ();
	data = other.data;
	capacity = other.capacity;
	size = other.size;
	position = other.position;
	ownsMemory = other.ownsMemory;
	byteOrder = other.byteOrder;
	other.data = nullptr;
	other.capacity = other.size = other.position = 0;
	other.ownsMemory = true;
}

bool FMemoryStream::store (FArchive& archive)
{
	Settled settled (*this);
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	const int64 length = data ? size : 0;
	if (length > std::numeric_limits<int32>::max ())
		return false; // the format holds a 32-bit length
	const bool lengthWritten = stream->writeInt32 (static_cast<int32> (length));
	if (length == 0)
		return lengthWritten;
	return lengthWritten && stream->writeRaw (data, length) == length;
}

bool FMemoryStream::load (FArchive& archive)
{
	Settled settled (*this);
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	int32 length = 0;
	if (!stream->readInt32 (length))
		return false;
	if (length == 0)
		return true;
	if (length < 0)
		return false;
	// Size the allocation only for bytes the stream really holds; a stream that
	// cannot tell its end is copied with growth as the bytes arrive.
	bool copied = false;
	const int64 left = streamBytesLeft (*stream);
	if (left >= 0)
	{
		if (length > left)
			return false;
		setSize (length);
		if (size != length)
			return false;
		rewind ();
		copied = copyFrom (stream, static_cast<uint32> (length));
	}
	else
	{
		setSize (0);
		copied = FStream::copyFrom (stream, static_cast<uint32> (length));
	}
	rewind ();
	return copied;
}

namespace {

constexpr const char8* kDataAttribute = "Data";

} // namespace

bool FMemoryStream::storeAttributes (FAttributes& attributes)
{
	Settled settled (*this);
	const int64 length = data ? size : 0;
	if (length > std::numeric_limits<int32>::max ())
		return false; // an attribute block holds a 32-bit size
	attributes.setBinary (kDataAttribute, data, static_cast<int32> (length), false);
	return true;
}

bool FMemoryStream::loadAttributes (FAttributes& attributes)
{
	return loadFromAttributes (attributes, kDataAttribute);
}

bool FMemoryStream::loadFromAttributes (FAttributes& attributes, const char8* name)
{
	Settled settled (*this);
	const int32 length = attributes.getBinarySize (name);
	// A set filled by this very stream's storeAttributes refers to these
	// bytes: growing first would free them under the copy.
	if (data && length > 0 && attributes.getBinaryData (name) == data && length <= capacity)
	{
		size = length;
		rewind ();
		return true;
	}
	setSize (length);
	if (length <= 0)
		return true;
	if (size != length)
		return false;
	rewind ();
	return attributes.getBinary (name, data, static_cast<uint32> (length)) == kResultOk;
}

// FBufferStream: not registered (no create function, no parent); its class
// record is that of FStream.
DEFINE_ABSTRACT_FCLASS (FBufferStream, nullptr, 0);

void FBufferStream::rewind ()
{
	buffer->setFillSize (0);
}

int64 FBufferStream::tell ()
{
	return buffer->getFillSize ();
}

int64 FBufferStream::seek (int64 offset, int32 mode)
{
	switch (mode)
	{
		case kSeekSet:
		case kSeekCur:
		{
			const int64 target = mode == kSeekSet ? offset : buffer->getFillSize () + offset;
			if (target >= 0 && target <= std::numeric_limits<uint32>::max ())
			{
				buffer->reserve (static_cast<uint32> (target));
				buffer->setFillSize (static_cast<uint32> (target));
			}
			break;
		}
		case kSeekEnd:
		{
			const int64 target = static_cast<int64> (buffer->getCapacity ()) - offset;
			if (target >= 0 && target <= buffer->getCapacity ())
				buffer->setFillSize (static_cast<uint32> (target));
			break;
		}
		default: break;
	}
	return buffer->getFillSize ();
}

int64 FBufferStream::readRaw (void* target, int64 count)
{
	if (!target || count <= 0)
		return 0;
	const int64 left = static_cast<int64> (buffer->getCapacity ()) - buffer->getFillSize ();
	if (left <= 0)
	{
		buffer->setFillSize (0);
		return 0;
	}
	count = std::min (count, left);
	std::memcpy (target, buffer->at (buffer->getFillSize ()), static_cast<size_t> (count));
	buffer->setFillSize (buffer->getFillSize () + static_cast<uint32> (count));
	return count;
}

int64 FBufferStream::writeRaw (const void* source, int64 count)
{
	if (count <= 0 || count > std::numeric_limits<uint32>::max ())
		return 0;
	return buffer->put (source, static_cast<uint32> (count)) ? count : 0;
}

// FStreamCounter: not registered either.
DEFINE_ABSTRACT_FCLASS (FStreamCounter, nullptr, 0);

int64 FStreamCounter::writeRaw (const void* buffer, int64 count)
{
	if (count <= 0)
		return 0;
	position += count;
	size = std::max (size, position);
	return count;
}

int64 FStreamCounter::seek (int64 offset, int32 mode)
{
	switch (mode)
	{
		case kSeekSet: position = offset; break;
		case kSeekCur: position += offset; break;
		case kSeekEnd: position = size - offset; break;
		default: return -1;
	}
	position = std::max<int64> (position, 0);
	size = std::max (size, position);
	return position;
}
