// Calls into a filter module: outside code, so whatever it throws counts as
// its failure (1) and never unwinds through the program.
#pragma once

#include "core/ftypes.h"

template <class Call>
tresult guardedFilterCall (Call&& call)
{
	try
	{
		return call ();
	}
	catch (...)
	{
		return kResultFalse;
	}
}
