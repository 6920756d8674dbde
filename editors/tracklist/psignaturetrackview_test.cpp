#include "editors/tracklist/psignaturetrackview.h"

#include "components/fcomponentregistry.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/tracklist/ptracklist.h"
#include "editors/tracklist/trackrowtestsupport.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/commandtestsupport.h"
#include "model/context/meditcontext.h"
#include "model/root/mroot.h"
#include "editors/tempo/mmusicaleventcontrollers.h"
#include "model/tempo/msignaturetrack.h"
#include "model/tempo/mtempotrack.h"
#include "model/tracks/mtracklist.h"
#include "framework/edit/gselection.h"
#include "framework/edit/gtool.h"
#include "platform/headless/headlesskeys.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/utextedit.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "ui/graphics/ufont.h"
#include "ui/views/uframe.h"
#include "values/uvalue.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace commandtest;

namespace {

/** The project's signature track in its track list (as "Show Signature
 * Track" puts it), the factory registered while it lives. */
struct SignatureRowProject : Project
{
	MSignatureTrackEvent* track = nullptr;
	IPtr<PTrackList> list;

	SignatureRowProject ()
	{
		root->activate ();
		EXPECT_TRUE (SignatureTrackEditUnitFactory::registerComponent ());
		track = FCast<MSignatureTrackEvent> (root->getSignatureTrack ());
		track->addRef ();
		EXPECT_TRUE (root->getTrackList ()->insertChild (track));
		list = adoptPtr (new PTrackList (root.get (), -1));
	}
	~SignatureRowProject ()
	{
		list = nullptr;
		root->getTrackList ()->removeChild (track);
		track->release ();
		FComponentRegistry* registry = FComponentRegistry::instance ();
		while (FComponentDescription* made = registry->findForObject (track, "EditUnit Factory"))
			registry->removeById (reinterpret_cast<const char*> (made->getClassId ().toTUID ()));
		root->deactivate ();
	}
	void add (int64 bar, int16 n, int16 d)
	{
		IPtr<MAccessor> writer = IPtr<MAccessor>::adopt (track->getChildNode ()->newAccessor (MAccessor::kWrite));
		writer->insert (new MTimeSignatureEvent (bar, n, d));
	}
};

} // namespace

TEST (PSignatureTrackView, FlagsSpreadOverRowsAndAClickWithOptionAddsASignature)
{
	SignatureRowProject p;
	p.add (1, 3, 4);
	p.add (2, 5, 8);
	p.add (40, 7, 8);
	p.root->applyPendingUpdates ();
	auto context = IPtr<MEditContext>::adopt (p.root->createEditContext (p.track, true));
	ASSERT_TRUE (context);
	auto area = adoptPtr (new PTrackViewList (p.list.get (), context.get ()));
	auto scale = adoptPtr (new PTimeScale);
	scale->setEnd (TTime (secondsDomain, 600.));
	scale->setUnitsPerPixel (0.2); // 5 pixels a second: a bar of 4/4 is 10 pixels
	area->setTimeScale (scale.get ());
	p.list->relayout ();
	PTrackListEntry* entry = p.list->findEntry (p.track);
	ASSERT_TRUE (entry && entry->getEditUnitFactory ());
	auto* view = dynamic_cast<PSignatureTrackView*> (entry->getEditUnitFactory ()->getEditUnit (false, area.get ()));
	ASSERT_NE (view, nullptr);
	MSignatureTrackNode* node = p.track->getSignatureNode ();
	ASSERT_EQ (node->countChildren (), 4);

	// Labels of 24 pixels (no port) a bar apart overlap: rows 0, 1, 2; the
	// one far to the right comes back to row 0.
	view->layoutRows (nullptr, 2 + 3 * PSignatureTrackView::kRowHeight);
	std::vector<int32> rows;
	for (int32 i = 0; i < node->countChildren (); i++)
		rows.push_back (view->rowOf (node->signatureAt (i)));
	EXPECT_EQ (rows, (std::vector<int32>{0, 1, 2, 0}));
	view->layoutRows (nullptr, 35); // one row
	EXPECT_EQ (view->rowOf (node->signatureAt (2)), 0);
	EXPECT_EQ (PSignatureTrackView::labelOf (node->signatureAt (2)), String (u"5/8"));
	auto wide = IPtr<MTimeSignatureEvent>::adopt (new MTimeSignatureEvent (7, 12, 16));
	EXPECT_EQ (PSignatureTrackView::labelOf (wide.get ()), String (u"12/16"));

	// A new signature on an empty bar, one step, selected alone (what was
	// selected before lets go: the info line shows the new one); none on a
	// bar that has one.
	GSelection* selection = area->getSelection ();
	ASSERT_NE (selection, nullptr);
	selection->add (node->signatureAt (2));
	EXPECT_FALSE (view->addSignatureAt (2));
	EXPECT_TRUE (selection->contains (node->signatureAt (2))) << "nothing added, nothing chosen";
	ASSERT_TRUE (view->addSignatureAt (10));
	p.root->applyPendingUpdates ();
	ASSERT_EQ (node->countChildren (), 5);
	EXPECT_EQ (node->signatureAt (3)->getBar (), 10);
	EXPECT_EQ (selection->count (), 1);
	EXPECT_TRUE (selection->contains (node->signatureAt (3)));
	EXPECT_EQ (node->signatureAt (3)->getNumerator (), 5) << "the signature that held there";
	ASSERT_TRUE (p.history ()->undo ());
	p.root->applyPendingUpdates ();
	EXPECT_EQ (node->countChildren (), 4);
	p.track->setEditLock (4);
	EXPECT_FALSE (view->addSignatureAt (12)) << "a locked track takes none";
	p.track->setEditLock (0);
}

