#include "live/meterbridgeview.h"

#include "live/livetestsupport.h"
#include "live/pveloraliveapplication.h"
#include "live/vxmaincontroller.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "devices/mixer/pmixerchannel.h"
#include "devices/mixer/pmixerdevice.h"
#include "editors/meters/breakpoints.h"
#include "editors/meters/kpxmeterscale.h"
#include "editors/meters/ppmtranslator.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "engine/bus/kpxopbus.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxexportchannel.h"
#include "mixer/kpxiochannel.h"
#include "mixer/kpxmixerdevice.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/skins/skintestsupport.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/uscrollview.h"
#include "ui/views/uswitchviews.h"
#include "values/ufloatvalue.h"
#include "values/uintvalue.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

/** A mixer channel that answers Kpx::IIOChannel when it stands for an
 * input or output. */
class BridgeChannel : public PMixerChannel, public Kpx::IIOChannel
{
public:
	DECLARE_CMCLASS (BridgeChannel, PMixerChannel)

	explicit BridgeChannel (const char16* name = u"", bool io = false)
	: PMixerChannel ("Channel", name), io (io)
	{
	}
	BridgeChannel (const BridgeChannel& other) : PMixerChannel (other.getName ()), io (other.io) {}

	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (io && Kpx::IIOChannel::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<Kpx::IIOChannel*> (this);
			return kResultOk;
		}
		return PMixerChannel::queryInterface (_iid, obj);
	}
	uint32 addRef () override { return PMixerChannel::addRef (); }
	uint32 release () override { return PMixerChannel::release (); }
	const PParameterTable* getParameterTable () const override { return nullptr; }
	FUnknown* getSlotFolder (const char8*) override { return nullptr; }
	bool isInput () override { return true; }
	tresult fillBusDescriptor (FUnknown*) override { return kResultFalse; }
	tresult applyBusDescriptor (FUnknown*) override { return kResultFalse; }
	const char8* getTag () override { return ""; }

	bool io;
};
DEFINE_DEVICE_CLASS (BridgeChannel, &PMixerChannel::metaClass, 0);

/** Logs the channels the bridge selects, by display name. */
class BridgeReceiver : public CmObject
{
public:
	std::vector<std::string> selected;
	int32 handleMessage (FMessage* message) override
	{
		if (message->hasId (MeterBridgeView::kSelectChannel))
			if (auto* channel = FCast<PMixerChannel> (message->getCmObject ("Channel")))
				selected.push_back (String (channel->getDisplayName ()).text8 ());
		return 1;
	}
};

/** The headless platform, a skin with a 60 x 100 strip template, a mixer
 * with channels "C1" ... and one input channel, and a window at (100, 100)
 * whose 1000-pixel parent holds the bridge. */
struct BridgeRig
{
	uitest::HeadlessScope scope;
	UController controller {1};
	UIWizard wizard;
	UIWizard* previousWizard = UIWizard::setCurrent (&wizard);
	IPtr<PMixerDevice> mixer = IPtr<PMixerDevice>::adopt (new PMixerDevice ("Mixer"));
	IPtr<BridgeReceiver> receiver = adoptPtr (new BridgeReceiver);
	IPtr<uitest::TestWindow> window;
	UView* parent = nullptr;
	MeterBridgeView* bridge = nullptr;
	const char* templateName = "Strip";

