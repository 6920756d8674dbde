// Plug-ins in the graph, against what one would write instead:
// - 64 stereo channels with 2 inserts each of a gain plug-in, every insert
//   an effect operator whose client is the hosted processor (relay, MIDI
//   ports, silence flags, the whole-block NaN check, the plug-in's own
//   per-sample gain), at 64 and 256 frames, against a plain gain loop over
//   the same buffers; and the floor under the host: each insert's
//   plug-in called through its processing interface with a process record
//   of its own (no relay, no operator, no lists), then the same with the
//   whole-block check for infinities and NaN the host owes every block;
// - 100,000 MIDI events from the MIDI input's receive (PMidiEvent in, host
//   time to sample position, the time-ordered queue) into the plug-in's
//   event lists block by block, against appending the same events to a
//   std::vector, sorting it by sample position and walking it into the same
//   lists.
#include "core/sysmemory.h"
#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "plugins/hosting/kpxmidiports.h"
#include "plugins/hosting/kpxparamqueues.h"
#include "plugins/hosting/kpxprocesscontext.h"
#include "plugins/hosting/plugininstance.h"
#include "plugins/sdk/kpxcomponent.h"
#include "plugins/sdk/kpxeditcontroller.h"

#include "components/fcomponentregistry.h"
#include "engine/operators/kpxopeffect.h"
#include "engine/testsupport/enginetestenvironment.h"
#include "engine/testsupport/enginetestgraph.h"
#include "midi/events/pmidievent.h"
#include "transport/tgtransport.h"
#include "optimaudio/optaudioprimitives.h"
#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"

#include "bench/ratioreporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32 kChannels = 64;
constexpr int32 kInserts = 2;
constexpr FUID kBenchGainId {0x7A1E4B10, 0x11112222, 0x33334444, 0x55556666};
constexpr FUID kBenchGainControllerId {0x7A1E4B10, 0x11112222, 0x33334444, 0x55556667};
constexpr FUID kBenchSettledGainId {0x7A1E4B10, 0x11112222, 0x33334444, 0x55556668};

/** Our gain plug-in: bus 0 times parameter 0 (0.5 unless changed), per
 * sample from each point's offset on. */
class BenchGain : public Kpx::AudioEffect
{
public:
	BenchGain () { setControllerClass (kBenchGainControllerId); }
	tresult initialize (FUnknown* context) override
	{
		addAudioInput (u"In", 0x3);
		addAudioOutput (u"Out", 0x3);
		return AudioEffect::initialize (context);
	}
	/** Lean, as a plug-in's block should be: the changes' walk stands
	 * apart (a block of none asks for the count alone and saves no
	 * registers for the walk), then the one loop. */
	tresult process (Kpx::ProcessData& data) override
	{
		if (Kpx::IParameterChanges* changes = data.inputParameterChanges;
		    changes && changes->getParameterCount () > 0)
			takeChanges (*changes);
		if (data.numSamples <= 0 || data.numInputs < 1 || data.numOutputs < 1)
			return kResultOk;
		Kpx::AudioBusBuffers& in = data.inputs[0];
		Kpx::AudioBusBuffers& out = data.outputs[0];
		scale (in.channelBuffers32, out.channelBuffers32, std::min (in.numChannels, out.numChannels),
		       data.numSamples);
		out.silenceFlags = 0;
		return kResultOk;
	}

protected:
	/** The one loop both blocks run. In place (the host hands one buffer
	 * for both) or apart: each loop one the compiler vectorises, as the
	 * plain loop is. */
	void scale (float* const* sources, float* const* targets, int32 channels, int32 samples) const
	{
		const float g = gain; // held, as the plain loop holds it
		for (int32 c = 0; c < channels; c++)
		{
			const float* source = sources[c];
			float* target = targets[c];
			if (source == target)
				for (int32 s = 0; s < samples; s++)
					target[s] *= g;
			else
				for (int32 s = 0; s < samples; s++)
					target[s] = source[s] * g;
		}
	}

private:
	/** Parameter 0's last point of the block. */
	__attribute__ ((noinline)) void takeChanges (Kpx::IParameterChanges& changes)
	{
		for (int32 i = 0; i < changes.getParameterCount (); i++)
		{
			Kpx::IParamValueQueue* queue = changes.getParameterData (i);
			int32 offset = 0;
			double value = 0;
			if (queue && queue->getParameterId () == 0 &&
			    queue->getPoint (queue->getPointCount () - 1, offset, value) == kResultOk)
				gain = (float)value;
		}
	}

