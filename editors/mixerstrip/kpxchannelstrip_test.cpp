// The mixer channel's strip: built from its template on the channel, again
// in place when the channel's routing changes, its sections in their
// places, the section shown above it left out; and the strip maker the
// program's start-up hook gives the mixer channels.
#include "editors/mixerstrip/kpxchannelstrip.h"

#include "engine/bus/kpxopbus.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/testsupport/channelviewsrig.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"

#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "core/updatehandler.h"
#include "ui/app/uitestsupport.h"
#include "ui/skins/skintestsupport.h"
#include "ui/skins/uiwizard.h"
#include "ui/controls/uswitch.h"
#include "storage/fattributes.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace EngineTest;

namespace
{

using ChannelStripTest = ChannelViewsRig;

/** The shipped skin current for the scope, headless; the skin before put
 * back at its end. */
struct ShippedSkinScope
{
	uitest::HeadlessScope headless;
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	std::string error;
	bool loaded = uitest::loadSkinFolder (wizard, std::string (VD_SHARE_DIR) + "/Skins/skin", error);
	~ShippedSkinScope () { UIWizard::setCurrent (previous); }
};

} // namespace

// The program's start-up hook gives the mixer channels their strip maker
// and takes it back at the end; without one a channel makes no strip, its
// sections still come from the skin.
TEST_F (ChannelStripTest, TheProgramsHookGivesTheChannelsTheirStrips)
{
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	const std::string text = R"(<skin><templates>
	  <template name="KPXChannelStripSmall" size="0,0,40,300"/>
	  <template name="KPXChannelMeterStrip" size="0,0,120,310"/>
	  </templates></skin>)";
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText (text.c_str (), (int32)text.size (), false, error, context)) << error.text8 ();
	KPXChannel* channel = add (KPXChannel::kGroupChannel, "Group", KPXChannelConfig ());
	KPXChannel::StripMaker before = KPXChannel::setStripMaker (nullptr);
	EXPECT_EQ (channel->createStrip (KPXChannel::kSmallStrip), nullptr) << "no maker: no strip";
	auto section = IPtr<CmObject>::adopt (channel->createStrip (KPXChannel::kMeterSection));
	EXPECT_NE (section, nullptr) << "the sections are the skin's";

	ASSERT_TRUE (OneTimeProcedure::runRegistered (true, "KPXChannelStrip", 50));
	auto made = IPtr<CmObject>::adopt (channel->createStrip (KPXChannel::kSmallStrip));
	auto* strip = FCast<KPXChannelStrip> (made.get ());
	ASSERT_NE (strip, nullptr);
	EXPECT_EQ (strip->getChannel (), channel);
	EXPECT_EQ (strip->getTemplateName (), KPXChannelStrip::kSmallTemplate);
	EXPECT_EQ (strip->getFrame ().getWidth (), 40);
	strip->setChannel (nullptr);

	// The end takes back its own maker only.
	auto other = [] (KPXChannel*, const char8*) -> CmObject* { return nullptr; };
	KPXChannel::setStripMaker (other);
	ASSERT_TRUE (OneTimeProcedure::runRegistered (false, "KPXChannelStrip", 50));
	EXPECT_EQ (KPXChannel::setStripMaker (&KPXChannelStrip::makeForChannel), +other);
	ASSERT_TRUE (OneTimeProcedure::runRegistered (false, "KPXChannelStrip", 50));
	EXPECT_EQ (KPXChannel::setStripMaker (before), nullptr);
	UIWizard::setCurrent (previous);
}

