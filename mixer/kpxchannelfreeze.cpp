// The mixer channel's side of freezing: the freeze player it owns, the
// frozen state in the process channel, the reconnection of the freeze files
// after loading and the value and message that reach the freeze command.
// The command itself (rendering the freeze file) belongs to the export
// library, which installs it as the freeze handler. The channel's attribute
// form (with its panner's settings) lives here too.
#include "mixer/kpxchannel.h"

#include "engine/bus/kpxopfreezeplayer.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/aslotfolder.h"
#include "mixer/ikpxchannelpanner.h"

#include "audioformats/streams/audiostream.h"
#include "core/fmessage.h"
#include "storage/fattributes.h"
#include "storage/fpath.h"
#include "ui/app/uapplication.h"
#include "components/applicationservices.h"

#include <algorithm>
#include <iterator>

namespace {
KPXChannel::FreezeHandler freezeHandler = nullptr;
CmObject* freezeParamsSource = nullptr;
} // namespace

KPXChannel::FreezeHandler KPXChannel::setFreezeHandler (FreezeHandler handler)
{
	FreezeHandler old = freezeHandler;
	freezeHandler = handler;
	return old;
}

CmObject* KPXChannel::setFreezeParamsSource (CmObject* source)
{
	CmObject* old = freezeParamsSource;
	freezeParamsSource = source;
	return old;
}

bool KPXChannel::askFreezeParams (KPXChannel* device, FMessage& message)
{
	message.setId ("GetFreezeParams");
	if (device)
		message.setObject ("Device", static_cast<FObject*> (device));
	CmObject* target = freezeParamsSource ? freezeParamsSource : static_cast<CmObject*> (UApplication::getCurrent ());
	return target && target->handleMessage (&message) == 1;
}

bool KPXChannel::freeze (bool on, int32 unfreezeChoice, double maxTailSeconds)
{
	if (freezeHandler)
		freezeHandler (*this, on, unfreezeChoice, maxTailSeconds);
	freezeValue.setValue (isFrozen () ? 1 : 0);
	return isFrozen ();
}

void KPXChannel::createFreezePlayer (AudioStream* stream)
{
	if (freezeApplied && processChannel)
	{
		KpxProcessRoot* root = beginEdit ();
		processChannel->setFreezePlayer (nullptr);
		endEdit (root);
		freezeApplied = false;
	}
	freezePlayer = adoptPtr (new KpxOpFreezePlayer (stream));
}

void KPXChannel::setFrozen (bool frozen, int32, int32)
{
	KpxProcessRoot* root = beginEdit ();
	if (frozen && freezePlayer && processChannel)
	{
		if (!freezeApplied)
			processChannel->setFreezePlayer (freezePlayer.get ());
		freezeApplied = true;
	}
	else if (!frozen)
	{
		if (processChannel && freezeApplied)
			processChannel->setFreezePlayer (nullptr);
		freezeApplied = false;
		// The player's file goes with it unless it was kept.
		freezePlayer = nullptr;
	}
	freezeValue.setValue (isFrozen () ? 1 : 0);
	endEdit (root);
	// A frozen channel plays its file: what would change the frozen part
	// (recording, monitoring, inputs, the inserts before the freeze point)
	// is locked until it is unfrozen.
	setLockState (isFrozen (), kFreezeLock);
}

