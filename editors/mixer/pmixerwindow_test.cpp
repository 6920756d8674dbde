#include "editors/mixer/pmixerwindow.h"

#include "editors/mixerstrip/pchannelstrip.h"
#include "devices/mixer/pmixerdevice.h"
#include "devices/studio/pstudio.h"
#include "editors/transport/transportdevice.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "framework/actions/gaction.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/app/uitestsupport.h"
#include "ui/views/urowcolumn.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

/** A strip as a concrete class binds itself: as wide as its channel asks. */
class TestStrip : public PChannelStrip
{
public:
	void setChannel (PDeviceNode* newChannel) override;
	int32 bindings = 0;
};

/** A channel that supplies, for the normal strip, nothing, a plain content
 * view or a strip. */
class StripChannel : public PMixerChannel
{
public:
	enum Supplies
	{
		kNothing,
		kContent,
		kStrip
	};
	StripChannel (const char8* name, int32 order, Supplies supplies, int32 width = 40)
	: PMixerChannel (name, nullptr, nullptr, order), supplies (supplies), width (width)
	{
	}
	FUnknown* getSlotFolder (const char8*) override { return nullptr; }
	CmObject* createView (int32 kind) override
	{
		if (kind != PChannelStrip::kNormalStripKind || supplies == kNothing)
			return nullptr;
		if (supplies == kContent)
			return new UView (URect (5, 7, 5 + width, 207));
		return new TestStrip;
	}
	bool queryFeature (const char8* name) override { return std::string (name) == "hasOwn"; }
	UValue* getParameterValue (int32 tag) override
	{
		return tag == kSelectedTag ? getSelectedValue () : PMixerChannel::getParameterValue (tag);
	}
	Supplies supplies;
	int32 width;
};

void TestStrip::setChannel (PDeviceNode* newChannel)
{
	channel = newChannel;
	bindings++;
	auto* owner = dynamic_cast<StripChannel*> (newChannel);
	setFrame (URect (0, 0, owner ? owner->width : 0, 100), false);
}

/** A mixer with a feature and a component of its own. */
class FeatureMixer : public PMixerDevice
{
public:
	FeatureMixer () : PMixerDevice ("Mixer") {}
	bool queryFeature (const char8* name) override { return std::string (name) == "hasMixerMeters"; }
	FUnknown* getComponentByName (const char8* name) override
	{
		return std::string (name) == "meters" ? static_cast<FObject*> (&meters) : nullptr;
	}
	CmObject meters;
	int32 links = 0;
};

struct NameFilter : PMixerChannelFilter
{
	std::string rejected;
	bool accepts (PMixerChannel* channel) override { return rejected.find (channel->getName ()) == std::string::npos; }
};

std::string rowOf (PMixerWindow& window)
{
	std::string out;
	for (UView* child : window.getStripRow ()->getChildren ())
		if (auto* strip = dynamic_cast<PChannelStrip*> (child))
			out += strip->getChannel () ? strip->getChannel ()->getName () : "?";
	return out;
}

class MixerWindowTest : public ::testing::Test
{
public:
	MixerWindowTest () { UpdateHandler::instance (); }

	StripChannel* add (const char8* name, int32 order, StripChannel::Supplies supplies = StripChannel::kStrip,
	                   int32 width = 40)
	{
		auto* channel = new StripChannel (name, order, supplies, width);
		mixer->addChannel (channel, PMixerDevice::kInsertByOrder);
		return channel;
	}

	IPtr<FeatureMixer> mixer = adoptPtr (new FeatureMixer);
};

} // namespace

