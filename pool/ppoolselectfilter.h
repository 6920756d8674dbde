// PPoolSelectFilter: the entries of the pool tree that stand for some of a
// list of objects (a medium itself, or a medium whose first file is one of
// the paths). The pool window's selection of "Select in Pool" follows it.
// Main thread only.
#pragma once

#include "core/iptr.h"
#include "framework/tree/gtree.h"

#include <vector>

class CmObject;

class PPoolSelectFilter : public GTreeFilter
{
public:
	/** Borrows the list; it must outlive the filter. */
	explicit PPoolSelectFilter (const std::vector<IPtr<CmObject>>& objects) : objects (objects) {}

	/** Whether the entry's object is in the list, or is a medium whose first
	 * file equals (by value) a path of the list. Null entries and entries
	 * without object are refused. */
	bool accept (GTreeEntry* entry) const override;

private:
	const std::vector<IPtr<CmObject>>& objects;
};
