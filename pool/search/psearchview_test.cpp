/*
 * Drives the search view without a real screen: each test builds a pool over a temporary folder,
 * writes small wave files, creates a PSearchView and reads back its search, list, location menu
 * and frames. Results reach the list by a pool search from the filter rows, or are put into the
 * PMediaSearch by hand to stand for files found on disk. Views write their settings when they end,
 * so a view has to go before its settings are read or removed. The file dialog runner, default
 * path, drag hook, insert target and defaults are shared by the process, and the tests put them
 * back.
 */
#include "pool/search/psearchview.h"

#include "pool/pooltestsupport.h"
#include "pool/ppool.h"
#include "pool/preview/paudiopreviewcontroller.h"
#include "pool/search/pmediafilters.h"
#include "pool/search/pmediafilterview.h"
#include "pool/search/pmediasearch.h"

#include "audio/clips/cliptestsupport.h"
#include "audio/clips/paudioclip.h"
#include "audioformats/files/wavefile.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "model/commands/commandtestsupport.h"
#include "model/data/mtransfermatrix.h"
#include "ui/app/ucontroller.h"
#include "framework/actions/gaction.h"
#include "framework/tree/gtree.h"
#include "framework/tree/gtreeinformer.h"
#include "framework/tree/gtreeviewer.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/uitestsupport.h"
#include "ui/dnd/idatasource.h"
#include "ui/graphics/ubitmap.h"
#include "ui/views/uviewtestsupport.h"
#include "ui/base/ugeometry.h"
#include "ui/controls/ucolumnlist.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenuvalue.h"
#include "storage/fattributes.h"
#include "storage/filedialog.h"
#include "storage/fnfilesystem.h"
#include "vdtest/tempfolder.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Members are built in order and the pool's folder comes from temp, so temp has to stay declared
// before pool.
struct SearchViewTest : ::testing::Test
{
	uitest::HeadlessScope headless;
	vdtest::TempFolder temp;
	// Remembers whether this fixture did the registering; a handler that was registered before is
	// then left in place by the destructor.
	bool waveRegistered = registerWaveFileHandler ();
	IPtr<PPool> pool = adoptPtr (new PPool (cliptest::nativePath (temp.path ().string (), FPath::kFolder).get ()));

	// Runs after the test body's locals are gone, so views held there have already written their
	// settings, while pool and temp still exist. Pending messages are delivered first, as long as
	// the pool they may concern is alive; then the groups are removed, or the next test's view
	// would start with this test's location and filter rows.
	~SearchViewTest () override
	{
		FMessenger::instance ()->dispatchPending ();
		for (const char8* group : {"PMediaSearch", "Media Search View", "PAudioNameFilter", "PAudioSizeFilter"})
			FDefaultPool::instance ().removeGroup (group, 0);
		if (waveRegistered)
			unregisterWaveFileHandler ();
	}
	// Writes a mono 48 kHz wave under the pool folder's "Audio" and adds it as a medium. The local
	// reference ends on return, so the raw pointer handed out relies on the pool holding the clip.
	PAudioClip* add (const char* name, int32 frames)
	{
		const fs::path file = temp.path () / "Audio" / name;
		EXPECT_TRUE (pooltest::writeWave (file, frames, 1, 48000.f));
		auto clip = adoptPtr (new PAudioClip (cliptest::nativePath (file.string ()).get ()));
		return FCast<PAudioClip> (pool->addMedium (clip.get ()));
	}
	// Gives "-" for a result that is no clip, so a failed lookup shows up in a comparison instead
	// of looking like an empty cell.
	static std::string text (CmObject* result, int32 column)
	{
		String cell;
		return PFileFinderDef::cellText (result, column, cell) ? vdtest::utf8 (cell) : "-";
	}
};

// Answers the folder dialog with the next queued folder, or cancels.
struct SearchViewFolderDialog
{
	// Static because the runner is installed as a plain function and has no object to keep state
	// in. The queue therefore outlives a test, and a test sets or clears it before each dialog.
	static inline std::vector<std::string> answers;
	static int32 run (const FileDialogRequest& request, CmContainer& chosen, int32&)
	{
		// A request for anything but a folder is cancelled too and leaves the queue as it was.
		// Otherwise one answer is used up per dialog, and detach hands its reference over to the
		// container.
		if (answers.empty () || request.mode != FileDialogRequest::kChooseFolder)
			return 0;
		chosen.add (cliptest::nativePath (answers.front (), FPath::kFolder).detach ());
		answers.erase (answers.begin ());
		return 1;
	}
};

} // namespace

