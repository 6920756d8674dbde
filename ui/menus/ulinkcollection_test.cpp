/*
 * Checks the link collection and its menu controller against XML held in strings and in temporary
 * files. Each test opens a HeadlessScope first, and the menu test then reads the opened links and
 * messages back from HeadlessServices. The language is process-wide state, so tests that depend on
 * it set it before reading. Most of them share one document, kLinks, whose entries each stand for
 * one special case.
 */
#include "ui/menus/ulinkcollection.h"

#include "core/fmessage.h"
#include "platform/headless/headlessservices.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"
#include "ui/app/uhtmlbrowser.h"
#include "ui/app/uitestsupport.h"
#include "ui/app/ulocale.h"
#include "ui/menus/umenu.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Hands back the collection even when the load fails, so that a test can look at what was kept;
// the load's own answer goes to the optional pointer.
IPtr<ULinkCollection> read (const std::string& text, bool* answer = nullptr)
{
	auto collection = IPtr<ULinkCollection>::adopt (new ULinkCollection);
	FMemoryStream stream ((void*)text.data (), (int64)text.size ());
	const bool loaded = collection->load (&stream);
	if (answer)
		*answer = loaded;
	return collection;
}

std::u16string titles (const ULinkCollection& collection)
{
	// Each title is closed by a bar, so a single comparison covers text, order and number of
	// entries.
	std::u16string out;
	for (int32 i = 0; i < collection.countEntries (); i++)
		out.append (collection.getEntry (i)->title.text16 ()).append (u"|");
	return out;
}

// With "us" chosen this gives six entries: Forum 0, Site 1, the separator 2, Support 3, Local 4,
// Later 5. The entry without an id is dropped, and the doubled title shows that the last one
// counts.
const char* const kLinks = R"(<LinkCollection>
  <languages><us/><de/></languages>
  <entry id="Site"><de><title>Seite</title><url>https://example.org/de</url></de>
    <all><title>Forum</title><url>https://example.org/forum</url><category>Web</category></all>
    <us><title>Site</title><url>https://example.org</url></us></entry>
  <entry><all><title>No id</title><url>https://x.org</url></all></entry>
  <entry id="Separator"><all><title>ignored</title><url>https://x.org</url></all></entry>
  <entry id="Mail"><all><title>Support</title><url>mailto:help@example.org</url><category>Web</category></all></entry>
  <entry id="Local"><all><title>Local</title><url>file:///etc/passwd</url></all></entry>
  <entry id="Empty"><all><title>Empty</title><title>Later</title></all></entry>
</LinkCollection>)";

} // namespace

TEST (LinkCollection, EntriesFollowTheLanguageAndAll)
{
	uitest::HeadlessScope scope;
	struct Case
	{
		const char* language;
		const char* languages; // the "languages" element
		std::u16string titles;
	};
	// The second case has a current language that the file does not offer, and the third has no
	// languages element; both fall back to "us".
	const Case cases[] = {
	    {"de", "<languages><us/><de/></languages>", u"Seite|Forum|ignored|Support|Local|Later|"},
	    {"de", "<languages><us/></languages>", u"Forum|Site|ignored|Support|Local|Later|"},
	    {"fr", "", u"Forum|Site|ignored|Support|Local|Later|"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.language);
		ULocale::instance ().setLanguage (ULocale::findLanguageCode (c.language));
		std::string text = kLinks;
		// 33 is the length of the languages element being replaced (11 + 5 + 5 + 12); an empty
		// replacement removes it.
		text.replace (text.find ("<languages><us/><de/></languages>"), 33, c.languages);
		bool loaded = false;
		auto collection = read (text, &loaded);
		EXPECT_TRUE (loaded);
		EXPECT_EQ (titles (*collection), c.titles);
	}
	ASSERT_TRUE (read (kLinks)->findEntry ("Mail"));
	EXPECT_EQ (read (kLinks)->findEntry ("mail"), nullptr);
}

TEST (LinkCollection, BrokenFilesAnswerFalseAndKeepWhatWasRead)
{
	uitest::HeadlessScope scope;
	struct Case
	{
		const char* text;
		int32 entries;
	};
	// The second text is well-formed but has another root, so its entry is not read. In the third,
	// a and b are made before the comment inside b ends the load, and c is not reached.
	const Case cases[] = {
	    {"not xml", 0},
	    {"<Links><entry id=\"a\"><all><title>A</title></all></entry></Links>", 0},
	    {"<LinkCollection><entry id=\"a\"><all><title>A</title></all></entry>"
	     "<entry id=\"b\"><all><title>B</title></all><!--all--></entry>"
	     "<entry id=\"c\"><all><title>C</title></all></entry></LinkCollection>",
	     2}, // a comment "all" is a matching child that is no element: the load ends there

	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.text);
		// Starts as true so that a load that wrote no answer would be noticed.
		bool loaded = true;
		auto collection = read (c.text, &loaded);
		EXPECT_FALSE (loaded);
		EXPECT_EQ (collection->countEntries (), c.entries);
	}
}

