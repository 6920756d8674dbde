/*
 * Runs the help service against the headless platform, in the program folder of a HeadlessScope.
 * The tests write real map, manual and index files there, call the service, then compare the
 * opened links and the alert texts with what they expect. The alert observer fills one file-wide
 * list, which the fixture empties before a test, so alert counts add up within one test only.
 * Tests of the help map use the process-wide service, which the fixture releases at the end; tests
 * of manuals and the index make their own on the stack.
 */
#include "ui/app/uonlinehelp.h"

#include "core/fmessage.h"
#include "platform/headless/headlessservices.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"
#include "ui/app/ualert.h"
#include "ui/app/ualertcontroller.h"
#include "ui/app/uapplication.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/desktop/uwindow.h"
#include "ui/menus/umenu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

std::vector<std::u16string> alerts;

// Records the text when the window belongs to an alert controller, and asks for the window to
// close in either case, so no test has to answer an alert.
void alertSeen (UWindow* window)
{
	if (auto* controller = dynamic_cast<UAlertController*> (window->getController ()))
		alerts.emplace_back (controller->getMessage ().text16 ());
	UWindow::postClose (window);
}

void writeFile (const std::filesystem::path& path, const std::string& bytes)
{
	// An ofstream makes no folders, so they must exist first; binary mode keeps the line ends of
	// the test maps as written.
	std::filesystem::create_directories (path.parent_path ());
	std::ofstream (path, std::ios::binary) << bytes;
}

struct OnlineHelpTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	UController controller {1};
	UApplication application {1, "Velora"};
	// Must stay below scope: members are initialised in the order of their declaration, and this
	// path is taken from it.
	std::filesystem::path help = scope.programFolder () / "Help";

	OnlineHelpTest ()
	{
		alerts.clear ();
		setAlertObserver (alertSeen);
	}
	~OnlineHelpTest () override
	{
		setAlertObserver (nullptr);
		// Runs before the members are destroyed, so the service goes while the application and the
		// headless platform still exist.
		UOnlineHelp::releaseInstance ();
	}
	// The answer of loadHelpMap is dropped; a test that cares about it writes the file and calls
	// loadHelpMap itself.
	UOnlineHelp& load (const std::string& map)
	{
		writeFile (help / "help map.txt", map);
		UOnlineHelp::loadHelpMap ();
		return *UOnlineHelp::getInstance ();
	}
	// The space of the folder name "Velora Help" appears as %20, as it does in the links the
	// service opens.
	std::string book () const { return "file://" + (help / "Velora%20Help").string (); }
};

} // namespace

TEST_F (OnlineHelpTest, MapLinesStoreTopicsWithTheirHelpFilePrefix)
{
	// 256 bytes is one more than kMaxEntryBytes, the shortest length that is skipped.
	const std::string longKey (256, 'k'), longValue (256, 'v');
	// Further cases hidden in this text: a comment line with a colon and a CR LF end, an entry on
	// the same line as its help-file tag, and a last line without a line end. The key of 251 bytes
	// is within the limit, so its line can only fail by its value: 3 bytes of prefix and 253 make
	// 256.
	UOnlineHelp& map = load ("// comment: with a colon\r\n"
	                         "<main.help>\n"
	                         "audio/fade in  : fades/fade in.html  \n"
	                         "\tTabbed: tab.html\n"
	                         "audio/fade in: second.html\n"
	                         "<extra.help> window/windows: windows.html\n"
	                         "broken\nkey: \n" +
	                         longKey + ": long.html\n" + "long value: " + longValue + "\n" + std::string (251, 'f') +
	                         ": " + std::string (253, 'x') + "\n" + "last:   end.html");
	EXPECT_EQ (map.getHelpFiles (), (std::vector<std::string> {"main.help", "extra.help"}));
	struct Case
	{
		std::string topic;
		// Null means the topic must not be stored.
		const char* page;
	};
	const Case cases[] = {
	    {"audio/fade in", "[0]fades/fade in.html"}, // inner spaces kept, trailing dropped; first wins
	    {"\tTabbed", "[0]tab.html"},
	    {"window/windows", "[1]windows.html"},
	    {"last", "[1]end.html"},
	    {"broken", nullptr},
	    {"key", nullptr},
	    {longKey, nullptr},                          // a key over 255 bytes: skipped, not cut
	    {"long value", nullptr},                     // so is a value
	    {std::string (251, 'f'), nullptr},           // 253 bytes + the prefix "[1]" is too long
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.topic);
		const char* stored = map.lookUp (c.topic.c_str ());
		// Null is turned into "(none)" on both sides, because a std::string must not be made from
		// a null pointer.
		EXPECT_EQ (stored ? std::string (stored) : std::string ("(none)"), c.page ? c.page : "(none)");
	}
	// Four topics are found above; the count also shows that neither the comment line nor a
	// skipped line was stored under some other key.
	EXPECT_EQ (map.countEntries (), 4);
}

