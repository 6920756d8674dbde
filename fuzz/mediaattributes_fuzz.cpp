// Media attribute sets from files (audio files, presets, pool media): a set
// read from crafted bytes in its binary record form or as an XML attribute
// document, then read through its interface, copied into sets of both
// ownership modes, compared, merged and stored again.
//
// Input: one mode byte (bit 0 big-endian, bit 1 the XML form), then the bytes.
#include "streaminput.h"
#include "fuzzobjects.h"

#include "core/iptr.h"
#include "audioformats/media/mediaattributes.h"
#include "objects/cmstring.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fxmlarchive.h"

namespace mediaattributes_fuzz {

using Dovrel::PAttributes;

constexpr const char8* kRootName = "Fuzz";

void use (PAttributes& set)
{
	for (int32 i = 0; i < set.count (); i++)
	{
		int32 flags = 0;
		FVariant value;
		if (const char8* name = set.getAt (i, &flags, &value))
		{
			String key (name);
			set.has (key.text8 ());
			set.setFlags (key.text8 (), flags);
		}
		value.clear ();
	}
	auto owning = IPtr<PAttributes>::adopt (new PAttributes);
	auto sharing = IPtr<PAttributes>::adopt (new PAttributes (PAttributes::kShareObjects | PAttributes::kDropRemoved));
	Dovrel::copyAttributes (&set, owning.get (), true);
	Dovrel::copyAttributes (&set, sharing.get (), false);
	Dovrel::compareAttributes (&set, owning.get ());
	Dovrel::mergeAttributes (&set, sharing.get (), 7);
	set.compare (owning.get ());
	vdfuzz::exercise (&set);
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	const uint8_t mode = in.mode;
	FMemoryStream& stream = in.stream;

	auto set = IPtr<PAttributes>::adopt (new PAttributes);
	if (mode & 2)
	{
		auto record = IPtr<FAttributes>::adopt (new FAttributes);
		{
			FXmlArchive reader (&stream, FXmlArchive::kRead);
			reader.readSet (kRootName, *record);
		}
		set->loadAttributes (*record);
	}
	else
	{
		FNewArchive archive (&stream, false);
		set->load (archive);
	}
	use (*set);
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto set = IPtr<PAttributes>::adopt (new PAttributes);
	set->set ("AudioSampleRate", FVariant (int64 (48000)), 2);
	set->set ("AudioFrameFormat", FVariant (1.5), 1);
	set->set ("Artist", FVariant ("Ensemble"), 0);
	set->set ("Title", FVariant (u"\u00C9t\u00E9"), 0);
	set->set ("FilePath", FVariant ("/tmp/take.wav"), 8);
	set->set ("Note", FVariant (static_cast<FObject*> (new CmString ("kept")), false), 0);
	set->set ("Gone", FVariant (int64 (1)), 0);
	set->remove ("Gone");
	for (uint8_t mode : {0, 1})
	{
		FMemoryStream stream;
		vdfuzz::beginModeSeed (stream, mode);
		FNewArchive writer (&stream, true);
		set->store (writer);
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
	const uint8_t xmlMode = 2;
	auto record = IPtr<FAttributes>::adopt (new FAttributes);
	set->storeAttributes (*record);
	FMemoryStream stream;
	stream.writeRaw (&xmlMode, 1);
	FXmlArchive (&stream, FXmlArchive::kWrite).writeSet (kRootName, *record);
	seeds.push_back (vdfuzz::bytesOf (stream));
}

} // namespace mediaattributes_fuzz

VD_FUZZ_TARGET (mediaattributes, mediaattributes_fuzz::fuzzOne, mediaattributes_fuzz::writeSeeds)