	float gain = 0.5f;
};

/** The same gain offering the settled block (as our panner does): a block
 * that hands it nothing runs its one loop over the buffers at the gain the
 * last block left, without the process record. */
class BenchSettledGain : public BenchGain, public Kpx::ISettledProcess
{
public:
	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (Kpx::answerInterface<Kpx::ISettledProcess> (this, iid, obj))
			return kResultOk;
		return BenchGain::queryInterface (iid, obj);
	}
	KPX_FOBJECT_FUNKNOWN
	tresult processSettled (float* const* inputs, int32 inputCount, float* const* outputs, int32 outputCount,
	                        int32 samples) override
	{
		if (!inputs || !outputs || samples < 0)
			return kResultFalse;
		scale (inputs, outputs, std::min (inputCount, outputCount), samples);
		return kResultTrue;
	}
	tresult getSettledMonoGains (float[2]) override { return kResultFalse; }
	tresult getSettledBalanceGains (float[2]) override { return kResultFalse; }
};

class BenchGainController : public Kpx::EditController
{
public:
	tresult initialize (FUnknown* context) override
	{
		parameters.addParameter (new Kpx::Parameter (u"Gain", 0));
		return EditController::initialize (context);
	}
};

void registerBenchGain ()
{
	static bool done = false;
	if (done)
		return;
	done = true;
	FComponentRegistry* registry = FComponentRegistry::instance ();
	registry->registerClass ("Audio Module Class", "Bench Gain", 0x7fffffff,
	                         [] (FUnknown*, FComponentDescription*, int64) { return wrapPluginObject (new BenchGain); },
	                         kBenchGainId.toTUID ());
	registry->registerClass (
	    "Audio Module Class", "Bench Settled Gain", 0x7fffffff,
	    [] (FUnknown*, FComponentDescription*, int64) { return wrapPluginObject (new BenchSettledGain); },
	    kBenchSettledGainId.toTUID ());
	registry->registerClass (
	    "Component Controller Class", "Bench Gain Controller", 0x7fffffff,
	    [] (FUnknown*, FComponentDescription*, int64) { return wrapPluginObject (new BenchGainController); },
	    kBenchGainControllerId.toTUID ());
}

/** A source of two channels with buffers of its own, filled once. */
class SourceOperator : public KpxOperator
{
public:
	explicit SourceOperator (int32 frames) : KpxOperator ("source")
	{
		for (int32 c = 0; c < 2; c++)
		{
			samples[c].resize ((size_t)frames);
			for (int32 i = 0; i < frames; i++)
				samples[c][(size_t)i] = 0.25f * (float)((i * 7 + c) % 13) / 13.f;
		}
	}
	bool process () override { return true; }
	bool resolveBuffers (KpxBufferPool* pool) override
	{
		KpxOperator::resolveBuffers (pool);
		if (currentOutputs && !currentOutputs->empty () && (*currentOutputs)[0])
			for (int32 c = 0; c < 2; c++)
				(*currentOutputs)[0][c] = samples[c].data ();
		return true;
	}
	std::vector<float> samples[2];
};

