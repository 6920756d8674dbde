#include "engine/devicelayer/dummydriver.h"

#include "engine/devicelayer/devicepacer.h"
#include "engine/devicelayer/tiroxpin.h"

#include "components/fdefaults.h"
#include "core/fthread.h"
#include "core/systhread.h"
#include "timing/clock/thostclock.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace Tirox {

namespace {

constexpr int32 kPinBits = 8;
constexpr int32 kPositionBits = 16;
constexpr int64 kPositionSpan = int64 (1) << kPositionBits;
constexpr float kFullScale = 8388608.f; // 2^23

/** The blocks every dummy device of the process dropped (countDroppedBlocks). */
std::atomic<int64> droppedBlocks {0};

/** The settings as read when the device opens, clamped to their ranges. */
struct DummySettings
{
	int32 inputs = DummyDriver::kDefaultPins;
	int32 outputs = DummyDriver::kDefaultPins;
	int32 blockSize = 256;
	double rate = 48000;
	int32 signal = DummyDriver::kSilent;
	int32 pace = DummyDriver::kClock;
	int32 inputLatency = 0;
	int32 outputLatency = 0;

	void read ()
	{
		FDefaults* group = FDefaultPool::instance ().findGroup (DummyDriver::kSettingsGroup, 0, false);
		if (!group)
			return;
		group->getInt ("Inputs", inputs);
		group->getInt ("Outputs", outputs);
		group->getInt ("BlockSize", blockSize);
		group->getFloat ("SampleRate", rate);
		group->getInt ("Signal", signal);
		group->getInt ("Pace", pace);
		group->getInt ("InputLatency", inputLatency);
		group->getInt ("OutputLatency", outputLatency);
		inputs = std::clamp (inputs, 0, DummyDriver::kMaxPins);
		outputs = std::clamp (outputs, 0, DummyDriver::kMaxPins);
		blockSize = std::clamp (blockSize, DummyDriver::kMinBlockSize, DummyDriver::kMaxBlockSize);
		if (!(rate >= DummyDriver::kMinRate && rate <= DummyDriver::kMaxRate))
			rate = 48000;
		if (signal != DummyDriver::kCounter && signal != DummyDriver::kTone)
			signal = DummyDriver::kSilent;
		pace = std::clamp (pace, 0, 2);
		inputLatency = std::clamp (inputLatency, 0, DummyDriver::kMaxLatency);
		outputLatency = std::clamp (outputLatency, 0, DummyDriver::kMaxLatency);
	}
};

class DummyDevice : public LayerDevice, public IDummyControl, public IMonitoringMatrix
{
public:
	DummyDevice (Layer& layer, const DummySettings& settings)
	: LayerDevice (layer, "Dummy"),
	  settings (settings),
	  pacer ("Dummy audio device", [] (void* device, int64 late) { static_cast<DummyDevice*> (device)->runBlock (late); },
	         this)
	{
		buildPins ();
	}

	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (IDummyControl::iid.equals (iid))
		{
			FObject::addRef ();
			*obj = static_cast<IDummyControl*> (this);
			return kResultOk;
		}
		if (IMonitoringMatrix::iid.equals (iid))
		{
			FObject::addRef ();
			*obj = static_cast<IMonitoringMatrix*> (this);
			return kResultOk;
		}
		return LayerDevice::queryInterface (iid, obj);
	}
	uint32 addRef () override { return LayerDevice::addRef (); }
	uint32 release () override { return LayerDevice::release (); }

	bool startStream () override
	{
		if (settings.pace == DummyDriver::kStepped)
		{
			if (!streaming)
			{
				beginStreamEpoch ();
				streamBegins.store (true, std::memory_order_relaxed);
				skippedFrames.store (0, std::memory_order_relaxed);
				dropoutCount.store (0, std::memory_order_relaxed);
			}
			return streaming = true;
		}
		if (pacer.isRunning ())
			return true;
		beginStreamEpoch ();
		streamBegins.store (true, std::memory_order_relaxed);
		skippedFrames.store (0, std::memory_order_relaxed);
		dropoutCount.store (0, std::memory_order_relaxed);
		const auto period = settings.pace == DummyDriver::kClock
		                        ? static_cast<int64> (settings.blockSize * 1e9 / settings.rate)
		                        : 0;
		return pacer.start (period, DevicePacer::kSkip, 5);
	}
	void stopStream () override
	{
		pacer.stop ();
		streaming = false;
		endStreamEpoch ();
		journalDropouts ();
	}
	bool isStreaming () const override { return streaming || pacer.isRunning (); }
	// Direct monitoring: the matrix mixes only while it is switched on (the
	// device setup's switch); the engine builds its cells then.
	bool supportsDirectMonitoring () override { return true; }
	tresult setDirectMonitoring (bool on) override
	{
		directMonitoring = on;
		return kResultOk;
	}
	bool getDirectMonitoring () override { return directMonitoring; }
	double getSampleRate () const override { return settings.rate; }
	bool isSampleRateSupported (double rate) const override
	{
		return rate >= DummyDriver::kMinRate && rate <= DummyDriver::kMaxRate;
	}
	bool setSampleRate (double rate) override
	{
		if (!isSampleRateSupported (rate))
			return false;
		const bool running = pacer.isRunning ();
		pacer.stop ();
		settings.rate = rate;
		if (running)
			startStream ();
		return true;
	}
	int32 getBlockSize () const override { return settings.blockSize; }
	tresult getLatencies (int64& input, int64& output) override
	{
		input = settings.inputLatency;
		output = settings.outputLatency;
		return kResultOk;
	}
	bool resetDevice () override
	{
		// New channel counts or block size from the settings; the position
		// goes on.
		settings.read ();
		removeAllPins ();
		buildPins ();
		return true;
	}

