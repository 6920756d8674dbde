#include "ui/views/utooltiphandler.h"

#include "core/iptr.h"
#include "platform/headless/headlesseventhandler.h"
#include "platform/headless/headlessservices.h"
#include "storage/fnpath.h"
#include "ui/app/ualert.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/graphics/graphicsfactory.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/uscheme.h"
#include "ui/views/uviewtestsupport.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>

namespace
{

std::string tipsOf (const char* body)
{
	return std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><tips>") + body + "</tips>";
}

int32 tipAlerts = 0;

void tipAlertSeen (UWindow* window)
{
	tipAlerts++;
	UWindow::postClose (window);
}

bool parseTips (const std::string& text, UTipExItemTable& items, String* error = nullptr)
{
	String ignored;
	return UTipexXmlHandler::parse (text.data (), (int32)text.size (), items, error ? *error : ignored);
}

} // namespace

// The tips file: entries, link items, the keyCode flag, what is skipped and
// what breaks the file.
TEST (ToolTipFile, ReadsTipsAndLinkItems)
{
	UTipExItemTable items;
	ASSERT_TRUE (parseTips (tipsOf (R"(
	  <tip ID="mute"><title> Mute </title><brief>Silences the track.</brief><link>mute.html</link>
	    <dynamic style="keyCode"/></tip>
	  <tip><title>no id</title></tip>
	  <link ID="manual">  manual.html </link>
	  <link ID="empty">   </link>
	  <tip ID="grüße"><title>Grüße</title><other>ignored</other></tip>
	  <tip ID="mute"><title>second</title></tip>)"),
	                        items));
	ASSERT_EQ (items.size (), 3u);
	const UTipExItem& mute = *items.at ("mute");
	EXPECT_EQ (mute.title, String ("Mute")) << "trimmed; the first of an ID stays";
	EXPECT_EQ (mute.brief, String ("Silences the track."));
	EXPECT_EQ (mute.link, String ("mute.html"));
	EXPECT_EQ (mute.flags, UTipExItem::kKeyCode);
	EXPECT_EQ (items.at ("manual")->flags, UTipExItem::kLinkItem);
	EXPECT_EQ (items.at ("manual")->link, String ("manual.html"));
	String umlaut;
	umlaut.assignUtf8 ("Gr\xC3\xBC\xC3\x9F" "e");
	EXPECT_EQ (items.at ("grüße")->title, umlaut) << "UTF-8";
	EXPECT_EQ (items.count ("empty"), 0u) << "an empty link item is dropped";

	struct Case
	{
		const char* what;
		std::string text;
	} broken[] = {{"a tip inside a tip", tipsOf (R"(<tip ID="a"><tip ID="b"/></tip>)")},
	              {"not well-formed", tipsOf ("<tip ID=\"a\"><title>x</tip>")},
	              {"no document", ""}};
	for (const Case& c : broken)
	{
		UTipExItemTable none;
		String error;
		EXPECT_FALSE (parseTips (c.text, none, &error)) << c.what;
		EXPECT_FALSE (error.isEmpty ()) << c.what;
	}
}

// Shortcut words of the first bracketed group become the user's key names.
TEST (ToolTipText, ShortcutWordsAreRewritten)
{
	String option, shift;
	UKeyCode (0, 0, kOptionModifier).toString (option, true, true);
	UKeyCode (0, 0, kShiftModifier).toString (shift, true, true);
	struct Case
	{
		const char16* text;
		std::u16string expected;
	} cases[] = {
	    {u"Mute [ALT+CLICK]", std::u16string (u"Mute <") + option.text16 () + u"+Click>"},
	    {u"Solo [shift]", std::u16string (u"Solo <") + shift.text16 () + u">"},
	    {u"Plain", u"Plain"},
	    {u"Open [ALT", u"Open [ALT"},
	    {u"Group [none]", u"Group [none]"},
	    {u"Two [ALT] [ALT]", std::u16string (u"Two <") + option.text16 () + u"> [ALT]"},
	};
	for (const Case& c : cases)
	{
		String text;
		text.assign (c.text);
		UToolTipHandler::rewriteShortcuts (text);
		EXPECT_EQ (std::u16string (text.text16 ()), c.expected) << String (c.text).text8 ();
	}
}

