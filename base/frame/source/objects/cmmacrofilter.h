// A filter made of other filters: in "all" mode an object passes when every
// filter of the list passes it (an empty list passes everything), in "any"
// mode when at least one does (an empty list passes nothing). Filters are
// asked in list order and no further once the answer is known. The list
// borrows its filters: they are appended, found by identity and removed by
// index, never deleted. Build it on the stack, like every object filter.
#pragma once

#include "objects/cmcontainer.h"

#include <vector>

class CmMacroFilter : public CmObjectFilter
{
public:
	enum Mode : int32
	{
		kAll = 0,
		kAny = 1, ///< any mode other than kAll asks for one match
	};

	explicit CmMacroFilter (int32 mode = kAll) : mode (mode) {}

	/** Null is ignored. */
	void append (const CmObjectFilter* filter)
	{
		if (filter)
			filters.push_back (filter);
	}
	/** -1 when the filter is not in the list. */
	int32 indexOf (const CmObjectFilter* filter) const
	{
		for (size_t i = 0; i < filters.size (); i++)
			if (filters[i] == filter)
				return static_cast<int32> (i);
		return -1;
	}
	/** Out of range: nothing. */
	void removeAt (int32 index)
	{
		if (index >= 0 && index < count ())
			filters.erase (filters.begin () + index);
	}
	int32 count () const { return static_cast<int32> (filters.size ()); }
	int32 getMode () const { return mode; }

	bool matches (CmObject* object) const override
	{
		const bool all = mode == kAll;
		for (const CmObjectFilter* filter : filters)
			if (filter->matches (object) != all)
				return !all;
		return all;
	}

private:
	int32 mode;
	std::vector<const CmObjectFilter*> filters;
};
