// Test helpers of the edit units: a plain view that is an edit unit with an
// event selection, as the time views will be.
#pragma once

#include "core/iptr.h"
#include "model/commands/commandtestsupport.h"
#include "model/edit/meditunit.h"
#include "model/edit/meventselection.h"
#include "ui/views/uview.h"

#include <string>
#include <vector>

namespace edittest {

/** A view and edit unit over the contexts it is given; its selection is an
 * event selection made on first use (or a range selection handed to it). */
struct UnitView : UView, MEditUnit
{
	UnitView () : UView (URect (0, 0, 100, 100)) {}
	UView* getView () const override { return const_cast<UnitView*> (this); }
	GSelection* getSelection () override
	{
		if (!selection)
			selection = adoptPtr<GSelection> (new MEventSelection (this, this));
		return selection.get ();
	}
	void beginSelectionChange (GSelection*) override { log.push_back ("begin"); }
	void endSelectionChange (GSelection*) override { log.push_back ("end"); }
	MEventSelection* events () { return FCast<MEventSelection> (getSelection ()); }

	IPtr<GSelection> selection;
	std::vector<std::string> log;
};

/** The starts of the events a container or selection iterates, in order. */
inline std::vector<double> startsOf (const CmContainer& container)
{
	std::vector<double> out;
	CmIterator* walk = container.newIterator ();
	while (!walk->done ())
		if (auto* event = dynamic_cast<MEvent*> (walk->next ()))
			out.push_back (event->getStart ());
	delete walk;
	return out;
}

} // namespace edittest
