/*
 * Connects time signature, tempo and marker events with the values an info view shows, in both
 * directions. findValue makes a value when it is first asked for and sets the controller as its
 * target; model data is written into it, and a change by the user comes back through updateFrom
 * and ends in a command. The editing flag keeps the two directions apart, so that showing a value
 * is not taken for an edit. A controller works on one event with its context or on the events of a
 * selection, and one-time hooks register a factory for either form.
 */
#include "editors/tempo/mmusicaleventcontrollers.h"

#include "components/fcomponentregistry.h"
#include "core/onetimeprocedure.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mmovecommands.h"
#include "model/context/meditcandidates.h"
#include "model/context/meditcontext.h"
#include "model/data/mobjectbehind.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tempo/mmarkertrack.h"
#include "model/tempo/mmusicalcommands.h"
#include "model/tempo/msignaturemoves.h"
#include "model/tempo/msignaturetrack.h"
#include "model/tempo/mtempotrack.h"
#include "transport/time/tmusicalvalues.h"
#include "transport/time/ttimevalue.h"
#include "ui/skins/uiwizard.h"
#include "components/applicationservices.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"
#include "ui/views/ubaseview.h"

#include <climits>
#include <cstring>

// Controllers have several FUnknown bases: the factories hand out the FObject face.
MetaClass MSignatureEventController::metaClass (
    "MSignatureEventController",
    [] () -> FUnknown* { return static_cast<FObject*> (new MSignatureEventController); }, nullptr,
    &MEventController::metaClass, 0);
MetaClass MTempoEventController::metaClass (
    "MTempoEventController", [] () -> FUnknown* { return static_cast<FObject*> (new MTempoEventController); },
    nullptr, &MEventInfoController::metaClass, 0);
MetaClass MMarkerEventController::metaClass (
    "MMarkerEventController", [] () -> FUnknown* { return static_cast<FObject*> (new MMarkerEventController); },
    nullptr, &MEventInfoController::metaClass, 0);

namespace {

const char16* translated (const char16* text)
{
	return translateSourceText (text);
}

// Distance between the bar numbers of the model and those displayed, 0 without a display link.
// refresh adds it and updateFrom subtracts it, so the two must use the same formula.
int32 displayBarOffset ()
{
	ITimeDisplayLink* link = TTimeValueBase::getDisplayLink ();
	return link ? link->getBarOffset () : 0;
}

constexpr FUID kSignatureControllerId{0x3A7C51D2, 0x48E14B0F, 0x9D26A1C3, 0x5B0E7F14};
constexpr FUID kSignatureMultiControllerId{0x4B8D62E3, 0x59F25C10, 0xAE37B2D4, 0x6C1F8025};
constexpr FUID kTempoControllerId{0x5C9E73F4, 0x6A036D21, 0xBF48C3E5, 0x7D209136};
constexpr FUID kTempoMultiControllerId{0x6DAF8405, 0x7B147E32, 0xC059D4F6, 0x8E31A247};
constexpr FUID kMarkerControllerId{0x7EB09516, 0x8C258F43, 0xD16AE507, 0x9F42B358};
constexpr FUID kMarkerMultiControllerId{0x8FC1A627, 0x9D36A054, 0xE27BF618, 0xA053C469};

// The result points at the bytes of a binary id and not at text, so it must not be read as a
// zero-terminated string.
const char* idOf (const FUID& id)
{
	return reinterpret_cast<const char*> (id.toTUID ());
}

} // namespace

// The hook's result is that of the registration, which is false when there is no component
// registry yet.
VD_ONE_TIME_HOOK (true, msignatureeventcontrollerHook, "MSignatureEventController", 50)
{
	return MSignatureEventController::registerComponents ();
}

VD_ONE_TIME_HOOK (true, mtempoeventcontrollerHook, "MTempoEventController", 50)
{
	return MTempoEventController::registerComponents ();
}

VD_ONE_TIME_HOOK (true, mmarkereventcontrollerHook, "MMarkerEventController", 50)
{
	return MMarkerEventController::registerComponents ();
}

