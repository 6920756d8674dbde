/*
 * Makes a plug-in object that offers IDevicePlugin appear as a device of the studio. An init hook
 * collects the ids of device classes while modules register; a later start-up step creates an
 * object of each, which the registry's wrapper turns into a device, and adds the devices to the
 * studio. From then on a device forwards its work to the plug-in: openPorts initialises it,
 * registers its panel and collects its parameter values, and closePorts takes this back. Plug-in
 * calls run inside kpxGuard with a failing or neutral result set beforehand, and most care goes
 * into who holds which reference.
 */
#include "plugins/hosting/pplugindevice.h"

#include "components/fcomponentregistry.h"
#include "components/interfacecontainer.h"
#include "core/onetimeprocedure.h"
#include "devices/studio/pstudio.h"
#include "objects/cmdelegatingunknown.h"
#include "plugins/hosting/kpxguard.h"
#include "plugins/sdk/kpxclass.h"
#include "storage/fattributes.h"
#include "platform/graphics/igraphics.h"
#include "ui/desktop/uwindow.h"
#include "ui/graphics/ubitmap.h"
#include "values/uvalue.h"

#include <cstring>

DEFINE_ABSTRACT_FCLASS (PPluginDevice, &PDevice::metaClass, 1);
DEFINE_FCLASS (PSetupViewUpdateHandler, &CmObject::metaClass, 1);

// Until createView has set the view, an update is ignored; the plug-in may already send one from
// inside createSetupView.
void PSetupViewUpdateHandler::update (FUnknown* sender, int32 message)
{
	if (view)
		view->notifyChanged (message);
}

namespace {

// Returns the interface with the reference of the query, which the caller has to release. A null
// object, a refusal and a call that threw all give null.
template <class Face> Face* queryPlugFace (FUnknown* object)
{
	void* face = nullptr;
	tresult result = kNoInterface;
	if (!object || !kpxGuard ([&] { result = object->queryInterface (Face::iid.toTUID (), &face); }, "queryInterface"))
		return nullptr;
	return result == kResultOk ? static_cast<Face*> (face) : nullptr;
}

// Finds the host class behind an interface in two steps: the query for FObject, then the class
// cast. The result carries a reference of its own, so callers still release the pointer they
// passed in. If the cast fails, the query's reference is dropped here.
template <class T> T* objectOf (FUnknown* unknown)
{
	FObject* object = nullptr;
	if (!unknown || unknown->queryInterface (FObject::iid.toTUID (), (void**)&object) != kResultOk || !object)
		return nullptr;
	T* typed = FCast<T> (object);
	if (!typed)
		object->release ();
	return typed; // with the query's reference
}

// A static inside a function exists from its first use, so a factory can be added during static
// initialisation, whatever the order of the source files.
std::vector<PPluginDevice::Factory>& extraFactories ()
{
	static std::vector<PPluginDevice::Factory> factories;
	return factories;
}

// Hears every class a module registers: device classes that ask for it are
// kept for the start-up step.
class PPlugDeviceInitHook : public IPluginInitHook
{
public:
	// Classes restored and classes newly registered are treated alike, so it makes no difference
	// by which way a module became known.
	void classRestored (FModule*, const ModuleClassInfoW& info, int32, FDefaults*) override { look (info); }
	void classRegistered (FModule*, const ModuleClassInfoW& info, int32, FDefaults*) override { look (info); }

private:
	static void look (const ModuleClassInfoW& info)
	{
		// One byte more than the 32 copied: a category that fills its whole field has no
		// terminating zero, and strcmp needs one.
		char8 category[33] = {};
		std::memcpy (category, info.category, 32);
		// Both conditions have to hold. A "Remote Devices" class with flags 3 is collected, one
		// with flags 2 is not, because bit 0 is clear.
		if ((std::strcmp (category, "Device Class") == 0 || std::strcmp (category, "Remote Devices") == 0) &&
		    (info.classFlags & 1))
			PPluginDevice::collectedClasses ().push_back (FUID (info.cid));
	}
};

PPlugDeviceInitHook& initHook ()
{
	static PPlugDeviceInitHook hook;
	return hook;
}

FUnknown* wrapDevicePlugin (CmDelegatingUnknown* object, FPluginComponent* component, FUnknown*)
{
	// A device takes its own reference: the one the registry hands over
	// (the device's result owns the delegating object) is dropped then.
	PDevice* device = PPluginDevice::makeDevice (static_cast<FObject*> (object), component);
	// On null the registry's reference is left alone, so the object still belongs to the caller.
	if (!device)
		return nullptr;
	object->release ();
	return static_cast<CmObject*> (device);
}

// Has to run before the modules register their classes, as the hook hears only what is registered
// while it is installed.
OneTimeProcedure preHook (
    true,
    [] () {
	    PPluginDevice::registerHooks ();
	    return true;
    },
    "PPluginDevicePre", 0);

// Works on the list as it stands at this moment, so it has to follow the registration of the
// modules.
OneTimeProcedure createHook (
    true,
    [] () {
	    PPluginDevice::createCollectedDevices ();
	    return true;
    },
    "PPluginDevice", 50);

} // namespace