// Follows one view through its life: search by name, cell texts, sorting, audition and selection,
// then the settings it leaves behind and a second view that reads them.
TEST_F (SearchViewTest, APoolSearchListsTheClipsTheRowsFilterAndTheSelectionIsAuditioned)
{
	PAudioClip* kick = add ("Kick.wav", 48000);
	add ("Snare.wav", 24000);
	{
		// The view lives in its own scope because its destructor writes the settings checked
		// below.
		auto view = adoptPtr (new PSearchView (URect (0, 0, 600, 400), pool.get ()));
		EXPECT_TRUE (view->isPoolMode ()) << "the pool by default";
		ASSERT_EQ (view->getFilterView ()->countRows (), 1) << "one name row";
		// The capitals are deliberate: "KICK" has to find "Kick.wav" and leave out "Snare.wav", so
		// the name matches without regard to case and as a part of the file name.
		view->getFilterView ()->getRow (0)->getFilter ()->getValues ().setStringByName ("name", u"KICK");
		auto start = adoptPtr (new FMessage ("StartSearch")); // the name filter's Return
		EXPECT_EQ (view->handleMessage (start.get ()), 1);
		ASSERT_EQ (view->getSearch ().getResults ().size (), 1u);
		EXPECT_EQ (view->getResultList ()->getRowCount (), 1);
		// A pool search lists the pool's own clip, not a copy, which is why the pointers can be
		// compared.
		CmObject* found = view->getSearch ().getResults ()[0].get ();
		EXPECT_EQ (found, static_cast<CmObject*> (kick));
		EXPECT_EQ (text (found, 0), "Kick.wav");
		EXPECT_EQ (text (found, 2), "48.000 kHz");
		EXPECT_EQ (text (found, 3), "16 bits");
		EXPECT_EQ (text (found, 6), "93.83 KB") << "the 96084 bytes of the file";
		EXPECT_NE (text (found, 7).find ("Audio"), std::string::npos);
		EXPECT_TRUE (view->getFilterView ()->getRow (0)->getFilter ()->getValues ().isEnabledByName ("name"))
		    << "the rows are editable after a pool search";

		// A click on the "Bytes" title sorts by size, again descending.
		view->getFilterView ()->getRow (0)->getFilter ()->getValues ().setStringByName ("name", u"");
		// Sorting needs two results to show an order, so the search is repeated with both clips
		// let through.
		view->startSearch ();
		ASSERT_EQ (view->getSearch ().getResults ().size (), 2u);
		UColumnList* columns = view->getResultList ()->getColumns ();
		// The sort key is signed and one above the column: column 6 gives 7 ascending, and a
		// second click on the same title gives -7. Snare has half of Kick's frames and so comes
		// first ascending and last descending.
		columns->clickSortColumn (6);
		EXPECT_EQ (view->getSearch ().getSortKey (), 7);
		EXPECT_EQ (text (view->getSearch ().getResults ()[0].get (), 0), "Snare.wav") << "the smaller first";
		columns->clickSortColumn (6);
		EXPECT_EQ (view->getSearch ().getSortKey (), -7);
		EXPECT_EQ (text (view->getSearch ().getResults ()[0].get (), 0), "Kick.wav");
		// Only the filter text changes here; no search follows. The list still holds both clips by
		// descending size, so row 0 below is Kick, and "KICK" is the text the second view has to
		// bring back.
		view->getFilterView ()->getRow (0)->getFilter ()->getValues ().setStringByName ("name", u"KICK");

		// The selection goes to the player.
		view->getResultList ()->selectRow (0);
		// The change is passed on by hand, so the check of the player does not depend on when the
		// list would report its selection.
		view->updateFrom (view->getResultList (), IDependent::kChanged);
		EXPECT_EQ (view->getPlayer ()->getClip (), kick);
		EXPECT_EQ (view->importSelected (), 1) << "a pool medium stays the pool's";
	}
	// Starts at -1, so the check for 0 passes only if the stored value was really read.
	int32 location = -1;
	FDefaultPool::instance ().findGroup ("PMediaSearch", 0, true)->getInt ("Location", location);
	EXPECT_EQ (location, 0);
	// The rows come back as they were.
	auto again = adoptPtr (new PSearchView (URect (0, 0, 600, 400), pool.get ()));
	ASSERT_EQ (again->getFilterView ()->countRows (), 1);
	String name;
	again->getFilterView ()->getRow (0)->getFilter ()->getValues ().getTextByName ("name", name);
	EXPECT_EQ (vdtest::utf8 (name), "KICK");
}