//------------------------------------------------------------------------
// MSignatureEventController
//------------------------------------------------------------------------
MSignatureEventController::MSignatureEventController () = default;

MSignatureEventController::MSignatureEventController (MEvent* event, MContext* context)
: MEventController (event, context)
{
}

// The values and the watched node are left out on purpose of the copy: a value has one target, and
// the copy is not yet a dependent of the node. Both are set up when findValue is first called on
// the copy.
MSignatureEventController::MSignatureEventController (const MSignatureEventController& other)
: MEventController (other), selection (other.selection), editUnit (other.editUnit)
{
}

// The node and the values are reference counted and may outlive the controller, for example in a
// view. They must drop their pointers to it here, or a later change would call a destroyed object.
MSignatureEventController::~MSignatureEventController ()
{
	unwatchTrack ();
	if (barValue)
		barValue->setTarget (nullptr, 0, false);
	if (signatureValue)
		signatureValue->setTarget (nullptr, 0, false);
}

// Makes both values together. refresh relies on this: it tests barValue alone and then uses
// signatureValue as well.
void MSignatureEventController::ensureValues ()
{
	if (!barValue)
	{
		barValue = adoptPtr (new UIntValue (1, INT_MAX));
		barValue->setFlag8000 (true);
		barValue->setTarget (this, kBar, false);
	}
	if (!signatureValue)
	{
		signatureValue = adoptPtr (new TSignatureValue);
		signatureValue->setTarget (this, kSignature, false);
	}
}

UValue* MSignatureEventController::findValue (const char8* name)
{
	if (!name || (std::strcmp (name, "bar") != 0 && std::strcmp (name, "signature") != 0))
		return nullptr;
	// Noted before ensureValues, which would make the test useless. Watching and the first refresh
	// wait until a value exists, since refresh does nothing without one.
	const bool fresh = !barValue;
	ensureValues ();
	if (fresh)
	{
		watchTrack ();
		refresh ();
	}
	return std::strcmp (name, "bar") == 0 ? static_cast<UValue*> (barValue.get ()) : signatureValue.get ();
}

// The order matters: the old node is left while it is still known, then the context changes, then
// the new node is looked up. watchTrack returns at once while a node is watched, so without the
// first step the controller would stay with the old track.
void MSignatureEventController::setContext (MContext* newContext)
{
	unwatchTrack ();
	MEventController::setContext (newContext);
	watchTrack ();
	refresh ();
}

// Both arguments are needed for the selection form. If either is null, getShown falls back to the
// single event and its context.
void MSignatureEventController::setSelection (GSelection* newSelection, MEditUnit* unit)
{
	unwatchTrack ();
	selection = newSelection;
	editUnit = unit;
	watchTrack ();
	refresh ();
}

CmObject* MSignatureEventController::createTemplateView ()
{
	return UIWizard::current ().createTemplateView ("SignatureEventInfoView", static_cast<IController*> (this));
}

// Finds the event whose data is shown, with its context: the first candidate of the selection, or
// the controller's own event. The result is true only if both were found; on false one of the two
// outputs may still be set, so callers must go by the result.
bool MSignatureEventController::getShown (MTimeSignatureEvent*& shown, MContext*& shownContext) const
{
	shown = nullptr;
	shownContext = nullptr;
	if (editUnit && selection)
	{
		MEditCandidateList found;
		if (!editUnit->collectEventsInRange (found, selection) || found.count () == 0)
			return false;
		// Just the first candidate is looked at. If it is no time signature the result is false,
		// even when signatures follow it.
		shown = FCast<MTimeSignatureEvent> (found.getEvent (0));
		shownContext = found.getContext (0);
	}
	else
	{
		shown = FCast<MTimeSignatureEvent> (event.get ());
		shownContext = context;
	}
	return shown && shownContext;
}

