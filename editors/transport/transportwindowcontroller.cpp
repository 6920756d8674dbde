/*
 * Binds the controls of the transport bar's skin to the transport device and to the mixer's main
 * channels, and opens the bar as a window. Values are asked for by name in findValue: meters and
 * clips are looked up on the channel at that moment, while the two volumes are proxies that stay
 * the same objects and get a new source. Mixer notices reach updateFrom, which runs
 * refreshBindings on the meter controls that viewCreated remembered. Messages not answered here go
 * to the device, then to the base class. The factory reuses an existing bar window before it
 * builds one from the template.
 */
#include "editors/transport/transportwindowcontroller.h"

#include "editors/transport/transportdevice.h"
#include "engine/bus/kpxopbus.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "framework/actions/gaction.h"
#include "editors/transport/ttimecontrol.h"

#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/onetimeprocedure.h"
#include "ui/app/uiservices.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/utextdisplay.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/skins/uiwizard.h"
#include "values/uvalue.h"
#include "values/uvalueproxy.h"
#include "values/valueflags.h"
#include "ui/views/ubaseview.h"
#include "ui/views/ucustomview.h"
#include "storage/fattributes.h"

#include <cstring>
#include <utility>

DEFINE_ABSTRACT_FCLASS (TransportWindowController, &FController::metaClass, 0);
DEFINE_FCLASS (TransportWindowFactory, &UWindowFactory::metaClass, 0);

namespace
{

KPXMixerDevice* transportBarMixer ()
{
	return KPXMixerDevice::getInstance ();
}

// Prefers the mixer's default input and falls back to input 0. Null without a mixer or with zero
// inputs, so callers must expect null.
KPXChannel* transportBarInput ()
{
	KPXMixerDevice* mixer = transportBarMixer ();
	if (!mixer)
		return nullptr;
	if (KPXChannel* channel = mixer->getDefaultInputChannel ())
		return channel;
	return mixer->getInputChannelCount () > 0 ? mixer->getInputChannel (0) : nullptr;
}

KPXChannel* transportBarOutput ()
{
	KPXMixerDevice* mixer = transportBarMixer ();
	if (!mixer)
		return nullptr;
	if (KPXChannel* channel = mixer->getMainOutputChannel ())
		return channel;
	return mixer->getOutputChannelCount () > 0 ? mixer->getOutputChannel (0) : nullptr;
}

UValue* transportBarChannelValue (KPXChannel* channel, const char8* name)
{
	return channel ? channel->getValueByPath (name) : nullptr;
}

/** The meter control on the channel's "meter" value, when it shows another. */
void rebindMeter (UControl* control, KPXChannel* channel)
{
	if (!control)
		return;
	// A missing channel or value leaves the control as it is, and a control that already shows
	// this meter is not set again, so repeated mixer notices change nothing.
	UValue* meter = transportBarChannelValue (channel, "meter");
	if (meter && control->getValue () != meter)
		control->setValue (meter);
}

/** The first visible text display under the view bound to the value. */
UTextDisplay* findTimeDisplay (UView* view, UValue* value)
{
	if (!view)
		return nullptr;
	// Values are compared by address. A display that matches but is hidden does not end the
	// search: its children and then its siblings are still tried, depth first.
	if (auto* display = FCast<UTextDisplay> (view))
		if (display->getValue () == value && display->isVisible ())
			return display;
	for (UView* child : view->getChildren ())
		if (UTextDisplay* found = findTimeDisplay (child, value))
			return found;
	return nullptr;
}

/** The custom views under the view (searched deep), at most two. */
void collectCustomViews (UView* view, UCustomView* found[2], int32& count)
{
	// The count is shared by the whole recursion, so this test also keeps the writes inside the
	// two-element array. Two finds are enough to tell one view from several.
	if (!view || count >= 2)
		return;
	if (auto* custom = FCast<UCustomView> (view))
		found[count++] = custom;
	for (UView* child : view->getChildren ())
		collectCustomViews (child, found, count);
}

/** The settings of the only custom view under the view, else null. */
UCustomViewSettings* onlyCustomSettings (UView* view)
{
	UCustomView* found[2] = {};
	int32 count = 0;
	collectCustomViews (view, found, count);
	// A count of 2 stands for two or more, since the search stops there; settings are ambiguous
	// then and null is returned.
	return count == 1 ? found[0]->getSettings () : nullptr;
}

} // namespace

