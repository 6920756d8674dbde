/*
 * Hosts the channel equaliser plug-in and offers it as bands with switch, type, gain, frequency, Q
 * and inverse. A table of parameter tags, rebuilt when the plug-in's generation changes, turns a
 * row and band into a value; paths, menus, copy and paste, automation and the stored forms go
 * through it. Updates are passed on through the changed value, which KpxEqGraphic watches; on the
 * next idle message it notifies its own dependents, who can then fetch a freshly computed curve.
 * Band values can be reached only after the tags are built, which needs a loaded plug-in.
 */
#include "plugins/builtin/kpxctrleq.h"

#include "storage/fattributewriter.h"

#include "plugins/builtin/equipmentdisplay.h"
#include "plugins/builtin/kpxeqdisplay.h"
#include "ui/graphics/ubitmap.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uiwizard.h"
#include "ui/skins/uskinelement.h"

#include "plugins/hosting/kpxunitnode.h"
#include "plugins/hosting/plugininstance.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/fstring.h"
#include "mixer/kpxmixerdevice.h"
#include "framework/actions/gaction.h"
#include "model/math/eqresponsecurve.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "transport/tgtransport.h"
#include "ui/app/ucontroller.h"
#include "ui/menus/umenu.h"
#include "values/ufloatvalue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

DEFINE_DEVICE_CLASS (KpxCtrlEQ, &KpxCtrlInternalEffect::metaClass, 0);
MetaClass KpxEqGraphic::metaClass (
    "KpxEqGraphic", [] () -> FUnknown* { return static_cast<CmObject*> (new KpxEqGraphic); }, nullptr,
    &CmObject::metaClass, 0);
DEFINE_FCLASS (FreqAutomationValueMapper, &CmObject::metaClass, 0);

namespace {

/** Rows of the named parameters: the name asked of the plug-in, the first
 * fallback tag, the value path's suffix. */
struct KpxEqRow
{
	const char8* name;
	int32 fallback;
	const char8* suffix;
};
// The order of the rows fixes the positions in parameterTags: all bands of one row, then the next
// row, and the row constants must follow it. A fallback tag is the row's number plus the
// zero-based band, so the gain of band 3 is 4232 + 2 = 4234.
const KpxEqRow kKpxEqBandRows[6] = {
    {"EqBand%d:On", 4224, "on"},          {"EqBand%d:Type", 4228, "type"}, {"EqBand%d:Gain", 4232, "gain"},
    {"EqBand%d:Frequency", 4236, "freq"}, {"EqBand%d:Q", 4240, "q"},       {"EqBand%d:Inverse", 14246, "inv"},
};
/** The device-wide names; the last two fall back to tags of our choice. */
const KpxEqRow kKpxEqDeviceRows[3] = {
    {"Eq:InverseAll", 14241, "inverse"}, {"Eq:EnableSpectrum", 14251, "enableSpectrum"}, {"Eq:ResetAll", 14252, "reset"}};

bool kpxEqStartsWith (const char8* text, const char8* prefix)
{
	return std::strncmp (text, prefix, std::strlen (prefix)) == 0;
}

} // namespace

// Maps the type codes of the binary stored forms to the parameter's values: 1 gives 0, 2 and 3
// give 1, and any other code, even an invalid one, gives 2.
int32 kpxEqTypeFromCode (int32 code)
{
	return code == 1 ? 0 : (code == 2 || code == 3) ? 1 : 2;
}

//------------------------------------------------------------------------
// FreqAutomationValueMapper
//------------------------------------------------------------------------
float FreqAutomationValueMapper::mapValue (double x, float* resolution)
{
	// The input is a position on a cubic scale from 20 to 20000 Hz; the result lies on a power
	// scale whose exponent k, about 0.23, puts 1000 Hz at 0.5. For x = 0.366 the cube is about
	// 0.049, f about 1000 and the result about 0.5.
	double f = 20.0 + 19980.0 * x * x * x;
	auto b = (float)((f - 20.0) / 19980.0);
	auto k = (float)(std::log (0.5) / std::log (980.0 / 19980.0));
	float result = std::pow (std::max (b, 0.0f), k);
	// The resolution is the length on the new scale of one frequency step, which grows from 0.1 Hz
	// at x = 0 to 5 Hz at x = 1.
	if (resolution)
		*resolution = std::pow ((float)std::max ((f + 4.9 * b + 0.1 - 20.0) / 19980.0, 0.0), k) - result;
	return result;
}

//------------------------------------------------------------------------
// KpxEqGraphic
//------------------------------------------------------------------------
KpxEqGraphic::KpxEqGraphic (KpxCtrlEQ* owner) : eq (owner), curve (new EqResponseCurve (2, 2))
{
	curve->setSampleRate (44100.0);
	// A graphic made by the class factory has no equaliser; it watches nothing, and its curve
	// queries return 1.
	if (!eq)
		return;
	eq->addDependent (this);
	eq->getChangedValue ().addDependent (this);
	if (UController* controller = UController::instance ())
	{
		controller->addIdleClient (this);
		idleClient = true;
	}
}

KpxEqGraphic::~KpxEqGraphic ()
{
	if (idleClient)
		if (UController* controller = UController::instance ())
			controller->removeIdleClient (this);
	detach ();
	delete curve;
}

// Called by the destructor and when the equaliser announces its end. Clearing eq makes a second
// call harmless and lets later point and curve queries fail instead of reaching a dead object.
void KpxEqGraphic::detach ()
{
	if (!eq)
		return;
	eq->getChangedValue ().removeDependent (this);
	eq->removeDependent (this);
	eq = nullptr;
}