void KPXChannel::setLockState (bool locked, int32 lockKind)
{
	// 1. Freezing: nothing while the frozen state already differs.
	if (lockKind == kFreezeLock && isFrozen () != locked)
		return;
	// 2. Another unlock of a frozen channel only disables the freeze switch.
	if (lockKind != kFreezeLock && !locked && isFrozen ())
	{
		freezeValue.setEnabled (false);
		return;
	}
	// 3. The freeze switch, then what the lock holds.
	if (lockKind == kFreezeLock)
		freezeValue.setValue (isFrozen () ? 1 : 0);
	else
		freezeValue.setEnabled (!locked);
	if (locked)
	{
		if (recordEnable.getValue () != 0)
			recordEnable.setValueAndNotify (0);
		if (monitorMode.getValue () != 0)
			monitorMode.setValueAndNotify (0);
		monitor.setValue (monitorMode.getValue () != 0 ? 1 : 0);
	}
	for (UValue* value : {static_cast<UValue*> (&recordEnable), static_cast<UValue*> (&monitorMode), &monitor, &editInsert,
	                      static_cast<UValue*> (&inputBus)})
		value->setEnabled (!locked);
	if (insertFolder)
	{
		if (UValue* reset = insertFolder->getParameterValue (kInsertResetTag))
			reset->setEnabled (!locked);
		for (int32 i = 0; i < config.preInsertCount && i < insertFolder->count (); i++)
			if (ASlot* slot = insertFolder->getSlot (i))
				if (UValue* type = slot->getParameterValue (APluginSlot::kEffectTypeTag))
					type->setEnabled (!locked);
	}
	setLocked (locked, lockKind);
}

void KPXChannel::updateFreeze ()
{
	if (freezePlayer)
		freezePlayer->releaseAccessor ();
}

bool KPXChannel::reloadFreeze ()
{
	if (!freezePlayer)
		return false;
	FMessage message;
	bool found = false;
	if (askFreezeParams (nullptr, message))
		if (FObject* folder = objectOfUnknown (message.getObject ("Path")); folder && folder->isTypeOf ("FPath"))
			found = freezePlayer->relocateFreezeFile (*static_cast<FPath*> (folder));
	if (found)
	{
		setFrozen (true, 0, 1);
		return true;
	}
	String name (getDisplayName ());
	String warning;
	warning.formatWide (
	    getTranslatedLiteral ("The cache file for frozen channel \"%s\" could not be found. The channel will be unfrozen."),
	    name.text16 ());
	if (UApplication* application = UApplication::getCurrent ())
		application->addWarning (warning.text16 ());
	setFrozen (false, 0, 1);
	return false;
}

void KPXChannel::setKeepFreezeFiles (bool keep)
{
	if (freezePlayer)
		freezePlayer->setFileInUse (!keep);
}

int32 KPXChannel::handleMessage (FMessage* message)
{
	if (message && message->hasId ("TD Mouse Down") && message->hasAttribute ("Tag") &&
	    message->getInt ("Tag") == kPeakTag)
	{
		// A click on the peak display resets the meters, the peak and clip.
		resetMeters (true, true);
		return 1;
	}
	if (message && message->hasId ("UpdateState"))
	{
		if (kind != kInputChannel && kind != kOutputChannel)
			updateProcessing ();
		return 1;
	}
	if (message && message->hasId ("FreezeChannel"))
	{
		// A missing attribute keeps its default (the getters would read 0).
		const int64 keep = message->hasAttribute ("keepFreezeFiles") ? message->getInt ("keepFreezeFiles") : 0;
		const double maxTail = message->hasAttribute ("maxTail") ? message->getFloat ("maxTail") : 5.0;
		freeze (!isFrozen (), keep != 0 ? 1 : 0, maxTail);
		return 1;
	}
	return PMixerChannel::handleMessage (message);
}

void KPXChannel::restorePannerSettings (FAttributes* settings, int32 mode)
{
	if (!settings)
		return;
	if (!panner)
	{
		// Handed over by the updatePanner that makes the device; a copy of
		// its own, as the read tree may go first.
		storedPannerSettings = adoptPtr (new FAttributes (*settings));
		storedPannerSettings->makeOwnedCopies ();
		storedPannerMode = mode;
		return;
	}
	storedPannerSettings = nullptr;
	KpxProcessRoot* root = beginEdit ();
	panner->restoreSettings (*settings, mode);
	ownPanMark.note (FCast<PDeviceNode> (pannerDevice)); // the pan as the project holds it
	// The restore may have loaded another class: shape it again.
	std::fill (std::begin (pannerShape), std::end (pannerShape), -1);
	endEdit (root);
	updatePanner ();
}

