// The equipment displays on our channel processors (plugins/channelfx/):
// grids, labels, curves and handles from the devices' values, edits by
// scripted drags, keys and double clicks (every press released), hover and
// focus through a test highlight plane, and the enlarged popup.
#include "plugins/builtin/equipmentdisplay.h"

#include "plugins/builtin/kpxctrleq.h"
#include "plugins/builtin/kpxctrlinputfilter.h"
#include "plugins/builtin/kpxeqdisplay.h"
#include "plugins/channelfx/vdchannelfx.h"
#include "plugins/hosting/plugintestsupport.h"

#include "core/fstring.h"
#include "platform/headless/headlesseventhandler.h"
#include "platform/headless/headlesskeys.h"
#include "ui/base/ukeycode.h"
#include "ui/desktop/ifocusnavigator.h"
#include "ui/controls/upopupwindow.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "ui/skins/uiwizard.h"
#include "values/uvalue.h"
#include "ui/views/ubaseview.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

/** A plane that counts its mode changes and the areas it redraws. */
class TestPlane : public UBaseView, public IHilitePlane
{
public:
	explicit TestPlane (const URect& r) : UBaseView (r, 0, nullptr) {}
	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (IHilitePlane::iid.equals (iid))
		{
			addRef ();
			*obj = static_cast<IHilitePlane*> (this);
			return kResultOk;
		}
		return UBaseView::queryInterface (iid, obj);
	}
	uint32 addRef () override { return UBaseView::addRef (); }
	uint32 release () override { return UBaseView::release (); }
	UView* getPlaneView () override { return this; }
	bool invalidateRect (const URect& area) override
	{
		redrawn.push_back (area);
		return UBaseView::invalidateRect (area);
	}
	void modeChanged (int32 mode) override { modes.push_back (mode); }
	std::vector<int32> modes;
	std::vector<URect> redrawn;
};

/** A view that hands the focus from one of its displays to the other and
 * notes the axes it was asked for. */
class TestNavigator : public UBaseView, public IFocusNavigator
{
public:
	explicit TestNavigator (const URect& r) : UBaseView (r, 0, nullptr) {}
	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (IFocusNavigator::iid.equals (iid))
		{
			addRef ();
			*obj = static_cast<IFocusNavigator*> (this);
			return kResultOk;
		}
		return UBaseView::queryInterface (iid, obj);
	}
	uint32 addRef () override { return UBaseView::addRef (); }
	uint32 release () override { return UBaseView::release (); }
	UView* getNextFocusView (UView* current, bool forward, bool arrow, int32 axis) override
	{
		axes.push_back (axis);
		return countChildren () == 2 ? getChildAt (current == getChildAt (0) ? 1 : 0) : nullptr;
	}
	std::vector<int32> axes;
};

/** Views of one class. */
struct DisplayFinder : UViewFilter
{
	explicit DisplayFinder (const char8* name) : name (name) {}
	using UViewFilter::matches;
	bool matches (UView* view) const override { return view->isTypeOf (name); }
	const char8* name;
};

/** The EQ's graphic with a spectrum: the output flat at outLevel, the input
 * at inLevel; each request noted (source, count). */
class SpectrumGraphic : public KpxEqGraphic, public IKPXEQSpectrum
{
public:
	explicit SpectrumGraphic (KpxCtrlEQ* eq) : KpxEqGraphic (eq) {}
	tresult queryInterface (const TUID iid, void** obj) override
	{
		if (IKPXEQSpectrum::iid.equals (iid))
		{
			addRef ();
			*obj = static_cast<IKPXEQSpectrum*> (this);
			return kResultOk;
		}
		return KpxEqGraphic::queryInterface (iid, obj);
	}
	uint32 addRef () override { return KpxEqGraphic::addRef (); }
	uint32 release () override { return KpxEqGraphic::release (); }
	tresult getSpectrum (int32 source, int32 count, float* values) override
	{
		asked.push_back ({source, count});
		std::fill (values, values + count, source == 1 ? outLevel : inLevel);
		return 0;
	}
	float outLevel = -51, inLevel = -90;
	std::vector<std::pair<int32, int32>> asked;
};

/** Our processors in their devices, a skin with the displays' bitmaps and
 * popup templates, and a window at (100, 100) to hold a display. */
struct EquipmentDisplayTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	UController controller {1};
	UIWizard wizard;
	UIWizard* previousWizard = nullptr;

	void SetUp () override
	{
		namespace fs = std::filesystem;
		const fs::path built = fs::path (VD_CHANNELFX_BUNDLE) / "Contents" / SysDynLib::machineFolderName () /
		                       (std::string (vdchannelfx::kBundleName) + ".so");
		ASSERT_TRUE (fs::exists (built)) << built;
		const fs::path bundle = scope.root () / "VdChannelFx.bundle";
		plugtest::installModuleBundle (bundle, built, vdchannelfx::kBundleName, "org.veloradozu.channelfx");
		auto path = IPtr<FNPath>::adopt (new FNPath (vdtest::utf16 (bundle.string ()).c_str (), FPath::kFolder));
		ASSERT_TRUE (FComponentRegistry::instance ()->addModule (*path));

		const fs::path skin = scope.root () / "Skin";
		fs::create_directories (skin);
		FNPath image;
		image.setNativePath ((skin / "handle.png").string ().c_str ());
		ASSERT_TRUE (uitest::bitmapOfWords (8, 8, std::vector<uint32> (64, 0xFFFF8000u))->saveToFile (image));
		image.setNativePath ((skin / "box.png").string ().c_str ());
		ASSERT_TRUE (uitest::bitmapOfWords (60, 16, std::vector<uint32> (60 * 16, 0xFF202020u))->saveToFile (image));
		std::string resources;
		for (const char* name : {"bmCompHandleSmall", "bmInputFilterHandleSmall", "bmEQGradientHighest", "bmEQGradientDecades",
		                         "bmEQRolloverHandle", "bmEQRolloverHandleSmall", "bmEQOffHandle", "bmEQOffHandleSmall",
		                         "bmEQHandle", "bmEQHandleSmall", "bmEQBandNumberBack"})
			resources += std::string ("<bitmap name=\"") + name + "\" path=\"handle.png\"/>";
		resources += "<bitmap name=\"bmCompInfoBackground\" path=\"box.png\"/><bitmap name=\"bmEQInfoBackground\" path=\"box.png\"/>";
		std::ofstream (skin / "skin.xml") << "<skin><resources>" << resources << "</resources><templates>"
		                                  << "<template name=\"EqPopup\" size=\"0,0,460,300\"><view name=\"EqualizerDisplay\" size=\"0,0,460,300\"/></template>"
		                                  << "<template name=\"FilterPopup\" size=\"0,0,460,300\"><view name=\"InputFilterDisplay\" size=\"0,0,460,300\"/></template>"
		                                  << "<template name=\"CompPopup\" size=\"0,0,460,300\"><view name=\"CompressorDisplay\" size=\"0,0,460,300\"/></template>"
		                                  << "<template name=\"StripEq\" size=\"0,0,120,80\"><view name=\"EqualizerDisplay\" size=\"0,0,120,80\" frame=\"false\" popup=\"EqPopup\"/></template>"
		                                  << "</templates></skin>";
		previousWizard = UIWizard::setCurrent (&wizard);
		String error, context;
		FNPath folder;
		folder.setNativePath (skin.string ().c_str ());
		ASSERT_TRUE (wizard.loadSkinFromPath (folder, error, context)) << error.text8 ();
	}
	void TearDown () override
	{
		EquipmentDisplayBase::closePopup ();
		InputFilterDisplay::hoverZone = -1; // process-wide, as at start
		UIWizard::setCurrent (previousWizard);
		FComponentRegistry* registry = FComponentRegistry::instance ();
		for (const FUID* id : {&Kpx::kChannelEqClassId, &Kpx::kInputFilterClassId, &Kpx::kChannelCompressorClassId})
			registry->removeById (id->toTUID ());
		int32 index = registry->indexOfModule (u"VdChannelFx");
		if (index >= 0)
			if (FModuleBase* module = registry->takeModuleAt (index))
				module->release ();
		registry->getCachePool ()->removeGroup ("Components/VdChannelFx", 0);
	}

	IPtr<uitest::TestWindow> openWindowWith (UView* view)
	{
		auto window = adoptPtr (new uitest::TestWindow (URect (100, 100, 700, 500), UWindow::kWindowStyle, u"W"));
		window->addView (view);
		EXPECT_TRUE (window->open ());
		return window;
	}
	static HeadlessEvent mouse (HeadlessEvent::Kind kind, Point screen, uint16 button = kLeftButton, int32 clicks = 1)
	{
		HeadlessEvent e;
		e.kind = kind;
		e.where = screen;
		e.button = button;
		e.clickCount = clicks;
		return e;
	}
	/** The modifiers held from the event's time on (native masks). */
	static HeadlessEvent modifiers (uint32 native)
	{
		HeadlessEvent e;
		e.kind = HeadlessEvent::kModifiers;
		e.key.state = native;
		return e;
	}
	/** A press at the screen point, moves through the points 10 ms apart,
	 * the release at the last; the display tracks inside its own loop. */
	void drag (Point from, std::vector<Point> through, uint16 button = kLeftButton, std::vector<HeadlessEvent> extra = {})
	{
		HeadlessEventHandler& platform = scope.platform ();
		platform.postEvent (mouse (HeadlessEvent::kMouseMove, from));
		for (const HeadlessEvent& e : extra)
			platform.postEvent (e, 5);
		platform.postEvent (mouse (HeadlessEvent::kMouseDown, from, button), 10);
		int32 t = 20;
		for (Point p : through)
			platform.postEvent (mouse (HeadlessEvent::kMouseMove, p, button), t += 10);
		platform.postEvent (mouse (HeadlessEvent::kMouseUp, through.empty () ? from : through.back (), button), t + 10);
		platform.advance (t + 100);
	}
	static void drawWhole (UView& view)
	{
		auto snapshot = IPtr<UBitmap>::adopt (view.createSnapshot (true));
		(void)snapshot;
	}
};

template <class Device>
IPtr<Device> loaded ()
{
	auto device = IPtr<Device>::adopt (new Device);
	EXPECT_TRUE (device->isPluginLoaded ());
	return device;
}

} // namespace

