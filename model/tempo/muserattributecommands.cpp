/*
 * Edits a catalogue of user attributes for markers, and the value one marker holds for such an
 * attribute, as commands with doIt and undoIt. Where a constructor is given an ID string, it reads
 * the name and type from the catalogue, and later calls look up the present ID from that pair. A
 * removal passes itself to the catalogue, gathers marker values through rememberValue or
 * takeValue, and writes them back on undo under the ID found or made then. A value edit keeps one
 * marker's old raw value instead. Without a catalogue the definition edits fail, while a value
 * edit falls back on its original ID string.
 */
#include "model/tempo/muserattributecommands.h"

#include "model/data/mdatanode.h"
#include "model/tempo/mmarkertrack.h"
#include "model/tempo/pmarkerattributes.h"
#include "objects/cmcontainer.h"
#include "storage/fattributes.h"

#include <cstdlib>
#include <cstring>
#include <string>

DEFINE_COMMAND_CLASS (MAddUserAttributeCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MRemoveUserAttributeCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MChangeUserAttributeNameCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MChangeUserAttributeTypeCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MChangeAttributeCommand, &MCommand::metaClass, 0);

namespace
{

// The marker's stored value as it is, held; empty when absent.
HeldVariant rawUserValue (MMarkerEvent* marker, const char8* idString)
{
	// Handing the value over instead of copying it leaves one owner, the returned HeldVariant,
	// which clears it when destroyed.
	FVariant value;
	getMarkerUserRawValue (marker, idString, value);
	return HeldVariant::adopt (value);
}

} // namespace

// ---- MAddUserAttributeCommand ----

MAddUserAttributeCommand::MAddUserAttributeCommand (const char16* name, int32 type, PMarkerAttributeSettings* settings)
: name (name ? name : u""), type (type), settings (IPtr<PMarkerAttributeSettings>::share (settings))
{
}

bool MAddUserAttributeCommand::doIt ()
{
	if (!settings)
		return false;
	if (settings->findIDString (name.text16 (), type, true))
		return true;
	return settings->addUserAttribute (name.text16 (), type) != nullptr;
}

bool MAddUserAttributeCommand::undoIt ()
{
	if (!settings)
		return false;
	const char8* id = settings->findIDString (name.text16 (), type, false);
	// The ID is copied into a String first, as the pointer may refer to text that goes away with
	// the attribute. The null stands where a removal command passes itself to gather the values.
	return id && settings->removeUserAttribute (String (id).text8 (), nullptr);
}

// ---- MRemoveUserAttributeCommand ----

MRemoveUserAttributeCommand::MRemoveUserAttributeCommand (const char8* idString, PMarkerAttributeSettings* settings)
: settings (IPtr<PMarkerAttributeSettings>::share (settings))
{
	if (!settings)
		return;
	// Name and type are read now, because the ID string no longer finds the attribute once it is
	// removed.
	const char16* stored = settings->getNameOf (idString);
	name.assign (stored ? stored : u"");
	type = settings->getTypeOf (idString);
}

void MRemoveUserAttributeCommand::rememberValue (MMarkerEvent* marker, const FVariant& value)
{
	if (marker)
		removed.push_back ({IPtr<MMarkerEvent>::share (marker), HeldVariant (value)});
}

// The caller's variant ends up empty on both paths: handed over when there is a marker, cleared
// when there is none.
void MRemoveUserAttributeCommand::takeValue (MMarkerEvent* marker, FVariant& value)
{
	if (marker)
		removed.push_back ({IPtr<MMarkerEvent>::share (marker), HeldVariant::adopt (value)});
	else
		value.clear ();
}

bool MRemoveUserAttributeCommand::doIt ()
{
	if (!settings)
		return false;
	// A repeated do gathers the values afresh; without this the list would still hold those of the
	// do before.
	removed.clear ();
	const char8* id = settings->findIDString (name.text16 (), type, false);
	return id && settings->removeUserAttribute (String (id).text8 (), this);
}

bool MRemoveUserAttributeCommand::undoIt ()
{
	if (!settings)
		return false;
	// An attribute that already has this name and type is used as it is; a new one is made only
	// when none is found.
	const char8* id = settings->findIDString (name.text16 (), type, true);
	if (!id)
		id = settings->addUserAttribute (name.text16 (), type);
	if (!id)
		return false;
	const String key (id);
	for (const Removed& one : removed)
		setMarkerUserValue (one.marker.get (), key.text8 (), one.value.get ());
	return true;
}

void MRemoveUserAttributeCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	// Both methods that fill the list turn away a null marker, so one.marker needs no test. Three
	// markers under one parent add three events but a single node.
	for (const Removed& one : removed)
	{
		if (events)
			events->add (one.marker.get ());
		MDataNode* parent = one.marker->getParentNode ();
		if (nodes && parent && !nodes->contains (parent))
			nodes->add (parent);
	}
}

// ---- MChangeUserAttributeNameCommand ----

MChangeUserAttributeNameCommand::MChangeUserAttributeNameCommand (const char8* idString, const char16* newName,
                                                                  PMarkerAttributeSettings* settings)
: newName (newName ? newName : u""), settings (IPtr<PMarkerAttributeSettings>::share (settings))
{
	if (!settings)
		return;
	const char16* stored = settings->getNameOf (idString);
	oldName.assign (stored ? stored : u"");
	type = settings->getTypeOf (idString);
}

// The lookup needs the name the attribute has before the call: when A is renamed to B, doIt
// searches for A and undoIt for B.
bool MChangeUserAttributeNameCommand::doIt ()
{
	const char8* id = settings ? settings->findIDString (oldName.text16 (), type, true) : nullptr;
	return id && settings->renameUserAttribute (String (id).text8 (), newName.text16 ());
}

