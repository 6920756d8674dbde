/*
 * Holds the values of a confirmation dialog with two options, two buttons and two texts, and
 * reacts to them by tag. The constructor adds the values first and then overlays the stored
 * options; a press on a button reaches updateFrom, which marks the dialog closed and, for ok,
 * writes the options back first. The pool is a borrowed pointer used again at that point, so it
 * has to outlive the dialog.
 */
#include "model/tempo/ptempodialogs.h"

#include "components/fdefaults.h"
#include "ui/values/ustringvalue.h"
#include "ui/values/uvalue.h"

DEFINE_ABSTRACT_FCLASS (PSetDefinitionFromTempoDialog, &UValueContainer::metaClass, 0);

namespace
{

constexpr const char8* kWriteKey = "WriteDestinationValue";
constexpr const char8* kAllTracksKey = "SetAllTracksToMusicalTimebaseValue";

} // namespace

FDefaultPool& PSetDefinitionFromTempoDialog::defaultPool ()
{
	return FDefaultPool::instance ();
}

void PSetDefinitionFromTempoDialog::installDefaults (FDefaultPool& pool)
{
	// Values already stored win: a user who saved 0 for the all-tracks option keeps 0, and only a
	// missing key gets 1.
	if (FDefaults* group = pool.findGroup (kGroup, 0, true))
	{
		group->setIntIfAbsent (kWriteKey, 0);
		group->setIntIfAbsent (kAllTracksKey, 1);
	}
}

PSetDefinitionFromTempoDialog::PSetDefinitionFromTempoDialog (const char16* selectedClips,
                                                              const char16* conflictedEvents, FDefaultPool* pool)
    : pool (pool)
{
	addIntValue (0, 1, this, kWriteDestination, "writeDestination");
	addIntValue (0, 1, this, kAllTracksMusical, "setAllTracksToMusicalTimebase");
	addBoolValue (this, kOk, "ok");
	addBoolValue (this, kCancel, "cancel");
	auto* clips = new UStringValue;
	clips->setText (String (selectedClips ? selectedClips : u""));
	addObject (clips, "selectedClipsString");
	auto* conflicts = new UStringValue;
	conflicts->setText (String (conflictedEvents ? conflictedEvents : u""));
	addObject (conflicts, "conflictedEventsString");

	// False here means that merely opening the dialog does not create the group; storeOptions
	// passes true.
	if (FDefaults* group = pool ? pool->findGroup (kGroup, 0, false) : nullptr)
	{
		int32 stored = 0;
		if (group->getInt (kWriteKey, stored))
			setIntValue (kWriteDestination, stored);
		if (group->getInt (kAllTracksKey, stored))
			setIntValue (kAllTracksMusical, stored);
	}
}

void PSetDefinitionFromTempoDialog::storeOptions ()
{
	if (FDefaults* group = pool ? pool->findGroup (kGroup, 0, true) : nullptr)
	{
		group->setInt (kWriteKey, isWriteDestination () ? 1 : 0);
		group->setInt (kAllTracksKey, isAllTracksMusical () ? 1 : 0);
	}
}

void PSetDefinitionFromTempoDialog::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (sender);
	if (!value)
		return;
	switch (value->getTag ())
	{
	// The ok value itself stays at 1, and that is what isConfirmed reads after closing.
	case kOk:
		storeOptions ();
		closed = true;
		break;
	case kCancel:
		closed = true;
		break;
	default:
		break;
	}
}
