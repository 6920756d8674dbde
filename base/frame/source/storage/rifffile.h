// RiffFile: writes and reads the chunk file that project, pool and
// mixer-settings containers are built on: a form header, then a flat run of
// chunks (identifier, size, data).
//
// The layout is our own variant of RIFF and stored files depend on it:
// the form size counts the bytes after the form type (file length - 12),
// odd-sized chunks get no pad byte, and every integer, the four-character
// codes included, goes through the stream's byte order, which this class
// never sets (container files set big-endian first).
#pragma once

#include "core/ftypes.h"

class FStream;

/** Not polymorphic; owns nothing but two remembered positions. Needs a
 * seekable stream (sizes are back-patched). One thread at a time. */
class RiffFile
{
public:
	/** The four characters of a code as one int32, first character in the
	 * most significant byte ("RIFF" is 0x52494646). */
	static constexpr int32 fourCC (const char (&code)[5])
	{
		return (int32)(((uint32)(uint8)code[0] << 24) | ((uint32)(uint8)code[1] << 16) |
		               ((uint32)(uint8)code[2] << 8) | (uint32)(uint8)code[3]);
	}
	static constexpr int32 kRiffMagic = 0x52494646; // "RIFF"

	explicit RiffFile (FStream* stream = nullptr) : stream (stream) {}

	void setStream (FStream* newStream) { stream = newStream; }
	FStream* getStream () const { return stream; }

	// ---- writing ----
	/** Rewinds, then writes 'RIFF', size (0 as a placeholder) and formType;
	 * true when all three writes succeed. The form starts at offset 0. */
	bool beginForm (int32 formType, int32 size = 0);
	/** Patches the form size to the file length - 12. Leaves the stream at
	 * offset 8, so it must be the last write. Result of the patch write. */
	bool endForm ();
	/** Remembers the position and writes id and size (0 as a placeholder).
	 * Chunks do not nest: a second begin forgets the first. */
	bool beginChunk (int32 id, int32 size = 0);
	/** Patches the open chunk's size to the bytes written since its header
	 * and returns to the end. Result of the patch write. */
	bool endChunk ();
	/** Remembers the position and writes id, size (placeholder) and listType. */
	bool beginList (int32 id, int32 listType, int32 size = 0);
	/** Patches the open list's size to its length - 12, returns to the end. */
	bool endList ();

	// ---- reading ----
	/** Rewinds and reads the magic, size and form type; false (both 0) when
	 * the magic is not 'RIFF' in the stream's byte order or a read fails. */
	bool readFormHeader (int32& formType, int32& size);
	/** Reads id and size at the current position; false (both 0) when either
	 * read fails, as at the end of the file. */
	bool readChunkHeader (int32& id, int32& size);
	bool readListHeader (int32& id, int32& listType, int32& size);

	/** The stream's seek: mode 0 from the start, 1 from the current
	 * position, 2 from the end; the new position. */
	int64 seek (int64 position, int32 mode);

private:
	// Patches the int32 at start + 4 with (current - start - headerSize),
	// moving there and back by relative seeks.
	bool patchSize (int64 start, int32 headerSize);

	FStream* stream;
	int32 chunkStart = 0;
	int32 listStart = 0;
};