tresult KpxEqGraphic::queryInterface (const TUID iid, void** obj)
{
	if (FUID (iid) == IKPXEQGraphic::iid || FUID (iid) == IKPXEQGraphic2::iid)
	{
		addRef ();
		*obj = static_cast<IKPXEQGraphic2*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (iid, obj);
}

tresult KpxEqGraphic::getDisplayPointCount (int32& count)
{
	// Until a curve is computed 256 is suggested; afterwards it is the last count asked for.
	count = pointCount > 0 ? pointCount : 256;
	return 0;
}

tresult KpxEqGraphic::getGainRange (float& min, float& max)
{
	min = -24.f;
	max = 24.f;
	return 0;
}

tresult KpxEqGraphic::getFrequencyRange (float& min, float& max)
{
	min = 20.f;
	max = 20000.f;
	return 0;
}

tresult KpxEqGraphic::getQRange (float& min, float& max)
{
	min = 0.3f;
	max = 12.f;
	return 0;
}

tresult KpxEqGraphic::getBandCount (int32& count)
{
	count = KpxCtrlEQ::kBandCount;
	return 0;
}

tresult KpxEqGraphic::getBandFrequencyRange (int32 band, float& min, float& max)
{
	static const float edges[5] = {0.f, 500.f, 5000.f, 10000.f, 20000.f};
	if (band < 0 || band > 3)
		return 1;
	min = edges[band];
	max = edges[band + 1];
	return 0;
}

tresult KpxEqGraphic::mapBandIndex (int32 index, int32& out)
{
	out = index;
	return 0;
}

tresult KpxEqGraphic::getBandPoint (int32 band, float& frequency, float& gain)
{
	if (!eq || band < 0 || band >= KpxCtrlEQ::kBandCount)
		return 1;
	UValue* on = eq->getNamedValue (KpxCtrlEQ::kOnRow + band);
	UValue* freq = eq->getNamedValue (KpxCtrlEQ::kFreqRow + band);
	UValue* level = eq->getNamedValue (KpxCtrlEQ::kGainRow + band);
	if (!on || on->getValue () == 0 || !freq || !level)
		return 1;
	// The value's own text is parsed, since the mapping from normalized position to frequency
	// belongs to the value.
	String text;
	freq->toString (text);
	double f = 0;
	if (!text.scanFloat (f, 0, true))
		return 1;
	frequency = (float)f;
	gain = ChannelEqBand::gain (level->getNormalized ());
	return 0;
}

int32 KpxEqGraphic::filterKind (int32 band, int32 type)
{
	return ChannelEqBand::kind (band, type);
}

// Multiplies one band's magnitude response into values, so bands called in turn combine as filters
// in series do. computeCurve must first have checked eq and sized response to pointCount, as
// neither is tested here. A band that is off or lacks a needed value leaves the curve as it is.
void KpxEqGraphic::applyBand (int32 band, float* values, double sampleRate)
{
	UValue* on = eq->getNamedValue (KpxCtrlEQ::kOnRow + band);
	UValue* freq = eq->getNamedValue (KpxCtrlEQ::kFreqRow + band);
	UValue* level = eq->getNamedValue (KpxCtrlEQ::kGainRow + band);
	UValue* width = eq->getNamedValue (KpxCtrlEQ::kQRow + band);
	if (!on || on->getValue () == 0 || !freq || !level || !width)
		return;
	String text;
	freq->toString (text);
	double f = 0;
	if (!text.scanFloat (f, 0, true))
		return;
	// No band can sit above half the sample rate: a 20000 Hz band at a rate of 32000 is drawn at
	// 16000.
	f = std::min (f, sampleRate * 0.5);
	float gain = ChannelEqBand::gain (level->getNormalized ());
	UValue* type = eq->getNamedValue (KpxCtrlEQ::kTypeRow + band);
	int32 kind = filterKind (band, type ? type->getValue () : 0);
	float q = ChannelEqBand::width (width->getNormalized ());
	curve->setBand (kind, (float)f, gain, q);
	float minimum = 0, maximum = 0;
	curve->computeResponse (response.data (), pointCount, minimum, maximum, 20.0, 20000.0);
	for (int32 i = 0; i < pointCount; i++)
	{
		float re = (float)response[(size_t)i].real (), im = (float)response[(size_t)i].imag ();
		values[i] *= std::sqrt (re * re + im * im);
	}
}

// Fills values with one band's curve, or with the product of all bands when band is negative. A
// count of zero or less fails too, but first frees the response buffer and resets the point count.
tresult KpxEqGraphic::computeCurve (int32 band, int32 count, float* values)
{
	if (!values || !eq || count <= 0)
	{
		if (count <= 0)
		{
			response.clear ();
			response.shrink_to_fit ();
			pointCount = 0;
		}
		return 1;
	}
	if (count != pointCount)
	{
		response.assign ((size_t)count, std::complex<double> ());
		pointCount = count;
	}
	std::fill (values, values + count, 1.f);
	TGTransport* transport = TGTransport::current ();
	double rate = transport && transport->getSampleRate () > 0 ? transport->getSampleRate () : 44100.0;
	curve->setSampleRate ((float)rate);
	for (int32 b = 0; b < KpxCtrlEQ::kBandCount; b++)
		if (band < 0 || band == b)
			applyBand (b, values, rate);
	// Turns linear magnitude into a share of 24 dB, since 20 / 24 = 0.8333. A boost of 12 dB has
	// magnitude 3.98 and log10 0.6, which gives 0.5; a curve with no band on is 0 throughout.
	for (int32 i = 0; i < count; i++)
		values[i] = std::log10 (values[i]) * 0.8333333f;
	return 0;
}

tresult KpxEqGraphic::getCurve (int32 count, float* values)
{
	return computeCurve (-1, count, values);
}

tresult KpxEqGraphic::getBandCurve (int32 band, int32 count, float* values)
{
	if (band < 0 || band >= KpxCtrlEQ::kBandCount)
		return 1;
	return computeCurve (band, count, values);
}

void KpxEqGraphic::updateFrom (CmObject* sender, int32 message)
{
	// Message 2 is the equaliser's farewell and ends the connection. Message 1 only sets a flag,
	// so any number of changes between two idle messages lead to one notification.
	if (message == 2 && eq && sender == eq)
		detach ();
	else if (message == 1)
		dirty = true;
}

int32 KpxEqGraphic::handleMessage (FMessage* message)
{
	if (!message || !message->hasId ("Idle"))
		return 0;
	if (dirty)
	{
		// Cleared before notifying, so a change that the notification itself causes is kept for
		// the next idle message.
		dirty = false;
		notifyChanged ();
	}
	return 1;
}

//------------------------------------------------------------------------
// KpxCtrlEQ
//------------------------------------------------------------------------
KpxCtrlEQ::KpxCtrlEQ ()
{
	setClassNameString ("EQ");
	spectrumDisplayViewCount.setValue (0);
	spectrumDisplayViewCount.setTarget (this, 0, false);
	// The order matters: the tags are asked of the loaded plug-in's controller, and updateActive
	// finds the bands' switches through the tags.
	loadPlugin (Kpx::kChannelEqClassId, nullptr);
	setDisplayName (u"EQ");
	buildParameterTags ();
	updateActive ();
}

KpxCtrlEQ::KpxCtrlEQ (const KpxCtrlEQ& other)
: KpxCtrlInternalEffect (other), changed (other.changed), active (other.active),
  spectrumDisplayViewCount (other.spectrumDisplayViewCount), parameterTags (other.parameterTags)
{
	// updateFrom recognises the counter by its address, so the copy's counter must report to the
	// copy.
	spectrumDisplayViewCount.setTarget (this, 0, false);
}

KpxCtrlEQ::~KpxCtrlEQ ()
{
	// Graphics let go while the values they depend on still live (the
	// object base announces the same too late: the members are gone then).
	notifyChanged (2);
	spectrumDisplayViewCount.setTarget (nullptr, 0, false);
}

tresult KpxCtrlEQ::queryInterface (const TUID iid, void** obj)
{
	if (FUID (iid) == IKPXEQGraphic::iid || FUID (iid) == IKPXEQGraphic2::iid)
	{
		// A controller that draws its own curve answers first.
		if (KpxEditController* edit = getController ())
			if (Kpx::IEditController* face = edit->getController ())
				if (face->queryInterface (iid, obj) == kResultOk)
					return kResultOk;
		// Each request that gets this far makes a new graphic, whose first reference goes to the
		// caller.
		auto* graphic = new KpxEqGraphic (this);
		*obj = static_cast<IKPXEQGraphic2*> (graphic);
		return kResultOk;
	}
	return KpxCtrlInternalEffect::queryInterface (iid, obj);
}

void KpxCtrlEQ::refreshParameterTags ()
{
	// The names' look-up is most of an EQ's state load; its answers are the
	// plug-in's while it stays loaded.
	if (tagsGeneration == 0 || tagsGeneration != getPluginGeneration ())
		buildParameterTags ();
}

void KpxCtrlEQ::buildParameterTags ()
{
	// Noted even when no controller is found and the table stays empty; refreshParameterTags then
	// tries again only once the generation changes, or while it is 0.
	tagsGeneration = getPluginGeneration ();
	parameterTags.clear ();
	tagsLookedUp = false;
	KpxEditController* edit = getController ();
	if (!edit || !edit->getController ())
		return;
	Kpx::IParameterNameLookup* lookup = nullptr;
	edit->getController ()->queryInterface (Kpx::IParameterNameLookup::iid.toTUID (), (void**)&lookup);
	tagsLookedUp = lookup != nullptr;
	auto find = [&] (const char8* name) {
		Kpx::ParamID id = 0;
		// A name the plug-in does not know gets -1, which still takes its place in the table so
		// that the positions after it stay right.
		return lookup->findParameterId (name, id) == kResultOk ? (int32)id + kFirstPluginTag : -1;
	};
	for (const KpxEqRow& row : kKpxEqBandRows)
		for (int32 b = 0; b < kBandCount; b++)
		{
			char name[40];
			std::snprintf (name, sizeof (name), row.name, (int)(b + 1));
			parameterTags.push_back (lookup ? find (name) : row.fallback + b);
		}
	for (const KpxEqRow& row : kKpxEqDeviceRows)
		parameterTags.push_back (lookup ? find (row.name) : row.fallback);
	if (lookup)
		lookup->release ();
	getValueByPath ("resetAll");
}

int32 KpxCtrlEQ::getNamedTag (int32 position) const
{
	return position >= 0 && position < (int32)parameterTags.size () ? parameterTags[(size_t)position] : -1;
}

// Gives null for a position outside the table and for a parameter the plug-in does not name, so
// callers must check the result.
UValue* KpxCtrlEQ::getNamedValue (int32 position)
{
	int32 tag = getNamedTag (position);
	return tag > 0 ? findParameterValue (tag) : nullptr;
}

UValue* KpxCtrlEQ::getValueByPath (const char8* path)
{
	if (!path)
		return nullptr;
	// Reads a one-based band number, one separator character of any kind and a suffix: band2/freq
	// gives number 2, b = 1 and position kFreqRow + 1. Suffixes match by their beginning, and a
	// band path that matches none goes on to the base class.
	if (kpxEqStartsWith (path, "band"))
	{
		char* end = nullptr;
		long number = std::strtol (path + 4, &end, 10);
		if (end != path + 4 && number >= 1 && number <= kBandCount && *end)
		{
			const char8* suffix = end + 1;
			int32 b = (int32)number - 1;
			struct Suffix
			{
				const char8* text;
				int32 row;
			};
			static const Suffix suffixes[] = {{"on", kOnRow},  {"gain", kGainRow}, {"freq", kFreqRow},
			                                  {"q", kQRow},    {"inv", kInverseRow}, {"type", kTypeRow}};
			for (const Suffix& s : suffixes)
				if (kpxEqStartsWith (suffix, s.text))
					return getNamedValue (s.row + b);
		}
	}
	if (std::strcmp (path, "inverse") == 0)
		return getNamedValue (kInverseAll);
	if (std::strcmp (path, "enableSpectrum") == 0)
		return getNamedValue (kEnableSpectrum);
	if (std::strcmp (path, "reset") == 0)
		return getNamedValue (kResetAll);
	if (std::strcmp (path, "changed") == 0)
		return &changed;
	if (std::strcmp (path, "active") == 0)
		return &active;
	if (std::strcmp (path, "spectrumDisplayViewCount") == 0)
		return &spectrumDisplayViewCount;
	return KpxCtrlInternalEffect::getValueByPath (path);
}

bool KpxCtrlEQ::queryFeature (const char8* name)
{
	if (!name)
		return false;
	// The number after hasEQ must be below 5: hasEQ4 is true, hasEQ5 is false, and hasEQ without a
	// number counts as 0 and is true.
	if (kpxEqStartsWith (name, "hasEQ"))
		return std::atoi (name + 5) < 5;
	if (std::strcmp (name, "hasOperator") == 0)
		return true;
	if (kpxEqStartsWith (name, "hasParam:"))
		return getValueByPath (name + 9) != nullptr;
	return KpxCtrlInternalEffect::queryFeature (name);
}

// active is 1 when at least one band is on and the device is not bypassed. Loading sets those
// values directly, so the load methods call this once they have finished.
void KpxCtrlEQ::updateActive ()
{
	int32 on = 0;
	for (int32 b = 0; b < kBandCount && !on; b++)
		if (UValue* value = getNamedValue (kOnRow + b))
			on = value->getValue () != 0 ? 1 : 0;
	UValue* bypass = KpxCtrlInternalEffect::getValueByPath ("bypass");
	active.setValue (bypass && bypass->getValue () != 0 ? 0 : on);
}

bool KpxCtrlEQ::settingsPassThrough ()
{
	// Every band off, as the plug-in holds its values: its "EqBand<n>:On"
	// parameters found through the names' table (a band it does not name,
	// or a plug-in without the names' look-up, never passes).
	refreshParameterTags ();
	KpxEditController* edit = getController ();
	Kpx::IEditController* face = edit ? edit->getController () : nullptr;
	if (!face || !tagsLookedUp)
		return false;
	for (int32 b = 0; b < kBandCount; b++)
	{
		const int32 tag = getNamedTag (kOnRow + b);
		// Written as a negated less-than so that a NaN also counts as not passing.
		if (tag < kFirstPluginTag || !(face->getParamNormalized (Kpx::ParamID (tag - kFirstPluginTag)) < 0.5))
			return false;
	}
	return true;
}

void KpxCtrlEQ::onValueEdited (KpxParamValue* value)
{
	KpxCtrlInternalEffect::onValueEdited (value);
	if (!value)
		return;
	int32 tag = value->getParameterTag ();
	UValue* bypass = KpxCtrlInternalEffect::getValueByPath ("bypass");
	bool onTag = bypass && bypass == value;
	for (int32 b = 0; b < kBandCount; b++)
		onTag = onTag || tag == getNamedTag (kOnRow + b);
	// Only the bypass and the bands' switches enter into active, so other edits skip the recount.
	if (onTag)
		updateActive ();
	setTouched ();
}

void KpxCtrlEQ::updateFrom (CmObject* sender, int32 message)
{
	if (sender == &spectrumDisplayViewCount)
	{
		if (UValue* spectrum = getValueByPath ("enableSpectrum"))
		{
			bool show = spectrum->getValue () == spectrum->getMin () && spectrumDisplayViewCount.getValue () > 0;
			spectrum->setValueAndNotify (show ? 1 : 0);
		}
		return;
	}
	KpxCtrlInternalEffect::updateFrom (sender, message);
	// Passes the update on to the graphics, which depend on changed as well as on the device.
	changed.notifyChanged (1);
}

void KpxCtrlEQ::setBandInt (int32 position, int32 value)
{
	if (UValue* target = getNamedValue (position))
	{
		target->setValue (value);
		if (auto* parameter = FCast<KpxParamValue> (target))
			hostChange (parameter);
	}
}

void KpxCtrlEQ::pulse (UValue* value)
{
	if (!value)
		return;
	// Fires a one-shot parameter: the step to 1 is announced, while the plain return to 0 lets the
	// next pulse be a change again.
	value->setValueAndNotify (1);
	value->setValue (0);
}

double KpxCtrlEQ::plainOf (int32 position)
{
	auto* value = FCast<KpxParamValue> (getNamedValue (position));
	return value ? normalizedToPlain (value->getParameterTag (), value->getNormalized ()) : 0.0;
}

//------------------------------------------------------------------------
// Stored forms
//------------------------------------------------------------------------
bool KpxCtrlEQ::storeAttributes (FAttributes& attributes)
{
	bool result = KpxCtrlInternalEffect::storeAttributes (attributes);
	UValue* bypass = KpxCtrlInternalEffect::getValueByPath ("bypass");
	attributes.setInt ("Bypass", bypass ? bypass->getValue () : 0);
	// The bands go in as plain values next to what the base class stores; loadAttributes reads
	// them only from a set without Plugin UID. Names and order must stay the same as in
	// writeStoredEntries.
	for (int32 b = 0; b < kBandCount; b++)
	{
		const StoredBand stored = storedBand (b);
		auto* band = new FAttributes;
		band->setInt ("Enable", stored.enable);
		band->setInt ("Type", stored.type);
		band->setFloat ("Gain", stored.gain);
		band->setFloat ("Freq", stored.freq);
		band->setFloat ("Q", stored.q);
		attributes.addSubAttributes ("Band", band);
	}
	return result;
}

bool KpxCtrlEQ::writeStoredEntries (FAttributeWriter& writer)
{
	// storeAttributes, straight.
	const bool result = KpxCtrlInternalEffect::writeStoredEntries (writer);
	UValue* bypass = KpxCtrlInternalEffect::getValueByPath ("bypass");
	writer.putInt ("Bypass", bypass ? bypass->getValue () : 0);
	writer.beginSetList ("Band");
	for (int32 b = 0; b < kBandCount; b++)
	{
		const StoredBand stored = storedBand (b);
		writer.beginSet ();
		writer.putInt ("Enable", stored.enable);
		writer.putInt ("Type", stored.type);
		writer.putFloat ("Gain", stored.gain);
		writer.putFloat ("Freq", stored.freq);
		writer.putFloat ("Q", stored.q);
		writer.end ();
	}
	writer.end ();
	return result;
}

bool KpxCtrlEQ::readStoredEntries (FAttributeReader& reader)
{
	// loadAttributes with "Plugin UID", straight.
	if (!KpxCtrlInternalEffect::readStoredEntries (reader))
		return false;
	// Reading the base entries may have loaded the plug-in anew, so the tags are checked before
	// updateActive uses them.
	refreshParameterTags ();
	FUID loaded;
	if (getClassId (loaded) && loaded == Kpx::kChannelEqClassId)
		setDisplayName (u"EQ");
	setOn (true);
	updateActive ();
	return true;
}

KpxCtrlEQ::StoredBand KpxCtrlEQ::storedBand (int32 b)
{
	UValue* on = getNamedValue (kOnRow + b);
	UValue* q = getNamedValue (kQRow + b);
	// Q is stored as a share of 36: position 0 gives 0.33 / 36, about 0.0092, and position 1 gives
	// 36 / 36 = 1. loadAttributes holds the inverse, so the two formulas must change together.
	return {on && on->getValue () != 0 ? 1 : 0, (int64)plainOf (kTypeRow + b), plainOf (kGainRow + b),
	        plainOf (kFreqRow + b), q ? (q->getNormalized () * 35.67 + 0.33) / 36.0 : 0.33};
}

bool KpxCtrlEQ::loadAttributes (FAttributes& attributes)
{
	// A set with Plugin UID restores the plug-in's state through the base class, and its Band
	// entries are not read here. Without it the bands are set one by one from their plain values.
	if (attributes.hasAttribute ("Plugin UID"))
	{
		restoreNodeAttributes (attributes, 0);
		refreshParameterTags ();
		FUID loaded;
		if (getClassId (loaded) && loaded == Kpx::kChannelEqClassId)
			setDisplayName (u"EQ");
	}
	else
	{
		int32 bypassOn = 0;
		attributes.getInt32 ("Bypass", bypassOn);
		if (UValue* bypass = KpxCtrlInternalEffect::getValueByPath ("bypass"))
			bypass->setNormalizedAndNotify (bypassOn ? 1.f : 0.f, true);
		// Bands are matched by order alone: the first Band entry sets band 1. A shorter list
		// leaves the remaining bands as they were.
		attributes.resetList ("Band");
		for (int32 b = 0; b < kBandCount; b++)
		{
			FAttributes* band = attributes.nextSubAttributes ("Band");
			if (!band)
				break;
			int32 number = 0;
			if (band->getInt32 ("Enable", number))
				setBandInt (kOnRow + b, number);
			if (band->getInt32 ("Type", number))
				setBandInt (kTypeRow + b, number);
			double x = 0;
			// Gain spans -24 to 24 dB over the normalized range: 0 gives 0.5 and 6 gives 0.625.
			if (UValue* gain = getNamedValue (kGainRow + b); gain && band->getDouble ("Gain", x))
				gain->setNormalizedAndNotify ((float)((x + 24.0) / 48.0), true);
			if (UValue* freq = getNamedValue (kFreqRow + b); freq && band->getDouble ("Freq", x))
			{
				char text[64];
				std::snprintf (text, sizeof (text), "%f", x);
				freq->fromString (String (text).text16 ());
			}
			if (UValue* q = getNamedValue (kQRow + b); q && band->getDouble ("Q", x))
				q->setNormalizedAndNotify ((float)((x * 36.0 - 0.33) / 35.67), true);
			band->release ();
		}
	}
	setOn (true);
	updateActive ();
	return true;
}

// Reads a block made of version, size, band count, the bands, one float and the bypass. The stream
// holds no names, so the reads must keep this order. A negative size or a version above 1000 is
// refused before any value changes.
bool KpxCtrlEQ::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	int32 version = 0, size = 0;
	if (!stream->readInt32 (version) || version > 1000 || !stream->readInt32 (size) || size < 0)
		return false;
	// The size counts from this point. With start 108 and size 96 the final seek goes to 204, so
	// what follows is read from the right place even when the bands broke off early or the block
	// holds more than is read.
	int64 start = stream->tell ();
	int32 bands = 0;
	stream->readInt32 (bands);
	bands = std::clamp (bands, 0, kBandCount);
	for (int32 b = 0; b < bands; b++)
	{
		int32 on = 0, type = 0, gain = 0, q = 0;
		float frequency = 0;
		if (!stream->readInt32 (on) || !stream->readInt32 (type) || !stream->readInt32 (gain) ||
		    !stream->readFloat (frequency) || !stream->readInt32 (q))
			break;
		setBandInt (kOnRow + b, on);
		setBandInt (kTypeRow + b, kpxEqTypeFromCode (type));
		setBandInt (kGainRow + b, gain);
		if (UValue* freq = getNamedValue (kFreqRow + b); freq && std::isfinite (frequency))
		{
			// The stored number is taken as a linear position between 20 and 20000 and then cubed:
			// 10010 gives x = 0.5, a cube of 0.125 and the text 2517.5. A number that is not
			// finite leaves the value alone.
			float x = (frequency - 20.f) / 19980.f;
			float cube = x * x * x;
			char text[64];
			std::snprintf (text, sizeof (text), "%.1f", 20.0 + 19980.0 * (double)cube);
			freq->fromString (String (text).text16 ());
		}
		setBandInt (kQRow + b, q);
	}
	float unused = 0;
	stream->readFloat (unused);
	int32 bypassOn = 0;
	if (stream->readInt32 (bypassOn))
		if (UValue* bypass = KpxCtrlInternalEffect::getValueByPath ("bypass"))
			bypass->setNormalizedAndNotify (bypassOn ? 1.f : 0.f, true);
	// the block's end, never past the stream's
	int64 total = stream->seek (0, 2);
	stream->seek (std::min<int64> (start + size, total), 0);
	updateActive ();
	return archive.checkStatus () == 0;
}

