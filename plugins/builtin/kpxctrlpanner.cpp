/*
 * Hosts a panner plug-in for a mixer channel, picks the panning mode from the input and output
 * speaker counts, and shows the plug-in's parameters through proxies that stay the same objects
 * when the plug-in is swapped. setArrangements is the main path: computeType gives the mode, a
 * class is loaded if needed, rebindValues points the proxies at the new parameters, and the
 * positions are written back through them. Edits run the other way through updateFrom, which feeds
 * the base class, the direct monitoring gains and any linked panners. The proxies depend on both
 * the loaded plug-in and pannerType, so rebindValues has to follow a change of either before they
 * are used. The following panner and the default stereo mode are shared by the whole process.
 */
#include "plugins/builtin/kpxctrlpanner.h"

#include "plugins/builtin/kpxplugpanner.h"
#include "plugins/hosting/kpxunitnode.h"
#include "plugins/hosting/plugininstance.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/applicationservices.h"
#include "core/fstreamer.h"
#include "core/onetimeprocedure.h"
#include "core/singleton.h"
#include "engine/bus/kpxopbus.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxchannelvalues.h"
#include "mixer/kpxdirectmonitoring.h"
#include "mixer/kpxmixerdevice.h"
#include "framework/preferences/gpreference.h"
#include "objects/archivestring.h"
#include "objects/cmuid.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "ui/app/uapplication.h"
#include "ui/menus/umenu.h"
#include "values/ustringvalue.h"

#include <algorithm>
#include <cstring>

DEFINE_UVALUE_CLASS (KpxStereoPanTypeValue, &UValueProxy::metaClass, 0);
DEFINE_UVALUE_CLASS (KpxEffectTypeValuePanner, &KpxEffectTypeValue::metaClass, 0);
DEFINE_DEVICE_CLASS (KpxCtrlPanner, &KpxCtrlInternalEffect::metaClass, 0);

namespace {

// Holds no reference. updateFrom sets it when a panner's follow value turns on, and the destructor
// clears it, so it can't outlast the panner it points to.
KpxCtrlPanner* gFollowingPanner = nullptr;
/** The default stereo mode preference's value (an UStringListValue),
 * released at exit. */
FObject* gDefaultStereoMode = nullptr;

/** Whether the edition's feature value is set (not 0 and present). */
bool ctrlPannerFeatureOn (const char8* name)
{
	// With no application object the feature reads as off.
	UApplication* application = UApplication::getCurrent ();
	return application && !application->isFeatureOff (name);
}

// Turns a parameter tag into an index into proxies, or -1 for a tag that has no proxy. The six pan
// tags take 0 to 5 in tag order, and the others start at 6 by their distance from kLfeTag, so the
// order and spacing of the tags must stay in step with the array.
int32 ctrlPannerProxyIndex (int32 tag)
{
	if (tag >= KpxCtrlPanner::kPanXTag && tag <= KpxCtrlPanner::kPanZ2Tag)
		return tag - KpxCtrlPanner::kPanXTag;
	if (tag == KpxCtrlPanner::kLfeTag || tag == KpxCtrlPanner::kValue4213Tag || tag == KpxCtrlPanner::kPanLawTag)
		return 6 + tag - KpxCtrlPanner::kLfeTag;
	return -1;
}

// The stereo types are the values 0 to 2. The same number indexes the mode names and, halved, is
// the normalized value of the stereo mode parameter, so these types can't be renumbered on their
// own.
bool ctrlPannerIsStereoType (int32 type)
{
	return type >= KpxCtrlPanner::kStereoDual && type <= KpxCtrlPanner::kStereoBalance;
}

// Indexed by stereo type and also used in this order as the preference's entries, so an entry's
// position must equal its mode number.
const char8* const kCtrlPannerModeNames[3] = {"Stereo Dual Panner", "Stereo Combined Panner", "Stereo Balance Panner"};

} // namespace

//------------------------------------------------------------------------
// KpxStereoPanTypeValue
//------------------------------------------------------------------------
KpxStereoPanTypeValue::KpxStereoPanTypeValue () : menu (new UMenu) {}

// The source is shared with the other value, but the menu is a new one, because each destructor
// releases its own.
KpxStereoPanTypeValue::KpxStereoPanTypeValue (const KpxStereoPanTypeValue& other)
: UValueProxy (other), menu (new UMenu)
{
	rebuildMenu ();
}

KpxStereoPanTypeValue::~KpxStereoPanTypeValue ()
{
	menu->release ();
}

tresult KpxStereoPanTypeValue::queryInterface (const TUID iid, void** obj)
{
	if (FUID (iid) == IOptionMenu::iid)
	{
		// The caller receives a counted reference, as the interface convention demands.
		addRef ();
		*obj = static_cast<IOptionMenu*> (this);
		return kResultOk;
	}
	return UValueProxy::queryInterface (iid, obj);
}

// The entries are made from the source's range and texts, so a new source makes the old ones
// stale.
void KpxStereoPanTypeValue::setSource (UValue* newSource)
{
	UValueProxy::setSource (newSource);
	rebuildMenu ();
}

void KpxStereoPanTypeValue::updateFrom (CmObject* sender, int32 message)
{
	UValueProxy::updateFrom (sender, message);
	// Message 2 leaves the menu alone. Any other message from the source may mean a changed range
	// or changed texts.
	if (source && sender == source && message != 2)
		rebuildMenu ();
}

IMenu* KpxStereoPanTypeValue::getMenu ()
{
	// The reference that queryInterface adds is given back at once, so the returned pointer is
	// good only while this value keeps its menu.
	void* face = nullptr;
	if (menu->queryInterface (IMenu::iid, &face) != kResultOk)
		return nullptr;
	menu->release (); // borrowed, as the menu interfaces hand out
	return static_cast<IMenu*> (face);
}

// Makes one entry for each whole step of the parameter, tagged with the step itself. A source that
// is not a KpxParamValue leaves the menu empty.
void KpxStereoPanTypeValue::rebuildMenu ()
{
	menu->removeAll ();
	auto* parameter = FCast<KpxParamValue> (source);
	if (!parameter)
		return;
	int32 first = (int32)parameter->getFloatMin ();
	int32 last = (int32)parameter->getFloatMax ();
	// An empty range has nothing to choose from, and going on would divide by zero in the
	// normalizing below.
	if (last <= first)
		return;
	// Starting at the last step leaves a single entry, the highest mode, which is balance for a
	// range of 0 to 2.
	if (ctrlPannerFeatureOn ("ONLY_STEREO_BALANCE"))
		first = last;
	for (int32 step = first; step <= last; step++)
	{
		String text;
		// The text is asked for by normalized value: in a range of 0 to 2, step 1 gives (1 - 0) /
		// (2 - 0) = 0.5.
		parameter->formatNormalized ((float)(step - (int32)parameter->getFloatMin ()) /
		                                 (parameter->getFloatMax () - parameter->getFloatMin ()),
		                             text);
		menu->appendItem (text.text16 (), step, nullptr);
	}
}

//------------------------------------------------------------------------
// KpxEffectTypeValuePanner
//------------------------------------------------------------------------
KpxEffectTypeValuePanner::KpxEffectTypeValuePanner (KpxCtrlPanner* owner)
: KpxEffectTypeValue (kSpatial), owner (owner)
{
}

// Rebuilds the list for the owner's present mode, then walks the leaves to set which can be picked
// and which one is checked. Without an owner the plain spatial menu is left as built.
void KpxEffectTypeValuePanner::buildMenu ()
{
	int32 type = owner ? owner->getPannerType () : KpxCtrlPanner::kNothing;
	setMenuType (type == KpxCtrlPanner::kDownmix ? kUpDownMix : kSpatial);
	rebuildMenu ();
	UMenu* items = getMenu ();
	if (!items || !owner)
		return;
	bool direct = owner->queryFeature ("hasDirect");
	int32 current = getValue ();
	// The number of leaves isn't known beforehand, so the walk ends at the first index that yields
	// none.
	for (int32 n = 0;; n++)
	{
		UMenuItem* leaf = findLeaf (items, n);
		if (!leaf)
			break;
		FUID id;
		bool known = getClassOf (leaf->getTag (), id);
		bool builtIn = known && id == Kpx::kPannerProcessorClassId;
		// With equal input and output counts other than two, only the built-in panner and the
		// surround panner can be picked. In other layouts it is the built-in panner that is greyed
		// out. A leaf whose class can't be found stays enabled.
		bool enabled = true;
		if (known && direct)
			enabled = builtIn || id == Kpx::kSurroundPannerClassId;
		else if (known)
			enabled = !builtIn;
		leaf->setEnabled (enabled);
		leaf->setChecked (leaf->getTag () == current);
	}
}

