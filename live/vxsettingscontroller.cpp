#include "live/vxsettingscontroller.h"

#include "editors/audiosystem/paudiosystemcontroller.h"
#include "editors/midi/pmidideviceportcontroller.h"

#include "app/project/parrangement.h"
#include "app/project/parrangesetupcontroller.h"
#include "components/applicationservices.h"
#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "devices/studio/pstudio.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "live/vxaudioporthandler.h"
#include "live/vxportsettings.h"
#include "midi/devices/pmididevices.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "values/uvalue.h"

DEFINE_ABSTRACT_FCLASS (VXSettingsController, &FControllerList::metaClass, 1);

namespace {

const char8* const kFollowProject = "followProject";

bool vxSettingsRecording ()
{
	KpxDeck* deck = KpxDeck::getInstance ();
	return deck && deck->isRecording ();
}

FUnknown* vxCreateSettingsController (FUnknown*, FComponentDescription*, int64)
{
	return static_cast<IController*> (VXSettingsController::createForCurrentProject ());
}

FUnknown* vxCreateMtcSettingsController (FUnknown*, FComponentDescription*, int64)
{
	PStudio* studio = PStudio::current ();
	auto* reader = studio ? dynamic_cast<PMidiDevice*> (studio->findDeviceByName (u"MTC Reader")) : nullptr;
	return reader ? static_cast<IController*> (new PMidiDevicePortController (reader)) : nullptr;
}

/** The controllers of the settings dialog and of the time-code settings. */
ONE_TIME_STARTUP (vxRegisterLiveSetup, "PVXLiveSetup", 50)
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	registry->registerClass ("IController", "velora-live-settings", 0x7FFFFFFF, vxCreateSettingsController);
	registry->registerClass ("IController", "mtc-settings", 0x7FFFFFFF, vxCreateMtcSettingsController);
	return true;
}

} // namespace

VXSettingsController* VXSettingsController::createForCurrentProject ()
{
	MProject* open = MProject::instance ();
	MRoot* root = open ? open->getRoot () : nullptr;
	return new VXSettingsController (root ? dynamic_cast<PArrangement*> (root->getDocument ()) : nullptr);
}

VXSettingsController::VXSettingsController (PArrangement* arrangement)
: arrangement (nullptr), recordingShown (vxSettingsRecording ())
{
	if (!recordingShown)
	{
		if (arrangement)
			takeProject (arrangement);
		takeSystemParts ();
	}
	values.addBoolValue (this, kOk, "ok");
	values.addBoolValue (this, kCancel, "cancel");
	// Changed (at once: the pane's views are built again before the part
	// they showed goes) whenever the dialog takes another project, and when
	// a recording starts or stops.
	values.addBoolValue (nullptr, kProjectPane, "projectPane")->setImmediateChanges (true);
	values.addBoolValue (nullptr, kSystemPanes, "systemPanes")->setImmediateChanges (true);
	if (KpxDeck* deck = KpxDeck::getInstance ())
	{
		deck->addDependent (this);
		deckDependent = true;
	}
	PStudio* studio = PStudio::current ();
	if (auto* reader = studio ? dynamic_cast<PMidiDevice*> (studio->findDeviceByName (u"MTC Reader")) : nullptr)
		addController ("mtcReaderPorts", adoptPtr (new PMidiDevicePortController (reader)).get ());
	if (MProject* open = MProject::instance ())
	{
		open->addNotification (this);
		listening = true;
	}
}

VXSettingsController::~VXSettingsController ()
{
	if (listening)
		if (MProject* open = MProject::instance ())
			open->removeNotification (this);
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (static_cast<CmObject*> (this));
	if (arrangement)
		arrangement->removeDependent (this);
	if (portDependent)
		if (VXAudioPortHandler* ports = VXAudioPortHandler::instance ())
			ports->removeDependent (this);
	if (deckDependent)
		if (KpxDeck* deck = KpxDeck::getInstance ())
			deck->removeDependent (this);
}

