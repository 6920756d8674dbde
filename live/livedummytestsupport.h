// Test support of the live edition on the dummy driver: the stepped dummy
// device of the running program, the driver's settings given at "settings
// loaded", and a pace that steps the device on a thread of its own as a
// device thread would.
#pragma once

#include "live/livetestsupport.h"

#include "audio/clips/paudioclip.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "pool/ppool.h"

#include "components/fdefaults.h"
#include "engine/devicelayer/dummydriver.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "live/ppathlistdef.h"
#include "ui/controls/umatrixview.h"
#include "transport/clock/thostclock.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace livetest {

/** The stepped dummy device of the running program, or null. */
inline Tirox::IDummyControl* steppedDummy ()
{
	PTiroxManager* manager = PTiroxManager::instance ();
	PTiroxDevice* device = manager ? manager->getCurrentDevice () : nullptr;
	if (!device || !device->getLayerDevice ())
		return nullptr;
	Tirox::IDummyControl* face = nullptr;
	device->getLayerDevice ()->queryInterface (Tirox::IDummyControl::iid.toTUID (), reinterpret_cast<void**> (&face));
	if (face)
		face->release (); // the layer holds the device
	return face;
}

/** Steps the stepped dummy device on a thread of its own, as a device
 * thread would, up to the system clock's time since it started (every
 * block, none dropped, each stamped when it runs), so the main thread may
 * wait for frames (a take's stop) while the device goes on. Stopped before
 * the program shuts its device down (see useSteppedDummy). */
struct DevicePace
{
	double rate = 44100.;
	std::thread thread;
	std::atomic<bool> running {false};
	std::atomic<double> start {-1};
	std::atomic<bool> held {false};
	/** The thread saw the hold and runs no block. */
	std::atomic<bool> still {false};

	explicit DevicePace (double rate = 44100.) : rate (rate) {}
	~DevicePace () { stop (); }
	DevicePace (const DevicePace&) = delete;
	DevicePace& operator= (const DevicePace&) = delete;

	static double now () { return double (THostClock::current ().nanoseconds ()) / 1e9; }
	double elapsed () const { return start.load () < 0 ? 0 : now () - start.load (); }
	/** Starts the device's thread once the device is open (main thread);
	 * pauses a little, so the transport's clock thread ticks between the
	 * main loop's steps. */
	void catchUp ()
	{
		if (!thread.joinable ())
			if (Tirox::IDummyControl* device = steppedDummy ())
			{
				running = true;
				start = now ();
				thread = std::thread ([this, device, frame = device->getPosition ()] {
					while (running)
					{
						still = held.load ();
						const int64 target = frame + int64 (elapsed () * rate);
						while (running && !held && device->getPosition () < target)
							device->step (1);
						std::this_thread::sleep_for (std::chrono::milliseconds (2));
					}
				});
			}
		std::this_thread::sleep_for (std::chrono::milliseconds (5));
	}
	/** A device that comes late: no block runs from the return on until
	 * release, which lets it catch up with the pace in one burst of blocks. */
	void hold ()
	{
		held = true;
		while (thread.joinable () && running && !still)
			std::this_thread::sleep_for (std::chrono::milliseconds (1));
	}
	void release () { held = false; }
	/** The device runs that far ahead of the pace, in one burst. */
	void runAhead (double seconds) { start = start.load () - seconds; }
	void stop ()
	{
		running = false;
		if (thread.joinable ())
			thread.join ();
	}

	/** The run's pace: the step hook stops it as the program shuts down. */
	static DevicePace*& current ()
	{
		static DevicePace* pace = nullptr;
		return pace;
	}
};

/** The dummy driver with that many inputs and two outputs at a rate,
 * playing its counter and stepped by the test (no block runs unless asked),
 * reporting the latencies given (frames), once the settings are loaded; the
 * current pace stops before the program closes the device. */
inline void useSteppedDummy (int32 inputs, double rate, int32 inputLatency = 0, int32 outputLatency = 0)
{
	static int32 wantedInputs = 0;
	static double wantedRate = 0;
	static int32 wantedLatencies[2] = {};
	wantedInputs = inputs;
	wantedRate = rate;
	wantedLatencies[0] = inputLatency;
	wantedLatencies[1] = outputLatency;
	stepHook () = [] (const char8* step) {
		if (std::string (step) == "watchdog" && DevicePace::current ())
			DevicePace::current ()->stop ();
		if (std::string (step) != "settings loaded")
			return;
		FDefaultPool& pool = FDefaultPool::instance ();
		FDefaults* dummy = pool.findGroup (Tirox::DummyDriver::kSettingsGroup, 0, true);
		dummy->setInt ("Inputs", wantedInputs);
		dummy->setInt ("Outputs", 2);
		dummy->setInt ("SampleRate", int32 (wantedRate));
		dummy->setInt ("Signal", Tirox::DummyDriver::kCounter);
		dummy->setInt ("Pace", Tirox::DummyDriver::kStepped);
		dummy->setInt ("InputLatency", wantedLatencies[0]);
		dummy->setInt ("OutputLatency", wantedLatencies[1]);
		pool.findGroup (PTiroxManager::kSettingsGroup, 0, true)->setString8 ("DeviceName", "Dummy");
	};
}

/** The file into the active project's pool and onto a new track at the
 * play position, as the pool's "Insert into Project at Cursor" puts it;
 * false while the project has no pool yet. */
inline bool insertFileAtCursor (const std::filesystem::path& file)
{
	MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
	auto* pool = root ? FCast<PPool> (root->getPoolObject ()) : nullptr;
	if (!pool || !pool->getAudioFolderEntry ())
		return false;
	auto path = adoptPtr (new FNPath (FPath::kFile));
	path->setNativePath (file.string ().c_str ());
	auto clip = adoptPtr (new PAudioClip (path.get ()));
	EXPECT_TRUE (pool->addMedium (clip.get (), pool->getAudioFolderEntry ()));
	std::vector<IPtr<CmObject>> items {IPtr<CmObject>::share (clip.get ())};
	EXPECT_EQ (PPool::insertIntoProject (pool, "Insert into Project at Cursor", items, false, 0), 1);
	return true;
}

/** Two steps that open a project file as the user does from the start
 * view: it becomes the recent list's entry, which is chosen and loaded;
 * then opened () runs (the second step's checks). */
inline void addOpenFromRecentList (MainRun& run, const std::string& file, std::function<void ()> opened)
{
	run.script.add ([&run, file] {
		if (!run.startup ())
			return false;
		auto path = adoptPtr (new FNPath (FPath::kFile));
		path->setNativePath (file.c_str ());
		run.application->addRecentDocument (path.get ());
		return true;
	});
	run.script.add ([&run, opened] {
		PPathListDef* list = run.startup ()->getPathList ();
		EXPECT_TRUE (list && list->countEntries () == 3);
		if (!list || list->countEntries () != 3)
			return true;
		list->getView ()->select (2);
		run.startup ()->getValues ().findValue ("loadSelected")->setValueAndNotify (1);
		if (opened)
			opened ();
		return true;
	});
}

} // namespace livetest