//------------------------------------------------------------------------
// KpxCtrlPanner: construction
//------------------------------------------------------------------------
KpxCtrlPanner::KpxCtrlPanner (bool mainPanner, bool secondFlag)
: surroundState (IPtr<FMemoryStream>::adopt (new FMemoryStream))
{
	// The values have to exist before the first load further down: loadPannerClass selects a class
	// in effectType, and rebindValues touches every proxy.
	setClassNameString ("KpxCtrlPanner");
	setSlotKind (kPannerKind);
	for (auto*& proxy : proxies)
		proxy = new UValueProxy;
	stereoPanType = new KpxStereoPanTypeValue;
	panRemote2 = new UValueProxy;
	centerXPan = new UCenterRangeValue (false);
	rangeXPan = new UCenterRangeValue (true);
	effectType = new KpxEffectTypeValuePanner (this);
	pannerType = new UIntValue (0, 11);
	// kNothing marks a panner that has not been arranged yet. setArrangements looks for it to
	// choose the starting positions of a stereo panner.
	pannerType->setValue (kNothing);
	inputShape = new ASpeakerArrangement;
	outputShape = new ASpeakerArrangement;
	pannerFlags = (mainPanner ? kMainPanner : 0) | (secondFlag ? kSecondFlag : 0) | kReinitPan;

	// This is the class setArrangements will load for surround. Without the feature the previous
	// surround panner takes its place.
	surroundClass = ctrlPannerFeatureOn ("ALLOW_NEW_KPX3_SURROUNDPANNER") ? Kpx::kSurroundPannerClassId
	                                                                       : Kpx::kPreviousSurroundPannerClassId;
	downmixClass = Kpx::kDownmixPannerClassId;
	setDisplayName (u"Panner");

	// The built-in panner is loaded right away so that the proxies have parameters to bind to
	// before any arrangement is known.
	loadPannerClass (Kpx::kPannerProcessorClassId);
	rebindValues ();
	readPluginTraits ();
	effectType->setTarget (this, kEffectTypeTag, false);

	applyRoleStereoMode ();

	follow = new UValue;
	follow->setImmediateChanges (true);
	// As a dependent, the device hears of changes to this value in updateFrom, where the
	// process-wide follower is kept up to date.
	follow->addDependent (this);
}

// Takes over values, classes and shapes, but neither the link group nor the direct monitoring
// node, which belong to the other device.
KpxCtrlPanner::KpxCtrlPanner (const KpxCtrlPanner& other)
: KpxCtrlInternalEffect (other),
  surroundClass (other.surroundClass),
  downmixClass (other.downmixClass),
  surroundState (IPtr<FMemoryStream>::adopt (new FMemoryStream)),
  rememberedStereoMode (other.rememberedStereoMode),
  pannerFlags (other.pannerFlags)
{
	// The new proxies begin on the source values of the other device's proxies. centerXPan and
	// rangeXPan start unbound and get their pair in rebindValues.
	for (int32 i = 0; i < kProxyCount; i++)
		proxies[i] = new UValueProxy (other.proxies[i]->getSourceValue ());
	stereoPanType = new KpxStereoPanTypeValue (*other.stereoPanType);
	panRemote2 = new UValueProxy (other.panRemote2->getSourceValue ());
	centerXPan = new UCenterRangeValue (false);
	rangeXPan = new UCenterRangeValue (true);
	effectType = new KpxEffectTypeValuePanner (this);
	effectType->setTarget (this, kEffectTypeTag, false);
	pannerType = new UIntValue (0, 11);
	pannerType->setValue (other.pannerType->getValue ());
	inputShape = new ASpeakerArrangement (*other.inputShape);
	outputShape = new ASpeakerArrangement (*other.outputShape);
	// The waiting plug-in state is copied byte by byte, since setArrangements uses up a device's
	// stream when it restores from it.
	if (other.surroundState->getSize () > 0)
		surroundState->writeRaw (other.surroundState->getData (), other.surroundState->getSize ());
	follow = new UValue;
	// The value is set before the device becomes a dependent, so making a copy doesn't take the
	// following away from the panner that has it.
	follow->setValue (other.follow->getValue ());
	follow->setImmediateChanges (true);
	follow->addDependent (this);
}

KpxCtrlPanner::~KpxCtrlPanner ()
{
	// Other panners read this pointer when they take the following over, so it must be cleared
	// before the object goes.
	if (gFollowingPanner == this)
		gFollowingPanner = nullptr;
	follow->removeDependent (this);
	follow->release ();
	clearLinks ();
	delete linkGroup;
	removeDirectMonitoring ();
	// Both range values refer to the pan proxies, so they let go of them before the proxies are
	// released.
	centerXPan->bind (nullptr, nullptr);
	rangeXPan->bind (nullptr, nullptr);
	centerXPan->release ();
	rangeXPan->release ();
	for (UValueProxy* proxy : proxies)
		proxy->release ();
	stereoPanType->release ();
	panRemote2->release ();
	if (outputSpeakerName)
		outputSpeakerName->release ();
	// effectType has this device as its target, and the target is dropped first in case someone
	// else still holds a reference to the value.
	effectType->setTarget (nullptr, 0, false);
	effectType->release ();
	pannerType->release ();
	delete inputShape;
	delete outputShape;
}

tresult KpxCtrlPanner::queryInterface (const TUID iid, void** obj)
{
	if (Kpx::answerInterface<Kpx::IGainMatrixHandler> (this, iid, obj) ||
	    Kpx::answerInterface<IKpxChannelPanner> (this, iid, obj))
		return kResultOk;
	return KpxCtrlInternalEffect::queryInterface (iid, obj);
}

bool KpxCtrlPanner::queryHandlerInterface (const TUID iid, void** obj)
{
	return Kpx::answerInterface<Kpx::IGainMatrixHandler> (this, iid, obj) ||
	       KpxCtrlInternalEffect::queryHandlerInterface (iid, obj);
}

//------------------------------------------------------------------------
// Values
//------------------------------------------------------------------------
int32 KpxCtrlPanner::getPannerType () const
{
	return pannerType->getValue ();
}

UValueProxy* KpxCtrlPanner::getPanProxy (int32 tag) const
{
	int32 index = ctrlPannerProxyIndex (tag);
	return index >= 0 ? proxies[index] : nullptr;
}

// Does nothing when the tag has no proxy or the hosted plug-in lacks the parameter, so callers can
// write a full set of positions without knowing which plug-in is loaded.
void KpxCtrlPanner::setProxyNormalized (int32 tag, float normalized)
{
	if (UValueProxy* proxy = getPanProxy (tag))
		if (proxy->getSourceValue ())
			proxy->setNormalizedAndNotify (normalized, true);
}

// A missing parameter reads as 0, the same as one that stands at 0.
float KpxCtrlPanner::proxyNormalized (int32 tag)
{
	UValueProxy* proxy = getPanProxy (tag);
	return proxy && proxy->getSourceValue () ? proxy->getNormalized () : 0.f;
}

// Matching classId is not enough: there must be a live instance as well.
bool KpxCtrlPanner::isLoaded (const FUID& id) const
{
	return getInstance () && classId == id;
}

bool KpxCtrlPanner::loadPannerClass (const FUID& id)
{
	bool loaded = loadPlugin (id, nullptr);
	// The device keeps its own name whichever panner it hosts.
	setDisplayName (u"Panner");
	// After a failed load the selection stays as it was, and the caller decides on a fallback.
	if (loaded)
		effectType->selectClass (id);
	return loaded;
}

