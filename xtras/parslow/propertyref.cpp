// Property references: the plug-in instance and every node reference answer
// type, name, child, attributeName, attributeValue and text, read-only. A
// reference keeps its document alive; when the document's tree goes (a
// stream parse that ran out of memory) its nodes are void and the reference
// answers as one without a node.
#include "xtras/parslow/document.h"
#include "xtras/parslow/interfaceobject.h"
#include "xtras/parslow/xtra.h"

#include <cstring>

namespace parslow {

using namespace moa;

namespace {

// Answers a host's property queries about one node of a parsed document, reading from the tree on
// demand. init ties the object to a document, a node and the document's generation at that moment;
// queries that need the node then go through liveNode, which yields null once the generation has
// moved on. which turns a property symbol into an enum value, and read uses it to pick the answer.
// Indices count from 1, and a child comes back as a new reference to the same document, wrapped as
// a host value. init has to succeed before wrapChild is used, since wrapping is fetched there.
class TParslow_IMoaMmPropertyReference final
    : public InterfaceObject<IMoaMmPropertyReference, TParslow_IMoaMmPropertyReference>
{
public:
	using InterfaceObject::InterfaceObject;

	MoaError init (xmlDocument* doc, xmlItem* item)
	{
		MoaError err = xtra->callback->queryService (&ids::referenceWrapping, reinterpret_cast<void**> (&wrapping));
		if (err != kNoErr)
		{
			wrapping = nullptr;
			return err;
		}
		// A null document is allowed and leaves node null, so getProperty, countOf and itemAt then
		// answer kErrNoNode. A null item selects the document's root.
		document = doc;
		if (document)
		{
			document->addRef ();
			generation = document->generation;
			node = item ? item : document->root;
		}
		// The order must match the Property enum, because which returns the position in symbols as
		// the enum value: attributeName sits at 3, which is kAttributeName.
		const char* names[] = {"type", "name", "child", "attributeName", "attributeValue", "text"};
		for (int i = 0; i < 6; i++)
			xtra->values->stringToSymbol (names[i], &symbols[i]);
		xtra->values->stringToSymbol ("makeSubList", &makeSubListSymbol);
		return kNoErr;
	}

	// Nulls the pointers after giving the references back, so a second call releases nothing and
	// liveNode returns null from here on.
	void end ()
	{
		if (document)
			document->release ();
		document = nullptr;
		if (wrapping)
			wrapping->release ();
		wrapping = nullptr;
	}

	MoaError getPropertyCount (MoaLong* count) override
	{
		if (count)
			*count = 6;
		return kNoErr;
	}
	MoaError getPropertyNameAt (MoaLong, MoaSymbol*) override { return kNoErr; }
	MoaError getPropertyFlags (MoaSymbol, MoaLong*) override { return kNoErr; }

	MoaError countOf (MoaSymbol property, MoaLong* count) override
	{
		// The node is checked before the count pointer and the property, so a void reference
		// reports kErrNoNode whatever was asked.
		xmlItem* item = liveNode ();
		if (!item)
			return kErrNoNode;
		if (!count)
			return kErrBadParam;
		// A node that is not an element counts 0 children and 0 attributes; that is not an error.
		xmlElement* element = asElement (item);
		switch (which (property))
		{
		case kType:
		case kName:
		case kText: return kErrIndexing;
		case kChild: *count = element ? element->childCount : 0; return kNoErr;
		case kAttributeName:
		case kAttributeValue: *count = element ? element->attributeCount : 0; return kNoErr;
		default: return kErrUnknownProperty;
		}
	}

	MoaError getProperty (MoaSymbol property, MoaLong indexCount, const MoaMmValue* indices, MoaMmValue* out) override
	{
		if (!out)
			return kErrBadParam;
		*out = {2, 0};
		xmlItem* item = liveNode ();
		if (!item)
			return kErrNoNode;
		if (indexCount > 0 && !indices)
			return kErrBadParam;
		try
		{
			return read (item, property, indexCount, indices, out);
		}
		catch (...)
		{
			return kErrOutOfMem;
		}
	}

	// Has no success result: a known property answers kErrPropertyReadOnly, any other
	// kErrUnknownProperty.
	MoaError isKnownProperty (MoaSymbol property, const MoaMmValue*) override
	{
		return which (property) == kUnknown ? kErrUnknownProperty : kErrPropertyReadOnly;
	}

	MoaError itemAt (MoaSymbol property, MoaLong indexCount, const MoaMmValue* index, MoaMmValue* out) override
	{
		if (!out)
			return kErrBadParam;
		*out = {2, 0};
		xmlItem* item = liveNode ();
		if (!item)
			return kErrNoNode;
		int p = which (property);
		if (p == kUnknown)
			return kErrUnknownProperty;
		// Single items exist only for child and with exactly one index; ranges and attributes are
		// served by getProperty through read.
		if (p != kChild || indexCount != 1 || !index)
			return kErrIndexing;
		xmlElement* element = asElement (item);
		if (!element)
			return kNoErr;
		MoaLong i = 0;
		if (!integerIndex (index[0], &i))
			return kErrIndexType;
		// With 3 children, 1 to 3 reach children[0] to children[2]; 0 and 4 are refused before the
		// array is touched.
		if (i < 1 || i > element->childCount)
			return kErrIndexOutOfRange;
		return wrapChild (element->children[i - 1], out);
	}

	MoaError setItemAt (MoaSymbol, MoaLong, const MoaMmValue*, const MoaMmValue*) override { return kNoErr; }
	MoaError appendItem (MoaSymbol, const MoaMmValue*) override { return liveNode () ? kNoErr : kErrNoNode; }
	MoaError deleteItem (MoaSymbol, MoaLong, const MoaMmValue*) override { return liveNode () ? kNoErr : kErrNoNode; }
	MoaError countItems (MoaSymbol, MoaLong*) override { return liveNode () ? kNoErr : kErrNoNode; }

	// makeSubList is the one method. A void reference still succeeds and gives an empty property
	// list, because the list is created before the node is looked up.
	MoaError callMethod (MoaMmCallInfo* info) override
	{
		if (!info)
			return kErrBadParam;
		if (info->selector != makeSubListSymbol)
			return kErrUnknownMethod;
		IMoaMmListService* lists = nullptr;
		if (xtra->callback->queryService (&ids::listService, reinterpret_cast<void**> (&lists)) != kNoErr || !lists)
			return kErrNoNode;
		lists->newPropList (&info->result);
		MoaError err = kNoErr;
		try
		{
			// As a fresh Lingo interface would: whitespace-only text left out.
			if (xmlItem* item = liveNode ())
				buildList (xtra->values, lists, &info->result, item, true);
		}
		catch (...)
		{
			err = kErrOutOfMem;
		}
		lists->release ();
		return err;
	}

private:
	// The first six values index symbols; kUnknown, 6, lies one past its end.
	enum Property
	{
		kType = 0,
		kName,
		kChild,
		kAttributeName,
		kAttributeValue,
		kText,
		kUnknown,
	};

	int which (MoaSymbol property) const
	{
		for (int i = 0; i < 6; i++)
			if (symbols[i] == property)
				return i;
		return kUnknown;
	}

	// The generation is compared before node is handed out, because node may point into a tree
	// that is gone. A document that moved from generation 4 to 5 voids a reference that stored 4,
	// although the document itself is still held.
	xmlItem* liveNode () const
	{
		return document && node && document->generation == generation ? node : nullptr;
	}

	static xmlElement* asElement (xmlItem* item)
	{
		return item->getType () == xmlItem::kElement ? static_cast<xmlElement*> (item) : nullptr;
	}

	// Demands type 1 before reading, so a value of another type is refused instead of being
	// converted to a number.
	bool integerIndex (const MoaMmValue& value, MoaLong* out) const
	{
		MoaLong type = 0;
		return xtra->values->valueType (&value, &type) == kNoErr && type == 1 &&
		       xtra->values->valueToInteger (&value, out) == kNoErr;
	}

	MoaError stringValue (const char* text, MoaMmValue* out) const
	{
		return xtra->values->stringToValue (text ? text : "", out);
	}

	// The child's reference takes its own hold on the document in init. Callers have passed
	// liveNode, so document is not null here.
	MoaError wrapChild (xmlItem* child, MoaMmValue* out)
	{
		IMoaMmPropertyReference* reference = nullptr;
		MoaError err = makePropertyReference (xtra, document, child, &reference);
		if (err != kNoErr)
			return err;
		err = wrapping->wrapPropertyReference (reference, out);
		reference->release ();
		return err;
	}

	/** The first two indices as an inclusive range of 1 to count (one index: one item). */
	MoaError range (MoaLong indexCount, const MoaMmValue* indices, int32_t count, MoaLong* first, MoaLong* last) const
	{
		if (!integerIndex (indices[0], first))
			return kErrIndexType;
		*last = *first;
		if (indexCount >= 2 && !integerIndex (indices[1], last))
			return kErrIndexType;
		// Nothing is clipped, so 2 to 4 of 3 fails. The order of the ends is not checked: 3 to 2
		// of 3 passes, the callers' loops run zero times and the list is empty.
		if (*first < 1 || *first > count || *last < 1 || *last > count)
			return kErrIndexOutOfRange;
		return kNoErr;
	}

	MoaError read (xmlItem* item, MoaSymbol property, MoaLong indexCount, const MoaMmValue* indices, MoaMmValue* out)
	{
		IMoaMmValueService* values = xtra->values;
		xmlElement* element = asElement (item);
		int type = item->getType ();
		switch (which (property))
		{
		case kType:
		{
			if (indexCount > 0)
				return kErrIndexing;
			MoaSymbol s = 0;
			values->stringToSymbol (type == xmlItem::kElement ? "element" : type == xmlItem::kText ? "text" : "procInst", &s);
			return values->symbolToValue (s, out);
		}
		case kName:
			if (indexCount > 0)
				return kErrIndexing;
			if (element)
				return stringValue (element->name, out);
			if (type == xmlItem::kProcInst)
				return stringValue (static_cast<xmlProcInst*> (item)->target, out);
			// A text node has no name; out keeps the value preset by getProperty.
			return kNoErr;
		case kText:
			if (indexCount > 0)
				return kErrIndexing;
			if (type == xmlItem::kText)
				return stringValue (static_cast<xmlText*> (item)->text, out);
			if (type == xmlItem::kProcInst)
				return stringValue (static_cast<xmlProcInst*> (item)->data, out);
			return kNoErr;
		case kChild:
		{
			if (indexCount < 1)
				return kErrIndexing;
			if (!element)
				return kNoErr;
			MoaLong first = 0, last = 0;
			MoaError err = range (indexCount, indices, element->childCount, &first, &last);
			if (err != kNoErr)
				return err;
			if (indexCount == 1)
				return wrapChild (element->children[first - 1], out);
			IMoaMmListService* lists = nullptr;
			if (xtra->callback->queryService (&ids::listService, reinterpret_cast<void**> (&lists)) != kNoErr || !lists)
				return kErrNoNode;
			lists->newList (out);
			for (MoaLong i = first; i <= last; i++)
			{
				MoaMmValue wrapped;
				// A child that cannot be wrapped is left out, so the list may be shorter than the
				// range.
				if (wrapChild (element->children[i - 1], &wrapped) == kNoErr)
				{
					lists->appendToList (out, &wrapped);
					values->valueRelease (&wrapped);
				}
			}
			lists->release ();
			return kNoErr;
		}
		case kAttributeName:
		case kAttributeValue:
		{
			bool names = which (property) == kAttributeName;
			if (indexCount < 1)
				return kErrIndexing;
			if (!element)
				return kNoErr;
			MoaLong type0 = 0;
			values->valueType (&indices[0], &type0);
			// An index of type 3 is read as an attribute's name, but only for attributeValue. For
			// attributeName it goes on to range, which answers kErrIndexType.
			if (!names && type0 == 3)
			{
				char wanted[128] = {};
				values->valueToString (&indices[0], wanted, sizeof (wanted));
				const char* value = element->attributeValue (wanted);
				// A missing attribute is not an error; out keeps its preset value.
				return value ? stringValue (value, out) : kNoErr;
			}
			MoaLong first = 0, last = 0;
			MoaError err = range (indexCount, indices, element->attributeCount, &first, &last);
			if (err != kNoErr)
				return err;
			// Maps a 1-based position to the name or value text, so both properties share the
			// single and range code below.
			auto at = [&] (MoaLong i) {
				return names ? element->attributes[i - 1]->name : element->attributes[i - 1]->value;
			};
			if (indexCount == 1)
				return stringValue (at (first), out);
			IMoaMmListService* lists = nullptr;
			if (xtra->callback->queryService (&ids::listService, reinterpret_cast<void**> (&lists)) != kNoErr || !lists)
				return kErrNoNode;
			lists->newList (out);
			for (MoaLong i = first; i <= last; i++)
			{
				MoaMmValue v;
				stringValue (at (i), &v);
				lists->appendToList (out, &v);
				values->valueRelease (&v);
			}
			lists->release ();
			return kNoErr;
		}
		default: return kErrUnknownProperty;
		}
	}

	IMoaReferenceWrapping* wrapping = nullptr;
	xmlDocument* document = nullptr;
	// Belongs to the document's tree and is not owned; use it through liveNode.
	xmlItem* node = nullptr;
	uint32_t generation = 0;
	MoaSymbol symbols[6] = {};
	MoaSymbol makeSubListSymbol = 0;
};

} // namespace

// A null node stands for the root. The caller owns the reference returned and must release it.
MoaError makePropertyReference (ParslowXtra* xtra, xmlDocument* document, xmlItem* node, IMoaMmPropertyReference** out)
{
	TParslow_IMoaMmPropertyReference* made = nullptr;
	MoaError err = TParslow_IMoaMmPropertyReference::make (xtra, &made, document, node);
	*out = made;
	return err;
}

} // namespace parslow
