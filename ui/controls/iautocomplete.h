// Auto-complete of a text field: the field's target offers its candidates
// (an object and the text shown for it) when typing starts, and hears which
// one the user chose. Main thread.
#pragma once

#include "core/fstring.h"
#include "objects/cmobject.h"

#include <vector>

/** The candidates a target offers, in the order added. Objects are borrowed:
 * the list lives for one completion. */
class UAutoCompleteList
{
public:
	struct Candidate
	{
		CmObject* object = nullptr;
		String name;
		int32 value = 0;
	};
	void add (CmObject* object, const char16* name, int32 value)
	{
		Candidate candidate;
		candidate.object = object;
		candidate.name.assign (name ? name : u"");
		candidate.value = value;
		candidates.push_back (candidate);
	}
	int32 count () const { return (int32)candidates.size (); }
	const Candidate& at (int32 index) const { return candidates[(size_t)index]; }

private:
	std::vector<Candidate> candidates;
};

class IAutoCompleteTarget
{
public:
	/** Adds the candidates; false when none can be offered. */
	virtual bool collectCandidates (UAutoCompleteList& list) = 0;
	/** The object of the candidate the user picked. */
	virtual void candidateChosen (CmObject* object) = 0;

protected:
	~IAutoCompleteTarget () = default;
};