// Reads the same band fields as load in another layout: band count and bypass come first, each
// band carries two more floats, and there is no version or size. The stored frequency is used as
// it is, without the cube.
bool KpxCtrlEQ::loadChannelSettings (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	int32 bands = 0, bypassOn = 0;
	if (!stream->readInt32 (bands) || !stream->readInt32 (bypassOn))
		return false;
	bands = std::clamp (bands, 0, kBandCount);
	if (UValue* bypass = KpxCtrlInternalEffect::getValueByPath ("bypass"))
		bypass->setNormalizedAndNotify (bypassOn ? 1.f : 0.f, true);
	for (int32 b = 0; b < bands; b++)
	{
		int32 on = 0, type = 0, gain = 0, q = 0;
		float frequency = 0, unused = 0;
		// The two unused floats must still be read, or the next band would start in the wrong
		// place.
		if (!stream->readInt32 (on) || !stream->readInt32 (type) || !stream->readInt32 (gain) ||
		    !stream->readFloat (frequency) || !stream->readInt32 (q) || !stream->readFloat (unused) ||
		    !stream->readFloat (unused))
			break;
		setBandInt (kOnRow + b, on);
		setBandInt (kTypeRow + b, kpxEqTypeFromCode (type));
		setBandInt (kGainRow + b, gain);
		if (auto* freq = FCast<UFloatValue> (getNamedValue (kFreqRow + b)); freq && std::isfinite (frequency))
		{
			char text[64];
			std::snprintf (text, sizeof (text), "%.1f", (double)frequency);
			freq->fromString (String (text).text16 ());
		}
		setBandInt (kQRow + b, q);
	}
	updateActive ();
	return archive.checkStatus () == 0;
}

