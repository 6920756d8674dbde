/*
 * Runs a position through a context's scales in order, and back through them in reverse. Scales
 * read the context's domain while warping, but the display scale also caches the anchor in two
 * domains, so the context attaches its scales again whenever domain or anchor changes. Two free
 * functions map note values to grid indexes and back.
 */
#include "audio/clips/pwarpscale.h"

DEFINE_ABSTRACT_FCLASS (PWarpScale, &CmObject::metaClass, 0);
// Scales and contexts are not persistent: no factories.
MetaClass PWarpFactor::metaClass ("PWarpFactor", nullptr, nullptr, &PWarpScale::metaClass, 0);
MetaClass PDisplayWarpScale::metaClass ("PDisplayWarpScale", nullptr, nullptr, &PWarpScale::metaClass, 0);
MetaClass PWarpContext::metaClass ("PWarpContext", nullptr, nullptr, nullptr, 0);

namespace {

const TTimeDomain seconds;

} // namespace

double PWarpFactor::warp (PWarpContext& context, double position)
{
	// A factor of 0 means no stretch, which also keeps the division in unwarp away from zero.
	if (factor == 0)
		return position;
	const TTimeDomain& domain = context.getTimeDomain ();
	// At 48000 Hz with factor 2, position 48000 is 1 s, becomes 2 s and returns as 96000.
	return TTimeDomain::convert (seconds, domain, TTimeDomain::convert (domain, seconds, position) * factor);
}

double PWarpFactor::unwarp (PWarpContext& context, double position)
{
	if (factor == 0)
		return position;
	const TTimeDomain& domain = context.getTimeDomain ();
	return TTimeDomain::convert (seconds, domain, TTimeDomain::convert (domain, seconds, position) / factor);
}

void PDisplayWarpScale::attach (PWarpContext& context)
{
	// Both values hold only for the current domain and anchor; warp and unwarp use them without
	// checking.
	anchorInContext = context.getAnchorTime ().valueIn (context.getTimeDomain ());
	anchorInDisplay = context.getAnchorTime ().valueIn (displayDomain);
}

double PDisplayWarpScale::warp (PWarpContext& context, double position)
{
	if (factor == 0)
		return position;
	return (TTimeDomain::convert (context.getTimeDomain (), displayDomain, position + anchorInContext) -
	        anchorInDisplay) /
	       factor;
}

double PDisplayWarpScale::unwarp (PWarpContext& context, double position)
{
	if (factor == 0)
		return position;
	return TTimeDomain::convert (displayDomain, context.getTimeDomain (), factor * position + anchorInDisplay) -
	       anchorInContext;
}

//------------------------------------------------------------------------------------------------

PWarpContext::PWarpContext (PWarpScale* scale)
{
	// Set before the first add, so that the scales are held as shared references.
	scales.ownership = CmContainer::kShares;
	addScale (scale);
}

PWarpContext::PWarpContext (const PWarpContext& other)
: CmObject (other), IWarpContext (), IWarpContextAnchor (), domain (other.domain), anchor (other.anchor)
{
	scales.ownership = CmContainer::kShares;
	// No attach is needed here, because domain and anchor are equal. The scales stay shared: a
	// display scale holds the anchor values of whichever context attached it last.
	for (int32 i = 0; i < other.scales.size (); i++)
		scales.add (other.scales.at (i));
}

tresult PWarpContext::queryInterface (const TUID iid, void** obj)
{
	if (IWarpContext::iid.equals (iid))
	{
		// The reference is for the caller, who has to release it.
		addRef ();
		*obj = static_cast<IWarpContext*> (this);
		return kResultOk;
	}
	if (IWarpContextAnchor::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IWarpContextAnchor*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (iid, obj);
}

double PWarpContext::warp (double position)
{
	for (int32 i = 0; i < scales.size (); i++)
		if (auto* scale = FCast<PWarpScale> (scales.at (i)))
			position = scale->warp (*this, position);
	return position;
}

double PWarpContext::unwarp (double position)
{
	// The last step applied is the first undone; another order would not invert a chain of mixed
	// scales.
	for (int32 i = scales.size () - 1; i >= 0; i--)
		if (auto* scale = FCast<PWarpScale> (scales.at (i)))
			position = scale->unwarp (*this, position);
	return position;
}

void PWarpContext::setDomain (const TTimeDomain& newDomain)
{
	if (newDomain.sameUnit (domain))
		return;
	// Stored before the scales attach, since attach reads it back from the context.
	domain = newDomain;
	reattachAll ();
}

void PWarpContext::setAnchor (const TTime& time)
{
	if (anchor.isEqual (time))
		return;
	anchor.assign (time);
	reattachAll ();
}

void PWarpContext::addScale (PWarpScale* scale)
{
	if (!scale)
		return;
	scales.add (scale);
	scale->attach (*this);
}

void PWarpContext::removeScale (PWarpScale* scale)
{
	scales.remove (scale);
}

int32 PWarpContext::reattachAll ()
{
	for (int32 i = 0; i < scales.size (); i++)
		if (auto* scale = FCast<PWarpScale> (scales.at (i)))
			scale->attach (*this);
	return scales.size ();
}

int32 gridIndexFromNoteValue (int32 noteValue)
{
	// 1 << 1 is 2 and 1 << 7 is 128. Note value 1 falls through to 0, the same answer as an
	// unsupported value.
	for (int32 index = 1; index <= 7; index++)
		if (noteValue == 1 << index)
			return index;
	return 0;
}

int32 noteValueFromGridIndex (int32 index)
{
	// The range check comes first, as shifting by a negative count is undefined.
	return index >= 0 && index <= 7 ? 1 << index : 0;
}
