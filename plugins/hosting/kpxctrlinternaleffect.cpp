#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "plugins/hosting/kpxprocesscontext.h"

#include "engine/operators/kpxknownzero.h"

#include "plugins/hosting/kpxcontextmenu.h"

#include "optimaudio/staticaudioprimitives.h"

#include "engine/graph/kpxprocessroot.h"
#include "engine/operators/kpxoppatcher.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/fcomponentregistry.h"
#include "core/classfactory.h"
#include "core/fmessage.h"
#include "objects/cmarray.h"
#include "objects/cmstring.h"
#include "objects/cmuid.h"
#include "plugins/builtin/kpxplugmissing.h"
#include "plugins/hosting/kpxconnectionproxy.h"
#include "plugins/hosting/kpxguard.h"
#include "plugins/hosting/kpxlegacyprograms.h"
#include "plugins/hosting/kpxpluginfomanager.h"
#include "plugins/hosting/plugininstance.h"
#include "plugins/hosting/presetfile.h"
#include "plugins/hosting/kpxundo.h"
#include "plugins/hosting/quarrowprogramedit.h"
#include "ui/controls/utextdisplay.h"
#include "ui/skins/controlnodes.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/uskinelement.h"
#include "plugins/hosting/kpxunitnode.h"
#include "plugins/hosting/kpxmidiports.h"
#include "plugins/hosting/kpxpluginfolders.h"
#include "mixer/kpxmixerdevice.h"
#include "framework/actions/gaction.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "ui/menus/umenu.h"
#include "ui/views/uplugview.h"
#include "ui/app/ucontroller.h"
#include "values/ustringvalue.h"
#include "ui/menus/umenuvalue.h"
#include "plugins/sdk/kpxcomponent.h"
#include "plugins/builtin/remoterepresentation.h"
#include "ui/views/ucommondialog.h"
#include "devices/mixer/iquickcontrols.h"
#include "storage/fattributes.h"
#include "storage/fattributereader.h"
#include "storage/fattributewriter.h"
#include "storage/fmemorystream.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <random>
#include <thread>

DEFINE_UVALUE_CLASS (KpxParamValue, &UFloatDefValue::metaClass, 0);
DEFINE_DEVICE_CLASS (KpxCtrlInternalEffect, &KpxCtrlEffect::metaClass, 0);

namespace {

constexpr uint32 kParamFlagAutomate = 0x1;
constexpr uint32 kParamFlagReadOnly = 0x2;
constexpr uint32 kParamFlagWrap = 0x4;
constexpr uint32 kParamFlagProgramChange = 0x8000;
constexpr uint32 kParamFlagBypass = 0x10000;

/** A 128-unit text of a plug-in, trimmed. */
String internalEffectTrimmed (const char16* text)
{
	Kpx::String128 copy {};
	std::memcpy (copy, text, sizeof (copy));
	copy[127] = 0;
	String out (copy);
	out.trim ();
	return out;
}

/** "3.0.x" and below are the plug-ins whose proxies forward queries. */
bool internalEffectLegacyVersion (const String& version)
{
	const char* text = version.text8 ();
	if (!text || !*text)
		return false;
	char* end = nullptr;
	long major = std::strtol (text, &end, 10);
	if (end == text || major != 3)
		return false;
	const char* point = std::strchr (text, '.');
	if (!point)
		return false;
	char* minorEnd = nullptr;
	long minor = std::strtol (point + 1, &minorEnd, 10);
	return minorEnd != point + 1 && minor < 1;
}

/** The object of the name when it is a T (the reference getObject adds is
 * the pointer's). */
template <class T> IPtr<T> internalEffectObject (FAttributes& attributes, const char8* name)
{
	CmObject* object = attributes.getObject (name);
	if (T* typed = FCast<T> (object))
		return IPtr<T>::adopt (typed);
	if (object)
		object->release ();
	return nullptr;
}

} // namespace

/** What the controller holds as its component handler: a counted object of
 * its own that forwards to the device until the device unloads the plug-in.
 * Handing the device itself would make a cycle (the controller keeps its
 * handler counted), so neither would ever be released. */
class KpxComponentHandlerProxy : public FObject,
                                 public Kpx::IComponentHandler,
                                 public Kpx::IComponentHandler2,
                                 public Kpx::IUnitHandler,
                                 public Kpx::IComponentPortHandler,
                                 public Kpx::IUndoProvider,
                                 public Kpx::IPluginParameterList
{
public:
	explicit KpxComponentHandlerProxy (KpxCtrlInternalEffect* device) : device (device) {}
	void detach () { device = nullptr; }

	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (Kpx::answerInterface<Kpx::IComponentHandler> (this, iid, obj) ||
		    Kpx::answerInterface<Kpx::IComponentHandler2> (this, iid, obj) ||
		    Kpx::answerInterface<Kpx::IUnitHandler> (this, iid, obj) ||
		    Kpx::answerInterface<Kpx::IComponentPortHandler> (this, iid, obj))
			return kResultOk;
		if (answerContextMenuHandler (this, iid, obj))
			return kResultOk;
		if (Kpx::answerInterface<Kpx::IUndoProvider> (this, iid, obj) ||
		    Kpx::answerInterface<Kpx::IPluginParameterList> (this, iid, obj))
			return kResultOk;
		if (device && device->queryHandlerInterface (iid, obj))
			return kResultOk;
		return FObject::queryInterface (iid, obj);
	}
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	tresult beginEdit (Kpx::ParamID id) override { return device ? device->beginEdit (id) : kResultFalse; }
	tresult performEdit (Kpx::ParamID id, double v) override { return device ? device->performEdit (id, v) : kResultFalse; }
	tresult endEdit (Kpx::ParamID id) override { return device ? device->endEdit (id) : kResultFalse; }
	tresult restartComponent (int32 f) override { return device ? device->restartComponent (f) : kResultFalse; }
	tresult setDirty (Kpx::TBool state) override { return device ? device->setDirty (state) : kResultFalse; }
	tresult requestOpenEditor (const char8* name) override
	{
		return device ? device->requestOpenEditor (name) : kResultFalse;
	}
	tresult startGroupEdit () override { return device ? device->startGroupEdit () : kResultFalse; }
	tresult finishGroupEdit () override { return device ? device->finishGroupEdit () : kResultFalse; }
	tresult notifyUnitSelection (int32 unit) override { return device ? device->notifyUnitSelection (unit) : kResultFalse; }
	tresult notifyProgramListChange (int32 list, int32 program) override
	{
		return device ? device->notifyProgramListChange (list, program) : kResultFalse;
	}
	tresult requestPortChange (int32 direction, int32 index) override
	{
		return device ? device->requestPortChange (direction, index) : kResultFalse;
	}
	tresult notifyPortLayoutChanged () override { return device ? device->notifyPortLayoutChanged () : kResultFalse; }
	tresult setUndoMode (int32 mode) override { return device ? device->setUndoMode (mode) : kResultFalse; }
	Kpx::IUndoPackage* getUndoContext () override { return device ? device->getUndoContext () : nullptr; }
	int32 getUnitParameterCount (const char16* name) override
	{
		return device ? device->getUnitParameterCount (name) : 0;
	}
	FUnknown* getUnitParameter (int32 index, const char16* name) override
	{
		return device ? device->getUnitParameter (index, name) : nullptr;
	}
	/** The menu for the plug-in's view; null once the device let go. */
	KpxContextMenu* makeContextMenu (IPlugView* view, const Kpx::ParamID* id)
	{
		return device ? KpxContextMenu::createFor (device, view, id) : nullptr;
	}

	/** The context-menu faces (both forms make the menu alike and differ in
	 * their result type, so each is an object of its own over the proxy). */
	static bool answerContextMenuHandler (KpxComponentHandlerProxy* proxy, const TUID iid, void** obj);

private:
	KpxCtrlInternalEffect* device;
};

namespace {

/** IComponentHandler3 over the proxy (a reference held). */
class KpxContextMenuHandler : public FObject, public Kpx::IComponentHandler3
{
public:
	explicit KpxContextMenuHandler (KpxComponentHandlerProxy* proxy) : proxy (IPtr<KpxComponentHandlerProxy>::share (proxy)) {}
	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (Kpx::answerInterface<Kpx::IComponentHandler3> (this, iid, obj))
			return kResultOk;
		return proxy->queryInterface (iid, obj);
	}
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	Kpx::IContextMenu* createContextMenu (IPlugView* view, const Kpx::ParamID* id) override
	{
		return proxy->makeContextMenu (view, id);
	}

private:
	IPtr<KpxComponentHandlerProxy> proxy;
};

/** The older form. */
class KpxContextMenuHandlerDeprecated : public FObject, public Kpx::IComponentHandler3Deprecated
{
public:
	explicit KpxContextMenuHandlerDeprecated (KpxComponentHandlerProxy* proxy) : proxy (IPtr<KpxComponentHandlerProxy>::share (proxy)) {}
	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (Kpx::answerInterface<Kpx::IComponentHandler3Deprecated> (this, iid, obj))
			return kResultOk;
		return proxy->queryInterface (iid, obj);
	}
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	Kpx::IContextMenuDeprecated* createContextMenu (IPlugView* view, const Kpx::ParamID* id) override
	{
		return proxy->makeContextMenu (view, id);
	}

private:
	IPtr<KpxComponentHandlerProxy> proxy;
};

} // namespace

bool KpxComponentHandlerProxy::answerContextMenuHandler (KpxComponentHandlerProxy* proxy, const TUID iid, void** obj)
{
	if (FUID (iid) == Kpx::IComponentHandler3::iid)
	{
		*obj = static_cast<Kpx::IComponentHandler3*> (new KpxContextMenuHandler (proxy));
		return true;
	}
	if (FUID (iid) == Kpx::IComponentHandler3Deprecated::iid)
	{
		*obj = static_cast<Kpx::IComponentHandler3Deprecated*> (new KpxContextMenuHandlerDeprecated (proxy));
		return true;
	}
	return false;
}

//------------------------------------------------------------------------
// KpxParamValue
//------------------------------------------------------------------------
KpxParamValue::KpxParamValue () : UFloatDefValue (0.f, 1.f, 0.f) {}

KpxParamValue::KpxParamValue (KpxCtrlInternalEffect* processor, const Kpx::ParameterInfo& info, int32 tagBase,
                              int32 index)
: UFloatDefValue (0.f, 1.f, 0.f), processor (processor), index (index)
{
	parameterFlags = info.flags;
	setNamesFromInfo (info);
	unitId = info.unitId;
	setFloatMin (0.f);
	setRangeFromInfo (info);
	parameterTag = tagBase + (int32)info.id;
	setTarget (processor, parameterTag, false);
	applyFlags (info);
	rememberInfo (info);
}

KpxParamValue::KpxParamValue (const KpxParamValue& other)
: UFloatDefValue (other),
  parameterFlags (other.parameterFlags),
  processor (nullptr),
  title (other.title),
  units (other.units),
  parameterTag (other.parameterTag),
  index (other.index),
  unitId (other.unitId),
  state (kObserving),
  takenTexts (other.takenTexts),
  takenSteps (other.takenSteps),
  takenFlags (other.takenFlags),
  takenDefault (other.takenDefault)
{
	// A copy shows the parameter but never reaches into the processor: it
	// may outlive it.
	setTarget (nullptr, 0, false);
}

KpxParamValue::~KpxParamValue () = default;

void KpxParamValue::setRangeFromInfo (const Kpx::ParameterInfo& info)
{
	double normalized = info.defaultNormalizedValue;
	bool inRange = normalized >= 0.0 && normalized <= 1.0;
	if (info.stepCount == 0)
	{
		setFloatMax (32767.f);
		setDefaultValue (inRange ? (float)(normalized * 32767.0) : 16384.f);
		setKind (2);
		// A value box's arrow or key step: one hundredth of the range, as
		// a wheel notch moves it (the precision's 0.0001 of 32767 moved
		// nothing the box could show: a channel's pan arrows were dead).
		setStep (32767.f / 100.f);
	}
	else if (info.stepCount < 0)
	{
		setFloatMax (0.f);
		setDefaultValue (0.f);
		setKind (3);
	}
	else
	{
		int32 n = info.stepCount;
		setFloatMax ((float)n);
		double whole = inRange ? std::floor (normalized * (n + 1)) : 0.0;
		setDefaultValue ((float)(whole < n ? whole : n));
		setKind (n == 1 ? 1 : 3);
		setStep (1.f);
	}
}

void KpxParamValue::applyFlags (const Kpx::ParameterInfo& info)
{
	uint32 bits = (uint32)info.flags;
	setBits (0x2000, (bits & kParamFlagAutomate) != 0);
	bool enabled = (bits & kParamFlagReadOnly) == 0;
	setBits (UValueFlags::kEnabled, enabled);
	if (enabled)
		setBits (0x4000, true);
	else
		setBits (0x200000, true);
	setBits (0x400000, (bits & kParamFlagWrap) != 0);
	setBits (0x10000, enabled && (flags & 0x2000) == 0);
}

void KpxParamValue::setNamesFromInfo (const Kpx::ParameterInfo& info)
{
	title = internalEffectTrimmed (info.title);
	units = internalEffectTrimmed (info.units);
}

namespace {

/** The length of a 128-unit text of a parameter's information, up to its
 * end (at most 127 units, as the names are taken). */
size_t infoTextLength (const char16* text)
{
	size_t n = 0;
	while (n < 127 && text[n])
		n++;
	return n;
}

} // namespace

void KpxParamValue::rememberInfo (const Kpx::ParameterInfo& info)
{
	const size_t title = infoTextLength (info.title), units = infoTextLength (info.units);
	takenTexts.assign (info.title, title);
	takenTexts.push_back (0);
	takenTexts.append (info.units, units);
	takenSteps = info.stepCount;
	takenFlags = info.flags;
	takenDefault = info.defaultNormalizedValue;
}

bool KpxParamValue::tookInfo (const Kpx::ParameterInfo& info) const
{
	// Compared as taken: the texts unit by unit up to their ends, the default
	// bit for bit (a NaN the plug-in gives again is the same).
	if (info.stepCount != takenSteps || info.flags != takenFlags ||
	    std::memcmp (&info.defaultNormalizedValue, &takenDefault, sizeof (double)) != 0)
		return false;
	const size_t title = infoTextLength (info.title), units = infoTextLength (info.units);
	return takenTexts.size () == title + 1 + units && takenTexts.compare (0, title, info.title, title) == 0 &&
	       takenTexts[title] == 0 && takenTexts.compare (title + 1, units, info.units, units) == 0;
}

bool KpxParamValue::takeInfo (const Kpx::ParameterInfo& info)
{
	if (tookInfo (info))
		return false;
	setNamesFromInfo (info);
	setRangeFromInfo (info);
	applyFlags (info);
	rememberInfo (info);
	return true;
}

void KpxParamValue::detach ()
{
	setTarget (nullptr, 0, false);
	processor = nullptr;
	notifyChanged (1);
}

int32 KpxParamValue::controlKind ()
{
	if (getKind () == 1)
		return 0;
	return getFloatMax () == 32767.f ? 2 : 1;
}

bool KpxParamValue::setNormalizedCopy (double normalized)
{
	// The value announces its change itself when the stored number moves.
	if (normalized == normalizedCopy)
		return false;
	normalizedCopy = normalized;
	setNormalized ((float)normalized);
	return true;
}

void KpxParamValue::toString (String& text)
{
	if (!processor || !processor->getController ())
	{
		formatNormalized (getNormalized (), text);
		return;
	}
	if ((flags & 0x800) == 0 && getTag () == parameterTag && (processor->getFlags () & KpxCtrlInternalEffect::kNoEditForwarding))
		if (processor->getParameterText (parameterTag, text))
			return;
	if (!processor->getParamStringByValue (parameterTag, text, getNormalized ()))
		formatNormalized (getNormalized (), text);
}

void KpxParamValue::formatNormalized (float position, String& text)
{
	if (processor && !(processor->getFlags () & KpxCtrlInternalEffect::kNoEditForwarding) &&
	    processor->getParamStringByValue (parameterTag, text, position))
		return;
	char digits[16];
	std::snprintf (digits, sizeof (digits), "%d", (int)(position * 100.0 + 0.5));
	text.assign (digits);
}

void KpxParamValue::fromString (const char16* text)
{
	if (!processor || !processor->getController ())
	{
		UFloatDefValue::fromString (text);
		return;
	}
	float normalized = 0;
	bool parsed = (processor->getFlags () & KpxCtrlInternalEffect::kNoEditForwarding) &&
	                      (getTag () == parameterTag || ((state & kObserving) && getTag () < 0))
	                  ? processor->parseParameterText (parameterTag, text, normalized)
	                  : processor->getParamValueByString (parameterTag, text, normalized);
	if (parsed)
		setNormalizedAndNotify (normalized, true);
}

void KpxParamValue::beginEdit ()
{
	state |= kEditBegun;
	UFloatDefValue::beginEdit ();
}

//------------------------------------------------------------------------
// KpxCtrlInternalEffect: construction
//------------------------------------------------------------------------
KpxCtrlInternalEffect::KpxCtrlInternalEffect ()
{
	setClassNameString ("KpxCtrlInternalEffect");
	initValues ();
}

KpxCtrlInternalEffect::KpxCtrlInternalEffect (KpxAudioComponent* given) : instance (given)
{
	setClassNameString ("KpxCtrlInternalEffect");
	initValues ();
}

KpxCtrlInternalEffect::KpxCtrlInternalEffect (const KpxCtrlInternalEffect& other)
: KpxCtrlEffect (other),
  nodeId (other.nodeId),
  editorWidth (other.editorWidth),
  editorHeight (other.editorHeight),
  bypassTag (other.bypassTag),
  ioMode (other.ioMode)
{
	initValues ();
	// The copy hosts nothing: clear what the base copied of the plug-in.
	setClassIdentifier (FUID ());
	flags = kInputChangesFree;
	// The ports came along (cloned by the device's copy).
	if (countInputs ("midi") + countOutputs ("midi") > 0)
		flags |= kHasMidiPorts;
}

void KpxCtrlInternalEffect::initValues ()
{
	audioConnected.setValue (1);
	audioConnected.setEnabled (false);
	abToggleValue.setTarget (this, 4113, false);
	abCopyValue.setTarget (this, 4114, false);
	presetSaveBrowser.setTarget (this, 4108, false);
	presetLoadBrowser.setTarget (this, 4110, false);
	sideChain.setTarget (this, 4107, false);
	inputChanges = IPtr<KpxParameterChanges>::adopt (new KpxParameterChanges);
	outputChanges = IPtr<KpxParameterChanges>::adopt (new KpxParameterChanges);
	// The idle step ("Idle") comes from the program's controller: without
	// it the plug-in's MIDI output would never leave its ports.
	if (UController* controller = UController::instance ())
	{
		controller->addIdleClient (static_cast<CmObject*> (static_cast<FObject*> (this)));
		idleClient = true;
	}
}

KpxCtrlInternalEffect::~KpxCtrlInternalEffect ()
{
	if (UController* controller = idleClient ? UController::instance () : nullptr)
		controller->removeIdleClient (static_cast<CmObject*> (static_cast<FObject*> (this)));
	if ((flags & kUnloaded) && unloadedAttributes)
		if (KpxPlugInfoManager* manager = KpxPlugInfoManager::instance (false))
			manager->removeUnloadedInstance (FComponentRegistry::instance ()->findById (classId.toTUID ()));
	flags &= ~kUnloaded;
	unloadPlugin ();
	if (op)
	{
		op->setClient (nullptr);
		op->setPreparer (nullptr);
		blockOp = nullptr;
		op = nullptr;
	}
}

tresult KpxCtrlInternalEffect::queryInterface (const TUID iid, void** obj)
{
	if (Kpx::answerInterface<Kpx::IComponentHandler> (this, iid, obj) ||
	    Kpx::answerInterface<Kpx::IComponentHandler2> (this, iid, obj) ||
	    Kpx::answerInterface<Kpx::IUnitHandler> (this, iid, obj) ||
	    Kpx::answerInterface<Kpx::IComponentPortHandler> (this, iid, obj) ||
	    Kpx::answerInterface<IPlugViewValueLookup> (this, iid, obj) ||
	    Kpx::answerInterface<IOpenPluginEditor> (this, iid, obj) ||
	    Kpx::answerInterface<Kpx::IUndoProvider> (this, iid, obj) ||
	    Kpx::answerInterface<Kpx::IPluginParameterList> (this, iid, obj))
		return kResultOk;
	for (auto& extra : extraInterfaces)
		if (extra.first == FUID (iid) && extra.second && extra.second->queryInterface (iid, obj) == kResultOk)
			return kResultOk;
	if (handlerProxy && KpxComponentHandlerProxy::answerContextMenuHandler (handlerProxy.get (), iid, obj))
		return kResultOk;
	return KpxCtrlEffect::queryInterface (iid, obj);
}

bool KpxCtrlInternalEffect::queryHandlerInterface (const TUID iid, void** obj)
{
	if (!Kpx::IUndoPackage::iid.equals (iid))
		return false;
	Kpx::IUndoPackage* package = Kpx::UndoPackage::createFor (this);
	if (!package)
		return false;
	*obj = package;
	return true;
}

//------------------------------------------------------------------------
// Set-up and teardown
//------------------------------------------------------------------------
bool KpxCtrlInternalEffect::createProcessOperator ()
{
	if (!op)
	{
		op = IPtr<KpxOpEffect>::adopt (new KpxOpEffect);
		op->setPreparer (this);
	}
	String name (getDisplayName ());
	op->setName (name.text8 ());
	return true;
}

