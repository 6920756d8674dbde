// The mixer's idle step: defaults chosen again, deferred graph edits ended,
// routing refreshed after device pins moved, meters, playback losses told,
// the load meter and the overload countdown with its one alert, the disk
// meter and its overload light.
//
// Main thread, except signalCpuOverload (audio thread, one atomic store).
#include "mixer/kpxmixerdevice.h"

#include "engine/bus/kpxopbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/graph/kpxengineenvironment.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/graph/kpxprocesstimer.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxchannelmeterfeed.h"
#include "mixer/kpxpreviewaudiochannel.h"
#include "engine/operators/kpxopchannelsplitter.h"
#include "engine/record/kpxrecorder.h"
#include "transport/tgtransport.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "values/ustringvalue.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

constexpr const char8* kOverloadMessage = "CPU Overload";
/** The countdown after an overload, and where the warning is posted. */
constexpr int32 kOverloadWarnAt = 15;

/** The channel's meter feed at the rate, while its processing meters, at
 * the step's time. */
void meterChannel (KPXChannel* channel, bool hold, float rate, int64 passMs)
{
	KpxProcessChannel* processing = channel->getProcessChannel ();
	KpxOpChannelVuSplitter* splitter = processing ? processing->getMeterSplitter () : nullptr;
	if (!splitter || !splitter->isMetering ())
		return;
	channel->setMeterFalloff (rate);
	channel->updateMeters (hold, passMs);
}

/** The peaks the splitter collected since the last step, dropped. */
void dropPeaks (KPXChannel* channel)
{
	KpxProcessChannel* processing = channel->getProcessChannel ();
	if (KpxOpChannelVuSplitter* splitter = processing ? processing->getMeterSplitter () : nullptr)
		splitter->resetPeaks ();
}

} // namespace

template <typename Visit>
void KPXMixerDevice::forEachMeteredChannel (Visit visit)
{
	for (int32 kind = kFirstKind; kind <= kLastKind; kind++)
		for (KPXChannel* channel : kindLists[kind - 1])
			visit (channel);
	if (previewChannel)
		visit (previewChannel.get ());
	for (PMixerDevice* device : meteredDevices)
		for (int32 i = 0; i < device->countChannels (); i++)
			if (auto* channel = FCast<KPXChannel> (device->getChannel (i)))
				visit (channel);
}

void KPXMixerDevice::addMeteredDevice (PMixerDevice* device)
{
	if (device && device != this && !isMeteredDevice (device))
		meteredDevices.push_back (device);
}

void KPXMixerDevice::removeMeteredDevice (PMixerDevice* device)
{
	std::erase (meteredDevices, device);
}

bool KPXMixerDevice::isMeteredDevice (const PMixerDevice* device) const
{
	return std::find (meteredDevices.begin (), meteredDevices.end (), device) != meteredDevices.end ();
}

void KPXMixerDevice::resetMeters (bool levels, bool maximum)
{
	forEachMeteredChannel ([=] (KPXChannel* channel) { channel->resetMeters (levels, maximum); });
}

void KPXMixerDevice::silenceMeters ()
{
	forEachMeteredChannel ([] (KPXChannel* channel) {
		channel->resetMeters (true, false);
		dropPeaks (channel);
	});
}

void KPXMixerDevice::reportLayerOverload ()
{
	int32 now = overloadCountdown.load (std::memory_order_relaxed);
	while (now < 10 && !overloadCountdown.compare_exchange_weak (now, 20, std::memory_order_relaxed))
	{
	}
}