// A double click on a result row imports the selected results; a single
// click imports nothing.
TEST_F (SearchViewTest, ADoubleClickOnAResultImportsTheSelection)
{
	UController controller{0};
	const fs::path file = temp.path () / "Outside" / "Loop.wav";
	ASSERT_TRUE (pooltest::writeWave (file, 4800, 1, 48000.f));
	auto outside = adoptPtr (new PAudioClip (cliptest::nativePath (file.string ()).get ()));
	auto view = adoptPtr (new PSearchView (URect (0, 0, 600, 400), pool.get ()));
	// The location changes before the clip is inserted, because leaving the pool empties the
	// results and would take the clip away again.
	view->getLocation ()->setValue (PSearchView::kLocalDrivesTag); // files found on disk
	view->locationChanged ();
	view->getSearch ().insertSorted (outside.get ());
	// The clip went straight into the search's results, so the test sets the list's row count
	// itself before it can select the row.
	view->getResultList ()->setRowCount (1);
	view->getResultList ()->selectRow (0);
	UMatrixDef* def = view->getResultList ()->getDefinition ();
	ASSERT_NE (def, nullptr);
	const int32 before = pool->countMedia (nullptr);

	// The first click has to find no further press waiting, or it would count as a double click.
	// The second case queues exactly such a press, with a click count of 2, before it calls the
	// same method.
	headless.platform ().reset ();
	controller.setMouseDown (Point (), 1);
	EXPECT_TRUE (def->cellClicked (0, 0, true));
	EXPECT_EQ (pool->countMedia (nullptr), before) << "a single click imports nothing";

	HeadlessEvent second;
	second.kind = HeadlessEvent::kMouseDown;
	second.clickCount = 2;
	headless.platform ().postEvent (second, 100);
	controller.setMouseDown (Point (), 1);
	// cellClicked answers true for both kinds of click, so only the number of media tells whether
	// something was imported.
	EXPECT_TRUE (def->cellClicked (0, 0, true));
	EXPECT_EQ (pool->countMedia (nullptr), before + 1) << "the clip is imported";
}

// The name and folder columns widen to the longest texts found and never
// shrink when a later search finds shorter ones.
TEST_F (SearchViewTest, ColumnsWidenToTheResultsAndNeverShrink)
{
	// 120 wide letters make the name far longer than the column's starting width, which the
	// ASSERT_GT below confirms before the widening is tested.
	const std::string longName = std::string (120, 'W') + ".wav";
	add (longName.c_str (), 480);
	add ("A.wav", 480);
	auto view = adoptPtr (new PSearchView (URect (0, 0, 600, 400), pool.get ()));
	UColumnList* columns = view->getResultList ()->getColumns ();
	const int32 name = columns->findColumn (0)->getWidth ();
	const int32 folder = columns->findColumn (7)->getWidth ();
	UMatrixDef* def = view->getResultList ()->getDefinition ();
	// A fitted column is the text's width in the list's font plus 10. The width is asked from the
	// list's own definition, so the expectation holds for whatever font is in use.
	const int32 expected = def->getTextWidth (String (longName.c_str ()).text16 (), false) + 10;
	ASSERT_GT (expected, name) << "the long name needs more room";

	view->getFilterView ()->getRow (0)->getFilter ()->getValues ().setStringByName ("name", u"WWW");
	view->startSearch ();
	ASSERT_EQ (view->getSearch ().getResults ().size (), 1u);
	EXPECT_EQ (columns->findColumn (0)->getWidth (), expected);
	EXPECT_GE (columns->findColumn (7)->getWidth (), folder);

	// "A.wav" matches the short name alone, since the long one ends in "W.wav". The list then
	// holds nothing that needs the wide column, yet the width has to stay.
	view->getFilterView ()->getRow (0)->getFilter ()->getValues ().setStringByName ("name", u"A.wav");
	view->startSearch ();
	ASSERT_EQ (view->getSearch ().getResults ().size (), 1u);
	EXPECT_EQ (columns->findColumn (0)->getWidth (), expected) << "never shrinks";

	// A result arriving from a disk search widens the folder column.
	const fs::path deep = temp.path () / std::string (150, 'f') / "B.wav";
	ASSERT_TRUE (pooltest::writeWave (deep, 480, 1, 48000.f));
	auto outside = adoptPtr (new PAudioClip (cliptest::nativePath (deep.string ()).get ()));
	// Hands the search the message that reports a found file, without starting a disk search.
	// Unlike insertSorted in the other tests, this path also brings the list up to date: the row
	// count goes from 1 to 2 and the columns are fitted with no help from the test.
	auto found = adoptPtr (new FMessage ("MsgObjectFound"));
	found->setObject ("Object", outside.get (), false);
	EXPECT_EQ (view->getSearch ().handleMessage (found.get ()), 1);
	EXPECT_GT (columns->findColumn (7)->getWidth (), folder + 100);
	EXPECT_EQ (view->getResultList ()->getRowCount (), 2);
}

