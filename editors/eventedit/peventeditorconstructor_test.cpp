// The event editor opens through the registry: a second open on tracks an
// open editor already edits brings that window forward with the tracks it
// lacks instead of opening another.
#include "editors/eventedit/peventeditorconstructor.h"

#include "editors/eventedit/peventeditor.h"
#include "editors/timeedit/meditorconstructor.h"
#include "editors/timeedit/ptimeedit.h"
#include "model/commands/commandtestsupport.h"
#include "model/context/meditcontext.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"

#include <gtest/gtest.h>

TEST (EventEditorConstructor, OpeningAgainBringsTheOpenEditorForward)
{
	resetEditorConstructors ();
	registerEventEditorConstructor ();
	commandtest::Project p;
	IPtr<UDesktop> desktop = adoptPtr (new UDesktop);
	auto a = p.context (p.trackA);
	auto b = p.context (p.trackB);
	EXPECT_NE (findEditorConstructor (p.trackA), nullptr);
	EXPECT_EQ (findEditorConstructor (p.root.get ()), nullptr) << "the root is no track";

	ASSERT_TRUE (openEventEditor (p.root.get (), {a.get ()}));
	ASSERT_EQ (desktop->countWindows (), 1);
	UWindow* window = desktop->getWindowAt (0);
	ASSERT_TRUE (isEventEditorWindow (window));
	MTimeEditController* edit = eventEditorControllerOf (window);
	ASSERT_NE (edit, nullptr);
	EXPECT_EQ (edit->countContexts (), 1);

	ASSERT_TRUE (openEventEditor (p.root.get (), {a.get (), b.get ()}));
	EXPECT_EQ (desktop->countWindows (), 1) << "the open editor is used again";
	EXPECT_EQ (edit->countContexts (), 2) << "and takes the track it lacked";

	window->doClose ();
	resetEditorConstructors ();
}
