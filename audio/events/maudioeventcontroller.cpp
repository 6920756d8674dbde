#include "audio/events/maudioeventcontroller.h"

#include "audio/clips/paudioclip.h"
#include "audio/clips/pdbvalue.h"
#include "audio/commands/maudioeventcommands.h"
#include "audio/commands/paudioclipcommands.h"
#include "audio/events/maudioevent.h"
#include "components/applicationservices.h"
#include "components/fcomponentregistry.h"
#include "core/onetimeprocedure.h"
#include "model/context/mcontext.h"
#include "model/data/mobjectbehind.h"
#include "ui/values/ustringvalue.h"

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
                   {MAudioEventController::kVolume, "volume"},
                   {MAudioEventController::kFadeIn, "fadeIn"},
                   {MAudioEventController::kFadeOut, "fadeOut"},
                   {MAudioEventController::kFollowGlobalTranspose, "followGlobalTranspose"}};

int32 audioTagOf (const char8* name)
{
	if (name)
		for (const auto& entry : kAudioNames)
			if (std::strcmp (entry.name, name) == 0)
				return entry.tag;
	return 0;
}

FUnknown* makeAudioEventController (FUnknown* object, FComponentDescription*, int64)
{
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

MAudioEventController::MAudioEventController (const MAudioEventController& other) : MEventInfoController (other) {}

MAudioEventController::~MAudioEventController ()
{
	for (UValue* value : {static_cast<UValue*> (fileName.get ()), static_cast<UValue*> (eventName.get ()),
	                      static_cast<UValue*> (volume.get ()), static_cast<UValue*> (fadeIn.get ()),
	                      static_cast<UValue*> (fadeOut.get ()), static_cast<UValue*> (followGlobalTranspose.get ())})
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
	registry->removeById (reinterpret_cast<const char*> (kAudioEventControllerId.toTUID ()));
	return registry->registerClass ("EventController", "MAudioEvent", 1, makeAudioEventController,
	                                reinterpret_cast<const char*> (kAudioEventControllerId.toTUID ()));
}

UValue* MAudioEventController::audioValueOf (int32 tag) const
{
	switch (tag)
	{
		case kFileName: return fileName.get ();
		case kEventName: return eventName.get ();
		case kVolume: return volume.get ();
		case kFadeIn: return fadeIn.get ();
		case kFadeOut: return fadeOut.get ();
		case kFollowGlobalTranspose: return followGlobalTranspose.get ();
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
		case kFadeIn:
		case kFadeOut:
		{
			// A fade length needs the event it is measured on.
			if (!shown || !targetContext)
				return nullptr;
			auto value = adoptPtr (new MRelativeTimeValue (
			    target, targetContext, tag == kFadeIn ? MRelativeTimeValue::kForwardFromStart : MRelativeTimeValue::kBackwardFromEnd,
			    true));
			(tag == kFadeIn ? fadeIn : fadeOut) = value;
			made = value.get ();
			break;
		}
		case kFollowGlobalTranspose:
		{
			followGlobalTranspose = adoptPtr (new UStringListValue);
			followGlobalTranspose->appendString (getTranslatedLiteral ("Independent"));
			followGlobalTranspose->appendString (getTranslatedLiteral ("Follow"));
			made = followGlobalTranspose.get ();
			break;
		}
		default: return nullptr;
	}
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
	if (auto* value = sender ? FCast<UValue> (sender) : nullptr; value && audioValueOf (value->getTag ()) == value)
	{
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
	const bool locked = trackLocked (c) || (target->getFlags () & MEvent::kLocked);
	const bool guarded = editing;
	editing = true; // what is shown is no edit
	if ((all || tag == kFileName) && fileName)
	{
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
			value->setEvent (target, c);
			value->setRelative (c->toGlobalLength (target, length));
			value->setEnabled (!locked && !target->isMuted ());
		}
	if ((all || tag == kFollowGlobalTranspose) && followGlobalTranspose)
	{
		PAudioClip* clip = event->getClip ();
		followGlobalTranspose->setValue (clip && clip->hasTransposeLock () ? 0 : 1);
		followGlobalTranspose->setEnabled (!locked && clip);
	}
	editing = guarded;
}

MCommand* MAudioEventController::createCommand (int32 tag, MEvent* target, MContext* c, bool& refused, bool& done,
                                                MEvent* reference, MContext* referenceContext)
{
	refused = false;
	done = false;
	if (!audioValueOf (tag))
		return MEventInfoController::createCommand (tag, target, c, refused, done, reference, referenceContext);
	auto* event = target ? FCast<MAudioEvent> (target) : nullptr;
	if (!event || !c || trackLocked (c) || (target->getFlags () & MEvent::kLocked))
		return nullptr;
	MDataNode* node = event->getParentNode ();
	PAudioClip* clip = event->getClip ();
	switch (tag)
	{
		case kFileName:
		{
			// Through the pool, which refuses separators and "..".
			const String& name = fileName->getText ();
			const char16* current = event->getNodeName ();
			if (!clip || name.isEmpty () || (current && name == String (current)))
				return nullptr;
			return new MAudioClipRenameCommand (clip, name.text16 ());
		}
		case kEventName: return new MAEDescriptionCommand (event, node, eventName->getText ().text16 ());
		case kVolume:
		{
			const double gain = PDbValue::dbToGain (volume->getValue ());
			return std::fabs (gain - event->getVolume ()) < 1e-9 ? nullptr : new MAudioVolumeCommand (event, node, gain);
		}
		case kFadeIn:
		case kFadeOut:
		{
			if (target->isMuted ())
				return nullptr;
			MRelativeTimeValue* value = tag == kFadeIn ? fadeIn.get () : fadeOut.get ();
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
		default: return nullptr;
	}
}