	/** The shipped skin, its strip template on the bridge. */
	struct Shipped
	{
	};
	explicit BridgeRig (Shipped) : templateName ("MeterBridgeStrip")
	{
		std::string error;
		EXPECT_TRUE (uitest::loadSkinFolder (wizard, std::string (VD_SHARE_DIR) + "/Skins/skin", error)) << error;
	}
	explicit BridgeRig (const char* strip = R"(<view size="0,0,60,100"/>)")
	{
		const std::string text = std::string (R"(<skin><templates><template name="Strip">)") + strip +
		                         "</template></templates></skin>";
		String error, context;
		EXPECT_TRUE (wizard.loadSkinText (text.c_str (), (int32)text.size (), false, error, context))
		    << error.text8 ();
	}
	~BridgeRig ()
	{
		if (window && window->isOpen ())
			window->doClose ();
		window = nullptr;
		UIWizard::setCurrent (previousWizard);
	}
	BridgeChannel* add (const char16* name, bool io = false)
	{
		auto* channel = new BridgeChannel (name, io);
		mixer->addChannel (channel);
		return channel;
	}
	void open (int32 minContentWidth = -1, int32 indexBorder = 0, bool indexBorderTop = false, int32 height = 112)
	{
		window = sharePtr (new uitest::TestWindow (URect (100, 100, 1100, 300), 0, u"Bridge"));
		parent = new UView (URect (0, 0, 1000, 200));
		bridge = new MeterBridgeView (URect (0, 0, 10, height), mixer.get (), receiver.get (), templateName,
		                              minContentWidth, indexBorder, indexBorderTop);
		parent->addView (bridge);
		window->addView (parent);
		window->open ();
	}
	static void flush () { UpdateHandler::instance ()->flushDeferred (nullptr); }
	/** "left-right" of every strip, and the bridge's width. */
	std::string layout () const
	{
		std::string out;
		for (int32 i = 0; i < bridge->countStrips (); i++)
		{
			const URect& frame = bridge->getChildAt (i)->getFrame ();
			out += std::to_string (frame.left) + "-" + std::to_string (frame.right) + " ";
		}
		return out + "| " + std::to_string (bridge->getFrame ().getWidth ());
	}
	std::string names () const
	{
		std::string out;
		for (int32 i = 0; i < bridge->countStrips (); i++)
			out += String (bridge->getStrip (i)->getChannel ()->getDisplayName ()).text8 () + std::string (" ");
		return out;
	}
	/** A press at the bridge's point, moves through the points, a release,
	 * delivered through the window. */
	void drag (std::vector<UPoint> points, uint16 button = kLeftButton)
	{
		HeadlessEventHandler& platform = scope.platform ();
		auto post = [&] (HeadlessEvent::Kind kind, UPoint p, int32 delay) {
			HeadlessEvent event;
			event.kind = kind;
			event.where = Point (p.x + 100, p.y + 100);
			event.button = button;
			platform.postEvent (event, delay);
		};
		post (HeadlessEvent::kMouseDown, points.front (), 0);
		int32 delay = 10;
		for (size_t i = 1; i < points.size (); i++, delay += 10)
			post (HeadlessEvent::kMouseMove, points[i], delay);
		post (HeadlessEvent::kMouseUp, points.back (), delay);
		platform.runTicks (int32 (points.size ()) + 4);
	}
};

/** The pixels of the columns left to right in the band of a bridge 112
 * high (rows 100 to 111) that differ from the band's ground. */
int32 bandInk (CocoaBaseWindow& platform, uint32 band, int32 left, int32 right)
{
	int32 ink = 0;
	for (int32 x = left; x < right; x++)
		for (int32 y = 100; y < 112; y++)
			ink += platform.getPixel (x, y) != band ? 1 : 0;
	return ink;
}

} // namespace

// Strips follow the channels by identity: input and output channels get
// none, a new channel gets one built from the template where it stands, a
// removed one takes exactly its strip away, and the others keep their
// content views.
TEST (MeterBridge, SyncsStripsAsChannelsComeAndGo)
{
	BridgeRig rig;
	rig.add (u"C1");
	rig.add (u"In", true);
	BridgeChannel* second = rig.add (u"C2");
	rig.add (u"C3");
	rig.open ();
	EXPECT_EQ (rig.names (), "C1 C2 C3 ");
	EXPECT_EQ (rig.layout (), "0-60 60-120 120-180 | 180");
	EXPECT_EQ (rig.bridge->getStrip (0)->getChildAt (0)->getFrame ().getHeight (), 112);
	std::vector<UView*> contents;
	for (int32 i = 0; i < 3; i++)
		contents.push_back (rig.bridge->getStrip (i)->getChildAt (0));

	// A channel added: one new strip, the others reused.
	rig.add (u"C4");
	BridgeRig::flush ();
	EXPECT_EQ (rig.names (), "C1 C2 C3 C4 ");
	EXPECT_EQ (rig.layout (), "0-60 60-120 120-180 180-240 | 240");
	for (int32 i = 0; i < 3; i++)
		EXPECT_EQ (rig.bridge->getStrip (i)->getChildAt (0), contents[size_t (i)]) << i;

	// One removed in the middle: the strips to its right move left.
	rig.mixer->removeChannel (second);
	BridgeRig::flush ();
	EXPECT_EQ (rig.names (), "C1 C3 C4 ");
	EXPECT_EQ (rig.layout (), "0-60 60-120 120-180 | 180");
	EXPECT_EQ (rig.bridge->getStrip (1)->getChildAt (0), contents[2]);

	// The selection repaints only; another sender changes nothing.
	rig.add (u"C5");
	rig.bridge->updateFrom (rig.mixer.get (), MeterBridgeView::kSelectionChanged);
	EXPECT_EQ (rig.names (), "C1 C3 C4 ");
	rig.bridge->updateFrom (rig.receiver.get (), IDependent::kChanged);
	EXPECT_EQ (rig.names (), "C1 C3 C4 ");
	BridgeRig::flush ();
	EXPECT_EQ (rig.names (), "C1 C3 C4 C5 ");
}