tresult VXSettingsController::queryInterface (const TUID _iid, void** obj)
{
	if (IProjectNotification::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IProjectNotification*> (this);
		return kResultOk;
	}
	return FControllerList::queryInterface (_iid, obj);
}

void VXSettingsController::takeProject (PArrangement* document)
{
	arrangement = document;
	arrangement->syncSetupFromSystem ();
	insertController (0, "arrangeSetup", adoptPtr (new PArrangeSetupController (arrangement)).get ());
	arrangement->addDependent (this);
	if (!values.findValueByTag (kAdjustTrackCount))
		values.addBoolValue (this, kAdjustTrackCount, "adjustTrackCount");
	if (!portDependent)
		if (VXAudioPortHandler* ports = VXAudioPortHandler::instance ())
		{
			ports->addDependent (this);
			portDependent = true;
		}
	updateTrackCountState ();
}

void VXSettingsController::takeSystemParts ()
{
	const int32 at = findController ("arrangeSetup") ? 1 : 0;
	if (!findController ("audioSystem"))
		insertController (at, "audioSystem", adoptPtr (new PAudioSystemController).get ());
	if (!findController ("portSetup"))
		insertController (at + 1, "portSetup", adoptPtr (new VXPortSettingsController).get ());
}

void VXSettingsController::postFollow ()
{
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->post (static_cast<CmObject*> (this), new FMessage (kFollowProject), true);
}

int32 VXSettingsController::handleControllerMessage (FMessage* message)
{
	if (message && message->getId () && ConstString (message->getId ()) == ConstString (kFollowProject))
	{
		followProject ();
		return 1;
	}
	return FControllerList::handleControllerMessage (message);
}

void VXSettingsController::followProject ()
{
	// A recording that started or stopped changes every pane: the parts a
	// dialog opened during it lacked are made once it stopped (those made
	// before it are kept through it).
	const bool recording = vxSettingsRecording ();
	const bool recordingChanged = recording != recordingShown;
	recordingShown = recording;
	if (recordingChanged && !recording)
		takeSystemParts ();
	IPtr<PArrangeSetupController> gone;
	bool dropped = false;
	const bool projectChanged = !recording && followShownProject (gone, dropped);
	if (recordingChanged)
		values.setIntValue (kSystemPanes, values.getIntValue (kSystemPanes) ? 0 : 1);
	// The pane is built again over the parts as they are now; the old part
	// lives until its views are gone.
	if (recordingChanged || projectChanged)
		values.setIntValue (kProjectPane, values.getIntValue (kProjectPane) ? 0 : 1);
	gone = nullptr;
	if (dropped)
		UController::postNotification (
		    getTranslatedLiteral ("The format chosen in Settings for the project that closed was not applied."));
}

bool VXSettingsController::followShownProject (IPtr<PArrangeSetupController>& gone, bool& dropped)
{
	MProject* open = MProject::instance ();
	if (open && (open->isSwitching () || open->isOpening ()))
	{
		// Looked at again once the open projects have settled.
		if (FMessenger* messenger = FMessenger::instance ())
			messenger->post (static_cast<CmObject*> (this), new FMessage (kFollowProject), true, 1);
		return false;
	}
	MRoot* root = open ? open->getRoot () : nullptr;
	PArrangement* shown = root && !root->isClosing () ? dynamic_cast<PArrangement*> (root->getDocument ()) : nullptr;
	IPtr<PArrangeSetupController> part =
	    IPtr<PArrangeSetupController>::share (dynamic_cast<PArrangeSetupController*> (findController ("arrangeSetup")));
	if (shown == arrangement && (part != nullptr) == (shown != nullptr))
		return false;
	// What the user chose for the project that went stays with it: it is
	// never applied to the one shown now. Told while the dialog shows (one
	// its close box hid was left without applying).
	UDesktop* desktop = UDesktop::instance ();
	UWindow* window = desktop ? desktop->findWindowByController (static_cast<IController*> (this)) : nullptr;
	dropped = part && part->hasUnappliedChanges () && window && window->isVisible ();
	gone = part;
	if (arrangement)
	{
		arrangement->removeDependent (this);
		arrangement = nullptr;
	}
	if (part)
		removeController (part.get ());
	if (shown)
		takeProject (shown);
	else
		values.setEnabled (kAdjustTrackCount, false);
	return true;
}