//------------------------------------------------------------------------
// Sections: copy, paste, drop
//------------------------------------------------------------------------
int32 KpxCtrlEQ::sectionBand (const char8* section)
{
	// Turns a one-based section name into a zero-based band: 3 gives 2. A missing, empty,
	// non-numeric or out-of-range name gives -1, which the callers take as the whole equaliser.
	if (!section || !*section)
		return -1;
	char* end = nullptr;
	long number = std::strtol (section, &end, 10);
	if (end == section || number < 1 || number > kBandCount)
		return -1;
	return (int32)number - 1;
}

bool KpxCtrlEQ::copySection (FAttributes& attributes, const char8* section, bool clear)
{
	int32 b = sectionBand (section);
	if (b < 0)
	{
		bool stored = storeAttributes (attributes);
		if (stored && clear)
			pulse (getNamedValue (kResetAll));
		return stored;
	}
	// The band index travels with the set, because pasteSection accepts the set only for the same
	// band.
	attributes.setInt ("Band", b);
	UValue* on = getNamedValue (kOnRow + b);
	attributes.setInt ("Enable", on && on->getValue () != 0 ? 1 : 0);
	if (clear && on)
		on->setValueAndNotify (0);
	struct Field
	{
		const char8* name;
		int32 row;
	};
	static const Field fields[] = {{"Freq", kFreqRow}, {"Gain", kGainRow}, {"Q", kQRow}, {"Type", kTypeRow}};
	for (const Field& field : fields)
		if (UValue* value = getNamedValue (field.row + b))
		{
			String text;
			value->toString (text);
			attributes.setString (field.name, text);
			if (clear)
				value->resetToDefault ();
		}
	return true;
}