void insertsThroughTheOperator (benchmark::State& state, const FUID& plugin, bool engineContext = false,
                                bool clientStraight = false)
{
	const int32 frames = (int32)state.range (0);
	registerBenchGain ();
	EngineTest::Environment environment; // the root's blocks of that size
	environment.blockSize = frames;
	EngineTest::OperatorRig rig;
	rig.start ();
	ASpeakerArrangement stereo;
	stereo.setType (1);
	std::vector<IPtr<KpxCtrlInternalEffect>> devices;
	std::vector<KpxOpEffect*> effects;
	std::vector<KpxOperator*> order;
	for (int32 ch = 0; ch < kChannels; ch++)
	{
		auto* source = rig.add (new SourceOperator (frames));
		source->setOutputBusCount (1);
		source->setOutputArrangement (0, stereo);
		source->setBlockSize (frames, frames);
		order.push_back (source);
		KpxOperator* previous = source;
		for (int32 k = 0; k < kInserts; k++)
		{
			auto device = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
			if (!device->loadPlugin (plugin, nullptr))
			{
				state.SkipWithError ("no plug-in");
				rig.stop ();
				return;
			}
			KpxOpEffect* effect = device->getProcessOperator ();
			rig.own (effect)->addRef ();
			rig.unit->addChild (effect);
			effect->applyArrangements (stereo, stereo);
			effect->setSampleRate (48000.0);
			effect->setBlockSize (frames, frames); // the device prepares for it
			device->getOnValue ().setValue (1);
			for (int32 s = 0; s < 2; s++) // by speaker type
				effect->connectInput (0, stereo.getSpeakerType (s), previous, 0, stereo.getSpeakerType (s));
			order.push_back (effect);
			effects.push_back (effect);
			devices.push_back (device);
			previous = effect;
		}
	}
	rig.pool.prepare (frames, 0, false);
	for (KpxOperator* op : order)
		op->resolveBuffers (&rig.pool);
	// The program's engine: its holder filled once a block from the
	// transport (playing, so the slice mapping runs), every insert's
	// plug-in handed a copy.
	std::unique_ptr<KpxProcessContext> holder;
	IPtr<TGTransport> transport;
	KpxProcessContext* previousHolder = nullptr;
	if (engineContext)
	{
		transport = IPtr<TGTransport>::adopt (new TGTransport);
		holder = std::make_unique<KpxProcessContext> ();
		holder->followTransport ();
		holder->refreshSlices (0.);
		previousHolder = KpxProcessContext::installForEngine (holder.get ());
	}
	int64 position = 0;
	for (auto _ : state)
	{
		if (holder)
			holder->updateProcessContext (true, 0, position, 48000., 1. / 48000.);
		position += frames;
		if (clientStraight)
			for (KpxOpEffect* effect : effects)
				effect->getClient ()->processEffect (*effect);
		else
			for (KpxOpEffect* effect : effects)
				effect->process ();
		benchmark::ClobberMemory ();
	}
	if (holder)
		KpxProcessContext::installForEngine (previousHolder);
	state.SetItemsProcessed (state.iterations () * kChannels * kInserts * frames * 2);
	for (auto& device : devices)
		device->stopProcessing ();
	devices.clear ();
	rig.stop ();
}

void BM_InsertsThroughTheOperator (benchmark::State& state)
{
	insertsThroughTheOperator (state, kBenchGainId);
}

/** The same with the engine's process context installed and filled every
 * block, as the program runs: its cost is the fill and each plug-in's copy. */
void BM_InsertsThroughTheOperatorWithContext (benchmark::State& state)
{
	insertsThroughTheOperator (state, kBenchGainId, true);
}

/** The same with the gain that offers the settled block. */
void BM_InsertsSettledThroughTheOperator (benchmark::State& state)
{
	insertsThroughTheOperator (state, kBenchSettledGainId);
}

/** Every channel's two buffers, filled as the source operator fills its
 * own. */
