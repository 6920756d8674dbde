/*
 * Shows the values of an audio event as editable fields and turns a changed field into a command
 * on the event or its clip. A field's value object is made when it is first looked up by name,
 * filled from the event and targeted back at the controller. A user's change arrives in
 * updateFrom, which hands it to the base class's editValue, and createCommand builds the command
 * from what the value objects then hold. The editing flag, shared with the base class, keeps
 * values filled by the controller from being taken for edits. Fields of other kinds go to the base
 * class.
 */
#include "audio/events/maudioeventcontroller.h"

#include "audio/clips/audioutilities.h"
#include "audio/clips/paudioclip.h"
#include "audio/clips/pdbvalue.h"
#include "audio/commands/maudioeventcommands.h"
#include "audio/commands/paudioclipcommands.h"
#include "audio/events/maudioevent.h"
#include "components/applicationservices.h"
#include "components/fcomponentregistry.h"
#include "core/onetimeprocedure.h"
#include "model/commands/mmovecommands.h"
#include "model/context/mcontext.h"
#include "model/data/mobjectbehind.h"
#include "transport/time/ttimevalue.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

// Several FUnknown bases: the factory hands out the FObject face.
MetaClass MAudioEventController::metaClass (
    "MAudioEventController", [] () -> FUnknown* { return static_cast<FObject*> (new MAudioEventController); }, nullptr,
    &MEventInfoController::metaClass, 0);

namespace {

constexpr const char8* kAudioEventInfoView = "AudioEventInfoView";
constexpr FUID kAudioEventControllerId{0x2E7A40C1, 0x95B84D2F, 0xA16C3E07, 0x5D9F28B4};

const struct
{
	int32 tag;
	const char8* name;
} kAudioNames[] = {{MAudioEventController::kFileName, "fileName"},
                   {MAudioEventController::kEventName, "eventName"},
                   {MAudioEventController::kSnapPoint, "snapPoint"},
                   {MAudioEventController::kVolume, "volume"},
                   {MAudioEventController::kFadeIn, "fadeIn"},
                   {MAudioEventController::kFadeOut, "fadeOut"},
                   {MAudioEventController::kFollowGlobalTranspose, "followGlobalTranspose"},
                   {MAudioEventController::kTune, "tune"}};

// A hundred whole cents, one semitone's worth: each pitch is the nearest semitone plus an offset
// in this range.
constexpr int32 kLowestTune = -49;
constexpr int32 kHighestTune = 50;

/** The snap point of the event in global seconds. */
double globalSnapOf (MAudioEvent* event, MContext* c)
{
	// The snap point counts from the event's start, so it is converted as an offset within the
	// event and not as a time of its own.
	return c->eventOffsetToGlobal (event, event->getSnapPoint ());
}

/** The cents of the event's pitch factor within its semitone. */
int32 centsOf (MAudioEvent* event)
{
	double rest = 1.;
	return audioutil::countCents (event->getPitchFactor (), rest);
}

int32 audioTagOf (const char8* name)
{
	// 0 stands for "not an audio field", also for a null name. Callers then pass the name on to
	// the base class.
	if (name)
		for (const auto& entry : kAudioNames)
			if (std::strcmp (entry.name, name) == 0)
				return entry.tag;
	return 0;
}

FUnknown* makeAudioEventController (FUnknown* object, FComponentDescription*, int64)
{
	// An object that is not an audio event gets no controller. The context is not known at this
	// point and stays null.
	auto* event = FCastUnknown<MAudioEvent> (object);
	return event ? static_cast<FObject*> (new MAudioEventController (event, nullptr)) : nullptr;
}

} // namespace

VD_ONE_TIME_HOOK (true, maudioeventcontrollerHook, "MAudioEventController", 50)
{
	return MAudioEventController::registerComponents ();
}

MAudioEventController::MAudioEventController ()
{
	setSkinTemplate (kAudioEventInfoView);
}

