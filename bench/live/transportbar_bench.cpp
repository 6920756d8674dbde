// The playing transport bar's refresh on one tick against a full redraw:
// the shipped skin's "TransportBar" on a transport device in an open
// (headless, surface-backed) window. A tick moves the device's position, as
// its idle step does while the transport plays; the deferred changes are
// delivered and the window paints what became invalid (the two time
// displays). The full redraw paints the whole bar. Ratio: the time of a
// tick's refresh over a full redraw.
#include "editors/transport/transportdevice.h"
#include "editors/transport/transportwindowcontroller.h"

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "transport/tgtransport.h"
#include "transport/time/ttime.h"
#include "transport/time/ttimevalue.h"
#include "ui/app/ucontroller.h"
#include "ui/controls/ucontrol.h"
#include "ui/desktop/uwindow.h"
#include "ui/skins/skintestsupport.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/ubaseview.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

class BarWindow : public UWindow
{
public:
	BarWindow () : UWindow (URect (0, 0, 1024, 64), 0, u"Transport") {}
	int32 getWindowType () const override { return kDocumentWindow; }
};

struct BarBench
{
	UController controller {1};
	IPtr<UpdateHandler> handler = UpdateHandler::current () ? IPtr<UpdateHandler> ()
	                                                          : IPtr<UpdateHandler>::adopt (new UpdateHandler);
	IPtr<TGTransport> transport = TGTransport::current () ? IPtr<TGTransport> ()
	                                                        : IPtr<TGTransport>::adopt (new TGTransport);
	IPtr<TransportDevice> device = IPtr<TransportDevice>::adopt (new TransportDevice);
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	IPtr<TransportWindowController> bar;
	IPtr<BarWindow> window = IPtr<BarWindow>::adopt (new BarWindow);
	TTimeValue* time = nullptr;
	bool ready = false;

	BarBench ()
	{
		// The source tree's skin: from this file's path, or from the
		// repository's root, where scripts/bench runs the benchmarks.
		std::string source (__FILE__);
		const std::string root = source.substr (0, source.rfind ("/bench/"));
		std::string error;
		if (!uitest::loadSkinFolder (wizard, root + "/app/share/Skins/skin", error) &&
		    !uitest::loadSkinFolder (wizard, "app/share/Skins/skin", error))
		{
			fprintf (stderr, "the skin: %s\n", error.c_str ());
			return;
		}
		bar = IPtr<TransportWindowController>::adopt (new TransportWindowController (device.get ()));
		UBaseView* view = wizard.createTemplateView ("TransportBar", bar.get ());
		if (!view)
		{
			fprintf (stderr, "no template view\n");
			return;
		}
		window->addView (view);
		window->open ();
		time = FCast<TTimeValue> (device->getValueByPath ("time"));
		UpdateHandler::instance ()->flushDeferred (nullptr);
		window->redraw ();
		ready = time != nullptr;
	}
	~BarBench ()
	{
		window->close ();
		UpdateHandler::instance ()->flushDeferred (nullptr);
		UIWizard::setCurrent (previous);
	}
};

void BM_TransportBarTickRefresh (benchmark::State& state)
{
	BarBench bench;
	if (!bench.ready)
	{
		state.SkipWithError ("no transport bar");
		return;
	}
	double seconds = 1.0;
	for (auto _ : state)
	{
		seconds += 0.0234; // a tick of a playing transport
		bench.time->setTime (TTime (secondsDomain, seconds));
		UpdateHandler::instance ()->flushDeferred (nullptr);
		bench.window->redraw ();
	}
}

void BM_TransportBarFullRedraw (benchmark::State& state)
{
	BarBench bench;
	if (!bench.ready)
	{
		state.SkipWithError ("no transport bar");
		return;
	}
	for (auto _ : state)
	{
		bench.window->invalidate ();
		bench.window->redraw ();
	}
}

BENCHMARK (BM_TransportBarTickRefresh)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TransportBarFullRedraw)->Unit (benchmark::kMicrosecond);

} // namespace
