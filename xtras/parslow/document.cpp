// The document tree and its loader.
//
// No C++ exception is used here: a host allocation that fails makes the
// allocation answer null, the callback that met it records the failure and
// stops the parser, and the parse step reports it (the parser library is C
// and must not be unwound through).
#include "xtras/parslow/document.h"

#include "xtras/parslow/resources.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace parslow {

using namespace moa;

// Turns XML bytes into a tree of elements, texts and processing instructions, with nodes and
// strings carved from one block pool. An xmlLoader step prepares the document's pool and
// pseudo-root, then hands the input to the parser, whose callbacks create nodes, attach them to
// the open element and append them to a chain in document order. The loader works on its own root,
// current and last and stores them in the document only when the step succeeds. Nodes are never
// freed singly: dropping the pool ends them all.
const char* const kRootName = "ROOT OF XML DOCUMENT";

namespace {

constexpr uint32_t kDocumentBlockSize = 10000;
// Sizes reach the host as uint32_t, so anything larger is refused before a cast could cut it down.
constexpr size_t kMaxHostAllocation = UINT32_MAX;

} // namespace

// ---------------------------------------------------------------------------
// xmlPool

xmlPool* xmlPool::create (IMoaMemory* memory, uint32_t blockSize)
{
	void* self = memory->allocate (sizeof (xmlPool));
	if (!self)
		return nullptr;
	auto* pool = new (self) xmlPool;
	pool->memory = memory;
	// The size of the block in use and the starting size for the next one. It must not be 0,
	// because allocate doubles it until a request fits.
	pool->nextBlockSize = blockSize ? blockSize : 4;
	pool->capacity = 8;
	pool->blocks = static_cast<void**> (memory->allocate (8 * sizeof (void*)));
	void* first = pool->blocks ? memory->allocate (static_cast<uint32_t> (pool->nextBlockSize)) : nullptr;
	// Pool object, block array and first block are separate host allocations; when a later one
	// fails, the earlier ones go back.
	if (!first)
	{
		if (pool->blocks)
			memory->free (pool->blocks);
		memory->free (self);
		return nullptr;
	}
	pool->blocks[0] = first;
	return pool;
}

// Frees the blocks without running node destructors, which is enough because the nodes own nothing
// outside the pool.
void xmlPool::destroy (xmlPool* pool)
{
	if (!pool)
		return;
	IMoaMemory* memory = pool->memory;
	for (size_t i = 0; i <= pool->current; i++)
		memory->free (pool->blocks[i]);
	memory->free (pool->blocks);
	pool->~xmlPool ();
	memory->free (pool);
}

// Advances offset within the newest block; when the request does not fit, opens another block and
// leaves the rest of the old one unused. A failure leaves current and offset as they were.
void* xmlPool::allocate (size_t size)
{
	// Rounded to the alignment of a pointer (the nodes hold pointers).
	constexpr size_t align = alignof (void*);
	// Tested before rounding, which could otherwise wrap to a tiny size.
	if (size > kMaxHostAllocation - align)
		return nullptr;
	size = (size + align - 1) & ~(align - 1);
	// With 16 of 64 bytes used, a request for 48 would reach 64, which is not below 64, so it gets
	// a new block.
	if (offset + size < nextBlockSize)
	{
		void* at = static_cast<char*> (blocks[current]) + offset;
		offset += size;
		return at;
	}
	// An exact fit starts a new block as well.
	size_t index = current + 1;
	// The new array is filled before the old one is freed, so a failed allocation loses no block.
	if (index >= capacity)
	{
		size_t grown = capacity ? capacity * 2 : 8;
		if (grown > kMaxHostAllocation / sizeof (void*))
			return nullptr;
		auto* array = static_cast<void**> (memory->allocate (static_cast<uint32_t> (grown * sizeof (void*))));
		if (!array)
			return nullptr;
		std::memcpy (array, blocks, (current + 1) * sizeof (void*));
		memory->free (blocks);
		blocks = array;
		capacity = grown;
	}
	// Doubles from the current size: after 64-byte blocks a request of 104 bytes gets a block of
	// 128, and later blocks start from 128.
	size_t wanted = nextBlockSize;
	while (wanted < size)
	{
		if (wanted > kMaxHostAllocation / 2)
			return nullptr;
		wanted *= 2;
	}
	void* block = memory->allocate (static_cast<uint32_t> (wanted));
	if (!block)
		return nullptr;
	// Set only once the block exists, so that it keeps matching blocks[current]; the fit tests
	// here and in extend rely on that.
	nextBlockSize = wanted;
	blocks[index] = block;
	current = index;
	offset = size;
	return block;
}

