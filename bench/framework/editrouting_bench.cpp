// Routing 100,000 mouse-move messages through an editor: an edit controller
// with four units of two viewers each (eight viewers); only the last viewer
// of the last unit handles the message, so every message passes the
// editor's own checks, the active unit and every other unit and viewer.
// Beside it, what a caller would otherwise do: call that viewer's handler
// directly.
#include "core/fmessage.h"
#include "core/iptr.h"
#include "framework/edit/geditcontroller.h"
#include "framework/edit/gviewer.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kMessages = 100000;

class MoveViewer : public GViewer
{
public:
	explicit MoveViewer (bool handles) : GViewer (URect (0, 0, 100, 100)), handles (handles) {}
	bool handles;
	int64 heard = 0;
	int32 handleMessage (FMessage* message) override
	{
		if (!handles)
			return 0;
		heard++;
		return 1;
	}
};

class RoutingEditor : public GEditController
{
};

struct Editor
{
	IPtr<RoutingEditor> editor = adoptPtr (new RoutingEditor);
	std::vector<IPtr<GEditUnitController>> units;
	std::vector<IPtr<MoveViewer>> viewers;

	Editor ()
	{
		for (int u = 0; u < 4; u++)
		{
			units.push_back (adoptPtr (new GEditUnitController));
			for (int v = 0; v < 2; v++)
			{
				viewers.push_back (adoptPtr (new MoveViewer (u == 3 && v == 1)));
				units.back ()->addViewer (viewers.back ().get ());
			}
			editor->addUnitController (units.back ().get ());
		}
	}
	MoveViewer& target () { return *viewers.back (); }
};

void throughEditor (benchmark::State& state)
{
	Editor rig;
	auto message = adoptPtr (new FMessage ("MouseMove"));
	IController* controller = rig.editor.get ();
	for (auto _ : state)
		for (int i = 0; i < kMessages; i++)
			benchmark::DoNotOptimize (controller->handleMessage (message.get ()));
	if (rig.target ().heard != int64 (state.iterations ()) * kMessages)
		state.SkipWithError ("the viewer missed messages");
	state.SetItemsProcessed (int64 (state.iterations ()) * kMessages);
}

void directToViewer (benchmark::State& state)
{
	Editor rig;
	auto message = adoptPtr (new FMessage ("MouseMove"));
	GViewer* viewer = &rig.target ();
	for (auto _ : state)
		for (int i = 0; i < kMessages; i++)
			benchmark::DoNotOptimize (viewer->handleMessage (message.get ()));
	state.SetItemsProcessed (int64 (state.iterations ()) * kMessages);
}

} // namespace

BENCHMARK (throughEditor)->Unit (benchmark::kMillisecond);
BENCHMARK (directToViewer)->Unit (benchmark::kMillisecond);
