// The chunk space map: the map of a chunked file's chunks that lets a format
// handler rewrite header chunks in place when a file is finished, without
// copying the file. Unwanted chunks become filler chunks of the format's
// filler type, neighbouring fillers merge, movable chunks move down so the
// free space gathers behind them, and a new chunk goes into the smallest
// filler that holds it, or at the end. The map knows no file format: each
// chunk's type is an IChunkHeader the format supplies.
//
// One map, one stream, one thread (the one finishing the file); not the audio
// thread.
#pragma once

#include "objects/cmlinkedlist.h"

class FMemoryStream;
class FStream;

/** A chunk type of a format (borrowed: the format handler owns it). */
class IChunkHeader
{
public:
	virtual bool isSameType (const IChunkHeader* other) const = 0;
	/** Bytes of the type ID in the chunk header. */
	virtual uint16 getIdSize () const = 0;
	/** Writes the type ID at the stream's position. */
	virtual bool writeId (FStream& stream) const = 0;
	/** Bytes of the size field. */
	virtual uint16 getSizeFieldSize () const = 0;
	/** Writes the size field at the stream's position. */
	virtual bool writeSize (FStream& stream, uint64* size) const = 0;
	/** Whether the stored size counts the header too. */
	virtual bool sizeIncludesHeader () const = 0;

protected:
	virtual ~IChunkHeader () = default;
};

/** One chunk: its type, the position of its header and the value of its
 * size field. A fixed chunk (the audio data) never moves. */
class FChunkInfo : public CmObject
{
public:
	DECLARE_CMCLASS (FChunkInfo, CmObject)

	FChunkInfo () = default;
	FChunkInfo (IChunkHeader* type, int64 offset, int64 size) : type (type), offset (offset), size (size) {}
	FChunkInfo (const FChunkInfo& other) = default;

	bool writeId (FStream& stream) const;
	bool writeSize (FStream& stream) const;
	/** size = n, plus the header when the type's size includes it. */
	void setDataSize (int64 n);
	int64 getOffset () const { return offset; }
	int64 getSizeFieldOffset () const;

	IChunkHeader* type = nullptr;
	int64 offset = 0;
	int64 size = 0;
	bool fixed = false;
};

/** The chunks of one file in file order (an owning list of FChunkInfo). The
 * header size used for every entry is the filler type's. */
class FChunkMap : public CmLinkedList
{
public:
	DECLARE_CMCLASS (FChunkMap, CmLinkedList)

	FChunkMap (IChunkHeader* fillerType = nullptr, uint16 alignment = 1);
	/** Copies of the entries, the filler type and the alignment. */
	FChunkMap (const FChunkMap& other);

	/** Appends an entry (not fixed); the map owns it. */
	FChunkInfo* addChunk (IChunkHeader* type, int64 offset, int64 size);

	int64 headerSize () const;
	int64 dataSize (const FChunkInfo* c) const;
	int64 dataOffset (const FChunkInfo* c) const { return c->offset + headerSize (); }
	int64 chunkEnd (const FChunkInfo* c) const { return c->offset + headerSize () + dataSize (c); }
	int64 alignedEnd (const FChunkInfo* c) const;
	int64 footprint (const FChunkInfo* c) const { return alignedEnd (c) - c->offset; }
	/** The most data the chunk's place holds. */
	int64 capacity (const FChunkInfo* c) const { return alignedEnd (c) - c->offset - headerSize (); }
	bool isFollowedBy (const FChunkInfo* c, const FChunkInfo* d) const { return alignedEnd (c) == d->offset; }
	bool isFiller (const FChunkInfo* c) const;
	/** The end (not rounded) of the last entry; 0 for an empty map. */
	int64 end () const;
	FChunkInfo* findChunk (const IChunkHeader* type) const;
	FChunkInfo* chunkAt (int32 index) const { return static_cast<FChunkInfo*> (at (index)); }

	/** Cuts the map at position: an entry whose header the position falls
	 * into goes, an entry it falls into ends there; later entries go. */
	void truncate (int64 position);
	/** Every entry of the type becomes a filler in the file and the map, its
	 * data area filled with spaces; an entry reaching past the stream's end
	 * is left alone. */
	void turnIntoFiller (FStream& stream, const IChunkHeader* type);
	/** Joins neighbouring fillers; 1 when any merged, 0 when none, -1 when the
	 * stream failed. */
	int32 mergeFillers (FStream& stream);
	/** Moves one run of movable chunks that follows a filler down over it;
	 * 1 when a run moved, 0 when none could, -1 when the stream failed. */
	int32 moveChunksDown (FStream& stream);
	/** Merges and moves until nothing changes; false when the stream failed. */
	bool compact (FStream& stream);
	/** Places data as a new chunk of the type: in the smallest filler that
	 * holds it (a filler of the rest behind it when there is room for one),
	 * in a trailing filler, or at the end. The entry, or null when the stream
	 * failed. */
	FChunkInfo* placeChunk (FStream& stream, IChunkHeader* type, FMemoryStream& data);
	/** A file stream whose last entry is a filler: the entry goes and the
	 * file is cut at its offset. */
	bool dropTrailingFiller (FStream& stream);
	/** Copies count bytes in pieces of at most 1024; false at the first short
	 * read or write. */
	bool copyBytes (FStream& source, int64 count, FStream& target);
	/** Rounds value up to the alignment; answers the value before rounding
	 * divided by the alignment. */
	uint64 alignUp (uint64& value) const;
	/** Writes zero bytes up to the next multiple of the alignment; answers
	 * the position before divided by the alignment (-1 when writing failed). */
	int64 padToAlignment (FStream& stream);

	uint16 getAlignment () const { return alignment; }
	IChunkHeader* getFillerType () const { return fillerType; }

private:
	/** The stream's length (the position is kept); -1 when it cannot tell. */
	static int64 streamEnd (FStream& stream);
	/** The entry (as the chunk walk described it) lies inside the stream. */
	bool liesInStream (const FChunkInfo* c, int64 end) const;
	bool seekTo (FStream& stream, int64 position);
	/** Writes count bytes of the byte value. */
	bool fill (FStream& stream, int64 count, uint8 byte);
	bool writeHeader (FStream& stream, const FChunkInfo* c);

	uint8 copyBuffer[1024];
	IChunkHeader* fillerType;
	uint16 alignment;
};