// Points every proxy at the parameter that fits the loaded plug-in and pannerType. Call it after
// changing either one, because until then the proxies show the earlier parameters.
void KpxCtrlPanner::rebindValues ()
{
	int32 type = getPannerType ();
	// Both combine the X and X2 proxies, so they are detached before those sources change and
	// attached again only in the modes with two positions.
	centerXPan->bind (nullptr, nullptr);
	rangeXPan->bind (nullptr, nullptr);
	// panRemote2 is the second position for remote control: X2 where each input channel has its
	// own position, none where there is nothing to move, and Y otherwise.
	switch (type)
	{
		case kStereoDual:
		case kStereoCombined: panRemote2->setSource (findParameterValue (kPanX2Tag)); break;
		case kMonoToMono:
		case kPassThrough:
		case kMultiToMono: panRemote2->setSource ((UValue*)nullptr); break;
		default: panRemote2->setSource (findParameterValue (kPanYTag)); break;
	}
	for (int32 tag = kPanXTag; tag <= kPanZ2Tag; tag++)
		getPanProxy (tag)->setSource (findParameterValue (tag));
	if (type == kStereoDual || type == kStereoCombined)
	{
		centerXPan->bind (getPanProxy (kPanXTag), getPanProxy (kPanX2Tag));
		rangeXPan->bind (getPanProxy (kPanXTag), getPanProxy (kPanX2Tag));
	}
	if (type == kDownmix)
	{
		// Downmix uses another value kind for the two Y proxies and has no LFE source of its own.
		// getValueByPath answers "lfeGain" with the Z2 proxy in this mode.
		getPanProxy (kPanYTag)->setKind (2);
		getPanProxy (kPanY2Tag)->setKind (2);
		getPanProxy (kLfeTag)->setSource ((UValue*)nullptr);
		getPanProxy (kValue4213Tag)->setSource ((UValue*)nullptr);
	}
	else
	{
		// Puts the kind back after a downmix, since the proxies outlive the change of mode.
		for (int32 tag : {kPanXTag, kPanYTag, kPanX2Tag, kPanY2Tag})
			getPanProxy (tag)->setKind (4);
		for (int32 tag : {kLfeTag, kValue4213Tag, kPanLawTag})
			getPanProxy (tag)->setSource (findParameterValue (tag));
		stereoPanType->setSource (findParameterValue (kStereoModeTag));
	}
	// X can't be moved in modes that end in one speaker or pass the channels through, nor in
	// surround while the built-in panner is still the one hosted.
	bool panXOff = type == kMonoToMono || type == kPassThrough || type == kMultiToMono ||
	               (type == kSurround && isLoaded (Kpx::kPannerProcessorClassId));
	getPanProxy (kPanXTag)->setEnabled (!panXOff);
	notifyChanged ();
}

void KpxCtrlPanner::readPluginTraits ()
{
	// Both flags describe the hosted plug-in, so they are dropped before the new operator is
	// asked.
	pannerFlags &= ~(kAlwaysProcess | kControllerMonitors);
	// The built-in panner has a tail of nothing and no monitoring of its own;
	// an outside panner tells through its feature answers on the operator.
	if (KpxOpEffect* effect = getProcessOperator ())
		if (effect->queryFeature ("isAlwaysProcessWanted"))
			pannerFlags |= kAlwaysProcess;
}

// Hands out the proxy instead of the hosted parameter, so a caller's pointer stays good when the
// plug-in is replaced. In downmix the LFE and kValue4213Tag proxies have no source, so those tags
// go to the base class.
UValue* KpxCtrlPanner::getParameterValue (int32 tag)
{
	int32 type = getPannerType ();
	UValue* handed = nullptr;
	if ((tag >= kPanXTag && tag <= kPanZ2Tag) || ((tag == kLfeTag || tag == kValue4213Tag) && type != kDownmix))
		handed = getPanProxy (tag);
	else if (tag == kStereoModeTag)
		handed = stereoPanType;
	if (!handed)
		return KpxCtrlInternalEffect::getParameterValue (tag);
	// Handed out with the device as its target under its own tag (whether
	// automation records it stays the hosted parameter's flag).
	auto* proxy = static_cast<UValueProxy*> (handed);
	proxy->setTargetAndForward (this, tag);
	return proxy;
}

bool KpxCtrlPanner::matchesParameterKey (const char8* key)
{
	if (!key)
		return false;
	if (std::strcmp (key, "surround") == 0)
		return getPannerType () == kSurround;
	return std::strcmp (key, "pan") == 0;
}

// In surround the list gets X, Y and LFE whatever tag was asked for, and the answer is true even
// if none was found. In other modes it gets the parameters with a unit id of 0 or below, apart
// from the asked one.
bool KpxCtrlPanner::collectRelatedValues (int32 tag, std::vector<UValue*>& list)
{
	if (getPannerType () == kSurround)
	{
		for (int32 t : {kPanXTag, kPanYTag, kLfeTag})
			if (UValue* source = getPanProxy (t)->getSourceValue ())
				list.push_back (source);
		return true;
	}
	// The caller's list may already hold entries, so success is measured by growth.
	size_t before = list.size ();
	for (int32 i = 0; i < countParameterValues (); i++)
		if (KpxParamValue* value = getParameterValueAt (i))
			if (value->getParameterTag () != tag && value->getUnitId () <= 0)
				list.push_back (value);
	return list.size () > before;
}

// Translates the channel's general pan tag to this device's X tag, lets Y and Z through, and
// answers -1 for the rest.
int32 KpxCtrlPanner::resolveParameterTag (int32 tag)
{
	if (tag == kChannelPanTag)
		return kPanXTag;
	if (tag == kPanYTag || tag == kPanZTag)
		return tag;
	return -1;
}

UValue* KpxCtrlPanner::getValueByPath (const char8* path)
{
	if (!path)
		return nullptr;
	struct Named
	{
		const char8* name;
		int32 tag;
	};
	static const Named named[] = {{"panX", kPanXTag},   {"panY", kPanYTag},   {"panZ", kPanZTag},
	                              {"panX2", kPanX2Tag}, {"panY2", kPanY2Tag}, {"panZ2", kPanZ2Tag},
	                              {"panLaw", kPanLawTag}};
	for (const Named& entry : named)
		if (std::strcmp (path, entry.name) == 0)
			return getPanProxy (entry.tag);
	// The LFE gain sits under another tag in downmix, where the usual proxy has no source.
	if (std::strcmp (path, "lfeGain") == 0)
		return getPanProxy (getPannerType () == kDownmix ? kPanZ2Tag : kLfeTag);
	if (std::strcmp (path, "stereoPanType") == 0)
		return stereoPanType;
	if (std::strcmp (path, "panRemote2") == 0)
		return panRemote2;
	if (std::strcmp (path, "pannerType") == 0)
		return pannerType;
	if (std::strcmp (path, "effectType") == 0)
		return effectType;
	if (std::strcmp (path, "viewFollowsSelChan") == 0)
		return follow;
	if (std::strcmp (path, "centerXPan") == 0)
		return centerXPan;
	if (std::strcmp (path, "rangeXPan") == 0)
		return rangeXPan;
	if (std::strcmp (path, "outputSpeakerName") == 0)
	{
		// Made at the first request with the current output arrangement. From then on
		// setArrangements keeps it up to date.
		if (!outputSpeakerName)
		{
			outputSpeakerName = new KpxSpeakerArrStringValue;
			outputSpeakerName->setArrangementType (outputShape->getType ());
		}
		return outputSpeakerName;
	}
	return KpxCtrlInternalEffect::getValueByPath (path);
}

const char8* KpxCtrlPanner::getPlugViewName ()
{
	if (!classId.isValid ())
		return "NoPannerPluginView";
	return classId == Kpx::kPannerProcessorClassId ? "StandardPannerPluginView" : "";
}

