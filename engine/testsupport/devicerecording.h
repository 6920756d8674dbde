// The program's recording set-up on a root that the device-layer manager's
// device runs (the root's own test driver unused): the engine environment's
// block, rate and pre-record, and the program's recorder on the root,
// installed as the process's, writing into a folder. The caller takes the
// recorder out again (KPXRecorder::setInstance (nullptr)). Header only.
#pragma once

#include "engine/record/kpxrecorder.h"
#include "engine/testsupport/drivenroot.h"

#include <string>

namespace EngineTest {

struct DeviceRecording
{
	int32 blockSize = 64;
	double sampleRate = 48000;
	double preRecordSeconds = 0;
	/** Edits wait for the device's fade-out: a device that runs on a
	 * thread of its own; a device stepped by the test does not. */
	bool deviceRunning = true;
	std::string folder;
};

inline void setUpDeviceRecording (DrivenRoot& rig, KPXRecorder& recorder, const DeviceRecording& setup)
{
	rig.environment.driver = nullptr;
	rig.environment.deviceRunning = setup.deviceRunning;
	rig.environment.blockSize = setup.blockSize;
	rig.environment.sampleRate = setup.sampleRate;
	rig.environment.preRecordSeconds = setup.preRecordSeconds;
	recorder.setRoot (rig.root);
	KPXRecorder::setInstance (&recorder);
	recorder.settings.sampleRate = recorder.settings.nominalRate = setup.sampleRate;
	recorder.settings.folder = setup.folder;
	recorder.settings.preRecordSeconds = setup.preRecordSeconds;
}

} // namespace EngineTest
