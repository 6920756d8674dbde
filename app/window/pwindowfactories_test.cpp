// Window layouts keep the project window, the marker window and the notepad
// of a project through the three window factories.
#include "app/window/pwindowfactories.h"
#include "app/window/windowtestsupport.h"
#include "app/application/psequencerapplication.h"

#include "core/fmessage.h"
#include "editors/eventedit/peventeditor.h"
#include "editors/eventedit/peventeditorconstructor.h"
#include "editors/inspector/pnotepad.h"
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/meditorconstructor.h"
#include "editors/timeviews/mtimeview.h"
#include "editors/tracklist/ptracklist.h"
#include "framework/actions/gaction.h"
#include "model/context/meditcontext.h"
#include "storage/fattributes.h"
#include "ui/texteditor/utexteditor.h"
#include "ui/windowmanager/uwindowlayout.h"
#include "ui/windowmanager/uwindowmanager.h"

#include <gtest/gtest.h>

namespace {

struct LayoutScope : windowtest::WindowScope
{
	LayoutScope ()
	{
		openWindow ();
		project.project.setActiveRoot (root ());
	}
	UWindow* markerWindow () const { return desktop->findWindowByControllerClass ("PMarkerPanelController"); }
	UWindow* notepadWindow () const
	{
		UTextEditorBuffer* buffer = getNotepadBuffer (root (), false);
		return buffer ? desktop->findWindowByModel ("UTextEditorPanel", static_cast<FObject*> (buffer)) : nullptr;
	}
	IPtr<UWindowLayout> capture ()
	{
		return IPtr<UWindowLayout>::adopt (UWindowManager::instance ()->captureLayout (root ()));
	}
};

} // namespace

TEST (WindowFactories, FactoriesAreRegisteredAndKnowTheirWindows)
{
	LayoutScope scope;
	UWindowManager* manager = UWindowManager::instance ();
	for (const char8* id : {"PArrangeWindow", "PMarkerWindow", "Notepad"})
		EXPECT_NE (manager->findFactory (id), nullptr) << id;
	ASSERT_NE (scope.window, nullptr);
	EXPECT_STREQ (manager->findFactoryForWindow (scope.window)->getFactoryID (), "PArrangeWindow");
	PArrangeController* arrange = scope.controller ();
	UWindow* markers = arrange->provideToolWindow (PArrangeController::kMarkerWindow, PArrangeController::kShow);
	UWindow* notes = arrange->provideToolWindow (PArrangeController::kNotepadWindow, PArrangeController::kShow);
	ASSERT_TRUE (markers && notes);
	EXPECT_STREQ (manager->findFactoryForWindow (markers)->getFactoryID (), "PMarkerWindow");
	EXPECT_STREQ (manager->findFactoryForWindow (notes)->getFactoryID (), "Notepad");

	// A null model never stores the project window; the other two compare
	// with the active root. A model that is not a root gives nothing.
	FAttributes state;
	EXPECT_FALSE (manager->findFactory ("PArrangeWindow")->storeWindowState (scope.window, &state, nullptr));
	EXPECT_TRUE (manager->findFactory ("PArrangeWindow")->storeWindowState (scope.window, &state, scope.root ()));
	EXPECT_TRUE (manager->findFactory ("PMarkerWindow")->storeWindowState (markers, &state, nullptr));
	EXPECT_TRUE (manager->findFactory ("Notepad")->storeWindowState (notes, &state, nullptr));
	EXPECT_FALSE (manager->findFactory ("PMarkerWindow")->mayCloseWindow (markers, scope.document.get ()));
	EXPECT_EQ (manager->findFactory ("PMarkerWindow")->newWindow (scope.document.get ()), nullptr);
	EXPECT_FALSE (manager->findFactory ("PArrangeWindow")->mayCloseWindow (scope.window, scope.root ()));
}