TEST (EquipmentDisplayBaseTest, FadesLabelsAndMappingsFollowThePlot)
{
	uitest::HeadlessScope scope;
	// Major vertical lines: invisible to 50 pixels, 3/8 at 275, 3/4 from 500;
	// minor ones invisible to 200.
	struct FadeCase
	{
		int32 size, weight;
		double factor;
	};
	const FadeCase fades[] = {{50, 0, 0}, {275, 0, 0.375}, {500, 0, 0.75}, {900, 0, 0.75}, {200, 1, 0}, {400, 1, 0.375}};
	auto display = adoptPtr (new CompressorDisplay (URect (0, 0, 100, 100), nullptr));
	for (const FadeCase& c : fades)
	{
		SCOPED_TRACE (c.size);
		EXPECT_NEAR (display->getWidthFadeColor (c.weight)->factorAt (c.size), c.factor, 1e-9);
	}
	EXPECT_EQ (display->getWidthFadeColor (2), nullptr);
	EXPECT_EQ (display->getWidthFadeColor (-1), nullptr);

	struct LabelCase
	{
		int32 value;
		bool linear;
		const char* text;
	};
	const LabelCase labels[] = {{0, true, "0"}, {6, true, "+6"}, {-6, true, "-6"}, {500, false, "500"}, {1000, false, "1 k"}, {20000, false, "20 k"}};
	for (const LabelCase& c : labels)
	{
		String text;
		EquipmentDisplayBase::labelText (c.value, c.linear, text);
		EXPECT_STREQ (text.text8 (), c.text);
	}

	// Without its device the compressor's range is empty and its plot maps
	// without dividing by zero; a plot one pixel wide maps every frequency
	// to its left edge.
	EXPECT_FALSE (display->isBound ());
	EXPECT_EQ (display->xOfValue (-30, true), 0);
	EXPECT_EQ (display->yOfValue (-30, true), display->plotHeight ());
	auto narrow = adoptPtr (new InputFilterDisplay (URect (0, 0, 41, 60), nullptr));
	EXPECT_EQ (narrow->plotWidth (), 1);
	EXPECT_EQ (narrow->xOfValue (20000, false), 0);
	EXPECT_EQ (narrow->valueAtX (0), 20.0f);
	// A size change refades the grid and marks both layers.
	auto filter = adoptPtr (new InputFilterDisplay (URect (0, 0, 240, 160), nullptr));
	EXPECT_EQ (filter->xOfValue (20, false), 0);
	EXPECT_EQ (filter->xOfValue (20000, false), 199);
	EXPECT_EQ (filter->yOfValue (20, true), 0);
	filter->setFrame (URect (0, 0, 640, 160), false);
	EXPECT_EQ (filter->getDirtyLayers (), EquipmentDisplayBase::kScaleDirty | EquipmentDisplayBase::kCurveDirty);
	EXPECT_NEAR (filter->getWidthFadeColor (0)->alpha / 65535.0, 0.75 * filter->getWidthFadeColor (0)->getBaseAlpha (), 1e-3);
}

TEST (HiliteViewTest, StatesColoursAndPlanes)
{
	uitest::HeadlessScope scope;
	auto plane = adoptPtr (new TestPlane (URect (0, 0, 400, 300)));
	auto outer = adoptPtr (new InputFilterDisplay (URect (10, 10, 300, 200), nullptr));
	auto inner = adoptPtr (new CompressorDisplay (URect (20, 30, 120, 90), nullptr));
	// Nested highlight views: the inner one's focus marks both outer ones.
	auto* holder = new UBaseView (URect (5, 5, 390, 290), 0, nullptr);
	plane->UBaseView::addView (holder);
	holder->addView (outer.get ());
	outer->addRef ();
	outer->addView (inner.get ());
	inner->addRef ();
	EXPECT_EQ (inner->findPlane (), static_cast<IHilitePlane*> (plane.get ()));
	EXPECT_EQ (inner->findOuterHiliteView (), static_cast<IHiliteView*> (outer.get ()));
	inner->setFocus (true);
	EXPECT_TRUE (inner->isFocus ());
	EXPECT_TRUE (outer->isInnerFocus ());
	EXPECT_EQ (plane->getMode (), 3);
	EXPECT_EQ (IHiliteView::focusColor (inner.get ()), 0xFFFF0000u);
	EXPECT_EQ (IHiliteView::focusColor (outer.get ()), 0xFFFF0000u);
	ASSERT_FALSE (plane->redrawn.empty ());
	// The focus area in the plane's coordinates: the inner frame moved by
	// its parents (the outer display's children sit in its plot).
	EXPECT_EQ (uitest::rectText (plane->redrawn.back ()), "55,65,155,125");
	inner->setFocus (false);
	EXPECT_FALSE (outer->isInnerFocus ());

	// Colours: 0x2 wins over 0x4 and hover.
	inner->setHover (true);
	inner->setState2 (true);
	EXPECT_EQ (IHiliteView::hiliteColor (inner.get ()), 0xFFFFFF00u);
	EXPECT_EQ (IHiliteView::hiliteColor (nullptr), IHiliteView::kNoColor);
	EXPECT_EQ (plane->getMode (), 2);
	const size_t modes = plane->modes.size ();
	plane->setMode (2);
	EXPECT_EQ (plane->modes.size (), modes);

	// Registered views get their areas redrawn; removal releases them.
	plane->IHilitePlane::addView (inner.get ());
	plane->redrawn.clear ();
	plane->redrawHilites ();
	EXPECT_EQ (plane->redrawn.size (), 1u);
	plane->IHilitePlane::removeView (inner.get ());
	EXPECT_EQ (plane->countViews (), 0);

	// Without a plane the bits change and nothing is redrawn.
	auto alone = adoptPtr (new CompressorDisplay (URect (0, 0, 50, 50), nullptr));
	alone->setState40 (true);
	EXPECT_TRUE (alone->isState40 ());
	EXPECT_EQ (alone->findPlane (), nullptr);
}

// The compressor's grid is its threshold's range in whole decibels; its
// shape follows threshold and ratio; a horizontal drag moves the threshold,
// a vertical one the ratio, Shift the finer step; the brackets close.
TEST_F (EquipmentDisplayTest, CompressorDrawsItsCurveAndEditsThresholdAndRatio)
{
	auto comp = loaded<KpxCtrlCompressor> ();
	UValue* threshold = comp->getValueByPath ("Comp:Threshold");
	UValue* ratio = comp->getValueByPath ("Comp:Ratio");
	ASSERT_TRUE (threshold && ratio);
	auto display = adoptPtr (new CompressorDisplay (URect (10, 10, 250, 170), comp.get ()));
	ASSERT_TRUE (display->isBound ());
	EXPECT_EQ (display->getLinearMin (), -60.0f);
	EXPECT_EQ (display->getLinearMax (), 0.0f);
	std::vector<int32> lines;
	for (const WeightedLine& l : display->getVerticalLines ())
		lines.push_back (l.value);
	EXPECT_EQ (lines, (std::vector<int32> {-60, -50, -40, -30, -20, -10, 0}));

	threshold->setNormalized (0.5f);
	ratio->setNormalized (0.0f);
	double p1x, p1y, p2x, p2y;
	display->shapePoints (p1x, p1y, p2x, p2y);
	EXPECT_EQ (p1x, 100.0);
	EXPECT_EQ (p1y, 60.0);
	EXPECT_EQ (p2y, 0.0); // ratio 0: the diagonal runs on to the top
	threshold->setNormalized (0.0f);
	ratio->setNormalized (1.0f);
	display->shapePoints (p1x, p1y, p2x, p2y);
	EXPECT_EQ (p1y, 120.0);
	EXPECT_EQ (p2y, double (int32 (0.95 * 120)));

	auto window = openWindowWith (display.get ());
	display->addRef ();
	drawWhole (*window);
	EXPECT_EQ (display->getDirtyLayers (), 0);
	EXPECT_EQ (display->countLayerBuilds (EquipmentDisplayBase::kScaleDirty), 1);
	// A change of a value redraws the curve layer alone.
	threshold->setNormalized (0.75f);
	scope.platform ().advance (20);
	EXPECT_EQ (display->getDirtyLayers (), EquipmentDisplayBase::kCurveDirty);
	drawWhole (*window);
	EXPECT_EQ (display->countLayerBuilds (EquipmentDisplayBase::kScaleDirty), 1);
	EXPECT_EQ (display->countLayerBuilds (EquipmentDisplayBase::kCurveDirty), 2);
	// The fill lies in the curve layer under the knee's diagonal: at the
	// plot's bottom right (20 + 190, 20 + 110 in the layer).
	EXPECT_NE (uitest::pixelAt (*display->getCurveLayer (), 210, 130) & 0xFF000000u, 0u);
	// At the top of the threshold's range the fill goes.
	threshold->setNormalized (1.0f);
	scope.platform ().advance (20);
	drawWhole (*window);
	EXPECT_EQ (uitest::pixelAt (*display->getCurveLayer (), 210, 130) & 0xFF000000u, 0u);

	struct DragCase
	{
		const char* what;
		Point to;
		uint32 shift;
		float threshold, ratio;
	};
	const DragCase drags[] = {
	    {"right: the threshold up by 1/300 a pixel", Point (290, 200), 0, 0.5f + 60 / 300.0f, 0.25f},
	    // The first step (5 pixels) turns the drag vertical: it counts from there.
	    {"down: the ratio up", Point (230, 230), 0, 0.5f, 0.25f + 25 / 300.0f},
	    {"right with Shift: a tenth of the step", Point (290, 200), kNativeShift, 0.5f + 60 / 3000.0f, 0.25f},
	};
	for (const DragCase& c : drags)
	{
		SCOPED_TRACE (c.what);
		threshold->setNormalized (0.5f);
		ratio->setNormalized (0.25f);
		std::vector<HeadlessEvent> extra;
		if (c.shift)
			extra.push_back (modifiers (c.shift));
		// Steps of one direction, so the smoothed motion leaves no doubt.
		std::vector<Point> path;
		for (int32 i = 1; i <= 6; i++)
			path.push_back (Point (230 + (c.to.x - 230) * i / 6, 200 + (c.to.y - 200) * i / 6));
		drag (Point (230, 200), path, kLeftButton, extra);
		scope.platform ().postEvent (modifiers (0));
		scope.platform ().advance (20);
		EXPECT_NEAR (threshold->getNormalized (), c.threshold, 0.004f);
		EXPECT_NEAR (ratio->getNormalized (), c.ratio, 0.004f);
		EXPECT_FALSE (threshold->isEditing ());
		EXPECT_FALSE (ratio->isEditing ());
	}
	// Shift halfway through a drag goes on from there with the finer step.
	threshold->setNormalized (0.5f);
	ratio->setNormalized (0.25f);
	{
		HeadlessEventHandler& platform = scope.platform ();
		platform.postEvent (mouse (HeadlessEvent::kMouseMove, Point (230, 200)));
		platform.postEvent (mouse (HeadlessEvent::kMouseDown, Point (230, 200)), 10);
		int32 t = 10;
		for (int32 i = 1; i <= 3; i++)
			platform.postEvent (mouse (HeadlessEvent::kMouseMove, Point (230 + 10 * i, 200)), t += 10);
		platform.postEvent (modifiers (kNativeShift), t += 10);
		for (int32 i = 4; i <= 6; i++)
			platform.postEvent (mouse (HeadlessEvent::kMouseMove, Point (230 + 10 * i, 200)), t += 10);
		platform.postEvent (mouse (HeadlessEvent::kMouseUp, Point (290, 200)), t += 10);
		platform.postEvent (modifiers (0), t += 10);
		platform.advance (t + 100);
	}
	EXPECT_NEAR (threshold->getNormalized (), 0.5f + 30 / 300.0f + 30 / 3000.0f, 0.004f);
	EXPECT_EQ (ratio->getNormalized (), 0.25f);
	EXPECT_FALSE (threshold->isEditing ());
	window->close ();
}

