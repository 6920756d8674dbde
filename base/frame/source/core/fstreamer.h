// Typed reading and writing of numbers and texts in a stream's byte order.
//
// FStreamer turns integers of 8 to 64 bits, IEEE floats and doubles,
// booleans and several text forms into bytes over four raw operations that a
// concrete stream supplies. The byte order is a public word that the owner of
// a format sets at any time: 0 little-endian (the default), any other value
// big-endian; values are swapped when that differs from the machine's order.
// Short transfers are reported only through the results: the 16-bit and
// wider readers then leave 0 in their target. No locking: an FStreamer
// belongs to one stream and is used by one thread at a time.
//
// IBStreamer gives the same typed access over a bare IBStream, and
// SizedBlockReader reads and writes blocks that begin with their own signed
// 32-bit size, so that readers can skip fields they do not know.
#pragma once

#include "core/ftypes.h"

#include <cstring>

class IBStream;

class FStreamer
{
public:
	explicit FStreamer (int16 byteOrder = kLittleEndian) : byteOrder (byteOrder) {}
	// A copy takes the byte order, never the window (it belongs to the bytes of
	// the original).
	FStreamer (const FStreamer& other) : byteOrder (other.byteOrder) {}
	FStreamer& operator= (const FStreamer& other)
	{
		byteOrder = other.byteOrder;
		return *this;
	}

	// Reads up to size bytes; answers the number read.
	virtual int64 readRaw (void* buffer, int64 size) = 0;
	// Answers the number of bytes written.
	virtual int64 writeRaw (const void* buffer, int64 size) = 0;
	// mode 0 from the start, 1 from the current position, 2 from the end;
	// answers the new position (negative on failure).
	virtual int64 seek (int64 position, int32 mode) = 0;
	virtual int64 tell () = 0;

	// Scalars: true only when the full width was transferred.
	bool writeInt8 (char value) { return writeRaw (&value, 1) == 1; }
	bool writeInt8u (uchar value) { return writeRaw (&value, 1) == 1; }
	// On a short read the target keeps whatever the raw read left.
	bool readInt8 (char& value) { return readRaw (&value, 1) == 1; }
	bool readInt8u (uchar& value) { return readRaw (&value, 1) == 1; }
	bool writeChar16 (char16 value) { return writeSwapped (&value, 2); }
	bool writeInt16 (int16 value) { return writeSwapped (&value, 2); }
	bool writeInt16u (uint16 value) { return writeSwapped (&value, 2); }
	bool readChar16 (char16& value) { return readSwapped (&value, 2); }
	bool readInt16 (int16& value) { return readSwapped (&value, 2); }
	bool readInt16u (uint16& value) { return readSwapped (&value, 2); }
	bool writeInt32 (int32 value) { return writeSwapped (&value, 4); }
	bool writeInt32u (uint32 value) { return writeSwapped (&value, 4); }
	bool readInt32 (int32& value) { return readSwapped (&value, 4); }
	bool readInt32u (uint32& value) { return readSwapped (&value, 4); }
	bool writeInt64 (int64 value) { return writeSwapped (&value, 8); }
	bool writeInt64u (uint64 value) { return writeSwapped (&value, 8); }
	bool readInt64 (int64& value) { return readSwapped (&value, 8); }
	bool readInt64u (uint64& value) { return readSwapped (&value, 8); }
	bool writeFloat (float value) { return writeSwapped (&value, 4); }
	bool readFloat (float& value) { return readSwapped (&value, 4); }
	bool writeDouble (double value) { return writeSwapped (&value, 8); }
	bool readDouble (double& value) { return readSwapped (&value, 8); }
	// A 16-bit 1 or 0.
	bool writeBool (bool value) { return writeInt16 (value ? 1 : 0); }
	// True exactly when the 16-bit value is non-zero; false on a short read.
	bool readBool (bool& value);

