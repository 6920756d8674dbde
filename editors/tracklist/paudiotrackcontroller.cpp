/*
 * Serves the header of an audio track with values looked up by name. Values that belong to the
 * track are created on first request and have this controller as their target, so a user's change
 * arrives in updateFrom and is written to the track. In the other direction a change of the track
 * runs through syncFromTrack, which raises the syncing flag so that updateFrom does not write the
 * same change back. Values of the mixer channel are reached through proxies kept by name in the
 * container, which followChannel points anew when the track reports another channel.
 */
#include "editors/tracklist/paudiotrackcontroller.h"
#include "model/commands/mattributecommands.h"
#include "model/tracks/mlanenode.h"
#include "values/uintvalue.h"

#include "audio/clips/paudioclip.h"
#include "audio/commands/maudioeventcommands.h"
#include "audio/events/maudioevent.h"
#include "audio/tracks/maudiotrack.h"
#include "components/fcomponentregistry.h"
#include "core/onetimeprocedure.h"
#include "devices/ports/pdevicenode.h"
#include "editors/transport/transportdevice.h"
#include "model/commands/mcommand.h"
#include "model/data/mobjectbehind.h"
#include "model/commands/mstructuralcommands.h"
#include "model/data/mdatanode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "transport/time/ttimedomain.h"
#include "objects/cmstring.h"
#include "ui/app/ucontroller.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/translation/utranslator.h"
#include "values/ufloatvalue.h"
#include "values/ustringvalue.h"
#include "values/uvalueproxy.h"

#include <cstring>

DEFINE_ABSTRACT_FCLASS (PAudioTrackController, &PTrackController::metaClass, 1);

namespace {

bool audioNameIs (const char8* name, const char8* wanted)
{
	return name && std::strcmp (name, wanted) == 0;
}

bool isMusicalTrack (MEvent* track)
{
	return track && track->getDomain ().isMusical ();
}

FUnknown* makeAudioTrackController (FUnknown* object, FComponentDescription*, int64)
{
	auto* track = FCastUnknown<MAudioTrackEvent> (object);
	// An object that is no audio track gets no controller.
	return track ? static_cast<FObject*> (static_cast<PTrackController*> (new PAudioTrackController (track)))
	             : nullptr;
}

// "{5B7E2A10-9C43-4D8E-A1F6-3E2D7C9B0A51}"
constexpr FUID kAudioTrackControllerId {0x5B7E2A10, 0x9C434D8E, 0xA1F63E2D, 0x7C9B0A51};

} // namespace

VD_ONE_TIME_HOOK (true, paudiotrackcontrollerHook, "PAudioTrackController", 50)
{
	return PAudioTrackController::registerComponents ();
}

void PAudioTrackController::unregisterComponents ()
{
	if (FComponentRegistry* registry = FComponentRegistry::instance ())
		registry->removeById (reinterpret_cast<const char*> (kAudioTrackControllerId.toTUID ()));
}

bool PAudioTrackController::registerComponents ()
{
	// The controller of every audio track's header (and the values its
	// skin views bind to).
	FComponentRegistry* registry = FComponentRegistry::instance ();
	if (!registry)
		return false;
	// Taking the id out first lets a repeated call replace the entry instead of adding a second
	// one.
	registry->removeById (reinterpret_cast<const char*> (kAudioTrackControllerId.toTUID ()));
	return registry->registerClass ("EventController", "MAudioTrackEvent", 1, makeAudioTrackController,
	                                reinterpret_cast<const char*> (kAudioTrackControllerId.toTUID ()));
}

PAudioTrackController::PAudioTrackController (MEvent* track) : PTrackController (track), container (new UValueContainer)
{
	// heardChannel is the channel this object is registered with as a dependent. Wherever it
	// changes, the registration has to change with it, or the channel would go on notifying a
	// controller that has left.
	heardChannel = getChannel ();
	if (heardChannel)
		heardChannel->addDependent (this);
	if (isTrackFrozen (track))
		setFrozen (true);
}

PAudioTrackController::~PAudioTrackController ()
{
	if (heardChannel)
		heardChannel->removeDependent (this);
	// These values exist only if they were asked for, so each may still be null.
	for (UValue* value : {static_cast<UValue*> (delayValue), timeTypeValue, panelsValue, showLanesValue})
		if (value)
			value->release ();
	container->release ();
}

tresult PAudioTrackController::queryInterface (const TUID iid, void** obj)
{
	// The reference added here belongs to the caller, who has to release it.
	if (IViewStorage::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IViewStorage*> (this);
		return kResultOk;
	}
	return PTrackController::queryInterface (iid, obj);
}