bool VXSettingsController::testCondition (const char8* name)
{
	if (!name)
		return false;
	if (ConstString (name) == ConstString ("isRecording"))
		return recordingShown;
	if (ConstString (name) == ConstString ("hasProject"))
		return findController ("arrangeSetup") != nullptr;
	return FControllerList::testCondition (name);
}

void VXSettingsController::apply ()
{
	if (vxSettingsRecording ())
		return;
	for (int32 i = 0; i < countControllers (); i++)
	{
		auto message = adoptPtr (new FMessage ("apply"));
		getControllerAt (i)->handleMessage (message.get ());
	}
}

void VXSettingsController::updateTrackCountState ()
{
	// The dialog's project may be gone while the dialog lives on (its close
	// box only hides it, and the port handler still tells it every change):
	// only the open project is looked at, and only while it is the dialog's.
	MProject* open = MProject::instance ();
	MRoot* root = open ? open->getRoot () : nullptr;
	if (!root || !arrangement || dynamic_cast<PArrangement*> (root->getDocument ()) != arrangement)
		return;
	VXAudioPortHandler* ports = VXAudioPortHandler::instance ();
	values.setEnabled (kAdjustTrackCount, ports && !ports->isDefaultSetup (*root));
}

void VXSettingsController::closeWindow ()
{
	UDesktop* desktop = UDesktop::instance ();
	// Closed from the idle step: the button that asked is still at work.
	if (UWindow* window = desktop ? desktop->findWindowByController (static_cast<IController*> (this)) : nullptr)
		UWindow::postClose (window);
}

void VXSettingsController::updateFrom (CmObject* sender, int32 message)
{
	if (sender && sender == static_cast<CmObject*> (VXAudioPortHandler::instance ()))
	{
		updateTrackCountState ();
		return;
	}
	if (KpxDeck* deck = KpxDeck::getInstance (); deck && sender == static_cast<CmObject*> (deck))
	{
		// Told when a recording starts and stops, and every second of it.
		if (message == KpxDeck::kRecordingTimeChanged && deck->isRecording () != recordingShown)
			postFollow ();
		return;
	}
	if (arrangement && sender == static_cast<CmObject*> (arrangement))
	{
		// The project went while the dialog stays open: its setup part
		// shows none (it let go itself), and nothing here looks at it; the
		// pane follows once the open projects have settled.
		if (message == kDestroyed)
		{
			arrangement->removeDependent (this);
			arrangement = nullptr;
			values.setEnabled (kAdjustTrackCount, false);
			postFollow ();
		}
		return;
	}
	auto* value = dynamic_cast<UValue*> (sender);
	if (!value || message != 1 || values.indexOfValue (value) < 0 || value->getValue () == 0)
		return;
	// The dialog's window may hold the last reference: keep this controller
	// until the button's work is done.
	IPtr<VXSettingsController> self = IPtr<VXSettingsController>::share (this);
	switch (value->getTag ())
	{
	// Either button writes the settings store at once, as the preference
	// editor's OK and the studio setup's close do: what is in effect (the
	// output mode takes effect as it is chosen, OK applies the rest) is
	// what a program killed afterwards starts with again. Written at Quit
	// alone, a crash mid-gig brought back the output mode before it.
	case kCancel:
		FDefaultPool::instance ().save (true);
		closeWindow ();
		break;
	case kOk:
		apply ();
		FDefaultPool::instance ().save (true);
		closeWindow ();
		break;
	case kAdjustTrackCount:
	{
		MProject* open = MProject::instance ();
		if (MRoot* root = open ? open->getRoot () : nullptr)
			if (VXAudioPortHandler* ports = VXAudioPortHandler::instance ())
				ports->restoreDefaultSetup (*root);
		updateTrackCountState ();
		break;
	}
	default:
		break;
	}
}
