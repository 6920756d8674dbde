/*
 * Runs the browser object and the link view on the headless platform and compares the links that
 * platform recorded as opened. Calls made directly on the browser show up at once, while clicks
 * are posted, so those tests run some ticks before they look. The browser instance is process-wide
 * state: a test that installs one takes it away again at its end.
 */
#include "ui/views/ulinkview.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/ualert.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uhtmlbrowser.h"
#include "ui/app/uitestsupport.h"
#include "ui/desktop/uwindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

int32 linkAlerts = 0;
// Counts the alert and posts its close, so the alert goes away without a user.
void linkAlertSeen (UWindow* window)
{
	linkAlerts++;
	UWindow::postClose (window);
}

/** Takes the links whose text starts with "x-". */
struct LinkDelegate : IHTMLBrowserDelegate
{
	std::vector<std::u16string> taken;
	bool openLink (const char16* link) override
	{
		if (std::u16string (link).rfind (u"x-", 0) != 0)
			return false;
		taken.push_back (link);
		return true;
	}
};

} // namespace

TEST (GHTMLBrowser, MailAddressesAndMailLinks)
{
	struct AddressCase
	{
		const char16* text;
		bool valid;
	} addresses[] = {
	    {u"a@b", true},        {u"take@studio.example", true}, {u"a@b.", false}, {u"@b.org", false},
	    {u"a@", false},        {u"plain", false},              {u"", false},     {nullptr, false},
	    {u"a@b.c.d", true},
	};
	// The null entry needs its own label, since a String is built from the text for the failure
	// output.
	for (const AddressCase& c : addresses)
		EXPECT_EQ (GHTMLBrowser::isValidMailAddress (c.text), c.valid) << (c.text ? String (c.text).text8 () : "null");

	EXPECT_EQ (GHTMLBrowser::composeMail (u"mailto:a@b.org", nullptr, nullptr), "mailto:a@b.org") << "no second prefix";
	EXPECT_EQ (GHTMLBrowser::composeMail (u"a@b.org", u"Take 3", nullptr), "mailto:a@b.org?subject=Take%203");
	// The line break becomes %0A, the colon %3A and the at sign %40, so the text stays inside the
	// body field.
	EXPECT_EQ (GHTMLBrowser::composeMail (u"a@b.org", u"Hi", u"x\nBcc: c@d"),
	           "mailto:a@b.org?subject=Hi&body=x%0ABcc%3A%20c%40d")
	    << "fields are escaped, so no header can be added";
	EXPECT_EQ (GHTMLBrowser::composeMail (nullptr, nullptr, nullptr), "mailto:");
}

TEST (GHTMLBrowser, OpensLinksFilesAndTellsOfMissingOnes)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	GHTMLBrowser browser;
	LinkDelegate delegate;
	browser.setDelegate (&delegate);
	EXPECT_TRUE (browser.openLink (u"x-private:take"));
	EXPECT_TRUE (browser.openLink (u"https://example.org/manual"));
	EXPECT_TRUE (browser.openLink (u"javascript:alert(1)")) << "answers true, opens nothing";
	// The script link is missing here, and also from the opened links compared at the end: neither
	// the delegate nor the platform got it.
	EXPECT_EQ (delegate.taken, (std::vector<std::u16string> {u"x-private:take"}));

	const std::string folder = (scope.root () / "docs").string ();
	std::filesystem::create_directory (folder);
	EXPECT_TRUE (browser.openFile (String (folder.c_str ()).text16 (), u"intro"));
	// The observer and the counter outlive this test, so the counter starts from 0 and the
	// observer is removed right after the failing call.
	setAlertObserver (linkAlertSeen);
	linkAlerts = 0;
	EXPECT_FALSE (browser.openFile (u"/nonexistent/velora/manual.html", nullptr));
	EXPECT_EQ (linkAlerts, 1);
	setAlertObserver (nullptr);
	// The link taken by the delegate did not reach the platform. The folder is opened with a slash
	// before the "#intro" anchor.
	EXPECT_EQ (HeadlessServices::getOpenedLinks (),
	           (std::vector<std::string> {"https://example.org/manual", "file://" + folder + "/#intro"}));
}

