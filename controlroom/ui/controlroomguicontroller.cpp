/*
 * Puts a few on/off values of its own in front of a shared device, so a skin can look up both
 * through one controller. A lookup or interface query tries the controller first and falls through
 * to the device, while messages, conditions, objects and view calls go straight there. In the
 * other direction, the device's change notice arrives in updateFrom and leaves through the
 * "changed" value. The string class turns a selection number into an input's name by asking the
 * current device each time, so it holds no state. The registration at the end lets the component
 * registry create controllers by name.
 */
#include "controlroom/ui/controlroomguicontroller.h"

#include "controlroom/kpxcontrolroomdevice.h"

#include "components/fcomponentregistry.h"
#include "core/classfactory.h"
#include "core/fstring.h"
#include "core/istring.h"
#include "core/istringresult.h"
#include "core/onetimeprocedure.h"
#include "ui/controllers/uvaluecontainer.h"
#include "values/uvalue.h"

#include <cstdio>
#include <cstring>

MetaClass ControlRoomGUIController::metaClass (
    "ControlRoomGUIController", [] () -> FUnknown* { return static_cast<FObject*> (new ControlRoomGUIController); },
    nullptr, &FController::metaClass, 0);
MetaClass UExternalInputMenuStrings::metaClass (
    "UExternalInputMenuStrings",
    [] () -> FUnknown* { return static_cast<FObject*> (new UExternalInputMenuStrings); }, nullptr, nullptr, 0);

namespace
{
/** The own values: name, tag, initially on. */
struct GuiValueSpec
{
	const char8* name;
	int32 tag;
	bool on;
};
// The four expand switches share one tag, so only the name tells them apart. Both constructors
// build their values from this table.
constexpr GuiValueSpec kGuiValues[] = {
    {"changed", ControlRoomGUIController::kChangedTag, false},
    {"sectionExpand1", ControlRoomGUIController::kSectionExpandTag, true},
    {"sectionExpand2", ControlRoomGUIController::kSectionExpandTag, true},
    {"sectionExpand3", ControlRoomGUIController::kSectionExpandTag, false},
    {"sectionExpand4", ControlRoomGUIController::kSectionExpandTag, false},
    {"sectionExchange1", ControlRoomGUIController::kSectionExchange1Tag, false},
    {"sectionExchange2", ControlRoomGUIController::kSectionExchange2Tag, false},
};
constexpr const char8* kExternalInputSelect = "externalInputSelect";
} // namespace

//------------------------------------------------------------------------
// ControlRoomGUIController
//------------------------------------------------------------------------

ControlRoomGUIController::ControlRoomGUIController () : device (KpxControlRoomDevice::instance ())
{
	// The reference keeps the device alive as long as the controller; being a dependent is what
	// brings its changes to updateFrom. The destructor undoes both.
	if (device)
	{
		device->addRef ();
		device->addDependent (this);
	}
	makeValues ();
}

ControlRoomGUIController::ControlRoomGUIController (const ControlRoomGUIController& other)
: FController (other), device (other.device)
{
	if (device)
	{
		device->addRef ();
		device->addDependent (this);
	}
	makeValues ();
	// Pairing by index works because both containers were filled from kGuiValues in the same
	// order. An expand switch opened in the original, say sectionExpand3 at 1, is therefore 1 in
	// the copy too, not the table's 0.
	for (int32 i = 0; i < values->getCount (); i++)
		values->getValueAt (i)->setValue (other.values->getValueAt (i)->getValue ());
}

ControlRoomGUIController::~ControlRoomGUIController ()
{
	values->release ();
	if (device)
	{
		// Unsubscribe before giving up the reference: the release may be the last one and end the
		// device.
		device->removeDependent (this);
		device->release ();
	}
}

void ControlRoomGUIController::makeValues ()
{
	values = new UValueContainer;
	for (const GuiValueSpec& spec : kGuiValues)
		values->addBoolValue (this, spec.tag, spec.name)->setValue (spec.on ? 1 : 0);
}

IController* ControlRoomGUIController::deviceController () const
{
	return device ? static_cast<IController*> (device) : nullptr;
}

tresult ControlRoomGUIController::queryInterface (const TUID _iid, void** obj)
{
	if (FController::queryInterface (_iid, obj) == kResultOk)
		return kResultOk;
	// An interface found here is the device's own answer, so the caller then holds the device and
	// not this controller.
	if (device)
		return device->queryInterface (_iid, obj);
	*obj = nullptr;
	return kNoInterface;
}