TEST_F (OnlineHelpTest, AColonInAValueStopsTheMapAndKeepsEarlierEntries)
{
	writeFile (help / "help map.txt", "<h>\na: a.html\nb: http://x\nc: c.html\n");
	EXPECT_FALSE (UOnlineHelp::loadHelpMap ());
	UOnlineHelp& map = *UOnlineHelp::getInstance ();
	EXPECT_NE (map.lookUp ("a"), nullptr);
	EXPECT_EQ (map.lookUp ("b"), nullptr);
	EXPECT_EQ (map.lookUp ("c"), nullptr);
}

TEST_F (OnlineHelpTest, TopicsOpenPagesOfTheBookOnly)
{
	load ("<main>\n"
	      "audio/fade in: fades/fade in.html#top\n"
	      "<second>\n"
	      "window/windows: windows.html\n"
	      "escape: ../../../../etc/passwd\n"
	      "rooted: /etc/passwd\n");
	// Hides the fixture's path of the same name within this test; book () still uses the path.
	UOnlineHelp& help = *UOnlineHelp::getInstance ();
	EXPECT_TRUE (help.showHelp ("audio/fade in"));
	EXPECT_TRUE (help.showHelp ("window/windows")); // prefix removed
	EXPECT_TRUE (help.showHelp ("toc"));
	EXPECT_FALSE (help.showHelp ("not in the map"));
	EXPECT_TRUE (help.showHelp ("escape")) << "answers as the viewer does, opens nothing";
	EXPECT_TRUE (help.showHelp ("rooted"));
	// Five calls answered true but three links are expected: "escape" and "rooted" leave none. The
	// "#top" stays a fragment and is not escaped, and "toc", which the map does not list, opens
	// the book's folder itself.
	EXPECT_EQ (HeadlessServices::getOpenedLinks (),
	           (std::vector<std::string> {book () + "/pgs/fades/fade%20in.html#top", book () + "/pgs/windows.html",
	                                      book () + "/"}));
	EXPECT_TRUE (alerts.empty ());
}

TEST_F (OnlineHelpTest, WithoutAMapEveryTopicAlerts)
{
	UOnlineHelp::loadHelpMap (); // no file: no help files
	// The same topic opens the book when a map is loaded; here it fails because no help file is
	// known.
	EXPECT_FALSE (UOnlineHelp::getInstance ()->showHelp ("toc"));
	ASSERT_EQ (alerts.size (), 1u);
	EXPECT_EQ (alerts[0], u"Could not find the manual !\n");
	EXPECT_TRUE (HeadlessServices::getOpenedLinks ().empty ());
}

TEST_F (OnlineHelpTest, ManualsOpenInTheLanguageOrPlainOrAlert)
{
	const std::filesystem::path docs = scope.programFolder () / "documentation";
	ULocale::instance ().setLanguage (ULocale::findLanguageCode ("de"));
	UOnlineHelp help;
	EXPECT_FALSE (help.openManual (u"Operation Manual", nullptr, true));
	EXPECT_TRUE (alerts.empty ()) << "checkOnly shows nothing";
	EXPECT_FALSE (help.openManual (u"Operation Manual", nullptr, false));
	ASSERT_EQ (alerts.size (), 1u);
	// The alert names the plain file, not the "_de" one that is tried first.
	EXPECT_EQ (alerts[0], u"Could not find the manual !\n" +
	                          std::u16string (String ().assign ((docs / "Operation Manual.pdf").string ().c_str ())
	                                              .text16 ()));
	// The plain manual is written first, so the first call has to fall back to it; once the German
	// one exists beside it, that one is preferred.
	writeFile (docs / "Operation Manual.pdf", "%PDF");
	EXPECT_TRUE (help.openManual (u"Operation Manual", nullptr, false));
	writeFile (docs / "Operation Manual_de.pdf", "%PDF");
	EXPECT_TRUE (help.openManual (u"Operation Manual", nullptr, false));
	const std::string base = "file://" + docs.string ();
	EXPECT_EQ (HeadlessServices::getOpenedLinks (),
	           (std::vector<std::string> {base + "/Operation%20Manual.pdf", base + "/Operation%20Manual_de.pdf"}));
}

