/*
 * Runs the cursor code against the headless platform, which reports the current cursor as text:
 * "kind:12" for a standard cursor, "mask:3,4" for one made from masks with that hot spot. The
 * tests that make cursors open a CursorScope first, because the registry is static and names kept
 * by one test would otherwise answer in the next. Cursor files are built in memory, damaged at
 * chosen bytes and read back through a stream. The desktop tests make a UDesktop, which becomes
 * the process-wide one, and compare what it remembers with what the platform shows.
 */
#include "ui/desktop/ucursor.h"

#include "core/iptr.h"
#include "platform/headless/headlessservices.h"
#include "storage/ffiletype.h"
#include "storage/fmemorystream.h"
#include "ui/app/uitestsupport.h"
#include "ui/desktop/ucursortestsupport.h"
#include "ui/desktop/udesktop.h"
#include "ui/platform/iplatformservices.h"

#include <gtest/gtest.h>

namespace
{

/** A scope with the headless platform and an empty cursor registry. */
struct CursorScope : uitest::HeadlessScope
{
	// Emptied on entry as well, so that names left by code outside a scope cannot answer here.
	CursorScope () { UCursor::releaseAll (); }
	~CursorScope () { UCursor::releaseAll (); }
};

// Writing moves the position forward, so the stream is rewound for the loader to start at byte 0.
// Without typed the cursor file type is not set, and the loader must refuse the stream.
IPtr<FMemoryStream> cursorStream (const std::vector<uint8>& bytes, bool typed = true)
{
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	stream->writeRaw (bytes.data (), (int64)bytes.size ());
	stream->seek (0, 0);
	if (typed)
		stream->setFileType (UCursor::getFileType ());
	return stream;
}

// The first letter becomes the hot spot's x, so the platform's text tells tokens apart: "P" is
// character 80 and shows as "mask:80,0".
IPtr<UCursor> token (const char* name)
{
	return IPtr<UCursor>::adopt (new UCursor (PlatformServices::createMaskCursor (
	    32, reinterpret_cast<const uint8*> ("x"), reinterpret_cast<const uint8*> ("x"), Point (name[0], 0))));
}

} // namespace

TEST (Cursors, FoundByRegisteredThenBuiltInNames)
{
	CursorScope scope;
	UCursor* pencil = UCursor::getCursor ("pencil");
	UCursor* hand = UCursor::getCursor ("pointhand");
	ASSERT_TRUE (pencil && hand);
	EXPECT_NE (pencil, hand);
	EXPECT_EQ (UCursor::getCursor ("pencil"), pencil);
	pencil->set ();
	EXPECT_EQ (HeadlessServices::getCurrentCursor (), "kind:12");
	UCursor::setCursor ("split-vertical");
	EXPECT_EQ (HeadlessServices::getCurrentCursor (), "kind:6");

	EXPECT_EQ (UCursor::getCursor ("Arrow"), nullptr) << "names are case-sensitive";
	EXPECT_EQ (UCursor::getCursor (nullptr), nullptr);
	// "arrow" is also a built-in name, so the registered cursor must win over it.
	IPtr<UCursor> mine = token ("A");
	EXPECT_TRUE (UCursor::registerCursor (mine.get (), "arrow"));
	EXPECT_EQ (UCursor::getCursor ("arrow"), mine.get ());
	// One cursor may stand under two names; "Arrow", which found nothing above, now finds it.
	EXPECT_TRUE (UCursor::registerCursor (mine.get (), "Arrow"));
	EXPECT_EQ (UCursor::getCursor ("Arrow"), mine.get ());
}

TEST (Cursors, CursorFilesUseTheFirst32By32ImageInsideTheFile)
{
	CursorScope scope;
	using uitest::CursorImage;
	using uitest::writeCursorFile;
	struct Case
	{
		const char* what;
		std::vector<uint8> bytes;
		bool typed;
		const char* expected; // token of the cursor made, or null
	};
	std::vector<uint8> truncated = writeCursorFile ({CursorImage{32, 32, 1, 1}});
	// The whole file is 6 + 16 + 48 + 2 * 128 = 326 bytes. Cut to 325, the entry's offset 22 and
	// size 304 reach one byte past the end.
	truncated.resize (truncated.size () - 1);
	std::vector<uint8> outside = writeCursorFile ({CursorImage{32, 32, 1, 1}});
	// Byte 21 is the top byte of the little-endian offset, which turns from 22 into 0x7F000016.
	outside[6 + 12 + 3] = 0x7F; // data offset far beyond the file
	std::vector<uint8> manyEntries = writeCursorFile ({CursorImage{32, 32, 1, 1}});
	// The low byte of the count now claims 255 entries of 16 bytes, 4080 in all, in a file of 326.
	manyEntries[4] = 0xFF; // more directory entries than the file holds
	const Case cases[] = {
	    {"one 32 x 32 image", writeCursorFile ({CursorImage{32, 32, 3, 4}}), true, "mask:3,4"},
	    {"16 x 16 only", writeCursorFile ({CursorImage{16, 16, 3, 4}}), true, nullptr},
	    {"16 x 16, then 32 x 32", writeCursorFile ({CursorImage{16, 16, 1, 1}, CursorImage{32, 32, 7, 9}}), true,
	     "mask:7,9"},
	    {"icon type", writeCursorFile ({CursorImage{32, 32, 3, 4}}, 1), true, nullptr},
	    {"not a cursor file", writeCursorFile ({CursorImage{32, 32, 3, 4}}), false, nullptr},
	    {"masks cut short", truncated, true, nullptr},
	    {"data outside the file", outside, true, nullptr},
	    {"directory longer than the file", manyEntries, true, nullptr},
	    {"empty", {}, true, nullptr},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		auto stream = cursorStream (c.bytes, c.typed);
		auto cursor = IPtr<UCursor>::adopt (UCursor::loadCursorFile (stream.get ()));
		if (!c.typed)
		{
			EXPECT_EQ (stream->tell (), 0) << "nothing read";
		}
		ASSERT_EQ (cursor.get () != nullptr, c.expected != nullptr);
		if (!cursor)
			continue;
		cursor->set ();
		EXPECT_EQ (HeadlessServices::getCurrentCursor (), c.expected);
	}
	// Comes after the table, whose accepted files need a platform that makes custom cursors. The
	// same image passes in the first row, so null here comes from the platform's refusal.
	HeadlessServices::setCustomCursorsAvailable (false);
	auto refused = cursorStream (writeCursorFile ({CursorImage{32, 32, 3, 4}}));
	EXPECT_EQ (UCursor::loadCursorFile (refused.get ()), nullptr);
}

