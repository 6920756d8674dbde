// The two list shapes of a document. Both walk the tree with a stack of
// their own, so a deeply nested document cannot exhaust the host's stack.
// A host list or value operation that fails is not checked: the build goes
// on with what it has.
#include "xtras/parslow/document.h"
#include "xtras/parslow/xtra.h"

#include <cstring>
#include <vector>

namespace parslow {

using namespace moa;

namespace {

struct Builder
{
	IMoaMmValueService* values;
	IMoaMmListService* lists;

	MoaMmValue string (const char* text)
	{
		MoaMmValue v;
		values->stringToValue (text ? text : "", &v);
		return v;
	}
	MoaMmValue symbol (const char* text)
	{
		MoaSymbol s = 0;
		MoaMmValue v;
		values->stringToSymbol (text ? text : "", &s);
		values->symbolToValue (s, &v);
		return v;
	}
	/** Appends (key, value) and releases both. */
	void put (MoaMmValue* list, MoaMmValue key, MoaMmValue value)
	{
		lists->appendProp (list, &key, &value);
		values->valueRelease (&key);
		values->valueRelease (&value);
	}
	/** Appends (key, value) with a key the caller keeps, and releases the value. */
	void putKeyed (MoaMmValue* list, const MoaMmValue& key, MoaMmValue value)
	{
		lists->appendProp (list, &key, &value);
		values->valueRelease (&value);
	}
	MoaMmValue propList ()
	{
		MoaMmValue v;
		lists->newPropList (&v);
		return v;
	}
};

struct ListFrame
{
	xmlElement* element;
	MoaMmValue list;
	int32_t next;
};

} // namespace

void buildList (IMoaMmValueService* values, IMoaMmListService* lists, MoaMmValue* target, xmlItem* item,
                bool ignoreWhitespace)
{
	Builder b {values, lists};
	std::vector<ListFrame> stack;
	// The fixed keys are made once for the whole list: a string value is the
	// same whichever property holds it, so every element shares them.
	const MoaMmValue attributesKey = b.string ("!ATTRIBUTES"), chardataKey = b.string ("!CHARDATA"),
	                 procinstKey = b.string ("!PROCINST"), nameKey = b.string ("NAME"), textKey = b.string ("TEXT");
	// One item into a target; an element opens a frame whose list its children go into.
	auto visit = [&] (MoaMmValue* into, xmlItem* node) {
		switch (node->getType ())
		{
		case xmlItem::kElement:
		{
			auto* element = static_cast<xmlElement*> (node);
			MoaMmValue list = b.propList ();
			MoaMmValue key = b.string (element->name);
			lists->appendProp (into, &key, &list);
			values->valueRelease (&key);
			MoaMmValue attributes = b.propList ();
			for (int32_t i = 0; i < element->attributeCount; i++)
				b.put (&attributes, b.string (element->attributes[i]->name), b.string (element->attributes[i]->value));
			b.putKeyed (&list, attributesKey, attributes);
			stack.push_back ({element, list, 0});
			break;
		}
		case xmlItem::kText:
		{
			auto* text = static_cast<xmlText*> (node);
			if (!(ignoreWhitespace && text->whitespaceOnly))
				b.putKeyed (into, chardataKey, b.string (text->text));
			break;
		}
		default:
		{
			auto* pi = static_cast<xmlProcInst*> (node);
			MoaMmValue p = b.propList ();
			b.putKeyed (&p, nameKey, b.string (pi->target));
			b.putKeyed (&p, textKey, b.string (pi->data));
			b.putKeyed (into, procinstKey, p);
			break;
		}
		}
	};
	if (item)
		visit (target, item);
	while (!stack.empty ())
	{
		ListFrame& top = stack.back ();
		if (top.next >= top.element->childCount)
		{
			values->valueRelease (&top.list);
			stack.pop_back ();
			continue;
		}
		xmlItem* child = top.element->children[top.next++];
		MoaMmValue into = top.list;
		visit (&into, child);
	}
	for (MoaMmValue key : {attributesKey, chardataKey, procinstKey, nameKey, textKey})
		values->valueRelease (&key);
}

namespace {

struct PropFrame
{
	xmlElement* element;
	MoaMmValue target;
	MoaMmValue children;
	int32_t next;
	bool owned;
};

} // namespace

void buildPropList (IMoaMmValueService* values, IMoaMmListService* lists, const PropListKeys& keys, MoaMmValue* target,
                    xmlItem* item, bool ignoreWhitespace)
{
	if (!item || item->getType () != xmlItem::kElement)
		return;
	Builder b {values, lists};
	std::vector<PropFrame> stack;
	// Attribute keys: a document repeats a few names on many elements, and a
	// symbol is the same value for the same text, so the last names met keep
	// theirs instead of interning the name again for every attribute.
	struct NameSymbol
	{
		const char* name;
		MoaMmValue symbol;
	};
	constexpr size_t kNames = 8;
	NameSymbol names[kNames];
	size_t nameCount = 0, nameNext = 0;
	auto attributeKey = [&] (const char* name) -> const MoaMmValue& {
		for (size_t i = 0; i < nameCount; i++)
			if (std::strcmp (names[i].name, name) == 0)
				return names[i].symbol;
		NameSymbol* slot;
		if (nameCount < kNames)
			slot = &names[nameCount++];
		else
		{
			slot = &names[nameNext++ % kNames];
			values->valueRelease (&slot->symbol);
		}
		*slot = {name, b.symbol (name)};
		return slot->symbol;
	};
	auto open = [&] (xmlElement* element, MoaMmValue into, bool owned) {
		b.putKeyed (&into, keys.name, b.string (element->name));
		MoaMmValue attributes = b.propList ();
		for (int32_t i = 0; i < element->attributeCount; i++)
		{
			const char* name = element->attributes[i]->name ? element->attributes[i]->name : "";
			b.putKeyed (&attributes, attributeKey (name), b.string (element->attributes[i]->value));
		}
		b.putKeyed (&into, keys.attributes, attributes);
		MoaMmValue children;
		lists->newList (&children);
		lists->appendProp (&into, &keys.child, &children);
		stack.push_back ({element, into, children, 0, owned});
	};
	open (static_cast<xmlElement*> (item), *target, false);
	while (!stack.empty ())
	{
		PropFrame& top = stack.back ();
		if (top.next >= top.element->childCount)
		{
			values->valueRelease (&top.children);
			if (top.owned)
				values->valueRelease (&top.target);
			stack.pop_back ();
			continue;
		}
		xmlItem* child = top.element->children[top.next++];
		MoaMmValue into = top.target;
		switch (child->getType ())
		{
		case xmlItem::kElement:
		{
			MoaMmValue p2 = b.propList ();
			MoaMmValue list = top.children;
			lists->appendToList (&list, &p2);
			open (static_cast<xmlElement*> (child), p2, true); // top is no longer valid here
			break;
		}
		case xmlItem::kText:
		{
			auto* text = static_cast<xmlText*> (child);
			if (!(ignoreWhitespace && text->whitespaceOnly))
				b.putKeyed (&into, keys.chardata, b.string (text->text));
			break;
		}
		default:
		{
			auto* pi = static_cast<xmlProcInst*> (child);
			MoaMmValue p = b.propList ();
			b.putKeyed (&p, keys.name, b.string (pi->target));
			b.putKeyed (&p, keys.text, b.string (pi->data));
			b.putKeyed (&into, keys.procinst, p);
			break;
		}
		}
	}
	for (size_t i = 0; i < nameCount; i++)
		values->valueRelease (&names[i].symbol);
}

} // namespace parslow
