#include "live/vxsettingscontroller.h"

#include "editors/audiosystem/paudiosystemcontroller.h"
#include "editors/midi/pmidideviceportcontroller.h"

#include "app/project/parrangement.h"
#include "app/project/parrangesetupcontroller.h"
#include "components/fcomponentregistry.h"
#include "core/fmessage.h"
#include "core/onetimeprocedure.h"
#include "devices/studio/pstudio.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "live/vxaudioporthandler.h"
#include "live/vxportsettings.h"
#include "midi/devices/pmididevices.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "values/uvalue.h"

DEFINE_ABSTRACT_FCLASS (VXSettingsController, &FControllerList::metaClass, 1);

namespace {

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

VXSettingsController::VXSettingsController (PArrangement* arrangement) : arrangement (arrangement)
{
	if (!vxSettingsRecording ())
	{
		if (arrangement)
		{
			arrangement->syncSetupFromSystem ();
			addController ("arrangeSetup", adoptPtr (new PArrangeSetupController (arrangement)).get ());
			arrangement->addDependent (this);
			values.addBoolValue (this, kAdjustTrackCount, "adjustTrackCount");
			updateTrackCountState ();
			if (VXAudioPortHandler* ports = VXAudioPortHandler::instance ())
			{
				ports->addDependent (this);
				portDependent = true;
			}
		}
		addController ("audioSystem", adoptPtr (new PAudioSystemController).get ());
		addController ("portSetup", adoptPtr (new VXPortSettingsController).get ());
	}
	values.addBoolValue (this, kOk, "ok");
	values.addBoolValue (this, kCancel, "cancel");
	PStudio* studio = PStudio::current ();
	if (auto* reader = studio ? dynamic_cast<PMidiDevice*> (studio->findDeviceByName (u"MTC Reader")) : nullptr)
		addController ("mtcReaderPorts", adoptPtr (new PMidiDevicePortController (reader)).get ());
}

VXSettingsController::~VXSettingsController ()
{
	if (arrangement)
		arrangement->removeDependent (this);
	if (portDependent)
		if (VXAudioPortHandler* ports = VXAudioPortHandler::instance ())
			ports->removeDependent (this);
}

bool VXSettingsController::testCondition (const char8* name)
{
	if (!name)
		return false;
	if (ConstString (name) == ConstString ("isRecording"))
		return vxSettingsRecording ();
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
	if (arrangement && sender == static_cast<CmObject*> (arrangement))
	{
		// The project went while the dialog stays open: its setup part
		// shows none (it let go itself), and nothing here looks at it.
		if (message == kDestroyed)
		{
			arrangement->removeDependent (this);
			arrangement = nullptr;
			values.setEnabled (kAdjustTrackCount, false);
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
	case kCancel:
		closeWindow ();
		break;
	case kOk:
		apply ();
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