// An export's own channels (the carrier to its bus, a downmix) are in the
// mixer only while it renders and are no one's track: they get no strip,
// so the tracks' strips keep their width (and their names room) meanwhile.
// They showed as one more strip "Exprt-Str" and fitted every track's strip
// narrower, shortening its name, until the export ended.
TEST (MeterBridge, AnExportsOwnChannelsGetNoStrip)
{
	BridgeRig rig;
	for (int32 i = 0; i < 16; i++)
		rig.add (u"Track");
	rig.open (20); // 16 strips of 60 fill 960 of the parent's 1000
	const std::string names = rig.names ();
	const std::string layout = rig.layout ();
	ASSERT_EQ (rig.bridge->countStrips (), 16);
	ASSERT_EQ (rig.bridge->getFrame ().getWidth (), 960);

	const ASpeakerArrangement stereo (ASpeakerArrangement::kStereo);
	rig.mixer->addChannel (new KPXExportChannel (u"Export - Stereo Out", nullptr, 55555));
	rig.mixer->addChannel (new KPXDownmixExportChannel (u"Downmix Export - Stereo Out", nullptr, 66666, &stereo));
	BridgeRig::flush ();
	EXPECT_EQ (rig.mixer->countChannels (), 18);
	EXPECT_EQ (rig.names (), names) << "no strip for an export's channel";
	EXPECT_EQ (rig.layout (), layout) << "the tracks' strips keep their width";

	// A track added during the export still gets its strip.
	rig.add (u"Late");
	BridgeRig::flush ();
	EXPECT_EQ (rig.names (), names + "Late ");
}

// Changes while the UI controller is busy are held back and synced once at
// the first idle step after the busy period.
TEST (MeterBridge, ChangesWhileBusyAreSyncedOnTheNextIdle)
{
	BridgeRig rig;
	rig.add (u"C1");
	rig.open ();
	const bool was = rig.controller.setModalBlocked (true);
	rig.add (u"C2");
	rig.add (u"C3");
	BridgeRig::flush ();
	EXPECT_EQ (rig.names (), "C1 ");
	EXPECT_TRUE (rig.bridge->isSyncPending ());
	auto idle = adoptPtr (new FMessage ("Idle"));
	rig.bridge->handleMessage (idle.get ());
	EXPECT_EQ (rig.names (), "C1 ") << "still busy";
	rig.controller.setModalBlocked (was);
	rig.controller.idle (false);
	EXPECT_EQ (rig.names (), "C1 C2 C3 ");
	EXPECT_FALSE (rig.bridge->isSyncPending ());
}

// Strips keep the template's width unless fitting is on; then they shrink
// evenly to the parent, never below the minimum nor beyond the template.
TEST (MeterBridge, FitsStripsToTheParent)
{
	struct Case
	{
		int32 minContentWidth;
		int32 strips;
		int32 stripWidth;
	};
	const Case cases[] = {{-1, 30, 60}, {40, 30, 40}, {40, 10, 60}, {20, 25, 40}};
	for (const Case& c : cases)
	{
		BridgeRig rig;
		for (int32 i = 0; i < c.strips; i++)
			rig.add (u"C");
		rig.open (c.minContentWidth);
		ASSERT_EQ (rig.bridge->countStrips (), c.strips);
		for (int32 i = 0; i < c.strips; i++)
			EXPECT_EQ (rig.bridge->getChildAt (i)->getFrame ().getWidth (), c.stripWidth) << c.minContentWidth;
		EXPECT_EQ (rig.bridge->getFrame ().getWidth (), c.strips * c.stripWidth) << c.minContentWidth;
	}
}

