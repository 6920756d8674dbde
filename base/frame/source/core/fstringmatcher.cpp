/*
 * Finds the entries of a list of named objects that fit a search text. matchDescriptions runs
 * matchText over the names and gathers the hits, ordered by value, in an FStringMatchList.
 * matchText tries prefix, then substring, then edit distance, and the first that fits decides the
 * kind. Approximate hits are thinned out at the end: dropped when a direct hit exists, else cut
 * down to the lowest value. Each hit holds a reference to its description, so results outlive the
 * source list.
 */
#include "core/fstringmatcher.h"

#include "core/queryface.h"

#include <algorithm>
#include <vector>

namespace {

// The interface face of an object with one further interface, else its
// FObject answer.
template <class Interface, class Class> tresult answerFaceOrObject (Class* self, const TUID _iid, void** obj)
{
	if (answerFace<Interface> (self, _iid, obj))
		return kResultOk;
	// The qualified call goes straight to FObject; an unqualified one would pick the override that
	// called this and recurse without end.
	return self->FObject::queryInterface (_iid, obj);
}

} // namespace

IStringMatcher* createStringMatcher (const char16* searchText)
{
	return new FStringMatcher (searchText);
}

IObjectDescriptionList* createObjectDescriptionList ()
{
	return new FObjectDescriptionList;
}

//------------------------------------------------------------------------------------------------

FObjectDescription::FObjectDescription (FUnknown* described, const char16* nameText, const char16* detailText)
    : object (described), name (nameText ? nameText : u""), detail (detailText ? detailText : u"")
{
	if (object)
		object->addRef ();
}

FObjectDescription::~FObjectDescription ()
{
	if (object)
		object->release ();
}

tresult FObjectDescription::queryInterface (const TUID _iid, void** obj)
{
	return answerFaceOrObject<IObjectDescription> (this, _iid, obj);
}

const char16* FObjectDescription::getName ()
{
	return name.isEmpty () ? emptyWideText : name.text16 ();
}

const char16* FObjectDescription::getDetail ()
{
	return detail.isEmpty () ? emptyWideText : detail.text16 ();
}

//------------------------------------------------------------------------------------------------

tresult FObjectDescriptionList::queryInterface (const TUID _iid, void** obj)
{
	return answerFaceOrObject<IObjectDescriptionList> (this, _iid, obj);
}

bool FObjectDescriptionList::add (FUnknown* object, const char16* name, const char16* detail)
{
	return entries.add (IPtr<FObjectDescription>::adopt (new FObjectDescription (object, name, detail)));
}

// The pointer is borrowed: no reference is added for the caller. An index out of range gives null.
IObjectDescription* FObjectDescriptionList::at (int32 index)
{
	return index >= 0 && index < entries.count () ? entries.at (index).get () : nullptr;
}

//------------------------------------------------------------------------------------------------

FStringMatchItem::FStringMatchItem (IObjectDescription* matched, const StringMatchResult& found)
    : description (matched), result (found)
{
	if (description)
		description->addRef ();
}

FStringMatchItem::~FStringMatchItem ()
{
	if (description)
		description->release ();
}

//------------------------------------------------------------------------------------------------

tresult FStringMatchList::queryInterface (const TUID _iid, void** obj)
{
	return answerFaceOrObject<IStringMatchResultList> (this, _iid, obj);
}

int32 FStringMatchList::compareByMatchingDistance (const FStringMatchItem* a, const FStringMatchItem* b)
{
	return a->result.value < b->result.value ? -1 : (a->result.value > b->result.value ? 1 : 0);
}

IObjectDescription* FStringMatchList::getDescription (int32 index)
{
	return index >= 0 && index < items.count () ? items.at (index)->description : nullptr;
}

StringMatchResult* FStringMatchList::getResult (int32 index)
{
	return index >= 0 && index < items.count () ? &items.at (index)->result : nullptr;
}

void FStringMatchList::removeApproximate (bool all, int32 limit)
{
	// Backwards, so that a removal shifts only items already visited.
	for (int32 i = items.count () - 1; i >= 0; i--)
	{
		const StringMatchResult& result = items.at (i)->result;
		if (result.kind == StringMatchResult::kApproximate && (all || result.value > limit))
			items.removeAt (i);
	}
}

//------------------------------------------------------------------------------------------------

FStringMatcher::FStringMatcher (const char16* searchText) : search (searchText ? searchText : u"")
{
	search.toWideString ();
}

tresult FStringMatcher::queryInterface (const TUID _iid, void** obj)
{
	return answerFaceOrObject<IStringMatcher> (this, _iid, obj);
}