//------------------------------------------------------------------------
// TransportWindowController
//------------------------------------------------------------------------

TransportWindowController::TransportWindowController (TransportDevice* theModel)
: model (theModel ? theModel : TransportDevice::instance ())
{
	// The device may be missing altogether, so the model stays null and its users test it. The
	// reference taken here is given back in the destructor.
	if (model)
		model->addRef ();
	closeValue = new UValue;
	// Makes this controller the receiver of the value's changes, which updateFrom tells apart by
	// the sender.
	closeValue->setTarget (this, 0, false);
	inputVolume = new UValueProxy;
	outputVolume = new UValueProxy;
	if (KPXMixerDevice* mixer = transportBarMixer ())
	{
		mixer->addDependent (this);
		joinedMixer = mixer;
	}
	// Must come after both proxies exist, since refreshBindings sets their sources without a null
	// test.
	refreshBindings ();
}

TransportWindowController::~TransportWindowController ()
{
	// The mixer joined, which need not be the current one any more.
	if (KPXMixerDevice* mixer = std::exchange (joinedMixer, nullptr))
		mixer->removeDependent (this);
	// Releasing drops only this controller's reference. Should someone else keep the value alive,
	// it must no longer point at a controller that is gone.
	closeValue->setTarget (nullptr, 0, false);
	closeValue->release ();
	inputVolume->release ();
	outputVolume->release ();
	if (model)
		model->release ();
}

UValue* TransportWindowController::findValue (const char8* name)
{
	if (!name)
		return nullptr;
	// The proxy is handed out, not the channel's own volume, so a control bound to it follows when
	// refreshBindings switches the channel.
	if (!std::strcmp (name, "audioInputVolume"))
		return inputVolume;
	if (!std::strcmp (name, "audioOutputVolume"))
		return outputVolume;
	if (!std::strcmp (name, "audioInputMeter"))
		return transportBarChannelValue (transportBarInput (), "meter");
	if (!std::strcmp (name, "audioOutputMeter"))
		return transportBarChannelValue (transportBarOutput (), "meter");
	if (!std::strcmp (name, "audioInputClip"))
		return transportBarChannelValue (transportBarInput (), "clip");
	if (!std::strcmp (name, "audioOutputClip"))
		return transportBarChannelValue (transportBarOutput (), "clip");
	if (!std::strcmp (name, "close"))
		return closeValue;
	// The bar's own names are tested first, so a device value with one of those names would be
	// hidden by them.
	return model ? model->getValueByPath (name) : nullptr;
}

bool TransportWindowController::testCondition (const char8* name)
{
	return name && !std::strcmp (name, "scrub_refactoring");
}

CmObject* TransportWindowController::viewCreated (CmObject* view, CmObject* element)
{
	auto* control = FCast<UControl> (static_cast<FObject*> (view));
	// The bar's time displays edit on a click and take the focus on the
	// input commands, but never take it from the page around them (the
	// page's first focus, tabbing): the window's keys stay the transport's.
	if (auto* time = FCast<TTimeControl> (control))
		time->setWantsFocus (false);
	// The test for a value is needed: findValue gives null when a channel has no meter, and a
	// control without a value would then compare equal and be taken for the meter.
	if (control && control->getValue ())
	{
		if (control->getValue () == findValue ("audioInputMeter"))
			inputMeter = control;
		else if (control->getValue () == findValue ("audioOutputMeter"))
			outputMeter = control;
	}
	return FController::viewCreated (view, element);
}

// May run repeatedly. The meter controls may be null by then, which rebindMeter accepts; a missing
// channel gives the volume proxy a null source.
void TransportWindowController::refreshBindings ()
{
	KPXChannel* input = transportBarInput ();
	rebindMeter (inputMeter.get (), input);
	inputVolume->setSource (transportBarChannelValue (input, "volume"));
	KPXChannel* output = transportBarOutput ();
	rebindMeter (outputMeter.get (), output);
	outputVolume->setSource (transportBarChannelValue (output, "volume"));
}

