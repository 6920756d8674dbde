#include "editors/meters/kpxmeterscale.h"
#include "editors/meters/kpxadaptivemeter.h"
#include "editors/meters/metertestsupport.h"
#include "editors/mixerstrip/kpxstripcontrols.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxchannelvalues.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/testsupport/drivenroot.h"
#include "mixer/testsupport/iochannelrig.h"
#include "mixer/kpxchannelmeterfeed.h"

#include "core/fmessenger.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "devices/mixer/pmixerchannel.h"
#include "editors/meters/breakpoints.h"
#include "editors/meters/ppmtranslator.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/graphics/ubitmap.h"
#include "ui/skins/uiwizard.h"
#include "values/ufloatvalue.h"
#include "values/uintvalue.h"
#include "values/uvalueproxy.h"
#include "vdtest/tempfolder.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "ui/views/ubaseview.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

/** A mixer channel whose level values are plain float values by path. */
class MeterScaleChannel : public PMixerChannel
{
public:
	DECLARE_CMCLASS (MeterScaleChannel, PMixerChannel)

	MeterScaleChannel () : PMixerChannel ("Channel", u"Meters") {}
	MeterScaleChannel (const MeterScaleChannel& other) : PMixerChannel (other.getName ()) {}

	const PParameterTable* getParameterTable () const override { return nullptr; }
	FUnknown* getSlotFolder (const char8*) override { return nullptr; }
	UValue* getValueByPath (const char8* path) override
	{
		auto found = levels.find (path ? path : "");
		return found != levels.end () ? found->second.get () : nullptr;
	}
	UFloatValue* add (const char8* path, float level)
	{
		auto value = IPtr<UFloatValue>::adopt (new UFloatValue (0.0f, 4.0f));
		value->setFloat (level);
		levels[path] = value;
		return value.get ();
	}

	std::map<std::string, IPtr<UFloatValue>> levels;
};
DEFINE_DEVICE_CLASS (MeterScaleChannel, &PMixerChannel::metaClass, 0);

std::string meterFrames (KpxMeterScale& scale)
{
	std::string text;
	for (int32 i = 0; i < scale.countChildren (); i++)
	{
		const URect& r = scale.getChildAt (i)->getFrame ();
		text += (i ? " " : "") + std::to_string (r.left) + "-" + std::to_string (r.right);
	}
	return text;
}

} // namespace

TEST (KpxMeterScale, LaysOutOneMeterPerChannel)
{
	uitest::HeadlessScope scope;
	const struct
	{
		const char* name;
		int32 count;
		int32 width;
		bool background;
		bool summed;
		bool offersAll;
		std::string frames;
		int32 firstOffset;
	} cases[] = {
	    {"stereo 20 with background: inset 2, gap 1", 2, 20, true, false, false, "2-9 10-17", 2},
	    {"single 40 without background: centred 18, gap 3", 1, 40, false, false, false, "11-28", 11},
	    {"eight in 12: no gap", 8, 12, false, false, false, "2-3 3-4 4-5 5-6 6-7 7-8 8-9 9-10", 2},
	    {"wide stereo", 2, 60, false, false, false, "0-28 31-59", 0},
	    {"small meter on six channels: one summed", 6, 30, false, true, true, "8-21", 8},
	    {"narrower than its channels: the summed one", 4, 3, false, false, true, "0-3", 0},
	    {"no channels", 0, 30, false, false, false, "", 0},
	};
	for (const auto& c : cases)
	{
		auto channel = IPtr<MeterScaleChannel>::adopt (new MeterScaleChannel);
		for (int32 i = 0; i < c.count; i++)
		{
			channel->add (("meter" + std::to_string (i)).c_str (), 0.0f);
			channel->add (("meterMax" + std::to_string (i)).c_str (), 0.0f);
		}
		if (c.offersAll)
		{
			channel->add ("allMeter", 0.0f);
			channel->add ("allMeterMax", 0.0f);
		}
		auto meterValue = IPtr<UIntValue>::adopt (new UIntValue (0, 64));
		meterValue->setValue (c.count);
		auto background = IPtr<UBitmap>::adopt (new UBitmap (UPoint (c.width, 100), 0));
		auto scale = IPtr<KpxMeterScale>::adopt (new KpxMeterScale (
		    URect (0, 0, c.width, 100), meterValue.get (), channel.get (), nullptr, c.background ? background.get () : nullptr,
		    UPoint (0, 0)));
		scale->setFlags (c.summed, true);
		EXPECT_EQ (meterFrames (*scale), c.frames) << c.name;
		EXPECT_EQ (scale->getMeterOffset (0).x, c.firstOffset) << c.name;
		if (c.offersAll && scale->countChildren () == 1)
		{
			auto* meter = FCast<KpxChannelMeterBitmapScale> (scale->getChildAt (0));
			ASSERT_NE (meter, nullptr);
			EXPECT_EQ (meter->getValue (), channel->getValueByPath ("allMeter")) << c.name;
		}
	}
}