// Filled by the init hook and emptied by createCollectedDevices.
std::vector<FUID>& PPluginDevice::collectedClasses ()
{
	static std::vector<FUID> classes;
	return classes;
}

void PPluginDevice::registerHooks ()
{
	// Removing first keeps the hook installed once however often this is called; twice would list
	// each class twice.
	FComponentRegistry::removeInitHook (&initHook ());
	FComponentRegistry::addInitHook (&initHook ());
	// unregisterHooks does not take the wrapper out, so it must be added only the first time, even
	// when the hooks are registered again.
	static bool wrapperAdded = false;
	if (!wrapperAdded)
	{
		FComponentRegistry::addWrapperForInterface (Kpx::IDevicePlugin::iid, wrapDevicePlugin);
		wrapperAdded = true;
	}
}

void PPluginDevice::unregisterHooks ()
{
	FComponentRegistry::removeInitHook (&initHook ());
}

void PPluginDevice::addFactory (Factory factory)
{
	extraFactories ().push_back (factory);
}

// The query decides whether the object is a device plug-in at all. Added factories are then asked
// in the order they were added, and the first that returns a device wins; otherwise a plain
// PPluginDevice is made. A factory's device has to hold its own reference to the object, because
// wrapDevicePlugin drops the registry's.
PDevice* PPluginDevice::makeDevice (FUnknown* object, FComponentDescription* description)
{
	auto* device = queryPlugFace<Kpx::IDevicePlugin> (object);
	if (!device)
		return nullptr;
	kpxGuard ([&] { device->release (); }, "release"); // the device keeps the object, not the interface
	for (Factory factory : extraFactories ())
		if (PDevice* made = factory (object, description, device))
			return made;
	// The device gets two names: the multi-byte copy identifies it, the 16-bit one is displayed.
	// Without a description both are "Device".
	String name (description ? description->getName () : u"Device");
	String id (name);
	id.toMultiByte ();
	// This reference passes to the new device, whose constructor does not add one. It also holds
	// the object behind the bare device pointer.
	object->addRef ();
	return new PPluginDevice (id.text8 (), name.text16 (), object, device);
}

// Returns how many devices the studio accepted. Without a studio the objects are still created,
// then released again.
int32 PPluginDevice::createCollectedDevices ()
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	PStudio* studio = PStudio::current ();
	int32 added = 0;
	std::vector<FUID> classes;
	// The swap empties the shared list before anything is created. A class that registers during a
	// creation lands in the fresh list for the next call and cannot disturb the loop.
	classes.swap (collectedClasses ());
	for (const FUID& id : classes)
	{
		FUnknown* made = nullptr;
		kpxGuard ([&] { made = registry ? registry->createInstanceById (nullptr, id.toTUID ()) : nullptr; }, "create");
		// At this point there are two references, one from the creation and one from the query.
		// The first is dropped at once; the second goes to the studio, or is released when the
		// studio does not take the device.
		if (auto* device = objectOf<PDevice> (made))
		{
			made->release ();
			if (studio && studio->addDevice (device, 0x100))
				added++;
			else
				device->release ();
		}
		else if (made)
			made->release ();
		// The class leaves the registry whether or not a device came of it, so it can't be created
		// from there a second time.
		if (registry)
			registry->removeById (id.toTUID ());
	}
	return added;
}

//------------------------------------------------------------------------------------------------
// PPluginDevice

PPluginDevice::PPluginDevice (const char8* name, const char16* displayName, FUnknown* plugObject,
                              Kpx::IDevicePlugin* device)
: PDevice (name, displayName), device (device), plugObject (plugObject)
{
	// Null when the plug-in has no parameters; the other parameter methods test for that. The
	// reference is kept until the destructor.
	parameters = queryPlugFace<Kpx::IDeviceParameters> (plugObject);
	auto* state = queryPlugFace<Kpx::IDeviceState> (plugObject);
	// The state interface is only tested for here and queried again for each store and load. Bit
	// 0x200 is set just for plug-ins that have it.
	setNodeFlag (state ? 0x208 : 0x8, true);
	if (state)
		kpxGuard ([&] { state->release (); }, "release");
}