//------------------------------------------------------------------------
// Features
//------------------------------------------------------------------------
bool KpxCtrlPanner::countChannels (int32& n, int32& m)
{
	// The counts come from the operator's actual connections, not from inputShape and outputShape,
	// which may lag behind until setArrangements runs. A missing connection counts as 0 speakers,
	// and false means there is no operator to ask.
	KpxOpEffect* effect = getProcessOperator ();
	if (!effect)
		return false;
	const ASpeakerArrangement* in = effect->getInputConnection (0);
	const ASpeakerArrangement* out = effect->getOutputConnection (0);
	n = in ? in->countSpeakers () : 0;
	m = out ? out->countSpeakers () : 0;
	return true;
}

bool KpxCtrlPanner::queryFeature (const char8* name)
{
	if (!name)
		return false;
	int32 t = getPannerType ();
	bool main = (pannerFlags & kMainPanner) != 0;
	auto is = [&] (const char8* text) { return std::strcmp (name, text) == 0; };
	if (is ("isAlwaysProcessWanted"))
		return (pannerFlags & kAlwaysProcess) != 0;
	// A balance panner answers to "stdPan" on a secondary panner and to "stereoPan" on a main one,
	// so the two features are never both true.
	if (is ("stdPan"))
		return t == kMonoToStereo || t == kStereoToMono || (t == kStereoBalance && !main);
	if (is ("stereoPan"))
		return t == kStereoDual || ((t == kStereoCombined || t == kStereoBalance) && main);
	if (is ("surroundPan"))
		return t == kSurround;
	if (is ("mixConverterPan"))
		return t == kDownmix;
	if (is ("hasPanner"))
		return t == 0 || t == 1 || t == 2 || t == 4 || t == 5 || t == 8 || t == 10;
	if (is ("onlyOnePannerWindow"))
		return true;
	if (is ("hasDirectMonitoringSupport"))
		return (pannerFlags & kControllerMonitors) != 0;
	// These answers depend on the connected speaker counts, so they are grouped to share one call
	// of countChannels. Without an operator they are all false.
	static const char8* const counted[] = {"hasRouter",         "hasDirect",          "hasAssignedOutputBus",
	                                       "pannerInputMono",   "pannerInputStereo",  "pannerInputMulti",
	                                       "pannerOutputMono",  "pannerOutputStereo", "pannerOutputMulti"};
	for (const char8* text : counted)
		if (is (text))
		{
			int32 n = 0, m = 0;
			if (!countChannels (n, m))
				return false;
			bool typed = t != kNothing;
			// Six speakers into two need a router, two into six do not, and equal counts never do.
			if (is ("hasRouter"))
				return n > 2 && n != m;
			// One into one or six into six is direct, but two into two is not, because that is
			// where the stereo modes work.
			if (is ("hasDirect"))
				return n == m && m != 2;
			if (is ("hasAssignedOutputBus"))
				return typed;
			if (is ("pannerInputMono"))
				return typed && n == 1;
			if (is ("pannerInputStereo"))
				return typed && n == 2;
			if (is ("pannerInputMulti"))
				return typed && n > 2;
			if (is ("pannerOutputMono"))
				return typed && m == 1;
			if (is ("pannerOutputStereo"))
				return typed && m == 2;
			// "pannerOutputMulti" is the one name left at this point.
			return typed && m > 2;
		}
	return KpxCtrlInternalEffect::queryFeature (name);
}

//------------------------------------------------------------------------
// Arrangements
//------------------------------------------------------------------------
int32 KpxCtrlPanner::computeType (int32 n, int32 m, bool takeRemembered)
{
	// Chooses the mode from the input count n and output count m. For example 2 to 1 gives
	// kStereoToMono, 2 to 6 and 1 to 6 give kSurround, 6 to 1 gives kMultiToMono, and 6 to 2 gives
	// kPassThrough. kDownmix doesn't come from here: loadDownmixPanner sets it.
	if (n <= 0 || m <= 0)
		return kNothing;
	if (n == 2)
	{
		if (m == 1)
			return kStereoToMono;
		if (m >= 3)
			return kSurround;
		// A mode restored from a project wins over the preference, but just once: setArrangements
		// takes it and clears it. checkArrangement passes false to look without using it up.
		if (rememberedStereoMode >= 0 && rememberedStereoMode <= 2)
		{
			int32 mode = rememberedStereoMode;
			if (takeRemembered)
				rememberedStereoMode = -1;
			return mode;
		}
		UStringListValue* preference = getDefaultStereoModeValue ();
		// With no preference registered the mode is balance.
		return preference ? std::clamp (preference->getValue (), 0, 2) : kStereoBalance;
	}
	if (n == 1)
		return m == 1 ? kMonoToMono : m == 2 ? kMonoToStereo : kSurround;
	return m == 1 ? kMultiToMono : kPassThrough;
}

bool KpxCtrlPanner::setArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output)
{
	// The shapes are kept because applyArrangementsToPlugin and createDirectMonitoring work from
	// them later.
	inputShape->assign (input);
	outputShape->assign (output);
	int32 n = input.countSpeakers ();
	int32 m = output.countSpeakers ();
	bool stereo = n == 2 && m == 2;
	int32 t = computeType (n, m, true);
	FUID c = Kpx::kPannerProcessorClassId;
	int32 u = getPannerType ();
	bool reloadNeeded = false;
	// Surround is left to the main panner, and any other panner passes the channels through.
	if (t == kSurround && !(pannerFlags & kMainPanner))
		t = kPassThrough;
	if (t == kSurround)
	{
		c = surroundClass;
		// For surround a change of type is what counts. selectPlugin sets the type to kNothing, so
		// a newly picked surround class arrives here as such a change.
		reloadNeeded = t != u;
	}
	else
		reloadNeeded = !isLoaded (c);

	bool apply = false;
	bool restored = false;
	// Read before any load, because the parameters behind the proxies go away with the old
	// plug-in.
	float restoreX = proxyNormalized (kPanXTag);
	float restoreX2 = proxyNormalized (kPanX2Tag);
	float restoreY = proxyNormalized (kPanYTag);
	float restoreLfe = proxyNormalized (kLfeTag);
	if (reloadNeeded || t != u)
	{
		bool reload = !isLoaded (c) || queryPluginFlag1 ();
		// With kReinitPan set, positions that mean nothing in the new mode are replaced by
		// starting values. With it clear, as after load or during checkArrangement, the values
		// just read are kept and the flag is set again for the next reload.
		if (reload && (pannerFlags & kReinitPan))
		{
			if (u == kSurround)
			{
				// A surround position says nothing about a stereo one. Modes with one position
				// start in the middle, the others with X and X2 at opposite ends.
				restoreX = (t == kStereoBalance || t == kMonoToStereo) ? 0.5f : 0.0f;
				restoreX2 = 1.0f;
			}
			if (t == kMonoToStereo && u != kMonoToStereo)
			{
				restoreY = 0.0f;
				restoreX = 0.5f;
			}
			if (t == kSurround)
			{
				restoreY = 0.0f;
				// The previous surround panner starts X at 1.0 for a stereo input, while every
				// other surround case starts at 0.5.
				restoreX = (c == Kpx::kPreviousSurroundPannerClassId && n == 2) ? 1.0f : 0.5f;
			}
		}
		else if (reload)
			pannerFlags |= kReinitPan;
		if (reload)
		{
			bool loaded = loadPannerClass (c);
			// If the surround panner can't be used, the previous one is tried, and surroundClass
			// is changed with it so that later arrangements go straight to the one that works.
			if ((!loaded || queryPluginFlag1 ()) && c == Kpx::kSurroundPannerClassId)
			{
				c = Kpx::kPreviousSurroundPannerClassId;
				if (surroundClass == Kpx::kSurroundPannerClassId)
					surroundClass = c;
				loaded = loadPannerClass (c);
			}
			// As a last resort the built-in panner is hosted and passes the channels through, so
			// the channel isn't left without a panner.
			if (!loaded || queryPluginFlag1 ())
			{
				if (c != Kpx::kPannerProcessorClassId || !loaded)
					loadPannerClass (Kpx::kPannerProcessorClassId);
				t = kPassThrough;
			}
			// State kept by load can be applied only now that the right plug-in exists. The stream
			// is then replaced by an empty one, so the state is used a single time.
			if (surroundState->getSize () > 0)
			{
				surroundState->rewind ();
				restored = restoreComponentState (surroundState.get ());
				surroundState = IPtr<FMemoryStream>::adopt (new FMemoryStream);
			}
			// A restored state brings its own positions, and writing the earlier ones over it
			// would undo the restore.
			apply = !restored;
		}
		pannerType->setValue (t);
		// The first arrangement of a new stereo panner in dual or combined mode spreads the two
		// channels to opposite ends, even if no plug-in had to be loaded.
		if (u == kNothing && stereo && t != kStereoBalance)
		{
			restoreX = 0.0f;
			restoreX2 = 1.0f;
			apply = true;
		}
		// The order matters: rebindValues reads the type set above, and the writes below go
		// through the proxies it binds.
		rebindValues ();
		setAutomationEnabled (isAutomationEnabled ());
		applyArrangementsToPlugin ();
		if (apply && t != kDownmix)
		{
			setProxyNormalized (kPanXTag, restoreX);
			setProxyNormalized (kPanX2Tag, restoreX2);
			setProxyNormalized (kPanYTag, restoreY);
			setProxyNormalized (kLfeTag, restoreLfe);
			if (stereo && ctrlPannerIsStereoType (t))
			{
				// The flag keeps updateFrom from treating this write as a user's change of mode,
				// which would move the positions just written. Type 1 is written as 0.5.
				inStereoModeChange = true;
				if (stereoPanType->getSourceValue ())
					stereoPanType->setNormalizedAndNotify ((float)t * 0.5f, true);
				inStereoModeChange = false;
			}
			// the project's pan law, which the mixer holds
			if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
				setModeValue (mixer->getPanLawMode ());
			readPluginTraits ();
			notifyChanged (kTypeChanged);
			markModified ();
		}
		else if (restored)
			refreshParameterValues ();
	}
	else
		applyArrangementsToPlugin ();
	if (outputSpeakerName)
		outputSpeakerName->setArrangementType (output.getType ());
	return true;
}

