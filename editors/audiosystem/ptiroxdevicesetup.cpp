/*
 * Builds the setup panel of one audio device, as a registered view or a modal dialog, both from
 * the same skin template. The constructor creates the named values and then binds the device; from
 * there data flows two ways. Idle messages lead to refresh, which copies the driver's state into
 * the values, and a change made in the panel arrives in updateFrom, which passes it to the driver,
 * the device or the manager. The layer device is looked up again in each of these calls and not
 * stored, so no pointer to it outlives a call.
 */
#include "editors/audiosystem/ptiroxdevicesetup.h"

#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/devicelayer/tirox.h"

#include "components/applicationservices.h"
#include "components/fcomponentregistry.h"
#include "core/fmessage.h"
#include "core/fstring.h"
#include "core/onetimeprocedure.h"
#include "core/stringobject.h"
#include "devices/ports/pport.h"
#include "devices/ports/pportquery.h"
#include "devices/ports/pportregistry.h"
#include "ui/app/ucontroller.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/ubaseview.h"
#include "values/ustringvalue.h"
#include "ui/views/umodaldialog.h"

#include <cstdio>
#include <vector>

DEFINE_ABSTRACT_FCLASS (PTiroxDeviceSetupController, &FController::metaClass, 0);

namespace {

constexpr const char8* kDeviceSetupTemplate = "QdrvDeviceSetup";

// Null when the device is of another class or has no layer device bound at present, so callers
// have one result to test for both cases.
Tirox::IDevice* setupLayerDevice (PDevice* device)
{
	auto* tirox = FCast<PTiroxDevice> (device);
	return tirox ? tirox->getLayerDevice () : nullptr;
}

CmObject* deviceSetupCreateView (CmObject* model, void*)
{
	auto* device = FCast<PDevice> (model);
	if (!device)
		return nullptr;
	// The local pointer gives up its reference on return, so the controller lives on only by
	// references taken while the view was built.
	auto controller = adoptPtr (new PTiroxDeviceSetupController (device));
	return UIWizard::current ().createTemplateView (kDeviceSetupTemplate, controller.get ());
}

ONE_TIME_STARTUP (deviceSetupRegisterView, "PTiroxDeviceSetupController", 50)
{
	PTiroxDeviceSetupController::registerSetupView ();
	return true;
}

} // namespace

// The values are added before the device is bound because setDevice and refresh find them by tag;
// the other way round, the device's first state would have nowhere to go.
PTiroxDeviceSetupController::PTiroxDeviceSetupController (PDevice* device)
{
	values.addValue (new UStringValue, this, kInputLatency, "inputLatency");
	values.addValue (new UStringValue, this, kOutputLatency, "outputLatency");
	values.addBoolValue (this, kControlPanel, "controlPanel");
	values.addBoolValue (this, kResetPorts, "resetPorts");
	values.addBoolValue (this, kDirectMonitor, "directMonitor");
	values.addBoolValue (this, kExternallyClocked, "externallyClocked");
	values.addStringListValue (this, kClockSource, "clockSource");
	if (UController* ui = UController::instance ())
	{
		ui->addIdleClient (this);
		idleClient = true;
	}
	setDevice (device);
}

PTiroxDeviceSetupController::~PTiroxDeviceSetupController ()
{
	// Signs off only if the constructor signed on, and asks for the UController again because it
	// may be gone by now.
	if (idleClient)
		if (UController* ui = UController::instance ())
			ui->removeIdleClient (this);
	device = nullptr;
}

void PTiroxDeviceSetupController::formatLatency (String& text, int64 samples, double rate)
{
	char digits[64];
	// For example, 512 samples at 48000 Hz are 512 * 1000 / 48000, written as "10.667 ms". A rate
	// of zero or less gives "0.000 ms" and avoids the division.
	std::snprintf (digits, sizeof digits, "%4.3f ms", rate > 0 ? double (samples) * 1000. / rate : 0.);
	text.assign (digits);
	text.toWideString ();
}