namespace {

/** The signature row in an area of a headless window, the select tool
 * chosen, 20 pixels a second (a 4/4 bar at 120 bpm is 40 pixels). */
struct SignatureDragRig : trackrowtest::RowAreaRig<SignatureRowProject>
{
	PSignatureTrackView* row = nullptr;

	SignatureDragRig () : RowAreaRig (u"Drag") {}
	void open ()
	{
		openArea ();
		PTrackListEntry* entry = list->findEntry (track);
		row = entry ? dynamic_cast<PSignatureTrackView*> (entry->getEditUnitFactory ()->getEditUnit (false, area.get ()))
		            : nullptr;
		ASSERT_NE (row, nullptr);
	}
	int32 xOfBar (int64 bar)
	{
		auto* tempo = FCast<MTempoTrackEvent> (root->getTempoTrack ());
		return area->pixelAt (tempo->ticksToSeconds (track->barToTicks (bar, 0, 0.)));
	}
	/** Presses on the flag at the bar, moves through the x positions and
	 * releases (Escape before it when asked). */
	void drag (int64 fromBar, const std::vector<int32>& xs, bool escape = false)
	{
		HeadlessEventHandler& platform = scope.platform ();
		const int32 y = rowTop + 6;
		int32 t = 0;
		HeadlessEvent hover;
		hover.kind = HeadlessEvent::kMouseMove;
		hover.where = screen (xOfBar (fromBar) + 4, y);
		platform.postEvent (hover, t += 5);
		HeadlessEvent down = hover;
		down.kind = HeadlessEvent::kMouseDown;
		platform.postEvent (down, t += 20);
		for (int32 x : xs)
		{
			HeadlessEvent move;
			move.kind = HeadlessEvent::kMouseMove;
			move.where = screen (x, y);
			platform.postEvent (move, t += 20);
		}
		if (escape)
		{
			HeadlessKeyEvent key;
			key.keysym = 0xFF1B;
			platform.postKey (key, true, t += 20);
		}
		HeadlessEvent up;
		up.kind = HeadlessEvent::kMouseUp;
		up.where = screen (xs.empty () ? xOfBar (fromBar) + 4 : xs.back (), y);
		platform.postEvent (up, t += 20);
		platform.advance (t + 200);
	}
	std::vector<int64> bars ()
	{
		std::vector<int64> out;
		MSignatureTrackNode* node = track->getSignatureNode ();
		for (int32 i = 0; i < node->countChildren (); i++)
			out.push_back (node->signatureAt (i)->getBar ());
		return out;
	}
	/** A double click on the flag at the bar (then Escape, when asked,
	 * for the editor it opens). */
	void doubleClick (int64 bar, bool escape = false) { doubleClickAt (xOfBar (bar) + 4, rowTop + 6, escape); }
	std::string lastTitle ()
	{
		GAction* step = history ()->getUndoAction ();
		return step ? step->getTitle ().text8 () : "";
	}
};

} // namespace