// The input filter's left half edits the low cut, the right half (from W / 2
// on) the high cut, Option the gain; a cut at its end switches off.
TEST_F (EquipmentDisplayTest, InputFilterDragsCutsAndGainAndSwitchesCutsAtTheirEnds)
{
	auto filter = loaded<KpxCtrlInputFilter> ();
	auto display = adoptPtr (new InputFilterDisplay (URect (10, 10, 250, 170), filter.get ()));
	ASSERT_TRUE (display->isBound ());
	UValue* gain = filter->getValueByPath ("inputGain");
	UValue* lowOn = filter->getValueByPath ("lowCutOn");
	UValue* lowFreq = filter->getValueByPath ("lowCutFreq");
	UValue* highOn = filter->getValueByPath ("highCutOn");
	UValue* highFreq = filter->getValueByPath ("highCutFreq");
	// Shape: G = 1 the gain line at the top, feet a quarter below.
	gain->setNormalized (1.0f);
	EXPECT_EQ (display->shape ().t, 0);
	EXPECT_EQ (display->shape ().s, 30);
	gain->setNormalized (0.0f);
	EXPECT_EQ (display->shape ().t, 90);
	EXPECT_EQ (display->shape ().s, 120);
	EXPECT_EQ (display->zoneAt (99), InputFilterDisplay::kLowCutZone);
	EXPECT_EQ (display->zoneAt (100), InputFilterDisplay::kHighCutZone);

	auto window = openWindowWith (display.get ());
	display->addRef ();
	const Point plot (100 + 10 + 20, 100 + 10 + 20); // the plot's corner on the screen
	lowFreq->setNormalized (0.2f);
	lowOn->setNormalized (1.0f);
	// Right by 20 pixels: 0.005 a pixel.
	drag (Point (plot.x + 30, plot.y + 60), {Point (plot.x + 40, plot.y + 60), Point (plot.x + 50, plot.y + 60)});
	EXPECT_NEAR (lowFreq->getNormalized (), 0.3f, 1e-4f);
	EXPECT_EQ (lowOn->getNormalized (), 1.0f);
	// Far left: held at 0, the low cut off; back again: on.
	drag (Point (plot.x + 30, plot.y + 60), {Point (plot.x - 100, plot.y + 60)});
	EXPECT_EQ (lowFreq->getNormalized (), 0.0f);
	EXPECT_EQ (lowOn->getNormalized (), 0.0f);
	drag (Point (plot.x + 30, plot.y + 60), {Point (plot.x + 40, plot.y + 60)});
	EXPECT_EQ (lowOn->getNormalized (), 1.0f);
	// The press at W / 2 edits the high cut; far right switches it off.
	highFreq->setNormalized (0.8f);
	highOn->setNormalized (1.0f);
	drag (Point (plot.x + 100, plot.y + 60), {Point (plot.x + 400, plot.y + 60)});
	EXPECT_EQ (highFreq->getNormalized (), 1.0f);
	EXPECT_EQ (highOn->getNormalized (), 0.0f);
	// Option: up by 20 pixels raises the gain.
	gain->setNormalized (0.5f);
	drag (Point (plot.x + 30, plot.y + 60), {Point (plot.x + 30, plot.y + 50), Point (plot.x + 30, plot.y + 40)}, kLeftButton,
	      {modifiers (kNativeAlt)});
	scope.platform ().postEvent (modifiers (0));
	scope.platform ().advance (20);
	EXPECT_NEAR (gain->getNormalized (), 0.6f, 1e-3f);
	for (UValue* v : {gain, lowFreq, highFreq})
		EXPECT_FALSE (v->isEditing ());
	// Both cuts off: pass 0 shows neither.
	lowOn->setNormalized (0.0f);
	EXPECT_FALSE (display->isZoneShown (0, InputFilterDisplay::kLowCutZone));
	EXPECT_FALSE (display->isZoneShown (0, InputFilterDisplay::kHighCutZone));
	window->close ();
}

// The equaliser's handles sit at whole hertz and decibels; a press within
// 10 pixels grabs one, a double click switches it off, a click on no handle
// switches the off band of its column on there, the right button drags Q,
// and a handle dragged 31 pixels out of the plot switches off.
TEST_F (EquipmentDisplayTest, EqualizerHandlesDragsQAndSwitches)
{
	auto eq = loaded<KpxCtrlEQ> ();
	void* found = nullptr;
	ASSERT_EQ (eq->queryInterface (IKPXEQGraphic2::iid, &found), kResultOk);
	auto graphic = IPtr<IKPXEQGraphic2>::adopt (static_cast<IKPXEQGraphic2*> (found));
	auto display = adoptPtr (new EqualizerDisplay (URect (10, 10, 470, 310), eq.get (), dynamic_cast<CmObject*> (graphic.get ()), graphic.get ()));
	ASSERT_TRUE (display->isBound ());
	EXPECT_EQ (display->getBandCount (), 4);
	std::vector<int32> rows;
	for (const WeightedLine& l : display->getHorizontalLines ())
		rows.push_back (l.value);
	EXPECT_EQ (rows, (std::vector<int32> {24, 18, 12, 6, 0, -6, -12, -18, -24}));
	EXPECT_TRUE (display->isLarge ());

	for (int32 b = 1; b <= 4; b++)
		eq->getValueByPath (("band" + std::to_string (b) + ":on").c_str ())->setNormalized (0.0f);
	UValue* on1 = eq->getValueByPath ("band1:on");
	UValue* freq1 = eq->getValueByPath ("band1:freq");
	UValue* gain1 = eq->getValueByPath ("band1:gain");
	UValue* q1 = eq->getValueByPath ("band1:q");
	ASSERT_TRUE (on1 && freq1 && gain1 && q1);
	on1->setNormalized (1.0f);
	freq1->setText (u"1000", false);
	gain1->setNormalized (0.5f); // 0 dB
	UPoint handle;
	ASSERT_TRUE (display->bandPosition (0, handle));
	EXPECT_EQ (handle.x, display->xOfValue (1000, false));
	EXPECT_EQ (handle.y, display->yOfValue (0, true));
	EXPECT_EQ (display->bandAt (UPoint (handle.x + 9, handle.y)), 0);
	EXPECT_EQ (display->bandAt (UPoint (handle.x + 10, handle.y)), -1);
	EXPECT_FALSE (display->bandPosition (1, handle = UPoint ()));

	auto window = openWindowWith (display.get ());
	display->addRef ();
	drawWhole (*window);
	EXPECT_FALSE (display->getCurve ().empty ());
	ASSERT_TRUE (display->bandPosition (0, handle));
	auto screen = [&] (UPoint p) { return Point (100 + 10 + 20 + p.x, 100 + 10 + 20 + p.y); };

	// A left drag of the handle up and right: gain and frequency rise.
	const float gainBefore = gain1->getNormalized ();
	const float freqBefore = freq1->getNormalized ();
	drag (screen (handle), {screen (UPoint (handle.x + 20, handle.y - 26)), screen (UPoint (handle.x + 40, handle.y - 52))});
	EXPECT_GT (gain1->getNormalized (), gainBefore);
	EXPECT_GT (freq1->getNormalized (), freqBefore);
	EXPECT_FALSE (display->isDragging ());
	for (UValue* v : {on1, freq1, gain1, q1})
		EXPECT_FALSE (v->isEditing ());

	// The right button drags Q: 15 pixels left raise it by 450.
	ASSERT_TRUE (display->bandPosition (0, handle));
	const int32 qBefore = q1->getIntValue ();
	drag (screen (handle), {screen (UPoint (handle.x - 15, handle.y))}, kRightButton);
	EXPECT_EQ (q1->getIntValue (), std::min (qBefore + 450, q1->getMax ()));
	// Nine pixels change nothing.
	const int32 qNow = q1->getIntValue ();
	drag (screen (handle), {screen (UPoint (handle.x - 9, handle.y))}, kRightButton);
	EXPECT_EQ (q1->getIntValue (), qNow);

	// Shift drags Q; letting go of Shift mid-drag moves gain and frequency
	// from the handle on: the pointer is put on it.
	{
		ASSERT_TRUE (display->bandPosition (0, handle));
		const int32 before = q1->getIntValue ();
		HeadlessEventHandler& platform = scope.platform ();
		const size_t moves = platform.getPointerMoves ().size ();
		platform.postEvent (mouse (HeadlessEvent::kMouseMove, screen (handle)));
		platform.postEvent (modifiers (kNativeShift), 5);
		platform.postEvent (mouse (HeadlessEvent::kMouseDown, screen (handle)), 10);
		platform.postEvent (mouse (HeadlessEvent::kMouseMove, screen (UPoint (handle.x - 20, handle.y))), 20);
		platform.postEvent (modifiers (0), 30);
		platform.postEvent (mouse (HeadlessEvent::kMouseMove, screen (UPoint (handle.x - 22, handle.y))), 40);
		platform.postEvent (mouse (HeadlessEvent::kMouseUp, screen (UPoint (handle.x - 22, handle.y))), 50);
		platform.advance (150);
		EXPECT_EQ (q1->getIntValue (), std::min (before + 900, q1->getMax ()));
		ASSERT_GT (platform.getPointerMoves ().size (), moves);
		const Point put = platform.getPointerMoves ().back ();
		EXPECT_EQ (put.x, screen (handle).x);
		EXPECT_EQ (put.y, screen (handle).y);
		for (UValue* v : {freq1, gain1, q1})
			EXPECT_FALSE (v->isEditing ());
	}

	// 31 pixels below the plot switch the band off.
	ASSERT_TRUE (display->bandPosition (0, handle));
	drag (screen (handle), {screen (UPoint (handle.x, display->plotHeight () + 31))});
	EXPECT_EQ (on1->getNormalized (), 0.0f);
	EXPECT_FALSE (on1->isEditing ());

	// A click in the second quarter with band 2 off switches band 2 on there.
	UValue* on2 = eq->getValueByPath ("band2:on");
	const UPoint spot (display->plotWidth () * 3 / 8, display->plotHeight () / 2);
	drag (screen (spot), {});
	EXPECT_EQ (on2->getNormalized (), 1.0f);
	ASSERT_TRUE (display->bandPosition (1, handle));
	EXPECT_NEAR (handle.x, spot.x, 2);

	// A double click on its handle switches it off again.
	HeadlessEventHandler& platform = scope.platform ();
	platform.postEvent (mouse (HeadlessEvent::kMouseDown, screen (handle)));
	platform.postEvent (mouse (HeadlessEvent::kMouseUp, screen (handle)), 10);
	platform.postEvent (mouse (HeadlessEvent::kMouseDown, screen (handle), kLeftButton, 2), 60);
	platform.postEvent (mouse (HeadlessEvent::kMouseUp, screen (handle), kLeftButton, 2), 70);
	platform.advance (150);
	EXPECT_EQ (on2->getNormalized (), 0.0f);
	window->close ();
}

