/*
 * Connects two channel devices to their hosted processors: edits arrive as parameter values, by
 * tag, by path or as messages, and go on to the base effect. The filter also turns gain, phase and
 * bypass into one signed factor for a direct-monitoring node, recomputed when the node is attached
 * and when one of those values is edited. The compressor keeps a table from names to parameter
 * IDs, which belongs to one plug-in generation and has to be refreshed after a load. In both
 * constructors the plug-in is loaded first, because the proxies and the table are filled from it.
 */
#include "plugins/builtin/kpxctrlinputfilter.h"

#include "plugins/builtin/equipmentdisplay.h"

#include "plugins/hosting/plugininstance.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/fstring.h"
#include "mixer/kpxdirectmonitoring.h"
#include "mixer/kpxmixerdevice.h"
#include "framework/actions/gaction.h"
#include "storage/fattributes.h"
#include "ui/menus/umenu.h"

#include <cmath>
#include <cstring>

DEFINE_DEVICE_CLASS (KpxCtrlInputFilter, &KpxCtrlInternalEffect::metaClass, 0);
DEFINE_DEVICE_CLASS (KpxCtrlCompressor, &KpxCtrlInternalEffect::metaClass, 0);

namespace {

// The order is that of the tags: index i stands for kInputGainTag + i, so "lowCutFreq" at index 3
// is tag 4204. getValueByPath depends on this match.
const char8* const kInputFilterNames[6] = {"inputGain", "inputPhase", "lowCutOn", "lowCutFreq", "highCutOn",
                                           "highCutFreq"};

/** The context menu's switch item (only with a bypass value) and the preset
 * browser, a separator, then the hosted processor's items. */
void channelDeviceMenu (KpxCtrlInternalEffect& device, UMenu& menu, const char8* activate, const char8* deactivate,
                        const char8* invert)
{
	// The qualified call goes straight to the base's path look-up, past the device's own override.
	// A bypass above 0 means the device is off, so the item then offers to activate it.
	if (UValue* bypass = device.KpxCtrlInternalEffect::getValueByPath ("bypass"))
		menu.appendCommandItem ("Edit", "Activate/Deactivate",
		                        getTranslatedLiteral (bypass->getValue () > 0 ? activate : deactivate));
	if (invert)
		menu.appendCommandItem ("Edit", "Flip/Invert", getTranslatedLiteral (invert));
	menu.appendCommandItem ("Preset", "Open Browser", getTranslatedLiteral ("Open Preset Browser"));
	menu.appendItem (UMenu::kSeparatorTitle, 0, nullptr);
	device.fillContextMenu (menu, nullptr);
}

/** 10 to the power of plain dB x 0.05 (the single-precision 0.05), in
 * single precision. */
float inputFilterLinear (double decibels)
{
	// For +6 dB the exponent is about 0.3 and the result about 1.9953; 0 dB gives exactly 1.
	auto exponent = (float)(decibels * (double)0.05f);
	return std::pow (10.0f, exponent);
}

} // namespace

//------------------------------------------------------------------------
// KpxCtrlInputFilter
//------------------------------------------------------------------------
KpxCtrlInputFilter::KpxCtrlInputFilter ()
{
	// The proxies have to exist before bindProxies, which dereferences all six without a check.
	for (auto*& proxy : proxies)
		proxy = new UValueProxy;
	setClassNameString ("InputFilter");
	loadPlugin (Kpx::kInputFilterClassId, nullptr);
	setDisplayName (getTranslatedLiteral ("Input Filter"));
	bindProxies ();
}

// With ownsNode false the copy's destructor skips the detach, so the node stays under the root for
// the original. A copy of an unattached filter can still attach a node of its own later, and
// attaching makes it an owner.
KpxCtrlInputFilter::KpxCtrlInputFilter (const KpxCtrlInputFilter& other)
: KpxCtrlInternalEffect (other), directMonitoringGainNode (other.directMonitoringGainNode),
  directMonitoringRoot (other.directMonitoringRoot), ownsNode (false)
{
	for (auto*& proxy : proxies)
		proxy = new UValueProxy;
	// The copy's own reference: destroying it never frees the node the
	// original still uses (the design shared it uncounted).
	if (directMonitoringGainNode)
		directMonitoringGainNode->addRef ();
	bindProxies ();
}

