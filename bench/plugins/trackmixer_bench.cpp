// The track mixer window of 256 strips.
//
// - Re-synced after one channel is added: the mixer's change reaches the
//   track mixer, which gathers its list again, and the window, which keeps
//   its 256 strips and makes the one new strip (timed: the delivery of the
//   changes; adding the channel to the mixer is not). Peer: a window built
//   anew over the same 256 channels (what a window that rebuilt every strip
//   on a change would do). Ratio: re-sync / built anew (goal at most 0.1).
// - Scrolled across all strips: the window's strip area is moved by one
//   strip at a time from the first to the last, each step drawn into an
//   offscreen of the window's size through the view tree. Peer: the same
//   strips (frames, fields, the fader track, the labels and names in the
//   same font) drawn with Cairo and Pango directly at each step. Ratio:
//   window / Cairo (goal at most 1.5).
// - Every strip's width turned at once (all narrow, then all wide, each
//   strip's change delivered as the program delivers it): a window of 496
//   strips against one of 16 turned 31 times (as many strips' changes). Ratio: per
//   strip, 496 at once / 16 at once (goal 1.5: a large window's strips
//   cost about what a small one's do; each strip's change fitted the whole
//   window before, about 31 times more per strip at 496).
#include "plugins/builtin/ptrackmixerdevice.h"
#include "plugins/builtin/ptrackmixerwindow.h"

#include "devices/studio/pstudio.h"
#include "engine/bus/kpxopbus.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/testsupport/enginetestgraph.h"

#include "core/fmessenger.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "ui/graphics/ubitmap.h"
#include "ui/skins/uiwizard.h"
#include "values/uscrollvalue.h"
#include "ui/views/urowcolumn.h"
#include "ui/views/uscrollview.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>
#include <vector>

namespace {

constexpr int32 kStrips = 256;
constexpr int32 kAreaWidth = 1600;
constexpr int32 kStripWidth = 120;
constexpr int32 kStripHeight = 400;

// Strips of the shipped form's kinds: a menu strip, then a fader section
// with its frame, label, output field, fader, level box and name.
constexpr const char8* kMixerSkin = R"(<skin><templates>
 <template name="TrackMixerControlStrip" size="0,0,100,420">
  <label name="Width" size="4,4,92,16"/>
  <button name="windowExtViewNarrowType" title="Narrow" size="4,22,92,20"/>
  <button name="windowExtViewWideType" title="Wide" size="4,44,92,20"/>
 </template>
 <template name="KPXChannelMenuStrip" size="0,0,120,20">
  <checkbox name="viewWidth" title="Wide" size="3,1,52,18"/>
  <checkbox name="viewCanHide" title="Hide" size="62,1,56,18"/>
 </template>
 <template name="KPXChannelMeterStrip" size="0,0,120,400">
  <decor style="solidrect" bgcolor="#1A1D21" size="0,0,120,400"/>
  <label name="Output" size="6,0,108,18"/>
  <decor style="solidrect" bgcolor="#101215" size="6,20,108,20"/>
  <slider name="volume" style="vertical" size="72,48,28,300"/>
  <valuebox name="volume" size="6,356,80,22"/>
  <text name="name" size="4,380,112,18"/>
 </template>
 <template name="KPXChannelStripNormal" size="0,0,120,400">
  <view name="ChannelStripSection" type="4233" size="0,0,120,400"/>
 </template>
</templates></skin>)";

struct MixerRig : EngineTest::OperatorRig
{
	IPtr<PStudio> studio = adoptPtr (new PStudio);
	KPXMixerDevice* mixer = nullptr;
	PTrackMixerDevice* device = nullptr;
	UIWizard wizard;
	UIWizard* previous = nullptr;

	explicit MixerRig (int32 strips = kStrips)
	{
		start ();
		root->markGraphChanged ();
		root->resumeAllPending ();
		mixer = new KPXMixerDevice (root);
		studio->addDevice (mixer, PStudio::kHiddenDevice | PStudio::kStoredWithProject);
		UpdateHandler::instance ();
		previous = UIWizard::setCurrent (&wizard);
		String error, context;
		wizard.loadSkinText (kMixerSkin, static_cast<int32> (std::char_traits<char>::length (kMixerSkin)), false, error,
		                     context);
		for (int32 i = 0; i < strips; i++)
		{
			KPXChannel* channel = KPXChannel::create (KPXChannel::kGroupChannel, ("Group " + std::to_string (i + 1)).c_str (),
			                                          KPXChannelConfig ());
			channel->setOrder (2 * i);
			mixer->addChannel (channel);
		}
		root->resumeAllPending ();
		device = new PTrackMixerDevice;
		studio->addDevice (device, 0x302);
		device->openPorts ();
		UpdateHandler::instance ()->flushDeferred (nullptr);
	}
	~MixerRig ()
	{
		device->closePorts ();
		studio->removeAllDevices ();
		UIWizard::setCurrent (previous);
		UpdateHandler::instance ()->flushDeferred (nullptr);
		root->beginGraphEdit (); // stop () ends one edit
		stop ();
	}
	IPtr<PTrackMixerWindow> makeWindow ()
	{
		return adoptPtr (new PTrackMixerWindow (device, device->getWindowSet (0), 0));
	}
};