void KpxCtrlPanner::applyArrangementsToPlugin ()
{
	// Processing must not run while the channel layout changes. It starts again with the
	// remembered figures, but only if prepare has been called with a real block size before.
	bool wasPrepared = preparedBlock > 0;
	stopProcessing ();
	// The plug-in and the operator that runs it get the same shapes, or the buffers would not
	// match what the plug-in expects.
	if (KpxAudioComponent* component = getInstance ())
		component->setBusArrangement (*inputShape, *outputShape);
	if (KpxOpEffect* effect = getProcessOperator ())
		effect->applyArrangements (*inputShape, *outputShape);
	if (wasPrepared)
		prepareProcessing (preparedBlock, preparedRate);
}

bool KpxCtrlPanner::prepare (int32 maxBlock, double sampleRate)
{
	// Remembered so that applyArrangementsToPlugin can resume processing after a change of layout.
	preparedBlock = maxBlock;
	preparedRate = sampleRate;
	return prepareProcessing (maxBlock, sampleRate);
}

// Compares the operator's actual connections with the present mode and asks for a reload when they
// no longer fit. It doesn't load anything itself, and returns whether it asked.
bool KpxCtrlPanner::checkArrangement ()
{
	// While the flag is clear, a setArrangements call made in answer to the requests below keeps
	// the positions. It is set again before returning.
	pannerFlags &= ~kReinitPan;
	bool request = false;
	int32 n = 0, m = 0;
	if (countChannels (n, m))
	{
		int32 t = computeType (n, m, false);
		bool builtIn = isLoaded (Kpx::kPannerProcessorClassId);
		// A main panner asks for surround only while the built-in panner is still loaded, so a
		// surround plug-in already in place is left alone.
		if (t == kSurround)
			request = (pannerFlags & kMainPanner) && n < m && builtIn;
		else
			request = t != getPannerType () || !builtIn;
		// Outside the main panner a surround layout means pass-through, so the answer is worked
		// out again against that type.
		if (t == kSurround && !(pannerFlags & kMainPanner))
			request = getPannerType () != kPassThrough || !builtIn;
	}
	if (request)
	{
		if (KpxOpEffect* effect = getProcessOperator ())
			effect->notifyChanged (kReloadRequest);
		notifyChanged (kReloadRequest);
	}
	pannerFlags |= kReinitPan;
	return request;
}

void KpxCtrlPanner::selectPlugin (const FUID& id)
{
	// Only the main panner lets its class be chosen, and picking the class already loaded changes
	// nothing.
	if (!(pannerFlags & kMainPanner) || isLoaded (id))
		return;
	// The choice is stored for the mode in use, so downmix and surround each keep their own class.
	if (getPannerType () == kDownmix)
		downmixClass = id;
	else
		surroundClass = id;
	// Nothing is loaded here. The type is reset so that the next setArrangements sees a change and
	// loads the stored class, and the notices ask for that reload.
	pannerType->setValue (kNothing);
	if (KpxOpEffect* effect = getProcessOperator ())
		effect->notifyChanged (kReloadRequest);
	notifyChanged (kReloadRequest);
}

bool KpxCtrlPanner::loadDownmixPanner ()
{
	// A plug-in that loads but reports queryPluginFlag1 counts as not loaded, both here and after
	// the new attempt.
	bool loaded = isLoaded (downmixClass) && !queryPluginFlag1 ();
	if (!loaded)
		loaded = loadPannerClass (downmixClass) && !queryPluginFlag1 ();
	if (!loaded)
	{
		// The fallback is the built-in panner passing channels through, and the false return tells
		// the caller that no downmix panner is running.
		if (!isLoaded (Kpx::kPannerProcessorClassId))
			loadPannerClass (Kpx::kPannerProcessorClassId);
		pannerType->setValue (kPassThrough);
	}
	else
		pannerType->setValue (kDownmix);
	rebindValues ();
	applyArrangementsToPlugin ();
	// The hosted units are taken out of automation after a successful load, even though the device
	// itself is automated.
	if (loaded && isAutomationEnabled ())
		for (int32 i = 0; i < countChildren (); i++)
			if (auto* unit = FCast<KpxUnitNode> (getChild (i)))
				unit->setAutomationEnabled (false);
	readPluginTraits ();
	notifyChanged (kTypeChanged);
	return loaded;
}

void KpxCtrlPanner::setModeValue (int32 law)
{
	// The previous surround panner is left out of the project's pan law.
	if (isLoaded (Kpx::kPreviousSurroundPannerClassId))
		return;
	// The five laws 0 to 4 become quarters, so law 3 is written as 0.75. Values outside are
	// clamped.
	setProxyNormalized (kPanLawTag, std::clamp (law, 0, 4) * 0.25f);
}

void KpxCtrlPanner::applyRoleStereoMode ()
{
	UStringListValue* preference = getDefaultStereoModeValue ();
	int32 mode = kStereoBalance;
	// A main panner takes the mode from the preference, or balance if none is registered. The mode
	// is written halved, so 1 becomes 0.5.
	if ((pannerFlags & kMainPanner) || stereoPanType->getValue () == kStereoBalance)
		mode = preference ? std::clamp (preference->getValue (), 0, 2) : kStereoBalance;
	stereoPanType->setNormalizedAndNotify ((float)mode * 0.5f, true);
}

void KpxCtrlPanner::setPannerRole (bool mainPanner, bool secondFlag)
{
	const int32 role = (mainPanner ? kMainPanner : 0) | (secondFlag ? kSecondFlag : 0);
	// An unchanged role must return here, or repeating the call would overwrite the stereo mode
	// the user has chosen.
	if ((pannerFlags & (kMainPanner | kSecondFlag)) == role)
		return;
	pannerFlags = (pannerFlags & ~(kMainPanner | kSecondFlag)) | role;
	// Only a main panner keeps a stereo mode other than balance.
	if (!mainPanner)
		stereoPanType->setNormalizedAndNotify ((float)kStereoBalance * 0.5f, true);
	else
		applyRoleStereoMode ();
}

