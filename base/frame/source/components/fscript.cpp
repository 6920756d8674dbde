/*
 * Loads the script engine on first use and wraps it for the rest of the program.
 * getScriptEngineContext gets the engine component from a replaceable source, keeps it in a
 * main-thread list and creates a new context from it on each call. FScriptContext owns such a
 * context and forwards to it, FScript pairs a compiled handle with a reference to its context, and
 * FScriptObject stores properties under small integer IDs. Values cross the border as FVariant
 * with ownership kept apart: texts the engine allocated are copied and then freed, while property
 * values are lent out.
 */
#include "components/fscript.h"

#include "components/fcomponentregistry.h"
#include "components/interfacecontainer.h"
#include "core/queryface.h"
#include "core/fstring.h"
#include "core/ihostservices.h"
#include "core/onetimeprocedure.h"
#include "objects/cmdelegatingunknown.h"
#include "objects/cmlinkedlist.h"
#include "objects/cmvariant.h"
#include "storage/archiveobjects.h"
#include "storage/fconsole.h"

#include <cstdlib>
#include <cstring>

DEFINE_ABSTRACT_FCLASS (FLoadedEngine, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (FScriptContext, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (FScript, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (FScriptObject, &CmObject::metaClass, 0);

namespace {

const ScriptEngineSource* engineSource = nullptr; // main thread; null: the registry's source
CmLinkedList* loadedEngines = nullptr;           // made on first use; borrows until shut-down

// Frees a text the engine allocated, then clears the value.
void freeEngineValue (ScriptResult& result)
{
	if (result.value.type & ScriptResult::kEngineText)
	{
		void* text = const_cast<char8*> (result.value.string8);
		if (result.allocator)
			result.allocator->free (text);
		else
			std::free (text);
		// The text is already freed, so type and payload are reset before clear (), which would
		// otherwise still see a text at a dead address.
		result.value.type = FVariant::kEmpty;
		result.value.intValue = 0;
	}
	result.value.clear ();
}

// The engine's value as the caller's variant: its texts copied.
void convertValue (const FVariant& from, CmVariant& to)
{
	FVariant borrowed;
	// Without the two ownership bits, borrowed is a plain view of the payload. The copy is made
	// from it, and the original stays with freeEngineValue, which run calls afterwards.
	borrowed.type = (uint16)(from.type & ~ScriptResult::kEngineText & ~FVariant::kOwner);
	borrowed.intValue = from.intValue; // the whole payload
	to.fromFVariant (borrowed);
}

// The first registered component of the name in any category, from the
// process's component registry (modules scanned once per process).
FUnknown* createRegisteredComponent (const char8* name)
{
	FComponentRegistry* registry = FComponentRegistry::instance ();
	if (!registry)
		return nullptr;
	registry->scanModules ();
	for (int32 i = 0, count = registry->countDescriptions (); i < count; i++)
	{
		FComponentDescription* description = registry->getDescription (i);
		if (ConstString (description->getName ()).compare (ConstString (name), -1, 1) == 0)
			return description->createInstance (nullptr);
	}
	return nullptr;
}

FUnknown* hostInterfaces ()
{
	return &InterfaceContainer::instance ();
}

const ScriptEngineSource registrySource{createRegisteredComponent, hostInterfaces};

} // namespace

ONE_TIME_SHUTDOWN (releaseScriptEnginesHook, "FScriptEngines", 50)
{
	releaseScriptEngines ();
	return true;
}

// The pointer is kept, not the struct, so the source must outlive its use; null brings back the
// registry's source. While an engine is loaded a new source has no effect, because the list is not
// empty; releaseScriptEngines has to come first.
void setScriptEngineSource (const ScriptEngineSource* source)
{
	engineSource = source;
}

void releaseScriptEngines ()
{
	if (!loadedEngines)
		return;
	// Until now the list has not owned its entries. Switching to kOwns right before removeAll
	// makes it release the FLoadedEngine objects, whose destructor gives back engine and
	// component.
	loadedEngines->ownership = CmContainer::kOwns;
	loadedEngines->removeAll ();
	delete loadedEngines;
	loadedEngines = nullptr;
}

// Returns a new context, or null when no engine could be loaded or the engine refuses to make one.
// A failed load leaves the list empty, so the next call tries again; after a success the loading
// block is skipped.
IScriptEngineContext* getScriptEngineContext ()
{
	if (!loadedEngines)
		loadedEngines = new CmLinkedList;
	const ScriptEngineSource* source = engineSource ? engineSource : &registrySource;
	if (loadedEngines->isEmpty () && source->createComponent)
	{
		FUnknown* component = source->createComponent ("ScriptEngine");
		void* face = nullptr;
		// A successful query leaves two references, one for the interface and one for the
		// component. FLoadedEngine takes over both; when initialize fails, each is released here.
		if (component && component->queryInterface (IScriptEngine::iid, &face) == kResultOk && face)
		{
			auto* engine = static_cast<IScriptEngine*> (face);
			FUnknown* hostContext = source->hostContext ? source->hostContext () : nullptr;
			if (engine->initialize (hostContext) == kResultOk)
			{
				loadedEngines->add (new FLoadedEngine (engine, component));
				component = nullptr; // kept by the loaded engine
			}
			else
				engine->release ();
		}
		if (component)
			component->release ();
	}
	auto* first = static_cast<FLoadedEngine*> (loadedEngines->at (0));
	if (!first)
		return nullptr;
	IScriptEngineContext* context = nullptr;
	if (first->getEngine ()->createContext (&context, 0) != kResultOk)
		return nullptr;
	return context;
}

//------------------------------------------------------------------------------------------------

FLoadedEngine::~FLoadedEngine ()
{
	if (engine)
		engine->release ();
	if (component)
		component->release ();
}

//------------------------------------------------------------------------------------------------

FScriptContext::FScriptContext (IScriptEngineContext* context) : engineContext (context)
{
	if (engineContext)
	{
		engineContext->setErrorHook (this);
		engineContext->attach (static_cast<FObject*> (this));
	}
}

FScriptContext::~FScriptContext ()
{
	if (console)
		console->release ();
	if (engineContext)
		engineContext->release ();
}

tresult FScriptContext::queryInterface (const TUID _iid, void** obj)
{
	if (answerFace<IScriptErrorHook> (this, _iid, obj))
		return kResultOk;
	return CmObject::queryInterface (_iid, obj);
}

void FScriptContext::setConsole (FConsole* newConsole)
{
	// The new reference is added before the old one is dropped: if newConsole is the console
	// already held, the reverse order could destroy it in between.
	if (newConsole)
		newConsole->addRef ();
	if (console)
		console->release ();
	console = newConsole;
}

void FScriptContext::onError (IScriptEngineContext* context, const ScriptErrorReport* report)
{
	if (!console || !report)
		return;
	auto text = [] (const char8* t) { return t ? t : ""; };
	String code;
	if (report->code != 0)
		code.format ("%d", (int)report->code);
	String line;
	line.format ("%s(%d): Error %s: '%s' %s\n", text (report->fileName), (int)report->line, code.text8 (),
	             text (report->message), text (report->source));
	console->writeText8 (line.text8 ());
}

void* FScriptContext::compile (const char8* text, int32 length, const char8* name)
{
	// An empty text and a length of 0 give null without asking the engine. A negative length means
	// the text is null-terminated and is measured here, so "a+b" with -1 becomes 3.
	if (!text || !text[0] || length == 0 || !engineContext)
		return nullptr;
	if (length < 0)
		length = (int32)std::strlen (text);
	void* handle = nullptr;
	if (engineContext->compile (&handle, text, length, 0, name) != kResultOk)
		return nullptr;
	return handle;
}

bool FScriptContext::registerGlobal (const char8* name, IScriptObject* object)
{
	return engineContext && name && object && engineContext->registerObject (name, object) == kResultOk;
}

bool FScriptContext::registerClass (const ScriptClassDescriptor* descriptor)
{
	return engineContext && descriptor && engineContext->registerClass (descriptor) == kResultOk;
}

bool FScriptContext::registerFunction (const char8* name, ScriptNativeFunction function, int32 argumentCount)
{
	return engineContext && name && function &&
	       engineContext->registerFunction (name, function, argumentCount) == kResultOk;
}

bool FScriptContext::callFunction (const FVariant& function, FVariant& result)
{
	return engineContext && engineContext->callFunction (function, result) == kResultOk;
}

void FScriptContext::reportError (const char8* text)
{
	if (engineContext && text)
		engineContext->reportError (text);
}

//------------------------------------------------------------------------------------------------

FScript::FScript (void* scriptHandle, FScriptContext* scriptContext) : handle (scriptHandle), context (scriptContext)
{
	// This reference keeps the engine context available as long as the script lives, because the
	// handle is freed through it.
	if (context)
		context->addRef ();
}

FScript::~FScript ()
{
	// The handle goes first: releasing the context may end the engine context that has to free it.
	if (handle && context && context->getEngineContext ())
		context->getEngineContext ()->free (handle);
	if (context)
		context->release ();
}

bool FScript::run (CmVariant* result)
{
	if (!context || !context->getEngineContext ())
		return false;
	ScriptResult value;
	bool ok = context->getEngineContext ()->run (handle, result ? &value : nullptr) == kResultOk;
	if (result)
	{
		if (ok)
			convertValue (value.value, *result);
		// Done after a failed run too, in case the engine has already filled the value. It must
		// follow convertValue, which copies from the text freed here.
		freeEngineValue (value);
	}
	return ok;
}

//------------------------------------------------------------------------------------------------

FScriptObject::~FScriptObject ()
{
	delete properties;
}

tresult FScriptObject::queryInterface (const TUID _iid, void** obj)
{
	if (answerFace<IScriptObject> (this, _iid, obj))
		return kResultOk;
	return CmObject::queryInterface (_iid, obj);
}

// Until this has been called, setProperty and getProperty answer kResultFalse. Calling it again
// keeps the existing list and its values.
void FScriptObject::createPropertyList ()
{
	if (!properties)
		properties = new FIntIDAttributeList;
}

tresult FScriptObject::setProperty (int8 id, const FVariant& value)
{
	if (!properties)
		return kResultFalse;
	// The cast through int32 extends the sign, so ID -1 becomes key 0xFFFFFFFF while 5 stays 5.
	// getProperty has to build the key the same way, or negative IDs would not be found.
	auto key = (uint32)(int32)id;
	switch (value.type & ~FVariant::kOwner)
	{
	case FVariant::kInteger: properties->setInt (key, value.intValue); break;
	case FVariant::kFloat: properties->setFloat (key, value.floatValue); break;
	case FVariant::kString8: properties->setString (key, value.string8 ? value.string8 : ""); break;
	case FVariant::kString16: properties->setString (key, value.string16 ? value.string16 : u""); break;
	case FVariant::kObject:
		// The object is stored inside a CmDelegatingUnknown, which getProperty unwraps again, so a
		// script gets back the object it set and not the wrapper.
		if (value.object)
			properties->setAttributeObject (key, new CmDelegatingUnknown (value.object), 1);
		break;
	default: break;
	}
	return kResultOk;
}

tresult FScriptObject::getProperty (int8 id, FVariant& value)
{
	if (!properties)
		return kResultFalse;
	FIntIDAttribute* property = properties->findAttribute ((uint32)(int32)id);
	if (!property)
		return kResultFalse;
	// The value borrows from the list: its fields are set directly, since a
	// copy of a variant would own what it holds.
	auto borrow = [&value] (uint16 type)
	{
		// Lets go of what value held before. The type is then set without kOwner, which leaves the
		// payload with the property list; the caller may use it only while that property exists
		// unchanged.
		value.clear ();
		value.type = type;
	};
	switch (property->getKind ())
	{
	case FAttributeValue::kInteger:
		borrow (FVariant::kInteger);
		value.intValue = property->getRawInt ();
		break;
	case FAttributeValue::kFloat:
		borrow (FVariant::kFloat);
		value.floatValue = property->getRawFloat ();
		break;
	case FAttributeValue::kObject:
	case FAttributeValue::kInterface:
	{
		CmObject* object = property->getObjectValue ();
		if (!object)
			object = asCmObject (property->getInterfaceValue ());
		if (!object)
			break;
		// A delegating wrapper hands out what it stands for.
		FUnknown* handed = static_cast<FObject*> (object);
		if (auto* wrapper = FCast<CmDelegatingUnknown> (object))
			if (wrapper->getDelegate ())
				handed = wrapper->getDelegate ();
		borrow (FVariant::kObject);
		value.object = handed;
		break;
	}
	case FAttributeValue::kText:
		if (property->isText16 ())
		{
			const char16* text = property->getText16 ();
			borrow (FVariant::kString16);
			value.string16 = text;
		}
		else
		{
			const char8* text = property->getText8 ();
			borrow (FVariant::kString8);
			value.string8 = text;
		}
		break;
	default: break;
	}
	return kResultOk;
}
