// The hosted processor's parameter relay, measured against what one would
// write instead: 1,000 edits per block handed from the main thread to the
// audio thread, processed by a plug-in that reports each parameter back, and
// the reports taken on the main thread, through the hosted processor (the
// values, the controller, the queued-once ring of latest values, the timed
// change ring, the "Idle" drain) against a plain single-producer ring of the
// same {ID, value} records each way around the same plug-in call.
#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "plugins/hosting/kpxparamqueues.h"
#include "plugins/hosting/plugininstance.h"
#include "plugins/sdk/kpxcomponent.h"
#include "plugins/sdk/kpxeditcontroller.h"

#include "components/fcomponentregistry.h"
#include "objects/cmarray.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

namespace {

// Sends 1,000 parameter values through an effect that echoes them and collects the echoes, once
// through the hosted device and once through two hand-written rings. Both sides of each hand-over
// run in turn on the benchmark's own thread, so the figures show the cost of the relay work
// without contention between threads. Both benchmarks call relayRegister first, because they
// create the effect by its class id. Every iteration is a complete round trip: values in, one
// block processed, reports taken out.
constexpr int32 kRelayParameters = 1000;
constexpr int32 kRelayBlock = 64;
constexpr FUID kRelayEffectId {0x7A1E4B00, 0x11112222, 0x33334444, 0x55556666};
constexpr FUID kRelayControllerId {0x7A1E4B00, 0x11112222, 0x33334444, 0x55556667};

/** Reports every parameter it receives at its last point. */
class RelayEffect : public Kpx::AudioEffect
{
public:
	// Ties the effect to the controller class that relayRegister enters under the same id.
	RelayEffect () { setControllerClass (kRelayControllerId); }
	tresult initialize (FUnknown* context) override
	{
		addAudioInput (u"In", 0x3);
		addAudioOutput (u"Out", 0x3);
		return AudioEffect::initialize (context);
	}
	tresult process (Kpx::ProcessData& data) override
	{
		// Reporting needs both lists. The audio buffers are not touched, so the block's time goes
		// to parameters alone.
		if (!data.inputParameterChanges || !data.outputParameterChanges)
			return kResultOk;
		for (int32 i = 0; i < data.inputParameterChanges->getParameterCount (); i++)
		{
			Kpx::IParamValueQueue* in = data.inputParameterChanges->getParameterData (i);
			int32 offset = 0, index = 0;
			double value = 0;
			if (!in || in->getPoint (in->getPointCount () - 1, offset, value) != kResultOk)
				continue;
			// The report keeps the id, offset and value of the last point received; if no queue is
			// to be had, that report is dropped.
			if (Kpx::IParamValueQueue* out = data.outputParameterChanges->addParameterData (in->getParameterId (), index))
				out->addPoint (offset, value, index);
		}
		return kResultOk;
	}
};

class RelayController : public Kpx::EditController
{
public:
	tresult initialize (FUnknown* context) override
	{
		// The ids run from 0 to 999 without gaps, which lets the plain-ring benchmark use an id
		// directly as an index.
		for (int32 i = 0; i < kRelayParameters; i++)
			parameters.addParameter (new Kpx::Parameter (u"P", (Kpx::ParamID)i));
		return EditController::initialize (context);
	}
};


void relayRegister ()
{
	// A benchmark function may be entered several times in one process while the library looks for
	// an iteration count, so the classes are registered on the first call only.
	static bool done = false;
	if (done)
		return;
	done = true;
	FComponentRegistry* registry = FComponentRegistry::instance ();
	registry->registerClass ("Audio Module Class", "Relay Bench", 0x7fffffff,
	                         [] (FUnknown*, FComponentDescription*, int64) { return wrapPluginObject (new RelayEffect); },
	                         kRelayEffectId.toTUID ());
	registry->registerClass ("Component Controller Class", "Relay Bench Controller", 0x7fffffff,
	                         [] (FUnknown*, FComponentDescription*, int64) { return wrapPluginObject (new RelayController); },
	                         kRelayControllerId.toTUID ());
}

struct RelayBuffers
{
	// The vectors are declared before the tables because members are initialised in that order,
	// and the tables take the vectors' addresses.
	std::vector<float> in = std::vector<float> (kRelayBlock, 0.5f), out = std::vector<float> (kRelayBlock, 0.f);
	float* inTable[1] = {in.data ()};
	float* outTable[1] = {out.data ()};
};

void BM_RelayHostedProcessor (benchmark::State& state)
{
	relayRegister ();
	auto device = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
	// Preparing is tried only if loading succeeded. A failure is reported and the function returns
	// before the timed loop.
	if (!device->loadPlugin (kRelayEffectId, nullptr) || !device->prepareProcessing (kRelayBlock, 48000.0))
	{
		state.SkipWithError ("no plug-in");
		return;
	}
	device->getOnValue ().setValue (1);
	std::vector<KpxParamValue*> values;
	// The value objects are looked up once, outside the timing. Their number comes from the
	// device, so the item count at the end uses the size of this list.
	for (int32 i = 0; i < device->countParameterValues (); i++)
		values.push_back (device->getParameterValueAt (i));
	RelayBuffers buffers;
	float step = 0;
	for (auto _ : state)
	{
		// The value changes in every iteration, so no edit repeats the one before it. It climbs by
		// 0.001 and returns to 0 once past 0.9, staying within the normalised range.
		step = step > 0.9f ? 0.f : step + 0.001f;
		for (KpxParamValue* value : values)
		{
			// The value is set first, so that it already holds the new number when the device is
			// told of the change.
			value->setNormalized (step);
			device->hostChange (value);
		}
		device->processBuffers (kRelayBlock, buffers.inTable, 1, buffers.outTable, 1, false);
		// Comes after the block, so the reports that block produced can be taken up in the same
		// iteration.
		device->onIdle ();
	}
	state.SetItemsProcessed (state.iterations () * (int64)values.size ());
	device->stopProcessing ();
}

/** A plain single-producer, single-consumer ring of {ID, value} records. */
struct PlainRing
{
	struct Record
	{
		Kpx::ParamID id;
		double value;
	};
	// One slot always stays empty, because equal indices mean an empty ring. The 4096 slots
	// therefore hold at most 4095 records, well above the 1,000 sent per block.
	std::vector<Record> records = std::vector<Record> (4096);
	// Only push stores the write index and only pop stores the read index, so plain atomic loads
	// and stores suffice. A second producer or consumer would break this.
	std::atomic<uint32> write {0}, read {0};
	bool push (Kpx::ParamID id, double value)
	{
		uint32 w = write.load (std::memory_order_relaxed), next = (w + 1) % (uint32)records.size ();
		// The acquire pairs with the release in pop: a slot is reused only after the consumer has
		// finished copying it. A full ring refuses the record and leaves the stored ones as they
		// are.
		if (next == read.load (std::memory_order_acquire))
			return false;
		records[w] = {id, value};
		// Published after the record is filled in; in the opposite order the consumer could read a
		// half-written slot.
		write.store (next, std::memory_order_release);
		return true;
	}
	bool pop (Record& record)
	{
		uint32 r = read.load (std::memory_order_relaxed);
		if (r == write.load (std::memory_order_acquire))
			return false;
		record = records[r];
		// The slot is given back only after the copy. From index 4095 the next is 4096 % 4096 = 0.
		read.store ((r + 1) % (uint32)records.size (), std::memory_order_release);
		return true;
	}
};

void BM_RelayPlainRing (benchmark::State& state)
{
	relayRegister ();
	auto component = IPtr<KpxAudioComponent>::adopt (KpxAudioComponent::createFromClass (kRelayEffectId));
	if (!component || !component->initialize ())
	{
		state.SkipWithError ("no plug-in");
		return;
	}
	Kpx::ProcessSetup setup {Kpx::kRealtime, Kpx::kSample32, kRelayBlock, 0, 48000.0};
	// The setup is given while the component is still inactive; activation follows.
	component->setupProcessing (setup);
	component->setActive (true);
	// Empty arrays and null tables bind no audio connections, which this effect can do without
	// since it reads parameters only.
	auto none = IPtr<CmArray>::adopt (new CmArray);
	std::vector<float> silent (kRelayBlock, 0.f), scratch (kRelayBlock, 0.f);
	component->bindBuffers (none.get (), nullptr, none.get (), nullptr, silent.data (), scratch.data ());
	auto inputChanges = IPtr<KpxParameterChanges>::adopt (new KpxParameterChanges);
	auto outputChanges = IPtr<KpxParameterChanges>::adopt (new KpxParameterChanges);
	inputChanges->resize (kRelayParameters + 1);
	outputChanges->resize (kRelayParameters + 1);
	std::vector<double> mirror (kRelayParameters, 0.0);
	PlainRing toAudio, back;
	Kpx::ProcessContext context {};
	KpxProcessBlock block;
	block.sampleCount = kRelayBlock;
	block.context = &context;
	block.inputChanges = inputChanges.get ();
	block.outputChanges = outputChanges.get ();
	double step = 0;
	for (auto _ : state)
	{
		step = step > 0.9 ? 0. : step + 0.001;
		// The result of push is not checked: the ring is drained in every iteration, so 1,000
		// records always fit.
		for (int32 i = 0; i < kRelayParameters; i++)
			toAudio.push ((Kpx::ParamID)i, step);
		inputChanges->clear ();
		PlainRing::Record record;
		while (toAudio.pop (record))
		{
			int32 index = 0;
			if (Kpx::IParamValueQueue* queue = inputChanges->addParameterData (record.id, index))
				queue->addPoint (0, record.value, index);
		}
		component->processBlock (block);
		for (int32 q = 0; q < outputChanges->getParameterCount (); q++)
		{
			Kpx::IParamValueQueue* queue = outputChanges->getParameterData (q);
			int32 offset = 0;
			double value = 0;
			if (queue->getPoint (queue->getPointCount () - 1, offset, value) == kResultOk)
				back.push (queue->getParameterId (), value);
		}
		// Cleared once the reports are copied out, so the next block's reports start from an empty
		// list.
		outputChanges->clear ();
		// Ids come back unchanged from the effect, so they stay within the 1,000 entries of the
		// mirror.
		while (back.pop (record))
			mirror[record.id] = record.value;
		benchmark::DoNotOptimize (mirror.data ());
	}
	state.SetItemsProcessed (state.iterations () * kRelayParameters);
}

} // namespace

BENCHMARK (BM_RelayHostedProcessor);
BENCHMARK (BM_RelayPlainRing);
