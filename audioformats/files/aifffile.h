// AIFF and AIFF-C files (big-endian chunks inside a "FORM" container), with
// slice lists ("APPL" "REX "), broadcast-wave data ("APPL" "bext"), an iXML
// chunk behind the samples and loops kept as markers ("MARK", "INST"). The
// handler reads a header into the file's attributes, writes the header of a
// new file and brings a finished or repaired file's header up to date in
// place; it never touches sample data.
#pragma once

#include "audioformats/files/audiofilehandler.h"
#include "core/fchunkmap.h"

class FFileType;

/** A big-endian four-character chunk ID as the chunk space map sees it. */
class AiffChunkID : public CmObject, public IChunkHeader
{
public:
	DECLARE_CMCLASS (AiffChunkID, CmObject)

	explicit AiffChunkID (uint32 id = 0) : id (id) {}
	AiffChunkID (const AiffChunkID& other) : CmObject (other), IChunkHeader (), id (other.id) {}

	bool isSameType (const IChunkHeader* other) const override;
	uint16 getIdSize () const override { return 4; }
	bool writeId (FStream& stream) const override;
	uint16 getSizeFieldSize () const override { return 4; }
	bool writeSize (FStream& stream, uint64* size) const override;
	bool sizeIncludesHeader () const override { return false; }

	uint32 id;
};

/** The format handler of AIFF, AIFC and slice files. One thread at a time
 * (the file serializes its handler); not for the audio thread. */
class AIFFFileHandler : public AudioFileHandler
{
public:
	DECLARE_CMCLASS (AIFFFileHandler, AudioFileHandler)

	explicit AIFFFileHandler (AudioFile* file = nullptr) : AudioFileHandler (file) {}
	AIFFFileHandler (const AIFFFileHandler& other) = default;

	/** Big-endian always; 32-bit samples default to float. */
	AudioAccessStream* openAccessStream (int32 mode) override;
	/** Reads the header into the attributes and loops; false with a reason
	 * (getHeaderError) when the file is no usable AIFF or AIFC file. */
	bool parseHeader (FStream& stream) override;
	bool canWrite () override { return true; }
	/** COMM, an "ANNO" filler that puts the samples on a multiple of 4, the
	 * slice list, the broadcast-wave data and the "SSND" header. */
	bool writeHeader (FStream& stream) override;
	/** Sizes, COMM, markers, loops, "bext" and iXML brought up to date in
	 * place. Repeatable: every pass leaves a valid file. */
	bool finalizeHeader (FStream& stream) override;
	/** Sizes and COMM of a take still being written (the finishing pass
	 * without "bext" and iXML). */
	bool refreshHeader (FStream& stream) override;
	void collectStoredAttributes (Dovrel::PAttributes& source) override;
	int64 getDataOffset () override { return dataOffset; }
	/** Scales the slices' starts and ends by newRate / oldRate. */
	void sampleRateChanged (double oldRate, double newRate) override;
	/** 0x7FFFFFFF bytes in whole frames; 0 without a frame size. */
	int64 getMaxDataSize () override;

	int64 dataOffset = 0;

private:
	bool updateHeader (FStream& stream, bool finishing);
};

/** The 80-bit extended float of a COMM chunk. */
double extendedToDouble (const uint8 bytes[10]);
void doubleToExtended (double value, uint8 bytes[10]);

/** 0 the AIFF type, 1 the AIFC type, else null. */
FFileType* getAiffFileType (int32 index);
FFileType* getRexFileType ();
/** The content detectors: the type of a file's first bytes, or null. */
FFileType* isAiffContent (const uint8* bytes, int32 count);
FFileType* isAifcContent (const uint8* bytes, int32 count);
/** Registers the three types and the handler (once); the start-up hook
 * "AIFFFileHandler" calls it. */
bool registerAiffFileHandler ();
/** Takes the handler out of the registry again (tests). */
void unregisterAiffFileHandler ();