// The copy shares the plug-in object and its values. Each bare pointer that the destructor
// releases needs a reference of its own here; device gets none, as the destructor does not release
// it, and icon counts for itself.
PPluginDevice::PPluginDevice (const PPluginDevice& other)
: PDevice (other), device (other.device), plugObject (other.plugObject), values (other.values),
  parameters (other.parameters), icon (other.icon)
{
	if (plugObject)
		plugObject->addRef ();
	if (parameters)
		parameters->addRef ();
	for (UValue* value : values)
		value->addRef ();
}

// The plug-in object goes last: its release may be the final one, and the parameter interface and
// the values came from it.
PPluginDevice::~PPluginDevice ()
{
	if (parameters)
		kpxGuard ([&] { parameters->release (); }, "release");
	releaseParameters ();
	if (plugObject)
		kpxGuard ([&] { plugObject->release (); }, "release");
}

// Asks in order the device itself, the host's shared interfaces and the plug-in. Since openPorts
// passes the device as the plug-in's context, this is also how a plug-in reaches the host's
// services. On failure the result pointer is null.
tresult PPluginDevice::queryInterface (const TUID iid, void** obj)
{
	if (PDevice::queryInterface (iid, obj) == kResultOk)
		return kResultOk;
	if (InterfaceContainer::instance ().queryInterface (iid, obj) == kResultOk)
		return kResultOk;
	tresult result = kNoInterface;
	if (plugObject && kpxGuard ([&] { result = plugObject->queryInterface (iid, obj); }) && result == kResultOk)
		return kResultOk;
	*obj = nullptr;
	return kNoInterface;
}

bool PPluginDevice::openPorts ()
{
	// A plug-in without IPluginBase needs no initialisation and is opened all the same. With it, a
	// refusal or an exception stops the opening before any panel is registered.
	if (auto* base = queryPlugFace<IPluginBase> (plugObject))
	{
		tresult result = kResultFalse;
		kpxGuard ([&] { result = base->initialize (static_cast<CmObject*> (this)); }, "initialize");
		kpxGuard ([&] { base->release (); }, "release");
		if (result != kResultOk)
			return false;
	}
	String name (getName ());
	name.toMultiByte ();
	kpxGuard ([&] { device->setDeviceName (name.text8 ()); }, "setDeviceName");
	tresult noPanel = kResultOk;
	kpxGuard ([&] { noPanel = device->hasNoPanel (); }, "hasNoPanel");
	if (noPanel == kResultOk)
		if (PStudio* studio = PStudio::current ())
			panelRegistered = studio->registerDevicePanelFunction (
			    name.text8 (), getDisplayName ().text16 (), this, [] (PDevice* device, const char16*) -> CmObject* {
				    // The studio hands back the device it was given at registration; any other
				    // kind of device yields no window.
				    auto* plugDevice = FCast<PPluginDevice> (device);
				    return plugDevice ? plugDevice->createView (0) : nullptr;
			    });
	// Comes after initialize, so the plug-in is asked for its values only once it is ready.
	collectParameters ();
	return true;
}

bool PPluginDevice::closePorts ()
{
	if (isLocked ())
		return false;
	// The panel goes before the plug-in is terminated, so the studio can't ask a terminated
	// plug-in for a window. The name is built as in openPorts, since the panel was registered
	// under it.
	if (panelRegistered)
		if (PStudio* studio = PStudio::current ())
		{
			String name (getName ());
			name.toMultiByte ();
			studio->unregisterDevicePanel (name.text8 (), this);
			panelRegistered = false;
		}
	if (auto* base = queryPlugFace<IPluginBase> (plugObject))
	{
		tresult result = kResultFalse;
		kpxGuard ([&] { result = base->terminate (); }, "terminate");
		kpxGuard ([&] { base->release (); }, "release");
		// After a failed terminate the values stay held; the next collectParameters or the
		// destructor releases them.
		if (result != kResultOk)
			return false;
	}
	releaseParameters ();
	return true;
}

