// The parsed document: a tree of elements, texts and processing
// instructions whose every node and string lives in one block pool, and the
// loader that builds it from the XML parser's callbacks.
#pragma once

#include "xtras/interface/moa.h"
#include "xtras/parslow/encoding.h"

#include <cstddef>
#include <cstdint>

namespace parslow {

/** Block allocator of one document: nothing is freed until it ends. */
class xmlPool
{
public:
	/** A pool whose first block has blockSize bytes; null when the host has no memory. */
	static xmlPool* create (moa::IMoaMemory* memory, uint32_t blockSize);
	static void destroy (xmlPool* pool);

	/** size bytes, aligned for a pointer, or null when the host has no memory (or the size overflows). */
	void* allocate (size_t size);
	/** A zero-terminated copy, or null. */
	char* copy (const char* text);
	char* copy (const char* text, size_t length);
	/** Grows the last allocation in place from oldSize to newSize bytes when it fits its block. */
	bool extend (void* block, size_t oldSize, size_t newSize);

	size_t blockSize () const { return nextBlockSize; }
	size_t blockCount () const { return current + 1; }

private:
	moa::IMoaMemory* memory = nullptr;
	void** blocks = nullptr;
	size_t nextBlockSize = 0;
	size_t offset = 0;
	size_t capacity = 0;
	size_t current = 0;
};

struct xmlAttribute
{
	char* name;
	char* value;
};

class xmlElement;

class xmlItem
{
public:
	enum Type
	{
		kElement = 0,
		kText = 1,
		kProcInst = 2,
	};
	virtual ~xmlItem () = default;
	virtual int getType () const = 0;
	virtual void touch () {}
	virtual xmlElement* getParent () const { return parent; }

	xmlElement* parent = nullptr;
	xmlItem* next = nullptr;     ///< the node made after this one, in document order
	xmlItem* previous = nullptr; ///< the node made before this one
	xmlPool* pool = nullptr;

protected:
	xmlItem (xmlElement* parent, xmlPool* pool) : parent (parent), pool (pool) {}
};

class xmlElement final : public xmlItem
{
public:
	/** A new element in the pool, or null. */
	static xmlElement* make (xmlPool* pool, xmlElement* parent, const char* name);
	int getType () const override { return kElement; }

	bool setName (const char* name);
	bool addAttribute (const char* name, const char* value);
	bool addChild (xmlItem* child);
	void removeChild (xmlItem* child);

	xmlItem* childAt (int32_t index) const;
	const char* attributeNameAt (int32_t index) const;
	const char* attributeValueAt (int32_t index) const;
	const char* attributeValue (const char* name) const;

	char* name = nullptr;
	int32_t attributeCount = 0;
	int32_t attributeCapacity = 0;
	xmlAttribute** attributes = nullptr;
	int32_t childCount = 0;
	int32_t childCapacity = 0;
	xmlItem** children = nullptr;

private:
	using xmlItem::xmlItem;
};

class xmlText final : public xmlItem
{
public:
	/** A new text in the pool (a copy of text), or null. */
	static xmlText* make (xmlPool* pool, xmlElement* parent, const char* text);
	int getType () const override { return kText; }
	bool append (const char* more);

	char* text = nullptr;
	size_t length = 0;
	bool whitespaceOnly = true;

private:
	using xmlItem::xmlItem;
};

class xmlProcInst final : public xmlItem
{
public:
	static xmlProcInst* make (xmlPool* pool, xmlElement* parent, const char* target, const char* data);
	int getType () const override { return kProcInst; }

	char* target = nullptr;
	char* data = nullptr;

private:
	using xmlItem::xmlItem;
};

/** True when every byte is a tab, line feed, carriage return or space (so for an empty text). */
bool isWhitespace (const char* text, size_t length);

class xmlDocument
{
public:
	/** A new document with one reference, in the host's memory; null without memory. */
	static xmlDocument* create (moa::IMoaMemory* memory);
	void addRef () { refs++; }
	void release ();

	xmlElement* root = nullptr; ///< the pseudo-root "ROOT OF XML DOCUMENT"
	xmlElement* current = nullptr;
	xmlItem* last = nullptr;
	xmlPool* pool = nullptr;
	/** Changes whenever the pool goes: references to nodes of an older generation are void. */
	uint32_t generation = 0;

	/** Ends the pool and every node. */
	void dropTree ();

private:
	explicit xmlDocument (moa::IMoaMemory* memory) : memory (memory) {}
	moa::IMoaMemory* memory;
	int32_t refs = 1;
};

extern const char* const kRootName;

/** Runs the XML parser into a document. */
class xmlLoader
{
public:
	/** A loader over input (length bytes), or null without memory or parser. */
	static xmlLoader* create (moa::IMoaMemory* memory, moa::IMoaCallback* callback, const char* input, int32_t length,
	                          moa::IMoaTextConversion* service);
	static void destroy (xmlLoader* loader);

	void setInput (const char* bytes, int32_t length);
	void setIgnoreWhitespace (bool ignore) { ignoreWhitespace = ignore; }
	void setSkipDeclaration (bool skip) { setSkipXmlDeclaration (&additions, skip); }
	/** One parse step into the document; more tells that more input follows. */
	bool parseInto (xmlDocument* document, bool more);
	/** The same step after taking the document's working fields (the stream parse). */
	bool resumeInto (xmlDocument* document, bool more);
	/** The text of the last failure, at most size - 1 bytes. */
	void describeError (char* destination, size_t size) const;

	/** A step that could not run for want of memory: the error text says so. */
	void reportOutOfMemory ();

	int lastError () const { return lastErrorCode; }
	const char* errorText () const { return error; }

private:
	xmlLoader () = default;
	bool step (xmlDocument* document, bool more);
	void outOfMemory ();
	void link (xmlItem* item);

	static void XMLCALL onStart (void* self, const XML_Char* name, const XML_Char** attributes);
	static void XMLCALL onEnd (void* self, const XML_Char* name);
	static void XMLCALL onText (void* self, const XML_Char* text, int length);
	static void XMLCALL onProcInst (void* self, const XML_Char* target, const XML_Char* data);
	static int XMLCALL onExternalEntity (XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*);

	moa::IMoaMemory* memory = nullptr;
	moa::IMoaCallback* callback = nullptr;
	char error[128] = {};
	XML_Parser parser = nullptr;
	ParserAdditions additions;
	const char* input = nullptr;
	int32_t inputLength = 0;
	int lastErrorCode = 0;
	bool ignoreWhitespace = true;
	bool memoryFailed = false;
	xmlElement* root = nullptr;
	xmlElement* current = nullptr;
	xmlItem* last = nullptr;
	xmlPool* pool = nullptr;
};

} // namespace parslow