// A drag moves the grabbed signature by whole bars as one step "Move
// Signature": never onto bar 0 (far left stops at bar 1), past bars that
// staying signatures hold; Escape and a release at the start change
// nothing; selected signatures move together; the box names the bar.
TEST (PSignatureTrackView, ADragMovesSignaturesByWholeBarsAsOneStep)
{
	SignatureDragRig rig;
	rig.add (2, 4, 4);
	rig.add (4, 4, 4);
	rig.add (5, 4, 4);
	rig.open ();
	const int32 before = rig.history ()->countUndoSteps ();

	rig.drag (2, {rig.xOfBar (1) + 10, rig.xOfBar (0) - 200});
	rig.root->applyPendingUpdates ();
	EXPECT_EQ (rig.bars (), (std::vector<int64>{0, 1, 4, 5})) << "far left stops at bar 1";
	EXPECT_EQ (rig.lastTitle (), "Move Signature");
	EXPECT_EQ (rig.history ()->countUndoSteps (), before + 1);
	ASSERT_TRUE (rig.history ()->undo ());
	rig.root->applyPendingUpdates ();
	EXPECT_EQ (rig.bars (), (std::vector<int64>{0, 2, 4, 5}));

	rig.drag (2, {rig.xOfBar (3), rig.xOfBar (4) + 3});
	rig.root->applyPendingUpdates ();
	EXPECT_EQ (rig.bars (), (std::vector<int64>{0, 4, 5, 6})) << "bars 4 and 5 are taken: on to 6";
	ASSERT_TRUE (rig.history ()->undo ());
	rig.root->applyPendingUpdates ();

	const int32 steps = rig.history ()->countUndoSteps ();
	rig.drag (2, {rig.xOfBar (8), rig.xOfBar (9)}, true);
	rig.drag (2, {rig.xOfBar (3), rig.xOfBar (2) + 2});
	rig.root->applyPendingUpdates ();
	EXPECT_EQ (rig.bars (), (std::vector<int64>{0, 2, 4, 5})) << "Escape, or back at the start: nothing";
	EXPECT_EQ (rig.history ()->countUndoSteps (), steps);

	// Two selected (bars 4 and 5) dragged from 4 to 6 keep their distance.
	MSignatureTrackNode* node = rig.track->getSignatureNode ();
	GSelection* selection = rig.area->getSelection ();
	ASSERT_TRUE (selection);
	selection->removeAll ();
	selection->add (node->signatureAt (2));
	selection->add (node->signatureAt (3));
	rig.drag (4, {rig.xOfBar (5), rig.xOfBar (6)});
	rig.root->applyPendingUpdates ();
	EXPECT_EQ (rig.bars (), (std::vector<int64>{0, 2, 6, 7}));

	// The box shows the grabbed signature's bar as the user counts it.
	PSigTrackMoveManip shown (rig.area.get (), UPoint (0, 0), rig.row, node->signatureAt (1));
	PSigManipStringFeedback box (&shown);
	String text;
	ASSERT_TRUE (box.getText (nullptr, UPoint (), text));
	EXPECT_EQ (text, String (u"Bar: 3"));
}

// The drag's picture draws the moved signatures where they would land, in
// the area's window: its drawn area is their flags' union; without a time
// view, or before anything was grabbed, it draws nothing.
TEST (PSignatureTrackView, TheDragFeedbackDrawsTheMovedFlagsWhereTheyLand)
{
	SignatureDragRig rig;
	rig.add (2, 3, 4);
	rig.add (4, 4, 4);
	rig.open ();
	MSignatureTrackNode* node = rig.track->getSignatureNode ();
	PSigTrackMoveManip manipulator (rig.area.get (), UPoint (0, 0), rig.row, node->signatureAt (1));
	PSigManipFeedback feedback (&manipulator);

	IPtr<UBitmap> bitmap = adoptPtr (new UBitmap (UPoint (800, 300), 0));
	auto device = adoptPtr (new UOffscreen (bitmap.get ()));
	rig.area->setDrawDevice (device.get ());
	{
		UDrawPort port (rig.area.get ());
		URect drawn;
		EXPECT_FALSE (feedback.draw (rig.area.get (), UPoint (), port, drawn)) << "nothing grabbed yet";
		manipulator.collectCandidates ();
		ASSERT_EQ (manipulator.getCandidates ().size (), 1u);
		rig.row->setDragBar (node->signatureAt (1), 7);
		EXPECT_FALSE (feedback.draw (nullptr, UPoint (), port, drawn));
		ASSERT_TRUE (feedback.draw (rig.area.get (), UPoint (), port, drawn));
		UPoint origin (0, 0);
		rig.area->localToWindow (origin);
		EXPECT_EQ (drawn.left, rig.xOfBar (7) + origin.x) << "the flag at the bar it would land on";
		EXPECT_GT (drawn.getWidth (), 0);
		EXPECT_GE (drawn.top, rig.rowTop + origin.y);
		EXPECT_LE (drawn.bottom, rig.rowTop + rig.rowHeight + origin.y);
		rig.row->clearDragBars ();
		ASSERT_TRUE (feedback.draw (rig.area.get (), UPoint (), port, drawn));
		EXPECT_EQ (drawn.left, rig.xOfBar (2) + origin.x) << "at rest: its own bar";
	}
	rig.area->setDrawDevice (nullptr);
}