MAudioEventController::MAudioEventController (MEvent* event, MContext* context) : MEventInfoController (event, context)
{
	setSkinTemplate (kAudioEventInfoView);
}

// The value objects are not copied. Each one has a single target, so a copy makes its own on first
// use instead of sharing those that report to the other controller.
MAudioEventController::MAudioEventController (const MAudioEventController& other) : MEventInfoController (other) {}

MAudioEventController::~MAudioEventController ()
{
	// The value objects are counted and can be held elsewhere beyond this controller's life.
	// Clearing the target keeps them from reporting to a destroyed object.
	for (UValue* value : {static_cast<UValue*> (fileName.get ()), static_cast<UValue*> (eventName.get ()),
	                      static_cast<UValue*> (volume.get ()), static_cast<UValue*> (fadeIn.get ()),
	                      static_cast<UValue*> (fadeOut.get ()), static_cast<UValue*> (followGlobalTranspose.get ()),
	                      static_cast<UValue*> (snapPoint.get ()), static_cast<UValue*> (tune.get ())})
		if (value)
			value->setTarget (nullptr, 0, false);
}

bool MAudioEventController::registerComponents ()
{
	// The info line's controller of selected audio events is the editors'
	// ("MultiEventController"): it is this class on the line's own template.
	FComponentRegistry* registry = FComponentRegistry::instance ();
	if (!registry)
		return false;
	// An entry under the same id is removed first, so registering again replaces it instead of
	// adding a second one.
	registry->removeById (reinterpret_cast<const char*> (kAudioEventControllerId.toTUID ()));
	return registry->registerClass ("EventController", "MAudioEvent", 1, makeAudioEventController,
	                                reinterpret_cast<const char*> (kAudioEventControllerId.toTUID ()));
}

UValue* MAudioEventController::audioValueOf (int32 tag) const
{
	// Never creates anything: null means that the tag is not an audio one or that its value has
	// not been asked for yet. createCommand relies on this difference.
	switch (tag)
	{
		case kFileName: return fileName.get ();
		case kEventName: return eventName.get ();
		case kVolume: return volume.get ();
		case kFadeIn: return fadeIn.get ();
		case kFadeOut: return fadeOut.get ();
		case kFollowGlobalTranspose: return followGlobalTranspose.get ();
		case kSnapPoint: return snapPoint.get ();
		case kTune: return tune.get ();
		default: return nullptr;
	}
}

UValue* MAudioEventController::ensureAudioValue (int32 tag)
{
	if (UValue* existing = audioValueOf (tag))
		return existing;
	MEvent* target = nullptr;
	MContext* targetContext = nullptr;
	const bool shown = getTarget (target, targetContext);
	UValue* made = nullptr;
	switch (tag)
	{
		case kFileName: fileName = adoptPtr (new UStringValue); made = fileName.get (); break;
		case kEventName: eventName = adoptPtr (new UStringValue); made = eventName.get (); break;
		case kVolume: volume = adoptPtr (new PDbValue (-60.f, 24.f)); made = volume.get (); break;
		case kSnapPoint: snapPoint = adoptPtr (new TTimeValue (secondsDomain, false)); made = snapPoint.get (); break;
		case kTune:
			// A typed word or a figure outside -49..50 is refused and told (the
			// plain whole number read "abc" as 0 cents).
			tune = adoptPtr (new UIntEntryValue (kLowestTune, kHighestTune, 0, u"the fine tune"));
			made = tune.get ();
			break;
		case kFadeIn:
		case kFadeOut:
		{
			// A fade length needs the event it is measured on.
			if (!shown || !targetContext)
				return nullptr;
			// Nothing is stored when the event or context is missing, so a later lookup tries
			// again. A fade-in is measured forwards from the event's start, a fade-out backwards
			// from its end.
			auto value = adoptPtr (new MRelativeTimeValue (
			    target, targetContext, tag == kFadeIn ? MRelativeTimeValue::kForwardFromStart : MRelativeTimeValue::kBackwardFromEnd,
			    true));
			(tag == kFadeIn ? fadeIn : fadeOut) = value;
			made = value.get ();
			break;
		}
		case kFollowGlobalTranspose:
		{
			// The order of the entries matters: index 0 means that the clip's transpose lock is
			// on, index 1 that it is off. updateValues and createCommand both count on it.
			followGlobalTranspose = adoptPtr (new UStringListValue);
			followGlobalTranspose->appendString (getTranslatedLiteral ("Independent"));
			followGlobalTranspose->appendString (getTranslatedLiteral ("Follow"));
			made = followGlobalTranspose.get ();
			break;
		}
		default: return nullptr;
	}
	// The member is set before this point, because updateValues fills only values it finds there.
	// Without a target event the new value keeps its initial content.
	made->setTarget (this, tag, false);
	if (shown)
		updateValues (tag, target, targetContext);
	return made;
}

