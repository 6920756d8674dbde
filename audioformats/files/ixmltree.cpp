/*
 * Turns iXML text into a tree of named values and back. During a parse the reader keeps a stack of
 * open elements and hands each one's content to its parent when it closes, so the root ends up
 * holding the document. Callers read and change the tree through slash-separated paths, which
 * create missing nodes when setting and drop emptied ones when removing. The writer walks the tree
 * recursively and stops at the first failed write.
 */
#include "audioformats/files/ixmltree.h"

#include "audioformats/files/attributeaccess.h"
#include "core/buffer.h"
#include "core/fvariant.h"
#include "objects/cmlinkedlist.h"
#include "objects/cmorderedarray.h"
#include "storage/archiveobjects.h"
#include "storage/fstream.h"

#include <cstring>

DEFINE_FCLASS (AIXmlAttributes, &CmObject::metaClass, 0);
// Two FUnknown bases: the records hand out the FObject.
MetaClass AIXmlReader2::metaClass (
    "AIXmlReader2", [] () -> FUnknown* { return static_cast<FObject*> (new AIXmlReader2); }, nullptr,
    &XmlHandler::metaClass, 0);
MetaClass AIXmlWriter::metaClass (
    "AIXmlWriter", [] () -> FUnknown* { return static_cast<FObject*> (new AIXmlWriter); }, nullptr,
    &FXmlWriter::metaClass, 0);

namespace {

// Empty steps are skipped, so "/BEXT//BWF_UMID/" splits like "BEXT/BWF_UMID"; a null or empty path
// gives no steps.
std::vector<std::string> splitPath (const char8* path)
{
	std::vector<std::string> steps;
	if (!path)
		return steps;
	std::string current;
	for (const char8* p = path; *p; p++)
	{
		if (*p == '/')
		{
			if (!current.empty ())
				steps.push_back (current);
			current.clear ();
		}
		else
			current += *p;
	}
	if (!current.empty ())
		steps.push_back (current);
	return steps;
}

// The parent's name counts too: a TRACK directly inside TRACK_LIST joins a list, while elsewhere
// it is an ordinary child.
bool isListPair (const std::string& parent, const std::string& child)
{
	return (parent == "TRACK_LIST" && child == "TRACK") || (parent == "SYNC_POINT_LIST" && child == "SYNC_POINT") ||
	       (parent == "ATTR_LIST" && child == "ATTR") || (parent == "ITEM_LIST" && child == "ITEM");
}

bool isBlank (const std::string& text)
{
	for (char c : text)
		if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
			return false;
	return true;
}

} // namespace

//------------------------------------------------------------------------------------------------
// AIXmlAttributes
//------------------------------------------------------------------------------------------------

AIXmlAttributes::AIXmlAttributes (const AIXmlAttributes& other) : CmObject (other), FAttributeList (other)
{
}

AIXmlAttributes* AIXmlAttributes::getNode (const char8* name) const
{
	FStringIDAttribute* entry = findAttribute (name);
	CmObject* object = entry ? entry->getObjectValue () : nullptr;
	return object ? FCast<AIXmlAttributes> (object) : nullptr;
}

// Every step but the last must be a child node, so a path cannot lead into the entries of a list.
FVariant AIXmlAttributes::getPath (const char8* path) const
{
	std::vector<std::string> steps = splitPath (path);
	if (steps.empty ())
		return {};
	const AIXmlAttributes* node = this;
	for (size_t i = 0; i + 1 < steps.size (); i++)
		if (!(node = node->getNode (steps[i].c_str ())))
			return {};
	FStringIDAttribute* entry = node->findAttribute (steps.back ().c_str ());
	if (!entry)
		return {};
	if (CmObject* object = entry->getObjectValue ())
		return FVariant (static_cast<FUnknown*> (static_cast<FObject*> (object)), false);
	if (entry->getKind () == FAttributeValue::kText)
	{
		if (entry->isText16 ())
			return FVariant (entry->getText16 ());
		return FVariant (entry->getText8 ());
	}
	return {};
}

