/*
 * Checks the strip controls without a visible window, partly through a skin template and partly by
 * constructing them directly. StripSkin registers the control classes, loads a small skin and
 * builds its template against a StripTestController, which supplies values by name. The talkback
 * test passes in its own press times, so nothing has to wait. The fader scale test needs a mixer
 * device and a volume helper in place before it asks for ticks.
 */
#include "editors/mixerstrip/kpxstripcontrols.h"

#include "editors/meters/metertestsupport.h"
#include "mixer/kpxchannelvalues.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/signal/volumehelper.h"
#include "engine/testsupport/drivenroot.h"

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "ui/app/uitestsupport.h"
#include "ui/controllers/fcontroller.h"
#include "ui/app/ucontroller.h"
#include "ui/skins/uidescription.h"
#include "ui/views/ubaseview.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{

/** Values by name. */
struct StripTestController : FController
{
	// The map owns the values, while add and findValue return plain pointers. Adding a name again
	// replaces its value and drops the map's reference to the old one.
	std::map<std::string, IPtr<UValue>> values;
	UValue* add (const char8* name, UValue* value = nullptr)
	{
		values[name] = value ? IPtr<UValue>::adopt (value) : IPtr<UValue>::adopt (new UValue);
		return values[name].get ();
	}
	UValue* findValue (const char8* name) override
	{
		auto found = values.find (name ? name : "");
		return found == values.end () ? nullptr : found->second.get ();
	}
};

/** A skin of bitmaps and the strip template "Strip" built with the
 * controller. */
struct StripSkin
{
	// Members are built in this order and destroyed in reverse, so the headless scope is there
	// first and outlasts the controller, the wizard and the values.
	uitest::HeadlessScope scope;
	UController controller {1};
	UIWizard wizard;
	IPtr<StripTestController> values = IPtr<StripTestController>::adopt (new StripTestController);

	StripSkin ()
	{
		registerStripControlClasses ();
		// The text closes the resources element at its start and opens it again at its end,
		// because it is inserted among the resources that the loader writes. One solo control
		// lacks its bitmap and one gain knob its background, to exercise the factories' null
		// results.
		metertest::loadMeterSkin (
		    wizard, scope.root () / "skin",
		    R"(</resources><templates><template name="Strip" size="0,0,200,400">
		      <control class="KpxSoloControl" name="solo" bitmap="button" size="0,0,20,20"/>
		      <control class="KpxSoloControl" name="solo" size="0,20,20,20"/>
		      <control class="KpxTalkbackControl" name="talkback" bitmap="button" size="0,40,20,20"/>
		      <control class="KpxStudioFaderControl" name="volume" bitmap="handle" size="20,0,20,200"/>
		      <control class="KpxStudioFaderControl" name="volume" bitmap="handle" background="track" style="horizontal" size="40,0,200,20"/>
		      <control class="KpxInputGain" name="gain" handle="handle" background="track" size="0,60,20,20"/>
		      <control class="KpxInputGain" name="gain" handle="handle" size="0,80,20,20"/>
		      <control class="KpxChanRemotedControl" name="remoted" size="0,100,20,20"/>
		      <control class="KpxChannelFaderQMR" name="volume" auto-offset="offset" size="60,20,12,210"/>
		      <control class="KpxChannelMeterQMR" name="meter" dependency="volume" size="80,20,40,210"/>
		    </template></templates><resources>)",
		    {{"button", 20, 40, 0xFF808080u},
		     {"handle", 20, 10, 0xFFFFFFFFu},
		     {"track", 20, 200, 0xFF202020u},
		     {"bmFaderNoBackgroundFaker", 4, 4, 0xFF000000u}});
	}
	IPtr<UBaseView> build () { return IPtr<UBaseView>::adopt (wizard.createTemplateView ("Strip", values.get ())); }
};

} // namespace