KpxCtrlInputFilter::~KpxCtrlInputFilter ()
{
	// For an owner the detach also drops the reference and clears the pointer, so the release
	// below then applies just to a copy's counted reference.
	if (ownsNode)
		detachDirectMonitoring ();
	if (directMonitoringGainNode)
		directMonitoringGainNode->release ();
	for (UValueProxy* proxy : proxies)
		proxy->release ();
}

// Pairs proxy i with tag 4201 + i, the same arithmetic getProxy uses backwards. Without a hosted
// plug-in the look-up gives null and the proxies have no source.
void KpxCtrlInputFilter::bindProxies ()
{
	// (the input gain is a fader of the channel: the processor marks it not
	// automatable, and the relay records only automatable parameters)
	for (int32 i = 0; i < 6; i++)
		proxies[i]->setSource (findParameterValue (kInputGainTag + i));
}

// Tag 4204 gives proxies[3]; a tag outside 4201 to 4206 gives null. The pointer is borrowed: no
// reference is added for the caller, and the filter releases the proxies when it is destroyed.
UValueProxy* KpxCtrlInputFilter::getProxy (int32 tag) const
{
	return tag >= kInputGainTag && tag <= kHighCutFreqTag ? proxies[tag - kInputGainTag] : nullptr;
}

// The two specific keys decide on their own tag and return at once, so "subVolume" with 4202 is
// false. "inputFilter" accepts whatever tag is passed, the gain and phase tags included.
bool KpxCtrlInputFilter::parameterKeyMatches (const char8* key, int32 tag)
{
	if (!key)
		return false;
	if (std::strcmp (key, "subVolume") == 0)
		return tag == kInputGainTag;
	if (std::strcmp (key, "inputPhase") == 0)
		return tag == kInputPhaseTag;
	return std::strcmp (key, "inputFilter") == 0;
}

// One of the six names returns its parameter directly, even if that is null, without asking the
// base. A null path skips the loop and is handed to the base.
UValue* KpxCtrlInputFilter::getValueByPath (const char8* path)
{
	for (int32 i = 0; path && i < 6; i++)
		if (std::strcmp (path, kInputFilterNames[i]) == 0)
			return findParameterValue (kInputGainTag + i);
	return KpxCtrlInternalEffect::getValueByPath (path);
}

// The monitoring factor depends on gain, phase and bypass alone, so edits of the cuts leave the
// node as it is. The base is called in each case, for a null value too.
void KpxCtrlInputFilter::onValueEdited (KpxParamValue* value)
{
	if (value)
	{
		UValue* bypass = KpxCtrlInternalEffect::getValueByPath ("bypass");
		int32 tag = value->getParameterTag ();
		if (tag == kInputGainTag || tag == kInputPhaseTag || value == bypass)
			updateDirectMonitoringGain ();
	}
	KpxCtrlInternalEffect::onValueEdited (value);
}

void KpxCtrlInputFilter::resetParameters ()
{
	// 0.5 is exactly representable as a float, which matters because settingsPassThrough compares
	// the gain with 0.5 for equality.
	const std::pair<int32, float> resets[] = {{kInputGainTag, 0.5f}, {kInputPhaseTag, 0.f}, {kLowCutOnTag, 0.f},
	                                          {kHighCutOnTag, 0.f},  {kLowCutFreqTag, 0.f}, {kHighCutFreqTag, 1.f}};
	// A proxy without a source is skipped, so on a copy that hosts no plug-in the reset does
	// nothing.
	for (const auto& reset : resets)
		if (UValueProxy* proxy = getProxy (reset.first); proxy && proxy->getSourceValue ())
			proxy->getSourceValue ()->setNormalizedAndNotify (reset.second, true);
}

bool KpxCtrlInputFilter::loadDefaultPreset ()
{
	if (!KpxCtrlInternalEffect::loadDefaultPreset ())
		resetParameters ();
	return true;
}

bool KpxCtrlInputFilter::settingsPassThrough ()
{
	if (findNamedParameter ("Bypass") > 0.5)
		return true;
	// The cut frequencies are not looked at, since they don't count while their switches are off.
	// The gain has to match exactly: the slightest step away from 0.5 already scales the samples.
	return findNamedParameter ("inputGain") == 0.5 && findNamedParameter ("inputPhase") < 0.5 &&
	       findNamedParameter ("lowCutOn") < 0.5 && findNamedParameter ("highCutOn") < 0.5;
}