void BM_TrackMixerResyncAfterOneChannelAdded (benchmark::State& state)
{
	MixerRig rig;
	auto window = rig.makeWindow ();
	int32 n = 0;
	for (auto _ : state)
	{
		state.PauseTiming ();
		KPXChannel* added = KPXChannel::create (KPXChannel::kGroupChannel, ("Added " + std::to_string (n++)).c_str (),
		                                        KPXChannelConfig ());
		added->setOrder (kStrips); // lands in the middle of the list
		rig.mixer->addChannel (added);
		state.ResumeTiming ();
		UpdateHandler::instance ()->flushDeferred (nullptr);
		UpdateHandler::instance ()->flushDeferred (nullptr);
		state.PauseTiming ();
		rig.mixer->removeChannel (added);
		UpdateHandler::instance ()->flushDeferred (nullptr);
		UpdateHandler::instance ()->flushDeferred (nullptr);
		state.ResumeTiming ();
	}
	if (window->countShownChannels () != kStrips)
		state.SkipWithError ("the window lost strips");
}
BENCHMARK (BM_TrackMixerResyncAfterOneChannelAdded)->Unit (benchmark::kMicrosecond);

void BM_TrackMixerBuiltAnew (benchmark::State& state)
{
	MixerRig rig;
	for (auto _ : state)
	{
		auto window = rig.makeWindow ();
		benchmark::DoNotOptimize (window.get ());
	}
}
BENCHMARK (BM_TrackMixerBuiltAnew)->Unit (benchmark::kMicrosecond);

//------------------------------------------------------------------------
// Strips turned at once
//------------------------------------------------------------------------

constexpr int32 kLargeWindow = 496;
constexpr int32 kSmallWindow = 16;

/** A window of that many strips, every strip turned narrow and wide again
 * passes times an iteration (each turn's changes delivered). */
void turnStrips (benchmark::State& state, int32 strips, int32 passes)
{
	MixerRig rig (strips);
	auto window = rig.makeWindow ();
	auto deliver = [] {
		for (int32 round = 0; round < 2; round++)
		{
			UpdateHandler::instance ()->flushDeferred (nullptr);
			FMessenger::instance ()->dispatchPending ();
		}
	};
	deliver ();
	for (auto _ : state)
		for (int32 pass = 0; pass < passes; pass++)
			for (const int32 wide : {0, 1})
			{
				for (UView* child : window->getStripRow ()->getChildren ())
					if (auto* strip = dynamic_cast<PTrackMixerChannelStrip*> (child); strip && strip->getWidthValue ())
						strip->getWidthValue ()->setValueAndNotify (wide);
				deliver ();
			}
	if (window->countShownChannels () != strips || FMessenger::instance ()->hasPending ())
		state.SkipWithError ("the window lost strips, or changes waited");
	state.SetItemsProcessed (state.iterations () * strips * passes);
}

void BM_TrackMixer496StripsTurnedAtOnce (benchmark::State& state)
{
	turnStrips (state, kLargeWindow, 1);
}
BENCHMARK (BM_TrackMixer496StripsTurnedAtOnce)->Unit (benchmark::kMillisecond);

void BM_TrackMixer16StripsTurnedAtOnce31Times (benchmark::State& state)
{
	turnStrips (state, kSmallWindow, kLargeWindow / kSmallWindow);
}
BENCHMARK (BM_TrackMixer16StripsTurnedAtOnce31Times)->Unit (benchmark::kMillisecond);

//------------------------------------------------------------------------
// Scrolling
//------------------------------------------------------------------------

