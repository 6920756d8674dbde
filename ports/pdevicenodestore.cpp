// The stored forms of a device node: the short binary body inside an object
// archive, the attribute form, and parameter snapshots.
#include "ports/pdevicenode.h"

#include "core/iptr.h"
#include "ports/presets/ppresetbank.h"
#include "ports/presets/ppresetchoicevalue.h"
#include "objects/archivestring.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"
#include "storage/ibstream.h"
#include "components/hostbehaviour.h"

#include <cmath>

namespace {

// Written by store. readBody reads 2 and all higher numbers with the same layout, so a changed
// layout needs its own case there.
constexpr char kBodyVersion = 2;

/** What a binary body holds. */
struct StoredBody
{
	// Read first and kept when the rest of the body fails; load uses it even then.
	String name;
	bool hasPreset = false;
	int32 preset = 0;
};

/** Reads a body by the version rules: version 1 holds one archived object
 * (read and dropped) and nothing more; version 0 is read as version 2 when
 * the byte after it is below 2; 2 and higher hold the preset byte and,
 * after a 1, the preset number. False for a short or unknown body. */
bool readBody (FArchive& archive, StoredBody& body)
{
	if (!readStringFromArchive (body.name, archive))
		return false;
	FStream* stream = archive.getStream ();
	char version = 0;
	if (!stream->readInt8 (version))
		return false;
	if (version == 1)
	{
		// The object read comes with a reference, which is released at once. The archive's status
		// decides success, so a null object alone is no failure.
		if (CmObject* skipped = archive.readObjectEx (nullptr, true))
			skipped->release ();
		return archive.checkStatus () == 0;
	}
	if (version == 0)
	{
		char next = 0;
		if (!stream->readInt8 (next))
			return false;
		// The byte was only looked at. It is put back before the test, so the shared code below
		// reads it again as the preset byte. After a version of 0, a 1 and the number 5 give
		// preset 5, while a byte of 5 is refused.
		stream->seek (-1, IBStream::kSeekCur);
		if (next >= 2)
			return false;
	}
	char hasPreset = 0;
	if (!stream->readInt8 (hasPreset))
		return false;
	// Any byte other than 0 counts as a preset, and only then does a number follow.
	body.hasPreset = hasPreset != 0;
	if (body.hasPreset && !stream->readInt32 (body.preset))
		return false;
	return true;
}

} // namespace

//------------------------------------------------------------------------
// Binary body
//------------------------------------------------------------------------

bool PDeviceNode::store (FArchive& archive)
{
	// The order must match readBody: name, version byte, preset byte, and the number only after a
	// 1. A failed write is remembered in written, and the final answer also needs a clean archive
	// status.
	bool written = writeStringToArchive (displayName.getText (), archive);
	FStream* stream = archive.getStream ();
	written &= stream->writeInt8 (kBodyVersion);
	if (presetChoice)
		written &= stream->writeInt8 (1) && stream->writeInt32 (presetChoice->getValue ());
	else
		written &= stream->writeInt8 (0);
	return written && archive.checkStatus () == 0;
}

bool PDeviceNode::load (FArchive& archive)
{
	StoredBody body;
	const bool read = readBody (archive, body);
	// Done before the result is looked at, so a body that breaks off still gives the node whatever
	// name was read, possibly an empty one.
	setDisplayName (body.name.text16 ());
	if (!read)
		return false;
	// The number is read whether or not the node has a bank now, so the
	// body is consumed in step; without a bank the choice is not rebuilt.
	if (body.hasPreset)
		if (PPresetBank* bank = getPresetBank (false))
			setPresetChoiceValue (new PPresetChoiceValue (this, bank, body.preset));
	return true;
}

// Reads through the body only to move the archive past it; the node is not changed. The answer is
// true even for a short body.
bool PDeviceNode::skipStoredBody (FArchive& archive)
{
	StoredBody body;
	readBody (archive, body);
	return true;
}

//------------------------------------------------------------------------
// Attribute form
//------------------------------------------------------------------------

namespace {
constexpr const char8* kName = "DeviceNode Name";
// Tried by loadAttributes only when kName is missing; storeAttributes does not write it itself.
constexpr const char8* kOlderName = "Name";
constexpr const char8* kClassName = "ClassName";
constexpr const char8* kSelectedPreset = "Selected Preset";
constexpr const char8* kNodeFlags = "NodeFlags";
constexpr const char8* kClassIdCount = "NumberClassIDs";
constexpr const char8* kClassIdList = "ClassIDs";

} // namespace

