/*
 * Runs two tempo dialogs whose fields are tagged values: the constructors create the values with
 * the dialog as their listener, and updateFrom acts on each edit by its tag. The first only
 * gathers two options and keeps them in the defaults on OK. The second holds a range (left, right)
 * and a scale factor, from which its length and end fields are worked out; an edit of one field
 * recalculates others, and Process hands range and factor to the tempo track. Start-up hooks fill
 * the defaults groups that the constructors read.
 */
#include "editors/tempo/ptempodialogs.h"

#include "components/fdefaults.h"
#include "core/onetimeprocedure.h"
#include "model/tempo/mtempotrack.h"
#include "transport/tgtransport.h"
#include "transport/time/ttimedomainvalue.h"
#include "transport/time/ttimelengthvalues.h"
#include "transport/time/ttimevalue.h"
#include "values/ufloatvalue.h"
#include "values/ustringvalue.h"
#include "ui/graphics/uscheme.h"
#include "values/uvalue.h"

DEFINE_ABSTRACT_FCLASS (PSetDefinitionFromTempoDialog, &UDialogController::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (ProcessTempoDialog, &UDialogController::metaClass, 0);

namespace
{

// Shared by the installed defaults, the constructor and storeOptions; all three must use the same
// keys or a stored choice is not found again.
constexpr const char8* kWriteKey = "WriteDestinationValue";
constexpr const char8* kAllTracksKey = "SetAllTracksToMusicalTimebaseValue";

} // namespace

// The settings groups of both dialogs get their defaults at start-up.
ONE_TIME_STARTUP (installSetDefinitionDefaults, "PSetDefinitionFromTempoDialog", 50)
{
	PSetDefinitionFromTempoDialog::installDefaults (FDefaultPool::instance ());
	return true;
}

ONE_TIME_STARTUP (installProcessTempoDefaults, "ProcessTempoDialog", 50)
{
	ProcessTempoDialog::installDefaults (FDefaultPool::instance ());
	return true;
}

FDefaultPool& PSetDefinitionFromTempoDialog::defaultPool ()
{
	return FDefaultPool::instance ();
}

// Runs at every start, so it fills in only absent keys and leaves a choice stored earlier as it
// is.
void PSetDefinitionFromTempoDialog::installDefaults (FDefaultPool& pool)
{
	if (FDefaults* group = pool.findGroup (kGroup, 0, true))
	{
		group->setIntIfAbsent (kWriteKey, 0);
		group->setIntIfAbsent (kAllTracksKey, 1);
	}
}

// Null texts show as empty strings. The pool may be null, and then options are neither read nor
// stored; otherwise it is kept as a plain pointer and used again on OK, so it has to outlive the
// dialog.
PSetDefinitionFromTempoDialog::PSetDefinitionFromTempoDialog (const char16* selectedClips,
                                                              const char16* conflictedEvents, FDefaultPool* pool)
    : UDialogController ("SetDefinitionFromTempoDialog", UScheme::getDialog ()), pool (pool)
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

	if (FDefaults* group = pool ? pool->findGroup (kGroup, 0, false) : nullptr)
	{
		// Reused for both keys, which works because it is read only after getInt has reported
		// success.
		int32 stored = 0;
		if (group->getInt (kWriteKey, stored))
			setIntValue (kWriteDestination, stored);
		if (group->getInt (kAllTracksKey, stored))
			setIntValue (kAllTracksMusical, stored);
	}
}

// Reached only through OK, so a cancelled dialog leaves the stored options untouched.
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
	// Senders that are not among this dialog's own values go to the base class; its own values end
	// here. Edits of the two options fall to the default case, since the values themselves hold
	// them until OK.
	if (!value || indexOfValue (value) < 0)
		return UDialogController::updateFrom (sender, message);
	switch (value->getTag ())
	{
	case kOk:
		storeOptions ();
		closed = true;
		closeDialog ();
		break;
	case kCancel:
		closed = true;
		closeDialog ();
		break;
	default:
		break;
	}
}

// ---- ProcessTempoDialog ----

namespace
{

// Null when the tag is unknown or its value has another type. The callers use the result
// unchecked, so every tag they ask for must be added in the constructor with exactly that type.
template <class T> T* valueOf (UValueContainer& container, int32 tag)
{
	return FCast<T> (container.findValueByTag (tag));
}

} // namespace

void ProcessTempoDialog::installDefaults (FDefaultPool& pool)
{
	if (FDefaults* group = pool.findGroup (kGroup, 0, true))
		group->setIntIfAbsent ("TimeFormat", 1);
}