// The shipped strip gives way at small widths: a few strips show the meter
// beside the fader, many the meter alone across the strip, down to the
// 16 px that hold 64 inputs in a 1024-pixel window; 128 keep that and
// scroll. Each form fills its strip, and the name is 3 px narrower than the
// strip, so neighbours' names never touch. A window made smaller and larger
// again comes back to the forms it had.
TEST (MeterBridge, TheShippedStripGivesWayAtSmallWidths)
{
	struct Case
	{
		int32 parentWidth;
		int32 stripWidth;
		int32 form; // 0 the meter alone, 1 the meter beside the fader
	};
	struct Count
	{
		int32 strips;
		std::vector<Case> widths; // one window resized in turn
	};
	const Count counts[] = {
	    {2, {{1600, 200, 1}}},
	    {8, {{1600, 200, 1}, {1024, 128, 1}, {1600, 200, 1}}},
	    {16, {{1000, 62, 1}}},
	    {20, {{1000, 50, 0}}},
	    {64, {{1600, 25, 0}, {1024, 16, 0}, {1000, 16, 0}, {1600, 25, 0}}},
	    {128, {{1600, 16, 0}, {1024, 16, 0}}},
	};
	for (const Count& count : counts)
	{
		BridgeRig rig {BridgeRig::Shipped {}};
		for (int32 i = 0; i < count.strips; i++)
			rig.add (u"Track");
		rig.open (16, 14, false, 237);
		for (const Case& c : count.widths)
		{
			SCOPED_TRACE (std::to_string (count.strips) + " strips at " + std::to_string (c.parentWidth));
			rig.parent->setFrame (URect (0, 0, c.parentWidth, 200), true);
			BridgeRig::flush ();
			ASSERT_EQ (rig.bridge->countStrips (), count.strips);
			EXPECT_EQ (rig.bridge->getFrame ().getWidth (), count.strips * c.stripWidth);
			for (int32 i = 0; i < count.strips; i++)
			{
				UView* content = rig.bridge->getStrip (i)->getChildAt (0);
				ASSERT_NE (content, nullptr);
				auto* forms = FCast<UAlternateView> (content->getChildAt (0));
				ASSERT_NE (forms, nullptr) << "the strip template's first view is not its forms";
				UView* shown = forms->getCurrentChild ();
				ASSERT_NE (shown, nullptr);
				EXPECT_EQ (shown, forms->getChildAt (c.form)) << "strip " << i;
				EXPECT_EQ (shown->getFrame ().getWidth (), c.stripWidth) << "strip " << i;
				EXPECT_EQ (shown->getFrame ().getHeight (), 237 - 14) << "strip " << i;
				const UView* name = nullptr;
				for (UView* child : shown->getChildren ())
					if (child->isTypeOf ("UTextDisplay"))
						name = child;
				ASSERT_NE (name, nullptr) << "strip " << i;
				EXPECT_GE (name->getFrame ().left, 2) << "strip " << i;
				EXPECT_LE (name->getFrame ().right, c.stripWidth - 1) << "strip " << i;
				EXPECT_LE (name->getFrame ().getWidth (), c.stripWidth - 3) << "strip " << i;
			}
		}
	}
}

// The shipped strip under a band at the top, as the main window has it:
// the strips reach the bridge's foot, and a selected one's frame shows
// whole, its foot on the strip's last row (the strip's ground stops short
// of it) and its head in the band; an unselected strip shows none.
TEST (MeterBridge, TheShippedStripShowsItsWholeFrameUnderATopBand)
{
	for (const int32 width : {1000, 200}) // the broad form (fader) and the narrow one
	{
		SCOPED_TRACE (std::to_string (width) + " pixels for 8 strips");
		BridgeRig rig {BridgeRig::Shipped {}};
		std::vector<BridgeChannel*> channels;
		for (int32 i = 0; i < 8; i++)
			channels.push_back (rig.add (u"Track"));
		rig.open (16, 14, true, 180);
		rig.parent->setFrame (URect (0, 0, width, 200), true);
		BridgeRig::flush ();
		ASSERT_EQ (rig.bridge->countStrips (), 8);
		const URect strip (rig.bridge->getChildAt (1)->getFrame ());
		EXPECT_EQ (strip.top, 14) << "below the band";
		EXPECT_EQ (strip.bottom, 180) << "down to the bridge's foot";
		channels[1]->getSelectedValue ()->setValue (1);
		rig.window->redraw ();
		CocoaBaseWindow* platform = uitest::headlessWindowOf (rig.window.get ());
		ASSERT_TRUE (platform);
		const uint32 frame = UColor::getNamedColor (9);
		const int32 middle = (strip.left + strip.right) / 2;
		EXPECT_EQ (platform->getPixel (middle, strip.top - 1), frame) << "the frame's head";
		EXPECT_EQ (platform->getPixel (middle, strip.bottom - 1), frame) << "the frame's foot";
		EXPECT_NE (platform->getPixel (middle, strip.bottom - 2), frame) << "the strip's ground above it";
		const int32 other = (strip.left + strip.right) / 2 + 2 * strip.getWidth ();
		EXPECT_NE (platform->getPixel (other, strip.bottom - 1), frame) << "an unselected strip";
	}
}