void MSignatureEventController::watchTrack ()
{
	MTimeSignatureEvent* shown = nullptr;
	MContext* shownContext = nullptr;
	if (watchedNode || !getShown (shown, shownContext))
		return;
	// The node is held by reference while it is watched, so that unwatchTrack can still deregister
	// from it after the context has moved on.
	if ((watchedNode = IPtr<FObject>::share (shownContext->getDataNode ())))
		watchedNode->addDependent (this);
}

void MSignatureEventController::unwatchTrack ()
{
	if (watchedNode)
		watchedNode->removeDependent (this);
	watchedNode = nullptr;
}

// Copies the shown event into the values and sets which of them can be edited. With nothing to
// show, the values keep their last content.
void MSignatureEventController::refresh ()
{
	MTimeSignatureEvent* shown = nullptr;
	MContext* shownContext = nullptr;
	if (!barValue || !getShown (shown, shownContext))
		return;
	MEvent* track = shownContext->getTrackEvent ();
	const bool trackLocked = track && track->isLocked ();
	// The earlier state is put back at the end instead of a plain false, so a refresh that runs
	// inside an edit does not end the protection of that edit.
	const bool guarded = editing;
	editing = true; // what is shown is no edit
	// Model bars count from 0 and displayed bars from 1. With an offset of 2, model bar 4 is shown
	// as 7.
	barValue->setValue (int32 (shown->getBar () + displayBarOffset () + 1));
	// A position lock on the event blocks the bar alone; the signature can still be changed unless
	// the whole track is locked.
	barValue->setEnabled (!trackLocked && !(shown->getFlags () & MEvent::kPositionLocked));
	signatureValue->setRational (shown->getNumerator (), shown->getDenominator ());
	signatureValue->setEnabled (!trackLocked);
	editing = guarded;
}

// Turns the signature value into one undoable command on the shown event. It returns false without
// a command when nothing is shown, the track is missing or locked, or no command root is found.
bool MSignatureEventController::applySignature ()
{
	MTimeSignatureEvent* shown = nullptr;
	MContext* shownContext = nullptr;
	if (!getShown (shown, shownContext))
		return false;
	auto* track = FCast<MSignatureTrackEvent> (shownContext->getTrackEvent ());
	int32 n = 4, d = 4;
	signatureValue->getRational (&n, &d);
	// An unchanged signature is turned away here, so that confirming the same numbers leaves no
	// empty step in the command history.
	if (!track || track->isLocked () || (n == shown->getNumerator () && d == shown->getDenominator ()))
		return false;
	MRoot* root = commandRootOf (track);
	if (!root)
		return false;
	MCommandPreparer preparer (root);
	preparer.addCommand (new MTimeSignatureCommand (shown, track->getChildNode (), int16 (n), int16 (d)));
	return preparer.commit (translated (u"Modify Signature"));
}

// Takes a bar in model counting, from 0, and moves the shown event there. Other selected
// signatures are handed to the same move with the same distance.
bool MSignatureEventController::moveToBar (int64 bar)
{
	MTimeSignatureEvent* shown = nullptr;
	MContext* shownContext = nullptr;
	if (!getShown (shown, shownContext))
		return false;
	auto* track = FCast<MSignatureTrackEvent> (shownContext->getTrackEvent ());
	// Bar 0, the first one, is no valid target, so a signature cannot be moved onto the start. A
	// move to the present bar is refused as well.
	if (bar < 1 || bar == shown->getBar () || !track || track->isLocked ())
		return false;
	std::vector<MTimeSignatureEvent*> candidates;
	if (editUnit && selection)
	{
		MEditCandidateList found;
		editUnit->collectEventsInRange (found, selection);
		for (int32 i = 0; i < found.count (); i++)
			if (auto* signature = FCast<MTimeSignatureEvent> (found.getEvent (i)))
				candidates.push_back (signature);
	}
	else
		candidates.push_back (shown);
	// Distance and direction are measured from the shown event. From bar 4 to bar 6 gives 2 and 1,
	// from bar 4 to bar 1 gives -3 and -1.
	const int32 direction = bar < shown->getBar () ? -1 : 1;
	return signaturemoves::moveBy (track, candidates, bar - shown->getBar (), direction);
}

