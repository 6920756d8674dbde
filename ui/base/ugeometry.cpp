/*
 * Saves and restores points and rectangles as named integer attributes; each load reads the keys
 * its store writes, so a key must change in both or stored values are no longer found.
 */
#include "ui/base/ugeometry.h"

#include "storage/fattributes.h"

DEFINE_FCLASS (UPoint, &CmObject::metaClass, 1);
DEFINE_FCLASS (URect, &CmObject::metaClass, 1);

bool UPoint::storeAttributes (FAttributes& attributes)
{
	attributes.setInt ("H", x);
	attributes.setInt ("V", y);
	return true;
}

bool UPoint::loadAttributes (FAttributes& attributes)
{
	attributes.getInt32 ("H", x);
	attributes.getInt32 ("V", y);
	// Answers true whatever the attributes held.
	return true;
}

bool URect::storeAttributes (FAttributes& attributes)
{
	attributes.setInt ("L", left);
	attributes.setInt ("T", top);
	attributes.setInt ("R", right);
	attributes.setInt ("B", bottom);
	return true;
}

bool URect::loadAttributes (FAttributes& attributes)
{
	// The edges are taken as stored, with no check that left is below right or top below bottom.
	attributes.getInt32 ("L", left);
	attributes.getInt32 ("T", top);
	attributes.getInt32 ("R", right);
	attributes.getInt32 ("B", bottom);
	return true;
}