// "Select Search Path..." adds a chosen folder (at most four kept), chooses a
// listed one again without adding it, and on cancel keeps the folder chosen
// before or falls back to the pool.
TEST_F (SearchViewTest, SelectingASearchPathAddsChoosesOrFallsBack)
{
	// The runner and the default path belong to the whole process, so both are saved here and put
	// back at the end of the test.
	const FileDialogRunner previous = getFileDialogRunner ();
	const FNPath previousDefault = FNFileSystem::instance ().getDefaultPath (); // the dialog moves it
	setFileDialogRunner (&SearchViewFolderDialog::run);
	auto view = adoptPtr (new PSearchView (URect (0, 0, 600, 400), pool.get ()));
	UMenuValue* location = view->getLocation ();
	auto choose = [&] {
		location->setValue (PSearchView::kSelectPathTag);
		view->locationChanged ();
	};
	SearchViewFolderDialog::answers.clear ();
	choose ();
	EXPECT_EQ (location->getValue (), PSearchView::kSearchPoolTag) << "cancelled without a folder: the pool";
	EXPECT_TRUE (view->isPoolMode ());

	std::vector<std::string> folders;
	// Five folders go into a list of four. After the last one the list holds Dir1 to Dir4 at tags
	// 2000 to 2003, so the chosen tag is 2000 + 3 and Dir0 is gone.
	for (int i = 0; i < 5; i++)
	{
		folders.push_back ((temp.path () / ("Dir" + std::to_string (i))).string ());
		fs::create_directories (folders.back ());
		SearchViewFolderDialog::answers = {folders.back ()};
		choose ();
	}
	EXPECT_FALSE (view->isPoolMode ());
	EXPECT_EQ (location->getValue (), PSearchView::kFirstPathTag + 3) << "the last of four";
	UMenu* menu = location->getMenu ();
	// Looks for the folder's last name inside the title, so the check does not depend on how the
	// menu writes the rest of the path.
	auto listed = [&] (const std::string& folder) {
		for (int32 i = 0; i < menu->countItems (); i++)
			if (UMenuItem* item = menu->getItem (i); item && vdtest::utf8 (item->getTitle ()).find (fs::path (folder).filename ().string ()) != std::string::npos)
				return true;
		return false;
	};
	EXPECT_FALSE (listed (folders[0])) << "the oldest went";
	EXPECT_TRUE (listed (folders[4]));

	// Dir2 is second in the remaining list of Dir1 to Dir4, hence index 1 and tag 2001. Had it
	// been added again, it would have come last with tag 2003.
	SearchViewFolderDialog::answers = {folders[2]};
	choose ();
	EXPECT_EQ (location->getValue (), PSearchView::kFirstPathTag + 1) << "listed already: chosen, not added";
	const int32 items = menu->countItems ();
	SearchViewFolderDialog::answers.clear ();
	choose ();
	EXPECT_EQ (location->getValue (), PSearchView::kFirstPathTag + 1) << "cancelled: the folder before";
	EXPECT_EQ (menu->countItems (), items);
	setFileDialogRunner (previous);
	FNFileSystem::instance ().getDefaultPath () = previousDefault;
}

// A clip of the pool shows its icon before its name and the name column
// makes room for it; a file found on disk shows none.
TEST_F (SearchViewTest, APoolClipsNameHasItsIcon)
{
	PAudioClip* kick = add ("Kick.wav", 480);
	// Icons are loaded only if the clip has none yet, and the flag records that this test did it,
	// so icons loaded by others are not released at the end. The icon is fetched again on the next
	// line because it may only exist from here on.
	const bool loaded = !kick->getIcon () && PAudioClip::loadIcons ();
	UBitmap* icon = kick->getIcon ();
	ASSERT_NE (icon, nullptr);
	EXPECT_EQ (PFileFinderDef::nameIconOf (kick), icon);
	const fs::path file = temp.path () / "Outside" / "Loop.wav";
	ASSERT_TRUE (pooltest::writeWave (file, 480, 1, 48000.f));
	auto outside = adoptPtr (new PAudioClip (cliptest::nativePath (file.string ()).get ()));
	EXPECT_EQ (PFileFinderDef::nameIconOf (outside.get ()), nullptr);

	const std::string longName = std::string (120, 'K') + ".wav";
	PAudioClip* named = add (longName.c_str (), 480);
	auto view = adoptPtr (new PSearchView (URect (0, 0, 600, 400), pool.get ()));
	view->getFilterView ()->getRow (0)->getFilter ()->getValues ().setStringByName ("name", u"KKK");
	view->startSearch ();
	ASSERT_EQ (view->getSearch ().getResults ().size (), 1u);
	UMatrixDef* def = view->getResultList ()->getDefinition ();
	const int32 text = def->getTextWidth (String (longName.c_str ()).text16 (), false);
	// The icon adds its own width and a gap of 3 to the usual text width plus 10; an icon 16 wide
	// would make the column 29 wider than the text.
	EXPECT_EQ (view->getResultList ()->getColumns ()->findColumn (0)->getWidth (),
	           text + 10 + named->getIcon ()->getWidth () + 3);
	// The list takes its icons from the clips, so the view ends before the icons are released.
	view = nullptr;
	if (loaded)
		PAudioClip::releaseIcons ();
}