bool KpxCtrlInternalEffect::setUpPlugin (const FUID& id, const char8* nodeIdText, KpxAudioComponent* given,
                                         int32 newIoMode)
{
	if (!given && instance && id == classId)
		return true;
	KpxPlugOpenEditorGuard guard;
	if (instance && instance != given)
		unloadPlugin ();
	newPluginGeneration ();
	instance = given ? given : KpxAudioComponent::createFromClass (id);
	if (!instance)
		return false;
	if (newIoMode != -1 && instance->getComponent ())
		kpxGuard ([&] { instance->getComponent ()->setIoMode (newIoMode); }, "setIoMode");
	if (!instance->initialize ())
	{
		instance->release ();
		instance = nullptr;
		return false;
	}
	setDisplayName (instance->getPlugName ());

	controller = KpxEditController::createFromComponent (*instance);
	if (!controller)
	{
		FUID controllerId;
		if (instance->getControllerClassId (controllerId))
		{
			controller = KpxEditController::createFromClass (controllerId);
			if (!controller || !controller->initialize ())
			{
				// The design left the instance behind here: both go.
				if (controller)
					controller->release ();
				controller = nullptr;
				instance->release ();
				instance = nullptr;
				return false;
			}
		}
	}
	if (controller)
	{
		if (controller->hasControllerExtensionA ())
			flags |= kNoEditForwarding;
		handlerProxy = IPtr<KpxComponentHandlerProxy>::adopt (new KpxComponentHandlerProxy (this));
		controller->setComponentHandler (static_cast<Kpx::IComponentHandler*> (handlerProxy.get ()));
		if (instance->getConnectionPoint () && controller->getConnectionPoint ())
		{
			bool legacy = false;
			if (FComponentDescription* description = instance->getDescription ())
				legacy = internalEffectLegacyVersion (description->sdkVersion);
			componentProxy = new KPX3ConnectionProxy (instance->getConnectionPoint (), legacy);
			if (componentProxy->connect (controller->getConnectionPoint ()) == kResultOk)
			{
				controllerProxy = new KPX3ConnectionProxy (controller->getConnectionPoint (), legacy);
				controllerProxy->connect (instance->getConnectionPoint ());
			}
		}
		auto state = IPtr<FMemoryStream>::adopt (new FMemoryStream);
		if (instance->getState (state.get ()))
		{
			state->rewind ();
			controller->setComponentState (state.get ());
		}
	}
	if (instance->hasComponentExtension ())
		flags |= kNoMidiParamChanges;
	createProcessOperator ();
	setClassIdentifier (id);

	KpxPlugInfoManager* manager = KpxPlugInfoManager::instance ();
	FComponentDescription* registered = FComponentRegistry::instance ()->findById (id.toTUID ());
	if (nodeIdText && *nodeIdText)
		nodeId.assign (nodeIdText);
	else
	{
		char text[FUID::kStringSize + 16];
		id.toString (text);
		if (manager)
			std::snprintf (text + 32, 16, "-%d",
			               (int)(manager->totalLoadedInstances (registered) + manager->totalUnloadedInstances (registered)));
		nodeId.assign (text);
	}
	buildParameterValues ();
	buildFileMenu ();
	if (KpxUnitNode* root = getRootUnit ())
		if (root->countChildren () > 0)
		{
			unitSelection = IPtr<UMenuValue>::adopt (createUnitMenuValue ());
			if (unitSelection)
			{
				unitSelection->setTarget (this, kSelectedUnitTag, false);
				unitSelection->setValue (0);
			}
		}
	{
		String categories;
		instance->getSubCategories (categories);
		const bool isInstrument = categories.find (0, "Instrument") >= 0;
		makeMidiInputs (isInstrument);
		makeMidiOutputs ();
		// An instrument's operator takes the plug-in's output buses (an
		// insert's patcher shapes an effect, nobody an instrument's: its
		// unit makes one route per output bus it finds, and without them the
		// instrument played into nothing).
		const ASpeakerArrangement* shaped = op ? op->getOutputConnection (0) : nullptr;
		if (isInstrument && op && (!shaped || shaped->countSpeakers () == 0) &&
		    instance->getBusCount (Kpx::kAudio, Kpx::kOutput) > 0)
		{
			op->setArrangementsRefused (true);
			op->adoptPluginArrangements (true, false);
			op->setArrangementsRefused (false);
		}
	}
	if (manager && registered)
	{
		manager->addLoadedInstance (registered, static_cast<Kpx::IComponentHandler*> (this));
		std::vector<const KpxGlobalDelegate*> delegates;
		manager->collectDelegates (id, delegates);
		extraInterfaces.clear ();
		for (const KpxGlobalDelegate* d : delegates)
			extraInterfaces.emplace_back (d->interfaceId, d->object);
	}

	FComponentDescription* description = instance->getDescription ();
	bool missing = description && description->subCategories.find (0, "Missing") >= 0;
	flags = missing ? (flags | kMissing) : (flags & ~kMissing);
	ioMode = newIoMode;
	return true;
}

bool KpxCtrlInternalEffect::loadPlugin (const FUID& id, const char8* nodeIdText)
{
	return setUpPlugin (id, nodeIdText, nullptr, -1);
}

bool KpxCtrlInternalEffect::reloadPlugin (int32 newIoMode)
{
	// A reload keeps the plug-in's state: the design answered true for the
	// class already hosted without setting anything up again.
	if (!instance)
		return false;
	FUID id = classId;
	auto kept = IPtr<FAttributes>::adopt (new FAttributes);
	writeStateSet (*kept);
	kept->makeOwnedCopies ();
	String text (nodeId);
	unloadPlugin ();
	if (!setUpPlugin (id, text.text8 (), nullptr, newIoMode))
		return false;
	kept->resetCursors ();
	readState (*kept, 0);
	return true;
}

bool KpxCtrlInternalEffect::setHostContext (int32 code, bool postFader)
{
	if (!instance)
		return false;
	hostContextCode = code;
	hostContextPostFader = postFader;
	return true;
}

void KpxCtrlInternalEffect::newPluginGeneration ()
{
	static std::atomic<uint64> taken {0};
	pluginGeneration = taken.fetch_add (1, std::memory_order_relaxed) + 1;
}

bool KpxCtrlInternalEffect::unloadPlugin ()
{
	newPluginGeneration ();
	flags &= ~kMissing;
	if (editValue.getValue () != 0)
		editValue.setValueAndNotify (0);
	stopProcessing ();
	if (op)
		op->setClient (nullptr);
	notifyChanged (kPluginUnloaded);
	if (controller)
	{
		if (componentProxy && controllerProxy && instance && instance->getConnectionPoint () &&
		    controller->getConnectionPoint ())
		{
			componentProxy->disconnect (controller->getConnectionPoint ());
			controllerProxy->disconnect (instance->getConnectionPoint ());
		}
		controller->setComponentHandler (nullptr);
		controller->release ();
		if (handlerProxy)
			handlerProxy->detach ();
		handlerProxy = nullptr;
		controller = nullptr;
	}
	if (componentProxy)
		componentProxy->release ();
	if (controllerProxy)
		controllerProxy->release ();
	componentProxy = controllerProxy = nullptr;
	if (instance)
	{
		if (KpxPlugInfoManager* manager = KpxPlugInfoManager::instance (false))
			manager->removeLoadedInstance (FComponentRegistry::instance ()->findById (classId.toTUID ()));
		instance->release ();
	}
	instance = nullptr;
	setClassIdentifier (FUID ());
	clearParameterValues ();
	flags &= ~(kNoEditForwarding | kNoMidiParamChanges);
	if (!(flags & kUnloaded))
	{
		disconnectAllPorts ();
		removeMidiPorts ();
		removeAllChildren ();
	}
	return true;
}

bool KpxCtrlInternalEffect::prepareProcessing (int32 maxBlock, double sampleRate)
{
	if (!instance || !op || maxBlock <= 0)
		return false;
	stopProcessing ();
	Kpx::ProcessSetup setup {Kpx::kRealtime, Kpx::kSample32, maxBlock, 0, sampleRate};
	if (!instance->setupProcessing (setup))
	{
		// Refused (a rate or block size it cannot take): the plug-in stays at
		// rest and gets no block; the operator, without client, passes its
		// input through, so the chain compensates no delay of it any more.
		op->setDelay (0);
		op->setTail (0);
		if (!setUpRefusalTold)
		{
			setUpRefusalTold = true;
			String what;
			what.format ("it cannot work at %g kHz in blocks of %d samples and is bypassed.", sampleRate / 1000.0,
			             maxBlock);
			tellUser (what.text8 ());
		}
		return false;
	}
	setUpRefusalTold = false;
	instance->setActive (true);
	// The plug-in's processing delay (read anew after each set-up) and its
	// tail reach the operator: the chain compensates the delay, and keeps
	// processing through the tail; delays, generators, drums, samplers and
	// synths ring on without end.
	op->setDelay (instance->getLatency ());
	{
		String categories;
		instance->getSubCategories (categories);
		bool endless = false;
		for (const char8* kind : {"Delay", "Generator", "Drum", "Sampler", "Synth"})
			endless = endless || categories.find (0, kind) >= 0;
		const int32 tail = endless ? -1 : instance->getTail ();
		op->setTail (tail < 0 ? 0xFFFFFFFFu : (uint32)tail);
	}
	silentBuffer.assign ((size_t)maxBlock, 0.f);
	silent = silentBuffer.data ();
	scratchBuffer.assign ((size_t)maxBlock, 0.f);
	scratch = scratchBuffer.data ();
	auto none = IPtr<CmArray>::adopt (new CmArray);
	if (!instance->bindBuffers (none.get (), nullptr, none.get (), nullptr, silentBuffer.data (), scratchBuffer.data ()))
		return false;
	instance->setProcessing (true);
	processInputs.clear ();
	processOutputs.clear ();
	for (int32 i = 0; PPort* port = getInput (i, "midi"); i++)
		if (auto* input = FCast<KpxMidiInput> (port))
			processInputs.push_back (sharePtr (input));
	for (int32 i = 0; PPort* port = getOutput (i, "midi"); i++)
		if (auto* output = FCast<KpxMidiOutput> (port))
			processOutputs.push_back (sharePtr (output));
	midiPorts = !processInputs.empty () || !processOutputs.empty ();
	preparedBlock = maxBlock;
	context.sampleRate = sampleRate;
	updateNanosecondsRate (); // the settled blocks read the factor as set here
	blockOp = op.get ();
	{
		// The settled and the plain blocks serve one bus each way of up to
		// two channels and no MIDI port.
		const Kpx::HostProcessBuffers& data = instance->getProcessData ();
		const bool fits = data.numInputs == 1 && data.numOutputs == 1 && data.inputs[0].numChannels <= 2 &&
		                  data.outputs[0].numChannels <= 2 && processInputs.empty () && processOutputs.empty ();
		settledInputs = fits ? int8 (data.inputs[0].numChannels) : 0;
		settledOutputs = fits ? int8 (data.outputs[0].numChannels) : 0;
		plainShape = fits;
		settledFace.store (fits ? instance->getSettledProcess () : nullptr, std::memory_order_release);
	}
	processing.store (true, std::memory_order_release);
	op->setClient (this);
	updatePassingThrough ();
	syncSideChains ();
	return true;
}

int32 KpxCtrlInternalEffect::countSideChainInputs (KpxOpEffect& effect)
{
	if (&effect != op.get () || !instance)
		return 0;
	// The auxiliary audio inputs from bus 1 on, as long as they come in a
	// row.
	int32 count = 0;
	const int32 buses = instance->getBusCount (Kpx::kAudio, Kpx::kInput);
	for (int32 j = 1; j < buses; j++)
	{
		Kpx::BusInfo info {};
		if (!instance->getBusInfo (Kpx::kAudio, Kpx::kInput, j, info) || info.busType != 1)
			break;
		count++;
	}
	return count;
}

bool KpxCtrlInternalEffect::getSideChainArrangement (KpxOpEffect& effect, int32 index, ASpeakerArrangement& arrangement)
{
	return &effect == op.get () && instance && index >= 0 && instance->getInputArrangement (index + 1, arrangement);
}

bool KpxCtrlInternalEffect::activateSideChainInput (KpxOpEffect& effect, int32 index, bool on)
{
	return &effect == op.get () && instance && index >= 0 &&
	       instance->activateBus (Kpx::kAudio, Kpx::kInput, index + 1, on);
}

void KpxCtrlInternalEffect::syncSideChains ()
{
	if (!op)
		return;
	const int32 wanted = instance ? countSideChainInputs (*op) : 0;
	const bool on = sideChain.getValue () != 0;
	if (op->countSideChainBuses () == wanted && op->isSideChainActive () == (on && wanted > 0))
		return;
	KpxProcessRoot* root = op->getProcessRoot ();
	if (root)
		root->beginGraphEdit ();
	if (op->countSideChainBuses () != wanted)
		wanted > 0 ? (void)op->createSideChainBuses () : (void)op->removeSideChainBus ();
	op->setSideChainActive (on);
	if (root)
		root->markGraphChanged ();
}

int32 KpxCtrlInternalEffect::countPluginBuses (KpxOpEffect& effect, bool input)
{
	if (&effect != op.get () || !instance)
		return -1;
	return std::max (0, instance->getBusCount (Kpx::kAudio, input ? Kpx::kInput : Kpx::kOutput));
}

bool KpxCtrlInternalEffect::getPluginArrangement (KpxOpEffect& effect, bool input, int32 bus,
                                                  ASpeakerArrangement& arrangement)
{
	if (&effect != op.get () || !instance)
		return false;
	return input ? instance->getInputArrangement (bus, arrangement) : instance->getOutputArrangement (bus, arrangement);
}

bool KpxCtrlInternalEffect::setPluginArrangements (KpxOpEffect& effect,
                                                   const std::vector<const ASpeakerArrangement*>& inputs,
                                                   const std::vector<const ASpeakerArrangement*>& outputs)
{
	if (&effect != op.get () || !instance)
		return false;
	return instance->setBusArrangements (inputs, outputs);
}

void KpxCtrlInternalEffect::pluginArrangementsChanging (KpxOpEffect& effect, bool done)
{
	if (&effect != op.get ())
		return;
	// The plug-in takes arrangements only while it does not process: its
	// processing stops and is set up again for the same blocks (the buffer
	// tables follow the new channel counts).
	if (!done)
	{
		if (arrangementChanges++ == 0)
		{
			processingBeforeArrangements = processing.load (std::memory_order_acquire);
			stopProcessing ();
		}
		return;
	}
	if (arrangementChanges > 0 && --arrangementChanges == 0 && processingBeforeArrangements)
	{
		processingBeforeArrangements = false;
		prepareForBlocks (preparedBlock, context.sampleRate);
	}
}

void KpxCtrlInternalEffect::prepareEffect (KpxOpEffect& effect, int32 maxBlock, double sampleRate)
{
	if (&effect != op.get () || !instance)
		return;
	if (processing.load (std::memory_order_acquire) && maxBlock == preparedBlock && sampleRate == context.sampleRate)
		return;
	prepareForBlocks (maxBlock, sampleRate);
}

bool KpxCtrlInternalEffect::prepareForBlocks (int32 maxBlock, double sampleRate)
{
	return prepareProcessing (maxBlock, sampleRate);
}

void KpxCtrlInternalEffect::rebuildOperatorBuses ()
{
	if (!op)
		return;
	notifyChanged (kBeforeBusRebuild);
	const bool wasEnabled = op->isEnabled ();
	if (wasEnabled)
		op->setEnabled (false);
	op->setRebuildingBuses (true);
	KpxProcessRoot* root = op->getProcessRoot ();
	if (root)
		root->beginGraphEdit ();
	ASpeakerArrangement input, output;
	if (instance)
	{
		if (!isInstrumentSlot ())
			instance->getInputArrangement (0, input);
		instance->getOutputArrangement (0, output);
	}
	const bool wasProcessing = processing.load (std::memory_order_acquire);
	const int32 block = preparedBlock;
	const double rate = context.sampleRate;
	stopProcessing ();
	op->applyArrangements (input, output);
	// The patcher holding the operator links it anew for its new shape.
	if (auto* patcher = FCast<KpxOpPatcher> (op->getParent ()))
	{
		patcher->reconnect (false);
		patcher->rebuildRouting ();
	}
	if (wasProcessing)
		prepareForBlocks (block, rate);
	if (root)
		root->markGraphChanged ();
	if (wasEnabled)
		op->setEnabled (true);
	notifyChanged (kAfterBusRebuild);
	op->setRebuildingBuses (false);
	setTouched ();
}

void KpxCtrlInternalEffect::stopProcessing ()
{
	if (!processing.exchange (false, std::memory_order_acq_rel))
		return;
	noteSettledChange ();
	settledFace.store (nullptr, std::memory_order_release);
	if (op)
	{
		op->setPassingThrough (false);
		op->setClient (nullptr);
	}
	processInputs.clear ();
	processOutputs.clear ();
	midiPorts = false;
	if (instance)
	{
		instance->setProcessing (false);
		instance->setActive (false);
	}
}

//------------------------------------------------------------------------
// Parameter values
//------------------------------------------------------------------------
void KpxCtrlInternalEffect::buildParameterValues ()
{
	clearParameterValues ();
	int32 n = controller ? controller->getParameterCount () : 0;
	if (n < 1)
		return;
	KpxUnitNode* root = buildUnitTree ();
	addChild (root); // the tree takes over the reference
	int32 automatable = 0, readOnly = 0;
	for (int32 i = 0; i < n; i++)
	{
		Kpx::ParameterInfo info {};
		if (!controller->getParameterInfo (i, info))
			continue;
		auto value = IPtr<KpxParamValue>::adopt (new KpxParamValue (this, info, kFirstPluginTag, (int32)values.size ()));
		value->setNormalizedCopy (controller->getParamNormalized (info.id));
		if (info.flags & kParamFlagBypass)
			bypassValue = value;
		KpxUnitNode* unit = info.unitId > 0 ? root->findUnitNodeByKey (std::to_string (info.unitId).c_str (), true) : nullptr;
		if (!unit)
			unit = root;
		unit->addParameterValue (value.get ());
		if (info.flags & kParamFlagProgramChange)
		{
			unit->setProgramValue (value.get ());
			programChangeParams.push_back (value.get ());
		}
		if (info.flags & kParamFlagAutomate)
			automatable++;
		if (info.flags & kParamFlagReadOnly)
			readOnly++;
		ids.push_back (info.id);
		values.push_back (value);
	}
	int32 count = (int32)values.size ();
	for (int32 i = 0; i < count; i++)
		tagIndex.emplace_back (values[(size_t)i]->getParameterTag (), i);
	std::sort (tagIndex.begin (), tagIndex.end ());
	automatedInBlock.assign ((size_t)count, 0);
	int32 outputRoom = std::max (std::max (std::min (count + 1, 16), readOnly), count - automatable);
	inputChanges->resize (count + 1);
	outputChanges->resize (outputRoom);
	ring.assign ((size_t)count + 1, 0);
	latest.reset (new std::atomic<double>[(size_t)count]);
	queued.reset (new std::atomic<bool>[(size_t)count]);
	for (int32 i = 0; i < count; i++)
	{
		latest[(size_t)i].store (0, std::memory_order_relaxed);
		queued[(size_t)i].store (false, std::memory_order_relaxed);
	}
	ringWrite.store (0, std::memory_order_relaxed);
	ringRead.store (0, std::memory_order_relaxed);
	editsInBlock.store (false, std::memory_order_relaxed);
	changeStore.resize (std::min (5 * (count + 1), SChangeRing::kMaxSize));
	if (instance && (instance->getBusCount (Kpx::kEvent, Kpx::kInput) > 0))
		inputEvents = IPtr<KpxEventList>::adopt (new KpxEventList);
	if (instance && (instance->getBusCount (Kpx::kEvent, Kpx::kOutput) > 0))
		outputEvents = IPtr<KpxEventList>::adopt (new KpxEventList);
}

void KpxCtrlInternalEffect::clearParameterValues ()
{
	for (auto& value : values)
		value->detach ();
	values.clear ();
	programChangeParams.clear ();
	flatCacheIndex = -1;
	flatCacheValue = nullptr;
	unitSelection = nullptr;
	bypassValue = nullptr;
	ids.clear ();
	tagIndex.clear ();
	automatedInBlock.clear ();
	ring.clear ();
	latest.reset ();
	queued.reset ();
	inputChanges->resize (0);
	outputChanges->resize (0);
	changeStore.resize (0);
	inputEvents = nullptr;
	outputEvents = nullptr;
}

KpxParamValue* KpxCtrlInternalEffect::getParameterValueAt (int32 index) const
{
	return index >= 0 && index < (int32)values.size () ? values[(size_t)index].get () : nullptr;
}

int32 KpxCtrlInternalEffect::indexOfTag (int32 tag) const
{
	auto it = std::lower_bound (tagIndex.begin (), tagIndex.end (), std::make_pair (tag, (int32)-1));
	return it != tagIndex.end () && it->first == tag ? it->second : -1;
}

KpxParamValue* KpxCtrlInternalEffect::findParameterValue (int32 tag) const
{
	return getParameterValueAt (indexOfTag (tag));
}

bool KpxCtrlInternalEffect::isPluginParameterTag (int32 tag)
{
	if (tag < kFirstPluginTag)
		return false;
	KpxParamValue* value = findParameterValue (tag);
	return !value || (value->getParameterFlags () & (kParamFlagProgramChange | kParamFlagBypass)) == 0;
}

const char16* KpxCtrlInternalEffect::getParameterUnitName (int32 tag)
{
	static String shared;
	KpxParamValue* value = tag >= kFirstPluginTag ? findParameterValue (tag) : nullptr;
	if (!value)
		return nullptr;
	shared = value->getTitle ();
	shared.toWideString ();
	return shared.text16 ();
}

bool KpxCtrlInternalEffect::getParamStringByValue (int32 tag, String& text, double normalized)
{
	return controller && controller->getParamStringByValue ((Kpx::ParamID)(tag - kFirstPluginTag), normalized, text);
}

bool KpxCtrlInternalEffect::getParamValueByString (int32 tag, const char16* text, float& normalized)
{
	return controller && controller->getParamValueByString ((Kpx::ParamID)(tag - kFirstPluginTag), text, normalized);
}

bool KpxCtrlInternalEffect::getParameterText (int32 tag, String& text)
{
	return controller && controller->getParameterText ((Kpx::ParamID)(tag - kFirstPluginTag), text);
}

bool KpxCtrlInternalEffect::parseParameterText (int32 tag, const char16* text, float& value)
{
	return controller && controller->parseParameterText ((Kpx::ParamID)(tag - kFirstPluginTag), text, value);
}

double KpxCtrlInternalEffect::normalizedToPlain (int32 tag, double normalized)
{
	Kpx::IEditController* face = controller ? controller->getController () : nullptr;
	if (!face)
		return normalized;
	double plain = normalized;
	kpxGuard ([&] { plain = face->normalizedParamToPlain ((Kpx::ParamID)(tag - kFirstPluginTag), normalized); },
	          "normalizedParamToPlain");
	return plain;
}

double KpxCtrlInternalEffect::plainToNormalized (int32 tag, double plain)
{
	Kpx::IEditController* face = controller ? controller->getController () : nullptr;
	if (!face)
		return plain;
	double normalized = plain;
	kpxGuard ([&] { normalized = face->plainParamToNormalized ((Kpx::ParamID)(tag - kFirstPluginTag), plain); },
	          "plainParamToNormalized");
	return normalized;
}

bool KpxCtrlInternalEffect::takeSettingsFrom (KpxCtrlInternalEffect& source, bool duplicate)
{
	if (&source == this)
		return false;
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	if (!source.KpxCtrlInternalEffect::storeAttributes (*set))
		return false;
	if (!duplicate)
		if (UValue* bypass = source.KpxCtrlInternalEffect::getValueByPath ("bypass"))
			bypass->setNormalizedAndNotify (1.0f, true);
	set->resetCursors ();
	restoreNodeAttributes (*set, 1);
	return true;
}