	// IDummyControl
	bool step (int32 blocks) override
	{
		if (pacer.isRunning ())
			return false;
		for (int32 i = 0; i < blocks; i++)
			runBlock (0);
		return true;
	}
	void skip (int64 frames) override { pendingSkip.fetch_add (frames, std::memory_order_relaxed); }
	int64 getPosition () override { return position.load (std::memory_order_acquire); }
	int64 countSkippedFrames () override { return skippedFrames.load (std::memory_order_acquire); }
	void holdInMonitoring (bool flag) override { monitoringHeld.store (flag ? 1 : 0, std::memory_order_release); }
	bool isHeldInMonitoring () override { return monitoringHeld.load (std::memory_order_acquire) == 2; }

	// IMonitoringMatrix (main thread)
	void setMonitoringGain (int32 in, int32 out, float gain) override
	{
		if (in < 0 || out < 0 || in >= monitorInputs || out >= monitorOutputs)
			return;
		staged[size_t (in) * size_t (monitorOutputs) + size_t (out)] = gain;
	}
	float getMonitoringGain (int32 in, int32 out) override
	{
		if (in < 0 || out < 0 || in >= monitorInputs || out >= monitorOutputs)
			return 0.f;
		return staged[size_t (in) * size_t (monitorOutputs) + size_t (out)];
	}
	int64 commitMonitoring () override
	{
		// Into the table the device thread does not use: once it left it
		// (it counts itself in before it reads which table is active, then
		// checks again), the table is written and made the active one. It
		// reads a table for one block's mix: the wait yields a few times,
		// then sleeps 100 us a look, up to kCommitLimitMs on the monotonic
		// clock. A device thread that keeps it longer is stuck: nothing
		// changes and the commit says so; the cells stay staged.
		const int32 current = activeCells.load ();
		const int32 target = current == 0 ? 1 : 0;
		const int64 deadline = SysThread::monotonicNanoseconds () + int64 (DummyDriver::kCommitLimitMs) * 1000000;
		for (int32 look = 0; readingCells.load () == target; look++)
		{
			if (look < 64)
			{
				std::this_thread::yield ();
				continue;
			}
			if (SysThread::monotonicNanoseconds () > deadline)
				return -1;
			SysThread::sleepNanoseconds (100000);
		}
		CellTable& table = cellTables[target];
		table.count = 0;
		for (int32 i = 0; i < monitorInputs; i++)
			for (int32 o = 0; o < monitorOutputs; o++)
				if (const float g = staged[size_t (i) * size_t (monitorOutputs) + size_t (o)]; g != 0.f)
					table.cells[size_t (table.count++)] = {i, o, g};
		activeCells.store (target);
		// Heard from the next block on, after the output latency.
		const double blockNanoseconds = 1e9 * double (settings.blockSize + settings.outputLatency) / settings.rate;
		const int64 now =
		    settings.pace == DummyDriver::kStepped ? THostClock::current ().nanoseconds () : hostTimeNanoseconds ();
		return now + int64 (blockNanoseconds);
	}

private:
	struct Cell
	{
		int32 input = 0;
		int32 output = 0;
		float gain = 0;
	};
	struct CellTable
	{
		std::vector<Cell> cells;
		int32 count = 0;
	};

	/** The matrix for the pins (stream stopped): every cell 0. */
	void buildMatrix ()
	{
		monitorInputs = settings.inputs;
		monitorOutputs = settings.outputs;
		staged.assign (size_t (monitorInputs) * size_t (monitorOutputs), 0.f);
		for (CellTable& table : cellTables)
		{
			table.cells.assign (staged.size (), Cell ());
			table.count = 0;
		}
		activeCells.store (-1);
	}

