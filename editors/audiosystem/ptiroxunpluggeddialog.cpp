/*
 * Runs the modal dialog for a removed device and reports the driver chosen in it.
 * runRemovedDeviceDialog creates the controller and blocks in the template dialog; meanwhile idle
 * messages reach handleMessage, which polls isDeviceBack and posts the window's close once it is
 * true. After the dialog has ended the same test decides whether the choice still counts.
 */
#include "editors/audiosystem/ptiroxunpluggeddialog.h"

#include "engine/devicelayer/ptiroxdevice.h"
#include "editors/audiosystem/ptiroxdevicevalue.h"
#include "engine/devicelayer/ptiroxmanager.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/fstring.h"
#include "components/hostbehaviour.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "values/ustringvalue.h"
#include "ui/views/umodaldialog.h"

DEFINE_ABSTRACT_FCLASS (PTiroxUnpluggedDialogController, &FController::metaClass, 0);

namespace {

constexpr const char8* kUnpluggedTemplate = "UnpluggedTiroxDeviceDialog";

} // namespace

PTiroxUnpluggedDialogController::PTiroxUnpluggedDialogController (PTiroxDevice* device, int32 deviceIndex)
: device (IPtr<PTiroxDevice>::share (device))
{
	auto* choice = new PTiroxDeviceValue (deviceIndex);
	values.addValue (choice, this, kDevice, "tiroxDevice");
	choice->update ();
	auto* message = new UStringValue;
	String name;
	if (device)
		name.assign (device->getDisplayName ());
	// text16 is read from the name below, so it is made wide first. Without a device the name
	// stays empty and the message has empty quotes.
	name.toWideString ();
	String text;
	text.formatWide (getTranslatedLiteral ("The audio device \"%s\" was removed."), name.text16 ());
	message->setText (text);
	// The two texts have no dependent and share tag 0, so they can only be told apart by name, as
	// getMessage does.
	values.addValue (message, nullptr, 0, "message");
	auto* detail = new UStringValue;
	detail->setText (String (getTranslatedLiteral ("Its connections are kept: it goes on as soon as it is back.")));
	values.addValue (detail, nullptr, 0, "detail");
	if (IHostBehaviour* ui = hostBehaviour ())
	{
		ui->addIdleClient (this);
		idleClient = true;
	}
}

PTiroxUnpluggedDialogController::~PTiroxUnpluggedDialogController ()
{
	if (idleClient)
		if (IHostBehaviour* ui = hostBehaviour ())
			ui->removeIdleClient (this);
}

int32 PTiroxUnpluggedDialogController::getSelectedIndex () const
{
	auto* choice = FCast<PTiroxDeviceValue> (const_cast<UValueContainer&> (values).findValue ("tiroxDevice"));
	return choice ? choice->getIntValue () : -1;
}

const String& PTiroxUnpluggedDialogController::getMessage () const
{
	// Static because a reference is returned, which has to outlive the call.
	static const String none;
	auto* message = FCast<UStringValue> (const_cast<UValueContainer&> (values).findValue ("message"));
	return message ? message->getText () : none;
}

bool PTiroxUnpluggedDialogController::isDeviceBack () const
{
	// The removed device may be bound again itself, or another one may have become current. The
	// second test leaves out the held device, already answered for here.
	if (device && device->getLayerDevice ())
		return true;
	PTiroxManager* manager = PTiroxManager::instance ();
	PTiroxDevice* current = manager ? manager->getCurrentDevice () : nullptr;
	return current && current != device.get () && current->getLayerDevice ();
}

int32 PTiroxUnpluggedDialogController::handleMessage (FMessage* message)
{
	if (!message || !message->hasId ("Idle"))
		return FController::handleMessage (message);
	if (closing || !isDeviceBack ())
		return 0;
	UDesktop* desktop = UDesktop::instance ();
	if (UWindow* window = desktop ? desktop->findWindowByController (static_cast<IController*> (this)) : nullptr)
	{
		// Set only when a window was found, so an idle step without one tries again later. Once
		// set, further idle steps do not post a second close. The close is posted because this
		// call still runs in the window's own controller.
		closing = true;
		UWindow::postClose (window);
	}
	return 1;
}

int32 PTiroxUnpluggedDialogController::runRemovedDeviceDialog (void*, PTiroxDevice* device, int32 index,
                                                               int32& driverIndex)
{
	driverIndex = -1;
	auto controller = IPtr<PTiroxUnpluggedDialogController>::adopt (new PTiroxUnpluggedDialogController (device, index));
	const bool confirmed = runTemplateDialog (kUnpluggedTemplate, static_cast<IController*> (controller.get ()), 0,
	                                          getTranslatedLiteral ("Audio Device Removed"));
	// Asked again even after OK, since the device can return between the last idle step and the
	// button; the choice is then dropped and driverIndex stays -1.
	if (!confirmed || controller->isDeviceBack ())
		return 0;
	driverIndex = controller->getSelectedIndex ();
	return 1;
}