std::vector<std::vector<float>> channelBuffers (int32 frames)
{
	std::vector<std::vector<float>> buffers ((size_t)kChannels * 2, std::vector<float> ((size_t)frames));
	for (size_t b = 0; b < buffers.size (); b++)
		for (int32 i = 0; i < frames; i++)
			buffers[b][(size_t)i] = 0.25f * (float)((i * 7 + (int32)(b & 1)) % 13) / 13.f;
	return buffers;
}

void BM_InsertsPlainGainLoop (benchmark::State& state)
{
	const int32 frames = (int32)state.range (0);
	std::vector<std::vector<float>> buffers = channelBuffers (frames);
	std::vector<float> gains ((size_t)kChannels * kInserts, 0.5f);
	for (auto _ : state)
	{
		for (int32 ch = 0; ch < kChannels; ch++)
			for (int32 k = 0; k < kInserts; k++)
			{
				const float g = gains[(size_t)(ch * kInserts + k)];
				for (int32 c = 0; c < 2; c++)
				{
					float* data = buffers[(size_t)(ch * 2 + c)].data ();
					for (int32 i = 0; i < frames; i++)
						data[i] *= g;
				}
			}
		benchmark::ClobberMemory ();
	}
	state.SetItemsProcessed (state.iterations () * kChannels * kInserts * frames * 2);
}

/** A plug-in that does nothing in its block: what calling through the
 * processing interface costs by itself. */
class BenchEmpty : public Kpx::AudioEffect
{
public:
	tresult process (Kpx::ProcessData& data) override
	{
		benchmark::DoNotOptimize (data.numSamples);
		return kResultOk;
	}
};

/** An insert's plug-in called through its processing interface, with a
 * process record, bus records and channel lists of its own (as each
 * insert's component keeps them), in place on its channel's buffers. */
template <class Plugin>
struct CalledInsert
{
	std::unique_ptr<Plugin> plugin = std::make_unique<Plugin> ();
	Kpx::IAudioProcessor* processor = plugin.get ();
	Kpx::ProcessData data {};
	Kpx::AudioBusBuffers in {}, out {};
	float* inChannels[2] = {};
	float* outChannels[2] = {};
};

/** Every channel's inserts in the channels' order, each on its channel's
 * two buffers. */
template <class Plugin>
std::vector<std::unique_ptr<CalledInsert<Plugin>>> calledInserts (std::vector<std::vector<float>>& buffers,
                                                                   int32 frames)
{
	std::vector<std::unique_ptr<CalledInsert<Plugin>>> inserts;
	for (int32 ch = 0; ch < kChannels; ch++)
		for (int32 k = 0; k < kInserts; k++)
		{
			auto insert = std::make_unique<CalledInsert<Plugin>> ();
			for (int32 c = 0; c < 2; c++)
				insert->inChannels[c] = insert->outChannels[c] = buffers[(size_t)(ch * 2 + c)].data ();
			insert->in.numChannels = insert->out.numChannels = 2;
			insert->in.channelBuffers32 = insert->inChannels;
			insert->out.channelBuffers32 = insert->outChannels;
			insert->data.processMode = Kpx::kRealtime;
			insert->data.symbolicSampleSize = Kpx::kSample32;
			insert->data.numSamples = frames;
			insert->data.numInputs = insert->data.numOutputs = 1;
			insert->data.inputs = &insert->in;
			insert->data.outputs = &insert->out;
			inserts.push_back (std::move (insert));
		}
	return inserts;
}

/** The floor under the host: every insert's plug-in called through its
 * processing interface on its channel's buffers in place, each with a
 * process record, bus records and channel lists of its own (as each
 * insert's component keeps them), nothing else of the host: no relay, no
 * operator, no parameter or event lists, no times. With check, the
 * whole-block look for infinities and NaN over the output after each call,
 * the one pass the host owes every block. */
