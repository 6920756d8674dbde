// Skin scripts: the process-wide UI script context over an outside script
// engine, compiled scripts run for a view, the objects the skin exposes to
// scripts ("port", "view", "scheme", "skin", "alert", "console", "theApp"
// and the creatable "Bitmap", "Rect" and "Timer") and the graphics view a
// script draws. Scripts are optional: nothing makes the context at start-up
// (UIScriptContext::ensureInstance does, when an engine exists), and every
// user skips a script silently while there is none. Scripts reach commands
// through the UI services' runCommand slot. Main thread only.
#pragma once

#include "components/fscript.h"
#include "core/iptr.h"
#include "ui/views/uview.h"

class UDrawPort;
class UBitmap;
class USDrawDevice;
class USView;

class UIScriptContext : public FScriptContext
{
public:
	DECLARE_ABSTRACT_CMCLASS (UIScriptContext, FScriptContext)

	/** The first context made becomes the instance. */
	explicit UIScriptContext (IScriptEngineContext* context);
	~UIScriptContext () override;

	/** The process-wide context; null while none was made. */
	static UIScriptContext* instance ();
	/** Makes the instance on a new engine context when there is none and an
	 * engine exists, with its globals registered; whether one exists. */
	static bool ensureInstance ();
	/** Releases the instance (the application's tear-down). */
	static void deleteInstance ();

	/** The globals, the creatable classes and "DebugPrint". */
	void registerGlobals ();
	/** The "port" draws on the view and "view" points to it; null unbinds. */
	void bindView (CmObject* view);

private:
	USDrawDevice* port = nullptr; ///< borrowed: the engine keeps it
	USView* view = nullptr;       ///< borrowed: the engine keeps it
	IPtr<USDrawDevice> portHolder;
	IPtr<USView> viewHolder;
};

/** A compiled script of the instance's context. */
class UIScript : public FScript
{
public:
	DECLARE_ABSTRACT_CMCLASS (UIScript, FScript)

	/** Binds the handle to the instance (a reference to it). */
	explicit UIScript (void* handle);
	/** A new script compiled from the text, null without a context or when
	 * it does not compile. */
	static UIScript* compileText (const char8* text, const char8* name = nullptr);

	/** Runs the script with the view bound (none: just runs it). */
	static void runForView (UIScript* script, UView* view);
};

/** A view whose script draws it, then its subviews. */
class UGraphicsView : public UView
{
public:
	DECLARE_CMCLASS (UGraphicsView, UView)

	UGraphicsView () = default;
	/** The script gets a reference (null: only the subviews draw). */
	UGraphicsView (const URect& frame, const char16* title, UIScript* script);
	UGraphicsView (const UGraphicsView& other);
	~UGraphicsView () override;

	UIScript* getScript () const { return script; }
	void draw (const URect& area) override;

private:
	UIScript* script = nullptr;
};

//--- The script objects (their classes' descriptors name them to scripts).

class USDrawDevice : public FScriptObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (USDrawDevice, FScriptObject)
	~USDrawDevice () override;
	const void* getClassDescriptor () override;
	tresult invoke (int8 id, void* arguments, FVariant& result) override;
	/** Draws on the view from now on (null: nowhere). */
	void setView (UView* view);
	UDrawPort* getPort () const { return port; }

private:
	UDrawPort* port = nullptr;
};

class USView : public FScriptObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (USView, FScriptObject)
	const void* getClassDescriptor () override;
	tresult setProperty (int8 id, const FVariant& value) override;
	tresult getProperty (int8 id, FVariant& value) override;
	void setView (UView* newView) { view = newView; }
	UView* getView () const { return view; }

private:
	UView* view = nullptr;
	String title; ///< the text last read, alive for the script
};

class USScheme : public FScriptObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (USScheme, FScriptObject)
	const void* getClassDescriptor () override;
	tresult setProperty (int8 id, const FVariant& value) override { return kResultFalse; }
	tresult getProperty (int8 id, FVariant& value) override;
	tresult invoke (int8 id, void* arguments, FVariant& result) override;
};

class USBitmap : public FScriptObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (USBitmap, FScriptObject)
	/** Keeps a reference (null: none). */
	explicit USBitmap (UBitmap* bitmap);
	~USBitmap () override;
	const void* getClassDescriptor () override;
	tresult setProperty (int8 id, const FVariant& value) override { return kResultFalse; }
	tresult getProperty (int8 id, FVariant& value) override;
	tresult invoke (int8 id, void* arguments, FVariant& result) override;
	UBitmap* getBitmap () const { return bitmap; }
	static const ScriptClassDescriptor& descriptor ();

private:
	UBitmap* bitmap;
};

class USRect : public FScriptObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (USRect, FScriptObject)
	USRect () = default;
	const void* getClassDescriptor () override;
	tresult setProperty (int8 id, const FVariant& value) override;
	tresult getProperty (int8 id, FVariant& value) override;
	tresult invoke (int8 id, void* arguments, FVariant& result) override;
	/** Four numbers: the edges; two: (0, 0, width, height); else empty. */
	void setFrom (const ScriptArguments& arguments);
	static const ScriptClassDescriptor& descriptor ();
	int32 rect[4] = {};
};

/** The number an argument stands for: integers as they are, floats cut
 * toward zero, anything else 0. */
int64 scriptNumber (const FVariant& value);
