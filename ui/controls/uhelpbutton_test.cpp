#include "platform/headless/headlessservices.h"
#include "ui/app/uapplication.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/app/uonlinehelp.h"
#include "ui/controls/uswitchvariants.h"
#include "ui/controls/utextbutton.h"
#include "values/uvalue.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// A help service whose map knows two topics; links record the pages shown.
struct HelpControlTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	UController controller {1};
	UApplication application {1, "Velora"};
	IPtr<uitest::TestWindow> window =
	    adoptPtr (new uitest::TestWindow (URect (100, 100, 400, 300), UWindow::kWindowStyle, u"W"));

	HelpControlTest () { EXPECT_TRUE (window->open ()); } // views attach as they are added

	void startHelp ()
	{
		const auto help = scope.programFolder () / "Help";
		std::filesystem::create_directories (help);
		std::ofstream (help / "help map.txt") << "<main>\nwindow/windows: windows.html\naudio/fade in: fade.html\n";
		ASSERT_TRUE (UOnlineHelp::loadHelpMap ());
	}
	~HelpControlTest () override { UOnlineHelp::releaseInstance (); }

	std::vector<std::string> pages ()
	{
		std::vector<std::string> names;
		for (const std::string& link : HeadlessServices::getOpenedLinks ())
			names.push_back (link.substr (link.rfind ('/') + 1));
		return names;
	}
};

} // namespace

TEST_F (HelpControlTest, AButtonShowsItsTopicElseTheWindowsOne)
{
	startHelp ();
	auto* withTopic = new UHelpButton (URect (10, 10, 80, 30), nullptr, "audio/fade in");
	auto* without = new UHelpButton (URect (10, 40, 80, 60), nullptr, "");
	window->addView (without);
	window->setHelpIdentifier ("window/windows");
	window->addView (withTopic);
	EXPECT_EQ (String (window->getHelpIdentifier ()), String ("audio/fade in")) << "attached with a topic";
	window->setHelpIdentifier ("window/windows");
	EXPECT_EQ (withTopic->getValue ()->getTargetObject (), static_cast<CmObject*> (withTopic));
	EXPECT_TRUE (withTopic->onMouseDown (UPoint (5, 5)));
	EXPECT_TRUE (without->onMouseDown (UPoint (5, 5)));
	EXPECT_EQ (pages (), (std::vector<std::string> {"fade.html", "windows.html"}));
	window->setHelpIdentifier ("");
	without->onMouseDown (UPoint (5, 5));
	EXPECT_EQ (pages ().size (), 2u) << "no topic anywhere: nothing";
	withTopic->setTopic ("window/windows");
	EXPECT_EQ (String (window->getHelpIdentifier ()), String ("window/windows"));
	EXPECT_EQ (String (without->getName ()), String (u"Help"));
}

TEST_F (HelpControlTest, WithoutAHelpServiceAClickDoesNothing)
{
	auto* button = new UHelpButton (URect (10, 10, 80, 30), u"?", "audio/fade in");
	window->addView (button);
	EXPECT_TRUE (button->onMouseDown (UPoint (5, 5)));
	EXPECT_TRUE (HeadlessServices::getOpenedLinks ().empty ());
	EXPECT_EQ (String (button->getName ()), String (u"?"));
}

TEST_F (HelpControlTest, ASwitchShowsOnlyItsOwnTopicAndSetsTheWindowsEvenEmpty)
{
	startHelp ();
	window->setHelpIdentifier ("window/windows");
	auto* empty = new UHelpSwitch (URect (10, 10, 80, 30), nullptr, "");
	window->addView (empty);
	EXPECT_TRUE (window->getHelpIdentifier ().isEmpty ()) << "an empty topic clears the window's";
	auto* fade = new UHelpSwitch (URect (10, 40, 80, 60), u"Fades", "audio/fade in");
	window->addView (fade);
	EXPECT_EQ (String (window->getHelpIdentifier ()), String ("audio/fade in"));
	// A click in "button" mode moves the value to its maximum.
	empty->getValue ()->setValueAndNotify (empty->getValue ()->getMax ());
	fade->getValue ()->setValueAndNotify (fade->getValue ()->getMax ());
	// The empty topic is shown as itself: not in the map, not "toc".
	EXPECT_EQ (pages (), (std::vector<std::string> {"fade.html"}));
	auto copy = IPtr<UHelpSwitch>::adopt (static_cast<UHelpSwitch*> (fade->clone ()));
	EXPECT_EQ (String (copy->getTopic ()), String ("audio/fade in"));
	EXPECT_TRUE (copy->isTypeOf ("UTextSwitch", true));
}