UValue* MAudioEventController::findValue (const char8* name)
{
	if (const int32 tag = audioTagOf (name))
		return ensureAudioValue (tag);
	return MEventInfoController::findValue (name);
}

void MAudioEventController::updateFrom (CmObject* sender, int32 message)
{
	// The sender must be the very object kept here, not just one with the same tag, as tags are
	// plain numbers that another value could carry too.
	if (auto* value = sender ? FCast<UValue> (sender) : nullptr; value && audioValueOf (value->getTag ()) == value)
	{
		// While the controller itself fills the values, their notifications end here. They are not
		// passed to the base class either, which does not know these values.
		if (!editing)
			editValue (value);
		return;
	}
	MEventInfoController::updateFrom (sender, message);
}

const char16* MAudioEventController::getCommandTitle (int32 tag)
{
	switch (tag)
	{
		case kFileName:
		case kEventName: return getTranslatedLiteral ("Set Event Description");
		case kVolume: return getTranslatedLiteral ("Set Volume");
		case kFadeIn: return getTranslatedLiteral ("Modify Fade In");
		case kFadeOut: return getTranslatedLiteral ("Modify Fade Out");
		case kFollowGlobalTranspose: return getTranslatedLiteral ("Set Follow Global Transpose");
		case kSnapPoint: return getTranslatedLiteral ("Move Events");
		case kTune: return getTranslatedLiteral ("Set Fine-Tune");
		default: return MEventInfoController::getCommandTitle (tag);
	}
}

void MAudioEventController::updateValues (int32 tag, MEvent* target, MContext* c)
{
	MEventInfoController::updateValues (tag, target, c);
	auto* event = target ? FCast<MAudioEvent> (target) : nullptr;
	if (!event || !c)
		return;
	const bool all = tag == kAllValues;
	// A locked track or a locked event disables the fields. The snap point has its own rule below,
	// which also heeds the position lock, and fades and tune are disabled for a muted event too.
	const bool locked = trackLocked (c) || (target->getFlags () & MEvent::kLocked);
	// The former state is kept and put back at the end, so a refresh that runs inside another
	// guarded step does not lift that step's guard.
	const bool guarded = editing;
	editing = true; // what is shown is no edit
	if ((all || tag == kFileName) && fileName)
	{
		// This is the combined name: a description "Take" on a clip named "Vox" shows as "Take
		// (Vox)", and the clip's name stands alone without a description.
		const char16* name = event->getNodeName ();
		fileName->setText (String (name ? name : u""));
		fileName->setEnabled (!locked);
	}
	if ((all || tag == kEventName) && eventName)
	{
		const char16* description = event->getDescriptionText ();
		const char16* name = event->getNodeName ();
		eventName->setText (String (description && *description ? description : name ? name : u""));
		eventName->setEnabled (!locked);
	}
	if ((all || tag == kVolume) && volume)
	{
		volume->setValue (float (PDbValue::gainToDb (event->getVolume ())));
		volume->setEnabled (!locked);
	}
	for (const auto& [fadeTag, value, length] :
	     {std::tuple {kFadeIn, fadeIn.get (), event->getFadeInLength ()}, std::tuple {kFadeOut, fadeOut.get (), event->getFadeOutLength ()}})
		if ((all || tag == fadeTag) && value)
		{
			// The event comes first, since the length set next is measured on it. The event stores
			// fade lengths in its own domain, the field works in global time.
			value->setEvent (target, c);
			value->setRelative (c->toGlobalLength (target, length));
			value->setEnabled (!locked && !target->isMuted ());
		}
	if ((all || tag == kFollowGlobalTranspose) && followGlobalTranspose)
	{
		PAudioClip* clip = event->getClip ();
		// An event without a clip shows "Follow", but the field is disabled because the lock
		// belongs to the clip.
		followGlobalTranspose->setValue (clip && clip->hasTransposeLock () ? 0 : 1);
		followGlobalTranspose->setEnabled (!locked && clip);
	}
	if ((all || tag == kSnapPoint) && snapPoint)
	{
		snapPoint->setTime (TTime (secondsDomain, globalSnapOf (event, c)));
		snapPoint->setEnabled (!trackLocked (c) && !(target->getFlags () & (MEvent::kPositionLocked | MEvent::kLocked)));
	}
	if ((all || tag == kTune) && tune)
	{
		tune->setValue (std::clamp (centsOf (event), kLowestTune, kHighestTune));
		tune->setEnabled (!locked && !target->isMuted ());
	}
	editing = guarded;
}