TEST (StripControls, CreatorsTakeWhatTheyNeed)
{
	StripSkin skin;
	UValue* solo = skin.values->add ("solo");
	skin.values->add ("talkback");
	auto* volume = static_cast<KPXVolumeValue*> (skin.values->add ("volume", new KPXVolumeValue));
	skin.values->add ("gain", new UFloatValue (-24.f, 24.f));
	skin.values->add ("remoted");
	skin.values->add ("offset", new UFloatValue (-1.f, 1.f));
	// Without "soloDefeat" no solo control is made.
	{
		// The strip is built once before "soloDefeat" exists, so even the solo node that has a
		// bitmap must yield no control.
		auto strip = skin.build ();
		for (int32 i = 0; i < strip->countChildren (); i++)
			EXPECT_FALSE (strip->getChildAt (i)->isTypeOf ("KPXSoloControl"));
	}
	UValue* defeat = skin.values->add ("soloDefeat");
	auto strip = skin.build ();
	std::vector<std::string> classes;
	for (int32 i = 0; i < strip->countChildren (); i++)
		classes.push_back (strip->getChildAt (i)->getClassName ());
	// The solo control without a bitmap and the knob without a background
	// are left to the builder (which makes no control of an unknown class).
	ASSERT_GE (classes.size (), 7u);
	EXPECT_EQ (classes[0], "KPXSoloControl");
	EXPECT_EQ (classes[1], "KpxTalkbackControl");
	EXPECT_EQ (classes[2], "UBitmapSlider");
	EXPECT_EQ (classes[3], "UBitmapSlider");
	EXPECT_EQ (classes[4], "UBitmapKnob") << "the gain knob answers as its base";
	EXPECT_EQ (classes[5], "KpxChanRemotedControl");
	EXPECT_EQ (classes[6], "KpxChannelFaderMinor");
	ASSERT_EQ (classes.size (), 8u);
	EXPECT_EQ (classes[7], "KpxChannelAdaptiveMeter") << "built even without a meter value";

	auto* soloControl = static_cast<KPXSoloControl*> (strip->getChildAt (0));
	EXPECT_EQ (soloControl->getValue (), solo);
	EXPECT_EQ (soloControl->getSoloDefeatValue (), defeat);
	defeat->setValue (1);
	// The pressed flag is set inside draw, so the control has to be drawn after each change before
	// isPressed tells anything.
	soloControl->draw (soloControl->getClientRect ());
	EXPECT_TRUE (soloControl->isPressed ()) << "drawn pressed while defeated";
	defeat->setValue (0);
	soloControl->draw (soloControl->getClientRect ());
	EXPECT_FALSE (soloControl->isPressed ());

	// The studio fader: the stand-in background without one, horizontal by style.
	auto* vertical = static_cast<UBitmapSlider*> (strip->getChildAt (2));
	auto* horizontal = static_cast<UBitmapSlider*> (strip->getChildAt (3));
	EXPECT_EQ (vertical->getBackgroundBitmap (), skin.wizard.getDescription ()->getBitmap ("bmFaderNoBackgroundFaker"));
	EXPECT_EQ (vertical->getValue (), volume);
	EXPECT_NE (vertical->getStyle () & 1u, 0u);
	EXPECT_NE (horizontal->getStyle () & 8u, 0u);

	// The remote indicator paints only while its value is on.
	auto* remoted = static_cast<KpxChanRemotedControl*> (strip->getChildAt (5));
	EXPECT_FALSE (remoted->paints ());
	skin.values->findValue ("remoted")->setValue (1);
	EXPECT_TRUE (remoted->paints ());
}

TEST (StripControls, TalkbackLatchesOnAClickAndIsMomentaryWhenHeld)
{
	uitest::HeadlessScope scope;
	auto value = IPtr<UValue>::adopt (new UValue);
	auto talkback = IPtr<KpxTalkbackControl>::adopt (new KpxTalkbackControl (URect (0, 0, 20, 20), value.get (), nullptr));
	struct Case
	{
		int32 before;
		uint32 heldMs;
		// The 500 ms case sits on the limit and stays latched, because a hold must be longer than
		// that. In the last two cases the value starts on, so no press is remembered and the
		// toggle to 0 stands however long the hold.
		int32 after;
	} cases[] = {{0, 200, 1}, {0, 500, 1}, {0, 700, 0}, {1, 200, 0}, {1, 700, 0}};
	for (const Case& c : cases)
	{
		value->setValue (c.before);
		talkback->beginPress (1000);
		// Calling beginPress and endPress directly bypasses the mouse handling, so the toggle that
		// falls between them is done by hand.
		value->setValueAndNotify (value->getValue () ? 0 : 1); // the switch's toggle
		talkback->endPress (1000 + c.heldMs);
		EXPECT_EQ (value->getValue (), c.after) << c.before << " held " << c.heldMs;
	}
}

