// The Parslow plug-in object, its interface objects and the Lingo interface.
#pragma once

#include "xtras/interface/moa.h"

#include <atomic>
#include <cstdint>

namespace parslow {

class xmlDocument;
class xmlLoader;
class xmlItem;

constexpr moa::MoaID kClassId = moa::makeID ("8945B6FC-F63F-11D1-A40C-00A024C656E1");
constexpr moa::MoaID kParslowInterface = moa::makeID ("B927C96E-0572-11D2-A40F-00A024C656E1");
constexpr uint32_t kRegistrationRoom = 874;

/** What a stream parse calls when it ends: 0 for a complete parse, else the status. */
using CompletionFunction = void (*) (moa::MoaError status, void* context);

/** The plug-in's own interface, open to other plug-ins. */
struct IMoaParslow : moa::IMoaUnknown
{
	/** Parses a zero-terminated text into a new document of the object. */
	virtual moa::MoaError parseText (const char* text) = 0;
	/** Parses the stream into the document in idle steps; completion runs at the end. */
	virtual moa::MoaError parseStream (moa::IMoaStream* stream, xmlDocument* document, CompletionFunction completion,
	                                   void* context) = 0;
};

/** The plug-in object: one per script instance. */
class ParslowXtra final : public moa::IMoaUnknown
{
public:
	/** The creation step: fails without the value or text-conversion service. */
	static moa::MoaError create (moa::IMoaCallback* callback, moa::IMoaMemory* memory, ParslowXtra** out);

	moa::MoaError queryInterface (const moa::MoaID* iid, void** out) override;
	uint32_t addRef () override;
	uint32_t release () override;

	/** Replaces the instance's document (a counted reference, or none). */
	void setDocument (xmlDocument* document);

	moa::IMoaCallback* callback = nullptr;
	moa::IMoaMemory* memory = nullptr;
	moa::IMoaMmValueService* values = nullptr;
	moa::IMoaTextConversion* text = nullptr;
	xmlDocument* document = nullptr;
	xmlLoader* streamLoader = nullptr;

private:
	std::atomic<int32_t> count {1};
	void end ();
};

/** Objects of the library alive in the process (the unload query answers from it). */
int32_t liveObjects ();

/** A new property reference of the plug-in object on a node of a document (node none: the document's root). */
moa::MoaError makePropertyReference (ParslowXtra* xtra, xmlDocument* document, xmlItem* node,
                                     moa::IMoaMmPropertyReference** out);

/** Keys of the property-list shape. */
struct PropListKeys
{
	moa::MoaMmValue name, attributes, child, chardata, procinst, text;
};

/** The list shape of an item into a property list (iteratively: any depth). */
void buildList (moa::IMoaMmValueService* values, moa::IMoaMmListService* lists, moa::MoaMmValue* target, xmlItem* item,
                bool ignoreWhitespace);
/** The property-list shape of an element into a property list. */
void buildPropList (moa::IMoaMmValueService* values, moa::IMoaMmListService* lists, const PropListKeys& keys,
                    moa::MoaMmValue* target, xmlItem* element, bool ignoreWhitespace);

} // namespace parslow
