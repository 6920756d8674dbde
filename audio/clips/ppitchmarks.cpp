/*
 * Keeps a list of pitch marks (position, length, tonality) with a set of attributes about the
 * analysis, and registers the class as a component at start-up. The list travels in three forms: a
 * binary archive, an FAttributes tree, and an IAttributes queue for callers that hold only the
 * interface. Each form has its own pair of save and load methods, and a load replaces the marks in
 * the order read, without sorting them. The search for the nearest mark relies on that order being
 * ascending by position.
 */
#include "audio/clips/ppitchmarks.h"

#include "components/fcomponentregistry.h"
#include "core/fvariant.h"
#include "core/onetimeprocedure.h"
#include "storage/archiveobjects.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fstream.h"

#include <cstring>

// The cast goes through FObject because the class has several interface bases, which leaves a
// direct cast to FUnknown ambiguous.
MetaClass PPitchMarkList::metaClass (
    "PPitchMarkList", [] () -> FUnknown* { return static_cast<FObject*> (new PPitchMarkList); }, nullptr,
    &CmObject::metaClass, 3);

namespace {

// The bytes of one stored mark: position and length, then its tonality.
constexpr int64 kMarkBytes = 8 + 4 + 4;

FUnknown* createPitchMarks (FUnknown*, FComponentDescription*, int64)
{
	return static_cast<FObject*> (new PPitchMarkList);
}

OneTimeProcedure pitchMarkStartup (true, PPitchMarkList::registerComponent, "PPitchMarkList", 50);

// The integer of a queued or set value, or a float entry as a float.
bool numberOf (const FVariant& value, double& out)
{
	if (value.kind () == FVariant::kInteger)
		out = double (value.intValue);
	else if (value.kind () == FVariant::kFloat)
		out = value.floatValue;
	else
		return false;
	return true;
}

// The attribute set an object value holds, with a reference for the caller.
IAttributes* attributesIn (const FVariant& value)
{
	// Stays null when the value holds no object or the object has no such interface, so callers
	// test the result before they use and release it.
	IAttributes* set = nullptr;
	if (value.kind () == FVariant::kObject && value.object)
		value.object->queryInterface (IAttributes::iid, (void**)&set);
	return set;
}

} // namespace

bool PPitchMarkList::registerComponent ()
{
	const char* id = reinterpret_cast<const char*> (kClassID.toTUID ());
	FComponentRegistry* registry = FComponentRegistry::instance ();
	if (registry)
		registry->registerClass ("Audio Analysis Data", "PSOLA PitchMarks", 0x7fffffff, createPitchMarks, id);
	return true;
}

PPitchMarkList::PPitchMarkList () : analyzerInfo (new FAttributes)
{
	marks.reserve (10);
}

// The attribute set is copied, not shared: each list releases its own in the destructor, and a
// change to one list's set must not show in the other.
PPitchMarkList::PPitchMarkList (const PPitchMarkList& other)
: CmObject (other), IPitchMarks (), IPersistent (), IAnalysisData (), marks (other.marks),
  analyzerInfo (new FAttributes (*other.analyzerInfo))
{
}

PPitchMarkList::~PPitchMarkList ()
{
	analyzerInfo->release ();
}