bool KpxCtrlEQ::pasteSection (FAttributes& attributes, const char8* section)
{
	int32 b = sectionBand (section);
	int32 stored = -1;
	if (!attributes.getInt32 ("Band", stored))
		stored = -1;
	// Checked before anything is written. A set copied from section 2 holds Band 1 and is refused
	// by section 3, whose index is 2. A set without a band number counts as -1 and fits only the
	// whole equaliser.
	if (stored != b)
		return false;
	if (b < 0)
	{
		// Rewinds the set so that the same content can be pasted more than once.
		attributes.resetCursors ();
		return loadAttributes (attributes);
	}
	static const std::pair<const char8*, int32> fields[] = {
	    {"Freq", kFreqRow}, {"Gain", kGainRow}, {"Q", kQRow}, {"Type", kTypeRow}};
	for (const auto& field : fields)
	{
		String text;
		if (attributes.getString (field.first, text))
			if (UValue* value = getNamedValue (field.second + b))
				value->fromString (text.text16 ());
	}
	int32 enable = 0;
	if (attributes.getInt32 ("Enable", enable))
		if (UValue* on = getNamedValue (kOnRow + b))
			on->setNormalizedAndNotify (enable ? 1.f : 0.f, true);
	return true;
}

void KpxCtrlEQ::menuForBand (UMenu& menu, int32 band)
{
	auto titled = [] (const char8* format, int32 number) {
		String title;
		title.formatWide (String (getTranslatedLiteral (format)).text16 (), (int)number);
		return title;
	};
	if (band >= 0)
	{
		menu.appendCommandItem ("Edit", "Activate/Deactivate", titled ("Activate EQ Band %d", band + 1).text16 ());
		menu.appendCommandItem ("Edit", "Flip/Invert", titled ("Invert EQ Band %d", band + 1).text16 ());
		menu.appendItem (UMenu::kSeparatorTitle, 0, nullptr);
		menu.appendCommandItem ("Edit", "Copy", getTranslatedLiteral ("Copy EQ Band"));
		UMenuItem* paste = menu.appendCommandItem ("Edit", "Paste", getTranslatedLiteral ("Paste EQ Band"));
		KpxMixerClipboard* clipboard = KpxMixerClipboard::instance ();
		int32 held = -1;
		if (clipboard && clipboard->getContent ())
			if (!clipboard->getContent ()->getInt32 ("Band", held))
				held = -1;
		// Paste needs a band set on the clipboard that came from this same band, which is what
		// pasteSection accepts.
		if (paste && (!clipboard || clipboard->getKind () != kClipboardBandKind || held != band))
			paste->setEnabled (false);
		menu.appendItem (UMenu::kSeparatorTitle, 0, nullptr);
		menu.appendCommandItem ("Edit", "Delete", getTranslatedLiteral ("Clear EQ Band"));
		return;
	}
	if (UValue* bypass = KpxCtrlInternalEffect::getValueByPath ("bypass"))
		menu.appendCommandItem ("Edit", "Activate/Deactivate",
		                        getTranslatedLiteral (bypass->getValue () > 0 ? "Activate EQ" : "Deactivate EQ"));
	menu.appendCommandItem ("Edit", "Flip/Invert", getTranslatedLiteral ("Invert EQ Settings"));
	menu.appendCommandItem ("Preset", "Open Browser", getTranslatedLiteral ("Open Preset Browser"));
	menu.appendItem (UMenu::kSeparatorTitle, 0, nullptr);
	fillContextMenu (menu, nullptr);
}