TEST (ULinkView, AClickPostsTheLinkToTheBrowser)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	GHTMLBrowser browser;
	// The instance is a local object here, so the pointer has to be cleared before the test
	// returns.
	GHTMLBrowser::setInstance (&browser);
	auto web = adoptPtr (ULinkView::createTextLink (URect (10, 10, 200, 30), u"%url", u"https://example.org"));
	EXPECT_EQ (web->getName (), String (u"https://example.org"));
	EXPECT_EQ (web->getTooltipText (), String (u"https://example.org"));
	EXPECT_GT (web->getFrame ().getWidth (), 0);
	auto mail = adoptPtr (new ULinkView (URect (0, 0, 50, 20), u"mailto:a@b.org"));
	EXPECT_TRUE (web->onMouseDown (UPoint (1, 1)));
	EXPECT_TRUE (mail->onMouseDown (UPoint (1, 1)));
	EXPECT_TRUE (HeadlessServices::getOpenedLinks ().empty ()) << "posted, not yet delivered";
	// Delivers both posted messages, in the order of the clicks. The mail address left the view
	// without its prefix and is opened with it again.
	scope.platform ().runTicks (2);
	EXPECT_EQ (HeadlessServices::getOpenedLinks (),
	           (std::vector<std::string> {"https://example.org", "mailto:a@b.org"}));
	// A null address is stored as an empty string, which sends the click to the base class.
	auto empty = adoptPtr (new ULinkView (URect (0, 0, 50, 20), nullptr));
	EXPECT_FALSE (empty->onMouseDown (UPoint (1, 1)));
	GHTMLBrowser::setInstance (nullptr);
}

TEST (ULinkView, MailPrefixIsCaseSensitiveAndEmptyAddressesOpenNothing)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	GHTMLBrowser::createInstance ();
	GHTMLBrowser* browser = GHTMLBrowser::getInstance ();
	ASSERT_NE (browser, nullptr);
	GHTMLBrowser::createInstance ();
	EXPECT_EQ (GHTMLBrowser::getInstance (), browser) << "one browser per process";

	// Created with a null address and a short text, whose width is compared with that of a longer
	// text below.
	auto link = adoptPtr (ULinkView::createTextLink (URect (0, 0, 10, 10), u"Write to us", nullptr));
	link->setAddress (u"MAILTO:a@b.org");
	EXPECT_EQ (link->getTooltipText (), String (u"MAILTO:a@b.org"));
	const int32 shortWidth = link->getFrame ().getWidth ();
	link->setText (u"Write to the studio team");
	EXPECT_GT (link->getFrame ().getWidth (), shortWidth) << "a text link is sized to its text";
	EXPECT_TRUE (link->onMouseDown (UPoint (1, 1)));
	link->setAddress (u"www.example.org");
	EXPECT_TRUE (link->onMouseDown (UPoint (1, 1)));
	scope.platform ().runTicks (2);
	// "MAILTO:" is no mail prefix: the whole text goes as "openURL" and is
	// opened as it is (a mail message would have lost the prefix); the
	// address without a scheme is a web one.
	EXPECT_EQ (HeadlessServices::getOpenedLinks (),
	           (std::vector<std::string> {"MAILTO:a@b.org", "http://www.example.org"}));

	// The browser answers 1 for its two message names even when there is nothing to open, and 0
	// for a name it does not know.
	FMessage open ("openURL");
	EXPECT_EQ (browser->handleMessage (&open), 1) << "consumed without an address";
	FMessage mail ("mailTo");
	mail.setText ("address", u"");
	EXPECT_EQ (browser->handleMessage (&mail), 1);
	FMessage other ("somethingElse");
	EXPECT_EQ (browser->handleMessage (&other), 0);
	// Still the two links from the clicks: the three direct messages opened nothing.
	EXPECT_EQ (HeadlessServices::getOpenedLinks ().size (), 2u);

	EXPECT_TRUE (GHTMLBrowser::releaseInstance ());
	EXPECT_EQ (GHTMLBrowser::getInstance (), nullptr);
	// The view looks the browser up on each click and keeps no pointer to it, so it may outlive
	// the browser.
	EXPECT_FALSE (link->onMouseDown (UPoint (1, 1))) << "after shut-down a click is a plain view's";
	// Releasing with no instance left also answers true.
	EXPECT_TRUE (GHTMLBrowser::releaseInstance ());
}
