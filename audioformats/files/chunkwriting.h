// What the writers of the chunked formats (WAVE, Wave64, AIFF) share when
// they lay out or bring up to date a file's header: seeking, zero filler,
// chunk headers with 32-bit ids and sizes, the ids a walk of the chunks
// makes, and the broadcast chunk rewritten in place when a file is finished.
// Called from the writer's and the finishing threads, never the audio thread.
#pragma once

#include "core/ftypes.h"

#include <memory>
#include <utility>
#include <vector>

class FChunkMap;
class FStream;
class IChunkHeader;
namespace Dovrel {
class IAttributes;
}

/** Seeks to an absolute position; false for a negative one or a failed seek. */
bool seekChunkStream (FStream& stream, int64 position);

/** Writes count zero bytes (filler, reserves, pad bytes). */
bool writeZeroBytes (FStream& stream, int64 count);

/** A chunk's header of the 32-bit families (RIFF, AIFF): the id, then the
 * size, in the stream's byte order. */
bool writeChunkHeader32 (FStream& stream, uint32 id, uint32 size);

/** A filler chunk of the 32-bit families: its header, then size zero bytes. */
bool writeFillerChunk32 (FStream& stream, uint32 id, uint32 size);

/** The body of a WAVE format chunk ("fmt " in WAVE, its GUID in Wave64). */
struct WaveFormatBody
{
	uint16 tag = 1;
	int32 channels = 0;
	int32 rate = 0;
	int32 byteRate = 0;
	int32 blockAlign = 0;
	int32 bits = 0;
	/** Behind the size field of every tag but plain PCM's (1). */
	std::vector<uint8> extension;
};

/** Writes the whole body: the fields, then (every tag but 1) the
 * extension's size and bytes. */
bool writeWaveFormatBody (FStream& stream, const WaveFormatBody& f);

/** Rewrites a stored body in place, the stream just behind its tag: the
 * fields from the channels on, then the extension where the stored one has
 * its size and room (bytes of the chunk behind the fixed 18) for it. The
 * stored tag is the caller's to read; nothing else of the chunk changes. */
bool rewriteWaveFormatBody (FStream& stream, const WaveFormatBody& f, uint16 storedTag, int64 room);

/** Rewrites the broadcast chunk's body where the layout found it (a chunk of
 * the given type), sized to what the file holds of it. True when there is
 * none, or the stream does not reach it. */
bool rewriteBroadcastChunk (const FChunkMap& layout, FStream& stream, const IChunkHeader* type,
                            Dovrel::IAttributes* attributes);

/** The chunk ids a walk of a file's chunks makes: a layout keeps pointers to
 * them, so they live as long as the walk. */
template <class Id>
class ChunkIds
{
public:
	template <class... Args>
	Id* make (Args&&... args)
	{
		ids.push_back (std::make_unique<Id> (std::forward<Args> (args)...));
		return ids.back ().get ();
	}

private:
	std::vector<std::unique_ptr<Id>> ids;
};