UValue* KpxCtrlInternalEffect::getParameterValue (int32 tag)
{
	if (tag >= kFirstPluginTag)
		return findParameterValue (tag);
	return KpxCtrlEffect::getParameterValue (tag);
}

void KpxCtrlInternalEffect::refreshParameterValues ()
{
	updateParameters (true, true);
}

KpxUnitNode* KpxCtrlInternalEffect::getRootUnit () const
{
	return FCast<KpxUnitNode> (getChild (0));
}

KpxUnitNode* KpxCtrlInternalEffect::buildUnitTree ()
{
	auto* root = new KpxUnitNode ("0", u"Root", nullptr, this, 0, &classId);
	root->setNodeFlag (0x2, true);
	KpxUnitState state;
	if (controller && controller->getUnitInfo ())
		state.read (controller->getUnitInfo ());
	std::vector<IPtr<KpxUnitProgramList>> lists;
	for (const Kpx::ProgramListInfo& info : state.programLists)
		lists.push_back (IPtr<KpxUnitProgramList>::adopt (new KpxUnitProgramList (this, info)));
	for (const Kpx::UnitInfo& unit : state.units)
	{
		if (unit.id < 0)
			continue;
		KpxUnitNode* node = root;
		if (unit.id > 0)
		{
			node = root->findUnitNodeByKey (std::to_string (unit.id).c_str (), true);
			if (!node)
				node = createUnitNode (root, unit.parentUnitId == 0 ? root : nullptr, unit, state, 0);
		}
		if (unit.programListId >= 0)
			for (auto& list : lists)
				if (list->getListId () == unit.programListId)
				{
					node->setProgramList (list.get ());
					break;
				}
	}
	return root;
}

KpxUnitNode* KpxCtrlInternalEffect::createUnitNode (KpxUnitNode* root, KpxUnitNode* parent, const Kpx::UnitInfo& unit,
                                                    const KpxUnitState& state, int32 depth)
{
	// A unit whose parents form a loop ends below the root: the parent
	// search goes no deeper than the units there are.
	if (!parent && unit.parentUnitId >= 0 && depth <= (int32)state.units.size ())
	{
		parent = unit.parentUnitId == 0 ? root
		                                : root->findUnitNodeByKey (std::to_string (unit.parentUnitId).c_str (), true);
		if (!parent)
			if (const Kpx::UnitInfo* parentInfo = state.findUnit (unit.parentUnitId))
				if (parentInfo->id > 0 && parentInfo->id != unit.id)
					parent = createUnitNode (root, nullptr, *parentInfo, state, depth + 1);
	}
	if (!parent)
		parent = root;
	Kpx::String128 name {};
	std::memcpy (name, unit.name, sizeof (name));
	name[127] = 0;
	auto* node = new KpxUnitNode (std::to_string (unit.id).c_str (), name, parent, this, unit.id);
	// Children stand in ascending order of unit ID.
	int32 at = parent->countChildren ();
	for (int32 i = 0; i < parent->countChildren (); i++)
		if (FNode* child = parent->getChild (i))
			if (std::atoi (child->getName ()) > unit.id)
			{
				at = i;
				break;
			}
	parent->insertChild (node, at); // the tree takes over the reference
	return node;
}

UMenuValue* KpxCtrlInternalEffect::createUnitMenuValue ()
{
	KpxUnitNode* root = getRootUnit ();
	if (!root)
		return nullptr;
	struct Builder
	{
		static void add (UMenu& menu, KpxUnitNode& node)
		{
			if (node.countChildren () > 0)
			{
				auto* sub = new UMenu (node.getDisplayName ().text16 ());
				sub->setTag (node.getUnitId ());
				for (int32 i = 0; i < node.countChildren (); i++)
					if (auto* child = FCast<KpxUnitNode> (node.getChild (i)))
						add (*sub, *child);
				menu.appendItem (sub);
			}
			else
				menu.appendItem (node.getDisplayName ().text16 (), node.getUnitId (), nullptr);
		}
	};
	auto* menu = new UMenu;
	Builder::add (*menu, *root);
	auto* value = new UMenuValue (menu, UMenuValue::kTagMode);
	menu->release ();
	return value;
}

bool KpxCtrlInternalEffect::updateParameters (bool titles, bool refreshValues)
{
	flags |= kPassCheckDue; // the values may have moved
	int32 n = controller ? controller->getParameterCount () : 0;
	KpxUnitNode* root = getRootUnit ();
	if (n <= 0 || !root)
		return true;
	KpxUnitState state;
	if (controller->getUnitInfo ())
		state.read (controller->getUnitInfo ());
	std::vector<KpxUnitNode*> touchedUnits;
	for (int32 i = 0; i < n; i++)
	{
		KpxParamValue* value = root->getParameterValueAt (i);
		if (!value)
			continue;
		if (titles)
		{
			// A parameter whose title, units, range and flags are those the
			// value holds is left as it is (after most state loads, every
			// one); its unit is told all the same. (The controller clears the
			// information before the plug-in fills it.)
			Kpx::ParameterInfo info;
			if (controller->getParameterInfo (value->getIndex (), info) && value->takeInfo (info))
				infoTaken++;
			if (KpxUnitNode* unit = root->findUnitNodeOfTag (value->getParameterTag ()))
				if (std::find (touchedUnits.begin (), touchedUnits.end (), unit) == touchedUnits.end ())
				{
					touchedUnits.push_back (unit);
					if (const Kpx::UnitInfo* record = state.findUnit (std::atoi (unit->getName ())))
						if (unit != root)
						{
							Kpx::String128 name {};
							std::memcpy (name, record->name, sizeof (name));
							name[127] = 0;
							unit->setDisplayName (name);
						}
				}
		}
		if (refreshValues)
		{
			Kpx::ParamID id = value->getParameterId ();
			double normalized = controller->getParamNormalized (id);
			if (normalized != value->getNormalizedCopy ())
			{
				beginEdit (id);
				performEdit (id, normalized);
				endEdit (id);
			}
		}
	}
	for (KpxUnitNode* unit : touchedUnits)
		unit->notifyChanged (1026);
	auto message = IPtr<FMessage>::adopt (new FMessage ("updateParamValues"));
	root->handleMessage (message.get ());
	return true;
}

bool KpxCtrlInternalEffect::savePresetToStream (IBStream* stream)
{
	if (!instance || !stream)
		return false;
	flushHostEdits ();
	return PresetFile::saveToStream (stream, classId, instance->getComponent (),
	                                 controller ? controller->getController () : nullptr);
}

bool KpxCtrlInternalEffect::loadPresetFromStream (IBStream* stream)
{
	if (!instance || !stream)
		return false;
	flushHostEdits (); // earlier edits land first, the loaded state over them
	if (!PresetFile::loadFromStream (stream, classId, instance->getComponent (),
	                                 controller ? controller->getController () : nullptr))
		return false;
	updateParameters (true, true);
	return true;
}

void KpxCtrlInternalEffect::bindMidiControllers (KpxMidiInput& port)
{
	Kpx::IEditController* face = controller && port.getBinding () >= 0 ? controller->getController () : nullptr;
	if (!face)
	{
		port.setControllerTable (nullptr);
		return;
	}
	auto table = std::make_shared<KpxMidiControllerTable> ();
	const int32 channels = std::min (port.getChannelCount (), KpxMidiControllerTable::kChannels);
	const int32 bus = port.getBusIndex ();
	void* found = nullptr;
	tresult answered = kNoInterface;
	kpxGuard ([&] { answered = face->queryInterface (Kpx::IMidiControllerMapping::iid.toTUID (), &found); },
	          "queryInterface");
	if (answered == kResultOk && found)
	{
		auto* mapping = static_cast<Kpx::IMidiControllerMapping*> (found);
		for (int32 c = 0; c < channels; c++)
			for (int32 n = 0; n < KpxMidiControllerTable::kControllers; n++)
			{
				Kpx::ParamID id = 0;
				tresult result = kResultFalse;
				if (kpxGuard ([&] { result = mapping->getMidiControllerAssignment (bus, (int16)c, (int16)n, id); },
				              "getMidiControllerAssignment") &&
				    result == kResultOk && indexOfTag ((int32)id + kFirstPluginTag) >= 0)
					table->ids[c][n] = (int32)id;
			}
		kpxGuard ([&] { mapping->release (); }, "release");
	}
	// Program changes: the program-change parameter of the channel's unit,
	// when the unit has a program list.
	for (int32 c = 0; c < channels; c++)
	{
		int32 unitId = -1, listId = -1;
		if (!controller->programListOfBus (bus, c, unitId, listId) || listId == -1)
			continue;
		int32 unit = 0, parameterId = 0, steps = 0;
		for (int32 i = 0; getProgramChangeInfo (i, unit, parameterId, steps); i++)
			if (unit == unitId)
			{
				if (steps >= 1)
				{
					table->programId[c] = parameterId;
					table->programSteps[c] = steps;
				}
				break;
			}
	}
	port.setControllerTable (table->isEmpty () ? nullptr : std::move (table));
}

bool KpxCtrlInternalEffect::getProgramChangeInfo (int32 index, int32& unitId, int32& parameterId, int32& stepCount) const
{
	if (index < 0 || index >= (int32)programChangeParams.size ())
		return false;
	KpxParamValue* value = programChangeParams[(size_t)index];
	unitId = value->getUnitId ();
	parameterId = value->getParameterTag () - kFirstPluginTag;
	stepCount = value->getMax ();
	return true;
}

KpxParamValue* KpxCtrlInternalEffect::getParameterByFlatIndex (int32 index)
{
	if (index == flatCacheIndex)
		return flatCacheValue;
	KpxUnitNode* root = getRootUnit ();
	KpxParamValue* value = root ? root->getParameterValueAt (index) : nullptr;
	if (value)
	{
		flatCacheIndex = index;
		flatCacheValue = value;
	}
	return value;
}

bool KpxCtrlInternalEffect::supportsSuspend ()
{
	return instance && instance->supportsSuspend ();
}

//------------------------------------------------------------------------
// The relay: main thread
//------------------------------------------------------------------------
void KpxCtrlInternalEffect::updateFrom (CmObject* sender, int32 message)
{
	if (sender == &sideChain)
	{
		syncSideChains ();
		return;
	}
	if (message == 1 || message == 2)
	{
		if (sender == &abToggleValue)
		{
			swapABSettings ();
			return;
		}
		if (sender == &abCopyValue)
		{
			if (abCopyValue.getValue () != 0)
			{
				// the held setting becomes a copy of the current one
				abSettings = nullptr;
				swapABSettings ();
				abCopyValue.setValue (0);
			}
			return;
		}
		if (sender == &presetSaveBrowser)
		{
			if (presetSaveBrowser.getValue () != 0)
				presetSaveBrowser.setValue (0);
			return;
		}
		if (sender == &presetLoadBrowser)
		{
			if (!inLoadBrowserChange)
			{
				inLoadBrowserChange = true;
				presetLoadBrowser.setIntValue (1, true);
				inLoadBrowserChange = false;
			}
			return;
		}
		if (fileMenu && sender == fileMenu.get ())
		{
			chooseFileMenuEntry ();
			return;
		}
	}
	if (unitSelection && sender == unitSelection.get ())
	{
		if (controller && controller->getUnitInfo ())
		{
			int32 unit = unitSelection->getValue ();
			kpxGuard ([&] { controller->getUnitInfo ()->selectUnit (unit); }, "selectUnit");
		}
		return;
	}
	if (auto* value = FCast<KpxParamValue> (sender))
		if (findParameterValue (value->getParameterTag ()) == value)
		{
			if (message == 1)
				hostChange (value);
			return;
		}
	KpxCtrlEffect::updateFrom (sender, message);
}

void KpxCtrlInternalEffect::hostChange (KpxParamValue* value)
{
	if (!value)
		return;
	value->setRelayBit (true);
	double normalized = value->getNormalized ();
	// The copy follows what the controller now holds, so a later refresh
	// (a restored state) sees the difference and updates the value.
	value->setNormalizedCopy (normalized);
	if (controller)
		controller->setParamNormalized (value->getParameterId (), normalized);
	recordEdit (value);
	setTouched ();
}

void KpxCtrlInternalEffect::recordEdit (KpxParamValue* value)
{
	// The device node's automation records automatable values (now); the
	// edit then goes on to the processor.
	if (automationEnabled && value->isAutomatable () && getAutomationInterface ())
		recordAutomation (value, -1.0);
	onValueEdited (value);
	updatePassingThrough ();
}

void KpxCtrlInternalEffect::updatePassingThrough ()
{
	flags &= ~kPassCheckDue;
	if (!op)
		return;
	passChecks++;
	// The lean pass skips the plug-in's whole block: only while it runs as
	// set, with nothing that would change it on the audio thread (an
	// automation reader), and its settings leave the samples alone.
	op->setPassingThrough (instance && processing.load (std::memory_order_acquire) && !automationReader &&
	                       settingsPassThrough ());
}

double KpxCtrlInternalEffect::findNamedParameter (const char8* name)
{
	KpxEditController* edit = getController ();
	Kpx::IEditController* face = edit ? edit->getController () : nullptr;
	const double none = std::numeric_limits<double>::quiet_NaN ();
	if (!face || !name)
		return none;
	// The ids found before hold for this plug-in and controller alone (a
	// restart the plug-in asks for drops them, restartComponent).
	if (namedGeneration != pluginGeneration || namedFace != face)
	{
		namedParameters.clear ();
		namedGeneration = pluginGeneration;
		namedFace = face;
	}
	auto known = std::find_if (namedParameters.begin (), namedParameters.end (),
	                           [name] (const NamedParameter& entry) { return entry.name == name; });
	if (known == namedParameters.end ())
	{
		NamedParameter entry;
		entry.name = name;
		Kpx::IParameterNameLookup* lookup = nullptr;
		if (face->queryInterface (Kpx::IParameterNameLookup::iid.toTUID (), (void**)&lookup) == kResultOk && lookup)
		{
			nameLookups++;
			entry.found = lookup->findParameterId (name, entry.id) == kResultOk;
			lookup->release ();
		}
		known = namedParameters.insert (namedParameters.end (), std::move (entry));
	}
	return known->found ? face->getParamNormalized (known->id) : none;
}

void KpxCtrlInternalEffect::onValueEdited (KpxParamValue* value)
{
	if (!value || !value->hasRelayBit () || !instance || ring.empty ())
		return;
	value->setRelayBit (false);
	size_t i = (size_t)value->getIndex ();
	if (i >= ids.size ())
		return;
	latest[i].store (value->getNormalized (), std::memory_order_seq_cst);
	// Settled gains a mix record holds end once the edit is queued (the
	// record's next block is then the plug-in's, which takes it).
	if (queued[i].exchange (true, std::memory_order_seq_cst))
	{
		noteSettledChange ();
		return; // queued already: the block takes the latest value
	}
	uint32 capacity = (uint32)ring.size ();
	uint32 write = ringWrite.load (std::memory_order_relaxed);
	uint32 next = (write + 1) % capacity;
	if (next == ringRead.load (std::memory_order_acquire))
	{
		queued[i].store (false, std::memory_order_seq_cst); // cannot happen: one slot per value
		return;
	}
	ring[write] = (uint32)i;
	ringWrite.store (next, std::memory_order_release);
	idleWork.store (true, std::memory_order_release); // the operator's process request
	noteSettledChange ();
}

tresult KpxCtrlInternalEffect::beginEdit (Kpx::ParamID id)
{
	KpxParamValue* value = findParameterValue ((int32)id + kFirstPluginTag);
	if (!value)
		return kResultOk;
	value->setRelayBit (false);
	value->setEditState (true);
	value->setRelayBit (true);
	return kResultOk;
}

tresult KpxCtrlInternalEffect::performEdit (Kpx::ParamID id, double normalized)
{
	KpxParamValue* value = findParameterValue ((int32)id + kFirstPluginTag);
	if (!value)
		return kResultOk;
	value->setRelayBit (!(flags & kNoEditForwarding));
	value->setNormalizedCopy (normalized);
	recordEdit (value);
	setTouched ();
	return kResultOk;
}

tresult KpxCtrlInternalEffect::endEdit (Kpx::ParamID id)
{
	KpxParamValue* value = findParameterValue ((int32)id + kFirstPluginTag);
	if (!value || !value->isInEdit ())
		return kResultOk;
	value->setRelayBit (!(flags & kNoEditForwarding));
	if (controller)
		value->setNormalizedCopy (controller->getParamNormalized (id));
	value->setEditState (false);
	recordEdit (value);
	return kResultOk;
}

tresult KpxCtrlInternalEffect::restartComponent (int32 restartFlags)
{
	// Whatever the plug-in restarts, its parameters may have changed: the
	// ids found by name are looked up again, and the pass-through with them.
	namedParameters.clear ();
	flags |= kPassCheckDue;
	if (restartFlags & 0x1)
	{
		flags |= kReloadPending;
		return kResultOk;
	}
	bool handled = false;
	if (restartFlags & (0x4 | 0x10))
	{
		updateParameters ((restartFlags & 0x10) != 0, (restartFlags & 0x4) != 0);
		setTouched ();
		handled = true;
	}
	if (restartFlags & 0x8)
	{
		if (onState)
		{
			setOn (false);
			setOn (true);
		}
		handled = true;
	}
	if (restartFlags & 0x2)
	{
		rebuildOperatorBuses ();
		handled = true;
	}
	if (restartFlags & 0x20)
	{
		// The controller assigned its MIDI controllers anew.
		for (int32 i = 0; i < countInputs ("midi"); i++)
			if (auto* port = FCast<KpxMidiInput> (getInput (i, "midi")))
			{
				port->bind (controller ? port->getBusIndex () : -1);
				bindMidiControllers (*port);
			}
		handled = true;
	}
	if (restartFlags & (0x40 | 0x80))
		handled = true; // note expressions, titles: nothing of ours depends on them yet
	return handled ? kResultOk : kNotImplemented;
}

tresult KpxCtrlInternalEffect::setDirty (Kpx::TBool state)
{
	if (state)
		setTouched ();
	else
		clearTouched ();
	return kResultOk;
}

tresult KpxCtrlInternalEffect::requestOpenEditor (const char8* name)
{
	if (!name || std::strcmp (name, "editor") != 0)
		return kNotImplemented;
	if (KpxPlugInfoManager* manager = KpxPlugInfoManager::instance ())
		manager->requestOpenEditor (static_cast<IOpenPluginEditor*> (this));
	else
		openEditor ();
	return kResultOk;
}

void KpxCtrlInternalEffect::bindInputArrangement ()
{
	auto* proxy = static_cast<UValueProxy*> (getValueByPath ("inputArrangement"));
	for (FNode* node = getParent (); node; node = node->getParent ())
		if (auto* slot = FCast<CmObject> (node); slot && slot->isTypeOf ("ASlot", true))
		{
			auto* device = FCast<PDeviceNode> (slot);
			proxy->setSource (device ? device->getValueByPath ("inputArrangement") : nullptr);
			return;
		}
	proxy->setSource ((UValue*)nullptr);
}

UView* KpxCtrlInternalEffect::createPlugView (const char8* name)
{
	if (!controller || !name ||
	    (std::strcmp (name, "editor") != 0 && std::strcmp (name, "embeddedEditor") != 0 &&
	     std::strcmp (name, "embeddedEditor2") != 0))
		return nullptr;
	UView* host = createPlugViewHost (controller->createView (name));
	if (host && host->isTypeOf ("UPlugView"))
		static_cast<UPlugView*> (host)->setOwner (static_cast<CmObject*> (this), getDisplayName ().text16 ());
	return host;
}

UValue* KpxCtrlInternalEffect::getEditorParameter (int32 index, String& title)
{
	KpxParamValue* value = getParameterValueAt (index);
	if (value)
		title = value->getTitle ();
	return value;
}

void KpxCtrlInternalEffect::getEditorParameterUnits (int32 index, String& units)
{
	if (KpxParamValue* value = getParameterValueAt (index))
		units = value->getUnits ();
}

tresult KpxCtrlInternalEffect::openEditor ()
{
	if (editValue.getValue () == 0)
		editValue.setValueAndNotify (1);
	return editValue.getValue () != 0 ? kResultOk : kResultFalse;
}

bool KpxCtrlInternalEffect::queryPluginUsable ()
{
	if (controller && controller->hasControllerExtensionB ())
		return true;
	KpxPlugInfoManager* manager = KpxPlugInfoManager::instance ();
	return !manager || manager->cannotPrefetch (classId) || !manager->isPrefetchEnabled (classId);
}

int64 KpxCtrlInternalEffect::countLostMidiEvents () const
{
	int64 lost = 0;
	if (!(flags & kHasMidiPorts))
		return lost;
	for (int32 i = 0; PPort* port = getInput (i, "midi"); i++)
		if (auto* input = FCast<KpxMidiInput> (port))
			lost += input->countLostEvents ();
	for (int32 i = 0; PPort* port = getOutput (i, "midi"); i++)
		if (auto* output = FCast<KpxMidiOutput> (port))
			lost += output->countLostEvents ();
	return lost;
}

void KpxCtrlInternalEffect::tellFaults ()
{
	// The plug-in's MIDI output on through its ports, then what went wrong
	// on the audio thread, each told once per plug-in in the program's
	// transient message. At every tick for a device with MIDI ports, else
	// once the audio thread flagged a fault (onIdle).
	if (flags & kHasMidiPorts)
	{
		for (int32 i = 0; PPort* port = getOutput (i, "midi"); i++)
			if (auto* output = FCast<KpxMidiOutput> (port))
				output->deliverPending ();
		for (int32 i = 0; PPort* port = getInput (i, "midi"); i++)
			if (auto* input = FCast<KpxMidiInput> (port); input && input->countDelayedEvents () > 0)
				input->deliverDelayedEvents ();
	}
	if (!midiLossTold && countLostMidiEvents () > 0)
	{
		midiLossTold = true;
		tellUser ("MIDI events were lost (too many at once).");
	}
	if (!nonFiniteTold && nonFiniteBlocks.load (std::memory_order_acquire) > 0)
	{
		nonFiniteTold = true;
		tellUser ("invalid output samples were silenced.");
	}
}

void KpxCtrlInternalEffect::tellUser (const char8* what)
{
	String words (getDisplayName ());
	words.append (": ").append (what);
	std::fprintf (stderr, "plug-in: %s\n", words.text8 ());
	if (UController* controller = UController::instance ())
		UController::postPopupMessage (static_cast<CmObject*> (controller), words.text16 (), 8000);
}

