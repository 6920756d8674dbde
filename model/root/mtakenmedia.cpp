/*
 * The pool reports each medium it adds through note, which holds a reference until the destructor
 * either leaves the media in place or hands them back.
 */
#include "model/root/mtakenmedia.h"

#include "model/root/mroot.h"
#include "model/root/mrootservices.h"

MTakenMedia::MTakenMedia (MRoot* root) : pool (root ? root->getPool () : nullptr)
{
	wasModified = pool && pool->isModified ();
}

MTakenMedia::~MTakenMedia ()
{
	if (kept || !pool || added.empty ())
		return;
	// Last first: media that followed another medium go before it.
	for (auto it = added.rbegin (); it != added.rend (); ++it)
		pool->giveBackMedium (it->get ());
	// A pool that already had unsaved changes stays modified.
	if (!wasModified)
		pool->setSaved ();
}

bool MTakenMedia::take (MTransferMatrix& matrix)
{
	return !pool || pool->takeTransferMedia (matrix, this);
}

void MTakenMedia::note (FUnknown* medium)
{
	if (medium)
		added.push_back (IPtr<FUnknown>::share (medium));
}