void PTiroxDeviceSetupController::setText (int32 tag, const String& text)
{
	// An equal text is not set again, since refresh comes here at every idle step with mostly
	// unchanged latencies.
	if (auto* value = FCast<UStringValue> (values.findValueByTag (tag)); value && value->getText () != text)
		value->setText (text);
}

void PTiroxDeviceSetupController::setDevice (PDevice* newDevice)
{
	UValue* direct = values.findValueByTag (kDirectMonitor);
	// Stored before refresh is called below, because refresh reads the member and not the
	// argument.
	device = IPtr<PDevice>::share (newDevice);
	Tirox::IDevice* layerDevice = setupLayerDevice (newDevice);
	if (direct && layerDevice && layerDevice->supportsDirectMonitoring ())
	{
		direct->setEnabled (true);
		if (layerDevice->getDirectMonitoring ())
			direct->setValue (1);
	}
	else if (direct)
		direct->setEnabled (false);
	refresh (true);
}

void PTiroxDeviceSetupController::refresh (bool forced)
{
	Tirox::IDevice* layerDevice = setupLayerDevice (device.get ());
	if (!layerDevice)
		return;
	int64 input = 0;
	int64 output = 0;
	PTiroxManager* manager = PTiroxManager::instance ();
	const double rate = manager ? manager->getEffectiveSampleRate () : 0.;
	String inText;
	String outText;
	// Without a manager the rate stays 0, so that case ends in the question marks too, even if the
	// driver reports its sample counts.
	if (layerDevice->getLatencies (input, output) == kResultOk && rate > 0)
	{
		formatLatency (inText, input, rate);
		formatLatency (outText, output, rate);
	}
	else
	{
		inText.assign (u"???");
		outText.assign (u"???");
	}
	setText (kInputLatency, inText);
	setText (kOutputLatency, outText);

	const int64 now = int64 (UController::getTickCount ());
	// The latencies above are already written when this returns. With lastRefresh at 5000, an idle
	// step at 6000 stops here (1000 < 1001) and one at 6001 goes on to the clock sources.
	if (!forced && now - lastRefresh < kRefreshMilliseconds)
		return;
	lastRefresh = now;

	// The clock sources: the list is kept while it names the same sources.
	if (auto* clock = FCast<UStringListValue> (values.findValueByTag (kClockSource)))
	{
		const int32 count = layerDevice->countClockSources ();
		std::vector<String> names;
		for (int32 i = 0; i < count; i++)
		{
			auto name = IPtr<StringObject>::adopt (new StringObject);
			if (layerDevice->getClockSourceName (i, name.get ()) == kResultOk)
			{
				String wide (*name);
				wide.toWideString ();
				names.push_back (wide);
			}
		}
		// Both the shown list and the names just read must have the driver's count before the
		// entries are compared, which also keeps the index below inside names. If "A, B" is shown
		// and the driver now says "A, C", the loop stops at index 1 and the list is rebuilt.
		bool same = clock->count () == count && int32 (names.size ()) == count;
		for (int32 i = 0; same && i < count; i++)
			same = String (clock->getStringAt (i)) == names[size_t (i)];
		if (!same)
		{
			clock->removeAll ();
			for (const String& name : names)
				clock->appendString (name.text16 ());
			clock->setEnabled (count > 1);
		}
		if (clock->isEnabled () && clock->getIntValue () != layerDevice->getClockSource ())
			clock->setValue (layerDevice->getClockSource ());
	}

	// The external clock: the user's switch where the driver cannot tell.
	if (auto* tirox = FCast<PTiroxDevice> (device.get ()))
		if (UValue* external = values.findValueByTag (kExternallyClocked))
		{
			// Only the result code of getExternallyClocked matters here: a driver that answers
			// locks the switch. The state shown comes from the device, and clocked is just the
			// required output argument.
			bool clocked = false;
			external->setValue (tirox->isExternallyClocked () ? 1 : 0);
			external->setEnabled (layerDevice->getExternallyClocked (clocked) != kResultOk);
		}
}