// Starts by releasing the old values, so opening the device again does not list them twice.
void PPluginDevice::collectParameters ()
{
	releaseParameters ();
	if (!parameters)
		return;
	int32 count = 0;
	kpxGuard ([&] { count = parameters->countParameters (); }, "countParameters");
	// An answer of 5000 is cut to 4096; a negative one needs no test, as the loop then does not
	// run.
	count = std::min (count, 4096); // an answer beyond that is broken
	for (int32 i = 0; i < count; i++)
	{
		FUnknown* object = nullptr;
		tresult result = kResultFalse;
		// A value that can't be had is skipped and the others are still collected.
		if (!kpxGuard ([&] { result = parameters->getParameterValue (i, &object); }, "getParameterValue") ||
		    result != kResultOk || !object)
			continue;
		if (auto* value = objectOf<UValue> (object))
		{
			// The device becomes the value's target under the tag the value already has;
			// updateFrom passes changes on to the plug-in.
			value->setTarget (this, value->getTag (), false);
			values.push_back (value); // with the query's reference
		}
		// Drops the reference that getParameterValue gave. A collected value lives on by the one
		// from objectOf.
		object->release ();
	}
}

void PPluginDevice::releaseParameters ()
{
	for (UValue* value : values)
		value->release ();
	values.clear ();
}

// Compares pointers, not tags: a foreign value with an equal tag is not found and gives -1.
int32 PPluginDevice::indexOfValue (UValue* value) const
{
	for (size_t i = 0; i < values.size (); i++)
		if (values[i] == value)
			return (int32)i;
	return -1;
}

// A change of one of the device's own values is passed to the plug-in and ends here. Other
// messages and other senders go on to PDevice.
void PPluginDevice::updateFrom (CmObject* sender, int32 message)
{
	auto* value = FCast<UValue> (sender);
	if (parameters && value && message == kChanged && indexOfValue (value) >= 0)
	{
		kpxGuard ([&] { parameters->setValue (static_cast<CmObject*> (value), value->getTag ()); }, "setValue");
		return;
	}
	PDevice::updateFrom (sender, message);
}

UValue* PPluginDevice::getParameterValue (int32 tag)
{
	for (UValue* value : values)
		if (value->getTag () == tag)
			return value;
	return nullptr;
}

// A plug-in without parameters leaves the matter to PDevice. An unknown tag, a disabled value or
// one being edited gives false and changes nothing, so a user's hand on a control is not
// overridden.
bool PPluginDevice::setParameterValueNotify (int32 tag, float normalized)
{
	if (!parameters)
		return PDevice::setParameterValueNotify (tag, normalized);
	UValue* value = getParameterValue (tag);
	if (!value || value->isEditing () || !value->isEnabled ())
		return false;
	// The value is set first because the plug-in receives the value object, not the number, and
	// reads the new setting from it.
	value->setNormalized (normalized);
	kpxGuard ([&] { parameters->setValue (static_cast<CmObject*> (value), tag); }, "setValue");
	return true;
}

float PPluginDevice::toNormalized (int32 tag, float value)
{
	auto* conversion = queryPlugFace<Kpx::IDeviceValueConversion> (plugObject);
	if (!conversion)
		return value;
	// The start value doubles as the fallback: if the conversion throws, 0.25 comes back as 0.25,
	// just as for a plug-in without a conversion.
	double converted = value;
	kpxGuard ([&] { converted = conversion->toNormalized ((uint32)tag, value); }, "toNormalized");
	kpxGuard ([&] { conversion->release (); }, "release");
	return (float)converted;
}

float PPluginDevice::fromNormalized (int32 tag, float value)
{
	auto* conversion = queryPlugFace<Kpx::IDeviceValueConversion> (plugObject);
	if (!conversion)
		return value;
	double converted = value;
	kpxGuard ([&] { converted = conversion->fromNormalized ((uint32)tag, value); }, "fromNormalized");
	kpxGuard ([&] { conversion->release (); }, "release");
	return (float)converted;
}

// Kind 0 makes the plug-in's window and kind 100 its setup view; any other kind gives null. The
// caller receives the view with one reference.
CmObject* PPluginDevice::createView (int32 kind)
{
	if (kind == 0)
	{
		FUnknown* made = nullptr;
		kpxGuard ([&] { made = device->createWindow (0); }, "createWindow");
		auto* window = objectOf<UWindow> (made);
		if (made)
			made->release ();
		if (!window)
			return nullptr;
		// A missing title counts as empty. A title the plug-in has set itself is kept.
		if (ConstString (window->getTitle () ? window->getTitle () : u"").isEmpty ())
			window->setTitle (getDisplayName ().text16 ());
		return window;
	}
	if (kind == 100)
	{
		auto handler = IPtr<PSetupViewUpdateHandler>::adopt (new PSetupViewUpdateHandler);
		FUnknown* made = nullptr;
		tresult result = kResultFalse;
		kpxGuard ([&] { result = device->createSetupView (static_cast<CmObject*> (handler.get ()), &made); },
		          "createSetupView");
		// Only a view that comes with kResultOk is used, but whatever object was returned is
		// released below in either case.
		auto* view = result == kResultOk ? objectOf<UView> (made) : nullptr;
		if (made)
			made->release ();
		handler->view = view; // the handler goes with this call unless the plug-in keeps it
		return view;
	}
	return nullptr;
}