// After each name character, previous[i] is the cost of turning the first i pattern characters
// into the name read so far. "volme" against "Volume" gives 1, for the missing u, and positions 0,
// 1, 2, 4 and 5.
int32 FStringMatcher::editDistance (const ConstString& name, BitSet& positions) const
{
	int32 t = name.length ();
	int32 p = search.length ();
	std::vector<char16> pattern ((size_t)p);
	for (int32 i = 0; i < p; i++)
		pattern[(size_t)i] = toLowerChar16 (search.charAt16 (i));
	// Two rows of the (p + 1) x (t + 1) table are enough: the outer loop walks
	// the name, the inner one the pattern.
	std::vector<int32> previous ((size_t)p + 1);
	std::vector<int32> current ((size_t)p + 1);
	// Against an empty name, i pattern characters cost i removals.
	for (int32 i = 0; i <= p; i++)
		previous[(size_t)i] = i;
	positions.setSize ((uint32)t);
	positions.clearAll ();
	for (int32 j = 0; j < t; j++)
	{
		char16 unit = toLowerChar16 (name.charAt16 (j));
		current[0] = j + 1;
		for (int32 i = 0; i < p; i++)
		{
			// Three ways into this cell: pair the two characters (free when equal), take an extra
			// name character, or skip a pattern character.
			int32 replace = previous[(size_t)i] + (unit == pattern[(size_t)i] ? 0 : 1);
			int32 insert = previous[(size_t)i + 1] + 1;
			int32 remove = current[(size_t)i] + 1;
			current[(size_t)i + 1] = std::min (replace, std::min (insert, remove));
			// Marks by occurrence, not alignment: the name "cba" against "abcd" still gets 0, 1
			// and 2.
			if (unit == pattern[(size_t)i])
				positions.set ((uint32)j);
		}
		// The finished row becomes previous, so the result is read from there; the stale row is
		// overwritten from index 0.
		previous.swap (current);
	}
	return previous[(size_t)p];
}

bool FStringMatcher::matchText (const char16* text, StringMatchResult* result)
{
	// Without this test an empty name would reach the prefix comparison, which an empty search
	// text passes.
	if (!text || !text[0])
		return false;
	ConstString name (text);
	int32 length = search.length ();
	if (name.compare (search, length, 1) == 0)
	{
		if (result)
		{
			// Only kind and value are set for a prefix; positions stay as the caller passed them.
			result->kind = StringMatchResult::kPrefix;
			result->value = 0;
		}
		return true;
	}
	int32 at = name.find (0, search, -1, 1);
	if (at >= 0)
	{
		if (result)
		{
			result->kind = StringMatchResult::kSubstring;
			result->value = 0;
			result->positions.setSize ((uint32)name.length ());
			result->positions.clearAll ();
			for (int32 i = at; i < at + length; i++)
				result->positions.set ((uint32)i);
		}
		return true;
	}
	BitSet positions;
	int32 distance = editDistance (name, positions);
	int32 matched = positions.countSet ();
	// Rejects before result is written. The minimum also keeps the divisor below above zero.
	if (distance >= kDistanceLimit || matched < kMinimumPositions)
		return false;
	if (result)
	{
		result->kind = StringMatchResult::kApproximate;
		// Whole-number division: 8 over 3 gives 2. The two limits cap the value at 9 / 3 = 3.
		result->value = (int32)((uint32)distance / (uint32)matched);
		result->positions = positions;
	}
	return true;
}

// A null list yields an empty result, not null. The caller owns the returned reference.
IStringMatchResultList* FStringMatcher::matchDescriptions (IObjectDescriptionList* list)
{
	auto* matches = new FStringMatchList;
	bool approximate = false;
	bool direct = false;
	int32 best = 0;
	for (int32 i = 0; list && i < list->count (); i++)
	{
		IObjectDescription* description = list->at (i);
		if (!description)
			continue;
		StringMatchResult result;
		if (!matchText (description->getName (), &result))
			continue;
		auto* item = new FStringMatchItem (description, result);
		matches->add (item);
		// Drops the creation reference and leaves the item to the list; the lines below read the
		// local result instead.
		item->release ();
		if (result.kind == StringMatchResult::kApproximate)
		{
			// The first approximate value seeds best, since the initial 0 would win the min.
			best = approximate ? std::min (best, result.value) : result.value;
			approximate = true;
		}
		else
			direct = true;
	}
	// Waits for the end of the loop because a direct hit may come last.
	if (approximate)
		matches->removeApproximate (direct, best);
	return matches;
}
