// Window layouts keep the project window, the marker window and the notepad
// of a project through the three window factories.
#include "app/window/pwindowfactories.h"
#include "app/window/windowtestsupport.h"
#include "app/application/psequencerapplication.h"

#include "editors/inspector/pnotepad.h"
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