char* xmlPool::copy (const char* text, size_t length)
{
	// SIZE_MAX is refused because length + 1 would wrap to 0.
	if (!text || length == SIZE_MAX)
		return nullptr;
	auto* out = static_cast<char*> (allocate (length + 1));
	if (!out)
		return nullptr;
	std::memcpy (out, text, length);
	out[length] = 0;
	return out;
}

bool xmlPool::extend (void* block, size_t oldSize, size_t newSize)
{
	constexpr size_t align = alignof (void*);
	if (!block || newSize > kMaxHostAllocation - align || oldSize > newSize)
		return false;
	// Rounded as in allocate: with 8-byte pointers, growing from 4 to 8 bytes moves nothing, since
	// both occupy 8.
	size_t oldRounded = (oldSize + align - 1) & ~(align - 1);
	size_t newRounded = (newSize + align - 1) & ~(align - 1);
	char* start = static_cast<char*> (blocks[current]);
	// The block is the newest allocation only if its rounded end is where offset stands; growing
	// another one would overwrite what follows it.
	if (static_cast<char*> (block) + oldRounded != start + offset || offset - oldRounded + newRounded >= nextBlockSize)
		return false;
	offset = offset - oldRounded + newRounded;
	return true;
}

char* xmlPool::copy (const char* text) { return text ? copy (text, std::strlen (text)) : nullptr; }

// ---------------------------------------------------------------------------
// Nodes

bool isWhitespace (const char* text, size_t length)
{
	for (size_t i = 0; i < length; i++)
	{
		char c = text[i];
		if (c != 9 && c != 10 && c != 13 && c != 32)
			return false;
	}
	return true;
}

namespace {

/** Grows an array of pointers in the pool by 8 when count reached capacity. */
template <class T>
bool growArray (xmlPool* pool, T**& array, int32_t count, int32_t& capacity)
{
	if (count < capacity)
		return true;
	// Room for 2 first (most elements hold one text or a few attributes),
	// then steps of 8; past 64 the step is the capacity itself, so that an
	// element with 100,000 children does not copy its array 12,500 times.
	int32_t step = capacity == 0 ? 2 : capacity < 8 ? 8 - capacity : capacity < 64 ? 8 : capacity;
	// Capacities run 0, 2, 8, 16 and on to 64, then 128, 256; this limit keeps the doubling within
	// int32_t.
	if (capacity > INT32_MAX / 2 - 8)
		return false;
	int32_t grown = capacity + step;
	auto* fresh = static_cast<T**> (pool->allocate (static_cast<size_t> (grown) * sizeof (T*)));
	if (!fresh)
		return false;
	for (int32_t i = 0; i < grown; i++)
		fresh[i] = i < capacity ? array[i] : nullptr;
	for (int32_t i = 0; i < capacity; i++)
		array[i] = nullptr; // the old array stays in the pool
	array = fresh;
	capacity = grown;
	return true;
}

} // namespace