namespace
{

// A 300 x 200 window with a plain-tip view, an extended-tip view and a view
// without tip; the handler fresh for each test.
class ToolTipTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {1};
	vdtest::TempFolder folder;
	IPtr<uitest::TestWindow> window;
	UView* plain = nullptr;
	UView* extended = nullptr;

	void SetUp () override
	{
		window = uitest::openFilledWindow (URect (100, 100, 400, 300), 0xFF202020u, u"Tips");
		plain = new UView (URect (10, 10, 110, 40));
		plain->setTooltip (u"Mute [ALT+CLICK]");
		extended = new UView (URect (150, 10, 250, 60));
		extended->setString (UView::kTipexID, "mute");
		window->addView (plain);
		window->addView (extended);
		window->addView (new UView (URect (10, 100, 110, 150)));
	}
	void TearDown () override
	{
		UToolTipHandler::releaseInstance ();
		if (window->isOpen ())
			window->doClose ();
	}
	CocoaBaseWindow* platform () { return uitest::headlessWindowOf (window.get ()); }
	void moveTo (int32 x, int32 y)
	{
		const int32 point[2] = {x, y};
		window->handleMouseEvent (UWindow::kMouseMoved, point, 0, 0);
	}
	void writeTips (const char* language, const std::string& text)
	{
		std::filesystem::create_directories (folder.path () / language);
		std::ofstream (folder.path () / language / "tipex.xml") << text;
	}
	bool load ()
	{
		FNPath path (String ((folder.path ().string () + "/").c_str ()).text16 (), FPath::kFolder);
		return UToolTipHandler::instance ().loadTips (path);
	}
};

} // namespace

// Plain tips show through the window's native tooltip and go when the mouse
// leaves, clicks, or the view goes; switched off nothing shows.
TEST_F (ToolTipTest, PlainTipsShowThroughTheWindowAndGo)
{
	UToolTipHandler& handler = UToolTipHandler::instance ();
	moveTo (20, 20);
	EXPECT_EQ (platform ()->getToolTipView (), plain);
	EXPECT_EQ (std::u16string (platform ()->getToolTipText ().text16 ()).substr (0, 6), u"Mute <");
	EXPECT_EQ (handler.getCurrentView (), plain);
	moveTo (20, 120);
	EXPECT_EQ (platform ()->getToolTipView (), nullptr) << "a view without tip";
	EXPECT_EQ (handler.getCurrentView (), nullptr);

	moveTo (20, 20);
	handler.onMouseDown (window.get (), 1);
	EXPECT_EQ (platform ()->getToolTipView (), nullptr) << "a click hides";
	EXPECT_EQ (handler.getCurrentView (), plain) << "but remembers the view";
	moveTo (21, 20);
	EXPECT_EQ (platform ()->getToolTipView (), nullptr) << "the same tip is not shown again";

	moveTo (20, 120);
	moveTo (20, 20);
	window->removeView (plain);
	plain->release ();
	EXPECT_EQ (handler.getCurrentView (), nullptr) << "a view that goes is forgotten";

	handler.setEnabled (false);
	auto* other = new UView (URect (10, 10, 110, 40));
	other->setTooltip (u"Solo");
	window->addView (other);
	moveTo (20, 21);
	EXPECT_EQ (platform ()->getToolTipView (), nullptr);
	handler.setEnabled (true);
	moveTo (20, 22);
	EXPECT_EQ (platform ()->getToolTipView (), other);
}

// Typing dismisses a tip as a click does (the view stays the current one,
// so the tip shows again only over another view): a plain tip and an open
// extended tip both go at the first key the controller routes.
TEST_F (ToolTipTest, TypingDismissesTheTip)
{
	UToolTipHandler& handler = UToolTipHandler::instance ();
	moveTo (20, 20);
	ASSERT_EQ (platform ()->getToolTipView (), plain);
	controller.dispatchKeyDown (UKeyCode ('5', 0, 0));
	EXPECT_EQ (platform ()->getToolTipView (), nullptr) << "a key hides";
	EXPECT_EQ (handler.getCurrentView (), plain);
	moveTo (21, 20);
	EXPECT_EQ (platform ()->getToolTipView (), nullptr) << "not shown again over the same view";

	writeTips ("us", tipsOf (R"(<tip ID="mute"><title>Mute</title><brief>Silences the track.</brief></tip>)"));
	ASSERT_TRUE (load ());
	handler.setShowDelay (0);
	moveTo (160, 20);
	ASSERT_NE (handler.getTipWindow (), nullptr);
	controller.dispatchKeyDown (UKeyCode ('5', 0, 0));
	EXPECT_EQ (handler.getTipWindow (), nullptr) << "the extended tip closes";
}