bool KpxCtrlInputFilter::isPhaseInverted ()
{
	UValue* phase = findParameterValue (kInputPhaseTag);
	return phase && phase->getValue () > 0;
}

// The monitoring node is not touched here; the notification leads to onValueEdited, which
// recomputes its factor.
void KpxCtrlInputFilter::setPhaseInverted (bool on)
{
	if (UValue* phase = findParameterValue (kInputPhaseTag))
		phase->setNormalizedAndNotify (on ? 1.f : 0.f, true);
}

void KpxCtrlInputFilter::setDecibelProxyValue (float linearGain)
{
	UValue* gain = findParameterValue (kInputGainTag);
	if (!gain)
		return;
	// A factor of 0 gives minus infinity and a negative one NaN. Both fail the comparison below,
	// so the parameter goes to 0 and neither reaches the controller's conversion.
	double decibels = 20.0 * std::log10 ((double)linearGain);
	float normalized = decibels >= -48.0 ? (float)plainToNormalized (kInputGainTag, decibels) : 0.f;
	gain->setNormalizedAndNotify (normalized, true);
}

// Without a gain parameter the answer is unity, which leaves the monitoring level unchanged.
float KpxCtrlInputFilter::getLinearInputGain ()
{
	UValue* gain = findParameterValue (kInputGainTag);
	return gain ? inputFilterLinear (normalizedToPlain (kInputGainTag, gain->getNormalized ())) : 1.f;
}

float KpxCtrlInputFilter::quantizeLinearGain (float linearGain)
{
	// The gain goes to dB, to the normalized range and back, without changing the parameter
	// itself. The result therefore carries the controller's range and rounding.
	double normalized = plainToNormalized (kInputGainTag, 20.0 * std::log10 ((double)linearGain));
	// Written as a negation so that NaN is caught along with 0 and below. The bottom of the range
	// thus gives true silence, not the small factor its dB value would convert to.
	if (!(normalized > 0))
		return 0.f;
	return inputFilterLinear (normalizedToPlain (kInputGainTag, normalized));
}

void KpxCtrlInputFilter::attachDirectMonitoring (KpxDirectMonitoringRoot* root)
{
	if (!root)
		if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
			root = mixer->getDirectMonitoringRoot ();
	// A second call while a node is held changes nothing, and a copy that shares the original's
	// node does not get another one.
	if (!root || directMonitoringGainNode)
		return;
	// The node's first reference belongs to this filter. The pointer has to be set before the
	// update at the end, which returns early without a node. The root is stored uncounted, so it
	// must still exist when the filter detaches.
	directMonitoringGainNode = new KpxDirectMonitoringGainNode;
	directMonitoringRoot = root;
	ownsNode = true;
	root->addNode (directMonitoringGainNode);
	updateDirectMonitoringGain ();
}

// Does nothing for a copy that merely shares the node. Clearing both pointers makes a repeated
// call harmless and lets attachDirectMonitoring start afresh.
void KpxCtrlInputFilter::detachDirectMonitoring ()
{
	if (!directMonitoringGainNode || !directMonitoringRoot || !ownsNode)
		return;
	directMonitoringRoot->removeNode (directMonitoringGainNode);
	directMonitoringGainNode->release ();
	directMonitoringGainNode = nullptr;
	directMonitoringRoot = nullptr;
}

void KpxCtrlInputFilter::refreshDirectMonitoring ()
{
	if (directMonitoringGainNode)
		directMonitoringGainNode->refresh ();
}

void KpxCtrlInputFilter::updateDirectMonitoringGain ()
{
	if (!directMonitoringGainNode)
		return;
	UValue* bypass = KpxCtrlInternalEffect::getValueByPath ("bypass");
	float gain = 1.f;
	// A device without a bypass value counts as active. At +6 dB with the phase inverted the
	// factor is about -1.995; once bypassed it is 1, whatever gain and phase say.
	if (!bypass || bypass->getValue () == 0)
		gain = getLinearInputGain () * (isPhaseInverted () ? -1.f : 1.f);
	directMonitoringGainNode->setGain (gain);
}