TEST (KpxMeterScale, MetersRebuildTheirBitmapsWhenTheColoursChange)
{
	uitest::HeadlessScope scope;
	UController controller {0};
	UIWizard wizard;
	UIWizard* previousWizard = UIWizard::setCurrent (&wizard);
	IPtr<UpdateHandler> handler;
	if (!UpdateHandler::current ())
		handler = IPtr<UpdateHandler>::adopt (new UpdateHandler);
	MeterDefinition& definition = MeterBitmapProvider::instance ()->getDefinition ();
	auto colour = [&] (uint32 argb) {
		auto set = IPtr<CBreakPointSet>::adopt (new CBreakPointSet (1001));
		set->append (new CColorBreakPoint (UColor (argb), 0, 0.5f));
		definition.addSet (set.detach ());
	};
	colour (0xFFFF0000);

	auto channel = IPtr<MeterScaleChannel>::adopt (new MeterScaleChannel);
	channel->add ("meter0", 1.0f); // 0 dBFS
	channel->add ("meterMax0", 1.0f);
	auto meterValue = IPtr<UIntValue>::adopt (new UIntValue (0, 64));
	meterValue->setValue (1);
	auto window = sharePtr (new uitest::TestWindow (URect (100, 100, 140, 300), 0, u"Meter"));
	auto* scale = new KpxMeterScale (URect (0, 0, 10, 100), meterValue.get (), channel.get (), nullptr, nullptr,
	                                 UPoint (0, 0));
	scale->setFlags (false, true);
	window->addView (scale);
	window->open ();
	window->redraw ();
	CocoaBaseWindow* platform = uitest::headlessWindowOf (window.get ());
	ASSERT_TRUE (platform);
	// Lit from the bottom up to the level of 0 dBFS on the channel scale.
	const int32 litTop = 100 - int32 (std::floor (100 * PeakMeterTranslatorFast::instance ()->levelFromAmplitude (1.0)));
	EXPECT_EQ (platform->getPixel (5, 90), 0xFFFF0000u);
	EXPECT_EQ (platform->getPixel (5, litTop + 1), 0xFFFF0000u);
	EXPECT_NE (platform->getPixel (5, litTop - 2), 0xFFFF0000u) << "the unlit part above the level";

	// New colours: announced from the main loop, the meter lets its
	// bitmaps go and draws the new ones.
	colour (0xFF00FF00);
	MeterBitmapProvider::instance ()->postPreferencesChanged ();
	FMessenger::instance ()->dispatchPending ();
	window->redraw ();
	EXPECT_EQ (platform->getPixel (5, 90), 0xFF00FF00u);

	window->doClose ();
	window = nullptr;
	CmArray none;
	definition.assign (none);
	UIWizard::setCurrent (previousWizard);
}

namespace {

/** One bitmap meter 100 x 300 with the scale's figures (a skin of digits,
 * the set 1001 all green) on a channel's level "meter0", in a window at
 * (100, 100); the level at the amplitude given. Restores the skin and the
 * meter definition. */
struct FigureMeterRig
{
	uitest::HeadlessScope scope;
	UController controller {0};
	vdtest::TempFolder temp;
	UIWizard wizard;
	UIWizard* previousWizard = UIWizard::setCurrent (&wizard);
	IPtr<UpdateHandler> handler;
	IPtr<MeterScaleChannel> channel;
	UFloatValue* level = nullptr;
	IPtr<UIntValue> meterValue = IPtr<UIntValue>::adopt (new UIntValue (0, 64));
	IPtr<uitest::TestWindow> window;
	KpxMeterScale* scale = nullptr;
	CocoaBaseWindow* platform = nullptr;