// A plain tip hands the window the scheme's tip colours (the skin's
// "tooltipback" and "tooltipfore"): the desktop's tip window used fixed
// colours of its own.
TEST_F (ToolTipTest, PlainTipsTakeTheSchemesTipColours)
{
	UToolTipHandler::instance ();
	auto scheme = IPtr<UScheme>::adopt (new UScheme);
	scheme->setColor (UScheme::findColorIndex ("tooltipback"), UColor (0xFFF3E9B5u), 0);
	scheme->setColor (UScheme::findColorIndex ("tooltipfore"), UColor (0xFF1A1A1Au), 0);
	IPtr<UScheme> previous = sharePtr (UScheme::getCurrent ());
	UScheme::setCurrent (scheme.get ());
	moveTo (20, 20);
	UScheme::setCurrent (previous.get ());
	EXPECT_EQ (platform ()->getToolTipView (), plain);
	EXPECT_EQ (platform ()->getToolTipBack (), 0xFFF3E9B5u);
	EXPECT_EQ (platform ()->getToolTipFore (), 0xFF1A1A1Au);
}

// With the live translator installed a plain tip goes through it, with the
// view and the point in the view, and shows what it answers; the handler
// keeps the view's own text, so the next move does not show it again.
TEST_F (ToolTipTest, PlainTipsPassTheLiveTranslator)
{
	struct Live : IRealtimeTranslator
	{
		std::vector<std::pair<UView*, std::pair<int32, int32>>> noted;
		const char16* translateText (const char16* text) override { return text; }
		const char16* translateDrawnText (UDrawDevice*, const char16* text, const URect&) override { return text; }
		int32 getStringWidth (const UFont&, const char16*) override { return 0; }
		void getStringExtent (const UFont&, const char16*, URect&) override {}
		const char16* noteFeedback (const char16* text, UView*, const UPoint&) override { return text; }
		void beginMenu (UMenu*) override {}
		void endMenu () override {}
		const char16* noteTooltip (const char16*, UView* view, const UPoint& where) override
		{
			noted.push_back ({view, {where.x, where.y}});
			return u"Stumm";
		}
	} live;
	UToolTipHandler& handler = UToolTipHandler::instance ();
	IRealtimeTranslator* previous = std::exchange (IRealtimeTranslator::instance, &live);
	moveTo (20, 25);
	moveTo (21, 25);
	IRealtimeTranslator::instance = previous;
	EXPECT_EQ (std::u16string (platform ()->getToolTipText ().text16 ()), u"Stumm");
	ASSERT_EQ (live.noted.size (), 1u) << "noted once per tip";
	EXPECT_EQ (live.noted[0].first, plain);
	EXPECT_EQ (live.noted[0].second, (std::pair<int32, int32> (10, 15))) << "in the view's coordinates";
	EXPECT_EQ (std::u16string (handler.getCurrentText ().text16 ()).substr (0, 6), u"Mute <");
}