// The track may be null; otherwise the dialog holds a reference until its destructor. All values
// must be added before setFactor and refresh, which look them up by tag, and the stored time
// format is set before refresh so that the fields first appear in it.
ProcessTempoDialog::ProcessTempoDialog (MTempoTrackEvent* track, FDefaultPool* pool)
    : UDialogController ("Process Tempo", UDelegatingScheme::current ()), track (track), pool (pool)
{
	if (track)
		track->addRef ();
	addValue (new TTimeValue (secondsDomain, false), this, kLeftPPQ, "LeftPPQ");
	addValue (new TTimeValue (secondsDomain, false), this, kRightPPQ, "RightPPQ");
	addValue (new TTimeValue (secondsDomain, false), this, kLeftTime, "LeftTime");
	addValue (new TTimeValue (secondsDomain, false), this, kRightTime, "RightTime");
	addValue (new TDiffTimeValue, this, kCurrentLength, "CurrentLength");
	addValue (new TDiffTimeValue, this, kNewLength, "NewLength");
	addValue (new TTimeValue (secondsDomain, false), this, kNewEndTime, "NewEndTime");
	addValue (new TTimeFormatValue (TTimeDomain::kSeconds, 1.), this, kTimeFormat, "TimeFormat");
	addFloatValue (this, kScaler, "Scaler", 0.2f, 5.f);
	addBoolValue (this, kProcess, "Process");
	addBoolValue (this, kExit, "Exit");
	setFactor (1.);
	if (FDefaults* group = pool ? pool->findGroup (kGroup, 0, false) : nullptr)
	{
		int32 stored = 0;
		if (group->getInt ("TimeFormat", stored))
			valueOf<TTimeFormatValue> (*this, kTimeFormat)->setValue (stored);
	}
	refresh ();
}

ProcessTempoDialog::~ProcessTempoDialog ()
{
	if (track)
		track->release ();
}

const TTimeDomain& ProcessTempoDialog::formatDomain ()
{
	return valueOf<TTimeFormatValue> (*this, kTimeFormat)->getDomain ();
}

// Lengths are differences of two results of this method, so both ends are always measured in the
// same unit.
double ProcessTempoDialog::inFormat (const TTime& time)
{
	return time.valueIn (formatDomain ());
}

float ProcessTempoDialog::getFactor ()
{
	return valueOf<UFloatValue> (*this, kScaler)->getFloat ();
}

void ProcessTempoDialog::setFactor (double factor)
{
	valueOf<UFloatValue> (*this, kScaler)->setFloat ((float)factor);
}

// Ticks of the transport's musical domain. From this call on, refresh takes the range from here
// and no longer from the locators.
void ProcessTempoDialog::setSelection (double leftTicks, double rightTicks)
{
	hasSelection = true;
	selectionLeft = leftTicks;
	selectionRight = rightTicks;
	refresh ();
}

// Starts over from the selection or the locators: positions typed into the dialog and a pending
// factor are dropped. Without a transport nothing changes.
void ProcessTempoDialog::refresh ()
{
	TGTransport* transport = TGTransport::current ();
	if (!transport)
		return;
	const TTimeDomain& musical = transport->getMusicalDomain ();
	left = TTime (musical, 0.);
	right = TTime (musical, 0.);
	if (hasSelection)
	{
		left.setValue (selectionLeft);
		right.setValue (selectionRight);
	}
	else
	{
		left.assign (transport->getLeftLocator ());
		right.assign (transport->getRightLocator ());
		// Reversed locators give an empty range at the left one: left 7680 and right 3840 both
		// become 7680, and Process is disabled.
		if (right.isLess (left))
			right = left;
	}
	for (int32 tag : {kLeftPPQ, kRightPPQ})
	{
		TTimeValue* value = valueOf<TTimeValue> (*this, tag);
		value->setDomain (musical);
		value->setTime (tag == kLeftPPQ ? left : right);
	}
	setFactor (1.);
	for (int32 tag : {kLeftTime, kRightTime})
	{
		TTimeValue* value = valueOf<TTimeValue> (*this, tag);
		value->setDomain (formatDomain ());
		value->setTime (tag == kLeftTime ? left : right);
	}
	// With factor 1 the new end equals the old one. It is set before refreshPartial, which derives
	// the new length from it.
	valueOf<TTimeValue> (*this, kNewEndTime)->setTime (right);
	refreshPartial ();
}