TEST_F (ChannelStripTest, AStripBuildsAgainInPlaceWhenTheRoutingChanges)
{
	UpdateHandler::instance (); // the values tell their dependents through it, as in the program
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	const std::string text = R"(<skin><templates>
	  <template name="Wide" size="0,0,64,300"><slider name="volume" size="22,24,20,270"/></template>
	  </templates></skin>)";
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText (text.c_str (), (int32)text.size (), false, error, context)) << error.text8 ();
	KPXChannel* channel = add (KPXChannel::kGroupChannel, "Group", KPXChannelConfig ());
	{
		auto strip = IPtr<KPXChannelStrip>::adopt (new KPXChannelStrip (channel, "Wide"));
		EXPECT_EQ (strip->getFrame ().getWidth (), 64);
		strip->setFrame (URect (300, 40, 364, 340), false);
		UView* first = strip->getChildAt (0);
		ASSERT_TRUE (first);
		strip->setChannel (channel); // the same channel: nothing is built
		EXPECT_EQ (strip->getChildAt (0), first);

		auto bus = adoptPtr (new KpxOpBus ("Bus", KpxBusType::kGroup));
		channel->setOutputBus (bus.get ());
		UpdateHandler::instance ()->flushDeferred (nullptr); // the change arrives
		EXPECT_NE (strip->getChildAt (0), first) << "built again";
		EXPECT_EQ (strip->getFrame (), URect (300, 40, 364, 340)) << "at the same place";
		EXPECT_EQ (strip->countChildren (), 1);

		// A copy shows the channel but does not watch it.
		auto copy = IPtr<KPXChannelStrip>::adopt (new KPXChannelStrip (*strip));
		EXPECT_EQ (copy->getChannel (), channel);
		EXPECT_EQ (copy->getWatchedValue (), nullptr);
		channel->setOutputBus (nullptr);
		UpdateHandler::instance ()->flushDeferred (nullptr);
	}
	// Without channel and template: the default name, nothing built.
	KPXChannelStrip plain;
	EXPECT_EQ (plain.getTemplateName (), "KPXChannelStrip");
	EXPECT_EQ (plain.countChildren (), 0);
	UIWizard::setCurrent (previous);
}

TEST_F (ChannelStripTest, ASectionTakesItsPlaceAndGrowsWithTheStrip)
{
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	const std::string text = R"(<skin><templates>
	  <template name="KPXChannelMeterStrip" size="0,0,120,310" attach="top bottom"><slider name="volume" size="72,48,28,232" attach="top bottom"/></template>
	  <template name="Strip" size="0,0,120,768" attach="top bottom"><view name="ChannelStripSection" type="4233" size="0,422,120,310" attach="top bottom"/><view name="ChannelStripSection" type="4227" size="0,0,120,196"/></template>
	  </templates></skin>)";
	String error, context;
	ASSERT_TRUE (wizard.loadSkinText (text.c_str (), (int32)text.size (), false, error, context)) << error.text8 ();
	KPXChannel* channel = add (KPXChannel::kGroupChannel, "Group", KPXChannelConfig ());
	auto strip = IPtr<KPXChannelStrip>::adopt (new KPXChannelStrip (channel, "Strip"));
	UView* content = strip->getChildAt (0);
	ASSERT_TRUE (content && content->countChildren () == 2);
	EXPECT_EQ (strip->getFrame (), URect (0, 0, 120, 768));
	UView* meter = content->getChildAt (0);
	EXPECT_EQ (meter->getFrame (), URect (0, 422, 120, 732));
	EXPECT_EQ (content->getChildAt (1)->countChildren (), 0) << "no equaliser: an empty view keeps the place";
	strip->setFrame (URect (0, 0, 120, 778), true);
	EXPECT_EQ (meter->getFrame (), URect (0, 422, 120, 742));
	UIWizard::setCurrent (previous);
}