// A strip's display with a popup template: Return opens the popup at once;
// a click leaves it open with the focus in its display, a second click on
// the strip's display closes it; a held press hands its drag to the popup.
TEST_F (EquipmentDisplayTest, TheEnlargedPopupOpensAndTakesTheDragOver)
{
	auto eq = loaded<KpxCtrlEQ> ();
	auto strip = IPtr<UView>::adopt (UIWizard::current ().createTemplateView ("StripEq", eq.get ()));
	ASSERT_TRUE (strip);
	auto* display = FCast<EqualizerDisplay> (strip->getChildAt (0));
	ASSERT_NE (display, nullptr);
	EXPECT_EQ (display->getPopupTemplate (), "EqPopup");
	EXPECT_FALSE (display->hasMargins ());
	auto window = openWindowWith (strip.get ());
	strip->addRef ();

	UKeyCode tab;
	tab.virtualKey = kVKeyTab;
	EXPECT_TRUE (display->onKeyDown (tab));
	EXPECT_EQ (EquipmentDisplayBase::findOpenPopup (), nullptr);
	UKeyCode ret;
	ret.virtualKey = kVKeyReturn;
	EXPECT_TRUE (display->onKeyDown (ret));
	UPopupWindow* popup = EquipmentDisplayBase::findOpenPopup ();
	ASSERT_NE (popup, nullptr);
	// Centred on the strip's display (160, 140), then moved 10 pixels inside
	// the monitor.
	EXPECT_EQ (popup->getFrame ().getWidth (), 460);
	EXPECT_EQ (popup->getFrame ().left, 10);
	EXPECT_EQ (popup->getFrame ().top, 10);
	// Asked again while it is open, the strip's display closes it.
	EXPECT_TRUE (display->onKeyDown (ret));
	EXPECT_EQ (EquipmentDisplayBase::findOpenPopup (), nullptr);

	// A plain click opens it and leaves it open, the focus in its display.
	drag (Point (100 + 60, 100 + 40), {});
	popup = EquipmentDisplayBase::findOpenPopup ();
	ASSERT_NE (popup, nullptr);
	UView* focus = UDesktop::instance ()->getFocusView ();
	EXPECT_TRUE (focus && focus->isTypeOf ("EqualizerDisplay") && focus->getWindow () == popup);
	// Escape in the strip's display does nothing; in the popup's, with the
	// focus there, it closes the popup (it once stayed open on Escape).
	UKeyCode escape;
	escape.virtualKey = kVKeyEscape;
	EXPECT_TRUE (display->onKeyDown (escape));
	EXPECT_EQ (EquipmentDisplayBase::findOpenPopup (), popup);
	ASSERT_NE (focus, nullptr);
	EXPECT_TRUE (focus->onKeyDown (escape));
	EXPECT_EQ (EquipmentDisplayBase::findOpenPopup (), nullptr);

	// A press held still: after 500 ms the popup's display takes the press
	// over (its band is dragged there), then the popup closes on release.
	UValue* on1 = eq->getValueByPath ("band1:on");
	for (int32 b = 1; b <= 4; b++)
		eq->getValueByPath (("band" + std::to_string (b) + ":on").c_str ())->setNormalized (0.0f);
	HeadlessEventHandler& platform = scope.platform ();
	platform.postEvent (mouse (HeadlessEvent::kMouseMove, Point (100 + 10, 100 + 40)));
	platform.postEvent (mouse (HeadlessEvent::kMouseDown, Point (100 + 10, 100 + 40)), 10);
	platform.postEvent (mouse (HeadlessEvent::kMouseMove, Point (100 + 10, 100 + 41)), 700);
	platform.postEvent (mouse (HeadlessEvent::kMouseUp, Point (100 + 10, 100 + 41)), 760);
	platform.advance (900);
	EXPECT_EQ (on1->getNormalized (), 1.0f); // the low band, switched on by the handed-over press
	EXPECT_FALSE (on1->isEditing ());
	EXPECT_EQ (EquipmentDisplayBase::findOpenPopup (), nullptr);
	window->close ();
}

// The enlarged popup goes as a desktop's pop-up does: a press elsewhere in
// the mixer (its control strip) or the application going inactive closes it.
// It once stayed over the neighbouring displays until Escape.
TEST_F (EquipmentDisplayTest, TheEnlargedPopupClosesOnAPressElsewhereOrLosingActivation)
{
	auto eq = loaded<KpxCtrlEQ> ();
	auto strip = IPtr<UView>::adopt (UIWizard::current ().createTemplateView ("StripEq", eq.get ()));
	ASSERT_TRUE (strip);
	auto window = openWindowWith (strip.get ());
	strip->addRef ();
	drag (Point (100 + 60, 100 + 40), {});
	UPopupWindow* popup = EquipmentDisplayBase::findOpenPopup ();
	ASSERT_NE (popup, nullptr);
	drag (Point (600, 450), {}); // the window, clear of the popup
	EXPECT_EQ (EquipmentDisplayBase::findOpenPopup (), nullptr) << "a press elsewhere closes it";

	drag (Point (100 + 60, 100 + 40), {});
	ASSERT_NE (EquipmentDisplayBase::findOpenPopup (), nullptr);
	UDesktop::instance ()->setActive (false);
	scope.platform ().runTicks (2);
	EXPECT_EQ (EquipmentDisplayBase::findOpenPopup (), nullptr) << "the application went inactive";
	UDesktop::instance ()->setActive (true);
	window->close ();
}

// One popup at a time: with one display's popup open, the first click (or
// Return) on another display opens that one's (it once only closed the
// first); the popup goes with the display that opened it.
TEST_F (EquipmentDisplayTest, AnotherDisplayOpensItsOwnPopupAtOnce)
{
	auto eq = loaded<KpxCtrlEQ> ();
	auto strips = adoptPtr (new UView (URect (0, 0, 240, 80)));
	EqualizerDisplay* displays[2] = {};
	for (int32 i = 0; i < 2; i++)
	{
		auto strip = IPtr<UView>::adopt (UIWizard::current ().createTemplateView ("StripEq", eq.get ()));
		ASSERT_TRUE (strip);
		strip->setFrame (URect (120 * i, 0, 120 * i + 120, 80), false);
		displays[i] = FCast<EqualizerDisplay> (strip->getChildAt (0));
		ASSERT_NE (displays[i], nullptr);
		strips->addView (strip.get ());
		strip->addRef ();
	}
	auto window = openWindowWith (strips.get ());
	strips->addRef ();
	UKeyCode ret;
	ret.virtualKey = kVKeyReturn;
	EXPECT_TRUE (displays[0]->onKeyDown (ret));
	// Held here, so the second popup can never be made where the first lay.
	auto first = sharePtr (EquipmentDisplayBase::findOpenPopup ());
	ASSERT_NE (first.get (), nullptr);
	EXPECT_TRUE (displays[1]->onKeyDown (ret));
	UPopupWindow* second = EquipmentDisplayBase::findOpenPopup ();
	EXPECT_NE (second, nullptr) << "the other display's popup opens at once";
	EXPECT_NE (second, first.get ());
	EXPECT_TRUE (!first->isOpen () || first->isClosing ()) << "the first display's popup closed";
	first = nullptr;
	EXPECT_TRUE (displays[1]->onKeyDown (ret));
	EXPECT_EQ (EquipmentDisplayBase::findOpenPopup (), nullptr) << "its own display closes it";

	// A plain click on the second display while the first one's is open.
	EXPECT_TRUE (displays[0]->onKeyDown (ret));
	ASSERT_NE (EquipmentDisplayBase::findOpenPopup (), nullptr);
	drag (Point (100 + 180, 100 + 40), {});
	UPopupWindow* clicked = EquipmentDisplayBase::findOpenPopup ();
	ASSERT_NE (clicked, nullptr) << "one click opens it";
	UView* focus = UDesktop::instance ()->getFocusView ();
	EXPECT_TRUE (focus && focus->getWindow () == clicked);

	// The display that opened it goes (its window closed): the popup too.
	window->close ();
	window = nullptr;
	strips = nullptr;
	EXPECT_EQ (EquipmentDisplayBase::findOpenPopup (), nullptr);
}