// The tips folder: the language folder, else "us"; a malformed file gives
// the alert and no extended tips.
TEST_F (ToolTipTest, TipsLoadFromTheLanguageFolder)
{
	EXPECT_FALSE (load ()) << "no language folder";
	writeTips ("us", tipsOf (R"(<tip ID="mute"><title>Mute</title></tip>)"));
	ASSERT_TRUE (load ());
	UToolTipHandler& handler = UToolTipHandler::instance ();
	EXPECT_EQ (handler.getItems ().size (), 1u);
	EXPECT_EQ (std::string (handler.getBaseUrl ().text8 ()).substr (0, 8), "file:///");
	UTipExItem* item = handler.getItem (extended);
	ASSERT_NE (item, nullptr);
	EXPECT_EQ (handler.getItem (extended), item) << "remembered in the view";
	EXPECT_EQ (handler.getItem (plain), nullptr);

	// "More...": the link under the tips folder through the link opener.
	UTipExItem linked;
	linked.link.assign ("mute.html");
	EXPECT_TRUE (handler.openLink (&linked));
	ASSERT_FALSE (HeadlessServices::getOpenedLinks ().empty ());
	const std::string opened = HeadlessServices::getOpenedLinks ().back ();
	EXPECT_EQ (opened.substr (opened.size () - 13), "/us/mute.html");
	EXPECT_FALSE (handler.openLink (item)) << "no link";

	setAlertObserver (tipAlertSeen);
	tipAlerts = 0;
	writeTips ("us", tipsOf (R"(<tip ID="a"><tip ID="b"/></tip>)"));
	EXPECT_FALSE (load ());
	setAlertObserver (nullptr);
	EXPECT_EQ (tipAlerts, 1);
	EXPECT_TRUE (handler.getItems ().empty ()) << "extended tips stay off";
	EXPECT_TRUE (handler.getBaseUrl ().isEmpty ());
}

// An extended tip waits for its delay on the virtual clock, opens as a
// popup below the view and closes itself after its time-out.
TEST_F (ToolTipTest, ExtendedTipsOpenAfterTheirDelayAndCloseThemselves)
{
	writeTips ("us", tipsOf (R"(<tip ID="mute"><title>Mute</title><brief>Silences the track.</brief></tip>)"));
	ASSERT_TRUE (load ());
	UToolTipHandler& handler = UToolTipHandler::instance ();
	HeadlessEventHandler& loop = HeadlessEventHandler::instance ();
	moveTo (160, 20);
	EXPECT_TRUE (handler.isPending ());
	EXPECT_EQ (handler.getTipWindow (), nullptr);
	loop.advance (300);
	EXPECT_EQ (handler.getTipWindow (), nullptr) << "not before 500 ms";
	moveTo (20, 20);
	moveTo (160, 20);
	loop.advance (300);
	EXPECT_EQ (handler.getTipWindow (), nullptr) << "the delay starts again";
	loop.advance (300);
	UWindow* tip = handler.getTipWindow ();
	ASSERT_NE (tip, nullptr);
	EXPECT_TRUE (tip->isOpen ());
	EXPECT_EQ (tip->getFrame ().left, 100 + 160 + 10) << "beside the mouse";
	EXPECT_EQ (tip->getFrame ().top, 100 + 20 + 10);
	moveTo (20, 20);
	EXPECT_EQ (handler.getTipWindow (), nullptr) << "another view: the tip goes";

	// From one extended tip straight to another: at once, below the low view.
	auto* low = new UView (URect (255, 10, 295, 30));
	low->setString (UView::kTipexID, "mute");
	window->addView (low);
	moveTo (160, 20);
	loop.advance (600);
	ASSERT_NE (handler.getTipWindow (), nullptr);
	handler.setAutoClose (1000);
	moveTo (260, 20);
	tip = handler.getTipWindow ();
	ASSERT_NE (tip, nullptr) << "a tip was open: the next opens at once";
	EXPECT_EQ (handler.getCurrentView (), low);
	EXPECT_EQ (tip->getFrame ().top, 100 + 30) << "its top at the low view's bottom";
	loop.advance (1200);
	loop.runTicks (5);
	EXPECT_EQ (handler.getTipWindow (), nullptr) << "closed itself";

	// Another window becoming active hides an open tip.
	moveTo (20, 20);
	moveTo (160, 20);
	loop.advance (600);
	ASSERT_NE (handler.getTipWindow (), nullptr);
	auto other = sharePtr (new uitest::TestWindow (URect (500, 100, 600, 200), 0, u"Other"));
	other->open ();
	other->activateWindow ();
	EXPECT_EQ (handler.getTipWindow (), nullptr) << "hidden by the activation";
	EXPECT_EQ (handler.getCurrentView (), nullptr);
	other->doClose ();
}