// The shipped strip below a track mixer's extended section: the section
// shown above is left out, the ones below move up and the fader section
// takes the room, down to the same bottom. Sections are told apart by
// where their controls sit across in the plain strip.
TEST_F (ChannelStripTest, TheShippedStripLeavesOutTheSectionShownAbove)
{
	ShippedSkinScope skin;
	ASSERT_TRUE (skin.loaded) << skin.error;
	KPXChannel* channel = add (KPXChannel::kAudioChannel, "Audio", full ());
	auto strip = IPtr<KPXChannelStrip>::adopt (new KPXChannelStrip (channel, KPXChannelStrip::kNormalTemplate));
	using Sections = std::map<int32, std::string>; // top: "name bottom"
	std::map<std::string, std::string> names; // the controls' places in a section: its name
	const char8* const kinds[] = {"equipment", "inserts", "sends", "faders"};
	auto sections = [&] (bool learn) {
		Sections out;
		UView* content = strip->getChildAt (0);
		if (!content)
			return out;
		int32 n = 0;
		for (UView* child : content->getChildren ())
		{
			const URect frame = child->getFrame ();
			if (frame.getWidth () != 120) // the backdrop and the name
				continue;
			std::string key; // where its controls sit across, which stretching keeps
			for (UView* control : child->getChildren ())
				key += std::to_string (control->getFrame ().left) + "," + std::to_string (control->getFrame ().getWidth ()) + " ";
			if (learn)
				names[key] = kinds[std::min (n++, 3)];
			out[int32 (frame.top)] = (names.count (key) ? names[key] : "?") + " " + std::to_string (frame.bottom);
		}
		return out;
	};
	// The plain strip: equipment, inserts, sends, the fader section.
	const Sections plain = sections (true);
	ASSERT_EQ (names.size (), 4u) << "the sections tell apart";
	EXPECT_EQ (plain, (Sections {{0, "equipment 196"}, {198, "inserts 306"}, {314, "sends 422"}, {422, "faders 732"}}));
	const struct
	{
		int32 above;
		Sections expected;
	} cases[] = {
	    {KPXChannel::kEqSection, {{0, "inserts 108"}, {116, "sends 224"}, {224, "faders 732"}}},
	    {KPXChannel::kInsertSection, {{0, "equipment 196"}, {198, "sends 306"}, {306, "faders 732"}}},
	    {KPXChannel::kSendSection, {{0, "equipment 196"}, {198, "inserts 306"}, {314, "faders 732"}}},
	    {KPXChannel::kSends14Section, {{0, "equipment 196"}, {198, "inserts 306"}, {314, "faders 732"}}},
	    {KPXChannel::kEqCurveSection, plain},
	    {KPXChannel::kMeterSection, plain},
	    {0, plain},
	};
	for (const auto& c : cases)
	{
		strip->setSectionAbove (c.above);
		EXPECT_EQ (strip->getSectionAbove (), c.above);
		EXPECT_EQ (sections (false), c.expected) << c.above;
		EXPECT_EQ (strip->getFrame ().getHeight (), 768) << c.above;
	}
	// A copy keeps what is shown above it.
	strip->setSectionAbove (KPXChannel::kEqSection);
	EXPECT_TRUE (KPXChannelStrip (*strip).hasFeature ("eqsAbove"));
	EXPECT_FALSE (strip->hasFeature ("sendsAbove"));
	strip = nullptr;
}

// A project may store a channel solo-defeated ("SoloFlag" bit 3): the
// shipped strip shows it lit beside Solo, and a click there clears it, so
// the channel is solo-muted again when another channel solos.
TEST_F (ChannelStripTest, TheShippedStripShowsAndClearsAStoredSoloDefeat)
{
	ShippedSkinScope skin;
	ASSERT_TRUE (skin.loaded) << skin.error;
	KPXChannel* source = add (KPXChannel::kAudioChannel, "Stored", full ());
	FAttributes set;
	source->storeAttributes (set);
	mixer->removeChannel (source);
	set.setInt ("SoloFlag", 0x8);
	KPXChannel* channel = add (KPXChannel::kAudioChannel, "Loaded", full ());
	ASSERT_TRUE (channel->loadAttributes (set));
	ASSERT_TRUE (channel->isSoloDefeated ()) << "the stored defeat loads";
	UValue* defeat = channel->getParameterValue (KPXChannel::kSoloDefeatTag);
	ASSERT_EQ (defeat->getValue (), 1);

	auto strip = IPtr<KPXChannelStrip>::adopt (new KPXChannelStrip (channel, KPXChannelStrip::kNormalTemplate));
	std::vector<USwitch*> switches;
	std::vector<UView*> open {strip.get ()};
	while (!open.empty ())
	{
		UView* view = open.back ();
		open.pop_back ();
		if (auto* control = FCast<USwitch> (view); control && control->getValue () == defeat)
			switches.push_back (control);
		for (UView* child : view->getChildren ())
			open.push_back (child);
	}
	ASSERT_EQ (switches.size (), 1u) << "one switch of the channel's solo defeat";
	USwitch* shown = switches[0];
	EXPECT_TRUE (shown->isEnabled ());
	EXPECT_GE (shown->getFrame ().getWidth (), 30) << "its word fits";

	// The engineer's click: a user edit of the value, through the manager.
	shown->onMouseDown (UPoint (5, 5));
	EXPECT_EQ (defeat->getValue (), 0);
	EXPECT_FALSE (channel->isSoloDefeated ());
	KPXChannel* other = add (KPXChannel::kAudioChannel, "Other", full ());
	other->getSoloValue ().setValueAndNotify (1);
	EXPECT_TRUE (channel->isEffectivelyMuted ()) << "another's solo mutes it again";
	other->getSoloValue ().setValueAndNotify (0);
	strip = nullptr;
}