void KpxCtrlPanner::linkPanner (IKpxChannelPanner* other, bool add)
{
	// The link runs one way: edits here reach the other panner, and it must link back itself to
	// return them. Linking to itself is refused.
	auto* panner = other ? dynamic_cast<KpxCtrlPanner*> (other) : nullptr;
	if (!panner || panner == this)
		return;
	if (!linkGroup)
	{
		if (!add)
			return;
		linkGroup = new PannersGroup;
	}
	auto& members = linkGroup->members;
	auto found = std::find_if (members.begin (), members.end (), [&] (const auto& m) { return m.get () == panner; });
	// The group holds a counted reference, so a member stays alive until it is removed or
	// clearLinks runs. A panner already in the group isn't added twice.
	if (add && found == members.end ())
		members.push_back (sharePtr (panner));
	else if (!add && found != members.end ())
		members.erase (found);
}

void KpxCtrlPanner::setLinkEnabled (bool flag)
{
	if (linkGroup)
		linkGroup->enabled = flag;
}

void KpxCtrlPanner::clearLinks ()
{
	// Drops the members but keeps the group and its enabled state for later links.
	if (linkGroup)
		linkGroup->members.clear ();
}

void KpxCtrlPanner::markModified ()
{
	setTouched ();
}

//------------------------------------------------------------------------
// Changes
//------------------------------------------------------------------------
void KpxCtrlPanner::applyStereoModeChange (int32 mode)
{
	// A panner that isn't the main one is put back to balance, normalized 1.0. The flag stops the
	// write from leading back into this method.
	if (!(pannerFlags & kMainPanner) && mode != kStereoBalance)
	{
		inStereoModeChange = true;
		stereoPanType->setNormalizedAndNotify (1.0f, true);
		inStereoModeChange = false;
		mode = kStereoBalance;
	}
	int32 type = getPannerType ();
	// Applies only between the stereo modes. Going to balance centres X, and leaving balance moves
	// X and X2 to opposite ends. Between dual and combined the positions stay as they are.
	if (ctrlPannerIsStereoType (type) && type != mode)
	{
		if (mode == kStereoBalance)
			setProxyNormalized (kPanXTag, 0.5f);
		else if (type == kStereoBalance)
		{
			setProxyNormalized (kPanXTag, 0.0f);
			setProxyNormalized (kPanX2Tag, 1.0f);
		}
		pannerType->setValue (mode);
		// centerXPan, rangeXPan and panRemote2 are bound differently in balance and in the modes
		// with two positions.
		rebindValues ();
		markModified ();
	}
}

// Handles three kinds of sender: the follow value, the effect type menu, and the hosted parameters
// with their proxies. Anything else goes to the base class.
void KpxCtrlPanner::updateFrom (CmObject* sender, int32 message)
{
	if (sender == follow)
	{
		if (message == 1)
		{
			if (follow->getValue ())
			{
				// Switching the earlier follower off brings it through this same method, where it
				// may clear the shared pointer, so this panner takes the pointer afterwards.
				if (gFollowingPanner && gFollowingPanner != this)
					gFollowingPanner->follow->setValue (0);
				gFollowingPanner = this;
			}
			else if (gFollowingPanner == this)
				gFollowingPanner = nullptr;
		}
		return;
	}
	if (sender == effectType && message == 1)
	{
		FUID id;
		if (effectType->getSelectedClass (id))
			selectPlugin (id);
		// selectPlugin merely asks for a reload and may refuse, so the menu is set back to the
		// class that is really hosted.
		if (classId.isValid ())
			effectType->selectClass (classId);
		return;
	}
	// A proxy tells its target (this device) itself: the edit belongs to
	// the hosted value behind it.
	auto* value = FCast<KpxParamValue> (sender);
	if (!value)
		if (auto* proxy = FCast<UValueProxy> (sender))
			value = FCast<KpxParamValue> (proxy->getFinalSourceValue ());
	// A sender counts only if it is the very object now found under its tag, which shuts out
	// values of a plug-in that has been replaced.
	int32 tag = value && findParameterValue (value->getParameterTag ()) == value ? value->getParameterTag () : -1;
	if (message == 1 && tag > 0)
	{
		KpxCtrlInternalEffect::updateFrom (value, message);
		if (tag == kPanXTag || tag == kPanX2Tag || tag == kBypassParamTag)
			updateDirectMonitoringGains ();
		// Normalized 0, 0.5 and 1 become modes 0, 1 and 2. Adding 0.5 rounds to the nearest, so
		// 0.5 gives 1.5 and then 1.
		if (tag == kStereoModeTag && !inStereoModeChange)
			applyStereoModeChange ((int32)(value->getNormalized () * 2.0f + 0.5f));
		bool linked = (tag >= kPanXTag && tag <= kPanZ2Tag) || tag == kLfeTag || tag == kValue4213Tag;
		if (linked && linkGroup && linkGroup->enabled && getPannerType () != kDownmix)
		{
			int32 type = getPannerType ();
			// Dual and combined panners use X and X2 as one position per channel, so they are
			// linked only with each other, and the remaining types only among themselves.
			bool stereoFamily = type == kStereoDual || type == kStereoCombined;
			// A copy: an edit there may reach back into this group.
			std::vector<IPtr<KpxCtrlPanner>> members (linkGroup->members);
			for (const auto& held : members)
			{
				KpxCtrlPanner* other = held.get ();
				int32 otherType = other ? other->getPannerType () : kNothing;
				if (!other || other == this || otherType == kNothing)
					continue;
				if ((otherType == kStereoDual || otherType == kStereoCombined) != stereoFamily)
					continue;
				if (UValueProxy* proxy = other->getPanProxy (tag))
				{
					// The bracket makes the write a complete edit on the other panner.
					proxy->beginEdit ();
					other->setProxyNormalized (tag, value->getNormalized ());
					proxy->endEdit (true);
				}
			}
		}
		return;
	}
	KpxCtrlInternalEffect::updateFrom (sender, message);
}

tresult KpxCtrlPanner::performEdit (Kpx::ParamID id, double normalized)
{
	tresult result = KpxCtrlInternalEffect::performEdit (id, normalized);
	// Plug-in ids are offset by kFirstPluginTag in the device's numbering. A plug-in whose
	// controller monitors for itself delivers its own gains, so they aren't computed here.
	int32 tag = (int32)id + kFirstPluginTag;
	if ((tag == kPanXTag || tag == kPanX2Tag) && !(pannerFlags & kControllerMonitors))
		updateDirectMonitoringGains ();
	return result;
}

bool KpxCtrlPanner::unloadPlugin ()
{
	bool result = KpxCtrlInternalEffect::unloadPlugin ();
	// The parameters vanish with the plug-in, and the proxies must not keep pointing at them.
	rebindValues ();
	return result;
}

void KpxCtrlPanner::resetSettings ()
{
	if (!isLoaded (Kpx::kSurroundPannerClassId))
	{
		for (int32 tag : {kLfeTag, kValue4213Tag, kPanYTag, kPanY2Tag, kPanZTag, kPanZ2Tag})
			setProxyNormalized (tag, 0.0f);
		setProxyNormalized (kPanXTag, 0.5f);
		setProxyNormalized (kPanX2Tag, 0.5f);
		if (KpxParamValue* bypass = findParameterValue (kBypassParamTag))
		{
			bypass->setNormalizedAndNotify (0.0f, true);
		}
	}
	else if (KpxParamValue* reset = findParameterValue (4457))
	{
		// This surround panner is reset by one parameter that goes up to 1 and back to 0, so its
		// positions aren't written one by one.
		reset->setNormalizedAndNotify (1.0f, true);
		reset->setNormalizedAndNotify (0.0f, true);
	}
	rebindValues ();
	int32 type = getPannerType ();
	if (type == kStereoDual || type == kStereoCombined)
	{
		// Must come after the general reset, which has put both positions at 0.5. These modes rest
		// with the two channels at opposite ends.
		setProxyNormalized (kPanXTag, 0.0f);
		setProxyNormalized (kPanX2Tag, 1.0f);
	}
	stereoPanType->notifyTarget ();
}