bool PPluginDevice::storeAttributes (FAttributes& attributes)
{
	auto* state = queryPlugFace<Kpx::IDeviceState> (plugObject);
	if (!state || isLocked ())
		return false;
	// Starting with a failure makes an exception in the plug-in count as state not stored.
	tresult result = kResultFalse;
	kpxGuard ([&] { result = state->storeState (static_cast<CmObject*> (&attributes)); }, "storeState");
	kpxGuard ([&] { state->release (); }, "release");
	return result == kResultOk;
}

bool PPluginDevice::loadAttributes (FAttributes& attributes)
{
	auto* state = queryPlugFace<Kpx::IDeviceState> (plugObject);
	if (!state || isLocked ())
		return false;
	tresult result = kResultFalse;
	kpxGuard ([&] { result = state->loadState (static_cast<CmObject*> (&attributes)); }, "loadState");
	kpxGuard ([&] { state->release (); }, "release");
	return result == kResultOk;
}

// An index outside the collected values gives -1.
int32 PPluginDevice::getParameterTag (int32 index) const
{
	return index >= 0 && index < countParameters () ? values[index]->getTag () : -1;
}

bool PPluginDevice::getParameterTitle (int32 index, String& title)
{
	if (!parameters)
		return false;
	char8 name[129] = {};
	tresult result = kResultFalse;
	if (!kpxGuard ([&] { result = parameters->getParameterName (index, name); }, "getParameterName") ||
	    result != kResultOk)
		return false;
	// The buffer has room for 128 characters and a final zero; setting it here ends a name that
	// used up all 128.
	name[128] = 0;
	title.assign (name);
	return true;
}

// Goes through the values in the order they were collected; -1 means none has the flag.
int32 PPluginDevice::getFirstFlaggedParameter () const
{
	for (UValue* value : values)
		if (value->getFlags () & 0x2000)
			return value->getTag ();
	return -1;
}

// The plug-in may return a host bitmap or only a platform image, which is then wrapped. The result
// is borrowed: the device holds it in icon, and a later call may replace it.
UBitmap* PPluginDevice::getIcon ()
{
	FUnknown* made = nullptr;
	tresult result = kResultFalse;
	kpxGuard ([&] { result = device->getIcon (&made); }, "getIcon");
	if (result != kResultOk || !made)
		return nullptr;
	// From here on the plug-in's reference is released on each way out.
	IPtr<FUnknown> given = IPtr<FUnknown>::adopt (made);
	if (auto* bitmap = objectOf<UBitmap> (made))
	{
		icon = IPtr<UBitmap>::adopt (bitmap);
		return icon.get ();
	}
	Graphics::IBitmap* image = queryPlugFace<Graphics::IBitmap> (made);
	if (!image)
		return nullptr;
	auto held = IPtr<Graphics::IBitmap>::adopt (image);
	// The wrapper is kept while the plug-in returns the same image, so repeated calls give the
	// same bitmap object.
	if (!icon || icon->getPlatformBitmap () != image)
		icon = IPtr<UBitmap>::adopt (new UBitmap (image));
	return icon.get ();
}

// A locked device drops the request; it is not repeated later.
void PPluginDevice::restart (int32 mode, int32 argument)
{
	if (!isLocked ())
		kpxGuard ([&] { device->restart (mode, argument); }, "restart");
}

void PPluginDevice::deviceNameChanged ()
{
	String name (getName ());
	name.toMultiByte ();
	kpxGuard ([&] { device->nameChanged (name.text8 ()); }, "nameChanged");
}

// When the plug-in returns null or throws, the answer is false and title keeps its old text.
bool PPluginDevice::getTypeTitle (String& title)
{
	const char8* text = nullptr;
	kpxGuard ([&] { text = device->getTypeTitle (); }, "getTypeTitle");
	if (!text)
		return false;
	title.assign (text);
	return true;
}
