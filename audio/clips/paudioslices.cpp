/*
 * Moves a slice list between its in-memory vector and three outside forms: an archive body, named
 * attributes, and the attribute set of an audio file. The archive body has no field names, so
 * store and load must keep the same order and widths. Both loaders empty the vector before
 * reading, while reading from a file builds a new list instead.
 */
#include "audio/clips/paudioslices.h"

#include "audioformats/files/attributeaccess.h"
#include "audioformats/files/audiofile.h"
#include "core/hostservices.h"
#include "audioformats/media/mediaattributes.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"

#include <algorithm>

// Registered under the name archives carry.
MetaClass PAudioSlices::metaClass (
    "AiffRexData", [] () -> FUnknown* { return static_cast<FObject*> (new PAudioSlices); }, nullptr,
    &CmObject::metaClass, 0);

namespace {

// The bytes one stored slice takes.
constexpr int64 kSliceBytes = 4 + 4 + 8;

// A frame value of a file truncated to int32; one out of range (or not a
// number) saturates instead of being undefined.
int32 truncatedFrame (double value)
{
	// NaN is the one value unequal to itself. It has to go first, because clamp lets it through
	// and casting it to int32 is undefined.
	if (!(value == value))
		return 0;
	// Both int32 limits are exact as doubles. The cast drops the fraction: 11025.9 gives 11025,
	// and 3e9 is held at 2147483647.
	return int32 (std::clamp (value, double (INT32_MIN), double (INT32_MAX)));
}

} // namespace

bool PAudioSlices::isEqual (const CmObject* other) const
{
	auto* o = FCast<PAudioSlices> (const_cast<CmObject*> (other));
	return o && o->tempo == tempo && o->ppqBase == ppqBase && o->slices == slices;
}

bool PAudioSlices::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	stream->writeDouble (tempo);
	stream->writeInt32 (ppqBase);
	stream->writeInt32 (int32 (slices.size ()));
	for (const Slice& s : slices)
	{
		stream->writeInt32 (s.position);
		stream->writeInt32 (s.length);
		stream->writeDouble (s.ppq);
	}
	// The single writes are not checked one by one; the archive's status answers for all of them.
	return archive.checkStatus () == 0;
}

// After a failure the previous content is gone, and the fields read up to that point stay in
// place.
bool PAudioSlices::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	int32 count = 0;
	slices.clear ();
	if (!stream->readDouble (tempo) || !stream->readInt32 (ppqBase) || !stream->readInt32 (count))
		return false;
	int64 left = streamBytesLeft (*stream);
	// A negative number of bytes left skips the size test. With 47 left, 47 / 16 gives 2, so a
	// count of 3 is refused. Negative counts must stop here, before the cast to size_t turns them
	// huge.
	if (count < 0 || (left >= 0 && int64 (count) > left / kSliceBytes))
		return false;
	slices.reserve (size_t (count));
	for (int32 i = 0; i < count; i++)
	{
		Slice s;
		if (!stream->readInt32 (s.position) || !stream->readInt32 (s.length) || !stream->readDouble (s.ppq))
			return false;
		slices.push_back (s);
	}
	return archive.checkStatus () == 0;
}

bool PAudioSlices::storeAttributes (FAttributes& attributes)
{
	attributes.setFloat ("Tempo", tempo);
	attributes.setInt ("PPQBase", ppqBase);
	for (const Slice& s : slices)
	{
		auto* set = new FAttributes;
		set->setInt ("Position", s.position);
		set->setInt ("Length", s.length);
		set->setFloat ("PPQ", s.ppq);
		attributes.addSubAttributes ("AIFREXSlice", set);
	}
	return true;
}

bool PAudioSlices::loadAttributes (FAttributes& attributes)
{
	slices.clear ();
	attributes.getDouble ("Tempo", tempo);
	attributes.getInt32 ("PPQBase", ppqBase);
	// The count is taken once, so an entry that comes back null uses up its turn and the loop
	// still ends.
	for (int32 n = attributes.countList ("AIFREXSlice"); n > 0; n--)
	{
		FAttributes* set = attributes.nextSubAttributes ("AIFREXSlice");
		if (!set)
			continue;
		Slice s;
		set->getInt32 ("Position", s.position);
		set->getInt32 ("Length", s.length);
		set->getDouble ("PPQ", s.ppq);
		slices.push_back (s);
		set->release ();
	}
	return true;
}

void PAudioSlices::writeToFileAttributes (const PAudioSlices& slices, AudioFile& file)
{
	Dovrel::IAttributes* set = &file.getAttributes ();
	auto* list = new UHostList;
	attrs::setObject (set, "AudioREXSliceList", static_cast<IList*> (list), 0);
	attrs::setFloat (set, "MusicalTempo", slices.tempo, 0);
	attrs::setInt (set, "MusicalPPQBase", slices.ppqBase, 1);
	for (const Slice& s : slices.slices)
	{
		auto* element = new Dovrel::PAttributes;
		list->add (static_cast<Dovrel::IAttributes*> (element));
		attrs::setFloat (element, "AudioMarkerStart", double (s.position), 0);
		attrs::setFloat (element, "AudioMarkerEnd", double (s.length), 0);
		attrs::setFloat (element, "AudioMarkerRefTime", s.ppq, 0);
		// Drops the reference from new, leaving the element to the list.
		element->release ();
	}
	file.markDirty ();
}

PAudioSlices* PAudioSlices::readFromFileAttributes (AudioFile& file)
{
	file.ensureHeader ();
	Dovrel::IAttributes* set = &file.getAttributes ();
	FUnknown* object = attrs::getObject (set, "AudioREXSliceList");
	IList* list = nullptr;
	if (!object || object->queryInterface (IList::iid, (void**)&list) != kResultOk || !list)
		return nullptr;
	int32 n = list->getCount ();
	if (n <= 0)
	{
		list->release ();
		return nullptr;
	}
	// n only reserves room; the list starts with no slices.
	auto* slices = new PAudioSlices (n);
	double tempo = 0;
	int64 base = 0;
	if (attrs::getFloat (set, "MusicalTempo", tempo))
		slices->tempo = tempo;
	if (attrs::getInt (set, "MusicalPPQBase", base))
		slices->ppqBase = int32 (base);
	// Entries that are not attribute sets are skipped, so the result may hold fewer than n slices,
	// or none, without being null.
	for (int32 i = 0; i < n; i++)
	{
		FUnknown* element = list->getAt (i);
		Dovrel::IAttributes* marker = nullptr;
		if (!element || element->queryInterface (Dovrel::IAttributes::iid, (void**)&marker) != kResultOk || !marker)
			continue;
		double start = 0, length = 0, ppq = 0;
		attrs::getFloat (marker, "AudioMarkerStart", start);
		attrs::getFloat (marker, "AudioMarkerEnd", length);
		attrs::getFloat (marker, "AudioMarkerRefTime", ppq);
		slices->addSlice (truncatedFrame (start), truncatedFrame (length), ppq);
		marker->release ();
	}
	list->release ();
	return slices;
}