// A null name leaves the element unnamed. If copying the name fails, the node's bytes stay in the
// pool until it ends.
xmlElement* xmlElement::make (xmlPool* pool, xmlElement* parent, const char* name)
{
	void* at = pool->allocate (sizeof (xmlElement));
	if (!at)
		return nullptr;
	auto* e = new (at) xmlElement (parent, pool);
	if (name && !e->setName (name))
		return nullptr;
	return e;
}

bool xmlElement::setName (const char* text)
{
	char* copied = pool->copy (text);
	if (!copied)
		return false;
	name = copied;
	return true;
}

bool xmlElement::addAttribute (const char* attrName, const char* value)
{
	auto* attribute = static_cast<xmlAttribute*> (pool->allocate (sizeof (xmlAttribute)));
	if (!attribute)
		return false;
	// Null becomes an empty string, so attributeValue can compare names without a null test.
	attribute->name = pool->copy (attrName ? attrName : "");
	attribute->value = pool->copy (value ? value : "");
	if (!attribute->name || !attribute->value || !growArray (pool, attributes, attributeCount, attributeCapacity))
		return false;
	// Counted only after both copies and the array slot exist, so a failure leaves no half-filled
	// attribute in reach.
	attributes[attributeCount++] = attribute;
	return true;
}

bool xmlElement::addChild (xmlItem* child)
{
	if (!child || !growArray (pool, children, childCount, childCapacity))
		return false;
	children[childCount++] = child;
	return true;
}

// Removes the first match and closes the gap, keeping the order of the rest; the previous and next
// links are not touched.
void xmlElement::removeChild (xmlItem* child)
{
	for (int32_t i = 0; i < childCount; i++)
	{
		if (children[i] != child)
			continue;
		for (int32_t j = i; j + 1 < childCount; j++)
			children[j] = children[j + 1];
		children[--childCount] = nullptr;
		return;
	}
}

xmlItem* xmlElement::childAt (int32_t index) const
{
	return index >= 0 && index < childCount ? children[index] : nullptr;
}

const char* xmlElement::attributeNameAt (int32_t index) const
{
	return index >= 0 && index < attributeCount ? attributes[index]->name : nullptr;
}

const char* xmlElement::attributeValueAt (int32_t index) const
{
	return index >= 0 && index < attributeCount ? attributes[index]->value : nullptr;
}

const char* xmlElement::attributeValue (const char* attrName) const
{
	if (!attrName)
		return nullptr;
	for (int32_t i = 0; i < attributeCount; i++)
		if (std::strcmp (attributes[i]->name, attrName) == 0)
			return attributes[i]->value;
	return nullptr;
}

xmlText* xmlText::make (xmlPool* pool, xmlElement* parent, const char* text)
{
	if (!text)
		return nullptr;
	void* at = pool->allocate (sizeof (xmlText));
	if (!at)
		return nullptr;
	auto* t = new (at) xmlText (parent, pool);
	t->length = std::strlen (text);
	// Copied after the node is allocated, so that the text lies at the pool's end, where append
	// may extend it.
	t->text = pool->copy (text, t->length);
	if (!t->text)
		return nullptr;
	t->whitespaceOnly = isWhitespace (t->text, t->length);
	return t;
}

bool xmlText::append (const char* more)
{
	size_t added = std::strlen (more);
	if (added > SIZE_MAX - length - 1)
		return false;
	// Stays true only while every piece is whitespace; onEnd decides by this flag.
	whitespaceOnly = whitespaceOnly && isWhitespace (more, added);
	// A text that was the pool's last allocation grows where it is (the
	// pieces of one text arrive one after the other).
	if (pool->extend (text, length + 1, length + added + 1))
	{
		std::memcpy (text + length, more, added + 1);
		length += added;
		return true;
	}
	// Reached, for example, when addChild allocated a children array after the text. The joined
	// copy is now the newest allocation, so the next piece can usually extend it; the old bytes
	// stay in the pool.
	auto* joined = static_cast<char*> (pool->allocate (length + added + 1));
	if (!joined)
		return false;
	std::memcpy (joined, text, length);
	std::memcpy (joined + length, more, added + 1);
	text = joined;
	length += added;
	return true;
}