void KpxCtrlPanner::buildTitle (String& out)
{
	out.assign ("");
	if (!titlePrefix.isEmpty ())
	{
		out.append (titlePrefix);
		out.append (" - ");
	}
	int32 type = getPannerType ();
	// The type indexes the name table, so only stereo types may get here. Other modes show the
	// device's name.
	if (ctrlPannerIsStereoType (type))
		out.append (getTranslatedLiteral (kCtrlPannerModeNames[type]));
	else
		out.append (getDisplayName ());
}

KpxCtrlPanner* KpxCtrlPanner::getFollowingPanner ()
{
	return gFollowingPanner;
}

void KpxCtrlPanner::followSelectedChannel ()
{
	// Both tests are needed: a copied device can have the value 1 without being the process-wide
	// follower.
	if (follow->getValue () == 1 && gFollowingPanner == this)
		return;
	int32 type = getPannerType ();
	// Modes outside this range have no editor to follow with, so the request to open one is taken
	// back.
	if (type < kStereoDual || type > kDownmix)
	{
		editValue.setValue (0);
		return;
	}
	// The window opens at the following window's place (the desktop's part);
	// the device side moves the following over and opens its editor.
	KpxCtrlPanner* previous = gFollowingPanner;
	// The earlier follower's window is closed before the following moves, while the pointer still
	// leads to it.
	if (previous && previous != this)
		closeDeviceWindow (previous);
	follow->setValue (1); // takes the following over (updateFrom)
	editValue.setValueAndNotify (1);
}

//------------------------------------------------------------------------
// Direct monitoring
//------------------------------------------------------------------------
void KpxCtrlPanner::createDirectMonitoring (KpxDirectMonitoringRoot* root)
{
	// Takes out any earlier node first, so a panner has at most one and it sits in one root.
	removeDirectMonitoring ();
	if (!root)
		if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
			root = mixer->getDirectMonitoringRoot ();
	if (!root)
		return;
	// Each stereo mode has its own kind of node. Surround and downmix get one only if the
	// plug-in's controller supplies the gains, and the remaining modes get none.
	switch (getPannerType ())
	{
		case kStereoDual:
		case kStereoCombined: directMonitoringNode = new KpxDirectMonitoringDualStereoNode (*inputShape); break;
		case kStereoBalance: directMonitoringNode = new KpxDirectMonitoringStereoBalanceNode; break;
		case kMonoToStereo: directMonitoringNode = new KpxDirectMonitoringMonoBalanceNode; break;
		case kSurround:
		case kDownmix:
			if (pannerFlags & kControllerMonitors)
				directMonitoringNode = new KpxDirectMonitoringMixNode (*inputShape, *outputShape);
			break;
		default: break;
	}
	if (!directMonitoringNode)
		return;
	directMonitoringRoot = root;
	root->addNode (directMonitoringNode);
	// A new node knows nothing of the present positions, so it gets them at once instead of at the
	// next edit.
	updateDirectMonitoringGains ();
}

void KpxCtrlPanner::removeDirectMonitoring ()
{
	if (!directMonitoringNode)
		return;
	// The root lets go of the node before the panner gives up its own reference.
	if (directMonitoringRoot)
		directMonitoringRoot->removeNode (directMonitoringNode);
	directMonitoringNode->release ();
	directMonitoringNode = nullptr;
	directMonitoringRoot = nullptr;
}

void KpxCtrlPanner::refreshDirectMonitoring ()
{
	if (directMonitoringNode)
		directMonitoringNode->refresh ();
}

// Works out the gains of the direct monitoring path from the current positions, using the same
// formula as the built-in panner, and hands them to the node. Without a node there is nothing to
// do.
void KpxCtrlPanner::updateDirectMonitoringGains ()
{
	auto* node = static_cast<KpxDirectMonitoringPannerNode*> (directMonitoringNode);
	if (!node)
		return;
	int32 type = getPannerType ();
	if (type == kSurround || type == kDownmix)
	{
		// Here the gains come from setGainMatrix and are handed on as stored. The buffer is fitted
		// to the node's size, and entries added by that are 0.
		gainBuffer.resize ((size_t)node->getParameterCount (), 0.f);
		node->setParameters (gainBuffer.data (), (int32)gainBuffer.size ());
		return;
	}
	gainBuffer.assign (4, 0.f);
	KpxParamValue* bypassValue = findParameterValue (kBypassParamTag);
	bool bypassed = bypassValue && bypassValue->getNormalized () >= 0.5f;
	bool dual = type == kStereoDual || type == kStereoCombined;
	// Turns the normalized law back into 0 to 4: 0.75 gives 3.5 and is cut to 3.
	int32 law = (int32)(proxyNormalized (kPanLawTag) * 4.0f + 0.5f);
	// Bypass means each channel stays where it belongs: the two positions go to 0 and 1 in the
	// dual modes, and a single position goes to the middle.
	float pan = bypassed ? (dual ? 0.0f : 0.5f) : proxyNormalized (kPanXTag);
	Kpx::PanGains first = Kpx::KpxPlugPanner::computePanGains (type, law, pan);
	gainBuffer[0] = first.left;
	gainBuffer[1] = first.right;
	if (dual)
	{
		Kpx::PanGains second =
		    Kpx::KpxPlugPanner::computePanGains (type, law, bypassed ? 1.0f : proxyNormalized (kPanX2Tag));
		gainBuffer[2] = second.left;
		gainBuffer[3] = second.right;
	}
	// Two gains per position: left and right for X, followed by the same for X2 in the dual modes.
	node->setParameters (gainBuffer.data (), dual ? 4 : 2);
}

tresult KpxCtrlPanner::setGainMatrix (const float* gains, int32 count)
{
	// The device's automation takes no gain matrix: every matrix goes to the
	// monitoring node.
	if (count < 0 || (count > 0 && !gains))
		return kInvalidArgument;
	// The matrix is kept even when there is no node, so one created later can start with it. A
	// count of 0 with a null pointer is accepted and empties the buffer.
	if ((int32)gainBuffer.size () != count)
		gainBuffer.assign ((size_t)count, 0.f);
	std::copy (gains, gains + count, gainBuffer.begin ());
	if (auto* node = FCast<KpxDirectMonitoringPannerNode> (directMonitoringNode))
		node->setParameters (gainBuffer.data (), count);
	return kResultOk;
}

//------------------------------------------------------------------------
// Stored forms
//------------------------------------------------------------------------
bool KpxCtrlPanner::storeAttributes (FAttributes& attributes)
{
	// The current surround class goes under the V2 name, and the plain name then gets the previous
	// class, so a reader that knows only the plain name still finds one.
	bool current = surroundClass == Kpx::kSurroundPannerClassId;
	if (current)
		attributes.setObject ("Default SurroundPan UID V2", new CmUID (surroundClass), true);
	attributes.setObject ("Default SurroundPan UID",
	                      new CmUID (current ? Kpx::kPreviousSurroundPannerClassId : surroundClass), true);
	attributes.storeObject ("PannerType", pannerType);
	attributes.setInt ("View Follows Selected Channel", follow->getValue ());
	attributes.setObject ("Default DownmixPan UID", new CmUID (downmixClass), true);
	return KpxCtrlInternalEffect::storeAttributes (attributes);
}

bool KpxCtrlPanner::readDefaultSurroundClass (FAttributes& attributes)
{
	// The V2 entry wins. If only the plain entry exists, the current surround panner is taken
	// whatever id is stored, and setArrangements falls back if it can't be loaded. True means that
	// one of the entries was there.
	if (attributes.hasAttribute ("Default SurroundPan UID V2"))
	{
		if (CmObject* object = attributes.getObject ("Default SurroundPan UID V2"))
		{
			if (auto* id = FCast<CmUID> (object))
				surroundClass = *id;
			object->release ();
		}
		return true;
	}
	if (attributes.hasAttribute ("Default SurroundPan UID"))
	{
		surroundClass = Kpx::kSurroundPannerClassId;
		return true;
	}
	return false;
}