void KpxCtrlInternalEffect::onIdle ()
{
	// Every plug-in of every channel comes here at every tick, and most
	// have nothing to do: the flags and the audio thread's two flags beside
	// them tell so, on one line. What went wrong on the audio thread only
	// once it said so; a device with MIDI ports delivers every tick.
	constexpr uint32 kEveryStep = kHasMidiPorts | kHasMidiInputs | kReloadPending | kPassCheckDue;
	if (!(flags & kEveryStep) && !idleWork.load (std::memory_order_relaxed) &&
	    !faultsToTell.load (std::memory_order_relaxed))
		return;
	if ((flags & kHasMidiPorts) || (faultsToTell.load (std::memory_order_relaxed) &&
	                                faultsToTell.exchange (false, std::memory_order_acquire)))
		tellFaults ();
	if (flags & kReloadPending)
	{
		flags &= ~kReloadPending;
		bool editing = editValue.getValue () != 0;
		suspendPlugin ();
		resumePlugin ();
		if (editing)
			editValue.setValueAndNotify (1);
		return;
	}
	// Taken before what it announces is read: a change written after the
	// look below sets it again for the next step.
	const bool work = idleWork.exchange (false, std::memory_order_acquire);
	// The settings changed another way than by an edit of ours (a restored
	// state, a restart): the operator hears it here.
	if (flags & kPassCheckDue)
		updatePassingThrough ();
	if (!work && !(flags & kHasMidiInputs))
		return;
	// Whatever waits (a switched-off device's changes, an edit the
	// processor has not taken, a change not due yet) keeps the flag set.
	const bool queuedEdits = op && ringWrite.load (std::memory_order_acquire) != ringRead.load (std::memory_order_acquire);
	if (onValue.getValue () == 0)
	{
		if (work && (queuedEdits || changeStore.count () > 0))
			idleWork.store (true, std::memory_order_relaxed);
		return;
	}
	if (queuedEdits)
		op->requestProcess ();
	if (flags & kHasMidiInputs)
	{
		// The idle step's own tick: one clock read for every plug-in of the
		// session, not one each.
		uint32 tick = UController::getIdleTickCount ();
		if (tick - lastIndicatorUpdate >= 150)
		{
			lastIndicatorUpdate = tick;
			bool active = midiActivity.exchange (false, std::memory_order_acq_rel);
			midiSignal.setValue (active ? 1 : 0);
		}
	}
	double now = engineTime.load (std::memory_order_acquire);
	Kpx::ParamID id = 0;
	double normalized = 0;
	bool changed = false;
	while (changeStore.read (now, id, normalized))
	{
		KpxParamValue* value = findParameterValue ((int32)id + kFirstPluginTag);
		if (!value)
			continue;
		value->setNormalizedCopy (normalized);
		if (controller)
			controller->setParamNormalized (id, normalized);
		changed = true;
	}
	// The plug-in's own reports may change whether its settings pass the
	// samples through.
	if (changed)
		updatePassingThrough ();
	if (queuedEdits || changeStore.count () > 0)
		idleWork.store (true, std::memory_order_relaxed);
}

bool KpxCtrlInternalEffect::flushHostEdits ()
{
	if (!instance || ring.empty ())
		return true;
	// Pending: still queued, or taken by a block that has not ended (the
	// read index first: a block that moved it set editsInBlock before).
	auto pending = [this] {
		return ringWrite.load (std::memory_order_acquire) != ringRead.load (std::memory_order_acquire) ||
		       editsInBlock.load (std::memory_order_acquire);
	};
	if (!pending ())
		return true;
	if (!processing.load (std::memory_order_acquire))
		return flushUnpreparedEdits ();
	using Clock = std::chrono::steady_clock;
	const auto start = Clock::now ();
	const auto limit = start + std::chrono::milliseconds (kFlushWaitLimitMs);
	// A block counts as overdue after four block lengths (20 to 250 ms):
	// then no block runs this plug-in now.
	double blockMs = context.sampleRate > 0 ? preparedBlock * 1000.0 / context.sampleRate : 5.0;
	const auto quiet = std::chrono::milliseconds ((int64)std::clamp (blockMs * 4, 20.0, 250.0));

	// Running blocks: wait for the one that takes the edits to end. Nothing
	// pending means the plug-in ran the block that took them: a block that
	// takes edits keeps editsInBlock set until the plug-in has run it (with
	// the ring's indices alone, a block between taking the edits and running
	// the plug-in looked like one that had run it, and a state stored then
	// missed the last edit).
	// A plug-in the lean pass skips (its settings leave the samples alone)
	// gets no block to wait for: the relay is taken at once, and a block that
	// finds it taken leaves the plug-in alone, which sounds the same. Without
	// this, each such plug-in waited out four block lengths per flush, and a
	// session of 64 tracks took twenty seconds to open.
	if (op)
		op->requestProcess ();
	uint32 seen = blocksDone.load (std::memory_order_acquire);
	auto lastMove = start;
	for (bool skipped = op && op->isPassingThrough (); !skipped;)
	{
		auto now = Clock::now ();
		if (!pending ())
			return true;
		uint32 done = blocksDone.load (std::memory_order_acquire);
		if (done != seen)
		{
			seen = done;
			lastMove = now;
		}
		if (now - lastMove >= quiet || now >= limit)
			break;
		std::this_thread::sleep_for (std::chrono::milliseconds (1));
	}

	// No block runs: this thread takes the relay (waiting out a block that
	// may be ending) and hands what is still queued over itself.
	uint8 owner = kRelayFree;
	while (!relayOwner.compare_exchange_weak (owner, kRelayMain, std::memory_order_acq_rel))
	{
		owner = kRelayFree;
		if (Clock::now () >= limit)
			return !pending ();
		std::this_thread::sleep_for (std::chrono::milliseconds (1));
	}
	flushQueuedEdits ();
	// Gains held from before the edits end (the relay kept any block out).
	noteSettledChange ();
	relayOwner.store (kRelayFree, std::memory_order_release);
	return true;
}

bool KpxCtrlInternalEffect::flushUnpreparedEdits ()
{
	// Not set up for processing, so no block touches the plug-in (blocks
	// check the processing mark, which only this thread sets). The plug-in
	// is set up just for a parameter flush and put back to rest, so a state
	// stored now holds every edit made before its first block.
	Kpx::ProcessSetup setup {Kpx::kRealtime, Kpx::kSample32, kFlushSetupBlock, 0,
	                         context.sampleRate > 0 ? context.sampleRate : 44100.0};
	// A plug-in that refuses the set-up is not made active nor run: the
	// edits stay queued for its first block once a set-up is taken.
	if (!instance->setupProcessing (setup))
		return false;
	instance->setActive (true);
	instance->setProcessing (true);
	flushQueuedEdits ();
	instance->setProcessing (false);
	instance->setActive (false);
	return true;
}

void KpxCtrlInternalEffect::flushQueuedEdits ()
{
	while (ringWrite.load (std::memory_order_acquire) != ringRead.load (std::memory_order_acquire))
	{
		inputChanges->clear ();
		takeHostEdits (false);
		KpxProcessBlock block;
		block.sampleCount = 0;
		block.context = &context;
		block.inputChanges = inputChanges.get ();
		instance->flushParameters (block, false);
	}
	inputChanges->clear ();
}

//------------------------------------------------------------------------
// The relay: audio thread
//------------------------------------------------------------------------
inline bool KpxCtrlInternalEffect::outputsFinite (float* const* outputs, int32 channels, int32 samples) const
{
	// The common block: a few channels, each the operator's own (none the
	// scratch channel, which the check passes over): one vector pass over
	// the list as the plug-in left it, nothing more when all is finite.
	OptAudioprimitives* primitives = StaticOptAudioPrimitives::sAudioPrimitives;
	if (!primitives || channels <= 0 || channels > 4)
		return false;
	for (int32 c = 0; c < channels; c++)
		if (!outputs[c] || outputs[c] == scratch)
			return false;
	return !primitives->hasNonFinite (samples, outputs, channels);
}

inline bool KpxCtrlInternalEffect::transportPlays () const
{
	if (transportPlaying.load (std::memory_order_acquire))
		return true;
	const Kpx::ProcessContext* engine = KpxProcessContext::engineRecord ();
	return engine && (engine->state & Kpx::ProcessContext::kPlaying);
}

inline void KpxCtrlInternalEffect::takeBlockContext ()
{
	// The effect operators have no time offset of their own: the copy is
	// the engine's record as it is.
	if (const Kpx::ProcessContext* engine = KpxProcessContext::engineRecord ())
	{
		const double rate = context.sampleRate;
		KpxProcessContext::advance (*engine, context, 0.);
		context.sampleRate = rate;
	}
	else
		context.projectTimeSamples = samplesDone;
	context.continuousTimeSamples = samplesDone;
}

inline bool KpxCtrlInternalEffect::hasInputChanges () const
{
	// What prepareInputChanges would look at: MIDI ports (and their event
	// list), automation to read, a queued host edit. The request is only
	// looked at here; prepareInputChanges takes it.
	return midiPorts || inputEvents ||
	       (automationReader && (transportPlays () ||
	                             automationReadRequest.load (std::memory_order_acquire))) ||
	       ringWrite.load (std::memory_order_acquire) != ringRead.load (std::memory_order_relaxed);
}

void KpxCtrlInternalEffect::processEffect (KpxOpEffect& effect)
{
	// A plug-in without the settled block runs the full one: the
	// component's block lines are asked for first, so they come while the
	// gate, the relay and the input changes run (after the relay's locked
	// instruction they would be fetched only when reached).
	Kpx::ISettledProcess* settled = settledFace.load (std::memory_order_acquire);
	if (KpxAudioComponent* component = instance; component && !settled)
		component->prefetchBlockLines ();
	// The settled block first: it reads neither the block's clock nor a
	// side chain.
	if (settled && !effect.hasSideChainBuses () &&
	    processSettledBuffers (effect.getBlockSize (), effect.getMainInputs (), effect.getMainInputChannels (),
	                           effect.getMainOutputs (), effect.getMainOutputChannels (), effect.isInputSilent ()))
	{
		effect.setOutputSilence (false);
		return;
	}
	// The plain shape (one bus each way, no MIDI port) has no side chain
	// and reads no clock: its block goes straight to processBuffers.
	if (plainShape && !effect.hasSideChainBuses ())
	{
		sideInputs = nullptr;
		effect.setOutputSilence (processBuffers (effect.getBlockSize (), effect.getMainInputs (),
		                                         effect.getMainInputChannels (), effect.getMainOutputs (),
		                                         effect.getMainOutputChannels (), effect.isInputSilent ()));
		return;
	}
	if (KpxProcessRoot* root = effect.getBlockRoot ())
		blockHostTime = root->getBlockSystemTime ();
	sideInputs = effect.hasSideChainBuses () ? effect.getInputs (1) : nullptr;
	const ASpeakerArrangement* side = sideInputs ? effect.getInputConnection (1) : nullptr;
	sideChannels = side ? side->countSpeakers () : 0;
	sideSilent = !effect.isSideChainActive () || effect.isSideChainSilent ();
	bool silent = processBuffers (effect.getBlockSize (), effect.getMainInputs (), effect.getMainInputChannels (),
	                              effect.getMainOutputs (), effect.getMainOutputChannels (), effect.isInputSilent ());
	effect.setOutputSilence (silent);
}

bool KpxCtrlInternalEffect::enterSettledBlock (int32 samples, bool inputSilent)
{
	// What this reads of the device lies on the lines the block reads first
	// (a miss each per insert and block at hundreds of channels).
	if (!settledFace.load (std::memory_order_acquire) || inputSilent || !hasSettledBlocks () ||
	    !processing.load (std::memory_order_acquire) || samples <= 0 || samples > preparedBlock)
		return false;
	// Nothing to hand over this block: no queued host edit and no
	// automation to read (a device with MIDI ports has no settled block).
	if (ringWrite.load (std::memory_order_acquire) != ringRead.load (std::memory_order_relaxed) ||
	    (automationReader &&
	     (transportPlays () || automationReadRequest.load (std::memory_order_acquire)) &&
	     automationReader->countAutomatedTags () > 0))
		return false;
	uint8 owner = kRelayFree;
	if (!relayOwner.compare_exchange_strong (owner, kRelayAudio, std::memory_order_acq_rel))
		return false;
	takeHeldBlocks ();
	return true;
}

void KpxCtrlInternalEffect::takeHeldBlocks ()
{
	// Audio thread, holding the relay: no allocation, no lock, no system call.
	uint32 blocks = 0;
	int64 samples = 0;
	if (!blockOp || !blockOp->takeHeldBlocks (blocks, samples))
		return;
	// The serial skips 0 ("never automated") as each block's step does.
	const uint32 serial = blockSerial + blocks;
	blockSerial = serial < blockSerial || serial == 0 ? serial + 1 : serial;
	settledBlocks.store (settledBlocks.load (std::memory_order_relaxed) + blocks, std::memory_order_relaxed);
	samplesDone += samples;
	engineTime.store ((double)samplesDone * nanosecondsPerSample, std::memory_order_release);
	blocksDone.store (blocksDone.load (std::memory_order_relaxed) + blocks, std::memory_order_release);
}

double KpxCtrlInternalEffect::updateNanosecondsRate ()
{
	// The block's times by a factor worked out when the rate changes (a
	// division per block cost more than the rest of the bookkeeping).
	const double rate = context.sampleRate > 0 ? context.sampleRate : 44100.0;
	if (rate != nanosecondsRate)
	{
		nanosecondsRate = rate;
		nanosecondsPerSample = 1e9 / rate;
	}
	return rate;
}

