/*
 * Tests the root's services through two fixtures: a Project with ready-made tracks, and roots
 * built on a small in-memory document. The document lets a test switch between a project with a
 * file and one without, and records renames instead of touching a disk. Other cases check
 * numbering, content bounds, event ids, a marker slot that holds the wrong class, and track
 * creation through an installed creator. Several of them depend on reference counts, so the points
 * where a pointer is adopted, shared or released matter as much as the expected values.
 */
#include "model/root/mroot.h"

#include "model/commands/commandtestsupport.h"
#include "model/root/mrootservices.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"

#include <gtest/gtest.h>

using namespace commandtest;

namespace {

/** A document with an optional file path that records renames. */
struct Document : IRootDocument
{
	FString path, title;
	std::vector<std::u16string> renamed;
	// An empty path reports failure, which is how a test gets a project that was not yet saved.
	bool getFilePath (FString& out) override
	{
		out = path;
		return !path.isEmpty ();
	}
	// Succeeds even with an empty title, so the "Untitled" expected below comes from the root's
	// check for empty text.
	bool getTitle (FString& out) override
	{
		out = title;
		return true;
	}
	void setTitle (const char16* text) override { title = text; }
	bool getProjectExtension (FString& extension) override
	{
		extension = "vxpr";
		return true;
	}
	// The call is recorded and path stays unchanged, so the document still reports its old file
	// afterwards.
	bool renameFile (const char16* name) override
	{
		renamed.push_back (name);
		return true;
	}
};

} // namespace

TEST (MRootServices, UniqueNamesCountUpFromTheEventsOfTheClass)
{
	Project p;
	p.trackA->setNodeName (u"Audio");
	p.trackB->setNodeName (u"Audio 03");
	// The new track is not put into the project. If just trackA and trackB are counted, the first
	// trial is "Audio 03", which trackB holds, so the next number is used.
	IPtr<MTrackEvent> track = IPtr<MTrackEvent>::adopt (new MTrackEvent (
	    IPtr<MListNode>::adopt (new MListNode (u"Audio")).get (), IPtr<MTrack>::adopt (new MTrack).get ()));
	p.root->makeUniqueName (track.get ());
	EXPECT_EQ (std::u16string (track->getNodeName ()), u"Audio 04") << "3 is taken; counted with or without the new track";
	// A node without a name gives no base to number, and the name must stay empty.
	IPtr<MTrackEvent> unnamed = IPtr<MTrackEvent>::adopt (new MTrackEvent (
	    IPtr<MListNode>::adopt (new MListNode).get (), IPtr<MTrack>::adopt (new MTrack).get ()));
	p.root->makeUniqueName (unnamed.get ());
	EXPECT_EQ (std::u16string (unnamed->getNodeName ()), u"");
}

TEST (MRootServices, RenamingKeepsTheExtensionAndNeverLeavesTheFolder)
{
	const struct
	{
		const char16* name;
		const char16* renamedTo; ///< null: refused
	} cases[] = {
	    {u"Take.wav", u"Take.vxpr"},  {u"Mix", u"Mix"},     {u"Live.vxpr", u"Live.vxpr"}, {u"../Other", nullptr},
	    {u"a/b", nullptr},            {u"..", nullptr},     {u"", nullptr},               {u"x\\y", nullptr},
	    {u"..\\..\\x.vxpr", nullptr}, {u"tab\there", nullptr},
	};
	// A new document for each case keeps the list of renames down to what this one name caused.
	for (const auto& c : cases)
	{
		Document document;
		document.path = "/projects/Song.vxpr";
		auto root = IPtr<MRoot>::adopt (new MRoot (&document));
		EXPECT_EQ (root->setProjectName (c.name), c.renamedTo != nullptr) << String (c.name).text8 ();
		if (c.renamedTo)
			EXPECT_EQ (document.renamed, (std::vector<std::u16string> {c.renamedTo}));
		else
			EXPECT_TRUE (document.renamed.empty ());
	}
	Document untitled;
	auto root = IPtr<MRoot>::adopt (new MRoot (&untitled));
	EXPECT_EQ (std::u16string (root->getNodeName ()), u"Untitled");
	EXPECT_TRUE (root->setProjectName (u"Demo"));
	EXPECT_EQ (std::u16string (root->getNodeName ()), u"Demo") << "without a file the title is the name";
	// With a path set, the file name takes over from the title "Demo", and the project's own
	// extension is dropped.
	untitled.path = "/projects/Song.vxpr";
	EXPECT_EQ (std::u16string (root->getNodeName ()), u"Song");
	auto orphan = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	EXPECT_FALSE (orphan->setProjectName (u"X"));
	EXPECT_EQ (orphan->getNodeName (), nullptr);
}