// The value is checked before the tree is touched, so a refused kind creates no nodes. An accepted
// list is this call's to release, even when the path has no steps.
bool AIXmlAttributes::setPath (const char8* path, const FVariant& value)
{
	CmLinkedList* list = nullptr;
	if (value.kind () == FVariant::kObject)
	{
		CmObject* object = value.object ? asCmObject (value.object) : nullptr;
		list = object ? FCast<CmLinkedList> (object) : nullptr;
		if (!list)
			return false;
	}
	else if (value.kind () != FVariant::kString8 && value.kind () != FVariant::kString16)
		return false;
	std::vector<std::string> steps = splitPath (path);
	if (steps.empty ())
	{
		if (list)
			list->release ();
		return false;
	}
	AIXmlAttributes* node = this;
	for (size_t i = 0; i + 1 < steps.size (); i++)
	{
		AIXmlAttributes* child = node->getNode (steps[i].c_str ());
		if (!child)
		{
			child = new AIXmlAttributes;
			node->setAttributeObject (steps[i].c_str (), child, 1);
		}
		node = child;
	}
	const char8* name = steps.back ().c_str ();
	if (list)
		node->setAttributeObject (name, list, 1);
	else if (value.kind () == FVariant::kString8)
	{
		node->removeAttribute (name); // the value changes kind: no object left behind
		node->setString (name, value.string8 ? value.string8 : "");
	}
	else
	{
		node->removeAttribute (name);
		node->setString (name, value.string16 ? value.string16 : u"");
	}
	return true;
}

// Removes at the last step and tidies on the way back: if BWF_UMID is the only child of BEXT,
// removing "BEXT/BWF_UMID" removes BEXT as well. A missing step leaves everything unchanged.
bool AIXmlAttributes::removeSteps (const std::vector<std::string>& steps, size_t index)
{
	const char8* name = steps[index].c_str ();
	if (index + 1 == steps.size ())
		return removeAttribute (name);
	AIXmlAttributes* child = getNode (name);
	if (!child || !child->removeSteps (steps, index + 1))
		return false;
	if (child->countChildren () == 0)
		removeAttribute (name);
	return true;
}

bool AIXmlAttributes::removePath (const char8* path)
{
	std::vector<std::string> steps = splitPath (path);
	return !steps.empty () && removeSteps (steps, 0);
}

// The list is created with its first node. The node's reference is used up on success and on
// failure, so the caller must not release it.
bool AIXmlAttributes::appendToList (const char8* name, AIXmlAttributes* node)
{
	FStringIDAttribute* entry = findAttribute (name);
	CmLinkedList* list = nullptr;
	if (entry)
	{
		CmObject* object = entry->getObjectValue ();
		list = object ? FCast<CmLinkedList> (object) : nullptr;
		if (!list)
		{
			node->release ();
			return false;
		}
	}
	else
	{
		list = new CmLinkedList;
		list->ownership = CmContainer::kOwns;
		setAttributeObject (name, list, 1);
	}
	list->append (node);
	return true;
}

//------------------------------------------------------------------------------------------------
// AIXmlReader2
//------------------------------------------------------------------------------------------------

AIXmlReader2::~AIXmlReader2 ()
{
	// Elements still open after a parse that stopped early were not stored in a parent, so their
	// frames still own the nodes.
	for (Frame& frame : frames)
		if (frame.node)
			frame.node->release ();
	if (root)
		root->release ();
}

// A frame gets its node only when a child opens inside it, which is how endElement tells children
// from plain text. XML attributes are not kept. With 256 elements open, the next one stops the
// parser.
void AIXmlReader2::startElement (INewParslow* parser, const char* name, const char** attributes)
{
	if (int32 (frames.size ()) >= AIXmlAttributes::kMaxDepth)
	{
		// Deeper than any iXML document: what was complete stays.
		if (parser)
			parser->stop ();
		return;
	}
	if (!frames.empty () && !frames.back ().node)
	{
		// The parent receives its first child: it holds children now.
		frames.back ().node = new AIXmlAttributes;
		if (frames.size () == 1 && !root)
		{
			root = frames.back ().node;
			// The frame's reference goes when the document element closes; this second one keeps
			// the root alive for the reader.
			root->addRef ();
		}
	}
	frames.push_back (Frame {name ? name : "", nullptr, {}});
}

// Appends, because one text may arrive in pieces. Text around child elements is gathered too, but
// endElement ignores it.
void AIXmlReader2::characterData (INewParslow* parser, const char* text, int32 length)
{
	if (!frames.empty () && text && length > 0)
		frames.back ().text.append (text, size_t (length));
}

// An element reaches its parent only when it ends. Without children or visible text it leaves no
// entry, and of several texts with the same name in one parent the last wins.
void AIXmlReader2::endElement (INewParslow* parser, const char* name)
{
	if (frames.empty ())
		return;
	// Popped first, so that back () is the parent. Popping does not release the node, whose
	// reference must now be passed on or released here.
	Frame frame = std::move (frames.back ());
	frames.pop_back ();
	if (frames.empty ())
	{
		// The document element: its node is the root, which holds its own
		// reference.
		if (frame.node)
			frame.node->release ();
		return;
	}
	AIXmlAttributes* parent = frames.back ().node;
	if (frame.node)
	{
		if (isListPair (frames.back ().name, frame.name))
			parent->appendToList (frame.name.c_str (), frame.node);
		else
			parent->setAttributeObject (frame.name.c_str (), frame.node, 1);
	}
	else if (!isBlank (frame.text))
	{
		parent->removeAttribute (frame.name.c_str ());
		parent->setString (frame.name.c_str (), frame.text.c_str ());
	}
}