int32 KpxCtrlInputFilter::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	// Menu and command messages are handled here just when they carry "InPlace"; otherwise they go
	// on to the base. A section drop needs no such mark.
	bool inPlace = message->getInt ("InPlace") != 0;
	if (inPlace && message->hasId ("ContextMenu"))
		if (auto* menu = FCast<UMenu> (message->getCmObject ("Menu")))
		{
			channelDeviceMenu (*this, *menu, "Activate Filter", "Deactivate Filter", "Invert Phase");
			return 1;
		}
	bool check = message->hasId ("CanInterpret");
	if (inPlace && (check || message->hasId ("Interpret")))
		if (auto* action = FCast<GAction> (message->getCmObject ("Action")))
			if (String (action->getCategory ()) == String ("Edit") && String (action->getName ()) == String ("Flip/Invert"))
			{
				// "CanInterpret" asks whether the command is known and must not change the phase,
				// so the flip is left to "Interpret". Both answer 1.
				if (!check)
					if (UValue* phase = findParameterValue (kInputPhaseTag))
						phase->setNormalizedAndNotify (phase->getValue () < 1 ? 1.f : 0.f, true);
				return 1;
			}
	if (message->hasId ("Section Drop"))
	{
		// A source of another class fails the cast and its settings are not taken, yet the drop
		// still counts as handled and the base does not see it.
		if (auto* source = FCast<KpxCtrlInputFilter> (message->getCmObject ("sourceDevice")))
			takeSettingsFrom (*source, message->getInt ("duplicate") == 1);
		return 1;
	}
	return KpxCtrlInternalEffect::handleMessage (message);
}

//------------------------------------------------------------------------
// KpxCtrlCompressor
//------------------------------------------------------------------------
const char8* const KpxCtrlCompressor::kNames[kNameCount] = {
    "Comp:Threshold",     "Comp:Ratio",           "Comp:Attack",
    "Comp:Release",       "Comp:AutoRelease",     "Comp:AutoMakeUp",
    "Comp:MakeUpGain",    "Comp:GainReduction",   "Comp:GainReductionMax",
    "Comp:GainReductionPeakHold", "Comp:ResetGainReductionMax"};

// The table can be built only after loadPlugin, because the names are resolved by the loaded
// plug-in's controller.
KpxCtrlCompressor::KpxCtrlCompressor ()
{
	setClassNameString ("Channel Compressor");
	loadPlugin (Kpx::kChannelCompressorClassId, nullptr);
	setDisplayName (u"Channel Compressor");
	buildParameterNameTable ();
}

void KpxCtrlCompressor::refreshParameterNameTable ()
{
	// The names' look-up is the plug-in's while it stays loaded.
	if (tableGeneration == 0 || tableGeneration != getPluginGeneration ())
		buildParameterNameTable ();
}

void KpxCtrlCompressor::buildParameterNameTable ()
{
	// The generation is noted before the look-up can fail. A plug-in without the name interface
	// therefore leaves an empty table that still counts as current, and it isn't asked again at
	// each refresh.
	tableGeneration = getPluginGeneration ();
	parameterNameTable.clear ();
	KpxEditController* edit = getController ();
	Kpx::IEditController* face = edit ? edit->getController () : nullptr;
	Kpx::IParameterNameLookup* lookup = nullptr;
	if (!face || face->queryInterface (Kpx::IParameterNameLookup::iid.toTUID (), (void**)&lookup) != kResultOk ||
	    !lookup)
		return;
	for (const char8* name : kNames)
	{
		Kpx::ParamID id = 0;
		// A name the controller doesn't know gets no entry, so lookupParameterId later answers -1
		// for it.
		if (lookup->findParameterId (name, id) == kResultOk)
			parameterNameTable[name] = (int32)id;
	}
	// queryInterface handed out a counted reference, which is given back here.
	lookup->release ();
}

bool KpxCtrlCompressor::settingsPassThrough ()
{
	if (findNamedParameter ("Bypass") > 0.5)
		return true;
	const double ratio = findNamedParameter ("Comp:Ratio");
	// The flag is set here and not cleared again by this method. If the ratio goes from 0 to 0.25
	// and back to 0, the last call still answers false. While bypassed the method returns earlier,
	// so the ratio is not looked at then.
	if (!(ratio == 0.0))
		compressed = true;
	return !compressed && (findNamedParameter ("Comp:AutoMakeUp") > 0.5 || findNamedParameter ("Comp:MakeUpGain") == 0.0);
}

