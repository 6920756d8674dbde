// The end of a mixer on the device of a device-layer manager, in the
// program's order: the stream stopped and the recorder's engine, no
// processor, no device running (edits wait for no fade-out), the channels
// removed and the mixer released (each edit paid at once), no recorder,
// the ports closed, the root gone. The rig of the arming tests and of the
// stand-still benchmark. Header only.
#pragma once

#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/record/kpxrecorder.h"
#include "engine/testsupport/drivenroot.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/kpxmixerdevice.h"

#include <vector>

namespace EngineTest {

inline void tearDownDeviceMixer (PTiroxManager& manager, KPXRecorder& recorder, DrivenRoot& rig, KPXMixerDevice* mixer,
                                 const std::vector<KPXAudioChannel*>& channels)
{
	manager.stopLayer ();
	recorder.stopEngine ();
	manager.setProcessor (nullptr);
	rig.environment.deviceRunning = false;
	for (KPXAudioChannel* channel : channels)
		mixer->removeChannel (channel);
	rig.root->resumeAllPending ();
	mixer->release ();
	rig.root->resumeAllPending ();
	KPXRecorder::setInstance (nullptr);
	manager.closePorts ();
	rig.stop ();
}

} // namespace EngineTest