// A strip shows its channel's content and answers for the channel.
TEST_F (MixerWindowTest, aStripShowsItsChannelAndAnswersForIt)
{
	auto* withContent = add ("A", 0, StripChannel::kContent, 60);
	auto* withNothing = add ("B", 0, StripChannel::kNothing);
	auto strip = adoptPtr (new PChannelStrip (URect (3, 3, 23, 103)));
	strip->setChannel (withContent);
	ASSERT_EQ (strip->countChildren (), 1);
	UView* content = strip->getChildAt (0);
	EXPECT_EQ (strip->getFrame (), URect (5, 7, 65, 207));
	EXPECT_EQ (content->getFrame (), URect (0, 0, 60, 200));
	strip->setChannel (withContent); // bound already: the same content
	EXPECT_EQ (strip->getChildAt (0), content);
	strip->setChannel (withNothing);
	EXPECT_EQ (strip->countChildren (), 0);
	EXPECT_EQ (strip->getFrame (), URect (0, 0, 0, 200));

	// The strip's controller face: features, components, values.
	IController* controller = nullptr;
	ASSERT_EQ (strip->queryInterface (IController::iid, reinterpret_cast<void**> (&controller)), kResultOk);
	EXPECT_TRUE (controller->testCondition ("hasOwn"));
	EXPECT_TRUE (controller->testCondition ("hasMixerMeters")); // the device's
	EXPECT_FALSE (controller->testCondition ("other"));
	EXPECT_EQ (controller->getObject ("meters"), static_cast<FObject*> (&mixer->meters));
	EXPECT_NE (controller->findValue ("mixerIndex"), nullptr);
	EXPECT_EQ (controller->findValue ("mixerIndex"), withNothing->getValueByPath ("mixerIndex"));
	EXPECT_EQ (controller->findValue ("recordState"), nullptr); // no transport device
	controller->release ();

	auto studio = adoptPtr (new PStudio);
	auto* transport = new TransportDevice;
	ASSERT_TRUE (studio->addDevice (transport, 0));
	// The transport's device answers its record switch.
	UValue* record = transport->getParameterValue (PChannelStrip::kRecordTag);
	ASSERT_NE (record, nullptr);
	EXPECT_EQ (strip->findValue ("recordState"), record);
	strip->setChannel (nullptr);
	EXPECT_EQ (strip->findValue ("recordState"), nullptr);
	EXPECT_FALSE (strip->hasFeature ("hasOwn"));
	studio->removeAllDevices ();
}

// Strips follow the mixer order (equal orders by arrival); a rebuild after
// the filter changed keeps the strips still shown and only adds and removes.
TEST_F (MixerWindowTest, stripsKeepTheMixerOrderAndRebuildsKeepTheirStrips)
{
	auto window = adoptPtr (new PMixerWindow (URect (0, 0, 400, 120), 0, mixer.get (), false));
	auto* a = add ("A", 5);
	auto* b = add ("B", 5);
	auto* c = add ("C", 1);
	PMixerWindow& w = *window;
	EXPECT_TRUE (w.addStrip (a));
	EXPECT_TRUE (w.addStrip (b));
	EXPECT_TRUE (w.addStrip (c));
	EXPECT_EQ (rowOf (w), "CAB");
	EXPECT_FALSE (w.addStrip (add ("N", 0, StripChannel::kContent))); // not a strip

	NameFilter filter;
	filter.rejected = "B";
	w.setChannelFilter (&filter);
	add ("D", 9);
	std::vector<UView*> before (w.getStripRow ()->getChildren ());
	w.rebuildStrips ();
	EXPECT_EQ (rowOf (w), "CAD"); // device order: C, A, D
	EXPECT_EQ (w.getStripRow ()->getChildAt (0), before[0]);
	EXPECT_EQ (w.getStripRow ()->getChildAt (1), before[1]);
	EXPECT_EQ (static_cast<TestStrip*> (before[0])->bindings, 1);
	EXPECT_EQ (w.countShownChannels (), 3);

	// The mixer's change rebuilds on its own.
	filter.rejected = "";
	mixer->notifyChanged (FObject::kChanged);
	EXPECT_EQ (rowOf (w), "CABD");
	w.setChannelFilter (nullptr);
}

// A channel announcing its removal loses its strip at once and the window
// can grow no wider than the strips left; points find strips and channels.
TEST_F (MixerWindowTest, aRemovedChannelLosesItsStripAndTheWidthShrinks)
{
	auto window = adoptPtr (new PMixerWindow (URect (0, 0, 400, 120), 0, mixer.get (), true));
	add ("A", 0, StripChannel::kStrip, 40);
	auto* b = add ("B", 1, StripChannel::kStrip, 30);
	add ("C", 2, StripChannel::kStrip, 50);
	window->rebuildStrips ();
	EXPECT_EQ (rowOf (*window), "ABC");
	EXPECT_EQ (window->getSizeLimits ().right, 120);
	EXPECT_EQ (window->getSizeLimits ().top, 120);

	EXPECT_EQ (window->findChannelAt (window.get (), UPoint (45, 10)), b);
	EXPECT_EQ (window->findChannelAt (window.get (), UPoint (70, 10)), mixer->getChannel (2));
	EXPECT_EQ (window->findChannelAt (window.get (), UPoint (120, 10)), nullptr); // right edge exclusive
	EXPECT_EQ (window->findChannelAt (window.get (), UPoint (10, 100)), nullptr); // below the strips

	b->notifyChanged (3);
	EXPECT_EQ (rowOf (*window), "AC");
	EXPECT_EQ (window->getSizeLimits ().right, 90);

	// A channel the mixer lets go of tells it as it goes (from its base's
	// destructor): its strip goes with it, nothing keeps the freed channel.
	PMixerChannel* c = mixer->getChannel (mixer->countChannels () - 1);
	ASSERT_TRUE (c && window->countShownChannels () == 2);
	EXPECT_TRUE (mixer->removeChannel (c));
	window->rebuildStrips (); // B is still the mixer's: it shows again
	EXPECT_EQ (rowOf (*window), "AB");
}