// Changes a value by steps as if the user had entered it: the notifying setters lead to
// updateFrom, which does the actual edit.
void MSignatureEventController::stepValue (const char8* name, int32 steps)
{
	if (!name || steps == 0)
		return;
	ensureValues ();
	// The step has to start from the model's present state; a value just made, or one left from
	// before, would give a wrong starting number.
	refresh ();
	if (std::strcmp (name, "bar") == 0)
		barValue->setValueAndNotify (barValue->getValue () + steps);
	else if (std::strcmp (name, "signature") == 0)
	{
		// Steps count in numerators and the denominator stays: 4/4 with -1 step asks for 3/4.
		int32 n = 4, d = 4;
		signatureValue->getRational (&n, &d);
		signatureValue->setRationalAndNotify (n + steps, d);
	}
}

// Receives changes of the two values and of the watched node. A value's change is applied to the
// model; any other sender just leads to a refresh.
void MSignatureEventController::updateFrom (CmObject* sender, int32 message)
{
	// A null sender has to go first, because values not made yet are null too and would match it
	// in the comparison below.
	if (editing || !sender)
		return;
	if (sender == barValue.get () || sender == signatureValue.get ())
	{
		// The command changes the track, which may report back while it still runs. Such messages
		// end at the test above, and one refresh follows when the edit is over.
		editing = true;
		// The reverse of the sum in refresh: with an offset of 2, an entered 9 becomes model bar
		// 6.
		if (sender == barValue.get ())
			moveToBar (int64 (barValue->getValue ()) - displayBarOffset () - 1);
		else
			applySignature ();
		editing = false;
	}
	// Runs after a refused edit too, so that the view returns to what the model holds instead of
	// keeping the rejected input.
	refresh ();
}

bool MSignatureEventController::registerComponents ()
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	if (!registry)
		return false;
	// The controller starts without a context, so it shows nothing until setContext supplies one.
	// An object of another type gives null.
	auto single = [] (FUnknown* object, FComponentDescription*, int64) -> FUnknown* {
		auto* signature = FCastUnknown<MTimeSignatureEvent> (object);
		return signature ? static_cast<FObject*> (new MSignatureEventController (signature, nullptr)) : nullptr;
	};
	// The object serves just as a type check. The controller is made empty and gets its events
	// later through setSelection.
	auto multiple = [] (FUnknown* object, FComponentDescription*, int64) -> FUnknown* {
		return FCastUnknown<MTimeSignatureEvent> (object) ? static_cast<FObject*> (new MSignatureEventController)
		                                                  : nullptr;
	};
	const bool a = registry->registerClass ("EventController", "MTimeSignatureEvent", 1, single,
	                                        idOf (kSignatureControllerId));
	const bool b = registry->registerClass ("MultiEventController", "MTimeSignatureEvent", 1, multiple,
	                                        idOf (kSignatureMultiControllerId));
	// Both registrations have run by now; combining them earlier with && would skip the second
	// when the first fails.
	return a && b;
}

//------------------------------------------------------------------------
// MTempoEventController
//------------------------------------------------------------------------
MTempoEventController::MTempoEventController ()
{
	setSkinTemplate ("TempoEventInfoView");
}

MTempoEventController::MTempoEventController (MEvent* event, MContext* context) : MEventInfoController (event, context)
{
	setSkinTemplate ("TempoEventInfoView");
}

// A value has one target: the copy makes its own values when asked.
MTempoEventController::MTempoEventController (const MTempoEventController& other) : MEventInfoController (other) {}

MTempoEventController::~MTempoEventController ()
{
	if (tempoValue)
		tempoValue->setTarget (nullptr, 0, false);
	if (typeValue)
		typeValue->setTarget (nullptr, 0, false);
}