	explicit FigureMeterRig (float amplitude, int32 segment = 1)
	{
		if (!UpdateHandler::current ())
			handler = IPtr<UpdateHandler>::adopt (new UpdateHandler);
		metertest::loadMeterSkin (
		    wizard, temp.path () / "Skin",
		    R"(<bitmapfont name="bfMPAlphabetLCD57A50" bitmap="digits" chars="0123456789" columns="10"/>)",
		    {{"digits", 50, 7, 0xFFFFFFFFu}});
		auto set = IPtr<CBreakPointSet>::adopt (new CBreakPointSet (1001));
		set->append (new CColorBreakPoint (UColor (0xFF00FF00), 0, 0.5f));
		MeterBitmapProvider::instance ()->getDefinition ().addSet (set.detach ());
		channel = IPtr<MeterScaleChannel>::adopt (new MeterScaleChannel);
		level = channel->add ("meter0", amplitude);
		meterValue->setValue (1);
		window = sharePtr (new uitest::TestWindow (URect (100, 100, 200, 400), 0, u"Meter"));
		scale = new KpxMeterScale (URect (0, 0, 100, 300), meterValue.get (), channel.get (), nullptr, nullptr,
		                           UPoint (0, 0));
		scale->setFlags (false, true);
		if (segment > 1)
			scale->setSegmentStep (segment);
		window->addView (scale);
		window->open ();
		platform = uitest::headlessWindowOf (window.get ());
	}
	~FigureMeterRig ()
	{
		window->doClose ();
		window = nullptr;
		CmArray none;
		MeterBitmapProvider::instance ()->getDefinition ().assign (none);
		UIWizard::setCurrent (previousWizard);
	}
};

} // namespace

TEST (KpxMeterScale, TheBarNeverHidesTheScaleFigures)
{
	// A meter wide enough for labels at full level: the figures under the
	// bar show in black over its colour, those above it in the scale's white.
	FigureMeterRig rig (1.0f);
	CocoaBaseWindow* platform = rig.platform;
	ASSERT_TRUE (platform);
	ASSERT_EQ (rig.scale->countChildren (), 1);
	UView* meter = rig.scale->getChildAt (0);
	const URect frame = meter->getFrame ();
	auto figures = IPtr<UBitmap>::adopt (
	    MeterBitmapProvider::instance ()->createLabelBitmap (URect (0, 0, frame.getWidth (), frame.getHeight ()), 1001));
	ASSERT_TRUE (figures);
	for (float amplitude : {0.0f, 1.0f})
	{
		rig.level->setFloat (amplitude);
		meter->invalidate ();
		rig.window->redraw ();
		const int32 litTop = frame.getHeight () - int32 (std::floor (frame.getHeight () *
		                                                             PeakMeterTranslatorFast::instance ()->levelFromAmplitude (amplitude)));
		int32 checked = 0;
		for (int32 y = 0; y < figures->getHeight (); y++)
			for (int32 x = 0; x < figures->getWidth (); x++)
				if (uitest::pixelAt (*figures, x, y) == 0xFF000000u)
				{
					const uint32 shown = platform->getPixel (frame.left + x, frame.top + y);
					EXPECT_EQ (shown, y >= litTop ? 0xFF000000u : 0xFFFFFFFFu) << amplitude << " at " << x << "," << y;
					checked++;
				}
		EXPECT_GT (checked, 0);
	}
}

