// Script hosting: the host's side of an outside script engine. The engine is
// a component registered as "ScriptEngine"; the foundation never interprets
// scripts itself. FScriptContext is one engine context and receives the
// engine's error reports, FScript one compiled script, FScriptObject the base
// of objects exposed to scripts as property bags. Without an engine component
// there is no context and skins run without scripts.
//
// All of this runs on the main thread.
#pragma once

#include "components/fattributevalue.h"
#include "core/fvariant.h"
#include "objects/cmobject.h"

class CmVariant;
class FConsole;
class IMemoryAllocator;
class IScriptEngineContext;

/** A value handed back by a script run. Type flag kEngineText marks a text
 * the engine allocated; the host frees it through the allocator (the C
 * library's free without one). */
struct ScriptResult
{
	static constexpr uint16 kEngineText = 0x40;
	FVariant value;
	IMemoryAllocator* allocator = nullptr;
};

/** What the engine reports about an error; each text may be null. */
struct ScriptErrorReport
{
	int32 code;
	const char8* message;
	const char8* fileName;
	int32 line;
	const char8* source;
};

/** Receives the engine's error reports. */
class IScriptErrorHook : public FUnknown
{
public:
	virtual void onError (IScriptEngineContext* context, const ScriptErrorReport* report) = 0;

	static constexpr FUID iid{0xC4029A97, 0x654E4E0D, 0xB6537D9A, 0x659E6253};

protected:
	~IScriptErrorHook () = default;
};

/** An object exposed to scripts. Property and method IDs are small integers
 * passed as one byte. */
class IScriptObject : public FUnknown
{
public:
	/** The script class's descriptor (the engine's record). */
	virtual const void* getClassDescriptor () = 0;
	virtual tresult setProperty (int8 id, const FVariant& value) = 0;
	virtual tresult getProperty (int8 id, FVariant& value) = 0;
	/** Calls a method; arguments as the engine passes them. */
	virtual tresult invoke (int8 id, void* arguments, FVariant& result) = 0;

	static constexpr FUID iid{0x2E7C3C7C, 0x5DFA4340, 0xBD91244A, 0x51679FE7};

protected:
	~IScriptObject () = default;
};

class FScriptContext;

/** The arguments of a method call or a creation: a count, that many values
 * and the calling script context (borrowed). */
struct ScriptArguments
{
	int64 count = 0;
	const FVariant* values = nullptr;
	FScriptContext* context = nullptr;
};

/** One property or method of a script class: ID, member name, argument
 * count (0 for properties) and a word that is 0. */
struct ScriptMemberEntry
{
	int64 id;
	const char8* name;
	int64 argumentCount;
	int64 reserved;
};

/** The engine's record of a script class: its name, a factory (arguments:
 * a new object's interface with one reference, or null) and its members. A
 * class without properties or methods lists one placeholder entry (ID 128,
 * empty name). */
struct ScriptClassDescriptor
{
	char8 name[104];
	IScriptObject* (*create) (const ScriptArguments& arguments);
	int64 propertyCount;
	const ScriptMemberEntry* properties;
	int64 methodCount;
	const ScriptMemberEntry* methods;
};

/** A native function the host offers to scripts. */
using ScriptNativeFunction = tresult (*) (const ScriptArguments& arguments, FVariant& result);

/** One execution context of the engine. The host calls attach, the error
 * hook, compile, run and free, and registers its objects, classes and
 * functions; slots 4 and 11 belong to the engine. */
class IScriptEngineContext : public FUnknown
{
public:
	virtual tresult attach (FUnknown* hostContext) = 0;
	virtual tresult engineOperation4 () = 0;
	virtual tresult setErrorHook (IScriptErrorHook* hook) = 0;
	/** A global object under a name (the engine keeps its own reference). */
	virtual tresult registerObject (const char8* name, IScriptObject* object) = 0;
	/** A class scripts may create (the descriptor outlives the context). */
	virtual tresult registerClass (const ScriptClassDescriptor* descriptor) = 0;
	virtual tresult registerFunction (const char8* name, ScriptNativeFunction function, int32 argumentCount) = 0;
	/** Calls a script function value without arguments. */
	virtual tresult callFunction (const FVariant& function, FVariant& result) = 0;
	/** Reports an error text as the engine reports its own. */
	virtual tresult reportError (const char8* text) = 0;
	virtual tresult engineOperation11 () = 0;
	/** Compiles length bytes of text; the handle goes to out. */
	virtual tresult compile (void** handle, const char8* text, int32 length, int32 flags, const char8* name) = 0;
	virtual tresult run (void* handle, ScriptResult* result) = 0;
	virtual tresult free (void* handle) = 0;

protected:
	~IScriptEngineContext () = default;
};

/** The engine itself, asked of the "ScriptEngine" component. */
class IScriptEngine : public FUnknown
{
public:
	virtual tresult initialize (FUnknown* hostContext) = 0;
	virtual tresult terminate () = 0;
	virtual tresult createContext (IScriptEngineContext** context, int32 flags) = 0;