	/** Adds the inputs into the outputs by the active cells. Device thread:
	 * no allocation, no lock, no system call. */
	void mixMonitoring (int32 frames)
	{
		int32 index = activeCells.load ();
		for (;;)
		{
			if (index < 0)
				return;
			readingCells.store (index);
			const int32 again = activeCells.load ();
			if (again == index)
				break;
			index = again;
		}
		const CellTable& table = cellTables[index];
		const auto& inputs = pins[kCapture];
		const auto& outputs = pins[kPlayback];
		for (int32 c = 0; c < table.count; c++)
		{
			const Cell& cell = table.cells[size_t (c)];
			if (size_t (cell.input) >= inputs.size () || size_t (cell.output) >= outputs.size ())
				continue;
			const float* in = inputs[size_t (cell.input)]->getBuffer ();
			float* out = outputs[size_t (cell.output)]->getBuffer ();
			for (int32 f = 0; f < frames; f++)
				out[f] += cell.gain * in[f];
		}
		// A test's stall (holdInMonitoring), never set by the program: the
		// thread keeps the table until released.
		int32 held = 1;
		if (monitoringHeld.compare_exchange_strong (held, 2, std::memory_order_acq_rel))
			while (monitoringHeld.load (std::memory_order_acquire) != 0)
				SysThread::sleepNanoseconds (1000000);
		readingCells.store (-1);
	}

	/** Keeps a dropout of the stream for the journal (the first
	 * kDropoutsKept; the rest are counted). Device thread: no allocation,
	 * no lock, no system call. */
	void noteDropout (int64 from, int64 frames, int64 nanoseconds)
	{
		const int64 index = dropoutCount.load (std::memory_order_relaxed);
		if (index < kDropoutsKept)
			dropouts[size_t (index)] = {from, frames, nanoseconds};
		dropoutCount.store (index + 1, std::memory_order_release);
	}

	/** Once the stream stopped (its thread ended): the journal's account
	 * of the frames the device dropped since it started, every dropout
	 * where VD_DUMMY_DROPOUTS=1 asks for them (a take's silences can be
	 * checked against them, by device position and monotonic time). */
	void journalDropouts ()
	{
		const int64 count = dropoutCount.exchange (0, std::memory_order_acquire);
		if (count <= 0)
			return;
		std::fprintf (stderr, "audio device: the dummy device dropped %lld frames in %lld dropouts since its stream started\n",
		              static_cast<long long> (skippedFrames.load (std::memory_order_acquire)),
		              static_cast<long long> (count));
		const char* listed = std::getenv ("VD_DUMMY_DROPOUTS");
		if (!listed || std::strcmp (listed, "1") != 0)
			return;
		for (int64 i = 0; i < std::min<int64> (count, kDropoutsKept); i++)
			std::fprintf (stderr, "audio device: dropout at device position %lld: %lld frames at %lld ns\n",
			              static_cast<long long> (dropouts[size_t (i)].from),
			              static_cast<long long> (dropouts[size_t (i)].frames),
			              static_cast<long long> (dropouts[size_t (i)].nanoseconds));
	}

	void buildPins ()
	{
		buildMatrix ();
		for (int32 direction : {kCapture, kPlayback})
		{
			const int32 count = direction == kCapture ? settings.inputs : settings.outputs;
			for (int32 i = 0; i < count; i++)
			{
				String name;
				name.format (direction == kCapture ? "In %d" : "Out %d", i + 1);
				String display (name); // converting one text in place would free the other's
				addPin (direction, new BufferPin (name.text8 (), display.text16 (), i, settings.blockSize));
			}
		}
	}