bool KpxCtrlEQ::interpretBand (const char8* name, int32 band, bool onlyCheck)
{
	auto is = [&] (const char8* text) { return std::strcmp (name, text) == 0; };
	bool known = is ("Flip/Invert") ||
	             (band >= 0 && (is ("Activate/Deactivate") || is ("Reset to Default") || is ("Copy") || is ("Paste")));
	// A mere check ends here and changes nothing. For the whole equaliser only Flip/Invert is
	// known; other actions return false, and handleMessage passes them on to the base class.
	if (!known || onlyCheck)
		return known;
	if (is ("Activate/Deactivate"))
	{
		if (UValue* on = getNamedValue (kOnRow + band))
			on->setValueAndNotify (on->getValue () ? 0 : 1);
	}
	else if (is ("Flip/Invert"))
		pulse (band >= 0 ? getNamedValue (kInverseRow + band) : getNamedValue (kInverseAll));
	else if (is ("Reset to Default"))
	{
		for (int32 row : {kFreqRow, kGainRow, kQRow})
			if (UValue* value = getNamedValue (row + band))
				value->resetToDefault ();
	}
	else if (is ("Copy"))
	{
		char section[16];
		std::snprintf (section, sizeof (section), "%d", (int)(band + 1));
		auto* set = new FAttributes;
		KpxMixerClipboard* clipboard = KpxMixerClipboard::instance ();
		// The clipboard takes over the set's reference; only a set it did not get is released
		// here.
		if (clipboard && copySection (*set, section, false))
			clipboard->set (kClipboardBandKind, set);
		else
			set->release ();
	}
	else if (is ("Paste"))
	{
		char section[16];
		std::snprintf (section, sizeof (section), "%d", (int)(band + 1));
		if (KpxMixerClipboard* clipboard = KpxMixerClipboard::instance ())
			if (FAttributes* content = clipboard->getContent ())
				pasteSection (*content, section);
	}
	return true;
}