xmlProcInst* xmlProcInst::make (xmlPool* pool, xmlElement* parent, const char* target, const char* data)
{
	void* at = pool->allocate (sizeof (xmlProcInst));
	if (!at)
		return nullptr;
	auto* p = new (at) xmlProcInst (parent, pool);
	// A null target or data stays null; only a failed copy is an error.
	if ((target && !(p->target = pool->copy (target))) || (data && !(p->data = pool->copy (data))))
		return nullptr;
	return p;
}

// ---------------------------------------------------------------------------
// xmlDocument

xmlDocument* xmlDocument::create (IMoaMemory* memory)
{
	void* at = memory->allocate (sizeof (xmlDocument));
	return at ? new (at) xmlDocument (memory) : nullptr;
}

void xmlDocument::dropTree ()
{
	xmlPool::destroy (pool);
	pool = nullptr;
	root = nullptr;
	current = nullptr;
	last = nullptr;
	generation++;
}

void xmlDocument::release ()
{
	if (--refs > 0)
		return;
	// Kept aside because the member ends with the object, before its memory is freed.
	IMoaMemory* mem = memory;
	xmlPool::destroy (pool);
	this->~xmlDocument ();
	mem->free (this);
}

// ---------------------------------------------------------------------------
// xmlLoader

xmlLoader* xmlLoader::create (IMoaMemory* memory, IMoaCallback* callback, const char* input, int32_t length,
                              IMoaTextConversion* service)
{
	void* at = memory->allocate (sizeof (xmlLoader));
	if (!at)
		return nullptr;
	auto* loader = new (at) xmlLoader;
	loader->memory = memory;
	loader->callback = callback;
	// Only the pointer is kept, so the caller's bytes must stay alive until they have been parsed.
	loader->input = input;
	loader->inputLength = length < 0 ? 0 : length;
	loader->parser = createParser (nullptr, &loader->additions, service);
	if (!loader->parser)
	{
		loader->~xmlLoader ();
		memory->free (at);
		return nullptr;
	}
	return loader;
}

void xmlLoader::destroy (xmlLoader* loader)
{
	if (!loader)
		return;
	// The parser goes first, while the additions inside the loader still exist.
	freeParser (loader->parser, &loader->additions);
	IMoaMemory* mem = loader->memory;
	loader->~xmlLoader ();
	mem->free (loader);
}

void xmlLoader::setInput (const char* bytes, int32_t length)
{
	input = bytes;
	inputLength = length < 0 ? 0 : length;
}

bool xmlLoader::parseInto (xmlDocument* document, bool more) { return step (document, more); }

bool xmlLoader::resumeInto (xmlDocument* document, bool more)
{
	if (document)
	{
		root = document->root;
		current = document->current;
		last = document->last;
		pool = document->pool;
	}
	return step (document, more);
}

// Callbacks cannot return an error, so the failure is kept in memoryFailed. XML_FALSE makes the
// stop final, but the parser may still deliver a few callbacks, which is why they test the flag.
void xmlLoader::outOfMemory ()
{
	if (!memoryFailed)
		lookupString (callback, kStringOutOfMemory, error, sizeof (error));
	memoryFailed = true;
	XML_StopParser (parser, XML_FALSE);
}

void xmlLoader::reportOutOfMemory ()
{
	lookupString (callback, kStringOutOfMemory, error, sizeof (error));
	lastErrorCode = XML_ERROR_NO_MEMORY;
}