	/** One block on the pacer's (or the stepping) thread: fills the inputs,
	 * clears the outputs and runs the processor. No allocation, no lock, no
	 * system call. */
	void runBlock (int64 late)
	{
		const int32 frames = settings.blockSize;
		if (late > 0)
			droppedBlocks.fetch_add (late, std::memory_order_relaxed);
		const int64 skipped = late * frames + pendingSkip.exchange (0, std::memory_order_relaxed);
		const int64 at = position.load (std::memory_order_relaxed) + skipped;
		// Before a stream's first block nothing was due yet: a late first
		// wake-up starts the stream later, it loses nothing.
		const bool dropout = skipped > 0 && !streamBegins.load (std::memory_order_relaxed);
		if (dropout)
			skippedFrames.fetch_add (skipped, std::memory_order_release);
		streamBegins.store (false, std::memory_order_relaxed);
		const auto& inputs = pins[kCapture];
		// The counter's position part wraps at 2^16: one remainder per block,
		// then plain integer steps (the same values as counterSample).
		const auto wrapped = static_cast<int32> (((at % kPositionSpan) + kPositionSpan) % kPositionSpan);
		for (size_t pin = 0; pin < inputs.size (); pin++)
		{
			float* buffer = inputs[pin]->getBuffer ();
			if (settings.signal == DummyDriver::kTone)
			{
				for (int32 i = 0; i < frames; i++)
					buffer[i] = DummyDriver::toneSample (int32 (pin), at + i, settings.rate);
				continue;
			}
			if (settings.signal != DummyDriver::kCounter)
			{
				std::memset (buffer, 0, sizeof (float) * frames);
				continue;
			}
			const int32 base = ((static_cast<int32> (pin) & ((1 << kPinBits) - 1)) << kPositionBits) - (1 << 23);
			for (int32 i = 0; i < frames; i++)
				buffer[i] = static_cast<float> (base + ((wrapped + i) & static_cast<int32> (kPositionSpan - 1))) * (1.f / kFullScale);
		}
		for (BufferPin* pin : pins[kPlayback])
			std::memset (pin->getBuffer (), 0, sizeof (float) * frames);
		// A stepped block runs when it is asked for: its system time is the
		// host clock's now (a test's manual clock where one is installed), so
		// the engine's clock and the transport keep one time.
		const int64 systemTime =
		    settings.pace == DummyDriver::kStepped ? THostClock::current ().nanoseconds () : hostTimeNanoseconds ();
		if (dropout)
			noteDropout (at - skipped, skipped, systemTime);
		layer.runProcessor (systemTime, at, *this, frames);
		mixMonitoring (frames);
		position.store (at + frames, std::memory_order_release);
	}

	DummySettings settings;
	DevicePacer pacer;
	std::atomic<int64> position {0};
	std::atomic<int64> pendingSkip {0};
	std::atomic<int64> skippedFrames {0};
	std::atomic<bool> streamBegins {true};
	struct Dropout
	{
		int64 from = 0;
		int64 frames = 0;
		int64 nanoseconds = 0;
	};
	static constexpr int64 kDropoutsKept = 4096;
	std::vector<Dropout> dropouts = std::vector<Dropout> (size_t (kDropoutsKept));
	std::atomic<int64> dropoutCount {0};
	bool streaming = false;
	// The monitoring matrix: the main thread's staged cells, and two tables
	// of the non-zero cells, one active for the device thread.
	bool directMonitoring = false;
	int32 monitorInputs = 0;
	int32 monitorOutputs = 0;
	std::vector<float> staged;
	CellTable cellTables[2];
	std::atomic<int32> activeCells {-1};
	std::atomic<int32> readingCells {-1};
	/** holdInMonitoring: 0 off, 1 asked for, 2 the thread holds. */
	std::atomic<int32> monitoringHeld {0};
};

} // namespace

LayerDevice* DummyDriver::open (Layer& layer, String& error)
{
	DummySettings settings;
	settings.read ();
	return new DummyDevice (layer, settings);
}

int64 DummyDriver::countDroppedBlocks ()
{
	return droppedBlocks.load (std::memory_order_relaxed);
}

float DummyDriver::counterSample (int32 pin, int64 position)
{
	const int64 wrapped = ((position % kPositionSpan) + kPositionSpan) % kPositionSpan;
	const int64 value = ((static_cast<int64> (pin) & ((1 << kPinBits) - 1)) << kPositionBits) + wrapped;
	return static_cast<float> (value - (int64 (1) << 23)) / kFullScale;
}

float DummyDriver::toneSample (int32 pin, int64 position, double rate)
{
	const double t = double (position) / (rate > 0 ? rate : 48000.);
	const double frequency = 110. * double (pin % 8 + 1);
	const double swell = 0.5 + 0.5 * std::sin (2 * M_PI * 0.4 * t + pin);
	const double level = 0.08 + 0.8 * swell * swell;
	return static_cast<float> (level * std::sin (2 * M_PI * frequency * t));
}

bool DummyDriver::decodeCounter (float value, int32& pin, int64& positionModulo)
{
	if (!(value >= -1.f && value < 1.f))
		return false;
	const float scaled = value * kFullScale;
	if (std::floor (scaled) != scaled)
		return false;
	const auto whole = static_cast<int64> (scaled) + (int64 (1) << 23);
	pin = static_cast<int32> (whole >> kPositionBits);
	positionModulo = whole & (kPositionSpan - 1);
	return true;
}

} // namespace Tirox