void TransportWindowController::updateFrom (CmObject* sender, int32 message)
{
	// This case has to precede the general mixer case below, which would return with joinedMixer
	// still set and leave the destructor to call a mixer that is gone.
	if (sender && joinedMixer && sender == static_cast<CmObject*> (joinedMixer) && message == kDestroyed)
	{
		// It goes first: let go of it as it goes. Dependents are kept by
		// the object's address; left registered, the bar stayed under the
		// gone mixer's address, and a mixer made there later called it
		// after it had gone itself. (The sender: the mixer is only a
		// device node by now.)
		joinedMixer = nullptr;
		sender->removeDependent (this);
		refreshBindings ();
		return;
	}
	// The message code does not matter here: whatever the current mixer reports re-binds. A joined
	// mixer that is no longer current falls through to the base class. The sender is tested first
	// because the current mixer may be null too.
	if (sender && sender == static_cast<CmObject*> (transportBarMixer ()))
	{
		refreshBindings ();
		return;
	}
	// Setting the value to 1 closes the window; its return to 0 is also a change but is ignored
	// here.
	if (sender == closeValue && message == UValueFlags::kValueChanged && closeValue->getValue () > 0)
	{
		// The window is looked up by this controller, so a bar embedded in a window with another
		// controller finds none and closes nothing.
		if (UDesktop* desktop = UDesktop::instance ())
			if (UWindow* window = desktop->findWindowByController (static_cast<IController*> (this)))
				UWindow::postClose (window);
		return;
	}
	FController::updateFrom (sender, message);
}

tresult TransportWindowController::queryInterface (const TUID _iid, void** obj)
{
	if (IViewStorage::iid.equals (_iid))
	{
		// The caller receives a counted reference. The cast matters because the second base class
		// lies at another address than the controller itself.
		addRef ();
		*obj = static_cast<IViewStorage*> (this);
		return kResultOk;
	}
	return FController::queryInterface (_iid, obj);
}

void TransportWindowController::saveViewState (UView* view, FAttributes& attributes)
{
	UCustomViewSettings* settings = onlyCustomSettings (view);
	if (!settings)
		return;
	auto* set = new FAttributes;
	settings->storeItems (*set);
	attributes.setObject ("Settings", set, true);
}

void TransportWindowController::restoreViewState (UView* view, FAttributes& attributes)
{
	UCustomViewSettings* settings = onlyCustomSettings (view);
	FAttributes* set = settings ? attributes.getSubAttributes ("Settings") : nullptr;
	if (!set)
		return;
	settings->restoreItems (*set);
	// The layout is redone after the items are read, so that the view shows the restored settings.
	settings->relayout ();
}

// The result tells whether the device has the value, not whether a display took the focus: it is
// true even without a desktop or a visible display.
bool TransportWindowController::focusTimeDisplay (const char8* valueName)
{
	UValue* value = model ? model->getValueByPath (valueName) : nullptr;
	if (!value)
		return false;
	UDesktop* desktop = UDesktop::instance ();
	if (!desktop)
		return true;
	// The bar stands in a window of its own, or inside the project window,
	// which has its own controller: there the key came from that window.
	UWindow* window = desktop->findWindowByController (static_cast<IController*> (this));
	if (!window)
		window = desktop->getActiveWindow ();
	// The window can still be null when none is active; findTimeDisplay accepts that.
	if (UTextDisplay* display = findTimeDisplay (window, value))
		display->takeFocus ();
	return true;
}

bool TransportWindowController::commandNames (FMessage* message, String& category, String& name)
{
	CmObject* action = message ? message->getCmObject ("Action") : nullptr;
	if (!action)
		return false;
	if (auto* gaction = FCast<GAction> (action))
	{
		category = String (gaction->getCategory ());
		name = String (gaction->getName ());
		return true;
	}
	// Actions of other classes are read through a hook of the UI services, which may be unset; the
	// answer is false then.
	return uiServices ().getCommandNames && uiServices ().getCommandNames (action, category, name);
}

// For a work area from 0 to 1920 with its bottom at 1040 and a window of 800 by 60, the result is
// x = (1920 - 800) / 2 = 560 and y = 1040 - 60 = 980. A window wider than the area sticks out
// equally on both sides.
UPoint TransportWindowController::bottomCentre (const Rect& workArea, int32 width, int32 height)
{
	return UPoint (workArea.left + (workArea.getWidth () - width) / 2, workArea.bottom - height);
}

