#include "editors/tracklist/psignaturetrackview.h"

#include "components/fcomponentregistry.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/tracklist/ptracklist.h"
#include "framework/actions/gactionprocessor.h"
#include "model/commands/commandtestsupport.h"
#include "model/context/meditcontext.h"
#include "model/root/mroot.h"
#include "model/tempo/msignaturetrack.h"
#include "model/tracks/mtracklist.h"

#include <gtest/gtest.h>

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

	// A new signature on an empty bar, one step; none on a bar that has one.
	EXPECT_FALSE (view->addSignatureAt (2));
	ASSERT_TRUE (view->addSignatureAt (10));
	p.root->applyPendingUpdates ();
	ASSERT_EQ (node->countChildren (), 5);
	EXPECT_EQ (node->signatureAt (3)->getBar (), 10);
	EXPECT_EQ (node->signatureAt (3)->getNumerator (), 5) << "the signature that held there";
	ASSERT_TRUE (p.history ()->undo ());
	p.root->applyPendingUpdates ();
	EXPECT_EQ (node->countChildren (), 4);
	p.track->setEditLock (4);
	EXPECT_FALSE (view->addSignatureAt (12)) << "a locked track takes none";
	p.track->setEditLock (0);
}