TEST (LinkCollection, TheMenuGroupsByCategoryAndOpensOnlyWebAndMailLinks)
{
	uitest::HeadlessScope scope;
	ULocale::instance ().setLanguage (ULocale::findLanguageCode ("us"));
	LinkCollectionMenuController controller (1003);
	// The pointer comes from a temporary that ends with this statement; the controller's own
	// reference keeps the collection alive.
	controller.setCollection (read (kLinks).get ());
	auto menu = IPtr<UMenu>::adopt (new UMenu (u"Help"));
	// An item placed beforehand shows that fillMenu appends to what is there.
	menu->appendItem (u"About", 1, nullptr);
	controller.fillMenu (menu.get ());
	// About, Web (Forum, Support), Site, separator, Local, Later.
	ASSERT_EQ (menu->countItems (), 6);
	UMenu* web = menu->getItem (1)->getSubMenu ();
	ASSERT_TRUE (web);
	EXPECT_EQ (String (menu->getItem (1)->getTitle ()), String (u"Web"));
	ASSERT_EQ (web->countItems (), 2);
	// Tags follow the entry index and not the position in the submenu: Forum is entry 0 (1003) and
	// Support entry 3 (1006), although they are neighbours here.
	EXPECT_EQ (web->getItem (0)->getTag (), 1003);
	EXPECT_EQ (web->getItem (1)->getTag (), 1006);
	EXPECT_EQ (String (menu->getItem (3)->getTitle ()), String (UMenu::kSeparatorTitle));
	EXPECT_TRUE (menu->getItem (2)->isEnabled ());
	EXPECT_FALSE (menu->getItem (4)->isEnabled ()) << "a file link from a link file is not opened";
	EXPECT_FALSE (menu->getItem (5)->isEnabled ()) << "no address";

	struct Case
	{
		int32 tag;
		int32 handled;
	};
	// 1002 falls just below the range and 1009 just above it (index 6 of six entries). 1007 is the
	// file link: handled, but not opened.
	for (const Case c : {Case {1002, 0}, Case {1003, 1}, Case {1006, 1}, Case {1007, 1}, Case {1009, 0}})
	{
		auto select = IPtr<FMessage>::adopt (new FMessage ("MenuSelect"));
		select->setInt ("Tag", c.tag);
		EXPECT_EQ (controller.handleMessage (select.get ()), c.handled) << c.tag;
	}
	// Two addresses for three handled picks: the file link left no trace.
	EXPECT_EQ (HeadlessServices::getOpenedLinks (),
	           (std::vector<std::string> {"https://example.org/forum", "mailto:help@example.org"}));
	const std::string notOpened = "The link %s did not open (no web browser could open it)";
	EXPECT_EQ (HeadlessServices::getLinkNotOpenedTexts (), (std::vector<std::string> {notOpened, notOpened}))
	    << "a link that no browser opens is told";
	// Picking a link created the process-wide browser; it is released so that it does not carry
	// over to another test.
	GHTMLBrowser::releaseInstance ();
}

TEST (LinkCollection, TheControllerLoadsItsFileOnce)
{
	uitest::HeadlessScope scope;
	LinkCollectionMenuController controller (1);
	FNPath missing;
	missing.setNativePath ((scope.root () / "none.xml").string ().c_str ());
	// A file that cannot be opened leaves no collection, so the second call below may still load
	// one.
	controller.loadCollection (&missing);
	EXPECT_FALSE (controller.getCollection ());
	const auto path = scope.root () / "urls.xml";
	// The stream is a temporary, closed at the end of the statement, so the whole text is on disk
	// before the load. The cut-off tag at the end makes the XML unreadable.
	std::ofstream (path) << "<LinkCollection><entry id=\"a\"><all><title>A</title></all></entry><bad";
	FNPath file;
	file.setNativePath (path.string ().c_str ());
	controller.loadCollection (&file);
	ASSERT_TRUE (controller.getCollection ()) << "kept even when it does not read";
	// The file now reads well, yet the same collection must remain: while one is held, the file is
	// not read again.
	std::ofstream (path) << "<LinkCollection/>";
	ULinkCollection* first = controller.getCollection ();
	controller.loadCollection (&file);
	EXPECT_EQ (controller.getCollection (), first);
}
