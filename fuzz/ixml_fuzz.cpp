// The iXML chunk: a crafted body parsed into the tree, applied to a file's
// attributes, then a new body built over the crafted one and read back.
//
// Input: one mode byte (bit 0: the file states two channels, bit 1: a sample
// rate is known), then the body.
#include "fuzztarget.h"

#include "audioformats/files/attributeaccess.h"
#include "audioformats/files/ixmlchunk.h"
#include "core/iptr.h"
#include "audioformats/media/mediaattributes.h"
#include "storage/fmemorystream.h"

namespace ixml_fuzz {

// Nothing here checks what readChunk made of the crafted body: a set left empty is built from just
// like a full one. The one demand is on buildChunk, which must return a stream of even length
// whatever the body held; a null result or an odd length traps.
int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	vdfuzz::Bytes body = input.rest ();
	// The added zero keeps a real byte behind body.data () when the input is only a mode byte.
	// Both streams get size () - 1, so it never counts as chunk content: an empty body has size 1
	// here and stream length 0.
	body.push_back (0);
	Dovrel::PAttributes set;
	if (mode & 1)
		attrs::setInt (&set, "AudioChannels", 2, 2);
	if (mode & 2)
		attrs::setFloat (&set, "AudioSampleRate", 48000.0, 2);
	AIXmlHandler handler (&set);
	{
		FMemoryStream stream (body.data (), (int64)body.size () - 1);
		handler.readChunk (stream);
	}
	FMemoryStream old (body.data (), (int64)body.size () - 1);
	// adopt takes over the reference buildChunk returns, so nothing releases it by hand.
	IPtr<FMemoryStream> built = IPtr<FMemoryStream>::adopt (handler.buildChunk (&old));
	if (!built || built->getSize () % 2 != 0)
		__builtin_trap ();
	Dovrel::PAttributes again;
	AIXmlHandler (&again).readChunk (*built);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	Dovrel::PAttributes set;
	attrs::setText16 (&set, "AudioNotes", String ().assign ("note & more"), 0);
	attrs::setText16 (&set, "AudioScene", String ().assign ("12A"), 0);
	attrs::setFloat (&set, "MediaFrameRate", 29.97, 0);
	attrs::setFloat (&set, "AudioSampleRate", 48000.0, 2);
	attrs::setFloat (&set, "AudioOriginTime", 3600.0, 2);
	attrs::setInt (&set, "AudioRecordDate", 3500000000ll, 2);
	attrs::setInt (&set, "MyValue", 7, 0);
	attrs::setFloat (&set, "AudioBWFLoudnessRange", 6.5, 2);
	AIXmlHandler handler (&set);
	// With nullptr there is no older chunk to build over, so the body comes from the set alone.
	IPtr<FMemoryStream> built = IPtr<FMemoryStream>::adopt (handler.buildChunk (nullptr));
	// One body under both modes: 0 states neither channels nor rate, 3 states both.
	for (uint8_t mode : {0, 3})
	{
		vdfuzz::Bytes seed {mode};
		seed.insert (seed.end (), built->getData (), built->getData () + built->getSize ());
		seeds.push_back (seed);
	}
	// The second track has an index but no function or name, and the list attribute's item holds
	// an attribute list of its own, which gives nested parsing a start.
	const char tracks[] = "<BWFXML><TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT><TRACK><FUNCTION>LEFT</FUNCTION>"
	                      "<NAME>Kick</NAME></TRACK><TRACK><CHANNEL_INDEX>2</CHANNEL_INDEX></TRACK></TRACK_LIST>"
	                      "<KORVATHEN><ATTR_LIST><ATTR><TYPE>list</TYPE><NAME>L</NAME><ITEM_LIST><ITEM><TYPE>list"
	                      "</TYPE><NAME>item0</NAME><ATTR_LIST><ATTR><TYPE>float</TYPE><NAME>F</NAME><VALUE>1.5"
	                      "</VALUE></ATTR></ATTR_LIST></ITEM></ITEM_LIST></ATTR></ATTR_LIST></KORVATHEN></BWFXML>";
	vdfuzz::Bytes seed {1};
	// sizeof counts the literal's closing zero, so the - 1 leaves it out; fuzzOne appends its own.
	seed.insert (seed.end (), tracks, tracks + sizeof tracks - 1);
	seeds.push_back (seed);
}

} // namespace ixml_fuzz

VD_FUZZ_TARGET (ixml, ixml_fuzz::fuzzOne, ixml_fuzz::writeSeeds)