TEST (Cursors, DesktopWaitCursorAndSavedCursors)
{
	CursorScope scope;
	auto desktop = IPtr<UDesktop>::adopt (new UDesktop);
	IPtr<UCursor> beam = IPtr<UCursor>::share (UCursor::getCursor ("beam"));
	auto view = IPtr<UView>::adopt (new UView (URect (0, 0, 10, 10)));

	// The wait cursor stays shown while the remembered cursor changes.
	desktop->setWaitCursor (true);
	EXPECT_EQ (HeadlessServices::getCurrentCursor (), "kind:10");
	IPtr<UCursor> firstWait = IPtr<UCursor>::share (UCursor::getCursor ("wait"));
	desktop->setWaitCursor (true, beam.get ()); // on twice keeps the first
	EXPECT_EQ (HeadlessServices::getCurrentCursor (), "kind:10");
	// The beam is recorded though not shown yet; it appears as kind:4 once the wait cursor goes.
	EXPECT_TRUE (desktop->setCursor (beam.get (), view.get ()));
	EXPECT_EQ (HeadlessServices::getCurrentCursor (), "kind:10");
	desktop->setWaitCursor (false);
	EXPECT_EQ (HeadlessServices::getCurrentCursor (), "kind:4");
	// keepCursor is the address -1, not an object, so setCursor has to recognise it before
	// counting or using it.
	EXPECT_FALSE (desktop->setCursor (UDesktop::keepCursor (), nullptr));
	EXPECT_EQ (desktop->getCurrentCursor (), beam.get ());

	// Saved cursors are held counted: one that its owner gives up still
	// comes back.
	EXPECT_FALSE (desktop->popCursor ());
	EXPECT_EQ (desktop->getCurrentCursor (), beam.get ());
	{
		IPtr<UCursor> passing = token ("P");
		desktop->setCursor (passing.get (), view.get ());
		desktop->pushCursor (UCursor::getCursor ("cross"), nullptr);
		EXPECT_EQ (HeadlessServices::getCurrentCursor (), "kind:1");
		// Saves "cross" and leaves it shown. The stack then holds the token and "cross", so the
		// first pop gives kind:1 and the second the token.
		desktop->pushCursor (UDesktop::keepCursor (), nullptr);
		EXPECT_EQ (desktop->countSavedCursors (), 2);
	}
	EXPECT_TRUE (desktop->popCursor ());
	EXPECT_EQ (HeadlessServices::getCurrentCursor (), "kind:1");
	EXPECT_TRUE (desktop->popCursor ());
	EXPECT_EQ (HeadlessServices::getCurrentCursor (), "mask:80,0");
	EXPECT_EQ (desktop->getCursorView (), view.get ());

	// The cursor view goes: the arrow shows.
	view = nullptr;
	EXPECT_EQ (desktop->getCurrentCursor (), nullptr);
	EXPECT_EQ (HeadlessServices::getCurrentCursor (), "kind:0");
	desktop->showMouseCursor (false);
	EXPECT_FALSE (HeadlessServices::isCursorShown ());
}

TEST (Cursors, CursorViewBecomesTheDesktopsCursor)
{
	CursorScope scope;
	auto desktop = IPtr<UDesktop>::adopt (new UDesktop);
	auto view = IPtr<UCursorView>::adopt (new UCursorView (URect (0, 0, 5, 5), UCursor::getCursor ("copy")));
	auto plain = IPtr<UCursorView>::adopt (new UCursorView (URect (0, 0, 5, 5), nullptr));
	EXPECT_FALSE (plain->onMouseOver (UPoint (1, 1)));
	// The platform's count may already include earlier sets, so the check below compares the
	// difference.
	int32 sets = HeadlessServices::countCursorSets ();
	EXPECT_TRUE (view->onMouseOver (UPoint (1, 1)));
	EXPECT_EQ (desktop->getCursorView (), view.get ());
	EXPECT_EQ (HeadlessServices::getCurrentCursor (), "kind:11");
	EXPECT_TRUE (view->onMouseOver (UPoint (2, 2)));
	EXPECT_EQ (HeadlessServices::countCursorSets (), sets + 1) << "an unchanged cursor is not set again";
	auto copy = IPtr<UCursorView>::adopt (view->clone ());
	EXPECT_EQ (copy->getCursor (), view->getCursor ());
}

TEST (Cursors, CursorFilesAreKnownByTheirType)
{
	FFileType* type = FFileType::findByExtension (u"cur");
	ASSERT_TRUE (type);
	EXPECT_EQ (type->getTypeCode (), FFileType::packTypeCode (u"curs"));
	EXPECT_TRUE (type->getDescription ().isEmpty ());
}