// A double click on a flag runs the in-place editor over it until Escape:
// its field shows "n/d", and a new signature given to it is one step
// "Modify Signature" that undo takes back.
TEST (PSignatureTrackView, ADoubleClickOpensTheInPlaceEditorOfTheSignature)
{
	SignatureDragRig rig;
	rig.add (2, 3, 4);
	rig.open ();
	// The signature's controller as the program registers it at start-up
	// (taken out again when this test registered it).
	FComponentRegistry* registry = FComponentRegistry::instance ();
	MTimeSignatureEvent* signature = rig.track->getSignatureNode ()->signatureAt (1);
	const bool registered = !registry->findForObject (signature, "EventController");
	if (registered)
	{
		ASSERT_TRUE (MSignatureEventController::registerComponents ());
	}
	struct Unregister
	{
		bool registered;
		MTimeSignatureEvent* signature;
		~Unregister ()
		{
			FComponentRegistry* registry = FComponentRegistry::instance ();
			for (const char* category : {"EventController", "MultiEventController"})
				while (registered && registry->findForObject (signature, category))
					registry->removeById (
					    reinterpret_cast<const char*> (registry->findForObject (signature, category)->getClassId ().toTUID ()));
			signature->dropController ();
		}
	} unregister {registered, signature};
	// A dark skin's focus colour, kept apart from its frame brush.
	struct SchemeScope
	{
		IPtr<UScheme> previous = IPtr<UScheme>::share (UScheme::getCurrent ());
		IPtr<UScheme> scheme = adoptPtr (new UScheme);
		SchemeScope ()
		{
			scheme->setColor (UScheme::kFocusColor, UColor (0xFF4D9CFFu), 0);
			UScheme::setCurrent (scheme.get ());
		}
		~SchemeScope () { UScheme::setCurrent (previous.get ()); }
	} darkSkin;
	UWindow* earlier = PSignatureEventImage::getLastEditor ();
	rig.doubleClick (2, true);
	UWindow* editor = PSignatureEventImage::getLastEditor ();
	ASSERT_NE (editor, nullptr);
	ASSERT_NE (editor, earlier) << "the double click opened an editor";
	EXPECT_FALSE (editor->isOpen ()) << "Escape closed it";
	EXPECT_EQ (rig.scope.platform ().countModalWatchdogHits (), 0);
	UView* frame = editor->getFirstChild ();
	auto* field = frame ? dynamic_cast<UTextEdit*> (frame->getFirstChild ()) : nullptr;
	ASSERT_NE (field, nullptr);
	// Framed in the skin's focus colour, not the frame brush dark as the row.
	auto* border = dynamic_cast<UFrame*> (frame);
	ASSERT_NE (border, nullptr);
	EXPECT_EQ (border->getBrush ().getColor ().getARGB (), 0xFF4D9CFFu);
	ASSERT_NE (field->getValue (), nullptr);
	String text;
	field->getValue ()->toString (text);
	EXPECT_EQ (text, String (u"3/4"));
	URect flag;
	ASSERT_TRUE (rig.area->getEventRect (signature, rig.context.get (), flag));
	UPoint corner (flag.left, flag.top);
	rig.area->localToScreen (corner);
	EXPECT_EQ (editor->getFrame ().left, corner.x);
	EXPECT_EQ (editor->getFrame ().top, corner.y);
	EXPECT_GE (editor->getFrame ().getHeight (), 24);
	// The field keeps off the frame's edges, and holds the platform entry's
	// line (taller than the font's metrics) with its padding and border,
	// so typing never paints over the frame.
	const URect inner = field->getFrame ();
	EXPECT_GE (inner.top, 1);
	EXPECT_LE (inner.bottom, editor->getFrame ().getHeight () - 1);
	FontMetrics metrics;
	field->getTextFont ().getMetrics (metrics);
	EXPECT_GE (inner.getHeight (), metrics.height + 8);

	field->getValue ()->fromString (u"6/8");
	rig.root->applyPendingUpdates ();
	EXPECT_EQ (signature->getNumerator (), 6);
	EXPECT_EQ (signature->getDenominator (), 8);
	EXPECT_EQ (rig.lastTitle (), "Modify Signature");
	ASSERT_TRUE (rig.history ()->undo ());
	rig.root->applyPendingUpdates ();
	EXPECT_EQ (signature->getNumerator (), 3);
}