bool xmlLoader::step (xmlDocument* document, bool more)
{
	if (!document)
	{
		copyText (error, sizeof (error), "Null xmlDocument passed in\n");
		return false;
	}
	memoryFailed = false;
	// A stored text wins over the parser's message in describeError, so one from an earlier step
	// must not remain.
	error[0] = 0;
	if (!document->pool)
	{
		document->pool = xmlPool::create (memory, kDocumentBlockSize);
		if (!document->pool)
		{
			lookupString (callback, kStringOutOfMemory, error, sizeof (error));
			return false;
		}
	}
	pool = document->pool;
	if (!document->root)
	{
		root = xmlElement::make (pool, current, kRootName);
		if (!root)
		{
			lookupString (callback, kStringOutOfMemory, error, sizeof (error));
			document->dropTree ();
			pool = nullptr;
			return false;
		}
		// The pseudo-root is the parent of whatever stands outside the top element. It heads the
		// document-order chain, so it becomes last without going through link.
		current = root;
		last = root;
	}
	else
	{
		// Goes on inside the element that was open when the previous step ended.
		root = document->root;
		current = document->current;
		last = document->last;
	}
	XML_SetElementHandler (parser, onStart, onEnd);
	XML_SetCharacterDataHandler (parser, onText);
	XML_SetProcessingInstructionHandler (parser, onProcInst);
	XML_SetExternalEntityRefHandler (parser, onExternalEntity);
	XML_SetUserData (parser, this);

	beforeFirstParse (parser, &additions, input, inputLength);
	// XML_TRUE marks the end of the input, where an element still open is an error.
	XML_Status status = XML_Parse (parser, input, inputLength, more ? XML_FALSE : XML_TRUE);
	// Tested before status: a stopped parser also returns an error, but its code would say aborted
	// instead of out of memory.
	if (memoryFailed)
	{
		document->dropTree ();
		pool = nullptr;
		root = current = nullptr;
		last = nullptr;
		lastErrorCode = XML_ERROR_NO_MEMORY;
		return false;
	}
	if (status != XML_STATUS_OK)
	{
		// The document's own fields keep their values from before the step, so a failed first step
		// leaves root null while the pool stays with the document.
		lastErrorCode = XML_GetErrorCode (parser);
		pool = nullptr;
		return false;
	}
	lastErrorCode = 0;
	document->root = root;
	document->last = last;
	document->current = current;
	return true;
}

void xmlLoader::describeError (char* destination, size_t size) const
{
	if (!destination || size == 0)
		return;
	if (error[0])
	{
		copyText (destination, size, error);
		return;
	}
	char text[128];
	lookupString (callback, kStringParserErrors + lastErrorCode, text, sizeof (text));
	// The longest case fits: 127 bytes of text, 18 fixed characters and two numbers of up to 20
	// digits make 185, plus the terminator.
	char composed[256];
	std::snprintf (composed, sizeof (composed), "%s at line %lu, column %lu", text,
	               static_cast<unsigned long> (XML_GetCurrentLineNumber (parser)),
	               static_cast<unsigned long> (XML_GetCurrentColumnNumber (parser)));
	copyText (destination, size, composed);
}

void xmlLoader::link (xmlItem* item)
{
	item->previous = last;
	if (last)
		last->next = item;
	last = item;
}

void XMLCALL xmlLoader::onStart (void* self, const XML_Char* name, const XML_Char** attributes)
{
	auto* loader = static_cast<xmlLoader*> (self);
	if (loader->memoryFailed)
		return;
	xmlElement* element = xmlElement::make (loader->pool, loader->current, name);
	if (!element)
		return loader->outOfMemory ();
	loader->link (element);
	// Names and values come in turn, and a null name ends the list.
	for (const XML_Char** a = attributes; a && a[0]; a += 2)
		if (!element->addAttribute (a[0], a[1]))
			return loader->outOfMemory ();
	if (loader->current)
	{
		if (!loader->current->addChild (element))
			return loader->outOfMemory ();
	}
	else
		loader->root = element;
	loader->current = element;
}

