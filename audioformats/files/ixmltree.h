// The iXML document as a small tree of named values: every element holds a
// text or child elements; repeated elements exist only in four list pairs
// (TRACK_LIST/TRACK, SYNC_POINT_LIST/SYNC_POINT, ATTR_LIST/ATTR,
// ITEM_LIST/ITEM). The reader builds the tree from the conforming XML
// parser's events, the writer turns a tree back into chunk text.
// One thread per tree, reader and writer; not for the audio thread.
#pragma once

#include "components/fattributevalue.h"
#include "components/fparslow2.h"
#include "components/fxmlwriter.h"
#include "objects/cmobject.h"

#include <string>
#include <vector>

class CmLinkedList;
class FStream;
struct FVariant;

/** One element's content: child names (ordered by byte comparison) to a
 * text (8-bit UTF-8 as read, or 16-bit), a child node, or a CmLinkedList of
 * nodes (a repeated child). Owns its values. */
class AIXmlAttributes : public CmObject, public FAttributeList<FStringIDAttribute, const char8*, CmOrderedArray>
{
public:
	DECLARE_CMCLASS (AIXmlAttributes, CmObject)

	AIXmlAttributes () = default;
	AIXmlAttributes (const AIXmlAttributes& other);
	AIXmlAttributes& operator= (const AIXmlAttributes&) = delete;

	/** The value at a path ("BEXT/BWF_UMID"): a text (borrowed), or a node or
	 * list as an object (borrowed); empty when a step is missing. */
	FVariant getPath (const char8* path) const;
	/** Stores a text (8-bit or 16-bit, copied) or an object that is a
	 * CmLinkedList (the caller's reference is taken over) at the path,
	 * creating the missing nodes; false for other values. */
	bool setPath (const char8* path, const FVariant& value);
	/** Removes the last element of the path; nodes left empty go too. */
	bool removePath (const char8* path);
	/** Appends the node (reference taken over) to the list under the name;
	 * false (node released) when the name holds something else. */
	bool appendToList (const char8* name, AIXmlAttributes* node);

	/** Number of children. */
	int32 countChildren () const { return countAttributes (); }
	FStringIDAttribute* childAt (int32 index) const { return attributeAt (index); }
	/** The child node under the name, or null. */
	AIXmlAttributes* getNode (const char8* name) const;

	/** Deepest nesting the reader takes (deeper documents stop the parse). */
	static constexpr int32 kMaxDepth = 256;

private:
	bool removeSteps (const std::vector<std::string>& steps, size_t index);
};

/** Builds the tree while FParslow2 reads a chunk body. */
class AIXmlReader2 : public XmlHandler
{
public:
	DECLARE_ABSTRACT_CMCLASS (AIXmlReader2, XmlHandler)

	AIXmlReader2 () = default;
	AIXmlReader2 (const AIXmlReader2&) = delete;
	~AIXmlReader2 () override;

	void startElement (INewParslow* parser, const char* name, const char** attributes) override;
	void endElement (INewParslow* parser, const char* name) override;
	void characterData (INewParslow* parser, const char* text, int32 length) override;

	/** The root (content of the document element) with a reference for the
	 * caller, or null when the document held no child element. */
	AIXmlAttributes* takeRoot ();

private:
	struct Frame
	{
		std::string name;
		AIXmlAttributes* node = nullptr; ///< owned until stored in the parent
		std::string text;
	};
	std::vector<Frame> frames;
	AIXmlAttributes* root = nullptr;
};

/** Writes a tree as chunk text: the declaration, BWFXML and its content, one
 * element per line, tab indentation, CR LF line ends. */
class AIXmlWriter : public FXmlWriter
{
public:
	DECLARE_CMCLASS (AIXmlWriter, FXmlWriter)

	explicit AIXmlWriter (FStream* stream = nullptr) : FXmlWriter (stream) {}
	AIXmlWriter (const AIXmlWriter& other) = default;

	/** False as soon as a write falls short. */
	bool writeDocument (const AIXmlAttributes& root);

private:
	bool writeContent (const AIXmlAttributes& node, int32 level);
	bool writeChild (const char8* name, FStringIDAttribute& value, int32 level);
};

/** Parses a chunk body from the stream's position: the root with a reference
 * for the caller, or null. A parse error keeps what was complete. */
AIXmlAttributes* readIXmlTree (FStream& stream);
