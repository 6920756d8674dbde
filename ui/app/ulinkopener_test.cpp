/*
 * Checks which links reach the desktop's opener and how mail and file links are escaped. The tests
 * that open something hold a HeadlessScope, which resets the headless services at its start and
 * end, so getOpenedLinks holds just the links of the running test. They compare both the return
 * value and that recorded list, which shows that a refused link was not handed over.
 */
#include "ui/app/ulinkopener.h"

#include "platform/headless/headlessservices.h"
#include "objects/cmstring.h"
#include "ui/app/uhtmlbrowser.h"
#include "ui/app/uitestsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

TEST (LinkOpener, OpensOnlyWebAndMailLinks)
{
	uitest::HeadlessScope scope;
	const struct
	{
		const char* link;
		const char* opened; ///< null: nothing is opened
	} cases[] = {
	    {"http://example.org/a?b=c", "http://example.org/a?b=c"},
	    {"HTTPS://example.org", "HTTPS://example.org"},
	    {"mailto:someone@example.org", "mailto:someone@example.org"},
	    {"www.example.org/manual", "http://www.example.org/manual"},
	    {"example.org:8080/take", "http://example.org:8080/take"},
	    {"localhost:8080", "http://localhost:8080"},
	    {"file:///home/user/manual.pdf", nullptr},
	    {"javascript:alert(1)", nullptr},
	    {"ftp://example.org", nullptr},
	    {"-e http://example.org", nullptr},
	    {"www.example.org --new-window", nullptr},
	    {"/bin/sh", nullptr},
	    {"http://example.org/\nsecond", nullptr},
	    {"", nullptr},
	    {nullptr, nullptr},
	};
	std::vector<std::string> expected;
	for (const auto& c : cases)
	{
		EXPECT_EQ (ULinkOpener::open (c.link), c.opened != nullptr) << (c.link ? c.link : "null");
		if (c.opened)
			expected.push_back (c.opened);
	}
	// Compared as a whole list, so an extra, missing or reordered link fails too.
	EXPECT_EQ (HeadlessServices::getOpenedLinks (), expected) << "each link handed over whole";
}

TEST (LinkOpener, LocalFilesOnlyThroughTheirOwnCall)
{
	uitest::HeadlessScope scope;
	EXPECT_TRUE (ULinkOpener::openLocalFile ("file:///home/user/manual.pdf"));
	EXPECT_FALSE (ULinkOpener::openLocalFile ("https://example.org"));
	EXPECT_FALSE (ULinkOpener::openLocalFile ("file:///a\nb"));
	EXPECT_FALSE (ULinkOpener::openLocalFile (nullptr));
	EXPECT_EQ (HeadlessServices::getOpenedLinks (), (std::vector<std::string> {"file:///home/user/manual.pdf"}));
}

// No scope is needed, as only text is built.
TEST (LinkOpener, MailLinksEscapeEveryField)
{
	EXPECT_EQ (ULinkOpener::makeMailLink ("support@example.org", "Take 3 & more", "Line 1\nLine 2"),
	           "mailto:support@example.org?subject=Take%203%20%26%20more&body=Line%201%0ALine%202");
	// A field cannot add recipients or headers.
	EXPECT_EQ (ULinkOpener::makeMailLink ("a@b.org?cc=evil@x.org", "s&bcc=evil@x.org", nullptr),
	           "mailto:a%40b.org%3Fcc%3Devil@x.org?subject=s%26bcc%3Devil%40x.org");
	// Empty texts act like null: no "?" is written.
	EXPECT_EQ (ULinkOpener::makeMailLink ("a@b.org", "", ""), "mailto:a@b.org");
}

// A local file opens under its own name: "#", "?", "%" and spaces are
// escaped, so "a#b.html" never opens "a" at the anchor "b".
TEST (LinkOpener, TheBrowserOpensAFileUnderItsOwnName)
{
	uitest::HeadlessScope scope;
	const std::filesystem::path folder = std::filesystem::temp_directory_path () / "vd-linkopener-test";
	// Clears what an interrupted run may have left.
	std::filesystem::remove_all (folder);
	std::filesystem::create_directories (folder / "sub dir");
	const std::filesystem::path file = folder / "take #1 50%?.html";
	std::ofstream (file) << "x";
	EXPECT_EQ (ULinkOpener::makeFileLink ("/a#b/c d.html", "part 2"), "file:///a%23b/c%20d.html#part%202");

	GHTMLBrowser browser;
	String path;
	path.assignUtf8 (file.string ().c_str ());
	path.toWideString ();
	EXPECT_TRUE (browser.openFile (path.text16 (), u"mix"));
	String dir;
	dir.assignUtf8 ((folder / "sub dir").string ().c_str ());
	dir.toWideString ();
	EXPECT_TRUE (browser.openFile (dir.text16 ()));
	const std::string base = ULinkOpener::makeFileLink (folder.string ());
	// The "#" of the name is "%23" while the one before "mix" stays, and the folder's link ends in
	// "/".
	EXPECT_EQ (HeadlessServices::getOpenedLinks (),
	           (std::vector<std::string> {base + "/take%20%231%2050%25%3F.html#mix", base + "/sub%20dir/"}));
	std::filesystem::remove_all (folder);
}