// Hover and focus set the display's highlight states, mark its layers and
// have the enclosing plane redraw them; with a popup a click on the input
// filter toggles the cut under it.
TEST_F (EquipmentDisplayTest, HoverAndFocusReachThePlaneAndAPopupClickTogglesACut)
{
	auto filter = loaded<KpxCtrlInputFilter> ();
	auto plane = adoptPtr (new TestPlane (URect (0, 0, 400, 300)));
	auto* display = new InputFilterDisplay (URect (10, 10, 250, 170), filter.get ());
	display->setPopupTemplate ("NoSuchTemplate");
	plane->UBaseView::addView (display);
	auto window = openWindowWith (plane.get ());
	plane->addRef ();
	EXPECT_EQ (plane->countViews (), 1); // registered while attached
	drawWhole (*window);
	plane->redrawn.clear ();

	EXPECT_TRUE (display->onMouseEnter (UPoint (5, 5)));
	EXPECT_TRUE (display->isHover ());
	EXPECT_EQ (plane->getMode (), 2);
	EXPECT_EQ (display->getDirtyLayers (), EquipmentDisplayBase::kCurveDirty);
	ASSERT_FALSE (plane->redrawn.empty ());
	EXPECT_EQ (uitest::rectText (plane->redrawn.front ()), "6,6,254,174"); // the frame grown by 4
	display->onFocusGained ();
	EXPECT_TRUE (display->isFocus ());
	EXPECT_EQ (plane->getMode (), 3);
	EXPECT_EQ (display->getDirtyLayers (), EquipmentDisplayBase::kScaleDirty | EquipmentDisplayBase::kCurveDirty);
	display->onFocusLost ();
	EXPECT_TRUE (display->onMouseLeave (UPoint (5, 5)));
	EXPECT_FALSE (display->isHover () || display->isFocus ());

	// A click at the left toggles the low cut; the popup's template is
	// missing, so the held press opens nothing.
	UValue* lowOn = filter->getValueByPath ("lowCutOn");
	lowOn->setNormalized (0.0f);
	drag (Point (100 + 10 + 20 + 30, 100 + 10 + 20 + 60), {});
	EXPECT_EQ (lowOn->getNormalized (), 1.0f);
	drag (Point (100 + 10 + 20 + 30, 100 + 10 + 20 + 60), {});
	EXPECT_EQ (lowOn->getNormalized (), 0.0f);
	EXPECT_EQ (EquipmentDisplayBase::findOpenPopup (), nullptr);
	window->close ();
	EXPECT_EQ (plane->countViews (), 0);
}

// A copy of each display is a display of its class over the same device:
// popup, margins, lines, ranges and highlight state copied, fade colours
// and layers its own; it follows and edits the device after the original
// has gone.
TEST_F (EquipmentDisplayTest, AClonedDisplayShowsAndFollowsTheSameDevice)
{
	auto comp = loaded<KpxCtrlCompressor> ();
	auto filter = loaded<KpxCtrlInputFilter> ();
	auto eq = loaded<KpxCtrlEQ> ();
	auto graphic = adoptPtr (new KpxEqGraphic (eq.get ()));
	struct CloneCase
	{
		const char* className;
		std::function<EquipmentDisplayBase* ()> make;
		UValue* changed;
	};
	const URect r (10, 10, 250, 170);
	const CloneCase cases[] = {
	    {"CompressorDisplay", [&] { return new CompressorDisplay (r, comp.get ()); }, comp->getValueByPath ("Comp:Threshold")},
	    {"InputFilterDisplay", [&] { return new InputFilterDisplay (r, filter.get ()); }, filter->getValueByPath ("lowCutFreq")},
	    {"EqualizerDisplay", [&] { return new EqualizerDisplay (r, eq.get (), graphic.get (), graphic.get ()); }, eq->getValueByPath ("band1:gain")},
	};
	for (const CloneCase& c : cases)
	{
		SCOPED_TRACE (c.className);
		ASSERT_NE (c.changed, nullptr);
		auto original = adoptPtr (c.make ());
		original->setPopupTemplate ("EqPopup");
		original->setMargins (URect (4, 6, 8, 10));
		original->setHover (true);
		original->setInteractive (false);
		auto copy = adoptPtr (original->clone ());
		ASSERT_TRUE (copy && copy->isTypeOf (c.className));
		EXPECT_EQ (copy->getDevice (), original->getDevice ());
		EXPECT_EQ (copy->getPopupTemplate (), "EqPopup");
		EXPECT_EQ (uitest::rectText (copy->getPlotRect ()), uitest::rectText (original->getPlotRect ()));
		EXPECT_EQ (copy->getVerticalLines ().size (), original->getVerticalLines ().size ());
		EXPECT_EQ (copy->getHorizontalLines ().size (), original->getHorizontalLines ().size ());
		EXPECT_EQ (copy->getLinearMin (), original->getLinearMin ());
		EXPECT_EQ (copy->getLinearMax (), original->getLinearMax ());
		EXPECT_EQ (copy->xOfValue (1000, false), original->xOfValue (1000, false));
		EXPECT_TRUE (copy->isHover ());
		EXPECT_FALSE (copy->isInteractive ());
		EXPECT_EQ (copy->getDirtyLayers (), EquipmentDisplayBase::kScaleDirty | EquipmentDisplayBase::kCurveDirty);
		// Its own fades: the copy made larger leaves the original's grid as it was.
		ASSERT_NE (copy->getWidthFadeColor (0), original->getWidthFadeColor (0));
		const uint16 before = original->getWidthFadeColor (0)->alpha;
		copy->setFrame (URect (0, 0, 640, 170), false);
		EXPECT_EQ (original->getWidthFadeColor (0)->alpha, before);
		EXPECT_NE (copy->getWidthFadeColor (0)->alpha, before);
		copy->setFrame (r, false);

		// The original goes; the copy is drawn and hears the device.
		original = nullptr;
		copy->setInteractive (true);
		copy->setMargins (URect (20, 20, 20, 20));
		auto window = openWindowWith (copy.get ());
		copy->addRef ();
		drawWhole (*window);
		EXPECT_EQ (copy->getDirtyLayers (), 0);
		c.changed->setNormalized (c.changed->getNormalized () > 0.5f ? 0.2f : 0.8f);
		scope.platform ().advance (20);
		controller.idle (false); // the EQ's graphic tells its displays at idle
		EXPECT_NE (copy->getDirtyLayers () & EquipmentDisplayBase::kCurveDirty, 0);
		window->close ();
	}

	// The compressor's copy edits the threshold with a drag and closes its brackets.
	UValue* threshold = comp->getValueByPath ("Comp:Threshold");
	threshold->setNormalized (0.5f);
	auto compCopy = [&] {
		auto first = adoptPtr (new CompressorDisplay (URect (10, 10, 250, 170), comp.get ()));
		return adoptPtr (first->clone ());
	}();
	auto window = openWindowWith (compCopy.get ());
	compCopy->addRef ();
	std::vector<Point> path;
	for (int32 i = 1; i <= 6; i++)
		path.push_back (Point (230 + 10 * i, 200));
	drag (Point (230, 200), path);
	EXPECT_NEAR (threshold->getNormalized (), 0.5f + 60 / 300.0f, 0.004f);
	EXPECT_FALSE (threshold->isEditing ());
	window->close ();
}

// The spectrum behind the equaliser's curve: switched on, the display asks
// its source for the output and then the input spectrum of one value a
// pixel (at most 512), draws them, and each idle tick draws it anew; a copy
// shows its own; off (and the display's end) gives the idle ticks up.
TEST_F (EquipmentDisplayTest, TheEqualizerSpectrumFollowsItsSourceAtIdle)
{
	auto eq = loaded<KpxCtrlEQ> ();
	for (int32 b = 1; b <= 4; b++)
		eq->getValueByPath (("band" + std::to_string (b) + ":on").c_str ())->setNormalized (0.0f);
	auto graphic = adoptPtr (new SpectrumGraphic (eq.get ()));
	auto* display = new EqualizerDisplay (URect (10, 10, 470, 310), eq.get (), graphic.get (), graphic.get ());
	auto window = openWindowWith (display);
	ASSERT_TRUE (display->isBound ());
	EXPECT_FALSE (display->isSpectrumShown ());
	drawWhole (*window);
	// Outside the spectrum mode nothing asks for it and idle ticks draw nothing.
	controller.idle (false);
	EXPECT_TRUE (graphic->asked.empty ());
	EXPECT_EQ (display->getDirtyLayers (), 0);
	const int32 x = 20 + 164;                          // between the 200 and 500 Hz lines
	const int32 y = 20 + int32 (260 / 2 * 1.35 + 0.5); // -51 dB: (-51 - 30) / 60 + 1 = -0.35
	const uint32 plain[2] = {uitest::pixelAt (*display->getCurveLayer (), x, y), uitest::pixelAt (*display->getCurveLayer (), x, y - 1)};

	display->setSpectrumShown (true);
	drawWhole (*window);
	ASSERT_EQ (graphic->asked.size (), 2u);
	EXPECT_EQ (graphic->asked[0], (std::pair<int32, int32> {1, 420})); // the output first, a value a pixel
	EXPECT_EQ (graphic->asked[1], (std::pair<int32, int32> {0, 420}));
	EXPECT_EQ (display->getSpectrum (1)[0], -51.0f);
	const uint32 shown[2] = {uitest::pixelAt (*display->getCurveLayer (), x, y), uitest::pixelAt (*display->getCurveLayer (), x, y - 1)};
	EXPECT_TRUE (shown[0] != plain[0] || shown[1] != plain[1]) << "the output spectrum's line at -51 dB";
	controller.idle (false);
	EXPECT_EQ (display->getDirtyLayers (), EquipmentDisplayBase::kScaleDirty | EquipmentDisplayBase::kCurveDirty);

	// A copy shows its own spectrum; its end leaves the idle ticks.
	{
		auto copy = adoptPtr (display->clone ());
		EXPECT_TRUE (copy->isSpectrumShown ());
		EXPECT_EQ (copy->getSpectrum (0).size (), 512u);
	}
	// Its end tells the EQ, whose graphic reports the change at the next ticks.
	controller.idle (false);
	controller.idle (false);

	display->setSpectrumShown (false);
	EXPECT_TRUE (display->getSpectrum (1).empty ());
	drawWhole (*window);
	graphic->asked.clear ();
	controller.idle (false);
	EXPECT_EQ (display->getDirtyLayers (), 0);
	EXPECT_TRUE (graphic->asked.empty ());
	EXPECT_EQ (uitest::pixelAt (*display->getCurveLayer (), x, y), plain[0]);
	display->setSpectrumShown (true);
	window->close ();
	window = nullptr; // the display's end switches it off
	controller.idle (false);
}

