// The iXML chunk: production metadata as a BWFXML document, translated to and
// from the attribute set of an audio file. Known elements map to named
// attributes through a fixed table; every other attribute travels in the
// program's own vendor section ("KORVATHEN").
#pragma once

#include "objects/cmobject.h"

class AIXmlAttributes;
class FChunkMap;
class FMemoryStream;
class IChunkHeader;
class FStream;
namespace Dovrel {
class IAttributes;

/** The iXML codec for components: created by its class ID. Results: 0 done,
 * 1 nothing read or built, 2 invalid argument, 6 out of memory. */
class IXmlHandler : public FUnknown
{
public:
	/** Reads a chunk body into the set. */
	virtual tresult read (const void* bytes, int32 length, IAttributes* attributes) = 0;
	/** Builds a new body from the old one (bytes and length in, may be
	 * empty) and the set; the new body comes back in a block from malloc,
	 * which the caller frees. */
	virtual tresult write (void** bytes, int32* length, IAttributes* attributes) = 0;

	static constexpr FUID iid{0x3D99ADC1, 0xD38E4C3B, 0x9C1EC049, 0x4A907D2F};

protected:
	~IXmlHandler () = default;
};

} // namespace Dovrel

/** Translates one file's attribute set; holds a reference to it. Made for
 * one read or one build, on the thread parsing or finishing the file. */
class AIXmlHandler : public CmObject, public Dovrel::IXmlHandler
{
public:
	DECLARE_CMCLASS (AIXmlHandler, CmObject)
	static constexpr const char8* kClassID = "3D99ADC1D38E4C3B9C1EC0494A907D2F";

	explicit AIXmlHandler (Dovrel::IAttributes* attributes = nullptr);
	AIXmlHandler (const AIXmlHandler& other);
	AIXmlHandler& operator= (const AIXmlHandler&) = delete;
	~AIXmlHandler () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	/** Parses the document at the stream's position and applies it; false
	 * without an attribute set. Bytes after the document end are no error. */
	bool readChunk (FStream& stream);
	/** The new body (even length) built from the old one (may be null) and
	 * the set; null without a set. The caller owns the stream. */
	FMemoryStream* buildChunk (FStream* old);
	/** Applies a parsed tree to the set. */
	void applyDocument (const AIXmlAttributes& root);

	tresult read (const void* bytes, int32 length, Dovrel::IAttributes* attributes) override;
	tresult write (void** bytes, int32* length, Dovrel::IAttributes* attributes) override;

private:
	Dovrel::IAttributes* attributes = nullptr;
};

/** The FUNCTION text of an iXML track for a speaker type, or null. */
const char8* ixmlTrackFunction (int32 channelType);
/** The speaker type of a FUNCTION text; false when no row has it. */
bool ixmlChannelType (const char8* function, int32& type);
/** The MASTER_SPEED text of a frame rate ("30000/1001", "%d/10000"). */
void ixmlFrameRateText (double rate, char8 (&text)[32]);

/** Rewrites the iXML chunk of a finished file: the new body built from the
 * attributes (and the old chunk's document when the map holds one), every
 * old chunk of the type turned into filler, the map compacted and the new
 * body placed. False when the stream failed or the chunk could not be
 * placed (placed tells which). The finishing thread's; not the audio thread. */
bool replaceIXmlChunk (FChunkMap& layout, FStream& stream, IChunkHeader* type, Dovrel::IAttributes* attributes,
                       bool& placed);