MCommand* MAudioEventController::createCommand (int32 tag, MEvent* target, MContext* c, bool& refused, bool& done,
                                                MEvent* reference, MContext* referenceContext)
{
	// Both flags are reset first, so a null result on its own means that there is nothing to
	// change or that the edit is not possible. Only a move before time 0 sets refused in this
	// method.
	refused = false;
	done = false;
	// The new setting is read from the value object, so a tag without one cannot be handled here
	// and goes to the base class.
	if (!audioValueOf (tag))
		return MEventInfoController::createCommand (tag, target, c, refused, done, reference, referenceContext);
	auto* event = target ? FCast<MAudioEvent> (target) : nullptr;
	if (!event || !c || trackLocked (c) || (target->getFlags () & MEvent::kLocked))
		return nullptr;
	MDataNode* node = event->getParentNode ();
	PAudioClip* clip = event->getClip ();
	auto* referenceEvent = reference ? FCast<MAudioEvent> (reference) : nullptr;
	// In relative mode the reference event itself takes the typed value as it stands, and the
	// other events follow its change.
	const bool relative = referenceEvent && referenceContext && referenceEvent != event;
	switch (tag)
	{
		case kFileName:
		{
			// Through the pool, which refuses separators and "..".
			const String& name = fileName->getText ();
			// Compared with the text on show, which can include the description. Leaving the field
			// untouched therefore renames nothing.
			const char16* current = event->getNodeName ();
			if (!clip || name.isEmpty () || (current && name == String (current)))
				return nullptr;
			return new MAudioClipRenameCommand (clip, name.text16 ());
		}
		case kEventName: return new MAEDescriptionCommand (event, node, eventName->getText ().text16 ());
		case kVolume:
		{
			// The field holds decibels, the event a gain factor. A difference below 1e-9 counts as
			// unchanged and leaves no command behind.
			const double gain = PDbValue::dbToGain (volume->getValue ());
			return std::fabs (gain - event->getVolume ()) < 1e-9 ? nullptr : new MAudioVolumeCommand (event, node, gain);
		}
		case kFadeIn:
		case kFadeOut:
		{
			if (target->isMuted ())
				return nullptr;
			MRelativeTimeValue* value = tag == kFadeIn ? fadeIn.get () : fadeOut.get ();
			// The field's global length goes back into the event's domain, and a negative length
			// becomes 0, which means no fade.
			const double local = std::max (0., c->toLocalLength (target, value->getRelative ()));
			if (tag == kFadeIn)
				return new MFadeInLengthCommand (event, node, local);
			return new MFadeOutLengthCommand (event, node, local);
		}
		case kFollowGlobalTranspose:
		{
			const bool lock = followGlobalTranspose->getValue () == 0;
			if (!clip || clip->hasTransposeLock () == lock)
				return nullptr;
			return new PAudioClipTransposeLockCommand (clip, lock);
		}
		case kSnapPoint:
		{
			// The event moves so that its snap point lands on the typed time;
			// in relative mode each event moves by the reference's distance.
			if (target->getFlags () & MEvent::kPositionLocked)
				return nullptr;
			// With the snap point at 5 s and the start at 4 s, typing 7 s moves the start to 4 +
			// (7 - 5) = 6 s. In relative mode with the reference's snap point at 3 s, typing 4 s
			// gives 4 + (5 - 3) = 6 s here, so both events move by 1 s.
			const double current = globalSnapOf (event, c);
			double wanted = snapPoint->getTime ().seconds ();
			if (relative)
				wanted += current - globalSnapOf (referenceEvent, referenceContext);
			const double start = c->toLocalTime (c->getGlobalStart (target) + (wanted - current));
			if (start < 0.)
			{
				// The start cannot lie before 0 in the event's list. The flag tells the caller
				// that the edit was turned down, not merely without effect.
				refused = true;
				return nullptr;
			}
			if (std::fabs (start - target->getStart ()) < 1e-12)
				return nullptr;
			return new MMoveInsideCommand (event, node, event->getPriority (), -1, start);
		}
		case kTune:
		{
			if (target->isMuted ())
				return nullptr;
			// In relative mode the event keeps its distance to the reference: with the reference
			// at 10 cents and this event at 30, typing 15 gives 15 + 30 - 10 = 35, a change of 5
			// for both.
			int32 cents = tune->getValue ();
			if (relative)
				cents += centsOf (event) - centsOf (referenceEvent);
			double reduced = 1.;
			// Only the cents are replaced, the whole semitones of the present pitch stay. Two
			// semitones up with 10 cents typed gives a factor of about 1.129.
			const double semitones = audioutil::semitoneRatio (audioutil::countSemitones (event->getPitchFactor (), reduced));
			const double factor = audioutil::centsToRatio (cents) * semitones;
			return factor == event->getPitchFactor () ? nullptr : new PAudioPitchCommand (event, node, factor);
		}
		default: return nullptr;
	}
}