// Arrow keys on a display go to the desktop's focus navigation: Up and
// Down to a focus navigator among its ancestors, Left and Right to the
// group of controls (a display is none, so they stay unused); Tab and Esc
// are kept and move nothing.
TEST_F (EquipmentDisplayTest, ArrowKeysMoveTheFocusThroughTheDesktopsNavigation)
{
	auto comp = loaded<KpxCtrlCompressor> ();
	auto filter = loaded<KpxCtrlInputFilter> ();
	auto navigator = adoptPtr (new TestNavigator (URect (0, 0, 500, 300)));
	auto* first = new CompressorDisplay (URect (10, 10, 210, 150), comp.get ());
	auto* second = new InputFilterDisplay (URect (220, 10, 460, 150), filter.get ());
	navigator->addView (first);
	navigator->addView (second);
	auto window = openWindowWith (navigator.get ());
	navigator->addRef ();
	UDesktop* desktop = UDesktop::instance ();
	desktop->setFocusView (first);
	ASSERT_EQ (desktop->getFocusView (), first);
	EXPECT_TRUE (first->isFocus ());

	struct KeyCase
	{
		uint8 key;
		bool handled;
		UView* focus;
	};
	const KeyCase keys[] = {
	    {kVKeyDown, true, second}, {kVKeyUp, true, first}, {kVKeyRight, false, first},
	    {kVKeyLeft, false, first}, {kVKeyTab, true, first}, {kVKeyEscape, true, first},
	};
	for (const KeyCase& c : keys)
	{
		SCOPED_TRACE (int (c.key));
		UKeyCode key;
		key.virtualKey = c.key;
		auto* focused = static_cast<EquipmentDisplayBase*> (desktop->getFocusView ());
		ASSERT_NE (focused, nullptr);
		EXPECT_EQ (focused->onKeyDown (key), c.handled);
		EXPECT_EQ (desktop->getFocusView (), c.focus);
	}
	EXPECT_EQ (navigator->axes, (std::vector<int32> {2, 2}));
	EXPECT_TRUE (first->isFocus ());
	EXPECT_FALSE (second->isFocus ());
	window->close ();
}

// The equaliser's cases: handles at whole hertz and decibels and the info
// box's texts; equal distances go to the lower band; with every band on a
// click beside the handles takes the nearest band there; the display's end
// tells its EQ only while the graphic still has it.
TEST_F (EquipmentDisplayTest, EqualizerEdgeCasesOfHandlesClicksAndItsEnd)
{
	struct InfoCase
	{
		float frequency, gain;
		const char* left;
		const char* right;
	};
	const InfoCase infos[] = {{999.7f, 5.9f, "999 Hz", "  5.9 dB"}, {1000.0f, 0.0f, "1.00 kHz", "  0.0 dB"}, {12345.6f, -3.26f, "12.35 kHz", "  -3.3 dB"}};
	for (const InfoCase& c : infos)
	{
		String left, right;
		EqualizerDisplay::bandInfoText (c.frequency, c.gain, left, right);
		EXPECT_STREQ (left.text8 (), c.left);
		EXPECT_STREQ (right.text8 (), c.right);
	}

	auto eq = loaded<KpxCtrlEQ> ();
	auto graphic = adoptPtr (new KpxEqGraphic (eq.get ()));
	auto* display = new EqualizerDisplay (URect (10, 10, 470, 310), eq.get (), graphic.get (), graphic.get ());
	auto window = openWindowWith (display);
	auto band = [&] (int32 b, const char* what) { return eq->getValueByPath (("band" + std::to_string (b) + ":" + what).c_str ()); };
	for (int32 b = 1; b <= 4; b++)
		band (b, "on")->setNormalized (0.0f);
	// +5.9 dB at 999.7 Hz sits at 999 Hz and +5 dB.
	band (1, "on")->setNormalized (1.0f);
	band (1, "freq")->setText (u"999.7", false);
	band (1, "gain")->setNormalized (0.5f + 5.9f / 48);
	float frequency = 0, gain = 0;
	ASSERT_EQ (graphic->getBandPoint (0, frequency, gain), 0);
	EXPECT_NEAR (frequency, 999.7f, 0.05f);
	EXPECT_NEAR (gain, 5.9f, 0.01f);
	UPoint at;
	ASSERT_TRUE (display->bandPosition (0, at));
	EXPECT_EQ (at.x, display->xOfValue (int32 (std::floor (frequency)), false));
	EXPECT_EQ (at.y, display->yOfValue (5, true));
	// Two handles at one place: the lower band.
	band (2, "on")->setNormalized (1.0f);
	band (2, "freq")->setText (u"999.7", false);
	band (2, "gain")->setNormalized (0.5f + 5.9f / 48);
	EXPECT_EQ (display->bandAt (at), 0);

	// Every band on: a click beside the handles takes the nearest band
	// (horizontal plus vertical distance) and moves it to the click.
	const char16* places[4] = {u"100", u"1000", u"5000", u"12000"};
	for (int32 b = 1; b <= 4; b++)
	{
		band (b, "on")->setNormalized (1.0f);
		band (b, "freq")->setText (places[b - 1], false);
		band (b, "gain")->setNormalized (0.5f);
	}
	UPoint third;
	ASSERT_TRUE (display->bandPosition (2, third));
	const UPoint spot (third.x + 20, third.y - 40);
	ASSERT_EQ (display->bandAt (spot), -1);
	EXPECT_EQ (display->nearestBand (spot), 2);
	drag (Point (100 + 10 + 20 + spot.x, 100 + 10 + 20 + spot.y), {});
	ASSERT_TRUE (display->bandPosition (2, third));
	EXPECT_NEAR (third.x, spot.x, 2);
	EXPECT_NEAR (third.y, spot.y, 2);
	for (int32 b = 1; b <= 4; b++)
		EXPECT_FALSE (band (b, "gain")->isEditing () || band (b, "freq")->isEditing ());

	// The display's end tells its EQ (which reports a change), unless the
	// EQ has let go of the graphic first.
	struct Recorder : CmObject
	{
		void updateFrom (CmObject*, int32 message) override { heard += message == 1; }
		int32 heard = 0;
	};
	auto recorder = adoptPtr (new Recorder);
	eq->getChangedValue ().addDependent (recorder.get ());
	auto settle = [&] {
		scope.platform ().advance (20);
		controller.idle (false);
	};
	settle ();
	recorder->heard = 0;
	window->close ();
	window = nullptr;
	settle ();
	EXPECT_GT (recorder->heard, 0);
	auto detached = adoptPtr (new EqualizerDisplay (URect (0, 0, 200, 100), eq.get (), graphic.get (), graphic.get ()));
	graphic->updateFrom (eq.get (), 2); // as the EQ's end tells it
	EXPECT_EQ (graphic->getEq (), nullptr);
	recorder->heard = 0;
	detached = nullptr;
	settle ();
	EXPECT_EQ (recorder->heard, 0);
	eq->getChangedValue ().removeDependent (recorder.get ());
}

// With a popup template a click on the compressor opens the popup and edits
// nothing; a press held on the input filter switches the cut under it on,
// opens the popup and hands it the drag; Shift halfway through a drag
// continues from there with a tenth of the step.
TEST_F (EquipmentDisplayTest, PopupClicksHoldsAndShiftHalfwayThroughADrag)
{
	auto comp = loaded<KpxCtrlCompressor> ();
	UValue* threshold = comp->getValueByPath ("Comp:Threshold");
	threshold->setNormalized (0.5f);
	auto* compDisplay = new CompressorDisplay (URect (10, 10, 250, 170), comp.get ());
	compDisplay->setPopupTemplate ("CompPopup");
	{
		auto window = openWindowWith (compDisplay);
		drag (Point (230, 200), {Point (260, 200)});
		EXPECT_EQ (threshold->getNormalized (), 0.5f);
		EXPECT_FALSE (threshold->isEditing ());
		UPopupWindow* popup = EquipmentDisplayBase::findOpenPopup ();
		ASSERT_NE (popup, nullptr);
		DisplayFinder finder ("CompressorDisplay");
		EXPECT_NE (popup->findView (&finder, true), nullptr);
		EquipmentDisplayBase::closePopup ();
		window->close ();
	}

	auto filter = loaded<KpxCtrlInputFilter> ();
	UValue* lowOn = filter->getValueByPath ("lowCutOn");
	UValue* lowFreq = filter->getValueByPath ("lowCutFreq");
	lowOn->setNormalized (1.0f);
	lowFreq->setNormalized (0.3f);
	auto* filterDisplay = new InputFilterDisplay (URect (10, 10, 250, 170), filter.get ());
	filterDisplay->setPopupTemplate ("FilterPopup");
	auto window = openWindowWith (filterDisplay);
	// The press toggles the low cut off; held, it is on again and the
	// popup's display drags the low cut 20 pixels right (0.005 a pixel).
	HeadlessEventHandler& platform = scope.platform ();
	const Point press (100 + 10 + 20 + 30, 100 + 10 + 20 + 60);
	platform.postEvent (mouse (HeadlessEvent::kMouseMove, press));
	platform.postEvent (mouse (HeadlessEvent::kMouseDown, press), 10);
	platform.postEvent (mouse (HeadlessEvent::kMouseMove, Point (press.x, press.y)), 600);
	platform.postEvent (mouse (HeadlessEvent::kMouseMove, Point (press.x + 10, press.y)), 620);
	platform.postEvent (mouse (HeadlessEvent::kMouseMove, Point (press.x + 20, press.y)), 640);
	platform.postEvent (mouse (HeadlessEvent::kMouseUp, Point (press.x + 20, press.y)), 660);
	platform.advance (800);
	EXPECT_EQ (lowOn->getNormalized (), 1.0f);
	EXPECT_NEAR (lowFreq->getNormalized (), 0.4f, 1e-4f);
	EXPECT_FALSE (lowFreq->isEditing ());
	EXPECT_EQ (EquipmentDisplayBase::findOpenPopup (), nullptr);
	EXPECT_EQ (InputFilterDisplay::pendingZone, -1);

	// Without the popup: 20 pixels plain, Shift, 20 pixels more.
	filterDisplay->setPopupTemplate ("");
	lowFreq->setNormalized (0.3f);
	platform.postEvent (mouse (HeadlessEvent::kMouseMove, press));
	platform.postEvent (mouse (HeadlessEvent::kMouseDown, press), 10);
	platform.postEvent (mouse (HeadlessEvent::kMouseMove, Point (press.x + 20, press.y)), 20);
	platform.postEvent (modifiers (kNativeShift), 30);
	platform.postEvent (mouse (HeadlessEvent::kMouseMove, Point (press.x + 30, press.y)), 40);
	platform.postEvent (mouse (HeadlessEvent::kMouseMove, Point (press.x + 40, press.y)), 50);
	platform.postEvent (mouse (HeadlessEvent::kMouseUp, Point (press.x + 40, press.y)), 60);
	platform.postEvent (modifiers (0), 70);
	platform.advance (150);
	EXPECT_NEAR (lowFreq->getNormalized (), 0.3f + 20 * 0.005f + 20 * 0.0005f, 1e-4f);
	EXPECT_FALSE (lowFreq->isEditing ());
	window->close ();
}