void KpxCtrlInternalEffect::leaveSettledBlock (int32 samples)
{
	// The automation marks compare against the serial of their block.
	if (++blockSerial == 0)
		blockSerial = 1;
	settledBlocks.store (settledBlocks.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	finishBlock (samples);
}

bool KpxCtrlInternalEffect::processSettledBuffers (int32 samples, float* const* in, int32 inChannels,
                                                   float* const* out, int32 outChannels, bool inputSilent)
{
	if (!enterSettledBlock (samples, inputSilent))
		return false;
	Kpx::ISettledProcess* settled = settledFace.load (std::memory_order_acquire);
	// The channels as processBuffers binds them: the silent buffer for an
	// input the operator lacks, the scratch buffer for an output.
	constexpr int32 kChannels = 2;
	float* inputs[kChannels] = {};
	float* outputs[kChannels] = {};
	const int32 inputCount = settledInputs, outputCount = settledOutputs;
	for (int32 c = 0; c < inputCount; c++)
		inputs[c] = in && c < inChannels ? in[c] : silent;
	for (int32 c = 0; c < outputCount; c++)
		outputs[c] = out && c < outChannels ? out[c] : scratch;
	if (inputCount == 1 && outputCount == 2 && passZeroMonoBlock (*settled, inputs[0], outputs, samples))
	{
		leaveSettledBlock (samples);
		return true;
	}
	tresult result = kResultFalse;
	if (!kpxGuard ([&] { result = settled->processSettled (inputs, inputCount, outputs, outputCount, samples); },
	               "processSettled") ||
	    result != kResultTrue)
	{
		relayOwner.store (kRelayFree, std::memory_order_release);
		return false;
	}
	clearNonFinite (outputs, outputCount, samples);
	leaveSettledBlock (samples);
	return true;
}

bool KpxCtrlInternalEffect::passZeroMonoBlock (Kpx::ISettledProcess& settled, const float* input,
                                               float* const* outputs, int32 samples)
{
	// A mono input of exact zeros (an idle track's send: every sample the
	// same zero, +0 or -0) gives every output sample the one product of its
	// constant gain and that zero: the settled loop's product, so each
	// output is filled with it, sign included (a negative gain, such as the
	// hard pan's -4.371139e-8 of the sine law, gives -0 for +0). Finite
	// gains give a zero, which needs no look for infinities; a gain that is
	// not finite is left to the settled loop and its clearing. The look at
	// the input stops at the first group of 16 samples off the first one.
	// A block its producer marked as +0 throughout (an idle track's send
	// tap: KpxKnownZero) is not looked at. Audio thread: no allocation, no
	// lock, no system call.
	const float first = input[0];
	if (first != 0.f)
		return false;
	uint32 firstBits;
	std::memcpy (&firstBits, &first, sizeof firstBits);
	constexpr int32 kGroup = 16;
	int32 i = KpxKnownZero::holds (input) ? samples : 0;
	for (; i + kGroup <= samples; i += kGroup)
	{
		uint32 bits[kGroup];
		std::memcpy (bits, input + i, sizeof bits);
		uint32 differ = 0;
		for (int32 k = 0; k < kGroup; k++)
			differ |= bits[k] ^ firstBits;
		if (differ)
			return false;
	}
	for (; i < samples; i++)
	{
		uint32 bits;
		std::memcpy (&bits, input + i, sizeof bits);
		if (bits != firstBits)
			return false;
	}
	float gains[2] = {};
	tresult result = kResultFalse;
	if (!kpxGuard ([&] { result = settled.getSettledMonoGains (gains); }, "getSettledMonoGains") ||
	    result != kResultTrue || !std::isfinite (gains[0]) || !std::isfinite (gains[1]))
		return false;
	// A +0 is all bits clear: the library's block clear writes it.
	for (int32 c = 0; c < 2; c++)
		if (const float zero = gains[c] * first; !std::signbit (zero))
			std::memset (outputs[c], 0, sizeof (float) * static_cast<size_t> (samples));
		else
			std::fill (outputs[c], outputs[c] + samples, zero);
	return true;
}

bool KpxCtrlInternalEffect::passSettledMonoBlock (KpxOpEffect& effect, float inputPeak, float gains[2])
{
	// The settled block's gate and counts, the plug-in asked only for its
	// gains (under the relay, as its block would run): the caller's
	// products are the settled block's. A product that would not be finite
	// (which the block clears) is left to the plug-in's block. Audio thread:
	// no allocation, no lock, no system call.
	const int32 samples = effect.getBlockSize ();
	if (settledInputs != 1 || settledOutputs != 2 || !enterSettledBlock (samples, effect.isInputSilent ()))
		return false;
	Kpx::ISettledProcess* settled = settledFace.load (std::memory_order_acquire);
	float now[2] = {};
	tresult result = kResultFalse;
	if (!kpxGuard ([&] { result = settled->getSettledMonoGains (now); }, "getSettledMonoGains") ||
	    result != kResultTrue || !std::isfinite (inputPeak * now[0]) || !std::isfinite (inputPeak * now[1]))
	{
		relayOwner.store (kRelayFree, std::memory_order_release);
		return false;
	}
	gains[0] = now[0];
	gains[1] = now[1];
	leaveSettledBlock (samples);
	return true;
}

bool KpxCtrlInternalEffect::passSettledIdentityBlock (KpxOpEffect& effect)
{
	// processSettledBuffers' gate and counts for a block its settled
	// balance would leave as it is: both sides at 1 (a copy at 1 is the
	// input bit for bit, in place nothing is written), the caller's block
	// finite (the clearing finds nothing). Both inputs and outputs are the
	// operator's own (not the silent or the scratch buffer). Audio thread:
	// no allocation, no lock, no system call.
	const int32 samples = effect.getBlockSize ();
	if (settledInputs != 2 || settledOutputs != 2 || effect.hasSideChainBuses () ||
	    effect.getMainInputChannels () < 2 || effect.getMainOutputChannels () < 2 || !effect.getMainInputs () ||
	    !effect.getMainOutputs () || !enterSettledBlock (samples, effect.isInputSilent ()))
		return false;
	Kpx::ISettledProcess* settled = settledFace.load (std::memory_order_acquire);
	float now[2] = {};
	tresult result = kResultFalse;
	if (!kpxGuard ([&] { result = settled->getSettledBalanceGains (now); }, "getSettledBalanceGains") ||
	    result != kResultTrue || now[0] != 1.f || now[1] != 1.f)
	{
		relayOwner.store (kRelayFree, std::memory_order_release);
		return false;
	}
	leaveSettledBlock (samples);
	return true;
}

bool KpxCtrlInternalEffect::processBuffers (int32 samples, float* const* in, int32 inChannels, float* const* out,
                                            int32 outChannels, bool inputSilent)
{
	if (!instance || !processing.load (std::memory_order_acquire) || samples <= 0 || samples > preparedBlock)
		return true;
	// The main thread hands edits over while it holds the relay: this block
	// leaves the plug-in alone rather than wait.
	uint8 owner = kRelayFree;
	if (!relayOwner.compare_exchange_strong (owner, kRelayAudio, std::memory_order_acq_rel))
		return true;
	takeHeldBlocks ();
	// The usual insert's block: one bus each way, nothing to hand over.
	if (plainShape && !sideInputs && !outputEvents && !hasInputChanges ())
		return processPlainBlock (samples, in, inChannels, out, outChannels, inputSilent);
	return processFullBlock (samples, in, inChannels, out, outChannels, inputSilent);
}

bool KpxCtrlInternalEffect::processFullBlock (int32 samples, float* const* in, int32 inChannels, float* const* out,
                                              int32 outChannels, bool inputSilent)
{
	const double rate = nanosecondsRate; // worked out in prepareProcessing, where the rate changes
	double blockStart = (double)samplesDone * nanosecondsPerSample;
	// A block with nothing to hand over moves the serial on alone (as
	// prepareInputChanges does, which then finds nothing to look at).
	bool changes = false;
	if (hasInputChanges ())
		changes = prepareInputChanges (blockStart, samples, rate);
	else if (++blockSerial == 0)
		blockSerial = 1; // 0 marks "never automated"

	// Each bus's channel list bound to the operator's channels, read once
	// into locals (the lists' stores would otherwise make every step read
	// the bus record again).
	Kpx::HostProcessBuffers& data = instance->getProcessData ();
	auto bind = [] (Kpx::AudioBusBuffers& bus, float* const* from, int32 fromChannels, float* fallback) {
		float** list = bus.channelBuffers32;
		const int32 count = bus.numChannels;
		for (int32 c = 0; c < count; c++)
			list[c] = from && c < fromChannels ? from[c] : fallback;
	};
	if (data.numInputs > 0)
		bind (data.inputs[0], in, inChannels, silent);
	if (data.numOutputs > 0)
		bind (data.outputs[0], out, outChannels, scratch);
	// The side chain: the operator's input bus 1 (what the channels routed
	// into its side-chain bus deliver), silent when it brought nothing.
	if (data.numInputs > 1)
		bind (data.inputs[1], sideInputs, sideChannels, silent);
	// The MIDI input ports' events of the block (the list was emptied above).
	if (inputEvents && midiPorts)
		for (const IPtr<KpxMidiInput>& port : processInputs)
		{
			port->setBlockClock (samplesDone, blockHostTime, rate);
			port->isActiveInput () ? (void)port->fillEventList (*inputEvents, samplesDone, samples) : port->dropEvents ();
		}
	if (midiPorts)
		for (const IPtr<KpxMidiOutput>& port : processOutputs)
			port->setBlockClock (samplesDone, blockHostTime, rate);
	takeBlockContext ();
	KpxProcessBlock block;
	block.sampleCount = samples;
	block.context = &context;
	// A block with no change hands the shared empty list: the plug-in's
	// look at it finds it in the cache, and this list stays untouched.
	block.inputChanges = changes ? static_cast<Kpx::IParameterChanges*> (inputChanges.get ())
	                             : KpxNoParameterChanges::get ();
	block.outputChanges = outputChanges.get ();
	block.inputEvents = inputEvents.get ();
	block.outputEvents = outputEvents.get ();
	block.inputSilence = (inputSilent ? 1u : 0u) | (sideInputs && !sideSilent ? 0u : 2u);
	if (inputEvents && inputEvents->getEventCount () > 0)
		midiActivity.store (true, std::memory_order_release);
	instance->processBlock (block);
	if (changes)
		inputChanges->clear (); // empty between blocks
	if (data.numOutputs > 0 &&
	    !outputsFinite (data.outputs[0].channelBuffers32, data.outputs[0].numChannels, samples))
		clearNonFinite (data.outputs[0].channelBuffers32, data.outputs[0].numChannels, samples);
	// Nothing reported: the output containers are empty as they are.
	if (outputChanges->countUsed () > 0 || outputEvents)
		collectOutput (blockStart, rate);
	finishBlock (samples);
	return (block.outputSilence & 1u) != 0;
}

inline bool KpxCtrlInternalEffect::processPlainBlock (int32 samples, float* const* in, int32 inChannels,
                                                      float* const* out, int32 outChannels, bool inputSilent)
{
	// What the full path does for such a block, in its order: the serial
	// moved on (nothing automated), bus 0's lists bound as bind binds them
	// (the silent buffer for an input the operator lacks, the scratch
	// buffer for an output), the times, the shared empty list, the call,
	// the check of what the plug-in left in the output list, the output
	// changes it reported, the block's end.
	if (++blockSerial == 0)
		blockSerial = 1; // 0 marks "never automated"
	Kpx::HostProcessBuffers& data = instance->getProcessData ();
	float** inputs = data.inputs[0].channelBuffers32;
	float** outputs = data.outputs[0].channelBuffers32;
	const int32 inputCount = settledInputs, outputCount = settledOutputs; // at most two each (prepareProcessing)
	// Written out for the two channels the shape allows (as loops the
	// compiler made a vector copy with overlap checks of them).
	auto bind = [] (float** list, int32 count, float* const* from, int32 fromChannels, float* fallback) {
		if (count > 0)
			list[0] = from && fromChannels > 0 ? from[0] : fallback;
		if (count > 1)
			list[1] = from && fromChannels > 1 ? from[1] : fallback;
	};
	bind (inputs, inputCount, in, inChannels, silent);
	bind (outputs, outputCount, out, outChannels, scratch);
	takeBlockContext ();
	KpxProcessBlock block;
	block.sampleCount = samples;
	block.context = &context;
	block.inputChanges = KpxNoParameterChanges::get ();
	block.outputChanges = outputChanges.get ();
	// No side chain: input bus 1 counts as silent, as the full path marks it.
	block.inputSilence = (inputSilent ? 1u : 0u) | 2u;
	instance->processPlainBlock (block);
	float* const* written = data.outputs[0].channelBuffers32;
	if (!outputsFinite (written, outputCount, samples))
		clearNonFinite (written, outputCount, samples);
	if (outputChanges->countUsed () > 0)
		collectOutput ((double)samplesDone * nanosecondsPerSample, nanosecondsRate);
	finishBlock (samples);
	return (block.outputSilence & 1u) != 0;
}

void KpxCtrlInternalEffect::clearNonFinite (float* const* outputs, int32 channels, int32 samples)
{
	// Infinities or NaN anywhere in the block would reach every later
	// stage and the speakers: such a channel's block is cleared, and the
	// main thread tells it once.
	// The primitives' vector pass over the output's channels together (a
	// subtraction and an or a vector of samples, 256 bits wide where the
	// processor has AVX2), channel by channel only when it found one; one
	// sample at a time where no engine made the primitives (a device driven
	// alone). The channel list lives on the stack, 16 channels a pass.
	if (outputsFinite (outputs, channels, samples))
		return;
	bool nonFinite = false;
	{
		OptAudioprimitives* primitives = StaticOptAudioPrimitives::sAudioPrimitives;
		auto flagged = [primitives, samples] (const float* const* channels, int32 count) {
			if (primitives)
				return primitives->hasNonFinite (samples, channels, count);
			for (int32 k = 0; k < count; k++)
				if (std::any_of (channels[k], channels[k] + samples, [] (float x) { return !std::isfinite (x); }))
					return true;
			return false;
		};
		constexpr int32 kListed = 16;
		float* listed[kListed];
		for (int32 first = 0; first < channels; first += kListed)
		{
			int32 count = 0;
			for (int32 c = first; c < channels && c < first + kListed; c++)
				if (float* channel = outputs[c]; channel && channel != scratch)
					listed[count++] = channel;
			if (count == 0 || !flagged (listed, count))
				continue;
			for (int32 k = 0; k < count; k++)
				if (flagged (&listed[k], 1))
				{
					std::fill (listed[k], listed[k] + samples, 0.f);
					nonFinite = true;
				}
		}
	}
	if (nonFinite)
	{
		nonFiniteBlocks.fetch_add (1, std::memory_order_acq_rel);
		faultsToTell.store (true, std::memory_order_release);
	}
}

void KpxCtrlInternalEffect::finishBlock (int32 samples)
{
	samplesDone += samples;
	engineTime.store ((double)samplesDone * nanosecondsPerSample, std::memory_order_release);
	// Only the relay's holder counts: a plain store, no locked instruction.
	blocksDone.store (blocksDone.load (std::memory_order_relaxed) + 1, std::memory_order_release);
	// The plug-in ran the edits this block took: no longer pending (a
	// block that took none leaves the mark alone).
	if (editsInBlock.load (std::memory_order_relaxed))
		editsInBlock.store (false, std::memory_order_release);
	relayOwner.store (kRelayFree, std::memory_order_release);
}

bool KpxCtrlInternalEffect::prepareInputChanges (double blockStart, int32 samples, double rate)
{
	// The input changes are empty here: the block that filled them last
	// cleared them after the plug-in read them (as flushQueuedEdits does).
	if (inputEvents)
		inputEvents->clear ();
	bool changes = false;
	// MIDI controllers first: automation and host edits of the same
	// parameter come after them in the block. The values follow through the
	// output ring.
	if (midiPorts && !(flags & kNoMidiParamChanges))
	{
		changes = true;
		int32 taken = 0;
		for (const IPtr<KpxMidiInput>& port : processInputs)
			if (port->isActiveInput ())
				taken += port->takeControllerChanges (*inputChanges);
		if (taken > 0)
		{
			midiActivity.store (true, std::memory_order_release);
			for (int32 q = 0; q < inputChanges->getParameterCount (); q++)
				if (Kpx::IParamValueQueue* queue = inputChanges->getParameterData (q))
				{
					int32 offset = 0;
					double normalized = 0;
					if (queue->getPoint (queue->getPointCount () - 1, offset, normalized) == kResultOk)
						changeStore.write (queue->getParameterId (), normalized, blockStart);
				}
			idleWork.store (true, std::memory_order_release);
		}
	}
	if (++blockSerial == 0)
		blockSerial = 1; // 0 marks "never automated"
	// The request looked at before it is taken: a block without one makes
	// no locked exchange.
	bool readAutomation =
	    automationReader && (transportPlays () ||
	                         (automationReadRequest.load (std::memory_order_acquire) &&
	                          automationReadRequest.exchange (false, std::memory_order_acq_rel)));
	if (readAutomation)
	{
		changes = true;
		double startSeconds = blockStart / 1e9;
		double endSeconds = startSeconds + samples / rate;
		int32 tags = automationReader->countAutomatedTags ();
		for (int32 t = 0; t < tags; t++)
		{
			int32 tag = automationReader->getAutomatedTag (t);
			int32 valueIndex = tag < kFirstPluginTag ? -1 : indexOfTag (tag);
			if (valueIndex < 0)
				continue;
			int32 count = automationReader->readPoints (tag, startSeconds, endSeconds, automationPoints,
			                                            kMaxAutomationPoints);
			if (count <= 0)
				continue;
			int32 index = 0;
			Kpx::IParamValueQueue* queue =
			    inputChanges->findOrAdd ((Kpx::ParamID)(tag - kFirstPluginTag), index);
			if (!queue)
				break;
			automatedInBlock[(size_t)valueIndex] = blockSerial;
			for (int32 p = 0; p < count && p < kMaxAutomationPoints; p++)
			{
				if (automationPoints[p].kind == 2)
					continue;
				int32 offset = (int32)std::floor ((automationPoints[p].time - startSeconds) * rate + 0.5);
				offset = offset < 0 ? 0 : offset >= samples ? samples - 1 : offset;
				int32 pointIndex = 0;
				queue->addPoint (offset, automationPoints[p].value, pointIndex);
			}
		}
	}
	return takeHostEdits (true) || changes;
}

bool KpxCtrlInternalEffect::takeHostEdits (bool inBlock)
{
	// The queued host edits: a parameter with automation in this block takes
	// the automation only; when the block's queues are all used the rest
	// waits for the next block, in order.
	// The indices first: they lie on the block's first lines, the ring on
	// a later one.
	uint32 read = ringRead.load (std::memory_order_relaxed);
	uint32 write = ringWrite.load (std::memory_order_acquire);
	if (read == write || ring.empty ())
		return false;
	uint32 capacity = (uint32)ring.size ();
	int32 room = (int32)capacity;
	while (read != write && inputChanges->getParameterCount () < room)
	{
		uint32 i = ring[read];
		read = (read + 1) % capacity;
		queued[i].store (false, std::memory_order_seq_cst);
		double normalized = latest[i].load (std::memory_order_seq_cst);
		Kpx::ParamID id = ids[i];
		if (inBlock && automatedInBlock[i] == blockSerial)
			continue; // automation has this parameter in this block

		int32 index = 0, pointIndex = 0;
		if (Kpx::IParamValueQueue* queue = inputChanges->addParameterData (id, index))
			queue->addPoint (0, normalized, pointIndex);
	}
	// A block's edits stay pending until the plug-in ran it (finishBlock);
	// the mark goes before the index, so whoever sees the index moved sees
	// it. A flush on the main thread hands them over before it returns.
	if (inBlock)
		editsInBlock.store (true, std::memory_order_relaxed);
	ringRead.store (read, std::memory_order_release);
	return true;
}

void KpxCtrlInternalEffect::collectOutput (double blockStart, double rate)
{
	// Every queue reports its last point (the value the plug-in ended the
	// block with); the output containers are cleared every block whatever
	// the ports are, so nothing piles up. A plug-in that reported nothing
	// left the list empty: one look at its count.
	const int32 reported = outputChanges->countUsed ();
	for (int32 q = 0; q < reported; q++)
	{
		Kpx::IParamValueQueue* queue = outputChanges->getParameterData (q);
		int32 points = queue ? queue->getPointCount () : 0;
		if (points <= 0)
			continue;
		int32 offset = 0;
		double normalized = 0;
		if (queue->getPoint (points - 1, offset, normalized) != kResultOk)
			continue;
		changeStore.write (queue->getParameterId (), normalized, blockStart + offset / rate * 1e9);
	}
	// After the changes: the idle step takes the flag before it reads them.
	if (reported > 0)
		idleWork.store (true, std::memory_order_release);
	outputChanges->clear ();
	if (outputEvents)
	{
		// Each event to the MIDI output port of its bus; an event for a bus
		// without one ends the sending for this block.
		Kpx::Event event {};
		for (int32 i = 0; i < outputEvents->getEventCount (); i++)
		{
			if (outputEvents->getEvent (i, event) != kResultOk)
				continue;
			KpxMidiOutput* target = nullptr;
			for (const IPtr<KpxMidiOutput>& port : processOutputs)
				if (port->getBusIndex () == event.busIndex)
					target = port.get ();
			if (!target)
				break;
			target->sendEvent (event);
		}
		outputEvents->clear ();
	}
}

//------------------------------------------------------------------------
// State
//------------------------------------------------------------------------
/** Where the hosted processor's state goes, entry by entry in its order: a
 * set made as a tree, or the binary form written straight. An entry is set
 * (a key the set holds already keeps its place) or, where keys repeat,
 * appended. */
class KpxCtrlInternalEffect::StateSink
{
public:
	virtual ~StateSink () = default;
	virtual void integer (const char8* key, int64 value, bool repeated = false) = 0;
	virtual void number (const char8* key, double value, bool repeated = false) = 0;
	virtual void text8 (const char8* key, const char8* text) = 0;
	virtual void text16 (const char8* key, const char16* text, bool repeated = false) = 0;
	/** A new object (the caller's reference, taken over). */
	virtual void object (const char8* key, CmObject* object, bool repeated = false) = 0;
};

namespace {

class KpxStateIntoSet final : public KpxCtrlInternalEffect::StateSink
{
public:
	explicit KpxStateIntoSet (FAttributes& set) : set (set) {}
	void integer (const char8* key, int64 value, bool repeated) override
	{
		if (repeated)
			set.appendInt (key, value);
		else
			set.setInt (key, value);
	}
	void number (const char8* key, double value, bool repeated) override
	{
		if (repeated)
			set.appendFloat (key, value);
		else
			set.setFloat (key, value);
	}
	void text8 (const char8* key, const char8* text) override { set.setText8 (key, text); }
	void text16 (const char8* key, const char16* text, bool repeated) override
	{
		if (repeated)
			set.appendText16 (key, text);
		else
			set.setText16 (key, text);
	}
	void object (const char8* key, CmObject* object, bool repeated) override
	{
		if (repeated)
			set.appendObjectEntry (key, object, true);
		else
			set.setObject (key, object, true);
	}

private:
	FAttributes& set;
};

/** The entries written straight, as the archive writes those of a set that
 * held none before. */
class KpxStateIntoWriter final : public KpxCtrlInternalEffect::StateSink
{
public:
	explicit KpxStateIntoWriter (FAttributeWriter& writer) : writer (writer) {}
	void integer (const char8* key, int64 value, bool) override { writer.putInt (key, value); }
	void number (const char8* key, double value, bool) override { writer.putFloat (key, value); }
	void text8 (const char8* key, const char8* text) override
	{
		if (text) // as setText8 stores no entry for none
			writer.putText8 (key, text);
	}
	void text16 (const char8* key, const char16* text, bool) override
	{
		if (text)
			writer.putText16 (key, text);
	}
	void object (const char8* key, CmObject* object, bool) override
	{
		// The write keeps an object whose record it numbers until it ends.
		// A class ID's and an arrangement's records are written with their
		// attributes as their storeAttributes sets hold them. (Told apart by
		// their very class: a subclass may store more.)
		const MetaClass* kind = object->getClassInfo ();
		if (kind == &CmUID::metaClass && writer.beginRecord (key, *object))
		{
			const auto* uid = static_cast<const CmUID*> (object);
			char digits[FUID::kStringSize];
			static_cast<const FUID&> (*uid).toString (digits);
			char16 wide[FUID::kStringSize];
			for (size_t i = 0; i < FUID::kStringSize; i++)
				wide[i] = char16 (uint8 (digits[i]));
			writer.putText16 ("GUID", wide);
			writer.end ();
		}
		else if (kind == &ASpeakerArrangement::metaClass && writer.beginRecord (key, *object))
		{
			const auto* arrangement = static_cast<const ASpeakerArrangement*> (object);
			const int32 n = arrangement->countSpeakers ();
			if (n > 0)
			{
				int64 types[64];
				std::vector<int64> more (n > 64 ? size_t (n) : 0);
				int64* at = n > 64 ? more.data () : types;
				for (int32 i = 0; i < n; i++)
					at[i] = arrangement->getSpeakerType (i);
				writer.putIntList ("Type", at, n);
			}
			writer.end ();
		}
		else
			writer.putObjectValue (key, *object);
		object->release ();
	}

private:
	FAttributeWriter& writer;
};

} // namespace

void KpxCtrlInternalEffect::writeStateSet (FAttributes& a)
{
	KpxStateIntoSet into (a);
	writeState (into);
}

bool KpxCtrlInternalEffect::writeStoredEntries (FAttributeWriter& writer)
{
	// storeAttributes, straight (KpxCtrlEffect's part stores nothing).
	if ((flags & kUnloaded) && unloadedAttributes && (flags & kStartFailed))
		return writer.putEntries (*unloadedAttributes);
	if ((flags & kUnloaded) && unloadedAttributes)
	{
		FAttributes copy (*unloadedAttributes);
		return writer.putObjectValue ("Unload Attributes", copy);
	}
	KpxStateIntoWriter into (writer);
	writeState (into);
	return true;
}

namespace {

/** Host edits a plug-in did not take before its state was stored (one that
 * refuses every set-up gets no block), beside its state: a set whose
 * entries are named by the parameter IDs in decimal and hold the
 * normalized values, in the order they were queued. */
constexpr const char8* kUnsentEdits = "Unsent Edits";

} // namespace

void KpxCtrlInternalEffect::writeUnsentEdits (StateSink& a)
{
	// Main thread, no block running (not processing): the ring holds the
	// edits flushHostEdits could not hand over. Its own state lacks them, so
	// they go beside it and are queued again when the state is read; older
	// readers pass the set over.
	const uint32 capacity = uint32 (ring.size ());
	const uint32 end = ringWrite.load (std::memory_order_acquire);
	uint32 at = ringRead.load (std::memory_order_acquire);
	if (capacity == 0 || at == end)
		return;
	auto* edits = new FAttributes;
	for (; at != end; at = (at + 1) % capacity)
	{
		const uint32 i = ring[at];
		if (i >= ids.size ())
			continue;
		char8 name[16];
		std::snprintf (name, sizeof name, "%u", unsigned (ids[i]));
		edits->setFloat (name, latest[i].load (std::memory_order_seq_cst));
	}
	a.object (kUnsentEdits, edits);
}

void KpxCtrlInternalEffect::requeueUnsentEdits (FAttributes& a)
{
	FAttributes* edits = a.getSubAttributes (kUnsentEdits);
	for (int32 i = 0, n = edits ? edits->countAttributes () : 0; i < n; i++)
	{
		// Stored bytes: a name that is no parameter ID of a tag, or a value
		// that is no number, is passed over.
		const char* name = edits->getAttributeName (i);
		char* stop = nullptr;
		const unsigned long id = name ? std::strtoul (name, &stop, 10) : 0;
		if (!name || !*name || *stop || id > static_cast<unsigned long> (0x7FFFFFFF - kFirstPluginTag))
			continue;
		const double normalized = edits->getDoubleValue (name);
		KpxParamValue* value = std::isfinite (normalized) ? findParameterValue (int32 (id) + kFirstPluginTag) : nullptr;
		if (!value)
			continue;
		// As a host edit goes, without recording automation: the value,
		// the controller, the queue to the processor.
		value->setNormalized (float (std::clamp (normalized, 0.0, 1.0)));
		value->setRelayBit (true);
		value->setNormalizedCopy (value->getNormalized ());
		if (controller)
			controller->setParamNormalized (value->getParameterId (), value->getNormalized ());
		onValueEdited (value);
	}
	updatePassingThrough ();
}

void KpxCtrlInternalEffect::writeState (StateSink& a)
{
	if (classId.isValid ())
		a.object ("Plugin UID", new CmUID (classId));
	a.text16 ("Plugin Name", getDisplayName ().text16 ());
	if (instance)
	{
		flushHostEdits ();
		for (int32 direction = Kpx::kInput; direction <= Kpx::kOutput; direction++)
		{
			bool input = direction == Kpx::kInput;
			int32 count = instance->getBusCount (Kpx::kAudio, direction);
			a.integer (input ? "Audio Input Count" : "Audio Output Count", count);
			for (int32 b = 0; b < count; b++)
			{
				auto* arrangement = new ASpeakerArrangement;
				if (input)
					instance->getInputArrangement (b, *arrangement);
				else
					instance->getOutputArrangement (b, *arrangement);
				a.object (input ? "Audio Input Arrangement" : "Audio Output Arrangement", arrangement, true);
			}
		}
		for (int32 direction = Kpx::kInput; direction <= Kpx::kOutput; direction++)
		{
			bool input = direction == Kpx::kInput;
			int32 count = instance->getBusCount (Kpx::kEvent, direction);
			a.integer (input ? "Event Input Count" : "Event Output Count", count);
			for (int32 b = 0; b < count; b++)
			{
				Kpx::BusInfo info {};
				if (!instance->getBusInfo (Kpx::kEvent, direction, b, info))
					continue;
				a.text16 (input ? "Event Input Name" : "Event Output Name", info.name, true);
				a.integer (input ? "Event Input Channel Count" : "Event Output Channel Count", info.channelCount, true);
			}
		}
		auto* component = new FMemoryStream;
		if (instance->getState (component))
		{
			component->rewind ();
			a.object ("audioComponent", component);
		}
		else
			component->release ();
	}
	if (controller)
	{
		auto* state = new FMemoryStream;
		if (controller->getState (state))
		{
			state->rewind ();
			a.object ("editController", state);
		}
		else
			state->release ();
	}
	if (instance && !processing.load (std::memory_order_acquire))
		writeUnsentEdits (a);
	a.integer ("Editor Width", editorWidth);
	a.integer ("Editor Height", editorHeight);
	a.integer ("Active", onValue.getValue ());
	a.text8 ("IDString", nodeId.text8 ());
	if (sideChain.getValue () != 0)
		a.integer ("SideChain enable", 1);
	if (programName)
		a.text16 ("Quarrow Program", programName->getText ().text16 ());
	if (quarrowConfig)
		a.object ("Quarrow Config", new FAttributes (*quarrowConfig));
	if (bypassValue)
		a.integer ("BypassTag", bypassValue->getParameterTag ());
	else if (bypassTag >= 0)
		a.integer ("BypassTag", bypassTag);
	if (abSettings)
	{
		a.integer ("ABSettingsToggle", abToggleValue.getValue ());
		a.object ("ABSettings", new FAttributes (*abSettings));
	}
}

bool KpxCtrlInternalEffect::storeAttributes (FAttributes& attributes)
{
	if ((flags & kUnloaded) && unloadedAttributes && (flags & kStartFailed))
	{
		// A plug-in that refused to start: its set goes back as it was read.
		attributes.appendCopiesOf (*unloadedAttributes);
		return true;
	}
	if ((flags & kUnloaded) && unloadedAttributes)
	{
		auto* copy = new FAttributes (*unloadedAttributes);
		attributes.setObject ("Unload Attributes", copy, true);
		return true;
	}
	writeStateSet (attributes);
	return KpxCtrlEffect::storeAttributes (attributes);
}

bool KpxCtrlInternalEffect::restoreNodeAttributes (FAttributes& attributes, int32 mode)
{
	if (FAttributes* unloaded = attributes.getSubAttributes ("Unload Attributes"))
		return readUnloaded (*unloaded);
	return readState (attributes, mode);
}

/** What a state load takes besides the plug-in and its buses: the states
 * (borrowed streams; none or empty ones are not handed over) and the
 * device's own parts, each only when stored. */
struct KpxCtrlInternalEffect::StoredParts
{
	FMemoryStream* component = nullptr;
	FMemoryStream* editController = nullptr;
	int32 active = 0;
	bool hasWidth = false, hasHeight = false;
	int32 width = 0, height = 0;
	int32 sideChain = 0;
	bool hasProgram = false;
	String program;
	FAttributes* quarrowConfig = nullptr;
	bool hasBypassTag = false;
	int32 bypassTag = -1;
	bool hasToggle = false;
	int32 toggle = 0;
	FAttributes* abSettings = nullptr;
};

FComponentDescription* KpxCtrlInternalEffect::findStoredClass (FUID& id)
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	FComponentDescription* description = registry->findById (id.toTUID ());
	if (description)
		return description;
	// A legacy class ID ("KPX" and a four-character ID) finds the class
	// whose ID agrees in its first 14 digits.
	char digits[FUID::kStringSize];
	id.toString (digits);
	if (std::strncmp (digits, "4B5058", 6) == 0)
		for (int32 i = 0; (description = registry->getDescriptionAt ("Audio Module Class", i)); i++)
		{
			char other[FUID::kStringSize];
			description->getClassId ().toString (other);
			if (std::strncmp (other, digits, 14) == 0)
			{
				id = description->getClassId ();
				return description;
			}
		}
	return nullptr;
}

