/*
 * Works out the colour of an event or another object. An event's own custom colour comes first,
 * then its index into the project's event colour set, then the colour of its container, searched
 * upwards through the parent contexts. findEventColor does this search, and the public finders
 * lead into it. PColorProvider passes the result on as an ARGB number and is installed during
 * static initialisation.
 */
#include "editors/timeviews/peventcolors.h"

#include "editors/timeviews/pcolorcontroller.h"

#include "components/applicationservices.h"
#include "model/commands/mattributecommands.h"
#include "model/context/meditcontext.h"
#include "model/data/mdatanode.h"
#include "model/data/mevent.h"
#include "model/root/mroot.h"
#include "ui/graphics/ucolorset.h"

namespace
{

// A given context decides alone: if its root is no MRoot, the event's own owner is not tried.
// Without a context the event must not be null.
MRoot* eventColorRootOf (MEvent* event, MContext* context)
{
	if (context)
		return dynamic_cast<MRoot*> (context->getRoot ());
	return dynamic_cast<MRoot*> (event->getNodeOwner ());
}

} // namespace

void fillWithFactoryEventColors (UColorSet& set)
{
	// Without a colour controller nothing is added. Names count from 1, so index 0 is "Color 1".
	DefaultColors* colors = PColorController::instance () ? PColorController::getDefaultColors () : nullptr;
	for (int32 i = 0, n = colors ? colors->size () : 0; i < n; i++)
	{
		String entry;
		entry.format ("Color %d", int (i + 1));
		set.addColor (entry, colors->getColor (i));
	}
}

namespace
{
// True means only that an index is stored; it may be negative or beyond the set, so callers check
// the range. On false the index is -1.
bool readColorIndexOf (MEvent* event, int32& index)
{
	index = -1;
	FIntIDAttribute* stored = event ? event->findAttribute (MColorCommand::kIndexKey) : nullptr;
	if (!stored)
		return false;
	index = int32 (stored->getInt ());
	return true;
}

// Unlike the index, the colour is left untouched when nothing is stored.
bool readCustomColorOf (MEvent* event, UColor& color)
{
	FIntIDAttribute* stored = event ? event->findAttribute (MColorCommand::kColorKey) : nullptr;
	if (!stored)
		return false;
	color.setARGB (uint32 (stored->getInt ()));
	return true;
}

/** findObjectColor for an object already known as an event: drawing asks
 * for every event, so the class is tested once. */
bool findEventColor (UColor& out, MEvent* event, MContext* context)
{
	if (!event)
		return false;
	if (readCustomColorOf (event, out))
		return true;
	MRoot* root = eventColorRootOf (event, context);
	if (!root)
		return false;
	int32 index = -1;
	if (readColorIndexOf (event, index))
	{
		// An index beyond the set (a project from elsewhere) is no colour.
		UColorSet* set = getEventColorSet (root);
		// A bad index ends the search here, and the container is not asked: index 20 in a set of
		// 16 gives no colour.
		if (!set || index < 0 || index >= set->count ())
			return false;
		out = set->getColor (index);
		return true;
	}
	// Without a context the first event of the same list stands in for the container. Called for
	// that first event, this branch finds the event itself and stops.
	if (!context)
	{
		MDataNode* container = event->getParentNode ();
		MEvent* first = container && container->countChildren () > 0 ? container->childAt (0) : nullptr;
		return first && first != event && findEventColor (out, first, nullptr);
	}
	MEvent* container = context->getContainer ();
	if (!container || container == event)
		return false;
	auto* edit = dynamic_cast<MEditContext*> (context);
	MEditContext* parent = edit ? edit->getParent () : nullptr;
	// The container is looked up one context further up, so each step moves towards the root and
	// the search ends where there is no parent.
	return parent && findEventColor (out, container, parent);
}
} // namespace

bool readColorAttribute (CmObject* object, int32& index)
{
	return readColorIndexOf (dynamic_cast<MEvent*> (object), index);
}

bool readCustomColorAttribute (CmObject* object, UColor& color)
{
	return readCustomColorOf (dynamic_cast<MEvent*> (object), color);
}

bool findObjectColor (UColor& out, CmObject* object, MContext* context)
{
	if (!object)
		return false;
	if (auto* event = dynamic_cast<MEvent*> (object))
		return findEventColor (out, event, context);
	// Another object carries no colour of its own: its container's, in the
	// parent context.
	if (!context || !dynamic_cast<MRoot*> (context->getRoot ()))
		return false;
	auto* edit = dynamic_cast<MEditContext*> (context);
	MEditContext* parent = edit ? edit->getParent () : nullptr;
	MEvent* container = context->getContainer ();
	return parent && container && findEventColor (out, container, parent);
}

bool findEventObjectColor (UColor& out, MEvent* event, MContext* context)
{
	return findEventColor (out, event, context);
}

UColor getEventDrawColor (CmObject* object, MContext* context)
{
	// The colour controller draws events plainly, always.
	return UColor (0);
}

PColorProvider& PColorProvider::instance ()
{
	// Built on first use, so the static installer below can ask for it at any point of the
	// initialisation.
	static PColorProvider provider;
	return provider;
}

bool PColorProvider::getColor (uint32& argb, CmObject* object, MContext* context)
{
	// The search fills a local colour, so the caller's argb keeps its value when none is found.
	UColor colour (0);
	if (!findObjectColor (colour, object, context))
		return false;
	argb = colour.getARGB ();
	return true;
}

namespace
{
/** The program's colour provider from static initialisation on. */
struct PColorProviderInstaller
{
	PColorProviderInstaller () { setColorProvider (&PColorProvider::instance ()); }
} colorProviderInstaller;
} // namespace