// The bridge's height changed after its strips were built (the main
// window's scroll view gives the bridge its bar's room back when the bar
// goes, as on a screen narrower than the skin, and takes it again when the
// strips overflow): every strip's content, its shown form with it, follows
// down to the bridge's foot. The content once kept its first height and
// left an empty band below the strips.
TEST (MeterBridge, TheStripsFollowTheBridgesHeight)
{
	BridgeRig rig {BridgeRig::Shipped {}};
	for (int32 i = 0; i < 2; i++)
		rig.add (u"Track");
	rig.open (16, 14, true, 218);
	for (const int32 height : {233, 218, 233})
	{
		SCOPED_TRACE ("the bridge " + std::to_string (height) + " high");
		URect frame (rig.bridge->getFrame ());
		frame.bottom = frame.top + height;
		rig.bridge->setFrame (frame, true);
		BridgeRig::flush ();
		ASSERT_EQ (rig.bridge->countStrips (), 2);
		for (int32 i = 0; i < 2; i++)
		{
			UView* content = rig.bridge->getStrip (i)->getChildAt (0);
			ASSERT_NE (content, nullptr);
			EXPECT_EQ (content->getFrame ().getHeight (), height - 14) << "strip " << i;
			auto* forms = FCast<UAlternateView> (content->getChildAt (0));
			ASSERT_NE (forms, nullptr);
			ASSERT_NE (forms->getCurrentChild (), nullptr);
			EXPECT_EQ (forms->getCurrentChild ()->getFrame ().getHeight (), height - 14) << "strip " << i;
		}
	}
}

// The bridge in a scroll view as the main window has it, laid out first in
// a window narrower than the skin's bridge (a 1024-pixel screen leaves the
// window 1022): once its strips fit, the bar goes and the bridge and the
// strips take its room, down to the scroll view's foot.
TEST (MeterBridge, TheScrollBarsRoomGoesWhenTheStripsFit)
{
	BridgeRig rig {BridgeRig::Shipped {}};
	for (int32 i = 0; i < 2; i++)
		rig.add (u"Track");
	rig.window = sharePtr (new uitest::TestWindow (URect (100, 100, 1122, 400), 0, u"Bridge"));
	rig.bridge = new MeterBridgeView (URect (0, 0, 1024, 233), rig.mixer.get (), rig.receiver.get (), rig.templateName,
	                                  16, 14, true);
	rig.bridge->setSizeMode (UView::kAttachLeft | UView::kAttachTop | UView::kAttachBottom);
	auto* scroller = new UScrollView (URect (0, 0, 1022, 248),
	                                  UScrollView::kHScroll | UScrollView::kAutoHideHorizontal |
	                                      UScrollView::kScrollWheelHorizontal | UScrollView::kAdjustTargetHeight,
	                                  rig.bridge, 0);
	rig.parent = scroller;
	rig.window->addView (scroller);
	rig.window->open ();
	BridgeRig::flush ();
	ASSERT_EQ (rig.bridge->countStrips (), 2);
	EXPECT_EQ (scroller->getHorizontalBar (), nullptr) << "two strips fit";
	ASSERT_NE (scroller->getContainer (), nullptr);
	EXPECT_EQ (scroller->getContainer ()->getHeight (), 248) << "the bar's room given back";
	EXPECT_EQ (rig.bridge->getHeight (), 248);
	for (int32 i = 0; i < 2; i++)
		EXPECT_EQ (rig.bridge->getStrip (i)->getChildAt (0)->getFrame ().getHeight (), 248 - 14) << "strip " << i;
}

// The index band: strips leave it free, a negative border is none, the
// selected strips are highlighted and every eighth strip gets a divider.
TEST (MeterBridge, IndexBandHighlightAndDividers)
{
	{
		BridgeRig rig;
		rig.add (u"C1");
		rig.open (-1, -5);
		EXPECT_EQ (rig.bridge->getIndexBorder (), 0);
	}
	BridgeRig rig;
	std::vector<BridgeChannel*> channels;
	for (int32 i = 0; i < 10; i++)
		channels.push_back (rig.add (u"C"));
	rig.open (-1, 12, false, 112);
	const URect& strip = rig.bridge->getChildAt (0)->getFrame ();
	EXPECT_EQ (strip.top, 0);
	EXPECT_EQ (strip.bottom, 100);
	EXPECT_EQ (rig.bridge->getFrame ().getHeight (), 112);
	channels[1]->getSelectedValue ()->setValue (1);
	rig.window->redraw ();
	CocoaBaseWindow* platform = uitest::headlessWindowOf (rig.window.get ());
	ASSERT_TRUE (platform);
	EXPECT_EQ (platform->getPixel (90, 50), UColor::getNamedColor (9)) << "the selected strip";
	EXPECT_NE (platform->getPixel (30, 50), UColor::getNamedColor (9)) << "not selected";
	EXPECT_NE (platform->getPixel (8 * 60 - 1, 106), platform->getPixel (8 * 60 - 10, 106)) << "divider before strip 9";
	// The first strip's number stands whole inside the band, clear of the
	// bridge's left edge: nothing but the divider (column 0) in the first
	// columns.
	const uint32 band = platform->getPixel (40, 101);
	auto inkIn = [&] (int32 left, int32 right) { return bandInk (*platform, band, left, right); };
	EXPECT_EQ (inkIn (1, 3), 0) << "the number keeps off the edge";
	EXPECT_GT (inkIn (2, 20), 0) << "strip 1 is numbered";
}