void XMLCALL xmlLoader::onEnd (void* self, const XML_Char*)
{
	auto* loader = static_cast<xmlLoader*> (self);
	xmlElement* element = loader->current;
	if (loader->memoryFailed || !element)
		return;
	// Judged at the end tag, because until then a further piece could add other characters to a
	// text.
	if (loader->ignoreWhitespace)
	{
		// Whitespace-only texts leave the children and the document order,
		// in one pass over the children.
		int32_t kept = 0;
		// With a blank text and then b as children, b moves to slot 0, slot 1 becomes null and
		// childCount drops from 2 to 1. kept never passes i, so no unread child is overwritten.
		for (int32_t i = 0; i < element->childCount; i++)
		{
			xmlItem* child = element->children[i];
			if (child->getType () != xmlItem::kText || !static_cast<xmlText*> (child)->whitespaceOnly)
			{
				element->children[kept++] = child;
				continue;
			}
			if (child->previous)
				child->previous->next = child->next;
			// If the blank text was the newest node, last steps back, so the next node is not
			// linked to a removed one.
			if (child->next)
				child->next->previous = child->previous;
			else
				loader->last = child->previous;
			child->next = nullptr;
			child->previous = nullptr;
		}
		for (int32_t i = kept; i < element->childCount; i++)
			element->children[i] = nullptr;
		element->childCount = kept;
	}
	loader->current = element->getParent ();
}

void XMLCALL xmlLoader::onText (void* self, const XML_Char* text, int length)
{
	auto* loader = static_cast<xmlLoader*> (self);
	if (loader->memoryFailed || length < 0)
		return;
	// Short pieces (most of them) are copied on the stack, longer ones into host memory.
	char local[512];
	// 511 bytes and the terminator fill the stack buffer; from 512 on the host's memory is used.
	char* copy = static_cast<size_t> (length) < sizeof (local)
	                 ? local
	                 : static_cast<char*> (loader->memory->allocate (static_cast<uint32_t> (length) + 1));
	if (!copy)
		return loader->outOfMemory ();
	int out = 0;
	// A CR LF pair gives one CR, a lone LF becomes CR and a lone CR stays, so the output never
	// outgrows the input.
	for (int i = 0; i < length; i++)
	{
		char c = text[i];
		if (c == 0)
			break;
		if (c == '\r' && i + 1 < length && text[i + 1] == '\n')
			i++;
		copy[out++] = c == '\n' ? '\r' : c;
	}
	copy[out] = 0;
	xmlItem* last = loader->last;
	bool ok;
	// The parent test matters after a child element has closed: last may then be a text inside
	// that child. Comments make no node, so the texts on both sides of one are joined.
	if (last && last->getType () == xmlItem::kText && last->parent == loader->current)
		ok = static_cast<xmlText*> (last)->append (copy);
	else
	{
		xmlText* node = loader->current ? xmlText::make (loader->pool, loader->current, copy) : nullptr;
		ok = node && loader->current->addChild (node);
		if (ok)
			loader->link (node);
	}
	// append and make copy the bytes, so the temporary can go before a failure is reported.
	if (copy != local)
		loader->memory->free (copy);
	if (!ok)
		loader->outOfMemory ();
}

void XMLCALL xmlLoader::onProcInst (void* self, const XML_Char* target, const XML_Char* data)
{
	auto* loader = static_cast<xmlLoader*> (self);
	if (loader->memoryFailed || !loader->current)
		return;
	xmlProcInst* node = xmlProcInst::make (loader->pool, loader->current, target, data);
	if (!node || !loader->current->addChild (node))
		return loader->outOfMemory ();
	// As the new last node it also ends the text before it: later characters start a new text.
	loader->link (node);
}

// The zero result makes the parser fail with its external entity error, so such a reference ends
// the parse instead of vanishing from the text.
int XMLCALL xmlLoader::onExternalEntity (XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
{
	// External entities are never fetched.
	return XML_STATUS_ERROR;
}

} // namespace parslow