// A level's change repaints the rows between the bar's edge on the screen
// and its edge now, not the whole meter (64 of them on the meter bridge and
// as many in the mixer repainted whole for a segment or two); afterwards
// the meter shows what a whole repaint shows.
TEST (KpxMeterScale, ALevelsChangeRepaintsOnlyTheRowsItMoved)
{
	FigureMeterRig rig (0.5f, 3);
	CocoaBaseWindow* platform = rig.platform;
	ASSERT_TRUE (platform);
	ASSERT_EQ (rig.scale->countChildren (), 1);
	UView* meter = rig.scale->getChildAt (0);
	const URect frame = meter->getFrame ();
	auto column = [&] {
		std::vector<uint32> pixels;
		for (int32 y = frame.top; y < frame.bottom; y++)
			for (int32 x = frame.left; x < frame.right; x += 7)
				pixels.push_back (platform->getPixel (x, y));
		return pixels;
	};
	rig.window->redraw ();
	for (float amplitude : {0.6f, 0.2f, 0.21f, 1.0f})
	{
		SCOPED_TRACE (amplitude);
		platform->takeInvalidRects ();
		rig.level->setFloatAndNotify (amplitude);
		UpdateHandler::instance ()->flushDeferred (nullptr);
		const std::vector<Rect> redrawn = platform->takeInvalidRects ();
		int32 rows = 0;
		for (const Rect& area : redrawn)
		{
			EXPECT_TRUE (Rect (frame).containsRect (area)) << "inside the meter";
			rows += area.getHeight ();
			platform->invalidateRect (area);
		}
		EXPECT_LT (rows, frame.getHeight () / 2) << "the rows between the edges";
		platform->redrawNow ();
		const std::vector<uint32> partly = column ();
		meter->invalidate ();
		platform->redrawNow ();
		EXPECT_EQ (partly, column ()) << "the same as a whole repaint";
	}
}

// A meter with nothing on screen (scrolled out of sight) hears its levels
// without walking the view tree or marking anything, as many strips of a
// big session's mixer and meter bridge do at every meter tick; brought
// into sight it is drawn, shows the level it has now, and its changes mark
// its rows again.
TEST (KpxMeterScale, AMeterOutOfSightWalksNothingUntilItIsDrawn)
{
	FigureMeterRig rig (0.5f, 3);
	CocoaBaseWindow* platform = rig.platform;
	ASSERT_TRUE (platform);
	ASSERT_EQ (rig.scale->countChildren (), 1);
	auto* meter = static_cast<KpxChannelMeterBitmapScale*> (rig.scale->getChildAt (0));
	rig.window->redraw ();
	const URect inSight = rig.scale->getFrame ();
	rig.scale->setFrame (URect (inSight.left, 2000, inSight.right, 2000 + inSight.getHeight ()), true);
	platform->redrawNow ();
	platform->takeInvalidRects ();
	auto change = [&] (float amplitude) {
		rig.level->setFloatAndNotify (amplitude);
		UpdateHandler::instance ()->flushDeferred (nullptr);
	};
	change (0.6f); // finds itself out of sight
	EXPECT_TRUE (rig.level->isUnseen ()) << "its level's changes are not even announced";
	const uint64 walks = UView::countPlacementWalks ();
	for (float amplitude : {0.2f, 0.9f, 0.3f, 0.7f})
		change (amplitude);
	EXPECT_EQ (UView::countPlacementWalks (), walks) << "no walk up the tree while out of sight";
	EXPECT_TRUE (platform->takeInvalidRects ().empty ()) << "nothing marked";

	// Back in sight: drawn with the level it has now, then marked by rows.
	rig.scale->setFrame (inSight, true);
	platform->redrawNow ();
	EXPECT_FALSE (rig.level->isUnseen ());
	const URect frame = meter->getFrame ();
	auto column = [&] {
		std::vector<uint32> pixels;
		for (int32 y = frame.top; y < frame.bottom; y++)
			pixels.push_back (platform->getPixel (frame.left + 2, y));
		return pixels;
	};
	const std::vector<uint32> shown = column ();
	meter->invalidate ();
	platform->redrawNow ();
	EXPECT_EQ (shown, column ()) << "the level now, as a whole repaint shows it";
	platform->takeInvalidRects ();
	change (0.2f);
	EXPECT_FALSE (platform->takeInvalidRects ().empty ()) << "in sight, its change marks its rows";
}

