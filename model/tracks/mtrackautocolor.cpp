/*
 * Holds the colour mode and the category look-up for the whole process and acts on them in two
 * ways. In modes 1 to 4 inserted tracks are only marked, and their colour is chosen later; in mode
 * 5 the look-up gives an index that is applied at once. Mode 0 does neither.
 */
#include "model/tracks/mtrackautocolor.h"

#include "model/commands/mattributecommands.h"
#include "model/commands/mstructuralcommands.h"
#include "model/data/mevent.h"
#include "objects/cmarray.h"

namespace {

int32 autoColorMode = MTrackAutoColor::kDefaultColor;
MTrackAutoColor::CategoryIndexLookup categoryLookup = nullptr;

} // namespace

int32 MTrackAutoColor::getMode ()
{
	return autoColorMode;
}

void MTrackAutoColor::setMode (int32 mode)
{
	autoColorMode = (mode >= kDefaultColor && mode <= kCategoryColor) ? mode : kDefaultColor;
}

int32 MTrackAutoColor::markInsertedTracks (MCommand* command)
{
	if (!command || autoColorMode < kPreviousColor || autoColorMode > kRandomColor)
		return 0;
	CmArray found;
	command->collectKind (MInsertTrackCommand::kFClassName, found);
	int32 marked = 0;
	for (int32 i = 0; i < found.size (); i++)
	{
		auto* insert = FCast<MInsertTrackCommand> (static_cast<CmObject*> (found.at (i)));
		MEvent* track = insert ? insert->getTrack () : nullptr;
		// A track that already has a colour index keeps it and is not counted.
		if (!track || track->hasAttribute (MColorCommand::kIndexKey))
			continue;
		track->setInt (kAutoColorKey, 1);
		marked++;
	}
	return marked;
}

void MTrackAutoColor::setCategoryIndexLookup (CategoryIndexLookup lookup)
{
	categoryLookup = lookup;
}

MTrackAutoColor::CategoryIndexLookup MTrackAutoColor::getCategoryIndexLookup ()
{
	return categoryLookup;
}

bool MTrackAutoColor::applyCategoryColor (MEvent* event, const char8* category)
{
	// The look-up is called only with a non-empty name.
	if (autoColorMode != kCategoryColor || !event || !category || !*category || !categoryLookup)
		return false;
	const int32 index = categoryLookup (category);
	if (index < 0)
		return false;
	// Executed directly and released on return, so it is handed to no history here.
	auto command = adoptPtr (new MColorCommand (event, index, event->getParentNode ()));
	return command->execute ();
}