	// Arrays: each element on its own, swapped like the scalar form. A write
	// stops with false at the first short write; a read at the first short
	// read, setting that element to 0 and leaving later ones untouched.
	// A count of 0 or less does nothing and gives true.
	bool writeInt16Array (const int16* values, int32 count) { return writeArray (values, count, 2); }
	bool readInt16Array (int16* values, int32 count) { return readArray (values, count, 2); }
	bool writeInt16uArray (const uint16* values, int32 count) { return writeArray (values, count, 2); }
	bool readInt16uArray (uint16* values, int32 count) { return readArray (values, count, 2); }
	bool writeInt32Array (const int32* values, int32 count) { return writeArray (values, count, 4); }
	bool readInt32Array (int32* values, int32 count) { return readArray (values, count, 4); }
	bool writeInt32uArray (const uint32* values, int32 count) { return writeArray (values, count, 4); }
	bool readInt32uArray (uint32* values, int32 count) { return readArray (values, count, 4); }
	bool writeInt64Array (const int64* values, int32 count) { return writeArray (values, count, 8); }
	bool readInt64Array (int64* values, int32 count) { return readArray (values, count, 8); }
	bool writeInt64uArray (const uint64* values, int32 count) { return writeArray (values, count, 8); }
	bool readInt64uArray (uint64* values, int32 count) { return readArray (values, count, 8); }
	bool writeFloatArray (const float* values, int32 count) { return writeArray (values, count, 4); }
	bool readFloatArray (float* values, int32 count) { return readArray (values, count, 4); }
	bool writeDoubleArray (const double* values, int32 count) { return writeArray (values, count, 8); }
	bool readDoubleArray (double* values, int32 count) { return readArray (values, count, 8); }

	// Reads and drops, or writes zero bytes, one byte per raw call.
	bool skip (uint32 count);
	bool pad (uint32 count);

	// The text's bytes (and its zero byte) in one raw write; answers the
	// number of bytes written.
	int64 writeStr8 (const char* text, bool withTerminator = true);
	// Reads one line (up to a zero byte or a line feed) into a buffer of
	// capacity bytes; a carriage return before the line feed is dropped with
	// it. Answers the length of the text in the buffer.
	int64 readStr8 (char* buffer, int64 capacity);
	// A signed 32-bit count (length + 1, or 0 for null), then the text and
	// its zero byte.
	bool writeCountedStr8 (const char* text);
	// The text written by writeCountedStr8, allocated with new[] (the caller
	// deletes it with delete[]), always zero-terminated. Null for a missing,
	// zero or negative count, for a count larger than what the stream still
	// holds, and when the text does not arrive in full.
	char* readCountedStr8 ();
	// Bytes that writeCountedStr8 writes for a non-null text.
	static int32 countedStr8Size (const char* text);
	// A 16-bit text as 8-bit bytes and a zero byte: text of ASCII characters
	// alone in the default code page, any other as UTF-8 behind the byte-order
	// mark EF BB BF. True when the last write was complete.
	bool writeStringUtf8 (const char16* text);
	// Reads what writeStringUtf8 wrote into a buffer of capacity units;
	// answers the length of the text placed there.
	int32 readStringUtf8 (char16* buffer, int32 capacity);

	// 0 little-endian, otherwise big-endian; set by the owner of a format.
	int16 byteOrder;