TEST (KpxChannelAdaptiveMeter, BarsPerChannelAndMarksOfTheFaderRange)
{
	uitest::HeadlessScope scope;
	EngineTest::DrivenRoot rig;
	auto* mixer = new KPXMixerDevice (rig.root);
	auto channel = IPtr<MeterScaleChannel>::adopt (new MeterScaleChannel);
	channel->add ("meter0", 1.0f);
	channel->add ("meterMax0", 1.0f);
	channel->add ("meter1", 0.0f); // no peak value: skipped
	channel->add ("meter2", 0.5f);
	channel->add ("meterMax2", 0.5f);
	auto meterValue = IPtr<UIntValue>::adopt (new UIntValue (0, 64));
	meterValue->setValue (3);
	meterValue->setTarget (channel.get (), 0, false);
	auto range = IPtr<UValue>::adopt (new UValue);

	mixer->setMixerVolume (2.0);
	auto meter =
	    IPtr<KpxChannelAdaptiveMeter>::adopt (new KpxChannelAdaptiveMeter (URect (0, 0, 60, 300), meterValue.get (), range.get ()));
	EXPECT_EQ (meter->getMeterType (), 1002);
	EXPECT_EQ (meter->countMarks (), 9);
	// Two bars (the second channel lacks its peak), then the labels.
	ASSERT_EQ (meter->countChildren (), 3);
	auto* first = FCast<KpxChannelMeterSubStrip> (meter->getChildAt (0));
	auto* third = FCast<KpxChannelMeterSubStrip> (meter->getChildAt (1));
	ASSERT_TRUE (first && third);
	EXPECT_EQ (first->getFrame ().left, 0);
	EXPECT_EQ (third->getFrame ().left, 40);
	EXPECT_EQ (first->getFrame ().getWidth (), 17);
	EXPECT_GT (first->barHeight (), third->barHeight ());
	const double unity = PeakMeterTranslatorFast::instance ()->levelFromAmplitudeFor (1002, 1.0);
	EXPECT_EQ (first->barHeight (), static_cast<int32> (std::floor (290 * unity + 0.5)));

	// The range changes: 1018 of the dependency relabels the meter.
	mixer->setMixerVolume (4.0);
	range->notifyChanged (KPXMixerDevice::kFaderRangeChanged);
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (meter->getMeterType (), 1003);
	EXPECT_EQ (meter->countMarks (), 11);

	// Marks by height: all labelled above 180, odd ones as lines above 100,
	// only the bottom, unity and top below.
	auto* label = FCast<KpxChannelMeterLabel> (meter->getChildAt (2));
	ASSERT_NE (label, nullptr);
	struct Case
	{
		int32 height;
		std::string labels;
	} cases[] = {{300, "oo 72 48 36 24 18 12 6 0 6 12"}, {150, "oo - 48 - 24 - 12 - 0 - 12"}, {90, "oo 0 12"}};
	for (const Case& c : cases)
	{
		label->setFrame (URect (0, 0, 60, c.height), false);
		std::vector<KpxChannelMeterLabel::Mark> marks;
		label->computeMarks (marks);
		std::string text;
		for (const auto& mark : marks)
			text += (text.empty () ? "" : " ") + std::string (mark.label ? mark.label : "-");
		EXPECT_EQ (text, c.labels) << c.height;
		EXPECT_EQ (marks.front ().y, c.height - 5) << "oo at the bottom margin";
	}

	// A click toggles meter hold.
	UValue* hold = mixer->getParameterValue (KPXMixerDevice::kMeterHoldTag);
	ASSERT_NE (hold, nullptr);
	const int32 before = hold->getValue ();
	meter->onMouseDown (UPoint (1, 1));
	EXPECT_NE (hold->getValue (), before);
	meter = nullptr;
	mixer->release ();
	rig.stop ();
}

TEST (KpxMeterBitmapScale, PositionsFollowTheMeterLaw)
{
	uitest::HeadlessScope scope;
	PeakMeterTranslatorFast* law = PeakMeterTranslatorFast::instance ();
	ASSERT_NE (law, nullptr);
	auto level = IPtr<UFloatValue>::adopt (new UFloatValue (0.0f, 4.0f));
	level->setFloat (0.5f);
	auto proxy = IPtr<UValueProxy>::adopt (new UValueProxy (level.get ()));
	auto integer = IPtr<UIntValue>::adopt (new UIntValue (0, 100));
	integer->setValue (50);
	const float half = float (law->levelFromAmplitude (0.5));
	ASSERT_GT (half, 0.0f);
	ASSERT_NE (half, 0.5f / 4.0f) << "the law is not the value's normalized form";
	const struct
	{
		const char* name;
		UValue* value;
		UValue* peak;
		float level;
		float peakLevel;
	} cases[] = {
	    {"a float level and peak", level.get (), level.get (), half, half},
	    {"a proxy of a float", proxy.get (), nullptr, half, 0.0f},
	    {"no float behind it", integer.get (), integer.get (), 0.0f, 0.0f},
	};
	for (const auto& c : cases)
	{
		auto scale = IPtr<KpxMeterBitmapScale>::adopt (
		    new KpxMeterBitmapScale (URect (0, 0, 8, 100), c.value, c.peak, 5, nullptr, nullptr, UPoint ()));
		EXPECT_FLOAT_EQ (scale->getLevel (), c.level) << c.name;
		EXPECT_FLOAT_EQ (scale->getSecondLevel (), c.peakLevel) << c.name;
		EXPECT_STREQ (scale->getClassName (), "UBitmapScale") << "skins see a bitmap scale";
	}
	// The scale keeps its peak: the value outlives everyone else's reference.
	auto peak = IPtr<UFloatValue>::adopt (new UFloatValue (0.0f, 4.0f));
	peak->setFloat (1.0f);
	auto scale = IPtr<KpxMeterBitmapScale>::adopt (
	    new KpxMeterBitmapScale (URect (0, 0, 8, 100), level.get (), peak.get (), 5, nullptr, nullptr, UPoint ()));
	peak = nullptr;
	EXPECT_FLOAT_EQ (scale->getSecondLevel (), float (law->levelFromAmplitude (1.0)));
}