// The order of the lookups decides which value wins: the names handled here, then proxies already
// kept, then the channel, then the base class. A lookup may create the value; findExistingValue
// does not.
UValue* PAudioTrackController::findValue (const char8* name)
{
	if (!name)
		return nullptr;
	auto* track = event ? FCast<MTrackEvent> (event.get ()) : nullptr;
	if (audioNameIs (name, "delay"))
	{
		if (!delayValue)
		{
			delayValue = new UFloatDefValue (-2000.f, 2000.f, 0.f);
			delayValue->setPrecision (2);
			delayValue->setFlag8000 (true);
			// The track keeps its delay in seconds and the value shows milliseconds, so 0.25
			// becomes 250. It is filled before the target is set, so this first fill does not come
			// back as a user's change.
			delayValue->setFloat (track ? float (track->getDelay () * 1000.) : 0.f);
			delayValue->setTarget (this, kDelayTag, false);
			// Also sets whether the delay can be edited, which depends on the lock and freeze
			// state of the track.
			syncFromTrack ();
		}
		return delayValue;
	}
	if (audioNameIs (name, "timeType"))
	{
		if (!timeTypeValue)
		{
			timeTypeValue = new UValue;
			timeTypeValue->setValue (isMusicalTrack (event.get ()) ? 1 : 0);
			timeTypeValue->setTarget (this, kTimeTypeTag, false);
			timeTypeValue->setEnabled (!isFrozen ());
		}
		return timeTypeValue;
	}
	if (audioNameIs (name, "showLanes"))
	{
		// 1 while the track shows its takes in lanes.
		MLaneNode* lanes = track ? track->ensureLaneNode () : nullptr;
		if (!showLanesValue && lanes)
		{
			showLanesValue = new UIntValue (0, 1);
			showLanesValue->setValue (lanes->areLanesShown () ? 1 : 0);
			showLanesValue->setTarget (this, kShowLanesTag, false);
		}
		return showLanesValue;
	}
	// Answered here so that the name does not reach the end of the method, where a track without a
	// channel would get an empty proxy for it.
	if (audioNameIs (name, "autofades"))
		return nullptr;
	if (audioNameIs (name, "panels"))
	{
		if (!panelsValue)
		{
			panelsValue = new UValue;
			panelsValue->setTarget (this, kPanelsTag, false);
		}
		return panelsValue;
	}
	if (audioNameIs (name, "record") || audioNameIs (name, "recordState"))
	{
		// The record value belongs to the transport, so the headers of different tracks show the
		// same one.
		TransportDevice* transport = TransportDevice::instance ();
		return transport ? transport->getParameterValue (TransportDevice::kRecordTag) : nullptr;
	}
	// Goes to the base before the channel is asked, so a channel value called name cannot take the
	// place of the track's.
	if (audioNameIs (name, "name"))
		return PTrackController::findValue (name);
	// A proxy once made is handed out again, so controls bound to one name share it and stay bound
	// when the channel changes.
	if (UValue* kept = container->findValue (name))
		return kept;
	auto* node = getChannel () ? FCast<PDeviceNode> (getChannel ()) : nullptr;
	if (node)
		if (UValue* source = node->getValueByPath (name))
			return container->addObject (new UValueProxy (source), name);
	if (UValue* base = PTrackController::findValue (name))
		return base;
	// A control of the skin binds before the channel is there; the proxy
	// follows the channel's value once it is.
	if (!getChannel ())
		return container->addObject (new UValueProxy, name);
	return nullptr;
}

CmObject* PAudioTrackController::createView (CmObject* element, CmObject* description)
{
	auto* name = dynamic_cast<CmString*> (element);
	// An element that is a string but empty gives no view. One that is no string goes on to the
	// base.
	if (name && (!name->text8 () || !*name->text8 ()))
		return nullptr;
	return PTrackController::createView (element, description);
}

bool PAudioTrackController::testCondition (const char8* name)
{
	// Decided before the channel and the base are asked, so neither can turn these two on.
	if (audioNameIs (name, "autofades") || audioNameIs (name, "freeze"))
		return false;
	if (audioNameIs (name, "showmeter"))
		return true;
	auto* node = getChannel () ? FCast<PDeviceNode> (getChannel ()) : nullptr;
	// The name of a value the channel has counts as a condition that holds.
	if (node && name && node->getValueByPath (name))
		return true;
	return PTrackController::testCondition (name);
}

bool PAudioTrackController::submitRename (const String& text, MRoot* root)
{
	UController* ui = UController::instance ();
	// The wider rename needs a modifier key held, an unlocked track and a root. In the other cases
	// the base renames in its own way.
	if (!ui || ui->getModifiers () == 0 || !event || event->isLocked () || !root)
		return PTrackController::submitRename (text, root);
	// One step: the track, each audio event's description and every other
	// event's name (events that may not change keep theirs).
	auto macro = adoptPtr (new MMacroCommand);
	macro->addCommand (new MRenameCommand (event.get (), text.text16 (), event->getParentNode ()));
	if (MDataNode* node = event->getChildNode ())
		for (int32 i = 0; i < node->countChildren (); i++)
		{
			MEvent* child = node->childAt (i);
			if (!child || !child->canChangeAttributes ())
				continue;
			if (auto* audio = FCast<MAudioEvent> (child))
				macro->addCommand (new MAEDescriptionCommand (audio, node, text.text16 ()));
			else
				macro->addCommand (new MRenameCommand (child, text.text16 (), node));
		}
	return macro->submit (translateText16 (u"Set Track Name"), root);
}

