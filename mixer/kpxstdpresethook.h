// The standard bus configurations of the connections window's Inputs and
// Outputs pages: worked out from the audio ports of the page's direction
// present now, offered after the stored configurations in the page's preset
// menu. For n ports: "Stereo" (one stereo bus, when n > 3), then c stereo
// buses and the remaining n - 2c mono buses for c = 1, 2 and on in steps
// (1 below 64 ports, else n / 32, the last step ending at n / 2), named
// "c x Stereo" or "c x Stereo + m x Mono", and last "n x Mono".
//
// Applying one gives the mixer a configuration of those buses (names after
// the arrangement, numbered per kind when there are several), the ports
// taken in the registry's order, speaker by speaker; the mixer rebuilds the
// page's direction from it. The hook follows the registry: ports coming,
// going or shown/hidden build the list anew.
//
// Main thread only.
#pragma once

#include "devices/ports/pportregistry.h"
#include "ui/menus/upresetlistvalue.h"

#include "core/fobject.h"
#include "core/fstring.h"

#include <vector>

class FAttributes;
class KPXMixerDevice;
class PPort;

/** One standard configuration: a speaker mask per bus, and its menu text. */
struct KpxStdPreset
{
	std::vector<uint64> buses; ///< 3: stereo, 0x80000: mono
	String name;
};

class KpxStdPresetHook : public FObject, public IPresetValueHook, public IPortRegistryNotification
{
public:
	static constexpr uint64 kStereoMask = 3;
	static constexpr uint64 kMonoMask = 0x80000;

	/** What applying changed: the page redraws. */
	using AppliedCallback = void (*) (void* context);

	/** The presets of the inputs (or outputs) ports present now; a listener
	 * of the port registry until it goes. */
	KpxStdPresetHook (KPXMixerDevice* mixer, bool inputs);
	~KpxStdPresetHook () override;
	KpxStdPresetHook (const KpxStdPresetHook&) = delete;
	KpxStdPresetHook& operator= (const KpxStdPresetHook&) = delete;

	/** The mixer leaves (the page goes first): nothing is applied after. */
	void detach () { mixer = nullptr; applied = nullptr; }
	void setAppliedCallback (AppliedCallback callback, void* context)
	{
		applied = callback;
		appliedContext = context;
	}

	/** The list anew from the ports present now. */
	void buildPresets ();
	const std::vector<KpxStdPreset>& getPresets () const { return presets; }
	int32 getPresetCount () const { return static_cast<int32> (presets.size ()); }
	/** The name, null outside the list. */
	const char16* getPresetName (int32 index) const;
	/** The configuration applied for the page's direction (see the top);
	 * nothing for an index outside or without ports. Always true. */
	bool applyPreset (int32 index, UPresetListValue* value);

	/** The presets for a number of ports (none for 0). */
	static void buildPresetList (int32 portCount, std::vector<KpxStdPreset>& list);
	/** The "Busses" of a preset over the ports, in order (surplus speakers
	 * get no "PortId"). */
	static void makeConfiguration (const KpxStdPreset& preset, const std::vector<PPort*>& ports, FAttributes& attributes);
	/** The audio ports of the direction the page's buses connect to, in the
	 * registry's order (bus pins and merged ports left out). */
	static void collectPorts (bool inputs, std::vector<PPort*>& ports);

	//--- IPresetValueHook
	int32 countEntries () override { return getPresetCount (); }
	const char16* getEntryTitle (int32 index) override { return getPresetName (index); }
	void performEntry (int32 index, UPresetListValue& value) override { applyPreset (index, &value); }
	//--- IPortRegistryNotification: ports registered, gone, shown or hidden
	void portChanged (IPort* port, int32 code) override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

private:
	KPXMixerDevice* mixer;
	bool inputs;
	std::vector<KpxStdPreset> presets;
	AppliedCallback applied = nullptr;
	void* appliedContext = nullptr;
};