// Handles show only while the mouse is over a small display (the curve
// layer drawn anew on entering and leaving); labels only with margins and
// for visible lines (the compressor's are all minor: none at this size).
TEST_F (EquipmentDisplayTest, HandlesShowWhileTheMouseIsOverAndLabelsOnlyWithMargins)
{
	auto comp = loaded<KpxCtrlCompressor> ();
	comp->getValueByPath ("Comp:Threshold")->setNormalized (0.5f);
	comp->getValueByPath ("Comp:Ratio")->setNormalized (0.25f);
	auto filter = loaded<KpxCtrlInputFilter> ();
	filter->getValueByPath ("inputGain")->setNormalized (0.5f);
	filter->getValueByPath ("lowCutFreq")->setNormalized (0.2f);
	auto eq = loaded<KpxCtrlEQ> ();
	for (int32 b = 1; b <= 4; b++)
		eq->getValueByPath (("band" + std::to_string (b) + ":on").c_str ())->setNormalized (b == 1 ? 1.0f : 0.0f);
	eq->getValueByPath ("band1:freq")->setText (u"1000", false);
	eq->getValueByPath ("band1:gain")->setNormalized (0.5f);
	auto graphic = adoptPtr (new KpxEqGraphic (eq.get ()));
	const URect r (10, 10, 250, 170); // plots of 200 x 120: small
	auto* compDisplay = new CompressorDisplay (r, comp.get ());
	auto* filterDisplay = new InputFilterDisplay (r, filter.get ());
	auto* eqDisplay = new EqualizerDisplay (r, eq.get (), graphic.get (), graphic.get ());
	struct HandleCase
	{
		const char* what;
		EquipmentDisplayBase* display;
		bool labelled;
		std::function<UPoint ()> inside; ///< a pixel of the handle, in plot pixels
	};
	const HandleCase cases[] = {
	    {"compressor: the knee's handle", compDisplay, false,
	     [&] {
		     double p1x, p1y, p2x, p2y;
		     compDisplay->shapePoints (p1x, p1y, p2x, p2y);
		     return UPoint (int32 (p1x) - 3 + 5, int32 (p1y) - 5 + 2);
	     }},
	    {"input filter: the low cut's knee", filterDisplay, true,
	     [&] {
		     const InputFilterDisplay::Shape s = filterDisplay->shape ();
		     return UPoint ((s.k1 + s.e) / 2 - 4 + 2, s.t - 4 + 2);
	     }},
	    {"equaliser: band 1", eqDisplay, true,
	     [&] {
		     UPoint at;
		     EXPECT_TRUE (eqDisplay->bandPosition (0, at));
		     return UPoint (at.x + 2, at.y - 2);
	     }},
	};
	constexpr uint32 kHandle = 0xFFFF8000u; // the test skin's handle picture
	for (const HandleCase& c : cases)
	{
		SCOPED_TRACE (c.what);
		EquipmentDisplayBase* display = c.display;
		auto window = openWindowWith (display);
		const UPoint p = c.inside ();
		const int32 x = p.x + EquipmentDisplayBase::kMargin;
		const int32 y = p.y + EquipmentDisplayBase::kMargin;
		drawWhole (*window);
		EXPECT_NE (uitest::pixelAt (*display->getCurveLayer (), x, y), kHandle);
		// Labels in the left margin.
		bool labelled = false;
		for (int32 ly = 0; ly < 160 && !labelled; ly++)
			for (int32 lx = 0; lx < 18 && !labelled; lx++)
				labelled = (uitest::pixelAt (*display->getScaleLayer (), lx, ly) & 0xFF000000u) != 0;
		EXPECT_EQ (labelled, c.labelled);

		EXPECT_TRUE (display->onMouseEnter (UPoint (5, 5)));
		drawWhole (*window);
		EXPECT_EQ (uitest::pixelAt (*display->getCurveLayer (), x, y), kHandle);
		EXPECT_TRUE (display->onMouseLeave (UPoint (5, 5)));
		drawWhole (*window);
		EXPECT_NE (uitest::pixelAt (*display->getCurveLayer (), x, y), kHandle);

		// Without margins the scale layer stays empty.
		display->setMargins (URect ());
		drawWhole (*window);
		bool empty = true;
		for (int32 ly = 0; ly < 160 && empty; ly++)
			for (int32 lx = 0; lx < 240 && empty; lx++)
				empty = (uitest::pixelAt (*display->getScaleLayer (), lx, ly) & 0xFF000000u) == 0;
		EXPECT_TRUE (empty);
		window->close ();
	}
}

// The equaliser's pens and fill come from the skin's colours unless an
// owner sets its own, which a copy keeps and the drawing uses.
TEST_F (EquipmentDisplayTest, EqualizerPensAndFillFollowTheSkinOrTheirOwner)
{
	auto eq = loaded<KpxCtrlEQ> ();
	for (int32 b = 1; b <= 4; b++)
		eq->getValueByPath (("band" + std::to_string (b) + ":on").c_str ())->setNormalized (b == 2 ? 1.0f : 0.0f);
	eq->getValueByPath ("band2:freq")->setText (u"1000", false);
	eq->getValueByPath ("band2:gain")->setNormalized (1.0f); // +24 dB
	auto graphic = adoptPtr (new KpxEqGraphic (eq.get ()));
	auto* display = new EqualizerDisplay (URect (10, 10, 470, 310), eq.get (), graphic.get (), graphic.get ());
	auto window = openWindowWith (display);
	UColor fallback;
	ASSERT_TRUE (UColor::parse ("$120,100,25,100", fallback)); // no "EqualizerBandColor" in the test skin
	ASSERT_NE (display->getPen (0), nullptr);
	EXPECT_EQ (display->getPen (0)->color.getARGB (), fallback.getARGB ());
	EXPECT_EQ (display->getPen (20), nullptr);
	EXPECT_EQ (display->getPen (-1), nullptr);

	// Under the boosted band's peak, between the middle line and the curve:
	// the fill, blue once the owner says so.
	drawWhole (*window);
	UPoint peak;
	ASSERT_TRUE (display->bandPosition (1, peak));
	const int32 x = 20 + peak.x + 1;
	const int32 y = 20 + (peak.y + 130) / 2;
	const uint32 skinFill = uitest::pixelAt (*display->getCurveLayer (), x, y);
	display->setPenWidth (2);
	display->setPenColor (0, UColor (0xFFFF0000u));
	display->setFillColor (UColor (0xFF0000FFu));
	EXPECT_EQ (display->getPen (0)->width, 2);
	drawWhole (*window);
	EXPECT_EQ (display->getPen (0)->color.getARGB (), 0xFFFF0000u); // kept over the skin's
	EXPECT_EQ (display->getPen (1)->color.getARGB (), fallback.getARGB ());
	const uint32 ownFill = uitest::pixelAt (*display->getCurveLayer (), x, y);
	EXPECT_GT (int32 (ownFill & 0xFFu), int32 (skinFill & 0xFFu) + 30) << std::hex << skinFill << " " << ownFill;
	auto copy = adoptPtr (display->clone ());
	EXPECT_EQ (copy->getPen (0)->color.getARGB (), 0xFFFF0000u);
	EXPECT_EQ (copy->getFillBrush ().getColor ().getARGB (), 0xFF0000FFu);
	window->close ();
}

// The strip's small EQ curve: its geometry and mappings from the option
// bits, as a 120 x 70 display lays them out.
TEST_F (EquipmentDisplayTest, TheSmallEqCurveLaysOutItsAxesFromTheOptions)
{
	struct LayoutCase
	{
		const char* options;
		int32 left, right, centre, columns;
	};
	const LayoutCase layouts[] = {{"", 22, 2, 32, 96}, {"no-labels no-fill", 3, 3, 35, 114}};
	for (const LayoutCase& c : layouts)
	{
		SCOPED_TRACE (c.options);
		auto display = adoptPtr (new KpxEqDisplay (URect (0, 0, 120, 70), nullptr, nullptr, UPoint (), 4, nullptr,
		                                           KpxEqDisplay::flagsFromOptions (c.options)));
		EXPECT_EQ (display->getLeft (), c.left);
		EXPECT_EQ (display->getRight (), c.right);
		EXPECT_EQ (display->getCentre (), c.centre);
		EXPECT_EQ (display->getColumns (), c.columns);
		EXPECT_EQ (display->yToGainValue (c.centre), 16383);
		// 20 Hz at the left margin, 20 kHz in the last column.
		EXPECT_EQ (display->frequencyToX (20), c.left);
		EXPECT_NEAR (display->xToFrequency (c.left + c.columns - 1), 20000, 1);
		EXPECT_EQ (display->xToFrequency (0), 20);
	}
	auto display = adoptPtr (new KpxEqDisplay (URect (0, 0, 120, 70), nullptr, nullptr, UPoint (), 4, nullptr, 0));
	EXPECT_EQ (display->gainToY (0), 32);
	EXPECT_EQ (display->gainToY (24), 5);
	EXPECT_EQ (display->gainToY (-24), 59 - 1);
	EXPECT_EQ (display->getRows ().size (), 96u);
	EXPECT_FALSE (display->isBypassed ()); // no device: no dots, no curve, no crash
	display->updateCurve ();
	EXPECT_FALSE (display->isBandShown (0));
	EXPECT_EQ (KpxEqDisplay::qDragValue (1000, 25, 0), 1000 + 15 * 90);
	EXPECT_EQ (KpxEqDisplay::qDragValue (1000, 10, -10), 1000);
	EXPECT_EQ (KpxEqDisplay::qDragValue (32000, 200, 200), 32767);
	EXPECT_EQ (KpxEqDisplay::flagsFromOptions ("no-handles enable-Band2"), 0x2 | 0x40);
	auto only2 = adoptPtr (new KpxEqDisplay (URect (0, 0, 120, 70), nullptr, nullptr, UPoint (), 4, nullptr, 0x40));
	for (int32 b = 0; b < 4; b++)
		EXPECT_EQ (only2->isBandEnabled (b), b == 1) << b;
	// Too narrow for two columns: no curve, no division by zero.
	auto narrow = adoptPtr (new KpxEqDisplay (URect (0, 0, 24, 20), nullptr, nullptr, UPoint (), 4, nullptr, 0));
	EXPECT_EQ (narrow->getColumns (), 0);
	narrow->updateCurve ();
	drawWhole (*narrow);
}