TEST (WindowFactories, ALayoutRestoresTheProjectsWindowsAndClosesThoseItLacks)
{
	LayoutScope scope;
	PArrangeController* arrange = scope.controller ();
	ASSERT_NE (arrange, nullptr);
	// A layout of the project window alone.
	auto bare = scope.capture ();
	ASSERT_TRUE (bare);
	EXPECT_EQ (bare->countStates (), 1);

	arrange->provideToolWindow (PArrangeController::kMarkerWindow, PArrangeController::kShow);
	arrange->provideToolWindow (PArrangeController::kNotepadWindow, PArrangeController::kShow);
	auto full = scope.capture ();
	ASSERT_TRUE (full);
	EXPECT_EQ (full->countStates (), 3);

	// Closed, they come back with the layout; the project window stays.
	scope.markerWindow ()->doClose ();
	scope.notepadWindow ()->doClose ();
	ASSERT_EQ (scope.markerWindow (), nullptr);
	ASSERT_EQ (scope.notepadWindow (), nullptr);
	EXPECT_TRUE (full->apply (scope.root ()));
	EXPECT_NE (scope.markerWindow (), nullptr);
	EXPECT_NE (scope.notepadWindow (), nullptr);
	EXPECT_TRUE (scope.desktop->containsWindow (scope.window));

	// The bare layout closes them again but never the project window.
	EXPECT_TRUE (bare->apply (scope.root ()));
	EXPECT_EQ (scope.markerWindow (), nullptr);
	EXPECT_EQ (scope.notepadWindow (), nullptr);
	EXPECT_TRUE (scope.desktop->containsWindow (scope.window));
	EXPECT_EQ (arrange->findValue ("markerButton")->getValue (), 0);
}

TEST (ProjectWindowOfADocument, TheDocumentMakesItsWindowAndTheApplicationFindsItByRoot)
{
	windowtest::WindowScope scope;
	EXPECT_EQ (PSequencerApplication::findProjectWindow (scope.root ()), nullptr);
	// A flag makes none; the registered component makes the project window.
	EXPECT_EQ (scope.document->createWindow (1), nullptr);
	scope.window = FCast<UWindow> (scope.document->createWindow (0));
	ASSERT_TRUE (scope.window);
	EXPECT_EQ (PSequencerApplication::findProjectWindow (scope.root ()), scope.window);
	IPtr<PArrangement> other = projecttest::makeProject (1);
	EXPECT_EQ (PSequencerApplication::findProjectWindow (other->getRoot ()), nullptr);
	EXPECT_EQ (PSequencerApplication::findProjectWindow (nullptr), nullptr);
}

// The project's "Open Event Editor" opens an editor on the selected tracks;
// a layout keeps it by its tracks' IDs and reopens it on the same tracks
// after it was closed; a layout without it closes it.
TEST (WindowFactories, ALayoutReopensTheEventEditorOnTheSameTracks)
{
	LayoutScope scope;
	PArrangeController* arrange = scope.controller ();
	ASSERT_NE (arrange, nullptr);
	UWindowManager* manager = UWindowManager::instance ();
	ASSERT_NE (manager->findFactory ("EventEditor"), nullptr);
	auto bare = scope.capture ();
	auto open = adoptPtr (new GAction ("Project", "Open Event Editor"));
	auto ask = [&] (bool perform) {
		auto message = adoptPtr (new FMessage (perform ? "Interpret" : "CanInterpret"));
		message->setObject ("Action", open.get (), false);
		return arrange->handleControllerMessage (message.get ());
	};
	EXPECT_EQ (ask (false), 0) << "nothing selected";
	PTrackList* list = arrange->getTrackLists ()->getList (0);
	ASSERT_GE (list->countEntries (), 2);
	list->getEntry (1)->setSelected (true);
	MEvent* second = list->getEntry (1)->getTrack ();
	EXPECT_EQ (ask (false), 1);
	// "Edit" / "Open" (Return) asks the same.
	auto openKey = adoptPtr (new GAction ("Edit", "Open"));
	auto query = adoptPtr (new FMessage ("CanInterpret"));
	query->setObject ("Action", openKey.get (), false);
	EXPECT_EQ (arrange->handleControllerMessage (query.get ()), 1);
	EXPECT_EQ (ask (true), 1);
	auto editor = [&] () -> UWindow* {
		for (int32 i = 0; i < scope.desktop->countWindows (); i++)
			if (isEventEditorWindow (scope.desktop->getWindowAt (i)))
				return scope.desktop->getWindowAt (i);
		return nullptr;
	};
	ASSERT_NE (editor (), nullptr);
	EXPECT_STREQ (manager->findFactoryForWindow (editor ())->getFactoryID (), "EventEditor");
	auto withEditor = scope.capture ();
	ASSERT_TRUE (withEditor);
	EXPECT_EQ (withEditor->countStates (), 2);

	editor ()->doClose ();
	ASSERT_EQ (editor (), nullptr);
	EXPECT_TRUE (withEditor->apply (scope.root ()));
	ASSERT_NE (editor (), nullptr) << "reopened";
	MTimeEditController* edit = eventEditorControllerOf (editor ());
	ASSERT_NE (edit, nullptr);
	ASSERT_EQ (edit->countContexts (), 1);
	EXPECT_EQ (edit->getContext (0)->getContainer (), second) << "on the same track";

	EXPECT_TRUE (bare->apply (scope.root ()));
	EXPECT_EQ (editor (), nullptr) << "a layout without it closes it";
}

