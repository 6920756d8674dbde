// The application as user-interface plug-ins reach it: who it is (name,
// version, build, folder, language), translation, commands, opening files,
// start-up texts on the splash screen and the host's version numbers
// (UHostApplication), the host's class factory (UPluginContext, the one
// object plug-in modules find in the process-wide interface container), and
// the plug-in's own items in named menus of the application's menu bar
// (UHostMenuBar, made by the class registry by the IHostMenuBar ID). Texts
// written into a plug-in's buffers stay within the size it gives, else the
// interface's declared length, and end in a zero. Main thread.
#pragma once

#include "core/hostservices.h"
#include "framework/documents/ihostversioninfo.h"
#include "objects/cmobject.h"

class IHostApplicationObsolete : public FUnknown
{
public:
	/** The declared lengths of the buffers the path and language operations
	 * write into (bytes or 16-bit units, the zero included). */
	static constexpr int32 kPathSize = 1024;
	static constexpr int32 kLanguageSize = 32;

	virtual const char8* getName () = 0;
	virtual const char8* getVersion () = 0;
	virtual const char8* getBuild () = 0;
	/** holder points at a buffer of kPathSize bytes. */
	virtual tresult getApplicationPath (char8** holder) = 0;
	virtual tresult getNullObject (FUnknown** out) = 0;
	/** buffer holds kLanguageSize bytes. */
	virtual tresult getLanguage (char8* buffer) = 0;
	virtual tresult translate (const char8* source, char8* buffer, int32 size) = 0;
	virtual tresult executeCommand (const char8* category, const char8* name, bool perform) = 0;
	virtual tresult openFileDeferred (const char16* path, const char16* projectFolder) = 0;
	virtual tresult passToServiceObject (void* holder) = 0;
	virtual const char16* getName16 () = 0;
	virtual const char16* getVersion16 () = 0;
	virtual const char16* getBuild16 () = 0;
	/** buffer holds kPathSize 16-bit units. */
	virtual tresult getApplicationPath16 (char16* buffer) = 0;
	virtual tresult reserved () = 0;
	virtual tresult openFile (FUnknown* path, FUnknown* projectFolder) = 0;
	virtual tresult showStartupText (const char8* text) = 0;
	virtual tresult showStartupTextW (const char16* text) = 0;
	/** The application's version number of that kind (its own names, as
	 * "project"); -1 for none. */
	virtual int32 getHostVersion (const char8* kind) = 0;

	static constexpr FUID iid{0xCC0B7716, 0x362B4EE5, 0x89EE5F41, 0x5458463F};
	/** A second identifier of the same interface. */
	static constexpr FUID iid2{0x14129EE3, 0x811948A8, 0x83C6B4BA, 0x6FBAE976};

protected:
	~IHostApplicationObsolete () = default;
};

class IHostApplication2 : public FUnknown
{
public:
	virtual tresult openFile (FUnknown* path, FUnknown* projectFolder) = 0;
	static constexpr FUID iid{0x43B13CC1, 0x1B754432, 0xA09CD952, 0x7C1DD0AC};

protected:
	~IHostApplication2 () = default;
};

class IHostApplicationW : public FUnknown
{
public:
	virtual const char16* getName16 () = 0;
	virtual const char16* getVersion16 () = 0;
	virtual const char16* getBuild16 () = 0;
	virtual tresult getApplicationPath16 (char16* buffer) = 0;
	virtual tresult reserved () = 0;
	static constexpr FUID iid{0x97E507DA, 0xE5594EEA, 0xA5AC4042, 0xE458F2B4};

protected:
	~IHostApplicationW () = default;
};

class ISplashDisplayA : public FUnknown
{
public:
	virtual tresult showStartupText (const char8* text) = 0;
	static constexpr FUID iid{0x5A104B3A, 0x09D34D46, 0xA3979A37, 0x5775A157};

protected:
	~ISplashDisplayA () = default;
};