AIXmlAttributes* AIXmlReader2::takeRoot ()
{
	AIXmlAttributes* result = root;
	if (result)
		result->addRef ();
	return result;
}

// The root must be taken before the reader is released, because the reader's destructor drops its
// own reference to it.
AIXmlAttributes* readIXmlTree (FStream& stream)
{
	auto* reader = new AIXmlReader2;
	auto* parser = new FParslow2 (reader);
	parser->parse (&stream);
	parser->release ();
	AIXmlAttributes* root = reader->takeRoot ();
	reader->release ();
	return root;
}

//------------------------------------------------------------------------------------------------
// AIXmlWriter
//------------------------------------------------------------------------------------------------

namespace {

// U+FFFD, in place of what XML 1.0 has no character for.
constexpr const char8* kReplacement = "\xEF\xBF\xBD";

void appendEscapedText (std::string& out, const char8* text)
{
	for (const char8* p = text; p && *p; p++)
	{
		// The comparison below needs the unsigned value: where char is signed, a UTF-8 byte such
		// as 0xC3 would be negative and be replaced as a control character.
		const auto byte = static_cast<unsigned char> (*p);
		// Control characters but tab, line feed and carriage return, and the
		// noncharacters U+FFFE and U+FFFF, have no place in XML 1.0: one of
		// them (pasted into a take's record data) made the whole document
		// unreadable, to other programs and to our own reader.
		if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r')
		{
			out += kReplacement;
			continue;
		}
		// The two noncharacters are EF BF BE and EF BF BF in UTF-8. p[2] is read only after p[1]
		// matched, so the test stays within the text; the skip of 2 plus the loop's step passes
		// all three bytes.
		if (byte == 0xEF && static_cast<unsigned char> (p[1]) == 0xBF &&
		    (static_cast<unsigned char> (p[2]) == 0xBE || static_cast<unsigned char> (p[2]) == 0xBF))
		{
			out += kReplacement;
			p += 2;
			continue;
		}
		switch (*p)
		{
		case '&': out += "&amp;"; break;
		case '<': out += "&lt;"; break;
		case '>': out += "&gt;"; break;
		default: out += *p;
		}
	}
}

} // namespace

bool AIXmlWriter::writeDocument (const AIXmlAttributes& root)
{
	return writeLine ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0) && writeLine ("<BWFXML>", 0) &&
	       writeContent (root, 1) && writeLine ("</BWFXML>", 0);
}

bool AIXmlWriter::writeContent (const AIXmlAttributes& node, int32 level)
{
	for (int32 i = 0; i < node.countChildren (); i++)
	{
		FStringIDAttribute* child = node.childAt (i);
		if (!writeChild (child->getKey (), *child, level))
			return false;
	}
	return true;
}

// A node becomes one element around its children, a list one element per entry: two nodes in the
// list TRACK give two TRACK elements at the same level.
bool AIXmlWriter::writeChild (const char8* name, FStringIDAttribute& value, int32 level)
{
	std::string tag (name);
	if (CmObject* object = value.getObjectValue ())
	{
		if (auto* node = FCast<AIXmlAttributes> (object))
			return writeLine (("<" + tag + ">").c_str (), level) && writeContent (*node, level + 1) &&
			       writeLine (("</" + tag + ">").c_str (), level);
		if (auto* list = FCast<CmLinkedList> (object))
		{
			CmIterator* iterator = list->newIterator ();
			bool ok = true;
			// A failed write ends the loop without returning, so the iterator is still deleted.
			while (ok && !iterator->done ())
			{
				auto* entry = FCast<AIXmlAttributes> (iterator->next ());
				if (entry)
					ok = writeLine (("<" + tag + ">").c_str (), level) && writeContent (*entry, level + 1) &&
					     writeLine (("</" + tag + ">").c_str (), level);
			}
			delete iterator;
			return ok;
		}
		// An object of another class is left out but counts as success, so the rest of the
		// document is still written.
		return true;
	}
	if (value.getKind () != FAttributeValue::kText)
		return true;
	String text;
	if (value.isText16 ())
	{
		String wide;
		wide.assign (value.getText16 ());
		// A text that cannot be converted is written as an empty element, which the reader drops
		// when it parses the document again.
		if (!attrs::toUtf8 (wide, text))
			text.assign ("");
	}
	else
		text.assign (value.getText8 () ? value.getText8 () : "");
	std::string line = "<" + tag + ">";
	appendEscapedText (line, text.text8 ());
	line += "</" + tag + ">";
	return writeLine (line.c_str (), level);
}