// Checks the edges of the units: 1024 still counts as bytes and 1025 is the first value in KB,
// shown as 1.00 because 1025 / 1024 is 1.00098. TB is the largest unit, so 5000 TB keeps its four
// digits. The int64 casts matter, as a shift by 40 does not fit a 32-bit int.
TEST (FileFinderDef, ByteSizesAndNonClips)
{
	struct Case
	{
		int64 bytes;
		const char* text;
	};
	for (const Case& c : {Case {0, "0 Bytes"}, Case {1024, "1024 Bytes"}, Case {1025, "1.00 KB"},
	                      Case {int64 (5) << 20, "5.00 MB"}, Case {int64 (3) << 40, "3.00 TB"},
	                      Case {int64 (5000) << 40, "5000.00 TB"}})
	{
		String text;
		PFileFinderDef::formatByteSize (c.bytes, text);
		EXPECT_EQ (vdtest::utf8 (text), c.text) << c.bytes;
	}
	// A plain CmObject stands for any result that is no clip.
	auto other = adoptPtr (new CmObject);
	String text;
	EXPECT_FALSE (PFileFinderDef::cellText (other.get (), 0, text));
}

// The location menu: the pool, "Local Drives" naming the hard disks, each
// listed volume (a removable drive by its kind), the recent folders and
// "Select Search Path...", with their tags; hidden volumes are not listed.
TEST_F (SearchViewTest, TheLocationMenuListsTheMountedVolumes)
{
	if (pooltest::VolumeScope::hiddenBySystemFolder (temp.path ()))
		GTEST_SKIP () << "the temporary folder lies in a system folder, whose mounts the volume list hides";
	using Volume = pooltest::VolumeScope::Volume;
	struct Case
	{
		std::vector<Volume> volumes;
		std::vector<std::string> titles; // "M/" stands for the volumes' folder, "-" a separator
		std::vector<int32> tags;
	};
	// Volume tags count up from 1000 in menu order, and separators carry tag 0. "Local Drives"
	// names only the two hard disks and leaves out the stick and the network share, which still
	// get entries of their own. With no hard disk, as in the second case, the entry stays but
	// loses its parentheses.
	const Case cases[] = {
	    {{{"Disk1", "8:1", "ext4", "/dev/sda1"},
	      {"Disk2", "8:2", "ext4", "/dev/sda2"},
	      {"Stick", "8:17", "vfat", "/dev/sdb1"},
	      {"Share", "0:50", "nfs4", "server:/export"}},
	     {"Search Pool", "-", "Local Drives (Disk1, Disk2)", "Disk1 (M/Disk1)", "Disk2 (M/Disk2)",
	      "Removable Drive (M/Stick)", "Share (M/Share)", "-", "Select Search Path..."},
	     {3001, 0, 100, 1000, 1001, 1002, 1003, 0, 3000}},
	    {{{"Share", "0:50", "nfs4", "server:/export"}},
	     {"Search Pool", "-", "Local Drives", "Share (M/Share)", "-", "Select Search Path..."},
	     {3001, 0, 100, 1000, 0, 3000}},
	};
	int32 n = 0;
	for (const Case& c : cases)
	{
		SCOPED_TRACE (n);
		const fs::path root = temp.path () / ("Mounts" + std::to_string (n++));
		// The volumes have to be in place before the view is built, because the view lists them
		// only then. Each case gets its own folder through n, so the mounts of one do not show up
		// in the next.
		pooltest::VolumeScope volumes (root, c.volumes);
		// The menu shows resolved paths. Without canonical, a temporary folder reached through a
		// symbolic link would not match the titles and would not be shortened to "M/".
		const std::string mounted = fs::canonical (root).string () + "/";
		auto view = adoptPtr (new PSearchView (URect (0, 0, 600, 400), pool.get ()));
		UMenu* menu = view->getLocation ()->getMenu ();
		std::vector<std::string> titles;
		std::vector<int32> tags;
		for (int32 i = 0; i < menu->countItems (); i++)
		{
			UMenuItem* item = menu->getItem (i);
			std::string title = item->isSeparator () ? "-" : vdtest::utf8 (item->getTitle ());
			for (size_t at; (at = title.find (mounted)) != std::string::npos;)
				title.replace (at, mounted.size (), "M/");
			titles.push_back (title);
			tags.push_back (item->getTag ());
		}
		EXPECT_EQ (titles, c.titles);
		EXPECT_EQ (tags, c.tags);
		EXPECT_TRUE (menu->findItemByTag (PSearchView::kSearchPoolTag)->isChecked ());
	}
}

