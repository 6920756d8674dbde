// The binary form of attribute sets inside object archives: a set read from
// crafted bytes, then used through its getters, cloned and written again.
//
// Input: one mode byte (bit 0 big-endian; bit 1: read again keeping the
// top-level set's nested sets as their bytes), then the set's bytes.
#include "streaminput.h"
#include "fuzzobjects.h"

#include "storage/fattributereader.h"
#include "storage/fattributes.h"
#include "storage/fbinarchive.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"

#include <string>
#include <vector>

namespace attributecodec_fuzz {

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::ModeStream in (data, size);
	FMemoryStream& stream = in.stream;

	auto* set = new FAttributes;
	{
		// Older files embed whole object records: they need the object archive.
		FNewArchive embedding (&stream, false);
		FBinArchive reader (&stream, FBinArchive::kRead, &embedding);
		reader.readTopLevelSet (*set);
		vdfuzz::exerciseSet (*set);
	}
	vdfuzz::exercise (set);
	if (in.mode & 2)
	{
		// Read again keeping the nested sets of the top-level set as their
		// bytes (as a project's read keeps a device's state), then used and
		// written through their trees.
		std::vector<std::string> names;
		for (int32 i = 0; i < set->countAttributes () && names.size () < 16; i++)
			if (const char8* name = set->getAttributeName (i))
				names.emplace_back (name);
		std::vector<const char8*> kept;
		for (const std::string& name : names)
			kept.push_back (name.c_str ());
		stream.rewind ();
		auto* again = new FAttributes;
		{
			FBinarySetScope keep (kept);
			FNewArchive embedding (&stream, false);
			FBinArchive reader (&stream, FBinArchive::kRead, &embedding);
			reader.readTopLevelSet (*again);
		}
		FMemoryStream written;
		FBinArchive::writeSetTo (&written, *again);
		vdfuzz::exerciseSet (*again);
		again->release ();
	}
	set->release ();
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	FAttributes* sample = vdfuzz::sampleAttributes ();
	std::vector<CmObject*> objects = vdfuzz::sampleObjects ();
	for (uint8_t mode : {0, 1, 2, 3})
	{
		FMemoryStream stream;
		vdfuzz::beginModeSeed (stream, mode);
		FBinArchive (&stream, FBinArchive::kWrite, nullptr).writeSet (*sample);
		seeds.push_back (vdfuzz::bytesOf (stream));

		// Every sample object's attribute form as a set of its own.
		for (CmObject* object : objects)
		{
			auto* set = new FAttributes;
			if (object->storeAttributes (*set))
			{
				FMemoryStream one;
				vdfuzz::beginModeSeed (one, mode);
				FBinArchive (&one, FBinArchive::kWrite, nullptr).writeSet (*set);
				seeds.push_back (vdfuzz::bytesOf (one));
			}
			set->release ();
		}
	}
	vdfuzz::releaseAll (objects);
	sample->release ();
}

} // namespace attributecodec_fuzz

VD_FUZZ_TARGET (attributecodec, attributecodec_fuzz::fuzzOne, attributecodec_fuzz::writeSeeds)