void insertsPluginCall (benchmark::State& state, bool check)
{
	const int32 frames = (int32)state.range (0);
	const bool made = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
	OptAudioprimitives* primitives = StaticOptAudioPrimitives::Instance ();
	std::vector<std::vector<float>> buffers = channelBuffers (frames);
	std::vector<std::unique_ptr<CalledInsert<BenchGain>>> inserts = calledInserts<BenchGain> (buffers, frames);
	int64 flagged = 0;
	for (auto _ : state)
	{
		for (auto& insert : inserts)
		{
			insert->processor->process (insert->data);
			if (check && primitives->hasNonFinite (frames, insert->outChannels, 2))
				flagged++;
		}
		benchmark::ClobberMemory ();
	}
	state.SetItemsProcessed (state.iterations () * kChannels * kInserts * frames * 2);
	if (flagged != 0)
		state.SkipWithError ("non-finite samples");
	if (made)
		stopPrimitiveModules ();
}

/** The inserts with each operator's own entry passed by: the client's
 * block called straight for every insert in the channels' order, as one
 * dispatch for a channel's chain would call it. Measurement only (the
 * operator's served count, key and pass-through look stay unread): the
 * most such a dispatch could spare of the operator's entry. */
void BM_InsertsClientCalledStraight (benchmark::State& state)
{
	insertsThroughTheOperator (state, kBenchGainId, false, true);
}

void BM_InsertsPluginCallAlone (benchmark::State& state)
{
	insertsPluginCall (state, false);
}

/** The interface's own call cost beside the plain loop: every insert's
 * empty plug-in called through its processing interface with a process
 * record of its own (as the floor rows keep them), then the plain gain
 * loop's two channels for that insert, so the time is the plain loop's
 * plus what the interface costs alone, with no gain, check or host of
 * ours in the call. Its ratio to the plain loop is the least any host that
 * calls a plug-in through the interface each block can reach. */
void BM_InsertsPlainLoopBesideEmptyCall (benchmark::State& state)
{
	const int32 frames = (int32)state.range (0);
	std::vector<std::vector<float>> buffers = channelBuffers (frames);
	std::vector<float> gains ((size_t)kChannels * kInserts, 0.5f);
	std::vector<std::unique_ptr<CalledInsert<BenchEmpty>>> inserts = calledInserts<BenchEmpty> (buffers, frames);
	for (auto _ : state)
	{
		for (size_t i = 0; i < inserts.size (); i++)
		{
			CalledInsert<BenchEmpty>& insert = *inserts[i];
			insert.processor->process (insert.data);
			const float g = gains[i];
			for (int32 c = 0; c < 2; c++)
			{
				float* data = insert.outChannels[c];
				for (int32 s = 0; s < frames; s++)
					data[s] *= g;
			}
		}
		benchmark::ClobberMemory ();
	}
	state.SetItemsProcessed (state.iterations () * kChannels * kInserts * frames * 2);
}

void BM_InsertsPluginCallAndCheck (benchmark::State& state)
{
	insertsPluginCall (state, true);
}

BENCHMARK (BM_InsertsThroughTheOperator)->Arg (64)->Arg (256);
BENCHMARK (BM_InsertsThroughTheOperatorWithContext)->Arg (64)->Arg (256);
BENCHMARK (BM_InsertsSettledThroughTheOperator)->Arg (64)->Arg (256);
BENCHMARK (BM_InsertsPlainGainLoop)->Arg (64)->Arg (256);
BENCHMARK (BM_InsertsPluginCallAlone)->Arg (64)->Arg (256);
BENCHMARK (BM_InsertsPluginCallAndCheck)->Arg (64)->Arg (256);
BENCHMARK (BM_InsertsPlainLoopBesideEmptyCall)->Arg (64)->Arg (256);
BENCHMARK (BM_InsertsClientCalledStraight)->Arg (64)->Arg (256);

// ---------------------------------------------------------------------------
// MIDI

constexpr int32 kMidiEvents = 100000;
constexpr int32 kMidiBlock = 256;
constexpr int32 kEventsPerBlock = 32;
constexpr double kMidiRate = 48000.0;
constexpr int64 kClockNanoseconds = 1'000'000'000;

