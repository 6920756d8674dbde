// Wave64 files: the WAVE model with 64-bit sizes and 16-byte GUID chunk
// identifiers, so a take may grow past 4 GB without a size chunk of its own.
// The handler reads a header into the file's attributes (format, sample
// regions, "bext", iXML), writes the header of a new file and finishes it:
// sizes, format, regions, "bext" and iXML rewritten in place. It never
// touches sample data.
#pragma once

#include "audioformats/files/audiofilehandler.h"
#include "core/fchunkmap.h"
#include "core/fuid.h"

class FFileType;

/** A Wave64 chunk identifier. In memory each of the GUID's first three
 * fields is most significant byte first; in the file they are little-endian
 * (the standard GUID layout). */
class AUID : public FUID, public CmObject, public IChunkHeader
{
public:
	DECLARE_CMCLASS (AUID, CmObject)

	AUID () = default;
	AUID (uint32 l1, uint32 l2, uint32 l3, uint32 l4) : FUID (l1, l2, l3, l4) {}
	/** From 16 bytes in the file layout. */
	explicit AUID (const uint8* fileBytes) { fromFileBytes (fileBytes); }
	AUID (const AUID& other) : FUID (other), CmObject (other), IChunkHeader () {}

	void fromFileBytes (const uint8* bytes);
	void toFileBytes (uint8* bytes) const;
	bool operator== (const AUID& other) const { return FUID::operator== (other); }

	bool isSameType (const IChunkHeader* other) const override;
	uint16 getIdSize () const override { return 16; }
	bool writeId (FStream& stream) const override;
	uint16 getSizeFieldSize () const override { return 8; }
	bool writeSize (FStream& stream, uint64* size) const override;
	bool sizeIncludesHeader () const override { return true; }
};

/** The format handler of Wave64 files. One thread at a time (the file
 * serializes its handler); not for the audio thread. */
class Wave64FileHandler : public AudioFileHandler
{
public:
	DECLARE_CMCLASS (Wave64FileHandler, AudioFileHandler)

	/** Sets the file's region capacity to 1. */
	explicit Wave64FileHandler (AudioFile* file = nullptr);
	Wave64FileHandler (const Wave64FileHandler& other) = default;

	/** Files of a type other than "Broadcast Wave File" carry no "bext". */
	AudioAccessStream* openAccessStream (int32 mode) override;
	/** Reads the header; false with a reason (getHeaderError) when the file
	 * is no usable Wave64 file. */
	bool parseHeader (FStream& stream) override;
	bool canWrite () override { return true; }
	bool writeHeader (FStream& stream) override;
	/** Sizes, format, regions, "bext" and iXML brought up to date in place;
	 * repeatable, each pass leaves a valid file. */
	bool finalizeHeader (FStream& stream) override;
	/** The sizes and format of a take still being written ("bext" and iXML
	 * wait for finalizeHeader). */
	bool refreshHeader (FStream& stream) override;
	void collectStoredAttributes (Dovrel::PAttributes& source) override;
	void prepareWriteAttributes () override;
	int64 getDataOffset () override { return dataOffset; }
	/** Whole frames in 2^32 - 25 bytes, or 2^64 - 25 with large record files
	 * allowed; 0 without a frame size. */
	int64 getMaxDataSize () override;

	int64 dataOffset = 0;

private:
	bool readFormat (FStream& stream, int64 size, int32& blockAlign);
	bool updateHeader (FStream& stream, bool finishing);
};

FFileType* getWave64FileType ();
/** The content detector: the Wave64 type for a file's first bytes, or null. */
FFileType* detectWave64FileType (const uint8* bytes, int32 count);
/** Registers the type and the handler (once); the start-up hook
 * "Wave64FileHandler" calls it. */
bool registerWave64FileHandler ();
/** Takes the handler out of the registry again (tests). */
void unregisterWave64FileHandler ();