// A press on a chosen row that moves drags every chosen result from the
// list: a pool's clip as it is, a file found on disk as a copy.
TEST_F (SearchViewTest, DraggingFromTheListDragsTheChosenResults)
{
	UController controller {1};
	PAudioClip* kick = add ("Kick.wav", 4800);
	std::vector<IPtr<PAudioClip>> outside;
	for (const char* name : {"Loop1.wav", "Loop2.wav"})
	{
		const fs::path file = temp.path () / "Outside" / name;
		ASSERT_TRUE (pooltest::writeWave (file, 4800, 1, 48000.f));
		outside.push_back (adoptPtr (new PAudioClip (cliptest::nativePath (file.string ()).get ())));
	}
	// The drag starts from screen coordinates and goes through the platform's events, so the view
	// has to stand in an open window here instead of being held alone.
	auto window = sharePtr (new uitest::TestWindow (URect (100, 100, 700, 500), 0, u"Find Media"));
	auto* view = new PSearchView (URect (0, 0, 600, 400), pool.get ());
	window->addView (view);
	window->open ();
	view->getLocation ()->setValue (PSearchView::kLocalDrivesTag);
	view->locationChanged ();
	// A pool clip and two disk files are put into one list, so a single drag covers both the clip
	// passed as it is and the one passed as a copy. The names are given in ascending order, and
	// the rows below count on Kick, Loop1, Loop2.
	for (CmObject* result : {static_cast<CmObject*> (kick), static_cast<CmObject*> (outside[0].get ()),
	                         static_cast<CmObject*> (outside[1].get ())})
		view->getSearch ().insertSorted (result);
	UMatrixView* list = view->getResultList ();
	list->setRowCount (3);
	list->selectRow (0);
	// selectRow adds to the choice, so rows 0 and 1 are both chosen and Loop2 is left out of the
	// drag.
	list->selectRow (1);
	window->redraw ();

	std::vector<CmObject*> dragged;
	std::vector<std::string> names;
	UView* source = nullptr;
	// The hook refers to locals of this test, so it is removed straight after the drag. Names are
	// read inside it, while the data source is at hand.
	HeadlessServices::setDragHook ([&] (UView* from, IDataSource* data) {
		source = from;
		for (int32 i = 0; data && i < data->countObjects (); i++)
		{
			dragged.push_back (data->getObject (i));
			auto* clip = FCast<PAudioClip> (data->getObject (i));
			names.push_back (clip ? vdtest::utf8 (clip->getContentPath (0)->getName ()) : "-");
		}
	});
	URect cell;
	ASSERT_TRUE (list->getCellRect (0, 1, cell));
	// The press lies 5 inside a cell of a chosen row and then moves in two steps of 30 each way,
	// enough to become a drag. Pressing a row that is already chosen must not reduce the choice to
	// that row.
	UPoint at (cell.left + 5, cell.top + 5);
	list->localToScreen (at);
	uitest::scriptDrag (headless.platform (), {Point (at.x, at.y), Point (at.x + 30, at.y + 30), Point (at.x + 60, at.y + 60)});
	HeadlessServices::setDragHook (nullptr);
	EXPECT_EQ (source, static_cast<UView*> (list));
	EXPECT_EQ (names, (std::vector<std::string> {"Kick.wav", "Loop1.wav"})) << "both chosen rows, in row order";
	ASSERT_EQ (dragged.size (), 2u);
	EXPECT_EQ (dragged[0], static_cast<CmObject*> (kick)) << "the pool's clip itself";
	EXPECT_NE (dragged[1], static_cast<CmObject*> (outside[0].get ())) << "a copy of the file found on disk";
	EXPECT_TRUE (list->isSelected (0) && list->isSelected (1)) << "the drag keeps the choice";

	// A press that does not move drags nothing; nothing chosen, nothing to drag.
	const size_t drags = HeadlessServices::getDrags ().size ();
	// A path of one point is a press without movement, so the number of recorded drags has to stay
	// the same.
	uitest::scriptDrag (headless.platform (), {Point (at.x, at.y)});
	EXPECT_EQ (HeadlessServices::getDrags ().size (), drags);
	list->deselectAll ();
	EXPECT_FALSE (view->dragSelected ());
	window->doClose ();
}