void BM_TrackMixerScrolledAcrossAllStrips (benchmark::State& state)
{
	MixerRig rig;
	auto window = rig.makeWindow ();
	const int32 height = window->getFrame ().getHeight ();
	window->setFrame (URect (0, 0, kAreaWidth, height), false);
	if (UScrollView* scroller = window->getScrollView ())
	{
		scroller->setFrame (URect (scroller->getFrame ().left, 0, kAreaWidth, height), false);
		scroller->updateScrollBars ();
	}
	auto bitmap = adoptPtr (new UBitmap (UPoint (kAreaWidth, height), 0));
	auto device = adoptPtr (new UOffscreen (bitmap.get ()));
	auto host = adoptPtr (new UView (URect (0, 0, kAreaWidth, height)));
	host->setDrawDevice (device.get ());
	window->addRef ();
	host->addView (window.get ());
	UScrollView* scroller = window->getScrollView ();
	if (!scroller || !window->getStripRow ())
	{
		state.SkipWithError ("no strip area");
		return;
	}
	const int32 last = window->getStripRow ()->getFrame ().getWidth () - scroller->getFrame ().getWidth ();
	// Positions count in the area's scroll step (41 pixels).
	const int32 unit = std::max (1, scroller->getHorizontalStep ());
	int64 steps = 0;
	for (auto _ : state)
		for (int32 x = 0; x <= last; x += kStripWidth)
		{
			scroller->setHorizontalPosition (x / unit);
			UpdateHandler::instance ()->flushDeferred (nullptr);
			host->paint (URect (0, 0, kAreaWidth, height));
			steps++;
		}
	if (scroller->getHorizontalPosition () * unit < last - kStripWidth)
		state.SkipWithError ("the strip area did not scroll");
	state.counters["steps"] = double (steps) / double (state.iterations ());
	host->removeView (window.get ());
	window->release ();
	host->setDrawDevice (nullptr);
}
BENCHMARK (BM_TrackMixerScrolledAcrossAllStrips)->Unit (benchmark::kMillisecond);

void BM_CairoStripsScrolledAcrossAllStrips (benchmark::State& state)
{
	const int32 height = kStripHeight + 20;
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, kAreaWidth, height);
	cairo_t* c = cairo_create (surface);
	PangoContext* context = pango_font_map_create_context (pango_cairo_font_map_get_default ());
	PangoLayout* layout = pango_layout_new (context);
	PangoFontDescription* font = pango_font_description_from_string ("Sans 10");
	pango_layout_set_font_description (layout, font);
	std::vector<std::string> names;
	for (int32 i = 0; i < kStrips; i++)
		names.push_back ("Group " + std::to_string (i + 1));
	auto text = [&] (const std::string& what, double x, double y) {
		cairo_move_to (c, x, y);
		pango_layout_set_text (layout, what.c_str (), -1);
		pango_cairo_show_layout (c, layout);
	};
	const int32 left = 100; // the control strip
	const int32 visible = (kAreaWidth - left) / kStripWidth + 2;
	const int32 last = kStrips * kStripWidth - (kAreaWidth - left);
	int64 steps = 0;
	for (auto _ : state)
		for (int32 x = 0; x <= last; x += kStripWidth)
		{
			cairo_set_source_rgb (c, 0.09, 0.1, 0.11);
			cairo_paint (c);
			text ("Width", 4, 4);
			const int32 first = x / kStripWidth;
			for (int32 s = first; s < std::min (kStrips, first + visible); s++)
			{
				const double sx = left + s * kStripWidth - x;
				cairo_save (c);
				cairo_rectangle (c, sx, 0, kStripWidth, height);
				cairo_clip (c);
				cairo_rectangle (c, sx + 4, 2, 14, 14);
				cairo_rectangle (c, sx + 63, 2, 14, 14);
				cairo_set_source_rgb (c, 0.3, 0.5, 0.9);
				cairo_stroke (c);
				cairo_set_source_rgb (c, 0.85, 0.85, 0.85);
				text ("Wide", sx + 22, 1);
				text ("Hide", sx + 81, 1);
				cairo_set_source_rgb (c, 0.1, 0.11, 0.13);
				cairo_rectangle (c, sx, 20, kStripWidth, kStripHeight);
				cairo_fill (c);
				cairo_set_source_rgb (c, 0.06, 0.07, 0.08);
				cairo_rectangle (c, sx + 6, 40, 108, 20);
				cairo_rectangle (c, sx + 84, 68, 4, 300);
				cairo_rectangle (c, sx + 6, 376, 80, 22);
				cairo_fill (c);
				cairo_set_source_rgb (c, 0.7, 0.72, 0.75);
				cairo_rectangle (c, sx + 72, 200, 28, 16);
				cairo_fill (c);
				cairo_set_source_rgb (c, 0.85, 0.85, 0.85);
				text ("Output", sx + 6, 20);
				text ("0.00", sx + 10, 378);
				text (names[size_t (s)], sx + 4, 400);
				cairo_restore (c);
			}
			cairo_surface_flush (surface);
			steps++;
		}
	state.counters["steps"] = double (steps) / double (state.iterations ());
	pango_font_description_free (font);
	g_object_unref (layout);
	g_object_unref (context);
	cairo_destroy (c);
	cairo_surface_destroy (surface);
}
BENCHMARK (BM_CairoStripsScrolledAcrossAllStrips)->Unit (benchmark::kMillisecond);

} // namespace