class ISplashDisplayW : public FUnknown
{
public:
	virtual tresult showStartupTextW (const char16* text) = 0;
	static constexpr FUID iid{0x915B5C7B, 0x37A247B6, 0xB5421F40, 0xFF823CF5};

protected:
	~ISplashDisplayW () = default;
};

/** Offered by the object a document application keeps for host requests
 * (its host delegate): takes the values plug-ins pass to it. */
class IHostServiceObject : public FUnknown
{
public:
	virtual tresult takeServiceValue (void* value) = 0;
	static constexpr FUID iid{0x7D3A51C2, 0x4B0E4F19, 0x9C62E8A4, 0x15F07B3D};

protected:
	~IHostServiceObject () = default;
};

class IHostMenuBar : public FUnknown
{
public:
	/** A command item titled title for (category, command) in the menu of
	 * that name, before its separator of that number (appended when it has
	 * fewer), named after the id. */
	virtual tresult addItem (uint64 id, const char8* menuName, const char16* title, int32 separator,
	                         const char8* category, const char8* command) = 0;
	/** Removes every direct item of every menu named after the id. */
	virtual tresult removeItems (uint64 id) = 0;
	static constexpr FUID iid{0xA42A9119, 0x161E4547, 0x98A26FB7, 0x69140E24};

protected:
	~IHostMenuBar () = default;
};

class UHostApplication : public IHostApplicationObsolete,
                         public IHostApplication2,
                         public IHostApplicationW,
                         public ISplashDisplayA,
                         public ISplashDisplayW,
                         public IHostVersionInfo
{
public:
	const char8* getName () override;
	const char8* getVersion () override;
	const char8* getBuild () override;
	tresult getApplicationPath (char8** holder) override;
	tresult getNullObject (FUnknown** out) override;
	tresult getLanguage (char8* buffer) override;
	/** 2 for a null source or buffer or size 0; else the translation with
	 * its zero when it is shorter than size, an empty text otherwise; 0. */
	tresult translate (const char8* source, char8* buffer, int32 size) override;
	tresult executeCommand (const char8* category, const char8* name, bool perform) override;
	tresult openFileDeferred (const char16* path, const char16* projectFolder) override;
	/** The value holder points at goes to the document application's host
	 * delegate through its IHostServiceObject: 1 without a delegate (none
	 * is set in this program) or when it has no such face, 2 for no
	 * holder, else 0. */
	tresult passToServiceObject (void* holder) override;
	const char16* getName16 () override;
	const char16* getVersion16 () override;
	const char16* getBuild16 () override;
	tresult getApplicationPath16 (char16* buffer) override;
	tresult reserved () override { return kResultOk; }
	tresult openFile (FUnknown* path, FUnknown* projectFolder) override;
	tresult showStartupText (const char8* text) override;
	tresult showStartupTextW (const char16* text) override;
	/** The application's own IHostVersionInfo answer; -1 without one. */
	int32 getHostVersion (const char8* kind) override;

	/** Empties the texts kept from the first answers (tests). */
	static void forgetTexts ();

protected:
	~UHostApplication () = default;
	/** The shared query of the interfaces above; false for other IDs. */
	bool answer (const TUID _iid, void** obj);
};

/** The object handed to plug-ins: the host application and its class
 * factory. Static, never counted; registered in the interface container
 * when the module starts. */
class UPluginContext : public UHostApplication, public FHostClasses
{
public:
	UPluginContext ();
	UPluginContext (const UPluginContext&) = delete;

	static UPluginContext& instance ();

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }
};

/** A plug-in's items in the application's menus. */
class UHostMenuBar : public CmObject, public IHostMenuBar
{
public:
	DECLARE_CMCLASS (UHostMenuBar, CmObject)
	UHostMenuBar () = default;

	/** IHostMenuBar with itself; IMenuBar passed on to the application's
	 * menu bar (-1 without one); the rest as any object. */
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	/** 4 without a document application or menu bar, 2 for an unknown menu. */
	tresult addItem (uint64 id, const char8* menuName, const char16* title, int32 separator, const char8* category,
	                 const char8* command) override;
	/** 0 and nothing while the application quits. */
	tresult removeItems (uint64 id) override;
};