// Choosing results selects their media in the pool window: searching the
// pool "Select" only selects, a disk result is imported first and its new
// medium selected. Without a pool window nothing is selected.
TEST_F (SearchViewTest, ChosenResultsAreSelectedInThePoolWindow)
{
	UController controller {1};
	PAudioClip* kick = add ("Kick.wav", 4800);
	PAudioClip* snare = add ("Snare.wav", 4800);
	// The answers used below are codes, not truth values: 0 means selected, 1 not selected, 2 no
	// medium given and 4 no pool window. Selected is therefore tested as == 0.
	auto selected = [this] (PMediaDescriptor* medium) { return pool->isMediumSelected (static_cast<FObject*> (medium)); };
	auto view = adoptPtr (new PSearchView (URect (0, 0, 600, 400), pool.get ()));
	view->startSearch ();
	ASSERT_EQ (view->getSearch ().getResults ().size (), 2u);
	// Row 1 is Snare, as the results are listed by name. Choosing it in the list does not yet
	// touch the pool window; that happens in importSelected.
	view->getResultList ()->selectRow (1);
	EXPECT_EQ (selected (snare), 4) << "no pool window";
	EXPECT_FALSE (pool->showInPoolWindow ({sharePtr<CmObject> (snare)}));

	pooltest::PoolWindowScope window (pool.get ());
	EXPECT_EQ (pool->findPoolWindow (), window.window.get ());
	EXPECT_EQ (view->importSelected (), 1);
	EXPECT_EQ (selected (snare), 0) << "selected in the pool window";
	EXPECT_EQ (selected (kick), 1);
	EXPECT_EQ (pool->isMediumSelected (nullptr), 2);

	// A file found on disk: imported, then its medium selected.
	const fs::path file = temp.path () / "Outside" / "Loop.wav";
	ASSERT_TRUE (pooltest::writeWave (file, 4800, 1, 48000.f));
	auto loop = adoptPtr (new PAudioClip (cliptest::nativePath (file.string ()).get ()));
	view->getLocation ()->setValue (PSearchView::kLocalDrivesTag);
	view->locationChanged ();
	view->getSearch ().insertSorted (loop.get ());
	view->getResultList ()->setRowCount (1);
	view->getResultList ()->selectRow (0);
	EXPECT_EQ (view->importSelected (), 1);
	EXPECT_EQ (selected (snare), 1) << "the selection is the new medium alone";
	// importSelected returns only a number, and the new medium is a copy of loop, so neither leads
	// to the medium. It is found by asking each of the pool's media whether it is selected, and
	// the count shows that it is the only one.
	std::vector<PMediaDescriptor*> media;
	pool->collectMedia (media);
	int32 chosen = 0;
	for (PMediaDescriptor* medium : media)
		if (selected (medium) == 0)
		{
			chosen++;
			EXPECT_EQ (vdtest::utf8 (medium->getContentPath (0)->getName ()), "Loop.wav");
		}
	EXPECT_EQ (chosen, 1);
	EXPECT_EQ (pool->selectMedium (static_cast<FObject*> (kick)), 0);
	EXPECT_EQ (selected (kick), 0);
}

// The Media insertions of the chosen results reach the project window:
// asking answers whether they could without sending, other actions and no
// choice are not taken.
TEST (SearchViewInsert, TheChosenResultsGoIntoTheProject)
{
	// Needs a pool that belongs to a project, so it does not use the fixture and does the clean-up
	// of settings and wave handler itself.
	commandtest::Project project;
	vdtest::TempFolder temp;
	const bool waveRegistered = registerWaveFileHandler ();
	auto pool = adoptPtr (new PPool (project.root.get ()));
	const fs::path file = temp.path () / "Kick.wav";
	ASSERT_TRUE (pooltest::writeWave (file, 4800, 1, 48000.f));
	auto clip = adoptPtr (new PAudioClip (cliptest::nativePath (file.string ()).get ()));
	pool->addMedium (clip.get ());
	// Static so that the lambda below can reach it without a capture. It outlives the test, so it
	// is cleared first for a repeated run.
	static std::vector<IPtr<GAction>> sent;
	sent.clear ();
	const PPool::InsertTarget previous = PPool::setInsertTarget ([] (MRoot&, FMessage* message) {
		// Shares the action, which keeps it alive after the message is gone so that its attributes
		// can be read below.
		if (message->hasId ("Interpret"))
			sent.push_back (IPtr<GAction>::share (FCast<GAction> (message->getCmObject ("Action"))));
	});
	{
		// The scope ends the view before the defaults are removed below; otherwise its destructor
		// would write the group again.
		auto view = adoptPtr (new PSearchView (URect (0, 0, 600, 400), pool.get ()));
		view->startSearch ();
		ASSERT_EQ (view->getSearch ().getResults ().size (), 1u);
		auto ask = [&] (const char8* id, const char8* category, const char8* name) {
			auto action = adoptPtr (new GAction (category, name));
			auto message = adoptPtr (new FMessage (id));
			message->setObject ("Action", action.get (), false);
			return view->handleMessage (message.get ());
		};
		// The action is a valid one, so the 0 comes from the empty choice alone; the same question
		// gives 1 once a row is selected.
		EXPECT_EQ (ask ("CanInterpret", "Media", "Insert into Project at Cursor"), 0) << "nothing chosen";
		view->getResultList ()->selectRow (0);
		EXPECT_EQ (ask ("CanInterpret", "Media", "Insert into Project at Cursor"), 1);
		EXPECT_TRUE (sent.empty ()) << "asking sends nothing";
		EXPECT_EQ (ask ("Interpret", "Media", "insert into project at cursor"), 0) << "names compare with case";
		EXPECT_EQ (ask ("Interpret", "Edit", "Insert into Project at Cursor"), 0);
		EXPECT_EQ (ask ("Interpret", "Media", "Insert into Project at Cursor"), 1);
		ASSERT_EQ (sent.size (), 1u);
		// The chosen clips travel as the action's "Transfer" attribute, with one media event for
		// the one chosen clip.
		auto* matrix = FCast<MTransferMatrix> (sent[0]->getObjectAttribute ("Transfer"));
		ASSERT_TRUE (matrix);
		EXPECT_EQ (matrix->countMediaEvents (), 1);
	}
	PPool::setInsertTarget (previous);
	for (const char8* group : {"PMediaSearch", "Media Search View", "PAudioNameFilter"})
		FDefaultPool::instance ().removeGroup (group, 0);
	if (waveRegistered)
		unregisterWaveFileHandler ();
}

