// A cursor over a document for the plug-in's own code (scripts use the
// property references instead). Misuse prints a message to the standard
// output and answers none.
#pragma once

#include "xtras/parslow/document.h"

#include <vector>

namespace parslow {

class xmlNavigator
{
public:
	explicit xmlNavigator (xmlDocument* document);
	virtual ~xmlNavigator () = default;

	virtual xmlItem* moveNext ();
	virtual xmlItem* movePrevious ();
	virtual xmlItem* moveToSibling (int n);
	virtual bool hasDocument () const;
	virtual bool isElement () const;
	virtual bool isWhitespace () const;
	virtual const char* charData () const;
	virtual const char* name () const;
	virtual int attributeCount () const;
	virtual const char* attributeNameAt (int index) const;
	virtual const char* attributeValueAt (int index) const;
	virtual const char* attributeValue (const char* attributeName, const char* fallback) const;
	virtual int childCount () const;
	virtual xmlItem* moveToChild (int index);
	virtual void moveToParent ();
	/** Calls the function on the top item and every later item in document order; the last call's result. */
	virtual int forEachSibling (int (*function) (xmlItem*));

	/** Calls f on the item and, for an element, on each child in order, depth first (without recursion). */
	template <class F>
	static void walkTree (xmlItem* item, F&& f)
	{
		struct Frame
		{
			xmlItem* item;
			int32_t next;
		};
		if (!item)
			return;
		std::vector<Frame> stack;
		f (item);
		stack.push_back ({item, 0});
		while (!stack.empty ())
		{
			Frame& top = stack.back ();
			auto* element = top.item->getType () == xmlItem::kElement ? static_cast<xmlElement*> (top.item) : nullptr;
			if (!element || top.next >= element->childCount)
			{
				stack.pop_back ();
				continue;
			}
			xmlItem* child = element->children[top.next++];
			f (child);
			stack.push_back ({child, 0});
		}
	}

	xmlItem* currentItem () const { return current; }

private:
	xmlElement* currentElement () const;
	xmlDocument* document;
	xmlItem* top;
	xmlItem* current;
};

} // namespace parslow