void KPXMixerDevice::idle ()
{
	updateRecordSummary ();
	if (std::exchange (chooseDefaultOutput, false))
		getDefaultOutputBus (false);
	if (std::exchange (chooseDefaultInput, false))
		getDefaultInputBus (false);
	if (processRoot)
		processRoot->resumeAllPending ();

	// Pins of device buses connected, dropped, enabled or disabled: the
	// channels route again, and units whose device buffers moved resolve them.
	if (std::exchange (directMonitoringDue, false))
		refreshDirectMonitoring ();
	const int32 routing = KpxEngineEnvironment::current ().routingChangeFlags.exchange (0, std::memory_order_acq_rel);
	if (routing & 1)
	{
		updateDirectMonitoring ();
		// Pins connected or dropped: the matrix's paths anew.
		rebuildDirectMonitoringMatrix ();
	}
	else if (directMonitoringPathsDue)
		rebuildDirectMonitoringMatrix (); // a channel rerouted: in place

	if (routing & 4)
	{
		if (processRoot)
			processRoot->beginGraphEdit ();
		for (int32 i = 0; i < busCollection.countAll (); i++)
			if (KpxProcessUnit* unit = busCollection.getBusAt (i)->findProcessUnit ())
				unit->refreshBuffers ();
		refreshRouting ();
		if (processRoot)
		{
			processRoot->markGraphChanged ();
			processRoot->resumeAllPending ();
		}
	}

	// The device gone (a server killed, an interface unplugged, a driver
	// closed): no block comes, so nothing would move the meters and their
	// levels and held peaks would stand as if signal were there. They go to
	// silence at once, and what the last block left in the splitters is
	// dropped; they meter again from the first block the device delivers.
	// The over indicator and "peak" stay: they tell what the take reached.
	const bool deviceRunning = KpxEngineEnvironment::current ().isDeviceRunning ();
	if (std::exchange (deviceWasRunning, deviceRunning) && !deviceRunning)
		silenceMeters ();
	updateMeters ();

	// Audio the disk had not brought in when it played: told once a run.
	// A preview that must not play beside the transport ends when it starts.
	{
		TGTransport* transport = TGTransport::current ();
		const bool running = transport && transport->getRequestedState () == TGTransport::kRunning;
		// Playback counts from the start's lead-in's end (the play state),
		// not from the request.
		const bool playing = running && transport->getPlayState () == TGTransport::kRunning;
		playbackLoss.step (kindLists[0], KpxEngineEnvironment::current ().getSampleRate (), playing,
		                   transport && transport->isRecording ());
		if (running && previewActive && previewStopsOnStart)
			stopPreview (nullptr);
	}

	const double load = processRoot ? processRoot->getLoadMeter ().getLoad () : 0.0;
	cpuLoadMeter.setValue (load <= 1.0 && load >= 0.0 ? static_cast<int32> (load * 32767.0) : (load > 1.0 ? 32767 : 0));
	if (cpuLoadText)
		updateCpuLoadText (processRoot && KpxEngineEnvironment::current ().isDeviceRunning () ? load : -1.0);

	// The countdown: the audio thread raises it (an overload the root
	// reported counts as one), the idle step counts it down.
	const int32 reports = KpxEngineEnvironment::current ().overloadReports.load (std::memory_order_relaxed);
	if (reports != seenOverloadReports)
	{
		seenOverloadReports = reports;
		signalCpuOverload ();
	}
	int32 countdown = overloadCountdown.load (std::memory_order_relaxed);
	if (countdown > 0)
	{
		// A rise the audio thread stores meanwhile wins over this step.
		const int32 next = countdown - 1;
		overloadCountdown.compare_exchange_strong (countdown, next, std::memory_order_relaxed);
		cpuOverload.setValue (next != 0 ? 1 : 0);
		if (next == kOverloadWarnAt && (!overloadWarningQuery || overloadWarningQuery ()))
			FMessenger::instance ()->post (static_cast<FObject*> (this), new FMessage (kOverloadMessage), true);
	}

	// The disk: what the preload thread's last pass left (a reading may be
	// a pass old). Without a recorder the meter falls back and the light is off.
	KPXRecorder* recorder = KPXRecorder::instance ();
	const int64 hurried = recorder ? recorder->getPreloadThread ().countHurriedLoads () : 0;
	if (recorder != diskStatusSource)
	{
		// Another recorder (or none): its count is where it stands, no reload.
		diskStatusSource = recorder;
		seenHurriedLoads = hurried;
	}
	updateDiskStatus (recorder ? recorder->getDiskLoad () : 0.f, recorder && recorder->isDiskOverloaded (), hurried);
}

float KPXMixerDevice::nextDiskLoadPosition (float current, float diskLoad)
{
	// A load that is not a number (or negative) counts as none; one above
	// 1 (the missing share plus the writing share) fills the meter.
	const float load = diskLoad > 0.f ? std::min (diskLoad, 1.f) : 0.f;
	const float now = std::clamp (current, 0.f, 1.f);
	if (now - 0.1f > load || load < 0.1f)
		return 0.75f * now;
	return load;
}

void KPXMixerDevice::updateDiskStatus (float diskLoad, bool overloaded, int64 hurriedLoads)
{
	const float now = static_cast<float> (diskLoadMeter.getValue ()) / 32767.f;
	diskLoadMeter.setValue (static_cast<int32> (nextDiskLoadPosition (now, diskLoad) * 32767.f));
	if (hurriedLoads != seenHurriedLoads)
	{
		seenHurriedLoads = hurriedLoads;
		diskOverloadHold = kDiskOverloadHoldSteps;
	}
	else if (diskOverloadHold > 0)
		diskOverloadHold--;
	diskOverload.setValue (overloaded || diskOverloadHold > 0 ? 1 : 0);
}

UValue* KPXMixerDevice::getCpuLoadTextValue ()
{
	if (!cpuLoadText)
	{
		cpuLoadText = new UStringValue;
		const double load = processRoot ? processRoot->getLoadMeter ().getLoad () : 0.0;
		updateCpuLoadText (processRoot && KpxEngineEnvironment::current ().isDeviceRunning () ? load : -1.0);
	}
	return cpuLoadText;
}

void KPXMixerDevice::updateCpuLoadText (double load)
{
	// Whole percent (the meter averages 8 blocks and reaches 110 % when the
	// callback takes longer than its block): the text changes only when the
	// number does.
	const int32 percent = load < 0.0 ? -1 : static_cast<int32> (std::lround (std::min (load, 1.1) * 100.0));
	if (percent == shownLoadPercent)
		return;
	shownLoadPercent = percent;
	if (percent < 0)
	{
		cpuLoadText->setText (ConstString (getTranslatedLiteral ("Off")));
		return;
	}
	String text;
	text.format ("%d %%", percent);
	cpuLoadText->setText (text);
}