void KpxCtrlInternalEffect::setUpStored (FUID id, const String& idText, const String& pluginName)
{
	setTouched ();
	if (onValue.getValue () != 0)
		onValue.setValueAndNotify (0);
	FComponentDescription* description = findStoredClass (id);
	int32 newIoMode = description && (description->classFlags & 0x2) && slotKind == kInstrumentKind2 ? 0 : -1;
	if (description || (instance && classId == id))
		setUpPlugin (id, idText.text8 (), nullptr, newIoMode);
	else
	{
		registerMissingPluginClass (pluginName, id, isInstrumentSlot ());
		if (loadPlugin (id, idText.text8 ()))
			flags |= kMissing;
	}
}

bool KpxCtrlInternalEffect::readState (FAttributes& a, int32 mode)
{
	if (!readStoredState (a, mode))
		if (IPtr<CmUID> uid = internalEffectObject<CmUID> (a, "Plugin UID"))
			keepUnstarted (a, FUID (*uid));
	return true;
}

void KpxCtrlInternalEffect::keepUnstarted (FAttributes& a, const FUID& id)
{
	// Installed, but it refused to start (its instance could not be made or
	// initialised, or its controller refused): the set is kept as read, so
	// the next save writes its states, buses and names back unchanged and
	// the next load (or the slot's reactivation) tries again. The ports are
	// made as stored, so that connections to them survive meanwhile.
	auto kept = IPtr<FAttributes>::adopt (new FAttributes (a));
	kept->makeOwnedCopies ();
	kept->resetCursors ();
	flags |= kUnloaded | kStartFailed;
	unloadPlugin ();
	setClassIdentifier (id);
	unloadedAttributes = kept;
	String name;
	if (kept->getString ("Plugin Name", name) && !name.isEmpty ())
		setDisplayName (name.text16 ());
	createProcessOperator ();
	makeStoredPorts (*kept, isInstrumentSlot ());
	kept->resetCursors ();
	if (KpxPlugInfoManager* manager = KpxPlugInfoManager::instance ())
		manager->addUnloadedInstance (FComponentRegistry::instance ()->findById (id.toTUID ()));
	// The holding slot tells the user, naming the channel; the error output
	// hears it here for a device read anywhere.
	std::fprintf (stderr, "plug-in: %s: it refused to start; its settings are kept.\n", String (getDisplayName ()).text8 ());
}

bool KpxCtrlInternalEffect::readStoredState (FAttributes& a, int32 mode)
{
	IPtr<CmUID> uid = internalEffectObject<CmUID> (a, "Plugin UID");
	if (uid)
	{
		String text, name;
		a.getString ("IDString", text);
		a.getString ("Plugin Name", name);
		setUpStored (FUID (*uid), text, name);
	}
	// A stored plug-in that did not start: the caller keeps the set.
	const bool started = !uid || instance;
	if (instance && (flags & kMissing))
	{
		std::vector<IPtr<CmObject>> kept;
		std::vector<const ASpeakerArrangement*> inputs, outputs;
		for (const char8* key : {"Audio Input Arrangement", "Audio Output Arrangement"})
		{
			a.resetList (key);
			for (int32 n = a.countList (key); n > 0; n--)
			{
				IPtr<CmObject> next = IPtr<CmObject>::adopt (a.nextObject (key));
				auto* arrangement = FCast<ASpeakerArrangement> (next.get ());
				(key[6] == 'I' ? inputs : outputs).push_back (arrangement);
				kept.push_back (next);
			}
		}
		if (!inputs.empty () || !outputs.empty ())
			instance->setBusArrangements (inputs, outputs);
		auto inNames = IPtr<CmArray>::adopt (new CmArray);
		auto outNames = IPtr<CmArray>::adopt (new CmArray);
		inNames->ownership = outNames->ownership = CmContainer::kOwns;
		String name;
		a.resetList ("Event Input Name");
		while (a.nextString ("Event Input Name", name))
			inNames->add (new CmString (name));
		a.resetList ("Event Output Name");
		while (a.nextString ("Event Output Name", name))
			outNames->add (new CmString (name));
		if (inNames->count () > 0 || outNames->count () > 0)
		{
			instance->setupMissing (inNames.get (), outNames.get ());
			removeMidiPorts ();
			makeMidiInputs (isInstrumentSlot ());
			makeMidiOutputs ();
		}
	}
	IPtr<FMemoryStream> component = internalEffectObject<FMemoryStream> (a, "audioComponent");
	IPtr<FMemoryStream> state = internalEffectObject<FMemoryStream> (a, "editController");
	StoredParts parts;
	parts.component = component.get ();
	parts.editController = state.get ();
	a.getInt32 ("Active", parts.active);
	parts.hasWidth = a.getInt32 ("Editor Width", parts.width);
	parts.hasHeight = a.getInt32 ("Editor Height", parts.height);
	a.getInt32 ("SideChain enable", parts.sideChain);
	parts.hasProgram = a.getString ("Quarrow Program", parts.program);
	parts.quarrowConfig = a.getSubAttributes ("Quarrow Config");
	parts.hasBypassTag = a.getInt32 ("BypassTag", parts.bypassTag);
	parts.hasToggle = a.getInt32 ("ABSettingsToggle", parts.toggle);
	if (parts.hasToggle)
		parts.abSettings = a.getSubAttributes ("ABSettings");
	applyStoredParts (parts);
	if (instance)
		requeueUnsentEdits (a);
	return started;
}

namespace {

/** The keys the straight state read takes (a key twice gives way to the
 * tree, whose getters answer the first). */
enum class StateKey : int32
{
	kUid,
	kIdString,
	kComponent,
	kController,
	kActive,
	kWidth,
	kHeight,
	kSideChain,
	kProgram,
	kBypassTag,
	kToggle,
	kOther,
	kTreeOnly, ///< read by the tree alone (kept sets, an unloaded device's)
};

StateKey stateKeyOf (const FAttributeReader::Entry& entry)
{
	struct Key
	{
		std::string_view name;
		StateKey key;
	};
	static constexpr Key kKeys[] = {
	    {"Plugin UID", StateKey::kUid},
	    {"IDString", StateKey::kIdString},
	    {"audioComponent", StateKey::kComponent},
	    {"editController", StateKey::kController},
	    {"Active", StateKey::kActive},
	    {"Editor Width", StateKey::kWidth},
	    {"Editor Height", StateKey::kHeight},
	    {"SideChain enable", StateKey::kSideChain},
	    {"Quarrow Program", StateKey::kProgram},
	    {"BypassTag", StateKey::kBypassTag},
	    {"ABSettingsToggle", StateKey::kToggle},
	    {"Quarrow Config", StateKey::kTreeOnly},
	    {"ABSettings", StateKey::kTreeOnly},
	    {"Unload Attributes", StateKey::kTreeOnly},
	    {kUnsentEdits, StateKey::kTreeOnly},
	};
	// The name as it lies in the bytes (its length known): most keys of a
	// state are told apart by their length alone.
	const std::string_view name (entry.name, size_t (entry.nameLength));
	for (const Key& key : kKeys)
		if (key.name == name)
			return key.key;
	return StateKey::kOther;
}

/** A class ID's record as CmUID::loadAttributes reads it ("GUID", 32 hex
 * digits), at the reader's cursor after the entry's head. */
bool readClassIdRecord (FAttributeReader& reader, FUID& id)
{
	const char8* className = nullptr;
	uint64 number = 0;
	int32 count = 0;
	if (!reader.instanceHead (className, number) || std::strcmp (className, "CmUID") != 0 ||
	    !reader.beginSet (count))
		return false;
	bool found = false;
	FAttributeReader::Entry entry;
	for (int32 i = 0; i < count; i++)
	{
		if (!reader.next (entry))
			return false;
		if (entry.is ("GUID"))
		{
			// Stored as a 16-bit text: its UTF-8 is the digits themselves.
			if (found || entry.kind != FAttributeValue::kText || !entry.text || !id.fromString (entry.text))
				return false;
			found = true;
		}
		else if (!reader.skipRest (entry))
			return false;
	}
	return found;
}

} // namespace

bool KpxCtrlInternalEffect::readStoredEntries (FAttributeReader& reader)
{
	// Everything is read first and nothing changes until the whole set read
	// straight; readState's steps then follow, the states handed over from
	// the bytes where they lie.
	if (!storesStraight () || (flags & kMissing))
		return false;
	int32 count = 0;
	if (!reader.beginSet (count))
		return false;
	FUID id;
	bool hasId = false;
	String idText;
	const uint8* blocks[2] = {};
	int32 blockSizes[2] = {};
	StoredParts parts;
	uint32 seen = 0;
	FAttributeReader::Entry entry;
	for (int32 i = 0; i < count; i++)
	{
		if (!reader.next (entry))
			return false;
		const StateKey key = stateKeyOf (entry);
		if (key == StateKey::kTreeOnly)
			return false;
		if (key != StateKey::kOther)
		{
			const uint32 bit = 1u << uint32 (key);
			if (seen & bit)
				return false;
			seen |= bit;
		}
		const bool integer = entry.kind == FAttributeValue::kInteger;
		// Numbers as getInt32 narrows them; any other kind goes to the tree.
		const auto number = [&entry, integer] (int32& value) {
			if (!integer)
				return false;
			value = int32 (entry.integer);
			return true;
		};
		switch (key)
		{
		case StateKey::kUid:
			if (entry.kind != FAttributeValue::kObject || entry.subkind != FAttributeReader::kInstance ||
			    !readClassIdRecord (reader, id))
				return false;
			hasId = true;
			continue;
		case StateKey::kIdString:
		case StateKey::kProgram:
			// 8-bit texts as stored; a wide one goes to the tree.
			if (entry.kind != FAttributeValue::kText || entry.wide)
				return false;
			(key == StateKey::kIdString ? idText : parts.program).assign (entry.text ? entry.text : "");
			parts.hasProgram |= key == StateKey::kProgram;
			continue;
		case StateKey::kComponent:
		case StateKey::kController:
		{
			if (entry.kind != FAttributeValue::kObject || entry.subkind != FAttributeReader::kBytes)
				return false;
			const int32 which = key == StateKey::kComponent ? 0 : 1;
			blocks[which] = reader.bytesAtCursor ();
			blockSizes[which] = entry.count;
			break; // past the bytes below
		}
		case StateKey::kActive:
			if (!number (parts.active))
				return false;
			continue;
		case StateKey::kWidth:
			if (!(parts.hasWidth = number (parts.width)))
				return false;
			continue;
		case StateKey::kHeight:
			if (!(parts.hasHeight = number (parts.height)))
				return false;
			continue;
		case StateKey::kSideChain:
			if (!number (parts.sideChain))
				return false;
			continue;
		case StateKey::kBypassTag:
			if (!(parts.hasBypassTag = number (parts.bypassTag)))
				return false;
			continue;
		case StateKey::kToggle:
			if (!(parts.hasToggle = number (parts.toggle)))
				return false;
			continue;
		default:
			break;
		}
		// The buses, counts and names a loaded plug-in does not read, the
		// name, and keys the state does not read.
		if (!reader.skipRest (entry))
			return false;
	}
	if (reader.unusual () || reader.passedReferences () || !hasId)
		return false;
	// A plug-in this computer does not have is stood in for through the
	// tree (its buses and names are read there).
	FUID found = id;
	if (!findStoredClass (found) && !(instance && classId == id))
		return false;

	setUpStored (id, idText, String ());
	// One that refused to start is read again as a tree, which keeps its
	// set (a plug-in that starts at that second try is simply loaded).
	if (!instance)
		return false;
	// The states as the tree holds them: streams of their own over copies
	// of the bytes (a plug-in never reaches the project's bytes).
	IPtr<FMemoryStream> streams[2];
	for (int32 which = 0; which < 2; which++)
		if (blocks[which])
		{
			streams[which] = adoptPtr (new FMemoryStream);
			streams[which]->writeBytes (blocks[which], blockSizes[which]);
			streams[which]->rewind ();
		}
	parts.component = streams[0].get ();
	parts.editController = streams[1].get ();
	applyStoredParts (parts);
	return true;
}

void KpxCtrlInternalEffect::applyStoredParts (const StoredParts& parts)
{
	FMemoryStream* component = parts.component;
	bool usable = component && component->getSize () > 0;
	if (usable && instance)
	{
		flushHostEdits (); // earlier edits land first, the loaded state over them
		component->seek (0, 0);
		instance->setState (component);
		updatePassingThrough ();
		postChange (kStateLoaded);
	}
	if (controller)
	{
		if (usable)
		{
			component->seek (0, 0);
			controller->setComponentState (component);
		}
		FMemoryStream* state = parts.editController;
		if (state && state->getSize () > 0)
		{
			state->seek (0, 0);
			controller->setState (state);
		}
		refreshParameterValues (); // and the pass-through at the next idle step
	}
	onValue.setValue (parts.active);
	onState = parts.active != 0;
	if (parts.hasWidth)
		editorWidth = parts.width;
	if (parts.hasHeight)
		editorHeight = parts.height;
	// The side-chain switch comes back as it was stored (the design set it
	// to 0 and never read "SideChain enable", so a save after a load lost it).
	sideChain.setValue (parts.sideChain != 0 ? 1 : 0);
	if (parts.hasProgram && parts.program.length () > 0)
		if (auto* name = FCast<UStringValue> (getValueByPath ("quarrowProg")))
			name->setText (parts.program.text16 ());
	// Kept as read, so the next save writes them again.
	quarrowConfig = parts.quarrowConfig ? IPtr<FAttributes>::adopt (new FAttributes (*parts.quarrowConfig)) : nullptr;
	if (quarrowConfig)
		quarrowConfig->makeOwnedCopies ();
	if (parts.hasBypassTag)
		bypassTag = parts.bypassTag;
	if (parts.hasToggle)
	{
		abToggleValue.setValue (parts.toggle != 0 ? 1 : 0);
		abSettings = parts.abSettings ? IPtr<FAttributes>::adopt (new FAttributes (*parts.abSettings)) : nullptr;
		if (abSettings)
			abSettings->makeOwnedCopies ();
	}
}

bool KpxCtrlInternalEffect::readUnloaded (FAttributes& unloaded)
{
	flags |= kUnloaded;
	unloadPlugin ();
	unloadedAttributes = IPtr<FAttributes>::adopt (new FAttributes (unloaded));
	unloadedAttributes->makeOwnedCopies ();
	if (IPtr<CmUID> uid = internalEffectObject<CmUID> (*unloadedAttributes, "Plugin UID"))
		setClassIdentifier (FUID (*uid));
	String text;
	if (unloadedAttributes->getString ("IDString", text))
		nodeId = text;
	if (unloadedAttributes->getString ("Plugin Name", text))
		setDisplayName (text.text16 ());
	createProcessOperator ();
	// The ports as stored, so that connections survive while unloaded.
	int32 isInstrument = 0;
	unloadedAttributes->getInt32 ("IsInstrument", isInstrument);
	makeStoredPorts (*unloadedAttributes, isInstrument != 0);
	if (KpxPlugInfoManager* manager = KpxPlugInfoManager::instance ())
		manager->addUnloadedInstance (FComponentRegistry::instance ()->findById (classId.toTUID ()));
	return true;
}

void KpxCtrlInternalEffect::makeStoredPorts (FAttributes& stored, bool instrument)
{
	removeMidiPorts ();
	for (int32 direction = Kpx::kInput; direction <= Kpx::kOutput; direction++)
	{
		bool input = direction == Kpx::kInput;
		const char8* nameKey = input ? "Event Input Name" : "Event Output Name";
		const char8* channelKey = input ? "Event Input Channel Count" : "Event Output Channel Count";
		int32 count = 0;
		stored.getInt32 (input ? "Event Input Count" : "Event Output Count", count);
		stored.resetList (nameKey);
		stored.resetList (channelKey);
		count = std::clamp (count, 0, 1024);
		for (int32 i = 0; i < count; i++)
		{
			String name;
			int32 channels = 16;
			stored.nextString (nameKey, name);
			stored.nextInt32 (channelKey, channels);
			addMidiPort (input, i, count, name, channels, instrument);
		}
	}
}

bool KpxCtrlInternalEffect::suspendPlugin ()
{
	// Already released with its state kept (one that refused to start):
	// that state stays, as there is no plug-in to ask for a newer one.
	if ((flags & kUnloaded) && unloadedAttributes)
		return true;
	auto kept = IPtr<FAttributes>::adopt (new FAttributes);
	writeStateSet (*kept);
	kept->setInt ("IsInstrument", isInstrumentSlot () ? 1 : 0);
	kept->makeOwnedCopies ();
	FUID id = classId;
	if (KpxPlugInfoManager* manager = KpxPlugInfoManager::instance ())
		manager->addUnloadedInstance (FComponentRegistry::instance ()->findById (id.toTUID ()));
	flags |= kUnloaded;
	unloadPlugin ();
	setClassIdentifier (id);
	unloadedAttributes = kept;
	return true;
}

bool KpxCtrlInternalEffect::resumePlugin ()
{
	if ((flags & kUnloaded) && unloadedAttributes)
	{
		IPtr<FAttributes> kept = unloadedAttributes;
		unloadedAttributes = nullptr;
		const FUID id = classId;
		KpxPlugInfoManager* manager = KpxPlugInfoManager::instance ();
		if (manager)
			manager->removeUnloadedInstance (FComponentRegistry::instance ()->findById (id.toTUID ()));
		flags &= ~kUnloaded;
		unloadPlugin ();
		kept->resetCursors ();
		readStoredState (*kept, 0);
		if (!isPluginLoaded ())
		{
			// It did not come back (it refused to start): its settings stay
			// kept as an unloaded plug-in's, stored with the project and
			// read again at the next try, and the user hears why once.
			if (manager)
				manager->addUnloadedInstance (FComponentRegistry::instance ()->findById (id.toTUID ()));
			flags |= kUnloaded;
			setClassIdentifier (id);
			unloadedAttributes = kept;
			// Its ports as stored again (the unload before the try took them).
			int32 instrument = isInstrumentSlot () ? 1 : 0;
			kept->getInt32 ("IsInstrument", instrument);
			makeStoredPorts (*kept, instrument != 0);
			kept->resetCursors ();
			String name;
			kept->getString ("Plugin Name", name);
			if (!name.isEmpty ())
				setDisplayName (name.text16 ());
			tellUser ("it could not be loaded again and stays unloaded; its settings are kept.");
			return false;
		}
	}
	flags &= ~(kUnloaded | kStartFailed);
	return isPluginLoaded ();
}

bool KpxCtrlInternalEffect::storeComponentState (IBStream* stream)
{
	if (!instance || !stream)
		return false;
	flushHostEdits ();
	int64 at = 0;
	stream->seek (0, IBStream::kSeekSet, &at);
	return instance->getState (stream);
}

bool KpxCtrlInternalEffect::restoreComponentState (IBStream* stream)
{
	if (!instance || !stream)
		return false;
	flushHostEdits (); // earlier edits land first, the loaded state over them
	int64 at = 0;
	stream->seek (0, IBStream::kSeekSet, &at);
	if (!instance->setState (stream))
		return false;
	if (controller)
	{
		stream->seek (0, IBStream::kSeekSet, &at);
		controller->setComponentState (stream);
		refreshParameterValues ();
	}
	return true;
}

bool KpxCtrlInternalEffect::loadPresetFile (IBStream* stream, const int32* listId, const int32* programIndex)
{
	if (!instance || !stream)
		return false;
	flushHostEdits (); // earlier edits land first, the loaded state over them
	bool loaded = PresetFile::loadFromStream (stream, classId, instance->getComponent (),
	                                          controller ? controller->getController () : nullptr);
	if (!loaded)
	{
		// A file of program data alone: only for this class (the information
		// manager names no compatible classes).
		PresetFile file (stream);
		std::vector<FUID> compatible;
		if (KpxPlugInfoManager* manager = KpxPlugInfoManager::instance ())
			manager->collectCompatibleClassIds (classId, compatible);
		bool ours = std::find (compatible.begin (), compatible.end (), file.getClassId ()) != compatible.end ();
		if (file.readEntryList () && (file.getClassId () == classId || ours))
		{
			Kpx::IUnitInfo* unitInfo = controller ? controller->getUnitInfo () : nullptr;
			int32 index = programIndex ? *programIndex : -1;
			Kpx::IProgramDataAccess* programData = nullptr;
			Kpx::IUnitData* unitData = nullptr;
			FUnknown* component = instance->getComponent ();
			kpxGuard (
			    [&] {
				    component->queryInterface (Kpx::IProgramDataAccess::iid.toTUID (), (void**)&programData);
				    component->queryInterface (Kpx::IUnitData::iid.toTUID (), (void**)&unitData);
			    },
			    "queryInterface");
			bool listTaken = false, unitTaken = false;
			kpxGuard (
			    [&] {
				    listTaken = programData && (!listId || programData->programDataSupported (*listId) == kResultOk);
				    unitTaken = unitData && (!listId || unitData->unitDataSupported (*listId) == kResultOk);
			    },
			    "dataSupported");
			if (listTaken)
			{
				loaded = file.applyProgramChunk (programData, listId, index);
				if (loaded && unitInfo)
					file.applyProgramChunk (unitInfo, listId ? *listId : 0, index);
			}
			else if (unitTaken)
			{
				loaded = file.applyProgramChunk (unitData, listId);
				if (loaded && unitInfo)
					file.applyProgramChunk (unitInfo, listId ? *listId : 0, -1);
			}
			if (programData)
				programData->release ();
			if (unitData)
				unitData->release ();
		}
	}
	if (loaded)
	{
		refreshParameterValues ();
		updatePassingThrough ();
		notifyChanged (kStateLoaded);
		setTouched ();
	}
	return loaded;
}

