// The mixer's windows by kind, and the studio panels that ask for them. The
// windows themselves are the editors' (editors/mixer/kpxmixerwindows.cpp
// installs their maker at start-up). Main thread.
#include "mixer/kpxmixerdevice.h"

#include "engine/bus/kpxopbus.h"
#include "mixer/kpxchannel.h"

#include "components/applicationservices.h"
#include "devices/studio/pstudio.h"

#include <utility>

namespace {

// While this is null, createView goes straight to PMixerDevice::createView.
KPXMixerDevice::WindowMaker gMixerWindowMaker = nullptr;

// The panel callbacks receive a plain PDevice, so the cast checks its class first; a device that
// is no KPXMixerDevice gives no panel.
CmObject* makePanel (PDevice* device, int32 kind)
{
	auto* mixer = FCast<KPXMixerDevice> (static_cast<CmObject*> (device));
	return mixer ? mixer->createView (kind) : nullptr;
}

} // namespace

// Hands back the maker it replaces, so a caller can put that one back later; null uninstalls.
KPXMixerDevice::WindowMaker KPXMixerDevice::setWindowMaker (WindowMaker maker)
{
	return std::exchange (gMixerWindowMaker, maker);
}

CmObject* KPXMixerDevice::createView (int32 kind)
{
	// A maker may decline a kind by returning null, and the base class is then asked for the same
	// kind.
	if (gMixerWindowMaker)
		if (CmObject* made = gMixerWindowMaker (this, kind))
			return made;
	return PMixerDevice::createView (kind);
}

void KPXMixerDevice::registerPanels (PStudio* studio)
{
	if (!studio || !studio->arePanelsOffered ())
		return;
	studio->registerDevicePanelFunction ("KPX Performance", getTranslatedLiteral ("KPX Performance"), this,
	                                     [] (PDevice* device, const char16*) {
		                                     return makePanel (device, kPerformanceWindowKind);
	                                     });
	// With a kNumSynthFx count of 0 only the performance panel is registered.
	if (KpxEditionFeatures::getCount ("kNumSynthFx") > 0)
		studio->registerDevicePanelFunction ("KPX Instruments", getTranslatedLiteral ("KPX Instruments"), this,
		                                     [] (PDevice* device, const char16*) {
			                                     return makePanel (device, kInstrumentsWindowKind);
		                                     });
}