namespace {

/** A skin strip of meters and strip controls built on a stereo output
 * channel whose meter feed runs on a virtual clock with peaks the test sets;
 * the strip stands in an open window at (100, 100). */
struct FedStrip
{
	uitest::HeadlessScope scope;
	UController controller {1};
	UIWizard wizard;
	UIWizard* previousWizard = UIWizard::setCurrent (&wizard);
	EngineTest::IOChannelRig rig {2};
	KPXChannel* channel = nullptr;
	std::unique_ptr<KpxChannelMeterFeed> feed;
	int64 tick = 1000;
	std::vector<float> next {0.f, 0.f};
	IPtr<uitest::TestWindow> window;
	UView* strip = nullptr;

	FedStrip ()
	{
		registerStripControlClasses ();
		metertest::loadMeterSkin (
		    wizard, scope.root () / "skin",
		    R"(</resources><templates><template name="Strip" size="0,0,130,100">
		      <control class="KpxMeter" name="meter" bitmap="lit" background="unlit" size="0,0,20,100"/>
		      <control class="KpxMeterSmall" name="meter" bitmap="lit" size="20,0,20,100"/>
		      <control class="KpxMeterSimple" name="allMeter" bitmap="lit" background="unlit" size="40,0,10,100"/>
		      <control class="KpxChannelMeter" name="meter" segmentsize="3" size="50,0,20,100"/>
		      <control class="KpxStudioFaderControl" name="volume" bitmap="handle" size="70,0,20,100"/>
		      <control class="KpxSoloControl" name="solo" bitmap="button" size="90,0,20,20"/>
		    </template></templates><resources>)",
		    {{"lit", 20, 100, 0xFFFF0000u},
		     {"unlit", 20, 100, 0xFF0000FFu},
		     {"handle", 20, 10, 0xFFFFFFFFu},
		     {"button", 20, 40, 0xFF808080u},
		     {"bmFaderNoBackgroundFaker", 4, 4, 0xFF000000u}});
		rig.mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kStereo, true);
		channel = rig.mixer->getOutputChannel (0);
		feed = std::make_unique<KpxChannelMeterFeed> (channel);
		feed->setClock ([this] { return tick; });
		feed->setPeakSource ([this] (int32 i) { return std::exchange (next[size_t (i)], 0.f); });
		strip = wizard.createTemplateView ("Strip", static_cast<IController*> (channel));
		window = sharePtr (new uitest::TestWindow (URect (100, 100, 230, 200), 0, u"Strip"));
		if (strip)
			window->addView (strip);
		window->open ();
	}
	~FedStrip ()
	{
		window->doClose ();
		window = nullptr;
		UIWizard::setCurrent (previousWizard);
	}
	/** The strip's child at an index (in template order). */
	UView* child (int32 index) const { return strip->getChildAt (index); }
	/** The meters of a meter scale, as bitmap scales. */
	std::vector<KpxMeterBitmapScale*> metersOf (int32 index) const
	{
		std::vector<KpxMeterBitmapScale*> meters;
		if (UView* scale = child (index))
			for (int32 i = 0; i < scale->countChildren (); i++)
				meters.push_back (dynamic_cast<KpxMeterBitmapScale*> (scale->getChildAt (i)));
		return meters;
	}
	void feedFor (int32 ms)
	{
		for (int32 t = 0; t < ms; t += 25)
		{
			tick += 25;
			feed->updateMeters (false);
		}
	}
	/** The window's pixel once the meters heard the feed's changes (which
	 * reach them from the main loop) and redrew. */
	uint32 pixel (int32 x, int32 y)
	{
		UpdateHandler::instance ()->flushDeferred (nullptr);
		window->redraw ();
		CocoaBaseWindow* platform = uitest::headlessWindowOf (window.get ());
		return platform ? platform->getPixel (x, y) : 0;
	}
};

} // namespace