tresult PPitchMarkList::queryInterface (const TUID iid, void** obj)
{
	if (IPitchMarks::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IPitchMarks*> (this);
		return kResultOk;
	}
	if (IPersistent::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IPersistent*> (this);
		return kResultOk;
	}
	if (IAnalysisData::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IAnalysisData*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (iid, obj);
}

// Only the exact class and the marks count; two lists with different analyzer attributes are still
// equal.
bool PPitchMarkList::isEqual (const CmObject* other) const
{
	auto* o = other ? FCast<PPitchMarkList> (const_cast<CmObject*> (other)) : nullptr;
	return o && o->getClassInfo () == getClassInfo () && o->marks == marks;
}

const PitchMark* PPitchMarkList::getMark (int32 index)
{
	return index >= 0 && index < getCount () ? &marks[size_t (index)] : nullptr;
}

// Searches forward from start. f ends as the last mark before the position (or start itself) and m
// is the one after it. With marks at 100, 200, 300 and position 240 from start 0, f is 1 and m is
// 2; the distances are 40 and 60, so the result is 1. At 250 the tie goes to the earlier mark. The
// result is -1 when start is out of range or no mark follows f.
int32 PPitchMarkList::findNearest (int64 position, int32 start)
{
	int32 count = getCount ();
	if (start < 0 || start >= count)
		return -1;
	int32 f = start;
	for (int32 i = start; i < count && marks[size_t (i)].position < position; i++)
		f = i;
	int32 m = std::min (count, f + 1);
	if (m == count)
		return -1;
	// Both distances in 128 bits: stored positions may lie anywhere in the
	// 64-bit range, where a 64-bit difference overflows and a 32-bit one
	// would take a far mark for a near one.
	const __int128 ahead = __int128 (marks[size_t (m)].position) - position;
	const __int128 behind = __int128 (position) - marks[size_t (f)].position;
	return ahead < behind ? m : f;
}

// A capacity below the present count drops the marks at the end, and a negative one empties the
// list. A larger one only reserves memory and leaves the count alone.
void PPitchMarkList::setCapacity (int32 n)
{
	if (n < int32 (marks.size ()))
		marks.resize (size_t (std::max (n, 0)));
	else
		marks.reserve (size_t (n));
}

// Takes a copy, so the caller keeps its own reference and later changes to its set do not reach
// the list.
void PPitchMarkList::setAnalyzerInfo (FAttributes& info)
{
	analyzerInfo->release ();
	analyzerInfo = new FAttributes (info);
}

IAttributes* PPitchMarkList::getAnalyzerInfo ()
{
	// No reference is added. The pointer is good only until the set is replaced, by
	// setAnalyzerInfo or by a load.
	return analyzerInfo;
}

tresult PPitchMarkList::getClassID (char* uid)
{
	// The caller's buffer must hold 16 bytes; the ID is the one the component is registered under.
	std::memcpy (uid, kClassID.toTUID (), 16);
	return kResultOk;
}

bool PPitchMarkList::store (FArchive& archive)
{
	// Count, positions with lengths and tonalities go out in one write.
	FMemoryStream body;
	// Must be set before the first write, since the bytes go to the archive's stream raw. Two
	// marks give 4 + 2 * 12 + 2 * 4 = 36 bytes.
	body.byteOrder = archive.getStream ()->byteOrder;
	body.writeInt32 (getCount ());
	for (const PitchMark& m : marks)
	{
		body.writeInt64 (m.position);
		body.writeFloat (m.length);
	}
	for (const PitchMark& m : marks)
		body.writeFloat (m.tonality);
	int64 size = body.getSize ();
	if (archive.getStream ()->writeRaw (body.getData (), size) != size)
		return false;
	return analyzerInfo->store (archive) && archive.checkStatus () == 0;
}

bool PPitchMarkList::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	int32 version = archive.getVersion ();
	int32 count = 0;
	// A count of zero or less fails here, before the present marks are touched.
	if (!stream->readInt32 (count) || count <= 0)
		return false;
	int64 left = streamBytesLeft (*stream);
	// Bounds the count by the bytes left before memory is reserved for it. With 40 bytes left,
	// version 2 has room for 40 / 16 = 2 marks and version 1 for 40 / 12 = 3. A negative remainder
	// skips the test.
	int64 perMark = version >= 2 ? kMarkBytes : 12;
	if (left >= 0 && int64 (count) > left / perMark)
		return false;
	marks.clear ();
	marks.reserve (size_t (count));
	bool ok = true;
	for (int32 i = 0; i < count && ok; i++)
	{
		PitchMark m;
		ok = stream->readInt64 (m.position) && stream->readFloat (m.length);
		if (ok)
			marks.push_back (m);
	}
	// The tonalities follow as a block after all positions and lengths, hence the second pass.
	// Version 1 has none, and the marks keep their initial tonality.
	for (size_t i = 0; version >= 2 && ok && i < marks.size (); i++)
		ok = stream->readFloat (marks[i].tonality);
	if (version >= 3 && ok)
	{
		// Read into a new set, so that a failed read leaves the present one in place.
		auto* info = new FAttributes;
		ok = info->load (archive);
		if (ok)
		{
			analyzerInfo->release ();
			analyzerInfo = info;
		}
		else
			info->release ();
	}
	return ok && archive.checkStatus () == 0;
}