bool KpxCtrlPanner::restoreNodeAttributes (FAttributes& attributes, int32 mode)
{
	bool result = false;
	// Modes 0 and 2 restore the classes and the plug-in in full. Any other mode takes over
	// settings only if they come from the built-in panner and suit the connected channels.
	if (mode == 0 || mode == 2)
	{
		readDefaultSurroundClass (attributes);
		if (CmObject* object = attributes.getObject ("Default DownmixPan UID"))
		{
			if (auto* id = FCast<CmUID> (object))
				downmixClass = *id;
			object->release ();
		}
		result = KpxCtrlInternalEffect::restoreNodeAttributes (attributes, mode);
		if (mode == 0)
		{
			rememberedStereoMode = -1;
			if (FAttributes* stored = attributes.getSubAttributes ("PannerType"))
			{
				int32 max = 0, value = 0;
				if (stored->getInt32 ("Max", max) && max > 1 && stored->getInt32 ("Value", value))
				{
					// Kept for computeType, so that a project stored with mode 1 comes back as
					// combined and not as the preference's mode.
					if (value >= 0 && value <= 2)
						rememberedStereoMode = value;
					pannerType->setMax (max);
					pannerType->setValue (value);
				}
			}
			int32 followOn = 0;
			if (attributes.getInt32 ("View Follows Selected Channel", followOn))
				follow->setValue (followOn ? 1 : 0);
		}
		readPluginTraits ();
	}
	else
	{
		int32 n = 0, m = 0;
		countChannels (n, m);
		// The built-in panner's settings are taken over just for 2 to 2, 1 to 2 and 2 to 1.
		bool fits = (n == 2 && m == 2) || (n == 1 && m == 2) || (n == 2 && m == 1);
		CmObject* object = attributes.getObject ("Plugin UID");
		auto* id = FCast<CmUID> (object);
		// The class is checked before the base class restores anything, so another plug-in's
		// settings don't end up here.
		bool builtIn = id && *id == Kpx::kPannerProcessorClassId;
		if (object)
			object->release ();
		if (fits && builtIn)
		{
			result = KpxCtrlInternalEffect::restoreNodeAttributes (attributes, mode);
			int32 type = computeType (n, m, false);
			if (n == 2 && m == 2)
			{
				// The proxy must point at the restored parameter before the mode is read from it.
				rebindValues ();
				type = std::clamp ((int32)(stereoPanType->getNormalized () * 2.0f + 0.5f), 0, 2);
			}
			pannerType->setValue (type);
		}
	}
	if (classId.isValid ())
		effectType->selectClass (classId);
	rebindValues ();
	setOn (true);
	return result;
}

// Reads a block of a version, a size, the stereo mode, two positions, an optional plug-in class
// with its state, and from version 2 on a bypass flag. Values are applied as they are read, so a
// block that ends early leaves the later ones unchanged.
bool KpxCtrlPanner::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	int32 version = 0;
	if (!stream->readInt32 (version) || version > 1000)
		return false;
	int32 size = 0;
	if (!stream->readInt32 (size) || size < 0)
		return false;
	int64 start = stream->tell ();
	int64 end = start + size;
	int64 total = stream->seek (0, 2);
	stream->seek (start, 0);
	// A size that reaches past the stream is cut to what is there, so the checks below hold for
	// damaged lengths too.
	if (end > total)
		end = total;
	auto inBlock = [&] (int64 bytes) { return stream->tell () + bytes <= end; };

	bool ok = true;
	int32 mode = 0;
	if (inBlock (4) && stream->readInt32 (mode))
	{
		// The mode comes with its own positions, so the usual moving of X and X2 on a mode change
		// is held off.
		inStereoModeChange = true;
		if (stereoPanType->getSourceValue ())
			stereoPanType->setNormalizedAndNotify ((float)std::clamp (mode, 0, 2) * 0.5f, true);
		inStereoModeChange = false;
		stereoPanType->notifyTarget ();
	}
	else
		ok = false;
	for (int32 tag : {kPanXTag, kPanX2Tag})
	{
		float position = 0;
		if (!ok || !inBlock (4) || !stream->readFloat (position))
		{
			ok = false;
			break;
		}
		if (position == position) // not NaN
			setProxyNormalized (tag, std::clamp (position / 32767.0f, 0.0f, 1.0f));
	}
	int16 hasState = 0;
	if (ok && inBlock (2) && stream->readInt16 (hasState) && hasState != 0)
	{
		String text;
		if (readStringFromStream (text, *stream) && stream->tell () <= end)
		{
			FUID id;
			String name;
			// A downmix class isn't taken as the surround choice.
			if (formatPluginClassId (text.text8 (), id, name) && id != Kpx::kDownmixPannerClassId)
				surroundClass = id;
		}
		int32 blockSize = 0;
		if (inBlock (4) && stream->readInt32 (blockSize) && blockSize > 0)
		{
			// The nested size comes from the file: never past the outer block.
			int64 bytes = std::min<int64> (blockSize, end - stream->tell ());
			// The state is only kept here, because the plug-in it belongs to may not be loaded
			// yet. setArrangements applies it after the load.
			surroundState = IPtr<FMemoryStream>::adopt (new FMemoryStream);
			std::vector<char> buffer ((size_t)std::max<int64> (bytes, 0));
			int64 got = bytes > 0 ? stream->readRaw (buffer.data (), bytes) : 0;
			if (got > 0)
				surroundState->writeRaw (buffer.data (), got);
		}
	}
	if (ok && version > 1)
	{
		int32 bypass = 0;
		if (inBlock (4) && stream->readInt32 (bypass))
			if (KpxParamValue* value = findParameterValue (kBypassParamTag))
				value->setNormalizedAndNotify (bypass ? 1.0f : 0.0f, true);
	}
	// Goes to the end of the block whatever was read, so the next reader starts at the right place
	// even after a short or longer block.
	stream->seek (end, 0);
	// Makes the next reload in setArrangements keep the positions just loaded.
	pannerFlags &= ~kReinitPan;
	return archive.checkStatus () == 0;
}

//------------------------------------------------------------------------
// The default stereo mode preference
//------------------------------------------------------------------------
UStringListValue* KpxCtrlPanner::getDefaultStereoModeValue ()
{
	// The cast holds because registerStereoModePreference is what fills the pointer, with a
	// UStringListValue. The result is null when no preference was registered, and callers then use
	// balance.
	return static_cast<UStringListValue*> (gDefaultStereoMode);
}

void KpxCtrlPanner::resetDefaultStereoModeValue ()
{
	if (gDefaultStereoMode)
		gDefaultStereoMode->release ();
	// Cleared so that the getter answers null and the preference can be registered again.
	gDefaultStereoMode = nullptr;
}

bool KpxCtrlPanner::registerStereoModePreference ()
{
	GPreferenceManager* manager = GPreferenceManager::instance ();
	// Where only balance is offered there is nothing to choose, so no preference is made. The last
	// test keeps a second call from registering it twice.
	if (!manager || ctrlPannerFeatureOn ("ONLY_STEREO_BALANCE") || gDefaultStereoMode)
		return false;
	auto* modes = new UStringListValue;
	for (const char8* name : kCtrlPannerModeNames)
		modes->appendString (getTranslatedLiteral (name));
	modes->setValue (kStereoBalance);
	modes->addRef (); // one for the preference, one kept process-wide
	gDefaultStereoMode = modes;
	registerSingleton (&gDefaultStereoMode);
	auto preference = IPtr<GPreferenceValue>::adopt (new GPreferenceValue (
	    GPreferenceValue::kOptionMenu, getTranslatedLiteral ("Default Stereo Panner Mode"), modes));
	preference->setKey ("KPX", "Stereo Panner Mode");
	manager->addPreference (preference.get (), {String (getTranslatedLiteral ("KPX"))});
	return true;
}

ONE_TIME_STARTUP (registerStereoPanTypeHook, "KpxStereoPanTypeValue", 50)
{
	// The result is not passed on, because running without this preference is a normal case.
	KpxCtrlPanner::registerStereoModePreference ();
	return true;
}
