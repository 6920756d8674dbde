/*
 * Drives the filters, the file selector, the finders and their dialog and window without a real
 * desktop, all on the main thread and with real files below the scope's root. Input is simulated:
 * a button is pressed by setting its value with notification, file dialogs take queued answers,
 * and a timer presses buttons while a modal dialog runs. Search folders reach a filter or selector
 * through the shared defaults, so the fixture removes those entries after each test. Where files
 * do not matter, a finder over a list of strings and a filter that accepts everything take their
 * place. The last test reads the recorded drawing calls back as text.
 */
#include "ui/controls/ufinder.h"

#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "objects/cmarray.h"
#include "objects/cmstring.h"
#include "storage/ffiletype.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/ucontrol.h"
#include "ui/controls/ufileselector.h"
#include "ui/controls/ulabel.h"
#include "ui/controls/umatrixclient.h"
#include "ui/controls/umatrixview.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/graphics/udrawport.h"
#include "values/ucolumnlist.h"
#include "values/uvalue.h"
#include "ui/controls/uoptionmenu.h"
#include "ui/controls/uswitchvariants.h"
#include "ui/desktop/udesktop.h"
#include "values/ustringvalue.h"
#include "ui/views/uframe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace
{

// Widens byte by byte without decoding UTF-8, so it is right for ASCII text only. Paths and names
// used in these tests have to stay within ASCII.
std::u16string u16 (const std::string& text)
{
	return std::u16string (text.begin (), text.end ());
}

// A null path or one without a full path gives an empty string, so a comparison with a real folder
// fails as a normal expectation instead of crashing.
std::string textOf (const FPath* path)
{
	String text;
	if (!path || !path->getFullPath (text))
		return std::string ();
	text.toMultiByte (0);
	return text.text8 ();
}

// Creates the parent folders first, because an ofstream does not create them. The stream is a
// temporary that closes at the end of its statement, so the content is written out before a search
// starts.
void touch (const std::filesystem::path& file, const std::string& content = "x")
{
	std::filesystem::create_directories (file.parent_path ());
	std::ofstream (file) << content;
}

/** A headless scope that also forgets the remembered folders it set. */
class FinderTest : public ::testing::Test
{
protected:
	// Declared before the controller, so it is constructed first and destroyed last; the
	// controller lives entirely inside the headless scope.
	uitest::HeadlessScope scope;
	UController controller {1};

	// Runs while the scope and controller still exist. Without it a folder remembered by one test
	// would become the start or search folder of another; the check that "vdfnd" has nothing
	// remembered depends on this. "FFIA" and "EVAW" are the codes AIFF and WAVE back to front, as
	// the selector spells its keys.
	void TearDown () override
	{
		if (FDefaults* group = FDefaultPool::instance ().findGroup ("Default Paths", 0, false))
			for (const char8* key : {"FFIA", "EVAW", "txt", "vdfnd", UFileNameFilter::kBasePathKey})
				group->removeValue (key);
		// The group carries the class name of the finder whose window was closed; a window test
		// with another finder class needs its own group cleared here.
		if (FDefaults* group = FDefaultPool::instance ().findGroup ("UFileFinder", 0, false))
		{
			group->removeValue ("Size");
			group->removeValue ("Location");
		}
	}

	std::filesystem::path folder (const std::string& name)
	{
		std::filesystem::path path = scope.root () / name;
		std::filesystem::create_directories (path);
		return path;
	}
	IPtr<FNPath> folderPath (const std::filesystem::path& path)
	{
		return adoptPtr (new FNPath (u16 (path.string ()).c_str (), FPath::kFolder));
	}
	/** A file finder whose name filter searches the folder for the name. */
	IPtr<UFileFinder> finderFor (const std::filesystem::path& where, const char16* name)
	{
		// The filter is constructed before the folder is stored, so the folder has to be picked up
		// later than in its constructor. Build the view, and with it the filter's panel, after
		// calling this helper.
		auto finder = adoptPtr (new UFileFinder (name));
		FNPath remembered (u16 (where.string ()).c_str (), FPath::kFolder);
		// The key is shared by all name filters: a second call with another folder replaces the
		// first one for every panel created afterwards.
		remembered.storeDefaultPath (UFileNameFilter::kBasePathKey);
		return finder;
	}
	// For finders whose results are paths only, since the cast is used unchecked. The set drops
	// order and repeats: two files of the same name in different folders appear once, so a test
	// that cares about the number must check countResults or the row count too.
	static std::set<std::string> namesOf (UFinder& finder)
	{
		std::set<std::string> names;
		for (int32 i = 0; i < finder.countResults (); i++)
		{
			String name (FCast<FPath> (finder.getResult (i))->getName ());
			name.toMultiByte (0);
			names.insert (name.text8 ());
		}
		return names;
	}
};

//------------------------------------------------------------------------
// Filters
//------------------------------------------------------------------------

TEST_F (FinderTest, NameFilterMatchesTheNameAnywhereWithTheCaseOption)
{
	// "XABC" appears twice to show that only the case option changes the answer; "ab.txt" shows
	// that part of the wanted name is not enough, and the empty name accepts anything.
	const struct
	{
		const char16* name;
		bool caseSensitive;
		const char16* file;
		bool accepted;
	} cases[] = {
	    {u"", false, u"anything.wav", true},  {u"abc", false, u"xabcx.wav", true},
	    {u"abc", false, u"XABC", true},       {u"abc", true, u"XABC", false},
	    {u"abc", true, u"abc.txt", true},     {u"abc", false, u"ab.txt", false},
	};
	for (const auto& c : cases)
	{
		UFileNameFilter filter (c.name);
		filter.setCaseSensitive (c.caseSensitive);
		// Compiles the name and case option into the pattern that accept uses, so it has to come
		// after the setters and before accept. Null stands for a filter that has no panel.
		filter.setViewEnabled (nullptr, false);
		// No such file is created: the filter has to decide from the path's name alone.
		FNPath path (c.file, *folderPath (scope.root ()), FPath::kFile);
		EXPECT_EQ (filter.accept (&path), c.accepted) << String (c.name).text8 () << " / " << String (c.file).text8 ();
	}
	UFileNameFilter empty;
	empty.setViewEnabled (nullptr, false);
	EXPECT_EQ (ConstString (empty.getPattern ().getPattern ()), ConstString (u"*"));
	// Even the pattern that matches everything must not let through an object that is no path.
	CmString notAPath (u"abc");
	EXPECT_FALSE (empty.accept (&notAPath));
}

TEST_F (FinderTest, NameFilterRefusesLinks)
{
	touch (folder ("links") / "target.wav");
	// The target comes first, the link second. Both names contain "wav", so a filter that looked
	// at names alone would return two results.
	ASSERT_TRUE (FNFileSystem::createSymbolicLink (FNPath (u16 ((scope.root () / "links/target.wav").string ()).c_str (),
	                                                      FPath::kFile),
	                                               FNPath (u16 ((scope.root () / "links/link.wav").string ()).c_str (),
	                                                      FPath::kFile)));
	IPtr<UFileFinder> finder = finderFor (scope.root () / "links", u"wav");
	UFinderView view (URect (0, 0, 500, 300), finder.get (), 0);
	// Without the threaded option the whole search runs inside this call, so the results can be
	// checked on the next line.
	view.getStartButton ()->getValue ()->setValueAndNotify (1);
	EXPECT_EQ (namesOf (*finder), (std::set<std::string>{"target.wav"}));
}

TEST_F (FinderTest, TypeFilterAcceptsPathsOfItsTypes)
{
	UFileTypeFilter filter (FFileType (u"Wave", u"WAVE", u"wav", u"wav", u"audio/wav"));
	// Neither path is created by the test; the extension is enough to tell the types apart.
	FNPath wave (u"/tmp/take.wav", FPath::kFile);
	FNPath text (u"/tmp/notes.txt", FPath::kFile);
	EXPECT_TRUE (filter.accept (&wave));
	EXPECT_FALSE (filter.accept (&text));
	EXPECT_EQ (filter.createView (), nullptr);
	// The clone is a reference the caller owns, hence adoptPtr; it has to bring the type along, or
	// it would accept nothing the original does.
	IPtr<UFileTypeFilter> copy = adoptPtr (filter.clone ());
	EXPECT_EQ (copy->countTypes (), 1);
}

TEST_F (FinderTest, NameFilterPanelShowsTheRememberedFolderAndResetsOnCancel)
{
	std::filesystem::path base = folder ("base");
	// Has to be stored before createView, which is where the panel takes up the remembered folder.
	FNPath (u16 (base.string ()).c_str (), FPath::kFolder).storeDefaultPath (UFileNameFilter::kBasePathKey);
	IPtr<UFileNameFilter> filter = adoptPtr (new UFileNameFilter (u"x"));
	IPtr<UView> panel = adoptPtr (filter->createView ());
	EXPECT_EQ (panel->getWidth (), 400);
	EXPECT_EQ (panel->getHeight (), 92);
	ASSERT_NE (filter->getSearchFolder (), nullptr);
	EXPECT_EQ (textOf (filter->getSearchFolder ()), base.string ());
	EXPECT_EQ (std::string (String (filter->getSearchFolderLabel ()->getName ()).text8 ()), base.string ());

	// Choosing another folder shows and remembers it.
	std::filesystem::path other = folder ("other");
	// Queued before the press, because the press runs the dialog to its end before it returns.
	HeadlessServices::queueFileDialogAnswer ({u16 (other.string ())});
	filter->getSearchFolderButton ()->getValue ()->setValueAndNotify (1);
	EXPECT_EQ (textOf (filter->getSearchFolder ()), other.string ());
	ASSERT_EQ (HeadlessServices::getFileDialogs ().size (), 1u);
	EXPECT_EQ (HeadlessServices::getFileDialogs ()[0].mode, (int32)UFileSelector::kSelectFolder);
	// The dialog opened at the folder that was set before the choice, not at the one chosen in it.
	EXPECT_EQ (HeadlessServices::getFileDialogs ()[0].startFolder, u16 (base.string ()));

	// Cancelling while a folder is set goes back to all volumes.
	filter->getSearchFolderButton ()->getValue ()->setValueAndNotify (1);
	EXPECT_EQ (filter->getSearchFolder (), nullptr);
	EXPECT_EQ (String (filter->getSearchFolderLabel ()->getName ()), ConstString (u"All"));
	FNPath remembered (FPath::kFolder);
	// Going back to all volumes is remembered as well: the entry still loads, but as a path with
	// an empty name, so the earlier choice does not return with the next panel.
	ASSERT_TRUE (remembered.loadDefaultPath (UFileNameFilter::kBasePathKey));
	EXPECT_TRUE (remembered.getName ().isEmpty ());

	// A remembered path that is no folder any more shows "All".
	FNPath (u16 ((scope.root () / "gone").string ()).c_str (), FPath::kFolder)
	    .storeDefaultPath (UFileNameFilter::kBasePathKey);
	IPtr<UFileNameFilter> fresh = adoptPtr (new UFileNameFilter (u"x"));
	IPtr<UView> freshPanel = adoptPtr (fresh->createView ());
	EXPECT_EQ (fresh->getSearchFolder (), nullptr);
	EXPECT_EQ (String (fresh->getSearchFolderLabel ()->getName ()), ConstString (u"All"));
}

//------------------------------------------------------------------------
// File selector
//------------------------------------------------------------------------

TEST_F (FinderTest, SelectorTypeKeysComeFromTheCodeInMemoryOrderElseTheExtension)
{
	// A code wins over the extension and is read back to front: "AIFF" gives "FFIA" and "WAVE"
	// gives "EVAW". Without a code the extension is the key as it stands, and without either the
	// key is empty.
	const struct
	{
		const char16* code;
		const char16* extension;
		const char8* key;
	} cases[] = {
	    {u"AIFF", u"aif", "FFIA"},
	    {u"WAVE", u"wav", "EVAW"},
	    {nullptr, u"txt", "txt"},
	    {nullptr, nullptr, ""},
	};
	for (const auto& c : cases)
	{
		FFileType type (u"Type", c.code, c.extension, c.extension, nullptr);
		UFileSelector selector (UFileSelector::kOpenFile, u"Open", type, nullptr);
		EXPECT_EQ (std::string (selector.getTypeKey ().text8 ()), c.key);
	}
	UFileSelector none (UFileSelector::kOpenFile, u"Open", nullptr);
	EXPECT_TRUE (none.getTypeKey ().isEmpty ());
	FFileType wave (u"Wave", u"WAVE", u"wav", u"wav", nullptr);
	UFileSelector selector (UFileSelector::kOpenFile, u"Open", wave, nullptr);
	// With one type, index 0 is the only valid one, so 1 is refused. -1 is accepted and means no
	// default type, which is why the key is empty afterwards.
	EXPECT_FALSE (selector.setDefaultFileType (1));
	EXPECT_TRUE (selector.setDefaultFileType (-1));
	EXPECT_TRUE (selector.getTypeKey ().isEmpty ());
	EXPECT_EQ (selector.getFileType (-1), nullptr);
	EXPECT_EQ (selector.getResultPath (0), nullptr);
}

TEST_F (FinderTest, OpenDialogsRememberTheirFolderPerTypeAndOthersDoNot)
{
	FFileType aiff (u"AIFF", u"AIFF", u"aif", u"aiff", nullptr);
	FFileType wave (u"Wave", u"WAVE", u"wav", u"wav", nullptr);
	std::filesystem::path aiffFolder = folder ("aiff");
	std::filesystem::path waveFolder = folder ("wave");

	// Each run uses a new selector, so whatever carries over from one run to the next cannot be
	// kept in the selector object.
	auto runOpen = [&] (const FFileType& type, const std::vector<std::u16string>& answer) {
		HeadlessServices::queueFileDialogAnswer (answer);
		UFileSelector selector (UFileSelector::kOpenFile, u"Open", type, nullptr);
		return selector.run ();
	};
	EXPECT_EQ (runOpen (aiff, {u16 ((aiffFolder / "a.aif").string ())}), 1);
	EXPECT_EQ (runOpen (wave, {u16 ((waveFolder / "b.wav").string ())}), 1);
	// Each type starts where its own last choice was.
	EXPECT_EQ (runOpen (aiff, {}), 0);
	EXPECT_EQ (HeadlessServices::getFileDialogs ().back ().startFolder, u16 (aiffFolder.string ()));
	EXPECT_EQ (runOpen (wave, {}), 0);
	EXPECT_EQ (HeadlessServices::getFileDialogs ().back ().startFolder, u16 (waveFolder.string ()));

	// A type with nothing remembered starts where the previous run was loaded from.
	FFileType fresh (u"Fresh", nullptr, u"vdfnd", u"vdfnd", nullptr);
	// The type has no code, so its key is the extension "vdfnd". The last run before it was the
	// cancelled Wave one, which had loaded the wave folder.
	EXPECT_EQ (runOpen (fresh, {}), 0);
	EXPECT_EQ (HeadlessServices::getFileDialogs ().back ().startFolder, u16 (waveFolder.string ()));

	// A save dialog stores nothing; a run given a start path neither loads nor stores.
	std::filesystem::path elsewhere = folder ("elsewhere");
	HeadlessServices::queueFileDialogAnswer ({u16 ((elsewhere / "c.aif").string ())});
	UFileSelector save (UFileSelector::kSaveFile, u"Save", aiff, nullptr);
	EXPECT_EQ (save.run (), 1);
	IPtr<FNPath> start = folderPath (elsewhere);
	HeadlessServices::queueFileDialogAnswer ({u16 ((elsewhere / "d.aif").string ())});
	UFileSelector given (UFileSelector::kOpenFile, u"Open", aiff, start.get ());
	EXPECT_EQ (given.run (), 1);
	// Both runs above chose files in "elsewhere" for the AIFF type. Had either one stored its
	// folder, "FFIA" would now name that folder instead of the aiff one.
	FNPath remembered (FPath::kFolder);
	ASSERT_TRUE (remembered.loadDefaultPath ("FFIA"));
	EXPECT_EQ (textOf (&remembered), aiffFolder.string ());
}

TEST_F (FinderTest, SaveDialogProposesTheStartPathsNameAndRunsInTheModalLoop)
{
	/** An accessory view that records the dialog's events and the modal flag. */
	struct Accessory : UView
	{
		std::vector<std::string> events;
		std::vector<bool> inModalLoop;
		// Messages without a "Type" string are passed over, so the two lists stay in step: entry n
		// of one belongs to entry n of the other.
		int32 handleMessage (FMessage* message) override
		{
			if (auto* type = FCast<CmString> (message->getCmObject ("Type")))
			{
				events.push_back (String (*type).text8 ());
				inModalLoop.push_back (UController::instance ()->isInModalLoop ());
			}
			return 1;
		}
	};
	IPtr<Accessory> accessory = adoptPtr (new Accessory);
	std::filesystem::path where = folder ("takes");
	// One full path supplies both proposals: its folder becomes the start folder and "Take 1.wav"
	// the initial name.
	IPtr<FNPath> proposal =
	    adoptPtr (new FNPath (u16 ((where / "Take 1.wav").string ()).c_str (), FPath::kFile));
	HeadlessServices::queueFileDialogAnswer ({u16 ((where / "Take 2.wav").string ())});
	UFileSelector selector (UFileSelector::kSaveFile, u"Save Take", proposal.get ());
	selector.setAccessoryView (accessory.get ());
	EXPECT_EQ (selector.run (), 1);
	EXPECT_EQ (textOf (selector.getResultPath (0)), (where / "Take 2.wav").string ());
	const HeadlessServices::RecordedFileDialog& dialog = HeadlessServices::getFileDialogs ().back ();
	EXPECT_EQ (dialog.initialName, u"Take 1.wav");
	EXPECT_EQ (dialog.startFolder, u16 (where.string ()));
	EXPECT_TRUE (dialog.accessoryView);
	EXPECT_EQ (accessory->events, (std::vector<std::string>{"NewSelectedPath", "OkClicked"}));
	// The selection is reported while the modal loop runs, the confirmation only after the loop
	// has been left, so a handler of "OkClicked" may not count on being modal.
	EXPECT_EQ (accessory->inModalLoop, (std::vector<bool>{true, false}));
	EXPECT_FALSE (UController::instance ()->isInModalLoop ());

	selector.run (); // nothing queued: cancelled
	// The same selector had one result from its first run; a cancelled run must drop it rather
	// than leave the old path to be taken for a new choice.
	EXPECT_EQ (selector.countResults (), 0);
	EXPECT_EQ (accessory->events.back (), "kCancelClicked");
}

//------------------------------------------------------------------------
// Finders
//------------------------------------------------------------------------

TEST_F (FinderTest, MainThreadSearchListsCopiesAndReportsFolders)
{
	std::filesystem::path root = folder ("search");
	touch (root / "kick.wav");
	touch (root / "sub/snare.wav");
	touch (root / "sub/notes.txt");
	IPtr<UFileFinder> finder = finderFor (root, u"");
	UFinderView view (URect (0, 0, 500, 300), finder.get (), UFinderView::kStatusLine);
	EXPECT_EQ (view.getFilterMenu (), nullptr); // one filter: no menu
	ASSERT_NE (view.getPanel (0), nullptr);
	EXPECT_EQ (view.getPanel (0)->getParent (), view.getPanelFrame ());
	ASSERT_NE (view.getMatrix (), nullptr);
	EXPECT_EQ (view.getMatrix ()->getColumnCount (), 3);

	view.getStartButton ()->getValue ()->setValueAndNotify (1);
	// An empty name finds everything, folders too.
	EXPECT_EQ (namesOf (*finder), (std::set<std::string>{"kick.wav", "sub", "snare.wav", "notes.txt"}));
	EXPECT_EQ (view.getMatrix ()->getRowCount (), 4);
	EXPECT_EQ (String (view.getStatusLabel ()->getName ()), ConstString (u"4 file(s) found"));
	EXPECT_TRUE (view.getStartButton ()->isEnabled ());
	EXPECT_FALSE (view.getStopButton ()->isEnabled ());

	// The results are copies: the walker's paths are not kept.
	std::set<const CmObject*> distinct;
	// Compares addresses, not names: a finder that kept one path object reused for several
	// candidates would give fewer than four.
	for (int32 i = 0; i < finder->countResults (); i++)
		distinct.insert (finder->getResult (i));
	EXPECT_EQ (distinct.size (), 4u);

	// Row numbers and result indices are the same, so selecting row 1 has to answer result 1.
	view.getMatrix ()->select (1);
	EXPECT_EQ (finder->getFirstSelectedResult (), finder->getResult (1));
	CmArray collected;
	EXPECT_TRUE (finder->collectSelectedResults (collected));
	EXPECT_EQ (collected.size (), 1);
}

/** A finder over a fixed list of names that can stop itself after a count. */
class ListFinder : public UFinder
{
public:
	DECLARE_ABSTRACT_CMCLASS (ListFinder, UFinder)
	std::vector<IPtr<CmString>> items;
	size_t position = 0;
	// A negative count never stops the search.
	int32 stopAfter = -1;
	// Counts calls only while stopAfter is set, and beginSearch does not reset it, so the stop is
	// requested once, not once per search.
	int32 served = 0;

	// Starts again at the first item, so one finder can be searched several times, as the modal
	// dialog test does.
	void beginSearch (UObjectFilter*) override { position = 0; }
	CmObject* nextCandidate () override
	{
		// With stopAfter 1 the first call compares 0 and serves "a"; the second compares 1,
		// requests the stop and still serves "b". The search ends before "c", which leaves two
		// results.
		if (stopAfter >= 0 && served++ == stopAfter)
			requestStop ();
		// The pointer is borrowed; the items list keeps the string alive. Null after the last item
		// ends the search.
		return position < items.size () ? items[position++].get () : nullptr;
	}
	String getItemText (CmObject* object) override { return String (*FCast<CmString> (object)); }
};
DEFINE_ABSTRACT_FCLASS (ListFinder, &UFinder::metaClass, 1);

/** Accepts every object. */
class AcceptAll : public UObjectFilter
{
public:
	DECLARE_ABSTRACT_CMCLASS (AcceptAll, UObjectFilter)
	bool accept (CmObject*) override { return true; }
	String getTitle () override { return String (u"All"); }
	// Null means no options panel; the view must then leave its frame empty.
	UView* createView () override { return nullptr; }
};
DEFINE_ABSTRACT_FCLASS (AcceptAll, &UObjectFilter::metaClass, 1);

TEST_F (FinderTest, StopKeepsTheResultsFoundSoFarAndNoFilterStartsNothing)
{
	IPtr<ListFinder> finder = adoptPtr (new ListFinder);
	for (const char16* name : {u"a", u"b", u"c", u"d"})
		finder->items.push_back (adoptPtr (new CmString (name)));
	{
		// Lives in its own block so that it is gone before the next view attaches itself: a finder
		// knows only one view at a time.
		UFinderView idle (URect (0, 0, 400, 300), finder.get (), 0);
		EXPECT_FALSE (idle.startSearch ()); // no filter
		EXPECT_TRUE (idle.getStartButton ()->isEnabled ());
	}
	// Filters are added before the view is built, because the constructor creates the menu and
	// panels from those it finds. addFilter takes over the new object's reference, so nothing is
	// released here.
	finder->addFilter (new AcceptAll);
	finder->addFilter (new AcceptAll);
	UFinderView view (URect (0, 0, 400, 300), finder.get (), 0);
	ASSERT_NE (view.getFilterMenu (), nullptr); // two filters: a menu
	EXPECT_EQ (view.getPanel (0), nullptr);     // no panel: the frame stays empty
	EXPECT_EQ (view.getPanelFrame ()->countChildren (), 0);
	finder->stopAfter = 1;
	view.getStartButton ()->getValue ()->setValueAndNotify (1);
	EXPECT_EQ (finder->countResults (), 2); // the candidate in hand is still taken
	EXPECT_FALSE (view.isSearching ());
}

TEST_F (FinderTest, DialogAcceptNeedsResultsAndCloseDiscardsThem)
{
	IPtr<ListFinder> finder = adoptPtr (new ListFinder);
	finder->addFilter (new AcceptAll);
	finder->items.push_back (adoptPtr (new CmString (u"one")));
	IPtr<UFinderDialog> dialog = adoptPtr (new UFinderDialog (finder.get (), 0, u"Find"));
	dialog->addRef (); // the creator's reference, which closing gives up
	dialog->open ();
	EXPECT_FALSE (dialog->getAcceptButton ()->isEnabled ());
	// Setting the value notifies the dialog even though the button is disabled, so the dialog has
	// to check for results itself.
	dialog->getAcceptButton ()->getValue ()->setValueAndNotify (1);
	EXPECT_TRUE (dialog->isOpen ()); // no results: stays open

	dialog->getFinderView ()->getStartButton ()->getValue ()->setValueAndNotify (1);
	// The finder's change message is deferred; Accept is enabled only once it has been delivered.
	UController::instance ()->flushChanges ();
	EXPECT_TRUE (dialog->getAcceptButton ()->isEnabled ());
	dialog->getCloseButton ()->getValue ()->setValueAndNotify (1);
	EXPECT_EQ (finder->countResults (), 0);
	EXPECT_FALSE (dialog->isOpen ());
}

TEST_F (FinderTest, RunFinderDialogAnswersTheSelectedResultOrNull)
{
	IPtr<ListFinder> finder = adoptPtr (new ListFinder);
	finder->addFilter (new AcceptAll);
	for (const char16* name : {u"first", u"second"})
		finder->items.push_back (adoptPtr (new CmString (name)));

	// Declared outside the lambda because the timer callback refers to it long after press has
	// returned. For the same reason the callback copies accept, a parameter of press, instead of
	// referring to it.
	int32 timer = 0;
	auto press = [&] (bool accept) {
		// Set up before the dialog runs, since runFinderDialog does not return until a button
		// closes it. Until then each tick looks for the dialog and gives up if it is not there
		// yet.
		timer = scope.platform ().addTimer (50, [&, accept] () {
			UFinderView* view = finder->getView ();
			auto* dialog = view ? FCast<UFinderDialog> (view->getWindow ()) : nullptr;
			if (!dialog || view->isSearching ())
				return; // the search pumps events itself: come back when it is done
			// Removed before the button is pressed, so that no further tick can press it a second
			// time.
			scope.platform ().removeTimer (timer);
			if (accept)
			{
				// The first selected row is the one answered, so row 0 must not stay selected
				// beside row 1, or the answer would be "first".
				view->getMatrix ()->deselectAll ();
				view->getMatrix ()->select (1);
			}
			UControl* button = accept ? dialog->getAcceptButton () : dialog->getCloseButton ();
			button->getValue ()->setValueAndNotify (1);
		});
	};
	press (true);
	// Started at once; the selected second row is answered.
	CmObject* chosen = runFinderDialog (finder.get (), u"Find", UFinderView::kStartAtOnce);
	ASSERT_NE (chosen, nullptr);
	EXPECT_EQ (String (*FCast<CmString> (chosen)), ConstString (u"second"));
	press (false);
	// This run clears the finder's results, which were what kept the first answer alive; chosen
	// must not be used from here on.
	EXPECT_EQ (runFinderDialog (finder.get (), u"Find", UFinderView::kStartAtOnce), nullptr);
	EXPECT_EQ (finder->countResults (), 0);
}

TEST_F (FinderTest, FinderWindowRemembersItsSizeAndPlace)
{
	IPtr<UFileFinder> finder = finderFor (folder ("w"), u"");
	// The temporary finder lasts until the end of this statement, long enough for the call to
	// refuse it.
	EXPECT_EQ (createFinderWindow (adoptPtr (new ListFinder).get (), u"Find", 0), nullptr); // no filter
	{
		IPtr<UFinderWindow> window = adoptPtr (createFinderWindow (finder.get (), u"Find", 0));
		ASSERT_NE (window, nullptr);
		window->open ();
		window->setSize (UPoint (640, 480));
		// Closing gives up one reference and the IPtr releases another at the end of the block, so
		// a second one is needed.
		window->addRef ();
		window->doClose ();
	}
	// The size is read back before open is called, so it has to be restored while the window is
	// being created.
	IPtr<UFinderWindow> again = adoptPtr (createFinderWindow (finder.get (), u"Find", 0));
	UPoint size;
	again->getSize (size);
	EXPECT_EQ (size.x, 640);
	EXPECT_EQ (size.y, 480);
	EXPECT_TRUE (again->hasWindowFlag (UWindow::kStateRestored));
	EXPECT_NE (again->getInitialFocusView (), nullptr); // the name field
}

} // namespace