// The band marks groups of eight: a number and a divider at the first strip
// of each (1, 9, 17, ...), each number 4 pixels inside its strip, and no ink
// below any other strip. Drawn as the bridge draws itself (the numbers and
// dividers through a recording device) and on the window's pixels.
TEST (MeterBridge, TheBandMarksEveryEighthStripAndNothingElse)
{
	const struct
	{
		int32 strips;
		std::vector<std::string> numbers;
	} cases[] = {{1, {"1"}}, {8, {"1"}}, {9, {"1", "9"}}, {20, {"1", "9", "17"}}, {25, {"1", "9", "17", "25"}}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.strips << " strips");
		BridgeRig rig (R"(<view size="0,0,36,100"/>)");
		for (int32 i = 0; i < c.strips; i++)
			rig.add (u"C");
		rig.open (-1, 12, false, 112);
		ASSERT_EQ (rig.bridge->countStrips (), c.strips);
		auto stripLeft = [&] (int32 index) { return rig.bridge->getChildAt (index)->getFrame ().left; };

		auto device = adoptPtr (new uitest::RecordingDrawDevice);
		rig.window->setDrawDevice (device.get ());
		rig.bridge->draw (URect (0, 0, rig.bridge->getWidth (), rig.bridge->getHeight ()));
		rig.window->setDrawDevice (nullptr);
		std::vector<std::string> numbers, dividers, expectedDividers;
		for (const std::string& call : device->take ())
			if (call.rfind ("drawStringAt ", 0) == 0)
				numbers.push_back (call.substr (13));
			else if (call.rfind ("moveTo ", 0) == 0)
				dividers.push_back (call.substr (7, call.find (',') - 7));
		std::vector<std::string> expectedNumbers;
		for (size_t n = 0; n < c.numbers.size (); n++)
		{
			const int32 left = stripLeft (int32 (n) * 8);
			expectedNumbers.push_back (c.numbers[n] + " " + std::to_string (left + 4) + ",111");
			expectedDividers.push_back (std::to_string (left - 1));
		}
		EXPECT_EQ (numbers, expectedNumbers);
		EXPECT_EQ (dividers, expectedDividers);

		rig.window->redraw ();
		CocoaBaseWindow* platform = uitest::headlessWindowOf (rig.window.get ());
		ASSERT_TRUE (platform);
		const uint32 band = platform->getPixel (stripLeft (0) + 30, 106);
		for (int32 i = 0; i < c.strips; i++)
		{
			// Clear of the dividers (2 pixels left of a marked strip).
			const int32 ink = bandInk (*platform, band, stripLeft (i) + 2, stripLeft (i) + 34);
			if (i % 8 == 0)
				EXPECT_GT (ink, 0) << "strip " << i + 1 << " is numbered";
			else
				EXPECT_EQ (ink, 0) << "strip " << i + 1 << " is not";
		}
	}
}

// A strip added later is numbered in the band below it at once: the band
// is drawn again with the strips, not only the strips' own frames (the
// ninth track's number stayed away until the window was laid out anew).
TEST (MeterBridge, AStripAddedLaterIsNumberedInTheBandAtOnce)
{
	// Strips of a broad template share the 1000 pixels: 8 of 125, then 9
	// of 111, so the bridge keeps about its width as the ninth comes.
	BridgeRig rig (R"(<view size="0,0,200,100"/>)");
	for (int32 i = 0; i < 8; i++)
		rig.add (u"C");
	rig.open (72, 12, false, 112);
	rig.window->redraw ();
	CocoaBaseWindow* platform = uitest::headlessWindowOf (rig.window.get ());
	ASSERT_TRUE (platform);
	const int32 ninth = 8 * 111;
	const uint32 band = platform->getPixel (ninth + 60, 106);
	auto inkIn = [&] (int32 left, int32 right) { return bandInk (*platform, band, left, right); };
	EXPECT_EQ (inkIn (ninth + 2, ninth + 20), 0) << "no ninth strip yet";
	rig.add (u"C9");
	BridgeRig::flush ();
	ASSERT_EQ (rig.layout ().substr (rig.layout ().size () - 5), "| 999");
	platform->redrawNow (); // the invalidated areas alone
	EXPECT_GT (inkIn (ninth + 2, ninth + 20), 0) << "strip 9 is numbered";
	EXPECT_GT (inkIn (ninth - 2, ninth + 1), 0) << "its divider runs through the band";
}