	static constexpr FUID iid{0xFA57B748, 0x74B14BD8, 0x9E19D58E, 0x8F047380};

protected:
	~IScriptEngine () = default;
};

/** Where the engine component comes from. By default the process's
 * component registry: the first component of the name in any category,
 * initialised with the process's interface container as host context. */
struct ScriptEngineSource
{
	/** A new component of that name (one reference for the caller) or null. */
	FUnknown* (*createComponent) (const char8* name);
	/** The host context an engine is initialised with (borrowed). */
	FUnknown* (*hostContext) ();
};

/** Installs the source (null: the component registry's). Main thread. */
void setScriptEngineSource (const ScriptEngineSource* source);

/** A new engine context (one reference for the caller) of the first loaded
 * engine; the engine is loaded first when none is. Null when no engine can be
 * loaded: each call tries again. */
IScriptEngineContext* getScriptEngineContext ();

/** Releases the loaded engines (the shut-down hook does this at exit). */
void releaseScriptEngines ();

/** One loaded engine: the engine interface and the component it came from,
 * both counted. */
class FLoadedEngine : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (FLoadedEngine, CmObject)

	/** Takes over one reference to each. */
	FLoadedEngine (IScriptEngine* engine, FUnknown* component) : engine (engine), component (component) {}
	~FLoadedEngine () override;

	IScriptEngine* getEngine () const { return engine; }

private:
	IScriptEngine* engine;
	FUnknown* component;
};

/** The host's side of one engine context: it receives the engine's error
 * reports and writes them to its console, if it has one. */
class FScriptContext : public CmObject, public IScriptErrorHook
{
public:
	DECLARE_ABSTRACT_CMCLASS (FScriptContext, CmObject)

	/** Takes over the caller's reference to the context, sets itself as its
	 * error hook and attaches itself. */
	explicit FScriptContext (IScriptEngineContext* context);
	~FScriptContext () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	/** Writes "<file>(<line>): Error <code>: '<message>' <source>\n" to the
	 * console through its deferred write (the code left out when 0); nothing
	 * without a console. */
	void onError (IScriptEngineContext* context, const ScriptErrorReport* report) override;

	/** Keeps the console (a reference added; null: none). */
	void setConsole (FConsole* console);
	FConsole* getConsole () const { return console; }
	IScriptEngineContext* getEngineContext () const { return engineContext; }

	/** The engine's handle of the compiled text (length -1: up to the
	 * terminator); null for a null or empty text or when compiling fails
	 * (the error went to the hook). */
	void* compile (const char8* text, int32 length = -1, const char8* name = nullptr);

	//--- Registrations and calls through the engine (false without one).
	bool registerGlobal (const char8* name, IScriptObject* object);
	bool registerClass (const ScriptClassDescriptor* descriptor);
	bool registerFunction (const char8* name, ScriptNativeFunction function, int32 argumentCount);
	/** Calls a script function value; true on success. */
	bool callFunction (const FVariant& function, FVariant& result);
	void reportError (const char8* text);

private:
	IScriptEngineContext* engineContext;
	FConsole* console = nullptr;
};

/** One compiled script; frees its handle with itself. */
class FScript : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (FScript, CmObject)

	/** Adds a reference to the context. */
	FScript (void* handle, FScriptContext* context);
	~FScript () override;

	/** Runs the script; with a result wanted, the engine's value is
	 * converted into it (CmVariant::fromFVariant: texts as owned copies) when
	 * the run succeeded, and then freed. True when the engine reported
	 * success. */
	bool run (CmVariant* result = nullptr);

	void* getHandle () const { return handle; }

private:
	void* handle;
	FScriptContext* context;
};

/** Base of objects exposed to scripts as property bags. The property list is
 * made by subclasses that keep properties (null: none). */
class FScriptObject : public CmObject, public IScriptObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (FScriptObject, CmObject)

	FScriptObject () = default;
	FScriptObject (const FScriptObject&) = delete;
	FScriptObject& operator= (const FScriptObject&) = delete;
	/** Deletes the property list and what it owns. */
	~FScriptObject () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	const void* getClassDescriptor () override { return nullptr; }
	/** Integers, floats, 8-bit and 16-bit texts (null ones as empty) and
	 * objects (kept in a CmDelegatingUnknown the list owns; a null object
	 * sets nothing); other types set nothing. 1 without a property list,
	 * else 0. */
	tresult setProperty (int8 id, const FVariant& value) override;
	/** The property as a value that borrows from the list (objects without a
	 * reference); other kinds leave value as it was. 1 without a list or
	 * without the property, else 0. */
	tresult getProperty (int8 id, FVariant& value) override;
	tresult invoke (int8 id, void* arguments, FVariant& result) override { return kResultFalse; }

	/** Gives the object a property list (subclasses that keep properties). */
	void createPropertyList ();

protected:
	FIntIDAttributeList* properties = nullptr;
};