//------------------------------------------------------------------------
// The editor header's program name field
//------------------------------------------------------------------------
CmObject* KpxCtrlInternalEffect::createSubView (CmObject* element, CmObject* description)
{
	auto* name = FCast<CmString> (element);
	// The header's preset choice shows the plug-in's programs: the program
	// list of its root unit, whose bank the "Patch Bank Editor..." edits.
	if (name && name->text8 () && std::strcmp (name->text8 (), "Presets") == 0)
	{
		KpxUnitNode* root = getRootUnit ();
		CmObject* view = root ? root->createSubView (element, description) : nullptr;
		if (!view)
			view = KpxCtrlEffect::createSubView (element, description);
		// A plug-in without programs says so instead of an empty box.
		if (auto* choice = FCast<UTextDisplay> (view))
			choice->setEmptyText (getTranslatedLiteral ("No programs"));
		return view;
	}
	if (CmObject* view = KpxCtrlEffect::createSubView (element, description))
		return view;
	if (!name || !name->text8 () || std::strcmp (name->text8 (), "programName") != 0)
		return nullptr;
	auto* node = dynamic_cast<FTextDisplayNode*> (USkinElement::nodeOf (element));
	if (!node || node->getType () != kTagEdit)
		return nullptr;
	int32 r[4];
	USkinElement::rectOf (element, r);
	return createProgramNameEdit (URect (r[0], r[1], r[2], r[3]), node->style);
}

CmObject* KpxCtrlInternalEffect::viewCreated (CmObject* view, CmObject* element)
{
	auto* node = dynamic_cast<FTextDisplayNode*> (USkinElement::nodeOf (element));
	auto* built = FCast<UTextDisplay> (view);
	if (!node || node->getType () != kTagEdit || !built)
		return KpxCtrlEffect::viewCreated (view, element);
	auto* field = FCast<UTextDisplay> (createSubView (element, nullptr));
	if (!field)
		return KpxCtrlEffect::viewCreated (view, element);
	// What the skin gave the view it built: its font, alignment, offsets,
	// colours, size mode and tooltip.
	field->applySkinNode (UIWizard::current (), node, static_cast<IController*> (this));
	field->setSizeMode (built->getSizeMode ());
	field->setTooltip (built->getTooltipText ().text16 ());
	return field;
}

QuarrowProgramEdit* KpxCtrlInternalEffect::createProgramNameEdit (const URect& size, uint32 style)
{
	UValue* program = getValueByPath ("quarrowProg");
	auto* field = new QuarrowProgramEdit (size, style | 0x800, program, this);
	// The value names a loaded preset or program; until one is, the field
	// says so.
	field->setEmptyText (getTranslatedLiteral ("No preset loaded"));
	return field;
}

//------------------------------------------------------------------------
// Undo mode and unit parameter lists (the plug-in's calls)
//------------------------------------------------------------------------
tresult KpxCtrlInternalEffect::setUndoMode (int32 mode)
{
	if (undoMode >= 0)
		return kResultFalse; // the first mode stays
	undoMode = mode;
	return kResultOk;
}

Kpx::IUndoPackage* KpxCtrlInternalEffect::getUndoContext ()
{
	if (undoMode != 1 && undoMode != 2)
		return nullptr;
	return Kpx::UndoPackage::createFor (this);
}

namespace {

/** The unit node of the display name, this one first, then its units depth
 * first. */
KpxUnitNode* internalEffectUnitByName (KpxUnitNode* node, const String& name)
{
	if (!node)
		return nullptr;
	if (node->getDisplayName () == name)
		return node;
	for (int32 i = 0; i < node->countChildren (); i++)
		if (KpxUnitNode* found = internalEffectUnitByName (FCast<KpxUnitNode> (node->getChild (i)), name))
			return found;
	return nullptr;
}

} // namespace

KpxUnitNode* KpxCtrlInternalEffect::findUnitNodeByName (const char16* unitName) const
{
	if (!unitName)
		return nullptr;
	// The plug-in's text: up to its terminator, at most kMaxUnitName
	// characters read (a longer one names no unit).
	int32 length = 0;
	while (length < kMaxUnitName && unitName[length] != 0)
		length++;
	if (length == kMaxUnitName)
		return nullptr;
	return internalEffectUnitByName (getRootUnit (), String (unitName, length, false));
}

int32 KpxCtrlInternalEffect::getUnitParameterCount (const char16* unitName)
{
	KpxUnitNode* unit = findUnitNodeByName (unitName);
	return unit ? unit->getParameterCount () : 0;
}

FUnknown* KpxCtrlInternalEffect::getUnitParameter (int32 index, const char16* unitName)
{
	KpxUnitNode* unit = findUnitNodeByName (unitName);
	if (!unit || index < 0 || index >= unit->getParameterCount ())
		return nullptr;
	// The value's object face (it has more than one FUnknown base).
	return static_cast<FObject*> (static_cast<CmObject*> (unit->getParameterValueAt (index)));
}

tresult KpxCtrlInternalEffect::notifyUnitSelection (int32 unitId)
{
	KpxUnitNode* root = getRootUnit ();
	if (unitSelection && root && (unitId == 0 || root->findUnitNodeById (unitId)))
		unitSelection->setValue (unitId);
	return kResultOk;
}

//------------------------------------------------------------------------
// MIDI ports, buses, categories
//------------------------------------------------------------------------
namespace {

/** The bus's name, empty when the component gives none. */
String internalEffectBusName (KpxAudioComponent* instance, int32 mediaType, int32 direction, int32 index)
{
	Kpx::BusInfo info {};
	if (!instance || !instance->getBusInfo (mediaType, direction, index, info))
		return String (u"");
	return String (info.name);
}

} // namespace

void KpxCtrlInternalEffect::addMidiPort (bool input, int32 index, int32 count, const String& busName, int32 channels,
                                         bool instrument)
{
	char portName[32];
	std::snprintf (portName, sizeof (portName), input ? "Input %d" : "Output %d", (int)(index + 1));
	String display (getDisplayName ());
	if (busName.length () > 0)
	{
		display.append (u" - ");
		display.append (busName.text16 ());
	}
	else if (count > 1)
	{
		char number[16];
		std::snprintf (number, sizeof (number), " - %d", (int)(index + 1));
		display.append (String (number).text16 ());
	}
	if (input)
	{
		auto* port = new KpxMidiInput (static_cast<PDevice*> (this), portName, index, channels, instrument);
		port->setUserName (display.text16 ());
		port->setActiveInput (onState);
		port->bind (controller ? index : -1);
		bindMidiControllers (*port);
		addInput (port);
		flags |= kHasMidiInputs | kHasMidiPorts;
	}
	else
	{
		auto* port = new KpxMidiOutput (static_cast<PDevice*> (this), portName, index, channels);
		port->setUserName (display.text16 ());
		addOutput (port);
		flags |= kHasMidiPorts;
	}
}

void KpxCtrlInternalEffect::makeMidiPorts (bool input, bool instrument)
{
	int32 direction = input ? Kpx::kInput : Kpx::kOutput;
	int32 count = instance ? instance->getBusCount (Kpx::kEvent, direction) : 0;
	for (int32 i = 0; i < count; i++)
	{
		Kpx::BusInfo info {};
		if (!instance->getBusInfo (Kpx::kEvent, direction, i, info))
			continue;
		if (!(flags & kUnloaded))
			addMidiPort (input, i, count, String (info.name), info.channelCount, instrument);
		instance->activateBus (Kpx::kEvent, direction, i, true);
	}
	IPtr<KpxEventList>& events = input ? inputEvents : outputEvents;
	if (count > 0 && !events)
		events = IPtr<KpxEventList>::adopt (new KpxEventList);
}

void KpxCtrlInternalEffect::makeMidiInputs (bool instrument)
{
	flags &= ~kHasMidiInputs;
	makeMidiPorts (true, instrument);
}

void KpxCtrlInternalEffect::makeMidiOutputs ()
{
	makeMidiPorts (false, false);
}

void KpxCtrlInternalEffect::removeMidiPorts ()
{
	// Every one of them, however many there are.
	while (PPort* port = getInput (0, "midi"))
		removeInput (port);
	while (PPort* port = getOutput (0, "midi"))
		removeOutput (port);
	flags &= ~(kHasMidiInputs | kHasMidiPorts);
}

void KpxCtrlInternalEffect::setTitle (const char16* prefix)
{
	UController* uiController = UController::instance ();
	if (uiController && !uiController->isMainThread ())
	{
		KpxCtrlEffect::setTitle (prefix); // posted
		return;
	}
	KpxCtrlEffect::setTitle (prefix);
	String deviceName (getDisplayName ());
	String title;
	getFullTitle (title);
	for (int32 direction = Kpx::kInput; direction <= Kpx::kOutput; direction++)
	{
		bool input = direction == Kpx::kInput;
		int32 ports = input ? countInputs ("midi") : countOutputs ("midi");
		for (int32 i = 0; i < ports; i++)
		{
			PPort* port = input ? getInput (i, "midi") : getOutput (i, "midi");
			String bus = internalEffectBusName (instance, Kpx::kEvent, direction, i);
			String name (title);
			if (bus.length () > 0)
			{
				name.append (u" - ");
				name.append (deviceName.text16 ());
				name.append (u" - ");
				name.append (bus.text16 ());
			}
			else if (ports > 1)
			{
				char number[16];
				std::snprintf (number, sizeof (number), " - %d", (int)(i + 1));
				name.append (u" - ");
				name.append (deviceName.text16 ());
				name.append (String (number).text16 ());
			}
			port->setUserName (name.text16 ());
		}
	}
}

int32 KpxCtrlInternalEffect::getPluginCategory ()
{
	if (!instance)
		return 0;
	String text;
	instance->getSubCategories (text);
	struct Word
	{
		const char* word;
		int32 bit;
	};
	static const Word words[] = {{"Analyzer", 0x1},     {"Delay", 0x2},        {"Distortion", 0x4}, {"Dynamics", 0x8},
	                             {"EQ", 0x10},          {"Filter", 0x20},      {"Generator", 0x40}, {"Mastering", 0x400},
	                             {"Modulation", 0x800}, {"Restoration", 0x2000}, {"Reverb", 0x4000}, {"Spatial", 0x10000},
	                             {"Surround", 0x20000}};
	int32 bits = 0;
	for (const Word& w : words)
		if (text.find (0, w.word) >= 0)
			bits |= w.bit;
	if (text.find (0, "Instrument") >= 0)
	{
		if (text.find (0, "Drum") >= 0)
			bits |= 0x80;
		if (text.find (0, "Sampler") >= 0)
			bits |= 0x100;
		if (text.find (0, "Synth") >= 0 || !(bits & 0x180))
			bits |= 0x200;
	}
	return bits;
}

bool KpxCtrlInternalEffect::activateBus (bool output, int32 index, bool state)
{
	if (!instance)
		return false;
	bool wasOn = onState;
	if (wasOn)
		setOn (false);
	instance->activateBus (Kpx::kAudio, output ? Kpx::kOutput : Kpx::kInput, index, state);
	notifyChanged (1032);
	if (wasOn)
		setOn (true);
	return true;
}

RepresentationRoot* KpxCtrlInternalEffect::queryProgramObject (const RepresentationIdentity& identity, bool searchAll)
{
	// A document none of whose representations fits the identity reads as
	// nothing: it is passed over like a missing one.
	auto root = IPtr<RepresentationRoot>::adopt (new RepresentationRoot (identity, this, 8));
	if (root->loadFromFiles (nullptr, searchAll) == 0 && root->FNode::countChildren () > 0)
		return root.detach ();
	Kpx::IXmlRepresentationController* writer = nullptr;
	if (controller && controller->getController () &&
	    controller->getController ()->queryInterface (Kpx::IXmlRepresentationController::iid.toTUID (),
	                                                  (void**)&writer) == kResultOk &&
	    writer)
	{
		Kpx::RepresentationInfo info {};
		std::memcpy (&info, &identity, sizeof (info));
		auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
		stream->setSize (32768);
		stream->setSize (0);
		tresult written = kResultFalse;
		kpxGuard ([&] { written = writer->getXmlRepresentationStream (info, stream.get ()); });
		writer->release ();
		if (written == kResultOk && stream->getSize () > 0)
		{
			stream->rewind ();
			root->FNode::removeAllChildren ();
			if (root->loadFromStream (stream.get ()) == 0 && root->FNode::countChildren () > 0)
				return root.detach ();
		}
	}
	return nullptr;
}

RepresentationRoot* KpxCtrlInternalEffect::buildRemoteRepresentation (const RepresentationIdentity& identity,
                                                                      int32 cells, int32 layers)
{
	if (RepresentationRoot* stored = queryProgramObject (identity, true))
	{
		stored->setCellCount (cells);
		stored->setLayerCount (layers);
		return stored;
	}
	auto root = IPtr<RepresentationRoot>::adopt (new RepresentationRoot (identity, this, 8));
	root->setCellCount (cells);
	root->setLayerCount (layers);
	RepresentationIdentity generic;
	String name;
	name.format ("Generic %d Cells", cells);
	RepresentationIdentity::setField (generic.name, name.text8 ());
	if (IPtr<RepresentationRoot> layout = IPtr<RepresentationRoot>::adopt (queryProgramObject (generic, true)))
		root->copyLayersFrom (layout.get ());
	else
		root->buildFromParameters ();
	root->saveToFile ();
	return root.detach ();
}

bool KpxCtrlInternalEffect::fillRemoteRepresentation (IQuickControls* controls, PPort* midiPort, int32 channel,
                                                      bool search)
{
	if (!controls)
		return false;
	const int32 slots = controls->countSlots ();
	RepresentationIdentity identity;
	RepresentationIdentity::setField (identity.host, "Velora Dozu");
	if (!KpxFolders::findXmlFile (classId, "Quick Controls 8 Cells", !search).empty ())
		RepresentationIdentity::setField (identity.name, "Quick Controls 8 Cells");
	else
	{
		String name;
		name.format ("Generic %d Cells", slots);
		RepresentationIdentity::setField (identity.name, name.text8 ());
	}
	if (IPtr<RepresentationRoot> root = IPtr<RepresentationRoot>::adopt (queryProgramObject (identity, !search)))
	{
		RepresentationPage* page = nullptr;
		if (auto* port = FCast<KpxMidiInput> (midiPort); port && channel >= 0)
			if (KpxUnitNode* unit = findUnitNode (false, port->getBusIndex (), channel))
				if (auto* face = root->getPageByUnitID (std::atoi (unit->FNode::getName ())))
					page = static_cast<RepresentationPage*> (face);
		if (!page)
			page = root->getPageNode (0);
		for (int32 k = 0; page && k < slots; k++)
			if (RepresentationLayer* layer = page->getLayerNode (k, 0))
				if (UValue* value = getParameterValue (layer->getParameterTag ()); value && layer->getParameterTag () >= 0)
					controls->assign (k, value);
		return page != nullptr;
	}
	auto* rootUnit = FCast<KpxUnitNode> (FNode::getChild (0));
	const int32 count = std::min (slots, controller ? controller->getParameterCount () : 0);
	int32 next = 0;
	for (int32 k = 0; rootUnit && k < count; k++)
		if (KpxParamValue* value = rootUnit->getParameterValueAt (k))
			controls->assign (next++, value);
	return true;
}

bool KpxCtrlInternalEffect::getBusName (bool output, int32 index, String& name)
{
	if (!instance)
		return false;
	int32 direction = output ? Kpx::kOutput : Kpx::kInput;
	if (output && index == 0 && instance->getBusCount (Kpx::kAudio, Kpx::kOutput) == 1)
	{
		name = getDisplayName ();
		return true;
	}
	Kpx::BusInfo info {};
	if (!instance->getBusInfo (Kpx::kAudio, direction, index, info))
		return false;
	name.assign (info.name);
	return true;
}

KpxUnitNode* KpxCtrlInternalEffect::findUnitNode (bool output, int32 busIndex, int32 channel)
{
	Kpx::IUnitInfo* unitInfo = controller ? controller->getUnitInfo () : nullptr;
	KpxUnitNode* root = getRootUnit ();
	if (!unitInfo || !root)
		return nullptr;
	int32 unitId = -1;
	tresult result = kResultFalse;
	kpxGuard ([&] { result = unitInfo->getUnitByBus (Kpx::kEvent, output ? Kpx::kOutput : Kpx::kInput, busIndex, channel, unitId); },
	          "getUnitByBus");
	if (result != kResultOk || unitId < 0)
		return nullptr;
	if (unitId == 0)
		return root;
	return root->findUnitNodeByKey (std::to_string (unitId).c_str (), true);
}

void KpxCtrlInternalEffect::setAutomationEnabled (bool on)
{
	KpxCtrlEffect::setAutomationEnabled (on);
	for (int32 i = 0; i < countChildren (); i++)
		if (auto* unit = FCast<KpxUnitNode> (getChild (i)))
			unit->setAutomationEnabled (on);
}

void KpxCtrlInternalEffect::onSetOn (bool on)
{
	for (int32 i = 0; i < countInputs ("midi"); i++)
		if (auto* port = FCast<KpxMidiInput> (getInput (i, "midi")))
		{
			if (port->hasPortFlag (KpxMidiInput::kStaysActive))
			{
				if (on)
					port->setActiveInput (true);
				continue;
			}
			if (!on)
			{
				port->bind (-1);
				port->setActiveInput (false);
			}
		}
}

tresult KpxCtrlInternalEffect::notifyProgramListChange (int32 listId, int32 programIndex)
{
	constexpr int32 kOlderProgramList = ('K' << 24) | ('X' << 16) | ('P' << 8) | 'L';
	if (listId == kOlderProgramList)
	{
		updateParameters (false, true);
		return kResultOk;
	}
	KpxUnitNode* root = getRootUnit ();
	if (!root)
		return kResultOk;
	if (KpxUnitProgramList* list = root->findProgramListById (listId))
		if (controller && controller->getUnitInfo ())
		{
			KpxUnitState state;
			state.read (controller->getUnitInfo (), true);
			if (const Kpx::ProgramListInfo* info = state.findProgramList (listId))
				list->updateFromInfo (*info);
		}
	auto message = IPtr<FMessage>::adopt (new FMessage ("updateParamValues"));
	root->handleMessage (message.get ());
	return kResultOk;
}

//------------------------------------------------------------------------
// Messages and commands
//------------------------------------------------------------------------
namespace {

constexpr int32 kClipboardPresetKind = 6;

} // namespace

int32 KpxCtrlInternalEffect::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->hasId ("Idle"))
	{
		onIdle ();
		return 1;
	}
	bool check = message->hasId ("CanInterpret");
	if (check || message->hasId ("Interpret"))
		if (auto* action = FCast<GAction> (message->getCmObject ("Action")))
			if (interpretCommand (String (action->getCategory ()).text8 (), String (action->getName ()).text8 (), check))
				return 1;
	// The edit items of its menu (appendEditMenuItems) ask and act here.
	if (const int32 tag = int32 (message->getInt ("Tag"));
	    tag >= kFirstEditMenuTag && tag < kFirstEditMenuTag + kNumEditMenuCommands)
	{
		if (message->hasId ("MenuCanSelect"))
			return canChooseEditMenuItem (tag) ? 1 : 0;
		if (message->hasId ("MenuSelect"))
		{
			if (canChooseEditMenuItem (tag))
				interpretCommand ("Edit", kEditMenuCommands[tag - kFirstEditMenuTag], false);
			return 1;
		}
	}
	if (controller)
	{
		if (message->hasId ("ContextMenu"))
			if (auto* menu = FCast<UMenu> (message->getCmObject ("Menu")))
			{
				if (message->hasAttribute ("KPX3 ParamID"))
				{
					Kpx::ParamID id = (Kpx::ParamID)message->getInt ("KPX3 ParamID");
					fillContextMenu (*menu, &id);
				}
				else
				{
					fillContextMenu (*menu, nullptr);
					if (ioMode != 2)
						KpxCtrlEffect::handleMessage (message); // the generic-editor switch
				}
				return 1;
			}
		if (message->hasId ("MenuSelect"))
			if (selectMenuCommand ((int32)message->getInt ("Tag"), message->getCmObject ("MenuItem")))
				return 1;
		// Its own items ask before the menu shows them: help, about box and
		// randomizing can be chosen; the vendor's link keeps the state it was
		// built with (unanswered, all showed dead).
		if (message->hasId ("MenuCanSelect"))
			switch (message->getInt ("Tag"))
			{
				case 4001:
				case 4002:
				case 5007: return 1;
				case 4003: return 100;
				default: break;
			}
		bool begin = message->hasId ("BeginEdit");
		if (begin || message->hasId ("EndEdit"))
			if (auto* value = FCast<UValue> (message->getCmObject ("Value")))
				if (value->getTag () > 4200)
				{
					Kpx::ParamID id = (Kpx::ParamID)(value->getTag () - kFirstPluginTag);
					if (begin)
						controller->beginEditFromHost (id);
					else
						controller->endEditFromHost (id);
					return 1;
				}
	}
	if (message->hasId ("MapPlugValue"))
	{
		auto* value = FCast<UValue> (message->getCmObject ("Value"));
		KpxParamValue* mapped = value ? findParameterValue (value->getTag () + kFirstPluginTag) : nullptr;
		if (!mapped)
			return -1;
		message->setObject ("MappedValue", mapped, false);
		return 1;
	}
	return KpxCtrlEffect::handleMessage (message);
}

tresult KpxCtrlInternalEffect::lookupPlugValue (IPlugView* view, Kpx::ViewPoint* where, Kpx::TBool, FUnknown** value,
                                                char16* name, int32 nameSize)
{
	// A plug-in parameter is interactive whether or not the caller asks for
	// interactive values only: the flag does not narrow the lookup.
	if (!where || !value)
		return kResultFalse;
	KpxParamValue* found = nullptr;
	String title;
	if (!findParameterAtPoint (view, *where, found, title))
		return kResultFalse;
	*value = static_cast<CmObject*> (found);
	if (name && nameSize > 0)
	{
		int32 length = std::min (title.length (), nameSize - 1);
		if (length > 0)
			std::memcpy (name, title.text16 (), sizeof (char16) * (size_t)length);
		name[length] = 0;
	}
	return kResultOk;
}

