// Arming every track at once and the summary of armed tracks the record
// panel and the commands show; the meters of every channel reset together.
#include "engine/bus/kpxopbus.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"

#include "engine/record/kpxrecorder.h"

#include "values/uintvalue.h"
#include "values/uvalue.h"

void KPXMixerDevice::updateRecordSummary ()
{
	if (!allRecordEnable && !recordEnableCount)
		return;
	int32 recordable = 0;
	int32 armed = 0;
	for (int32 i = 0; i < getAudioChannelCount (); i++)
	{
		// A channel can be armed while it reads a recording input: its
		// "recordEnable" is enabled exactly then.
		UValue* enable = getAudioChannel (i)->getValueByPath ("recordEnable");
		if (!enable || !enable->isEnabled ())
			continue;
		recordable++;
		if (enable->getValue () > 0)
			armed++;
	}
	if (allRecordEnable)
	{
		const int32 all = recordable > 0 && armed == recordable ? 1 : 0;
		if (allRecordEnable->getValue () != all)
			allRecordEnable->setValue (all);
		if (allRecordEnable->isEnabled () != (recordable > 0))
			allRecordEnable->setEnabled (recordable > 0);
	}
	if (recordEnableCount && recordEnableCount->getValue () != armed)
		recordEnableCount->setValue (armed);
}

void KPXMixerDevice::setAllRecordEnable (bool on)
{
	// The tracks are armed one after another, each preparing its take's
	// file while the transport runs on: armed while it records (a punch-in
	// with nothing armed arms them all), each take began at its own
	// moment, blocks apart on a loaded machine. The arming is held at the
	// transport's time meanwhile (ArmingHold), so every take of the one arming
	// starts on the same frame (and their starts run together at the next
	// idle step).
	const int32 count = getAudioChannelCount ();
	if (count > 0)
	{
		const KPXRecorder::ArmingHold hold;
		for (int32 i = 0; i < count; i++)
			if (UValue* enable = getAudioChannel (i)->getValueByPath ("recordEnable"))
				enable->setValueAndNotify (on ? 1 : 0);
	}
	updateRecordSummary ();
}

void KPXMixerDevice::toggleAllRecordEnable ()
{
	UValue* all = getValueByPath ("allRecordEnable");
	setAllRecordEnable (!(all && all->getValue () > 0));
}