// Makes just the value that was asked for, and passes unknown names, null included, to the base
// class. A value is returned even when no tempo event is there to fill it.
UValue* MTempoEventController::findValue (const char8* name)
{
	const bool tempo = name && std::strcmp (name, "value") == 0;
	const bool type = name && std::strcmp (name, "type") == 0;
	if (!tempo && !type)
		return MEventInfoController::findValue (name);
	MEvent* target = nullptr;
	MContext* targetContext = nullptr;
	const bool shown = getTarget (target, targetContext) && FCast<MTempoEvent> (target);
	if (tempo && !tempoValue)
	{
		tempoValue = adoptPtr (new TTempoValue);
		tempoValue->setTarget (this, kTempo, false);
		// Fills the new value at once; otherwise it would show its default until the next update.
		if (shown)
			updateValues (kTempo, target, targetContext);
	}
	if (type && !typeValue)
	{
		typeValue = adoptPtr (new UStringListValue);
		// The order is part of the meaning: index 0 stands for tempo type 0 and index 1 for the
		// others, as updateValues sets it, and createCommand passes the index on as the type.
		typeValue->appendString (translated (u"Jump"));
		typeValue->appendString (translated (u"Ramp"));
		typeValue->setTarget (this, kType, false);
		if (shown)
			updateValues (kType, target, targetContext);
	}
	return tempo ? static_cast<UValue*> (tempoValue.get ()) : typeValue.get ();
}

void MTempoEventController::updateFrom (CmObject* sender, int32 message)
{
	if (editing || !sender)
		return;
	if ((tempoValue && sender == tempoValue.get ()) || (typeValue && sender == typeValue.get ()))
	{
		// The cast is unchecked, but the comparison above has already shown that the sender is one
		// of the two values.
		editValue (static_cast<UValue*> (static_cast<FObject*> (sender)));
		return;
	}
	MEventInfoController::updateFrom (sender, message);
}

const char16* MTempoEventController::getCommandTitle (int32 tag)
{
	if (tag == kType)
		return translated (u"Change Tempo Type");
	if (tag == kTempo)
		return translated (u"Modify Tempo");
	return MEventInfoController::getCommandTitle (tag);
}

// Handles its own two tags here and leaves the rest to the base class. kAllValues does both, while
// a single own tag returns before the base class is reached.
void MTempoEventController::updateValues (int32 tag, MEvent* target, MContext* targetContext)
{
	auto* tempoEvent = FCast<MTempoEvent> (target);
	if (!tempoEvent || !targetContext)
		return;
	const bool all = tag == kAllValues;
	if (all || tag == kTempo || tag == kType)
	{
		const bool locked = trackLocked (targetContext);
		const bool guarded = editing;
		editing = true;
		if ((all || tag == kTempo) && tempoValue)
		{
			tempoValue->setFloatValue (tempoEvent->getTempo (), false);
			tempoValue->setEnabled (!locked);
		}
		if ((all || tag == kType) && typeValue)
		{
			typeValue->setValue (tempoEvent->getType () == 0 ? 0 : 1);
			// A position lock blocks the choice between jump and ramp, but not the tempo itself.
			typeValue->setEnabled (!locked && !(tempoEvent->getFlags () & MEvent::kPositionLocked));
		}
		editing = guarded;
		if (!all)
			return;
	}
	MEventInfoController::updateValues (tag, target, targetContext);
}

// Builds the command for one edited value and one target event. A null result means that there is
// nothing to do or that the edit is not possible; refused tells the caller about a tempo that was
// not accepted.
MCommand* MTempoEventController::createCommand (int32 tag, MEvent* target, MContext* targetContext, bool& refused,
                                                bool& done, MEvent* reference, MContext* referenceContext)
{
	refused = false;
	done = false;
	auto* tempoEvent = FCast<MTempoEvent> (target);
	// Covers the tags from kTempo to kType. Whatever in this range is not kType is treated as a
	// tempo edit, so a new tag placed between them would need its own branch.
	if (tag > kTempo - 1 && tag <= kType)
	{
		if (!tempoEvent || !targetContext || trackLocked (targetContext))
			return nullptr;
		MEvent* track = targetContext->getTrackEvent ();
		// The events lie in the track's child node; without a track event the context's data node
		// is used instead.
		MDataNode* node = track ? track->getChildNode () : targetContext->getDataNode ();
		bool invalid = false;
		if (tag == kType)
			return typeValue ? createTempoTypeCommand (tempoEvent, typeValue->getValue (), node, &invalid) : nullptr;
		if (!tempoValue)
			return nullptr;
		// The reference event is passed on as a tempo event, or as null if it is missing or of
		// another type.
		MCommand* made = createSetTempoCommand (tempoEvent, node, FCast<MTempoEvent> (reference), &invalid,
		                                        tempoValue->getFloatValue ());
		refused = invalid;
		return made;
	}
	return MEventInfoController::createCommand (tag, target, targetContext, refused, done, reference,
	                                            referenceContext);
}