UValue* PAudioTrackController::findExistingValue (const char8* name)
{
	if (audioNameIs (name, "timeType"))
		return timeTypeValue;
	if (audioNameIs (name, "delay"))
		return delayValue;
	if (UValue* kept = name ? container->findValue (name) : nullptr)
		return kept;
	return PTrackController::findExistingValue (name);
}

void PAudioTrackController::setFrozen (bool state)
{
	// Audio tracks have no "autofades" value: the base's values alone.
	PTrackController::setFrozen (state);
}

void PAudioTrackController::syncFromTrack ()
{
	// Uses the lane node only if there is one already; unlike findValue it creates none.
	auto* track = event ? FCast<MTrackEvent> (event.get ()) : nullptr;
	if (!track)
		return;
	syncing = true;
	if (timeTypeValue)
	{
		const int32 musical = isMusicalTrack (track) ? 1 : 0;
		if (timeTypeValue->getValue () != musical)
			timeTypeValue->setValue (musical);
	}
	if (showLanesValue && track->getLaneNode ())
	{
		const int32 shown = track->getLaneNode ()->areLanesShown () ? 1 : 0;
		if (showLanesValue->getValue () != shown)
			showLanesValue->setValue (shown);
	}
	if (delayValue)
	{
		delayValue->setEnabled (!track->isLocked () && !track->testFlag4 () && !isTrackFrozen (track));
		// Converted just as in findValue and compared as float. A typed 250 is stored as 0.25 and
		// comes back as 250, so the value is not set again.
		const float ms = float (track->getDelay () * 1000.);
		if (delayValue->getFloat () != ms)
			delayValue->setFloat (ms);
	}
	syncing = false;
}

// With a null source the proxies lose their source but stay in the container under their names, so
// a later channel can fill them again.
void PAudioTrackController::pointProxies (FObject* source)
{
	auto* node = source ? FCast<PDeviceNode> (source) : nullptr;
	for (int32 i = 0; i < container->getCount (); i++)
		if (auto* proxy = FCast<UValueProxy> (container->getValueAt (i)))
			proxy->setSource (node ? node->getValueByPath (container->getNameAt (i)) : nullptr);
}

void PAudioTrackController::followChannel ()
{
	// The channel as the track reports it now: the controller hears it,
	// and the proxies kept by name show its values.
	FObject* now = channelOf (event.get ());
	// Runs on every message from the track, so an unchanged channel has to end here without
	// reconnecting anything.
	if (now == heardChannel)
		return;
	// The old channel is left before heardChannel is overwritten, as nothing else remembers it.
	if (heardChannel)
		heardChannel->removeDependent (this);
	heardChannel = now;
	setChannel (now);
	if (heardChannel)
		heardChannel->addDependent (this);
	pointProxies (now);
	reconnectMeters ();
}

void PAudioTrackController::updateFrom (CmObject* sender, int32 message)
{
	if (heardChannel && sender == static_cast<CmObject*> (heardChannel) && (message == 2 || message == 3))
	{
		// The channel goes away.
		heardChannel->removeDependent (this);
		// Cleared so that neither the destructor nor followChannel turns to a channel that is
		// gone.
		heardChannel = nullptr;
		setChannel (nullptr);
		pointProxies (nullptr);
		reconnectMeters ();
		return;
	}
	if (event && sender == static_cast<CmObject*> (event.get ()))
	{
		// The channel is brought up to date first, so the base handles the message with the
		// current one.
		followChannel ();
		syncFromTrack ();
		PTrackController::updateFrom (sender, message);
		return;
	}
	if (delayValue && sender == delayValue)
	{
		// Set directly, not a command: the engine applies it at once.
		auto* track = event ? FCast<MTrackEvent> (event.get ()) : nullptr;
		if (syncing || !track)
			return;
		// A refused change is not just dropped: syncFromTrack puts the track's own delay back into
		// the value.
		if (track->isLocked () || track->testFlag4 ())
		{
			syncFromTrack ();
			return;
		}
		// Milliseconds to seconds, so 250 is stored as 0.25.
		track->setDelay (double (delayValue->getFloat ()) / 1000.);
		track->notifyChanged ();
		return;
	}
	if (showLanesValue && sender == showLanesValue)
	{
		auto* track = event ? FCast<MTrackEvent> (event.get ()) : nullptr;
		// While syncing, the value only repeats what the lane node already says, so nothing is
		// written.
		if (!syncing && track)
			if (MLaneNode* lanes = track->ensureLaneNode ())
				lanes->setLanesShown (showLanesValue->getValue () > 0);
		return;
	}
	if (timeTypeValue && sender == timeTypeValue)
	{
		// The user switched the time mode: one step, or the track's again.
		if (!syncing)
		{
			// The value is 0 for a track that is not musical, so the argument is true in just that
			// case. The sync afterwards shows the mode the track really has, whether or not the
			// switch took effect.
			setTimeMode (timeTypeValue->getValue () == 0);
			syncFromTrack ();
		}
		return;
	}
	PTrackController::updateFrom (sender, message);
}
