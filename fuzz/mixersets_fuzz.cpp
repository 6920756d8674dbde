// Stored mixer sets from outside bytes: the binary body older mixer state
// embeds (a counted list of bodies, read one after the other into one set),
// object records of the binary archive, and the attribute form (an XML
// document or a binary attribute set). What was read is used as a mixer
// window uses it: shown channels looked up, flags toggled, folders resized,
// copied and stored again.
//
// Input: one mode byte (bit 0 big-endian; bit 1 XML; bit 2 a counted list of
// bodies; bit 3 object records), then the bytes.
#include "attributesetinput.h"
#include "fuzzobjects.h"

#include "core/iptr.h"
#include "devices/mixer/pmixerset.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"

namespace mixersets_fuzz
{

constexpr const char8* kRoot = "PMixerSet";

void useSet (PMixerSet& set)
{
	set.getTitle ().text16 ();
	for (int32 n = 0; n <= set.countShownChannels (); n++)
		set.getChannelIndexOfShown (n);
	for (int32 f = 0; f < set.getFolderCount (); f++)
	{
		set.getFolderTitle (f);
		set.countHiddenInFolder (f);
		set.setChannelShown (f, 0, !set.isChannelShown (f, 0));
		set.setChannelFlag2 (f, 1, true);
		set.setFolderChannelCount (f, set.getFolderChannelCount (f) + 1);
	}
	IPtr<PMixerSet> copy = IPtr<PMixerSet>::adopt (set.clone ());
	FAttributes form;
	copy->storeAttributes (form);
	PMixerSet again;
	again.loadAttributes (form);
	FMemoryStream stream;
	again.writeBody (stream);
	stream.rewind ();
	PMixerSet reread;
	reread.readBody (stream);
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	if (in.mode & 8)
	{
		FNewArchive archive (&in.stream, false);
		std::vector<CmObject*> loaded;
		vdfuzz::readObjects (archive, nullptr, false, loaded);
		for (CmObject* object : loaded)
			if (auto* set = dynamic_cast<PMixerSet*> (object))
				useSet (*set);
		vdfuzz::releaseAll (loaded);
		return 0;
	}
	if (in.mode & 4)
	{
		// As the older mixer state holds them: a count, then that many bodies
		// read into one scratch set; a body that does not read ends the list.
		int32 count = 0;
		if (!in.stream.readInt32 (count))
			return 0;
		PMixerSet scratch;
		for (int32 i = 0; i < count && scratch.readBody (in.stream); i++)
			useSet (scratch);
		return 0;
	}
	FAttributes form;
	vdfuzz::readModeSet (in, kRoot, form);
	PMixerSet set;
	set.loadAttributes (form);
	useSet (set);
	return 0;
}

IPtr<PMixerSet> sampleSet ()
{
	auto set = IPtr<PMixerSet>::adopt (new PMixerSet (u"Stage Mix"));
	set->getLayout ().width = 900;
	set->addFolder (3, u"Inputs");
	set->addFolder (2, u"Groups");
	set->addFolder (0, u"Empty");
	set->setChannelShown (0, 1, false);
	set->setChannelFlag2 (1, 0, true);
	set->setFolderFlag (1, true);
	return set;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto set = sampleSet ();
	FAttributes form;
	set->storeAttributes (form);
	for (uint8_t mode : {0, 1, 2, 3})
		seeds.push_back (vdfuzz::modeSetSeed (mode, kRoot, form));
	for (uint8_t mode : {4, 5})
	{
		FMemoryStream stream;
		vdfuzz::beginModeSeed (stream, mode);
		stream.writeInt32 (2);
		set->writeBody (stream);
		PMixerSet plain;
		plain.writeBody (stream);
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
	for (uint8_t mode : {8, 9})
	{
		FMemoryStream stream;
		vdfuzz::beginModeSeed (stream, mode);
		{
			FNewArchive archive (&stream, true);
			archive.writeObject (set.get ());
		}
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
}

} // namespace mixersets_fuzz

VD_FUZZ_TARGET (mixersets, mixersets_fuzz::fuzzOne, mixersets_fuzz::writeSeeds)