// The answer depends on the name alone, not on the target, and other names get false without a
// question to the base class.
bool MTempoEventController::getProperty (const char8* name)
{
	return name && std::strcmp (name, "valueTypeDiscrete") == 0;
}

bool MTempoEventController::registerComponents ()
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	if (!registry)
		return false;
	auto single = [] (FUnknown* object, FComponentDescription*, int64) -> FUnknown* {
		auto* tempo = FCastUnknown<MTempoEvent> (object);
		return tempo ? static_cast<FObject*> (new MTempoEventController (tempo, nullptr)) : nullptr;
	};
	auto multiple = [] (FUnknown* object, FComponentDescription*, int64) -> FUnknown* {
		return FCastUnknown<MTempoEvent> (object) ? static_cast<FObject*> (new MTempoEventController) : nullptr;
	};
	const bool a = registry->registerClass ("EventController", "MTempoEvent", 1, single, idOf (kTempoControllerId));
	const bool b = registry->registerClass ("MultiEventController", "MTempoEvent", 2147483647, multiple,
	                                        idOf (kTempoMultiControllerId));
	// The tempo track's inspector: its event controller on the skin's view.
	auto inspector = [] (CmObject* model, void*) -> CmObject* {
		auto* track = FCast<MTempoTrackEvent> (static_cast<FObject*> (model));
		MEventController* controller = track ? track->getController () : nullptr;
		if (!controller)
			return nullptr;
		CmObject* view =
		    UIWizard::current ().createTemplateView ("TempoTrackInspectorView", static_cast<IController*> (controller));
		// Gives back the reference that getController handed over. This must wait until the view
		// has been made, since the controller could otherwise be destroyed while the template is
		// being built on it.
		controller->release ();
		return view;
	};
	// A view that is already registered counts as success, so a second call does not register it
	// again.
	const bool c = registry->hasView ("MTempoTrackEvent", "Inspector View") ||
	               registry->registerView ("MTempoTrackEvent", "Inspector View", inspector);
	return a && b && c;
}

//------------------------------------------------------------------------
// MMarkerEventController
//------------------------------------------------------------------------
MMarkerEventController::MMarkerEventController ()
{
	setSkinTemplate ("MarkerInfoView");
}

MMarkerEventController::MMarkerEventController (MEvent* event, MContext* context)
: MEventInfoController (event, context)
{
	setSkinTemplate ("MarkerInfoView");
}

// A value has one target: the copy makes its own ID value when asked.
MMarkerEventController::MMarkerEventController (const MMarkerEventController& other) : MEventInfoController (other) {}

MMarkerEventController::~MMarkerEventController ()
{
	if (idValue)
		idValue->setTarget (nullptr, 0, false);
}

// Only "id" is answered here, with a value from 1 to 10000 that is made on the first request;
// other names go to the base class.
UValue* MMarkerEventController::findValue (const char8* name)
{
	if (!name || std::strcmp (name, "id") != 0)
		return MEventInfoController::findValue (name);
	if (!idValue)
	{
		idValue = adoptPtr (new UIntValue (1, 10000));
		idValue->setFlag8000 (true);
		idValue->setTarget (this, kId, false);
		MEvent* target = nullptr;
		MContext* targetContext = nullptr;
		if (getTarget (target, targetContext))
			updateValues (kId, target, targetContext);
	}
	return idValue.get ();
}