// Context menus and actions are answered only for in-place messages, and a missing or invalid
// sectionID means the whole equaliser. What is not handled falls through to the base class.
int32 KpxCtrlEQ::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	int32 band = sectionBand (message->getString8 ("sectionID"));
	bool inPlace = message->getInt ("InPlace") != 0;
	if (inPlace && message->hasId ("ContextMenu"))
		if (auto* menu = FCast<UMenu> (message->getCmObject ("Menu")))
		{
			menuForBand (*menu, band);
			return 1;
		}
	bool check = message->hasId ("CanInterpret");
	if (inPlace && (check || message->hasId ("Interpret")))
		if (auto* action = FCast<GAction> (message->getCmObject ("Action")))
			if (String (action->getCategory ()) == String ("Edit"))
				if (interpretBand (String (action->getName ()).text8 (), band, check))
					return 1;
	if (message->hasId ("Section Drop"))
	{
		auto* source = FCast<KpxCtrlEQ> (message->getCmObject ("sourceDevice"));
		// A drop from another kind of device, or from this same device, changes nothing but counts
		// as handled.
		if (!source || source == this)
			return 1;
		auto set = IPtr<FAttributes>::adopt (new FAttributes);
		if (source->copySection (*set, message->getString8 ("sourceID"), message->getInt ("duplicate") != 1))
			pasteSection (*set, message->getString8 ("destID"));
		return 1;
	}
	return KpxCtrlInternalEffect::handleMessage (message);
}

