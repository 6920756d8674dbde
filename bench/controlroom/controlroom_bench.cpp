// The control-room path at 64 and 256 frames: one block of the running
// graph of the control room's test rig (a group channel into the main mix,
// the main mix into the control room at the listen dim, the group's listen
// tap through the listen channel's first output slot into the control
// room's listen/talkback merger at the listen level, the control-room
// channel with main dim and talkback dim on into its own device output),
// against the same graph without the control room (the main mix alone) and
// against a plain loop that applies the same gains to the same samples
// (out = in x (listen dim + listen level) x main dim x talkback dim). The
// downmix stage has no converter in this edition and adds nothing.
//
// Ratios: control-room path / plain loop, control-room path / main mix alone.
// Figures of one run (Release, loaded machine, load about 30, CPU time,
// median of three), with the listen signal through the merger: the whole
// block with the control room 2907 ns at 64 frames and 4975 ns at 256
// against 2044 and 3538 ns for the main mix alone and 25 and 88 ns for the
// plain loop: the block 116 and 56 times the plain loop, the control room's
// own share (the difference: one channel, one bus feed and the merger) 34
// and 16 times.
#include "controlroom/testsupport/controlroomrig.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace ControlRoomTest;

namespace {

void controlRoomPathArgs (benchmark::internal::Benchmark* b)
{
	b->Arg (64)->Arg (256);
}

void BM_ControlRoomPath (benchmark::State& state)
{
	ControlRoomRig r (static_cast<int32> (state.range (0)));
	KpxControlRoomChannel* room = r.room ();
	room->getInputMergerSelectedValue ().setValueAndNotify (1);
	room->getEnableAlertDimValue ().setValueAndNotify (1);
	r.device->getTalkbackValue ().setValueAndNotify (1);
	r.group->getListenValue ().setValueAndNotify (1);
	r.settle ();
	for (auto _ : state)
		r.rig.step (1);
	state.SetItemsProcessed (state.iterations () * state.range (0));
}
BENCHMARK (BM_ControlRoomPath)->Apply (controlRoomPathArgs);

void BM_MainMixAlone (benchmark::State& state)
{
	ControlRoomRig r (static_cast<int32> (state.range (0)));
	r.device->setEnabled (false);
	r.settle ();
	for (auto _ : state)
		r.rig.step (1);
	state.SetItemsProcessed (state.iterations () * state.range (0));
}
BENCHMARK (BM_MainMixAlone)->Apply (controlRoomPathArgs);

void BM_PlainGainLoop (benchmark::State& state)
{
	const int32 frames = static_cast<int32> (state.range (0));
	std::vector<float> in (static_cast<size_t> (frames)), main (in.size ()), out (in.size ());
	for (int32 i = 0; i < frames; i++)
		in[static_cast<size_t> (i)] = static_cast<float> (i % 17 + 1) * 0.01f;
	const float listenDim = 0.1f, listen = 1.f, alert = 0.0316f, talk = 0.01f;
	for (auto _ : state)
	{
		for (int32 i = 0; i < frames; i++)
		{
			const float s = in[static_cast<size_t> (i)];
			main[static_cast<size_t> (i)] = s;
			out[static_cast<size_t> (i)] = (s * listenDim + s * listen) * alert * talk;
		}
		benchmark::DoNotOptimize (main.data ());
		benchmark::DoNotOptimize (out.data ());
		benchmark::ClobberMemory ();
	}
	state.SetItemsProcessed (state.iterations () * frames);
}
BENCHMARK (BM_PlainGainLoop)->Apply (controlRoomPathArgs);

} // namespace