/** The events, made once: notes and controllers at host times inside the
 * block they belong to, a block's events out of order (as several ports
 * deliver them). */
std::vector<IPtr<PMidiEvent>>& midiEvents ()
{
	static std::vector<IPtr<PMidiEvent>> events;
	if (events.empty ())
	{
		events.reserve (kMidiEvents);
		for (int32 i = 0; i < kMidiEvents; i++)
		{
			const int32 block = i / kEventsPerBlock;
			const int32 offset = (i * 37) % kMidiBlock;
			auto event = IPtr<PMidiEvent>::adopt (new PMidiEvent ((uint8)((i & 1) ? 0x90 : 0xA0), (uint8)(i & 0x7F), 100));
			event->setStart (kClockNanoseconds * 1e-9 + ((double)block * kMidiBlock + offset) / kMidiRate);
			event->flags |= PMidiEvent::kNoNoteOff;
			events.push_back (event);
		}
	}
	return events;
}

void BM_MidiReceiveToPluginLists (benchmark::State& state)
{
	std::vector<IPtr<PMidiEvent>>& events = midiEvents ();
	auto port = IPtr<KpxMidiInput>::adopt (new KpxMidiInput (nullptr, "Input 1", 0, 16, true));
	KpxEventList list;
	int64 given = 0;
	for (auto _ : state)
	{
		port->setBlockClock (0, kClockNanoseconds, kMidiRate);
		size_t next = 0;
		for (int64 start = 0; next < events.size (); start += kMidiBlock)
		{
			for (int32 k = 0; k < kEventsPerBlock && next < events.size (); k++)
				port->receiveEvent (events[next++]->asUnknown ());
			list.clear ();
			given += port->fillEventList (list, start, kMidiBlock);
		}
	}
	state.SetItemsProcessed (state.iterations () * kMidiEvents);
	if (given != (int64)state.iterations () * kMidiEvents || port->countLostEvents () != 0)
		state.SkipWithError ("events lost");
}

void BM_MidiSortedVectorWalk (benchmark::State& state)
{
	std::vector<IPtr<PMidiEvent>>& events = midiEvents ();
	struct Timed
	{
		int64 position;
		Kpx::Event event;
	};
	std::vector<Timed> pending;
	pending.reserve (4096);
	KpxEventList list;
	int64 given = 0;
	for (auto _ : state)
	{
		size_t next = 0;
		for (int64 start = 0; next < events.size (); start += kMidiBlock)
		{
			for (int32 k = 0; k < kEventsPerBlock && next < events.size (); k++)
			{
				PMidiEvent* midi = events[next++].get ();
				Kpx::Event e {};
				e.type = midi->getType () == 0x90 ? Kpx::Event::kNoteOnEvent : Kpx::Event::kPolyPressureEvent;
				e.noteOn.channel = (int16)midi->getChannel ();
				e.noteOn.pitch = (int16)midi->getData1 ();
				e.noteOn.velocity = midi->getData2 () / 127.f;
				int64 position = (int64)std::floor ((midi->getStart () - kClockNanoseconds * 1e-9) * kMidiRate + 0.5);
				pending.push_back ({position, e});
			}
			std::stable_sort (pending.begin (), pending.end (),
			                  [] (const Timed& a, const Timed& b) { return a.position < b.position; });
			list.clear ();
			size_t taken = 0;
			for (; taken < pending.size () && pending[taken].position < start + kMidiBlock; taken++)
			{
				Kpx::Event e = pending[taken].event;
				int64 offset = pending[taken].position - start;
				e.sampleOffset = offset >= 0 ? (int32)offset : 0;
				if (list.addEvent (e) == kResultOk)
					given++;
			}
			pending.erase (pending.begin (), pending.begin () + (std::ptrdiff_t)taken);
		}
	}
	state.SetItemsProcessed (state.iterations () * kMidiEvents);
	if (given != (int64)state.iterations () * kMidiEvents)
		state.SkipWithError ("events lost");
}