// The file list's three columns are wider together than the dialog, so
// the size column is only partly in sight: its figure ends where the list
// can be seen and is drawn whole, right-aligned ("619.04 KB", or a shorter
// form of the same figure where the room is narrower, never "619.").
TEST_F (FinderTest, DialogShowsTheFileSizeWholeInTheVisiblePartOfItsColumn)
{
	std::filesystem::path root = folder ("sized");
	// 633897 / 1024 is 619.04, a figure with decimals that can be shortened in steps.
	touch (root / "take.wav", std::string (633897, 'x')); // 619.04 KB
	IPtr<UFileFinder> finder = finderFor (root, u"take");
	IPtr<UFinderDialog> dialog =
	    adoptPtr (new UFinderDialog (finder.get (), UFinderView::kStatusLine | 0x8, u"Search for File"));
	dialog->addRef (); // the creator's reference, which closing gives up
	dialog->open ();
	dialog->getFinderView ()->getStartButton ()->getValue ()->setValueAndNotify (1);
	UMatrixView* matrix = dialog->getFinderView ()->getMatrix ();
	ASSERT_EQ (matrix->getRowCount (), 1);

	// The test scheme's dialog leaves the size column less room than the
	// shipped skin's (where "619.04 KB" fits at once): widened by the user
	// a little and more, the figure stays whole and in sight, longer as the
	// room grows.
	const int32 width = dialog->getWidth ();
	// The starting size is kept, so 5, 15 and 40 are each added to the original width and do not
	// add up.
	const int32 height = dialog->getHeight ();
	std::set<std::string> shown;
	for (int32 wider : {5, 15, 40})
	{
		SCOPED_TRACE (wider);
		dialog->setSize (UPoint (width + wider, height));
		int32 left = 0;
		int32 right = 0;
		ASSERT_TRUE (matrix->getColumns ()->getColumnExtent (2, left, right));
		// The right edge of the visible part in the client's own coordinates. A scrolled client
		// has a negative left: with 380 visible and left at -20 the edge is at 400. Both points
		// are then converted to window coordinates to compare with the drawn rectangle.
		UPoint seen (matrix->getVisibleClientWidth () - matrix->getClient ()->getFrame ().left, 0);
		UPoint columnEnd (right, 0);
		matrix->getClient ()->localToWindow (seen);
		matrix->getClient ()->localToWindow (columnEnd);
		// Guards the setup: if the column fitted completely, the checks below would pass without
		// testing the cut-off case.
		ASSERT_GT (columnEnd.x, seen.x) << "the size column reaches past the list's visible edge";

		uitest::RecordingDrawDevice recorder;
		dialog->setDrawDevice (&recorder);
		dialog->draw (URect (0, 0, dialog->getWidth (), dialog->getHeight ()));
		// The recorder ends with this pass of the loop, so the dialog must not keep pointing to
		// it.
		dialog->setDrawDevice (nullptr);
		std::vector<std::pair<std::string, std::string>> sizes; // the form drawn, then its place
		// A call reads "drawString", the text, the rectangle and the flags. The prefix is 11
		// characters, then the form and one space, hence 12 plus its length: for "619.04 KB" the
		// rest starts at 21. The space after the form makes the match cover the whole text, so a
		// cut figure such as "619." matches nothing and the count below fails.
		for (const std::string& call : recorder.calls)
			for (const char* form : {"619.04 KB", "619.0 KB", "619 KB", "619KB"})
				if (call.rfind ("drawString " + std::string (form) + " ", 0) == 0)
					sizes.emplace_back (form, call.substr (12 + std::string (form).size ()));
		ASSERT_EQ (sizes.size (), 1u) << "the size, in one of its forms";
		const std::string& drawn = sizes[0].first;
		int32 l = 0, t = 0, r = 0, b = 0, flags = 0;
		ASSERT_EQ (std::sscanf (sizes[0].second.c_str (), "%d,%d,%d,%d %d", &l, &t, &r, &b, &flags), 5)
		    << sizes[0].second;
		EXPECT_LE (r, seen.x) << drawn << " reaches past the visible edge";
		// The rectangle must hold the full measured width, otherwise right alignment would push
		// the start of the figure out of it.
		EXPECT_GE (r - l, recorder.getStringWidth (u16 (drawn).c_str ())) << drawn << " is wider than its room";
		EXPECT_EQ (flags, kTextRight);
		shown.insert (drawn);
	}
	// Three widths have to produce at least two different forms; a figure always drawn in its
	// shortest form would pass every check inside the loop.
	EXPECT_GT (shown.size (), 1u) << "a wider room shows a longer form";
	dialog->getCloseButton ()->getValue ()->setValueAndNotify (1);
}