//------------------------------------------------------------------------
// Automation and presets
//------------------------------------------------------------------------
bool KpxCtrlEQ::collectAutomatedValues (int32 kind, int32 tag, std::vector<UValue*>& collector)
{
	if (kind == 1)
		return false;
	int32 position = -1;
	// Only the rows ahead of the inverse row are searched, so inverse and device-wide parameters
	// have no companions. With four bands the gain of band 3 is at position 2 * 4 + 2 = 10, and 10
	// % 4 = 2 gives the band back, whose other automatable values are then collected.
	for (int32 i = 0; i < kInverseRow && position < 0; i++)
		if (getNamedTag (i) == tag)
			position = i;
	if (position < 0)
		return false;
	int32 b = position % kBandCount;
	for (int32 row : {kTypeRow, kOnRow, kGainRow, kFreqRow, kQRow})
		if (auto* value = FCast<KpxParamValue> (getNamedValue (row + b)))
			if (value->getParameterTag () != tag && value->isAutomatable ())
				collector.push_back (value);
	return true;
}

bool KpxCtrlEQ::resolveOlderAutomationTag (int32 tag, int32& found, KpxUnitNode** unit, bool* frequency)
{
	found = -1;
	// The range holds 20 tags, five rows of four bands. Tag 4130 has index 11, so 11 / 4 = 2 picks
	// the gain row and 11 % 4 = 3 the fourth band. Outside the range unit and frequency are left
	// untouched.
	if (tag < 4119 || tag > 4138)
		return false;
	static const int32 rows[5] = {kOnRow, kTypeRow, kGainRow, kFreqRow, kQRow};
	int32 index = tag - 4119;
	int32 row = rows[index / kBandCount];
	int32 b = index % kBandCount;
	if (frequency)
		*frequency = row == kFreqRow;
	found = getNamedTag (row + b);
	if (unit)
	{
		*unit = nullptr;
		// A value in a unit of its own gets that unit's node; a unit id of 0, or one that is not
		// found, falls back to the root.
		if (KpxUnitNode* root = getRootUnit ())
			if (auto* value = FCast<KpxParamValue> (getNamedValue (row + b)))
			{
				KpxUnitNode* holder =
				    value->getUnitId () > 0 ? root->findUnitNodeByKey (std::to_string (value->getUnitId ()).c_str (), true)
				                            : nullptr;
				*unit = holder ? holder : root;
			}
	}
	return found > 0;
}

FAttributes* KpxCtrlEQ::createPreset ()
{
	auto* set = new FAttributes;
	storeAttributes (*set);
	set->makeOwnedCopies ();
	return set;
}

bool KpxCtrlEQ::applyPreset (FAttributes* attributes)
{
	if (!attributes)
		return false;
	attributes->resetCursors ();
	updateActive ();
	return restoreNodeAttributes (*attributes, 1);
}

CmObject* KpxCtrlEQ::createSubView (CmObject* element, CmObject* description)
{
	for (const char8* name : {"ChannelEQDisplay", "InspectorEqDisplay", "MixerPanelEqDisplay"})
		if (EquipmentDisplayBase::isElementNamed (element, name))
			return createCurveDisplay (element);
	if (!EquipmentDisplayBase::isElementNamed (element, "EqualizerDisplay"))
		return KpxCtrlInternalEffect::createSubView (element, description);
	// Asking through queryInterface lets a plug-in that draws its own curve supply the graphic.
	// Such a graphic need not be a CmObject, and watched is then null.
	void* found = nullptr;
	if (queryInterface (IKPXEQGraphic2::iid, &found) != kResultOk || !found)
		return nullptr;
	auto graphic = IPtr<IKPXEQGraphic2>::adopt (static_cast<IKPXEQGraphic2*> (found));
	auto* watched = dynamic_cast<CmObject*> (graphic.get ());
	return EquipmentDisplayBase::takeElement (new EqualizerDisplay (EquipmentDisplayBase::elementRect (element), this, watched, graphic.get ()), element);
}

KpxEqDisplay* KpxCtrlEQ::createCurveDisplay (CmObject* element)
{
	// The small curve: the background picture's size, else 120 x 70, at the
	// position the skin gives.
	auto* node = dynamic_cast<FViewNode*> (USkinElement::nodeOf (element));
	const URect at = EquipmentDisplayBase::elementRect (element);
	UBitmap* background = nullptr;
	UBitmap* overlay = nullptr;
	int32 flags = 0;
	if (node)
	{
		if (const char8* name = getXmlAttribute (node->attributes, "background"))
			background = UIWizard::findCurrentBitmap (name);
		if (const char8* name = getXmlAttribute (node->attributes, "overlay"))
			overlay = UIWizard::findCurrentBitmap (name);
		flags = KpxEqDisplay::flagsFromOptions (getXmlAttribute (node->attributes, "options"));
	}
	const int32 w = background ? background->getWidth () : 120;
	const int32 h = background ? background->getHeight () : 70;
	return new KpxEqDisplay (URect (at.left, at.top, at.left + w, at.top + h), background, overlay, UPoint (0, 0), kBandCount, this, flags);
}