TEST (StripControls, InputGainTurnsOnlyWithAModifier)
{
	StripSkin skin;
	skin.values->add ("gain", new UFloatValue (0.f, 1.f));
	auto knob = IPtr<KPXInputGain>::adopt (new KPXInputGain (URect (0, 0, 20, 20), skin.values->findValue ("gain"), nullptr,
	                                                         nullptr, UPoint ()));
	// Modifier 8 lies outside the mask 1 | 2 | 4, so it must be ignored just as no modifier is.
	for (int32 modifiers : {0, 8})
	{
		skin.controller.setModifiers (modifiers);
		EXPECT_TRUE (knob->onMouseDown (UPoint (10, 10))) << "consumed, unchanged";
		EXPECT_FLOAT_EQ (skin.values->findValue ("gain")->getFloatValue (), 0.f);
	}
	skin.controller.setModifiers (0);
}

TEST (StripControls, FaderScaleFollowsTheMixersFaderRange)
{
	uitest::HeadlessScope scope;
	EngineTest::DrivenRoot rig;
	// The scale reads its range from the mixer in its constructor, so the mixer must exist and
	// have its range set before the scale is made.
	auto* mixer = new KPXMixerDevice (rig.root);
	// computeTicks asks for the helper with false and returns no ticks if there is none, so the
	// helper is obtained here first.
	VolumeHelper::getInstance (true);
	auto volume = IPtr<KPXVolumeValue>::adopt (new KPXVolumeValue);
	volume->setGain (1.f);
	mixer->setMixerVolume (2.0);
	auto scale = IPtr<AudioFaderLabelView>::adopt (new AudioFaderLabelView (URect (0, 0, 30, 400), volume.get ()));
	EXPECT_EQ (scale->getCurveMode (), 0);
	EXPECT_EQ (scale->countEntries (), 10);

	// The scale hears the range change through the volume value.
	volume->addDependent (scale.get ());
	mixer->setMixerVolume (4.0);
	volume->notifyChanged (KPXMixerDevice::kFaderRangeChanged);
	// Flushed before the checks so that a deferred notification has reached the scale's
	// updateFrom.
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (scale->getCurveMode (), 1);
	EXPECT_EQ (scale->countEntries (), 11);
	// Another range keeps the choice.
	mixer->setMixerVolume (3.0);
	volume->notifyChanged (KPXMixerDevice::kFaderRangeChanged);
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (scale->getCurveMode (), 1);
	mixer->setMixerVolume (4.0);

	// Ticks: labels only above 15 px wide and 180 px high inside; the 0 dB
	// tick is 10 px without labels, and it sits at unity's fader position.
	struct Case
	{
		int32 width, height;
		// The cases lie on both limits: width 15 is not above 15, and height 190 leaves 180
		// inside, which is not above 180, while 191 leaves 181 and brings the labels back.
		bool labels;
	} cases[] = {{30, 400, true}, {15, 400, false}, {30, 190, false}, {30, 191, true}};
	for (const Case& c : cases)
	{
		std::vector<AudioFaderLabelView::Tick> ticks;
		scale->computeTicks (URect (0, 0, c.width, c.height), ticks);
		ASSERT_EQ (ticks.size (), 11u);
		// Index 8 is the entry of gain 1 in the eleven-entry table; in the ten-entry table it has
		// the same index.
		const AudioFaderLabelView::Tick& unity = ticks[8];
		EXPECT_TRUE (unity.unity);
		EXPECT_EQ (unity.label != nullptr, c.labels) << c.width << "x" << c.height;
		EXPECT_EQ (unity.length, c.labels ? 5 : 10);
		const double position = VolumeHelper::getInstance (false)->gainToFader (1, true, 1.0);
		EXPECT_EQ (unity.y, static_cast<int32> (std::floor ((1.0 - position) * (c.height - 10) + 0.5)) + 5);
		// Gain 0 sits at position 0, which gives (height - 10) + 5: for a height of 400 that is
		// 395.
		EXPECT_EQ (ticks[0].y, c.height - 5) << "oo at the bottom";
		EXPECT_EQ (ticks[10].y, 5) << "+12 at the top";
	}
	volume->removeDependent (scale.get ());
	mixer->release ();
	rig.stop ();
}

