/*
 * Turns the number of matching ports into a list of bus layouts, and a chosen layout back into an
 * attribute tree for the mixer. The constructor and the registry's notification both run
 * buildPresets, which leaves the arithmetic to buildPresetList. applyPreset collects the ports
 * afresh and lets makeConfiguration deal them out to the buses. An index is a plain position in
 * the presets vector, so one kept across a port change may mean another layout.
 */
#include "mixer/kpxstdpresethook.h"

#include "engine/bus/kpxoptiroxbus.h"
#include "mixer/kpxmixerdevice.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/applicationservices.h"
#include "core/queryface.h"
#include "devices/ports/pport.h"
#include "devices/ports/pportquery.h"
#include "storage/fattributes.h"

namespace {

String presetName (const char8* templ, int32 a, int32 b = 0)
{
	String name;
	name.format (templ, (int)a, (int)b);
	name.toWideString ();
	return name;
}

// Stereo masks go in before mono ones, and ports are later dealt out in this order: with 5 ports,
// "1 x Stereo + 3 x Mono" puts ports 0 and 1 on the stereo bus and 2 to 4 on the mono buses.
void addPreset (std::vector<KpxStdPreset>& list, int32 stereo, int32 mono, String name)
{
	KpxStdPreset preset;
	preset.buses.assign ((size_t)stereo, KpxStdPresetHook::kStereoMask);
	preset.buses.insert (preset.buses.end (), (size_t)mono, KpxStdPresetHook::kMonoMask);
	preset.name = std::move (name);
	list.push_back (std::move (preset));
}

} // namespace

KpxStdPresetHook::KpxStdPresetHook (KPXMixerDevice* theMixer, bool inputPage) : mixer (theMixer), inputs (inputPage)
{
	buildPresets ();
	PPortRegistry::instance ()->addListener (this);
}

KpxStdPresetHook::~KpxStdPresetHook ()
{
	// The registry was handed this object; leaving it here keeps portChanged from reaching a
	// destroyed hook.
	PPortRegistry::instance ()->removeListener (this);
}

tresult KpxStdPresetHook::queryInterface (const TUID _iid, void** obj)
{
	if (answerFace<IPresetValueHook> (this, _iid, obj))
		return kResultOk;
	return FObject::queryInterface (_iid, obj);
}

void KpxStdPresetHook::buildPresetList (int32 n, std::vector<KpxStdPreset>& list)
{
	list.clear ();
	if (n <= 0)
		return;
	const int32 half = n / 2;
	if (n > 3)
		addPreset (list, 1, 0, String (getTranslatedLiteral ("Stereo")));
	// For n = 70 the step is 2 and half is 35: c runs 1, 2, 4 and on to 34, where 34 + 2 would
	// pass 35, so 35 is taken last. For n = 1 half is 0 and only "1 x Mono" is added.
	const int32 step = n < 64 ? 1 : n / 32;
	for (int32 c = 1; c <= half;)
	{
		const int32 mono = n - 2 * c;
		addPreset (list, c, mono, mono < 1 ? presetName ("%d x Stereo", c) : presetName ("%d x Stereo + %d x Mono", c, mono));
		if (c == 1)
			c = 2;
		else if (c < half && half < c + step)
			c = half;
		else
			c += step;
	}
	addPreset (list, 0, n, presetName ("%d x Mono", n));
}

void KpxStdPresetHook::collectPorts (bool inputPage, std::vector<PPort*>& ports)
{
	ports.clear ();
	// An input bus reads the ports that bring audio out of the interface.
	PPortQuery query (inputPage ? PPortQuery::kOutputs : PPortQuery::kInputs, "audio");
	query.excludeKinds ("merged");
	std::vector<PPort*> all;
	PPortRegistry::instance ()->collectMatchingPorts (query, all);
	for (PPort* port : all)
		if (!FCast<KpxTiroxBusPin> (port))
			ports.push_back (port);
}

void KpxStdPresetHook::buildPresets ()
{
	std::vector<PPort*> ports;
	collectPorts (inputs, ports);
	buildPresetList (static_cast<int32> (ports.size ()), presets);
}

const char16* KpxStdPresetHook::getPresetName (int32 index) const
{
	return index >= 0 && index < getPresetCount () ? presets[(size_t)index].name.text16 () : nullptr;
}

void KpxStdPresetHook::makeConfiguration (const KpxStdPreset& preset, const std::vector<PPort*>& ports,
                                          FAttributes& attributes)
{
	size_t next = 0;
	int32 stereoNumber = 0;
	int32 monoNumber = 0;
	int32 otherNumber = 0;
	for (uint64 mask : preset.buses)
	{
		ASpeakerArrangement shape;
		shape.setSpeakerMask (mask);
		auto set = adoptPtr (new FAttributes);
		String name (shape.getTypeName () ? shape.getTypeName () : u"");
		// A lone bus keeps the plain type name. Two stereo buses and a mono one are numbered 1, 2
		// and 1.
		if (preset.buses.size () > 1)
		{
			const int32 number =
			    mask == kStereoMask ? ++stereoNumber : mask == kMonoMask ? ++monoNumber : ++otherNumber;
			String numbered;
			numbered.formatWide (u"%s %d", name.text16 (), (int)number);
			name = numbered;
		}
		set->setText16 ("BusName", name.text16 ());
		set->setInt ("SpeakerArr", shape.getType ());
		for (int32 speaker = 0; speaker < shape.countSpeakers (); speaker++)
		{
			auto connection = adoptPtr (new FAttributes);
			connection->setInt ("Speaker", shape.getSpeakerType (speaker));
			PPortID id;
			if (next < ports.size () && ports[next] && ports[next]->getPortID (id))
				connection->setText16 ("PortId", String (id.text8 ()).text16 ());
			// Moves on even when no ID was written, so a port without one leaves a gap and later
			// speakers keep their own ports.
			next++;
			set->addSubAttributes ("Connections", connection.detach ());
		}
		attributes.addSubAttributes ("Busses", set.detach ());
	}
}

bool KpxStdPresetHook::applyPreset (int32 index, UPresetListValue* value)
{
	std::vector<PPort*> ports;
	collectPorts (inputs, ports);
	if (index < 0 || index >= getPresetCount () || ports.empty () || !mixer)
		return true;
	auto attributes = adoptPtr (new FAttributes);
	makeConfiguration (presets[(size_t)index], ports, *attributes);
	if (value)
	{
		// No stored configuration is the current one now.
		value->setValue (-1);
		value->notifyChanged ();
	}
	// The page hears of it only when the mixer reports success; the menu value is already -1 by
	// then either way.
	if (mixer->applyBusConfiguration (*attributes, inputs, false) && applied)
		applied (appliedContext);
	return true;
}

void KpxStdPresetHook::portChanged (IPort*, int32 code)
{
	if (code == PPortRegistry::kPortsChanged || code == PPortRegistry::kVisibilityChanged)
		buildPresets ();
}
