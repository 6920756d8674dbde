// The mixer's preferences and the conversion between them and the device.
// Main thread.
#include "mixer/kpxmixerdevice.h"

#include "mixer/kpxchannel.h"
#include "engine/channel/kpxprocesschannel.h"
#include "mixer/kpxpreviewaudiochannel.h"
#include "transport/solo/psolomanager.h"
#include "transport/tgtransport.h"

#include "components/applicationservices.h"
#include "core/onetimeprocedure.h"
#include "framework/preferences/gpreference.h"
#include "values/uintvalue.h"

#include <algorithm>
#include <cmath>

namespace {

// Atomic because the preference object writes it directly through its address, without a
// converter, while readers such as warnsOfOverloads load it.
std::atomic<bool> gOverloadWarnings {false};
// The preferences' choices while no mixer exists (they are loaded at
// start-up, before the mixer is made); a new mixer starts with them.
bool gMutePreSend = true;
// In seconds, whereas the preference counts whole milliseconds: 0.010 here is shown as 10.
double gDelayThreshold = 0.010;

/** Mirrors the solo manager's "mute the sources of a group" flag. */
void convertGroupSources (UValue* value, int32 pass)
{
	PSoloManager* solo = PSoloManager::instance ();
	if (!solo || !value)
		return;
	// Pass 1 carries the preference's value into the solo manager; any other pass reads the
	// manager's flag back as 0 or 1.
	if (pass == 1)
		solo->setMuteGroupSources (value->getValue () != 0);
	else
		value->setValue (solo->getMuteGroupSources () ? 1 : 0);
}

} // namespace

std::atomic<bool>& KPXMixerDevice::overloadWarnings ()
{
	return gOverloadWarnings;
}

bool KPXMixerDevice::warnsOfOverloads ()
{
	// The flag is tested first, so with warnings off the transport is not looked up at all. With
	// no current transport the answer is false.
	if (!gOverloadWarnings.load ())
		return false;
	TGTransport* transport = TGTransport::current ();
	return transport && transport->isRecording ();
}

void KPXMixerDevice::applyMutePreSendInMute (bool on)
{
	// An unchanged flag returns early, so the channels are not visited for nothing.
	if (on == mutePreSendInMute)
		return;
	// Stored before the loop because setSendMuteFlag gets no argument: a channel that asks the
	// mixer must already find the new state.
	mutePreSendInMute = on;
	for (int32 i = 0; i < countAllChannels (); i++)
		if (KPXChannel* channel = getChannel (i))
			channel->setSendMuteFlag ();
	// The preview channel is in no channel list, so the loop above misses it. It is null until
	// getPreviewChannel first makes it.
	if (previewChannel)
		previewChannel->setSendMuteFlag ();
}

void KPXMixerDevice::setDelayCompensationConstraint (bool constrained, double seconds)
{
	delayConstrained = constrained;
	// Negative, infinite and NaN thresholds become 0. There is no upper limit here; the 500 ms cap
	// is applied in convertPreference.
	delayThreshold = std::isfinite (seconds) ? std::max (0.0, seconds) : 0.0;
}

void KPXMixerDevice::takePreferredSettings ()
{
	// Plain copies that notify no channel, unlike applyMutePreSendInMute. The constraint switch is
	// left as it is.
	mutePreSendInMute = gMutePreSend;
	delayThreshold = gDelayThreshold;
}

void KPXMixerDevice::convertPreference (UValue* value, int32 pass)
{
	if (!value)
		return;
	KPXMixerDevice* mixer = getInstance ();
	const bool set = pass == 1;
	switch (value->getTag ())
	{
		// Shows the live mixer's threshold in preference to the stored one, rounded rather than
		// truncated, so that a product just below 25 still reads 25.
		case kDelayThresholdPreference:
			if (set)
			{
				// Clamped in milliseconds, then divided by a double: 25 gives 0.025, 9000 gives
				// 0.5 and -5 gives 0. Kept even when a mixer exists, so that a later one can take
				// it.
				gDelayThreshold = std::clamp (value->getValue (), 0, 500) / 1000.0;
				// The setter writes both members, so the current constraint state is passed back
				// to keep it unchanged.
				if (mixer)
					mixer->setDelayCompensationConstraint (mixer->isDelayCompensationConstrained (), gDelayThreshold);
			}
			else
				value->setValue (int32 (std::lround ((mixer ? mixer->getDelayCompensationThreshold () : gDelayThreshold) * 1000.0)));
			break;
		case kMutePreSendPreference:
			if (set)
			{
				gMutePreSend = value->getValue () != 0;
				if (mixer)
					mixer->applyMutePreSendInMute (gMutePreSend);
			}
			else
				value->setValue ((mixer ? mixer->isMutePreSendInMute () : gMutePreSend) ? 1 : 0);
			break;
		default:
			break;
	}
}

