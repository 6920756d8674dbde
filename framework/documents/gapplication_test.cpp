#include "framework/documents/gapplication.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "framework/actions/actiontestsupport.h"
#include "framework/commands/commandtestsupport.h"
#include "framework/actions/gactionprocessorcontroller.h"
#include "framework/documents/gdocument.h"
#include "framework/edit/geditcontroller.h"
#include "framework/preferences/gpreference.h"
#include "framework/documents/grecentdocumentpaths.h"
#include "platform/headless/headlesskeys.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fnpath.h"
#include "storage/fstream.h"
#include "ui/app/ualert.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/desktop/uwindow.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindowfilters.h"
#include "ui/menus/umenu.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/uviewtestsupport.h"

#include "storage/filedialog.h"
#include "objects/cmarray.h"
#include "objects/cmcontainer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

/** A document with one text that its binary form keeps. */
class NoteDocument : public GDocument
{
public:
	DECLARE_CMCLASS (NoteDocument, GDocument)
	String note;
	// Reads what store writes: a count of 16-bit units, then the units. The count is checked
	// before the buffer is made, so a negative count or one of 1001 is refused without an
	// allocation. The note is assigned last, so a failed read leaves the former text.
	bool load (FArchive& archive) override
	{
		int32 length = 0;
		FStream* stream = archive.getStream ();
		if (!stream->readInt32 (length) || length < 0 || length > 1000)
			return false;
		std::u16string text ((size_t)length, u' ');
		for (char16& c : text)
			if (!stream->readChar16 (c))
				return false;
		note.assign (text.c_str ());
		return true;
	}
	// The length goes first because load needs it to know where the text ends; "abc" becomes 3
	// followed by three units. After the first failed write the && stops further writes, and the
	// failure is what the caller gets.
	bool store (FArchive& archive) override
	{
		FStream* stream = archive.getStream ();
		bool ok = stream->writeInt32 (note.length ());
		for (int32 i = 0; i < note.length (); i++)
			ok = ok && stream->writeChar16 (note.charAt16 (i));
		return ok;
	}
};
DEFINE_FCLASS (NoteDocument, &GDocument::metaClass, 0);

namespace {

using commandtest::ManagerScope;

struct NoteApplication : GApplication
{
	// A plain pointer that holds no reference. Tests set it back to null before they end, because
	// the scope is declared before the document and so outlives it.
	GDocument* active = nullptr;
	NoteApplication () : GApplication (1, "Notes") {}
	GDocument* getActiveDocument () override { return active; }
};

/** The scripted file dialogs: the next paths they answer (null: cancel). */
struct Dialogs
{
	std::vector<std::string> saveAnswers, openAnswers;
	std::vector<std::u16string> saveTitles;
	std::vector<std::string> saveFolders; ///< where each save dialog started ("" its own choice)
};
// Points at the living scope's script: set in the DocumentScope constructor, null again after its
// destructor. The dialog runner uses it without a check.
Dialogs* gDialogs = nullptr;

// Answers are used up from front to back, one for each dialog. An empty queue gives null, which
// the runner reports as a cancelled dialog, so a test that queues nothing tests cancelling.
FNPath* nextPath (std::vector<std::string>& answers)
{
	if (answers.empty ())
		return nullptr;
	auto* path = new FNPath;
	path->setNativePath (answers.front ().c_str ());
	answers.erase (answers.begin ());
	return path;
}

// The name, not the title, of the child that an alert should have pressed. While null, alerts are
// left to other input, such as a posted Return key.
const char16* gPressAlertButton = nullptr;
// Looks through the direct children only. The pointer is tested on each turn of the loop, so null
// presses nothing at all.
void pressAlertButton (UWindow* window)
{
	for (int32 i = 0; gPressAlertButton && i < window->countChildren (); i++)
		if (window->getChildAt (i)->getName () == String (gPressAlertButton))
			window->getChildAt (i)->onMouseDown (UPoint (1, 1));
}

// The base scopes are built before the members, so the platform and the command manager exist when
// the application is made. The destructor body runs before either base goes, so the application is
// also released while both still exist.
struct DocumentScope : uitest::HeadlessScope, ManagerScope
{
	NoteApplication* app = new NoteApplication;
	Dialogs dialogs;
	std::vector<std::string> log;
	// Must stay declared after log, whose address it is given.
	commandtest::Receiver probe {&log, "probe"};
	FileDialogRunner previousRunner = nullptr;