int64 KPXMixerDevice::meterTickMs () const
{
	if (meterClock)
		return meterClock ();
	return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now ().time_since_epoch ())
	    .count ();
}

void KPXMixerDevice::updateMeters ()
{
	// Held peaks: with the hold mode on they stay until a reset; off, they
	// stand for the peak-hold time and then go (the meters' maxima rise
	// again from the levels of the next updates).
	const bool hold = meterHold.getValue () != 0;
	if (hold)
	{
		const int64 now = meterTickMs ();
		if (now >= peakHoldDeadline)
		{
			const bool first = peakHoldDeadline == 0;
			peakHoldDeadline = now + kPeakHoldMs;
			if (!first && meterHoldMode.getValue () == 0)
				resetMeters (false, false);
		}
	}
	else
		peakHoldDeadline = 0; // a hold switched on stands its whole time
	// The rate's whole part (4 or 2 a second), on every channel, new ones
	// too, from the step after "Meter Fast" changed.
	const float rate = std::trunc (meterFast.getValue () != 0 ? kFastFallbackRate : kSlowFallbackRate);
	// One clock read for every channel's feed (each read its own: a tenth
	// of a 500-track session's idle step went to the clock).
	const int64 passMs = KpxChannelMeterFeed::steadyMs ();
	forEachMeteredChannel ([=] (KPXChannel* channel) { meterChannel (channel, hold, rate, passMs); });
}

int32 KPXMixerDevice::handleMessage (FMessage* message)
{
	if (message && std::strcmp (message->getId (), kOverloadMessage) == 0)
	{
		// Never two alerts at once: one that is open takes the next as seen.
		if (overloadAlertOpen)
			return 1;
		overloadAlertOpen = true;
		overloadAlerts++;
		runAlert (getTranslatedLiteral ("CPU Overload/Audio drop out detected."));
		overloadAlertOpen = false;
		return 1;
	}
	if (message && (std::strcmp (message->getId (), "overloadDetected") == 0 ||
	                std::strcmp (message->getId (), "resyncRequested") == 0))
	{
		reportLayerOverload ();
		return 1;
	}
	return PMixerDevice::handleMessage (message);
}

//------------------------------------------------------------------------
// Commands of the category "Mixer"
//------------------------------------------------------------------------

int32 KPXMixerDevice::interpretCommand (const char8* name, bool perform)
{
	if (!name)
		return 0;
	struct FileCommand
	{
		const char8* name;
		int32 mode;
	};
	static const FileCommand files[] = {
	    {"File: Save Selected Channels", kSaveSelectedChannels}, {"File: Load Selected Channels", kLoadSelectedChannels},
	    {"File: Save All Mixer Settings", kSaveAllMixerSettings}, {"File: Load All Mixer Settings", kLoadAllMixerSettings},
	};
	for (const FileCommand& command : files)
		if (std::strcmp (name, command.name) == 0)
		{
			// The selected channels' commands stand greyed while no
			// channel (or no project, whose channels they would be) is
			// selected.
			const bool selectedOnly = command.mode == kSaveSelectedChannels || command.mode == kLoadSelectedChannels;
			if (selectedOnly && !hasSelectedSettingsChannel ())
				return -1;
			if (perform)
				runSettingsFileCommand (command.mode);
			return 1;
		}
	if (std::strcmp (name, "Meters: Reset") == 0)
	{
		if (perform)
			resetMeters (true, true);
		return 1;
	}
	struct Toggle
	{
		const char8* name;
		int32 tag;
	};
	static const Toggle toggles[] = {{"Meters: Hold Peaks", kMeterHoldTag},
	                                 {"Meters: Hold Forever", kMeterHoldModeTag},
	                                 {"Meters: Fast Release", kMeterFastTag}};
	for (const Toggle& toggle : toggles)
		if (std::strcmp (name, toggle.name) == 0)
		{
			// Through the bound value, so that the mixer hears the change.
			if (UValue* value = perform ? getParameterValue (toggle.tag) : nullptr)
				value->setValueAndNotify (value->getValue () != 0 ? 0 : 1);
			return 1;
		}
	// The meter point of every channel: input, post panner, post fader,
	// pre fader (where a channel offers fewer, its own top).
	struct MeterPoint
	{
		const char8* name;
		int32 position;
	};
	static const MeterPoint points[] = {
	    {"Meters: Input", 0}, {"Meters: Post Panner", 1}, {"Meters: Post Fader", 2}, {"Meters: Pre Fader", 3}};
	for (const MeterPoint& point : points)
		if (std::strcmp (name, point.name) == 0)
		{
			if (perform)
			{
				meterPosition.setValue (point.position);
				for (int32 i = 0; KPXChannel* channel = getChannel (i); i++)
					if (UValue* select = channel->findValue ("vuSelect"))
						select->setValueAndNotify (point.position);
			}
			return 1;
		}
	return 0;
}