TEST (KpxMeterScale, SkinStripOnAChannelFollowsTheMeterFeed)
{
	FedStrip s;
	ASSERT_NE (s.strip, nullptr);
	ASSERT_EQ (s.strip->countChildren (), 6);
	PeakMeterTranslatorFast* law = PeakMeterTranslatorFast::instance ();

	// The strip controls sit on the channel's own values.
	EXPECT_EQ (static_cast<UControl*> (s.child (4))->getValue (), &s.channel->getVolumeValue ());
	EXPECT_EQ (static_cast<UControl*> (s.child (5))->getValue (), &s.channel->getSoloValue ());

	// One skin-bitmap meter per channel, one summed, one simple, one
	// provider-bitmap meter per channel.
	const struct
	{
		int32 index;
		size_t count;
		bool providerBitmaps;
	} layouts[] = {{0, 2, false}, {1, 1, false}, {3, 2, true}};
	for (const auto& l : layouts)
	{
		const std::vector<KpxMeterBitmapScale*> meters = s.metersOf (l.index);
		ASSERT_EQ (meters.size (), l.count) << l.index;
		for (KpxMeterBitmapScale* meter : meters)
		{
			ASSERT_NE (meter, nullptr) << l.index;
			EXPECT_EQ (FCast<KpxChannelMeterBitmapScale> (meter) != nullptr, l.providerBitmaps) << l.index;
		}
	}
	auto* simple = dynamic_cast<KpxMeterBitmapScale*> (s.child (2));
	ASSERT_NE (simple, nullptr);

	auto levelsOf = [&] () {
		std::vector<float> levels;
		for (int32 index : {0, 1, 3})
			for (KpxMeterBitmapScale* meter : s.metersOf (index))
				levels.push_back (meter->getLevel ());
		levels.push_back (simple->getLevel ());
		return levels;
	};
	EXPECT_EQ (levelsOf (), std::vector<float> (6, 0.0f)) << "silent before the feed";

	// The feed publishes: each meter shows its channel, the summed ones the
	// louder channel.
	s.next = {0.5f, 0.25f};
	s.feedFor (25);
	const float loud = float (law->levelFromAmplitude (0.5));
	const float soft = float (law->levelFromAmplitude (0.25));
	EXPECT_EQ (levelsOf (), (std::vector<float> {loud, soft, loud, loud, soft, loud}));

	// Drawn from the skin's bitmaps: lit up to the level, the background above.
	const int32 litTop = 100 - int32 (std::floor (100 * loud));
	EXPECT_EQ (s.pixel (4, 99), 0xFFFF0000u);
	EXPECT_EQ (s.pixel (4, litTop + 1), 0xFFFF0000u);
	EXPECT_EQ (s.pixel (4, litTop - 2), 0xFF0000FFu);
	EXPECT_EQ (s.pixel (44, litTop - 2), 0xFF0000FFu) << "the simple meter's background";

	// Silence: the levels fall back, and so do the meters.
	s.feedFor (1000);
	const std::vector<float> fallen = levelsOf ();
	for (size_t i = 0; i < fallen.size (); i++)
		EXPECT_LT (fallen[i], i == 1 || i == 4 ? soft : loud) << i;
	EXPECT_EQ (s.pixel (4, litTop + 1), 0xFF0000FFu);

	// The feed sizes the meters to the arrangement: one meter channel
	// leaves one meter in each per-channel scale.
	s.channel->getMeterLevels ().setChannelCount (1);
	s.channel->getMeterCountValue ().setValue (1);
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (s.metersOf (0).size (), 1u);
	EXPECT_EQ (s.metersOf (3).size (), 1u);
}