void MAudioEventController::stepValue (const char8* name, int32 steps)
{
	const int32 tag = audioTagOf (name);
	// The names and the transpose choice have no steps here and go to the base class, like names
	// that are not audio fields.
	if (tag != kSnapPoint && tag != kVolume && tag != kTune && tag != kFadeIn && tag != kFadeOut)
	{
		MEventInfoController::stepValue (name, steps);
		return;
	}
	UValue* value = ensureAudioValue (tag);
	if (!value || steps == 0)
		return;
	switch (tag)
	{
		case kSnapPoint: steps > 0 ? value->increment () : value->decrement (); break;
		case kFadeIn:
		case kFadeOut:
			// A fade value moves by its own increment, so several steps are made by repeating it.
			for (int32 i = 0; i < std::abs (steps); i++)
				steps > 0 ? value->increment () : value->decrement ();
			break;
		// One step is 0.1 dB, so three steps up from 0 give 0.3 dB. The result stays within the
		// range the value was created with, and the notification sends it through updateFrom like
		// a typed entry.
		case kVolume: volume->setFloatAndNotify (std::clamp (volume->getValue () + 0.1f * float (steps), -60.f, 24.f)); break;
		// Only the tune arrives here, as the other tags were sorted out above. One step is one
		// cent, and going up 5 from 48 stops at 50 instead of moving on to the next semitone.
		default: value->setValueAndNotify (std::clamp (value->getValue () + steps, kLowestTune, kHighestTune)); break;
	}
}
