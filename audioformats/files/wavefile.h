// WAVE files and their variants: broadcast-wave ("bext"), iXML, RF64 (sizes
// beyond 4 GB in a "ds64" chunk) and wave-extensible (channel mask). The
// handler reads a header into the file's attributes, writes the header of a
// new file with room for a later "ds64" (and, for float or extensible
// samples, a "fact" chunk with the frame count; files without one read as
// well), and finishes a file: sizes, frame count, format, bext and iXML
// rewritten in place, the container upgraded to RF64 when the
// data outgrew 4 GB. It never touches sample data.
#pragma once

#include "audioformats/files/audiofilehandler.h"
#include "core/fchunkmap.h"

#include <vector>

class FFileType;

/** The parts of a "fmt " chunk a codec format needs to be written back. */
class CodecAttributes : public CmObject
{
public:
	DECLARE_CMCLASS (CodecAttributes, CmObject)

	CodecAttributes () = default;
	CodecAttributes (const CodecAttributes& other);
	CodecAttributes& operator= (const CodecAttributes&) = delete;

	int32 formatTag = 0;
	int32 blockAlign = 1;
	int32 byteRate = 0;
	/** Extension bytes (size () is the extension size). */
	std::vector<uint8> extension;
};

/** The "ds64" body: 64-bit sizes of an RF64 file and its table. */
struct Ds64Info
{
	struct Entry
	{
		uint32 id = 0;
		uint64 size = 0;
	};
	uint64 riffSize = 0;
	uint64 dataSize = 0;
	uint64 sampleCount = 0;
	std::vector<Entry> table;
};

/** Reads the seven words and the table (entries limited to the body size). */
bool readDs64Chunk (Ds64Info& info, FStream& stream, int64 bodySize);
/** Writes sizes, table length and the entries that fit in byteLimit. */
bool writeDs64Chunk (Ds64Info& info, FStream& stream, int64 byteLimit);

/** A four-character chunk identifier as the chunk space map sees it. */
class WaveChunkID : public CmObject, public IChunkHeader
{
public:
	DECLARE_CMCLASS (WaveChunkID, CmObject)

	explicit WaveChunkID (uint32 id = 0) : id (id) {}
	WaveChunkID (const WaveChunkID& other) : CmObject (other), IChunkHeader (), id (other.id) {}

	bool isSameType (const IChunkHeader* other) const override;
	uint16 getIdSize () const override { return 4; }
	bool writeId (FStream& stream) const override;
	uint16 getSizeFieldSize () const override { return 4; }
	bool writeSize (FStream& stream, uint64* size) const override;
	bool sizeIncludesHeader () const override { return false; }

	uint32 id;
};

/** The format handler of the WAVE family. One thread at a time (the file
 * serializes its handler); not for the audio thread. */
class WaveFileHandler : public AudioFileHandler
{
public:
	DECLARE_CMCLASS (WaveFileHandler, AudioFileHandler)

	explicit WaveFileHandler (AudioFile* file = nullptr) : AudioFileHandler (file) {}
	WaveFileHandler (const WaveFileHandler& other) = default;

	AudioAccessStream* openAccessStream (int32 mode) override;
	/** Reads the header into the attributes; false with a reason
	 * (getHeaderError) when the file is no usable WAVE file. */
	bool parseHeader (FStream& stream) override;
	bool canWrite () override { return true; }
	/** The header of a new file: provisional sizes, room for "ds64". */
	bool writeHeader (FStream& stream) override;
	/** Brings sizes, format, "bext" and iXML up to date and upgrades to RF64
	 * once the file (not only its data) passes 4 GB; false when anything
	 * could not be written. */
	bool finalizeHeader (FStream& stream) override;
	/** Sizes and format of a take being written (and the RF64 upgrade);
	 * "bext" and iXML wait for finalizeHeader. Once a full update found
	 * the samples the last chunk of a RIFF file without a codec, later
	 * refreshes rewrite only the two sizes and the "fact" frame count
	 * (while the file ends with the samples and stays below 4 GB); anything
	 * else takes the full update. */
	bool refreshHeader (FStream& stream) override;
	void collectStoredAttributes (Dovrel::PAttributes& source) override;
	void prepareWriteAttributes () override;
	int64 getDataOffset () override { return dataOffset; }
	int64 getMaxDataSize () override;
	/** Rescales the hit points by b / a. */
	void readMarkers (float a, float b);

	int64 dataOffset = 0;

private:
	bool readFormat (FStream& stream, int64 size, int32& blockAlign, bool& unsupported);
	void readAcid (FStream& stream);
	void readHitPoints (FStream& stream, int64 size);
	void updateFileType ();
	bool updateHeader (FStream& stream, bool finishing);
	/** The two sizes of a take whose layout the last refresh found; false
	 * (nothing written) where the full update is needed. */
	bool refreshSizes (FStream& stream);

	/** Left by a full refresh that found the samples last: the "data"
	 * chunk's offset (-1: none), the frame size and the pad rule then. */
	int64 refreshedDataChunk = -1;
	int32 refreshedBlockAlign = 0;
	bool refreshedAligned = false;
	/** The body of its "fact" chunk, whose frame count moves with the
	 * sizes (-1: none). */
	int64 refreshedFact = -1;
};

/** The four types of the family (0 "Wave File", 1 "Broadcast Wave File",
 * 2 "RF64 Wave File", 3 "RF64 Broadcast Wave File"), or null. */
FFileType* getAudioFileTypeForFormat (int32 index);
bool isWaveFamilyFile (AudioFile* file);
/** The content detector: the type of a file's first bytes, or null. */
FFileType* detectWaveFileType (const uint8* bytes, int32 count);
/** Registers the type and the handler (once); the start-up hook
 * "WaveFileHandler" calls it. */
bool registerWaveFileHandler ();
/** Takes the handler out of the registry again (tests). */
void unregisterWaveFileHandler ();

/** Whether record files may grow past 4 GB (as RF64). The audio-system
 * device sets it from its record setting; off until then. */
void setLargeRecordFilesAllowed (bool allowed);
bool getLargeRecordFilesAllowed ();

/** The channel mask written for an arrangement: its own mask when it names
 * a position for every channel, else the usual mask for the channel count
 * (0 when there is none). */
uint32 waveChannelMask (const class ASpeakerArrangement& arrangement, int32 channels);