TEST (MRootServices, ContentBoundsAndEventIds)
{
	Project p;
	EXPECT_EQ (p.root->getContentStart (), 0.);
	EXPECT_EQ (p.root->getContentEnd (), 0.);
	// P covers 3 to 7 and Q covers 8 to 10, so the bounds are 3 and 10; the note at 100 inside P
	// does not stretch them.
	MTestPart* part = p.put (p.trackA, newPart (3, 4, u"P"));
	p.put (part, new MTestNote (100, 1)); // beyond the part: the part counts as a whole
	p.put (p.trackB, newPart (8, 2, u"Q"));
	EXPECT_EQ (p.root->getContentStart (), 3.);
	EXPECT_EQ (p.root->getContentEnd (), 10.);

	EXPECT_EQ (p.root->assignEventId (part), 1);
	// Asking again for the same event gives the id it already has.
	EXPECT_EQ (p.root->assignEventId (part), 1);
	MTestNote* gone = p.put (p.trackB, new MTestNote (1, 1));
	EXPECT_EQ (p.root->assignEventId (gone), 2);
	EXPECT_EQ (p.root->findEventById (2, true), gone);
	// The removed note stays alive for the test, which drops the remaining reference at the end.
	// The lookup thus fails because the note left the tree, not because it was destroyed.
	p.trackB->getChildNode ()->removeChild (gone);
	EXPECT_EQ (p.root->findEventById (2, true), nullptr) << "no longer in the tree";
	p.root->verifyEventIds ();
	IPtr<MTestNote> fresh = IPtr<MTestNote>::adopt (new MTestNote (2, 1));
	// After the check of the ids, the entry of the removed note no longer counts: 1 is the last,
	// so 2 is given out again.
	EXPECT_EQ (p.root->assignEventId (fresh.get ()), 2) << "the next after the last entry";
	gone->release ();
}

TEST (MRootServices, AStoredMarkerSlotOfAnotherClassIsReleasedForTheDefault)
{
	Project p;
	// A note where the marker track belongs: written as it stands.
	p.root->setMarkerTrack (IPtr<MTestNote>::adopt (new MTestNote (0, 1)).get ());
	const Bytes bytes = p.bytes ();
	FMemoryStream stream;
	stream.write (bytes.data (), (int32)bytes.size (), nullptr);
	// The stream stands at its end after writing; the reader has to start at the first byte.
	stream.rewind ();
	FNewArchive reader (&stream, false);
	IPtr<MRoot> loaded = IPtr<MRoot>::adopt (FCast<MRoot> (reader.readObject (MRoot::kFClassName)));
	ASSERT_TRUE (loaded);
	ASSERT_NE (loaded->getMarkerTrack (), nullptr);
	EXPECT_FALSE (loaded->getMarkerTrack ()->isA ("MTestNote"));
	EXPECT_EQ (std::u16string (loaded->getMarkerTrack ()->getNodeName ()), u"Marker");
	// The note read from the slot is gone with the reader (the leak check at exit watches).
}

TEST (MRootServices, TracksAreMadeByTheInstalledCreatorAndMarkerTracksReplaced)
{
	struct Creator : ITrackCreator
	{
		std::string asked;
		ITrack3* createTrack (const char8* className, IProject2*) override
		{
			asked = className;
			auto* track = new MTrackEvent (IPtr<MListNode>::adopt (new MListNode (u"Made")).get (),
			                               IPtr<MTrack>::adopt (new MTrack).get ());
			return static_cast<ITrack3*> (track);
		}
	} creator;
	Project p;
	EXPECT_EQ (p.root->createTrack ("MAudioTrackEvent"), nullptr) << "no creator, no registered class";
	ITrackCreator* previous = ITrackCreator::install (&creator);
	ITrack3* made = p.root->createTrack ("MAudioTrackEvent");
	// The previous creator is put back before the first ASSERT, since a failing ASSERT leaves the
	// test at once and the installed pointer would outlive the local creator.
	ITrackCreator::install (previous);
	ASSERT_NE (made, nullptr);
	EXPECT_EQ (creator.asked, "MAudioTrackEvent");
	made->release ();

	MEvent* marker = p.root->getMarkerTrack ();
	p.root->setMarkerTrack (nullptr);
	EXPECT_EQ (p.root->getMarkerTrack (), marker) << "null changes nothing";
	IPtr<MTrackEvent> other = IPtr<MTrackEvent>::adopt (new MTrackEvent (
	    IPtr<MListNode>::adopt (new MListNode (u"Markers")).get (), IPtr<MTrack>::adopt (new MTrack).get ()));
	// This extra reference keeps the old marker track alive after it is replaced, so that its root
	// can still be queried.
	IPtr<MEvent> old = IPtr<MEvent>::share (marker);
	p.root->setMarkerTrack (other.get ());
	EXPECT_EQ (p.root->getMarkerTrack (), other.get ());
	EXPECT_EQ (other->getChildNode ()->getRoot (), static_cast<MRootLink*> (p.root.get ()));
	EXPECT_EQ (old->getChildNode ()->getRoot (), nullptr) << "the old one left the root";
}