void MMarkerEventController::updateFrom (CmObject* sender, int32 message)
{
	// Without the test of editing, the number written by updateValues could come back as an edit
	// by the user.
	if (!editing && idValue && sender == idValue.get ())
	{
		editValue (idValue.get ());
		return;
	}
	MEventInfoController::updateFrom (sender, message);
}

const char16* MMarkerEventController::getCommandTitle (int32 tag)
{
	return tag == kId ? translated (u"Set ID") : MEventInfoController::getCommandTitle (tag);
}

// A target that is no marker, or a missing context, ends the update before the base class is
// reached, so its values stay unchanged too.
void MMarkerEventController::updateValues (int32 tag, MEvent* target, MContext* targetContext)
{
	auto* marker = FCast<MMarkerEvent> (target);
	if (!marker || !targetContext)
		return;
	if ((tag == kAllValues || tag == kId) && idValue)
	{
		const bool guarded = editing;
		editing = true;
		idValue->setValue (marker->getId ());
		idValue->setEnabled (!trackLocked (targetContext));
		editing = guarded;
	}
	if (tag != kId)
		MEventInfoController::updateValues (tag, target, targetContext);
}

MCommand* MMarkerEventController::createCommand (int32 tag, MEvent* target, MContext* targetContext, bool& refused,
                                                 bool& done, MEvent* reference, MContext* referenceContext)
{
	refused = false;
	done = false;
	auto* marker = FCast<MMarkerEvent> (target);
	// The branch for kId below uses marker without a further test and relies on this line. Tags
	// below kId may go on to the base class with another kind of event.
	if (tag >= kId && !marker)
		return nullptr;
	if (!targetContext || trackLocked (targetContext))
		return nullptr;
	if (tag == kId)
	{
		// Entering the ID the marker already has makes no command.
		if (!idValue || idValue->getValue () == marker->getId ())
			return nullptr;
		auto* track = FCast<MMarkerTrackEvent> (targetContext->getTrackEvent ());
		return new MMarkerIdCommand (marker, track, idValue->getValue (), nullptr);
	}
	MCommand* command = MEventInfoController::createCommand (tag, target, targetContext, refused, done, reference,
	                                                         referenceContext);
	// The marker track takes no edit lock on its markers: refused, so that
	// the Lock menu shows the marker's own lock again at once instead of the
	// one chosen.
	if (tag == kLocked && !command)
		refused = true;
	return command;
}

// Both answers come from the current target, so without one the result is false for any name.
// "displayOnly" is the reverse of canMove: an event that cannot be moved answers true.
bool MMarkerEventController::getProperty (const char8* name)
{
	MEvent* target = nullptr;
	MContext* targetContext = nullptr;
	if (!name || !getTarget (target, targetContext))
		return false;
	if (std::strcmp (name, "zerolength") == 0)
		return target->isZeroLength ();
	if (std::strcmp (name, "displayOnly") == 0)
		return !target->canMove ();
	return false;
}

bool MMarkerEventController::registerComponents ()
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	if (!registry)
		return false;
	// As with the signature controller, the single form starts with its event but no context, and
	// the multiple form below starts empty after a mere type check.
	auto single = [] (FUnknown* object, FComponentDescription*, int64) -> FUnknown* {
		auto* marker = FCastUnknown<MMarkerEvent> (object);
		return marker ? static_cast<FObject*> (new MMarkerEventController (marker, nullptr)) : nullptr;
	};
	auto multiple = [] (FUnknown* object, FComponentDescription*, int64) -> FUnknown* {
		return FCastUnknown<MMarkerEvent> (object) ? static_cast<FObject*> (new MMarkerEventController) : nullptr;
	};
	const bool a = registry->registerClass ("EventController", "MMarkerEvent", 1, single, idOf (kMarkerControllerId));
	const bool b = registry->registerClass ("MultiEventController", "MMarkerEvent", 1, multiple,
	                                        idOf (kMarkerMultiControllerId));
	return a && b;
}