// A click selects the strip under it, a drag every strip it enters once,
// clamped to the outermost strips; a secondary click selects nothing; the
// band clamps into the strips above it.
TEST (MeterBridge, ClickAndDragSelectChannels)
{
	BridgeRig rig;
	for (const char16* name : {u"C1", u"C2", u"C3", u"C4", u"C5", u"C6"})
		rig.add (name);
	rig.open (-1, 12);
	rig.drag ({UPoint (30, 50)});
	EXPECT_EQ (rig.receiver->selected, (std::vector<std::string>{"C1"}));

	rig.receiver->selected.clear ();
	rig.drag ({UPoint (30, 50), UPoint (40, 50), UPoint (90, 50), UPoint (150, 60), UPoint (210, 60), UPoint (270, 40)});
	EXPECT_EQ (rig.receiver->selected, (std::vector<std::string>{"C1", "C2", "C3", "C4", "C5"}));

	rig.receiver->selected.clear ();
	rig.drag ({UPoint (330, 50), UPoint (900, 50), UPoint (-50, 50)});
	EXPECT_EQ (rig.receiver->selected, (std::vector<std::string>{"C6", "C1"})) << "beyond the ends: the outermost strips";

	rig.receiver->selected.clear ();
	rig.drag ({UPoint (70, 108)});
	EXPECT_EQ (rig.receiver->selected, (std::vector<std::string>{"C2"})) << "the band selects the strip above";

	rig.receiver->selected.clear ();
	rig.drag ({UPoint (30, 50)}, kRightButton);
	EXPECT_TRUE (rig.receiver->selected.empty ());
}

// A strip's fader takes its own drags; beside it the strip still selects.
TEST (MeterBridge, AStripsFaderTakesItsDragsTheRestSelects)
{
	BridgeRig rig (R"(<view size="0,0,60,100"/><slider name="volume" style="vertical" size="36,0,20,100"/>)");
	rig.add (u"C1");
	rig.add (u"C2");
	rig.open ();
	ASSERT_EQ (rig.bridge->countStrips (), 2);
	rig.drag ({UPoint (46, 20), UPoint (46, 60), UPoint (106, 60)});
	EXPECT_TRUE (rig.receiver->selected.empty ()) << "the fader's drag";
	rig.drag ({UPoint (10, 20), UPoint (70, 20)});
	EXPECT_EQ (rig.receiver->selected, (std::vector<std::string>{"C1", "C2"}));
}

// The tooltip names the channel, with its mixer index while that is enabled.
TEST (MeterBridge, TooltipNamesTheChannel)
{
	BridgeRig rig;
	rig.add (u"Kick");
	BridgeChannel* snare = rig.add (u"Snare");
	rig.open ();
	EXPECT_TRUE (rig.bridge->hasTooltip ());
	String text;
	rig.bridge->getTooltipAt (text, UPoint (10, 10));
	EXPECT_EQ (std::string (text.text8 ()), "Kick");
	snare->getMixerIndexValue ()->setValue (2);
	snare->getMixerIndexValue ()->setEnabled (true);
	rig.bridge->getTooltipAt (text, UPoint (70, 10));
	EXPECT_EQ (std::string (text.text8 ()), "2 - Snare");
	rig.bridge->getTooltipAt (text, UPoint (500, 10));
	EXPECT_TRUE (text.isEmpty ());
}