// ID 0 is a valid parameter, hence -1 for a miss. The null test comes first because the map's key
// is a std::string, which can't be built from a null pointer.
int32 KpxCtrlCompressor::lookupParameterId (const char8* name) const
{
	auto found = name ? parameterNameTable.find (name) : parameterNameTable.end ();
	return found != parameterNameTable.end () ? found->second : -1;
}

UValue* KpxCtrlCompressor::getValueByPath (const char8* path)
{
	int32 id = lookupParameterId (path);
	// The table holds the plug-in's IDs while the values are found by tag, so the offset is added:
	// ID 8 becomes tag 4209. If no value has that tag, the base's paths are tried.
	if (id >= 0)
		if (KpxParamValue* value = findParameterValue (id + kFirstPluginTag))
			return value;
	return KpxCtrlInternalEffect::getValueByPath (path);
}

bool KpxCtrlCompressor::queryFeature (const char8* name)
{
	if (!name)
		return false;
	if (std::strcmp (name, "hasOperator") == 0)
		return true;
	// The prefix is 9 characters long; the rest is an ordinary path, so "hasParam:bypass" is true
	// through the base.
	if (std::strncmp (name, "hasParam:", 9) == 0)
		return getValueByPath (name + 9) != nullptr;
	return KpxCtrlInternalEffect::queryFeature (name);
}

bool KpxCtrlCompressor::loadAttributes (FAttributes& attributes)
{
	bool result = KpxCtrlInternalEffect::loadAttributes (attributes);
	// The load may have changed the hosted plug-in and the display name, so both steps follow it.
	// They run even if the base reports failure, unlike in readStoredEntries.
	refreshParameterNameTable ();
	setDisplayName (u"Channel Compressor");
	return result;
}

bool KpxCtrlCompressor::readStoredEntries (FAttributeReader& reader)
{
	if (!KpxCtrlInternalEffect::readStoredEntries (reader))
		return false;
	refreshParameterNameTable ();
	setDisplayName (u"Channel Compressor");
	return true;
}

bool KpxCtrlCompressor::loadDefaultPreset ()
{
	if (KpxCtrlInternalEffect::loadDefaultPreset ())
		return true;
	// The settings come first in kNames, so stopping at kSettingCount leaves out the
	// gain-reduction read-outs and the command that resets the maximum.
	for (int32 i = 0; i < kSettingCount; i++)
		if (UValue* value = getValueByPath (kNames[i]))
		{
			value->beginEdit ();
			value->resetToDefault ();
			if (auto* parameter = FCast<KpxParamValue> (value))
				hostChange (parameter);
			value->endEdit (true);
		}
	return true;
}

int32 KpxCtrlCompressor::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	if (message->getInt ("InPlace") != 0 && message->hasId ("ContextMenu"))
		if (auto* menu = FCast<UMenu> (message->getCmObject ("Menu")))
		{
			channelDeviceMenu (*this, *menu, "Activate Compressor", "Deactivate Compressor", nullptr);
			return 1;
		}
	if (message->hasId ("Section Drop"))
	{
		if (auto* source = FCast<KpxCtrlCompressor> (message->getCmObject ("sourceDevice")))
			takeSettingsFrom (*source, message->getInt ("duplicate") == 1);
		return 1;
	}
	return KpxCtrlInternalEffect::handleMessage (message);
}

// The new display takes the rectangle of the element and this device as its source; elements with
// another name are left to the base.
CmObject* KpxCtrlInputFilter::createSubView (CmObject* element, CmObject* description)
{
	if (!EquipmentDisplayBase::isElementNamed (element, "InputFilterDisplay"))
		return KpxCtrlInternalEffect::createSubView (element, description);
	return EquipmentDisplayBase::takeElement (new InputFilterDisplay (EquipmentDisplayBase::elementRect (element), this), element);
}

CmObject* KpxCtrlCompressor::createSubView (CmObject* element, CmObject* description)
{
	if (!EquipmentDisplayBase::isElementNamed (element, "CompressorDisplay"))
		return KpxCtrlInternalEffect::createSubView (element, description);
	return EquipmentDisplayBase::takeElement (new CompressorDisplay (EquipmentDisplayBase::elementRect (element), this), element);
}
