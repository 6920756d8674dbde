// The XML form of attribute sets (settings, attribute files, presets, the XML
// form of projects): a set or roots document read from crafted text, then
// used through its getters, its placeholders resolved, cloned and written.
//
// Input: one mode byte (bit 0 a roots document), then the document.
#include "fuzzobjects.h"

#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fxmlarchive.h"

namespace xmlarchive_fuzz {

constexpr const char8* kRootName = "Fuzz";

int fuzzOne (const uint8_t* data, size_t size)
{
	vdfuzz::Input input (data, size);
	const uint8_t mode = input.byte ();
	vdfuzz::Bytes body = input.rest ();
	body.push_back (0);
	FMemoryStream stream (body.data (), (int64)body.size () - 1);

	if (mode & 1)
	{
		FXmlArchive reader (&stream, FXmlArchive::kRead);
		reader.readRoots (kRootName);
		if (CmObject* object = reader.getRootObject ("object"))
		{
			vdfuzz::exercise (object);
			object->release ();
		}
		auto* target = new FAttributes;
		reader.loadRootAttributes ("attributes", target);
		vdfuzz::exercise (target);
		target->release ();
		return 0;
	}
	auto* set = new FAttributes;
	{
		FXmlArchive reader (&stream, FXmlArchive::kRead);
		reader.readSet (kRootName, *set);
	}
	vdfuzz::exerciseSet (*set);
	vdfuzz::exercise (set);
	set->release ();
	return 0;
}

void writeSeeds (std::vector<vdfuzz::Bytes>& seeds)
{
	FAttributes* sample = vdfuzz::sampleAttributes ();
	std::vector<CmObject*> objects = vdfuzz::sampleObjects ();
	const uint8_t setMode = 0, rootsMode = 1;
	{
		FMemoryStream stream;
		stream.writeRaw (&setMode, 1);
		FXmlArchive (&stream, FXmlArchive::kWrite).writeSet (kRootName, *sample);
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
	for (CmObject* object : objects)
	{
		FMemoryStream stream;
		stream.writeRaw (&rootsMode, 1);
		FXmlArchive writer (&stream, FXmlArchive::kWrite);
		writer.addRootObject ("object", object);
		writer.addRootAttributes ("attributes", object);
		writer.writeRoots (kRootName);
		seeds.push_back (vdfuzz::bytesOf (stream));
	}
	// The sample set cut short before its end tags (a file written in part)
	// and with a mangled attribute name: both are refused.
	{
		FMemoryStream stream;
		stream.writeRaw (&setMode, 1);
		FXmlArchive (&stream, FXmlArchive::kWrite).writeSet (kRootName, *sample);
		vdfuzz::Bytes whole = vdfuzz::bytesOf (stream);
		const std::string text (whole.begin (), whole.end ());
		const size_t end = text.rfind ("</");
		if (end != std::string::npos)
			seeds.emplace_back (whole.begin (), whole.begin () + (std::ptrdiff_t)end);
		const size_t name = text.find (" name=");
		if (name != std::string::npos)
		{
			vdfuzz::Bytes mangled = whole;
			mangled[name + 2] = '<';
			seeds.push_back (mangled);
		}
	}
	vdfuzz::releaseAll (objects);
	sample->release ();
}

} // namespace xmlarchive_fuzz

VD_FUZZ_TARGET (xmlarchive, xmlarchive_fuzz::fuzzOne, xmlarchive_fuzz::writeSeeds)