TEST_F (OnlineHelpTest, TheDocumentationIndexBuildsTheMenuByConditionAndLanguage)
{
	const std::filesystem::path docs = scope.programFolder () / "documentation";
	writeFile (docs / "ops_de.pdf", "%PDF");
	writeFile (docs / "ops.pdf", "%PDF");
	// Three of the six documents' worth of cases survive: "MAC" fails its condition and the empty
	// file name is left out. "Gone" keeps its main title because the file of its German
	// translation does not exist, yet it stays in the list although its own file is missing too.
	writeFile (docs / "helpdocuments.xml",
	           "<docs><group>"
	           "<doc file=\"ops.pdf\" title=\"Operation\"><translation id=\"de\" file=\"ops_de.pdf\" "
	           "title=\"Bedienung\"/><translation id=\"fr\" file=\"ops.pdf\" title=\"Mode\"/></doc></group>"
	           "<doc condition=\"MAC\" file=\"mac.pdf\" title=\"Mac only\"/>"
	           "<doc condition=\"Edition:Live\" file=\"live.pdf\" title=\"Live\"/>"
	           "<doc file=\"missing.pdf\" title=\"Gone\"><translation id=\"de\" file=\"nope.pdf\" title=\"Weg\"/></doc>"
	           "<doc file=\"\" title=\"No file\"/>"
	           "</docs>");
	ULocale::instance ().setLanguage (ULocale::findLanguageCode ("de"));
	UOnlineHelp help;
	// True means the condition fails, so "MAC" is left out and "Edition:Live" is kept.
	auto fails = [] (const char8* condition) { return std::string (condition) != "Edition:Live"; };
	auto menu = IPtr<UMenu>::adopt (help.buildDocumentationMenu (nullptr, fails));
	ASSERT_TRUE (menu);
	ASSERT_EQ (menu->countItems (), 3);
	EXPECT_EQ (String (menu->getItem (0)->getTitle ()), String (u"Bedienung"));
	EXPECT_EQ (String (menu->getItem (1)->getTitle ()), String (u"Live"));
	EXPECT_EQ (String (menu->getItem (2)->getTitle ()), String (u"Gone"));
	for (int32 i = 0; i < 3; i++)
		EXPECT_TRUE (menu->getItem (i)->updateEnabled ()) << "each document can be chosen: " << i;
	// Building the menu has already read the index.
	EXPECT_FALSE (help.loadDocumentation (nullptr, fails)) << "read once";

	struct Case
	{
		int64 tag;
		size_t alertsAfter;
	};
	// The alert counts are running totals. Tag 0 opens ops_de.pdf, tag 2 alerts because its file
	// is missing, and tag 7 lies past the three entries and does nothing; the message counts as
	// handled each time.
	for (const Case c : {Case {0, 0}, Case {2, 1}, Case {7, 1}})
	{
		auto select = IPtr<FMessage>::adopt (new FMessage ("MenuSelect"));
		select->setInt ("Tag", c.tag);
		EXPECT_EQ (help.handleMessage (select.get ()), 1);
		EXPECT_EQ (alerts.size (), c.alertsAfter) << c.tag;
	}
	EXPECT_EQ (HeadlessServices::getOpenedLinks (), (std::vector<std::string> {"file://" + docs.string () + "/ops_de.pdf"}));

	UOnlineHelp broken;
	char bad[] = "<docs><doc file=></docs>";
	// The size leaves out the terminating zero, which is not part of the XML.
	FMemoryStream stream (bad, (int64)sizeof bad - 1);
	EXPECT_FALSE (broken.readDocumentation (&stream, "/", nullptr));
	EXPECT_TRUE (broken.getDocumentation ().empty ());
	writeFile (docs / "broken.xml", bad);
	FNPath brokenIndex;
	brokenIndex.setNativePath ((docs / "broken.xml").string ().c_str ());
	// The same bad bytes, now by way of a file: an index that cannot be parsed gives no menu
	// rather than an empty one.
	auto none = IPtr<UMenu>::adopt (broken.buildDocumentationMenu (&brokenIndex, nullptr));
	EXPECT_FALSE (none);
}

TEST_F (OnlineHelpTest, TheWindowHelpKeyReachesTheServiceThroughItsSlot)
{
	load ("<main>\nwindow/windows: windows.html\n");
	// Asserted, not expected, so that the test ends here instead of calling an empty slot.
	ASSERT_TRUE (uiServices ().openHelpTopic);
	ASSERT_TRUE (uiServices ().helpExists);
	EXPECT_TRUE (uiServices ().helpExists ()) << "the map holds a topic: dialogs show their Help buttons";
	uiServices ().openHelpTopic ("window/windows");
	EXPECT_EQ (HeadlessServices::getOpenedLinks (), (std::vector<std::string> {book () + "/pgs/windows.html"}));
}

// Without its map (the program ships no help) the service still answers a
// window's Help key with its alert, but tells the dialogs there is no help:
// they show no Help button.
TEST_F (OnlineHelpTest, WithoutItsMapTheServiceTellsThereIsNoHelp)
{
	UOnlineHelp::loadHelpMap (); // no "help map.txt" in the program's folder
	// The service is made even though the file cannot be opened; what is missing is an entry in
	// its map.
	ASSERT_NE (UOnlineHelp::getInstance (), nullptr);
	EXPECT_FALSE (UOnlineHelp::hasHelpMap ());
	ASSERT_TRUE (uiServices ().helpExists);
	EXPECT_FALSE (uiServices ().helpExists ());
	EXPECT_FALSE (hasHelpButtons ("set timecode at cursor"));
	load ("<main>\nset timecode at cursor: timecode.html\n");
	EXPECT_TRUE (hasHelpButtons ("set timecode at cursor"));
	// An empty topic gets no Help button even with a map loaded.
	EXPECT_FALSE (hasHelpButtons (""));
}