	// Raw transfers that go straight into or out of the stream's window when it
	// covers them (see below), and to writeRaw or readRaw otherwise.
	int64 putRaw (const void* buffer, int64 size)
	{
		if (size > 0 && writeEnd - cursor >= size)
		{
			std::memcpy (cursor, buffer, static_cast<size_t> (size));
			cursor += size;
			return size;
		}
		return writeRaw (buffer, size);
	}
	int64 getRaw (void* buffer, int64 size)
	{
		if (size > 0 && readEnd - cursor >= size)
		{
			std::memcpy (buffer, cursor, static_cast<size_t> (size));
			cursor += size;
			return size;
		}
		return readRaw (buffer, size);
	}
	// The position: the window's cursor when it is open, else tell ().
	int64 currentPosition () { return cursor ? cursor - windowBase : tell (); }
	// Bytes between the position and the end while the window is open (the
	// end is the farthest of the size and the bytes written); -1 without a
	// window.
	int64 bytesLeftInWindow () const { return cursor ? (readEnd > cursor ? readEnd - cursor : 0) : -1; }
	// Whether the window is open. A stream opens it only while it is usable
	// (see FStream::isOk), so an open window answers that without a call.
	bool hasWindow () const { return cursor != nullptr; }
	// Whether values are swapped on their way to and from the bytes.
	bool swapsBytes () const { return needsSwap (); }
	// Room for size bytes at the window's cursor, which moves past them: the
	// caller fills them at once. Null (nothing moved) when the window does
	// not cover them; then the caller writes through the typed writers.
	uint8* claimWrite (int64 size)
	{
		if (size <= 0 || writeEnd - cursor < size)
			return nullptr;
		uint8* at = cursor;
		cursor += size;
		return at;
	}
	// The window's cursor when size bytes fit between it and the window's
	// end, nothing moved; null otherwise. For a writer that learns the length
	// of what it writes as it goes: it stores at most size bytes from there,
	// then moves the cursor past those it stored with endWindowWrite.
	uint8* beginWindowWrite (int64 size) const { return size > 0 && writeEnd - cursor >= size ? cursor : nullptr; }
	// The end of the bytes a writer may fill from beginWindowWrite on.
	uint8* windowWriteEnd () const { return writeEnd; }
	// Moves the cursor to end, within the bytes beginWindowWrite answered.
	void endWindowWrite (uint8* end) { cursor = end; }
	// size bytes to read at the window's cursor, which moves past them; null
	// (nothing moved) when the window does not hold them all.
	const uint8* claimRead (int64 size)
	{
		if (size <= 0 || readEnd - cursor < size)
			return nullptr;
		const uint8* at = cursor;
		cursor += size;
		return at;
	}
	// The window's cursor when size bytes to read lie between it and the
	// window's end, nothing moved; null otherwise. For a reader that learns
	// the length of what it reads as it goes: it reads at most size bytes
	// from there, then moves the cursor past those it took with endWindowRead.
	const uint8* beginWindowRead (int64 size) const { return size > 0 && readEnd - cursor >= size ? cursor : nullptr; }
	// Moves the cursor to end, within the bytes beginWindowRead answered.
	void endWindowRead (const uint8* end) { cursor = const_cast<uint8*> (end); }
	// A value (integer or floating point, 2 to 8 bytes) stored into or loaded
	// from claimed bytes in the byte order.
	template <class T> void storeAt (uint8* at, T value) const
	{
		std::memcpy (at, &value, sizeof (T));
		if (needsSwap ())
			reverseBytes (at, sizeof (T));
	}
	template <class T> T loadAt (const uint8* at) const
	{
		T value;
		std::memcpy (&value, at, sizeof (T));
		if (needsSwap ())
			reverseBytes (reinterpret_cast<uint8*> (&value), sizeof (T));
		return value;
	}

	// Overwrites the 32-bit value written earlier at position (in the byte
	// order) and comes back to where the stream was: in the window without a
	// call, else with two seeks. True when the value was written.
	bool overwriteInt32 (int64 position, int32 value)
	{
		if (cursor && position >= 0 && position <= (cursor - windowBase) - 4)
		{
			std::memcpy (windowBase + position, &value, 4);
			if (needsSwap ())
				reverseBytes (windowBase + position, 4);
			return true;
		}
		return overwriteInt32Raw (position, value);
	}

protected:
	~FStreamer () = default;