// The shipped skin's main window: the main controller makes the bridge of
// the view "MeterBridge" with its properties on the program's mixer, and a
// new project's tracks get their strips when the program has a mixer.
TEST (LiveMeterBridge, TheMainWindowShowsAStripPerTrack)
{
	livetest::MainRun run;
	const std::string concert = run.projectFolder ("Concert");
	run.chooser.answers = {concert};
	run.script.add ([&] {
		VXMainController* main = run.main ();
		if (!main)
			return false;
		EXPECT_NE (run.application->newDocument (0), nullptr);
		return true;
	});
	struct BridgeFilter : UViewFilter
	{
		using UViewFilter::matches;
		bool matches (UView* view) const override { return FCast<MeterBridgeView> (view) != nullptr; }
	};
	auto findBridge = [] () -> MeterBridgeView* {
		BridgeFilter filter;
		UWindow* window = UDesktop::instance ()->getMainWindow ();
		return window ? FCast<MeterBridgeView> (window->findView (&filter, true)) : nullptr;
	};
	run.script.add ([&] {
		MeterBridgeView* bridge = findBridge ();
		EXPECT_TRUE (bridge);
		if (bridge)
		{
			EXPECT_EQ (bridge->getIndexBorder (), 14) << "the shipped skin's index band";
			EXPECT_TRUE (bridge->isIndexBorderTop ()) << "a heading over the strips, not on the window's foot";
			// Its scroll bar only while the strips overflow (a bar with
			// nothing to scroll drew lone arrows in the window's corners),
			// the bridge taking the bar's room and its strips the bridge's
			// height less the band.
			UView* container = bridge->getParent ();
			auto* scroller = container ? FCast<UScrollView> (container->getParent ()) : nullptr;
			EXPECT_TRUE (scroller);
			if (scroller && container)
			{
				const bool overflows = bridge->getWidth () > container->getWidth ();
				EXPECT_EQ (scroller->getHorizontalBar () != nullptr, overflows);
				EXPECT_EQ (bridge->getHeight (), container->getHeight ()) << "the bridge takes the bar's room";
				for (int32 i = 0; i < bridge->countStrips (); i++)
				{
					const URect& strip = bridge->getStrip (i)->getFrame ();
					EXPECT_EQ (strip.top, 14) << "strip " << i << " below the band";
					EXPECT_EQ (strip.bottom, bridge->getHeight ()) << "strip " << i;
				}
				// The strips end clear of the window's foot.
				UPoint foot (0, bridge->getHeight ());
				bridge->localToWindow (foot);
				UWindow* window = bridge->getWindow ();
				EXPECT_LE (foot.y, (window ? window->getClientRect ().getHeight () : 0) - 4);
			}
		}
		// A track's channel more: the bridge follows at the next delivery.
		if (KPXMixerDevice* mixer = KPXMixerDevice::getInstance ())
		{
			EXPECT_TRUE (mixer->createChannel (90, 1));
		}
		return true;
	});
	run.script.add ([&] {
		MeterBridgeView* bridge = findBridge ();
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		EXPECT_TRUE (mixer);
		if (!bridge || !mixer)
			return true;
		EXPECT_EQ (bridge->countStrips (), mixer->getAudioChannelCount ()) << "one strip per track";
		EXPECT_GT (bridge->countStrips (), 0);
		// Each strip meters its channel from the meter bitmaps, coloured by
		// the edition's set of the channel scale.
		struct MeterFilter : UViewFilter
		{
			using UViewFilter::matches;
			bool matches (UView* view) const override { return FCast<KpxMeterScale> (view) != nullptr; }
		};
		MeterFilter meters;
		auto* meter = bridge->countStrips () > 0 ? FCast<KpxMeterScale> (bridge->getStrip (0)->findView (&meters, true))
		                                         : nullptr;
		EXPECT_TRUE (meter);
		if (meter)
		{
			EXPECT_TRUE (meter->hasBitmapMeters ());
			EXPECT_GT (meter->countChildren (), 0);
			EXPECT_NE (FCast<KpxChannelMeterBitmapScale> (meter->getChildAt (0)), nullptr);
			// A meter's own click (the bridge keeps clicks on its strips)
			// switches meter hold on; with hold on it resets every channel's
			// held maxima and leaves hold on, as the meter settings are not
			// kept.
			UValue* hold = mixer->getParameterValue (KPXMixerDevice::kMeterHoldTag);
			KPXChannel* track = mixer->getChannelOfKind (1, 0);
			auto* held = track ? FCast<UFloatValue> (static_cast<FObject*> (track->getValueByPath ("meterMax0")))
			                   : nullptr;
			EXPECT_TRUE (hold && held);
			if (hold && held)
			{
				EXPECT_EQ (hold->getValue (), 0);
				held->setFloat (0.5f);
				EXPECT_TRUE (meter->onMouseDown (UPoint (1, 1)));
				EXPECT_EQ (hold->getValue (), 1) << "hold switched on";
				EXPECT_FLOAT_EQ (held->getFloat (), 0.5f) << "no reset while hold was off";
				EXPECT_TRUE (meter->onMouseDown (UPoint (1, 1)));
				EXPECT_EQ (hold->getValue (), 1) << "hold stays on";
				EXPECT_FLOAT_EQ (held->getFloat (), 0.0f) << "held maximum reset";
				hold->setValue (0);
			}
		}
		CBreakPointSet* colours = MeterBitmapProvider::instance ()->getDefinition ().findSet (1001, false);
		EXPECT_TRUE (colours);
		if (colours && colours->size () == 3)
		{
			auto* first = FCast<CDualColorBreakPoint> (colours->pointAt (0));
			EXPECT_TRUE (first && first->getFirstColor ().getARGB () == 0xFFFF2F00u);
			EXPECT_NEAR (colours->pointAt (1)->getPosition (), 1.0 - meterLevelFromDb (1001, -18.0), 1e-6);
		}
		else
			ADD_FAILURE () << "the edition's three points";
		return true;
	});
	EXPECT_TRUE (run.run ());
}