	DocumentScope ()
	{
		gDialogs = &dialogs;
		previousRunner = getFileDialogRunner ();
		// Answers 1 with the path added to the chosen list, or 0 for a cancel. Save dialogs also
		// record their title and starting folder before the answer is taken, so cancelled ones are
		// counted too.
		setFileDialogRunner ([] (const FileDialogRequest& request, CmContainer& chosen, int32&) -> int32 {
			FNPath* path = nullptr;
			if (request.mode == FileDialogRequest::kSave)
			{
				gDialogs->saveTitles.push_back (request.title);
				char8 folder[FNPath::kNativePathSize] = {};
				gDialogs->saveFolders.push_back (request.startFolder && request.startFolder->getNativePath (folder) ? folder : "");
				path = nextPath (gDialogs->saveAnswers);
			}
			else
				path = nextPath (gDialogs->openAnswers);
			return path && chosen.add (path) ? 1 : 0;
		});
		setAlertObserver (pressAlertButton);
		// The recent list is one instance shared by the whole process; paths left by an earlier
		// test would upset the counts.
		GRecentDocumentPaths::instance ().removeAll ();
	}
	~DocumentScope ()
	{
		// The runner is put back before gDialogs is cleared, so no dialog can reach the script
		// through a null pointer.
		setFileDialogRunner (previousRunner);
		setAlertObserver (nullptr);
		gPressAlertButton = nullptr;
		GRecentDocumentPaths::instance ().removeAll ();
		app->release ();
		gDialogs = nullptr;
	}
	/** The dispatcher's answer for File or Edit commands. */
	int32 ask (const char8* category, const char8* name, bool perform)
	{
		// With perform false the command is only asked whether it would run. The tests expect 1
		// for available or done, -1 for refused, and 0 for Undo when the history has nothing to
		// undo.
		auto action = adoptPtr (new GAction (category, name));
		return action->interpret (perform);
	}
	// Only joins the name to the scope's root folder; neither the file nor a missing folder in
	// between is created.
	std::string file (const char* name) const { return (root () / name).string (); }
};

TEST (DocumentApplication, FileCommandsFollowTheActiveDocument)
{
	DocumentScope scope;
	for (const char8* name : {"Save", "Save As", "Revert", "Save New Version"})
		EXPECT_EQ (scope.ask ("File", name, false), -1) << name << " without a document";
	for (const char8* name : {"New", "Open", "Quit", "Key Commands", "Close"})
		EXPECT_EQ (scope.ask ("File", name, false), 1) << name;
	EXPECT_EQ (scope.ask ("File", "Preferences", false), -1) << "no preference manager";

	// No call adds the document to the application: the GDocument constructor finds the current
	// application and enters its list, so the scope must exist first.
	auto document = adoptPtr (new NoteDocument);
	scope.app->active = document.get ();
	EXPECT_EQ (scope.app->countDocuments (), 1) << "documents enter the list themselves";
	EXPECT_EQ (scope.ask ("File", "Save", false), -1) << "not modified";
	EXPECT_EQ (scope.ask ("File", "Save As", false), 1);
	EXPECT_EQ (scope.ask ("File", "Revert", false), -1) << "no path yet";
	// The modified flag alone turns Save from -1 to 1. Save As was available without it, and
	// Revert stays refused for as long as there is no path.
	document->setModified ();
	EXPECT_EQ (scope.ask ("File", "Save", false), 1);
	scope.app->active = nullptr;
}

// With a preference manager, "Preferences" runs its dialog (before, the
// command answered that it was done and nothing opened).
TEST (DocumentApplication, PreferencesRunTheManagersDialog)
{
	DocumentScope scope;
	auto manager = adoptPtr (new GPreferenceManager);
	// The manager installed before is kept and put back at the end, so that the global pointer
	// does not outlast this test's manager.
	GPreferenceManager* previous = GPreferenceManager::install (manager.get ());
	EXPECT_EQ (scope.ask ("File", "Preferences", false), 1);
	static bool shown;
	// A static keeps its value when the test is repeated in one process, so it is cleared on every
	// run.
	shown = false;
	int32 timer = 0;
	// Set up before the command, because the dialog runs inside ask and nothing after that call
	// happens until it closes. The callback removes its own timer, so it fires once; it captures
	// the id by reference, since the id is known only after addTimer returns.
	timer = scope.platform ().addTimer (30, [&] {
		scope.platform ().removeTimer (timer);
		UDesktop* desktop = UDesktop::instance ();
		UWindow* dialog = desktop ? desktop->findWindow (UWindowClassFilter ("GPreferenceEditor")) : nullptr;
		shown = dialog != nullptr;
		if (dialog)
			UWindow::postClose (dialog);
	});
	EXPECT_EQ (scope.ask ("File", "Preferences", true), 1);
	EXPECT_TRUE (shown);
	GPreferenceManager::install (previous);
}

TEST (DocumentApplication, SaveSaveAsRevertAndOpenKeepTheFileSafe)
{
	DocumentScope scope;
	auto document = adoptPtr (new NoteDocument);
	document->note.assign (u"first take");
	document->setModified ();
	scope.app->active = document.get ();

	// Save without a path asks; a cancelled dialog changes nothing.
	EXPECT_EQ (scope.ask ("File", "Save", true), -1);
	EXPECT_TRUE (document->isModified ());
	std::string song = scope.file ("song.note");
	scope.dialogs.saveAnswers = {song};
	EXPECT_EQ (scope.ask ("File", "Save", true), 1);
	EXPECT_FALSE (document->isModified ());
	EXPECT_TRUE (fs::exists (song));
	// The list was emptied by the scope, so this one entry comes from the save that succeeded; the
	// cancelled one added nothing.
	EXPECT_EQ (GRecentDocumentPaths::instance ().countPaths (), 1);

	// Save As to a place that cannot be written: failure, the old path and
	// the modified state stay, the old file is untouched.
	document->note.assign (u"second take");
	document->setModified ();
	// "second take" is one character longer than "first take", so a write of the new text over the
	// old file would show in its size.
	auto before = fs::file_size (song);
	scope.dialogs.saveAnswers = {scope.file ("missing-folder/other.note")};
	EXPECT_EQ (scope.ask ("File", "Save As", true), -1);
	// Three save dialogs so far: the cancelled Save, the Save to song.note and this Save As.
	ASSERT_EQ (scope.dialogs.saveFolders.size (), 3u);
	EXPECT_EQ (fs::path (scope.dialogs.saveFolders.back ()), fs::path (song).parent_path ())
	    << "Save As starts in the document's folder";
	// Asserted rather than expected, because the next check follows the pointer.
	ASSERT_TRUE (document->getPath ());
	EXPECT_EQ (document->getPath ()->getName (), String ("song.note"));
	EXPECT_TRUE (document->isModified ());
	EXPECT_EQ (fs::file_size (song), before);

	// Save New Version writes beside it and leaves the old file.
	EXPECT_EQ (scope.ask ("File", "Save New Version", true), 1);
	EXPECT_TRUE (fs::exists (scope.file ("song-01.note")));
	EXPECT_EQ (fs::file_size (song), before);
	// The document moves on to the new version, so the later open and revert work with
	// song-01.note and not with song.note.
	EXPECT_EQ (document->getPath ()->getName (), String ("song-01.note"));

	// Opening the open document's file answers that document; revert reads
	// the file again, on its explicit answer only: Return (the default,
	// Cancel) keeps the changes (before, Return threw them away).
	scope.dialogs.openAnswers = {scope.file ("song-01.note")};
	// Without a path the application asks the open dialog, which takes the queued answer. The file
	// is already open, so no second document is made and the count stays at 1.
	GDocument* opened = scope.app->openDocument (nullptr, false);
	EXPECT_EQ (opened, document.get ());
	document->note.assign (u"unsaved");
	EXPECT_EQ (scope.app->countDocuments (), 1);
	// The key is posted before the command because the alert waits inside ask. No button name is
	// set yet, so the observer leaves the alert to the keyboard.
	scope.postKeyPresses ({0xFF0D});
	scope.ask ("File", "Revert", true);
	EXPECT_EQ (scope.app->countDocuments (), 1) << "Return cancels";
	EXPECT_EQ (document->note, String (u"unsaved"));
	gPressAlertButton = u"Revert";
	scope.ask ("File", "Revert", true);
	// The test still holds the old document, so it stays in the list at index 0 and the one read
	// again comes after it.
	ASSERT_EQ (scope.app->countDocuments (), 2);
	auto* reread = static_cast<NoteDocument*> (scope.app->getDocument (1));
	// The text that Save New Version wrote; "unsaved" was never stored.
	EXPECT_EQ (reread->note, String (u"second take"));
	// Released here by the test, and its destructor takes it out of the application's list while
	// the application still exists.
	reread->release ();
	scope.app->active = nullptr;
}

TEST (DocumentApplication, MenusAreBoundToCommandsAndUndoFollowsTheCurrentHistory)
{
	DocumentScope scope;
	GCommandManager& manager = scope.manager;
	manager.addCommand ("Edit", "Undo", nullptr, UKeyCode (u'z', 0, kCommandModifier));
	UMenuBar* bar = scope.app->buildMenus ();
	scope.app->getController ()->setMenuBar (bar);

	UMenu* file = scope.app->getFileMenu ();
	UMenuItem* undo = scope.app->findMenuItem (UApplication::kUndoTag);
	ASSERT_TRUE (undo);
	// The item's target is the command object itself, so menu and key table lead to the same
	// command.
	EXPECT_EQ (undo->getTarget (), manager.findCommand ("Edit", "Undo"));
	EXPECT_EQ (undo->getName (), String ("kUndoMenuItem"));
	EXPECT_TRUE (undo->getFlags () & UMenuItem::kNeverHidden);
	UKeyCode shown;
	ASSERT_TRUE (undo->getKeyCode (shown));
	// The key was registered as a small z; the menu shows the capital.
	EXPECT_EQ (shown.character, u'Z');
	// Revert is found by its tag, and the items after it by their distance from it: separator,
	// preferences, key commands. An item inserted between them breaks these checks. The assertion
	// stops the test before -1 is used as a base.
	int32 revert = -1;
	for (int32 i = 0; i < file->countItems (); i++)
		if (file->getItem (i)->getTag () == UApplication::kRevertTag)
			revert = i;
	ASSERT_GE (revert, 0);
	EXPECT_TRUE (file->getItem (revert + 1)->isSeparator ());
	EXPECT_EQ (file->getItem (revert + 2)->getName (), String ("preferences item"));
	EXPECT_EQ (file->getItem (revert + 3)->getTarget (), manager.findCommand ("File", "Key Commands"));

	// Undo reaches the current history; its item names the step.
	std::vector<std::string> log;
	auto history = adoptPtr (new GActionProcessor);
	// Sets only the default, yet the current history changes with it, because the global one was
	// still current.
	scope.app->setDefaultActionProcessor (history.get ());
	EXPECT_EQ (scope.app->getCurrentActionProcessor (), history.get ()) << "the global one was current";
	auto paint = adoptPtr (actiontest::makeAction (&log, {"a"}));
	// Performing writes "a.do" to the log. Asking about Undo with perform false adds nothing, so
	// the next entry must come from the real key press.
	history->performAction (paint.get (), u"Paint");
	EXPECT_EQ (scope.ask ("Edit", "Undo", false), 1);
	// Mode 1 gives each window its own bar; the controller's bar is updated
	// the same way.
	scope.app->updateUndoRedoItems (bar, scope.app->getCurrentActionProcessor ());
	EXPECT_EQ (undo->getTitle (), String (u"Undo Paint"));
	EXPECT_TRUE (undo->isEnabled ());
	// Ctrl+Z on the keyboard, through the platform's key mapping and the
	// controller's routing, reaches the key table.
	EXPECT_TRUE (scope.app->getController ()->dispatchKeyDown (uitest::controlKey (u'z')));
	EXPECT_EQ (log, (std::vector<std::string>{"a.do", "a.undo"}));
	scope.app->updateUndoRedoItems (bar, scope.app->getCurrentActionProcessor ());
	EXPECT_EQ (undo->getTitle (), String (u"Undo"));
	EXPECT_FALSE (undo->isEnabled ());
	// The only step has been undone: Undo now answers 0 while Redo answers 1.
	EXPECT_EQ (scope.ask ("Edit", "Undo", false), 0);
	EXPECT_EQ (scope.ask ("Edit", "Redo", false), 1);
	EXPECT_EQ (scope.ask ("Edit", "Redo", true), 1);
	EXPECT_EQ (log, (std::vector<std::string>{"a.do", "a.undo", "a.redo"}));

	// The fallback goes in two steps: a null current history gives the default, and a null default
	// gives the global one. Both are cleared before the local history is released.
	scope.app->setCurrentActionProcessor (nullptr);
	EXPECT_EQ (scope.app->getCurrentActionProcessor (), history.get ()) << "null means the default";
	scope.app->setDefaultActionProcessor (nullptr);
	EXPECT_EQ (scope.app->getCurrentActionProcessor (), scope.app->getGlobalActionProcessor ());
	scope.app->getController ()->setMenuBar (nullptr);
}

// "Edit History" shows the window of the current history, owned by the
// window that uses it; a second time brings the same window to the front.
// (Before, the command was answered by nobody and did nothing.)
TEST (DocumentApplication, EditHistoryShowsTheCurrentHistoryOnce)
{
	DocumentScope scope;
	UIWizard wizard;
	// The wizard is a local object, so the former one is put back before the test returns.
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	auto history = adoptPtr (new GActionProcessor);
	auto controller = adoptPtr (new GEditController);
	history->addRef (); // the controller takes a reference
	controller->setActionProcessor (history.get ());
	auto* song = new uitest::TestWindow (URect (0, 0, 300, 200), 0, u"Song"); // goes with its close
	song->setController (controller.get ());
	song->open ();
	UWindowActionProcessorFilter usesHistory (history.get ());
	EXPECT_TRUE (usesHistory.matches (song));
	// The filter compares the history itself: a window with some other history does not match.
	EXPECT_FALSE (UWindowActionProcessorFilter (scope.app->getGlobalActionProcessor ()).matches (song));

	scope.app->setCurrentActionProcessor (history.get ());
	EXPECT_EQ (scope.ask ("Edit", "History", false), 1);
	EXPECT_EQ (scope.ask ("Edit", "History", true), 1);
	// Performed a second time on purpose; the count of one window below depends on it.
	EXPECT_EQ (scope.ask ("Edit", "History", true), 1);
	UDesktop* desktop = UDesktop::instance ();
	UWindowModelFilter byModel ("Model", static_cast<CmObject*> (history.get ()), true);
	CmArray open (0, 5);
	EXPECT_TRUE (desktop->collectWindows (byModel, open));
	ASSERT_EQ (open.size (), 1) << "one window per history";
	auto* shown = static_cast<UWindow*> (open.at (0));
	EXPECT_EQ (shown->getOwnerWindow (), song);
	EXPECT_EQ (std::string (String (shown->getName ()).text8 ()), "Edit History - Song");
	EXPECT_TRUE (shown->requestClose ());
	song->requestClose ();
	// The closes are only requested above. Two ticks are run before the search expects to find no
	// window for this history.
	scope.platform ().runTicks (2);
	EXPECT_EQ (desktop->findWindow (byModel), nullptr);
	scope.app->setCurrentActionProcessor (nullptr);
	UIWizard::setCurrent (previous);
}

TEST (DocumentApplication, RecentDocumentsMenuAndList)
{
	DocumentScope scope;
	GRecentDocumentPaths& recent = GRecentDocumentPaths::instance ();
	// The new path comes with one reference, which adopt takes over without adding another.
	auto pathOf = [] (const std::string& text) {
		auto path = IPtr<FNPath>::adopt (new FNPath);
		path->setNativePath (text.c_str ());
		return path;
	};
	// One more than the list holds. The newest goes first, so take100 ends up at index 0 and take0
	// drops off the end.
	for (int32 i = 0; i < 101; i++)
		recent.addPath (pathOf ("/songs/take" + std::to_string (i) + ".note").get ());
	EXPECT_EQ (recent.countPaths (), 100);
	EXPECT_EQ (recent.getPath (0)->getName (), String ("take100.note"));
	EXPECT_FALSE (recent.addPath (recent.getPath (0))) << "already first";
	// take95 stood at index 5. Adding it again moves it to the front and answers true, as the
	// order changed; take100 slides from 0 to 1.
	EXPECT_TRUE (recent.addPath (pathOf ("/songs/take95.note").get ()));
	EXPECT_EQ (recent.getPath (0)->getName (), String ("take95.note"));
	EXPECT_EQ (recent.getPath (1)->getName (), String ("take100.note")) << "the others keep their order";

	// Long enough that the menu has to shorten the folder in its middle. It is added before
	// /other/mix.note, so it becomes the second item.
	std::string longFolder = "/" + std::string (120, 'f');
	recent.addPath (pathOf (longFolder + "/mix.note").get ());
	recent.addPath (pathOf ("/other/mix.note").get ());
	UMenu* menu = scope.app->createRecentDocumentsMenu (u"Recent");
	// The menu shows the first 30 of the 100 paths kept.
	EXPECT_EQ (menu->countItems (), 30);
	EXPECT_EQ (menu->getItem (0)->getTitle (), String (u"1 mix.note (/other/)"));
	String second (menu->getItem (1)->getTitle ());
	EXPECT_TRUE (second.startsWith (ConstString (u"2 mix.note (/fff")));
	EXPECT_TRUE (second.contains (ConstString (u"f...f")));

	// Stored and read back in order, missing files included.
	FAttributes form;
	recent.storeAttributes (form);
	GRecentDocumentPaths copy;
	copy.loadAttributes (form);
	ASSERT_EQ (copy.countPaths (), recent.countPaths ());
	EXPECT_TRUE (copy.getPath (2)->isEqual (recent.getPath (2)));

	// A tag past the end does nothing; an entry whose file is gone asks.
	auto select = adoptPtr (new FMessage ("MenuSelect"));
	select->setInt ("Tag", 500);
	// Answers 1 although no entry has that tag: the message counts as handled.
	EXPECT_EQ (recent.handleMessage (select.get ()), 1);
	gPressAlertButton = u"Remove";
	select->setInt ("Tag", 0);
	// The file of entry 0, /other/mix.note, does not exist, so an alert comes up and the observer
	// presses Remove. That leaves 99 paths, still more than the 30 items of the menu.
	EXPECT_EQ (recent.handleMessage (select.get ()), 1);
	EXPECT_EQ (recent.getPath (0)->getName (), String ("mix.note")) << "the long-folder entry moved up";
	EXPECT_EQ (menu->countItems (), 30);
	menu->release (); // a menu that goes leaves the application's lists

	recent.removeAll ();
	UMenu* empty = scope.app->createRecentDocumentsMenu (u"Recent");
	EXPECT_FALSE (empty->isEnabled ());
	empty->release ();
}

TEST (DocumentApplication, RecentDocumentsReadKeepOneOfEachPath)
{
	DocumentScope scope;
	auto pathOf = [] (const std::string& text) {
		auto path = IPtr<FNPath>::adopt (new FNPath);
		path->setNativePath (text.c_str ());
		return path;
	};
	// Gives the paths as they are spelled in the list, so the tests can see which of several equal
	// spellings was kept.
	auto names = [] (const GRecentDocumentPaths& list) {
		std::vector<std::string> texts;
		for (int32 i = 0; i < list.countPaths (); i++)
		{
			char8 native[FNPath::kNativePathSize];
			list.getPath (i)->getNativePath (native);
			texts.push_back (native);
		}
		return texts;
	};

	// A crafted settings file: one take in several spellings, then more
	// distinct paths than the list keeps.
	FAttributes form;
	// Seven spellings of three paths. Doubled slashes, "." parts, a closing slash and letter case
	// do not make a path different, so only a, b and c remain.
	const char* spellings[] = {"/S/a.vdpj", "/S/b.vdpj", "/S/a.vdpj", "/S//a.vdpj", "/s/./A.VDPJ", "/S/./b.vdpj/", "/S/c.vdpj"};
	for (const char* text : spellings)
		form.storeObjectInSubList ("Paths", pathOf (text).get (), false);
	for (int32 i = 0; i < 120; i++)
		form.storeObjectInSubList ("Paths", pathOf ("/T/take" + std::to_string (i) + ".vdpj").get (), false);
	GRecentDocumentPaths read;
	read.loadAttributes (form);
	std::vector<std::string> got = names (read);
	ASSERT_EQ (read.countPaths (), read.getLimit ());
	EXPECT_EQ (std::vector<std::string> (got.begin (), got.begin () + 4),
	           (std::vector<std::string> {"/S/a.vdpj", "/S/b.vdpj", "/S/c.vdpj", "/T/take0.vdpj"}))
	    << "the first of each kept, in order";
	// Three paths from the spellings and take0 to take96 make 100; the other 23 are left out.
	EXPECT_EQ (got.back (), "/T/take96.vdpj");

	// The binary form, of files that are there.
	fs::create_directories (scope.root () / "S");
	for (const char* name : {"S/a.vdpj", "S/b.vdpj"})
		std::ofstream (scope.file (name)) << "take";
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	{
		// The inner block ends the writing archive before the stream is rewound and read by
		// another.
		FNewArchive archive (stream.get (), true);
		const std::string repeats[] = {scope.file ("S/a.vdpj"), scope.file ("S/./a.vdpj"), scope.file ("S/b.vdpj"),
		                               scope.file ("S//b.vdpj"), scope.file ("S/a.vdpj")};
		// The list's binary form starts with the count, so it must match the number of paths in
		// repeats.
		ASSERT_TRUE (archive.getStream ()->writeInt32 (5));
		// Each path lives until the archive is written: the archive knows an
		// object it wrote by its address, and a path freed at once would
		// leave its address to the next, written as a reference to the first.
		std::vector<IPtr<FNPath>> written;
		for (const std::string& text : repeats)
		{
			written.push_back (pathOf (text));
			ASSERT_TRUE (archive.writeObject (written.back ().get ()));
		}
	}
	// Writing left the position at the end, where there is nothing to read.
	stream->seek (0, FStream::kSeekSet);
	GRecentDocumentPaths loaded;
	{
		FNewArchive archive (stream.get (), false);
		ASSERT_TRUE (loaded.load (archive));
	}
	EXPECT_EQ (names (loaded), (std::vector<std::string> {scope.file ("S/a.vdpj"), scope.file ("S/b.vdpj")}));

	// Added and removed later, a path compares as the readers compare: a
	// list read in one spelling gains no second entry from another.
	FAttributes spelled;
	for (const char* text : {"/S//a.vdpj", "/S/b.vdpj", "/S/./c.vdpj"})
		spelled.storeObjectInSubList ("Paths", pathOf (text).get (), false);
	GRecentDocumentPaths later;
	// The order read is //a, b, ./c. Adding b gives b, //a, ./c; adding a then takes the place of
	// //a and gives a, b, ./c.
	later.loadAttributes (spelled);
	EXPECT_TRUE (later.addPath (pathOf ("/S/b.vdpj").get ()));
	EXPECT_TRUE (later.addPath (pathOf ("/S/a.vdpj").get ()));
	EXPECT_FALSE (later.addPath (pathOf ("/S/a.vdpj").get ())) << "already first";
	EXPECT_EQ (names (later), (std::vector<std::string> {"/S/a.vdpj", "/S/b.vdpj", "/S/./c.vdpj"}))
	    << "one entry each, moved up in the spelling given";
	// Removes the entry spelled "/S/./c.vdpj", found by the same comparison.
	EXPECT_TRUE (later.removePath (pathOf ("/S/c.vdpj").get ()));
	EXPECT_EQ (later.countPaths (), 2);
}

TEST (DocumentApplication, ShortenMiddleKeepsBothEnds)
{
	struct Case
	{
		const char16* text;
		int32 length;
		const char16* shortened;
	};
	// The length counts the characters kept, without the dots. Seven characters with a length of 6
	// keep three at each end, nine in all with the dots; an odd length of 5 keeps two at each end.
	// A text that fits is left alone.
	const Case cases[] = {
	    {u"abcdef", 6, u"abcdef"},
	    {u"abcdefg", 6, u"abc...efg"},
	    {u"abcdefgh", 5, u"ab...gh"},
	    {u"", 0, u""},
	};
	for (const Case& c : cases)
	{
		String text (c.text);
		shortenMiddle (text, c.length);
		EXPECT_EQ (text, String (c.shortened));
	}
}

TEST (DocumentApplication, UndoLimitValueReadsUnlimited)
{
	GMaxUndoValue value;
	struct Case
	{
		const char16* typed;
		int32 value;
		const char16* shown;
	};
	// 100000 stands for no limit and is shown as "oo". Text that is no number, such as "lots", is
	// also read as no limit.
	for (const Case& c : {Case{u"250", 250, u"250"}, Case{u"oo", 100000, u"oo"}, Case{u"lots", 100000, u"oo"}})
	{
		value.fromString (c.typed);
		EXPECT_EQ (value.getValue (), c.value);
		String text;
		value.toString (text);
		EXPECT_EQ (text, String (c.shown));
	}
}

} // namespace