// The curve follows the EQ's bands at the idle pass after a change, a dot
// per switched-on band; a click into free space switches a free band on
// there and drags it, a double click on a dot switches its band off, and a
// bypassed EQ draws its grey look.
TEST_F (EquipmentDisplayTest, TheSmallEqCurveFollowsAndEditsTheBands)
{
	auto eq = loaded<KpxCtrlEQ> ();
	for (int32 b = 1; b <= 4; b++)
		eq->getValueByPath (("band" + std::to_string (b) + ":on").c_str ())->setValueAndNotify (0);
	auto* display = new KpxEqDisplay (URect (10, 10, 130, 80), nullptr, nullptr, UPoint (), 4, eq.get (), 0);
	auto window = openWindowWith (display);
	// Changes reach the display as deferred notifications, the curve at the idle pass after.
	auto settle = [&] {
		for (int32 i = 0; i < 3; i++)
			controller.idle (false);
	};
	for (int32 b = 0; b < 4; b++)
		EXPECT_FALSE (display->isBandShown (b));
	for (float row : display->getRows ())
		EXPECT_NEAR (row, display->getCentre (), 0.5f); // all bands off: a flat curve
	UValue* on2 = eq->getValueByPath ("band2:on");
	UValue* gain2 = eq->getValueByPath ("band2:gain");
	eq->getValueByPath ("band2:freq")->fromString (u"1000");
	gain2->setNormalized (0.75f); // +12 dB
	on2->setValueAndNotify (1);
	EXPECT_FALSE (display->isBandShown (1)); // not inside the notification
	settle ();
	EXPECT_FALSE (display->isDirty ());
	ASSERT_TRUE (display->isBandShown (1));
	const UPoint dot = display->getBandDot (1);
	EXPECT_EQ (dot.x, display->frequencyToX (1000));
	EXPECT_NEAR (dot.y, display->gainToY (12), 1);
	EXPECT_LT (display->getRows ()[size_t (dot.x - display->getLeft ())], display->getCentre () - 5);
	drawWhole (*window);
	{
		// The line runs through the curve's row at the band's flank (one
		// stroked path), lighter than the fill below it (premultiplied: the
		// fill's edge is never lighter than the fill), and nothing is drawn
		// well above it.
		auto image = IPtr<UBitmap>::adopt (display->createSnapshot (true));
		ASSERT_TRUE (image);
		const int32 x = dot.x + 6;
		const int32 row = int32 (display->getRows ()[size_t (x - display->getLeft ())]);
		auto green = [&] (int32 y) { return (uitest::pixelAt (*image, x, y) >> 8) & 0xFF; };
		const uint32 fill = green (display->getCentre () - 1);
		uint32 lightest = 0;
		for (int32 y = row - 1; y <= row + 1; y++)
			lightest = std::max (lightest, green (y));
		EXPECT_GT (lightest, fill + 16) << "the line at row " << row;
		EXPECT_EQ (uitest::pixelAt (*image, dot.x + 6, row - 8) >> 24, 0u);
	}

	// Free space in band 2's zone below its middle: band 1 is taken; above it band 3.
	EXPECT_EQ (display->freeBandAt (display->frequencyToX (1000)), 0);
	EXPECT_EQ (display->freeBandAt (display->frequencyToX (4000)), 2);
	EXPECT_EQ (display->freeBandAt (display->frequencyToX (100)), 0);
	EXPECT_EQ (display->bandAtPoint (UPoint (dot.x + 9, dot.y)), 1);
	EXPECT_EQ (display->bandAtPoint (UPoint (dot.x + 10, dot.y)), -1);

	// A click at 100 Hz switches band 1 on there and drags it; the edits close.
	UValue* on1 = eq->getValueByPath ("band1:on");
	UValue* freq1 = eq->getValueByPath ("band1:freq");
	const Point screen (110 + display->frequencyToX (100), 110 + display->getCentre ());
	drag (screen, {Point (screen.x + 6, screen.y - 10), Point (screen.x + 12, screen.y - 20)});
	EXPECT_EQ (on1->getValue (), 1);
	EXPECT_FALSE (on1->isEditing ());
	EXPECT_FALSE (freq1->isEditing ());
	String text;
	freq1->toString (text);
	EXPECT_NEAR (std::atof (text.text8 ()), display->xToFrequency (display->frequencyToX (100) + 12), 15) << text.text8 ();
	EXPECT_GT (eq->getValueByPath ("band1:gain")->getNormalized (), 0.5f);
	EXPECT_EQ (display->getSelectedBand (), -1);
	settle ();
	EXPECT_TRUE (display->isBandShown (0));

	// A double click on band 2's dot switches it off.
	HeadlessEventHandler& platform = scope.platform ();
	const Point at (110 + dot.x, 110 + dot.y);
	platform.postEvent (mouse (HeadlessEvent::kMouseMove, at));
	platform.postEvent (mouse (HeadlessEvent::kMouseDown, at), 10);
	platform.postEvent (mouse (HeadlessEvent::kMouseUp, at), 20);
	platform.postEvent (mouse (HeadlessEvent::kMouseDown, at, kLeftButton, 2), 60);
	platform.postEvent (mouse (HeadlessEvent::kMouseUp, at, kLeftButton, 2), 70);
	platform.advance (200);
	EXPECT_EQ (on2->getValue (), 0);
	settle ();
	EXPECT_FALSE (display->isBandShown (1));

	// Bypassed: still drawn, in the bypass look.
	if (UValue* bypass = eq->getValueByPath ("bypass"))
	{
		bypass->setValueAndNotify (1);
		EXPECT_TRUE (display->isBypassed ());
		drawWhole (*window);
		bypass->setValueAndNotify (0);
	}
	window->close ();
}

// Closed by the window manager (a close request, the desktop closing its
// windows), the popup gives up only its own reference: the display's
// record of it stays valid and answers that none is open.
TEST_F (EquipmentDisplayTest, ThePopupClosedByTheWindowManagerLeavesNoDanglingRecord)
{
	auto filter = loaded<KpxCtrlInputFilter> ();
	auto* filterDisplay = new InputFilterDisplay (URect (10, 10, 250, 170), filter.get ());
	filterDisplay->setPopupTemplate ("FilterPopup");
	auto window = openWindowWith (filterDisplay);
	UKeyCode ret;
	ret.virtualKey = kVKeyReturn;
	ASSERT_TRUE (filterDisplay->onKeyDown (ret));
	UPopupWindow* popup = EquipmentDisplayBase::findOpenPopup ();
	ASSERT_NE (popup, nullptr);
	popup->doClose ();
	EXPECT_EQ (EquipmentDisplayBase::findOpenPopup (), nullptr);
	EXPECT_FALSE (EquipmentDisplayBase::closePopup ());
	window->close ();
}

// The info boxes over the plot: the compressor's threshold box and the
// equaliser's band labels sit 22 pixels above their point, centred on it a
// pixel to the right, and are moved inside the plot near its edges; the
// selected band's box is as wide as its info background, the others' as
// their number's.
TEST_F (EquipmentDisplayTest, InfoBoxesSitAboveTheirPointInsideThePlot)
{
	auto comp = loaded<KpxCtrlCompressor> ();
	auto compressor = adoptPtr (new CompressorDisplay (URect (10, 10, 250, 170), comp.get ()));
	auto eq = loaded<KpxCtrlEQ> ();
	void* found = nullptr;
	ASSERT_EQ (eq->queryInterface (IKPXEQGraphic2::iid, &found), kResultOk);
	auto graphic = IPtr<IKPXEQGraphic2>::adopt (static_cast<IKPXEQGraphic2*> (found));
	auto equalizer = adoptPtr (new EqualizerDisplay (URect (10, 10, 250, 170), eq.get (), dynamic_cast<CmObject*> (graphic.get ()), graphic.get ()));
	const int32 w = compressor->plotWidth (), h = compressor->plotHeight ();
	ASSERT_EQ (equalizer->plotWidth (), w);
	ASSERT_EQ (equalizer->plotHeight (), h);
	ASSERT_GT (w, 100);
	ASSERT_GT (h, 60);
	// The backgrounds: 60 x 16 for the info boxes, 8 x 8 for band numbers.
	const struct
	{
		const char* what;
		int32 kind; ///< -1 the compressor, else the band label's kind
		UPoint at;
		URect box;
	} cases[] = {
	    {"compressor, inside", -1, UPoint (100, 60), URect (71, 38, 131, 54)},
	    {"compressor, top left corner", -1, UPoint (2, 5), URect (0, 0, 60, 16)},
	    {"compressor, past the bottom right", -1, UPoint (w + 40, h + 50), URect (w - 60, h - 16, w, h)},
	    {"selected band", 1, UPoint (100, 60), URect (71, 38, 131, 54)},
	    {"other band", 0, UPoint (100, 60), URect (97, 38, 105, 54)},
	    {"other band at the left edge", 0, UPoint (1, 30), URect (0, 8, 8, 24)},
	};
	for (const auto& c : cases)
	{
		URect box;
		const bool made = c.kind < 0 ? compressor->infoRect (c.at.x, c.at.y, box)
		                             : equalizer->bandLabelRect (c.kind, c.at, box);
		ASSERT_TRUE (made) << c.what;
		EXPECT_EQ (box, c.box) << c.what << ": " << box.left << "," << box.top << "," << box.right << "," << box.bottom;
	}
}
