// Attribute lists handed to plug-ins: a preset's attribute set (read from
// its binary form) copied into the plug-in's attribute list, then every
// entry read through the interface with buffers of several sizes, as a
// plug-in would, and the list copied.
//
// Input: one mode byte (bit 0 big-endian), then the set's bytes.
#include "streaminput.h"
#include "fuzzobjects.h"

#include "plugins/hosting/kpxhostobjects.h"
#include "storage/fbinarchive.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"

namespace plugattributes_fuzz {

void readEveryAttribute (Kpx::IAttributeList& list, FAttributes& set)
{
	char16 text[128];
	for (int32 i = 0; FStringIDAttribute* entry = set.entryAt (i); i++)
	{
		const char8* name = entry->getKey ();
		int64 integer = 0;
		double number = 0;
		list.getInt (name, integer);
		list.getFloat (name, number);
		for (uint32 bytes : {0u, 1u, 2u, 10u, 256u})
			list.getString (name, text, bytes);
		const void* data = nullptr;
		uint32 size = 0;
		if (list.getBinary (name, data, size) == kResultOk && size > 0)
			(void)static_cast<const volatile uint8*> (data)[size - 1];
	}
}

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	auto* set = new FAttributes;
	{
		FNewArchive embedding (&in.stream, false);
		FBinArchive reader (&in.stream, FBinArchive::kRead, &embedding);
		reader.readTopLevelSet (*set);
	}
	auto* list = new KpxAttributeList;
	list->copyAttributesFrom (*set);
	readEveryAttribute (*list, *set);
	KpxAttributeList* copy = list->clone ();
	readEveryAttribute (*copy, *set);
	copy->release ();
	list->release ();
	set->release ();
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	auto* preset = new FAttributes;
	preset->setText16 ("MediaName", u"Warm Plate");
	preset->setText8 ("PlugInCategory", "Fx|Reverb");
	preset->setInt ("ProgramIndex", 12);
	preset->setFloat ("Tempo", 120.5);
	const uint8 block[] = {1, 2, 3, 4, 5};
	preset->putBinary ("Block", block, 5, true);
	FAttributes* sample = vdfuzz::sampleAttributes ();
	for (FAttributes* set : {preset, sample})
		for (uint8_t mode : {0, 1})
		{
			FMemoryStream stream;
			vdfuzz::beginModeSeed (stream, mode);
			FBinArchive (&stream, FBinArchive::kWrite, nullptr).writeSet (*set);
			seeds.push_back (vdfuzz::bytesOf (stream));
		}
	sample->release ();
	preset->release ();
}

} // namespace plugattributes_fuzz

VD_FUZZ_TARGET (plugattributes, plugattributes_fuzz::fuzzOne, plugattributes_fuzz::writeSeeds)