TEST_F (MixerWindowTest, theWindowAnswersTheLinkCommands)
{
	auto window = adoptPtr (new PMixerWindow (URect (0, 0, 100, 100), 0, mixer.get (), false));
	struct Case
	{
		const char8* id;
		const char8* category;
		const char8* name;
		int32 answer;
	} cases[] = {
	    {"CanInterpret", "Mixer", "Link Channels", 1}, {"Interpret", "Mixer", "Unlink Channels", 1},
	    {"Interpret", "Mixer", "Reset", 0},            {"Interpret", "Edit", "Link Channels", 0},
	};
	for (const Case& c : cases)
	{
		auto action = adoptPtr (new GAction (c.category, c.name));
		auto message = adoptPtr (new FMessage (c.id));
		message->setObject ("Action", static_cast<FObject*> (action.get ()));
		EXPECT_EQ (window->handleMessage (message.get ()), c.answer) << c.id << " " << c.name;
	}
}

// With nothing to link or to dissolve the link commands tell why (in the
// program's popup message), each once.
TEST_F (MixerWindowTest, theLinkCommandsTellWhyThereIsNothingToDo)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	std::vector<std::u16string> told;
	auto popupBefore = std::exchange (uiServices ().showPopupMessage,
	                                  [&] (const char16* text, int32) { told.push_back (text ? text : u""); });
	add ("A", 0);
	add ("B", 1);
	auto window = adoptPtr (new PMixerWindow (URect (0, 0, 100, 100), 0, mixer.get (), false));
	for (const char8* name : {"Link Channels", "Unlink Channels"})
	{
		auto action = adoptPtr (new GAction ("Mixer", name));
		auto message = adoptPtr (new FMessage ("Interpret"));
		message->setObject ("Action", static_cast<FObject*> (action.get ()));
		EXPECT_EQ (window->handleMessage (message.get ()), 1) << name;
	}
	controller.flushChanges ();
	EXPECT_EQ (told, (std::vector<std::u16string> {u"Select two or more channels to link them",
	                                               u"None of the selected channels is linked"}));
	uiServices ().showPopupMessage = std::move (popupBefore);
}

// A click on a strip where no control takes it selects the strip's
// channel: alone, with Shift the run from the selected one, with Command
// toggled; the selected strips are outlined, a click beside them does
// nothing.
TEST_F (MixerWindowTest, aClickOnAStripSelectsItsChannel)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	auto window = adoptPtr (new PMixerWindow (URect (0, 0, 400, 120), 0, mixer.get (), false));
	add ("A", 0, StripChannel::kStrip, 40);
	add ("B", 1, StripChannel::kStrip, 40);
	add ("C", 2, StripChannel::kStrip, 40);
	window->rebuildStrips ();
	ASSERT_EQ (rowOf (*window), "ABC");
	struct Case
	{
		int32 x;
		int32 modifiers;
		bool taken;
		const char* after;
	} cases[] = {
	    {45, 0, true, "-+-"},  {10, 0, true, "+--"},  {100, 1, true, "+++"},
	    {50, 4, true, "+-+"},  {50, 4, true, "+++"},  {200, 0, false, "+++"},
	    {90, 0, true, "--+"},
	};
	for (const Case& c : cases)
	{
		controller.setModifiers (c.modifiers);
		EXPECT_EQ (window->onMouseDown (UPoint (c.x, 10)), c.taken) << c.x;
		std::string selection;
		for (int32 i = 0; i < mixer->countChannels (); i++)
			selection += mixer->getChannel (i)->getSelectedValue ()->getValue () > 0 ? "+" : "-";
		EXPECT_EQ (selection, c.after) << c.x << " with " << c.modifiers;
	}
	controller.setModifiers (0);
	auto* strip = dynamic_cast<PChannelStrip*> (window->getStripRow ()->getChildAt (2));
	ASSERT_NE (strip, nullptr);
	EXPECT_TRUE (strip->isChannelSelected ());
	EXPECT_FALSE (dynamic_cast<PChannelStrip*> (window->getStripRow ()->getChildAt (0))->isChannelSelected ());
}