// The skin's "segmentsize" sets the step of every meter of a scale, so a held
// peak reads as a mark of that many rows, and a layout again keeps it.
TEST (KpxMeterScale, TheSkinsSegmentSizeReachesEveryMeterAcrossLayouts)
{
	FedStrip s;
	ASSERT_NE (s.strip, nullptr);
	auto steps = [&] (int32 index) {
		std::vector<int32> found;
		for (KpxMeterBitmapScale* meter : s.metersOf (index))
			found.push_back (meter ? meter->getStep () : -1);
		return found;
	};
	EXPECT_EQ (steps (3), (std::vector<int32> {3, 3}));
	EXPECT_EQ (steps (0), (std::vector<int32> {1, 1})) << "no segment size: one pixel";
	auto* scale = FCast<KpxMeterScale> (s.child (3));
	ASSERT_NE (scale, nullptr);
	EXPECT_EQ (scale->getSegmentStep (), 3);
	s.channel->getMeterLevels ().setChannelCount (1);
	s.channel->getMeterCountValue ().setValue (1);
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (steps (3), (std::vector<int32> {3}));
	scale->setSegmentStep (0);
	EXPECT_EQ (steps (3), (std::vector<int32> {1})) << "never below one pixel";
}

// A scale laid out on a channel's meter values while they held none (a
// track's strip on its input's meters before the input's were taken) lays
// itself out again once they are filled pair by pair, as the input's meters
// are, and once another pair replaces one; its meters show those pairs.
TEST (KpxMeterScale, MetersFilledPairByPairAfterTheLayoutAreShown)
{
	uitest::HeadlessScope scope;
	UController controller {0};
	IPtr<UpdateHandler> handler;
	if (!UpdateHandler::current ())
		handler = IPtr<UpdateHandler>::adopt (new UpdateHandler);
	auto channel = IPtr<MeterScaleChannel>::adopt (new MeterScaleChannel);
	for (const char8* path : {"meter0", "meterMax0", "meter1", "meterMax1"})
		channel->add (path, 0.0f);
	auto meters = IPtr<KpxChannelMeterValue>::adopt (new KpxChannelMeterValue);
	auto proxy = IPtr<UValueProxy>::adopt (new UValueProxy);
	proxy->setSource (meters.get ());
	auto window = sharePtr (new uitest::TestWindow (URect (100, 100, 140, 300), 0, u"Meter"));
	auto* scale =
	    new KpxMeterScale (URect (0, 0, 20, 100), proxy.get (), channel.get (), nullptr, nullptr, UPoint (0, 0));
	scale->setFlags (false, true);
	window->addView (scale);
	window->open ();
	UpdateHandler::instance ()->flushDeferred (nullptr);
	ASSERT_EQ (scale->countChildren (), 0) << "no meters yet";

	std::vector<IPtr<KpxMeterFloatValue>> values;
	for (int32 i = 0; i < 6; i++)
		values.push_back (IPtr<KpxMeterFloatValue>::adopt (new KpxMeterFloatValue));
	meters->setAt (0, values[0].get (), values[1].get ());
	meters->setAt (1, values[2].get (), values[3].get ());
	UpdateHandler::instance ()->flushDeferred (nullptr);
	ASSERT_EQ (scale->countChildren (), 2) << "a meter for each pair filled in";
	// Each meter shows its pair, not the channel's own level of that index
	// (a track showing its input's meters while the device monitors).
	for (int32 i = 0; i < 2; i++)
	{
		auto* meter = FCast<KpxMeterBitmapScale> (scale->getChildAt (i));
		ASSERT_NE (meter, nullptr);
		EXPECT_EQ (meter->getValue (), values[size_t (2 * i)].get ()) << i;
		EXPECT_EQ (meter->getPeakValue (), values[size_t (2 * i + 1)].get ()) << i;
	}

	// The same pair again is no change; another one is.
	int32 changes = 0;
	struct Counter : CmObject
	{
		int32* count = nullptr;
		void updateFrom (CmObject*, int32) override { ++*count; }
	} counter;
	counter.count = &changes;
	meters->addDependent (&counter);
	meters->setAt (1, values[2].get (), values[3].get ());
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (changes, 0);
	meters->setAt (1, values[4].get (), values[5].get ());
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (changes, 1);
	meters->removeDependent (&counter);

	window->doClose ();
	window = nullptr;
}