bool PDeviceNode::storeAttributes (FAttributes& attributes)
{
	attributes.setText16 (kName, displayName.getText ().text16 ());
	attributes.setString (kClassName, className);
	bool written = FNode::storeAttributes (attributes);
	if (presetChoice)
		attributes.setInt (kSelectedPreset, presetChoice->getValue ());
	attributes.setInt (kNodeFlags, nodeFlags);
	// The count goes beside the list because loading reads exactly that many entries; two ids give
	// a 2 and two strings of digits.
	attributes.setInt (kClassIdCount, (int64)classIds.size ());
	for (const FUID& id : classIds)
	{
		char digits[FUID::kStringSize];
		id.toString (digits);
		written &= attributes.addString8 (kClassIdList, digits);
	}
	return written;
}

bool PDeviceNode::loadAttributes (FAttributes& attributes)
{
	// A gap is reported in the result but does not stop the loading: a node without a stored name
	// still gets its flags and class ids.
	bool complete = true;
	int32 preset = 0;
	if (attributes.getInt32 (kSelectedPreset, preset))
		if (PPresetBank* bank = getPresetBank (false))
			setPresetChoiceValue (new PPresetChoiceValue (this, bank, preset));

	String text;
	if (attributes.getString (kName, text) || attributes.getString (kOlderName, text))
		displayName.setText (text);
	else
		complete = false;
	if (attributes.getString (kClassName, text))
		className.assign (text);

	FNode::loadAttributes (attributes);
	// Has to follow the base class's load, which may bring an identifier. Only when there is still
	// none does the display name take its place.
	if (name.isEmpty () && !displayName.getText ().isEmpty ())
	{
		String identifier (displayName.getText ());
		setName (identifier.text8 ());
	}

	int32 flags = 0;
	// Missing flags reset the node to 0; flags it had before are not kept.
	nodeFlags = attributes.getInt32 (kNodeFlags, flags) ? flags : 0;

	int32 count = 0;
	if (attributes.getInt32 (kClassIdCount, count))
	{
		// Reached only when a count is stored, so older ids survive its absence, while a count of
		// 0 empties the list.
		classIds.clear ();
		attributes.resetList (kClassIdList);
		for (int32 i = 0; i < count; i++)
		{
			FUID id;
			// The first bad entry ends the reading and the ids before it stay. With a count of 3
			// and a broken second entry, one id is left and the result is false.
			if (!attributes.nextString (kClassIdList, text) || text.length () != 32 || !parseClassId (text.text8 (), id))
			{
				complete = false;
				break;
			}
			classIds.push_back (id);
		}
		attributes.resetList (kClassIdList);
	}
	return complete;
}

//------------------------------------------------------------------------
// Snapshots
//------------------------------------------------------------------------

namespace {
// The two lists run in parallel: entry n of the tags belongs to entry n of the values, so both
// must be added to and read together.
constexpr const char8* kTags = "Parameter Tags";
constexpr const char8* kValues = "Parameter Values";
constexpr const char8* kSubSnapshots = "SubSnapshots";
constexpr const char8* kSubName = "SubNodeName";
constexpr const char8* kSubIndex = "SubNodeIndex";
constexpr const char8* kSubClass = "SubNodeClass";

/** A user edit of the value from a normalized position; continuous values
 * take the position through their own mapping. */
void applyNormalized (UValue* value, double position)
{
	// Other types need an integer first: position 0.7 in a range of 0 to 100 is set as 70.
	if (value->getValueType () == UValueFlags::kFloatType)
		value->setNormalizedAndNotify ((float)position, true);
	else
		value->setValueAndNotify (PDeviceNode::normalizedToInteger (value, position));
}

// Without a host behaviour the answer is false, so a restore then defers its announcements
// whichever thread it runs on.
bool onMainThread ()
{
	IHostBehaviour* controller = hostBehaviour ();
	return controller && controller->isMainThread ();
}
} // namespace