bool TransportWindowController::interpretInput (FMessage* message)
{
	String category;
	String name;
	if (!message || !message->hasId ("Interpret") || !commandNames (message, category, name) || category != "Transport")
		return false;
	// "Input Left Locator" gives "cycleLeftTime", for example. Another transport command gives
	// null and thus false, which lets handleControllerMessage pass it on to the device.
	const char8* valueName = name == "Input Position"       ? "time"
	                         : name == "Input Left Locator"  ? "cycleLeftTime"
	                         : name == "Input Right Locator" ? "cycleRightTime"
	                                                         : nullptr;
	return valueName && focusTimeDisplay (valueName);
}

int32 TransportWindowController::handleControllerMessage (FMessage* message)
{
	if (!message)
		return FController::handleControllerMessage (message);
	if (message->hasId ("Interpret"))
	{
		if (interpretInput (message))
			return 1;
	}
	else if (message->hasId ("Reset State") || message->hasId ("Close State"))
	{
		// Once forgotten, the controls are left alone by refreshBindings; viewCreated remembers
		// new ones when views are built again.
		inputMeter = nullptr;
		outputMeter = nullptr;
		return 1;
	}
	else if (message->hasId ("ModelCompare"))
	{
		CmObject* other = message->getCmObject ("Model");
		// Identity decides, and the message ends here either way. A missing "Model" answers 0 even
		// if this controller has no device.
		return other && other == static_cast<CmObject*> (model) ? 1 : 0;
	}
	else if (message->hasId ("Before Open"))
	{
		CmObject* object = message->getCmObject ("Window");
		UDesktop* desktop = UDesktop::instance ();
		if (object && object->isTypeOf ("UWindow", true) && desktop)
		{
			auto* window = static_cast<UWindow*> (object);
			FDefaults* group = FDefaultPool::instance ().findGroup (window->getDefaultsName ().text8 (), 0, false);
			Rect work;
			// Placement happens only without a stored "Location" and when the monitor's rectangle
			// can be read; otherwise the window keeps its position.
			if (!(group && group->getObject ("Location", "UPoint")) && desktop->getMonitorRect (0, true, work))
			{
				const URect& frame = window->getFrame ();
				window->setPosition (bottomCentre (work, frame.getWidth (), frame.getHeight ()));
			}
		}
		return 0;
	}
	// A nonzero answer from the device ends the handling; 0 hands the message to the base class.
	if (model)
		if (const int32 answer = model->handleMessage (message))
			return answer;
	return FController::handleControllerMessage (message);
}

//------------------------------------------------------------------------
// TransportWindowFactory
//------------------------------------------------------------------------

namespace
{
// Registered with the window manager before the program's main function runs.
TransportWindowFactory transportWindowFactory;
} // namespace

TransportWindowFactory& TransportWindowFactory::instance ()
{
	return transportWindowFactory;
}

// The bar's own settings group (version 0).
ONE_TIME_STARTUP (transportWindowHook, "TransportWindow", 50)
{
	FDefaultPool::instance ().findGroup ("TransportWindow", 0, true);
	return true;
}

bool TransportWindowFactory::ownsWindow (CmObject* window)
{
	if (!window || !window->isTypeOf ("UWindow", true))
		return false;
	IController* controller = static_cast<UWindow*> (window)->getController ();
	// The controller interface is not itself an object class, so the cast goes across at run time.
	// A controller that is no FObject gives null and is not owned.
	auto* object = controller ? dynamic_cast<FObject*> (controller) : nullptr;
	return object && object->isTypeOf ("TransportWindowController", true);
}

UWindow* TransportWindowFactory::findOpenWindow ()
{
	UDesktop* desktop = UDesktop::instance ();
	return desktop ? desktop->findWindowByControllerClass ("TransportWindowController") : nullptr;
}

UWindow* TransportWindowFactory::newWindow (CmObject*)
{
	// One transport window: a close box that only hid it shows it again.
	if (UWindow* open = findOpenWindow ())
	{
		if (!open->isOpen ())
			open->open ();
		return open;
	}
	if (!TransportDevice::instance ())
		return nullptr;
	// Held by a smart pointer, so that a missing template releases the controller on return and
	// its destructor leaves the mixer again.
	IPtr<TransportWindowController> controller = adoptPtr (new TransportWindowController);
	IPtr<UBaseView> view =
	    adoptPtr (UIWizard::current ().createTemplateView ("TransportBar", static_cast<IController*> (controller.get ())));
	if (!view)
		return nullptr;
	return view->setWindowType (UBaseView::kPanel, false, true);
}