// Checks the layout by relations between frames instead of fixed numbers, first with one row, then
// with sixteen, at three other sizes and after going back to one row.
TEST_F (SearchViewTest, TheFilterRowsColumnNeverCoversTheResultListAndFollowsResizes)
{
	auto view = adoptPtr (new PSearchView (URect (0, 0, 600, 400), pool.get ()));
	PMediaFilterView* filters = view->getFilterView ();
	UView* list = view->getResultList ();
	// The comparisons are strict, so frames that only touch do not overlap: a right edge of 100
	// beside a left edge of 100 is allowed.
	auto overlap = [] (const URect& a, const URect& b) {
		return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
	};
	// The column's views stand one below the other, left of the list; the
	// list fills the rest to one margin from the view's edges.
	auto check = [&] (const char* what) {
		SCOPED_TRACE (what);
		const URect& f = filters->getFrame ();
		const URect& block = view->getControlBlock ()->getFrame ();
		const URect& l = list->getFrame ();
		// The margin is read from the filter view's left edge, so the test follows whatever the
		// scheme gives; the check above zero keeps the later sums from passing with no gap at all.
		const int32 margin = f.left;
		EXPECT_GT (margin, 0);
		EXPECT_EQ (block.top, f.bottom + margin);
		EXPECT_EQ (block.left, f.left);
		EXPECT_FALSE (overlap (f, l));
		EXPECT_FALSE (overlap (block, l));
		if (UView* player = view->getPlayerView ())
		{
			EXPECT_EQ (player->getFrame ().top, block.bottom + margin);
			EXPECT_FALSE (overlap (player->getFrame (), l));
		}
		EXPECT_EQ (l.left, f.right + margin);
		EXPECT_EQ (l.top, margin);
		EXPECT_EQ (l.right, view->getClientRect ().getWidth () - margin);
		EXPECT_EQ (l.bottom, view->getClientRect ().getHeight () - margin);
	};
	check ("one row");
	const int32 oneRow = filters->getFrame ().getHeight ();
	// Keeps the one-row state for the end of the test, where restoring it makes the column shrink
	// again.
	IPtr<FAttributes> single = adoptPtr (filters->createPresetAttributes (filters));

	// Adds 15 rows to the one present, alternating the two row kinds 0 and 1. Nothing asks for a
	// new layout here: the filter view's growth alone has to make the search view arrange itself.
	for (int32 i = 0; i < 15; i++)
		filters->addRow (i % 2, nullptr);
	ASSERT_EQ (filters->countRows (), 16);
	EXPECT_GT (filters->getFrame ().getHeight (), 10 * oneRow) << "the rows make the filter view grow";
	// Makes sure the column now reaches past the middle of the list's height, so an overlap would
	// really show in the checks.
	EXPECT_GT (filters->getFrame ().bottom, list->getFrame ().top + list->getFrame ().getHeight () / 2);
	check ("sixteen rows");

	// The sixteen rows are still there, so at heights of 300 and 200 the column may be taller than
	// the view; the list must still end one margin from the edges.
	for (const URect& size : {URect (0, 0, 900, 300), URect (0, 0, 700, 640), URect (0, 0, 420, 200)})
	{
		view->setFrame (size, false);
		check ("resized");
	}
	ASSERT_TRUE (filters->restorePreset (filters, single.get ()));
	EXPECT_EQ (filters->getFrame ().getHeight (), oneRow);
	check ("one row again");
}