UValue* ControlRoomGUIController::findValue (const char8* name)
{
	if (!name)
		return nullptr;
	if (std::strcmp (name, kExternalInputSelect) == 0)
	{
		// The selection value belongs to the device, so names attached through one controller
		// serve every other one. The test for an existing representation keeps repeated lookups
		// from replacing it.
		UValue* selection = device ? device->getValueByPath ("returnSelect") : nullptr;
		if (selection && !selection->getStringRepresentation ())
		{
			// The value keeps its own reference; ours goes.
			auto* names = new UExternalInputMenuStrings;
			selection->setStringRepresentation (names);
			names->release ();
		}
		return selection;
	}
	// An own name hides a device path of the same name.
	if (UValue* own = values->findValue (name))
		return own;
	return device ? device->getValueByPath (name) : nullptr;
}

int32 ControlRoomGUIController::handleControllerMessage (FMessage* message)
{
	IController* forward = deviceController ();
	return forward ? forward->handleMessage (message) : 0;
}

bool ControlRoomGUIController::testCondition (const char8* name)
{
	IController* forward = deviceController ();
	return forward && forward->testCondition (name);
}

FUnknown* ControlRoomGUIController::getObject (const char8* name)
{
	IController* forward = deviceController ();
	return forward ? forward->getObject (name) : nullptr;
}

CmObject* ControlRoomGUIController::createView (CmObject* element, CmObject* description)
{
	IController* forward = deviceController ();
	return forward ? forward->createView (element, description) : nullptr;
}

CmObject* ControlRoomGUIController::viewCreated (CmObject* view, CmObject* element)
{
	IController* forward = deviceController ();
	// Without a device the view is handed back unchanged; null here would lose the caller's view.
	return forward ? forward->viewCreated (view, element) : view;
}

void ControlRoomGUIController::notify (CmObject* view, CmObject* templateElement)
{
	if (IController* forward = deviceController ())
		forward->notify (view, templateElement);
}

void ControlRoomGUIController::updateFrom (CmObject* sender, int32 message)
{
	if (device && sender == device)
	{
		// The lookup result is used unchecked, so "changed" must stay in kGuiValues. Other
		// messages from the device end here and do not reach the base class.
		if (message == 1)
			values->findValue ("changed")->notifyChanged (1);
		return;
	}
	FController::updateFrom (sender, message);
}

//------------------------------------------------------------------------
// UExternalInputMenuStrings
//------------------------------------------------------------------------

tresult UExternalInputMenuStrings::queryInterface (const TUID _iid, void** obj)
{
	if (IStringRepresentation::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IStringRepresentation*> (this);
		return kResultOk;
	}
	return FObject::queryInterface (_iid, obj);
}

void UExternalInputMenuStrings::getString (int32 selection, String& text)
{
	// Set first, so that each way out without a named input leaves "-".
	text = String ("-");
	KpxControlRoomDevice* device = KpxControlRoomDevice::instance ();
	// INT32_MAX is refused because the number is raised by one below, which would overflow.
	if (!device || selection < 0 || selection == INT32_MAX)
		return;
	char8 name[32];
	// Selections count from 0 and inputs from 1: selection 0 asks for "externalInput1". The
	// longest name has 13 letters and 10 digits, which fits the buffer with its terminator.
	std::snprintf (name, sizeof (name), "externalInput%d", int (selection + 1));
	IController* input = device->getChannelController (name);
	if (UValue* value = input ? input->findValue ("name") : nullptr)
		value->toString (text);
}

tresult UExternalInputMenuStrings::format (IValue* value, IStringResult* result)
{
	if (!value || !result)
		return 2;
	String text;
	getString (value->getIntValue (), text);
	IString* wide = nullptr;
	// A result that offers IString gets the 16-bit text directly; others get the 8-bit form. The
	// query hands out a reference, hence the release.
	if (result->queryInterface (IString::iid, reinterpret_cast<void**> (&wide)) == kResultOk && wide)
	{
		wide->assignText16 (text.text16 ());
		wide->release ();
	}
	else
		result->assignText (text.text8 ());
	return kResultOk;
}

//------------------------------------------------------------------------
// Registration
//------------------------------------------------------------------------

namespace
{
FUnknown* makeControlRoomGUIController (FUnknown*, FComponentDescription*, int64)
{
	return static_cast<FObject*> (new ControlRoomGUIController);
}
} // namespace

bool registerControlRoomGUIController ()
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	if (!registry)
		return false;
	// A second call ends here with true, so the start-up hook and tests can both call this without
	// registering the class twice.
	if (registry->findByName ("IController", ControlRoomGUIController::kComponentName))
		return true;
	return registry->registerClass ("IController", ControlRoomGUIController::kComponentName, 0x7fffffff,
	                                makeControlRoomGUIController);
}

ONE_TIME_STARTUP (controlRoomGUIControllerHook, "ControlRoomGUIController", 50)
{
	registerControlRoomGUIController ();
	return true;
}