	bool needsSwap () const { return (byteOrder != kLittleEndian ? kBigEndian : kLittleEndian) != kNativeByteOrder; }
	bool writeSwapped (const void* value, int32 width)
	{
		if (writeEnd - cursor >= width)
		{
			std::memcpy (cursor, value, static_cast<size_t> (width));
			if (needsSwap ())
				reverseBytes (cursor, width);
			cursor += width;
			return true;
		}
		return writeSwappedRaw (value, width);
	}
	bool readSwapped (void* target, int32 width)
	{
		if (readEnd - cursor >= width)
		{
			std::memcpy (target, cursor, static_cast<size_t> (width));
			if (needsSwap ())
				reverseBytes (static_cast<uint8*> (target), width);
			cursor += width;
			return true;
		}
		return readSwappedRaw (target, width);
	}
	bool writeSwappedRaw (const void* value, int32 width);
	bool overwriteInt32Raw (int64 position, int32 value);
	bool readSwappedRaw (void* target, int32 width);
	bool writeArray (const void* values, int32 count, int32 width);
	bool readArray (void* values, int32 count, int32 width);
	// The common widths turn into one byte-swap instruction (the typed
	// transfers pass a constant width, so the switch folds away); any other
	// width is reversed byte by byte.
	static void reverseBytes (uint8* bytes, int32 width)
	{
		switch (width)
		{
		case 2:
			swapWord<uint16> (bytes, [] (uint16 v) { return __builtin_bswap16 (v); });
			return;
		case 4:
			swapWord<uint32> (bytes, [] (uint32 v) { return __builtin_bswap32 (v); });
			return;
		case 8:
			swapWord<uint64> (bytes, [] (uint64 v) { return __builtin_bswap64 (v); });
			return;
		default:
			break;
		}
		for (int32 i = 0, j = width - 1; i < j; i++, j--)
		{
			const uint8 b = bytes[i];
			bytes[i] = bytes[j];
			bytes[j] = b;
		}
	}

	template <class Word, class Swap> static void swapWord (uint8* bytes, Swap swap)
	{
		Word word;
		std::memcpy (&word, bytes, sizeof (Word));
		word = swap (word);
		std::memcpy (bytes, &word, sizeof (Word));
	}

	// The window: a stream whose bytes lie in memory (FMemoryStream) may let
	// the typed transfers and putRaw/getRaw copy straight to and from its bytes,
	// without a virtual call. Bytes in [cursor, writeEnd) may be written and
	// those in [cursor, readEnd) read; the transfer moves cursor on. While the
	// window is open the cursor is the stream's position (cursor - windowBase;
	// bytes from windowBase up to the cursor may be overwritten), and writes
	// past readEnd make the stream longer. Every other stream leaves it empty
	// (all null), so that every transfer goes through readRaw and writeRaw.
	uint8* windowBase = nullptr;
	uint8* cursor = nullptr;
	uint8* readEnd = nullptr;
	uint8* writeEnd = nullptr;
};

// Typed access over a bare IBStream (borrowed: the caller keeps it alive).
class IBStreamer : public FStreamer
{
public:
	IBStreamer (IBStream* stream, int16 byteOrder = kLittleEndian) : FStreamer (byteOrder), stream_ (stream) {}
	~IBStreamer () = default;

	// Answer what the stream counted: 0 bytes, position -1 (seek) or 0 (tell)
	// when it set nothing.
	int64 readRaw (void* buffer, int64 size) override;
	int64 writeRaw (const void* buffer, int64 size) override;
	int64 seek (int64 position, int32 mode) override;
	int64 tell () override;

	IBStream* getStream () const { return stream_; }

private:
	IBStream* stream_;
};

// Reads or writes one sized block: a signed 32-bit size in the stream's byte
// order and then exactly that many bytes. One object serves one role.
class SizedBlockReader
{
public:
	explicit SizedBlockReader (FStreamer* streamer) : streamer_ (streamer), position_ (-1) {}

	// Reader: reads the size (0 on a short read) and remembers where the
	// block ends.
	int32 readSize ();
	// Reader: moves to the block's end, whatever the fields read consumed.
	// Nothing before readSize.
	void skipToEnd ();
	// Writer: remembers the position and writes a 0 in place of the size;
	// answers the bytes that write wrote.
	int64 beginWrite ();
	// Writer: fills in the size of what was written since beginWrite and
	// returns to the end; answers the size (0 without beginWrite).
	int32 endWrite ();

private:
	FStreamer* streamer_;
	int64 position_;
};