bool MChangeUserAttributeNameCommand::undoIt ()
{
	const char8* id = settings ? settings->findIDString (newName.text16 (), type, true) : nullptr;
	return id && settings->renameUserAttribute (String (id).text8 (), oldName.text16 ());
}

// ---- MChangeUserAttributeTypeCommand ----

MChangeUserAttributeTypeCommand::MChangeUserAttributeTypeCommand (const char8* idString, int32 newType,
                                                                  PMarkerAttributeSettings* settings)
: newType (newType), settings (IPtr<PMarkerAttributeSettings>::share (settings))
{
	if (!settings)
		return;
	const char16* stored = settings->getNameOf (idString);
	name.assign (stored ? stored : u"");
	oldType = settings->getTypeOf (idString);
}

// The type is part of the key, so doIt searches with oldType and undoIt with newType, each then
// setting the other.
bool MChangeUserAttributeTypeCommand::doIt ()
{
	const char8* id = settings ? settings->findIDString (name.text16 (), oldType, true) : nullptr;
	return id && settings->setUserAttributeType (String (id).text8 (), newType);
}

bool MChangeUserAttributeTypeCommand::undoIt ()
{
	const char8* id = settings ? settings->findIDString (name.text16 (), newType, true) : nullptr;
	return id && settings->setUserAttributeType (String (id).text8 (), oldType);
}

// ---- MChangeAttributeCommand ----

MChangeAttributeCommand::MChangeAttributeCommand (MMarkerEvent* marker, const char8* idString, const FVariant& value,
                                                  PMarkerAttributeSettings* settings)
: marker (IPtr<MMarkerEvent>::share (marker)), attribute (idString ? idString : ""),
  settings (IPtr<PMarkerAttributeSettings>::share (settings))
{
	wasAbsent = !hasMarkerUserValue (marker, idString);
	newValueEmpty = value.kind () == FVariant::kEmpty;
	type = settings ? settings->getTypeOf (idString) : -1;
	if (const char16* stored = settings ? settings->getNameOf (idString) : nullptr)
		name.assign (stored);
	// The value is converted once, here, to the attribute's type. For yes/no only a nonzero
	// integer counts as yes, so a float of 1.0 gives no; for a number, text gives 0. Other types,
	// and the -1 used without a catalogue, are kept as text: integer 7 becomes "7", and %g
	// shortens 1234567.0 to "1.23457e+06".
	switch (type)
	{
	case kMarkerAttributeYesNo: newFlag = value.kind () == FVariant::kInteger && value.intValue != 0; break;
	case kMarkerAttributeNumber:
		newNumber = value.kind () == FVariant::kFloat     ? value.floatValue
		            : value.kind () == FVariant::kInteger ? double (value.intValue)
		                                                   : 0.;
		break;
	default:
		if (value.kind () == FVariant::kString16)
			newText.assign (value.string16 ? value.string16 : u"");
		else if (value.kind () == FVariant::kString8)
			newText.assign (value.string8 ? value.string8 : "");
		else if (value.kind () == FVariant::kInteger)
			newText.format ("%lld", (long long)value.intValue);
		else if (value.kind () == FVariant::kFloat)
			newText.format ("%g", value.floatValue);
		break;
	}
}

// The pointer returned belongs to the catalogue or to the attribute member, so doIt and undoIt
// copy it before they change a value.
const char8* MChangeAttributeCommand::currentID ()
{
	if (attribute.isEmpty ())
		return nullptr;
	// Without a catalogue or a name (an attribute the catalogue did not
	// know) the ID string it was made for is all there is.
	if (!settings || name.isEmpty ())
		return attribute.text8 ();
	name.toWideString ();
	return settings->findIDString (name.text16 (), type, false);
}

bool MChangeAttributeCommand::doIt ()
{
	const char8* id = marker ? currentID () : nullptr;
	if (!id)
		return false;
	const String key (id); // the catalogue's string may move while values change
	undone = false;
	// Read again at every do, so an undo after a redo puts back what the marker held just before
	// that redo. This also replaces the wasAbsent found by the constructor.
	oldValue = rawUserValue (marker.get (), key.text8 ());
	wasAbsent = oldValue.isEmpty ();
	if (newValueEmpty)
		removeMarkerUserValue (marker.get (), key.text8 ());
	else if (type == kMarkerAttributeYesNo)
		setMarkerUserValue (marker.get (), key.text8 (), FVariant (int64 (newFlag ? 1 : 0)));
	else if (type == kMarkerAttributeNumber)
		setMarkerUserValue (marker.get (), key.text8 (), FVariant (newNumber));
	else
	{
		// newText may have been filled from 8-bit text or by format, so it is widened before
		// text16 is read. A null text16 is stored as an empty text, which differs from removing
		// the value.
		newText.toWideString ();
		setMarkerUserValue (marker.get (), key.text8 (), FVariant (newText.text16 () ? newText.text16 () : u""));
	}
	return true;
}

bool MChangeAttributeCommand::undoIt ()
{
	// The ID is tested before anything changes, so a failed undo leaves both the marker and the
	// undone flag as they were.
	const char8* id = marker ? currentID () : nullptr;
	if (!id)
		return false;
	const String key (id);
	undone = true;
	// A value that was absent is removed again and not written back as an empty one.
	if (wasAbsent)
		removeMarkerUserValue (marker.get (), key.text8 ());
	else
		setMarkerUserValue (marker.get (), key.text8 (), oldValue.get ());
	return true;
}

void MChangeAttributeCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	if (!marker)
		return;
	if (events)
		events->add (marker.get ());
	// The contains test keeps a parent that is already in the container from being added twice.
	MDataNode* parent = marker->getParentNode ();
	if (nodes && parent && !nodes->contains (parent))
		nodes->add (parent);
}