void KPXMixerDevice::installPreferences ()
{
	GPreferenceManager* manager = GPreferenceManager::instance ();
	if (!manager)
		return;
	const std::vector<String> kpx {String ("KPX")};
	{
		// The pointer adopts the reference from new and drops it at the end of the block; after
		// that the manager's own reference keeps the preference.
		auto preference = IPtr<GPreferenceValue>::adopt (new GPreferenceValue (
		    GPreferenceValue::kCheckBox, getTranslatedLiteral ("Mute Pre-Send when Mute"), convertPreference,
		    kMutePreSendPreference, nullptr));
		// The key is a fixed literal that differs from the translated title. Changing it would cut
		// the preference off from choices already stored under it.
		preference->setKey ("KPX", "Mute Pre-Send in Mute");
		manager->addPreference (preference.get (), kpx);
	}
	{
		// The tag is 0 because convertGroupSources never reads it.
		auto preference = IPtr<GPreferenceValue>::adopt (
		    new GPreferenceValue (GPreferenceValue::kCheckBox, getTranslatedLiteral ("Group Channels: Mute Sources as well"),
		                          convertGroupSources, 0, nullptr));
		preference->setKey ("KPX", "Mute Group Sources");
		manager->addPreference (preference.get (), kpx);
	}
	{
		// Range and start value must agree with the clamp in convertPreference and with
		// gDelayThreshold.
		auto* milliseconds = new UIntValue (0, 500);
		milliseconds->setValue (10);
		auto preference = IPtr<GPreferenceValue>::adopt (new GPreferenceValue (
		    GPreferenceValue::kNumberBox, getTranslatedLiteral ("Delay Compensation Threshold (for Recording)"),
		    convertPreference, kDelayThresholdPreference, milliseconds));
		preference->setUnit (u"ms");
		preference->setKey ("KPX", "Delay Compensation Threshold");
		manager->addPreference (preference.get (), kpx);
	}
	{
		auto preference = IPtr<GPrefBoolValue>::adopt (
		    new GPrefBoolValue (getTranslatedLiteral ("Warn on Processing Overloads"), &gOverloadWarnings));
		preference->setKey ("KPX", "OverloadWarnings");
		manager->addPreference (preference.get (), {String (getTranslatedLiteral ("Warnings"))});
	}
}

bool KPXMixerDevice::registerSilencePreference ()
{
	GPreferenceManager* manager = GPreferenceManager::instance ();
	if (!manager)
		return false;
	// Bound to the engine's own flag by address, so no converter is involved.
	auto* preference = new GPrefBoolValue (getTranslatedLiteral ("Activate Silence Flags"), &KpxProcessChannel::silenceFlags ());
	preference->setKey ("KPX", "ActivateSilenceFlags");
	manager->addPreference (preference, {String ("KPX"), String (getTranslatedLiteral ("Plug-ins"))});
	preference->release ();
	return true;
}

// The engine's core reads the flag on its real-time threads; the
// preference that sets it lives here, with the mixer's other preferences.
ONE_TIME_STARTUP (registerSilenceFlagsHook, "KpxProcessChannel", 50)
{
	// The result is ignored: the hook returns true even when there is no manager to add to.
	KPXMixerDevice::registerSilencePreference ();
	return true;
}

ONE_TIME_STARTUP (mixerPreferencesHook, "KPXMixerDevice", 50)
{
	KPXMixerDevice::installPreferences ();
	return true;
}
