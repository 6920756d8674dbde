// The meter bridge's re-sync after one channel is added among 256 (the
// strips are matched to the channels by identity and reused; only the new
// channel's strip is built from its template) against what the bridge would
// do without that: building all 257 strips anew from the template.
// Ratio: the time of a rebuild over the time of a re-sync.
#include "live/meterbridgeview.h"

#include "core/iptr.h"
#include "devices/mixer/pmixerchannel.h"
#include "devices/mixer/pmixerdevice.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/uwindow.h"
#include "ui/skins/uiwizard.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kChannels = 256;

class BenchChannel : public PMixerChannel
{
public:
	DECLARE_CMCLASS (BenchChannel, PMixerChannel)
	BenchChannel () : PMixerChannel ("Channel", u"Track") {}
	BenchChannel (const BenchChannel& other) : PMixerChannel (other.getName ()) {}
	const PParameterTable* getParameterTable () const override { return nullptr; }
	FUnknown* getSlotFolder (const char8*) override { return nullptr; }
};
DEFINE_DEVICE_CLASS (BenchChannel, &PMixerChannel::metaClass, 0);

class BenchWindow : public UWindow
{
public:
	BenchWindow () : UWindow (URect (0, 0, 1600, 300), 0, u"Bridge") {}
	int32 getWindowType () const override { return kDocumentWindow; }
};

/** A skin whose strip template is a meter-like column of a few views, a
 * mixer of 256 channels and an open window holding the bridge. */
struct BridgeBench
{
	UController controller {1};
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	IPtr<PMixerDevice> mixer = IPtr<PMixerDevice>::adopt (new PMixerDevice ("Mixer"));
	IPtr<BenchWindow> window = IPtr<BenchWindow>::adopt (new BenchWindow);
	MeterBridgeView* bridge = nullptr;

	BridgeBench ()
	{
		const std::string text = R"(<skin><templates>
		  <template name="Strip"><view size="0,0,40,200">
		    <view size="2,2,38,20"/><view size="2,22,18,180"/><view size="20,22,38,180"/><view size="2,182,38,198"/>
		  </view></template>
		</templates></skin>)";
		String error, context;
		wizard.loadSkinText (text.c_str (), (int32)text.size (), false, error, context);
		for (int i = 0; i < kChannels; i++)
			mixer->addChannel (new BenchChannel);
		bridge = new MeterBridgeView (URect (0, 0, 10, 200), mixer.get (), nullptr, "Strip", -1, 12, false);
		window->addView (bridge);
		window->open ();
	}
	~BridgeBench ()
	{
		window->close ();
		UIWizard::setCurrent (previous);
	}
};

void BM_MeterBridgeResyncOneAdded (benchmark::State& state)
{
	BridgeBench bench;
	for (auto _ : state)
	{
		state.PauseTiming ();
		auto* added = new BenchChannel;
		bench.mixer->addChannel (added);
		state.ResumeTiming ();
		bench.bridge->syncStrips ();
		state.PauseTiming ();
		bench.mixer->removeChannel (added);
		bench.bridge->syncStrips ();
		state.ResumeTiming ();
	}
	state.counters["strips"] = bench.bridge->countStrips ();
}
BENCHMARK (BM_MeterBridgeResyncOneAdded)->Unit (benchmark::kMicrosecond);

void BM_MeterBridgeBuildAllAnew (benchmark::State& state)
{
	BridgeBench bench;
	auto* added = new BenchChannel;
	bench.mixer->addChannel (added);
	for (auto _ : state)
	{
		state.PauseTiming ();
		bench.bridge->removeAllViews ();
		state.ResumeTiming ();
		bench.bridge->syncStrips ();
	}
	state.counters["strips"] = bench.bridge->countStrips ();
}
BENCHMARK (BM_MeterBridgeBuildAllAnew)->Unit (benchmark::kMicrosecond);

} // namespace