void PTiroxDeviceSetupController::resetPorts ()
{
	// Cancel is the default (Return, Escape): the names typed for the ports
	// have no undo, so they go only on the explicit "Reset".
	if (runAlert (getTranslatedLiteral ("This will reset all port names and make all ports visible!"), AlertKind::kQuestion,
	              getTranslatedLiteral ("Cancel"), getTranslatedLiteral ("Reset")) != 2)
		return;
	PPortQuery query (PPortQuery::kBothDirections, "audio");
	query.requireKinds ("system");
	// Hidden ports must be matched as well, since showing them again is half of the job. The ports
	// are gathered with references held and changed afterwards, so the changes cannot disturb the
	// search.
	query.visibility = PPortQuery::kAnyVisibility;
	std::vector<IPtr<PPort>> ports;
	PPortRegistry::instance ()->collectMatchingPortRefs (query, ports);
	for (const IPtr<PPort>& port : ports)
	{
		port->setVisible (true);
		port->setUserName (u"");
	}
}

int32 PTiroxDeviceSetupController::handleMessage (FMessage* message)
{
	if (message && message->hasId ("Idle"))
	{
		refresh (false);
		return 1;
	}
	if (message && message->hasId ("NewDevice"))
	{
		setDevice (FCast<PDevice> (message->getCmObject ("device")));
		return 1;
	}
	return FController::handleMessage (message);
}

// Carries a change in the panel to the device. The driver and the manager can both be missing, so
// each case tests what it uses; other senders and change kinds are ignored.
void PTiroxDeviceSetupController::updateFrom (CmObject* sender, int32 changeKind)
{
	auto* value = dynamic_cast<UValue*> (sender);
	if (!value || changeKind != 1)
		return;
	Tirox::IDevice* layerDevice = setupLayerDevice (device.get ());
	PTiroxManager* manager = PTiroxManager::instance ();
	switch (value->getTag ())
	{
	case kClockSource:
		if (layerDevice)
			layerDevice->setClockSource (value->getIntValue ());
		return;
	case kControlPanel:
		if (value->getValue () != 0 && manager)
			manager->openControlPanel (FCast<PTiroxDevice> (device.get ()));
		// The value acts as a push button: back at 0, the next press is a change again. The test
		// for non-zero above keeps this reset from opening the panel a second time if it is
		// notified too.
		value->setValue (0);
		return;
	case kDirectMonitor:
		if (!device)
			return;
		// The driver is switched before the manager sends the monitoring update and before the
		// settings are stored, so both steps come after the new state is in place.
		if (layerDevice)
			layerDevice->setDirectMonitoring (value->getValue () != 0);
		if (manager)
			manager->sendUpdateMonitoring ();
		if (auto* tirox = FCast<PTiroxDevice> (device.get ()))
			tirox->storeSettings ();
		return;
	case kResetPorts:
		if (value->getValue () > 0)
			resetPorts ();
		value->setValue (0);
		return;
	case kExternallyClocked:
		if (auto* tirox = FCast<PTiroxDevice> (device.get ()))
			tirox->setExternallyClocked (value->getValue () != 0);
		return;
	default:
		return;
	}
}

void PTiroxDeviceSetupController::registerSetupView ()
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	// The test for an existing view makes repeated calls harmless.
	if (registry && !registry->hasView ("PTiroxDevice", "Setup"))
		registry->registerView ("PTiroxDevice", "Setup", deviceSetupCreateView);
}

void PTiroxDeviceSetupController::runDialog (PDevice* device)
{
	// Held here for the whole modal run, and let go when the dialog has returned.
	auto controller = adoptPtr (new PTiroxDeviceSetupController (device));
	String title (getTranslatedLiteral ("Device Setup"));
	runTemplateDialog (kDeviceSetupTemplate, static_cast<IController*> (controller.get ()), 0, title.text16 ());
}