bool PPitchMarkList::storeAttributes (FAttributes& attributes)
{
	for (const PitchMark& m : marks)
	{
		auto* set = new FAttributes;
		set->setInt ("PitchMark-Position", m.position);
		set->setFloat ("PitchMark-Length", m.length);
		set->setFloat ("Tonality", m.tonality);
		attributes.addSubAttributes ("PitchMark", set);
	}
	attributes.addSubAttributes ("analyzerInfo", new FAttributes (*analyzerInfo));
	return true;
}

// Strict: a mark that lacks one of its three entries ends the load with false, and the marks read
// before it stay in the list. Without "analyzerInfo" the present set is kept.
bool PPitchMarkList::loadAttributes (FAttributes& attributes)
{
	marks.clear ();
	for (int32 n = attributes.countList ("PitchMark"); n > 0; n--)
	{
		FAttributes* set = attributes.nextSubAttributes ("PitchMark");
		if (!set)
			return false;
		PitchMark m;
		double length = 0, tonality = 0;
		bool complete = set->getInt64 ("PitchMark-Position", m.position) && set->getDouble ("PitchMark-Length", length) &&
		                set->getDouble ("Tonality", tonality);
		// Released before the check, so that both ways out have given the reference back.
		set->release ();
		if (!complete)
			return false;
		m.length = float (length);
		m.tonality = float (tonality);
		marks.push_back (m);
	}
	if (FAttributes* info = attributes.nextSubAttributes ("analyzerInfo"))
	{
		setAnalyzerInfo (*info);
		info->release ();
	}
	return true;
}

// The entry names differ from those of storeAttributes ("position", not "PitchMark-Position"), so
// each form is read only by its own counterpart.
tresult PPitchMarkList::saveAttributes (IAttributes* attributes)
{
	if (!attributes)
		return kInvalidArgument;
	for (const PitchMark& m : marks)
	{
		auto* set = new FAttributes;
		set->setInt ("position", m.position);
		set->setFloat ("length", m.length);
		set->setFloat ("tonality", m.tonality);
		FVariant entry (static_cast<FUnknown*> (static_cast<IAttributes2*> (set)), true);
		attributes->queueTyped ("PitchMark", entry);
		entry.clear (); // releases the set unless the attributes took it over
	}
	FVariant info (static_cast<FUnknown*> (static_cast<IAttributes2*> (new FAttributes (*analyzerInfo))), true);
	attributes->setTyped ("analyzerInfo", info);
	info.clear ();
	return kResultOk;
}

// Lenient, unlike the FAttributes form: an entry that holds no attribute set is skipped, a missing
// number leaves the mark's initial value, and the result is still kResultOk.
tresult PPitchMarkList::loadAttributes (IAttributes* attributes)
{
	if (!attributes)
		return kInvalidArgument;
	marks.clear ();
	for (int32 n = attributes->countQueue ("PitchMark"); n > 0; n--)
	{
		FVariant value;
		if (attributes->unqueueTyped ("PitchMark", value) != kResultOk)
			break;
		IAttributes* set = attributesIn (value);
		// The variant can go now, as attributesIn gave the set a reference of its own.
		value.clear ();
		if (!set)
			continue;
		PitchMark m;
		FVariant entry;
		double number = 0;
		if (set->getTyped ("position", entry) == kResultOk && numberOf (entry, number))
			m.position = int64 (number);
		entry.clear ();
		if (set->getTyped ("length", entry) == kResultOk && numberOf (entry, number))
			m.length = float (number);
		entry.clear ();
		if (set->getTyped ("tonality", entry) == kResultOk && numberOf (entry, number))
			m.tonality = float (number);
		entry.clear ();
		set->release ();
		marks.push_back (m);
	}
	FVariant value;
	if (attributes->getTyped ("analyzerInfo", value) == kResultOk)
		if (IAttributes* info = attributesIn (value))
		{
			// setAnalyzerInfo copies an FAttributes, so a set of another implementation is passed
			// over and the present one stays.
			if (auto* plain = FCast<FAttributes> (asCmObject (info)))
				setAnalyzerInfo (*plain);
			info->release ();
		}
	value.clear ();
	return kResultOk;
}