// Updates what depends on range, factor and new end, taking all three as they stand; a caller that
// changes one must store it first.
void ProcessTempoDialog::refreshPartial ()
{
	const double factor = getFactor ();
	// The exact comparison works because 1 has an exact float form, so a factor reset by setFactor
	// (1.) always disables Process.
	setEnabled (kProcess, !right.isLessOrEqual (left) && factor != 1.f);
	TTimeValue* newEnd = valueOf<TTimeValue> (*this, kNewEndTime);
	newEnd->setDomain (formatDomain ());
	TDiffTimeValue* current = valueOf<TDiffTimeValue> (*this, kCurrentLength);
	current->setDomain (formatDomain ());
	current->setTimes (left, right);
	TDiffTimeValue* wanted = valueOf<TDiffTimeValue> (*this, kNewLength);
	wanted->setDomain (formatDomain ());
	wanted->setTimes (left, newEnd->getTime ());
}

void ProcessTempoDialog::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (sender);
	if (!value || indexOfValue (value) < 0)
		return UDialogController::updateFrom (sender, message);
	const int32 tag = value->getTag ();
	switch (tag)
	{
	case kLeftPPQ:
	case kRightPPQ:
	{
		// A reference to the member, so the assignment moves the range itself; the other field of
		// the pair then shows the same position in its own domain.
		TTime& position = tag == kLeftPPQ ? left : right;
		position.assign (valueOf<TTimeValue> (*this, tag)->getTime ());
		valueOf<TTimeValue> (*this, tag == kLeftPPQ ? kLeftTime : kRightTime)->setTime (position);
		setFactor (1.);
		refreshPartial ();
		break;
	}
	case kLeftTime:
	case kRightTime:
	{
		TTime& position = tag == kLeftTime ? left : right;
		position.assign (valueOf<TTimeValue> (*this, tag)->getTime ());
		valueOf<TTimeValue> (*this, tag == kLeftTime ? kLeftPPQ : kRightPPQ)->setTime (position);
		setFactor (1.);
		refreshPartial ();
		break;
	}
	case kNewLength:
	{
		TDiffTimeValue* wanted = valueOf<TDiffTimeValue> (*this, kNewLength);
		const double length = inFormat (wanted->getEnd ()) - inFormat (wanted->getStart ());
		// Old length over new length: 8 s shortened to 4 s gives 2, a faster tempo. A zero length
		// gives 1 instead of a division by zero.
		setFactor (length == 0 ? 1. : (inFormat (right) - inFormat (left)) / length);
		// Must come before refreshPartial, which rebuilds the new length from this end and would
		// otherwise overwrite the typed length with the former one.
		valueOf<TTimeValue> (*this, kNewEndTime)->setTime (wanted->getEnd ());
		refreshPartial ();
		break;
	}
	case kNewEndTime:
	{
		// The same ratio from the end point: left 2, right 10 and new end 6 give 8 / 4 = 2.
		const double length = inFormat (valueOf<TTimeValue> (*this, kNewEndTime)->getTime ()) - inFormat (left);
		setFactor (length == 0 ? 1. : (float)((inFormat (right) - inFormat (left)) / length));
		refreshPartial ();
		break;
	}
	case kTimeFormat:
	{
		valueOf<TDiffTimeValue> (*this, kNewLength)->setDomain (formatDomain ());
		// The format is stored as soon as it is chosen, whether or not Process follows.
		if (FDefaults* group = pool ? pool->findGroup (kGroup, 0, true) : nullptr)
			group->setInt ("TimeFormat", valueOf<TTimeFormatValue> (*this, kTimeFormat)->getValue ());
		refresh ();
		break;
	}
	case kScaler:
	{
		const double factor = getFactor ();
		// The inverse of the new end's case: left 2, right 10 and factor 2 give 2 + 8 / 2 = 6. The
		// check on the factor keeps the division defined.
		const double end = inFormat (left) + (inFormat (right) - inFormat (left)) / (factor > 0 ? factor : 1.);
		const TTime newEnd (formatDomain (), end);
		valueOf<TTimeValue> (*this, kNewEndTime)->setTime (newEnd);
		refreshPartial ();
		break;
	}
	case kProcess:
		if (track)
		{
			// The transport is notified after the track has processed the range, not before.
			track->processTempo (left.getValue (), right.getValue (), getFactor ());
			if (TGTransport* transport = TGTransport::current ())
				transport->update (static_cast<FObject*> (static_cast<CmObject*> (track)), IDependent::kChanged);
		}
		// Brings the factor back to 1 when there is a transport, which disables Process, so a
		// second click does not scale the range again.
		refresh ();
		break;
	// A factor set but not processed is discarded; what Process has already done to the track
	// stays.
	case kExit:
		closed = true;
		closeDialog ();
		break;
	default:
		break;
	}
}