// Without a filter, or when the filter accepts the node but counts no parameters for it, all
// parameters are stored. A positive count limits them to the filter's selection, and a refused
// node stores none of its own. Children are visited in each of these cases. True means that
// something was written somewhere in the subtree.
bool PDeviceNode::storeSnapshot (FAttributes& attributes, PParameterFilter* filter)
{
	bool written = false;
	bool writeAll = true;
	if (filter)
	{
		if (!filter->acceptsNode (this))
			writeAll = false;
		else if (filter->countParameters (this) > 0)
		{
			writeAll = false;
			std::vector<PParameterTagState> selected;
			filter->collectParameters (this, selected);
			for (const PParameterTagState& state : selected)
			{
				float position = state.value;
				if (!state.hasValue)
				{
					// The filter gave no position, so the current one is taken, or 0 for an
					// unknown tag. The tag is written in either case.
					UValue* value = getParameterValue (state.tag);
					position = value ? value->getNormalized () : 0.f;
				}
				attributes.addInt (kTags, state.tag);
				attributes.addFloat (kValues, position);
				written = true;
			}
		}
	}
	if (writeAll)
		for (int32 i = 0; i < countParameters (); i++)
		{
			const int32 tag = getParameterTag (i);
			// Ends this node's store before its children are reached; a parent then leaves the
			// whole sub-snapshot out.
			if (tag < 0)
				return false;
			if (UValue* value = getParameterValue (tag))
			{
				attributes.addInt (kTags, tag);
				attributes.addFloat (kValues, value->getNormalized ());
				written = true;
			}
		}
	for (int32 i = 0; i < countChildren (); i++)
	{
		auto* child = FCast<PDeviceNode> (getChild (i));
		if (!child)
			continue;
		auto sub = adoptPtr (new FAttributes);
		sub->setString (kSubName, String (child->getName ()));
		// Counts all children, also those that are no device nodes and are skipped above, because
		// the restore uses the number with getChild.
		sub->setInt (kSubIndex, i);
		sub->setString (kSubClass, child->getClassNameString ());
		// A child with nothing to store leaves no entry. On success detach hands the reference to
		// the list; otherwise sub frees the attributes.
		if (child->storeSnapshot (*sub, filter))
		{
			attributes.addSubAttributes (kSubSnapshots, sub.detach ());
			written = true;
		}
	}
	return written;
}

// The node's own parameters come first, and a bad entry among them ends the restore before any
// child is reached; values already set stay set. A failure in a child only turns the result false,
// and its siblings are still restored.
bool PDeviceNode::restoreSnapshot (FAttributes& attributes)
{
	// Off the main thread the changes are announced through the deferred
	// path, which the main thread delivers, never at once on this thread.
	const bool deferAnnouncements = !onMainThread ();
	attributes.resetList (kTags);
	attributes.resetList (kValues);
	bool restored = true;
	for (;;)
	{
		int32 tag = 0;
		double position = 0.;
		if (!attributes.nextInt32 (kTags, tag) || !attributes.nextFloat (kValues, position))
			break;
		// Positions from 0 to 1 inclusive pass. A NaN fails both comparisons and is refused like
		// an unknown tag.
		UValue* value = tag >= 0 && position >= 0. && position <= 1. ? getParameterValue (tag) : nullptr;
		if (!value)
		{
			restored = false;
			break;
		}
		// Remembered so that only a value in immediate mode is switched, and switched back right
		// after the edit; one that already defers is left alone.
		const bool immediate = (value->getFlags () & UValueFlags::kImmediateChanges) != 0;
		if (deferAnnouncements && immediate)
			value->setImmediateChanges (false);
		applyNormalized (value, position);
		if (deferAnnouncements && immediate)
			value->setImmediateChanges (true);
	}
	attributes.resetList (kTags);
	attributes.resetList (kValues);
	if (!restored)
		return false;

	const int32 count = attributes.countList (kSubSnapshots);
	attributes.resetList (kSubSnapshots);
	for (int32 s = 0; s < count; s++)
	{
		auto sub = IPtr<FAttributes>::adopt (attributes.nextSubAttributes (kSubSnapshots));
		String subName, subClass;
		int32 index = -1;
		// An entry that lacks one of its three fields is passed over, and the remaining ones are
		// still tried.
		if (!sub || !sub->getString (kSubName, subName) || !sub->getString (kSubClass, subClass) ||
		    !sub->getInt32 (kSubIndex, index))
		{
			restored = false;
			continue;
		}
		// The class must match in each try; the name counts only when asked for.
		auto fits = [&] (FNode* node, bool byName) {
			auto* child = FCast<PDeviceNode> (node);
			return child && child->getClassNameString ().compare (subClass) == 0 &&
			       (!byName || String (child->getName ()).compare (subName) == 0);
		};
		// Three tries, strictest first: the stored index with class and name, then any child with
		// both, then the stored index with the class alone. If "A" was stored at 0 and now stands
		// at 1, the second try finds it; if it was renamed in place, the third does.
		PDeviceNode* match = nullptr;
		if (fits (getChild (index), true))
			match = FCast<PDeviceNode> (getChild (index));
		for (int32 i = 0; !match && i < countChildren (); i++)
			if (fits (getChild (i), true))
				match = FCast<PDeviceNode> (getChild (i));
		if (!match && fits (getChild (index), false))
			match = FCast<PDeviceNode> (getChild (index));
		if (!match || !match->restoreSnapshot (*sub))
			restored = false;
	}
	attributes.resetList (kSubSnapshots);
	return restored;
}