bool KpxCtrlInternalEffect::findParameterAtPoint (IPlugView* view, const Kpx::ViewPoint& point, KpxParamValue*& value,
                                                  String& title)
{
	value = nullptr;
	if (!view)
		return false;
	void* face = nullptr;
	tresult answered = kNoInterface;
	if (!kpxGuard ([&] { answered = view->queryInterface (Kpx::IViewParameterFinder::iid.toTUID (), &face); },
	               "queryInterface") ||
	    answered != kResultOk || !face)
		return false;
	auto* finder = static_cast<Kpx::IViewParameterFinder*> (face);
	Kpx::ParamID id = 0;
	tresult result = kResultFalse;
	bool ran = kpxGuard ([&] { result = finder->parameterAtPoint (&point, &id); }, "parameterAtPoint");
	kpxGuard ([&] { finder->release (); }, "release");
	// An ID whose tag lies beyond the tag range names no value (and must not
	// overflow the tag sum).
	if (!ran || result != kResultOk || id > (Kpx::ParamID)(0x7FFFFFFF - kFirstPluginTag))
		return false;
	KpxParamValue* found = findParameterValue ((int32)id + kFirstPluginTag);
	if (!found)
		return false;
	value = found;
	title = found->getTitle ();
	return true;
}

bool KpxCtrlInternalEffect::interpretCommand (const char8* category, const char8* name, bool onlyCheck)
{
	if (!category || !name)
		return false;
	auto is = [&] (const char* c, const char* n) { return std::strcmp (category, c) == 0 && std::strcmp (name, n) == 0; };
	if (is ("Preset", "Open Browser"))
	{
		if (!onlyCheck)
			presetLoadBrowser.setValueAndNotify (1);
		return true;
	}
	if (is ("Preset", "Next") || is ("Preset", "Previous"))
		return true; // the browser's stepping is the views'; the command is known
	if (is ("Edit", "Activate/Deactivate"))
	{
		if (!onlyCheck)
		{
			if (bypassValue)
			{
				bypassValue->setNormalized (bypassValue->getNormalized () > 0.5f ? 0.f : 1.f);
				hostChange (bypassValue.get ());
			}
			else
				onValue.setValueAndNotify (onValue.getValue () != 0 ? 0 : 1);
		}
		return true;
	}
	if (is ("Edit", "Copy"))
	{
		if (onlyCheck)
			return true;
		KpxMixerClipboard* clipboard = KpxMixerClipboard::instance ();
		auto preset = IPtr<FMemoryStream>::adopt (new FMemoryStream);
		if (!clipboard || !instance || !savePresetToStream (preset.get ()))
			return true;
		preset->rewind ();
		auto* set = new FAttributes;
		set->setObject ("Plugin UID", new CmUID (classId), true);
		set->setObject ("preset", new FMemoryStream (*preset), true);
		if (programName)
			set->setText16 ("Quarrow Program", programName->getText ().text16 ());
		set->makeOwnedCopies ();
		clipboard->set (kClipboardPresetKind, set);
		return true;
	}
	if (is ("Edit", "Paste"))
	{
		if (onlyCheck)
			return true;
		KpxMixerClipboard* clipboard = KpxMixerClipboard::instance ();
		FAttributes* set = clipboard && clipboard->getKind () == kClipboardPresetKind ? clipboard->getContent () : nullptr;
		if (!set || !instance)
			return true;
		IPtr<CmUID> uid = internalEffectObject<CmUID> (*set, "Plugin UID");
		IPtr<FMemoryStream> preset = internalEffectObject<FMemoryStream> (*set, "preset");
		if (uid && FUID (*uid) == classId && preset)
		{
			preset->rewind ();
			loadPresetFromStream (preset.get ()); // refreshes the values
			String program;
			if (set->getString ("Quarrow Program", program) && program.length () > 0)
				if (auto* name = FCast<UStringValue> (getValueByPath ("quarrowProg")))
					name->setText (program.text16 ());
		}
		return true;
	}
	if (is ("Edit", "Reset to Default"))
	{
		if (!onlyCheck)
			loadDefaultPreset ();
		return true;
	}
	if (is ("Edit", "Toggle A/B Setting"))
	{
		if (!onlyCheck)
			abToggleValue.setValueAndNotify (abToggleValue.getValue () != 0 ? 0 : 1);
		return true;
	}
	if (is ("Edit", "Copy A<->B Setting"))
	{
		if (!onlyCheck)
			abCopyValue.setValueAndNotify (1);
		return true;
	}
	return false;
}

void KpxCtrlInternalEffect::fillContextMenu (UMenu& menu, const Kpx::ParamID* parameterId)
{
	if (ioMode == 2)
	{
		menu.removeAll ();
		return;
	}
	if (parameterId)
	{
		menu.removeAll ();
		KpxParamValue* value = findParameterValue ((int32)*parameterId + kFirstPluginTag);
		if (value && value->isAutomatable ())
		{
			// Quick controls come from the owning channel, which offers none here.
			String title (u"Show \"");
			title.append (value->getTitle ().text16 ());
			title.append (u"\" Automation Track");
			UCommandMenuItem* item = menu.appendItem (title.text16 (), 4004, this);
			if (item)
				item->setName (std::to_string (*parameterId).c_str ());
			menu.appendItem (u"~-~", -1, nullptr);
			return;
		}
	}
	appendEditMenuItems (&menu);
	menu.appendItem (u"~-~", -1, nullptr);
	menu.appendItem (u"Randomize Parameters", 5007, this);
	menu.appendItem (u"~-~", -1, nullptr);
	String aboutTitle (u"About ");
	aboutTitle.append (getDisplayName ().text16 ());
	auto* about = new UMenu (aboutTitle.text16 ());
	if (controller->openHelp (true))
		about->appendItem (u"Open Help...", 4001, this);
	if (controller->openAboutBox (true))
		about->appendItem (u"Open About Box...", 4002, this);
	if (FComponentDescription* description = FComponentRegistry::instance ()->findById (classId.toTUID ()))
	{
		String version (u"Version ");
		version.append (String (description->version).text16 ());
		if (UCommandMenuItem* item = about->appendItem (version.text16 (), 0, nullptr))
			item->setEnabled (false);
		String vendor (description->getVendor () ? description->getVendor () : u"");
		String url (description->getUrl () ? description->getUrl () : u"");
		if (vendor.length () > 0 || url.length () > 0)
		{
			if (url.length () > 0)
			{
				vendor.append (u" (");
				vendor.append (url.text16 ());
				vendor.append (u")...");
			}
			bool link = url.find (0, "http://") == 0 || url.find (0, "https://") == 0;
			if (UCommandMenuItem* item = about->appendItem (vendor.text16 (), 4003, this))
				item->setEnabled (link && !(flags & kNoEditForwarding));
		}
	}
	if (about->countItems () > 0)
		menu.appendItem (about);
	else
		about->release ();
}

bool KpxCtrlInternalEffect::selectMenuCommand (int32 tag, CmObject* item)
{
	switch (tag)
	{
		case 4001: controller->openHelp (false); return true;
		case 4002: controller->openAboutBox (false); return true;
		case 4003: return true; // the link browser is the desktop's
		case 4004: return true; // the automation track is the arrange window's
		case 5007: randomizeParameters (false); return true;
		default: return false;
	}
}

bool KpxCtrlInternalEffect::randomizeParameters (bool full)
{
	KpxUnitNode* root = getRootUnit ();
	int32 count = countParameterValues ();
	if (!root || count <= 0)
		return false;
	// A unit named "MIDI Controller", or below one, keeps its values.
	auto inMidiControllerUnit = [root] (KpxParamValue* value) {
		FNode* unit =
		    value->getUnitId () > 0 ? root->findUnitNodeByKey (std::to_string (value->getUnitId ()).c_str (), true) : nullptr;
		for (FNode* node = unit; node && node != root; node = node->getParent ())
			if (auto* unit = FCast<PDeviceNode> (node))
				if (unit->getDisplayName ().find (0, "MIDI Controller") >= 0)
					return true;
		return false;
	};
	startGroupEdit ();
	for (int32 i = 0; i < count; i++)
	{
		KpxParamValue* value = getParameterByFlatIndex (i);
		if (!value || !value->isEnabled () || !value->isAutomatable () ||
		    (value->getParameterFlags () & (kParamFlagProgramChange | kParamFlagBypass)) || inMidiControllerUnit (value))
			continue;
		float u = (float)std::rand () * (1.0f / 2147483648.0f);
		float target = 0.f;
		if (value->controlKind () == 2)
			target = value->getNormalized () + (u - 0.5f) / 10.f;
		else
		{
			int32 minimum = value->getMin (), maximum = value->getMax ();
			int32 range = maximum - minimum;
			if (range != 0)
			{
				auto step = (int32)value->getFloatValue ();
				step += u < 0.2f ? -1 : u > 0.8f ? 1 : 0;
				step = step < minimum ? minimum : std::min (step, maximum);
				target = (float)step / (float)range;
			}
		}
		if (target == value->getNormalized ())
			continue;
		value->beginEdit ();
		value->setNormalized (target);
		value->notifyTarget ();
		value->endEdit (true);
	}
	finishGroupEdit ();
	return true;
}

bool KpxCtrlInternalEffect::appendEditMenuItems (UMenu* menu)
{
	if (!menu)
		return false;
	auto titled = [this] (const char8* format) {
		String title;
		title.formatWide (String (getTranslatedLiteral (format)).text16 (), getDisplayName ().text16 ());
		return title;
	};
	// The items show their commands' keys but ask and act on this plug-in
	// itself: the menu pops up over its editor, whichever window the
	// commands would reach otherwise.
	auto add = [&] (int32 tag, const char16* title) {
		if (UCommandMenuItem* item = menu->appendCommandItem ("Edit", kEditMenuCommands[tag - kFirstEditMenuTag], title))
		{
			item->setTarget (this, false);
			item->setTag (tag);
			item->setEnabled (canChooseEditMenuItem (tag));
		}
	};
	add (kFirstEditMenuTag, titled ("Copy %s Preset").text16 ());
	add (kFirstEditMenuTag + 1, titled ("Paste %s Preset").text16 ());
	add (kFirstEditMenuTag + 2, getTranslatedLiteral ("Reset to Default Preset"));
	menu->appendItem (u"~-~", -1, nullptr);
	bool onB = abToggleValue.getValue () != 0;
	add (kFirstEditMenuTag + 3, getTranslatedLiteral (onB ? "Toggle to A" : "Toggle to B"));
	add (kFirstEditMenuTag + 4, getTranslatedLiteral (onB ? "Copy B to A" : "Copy A to B"));
	return true;
}

bool KpxCtrlInternalEffect::canChooseEditMenuItem (int32 tag) const
{
	if (tag != kFirstEditMenuTag + 1)
		return tag >= kFirstEditMenuTag && tag < kFirstEditMenuTag + kNumEditMenuCommands;
	// Paste: only a setting of this plug-in's class.
	if (KpxMixerClipboard* clipboard = KpxMixerClipboard::instance ())
		if (clipboard->getKind () == kClipboardPresetKind && clipboard->getContent ())
			if (IPtr<CmUID> uid = internalEffectObject<CmUID> (*clipboard->getContent (), "Plugin UID"))
				return FUID (*uid) == classId;
	return false;
}

bool KpxCtrlInternalEffect::swapABSettings ()
{
	auto current = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	if (!instance || !savePresetToStream (current.get ()))
	{
		abSettings = nullptr;
		return false;
	}
	current->rewind ();
	String program;
	if (programName)
		program.assign (programName->getText ());
	if (abSettings)
	{
		if (IPtr<FMemoryStream> held = internalEffectObject<FMemoryStream> (*abSettings, "preset"))
		{
			held->rewind ();
			if (loadPresetFromStream (held.get ())) // refreshes the values
			{
				String heldProgram;
				if (abSettings->getString ("Quarrow Program", heldProgram) && heldProgram.length () > 0)
					if (auto* name = FCast<UStringValue> (getValueByPath ("quarrowProg")))
						name->setText (heldProgram.text16 ());
			}
		}
	}
	else
		abSettings = IPtr<FAttributes>::adopt (new FAttributes);
	abSettings->setObject ("preset", new FMemoryStream (*current), true);
	if (program.length () > 0)
		abSettings->setText16 ("Quarrow Program", program.text16 ());
	abSettings->makeOwnedCopies ();
	return true;
}

bool KpxCtrlInternalEffect::chooseFileMenuEntry ()
{
	if (!fileMenu)
		return false;
	String chosen;
	fileMenu->toString (chosen);
	auto is = [&] (const char16* entry) { return chosen == String (entry); };
	// "Load Preset...", "Save Preset..." and "Save as Default Preset" are the
	// views' (the browsers behind "presetLoadBrowser" and "presetSaveBrowser").
	for (const char8* entry : {"Load Preset...", "Save Preset...", "Save as Default Preset"})
		if (is (getTranslatedLiteral (entry)))
			return true;
	if (is (getTranslatedLiteral ("Import KXP/KXB...")))
		return importProgramFile (nullptr);
	if (is (getTranslatedLiteral ("Convert Program List To KPX Presets")))
		return convertProgramsToPresets (0, nullptr) > 0;
	if (is (kCreateRepresentationEntry))
		return runRepresentationCommand (true) != nullptr;
	if (is (kLoadRepresentationEntry))
		return runRepresentationCommand (false) != nullptr;
	return false;
}

UWindow* KpxCtrlInternalEffect::runRepresentationCommand (bool create)
{
	// The identity of the representation, asked field by field; a cancel
	// ends the command.
	struct Field
	{
		char8 (&into)[64];
		const char16* initial;
		const char16* title;
		const char16* prompt;
	};
	RepresentationIdentity identity;
	const Field fields[] = {
	    {identity.name, u"RW5MC", u"Remote Name", u"Enter Remote Name:"},
	    {identity.vendor, kRepresentationDefaultVendor, u"Vendor Name", u"Enter Vendor Name:"},
	    {identity.version, u"1.0", u"Version", u"Enter Version:"},
	};
	for (const Field& field : fields)
	{
		String text;
		if (!UCommonDialog::askText (field.title, field.prompt, field.initial, text))
			return nullptr;
		RepresentationIdentity::setField (field.into, text.text8 ());
	}
	int32 cells = 8;
	if (create)
	{
		bool cancelled = false;
		cells = UCommonDialog::askNumber (u"Number of Cells per Page", u"Enter Number of Cells per Page:", 8, 1, 10000,
		                                  &cancelled);
		if (cancelled)
			return nullptr;
	}
	auto root = adoptPtr (new RepresentationRoot (identity, this, cells));
	UWindow* window = nullptr;
	if (create)
	{
		root->buildFromUnits ();
		window = root->showPreview ();
		root->saveToFile ();
	}
	else if (root->loadFromFiles (nullptr, true) == 0)
		window = root->showPreview ();
	root->releaseEffect ();
	return window;
}

void KpxCtrlInternalEffect::buildFileMenu ()
{
	fileMenu = IPtr<UStringListValue>::adopt (new UStringListValue);
	fileMenu->setTarget (this, 4106, false);
	for (const char8* entry : {"Load Preset...", "Save Preset...", "Save as Default Preset"})
		fileMenu->appendString (getTranslatedLiteral (entry));
	if (flags & kNoEditForwarding)
	{
		fileMenu->appendString (u"~-~");
		fileMenu->appendString (getTranslatedLiteral ("Import KXP/KXB..."));
		auto converter = IPtr<KpxLegacyProgramConverter>::adopt (new KpxLegacyProgramConverter (this, 0));
		if (converter->countPrograms () > 1)
			fileMenu->appendString (getTranslatedLiteral ("Convert Program List To KPX Presets"));
		// "Convert XML Presets To KPX Presets" needs the preset pool's XML
		// presets of the class, which this program does not keep yet.
	}
	if (UController* ui = UController::instance ())
		if (ui->getModifiers () == 7)
		{
			fileMenu->appendString (u"~-~");
			fileMenu->appendString (kCreateRepresentationEntry);
			fileMenu->appendString (kLoadRepresentationEntry);
		}
}

bool KpxCtrlInternalEffect::loadPresetPath (const char* path)
{
	if (!instance || !path || !*path)
		return false;
	FNPath file (KpxFolders::textOfPath (path).text16 (), FPath::kFile);
	FNFileSystem& files = FNFileSystem::instance ();
	FStream* stream = files.openStream (file, kStreamRead, nullptr);
	if (!stream)
		return false;
	bool loaded = loadPresetFile (stream);
	files.closeStream (stream);
	if (loaded)
	{
		// The program is named after the file, without its extension.
		String fileName;
		String name;
		if (file.getNameWithoutExtension (name, false))
			if (auto* program = FCast<UStringValue> (getValueByPath ("quarrowProg")))
				program->setText (name.text16 ());
	}
	return loaded;
}

bool KpxCtrlInternalEffect::loadDefaultPreset ()
{
	std::string folder = KpxFolders::userPresetFolder (classId);
	if (!folder.empty () && loadPresetPath ((folder + "/Default.kpxpreset").c_str ()))
		return true;
	UValue* reset = getValueByPath ("reset");
	if (!reset)
		return false;
	reset->setValueAndNotify (1);
	reset->setValueAndNotify (0);
	return true;
}

//------------------------------------------------------------------------
// Value paths, features, table
//------------------------------------------------------------------------
const PParameterTable* KpxCtrlInternalEffect::getParameterTable () const
{
	static const PParameterRow rows[] = {
	    parameterRow<&KpxCtrlInternalEffect::midiSignal> (4103, "inputMidiSignal", "Input MIDI Signal"),
	    parameterRow<&KpxCtrlInternalEffect::sideChain> (4107, "activateSidechain", "Activate Side-Chain"),
	    parameterRow<&KpxCtrlInternalEffect::onValue> (kOnTag, "on", "On", nullptr, false, true),
	    parameterRow<&KpxCtrlInternalEffect::editValue> (kEditTag, "edit", "Edit"),
	    parameterRow<&KpxCtrlInternalEffect::genericEditorValue> (kGenericEditorTag, "genericEditor", "Generic Editor"),
	};
	static const PParameterTable table {rows, 5};
	return &table;
}

UValue* KpxCtrlInternalEffect::getValueByPath (const char8* path)
{
	if (!path)
		return nullptr;
	auto numberAfter = [&] (const char* prefix, int32& n) {
		size_t length = std::strlen (prefix);
		if (std::strncmp (path, prefix, length) != 0 || !std::isdigit ((unsigned char)path[length]))
			return false;
		n = std::atoi (path + length);
		return true;
	};
	int32 n = 0;
	KpxUnitNode* root = getRootUnit ();
	if (numberAfter ("param", n))
		return root ? root->getParameterValueAt (n) : nullptr;
	bool title = numberAfter ("title", n);
	if (title || numberAfter ("unit", n))
	{
		for (auto& entry : textValues)
			if (entry.first == path)
				return entry.second.get ();
		KpxParamValue* value = root ? root->getParameterValueAt (n) : nullptr;
		auto text = IPtr<UValue>::adopt (new UStringValue (value ? (title ? value->getTitle () : value->getUnits ()).text16 () : u""));
		textValues.emplace_back (path, text);
		return text.get ();
	}
	if (std::strcmp (path, "quarrowProg") == 0)
	{
		if (!programName)
			programName = IPtr<UStringValue>::adopt (new UStringValue);
		return programName.get ();
	}
	if (std::strcmp (path, "bypass") == 0)
		return bypassValue.get ();
	if (std::strcmp (path, "KpxFileMenu") == 0)
		return fileMenu.get ();
	if (std::strcmp (path, "ABSettingsToggle") == 0)
		return &abToggleValue;
	if (std::strcmp (path, "ABSettingsCopy") == 0)
		return &abCopyValue;
	if (std::strcmp (path, "presetSaveBrowser") == 0)
		return &presetSaveBrowser;
	if (std::strcmp (path, "presetLoadBrowser") == 0)
		return &presetLoadBrowser;
	if (std::strcmp (path, "audioConnected") == 0)
		return &audioConnected;
	if (std::strcmp (path, "inputArrangement") == 0)
	{
		if (!inputArrangementProxy)
			inputArrangementProxy = adoptPtr (new UValueProxy);
		return inputArrangementProxy.get ();
	}
	if (std::strcmp (path, "selectedUnit") == 0)
		return unitSelection.get ();
	return KpxCtrlEffect::getValueByPath (path);
}

bool KpxCtrlInternalEffect::queryFeature (const char8* name)
{
	if (!name)
		return false;
	KpxUnitNode* root = getRootUnit ();
	auto numbered = [&] (const char* prefix, KpxParamValue*& value) {
		size_t length = std::strlen (prefix);
		if (std::strncmp (name, prefix, length) != 0 || !std::isdigit ((unsigned char)name[length]))
			return false;
		value = getParameterByFlatIndex (std::atoi (name + length));
		return true;
	};
	auto offered = [] (KpxParamValue* value) {
		return value && !(value->getParameterFlags () & (kParamFlagProgramChange | kParamFlagBypass));
	};
	KpxParamValue* value = nullptr;
	if (std::strcmp (name, "automation") == 0 || std::strcmp (name, "hasProgram") == 0)
		return true;
	if (std::strcmp (name, "multiProgram") == 0)
		return root && root->getProgramList () && root->getProgramList ()->countPresets () > 1;
	if (std::strcmp (name, "hasParam") == 0)
	{
		for (int32 i = 0; root && i < root->countParameters (); i++)
			if (offered (root->getParameterValueAt (i)))
				return true;
		return false;
	}
	if (numbered ("hasParam", value))
		return offered (value);
	if (numbered ("isReadOnly", value))
		return value && !value->isEnabled ();
	if (numbered ("isReverse", value))
		return value && value->getKind () == 4;
	if (numbered ("isToggle", value))
		return value && value->getKind () == 1;
	if (numbered ("isDiscrete", value))
		return value && value->getKind () == 3;
	if (numbered ("isList", value))
		return value && (value->getParameterFlags () == 8 || (value->getKind () == 3 && value->getFloatMax () - value->getFloatMin () < 10));
	if (std::strcmp (name, "hasBypass") == 0)
		return bypassValue != nullptr;
	if (std::strcmp (name, "isExternalEffect") == 0)
	{
		String categories;
		if (!instance || !instance->getSubCategories (categories))
			return false;
		return categories.find (0, "OnlyRT") >= 0 || categories.find (0, "External") >= 0 ||
		       categories.find (0, "DSPBased") >= 0;
	}
	if (std::strcmp (name, "changeArrangement") == 0)
		return false;
	if (std::strncmp (name, "GUID_", 5) == 0)
	{
		char digits[FUID::kStringSize];
		classId.toString (digits);
		return std::strcmp (name + 5, digits) == 0;
	}
	return KpxCtrlEffect::queryFeature (name);
}

void KpxCtrlInternalEffect::setFreezeLock (bool locked)
{
	KpxCtrlEffect::setFreezeLock (locked);
	for (auto& value : values)
		value->setEnabled (!locked);
	if (KpxUnitNode* root = getRootUnit ())
		root->setValuesEnabled (!locked);
}
