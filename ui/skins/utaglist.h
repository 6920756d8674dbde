// UTagList: the entries an exchangeable view switches between, in skin order:
// each an item's name (its "template" when the name is empty), its title
// and its data. Built by the description from a "taglist" resource or from
// the "item" children of an exchangeable view; owned by the caller. Main
// thread.
#pragma once

#include "core/ftypes.h"

#include <string>
#include <vector>

class FTagNode;

class UTagList
{
public:
	struct Item
	{
		std::string name;
		std::string title; ///< the shown title: "title" translated, else "titleNT"
		std::string data;
	};

	void addItem (const char8* name, const char8* title, const char8* data);
	int32 count () const { return (int32)items.size (); }
	/** The item at the index; an empty item outside the list. */
	const Item& at (int32 index) const;

	/** A list of the node's "item" children; null when it has none. */
	static UTagList* fromNode (const FTagNode& node);

private:
	std::vector<Item> items;
};
