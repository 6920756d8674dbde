// An engine environment for tests: the device manager is a test driver (or
// nothing), and every answer the root asks for can be set. Installing it
// restores the previous environment when the object goes.
#pragma once

#include "engine/devicelayer/testdevicedriver.h"
#include "engine/graph/kpxengineenvironment.h"

#include <functional>

namespace EngineTest {

class Environment : public KpxEngineEnvironment
{
public:
	Environment () { previous = KpxEngineEnvironment::install (this); }
	~Environment () override { KpxEngineEnvironment::install (previous); }

	bool isDeviceRunning () override { return driver ? driver->isRunning () : deviceRunning; }
	int32 getBlockSize (double rate) override { return driver ? driver->getBlockSize () : blockSize; }
	double getSampleRate () override { return driver ? driver->getSampleRate () : sampleRate; }
	int32 getProcessorCount () override { return processors; }
	int32 getAvailableProcessorCount () override { return available; }
	int32 getPriorityQuery () override { return priority; }
	bool hasEngineDevice () override { return engineDevice; }
	bool supportsDirectMonitoring () override { return directMonitoring; }
	double getPreRecordSeconds () override { return preRecordSeconds; }
	bool waitForProcessContext (int32 ms) override
	{
		if (onWaitForContext)
			onWaitForContext ();
		return KpxEngineEnvironment::waitForProcessContext (ms); // the installed source's, if any
	}

	TestDeviceDriver* driver = nullptr;
	bool deviceRunning = false;
	int32 blockSize = 64;
	double sampleRate = 44100;
	int32 processors = 1;
	int32 available = 1;
	int32 priority = 0;
	bool engineDevice = true;
	/** A device layer that monitors in hardware (the dummy driver does,
	 * through its matrix; its switch is asked of the device-layer manager). */
	bool directMonitoring = false;
	double preRecordSeconds = 10.0;
	std::function<void ()> onWaitForContext;

private:
	KpxEngineEnvironment* previous;
};

} // namespace EngineTest