BENCHMARK (BM_MidiReceiveToPluginLists)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_MidiSortedVectorWalk)->Unit (benchmark::kMillisecond);

} // namespace

// plugins_bench's main: the run, then the inserts', the MIDI path's and the
// panned project mixer's ratios with their goals, and how far the host is above its floor. The
// other files' rows print none.
int main (int argc, char** argv)
{
	// The heap as the program sets it up at start-up (program/main.cpp).
	sysReserveLargePageHeap (kProgramLargePageHeap);
	std::deque<std::string> texts; // the rows' names live as long as the rows
	auto text = [&texts] (std::string value) { return texts.emplace_back (std::move (value)).c_str (); };
	std::vector<GoalRatio> rows;
	for (int32 frames : {64, 256})
	{
		const std::string size = "/" + std::to_string (frames);
		const std::string label = ", " + std::to_string (frames) + " frames";
		const char* inserts = text ("BM_InsertsThroughTheOperator" + size);
		const char* plain = text ("BM_InsertsPlainGainLoop" + size);
		const char* floor = text ("BM_InsertsPluginCallAndCheck" + size);
		rows.push_back ({text ("inserts / plain gain loop" + label), inserts, plain, 1.5});
		// Our gain offering the settled block (as our panner does), which a
		// block with no parameter change or event runs without the process
		// record: the insert a user leaves alone most of the time.
		const char* settled = text ("BM_InsertsSettledThroughTheOperator" + size);
		rows.push_back ({text ("settled inserts / plain gain loop" + label), settled, plain, 1.5});
		rows.push_back ({text ("settled inserts / floor" + label), settled, floor, 0});
		rows.push_back (
		    {text ("plug-in call alone / plain loop" + label), text ("BM_InsertsPluginCallAlone" + size), plain, 0});
		rows.push_back ({text ("call and check (floor) / plain loop" + label), floor, plain, 0});
		// The interface's call alone, an empty plug-in's, beside the plain
		// loop: the least a host calling through the interface can reach.
		rows.push_back ({text ("plain loop beside an empty plug-in's call / plain loop" + label),
		                 text ("BM_InsertsPlainLoopBesideEmptyCall" + size), plain, 0});
		rows.push_back ({text ("inserts / floor" + label), inserts, floor, 0});
		// Each insert's client called straight, the operator's entry passed
		// by: what one dispatch a chain could spare of it at most.
		rows.push_back ({text ("client called straight / inserts" + label),
		                 text ("BM_InsertsClientCalledStraight" + size), inserts, 0});
		// What a user would write instead of a host: a loop calling each
		// insert's plug-in through the same entry, nothing checked.
		rows.push_back ({text ("inserts / plain loop calling the plug-in" + label), inserts,
		                 text ("BM_InsertsPluginCallAlone" + size), 0});
	}
	rows.push_back (
	    {"MIDI receive to lists / sorted vector walk", "BM_MidiReceiveToPluginLists", "BM_MidiSortedVectorWalk", 2});
	// The track mixer window (trackmixer_bench.cpp): every strip's width
	// turned at once, per strip at 496 against 16.
	rows.push_back ({"track mixer strips turned per strip, 496 at once / 16 at once", "BM_TrackMixer496StripsTurnedAtOnce",
	                 "BM_TrackMixer16StripsTurnedAtOnce31Times", 1.5});
	// The project mixer with the program's panners (pannedmixer_bench.cpp),
	// goal as engine_bench's project mixer.
	for (int32 tracks : {64, 256})
		for (int32 frames : {64, 256})
		{
			const std::string size = "/" + std::to_string (tracks) + "/" + std::to_string (frames);
			const std::string label = std::to_string (tracks) + " tracks x " + std::to_string (frames) + " frames";
			rows.push_back ({text ("panned mixer / fused pan loop, " + label), text ("BM_PannedMixerBlock" + size),
			                 text ("BM_PannedMixerFusedLoop" + size), 2.5});
		}
	// 64 channels from disk through the program's panners
	// (panneddiskplayback_bench.cpp), goal as engine_bench's unpanned rows,
	// and the bus's pass against each record on its own.
	static const char* const beside[] = {"", " with the synced preview", " with the stream player"};
	for (int32 frames : {64, 256})
		for (int32 preview : {0, 1, 2})
		{
			const std::string size = "/" + std::to_string (frames);
			const std::string label = std::to_string (frames) + " frames" + beside[preview];
			const char* panned = text ("BM_DiskPlaybackPanned64Channels" + size + "/" + std::to_string (preview));
			// The goal against the plain player doing the same job (the
			// same buffers, pan and a meter a channel), built for any
			// processor and eight lanes wide; the mono copy and the
			// unmetered pan beside it for what they leave out.
			rows.push_back ({text ("64 panned channels from disk / plain metered pan, " + label), panned,
			                 text ("BM_DiskPlaybackPanned64ChannelsPlainPan" + size + "/1/0"), 1.5});
			rows.push_back ({text ("64 panned channels from disk / plain metered pan, 8 lanes, " + label), panned,
			                 text ("BM_DiskPlaybackPanned64ChannelsPlainPan" + size + "/1/1"), 1.5});
			rows.push_back ({text ("64 panned channels from disk / plain pan, " + label), panned,
			                 text ("BM_DiskPlaybackPanned64ChannelsPlainPan" + size + "/0/0"), 0});
			rows.push_back ({text ("64 panned channels from disk / plain mono copy, " + label), panned,
			                 text ("BM_DiskPlaybackPanned64ChannelsPlainCopy" + size), 0});
			rows.push_back ({text ("64 panned channels from disk, bus pass / each record on its own, " + label), panned,
			                 text ("BM_DiskPlaybackPanned64ChannelsOwnPasses" + size + "/" + std::to_string (preview)), 0});
		}
	// 64 stereo tracks from disk through their balance panners at rest,
	// each passed by against each running its own block (no goal).
	for (int32 frames : {64, 256})
	{
		const std::string size = "/" + std::to_string (frames) + "/0";
		rows.push_back ({text ("64 stereo channels from disk, panners at rest passed by / run, " +
		                       std::to_string (frames) + " frames"),
		                 text ("BM_DiskPlaybackPanned64StereoChannels" + size + "/1"),
		                 text ("BM_DiskPlaybackPanned64StereoChannels" + size + "/0"), 0});
	}
	// The mixer's state in a project on the program's channels, each with
	// its stages (stagedmixer_bench.cpp): goal as engine_bench's.
	rows.push_back ({"staged mixer save and reopen / plain equal content, 256 channels",
	                 "BM_StagedMixerStateSavedAndReopened", "BM_StagedPlainStoredContentSavedAndReopened", 2.0});
	rows.push_back ({"staged mixer save and reopen / plain content and plug-in states, 256 channels",
	                 "BM_StagedMixerStateSavedAndReopened", "BM_StagedPlainContentAndPluginStates", 0});
	rows.push_back ({"staged mixer save and reopen / plain five values, 256 channels",
	                 "BM_StagedMixerStateSavedAndReopened", "BM_StagedPlainChannelValuesSavedAndReopened", 0});
	// A stage's host edit flushed before its state is stored, on a prepared
	// stage the lean pass skips, against the flush on an unprepared one.
	rows.push_back ({"skipped stage's edit flushed / unprepared stage's", "BM_StageEditFlushedSkipped/real_time",
	                 "BM_StageEditFlushedUnprepared/real_time", 0});
	return runBenchmarksWithRatios (argc, argv, rows);
}
