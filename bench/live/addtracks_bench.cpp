// Adding 100 audio tracks as the Project menu's "Add Audio Tracks..." does:
// the shipped skin's add-track dialog run modally (scripted: the count
// filled in as the dialog is built, Return pressing "Add Track"), then the
// port handler makes the tracks as one undo step; against the port
// handler's creation of the same 100 tracks called directly, as one undo
// step. Each pass undoes the tracks again and lets the main loop deliver
// what the pass left, untimed. Ratio: the dialog's run
// over the direct creation (goal 1.1 at most).
#include "live/vxporttestsupport.h"

#include "live/paddtrackcontroller.h"
#include "live/vxprojectcommands.h"

#include "app/project/parrangement.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/mcommand.h"
#include "model/root/mroot.h"
#include "model/tracks/mtracklist.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/skins/skintestsupport.h"
#include "ui/skins/uiwizard.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

constexpr int32 kAddedTracks = 100;

/** Presses the dialog's "Add Track" (its "ok" value) when the messenger
 * delivers "Press OK", as the dialog's modal loop does once it runs. */
class OkPresser : public CmObject
{
public:
	PAddTrackController* dialog = nullptr;
	int32 handleMessage (FMessage* message) override
	{
		if (!dialog || !message || !message->hasId ("Press OK"))
			return 0;
		dialog->setIntValueAndNotify (PAddTrackController::kTagOk, 1);
		return 1;
	}
};

struct AddTracksBench
{
	vxtest::PortRig rig {2, 2, true};
	UController controller {1};
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	IPtr<PArrangement> document = projecttest::makeProject (0);
	MRoot& root = *document->getRoot ();
	decltype (UIServices::buildTemplateView) build = uiServices ().buildTemplateView;
	IPtr<OkPresser> presser = adoptPtr (new OkPresser);
	bool ready = false;

	AddTracksBench ()
	{
		// The source tree's skin: from this file's path, or from the
		// repository's root, where scripts/bench runs the benchmarks.
		std::string source (__FILE__);
		const std::string top = source.substr (0, source.rfind ("/bench/"));
		std::string error;
		if (!uitest::loadSkinFolder (wizard, top + "/app/share/Skins/skin", error) &&
		    !uitest::loadSkinFolder (wizard, "app/share/Skins/skin", error))
		{
			std::fprintf (stderr, "the skin: %s\n", error.c_str ());
			return;
		}
		rig.handler->updateBuses (true);
		// The dialog as the user fills it: the count, then "Add Track" once
		// the dialog runs.
		uiServices ().buildTemplateView = [this] (const char8* name, FUnknown* controller, FUnknown* builder,
		                                          UTemplateDialogOptions& options) -> UView* {
			UView* view = build ? build (name, controller, builder, options)
			                    : UIWizard::buildTemplateViewService (name, controller, builder, options);
			if (auto* add = dynamic_cast<PAddTrackController*> (controller))
			{
				add->setIntValueAndNotify (PAddTrackController::kTagNumber, kAddedTracks);
				presser->dialog = add;
				FMessenger::instance ()->post (static_cast<CmObject*> (presser.get ()), new FMessage ("Press OK"));
			}
			return view;
		};
		ready = hasAddTrackDialog ("Audio");
	}
	~AddTracksBench ()
	{
		uiServices ().buildTemplateView = build;
		FMessenger::instance ()->removeMessages (static_cast<CmObject*> (presser.get ()));
		UIWizard::setCurrent (previous);
	}
	int32 count () const { return root.getTrackList ()->countChildren (); }
	/** Undoes the tracks and lets the main loop settle, as it does between
	 * two commands of the user: the changes and messages the pass left are
	 * delivered here, untimed, rather than by the next dialog's modal loop
	 * (the direct creation would never pay for them). */
	void undo ()
	{
		root.getActionProcessor ()->undo ();
		controller.flushChanges ();
	}
};

void BM_AddTracksThroughDialog (benchmark::State& state)
{
	AddTracksBench bench;
	if (!bench.ready)
	{
		state.SkipWithError ("no add-track dialog in the skin");
		return;
	}
	for (auto _ : state)
	{
		const int32 made = VXProjectCommands::addAudioTracks (bench.root);
		state.PauseTiming ();
		if (made != kAddedTracks || bench.count () != kAddedTracks)
		{
			state.SkipWithError ("the dialog added another number of tracks");
			break;
		}
		bench.undo ();
		state.ResumeTiming ();
	}
	state.SetItemsProcessed (state.iterations () * kAddedTracks);
}
BENCHMARK (BM_AddTracksThroughDialog)->Unit (benchmark::kMillisecond);

void BM_AddTracksDirectly (benchmark::State& state)
{
	AddTracksBench bench;
	if (!bench.ready)
	{
		state.SkipWithError ("no add-track dialog in the skin");
		return;
	}
	VXAudioPortHandler* ports = VXAudioPortHandler::instance ();
	for (auto _ : state)
	{
		auto macro = adoptPtr (new MMacroCommand);
		const int32 made = ports->createTracks (bench.root, kAddedTracks, -1, macro.get (), nullptr, 0, u"");
		macro->submit (u"Add Audio Tracks", &bench.root);
		state.PauseTiming ();
		if (made != kAddedTracks || bench.count () != kAddedTracks)
		{
			state.SkipWithError ("another number of tracks");
			break;
		}
		bench.undo ();
		state.ResumeTiming ();
	}
	state.SetItemsProcessed (state.iterations () * kAddedTracks);
}
BENCHMARK (BM_AddTracksDirectly)->Unit (benchmark::kMillisecond);

} // namespace