// An editor factory with an editor constructor restores, when nothing it
// stored can be rebuilt, on what the project window gives: here the first
// track the constructor edits (the filter passes over a locked one). The
// event editor's own factory has no constructor and restores nothing then.
TEST (WindowFactories, AFactoryWithAConstructorFallsBackOnTheProjectWindow)
{
	LayoutScope scope;
	PArrangeController* arrange = scope.controller ();
	ASSERT_NE (arrange, nullptr);
	PTrackList* list = arrange->getTrackLists ()->getList (0);
	ASSERT_GE (list->countEntries (), 2);
	MEvent* first = list->getEntry (0)->getTrack ();
	MEvent* second = list->getEntry (1)->getTrack ();
	// The program registers the event editor's constructor at start-up.
	const bool registered = countEditorConstructors () == 0;
	if (registered)
		registerEventEditorConstructor ();
	struct Unregister
	{
		bool registered;
		~Unregister ()
		{
			if (registered)
				resetEditorConstructors ();
		}
	} unregister {registered};
	MEditorConstructor* constructor = findEditorConstructor (first);
	ASSERT_NE (constructor, nullptr);
	MTimeView* view = nullptr;
	GEditUnitController* unit = scope.editController ()->getUnitController (0);
	for (int32 i = 0; unit && i < unit->countViewers () && !view; i++)
		view = dynamic_cast<MTimeView*> (unit->getViewer (i));
	ASSERT_NE (view, nullptr) << "the project window's event area";

	MConstructorEventFilter filter (constructor, view);
	EXPECT_TRUE (filter.matches (first));
	EXPECT_FALSE (filter.matches (scope.root ())) << "not an event the editor edits";
	EXPECT_FALSE (MConstructorEventFilter (constructor, nullptr).matches (first)) << "no view, no context";

	struct EditorFactory : MTimeWindowFactory
	{
		explicit EditorFactory (MEditorConstructor* with) : MTimeWindowFactory ("TestEditor")
		{
			constructor = with;
		}
	};
	auto factory = adoptPtr (new EditorFactory (constructor));
	auto editors = [&] {
		int32 count = 0;
		for (int32 i = 0; i < scope.desktop->countWindows (); i++)
			count += isEventEditorWindow (scope.desktop->getWindowAt (i)) ? 1 : 0;
		return count;
	};
	FAttributes nothingStored;
	EXPECT_EQ (UWindowManager::instance ()->findFactory ("EventEditor")->createWindow (&nothingStored, nullptr),
	           nullptr);
	EXPECT_EQ (editors (), 0);

	UWindow* opened = factory->createWindow (&nothingStored, nullptr);
	ASSERT_NE (opened, nullptr);
	MTimeEditController* edit = eventEditorControllerOf (opened);
	ASSERT_NE (edit, nullptr);
	ASSERT_EQ (edit->countContexts (), 1);
	EXPECT_EQ (edit->getContext (0)->getContainer (), first);
	EXPECT_TRUE (factory->belongsToProject (opened, nullptr));
	EXPECT_FALSE (factory->belongsToProject (opened, scope.document.get ())) << "a document is no root";
	opened->doClose ();

	// The first track locked: the next one.
	first->setEditLock (4);
	EXPECT_FALSE (filter.matches (first));
	opened = factory->createWindow (&nothingStored, nullptr);
	ASSERT_NE (opened, nullptr);
	edit = eventEditorControllerOf (opened);
	ASSERT_TRUE (edit && edit->countContexts () == 1);
	EXPECT_EQ (edit->getContext (0)->getContainer (), second);
	opened->doClose ();
	first->setEditLock (0);
	UWindowManager::instance ()->removeFactory (factory.get ());
}
