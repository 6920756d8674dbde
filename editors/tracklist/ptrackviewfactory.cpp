/*
 * Builds one row view on demand, lent by getEditUnit and handed out with a counted reference by
 * getTrackView.
 */
#include "editors/tracklist/ptrackviewfactory.h"

#include "editors/tracklist/ptracklist.h"

DEFINE_ABSTRACT_FCLASS (PTrackViewFactory, &EditUnitFactory::metaClass, 1);

PTrackViewFactory::~PTrackViewFactory ()
{
	if (view)
	{
		// Callers of getTrackView may still hold the view, so it drops its area first.
		view->setArea (nullptr);
		view->release ();
	}
}

MEditUnit* PTrackViewFactory::getEditUnit (bool create, UView* parent)
{
	if (create)
		return nullptr;
	// Another kind of parent makes and moves nothing, yet still gets an existing view.
	if (auto* area = FCast<PTrackViewList> (parent))
	{
		if (!view && track)
			view = makeRowView (area);
		else if (view && view->getArea () != area)
			view->setArea (area);
	}
	return view ? static_cast<MEditUnit*> (view) : nullptr;
}

MTimeView* PTrackViewFactory::getTrackView ()
{
	if (view)
		view->addRef ();
	return view;
}
